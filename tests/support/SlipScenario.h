#pragma once
// A seeded, platform-independent generator of a year's slips, entered the way the screens
// enter them: sales and purchase slips through slips::SlipStore (Register, replace, deleteSlip:
// pending lines, reversals of posted slips under -Dno), receipts and payments through
// slips::CashStore (posted into the ledgers at once by Daichou). Used by the posting tests, the
// ledger rebuild tests and the benchmark.
//
//   TempWorkFolder folder;  folder.open();          // or any DataFolder::create folder, opened
//   FakeDialogs dialogs;                            // a refused save must not pop a window
//   SlipScenario s({.seed = 7});
//   s.setUp();                                      // globals, office 2, masters
//   s.play({.newSlips = 40, .edits = 5, .deletions = 5, .cash = 10});
//   posting::runPosting(s.context(), -1);
//   s.play(...);                                    // edits and deletions now reverse posted slips
//
// What it makes (fiscal year 2024, April to March; rates 5 % up to 2024-09-30, 8 % after):
//   offices 1 and 2; customers 1..n of tax notices 1-4 in turn, every rounding unit (1-4) and
//   method (1-3), closing days 10/20/31, each with destinations 1 (SeiFlag 1) and 2 (SeiFlag
//   2); suppliers likewise (closing day by SimeFlag 2, or the company's); products "P001"...
//   Slips fall anywhere in the year, late-March ones of closing days 10/20 in billing month 13,
//   on both sides of the switch date; lines of kinds 0-3 (returns and discounts negative) and
//   tax classes 1-4; cash or credit. Receipts and payments of kinds 1-6.
// Any save that is refused or fails throws std::runtime_error (the run is broken, not the
// data).
#include "posting/Ledger.h"

#include <QDate>
#include <cstdint>
#include <vector>

class SlipScenario {
public:
    struct Options {
        uint64_t seed = 1;
        int customers = 12;
        int suppliers = 6;
        int products = 20;
        int maxLines = 6;   // lines per slip, 1..15
    };
    struct Round {
        int newSlips = 20;    // sales and purchase slips, about half each
        int edits = 0;        // stored slips saved again with new lines
        int deletions = 0;    // stored slips deleted
        int cash = 0;         // receipts and payments
        QDate day = QDate();  // when valid, the round's new slips all fall on this day
    };

    explicit SlipScenario(Options options);

    // In the open working folder (dbAccess::gDB): the globals a start-up sets, office 2, masters.
    void setUp();
    // The globals alone, for a folder a scenario made earlier.
    static void setGlobals();
    // One round of entries, in a seeded order.
    void play(const Round& round);

    // The context the menu's run would use.
    static posting::PostingContext context();
    // Lines saved so far (all rounds, every line of every Register).
    int linesSaved() const { return linesSaved_; }

    // A slip the scenario stored and may edit or delete.
    struct SlipRef {
        bool sales;
        int16_t eig;
        int32_t dno;
    };
    const std::vector<SlipRef>& slips() const { return slips_; }
    // Deletes one stored slip (as the slip screen's delete does) and forgets it.
    void deleteSlip(size_t index);

private:
    uint64_t next();
    int pick(int lo, int hi);   // inclusive
    void addSlip(bool sales, int16_t eig, int32_t replaceDno, const QDate& day = QDate());
    void addCash();

    Options o_;
    uint64_t state_;
    std::vector<SlipRef> slips_;
    int linesSaved_ = 0;
};
