#pragma once
// Errors of the data layer. Every failure of the database engine, and every misuse of a
// record set, is thrown as dao::DbError carrying the classic engine error number that the
// screens react to, the engine's own text as description and the object that raised it
// as source.
//
//   try { rs.update(); }
//   catch (const dao::DbError& e) {
//       if (e.isDuplicateKey()) ...      // 3022 / 3146: take the next free code
//       else if (e.isLocked()) ...       // 3197 / 3260: another workstation holds the file
//       else throw;
//   }
#include <QString>
#include <stdexcept>

namespace dao {

// The engine numbers this layer produces. Screens compare with these, never with raw
// SQLite codes.
namespace err {
constexpr int Reserved = 3000;           // any engine failure without a closer number
constexpr int ObjectExists = 3012;       // a table or link of that name exists already
constexpr int ObjectNotFound = 3011;     // the source table of a link is missing
constexpr int NoCurrentRecord = 3021;    // BOF or EOF, or the current row was deleted
constexpr int DuplicateKey = 3022;       // primary key or unique index violated
constexpr int FileNotFound = 3024;       // opening a file that does not exist
constexpr int ReadOnly = 3027;           // the record set or the database cannot be written
constexpr int NoTransaction = 3034;      // commit or rollback without a transaction
constexpr int UpdateWithoutEdit = 3020;  // update() without addNew() or edit()
constexpr int DiskError = 3043;          // the engine's input or output failed
constexpr int CannotOpen = 3051;         // the file exists but cannot be opened
constexpr int TooFewParameters = 3061;   // SQL names a column that does not exist
constexpr int NoSuchTable = 3078;        // SQL names a table that does not exist
constexpr int SyntaxError = 3075;        // SQL the engine cannot read
constexpr int TrailingText = 3142;       // more than one statement in one call
constexpr int DuplicateKeyOdbc = 3146;   // the second duplicate-key number (treated alike)
constexpr int RecordDeleted = 3167;      // the row was deleted meanwhile (here or elsewhere)
constexpr int Conflict = 3197;           // another connection holds a conflicting lock
constexpr int Locked = 3260;             // the file stayed locked beyond the busy timeout
constexpr int ItemNotFound = 3265;       // no field or table of that name
constexpr int RequiredValue = 3314;      // a NOT NULL column was left Null
constexpr int NotADatabase = 3343;       // damaged file or not a database at all
constexpr int ObjectClosed = 3420;       // the database or record set is closed
constexpr int ConversionError = 3421;    // a field cannot hold the value ("abc" into a number)
constexpr int TypeMismatch = 3464;       // a value of the wrong type for its column
}

class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description, const QString& source = QString(),
            int engineCode = 0);

    // Error number as listed in dao::err.
    int number() const { return number_; }
    // The engine's own message ("UNIQUE constraint failed: Tbn.Code", "database is locked").
    QString description() const { return description_; }
    // The object that raised it: "DAO.Workspace" (opening), "DAO.Database" (statements,
    // links, transactions), "DAO.Recordset", "DAO.Fields".
    QString source() const { return source_; }
    // SQLite's extended result code, 0 when the error did not come from SQLite.
    int engineCode() const { return engineCode_; }
    // The system's error number behind it (ENOSPC, EFBIG, ELOOP...), 0 when none is known.
    int systemError() const { return systemError_; }
    // 0 (none known) keeps a number known already.
    DbError& withSystemError(int error)
    {
        if (error != 0)
            systemError_ = error;
        return *this;
    }
    // Only where none is known yet: what the failing call itself noted stays.
    DbError& orSystemError(int error)
    {
        if (systemError_ == 0)
            systemError_ = error;
        return *this;
    }
    // The file the failure was met on, absolute ("" when not known): the one the engine failed to
    // open, read or write (a journal beside a database named as such), or the one a step names.
    QString file() const { return file_; }
    DbError& withFile(const QString& path)
    {
        file_ = path;
        return *this;
    }
    // The failure was met writing (a write, sync or truncate, an open for writing).
    bool whileWriting() const { return writing_; }
    DbError& writing(bool w = true)
    {
        writing_ = w;
        return *this;
    }

    // The program's words for what went wrong with the file, one sentence (dao::systemCause for the
    // system's error; else what the engine's code tells: a full disk, a read-only file, another
    // workstation's lock, a damaged file...). "" for an error that is about no file (a statement
    // the engine cannot read, a duplicate key).
    QString cause() const;

    bool isDuplicateKey() const { return number_ == err::DuplicateKey || number_ == err::DuplicateKeyOdbc; }
    bool isLocked() const { return number_ == err::Conflict || number_ == err::Locked; }
    bool isDamaged() const { return number_ == err::NotADatabase; }

    // Maps an SQLite extended result code and message to the classic number.
    static DbError fromEngine(int extendedCode, const QString& message, const QString& source);

private:
    int number_;
    QString description_;
    QString source_;
    int engineCode_;
    int systemError_ = 0;
    QString file_;
    bool writing_ = false;
};

// The program's words for a failure of the system on a file, one sentence, from its error number:
// ENOSPC "ディスクの空きが足りません。", EROFS, EACCES, ENOENT, a link (ELOOP), EIO... Never the
// system's text alone. writing: the failure was met writing (EACCES is then no right to write).
// file: the file written, where known: a refusal to replace another user's file in a sticky
// folder says whose it is.
QString systemCause(int error, bool writing = true, const QString& file = {});
// The error says that the place itself is missing or out of reach (a folder or its parent
// missing, a device unplugged or off, a FUSE program or network share gone): ENOENT, ENOTDIR,
// ENOTCONN, ENODEV, ...
bool placeGone(int error);
// What is said after the name of a file that could not be opened, from the same table: its state
// where the error is one ("が見つかりません。", "はフォルダです。"), else "を開けません。" and the
// cause met reading ("を開けません。読み取る権限がありません。").
QString openCause(int error);

}
