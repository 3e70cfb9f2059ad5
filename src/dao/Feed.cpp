/*
 * Lets a SQL statement read a Feed held in memory through a virtual table. bindFeed() passes the
 * Feed's address as a typed pointer; feedBestIndex() routes that argument to feedFilter(), which
 * puts the cursor on the first row, and feedEof(), feedColumn() and feedNext() then step through
 * the cells. registerFeed() has to run on a connection before a statement naming feed is prepared
 * there, and the Feed must stay alive and unchanged while the statement runs.
 */
#include "dao/Feed.h"

#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace dao {

namespace {

// sqlite3_value_pointer gives null unless this name matches the one used in binding, so another
// kind of argument is not read as a Feed.
constexpr const char* kPointerType = "soranex.feed";

struct FeedCursor {
    sqlite3_vtab_cursor base;
    const Feed* feed = nullptr;
    size_t row = 0;
};

// The columns are declared before a feed is known, so the table has c0 to c31 whatever the feed's
// width, with src after them at index 32, which feedBestIndex() compares with MaxColumns.
int feedConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    std::string schema = "CREATE TABLE x(";
    for (int i = 0; i < Feed::MaxColumns; ++i)
        schema += "c" + std::to_string(i) + ", ";
    schema += "src HIDDEN)";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK)
        return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!table)
        return SQLITE_NOMEM;
    std::memset(table, 0, sizeof(*table));
    *out = table;
    return SQLITE_OK;
}

int feedDisconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only as feed(?): the rows come from the argument.
int feedBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == Feed::MaxColumns && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable) {
            // argvIndex 1 makes the value argv[0] in feedFilter(). omit is needed because src
            // reads as null, and the engine's own recheck of the equality would drop the rows.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1000;
            info->estimatedRows = 1000;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int feedOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) FeedCursor{};
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int feedClose(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<FeedCursor*>(cursor);
    return SQLITE_OK;
}

int feedFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<FeedCursor*>(base);
    // An argument that is no feed pointer leaves feed null, which feedEof() treats as an empty
    // table. The engine may filter one cursor repeatedly, so row starts over.
    cursor->feed = argc > 0 ? static_cast<const Feed*>(sqlite3_value_pointer(argv[0], kPointerType)) : nullptr;
    cursor->row = 0;
    return SQLITE_OK;
}

int feedNext(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<FeedCursor*>(base)->row;
    return SQLITE_OK;
}

int feedEof(sqlite3_vtab_cursor* base)
{
    // rows() counts complete rows: 7 cells in 3 columns give 2, and the seventh is not read.
    const auto* cursor = reinterpret_cast<FeedCursor*>(base);
    return !cursor->feed || cursor->row >= cursor->feed->rows();
}

int feedColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    const auto* cursor = reinterpret_cast<FeedCursor*>(base);
    if (column >= cursor->feed->columns())
        return SQLITE_OK;   // Null, as the hidden argument column
    const Feed::Cell& c = cursor->feed->cell(cursor->row, column);
    switch (c.kind) {
    case Feed::Kind::Null:
        break;
    case Feed::Kind::Whole:
        sqlite3_result_int64(ctx, c.whole);
        break;
    case Feed::Kind::Real:
        sqlite3_result_double(ctx, c.real);
        break;
    case Feed::Kind::Text: {
        const std::string_view t = cursor->feed->text(c);
        sqlite3_result_text(ctx, t.data(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    return SQLITE_OK;
}

int feedRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<FeedCursor*>(base)->row) + 1;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof(m));
    m.xConnect = feedConnect;   // no xCreate: a table-valued function only
    m.xBestIndex = feedBestIndex;
    m.xDisconnect = feedDisconnect;
    m.xOpen = feedOpen;
    m.xClose = feedClose;
    m.xFilter = feedFilter;
    m.xNext = feedNext;
    m.xEof = feedEof;
    m.xColumn = feedColumn;
    m.xRowid = feedRowid;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace

Feed::Feed(int columns) : columns_(columns)
{
    // Zero is refused also because rows() divides by columns_.
    if (columns < 1 || columns > MaxColumns)
        throw std::invalid_argument("a feed has 1 to 32 columns");
}

void Feed::add(int64_t whole) { cells_.push_back(Cell{Kind::Whole, whole, 0, 0}); }

void Feed::add(double real) { cells_.push_back(Cell{Kind::Real, 0, real, 0}); }

void Feed::add(const Value& v)
{
    const detail::Cell c = detail::valueToCell(v);
    if (const auto* i = std::get_if<qint64>(&c))
        add(int64_t(*i));
    else if (const auto* d = std::get_if<double>(&c))
        add(*d);
    else if (const auto* t = std::get_if<QString>(&c)) {
        const QByteArray utf8 = t->toUtf8();
        add(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    else if (std::holds_alternative<std::monostate>(c))
        addNull();
    else
        throw std::invalid_argument("a feed holds no blobs");
}

void Feed::add(const std::optional<int64_t>& wholeOrNull)
{
    if (wholeOrNull)
        add(*wholeOrNull);
    else
        addNull();
}

void Feed::add(std::string_view text)
{
    // The offset is taken before the bytes are appended: "ab" then "cde" give offsets 0 and 2 with
    // lengths 2 and 3. An offset stays right when texts_ reallocates, where a pointer would not.
    cells_.push_back(Cell{Kind::Text, int64_t(texts_.size()), 0, uint32_t(text.size())});
    texts_.append(text);
}

void Feed::addNull() { cells_.push_back(Cell{}); }

namespace detail {

int registerFeed(sqlite3* db)
{
    return sqlite3_create_module_v2(db, "feed", &kModule, nullptr, nullptr);
}

void bindFeed(sqlite3_stmt* s, int index, const Feed& feed)
{
    // No destructor is given, so the caller keeps ownership. The const_cast only meets the API's
    // void pointer; feedFilter() reads it back as const.
    sqlite3_bind_pointer(s, index, const_cast<Feed*>(&feed), kPointerType, nullptr);
}

}

}
