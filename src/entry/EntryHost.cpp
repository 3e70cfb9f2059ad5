/*
 * Connects a screen's widgets to the entry controller in both directions. Keyboard and focus
 * events on the boxes go to virtual handlers, which by default pass them to the controller; the
 * controller in turn reads and changes the boxes by index through the host methods. Boxes have to
 * be added before formLoad, because that call reads their descriptors and then chains them for
 * Tab. Code lookups run on the screen's own record set, so a lookup also moves the row the screen
 * displays from.
 */
#include "entry/EntryHost.h"

#include "ui/Fonts.h"

#include "dao/dbAccessValues.h"
#include "runtime/Cp932.h"
#include "runtime/Kana.h"
#include "common/UtilityChoices.h"
#include "common/UtilityValues.h"
#include "ui/Events.h"
#include "ui/InputMethod.h"
#include "ui/KeyCodes.h"
#include "ui/TextLimit.h"
#include "ui/Twips.h"

#include <algorithm>
#include <vector>

namespace {

// Key of the dynamic property that carries a box's tab index from the controller's calls to
// applyTabOrder.
const char* const kTabIndexProperty = "entryTabIndex";

} // namespace

// --- RecordsetCodes ----------------------------------------------------------------------------

void RecordsetCodes::Requery()
{
    rs_->requery();
}

bool RecordsetCodes::isEmpty()
{
    return rs_->recordCount() == 0;
}

// Gives the highest code only while the rows are ordered by Code. It needs at least one row, so
// isEmpty is to be asked first, and it leaves the record set on the last row.
int32_t RecordsetCodes::lastCode()
{
    rs_->moveLast();
    return dbAccess::nzNum(rs_->field(QStringLiteral("Code"))).toLong();
}

// A hit makes the found row current, which is the row Display then shows. The code is bound as a
// parameter, and a double holds any 32-bit code exactly.
bool RecordsetCodes::findCode(double code)
{
    return rs_->findFirst(QStringLiteral("Code = ?"), {Value(code)});
}

// --- EntryHost -----------------------------------------------------------------------------------

EntryHost::EntryHost(QWidget* parent) : ui::Form(parent)
{
    // The handlers are registered on the arrays before any box exists. Each lambda calls a virtual
    // method, so a screen's override runs without registering anything itself. Key codes travel by
    // reference: a handler that sets one to 0 consumes the key.
    bureau.setFormSheet(this);
    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ebox.onGotFocus([this](int i) { ebox_GotFocus(i); });
    ebox.onLostFocus([this](int i) { ebox_LostFocus(i); });
    ebox.onKeyPress([this](int i, int& k) { ebox_KeyPress(i, k); });
    cbox.onKeyDown([this](int i, int& k, int s) { cbox_KeyDown(i, k, s); });
    cbox.onGotFocus([this](int i) {
        bureau.clearDigitBuffer();   // a stale buffer would choose the wrong entry
        cbox_GotFocus(i);
    });
}

EntryHost::~EntryHost() = default;

QLineEdit* EntryHost::addEbox(int index, const QString& descriptor, int left, int top,
                              int width, int height)
{
    auto* box = ebox.add(index, new QLineEdit(this));
    // The descriptor waits in the box as its text until formLoad reads it.
    box->setText(descriptor);
    ui::setTwips(box, left, top, width, height);
    // The test looks at the descriptor, not the array index: "00_N####0" is marked, "01_S10" is
    // not.
    if (descriptor.startsWith(QStringLiteral("00_")))
        Utility::markCodeBox(box);   // item 00: the record's code
    return box;
}

QComboBox* EntryHost::addCbox(int index, const QString& descriptor, int left, int top,
                              int width, int height)
{
    auto* box = cbox.add(index, new QComboBox(this));
    box->addItem(descriptor);
    ui::setTwips(box, left, top, width, height);
    return box;
}

ui::Lintel* EntryHost::addMode(int left, int top, int width, int height)
{
    mode = new ui::Lintel(QStringLiteral("参照"), this);
    mode->setObjectName(QStringLiteral("mode"));
    ui::setTwips(mode, left, top, width, height);
    return mode;
}

ui::Lintel* EntryHost::addMessage(int left, int top, int width, int height)
{
    message = new ui::Lintel(this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, left, top, width, height);
    return message;
}

QLineEdit* EntryHost::addRecField(int left, int top, int width, int height)
{
    RecField = new QLineEdit(this);
    RecField->setObjectName(QStringLiteral("RecField"));
    ui::setTwips(RecField, left, top, width, height);
    // RecField belongs to no control array, so its key handler is attached here.
    ui::onKeyDown(RecField, [this](int& k, int s) { RecField_KeyDown(k, s); });
    return RecField;
}

void EntryHost::formLoad(int aMax, int aEMax, int aCMax, bool aOption)
{
    bureau.formLoad(aMax, aEMax, aCMax, aOption);
    // Has to follow the controller's load, which hands out the tab indexes this call sorts by.
    applyTabOrder();
}

// Merges text boxes and combos into one chain. With ebox 0 at index 0, ebox 1 at 2 and cbox 0 at
// 1, Tab goes ebox 0, cbox 0, ebox 1. A box that was given no index is left out.
void EntryHost::applyTabOrder()
{
    std::vector<std::pair<int, QWidget*>> order;
    for (int i : ebox.indices())
        if (ebox(i)->property(kTabIndexProperty).isValid())
            order.emplace_back(ebox(i)->property(kTabIndexProperty).toInt(), ebox(i));
    for (int i : cbox.indices())
        if (cbox(i)->property(kTabIndexProperty).isValid())
            order.emplace_back(cbox(i)->property(kTabIndexProperty).toInt(), cbox(i));
    // Stable, so on equal indexes text boxes stay ahead of combos.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Links neighbours pairwise; starting at 1 means that no box or a single box links nothing.
    for (size_t k = 1; k < order.size(); ++k)
        QWidget::setTabOrder(order[k - 1].second, order[k].second);
}

// --- events ----------------------------------------------------------------------------------

void EntryHost::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // The controller cuts a text on Enter and the arrows: a reading is converted first, so
    // the cut counts its half-width form.
    toKeptForm(Index);
    bureau.eboxKeyDown(Index, KeyCode, Shift);
}

void EntryHost::toKeptForm(int Index)
{
    QLineEdit* box = ebox(Index);
    if (!ui::isHalfWidthKana(box))
        return;
    const QString half = kana::toHalfWidth(box->text());
    // Written only on a real change, because setText moves the cursor to the end and drops the
    // selection.
    if (half != box->text())
        box->setText(half);
}

void EntryHost::ebox_GotFocus(int Index)
{
    bureau.eboxGotFocus(Index);
}

void EntryHost::ebox_KeyPress(int Index, int& KeyAscii)
{
    const int item = bureau.textItemOf(Index);
    if (item < 0 || bureau.ItemSpec(item).kind != QLatin1String("N"))
        return;
    const QLineEdit* box = ebox(Index);
    const int width = Utility::maxBytes(box);
    // Selected characters don't count, since the typed one replaces them. At width 5, "12345" with
    // nothing selected gives 5 and the key is dropped; with two selected it gives 3 and the key
    // passes. A width of 0 means no limit.
    if (width > 0 && box->text().size() - box->selectedText().size() >= width)
        KeyAscii = 0;
}

void EntryHost::markReadingBox(int index)
{
    ui::setHalfWidthKana(ebox(index), true);
}

QString EntryHost::keptText(int index) const
{
    return ui::keptText(ebox(index));
}

void EntryHost::ebox_LostFocus(int Index)
{
    // Conversion comes before the cut: アイウ takes six CP932 bytes but three in half width, so a
    // four-byte box would otherwise lose a character that fits.
    toKeptForm(Index);
    bureau.DecideEBoxLength(Index);
}

void EntryHost::cbox_KeyDown(int Index, int& KeyCode, int Shift)
{
    bureau.cboxKeyDown(Index, KeyCode, Shift);
}

void EntryHost::cbox_GotFocus(int Index)
{
    bureau.cboxGotFocus(Index);
}

void EntryHost::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == ui::key::Enter) {
        // The key is consumed even when the save is refused.
        KeyCode = 0;
        if (bureau.Action(QStringLiteral("REGISTER")))
            bureau.Action(QStringLiteral("CLEAR"));
    } else if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        bureau.moveLastItem();
    }
}

// --- BureaucratHost over the widgets ------------------------------------------------------------

QString EntryHost::eboxText(int i) const
{
    return ebox(i)->text();
}

void EntryHost::setEboxText(int i, const QString& text)
{
    ebox(i)->setText(text);
}

int EntryHost::eboxMaxLength(int i) const
{
    return Utility::maxBytes(ebox(i));
}

void EntryHost::setEboxMaxLength(int i, int maxLength, bool numberItem)
{
    // a number box's width is checked as it is typed (ebox_KeyPress); numbers and codes are
    // typed without the input method
    Utility::setMaxBytes(ebox(i), maxLength);
    if (numberItem)
        ui::im::setOff(ebox(i));
}

void EntryHost::setEboxFontName(int i, const QString& fontName)
{
    QFont f = ebox(i)->font();
    ui::setScreenFamily(f, fontName);
    ebox(i)->setFont(f);
}

void EntryHost::setEboxVisible(int i, bool visible)
{
    ebox(i)->setVisible(visible);
}

void EntryHost::setEboxTabIndex(int i, int tabIndex)
{
    // Only stores the number; the Tab chain changes when applyTabOrder next runs.
    ebox(i)->setProperty(kTabIndexProperty, tabIndex);
}

void EntryHost::setEboxSelection(int i, int start, int length)
{
    ebox(i)->setSelection(start, length);
}

void EntryHost::setEboxFocus(int i)
{
    ebox(i)->setFocus(Qt::OtherFocusReason);
}

int EntryHost::cboxListCount(int i) const
{
    return cbox(i)->count();
}

QString EntryHost::cboxList(int i, int row) const
{
    return cbox(i)->itemText(row);
}

int EntryHost::cboxItemData(int i, int row) const
{
    // A row without data, or one out of range, yields 0 and can't be told from a stored 0.
    return cbox(i)->itemData(row).toInt();
}

int EntryHost::cboxListIndex(int i) const
{
    return cbox(i)->currentIndex();
}

void EntryHost::setCboxListIndex(int i, int index)
{
    QComboBox* box = cbox(i);
    // An index outside the list clears the selection: with three entries 0 to 2 are taken, while 3
    // becomes -1.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void EntryHost::cboxClear(int i)
{
    comboSetting::clearCbox(cbox(i));
}

void EntryHost::cboxAddItem(int i, const QString& text, int itemData)
{
    cbox(i)->addItem(text, itemData);
}

void EntryHost::setCboxVisible(int i, bool visible)
{
    cbox(i)->setVisible(visible);
}

void EntryHost::setCboxTabIndex(int i, int tabIndex)
{
    cbox(i)->setProperty(kTabIndexProperty, tabIndex);
}

void EntryHost::setCboxFocus(int i)
{
    cbox(i)->setFocus(Qt::OtherFocusReason);
}

void EntryHost::setMessage(const QString& text)
{
    if (message)
        message->setCaption(text);
}

void EntryHost::setModeCaption(const QString& text)
{
    if (mode)
        mode->setCaption(text);
}

void EntryHost::setRecFieldFocus()
{
    if (RecField)
        RecField->setFocus(Qt::OtherFocusReason);
}

CodeRecords* EntryHost::lookupRecords()
{
    // Checked on each call, so the lookup becomes available once the screen has opened myrs. The
    // returned object belongs to this host and must not be deleted or outlive it.
    return myrs.isOpen() ? &codes_ : nullptr;
}

void EntryHost::unloadForm()
{
    unload();
}
