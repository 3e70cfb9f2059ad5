#include "dao/DbError.h"

#include <sqlite3.h>

namespace dao {

DbError::DbError(int number, const QString& description, const QString& source, int engineCode)
    : std::runtime_error(QStringLiteral("%1: %2").arg(number).arg(description).toStdString()),
      number_(number), description_(description), source_(source), engineCode_(engineCode)
{
}

DbError DbError::fromEngine(int extendedCode, const QString& message, const QString& source)
{
    int number = err::Reserved;
    switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        number = err::NotADatabase;
        break;
    case SQLITE_CONSTRAINT:
        if (extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY || extendedCode == SQLITE_CONSTRAINT_UNIQUE)
            number = err::DuplicateKey;
        else if (extendedCode == SQLITE_CONSTRAINT_NOTNULL)
            number = err::RequiredValue;
        break;
    case SQLITE_BUSY:
        number = err::Locked;
        break;
    case SQLITE_LOCKED:
        number = err::Conflict;
        break;
    case SQLITE_CANTOPEN:
        number = err::CannotOpen;
        break;
    case SQLITE_READONLY:
        number = err::ReadOnly;
        break;
    case SQLITE_IOERR:
    case SQLITE_FULL:
        number = err::DiskError;
        break;
    case SQLITE_MISMATCH:
        number = err::TypeMismatch;
        break;
    case SQLITE_ERROR:
        if (message.startsWith(QLatin1String("no such table")))
            number = err::NoSuchTable;
        else if (message.startsWith(QLatin1String("no such column")))
            number = err::TooFewParameters;
        else if (message.contains(QLatin1String("syntax error")))
            number = err::SyntaxError;
        break;
    default:
        break;
    }
    return DbError(number, message, source, extendedCode);
}

}
