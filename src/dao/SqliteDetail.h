#pragma once
// Internal to the data layer: the connection state shared by Database and Recordset
// handles, and small SQLite helpers. Screens use dao/Database.h and dao/Recordset.h.
#include "dao/DbError.h"
#include "runtime/Value.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <vector>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace dao::detail {

// One stored value as SQLite holds it: Null, integer, real, text or blob.
using Cell = std::variant<std::monostate, qint64, double, QString, QByteArray>;

struct LinkInfo {
    QString localName;
    QString schema;
    QString sourceTable;
    QString filePath;
};

struct Connection {
    sqlite3* db = nullptr;
    QString path;
    bool readOnly = false;
    int txDepth = 0;
    std::map<QString, QString> fileSchemas;   // whole-file attachments: schema -> path
    std::map<QString, QString> linkSchemas;   // files attached for links: schema -> path
    std::map<QString, LinkInfo> links;        // lower-cased local name -> link
    int nextLinkSchema = 1;

    ~Connection();
    void close();
    // Throws ObjectClosed when the connection was closed.
    sqlite3* handle(const QString& source) const;
};

// While a connection reads in one snapshot (dao::ReadSnapshot) no schema can change under it:
// its statements are then kept when their owners are done and handed out again for the same
// text, so a report that runs one query per account prepares each text once. Outside a
// snapshot every statement is finalized by its owner.
void beginStatementCache(sqlite3* db);
void endStatementCache(sqlite3* db);

// A prepared statement that finalizes itself (or goes back to its connection's cache).
class Stmt {
public:
    Stmt() = default;
    // Prepares exactly one statement; text after it (other than blanks and ";") is refused.
    Stmt(sqlite3* db, const QString& sql, const QString& source);
    ~Stmt();
    Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_), source_(o.source_), text_(std::move(o.text_)) { o.s_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }
    // True while a row is there; false when done. Engine errors are thrown.
    bool step();
    void reset();
    void bind(int index, const Cell& c);
    void bindAll(const std::vector<Value>& params, int firstIndex = 1);
    int parameterCount() const;

private:
    void release();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
    QString source_;
    QByteArray text_;
};

Cell columnCell(sqlite3_stmt* s, int i);
// The default storage of a value when no column type is known: Currency as its raw
// 64-bit value, dates as ISO text, True as -1, Empty and Null as Null.
Cell valueToCell(const Value& v);
QString quoteIdent(const QString& name);
bool isIdentifier(const QString& name);
[[noreturn]] void throwEngine(sqlite3* db, const QString& source);
[[noreturn]] void throwEngineCode(int code, sqlite3* db, const QString& source);
// The guard Stmt::step() calls before a statement that writes starts outside a transaction
// (dao::setWriteGuard).
std::function<void()>& writeGuard();
// Runs one statement without parameters and throws engine errors.
void exec(sqlite3* db, const QString& sql, const QString& source);
// Every connection the data layer opens is set up so: extended result codes, and the pages and
// cells it frees zeroed (secure_delete, also in the files attached to it later), whatever the
// engine's default, so that a file this program wrote never keeps a deleted row. Reads nothing
// of the file, so a damaged one takes it too.
void setUpConnection(sqlite3* db);
// Runs a script of statements (sqlite3_exec); engine errors are thrown.
void runScript(sqlite3* db, const QString& sql, const QString& source);
// A column's text as UTF-8 ("" for Null).
QString columnText(sqlite3_stmt* s, int i);
// The file must be there: a missing one (or no file) gives 3024.
void requireFile(const QString& abs, const QString& source);

// A raw connection to a file, set up as every connection is, that closes itself. It never makes
// the file unless asked; a file made for the engine is opened with no link followed: one put at
// its name after the program made it is refused, not written through.
struct RawDb {
    sqlite3* db = nullptr;
    RawDb(const QString& path, bool create);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
};
// Lower-cased, trimmed: the form in which table names are compared.
QString nameKey(const QString& name);

}
