#pragma once
// The settings rows (zSysFunc) of a fresh main file: the display and print switches, the empty
// password and the main menu. The data-folder tool writes them into a new file; a repair that
// lost some of them puts the program's own rows back, so the program starts to a working menu.
#include <QString>
#include <QStringList>

#include <vector>

namespace freshSettings {

// The main menu as seeded: category 0..6 ("日次業務", "月次業務", "事後処理", "マスター",
// "得意先", "仕入先", "その他") and caption, in menu order.
struct MenuEntry {
    int category;
    QString caption;
};
const std::vector<MenuEntry>& menuEntries();

struct Row {
    int code;
    QString contents;
};
// Every row: 1 "1" (screen scale), 2 "0" (preview), 123 "" (no password), 301 "0" and 302 "0"
// (print styles), then the menu from 20001 on.
std::vector<Row> rows();

// After a repair of the main file that lost rows of zSysFunc: each switch row it lacks and the
// password row are made again as in a fresh file, and the whole menu where no entry of it is
// left. Returns what was put back, as lines to tell the person (none when nothing was).
QStringList restore(const QString& masterPath);

}
