/*
 * Maintains unit prices per key and product, with the table and key fields supplied through
 * priceTable() and typedKey(), so the same SQL building serves tables with different keys. Enter
 * walks from the key boxes over product and price to RecField, where it saves; a save upserts one
 * row and reloads the list below. The shared state is listed_, the key whose prices the list
 * shows: listFor sets it, and a change of a key box to another key drops it together with the
 * rows. Deleting by double-click goes by listed_, so the list must not outlive it.
 */
#include "entry/PriceGrid.h"

#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/Global.h"
#include "common/SysFunc.h"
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

#include <cmath>

namespace {

constexpr int CaptionLeft = 240;
constexpr int CaptionWidth = 1200;
constexpr int BoxLeft = 1560;
constexpr int NameLeft = 3480;
constexpr int RowHeight = 300;
constexpr int FormWidth = 7200;
const QString PriceMask = QStringLiteral("##,##0.00");

int rowTop(int row)
{
    return 840 + row * 420;
}

// The largest amount a currency field holds, in whole units.
constexpr double MaxPrice = 922337203685477.0;

} // namespace

const QString PriceGrid::Hint = QStringLiteral("ダブルクリックで消去できます。");
const QString PriceGrid::DeleteQuestion = QStringLiteral("削除しますか？");
const QString PriceGrid::RefusedProduct = QStringLiteral("商品コードが長すぎます。");
const QString PriceGrid::RefusedPrice = QStringLiteral("単価に不適切な数値です。");
const QString PriceGrid::UnknownProduct = QStringLiteral("商品コードが登録されていません。");

// Lays out the key boxes first, then product and price, with the box index doubling as the row:
// two keys give boxes 0 and 1, product 2, price 3. keyCount_ is set first because these positions
// depend on it.
void PriceGrid::build(const QString& caption, const QString& title, const std::vector<KeyRow>& keys)
{
    keyCount_ = static_cast<int>(keys.size());
    setCaption(caption);

    // The boxes first, so that ebox(0) leads the Tab chain.
    const int boxCount = keyCount_ + 2;
    for (int i = 0; i < boxCount; ++i) {
        auto* box = ebox.add(i, new QLineEdit(this));
        ui::setTwips(box, BoxLeft, rowTop(i), i == productBox() ? 1800 : 1440, RowHeight);
        ui::im::setOff(box);   // codes and prices
    }
    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    // textChanged also fires when code sets or clears the text, so a number picked in the help
    // form and a cleared screen drop an outdated list just as typing does.
    for (int i = 0; i < keyCount_; ++i)
        connect(ebox(i), &QLineEdit::textChanged, this, [this] { keyBoxChanged(); });

    const int priceRow = priceBox();
    RecField = new QLineEdit(this);
    RecField->setObjectName(QStringLiteral("RecField"));
    ui::im::setOff(RecField);
    ui::setTwips(RecField, 5880, rowTop(priceRow), 600, RowHeight);
    ui::onKeyDown(RecField, [this](int& k, int s) { RecField_KeyDown(k, s); });

    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, CaptionLeft, 120, 4560, 420);
    mode = new ui::Lintel(QStringLiteral("参照"), this);
    mode->setObjectName(QStringLiteral("mode"));
    ui::setTwips(mode, 5520, 180, 1440, RowHeight);

    for (int i = 0; i < keyCount_; ++i) {
        const KeyRow& k = keys[static_cast<size_t>(i)];
        // The caption indexes of the keys must stay clear of 1, 2 and 27, which the product, price
        // and confirmation captions below take.
        auto* l = Lintel.add(k.captionIndex, new ui::Lintel(k.caption, this));
        ui::setTwips(l, CaptionLeft, rowTop(i), CaptionWidth, RowHeight);
        // The label is handed back through k.nameLabel, which must therefore point to a valid
        // pointer of the caller.
        auto* name = new QLabel(this);
        name->setObjectName(k.nameObject);
        ui::setTwips(name, NameLeft, rowTop(i), FormWidth - NameLeft - CaptionLeft, RowHeight);
        *k.nameLabel = name;
    }
    auto* productCaption = Lintel.add(1, new ui::Lintel(QStringLiteral("商品コード"), this));
    ui::setTwips(productCaption, CaptionLeft, rowTop(productBox()), CaptionWidth, RowHeight);
    sHinNamae = new QLabel(this);
    sHinNamae->setObjectName(QStringLiteral("sHinNamae"));
    ui::setTwips(sHinNamae, NameLeft, rowTop(productBox()), FormWidth - NameLeft - CaptionLeft,
                 RowHeight);
    auto* priceCaption = Lintel.add(2, new ui::Lintel(QStringLiteral("単価"), this));
    ui::setTwips(priceCaption, CaptionLeft, rowTop(priceRow), CaptionWidth, RowHeight);
    auto* confirm = Lintel.add(27, new ui::Lintel(QStringLiteral("確認"), this));
    ui::setTwips(confirm, 5040, rowTop(priceRow), 720, RowHeight);

    const int listTop = rowTop(priceRow + 1);
    const int listHeight = 3900;
    List = new ui::Grid(this);
    List->setObjectName(QStringLiteral("List"));
    ui::setTwips(List, CaptionLeft, listTop, FormWidth - 2 * CaptionLeft, listHeight);
    List->setCols(3);
    List->setFontSize((Currency(10) * Global::gScale).toDouble());
    const int widths[] = {1800, 2200, 2000};   // a full 13-digit product code shows whole
    for (int c = 0; c < 3; ++c)
        List->setColWidthTwips(c, SysFunc::scaledTwips(widths[c]));
    List->setRowHeightTwips(0, SysFunc::scaledTwips(320));
    List->setTextMatrix(0, 0, QStringLiteral("商品コード"));
    List->setTextMatrix(0, 1, QStringLiteral("商品名"));
    List->setTextMatrix(0, 2, QStringLiteral("単価"));
    List->setColAlignment(2, Qt::AlignRight);
    List->setColLongestText(0, QString(13, u'0'));   // a full-length product code
    // One row is the heading alone; setting the row count to 1 is how the list is emptied
    // throughout.
    List->setRows(1);
    ui::onDblClick(List, [this] { List_DblClick(); });

    const int messageTop = listTop + listHeight + 120;
    message = new ui::Lintel(Hint, this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, CaptionLeft, messageTop, FormWidth - 2 * CaptionLeft, RowHeight);

    const int buttonTop = messageTop + 420;
    const std::pair<int, QString> buttons[] = {
        {0, QStringLiteral("メニューに戻る(Esc)")},
        {1, QStringLiteral("画面クリア(F1)")},
        {3, QStringLiteral("一覧(F6)")},
    };
    // The position is counted apart from the button index, which skips 2. The buttons start at
    // 240, 2520 and 4800, and the last ends at 6960, as far from the right edge as the first from
    // the left.
    int slot = 0;
    for (const auto& [index, text] : buttons) {
        auto* b = Command.add(index, new QPushButton(text, this));
        // A click leaves the focus in the box being edited.
        b->setFocusPolicy(Qt::NoFocus);
        ui::setTwips(b, CaptionLeft + slot++ * 2280, buttonTop, 2160, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });

    ui::setTwips(this, 0, 0, FormWidth, buttonTop + 720);
}

// Builds the condition for a key: fields A and B with prefix "p." give "p.A = ? AND p.B = ?".
// Names go into the SQL as text while values are bound through paramsOf, which must keep the same
// order. The key needs at least one field, or the WHERE would be empty.
QString PriceGrid::whereOf(const Key& key, const QString& prefix)
{
    QStringList parts;
    for (const KeyField& k : key)
        parts.append(prefix + k.field + QStringLiteral(" = ?"));
    return parts.join(QStringLiteral(" AND "));
}

// The fields have to match in order as well as in name. Values are compared as numbers, so an
// integer 5 and a floating-point 5 are the same key.
bool PriceGrid::sameKey(const Key& a, const Key& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].field != b[i].field || a[i].value.toDouble() != b[i].value.toDouble())
            return false;
    }
    return true;
}

// Compares keys instead of texts, so a retyped number of equal value keeps the list. Changing 1 to
// 12 empties it at once, before the new key is confirmed, so no prices of key 1 stand beside a 12.
void PriceGrid::keyBoxChanged()
{
    if (!listed_)
        return;
    try {
        if (sameKey(typedKey(), *listed_))
            return;
    } catch (const entry::SaveRefused&) {
        // a key that cannot be stored is not the listed one
    }
    listed_.reset();
    List->setRows(1);
}

dao::Params PriceGrid::paramsOf(const Key& key)
{
    dao::Params p;
    for (const KeyField& k : key)
        p.push_back(k.value);
    return p;
}

// Accepts whole numbers: 12 passes, while 12.5 differs from its floor of 12 and gives no value, as
// does text that cannot be read as a number.
std::optional<double> PriceGrid::keyNumber(const QString& boxText)
{
    const std::optional<double> n = convert::readNumber(Utility::numericText(boxText));
    if (!n || *n != std::floor(*n))
        return std::nullopt;
    return n;
}

// Lists the prices of the key in the boxes; listFor serves callers that already hold a key.
void PriceGrid::fillList()
{
    try {
        listFor(typedKey());
    } catch (const entry::SaveRefused&) {
        // a key that cannot be stored has no prices
        listed_.reset();
        List->setRows(1);
    }
}

void PriceGrid::listFor(const Key& key)
{
    // Set before the query and kept when no price is found, so an empty list still counts as
    // belonging to this key. The inner join leaves out prices whose product is not in Hin.
    listed_ = key;
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT p.HinCode AS HinCode, Hin.Namae AS Namae, p.Tanka AS Tanka FROM ")
            + priceTable() + QStringLiteral(" AS p INNER JOIN Hin ON p.HinCode = Hin.Code WHERE ")
            + whereOf(key, QStringLiteral("p.")) + QStringLiteral(" ORDER BY p.HinCode"),
        paramsOf(key));
    if (rs.eof()) {
        rs.close();
        List->setRows(1);
        return;
    }
    // The count is read at the end because a DAO recordset counts the rows visited so far. Without
    // the move back to the first row, the loop would start on the last one.
    rs.moveLast();
    const int n = rs.recordCount();
    rs.moveFirst();
    List->setRows(n + 1);
    for (int i = 1; i <= n && !rs.eof(); ++i) {
        List->setRowHeightTwips(i, SysFunc::scaledTwips(320));
        List->setTextMatrix(i, 0, Utility::stripZeros(dbAccess::nzStr(rs.field(QStringLiteral("HinCode")))));
        List->setTextMatrix(i, 1, Utility::fieldText(rs.field(QStringLiteral("Namae"))));
        List->setTextMatrix(i, 2, Utility::fmtRight(dbAccess::nzNum(rs.field(QStringLiteral("Tanka"))),
                                                    PriceMask));
        rs.moveNext();
    }
    rs.close();
}

bool PriceGrid::Register()
{
    // Declared outside the write step because the list is reloaded with this key after the save.
    Key key;
    // The box to return to after a refusal, or -1 for none. The write step resets it at its start,
    // so a repeated run does not inherit the box of an earlier one.
    int refusedBox = -1;
    entry::SaveSteps steps;
    steps.write = [&] {
        refusedBox = -1;
        key = typedKey();
        if (const std::optional<Refusal> r = unknownKey(key)) {
            refusedBox = r->box;
            throw entry::SaveRefused(r->message);
        }
        const QString code = ebox(productBox())->text();
        const bool noProduct = Utility::trimBlanks(code).isEmpty();
        const QString hinCode = Utility::hinCodeOf(code);
        // Set ahead of both product checks so that either refusal leads back to this box.
        refusedBox = productBox();
        if (hinCode.size() > 13)
            throw entry::SaveRefused(RefusedProduct);
        // An empty box is recognised by its own text, whatever hinCodeOf makes of it, and is
        // refused without a query.
        if (noProduct
            || dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Hin WHERE Code = ?"), {Value(hinCode)})
                   .isNull())
            throw entry::SaveRefused(UnknownProduct);
        refusedBox = -1;
        const QString priceText = ebox(priceBox())->text();
        // Tested as a double before toCur converts it, since a larger amount would not fit. The
        // sign is ignored: 922337203685477 passes, and 922337203685478 is refused with either
        // sign.
        if (std::fabs(Utility::valText(priceText)) > MaxPrice)
            throw entry::SaveRefused(RefusedPrice);

        // One statement: the row of this key is changed, or added when there is none.
        QStringList fields;
        for (const KeyField& k : key)
            fields.append(k.field);
        fields.append(QStringLiteral("HinCode"));
        // fields holds the key and HinCode, and the extra mark is for Tanka: two key fields give 3
        // names and 4 marks. params below must follow the same order of key, HinCode, Tanka.
        QStringList marks(fields.size() + 1, QStringLiteral("?"));
        dao::Params params = paramsOf(key);
        params.push_back(Value(hinCode));
        params.push_back(Value(Utility::toCur(priceText)));
        // ON CONFLICT needs a unique index over exactly these columns in the price table, and
        // excluded stands for the row that was to be inserted. As nothing is read beforehand, two
        // workstations saving the same price cannot collide; the later one wins.
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO ") + priceTable() + QStringLiteral(" (")
                                  + fields.join(QStringLiteral(", ")) + QStringLiteral(", Tanka) VALUES (")
                                  + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (")
                                  + fields.join(QStringLiteral(", "))
                                  + QStringLiteral(") DO UPDATE SET Tanka = excluded.Tanka"),
                              params);
    };
    if (!entry::saveWithRetry(dbAccess::gDB, steps)) {
        if (refusedBox >= 0)
            Utility::selectAllText(ebox(refusedBox));
        return false;
    }

    // The key boxes keep their numbers and the cursor returns to the product, so several prices
    // can be entered for one key in a row.
    listFor(key);
    ebox(productBox())->clear();
    sHinNamae->clear();
    ebox(priceBox())->clear();
    Utility::selectAllText(ebox(productBox()));
    return true;
}

// Clearing a key box can already drop the list through keyBoxChanged; the last two lines make sure
// of it when the key did not count as changed.
void PriceGrid::clearDisplay()
{
    for (int i : ebox.indices())
        ebox(i)->clear();
    sHinNamae->clear();
    List->setRows(1);
    listed_.reset();
}

void PriceGrid::List_DblClick()
{
    // Row 0 is the heading, so a deletable price needs a current row of at least 1.
    if (!listed_ || List->rows() < 2 || List->curRow() < 1)
        return;   // no price is listed or none is current
    // text() reads the current cell, so the column has to be moved to the product code first,
    // wherever the click landed.
    List->setCurCol(0);
    QString code = List->text();
    // The list shows codes without their leading zeros, while the table is searched by the full 13
    // places, so the zeros are put back.
    const QString hinCode = Utility::padCode13(code);
    // Taken from the list on display and not from the boxes, so the row deleted is one the user
    // sees. It is a copy because listFor below assigns listed_ again.
    const Key key = *listed_;
    if (Utility::confirmBox(DeleteQuestion, QStringLiteral("削除"), QStringLiteral("いいえ"))) {
        dao::Params params = paramsOf(key);
        params.push_back(Value(hinCode));
        try {
            dbAccess::gDB.execute(QStringLiteral("DELETE FROM ") + priceTable() + QStringLiteral(" WHERE ")
                                      + whereOf(key, QString()) + QStringLiteral(" AND HinCode = ?"),
                                  params);
        } catch (const dao::DbError& e) {
            Utility::alertBox(entry::failureText(QStringLiteral("削除できませんでした。"), e));
        }
    }
    // Runs after a No or a failed delete too, so the list shows what the table holds now.
    listFor(key);
}

// Returns false when the help form is left without a pick, and the box then keeps its text. A pick
// into a key box passes through keyBoxChanged like typed text.
bool PriceGrid::pick(int index, const QString& kind, const QString& sup1, const QString& sup2)
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(kind, sup1, sup2);
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    ebox(index)->setText(help->ReceiveValue);
    return true;
}

void PriceGrid::doFuncKey(int& KeyCode)
{
    switch (KeyCode) {
    case ui::key::F1:
        KeyCode = 0;
        clearDisplay();
        Utility::selectAllText(ebox(0));
        break;
    case ui::key::F10:
        KeyCode = 0;
        // The result is not needed: Register itself places the cursor after a save and after a
        // refusal that concerns a box.
        Register();
        break;
    default:
        break;
    }
}

void PriceGrid::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    // The price box has no lookup. Without a pick the key stays F6 and is swallowed further down
    // with the other function keys.
    if (KeyCode == ui::key::F6 && Index != priceBox() && lookUp(Index))
        KeyCode = ui::key::Enter;   // a pick counts as typed and confirmed

    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        // An unknown product does not stop the cursor here; Register is where it is refused. A key
        // box leaves its check to confirmKey.
        if (Index < productBox())
            confirmKey(Index);
        else if (Index == productBox())
            sHinNamae->setText(Utility::getHinNamae(Utility::hinCodeOf(ebox(Index)->text())));
        if (Index < priceBox())
            Utility::selectAllText(ebox(Index + 1));
        else
            Utility::selectAllText(RecField);
        return;
    case ui::key::Up:
        KeyCode = 0;
        if (Index > 0)
            Utility::selectAllText(ebox(Index - 1));
        return;
    case ui::key::Escape:
        KeyCode = 0;
        unload();
        return;
    default:
        break;
    }
    // Covers F1 to F15, whose codes are consecutive. The key is zeroed even where doFuncKey has no
    // case for it, so it goes no further.
    if (KeyCode >= ui::key::F1 && KeyCode <= ui::key::F1 + 14) {
        doFuncKey(KeyCode);
        KeyCode = 0;
    }
}

void PriceGrid::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == ui::key::Enter) {
        // Enter is turned into F10 so that both keys save along the same path.
        KeyCode = ui::key::F10;
        doFuncKey(KeyCode);
        KeyCode = 0;
    } else if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        Utility::selectAllText(ebox(priceBox()));
    }
}

void PriceGrid::Command_Click(int Index)
{
    if (Index == 0) {
        unload();
    } else if (Index == 1) {
        // doFuncKey changes its argument, so it needs a variable and cannot take the constant.
        int key = ui::key::F1;
        doFuncKey(key);
    }
    // 3 ("一覧(F6)"): the lookup is F6 in a code box
}
