// The slip pick list: F6 in the slip number box picks a customer, then one of its slips of
// the current office, newest first; Enter loads it, Esc and an empty list change nothing; the
// grid's columns follow the screen scale.
#include "SlipScreenFixture.h"

#include "slips/SlipList_frm.h"

namespace {

using namespace ui::key;

class SlipPickList : public SlipScreen {
protected:
    void SetUp() override
    {
        SlipScreen::SetUp();
        header("Dur", 3, QDate(2024, 5, 1), 7, 0, 1, QStringLiteral("古い"));
        header("Dur", 4, QDate(2024, 5, 9), 7, 0, 1, QStringLiteral("新しい"));
        header("Dur", 6, QDate(2024, 5, 9), 7, 0);
        header("Dur", -5, QDate(2024, 5, 20), 7, 0);             // a reversal
        header("Dur", 9, QDate(2024, 5, 21), 7, 0, 2);           // another office
        header("Dur", 8, QDate(2024, 5, 22), 8, 0);              // another customer
        line("Dud", 4, 1, QStringLiteral("0000000000044"), 1, 10, 10, 1, 1);
        open("Dur");
    }
    // F6 in the slip number box; the first customer (7) is picked in the lookup window, then
    // `inList` runs in the pick list.
    void pickFrom(std::function<void(SlipList_frm*)> inList)
    {
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        guitest::whenModal([inList](QWidget*) {
            guitest::whenModal([inList](QWidget* w) { inList(qobject_cast<SlipList_frm*>(w)); });
            guitest::sendKey(Enter);
        });
        guitest::sendKey(F6);
    }
    static QStringList column(SlipList_frm* l, int col)
    {
        QStringList out;
        for (int r = 1; r < l->List->rows(); ++r)
            out << l->List->textMatrix(r, col);
        return out;
    }
};

TEST_F(SlipPickList, ListsTheCustomersSlipsOfTheOfficeNewestFirstAndEnterLoads)
{
    QStringList numbers, dates, memos;
    pickFrom([&](SlipList_frm* l) {
        ASSERT_NE(l, nullptr);
        numbers = column(l, 0);
        dates = column(l, 1);
        memos = column(l, 2);
        guitest::sendKey(Right);   // the column stays 0
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("     6"), QStringLiteral("     4"), QStringLiteral("     3")}));
    EXPECT_EQ(dates.at(1), QStringLiteral("2024 / 5 / 9 木曜"));
    EXPECT_EQ(memos.at(1), QStringLiteral("新しい"));
    EXPECT_EQ(s->model.shownDno, 4);
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("44"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipList_frm>());
}

TEST_F(SlipPickList, EscOrAnEmptyListChangesNothing)
{
    s->ebox(0)->setText(QStringLiteral("77"));
    pickFrom([](SlipList_frm*) { guitest::sendKey(Escape); });
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("77"));
    EXPECT_EQ(s->model.shownDno, 0);

    // Customer 9 has no slip: one empty row, Enter there answers nothing.
    exec("DELETE FROM Dur WHERE TorCode = 7");
    exec("UPDATE Tor SET kana = 'ﾝ' WHERE Code = 7");
    exec("UPDATE Tor SET kana = 'ﾝ' WHERE Code = 8");
    int rows = 0;
    pickFrom([&](SlipList_frm* l) {
        rows = l->List->rows();
        guitest::sendKey(Enter);
    });
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("77"));
    EXPECT_EQ(s->model.shownDno, 0);
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // Esc in the lookup window: no pick list at all.
    bool listShown = false;
    guitest::whenModal([&](QWidget*) {
        guitest::whenModal([&](QWidget* w) { listShown = qobject_cast<SlipList_frm*>(w) != nullptr; }, 300);
        guitest::sendKey(Escape);
    });
    ASSERT_TRUE(guitest::showAndActivate(s));
    s->ebox(0)->setFocus();
    guitest::flush();
    guitest::sendKey(F6);
    guitest::flush();
    EXPECT_FALSE(listShown);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("77"));
}

TEST_F(SlipPickList, ColumnsAndRowsFollowTheScreenScale)
{
    Global::gScale = Currency(3) / Currency(2);
    auto* l = ui::FormRegistry::load<SlipList_frm>();
    l->addRow({QStringLiteral("1"), QString(), QString()}, 240);
    EXPECT_EQ(l->List->colWidthTwips(0), 900);
    EXPECT_EQ(l->List->colWidthTwips(1), 3300);
    EXPECT_EQ(l->List->colWidthTwips(2), 4350);
    EXPECT_EQ(l->List->rowHeightTwips(0), 540);
    EXPECT_EQ(l->List->rowHeightTwips(1), 360);
    EXPECT_DOUBLE_EQ(l->List->fontSize(), 13.5);
    EXPECT_EQ(l->List->textMatrix(0, 2), QStringLiteral("適用"));
}

}
