/*
 * Opens SQLite files and runs statements, transactions, attachments, table links and compaction on
 * them, turning engine failures into DbError. Opening a path yields a shared Connection, checked
 * for damage and for having been renamed away before a Database wraps it. Copies of a Database
 * share that Connection, and with it the transaction depth and the maps of attached files and
 * links. Those maps and the depth are changed only after the engine has accepted the matching SQL,
 * so they keep describing what the engine holds. Attaching, detaching and compacting need a
 * connection with no transaction open.
 */
#include "dao/Database.h"
#include "dao/EngineFiles.h"
#include "dao/Feed.h"

#include "dao/Recordset.h"
#include "dao/SafeFiles.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace dao {

namespace detail {
struct WorkspaceState {
    // Copies of a Workspace share this state, so closing one closes them all.
    bool open = true;
    // Weak pointers: the list lets close() reach the connections still in use without keeping any
    // of them alive.
    std::vector<std::weak_ptr<Connection>> databases;
};
}

using detail::Connection;
using detail::quoteIdent;
using detail::Stmt;

namespace {

const QString kWorkspace = QStringLiteral("DAO.Workspace");
const QString kDatabase = QStringLiteral("DAO.Database");

// Read when a connection is opened and when a compaction starts, so a change does not reach
// connections already open; setBusyTimeout() serves those.
int busyTimeoutMs = 5000;

sqlite3* handleOf(const std::shared_ptr<Connection>& c)
{
    // Covers both a Database that never had a connection and one whose connection was closed, so
    // no null handle gets to SQLite.
    if (!c || !c->db)
        throw DbError(err::ObjectClosed, QStringLiteral("the database is closed"), kDatabase);
    return c->db;
}

// A file URI, so that ATTACH honours mode=rw and never creates the file.
QString fileUri(const QString& absPath, bool readOnly)
{
    return QUrl::fromLocalFile(absPath).toString(QUrl::FullyEncoded)
        + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

// Runs ahead of the engine so that a missing file, a directory and an empty file each give their
// own error code.
void requireExistingFile(const QString& absPath, const QString& source)
{
    QFileInfo fi(absPath);
    if (!fi.exists())
        throw DbError(err::FileNotFound, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), source,
                      SQLITE_CANTOPEN);
    if (!fi.isFile())
        throw DbError(err::CannotOpen, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), source,
                      SQLITE_CANTOPEN);
    // SQLite would take an empty file for an empty database: for us it is a lost one.
    if (fi.size() == 0)
        throw DbError(err::NotADatabase, QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)), source,
                      SQLITE_NOTADB);
}

QStringList tablesOfSchema(sqlite3* db, const QString& schema)
{
    // An underscore is a wildcard in LIKE, hence the escape: without it a user table called
    // "sqliteXdata" would be left out together with the engine's own "sqlite_" tables.
    Stmt s(db,
           QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid")
               .arg(quoteIdent(schema)),
           kDatabase);
    QStringList names;
    while (s.step())
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    return names;
}

void attachUri(sqlite3* db, const QString& absPath, const QString& schema, bool readOnly)
{
    // A schema name cannot be a bound parameter, so it is quoted into the text; the file URI can
    // be, and is bound.
    Stmt a(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdent(schema)), kDatabase);
    a.bind(1, fileUri(absPath, readOnly));
    a.step();
    try {
        // ATTACH does not read the schema, so a damaged or foreign file would go unnoticed until
        // its first use. Reading the catalogue brings the error out here.
        detail::exec(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(quoteIdent(schema)),
                     kDatabase);
    } catch (...) {
        // Otherwise the schema name would stay taken by a file nobody can read. The original error
        // is then passed on.
        detail::exec(db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(schema)), kDatabase);
        throw;
    }
}

void requireNoTransaction(const std::shared_ptr<Connection>& c, const char* what)
{
    // Both tests are needed: txDepth counts only beginTrans() levels, while a ReadSnapshot issues
    // its own BEGIN and leaves txDepth at 0, which only the autocommit flag shows.
    if (c->txDepth > 0 || !sqlite3_get_autocommit(c->db))
        throw DbError(err::Reserved, QStringLiteral("cannot %1 inside a transaction").arg(QLatin1String(what)),
                      kDatabase);
}

}

void setDefaultBusyTimeout(int milliseconds) { busyTimeoutMs = milliseconds; }

// Hands back the guard that was in force, so a caller can put it back later.
std::function<void()> setWriteGuard(std::function<void()> guard)
{
    std::swap(detail::writeGuard(), guard);
    return guard;
}
int defaultBusyTimeout() { return busyTimeoutMs; }

// ---------------------------------------------------------------- Workspace

Workspace Workspace::defaultWorkspace()
{
    // After close() the next call builds a fresh state. Workspace copies taken earlier keep the
    // closed one and stay closed.
    static Workspace current;
    if (!current.s_ || !current.s_->open)
        current.s_ = std::make_shared<detail::WorkspaceState>();
    return current;
}

bool Workspace::isOpen() const { return s_ && s_->open; }

namespace {

// A raw connection to the file at abs, set up as every connection of the data layer is.
std::shared_ptr<Connection> connect(const QString& abs, bool readOnly)
{
    requireExistingFile(abs, kWorkspace);
    auto c = std::make_shared<Connection>();
    c->path = abs;
    c->readOnly = readOnly;
    // A connection is only ever used by the thread that opened it: no lock around every call.
    const int flags =
        (c->readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    // An absolute path does not begin with "file:", so the URI flag leaves this name alone. The
    // flag is there for the URIs that ATTACH receives later on the same connection.
    const QByteArray name = abs.toUtf8();
    detail::clearFileFailure();
    int rc = sqlite3_open_v2(name.constData(), &c->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and the detailed message lives
        // in it: it is copied before the close. Without a handle only the general text for the
        // code is left.
        const QString msg = c->db ? QString::fromUtf8(sqlite3_errmsg(c->db)) : QString::fromUtf8(sqlite3_errstr(rc));
        c->close();
        throw DbError::fromEngine(rc, msg, kWorkspace);
    }
    detail::setUpConnection(c->db);
    sqlite3_busy_timeout(c->db, busyTimeoutMs);
    rc = detail::registerFeed(c->db);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        c->close();
        throw DbError::fromEngine(rc, msg, kWorkspace);
    }
    return c;
}

[[noreturn]] void throwDamaged()
{
    throw DbError::fromEngine(SQLITE_CORRUPT, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)), kWorkspace);
}

// The path no longer names the file the engine holds: another workstation's compaction
// renamed it away and put the compacted file in its place (or is about to).
bool fileMoved(sqlite3* db)
{
    // A file control that fails counts as "not moved", so a file system layer that cannot answer
    // does not block opening.
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

// The size of the file the engine holds, not of whatever its path names now.
qint64 heldFileSize(sqlite3* db)
{
    sqlite3_file* f = nullptr;
    // Stays -1 when the size cannot be had; settleOnFile() then draws no conclusion from the size.
    sqlite3_int64 size = -1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods
        || f->pMethods->xFileSize(f, &size) != SQLITE_OK)
        return -1;
    return size;
}

bool inWalMode(sqlite3* db)
{
    Stmt q(db, QStringLiteral("PRAGMA journal_mode"), kWorkspace);
    return q.step() && sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)), "wal") == 0;
}

// Ends the read transaction of a check, also when the check throws.
struct ReadCheck {
    // The destructor asks for autocommit first because an error may already have ended the
    // transaction, and it calls sqlite3_exec directly because that reports failure by code instead
    // of throwing.
    sqlite3* db;
    explicit ReadCheck(sqlite3* d) : db(d) { detail::exec(db, QStringLiteral("BEGIN"), kWorkspace); }
    ~ReadCheck()
    {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// Opening reads nothing: touch the schema so that a damaged file shows here. False when the
// file was renamed away meanwhile: nothing of it may be used then.
bool settleOnFile(const std::shared_ptr<Connection>& c)
{
    {
        // BEGIN alone takes no lock; the SELECT does, and the moved test is asked while it is
        // held. The block must end before the journal switch, since SQLite does not leave WAL mode
        // inside a transaction.
        ReadCheck read(c->db);
        detail::exec(c->db, QStringLiteral("SELECT count(*) FROM sqlite_master"), kWorkspace);
        if (fileMoved(c->db))
            return false;
    }
    // A WAL is part of the file: folded into it by the switch to the rollback journal. While
    // another program still holds the file in WAL mode the switch is refused at once, and this
    // connection reads through the WAL as that program does.
    if (!c->readOnly && inWalMode(c->db)) {
        try {
            detail::exec(c->db, QStringLiteral("PRAGMA journal_mode=DELETE"), kWorkspace);
        } catch (const DbError& e) {
            // Being locked out is the tolerated case; any other failure means the file cannot be
            // used as it should and goes to the caller.
            if (!e.isLocked())
                throw;
        }
    }
    // One read transaction spans the page count, the file size and the schema test, so that they
    // describe the same state of the file.
    ReadCheck read(c->db);
    Stmt s(c->db,
           QStringLiteral("SELECT (SELECT page_count FROM pragma_page_count()) * "
                          "(SELECT page_size FROM pragma_page_size())"),
           kWorkspace);
    s.step();
    if (fileMoved(c->db))
        return false;
    // Expected bytes: 25 pages of 4096 give 102400. A file of 98304 bytes is then one page short
    // and is reported as damaged. The value is read before the statement that owns it is released.
    const qint64 counted = sqlite3_column_int64(s.get(), 0);
    s = Stmt();
    // Through a WAL the engine counts pages the file itself does not hold yet (and the file
    // may hold pages it no longer counts): its size tells nothing then.
    if (inWalMode(c->db))
        return true;
    const qint64 size = heldFileSize(c->db);
    // Shorter than its count: cut short. Longer is normal (a chunk size, an auto-vacuum
    // stopped before its truncate), unless tables use pages past the count, which the engine
    // cannot read and would hand out afresh while they hold them. Only then is the file read.
    if (size >= 0 && size < counted)
        throwDamaged();
    // A schema that names nothing in a file holding pages beyond its first that its free list does
    // not hold: the schema's root lost its entries (left an empty leaf). An auto-vacuum file keeps
    // map pages no list holds, so it is not judged so; nor is the lock-byte page (the one at the
    // file's first gigabyte), which the engine never uses.
    {
        // Example with an empty schema, 10 pages of 4096 and 3 free ones: 10 > 1 + 3 + 0, so six
        // pages belong to nothing and the file is damaged. With 9 free pages 10 > 10 is false: its
        // tables were merely dropped. The last term becomes 1 only past 1073741824 / 4096 = 262144
        // pages, where the lock-byte page exists.
        Stmt e(c->db,
               QStringLiteral("SELECT (SELECT count(*) FROM sqlite_master) = 0 AND (SELECT auto_vacuum FROM pragma_auto_vacuum()) = 0 "
                              "AND (SELECT page_count FROM pragma_page_count()) > 1 + (SELECT freelist_count FROM pragma_freelist_count()) "
                              "+ ((SELECT page_count FROM pragma_page_count()) > 1073741824 / (SELECT page_size FROM pragma_page_size()))"),
               kWorkspace);
        if (e.step() && sqlite3_column_int(e.get(), 0) != 0)
            throwDamaged();
    }
    if (size > counted) {
        // A sound file gives the single row "ok"; the first row that says something else ends the
        // check.
        Stmt q(c->db, QStringLiteral("PRAGMA main.quick_check"), kWorkspace);
        while (q.step())
            if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)), "ok") != 0)
                throwDamaged();
    }
    return true;
}

}

Database Workspace::openDatabase(const QString& path, OpenMode mode) const
{
    if (!isOpen())
        throw DbError(err::ObjectClosed, QStringLiteral("the workspace is closed"), kWorkspace);
    // Made absolute once, so that each retry names the same file.
    const QString abs = QFileInfo(path).absoluteFilePath();
    // A file renamed away while this open waited for it is let go and the path opened again,
    // within the time a lock is waited out.
    QDeadlineTimer deadline(busyTimeoutMs);
    // The first pass goes straight to connect(), so a file that is simply missing fails at once.
    // Only a pass that follows a moved file waits for the name to reappear; if it has not by the
    // deadline, connect() reports it missing.
    for (bool again = false;; again = true) {
        if (again) {
            while (!QFileInfo::exists(abs) && !deadline.hasExpired())
                QThread::msleep(20);   // between the compaction's two renames
        }
        auto c = connect(abs, mode == OpenMode::ReadOnly);
        bool settled = false;
        try {
            settled = settleOnFile(c);
        } catch (...) {
            c->close();
            throw;
        }
        if (settled) {
            // Registered only once settled: a connection given up during a retry never enters the
            // workspace's list.
            s_->databases.push_back(c);
            return Database(c);
        }
        c->close();
        // At least one attempt is made even with a timeout of 0. A file that keeps moving is
        // reported like a lock that was not released in time.
        if (deadline.hasExpired())
            throw DbError(err::Locked, QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)), kWorkspace, SQLITE_BUSY);
        QThread::msleep(20);
    }
}

void Workspace::close()
{
    if (!s_)
        return;
    // Connections that no longer exist yield an empty lock() and are passed over.
    for (auto& w : s_->databases)
        if (auto c = w.lock())
            c->close();
    s_->databases.clear();
    s_->open = false;
}

// ---------------------------------------------------------------- Database

bool Database::isOpen() const { return c_ && c_->db; }

QString Database::path() const { return c_ ? c_->path : QString(); }

void Database::close()
{
    // Acts on the shared connection, so other copies of this Database are closed with it.
    if (c_)
        c_->close();
}

Recordset Database::openRecordset(const QString& sql, const Params& params) const
{
    return Recordset::open(*this, sql, params);
}

namespace {

// Steps a bound statement to its end; the rows it changed.
int runToEnd(sqlite3* db, Stmt& s)
{
    // A difference of running totals: 120 before and 123 after gives 3. Rows changed by triggers
    // and foreign key actions are included, and a plain SELECT gives 0; rows the statement returns
    // are discarded.
    const auto before = sqlite3_total_changes64(db);
    while (s.step()) {
    }
    return int(sqlite3_total_changes64(db) - before);
}

} // namespace

// Compiles the SQL once for repeated runs. A closed database or faulty SQL therefore throws here
// and not at the first run.
Statement::Statement(const Database& db, const QString& sql)
    : db_(db), s_(std::make_unique<Stmt>(handleOf(db.connection()), sql, kDatabase))
{
}

// Deleting through unique_ptr needs the full type of Stmt, so the destructor is defined where that
// type is known.
Statement::~Statement() = default;

void Statement::bind(const Params& params)
{
    // SQLite refuses to bind on a statement that is still part way through its rows, so it is
    // rewound first.
    s_->reset();
    s_->bindAll(params);
}

void Statement::bind(const Feed& rows, const Params& params)
{
    s_->reset();
    // The feed always takes parameter 1 and the plain values follow from 2: with two values the
    // SQL numbers them 2 and 3. executeFeed() uses the same numbering.
    detail::bindFeed(s_->get(), 1, rows);
    s_->bindAll(params, 2);
}

int Statement::run(const Params& params)
{
    // For a statement whose rows are wanted, call bind() and then next() until it returns false;
    // run() throws the rows away.
    bind(params);
    return runToEnd(handleOf(db_.connection()), *s_);
}

bool Statement::next()
{
    return s_->step();
}

bool Statement::wholeOrNull(int column, std::optional<int64_t>& out) const
{
    sqlite3_value* v = sqlite3_column_value(s_->get(), column);
    // Looks at the type as stored and converts nothing: a real 3.0 or a text "3" returns false and
    // leaves out unchanged. True with an empty out means NULL.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        out.reset();
        return true;
    case SQLITE_INTEGER:
        out = int64_t(sqlite3_value_int64(v));
        return true;
    default:
        return false;
    }
}

bool Statement::textOrNull(int column, std::optional<std::string_view>& out) const
{
    sqlite3_value* v = sqlite3_column_value(s_->get(), column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        out.reset();
        return true;
    case SQLITE_TEXT:
        // The view points into the engine's memory and lasts only until the statement is stepped,
        // reset or destroyed; copy the text to keep it. The length comes from the engine, so
        // embedded zero bytes are kept.
        out = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)), size_t(sqlite3_value_bytes(v)));
        return true;
    default:
        return false;
    }
}

int Database::execute(const QString& sql, const Params& params) const
{
    sqlite3* db = handleOf(c_);
    // Compiled anew on each call; a Statement saves that cost when the same SQL runs many times.
    Stmt s(db, sql, kDatabase);
    s.bindAll(params);
    return runToEnd(db, s);
}

int Database::executeFeed(const QString& sql, const Feed& rows, const Params& params) const
{
    sqlite3* db = handleOf(c_);
    Stmt s(db, sql, kDatabase);
    detail::bindFeed(s.get(), 1, rows);
    s.bindAll(params, 2);
    return runToEnd(db, s);
}

void Database::executeScript(const QString& sqlText) const
{
    sqlite3* db = handleOf(c_);
    // p and tail point into this buffer, so it must live as long as the loop.
    const QByteArray text = sqlText.toUtf8();
    const char* p = text.constData();
    while (p && *p) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        // Compiles only the first statement at p and sets tail behind it. The script opens no
        // transaction of its own: when a statement fails, those before it stay done unless the
        // caller began one.
        int rc = sqlite3_prepare_v2(db, p, -1, &st, &tail);
        if (rc != SQLITE_OK)
            detail::throwEngineCode(rc, db, kDatabase);
        // Blank text or a comment compiles to no statement at all; the loop then just moves on.
        if (st) {
            do {
                rc = sqlite3_step(st);
            } while (rc == SQLITE_ROW);
            if (rc != SQLITE_DONE) {
                // Code and message are read before the finalize, which may replace them.
                const int ext = sqlite3_extended_errcode(db);
                const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
                sqlite3_finalize(st);
                throw DbError::fromEngine(ext, msg, kDatabase);
            }
            sqlite3_finalize(st);
        }
        p = tail;
    }
}

// Belongs to the connection and not to one statement: a later insert replaces it, and it is 0
// before the first.
qint64 Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(handleOf(c_)); }

void Database::beginTrans()
{
    sqlite3* db = handleOf(c_);
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at
    // the first change. Deeper levels are savepoints named after the current depth: the second
    // call makes level1, the third level2.
    if (c_->txDepth == 0)
        detail::exec(db, QStringLiteral("BEGIN IMMEDIATE"), kDatabase);
    else
        detail::exec(db, QStringLiteral("SAVEPOINT level%1").arg(c_->txDepth), kDatabase);
    // Counted only after the engine agreed, so a failed begin leaves the depth as it was.
    ++c_->txDepth;
}

void Database::commitTrans()
{
    sqlite3* db = handleOf(c_);
    if (c_->txDepth == 0)
        throw DbError(err::NoTransaction, QStringLiteral("no transaction is open"), kDatabase);
    if (sqlite3_get_autocommit(db)) {
        // The engine rolled the whole transaction back after an error.
        c_->txDepth = 0;
        throw DbError(err::NoTransaction, QStringLiteral("the transaction was rolled back by the engine"), kDatabase);
    }
    // Only the outermost level writes to the file. At depth 3 the commit releases level2, and its
    // changes still depend on the levels around it.
    if (c_->txDepth == 1)
        detail::exec(db, QStringLiteral("COMMIT"), kDatabase);   // a busy COMMIT leaves it open
    else
        detail::exec(db, QStringLiteral("RELEASE level%1").arg(c_->txDepth - 1), kDatabase);
    --c_->txDepth;
}

void Database::rollback()
{
    sqlite3* db = handleOf(c_);
    if (c_->txDepth == 0)
        throw DbError(err::NoTransaction, QStringLiteral("no transaction is open"), kDatabase);
    // The engine has already undone everything, so the goal is met and this returns quietly,
    // whereas commitTrans() throws in the same state. All levels are gone at once, not just the
    // innermost.
    if (sqlite3_get_autocommit(db)) {
        c_->txDepth = 0;
        return;
    }
    if (c_->txDepth == 1) {
        detail::exec(db, QStringLiteral("ROLLBACK"), kDatabase);
    } else {
        const QString sp = QStringLiteral("level%1").arg(c_->txDepth - 1);
        // ROLLBACK TO undoes the changes but keeps the savepoint open; the RELEASE removes it so
        // that the engine's nesting matches txDepth again.
        detail::exec(db, QStringLiteral("ROLLBACK TO ") + sp, kDatabase);
        detail::exec(db, QStringLiteral("RELEASE ") + sp, kDatabase);
    }
    --c_->txDepth;
}

int Database::transactionLevel() const { return c_ ? c_->txDepth : 0; }

QStringList Database::mainTableNames() const { return tablesOfSchema(handleOf(c_), QStringLiteral("main")); }

QStringList Database::tableNames() const
{
    sqlite3* db = handleOf(c_);
    // The main file comes first, then attached files, then links. A name whose key is already
    // present is skipped, so each name appears once, in the spelling met first.
    QStringList names = tablesOfSchema(db, QStringLiteral("main"));
    QStringList keys;
    for (const QString& n : names)
        keys << detail::nameKey(n);
    auto add = [&](const QString& n) {
        const QString k = detail::nameKey(n);
        if (!keys.contains(k)) {
            keys << k;
            names << n;
        }
    };
    for (const auto& [schema, path] : c_->fileSchemas)
        for (const QString& n : tablesOfSchema(db, schema))
            add(n);
    for (const auto& [key, link] : c_->links)
        add(link.localName);
    return names;
}

bool Database::tableExists(const QString& name) const
{
    const QString key = detail::nameKey(name);
    bool found = false;
    // Searches tableNames(), so tables of attached files and links count as existing too.
    for (const QString& n : tableNames())
        if (detail::nameKey(n) == key)
            found = true;
    return found;
}

void Database::dropTable(const QString& name) const
{
    sqlite3* db = handleOf(c_);
    for (const QString& n : mainTableNames()) {
        if (detail::nameKey(n) == detail::nameKey(name)) {
            // Uses the spelling found in the catalogue, and "main." so that neither a link's temp
            // view nor an attached table of that name can be hit. A name found only there ends in
            // ItemNotFound.
            detail::exec(db, QStringLiteral("DROP TABLE main.%1").arg(quoteIdent(n)), kDatabase);
            return;
        }
    }
    throw DbError(err::ItemNotFound, QStringLiteral("no such table: %1").arg(name), kDatabase);
}

void Database::attachFile(const QString& filePath, const QString& schema)
{
    sqlite3* db = handleOf(c_);
    // Names beginning with "lnk" are kept for the schemas that linkTable() numbers itself.
    if (!detail::isIdentifier(schema) || schema.startsWith(QLatin1String("lnk"), Qt::CaseInsensitive))
        throw DbError(err::Reserved, QStringLiteral("unusable schema name: %1").arg(schema), kDatabase);
    requireNoTransaction(c_, "attach a file");
    // The transaction test comes first, so a refusal leaves the previous attachment in place. From
    // here on it is gone, even if the new file then turns out missing or unreadable.
    if (isAttached(schema))
        detachFile(schema);
    const QString abs = QFileInfo(filePath).absoluteFilePath();
    requireExistingFile(abs, kDatabase);
    attachUri(db, abs, schema, c_->readOnly);
    // Recorded last: the map names only files that were attached and could be read.
    c_->fileSchemas[schema] = abs;
}

void Database::detachFile(const QString& schema)
{
    sqlite3* db = handleOf(c_);
    auto it = c_->fileSchemas.find(schema);
    if (it == c_->fileSchemas.end())
        throw DbError(err::ItemNotFound, QStringLiteral("no such attached file: %1").arg(schema), kDatabase);
    requireNoTransaction(c_, "detach a file");
    detail::exec(db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(schema)), kDatabase);
    c_->fileSchemas.erase(it);
}

bool Database::isAttached(const QString& schema) const
{
    return c_ && c_->fileSchemas.count(schema) > 0;
}

QString Database::attachedPath(const QString& schema) const
{
    if (!c_)
        return {};
    auto it = c_->fileSchemas.find(schema);
    return it == c_->fileSchemas.end() ? QString() : it->second;
}

void Database::linkTable(const QString& localName, const QString& sourceTable, const QString& filePath)
{
    sqlite3* db = handleOf(c_);
    if (tableExists(localName))
        throw DbError(err::ObjectExists, QStringLiteral("table '%1' already exists").arg(localName), kDatabase);
    const QString abs = QFileInfo(filePath).absoluteFilePath();
    QString schema;
    // Links to the same file share one attachment, because SQLite allows only a limited number of
    // attached files per connection.
    for (const auto& [s, p] : c_->linkSchemas)
        if (p == abs)
            schema = s;
    const bool attachedHere = schema.isEmpty();
    if (attachedHere) {
        requireNoTransaction(c_, "link a table");
        requireExistingFile(abs, kDatabase);
        // The counter only goes up, so a number is not used again after its file was detached.
        schema = QStringLiteral("lnk%1").arg(c_->nextLinkSchema++);
        attachUri(db, abs, schema, c_->readOnly);
        c_->linkSchemas[schema] = abs;
    }
    QString actual;
    for (const QString& n : tablesOfSchema(db, schema))
        if (detail::nameKey(n) == detail::nameKey(sourceTable))
            actual = n;
    if (actual.isEmpty()) {
        // An attachment made by this call has no other user and is undone; one found above still
        // serves other links and stays.
        if (attachedHere) {
            detail::exec(db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(schema)), kDatabase);
            c_->linkSchemas.erase(schema);
        }
        throw DbError(err::ObjectNotFound, QStringLiteral("no such table in %1: %2").arg(abs, sourceTable),
                      kDatabase);
    }
    // A temp view may read from another schema, which a view stored in the main file may not. It
    // lives only in this connection, so a link must be made again after each opening.
    detail::exec(db,
                 QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2.%3")
                     .arg(quoteIdent(localName.trimmed()), quoteIdent(schema), quoteIdent(actual)),
                 kDatabase);
    c_->links[detail::nameKey(localName)] = detail::LinkInfo{localName.trimmed(), schema, actual, abs};
}

void Database::unlinkTable(const QString& localName)
{
    sqlite3* db = handleOf(c_);
    auto it = c_->links.find(detail::nameKey(localName));
    if (it == c_->links.end())
        throw DbError(err::ItemNotFound, QStringLiteral("no such link: %1").arg(localName), kDatabase);
    // A copy, because the erase below destroys the entry the iterator points to.
    const detail::LinkInfo link = it->second;
    detail::exec(db, QStringLiteral("DROP VIEW temp.%1").arg(quoteIdent(link.localName)), kDatabase);
    c_->links.erase(it);
    bool used = false;
    for (const auto& [k, l] : c_->links)
        if (l.schema == link.schema)
            used = true;
    // With a transaction open the file stays attached and remains in linkSchemas, where a later
    // linkTable() for the same path finds and reuses it.
    if (!used && sqlite3_get_autocommit(db)) {
        detail::exec(db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(link.schema)), kDatabase);
        c_->linkSchemas.erase(link.schema);
    }
}

bool Database::isLink(const QString& name) const
{
    return c_ && c_->links.count(detail::nameKey(name)) > 0;
}

QStringList Database::integrityCheck() const
{
    Stmt s(handleOf(c_), QStringLiteral("PRAGMA main.integrity_check"), kDatabase);
    QStringList found;
    while (s.step())
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    // The engine's single "ok" is turned into an empty list, so a caller only has to test for
    // emptiness.
    if (found.size() == 1 && found.first() == QLatin1String("ok"))
        found.clear();
    return found;
}

bool Database::fileMoved() const
{
    sqlite3* db = handleOf(c_);
    QStringList schemas;
    {
        Stmt s(db, QStringLiteral("PRAGMA database_list"), kDatabase);
        while (s.step())
            schemas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
    }
    for (const QString& schema : schemas) {
        int moved = 0;
        if (schema != QLatin1String("temp")
            && sqlite3_file_control(db, schema.toUtf8().constData(), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
            return true;
    }
    return false;
}

void Database::compactInto(const QString& newPath) const
{
    sqlite3* db = handleOf(c_);
    requireNoTransaction(c_, "compact");
    const QString target = QFileInfo(newPath).absoluteFilePath();
    // The engine writes into this program's own empty file, never through a link at the name:
    // the copy is written by a connection that follows no link (VACUUM INTO opens its target as
    // the connection was opened), so a link put there after the file was made is refused.
    const QString source = resolvedName(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    // Stands before the try on purpose: the catch removes the target, which must happen only once
    // this call has made the file.
    makeEmptyFile(target);
    sqlite3* reader = nullptr;
    try {
        detail::clearFileFailure();
        const int rc = sqlite3_open_v2(source.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                                       nullptr);
        if (rc != SQLITE_OK)
            throw DbError::fromEngine(rc, reader ? QString::fromUtf8(sqlite3_errmsg(reader)) : QString::fromUtf8(sqlite3_errstr(rc)),
                                      kDatabase);
        detail::setUpConnection(reader);
        sqlite3_busy_timeout(reader, defaultBusyTimeout());
        // The reader is a separate connection and copies the committed state of the main file;
        // attached files and links are not part of the copy.
        Stmt s(reader, QStringLiteral("VACUUM main INTO ?"), kDatabase);
        s.bind(1, engineName(target));
        s.step();
    } catch (...) {
        // The statement is already gone through unwinding, and closing a null handle does nothing.
        // The half-written copy is removed only if the name still holds a plain file.
        sqlite3_close_v2(reader);
        if (entryKind(target) == EntryKind::File)
            QFile::remove(target);
        throw;
    }
    sqlite3_close_v2(reader);
}

void Database::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(handleOf(c_), milliseconds); }

namespace {

void callIntegerFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* fn = static_cast<const IntegerFunction*>(sqlite3_user_data(ctx));
    IntegerArgs args;
    args.reserve(size_t(argc));
    for (int i = 0; i < argc; ++i) {
        // NULL is passed on as an empty optional, since the engine's conversion would make it 0.
        // Other types are converted: a text "12" arrives as 12, a real 3.7 as 3.
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            args.emplace_back(std::nullopt);
        else
            args.emplace_back(sqlite3_value_int64(argv[i]));
    }
    // An exception must not travel through SQLite's C frames; it becomes an SQL error of the
    // statement that called the function.
    try {
        const std::optional<int64_t> r = (*fn)(args);
        if (r)
            sqlite3_result_int64(ctx, *r);
        else
            sqlite3_result_null(ctx);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "function failed", -1);
    }
}

void destroyIntegerFunction(void* p) { delete static_cast<IntegerFunction*>(p); }

}

void Database::createFunction(const QString& name, int argCount, IntegerFunction fn) const
{
    sqlite3* db = handleOf(c_);
    if (!detail::isIdentifier(name))
        throw DbError(err::Reserved, QStringLiteral("not a function name: ") + name, kDatabase);
    // SQLite owns this object from the call on and frees it through destroyIntegerFunction when
    // the function is replaced or the connection closes. As it is registered as deterministic, fn
    // must return the same result for the same arguments.
    auto* held = new IntegerFunction(std::move(fn));
    const QByteArray n = name.toUtf8();
    // On failure SQLite calls the destructor itself.
    const int rc = sqlite3_create_function_v2(db, n.constData(), argCount,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, held,
                                              callIntegerFunction, nullptr, nullptr,
                                              destroyIntegerFunction);
    if (rc != SQLITE_OK)
        detail::throwEngineCode(rc, db, kDatabase);
}

// ---------------------------------------------------------------- Transaction

ReadSnapshot::ReadSnapshot(const Database& db) : db_(db)
{
    sqlite3* h = handleOf(db_.connection());
    // Inside a transaction the snapshot joins it and begins nothing. Otherwise the BEGIN is a
    // deferred one: the state seen is fixed by the first read, not by this constructor.
    if (db_.connection()->txDepth == 0 && sqlite3_get_autocommit(h)) {
        detail::exec(h, QStringLiteral("BEGIN"), kDatabase);
        began_ = true;
        detail::beginStatementCache(h);
    }
}

ReadSnapshot::~ReadSnapshot()
{
    // Whoever began the transaction ends it: a snapshot that joined one leaves it alone.
    if (!began_ || !db_.isOpen())
        return;
    sqlite3* h = handleOf(db_.connection());
    detail::endStatementCache(h);
    if (!sqlite3_get_autocommit(h))
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);   // reads only: nothing to lose
}

Transaction::Transaction(const Database& db) : db_(db) { db_.beginTrans(); }

Transaction::~Transaction()
{
    if (!done_) {
        try {
            // The level is 0 after commitTrans() found that the engine had rolled back, and then
            // there is nothing left to undo.
            if (db_.isOpen() && db_.transactionLevel() > 0)
                db_.rollback();
        } catch (...) {
            // a destructor must not throw; the engine ends the transaction when the file closes
        }
    }
}

void Transaction::commit()
{
    db_.commitTrans();
    // Set only after success: if the COMMIT fails because the file is busy, the destructor still
    // rolls back.
    done_ = true;
}

void Transaction::rollback()
{
    // Set first, so that the destructor does not try again when this rollback throws.
    done_ = true;
    db_.rollback();
}

}
