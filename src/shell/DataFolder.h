#pragma once
// Making a fresh working folder: the files the program itself never creates.
//
//   <dir>/NENDO              the fiscal year (one line of digits)
//   <dir>/<year>/MASTER.MDB  full schema; company record, settings, options, memo
//   <dir>/<year>/SLIP.MDB    full schema; office 1
//
// Seed rows: Com (placeholder name, fiscal period 1 April <year> to 31 March <year+1>,
// first month 4, period 1, closing day 31, western years, tax notice / rounding unit /
// rounding method 1, rate 8); UserOP 5 (backup folder under the home folder), 15 "0",
// 725 "20190930", 726 "10"; zSysFunc 1 "1", 2 "0", 123 "" (no password), 301 "0", 302 "0" and
// the menu rows 20001...; Eig office 1 with every counter at 1; Tek one empty memo row.
#include "common/FreshSettings.h"

#include <QString>
#include <vector>

namespace DataFolder {

struct Options {
    int year = 0;                        // 0: defaultYear()
    QString companyName = QStringLiteral("株式会社サンプル商事");
    QString officeName = QStringLiteral("本社");
    QString backupFolder;                // "": <home>/soranex-backup
};

// Creates the folder when missing and fills it. Never takes over a folder that holds data:
// throws std::runtime_error naming what it found when the folder holds a NENDO file, a
// ".MDB" file (any letter case; also MASTER.MDB of the plain layout) or a year folder (four
// digits); nothing is changed then. dao::DbError when the engine fails.
void create(const QString& dir, const Options& options = Options());

// The fiscal year of today's date (Clock::today()): its calendar year from April on, the
// year before in January to March.
int defaultYear();

// The main menu as seeded (freshSettings::menuEntries).
using MenuEntry = freshSettings::MenuEntry;
inline const std::vector<MenuEntry>& menuEntries() { return freshSettings::menuEntries(); }

}
