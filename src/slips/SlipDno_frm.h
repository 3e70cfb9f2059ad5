#pragma once
// SlipDno_frm (伝票番号): the five running numbers of office 1 in Eig, whichever office is
// current: the next purchase, sales, payment, receipt and invoice numbers the screens offer.
// A plain form without the entry controller: Enter/Down go to the next box (the last to the
// confirmation field RecField), Up back, Esc closes without saving, F10 in a box or Enter in
// RecField saves and closes.
//
// Saving refuses a box whose text is not a slip number (Utility::parseSlipNo: 1 and up, digits
// only) with "伝票番号が不正です。", that box selected and nothing stored: a counter of 0 would
// make the slip screens offer a number they refuse. A missing row of office 1 shows
// "Eigマスターのエラーです。" on opening and again on saving, which then stores nothing.
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QLineEdit>

class SlipDno_frm : public ui::Form {
    Q_OBJECT
public:
    SlipDno_frm();

    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // 0..4 box labels, 5 "確認"
    ui::ControlArray<QLineEdit> ebox{"ebox"};
    QLineEdit* RecField = nullptr;
    ui::Lintel* message = nullptr;

    static const QString EigErrorMessage;

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift);
    void RecField_KeyDown(int& KeyCode, int Shift);

private:
    // True when stored (the screen is then closed).
    bool saveNumbers();
};
