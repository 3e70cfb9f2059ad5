#pragma once
// Slip_prn: the delivery note (納品書) of a saved sales slip, printed through the print engine.
//
// One page layout for every style; Global::gSlipPrnSel holds the chosen style while it
// prints. The rows are the slip's Dud lines of the current office in line order: code, name,
// quantity, unit price and the amount as the slip screen shows it (an inclusive line with its
// tax). The last page ends with "税抜合計額", "消費税額" and "総合計額", the sums of the full
// stored values; a number wider than its column prints as "*".
//
// PrintSlip opens a print session with the printer dialog (print::Session): its Cancel prints
// nothing. PB().NoReduce is true during the run and false after it. Engine and database errors
// reach the caller.
#include <cstdint>

namespace Slip_prn {

// False when nothing was printed because the printer dialog was cancelled.
bool PrintSlip(int32_t aDno);

}
