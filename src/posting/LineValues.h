#pragma once
// The values a posting run or a rebuild reads from slip rows, as the slip screens hold them.
// The files are plain SQLite, so another program may have written a row: an amount as text
// ('1,000', full-width digits), a fraction of the money's unit, a REAL beyond the range, a
// product code holding a NUL. SQLite would sum such a value by its own rules (the text's
// leading digits, a REAL) and the ledger would hold a figure the slip screen does not show.
//
//   LineValues::refuseForeign(db, LineValues::Table::Sales, scope.rows("l"), scope.params());
//
// Refuses (entry::SaveRefused) the first row, by office, slip number and line, of the rows
// `where` selects (table alias l, `join` added after it) whose
//   - number columns a run reads (kind, quantity, amount, tax, tax class, billing month; a
//     purchase line's supplier) hold anything but a whole number or Null,
//   - product code is not plain text, holds a NUL (SQLite's NOCASE stops there) or blanks
//     after its text (no product has them),
//   - date (sales and purchase lines) is Null or gives no month 1..12 at characters 6 and 7,
//     which the product ledger's month is taken from ('20241001'; '2024/10/01' is fine),
// naming the column in the reason ("伝票の金額が数値ではありません。") and the slip and its
// line on the second line ("売上伝票　営業所 1　伝票No.45　2行目"). Null amounts read as 0,
// as on the screen. One statement over the selected rows; the caller rolls back.
#include "dao/Database.h"

namespace posting::LineValues {

// SalesTax, PurchasesTax: the lines' columns the month tax reads (amount, tax, tax class,
// billing month; a purchase line's supplier), for the posted lines whose month it recomputes.
enum class Table { Sales, Purchases, Receipts, Payments, SalesTax, PurchasesTax };

void refuseForeign(const dao::Database& db, Table table, const QString& where, const dao::Params& params = {},
                   const QString& join = QString());

}
