/*
 * Totals sales or purchase lines by product code over a date range, for one partner or for all,
 * and shows the result in a grid that can be printed or exported. One form serves both uses:
 * sales() picks the title, the captions, the table and the partner column. The constructor builds
 * the boxes and grid columns, key handlers route function keys to shared actions, and the button
 * runs the query and fills the grid. The computed columns are answered by alpha() from the grid's
 * current record. The dates of the last successful query are kept apart from the boxes, so
 * headings describe what is listed.
 */
#include "reports/RepoNippou_frm.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "print/PB.h"
#include "runtime/Clock.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QPushButton>

using namespace ui::key;

namespace {
// Boxes 0 to 2 hold the start year, month and day, 3 to 5 the same for the end, so the partner
// code follows at 6.
constexpr int PartnerBox = 6;
}

const QString RepoNippou_frm::NothingMessage = QStringLiteral("対象がありません。");

RepoNippou_frm::RepoNippou_frm()
{
    myMode = Global::gMode;
    setCaption(QStringLiteral("商品別集計"));
    ui::setTwips(this, 0, 0, 11400, 8400);

    Title = new ui::Lintel(title(), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);

    dateCaption = new ui::Lintel(QStringLiteral("日付"), this);
    ui::setTwips(dateCaption, 240, 720, 960, 300);
    const QString units[3] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")};
    for (int half = 0; half < 2; ++half) {
        // Each half is laid out from its own left edge. For the start date the boxes fall at 1320,
        // 2340 and 3120, the weekday at 3900 and the closing word at 4500; the end date repeats
        // this 4200 further right.
        int left = 1320 + half * 4200;
        for (int k = 0; k < 3; ++k) {
            auto* box = ebox.add(half * 3 + k, new QLineEdit(this));
            box->setAlignment(Qt::AlignRight);
            int w = k == 0 ? 720 : 480;
            ui::setTwips(box, left, 720, w, 300);
            auto* unit = new QLabel(units[k], this);
            ui::setTwips(unit, left + w + 30, 720, 240, 300);
            left += w + 300;
        }
        auto* day = new QLabel(this);
        ui::setTwips(day, left, 720, 600, 300);
        auto* after = new QLabel(half == 0 ? QStringLiteral("より") : QStringLiteral("まで"), this);
        ui::setTwips(after, left + 600, 720, 480, 300);
        (half == 0 ? weekdays : weekdaye) = day;
    }
    weekdays->setObjectName(QStringLiteral("weekdays"));
    weekdaye->setObjectName(QStringLiteral("weekdaye"));

    partnerCaption = new ui::Lintel(sales() ? QStringLiteral("得意先") : QStringLiteral("仕入先"), this);
    ui::setTwips(partnerCaption, 240, 1140, 960, 300);
    auto* partner = ebox.add(PartnerBox, new QLineEdit(this));
    partner->setAlignment(Qt::AlignRight);
    ui::setTwips(partner, 1320, 1140, 960, 300);
    auto* hint = new QLabel(QStringLiteral("０：全て"), this);
    ui::setTwips(hint, 2340, 1140, 960, 300);
    sTorNamae = new QLabel(this);
    sTorNamae->setObjectName(QStringLiteral("sTorNamae"));
    ui::setTwips(sTorNamae, 3360, 1140, 4200, 300);

    Command = new QPushButton(QStringLiteral("最新の情報に更新する"), this);
    Command->setObjectName(QStringLiteral("Command"));
    ui::setTwips(Command, 7920, 1080, 3000, 420);

    List = new ui::Grid(this);
    List->setObjectName(QStringLiteral("List"));
    ui::setTwips(List, 240, 1620, 10920, 6000);

    message = new ui::Lintel(QStringLiteral("ESC：戻る　Ｆ９：印刷　Ｆ１０：エクセル"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, 240, 7740, 8000, 300);

    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    ui::onClick(Command, [this] { Command_Click(); });

    grd_.OwnerForm = this;
    grd_.Grid = List;
    grd_.Init(5);
    // The lambda below refills this one column object for each call, so the gap set here carries
    // over to all five columns.
    print::GridColumn c;
    c.Gap = 120;
    auto add = [&](const char* caption, const char* field, const char* kind, const char* format,
                   bool total) {
        c.Caption = QString::fromUtf8(caption);
        c.Field = QString::fromUtf8(field);
        c.Kind = QString::fromUtf8(kind);
        c.Format = QString::fromUtf8(format);
        c.Total = total;
        grd_.AddColumn(c);
    };
    add("コード", "@0", "S", "13", false);
    add("名称", "aHinNamae", "S", "30", false);
    add("数量", "tSuu", "N", "#,###,###", true);
    // The unit price takes no total, because a sum of averages would mean nothing.
    add("単価", "@1", "N", "#,###,##0.0", false);
    add("金額", "tUGaku", "N", "#,###,###", true);
    grd_.SetupColumns();

    setDefaults();
}

QString RepoNippou_frm::title() const
{
    return sales() ? QStringLiteral("商品別売上集計") : QStringLiteral("商品別仕入集計");
}

// Serves the "@" fields of the grid: 0 is the product code without leading zeros, 1 the average
// unit price. Until a query has succeeded there is no record set and the result is an empty value.
Value RepoNippou_frm::alpha(int16_t index)
{
    if (!grd_.DataRs)
        return Value();
    const dao::Recordset& rs = *grd_.DataRs;
    switch (index) {
    case 0:
        return Value(Utility::stripZeros(dbAccess::nzStr(rs.field(QStringLiteral("HinCode")))));
    case 1: {
        double suu = dbAccess::nzNum(rs.field(QStringLiteral("tSuu"))).toDouble();
        // Quantities can cancel out to zero within a group, so the price is then given as 0
        // instead of dividing by it. Otherwise 10 at 100 and 5 at 130 give 1650 / 15 = 110.0.
        if (suu == 0)
            return Value(int16_t(0));
        return Value(dbAccess::nzNum(rs.field(QStringLiteral("tUGaku"))).toCurrency().toDouble() / suu);
    }
    default:
        return Value();
    }
}

// Both dates become today, which makes the default period a single day. Clearing shown_ makes
// periodText() read the boxes again.
void RepoNippou_frm::setDefaults()
{
    const QDate today = Clock::today();
    Utility::showDate(today, ebox(0), ebox(1), ebox(2), weekdays);
    Utility::showDate(today, ebox(3), ebox(4), ebox(5), weekdaye);
    ebox(PartnerBox)->clear();
    sTorNamae->clear();
    List->setRows(1);
    shown_ = false;
}

void RepoNippou_frm::resetScreen()
{
    setDefaults();
    Utility::selectAllText(ebox(0));
}

void RepoNippou_frm::funcKey(int keyCode)
{
    switch (keyCode) {
    case F1: resetScreen(); break;
    case F9: printList(); break;
    case F10: exportExcel(); break;
    default: break;
    }
}

// Setting keyCode to 0 through the reference marks the key as consumed; keys not handled here keep
// their code.
void RepoNippou_frm::ebox_KeyDown(int index, int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == F6 && index == PartnerBox) {
        auto* help = ui::FormRegistry::load<Help_frm>();
        help->Init(sales() ? QStringLiteral("Tor") : QStringLiteral("Sir"), QStringLiteral("ALL"),
                   QString());
        help->showModal();
        // Leaving the lookup without a choice keeps the partner box as it was.
        if (!help->ReceiveFlg) {
            keyCode = 0;
            return;
        }
        ebox(PartnerBox)->setText(help->ReceiveValue);
        // A chosen code continues as if Enter had been pressed, so the branch below fetches the
        // name and moves on to the button.
        keyCode = Enter;
    }
    if (keyCode == Enter) {
        keyCode = 0;
        // Leaving a day box with Enter reads the three boxes as one date and writes it back, which
        // also refreshes the weekday.
        if (index == 2)
            Utility::showDate(Utility::readDate(ebox(0), ebox(1), ebox(2)), ebox(0), ebox(1),
                              ebox(2), weekdays);
        else if (index == 5)
            Utility::showDate(Utility::readDate(ebox(3), ebox(4), ebox(5)), ebox(3), ebox(4),
                              ebox(5), weekdaye);
        else if (index == PartnerBox) {
            QString name = options::getNamae(sales() ? QStringLiteral("Tor") : QStringLiteral("Sir"),
                                             Utility::toLng(ebox(PartnerBox)->text()));
            sTorNamae->setText(name);
        }
        // The partner box is the last one, so index + 1 would have no box there.
        if (index == PartnerBox)
            Command->setFocus();
        else
            Utility::selectAllText(ebox(index + 1));
        return;
    }
    if (keyCode == Up) {
        keyCode = 0;
        if (index > 0)
            Utility::selectAllText(ebox(index - 1));
        return;
    }
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
        return;
    }
    if (keyCode >= F1 && keyCode <= F10) {
        // keyCode is a reference, so its value is saved before it is cleared and passed on.
        int k = keyCode;
        keyCode = 0;
        funcKey(k);
    }
}

void RepoNippou_frm::Command_KeyDown(int& keyCode, int shift)
{
    (void)shift;
    if (keyCode == Escape) {
        keyCode = 0;
        unload();
    } else if (keyCode >= F1 && keyCode <= F10) {
        int k = keyCode;
        keyCode = 0;
        funcKey(k);
    }
}

void RepoNippou_frm::Command_Click()
{
    ui::HourglassScope hourglass;
    refreshList();
}

void RepoNippou_frm::refreshList()
{
    const QDate start = Utility::readDate(ebox(0), ebox(1), ebox(2));
    const QDate end = Utility::readDate(ebox(3), ebox(4), ebox(5));
    const int32_t partner = Utility::toLng(ebox(PartnerBox)->text());

    // Reversal lines (negative slip numbers) wait for the posting run beside the changed
    // slip's new lines: counting them would total the old lines negated as well.
    const QString table = sales() ? QStringLiteral("Dud") : QStringLiteral("Dsd");
    const QString partnerField = sales() ? QStringLiteral("TorCode") : QStringLiteral("SirCode");
    // The upper bound is the day after the end date, exclusive, so lines with a time on the last
    // day still count: an end of 31 March becomes before 1 April.
    QString where = QStringLiteral("Dno > 0 AND Hizuke >= ? AND Hizuke < ?");
    dao::Params params{Value(start), Value(end.addDays(1))};
    // Partner 0 means all partners. The condition and its parameter are added together, since the
    // parameters must match the question marks in order.
    if (partner != 0) {
        where += QStringLiteral(" AND ") + partnerField + QStringLiteral(" = ?");
        params.push_back(Value(partner));
    }
    // The name is the group's first line's by office, slip number and line number.
    const QString sql = QStringLiteral(
        "SELECT HinCode, aHinNamae, SUM(Suu) AS tSuu, SUM(UGaku) AS tUGaku FROM ("
        "SELECT HinCode, Suu, UGaku, FIRST_VALUE(HinNamae) OVER (PARTITION BY HinCode "
        "ORDER BY EigCode, Dno, Eda) AS aHinNamae FROM %1 WHERE %2) "
        "GROUP BY HinCode ORDER BY HinCode").arg(table, where);
    // aHinNamae is neither grouped nor aggregated; this works because the window function gives
    // every line of a product code the same name.
    dao::Recordset rs = dbAccess::gDB.openRecordset(sql, params);
    rs.setFieldType(QStringLiteral("tUGaku"), dao::FieldType::Currency);
    if (rs.eof()) {
        rs.close();
        // The old list is emptied before the alert so it does not stand behind the message; the
        // boxes are reset only after the alert.
        List->setRows(1);
        shown_ = false;
        Utility::alertBox(NothingMessage);
        resetScreen();
        return;
    }
    // The grid keeps a pointer to the record set, so it has to live in a member and not in this
    // function's local variable.
    data_ = std::move(rs);
    grd_.DataRs = &data_;
    grd_.Fill();
    data_.close();
    shown_ = true;
    // Remembers the queried dates, since the boxes can be edited afterwards without a new query.
    shownStart_ = start;
    shownEnd_ = end;
}

// With a list shown, the text uses its own dates: if 1 to 5 March is listed and the end box is
// changed to 10, the heading still says 5 until the next refresh.
QString RepoNippou_frm::periodText() const
{
    QDate start = shownStart_, end = shownEnd_;
    if (!shown_) {
        start = Utility::readDate(ebox(0), ebox(1), ebox(2));
        end = Utility::readDate(ebox(3), ebox(4), ebox(5));
    }
    return Utility::dateText(start, 1) + QStringLiteral("より") + Utility::dateText(end, 1)
        + QStringLiteral("まで");
}

void RepoNippou_frm::printList()
{
    const QString period = periodText();
    // A failure while printing is reported to the user here and leaves the form open.
    try {
        grd_.Paper = QStringLiteral("15");
        grd_.Print(title(), period, 0);
    } catch (const std::exception& e) {
        print::showRunError(e);
    }
}

void RepoNippou_frm::exportExcel()
{
    grd_.ToExcel(title());
}
