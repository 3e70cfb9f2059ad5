#pragma once
// The rows of sales and purchase slips: reading one slip, saving it (new, or in place of the
// stored one), deleting or reversing it, and the next free number after a collision.
//
// Tables by kind (the only table names used, never text from the user):
//   sales "Dur": header Dur, lines Dud, partner TorCode, category TbnCode, destination NouCode,
//                office counter Eig.DurNo
//   purchases "Dsr": header Dsr, lines Dsd, partner SirCode, category SbnCode, counter Eig.DsrNo
// A slip is (EigCode, Dno); its lines are numbered Eda 1, 2, ... A negative Dno is the
// reversal of a posted slip, waiting for the posting run, which subtracts and deletes it.
//
// Every statement runs on dbAccess::gDB with its values bound; money is Currency. Register and
// deleteSlip are each one transaction: all or nothing, a failure told in the alert window.
#include "slips/SlipLine.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace slips {

// A stored slip as the slip screen shows it: the header, and the lines in Eda order filling
// lines 0, 1, ... with the texts formatted as the screen shows a recalled slip (the rest
// empty).
struct StoredSlip {
    SlipHeader header;
    SlipLines lines;
    int lineCount = 0;
};

class SlipStore {
public:
    // "Dur" (sales) or "Dsr" (purchases); any other text throws std::invalid_argument.
    explicit SlipStore(const QString& hdrTable);

    bool sales() const { return sales_; }
    QString hdrTable() const;    // "Dur" / "Dsr", also the counter kind for Utility::getSlipNo
    QString lineTable() const;   // "Dud" / "Dsd"
    QString kindWord() const;    // "URI" / "KAI"

    // The header of (dno, office) and its lines; nullopt when there is no header.
    std::optional<StoredSlip> read(int32_t dno, int16_t eigCode) const;
    bool exists(int32_t dno, int16_t eigCode) const;

    // The slip list of one partner (parameters partner, office): newest first, slips of one
    // date by number, newest first as well; from the partner's own slips (Dsr/Dur_Account).
    QString slipListSql() const;

    // The highest positive Dno of the office + 1 (reversal rows do not count); 1 when none.
    int32_t nextDnoFromMax(int16_t eigCode) const;

    // The partner's terms from Tor (sales) or Sir (purchases; the closing day by
    // Utility::getSime("SIR", code)); nullopt when the partner does not exist.
    std::optional<PartnerTerms> partnerTerms(int32_t code) const;

    // Takes slip dno of the office away: no line -> the header is deleted; pending lines
    // (ThiFlag -1) -> header and lines deleted; posted lines -> header and lines become the
    // reversal -dno, the lines pending with Suu, UTanka, UGaku and ZeiGaku negated. Runs in
    // the caller's transaction; database errors reach the caller. A dno below 1 does nothing.
    void cancelSlip(int32_t dno, int16_t eigCode) const;
    // cancelSlip as one transaction. False when it failed (told in the alert window, nothing
    // changed).
    bool deleteSlip(int32_t dno, int16_t eigCode) const;

    struct Saved {
        bool ok = false;           // false: nothing stored, the user was told why
        int32_t dno = 0;           // the number the slip was stored under
        bool renumbered = false;   // another slip took the typed number meanwhile
    };
    // Stores the slip: header.Dno is the typed number (1..2147483647, as Utility::parseSlipNo
    // gives it), header.EigCode the office; every used
    // line is written with the next Eda, billing month getudo and ThiFlag -1; amounts and
    // taxes as the lines hold them. One attempt, repeated from the start after a lock
    // (bounded, entry::saveWithRetry): raise the office counter to number + 1 when no header
    // of the number exists; with replace, take the stored slip away first (cancelSlip); write
    // header and lines. Only a new slip (replace false) moves to nextDnoFromMax on a
    // duplicate key and tells "伝票は、No.<n>で登録されました。"; with replace a duplicate is a
    // failure like any engine error.
    Saved Register(const SlipHeader& header, const SlipLines& lines, int16_t getudo,
                   bool replace) const;

    // Shown when a delete fails.
    static const QString DeleteFailedMessage;

private:
    void insertHeader(const SlipHeader& h, int32_t dno) const;
    void insertLine(const SlipHeader& h, int32_t dno, int16_t eda, const SlipLine& l,
                    int16_t getudo) const;
    bool sales_;
};

}
