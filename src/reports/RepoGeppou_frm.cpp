/*
 * Produces a monthly product sheet: one row per product key and unit price, with a quantity for
 * each day of a closing period. The geppou functions turn month and closing day into a Period, and
 * collect sums the sales lines by SQL and pivots them into a Record that both the grid and the
 * printout use. For printing, printRuns expands the boxes into customer and destination pairs, and
 * printOne prints each pair that has rows. While the engine runs, alpha reads the current Record
 * through two member pointers that printOne sets and clears. The Excel export takes the grid as it
 * stands.
 */
#include "reports/RepoGeppou_frm.h"

#include "common/Global.h"
#include "common/SysFunc.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "dao/Recordset.h"
#include "entry/Help_frm.h"
#include "print/GRD.h"
#include "print/Session.h"
#include "reports/BillingAccount.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

using namespace ui::key;

namespace {

// Indexes into ebox, in the order in which Enter and Up walk the boxes; ebox_KeyDown relies on
// neighbours being one apart and on BreakdownBox being the last.
constexpr int MonthBox = 0;
constexpr int DayBox = 1;
constexpr int CustomerBox = 2;
constexpr int DestinationBox = 3;
constexpr int BreakdownBox = 4;

// Two leading columns, 31 day columns and three closing ones make 36. Day k of the period is in
// column k + 1, so day 1 is column 2 and day 31 is column 32, just before QuantityCol.
constexpr int Cols = 36;
constexpr int FirstDayCol = 2;
constexpr int QuantityCol = 33;
constexpr int PriceCol = 34;
constexpr int AmountCol = 35;
const QString AmountMask = QStringLiteral("##,###,###");

QString numberText(double v)
{
    return Utility::trimVar(Value(v));
}

QString numberText(Currency v)
{
    return Utility::trimVar(Value(v));
}

} // namespace

namespace geppou {

// Turns month and closing day into first and last date. Numbers outside 16 bits return the unset
// Period before the casts below, which would otherwise wrap: 65540 would become month 4.
Period period(int month, int closingDay)
{
    Period p;
    if (month < -32768 || month > 32767 || closingDay < -32768 || closingDay > 32767)
        return p;
    // Months before the first month of the business year fall in the next calendar year. With
    // gNendo 2024 and gFirstMonth 4, month 3 belongs to 2025 and month 4 to 2024.
    const int year = month < Global::gFirstMonth ? Global::gNendo + 1 : Global::gNendo;
    QDate first, last;
    if (Utility::closingPeriod(int16_t(year), int16_t(month), int16_t(closingDay), first, last)) {
        p.first = first;
        p.last = last;
    }
    return p;
}

// Tells three cases apart. The cell is blank past the period's end or when no row at all has lines
// on that date, "0" when other rows have lines but this one has none, and otherwise the quantity.
QString Record::dayCell(const Row& row, int k) const
{
    const QDate d = period.day(k);
    if (d > period.last || !dates.count(d))
        return QString();
    auto it = row.days.find(d);
    return it == row.days.end() ? QStringLiteral("0") : numberText(it->second);
}

// Builds one string of 31 cells whatever the length of the period. Dates past the end are not in
// row.days, because collect reads nothing beyond the period, so they too print as zero.
QString Record::dayQuantities(const Row& row) const
{
    QString text;
    for (int k = 1; k <= 31; ++k) {
        auto it = row.days.find(period.day(k));
        // "##0": a day without lines prints "  0", not blanks.
        text += Utility::fmtRightFit(Value(it == row.days.end() ? 0.0 : it->second), QStringLiteral("##0"));
    }
    return text;
}

// The heading over the dayQuantities string. Both use a three-place mask per day, which keeps the
// day numbers above their cells; changing one mask means changing the other. The numbers are
// calendar days, so a period from the 21st to the 20th starts with 21.
QString Record::dayCaption() const
{
    QString text;
    for (int k = 1; k <= period.days(); ++k)
        text += Utility::fmtRight(Value(period.day(k).day()), QStringLiteral("###"));
    return text;
}

// Builds the query whose row order collect depends on. FIRST_VALUE takes the product name from the
// earliest line of each key and price, over all days, so each day's row carries the same name and
// MIN merely picks it out of the group.
QString collectSql(const Filter& f)
{
    // With breakdown each full product code is its own key; without it, codes that agree in their
    // first 11 characters are added together.
    const QString key = f.breakdown ? QStringLiteral("Dud.HinCode")
                                    : QStringLiteral("SUBSTR(Dud.HinCode, 1, 11)");
    // ?1 and ?2 the period, ?3 the customer, ?4 the destination.
    const QString period = QStringLiteral("Dud.Hizuke >= ?1 AND Dud.Hizuke < ?2");
    // The period is half open: ?2 is the day after the last one, so a line on the last day counts
    // even if its date text carries a time. The numbered parameters let the same condition appear
    // twice in the customer query without binding the dates twice.
    QString from = QStringLiteral("Dud");
    QString where = QStringLiteral("Dud.Dno > 0 AND ") + period;
    // In SQLite the unary plus in front of Dno keeps that term from being used for an index, which
    // leaves the choice of index to the other conditions.
    if (f.customer != 0) {
        // The customer's bill, as its ledger counts it: its own slips and its destinations billed
        // through it, or the one destination.
        from = QStringLiteral("(%1) Dud").arg(reports::customerBillLines(
            QStringLiteral("Dud.*"), QStringLiteral("?3"), f.destination != 0 ? QStringLiteral("?4") : QString(),
            QStringLiteral("+Dur.Dno > 0 AND ") + period, QStringLiteral("+Dud.Dno > 0 AND ") + period));
        where = QStringLiteral("1");
    }
    // One row per key, unit price and date; the pivot into days happens below. Product codes
    // compare without regard to case, as everywhere.
    return QStringLiteral(
        "SELECT aKey, UTanka, aDay, SUM(Suu) AS tSuu, SUM(UGaku) AS tGaku, MIN(aNamae) AS aNamae FROM ("
        "SELECT %1 COLLATE NOCASE AS aKey, Dud.UTanka AS UTanka, SUBSTR(Dud.Hizuke, 1, 10) AS aDay, "
        "Dud.Suu AS Suu, Dud.UGaku AS UGaku, "
        "FIRST_VALUE(Dud.HinNamae) OVER (PARTITION BY %1 COLLATE NOCASE, Dud.UTanka "
        "ORDER BY Dud.Hizuke, Dud.EigCode, Dud.Dno, Dud.Eda) AS aNamae "
        "FROM %2 WHERE %3) "
        "GROUP BY aKey COLLATE NOCASE, UTanka, aDay ORDER BY aKey COLLATE NOCASE, UTanka, aDay")
        .arg(key, from, where);
}

// Pivots the query's rows, one per key, price and day, into one Row per key and price. Since they
// arrive sorted, comparing with the last Row is enough: key A at 100 on two days gives one Row
// with two days, and A at 120 starts another. A period that is not valid gives a Record without
// rows.
Record collect(const Period& p, const Filter& f)
{
    Record rec;
    rec.period = p;
    if (!p.valid())
        return rec;

    // The values must follow the ?1 to ?4 numbering of collectSql, and the conditions below must
    // mirror its own: ?3 exists only with a customer, ?4 only with a customer and a destination.
    dao::Params params{Value(p.first), Value(p.last.addDays(1))};
    if (f.customer != 0) {
        params.push_back(Value(f.customer));
        if (f.destination != 0)
            params.push_back(Value(f.destination));
    }
    dao::Recordset rs = dbAccess::gDB.openRecordset(collectSql(f), params);
    // Money is read as Currency, so the price comparison that separates the rows and the amount
    // sums do not work on doubles.
    rs.setFieldType(QStringLiteral("UTanka"), dao::FieldType::Currency);
    rs.setFieldType(QStringLiteral("tGaku"), dao::FieldType::Currency);
    for (; !rs.eof(); rs.moveNext()) {
        const QString k = dbAccess::nzStr(rs.field(QStringLiteral("aKey"))).toText();
        const Currency price = dbAccess::nzNum(rs.field(QStringLiteral("UTanka"))).toCurrency();
        // The key is compared without case, as in the query's grouping. Two days of one product
        // may return the code in different case, and an exact comparison would split them into two
        // rows.
        if (rec.rows.empty() || rec.rows.back().price != price
            || rec.rows.back().key.compare(k, Qt::CaseInsensitive) != 0) {
            Row r;
            r.key = k;
            r.name = dbAccess::nzStr(rs.field(QStringLiteral("aNamae"))).toText();
            r.price = price;
            rec.rows.push_back(std::move(r));
        }
        Row& r = rec.rows.back();
        const double q = dbAccess::nzNum(rs.field(QStringLiteral("tSuu"))).toDouble();
        // Dates may be written with slashes: "2024/04/05" becomes "2024-04-05", which the ISO
        // parser accepts.
        const QDate d = QDate::fromString(rs.field(QStringLiteral("aDay")).toText().left(10).replace(u'/', u'-'),
                                          Qt::ISODate);
        r.quantity += q;
        r.amount += dbAccess::nzNum(rs.field(QStringLiteral("tGaku"))).toCurrency();
        // A line whose date cannot be parsed still counts in the row's quantity and amount, but in
        // no day column.
        if (d.isValid()) {
            r.days[d] += q;
            rec.dates.insert(d);
        }
    }
    return rec;
}

// Lists what to print. A given customer is one run. Otherwise each customer with this closing day
// is expanded: take one with destinations 1, 2 and 3, of which 2 is billed separately. Destination
// 0 gives the customer itself and 2; any other value, such as the -1 named on the screen, gives 1,
// 2 and 3.
std::vector<Run> printRuns(int closingDay, int32_t customer, int32_t destination)
{
    if (customer != 0)
        return {{customer, destination}};
    std::vector<Run> runs;
    const dao::Database& db = dbAccess::gDB;
    dao::Recordset tor = db.openRecordset(QStringLiteral("SELECT Code FROM Tor WHERE Sime = ? ORDER BY Code"),
                                          {Value(closingDay)});
    for (; !tor.eof(); tor.moveNext()) {
        const int32_t code = tor.field(QStringLiteral("Code")).toLong();
        if (destination == 0) {
            runs.push_back({code, 0});
            dao::Recordset nou = db.openRecordset(
                QStringLiteral("SELECT Code FROM Nou WHERE TorCode = ? AND SeiFlag = 2 ORDER BY Code"),
                {Value(code)});
            for (; !nou.eof(); nou.moveNext())
                runs.push_back({code, nou.field(QStringLiteral("Code")).toLong()});
            continue;
        }
        dao::Recordset nou = db.openRecordset(
            QStringLiteral("SELECT Code FROM Nou WHERE TorCode = ? ORDER BY Code"), {Value(code)});
        // A customer without destinations would drop out of the listing by destination, so it gets
        // a run of its own.
        if (nou.eof())
            runs.push_back({code, 0});
        for (; !nou.eof(); nou.moveNext())
            runs.push_back({code, nou.field(QStringLiteral("Code")).toLong()});
    }
    return runs;
}

// "Getudo >= 0" lets TtoD_Key find the row instead of a search of all of the month's rows.
const QString MonthTotalsSql = QStringLiteral("SELECT KTotal, ZeiGaku FROM TtoD WHERE TorCode = ? AND NouCode = ? "
                                              "AND EigCode = ? AND Getudo = ? AND Getudo >= 0");

// Reads the sales and tax totals stored for the run, office and month instead of adding up the
// lines. No stored row gives nullopt, and script then leaves the totals out of the heading.
std::optional<MonthTotals> monthTotals(const Run& run, int16_t office, int month)
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        MonthTotalsSql,
        {Value(run.customer), Value(run.destination), Value(int(office)), Value(month)});
    if (rs.eof())
        return std::nullopt;
    rs.setFieldType(QStringLiteral("KTotal"), dao::FieldType::Currency);
    rs.setFieldType(QStringLiteral("ZeiGaku"), dao::FieldType::Currency);
    return MonthTotals{dbAccess::nzNum(rs.field(QStringLiteral("KTotal"))).toCurrency(),
                       dbAccess::nzNum(rs.field(QStringLiteral("ZeiGaku"))).toCurrency()};
}

// Builds the engine's layout lines in the order in which they are passed on. The last <SIZE> comes
// after the optional totals block, so the setting in force for the table is the same with and
// without totals.
QStringList script(const QString& heading, const std::optional<MonthTotals>& totals)
{
    QStringList lines{QStringLiteral("<AREA>20640,16080"), QStringLiteral("<FONT>ＭＳ 明朝"),
                      QStringLiteral("<SIZE>16"), QStringLiteral("<FREE>2880,120,販売商品月次控"),
                      QStringLiteral("<FREE>5600,120,") + heading};
    if (totals) {
        // The third figure is not stored but added here: sales 1000 and tax 100 print 1100.
        lines << QStringLiteral("<SIZE>11")
              << QStringLiteral("<FREE>5000,600,当月売上　") + Utility::fmtRightFit(Value(totals->sales), AmountMask)
              << QStringLiteral("<FREE>8000,600,消費税額　")
                     + Utility::fmtRightFit(Value(totals->tax), QStringLiteral("###,###"))
              << QStringLiteral("<FREE>11000,600,税込売上額　")
                     + Utility::fmtRightFit(Value(totals->sales + totals->tax), AmountMask);
    }
    lines << QStringLiteral("<LOCATE>0,1200") << QStringLiteral("<DTPOS>") << QStringLiteral("<ZOUBUN>240")
          << QStringLiteral("<DTCNT>50") << QStringLiteral("<SIZE>12");
    return lines;
}

} // namespace geppou

const QString RepoGeppou_frm::NothingMessage = QStringLiteral("対象がありません。");
const QString RepoGeppou_frm::NoMonthMessage = QStringLiteral("月度が記入されていません。");
const QString RepoGeppou_frm::NoDayMessage = QStringLiteral("締日が記入されていません。");
const QString RepoGeppou_frm::ExcelName = QStringLiteral("販売商品月次控え");

RepoGeppou_frm::RepoGeppou_frm()
{
    setCaption(QStringLiteral("販売商品月次控"));
    ui::setTwips(this, 0, 0, 15900, 9000);
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);

    Title = new ui::Lintel(QStringLiteral("販売商品月次控"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);

    auto addBox = [&](int index, int left, int top, int width) {
        auto* box = ebox.add(index, new QLineEdit(this));
        box->setFont(gothic);
        box->setAlignment(Qt::AlignRight);
        ui::setTwips(box, left, top, width, 300);
        return box;
    };
    auto addLabel = [&](const QString& text, int left, int top, int width) {
        auto* label = new QLabel(text, this);
        label->setFont(gothic);
        ui::setTwips(label, left, top, width, 300);
        return label;
    };
    auto addCaption = [&](const QString& text, int top) {
        auto* caption = new ui::Lintel(text, this);
        caption->setFont(gothic);
        ui::setTwips(caption, 240, top, 960, 300);
    };

    addBox(MonthBox, 240, 720, 480);
    addLabel(QStringLiteral("月"), 780, 720, 300);
    addBox(DayBox, 1200, 720, 480);
    addLabel(QStringLiteral("日 締分"), 1740, 720, 900);

    addCaption(QStringLiteral("得意先"), 1140);
    addBox(CustomerBox, 1320, 1140, 1080);
    sTorNamae = addLabel(QString(), 2520, 1140, 3600);
    sTorNamae->setObjectName(QStringLiteral("sTorNamae"));
    addLabel(QStringLiteral("０：全て"), 6240, 1140, 1200);

    addCaption(QStringLiteral("納入先"), 1560);
    addBox(DestinationBox, 1320, 1560, 1080);
    sNouNamae = addLabel(QString(), 2520, 1560, 3600);
    sNouNamae->setObjectName(QStringLiteral("sNouNamae"));
    addLabel(QStringLiteral("全ての得意先を印刷する時に-１で、納入先ごとに印刷。"), 6240, 1560, 6000);

    addCaption(QStringLiteral("商品分解"), 1980);
    addBox(BreakdownBox, 1320, 1980, 480);
    addLabel(QStringLiteral("０：しない　１：する"), 1920, 1980, 2400);

    Command = new QPushButton(QStringLiteral("表示"), this);
    Command->setObjectName(QStringLiteral("Command"));
    Command->setAutoDefault(false);
    Command->setFont(gothic);
    ui::setTwips(Command, 4680, 1920, 1440, 420);

    List = new ui::Grid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setFont(ui::classicFont(ui::font::Gothic, 9));
    // The grid's font follows the global scale, as do the column widths, which setWidths passes
    // through scaledTwips.
    List->setFontSize(9 * Global::gScale.toDouble());
    ui::setTwips(List, 240, 2460, 15420, 5700);

    message = new ui::Lintel(QStringLiteral("ESC：戻る　Ｆ９：印刷　Ｆ１０：エクセル"), this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(gothic);
    ui::setTwips(message, 240, 8280, 6000, 300);
    message2 = new ui::Lintel(QStringLiteral("得意先コードに０を入れて印刷すればそれぞれの得意先で印刷されます。"), this);
    message2->setFont(gothic);
    ui::setTwips(message2, 6360, 8280, 9300, 300);

    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    // The hourglass is tied to the scope, so it ends on each way out of showList.
    ui::onClick(Command, [this] {
        ui::HourglassScope hourglass;
        showList();
    });

    // Must stay last, because it clears the boxes and name labels and sets up the grid, all of
    // which have to exist.
    initGrid();
}

// Resets the screen to its empty state: boxes and names cleared, and the grid cut to its heading
// row with blank day headings. The day numbers depend on the period, so showList writes them.
void RepoGeppou_frm::initGrid()
{
    for (int i = 0; i < 5; ++i)
        ebox(i)->clear();
    sTorNamae->clear();
    sNouNamae->clear();
    List->setCols(Cols);
    List->setRows(1);
    List->setTextMatrix(0, 0, QStringLiteral("コード"));
    List->setTextMatrix(0, 1, QStringLiteral("商 品 名"));
    for (int c = FirstDayCol; c < QuantityCol; ++c)
        List->setTextMatrix(0, c, QStringLiteral(" "));
    List->setTextMatrix(0, QuantityCol, QStringLiteral("数量"));
    List->setTextMatrix(0, PriceCol, QStringLiteral("単価"));
    List->setTextMatrix(0, AmountCol, QStringLiteral("金額"));
    for (int c = FirstDayCol; c < Cols; ++c)
        List->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    setWidths();
}

// Restores the base widths. widenToFit can only widen, so without this reset the columns would
// keep the width of an earlier, wider list.
void RepoGeppou_frm::setWidths()
{
    for (int c = 0; c < Cols; ++c) {
        const int twips = c == 0 ? 1000 : c == 1 ? 2000 : c < QuantityCol ? 300 : c == AmountCol ? 1000 : 800;
        List->setColWidthTwips(c, SysFunc::scaledTwips(twips));
    }
}

void RepoGeppou_frm::widenToFit()
{
    // A day of 1200 or a long code does not fit its column: the screen shows it whole.
    const QFontMetrics fm(List->font());
    // Measures from row 1, so headings do not count, and adds 8 pixels of margin. A column without
    // any text has need 0 and keeps its width.
    for (int c = 0; c < Cols; ++c) {
        int need = 0;
        for (int r = 1; r < List->rows(); ++r)
            need = std::max(need, fm.horizontalAdvance(List->textMatrix(r, c)));
        const int twips = ui::pixelsToTwips(need + 8);
        if (need > 0 && twips > List->colWidthTwips(c))
            List->setColWidthTwips(c, twips);
    }
}

void RepoGeppou_frm::clearScreen()
{
    initGrid();
    Utility::selectAllText(ebox(MonthBox));
}

int RepoGeppou_frm::boxNumber(int index) const
{
    return Utility::toLng(ebox(index)->text());
}

geppou::Period RepoGeppou_frm::boxPeriod() const
{
    return geppou::period(boxNumber(MonthBox), boxNumber(DayBox));
}

// Checks only that month and closing day are filled in. Values that give no valid period lead to
// an empty Record, and so to the same message as a period without sales.
void RepoGeppou_frm::showList()
{
    if (!Utility::hasValue(Value(ebox(MonthBox)->text()))) {
        Utility::alertBox(NoMonthMessage);
        Utility::selectAllText(ebox(MonthBox));
        return;
    }
    if (!Utility::hasValue(Value(ebox(DayBox)->text()))) {
        Utility::alertBox(NoDayMessage);
        Utility::selectAllText(ebox(DayBox));
        return;
    }
    // Done before the query, so an error or an empty result leaves no rows of the former list on
    // screen.
    List->setRows(1);
    setWidths();
    geppou::Record rec;
    try {
        // The destination counts only together with a customer. With customer 0 it is passed as 0,
        // because -1 in that box is a choice for printing.
        const int32_t customer = boxNumber(CustomerBox);
        rec = geppou::collect(boxPeriod(), {customer, customer == 0 ? 0 : boxNumber(DestinationBox),
                                            boxNumber(BreakdownBox) != 0});
    } catch (const dao::DbError& e) {
        // Without a damage text for this error, the message shows the error number.
        const QString damage = dbAccess::damageMessage(e);
        Utility::alertBox(damage.isEmpty() ? QStringLiteral("エラー") + QString::number(e.number()) : damage);
        return;
    }
    if (rec.empty()) {
        Utility::alertBox(NothingMessage);
        return;
    }
    const geppou::Period& p = rec.period;
    // Day k goes to column k + 1. A 30-day period leaves the 31st heading blank, which also
    // overwrites a number from a longer period shown before.
    for (int k = 1; k <= 31; ++k)
        List->setTextMatrix(0, k + 1, k <= p.days() ? QString::number(p.day(k).day()) : QStringLiteral(" "));

    const int n = int(rec.rows.size());
    // One heading row, n product rows and one totals row: 3 products make 5 rows, with the totals
    // in row 4.
    List->setRows(n + 2);
    double quantity = 0;
    Currency amount;
    for (int r = 1; r <= n; ++r) {
        const geppou::Row& row = rec.rows[size_t(r - 1)];
        List->setTextMatrix(r, 0, Utility::stripZeros(Value(row.key)));
        List->setTextMatrix(r, 1, row.name);
        for (int k = 1; k <= 31; ++k)
            List->setTextMatrix(r, k + 1, rec.dayCell(row, k));
        List->setTextMatrix(r, QuantityCol, numberText(row.quantity));
        List->setTextMatrix(r, PriceCol, numberText(row.price));
        List->setTextMatrix(r, AmountCol, Utility::fmtRight(Value(row.amount), AmountMask));
        // The running total is rounded to a whole number after each row, halves to the even
        // neighbour under the default rounding mode: 1.5 gives 2, and a following 1 gives 3. The
        // quantities in the rows themselves are not rounded.
        quantity = std::nearbyint(quantity + row.quantity);
        amount += row.amount;
    }
    List->setTextMatrix(n + 1, 1, QStringLiteral("合計"));
    List->setTextMatrix(n + 1, QuantityCol, numberText(quantity));
    List->setTextMatrix(n + 1, AmountCol, Utility::fmtRight(Value(amount), AmountMask));
    widenToFit();
}

// Answers the engine's "@" columns for the row it is on. The row's position serves as the index
// into the Record, so printOne must add its rows in the Record's order. Outside a run the pointers
// are null and the answer is an empty Value.
Value RepoGeppou_frm::alpha(int16_t index)
{
    if (!printRecord_ || !printRows_ || printRows_->eof())
        return Value();
    const geppou::Row& row = printRecord_->rows.at(size_t(printRows_->position()));
    switch (index) {
    case 0:
        return Value(Utility::stripZeros(Value(row.key)));
    case 1:
        return Value(printRecord_->dayQuantities(row));
    case 2:
        // The printed unit price is amount divided by quantity, not the stored price, so 1000 over
        // 8 pieces prints 125. Lines that cancel out to quantity 0 would divide by zero and get 0
        // instead.
        if (row.quantity == 0)
            return Value(0);
        return Value(row.amount / Currency::fromDouble(row.quantity));
    default:
        return Value();
    }
}

// Prints one customer or destination as an engine run of its own, inside the session printSelected
// has opened. Without rows it returns false before touching the engine, so such a run prints
// nothing.
bool RepoGeppou_frm::printOne(const geppou::Run& run, const geppou::Period& period, bool breakdown)
{
    const geppou::Record rec = geppou::collect(period, {run.customer, run.destination, breakdown});
    if (rec.empty())
        return false;
    // These names are what the Field entries further down refer to, so a change here must be made
    // there as well.
    print::MemoryRows rows({QStringLiteral("aHinCode"), QStringLiteral("aNamae"), QStringLiteral("tSuuT"),
                            QStringLiteral("tGaku")});
    for (const geppou::Row& r : rec.rows)
        rows.addRow({Value(r.key), Value(r.name), Value(r.quantity), Value(r.amount)});

    QString heading = options::getNamae(QStringLiteral("Tor"), run.customer) + QStringLiteral(" 様 ");
    if (run.destination != 0)
        heading += options::getNouNamae(run.customer, run.destination) + QStringLiteral(" 分");
    // Uses the month as typed, while the rows come from the period derived from it.
    const auto totals = geppou::monthTotals(run, Global::gEigCode, boxNumber(MonthBox));

    auto& pb = print::PB();
    pb.Init();
    pb.Opt.NoPageTotal = true;
    print::RunBinding binding(rows, this);
    printRecord_ = &rec;
    printRows_ = &rows;
    // rec and rows are locals, so the member pointers must not outlive this call. The destructor
    // clears them on return and also when the engine throws; being declared after both, it runs
    // before they are destroyed.
    struct Release {
        RepoGeppou_frm* f;
        ~Release()
        {
            f->printRecord_ = nullptr;
            f->printRows_ = nullptr;
        }
    } release{this};
    // A Field "@n" is answered by alpha(n), and the others are read from rows by name. The day
    // column's 96 places hold the 31 cells of three, 93 in all.
    const struct {
        QString caption;
        const char* field;
        const char* kind;
        const char* format;
    } columns[] = {
        {QStringLiteral("商品コード"), "@0", "S", "10"},
        {QStringLiteral("商品名"), "aNamae", "S", "20"},
        {rec.dayCaption(), "@1", "S", "96"},
        {QStringLiteral("個数"), "tSuuT", "N", "##,###"},
        {QStringLiteral("単価"), "@2", "N", "##,###"},
        {QStringLiteral("金額"), "tGaku", "N", "###,###"},
    };
    for (const auto& c : columns) {
        print::PrintColumn col;
        // Has to come before the assignments, since it resets the column definition.
        pb.ClearColDef(col);
        col.Caption = c.caption;
        col.Field = QString::fromUtf8(c.field);
        col.Kind = QString::fromUtf8(c.kind);
        col.Format = QString::fromUtf8(c.format);
        col.Gap = 120;
        pb.AddColumn(col);
    }
    for (const QString& line : geppou::script(heading, totals))
        pb.AddLine(line);
    pb.Run();
    return true;
}

// The runs are worked out before the session is opened, so a database error there starts no print
// session. One session then covers every run, and the first exception ends the whole job with a
// message.
void RepoGeppou_frm::printSelected()
{
    bool printed = false;
    try {
        const geppou::Period period = boxPeriod();
        const bool breakdown = boxNumber(BreakdownBox) != 0;
        const auto runs = geppou::printRuns(boxNumber(DayBox), boxNumber(CustomerBox), boxNumber(DestinationBox));
        print::Session session(QStringLiteral("販売商品月次控"), /*withDialog=*/false);
        // printOne stands on the left of || so that it is called for each run; the other way
        // round, the first printed run would stop the rest.
        for (const geppou::Run& run : runs)
            printed = printOne(run, period, breakdown) || printed;
    } catch (const std::exception& e) {
        print::showRunError(e);
        return;
    }
    // Shown once, and only if no run had rows; single customers without sales are passed over
    // silently.
    if (!printed)
        Utility::alertBox(NothingMessage);
}

// The map names the columns to treat as numbers: days, quantity and price, and the amount with its
// mask. Code and name are not in it.
void RepoGeppou_frm::toExcel()
{
    std::map<int, QString> numeric;
    for (int c = FirstDayCol; c < AmountCol; ++c)
        numeric[c] = QString();
    numeric[AmountCol] = AmountMask;
    print::GRD::ToExcel(*List, ExcelName, numeric);
}

void RepoGeppou_frm::doFuncKey(int keyCode)
{
    switch (keyCode) {
    case F1: clearScreen(); break;
    case F9: printSelected(); break;
    case F10: toExcel(); break;
    default: break;
    }
}

// Lets the user pick a code from a modal list; for a destination the list is set up with the
// customer now in its box. On cancel the key is used up and the box stays unchanged. On a choice
// the key becomes Enter, so ebox_KeyDown goes on as if the code had been typed and confirmed.
void RepoGeppou_frm::lookup(int index, int& keyCode)
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    if (index == CustomerBox)
        help->Init(QStringLiteral("Tor"), QStringLiteral("ALL"), QString());
    else
        help->Init(QStringLiteral("Nou"), Utility::numericText(ebox(CustomerBox)->text()), QString());
    help->showModal();
    if (!help->ReceiveFlg) {
        keyCode = 0;
        return;
    }
    ebox(index)->setText(help->ReceiveValue);
    keyCode = Enter;
}

// F6 is handled before the switch because lookup may turn it into Enter. Names are looked up when
// Enter leaves the customer or destination box, so they do not follow the typing.
void RepoGeppou_frm::ebox_KeyDown(int index, int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    if (keyCode == F6 && (index == CustomerBox || index == DestinationBox))
        lookup(index, keyCode);
    switch (keyCode) {
    case Enter:
        keyCode = 0;
        if (index == CustomerBox)
            sTorNamae->setText(options::getNamae(QStringLiteral("Tor"), boxNumber(CustomerBox)));
        else if (index == DestinationBox)
            sNouNamae->setText(options::getNouNamae(boxNumber(CustomerBox), boxNumber(DestinationBox)));
        // The last box has no successor, so it leads to the button instead of index + 1.
        if (index == BreakdownBox)
            Command->setFocus();
        else
            Utility::selectAllText(ebox(index + 1));
        break;
    case Up:
        keyCode = 0;
        if (index > 0)
            Utility::selectAllText(ebox(index - 1));
        break;
    case Escape:
        keyCode = 0;
        unload();
        break;
    case Down:
        keyCode = 0;
        break;
    default:
        // Function keys are used up even if doFuncKey has no action for them. The code is copied
        // first because keyCode is set to 0 before the action starts.
        if (keyCode >= F1 && keyCode <= F12) {
            const int k = keyCode;
            keyCode = 0;
            doFuncKey(k);
        }
        break;
    }
}

// Escape closes the screen. Down is passed on with the function keys, matches no case in doFuncKey
// and is simply used up.
void RepoGeppou_frm::Command_KeyDown(int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
    } else if (keyCode == Down || (keyCode >= F1 && keyCode <= F12)) {
        const int k = keyCode;
        keyCode = 0;
        doFuncKey(k);
    }
}
