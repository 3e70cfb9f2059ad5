/*
 * Wraps the SQLite C API for the data layer, turning text into prepared statements, values into
 * bound cells, and engine result codes into DbError exceptions. A Stmt first asks the statement
 * cache for its text and prepares only on a miss; on release the statement goes back to the cache
 * or is finalized. The cache is shared by the whole process under one mutex, keyed by connection,
 * and works only between beginStatementCache() and endStatementCache(). It must end before its
 * connection is closed, which Connection::close() sees to.
 */
#include "dao/SqliteDetail.h"

#include "dao/Database.h"
#include "dao/EngineFiles.h"
#include "dao/SafeFiles.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dao::detail {

Connection::~Connection() { close(); }

void Connection::close()
{
    // Makes a second close harmless: the destructor calls close() again after an explicit one.
    if (!db)
        return;
    // Autocommit is off only while a transaction is open, so unfinished work is rolled back here.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Statements are always finalized by their owners; close_v2 copes with stragglers.
    endStatementCache(db);
    // With statements still alive, close_v2 defers freeing the connection until the last is
    // finalized. Idle cached ones would hold it open, so the cache ends first.
    sqlite3_close_v2(db);
    db = nullptr;
    txDepth = 0;
    fileSchemas.clear();
    linkSchemas.clear();
    links.clear();
}

sqlite3* Connection::handle(const QString& source) const
{
    if (!db)
        throw DbError(err::ObjectClosed, QStringLiteral("the database is closed"), source);
    return db;
}

[[noreturn]] void throwEngineCode(int code, sqlite3* db, const QString& source)
{
    // sqlite3_errstr() needs no connection, so a code can be reported with a null db.
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    // The low byte is the primary code: 2067 & 0xff is 19, so an extended 2067 agrees with a plain
    // 19 and its finer code and message are kept.
    int ext = db ? sqlite3_extended_errcode(db) : code;
    // The connection's last error can be stale for codes returned without touching it.
    if ((ext & 0xff) != (code & 0xff)) {
        ext = code;
        msg = QString::fromUtf8(sqlite3_errstr(code));
    }
    throw DbError::fromEngine(ext, msg, source).orSystemError(db ? sqlite3_system_errno(db) : 0);
}

[[noreturn]] void throwEngine(sqlite3* db, const QString& source)
{
    throwEngineCode(sqlite3_extended_errcode(db), db, source);
}

std::function<void()>& writeGuard()
{
    // Empty until a guard is assigned through the returned reference, which is why step() tests it
    // before calling. Nothing here locks it.
    static std::function<void()> guard;
    return guard;
}

void exec(sqlite3* db, const QString& sql, const QString& source)
{
    Stmt s(db, sql, source);
    // Rows are discarded, but stepping must go on to the end for the statement to complete.
    while (s.step()) {
    }
}

namespace {

// The idle statements of each connection whose cache is on, by their text.
struct StatementCaches {
    // Guards the outer map and each inner one. A multimap is needed because two live Stmts with
    // the same text each own a statement, and both may come back.
    std::mutex lock;
    std::unordered_map<sqlite3*, std::unordered_multimap<std::string, sqlite3_stmt*>> idle;
};

StatementCaches& caches()
{
    static StatementCaches c;
    return c;
}

// Number of connections with a cache on. While it is 0, preparing and releasing skip the mutex.
std::atomic<int> cachesOn{0};

// More idle statements than a report's few texts: the rest are finalized.
constexpr size_t IdleLimit = 64;

sqlite3_stmt* takeCached(sqlite3* db, const QByteArray& text)
{
    if (cachesOn.load(std::memory_order_relaxed) == 0)
        return nullptr;
    StatementCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto cache = c.idle.find(db);
    if (cache == c.idle.end())
        return nullptr;
    const auto found = cache->second.find(std::string(text.constData(), size_t(text.size())));
    if (found == cache->second.end())
        return nullptr;
    sqlite3_stmt* s = found->second;
    // Removing the entry passes ownership to the caller, so no two Stmts ever share one statement.
    cache->second.erase(found);
    return s;
}

// True when the connection's cache took the statement.
bool giveBack(sqlite3* db, const QByteArray& text, sqlite3_stmt* s)
{
    // On false the caller still owns the statement and must finalize it.
    if (cachesOn.load(std::memory_order_relaxed) == 0 || text.isEmpty())
        return false;
    StatementCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto cache = c.idle.find(db);
    if (cache == c.idle.end() || cache->second.size() >= IdleLimit)
        return false;
    // Reset ends the run, so an idle statement holds no read open. It leaves bindings in place, so
    // they are cleared separately, or the next user would inherit old values.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    cache->second.emplace(std::string(text.constData(), size_t(text.size())), s);
    return true;
}

} // namespace

void beginStatementCache(sqlite3* db)
{
    StatementCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    // Counts a connection only when its entry is new: begins do not nest, and one end undoes them
    // all.
    if (c.idle.try_emplace(db).second)
        cachesOn.fetch_add(1);
}

void endStatementCache(sqlite3* db)
{
    StatementCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto cache = c.idle.find(db);
    if (cache == c.idle.end())
        return;
    for (auto& [text, s] : cache->second)
        sqlite3_finalize(s);
    c.idle.erase(cache);
    cachesOn.fetch_sub(1);
}

Stmt::Stmt(sqlite3* db, const QString& sql, const QString& source) : db_(db), source_(source)
{
    const QByteArray text = sql.toUtf8();
    if ((s_ = takeCached(db, text))) {
        text_ = text;
        return;
    }
    const char* tail = nullptr;
    // Compiles only the first statement and leaves tail pointing just past it, inside text.
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s_, &tail);
    if (rc != SQLITE_OK)
        throwEngineCode(rc, db, source);
    // Blank or comment-only text prepares successfully but yields no statement.
    if (!s_)
        throw DbError(err::SyntaxError, QStringLiteral("empty statement"), source);
    if (tail) {
        // "SELECT 1; " passes, while "SELECT 1; SELECT 2" stops at the second S. A trailing
        // comment is refused too.
        for (const char* p = tail; *p; ++p) {
            if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                // The destructor does not run when a constructor throws, so the statement is
                // finalized by hand.
                sqlite3_finalize(s_);
                s_ = nullptr;
                throw DbError(err::TrailingText, QStringLiteral("text found after the end of the statement"), source);
            }
        }
    }
    text_ = text;
}

void Stmt::release()
{
    // Once giveBack() returns true the cache owns the statement, and finalizing it here would
    // leave a dangling entry.
    if (s_ && !giveBack(db_, text_, s_))
        sqlite3_finalize(s_);
    s_ = nullptr;
}

Stmt::~Stmt() { release(); }

Stmt& Stmt::operator=(Stmt&& o) noexcept
{
    // Self-assignment would otherwise release the very statement being kept.
    if (this != &o) {
        release();
        db_ = o.db_;
        s_ = o.s_;
        source_ = o.source_;
        text_ = std::move(o.text_);
        o.s_ = nullptr;
    }
    return *this;
}

bool Stmt::step()
{
    // A statement is busy between its first row and its end or reset, so the guard runs once per
    // execution, not per row. It runs before the engine is touched, so a guard that throws
    // prevents the write.
    if (writeGuard() && !sqlite3_stmt_busy(s_) && !sqlite3_stmt_readonly(s_) && sqlite3_get_autocommit(db_))
        writeGuard()();
    clearFileFailure();
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Read the error before reset() can replace it.
    const int ext = sqlite3_extended_errcode(db_);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    const int system = sqlite3_system_errno(db_);
    sqlite3_reset(s_);
    // The extended code is used only if it belongs to the same primary code as rc.
    throw DbError::fromEngine((ext & 0xff) == (rc & 0xff) ? ext : rc, msg, source_).orSystemError(system);
}

void Stmt::reset()
{
    // The result is ignored because it merely repeats the last step's error, which step() has
    // already thrown.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
}

void Stmt::bind(int index, const Cell& c)
{
    // Indexes start at 1. An alternative is matched by exact type, so each Cell keeps its storage
    // class.
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(c)) {
        rc = sqlite3_bind_null(s_, index);
    } else if (auto i = std::get_if<qint64>(&c)) {
        rc = sqlite3_bind_int64(s_, index, *i);
    } else if (auto d = std::get_if<double>(&c)) {
        rc = sqlite3_bind_double(s_, index, *d);
    } else if (auto t = std::get_if<QString>(&c)) {
        const QByteArray u = t->toUtf8();
        // SQLITE_TRANSIENT makes the engine copy the bytes, since u is gone before the statement
        // runs.
        rc = sqlite3_bind_text(s_, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    } else if (auto b = std::get_if<QByteArray>(&c)) {
        rc = sqlite3_bind_blob(s_, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_RANGE)
        throw DbError(err::TooFewParameters,
                      QStringLiteral("more parameters than placeholders in the statement"), source_);
    if (rc != SQLITE_OK)
        throwEngineCode(rc, db_, source_);
}

void Stmt::bindAll(const std::vector<Value>& params, int firstIndex)
{
    // Placeholders before firstIndex are left to the caller: with 5 in the statement and
    // firstIndex 3, exactly 5 - 2 = 3 values are wanted. A mismatch throws before anything is
    // bound.
    const int wanted = parameterCount() - (firstIndex - 1);
    if (int(params.size()) != wanted)
        throw DbError(err::TooFewParameters,
                      QStringLiteral("the statement has %1 placeholders but %2 values were given")
                          .arg(wanted).arg(params.size()),
                      source_);
    for (size_t i = 0; i < params.size(); ++i)
        bind(firstIndex + int(i), valueToCell(params[i]));
}

// This is the highest parameter index, so a lone ?5 counts as 5.
int Stmt::parameterCount() const { return sqlite3_bind_parameter_count(s_); }

Cell columnCell(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching may convert it. Both are copied,
        // as the pointer lasts only until the next step or reset.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(s, i));
    }
    case SQLITE_BLOB: {
        // An empty blob comes back as a null pointer with length 0, and still gives a QByteArray
        // cell, not Null.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
        return QByteArray(p, sqlite3_column_bytes(s, i));
    }
    default:
        return std::monostate{};
    }
}

Cell valueToCell(const Value& v)
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null:
        return std::monostate{};
    case ValueType::Text:
        return v.toText();
    case ValueType::Int16:
    case ValueType::Int32:
        return qint64(v.toLong());
    case ValueType::Currency:
        return qint64(v.toCurrency().raw());
    case ValueType::Double:
        return v.toDouble();
    case ValueType::Date:
        // Year-first, zero-padded text sorts in date order when compared as plain text.
        if (v.hasTime())
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ValueType::Bool:
        return qint64(v.toBool() ? -1 : 0);
    }
    return std::monostate{};
}

QString quoteIdent(const QString& name)
{
    QString n = name;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool isIdentifier(const QString& name)
{
    // [A-Za-z_][A-Za-z0-9_]*, asked on every record set opened.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // Digits are accepted from the second character on: t1 passes, 1t does not. Keywords such
        // as select pass too, so true does not mean a name can go unquoted.
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

void runScript(sqlite3* db, const QString& sql, const QString& source)
{
    char* msg = nullptr;
    const QByteArray u = sql.toUtf8();
    clearFileFailure();
    // Stops at the first failing statement; earlier ones keep their effect unless the script
    // opened a transaction. It bypasses Stmt::step(), so the write guard is not called.
    const int rc = sqlite3_exec(db, u.constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString m = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw DbError::fromEngine(sqlite3_extended_errcode(db), m, source);
    }
}

QString columnText(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    // Reads up to the first NUL, whereas columnCell() uses the stored length.
    return p ? QString::fromUtf8(p) : QString();
}

void requireFile(const QString& abs, const QString& source)
{
    // A directory fails this test as well as a missing path.
    if (!QFileInfo(abs).isFile())
        throw DbError(err::FileNotFound, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), source, SQLITE_CANTOPEN);
}

RawDb::RawDb(const QString& path, bool create)
{
    const QByteArray p = (create ? engineName(path) : path).toUtf8();
    clearFileFailure();
    // Without the create flag a missing file is an error, not a new empty database.
    const int rc = sqlite3_open_v2(p.constData(), &db,
                                   SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW : 0), nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open usually still returns a handle, needed for the message and then closed
        // here because the destructor will not run.
        sqlite3_close_v2(db);
        db = nullptr;
        throw DbError::fromEngine(rc, msg, QStringLiteral("DAO.Database"));
    }
    setUpConnection(db);
    sqlite3_busy_timeout(db, defaultBusyTimeout());
}

RawDb::~RawDb()
{
    if (db)
        sqlite3_close_v2(db);
}

void setUpConnection(sqlite3* db)
{
    // From here result codes carry their subtype in the higher bits, so compare primary codes
    // through & 0xff.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
}

QString nameKey(const QString& name) { return name.trimmed().toLower(); }

}
