#pragma once
// The refusal of a ledger write whose sum or balance leaves the money range (the posting run,
// the rebuild, receipts and payments). SQLite's "+" on integers that overflow gives a REAL
// without error and its SUM raises a bare "integer overflow": either would leave the user with
// a stored wrong amount or a message that names nothing. The writers refuse instead, with a
// message that names the account, the month and, where one is known, the slip.
//
//   LedgerOverflow::Place p;
//   p.ledger = LedgerOverflow::Ledger::Customer; p.code = "100"; p.eigCode = 1; p.month = 5;
//   throw entry::SaveRefused(LedgerOverflow::message(p));   // refuse(p) does just this
#include <QString>
#include <cstdint>
#include <optional>

namespace LedgerOverflow {

enum class Ledger { Product, Customer, Supplier };
enum class SlipKind { Sales, Purchase, Receipt, Payment };

struct Slip {
    SlipKind kind = SlipKind::Sales;
    int16_t eigCode = 0;
    int32_t dno = 0;
};

struct Place {
    Ledger ledger = Ledger::Customer;
    QString code;             // product code, customer or supplier number
    int32_t nouCode = 0;      // customer ledger: the destination, 0 the customer itself
    int16_t eigCode = 0;
    int16_t month = 0;        // 1..13
    std::optional<Slip> slip;
};

// "金額が大きすぎるため、台帳に書き込めません。", then the ledger, account, office and month
// ("得意先台帳　得意先 100　納入先 2　営業所 1　5月分"), then the slip when known
// ("売上伝票　営業所 1　伝票No.45"); lines separated by "\r".
QString message(const Place& place);

// A slip as the refusals name it: "売上伝票　営業所 1　伝票No.45".
QString slipText(const Slip& slip);

// Throws entry::SaveRefused(message(place)).
[[noreturn]] void refuse(const Place& place);

}
