#pragma once
// CodeMaster: what the small code masters (ms_frm) and the staff screen (Tan_frm) share.
//
// Both keep a table of rows (Code, kana, Namae, Ryaku[, ...]) keyed by a 16-bit Code, run on
// the entry-form controller with the code lookup on item 0, and have the same boxes for the
// first four items: ebox(0) code "00_N####0", ebox(1) reading "01_S10", ebox(2) name
// "02_S20", ebox(3) abbreviation "03_S10". A screen builds its controls (addStandardControls
// and its own extra boxes), calls formLoad, then openTable().
//
// Behaviour common to both:
// - F6 in the code box opens the lookup window for the table; a picked code is looked up as if
//   typed (the key becomes Enter). Esc there leaves the code box as it was.
// - Leaving the reading box brings it into half-width katakana; leaving the name box fills an
//   empty abbreviation with the name cut to 10 bytes.
// - Register saves through entry::saveWithRetry: a code stored meanwhile by another
//   workstation moves the new row to the highest code + 1 with the message
//   renumberedPrefix() + code + "で登録しました。"; a lock is waited out for a bounded time; a
//   failed save keeps the entries. A code that does not fit 16 bits is refused.
// - deleteRec asks name + deleteQuestionTail() with "削除" / "いいえ" and deletes the row of
//   the code shown; with no such row it asks nothing.
#include "entry/EntryHost.h"

#include <QPushButton>
#include <cstdint>

class CodeMaster : public EntryHost {
    Q_OBJECT
public:
    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};       // field captions; 27 beside RecField
    ui::ControlArray<QPushButton> Command{"Command"};

    // The table this screen keeps (one of a fixed list; never user input).
    const QString& tableCode() const { return table_; }

    bool Register(const QString& aMode) override;
    void Display() override;
    bool deleteRec() override;

    // The highest stored code + 1; 1 for an empty table.
    int32_t nextCode() const;

    static const QString RefusedCode;   // "コードに不適切な数値です。"

protected:
    explicit CodeMaster(const QString& table);

    // Title, the field captions and boxes 0..3 (captions[i] beside ebox(i)), mode, message,
    // "確認" with RecField beside the box of the last item, and the five buttons.
    // Positions are those of both screens; extraRows adds room for boxes below row 3.
    void addStandardControls(const QString& title, const QStringList& captions, int extraRows);
    // Twips of row i of the boxes (top), the boxes' left edge.
    static int rowTop(int row);
    static constexpr int BoxLeft = 1800;
    // Opens myrs on every row of the table, ordered by Code.
    void openTable();

    // Checks before a row is written (throws entry::SaveRefused). The base refuses a code
    // that does not fit 16 bits.
    virtual void checkEntries();
    // True when the number typed (as Utility::toInt reads it) fits a 16-bit field.
    static bool fitsField(const QString& text);
    // Fields beyond the four shared ones.
    virtual void writeExtraFields() {}
    virtual void displayExtraFields() {}
    virtual QString renumberedPrefix() const = 0;
    virtual QString deleteQuestionTail() const = 0;

    // Puts the lookup window up for the code box; true when a code was picked (it is then in
    // the code box).
    bool lookUpCode();

    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void ebox_LostFocus(int Index) override;
    void Form_Unload(bool& cancel) override;
    virtual void Command_Click(int Index);

private:
    QString table_;
};
