#include "dao/DbError.h"

#include "dao/EngineFiles.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    DbError e(number, message, source, extendedCode);
    // The file the engine failed on, where this thread's last failure is of this error's kind.
    const detail::FileFailure f = detail::takeFileFailure(extendedCode);
    if (!f.path.isEmpty())
        e.withFile(f.path).writing(f.writing).withSystemError(f.error);
    return e;
}

QString DbError::cause() const
{
    if (systemError_ != 0) {
        const bool written = writing_ || (engineCode_ & 0xff) == SQLITE_FULL || (engineCode_ & 0xff) == SQLITE_READONLY
            || engineCode_ == SQLITE_IOERR_WRITE || engineCode_ == SQLITE_IOERR_FSYNC || engineCode_ == SQLITE_IOERR_DIR_FSYNC
            || engineCode_ == SQLITE_IOERR_TRUNCATE || engineCode_ == SQLITE_IOERR_DELETE;
        return systemCause(systemError_, written, file_);
    }
    switch (engineCode_ & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("ディスクの空きが足りないか、ファイルの大きさが書き込める上限を超えました。");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("他の端末がデータを使用中です。");
    case SQLITE_READONLY:
        return QStringLiteral("読み取り専用のため、書き込めません。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("ファイルが壊れています。");
    case SQLITE_CANTOPEN:
        return QStringLiteral("ファイルを開けません。");
    case SQLITE_IOERR:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    default:
        break;
    }
    // The numbers the screens react to, also where the data layer gives them itself.
    if (isDamaged())
        return QStringLiteral("ファイルが壊れています。");
    if (isLocked())
        return QStringLiteral("他の端末がデータを使用中です。");
    return {};
}

namespace {

// The one table of the person's words for a failure of the system on a file: the cause met
// reading, the cause met writing (where it differs), and what is said of a file by its name where
// the error is the file's own state (where it is missing, or a folder), and whether the error
// says the place itself is missing or out of reach (its device unplugged or off, its path wrong).
struct Words {
    int error;
    const char* reading;
    const char* writing;
    const char* named;
    bool placeGone = false;
};

const Words kWords[] = {
    {ENOSPC, "ディスクの空きが足りません。", nullptr, nullptr},
    {EDQUOT, "ディスクの使用量の割り当てを超えました。", nullptr, nullptr},
    {EFBIG, "ファイルの大きさが、書き込める上限を超えました。", nullptr, nullptr},
    {EACCES, "読み取る権限がありません。", "書き込む権限がありません。", nullptr},
    {EPERM, "読み取る権限がありません。", "書き込む権限がありません。", nullptr},
    {EROFS, "読み取り専用の場所のため、書き込めません。", nullptr, nullptr},
    {ELOOP, "その名前がシンボリックリンクのため、使えません。リンク先には手を加えていません。", nullptr, nullptr},
    {EISDIR, "その名前がフォルダーなど通常のファイル以外のもののため、使えません。", nullptr, "はフォルダです。"},
    {EEXIST, "同じ名前のファイルがあります。", nullptr, nullptr},
    {EBUSY, "他のプログラムが同じ名前のファイルを書き込み中です。", nullptr, nullptr},
    {ENOENT, "ファイルが見つかりません。", "フォルダが見つかりません。", "が見つかりません。", true},
    {ENOTDIR, "ファイルが見つかりません。", "フォルダが見つかりません。", "が見つかりません。", true},
    {ENOTCONN, "その場所の機器との接続が切れています。機器が取り外されたか、電源が入っていません。", nullptr, nullptr, true},
    {ENODEV, "その場所の機器が見つかりません。機器が取り外されたか、電源が入っていません。", nullptr, nullptr, true},
    {ENXIO, "その場所の機器が見つかりません。機器が取り外されたか、電源が入っていません。", nullptr, nullptr, true},
    {ENOMEDIUM, "その場所の機器にメディアが入っていません。", nullptr, nullptr, true},
    {ESTALE, "ネットワーク上の場所との接続が切れています。接続し直してください。", nullptr, nullptr, true},
    {EHOSTDOWN, "ネットワーク上の場所に接続できません。", nullptr, nullptr, true},
    {EHOSTUNREACH, "ネットワーク上の場所に接続できません。", nullptr, nullptr, true},
    {ENETDOWN, "ネットワーク上の場所に接続できません。", nullptr, nullptr, true},
    {ENETUNREACH, "ネットワーク上の場所に接続できません。", nullptr, nullptr, true},
    {ETIMEDOUT, "その場所からの応答がありませんでした。", nullptr, nullptr, true},
    {EOPNOTSUPP, "この場所では、この操作を行えません。", nullptr, nullptr},
    {EMFILE, "同時に開いているファイルが多すぎます。", nullptr, nullptr},
    {ENFILE, "同時に開いているファイルが多すぎます。", nullptr, nullptr},
    {ENOMEM, "メモリーが足りません。", nullptr, nullptr},
    {ETXTBSY, "他のプログラムが使用中のため、書き込めません。", nullptr, nullptr},
    {EMLINK, "このフォルダーに作れる数の上限を超えました。", nullptr, nullptr},
    {EIO, "ディスクの読み書きでエラーが起きました。", nullptr, nullptr},
    {ENOLCK, "この場所のファイルシステムはロックを扱えません。", nullptr, nullptr},
    {ENAMETOOLONG, "ファイル名が長すぎます。", nullptr, nullptr},
    // A name the place cannot hold (a USB stick's or a Windows share's: \\ / : * ? " < > |, a
    // trailing blank or dot); where exFAT answers it as a missing name, making a file or folder
    // tells it as this (dao::createNewFile, dao::makeFolder).
    {EINVAL, "この場所では使えない文字（\\ / : * ? \" < > | など）が名前にあります。", nullptr, nullptr},
};

const Words* wordsFor(int error)
{
    for (const Words& w : kWords)
        if (w.error == error)
            return &w;
    return nullptr;
}

// Another user's file in a sticky folder (such as /tmp), which only its owner may replace: whose
// it is ("" where the refusal is not that).
QString ownerRefusal(int error, const QString& file)
{
    if ((error != EPERM && error != EACCES) || file.isEmpty())
        return {};
    struct stat st, dir;
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0
        || ::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &dir) != 0 || !(dir.st_mode & S_ISVTX)
        || st.st_uid == ::geteuid() || dir.st_uid == ::geteuid() || ::geteuid() == 0)
        return {};
    QString owner = QStringLiteral("ユーザーID %1").arg(st.st_uid);
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        owner = QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("他のユーザー（%1）のファイルのため、置き換える権限がありません。").arg(owner);
}

}

QString systemCause(int error, bool writing, const QString& file)
{
    if (writing)
        if (QString refusal = ownerRefusal(error, file); !refusal.isEmpty())
            return refusal;
    if (const Words* w = wordsFor(error))
        return QString::fromUtf8(writing && w->writing ? w->writing : w->reading);
    return (writing ? QStringLiteral("書き込めませんでした（%1）。") : QStringLiteral("読み取れませんでした（%1）。"))
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

bool placeGone(int error)
{
    const Words* w = wordsFor(error);
    return w && w->placeGone;
}

QString openCause(int error)
{
    if (const Words* w = wordsFor(error); w && w->named)
        return QString::fromUtf8(w->named);
    return QStringLiteral("を開けません。") + systemCause(error, false);
}

}
