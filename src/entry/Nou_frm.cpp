/*
 * Edits the destinations of one customer through a single open recordset, myrs, which the customer
 * box narrows and the destination box searches. Three fields tie the screen to it: listCustomer_
 * says whose rows myrs holds, remembered_ which number is on screen, and preparedNew_ whether that
 * number was prepared as new. The key handler turns Enter into a lookup that sets them, and
 * Register compares the boxes with them before it writes. They have to change together: a stale
 * remembered_ would make a lookup skip a number that belongs to another customer.
 */
#include "entry/Nou_frm.h"

#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

namespace {

// These index ebox, not the rows of the screen: combo boxes sit between the text boxes, so from
// ContactBox on the two differ. ContactBox is 6 but stands in row 7, and FaxBox is 11 but stands
// in row 13.
constexpr int TorBox = 0;
constexpr int CodeBox = 1;
constexpr int ReadingBox = 2;
constexpr int NameBox = 3;
constexpr int AbbreviationBox = 4;
constexpr int StoreBox = 5;
constexpr int ContactBox = 6;
constexpr int PostalBox = 7;
constexpr int Address1Box = 8;
constexpr int Address2Box = 9;
constexpr int TelBox = 10;
constexpr int FaxBox = 11;

// Positions in cbox, counted apart from the text boxes; BillingCombo is 2 although it is item 14
// of the Enter order.
constexpr int TitleCombo = 0;
constexpr int HonorificCombo = 1;
constexpr int BillingCombo = 2;
constexpr int AreaCombo = 3;

const QString CodeFormat = QStringLiteral("######");

constexpr int CaptionLeft = 240;
constexpr int CaptionWidth = 1440;
constexpr int BoxLeft = 1800;
constexpr int RowHeight = 300;
constexpr int FormWidth = 8400;

// In twips, like the constants above: row 0 starts at 780 and row 16 at 780 + 16 * 380 = 6860. The
// step of 380 leaves 80 between boxes of RowHeight 300.
int rowTop(int row)
{
    return 780 + row * 380;
}

// Gives a box's number in the form the queries take as a parameter. An empty box counts as 0.
Value boxNumber(const QLineEdit* box)
{
    return Value(Utility::valText(box->text()));
}

} // namespace

const QString Nou_frm::InSlipsMessage =
    QStringLiteral("この納入先が伝票に存在するので、削除はできません。");
const QString Nou_frm::DeleteQuestion = QStringLiteral("この納入先を削除しますか？");
const QString Nou_frm::NoCustomerMessage = QStringLiteral("得意先コードが登録されていません。");
const QString Nou_frm::NoCodeMessage = QStringLiteral("納入先コードを入力してください。");
const QString Nou_frm::BillingFixedMessage = QStringLiteral("請求区分は変更できません。");

Nou_frm::Nou_frm()
{
    const QString title = QStringLiteral("納入先マスター");
    setCaption(title);
    // The confirmation row follows the 16 captioned rows 0 to 15. The rest hangs on it: message at
    // 6860 + 480 = 7340, buttons at 7760, form height 8480, so an added item row means raising
    // this number.
    const int recordRow = 16;
    const int messageTop = rowTop(recordRow) + 480;
    const int buttonTop = messageTop + 420;
    ui::setTwips(this, 0, 0, FormWidth, buttonTop + 720);

    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, CaptionLeft, 120, 4800, 420);
    addMode(6600, 180, 1440, RowHeight);

    const QStringList captions{
        QStringLiteral("得意先コード"), QStringLiteral("納入先コード"), QStringLiteral("ふりがな"),
        QStringLiteral("納入先名"),     QStringLiteral("納入先略称"),   QStringLiteral("店名"),
        QStringLiteral("担当者地位"),   QStringLiteral("担当者"),       QStringLiteral("敬称コード"),
        QStringLiteral("郵便番号"),     QStringLiteral("住所１"),       QStringLiteral("住所２"),
        QStringLiteral("電話番号"),     QStringLiteral("FAX番号"),      QStringLiteral("請求先"),
        QStringLiteral("地区コード"),
    };
    for (int i = 0; i < captions.size(); ++i) {
        auto* l = Lintel.add(i, new ui::Lintel(captions[i], this));
        ui::setTwips(l, CaptionLeft, rowTop(i), CaptionWidth, RowHeight);
    }

    // Items in Enter order: row i holds item i.
    addEbox(TorBox, QStringLiteral("00_N######"), BoxLeft, rowTop(0), 1080, RowHeight);
    addEbox(CodeBox, QStringLiteral("01_N######"), BoxLeft, rowTop(1), 1080, RowHeight);
    addEbox(ReadingBox, QStringLiteral("02_S10"), BoxLeft, rowTop(2), 1800, RowHeight);
    addEbox(NameBox, QStringLiteral("03_S20"), BoxLeft, rowTop(3), 3300, RowHeight);
    addEbox(AbbreviationBox, QStringLiteral("04_S10"), BoxLeft, rowTop(4), 1800, RowHeight);
    addEbox(StoreBox, QStringLiteral("05_S20"), BoxLeft, rowTop(5), 3300, RowHeight);
    addCbox(TitleCombo, QStringLiteral("6"), BoxLeft, rowTop(6), 2400, RowHeight);
    // From here the box index and the item number part: the first argument is ebox 6, while the
    // leading 07 of the tag and rowTop(7) follow the Enter order, in which the title combo took
    // place 6.
    addEbox(ContactBox, QStringLiteral("07_S10"), BoxLeft, rowTop(7), 1800, RowHeight);
    addCbox(HonorificCombo, QStringLiteral("8"), BoxLeft, rowTop(8), 1200, RowHeight);
    addEbox(PostalBox, QStringLiteral("09_S8"), BoxLeft, rowTop(9), 1200, RowHeight);
    addEbox(Address1Box, QStringLiteral("10_S30"), BoxLeft, rowTop(10), 4800, RowHeight);
    addEbox(Address2Box, QStringLiteral("11_S30"), BoxLeft, rowTop(11), 4800, RowHeight);
    addEbox(TelBox, QStringLiteral("12_S12"), BoxLeft, rowTop(12), 2000, RowHeight);
    addEbox(FaxBox, QStringLiteral("13_S12"), BoxLeft, rowTop(13), 2000, RowHeight);
    addCbox(BillingCombo, QStringLiteral("14"), BoxLeft, rowTop(14), 1200, RowHeight);
    addCbox(AreaCombo, QStringLiteral("15"), BoxLeft, rowTop(15), 2400, RowHeight);
    for (int i : {TorBox, CodeBox, PostalBox, TelBox, FaxBox})
        ui::im::setOff(ebox(i));   // codes and numbers

    TorLabel = new QLabel(this);
    TorLabel->setObjectName(QStringLiteral("TorLabel"));
    ui::setTwips(TorLabel, BoxLeft + 1200, rowTop(0), 4800, RowHeight);

    // Index 27 lies outside 0 to 15, which the captions of the rows use.
    auto* confirm = Lintel.add(27, new ui::Lintel(QStringLiteral("確認"), this));
    ui::setTwips(confirm, 5400, rowTop(recordRow), 720, RowHeight);
    addRecField(6180, rowTop(recordRow), 600, RowHeight);
    addMessage(CaptionLeft, messageTop, FormWidth - 2 * CaptionLeft, RowHeight);

    const QString buttons[] = {
        QStringLiteral("メニューに戻る(Esc)"), QStringLiteral("画面ｸﾘｱ(F1)"),
        QStringLiteral("保存(F10)"),           QStringLiteral("削除(F2)"),
        QStringLiteral("一覧(F6)"),
    };
    for (int i = 0; i < 5; ++i) {
        // The extra 420 makes room for the wider first button: it ends at 240 + 1920 = 2160 and
        // the second starts at 240 + 1560 + 420 = 2220.
        auto* b = Command.add(i, new QPushButton(buttons[i], this));
        // the first caption is the longest
        ui::setTwips(b, CaptionLeft + i * 1560 + (i > 0 ? 420 : 0), buttonTop, i == 0 ? 1920 : 1500, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });

    // The counts match the calls above: 12 text boxes and 4 combo boxes make 16 items. An added
    // box or combo has to be counted here too.
    formLoad(16, 12, 4, false);
    markReadingBox(ReadingBox);
    // Opens the rows of every customer so that myrs is usable from the start. listCustomer_ stays
    // empty meanwhile, which makes the first lookup reopen myrs for the customer typed.
    myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Nou ORDER BY TorCode"));
    listCustomer_.reset();
    bureau.makeCBox(QStringLiteral("SELECT Code,Namae FROM Chi ORDER BY Code"), TitleCombo);
    comboSetting::setCboxHonorific(cbox(HonorificCombo));
    comboSetting::setCboxBillTo(cbox(BillingCombo));
    bureau.makeCBox(QStringLiteral("SELECT Code,Namae FROM Cku ORDER BY Code"), AreaCombo);
    remembered_ = 0;
}

void Nou_frm::Form_Unload(bool& /*cancel*/)
{
    myrs.close();
}

// Reopens myrs even when the customer is unchanged, so rows stored since then come in, but forgets
// the number on screen only on a change. With destination 3 of customer 5 shown, switching to
// customer 7 sets remembered_ to 0, and a 3 in the box is then searched among the rows of 7.
void Nou_frm::openCustomerList(double torCode)
{
    if (!listCustomer_ || *listCustomer_ != torCode) {
        // The number on screen belongs to the previous customer: look it up again.
        remembered_ = 0;
        preparedNew_ = false;
    }
    myrs.close();
    myrs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM Nou WHERE TorCode = ? ORDER BY Code"), {Value(torCode)});
    listCustomer_ = torCode;
}

// Relies on myrs being narrowed to one customer and ordered by Code, so openCustomerList must have
// run first; then the last row holds the highest number. Codes 1, 2 and 5 give 6: gaps are not
// filled.
int32_t Nou_frm::nextCodeInList()
{
    myrs.requery();
    if (myrs.recordCount() == 0)
        return 1;
    myrs.moveLast();
    return dbAccess::nzNum(myrs.field(QStringLiteral("Code"))).toLong() + 1;
}

// Asks the table itself for the customer in the box, independent of the state of myrs. Register
// uses it to renumber a new row whose number turned out to be taken.
int32_t Nou_frm::nextCode() const
{
    // No row reads as Null, and Null counts as 0: a customer without destinations starts at 1.
    const Value top = dbAccess::gDB.scalar(
        QStringLiteral("SELECT Code FROM Nou WHERE TorCode = ? ORDER BY Code DESC LIMIT 1"),
        {boxNumber(ebox(TorBox))});
    return dbAccess::nzNum(top).toLong() + 1;
}

// Fills the screen from the current row of myrs, so the caller must have found the row first. The
// mode caption, remembered_ and preparedNew_ are left to the caller.
void Nou_frm::showRecord()
{
    const Value name = dbAccess::gDB.scalar(QStringLiteral("SELECT Namae FROM Tor WHERE Code = ?"),
                                            {boxNumber(ebox(TorBox))});
    TorLabel->setText(dbAccess::nzStr(name).toText());
    ebox(CodeBox)->setText(Utility::fmtRight(myrs.field(QStringLiteral("Code")), CodeFormat));
    // Register writes these same ten columns by its own list, so a new text column needs an entry
    // in both places.
    const std::pair<int, const char*> texts[] = {
        {ReadingBox, "kana"}, {NameBox, "Namae"},   {AbbreviationBox, "Ryaku"},
        {StoreBox, "Tenmei"}, {ContactBox, "Ntantou"}, {PostalBox, "Yubin"},
        {Address1Box, "Addr1"}, {Address2Box, "Addr2"}, {TelBox, "Tel"},
        {FaxBox, "Fax"},
    };
    for (const auto& [box, field] : texts)
        ebox(box)->setText(dbAccess::nzStr(myrs.field(QLatin1String(field))).toText());
    Utility::selectByItemData(cbox(TitleCombo), myrs.field(QStringLiteral("ChiCode")));
    Utility::selectByItemData(cbox(HonorificCombo), myrs.field(QStringLiteral("KeishoCode")));
    Utility::selectByItemData(cbox(AreaCombo), myrs.field(QStringLiteral("CkuCode")));
    // A stored destination offers only its own billing choice.
    comboSetting::clearCbox(cbox(BillingCombo));
    // Any value other than 2, Null included, is shown as 1. The list then holds a single entry,
    // which is why index 0 can be selected blindly below.
    if (dbAccess::nzNum(myrs.field(QStringLiteral("SeiFlag"))).toLong() == 2)
        cbox(BillingCombo)->addItem(QStringLiteral("納入先"), 2);
    else
        cbox(BillingCombo)->addItem(QStringLiteral("得意先"), 1);
    cbox(BillingCombo)->setCurrentIndex(0);
}

// Runs the same help form twice, the category picked first narrowing the customers offered second.
// Leaving either round without a pick returns false with the customer box unchanged.
bool Nou_frm::lookUpCustomer()
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(QStringLiteral("Tbn"), QString(), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    const QString category = help->ReceiveValue;
    help->Init(QStringLiteral("Tor"), category, QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    ebox(TorBox)->setText(help->ReceiveValue);
    return true;
}

// Passes the customer number as it stands in the box, so the customer need not have been confirmed
// with Enter before.
bool Nou_frm::lookUpDestination()
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(QStringLiteral("Nou"), Utility::numericText(ebox(TorBox)->text()), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    ebox(CodeBox)->setText(help->ReceiveValue);
    return true;
}

bool Nou_frm::lookUpTyped()
{
    // The customer is settled before the destination: changing the list sets remembered_ to 0, and
    // without that the test further down could take an equal number of the previous customer as
    // already shown.
    const double tor = Utility::valText(ebox(TorBox)->text());
    if (!listCustomer_ || *listCustomer_ != tor)
        openCustomerList(tor);   // the customer box was left without Enter
    // The proposed number then runs through the same search as a typed one; as it lies above the
    // highest stored number, it ends up prepared as new.
    if (Utility::valText(ebox(CodeBox)->text()) == 0)
        ebox(CodeBox)->setText(QString::number(nextCodeInList()));
    const double code = Utility::valText(ebox(CodeBox)->text());
    // This is what lets the second Enter through: the first Enter on stored number 4 shows it and
    // returns true, which holds the focus; the second finds 4 equal to remembered_ and returns
    // false, and the key moves on.
    if (code == double(remembered_))
        return false;   // already shown or prepared
    // Code alone identifies the row here because myrs holds the destinations of a single customer.
    if (myrs.findFirst(QStringLiteral("Code = ?"), {Value(code)})) {
        showRecord();
        setModeCaption(QStringLiteral("参照"));
        remembered_ = Utility::toLng(ebox(CodeBox)->text());
        preparedNew_ = false;
        return true;
    }
    // The clear covers the two number boxes as well, so their texts are kept aside and put back
    // afterwards.
    const QString torText = ebox(TorBox)->text();
    const QString codeText = ebox(CodeBox)->text();
    bureau.clearDisplay();
    ebox(TorBox)->setText(Utility::fmtRight(Value(Utility::valText(torText)), CodeFormat));
    ebox(CodeBox)->setText(Utility::fmtRight(Value(code), CodeFormat));
    setModeCaption(QStringLiteral("新規"));
    // A destination shown before has left this list with its single choice, so it is filled again
    // for the new one.
    comboSetting::setCboxBillTo(cbox(BillingCombo));
    remembered_ = Utility::toLng(codeText);
    preparedNew_ = true;
    return false;
}

// The key passes through stages, each of which may change it: Tab mapping, the F6 lookup, this
// screen's own checks, then the general handling of EntryHost. Setting KeyCode to 0 and returning
// early keeps the focus in the box.
void Nou_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    using namespace ui::key;
    KeyCode = Utility::mapTabKey(KeyCode, Shift);

    if (KeyCode == F6) {
        // A lookup left without a pick keeps the key as F6, so the checks for Enter below are not
        // run.
        if ((Index == TorBox && lookUpCustomer()) || (Index == CodeBox && lookUpDestination()))
            KeyCode = Enter;   // taken as if typed
    }

    if (KeyCode == Enter || KeyCode == Down) {
        if (Index == TorBox) {
            const double tor = Utility::valText(ebox(TorBox)->text());
            // Runs before the test for 0 on purpose: emptying the customer box also makes the
            // screen forget the destination number of the customer before.
            openCustomerList(tor);
            if (tor == 0) {
                KeyCode = 0;   // a customer is needed first
                return;
            }
        } else if (Index == CodeBox && lookUpTyped()) {
            Utility::selectAllText(ebox(CodeBox));
            KeyCode = 0;   // read the row first; the next Enter moves on
            return;
        }
    }

    // An address already typed is kept, since the lookup runs on an empty first line only. KeyCode
    // is not changed, so Enter still moves on afterwards.
    if (Index == PostalBox && KeyCode == Enter
        && !Utility::hasValue(Value(ebox(Address1Box)->text())))
        ebox(Address1Box)->setText(
            Utility::zipToAddress(Utility::digitsOnly(ebox(PostalBox)->text())));

    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void Nou_frm::ebox_LostFocus(int Index)
{
    EntryHost::ebox_LostFocus(Index);
    if (Index == NameBox)
        Utility::fillIfEmpty(ebox(NameBox), ebox(AbbreviationBox));
    // Covers leaving the box without Enter, by mouse for example. It checks the customer and shows
    // the name but does not narrow myrs; lookUpTyped does that when the destination is looked up.
    if (Index == TorBox && Utility::hasValue(Value(ebox(TorBox)->text()))) {
        dao::Recordset rs = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT Namae FROM Tor WHERE Code = ?"), {boxNumber(ebox(TorBox))});
        if (rs.eof())
            bureau.Action(QStringLiteral("CLEAR"));   // no such customer
        else
            TorLabel->setText(dbAccess::nzStr(rs.field(QStringLiteral("Namae"))).toText());
    }
}

// Returns true once the row is stored and the screen cleared. The write step reports a refusal by
// throwing SaveRefused, and saveWithRetry turns a refused or failed save into false.
bool Nou_frm::Register(const QString& /*aMode*/)
{
    // Saved only as the destination on screen: numbers typed over it without Enter are looked
    // up as Enter does (the stored destination or a new one is shown) and the user saves again.
    const double typedTor = Utility::valText(ebox(TorBox)->text());
    const double typedCode = Utility::valText(ebox(CodeBox)->text());
    // A number of 0 passes this test deliberately, so that the write step can refuse it with its
    // own message. Otherwise, with 3 on screen and 8 typed over it, 8 differs from remembered_ and
    // the save stops here; remembered_ == 0 means that nothing has been looked up since the last
    // clear.
    if (typedTor != 0 && typedCode != 0
        && (!listCustomer_ || *listCustomer_ != typedTor || remembered_ == 0
            || typedCode != double(remembered_))) {
        // The result does not matter: whether the number turns out stored or new, the user has to
        // see it before saving.
        lookUpTyped();
        Utility::selectAllText(ebox(CodeBox));
        return false;
    }

    bool renumbered = false;
    entry::SaveSteps steps;
    steps.write = [&] {
        // Both numbers are read inside the step, not before it, because a repeated run must pick
        // up the number that takeNextCode has put into the box.
        const Value tor = Value(Utility::toLng(ebox(TorBox)->text()));
        const Value code = Value(Utility::toLng(ebox(CodeBox)->text()));
        if (tor.toLong() == 0
            || dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Tor WHERE Code = ?"), {tor})
                       .toLong()
                == 0)
            throw entry::SaveRefused(NoCustomerMessage);
        if (code.toLong() <= 0)
            throw entry::SaveRefused(NoCodeMessage);
        myrs.requery();   // rows saved meanwhile elsewhere count
        // A number prepared as new that another workstation has stored meanwhile is theirs:
        // the new row then takes the next free number (duplicate key) instead of overwriting it.
        const bool asNew = preparedNew_ && code.toLong() == remembered_;
        // With asNew the search is skipped, so the row goes to addNew even if the requery has just
        // brought in one with this number. A destination that was shown but has been deleted
        // elsewhere is not found and is added again.
        if (!asNew && myrs.findFirst(QStringLiteral("TorCode = ? AND Code = ?"), {tor, code})) {
            // Its slips and receipts of the year were posted by the billing mode they had.
            const Value billing = Utility::cboxValue(cbox(BillingCombo));
            // Compares with the row just requeried, not with what was loaded. If 1 was shown and
            // another workstation has since stored 2, this counts as a change; the slip tables are
            // searched only then.
            if (dbAccess::nzNum(myrs.field(QStringLiteral("SeiFlag"))).toLong() != billing.toLong()
                && usedBySlips(tor, code))
                throw entry::SaveRefused(BillingFixedMessage);
            myrs.edit();
        } else {
            myrs.addNew();
        }
        auto text = [&](const char* field, int box) {
            myrs.setField(QLatin1String(field), dbAccess::blankIfEmpty(Value(keptText(box))));
        };
        // On an edit these equal the values the row was found by, so its key stays as it is; on a
        // new row they form the key.
        myrs.setField(QStringLiteral("TorCode"), tor);
        myrs.setField(QStringLiteral("Code"), code);
        text("kana", ReadingBox);
        text("Namae", NameBox);
        text("Ryaku", AbbreviationBox);
        text("Tenmei", StoreBox);
        myrs.setField(QStringLiteral("ChiCode"), Utility::cboxValue(cbox(TitleCombo)));
        text("Ntantou", ContactBox);
        myrs.setField(QStringLiteral("KeishoCode"), Utility::cboxValue(cbox(HonorificCombo)));
        text("Yubin", PostalBox);
        text("Addr1", Address1Box);
        text("Addr2", Address2Box);
        text("Tel", TelBox);
        text("Fax", FaxBox);
        myrs.setField(QStringLiteral("SeiFlag"), Utility::cboxValue(cbox(BillingCombo)));
        myrs.setField(QStringLiteral("CkuCode"), Utility::cboxValue(cbox(AreaCombo)));
        myrs.update();
    };
    steps.takeNextCode = [&] {
        renumbered = true;
        ebox(CodeBox)->setText(QString::number(nextCode()));
    };
    if (!entry::saveWithRetry(dbAccess::gDB, steps, myrs))
        return false;
    // Must be taken before the clear below empties the box; the message after a renumbering needs
    // it.
    const QString storedAs = Utility::numericText(ebox(CodeBox)->text());
    bureau.clearDisplay();
    clearDisplay();
    if (renumbered)
        Utility::alertBox(QStringLiteral("納入先は、No.") + storedAs + QStringLiteral("で登録しました。"));
    return true;
}

// Resets what the screen keeps beside its items. myrs and listCustomer_ stay on the last customer,
// but with remembered_ at 0 the next number typed is looked up afresh, even if it is the same one.
void Nou_frm::clearDisplay()
{
    TorLabel->clear();
    remembered_ = 0;
    preparedNew_ = false;
}

// Both numbers are needed, since destination numbers repeat from one customer to the next. A found
// row yields 1 and no row yields Null; Dny is queried when Dur has no match.
bool Nou_frm::usedBySlips(const Value& tor, const Value& code)
{
    const QString named = QStringLiteral(" WHERE TorCode = ? AND NouCode = ? LIMIT 1");
    return !dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Dur") + named, {tor, code}).isNull()
        || !dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Dny") + named, {tor, code}).isNull();
}

// Goes by the numbers in the boxes, not by remembered_. True means that the row is gone; a
// refusal, a No or a database error gives false and leaves the entries on screen.
bool Nou_frm::deleteRec()
{
    const Value tor = boxNumber(ebox(TorBox));
    const Value code = boxNumber(ebox(CodeBox));
    if (dbAccess::gDB
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Nou WHERE TorCode = ? AND Code = ?"),
                    {tor, code})
            .toLong()
        == 0)
        return false;   // no stored destination: nothing to delete
    if (usedBySlips(tor, code)) {
        Utility::alertBox(InSlipsMessage);
        return false;
    }
    if (!Utility::confirmBox(DeleteQuestion, QStringLiteral("はい"), QStringLiteral("いいえ")))
        return false;
    try {
        dbAccess::gDB.execute(QStringLiteral("DELETE FROM Nou WHERE TorCode = ? AND Code = ?"),
                              {tor, code});
    } catch (const dao::DbError& e) {
        Utility::alertBox(entry::failureText(QStringLiteral("削除できませんでした。"), e));
        return false;
    }
    // The deleted row must not be found again in the list, nor skipped as already shown.
    myrs.requery();
    remembered_ = 0;
    preparedNew_ = false;
    return true;
}

void Nou_frm::Command_Click(int Index)
{
    // The order has to follow the button captions in the constructor, since the button index picks
    // the word.
    static const char* const words[] = {"CLOSE", "CLEAR", "REGISTER", "DELETE"};
    if (Index >= 0 && Index < 4) {
        bureau.Action(QString::fromLatin1(words[Index]));
    } else if (Index == 4) {
        // The list of the box in use: destinations after the customer box was confirmed.
        const int box = bureau.curItem() == CodeBox ? CodeBox : TorBox;
        // curItem counts in Enter order and CodeBox in ebox order; the two can be compared because
        // both are 1 for this box. The F6 passed on below runs the lookup and then acts as Enter
        // on a pick.
        ebox(box)->setFocus();
        int key = ui::key::F6;
        ebox_KeyDown(box, key, 0);
    }
}
