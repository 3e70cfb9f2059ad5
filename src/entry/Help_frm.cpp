/*
 * Lets the user pick one row of a table by keyboard and hands its code back to the screen that
 * asked. Init turns the kind and its keys into a Kind and runs makeQuery, which opens listRs;
 * paging_ says which record stands in which row, and fillRow copies the records into the labels.
 * From then on kana_KeyDown drives the window: moves repaint, text in the box leads to another
 * makeQuery, and pick or leave sets ReceiveFlg, closes listRs and hides the window. The window is
 * reused between lookups, so Init has to reset what the last one left behind.
 */
#include "entry/Help_frm.h"

#include "runtime/Kana.h"
#include "common/SysFunc.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QPalette>
#include <QPointer>
#include <stdexcept>

namespace {

// Taken from the paging class, so that the labels made here and the row numbers it gives out
// cannot differ.
constexpr int Rows = HelpPaging::Rows;

// Layout in twips.
constexpr int Margin = 120;
constexpr int CodeWidth = 1500;
constexpr int KanaWidth = 2100;
constexpr int ThirdWidth = 2100;
constexpr int NameWidth = 3600;
constexpr int HeaderTop = 570;
constexpr int RowTop = 900;
constexpr int RowHeight = 285;

// Row colours: the code column of a normal row is blue-violet, the rest white; the
// highlighted row is white on black.
const QColor CodeBack(128, 128, 255);
const QColor NormalBack(255, 255, 255);
const QColor NormalText(0, 0, 0);
const QColor MarkedBack(0, 0, 0);
const QColor MarkedText(255, 255, 255);

// A price as the list shows it: a Null price counts as 0.
QString price(const Value& v, const QString& mask)
{
    return Utility::fmtRight(v.isNull() ? Value(Currency(0)) : v, mask);
}

// The reading prefix as a LIKE pattern in which the user's "%" and "_" are plain characters.
QString prefixPattern(const QString& prefix)
{
    // The escape sign "!" must itself be escaped, or a typed "!" would swallow the character after
    // it. "ab_1%" becomes "ab!_1!%%": only the last "%" is a wildcard.
    QString p;
    for (QChar c : prefix) {
        if (c == u'!' || c == u'%' || c == u'_')
            p += u'!';
        p += c;
    }
    return p + u'%';
}

Value key(const QString& text)
{
    // The keys come as text but are compared with number columns, so they are bound as 32-bit
    // integers.
    return Value::int32(Utility::toLng(text));
}

void setColours(QLabel* label, const QColor& back, const QColor& text)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    label->setPalette(pal);
}

QLabel* rowLabel(QWidget* parent, int left, int row, int width, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    // Without this a label does not paint its Window colour, and the backgrounds given by
    // setColours would not show.
    l->setAutoFillBackground(true);
    l->setFont(ui::classicFont(ui::font::Gothic, 10));
    l->setAlignment(align | Qt::AlignVCenter);
    // Row 14 starts at 900 + 14 * 285 = 4890 and ends at 5175, the same edge from which the
    // constructor measures the message line and the window height.
    ui::setTwips(l, left, RowTop + row * RowHeight, width, RowHeight);
    return l;
}

}

Help_frm::Help_frm()
{
    setCaption(QStringLiteral("一覧"));
    // This gives 9540 by 5655 twips: the four columns make 9300 with a margin of 120 on either
    // side, and the rows end at 5175 with 480 below them for the message line.
    ui::setTwips(this, 0, 0, 2 * Margin + CodeWidth + KanaWidth + ThirdWidth + NameWidth,
                 RowTop + Rows * RowHeight + 480);

    kana = new QLineEdit(this);
    kana->setObjectName(QStringLiteral("kana"));
    kana->setFont(ui::classicFont(ui::font::Gothic, 10));
    ui::setTwips(kana, Margin, 120, CodeWidth, 330);
    // The key is passed by reference: kana_KeyDown sets the keys it handles to 0 and leaves all
    // others as they came, so ordinary typing still reaches the box.
    ui::onKeyDown(kana, [this](int& keyCode, int shift) { kana_KeyDown(keyCode, shift); });

    Lintel1 = new ui::Lintel(QStringLiteral("並び替え､検索 全て表示は '*'"), this);
    Lintel1->setObjectName(QStringLiteral("Lintel1"));
    ui::setTwips(Lintel1, Margin + CodeWidth + 120, 120, 4200, 330);

    // The columns join without gaps, at 120, 1620, 3720 and 5820. Headers and row labels use the
    // same two arrays, which keeps them in line.
    const int lefts[4] = {Margin, Margin + CodeWidth, Margin + CodeWidth + KanaWidth,
                          Margin + CodeWidth + KanaWidth + ThirdWidth};
    const int widths[4] = {CodeWidth, KanaWidth, ThirdWidth, NameWidth};
    const QString headers[4] = {QStringLiteral("コード　*1"), QStringLiteral("ふりがな　*2"),
                                QStringLiteral("略称　*3"), QStringLiteral("名称　*4")};
    for (int i = 0; i < 4; ++i) {
        // The number after the star in a caption is what the user types to sort by that column, so
        // the captions must agree with the texts compared in kana_KeyDown. Index 2 is given a new
        // caption by each Init.
        auto* h = Lintel.add(i, new ui::Lintel(headers[i], this));
        ui::setTwips(h, lefts[i], HeaderTop, widths[i], 300);
    }

    for (int r = 0; r < Rows; ++r) {
        hCode.add(r, rowLabel(this, lefts[0], r, widths[0], Qt::AlignLeft));
        hKana.add(r, rowLabel(this, lefts[1], r, widths[1], Qt::AlignLeft));
        hRyaku.add(r, rowLabel(this, lefts[2], r, widths[2], Qt::AlignLeft));
        hNamae.add(r, rowLabel(this, lefts[3], r, widths[3], Qt::AlignLeft));
        setRowColours(r, false);
    }

    message = new ui::Lintel(QStringLiteral("↑、↓、PageUp、PageDown、リターンキー"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, Margin, RowTop + Rows * RowHeight + 90,
                 CodeWidth + KanaWidth + ThirdWidth + NameWidth, 300);

    // The chooser is a static function and holds no pointer to this window; it asks the registry
    // for the window on each call.
    Utility::setPostalChooser(&Help_frm::postalChoice);
}

Utility::LookupPick Help_frm::postalChoice(const QString& table, const QString& code)
{
    // The QPointer becomes null if the window is destroyed while it is shown. An empty result is
    // returned then, since the Receive fields can no longer be read.
    QPointer<Help_frm> help = ui::FormRegistry::load<Help_frm>();
    help->Init(table, code, QString());
    help->showModal();
    if (!help)
        return {};
    return {help->ReceiveFlg, help->ReceiveValue};
}

void Help_frm::Init(const QString& aState, const QString& Sup1, const QString& Sup2)
{
    // The kind is worked out in local variables first. An unknown kind throws before any member
    // changes, so the previous lookup's state stays whole.
    const QString state = Utility::trimBlanks(aState);
    Kind kind;
    QString table;
    if (state.compare(u"Hin", Qt::CaseInsensitive) == 0)
        kind = Kind::Hin;
    else if (state.compare(u"Tka", Qt::CaseInsensitive) == 0)
        kind = Kind::Tka;
    else if (state.compare(u"Ska", Qt::CaseInsensitive) == 0)
        kind = Kind::Ska;
    else if (state.compare(u"Nka", Qt::CaseInsensitive) == 0)
        kind = Kind::Nka;
    else if (state.compare(u"Nou", Qt::CaseInsensitive) == 0)
        kind = Kind::Nou;
    else if (state.compare(u"Tor", Qt::CaseInsensitive) == 0)
        kind = Kind::Tor;
    else if (state.compare(u"Sir", Qt::CaseInsensitive) == 0)
        kind = Kind::Sir;
    else if (state.compare(u"Zip", Qt::CaseInsensitive) == 0)
        kind = Kind::Zip;
    else if (state.compare(u"Zip7", Qt::CaseInsensitive) == 0)
        kind = Kind::Zip7;
    else {
        // The user's or caller's spelling is used only for comparing. What goes into table comes
        // from this fixed list, because makeQuery joins it straight into the SQL, where a table
        // name cannot be bound as a parameter.
        kind = Kind::CodeTable;
        for (const char16_t* t : {u"Tbn", u"Sbn", u"Hbn", u"Cku", u"Chi", u"Tan"})
            if (state.compare(QStringView(t), Qt::CaseInsensitive) == 0)
                table = QString::fromUtf16(t);
        if (table.isEmpty())
            throw std::invalid_argument("unknown lookup kind: " + aState.toStdString());
    }

    SysFunc::ZoomForm(this);
    pState = aState;
    pSup1 = Sup1;
    pSup2 = Sup2;
    kind_ = kind;
    table_ = table;
    // The reset forgets which row the last lookup had highlighted, so all 15 rows are painted
    // normal afterwards. Otherwise the old row would stay black beside the new one.
    paging_.reset(0);
    for (int r = 0; r < Rows; ++r)
        setRowColours(r, false);
    // Set both ways on every call, because the window may last have been used for a kind with the
    // other caption.
    Lintel(2)->setCaption(isPriceKind() ? QStringLiteral("単価 *3") : QStringLiteral("略称 *3"));
    // makeQuery reads the filter, so it has to be cleared before the call; a prefix from the last
    // lookup would otherwise narrow this one.
    kanaFilter_ = QStringLiteral("*");
    makeQuery(kind_ == Kind::Tor || kind_ == Kind::Sir ? Sort::Kana : Sort::Code);
}

bool Help_frm::isPriceKind() const
{
    return kind_ == Kind::Hin || kind_ == Kind::Tka || kind_ == Kind::Ska || kind_ == Kind::Nka;
}

void Help_frm::makeQuery(Sort sort)
{
    // Opens the list for the current kind, keys and filter in the given order. unmarkRow has to
    // come before the reset, as it finds the highlighted row through paging_. With the count at 0,
    // recordAt gives -1 for every row, so a failed query shows an empty list instead of reading a
    // closed record set.
    listRs.close();
    unmarkRow();
    paging_.reset(0);

    QString sql;
    QStringList where;
    // The parameters are bound by position, so each one must be added in the same order as its "?"
    // in where.
    dao::Params params;
    QString prefix;   // the product's own fields in the joined kinds
    const QString partner = Utility::trimBlanks(pSup1);
    switch (kind_) {
    case Kind::Hin:
        sql = QStringLiteral("SELECT Code, kana, Ryaku, Namae, STanka, UTanka FROM Hin");
        break;
    case Kind::Tka:
        sql = QStringLiteral("SELECT Hin.Code AS Code, Hin.kana AS kana, Hin.Ryaku AS Ryaku, "
                             "Hin.Namae AS Namae, Hin.STanka AS STanka, Tka.Tanka AS Tanka "
                             "FROM Hin INNER JOIN Tka ON Tka.HinCode = Hin.Code");
        where << QStringLiteral("Tka.TorCode = ?");
        params.push_back(key(pSup1));
        prefix = QStringLiteral("Hin.");
        break;
    case Kind::Ska:
        sql = QStringLiteral("SELECT Hin.Code AS Code, Hin.kana AS kana, Hin.Ryaku AS Ryaku, "
                             "Hin.Namae AS Namae, Ska.Tanka AS Tanka, Hin.UTanka AS UTanka "
                             "FROM Hin INNER JOIN Ska ON Ska.HinCode = Hin.Code");
        where << QStringLiteral("Ska.SirCode = ?");
        params.push_back(key(pSup1));
        prefix = QStringLiteral("Hin.");
        break;
    case Kind::Nka:
        sql = QStringLiteral("SELECT Hin.Code AS Code, Hin.kana AS kana, Hin.Ryaku AS Ryaku, "
                             "Hin.Namae AS Namae, Hin.STanka AS STanka, Nka.Tanka AS Tanka "
                             "FROM Hin INNER JOIN Nka ON Nka.HinCode = Hin.Code");
        where << QStringLiteral("Nka.TorCode = ?") << QStringLiteral("Nka.NouCode = ?");
        params.push_back(key(pSup1));
        params.push_back(key(pSup2));
        prefix = QStringLiteral("Hin.");
        break;
    case Kind::Nou:
        sql = QStringLiteral("SELECT Code, kana, Ryaku, Namae FROM Nou");
        where << QStringLiteral("TorCode = ?");
        params.push_back(key(pSup1));
        break;
    case Kind::Tor:
    case Kind::Sir:
        sql = kind_ == Kind::Tor ? QStringLiteral("SELECT Code, kana, Ryaku, Namae FROM Tor")
                                 : QStringLiteral("SELECT Code, kana, Ryaku, Namae FROM Sir");
        // "ALL" is tested before the key is turned into a number; in that case the condition has
        // no "?" and no parameter may be added.
        if (partner.compare(u"ALL", Qt::CaseInsensitive) == 0) {
            where << QStringLiteral("Code > 0");
        } else {
            where << (kind_ == Kind::Tor ? QStringLiteral("TbnCode = ?")
                                         : QStringLiteral("SbnCode = ?"));
            params.push_back(key(pSup1));
        }
        break;
    case Kind::Zip:
    case Kind::Zip7:
        sql = kind_ == Kind::Zip ? QStringLiteral("SELECT Code, Addr FROM Zip")
                                 : QStringLiteral("SELECT Code, Addr FROM Zip7");
        where << QStringLiteral("Code = ?");
        params.push_back(key(pSup1));
        break;
    case Kind::CodeTable:
        // table_ is one of the fixed names checked by Init.
        sql = QStringLiteral("SELECT Code, kana, Ryaku, Namae FROM ") + table_;
        break;
    }

    QString order;
    if (isPostalKind()) {
        // The postal tables have no reading: the name command sorts by the address, every
        // other command by the code (addresses of one code in their own order).
        order = sort == Sort::Namae ? QStringLiteral("Addr, Code") : QStringLiteral("Code, Addr");
    } else {
        // Added last, so its parameter also stands last. For kind Nka with a prefix the conditions
        // read: Nka.TorCode = ? AND Nka.NouCode = ? AND Hin.kana LIKE ? ESCAPE '!'.
        if (kanaFilter_ != u"*") {
            where << prefix + QStringLiteral("kana LIKE ? ESCAPE '!'");
            params.push_back(Value(prefixPattern(kanaFilter_)));
        }
        const QString column = sort == Sort::Kana    ? QStringLiteral("kana")
                               : sort == Sort::Ryaku ? QStringLiteral("Ryaku")
                               : sort == Sort::Namae ? QStringLiteral("Namae")
                                                     : QStringLiteral("Code");
        // In the joined kinds a sort by reading gives "Hin.kana, Hin.Code"; a sort by code needs
        // no second column.
        order = prefix + column;
        // Equal readings or names keep a steady order.
        if (sort != Sort::Code)
            order += QStringLiteral(", ") + prefix + QStringLiteral("Code");
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + order;

    try {
        // If the open throws, nothing is assigned and listRs stays closed as it was left above.
        listRs = dbAccess::gDB.openRecordset(sql, params);
    } catch (...) {
        // The failure reaches the caller; the list shows empty meanwhile.
        markRow();
        showPage();
        throw;
    }
    // The count must be set before showPage, which asks paging_ for the record of each row. The
    // highlight starts in row 0 even when no record was found.
    paging_.reset(listRs.recordCount());
    markRow();
    showPage();
}

void Help_frm::showPage()
{
    // Rewrites the texts only. Colours belong to the row and not to the record, so scrolling under
    // a resting highlight needs no repainting of them.
    for (int r = 0; r < Rows; ++r)
        fillRow(r);
}

void Help_frm::fillRow(int row)
{
    // The texts start empty and are written in every case, which wipes what an earlier page left
    // in a row that now has no record.
    QString code, reading, third, name;
    const int record = paging_.recordAt(row);
    // pick and leave close listRs but keep the count in paging_, so a valid record number alone
    // does not prove that there is something to read.
    if (record >= 0 && listRs.isOpen()) {
        listRs.setAbsolutePosition(record);
        const Value codeField = listRs.field(QStringLiteral("Code"));
        if (isPostalKind()) {
            code = Utility::fieldText(codeField);
            name = Utility::fieldText(listRs.field(QStringLiteral("Addr")));
        } else {
            // What is put here is also what pick returns. A Null code therefore makes the row
            // count as empty, and the product kinds hand back their code without leading zeros.
            if (codeField.isNull())
                code = QString();
            else if (isPriceKind())
                code = Utility::stripZeros(codeField);
            else
                code = Utility::trimVar(codeField);
            reading = Utility::fieldText(listRs.field(QStringLiteral("kana")));
            name = Utility::fieldText(listRs.field(QStringLiteral("Namae")));
            switch (kind_) {
            case Kind::Hin:
                // The left figure is the purchase price and the right one the selling price, going
                // by the boxes Hin_frm shows these fields in. A special price takes the place of
                // one of them: the right one for Tka and Nka, the left one for Ska.
                third = price(listRs.field(QStringLiteral("STanka")), QStringLiteral("##,##0.00"))
                        + u'-'
                        + price(listRs.field(QStringLiteral("UTanka")), QStringLiteral("##,##0"));
                break;
            case Kind::Tka:
            case Kind::Nka:
                third = price(listRs.field(QStringLiteral("STanka")), QStringLiteral("##,###"))
                        + u'-'
                        + price(listRs.field(QStringLiteral("Tanka")), QStringLiteral("##,###"));
                break;
            case Kind::Ska:
                third = price(listRs.field(QStringLiteral("Tanka")), QStringLiteral("##,###"))
                        + u'-'
                        + price(listRs.field(QStringLiteral("UTanka")), QStringLiteral("##,###"));
                break;
            default:
                third = Utility::fieldText(listRs.field(QStringLiteral("Ryaku")));
                break;
            }
        }
    }
    // For the postal kinds the second and third columns stay blank, and the address stands in the
    // name column, where pick looks for it.
    hCode(row)->setText(code);
    hKana(row)->setText(reading);
    hRyaku(row)->setText(third);
    hNamae(row)->setText(name);
}

void Help_frm::setRowColours(int row, bool marked)
{
    // Paints only the given row and remembers nothing. The callers keep the rule that one row is
    // marked at a time by unmarking the old row first.
    const QColor& text = marked ? MarkedText : NormalText;
    setColours(hCode(row), marked ? MarkedBack : CodeBack, text);
    for (auto* column : {&hKana, &hRyaku, &hNamae})
        setColours((*column)(row), marked ? MarkedBack : NormalBack, text);
}

void Help_frm::markRow()
{
    setRowColours(paging_.curRow(), true);
}

void Help_frm::unmarkRow()
{
    setRowColours(paging_.curRow(), false);
}

void Help_frm::kana_KeyDown(int& KeyCode, int Shift)
{
    (void)Shift;
    switch (KeyCode) {
    case ui::key::Up:
    case ui::key::Down: {
        // A move either shifts the highlight or scrolls the list under it, never both. On
        // Highlight two rows are recoloured and no record is read; on Page the texts change and
        // the colours stay; on None nothing is drawn.
        const auto redraw = KeyCode == ui::key::Up ? paging_.up() : paging_.down();
        if (redraw == HelpPaging::Redraw::Highlight) {
            setRowColours(paging_.previousRow(), false);
            markRow();
        } else if (redraw == HelpPaging::Redraw::Page) {
            showPage();
        }
        KeyCode = 0;
        break;
    }
    case ui::key::PageUp:
    case ui::key::PageDown:
        if (KeyCode == ui::key::PageUp)
            paging_.pageUp();
        else
            paging_.pageDown();
        // The page is redrawn even if it did not move, since pageUp and pageDown report Page in
        // every case. The highlight may come to rest on an empty row.
        showPage();
        KeyCode = 0;
        break;
    case ui::key::Escape:
        KeyCode = 0;
        leave();
        break;
    case ui::key::Enter: {
        // Cleared before the work starts, so the key is already used up if makeQuery throws.
        KeyCode = 0;
        // The box takes readings as they are stored: half-width katakana.
        const QString t = Utility::trimBlanks(kana::toHalfWidth(kana->text()));
        // A box holding only blanks counts as empty and picks.
        if (t.isEmpty()) {
            pick();
            break;
        }
        // Each new command drops the prefix in force: after a search for one reading, "*4" lists
        // all rows by name and not just those found. A lone "*" takes the last branch, sets the
        // same "*" again and sorts by reading.
        kanaFilter_ = QStringLiteral("*");
        if (t == u"*1")
            makeQuery(Sort::Code);
        else if (t == u"*2")
            makeQuery(Sort::Kana);
        else if (t == u"*3")
            makeQuery(Sort::Ryaku);
        else if (t == u"*4")
            makeQuery(Sort::Namae);
        else {
            // The postal tables have no reading to narrow by: their list stays whole.
            if (!isPostalKind())
                kanaFilter_ = t;
            makeQuery(Sort::Kana);
        }
        // The box is emptied only after the query succeeded, so that the next Enter picks; if
        // makeQuery throws, the typed text is still there.
        kana->clear();
        break;
    }
    default:
        break;
    }
}

void Help_frm::pick()
{
    // The result is read from the labels and not from listRs, whose position is wherever fillRow
    // last left it. The user gets exactly what the row shows.
    const int row = paging_.curRow();
    const QString code = Utility::trimBlanks(hCode(row)->text());
    if (code.isEmpty()) {
        ReceiveValue = QString();
        ReceiveFlg = false;
    } else {
        // The flag follows the code column alone: a postal row with a code counts as picked
        // whatever its address holds.
        ReceiveValue = isPostalKind() ? Utility::trimBlanks(hNamae(row)->text()) : code;
        ReceiveFlg = true;
    }
    // The Receive fields are set before the window is hidden, because callers read them as soon as
    // showModal returns.
    listRs.close();
    hide();
}

void Help_frm::leave()
{
    // The window outlives each use, so a true left by an earlier pick has to be cleared here.
    // ReceiveValue may still hold that earlier pick, which is why callers test the flag first.
    ReceiveFlg = false;
    listRs.close();
    hide();
}

void Help_frm::Form_KeyDown(int& keyCode, int shift)
{
    // No control has the focus: the keys still work the list.
    kana_KeyDown(keyCode, shift);
}

void Help_frm::Form_QueryUnload(bool& cancel, UnloadMode mode)
{
    // The close box leaves the lookup as Esc does; the window itself stays loaded.
    if (mode == UnloadMode::CloseBox) {
        // Cancelling keeps the window for the next lookup. Other unload modes go through
        // untouched.
        cancel = true;
        leave();
    }
}

void Help_frm::showEvent(QShowEvent* e)
{
    ui::Form::showEvent(e);
    // Done at every showing, since the window is reused and the focus may have been elsewhere when
    // it was last hidden.
    kana->setFocus();
}
