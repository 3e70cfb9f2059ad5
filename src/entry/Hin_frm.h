#pragma once
// Hin_frm: the product master (商品マスター), table Hin.
//
// Items in Enter order: code "00_S13", category (cbox(0), Hbn), reading "02_S10", name
// "03_S30", abbreviation "04_S10", selling price "05_N##,##0.00", purchase price
// "06_N##,##0.00", tax class (cbox(1): 外税 1, 内税 2, 非課税 3), then RecField.
//
// Product codes are text. A code of digits and blanks is stored with leading zeros to 13
// characters and shown without them (Utility::padCode13 / stripZeros); any other code is
// stored as typed without the blanks after it, and a product stored with them by an earlier
// version is found as it is stored (Utility::hinCodeOf). The screen looks a code up itself
// (the controller's lookup is off):
// - Enter (or a pick with F6) in the code box: a stored code is shown with "修正", an
//   unknown one clears the other entries with "新規" and keeps the code as typed. Down moves
//   on without a look-up.
// - F1, F2 and F10 are the screen's own in every box, combo boxes included: F1 clears (the
//   mode caption stays), F2 asks and deletes, F10 saves and clears. Enter in RecField is F10.
//   The button "保存(F10)" saves and leaves the entries on the screen. A save or delete that
//   failed keeps the entries.
// - F6 in the category box picks a category from the lookup window; "一覧(F6)" opens the
//   product lookup as F6 in the code box does.
// - A save whose code box no longer holds the code looked up last (typed over without Enter,
//   or never looked up) writes nothing: the code is looked up as Enter does, and the user
//   saves again.
// - Saving looks the code up again and adds or edits the row (entry::saveWithRetry: a lock
//   is waited out for a bounded time, failures are reported).
// - Deleting is refused while a sales or purchase slip line of the year names the product;
//   special prices of the product are left alone.
// - Prices wider than the mask (100,000 and more) are accepted and shown in full.
#include "entry/EntryHost.h"

#include <QPushButton>
#include <optional>

class Hin_frm : public EntryHost {
    Q_OBJECT
public:
    Hin_frm();

    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // field captions 0..7, 27 beside RecField
    ui::ControlArray<QPushButton> Command{"Command"};

    bool Register(const QString& dummyMode) override;
    void clearDisplay() override;
    bool deleteRec() override;

    static const QString DeleteQuestion;      // "このマスターを削除しますか？"
    static const QString UsedBySales;         // "売上伝票に使用していますので削除できません。"
    static const QString UsedByPurchases;     // "仕入伝票に使用していますので削除できません。"
    static const QString ReadFailedMessage;   // a look-up the database refused
    static const QString DeleteFailedMessage;

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void ebox_LostFocus(int Index) override;
    void cbox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void RecField_KeyDown(int& KeyCode, int Shift) override;
    void Command_Click(int Index);

private:
    // Looks the code box up and shows the row or prepares a new product; false when the
    // database refused (the user has been told).
    bool lookUpCode();
    void showRecord(const dao::Recordset& rs);
    void doFuncKey(int KeyCode);
    // The stored form of the code in the code box.
    QString storedCode() const;

    std::optional<QString> shownCode_;   // the stored form of the code looked up last
};
