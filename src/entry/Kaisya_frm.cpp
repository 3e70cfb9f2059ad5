/*
 * Edits the single company row in Com, together with the tax rate change kept in two rows of
 * UserOP. The constructor builds the controls, fills the combos, opens the recordset and shows it;
 * the recordset then stays open until the form unloads. Typed values stay in the boxes until
 * Register, which runs checkRecord first and then writes both tables in one save step. The start
 * of the fiscal year drives the end date and the two month fields, through settleFiscalStart. The
 * tax values are shown from Global, and a successful save refreshes them there.
 */
#include "entry/Kaisya_frm.h"

#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "runtime/Dialogs.h"
#include "common/Global.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>

namespace {

// Boxes by role.
constexpr int NameBox = 0;
constexpr int StartBox = 8;     // SKai
constexpr int EndBox = 9;       // EKai
constexpr int SimeBox = 10;
constexpr int PayDayBox = 11;
// First of five consecutive boxes, 12 to 16, one for each rank; loops add k to it, so the run must
// stay unbroken up to RateBox.
constexpr int FirstRankBox = 12;
constexpr int RateBox = 17;      // Zeiritu
// Numbering resumes here because the four bank accounts take boxes 18 to 29, three for each
// account.
constexpr int KiBox = 30;
constexpr int YearBox = 31;
constexpr int MonthBox = 32;
constexpr int DayBox = 33;
constexpr int NewRateBox = 34;

const QString DayFormat = QStringLiteral("##");
const QString RankFormat = QStringLiteral("##0.00");
const QString RateFormat = QStringLiteral("#0.00");
const QString KiFormat = QStringLiteral("###");

// Text fields of Com and their boxes, in the order of the table.
struct TextField {
    // Column name in Com, used both for reading in Display and for writing in Register.
    const char* name;
    int box;
};
// One table serves loading and saving, so a column added here is handled in both directions; its
// box must also be created in buildControls.
constexpr TextField HeadTexts[] = {
    {"Kaisya", 0}, {"Tenmei", 1}, {"Ryaku", 2}, {"Tel", 3},
    {"Fax", 4},    {"Yubin", 5},  {"Addr1", 6}, {"Addr2", 7},
};
// The four accounts: bank, branch, account number boxes; the deposit type is cbox(4 + k).
constexpr int BankBox[4] = {18, 21, 24, 27};

// Reads a column as display text, passing it through nzStr so that callers need not deal with the
// raw field value.
QString field(const dao::Recordset& rs, const char* name)
{
    return dbAccess::nzStr(rs.field(QString::fromLatin1(name))).toText();
}

// Numeric counterpart of field, for the amounts, days and combo choices.
Value number(const dao::Recordset& rs, const char* name)
{
    return dbAccess::nzNum(rs.field(QString::fromLatin1(name)));
}

// The position counts from zero: in "20240401", from 4 and n 2 give the month "04".
QString mid(const QString& s, int from, int n)
{
    return s.mid(from, n);
}

// Pads to two digits, 4 becoming "04", so a computed month looks the same as one cut out of a
// yyyyMMdd text.
QString twoDigits(int m)
{
    return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
}

// The first month of the fiscal year: the month of SKai, or the next one when the closing
// day falls before SKai's day.
int firstMonth(const QString& sKai, int closingDay)
{
    // SKai must be eight characters, yyyyMMdd, since month and day are taken by position; callers
    // check the length or validity first.
    int m = Utility::toInt(mid(sKai, 4, 2));
    // With SKai "20240321" and closing day 20, 20 is less than 21, so the first month is April;
    // with closing day 31 it stays March. A December start that moves on wraps from 13 to 1.
    if (closingDay < Utility::toInt(sKai.right(2))) {
        ++m;
        if (m == 13)
            m = 1;
    }
    return m;
}

// The text form in which the period end and the tax switch date are stored.
QString ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

const QString Kaisya_frm::BadStartMessage = QStringLiteral("開始会計期間の年度設定が間違ってます。");
const QString Kaisya_frm::OtherYearMessage = QStringLiteral("ここで、対象年度は変更できません。");
const QString Kaisya_frm::NoDeleteMessage = QStringLiteral("会社は削除できません｡");
const QString Kaisya_frm::NoClosingDayMessage = QStringLiteral("請求締日が設定されていません。");
const QString Kaisya_frm::NoRateMessage = QStringLiteral("消費税率が設定されていません。");
const QString Kaisya_frm::NoSwitchDateMessage = QStringLiteral("消費税率の切替日が設定されていません。");

// The order matters: the combos need their entries before Display can select one by its value, and
// Display needs the open recordset.
Kaisya_frm::Kaisya_frm()
{
    buildControls();
    // The counts match buildControls: items 0 to 42, text boxes 0 to 34 and combos 0 to 7. Adding
    // a control there means adjusting them here.
    formLoad(43, 35, 8, false);
    fillCombos();
    myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Com"));
    // An empty table is allowed: Display then fills just the tax line, and Register adds the row.
    if (!myrs.eof())
        myrs.moveFirst();
    Display();
}

// --- layout ----------------------------------------------------------------------------------

void Kaisya_frm::buildControls()
{
    // Positions are in twips. Rows lie 390 apart from 840, so top(1) is 1230. The number that
    // starts each box or combo descriptor runs from 0 to 42 in screen order and is separate from
    // the box index: KiBox is box 30 but item 8.
    constexpr int RowH = 300;
    auto top = [](int row) { return 840 + row * 390; };
    int caption = 0;
    // Numbers the captions in order of creation, so inserting a call shifts the index of every
    // later caption.
    auto addCaption = [&](const QString& text, int left, int t, int width = 1440) {
        auto* l = Lintel.add(caption++, new ui::Lintel(text, this));
        ui::setTwips(l, left, t, width, RowH);
        return l;
    };
    int unit = 0;
    // Same running numbering for the unit labels, which live in their own array.
    auto addUnit = [&](const QString& text, int left, int t, int width) {
        auto* l = Percent.add(unit++, new QLabel(text, this));
        ui::setTwips(l, left, t, width, RowH);
        return l;
    };

    setCaption(QStringLiteral("会社マスター"));
    ui::setTwips(this, 0, 0, 11280, top(19) + 720);

    Title = new ui::Lintel(QStringLiteral("会社マスター"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);
    addMode(9480, 180, 1440, RowH);

    // Left column: name and address.
    const QString leftCaptions[] = {
        QStringLiteral("会社名"),   QStringLiteral("店名"),     QStringLiteral("会社名略称."),
        QStringLiteral("電話番号"), QStringLiteral("ファックス"), QStringLiteral("郵便番号"),
        QStringLiteral("住所１"),   QStringLiteral("住所２"),
    };
    const char* leftDescriptors[] = {"00_S20", "01_S20", "02_S10", "03_S12",
                                     "04_S12", "05_S8",  "06_S30", "07_S30"};
    const int leftWidths[] = {2880, 2880, 1560, 1680, 1680, 1080, 4080, 4080};
    for (int i = 0; i < 8; ++i) {
        addCaption(leftCaptions[i], 240, top(i));
        addEbox(i, QString::fromLatin1(leftDescriptors[i]), 1740, top(i), leftWidths[i], RowH);
    }
    for (int i : {3, 4, 5})
        ui::im::setOff(ebox(i));

    // Right column: fiscal period, days and the four choices.
    constexpr int RCap = 6000;
    constexpr int RBox = 7500;
    addCaption(QStringLiteral("会計期"), RCap, top(0));
    addEbox(KiBox, QStringLiteral("08_N###"), RBox, top(0), 600, RowH);
    addUnit(QStringLiteral("期"), RBox + 660, top(0), 300);
    addCaption(QStringLiteral("開始会計期間"), RCap, top(1));
    addEbox(StartBox, QStringLiteral("09_S8"), RBox, top(1), 1200, RowH);
    // The month fields start and fin are plain line edits outside the ebox array, so they carry no
    // item number and the ebox handlers do not see them.
    start = new QLineEdit(this);
    start->setObjectName(QStringLiteral("start"));
    ui::setTwips(start, RBox + 1320, top(1), 480, RowH);
    addUnit(QStringLiteral("月"), RBox + 1860, top(1), 300);
    addCaption(QStringLiteral("終了会計期間"), RCap, top(2));
    addEbox(EndBox, QStringLiteral("10_S8"), RBox, top(2), 1200, RowH);
    fin = new QLineEdit(this);
    fin->setObjectName(QStringLiteral("fin"));
    ui::setTwips(fin, RBox + 1320, top(2), 480, RowH);
    addUnit(QStringLiteral("月"), RBox + 1860, top(2), 300);
    for (QLineEdit* derived : {start, fin}) {
        // Filled from SKai and EKai only.
        derived->setReadOnly(true);
        derived->setFocusPolicy(Qt::NoFocus);
    }
    addCaption(QStringLiteral("請求締日"), RCap, top(3));
    addEbox(SimeBox, QStringLiteral("11_N##"), RBox, top(3), 480, RowH);
    addUnit(QStringLiteral("日"), RBox + 540, top(3), 300);
    addCaption(QStringLiteral("支払日"), RCap, top(4));
    addEbox(PayDayBox, QStringLiteral("12_N##"), RBox, top(4), 480, RowH);
    addUnit(QStringLiteral("日"), RBox + 540, top(4), 300);
    const QString choiceCaptions[] = {QStringLiteral("税額通知"), QStringLiteral("端数処理ﾀｲﾌﾟ"),
                                      QStringLiteral("端数処理"), QStringLiteral("日付の設定")};
    for (int k = 0; k < 4; ++k) {
        addCaption(choiceCaptions[k], RCap, top(5 + k));
        // Combos 0 to 3 become items 13 to 16; combos 4 to 7 are left for the deposit types of the
        // bank rows.
        addCbox(k, QString::number(13 + k) + QLatin1Char('*'), RBox, top(5 + k), 1680, RowH);
    }
    for (int i : {KiBox, StartBox, EndBox, SimeBox, PayDayBox})
        ui::im::setOff(ebox(i));

    // Price ranks.
    const QString ranks[] = {QStringLiteral("ランクＡ"), QStringLiteral("ランクＢ"),
                             QStringLiteral("ランクＣ"), QStringLiteral("ランクＤ"),
                             QStringLiteral("ランクＥ")};
    for (int k = 0; k < 5; ++k) {
        const int left = 240 + k * 2160;
        addCaption(ranks[k], left, top(9), 960);
        // Boxes 12 to 16 become items 17 to 21, which is why the tax line below starts at 22.
        addEbox(FirstRankBox + k, QString::number(17 + k) + QStringLiteral("_N##0.00"), left + 1000,
                top(9), 720, RowH);
        addUnit(QStringLiteral(" %"), left + 1740, top(9), 300);
        ui::im::setOff(ebox(FirstRankBox + k));
    }

    // Tax line: year 年 month 月 day 日, weekday, 迄は, rate "% 以降は", new rate "%".
    addCaption(QStringLiteral("消費税率"), 240, top(10));
    // x is a running left edge that each call moves on before using it: the year box is at 1740,
    // its unit at 2360, the month box at 2660, and so on to the last unit at 7960. Changing one
    // step shifts everything to its right.
    int x = 1740;
    addEbox(YearBox, QStringLiteral("22_S4"), x, top(10), 600, RowH);
    addUnit(QStringLiteral("年"), x += 620, top(10), 300);
    addEbox(MonthBox, QStringLiteral("23_S4"), x += 300, top(10), 420, RowH);
    addUnit(QStringLiteral("月"), x += 440, top(10), 300);
    addEbox(DayBox, QStringLiteral("24_S4"), x += 300, top(10), 420, RowH);
    addUnit(QStringLiteral("日"), x += 440, top(10), 300);
    weekday = new QLabel(this);
    weekday->setObjectName(QStringLiteral("weekday"));
    ui::setTwips(weekday, x += 360, top(10), 720, RowH);
    addUnit(QStringLiteral("迄は"), x += 740, top(10), 540);
    addEbox(RateBox, QStringLiteral("25_N#0.00"), x += 560, top(10), 660, RowH);
    addUnit(QStringLiteral("% 以降は"), x += 680, top(10), 1080);
    addEbox(NewRateBox, QStringLiteral("26_N#0.00"), x += 1100, top(10), 660, RowH);
    addUnit(QStringLiteral("%"), x += 680, top(10), 300);
    for (int i : {YearBox, MonthBox, DayBox, RateBox, NewRateBox})
        ui::im::setOff(ebox(i));

    // Bank accounts: four rows under four column captions.
    const int colLeft[4] = {1740, 4260, 6780, 8100};
    const int colWidth[4] = {2400, 2400, 1200, 1680};
    addCaption(QStringLiteral("振込先銀行"), colLeft[0], top(11), colWidth[0]);
    addCaption(QStringLiteral("振込先銀行支店"), colLeft[1], top(11), colWidth[1]);
    addCaption(QStringLiteral("預金種類"), colLeft[2], top(11), colWidth[2]);
    addCaption(QStringLiteral("口座番号"), colLeft[3], top(11), colWidth[3]);
    const QString rowMarks[] = {QStringLiteral("①"), QStringLiteral("②"), QStringLiteral("③"),
                                QStringLiteral("④")};
    for (int k = 0; k < 4; ++k) {
        const int t = top(12 + k);
        // Each account takes four items, bank, branch, deposit type and number: 27 to 30 for the
        // first and 39 to 42 for the last.
        const int item = 27 + 4 * k;
        addCaption(rowMarks[k], 1260, t, 420);
        addEbox(BankBox[k], QString::number(item) + QStringLiteral("_S20"), colLeft[0], t,
                colWidth[0], RowH);
        addEbox(BankBox[k] + 1, QString::number(item + 1) + QStringLiteral("_S20"), colLeft[1], t,
                colWidth[1], RowH);
        addCbox(4 + k, QString::number(item + 2), colLeft[2], t, colWidth[2], RowH);
        addEbox(BankBox[k] + 2, QString::number(item + 3) + QStringLiteral("_S10"), colLeft[3], t,
                colWidth[3], RowH);
        ui::im::setOff(ebox(BankBox[k] + 2));
    }

    addCaption(QStringLiteral("確認"), 8100, top(16), 720);
    addRecField(8880, top(16), 600, RowH);
    addMessage(240, top(17), 10800, RowH);

    auto* close = Command.add(0, new QPushButton(QStringLiteral("メニューに戻る(Esc)"), this));
    ui::setTwips(close, 240, top(18), 1920, 480);
    // Index 2, not 1, is the save button; Command_Click tests for these same numbers.
    auto* save = Command.add(2, new QPushButton(QStringLiteral("保存(F10)"), this));
    ui::setTwips(save, 2280, top(18), 1800, 480);
    for (int i : Command.indices())
        Command(i)->setFocusPolicy(Qt::NoFocus);   // a click leaves the focus where it is
    Command.onClick([this](int i) { Command_Click(i); });
}

// Combos 0 to 2 get the tax and rounding choices, 3 the calendar choice and 4 to 7 one shared list
// of account types.
void Kaisya_frm::fillCombos()
{
    comboSetting::setCboxTaxUnit(cbox(0));
    comboSetting::setCboxRoundUnit(cbox(1));
    comboSetting::setCboxRounding(cbox(2));
    comboSetting::setCboxCalendar(cbox(3));
    for (int k = 4; k < 8; ++k)
        comboSetting::setCboxAccountType(cbox(k));
}

// --- showing -------------------------------------------------------------------------------------

void Kaisya_frm::Display()
{
    // The row is tested twice, here and before the bank accounts, because the tax line between the
    // two blocks comes from Global and is shown even when Com is empty.
    if (myrs.isOpen() && !myrs.eof()) {
        for (const auto& f : HeadTexts)
            ebox(f.box)->setText(field(myrs, f.name));
        ebox(KiBox)->setText(Utility::fmtRight(number(myrs, "Ki"), KiFormat));
        const QString sKai = field(myrs, "SKai");
        const QString eKai = field(myrs, "EKai");
        // Month positions are only meaningful in a full yyyyMMdd text; otherwise both month fields
        // stay as they are, and a blank start month makes checkRecord settle the period before
        // saving.
        if (sKai.size() == 8) {
            start->setText(twoDigits(firstMonth(sKai, number(myrs, "Sime").toInt())));
            fin->setText(mid(eKai, 4, 2));
        }
        ebox(StartBox)->setText(sKai);
        ebox(EndBox)->setText(eKai);
        // Remembered so that checkRecord can tell an edited start from an untouched one, and
        // isTargetYear can take the permitted year from it.
        storedStart_ = sKai;
        ebox(SimeBox)->setText(Utility::fmtRight(number(myrs, "Sime"), DayFormat));
        ebox(PayDayBox)->setText(Utility::fmtRight(number(myrs, "sDate"), DayFormat));
        // The order must match combos 0 to 3 and the same list in Register.
        const char* choices[] = {"Zeituuchi", "HsuType", "Hsu", "Hiz"};
        for (int k = 0; k < 4; ++k)
            Utility::selectByItemData(cbox(k), number(myrs, choices[k]));
        for (int k = 0; k < 5; ++k) {
            const QByteArray name = "Kake" + QByteArray::number(k + 1);
            ebox(FirstRankBox + k)->setText(Utility::fmtRight(number(myrs, name.constData()), RankFormat));
        }
    }
    showSwitchDate(Global::gZeiChangeDate);
    // The current rate is saved in Com as Zeiritu but shown from Global, so Register has to update
    // both.
    ebox(RateBox)->setText(Utility::fmtRight(Value(Global::gZeiritu), RateFormat));
    ebox(NewRateBox)->setText(Utility::fmtRight(Value(Global::gNewZeiritu), RateFormat));
    if (myrs.isOpen() && !myrs.eof()) {
        for (int k = 0; k < 4; ++k) {
            const QByteArray n = QByteArray::number(k + 1);
            ebox(BankBox[k])->setText(field(myrs, ("Bank" + n).constData()));
            ebox(BankBox[k] + 1)->setText(field(myrs, ("Mise" + n).constData()));
            Utility::selectByItemData(cbox(4 + k), number(myrs, ("shurui" + n).constData()));
            ebox(BankBox[k] + 2)->setText(field(myrs, ("koza" + n).constData()));
        }
    }
}

// Also sets the weekday label, so the date boxes and the weekday change together.
void Kaisya_frm::showSwitchDate(const QDate& date)
{
    Utility::showDate(date, ebox(YearBox), ebox(MonthBox), ebox(DayBox), weekday);
}

// Blanks the two derived months. After that, checkRecord finds start empty and goes through
// settleFiscalStart again.
void Kaisya_frm::clearDisplay()
{
    start->clear();
    fin->clear();
}

// Com holds one company row, so every delete request ends in the message and false, whatever the
// user answers.
bool Kaisya_frm::deleteRec()
{
    dialogs::service().systemMessage(NoDeleteMessage, QString(), DialogService::Buttons::OkCancel);
    return false;
}

// --- the fiscal period -----------------------------------------------------------------------------

bool Kaisya_frm::isValidYmd(const QString& text)
{
    // The length comes first because month and day are cut out by position. "20240431" passes the
    // range tests but is refused by QDate, as April has 30 days.
    if (text.size() != 8)
        return false;
    const int m = Utility::toInt(mid(text, 4, 2));
    const int d = Utility::toInt(text.right(2));
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Digits only, and a day the month has.
    return QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

// The permitted year is gNendo when gNendoFile is set. Otherwise it is the year of the stored
// start, with gNendo as the fallback when no valid start is stored.
bool Kaisya_frm::isTargetYear(const QString& text) const
{
    int year = Global::gNendo;
    if (!Global::gNendoFile) {
        const QDate stored = QDate::fromString(Utility::trimBlanks(storedStart_), QStringLiteral("yyyyMMdd"));
        if (stored.isValid())
            year = stored.year();
    }
    return Utility::valText(text.left(4)) == double(year);
}

// Checks the typed start and derives start, EndBox and fin from it, overwriting an end date typed
// by hand. On refusal it alerts, selects the text and returns false, leaving the derived fields
// untouched.
bool Kaisya_frm::settleFiscalStart()
{
    const QString text = Utility::trimBlanks(ebox(StartBox)->text());
    // Validity is tested first, so the year comparison only sees a real date and the user gets the
    // message that fits.
    const QString refusal = !isValidYmd(text)      ? BadStartMessage
                            : !isTargetYear(text) ? OtherYearMessage
                                                  : QString();
    if (!refusal.isEmpty()) {
        Utility::alertBox(refusal);
        Utility::selectAllText(ebox(StartBox));
        return false;
    }
    // SimeBox is read as it stands now, so a closing day not yet saved already counts.
    const int closingDay = int(Utility::valText(ebox(SimeBox)->text()));
    start->setText(twoDigits(firstMonth(text, closingDay)));
    const QDate first = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    // One year on, less a day: "20240401" gives "20250331" and fin "03"; "20240321" gives
    // "20250320".
    const QString last = ymd(first.addYears(1).addDays(-1));
    ebox(EndBox)->setText(last);
    fin->setText(mid(last, 4, 2));
    return true;
}

// --- saving ------------------------------------------------------------------------------------

bool Kaisya_frm::refuseField(QWidget* field, const QString& message)
{
    // Returns false in every case, so checkRecord can alert, point to the field and fail in one
    // statement. A combo has no text to select and just gets the focus.
    Utility::alertBox(message);
    if (auto* box = qobject_cast<QLineEdit*>(field))
        Utility::selectAllText(box);
    else
        field->setFocus();
    return false;
}

// Only for combos 0 to 3, whose captions are repeated here; the deposit types are not required,
// and an index from 4 up would run past the array.
QString Kaisya_frm::missingMessage(int combo)
{
    const QString captions[] = {QStringLiteral("税額通知"), QStringLiteral("端数処理ﾀｲﾌﾟ"),
                                QStringLiteral("端数処理"), QStringLiteral("日付の設定")};
    return captions[combo] + QStringLiteral("が設定されていません。");
}

// Stops at the first failure, so one message appears at a time. It is not a pure check: settling
// the period can rewrite EndBox and the month fields.
bool Kaisya_frm::checkRecord()
{
    // The start of the period must be a real date; a changed one also of the fiscal year, and
    // F10 in its box saves without leaving it, so check it as leaving would. An unchanged one
    // is kept as stored.
    const QString typedStart = Utility::trimBlanks(ebox(StartBox)->text());
    // The save button takes no focus, so a click on it can also arrive with the cursor still in
    // this box.
    const bool inStartBox = QApplication::focusWidget() == ebox(StartBox);
    const bool changed = typedStart != Utility::trimBlanks(storedStart_);
    // An unchanged start from another year passes when the focus is elsewhere, so the other
    // company data can still be saved. The blank test on start matters because Register stores
    // that field as sTuki.
    if (!isValidYmd(typedStart) || inStartBox || (changed && !isTargetYear(typedStart))
        || Utility::trimBlanks(start->text()).isEmpty()) {
        if (!settleFiscalStart())
            return false;
    }
    const int closingDay = int(Utility::valText(ebox(SimeBox)->text()));
    if (closingDay < 1 || closingDay > 31)
        return refuseField(ebox(SimeBox), NoClosingDayMessage);
    for (int k = 0; k < 4; ++k) {
        // Zero counts as not chosen, so each entry in these four combos needs a nonzero value to
        // be accepted.
        if (Utility::cboxValue(cbox(k)).toLong() == 0)
            return refuseField(cbox(k), missingMessage(k));
    }
    if (!Utility::hasValue(Value(ebox(RateBox)->text())))
        return refuseField(ebox(RateBox), NoRateMessage);
    for (int box : {YearBox, MonthBox, DayBox}) {
        if (Utility::valText(ebox(box)->text()) == 0)
            return refuseField(ebox(box), NoSwitchDateMessage);
    }
    if (!Utility::hasValue(Value(ebox(NewRateBox)->text())))
        return refuseField(ebox(NewRateBox), NoRateMessage);
    return true;
}

// Returns true only after both tables are written; callers close or clear the form on that result.
bool Kaisya_frm::Register(const QString& /*pMode*/)
{
    // A cleared screen (F1 in a combo) must not blank the one company row or the tax rate.
    if (!checkRecord())
        return false;

    // Cuts the text to the box's maximum length before it goes to the table.
    auto text = [this](int box) { return dbAccess::blankIfEmpty(Value(Utility::cutToMaxLength(ebox(box)))); };
    auto cur = [this](int box) { return Value(Utility::toCur(ebox(box)->text())); };
    // The tax values are read once, before the save, so what is written and what goes into Global
    // afterwards are the same.
    const QDate switchDate = Utility::readDate(ebox(YearBox), ebox(MonthBox), ebox(DayBox));
    const Currency rate = Utility::toCur(ebox(RateBox)->text());
    const Currency newRate = Utility::toCur(ebox(NewRateBox)->text());

    entry::SaveSteps steps;
    // The step captures locals by reference, which holds because saveWithRetry runs it before this
    // method returns.
    steps.write = [&] {
        // Rereads the row first, so each run of the step decides between adding and editing on the
        // current table.
        myrs.requery();
        if (myrs.eof())
            myrs.addNew();   // the row is made at installation; without it, saving makes it
        else
            myrs.edit();
        for (const auto& f : HeadTexts)
            myrs.setField(QString::fromLatin1(f.name), text(f.box));
        // Taken from the derived month field rather than from SKai, so a closing day that moved
        // the first month is reflected here.
        myrs.setField(QStringLiteral("sTuki"), Value::int16(Utility::toInt(start->text())));
        myrs.setField(QStringLiteral("Ki"), Value::int16(Utility::toInt(ebox(KiBox)->text())));
        myrs.setField(QStringLiteral("SKai"), text(StartBox));
        myrs.setField(QStringLiteral("EKai"), text(EndBox));
        myrs.setField(QStringLiteral("Sime"), cur(SimeBox));
        myrs.setField(QStringLiteral("sDate"), cur(PayDayBox));
        const char* choices[] = {"Zeituuchi", "HsuType", "Hsu", "Hiz"};
        for (int k = 0; k < 4; ++k)
            myrs.setField(QString::fromLatin1(choices[k]), Utility::cboxValue(cbox(k)));
        for (int k = 0; k < 5; ++k)
            myrs.setField(QStringLiteral("Kake") + QString::number(k + 1), cur(FirstRankBox + k));
        // Only the current rate belongs to Com; the rate that follows it and the switch date go to
        // UserOP below.
        myrs.setField(QStringLiteral("Zeiritu"), Value(rate));
        for (int k = 0; k < 4; ++k)
            myrs.setField(QStringLiteral("Bank") + QString::number(k + 1), text(BankBox[k]));
        for (int k = 0; k < 4; ++k)
            myrs.setField(QStringLiteral("Mise") + QString::number(k + 1), text(BankBox[k] + 1));
        for (int k = 0; k < 4; ++k)
            myrs.setField(QStringLiteral("shurui") + QString::number(k + 1), Utility::cboxValue(cbox(4 + k)));
        for (int k = 0; k < 4; ++k)
            myrs.setField(QStringLiteral("koza") + QString::number(k + 1), text(BankBox[k] + 2));
        myrs.update();

        dao::Recordset op = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM UserOP"));
        // UserOP keeps one row per code with its value as text: the date as yyyyMMdd and the rate
        // as plain numeric text.
        const std::pair<int, QString> rows[] = {
            {SwitchDateCode, ymd(switchDate)},
            {NewRateCode, Utility::numericText(ebox(NewRateBox)->text())},
        };
        for (const auto& [code, contents] : rows) {
            // A code without a row gets one, so both settings are stored even when UserOP starts
            // out without them.
            if (op.findFirst(QStringLiteral("Code = ?"), {Value(code)})) {
                op.edit();
            } else {
                op.addNew();
                op.setField(QStringLiteral("Code"), Value::int16(int16_t(code)));
            }
            op.setField(QStringLiteral("contents"), Value(contents));
            op.update();
        }
        op.close();
    };
    if (!entry::saveWithRetry(dbAccess::gDB, steps, myrs))
        return false;

    // Reached only after a successful save. The saved start becomes the new reference for
    // "unchanged", and a failed save leaves this and the tax values in Global as they were.
    storedStart_ = ebox(StartBox)->text();
    Global::gZeiChangeDate = switchDate;
    Global::gZeiritu = rate;
    Global::gNewZeiritu = newRate;
    return true;
}

// --- events ------------------------------------------------------------------------------------

void Kaisya_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // The key is mapped first, so all tests below and the base class work on the mapped code.
    // Setting KeyCode to 0 marks a key as used up.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (Index == NameBox && KeyCode == ui::key::Enter && !Utility::hasValue(Value(ebox(NameBox)->text()))) {
        KeyCode = 0;   // the company name may not be left empty
        return;
    }
    if (KeyCode == ui::key::F1) {
        KeyCode = 0;   // no clearing from a text box
        return;
    }
    if (KeyCode == ui::key::F10) {
        // Save and close; a save that failed keeps the screen and what it shows.
        KeyCode = 0;
        if (bureau.Action(QStringLiteral("REGISTER")))
            bureau.Action(QStringLiteral("CLOSE"));
        return;
    }
    // Redraws the date with its weekday, then lets the base class handle Enter as in other boxes.
    if (Index == DayBox && KeyCode == ui::key::Enter)
        showSwitchDate(Utility::readDate(ebox(YearBox), ebox(MonthBox), ebox(DayBox)));
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void Kaisya_frm::ebox_LostFocus(int Index)
{
    // The base class handling runs first, so the period is worked out from the text it leaves in
    // the box.
    EntryHost::ebox_LostFocus(Index);
    if (Index == StartBox)
        settleFiscalStart();
    else if (Index == EndBox)
        fin->setText(mid(ebox(EndBox)->text(), 4, 2));
}

void Kaisya_frm::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == ui::key::Enter) {
        KeyCode = 0;
        // Unlike F10, Enter here clears the screen and unloads the form directly; if the save
        // fails, neither happens and the entries remain.
        if (bureau.Action(QStringLiteral("REGISTER"))) {
            bureau.Action(QStringLiteral("CLEAR"));
            unload();
        }
    } else if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        bureau.moveLastItem();
    }
}

void Kaisya_frm::Command_Click(int Index)
{
    if (Index == 0) {
        bureau.Action(QStringLiteral("CLOSE"));
    } else if (Index == 2) {
        // Same path as F10 in a text box: the form closes only if the save succeeded.
        if (bureau.Action(QStringLiteral("REGISTER")))
            bureau.Action(QStringLiteral("CLOSE"));
    }
}

void Kaisya_frm::Form_Unload(bool& /*cancel*/)
{
    // Ends the recordset opened in the constructor, which Display and Register share.
    myrs.close();
}
