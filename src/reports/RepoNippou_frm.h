#pragma once
// Totals by product: the sales lines (mode "Uri") or the purchase lines (any other mode) of
// a date range, one row per product with quantity, amount and average unit price, optionally
// for one customer or supplier. Shown, printed and exported through the grid report helper.
#include "dao/Recordset.h"
#include "print/GRD.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QDate>
#include <QLineEdit>
#include <QString>

class QLabel;
class QPushButton;
namespace ui {
class Grid;
class Lintel;
}

class RepoNippou_frm : public ui::Form, public print::GridOwner {
    Q_OBJECT
public:
    RepoNippou_frm();

    // "@0": the product code without leading zeros; "@1": amount / quantity (0 without one).
    Value alpha(int16_t index) override;

    static const QString NothingMessage;   // "対象がありません。"

    ui::ControlArray<QLineEdit> ebox{QStringLiteral("ebox")};
    ui::Lintel* Title = nullptr;
    ui::Lintel* message = nullptr;
    ui::Lintel* dateCaption = nullptr;
    ui::Lintel* partnerCaption = nullptr;
    QLabel* weekdays = nullptr;
    QLabel* weekdaye = nullptr;
    QLabel* sTorNamae = nullptr;
    QPushButton* Command = nullptr;
    ui::Grid* List = nullptr;

    QString myMode;
    print::GRD& grd() { return grd_; }

    // The report's title by mode: "商品別売上集計" or "商品別仕入集計".
    QString title() const;
    // The period text printed under the title: of the last refresh while the grid shows it,
    // else of the boxes.
    QString periodText() const;

    void refreshList();
    // The list's statement: the first day, the day after the last, then the partner's code
    // with onePartner.
    static QString listSql(bool sales, bool onePartner);
    void printList();
    void exportExcel();
    void resetScreen();

private:
    bool sales() const { return myMode == QStringLiteral("Uri"); }
    void setDefaults();
    void funcKey(int keyCode);
    void ebox_KeyDown(int index, int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);
    void Command_Click();

    print::GRD grd_;
    dao::Recordset data_;   // the last totals; GRD keeps referring to it
    bool shown_ = false;    // the grid holds the totals of shownStart_..shownEnd_
    QDate shownStart_, shownEnd_;
};
