#include "reports/Seikyu_frm.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "posting/Ledger.h"
#include "print/Session.h"
#include "reports/BillingAccount.h"
#include "runtime/Clock.h"
#include "slips/SlipSelect_frm.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

using namespace ui::key;

namespace {

const QString FigureMask = QStringLiteral("##,###,###");

// Lines of one billing account in the month at the office (?1 customer, ?2 office, ?3 month);
// `extra` narrows them further. A line is billed to its header's customer and destination, as the
// ledger counts it, so a statement's rows add up to the figures its ledger gives. The customer's
// slips of the office come from the index that holds what a statement reads of a header
// (Dur_Bill), each with its destination looked up once; then each slip's lines of the month
// through the month index (Dud_Month): no header row is visited, nor another customer's slip.
QString linesSql(const QString& extra)
{
    return QStringLiteral(
               "FROM Dur LEFT JOIN Nou ON Nou.TorCode = ?1 AND Nou.Code = Dur.NouCode "
               "CROSS JOIN Dud ON Dud.Getudo = ?3 AND Dud.EigCode = ?2 AND Dud.Dno = Dur.Dno "
               "WHERE %1 = ?1 AND Dur.EigCode = ?2 AND +Dur.Dno > 0 AND %2")
        .arg(posting::saleCustomerSql(QStringLiteral("Dur")), extra);
}

// A statement's rows, as its print reads them.
const QStringList ProductColumns{QStringLiteral("aHinNamae"), QStringLiteral("tSuu"), QStringLiteral("UTanka"),
                                 QStringLiteral("tUGaku")};
const QStringList SummaryColumns{QStringLiteral("aNamae"), QStringLiteral("tUGaku")};

// The floor of a / b, exact on the ten-thousandths.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool wholeNumber(const QString& text)
{
    const QString t = Utility::trimBlanks(text);
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A sum as SQL's SUM() gives it: Null while every part is; whole numbers stay whole.
void addSum(Value& sum, const Value& part)
{
    if (part.isNull())
        return;
    if (sum.isNull() || sum.isEmpty()) {
        sum = part;
        return;
    }
    if (sum.type() == ValueType::Currency || part.type() == ValueType::Currency) {
        sum = Value(sum.toCurrency() + part.toCurrency());
        return;
    }
    const bool whole = (sum.type() == ValueType::Int16 || sum.type() == ValueType::Int32)
        && (part.type() == ValueType::Int16 || part.type() == ValueType::Int32);
    if (whole) {
        const int64_t n = int64_t(sum.toLong()) + int64_t(part.toLong());
        sum = n >= INT32_MIN && n <= INT32_MAX ? Value::int32(int32_t(n)) : Value(double(n));
    } else {
        sum = Value(sum.toDouble() + part.toDouble());
    }
}

// What tells a product group from the next as the grouping does: HinCode's storage class and
// bytes without regard to ASCII letter case (the NOCASE rule: in hex, 41..5A read as 61..7A),
// then the unit price exactly.
std::string productKey(const dao::Statement& st, int codeColumn, int tankaColumn)
{
    std::optional<std::string_view> code, tanka;
    st.textOrNull(codeColumn, code);
    st.textOrNull(tankaColumn, tanka);
    std::string key(code.value_or(std::string_view()));
    const bool text = key.starts_with("text:");
    for (size_t i = 5; text && i + 1 < key.size(); i += 2) {
        const char h = key[i], l = key[i + 1];
        if ((h == '4' && l != '0') || (h == '5' && (l <= '9' || l == 'A')))
            key[i] = char(h + 2);
    }
    key += '\0';
    key += tanka.value_or(std::string_view());
    return key;
}

// A statement's row made of grouped rows: their sums, the name and unit price of the row
// holding their first line.
struct ProductSum {
    std::string key;
    bool any = false;
    Value name, suu = Value::null(), tanka, gaku = Value::null();
    Value first;

    void add(const Value& rowName, const Value& rowFirst, const Value& rowSuu, const Value& rowTanka,
             const Value& rowGaku)
    {
        if (!any || (!rowFirst.isNull() && (first.isNull() || rowFirst.toDouble() < first.toDouble()))) {
            name = rowName;
            first = rowFirst;
            tanka = rowTanka;
        }
        any = true;
        addSum(suu, rowSuu);
        addSum(gaku, rowGaku);
    }
    // Ends the row (adding it to `rows` when it has lines) and starts the one of `nextKey`.
    void next(print::MemoryRows* rows, std::string nextKey)
    {
        if (any && rows)
            rows->addRow({name, suu, tanka, gaku});
        *this = ProductSum();
        key = std::move(nextKey);
    }
};

struct SummaryRow {
    Value name;
    Value gaku = Value::null();
};

} // namespace

namespace seikyu {

QString productRowsSql(const QString& extra)
{
    // With the one MIN() of the query, SQLite takes the bare HinNamae from the row holding it:
    // the group's first line by slip and row (Eda a 16-bit number, so the key keeps that order).
    // One sort for the groups, where a numbering window needed a second.
    return QStringLiteral("SELECT Dud.HinNamae AS aHinNamae, SUM(Dud.Suu) AS tSuu, Dud.UTanka AS UTanka, "
                          "SUM(Dud.UGaku) AS tUGaku, MIN(Dud.Dno * 65536 + (Dud.Eda + 32768)) AS FirstLine %1 "
                          "GROUP BY Dud.HinCode COLLATE NOCASE, Dud.UTanka "
                          "ORDER BY Dud.HinCode COLLATE NOCASE, Dud.UTanka")
        .arg(linesSql(extra));
}

QString customerStatementsSql()
{
    // The customer's month of lines, read and sorted once: by product and unit price, then by
    // destination (COALESCE of its code, as a statement's lines are taken) and whether the slip
    // names one, so that a group's slips name one destination. Rows of one product and
    // destination make a row of that destination's statement; a product's rows of the
    // customer's own slips and of the destinations billed through it (Thru) make a row of the
    // whole customer's; a group billed through the customer at a destination the master has
    // (InSummary) counts in the summary. With the one MIN(), a group's bare values are its first
    // line's (its name). CodeKey and TankaKey tell one product from the next exactly as the
    // grouping does.
    return QStringLiteral(
               "SELECT COALESCE(Dur.NouCode, 0) AS Account, Dud.HinNamae AS aHinNamae, SUM(Dud.Suu) AS tSuu, "
               "Dud.UTanka AS UTanka, SUM(Dud.UGaku) AS tUGaku, MIN(Dud.Dno * 65536 + (Dud.Eda + 32768)) AS FirstLine, "
               "typeof(Dud.HinCode) || ':' || hex(Dud.HinCode) AS CodeKey, "
               "CASE typeof(Dud.UTanka) WHEN 'real' THEN printf('%.17g', Dud.UTanka) ELSE quote(Dud.UTanka) END AS TankaKey, "
               "%1 AS Thru, Nou.Code IS NOT NULL AND %1 AS InSummary, Nou.Namae AS NouNamae %2 "
               "GROUP BY Dud.HinCode COLLATE NOCASE, Dud.UTanka, COALESCE(Dur.NouCode, 0), Dur.NouCode IS NULL "
               "ORDER BY Dud.HinCode COLLATE NOCASE, Dud.UTanka, COALESCE(Dur.NouCode, 0), Dur.NouCode IS NULL")
        .arg(reports::ThroughCustomer, linesSql(QStringLiteral("1")));
}

QString runRowsSql(bool ranged)
{
    // The office's month of the ledger through TtoD_Bill, which holds the two figures the run
    // needs (looked up one by one, each account cost a page); only the rows a statement prints
    // from (a KTotal other than 0: Null and 0 print nothing) of the closing day's customers, each
    // with the name its statements print and whether its customer has destinations (and one
    // numbered 0) at all: a customer without such a row prints nothing and is not read.
    return QStringLiteral(
               "SELECT t.TorCode AS TorCode, t.NouCode AS NouCode, t.KTotal AS KTotal, t.ZeiGaku AS ZeiGaku, "
               "c.Namae AS TorNamae, n.Namae AS NouNamae, "
               "EXISTS (SELECT 1 FROM Nou x WHERE x.TorCode = t.TorCode) AS HasNou, "
               "EXISTS (SELECT 1 FROM Nou x WHERE x.TorCode = t.TorCode AND x.Code = 0) AS NouZero "
               "FROM TtoD t CROSS JOIN Tor c ON c.Code = t.TorCode "
               "LEFT JOIN Nou n ON n.TorCode = t.TorCode AND n.Code = t.NouCode "
               "WHERE t.EigCode = ?1 AND t.Getudo = ?2%1 AND +t.KTotal <> 0 AND c.Sime = ?3 "
               "AND (t.NouCode = 0 OR n.Code IS NOT NULL) ORDER BY t.TorCode, t.NouCode")
        .arg(ranged ? QStringLiteral(" AND t.TorCode >= ?4 AND t.TorCode <= ?5") : QString());
}

QString Statements::yearText(int16_t month)
{
    const int year = Global::gFirstMonth > month ? Global::gNendo + 1 : Global::gNendo;
    if (Global::gWareki == 1)
        return QStringLiteral("平成 ") + Utility::fmtRight(Value(year - 1988), QStringLiteral("##"));
    return Utility::fmtRight(Value(year), QStringLiteral("####"));
}

int Statements::issueInvoices(const RunInput& in)
{
    curGetudo = in.month;
    sime_ = in.sime;
    // One snapshot for the whole run: every statement from the same state, and one lock.
    dao::ReadSnapshot snapshot(dbAccess::gDB);
    // The run's statements are prepared once, when first needed, and end with the run.
    struct Prepared {
        Statements* s;
        ~Prepared()
        {
            s->accountRows_.reset();
            s->customerRows_.reset();
        }
    } prepared{this};
    dao::Params params{Value::int16(Global::gEigCode), Value::int16(curGetudo), Value::int16(in.sime)};
    if (in.ranged) {
        params.push_back(Value::int32(in.from));
        params.push_back(Value::int32(in.to));
    }
    // The run's month rows with their names, read once: asked per customer, their small
    // statements cost more than the statements printed as soon as customers are many.
    std::vector<int32_t> customers;
    billing_.clear();
    destinations_.clear();
    {
        dao::Recordset rs = dbAccess::gDB.openRecordset(runRowsSql(in.ranged), params);
        // By column number (TorCode, NouCode, KTotal, ZeiGaku, TorNamae, NouNamae, HasNou, NouZero).
        for (; !rs.eof(); rs.moveNext()) {
            const int32_t tor = dbAccess::nzNum(rs.field(0)).toLong();
            const int32_t nou = dbAccess::nzNum(rs.field(1)).toLong();
            billing_[{tor, nou}] =
                MonthRow{dbAccess::nzNum(rs.field(2)).toCurrency(), dbAccess::nzNum(rs.field(3)).toCurrency(),
                         nou != 0 ? options::nouNamaeText(rs.field(5)) : Utility::fieldText(rs.field(4))};
            if (customers.empty() || customers.back() != tor) {
                customers.push_back(tor);
                // A customer with destinations prints a statement for each that has a row,
                // in code order.
                if (dbAccess::nzNum(rs.field(6)).toLong() != 0)
                    destinations_[tor] = dbAccess::nzNum(rs.field(7)).toLong() != 0 ? std::vector<int32_t>{0}
                                                                                     : std::vector<int32_t>{};
            }
            if (nou != 0)
                if (const auto found = destinations_.find(tor); found != destinations_.end()) {
                    std::vector<int32_t>& list = found->second;
                    list.insert(std::upper_bound(list.begin(), list.end(), nou), nou);
                }
        }
    }
    int printed = 0;
    for (int32_t code : customers) {
        if (!in.ranged) {
            printed += issueCustomer(code);
            continue;
        }
        // A range run prints at full size even in the reduced mode.
        struct Full {
            Full() { print::PB().NoReduce = true; }
            ~Full() { print::PB().NoReduce = false; }
        } full;
        printed += issueCustomer(code);
    }
    return printed;
}

int Statements::issueCustomer(int32_t code)
{
    curTorCode = code;
    curNouCode = 0;
    const auto found = destinations_.find(code);
    if (found == destinations_.end()) {
        if (!billable(code, 0))
            return 0;
        if (!accountRows_)
            accountRows_ = std::make_unique<dao::Statement>(
                dbAccess::gDB, productRowsSql(QStringLiteral("COALESCE(Dur.NouCode, 0) = ?4")));
        dao::Statement& st = *accountRows_;
        st.bind({Value::int32(code), Value::int16(Global::gEigCode), Value::int16(curGetudo), Value::int32(0)});
        // By column number (aHinNamae, tSuu, UTanka, tUGaku, FirstLine).
        print::MemoryRows rows(ProductColumns);
        while (st.next())
            rows.addRow({st.value(0, dao::FieldType::Text), st.value(1), st.value(2, dao::FieldType::Currency),
                         st.value(3, dao::FieldType::Currency)});
        runJob(Kind::Account, rows, runRow(code, 0)->name, QStringLiteral("(%1)").arg(code));
        return 1;
    }

    // Every statement of a customer with destinations from one read of its month.
    std::map<int32_t, print::MemoryRows> accounts;
    print::MemoryRows whole(ProductColumns);
    std::map<int32_t, SummaryRow> summaries;
    {
        if (!customerRows_)
            customerRows_ = std::make_unique<dao::Statement>(dbAccess::gDB, customerStatementsSql());
        dao::Statement& st = *customerRows_;
        st.bind({Value::int32(code), Value::int16(Global::gEigCode), Value::int16(curGetudo)});
        // By column number: Account, aHinNamae, tSuu, UTanka, tUGaku, FirstLine, CodeKey, TankaKey,
        // Thru, InSummary, NouNamae.
        // A product's rows at one destination are next to each other, as are its rows at all.
        ProductSum product, destination;
        print::MemoryRows* destinationRows = nullptr;
        while (st.next()) {
            const int32_t account = dbAccess::nzNum(st.value(0)).toLong();
            const Value name = st.value(1, dao::FieldType::Text), suu = st.value(2),
                        tanka = st.value(3, dao::FieldType::Currency), gaku = st.value(4, dao::FieldType::Currency);
            const Value first = st.value(5);
            std::string key = productKey(st, 6, 7);
            std::string accountKey = key + '\0' + std::to_string(account);
            if (accountKey != destination.key) {
                destination.next(destinationRows, std::move(accountKey));
                destinationRows = &accounts.try_emplace(account, ProductColumns).first->second;
            }
            destination.add(name, first, suu, tanka, gaku);
            if (key != product.key)
                product.next(&whole, std::move(key));
            if (account == 0 || st.value(8).toLong() != 0)
                product.add(name, first, suu, tanka, gaku);
            if (st.value(9).toLong() != 0) {
                SummaryRow& row = summaries[account];
                row.name = st.value(10, dao::FieldType::Text);
                addSum(row.gaku, gaku);
            }
        }
        destination.next(destinationRows, {});
        product.next(&whole, {});
    }
    print::MemoryRows summary(SummaryColumns);
    for (const auto& [account, row] : summaries)
        summary.addRow({row.name, row.gaku});
    int printed = 0;
    const QString codeText = QStringLiteral("(%1)").arg(code);
    if (billable(code, 0)) {
        const QString name = runRow(code, 0)->name;
        if (summary.recordCount() > 0) {
            runJob(Kind::Summary, summary, name, codeText);
            ++printed;
        }
        runJob(Kind::Customer, whole, name, codeText);
        ++printed;
    }
    for (int32_t nou : found->second) {
        if (!billable(code, nou))
            continue;
        curNouCode = nou;
        auto rows = accounts.try_emplace(nou, ProductColumns).first;
        runJob(Kind::Account, rows->second, runRow(code, nou)->name,
               nou != 0 ? QStringLiteral("(%1-%2)").arg(code).arg(nou) : codeText);
        ++printed;
    }
    return printed;
}

std::optional<Statements::MonthRow> Statements::runRow(int32_t tor, int32_t nou) const
{
    const auto row = billing_.find({tor, nou});
    if (row == billing_.end())
        return std::nullopt;
    return row->second;
}

bool Statements::billable(int32_t tor, int32_t nou) const
{
    const auto row = runRow(tor, nou);
    return row && row->kTotal != Currency();
}

void Statements::runJob(Kind kind, print::MemoryRows& rows, const QString& name, const QString& codeText)
{
    auto& pb = print::PB();
    pb.Init();
    pb.Opt.NoHeadLine = true;
    pb.Opt.NoPageTotal = true;
    kind_ = kind;
    printRows_ = &rows;
    struct Release {
        Statements* s;
        ~Release() { s->printRows_ = nullptr; }
    } release{this};
    print::RunBinding binding(rows, this);

    struct Column {
        const char* field;
        const char* kind;
        const char* format;
        int16_t x;
        bool total;
    };
    std::vector<Column> columns;
    switch (kind) {
    case Kind::Account:
        columns = {{"aHinNamae", "S", "50", 600, false}, {"tSuu", "N", "###,###", 5232, false},
                   {"UTanka", "N", "###,###", 6480, false}, {"tUGaku", "N", "#,###,##0", 7440, true}};
        break;
    case Kind::Customer:
        columns = {{"aHinNamae", "S", "50", 600, false}, {"tSuu", "N", "###,###", 5232, false},
                   {"@0", "N", "###,###", 6480, false}, {"tUGaku", "N", "#,###,##0", 7440, true}};
        break;
    case Kind::Summary:
        columns = {{"aNamae", "S", "50", 600, false}, {"tUGaku", "N", "#,###,##0", 7440, true}};
        break;
    }
    print::PrintColumn col;
    pb.ClearColDef(col);
    for (const Column& c : columns) {
        col.Field = QString::fromLatin1(c.field);
        col.Kind = QString::fromLatin1(c.kind);
        col.Format = QString::fromLatin1(c.format);
        col.FontSize = 11;
        col.X = c.x;
        col.Y = 0;
        col.Total = c.total;
        pb.AddColumn(col);
    }

    pb.AddLine(QStringLiteral("<AREA>15600,8880"));
    pb.AddLine(QStringLiteral("<FONT>ＭＳ 明朝"));
    pb.AddLine(QStringLiteral("<SIZE>11"));
    pb.AddLine(QStringLiteral("<FREE>720,720,") + name);
    pb.AddLine(QStringLiteral("<FREE>4080,1200,") + codeText);
    pb.AddLine(QStringLiteral("<LOCATE>7680,240"));
    pb.AddLine(QStringLiteral("<PAGE>"));
    if (Global::gWareki == 1)
        pb.AddLine(QStringLiteral("<FREE>720,1200,") + yearText(curGetudo));
    else
        pb.AddLine(QStringLiteral("<FREE>840,1200,") + yearText(curGetudo));
    pb.AddLine(QStringLiteral("<FREE>2040,1200,") + QString::number(curGetudo));
    pb.AddLine(QStringLiteral("<FREE>2760,1200,")
               + (sime_ == 31 ? QStringLiteral("末") : Utility::fmtRight(Value(int(sime_)), QStringLiteral("##"))));
    if (kind == Kind::Summary) {
        if (const auto row = runRow(curTorCode, 0)) {
            pb.AddLine(QStringLiteral("<FREE>3840,7920,") + Utility::fmtRightFit(Value(row->kTotal), FigureMask));
            pb.AddLine(QStringLiteral("<FREE>5640,7920,") + Utility::fmtRightFit(Value(row->zeiGaku), FigureMask));
            pb.AddLine(QStringLiteral("<FREE>7200,7920,")
                       + Utility::fmtRightFit(Value(row->kTotal + row->zeiGaku), FigureMask));
        }
    }
    pb.AddLine(QStringLiteral("<LOCATE>0,2400"));
    pb.AddLine(QStringLiteral("<DTPOS>"));
    pb.AddLine(QStringLiteral("<ZOUBUN>240"));
    pb.AddLine(QStringLiteral("<DTCNT>21"));
    pb.Run();
}

Value Statements::alpha(int16_t index)
{
    if (index != 0 || !printRows_)
        return Value();
    const Currency suu = dbAccess::nzNum(printRows_->field(QStringLiteral("tSuu"))).toCurrency();
    if (suu == Currency())
        return Value::int16(0);
    const Currency gaku = dbAccess::nzNum(printRows_->field(QStringLiteral("tUGaku"))).toCurrency();
    return Value(Currency::fromUnits(floorDiv(gaku.raw(), suu.raw())));
}

void Statements::NoTotalAction()
{
    auto& pb = print::PB();
    // The summary's figures stand in its script lines, on every page.
    if (!pb.EndOfData || kind_ == Kind::Summary)
        return;
    const auto row = runRow(curTorCode, curNouCode);
    if (!row)
        return;
    const struct {
        int16_t x;
        Currency value;
    } figures[] = {{3840, row->kTotal}, {5640, row->zeiGaku}, {7200, row->kTotal + row->zeiGaku}};
    for (const auto& f : figures) {
        pb.SetX(f.x);
        pb.SetY(7920);
        pb.PrintText(Utility::fmtRightFit(Value(f.value), FigureMask));
    }
}

} // namespace seikyu

// ---------------------------------------------------------------------------------------------

const QString Seikyu_frm::MonthRangeMessage = QStringLiteral("範囲は１から１２です。");
const QString Seikyu_frm::DayRangeMessage = QStringLiteral("範囲は１から３１です。");
const QString Seikyu_frm::CodeMessage = QStringLiteral("得意先コードは数字で入力してください。");
const QString Seikyu_frm::NothingMessage = QStringLiteral("対象がありません。");

Seikyu_frm::Seikyu_frm()
{
    setCaption(QStringLiteral("請求書発行"));
    ui::setTwips(this, 0, 0, 7800, 4200);
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);

    Title = new ui::Lintel(QStringLiteral("請求書発行"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);

    struct Box {
        const char* caption;   // the caption label before the box ("" none)
        const char* unit;      // the unit label after it ("" none)
        int maxLength, x, y, w;
    };
    const Box boxes[7] = {
        {"対象月度", "月度", 2, 1440, 720, 480},   {"締日", "日", 2, 1440, 1140, 480},
        {"得意先", "", 7, 1440, 1560, 960},        {"", "", 7, 1440, 1980, 960},
        {"発行日", "年", 4, 1440, 2400, 720},      {"", "月", 2, 2520, 2400, 480},
        {"", "日", 2, 3360, 2400, 480},
    };
    for (int i = 0; i < 7; ++i) {
        const Box& b = boxes[i];
        auto* box = ebox.add(i, new QLineEdit(this));
        box->setFont(gothic);
        box->setAlignment(Qt::AlignRight);
        box->setMaxLength(b.maxLength);
        if (i == 2 || i == 3)
            Utility::markCodeBox(box);   // customer codes
        ui::setTwips(box, b.x, b.y, b.w, 300);
        if (*b.caption) {
            auto* caption = new ui::Lintel(QString::fromUtf8(b.caption), this);
            caption->setFont(gothic);
            ui::setTwips(caption, 240, b.y, 1080, 300);
        }
        if (*b.unit) {
            auto* unit = new QLabel(QString::fromUtf8(b.unit), this);
            unit->setFont(gothic);
            ui::setTwips(unit, b.x + b.w + 30, b.y, 480, 300);
        }
    }
    for (int i = 0; i < 2; ++i) {
        auto* name = dTorNamae.add(i, new QLabel(this));
        name->setFont(gothic);
        ui::setTwips(name, 2520, 1560 + i * 420, 5040, 300);
    }

    Command = new QPushButton(QStringLiteral("発 行"), this);
    Command->setObjectName(QStringLiteral("Command"));
    Command->setAutoDefault(false);
    Command->setFont(gothic);
    ui::setTwips(Command, 5400, 2340, 1800, 420);

    message = new ui::Lintel(QStringLiteral("Ｆ６：得意先ヘルプ"), this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(gothic);
    ui::setTwips(message, 240, 3000, 7320, 300);

    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    ui::onClick(Command, [this] { Command_Click(); });

    clearInput();
    const QDate today = Clock::today();
    ebox(4)->setText(QString::number(Utility::dispYear(today)));
    ebox(5)->setText(QString::number(today.month()));
    ebox(6)->setText(QString::number(today.day()));
    ebox(0)->setFocus();
}

void Seikyu_frm::clearInput()
{
    for (int i = 0; i < 4; ++i)
        ebox(i)->clear();
    dTorNamae(0)->clear();
    dTorNamae(1)->clear();
}

bool Seikyu_frm::lookUpCustomer(int index)
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(QStringLiteral("Tbn"), QString(), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    const QString category = help->ReceiveValue;
    help->Init(QStringLiteral("Tor"), category, QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    help->hide();
    ebox(index)->setText(help->ReceiveValue);
    return true;
}

void Seikyu_frm::ebox_KeyDown(int index, int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    if (keyCode == F6 && (index == 2 || index == 3)) {
        keyCode = 0;
        if (!lookUpCustomer(index))
            return;
        keyCode = Enter;
    }
    switch (keyCode) {
    case Enter:
    case Down:
        keyCode = 0;
        // Filled before the focus moves, so the copied code comes selected.
        if (index == 2 && Utility::hasValue(Value(ebox(2)->text())) && !Utility::hasValue(Value(ebox(3)->text())))
            ebox(3)->setText(ebox(2)->text());
        if (index < 6)
            Utility::selectAllText(ebox(index + 1));
        else
            Command->setFocus();
        if (index == 2 || index == 3)
            dTorNamae(index - 2)->setText(
                options::getNamae(QStringLiteral("Tor"), Utility::toLng(ebox(index)->text())));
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
    default:
        break;
    }
}

void Seikyu_frm::Command_KeyDown(int& keyCode, int /*shift*/)
{
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
    }
}

bool Seikyu_frm::checkCode(int index)
{
    const QString text = ebox(index)->text();
    if (!Utility::hasValue(Value(text)) || wholeNumber(text))
        return true;
    Utility::alertBox(CodeMessage);
    Utility::selectAllText(ebox(index));
    return false;
}

bool Seikyu_frm::chooseStyle()
{
    const std::optional<int16_t> style = SlipSelect_frm::choose(QStringLiteral("Sei"));
    if (!style)
        return true;
    if (*style < 0)
        return false;
    // The statements print alike whatever the style; it is kept for the run.
    Global::gSeikyuPrnSel = *style;
    return true;
}

void Seikyu_frm::Command_Click()
{
    const int month = Utility::toInt(ebox(0)->text());
    if (month < 1 || month > 12) {
        Utility::alertBox(MonthRangeMessage);
        Utility::selectAllText(ebox(0));
        return;
    }
    const int day = Utility::toInt(ebox(1)->text());
    if (day < 1 || day > 31) {
        Utility::alertBox(DayRangeMessage);
        Utility::selectAllText(ebox(1));
        return;
    }
    if (!checkCode(2) || !checkCode(3))
        return;
    seikyu::RunInput in;
    in.month = int16_t(month);
    in.sime = int16_t(day);
    if (Utility::hasValue(Value(ebox(2)->text()))) {
        if (!Utility::hasValue(Value(ebox(3)->text())))
            ebox(3)->setText(ebox(2)->text());
        in.ranged = true;
        in.from = Utility::toLng(ebox(2)->text());
        in.to = Utility::toLng(ebox(3)->text());
    }

    const int16_t previousStyle = Global::gSeikyuPrnSel;
    struct RestoreStyle {
        int16_t value;
        ~RestoreStyle() { Global::gSeikyuPrnSel = value; }
    } restore{previousStyle};
    if (!chooseStyle())
        return;

    int printed = 0;
    try {
        print::Session session(QStringLiteral("請求書"), /*withDialog=*/true);
        if (session.cancelled())
            return;
        ui::HourglassScope hourglass;
        printed = statements_.issueInvoices(in);
    } catch (const std::exception& e) {
        print::showRunError(e);
        return;
    }
    if (printed == 0)
        Utility::alertBox(NothingMessage);
}

void Seikyu_frm::Form_Unload(bool& /*cancel*/)
{
    if (ui::Form* menu = ui::FormRegistry::find(QStringLiteral("main_menu")); menu && menu != this)
        menu->showForm();
}
