/*
 * Lists the month's amounts per customer or supplier, either as balances with seven amounts or as
 * sales and purchases with four. query runs the joined select, adds up the totals in one pass and
 * leaves the recordset on its first row. The screen texts, the print and the workbook all read
 * that one recordset through its current row, so each of them moves the same cursor. rowAmounts
 * fixes the column order that headings, totals and workbook columns must follow.
 */
#include "reports/PartnerMonthList.h"

#include "common/Global.h"
#include "common/UtilityValues.h"
#include "dao/dbAccessValues.h"
#include "common/dbAccess.h"
#include "print/Session.h"
#include "print/Workbook.h"
#include "runtime/Convert.h"

namespace reports {
namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

// The screen mask has room for one more group of digits than the print mask.
const QString ScreenMask = QStringLiteral("###,###,###,##0");
const QString PrintMask = QStringLiteral("###,###,##0");

// The row's name text (also the print's name column and the workbook's).
constexpr int16_t NameIndex = 4;

// Takes month, office and closing day, the day twice: 0 switches the Sime condition off, so all
// closing days are listed. A destination gets its own row only with SeiFlag 2; otherwise only the
// customer row with NouCode 0 appears. Rows whose four tested amounts are all zero are left out,
// but a carried amount alone is enough to be listed, in the sales list too.
const char* const CustomerSql =
    "SELECT * FROM Tto INNER JOIN TtoD ON Tto.EigCode = TtoD.EigCode"
    " AND Tto.NouCode = TtoD.NouCode AND Tto.TorCode = TtoD.TorCode"
    " WHERE TtoD.Getudo = ?"
    " AND (TtoD.Zenkaigaku <> 0 OR TtoD.ZeiGaku <> 0 OR TtoD.KTotal <> 0 OR TtoD.NTotal <> 0)"
    " AND (Tto.NouCode = 0 OR Tto.SeiFlag = 2)"
    " AND Tto.EigCode = ? AND (? = 0 OR Tto.Sime = ?)"
    " ORDER BY Tto.TorCode, Tto.NouCode, Tto.EigCode";

// Takes the same parameters in the same order as CustomerSql, so query can bind either one alike.
// Suppliers have no destinations, hence no such condition.
const char* const SupplierSql =
    "SELECT * FROM Tsi INNER JOIN TsiD ON Tsi.EigCode = TsiD.EigCode"
    " AND Tsi.SirCode = TsiD.SirCode"
    " WHERE TsiD.Getudo = ?"
    " AND (TsiD.Zenkaigaku <> 0 OR TsiD.ZeiGaku <> 0 OR TsiD.KTotal <> 0 OR TsiD.NTotal <> 0)"
    " AND Tsi.EigCode = ? AND (? = 0 OR Tsi.Sime = ?)"
    " ORDER BY Tsi.SirCode, Tsi.EigCode";

// "2024" or, in the Japanese era, "平成 36".
QString yearNumber()
{
    // The era year is the fiscal year less 1988, so 2024 gives 36.
    if (Global::gWareki == 1)
        return text("平成 ") + Utility::trimVar(Value(Global::gNendo - 1988));
    return Utility::trimVar(Value(Global::gNendo));
}

} // namespace

const QString PartnerMonthList::NothingFound = QStringLiteral("対象がありません。");
const QString PartnerMonthList::BadMonthText = QStringLiteral("月度の範囲は１から１３です。");
const QString PartnerMonthList::BadDayText = QStringLiteral("締日の範囲は１から３１です。");

// totalCount reads kind_, so kind_ must be declared before totals_ in the class, as members are
// initialised in that order. Any mode other than "Uza" means suppliers.
PartnerMonthList::PartnerMonthList(ListKind kind, const QString& mode)
    : kind_(kind), customers_(mode == u"Uza"), totals_(size_t(totalCount()))
{
}

QString PartnerMonthList::title() const
{
    const QString year = Global::gWareki == 1 ? yearNumber() + text("年度 ") : yearNumber() + text("年度");
    if (kind_ == ListKind::Balance)
        return year + (customers_ ? text("売掛残高一覧") : text("買掛残高一覧"));
    return year + (customers_ ? text("売上一覧表") : text("仕入一覧表"));
}

// The order must match rowTexts: code, name, then the amounts of rowAmounts. Balance has three
// more columns before the sales amount, and its last column is the balance instead of the month's
// sum with tax.
QStringList PartnerMonthList::headings() const
{
    QStringList h{text("コード"), customers_ ? text("得意先名称") : text("仕入先名称")};
    if (kind_ == ListKind::Balance) {
        h << (customers_ ? text("前回請求額") : text("前回未払額"))
          << (customers_ ? text("入金金額") : text("支払金額")) << text("繰越金額");
    }
    h << (customers_ ? text("売上金額") : text("仕入金額")) << text("返品値引等") << text("消費税額");
    if (kind_ == ListKind::Balance)
        h << (customers_ ? text("税込売掛残高") : text("税込買掛残高"));
    else
        h << (customers_ ? text("税込売上額") : text("税込買上額"));
    return h;
}

QString PartnerMonthList::workbookName() const
{
    if (kind_ == ListKind::Balance)
        return text("残高一覧表");
    return customers_ ? text("売上一覧表") : text("仕入一覧表");
}

// The column count is the total count plus the code and the name: 9 is 7 + 2, and 6 is 4 + 2.
int PartnerMonthList::columnCount() const { return kind_ == ListKind::Balance ? 9 : 6; }
int PartnerMonthList::totalCount() const { return kind_ == ListKind::Balance ? 7 : 4; }

// The month is tested first, so two bad entries report the month. Day 0 passes because query takes
// it as no choice of closing day.
PartnerMonthList::Check PartnerMonthList::check(int month, int day)
{
    if (month < 1 || month > 13)
        return Check::BadMonth;
    if (day < 0 || day > 31)
        return Check::BadDay;
    return Check::Ok;
}

int PartnerMonthList::boxNumber(const QString& text)
{
    return convert::roundToInt32(Utility::valText(text));
}

bool PartnerMonthList::query(int month, int day, int16_t office)
{
    // The values follow the question marks in the statement: month, office, then the day for the
    // test on 0 and again for the comparison.
    listRs = dbAccess::gDB.openRecordset(QString::fromUtf8(customers_ ? CustomerSql : SupplierSql),
                                         {Value(month), Value(int(office)), Value(day), Value(day)});
    month_ = month;
    day_ = day;
    // Set back to zero at each query, before the early return, so an empty result does not keep
    // the totals of the last one.
    totals_.assign(size_t(totalCount()), Currency());
    rowCount_ = listRs.recordCount();
    hasList_ = rowCount_ > 0;
    if (!hasList_) {
        rowCount_ = 0;
        return false;
    }
    for (listRs.moveFirst(); !listRs.eof(); listRs.moveNext()) {
        const std::vector<Currency> a = rowAmounts();
        if (kind_ == ListKind::Balance) {
            // The balance total is built from its parts, as the row's is from KTotal.
            for (int i : {0, 1, 3, 4, 5})
                totals_[size_t(i)] += a[size_t(i)];
        } else {
            for (size_t i = 0; i < totals_.size(); ++i)
                totals_[i] += a[i];
        }
    }
    if (kind_ == ListKind::Balance) {
        // Column 2 must come first because column 6 uses it. Sums of 1000 brought forward and 400
        // received give 600 carried; with sales 300, returns -50 and tax 25 the balance is 875.
        totals_[2] = totals_[0] - totals_[1];
        totals_[6] = totals_[2] + totals_[3] + totals_[4] + totals_[5];
    }
    // The loop ends behind the last row, so the cursor goes back to a row that the field readers
    // can use.
    listRs.moveFirst();
    return true;
}

// The last top position that still fills the page; a list no longer than one page stays at 0.
int PartnerMonthList::maxPosition() const
{
    return rowCount_ > PageRows ? rowCount_ - PageRows : 0;
}

// Reads the current row, so the recordset must stand on one. The other amount methods rest on this
// rule too.
Currency PartnerMonthList::amount(const char* field) const
{
    return dbAccess::nzNum(listRs.field(QString::fromLatin1(field))).toCurrency();
}

Currency PartnerMonthList::returnsEtc() const
{
    return amount("HGaku") + amount("NGaku") + amount("KGaku");
}

// The amount columns of the current row, in column order.
std::vector<Currency> PartnerMonthList::rowAmounts() const
{
    const Currency zei = amount("ZeiGaku");
    const Currency kTotal = amount("KTotal");
    if (kind_ == ListKind::Sales)
        return {amount("Gaku"), returnsEtc(), zei, kTotal + zei};
    const Currency carried = amount("Zenkaigaku") - amount("NTotal");
    return {amount("Zenkaigaku"), amount("NTotal"), carried, amount("Gaku"), returnsEtc(), zei,
            carried + kTotal + zei};
}

// Customer 10 with destination 3 reads "10-3", and with destination 0 just "10". The field names
// carry the table name because both joined tables have these columns.
QString PartnerMonthList::codeText() const
{
    if (!customers_)
        return Utility::trimVar(listRs.field(QStringLiteral("Tsi.SirCode")));
    QString code = Utility::trimVar(listRs.field(QStringLiteral("Tto.TorCode")));
    const Value nou = dbAccess::nzNum(listRs.field(QStringLiteral("Tto.NouCode")));
    if (nou.toCurrency() != Currency())
        code += u'-' + Utility::trimVar(nou);
    return code;
}

// A destination's name is added after the customer's under the same condition as in codeText, so
// code and name agree on what the row stands for.
QString PartnerMonthList::nameText() const
{
    if (!customers_)
        return Utility::trimBlanks(dbAccess::nzStr(listRs.field(QStringLiteral("SirNamae"))).toText());
    QString name = Utility::trimBlanks(dbAccess::nzStr(listRs.field(QStringLiteral("TorNamae"))).toText());
    const Value nou = dbAccess::nzNum(listRs.field(QStringLiteral("Tto.NouCode")));
    if (nou.toCurrency() != Currency())
        name += u' ' + Utility::trimBlanks(dbAccess::nzStr(listRs.field(QStringLiteral("NouNamae"))).toText());
    return name;
}

// Moves the shared cursor to the row and leaves it there, so index must be a row of the list. Code
// and name come first, as in headings.
QStringList PartnerMonthList::rowTexts(int index)
{
    listRs.setAbsolutePosition(index);
    QStringList t{codeText(), nameText()};
    for (const Currency& a : rowAmounts())
        t << Utility::fmtRight(Value(a), ScreenMask).trimmed();
    return t;
}

QStringList PartnerMonthList::totalTexts() const
{
    QStringList t;
    for (const Currency& a : totals_)
        t << Utility::fmtRight(Value(a), ScreenMask).trimmed();
    return t;
}

// Supplies the print columns whose field is "@" and a number, from the row the recordset stands
// on. The numbers must agree with the column table in print. Number 2 is the last column of both
// lists: the balance with tax in one, the month's amount with tax in the other. Numbers 0 and 3
// have a value only for balances, and an unknown number gives an empty value.
Value PartnerMonthList::alpha(int16_t index)
{
    const Currency carried = amount("Zenkaigaku") - amount("NTotal");
    const Currency zei = amount("ZeiGaku");
    switch (index) {
    case 0:
        return kind_ == ListKind::Balance ? Value(carried) : Value();
    case 1:
        return Value(returnsEtc());
    case 2:
        if (kind_ == ListKind::Balance)
            return Value(carried + amount("KTotal") + zei);
        return Value(amount("Gaku") + returnsEtc() + zei);
    case 3:
        return kind_ == ListKind::Balance ? Value(amount("Gaku") + returnsEtc() + zei) : Value();
    case NameIndex:
        return Value(nameText());
    default:
        return Value();
    }
}

QString PartnerMonthList::periodText() const
{
    // Closing day 31 stands for the end of the month and is written 末, other days as their number.
    const QString d = day_ == 31 ? text("末") : Utility::fmtRight(Value(day_), QStringLiteral("##"));
    return yearNumber() + text("年度 ") + QString::number(month_) + text("月 ") + d + text("日締分");
}

// Takes heading and period from the kind, month_ and day_, so it describes the last query. A size
// line stands ahead of the text it is meant for, so the order of the lines matters.
QStringList PartnerMonthList::printScript() const
{
    QString heading;
    if (kind_ == ListKind::Balance)
        heading = customers_ ? text("売 掛 残 高 一 覧 表") : text("買 掛 残 高 一 覧 表");
    else
        heading = customers_ ? text("売 上 一 覧 表") : text("仕 入 一 覧 表");
    return {QStringLiteral("<AREA>20640,16080"), text("<FONT>ＭＳ 明朝"), QStringLiteral("<SIZE>20"),
            QStringLiteral("<FREE>2880,120,") + heading, QStringLiteral("<CL>"), QStringLiteral("<SIZE>12"),
            QStringLiteral("<FREE>7680,120,") + periodText(), QStringLiteral("<CL>"),
            QStringLiteral("<LOCATE>14400,120"), QStringLiteral("<SIZE>9"), QStringLiteral("<PAGE>"),
            QStringLiteral("<LOCATE>14400,360"), QStringLiteral("<DATE>1"), QStringLiteral("<LOCATE>0,720"),
            QStringLiteral("<DTPOS>"), QStringLiteral("<ZOUBUN>240"), QStringLiteral("<DTCNT>50"),
            QStringLiteral("<SIZE>12")};
}

// Builds the columns for the kind and runs them over the recordset of the last query. The caller
// passed in answers the "@" columns, so its alpha has to give the values described at this class's
// own alpha.
void PartnerMonthList::print(print::Caller& caller)
{
    struct Col {
        const char* field;
        const char* customerCaption;
        const char* supplierCaption;
        const char* kind;
        const char* format;
        int16_t gap;
        bool total;
    };
    // Code and name are common to both lists and carry no total. Each entry holds both captions,
    // and the partner kind picks one when the column is added.
    const bool balance = kind_ == ListKind::Balance;
    std::vector<Col> cols{
        {customers_ ? "Tto.TorCode" : "Tsi.SirCode", " ｺｰﾄﾞ", " ｺｰﾄﾞ", "N", "#####", 120, false},
        // The screen's name, so a separately billed destination is told from its customer.
        {"@4", "得 意 先 名 称", "仕 入 先 名 称", "S", "30", 120, false},
    };
    if (balance) {
        cols.push_back({"Zenkaigaku", "前回請求額", "前回未払額", "N", "###,###,##0", 240, true});
        cols.push_back({"NTotal", "入 金 額", "支 払 額", "N", "###,###,##0", 240, true});
        cols.push_back({"@0", "繰越金額", "繰越金額", "N", "###,###,##0", 720, true});
    }
    cols.push_back({"Gaku", "今回売上金額", "今回仕入金額", "N", "###,###,##0", 360, true});
    cols.push_back({"@1", "返品値引等", "返品値引等", "N", "###,###,##0", 240, true});
    cols.push_back({"Zeigaku", "消 費 税", "消 費 税", "N", "###,###,##0", 960, true});
    // "@2" closes both lists but under different captions, as its value depends on the kind.
    // Balance puts the month's amount with tax, "@3", before it.
    if (balance) {
        cols.push_back({"@3", "今回税込売上額", "今回税込仕入額", "N", "###,###,##0", 720, true});
        cols.push_back({"@2", "税込売掛残高", "税込買掛残高", "N", "###,###,##0", 0, true});
    } else {
        cols.push_back({"@2", "今回税込売上額", "今回税込仕入額", "N", "###,###,##0", 720, true});
    }

    // Session and binding are locals of the whole method, so both last until Run has returned.
    print::Session session(workbookName(), /*withDialog=*/false);
    auto& pb = print::PB();
    listRs.moveFirst();
    pb.Init();
    print::RunBinding binding(listRs, &caller);
    // One column object is reused. The loop sets all that differs between columns, while the font
    // size set before it holds for every one.
    print::PrintColumn col;
    pb.ClearColDef(col);
    col.FontSize = 12;
    for (const Col& c : cols) {
        col.Field = QString::fromUtf8(c.field);
        col.Caption = text(customers_ ? c.customerCaption : c.supplierCaption);
        col.Kind = QString::fromLatin1(c.kind);
        col.Format = QString::fromLatin1(c.format);
        col.Gap = c.gap;
        col.Total = c.total;
        pb.AddColumn(col);
    }
    for (const QString& line : printScript())
        pb.AddLine(line);
    pb.Run();
}

std::optional<QString> PartnerMonthList::exportWorkbook()
{
    excel::Workbook xl;
    // Headings go to row 1 in the order of rowAmounts. They are worded a little differently from
    // the screen's, so a change of columns has to be made here as well as in headings.
    QStringList heads{text("コード"), customers_ ? text("得意先") : text("仕入先")};
    const bool balance = kind_ == ListKind::Balance;
    if (balance) {
        heads << (customers_ ? text("前回請求額") : text("前回未払額"))
              << (customers_ ? text("入金金額") : text("支払金額")) << text("繰越金額");
    }
    heads << (customers_ ? text("今回売上金額") : text("今回仕入金額")) << text("返品値引等") << text("消費税額");
    if (balance)
        heads << (customers_ ? text("税込売掛残高") : text("税込買掛残高"));
    else
        heads << (customers_ ? text("税込売上額") : text("税込買上額"));
    for (int c = 0; c < heads.size(); ++c)
        xl.setCell(1, c + 1, heads[c]);

    // Data starts below the headings, and amounts start at column 3, after code and name. They are
    // written as values, not as masked texts.
    int row = 2;
    for (listRs.moveFirst(); !listRs.eof(); listRs.moveNext(), ++row) {
        // The cell holds the partner's number alone, without the destination codeText would add. A
        // separately billed destination therefore repeats its customer's code and is told apart by
        // the name.
        const Value code = dbAccess::nzNum(listRs.field(customers_ ? QStringLiteral("Tto.TorCode")
                                                                   : QStringLiteral("Tsi.SirCode")));
        xl.setCell(row, 1, code);
        xl.setCell(row, 2, nameText());
        int c = 3;
        for (const Currency& a : rowAmounts())
            xl.setCell(row, c++, Value(a));
    }
    // Back to the first row, since the loop has run past the end and the recordset stays in use
    // after the export.
    listRs.moveFirst();
    return xl.saveAndQuit(workbookName());
}

}
