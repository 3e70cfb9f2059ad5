#include "LikelyDamage.h"

#include "dao/Database.h"
#include "dao/Recordset.h"

#include <gtest/gtest.h>

namespace {

quint32 be32(const QByteArray& b, qint64 at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

void put32(QByteArray& b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

void zero(QByteArray& b, const DamageTarget& t, quint32 n, std::set<quint32>& hit)
{
    b.replace(qint64(n - 1) * t.pageSize, t.pageSize, QByteArray(t.pageSize, '\0'));
    hit.insert(n);
}

void cutTo(QByteArray& b, const DamageTarget& t, std::set<quint32>& hit, qint64 size)
{
    b.truncate(size);
    for (quint32 n = quint32(size / t.pageSize) + 1; n <= t.pages; ++n)
        hit.insert(n);
}

}

DamageTarget targetOf(const QString& path, const QString& largestTable)
{
    DamageTarget t;
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly);
    t.pageSize = int(db.scalar(QStringLiteral("PRAGMA page_size")).toLong());
    t.pages = quint32(db.scalar(QStringLiteral("PRAGMA page_count")).toLong());
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"),
                                         {largestTable});
    QStringList indexes;
    for (; !rs.eof(); rs.moveNext())
        indexes << rs[QStringLiteral("name")].toText();
    rs.close();
    for (const QString& ix : indexes) {
        dao::Recordset l = db.openRecordset(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path"), {ix});
        std::vector<quint32> leaves;
        for (; !l.eof(); l.moveNext())
            leaves.push_back(quint32(l[QStringLiteral("pageno")].toLong()));
        l.close();
        if (leaves.size() >= 2)
            t.indexLeaves.push_back(leaves[leaves.size() / 2]);
    }
    db.close();
    return t;
}

const std::vector<LikelyDamage>& likelyDamages()
{
    static const std::vector<LikelyDamage> all = {
        {"free-page count one more", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { put32(d, 36, be32(d, 36) + 1); }},
        {"free-page count, one bit", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[38] = char(d[38] ^ 0x04); }},
        {"first-trunk pointer, one bit", true,
         [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[35] = char(d[35] ^ 0x02); }},
        {"trunk zeroed", true, [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { zero(d, t, be32(d, 32), hit); }},
        {"one free-list entry, one bit", true,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>&) {
             const qint64 at = qint64(be32(d, 32) - 1) * t.pageSize + 8 + 3;
             d[at] = char(d[at] ^ 0x01);
         }},
        {"page-size field zeroed", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[16] = d[17] = 0; }},
        {"reserved-byte field", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[20] = 8; }},
        {"encoding field", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { put32(d, 56, 2); }},
        {"cut to 97% of its pages", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { cutTo(d, t, hit, qint64(t.pages * 97 / 100) * t.pageSize); }},
        {"cut to 80% of its pages", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { cutTo(d, t, hit, qint64(t.pages * 80 / 100) * t.pageSize); }},
        {"cut inside a page at half", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             cutTo(d, t, hit, qint64(t.pages / 2) * t.pageSize + 1000);
         }},
        {"a leaf of each index of the largest table lost, and the page-size field", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             ASSERT_FALSE(t.indexLeaves.empty());
             for (const quint32 n : t.indexLeaves)
                 zero(d, t, n, hit);
             d[16] = d[17] = 0;
         }},
    };
    return all;
}

void fillAsAnOffice(const QString& masterPath, const QString& slipPath)
{
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(masterPath);
        dao::Transaction t(db);
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 917)
INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku, Tel, Yubin, Addr1, Addr2, TanCode, Sime, Seikyu)
SELECT i, 1 + i % 12, printf('ｶﾌﾞｼｷｶﾞｲｼｬ ﾄｸｲｻｷ%04d', i), printf('株式会社得意先%04d', i), printf('得意先%d', i),
       printf('03-%04d-%04d', i % 9000, i * 7 % 10000), printf('1%02d-%04d', i % 100, i), printf('東京都千代田区丸の内%d丁目', 1 + i % 9),
       CASE WHEN i % 3 = 0 THEN printf('第%dビル %d階', i % 40, 1 + i % 20) END, 1 + i % 8, CASE WHEN i % 2 = 0 THEN 20 ELSE 31 END, i FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 215)
INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku, Tel, Addr1, Bank, Koza, Shiharai)
SELECT i, 1 + i % 5, printf('ｼｲﾚｻｷ%03d', i), printf('仕入先商事%03d株式会社', i), printf('仕入%d', i),
       printf('06-%04d-%04d', i, i * 3), printf('大阪府大阪市北区梅田%d-%d', i % 4, i % 30), 'みずほ銀行', printf('%07d', i * 13), i FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800)
INSERT INTO Hin (Code, HbnCode, kana, Namae)
SELECT printf('%013d', 4900000000000 + i * 37), 1 + i % 20, printf('ｼｮｳﾋﾝ%d', i), printf('商品%04d 規格%dx%d', i, i % 50, i % 7) FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 288)
INSERT INTO Tek (Tekiyo) SELECT printf('摘要 %d: 月末締め翌月末払い、振込手数料先方負担 %.*c', i, i % 60, '*') FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO Tbn (Code, kana, Namae, Ryaku) SELECT i, printf('ﾌﾞﾝﾙｲ%d', i), printf('得意先分類%02d', i), printf('分%d', i) FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Mei (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, EigCode, Getudo)
SELECT 1000 + i / 4, 1 + i % 4, 0, printf('2024-%02d-%02d', 4 + i % 9, 1 + i % 28), printf('%013d', 4900000000000 + i * 37),
       printf('商品%04d', i), 1 + i % 9, 1000000 * (i % 50 + 1), 1000000 * (i % 50 + 1) * (1 + i % 9), 1 + i % 617, 1, 4 + i % 9 FROM n)");
        db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO MeiT (Code, Namae, UGaku) SELECT i, printf('担当者%d', i), 10000 * i FROM n)");
        t.commit();
        db.execute(QStringLiteral("DELETE FROM Tor WHERE Code > 617"));
        db.close();
    }
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(slipPath);
    dao::Transaction t(db);
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1600)
INSERT INTO Dur (EigCode, Dno, Hizuke, TorCode, Tekiyo, Kubun) SELECT 1, i, printf('2024-%02d-%02d', 4 + i % 9, 1 + i % 28), 1 + i % 617, printf('摘要%d', i % 40), i % 2 FROM n)");
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 6399)
INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag)
SELECT 1 + i / 4, 1 + i % 4, 0, printf('2024-%02d-%02d', 4 + (i / 4) % 9, 1 + (i / 4) % 28), printf('%013d', 4900000000000 + (i % 800) * 37),
       printf('商品%04d 規格%dx%d', i % 800, i % 50, i % 7), 1 + i % 9, 1000000 * (i % 50 + 1), 1000000 * (i % 50 + 1) * (1 + i % 9),
       1 + (i / 4) % 617, 100000 * (i % 50 + 1), 1, 1, 4 + (i / 4) % 9, CASE WHEN i % 5 = 0 THEN -1 ELSE 0 END FROM n)");
    t.commit();
    // The last slips of the year, and every third slip of one month, deleted.
    db.execute(QStringLiteral("DELETE FROM Dud WHERE Dno > 1520 OR Dno % 27 = 3"));
    db.execute(QStringLiteral("DELETE FROM Dur WHERE Dno > 1520 OR Dno % 27 = 3"));
    db.close();
}
