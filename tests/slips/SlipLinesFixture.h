#pragma once
// The slip screen with products, special prices and a slip started for a partner, for
// driving the line rows with real keys.
#include "SlipScreenFixture.h"

#include "common/UtilityNames.h"

class SlipLines : public SlipScreen {
protected:
    void SetUp() override
    {
        SlipScreen::SetUp();
        exec("INSERT INTO Hin (Code, Namae, ZeiFlag, UTanka, STanka) VALUES "
             "('0000000000012', '十二番 ', 1, 5000000, 3000000), ('AB-1', '英字品', 2, 11000000, 8000000), "
             "('0000000000034', '三十四', 3, 2000000, 1000000)");
        exec("INSERT INTO Tka (TorCode, HinCode, Tanka) VALUES (7, '0000000000012', 4500000), "
             "(7, '0000000000034', NULL)");
        exec("INSERT INTO Nka (TorCode, NouCode, HinCode, Tanka) VALUES (7, 2, '0000000000012', 4200000)");
        exec("INSERT INTO Ska (SirCode, HinCode, Tanka) VALUES (5, '0000000000012', 2800000)");
    }

    // A new slip of the kind for the partner (and destination), the focus in row 0's kind box.
    void start(const char* kind, int partner, int destination = 0)
    {
        open(kind);
        slipNo(QString());
        s->cbox(1)->setFocus();
        guitest::flush();
        Utility::selectByItemData(s->cbox(1), Value(partner));
        guitest::sendKey(ui::key::Enter);
        if (destination)
            Utility::selectByItemData(s->cbox(2), Value(destination));
        row(0);
    }
    // Focus to row r's kind box.
    void row(int r)
    {
        s->fKubun(r)->setFocus();
        guitest::flush();
    }
    // Enter in the kind box, then the code typed and Enter.
    void product(int r, const QString& code)
    {
        row(r);
        guitest::sendKey(ui::key::Enter);
        guitest::typeText(code);
        guitest::sendKey(ui::key::Enter);
    }
    // Focus into a box (its got-focus handler runs), the text typed over it.
    void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        guitest::flush();
        box->selectAll();
        guitest::typeText(text);
    }
    QString total(int label) const { return s->Label(label)->text().trimmed(); }
};
