// Lookups by code, list fillers and the postal-code lookup against a fresh working folder.
#include "dao/Database.h"
#include "common/Utility.h"
#include "common/dbAccess.h"
#include "support/TempWorkFolder.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Text and code of one row. The unnamed namespace keeps this type and its helpers local to this
// source file, so equal names in another test file cannot clash when linking.
struct Entry {
    QString text;
    int data;
    bool operator==(const Entry& o) const { return text == o.text && data == o.data; }
};

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" " << e.data;
}

// Missing item data reads as 0 here without a failure, so an expected code of 0 would not prove
// that a code was set.
std::vector<Entry> entries(const QComboBox& box)
{
    std::vector<Entry> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back({box.itemText(i), box.itemData(i, Qt::UserRole).toInt()});
    return out;
}

// Writes through the same global connection that the lookups read, so the working folder must be
// open before the first call.
void exec(const QString& sql, const dao::Params& params = {})
{
    dbAccess::gDB.execute(sql, params);
}

// A box that already holds a selected entry, to show that fillers start afresh.
void preload(QComboBox& box)
{
    // No fixture row has code 999, so a leftover entry shows at once in a compared list. The
    // selection gives a filler that must end at -1 something to undo.
    box.addItem("stale", 999);
    box.setCurrentIndex(0);
}

// SetUp runs before each test with a new folder, so a test may delete or update rows, as
// FillersOnAnEmptyTable does with Tor, without affecting the next one.
class MasterLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        // Needs gDB open, so it follows folder.open(). The rows below belong to this one
        // transaction and are kept by the commit at the end; a new row has to go before that
        // commit.
        dao::Transaction rows(dbAccess::gDB);
        const Value null = Value::null();
        // Code 2 is inserted before 1, and kana order would be 1, 3, 2, so neither insertion order
        // nor kana order can pass for the expected code order 1, 2, 3. Code 3 has a Null name.
        for (const char* t : {"Tbn", "Sbn", "Hbn", "Cku", "Chi", "Tan"}) {
            const QString table(t);
            exec("INSERT INTO " + table + " (Code, kana, Namae) VALUES (2, 'ﾆ', ?)",
                 {Value(table + "二")});
            exec("INSERT INTO " + table + " (Code, kana, Namae) VALUES (1, 'ｲ', ?)",
                 {Value(table + "一")});
            exec("INSERT INTO " + table + " (Code, kana, Namae) VALUES (3, 'ｻ', ?)", {null});
        }
        // Customers: kana order differs from code order.
        addTor(10, 3, "ｳ", "東商事", "本店");
        // Kana order is 20, 30, 10, 40. The store names cover a plain text (10), a single blank
        // (20), a leading blank (30) and Null (40), which decide whether and how a name is
        // extended.
        addTor(20, 5, "ｱ", "西商会", " ");
        addTor(30, 5, "ｲ", "南物産", " 駅前店");
        addTor(40, 0, "ｴ", null, null);
        addSir(7, 3, "ｶ", "北仕入");
        addSir(8, 4, "ｷ", "中仕入");

        // The destinations of customer 10 cover a store name with blanks around it, all blank, all
        // Null, and a name too long for a label. Customers 30 and 40 get none, which the tests for
        // an empty list rely on.
        addNou(10, 1, "山田商店", " 本店 ", "ﾔﾏﾀﾞ", 2);
        addNou(10, 2, " ", " ", " ", 1);
        addNou(10, 3, null, null, null, null);
        addNou(10, 4, "とても長い納入先の名前でございます", "駅前通り店", "ﾅｶﾞｲ", 1);
        addNou(20, 1, "西の一", "", "ﾆｼ", 1);

        // Numeric product codes are stored as text padded with zeros to 13 characters, other codes
        // as they are. The third row has a name of Null, which must not be taken for a missing
        // product.
        exec("INSERT INTO Hin (Code, Namae) VALUES ('0000000000123', '鉛筆')");
        exec("INSERT INTO Hin (Code, Namae) VALUES ('ABC-1', '消しゴム')");
        exec("INSERT INTO Hin (Code, Namae) VALUES ('0000000000124', NULL)");
        rows.commit();
    }

    void addTor(int code, int tbn, const char* kana, const Value& namae, const Value& tenmei)
    {
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei) VALUES (?, ?, ?, ?, ?)",
             {Value(code), Value(tbn), Value(kana), namae, tenmei});
    }
    void addSir(int code, int sbn, const char* kana, const char* namae)
    {
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae) VALUES (?, ?, ?, ?)",
             {Value(code), Value(sbn), Value(kana), Value(namae)});
    }
    // Names and flag come as Value so that a row can hold Null as well as a blank or an empty
    // text.
    void addNou(int tor, int code, const Value& namae, const Value& tenmei, const Value& ryaku,
                const Value& seiFlag)
    {
        exec("INSERT INTO Nou (TorCode, Code, Namae, Tenmei, Ryaku, SeiFlag) VALUES (?, ?, ?, ?, ?, ?)",
             {Value(tor), Value(code), namae, tenmei, ryaku, seiFlag});
    }

    TempWorkFolder folder;
};

TEST_F(MasterLookups, CategoryCodes)
{
    EXPECT_EQ(options::getTbnCode(10), 3);
    // A missing code gives 0, the same number with which listTor and listSir take all categories,
    // so passing the result on unchecked would list everyone.
    EXPECT_EQ(options::getTbnCode(99), 0);
    EXPECT_EQ(options::getSbnCode(8), 4);
    EXPECT_EQ(options::getSbnCode(99), 0);
}

// A missing row gives one blank while a Null name gives an empty text, so code that tests only for
// an empty result does not notice a missing row.
TEST_F(MasterLookups, NamesFromTheCodeTables)
{
    EXPECT_EQ(options::getNamae("Tor", 10), "東商事");
    EXPECT_EQ(options::getNamae("Sir", 7), "北仕入");
    EXPECT_EQ(options::getNamae("Sir", 99), " ");       // missing row
    EXPECT_EQ(options::getNamae("Tor", 40), "");        // Null name
    EXPECT_EQ(options::getNamae("tbn", 2), "Tbn二");    // any letter case
    EXPECT_EQ(options::getNamae("Chi", 1), "Chi一");
}

TEST_F(MasterLookups, TableNamesOutsideTheCodeTablesAreRefused)
{
    QComboBox box;
    preload(box);
    // Hin and Zip are real tables and still refused: a name is accepted because it is a known code
    // table, not because it exists. This matters since a table name cannot be passed as an SQL
    // parameter.
    for (const char* bad : {"Hin", "Zip", "Tbn WHERE 1=1 --", "Tbn;DROP TABLE Tbn", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(options::getNamae(bad, 1), std::invalid_argument);
        EXPECT_THROW(Utility::setNamaeItem(&box, bad, 1), std::invalid_argument);
    }
    EXPECT_EQ(box.count(), 1);   // refused before the box was touched
    // One of the refused names carries a DROP TABLE for Tbn; the table must still be there
    // afterwards.
    EXPECT_TRUE(dbAccess::gDB.tableExists("Tbn"));
}

// getNouNamae and getNouTenmei give one blank for Null, unlike getNamae, which gives an empty
// text. getNouTenmei keeps the blanks around a stored text; getNouLabel trims both parts before
// joining them, so 山田商店 and " 本店 " become 山田商店本店.
TEST_F(MasterLookups, DestinationNamesAndLabel)
{
    EXPECT_EQ(options::getNouNamae(10, 1), "山田商店");
    EXPECT_EQ(options::getNouNamae(10, 3), " ");     // Null
    EXPECT_EQ(options::getNouNamae(10, 9), " ");     // missing
    EXPECT_EQ(options::getNouNamae(99, 1), " ");
    EXPECT_EQ(options::getNouTenmei(10, 1), " 本店 ");   // as stored
    EXPECT_EQ(options::getNouTenmei(20, 1), " ");     // empty text
    EXPECT_EQ(options::getNouTenmei(10, 3), " ");     // Null
    EXPECT_EQ(options::getNouTenmei(10, 9), " ");

    EXPECT_EQ(options::getNouLabel(10, 1), "山田商店本店");
    EXPECT_EQ(options::getNouLabel(10, 2), " ");      // both blank
    EXPECT_EQ(options::getNouLabel(10, 3), " ");      // both Null
    EXPECT_EQ(options::getNouLabel(10, 9), " ");      // missing
    EXPECT_EQ(options::getNouLabel(20, 1), "西の一");
    // 17 + 5 characters, cut to the first 20.
    const QString long20 = options::getNouLabel(10, 4);
    // The name fills 17 of the 20 places, so just the first 3 of the store name's 5 characters
    // fit.
    EXPECT_EQ(long20, "とても長い納入先の名前でございます駅前通");
    EXPECT_EQ(long20.size(), 20);
}

TEST_F(MasterLookups, LabelCutCountsCharactersNotCodeUnits)
{
    // 𠮷 lies outside the basic plane (two UTF-16 units): it must be counted once and
    // never split.
    const QString yoshi = QString::fromUtf8("𠮷");
    // 19 + 2 = 21 characters, but 40 UTF-16 units. The cut must drop just 家 and leave 39 units; a
    // cut at 20 units would leave ten characters.
    const QString name = yoshi.repeated(19) + "野家";
    exec("INSERT INTO Nou (TorCode, Code, Namae, Tenmei) VALUES (30, 1, ?, ' ')", {Value(name)});
    EXPECT_EQ(options::getNouLabel(30, 1), yoshi.repeated(19) + "野");
}

// Only flag 2 counts as separate. getSeiFlag falls back to 1 for a missing destination, the flag
// for which isNouSeparate answers false, so both agree when there is no row.
TEST_F(MasterLookups, BillingFlagAndDestinations)
{
    EXPECT_TRUE(options::isNouSeparate(10, 1));   // SeiFlag 2
    EXPECT_FALSE(options::isNouSeparate(10, 2));  // SeiFlag 1
    EXPECT_FALSE(options::isNouSeparate(10, 3));  // Null
    EXPECT_FALSE(options::isNouSeparate(10, 9));  // missing

    EXPECT_EQ(Utility::getSeiFlag(10, 1).toLong(), 2);
    EXPECT_EQ(Utility::getSeiFlag(10, 2).toLong(), 1);
    EXPECT_EQ(Utility::getSeiFlag(10, 9).toLong(), 1);   // missing destination
    EXPECT_EQ(Utility::getSeiFlag(99, 1).toLong(), 1);

    EXPECT_TRUE(options::hasNou(10));
    EXPECT_FALSE(options::hasNou(30));
    EXPECT_TRUE(Utility::torHasNou(20));
    EXPECT_FALSE(Utility::torHasNou(99));
}

// "NoMatch" stands for a missing product and an empty text for a product whose name is Null. The
// lookup does not pad by itself: "123" is found only after padCode13 has put ten zeros before it.
TEST_F(MasterLookups, ProductNames)
{
    EXPECT_EQ(Utility::getHinNamae("0000000000123"), "鉛筆");
    EXPECT_EQ(Utility::getHinNamae("123"), "NoMatch");   // stored padded, asked unpadded
    QString typed = "123";
    EXPECT_EQ(Utility::getHinNamae(Utility::padCode13(typed)), "鉛筆");
    EXPECT_EQ(Utility::getHinNamae("abc-1"), "消しゴム");  // product codes ignore letter case
    EXPECT_EQ(Utility::getHinNamae("0000000000124"), "");  // Null name
    EXPECT_EQ(Utility::getHinNamae(""), "NoMatch");
}

TEST_F(MasterLookups, AProductCodeAsABoxHoldsItIsTheProductItNamesWithOrWithoutBlanksAfterIt)
{
    // 'ZZ-9 ' and 'DUP ' as an earlier version stored them; 'DUP' beside the latter.
    for (const char* code : {"AB-1", "ZZ-9 ", "DUP", "DUP "})
        exec("INSERT INTO Hin (Code, Namae) VALUES (?, 'x')", {Value(QString::fromUtf8(code))});
    // A code stored exactly as typed wins. Otherwise trailing blanks are dropped, and if that code
    // is not stored but one with blanks after it is, the stored form is returned: "zz-9  " gives
    // "ZZ-9 ". When the trimmed code itself is stored, the typed letter case stays: "ab-1  " gives
    // "ab-1". Numbers are padded to 13 digits, and an empty box gives 13 zeros.
    const std::pair<const char*, const char*> cases[] = {
        {"AB-1 ", "AB-1"},
        {"ab-1  ", "ab-1"},                 // codes compare without letter case
        {"AB-1", "AB-1"},
        {"ZZ-9", "ZZ-9 "},                  // found as it is stored
        {"zz-9  ", "ZZ-9 "},
        {"ZZ-9 ", "ZZ-9 "},
        {"DUP", "DUP"},
        {"DUP ", "DUP "},                   // stored as it is: a pick or a recalled line keeps it
        {"DUP  ", "DUP"},
        {"NEW-7 ", "NEW-7"},                // not stored yet
        {" AB-1 ", " AB-1"},                // leading blanks are part of the code
        {"AB-1\u3000", "AB-1\u3000"},     // a full-width blank is text
        {"12 ", "0000000000012"},
        {"", "0000000000000"},
    };
    // The brackets in the failure text make leading and trailing blanks of the input visible.
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(Utility::hinCodeOf(QString::fromUtf8(typed)), QString::fromUtf8(want)) << '[' << typed << ']';
    // A NUL pasted into the box is no part of the code.
    EXPECT_EQ(Utility::hinCodeOf(QStringLiteral("AB") + QChar(0) + QStringLiteral("-1 ")), QStringLiteral("AB-1"));
}

TEST_F(MasterLookups, CodeTableFillersInCodeOrderNothingSelected)
{
    struct Filler {
        const char* table;
        void (*fill)(QComboBox*);
    };
    const Filler fillers[] = {{"Tbn", options::listTbn}, {"Sbn", options::listSbn},
                              {"Tan", options::listTan}, {"Cku", options::listCku},
                              {"Chi", options::listChi}};
    for (const Filler& f : fillers) {
        SCOPED_TRACE(f.table);
        const QString t(f.table);
        QComboBox box;
        preload(box);
        f.fill(&box);
        // The row with a Null name is kept with an empty text, so its code 3 can still be chosen.
        EXPECT_EQ(entries(box), (std::vector<Entry>{{t + "一", 1}, {t + "二", 2}, {"", 3}}));
        // Qt selects the first entry by itself when one is added to an empty box, so a filler has
        // to clear the selection after adding.
        EXPECT_EQ(box.currentIndex(), -1);
        f.fill(&box);   // a second fill leaves one copy
        EXPECT_EQ(box.count(), 3);
        EXPECT_EQ(box.currentIndex(), -1);
    }
}

TEST_F(MasterLookups, PartnerFillersByCategoryInKanaOrder)
{
    QComboBox box;
    preload(box);
    // Category 0 means all customers, not just customer 40, whose own category is 0. Category 5
    // below leaves 20 and 30, still in kana order.
    options::listTor(0, &box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"西商会", 20}, {"南物産", 30}, {"東商事", 10},
                                                {"", 40}}));
    EXPECT_EQ(box.currentIndex(), -1);

    options::listTor(5, &box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"西商会", 20}, {"南物産", 30}}));
    EXPECT_EQ(box.currentIndex(), -1);

    options::listTor(9, &box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    options::listSir(0, &box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"北仕入", 7}, {"中仕入", 8}}));
    options::listSir(4, &box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"中仕入", 8}}));
    EXPECT_EQ(box.currentIndex(), -1);

    preload(box);
    options::listTorTenmei(0, &box);
    // The separator ･ appears only when there is a store name to show: the single blank of
    // customer 20 adds nothing, while the leading blank of 30 stays after the separator.
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"西商会", 20},
                                                {"南物産･ 駅前店", 30},   // store name as stored
                                                {"東商事･本店", 10},
                                                {"", 40}}));
    EXPECT_EQ(box.currentIndex(), -1);
    options::listTorTenmei(3, &box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"東商事･本店", 10}}));
    EXPECT_EQ(box.currentIndex(), -1);
}

// With no rows to add, the fillers must still remove the old entry and its selection.
TEST_F(MasterLookups, FillersOnAnEmptyTable)
{
    exec("DELETE FROM Tor");
    QComboBox box;
    preload(box);
    options::listTor(0, &box);
    EXPECT_EQ(box.count(), 0);
    preload(box);
    options::listTorTenmei(0, &box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(MasterLookups, FillingRaisesNoIndexChangeButAOneEntryBoxSelects)
{
    QComboBox box;
    // The selected entry goes in before the handler is connected, so a filler that cleared the box
    // with signals on would record a -1.
    preload(box);
    std::vector<int> seen;
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&](int i) { seen.push_back(i); });
    options::listTbn(&box);
    options::listTorTenmei(0, &box);
    comboSetting::setCboxNou(&box, 10);
    EXPECT_TRUE(seen.empty());
    Utility::setNamaeItem(&box, "Tbn", 1);
    // The fillers left the box at -1, so selecting the single entry is the one change to report. A
    // screen that reacts to index changes thus reacts to a one-entry box but not to a filled list.
    EXPECT_EQ(seen, std::vector<int>{0});
}

TEST_F(MasterLookups, ListFromSqlReadsTheNamedFields)
{
    QComboBox box;
    // The text field is named before the code field, and both are found by their alias, not by
    // their position in the query. The order of the rows is that of the query itself.
    options::listFromSql(&box, "SELECT Code AS Id, Namae AS Label FROM Nou WHERE TorCode = ? ORDER BY Code",
                         "Label", "Id", {Value(10)});
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"山田商店", 1}, {" ", 2}, {"", 3},
                                                {"とても長い納入先の名前でございます", 4}}));
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(MasterLookups, FillerErrorsReachTheCaller)
{
    QComboBox box;
    preload(box);
    // The error passes through, but the old entries are already gone: a caller that catches it is
    // left with an empty box, not with the previous list.
    EXPECT_THROW(options::listFromSql(&box, "SELECT Code, Namae FROM NoSuchTable", "Namae", "Code"),
                 dao::DbError);
    EXPECT_EQ(box.count(), 0);
}

// A found row gives one selected entry, even when its name is Null. A missing row leaves the box
// empty at -1, and cboxValue then reads 0.
TEST_F(MasterLookups, OneEntryBoxes)
{
    QComboBox box;
    preload(box);
    Utility::setNamaeItem(&box, "Sbn", 2);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"Sbn二", 2}}));
    EXPECT_EQ(box.currentIndex(), 0);
    Utility::setNamaeItem(&box, "Sbn", 3);   // Null name
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"", 3}}));
    EXPECT_EQ(box.currentIndex(), 0);
    Utility::setNamaeItem(&box, "Sbn", 77);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    Utility::setTorItem(&box, 10);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"東商事･本店", 10}}));
    EXPECT_EQ(box.currentIndex(), 0);
    Utility::setTorItem(&box, 20);   // store name one blank
    // The single blank counts as no store name, so the separator is left out as in listTorTenmei.
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"西商会", 20}}));
    Utility::setTorItem(&box, 30);   // store name appended untrimmed
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"南物産･ 駅前店", 30}}));
    Utility::setTorItem(&box, 40);   // Null name and store name
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"", 40}}));
    Utility::setTorItem(&box, 99);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(Utility::cboxValue(&box).toLong(), 0);
}

TEST_F(MasterLookups, DestinationsOfACustomer)
{
    QComboBox box;
    preload(box);
    comboSetting::setCboxNou(&box, 10);
    // Each text is Ryaku, one blank and the store name, both parts trimmed: "ﾔﾏﾀﾞ" and " 本店 " give
    // "ﾔﾏﾀﾞ 本店". The blank between stays when both parts are empty, which leaves " ".
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"ﾔﾏﾀﾞ 本店", 1},
                                                {" ", 2},       // both blank
                                                {" ", 3},       // both Null
                                                {"ﾅｶﾞｲ 駅前通り店", 4}}));
    EXPECT_EQ(box.currentIndex(), -1);

    exec("UPDATE Nou SET Ryaku = ' ', Tenmei = '本店' WHERE TorCode = 20");
    comboSetting::setCboxNou(&box, 20);
    // With a blank Ryaku the joining blank stays in front of the store name.
    EXPECT_EQ(entries(box), (std::vector<Entry>{{" 本店", 1}}));
    EXPECT_EQ(box.currentIndex(), -1);

    comboSetting::setCboxNou(&box, 30);
    EXPECT_EQ(box.count(), 0);
}

class PostalLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        // The chooser is shared by the whole process. Clearing it keeps a test from asking a
        // window it did not set up, and the old one is kept for TearDown.
        previous = Utility::setPostalChooser(nullptr);
        exec("INSERT INTO Zip (Code, Addr) VALUES (100, ' 東京都千代田区 ')");
        // A decoy: a seven-digit code must be looked up in Zip7, so this address must never be
        // returned.
        exec("INSERT INTO Zip (Code, Addr) VALUES (1000001, '五桁表の行')");
        exec("INSERT INTO Zip (Code, Addr) VALUES (60, NULL)");
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (1000001, '東京都千代田区千代田 ')");
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (600000, '北海道札幌市中央区')");
        // Two rows with the same code make the lookup ambiguous, the case in which the chooser is
        // asked.
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (4520961, '愛知県清須市春日')");
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (4520961, '愛知県清須市西枇杷島町')");
    }
    // Some choosers set in the tests capture local variables by reference, so one left in place
    // would point to variables that no longer exist.
    void TearDown() override { Utility::setPostalChooser(previous); }

    TempWorkFolder folder;
    Utility::PostalChooser previous;
};

TEST_F(PostalLookup, NoneOrOneRow)
{
    struct Case {
        const char* code;
        const char* address;
    };
    // Blanks around the code are dropped and the length of the rest picks the table; then the
    // number is compared: "00100" finds 100 in Zip and "0600000" finds 600000 in Zip7. A hyphen,
    // full-width digits or too many digits give an empty address, not an error.
    const Case cases[] = {
        {"1000001", "東京都千代田区千代田"},   // seven digits: Zip7
        {" 1000001 ", "東京都千代田区千代田"},
        {"100", "東京都千代田区"},             // up to five characters: Zip
        {"00100", "東京都千代田区"},           // compared as numbers
        {"0600000", "北海道札幌市中央区"},
        {"60", ""},                            // Null address
        {"1000002", ""},                       // no row
        {"999", ""},
        {"", ""},
        {"   ", ""},
        {"100-0001", ""},                      // not a number
        {"１００", ""},
        {"99999999999999", ""},
    };
    int calls = 0;
    // The chooser would return a valid pick, so a call made by mistake shows up in the address as
    // well as in the count.
    Utility::setPostalChooser([&](const QString&, const QString&) {
        ++calls;
        return Utility::LookupPick{true, "x"};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Utility::zipToAddress(c.code), QString(c.address));
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(PostalLookup, SeveralRowsAskTheLookupWindow)
{
    QString askedTable, askedCode;
    Utility::setPostalChooser([&](const QString& table, const QString& code) {
        askedTable = table;
        askedCode = code;
        return Utility::LookupPick{true, "  愛知県清須市西枇杷島町  "};
    });
    // The blank before the code is gone when the chooser receives it, and the blanks around the
    // picked address are trimmed from the result.
    EXPECT_EQ(Utility::zipToAddress(" 4520961"), "愛知県清須市西枇杷島町");
    EXPECT_EQ(askedTable, "Zip7");
    EXPECT_EQ(askedCode, "4520961");

    // The second row for 100 makes the short code ambiguous too; the same chooser must now be
    // asked for Zip instead of Zip7.
    exec("INSERT INTO Zip (Code, Addr) VALUES (100, '二つ目')");
    EXPECT_EQ(Utility::zipToAddress("100"), "愛知県清須市西枇杷島町");
    EXPECT_EQ(askedTable, "Zip");
    EXPECT_EQ(askedCode, "100");
}

TEST_F(PostalLookup, SeveralRowsWithoutAPick)
{
    Utility::setPostalChooser([](const QString&, const QString&) {
        // The address comes with a pick of false and must be ignored.
        return Utility::LookupPick{false, "愛知県清須市春日"};
    });
    EXPECT_EQ(Utility::zipToAddress("4520961"), "");

    Utility::setPostalChooser([](const QString&, const QString&) -> Utility::LookupPick {
        // An exception from the chooser must not reach the caller of zipToAddress; it counts as no
        // pick.
        throw std::runtime_error("window failed");
    });
    EXPECT_EQ(Utility::zipToAddress("4520961"), "");

    Utility::setPostalChooser(nullptr);   // no lookup window connected
    EXPECT_EQ(Utility::zipToAddress("4520961"), "");
}

// Unlike the list fillers, which pass a database error on, zipToAddress turns it into an empty
// address, so its caller cannot tell an error from an unknown code.
TEST_F(PostalLookup, DatabaseErrorsGiveEmpty)
{
    exec("DROP TABLE Zip7");
    EXPECT_EQ(Utility::zipToAddress("1000001"), "");
    // Zip still exists at this point, so the second lookup fails because of the closed database
    // and not because of the dropped table.
    dbAccess::gDB.close();
    EXPECT_EQ(Utility::zipToAddress("100"), "");
}

} // namespace
