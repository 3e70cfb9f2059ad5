/*
 * Drives an mBureaucrat with plain data in place of controls. The constructor builds the boxes and
 * hands itself to the controller, load() passes on the box counts, and press() sends a key to the
 * handler of the control in focus. The controller answers through the BureaucratHost overrides,
 * which change the vectors, the focus or the counters that a test then reads. An override that
 * moves the focus just sets the field; press() compares it with the earlier value and reports the
 * change once the handler has returned. A FakeRecords attached by pointer stands for the code
 * table.
 */
#pragma once
// A host screen without widgets for the controller's tests. It keeps the boxes' state, the
// focus and the captions, records the calls of its procedures, and delivers focus events the
// way the screen foundation does: after the key has been handled, and only to the control that
// then holds the focus when the focus moved.
#include "entry/mBureaucrat.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

// A code put into stored stays out of sight until Requery copies the set, which lets a test play a
// row written elsewhere. With {1, 2} loaded and 3 added to stored, lastCode() still gives 2 before
// the requery and 3 after it.
struct FakeRecords : CodeRecords {
    std::set<int32_t> stored;     // what the table holds now
    std::set<int32_t> snapshot;   // what the set saw at its last requery
    int requeries = 0;
    int finds = 0;
    // The row last reached by lastCode() or findCode(). A failed search leaves the earlier value,
    // and FakeHost::Display reads it.
    std::optional<int32_t> current;

    explicit FakeRecords(std::set<int32_t> codes = {}) : stored(codes), snapshot(codes) {}
    void Requery() override { ++requeries; snapshot = stored; }
    bool isEmpty() override { return snapshot.empty(); }
    // The set is ordered, so its last element is the highest code. There is none in an empty
    // snapshot, so isEmpty() has to be asked first.
    int32_t lastCode() override { current = *snapshot.rbegin(); return *current; }
    // The comparison is made in double, so 2.5 matches nothing instead of being cut to 2. Failed
    // searches count in finds too.
    bool findCode(double code) override
    {
        ++finds;
        for (int32_t c : snapshot)
            if (double(c) == code) { current = c; return true; }
        return false;
    }
};

class FakeHost : public BureaucratHost {
public:
    struct Ebox {
        QString text;
        int maxLength = 0;
        bool numberItem = false;
        QString font;
        bool visible = false;
        int tabIndex = -1;
        int selStart = 0;
        int selLength = 0;
    };
    // list and data run in parallel: row n of one belongs to row n of the other, so both must grow
    // and be cleared together. A listIndex of -1 means that no row is chosen.
    struct Cbox {
        QStringList list;
        std::vector<int> data;
        int listIndex = -1;
        bool visible = false;
        int tabIndex = -1;
    };
    enum class Where { None, Ebox, Cbox, RecField };
    struct Focus {
        Where where = Where::None;
        int index = 0;
        // Compares the kind and the index, so going from one text box to another counts as a move.
        bool operator==(const Focus&) const = default;
    };

    std::vector<Ebox> eboxes;
    std::vector<Cbox> cboxes;
    Focus focus;
    QString message;
    QString modeCaption = QStringLiteral("参照");
    // When one of these three is false, the matching override falls back to the BureaucratHost
    // implementation, as on a screen that doesn't supply that item.
    bool hasMode = true;
    bool hasRecField = true;
    bool hasDeleteRec = true;
    bool forwardComboFocus = true;
    // Not owned: the test keeps the object alive. With null, Display() still counts its calls but
    // writes no name.
    FakeRecords* records = nullptr;

    // Recorded calls.
    QStringList registered;         // the aMode of every Register
    // Taken at the moment of the call, because a clear after the save would empty the box before
    // the test could look.
    QStringList registeredCodes;    // ebox(0) at every Register
    bool registerResult = true;
    bool deleteResult = true;
    int deleteCalls = 0;
    int displays = 0;
    int hostClears = 0;
    int unloads = 0;

    mBureaucrat ctl;

    // Text boxes take their descriptors as design-time text, combo boxes as their first entry.
    FakeHost(const QStringList& eboxTexts, const QStringList& cboxFirstEntries)
    {
        for (const QString& d : eboxTexts) {
            Ebox b;
            b.text = d;
            eboxes.push_back(b);
        }
        for (const QString& d : cboxFirstEntries) {
            Cbox c;
            c.list << d;
            c.data.push_back(0);
            c.listIndex = 0;
            cboxes.push_back(c);
        }
        // Comes last, so the controller finds the descriptors in place whenever it first reads
        // them.
        ctl.setFormSheet(this);
    }

    // The click gives the first got-focus event, since the focus starts at None. If box 0 already
    // had the focus, click() would report nothing.
    void load(int aMax, bool aOption)
    {
        ctl.formLoad(aMax, int(eboxes.size()), int(cboxes.size()), aOption);
        click(Where::Ebox, 0);
    }

    // Rows are appended to whatever the list holds; nothing is cleared here. The index is reset so
    // that the user has yet to choose.
    void fill(int cbox, const std::vector<std::pair<QString, int>>& rows)
    {
        for (const auto& [text, data] : rows)
            cboxAddItem(cbox, text, data);
        cboxes[cbox].listIndex = -1;
    }

    // The user puts the focus somewhere with the mouse.
    void click(Where where, int index)
    {
        const Focus to{where, index};
        if (to == focus)
            return;
        focus = to;
        deliverGotFocus();
    }

    // One key pressed in the focused control, handled the way the hosts forward it. Returns
    // the key code as the handler left it.
    int press(int keyCode, int shift = 0)
    {
        // Copied before the handler runs, because the handler can move the focus through the
        // host's setters.
        const Focus before = focus;
        switch (focus.where) {
        case Where::Ebox:
            ctl.eboxKeyDown(focus.index, keyCode, shift);
            break;
        case Where::Cbox:
            ctl.cboxKeyDown(focus.index, keyCode, shift);
            break;
        case Where::RecField:   // the usual confirmation box
            // Key 13 clears the screen just when REGISTER reports success, so refused entries
            // stay. Both keys handled here are returned as 0; others come back unchanged.
            if (keyCode == 13) {
                if (ctl.Action(QStringLiteral("REGISTER")))
                    ctl.Action(QStringLiteral("CLEAR"));
                keyCode = 0;
            } else if (keyCode == 38) {
                ctl.moveLastItem();
                keyCode = 0;
            }
            break;
        case Where::None:
            break;
        }
        // Several moves within one key give one event, for the final control, and a move that ends
        // where it began gives none.
        if (!(focus == before))
            deliverGotFocus();
        return keyCode;
    }

    // Replaces the whole text without key events or a check of maxLength. Without a text box in
    // focus it does nothing.
    void type(const QString& text)
    {
        if (focus.where == Where::Ebox)
            eboxes[focus.index].text = text;
    }

    bool focusedOnEbox(int i) const { return focus == Focus{Where::Ebox, i}; }
    bool focusedOnCbox(int i) const { return focus == Focus{Where::Cbox, i}; }
    bool focusedOnRecField() const { return focus.where == Where::RecField; }

    // --- BureaucratHost ---
    QString eboxText(int i) const override { return eboxes.at(i).text; }
    void setEboxText(int i, const QString& text) override { eboxes.at(i).text = text; }
    int eboxMaxLength(int i) const override { return eboxes.at(i).maxLength; }
    void setEboxMaxLength(int i, int maxLength, bool numberItem) override
    {
        eboxes.at(i).maxLength = maxLength;
        eboxes.at(i).numberItem = numberItem;
    }
    void setEboxFontName(int i, const QString& fontName) override { eboxes.at(i).font = fontName; }
    void setEboxVisible(int i, bool visible) override { eboxes.at(i).visible = visible; }
    void setEboxTabIndex(int i, int tabIndex) override { eboxes.at(i).tabIndex = tabIndex; }
    void setEboxSelection(int i, int start, int length) override
    {
        eboxes.at(i).selStart = start;
        eboxes.at(i).selLength = length;
    }
    // No event is sent from here: the controller would be re-entered in the middle of its own key
    // handler.
    void setEboxFocus(int i) override { focus = {Where::Ebox, i}; }

    int cboxListCount(int i) const override { return int(cboxes.at(i).list.size()); }
    QString cboxList(int i, int row) const override { return cboxes.at(i).list.at(row); }
    int cboxItemData(int i, int row) const override { return cboxes.at(i).data.at(row); }
    int cboxListIndex(int i) const override { return cboxes.at(i).listIndex; }
    void setCboxListIndex(int i, int index) override
    {
        Cbox& c = cboxes.at(i);
        // An index outside the list becomes -1 instead of an error: with three rows, 2 is kept and
        // 3 gives -1.
        c.listIndex = index >= 0 && index < c.list.size() ? index : -1;
    }
    void cboxClear(int i) override
    {
        cboxes.at(i).list.clear();
        cboxes.at(i).data.clear();
        cboxes.at(i).listIndex = -1;
    }
    void cboxAddItem(int i, const QString& text, int itemData) override
    {
        cboxes.at(i).list << text;
        cboxes.at(i).data.push_back(itemData);
    }
    void setCboxVisible(int i, bool visible) override { cboxes.at(i).visible = visible; }
    void setCboxTabIndex(int i, int tabIndex) override { cboxes.at(i).tabIndex = tabIndex; }
    void setCboxFocus(int i) override { focus = {Where::Cbox, i}; }

    void setMessage(const QString& text) override { message = text; }
    void setModeCaption(const QString& text) override
    {
        if (hasMode)
            modeCaption = text;
        else
            BureaucratHost::setModeCaption(text);
    }
    void setRecFieldFocus() override
    {
        if (hasRecField)
            focus = {Where::RecField, 0};
        else
            BureaucratHost::setRecFieldFocus();
    }

    bool Register(const QString& aMode) override
    {
        registered << aMode;
        registeredCodes << eboxes.at(0).text;
        return registerResult;
    }
    // Shows the found row: its name in ebox(1).
    void Display() override
    {
        ++displays;
        // Needs a row reached earlier through records; code 7 shows as name7.
        if (records && records->current && eboxes.size() > 1)
            eboxes[1].text = QStringLiteral("name%1").arg(*records->current);
    }
    void clearDisplay() override { ++hostClears; }
    bool deleteRec() override
    {
        if (!hasDeleteRec)
            return BureaucratHost::deleteRec();
        ++deleteCalls;
        return deleteResult;
    }
    CodeRecords* lookupRecords() override { return records; }
    void unloadForm() override { ++unloads; }

private:
    // RecField and None have no got-focus handler in the controller, so reaching them passes
    // without an event.
    void deliverGotFocus()
    {
        if (focus.where == Where::Ebox)
            ctl.eboxGotFocus(focus.index);
        else if (focus.where == Where::Cbox && forwardComboFocus)
            ctl.cboxGotFocus(focus.index);
    }
};
