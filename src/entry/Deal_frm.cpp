/*
 * Runs one entry form for two partner tables, customers (Tor) or suppliers (Sir), picked once in
 * the constructor from Global::gMode and kept in table_ and customer_. The controls of both kinds
 * are built first; arrangeForTable then hides the block of the other kind and closes the gap.
 * Display copies the current row of myrs to the controls, Register checks the entries and writes
 * them through entry::saveWithRetry, and deleteRec refuses while slips still name the partner. The
 * key handlers do lookups and side labels before passing the key to EntryHost, which drives the
 * entry itself.
 */
#include "entry/Deal_frm.h"

#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/Global.h"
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

#include <algorithm>
#include <stdexcept>

namespace {

using namespace ui::key;

// Boxes by what they hold.
constexpr int CodeBox = 0;            // item 0
// Box numbers fall behind item numbers because combos take item numbers too: item 1 is the
// category combo, so box 1 is item 2.
constexpr int ReadingBox = 1;         // item 2
constexpr int NameBox = 2;            // item 3
constexpr int AbbreviationBox = 3;    // item 4
constexpr int PostalBox = 5;          // item 6
constexpr int AddressBox = 6;         // item 7
constexpr int RankBox = 11;           // item 20
constexpr int TorSimeBox = 12;        // item 21
constexpr int CollectDayBox = 13;     // item 23
constexpr int MaxReceivableBox = 14;  // item 24
constexpr int BankCodeBox = 15;       // item 25
constexpr int BillingBox = 16;        // item 26
constexpr int SirSimeBox = 17;        // item 30
constexpr int AccountKanaBox = 21;    // item 35
constexpr int BillTermBox = 22;       // item 39
constexpr int PayeeBox = 23;          // item 40

constexpr int CategoryCombo = 0;
constexpr int ReflectCombo = 11;

// Three rows of 400 twips. It must follow the row spacing in buildControls, since arrangeForTable
// moves controls by exactly this much.
constexpr int Shift1200 = 1200;       // the height of the customer block

// Layout in twips.
constexpr int RowHeight = 300;
constexpr int LeftCaption = 240;
constexpr int LeftBox = 1800;
constexpr int RightCaption = 7200;
constexpr int RightBox = 8820;
// One step below the last shared row: rowTop(10) is 840 + 10 * 400 = 4840, and 400 more gives
// 5240.
constexpr int BlockTop = 5240;        // first row of the customer block
constexpr int SupplierTop = BlockTop + Shift1200;
constexpr int FormWidth = 10800;
// Everything below the blocks hangs on this value: 6440 + 2000 + 80 = 8520 here, then the message
// at 8940, the buttons at 9360 and a form height of 10080. A further supplier row means raising
// the factor 5.
constexpr int RecTop = SupplierTop + 5 * 400 + 80;
constexpr int MessageTop = RecTop + 420;
constexpr int ButtonTop = MessageTop + 420;
constexpr int FormHeight = ButtonTop + 480 + 240;

int rowTop(int row)
{
    return 840 + row * 400;
}

// Columns 0, 1 and 2 start at 240, 3720 and 7200, so the third one lines up with RightCaption.
int blockCaption(int column)
{
    return LeftCaption + column * 3480;
}

// Gives 1860, 5340 and 8820 for columns 0 to 2; the last equals RightBox.
int blockBox(int column)
{
    return blockCaption(column) + 1620;
}

const QString SimeMask = QStringLiteral("##");

QString renumberedMessage(const QString& codeText)
{
    return QStringLiteral("マスターは、No.") + Utility::numericText(codeText)
        + QStringLiteral("で登録しました。");
}

// The number Utility::toInt reads, before it clamps to the 16-bit range.
bool fitsInt16Field(const QString& text)
{
    const double value = Utility::valText(text) == 0
        ? 0
        : convert::readNumber(text).value_or(Utility::valText(text));
    // Has to be asked before toInt is used: 40000 is refused here, but toInt would quietly bring
    // it down to the 16-bit limit.
    return convert::fitsInt16(value);
}

} // namespace

const QString Deal_frm::NoTbnMessage = QStringLiteral("得意先分類が登録されていません。");
const QString Deal_frm::NoSbnMessage = QStringLiteral("仕入先分類が登録されていません。");
const QString Deal_frm::SimeFixedMessage = QStringLiteral("締日は変更できません｡");
const QString Deal_frm::NoSimeMessage = QStringLiteral("締日が記入されてません。");
const QString Deal_frm::NoCategoryMessage = QStringLiteral("分類コードが設定されていません。");
const QString Deal_frm::BadSimeMessage = QStringLiteral("締日に不適切な数値です。");

// An unknown mode throws before any control is built or the database is touched. The later steps
// build on each other: the controls must exist before the combos are filled, and arranging comes
// last because it moves and hides what was made before.
Deal_frm::Deal_frm()
{
    // The table name comes from this fixed pair only, never from anything typed.
    if (Global::gMode == QLatin1String("Tor"))
        table_ = QStringLiteral("Tor");
    else if (Global::gMode == QLatin1String("Sir"))
        table_ = QStringLiteral("Sir");
    else
        throw std::invalid_argument("Deal_frm: no partner table for mode \""
                                    + Global::gMode.toStdString() + "\"");
    customer_ = table_ == QLatin1String("Tor");

    buildControls();
    // The counts match buildControls: items 0 to 40, boxes 0 to 23 and combos 0 to 16. Adding or
    // removing a control means changing them too.
    formLoad(41, 24, 17, true);
    markReadingBox(ReadingBox);
    markReadingBox(AccountKanaBox);
    fillCombos();
    myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM ") + table_
                                       + QStringLiteral(" ORDER BY Code"));
    arrangeForTable();
}

// --- controls ------------------------------------------------------------------------------------

void Deal_frm::buildControls()
{
    setCaption(QStringLiteral("取引先"));
    // Sized for both blocks at once; arrangeForTable takes Shift1200 off again, which leaves a
    // height of 8880.
    ui::setTwips(this, 0, 0, FormWidth, FormHeight);

    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, LeftCaption, 120, 4800, 420);
    addMode(RightBox, 180, 1440, RowHeight);

    // The captions are Japanese literals and need fromUtf8; the descriptors below are plain ASCII,
    // so fromLatin1 is enough for them.
    auto caption = [this](ui::ControlArray<ui::Lintel>& array, int i, const char* text, int left,
                          int top) {
        auto* l = array.add(i, new ui::Lintel(QString::fromUtf8(text), this));
        ui::setTwips(l, left, top, 1600, RowHeight);
    };
    // The two digits that open a descriptor are the item number, which is not the box index: box
    // 12 has "21_S10" and is item 21. Keep these digits unique across boxes and combos.
    auto box = [this](int i, const char* descriptor, int left, int top, int width, bool ime) {
        QLineEdit* b = addEbox(i, QString::fromLatin1(descriptor), left, top, width, RowHeight);
        ui::im::setOff(b, !ime);   // codes and numbers without it
    };
    auto combo = [this](int i, const char* descriptor, int left, int top) {
        addCbox(i, QString::fromLatin1(descriptor), left, top, 1680, RowHeight);
    };

    // Shared items, left column.
    const char* const leftCaptions[] = {"コード",   "分類コード", "ふりがな", "名称",
                                        "略称",     "店名",       "郵便番号", "住所１",
                                        "住所２",   "電話番号",   "FAX番号"};
    // For the shared items the caption index is the item number and also the row, so box 2, item
    // 3, stands at rowTop(3) beside caption 3.
    for (int r = 0; r < 11; ++r)
        caption(Lintel, r, leftCaptions[r], LeftCaption, rowTop(r));
    box(0, "00_N#######", LeftBox, rowTop(0), 1100, false);
    combo(0, "1", LeftBox, rowTop(1));
    box(1, "02_S10", LeftBox, rowTop(2), 1800, true);
    box(2, "03_S20", LeftBox, rowTop(3), 3000, true);
    box(3, "04_S10", LeftBox, rowTop(4), 1800, true);
    box(4, "05_S20", LeftBox, rowTop(5), 3000, true);
    box(5, "06_S8", LeftBox, rowTop(6), 1200, false);
    box(6, "07_S30", LeftBox, rowTop(7), 4200, true);
    box(7, "08_S30", LeftBox, rowTop(8), 4200, true);
    box(8, "09_S12", LeftBox, rowTop(9), 1800, false);
    box(9, "10_S12", LeftBox, rowTop(10), 1800, false);

    // Shared items, right column.
    const char* const rightCaptions[] = {"担当者名", "地位コード",    "敬称",    "地区コード",
                                         "税額通知", "端数処理ﾀｵﾌﾟ", "端数処理"};
    // Indexes go on from the left column, 11 to 17, while the rows start again at 0.
    for (int r = 0; r < 7; ++r)
        caption(Lintel, 11 + r, rightCaptions[r], RightCaption, rowTop(r));
    box(10, "11_S10", RightBox, rowTop(0), 1680, true);
    combo(1, "12", RightBox, rowTop(1));
    combo(2, "13*", RightBox, rowTop(2));
    combo(3, "14", RightBox, rowTop(3));
    combo(4, "15*", RightBox, rowTop(4));
    combo(5, "16*", RightBox, rowTop(5));
    combo(6, "17*", RightBox, rowTop(6));

    // Customer block: three rows of three items.
    const char* const torCaptions[] = {"支払コード", "担当者",     "ランク",
                                       "請求締日",   "回収月",     "回収日",
                                       "月額最大売掛金", "振込先銀行コード", "請求先コード"};
    // Here k is the item number less 18, with k % 3 as column and k / 3 as row. Item 23 gives k =
    // 5, so it stands in column 2 at 5240 + 400 = 5640.
    for (int k = 0; k < 9; ++k)
        caption(LabelT, k, torCaptions[k], blockCaption(k % 3), BlockTop + (k / 3) * 400);
    auto torTop = [](int k) { return BlockTop + (k / 3) * 400; };
    combo(7, "18*", blockBox(0), torTop(0));
    combo(8, "19", blockBox(1), torTop(1));
    box(11, "20_N##", blockBox(2), torTop(2), 500, false);
    box(12, "21_S10", blockBox(0), torTop(3), 700, false);
    combo(9, "22*", blockBox(1), torTop(4));
    box(13, "23_N##", blockBox(2), torTop(5), 500, false);
    box(14, "24_N###,###,##0", blockBox(0), torTop(6), 1680, false);
    box(15, "25_N#", blockBox(1), torTop(7), 360, false);
    box(16, "26_N######", blockBox(2), torTop(8), 900, false);
    sBank = new QLabel(this);
    sBank->setObjectName(QStringLiteral("sBank"));
    // The label starts 420 from the left edge of a box 360 wide, which leaves a gap of 60. sTor
    // and sSir keep the same gap beside their wider boxes, so a changed box width needs a changed
    // offset.
    ui::setTwips(sBank, blockBox(1) + 420, torTop(7), 1260, RowHeight);
    sTor = new QLabel(this);
    sTor->setObjectName(QStringLiteral("sTor"));
    ui::setTwips(sTor, blockBox(2) + 960, torTop(8), 720, RowHeight);

    // Supplier block: five rows of three items, below the customer block.
    const char* const sirCaptions[] = {"支払コード", "担当者",   "締日反映", "請求締日", "振込先銀行",
                                       "支店",       "貯金種類", "口座番号", "カナ名称", "振込区分",
                                       "扱い",       "手数料",   "手形ｻｲﾄ",  "支払先ｺｰﾄﾞ"};
    // Here k is the item number less 27. Item 40 gives k = 13, column 1 of the fifth row, at 6440
    // + 4 * 400 = 8040; the third place of that row stays empty.
    for (int k = 0; k < 14; ++k)
        caption(LabelS, k, sirCaptions[k], blockCaption(k % 3), SupplierTop + (k / 3) * 400);
    auto sirTop = [](int k) { return SupplierTop + (k / 3) * 400; };
    // Combo 16 comes first in this block, as item 27, although it has the highest combo index.
    // Combo order and item order differ here.
    combo(16, "27*", blockBox(0), sirTop(0));
    combo(10, "28", blockBox(1), sirTop(1));
    combo(11, "29*", blockBox(2), sirTop(2));
    box(17, "30_S10", blockBox(0), sirTop(3), 700, false);
    box(18, "31_S20", blockBox(1), sirTop(4), 1680, true);
    box(19, "32_S20", blockBox(2), sirTop(5), 1680, true);
    combo(12, "33*", blockBox(0), sirTop(6));
    box(20, "34_S10", blockBox(1), sirTop(7), 1680, false);
    box(21, "35_S20", blockBox(2), sirTop(8), 1680, true);
    combo(13, "36*", blockBox(0), sirTop(9));
    combo(14, "37*", blockBox(1), sirTop(10));
    combo(15, "38*", blockBox(2), sirTop(11));
    box(22, "39_N##", blockBox(0), sirTop(12), 500, false);
    box(23, "40_N#####", blockBox(1), sirTop(13), 800, false);
    sSir = new QLabel(this);
    sSir->setObjectName(QStringLiteral("sSir"));
    ui::setTwips(sSir, blockBox(1) + 860, sirTop(13), 820, RowHeight);

    // Below both blocks.
    RecLabel = new ui::Lintel(QStringLiteral("確認"), this);
    RecLabel->setObjectName(QStringLiteral("RecLabel"));
    ui::setTwips(RecLabel, RightCaption, RecTop, 720, RowHeight);
    addRecField(RightCaption + 780, RecTop, 600, RowHeight);
    addMessage(LeftCaption, MessageTop, FormWidth - 2 * LeftCaption, RowHeight);
    const QString buttons[] = {
        QStringLiteral("メニューに戻る(Esc)"), QStringLiteral("画面クリア(F1)"),
        QStringLiteral("保存(F10)"),           QStringLiteral("削除(F2)"),
        QStringLiteral("一覧(F6)"),
    };
    for (int i = 0; i < 5; ++i) {
        auto* b = Command.add(i, new QPushButton(buttons[i], this));
        // A click leaves the focus in the box being edited, so the lost-focus handling of that box
        // does not run before the button's action. Register therefore has to test the closing day
        // itself.
        b->setFocusPolicy(Qt::NoFocus);
        ui::setTwips(b, LeftCaption + i * 2040, ButtonTop, 1920, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });
}

void Deal_frm::fillCombos()
{
    bureau.makeCBox(QStringLiteral("SELECT * FROM Chi ORDER BY Code"), 1);
    comboSetting::setCboxHonorific(cbox(2));
    bureau.makeCBox(QStringLiteral("SELECT * FROM Cku ORDER BY Code"), 3);
    comboSetting::setCboxTaxUnit(cbox(4));
    comboSetting::setCboxRoundUnit(cbox(5));
    comboSetting::setCboxRounding(cbox(6));
    // Only the combos of the kept table are filled. The others stay empty and hidden, and Display
    // and the write methods do not touch them. The category combo is shared but takes its rows
    // from Tbn or Sbn.
    if (customer_) {
        bureau.makeCBox(QStringLiteral("SELECT * FROM Tbn ORDER BY Code"), CategoryCombo);
        comboSetting::setCboxPayKind(cbox(7));
        bureau.makeCBox(QStringLiteral("SELECT * FROM Tan ORDER BY Code"), 8);
        comboSetting::setCboxCollectMonth(cbox(9));
    } else {
        comboSetting::setCboxPayKind(cbox(16));
        bureau.makeCBox(QStringLiteral("SELECT * FROM Sbn ORDER BY Code"), CategoryCombo);
        bureau.makeCBox(QStringLiteral("SELECT * FROM Tan ORDER BY Code"), 10);
        comboSetting::setCboxReflect(cbox(ReflectCombo));
        comboSetting::setCboxAccountType(cbox(12));
        comboSetting::setCboxBankRel(cbox(13));
        comboSetting::setCboxRemitType(cbox(14));
        comboSetting::setCboxFeeBearer(cbox(15));
    }
}

void Deal_frm::arrangeForTable()
{
    auto moveUp = [](QWidget* w) {
        const ui::TwipsRect r = ui::twips(w);
        ui::moveTwips(w, r.left, r.top - Shift1200);
    };
    // The message, buttons and confirm field move up for both tables, because one block of the two
    // always goes.
    moveUp(message);
    for (int i = 0; i < 5; ++i)
        moveUp(Command(i));
    moveUp(RecLabel);
    moveUp(RecField);

    // Each control of the unused block is handled twice: the controller is told by kind letter and
    // index, and the widget itself is hidden. A control added to a block must go into both lists,
    // and its caption into the third loop.
    if (customer_) {
        Title->setCaption(QStringLiteral("得意先マスター登録"));
        bureau.setVisibleFalse(QStringLiteral("C"), 10);
        bureau.setVisibleFalse(QStringLiteral("C"), 11);
        for (int i = 17; i <= 19; ++i)
            bureau.setVisibleFalse(QStringLiteral("E"), i);
        bureau.setVisibleFalse(QStringLiteral("C"), 12);
        bureau.setVisibleFalse(QStringLiteral("E"), 20);
        bureau.setVisibleFalse(QStringLiteral("E"), 21);
        for (int i = 13; i <= 15; ++i)
            bureau.setVisibleFalse(QStringLiteral("C"), i);
        bureau.setVisibleFalse(QStringLiteral("E"), 22);
        bureau.setVisibleFalse(QStringLiteral("E"), 23);
        bureau.setVisibleFalse(QStringLiteral("C"), 16);
        for (int i = 17; i <= 23; ++i)
            ebox(i)->setVisible(false);
        for (int i = 10; i <= 16; ++i)
            cbox(i)->setVisible(false);
        for (int i = 0; i <= 13; ++i)
            LabelS(i)->setVisible(false);
        sSir->setVisible(false);
    } else {
        Title->setCaption(QStringLiteral("仕入先マスター登録"));
        bureau.setVisibleFalse(QStringLiteral("C"), 7);
        bureau.setVisibleFalse(QStringLiteral("C"), 8);
        bureau.setVisibleFalse(QStringLiteral("E"), 11);
        bureau.setVisibleFalse(QStringLiteral("E"), 12);
        bureau.setVisibleFalse(QStringLiteral("C"), 9);
        for (int i = 13; i <= 16; ++i)
            bureau.setVisibleFalse(QStringLiteral("E"), i);
        // Moves the supplier block from 6440 to 5240, the place the hidden customer block was
        // built for. The side label has to move along with its box.
        for (int i = 17; i <= 23; ++i)
            moveUp(ebox(i));
        for (int i = 10; i <= 16; ++i)
            moveUp(cbox(i));
        for (int i = 0; i <= 13; ++i)
            moveUp(LabelS(i));
        moveUp(sSir);
        for (int i = 11; i <= 16; ++i)
            ebox(i)->setVisible(false);
        for (int i = 7; i <= 9; ++i)
            cbox(i)->setVisible(false);
        for (int i = 0; i <= 8; ++i)
            LabelT(i)->setVisible(false);
        sBank->setVisible(false);
        sTor->setVisible(false);
    }

    const ui::TwipsRect r = ui::twips(this);
    // The width stays; the height drops by the same amount as the controls above moved.
    ui::resizeTwips(this, r.width, r.height - Shift1200);
}

// --- the menu's check ----------------------------------------------------------------------------

bool Deal_frm::CheckTbnSbn()
{
    const QString category = customer_ ? QStringLiteral("Tbn") : QStringLiteral("Sbn");
    // checkInput refuses a partner without a category, so an empty category table would leave the
    // screen with nothing it could save.
    const Value any = dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + category);
    if (any.toLong() > 0)
        return false;
    Utility::alertBox(customer_ ? NoTbnMessage : NoSbnMessage);
    // The form is already unloaded when this returns true, so the caller must not go on to show
    // it.
    unload();
    return true;
}

// --- lookups for the side labels -----------------------------------------------------------------

QString Deal_frm::companyAccount(int n) const
{
    // A column name cannot be bound as a parameter, so it is picked from this fixed list. The
    // number counts from 1: 1 reads koza1 through fields[0], while 0 or 5 gives an empty text
    // without a query.
    static const char* const fields[] = {"koza1", "koza2", "koza3", "koza4"};
    if (n < 1 || n > 4)
        return QString();
    return Utility::fieldText(dbAccess::gDB.scalar(QStringLiteral("SELECT ")
                                                   + QLatin1String(fields[n - 1])
                                                   + QStringLiteral(" FROM Com LIMIT 1")));
}

QString Deal_frm::torRyaku(int32_t code) const
{
    return Utility::fieldText(
        dbAccess::gDB.scalar(QStringLiteral("SELECT Ryaku FROM Tor WHERE Code = ?"), {Value(code)}));
}

QString Deal_frm::sirRyaku(int32_t code) const
{
    return Utility::fieldText(
        dbAccess::gDB.scalar(QStringLiteral("SELECT Ryaku FROM Sir WHERE Code = ?"), {Value(code)}));
}

void Deal_frm::clearDisplay()
{
    // Empties only the side labels of the kept table. The boxes belong to the controller, so this
    // goes together with a clear, save or delete and does not replace one.
    if (customer_) {
        sBank->clear();
        sTor->clear();
    } else {
        sSir->clear();
    }
}

// --- keys ----------------------------------------------------------------------------------------

bool Deal_frm::lookUpPartner(int index)
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    // Two windows in turn: a category is picked first, and its code is handed to the partner list
    // opened next. Leaving either one without a pick keeps the box as it was.
    help->Init(customer_ ? QStringLiteral("Tbn") : QStringLiteral("Sbn"), QString(), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    help->Init(table_, help->ReceiveValue, QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    ebox(index)->setText(help->ReceiveValue);
    return true;
}

void Deal_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // Done first so that the comparisons below already see the mapped key.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);

    // The change to Enter must stand above the Enter checks: after a pick in the billing box, the
    // check further down then refreshes sTor in the same call.
    if (KeyCode == F6 && (Index == CodeBox || Index == BillingBox) && lookUpPartner(Index))
        KeyCode = Enter;   // looked up as if typed

    // Fills the address only while it is empty, so one already typed is not lost. digitsOnly lets
    // 123-4567 and 1234567 find the same address.
    if (KeyCode == Enter && Index == PostalBox && !Utility::hasValue(ebox(AddressBox)->text()))
        ebox(AddressBox)->setText(Utility::zipToAddress(Utility::digitsOnly(ebox(PostalBox)->text())));

    // The three side labels follow Enter in their own box. An account number outside 1 to 4 gives
    // an empty label.
    if (KeyCode == Enter && Index == BankCodeBox)
        sBank->setText(companyAccount(convert::roundToInt16(Utility::valText(ebox(BankCodeBox)->text()))));
    if (KeyCode == Enter && Index == BillingBox)
        sTor->setText(torRyaku(convert::roundToInt32(Utility::valText(ebox(BillingBox)->text()))));
    if (KeyCode == Enter && Index == PayeeBox)
        sSir->setText(sirRyaku(convert::roundToInt32(Utility::valText(ebox(PayeeBox)->text()))));

    // The payee needs a single window, opened on Sir with "ALL" in place of a category code. As
    // this block stands below the label checks, the Enter set here reaches only the controller.
    if (KeyCode == F6 && Index == PayeeBox) {
        // The label follows on the next Enter in the box, as it does for a typed code.
        auto* help = ui::FormRegistry::load<Help_frm>();
        help->Init(QStringLiteral("Sir"), QStringLiteral("ALL"), QString());
        help->showModal();
        if (help->ReceiveFlg) {
            ebox(PayeeBox)->setText(help->ReceiveValue);
            KeyCode = Enter;
        }
    }

    if (KeyCode == F1)
        clearDisplay();

    // Moving to a code that is not stored clears the entries: the side labels go with them.
    const bool codeKey = Index == CodeBox && (KeyCode == Enter || KeyCode == Down);
    // Must be read before the base call, which can change it. With 5 shown and an unstored 9
    // entered, the code changes and the mode becomes NEW, so the labels of 5 are cleared. For a
    // stored 9, Display has just set the labels and they must stay.
    const int32_t shownBefore = bureau.lastCode();
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
    if (codeKey && bureau.lastCode() != shownBefore && bureau.entryMode() == QLatin1String("NEW"))
        clearDisplay();
}

void Deal_frm::cbox_KeyDown(int Index, int& KeyCode, int Shift)
{
    if (KeyCode == F6) {
        // Stays empty for combos with fixed choices, which have no table to look up; F6 then just
        // goes on to the base.
        QString kind;
        if (Index == CategoryCombo)
            kind = customer_ ? QStringLiteral("Tbn") : QStringLiteral("Sbn");
        else if (Index == 1)
            kind = QStringLiteral("Chi");
        else if (Index == 3)
            kind = QStringLiteral("Cku");
        else if (Index == 8 || Index == 10)
            kind = QStringLiteral("Tan");
        if (!kind.isEmpty()) {
            auto* help = ui::FormRegistry::load<Help_frm>();
            help->Init(kind, QString(), QString());
            help->showModal();
            // KeyCode is left at F6 after a pick, unlike in the code box, so the base does not see
            // an Enter and the user confirms the choice.
            if (help->ReceiveFlg)
                Utility::selectByItemData(cbox(Index), Value(Utility::valText(help->ReceiveValue)));
        }
    }
    EntryHost::cbox_KeyDown(Index, KeyCode, Shift);
}

void Deal_frm::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == Enter) {
        // Marks the key as used before the save starts, whatever its result.
        KeyCode = 0;
        // A failed save keeps what the user typed.
        if (bureau.Action(QStringLiteral("REGISTER")))
            bureau.Action(QStringLiteral("CLEAR"));
    } else if (KeyCode == Up) {
        KeyCode = 0;
        bureau.moveLastItem();
    }
}

void Deal_frm::Command_Click(int Index)
{
    switch (Index) {
    case 0:
        bureau.Action(QStringLiteral("CLOSE"));
        return;
    case 1:
        bureau.Action(QStringLiteral("CLEAR"));
        // The side labels are cleared here for the button and in ebox_KeyDown for F1. Save and
        // delete need no such call, because Register and deleteRec do it when they succeed.
        clearDisplay();
        return;
    case 2:
        bureau.Action(QStringLiteral("REGISTER"));
        return;
    case 3:
        bureau.Action(QStringLiteral("DELETE"));
        return;
    case 4: {
        // The list button does what F6 in the code box does.
        ebox(CodeBox)->setFocus();
        // The handler takes the key by reference and may turn it into Enter, so it needs a
        // variable and not the constant.
        int key = F6;
        ebox_KeyDown(CodeBox, key, 0);
        return;
    }
    default:
        return;
    }
}

// --- leaving a box -------------------------------------------------------------------------------

bool Deal_frm::storedSime(int16_t& sime) const
{
    const QString code = ebox(CodeBox)->text();
    // An empty code box would read as 0 and could find a row stored under code 0.
    if (!std::any_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const Value v = dbAccess::gDB.scalar(
        QStringLiteral("SELECT COALESCE(Sime, 0) FROM Tor WHERE Code = ?"),
        {Value(Utility::valText(code))});
    // COALESCE has turned a Null closing day into 0, so Null can only mean that there is no such
    // customer. The caller can thus tell a new customer, whose day is free, from a stored one.
    if (v.isNull())
        return false;   // no stored row
    sime = v.toInt();
    return true;
}

void Deal_frm::ebox_LostFocus(int Index)
{
    EntryHost::ebox_LostFocus(Index);

    if (Index == NameBox)
        Utility::fillIfEmpty(ebox(NameBox), ebox(AbbreviationBox));

    // Only a customer already stored is held to its day. With 20 stored and 25 typed, the box goes
    // back to 20 and the message appears; a new customer finds no row and keeps what was typed.
    if (customer_ && Index == TorSimeBox) {
        int16_t sime = 0;
        if (storedSime(sime) && Utility::valText(ebox(TorSimeBox)->text()) != sime) {
            // The box is put back before the alert opens, so the values already agree if the
            // dialog makes the box lose focus again.
            ebox(TorSimeBox)->setText(Utility::fmtRight(Value::int16(sime), SimeMask));
            Utility::alertBox(SimeFixedMessage);
        }
    }
}

// --- checks --------------------------------------------------------------------------------------

bool Deal_frm::checkInput()
{
    // True means refused, the reverse of what Register returns. Only customers must give a closing
    // day here, since a supplier may take the company's.
    if (customer_ && Utility::valText(ebox(TorSimeBox)->text()) == 0) {
        Utility::alertBox(NoSimeMessage);
        Utility::selectAllText(ebox(TorSimeBox));
        return true;
    }
    // A choice with value 0 counts as no choice, so a category stored under code 0 could not be
    // used.
    if (Utility::cboxValue(cbox(CategoryCombo)).toLong() == 0) {
        Utility::alertBox(NoCategoryMessage);
        cbox(CategoryCombo)->setFocus();
        return true;
    }
    return false;
}

// --- show ----------------------------------------------------------------------------------------

void Deal_frm::Display()
{
    // These helpers read the current row of myrs and do not move it, so the caller must have
    // positioned it. Null becomes empty text in text boxes and 0 in number boxes, while choices
    // get the field as it is.
    auto text = [this](int box, const char* field) {
        ebox(box)->setText(dbAccess::nzStr(myrs.field(QLatin1String(field))).toText());
    };
    auto number = [this](int box, const char* field, const QString& mask) {
        ebox(box)->setText(Utility::fmtRight(dbAccess::nzNum(myrs.field(QLatin1String(field))), mask));
    };
    auto choice = [this](int combo, const char* field) {
        Utility::selectByItemData(cbox(combo), myrs.field(QLatin1String(field)));
    };
    auto num = [this](const char* field) {
        return dbAccess::nzNum(myrs.field(QLatin1String(field)));
    };

    number(CodeBox, "Code", QStringLiteral("#######"));
    // The two tables name some shared entries differently: here TbnCode or SbnCode, and further
    // down Ttantou or Stantou. writeCustomer and writeSupplier use the same pairs.
    choice(CategoryCombo, customer_ ? "TbnCode" : "SbnCode");
    text(ReadingBox, "kana");
    text(NameBox, "Namae");
    text(4, "Tenmei");
    text(AbbreviationBox, "Ryaku");
    choice(1, "ChiCode");
    text(10, customer_ ? "Ttantou" : "Stantou");
    choice(2, "KeishoCode");
    text(8, "Tel");
    text(9, "Fax");
    text(PostalBox, "Yubin");
    text(AddressBox, "Addr1");
    text(7, "Addr2");
    choice(3, "CkuCode");
    choice(4, "Zeituuchi");
    choice(5, "HsuType");
    choice(6, "Hsu");

    // Sime, Shicode and TanCode are columns of both tables but have separate controls: Sime goes
    // to box 12 for a customer and to box 17 for a supplier. A change to one branch usually has
    // its counterpart in the other.
    if (customer_) {
        choice(8, "TanCode");
        number(RankBox, "RCode", QStringLiteral("##"));
        number(TorSimeBox, "Sime", SimeMask);
        choice(7, "Shicode");
        choice(9, "KTuki");
        number(CollectDayBox, "KHi", QStringLiteral("##"));
        number(MaxReceivableBox, "UMax", QStringLiteral("###,###,##0"));
        number(BillingBox, "Seikyu", QStringLiteral("######"));
        number(BankCodeBox, "BankCode", QStringLiteral("#"));
        // Set here as well as on Enter, because moving to another record does not pass through the
        // bank and billing boxes.
        sBank->setText(companyAccount(num("BankCode").toInt()));
        sTor->setText(torRyaku(num("Seikyu").toLong()));
    } else {
        choice(ReflectCombo, "SimeFlag");
        number(SirSimeBox, "Sime", SimeMask);
        choice(16, "Shicode");
        text(18, "Bank");
        text(19, "Mise");
        choice(12, "Shurui");
        text(20, "Koza");
        text(AccountKanaBox, "BKana");
        choice(13, "FCode");
        choice(14, "aCode");
        choice(15, "Tesuryo");
        number(BillTermBox, "Saito", QStringLiteral("##"));
        choice(10, "TanCode");
        number(PayeeBox, "Shiharai", QStringLiteral("#####"));
        sSir->setText(sirRyaku(num("Shiharai").toLong()));
    }
}

// --- save ----------------------------------------------------------------------------------------

void Deal_frm::writeCustomer()
{
    // This method only sets fields: Register calls it between edit or addNew and update. The
    // helpers read the controls at that moment, so a code put in by takeNextCode is the one
    // stored.
    auto txt = [this](const char* field, int box) {
        myrs.setField(QLatin1String(field), dbAccess::blankIfEmpty(Value(keptText(box))));
    };
    auto choice = [this](const char* field, int combo) {
        myrs.setField(QLatin1String(field), Utility::cboxValue(cbox(combo)));
    };
    // toInt clamps to 16 bits. Register tests the closing day beforehand, so that one is refused
    // and not changed.
    auto int16 = [this](const char* field, int box) {
        myrs.setField(QLatin1String(field), Value::int16(Utility::toInt(ebox(box)->text())));
    };
    auto int32 = [this](const char* field, int box) {
        myrs.setField(QLatin1String(field), Value::int32(Utility::toLng(ebox(box)->text())));
    };
    int32("Code", CodeBox);
    choice("TbnCode", CategoryCombo);
    txt("kana", ReadingBox);
    txt("Namae", NameBox);
    txt("Tenmei", 4);
    txt("Ryaku", AbbreviationBox);
    choice("ChiCode", 1);
    txt("Ttantou", 10);
    choice("KeishoCode", 2);
    txt("Tel", 8);
    txt("Fax", 9);
    txt("Yubin", PostalBox);
    txt("Addr1", AddressBox);
    txt("Addr2", 7);
    choice("TanCode", 8);
    int16("RCode", RankBox);
    choice("Zeituuchi", 4);
    choice("HsuType", 5);
    choice("Hsu", 6);
    int16("Sime", TorSimeBox);
    choice("Shicode", 7);
    choice("KTuki", 9);
    int16("KHi", CollectDayBox);
    // An amount, so it goes through toCur and not through the integer helpers.
    myrs.setField(QStringLiteral("UMax"), Value(Utility::toCur(ebox(MaxReceivableBox)->text())));
    choice("CkuCode", 3);
    int32("Seikyu", BillingBox);
    int16("BankCode", BankCodeBox);
}

void Deal_frm::writeSupplier()
{
    // Fills the row that Register has opened with edit or addNew, as writeCustomer does, but with
    // the supplier's column names and combos.
    auto txt = [this](const char* field, int box) {
        myrs.setField(QLatin1String(field), dbAccess::blankIfEmpty(Value(keptText(box))));
    };
    auto choice = [this](const char* field, int combo) {
        myrs.setField(QLatin1String(field), Utility::cboxValue(cbox(combo)));
    };
    auto int16 = [this](const char* field, int box) {
        myrs.setField(QLatin1String(field), Value::int16(Utility::toInt(ebox(box)->text())));
    };
    myrs.setField(QStringLiteral("Code"), Value::int32(Utility::toLng(ebox(CodeBox)->text())));
    choice("SbnCode", CategoryCombo);
    txt("kana", ReadingBox);
    txt("Namae", NameBox);
    txt("Tenmei", 4);
    txt("Ryaku", AbbreviationBox);
    choice("ChiCode", 1);
    txt("Stantou", 10);
    choice("KeishoCode", 2);
    txt("Tel", 8);
    txt("Fax", 9);
    txt("Yubin", PostalBox);
    txt("Addr1", AddressBox);
    txt("Addr2", 7);
    choice("Zeituuchi", 4);
    choice("HsuType", 5);
    choice("Hsu", 6);
    // Decides what Sime gets below: with choice 2 and 25 typed the row stores 25, with another
    // choice it stores Global::gSime whatever the box holds.
    choice("SimeFlag", ReflectCombo);
    // The supplier's own closing day only when it is to apply; else the company's.
    if (Utility::cboxValue(cbox(ReflectCombo)).toLong() == 2)
        int16("Sime", SirSimeBox);
    else
        myrs.setField(QStringLiteral("Sime"), Value::int16(Global::gSime));
    choice("Shicode", 16);
    txt("Bank", 18);
    txt("Mise", 19);
    choice("Shurui", 12);
    txt("Koza", 20);
    txt("BKana", AccountKanaBox);
    choice("FCode", 13);
    choice("aCode", 14);
    choice("Tesuryo", 15);
    int16("Saito", BillTermBox);
    choice("TanCode", 10);
    choice("CkuCode", 3);
    // Supplier codes are 32-bit, and so is the payee that names one.
    myrs.setField(QStringLiteral("Shiharai"), Value::int32(Utility::toLng(ebox(PayeeBox)->text())));
}

bool Deal_frm::Register(const QString& aMode)
{
    // Saved only as the record on screen: a code typed over it without Enter is looked up
    // as Enter does (its stored record or a new one is shown) and the user saves again.
    const double typed = Utility::valText(ebox(CodeBox)->text());
    // A lastCode of 0 means that no record is shown yet. With record 12 on screen and 15 typed
    // over it, F10 only looks 15 up; otherwise the entries of 12 would be stored under 15.
    // Comparing as double loses nothing, since a double holds each 32-bit integer exactly.
    if (bureau.lastCode() == 0 || typed != double(bureau.lastCode())) {
        int key = Enter;
        ebox_KeyDown(CodeBox, key, 0);
        return false;
    }
    // The button, F10 and Enter in RecField all check first.
    if (checkInput())
        return false;

    // The steps capture by reference and read the boxes afresh on each run, so a write after
    // takeNextCode uses the new number.
    entry::SaveSteps steps;
    steps.write = [&] {
        // A closing day that is stored must fit its field (the supplier's only when it applies).
        const bool ownSime = customer_ || Utility::cboxValue(cbox(ReflectCombo)).toLong() == 2;
        // Tested before myrs is touched, so a refusal leaves no half-done edit. The supplier's box
        // is skipped when it is not going to be stored.
        if (ownSime && !fitsInt16Field(ebox(customer_ ? TorSimeBox : SirSimeBox)->text()))
            throw entry::SaveRefused(BadSimeMessage);
        myrs.requery();   // rows saved meanwhile elsewhere count
        // No search in NEW mode: if another workstation has stored the code meanwhile, the insert
        // must collide and be renumbered, not overwrite that row. In other modes a row deleted
        // elsewhere is not found and is added again.
        const bool found = aMode != QLatin1String("NEW")
            && myrs.findFirst(QStringLiteral("Code = ?"),
                              {Value(Utility::valText(Utility::numericText(ebox(CodeBox)->text())))});
        if (found && customer_) {
            // A stored customer keeps its closing day (F10 in the box saves before leaving it).
            const int16_t sime = dbAccess::nzNum(myrs.field(QStringLiteral("Sime"))).toInt();
            // Needed beside the lost-focus check, which compares only when the focus leaves the
            // box. The stored day comes from the row just requeried, so it is also current.
            if (Utility::valText(ebox(TorSimeBox)->text()) != sime) {
                ebox(TorSimeBox)->setText(Utility::fmtRight(Value::int16(sime), SimeMask));
                // Thrown before edit is called, so no edit is left open. The box already shows the
                // stored day, and saving again passes this check.
                throw entry::SaveRefused(SimeFixedMessage);
            }
        }
        if (found)
            myrs.edit();
        else
            myrs.addNew();
        if (customer_)
            writeCustomer();
        else
            writeSupplier();
        myrs.update();
    };
    steps.takeNextCode = [&] { ebox(CodeBox)->setText(QString::number(nextCode())); };
    steps.renumberedMessage = [&] { return renumberedMessage(ebox(CodeBox)->text()); };
    // On failure both entries and side labels stay, so the user can correct them and save again.
    if (!entry::saveWithRetry(dbAccess::gDB, steps, myrs))
        return false;
    clearDisplay();   // the controller empties the entries after a save
    return true;
}

int32_t Deal_frm::nextCode() const
{
    // No row reads as Null, and Null counts as 0: an empty table starts at 1.
    const Value top = dbAccess::gDB.scalar(QStringLiteral("SELECT Code FROM ") + table_
                                           + QStringLiteral(" ORDER BY Code DESC LIMIT 1"));
    // Gaps are not filled: with codes 1, 2 and 120 stored, the next one is 121.
    return dbAccess::nzNum(top).toLong() + 1;
}

// --- delete --------------------------------------------------------------------------------------

bool Deal_frm::deleteRec()
{
    const Value code(Utility::valText(Utility::numericText(ebox(CodeBox)->text())));
    // Brings in rows stored or deleted elsewhere before the search, so the question is not asked
    // for a partner already gone.
    myrs.requery();
    if (!myrs.findFirst(QStringLiteral("Code = ?"), {code}))
        return false;   // nothing to delete

    // Fixed texts per table; the code is bound.
    const QString slips[2][2] = {
        {QStringLiteral("SELECT 1 FROM Dur WHERE TorCode = ? LIMIT 1"),
         QStringLiteral("SELECT 1 FROM Dny WHERE TorCode = ? LIMIT 1")},
        {QStringLiteral("SELECT 1 FROM Dsr WHERE SirCode = ? LIMIT 1"),
         QStringLiteral("SELECT 1 FROM Dsh WHERE SirCode = ? LIMIT 1")},
    };
    // The first pair of queries is for customers, the second for suppliers; this order must match
    // the array above.
    const auto& queries = slips[customer_ ? 0 : 1];
    // Each query returns 1 or no row at all, and no row reads as Null, so a result that is not
    // Null means a slip names this partner. The first hit ends the search.
    auto usedBySlips = [&] {
        for (const QString& q : queries)
            if (!dbAccess::gDB.scalar(q, {code}).isNull())
                return true;
        return false;
    };
    // Asked before the question, so the user does not confirm a delete that would then be refused.
    if (usedBySlips()) {
        Utility::alertBox(customer_ ? QStringLiteral("この得意先が伝票に存在するので、削除は出来ません。")
                                    : QStringLiteral("この仕入先が伝票に存在するので、削除は出来ません。"));
        return false;
    }
    if (!Utility::confirmBox(customer_ ? QStringLiteral("この得意先を削除しますか？")
                                       : QStringLiteral("この仕入先を削除しますか？"),
                             QStringLiteral("はい"), QStringLiteral("いいえ")))
        return false;

    try {
        // Looked at again inside the transaction: a slip saved elsewhere while the question
        // was open still keeps the partner.
        dao::Transaction t(dbAccess::gDB);
        if (usedBySlips()) {
            // Ends the transaction before the alert, so it is not held open while the message
            // waits for the user.
            t.rollback();
            Utility::alertBox(customer_
                                  ? QStringLiteral("この得意先が伝票に存在するので、削除は出来ません。")
                                  : QStringLiteral("この仕入先が伝票に存在するので、削除は出来ません。"));
            myrs.requery();
            return false;
        }
        dbAccess::gDB.execute(QStringLiteral("DELETE FROM ") + table_
                                  + QStringLiteral(" WHERE Code = ?"),
                              {code});
        // The second slip check and the DELETE are one transaction up to here; moving the check
        // out would bring back the gap between them.
        t.commit();
    } catch (const dao::DbError& e) {
        // Covers the second check, the DELETE and the commit alike. The entries and labels stay on
        // screen.
        Utility::alertBox(entry::failureText(QStringLiteral("削除できませんでした。"), e));
        return false;
    }
    // Takes the deleted row out of myrs, which was still positioned on it.
    myrs.requery();
    clearDisplay();   // the controller empties the entries after a delete
    return true;
}

void Deal_frm::Form_Unload(bool& /*cancel*/)
{
    myrs.close();
}
