// Fixed choice lists: the texts and codes that the tables store, word for word.
#include "common/UtilityChoices.h"
#include "common/UtilityNames.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// One combo box row as the tests compare it. Equality needs both the text and the code, so a list
// that shows the right text with the wrong stored code still fails.
struct Entry {
    QString text;
    int data;
    bool operator==(const Entry& o) const { return text == o.text && data == o.data; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// Without it a failed comparison prints the raw bytes of the struct instead of text and code.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" " << e.data;
}

std::vector<Entry> entries(const QComboBox& box)
{
    std::vector<Entry> out;
    for (int i = 0; i < box.count(); ++i) {
        const QVariant d = box.itemData(i, Qt::UserRole);
        // toInt() turns missing item data into 0, which is also the real code of the blank
        // AccountType entry. The validity check keeps the two apart.
        EXPECT_TRUE(d.isValid()) << "entry " << i << " has no item data";
        out.push_back({box.itemText(i), d.toInt()});
    }
    return out;
}

struct FixedList {
    const char* name;
    std::function<void(QComboBox*)> fill;
    std::vector<Entry> expected;
};

// The table that two tests walk, so a list added here is checked both on a new box and on a
// refilled one. setCboxSortOrder takes a second argument, hence the lambdas. Its kind is matched
// with letter case: "URI" gives three entries, while "uri" and the unknown "Dur" give just the
// first.
std::vector<FixedList> fixedLists()
{
    using namespace comboSetting;
    // Blanks and character width are part of the expected texts: 現  金 holds two blanks and ｺｰﾄﾞ順
    // is half-width. Tidying them here would change what is being checked.
    return {
        {"RemitType", setCboxRemitType, {{"電信", 1}, {"文書", 2}}},
        {"BankRel", setCboxBankRel, {{"同銀行", 1}, {"他銀行", 2}, {"他支局", 3}}},
        {"Rounding", setCboxRounding, {{"切り捨て", 1}, {"四捨五入", 2}, {"切り上げ", 3}}},
        {"RoundUnit", setCboxRoundUnit,
         {{"円未満", 1}, {"10円未満", 2}, {"百円未満", 3}, {"千円未満", 4}}},
        {"Honorific", setCboxHonorific, {{"様", 1}, {"御中", 2}}},
        {"CollectMonth", setCboxCollectMonth, {{"当月", 1}, {"翌月", 2}, {"翌々月", 3}}},
        {"TradeType", setCboxTradeType, {{"売掛", 1}, {"現金", 2}}},
        {"PayKind", setCboxPayKind,
         {{"現  金", 1}, {"小切手", 2}, {"振  込", 3}, {"手  形", 4}, {"相  殺", 5}, {"調  整", 6}}},
        {"TaxType", setCboxTaxType, {{"外税", 1}, {"内税", 2}, {"非課税", 3}}},
        {"Reflect", setCboxReflect, {{"反映しない", 1}, {"反映する", 2}}},
        {"AccountType", setCboxAccountType, {{"", 0}, {"普通", 1}, {"当座", 2}}},
        {"FeeBearer", setCboxFeeBearer, {{"相手", 1}, {"当社", 2}}},
        {"TaxUnit", setCboxTaxUnit,
         {{"請求書毎", 1}, {"納品書毎", 2}, {"明細行毎", 3}, {"免税", 4}}},
        {"BillTo", setCboxBillTo, {{"得意先", 1}, {"納入先", 2}}},
        {"Calendar", setCboxCalendar, {{"和暦", 1}, {"西暦", 2}}},
        {"SortOrderURI", [](QComboBox* b) { setCboxSortOrder(b, "URI"); },
         {{"ｺｰﾄﾞ順", 1}, {"売上順", 2}, {"全ての得意先", 3}}},
        {"SortOrderTAN", [](QComboBox* b) { setCboxSortOrder(b, "TAN"); },
         {{"ｺｰﾄﾞ順", 1}, {"売上順", 2}, {"全ての得意先", 3}}},
        {"SortOrderKAI", [](QComboBox* b) { setCboxSortOrder(b, "KAI"); },
         {{"ｺｰﾄﾞ順", 1}, {"買上順", 2}, {"全ての仕入先", 3}}},
        {"SortOrderOther", [](QComboBox* b) { setCboxSortOrder(b, "Dur"); }, {{"ｺｰﾄﾞ順", 1}}},
        {"SortOrderLowerCase", [](QComboBox* b) { setCboxSortOrder(b, "uri"); }, {{"ｺｰﾄﾞ順", 1}}},
    };
}

} // namespace

TEST(FixedChoiceLists, EntriesAndCodesWordForWordFirstEntrySelected)
{
    for (const FixedList& list : fixedLists()) {
        SCOPED_TRACE(list.name);
        QComboBox box;
        list.fill(&box);
        EXPECT_EQ(entries(box), list.expected);
        EXPECT_EQ(box.currentIndex(), 0);
        // The value comes from the item data and not from the position: the first entry gives 1
        // for RemitType but 0 for AccountType, both at index 0.
        EXPECT_EQ(Utility::cboxValue(&box).toLong(), list.expected.front().data);
    }
}

TEST(FixedChoiceLists, RefillingReplacesOldEntriesWhateverWasSelected)
{
    for (const FixedList& list : fixedLists()) {
        SCOPED_TRACE(list.name);
        QComboBox box;
        box.addItem("old", 99);
        box.addItem("older", 98);
        // The second old entry is selected so that a filler which kept the index would end at 1
        // instead of 0. Filling twice then shows that entries are replaced: Rounding must hold 3
        // rows, not 5 or 6.
        box.setCurrentIndex(1);
        list.fill(&box);
        list.fill(&box);
        EXPECT_EQ(entries(box), list.expected);
        EXPECT_EQ(box.currentIndex(), 0);
    }
}

TEST(FixedChoiceLists, StoredCodesRoundTrip)
{
    // The screens store cboxValue and show a stored code with selectByItemData.
    QComboBox tax;
    comboSetting::setCboxTaxUnit(&tax);
    tax.setCurrentIndex(tax.findText("免税"));
    // 免税 stands at index 3 and has code 4, so a function that returned the index would fail here.
    EXPECT_EQ(Utility::cboxValue(&tax).toLong(), 4);
    // The stored code arrives as a 16-bit value here and as a 32-bit one for the account type
    // below; the width must not affect the match.
    Utility::selectByItemData(&tax, Value::int16(2));
    EXPECT_EQ(tax.currentText(), "納品書毎");

    QComboBox account;
    comboSetting::setCboxAccountType(&account);
    EXPECT_EQ(account.currentText(), "");
    EXPECT_EQ(Utility::cboxValue(&account).toLong(), 0);
    account.setCurrentIndex(account.findText("当座"));
    EXPECT_EQ(Utility::cboxValue(&account).toLong(), 2);
    Utility::selectByItemData(&account, Value::int32(1));
    EXPECT_EQ(account.currentText(), "普通");

    QComboBox pay;
    comboSetting::setCboxPayKind(&pay);
    Utility::selectByItemData(&pay, Value::int16(5));
    // The literal is put together from pieces so that the two blanks in the middle can be seen and
    // counted.
    EXPECT_EQ(pay.currentText(), QString("相") + "  " + "殺");
}

TEST(FixedChoiceLists, OneIndexChangeWithTheCodeAlreadyInPlace)
{
    // A handler of the index change must see the final list, not the half-filled one.
    QComboBox box;
    box.addItem("old", 7);
    box.setCurrentIndex(0);
    std::vector<int> seen;
    // Connected after the old entry is in place, so its own index changes are not recorded. A
    // change to -1, as from clearing with signals on, would be recorded as -100.
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&](int i) {
        seen.push_back(i < 0 ? -100 : Utility::cboxValue(&box).toLong());
    });
    comboSetting::setCboxRounding(&box);
    // One element means one signal, and its value 1 means that the code of 切り捨て could already be
    // read inside the handler.
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(ComboHelpers, ClearAndNumber)
{
    QComboBox box;
    comboSetting::clearCbox(&box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    box.addItem("a");
    box.addItem("b");
    box.addItem("c");
    // The entries were added without item data; numbering gives index i the code i + 1, so "c" at
    // index 2 gets 3.
    comboSetting::setItemDataSeq(&box);
    EXPECT_EQ(entries(box), (std::vector<Entry>{{"a", 1}, {"b", 2}, {"c", 3}}));
    comboSetting::clearCbox(&box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST(ComboHelpers, SelectByItemDataTakesTheFirstMatch)
{
    QComboBox box;
    box.addItem("one", 1);
    box.addItem("two", 2);
    box.addItem("two again", 2);

    struct Case {
        Value code;
        int index;
    };
    const std::vector<Case> cases = {
        {Value::int32(2), 1},
        {Value::int16(1), 0},
        {Value(2.0), 1},
        {Value("2"), 1},          // a text code that is a number
        {Value::int32(9), -1},
        {Value(2.5), -1},
        {Value::null(), -1},
        {Value("abc"), -1},
        {Value(""), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toText().toStdString());
        // Starting on the last duplicate makes each outcome visible: code 2 has to move the
        // selection from 2 back to 1, and a code without a match has to clear it to -1. The value
        // 2.5 must not be rounded to 2.
        box.setCurrentIndex(2);
        Utility::selectByItemData(&box, c.code);
        EXPECT_EQ(box.currentIndex(), c.index);
    }

    QComboBox empty;
    Utility::selectByItemData(&empty, Value::int32(0));
    EXPECT_EQ(empty.currentIndex(), -1);
}

TEST(ComboHelpers, ValueAndChosen)
{
    QComboBox box;
    EXPECT_TRUE(Utility::cboxChosen(&box));     // an empty list counts as chosen
    // With nothing selected the result is a 16-bit 0, not Null, so callers can use it as a number
    // without a check.
    Value none = Utility::cboxValue(&box);
    EXPECT_EQ(none.type(), ValueType::Int16);
    EXPECT_EQ(none.toLong(), 0);

    // 70000 is above the 16-bit limit of 32767, so a narrower result would lose the code.
    box.addItem("x", 70000);                   // item data is 32-bit
    box.setCurrentIndex(-1);
    EXPECT_FALSE(Utility::cboxChosen(&box));
    EXPECT_EQ(Utility::cboxValue(&box).toLong(), 0);
    box.setCurrentIndex(0);
    EXPECT_TRUE(Utility::cboxChosen(&box));
    Value v = Utility::cboxValue(&box);
    EXPECT_EQ(v.type(), ValueType::Int32);
    EXPECT_EQ(v.toLong(), 70000);
}

// For type 0 the text depends on the kind: "URI" gives 売掛, the other kinds tried give 買掛. Types 1
// and 2 give 現金 whatever the kind, and the type itself becomes the entry's code.
TEST(ComboHelpers, KakeItem)
{
    struct Case {
        const char* kind;
        int type;
        const char* text;
    };
    const Case cases[] = {
        {"URI", 0, "売掛"}, {"KAI", 0, "買掛"}, {"", 0, "買掛"},
        {"URI", 1, "現金"}, {"KAI", 1, "現金"}, {"URI", 2, "現金"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.type));
        QComboBox box;
        box.addItem("old", 5);
        Utility::setKakeItem(&box, c.kind, c.type);
        ASSERT_EQ(box.count(), 1);
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(box.currentText(), QString(c.text));
        EXPECT_EQ(Utility::cboxValue(&box).toLong(), c.type);
    }
}
