#include "posting/LineSums.h"

#include "dao/Feed.h"

#include "dao/Database.h"
#include "posting/LineValues.h"
#include "posting/MonthTax.h"
#include "posting/OverflowGuard.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <deque>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace posting {

namespace {

using Int = std::optional<int64_t>;

// A SUM: Null until a value is added.
struct Sum {
    Currency total;
    bool any = false;
    void add(int64_t raw)
    {
        total += Currency::fromRaw(raw);
        any = true;
    }
    void add(const Sum& o)
    {
        if (o.any)
            add(o.total.raw());
    }
    Value value() const { return any ? Value(total) : Value::null(); }
};

Value integer(int64_t v) { return Value(Currency::fromRaw(v)); }
Value integer(const Int& v) { return v ? integer(*v) : Value::null(); }

// The month-tax parts of one account and month over its lines of positive slip number, as
// MonthTax::scanColumns sums them.
struct Tax {
    Sum io, inw, lt, inc;
    int64_t nio = 0, ninw = 0, nlt = 0, ninc = 0;
    int64_t lines = 0;

    void add(const Tax& o)
    {
        io.add(o.io);
        inw.add(o.inw);
        lt.add(o.lt);
        inc.add(o.inc);
        nio += o.nio;
        ninw += o.ninw;
        nlt += o.nlt;
        ninc += o.ninc;
        lines += o.lines;
    }
    void append(dao::Params& row) const
    {
        row.insert(row.end(), {io.value(), integer(nio), inw.value(), integer(ninw), lt.value(), integer(nlt),
                               inc.value(), integer(ninc)});
    }
};

// A partner's tax notice: per invoice (Zeituuchi = 1), or on the lines (any other, Null too).
struct Master {
    bool invoice = false;
    bool lineTax = false;
    Int hsuType, hsu;
};
using Masters = std::unordered_map<int64_t, Master>;

// The line's columns every read gives first (kLineColumns).
struct Line {
    int64_t dno = 0, eig = 0;
    Int kubun, suu, ugaku, zeigaku, zeiFlag, getudo;
    bool dated = false;
    std::string_view day;    // the date's first ten characters ("" without date)
    std::string_view hizuke;
    std::string_view code;   // HinCode, "" for Null
};

const QString kLineColumns = QStringLiteral("l.Dno, l.EigCode, l.Kubun, l.Hizuke, l.HinCode, l.Suu, l.UGaku, "
                                            "l.ZeiGaku, l.ZeiFlag, l.Getudo");
constexpr int kLineColumnCount = 10;

// A whole number or Null into `out`; false for any other storage.
bool readInt(const dao::Statement& s, int column, Int& out) { return s.wholeOrNull(column, out); }

bool ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// A date's first ten characters, as substr(Hizuke, 1, 10) gives them; false for a date that is
// not plain text.
bool readDate(const dao::Statement& s, int column, bool& dated, std::string_view& day, std::string_view& whole)
{
    std::optional<std::string_view> text;
    if (!s.textOrNull(column, text))
        return false;
    dated = text.has_value();
    whole = text.value_or(std::string_view());
    day = whole.substr(0, 10);
    return ascii(day);
}

// A date LineValues lets through: the year, a month 1..12 and the day at characters 1-4, 6-7
// and 9-10, '-' or '/' between them; anything else ('  2024-08-13', '20241001', '2024-1-05')
// leaves the line to its SQL, which refuses it.
bool placedDate(bool dated, std::string_view hizuke)
{
    const auto digits = [&](size_t from, size_t n) {
        return std::all_of(hizuke.begin() + std::ptrdiff_t(from), hizuke.begin() + std::ptrdiff_t(from + n),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto separator = [&](size_t at) { return hizuke[at] == '-' || hizuke[at] == '/'; };
    if (!dated || hizuke.size() < 10 || !digits(0, 4) || !separator(4) || !digits(5, 2) || !separator(7)
        || !digits(8, 2))
        return false;
    const int month = (hizuke[5] - '0') * 10 + (hizuke[6] - '0');
    return month >= 1 && month <= 12;
}

// A product code without a NUL (which SQLite's NOCASE stops at); `blanksAfter`: with blanks
// after its text, which LineValues lets through only where a product is stored so.
bool plainCode(std::string_view code, bool& blanksAfter)
{
    if (code.find('\0') != std::string_view::npos)
        return false;
    blanksAfter = !code.empty() && code.back() == ' ' && code.find_first_not_of(' ') != std::string_view::npos;
    return true;
}

// A whole number from `low` to `high`, as the slip screen stores the line's kind and month.
bool listed(const Int& v, int64_t low, int64_t high) { return v && *v >= low && *v <= high; }

bool readLine(const dao::Statement& s, Line& l, bool& blanksAfter)
{
    Int dno, eig;
    if (!readInt(s, 0, dno) || !readInt(s, 1, eig) || !dno || !eig)
        return false;
    l.dno = *dno;
    l.eig = *eig;
    if (!readInt(s, 2, l.kubun) || !readInt(s, 5, l.suu) || !readInt(s, 6, l.ugaku) || !readInt(s, 7, l.zeigaku)
        || !readInt(s, 8, l.zeiFlag) || !readInt(s, 9, l.getudo))
        return false;
    if (!listed(l.kubun, 0, 3) || !listed(l.getudo, 1, 13))
        return false;
    if (!readDate(s, 3, l.dated, l.day, l.hizuke) || !placedDate(l.dated, l.hizuke))
        return false;
    std::optional<std::string_view> code;
    if (!s.textOrNull(4, code))
        return false;
    l.code = code.value_or(std::string_view());
    return plainCode(l.code, blanksAfter);
}

// A slip's header, looked up once for the run of its lines (which come together) instead of
// joined to each line: `sql` takes the office and slip number.
class SlipHeader {
public:
    SlipHeader(const dao::Database& db, const QString& sql, size_t columns) : s_(db, sql), values_(columns) {}

    // False for a header holding anything but whole numbers.
    bool look(int64_t eig, int64_t dno)
    {
        if (slip_ == std::pair{eig, dno})
            return true;
        slip_ = std::pair{eig, dno};
        s_.bind({Value(Currency::fromRaw(eig)), Value(Currency::fromRaw(dno))});
        found_ = s_.next();
        for (size_t i = 0; i < values_.size(); ++i) {
            values_[i].reset();
            if (found_ && !readInt(s_, int(i), values_[i]))
                return false;
        }
        return true;
    }
    bool found() const { return found_; }
    const Int& operator[](size_t column) const { return values_[column]; }

private:
    dao::Statement s_;
    std::vector<Int> values_;
    std::optional<std::pair<int64_t, int64_t>> slip_;
    bool found_ = false;
};

// The line's share of its account month's tax parts. `credit`: the slip may bear tax per
// invoice (a supplier's only on a credit slip).
void addTax(Tax& t, const Master* m, const Int& zeiFlag, std::string_view day, bool credit, const Int& ugaku,
            const Int& zeigaku, std::string_view change)
{
    ++t.lines;
    if (m && m->invoice && zeiFlag == 1 && credit) {
        const bool old = day <= change;
        (old ? t.nio : t.ninw) += 1;
        if (ugaku)
            (old ? t.io : t.inw).add(*ugaku);
    }
    if (m && m->lineTax && (zeiFlag == 1 || zeiFlag == 4)) {
        ++t.nlt;
        if (zeigaku)
            t.lt.add(*zeigaku);
    }
    if (zeiFlag == 2) {
        ++t.ninc;
        if (zeigaku)
            t.inc.add(*zeigaku);
    }
}

// One account month's amounts: Gaku..KGaku by line kind, the cash sales and their lines, and
// the month-tax parts.
struct Amounts {
    std::array<Sum, 4> kinds;
    Sum genkin;
    int64_t cashLines = 0;
    Tax tax;
};

struct CustomerKey {
    int64_t tor, nou, eig, g;
    auto operator<=>(const CustomerKey&) const = default;
};
struct SupplierKey {
    int64_t sir, eig, g;
    auto operator<=>(const SupplierKey&) const = default;
};
// The account month a key stands for, as a refusal names it.
LedgerOverflow::Place placeOfKey(const CustomerKey& k) { return placeOf(LedgerKind::Customer, {k.tor, k.nou, k.eig}, k.g); }
LedgerOverflow::Place placeOfKey(const SupplierKey& k) { return placeOf(LedgerKind::Supplier, {k.sir, k.eig}, k.g); }
struct ProductKey {
    std::string folded;   // NOCASE: ASCII letters folded, compared as bytes
    int64_t eig, month;
    auto operator<=>(const ProductKey&) const = default;
};

// splitmix64's finaliser: every bit of the input reaches every bit of the hash.
uint64_t mix(uint64_t h, int64_t v)
{
    uint64_t x = h ^ (uint64_t(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A product's key as a line gives it, without a string of its own.
struct ProductProbe {
    std::string_view folded;
    int64_t eig, month;
};

uint64_t hashOf(const CustomerKey& k) { return mix(mix(mix(mix(0, k.tor), k.nou), k.eig), k.g); }
uint64_t hashOf(const SupplierKey& k) { return mix(mix(mix(0, k.sir), k.eig), k.g); }
uint64_t hashOf(const ProductProbe& k) { return mix(mix(std::hash<std::string_view>()(k.folded), k.eig), k.month); }
uint64_t hashOf(const ProductKey& k) { return hashOf(ProductProbe{k.folded, k.eig, k.month}); }
bool operator==(const ProductKey& a, const ProductProbe& b)
{
    return a.eig == b.eig && a.month == b.month && std::string_view(a.folded) == b.folded;
}
ProductKey keyOf(const ProductProbe& p) { return ProductKey{std::string(p.folded), p.eig, p.month}; }
template <class Key>
const Key& keyOf(const Key& k)
{
    return k;
}

// Groups kept side by side in blocks, found through a small open-addressing table: a line
// costs one probe and one visit of its group, where a node per group cost a cache miss at
// every link. Blocks, not one vector: growing never moves the groups already there.
template <class Key, class Value>
class Groups {
public:
    using Entry = std::pair<Key, Value>;

    // The group of `probe`, added empty when new.
    template <class Probe>
    Value& at(const Probe& probe)
    {
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        const uint64_t h = hashOf(probe);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.index == 0) {
                entries_.emplace_back(keyOf(probe), Value());
                slot = {uint32_t(h >> 32), uint32_t(entries_.size())};
                return entries_.back().second;
            }
            if (slot.tag == uint32_t(h >> 32) && entries_[slot.index - 1].first == probe)
                return entries_[slot.index - 1].second;
        }
    }

    // The group of `key`; null when there is none.
    const Value* find(const Key& key) const
    {
        const size_t n = indexOf(key);
        return n == 0 ? nullptr : &entries_[n - 1].second;
    }
    Value* find(const Key& key)
    {
        const size_t n = indexOf(key);
        return n == 0 ? nullptr : &entries_[n - 1].second;
    }

    size_t size() const { return entries_.size(); }

    template <class F>
    void forEach(F f)
    {
        for (Entry& e : entries_)
            f(e.first, e.second);
    }

    // The groups in key order.
    std::vector<const Entry*> sorted() const
    {
        std::vector<const Entry*> out;
        out.reserve(entries_.size());
        for (const Entry& e : entries_)
            out.push_back(&e);
        std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
        return out;
    }

private:
    struct Slot {
        uint32_t tag = 0;     // the hash's high half
        uint32_t index = 0;   // 1 + the entry's position; 0: free
    };

    size_t indexOf(const Key& key) const
    {
        if (slots_.empty())
            return 0;
        const uint64_t h = hashOf(key);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.index == 0 || (slot.tag == uint32_t(h >> 32) && entries_[slot.index - 1].first == key))
                return slot.index;
        }
    }

    void grow()
    {
        std::vector<Slot> table(std::max<size_t>(64, slots_.size() * 2));
        for (size_t n = 0; n < entries_.size(); ++n) {
            const uint64_t h = hashOf(entries_[n].first);
            size_t i = h & (table.size() - 1);
            while (table[i].index != 0)
                i = (i + 1) & (table.size() - 1);
            table[i] = {uint32_t(h >> 32), uint32_t(n + 1)};
        }
        slots_ = std::move(table);
    }

    std::deque<Entry> entries_;
    std::vector<Slot> slots_;
};

struct ProductSums {
    std::string code;                 // the first spelling met
    std::array<Currency, 10> values;  // SSuu SGaku SHGaku SNGaku SKGaku USuu UGaku UHGaku UNGaku UKGaku
};

std::optional<Masters> readMasters(const dao::Database& db, const QString& table)
{
    Masters out;
    dao::Statement s(db, QStringLiteral("SELECT Code, Zeituuchi = 1, COALESCE(Zeituuchi, 0) <> 1, HsuType, Hsu "
                                        "FROM %1")
                             .arg(table));
    s.bind();
    while (s.next()) {
        Int code, invoice, lineTax;
        Master m;
        if (!readInt(s, 0, code) || !code || !readInt(s, 1, invoice) || !readInt(s, 2, lineTax) || !readInt(s, 3, m.hsuType)
            || !readInt(s, 4, m.hsu))
            return std::nullopt;
        m.invoice = invoice == 1;
        m.lineTax = lineTax == 1;
        out[*code] = m;
    }
    return out;
}

const Master* find(const Masters& masters, const Int& code)
{
    if (!code)
        return nullptr;
    const auto it = masters.find(*code);
    return it == masters.end() ? nullptr : &it->second;
}

const QString kTaxColumns = QStringLiteral("HsuType INTEGER, Hsu INTEGER, io INTEGER, nio INTEGER, inw INTEGER, "
                                           "ninw INTEGER, lt INTEGER, nlt INTEGER, inc INTEGER, ninc INTEGER");

void addRow(dao::Feed& rows, const dao::Params& row)
{
    for (const Value& v : row)
        rows.add(v);
}

// The feed's rows into a table in one statement; `insert` names the table and its columns.
void insertRows(const dao::Database& db, const QString& insert, const dao::Feed& rows)
{
    QStringList columns;
    for (int i = 0; i < rows.columns(); ++i)
        columns << QStringLiteral("c%1").arg(i);
    db.executeFeed(insert + QStringLiteral(" SELECT ") + columns.join(QStringLiteral(", "))
                   + QStringLiteral(" FROM feed(?1)"),
               rows);
}

} // namespace

struct LineSums::Data {
    LineScope scope;
    std::string change;       // the tax switch date as text
    std::string firstDay;     // the fiscal year's first day as text
    int64_t firstMonth = 4;
    std::unordered_set<int64_t> months;   // a rebuild's months
    Masters customers, suppliers;
    Groups<ProductKey, ProductSums> products;
    Groups<CustomerKey, Amounts> sales;
    Groups<SupplierKey, Amounts> purchases;
    int64_t lineCounts[2] = {0, 0};   // purchase, sales lines read
    std::unordered_map<std::string, bool> blankCodes;   // storedWithBlanks' answers

    bool billingMonth(const Int& g) const
    {
        if (!g)
            return false;
        return scope.rebuild ? months.count(*g) != 0 : *g >= 1 && *g <= 13;
    }

    // The product month of a line (postProducts' rule; readLine took only a month 1..12).
    int64_t productMonth(const Line& l) const
    {
        if (l.day < std::string_view(firstDay))
            return firstMonth;
        return (l.hizuke[5] - '0') * 10 + (l.hizuke[6] - '0');
    }

    bool addProduct(const Line& l, bool sales, std::string& folded)
    {
        const int64_t month = productMonth(l);
        if (scope.rebuild && months.count(month) == 0)
            return true;
        folded.assign(l.code);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        ProductSums& sums = products.at(ProductProbe{folded, l.eig, month});
        if (sums.code.empty())
            sums.code = std::string(l.code);
        std::array<Currency, 10>& v = sums.values;
        const size_t base = sales ? 5 : 0;
        try {
            v[base] += Currency::fromRaw(l.suu.value_or(0));
            if (l.kubun && *l.kubun >= 0 && *l.kubun <= 3)
                v[base + 1 + size_t(*l.kubun)] += Currency::fromRaw(l.ugaku.value_or(0));
        } catch (const std::overflow_error&) {
            LedgerOverflow::Place p;
            p.ledger = LedgerOverflow::Ledger::Product;
            p.code = QString::fromUtf8(sums.code.data(), qsizetype(sums.code.size()));
            p.eigCode = int16_t(l.eig);
            p.month = int16_t(month);
            p.slip = slipOf(l, sales);
            throw RangeLeft(p);
        }
        return true;
    }

    // The line that made a sum leave the range (a reversal row stands for its slip).
    static LedgerOverflow::Slip slipOf(const Line& l, bool sales)
    {
        return {sales ? LedgerOverflow::SlipKind::Sales : LedgerOverflow::SlipKind::Purchase, int16_t(l.eig),
                int32_t(l.dno < 0 ? -l.dno : l.dno)};
    }

    void addAmounts(Amounts& a, const Line& l, const Int& headerKubun, const Master* m, bool credit) const
    {
        if (l.kubun && *l.kubun >= 0 && *l.kubun <= 3 && l.ugaku)
            a.kinds[size_t(*l.kubun)].add(*l.ugaku);
        if (headerKubun == 1) {
            a.genkin.add((Currency::fromRaw(l.ugaku.value_or(0)) + Currency::fromRaw(l.zeigaku.value_or(0))).raw());
            ++a.cashLines;
        }
        if (l.dno > 0)
            addTax(a.tax, m, l.zeiFlag, l.day, credit, l.ugaku, l.zeigaku, change);
    }

    // A code with blanks after it that LineValues lets through: a product is stored with them,
    // or none without them either. Asked once per code.
    bool storedWithBlanks(const dao::Database& db, std::string_view code)
    {
        const std::string key(code);
        if (const auto it = blankCodes.find(key); it != blankCodes.end())
            return it->second;
        const bool ok = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Hin WHERE Code = ?1) "
                                                 "OR NOT EXISTS (SELECT 1 FROM Hin WHERE Code = rtrim(?1))"),
                                  {Value(QString::fromUtf8(code.data(), qsizetype(code.size())))})
                            .toLong()
                        == 1;
        blankCodes.emplace(key, ok);
        return ok;
    }

    // The scope's sales (Dud with its header's customer, destination and kind) or purchase
    // lines (Dsd, its supplier on the line and its header's kind), into every sum.
    bool readLines(const dao::Database& db, bool sales)
    {
        const QString sql = sales ? QStringLiteral("SELECT %1 FROM Dud l WHERE %2")
                                  : QStringLiteral("SELECT %1, l.SirCode FROM Dsd l WHERE %2");
        dao::Statement s(db, sql.arg(kLineColumns, scope.rows(QStringLiteral("l"))));
        s.bind(scope.params());
        SlipHeader header(db,
                          sales ? QStringLiteral("SELECT TorCode, NouCode, Kubun FROM Dur WHERE EigCode = ? AND Dno = ?")
                                : QStringLiteral("SELECT Kubun FROM Dsr WHERE EigCode = ? AND Dno = ?"),
                          sales ? 3 : 1);
        Line l;
        std::string folded;
        Int lineCode;
        bool blanksAfter = false;
        while (s.next()) {
            ++lineCounts[sales ? 1 : 0];
            if (!readLine(s, l, blanksAfter) || !header.look(l.eig, l.dno))
                return false;
            if (blanksAfter && l.dno > 0 && !storedWithBlanks(db, l.code))
                return false;
            if (!sales && !readInt(s, kLineColumnCount, lineCode))
                return false;
            // A sale's customer as saleCustomerSql gives it: its header's.
            const Int& code = sales ? header[0] : lineCode;
            const Int& kubun = header[sales ? 2 : 0];
            // A header as the slip screen stores it (LineValues): a sale's customer, a trade
            // type 0 or 1.
            if (header.found() && ((sales && !code) || !listed(kubun, 0, 1)))
                return false;
            const auto addTo = [&](auto& accounts, const auto& key, const Masters& masters, bool credit) {
                try {
                    addAmounts(accounts.at(key), l, kubun, find(masters, code), credit);
                } catch (const std::overflow_error&) {
                    LedgerOverflow::Place p = placeOfKey(key);
                    p.slip = slipOf(l, sales);
                    throw RangeLeft(p);
                }
            };
            // A sale counts with its header only; a purchase's supplier is on the line. The
            // account first: a line that leaves the range there and in its product names the
            // account.
            if ((!sales || header.found()) && code && billingMonth(l.getudo)) {
                if (sales)
                    addTo(this->sales, CustomerKey{*code, header[1].value_or(0), l.eig, *l.getudo}, customers, true);
                else
                    addTo(purchases, SupplierKey{*code, l.eig, *l.getudo}, suppliers, kubun == 0);
            }
            if (!addProduct(l, sales, folded))
                return false;
        }
        return true;
    }
};

namespace {

bool enabled = true;

// More months than a day's slips touch: the pending lines then come from the sums.
bool taxLinesArePending(const QStringList& months) { return !MonthTax::fewMonths(int(months.size())); }

// A slip's search of the month index costs about as much as reading this many of a month's lines
// in index order.
constexpr int64_t kLinesPerSearch = 2;

} // namespace

void LineSums::setEnabled(bool on) { enabled = on; }
bool LineSums::isEnabled() { return enabled; }

QString LineSums::taxLinesSql(LedgerKind kind, const QString& accounts, const QStringList& months)
{
    const bool customer = kind == LedgerKind::Customer;
    // A month or two (a day's slips): the lines of the accounts they touch, found from each account
    // through the indexes that hold what the tax needs, so no line row is visited and no other
    // account's line read. A sale's account is on its header: the accounts' slips come first,
    // sorted (writeTaxScan), from memory.
    if (!taxLinesArePending(months))
        return customer ? QStringLiteral("SELECT l.EigCode, l.Dno, l.Getudo, l.Hizuke, l.UGaku, l.ZeiGaku, l.ZeiFlag, "
                                         "0, h.TorCode, h.NouCode FROM %1")
                              .arg(MonthTax::slipLines(QStringLiteral(
                                  "(SELECT c0 AS g, c1 AS EigCode, c2 AS Dno, c3 AS TorCode, c4 AS NouCode "
                                  "FROM feed(?1)) h")))
                        : QStringLiteral("SELECT l.EigCode, l.Dno, l.Getudo, l.Hizuke, l.UGaku, l.ZeiGaku, l.ZeiFlag, "
                                         "l.SirCode FROM %1")
                              .arg(MonthTax::accountLines(kind, accounts));
    // Most of the year: one read of the table for the lines not pending; the pending ones come
    // from the sums. The slip's partner and kind are looked up once per slip, not joined to
    // every line.
    return QStringLiteral("SELECT l.EigCode, l.Dno, l.Getudo, l.Hizuke, l.UGaku, l.ZeiGaku, l.ZeiFlag, %1 FROM %2 l "
                          "WHERE l.Dno > 0 AND l.ThiFlag IS NOT ? AND +l.Getudo IN (%3)")
        .arg(customer ? QStringLiteral("0") : QStringLiteral("l.SirCode"),
             customer ? QStringLiteral("Dud") : QStringLiteral("Dsd"), months.join(QStringLiteral(", ")));
}

LineSums::LineSums(std::unique_ptr<Data> d) : d_(std::move(d)) {}
LineSums::~LineSums() = default;

const LineScope& LineSums::scope() const { return d_->scope; }

int64_t LineSums::lineCount(bool sales) const { return d_->lineCounts[sales ? 1 : 0]; }

namespace {

// What the SQL passes would read in place of the sums: a value the slip screen does not show
// as SQLite would sum it is refused first.
std::nullptr_t refuseForeign(const PostingContext& ctx, const LineScope& scope)
{
    for (const LineValues::Table table : {LineValues::Table::Purchases, LineValues::Table::Sales})
        LineValues::refuseForeign(ctx.db, table, scope.rows(QStringLiteral("l")), scope.params());
    return nullptr;
}

} // namespace

std::shared_ptr<const LineSums> LineSums::read(const PostingContext& ctx, const LineScope& scope)
{
    if (!enabled)
        return refuseForeign(ctx, scope);
    auto d = std::make_unique<Data>();
    d->scope = scope;
    d->change = isoDay(ctx.zeiChangeDate).toStdString();
    d->firstDay = isoDay(ctx.firstDay).toStdString();
    d->firstMonth = ctx.firstMonth;
    if (scope.rebuild) {
        dao::Statement months(ctx.db, QStringLiteral("SELECT g FROM temp.RebuildMonths"));
        months.bind();
        Int g;
        while (months.next())
            if (readInt(months, 0, g) && g)
                d->months.insert(*g);
    }
    std::optional<Masters> customers = readMasters(ctx.db, QStringLiteral("Tor"));
    std::optional<Masters> suppliers = readMasters(ctx.db, QStringLiteral("Sir"));
    if (!customers || !suppliers)
        return refuseForeign(ctx, scope);
    d->customers = std::move(*customers);
    d->suppliers = std::move(*suppliers);
    // Purchases first: a product's first spelling is then the one the GROUP BY kept.
    try {
        if (!d->readLines(ctx.db, false) || !d->readLines(ctx.db, true))
            return refuseForeign(ctx, scope);
    } catch (const RangeLeft&) {
        refuseForeign(ctx, scope);   // as the SQL passes would: a foreign value goes first
        throw;
    }
    return std::make_shared<const LineSums>(std::move(d));
}

int LineSums::writeProducts(const dao::Database& db) const
{
    const auto sorted = d_->products.sorted();
    // The first fiscal month of each product and office, where its stock chain starts.
    std::vector<int64_t> firstPos(sorted.size());
    for (size_t from = 0; from < sorted.size();) {
        size_t to = from;
        int64_t first = 12;
        for (; to < sorted.size() && sorted[to]->first.folded == sorted[from]->first.folded
               && sorted[to]->first.eig == sorted[from]->first.eig;
             ++to)
            first = std::min(first, (sorted[to]->first.month - d_->firstMonth + 12) % 12);
        std::fill(firstPos.begin() + std::ptrdiff_t(from), firstPos.begin() + std::ptrdiff_t(to), first);
        from = to;
    }
    dao::Feed rows(14);
    for (size_t n = 0; n < sorted.size(); ++n) {
        const auto& [key, sums] = *sorted[n];
        rows.add(std::string_view(sums.code));
        rows.add(key.eig);
        rows.add(key.month);
        for (const Currency& v : sums.values)
            rows.add(v.raw());
        rows.add(firstPos[n]);
    }
    insertRows(db, QStringLiteral("INSERT INTO temp.ThiWork (HinCode, EigCode, Getudo, SSuu, SGaku, SHGaku, SNGaku, "
                                  "SKGaku, USuu, UGaku, UHGaku, UNGaku, UKGaku, FirstPos)"),
               rows);
    return int(sorted.size());
}

namespace {

void appendAmounts(dao::Params& row, const Amounts& a, const Master* m)
{
    for (const Sum& kind : a.kinds)
        row.push_back(kind.value());
    row.push_back(a.genkin.value());
    row.push_back(integer(a.cashLines));
    row.push_back(integer(m ? m->hsuType : Int()));
    row.push_back(integer(m ? m->hsu : Int()));
    a.tax.append(row);
}

} // namespace

int LineSums::writeCustomers(const dao::Database& db) const
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.CustomerLines"));
    db.execute(QStringLiteral("CREATE TEMP TABLE CustomerLines (TorCode INTEGER, NouCode INTEGER, EigCode INTEGER, "
                              "g INTEGER, Gaku INTEGER, HGaku INTEGER, NGaku INTEGER, KGaku INTEGER, Genkin INTEGER, "
                              "CashLines INTEGER, %1)")
                   .arg(kTaxColumns));
    dao::Feed rows(20);
    dao::Params row;
    for (const auto* entry : d_->sales.sorted()) {
        const auto& [key, a] = *entry;
        row = {integer(key.tor), integer(key.nou), integer(key.eig), integer(key.g)};
        appendAmounts(row, a, find(d_->customers, key.tor));
        addRow(rows, row);
    }
    insertRows(db, QStringLiteral("INSERT INTO temp.CustomerLines"), rows);
    return int(d_->sales.size());
}

int LineSums::writeSuppliers(const dao::Database& db) const
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.SupplierLines"));
    db.execute(QStringLiteral("CREATE TEMP TABLE SupplierLines (SirCode INTEGER, EigCode INTEGER, Getudo INTEGER, "
                              "Gaku INTEGER, HGaku INTEGER, NGaku INTEGER, KGaku INTEGER, Genkin INTEGER, "
                              "CashLines INTEGER, g INTEGER, %1)")
                   .arg(kTaxColumns));
    dao::Feed rows(20);
    dao::Params row;
    for (const auto* entry : d_->purchases.sorted()) {
        const auto& [key, a] = *entry;
        row = {integer(key.sir), integer(key.eig), integer(key.g)};
        appendAmounts(row, a, find(d_->suppliers, key.sir));
        row.push_back(integer(key.g));
        addRow(rows, row);
    }
    insertRows(db, QStringLiteral("INSERT INTO temp.SupplierLines (SirCode, EigCode, Getudo, Gaku, HGaku, NGaku, KGaku, "
                                  "Genkin, CashLines, HsuType, Hsu, io, nio, inw, ninw, lt, nlt, inc, ninc, g)"),
               rows);
    return int(d_->purchases.size());
}

namespace {

// The touched account months of `accounts`, each with empty tax parts, and their months.
template <class Key>
bool readTouched(const dao::Database& db, const QString& accounts, int keyColumns, Groups<Key, Tax>& touched,
                 QStringList& months)
{
    dao::Statement s(db, QStringLiteral("SELECT * FROM (%1)").arg(accounts));
    s.bind();
    std::unordered_set<int64_t> seen;
    while (s.next()) {
        std::array<int64_t, 4> k{};
        for (int i = 0; i <= keyColumns; ++i) {
            Int v;
            if (!readInt(s, i, v) || !v)
                return false;
            k[size_t(i)] = *v;
        }
        if constexpr (std::is_same_v<Key, CustomerKey>)
            touched.at(CustomerKey{k[0], k[1], k[2], k[3]});
        else
            touched.at(SupplierKey{k[0], k[1], k[2]});
        if (seen.insert(k[size_t(keyColumns)]).second)
            months << QString::number(k[size_t(keyColumns)]);
    }
    return true;
}

// The pending lines' tax parts of every touched account month.
template <class Key>
void addPending(Groups<Key, Tax>& touched, const Groups<Key, Amounts>& pending)
{
    touched.forEach([&](const Key& key, Tax& t) {
        if (const Amounts* a = pending.find(key)) {
            try {
                t.add(a->tax);
            } catch (const std::overflow_error&) {
                throw RangeLeft(placeOfKey(key));
            }
        }
    });
}

} // namespace

bool LineSums::writeTaxScan(const PostingContext& ctx, LedgerKind kind, const QString& accounts) const
{
    const dao::Database& db = ctx.db;
    const bool customer = kind == LedgerKind::Customer;
    Groups<CustomerKey, Tax> customerTax;
    Groups<SupplierKey, Tax> supplierTax;
    QStringList months;
    if (customer ? !readTouched(db, accounts, 3, customerTax, months)
                 : !readTouched(db, accounts, 2, supplierTax, months))
        return false;

    if (!months.isEmpty()) {
        const bool fewMonths = !taxLinesArePending(months);
        if (!fewMonths) {
            if (customer)
                addPending(customerTax, d_->sales);
            else
                addPending(supplierTax, d_->purchases);
        }
        // A day's customer slips, sorted by month, office and number: their lines are then read
        // in the order of the month index. Account by account, each would land on another of its
        // pages, read again and again when the months do not fit the page cache.
        struct Slip {
            int64_t g, eig, dno;
            Int tor, nou;
        };
        const auto slipOrder = [](const Slip& a, const Slip& b) {
            return std::tie(a.g, a.eig, a.dno) < std::tie(b.g, b.eig, b.dno);
        };
        std::vector<Slip> sorted;
        // Where the accounts' slips would cost more searches of the month index than their months
        // have lines, the months are read whole instead, each line kept where its slip is one of
        // the accounts': the months and offices of the slips (g, office) in order.
        bool wholeMonths = false;
        dao::Feed slips(5), slipMonths(2);
        std::optional<dao::Statement> s;
        if (!fewMonths) {
            s.emplace(db, taxLinesSql(kind, accounts, months));
            s->bind({Value::int16(d_->scope.flag)});
        } else if (customer) {
            dao::Statement read(db, MonthTax::customerSlips(accounts));
            read.bind();
            Int g, eig, dno, tor, nou;
            while (read.next()) {
                if (!readInt(read, 0, g) || !readInt(read, 1, eig) || !readInt(read, 2, dno) || !readInt(read, 3, tor)
                    || !readInt(read, 4, nou) || !g || !eig || !dno)
                    return false;
                sorted.push_back({*g, *eig, *dno, tor, nou});
            }
            std::sort(sorted.begin(), sorted.end(), slipOrder);
            for (size_t i = 0; i < sorted.size(); ++i)
                if (i == 0 || sorted[i].g != sorted[i - 1].g || sorted[i].eig != sorted[i - 1].eig) {
                    slipMonths.add(sorted[i].g);
                    slipMonths.add(sorted[i].eig);
                }
            const QString monthLines = QStringLiteral("(SELECT c0 AS g, c1 AS EigCode FROM feed(?1)) m CROSS JOIN Dud l "
                                                      "ON l.Getudo = m.g AND l.EigCode = m.EigCode");
            const int64_t searches = int64_t(sorted.size()) * kLinesPerSearch;
            dao::Statement count(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 LIMIT ?2)").arg(monthLines));
            count.bind(slipMonths, {integer(searches)});
            Int lines;
            wholeMonths = count.next() && readInt(count, 0, lines) && lines && *lines < searches;
            if (wholeMonths) {
                s.emplace(db, QStringLiteral("SELECT l.EigCode, l.Dno, l.Getudo, l.Hizuke, l.UGaku, l.ZeiGaku, "
                                             "l.ZeiFlag, 0 FROM %1 AND +l.Dno > 0")
                                  .arg(monthLines));
                s->bind(slipMonths);
            } else {
                for (const Slip& slip : sorted) {
                    slips.add(slip.g);
                    slips.add(slip.eig);
                    slips.add(slip.dno);
                    slips.add(slip.tor);
                    slips.add(slip.nou);
                }
                s.emplace(db, taxLinesSql(kind, accounts, months));
                s->bind(slips);
            }
        } else {
            s.emplace(db, taxLinesSql(kind, accounts, months));
            s->bind();
        }
        // A sales line counts with its header only (as a join would take it); a purchase line
        // without one is not a credit slip's. A purchase's header is asked only where its kind
        // counts: a per-invoice supplier's exclusive line.
        SlipHeader header(db,
                          customer ? QStringLiteral("SELECT TorCode, NouCode FROM Dur WHERE EigCode = ? AND Dno = ?")
                                   : QStringLiteral("SELECT Kubun FROM Dsr WHERE EigCode = ? AND Dno = ?"),
                          customer ? 2 : 1);
        Int eig, dno, g, ugaku, zeigaku, zeiFlag, lineCode;
        bool dated = false;
        std::string_view day, whole;
        // The lines come account by account: the last account's sums and master are kept.
        Tax* tax = nullptr;
        const Master* master = nullptr;
        std::optional<std::array<int64_t, 4>> last;
        // A value the tax reads that is not a whole number leaves the month to the SQL, which
        // refuses it (MonthTax::refuseForeignLines) where its account is touched.
        while (s->next()) {
            if (!readInt(*s, 0, eig) || !readInt(*s, 1, dno) || !readInt(*s, 2, g) || !eig || !dno)
                return false;
            // A line of a whole month: its slip among the accounts' (else another account's line).
            const Slip* slip = nullptr;
            if (wholeMonths) {
                const Slip probe{g.value_or(0), *eig, *dno, {}, {}};
                const auto it = std::lower_bound(sorted.begin(), sorted.end(), probe, slipOrder);
                if (!g || it == sorted.end() || slipOrder(probe, *it))
                    continue;
                slip = &*it;
            }
            if (!readInt(*s, 4, ugaku) || !readInt(*s, 5, zeigaku) || !readInt(*s, 6, zeiFlag)
                || !readInt(*s, 7, lineCode))
                return false;
            Int code = lineCode, nou;
            if (slip) {
                code = slip->tor;
                nou = slip->nou;
            } else if (customer && fewMonths) {
                // The header came with the line, found through its account.
                if (!readInt(*s, 8, code) || !readInt(*s, 9, nou))
                    return false;
            } else if (customer) {
                if (!header.look(*eig, *dno))
                    return false;
                if (!header.found())
                    continue;
                code = header[0];
                nou = header[1];
            }
            if (!code || !g)
                continue;
            // A purchase's header holds its kind only: the key is the line's supplier.
            const std::array<int64_t, 4> key{*code, customer ? nou.value_or(0) : 0, *eig, *g};
            if (key != last) {
                last = key;
                tax = customer ? customerTax.find(CustomerKey{key[0], key[1], key[2], key[3]})
                               : supplierTax.find(SupplierKey{key[0], key[2], key[3]});
                master = find(customer ? d_->customers : d_->suppliers, code);
            }
            if (!tax)
                continue;
            // The date and the slip's kind count only for a per-invoice partner's exclusive line.
            bool credit = true;
            if (master && master->invoice && zeiFlag == 1) {
                if (!readDate(*s, 3, dated, day, whole))
                    return false;
                if (!customer) {
                    if (!header.look(*eig, *dno))
                        return false;
                    credit = header.found() && header[0] == 0;
                }
            }
            try {
                addTax(*tax, master, zeiFlag, day, credit, ugaku, zeigaku, d_->change);
            } catch (const std::overflow_error&) {
                // The month's posted lines come in too: the guard names one of the run's.
                throw RangeLeft(customer ? placeOfKey(CustomerKey{key[0], key[1], key[2], key[3]})
                                         : placeOfKey(SupplierKey{key[0], key[2], key[3]}));
            }
        }
    }

    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.TaxScan"));
    const QString keys = customer ? QStringLiteral("TorCode INTEGER, NouCode INTEGER, EigCode INTEGER")
                                  : QStringLiteral("SirCode INTEGER, EigCode INTEGER");
    db.execute(QStringLiteral("CREATE TEMP TABLE TaxScan (%1, g INTEGER, %2)").arg(keys, kTaxColumns));
    const int width = customer ? 14 : 13;
    dao::Feed rows(width);
    dao::Params row;
    const auto put = [&](const Tax& t, const Int& code) {
        const Master* m = find(customer ? d_->customers : d_->suppliers, code);
        row.push_back(integer(m ? m->hsuType : Int()));
        row.push_back(integer(m ? m->hsu : Int()));
        t.append(row);
        addRow(rows, row);
    };
    if (customer) {
        for (const auto* entry : customerTax.sorted())
            if (entry->second.lines > 0) {
                const CustomerKey& k = entry->first;
                row = {integer(k.tor), integer(k.nou), integer(k.eig), integer(k.g)};
                put(entry->second, k.tor);
            }
    } else {
        for (const auto* entry : supplierTax.sorted())
            if (entry->second.lines > 0) {
                const SupplierKey& k = entry->first;
                row = {integer(k.sir), integer(k.eig), integer(k.g)};
                put(entry->second, k.sir);
            }
    }
    insertRows(db, QStringLiteral("INSERT INTO temp.TaxScan"), rows);
    return true;
}

}
