#pragma once
// The screen of a partner-month list (reports/PartnerMonthList.h): month and closing-day boxes,
// 15 rows with a scroll bar, the totals row, and F1 clear, F9 print, F10 export.
// Zandaka_frm (the balance lists) and RepoSales_frm (the sales and purchase lists) are it with
// their own columns. The mode ("Uza" customers, "Kza" suppliers) is gMode at load and holds
// while the screen stays loaded.
#include "print/PB.h"
#include "reports/PartnerMonthList.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <vector>

class PartnerMonthScreen : public ui::Form, public print::Caller {
    Q_OBJECT
public:
    explicit PartnerMonthScreen(reports::ListKind kind);

    const QString& myMode() const { return myMode_; }
    reports::PartnerMonthList& list() { return list_; }

    // The print engine's computed columns, answered by the list on its printed row.
    Value alpha(int16_t index) override;

    ui::ControlArray<QLineEdit> ebox{"ebox"};
    ui::ControlArray<ui::Lintel> Label{"Label"};
    QPushButton* Command;
    ui::Lintel* Title;
    ui::ControlArray<ui::Lintel> Label1{"Label1"};
    ui::ControlArray<QLabel> hCode{"hCode"};
    ui::ControlArray<QLabel> TorName{"TorName"};
    ui::ControlArray<QLabel> zenkai{"zenkai"};
    ui::ControlArray<QLabel> nyukin{"nyukin"};
    ui::ControlArray<QLabel> kurikosi{"kurikosi"};
    ui::ControlArray<QLabel> uriage{"uriage"};
    ui::ControlArray<QLabel> henpin{"henpin"};
    ui::ControlArray<QLabel> zei{"zei"};
    ui::ControlArray<QLabel> hTotal{"hTotal"};
    ui::ControlArray<QLabel> Total{"Total"};
    QScrollBar* Bar;
    QPushButton* ScrClr;
    QPushButton* PrintBtn;
    QPushButton* DoExcel;

    // The row controls of this screen's columns, in column order.
    const std::vector<ui::ControlArray<QLabel>*>& rowColumns() const { return rows_; }

    void Command_Click();
    void DoExcel_Click();

private:
    void showPage(int pos);
    void clearDisplay();
    void doFuncKey(int& keyCode);
    void printList();
    void ebox_KeyDown(int index, int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);
    void Bar_KeyDown(int& keyCode, int shift);
    void PrintBtn_KeyDown(int& keyCode, int shift);

    QString myMode_;
    reports::PartnerMonthList list_;
    std::vector<ui::ControlArray<QLabel>*> rows_;
};
