/*
 * Builds the ledger range dialog in its constructor, steers the focus by key handlers, and copies
 * the finished choice into ListDaichou_frm. Two strings drive it: myMode_, fixed when the dialog
 * is built, picks customer or supplier tables and labels, and myKind_, set as ModeBox is left,
 * picks the month box or the four date boxes. Each combo box feeds the next one when it loses the
 * focus: the category fills the partners, the partner fills the destinations. DispCommand_Click
 * checks the visible boxes, sets the fields of the list form and only then calls its Init.
 */
#include "reports/Daichou_frm.h"

#include "common/Global.h"
#include "common/SysFunc.h"
#include "common/Utility.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityLookups.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "reports/ListDaichou_frm.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

QLineEdit* numberBox(const char* name, QWidget* parent, int x, int y)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAlignment(Qt::AlignRight);
    // Five characters can still exceed 16 bits: 99999 is clamped by boxValue to 32767, which
    // rangeOk then refuses.
    b->setMaxLength(5);
    ui::setTwips(b, x, y, 480, 300);
    return b;
}

} // namespace

const QString Daichou_frm::MonthRangeText = QStringLiteral("範囲は１から１２です。");
const QString Daichou_frm::DayRangeText = QStringLiteral("範囲は１から３１です。");
const QString Daichou_frm::GetudoRangeText = QStringLiteral("範囲は１から１３です。");

int16_t Daichou_frm::boxValue(const QString& text)
{
    return Utility::toInt(Utility::numericText(text));
}

Daichou_frm::Daichou_frm()
{
    // Copied once, because gMode is shared and can change while this dialog stays open. The
    // handlers test the copy, and DispCommand_Click writes it back.
    myMode_ = Global::gMode;
    const bool customers = myMode_ == u"Tdc";
    setCaption(text("台帳範囲"));
    ui::setTwips(this, 0, 0, 6600, 3840);
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);
    setFont(gothic);

    Lintel1 = new ui::Lintel(text("選択方法"), this);
    Lintel1->setObjectName(QStringLiteral("Lintel1"));
    ui::setTwips(Lintel1, 240, 240, 1320, 300);
    ModeBox = new QComboBox(this);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    ModeBox->addItem(text("月度で表示"), 0);
    ModeBox->addItem(text("日付で表示"), 1);
    ui::setTwips(ModeBox, 1680, 240, 2400, 300);

    // Suppliers have no third row, but its label and combo box are created all the same, so that
    // loops and handlers can use index 0 to 2 in both modes. They are hidden just below.
    const char* const customerLabels[] = {"得意先分類", "得意先", "納入先"};
    const char* const supplierLabels[] = {"仕入先分類", "仕入先", ""};
    for (int i = 0; i < 3; ++i) {
        auto* l = Label.add(i, new ui::Lintel(text(customers ? customerLabels[i] : supplierLabels[i]), this));
        ui::setTwips(l, 240, 660 + i * 420, 1320, 300);
        auto* c = cbox.add(i, new QComboBox(this));
        ui::setTwips(c, 1680, 660 + i * 420, 4560, 300);
    }
    if (!customers) {
        Label(2)->hide();
        cbox(2)->hide();
    }

    // One row pitch under the last combo box: 660 + 3 x 420 = 1920 twips.
    const int dateTop = 660 + 3 * 420;
    const char* const dayLabels[] = {"月", "日 より", "月", "日 まで"};
    StartMonth = numberBox("StartMonth", this, 240, dateTop);
    StartDay = numberBox("StartDay", this, 1020, dateTop);
    EndMonth = numberBox("EndMonth", this, 2340, dateTop);
    EndDay = numberBox("EndDay", this, 3120, dateTop);
    const int dayLabelX[] = {750, 1530, 2850, 3630};
    for (int i = 0; i < 4; ++i) {
        auto* l = LabelDay.add(i, new QLabel(text(dayLabels[i]), this));
        ui::setTwips(l, dayLabelX[i], dateTop, i % 2 ? 780 : 240, 300);
    }
    // Shares its place with StartMonth. This works because the month box and the date boxes are
    // not shown together; ModeBox_LostFocus swaps them.
    eGetudo = numberBox("eGetudo", this, 240, dateTop);
    LabelMonth = new QLabel(text("月度"), this);
    LabelMonth->setObjectName(QStringLiteral("LabelMonth"));
    ui::setTwips(LabelMonth, 750, dateTop, 600, 300);

    DispCommand = new QPushButton(text("表     示"), this);
    DispCommand->setObjectName(QStringLiteral("DispCommand"));
    DispCommand->setAutoDefault(false);
    DispCommand->setDefault(false);
    ui::setTwips(DispCommand, 4440, dateTop + 600, 1800, 420);

    ui::onKeyDown(ModeBox, [this](int& k, int s) { ModeBox_KeyDown(k, s); });
    ui::onLostFocus(ModeBox, [this] { ModeBox_LostFocus(); });
    cbox.onKeyDown([this](int i, int& k, int s) { cbox_KeyDown(i, k, s); });
    cbox.onLostFocus([this](int i) { cbox_LostFocus(i); });
    // Leaving a box only warns. The result of rangeOk is dropped here, so the focus is not brought
    // back; DispCommand_Click is what holds a wrong value up.
    for (QLineEdit* b : {StartMonth, StartDay, EndMonth, EndDay, eGetudo}) {
        ui::onKeyDown(b, [this, b](int& k, int s) { box_KeyDown(b, k, s); });
        ui::onLostFocus(b, [this, b] { rangeOk(b); });
    }
    ui::onKeyDown(DispCommand, [this](int& k, int s) { DispCommand_KeyDown(k, s); });
    ui::onClick(DispCommand, [this] { DispCommand_Click(); });

    // Form_Load: the month boxes first.
    ModeBox->setCurrentIndex(0);
    // Set by hand to match index 0 of ModeBox, since ModeBox_LostFocus has not run yet. The date
    // boxes are hidden below for the same reason.
    myKind_ = QStringLiteral("Getudo");
    for (int i = 0; i < 4; ++i)
        LabelDay(i)->hide();
    for (QLineEdit* b : {StartMonth, StartDay, EndMonth, EndDay})
        b->hide();
    setCategoryCombo(customers ? QStringLiteral("SELECT Code,Namae FROM Tbn ORDER BY Code")
                               : QStringLiteral("SELECT Code,Namae FROM Sbn ORDER BY Code"),
                     0);
    // setCategoryCombo leaves the box without a choice, so "all" is picked here. With an empty
    // category table the box has no entries and stays at -1.
    if (cbox(0)->count() > 0)
        cbox(0)->setCurrentIndex(0);
    // With all categories chosen there is no partner to pick, so both lower rows start hidden.
    // cbox_LostFocus applies the same rule later.
    for (int i = 1; i < 3; ++i) {
        Label(i)->hide();
        cbox(i)->hide();
    }
    ModeBox->setFocus();
}

// Fills a combo box from a statement that returns Code and Namae, with the code as item data. When
// the statement finds no row, not even the "all" entry is added.
void Daichou_frm::setCategoryCombo(const QString& sql, int index)
{
    QComboBox* box = cbox(index);
    comboSetting::clearCbox(box);
    dao::Recordset rs = dbAccess::gDB.openRecordset(sql);
    if (rs.eof())
        return;
    // Must stay the first entry: the key handler, the focus handler and DispCommand_Click
    // recognise "all" by index 0, not by its item data.
    box->addItem(text("すべて選択"), 0);
    for (; !rs.eof(); rs.moveNext())
        box->addItem(dbAccess::nzStr(rs.field(QStringLiteral("Namae"))).toText(),
                     int(dbAccess::nzNum(rs.field(QStringLiteral("Code"))).toLong()));
    box->setCurrentIndex(-1);
}

// The first box of the set now shown, which is where Enter goes from the combo boxes.
QLineEdit* Daichou_frm::monthBox() const
{
    return myKind_ == u"Hizuke" ? StartMonth : eGetudo;
}

void Daichou_frm::focusBox(QLineEdit* box)
{
    Utility::selectAllText(box);
}

// The partner row (and, for customers, the destination row) appears.
void Daichou_frm::showPartnerRows()
{
    Label(1)->show();
    cbox(1)->show();
    if (myMode_ == u"Tdc") {
        Label(2)->show();
        cbox(2)->show();
    }
}

// Starts from the limits of a day box and replaces them for the month boxes (12) and eGetudo (13).
// An empty box reads as 0 and is refused. Each box is judged alone, so month 2 with day 31 passes
// here.
bool Daichou_frm::rangeOk(QLineEdit* box)
{
    const int v = boxValue(box->text());
    int top = 31;
    const QString* message = &DayRangeText;
    if (box == StartMonth || box == EndMonth) {
        top = 12;
        message = &MonthRangeText;
    } else if (box == eGetudo) {
        top = 13;
        message = &GetudoRangeText;
    }
    if (v >= 1 && v <= top)
        return true;
    Utility::alertBox(*message);
    return false;
}

// Opens the lookup for one combo box. The key passed along is the choice in the row above: the
// category for partners, the partner for destinations.
void Daichou_frm::lookup(int index)
{
    const bool customers = myMode_ == u"Tdc";
    QString kind;
    QString key;
    switch (index) {
    case 0:
        kind = customers ? QStringLiteral("Tbn") : QStringLiteral("Sbn");
        break;
    case 1:
        kind = customers ? QStringLiteral("Tor") : QStringLiteral("Sir");
        // No category chosen (-1) is passed as "ALL" instead of a code.
        key = cbox(0)->currentIndex() < 0 ? QStringLiteral("ALL") : Utility::trimVar(Utility::cboxValue(cbox(0)));
        break;
    default:
        kind = QStringLiteral("Nou");
        key = Utility::trimVar(Utility::cboxValue(cbox(1)));
        break;
    }
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(kind, key, QString());
    help->showModal();
    // The choice changes only when the lookup reports a result; otherwise the combo box keeps what
    // it had. The received code is matched against the item data.
    if (help->ReceiveFlg)
        Utility::selectByItemData(cbox(index), Value(Utility::toLng(help->ReceiveValue)));
}

// Like the other key handlers, maps Tab first and then sets keyCode to 0 for each key it deals
// with; other keys go on unchanged after the mapping.
void Daichou_frm::ModeBox_KeyDown(int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    switch (keyCode) {
    case ui::key::Enter:
        keyCode = 0;
        cbox(0)->setFocus();
        break;
    // ModeBox is the first control, so Up is taken without moving anywhere.
    case ui::key::Up:
        keyCode = 0;
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    default:
        break;
    }
}

// The switch takes effect when the box is left, not while the user steps through its entries.
// myKind_ changes together with the visible boxes, because monthBox and DispCommand_Click rely on
// both agreeing.
void Daichou_frm::ModeBox_LostFocus()
{
    const bool month = ModeBox->currentIndex() == 0;
    myKind_ = month ? QStringLiteral("Getudo") : QStringLiteral("Hizuke");
    eGetudo->setVisible(month);
    LabelMonth->setVisible(month);
    for (QLineEdit* b : {StartMonth, StartDay, EndMonth, EndDay})
        b->setVisible(!month);
    for (int i = 0; i < 4; ++i)
        LabelDay(i)->setVisible(!month);
}

void Daichou_frm::cbox_KeyDown(int index, int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    const bool customers = myMode_ == u"Tdc";
    switch (keyCode) {
    case ui::key::Enter:
        keyCode = 0;
        if (index == 0) {
            if (cbox(0)->currentIndex() == 0) {
                focusBox(monthBox());
            } else {
                // Shown before the focus moves: cbox_LostFocus would show the rows too, but it
                // runs only once the focus leaves, and a hidden combo box cannot take the focus at
                // once.
                showPartnerRows();
                cbox(1)->setFocus();
            }
        } else if (index == 1 && customers) {
            cbox(2)->setFocus();
        } else {
            focusBox(monthBox());
        }
        break;
    case ui::key::Up:
        keyCode = 0;
        if (index == 0)
            ModeBox->setFocus();
        else
            cbox(index - 1)->setFocus();
        break;
    case ui::key::F6:
        keyCode = 0;
        lookup(index);
        break;
    case ui::key::Delete:
        keyCode = 0;
        // Clearing the category gives -1, which is not the same as "all" at index 0: the partner
        // rows then appear when the box is left.
        cbox(index)->setCurrentIndex(-1);
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    default:
        break;
    }
}

void Daichou_frm::cbox_LostFocus(int index)
{
    const bool customers = myMode_ == u"Tdc";
    if (index == 0) {
        // The rows are hidden but keep their contents, so a partner chosen earlier can still stand
        // in cbox(1).
        if (cbox(0)->currentIndex() == 0) {
            for (int i = 1; i < 3; ++i) {
                Label(i)->hide();
                cbox(i)->hide();
            }
            return;
        }
        const int16_t category = Utility::cboxValue(cbox(0)).toInt();
        if (customers)
            options::listTorTenmei(category, cbox(1));
        else
            options::listSir(category, cbox(1));
        showPartnerRows();
    } else if (index == 1 && customers) {
        // The destinations belong to one partner, so their list is rebuilt each time the partner
        // box is left.
        comboSetting::setCboxNou(cbox(2), Utility::cboxValue(cbox(1)).toLong());
    }
}

void Daichou_frm::box_KeyDown(QLineEdit* box, int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    switch (keyCode) {
    case ui::key::Enter:
        keyCode = 0;
        // Enter runs start month, start day, end month, end day, button. eGetudo stands alone and
        // falls to the last branch with EndDay, straight to the button.
        if (box == StartMonth)
            focusBox(StartDay);
        else if (box == StartDay)
            focusBox(EndMonth);
        else if (box == EndMonth)
            focusBox(EndDay);
        else
            DispCommand->setFocus();
        break;
    case ui::key::Up:
        keyCode = 0;
        // The first box of either set goes back to the category, whether or not the partner rows
        // are shown.
        if (box == StartMonth || box == eGetudo)
            cbox(0)->setFocus();
        else if (box == StartDay)
            focusBox(StartMonth);
        else if (box == EndMonth)
            focusBox(StartDay);
        else
            focusBox(EndMonth);
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    default:
        break;
    }
}

void Daichou_frm::DispCommand_KeyDown(int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    switch (keyCode) {
    case ui::key::Enter:
        keyCode = 0;
        DispCommand_Click();
        break;
    case ui::key::Up:
        keyCode = 0;
        focusBox(myKind_ == u"Getudo" ? eGetudo : EndDay);
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    default:
        break;
    }
}

void Daichou_frm::DispCommand_Click()
{
    const bool dates = myKind_ == u"Hizuke";
    // The boxes warned as they were left; a list is never built from a value out of range.
    const std::vector<QLineEdit*> boxes =
        dates ? std::vector<QLineEdit*>{StartMonth, StartDay, EndMonth, EndDay} : std::vector<QLineEdit*>{eGetudo};
    // Stops at the first wrong box and puts the user there, so one click gives at most one
    // message.
    for (QLineEdit* b : boxes) {
        if (!rangeOk(b)) {
            focusBox(b);
            return;
        }
    }

    auto* list = ui::FormRegistry::load<ListDaichou_frm>();
    if (!list)
        return;
    // Only the fields of the chosen kind are set below; pMode tells the list which of them to
    // read.
    list->pMode = myKind_;
    if (dates) {
        list->sTuki = boxValue(StartMonth->text());
        list->sHi = boxValue(StartDay->text());
        list->eTuki = boxValue(EndMonth->text());
        list->eHi = boxValue(EndDay->text());
    } else {
        list->pMonth = boxValue(eGetudo->text());
    }
    // With "all" chosen the hidden partner box may still hold an earlier choice, so it is not
    // read; code 0 stands for every partner.
    list->pTorCode = cbox(0)->currentIndex() == 0 ? 0 : Utility::cboxValue(cbox(1)).toLong();
    if (myMode_ == u"Tdc")
        list->pNouCode = Utility::cboxValue(cbox(2)).toLong();
    // Another form may have changed gMode while this dialog stayed open, so it is set again before
    // the list starts.
    Global::gMode = myMode_;
    // Init comes after the fields are set, and before the form is sized and shown.
    list->Init();
    SysFunc::ZoomForm(list);
    list->showForm();
}
