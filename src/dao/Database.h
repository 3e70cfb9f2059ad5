#pragma once
// The data layer's workspace and database objects over SQLite.
//
// A Database is a cheap handle: copies share one connection, and close() closes it for
// every copy (record sets opened on it can then still be read but no longer written).
// A default-constructed handle is "Nothing": isOpen() is false and every call that needs
// the connection throws DbError 3420.
//
//   dao::Database db = dao::Workspace::defaultWorkspace().openDatabase("2024/MASTER.MDB");
//   db.execute("UPDATE Eig SET DurNo = ? WHERE Code = ?", {Value(12), Value(1)});
//   dao::Recordset rs = db.openRecordset("SELECT * FROM Tbn WHERE Code >= ? ORDER BY Code", {Value(10)});
//   Value name = db.scalar("SELECT Namae FROM Tbn WHERE Code = ?", {Value(3)});
//
// Rules every caller keeps:
// - Every value a user typed goes in as a bound parameter ("?" in the SQL, a Value in the
//   parameter list), never as SQL text. Table and column names that vary must come from a
//   fixed list in the code.
// - One call runs one statement; text after the first statement is refused (3142).
// - The SQL is SQLite's: "LIMIT 1" instead of "TOP 1", "||" to join texts, no
//   "UPDATE a INNER JOIN b" (use a sub-select), IIf() is iif() or CASE.
//
// How values are bound (Value -> SQLite), for parameters of statements and finds:
//   Null, Empty -> NULL          Text -> TEXT          Int16, Int32 -> INTEGER
//   Currency    -> INTEGER holding Currency::raw() (ten-thousandths: 3 yen binds 30000)
//   Double      -> REAL          Date -> TEXT "yyyy-MM-dd" ("yyyy-MM-dd hh:mm:ss" with a time)
//   Bool        -> INTEGER -1 (True) or 0 (False)
// So money compared or written through a parameter must be passed as a Currency, never as
// an int: "UPDATE Com SET Zeiritu = ?" with Value(Currency(8)) stores 8 yen, with Value(8)
// it would store 0.0008. (Record set fields convert by the column's type instead; see
// Recordset.h.) Sums and differences of money columns in SQL stay in ten-thousandths;
// multiply or divide money in C++, never in SQL.
//
// Locking: several workstations may share the files. A statement that meets a lock held by
// another connection waits up to the busy timeout (default 5 s), then fails with 3260.
// The journal is SQLite's rollback journal, never WAL.
#include "dao/DbError.h"
#include "runtime/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

class Feed;

namespace detail {
class Stmt;
struct Connection;
struct WorkspaceState;
}

class Recordset;
enum class FieldType;

// Parameters of a statement, bound in order to its "?" placeholders.
// Spell a 64-bit or unsigned number as Value(int(x)) or Value(double(x)): only int, double,
// bool, Currency, QString, QDate and QDateTime convert to Value without a cast.
using Params = std::vector<Value>;

// A scalar SQL function over whole numbers, written in C++ (see Database::createFunction).
// Arguments arrive as 64-bit integers (SQLite's own conversion for a real or a text), NULL as
// nullopt; nullopt as the result gives NULL. Money travels as Currency::raw(), like in the
// columns. An exception thrown inside fails the statement with the exception's text.
using IntegerArgs = std::vector<std::optional<int64_t>>;
using IntegerFunction = std::function<std::optional<int64_t>(const IntegerArgs& args)>;

// Default busy timeout, in milliseconds, for databases opened from now on.
void setDefaultBusyTimeout(int milliseconds);
int defaultBusyTimeout();
// Called before a statement that writes starts outside a transaction, a transaction's begin
// included: the data layer's users check there that they may still write (the folder's lock).
// It throws to refuse the write. Returns the previous one.
std::function<void()> setWriteGuard(std::function<void()> guard);

class Database {
public:
    Database() = default;

    bool isOpen() const;
    // Absolute path of the main file ("" when Nothing).
    QString path() const;
    // Closes the connection for every copy of this handle. An open transaction is rolled
    // back. Harmless on a closed or Nothing handle.
    void close();

    // A record set over one SELECT (or a bare table name, meaning "SELECT * FROM name").
    // All rows are read at once; see Recordset.h.
    Recordset openRecordset(const QString& sql, const Params& params = {}) const;
    // Runs one statement (INSERT, UPDATE, DELETE, CREATE ...) and returns the number of rows
    // it changed.
    int execute(const QString& sql, const Params& params = {}) const;
    // The same with rows from memory: the statement reads `rows` as feed(?1) (Feed.h), and
    // `params` from ?2 on.
    int executeFeed(const QString& sql, const Feed& rows, const Params& params = {}) const;
    // The first column of the first row, typed as a record set field would be; Null when the
    // query gives no row.
    Value scalar(const QString& sql, const Params& params = {}) const;
    // Several statements separated by ";", without parameters: for schema scripts only.
    void executeScript(const QString& sqlText) const;
    // Rowid of the last row this connection inserted.
    qint64 lastInsertRowId() const;

    // Transactions. beginTrans() starts a write transaction at once (BEGIN IMMEDIATE, so a
    // lock held elsewhere is met here and not halfway through); called again inside one it
    // opens a nested level (a savepoint) that commitTrans()/rollback() close on its own.
    // commitTrans() or rollback() without a transaction: 3034. If the engine itself ended the
    // transaction after an error, rollback() only resets the level count.
    // Record sets keep the rows they have read: requery() them after a rollback.
    void beginTrans();
    void commitTrans();
    void rollback();
    int transactionLevel() const;

    // Table definitions visible by plain name: the tables of the main file, of files
    // attached with attachFile(), and the links made with linkTable(); "sqlite_" tables are
    // left out. In the order main, attached files, links.
    QStringList tableNames() const;
    // The tables of the main file only.
    QStringList mainTableNames() const;
    // Case-insensitive, surrounding blanks ignored.
    bool tableExists(const QString& name) const;
    // Drops a table of the main file. Missing table: 3265.
    void dropTable(const QString& name) const;

    // Attaches a whole database file under a schema name (letters, digits, "_"): its tables
    // are then reached by their plain names wherever the main file has no table of the same
    // name, and as schema.table always. The file must exist (it is never created): a missing
    // file gives 3024. Refused inside a transaction. A schema name already attached is
    // detached first.
    void attachFile(const QString& filePath, const QString& schema);
    void detachFile(const QString& schema);
    bool isAttached(const QString& schema) const;
    QString attachedPath(const QString& schema) const;

    // A link: the table sourceTable of another database file, reached here as localName.
    // The file is attached under a private schema name (shared by links to the same file)
    // and localName becomes a temporary view over it; links last until unlinkTable() or the
    // connection closes. Reading, and record-set updates of single-table queries, work
    // through a link; INSERT/UPDATE/DELETE statements must name the source table's own file.
    // localName taken already (any letter case): 3012. Missing source table: 3011.
    void linkTable(const QString& localName, const QString& sourceTable, const QString& filePath);
    // Removes a link (and the attachment when no other link uses it). Not a link: 3265.
    void unlinkTable(const QString& localName);
    bool isLink(const QString& name) const;

    // PRAGMA integrity_check: an empty list when the file is sound, else the engine's
    // findings.
    QStringList integrityCheck() const;
    // A file of this connection (its own or one attached) is no longer the one its name names:
    // renamed away, removed or replaced.
    bool fileMoved() const;
    // Writes a compacted copy of the main file to newPath (VACUUM INTO). newPath must not
    // exist. Refused inside a transaction.
    void compactInto(const QString& newPath) const;

    void setBusyTimeout(int milliseconds);

    // Makes a deterministic scalar function `name` with argCount arguments callable in this
    // connection's SQL, so a computation kept in C++ can run inside one INSERT ... SELECT.
    // The same name and argument count again replaces the function (never call it while a
    // statement using it runs). It lasts until the connection closes.
    void createFunction(const QString& name, int argCount, IntegerFunction fn) const;

    // Same connection.
    friend bool operator==(const Database& a, const Database& b) { return a.c_ == b.c_; }

    // For the data layer's own use.
    explicit Database(std::shared_ptr<detail::Connection> c) : c_(std::move(c)) {}
    const std::shared_ptr<detail::Connection>& connection() const { return c_; }

private:
    std::shared_ptr<detail::Connection> c_;
};

enum class OpenMode { ReadWrite, ReadOnly };

// The workspace: opens databases and closes them all at once.
class Workspace {
public:
    Workspace() = default;
    // The process's default workspace. After it was closed, a new default one is given.
    static Workspace defaultWorkspace();

    bool isOpen() const;
    // Opens an existing database file shared, for reading and writing. Opening never
    // creates a file: a missing file gives 3024 (a file that exists but cannot be opened
    // 3051), with the engine's text; a damaged file or
    // one that is not a database (also an empty file) gives 3343, and so does one whose tables
    // use pages past its header's page count or that is shorter than that count (a longer
    // one is sound). A WAL file is switched to the rollback journal, which folds the WAL in;
    // while another program holds it in WAL mode, the connection reads through the WAL. A
    // file renamed away while the open waited for it (another workstation's compaction) is
    // let go and the path opened again; when that does not settle within the busy timeout: 3260.
    Database openDatabase(const QString& path, OpenMode mode = OpenMode::ReadWrite) const;
    // Closes every database opened through this workspace that is still open.
    void close();

    friend bool operator==(const Workspace& a, const Workspace& b) { return a.s_ == b.s_; }

private:
    std::shared_ptr<detail::WorkspaceState> s_;
};

// One statement prepared once and run many times, for work summed in C++ and written back a
// row at a time: run() binds the parameters in order, runs the statement to its end and gives
// the rows it changed; or bind() and then next() while it gives rows, read with wholeOrNull()
// and textOrNull(). Keeps its connection open while it lives.
class Statement {
public:
    Statement(const Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int run(const Params& params = {});
    void bind(const Params& params = {});
    // The same with rows from memory read as feed(?1) (Feed.h), `params` from ?2 on; `rows`
    // must outlive the reading.
    void bind(const Feed& rows, const Params& params = {});
    bool next();
    // A whole number or Null into `out` in one look at the column; false for any other storage.
    bool wholeOrNull(int column, std::optional<int64_t>& out) const;
    // The same for a text (its bytes, valid until the next next()).
    bool textOrNull(int column, std::optional<std::string_view>& out) const;
    // Any column as a record set's field gives it: by its storage, or as `type` would.
    Value value(int column) const;
    Value value(int column, FieldType type) const;

private:
    Database db_;
    std::unique_ptr<detail::Stmt> s_;
};

// One read transaction over a run of reads (a report): they see one state of the files and
// take the shared lock once instead of once per statement. Nothing when a transaction is
// already open. No write may run inside one.
class ReadSnapshot {
public:
    explicit ReadSnapshot(const Database& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database db_;
    bool began_ = false;
};

// Rolls back on destruction unless committed: the way to make a save all-or-nothing.
//
//   dao::Transaction t(gDB);
//   gDB.execute(...); rs.update(); ...
//   t.commit();
class Transaction {
public:
    explicit Transaction(const Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Database db_;
    bool done_ = false;
};

}
