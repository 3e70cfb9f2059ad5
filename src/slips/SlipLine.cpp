/*
 * Supplies the blank and the inserted state of a slip line, the test whether a line counts, and
 * the captions for tax classes and tax notices.
 */
#include "slips/SlipLine.h"

#include "common/UtilityValues.h"

namespace slips {

bool SlipLine::used() const { return Utility::hasValue(Value(HinCode)); }

SlipLine SlipLine::empty() { return SlipLine(); }

SlipLine SlipLine::inserted()
{
    SlipLine l;
    const QString zero = QStringLiteral("0");
    // The kind stays -1 and the product code blank, so an inserted line still has to be given
    // both.
    l.Suu = l.STanka = l.SGaku = l.UTanka = l.UGakuText = zero;
    return l;
}

QString taxClassCaption(int zeiFlag)
{
    switch (zeiFlag) {
    case 1: return QStringLiteral("外  税");
    case 2: return QStringLiteral("内  税");
    case 3: return QStringLiteral("非課税");
    case 4: return QStringLiteral("別計算");
    default: return QString();
    }
}

QString taxNoticeCaption(int zeituuchi)
{
    switch (zeituuchi) {
    case 1: return QStringLiteral("請求書毎");
    case 2: return QStringLiteral("納品書毎");
    case 3: return QStringLiteral("明細毎");
    case 4: return QStringLiteral("免税");
    // An unknown notice gets a visible text, where taxClassCaption leaves an unknown class blank.
    default: return QStringLiteral("未定義");
    }
}

}
