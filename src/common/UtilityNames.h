#pragma once
// Combo-box idiom of the whole program, small lookups by code and the postal-code lookup.
//
// Combo boxes: every entry carries the code of the row or choice it shows as its item data
// (Qt::UserRole, an int). A screen stores the item data of the selected entry (cboxValue) and
// shows a stored code by selecting the entry with that item data (selectByItemData).
//
// Every lookup runs its own query on dbAccess::gDB with the codes as bound parameters and
// closes it before returning. Apart from zipToAddress, database errors reach the caller.
#include "runtime/Value.h"

#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;

namespace Utility {

// --- Combo boxes -------------------------------------------------------------------------

// Selects the first entry whose item data equals the code (compared as numbers). No match, an
// empty list, a Null code or a code that is not a number: nothing is selected (index -1).
void selectByItemData(QComboBox* box, const Value& code);
// The item data of the selected entry as a 32-bit integer; 0 (16-bit) when nothing is selected.
Value cboxValue(const QComboBox* box);
// True when an entry is selected or the list is empty.
bool cboxChosen(const QComboBox* box);

// The one-entry boxes below empty the box without an index change and raise one
// currentIndexChanged(0) when they select their entry.

// Empties the box; when `table` has a row with that Code: one entry with its Namae (Null as ""),
// item data = the code, selected. Otherwise the box stays empty, nothing selected.
// `table` must be one of the code tables (Tbn, Sbn, Hbn, Cku, Chi, Tan, Tor, Sir, any letter
// case); any other name throws std::invalid_argument before the box is touched.
void setNamaeItem(QComboBox* box, const QString& table, int32_t code);
// As setNamaeItem on Tor, the text being Namae, then "･" and Tenmei (untrimmed) when the
// trimmed Tenmei is not empty.
void setTorItem(QComboBox* box, int32_t torCode);
// One selected entry carrying the transaction type: type 0 gives "売掛" for kind "URI" and
// "買掛" for any other kind; any other type gives "現金".
void setKakeItem(QComboBox* box, const QString& kind, int32_t kakeType);

// --- Lookups -----------------------------------------------------------------------------

// The Namae of the product whose Code equals `code` as given (callers pass the stored
// 13-character form, see padCode13), Null as ""; "NoMatch" when there is no such product.
QString getHinNamae(const QString& code);
// The stored form of a product code as a code box holds it. Blanks after the code mean nothing
// ("AB-1 " is AB-1; full-width blanks are text, as in trimBlanks), yet a product an earlier
// version stored with them ('ZZ-9 ') stays the one its code names. In this order: the code as
// it is when a product is stored so (a pick from the lookup window, a recalled line); the code
// without its trailing blanks when a product is stored so; a product stored as that code with
// blanks after it; else the code without its trailing blanks, for a product not stored yet.
// Always in padCode13's form; leading blanks are kept, a NUL (pasted) is dropped.
QString hinCodeOf(const QString& boxText);
// The SeiFlag field of the delivery destination (customer, destination), as stored;
// 1 when there is no such destination.
Value getSeiFlag(int32_t torCode, int32_t nouCode);
// True when the customer has at least one delivery destination.
bool torHasNou(int32_t torCode);

// --- Postal codes ------------------------------------------------------------------------

// What the lookup window answered: whether a row was picked, and the picked address.
struct LookupPick {
    bool picked = false;
    QString value;
};
// The postal lookup chooser: shows the lookup window for `table` ("Zip" or "Zip7") narrowed to
// `code` modally and answers the pick. The lookup window connects itself here; while nothing
// is connected no window opens and the answer is "no pick".
using PostalChooser = std::function<LookupPick(const QString& table, const QString& code)>;
// Installs the chooser; returns the one it replaces (tests restore it). An empty function
// disconnects.
PostalChooser setPostalChooser(PostalChooser chooser);

// The address of a postal code: a code of at most five characters (trimmed) is looked up in
// Zip, a longer one in Zip7, comparing the codes as numbers. No row gives ""; one row its Addr
// trimmed; several rows open the chooser and give the picked address trimmed, or "" without a
// pick. Any failure (an empty code, a code that is not a number, a database error) gives "".
QString zipToAddress(const QString& code);

} // namespace Utility
