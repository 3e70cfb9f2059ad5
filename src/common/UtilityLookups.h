#pragma once
// Code lookups and list fillers (module options): small questions about master rows by code and
// combo boxes filled with the rows of a master table. Each call runs one query on dbAccess::gDB
// with the codes bound as parameters and closes it; nothing is cached. Database errors reach the
// caller; a missing row is answered with the value given per function.
//
// A filled combo entry carries the row's Code as item data (Qt::UserRole, an int). Every filler
// empties the box first and leaves nothing selected (index -1); emptying and filling raise no
// index change.
#include "runtime/Value.h"

#include <QString>
#include <cstdint>
#include <vector>

class QComboBox;

namespace options {

// The code tables that a lookup may name (each has Code and Namae): Tbn, Sbn, Hbn, Cku, Chi,
// Tan, Tor, Sir. Returns the table's own spelling for a name in any letter case; throws
// std::invalid_argument for any other name, so no caller's text reaches the statement.
QString codeTableName(const QString& table);

// --- Lookups -----------------------------------------------------------------------------

// The customer's category Tor.TbnCode; 0 when the customer is missing (or the field is Null).
int32_t getTbnCode(int32_t torCode);
// The supplier's category Sir.SbnCode; 0 when the supplier is missing.
int32_t getSbnCode(int32_t sirCode);
// The Namae of the row of `table` (see codeTableName) with that Code, Null as "";
// " " when there is no such row.
QString getNamae(const QString& table, int32_t code);
// The destination's Namae; an empty or Null name and a missing destination give " ".
// (Destination codes run to six digits, so the code is 32-bit like everywhere else.)
QString getNouNamae(int32_t torCode, int32_t nouCode);
// A destination row's Namae as getNouNamae gives it.
QString nouNamaeText(const Value& namae);
// The destination's store name Tenmei; empty or Null gives " "; " " when missing.
QString getNouTenmei(int32_t torCode, int32_t nouCode);
// Label of a destination for ledger heads: Namae followed by the trimmed Tenmei, the whole
// trimmed, " " when that is empty, cut to its first 20 characters; " " when missing.
QString getNouLabel(int32_t torCode, int32_t nouCode);
// True when the destination's SeiFlag is 2 (billed separately); False when 1 or missing.
bool isNouSeparate(int32_t torCode, int32_t nouCode);
// True when the customer has at least one delivery destination.
bool hasNou(int32_t torCode);

// --- List fillers ------------------------------------------------------------------------

// Empties the box and adds one entry per row of `statement` (a statement of the program, never
// user text; values go in `params`): text = the field `textField` (Null as ""), item data = the
// field `codeField` (Null as 0). Nothing selected afterwards.
void listFromSql(QComboBox* box, const QString& statement, const QString& textField,
                 const QString& codeField, const std::vector<Value>& params = {});

// Tbn, Sbn, Tan, Cku, Chi in code order: text Namae, item data Code.
void listTbn(QComboBox* box);
void listSbn(QComboBox* box);
void listTan(QComboBox* box);
void listCku(QComboBox* box);
void listChi(QComboBox* box);
// Customers (suppliers) of the category in reading order; category 0 lists all of them.
void listTor(int16_t category, QComboBox* box);
void listSir(int16_t category, QComboBox* box);
// As listTor, the text being Namae (Null as ""), then "･" and Tenmei as stored when the
// trimmed Tenmei is not empty.
void listTorTenmei(int16_t category, QComboBox* box);

} // namespace options
