/*
 * Selects and reads combo box entries by the numeric code each carries as user data.
 */
#include "shell/UtilityNames.h"

#include "shell/UtilityChoices.h"
#include "shell/UtilityLookups.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace Utility {

namespace {

// Makes the box a one-entry list showing `text` and carrying `code`, selected.
void setSingleItem(QComboBox* box, const QString& text, int32_t code)
{
    {
        // Hides the rebuilding from listeners; leaving the index at -1 makes the later step to 0 a
        // real change that they do see.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItem(text, int(code));
        box->setCurrentIndex(-1);
    }
    box->setCurrentIndex(0);
}

} // namespace

void selectByItemData(QComboBox* box, const Value& code)
{
    int found = -1;
    bool comparable = !code.isNull();
    double wanted = 0;
    if (comparable) {
        if (code.isText()) {
            // A code typed as text matches only when it is a number.
            bool ok = false;
            wanted = code.toText().trimmed().toDouble(&ok);
            comparable = ok;
        } else {
            wanted = code.toDouble();
        }
    }
    if (comparable) {
        for (int i = 0; i < box->count(); ++i) {
            // Compared as double, so 2.5 matches no entry. The first of several equal codes wins.
            if (box->itemData(i, Qt::UserRole).toInt() == wanted) {
                found = i;
                break;
            }
        }
    }
    // A null, non-numeric or unmatched code leaves -1, which clears the selection.
    box->setCurrentIndex(found);
}

Value cboxValue(const QComboBox* box)
{
    const int i = box->currentIndex();
    // No selection reads as 0, the same number as an entry whose code is 0.
    if (i < 0)
        return Value::int16(0);
    return Value::int32(box->itemData(i, Qt::UserRole).toInt());
}

bool cboxChosen(const QComboBox* box)
{
    // An empty list counts as chosen, since it offers nothing to pick.
    return box->count() == 0 || box->currentIndex() >= 0;
}

void setKakeItem(QComboBox* box, const QString& kind, int32_t kakeType)
{
    QString text;
    // Type 0 depends on kind; any other type shows 現金 but keeps its own number as the code.
    if (kakeType == 0)
        text = kind == "URI" ? QStringLiteral("売掛") : QStringLiteral("買掛");
    else
        text = QStringLiteral("現金");
    setSingleItem(box, text, kakeType);
}

} // namespace Utility
