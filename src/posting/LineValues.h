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
//   - number columns a run reads (quantity, amount, tax, tax class; a purchase line's supplier)
//     hold anything but a whole number or Null,
//   - kind (sales and purchase lines) is not 0..3 or billing month not 1..13, as the slip screen
//     stores them (Null included): any other puts the amount in no ledger column or month,
//   - product code is not plain text, holds a NUL (SQLite's NOCASE stops there) or blanks
//     after its text where it names no product as stored but would without them,
//   - date (sales and purchase lines) is Null or has not the year, a month 1..12 and the day
//     at characters 1-4, 6-7 and 9-10 with '-' or '/' between, where every ledger reads them
//     ('20241001', '  2024-08-13'; a time after the day is fine),
//   - header (sales and purchase lines, through h, when the line has one) holds a trade type
//     other than 0 or 1, or, on a sale, a customer that is not a whole number or a destination
//     that is neither that nor Null (none),
// naming the column in the reason ("伝票の金額が数値ではありません。") and the slip and its
// line on the second line ("売上伝票　営業所 1　伝票No.45　2行目"); a header's value names its
// slip's first line of the rows. Null amounts read as 0, as on the screen. One statement over
// the selected rows; the caller rolls back.
#include "dao/Database.h"

namespace posting::LineValues {

// SalesTax, PurchasesTax: the lines' columns the month tax reads (amount, tax, tax class,
// billing month; a purchase line's supplier), for the posted lines whose month it recomputes.
enum class Table { Sales, Purchases, Receipts, Payments, SalesTax, PurchasesTax };

void refuseForeign(const dao::Database& db, Table table, const QString& where, const dao::Params& params = {},
                   const QString& join = QString());

}
