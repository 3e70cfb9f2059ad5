#pragma once
// mBureaucrat: the entry-form controller behind every record screen and the slip headers.
//
// It keeps the Enter order of a screen's entry items, their byte lengths and number formats,
// the required flag of its combo items and the entry mode ("VIEW", "NEW", "EDIT"); it turns
// Esc, F1, F10 and F2 into the action words "CLOSE", "CLEAR", "REGISTER" and "DELETE" and
// calls back into its screen through the small interface BureaucratHost below.
//
// The controller has no Qt event code and no widgets: it works on box indexes and classic key
// codes (Enter 13, Esc 27, Tab 9, Up 38, Down 40, Delete 46, F1 112, F2 113, F10 121, keypad
// digits 96-105; shift mask Shift 1, Ctrl 2, Alt 4). Widget screens derive from EntryHost
// (entry/EntryHost.h), which implements the interface over real boxes and forwards the key
// and focus events; tests drive the controller through a fake host.
//
// Items are declared by the boxes themselves (read once by formLoad):
//   text box  design-time text "NN_S<bytes>"  e.g. "02_S20"     item 2, text of up to 20 bytes
//             design-time text "NN_N<format>" e.g. "00_N####0"  item 0, number shown "####0"
//   combo box first list entry "NN" or "NN*"  e.g. "13*"        item 13, a choice is required
// Item numbers run 0..50; every number 0..aMax-1 is declared by exactly one box; item 0 is a
// text box. Byte lengths are CP932 bytes (a full-width character counts two).
//
// The controller does not catch: a database error in the code lookup or in makeCBox reaches
// the event handler that called it.
#include <QString>
#include <array>
#include <cstdint>

// What the code lookup needs of the host's record set (its table ordered by Code).
// The lookup searches the rows as they stood at the set's last Requery.
class CodeRecords {
public:
    virtual ~CodeRecords() = default;
    // Re-reads the rows, so that rows saved meanwhile by other workstations count.
    virtual void Requery() = 0;
    // True when the set holds no row (its EOF right after Requery).
    virtual bool isEmpty() = 0;
    // Moves to the last row and answers its Code (Null as 0).
    virtual int32_t lastCode() = 0;
    // FindFirst on Code = code, the code bound as a parameter. True when found; the found
    // row is then the set's current row (the host's Display shows it).
    virtual bool findCode(double code) = 0;
};

// The screen as the controller sees it. Members every host supplies are pure; members only
// some hosts have default to "absent": a caption that is not there is not written, a missing
// RecField takes no focus, a missing Display/clearDisplay does nothing, a missing deleteRec
// refuses to delete, a host without a record set has no codes to look up.
class BureaucratHost {
public:
    virtual ~BureaucratHost() = default;

    // --- text boxes ebox(i) ---------------------------------------------------------------
    virtual QString eboxText(int i) const = 0;
    virtual void setEboxText(int i, const QString& text) = 0;
    // The classic MaxLength: bytes for a text item, the format's width for a number item
    // (numberItem true). 0 means no limit.
    virtual int eboxMaxLength(int i) const = 0;
    virtual void setEboxMaxLength(int i, int maxLength, bool numberItem) = 0;
    virtual void setEboxFontName(int i, const QString& fontName) = 0;
    virtual void setEboxVisible(int i, bool visible) = 0;
    virtual void setEboxTabIndex(int i, int tabIndex) = 0;
    // Selection in characters (SelStart, SelLength).
    virtual void setEboxSelection(int i, int start, int length) = 0;
    virtual void setEboxFocus(int i) = 0;

    // --- combo boxes cbox(i) (hosts with combo items) ---------------------------------------
    // Rows carry their text (List) and their code (ItemData). ListIndex -1: nothing chosen.
    virtual int cboxListCount(int /*i*/) const { return 0; }
    virtual QString cboxList(int /*i*/, int /*row*/) const { return {}; }
    virtual int cboxItemData(int /*i*/, int /*row*/) const { return 0; }
    virtual int cboxListIndex(int /*i*/) const { return -1; }
    virtual void setCboxListIndex(int /*i*/, int /*index*/) {}
    virtual void cboxClear(int /*i*/) {}
    virtual void cboxAddItem(int /*i*/, const QString& /*text*/, int /*itemData*/) {}
    virtual void setCboxVisible(int /*i*/, bool /*visible*/) {}
    virtual void setCboxTabIndex(int /*i*/, int /*tabIndex*/) {}
    virtual void setCboxFocus(int /*i*/) {}

    // --- captions and the confirmation box ---------------------------------------------------
    virtual void setMessage(const QString& text) = 0;   // the key-hint line `message`
    virtual void setModeCaption(const QString& /*text*/) {}   // `mode`
    virtual void setRecFieldFocus() {}                  // `RecField`

    // --- the host's procedures ---------------------------------------------------------------
    // Saves what the screen shows. aMode: "NEW"/"EDIT" on hosts with the code lookup, else
    // the controller's entry mode. True when it saved; on false the host has told the user
    // why and the controller leaves the screen as it is.
    virtual bool Register(const QString& aMode) = 0;
    virtual void Display() {}                    // shows the current row of the record set
    virtual void clearDisplay() {}               // clears what the controller does not know
    virtual bool deleteRec() { return false; }   // asks, deletes; true when deleted
    virtual CodeRecords* lookupRecords() { return nullptr; }   // the record set `myrs`
    // Unloads the screen. The controller may be destroyed with it (possibly later).
    virtual void unloadForm() = 0;
};

class mBureaucrat {
public:
    static constexpr int MaxItems = 51;   // item numbers 0..50

    struct ItemSpecRec {
        bool used = false;      // takes part in the Enter order and in clearing
        QString kind;           // "S", "N", "C" or "" (no box declares it)
        int length = 0;         // bytes of an "S" item
        QString format;         // format of an "N" item
        int ctlIndex = 0;       // index in ebox (S, N) or cbox (C)
        bool required = false;  // combo items: a choice is required
    };

    // Hint lines written into the host's `message`.
    static const QString textBoxHint;
    static const QString comboBoxHint;
    static const QString lastItemHint;

    BureaucratHost* FormSheet() const { return host_; }
    void setFormSheet(BureaucratHost* host) { host_ = host; }

    // Action words: "CLEAR", "CLOSE", "REGISTER", "DELETE"; any other word does nothing.
    // True when the word was carried out: false when the host's Register did not save or its
    // deleteRec did not delete, and for unknown words. A host that clears after saving
    // (RecField's Enter: "REGISTER", then "CLEAR") clears only on true, so a failed save
    // keeps what the user typed.
    // "CLOSE" unloads the host: nothing of the controller is used after it.
    bool Action(const QString& str);
    void cboxGotFocus(int Index);
    // Empties the used items (a required combo chooses its first entry, an optional one
    // nothing) and puts the focus on item 0. Mode, lastCode and captions stay.
    void clearDisplay();
    // Reads the descriptors of ebox(0..aEMax-1) and cbox(0..aCMax-1), erases them, sets
    // MaxLength, the number font and the tab order; mode "VIEW". Call once, after
    // setFormSheet; hide items (setVisibleFalse) and fill combos afterwards.
    void formLoad(int aMax, int aEMax, int aCMax, bool aOption);
    // Key handling of ebox(Index) / cbox(Index); consumed keys get KeyCode 0.
    void eboxKeyDown(int Index, int& KeyCode, int Shift);
    void cboxKeyDown(int Index, int& KeyCode, int Shift);
    // Fills cbox(Index) from a query on the main database: text Namae (Null ""), item data
    // Code (Null 0), nothing chosen. The query text is fixed by the screen (no user input).
    void makeCBox(const QString& SQL, int Index);
    // As makeCBox with the field Ryaku as the text.
    void makeCBoxRyaku(const QString& SQL, int Index);
    void MakeCBoxNou(const QString& SQL, int Index);
    void eboxGotFocus(int Index);
    // Focus on the last used item (hosts call it on Up in RecField).
    void moveLastItem();
    // Takes an item out of the Enter order and hides its box: sign "E" the text item of
    // ebox(v), any other sign the combo item of cbox(v).
    void setVisibleFalse(const QString& sign, int v);
    // Cuts the text of ebox(index) to its MaxLength in CP932 bytes (hosts call it when a box
    // loses the focus). Number items are left alone: their formatted text may be wider than
    // the format and must keep its value.
    void DecideEBoxLength(int index);
    // Forgets digits typed on the number pad (a combo box got the focus).
    void clearDigitBuffer() { digitBuffer_.clear(); }
    // Chooses in cbox(Index) the entry whose item data is the code typed on the number pad;
    // nothing chosen when none has it. Nothing happens when no digits were typed there.
    void chooseTypedCode(int Index);

    // State, for hosts and tests.
    int curItem() const { return curItem_; }
    int aMax() const { return aMax_; }
    int aEMax() const { return aEMax_; }
    int aCMax() const { return aCMax_; }
    bool aOption() const { return aOption_; }
    const QString& entryMode() const { return entryMode_; }
    int32_t lastCode() const { return lastCode_; }
    const QString& digitBuffer() const { return digitBuffer_; }
    const ItemSpecRec& ItemSpec(int item) const { return items_.at(item); }
    // Item number of the text item in ebox(index) / combo item in cbox(index); -1 when none.
    int textItemOf(int eboxIndex) const;
    int comboItemOf(int cboxIndex) const;

private:
    int32_t nextCode();
    bool moveNextItem();
    bool commandKey(int& KeyCode);
    void movePrevItem();
    QString cutText(int eboxIndex) const;
    void focusItem(int item);
    void fillCombo(const QString& SQL, int Index, const char* textField);
    void selectCboxByItemData(int Index, double code);
    void setMode(const QString& caption);

    BureaucratHost* host_ = nullptr;
    std::array<ItemSpecRec, MaxItems> items_{};
    int curItem_ = 0;
    int aMax_ = 0;
    int aEMax_ = 0;
    int aCMax_ = 0;
    bool aOption_ = false;
    QString entryMode_;
    int32_t lastCode_ = 0;
    QString digitBuffer_;
    int digitBox_ = -1;   // the combo box whose keys filled digitBuffer_
};
