// The repair of a damaged file as a whole: a WAL folded in first, a damaged header mended in a
// copy, the tables told, their rows salvaged into a fresh file (RepairWriter.cpp), and the fresh
// file put in the damaged one's place, which is kept beside it. A repair killed between its two
// renames is finished at the next open.
#include "dao/Repair.h"

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/RepairParts.h"
#include "dao/SafeFiles.h"
#include "dao/SqliteDetail.h"
#include "dao/Maintenance.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace dao {

using namespace repair;
using detail::RawDb;

namespace {

void runScript(sqlite3* db, const QString& sql) { detail::runScript(db, sql, kDatabase); }

[[noreturn]] void notRepairable(const QString& abs)
{
    throw DbError(err::NotADatabase,
                  QStringLiteral("%1 を修復できませんでした。ファイルは元のまま残っています。")
                      .arg(QDir::toNativeSeparators(abs)),
                  kDatabase, SQLITE_NOTADB);
}

const QString kWal = QStringLiteral("-wal");
// What the engine keeps beside a file: its rollback journal, or its WAL and the WAL's index.
const QString kSideFiles[] = {QStringLiteral("-journal"), kWal, QStringLiteral("-shm")};

void removeSideFiles(const QString& f)
{
    for (const QString& end : kSideFiles)
        QFile::remove(f + end);
}

// A file and what the engine keeps beside it.
void removeWithSideFiles(const QString& f)
{
    QFile::remove(f);
    removeSideFiles(f);
}

// What the engine keeps beside `from` goes beside `to` (what cannot be moved stays, and nothing
// that holds a name beside `to` is replaced).
void moveSideFiles(const QString& from, const QString& to)
{
    for (const QString& end : kSideFiles)
        if (entryKind(from + end) != EntryKind::Missing)
            renameNoReplace(from + end, to + end);
}

// Where the repair builds the fresh file before it takes the damaged file's name.
QString repairingName(const QString& abs) { return abs + QStringLiteral(".repairing"); }

// Opens the damaged file (or its mended copy) for reading only, leaving any rollback journal
// beside it alone and taking no lock. A WAL that could not be folded in is part of the file:
// it is read through (under a shared lock, as the engine reads a WAL), and not written back
// into the file when the connection closes.
sqlite3* openForSalvage(const QString& abs)
{
    const bool wal = QFileInfo::exists(abs + kWal);
    sqlite3* db = nullptr;
    const QByteArray uri = (QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded)
                            + (wal ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=ro&immutable=1")))
                               .toUtf8();
    const int flags = (wal ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(uri.constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    detail::setUpConnection(db);
    if (wal) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    }
    return db;
}

// Folds a WAL left beside the file into it, as the switch to the rollback journal does, so
// that the repair reads the file the engine reads. While another program holds the file in
// WAL mode it is no damaged file of ours: 3260, and nothing is touched. A WAL that cannot be
// folded because the file is damaged stays, and the repair reads through it.
void foldWal(const QString& abs)
{
    if (!QFileInfo::exists(abs + kWal))
        return;
    RawDb db(abs, false);
    for (const char* sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE"}) {
        try {
            runScript(db.db, QString::fromLatin1(sql));
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
        }
    }
}

// Writes the mended copy of a file whose header is damaged or miscounts its pages: its whole
// pages, with a header that is sound and counts them. False when it cannot be written.
bool mendedCopy(const QString& abs, const QString& mended, const detail::FileLayout& layout)
{
    QFile in(abs);
    QFile out(mended);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const quint32 pages = quint32(in.size() / layout.pageSize);
    if (pages == 0)
        return false;
    const qint64 size = qint64(pages) * layout.pageSize;
    const QByteArray first = in.read(100);
    const QByteArray header = detail::mendedHeader(first, layout, pages);
    if (first.size() != 100 || out.write(header) != header.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    for (qint64 done = 100; done < size;) {
        const QByteArray part = in.read(std::min(kChunk, size - done));
        if (part.isEmpty() || out.write(part) != part.size())
            return false;
        done += part.size();
    }
    if (!out.flush())
        return false;
    // A WAL not folded in goes with the copy: its frames hold the file's latest pages.
    return !QFileInfo::exists(abs + kWal) || copyToNewFile(abs + kWal, mended + kWal);
}

QString freeName(const QString& base)
{
    QString name = base;
    // A link counts as taken, even one that leads nowhere.
    for (int n = 2; entryKind(name) != EntryKind::Missing || entryKind(name + QStringLiteral("-journal")) != EntryKind::Missing;
         ++n)
        name = base + QString::number(n);
    return name;
}

}

RepairReport repairDatabase(const QString& path, const QString& programSchema, const QString& companion)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    detail::requireFile(abs, kDatabase);
    RepairReport report;
    const QString fresh = repairingName(abs);
    const QString mended = abs + QStringLiteral(".mending");
    auto removeTemporaries = [&] {
        removeWithSideFiles(fresh);
        removeWithSideFiles(mended);
    };
    removeTemporaries();
    foldWal(abs);

    detail::FileLayout layout = detail::readFileLayout(abs);
    // The encoding the file it is attached with needs, where its own pages do not prove another.
    const int attached = companion.isEmpty() ? 0 : detail::attachedEncoding(QFileInfo(companion).absoluteFilePath());
    if (attached && !layout.encodingProven && attached != layout.encoding) {
        layout.encoding = attached;
        layout.headerSound = layout.fieldsSound = false;
    }
    // No page of it reads as a database's: no file of ours, and nothing is made up in its place.
    if (layout.pageSize == 0)
        notRepairable(abs);
    // A damaged header, or one that counts other pages than the file has, is mended in a copy;
    // the file itself is never written. The copy keeps the whole pages there are and a header
    // that counts them, so the engine reads every page past a count too small, and finds the
    // pages of a file cut short missing, not zeroed.
    QString source = abs;
    if (!layout.headerSound || layout.miscounted) {
        if (!mendedCopy(abs, mended, layout)) {
            removeTemporaries();
            notRepairable(abs);
        }
        source = mended;
    }

    try {
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> src(openForSalvage(source), sqlite3_close_v2);
        PageFile pages(source, layout);
        // The file's own schema, through the engine where it reads it, else from its pages.
        const std::optional<std::vector<Entry>> byEngine = schemaByEngine(src.get());
        bool whole = true;
        const std::vector<Entry> entries = byEngine ? *byEngine : schemaByPages(pages, whole);
        // A leaf of the schema's tree emptied took the entries it held: the program's schema tells
        // those tables, and their trees are found from the pages.
        whole = whole && !schemaLeafLost(pages);
        if (!byEngine)
            src.reset();   // the engine reads none of its tables either
        // With none of its own tables told, only the program's schema can tell what the file held.
        if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.type == QLatin1String("table"); })) {
            if (programSchema.isEmpty())
                notRepairable(abs);
            whole = false;
        }
        Schema schema = buildSchema(entries, whole, programSchema);
        if (schema.tables.empty())
            notRepairable(abs);
        // Pages a trunk's shape names are freed, also where the header no longer leads to them.
        const std::set<quint32> freedByShape = pages.freedByShape();
        findLostRoots(pages, schema, layout.fieldsSound, freedByShape);
        settleCopiedRoots(pages, schema);

        makeEmptyFile(fresh);
        RawDb dst(fresh, true);
        // Text is copied as the file stores it: the new file keeps its encoding, unless the file
        // it is attached with needs another.
        const int encoding = attached ? attached : pages.encoding();
        if (encoding != 1)
            runScript(dst.db, encoding == 2 ? QStringLiteral("PRAGMA encoding = 'UTF-16le'")
                                            : QStringLiteral("PRAGMA encoding = 'UTF-16be'"));
        runScript(dst.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        runScript(dst.db, QStringLiteral("BEGIN"));
        try {
            // Tables and indexes first, so a row that breaks a key is left out; triggers
            // last, so copying does not fire them.
            for (const QString& sql : schema.create)
                runScript(dst.db, sql);
            salvageRows(pages, src.get(), dst.db, schema, layout.fieldsSound, freedByShape, report);
            for (const QString& table : schema.lostTables) {
                ++report.tables;
                report.lost.push_back({table, -1});
            }
            for (const QString& sql : schema.triggers)
                runScript(dst.db, sql);
            runScript(dst.db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(dst.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    removeWithSideFiles(mended);

    report.damagedCopy = freeName(abs + QStringLiteral(".damaged"));
    if (!renameNoReplace(abs, report.damagedCopy)) {
        QFile::remove(fresh);
        throw DbError(err::DiskError, QStringLiteral("cannot move the damaged file aside: %1").arg(abs), kDatabase);
    }
    // A journal or WAL left beside the damaged file belongs to it: beside the fresh one the
    // engine would apply it to pages it never wrote.
    moveSideFiles(abs, report.damagedCopy);
    removeSideFiles(abs);
    if (!putInPlaceLike(fresh, abs, report.damagedCopy, WholeFile::Place::New)) {
        const int error = errno;
        renameNoReplace(report.damagedCopy, abs);
        throw DbError(err::DiskError, QStringLiteral("cannot put the repaired file in place: %1").arg(abs), kDatabase)
            .withSystemError(error)
            .withFile(abs)
            .writing();
    }
    return report;
}

void finishInterruptedRepair(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString fresh = repairingName(abs);
    // Only the program's own files take part: a link at any of the names is no copy of the file.
    if (entryKind(abs) != EntryKind::Missing || entryKind(fresh) != EntryKind::File)
        return;
    const QFileInfo file(abs);
    // The original is the copy renamed last.
    QString original;
    QDateTime renamed;
    for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral(".damaged*")}, QDir::Files | QDir::NoSymLinks)) {
        if (!QRegularExpression(QStringLiteral("\\.damaged[0-9]*$")).match(f.fileName()).hasMatch())
            continue;
        if (original.isEmpty() || f.metadataChangeTime() > renamed) {
            original = f.filePath();
            renamed = f.metadataChangeTime();
        }
    }
    bool sound = false;
    try {
        sound = !QFileInfo(fresh + QStringLiteral("-journal")).isFile() && integrityCheck(fresh).isEmpty();
    } catch (const DbError&) {
    }
    if (sound) {
        if (!original.isEmpty())
            moveSideFiles(abs, original);
        removeSideFiles(abs);
        putInPlaceLike(fresh, abs, original, WholeFile::Place::New);
    } else if (!original.isEmpty() && renameNoReplace(original, abs)) {
        moveSideFiles(original, abs);
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
    }
}

}
