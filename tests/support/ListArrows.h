#pragma once
// The arrows over a drop-down list that an entry screen walks with the keys: Down and Up move
// the focus on and back and never change the list's choice.
class QComboBox;

namespace guitest {

// With the focus on box (whose next and previous items take the focus): Down, Up back, Up,
// Down back, Down. Expects after each move away that the focus left the box and its choice
// stayed; the focus ends on the item after the box.
void walkArrowsAcross(QComboBox* box);

}
