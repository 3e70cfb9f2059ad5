// The posting benchmark (bench/run.sh). For each N it fills a fresh data folder with about N
// pending lines through SlipScenario, then, best of 3 on fresh copies of that folder, times:
//   run       posting::runPosting(context, -1), with its split (aggregation, ledger writes,
//             marking and purge);
//   baseline  the SQL work no run can avoid, in one transaction: one GROUP BY per ledger over
//             the pending lines (product: Dud and Dsd by product, office, month, kind;
//             customer: Dud with Dur by customer, destination, office, month, kind; supplier:
//             Dsd likewise; sums of Suu, UGaku, ZeiGaku) and the UPDATE of their ThiFlag.
// Then, on copies of the folder with every line posted, the data-recovery rebuild:
//   rebuild   posting::runRebuild of all ledgers over months 1..12, for each office in turn;
//   baseline  in one transaction, the GROUP BY per ledger over all the year's lines (as above,
//             without the flag) and over the receipts and payments by partner, month and kind.
// Prints the ratio run / baseline per N and each cost's growth from the first N to the last;
// exits 1 when a ratio at the last N exceeds 2 or a run grows more than 12 times.
#include "SlipScenario.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"
#include "dao/Database.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "runtime/Dialogs.h"
#include "shell/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// A save that fails in the benchmark is a broken benchmark: say so and stop.
class StopOnDialog : public DialogService {
public:
    bool confirm(const QString&, const QString&, const QString&) override { return true; }
    void alert(const QString& message) override { fail(message); }
    QString request(const QString&, const QString& answer, bool) override { return answer; }
    void showMessage(const QString&) override {}
    void closeMessage() override {}
    Answer systemMessage(const QString& text, const QString&, Buttons) override
    {
        fail(text);
        return Answer::Ok;
    }

private:
    [[noreturn]] static void fail(const QString& text)
    {
        std::fprintf(stderr, "benchmark stopped: %s\n", qPrintable(text));
        std::exit(3);
    }
};

void openFolder(const QString& dir)
{
    QDir::setCurrent(dir);
    dbAccess::OpenDB();
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    dbAccess::gSlipDB.close();
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to + "/2024");
    for (const char* f : {"NENDO", "2024/MASTER.MDB", "2024/SLIP.MDB"})
        if (!QFile::copy(from + "/" + f, to + "/" + f)) {
            std::fprintf(stderr, "cannot copy %s\n", f);
            std::exit(3);
        }
}

void baseline(const dao::Database& db)
{
    dao::Transaction t(db);
    const QString month = QStringLiteral("CAST(substr(Hizuke, 6, 2) AS INTEGER)");
    const QString sums = QStringLiteral("SUM(Suu), SUM(UGaku), SUM(ZeiGaku)");
    db.execute(QStringLiteral("CREATE TEMP TABLE bp AS SELECT HinCode, EigCode, %1 AS m, Kubun, %2 FROM "
                              "(SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dud WHERE ThiFlag = -1 "
                              "UNION ALL SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dsd WHERE ThiFlag = -1) "
                              "GROUP BY HinCode, EigCode, m, Kubun")
                   .arg(month, sums));
    db.execute(QStringLiteral("CREATE TEMP TABLE bc AS SELECT h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun, "
                              "SUM(l.Suu), SUM(l.UGaku), SUM(l.ZeiGaku) FROM Dud l JOIN Dur h ON h.Dno = l.Dno "
                              "AND h.EigCode = l.EigCode WHERE l.ThiFlag = -1 "
                              "GROUP BY h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun"));
    db.execute(QStringLiteral("CREATE TEMP TABLE bs AS SELECT SirCode, EigCode, Getudo, Kubun, %1 FROM Dsd "
                              "WHERE ThiFlag = -1 GROUP BY SirCode, EigCode, Getudo, Kubun")
                   .arg(sums));
    db.execute(QStringLiteral("UPDATE Dud SET ThiFlag = 0 WHERE ThiFlag = -1"));
    db.execute(QStringLiteral("UPDATE Dsd SET ThiFlag = 0 WHERE ThiFlag = -1"));
    t.commit();
}

void rebuildBaseline(const dao::Database& db)
{
    dao::Transaction t(db);
    const QString month = QStringLiteral("CAST(substr(Hizuke, 6, 2) AS INTEGER)");
    const QString sums = QStringLiteral("SUM(Suu), SUM(UGaku), SUM(ZeiGaku)");
    db.execute(QStringLiteral("CREATE TEMP TABLE rp AS SELECT HinCode, EigCode, %1 AS m, Kubun, %2 FROM "
                              "(SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dud "
                              "UNION ALL SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dsd) "
                              "GROUP BY HinCode, EigCode, m, Kubun")
                   .arg(month, sums));
    db.execute(QStringLiteral("CREATE TEMP TABLE rc AS SELECT h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun, "
                              "SUM(l.Suu), SUM(l.UGaku), SUM(l.ZeiGaku) FROM Dud l JOIN Dur h ON h.Dno = l.Dno "
                              "AND h.EigCode = l.EigCode GROUP BY h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun"));
    db.execute(QStringLiteral("CREATE TEMP TABLE rs AS SELECT SirCode, EigCode, Getudo, Kubun, %1 FROM Dsd "
                              "GROUP BY SirCode, EigCode, Getudo, Kubun")
                   .arg(sums));
    db.execute(QStringLiteral("CREATE TEMP TABLE rn AS SELECT TorCode, NouCode, EigCode, Getudo, Kubun, SUM(NGaku) "
                              "FROM Dny GROUP BY TorCode, NouCode, EigCode, Getudo, Kubun"));
    db.execute(QStringLiteral("CREATE TEMP TABLE rh AS SELECT SirCode, EigCode, Getudo, Kubun, SUM(sGaku) "
                              "FROM Dsh GROUP BY SirCode, EigCode, Getudo, Kubun"));
    t.commit();
}

struct Result {
    int lines = 0;
    qint64 run = 0;
    qint64 base = 0;
    posting::RunSplit split;
    qint64 rebuild = 0;
    qint64 rebuildBase = 0;
};

double ms(qint64 ns) { return double(ns) / 1e6; }

Result measure(int n, const QString& root)
{
    Result r;
    const QString pristine = root + QStringLiteral("/pristine");
    DataFolder::Options options;
    options.year = 2024;
    options.backupFolder = root + QStringLiteral("/backup");
    DataFolder::create(pristine, options);
    openFolder(pristine);
    dbAccess::gDB.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    dbAccess::gDB.execute(QStringLiteral("PRAGMA slip.synchronous = OFF"));
    SlipScenario scenario({.seed = uint64_t(n), .customers = 60, .suppliers = 30, .products = 400, .maxLines = 15});
    scenario.setUp();
    while (scenario.linesSaved() < n)
        scenario.play({.newSlips = 200});
    r.lines = int(dbAccess::gDB.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1) + "
                                                     "(SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1)"))
                      .toLong());
    dbAccess::CloseAll();
    // The same year with every line posted: where the rebuilds start.
    const QString posted = root + QStringLiteral("/posted");
    copyFolder(pristine, posted);
    openFolder(posted);
    if (!posting::runPosting(scenario.context(), -1))
        std::exit(3);
    dbAccess::CloseAll();

    r.run = r.base = r.rebuild = r.rebuildBase = std::numeric_limits<qint64>::max();
    for (int rep = 0; rep < 3; ++rep) {
        const QString runDir = root + QStringLiteral("/run%1").arg(rep);
        copyFolder(pristine, runDir);
        openFolder(runDir);
        posting::RunSplit split;
        QElapsedTimer t;
        t.start();
        if (!posting::runPosting(scenario.context(), -1, &split))
            std::exit(3);
        const qint64 took = t.nsecsElapsed();
        if (took < r.run) {
            r.run = took;
            r.split = split;
        }
        dbAccess::CloseAll();

        const QString baseDir = root + QStringLiteral("/base%1").arg(rep);
        copyFolder(pristine, baseDir);
        openFolder(baseDir);
        t.start();
        baseline(dbAccess::gDB);
        r.base = std::min(r.base, t.nsecsElapsed());
        dbAccess::CloseAll();

        const QString rebuildDir = root + QStringLiteral("/rebuild%1").arg(rep);
        copyFolder(posted, rebuildDir);
        openFolder(rebuildDir);
        t.start();
        for (int16_t office : {int16_t(1), int16_t(2)})
            if (!posting::runRebuild(scenario.context(), {office}, posting::rangeMonths(1, 12),
                                     posting::RebuildLedgers::All))
                std::exit(3);
        r.rebuild = std::min(r.rebuild, t.nsecsElapsed());
        dbAccess::CloseAll();

        const QString rebuildBaseDir = root + QStringLiteral("/rebuildbase%1").arg(rep);
        copyFolder(posted, rebuildBaseDir);
        openFolder(rebuildBaseDir);
        t.start();
        rebuildBaseline(dbAccess::gDB);
        r.rebuildBase = std::min(r.rebuildBase, t.nsecsElapsed());
        dbAccess::CloseAll();
    }
    std::printf("N=%d  pending lines %d  run %.1f ms (aggregation %.1f, ledger writes %.1f, marking and purge %.1f)"
                "  baseline %.1f ms  ratio %.2f\n",
                n, r.lines, ms(r.run), ms(r.split.aggregation), ms(r.split.writes), ms(r.split.marking), ms(r.base),
                double(r.run) / double(r.base));
    std::printf("N=%d  rebuild ALL 1..12 per office %.1f ms  baseline %.1f ms  ratio %.2f\n", n, ms(r.rebuild),
                ms(r.rebuildBase), double(r.rebuild) / double(r.rebuildBase));
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StopOnDialog dialogs;
    dialogs::install(&dialogs);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};

    std::vector<Result> results;
    for (int n : sizes) {
        QTemporaryDir dir;
        results.push_back(measure(n, dir.path()));
        QDir::setCurrent(QDir::tempPath());
    }
    const Result& first = results.front();
    const Result& last = results.back();
    const double ratio = double(last.run) / double(last.base);
    const double runGrowth = double(last.run) / double(first.run);
    std::printf("growth from N=%d to N=%d: run %.1fx, baseline %.1fx, aggregation %.1fx, ledger writes %.1fx, "
                "marking and purge %.1fx\n",
                sizes.front(), sizes.back(), runGrowth, double(last.base) / double(first.base),
                double(last.split.aggregation) / double(std::max<qint64>(first.split.aggregation, 1)),
                double(last.split.writes) / double(std::max<qint64>(first.split.writes, 1)),
                double(last.split.marking) / double(std::max<qint64>(first.split.marking, 1)));
    const double rebuildRatio = double(last.rebuild) / double(last.rebuildBase);
    const double rebuildGrowth = double(last.rebuild) / double(first.rebuild);
    std::printf("growth from N=%d to N=%d: rebuild %.1fx, its baseline %.1fx\n", sizes.front(), sizes.back(),
                rebuildGrowth, double(last.rebuildBase) / double(first.rebuildBase));
    bool ok = true;
    if (rebuildRatio > 2) {
        std::printf("FAIL: rebuild / baseline at N=%d is %.2f (limit 2)\n", sizes.back(), rebuildRatio);
        ok = false;
    }
    if (sizes.size() > 1 && rebuildGrowth > 12) {
        std::printf("FAIL: the rebuild grows %.1fx (limit 12)\n", rebuildGrowth);
        ok = false;
    }
    if (ratio > 2) {
        std::printf("FAIL: run / baseline at N=%d is %.2f (limit 2)\n", sizes.back(), ratio);
        ok = false;
    }
    if (sizes.size() > 1 && runGrowth > 12) {
        std::printf("FAIL: the run grows %.1fx (limit 12)\n", runGrowth);
        ok = false;
    }
    return ok ? 0 : 1;
}
