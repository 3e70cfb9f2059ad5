#pragma once
// Office slip counters, the current-office switch, and the partner headers from which the
// ledger module creates a new customer or supplier ledger head row.
//
// Table Eig holds one row per business office (Code, Namae) with, per slip kind, the next
// number to offer: DurNo (sales), DsrNo (purchases), DnyNo (receipts), DshNo (payments),
// SeikyuNo (invoices). A counter is addressed by the kind ("Dur", ...) and the office code.
// Every operation runs its own statement on dbAccess::gDB; database errors reach the caller.
#include <QString>
#include <cstdint>
#include <functional>

// A customer's header for a new ledger head row.
struct TorHeader {
    QString TorNamae;     // Tor.Namae, Null as ""
    int16_t TbnCode = 0;  // Tor.TbnCode, Null as 0
    QString TbnNamae;     // Tbn.Namae, "" when the category is missing or its name is Null
    int16_t Sime = 0;     // Tor.Sime, Null as 0
};

// A supplier's header. Unlike the customer's, its closing day is a text.
struct SirHeader {
    QString SirNamae;     // Sir.Namae, Null as ""
    int16_t SbnCode = 0;  // Sir.SbnCode, Null as 0
    QString SbnNamae;     // Sbn.Namae, "" when missing or Null
    QString Sime;         // Sir.Sime (Null as 0) when SimeFlag is 2, else gSime: "20", "31"
};

namespace Utility {

// The counter kind & "No" of the office. 0 when the office has no row; 1 when the counter
// is Null (nothing numbered yet: the first number to offer). An unknown kind throws
// dao::DbError 3265 (no such field).
int32_t getSlipNo(const QString& kind, int16_t office);

// Raises the counter to the number when it is lower (a Null counter counts as 0); never
// lowers it, so saving a slip under an older number leaves the counter alone. One statement:
// two workstations cannot lower it between a read and a write. Nothing happens for a
// missing office. An unknown kind throws dao::DbError 3265.
void setSlipNo(const QString& kind, int16_t office, int32_t number);

// Makes the next office in code order current (after the last comes the first): sets
// gEigCode and gEigName (Namae, Null as "") and tells the office-label handler. With no or
// one office nothing changes. When gEigCode is not among the offices, the first office with
// a higher code becomes current (wrapping to the first). Returns true when it switched.
bool nextEig();

// The main menu shows the current office's name; it installs this handler while it is
// loaded, so that every switch (also one made from a slip screen) reaches its label.
// Returns the previous handler; an empty function removes it.
using OfficeChangedHandler = std::function<void(const QString& eigName)>;
OfficeChangedHandler setOfficeChangedHandler(OfficeChangedHandler handler);

// A slip number typed in a box: digits only, blanks (half- or full-width) around them
// ignored, 1 to 2147483647. Anything else ("-57", "10-3", "1e3", "", "0") is 0, which no
// slip has: the screens refuse it with "伝票番号が不正です。" or, where the box may be
// empty, take the office's next number instead.
int32_t parseSlipNo(const QString& text);

// The customer's header; a missing customer gives " ", 0, " ", 0.
TorHeader getTorHeader(int32_t torCode);
// The supplier's header; a missing supplier gives " ", 0, " ", "0".
SirHeader getSirHeader(int32_t sirCode);

}
