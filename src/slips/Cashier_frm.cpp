/*
 * Runs the entry screen for one receipt or payment slip and shows the partner's ledger year beside
 * it. Enter on the slip number reads the stored slip into the controls, or starts an empty one,
 * and leaves the outcome in slipMode_ and confirmedNo_. Saving and deleting depend on these two,
 * so that step comes before any edit or delete. On a save currentSlip gathers the controls into
 * plain values and the store checks and writes them; a refusal comes back as a field to focus. The
 * ledger panel is read afresh whenever a partner or destination is settled.
 */
#include "slips/Cashier_frm.h"

#include "common/Global.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityLookups.h"
#include "common/UtilityNames.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "runtime/Cp932.h"
#include "runtime/Dialogs.h"
#include "slips/CasherList_frm.h"
#include "slips/Daichou.h"
#include "slips/SlipScreenParts.h"
#include "ui/InputMethod.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QRegularExpression>
#include <map>
#include <optional>
#include <stdexcept>

using slips::CashField;
using slips::CashMode;
using slips::CashSlip;
using slips::asksNextNumber;
using slips::isFunctionKey;
using slips::numberLabel;

namespace {

constexpr int SlipNoBox = 0;
constexpr int YearBox = 1;
constexpr int MonthBox = 2;
constexpr int DayBox = 3;
constexpr int BillNoBox = 4;

// These numbers are identities, not the screen order: the destination combo has the higher number
// but stands to the left of staff.
constexpr int CategoryCombo = 0;
constexpr int PartnerCombo = 1;
constexpr int StaffCombo = 2;
constexpr int DestinationCombo = 3;

// All geometry is in twips. Row r starts at 2880 + r * 360, so a field 300 high leaves a gap of 60
// to the next row; row 5 starts at 4680.
constexpr int RowH = 300;
constexpr int FirstRowTop = 2880;
constexpr int RowStep = 360;
constexpr int PanelLeft = 7800;
constexpr int PanelRowTop = 1440;
constexpr int PanelRowStep = 300;
constexpr int FormWidth = 12900;

constexpr int TextBytes = 20;
// Eleven characters are exactly the length of "999,999,999", the widest amount the nine-digit
// masks can show with its separators.
constexpr int AmountChars = 11;
constexpr int HelpKey = 47;

// The masks differ in the last place: 0 prints a zero amount as "0", while # gives it no digit at
// all.
const QString AmountMask = QStringLiteral("###,###,##0");
const QString NoBlankZeroMask = QStringLiteral("###,###,###");
const QString TypedAmountMask = QStringLiteral("##,###,##0");
const QString NumberMask = QStringLiteral("#####0");
// Stands in the balance label when the partner has no ledger head or no month rows, so that this
// differs from a balance of 0.
const QString NoLedger = QStringLiteral("          -");

int rowTop(int r) { return FirstRowTop + r * RowStep; }

// A null ledger column is shown as zero instead of blank; a blank in the panel is thereby left to
// mean that the month has no row.
QString money(const Value& v, const QString& mask = AmountMask)
{
    return Utility::fmtRight(v.isNull() ? Value(Currency()) : v, mask);
}

// "2003 年 4 月 15 日 火曜"
QString listDate(const QDate& d)
{
    // A row without a usable date still gets into the list, with an empty date column, and can be
    // picked by its number.
    if (!d.isValid())
        return QString();
    return QString::number(Utility::dispYear(d)) + QStringLiteral(" 年 ") + QString::number(d.month())
        + QStringLiteral(" 月 ") + QString::number(d.day()) + QStringLiteral(" 日 ") + Utility::youbi(d);
}

} // namespace

// The table is settled here once, any gMode other than "Dny" meaning payments. A later change of
// gMode does not move an open screen to the other table.
Cashier_frm::Cashier_frm()
    : store(Global::gMode == QLatin1String("Dny") ? slips::CashTable::Dny : slips::CashTable::Dsh)
{
    ui::setTwips(this, 0, 0, FormWidth, 7200);
    // The four build functions come first because the rest of the constructor addresses the
    // labels, combos and rows they create.
    buildHeader();
    buildRows();
    buildPanel();
    buildFooter();

    formLoad(9, 5, 4, false);
    const QString title = receipts() ? QStringLiteral("入金伝票処理") : QStringLiteral("支払伝票処理");
    setCaption(title);
    Title->setCaption(title);
    Lintel(1)->setCaption(receipts() ? QStringLiteral("得意先分類") : QStringLiteral("仕入先分類"));
    Lintel(2)->setCaption(receipts() ? QStringLiteral("得意先") : QStringLiteral("仕入先"));
    // Payments have no destination. The combo stays in existence but hidden, and nouCode() answers
    // 0 without reading it.
    if (!receipts()) {
        bureau.setVisibleFalse(QStringLiteral("C"), DestinationCombo);
        Lintel(3)->hide();
    }
    EigName->setText(Global::gEigName);
    bureau.makeCBox(receipts() ? QStringLiteral("SELECT Code, Namae FROM Tbn ORDER BY Code")
                               : QStringLiteral("SELECT Code, Namae FROM Sbn ORDER BY Code"),
                    CategoryCombo);
    bureau.makeCBox(QStringLiteral("SELECT Code, Namae FROM Tan ORDER BY Code"), StaffCombo);
    // Both lists depend on a choice not made yet: partners are filled when the category loses the
    // focus, destinations once a customer is known.
    comboSetting::clearCbox(cbox(PartnerCombo));
    comboSetting::clearCbox(cbox(DestinationCombo));
    for (int r = 0; r < RowCount; ++r) {
        comboSetting::setCboxPayKind(dKubun(r));
        clearRow(r);
    }
    Lintel(14)->setCaption(receipts() ? QStringLiteral("入金日") : QStringLiteral("支払日"));
    for (int i = 0; i < 12; ++i) {
        // Wraps the fiscal year around December. With a first month of 4, i = 8 gives 12, i = 9
        // gives 13 - 12 = 1 and i = 11 gives 3.
        int m = Global::gFirstMonth + i;
        if (m > 12)
            m -= 12;
        // Keeps the calendar month of each panel line, so that dispBalance can find a line's
        // ledger row by month number.
        fiscalMonths_[size_t(i)] = int16_t(m);
        MonthName(i)->setCaption(QStringLiteral(" ") + QString::number(m) + QStringLiteral(" 月"));
        SimeDay(i)->clear();
    }
    InputZero();
}

// --- building ------------------------------------------------------------------------------------

void Cashier_frm::buildHeader()
{
    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 3200, 420);
    EigName = new QLabel(this);
    EigName->setObjectName(QStringLiteral("EigName"));
    EigName->setFrameShape(QFrame::Panel);
    EigName->setFrameShadow(QFrame::Sunken);
    ui::setTwips(EigName, 3700, 180, 2200, RowH);
    ui::onMouseDown(EigName, [this](int button, int, int, int) { EigName_MouseDown(button); });
    addMode(6100, 180, 1000, RowH);

    // 0 slip number, 1 category, 2 partner, 3 destination, 4 staff, 5 billing number
    const QStringList captions{QStringLiteral("伝票No."), QString(),
                               QString(),                 QStringLiteral("納入先"),
                               QStringLiteral("担当者"),  QStringLiteral("請求No.")};
    // the category caption ("得意先分類") reaches further left to show whole
    const int capPos[][3] = {{240, 720, 1000},  {180, 1140, 1070}, {3400, 1140, 800},
                             {240, 1560, 1000}, {4400, 1560, 800}, {240, 1980, 1000}};
    // Label numbers are shared by all build functions: 0-5 here, 6-8 the date units, 9-12 the
    // column heads, 13 the total, 14-18 and 20 the panel. The constructor sets 1, 2, 3 and 14 by
    // number, so a new label needs a free one.
    for (int i = 0; i < captions.size(); ++i) {
        auto* l = Lintel.add(i, new ui::Lintel(captions[i], this));
        ui::setTwips(l, capPos[i][0], capPos[i][1], capPos[i][2], RowH);
    }
    addEbox(SlipNoBox, QStringLiteral("00_N#####0"), 1260, 720, 1000, RowH);
    addEbox(YearBox, QStringLiteral("01_N####"), 2500, 720, 700, RowH);
    addEbox(MonthBox, QStringLiteral("02_N##"), 3560, 720, 450, RowH);
    addEbox(DayBox, QStringLiteral("03_N##"), 4370, 720, 450, RowH);
    addCbox(CategoryCombo, QStringLiteral("4"), 1260, 1140, 2000, RowH);
    addCbox(PartnerCombo, QStringLiteral("5"), 4260, 1140, 3300, RowH);
    addCbox(DestinationCombo, QStringLiteral("6"), 1260, 1560, 3000, RowH);
    addCbox(StaffCombo, QStringLiteral("7"), 5260, 1560, 2300, RowH);
    addEbox(BillNoBox, QStringLiteral("08_N#####0"), 1260, 1980, 1000, RowH);
    for (int i : {SlipNoBox, YearBox, MonthBox, DayBox, BillNoBox})
        ui::im::setOff(ebox(i));
    const char* units[] = {"年", "月", "日"};
    const int unitLeft[] = {3220, 4030, 4840};
    for (int i = 0; i < 3; ++i) {
        auto* l = Lintel.add(6 + i, new ui::Lintel(QString::fromUtf8(units[i]), this));
        ui::setTwips(l, unitLeft[i], 720, 330, RowH);
    }
    weekday = new QLabel(this);
    weekday->setObjectName(QStringLiteral("weekday"));
    ui::setTwips(weekday, 5200, 720, 800, RowH);
    cbox.onLostFocus([this](int i) { cbox_LostFocus(i); });
}

void Cashier_frm::buildRows()
{
    // Heads and fields take their position from the same Col values, so a moved column keeps its
    // heading above it.
    struct Col {
        int left;
        int width;
    };
    const Col no{240, 400}, kind{660, 1300}, text{1980, 3500}, amount{5500, 1700};
    const std::pair<Col, const char*> heads[] = {{no, "No"}, {kind, "区分"}, {text, "内容"}, {amount, "金額"}};
    int h = 9;
    for (const auto& [c, caption] : heads) {
        auto* l = Lintel.add(h++, new ui::Lintel(QString::fromUtf8(caption), this));
        l->setAlignment(Qt::AlignCenter);
        ui::setTwips(l, c.left, FirstRowTop - 360, c.width, RowH);
    }
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);
    // One full-width digit per row, cut out by position. This string and CashSlip::rows both hold
    // six entries, so RowCount must not grow past six without them.
    const QString digits = QStringLiteral("１２３４５６");
    for (int r = 0; r < RowCount; ++r) {
        auto* n = RowNo.add(r, new ui::Lintel(digits.mid(r, 1), this));
        n->setAlignment(Qt::AlignCenter);
        ui::setTwips(n, no.left, rowTop(r), no.width, RowH);
        auto* k = dKubun.add(r, new QComboBox(this));
        ui::setTwips(k, kind.left, rowTop(r), kind.width, RowH);
        auto* t = dNaiyou.add(r, new QLineEdit(this));
        Utility::setMaxBytes(t, TextBytes);
        ui::setTwips(t, text.left, rowTop(r), text.width, RowH);
        auto* a = dGaku.add(r, new QLineEdit(this));
        Utility::setMaxBytes(a, AmountChars);
        a->setFont(gothic);
        a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::im::setOff(a);
        ui::setTwips(a, amount.left, rowTop(r), amount.width, RowH);
    }
    auto* sumCaption = Lintel.add(13, new ui::Lintel(QStringLiteral("合計"), this));
    sumCaption->setAlignment(Qt::AlignCenter);
    // rowTop(RowCount) is the line just below the last row; with six rows that is 2880 + 6 * 360 =
    // 5040, and the total sits 60 lower.
    ui::setTwips(sumCaption, text.left + text.width - 1000, rowTop(RowCount) + 60, 1000, RowH);
    dGakukei = numberLabel(this);
    dGakukei->setObjectName(QStringLiteral("dGakukei"));
    ui::setTwips(dGakukei, amount.left, rowTop(RowCount) + 60, amount.width, RowH);

    dKubun.onKeyDown([this](int i, int& k, int s) { dKubun_KeyDown(i, k, s); });
    dNaiyou.onKeyDown([this](int i, int& k, int s) { dNaiyou_KeyDown(i, k, s); });
    dGaku.onKeyDown([this](int i, int& k, int s) { dGaku_KeyDown(i, k, s); });
    // The row whose field last had the focus is the one the row buttons act on.
    dKubun.onGotFocus([this](int r) { curRow_ = r; });
    dNaiyou.onGotFocus([this](int r) { curRow_ = r; });
    dGaku.onGotFocus([this](int r) { curRow_ = r; });
    dNaiyou.onLostFocus([this](int r) { dNaiyou(r)->setText(Utility::cutToMaxLength(dNaiyou(r))); });
    // The total is also refreshed when the field is left by mouse, where the Enter handling of
    // dGaku_KeyDown does not run.
    dGaku.onLostFocus([this](int) { SumGaku(); });
    dGaku.onKeyPress([this](int r, int& ch) {
        const QLineEdit* a = dGaku(r);
        // Codes below 32, such as Backspace, pass through. Selected text does not count because
        // the typed character replaces it: 11 characters with 3 selected leave 8, so the key is
        // taken; with none selected 11 is the limit and the key is dropped.
        if (ch >= 32 && a->text().size() - a->selectedText().size() >= AmountChars)
            ch = 0;
    });
}

void Cashier_frm::buildPanel()
{
    // Four columns from the left: month, billed amount, closing day, paid amount. The first amount
    // column ends at 8520 + 1560 = 10080, which leaves 60 before the closing day at 10140.
    const int monthL = PanelLeft, referL = PanelLeft + 720, simeL = PanelLeft + 2340,
              resultL = PanelLeft + 3060;
    const int amountW = 1560;
    auto* kuri = Lintel.add(15, new ui::Lintel(QStringLiteral("繰越"), this));
    ui::setTwips(kuri, monthL, 720, 700, RowH);
    dKurikoshi = new QLineEdit(this);
    dKurikoshi->setObjectName(QStringLiteral("dKurikoshi"));
    dKurikoshi->setFont(ui::classicFont(ui::font::Gothic, 10));
    dKurikoshi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::im::setOff(dKurikoshi);
    Utility::setMaxBytes(dKurikoshi, AmountChars);
    ui::setTwips(dKurikoshi, referL, 720, amountW, RowH);
    ui::onKeyDown(dKurikoshi, [this](int& k, int s) { dKurikoshi_KeyDown(k, s); });

    const std::pair<int, int> heads[] = {{monthL, 700}, {referL, amountW}, {simeL, 700}, {resultL, amountW}};
    const char* headText[] = {"月", "金額", "", "金額"};
    const int headIndex[] = {16, 17, 14, 18};   // 14: the date caption of the kind
    for (int i = 0; i < 4; ++i) {
        auto* l = Lintel.add(headIndex[i], new ui::Lintel(QString::fromUtf8(headText[i]), this));
        l->setAlignment(Qt::AlignCenter);
        ui::setTwips(l, heads[i].first, PanelRowTop - 330, heads[i].second, RowH);
    }
    // Line i is the i-th month of the fiscal year, not calendar month i. All four controls of a
    // line share that index.
    for (int i = 0; i < 12; ++i) {
        const int top = PanelRowTop + i * PanelRowStep;
        auto* m = MonthName.add(i, new ui::Lintel(this));
        ui::setTwips(m, monthL, top, 700, 270);
        auto* r = Refers.add(i, numberLabel(this));
        ui::setTwips(r, referL, top, amountW, 270);
        auto* s = SimeDay.add(i, new QLabel(this));
        s->setAlignment(Qt::AlignCenter);
        ui::setTwips(s, simeL, top, 700, 270);
        auto* res = Results.add(i, numberLabel(this));
        ui::setTwips(res, resultL, top, amountW, 270);
    }
    const int zanTop = PanelRowTop + 12 * PanelRowStep + 120;
    auto* zan = Lintel.add(20, new ui::Lintel(QStringLiteral("残高"), this));
    zan->setAlignment(Qt::AlignCenter);
    ui::setTwips(zan, simeL, zanTop, 700, RowH);
    dZandaka = numberLabel(this);
    dZandaka->setObjectName(QStringLiteral("dZandaka"));
    ui::setTwips(dZandaka, resultL, zanTop, amountW, RowH);
}

void Cashier_frm::buildFooter()
{
    const int top = rowTop(RowCount) + 540;
    addMessage(240, top, FormWidth - 480, RowH);
    const int bTop = top + 480;
    // The array order is the index Command_Click switches on; the screen order comes from left[]
    // alone. Index 2, save, therefore stands at the far right, and reordering the captions would
    // change what the buttons do.
    const QString caps[] = {QStringLiteral("ﾒﾆｭｰに戻る(Esc)"), QStringLiteral("画面ｸﾘｱ(F1)"),
                            QStringLiteral("保存(F10)"),       QStringLiteral("一覧(F6)"),
                            QStringLiteral("行削除(F3)"),      QStringLiteral("行挿入(F4)")};
    const int left[] = {240, 1980, 10920, 3720, 7200, 8940};
    for (int i = 0; i < 6; ++i) {
        auto* b = Command.add(i, new QPushButton(caps[i], this));
        b->setFocusPolicy(Qt::NoFocus);   // the row keeps the focus for the row buttons
        ui::setTwips(b, left[i], bTop, 1700, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });
    DeleteSlip = new QPushButton(QStringLiteral("伝票削除(F2)"), this);
    DeleteSlip->setObjectName(QStringLiteral("DeleteSlip"));
    DeleteSlip->setFocusPolicy(Qt::NoFocus);
    ui::setTwips(DeleteSlip, 5460, bTop, 1700, 480);
    ui::onClick(DeleteSlip, [this] { DeleteSlip_Click(); });
    // Replaces the provisional height of 7200 now that the button line is known: with six rows
    // bTop is 5580 + 480 = 6060, which makes the form 6780 high.
    ui::setTwips(this, 0, 0, FormWidth, bTop + 480 + 240);
}

// --- values -------------------------------------------------------------------------------------

int32_t Cashier_frm::partnerCode() const { return Utility::cboxValue(cbox(PartnerCombo)).toLong(); }

// 0 stands for the customer itself and is also the value payments carry, so callers can pass the
// result on without asking which table is open.
int32_t Cashier_frm::nouCode() const
{
    return receipts() ? Utility::cboxValue(cbox(DestinationCombo)).toLong() : 0;
}

// Takes a snapshot of the controls and judges nothing: number and date go over as typed, and the
// store decides whether they hold. Both saving and the ledger panel work from it.
CashSlip Cashier_frm::currentSlip() const
{
    CashSlip s;
    s.slipNo = ebox(SlipNoBox)->text();
    s.year = ebox(YearBox)->text();
    s.month = ebox(MonthBox)->text();
    s.day = ebox(DayBox)->text();
    s.tanCode = Utility::cboxValue(cbox(StaffCombo)).toLong();
    s.bunCode = Utility::cboxValue(cbox(CategoryCombo)).toLong();
    s.partner = partnerCode();
    s.nouCode = nouCode();
    s.billNo = ebox(BillNoBox)->text();
    for (int r = 0; r < RowCount; ++r) {
        slips::CashRow& row = s.rows[size_t(r)];
        row.kind = int16_t(Utility::cboxValue(dKubun(r)).toLong());
        // The text is cut here as well because F10 saves while the focus is still in the field,
        // before the lost-focus cut has run.
        row.text = Utility::cutToMaxLength(dNaiyou(r));
        row.amount = Utility::toCur(dGaku(r)->text());
        // An amount outside the money range is merely flagged here; the store's input check then
        // refuses the slip and names the row.
        row.amountInRange = Utility::readCur(dGaku(r)->text()).has_value();
    }
    return s;
}

// The number is a proposal taken from the office's counter for this table. The store may save
// under another one, which it then tells the user.
void Cashier_frm::InputZero()
{
    ebox(SlipNoBox)->setText(QString::number(Utility::getSlipNo(store.tableName(), Global::gEigCode)));
}

void Cashier_frm::SumGaku()
{
    // Adds the amounts of all rows, including one that has no kind yet. Such a row is refused at
    // save, so the total can differ from what may be stored.
    Currency sum;
    try {
        for (int r = 0; r < RowCount; ++r)
            sum += Utility::toCur(dGaku(r)->text());
    } catch (const std::overflow_error&) {
        // outside the money range: shown as such, the save refuses it
        dGakukei->setText(QString(NoBlankZeroMask.size(), QLatin1Char('*')));
        return;
    }
    dGakukei->setText(Utility::fmtRight(Value(sum), NoBlankZeroMask));
}

// Index -1 means that no kind is chosen, which currentSlip passes on as an incomplete row. The
// kinds on offer stay in the combo.
void Cashier_frm::clearRow(int r)
{
    dKubun(r)->setCurrentIndex(-1);
    dNaiyou(r)->clear();
    dGaku(r)->clear();
}

// Copying the index is enough for the kind, because every kind combo was filled by the same call
// and so has the same items in the same order.
void Cashier_frm::copyRow(int from, int to)
{
    dKubun(to)->setCurrentIndex(dKubun(from)->currentIndex());
    dNaiyou(to)->setText(dNaiyou(from)->text());
    dGaku(to)->setText(dGaku(from)->text());
}

// Empties the rows, the ledger amounts and the weekday, but not the number, date or other header
// boxes. Callers that want those emptied too call bureau.clearDisplay() as well.
void Cashier_frm::clearDisplay()
{
    for (int r = 0; r < RowCount; ++r)
        clearRow(r);
    for (int i = 0; i < 12; ++i) {
        Refers(i)->clear();
        Results(i)->clear();
    }
    dGakukei->clear();
    dZandaka->clear();
    dKurikoshi->clear();
    weekday->clear();
    // The destinations belong to the partner, which the controller has just unchosen.
    comboSetting::clearCbox(cbox(DestinationCombo));
    // -1 matches no chosen partner, so the next one has its destinations read again, even if it is
    // the same customer as before.
    nouFor_ = -1;
}

void Cashier_frm::deleteRow(int r)
{
    // Moves the lower rows up from the top down, so each row is read before it is overwritten. For
    // r = 2: 3 to 2, 4 to 3, 5 to 4, then row 5 is emptied. For the last row nothing moves and it
    // is just cleared.
    for (int i = r; i < RowCount - 1; ++i)
        copyRow(i + 1, i);
    clearRow(RowCount - 1);
    SumGaku();
}

void Cashier_frm::insertRow(int r)
{
    // Runs from the bottom up, for otherwise one row would be copied over all those below it. For
    // r = 2: 4 to 5, 3 to 4, 2 to 3, then row 2 is emptied; what stood in row 5 drops off.
    for (int i = RowCount - 1; i > r; --i)
        copyRow(i - 1, i);
    clearRow(r);
    SumGaku();
}

// --- showing a slip and the panel -------------------------------------------------------------------

void Cashier_frm::fillPartners(int32_t category)
{
    // Each table has its own partner master. dispSlip and lookup pass category 0 to have all
    // partners offered.
    if (receipts())
        options::listTorTenmei(int16_t(category), cbox(PartnerCombo));
    else
        options::listSir(int16_t(category), cbox(PartnerCombo));
}

// Offers the customer's separately billed destinations and tells whether there are any. An empty
// combo afterwards is a result in itself: cbox_KeyDown takes a count of 0 to mean that no
// destination has to be chosen.
bool Cashier_frm::fillNouCombo(int32_t torCode)
{
    QComboBox* box = cbox(DestinationCombo);
    comboSetting::clearCbox(box);
    // Remembered before the query, so a customer without destinations counts as looked up too and
    // is not queried on every pass.
    nouFor_ = torCode;
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Code, Ryaku, Tenmei FROM Nou WHERE TorCode = ? AND SeiFlag = 2"),
        {Value(torCode)});
    if (rs.eof())
        return false;
    // The customer itself comes first, with code 0. It is added only when there is something to
    // choose between, which keeps the combo empty otherwise.
    box->addItem(QStringLiteral("得意先"), 0);
    for (; !rs.eof(); rs.moveNext())
        box->addItem(Utility::fieldText(rs[QStringLiteral("Ryaku")]).trimmed() + QLatin1Char(' ')
                         + Utility::fieldText(rs[QStringLiteral("Tenmei")]).trimmed(),
                     rs[QStringLiteral("Code")].toLong());
    // Qt selects the first item added to an empty combo box. Without this reset the customer
    // itself would count as chosen before the user has decided.
    box->setCurrentIndex(-1);
    return true;
}

// Fills the controls in order of dependence: the category decides the partner list, and the
// partner decides the destinations. The rows must have been cleared by the caller, since empty
// rows are passed over here.
void Cashier_frm::dispSlip(const CashSlip& s)
{
    ebox(SlipNoBox)->setText(Utility::fmtRight(Value(Utility::parseSlipNo(s.slipNo)), NumberMask));
    Utility::showDate(Utility::readDateText(s.year, s.month, s.day), ebox(YearBox), ebox(MonthBox),
                      ebox(DayBox), weekday);
    Utility::selectByItemData(cbox(StaffCombo), Value(s.tanCode));
    Utility::selectByItemData(cbox(CategoryCombo), Value(s.bunCode));
    fillPartners(s.bunCode);
    Utility::selectByItemData(cbox(PartnerCombo), Value(s.partner));
    if (cbox(PartnerCombo)->currentIndex() < 0 && s.bunCode != 0) {
        // The partner has moved to another category since: offer all.
        fillPartners(0);
        Utility::selectByItemData(cbox(PartnerCombo), Value(s.partner));
    }
    ebox(BillNoBox)->setText(s.billNo.isEmpty() ? QString()
                                                : Utility::fmtRight(Value(Utility::toLng(s.billNo)), NumberMask));
    if (receipts() && fillNouCombo(s.partner))
        Utility::selectByItemData(cbox(DestinationCombo), Value(s.nouCode));
    for (int r = 0; r < RowCount; ++r) {
        const slips::CashRow& row = s.rows[size_t(r)];
        // An unused row stays as clearRow left it. A slip of two rows thus leaves the other four
        // blank, with no kind chosen.
        if (row.kind == 0 && row.amount == Currency() && row.text.isEmpty())
            continue;
        Utility::selectByItemData(dKubun(r), Value(row.kind));
        dNaiyou(r)->setText(row.text);
        dGaku(r)->setText(Utility::fmtRight(Value(row.amount), NoBlankZeroMask));
    }
    SumGaku();
}

// Shows the ledger year of one partner, for receipts of one destination, and the balance from the
// ledger head. Nothing is written.
void Cashier_frm::dispBalance(int32_t partner, int32_t nou)
{
    QString getudo;
    // The date is checked before any reading: when it is refused, the message appears and the
    // panel keeps its present contents. The month found is not used further, because the whole
    // year is shown.
    if (auto refused = store.checkGetudo(currentSlip(), getudo)) {
        Utility::alertBox(refused->message);
        return;
    }
    const int16_t eig = Global::gEigCode;
    Value zan;
    bool head = false;
    // Keyed by calendar month, since the fiscal order is applied only when the lines are filled. A
    // row for month 13 may be in the map, but no panel line looks it up.
    std::map<int, std::array<Value, 4>> rows;   // Zenkaigaku, KTotal, ZeiGaku, NTotal
    {
        const QString headSql = receipts()
            ? QStringLiteral("SELECT Zan FROM Tto WHERE TorCode = ? AND NouCode = ? AND EigCode = ?")
            : QStringLiteral("SELECT Zan FROM Tsi WHERE SirCode = ? AND EigCode = ?");
        const QString monthSql = store.ledgerMonthsSql();
        // The parameters are positional, and one key serves both statements, so head and months
        // must name their key columns in this same order.
        const dao::Params key = receipts() ? dao::Params{Value(partner), Value(nou), Value::int16(eig)}
                                           : dao::Params{Value(partner), Value::int16(eig)};
        dao::Recordset h = dbAccess::gDB.openRecordset(headSql, key);
        if (!h.eof()) {
            // Kept apart from zan because a head row may hold a null balance. That one is shown as
            // 0, a missing head as a dash.
            head = true;
            zan = h[QStringLiteral("Zan")];
        }
        dao::Recordset m = dbAccess::gDB.openRecordset(monthSql, key);
        for (; !m.eof(); m.moveNext())
            rows[m[QStringLiteral("Getudo")].toInt()] = {m[QStringLiteral("Zenkaigaku")], m[QStringLiteral("KTotal")],
                                                         m[QStringLiteral("ZeiGaku")], m[QStringLiteral("NTotal")]};
    }
    // Both columns are emptied first, as months without a ledger row are skipped below and would
    // otherwise keep the amounts of the partner shown before.
    for (int i = 0; i < 12; ++i) {
        Refers(i)->clear();
        Results(i)->clear();
    }
    if (!head || rows.empty()) {
        dZandaka->setText(NoLedger);
        return;
    }
    // The opening balance of the year is the carried-forward amount of its first month, the column
    // registerKurikoshi sets.
    auto first = rows.find(Global::gFirstMonth);
    dKurikoshi->setText(first == rows.end() ? QString() : money(first->second[0]));
    for (int i = 0; i < 12; ++i) {
        auto it = rows.find(fiscalMonths_[size_t(i)]);
        if (it == rows.end())
            continue;
        const auto& v = it->second;
        // Amount and tax are shown as one figure, a null part counting as 0: 10,000 with tax 500
        // gives 10,500, and 10,000 with a null tax stays 10,000.
        Refers(i)->setText(money(Value(dbAccess::nzNum(v[1]).toCurrency() + dbAccess::nzNum(v[2]).toCurrency())));
        Results(i)->setText(money(v[3]));
    }
    dZandaka->setText(money(zan));
    // The closing day belongs to the partner, not to a month, so all twelve lines show the same
    // one.
    const int16_t sime = Utility::getSime(receipts() ? QStringLiteral("TOR") : QStringLiteral("SIR"), partner);
    for (int i = 0; i < 12; ++i)
        SimeDay(i)->setText(QString::number(sime));
}

// Stores a typed opening balance for the chosen partner. This is a transaction of its own, apart
// from the slip on the screen, which is neither saved nor cleared by it.
void Cashier_frm::registerKurikoshi()
{
    const int32_t partner = partnerCode();
    if (partner == 0) {
        Utility::alertBox(receipts() ? QStringLiteral("得意先が記入されていません。")
                                     : QStringLiteral("仕入先が記入されていません。"));
        return;
    }
    QString text = dKurikoshi->text();
    // The field may still hold a formatted amount, so half-width and full-width blanks and the
    // separators go first: " 1,234,500" becomes "1234500".
    text.remove(QLatin1Char(' ')).remove(QChar(0x3000)).remove(QLatin1Char(','));
    // Takes an optional minus, digits and an optional fraction. "-1500" and "12.5" pass, ".5" and
    // "1-2" do not; an empty field skips this test and goes on to readCur.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
    if (!text.isEmpty() && !number.match(text).hasMatch()) {
        Utility::alertBox(QStringLiteral("繰越金額が不正です。"));
        Utility::selectAllText(dKurikoshi);
        return;
    }
    // The form of the number is already settled here, so what readCur refuses lies outside the
    // money range, and the message says so.
    const std::optional<Currency> read = Utility::readCur(text);
    if (!read) {
        Utility::alertBox(QStringLiteral("繰越金額が大きすぎます。"));
        Utility::selectAllText(dKurikoshi);
        return;
    }
    const Currency amount = *read;
    const int32_t nou = nouCode();
    const QString month = QString::number(Global::gFirstMonth);
    const int16_t eig = Global::gEigCode;
    entry::SaveSteps steps;
    // The step may be run again after a lock, so it works from values taken beforehand and reads
    // no controls. Capturing by reference holds because saveWithRetry is called before these
    // locals go out of scope.
    steps.write = [&] {
        const Daichou::LedgerAmounts zero;
        // Posting zero adds nothing to any month and is wanted for its side effects. Without the
        // first call the update would match no row for a partner new to the ledger; without the
        // second the later months would keep the old carry.
        auto post = [&] {
            if (receipts())
                Daichou::PostTtoNyukin(partner, nou, zero, month, eig, 2);
            else
                Daichou::PostDaichou(QStringLiteral("TSI"), partner, 0, zero, month, eig, 0);
        };
        post();   // the ledger rows exist from here on
        if (receipts())
            dbAccess::gDB.execute(store.openingSql(), {Value(amount), Value(partner), Value(nou), Value::int16(eig),
                                                       Value::int16(Global::gFirstMonth)});
        else
            dbAccess::gDB.execute(store.openingSql(), {Value(amount), Value(partner), Value::int16(eig),
                                                       Value::int16(Global::gFirstMonth)});
        post();   // rolls the new opening balance through the year
    };
    // The failure has already been told to the user, and the field keeps the typed amount for
    // another try.
    if (!entry::saveWithRetry(dbAccess::gDB, steps))
        return;
    dKurikoshi->setText(Utility::fmtRight(Value(amount), AmountMask));
    Utility::alertBox(QStringLiteral("繰越しを登録しました。"));
    // Reads the panel again, since the new opening balance has moved the final balance too.
    dispBalance(partner, nou);
    Utility::selectAllText(ebox(SlipNoBox));
}

// --- saving and deleting ----------------------------------------------------------------------------

bool Cashier_frm::Register(const QString& /*aMode*/)
{
    // The store changes the mode it is given, so it works on a copy. slipMode_ and confirmedNo_
    // move together, and only once the slip is stored; after a refusal an edit is still an edit.
    CashMode m = slipMode_;
    const slips::CashSaved saved = store.Register(currentSlip(), m, confirmedNo_);
    if (!saved.done) {
        focusRefusal(saved.refusal);
        return false;
    }
    slipMode_ = m;
    confirmedNo_ = 0;
    return true;
}

bool Cashier_frm::save()
{
    if (!Register(QString()))
        return false;
    // Reached only after a successful save; a refused one leaves all input standing. The next
    // number is proposed after both clears, so that it is what stands in the box.
    bureau.clearDisplay();
    clearDisplay();
    InputZero();
    Utility::selectAllText(ebox(SlipNoBox));
    return true;
}

// A refusal with field None, as after a failure inside the transaction, leaves the focus where it
// is. The row defaults to -1, which is turned into row 0 before it is used as an index.
void Cashier_frm::focusRefusal(const slips::CashRefusal& r)
{
    switch (r.field) {
    case CashField::SlipNo: Utility::selectAllText(ebox(SlipNoBox)); break;
    case CashField::Date: Utility::selectAllText(ebox(YearBox)); break;
    case CashField::Partner: cbox(PartnerCombo)->setFocus(); break;
    case CashField::Kind: dKubun(r.row < 0 ? 0 : r.row)->setFocus(); break;
    case CashField::Amount: Utility::selectAllText(dGaku(r.row < 0 ? 0 : r.row)); break;
    case CashField::None: break;
    }
}

bool Cashier_frm::askDelete() const
{
    // Only an explicit OK deletes; every other answer leaves the slip alone.
    return dialogs::service().systemMessage(QStringLiteral("この伝票を削除してよろしいですか？"), QStringLiteral("Quorvel"),
                                            DialogService::Buttons::OkCancel)
        == DialogService::Answer::Ok;
}

void Cashier_frm::funcKey(int& KeyCode)
{
    // Handled keys are set to 0 so that no one acts on them a second time. Other keys pass
    // unchanged, and the caller decides what becomes of them.
    switch (KeyCode) {
    case ui::key::F1:
        KeyCode = 0;
        bureau.Action(QStringLiteral("CLEAR"));
        Utility::selectAllText(ebox(SlipNoBox));
        break;
    case ui::key::F2:
        KeyCode = 0;
        // Deleting needs a stored slip on the screen. The number used is the confirmed one, not
        // the text in the box, which may have been typed over since.
        if (slipMode_ != CashMode::Edit || !askDelete())
            return;
        {
            ui::HourglassScope hourglass;
            // On failure the slip stays on the screen in Edit mode, so the deletion can be tried
            // again.
            if (!store.cancelSlip(confirmedNo_))
                return;
        }
        bureau.Action(QStringLiteral("CLEAR"));
        Utility::selectAllText(ebox(SlipNoBox));
        break;
    case ui::key::F10:
        KeyCode = 0;
        save();
        break;
    default:
        break;
    }
}

// --- the slip number -----------------------------------------------------------------------------------

bool Cashier_frm::slipNoEnter()
{
    // An input that asks for the next number is replaced by that number first, so the lines below
    // treat it like a typed one.
    if (asksNextNumber(ebox(SlipNoBox)->text()))
        InputZero();
    const int32_t n = Utility::parseSlipNo(ebox(SlipNoBox)->text());
    if (n == 0) {
        Utility::alertBox(QStringLiteral("伝票番号が不正です。"));
        Utility::selectAllText(ebox(SlipNoBox));
        return false;
    }
    const std::optional<CashSlip> slip = store.read(n);
    // Also kept for a number without a slip. From here on the mode tells whether this number names
    // stored rows.
    confirmedNo_ = n;
    if (!slip) {
        slipMode_ = CashMode::New;
        // The header is cleared before the number is written back, so the confirmed number
        // survives. The date offered is that of the slip saved last, which spares retyping it for
        // a batch of one day.
        bureau.clearDisplay();
        ebox(SlipNoBox)->setText(Utility::fmtRight(Value(n), NumberMask));
        mode->setCaption(QStringLiteral("新規"));
        clearDisplay();
        Utility::showDate(Global::gCashDate, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
        return true;
    }
    slipMode_ = CashMode::Edit;
    mode->setCaption(QStringLiteral("参照"));
    // Must come before dispSlip, which skips empty rows: a two-row slip shown after a five-row one
    // would otherwise keep three foreign rows.
    clearDisplay();
    dispSlip(*slip);
    ebox(SlipNoBox)->selectAll();
    // The partner may be missing from the list, in which case nothing is selected and there is no
    // ledger to show.
    if (partnerCode() != 0)
        dispBalance(partnerCode(), nouCode());
    return true;
}

// Leads from a category to a partner to that partner's slips and returns the picked number as
// text. Leaving either help window without a choice returns an empty string, which the caller
// takes as cancelled.
QString Cashier_frm::showSlipList()
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(receipts() ? QStringLiteral("Tbn") : QStringLiteral("Sbn"), QString(), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return QString();
    const QString category = help->ReceiveValue;
    // The same help window serves the second question, now narrowed to the category just picked.
    help->Init(receipts() ? QStringLiteral("Tor") : QStringLiteral("Sir"), category, QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return QString();
    help->hide();
    const int32_t partner = Utility::toLng(help->ReceiveValue);
    auto* list = ui::FormRegistry::load<CasherList_frm>();
    {
        // The block ends the recordset before the modal list opens, so no query stays open while
        // the user is choosing.
        dao::Recordset rs =
            dbAccess::gDB.openRecordset(store.slipListSql(), {Value(partner), Value::int16(Global::gEigCode)});
        for (; !rs.eof(); rs.moveNext())
            list->addRow({QString::number(rs[QStringLiteral("Dno")].toLong()),
                          listDate(rs[QStringLiteral("Hizuke")].toDate())},
                         240);
    }
    // The text is fetched before the window is unloaded, because list must not be used after that.
    const QString picked = list->pick().trimmed();
    ui::FormRegistry::unload<CasherList_frm>();
    return picked;
}

// --- header keys -----------------------------------------------------------------------------------------

void Cashier_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // Tab is translated first, so the tests below see the key it stands for.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    // F6 has to be caught before the general function-key branch. A picked number is put in the
    // box and the key becomes Enter, so it takes the same path through slipNoEnter as a typed one.
    if (Index == SlipNoBox && KeyCode == ui::key::F6) {
        const QString picked = showSlipList();
        if (picked.isEmpty()) {
            KeyCode = 0;
            return;
        }
        ebox(SlipNoBox)->setText(picked);
        KeyCode = ui::key::Enter;
    }
    if (isFunctionKey(KeyCode)) {
        funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    const bool forward = KeyCode == ui::key::Enter || KeyCode == ui::key::Down;
    // An invalid number swallows the key, which keeps the focus in the box. A valid one falls
    // through to EntryHost::ebox_KeyDown with Enter intact.
    if (Index == SlipNoBox && KeyCode == ui::key::Enter && !slipNoEnter()) {
        KeyCode = 0;
        return;
    }
    // Reads the three boxes as one date and writes it back, so that the boxes and the weekday
    // agree after each of them is left forward.
    if (Index >= YearBox && Index <= DayBox && forward) {
        const QDate d = Utility::readDate(ebox(YearBox), ebox(MonthBox), ebox(DayBox));
        Utility::showDate(d, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
    }
    // The last header box hands over to the first row itself and so bypasses EntryHost. An empty
    // box stays empty and is not turned into 0.
    if (Index == BillNoBox && forward) {
        const QString t = ebox(BillNoBox)->text().trimmed();
        ebox(BillNoBox)->setText(t.isEmpty() ? QString() : Utility::fmtRight(Value(Utility::toLng(t)), NumberMask));
        dKubun(0)->setFocus();
        KeyCode = 0;
        return;
    }
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void Cashier_frm::cbox_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (isFunctionKey(KeyCode)) {
        if (KeyCode == ui::key::F6)
            lookup(Index);
        else
            funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    // With a stored slip on the screen these keys are swallowed in the combos. Enter, Up and Down
    // are not in the list and go on as usual.
    if (slipMode_ == CashMode::Edit) {
        switch (KeyCode) {
        case ui::key::Right:
        case ui::key::Left:
        case ui::key::PageUp:
        case ui::key::PageDown:
        case ui::key::Delete:
        case HelpKey:
        case ui::key::Home:
        case ui::key::End:
            KeyCode = 0;
            return;
        default:
            break;
        }
    }
    const bool enter = KeyCode == ui::key::Enter;
    // Receipts keep a ledger per destination, so the panel waits for that choice if there is one
    // to make. A customer without destinations is shown at once under destination 0, as is every
    // supplier.
    if (enter && Index == PartnerCombo && partnerCode() != 0) {
        const int32_t p = partnerCode();
        if (receipts()) {
            // Filling the list again would drop a destination already chosen, so it is done only
            // when the list belongs to another customer.
            if (nouFor_ != p)
                fillNouCombo(p);
            if (cbox(DestinationCombo)->count() == 0)
                dispBalance(p, 0);
        } else {
            dispBalance(p, 0);
        }
    }
    if (enter && Index == DestinationCombo && partnerCode() != 0)
        dispBalance(partnerCode(), nouCode());
    EntryHost::cbox_KeyDown(Index, KeyCode, Shift);
    // Comes after the base call, which may have moved the focus on; without a partner it is
    // brought back here.
    if (enter && Index == PartnerCombo && cbox(PartnerCombo)->currentIndex() < 0)
        cbox(PartnerCombo)->setFocus();
}

void Cashier_frm::cbox_LostFocus(int Index)
{
    if (Index == CategoryCombo) {
        // The list is refilled only while no partner is chosen, because refilling it would lose
        // the choice.
        if (cbox(PartnerCombo)->currentIndex() < 0)
            fillPartners(Utility::cboxValue(cbox(CategoryCombo)).toLong());
    } else if (Index == PartnerCombo) {
        partnerLeft();
    }
}

void Cashier_frm::partnerLeft()
{
    // Supplies staff and category from the partner's master record, each only where the user has
    // chosen none. A choice already made is not overwritten.
    const int32_t code = partnerCode();
    if (code == 0)
        return;
    const Value tan = dbAccess::gDB.scalar(
        QStringLiteral("SELECT TanCode FROM %1 WHERE Code = ?").arg(receipts() ? QStringLiteral("Tor") : QStringLiteral("Sir")),
        {Value(code)});
    if (cbox(StaffCombo)->currentIndex() < 0)
        Utility::selectByItemData(cbox(StaffCombo), dbAccess::nzNum(tan));
    if (cbox(CategoryCombo)->currentIndex() < 0)
        Utility::selectByItemData(cbox(CategoryCombo),
                                  Value(receipts() ? options::getTbnCode(code) : options::getSbnCode(code)));
    // Another customer's destinations must never stay on offer.
    if (receipts() && nouFor_ != code)
        fillNouCombo(code);
}

void Cashier_frm::lookup(int Index)
{
    QString kind;
    QString first;
    if (Index == CategoryCombo) {
        kind = receipts() ? QStringLiteral("Tbn") : QStringLiteral("Sbn");
    } else if (Index == PartnerCombo) {
        kind = receipts() ? QStringLiteral("Tor") : QStringLiteral("Sir");
        // With no category chosen the search covers all partners; otherwise the category code
        // narrows it.
        first = cbox(CategoryCombo)->currentIndex() < 0 ? QStringLiteral("ALL")
                                                        : Utility::trimVar(Utility::cboxValue(cbox(CategoryCombo)));
    } else {
        return;
    }
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(kind, first, QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return;
    // Without a category the partner list may still be unfilled, and the picked partner could not
    // be selected in it. All partners are loaded first for that case.
    if (Index == PartnerCombo && cbox(PartnerCombo)->currentIndex() < 0
        && cbox(CategoryCombo)->currentIndex() < 0)
        fillPartners(0);
    Utility::selectByItemData(cbox(Index), Value(Utility::valText(help->ReceiveValue)));
}

// --- row keys ---------------------------------------------------------------------------------------------

bool Cashier_frm::rowCommonKey(int Index, int& KeyCode)
{
    // Returns true when the key is used up, and the caller then stops. F3 and F4 act on the row
    // holding the focus; function keys without a meaning in the rows, F2 among them, are swallowed
    // in the default branch.
    switch (KeyCode) {
    case ui::key::F3:
        KeyCode = 0;
        deleteRow(Index);
        return true;
    case ui::key::F4:
        KeyCode = 0;
        insertRow(Index);
        return true;
    case ui::key::F1:
    case ui::key::F10:
        funcKey(KeyCode);
        KeyCode = 0;
        return true;
    case ui::key::Escape:
        KeyCode = 0;
        bureau.Action(QStringLiteral("CLOSE"));
        return true;
    default:
        if (isFunctionKey(KeyCode)) {
            KeyCode = 0;
            return true;
        }
        return false;
    }
}

void Cashier_frm::dKubun_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (rowCommonKey(Index, KeyCode))
        return;
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        // Enter on an empty kind takes the partner's usual one from the master. A kind already
        // chosen stays, and the focus goes on to the text in either case.
        if (dKubun(Index)->currentIndex() < 0 && partnerCode() != 0) {
            const Value kind = dbAccess::gDB.scalar(
                QStringLiteral("SELECT Shicode FROM %1 WHERE Code = ?").arg(receipts() ? QStringLiteral("Tor") : QStringLiteral("Sir")),
                {Value(partnerCode())});
            Utility::selectByItemData(dKubun(Index), kind);
        }
        Utility::selectAllText(dNaiyou(Index));
        break;
    case ui::key::Down:
        KeyCode = 0;
        if (Index < RowCount - 1)
            dKubun(Index + 1)->setFocus();
        break;
    // Up from the first row returns to the billing number, the box from which Enter came into the
    // rows.
    case ui::key::Up:
        KeyCode = 0;
        if (Index > 0)
            dKubun(Index - 1)->setFocus();
        else
            Utility::selectAllText(ebox(BillNoBox));
        break;
    // Empties the whole row, not just the kind, and leaves the rows below in place, whereas F3
    // closes the gap.
    case ui::key::Delete:
        KeyCode = 0;
        clearRow(Index);
        SumGaku();
        break;
    default:
        break;
    }
}

void Cashier_frm::dNaiyou_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (rowCommonKey(Index, KeyCode))
        return;
    if (KeyCode == ui::key::Enter || KeyCode == ui::key::Down) {
        KeyCode = 0;
        Utility::selectAllText(dGaku(Index));
    } else if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        dKubun(Index)->setFocus();
    }
}

void Cashier_frm::dGaku_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (rowCommonKey(Index, KeyCode))
        return;
    if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        dNaiyou(Index)->setFocus();
        return;
    }
    // All other keys are left to the field for normal editing.
    if (KeyCode != ui::key::Enter)
        return;
    KeyCode = 0;
    // Writes the amount back in its displayed form, "12500" becoming "12,500", before the total is
    // taken from the fields.
    dGaku(Index)->setText(Utility::fmtRight(Value(Utility::toCur(dGaku(Index)->text())), TypedAmountMask));
    SumGaku();
    // Enter walks down the rows; only in the last one does it end the slip and ask whether to
    // save.
    if (Index < RowCount - 1) {
        dKubun(Index + 1)->setFocus();
        return;
    }
    const auto answer = dialogs::service().systemMessage(QStringLiteral("登録します。\nよろしいですか？"),
                                                          QStringLiteral("確認"), DialogService::Buttons::OkCancel);
    // Cancel does not save but still goes to the slip number, with the input left on the screen.
    // After OK the focus moves there only if the save went through.
    if (answer == DialogService::Answer::Ok && !save())
        return;   // a refused save has put the focus on what to mend
    Utility::selectAllText(ebox(SlipNoBox));
}

void Cashier_frm::dKurikoshi_KeyDown(int& KeyCode, int /*Shift*/)
{
    // In this field F10 stores the opening balance, not the slip. That is why the field has its
    // own handler and does not go through funcKey.
    if (KeyCode == ui::key::F10) {
        KeyCode = 0;
        registerKurikoshi();
    } else if (KeyCode == ui::key::Escape) {
        KeyCode = 0;
        bureau.Action(QStringLiteral("CLOSE"));
    }
}

// --- buttons and the office ----------------------------------------------------------------------------------

void Cashier_frm::Command_Click(int Index)
{
    // The buttons run through the same handlers as the keys. Those take the key by reference and
    // set it to 0, hence a variable is passed instead of the constant.
    int k = 0;
    switch (Index) {
    case 0:
        bureau.Action(QStringLiteral("CLOSE"));
        return;
    case 1:
        k = ui::key::F1;
        funcKey(k);
        return;
    case 2:
        k = ui::key::F10;
        funcKey(k);
        return;
    case 3:
        k = ui::key::F6;
        // The list belongs to the slip-number box, so the focus goes there first and the click
        // then continues as if F6 had been pressed in it.
        ebox(SlipNoBox)->setFocus();
        ebox_KeyDown(SlipNoBox, k, 0);
        return;
    case 4:
        deleteRow(curRow_);
        return;
    case 5:
        insertRow(curRow_);
        return;
    default:
        return;
    }
}

void Cashier_frm::DeleteSlip_Click()
{
    // Has the same conditions as F2, but does not clear the screen afterwards.
    if (slipMode_ != CashMode::Edit || !askDelete())
        return;
    ui::HourglassScope hourglass;
    if (!store.cancelSlip(confirmedNo_))
        return;
    // The screen stays: saving it again stores it anew under its number.
    if (partnerCode() != 0)
        dispBalance(partnerCode(), nouCode());
}

void Cashier_frm::EigName_MouseDown(int Button)
{
    if (!(Button & ui::mouse::Right))
        return;
    // The office is switched before anything is shown again, because the name label, the ledger
    // queries and the number proposal all read the global office.
    Utility::nextEig();
    clearDisplay();
    EigName->setText(Global::gEigName);
    bureau.Action(QStringLiteral("CLEAR"));
    // A number confirmed in the other office names no slip here.
    slipMode_ = CashMode::Empty;
    confirmedNo_ = 0;
    Utility::selectAllText(ebox(SlipNoBox));
}
