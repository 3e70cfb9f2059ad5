// Every drop-down list the keyboard reaches on the slip screen and the receipt and payment
// screen (the header lists and the first row's kind): Down and Up move on to the next or the
// previous item and never change the list they leave; F10 after them stores the choice the list
// showed.
#include "SlipLinesFixture.h"

#include "slips/Cashier_frm.h"
#include "support/ListArrows.h"

#include <functional>

namespace {

using namespace ui::key;

enum class Kind { Sales, Purchases, Receipts, Payments };

const char* kindName(Kind k)
{
    static const char* const names[] = {"sales", "purchases", "receipts", "payments"};
    return names[int(k)];
}

class SlipLists : public SlipLines {
protected:
    void SetUp() override
    {
        SlipLines::SetUp();
        Global::gWareki = 0;
        Global::gCashDate = QDateTime(QDate(2024, 6, 3), QTime());
        exec("UPDATE Eig SET DnyNo = 20, DshNo = 7 WHERE Code = 1");
        // A third entry in the lists that have two, so that a middle one can be chosen.
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (3, 'ｳ', '通販')");
        exec("INSERT INTO Sbn (Code, kana, Namae) VALUES (2, 'ｲ', '商社'), (3, 'ｳ', '工場')");
        exec("INSERT INTO Tan (Code, kana, Namae) VALUES (3, 'ｳ', '鈴木')");
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, HsuType, Hsu, Sime, SimeFlag, Zeituuchi, TanCode) "
             "VALUES (7, 1, 'ｳ', '七問屋', 1, 1, 10, 1, 2, 2)");
        exec("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, Tenmei, SeiFlag) VALUES (7, 3, '第三倉庫', '三倉', '南', 1)");
        exec("UPDATE Nou SET SeiFlag = 2");   // billed separately: the receipt screen offers them
    }

    // A new slip of the kind with its partner (and destination) and one line typed with keys.
    EntryHost* begin(Kind k)
    {
        switch (k) {
        case Kind::Sales:
        case Kind::Purchases:
            start(k == Kind::Sales ? "Dur" : "Dsr", k == Kind::Sales ? 7 : 5, k == Kind::Sales ? 1 : 0);
            product(0, QStringLiteral("12"));
            return s;
        case Kind::Receipts:
        case Kind::Payments:
            break;
        }
        Global::gMode = k == Kind::Receipts ? QStringLiteral("Dny") : QStringLiteral("Dsh");
        cash = ui::FormRegistry::load<Cashier_frm>();
        if (!guitest::showAndActivate(cash))
            return nullptr;
        focusOn(cash->ebox(0));
        guitest::sendKey(Enter);   // the next number
        focusOn(cash->cbox(1));
        if (cash->cbox(1)->count() == 0) {
            guitest::sendKey(Up);   // leaving the category fills the partners
            guitest::sendKey(Enter);
        }
        Utility::selectByItemData(cash->cbox(1), Value(k == Kind::Receipts ? 7 : 5));
        guitest::sendKey(Enter);
        if (k == Kind::Receipts)
            cash->cbox(3)->setCurrentIndex(0);
        focusOn(cash->dKubun(0));
        cash->dKubun(0)->setCurrentIndex(0);
        guitest::sendKey(Enter);
        guitest::sendKey(Enter);
        guitest::typeText(QStringLiteral("1000"));
        guitest::sendKey(Enter);
        return cash;
    }
    static void focusOn(QWidget* w)
    {
        w->setFocus();
        guitest::flush();
    }

    Cashier_frm* cash = nullptr;
};

TEST_F(SlipLists, ArrowsMoveOnAndLeaveTheChoiceWhichF10Stores)
{
    using List = std::function<QComboBox*(EntryHost*)>;
    auto header = [](int i) -> List { return [i](EntryHost* f) { return f->cbox(i); }; };
    const List slipKind = [](EntryHost* f) { return static_cast<Slip_frm*>(f)->fKubun(0); };
    const List cashKind = [](EntryHost* f) { return static_cast<Cashier_frm*>(f)->dKubun(0); };
    struct Case {
        Kind kind;
        const char* list;
        List box;
        const char* stored;   // SELECT ..., the slip number bound
    };
    const Case cases[] = {
        {Kind::Sales, "category", header(0), "TbnCode FROM Dur WHERE Dno = ?"},
        {Kind::Sales, "partner", header(1), "TorCode FROM Dur WHERE Dno = ?"},
        {Kind::Sales, "destination", header(2), "NouCode FROM Dur WHERE Dno = ?"},
        {Kind::Sales, "trade type", header(3), "Kubun FROM Dur WHERE Dno = ?"},
        {Kind::Sales, "staff", header(4), "TanCode FROM Dur WHERE Dno = ?"},
        {Kind::Sales, "line kind", slipKind, "Kubun FROM Dud WHERE Dno = ? AND Eda = 1"},
        {Kind::Purchases, "category", header(0), "SbnCode FROM Dsr WHERE Dno = ?"},
        {Kind::Purchases, "partner", header(1), "SirCode FROM Dsr WHERE Dno = ?"},
        {Kind::Purchases, "trade type", header(3), "Kubun FROM Dsr WHERE Dno = ?"},
        {Kind::Purchases, "staff", header(4), "TanCode FROM Dsr WHERE Dno = ?"},
        {Kind::Receipts, "category", header(0), "TbnCode FROM Dny WHERE Dno = ?"},
        {Kind::Receipts, "partner", header(1), "TorCode FROM Dny WHERE Dno = ?"},
        {Kind::Receipts, "destination", header(3), "NouCode FROM Dny WHERE Dno = ?"},
        {Kind::Receipts, "staff", header(2), "TanCode FROM Dny WHERE Dno = ?"},
        {Kind::Receipts, "row kind", cashKind, "Kubun FROM Dny WHERE Dno = ? AND Eda = 1"},
        {Kind::Payments, "category", header(0), "SbnCode FROM Dsh WHERE Dno = ?"},
        {Kind::Payments, "partner", header(1), "SirCode FROM Dsh WHERE Dno = ?"},
        {Kind::Payments, "staff", header(2), "TanCode FROM Dsh WHERE Dno = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.list);
        dialogs.clear();
        EntryHost* f = begin(c.kind);
        ASSERT_NE(f, nullptr);
        QComboBox* box = c.box(f);
        ASSERT_TRUE(box->isVisible());
        ASSERT_GE(box->count(), 1);
        // A middle entry where there is one; else the first, which Down would change.
        const int choice = box->count() >= 3 ? box->count() / 2 : 0;
        box->setCurrentIndex(choice);
        // what is stored: the entry's code, or its position where it carries none (the trade
        // type stores its position: 0 credit, 1 cash)
        const bool byPosition = !box->itemData(choice).isValid() || QLatin1String(c.list) == QLatin1String("trade type");
        const int want = byPosition ? choice : box->itemData(choice).toInt();
        const int dno = f->ebox(0)->text().trimmed().toInt();

        guitest::walkArrowsAcross(box);

        guitest::sendKey(F10);
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u'|').toStdString();
        EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT ") + QLatin1String(c.stored), {Value(dno)}).toLong(), want);
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

}
