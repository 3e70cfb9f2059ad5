#pragma once
// EntryHost: the base of every record screen that runs on the entry-form controller
// (mBureaucrat). It owns the text boxes ebox(i), the combo boxes cbox(i), the `mode` and
// `message` captions, the confirmation box `RecField` and the record set `myrs`, implements
// the controller's host interface over them, and forwards the boxes' events to the
// controller through virtual handlers that a screen overrides where it has its own handling.
//
// A screen, step by step:
//
//   class ms_frm : public EntryHost {
//   public:
//       ms_frm()
//       {
//           ui::setTwips(this, 0, 0, 9000, 5200);
//           // 1. Declare the boxes with their descriptors (design-time text / first entry):
//           addEbox(0, "00_N####0", 1800, 600, 1000, 300);    // item 0: code, "####0"
//           addEbox(1, "01_S10", 1800, 1000, 2400, 300);      // item 1: 10 bytes of text
//           addCbox(0, "2*", 1800, 1400, 2400, 300);          // item 2: a required choice
//           // 2. The captions and the confirmation box, where the screen has them:
//           addMode(7200, 120, 1200, 300);                    // caption "参照" at start
//           addMessage(120, 4600, 8700, 300);
//           addRecField(6000, 3800, 600, 300);
//           // 3. Read the descriptors once (the boxes' texts and entries are erased):
//           formLoad(3, 2, 1, true);          // items, text boxes, combos, code lookup
//           // 4. Hide items this variant does not show, fill the combos, open myrs:
//           bureau.makeCBox("SELECT * FROM Tbn ORDER BY Code", 0);
//           myrs = dbAccess::gDB.openRecordset("SELECT * FROM Tbn ORDER BY Code");
//       }
//       // 5. The procedures the controller calls back:
//       bool Register(const QString& aMode) override;   // true when saved
//       void Display() override;                         // code-lookup screens
//       bool deleteRec() override;                       // screens that delete
//       void clearDisplay() override;                    // labels the controller doesn't know
//   protected:
//       // 6. Own key handling, then forward to the base (which calls the controller):
//       void ebox_KeyDown(int Index, int& KeyCode, int Shift) override
//       {
//           KeyCode = Utility::mapTabKey(KeyCode, Shift);
//           if (Index == 0 && KeyCode == ui::key::F6) { ... KeyCode = ui::key::Enter; }
//           EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
//       }
//   };
//
// Descriptors: a text box "NN_S<bytes>" (text of up to that many CP932 bytes) or
// "NN_N<format>" (a number shown right-aligned with the picture format, e.g. "##,##0.00");
// a combo box "NN" or "NN*" (required choice). NN is the item number: the Enter order. See
// entry/mBureaucrat.h.
//
// What the base does with the events (override a handler and call the base one to keep it):
// - ebox KeyDown -> ebox_KeyDown -> bureau.eboxKeyDown (Enter/Down/Tab next item, Up and
//   Shift+Tab back, Esc "CLOSE", F1 "CLEAR", F10 "REGISTER", F2 "DELETE").
// - ebox GotFocus -> ebox_GotFocus -> bureau.eboxGotFocus (hint line, current item, text
//   selected, "修正" in EDIT mode).
// - ebox LostFocus -> ebox_LostFocus -> a reading box (markReadingBox) in half-width katakana,
//   then bureau.DecideEBoxLength (cut to the byte length).
// - ebox KeyPress -> ebox_KeyPress: a number box takes no more characters than its format
//   is wide (override it only to add to it).
// - cbox KeyDown -> cbox_KeyDown -> bureau.cboxKeyDown; cbox GotFocus -> cbox_GotFocus ->
//   bureau.cboxGotFocus. The digit buffer of the number pad is emptied on every combo focus
//   before cbox_GotFocus runs, also when a screen's override does not forward it.
// - RecField KeyDown -> RecField_KeyDown: Enter saves ("REGISTER") and, when it saved,
//   clears ("CLEAR"); Up goes back to the last item (bureau.moveLastItem); both consumed.
// Buttons call bureau.Action("CLOSE" / "CLEAR" / "REGISTER" / "DELETE") themselves.
// Action returns whether the word was carried out; a screen that clears after saving does
//   if (bureau.Action("REGISTER")) bureau.Action("CLEAR");
// so that a save that failed keeps what the user typed.
//
// Register: save and return true; when the save cannot be done, tell the user why (a dialog)
// and return false: the controller then leaves the entries, the mode and its caption as they
// are. With the code lookup, aMode is "NEW" when myrs (as of its last requery) has no row with
// the code, else "EDIT"; the screen's save resolves a code stored meanwhile elsewhere.
// Display shows myrs's current row (the controller has just found it). deleteRec asks,
// deletes and returns true when it deleted. A screen without a `mode` caption, RecField,
// Display, clearDisplay or deleteRec simply leaves them out.
//
// After formLoad the Tab chain follows the item order, so item 0 has the focus when the
// window is first shown.
//
// Text lengths: an "S" box takes no more than its byte length however the text arrives
// (typed, pasted, dropped; ui/TextLimit.h), a reading counted in half-width katakana; the
// controller cuts it again when the box is left. An "N" box takes no more characters than
// its format is wide (Utility::maxBytes holds the width), while text set by the program (a
// formatted amount wider than the format) is never cut.
#include "dao/Recordset.h"
#include "entry/mBureaucrat.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QComboBox>
#include <QLineEdit>
#include <vector>

// The code lookup over a record set (a screen's myrs, ordered by Code).
class RecordsetCodes : public CodeRecords {
public:
    explicit RecordsetCodes(dao::Recordset* rs) : rs_(rs) {}
    void Requery() override;
    bool isEmpty() override;
    int32_t lastCode() override;
    bool findCode(double code) override;

private:
    dao::Recordset* rs_;
};

class EntryHost : public ui::Form, public BureaucratHost {
    Q_OBJECT
public:
    explicit EntryHost(QWidget* parent = nullptr);
    ~EntryHost() override;

    mBureaucrat bureau;                           // the screen's controller
    ui::ControlArray<QLineEdit> ebox{"ebox"};
    ui::ControlArray<QComboBox> cbox{"cbox"};
    ui::Lintel* mode = nullptr;                   // absent unless addMode() was called
    ui::Lintel* message = nullptr;                // absent unless addMessage() was called
    QLineEdit* RecField = nullptr;                // absent unless addRecField() was called
    // The screen's record set. With the code lookup (formLoad's aOption) the controller
    // finds typed codes in it and proposes its highest Code + 1: open it ordered by Code.
    dao::Recordset myrs;

    // --- BureaucratHost ----------------------------------------------------------------------
    QString eboxText(int i) const override;
    void setEboxText(int i, const QString& text) override;
    int eboxMaxLength(int i) const override;
    void setEboxMaxLength(int i, int maxLength, bool numberItem) override;
    void setEboxFontName(int i, const QString& fontName) override;
    void setEboxVisible(int i, bool visible) override;
    void setEboxTabIndex(int i, int tabIndex) override;
    void setEboxSelection(int i, int start, int length) override;
    void setEboxFocus(int i) override;
    int cboxListCount(int i) const override;
    QString cboxList(int i, int row) const override;
    int cboxItemData(int i, int row) const override;
    int cboxListIndex(int i) const override;
    void setCboxListIndex(int i, int index) override;
    void cboxClear(int i) override;
    void cboxAddItem(int i, const QString& text, int itemData) override;
    void setCboxVisible(int i, bool visible) override;
    void setCboxTabIndex(int i, int tabIndex) override;
    void setCboxFocus(int i) override;
    void setMessage(const QString& text) override;
    void setModeCaption(const QString& text) override;
    void setRecFieldFocus() override;
    CodeRecords* lookupRecords() override;
    void unloadForm() override;
    // Register is the screen's own (pure); Display, clearDisplay and deleteRec default to
    // "absent" (BureaucratHost).

protected:
    // Declaring the controls; positions and sizes in twips. addEbox/addCbox before formLoad.
    QLineEdit* addEbox(int index, const QString& descriptor, int left, int top, int width,
                       int height);
    QComboBox* addCbox(int index, const QString& descriptor, int left, int top, int width,
                       int height);
    ui::Lintel* addMode(int left, int top, int width, int height);
    ui::Lintel* addMessage(int left, int top, int width, int height);
    QLineEdit* addRecField(int left, int top, int width, int height);
    // Reads the descriptors (bureau.formLoad) and orders the boxes' Tab chain by item.
    void formLoad(int aMax, int aEMax, int aCMax, bool aOption);
    // A reading box: what the user enters is turned into half-width katakana before its
    // length is counted (the input method delivers hiragana or full-width katakana).
    void markReadingBox(int index);
    // The text a box keeps once it is left: a reading in half-width katakana, cut to the box's
    // byte length. A save pressed without leaving the box stores this.
    QString keptText(int index) const;

    // Event handlers; the defaults forward to the controller as described above.
    virtual void ebox_KeyDown(int Index, int& KeyCode, int Shift);
    virtual void ebox_GotFocus(int Index);
    virtual void ebox_LostFocus(int Index);
    // Refuses a character that would make a number box wider than its format.
    virtual void ebox_KeyPress(int Index, int& KeyAscii);
    virtual void cbox_KeyDown(int Index, int& KeyCode, int Shift);
    virtual void cbox_GotFocus(int Index);
    virtual void RecField_KeyDown(int& KeyCode, int Shift);

private:
    void applyTabOrder();
    // A reading box's text in half-width katakana (before the controller cuts it).
    void toKeptForm(int Index);
    RecordsetCodes codes_{&myrs};
};

