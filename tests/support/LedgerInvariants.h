#pragma once
// The rules every writer of the customer and supplier ledgers keeps, checked over every key
// of Tto/TtoD and Tsi/TsiD:
//   - no work row (negative Getudo) is left;
//   - every head, and every key that has month rows, has exactly the months 1..13;
//   - none of the thirteen amounts of a month row is Null;
//   - KTotal = Gaku + HGaku + NGaku + KGaku and NTotal = Genkin + ... + Chousei;
//   - each fiscal month after the first has the previous fiscal month's balance
//     (Zenkaigaku + KTotal + ZeiGaku - NTotal, Null as 0) as Zenkaigaku;
//   - the head's Zan and month 13's Zenkaigaku are the balance of the last fiscal month;
//   - no column of Thi, ThiD, Tto, TtoD, Tsi or TsiD holds a REAL (an overflowed sum).
//
//   EXPECT_TRUE(ledgerViolations(db, 4, 3).isEmpty()) << ledgerViolations(db, 4, 3).join("\n");
//   expectLedgerInvariants(db, 4, 3);    // the same, as one gtest expectation
#include "dao/Database.h"

#include <QStringList>
#include <cstdint>

// One line per broken rule, naming the table, the key and the month.
QStringList ledgerViolations(const dao::Database& db, int16_t firstMonth, int16_t lastMonth);

void expectLedgerInvariants(const dao::Database& db, int16_t firstMonth, int16_t lastMonth);
