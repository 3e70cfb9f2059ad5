/*
 * Sums an office's sales slips over a period by the slip's TanCode, shows the result in a grid,
 * prints it and exports it to Excel. The button runs the collection, which refills the table MeiT,
 * and the grid is then loaded from that table. Printing reads MeiT again in the order chosen in
 * the combo box, whereas the export takes the texts standing in the grid. MeiT is thus the state
 * shared between collecting, showing and printing, and it keeps its rows until the next
 * collection.
 */
#include "reports/Chouha_frm.h"

#include "common/Global.h"
#include "common/SysFunc.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "print/Workbook.h"
#include "runtime/Clock.h"
#include "ui/Fonts.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <map>

using namespace ui::key;

namespace {

const QString Amount = QStringLiteral("###,###,###");
// The order matters: it matches kinds 0 to 3 in collect and grid columns 2 to 5 in showMeiT. alpha
// adds the same four fields.
const QString AmountFields[] = {QStringLiteral("UGaku"), QStringLiteral("HGaku"),
                                QStringLiteral("NGaku"), QStringLiteral("KGaku")};

// Amounts are read through here and added as Currency; only the margin's division goes through
// double.
Currency cur(const dao::Recordset& rs, const QString& name)
{
    return dbAccess::nzNum(rs.field(name)).toCurrency();
}

} // namespace

namespace chouha {

// The period's slips of the office first (Dur_Hizuke), then their lines by key.
const QString CollectSql = QStringLiteral(
    "SELECT Dur.TanCode AS Code, MIN(Tan.Namae) AS aNamae, Dud.Kubun AS Kubun, "
    "SUM(Dud.UGaku) AS tUGaku, SUM(Dud.sGaku) AS tSGaku "
    "FROM (Dur CROSS JOIN Dud ON Dud.EigCode = Dur.EigCode AND Dud.Dno = Dur.Dno) "
    "INNER JOIN Tan ON Dur.TanCode = Tan.Code "
    "WHERE Dur.Hizuke >= ? AND Dur.Hizuke < ? AND Dur.EigCode = ? AND +Dur.Dno > 0 "
    "GROUP BY Dur.TanCode, Dud.Kubun");

// Replaces the contents of MeiT with one row for each code found in the period. Returns false when
// the query finds nothing, and MeiT is then left empty. The query gives one record per code and
// Kubun, so up to several records fold into one row.
bool collect(const QDate& start, const QDate& end, int16_t office)
{
    const dao::Database& db = dbAccess::gDB;
    // Clearing and refilling share one transaction, so the old rows and the new ones are swapped
    // in a single commit.
    dao::Transaction t(db);
    db.execute(QStringLiteral("DELETE FROM MeiT"));
    // Reversal slips (negative numbers) wait for posting beside the changed slip; their cost
    // keeps its sign, so counting them would count the old cost twice.
    dao::Recordset rs = db.openRecordset(
        CollectSql,
        {Value(start), Value(end.addDays(1)), Value(office)});
    rs.setFieldType(QStringLiteral("tUGaku"), dao::FieldType::Currency);
    rs.setFieldType(QStringLiteral("tSGaku"), dao::FieldType::Currency);
    if (rs.eof()) {
        // Committed here too, so that the deletion stands and no rows of an earlier period remain
        // to be shown or printed.
        t.commit();
        return false;
    }
    struct Row {
        QString name;
        std::array<Currency, 4> kinds{};
        Currency cost;
    };
    // Keyed by code, so the records of one code meet in one Row in whatever order the query gives
    // them. Amounts start at zero, so a kind without slips is stored as 0.
    std::map<int32_t, Row> rows;
    for (; !rs.eof(); rs.moveNext()) {
        const int32_t code = rs.field(QStringLiteral("Code")).toLong();
        auto [it, added] = rows.try_emplace(code);
        if (added)
            it->second.name = dbAccess::nzStr(rs.field(QStringLiteral("aNamae"))).toText();
        const int kind = dbAccess::nzNum(rs.field(QStringLiteral("Kubun"))).toLong();
        // A plain assignment is enough because the query has already summed each code and Kubun
        // pair. The check keeps the index inside the four-element array.
        if (kind >= 0 && kind <= 3)
            it->second.kinds[size_t(kind)] = cur(rs, QStringLiteral("tUGaku"));
        // Cost is not split by kind: the costs of a code's records run together into one figure.
        it->second.cost += cur(rs, QStringLiteral("tSGaku"));
    }
    for (const auto& [code, r] : rows) {
        // The kinds are added with the signs they have in the data. With 1000, -100, -50 and 0 the
        // net is 850; at a cost of 600, Arari is stored as 250.
        const Currency net = r.kinds[0] + r.kinds[1] + r.kinds[2] + r.kinds[3];
        db.execute(QStringLiteral("INSERT INTO MeiT (Code, Namae, UGaku, HGaku, NGaku, KGaku, "
                                  "SGaku, Arari) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {Value(code), dbAccess::blankIfEmpty(Value(r.name)), Value(r.kinds[0]),
                    Value(r.kinds[1]), Value(r.kinds[2]), Value(r.kinds[3]), Value(r.cost),
                    Value(net - r.cost)});
    }
    t.commit();
    return true;
}

// Only item data 2 sorts by sales, largest first, with the code settling ties so that the order is
// stable. Any other value sorts by code.
QString orderSql(int itemData)
{
    if (itemData == 2)
        return QStringLiteral("SELECT * FROM MeiT ORDER BY UGaku DESC,Code");
    return QStringLiteral("SELECT * FROM MeiT ORDER BY Code");
}

// Profit as a percentage of net sales: 250 on 850 gives about 29.41. A net of zero gives 0 instead
// of a division by zero.
Currency margin(Currency arari, Currency net)
{
    if (net == Currency())
        return Currency();
    return Currency::fromDouble(arari.toDouble() / net.toDouble() * 100.0);
}

} // namespace chouha

const QString Chouha_frm::NoSlipsMessage = QStringLiteral("対象の伝票がありません。");
const QString Chouha_frm::NothingMessage = QStringLiteral("対象がありません。");

Chouha_frm::Chouha_frm()
{
    myMode = Global::gMode;
    setCaption(QStringLiteral("帳端"));
    ui::setTwips(this, 0, 0, 13200, 8400);

    QString year = Utility::trimVar(Value(Global::gNendo)) + QStringLiteral("年度 ");
    // The era year is the western year less 1988, so 2018 reads "平成 30年度".
    if (Global::gWareki == 1)
        year = QStringLiteral("平成 ") + QString::number(Global::gNendo - 1988) + QStringLiteral("年度 ");
    Title = new ui::Lintel(year + QStringLiteral("担当者別売上"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 6000, 420);

    const QString units[6] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日より"),
                              QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日まで")};
    // Builds the start date in boxes 0 to 2 and the end date in boxes 3 to 5; reading the dates
    // and moving between boxes rely on this numbering. In the first half the boxes start at 240,
    // 1260 and 2040 twips and the weekday label at 3300. The second half lies 4800 twips further
    // right.
    for (int half = 0; half < 2; ++half) {
        int left = 240 + half * 4800;
        for (int k = 0; k < 3; ++k) {
            const int i = half * 3 + k;
            auto* box = ebox.add(i, new QLineEdit(this));
            box->setAlignment(Qt::AlignRight);
            const int w = k == 0 ? 720 : 480;
            ui::setTwips(box, left, 720, w, 300);
            auto* unit = new QLabel(units[i], this);
            unit->setObjectName(QStringLiteral("Label_%1").arg(i));
            ui::setTwips(unit, left + w + 30, 720, k == 2 ? 720 : 240, 300);
            left += w + (k == 2 ? 780 : 300);
        }
        auto* day = new QLabel(this);
        ui::setTwips(day, left, 720, 600, 300);
        (half == 0 ? weekdays : weekdaye) = day;
    }
    weekdays->setObjectName(QStringLiteral("weekdays"));
    weekdaye->setObjectName(QStringLiteral("weekdaye"));

    cbox = new QComboBox(this);
    cbox->setObjectName(QStringLiteral("cbox"));
    ui::setTwips(cbox, 240, 1140, 2400, 300);
    Command = new QPushButton(QStringLiteral("最新の情報に更新する"), this);
    Command->setObjectName(QStringLiteral("Command"));
    ui::setTwips(Command, 2880, 1080, 3000, 420);

    List = new ui::Grid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setFont(ui::classicFont(ui::font::Gothic, 9));
    ui::setTwips(List, 240, 1620, 12720, 6000);
    List->setCols(10);
    List->setFontSize(9 * Global::gScale.toDouble());
    List->setRowHeightTwips(0, SysFunc::scaledTwips(240));
    const char* captions[] = {"コード", "担当者名", "売上", "返品", "値引",
                              "経費", "税抜合計", "仕入合計", "粗利", "粗利率"};
    for (int c = 0; c < 10; ++c) {
        List->setTextMatrix(0, c, QString::fromUtf8(captions[c]));
        List->setColWidthTwips(c, SysFunc::scaledTwips(c == 0 ? 700 : c == 1 ? 2800 : 1200));
        if (c != 1)
            List->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }

    message = new ui::Lintel(QStringLiteral("ESC:戻る F-1:画面ｸﾘｱ F-9:印刷 F-10:エクセル"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, 240, 7740, 8000, 300);

    // The handlers take the key code by reference, and setting it to 0 marks the key as used up.
    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ui::onKeyDown(cbox, [this](int& k, int s) { cbox_KeyDown(k, s); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    ui::onKeyDown(List, [this](int& k, int s) { List_KeyDown(k, s); });
    ui::onClick(Command, [this] {
        ui::HourglassScope hourglass;
        collectMeiT();
    });

    // The entries must be in place before the first is selected, since the item data of the
    // current entry decides the sort order.
    comboSetting::setCboxSortOrder(cbox, myMode);
    if (cbox->count() > 0)
        cbox->setCurrentIndex(0);
    setDefaults();
}

// Supplies the value of the report's "@0" column, the net of the row being printed, since MeiT
// stores no such field. It reads the live recordset of printList, so outside a print run it
// returns an empty Value.
Value Chouha_frm::alpha(int16_t index)
{
    if (index != 0 || !printRs_)
        return Value();
    Currency net;
    for (const QString& f : AmountFields)
        net += cur(*printRs_, f);
    return Value(net);
}

// Leaves only the heading row in the grid and sets both dates to today. MeiT is not touched.
void Chouha_frm::setDefaults()
{
    List->setRows(1);
    List->setCurRow(0);
    List->setCurCol(0);
    const QDate today = Clock::today();
    Utility::showDate(today, ebox(0), ebox(1), ebox(2), weekdays);
    Utility::showDate(today, ebox(3), ebox(4), ebox(5), weekdaye);
    ebox(0)->selectAll();
}

// With nothing selected in the combo box, item data 1 stands in, which means sorting by code.
QString Chouha_frm::orderStatement() const
{
    return chouha::orderSql(cbox->currentIndex() < 0 ? 1 : cbox->currentData().toInt());
}

void Chouha_frm::collectMeiT()
{
    const QDate start = Utility::readDate(ebox(0), ebox(1), ebox(2));
    const QDate end = Utility::readDate(ebox(3), ebox(4), ebox(5));
    if (!chouha::collect(start, end, Global::gEigCode)) {
        Utility::alertBox(NoSlipsMessage);
        // The grid is cut to its headings here because showMeiT returns without touching it when
        // MeiT is empty.
        List->setRows(1);
    }
    showMeiT();
}

void Chouha_frm::showMeiT()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(orderStatement());
    if (rs.eof())
        return;
    const int n = rs.recordCount();
    // One row for the headings, n for the data and one for the totals: three records make five
    // rows, with the totals in row 4.
    List->setRows(n + 2);
    std::array<Currency, 7> totals{};
    const int rowHeight = SysFunc::scaledTwips(240);
    for (int r = 1; !rs.eof(); ++r, rs.moveNext()) {
        // Holds grid columns 2 to 8 in order: the four kinds, their net, the cost and the profit.
        // Index c therefore goes to column c + 2, and the totals use the same layout.
        std::array<Currency, 7> v{};
        for (int k = 0; k < 4; ++k)
            v[size_t(k)] = cur(rs, AmountFields[k]);
        v[4] = v[0] + v[1] + v[2] + v[3];
        v[5] = cur(rs, QStringLiteral("SGaku"));
        v[6] = cur(rs, QStringLiteral("Arari"));
        List->setRowHeightTwips(r, rowHeight);
        List->setTextMatrix(r, 0, Utility::fmtRight(dbAccess::nzNum(rs.field(QStringLiteral("Code"))),
                                                    QStringLiteral("######")));
        List->setTextMatrix(r, 1, dbAccess::nzStr(rs.field(QStringLiteral("Namae"))).toText());
        for (int c = 0; c < 7; ++c) {
            List->setTextMatrix(r, c + 2, Utility::fmtRight(Value(v[size_t(c)]), Amount));
            totals[size_t(c)] += v[size_t(c)];
        }
        // Worked out from this row's own figures and not added up, since percentages cannot be
        // summed. The totals row leaves this column blank.
        List->setTextMatrix(r, 9, Utility::fmtRight(Value(chouha::margin(v[6], v[4])),
                                                    QStringLiteral("##0.00")));
    }
    List->setRowHeightTwips(n + 1, rowHeight);
    List->setTextMatrix(n + 1, 1, QStringLiteral("合計"));
    for (int c = 0; c < 7; ++c)
        List->setTextMatrix(n + 1, c + 2, Utility::fmtRight(Value(totals[size_t(c)]), Amount));
    List->setCurRow(1);
    List->setCurCol(0);
}

void Chouha_frm::printList()
{
    try {
        // Opened before the session and the binding so that it outlives both, as locals are
        // destroyed in reverse order.
        dao::Recordset rs = dbAccess::gDB.openRecordset(orderStatement());
        if (rs.eof()) {
            Utility::alertBox(NothingMessage);
            return;
        }
        print::Session session(QStringLiteral("担当者別売上"), /*withDialog=*/false);
        auto& pb = print::PB();
        pb.Init();
        printRs_ = &rs;
        // Clears printRs_ however the block is left, an exception included, so that alpha never
        // reads a recordset that is gone. Declared before the binding, it is destroyed after it,
        // and the pointer holds as long as the binding does.
        struct Release {
            Chouha_frm* f;
            ~Release() { f->printRs_ = nullptr; }
        } release{this};
        print::RunBinding binding(rs, this);
        // The page size in twips: 21600 by 16080 is 15 by about 11.17 inches.
        pb.AddLine(QStringLiteral("<AREA>21600,16080"));
        const struct {
            const char* field;
            const char* caption;
            const char* kind;
            const char* format;
            int16_t gap;
            bool total;
        } columns[] = {
            {"Code", "コード", "N", "######", 480, false},
            {"Namae", "担当者", "S", "30", 480, false},
            {"UGaku", "売上", "N", "###,###,###", 480, true},
            {"HGaku", "返品", "N", "###,###,###", 480, true},
            {"NGaku", "値引", "N", "###,###,###", 480, true},
            {"KGaku", "経費", "N", "###,###,###", 480, true},
            {"@0", "売上額", "N", "###,###,###", 120, true},
            {"SGaku", "仕入合計", "N", "###,###,###", 120, true},
            {"Arari", "粗利", "N", "###,###,###", 120, true},
        };
        // Columns are added in table order. "@0" is the one entry that names no field of MeiT; its
        // figure comes from alpha(0).
        for (const auto& c : columns) {
            print::PrintColumn col;
            pb.ClearColDef(col);
            col.Field = QString::fromUtf8(c.field);
            col.Caption = QString::fromUtf8(c.caption);
            col.Kind = QString::fromUtf8(c.kind);
            col.Format = QString::fromUtf8(c.format);
            col.Gap = c.gap;
            col.Total = c.total;
            pb.AddColumn(col);
        }
        for (const char* line : {"<FONT>ＭＳ 明朝", "<SIZE>20", "<CENTER>", "担当者別売上", "<LEFT>",
                                 "<SIZE>9", "<LOCATE>16800,120", "<PAGE>", "<LOCATE>16560,360",
                                 "<DATE>1", "<SIZE>12", "<LOCATE>240,720", "<DTPOS>",
                                 "<ZOUBUN>240", "<DTCNT>50"})
            pb.AddLine(QString::fromUtf8(line));
        pb.Run();
    } catch (const std::exception& e) {
        print::showRunError(e);
    }
}

// Exports what the grid shows, totals row included but without the margin column. If the grid
// holds only its headings, the book does too.
void Chouha_frm::exportExcel()
{
    excel::Workbook xl;
    const char* captions[] = {"コード", "担当者名", "売上", "返品", "値引",
                              "経費", "税抜合計", "仕入合計", "粗利"};
    for (int c = 0; c < 9; ++c)
        xl.setCell(1, c + 1, QString::fromUtf8(captions[c]));
    for (int r = 1; r < List->rows(); ++r) {
        for (int c = 0; c < 9; ++c) {
            const QString text = List->textMatrix(r, c).trimmed();
            // Blank cells are not written, such as the code in the totals row, so they stay empty
            // and do not become 0.
            if (text.isEmpty())
                continue;
            if (c == 1) {
                // Names stay text even when they look like numbers. Grid row r goes to sheet row r
                // + 1, since the grid counts its headings as row 0 and the sheet as row 1.
                xl.setCell(r + 1, c + 1, text);
                continue;
            }
            // The grid holds formatted text, so it is turned back into a number that Excel can
            // calculate with. The format then restores the thousands separators for the amounts;
            // the code column goes without.
            xl.setCell(r + 1, c + 1, Value(Utility::toCur(text)));
            if (c > 1)
                xl.setNumberFormat(r + 1, c + 1, QStringLiteral("#,##0"));
        }
    }
    xl.saveAndQuit(QStringLiteral("担当者別売上"));
}

void Chouha_frm::funcKey(int keyCode)
{
    switch (keyCode) {
    case F1: setDefaults(); break;
    case F9: printList(); break;
    case F10: exportExcel(); break;
    default: break;
    }
}

// Enter and Down walk through the six date boxes and on to the combo box; Up walks back and stops
// at box 0.
void Chouha_frm::ebox_KeyDown(int index, int& keyCode, int shift)
{
    // Mapped before the switch, so a key that mapTabKey changes follows the same branches as the
    // real one.
    keyCode = Utility::mapTabKey(keyCode, shift);
    switch (keyCode) {
    case Enter:
    case Down:
        keyCode = 0;
        if (index < 5)
            Utility::selectAllText(ebox(index + 1));
        else
            cbox->setFocus();
        break;
    case Up:
        keyCode = 0;
        if (index > 0)
            Utility::selectAllText(ebox(index - 1));
        break;
    case Escape:
        keyCode = 0;
        unload();
        break;
    case F1:
    case F9:
    case F10: {
        // Kept in a copy because keyCode is cleared before the action runs.
        const int k = keyCode;
        keyCode = 0;
        funcKey(k);
        break;
    }
    default:
        break;
    }
}

// Down is not handled here, so it stays with the combo box for moving through its entries.
void Chouha_frm::cbox_KeyDown(int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == Up) {
        keyCode = 0;
        Utility::selectAllText(ebox(5));
    } else if (keyCode == Enter) {
        keyCode = 0;
        Command->setFocus();
    } else if (keyCode == Escape) {
        keyCode = 0;
        unload();
    }
}

void Chouha_frm::Command_KeyDown(int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
    } else if (keyCode == F1 || keyCode == F9 || keyCode == F10) {
        const int k = keyCode;
        keyCode = 0;
        funcKey(k);
    }
}

void Chouha_frm::List_KeyDown(int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
    }
}
