// The repair's memory benchmark (bench/repair.sh), never a test:
//   soranex-repair-bench make DIR LINES   a working folder made as the data-folder tool makes it,
//                                         its SLIP.MDB filled with LINES sales lines of a year
//                                         (four to a slip), the last hundredth deleted;
//   soranex-repair-bench repair FILE      repairs FILE as the program does (the slip schema)
//                                         and prints the file's size, the seconds it took, the
//                                         peak resident memory of this process and the loss told.
#include "common/Schema.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "shell/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>

namespace {

int make(const QString& dir, qint64 lines)
{
    DataFolder::Options o;
    o.year = 2024;
    DataFolder::create(dir, o);
    const QString slip = QDir(dir).filePath(QStringLiteral("2024/SLIP.MDB"));
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(slip);
    const qint64 slips = (lines + 3) / 4;
    {
        dao::Transaction t(db);
        db.execute(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
INSERT INTO Dur (EigCode, Dno, Hizuke, TorCode, Tekiyo, Kubun) SELECT 1, i, printf('2024-%02d-%02d', 4 + i % 9, 1 + i % 28), 1 + i % 617, printf('摘要%d', i % 40), i % 2 FROM n)"),
                   {Value(int32_t(slips))});
        db.execute(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1)
INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag)
SELECT 1 + i / 4, 1 + i % 4, 0, printf('2024-%02d-%02d', 4 + (i / 4) % 9, 1 + (i / 4) % 28), printf('%013d', 4900000000000 + (i % 800) * 37),
       printf('商品%04d 規格%dx%d', i % 800, i % 50, i % 7), 1 + i % 9, 1000000 * (i % 50 + 1), 1000000 * (i % 50 + 1) * (1 + i % 9),
       1 + (i / 4) % 617, 100000 * (i % 50 + 1), 1, 1, 4 + (i / 4) % 9, CASE WHEN i % 5 = 0 THEN -1 ELSE 0 END FROM n)"),
                   {Value(int32_t(lines))});
        t.commit();
    }
    db.execute(QStringLiteral("DELETE FROM Dud WHERE Dno > ?"), {Value(int32_t(slips - slips / 100))});
    const qint64 root = db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Dud'")).toLong();
    db.close();
    std::printf("%s %lld\n", qPrintable(slip), static_cast<long long>(root));
    return 0;
}

int repair(const QString& file)
{
    const qint64 size = QFileInfo(file).size();
    QElapsedTimer clock;
    clock.start();
    const dao::RepairReport r = dao::repairDatabase(file, schema::slipSql());
    const double seconds = clock.elapsed() / 1000.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double fileMb = size / 1048576.0, peakMb = u.ru_maxrss / 1024.0;
    std::printf("file %.1f MB, repair %.1f s, peak memory %.1f MB = %.2f x the file, %lld rows copied\n", fileMb, seconds, peakMb,
                peakMb / fileMb, static_cast<long long>(r.rowsCopied));
    for (const dao::LostRows& l : r.lost)
        std::printf("  lost %s: %s%lld\n", qPrintable(l.table), l.atMost ? "at most " : "", static_cast<long long>(l.rows));
    return 0;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == QLatin1String("make"))
        return make(a[2], a[3].toLongLong());
    if (a.size() == 3 && a[1] == QLatin1String("repair"))
        return repair(a[2]);
    std::fprintf(stderr, "usage: soranex-repair-bench make DIR LINES | repair FILE\n");
    return 2;
}
