/*
 * Runs the entry screen for sales and purchase slips, drawing the controls and turning keys, focus
 * changes and clicks into calls on the model. The global mode picks the kind once, at
 * construction, and sales() then decides captions, partner tables and whether destinations exist.
 * Typing a slip number reads the stored slip and fills header and rows, or prepares an empty new
 * one. The model works back on the screen through the small accessors at the end. Partner terms
 * live in model.terms, with termsPartner_ naming whose they are, and flags such as clearing_ and
 * settingBar_ keep changes made by the code from counting as the user's.
 */
#include "slips/Slip_frm.h"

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
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "slips/SlipList_frm.h"
#include "slips/SlipScreenParts.h"
#include "ui/InputMethod.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QScopedValueRollback>

using slips::DatePart;
using slips::RowBox;
using slips::TotalLabel;
using slips::asksNextNumber;
using slips::isFunctionKey;
using slips::numberLabel;

namespace {

// These are the keys of the ebox array. The three date boxes must stay next to each other in this
// order, because the key and focus handlers test the range YearBox to DayBox.
constexpr int SlipNoBox = 0;
constexpr int YearBox = 1;
constexpr int MonthBox = 2;
constexpr int DayBox = 3;
constexpr int BillNoBox = 4;
constexpr int MemoBox = 5;

// Keys of the cbox array. The order matters: a stored slip locks every combo up to TradeCombo, so
// a combo placed after it stays open to change.
constexpr int CategoryCombo = 0;
constexpr int PartnerCombo = 1;
constexpr int DestinationCombo = 2;
constexpr int TradeCombo = 3;
constexpr int StaffCombo = 4;

// Positions and sizes of the screen are in twips. A row is 300 high on a step of 360, which leaves
// 60 between rows.
constexpr int RowH = 300;
constexpr int FirstRowTop = 2520;
constexpr int RowStep = 360;
constexpr int FormWidth = 14400;

const QString BadSlipNo = QStringLiteral("伝票番号が不正です。");
const QString NumberGapNotice = QStringLiteral("伝票番号が連番でないですが、よろしいですか？");

// Rows count from 0: row 2 starts at 2520 + 2 * 360 = 3240. Passing RowCount gives the place just
// below the last row, where the footer begins.
int rowTop(int r) { return FirstRowTop + r * RowStep; }

// "2024 / 5 / 7 火曜"
QString listDate(const QDate& d)
{
    if (!d.isValid())
        return QString();
    return QStringLiteral("%1 / %2 / %3 ").arg(d.year()).arg(d.month()).arg(d.day()) + Utility::youbi(d);
}

}

// setTradeCash puts this text into a Qt style sheet, so it has to stay a colour that style sheets
// accept.
const QString Slip_frm::CashColorName = QStringLiteral("rgb(255, 224, 192)");

// Every mode other than "Dur" becomes "Dsr", so the store behind the model never gets a text it
// would throw on. The model receives this form before any control exists, so it must not call back
// until the build methods below have run.
Slip_frm::Slip_frm()
    : model(Global::gMode == QLatin1String("Dur") ? QStringLiteral("Dur") : QStringLiteral("Dsr"), *this)
{
    ui::setTwips(this, 0, 0, FormWidth, 6900);
    buildHeader();
    buildRows();
    buildFooter();

    formLoad(11, 6, 5, false);
    EigName->setText(Global::gEigName);
    // Purchases have no destination: the combo is created all the same and then hidden with its
    // caption, and the destination accessors answer 0 or false for this kind without looking at
    // it.
    if (!sales()) {
        bureau.setVisibleFalse(QStringLiteral("C"), DestinationCombo);
        Lintel(3)->hide();
    }
    const QString title = sales() ? QStringLiteral("売上伝票処理") : QStringLiteral("仕入伝票処理");
    setCaption(title);
    Title->setCaption(title);
    Lintel(1)->setCaption(sales() ? QStringLiteral("得意先分類") : QStringLiteral("仕入先分類"));
    Lintel(2)->setCaption(sales() ? QStringLiteral("得意先") : QStringLiteral("仕入先"));
    bureau.makeCBox(QStringLiteral("SELECT Code, Namae FROM Tan ORDER BY Code"), StaffCombo);
    resetHeader();
    // The position in this list is the row's kind as rowKubun returns it, so the order of the four
    // texts must not change. Only the first text differs between sales and purchases.
    const QString kind0 = sales() ? QStringLiteral("売  上") : QStringLiteral("仕  入");
    for (int r = 0; r < slips::RowCount; ++r) {
        fKubun(r)->clear();
        fKubun(r)->addItems({kind0, QStringLiteral("返  品"), QStringLiteral("値  引"), QStringLiteral("経  費")});
        // Filling an empty combo selects its first entry, so the choice is taken back here; -1
        // means that the row has no kind yet.
        fKubun(r)->setCurrentIndex(-1);
    }
    model.initLines();
    model.InputZero();
    // A new slip is shown with this date. It starts as today at midnight each time the screen is
    // built.
    Global::gSlipDate = QDateTime(Clock::today(), QTime());
}

// --- building ------------------------------------------------------------------------------------

void Slip_frm::buildHeader()
{
    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 3600, 420);
    EigName = new QLabel(this);
    EigName->setObjectName(QStringLiteral("EigName"));
    EigName->setFrameShape(QFrame::Panel);
    EigName->setFrameShadow(QFrame::Sunken);
    ui::setTwips(EigName, 4200, 180, 2400, RowH);
    ui::onMouseDown(EigName, [this](int button, int, int, int) { EigName_MouseDown(button); });
    addMode(6900, 180, 1200, RowH);

    const QStringList captions{
        QStringLiteral("伝票No."), QString(),            QString(),           QStringLiteral("納入先"),
        QStringLiteral("取引"),    QStringLiteral("担当者"), QStringLiteral("請求No."), QStringLiteral("摘要"),
        QStringLiteral("税通知"),  QStringLiteral("締日"),
    };
    // Left, top and width for the caption of the same position in the list above. Captions 1 and 2
    // are blank there because the constructor writes them according to the kind of slip.
    const int capPos[][3] = {
        {240, 720, 1000},  {180, 1140, 1070}, {3800, 1140, 800}, {8400, 1140, 800}, {240, 1560, 1000},
        {2600, 1560, 800}, {5400, 1560, 900}, {7500, 1560, 700}, {6300, 720, 800},  {8600, 720, 600},
    };
    for (int i = 0; i < captions.size(); ++i) {
        auto* l = Lintel.add(i, new ui::Lintel(captions[i], this));
        ui::setTwips(l, capPos[i][0], capPos[i][1], capPos[i][2], RowH);
    }

    addEbox(SlipNoBox, QStringLiteral("00_N#####0"), 1260, 720, 1000, RowH);
    addEbox(YearBox, QStringLiteral("01_N####"), 2500, 720, 700, RowH);
    addEbox(MonthBox, QStringLiteral("02_N##"), 3560, 720, 450, RowH);
    addEbox(DayBox, QStringLiteral("03_N##"), 4370, 720, 450, RowH);
    addCbox(CategoryCombo, QStringLiteral("4"), 1260, 1140, 2400, RowH);
    addCbox(PartnerCombo, QStringLiteral("5"), 4620, 1140, 3600, RowH);
    addCbox(DestinationCombo, QStringLiteral("6"), 9220, 1140, 3600, RowH);
    addCbox(TradeCombo, QStringLiteral("7"), 1260, 1560, 1200, RowH);
    addCbox(StaffCombo, QStringLiteral("8"), 3420, 1560, 1800, RowH);
    addEbox(BillNoBox, QStringLiteral("09_N#####0"), 6320, 1560, 1000, RowH);
    addEbox(MemoBox, QStringLiteral("10_S32"), 8220, 1560, 4600, RowH);
    // These boxes take digits, so the input method is switched off for them.
    for (int i : {SlipNoBox, YearBox, MonthBox, DayBox, BillNoBox})
        ui::im::setOff(ebox(i));

    // The labels are numbered from 1 while the positions start at 0, hence the i - 1 below.
    const std::pair<int, const char*> units[] = {{1, "年"}, {2, "月"}, {3, "日"}};
    const int unitLeft[] = {3220, 4030, 4840};
    for (const auto& [i, text] : units) {
        auto* l = Label.add(i, new QLabel(QString::fromUtf8(text), this));
        ui::setTwips(l, unitLeft[i - 1], 720, 300, RowH);
    }
    weekday = new QLabel(this);
    weekday->setObjectName(QStringLiteral("weekday"));
    ui::setTwips(weekday, 5200, 720, 800, RowH);
    fZeiTuuchi = new QLabel(this);
    fZeiTuuchi->setObjectName(QStringLiteral("fZeiTuuchi"));
    ui::setTwips(fZeiTuuchi, 7120, 720, 1300, RowH);
    MSimebi = new QLabel(this);
    MSimebi->setObjectName(QStringLiteral("MSimebi"));
    MSimebi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::setTwips(MSimebi, 9220, 720, 450, RowH);
    Label1 = new QLabel(QStringLiteral("日"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::setTwips(Label1, 9700, 720, 300, RowH);

    cbox.onLostFocus([this](int i) { cbox_LostFocus(i); });
}

void Slip_frm::buildRows()
{
    struct Col {
        int left;
        int width;
    };
    // Each column starts 20 twips after the one before it ends: the code column runs from 1680 to
    // 3180 and the name starts at 3200. Widening one means moving all those to its right.
    const Col lineNo{240, 400}, kubun{660, 1000}, code{1680, 1500}, name{3200, 2800}, qty{6020, 800},
        sPrice{6840, 1300}, sAmount{8160, 1200}, price{9380, 1300}, amount{10700, 1200}, tax{11920, 1000},
        taxInfo{12940, 700};
    const std::pair<Col, const char*> heads[] = {{kubun, "区分"}, {code, "コード"}, {name, "名称"},  {qty, "数量"},
                                                 {price, "単価"}, {amount, "金額"}, {tax, "消費税"}};
    // Header captions hold Lintel numbers 0 to 9, these seven headings take 10 to 16, and the
    // footer goes on from 17. Another heading would run into the footer's numbers.
    int h = 10;
    for (const auto& [c, text] : heads) {
        auto* l = Lintel.add(h++, new ui::Lintel(QString::fromUtf8(text), this));
        l->setAlignment(Qt::AlignCenter);
        ui::setTwips(l, c.left, FirstRowTop - 360, c.width, RowH);
    }
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);
    const QString grey = QStringLiteral("QLineEdit { background-color: rgb(224, 224, 224); }");
    // Makes one text box of a row and files it in its array under the row number, so the same
    // index reaches all boxes of that row. The limit is counted in bytes, not characters. Number
    // boxes also get the fixed-pitch font, right alignment and no input method.
    auto box = [&](ui::ControlArray<QLineEdit>& arr, int r, const Col& c, int maxLen, bool number) {
        auto* e = arr.add(r, new QLineEdit(this));
        ui::setTwips(e, c.left, rowTop(r), c.width, RowH);
        if (maxLen > 0)
            Utility::setMaxBytes(e, maxLen);
        if (number) {
            e->setFont(gothic);
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui::im::setOff(e);
        }
        return e;
    };
    for (int r = 0; r < slips::RowCount; ++r) {
        auto* n = LineNo.add(r, new ui::Lintel(QString::number(r + 1), this));
        n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::setTwips(n, lineNo.left, rowTop(r), lineNo.width, RowH);
        auto* k = fKubun.add(r, new QComboBox(this));
        ui::setTwips(k, kubun.left, rowTop(r), kubun.width, RowH);
        auto* hinCode = box(fHinCode, r, code, 13, false);
        ui::im::setOff(hinCode);
        hinCode->setFont(gothic);   // fixed pitch: a full 13-digit code shows whole, clear of the frame
        Utility::markCodeBox(hinCode);
        box(fHinNamae, r, name, 30, false);
        box(fSuu, r, qty, 6, true);
        box(fSTanka, r, sPrice, 12, true)->setStyleSheet(grey);
        box(fSGaku, r, sAmount, 11, true)->setStyleSheet(grey);
        box(fTanka, r, price, 12, true);
        box(fGaku, r, amount, 11, true);
        box(fZei, r, tax, 9, true);
        auto* z = ZeiInfo.add(r, new QLabel(this));
        ui::setTwips(z, taxInfo.left, rowTop(r), taxInfo.width, RowH);
    }

    Bar = new QScrollBar(Qt::Vertical, this);
    Bar->setObjectName(QStringLiteral("Bar"));
    // The bar's value is the index of the line shown in the first row, so its range ends at MaxBar
    // and not at the number of lines.
    Bar->setRange(0, slips::MaxBar);
    Bar->setPageStep(slips::RowCount);
    // The height reaches from the top of the first row to the bottom of the last, without the gap
    // that would follow it.
    ui::setTwips(Bar, 13700, rowTop(0), 255, RowStep * (slips::RowCount - 1) + RowH);
    // Bar_Change stores the rows before it scrolls, which is right when the user moves the bar.
    // When setBarValue moves it for the model, the flag holds that back.
    connect(Bar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!settingBar_)
            Bar_Change(v);
    });
    ToolTipTextBox = new QLineEdit(this);
    ToolTipTextBox->setObjectName(QStringLiteral("ToolTipTextBox"));
    ToolTipTextBox->setReadOnly(true);
    ToolTipTextBox->setFrame(false);
    // Without focus of its own, the box can appear over the rows while the user keeps typing in
    // the field below.
    ToolTipTextBox->setFocusPolicy(Qt::NoFocus);
    ToolTipTextBox->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(255, 255, 225); }"));
    ToolTipTextBox->hide();
    bindLineFields();
}

void Slip_frm::buildFooter()
{
    const int top = rowTop(slips::RowCount) + 120;
    // Pairs of caption number and value number. The value numbers are the ones setTotal maps each
    // TotalLabel to, so the two places must be changed together.
    const std::pair<int, int> totals[] = {{17, 30}, {18, 31}, {19, 32}, {20, 25}, {21, 26}};
    const char* captions[] = {"税抜合計額", "消費税額", "総合計額", "粗利益", "粗利率"};
    for (int i = 0; i < 5; ++i) {
        const int left = 240 + i * 2700;
        auto* c = Lintel.add(totals[i].first, new ui::Lintel(QString::fromUtf8(captions[i]), this));
        ui::setTwips(c, left, top, 1100, RowH);
        auto* v = Label.add(totals[i].second, numberLabel(this));
        // The fifth value is narrower to leave room for the percent sign: it starts at 240 + 4 *
        // 2700 + 1120 = 12160 and ends at 13160, and the sign stands at 13180.
        ui::setTwips(v, left + 1120, top, i == 4 ? 1000 : 1400, RowH);
    }
    auto* percent = Label.add(33, new QLabel(QStringLiteral("％"), this));
    ui::setTwips(percent, 240 + 4 * 2700 + 2140, top, 300, RowH);

    addMessage(240, top + 480, FormWidth - 480, RowH);

    const int bTop = top + 900;
    const QString caps[] = {QStringLiteral("ﾒﾆｭｰに戻る(Esc)"), QStringLiteral("画面消去(F1)"),
                            QStringLiteral("保存(F10)")};
    // The wide gap between the second and third button is filled by the four named buttons made
    // below, from 3840 up to 10980.
    const int cmdLeft[] = {240, 2040, 12240};
    for (int i = 0; i < 3; ++i) {
        auto* b = Command.add(i, new QPushButton(caps[i], this));
        ui::setTwips(b, cmdLeft[i], bTop, 1740, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });
    auto button = [&](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        ui::setTwips(b, left, bTop, 1740, 480);
        return b;
    };
    Command2 = button("Command2", QStringLiteral("一覧(F6)"), 3840);
    DeleteSlip = button("DeleteSlip", QStringLiteral("伝票削除(F2)"), 5640);
    lineDel = button("lineDel", QStringLiteral("行削除(F3)"), 7440);
    lineIns = button("lineIns", QStringLiteral("行挿入(F4)"), 9240);
    ui::onClick(DeleteSlip, [this] { DeleteSlip_Click(); });
    // The button hands the model the F3 key, so a click and the key take the same path. The line
    // insert button does the same with F4.
    ui::onClick(lineDel, [this] {
        int k = ui::key::F3;
        model.funcKey(k);
    });
    ui::onClick(lineIns, [this] {
        int k = ui::key::F4;
        model.funcKey(k);
    });
}

// --- header lists ----------------------------------------------------------------------------------

void Slip_frm::fillTradeTypes()
{
    // Rebuilds the full list of trade types, which also replaces the single entry a recalled slip
    // leaves in the combo. Purchases use the same list with another first text.
    QComboBox* box = cbox(TradeCombo);
    comboSetting::setCboxTradeType(box);
    if (!sales())
        box->setItemText(0, QStringLiteral("買掛"));
    box->setCurrentIndex(0);
    // Choosing an entry from code is not a loss of focus, so cbox_LostFocus does not run and the
    // cash flag has to be set here to match entry 0.
    setTradeCash(false);
}

void Slip_frm::fillPartners(int32_t category)
{
    if (sales())
        options::listTorTenmei(int16_t(category), cbox(PartnerCombo));
    else
        options::listSir(int16_t(category), cbox(PartnerCombo));
}

void Slip_frm::setTradeCash(bool cash)
{
    // The flag and the colour change together here, so the combo shows what tradeCash_ holds. An
    // empty style sheet gives the combo its normal look back.
    tradeCash_ = cash;
    cbox(TradeCombo)->setStyleSheet(cash ? QStringLiteral("QComboBox { background-color: %1; }").arg(CashColorName)
                                         : QString());
}

void Slip_frm::resetHeader()
{
    MSimebi->clear();
    fZeiTuuchi->clear();
    weekday->clear();
    // The terms and their owner are emptied as a pair. If termsPartner_ kept the old code,
    // choosing the same partner again would look like no change in partnerLeft and the slip would
    // stay without terms.
    model.terms = {};
    termsPartner_ = 0;
    fillTradeTypes();
    if (sales())
        options::listTbn(cbox(CategoryCombo));
    else
        options::listSbn(cbox(CategoryCombo));
    fillPartners(0);
    comboSetting::clearCbox(cbox(DestinationCombo));
}

void Slip_frm::clearHeader()
{
    // The clearing takes the focus to the slip number: the partner box it leaves was not left
    // by the user, and the date it has just emptied is no date to check.
    const QScopedValueRollback<bool> clearing(clearing_, true);
    bureau.clearDisplay();
    resetHeader();
}

void Slip_frm::clearDisplay() { model.clearDisplay(); }

// The mode passed in is ignored. The model's own slipMode says whether the slip is new or a stored
// one.
bool Slip_frm::Register(const QString& /*pMode*/) { return model.Register(model.slipMode); }

// --- showing a stored slip ---------------------------------------------------------------------------

void Slip_frm::dispSlip(const slips::StoredSlip& slip)
{
    // Fills the header first and the lines last, so that the terms are in place when the model
    // shows the rows. resetHeader removes what an earlier slip left, including its terms.
    const slips::SlipHeader& h = slip.header;
    resetHeader();
    Utility::showDate(h.Hizuke, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
    Utility::selectByItemData(cbox(StaffCombo), Value(h.TanCode));
    if (sales()) {
        Utility::setNamaeItem(cbox(CategoryCombo), QStringLiteral("Tbn"), h.BunCode);
        Utility::setTorItem(cbox(PartnerCombo), h.PartnerCode);
    } else {
        Utility::setNamaeItem(cbox(CategoryCombo), QStringLiteral("Sbn"), h.BunCode);
        Utility::setNamaeItem(cbox(PartnerCombo), QStringLiteral("Sir"), h.PartnerCode);
    }
    comboSetting::clearCbox(cbox(DestinationCombo));
    // With no entry in the partner list, the slip is still shown, but the terms stay empty as
    // resetHeader left them.
    if (cbox(PartnerCombo)->count() > 0) {
        if (auto t = model.store().partnerTerms(h.PartnerCode)) {
            model.terms = *t;
            // Recording the partner here keeps partnerLeft from taking the terms again when the
            // user merely passes through the box. That would run recomputeLines over the stored
            // lines just by moving the focus.
            termsPartner_ = h.PartnerCode;
            MSimebi->setText(QString::number(t->Sime));
            fZeiTuuchi->setText(slips::taxNoticeCaption(t->Zeituuchi));
        }
        if (sales())
            comboSetting::setCboxNou(cbox(DestinationCombo), h.PartnerCode);
    }
    ebox(MemoBox)->setText(h.Tekiyo);
    // A bill number of 0 means none and shows as an empty box.
    ebox(BillNoBox)->setText(h.SNo == 0 ? QString() : Utility::fmtRight(Value(h.SNo), QStringLiteral("#####0")));
    // The combo now holds one entry whose value is the stored Kubun, not the full list; tradeType
    // tells the two apart by the number of entries.
    Utility::setKakeItem(cbox(TradeCombo), model.kindWord(), h.Kubun);
    setTradeCash(h.Kubun == 1);
    if (sales())
        Utility::selectByItemData(cbox(DestinationCombo), Value(h.NouCode));
    model.showSlip(slip);
    ToolTipTextBox->hide();
}

// --- header keys -----------------------------------------------------------------------------------

bool Slip_frm::slipNoEnter()
{
    // InputZero runs before the box is read, so the text parsed below is the one it leaves there
    // and not what the user typed.
    if (asksNextNumber(ebox(SlipNoBox)->text()))
        model.InputZero();
    const int32_t n = Utility::parseSlipNo(ebox(SlipNoBox)->text());
    // A valid number is 1 to 2147483647, so 0 can stand for unusable text. Returning false makes
    // ebox_KeyDown drop the key, and the focus stays on the number.
    if (n == 0) {
        Utility::alertBox(BadSlipNo);
        selectSlipNo();
        return false;
    }
    const std::optional<slips::StoredSlip> slip = model.store().read(n, Global::gEigCode);
    if (!slip) {
        model.setNewMode();
        clearHeader();
        // The number was parsed before the clearing, so it can be written back now that the header
        // has been emptied.
        ebox(SlipNoBox)->setText(Utility::fmtRight(Value(n), QStringLiteral("#####0")));
        mode->setCaption(QStringLiteral("新規"));
        Utility::showDate(Global::gSlipDate, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
        model.initLines();
        // A gap in the numbers is allowed. If getSlipNo gives 120 and the user typed 125, the
        // notice appears and entry goes on with 125.
        if (Utility::getSlipNo(model.hdrTable(), Global::gEigCode) != n)
            Utility::alertBox(NumberGapNotice);
        return true;
    }
    model.initLines();
    dispSlip(*slip);
    mode->setCaption(QStringLiteral("参照"));
    ebox(SlipNoBox)->selectAll();
    return true;
}

void Slip_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // Each step below either uses up the key by setting KeyCode to 0 or lets it run on to the base
    // class at the end, which sees only what is left.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    // On the slip number, F6 opens the slip list, and this must come before the general function
    // key branch, which would send F6 to the model. A picked number becomes Enter, so it is read
    // just like a typed one.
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
        model.funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    const bool forward = KeyCode == ui::key::Enter || KeyCode == ui::key::Down;
    // Only Enter reads the slip. Down passes on to the base class without loading anything.
    if (Index == SlipNoBox && KeyCode == ui::key::Enter && !slipNoEnter()) {
        KeyCode = 0;
        return;
    }
    // Moving forward from a date box reads all three parts as one date and writes them back, which
    // also brings the weekday up to date.
    if (Index >= YearBox && Index <= DayBox && forward) {
        const QDate d = Utility::readDate(ebox(YearBox), ebox(MonthBox), ebox(DayBox));
        Utility::showDate(d, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
    }
    // The memo is the last header field, so going forward enters the first row. The text is cut
    // first to fit the box's length limit.
    if (Index == MemoBox && forward) {
        ebox(MemoBox)->setText(Utility::cutToMaxLength(ebox(MemoBox)));
        fKubun(0)->setFocus();
        KeyCode = 0;
        return;
    }
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void Slip_frm::cbox_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (isFunctionKey(KeyCode)) {
        if (KeyCode == ui::key::F6)
            lookup(Index);
        else
            model.funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    // In a stored slip the category, partner, destination and trade type are fixed: keys that
    // could change the choice are swallowed, while Enter and the up and down arrows still get
    // through to the code below. The staff combo lies outside the range and stays editable.
    if (model.slipMode == QLatin1String("EDIT") && Index <= TradeCombo) {
        switch (KeyCode) {
        case ui::key::Right:
        case ui::key::Left:
        case ui::key::PageUp:
        case ui::key::PageDown:
        case ui::key::Home:
        case ui::key::End:
        case ui::key::Delete:
        case 47:   // Help
            KeyCode = 0;
            return;
        default:
            break;
        }
    }
    // A partner is required before the header can be left forwards; a code typed on the
    // number pad chooses it first.
    if (Index == PartnerCombo && (KeyCode == ui::key::Enter || KeyCode == ui::key::Down)) {
        if (KeyCode == ui::key::Enter)
            bureau.chooseTypedCode(Index);
        if (cbox(PartnerCombo)->currentIndex() < 0) {
            KeyCode = 0;
            cbox(PartnerCombo)->setFocus();
            bureau.clearDigitBuffer();   // the next code is typed afresh
            beep();
            return;
        }
    }
    EntryHost::cbox_KeyDown(Index, KeyCode, Shift);
}

void Slip_frm::lookup(int Index)
{
    QString kind;
    QString first;
    // Help exists for category and partner only; F6 on another combo does nothing. The partner
    // help is narrowed to the chosen category, or shows "ALL" when none is chosen.
    if (Index == CategoryCombo) {
        kind = sales() ? QStringLiteral("Tbn") : QStringLiteral("Sbn");
    } else if (Index == PartnerCombo) {
        kind = sales() ? QStringLiteral("Tor") : QStringLiteral("Sir");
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
    // The list may still be limited to a category, so it is filled again with category 0 before
    // the code is looked up in it.
    if (Index == PartnerCombo && cbox(PartnerCombo)->currentIndex() < 0)
        fillPartners(0);
    Utility::selectByItemData(cbox(Index), Value(Utility::valText(help->ReceiveValue)));
}

QString Slip_frm::showSlipList()
{
    // Asks twice, first for the partner and then for one of that partner's slips in the current
    // office. Leaving the first window returns an empty text, which ebox_KeyDown takes as nothing
    // picked.
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(sales() ? QStringLiteral("Tor") : QStringLiteral("Sir"), QStringLiteral("ALL"), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return QString();
    help->hide();
    const int32_t partner = Utility::toLng(help->ReceiveValue);
    auto* list = ui::FormRegistry::load<SlipList_frm>();
    {
        // The block ends the recordset's life before the list opens, so no query is held while the
        // user chooses. The values are bound in the order partner, office.
        dao::Recordset rs = dbAccess::gDB.openRecordset(model.store().slipListSql(),
                                                        {Value(partner), Value::int16(Global::gEigCode)});
        for (; !rs.eof(); rs.moveNext())
            list->addRow({Utility::fmtRight(rs[QStringLiteral("Dno")], QStringLiteral("######")),
                          listDate(rs[QStringLiteral("Hizuke")].toDate()),
                          Utility::fieldText(rs[QStringLiteral("Tekiyo")])},
                         240);
    }
    // The choice is copied out before the unload, because the list form cannot be used after it.
    const QString picked = list->pick();
    ui::FormRegistry::unload<SlipList_frm>();
    return picked;
}

void Slip_frm::cbox_LostFocus(int Index)
{
    switch (Index) {
    case CategoryCombo:
        // The category narrows the partner list only while no partner is chosen; filling it again
        // later would lose the choice.
        if (cbox(PartnerCombo)->currentIndex() < 0)
            fillPartners(categoryCode());
        break;
    case PartnerCombo:
        if (!clearing_)
            partnerLeft();
        break;
    case TradeCombo:
        setTradeCash(cbox(TradeCombo)->currentIndex() >= 0 && tradeType() == 1);
        break;
    default:
        break;
    }
}

void Slip_frm::takeTerms(int32_t code)
{
    const std::optional<slips::PartnerTerms> t = model.store().partnerTerms(code);
    // An unknown code leaves the former terms, and their owner, as they were.
    if (!t)
        return;
    model.terms = *t;
    termsPartner_ = code;
    MSimebi->setText(QString::number(t->Sime));
    fZeiTuuchi->setText(slips::taxNoticeCaption(t->Zeituuchi));
    // The partner's own category is filled in only where the user has chosen none.
    if (cbox(CategoryCombo)->currentIndex() < 0)
        Utility::selectByItemData(cbox(CategoryCombo),
                                  Value(sales() ? options::getTbnCode(code) : options::getSbnCode(code)));
    if (sales())
        comboSetting::setCboxNou(cbox(DestinationCombo), code);
    // The lines may have been typed before the partner was known, so they are worked out again
    // once the new terms are stored.
    model.recomputeLines();
}

void Slip_frm::ebox_LostFocus(int Index)
{
    EntryHost::ebox_LostFocus(Index);
    if (Index >= YearBox && Index <= DayBox)
        model.recomputeLines();
}

void Slip_frm::partnerLeft()
{
    // Runs whenever the partner box loses the focus, not only after a change, so each step checks
    // for itself whether there is something to do.
    const int32_t code = partnerCode();
    if (code > 0 && code != termsPartner_)
        takeTerms(code);
    if (code != 0 && cbox(StaffCombo)->currentIndex() < 0) {
        // The staff member stored with the partner is a suggestion, made only while none is
        // chosen. The table name comes from two fixed texts and the code is bound.
        const Value tan = dbAccess::gDB.scalar(
            QStringLiteral("SELECT TanCode FROM %1 WHERE Code = ?").arg(sales() ? QStringLiteral("Tor") : QStringLiteral("Sir")),
            {Value(code)});
        Utility::selectByItemData(cbox(StaffCombo), dbAccess::nzNum(tan));
    }
    // A sales slip without a partner skips the month check, while a purchase slip is checked even
    // then. A failed check takes the user back to the year.
    if ((!sales() || code > 0) && !model.checkGetudo())
        selectYear();
}

void Slip_frm::beep()
{
    ++beeps_;
    QApplication::beep();
}

// --- buttons, office, scroll bar, closing -------------------------------------------------------------

void Slip_frm::Command_Click(int Index)
{
    // The buttons are turned into their function keys, so a click runs the same model code as the
    // key. Closing is the exception and goes to the bureau.
    int k = 0;
    switch (Index) {
    case 0:
        bureau.Action(QStringLiteral("CLOSE"));
        return;
    case 1:
        k = ui::key::F1;
        break;
    case 2:
        k = ui::key::F10;
        break;
    default:
        return;
    }
    model.funcKey(k);
}

void Slip_frm::DeleteSlip_Click()
{
    if (model.slipMode != QLatin1String("EDIT"))
        return;   // nothing shown to delete: no question
    if (dialogs::service().systemMessage(QStringLiteral("この伝票を削除してよろしいですか？"), QStringLiteral("Quorvel"),
                                         DialogService::Buttons::OkCancel)
        != DialogService::Answer::Ok)
        return;
    // Created after the question, so the wait cursor covers the deletion alone and ends when the
    // method returns.
    ui::HourglassScope hourglass;
    model.deleteSlip();
}

void Slip_frm::EigName_MouseDown(int Button)
{
    if (!(Button & ui::mouse::Right))
        return;
    // Slip numbers belong to an office, so after the switch the screen is cleared and the user
    // starts again at the number.
    Utility::nextEig();
    EigName->setText(Global::gEigName);
    bureau.Action(QStringLiteral("CLEAR"));
    selectSlipNo();
}

void Slip_frm::Bar_Change(int value)
{
    // The rows as typed go back into the lines they showed before the others come in.
    model.storeRows(model.Bar);
    model.Bar = value;
    model.showLines(value);
}

void Slip_frm::Form_Unload(bool& /*cancel*/)
{
    ui::Form* back = nullptr;
    if (Global::gCaller == QLatin1String("LstDaichou"))
        back = ui::FormRegistry::find(QStringLiteral("ListDaichou_frm"));
    // When the ledger list was the caller but is no longer open, the main menu is shown instead.
    if (!back)
        back = ui::FormRegistry::find(QStringLiteral("main_menu"));
    if (back && back != this)
        back->showForm();
}

// --- SlipHost over the controls -------------------------------------------------------------------------

QLineEdit* Slip_frm::rowBox(int row, RowBox box) const
{
    // A new RowBox value needs its case here, because rowText and setRowText use the returned box
    // at once.
    switch (box) {
    case RowBox::HinCode: return fHinCode(row);
    case RowBox::HinNamae: return fHinNamae(row);
    case RowBox::Suu: return fSuu(row);
    case RowBox::STanka: return fSTanka(row);
    case RowBox::SGaku: return fSGaku(row);
    case RowBox::UTanka: return fTanka(row);
    case RowBox::UGaku: return fGaku(row);
    case RowBox::Zei: return fZei(row);
    }
    return nullptr;
}

QString Slip_frm::rowText(int row, RowBox box) const { return rowBox(row, box)->text(); }
void Slip_frm::setRowText(int row, RowBox box, const QString& text) { rowBox(row, box)->setText(text); }
int Slip_frm::rowKubun(int row) const { return fKubun(row)->currentIndex(); }
void Slip_frm::setRowKubun(int row, int kubun) { fKubun(row)->setCurrentIndex(kubun); }
void Slip_frm::setRowTaxCaption(int row, const QString& caption) { ZeiInfo(row)->setText(caption); }
void Slip_frm::setLineNo(int row, const QString& text) { LineNo(row)->setCaption(text); }
void Slip_frm::focusRowKubun(int row)
{
    // Set before the focus moves, because the focus handlers run during setFocus and must already
    // find the right row.
    model.curRow = row;
    fKubun(row)->setFocus();
}
void Slip_frm::focusRowBox(int row, RowBox box)
{
    model.curRow = row;
    focusBox(row, box);
}
void Slip_frm::setBarValue(int value)
{
    // Without the flag, a scroll by the model would call Bar_Change and store the rows on screen
    // over the lines the model is about to show.
    settingBar_ = true;
    Bar->setValue(value);
    settingBar_ = false;
}

void Slip_frm::setTotal(TotalLabel label, const QString& text)
{
    int i = 30;
    switch (label) {
    case TotalLabel::Net: i = 30; break;
    case TotalLabel::Tax: i = 31; break;
    case TotalLabel::Grand: i = 32; break;
    case TotalLabel::Profit: i = 25; break;
    case TotalLabel::Margin: i = 26; break;
    }
    Label(i)->setText(text);
}

QString Slip_frm::slipNoText() const { return ebox(SlipNoBox)->text(); }
void Slip_frm::setSlipNoText(const QString& text) { ebox(SlipNoBox)->setText(text); }
void Slip_frm::selectSlipNo() { Utility::selectAllText(ebox(SlipNoBox)); }
QString Slip_frm::dateText(DatePart part) const
{
    return ebox(part == DatePart::Year ? YearBox : part == DatePart::Month ? MonthBox : DayBox)->text();
}
void Slip_frm::selectYear() { Utility::selectAllText(ebox(YearBox)); }
int32_t Slip_frm::categoryCode() const { return Utility::cboxValue(cbox(CategoryCombo)).toLong(); }
int32_t Slip_frm::partnerCode() const { return Utility::cboxValue(cbox(PartnerCombo)).toLong(); }
void Slip_frm::focusPartner() { cbox(PartnerCombo)->setFocus(); }
// The combo exists for purchases too, so the kind is asked first; a count of 0 tells the model
// that there is nothing to choose.
int Slip_frm::destinationCount() const { return sales() ? cbox(DestinationCombo)->count() : 0; }
bool Slip_frm::destinationChosen() const { return sales() && cbox(DestinationCombo)->currentIndex() >= 0; }
int32_t Slip_frm::destinationCode() const
{
    return sales() ? Utility::cboxValue(cbox(DestinationCombo)).toLong() : 0;
}
void Slip_frm::focusDestination() { cbox(DestinationCombo)->setFocus(); }
int16_t Slip_frm::tradeType() const
{
    // The full list's entries carry the codes typed on the keypad (1 credit, 2 cash) while a
    // slip stores the position (0 credit, 1 cash); a recalled slip's one entry carries its Kubun.
    const QComboBox* box = cbox(TradeCombo);
    // A recalled cash slip has one entry of value 1 and gives 1. In the full list cash has the
    // value 2 but stands at position 1, so the position is used, and no choice counts as credit.
    if (box->count() == 1)
        return Utility::cboxValue(box).toLong() == 0 ? 0 : 1;
    return box->currentIndex() == 1 ? 1 : 0;
}
int32_t Slip_frm::staffCode() const { return Utility::cboxValue(cbox(StaffCombo)).toLong(); }
QString Slip_frm::memoText() const { return ebox(MemoBox)->text(); }
QString Slip_frm::billNoText() const { return ebox(BillNoBox)->text(); }
