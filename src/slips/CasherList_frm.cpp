/*
 * Gives the shared pick list its two columns; callers add rows.
 */
#include "slips/CasherList_frm.h"

CasherList_frm::CasherList_frm()
{
    setColumns({QStringLiteral("番号"), QStringLiteral("日付")}, {800, 2500}, 240);
}
