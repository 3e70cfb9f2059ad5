/*
 * Answers what to run for a caption the menu hands over, from one constexpr table searched from
 * the top. Both functions give out views into that static table, so the results stay valid for the
 * whole run and nobody owns or frees them. Nothing is carried out here: the caller reads the row
 * and acts on its fields.
 */
#include "shell/MenuDispatch.h"

#include <array>

namespace menu {
namespace {
using A = Action;
// The size must equal the number of rows. One row too many does not compile, but one too few
// leaves a zeroed row whose null caption compares equal to an empty text, so findDispatchRow would
// then find a row for "". A mode does not identify a screen by itself: "Uza" goes with both
// Zandaka_frm and RepoSales_frm, and RepoNippou_frm is opened with "Uri" or "Kai".
constexpr std::array<DispatchRow, 39> kTable{{
    {"仕入伝票処理", "Dsr", "Menu", false, A::Screen, "Slip_frm", false},
    {"売上伝票処理", "Dur", "Menu", false, A::Screen, "Slip_frm", false},
    {"支払伝票処理", "Dsh", "Menu", false, A::Screen, "Cashier_frm", false},
    {"入金伝票処理", "Dny", "Menu", false, A::Screen, "Cashier_frm", false},
    {"商品別売上集計", "Uri", nullptr, false, A::Screen, "RepoNippou_frm", false},
    {"商品別仕入集計", "Kai", nullptr, false, A::Screen, "RepoNippou_frm", false},
    {"請求書 発行", nullptr, nullptr, true, A::Screen, "Seikyu_frm", false},
    {"得意先元帳", "Tdc", nullptr, true, A::Screen, "Daichou_frm", false},
    {"売掛残高一覧", "Uza", nullptr, true, A::Screen, "Zandaka_frm", false},
    {"仕入先元帳", "Sdc", nullptr, true, A::Screen, "Daichou_frm", false},
    {"買掛残高一覧", "Kza", nullptr, true, A::Screen, "Zandaka_frm", false},
    {"担当者別売上", "TAN", nullptr, false, A::Screen, "Chouha_frm", false},
    {"販売商品月次控", nullptr, nullptr, true, A::Screen, "RepoGeppou_frm", false},
    {"売上一覧表", "Uza", nullptr, true, A::Screen, "RepoSales_frm", false},
    {"仕入一覧表", "Kza", nullptr, true, A::Screen, "RepoSales_frm", false},
    {"データ最適化", nullptr, nullptr, false, A::RepairDB, nullptr, false},
    {"データ復旧", nullptr, nullptr, true, A::Screen, "TipsMenu_frm", false},
    {"年次更新", nullptr, nullptr, false, A::Screen, "NenjiKosin_frm", false},
    {"対象年度変更", nullptr, nullptr, true, A::Screen, "Nendo_frm", false},
    {"商品分類", "Hbn", nullptr, false, A::Screen, "ms_frm", false},
    {"商品", nullptr, nullptr, false, A::Screen, "Hin_frm", false},
    {"地区", "Cku", nullptr, false, A::Screen, "ms_frm", false},
    {"担当者", nullptr, nullptr, false, A::Screen, "Tan_frm", false},
    {"地位", "Chi", nullptr, false, A::Screen, "ms_frm", false},
    {"得意先分類", "Tbn", nullptr, false, A::Screen, "ms_frm", false},
    {"得意先", "Tor", nullptr, false, A::Screen, "Deal_frm", true},
    {"納入先", nullptr, nullptr, false, A::Screen, "Nou_frm", false},
    {"得意先別単価", "Tka", nullptr, false, A::Screen, "Price_frm", false},
    {"納入先別単価", nullptr, nullptr, false, A::Screen, "PriceNka_frm", false},
    {"仕入先分類", "Sbn", nullptr, false, A::Screen, "ms_frm", false},
    {"仕入先", "Sir", nullptr, false, A::Screen, "Deal_frm", true},
    {"仕入先別単価", "Ska", nullptr, false, A::Screen, "Price_frm", false},
    {"会社", nullptr, nullptr, false, A::Screen, "Kaisya_frm", false},
    {"摘要", nullptr, nullptr, false, A::EditTekiyo, nullptr, false},
    {"画面スケール", nullptr, nullptr, false, A::EditScale, nullptr, false},
    {"パスワード", nullptr, nullptr, false, A::ChangePassword, nullptr, false},
    {"オプション", nullptr, nullptr, false, A::Screen, "Opt_frm", false},
    {"バックアップ", nullptr, nullptr, false, A::Screen, "Backup_frm", false},
    {"伝票番号", nullptr, nullptr, false, A::Screen, "SlipDno_frm", false},
}};
}

std::span<const DispatchRow> dispatchTable() { return kTable; }

// Since whole texts are compared, "商品" passes over the earlier row "商品分類" and reaches its own. The
// blank inside "請求書 発行" counts too, so a caption without it finds nothing and the caller must cope
// with nullptr.
const DispatchRow* findDispatchRow(const QString& caption)
{
    // The row is bound by reference because its address is returned; a copy would be gone after
    // the loop.
    for (const DispatchRow& row : kTable)
        if (caption == QString::fromUtf8(row.caption))
            return &row;
    return nullptr;
}

}
