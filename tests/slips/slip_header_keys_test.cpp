// The slip header's lists by their keypad codes, and header keys typed ahead of the screen: the
// trade type takes 1 for credit and 2 for cash; codes and texts sent with no pause land in the
// items they were typed for, and F10 stores them.
#include "SlipLinesFixture.h"

#include "support/TypeAhead.h"

namespace {

using namespace ui::key;

class SlipHeaderKeys : public SlipLines {
protected:
    // A new slip of the kind for its partner with one line; the slip number it will get.
    int begin(const char* kind)
    {
        const bool sales = QLatin1String(kind) == QLatin1String("Dur");
        start(kind, sales ? 7 : 5, sales ? 1 : 0);
        product(0, QStringLiteral("12"));
        return s->ebox(0)->text().trimmed().toInt();
    }
    static int stored(const char* kind, const char* field, int dno)
    {
        return dbAccess::gDB
            .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE Dno = ?").arg(QLatin1String(field), QLatin1String(kind)),
                    {Value(dno)})
            .toLong();
    }
};

TEST_F(SlipHeaderKeys, TradeTypeByKeypadCode)
{
    struct Case {
        const char* kind;
        int code;          // keypad digit typed before Enter
        const char* shown;  // the entry chosen ("" none)
        int kubun;         // stored: 0 credit, 1 cash
    };
    const Case cases[] = {
        {"Dur", 1, "売掛", 0}, {"Dur", 2, "現金", 1}, {"Dur", 9, "", 0},
        {"Dsr", 1, "買掛", 0}, {"Dsr", 2, "現金", 1}, {"Dsr", 3, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.code));
        dialogs.clear();
        const int dno = begin(c.kind);
        s->cbox(3)->setFocus();
        guitest::flush();
        s->cbox(3)->setCurrentIndex(c.kubun == 0 ? 1 : 0);   // the other entry, so the code must choose
        guitest::sendKey(Numpad0 + c.code);
        guitest::sendKey(Enter);
        EXPECT_EQ(s->cbox(3)->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(focus(), s->cbox(4));
        guitest::sendKey(F10);
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u'|').toStdString();
        EXPECT_EQ(stored(c.kind, "Kubun", dno), c.kubun);
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(SlipHeaderKeys, HeaderKeysTypedAheadLandWhereTheyWereTyped)
{
    const int dno = begin("Dsr");
    s->cbox(1)->setFocus();   // the supplier chosen; from there on at full speed
    guitest::flush();
    // to the trade type, cash; to the staff, 佐藤; to the bill number, to the memo
    TypeAhead()
        .key(Enter).key(Numpad0 + 2).batch()
        .key(Enter).key(Numpad0 + 2).batch()
        .key(Enter).key(Enter).text("E").batch()
        .text("IGHT").key(Enter)
        .send();
    EXPECT_EQ(s->cbox(3)->currentText(), QStringLiteral("現金"));
    EXPECT_EQ(s->cbox(4)->currentText(), QStringLiteral("佐藤"));
    EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("EIGHT"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u'|').toStdString();
    EXPECT_EQ(stored("Dsr", "Kubun", dno), 1);
    EXPECT_EQ(stored("Dsr", "TanCode", dno), 2);
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT Tekiyo FROM Dsr WHERE Dno = ?"), {Value(dno)}).toText(),
              QStringLiteral("EIGHT"));
}

}
