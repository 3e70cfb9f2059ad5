/*
 * Builds the seed rows of zSysFunc and puts lost ones back into an existing main file. rows()
 * joins five fixed rows with the menu list and numbers the menu by position; restore() compares
 * that result with the codes found in the file and inserts what is lacking in one transaction.
 * Both paths draw on the same rows, so a restored row equals a fresh one.
 */
#include "common/FreshSettings.h"

#include "dao/Database.h"
#include "dao/Recordset.h"

#include <set>

namespace freshSettings {

namespace {

constexpr int kPassword = 123;
// Menu codes lie from 20001 to 20999; kMenuEnd itself is outside the range.
constexpr int kFirstMenuCode = 20001;
constexpr int kMenuEnd = 21000;

}

// The order is data: rows() numbers the entries by position, so one inserted in the middle shifts
// the code of every later entry.
const std::vector<MenuEntry>& menuEntries()
{
    static const std::vector<MenuEntry> entries = {
        // 日次業務: the day's slips and the lists that check them
        {0, QStringLiteral("売上伝票処理")},
        {0, QStringLiteral("仕入伝票処理")},
        {0, QStringLiteral("入金伝票処理")},
        {0, QStringLiteral("支払伝票処理")},
        {0, QStringLiteral("売上一覧表")},
        {0, QStringLiteral("仕入一覧表")},
        {0, QStringLiteral("商品別売上集計")},
        {0, QStringLiteral("商品別仕入集計")},
        // 月次業務: invoices, ledgers and balances at month end
        {1, QStringLiteral("請求書 発行")},
        {1, QStringLiteral("得意先元帳")},
        {1, QStringLiteral("売掛残高一覧")},
        {1, QStringLiteral("仕入先元帳")},
        {1, QStringLiteral("買掛残高一覧")},
        {1, QStringLiteral("販売商品月次控")},
        {1, QStringLiteral("担当者別売上")},
        // 事後処理: year-end, recovery, maintenance of the data
        {2, QStringLiteral("年次更新")},
        {2, QStringLiteral("対象年度変更")},
        {2, QStringLiteral("データ復旧")},
        {2, QStringLiteral("データ最適化")},
        {2, QStringLiteral("バックアップ")},
        // マスター: company and general masters
        {3, QStringLiteral("会社")},
        {3, QStringLiteral("商品分類")},
        {3, QStringLiteral("商品")},
        {3, QStringLiteral("担当者")},
        {3, QStringLiteral("地区")},
        {3, QStringLiteral("地位")},
        {3, QStringLiteral("摘要")},
        // 得意先
        {4, QStringLiteral("得意先分類")},
        {4, QStringLiteral("得意先")},
        {4, QStringLiteral("納入先")},
        {4, QStringLiteral("得意先別単価")},
        {4, QStringLiteral("納入先別単価")},
        // 仕入先
        {5, QStringLiteral("仕入先分類")},
        {5, QStringLiteral("仕入先")},
        {5, QStringLiteral("仕入先別単価")},
        // その他: settings
        {6, QStringLiteral("伝票番号")},
        {6, QStringLiteral("オプション")},
        {6, QStringLiteral("画面スケール")},
        {6, QStringLiteral("パスワード")},
    };
    return entries;
}

std::vector<Row> rows()
{
    std::vector<Row> out = {{1, QStringLiteral("1")},
                            {2, QStringLiteral("0")},
                            {kPassword, QString()},   // no password until one is set
                            {301, QStringLiteral("0")},
                            {302, QStringLiteral("0")}};
    int code = kFirstMenuCode;
    // The category goes before the caption as a single digit: the ninth entry becomes code 20009
    // with contents "1請求書 発行".
    for (const MenuEntry& e : menuEntries())
        out.push_back({code++, QString::number(e.category) + e.caption});
    return out;
}

QStringList restore(const QString& masterPath)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(masterPath);
    QStringList told;
    try {
        std::set<int> present;
        bool anyMenu = false;
        dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT Code FROM zSysFunc"));
        for (; !rs.eof(); rs.moveNext()) {
            const int code = int(rs[QStringLiteral("Code")].toLong());
            present.insert(code);
            anyMenu = anyMenu || (code >= kFirstMenuCode && code < kMenuEnd);
        }
        rs.close();
        bool menu = false, options = false, password = false;
        dao::Transaction t(db);
        for (const Row& r : rows()) {
            const bool isMenu = r.code >= kFirstMenuCode;
            // The menu is restored as a whole or not at all: if only 20005 survived, 20001 is
            // skipped too, while a missing 301 is still put back.
            if (present.count(r.code) || (isMenu && anyMenu))
                continue;
            // The flag set after the insert picks the message: codes from 20001 on count as menu,
            // 123 as password, and 1, 2, 301 and 302 as options.
            db.execute(QStringLiteral("INSERT INTO zSysFunc (Code, contents) VALUES (?, ?)"), {Value(r.code), Value(r.contents)});
            (isMenu ? menu : r.code == kPassword ? password : options) = true;
        }
        t.commit();
        // The messages are built after the commit, so they report only rows that were stored.
        if (menu)
            told << QStringLiteral("メニューが読み取れなかったため、初期状態のメニューに戻しました。");
        if (options)
            told << QStringLiteral("オプション（画面スケール、印刷の設定）が読み取れなかったため、初期値に戻しました。");
        if (password)
            told << QStringLiteral("パスワードが読み取れなかったため、パスワードは設定されていません。");
    } catch (...) {
        // A failure closes the file and goes on to the caller, who then gets no list of messages.
        db.close();
        throw;
    }
    db.close();
    return told;
}

}
