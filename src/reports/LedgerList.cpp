/*
 * Gathers the receipts or payments and the slip lines of a month or date range into a temporary
 * table Mei, and serves them as screen pages, a printed ledger and a workbook. The caller sets the
 * mode and choice first; openList then has fill run the statements of fillStatements and opens
 * listRs over the result. page, alpha, print and exportWorkbook all read through that one cursor,
 * so its position is shared state. Printing and exporting reopen the list oldest first and
 * afterwards newest first again. The header figures come separately, from the stored month row.
 */
#include "reports/LedgerList.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/dbAccessValues.h"
#include "print/Session.h"
#include "print/Workbook.h"
#include "reports/BillingAccount.h"

#include <QRegularExpression>

namespace reports {
namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

const QString HeaderMask = QStringLiteral("###,###,##0");

Currency cur(const dao::Recordset& rs, const char* field)
{
    return dbAccess::nzNum(rs.field(QString::fromLatin1(field))).toCurrency();
}

// Mei of this connection: a temporary table declared as the file's own, so the columns keep
// their CURRENCY and DATETIME types and the shared table is never touched.
void ensureMei(const dao::Database& db)
{
    // The main prefix reads the file's own declaration, even when this connection already has its
    // temporary Mei.
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = 'Mei'"));
    QString sql = rs.eof() ? QString() : rs.field(QStringLiteral("sql")).toText();
    rs.close();
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Without a Mei table in the file the text is empty and does not match, so the error is raised
    // here instead of running a meaningless statement.
    if (!sql.contains(head))
        throw dao::DbError(3078, QStringLiteral("Mei"));
    // "CREATE TABLE Mei (...)" becomes "CREATE TEMP TABLE IF NOT EXISTS Mei (...)", so later calls
    // on the same connection keep the table already made. SQLite resolves a plain table name to
    // the temporary one first, which is why the statements below can simply say Mei.
    sql.replace(head, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS "));
    db.execute(sql);
}

} // namespace

const QString LedgerList::NothingFound = QStringLiteral("対象がありません。");
const QString LedgerList::WorkbookName = QStringLiteral("元帳");

void LedgerList::setMode(const QString& mode)
{
    // Any mode other than "Tdc" counts as the supplier ledger.
    customers_ = mode == u"Tdc";
}

// Months before the first month of the business year belong to the next calendar year. With
// gFirstMonth 4 and gNendo 2023, month 4 gives 2023 and month 3 gives 2024.
int LedgerList::yearOfMonth(int month)
{
    return month < Global::gFirstMonth ? Global::gNendo + 1 : Global::gNendo;
}

QString LedgerList::title() const
{
    // In the Japanese calendar setting the year is counted from 1988: 2018 - 1988 = 30, shown as
    // 平成30年度.
    QString year;
    if (Global::gWareki == 1)
        year = text("平成") + Utility::trimVar(Value(Global::gNendo - 1988)) + text("年度 ");
    else
        year = Utility::trimVar(Value(Global::gNendo)) + text("年度");
    return year + (customers_ ? text("得意先元帳") : text("仕入先元帳"));
}

QString LedgerList::partnerName() const
{
    // Code 0 means all partners, so no name is looked up. The destination is added only for
    // customers, and only when one is chosen.
    if (choice.pTorCode == 0)
        return text("全てを選択");
    if (!customers_)
        return Utility::trimBlanks(options::getNamae(QStringLiteral("Sir"), choice.pTorCode));
    const QString name = Utility::trimBlanks(options::getNamae(QStringLiteral("Tor"), choice.pTorCode));
    if (choice.pNouCode == 0)
        return name;
    return name + u' ' + Utility::trimBlanks(options::getNouTenmei(choice.pTorCode, choice.pNouCode));
}

QString LedgerList::monthText() const
{
    return QString::number(choice.pMonth) + text("月度");
}

std::array<QString, 2> LedgerList::rangeTexts() const
{
    return {QString::number(choice.sTuki) + text("月") + QString::number(choice.sHi) + text("日"),
            QString::number(choice.eTuki) + text("月") + QString::number(choice.eHi) + text("日")};
}

QString LedgerList::periodText() const
{
    if (byDates()) {
        const auto r = rangeTexts();
        return r[0] + text(" より ") + r[1] + text(" まで");
    }
    return Utility::nendoText() + u' ' + monthText();
}

// The header figures are stored per month, so a date range has none. For a customer's destination
// they are shown only when options::isNouSeparate says so; with no destination chosen, or for
// suppliers, a month list shows them.
bool LedgerList::headerShown() const
{
    if (byDates())
        return false;
    return !customers_ || choice.pNouCode == 0 || options::isNouSeparate(choice.pTorCode, choice.pNouCode);
}

// Seven captions, in the same order as the figures of headerValues; change both together.
QStringList LedgerList::headerCaptions() const
{
    if (customers_)
        return {text("前回請求額"), text("入金額"), text("繰越金額"), text("売上金額"),
                text("返品値引等"), text("消費税額"), text("税込売掛残高")};
    return {text("前回仕入額"), text("支払額"), text("繰越金額"), text("仕入金額"),
            text("返品値引等"), text("消費税額"), text("税込買掛残高")};
}

// Destination 0 is part of the customer key and finds the row of the customer itself. The supplier
// table is searched without a destination.
LedgerList::Statement LedgerList::monthRowStatement() const
{
    // "Getudo >= 0" lets TtoD_Key find the row instead of a search of all of the month's rows.
    if (customers_)
        return {QStringLiteral("SELECT * FROM TtoD WHERE TorCode = ? AND NouCode = ? AND EigCode = ? AND Getudo = ?"
                               " AND Getudo >= 0"),
                {Value(choice.pTorCode), Value(choice.pNouCode), Value(Global::gEigCode), Value(choice.pMonth)}};
    return {QStringLiteral("SELECT * FROM TsiD WHERE SirCode = ? AND EigCode = ? AND Getudo = ?"),
            {Value(choice.pTorCode), Value(Global::gEigCode), Value(choice.pMonth)}};
}

std::optional<LedgerList::MonthRow> LedgerList::monthRow() const
{
    const dao::Database& db = dbAccess::gDB;
    const Statement st = monthRowStatement();
    dao::Recordset rs = db.openRecordset(st.sql, st.params);
    if (rs.eof())
        return std::nullopt;
    // HGaku, NGaku and KGaku are joined into one figure, which appears under the single caption
    // 返品値引等.
    return MonthRow{cur(rs, "Zenkaigaku"), cur(rs, "NTotal"), cur(rs, "Gaku"),
                    cur(rs, "HGaku") + cur(rs, "NGaku") + cur(rs, "KGaku"), cur(rs, "ZeiGaku")};
}

QStringList LedgerList::headerValues() const
{
    const auto m = monthRow();
    // No stored month gives seven dashes, so that it can be told from a month whose figures are
    // all 0.
    if (!m)
        return QStringList(7, QStringLiteral("-"));
    // Previous balance 100,000 less receipts 80,000 carries 20,000. With sales 50,000, returns
    // -5,000 and tax 4,500 the closing balance is 69,500. Returns are added as stored, so they
    // lower the balance only when they are negative.
    const Currency carried = m->z - m->n;
    QStringList v;
    for (const Currency& c : {m->z, m->n, carried, m->g, m->r, m->t, carried + m->g + m->r + m->t})
        v << Utility::fmtRight(Value(c), HeaderMask);
    return v;
}

// Returns exactly two statements in a fixed order, receipts or payments first and slip lines
// second. fill depends on it, since it marks the rows of the first before the second runs.
std::vector<LedgerList::Statement> LedgerList::fillStatements(const QDate& start, const QDate& end) const
{
    const bool dates = byDates();
    const bool one = choice.pTorCode != 0;
    const Value eig(Global::gEigCode);
    // One partner's rows come from its own index: the office, month and "Dno > 0" terms are
    // kept from steering SQLite into the office's or the month's rows (the unary +).
    const QString keep = one ? QStringLiteral("+") : QString();

    // Gives the period condition and at the same time pushes its values onto p. With positional
    // parameters it must be called where its text is appended, or the values no longer match their
    // question marks.
    auto period = [&](const QString& table, dao::Params& p) {
        if (dates) {
            // The end is exclusive and one day later, so entries with a time on the last day are
            // included: April 1 to 30 becomes >= April 1 and < May 1.
            p.push_back(Value(start));
            p.push_back(Value(end.addDays(1)));
            return QStringLiteral(" AND %1.Hizuke >= ? AND %1.Hizuke < ?").arg(table);
        }
        p.push_back(Value(choice.pMonth));
        return QStringLiteral(" AND %2%1.Getudo = ?").arg(table, keep);
    };
    std::vector<Statement> out;

    // Receipts or payments.
    {
        dao::Params p{eig};
        QString sql;
        if (customers_) {
            // Amount and text go into Ngaku and Nnaiyo at first; fill copies them into the columns
            // the list shows. Eda, the last sort key of the list, takes the kind instead of the
            // line number in a month list.
            sql = QStringLiteral("INSERT INTO Mei (Dno, Eda, Hizuke, Ngaku, Nnaiyo, Kubun, TorCode, EigCode, Getudo)"
                                 " SELECT Dny.Dno, %1, Dny.Hizuke, Dny.NGaku, Dny.Nnaiyo, Dny.Kubun, Dny.TorCode,"
                                 " Dny.EigCode, Dny.Getudo FROM Dny WHERE Dny.EigCode = ?")
                      .arg(dates ? QStringLiteral("Dny.Eda") : QStringLiteral("Dny.Kubun"));
            sql += period(QStringLiteral("Dny"), p);
            if (one) {
                sql += QStringLiteral(" AND Dny.TorCode = ?");
                p.push_back(Value(choice.pTorCode));
                // A chosen destination gets only its own receipts. Without one, those of
                // destinations billed separately are left out, matching what the customer's month
                // row covers.
                if (choice.pNouCode != 0) {
                    sql += QStringLiteral(" AND +Dny.NouCode = ?");
                    p.push_back(Value(choice.pNouCode));
                } else {
                    // What the customer row holds: no destination, or one billed through it.
                    sql += QStringLiteral(" AND (COALESCE(Dny.NouCode, 0) = 0 OR COALESCE((SELECT Nou.SeiFlag"
                                          " FROM Nou WHERE Nou.TorCode = Dny.TorCode AND Nou.Code = Dny.NouCode),"
                                          " 1) <> 2)");
                }
            }
        } else {
            // Payments write amount and text straight into UGaku and HinNamae, so fill has nothing
            // to copy for suppliers.
            sql = QStringLiteral("INSERT INTO Mei (Dno, Eda, Hizuke, UGaku, HinNamae, Kubun, TorCode, EigCode, Getudo)"
                                 " SELECT Dsh.Dno, %1, Dsh.Hizuke, Dsh.sGaku, Dsh.Snaiyo, Dsh.Kubun, Dsh.SirCode,"
                                 " Dsh.EigCode, Dsh.Getudo FROM Dsh WHERE Dsh.EigCode = ?")
                      .arg(dates ? QStringLiteral("NULL") : QStringLiteral("Dsh.Kubun"));
            sql += period(QStringLiteral("Dsh"), p);
            if (one) {
                sql += QStringLiteral(" AND Dsh.SirCode = ?");
                p.push_back(Value(choice.pTorCode));
            }
        }
        out.push_back({sql, p});
    }

    // Slip lines; a reversal (negative number) is the old version negated in place: not listed.
    {
        dao::Params p{eig};
        QString sql;
        if (customers_) {
            const QString columns = QStringLiteral(
                "Dud.Dno, Dud.Eda, Dud.Kubun, Dud.Hizuke, Dud.HinCode, Dud.HinNamae, Dud.Suu, Dud.STanka, Dud.sGaku,"
                " Dud.UTanka, Dud.UGaku, Dud.TorCode, Dud.ZeiGaku, Dud.ZeiFlag, Dud.EigCode, Dud.Getudo, Dud.ThiFlag");
            sql = QStringLiteral("INSERT INTO Mei (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, STanka, sGaku,"
                                 " UTanka, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) ");
            if (one) {
                // The customer's slips of the office, then their lines of the period; the lines
                // without a header by the customer they name, from its own index (the unary +).
                p = {eig, Value(choice.pTorCode), Value(choice.pNouCode)};
                // Called for its values alone, the returned text is dropped. The destination is
                // bound even when no condition uses it, so that the period stays at ?4 and ?5.
                period(QStringLiteral("Dud"), p);   // its values, as ?4 (and ?5)
                // Numbered parameters, because the same values occur in both conditions handed to
                // customerBillLines; plain question marks would need them bound twice.
                const QString numbered = dates ? QStringLiteral("Dud.Hizuke >= ?4 AND Dud.Hizuke < ?5")
                                               : QStringLiteral("Dud.Getudo = ?4");
                sql += customerBillLines(
                    columns, QStringLiteral("?2"), choice.pNouCode != 0 ? QStringLiteral("?3") : QString(),
                    QStringLiteral("Dur.EigCode = ?1 AND +Dur.Dno > 0 AND ") + numbered,
                    QStringLiteral("Dud.EigCode = ?1 AND +Dud.Dno > 0 AND ") + (dates ? numbered : u'+' + numbered));
            } else {
                // For all customers the lines are read directly from Dud, without going through
                // the slips.
                sql += QStringLiteral("SELECT %1 FROM Dud WHERE Dud.EigCode = ? AND Dud.Dno > 0").arg(columns);
                sql += period(QStringLiteral("Dud"), p);
            }
        } else {
            // The supplier's code is stored in TorCode, and the purchase price and amount in
            // UTanka and UGaku. STanka and sGaku are not filled, which exportWorkbook has to allow
            // for.
            sql = QStringLiteral("INSERT INTO Mei (Dno, Eda, Hizuke, HinCode, HinNamae, Kubun, Suu, UTanka, UGaku,"
                                 " TorCode, EigCode, Getudo) SELECT Dsd.Dno, Dsd.Eda, Dsd.Hizuke, Dsd.HinCode,"
                                 " Dsd.HinNamae, Dsd.Kubun, Dsd.Suu, Dsd.UTanka, Dsd.UGaku, Dsd.SirCode, Dsd.EigCode,"
                                 " Dsd.Getudo FROM Dsd WHERE Dsd.EigCode = ? AND %1Dsd.Dno > 0").arg(keep);
            sql += period(QStringLiteral("Dsd"), p);
            if (one) {
                sql += QStringLiteral(" AND Dsd.SirCode = ?");
                p.push_back(Value(choice.pTorCode));
            }
        }
        out.push_back({sql, p});
    }
    return out;
}

// Replaces the contents of Mei in one transaction. Both dates matter only for a date range; a
// month list ignores them.
void LedgerList::fill(const QDate& start, const QDate& end)
{
    const dao::Database& db = dbAccess::gDB;
    dao::Transaction t(db);
    db.execute(QStringLiteral("DELETE FROM Mei"));
    // Tested after the DELETE on purpose: the rows of the previous choice are gone, and the list
    // comes up empty instead of showing them again.
    if (byDates() && (!start.isValid() || !end.isValid())) {
        // No date can be formed from the boxes: nothing found.
        t.commit();
        return;
    }
    const std::vector<Statement> statements = fillStatements(start, end);
    db.execute(statements[0].sql, statements[0].params);
    // There is no WHERE, so this must run between the two inserts: at this point Mei holds only
    // receipts or payments. Later the '*' is the only thing that tells them from slip lines.
    // Quantity and price are set to NULL so that they show as blanks.
    db.execute(customers_ ? QStringLiteral("UPDATE Mei SET UriFlag = '*', Suu = NULL, UTanka = NULL, HinCode = ' ',"
                                           " UGaku = Ngaku, HinNamae = Nnaiyo")
                          : QStringLiteral("UPDATE Mei SET UriFlag = '*', Suu = NULL, UTanka = NULL, HinCode = ' '"));
    db.execute(statements[1].sql, statements[1].params);
    t.commit();
}

// Rebuilds Mei from the current choice and opens the list over it. False means either no rows or
// an error; failed_ tells the two apart, and the error has then already been shown.
bool LedgerList::openList(bool newestFirst)
{
    // The old cursor still reads Mei, so it is closed before the table is emptied and refilled.
    closeList();
    failed_ = false;
    try {
        const dao::Database& db = dbAccess::gDB;
        ensureMei(db);
        QDate start, end;
        if (byDates()) {
            // Numbers out of range give an invalid date, which fill treats as nothing found. The
            // year follows each month by itself: with gFirstMonth 4 and gNendo 2023, a range from
            // 12/1 to 1/31 runs from December 2023 to January 2024.
            auto date = [](int month, int day) {
                if (month < 1 || month > 12 || day < 1 || day > 31)
                    return QDate();
                return Utility::makeDate(yearOfMonth(month), int16_t(month), int16_t(day));
            };
            start = date(choice.sTuki, choice.sHi);
            end = date(choice.eTuki, choice.eHi);
        }
        fill(start, end);
        // Only the date is turned round by newestFirst; within a day UriFlag, Dno and Eda stay
        // ascending in both directions.
        listRs = db.openRecordset(QStringLiteral("SELECT * FROM Mei ORDER BY Hizuke %1,UriFlag,Dno,Eda")
                                      .arg(newestFirst ? QStringLiteral("DESC") : QString()));
        rowCount_ = listRs.recordCount();
    } catch (const std::exception& e) {
        closeList();
        failed_ = true;
        print::showRunError(e);
        return false;
    }
    hasRows_ = rowCount_ > 0;
    if (hasRows_)
        listRs.moveFirst();
    return hasRows_;
}

// Also works when nothing is open. The count goes back to 0 with the cursor, so page returns blank
// rows instead of reading a closed list.
void LedgerList::closeList()
{
    if (listRs.isOpen())
        listRs.close();
    listRs = dao::Recordset();
    rowCount_ = 0;
    hasRows_ = false;
}

// Only kind 0 differs between the two ledgers; an unknown kind gives an empty text.
QString LedgerList::lineKindName(int kubun) const
{
    switch (kubun) {
    case 0: return customers_ ? text("売上") : text("仕入");
    case 1: return text("返品");
    case 2: return text("値引");
    case 3: return text("経費");
    default: return QString();
    }
}

// Kinds count from 1 and the table from 0, so 3 reads names[2], 振込. Anything outside 1 to 6 gives
// an empty text.
QString LedgerList::receiptKindName(int kubun)
{
    static const char* const names[] = {"現金", "小切手", "振込", "手形", "相殺", "調整"};
    return kubun >= 1 && kubun <= 6 ? text(names[kubun - 1]) : QString();
}

// Reads the mark set by fill on the current row, so listRs must stand on a row.
bool LedgerList::isReceipt() const
{
    return dbAccess::nzStr(listRs.field(QStringLiteral("UriFlag"))).toText() == u"*";
}

// Returns PageRows rows for the screen, starting at the zero-based row top. Rows past the end of
// the list stay blank, as does the whole page when top is out of range. It moves the shared
// cursor.
std::vector<LedgerList::Row> LedgerList::page(int top)
{
    std::vector<Row> rows(PageRows);
    if (rowCount_ == 0 || top < 0 || top >= rowCount_)
        return rows;
    listRs.setAbsolutePosition(top);
    QDate last(1990, 1, 1);
    for (int i = 0; i < PageRows && !listRs.eof(); ++i, listRs.moveNext()) {
        Row& r = rows[size_t(i)];
        r.dno = dbAccess::nzNum(listRs.field(QStringLiteral("Dno"))).toLong();
        r.uriFlag = dbAccess::nzStr(listRs.field(QStringLiteral("UriFlag"))).toText();
        const QDate d = listRs.field(QStringLiteral("Hizuke")).toDate();
        // A date is written only where it changes: rows of 4/1, 4/1 and 4/2 show 04月01日, a blank
        // and 04月02日. The comparison starts afresh on each call, so a page scrolled into the
        // middle of a day repeats the date at its top.
        if (d != last) {
            r.date = d.toString(QStringLiteral("MM月dd日"));
            last = d;
        }
        const int kubun = dbAccess::nzNum(listRs.field(QStringLiteral("Kubun"))).toLong();
        r.kind = r.uriFlag == u"*" ? receiptKindName(kubun) : lineKindName(kubun);
        r.name = dbAccess::nzStr(listRs.field(QStringLiteral("HinNamae"))).toText();
        // NULL becomes an empty text instead of a 0; this is what keeps quantity and price blank
        // on receipt rows.
        auto number = [&](const char* field, const char* mask) {
            const Value v = listRs.field(QString::fromLatin1(field));
            return v.isNull() ? QString() : Utility::fmtRight(v, QString::fromLatin1(mask)).trimmed();
        };
        r.suu = number("Suu", "###,###,###");
        r.tanka = number("UTanka", "###,###,##0.00");
        r.gaku = number("UGaku", "###,###,###");
    }
    return rows;
}

// --- print ---------------------------------------------------------------------------------

Value LedgerList::alpha(int16_t index)
{
    // Supplies the computed print columns "@0", "@1" and "@3" for the row listRs stands on; other
    // indexes give an empty text.
    switch (index) {
    case 0: {
        const QDate d = listRs.field(QStringLiteral("Hizuke")).toDate();
        const QString mask = QStringLiteral("##");
        return Value(Utility::fmtRight(Value(d.month()), mask) + u'/' + Utility::fmtRight(Value(d.day()), mask));
    }
    // The same kinds as on the screen, spaced out to an even width for the printed column. Kind 0
    // is handled apart because its word depends on the ledger, so lines[] begins with kind 1.
    case 1: {
        static const char* const lines[] = {"返  品", "値  引", "経  費"};
        static const char* const receipts[] = {"現  金", "小切手", "振  込", "手  形", "相  殺", "調  整"};
        const int kubun = dbAccess::nzNum(listRs.field(QStringLiteral("Kubun"))).toLong();
        if (isReceipt())
            return Value(kubun >= 1 && kubun <= 6 ? text(receipts[kubun - 1]) : QString());
        if (kubun == 0)
            return Value(customers_ ? text("売  上") : text("仕  入"));
        return Value(kubun >= 1 && kubun <= 3 ? text(lines[kubun - 1]) : QString());
    }
    // Besides marking a receipt with '*', this changes the running totals, so it must be evaluated
    // once per printed row. With slip lines of 30,000 and a receipt of 10,000 the total would be
    // 40,000; the subtraction brings it back to 30,000.
    case 3: {
        if (!isReceipt())
            return Value(QString());
        // The amount column totals the slip lines only.
        auto& pb = print::PB();
        // 5 is the place of UGaku in the cols table of print, counted from 0. Moving that column
        // means changing this number in all four calls.
        const Currency amount = cur(listRs, "UGaku");
        pb.SetPageTotal(5, Value(pb.GetPageTotal(5) - amount));
        pb.SetCumTotal(5, Value(pb.GetCumTotal(5) - amount));
        return Value(QStringLiteral("*"));
    }
    default:
        return Value(QString());
    }
}

// Builds the command lines printed around the table: title, date and page, period, partner, then
// the balance figures, and last the start position of the rows.
QStringList LedgerList::printScript() const
{
    QStringList s{QStringLiteral("<AREA>21600,16080"), QStringLiteral("<SIZE>12")};
    s << QStringLiteral("<CENTER>") << text("<FONT>ＭＳ 明朝") << QStringLiteral("<SIZE>18")
      << (customers_ ? text("得意先元帳") : text("仕入先元帳"));
    s << QStringLiteral("<LEFT>") << QStringLiteral("<SIZE>12") << QStringLiteral("<LOCATE>12960,240")
      << QStringLiteral("<DATE>1") << QStringLiteral("<LOCATE>16800,24") << QStringLiteral("<PAGE>")
      << QStringLiteral("<SIZE>14") << QStringLiteral("<LOCATE>480,120");
    s << print::textLine(periodText());
    s << print::textLine(QStringLiteral("   ") + partnerName());
    s << QStringLiteral("<SIZE>12");
    // The balance block needs one partner and one month, as its figures come from the stored month
    // row. If that row does not exist the block is left out, where the screen shows dashes.
    if (!byDates() && choice.pTorCode != 0) {
        if (const auto m = monthRow()) {
            const char* const customerCaptions[] = {"前回請求額", "入金金額", "繰越金額", "今回売上額",
                                                    "返品値引等", "消費税", "今回税込売上額", "税込売掛残高"};
            const char* const supplierCaptions[] = {"前回未払額", "支払金額", "繰越金額", "今回仕入額",
                                                    "返品値引等", "消費税", "今回税込仕入額", "税込買掛残高"};
            const int captionX[] = {1980, 4140, 6060, 7980, 10140, 12300, 13980, 16740};
            const int valueX[] = {1800, 3720, 5640, 7800, 9960, 11640, 14280, 16800};
            const Currency carried = m->z - m->n;
            // One figure more than on the screen: the month's total with tax. Sales 50,000,
            // returns -5,000 and tax 4,500 give 49,500; with 20,000 carried over the balance is
            // 69,500.
            const Currency values[] = {m->z, m->n, carried, m->g, m->r, m->t, m->g + m->r + m->t,
                                       carried + m->g + m->r + m->t};
            for (int i = 0; i < 8; ++i)
                s << QStringLiteral("<FREE>%1,720,").arg(captionX[i])
                         + text(customers_ ? customerCaptions[i] : supplierCaptions[i]);
            for (int i = 0; i < 8; ++i)
                s << QStringLiteral("<FREE>%1,960,").arg(valueX[i]) + Utility::fmtRight(Value(values[i]), HeaderMask);
        }
    }
    s << QStringLiteral("<LOCATE>1200,1440") << QStringLiteral("<DTPOS>") << QStringLiteral("<ZOUBUN>240")
      << QStringLiteral("<DTCNT>50");
    return s;
}

// Prints oldest first, so the list is rebuilt for the run and the screen's cursor is replaced
// meanwhile.
void LedgerList::print()
{
    if (openList(false)) {
        try {
            print::Session session(WorkbookName, /*withDialog=*/false);
            auto& pb = print::PB();
            listRs.moveFirst();
            pb.Init();
            // Ties the rows of listRs and this object's alpha to the run; it has to live until Run
            // has returned.
            print::RunBinding binding(listRs, this);
            struct Col {
                const char* field;
                const char* caption;
                const char* kind;
                const char* format;
                bool total;
            };
            // The order here is the printed order, and alpha relies on it for the amount's total.
            // The last column has no caption and carries only the receipt mark.
            const Col cols[] = {
                {"@0", "日  付", "S", "5", false},
                {"@1", "区  分", "S", "6", false},
                {"HinNamae", "商  品  名", "S", "30", false},
                {"Suu", "数  量", "N", "##,###", true},
                {"UTanka", "単  価", "N", "###,###,##0.00", false},
                {"UGaku", "税抜金額", "N", "#,###,###,###", true},
                {"@3", "", "S", "", false},
            };
            print::PrintColumn col;
            for (const Col& c : cols) {
                // One definition is reused for all columns, so it is cleared first to keep
                // settings of the previous column from carrying over.
                pb.ClearColDef(col);
                col.Field = QString::fromLatin1(c.field);
                col.Caption = text(c.caption);
                col.Kind = QString::fromLatin1(c.kind);
                col.Format = QString::fromLatin1(c.format);
                col.Gap = 240;
                col.Total = c.total;
                pb.AddColumn(col);
            }
            for (const QString& line : printScript())
                pb.AddLine(line);
            pb.Run();
        } catch (const std::exception& e) {
            print::showRunError(e);
        }
    }
    // Runs after a print, an empty list or an error alike, so the screen gets its newest-first
    // list back.
    openList(true);
}

// Writes the whole list, oldest first, to a workbook. The result is empty when the list has no
// rows or could not be opened; otherwise it is what saveAndQuit returns.
std::optional<QString> LedgerList::exportWorkbook()
{
    std::optional<QString> saved;
    {
        // The inner block ends the workbook's life before the list is rebuilt for the screen.
        excel::Workbook xl;
        if (openList(false)) {
            const char* const heads[] = {"日  付", "区  分", "コード", "品名", "数  量",
                                         "仕入単価", "仕入金額", "売上単価", "売上金額"};
            for (int c = 0; c < 9; ++c)
                xl.setCell(1, c + 1, text(heads[c]));
            auto num = [&](const char* field) { return Value(cur(listRs, field)); };
            // Rows and columns count from 1, and row 1 holds the headings.
            int row = 2;
            for (listRs.moveFirst(); !listRs.eof(); listRs.moveNext(), ++row) {
                const Value d = listRs.field(QStringLiteral("Hizuke"));
                // A missing date leaves the cell empty instead of writing an invalid one.
                xl.setCell(row, 1, d.isNull() ? Value() : Value(d.toDate()));
                xl.setNumberFormat(row, 1, QStringLiteral("yyyy/mm/dd"));
                const int kubun = dbAccess::nzNum(listRs.field(QStringLiteral("Kubun"))).toLong();
                xl.setCell(row, 2, isReceipt() ? receiptKindName(kubun) : lineKindName(kubun));
                xl.setCell(row, 3, Utility::stripZeros(dbAccess::nzStr(listRs.field(QStringLiteral("HinCode")))));
                xl.setCell(row, 4, dbAccess::nzStr(listRs.field(QStringLiteral("HinNamae"))).toText());
                xl.setCell(row, 5, Value(dbAccess::nzNum(listRs.field(QStringLiteral("Suu"))).toLong()));
                // Columns 6 and 7 are for purchases, 8 and 9 for sales. In a customer ledger
                // STanka and sGaku hold the purchase side, but supplier lines keep it in UTanka
                // and UGaku, so the pairs are swapped to land under the right headings.
                xl.setCell(row, 6, num(customers_ ? "STanka" : "UTanka"));
                xl.setCell(row, 7, num(customers_ ? "sGaku" : "UGaku"));
                xl.setCell(row, 8, num(customers_ ? "UTanka" : "STanka"));
                xl.setCell(row, 9, num(customers_ ? "UGaku" : "sGaku"));
            }
            saved = xl.saveAndQuit(WorkbookName);
        }
    }
    // Brings back the newest-first list for the screen, also when nothing was exported.
    openList(true);
    return saved;
}

}
