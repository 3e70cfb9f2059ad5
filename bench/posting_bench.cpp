// The posting benchmark (bench/run.sh). For each N (lines of a generated year: 60 customers, 30
// suppliers, 400 products; new slips, edits and deletions, some of them of slips already posted
// (reversal rows), receipts and payments) it times, as the best of five runs each on a fresh copy
// of the folder:
//   run        posting::runPosting of the year's pending lines, with its split;
//   group-by   the same-shaped SQL: one GROUP BY per ledger over the pending lines and the
//              flag UPDATE, in one transaction;
//   tight      the least a posting must do: one read of every pending line, the flag flip,
//              the commit;
//   rebuild    posting::runRebuild of all ledgers, months 1..12, each office in turn, on the
//              posted year, against the GROUP BY per ledger of the year's lines, receipts and
//              payments;
//   day        1,000 pending lines of one day posted on the posted year, against the same
//              lines on an empty year;
//   invoices   the invoice run of one closing day on the posted year, against the same with
//              600 customers on as many lines.
// The five runs of each are taken in rounds, every measurement once per round, so that each is
// measured beside its baseline. The best run counts: a shared machine only ever adds time, and a
// run of some 50 ms (the day, the invoices) was seen to take twice as long one round as the next,
// which the median of three passed on to a ratio of two such runs.
// Limits, checked at N >= 100,000 (below, fixed costs of a few milliseconds dominate and the
// ratios are only reported): run <= 3x tight, rebuild <= 2x its baseline, day on the full
// year <= 1.5x on the empty one, invoices with 600 customers <= 1.5x with 60, and each cost's
// growth per tenfold of the lines it reads <= 12x. Exits 1 past a limit; the last line sums up the ratios.
#include "SlipScenario.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"
#include "dao/Database.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "print/PB.h"
#include "print/Session.h"
#include "reports/Seikyu_frm.h"
#include "runtime/Dialogs.h"
#include "shell/DataFolder.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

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

[[noreturn]] void stop(const char* what)
{
    std::fprintf(stderr, "benchmark stopped: %s\n", what);
    std::exit(3);
}

void openFolder(const QString& dir)
{
    QDir::setCurrent(dir);
    dbAccess::OpenDB();
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    dbAccess::gSlipDB.close();
}

void closeFolder()
{
    dbAccess::CloseAll();
    QDir::setCurrent(QDir::tempPath());
}

void copyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to + "/2024");
    for (const char* f : {"NENDO", "2024/MASTER.MDB", "2024/SLIP.MDB"})
        if (!QFile::copy(from + "/" + f, to + "/" + f))
            stop("cannot copy the folder");
}

const dao::Database& db() { return dbAccess::gDB; }

// The same-shaped GROUP BYs a posting does for products, customers and suppliers, over the
// lines `where` keeps (empty: every line), into temp tables named with `prefix`.
void lineGroupBys(const QString& prefix, const QString& where)
{
    const QString month = QStringLiteral("CAST(substr(Hizuke, 6, 2) AS INTEGER)");
    const QString sums = QStringLiteral("SUM(Suu), SUM(UGaku), SUM(ZeiGaku)");
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const QString joined = where.isEmpty() ? QString() : QStringLiteral(" WHERE l.") + where;
    db().execute(QStringLiteral("CREATE TEMP TABLE %1p AS SELECT HinCode, EigCode, %2 AS m, Kubun, %3 FROM "
                                "(SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dud%4 "
                                "UNION ALL SELECT HinCode, EigCode, Hizuke, Kubun, Suu, UGaku, ZeiGaku FROM Dsd%4) "
                                "GROUP BY HinCode, EigCode, m, Kubun")
                     .arg(prefix, month, sums, filter));
    db().execute(QStringLiteral("CREATE TEMP TABLE %1c AS SELECT h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun, "
                                "SUM(l.Suu), SUM(l.UGaku), SUM(l.ZeiGaku) FROM Dud l JOIN Dur h ON h.Dno = l.Dno "
                                "AND h.EigCode = l.EigCode%2 GROUP BY h.TorCode, h.NouCode, l.EigCode, l.Getudo, l.Kubun")
                     .arg(prefix, joined));
    db().execute(QStringLiteral("CREATE TEMP TABLE %1s AS SELECT SirCode, EigCode, Getudo, Kubun, %2 FROM Dsd%3 "
                                "GROUP BY SirCode, EigCode, Getudo, Kubun")
                     .arg(prefix, sums, filter));
}

void groupByBaseline()
{
    dao::Transaction t(db());
    lineGroupBys(QStringLiteral("b"), QStringLiteral("ThiFlag = -1"));
    db().execute(QStringLiteral("UPDATE Dud SET ThiFlag = 0 WHERE ThiFlag = -1"));
    db().execute(QStringLiteral("UPDATE Dsd SET ThiFlag = 0 WHERE ThiFlag = -1"));
    t.commit();
}

// One read of every pending line (the values a posting sums), the flag flip, the commit.
void tightBaseline()
{
    dao::Transaction t(db());
    for (const char* lines : {"Dud", "Dsd"}) {
        const QString table = QLatin1String(lines);
        const QString sql =
            QStringLiteral("SELECT COUNT(*), SUM(Suu), SUM(UGaku), SUM(ZeiGaku), MAX(HinCode), MAX(Hizuke), "
                           "MAX(Getudo), MAX(Kubun) FROM %1 WHERE ThiFlag = -1")
                .arg(table);
        dao::Recordset rs = db().openRecordset(sql);
        if (rs.eof())
            stop("no pending lines");
        db().execute(QStringLiteral("UPDATE %1 SET ThiFlag = 0 WHERE ThiFlag = -1").arg(table));
    }
    t.commit();
}

void rebuildBaseline()
{
    dao::Transaction t(db());
    lineGroupBys(QStringLiteral("r"), QString());
    db().execute(QStringLiteral("CREATE TEMP TABLE rn AS SELECT TorCode, NouCode, EigCode, Getudo, Kubun, SUM(NGaku) "
                                "FROM Dny GROUP BY TorCode, NouCode, EigCode, Getudo, Kubun"));
    db().execute(QStringLiteral("CREATE TEMP TABLE rh AS SELECT SirCode, EigCode, Getudo, Kubun, SUM(sGaku) "
                                "FROM Dsh GROUP BY SirCode, EigCode, Getudo, Kubun"));
    t.commit();
}

constexpr int Reps = 5;

// One run of `work` on a fresh copy of `folder` (or on `folder` itself when the work only
// reads).
qint64 once(const QString& folder, const QString& scratch, const std::function<void()>& work, bool reads)
{
    QString dir = folder;
    if (!reads) {
        dir = scratch + QStringLiteral("/copy");
        copyFolder(folder, dir);
    }
    openFolder(dir);
    QElapsedTimer t;
    t.start();
    work();
    const qint64 took = t.nsecsElapsed();
    closeFolder();
    if (!reads)
        QDir(dir).removeRecursively();
    return took;
}

struct Timed {
    Timed(QString f, std::function<void()> w, bool r = false) : folder(std::move(f)), work(std::move(w)), reads(r) {}
    QString folder;
    std::function<void()> work;
    bool reads = false;
    std::vector<qint64> took;
    qint64 best() const { return *std::min_element(took.begin(), took.end()); }
};

// Rounds, each running every measurement once: a measurement and its baseline are taken
// side by side, so a slower spell of the machine falls on both alike.
void runRounds(const std::vector<Timed*>& all, const QString& scratch)
{
    for (int rep = 0; rep < Reps; ++rep)
        for (Timed* t : all)
            t->took.push_back(once(t->folder, scratch, t->work, t->reads));
}

// A generated year of about n lines in a new folder `dir` (left closed). A tenth of the year
// is posted on the way, so later edits and deletions of those slips leave reversal rows.
std::unique_ptr<SlipScenario> makeYear(const QString& dir, const QString& backup, int n, int customers)
{
    DataFolder::Options options;
    options.year = 2024;
    options.backupFolder = backup;
    DataFolder::create(dir, options);
    openFolder(dir);
    db().execute(QStringLiteral("PRAGMA synchronous = OFF"));
    db().execute(QStringLiteral("PRAGMA slip.synchronous = OFF"));
    auto scenario = std::make_unique<SlipScenario>(SlipScenario::Options{
        .seed = uint64_t(n) + uint64_t(customers), .customers = customers, .suppliers = 30, .products = 400,
        .maxLines = 15});
    scenario->setUp();
    const SlipScenario::Round round{.newSlips = 200, .edits = 12, .deletions = 6, .cash = 40};
    bool posted = false;
    while (scenario->linesSaved() < n) {
        scenario->play(round);
        if (!posted && scenario->linesSaved() >= n / 10) {
            if (!posting::runPosting(scenario->context(), -1))
                stop("posting of the generated year");
            posted = true;
        }
    }
    closeFolder();
    return scenario;
}

int count(const QString& sql) { return int(db().scalar(sql).toLong()); }

// The lines the invoice run's closing day bills (month 10, office 1, customers closing on 31).
const QString ClosingDayLines = QStringLiteral(
    "SELECT COUNT(*) FROM Dud WHERE Getudo = 10 AND EigCode = 1 AND Dno > 0 "
    "AND TorCode IN (SELECT Code FROM Tor WHERE Sime = 31)");

void postAll(const SlipScenario& s)
{
    if (!posting::runPosting(s.context(), -1))
        stop("posting");
}

struct Result {
    int n = 0;
    int lines = 0, pending = 0, reversals = 0, cash = 0, dayLines = 0;
    qint64 run = 0, groupBy = 0, tight = 0;
    posting::RunSplit split;
    qint64 rebuild = 0, rebuildBase = 0;
    qint64 dayFull = 0, dayEmpty = 0;
    qint64 invoices = 0, invoicesMany = 0;
    int statements = 0, statementsMany = 0;
    int invoiceLines = 0, invoiceLinesMany = 0;   // the lines the closing day bills
};

double ms(qint64 ns) { return double(ns) / 1e6; }
double ratio(qint64 a, qint64 b) { return double(a) / double(std::max<qint64>(b, 1)); }

// The invoice run of closing day 31, billing month 10, office 1, onto a recording surface;
// with `pages`, what it drew, a line per text (to compare two heads' runs).
int invoiceRun(QStringList* pages = nullptr)
{
    Global::gEigCode = 1;
    print::Recorder rec;
    struct Keep {
        const print::Recorder& rec;
        QStringList* out;
        ~Keep()
        {
            if (out)
                for (const print::Page& p : rec.pages()) {
                    *out << QStringLiteral("page %1x%2").arg(p.width).arg(p.height);
                    for (const print::TextOp& t : p.texts)
                        *out << QStringLiteral("%1,%2,%3,%4 %5").arg(t.x).arg(t.y).arg(t.font).arg(t.points).arg(t.text);
                }
        }
    } keep{rec, pages};
    print::PB().CallerForm = nullptr;
    seikyu::Statements statements;
    seikyu::RunInput in;
    in.month = 10;
    in.sime = 31;
    print::Session session(QStringLiteral("請求書"));
    return statements.issueInvoices(in);
}

Result measure(int n, const QString& root)
{
    Result r;
    r.n = n;
    const QString scratch = root + QStringLiteral("/scratch");
    const QString backup = root + QStringLiteral("/backup");
    const QString pristine = root + QStringLiteral("/pristine");
    std::unique_ptr<SlipScenario> scenario = makeYear(pristine, backup, n, 60);
    openFolder(pristine);
    r.lines = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud) + (SELECT COUNT(*) FROM Dsd)"));
    r.pending = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1) + "
                                     "(SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1)"));
    r.reversals = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud WHERE Dno < 0) + "
                                       "(SELECT COUNT(*) FROM Dsd WHERE Dno < 0)"));
    r.cash = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dny) + (SELECT COUNT(*) FROM Dsh)"));
    closeFolder();

    // The year with every line posted: where the rebuild, the day and the invoices start.
    const QString posted = root + QStringLiteral("/posted");
    copyFolder(pristine, posted);
    openFolder(posted);
    postAll(*scenario);
    r.invoiceLines = count(ClosingDayLines);
    closeFolder();

    // One day's slips on the posted year, and the same slips alone on an empty year.
    const QString dayFull = root + QStringLiteral("/dayfull");
    copyFolder(posted, dayFull);
    openFolder(dayFull);
    const int before = scenario->linesSaved();
    while (scenario->linesSaved() - before < 1000)
        scenario->play({.newSlips = 10, .day = QDate(2024, 10, 15)});
    r.dayLines = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1) + "
                                      "(SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1)"));
    closeFolder();
    const QString dayEmpty = root + QStringLiteral("/dayempty");
    copyFolder(dayFull, dayEmpty);
    openFolder(dayEmpty);
    {
        dao::Transaction t(db());
        for (const char* sql :
             {"DELETE FROM Dud WHERE ThiFlag = 0", "DELETE FROM Dsd WHERE ThiFlag = 0",
              "DELETE FROM Dur WHERE NOT EXISTS (SELECT 1 FROM Dud l WHERE l.EigCode = Dur.EigCode AND l.Dno = Dur.Dno)",
              "DELETE FROM Dsr WHERE NOT EXISTS (SELECT 1 FROM Dsd l WHERE l.EigCode = Dsr.EigCode AND l.Dno = Dsr.Dno)",
              "DELETE FROM Dny", "DELETE FROM Dsh", "DELETE FROM Thi", "DELETE FROM ThiD", "DELETE FROM Tto",
              "DELETE FROM TtoD", "DELETE FROM Tsi", "DELETE FROM TsiD"})
            db().execute(QString::fromLatin1(sql));
        t.commit();
    }
    db().execute(QStringLiteral("VACUUM slip"));
    if (count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dud) + (SELECT COUNT(*) FROM Dsd)")) != r.dayLines)
        stop("the empty year's day");
    closeFolder();

    // The same number of lines among ten times the customers.
    const QString many = root + QStringLiteral("/many");
    std::unique_ptr<SlipScenario> manyScenario = makeYear(many, backup, n, 600);
    openFolder(many);
    postAll(*manyScenario);
    r.invoiceLinesMany = count(ClosingDayLines);
    closeFolder();

    posting::RunSplit split;
    std::vector<qint64> runs;
    std::vector<posting::RunSplit> splits;
    Timed run{pristine, [&] {
                  QElapsedTimer t;
                  t.start();
                  if (!posting::runPosting(scenario->context(), -1, &split))
                      stop("posting");
                  runs.push_back(t.nsecsElapsed());
                  splits.push_back(split);
              }};
    Timed groupBy{pristine, groupByBaseline};
    Timed tight{pristine, tightBaseline};
    Timed rebuild{posted, [&] {
                      for (int16_t office : {int16_t(1), int16_t(2)})
                          if (!posting::runRebuild(scenario->context(), {office}, posting::rangeMonths(1, 12),
                                                   posting::RebuildLedgers::All))
                              stop("rebuild");
                  }};
    Timed rebuildBase{posted, rebuildBaseline};
    Timed dayFullRun{dayFull, [&] { postAll(*scenario); }};
    Timed dayEmptyRun{dayEmpty, [&] { postAll(*scenario); }};
    Timed invoices{posted, [&] { r.statements = invoiceRun(); }, true};
    Timed invoicesMany{many, [&] { r.statementsMany = invoiceRun(); }, true};
    runRounds({&run, &groupBy, &tight, &rebuild, &rebuildBase, &dayFullRun, &dayEmptyRun, &invoices, &invoicesMany},
              scratch);
    r.run = run.best();
    // The split of the best run.
    r.split = splits[size_t(std::min_element(runs.begin(), runs.end()) - runs.begin())];
    r.groupBy = groupBy.best();
    r.tight = tight.best();
    r.rebuild = rebuild.best();
    r.rebuildBase = rebuildBase.best();
    r.dayFull = dayFullRun.best();
    r.dayEmpty = dayEmptyRun.best();
    r.invoices = invoices.best();
    r.invoicesMany = invoicesMany.best();

    std::printf("N=%d  lines %d (pending %d, reversal rows %d), receipts and payments %d\n", n, r.lines, r.pending,
                r.reversals, r.cash);
    std::printf("N=%d  posting %.1f ms (aggregation %.1f, ledger writes %.1f, marking and purge %.1f)  "
                "group-by baseline %.1f ms  tight baseline %.1f ms  ratios %.2f / %.2f\n",
                n, ms(r.run), ms(r.split.aggregation), ms(r.split.writes), ms(r.split.marking), ms(r.groupBy),
                ms(r.tight), ratio(r.run, r.groupBy), ratio(r.run, r.tight));
    std::printf("N=%d  rebuild 1..12 per office %.1f ms  baseline %.1f ms  ratio %.2f\n", n, ms(r.rebuild),
                ms(r.rebuildBase), ratio(r.rebuild, r.rebuildBase));
    std::printf("N=%d  day's posting of %d lines: on the posted year %.1f ms, on an empty year %.1f ms  ratio %.2f\n",
                n, r.dayLines, ms(r.dayFull), ms(r.dayEmpty), ratio(r.dayFull, r.dayEmpty));
    std::printf("N=%d  invoice run of one closing day: 60 customers %.1f ms (%d statements, %d lines), 600 "
                "customers %.1f ms (%d statements, %d lines)  ratio %.2f\n",
                n, ms(r.invoices), r.statements, r.invoiceLines, ms(r.invoicesMany), r.statementsMany,
                r.invoiceLinesMany, ratio(r.invoicesMany, r.invoices));
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::setupFonts();
    StopOnDialog dialogs;
    dialogs::install(&dialogs);
    // SORANEX_BENCH_STEPS=<kept folder>: one posting run (or rebuild with SORANEX_BENCH_REBUILD) on a
    // copy, with the time of each of its steps.
    if (qEnvironmentVariableIsSet("SORANEX_BENCH_STEPS")) {
        const QString from = qEnvironmentVariable("SORANEX_BENCH_STEPS");
        QTemporaryDir dir;
        copyFolder(from, dir.path() + "/f");
        openFolder(dir.path() + "/f");
        SlipScenario::setGlobals();
        posting::PostingContext ctx = SlipScenario::context();
        QElapsedTimer t;
        QString last = QStringLiteral("start");
        ctx.progress = [&](const QString& text) {
            std::printf("%8.1f ms  %s\n", ms(t.nsecsElapsed()), qPrintable(last));
            last = text;
            t.start();
        };
        QElapsedTimer all;
        all.start();
        t.start();
        if (qEnvironmentVariableIsSet("SORANEX_BENCH_REBUILD"))
            posting::runRebuild(ctx, {1}, posting::rangeMonths(1, 12), posting::RebuildLedgers::All);
        else
            posting::runPosting(ctx, -1);
        std::printf("%8.1f ms  %s\ntotal %.1f ms\n", ms(t.nsecsElapsed()), qPrintable(last), ms(all.nsecsElapsed()));
        closeFolder();
        return 0;
    }
    // SORANEX_BENCH_INVOICES=<kept folder>: the invoice run on it, three times, each on the folder
    // opened anew as the benchmark takes it; SORANEX_BENCH_PAGES=<file>: the first run's texts
    // written there.
    if (qEnvironmentVariableIsSet("SORANEX_BENCH_INVOICES")) {
        const QString folder = qEnvironmentVariable("SORANEX_BENCH_INVOICES");
        for (int i = 0; i < 3; ++i) {
            openFolder(folder);
            SlipScenario::setGlobals();
            QStringList pages;
            const bool keep = i == 0 && qEnvironmentVariableIsSet("SORANEX_BENCH_PAGES");
            QElapsedTimer t;
            t.start();
            const int n = invoiceRun(keep ? &pages : nullptr);
            std::printf("%d statements %.1f ms\n", n, ms(t.nsecsElapsed()));
            closeFolder();
            if (keep) {
                QFile out(qEnvironmentVariable("SORANEX_BENCH_PAGES"));
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    stop("cannot write the pages");
                out.write(pages.join(u'\n').toUtf8());
            }
        }
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    std::sort(sizes.begin(), sizes.end());

    constexpr int Checked = 100000;
    std::vector<Result> results;
    for (int n : sizes) {
        QTemporaryDir dir;
        // SORANEX_BENCH_KEEP=1 keeps the generated folders for a look with sqlite3.
        if (qEnvironmentVariableIsSet("SORANEX_BENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::printf("N=%d  folders in %s\n", n, qPrintable(dir.path()));
        }
        results.push_back(measure(n, dir.path()));
    }

    bool ok = true;
    QStringList summary;
    const auto check = [&](int n, const char* what, double value, double limit) {
        if (n >= Checked && value > limit) {
            std::printf("FAIL: %s at N=%d is %.2f (limit %.1f)\n", what, n, value, limit);
            ok = false;
        }
    };
    for (const Result& r : results) {
        check(r.n, "posting / tight baseline", ratio(r.run, r.tight), 3);
        check(r.n, "rebuild / its baseline", ratio(r.rebuild, r.rebuildBase), 2);
        check(r.n, "day's posting, posted year / empty year", ratio(r.dayFull, r.dayEmpty), 1.5);
        check(r.n, "invoice run, 600 / 60 customers", ratio(r.invoicesMany, r.invoices), 1.5);
        summary << QStringLiteral("N=%1 posting/tight %2 posting/group-by %3 rebuild/baseline %4 day full/empty %5 "
                                  "invoices 600/60 %6")
                       .arg(r.n)
                       .arg(ratio(r.run, r.tight), 0, 'f', 2)
                       .arg(ratio(r.run, r.groupBy), 0, 'f', 2)
                       .arg(ratio(r.rebuild, r.rebuildBase), 0, 'f', 2)
                       .arg(ratio(r.dayFull, r.dayEmpty), 0, 'f', 2)
                       .arg(ratio(r.invoicesMany, r.invoices), 0, 'f', 2);
    }
    for (size_t i = 1; i < results.size(); ++i) {
        const Result& a = results[i - 1];
        const Result& b = results[i];
        // Growth per tenfold: the cost ratio scaled to one tenfold of the lines the work reads: the
        // year's, and for the invoice run its closing day's, which the generated years do not hold
        // in the same share (423 lines at 10^5, 5,612 at 10^6).
        const auto growthOver = [](qint64 x, qint64 y, double from, double to) {
            return std::pow(ratio(y, x), 1.0 / std::log10(to / from));
        };
        const auto growth = [&](qint64 x, qint64 y) { return growthOver(x, y, a.lines, b.lines); };
        const double run = growth(a.run, b.run);
        const double rebuild = growth(a.rebuild, b.rebuild);
        const double day = growth(a.dayFull, b.dayFull);
        const double invoices = growthOver(a.invoices, b.invoices, a.invoiceLines, b.invoiceLines);
        std::printf("growth per tenfold from N=%d to N=%d: posting %.1fx, tight baseline %.1fx, rebuild %.1fx, "
                    "its baseline %.1fx, day's posting %.1fx, invoice run %.1fx per tenfold of its closing day's "
                    "lines (those lines %.1fx per tenfold of the year's)\n",
                    a.n, b.n, run, growth(a.tight, b.tight), rebuild, growth(a.rebuildBase, b.rebuildBase), day,
                    invoices, growth(a.invoiceLines, b.invoiceLines));
        check(b.n, "posting's growth per tenfold", run, 12);
        check(b.n, "rebuild's growth per tenfold", rebuild, 12);
        check(b.n, "day's posting's growth per tenfold", day, 12);
        check(b.n, "invoice run's growth per tenfold", invoices, 12);
        summary << QStringLiteral("growth %1->%2 posting %3 rebuild %4 day %5 invoices %6")
                       .arg(a.n)
                       .arg(b.n)
                       .arg(run, 0, 'f', 1)
                       .arg(rebuild, 0, 'f', 1)
                       .arg(day, 0, 'f', 1)
                       .arg(invoices, 0, 'f', 1);
    }
    std::printf("summary: %s: %s\n", qPrintable(summary.join(QStringLiteral("; "))), ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
