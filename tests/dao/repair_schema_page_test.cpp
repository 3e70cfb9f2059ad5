// The schema's page damaged in part, on files the program made and filled as an office fills
// them: the entries of its leaves that its tree no longer reaches still tell the tables' roots,
// so every row comes back, byte for byte, and no loss is told. Tables of one shape (the
// categories), a table whose records fit another's (the ledger months) and tables without an
// index of their own (the settings) are told apart by them, where their shape cannot.
#include "support/LikelyDamage.h"
#include "support/TempWorkFolder.h"

#include "common/Schema.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

using Rows = std::map<qint64, QByteArray>;   // rowid -> each value's storage class and bytes

std::vector<QString> texts(sqlite3* db, const QString& sql)
{
    std::vector<QString> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    sqlite3_finalize(s);
    return out;
}

// Every table's rows: each rowid with its values' storage classes and stored bytes.
std::map<QString, Rows> everyRow(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::map<QString, Rows> out;
    for (const QString& t : texts(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")) {
        QStringList parts;
        for (const QString& c : texts(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t)))
            parts << QStringLiteral("typeof(\"%1\") || ':' || hex(\"%1\")").arg(c);
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM \"%2\"").arg(parts.join(" || '|' || "), t).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        Rows& rows = out[t];
        while (sqlite3_step(s) == SQLITE_ROW)
            rows[sqlite3_column_int64(s, 0)] = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The repair told no loss, and the repaired file holds every row the file held, byte for byte,
// and no other.
void expectEveryRowBack(const dao::RepairReport& r, const std::map<QString, Rows>& was, const QString& path)
{
    for (const dao::LostRows& l : r.lost)
        ADD_FAILURE() << l.table.toStdString() << ": " << (l.atMost ? "at most " : "") << l.rows << " rows told lost";
    const std::map<QString, Rows> now = everyRow(path);
    for (const auto& [table, rows] : was) {
        const auto it = now.find(table);
        ASSERT_NE(it, now.end()) << table.toStdString();
        qint64 lost = 0, changed = 0;
        for (const auto& [id, values] : rows) {
            const auto at = it->second.find(id);
            lost += at == it->second.end();
            changed += at != it->second.end() && at->second != values;
        }
        const qint64 back = qint64(it->second.size() + lost) - qint64(rows.size());
        EXPECT_EQ(lost, 0) << table.toStdString() << ": " << lost << " of " << rows.size() << " rows lost";
        EXPECT_EQ(changed, 0) << table.toStdString();
        EXPECT_EQ(back, 0) << table.toStdString() << ": rows back that were not there";
    }
}

// The tables the program's script makes.
std::set<QString> programTables(const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    const std::vector<QString> names = texts(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    sqlite3_close(db);
    return {names.begin(), names.end()};
}

// Every row the repaired file holds is one of its table's own, as it was; and every table the
// program knows that lost rows is told, no fewer than it lost. A table only another tool knew
// cannot be named where its entry was lost, and is not asked.
void expectNoRowElsewhereAndEveryLossTold(const dao::RepairReport& r, const std::map<QString, Rows>& was,
                                          const std::set<QString>& known, const QString& path)
{
    const std::map<QString, Rows> now = everyRow(path);
    for (const auto& [table, rows] : now) {
        const auto it = was.find(table);
        qint64 others = 0;
        for (const auto& [id, values] : rows) {
            const auto at = it == was.end() ? Rows::const_iterator() : it->second.find(id);
            others += it == was.end() || at == it->second.end() || at->second != values;
        }
        EXPECT_EQ(others, 0) << table.toStdString() << ": " << others << " of its " << rows.size() << " rows are not its own";
    }
    for (const auto& [table, rows] : was) {
        if (!known.count(table))
            continue;
        const auto it = now.find(table);
        qint64 lost = 0;
        for (const auto& [id, values] : rows)
            lost += it == now.end() || !it->second.count(id);
        const auto told = std::find_if(r.lost.begin(), r.lost.end(), [&](const dao::LostRows& l) { return l.table == table; });
        if (lost == 0)
            continue;
        if (told == r.lost.end()) {
            ADD_FAILURE() << table.toStdString() << ": " << lost << " rows lost, none told";
        } else if (told->rows >= 0) {
            EXPECT_GE(told->rows, lost) << table.toStdString();
        }
    }
}

// A year's ledgers beside the slips: product months (some without purchases), product, customer
// and customer month heads, as a posting leaves them.
void fillLedgers(const QString& slipPath)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(slipPath);
    dao::Transaction t(db);
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1198)
INSERT INTO ThiD (HinCode, EigCode, Getudo, SSuu, SGaku, USuu, UGaku, UTotal, ZSuu, TSuu)
SELECT printf('%013d', 4900000000000 + (i / 12) * 37), 1, 1 + i % 12, CASE WHEN i % 3 = 0 THEN i % 7 END,
       CASE WHEN i % 3 = 0 THEN 10000 * i END, i % 5, 20000 * i, 20000 * i, i % 11, i % 13 FROM n)");
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)
INSERT INTO Thi (HinCode, EigCode, HinNamae, HbnCode, Zan) SELECT printf('%013d', 4900000000000 + i * 37), 1, printf('商品%04d', i), 1 + i % 20, i % 13 FROM n)");
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 60 * 13 - 1)
INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, ZeiGaku, KTotal)
SELECT 1 + i / 13, 0, 1, 1 + i % 13, 100000 * i, 50000 * i, 5000 * i, 155000 * i FROM n)");
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59)
INSERT INTO Tto (TorCode, NouCode, EigCode, TorNamae, Sime, Nendo, Zan) SELECT 1 + i, 0, 1, printf('得意先%d', i), 20, 2024, 1000 * i FROM n)");
    t.commit();
    db.close();
}

// A base: the main or the slip file as the program made it, or with rows deleted afterwards by
// another tool with the engine's default (deleted bytes kept).
struct Base {
    const char* label;
    const char* name;
    const char* deleted;
};

void PrintTo(const Base& b, std::ostream* os) { *os << b.label; }

class RepairOfTheSchemasPage : public ::testing::TestWithParam<Base> {};

TEST_P(RepairOfTheSchemasPage, EveryRowComesBackWhereTheSchemasOwnLeavesTellTheRoots)
{
    const Base& b = GetParam();
    TempWorkFolder folder(2024);
    fillAsAnOffice(folder.masterPath(), folder.slipPath());
    fillLedgers(folder.slipPath());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.filePath(QStringLiteral("base-") + QString::fromLatin1(b.name));
    ASSERT_TRUE(QFile::copy(QStringLiteral("SLIP.MDB") == b.name ? folder.slipPath() : folder.masterPath(), base));
    if (b.deleted)
        exec(base, b.deleted);
    const QByteArray sound = bytesOf(base);
    const int pageSize = (quint8(sound[16]) << 8) | quint8(sound[17]);
    const std::map<QString, Rows> was = everyRow(base);
    ASSERT_GT(was.at(QStringLiteral("SLIP.MDB") == b.name ? "ThiD" : "zSysFunc").size(), 30u);
    const struct {
        const char* name;
        int from;
    } damages[] = {{"page 1's second half zeroed", pageSize / 2}, {"page 1 zeroed past its header", 100}, {"page 1 zeroed", 0}};
    for (const auto& d : damages) {
        // With the header gone the free list is gone too: in a file that keeps deleted bytes,
        // the schema's leaves still tell the roots where no two of their entries disagree.
        SCOPED_TRACE(d.name);
        QByteArray damaged = sound;
        damaged.replace(d.from, pageSize - d.from, QByteArray(pageSize - d.from, '\0'));
        const QString path = scratch.filePath(QString::fromLatin1(b.name));
        for (const QString& f : {path, path + ".damaged"})
            QFile::remove(f);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        expectEveryRowBack(dao::repairDatabase(path, QStringLiteral("SLIP.MDB") == b.name ? schema::slipSql() : schema::masterSql()),
                           was, path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bases, RepairOfTheSchemasPage,
    ::testing::Values(Base{"MainFile", "MASTER.MDB", nullptr}, Base{"SlipFile", "SLIP.MDB", nullptr},
                      Base{"MainFileWithDeletedBytesKept", "MASTER.MDB",
                           "PRAGMA secure_delete=OFF; DELETE FROM Tor WHERE Code % 7 = 1; DELETE FROM zSysFunc WHERE Code % 5 = 0; "
                           "DELETE FROM Tbn WHERE Code > 50;"},
                      Base{"SlipFileWithDeletedBytesKept", "SLIP.MDB",
                           "PRAGMA secure_delete=OFF; DELETE FROM ThiD WHERE Getudo = 4; DELETE FROM Dud WHERE Dno % 9 = 2;"},
                      // A tool's scratch copy of the product months, dropped: its freed leaves hold
                      // the same bytes as the live ones, which only the indexes tell from a copy.
                      Base{"SlipFileWithAScratchCopyDropped", "SLIP.MDB",
                           "PRAGMA secure_delete=OFF; CREATE TABLE ThiD_bak AS SELECT * FROM ThiD; DROP TABLE ThiD_bak;"}),
    [](const ::testing::TestParamInfo<Base>& i) { return std::string(i.param.label); });


// The pages of the schema's leaves, where page 1 is an interior page above them.
std::vector<quint32> schemaLeaves(const QByteArray& file)
{
    auto be16 = [&](int at) { return (quint32(quint8(file[at])) << 8) | quint8(file[at + 1]); };
    auto be32 = [&](int at) { return (be16(at) << 16) | be16(at + 2); };
    std::vector<quint32> out;
    if (quint8(file[100]) != 5)
        return out;
    for (quint32 i = 0; i < be16(103); ++i)
        out.push_back(be32(int(be16(112 + 2 * int(i)))));
    out.push_back(be32(108));
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    for (const QString& f : {path, path + ".damaged"})
        QFile::remove(f);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The file with a leaf of the schema lost: left empty (a leaf that holds no cell), or zeroed.
QByteArray withLeafLost(QByteArray file, int pageSize, quint32 leaf, bool zeroed)
{
    QByteArray page(pageSize, '\0');
    if (!zeroed) {
        page[0] = char(13);
        page[5] = char((pageSize >> 8) & 0xff);
        page[6] = char(pageSize & 0xff);
    }
    file.replace(qint64(leaf - 1) * pageSize, pageSize, page);
    return file;
}

// A history of the two files before the damage.
struct History {
    const char* label;
    bool compact;             // by the program
    const char* afterwards;   // by another tool, on both files
    const char* afterwardsOn[2] = {nullptr, nullptr};   // on the main file, on the slip file
    bool madeAgain = false;   // Cku made again after the others (the main file only)
    // The slip file only: as a version that made these indexes made it, then opened by this one.
    const char* earlierIndexes = nullptr;
};

void PrintTo(const History& h, std::ostream* os) { *os << h.label; }

// The slip file as an earlier version made it: the tables of this one, that version's indexes, the
// rows of `from` and a year of supplier ledgers, then opened as this version opens it, which makes
// its own indexes and drops those it retired, after every other object.
void asAnEarlierVersionMadeIt(const QString& from, const QString& to, const char* indexes)
{
    QStringList lines;
    for (const QString& line : schema::slipSql().split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QByteArray script;
    for (const QString& statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        const QString create = statement.trimmed();
        if (!create.startsWith(QLatin1String("CREATE TABLE ")))
            continue;
        // Each table's indexes right after it, as the script made them.
        script += create.toUtf8() + ';';
        const QString on = QStringLiteral(" ON %1 (").arg(create.section(QLatin1Char(' '), 2, 2));
        for (const QString& index : QString::fromUtf8(indexes).split(QLatin1Char(';')))
            if (index.contains(on))
                script += index.toUtf8() + ';';
    }
    script += "ATTACH '" + from.toUtf8() + "' AS o;";
    for (const QString& t : programTables(schema::slipSql()))
        script += QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM o.\"%1\";").arg(t).toUtf8();
    script += R"(DETACH o;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39)
INSERT INTO Tsi (SirCode, EigCode, SirNamae, SbnCode, Sime, Nendo, Zan) SELECT 1 + i, 1, printf('仕入先%d', i), 1 + i % 5, 20, 2024, 1000 * i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 40 * 13 - 1)
INSERT INTO TsiD (SirCode, EigCode, Getudo, Zenkaigaku, Gaku, ZeiGaku, KTotal)
SELECT 1 + i / 13, 1, 1 + i % 13, 100000 * i, 50000 * i, 5000 * i, 155000 * i FROM n;)";
    exec(to, script.constData());
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(to);
    dbAccess::EnsureSlipIndexes(db);
    db.close();
}

// Each history on one file: the main file, or the slip file.
class RepairOfALostRunOfEntries : public ::testing::TestWithParam<std::tuple<History, bool>> {
protected:
    // One office filled for every history: filling it is most of the work.
    static void SetUpTestSuite()
    {
        folder = new TempWorkFolder(2024);
        fillAsAnOffice(folder->masterPath(), folder->slipPath());
        fillLedgers(folder->slipPath());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static TempWorkFolder* folder;
};

TempWorkFolder* RepairOfALostRunOfEntries::folder = nullptr;

// A leaf of the schema lost (left empty, or zeroed) takes the entries of a run of tables and
// indexes, made one after another. Their roots still lie where the file made them: one after
// another in the order the program's script makes them, or a compaction makes them again (the
// tables first, then the indexes), each on the page after the one made before it, an auto-vacuum
// file's map pages and the schema's own pages aside. So every table comes back, also the settings
// and categories, tables of one shape that nothing else tells apart, and the empty ones, and no
// loss is told; also where an index was made again after every other object, as a newer version
// makes one at open, or a file an earlier version made holds an index the program no longer makes
// in place of one it does (the tables keep their order), or a slip file an earlier version made was
// opened by this one, which made its indexes after every other object and dropped those it retired
// (the schema's cookie counts more changes than the script: the tables made last come back by
// their indexes). Where another tool made a category table
// again after the others, its root lies where the free list gave it, out of that order: the
// others come back by their places, and it, where the file still tells its new entry, by it.
TEST_P(RepairOfALostRunOfEntries, TheRootsFollowInTheOrderTheFileMadeThem)
{
    const auto& [v, slip] = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString original = slip ? folder->slipPath() : folder->masterPath();
    const QString base = scratch.filePath(QStringLiteral("base"));
    QFile::remove(base);
    if (v.earlierIndexes) {
        ASSERT_NO_FATAL_FAILURE(asAnEarlierVersionMadeIt(original, base, v.earlierIndexes));
    } else if (v.compact) {
        dao::compactDatabase(original, base);
    } else {
        ASSERT_TRUE(QFile::copy(original, base));
    }
    if (v.afterwards)
        exec(base, (QByteArray(v.afterwards) + (v.afterwardsOn[slip] ? v.afterwardsOn[slip] : "")).constData());
    const QByteArray sound = bytesOf(base);
    const int pageSize = (quint8(sound[16]) << 8) | (quint8(sound[17]) == 1 ? 0x10000 : quint8(sound[17]));
    const std::map<QString, Rows> was = everyRow(base);
    // The first leaf (a run from the first object made), the last (a run to the end) and, of
    // many (small pages), one between; left empty and zeroed in turn.
    std::vector<quint32> leaves = schemaLeaves(sound);
    ASSERT_GE(leaves.size(), 2u);
    leaves = leaves.size() > 3 ? std::vector<quint32>{leaves.front(), leaves[leaves.size() / 2], leaves.back()}
                               : std::vector<quint32>{leaves.front(), leaves.back()};
    for (size_t at = 0; at < leaves.size(); ++at) {
        const quint32 leaf = leaves[at];
        const bool zeroed = at % 2 == 1;
        SCOPED_TRACE("the schema's leaf on page " + std::to_string(leaf) + (zeroed ? " zeroed" : " left empty"));
        const QByteArray damaged = withLeafLost(sound, pageSize, leaf, zeroed);
        const QString path = scratch.filePath(QString::fromLatin1(slip ? "SLIP.MDB" : "MASTER.MDB"));
        ASSERT_NO_FATAL_FAILURE(writeFile(path, damaged));
        const QString sql = slip ? schema::slipSql() : schema::masterSql();
        dao::RepairReport r = dao::repairDatabase(path, sql);
        if (v.madeAgain && leaf == leaves.back()) {
            // The leaf took Cku's new entry, while its old entry's key lies on a leaf that reads,
            // without it: Cku was dropped there, and a tree of its shape and its index may be
            // another tool's table (as where one made its own in its place). Cku's rows are
            // then lost and told. The schema's cookie counts more changes than Cku's: the tables
            // made last, whose entries the leaf took too, may have been as well, and are lost and
            // told where they were; every other table comes back.
            expectNoRowElsewhereAndEveryLossTold(r, was, programTables(sql), path);
            EXPECT_TRUE(std::any_of(r.lost.begin(), r.lost.end(), [](const dao::LostRows& l) { return l.table == QLatin1String("Cku"); }));
            std::map<QString, Rows> others = was;
            for (const dao::LostRows& l : r.lost)
                others.erase(l.table);
            r.lost.clear();
            expectEveryRowBack(r, others, path);
            continue;
        }
        expectEveryRowBack(r, was, path);
    }
}

// The histories, each on the files it changes (Cku made again: the main file only).
std::vector<std::tuple<History, bool>> onEachFile()
{
    const History histories[] = {
        History{"AsTheProgramMadeThem", false, nullptr}, History{"CompactedByTheProgram", true, nullptr},
        History{"MadeAutoVacuumByAnotherTool", false, "PRAGMA auto_vacuum=FULL; VACUUM;"},
        History{"MadeIncrementalWithSmallPagesByAnotherTool", false, "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA page_size=1024; VACUUM;"},
        History{"CompactedThenRowsDeletedByAnotherTool", true, "PRAGMA secure_delete=OFF;",
                {"DELETE FROM Tbn WHERE Code % 3 = 0; DELETE FROM Tor WHERE Code % 7 = 1;", "DELETE FROM Dud WHERE Dno % 9 = 2;"}},
        // As a newer version makes an index it lacked at open, after every other object.
        History{"AnIndexMadeAgainByAnotherTool", false, "",
                {"DROP INDEX Zip_Code; CREATE INDEX Zip_Code ON Zip (Code);", "DROP INDEX Dud_HinCode; CREATE INDEX Dud_HinCode ON Dud (HinCode);"}},
        // A file an earlier version made: an index it made where the program now makes another.
        History{"AnIndexOfAnEarlierVersionInPlaceOfTheProgramsOwn", false, "",
                {"DROP INDEX Zip7_Code; CREATE INDEX Zip7_Addr ON Zip7 (Addr);",
                 "DROP INDEX Dsd_SupplierMonth; CREATE INDEX Dsd_Month ON Dsd (Getudo);"}},
        // Made again elsewhere: two tables made and dropped meanwhile took its pages, which the free
        // list now holds.
        History{"ACategoryTableMadeAgainElsewhereByAnotherTool", false, "PRAGMA secure_delete=OFF;",
                {"CREATE TABLE Tmp AS SELECT * FROM Cku; DROP TABLE Cku; CREATE TABLE Pad1 (x); CREATE TABLE Pad2 (x); "
                 "CREATE TABLE Cku (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code)); "
                 "INSERT INTO Cku SELECT * FROM Tmp; DROP TABLE Tmp; DROP TABLE Pad1; DROP TABLE Pad2;",
                 nullptr},
                true},
        History{"ACategoryTableMadeAgainByAnotherTool", false, "PRAGMA secure_delete=OFF;",
                {"CREATE TABLE Tmp AS SELECT * FROM Cku; DROP TABLE Cku; "
                 "CREATE TABLE Cku (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code)); "
                 "INSERT INTO Cku SELECT * FROM Tmp; DROP TABLE Tmp;",
                 nullptr},
                true},
        // The first version's indexes, five of them retired since: the schema's cookie counts
        // their drops and the indexes made at open beyond the script, and the newest entries, on
        // the last leaf, are the indexes made at open and the supplier ledgers' tables.
        History{"MadeByTheFirstVersionThenOpenedByThisOne", false, nullptr, {nullptr, nullptr}, false,
                "CREATE INDEX Dur_TorCode ON Dur (TorCode, NouCode); CREATE INDEX Dud_ThiFlag ON Dud (ThiFlag); "
                "CREATE INDEX Dud_Getudo ON Dud (Getudo); CREATE INDEX Dud_TorCode ON Dud (TorCode); "
                "CREATE INDEX Dud_HinCode ON Dud (HinCode); CREATE INDEX Dsr_SirCode ON Dsr (SirCode); "
                "CREATE INDEX Dsd_ThiFlag ON Dsd (ThiFlag); CREATE INDEX Dsd_Getudo ON Dsd (Getudo); "
                "CREATE INDEX Dsd_SirCode ON Dsd (SirCode); CREATE INDEX Dsd_HinCode ON Dsd (HinCode); "
                "CREATE INDEX Dny_TorCode ON Dny (TorCode, NouCode); CREATE INDEX Dny_Getudo ON Dny (Getudo); "
                "CREATE INDEX Dsh_SirCode ON Dsh (SirCode); CREATE INDEX Dsh_Getudo ON Dsh (Getudo); "
                "CREATE INDEX ThiD_Getudo ON ThiD (Getudo); CREATE UNIQUE INDEX TtoD_Key ON TtoD (TorCode, NouCode, EigCode, Getudo); "
                "CREATE INDEX TtoD_Getudo ON TtoD (Getudo); CREATE INDEX TsiD_Getudo ON TsiD (Getudo);"}};
    std::vector<std::tuple<History, bool>> out;
    for (const History& h : histories) {
        if (!h.earlierIndexes)
            out.push_back({h, false});
        if (!h.madeAgain)
            out.push_back({h, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Histories, RepairOfALostRunOfEntries, ::testing::ValuesIn(onEachFile()),
                         [](const ::testing::TestParamInfo<std::tuple<History, bool>>& i) {
                             return std::string(std::get<0>(i.param).label) + (std::get<1>(i.param) ? "_SlipFile" : "_MainFile");
                         });

// What another tool did to a file, each table it made again in the program's own words.
#define CATEGORY_TABLE(name) "CREATE TABLE " name " (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));"
#define POSTAL_TABLE(name) "CREATE TABLE " name " (Code INTEGER, Addr TEXT); CREATE INDEX " name "_Code ON " name " (Code);"

// Another tool dropped tables of the program's, made them again or made its own on their pages:
// each with the leaf of the schema that holds the newest entries lost (left empty, and zeroed).
struct MadeElsewhere {
    const char* label;
    bool slip;
    const char* afterwards;
};

void PrintTo(const MadeElsewhere& h, std::ostream* os) { *os << h.label; }

class RepairOfEntriesLostWhereAnotherToolMadeTables : public ::testing::TestWithParam<std::tuple<MadeElsewhere, bool>> {};

// The order the script makes the tables in proves a root only where nothing else can have been
// made there. Here the schema's lost leaf took the newest entries: those of the tables made again
// and of the tool's own, while their old entries' keys lie on a leaf that still reads, without
// them. So the places of the run speak for nothing: a table made again on another's old root, or
// the tool's table of the same shape on a dropped or made-again table's pages, never gives its
// rows to the table the script made there. What nothing proves is lost and told.
TEST_P(RepairOfEntriesLostWhereAnotherToolMadeTables, NoRowGoesToAnotherTableAndEveryLossIsTold)
{
    const auto& [h, keepingDeleted] = GetParam();
    TempWorkFolder folder(2024);
    fillAsAnOffice(folder.masterPath(), folder.slipPath(), keepingDeleted);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString sql = h.slip ? schema::slipSql() : schema::masterSql();
    const QString base = scratch.filePath(QStringLiteral("base"));
    ASSERT_TRUE(QFile::copy(h.slip ? folder.slipPath() : folder.masterPath(), base));
    exec(base, (QByteArray("PRAGMA secure_delete=OFF;") + h.afterwards).constData());
    const QByteArray sound = bytesOf(base);
    const int pageSize = (quint8(sound[16]) << 8) | quint8(sound[17]);
    const std::map<QString, Rows> was = everyRow(base);
    const std::vector<quint32> leaves = schemaLeaves(sound);
    ASSERT_GE(leaves.size(), 2u);
    for (const bool zeroed : {false, true}) {
        SCOPED_TRACE(std::string("the schema's last leaf, page ") + std::to_string(leaves.back()) + (zeroed ? " zeroed" : " left empty"));
        const QByteArray damaged = withLeafLost(sound, pageSize, leaves.back(), zeroed);
        const QString path = scratch.filePath(QString::fromLatin1(h.slip ? "SLIP.MDB" : "MASTER.MDB"));
        ASSERT_NO_FATAL_FAILURE(writeFile(path, damaged));
        expectNoRowElsewhereAndEveryLossTold(dao::repairDatabase(path, sql), was, programTables(sql), path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Histories, RepairOfEntriesLostWhereAnotherToolMadeTables,
    ::testing::Combine(
        ::testing::Values(
            // Made again in the order of their names: each on the other's old root.
            MadeElsewhere{"TwoCategoryTablesMadeAgainInTheOrderOfTheirNames", false,
                          "CREATE TEMP TABLE t AS SELECT * FROM Tbn; CREATE TEMP TABLE s AS SELECT * FROM Sbn; DROP TABLE Tbn; "
                          "DROP TABLE Sbn; " CATEGORY_TABLE("Sbn") CATEGORY_TABLE("Tbn")
                          "INSERT INTO Sbn SELECT * FROM s; INSERT INTO Tbn SELECT * FROM t;"},
            // Made again, the seven-digit codes first: each on the other's old root, and its index on
            // the other's index's.
            MadeElsewhere{"ThePostalCodesMadeAgainTheSevenDigitOnesFirst", false,
                          "CREATE TEMP TABLE z AS SELECT * FROM Zip; CREATE TEMP TABLE z7 AS SELECT * FROM Zip7; DROP TABLE Zip; "
                          "DROP TABLE Zip7; " POSTAL_TABLE("Zip7") POSTAL_TABLE("Zip")
                          "INSERT INTO Zip7 SELECT * FROM z7; INSERT INTO Zip SELECT * FROM z;"},
            MadeElsewhere{"ACategoryTableDroppedForOneOfTheToolsOwnOfItsShape", false,
                          "DROP TABLE Chi; " CATEGORY_TABLE("ChiMemo")
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                          "INSERT INTO ChiMemo SELECT i, printf('ﾒﾓ%d', i), printf('覚書%02d', i), printf('覚%d', i) FROM n;"},
            MadeElsewhere{"ACategoryTableMadeAgainAfterOneOfTheUsersOwn", false,
                          "CREATE TEMP TABLE h AS SELECT * FROM Hbn; DROP TABLE Hbn; " CATEGORY_TABLE("MyCat")
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                          "INSERT INTO MyCat SELECT i, printf('ﾏｲ%d', i), printf('私の分類%02d', i), printf('私%d', i) FROM n; "
                          CATEGORY_TABLE("Hbn") "INSERT INTO Hbn SELECT * FROM h;"},
            // The last table the script makes: its entry lay on the last leaf too, so no key tells
            // the drop.
            MadeElsewhere{"TheLastTableDroppedForOneOfTheToolsOwnOfItsShape", false,
                          "DROP TABLE MeiT; CREATE TABLE MeiW (Code INTEGER NOT NULL, Namae TEXT, UGaku CURRENCY, HGaku CURRENCY, "
                          "NGaku CURRENCY, KGaku CURRENCY, SGaku CURRENCY, Arari CURRENCY, PRIMARY KEY (Code)); "
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
                          "INSERT INTO MeiW (Code, Namae, UGaku) SELECT i, printf('作業%d', i), 7000 * i FROM n;"},
            MadeElsewhere{"TheMemosDroppedForATableOfTheToolsOnTheirPages", false,
                          "DROP TABLE Tek; CREATE TABLE Notes (Tekiyo TEXT); INSERT INTO Notes VALUES ('覚書一'), ('覚書二');"},
            MadeElsewhere{"TheOfficesMadeAgainAfterOneOfTheUsersOwn", true,
                          "INSERT OR IGNORE INTO Eig (Code, Namae, DurNo) VALUES (1, '本店', 1520), (2, '東京支店', 12); "
                          "CREATE TEMP TABLE e AS SELECT * FROM Eig; DROP TABLE Eig; "
                          "CREATE TABLE MyEig (Code SMALLINT NOT NULL, Namae TEXT, DurNo INTEGER, DsrNo INTEGER, DnyNo INTEGER, "
                          "DshNo INTEGER, SeikyuNo INTEGER, PRIMARY KEY (Code)); "
                          "INSERT INTO MyEig VALUES (7, '大阪支店', 10, 20, 30, 40, 50), (8, '福岡支店', 11, 21, 31, 41, 51); "
                          "CREATE TABLE Eig (Code SMALLINT NOT NULL, Namae TEXT, DurNo INTEGER, DsrNo INTEGER, DnyNo INTEGER, "
                          "DshNo INTEGER, SeikyuNo INTEGER, PRIMARY KEY (Code)); INSERT INTO Eig SELECT * FROM e;"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<MadeElsewhere, bool>>& i) {
        return std::string(std::get<0>(i.param).label) + (std::get<1>(i.param) ? "_KeepingDeletedRows" : "_ByTheProgram");
    });

// A compacted file and the table whose entry the damage takes.
struct Compacted {
    const char* label;
    bool slip;
    const char* table;                    // whose entry the damage takes
    std::vector<const char*> toldIndexes; // entries the damage spares
    const char* afterwards;               // what another tool did to the compacted file, with the engine's default
    // The schema's page lost whole too: in the main file it holds the entries of the
    // categories, tables of one shape that nothing tells apart.
    bool wholePage = true;
};

void PrintTo(const Compacted& c, std::ostream* os) { *os << c.label; }

class RepairOfACompactedSchemasPage : public ::testing::TestWithParam<Compacted> {};

// A compacted file holds every table's entry first and the indexes' after them, so a table's entry
// can lie on one page of the schema and its indexes' on another, or far apart on page 1 where
// the page is large. Where a table's entry is lost and its indexes' are not, those indexes find
// its tree: the one tree whose every row they list; and they rule out every tree whose rows they
// do not list, so that the settings tables, without an index or with one lost beside them, are
// told from the empty tables of their shape whose indexes the schema still tells.
TEST_P(RepairOfACompactedSchemasPage, WhereATablesEntryIsLostAndItsIndexesAreNotTheyTellItsTree)
{
    TempWorkFolder folder(2024);
    fillAsAnOffice(folder.masterPath(), folder.slipPath());
    fillLedgers(folder.slipPath());
    {
        // As a posting leaves them, no amount of a product month empty: then its rows fit the
        // customer months' shape too, and only its indexes tell whose they are.
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        db.execute("UPDATE ThiD SET SSuu = COALESCE(SSuu, 0), SGaku = COALESCE(SGaku, 0), SHGaku = 0, SNGaku = 0, SKGaku = 0, "
                   "STotal = COALESCE(SGaku, 0), UHGaku = 0, UNGaku = 0, UKGaku = 0, KSuu = 0");
        db.close();
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const Compacted& b = GetParam();
    const QString name = QString::fromLatin1(b.slip ? "SLIP.MDB" : "MASTER.MDB");
    const QString base = scratch.filePath(QStringLiteral("compacted"));
    dao::compactDatabase(b.slip ? folder.slipPath() : folder.masterPath(), base);
    if (b.afterwards)
        exec(base, b.afterwards);
    const QByteArray sound = bytesOf(base);
    const int pageSize = (quint8(sound[16]) << 8) | quint8(sound[17]);
    const std::map<QString, Rows> was = everyRow(base);
    ASSERT_GT(was.at(QString::fromLatin1(b.table)).size(), 30u);
    // The table's entry: its one copy in the file, no stale bytes of an older one.
    const QByteArray create = QByteArray("CREATE TABLE ") + b.table + " (";
    const int entry = sound.indexOf(create);
    ASSERT_GT(entry, 100);
    ASSERT_EQ(sound.indexOf(create, entry + 1), -1);
    const int page = entry / pageSize;
    // The sector that holds the entry's cell up to its text: its name and root.
    const int sector = (entry - 24) / 512 * 512;
    const struct {
        const char* name;
        int from, length;
    } damages[] = {{"the sector of the table's entry zeroed", sector, 512},
                   {"the schema's page that holds the table's entry zeroed", page * pageSize, pageSize}};
    for (const auto& d : damages) {
        // Page 1 zeroed whole is the schema's page test's case above.
        if (d.from == 0 || (d.length == pageSize && !b.wholePage))
            continue;
        SCOPED_TRACE(d.name);
        // The fixture's point: the indexes' entries lie outside what the damage takes. A primary
        // key's entry follows its table's, so where a page ends decides whether it goes too;
        // the indexes, made after every table, lie further on.
        int spared = 0;
        for (const char* index : b.toldIndexes) {
            const int at = sound.indexOf(index);
            ASSERT_GT(at, 0) << index;
            const bool outside = at + 64 <= d.from || at - 32 >= d.from + d.length;
            if (!outside) {
                ASSERT_TRUE(QByteArray(index).startsWith("sqlite_autoindex_")) << index;
            }
            spared += outside;
        }
        ASSERT_GT(spared, 0);
        QByteArray damaged = sound;
        damaged.replace(d.from, d.length, QByteArray(d.length, '\0'));
        const QString path = scratch.filePath(name);
        for (const QString& f : {path, path + ".damaged"})
            QFile::remove(f);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        expectEveryRowBack(dao::repairDatabase(path, b.slip ? schema::slipSql() : schema::masterSql()), was, path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bases, RepairOfACompactedSchemasPage,
    ::testing::Values(
        Compacted{"SlipFileCompactedByTheProgram", true, "ThiD", {"sqlite_autoindex_ThiD_1", "ThiD_Getudo ON ThiD"}, nullptr},
        Compacted{"SlipFileCompactedThenRowsDeletedByAnotherTool", true, "ThiD",
                  {"sqlite_autoindex_ThiD_1", "ThiD_Getudo ON ThiD"},
                  "PRAGMA secure_delete=OFF; DELETE FROM ThiD WHERE Getudo = 4; DELETE FROM Dud WHERE Dno % 9 = 2;"},
        Compacted{"SlipFileCompactedAgainByAnotherToolWithLargerPagesThenRowsDeleted", true, "ThiD",
                  {"sqlite_autoindex_ThiD_1", "ThiD_Getudo ON ThiD"},
                  "PRAGMA secure_delete=OFF; PRAGMA page_size=16384; VACUUM; DELETE FROM Dud WHERE Dno % 9 = 2;"},
        Compacted{"MainFileCompactedByTheProgram", false, "zSysFunc", {"Zip_Code ON Zip", "Zip7_Code ON Zip7"}, nullptr, false}),
    [](const ::testing::TestParamInfo<Compacted>& i) { return std::string(i.param.label); });

}
