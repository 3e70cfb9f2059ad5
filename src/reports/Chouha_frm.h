#pragma once
// Sales analysis by staff: the sales lines of the current office over a date range (by the
// slip header), summed per staff member and line kind into the work table MeiT, with cost,
// gross profit and margin. MeiT keeps the last run; the display and the print read it.
#include "print/PB.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QDate>
#include <QLineEdit>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
namespace dao {
class Recordset;
}
namespace ui {
class Grid;
class Lintel;
}

namespace chouha {
// Empties MeiT and fills it with one row per staff code of the office's sales slips dated
// start..end, in one transaction. False when no slip line was found (MeiT then stays empty).
bool collect(const QDate& start, const QDate& end, int16_t office);
// collect's statement: start, the day after end, office.
extern const QString CollectSql;
// The statement of the display and the print for the order box's item data: 2 by UGaku
// (largest first, then by code), anything else by code.
QString orderSql(int itemData);
// Margin in percent: arari / net x 100, 0 when net is 0.
Currency margin(Currency arari, Currency net);
}

class Chouha_frm : public ui::Form, public print::Caller {
    Q_OBJECT
public:
    Chouha_frm();

    // "@0": the net sales (UGaku + HGaku + NGaku + KGaku) of the printed row.
    Value alpha(int16_t index) override;

    static const QString NoSlipsMessage;    // "対象の伝票がありません。"
    static const QString NothingMessage;    // "対象がありません。"

    ui::ControlArray<QLineEdit> ebox{QStringLiteral("ebox")};
    QComboBox* cbox = nullptr;
    QPushButton* Command = nullptr;
    ui::Grid* List = nullptr;
    ui::Lintel* Title = nullptr;
    ui::Lintel* message = nullptr;
    QLabel* weekdays = nullptr;
    QLabel* weekdaye = nullptr;
    QString myMode;

    void collectMeiT();
    void showMeiT();
    void printList();
    void exportExcel();
    void setDefaults();

private:
    QString orderStatement() const;
    void funcKey(int keyCode);
    void ebox_KeyDown(int index, int& keyCode, int shift);
    void cbox_KeyDown(int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);
    void List_KeyDown(int& keyCode, int shift);

    dao::Recordset* printRs_ = nullptr;
};
