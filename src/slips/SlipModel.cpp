/*
 * Holds a slip's lines in memory and moves them between the host's visible rows, the totals and
 * the store. Bar is the index of the line in the top visible row, so row r shows lines[Bar + r],
 * and typed text reaches a line only through storeRows. Amounts flow from quantity times price
 * through the line tax and the slip tax into the totals. A save runs checkInput, checkGetudo and
 * Register in that order, because Register stores the slipGetudo that checkGetudo sets.
 */
#include "slips/SlipModel.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityValues.h"
#include "common/tax.h"
#include "ui/KeyCodes.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace slips {

namespace {

const QString QtyMask = QStringLiteral("######");
const QString PriceMask = QStringLiteral("#,###,##0.00");
const QString AmountMask = QStringLiteral("###,###,##0");
const QString LineTaxMask = QStringLiteral("###,###");
const QString SlipTaxMask = QStringLiteral("###,##0");
const QString TotalMask = QStringLiteral("##,###,##0");
const QString MarginMask = QStringLiteral("##0.00");

const QString BadSlipNo = QStringLiteral("伝票番号が不正です。");

bool hasStar(const QString& s) { return s.contains(QLatin1Char('*')); }

QString fmt(Currency c, const QString& mask) { return Utility::fmtRight(Value(c), mask); }

// A box's text as the rows show it: formatted by the mask, or kept as typed when it lies
// outside the money range (never shown clamped).
QString shown(const QString& text, const QString& mask)
{
    const std::optional<Currency> c = Utility::readCur(text);
    return c ? fmt(*c, mask) : text;
}

// "*" across a label's mask: a total outside the range.
QString overRange(const QString& mask) { return QString(mask.size(), QLatin1Char('*')); }

// Quantity x price as the amount box shows it: whole yen, halves away from zero. Nullopt when
// the product leaves the currency range.
std::optional<Currency> times(const QString& qty, const QString& price)
{
    try {
        // The product is rounded only once, at the end: 3 x 10.50 = 31.50 gives 32, and -31.50
        // gives -32.
        return (Utility::toCur(qty) * Utility::toCur(price)).roundHalfAway(0);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// The same product when it leaves the range, as grouped digits: the amount box shows the true
// figure (which the save refuses), never the line's earlier one.
QString wideTimes(const QString& qty, const QString& price)
{
    using i128 = __int128;
    // Each raw value carries the factor Scale, so their raw product carries it twice and must be
    // divided by Scale squared.
    const i128 scale2 = i128(Currency::Scale) * Currency::Scale;
    i128 raw = i128(Utility::toCur(qty).raw()) * Utility::toCur(price).raw();
    const bool negative = raw < 0;
    if (negative)
        raw = -raw;
    // The sign is already off, so adding half the divisor before the division rounds halves away
    // from zero for negative products too.
    i128 whole = (raw + scale2 / 2) / scale2;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(whole % 10)));
        whole /= 10;
    } while (whole > 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three: for
        // 1234567 that is before the 2 (six left) and before the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits[i];
    }
    return negative ? u'-' + grouped : grouped;
}

}

SlipModel::SlipModel(const QString& mode, SlipHost& host) : store_(mode), host_(host) {}

QDate SlipModel::slipDate() const
{
    return Utility::readDateText(host_.dateText(DatePart::Year), host_.dateText(DatePart::Month),
                                 host_.dateText(DatePart::Day));
}

void SlipModel::initLines()
{
    lines.fill(SlipLine::empty());
    // The totals are blanked here because recomputeLines leaves them untouched while no line is
    // used.
    for (TotalLabel t : {TotalLabel::Profit, TotalLabel::Margin, TotalLabel::Net, TotalLabel::Tax, TotalLabel::Grand})
        host_.setTotal(t, QString());
    Bar = 0;
    host_.setBarValue(0);
    showLines(0);
}

void SlipModel::showRow(int first, int r)
{
    const int i = first + r;
    const SlipLine& l = lines[i];
    host_.setLineNo(r, QString::number(i + 1));
    if (!l.used()) {
        host_.setRowKubun(r, -1);
        for (RowBox b : {RowBox::HinCode, RowBox::HinNamae, RowBox::Suu, RowBox::STanka, RowBox::SGaku,
                         RowBox::UTanka, RowBox::UGaku, RowBox::Zei})
            host_.setRowText(r, b, QString());
        host_.setRowTaxCaption(r, QString());
        return;
    }
    QString code = l.HinCode;
    host_.setRowKubun(r, l.Kubun);
    host_.setRowText(r, RowBox::HinCode, Utility::stripZeros(code));
    host_.setRowText(r, RowBox::HinNamae, l.HinNamae);
    // A quantity containing a star is not treated as a number and bypasses the mask;
    // calcRowAmounts and the save checks make the same exception.
    host_.setRowText(r, RowBox::Suu, hasStar(l.Suu) ? l.Suu : shown(l.Suu, QtyMask));
    host_.setRowText(r, RowBox::STanka, shown(l.STanka, PriceMask));
    host_.setRowText(r, RowBox::UTanka, shown(l.UTanka, PriceMask));
    host_.setRowText(r, RowBox::SGaku, shown(l.SGaku, AmountMask));
    host_.setRowText(r, RowBox::UGaku, shown(l.UGakuText, AmountMask));
    showRowTax(r, l, LineTaxMask);
}

void SlipModel::showRowTax(int row, const SlipLine& line, const QString& mask)
{
    host_.setRowText(row, RowBox::Zei, fmt(line.ZeiGaku, mask));
    host_.setRowTaxCaption(row, taxClassCaption(line.ZeiFlag));
}

void SlipModel::showLines(int first)
{
    for (int r = 0; r < RowCount; ++r)
        showRow(first, r);
}

// Copies the visible rows back into their lines. The tax box is not read, and ZeiFlag, ZeiGaku and
// UGaku keep what the line already holds. It has to run before anything that redraws the rows or
// shifts the lines, or text typed since the last copy is lost.
void SlipModel::storeRows(int first)
{
    for (int r = 0; r < RowCount; ++r) {
        SlipLine& l = lines[first + r];
        l.Kubun = host_.rowKubun(r);
        l.HinCode = host_.rowText(r, RowBox::HinCode);
        l.HinNamae = host_.rowText(r, RowBox::HinNamae);
        l.Suu = host_.rowText(r, RowBox::Suu);
        l.STanka = host_.rowText(r, RowBox::STanka);
        l.SGaku = host_.rowText(r, RowBox::SGaku);
        l.UTanka = host_.rowText(r, RowBox::UTanka);
        l.UGakuText = host_.rowText(r, RowBox::UGaku);
    }
}

bool SlipModel::isKindChosen(int row) const { return host_.rowKubun(row) >= 0; }

void SlipModel::calcRowAmounts(int row)
{
    const QString qty = host_.rowText(row, RowBox::Suu);
    // With a star quantity there is no product to calculate, so the amounts in the boxes stay as
    // they are.
    if (hasStar(qty))
        return;
    const QString sPrice = host_.rowText(row, RowBox::STanka);
    const QString uPrice = host_.rowText(row, RowBox::UTanka);
    const std::optional<Currency> s = times(qty, sPrice);
    host_.setRowText(row, RowBox::SGaku, s ? fmt(*s, AmountMask) : wideTimes(qty, sPrice));
    const std::optional<Currency> u = times(qty, uPrice);
    host_.setRowText(row, RowBox::UGaku, u ? fmt(*u, AmountMask) : wideTimes(qty, uPrice));
}

// Splits the typed amount into net (UGaku) and tax (ZeiGaku) according to ZeiFlag. Class 1 puts
// the tax on top of the amount, class 2 takes it out of the amount. An overflow_error goes through
// to the caller: shownLineTax absorbs it for display, while checkRange turns it into a refusal.
void SlipModel::lineTax(SlipLine& l, bool newRate) const
{
    const Currency a = Utility::toCur(l.UGakuText);
    switch (l.ZeiFlag) {
    case 1:
        l.UGaku = a;
        l.ZeiGaku = tax::CalcZeigaku(newRate, a, terms.HsuType, terms.Hsu);
        break;
    case 2:
        l.UGaku = tax::CalcZeinuki(newRate, a, terms.HsuType, terms.Hsu);
        // Taking the tax as the remainder keeps net plus tax equal to the typed amount: if 1,100
        // has a net of 1,000, the tax is 100.
        l.ZeiGaku = a - l.UGaku;
        break;
    case 0:   // no class: the amount is net, without tax
    case 3:
        l.UGaku = a;
        l.ZeiGaku = Currency();
        break;
    case 4:   // the typed tax stays
        l.UGaku = a;
        break;
    default:
        break;
    }
}

void SlipModel::shownLineTax(SlipLine& l, bool newRate) const
{
    try {
        lineTax(l, newRate);
    } catch (const std::overflow_error&) {
        // The display goes on with the whole amount as net and no tax. checkRange calls lineTax
        // directly, so the same line is still refused on saving.
        l.UGaku = Utility::toCur(l.UGakuText);
        l.ZeiGaku = Currency();
    }
}

void SlipModel::recomputeLines()
{
    storeRows(Bar);
    if (std::none_of(lines.begin(), lines.end(), [](const SlipLine& l) { return l.used(); }))
        return;   // nothing keyed: the totals stay as they are
    const bool newRate = tax::IsNewRate(slipDate());
    // Every used line is recalculated, not just the visible ones, because the rate depends on the
    // slip date and the totals cover the whole slip.
    for (SlipLine& l : lines)
        if (l.used())
            shownLineTax(l, newRate);
    for (int r = 0; r < RowCount; ++r)
        if (lines[Bar + r].used())
            showRowTax(r, lines[Bar + r], LineTaxMask);
    dispTotals(true);
}

void SlipModel::calcLineTax(int row)
{
    SlipLine& l = lines[Bar + row];
    shownLineTax(l, tax::IsNewRate(slipDate()));
    // With class 2 all visible rows are redrawn from lines, so text not yet stored with storeRows
    // would be replaced.
    if (l.ZeiFlag == 2)
        showLines(Bar);
    showRowTax(row, l, LineTaxMask);
}

// Replaces the line taxes where the partner's terms call for it. It changes only ZeiGaku, and
// works on the array it is given so that checkRange can try it on a copy. Without a partner, or
// with another Zeituuchi value, the line taxes stand.
void SlipModel::applySlipTax(SlipLines& lines, bool newRate) const
{
    if (host_.partnerCode() < 1)
        return;
    switch (terms.Zeituuchi) {
    case 1:
    case 4:
        // Lines of class 2 keep their tax, since it is part of the typed amount; clearing it would
        // leave net plus tax short of that amount.
        for (SlipLine& l : lines)
            if (l.used() && l.ZeiFlag != 2)
                l.ZeiGaku = Currency();
        break;
    case 2: {
        Currency sum;
        SlipLine* first = nullptr;
        for (SlipLine& l : lines) {
            if (!l.used() || l.ZeiFlag != 1)
                continue;
            // Tax is calculated once on the sum and carried by the first class 1 line. With
            // amounts of 100, 200 and 300, the first line gets the tax on 600 and the other two
            // get zero, so adding up the lines still gives the slip's tax.
            sum += Utility::toCur(l.UGakuText);
            l.ZeiGaku = Currency();
            if (!first)
                first = &l;
        }
        if (first)
            first->ZeiGaku = tax::CalcZeigaku(newRate, sum, terms.HsuType, terms.Hsu);
        break;
    }
    default:
        break;
    }
}

void SlipModel::calcSlipTax()
{
    if (host_.partnerCode() < 1)
        return;
    try {
        applySlipTax(lines, tax::IsNewRate(slipDate()));
    } catch (const std::overflow_error&) {
        // the sum of the amounts leaves the range: the totals show it, the save refuses it
    }
    for (int r = 0; r < RowCount; ++r)
        if (lines[Bar + r].used())
            showRowTax(r, lines[Bar + r], SlipTaxMask);
}

void SlipModel::dispTotals(bool slipTaxFirst)
{
    // This must precede the summing, because it rewrites the ZeiGaku values added below. showSlip
    // passes false, so that a stored slip is totalled with the tax it was saved with.
    if (slipTaxFirst)
        calcSlipTax();
    Currency net, taxSum, cost, grand, profit;
    const bool sales = store_.sales();
    try {
        for (const SlipLine& l : lines) {
            if (!l.used())
                continue;
            net += l.UGaku;
            taxSum += l.ZeiGaku;
            cost += Utility::toCur(l.SGaku);
            if (l.ZeiFlag == 2)
                cost -= l.ZeiGaku;
        }
        grand = net + taxSum;
        // The sign follows the mode: a sales slip gains when net exceeds cost, a purchase slip
        // when cost exceeds net.
        profit = sales ? net - cost : cost - net;
    } catch (const std::overflow_error&) {
        for (TotalLabel t : {TotalLabel::Net, TotalLabel::Tax, TotalLabel::Grand, TotalLabel::Profit})
            host_.setTotal(t, overRange(TotalMask));
        host_.setTotal(TotalLabel::Margin, overRange(MarginMask));
        return;
    }
    host_.setTotal(TotalLabel::Net, fmt(net, TotalMask));
    host_.setTotal(TotalLabel::Tax, fmt(taxSum, TotalMask));
    host_.setTotal(TotalLabel::Grand, fmt(grand, TotalMask));
    host_.setTotal(TotalLabel::Profit, fmt(profit, TotalMask));
    // The margin divides by net or by cost, so a zero in either shows stars instead of a
    // percentage.
    if (net == Currency() || cost == Currency()) {
        host_.setTotal(TotalLabel::Margin, QStringLiteral("***.**"));
        return;
    }
    const double n = net.toDouble();
    const double c = cost.toDouble();
    // Sales relate the profit to net, purchases to cost: net 1,000 with cost 700 gives 30.00 on a
    // sales slip, and net 700 with cost 1,000 gives 30.00 on a purchase slip.
    const double margin = sales ? (n - c) / n * 100.0 : (c - n) / c * 100.0;
    host_.setTotal(TotalLabel::Margin, Utility::fmtRight(Value(margin), MarginMask));
}

void SlipModel::insertRow(int row)
{
    // The shift below overwrites the last line, so inserting is refused while that line is in use.
    if (lines[LineCount - 1].used()) {
        Utility::alertBox(QStringLiteral("行がいっぱいです。"));
        return;
    }
    const int p = Bar + row;
    // Runs from the bottom up so that each line is copied before it is overwritten.
    for (int i = LineCount - 1; i > p; --i)
        lines[i] = lines[i - 1];
    lines[p] = SlipLine::inserted();
    showLines(Bar);
}

void SlipModel::deleteRow(int row)
{
    const int p = Bar + row;
    for (int i = p; i < LineCount - 1; ++i)
        lines[i] = lines[i + 1];
    lines[LineCount - 1] = SlipLine::inserted();
    showLines(Bar);
    // The deleted line may have been the one carrying the slip's tax, so the slip tax is worked
    // out again and lands on the class 1 line that is now first. It follows showLines because it
    // redraws the tax boxes itself.
    dispTotals(true);
    host_.focusRowKubun(row);
}

// Asks about the first used line whose amount differs from quantity times UTanka. True means the
// user chose to correct it, false that nothing differed or the difference was accepted.
bool SlipModel::checkAmounts()
{
    for (int i = 0; i < LineCount; ++i) {
        const SlipLine& l = lines[i];
        if (!l.used() || hasStar(l.Suu))
            continue;
        const auto expected = times(l.Suu, l.UTanka);
        const auto amount = Utility::readCur(l.UGakuText);
        if (!expected || !amount)
            continue;   // out of range: checkRange refuses the line
        if (amount->roundHalfAway(0) == *expected)
            continue;
        return Utility::confirmBox(QString::number(i + 1) + QStringLiteral("行で金額が個数×単価でありません。"),
                                   QStringLiteral("修正"), QStringLiteral("無視"));
    }
    return false;
}

// Names the line counting from 1, puts the focus on the offending box and returns false, so that a
// check can report and fail in one return statement.
bool SlipModel::refuseLine(int line, RowBox box, const QString& rest)
{
    Utility::alertBox(QString::number(line + 1) + rest);
    focusLine(line, box);
    return false;
}

void SlipModel::focusLine(int line, RowBox box)
{
    if (line < Bar || line >= Bar + RowCount) {
        // Scrolling redraws all rows, so what was typed in the current ones is stored first.
        storeRows(Bar);
        // Limited to MaxBar so that the visible rows do not run past the last line; the wanted
        // line may then be lower than the top row, which is why the focus goes to line - Bar.
        Bar = std::min(line, MaxBar);
        host_.setBarValue(Bar);
        showLines(Bar);
    }
    host_.focusRowBox(line - Bar, box);
}

bool SlipModel::checkRange(const QDate& date)
{
    const QString quantity = QStringLiteral("行目の数量が大きすぎます。");
    const QString price = QStringLiteral("行目の単価が大きすぎます。");
    const QString amount = QStringLiteral("行目の金額が大きすぎます。");
    const bool newRate = tax::IsNewRate(date);
    // The trial calculation works on a copy, so a refused save leaves the taxes in lines as they
    // were.
    SlipLines copy = lines;
    for (int i = 0; i < LineCount; ++i) {
        SlipLine& l = copy[size_t(i)];
        if (!l.used())
            continue;
        const bool star = hasStar(l.Suu);
        if (!star && !Utility::readLng(l.Suu))
            return refuseLine(i, RowBox::Suu, quantity);
        if (!Utility::readCur(l.STanka))
            return refuseLine(i, RowBox::STanka, price);
        if (!Utility::readCur(l.UTanka))
            return refuseLine(i, RowBox::UTanka, price);
        // Both the typed amount and the product must fit, since the typed amount may differ from
        // the product. A star quantity has no product, so only its typed amount is tested.
        if (!Utility::readCur(l.SGaku) || (!star && !times(l.Suu, l.STanka)))
            return refuseLine(i, RowBox::SGaku, amount);
        if (!Utility::readCur(l.UGakuText) || (!star && !times(l.Suu, l.UTanka)))
            return refuseLine(i, RowBox::UGaku, amount);
        try {
            lineTax(l, newRate);
        } catch (const std::overflow_error&) {
            return refuseLine(i, RowBox::UGaku, amount);
        }
    }
    const QString total = QStringLiteral("行目で合計金額が大きすぎます。");
    // An overflow in the slip tax sum cannot be pinned to one line, so the last used line is named
    // for it.
    int last = 0;
    for (int i = 0; i < LineCount; ++i)
        if (copy[size_t(i)].used())
            last = i;
    try {
        applySlipTax(copy, newRate);   // sums the exclusive lines of a per-slip notice
    } catch (const std::overflow_error&) {
        return refuseLine(last, RowBox::UGaku, total);
    }
    // The totals in the order they are added: the line that takes a sum out of the range is
    // the one named.
    try {
        Currency net, taxSum, cost;
        for (int i = 0; i < LineCount; ++i) {
            const SlipLine& l = copy[size_t(i)];
            if (!l.used())
                continue;
            last = i;
            net += l.UGaku;
            taxSum += l.ZeiGaku;
            cost += Utility::toCur(l.SGaku);
            if (l.ZeiFlag == 2)
                cost -= l.ZeiGaku;
            // the grand total and the gross profit are shown beside them
            static_cast<void>(net + taxSum);
            // The results are thrown away; the additions and subtractions are made only for the
            // overflow_error they may raise.
            static_cast<void>(net - cost);
        }
    } catch (const std::overflow_error&) {
        return refuseLine(last, RowBox::UGaku, total);
    }
    return true;
}

// In EDIT mode the number box must still hold the number of the slip on display: with slip 12
// shown and 15 typed over it, saving and deleting are refused, so slip 15 cannot be hit by
// mistake. A zero from parseSlipNo is refused in either mode. With tell false the check is silent.
bool SlipModel::shownNumberOk(bool tell)
{
    const int32_t n = Utility::parseSlipNo(host_.slipNoText());
    if (n != 0 && (slipMode != QLatin1String("EDIT") || n == shownDno))
        return true;
    if (tell) {
        Utility::alertBox(BadSlipNo);
        host_.selectSlipNo();
    }
    return false;
}

// True means that something must be corrected, the reverse of the other checks. A bad number or
// date ends it at once; the later checks all run, and the last one to fail keeps the focus.
bool SlipModel::checkInput()
{
    if (!shownNumberOk(true))
        return true;
    if (!Utility::isDateText(host_.dateText(DatePart::Year), host_.dateText(DatePart::Month),
                             host_.dateText(DatePart::Day))) {
        Utility::alertBox(QStringLiteral("日付が不正です。"));
        host_.selectYear();
        return true;
    }
    bool wrong = false;
    if (host_.partnerCode() < 1) {
        Utility::alertBox(store_.sales() ? QStringLiteral("得意先が記入されていません。")
                                         : QStringLiteral("仕入先が記入されていません。"));
        host_.focusPartner();
        wrong = true;
    }
    if (host_.destinationCount() > 0 && !host_.destinationChosen()) {
        Utility::alertBox(QStringLiteral("納入先が記入されていません。"));
        host_.focusDestination();
        wrong = true;
    }
    if (checkAmounts()) {
        host_.focusRowKubun(0);
        wrong = true;
    }
    return wrong;
}

bool SlipModel::checkGetudo()
{
    int year = Utility::toLng(host_.dateText(DatePart::Year));
    if (Global::gWareki == 1)
        year += 1988;
    // Kept in a member because Register later converts it to a number for the store; the RangeOver
    // text has to be caught here, before that conversion.
    slipGetudo = Utility::getGetudo(terms.Sime, year, Utility::toInt(host_.dateText(DatePart::Month)),
                                    Utility::toInt(host_.dateText(DatePart::Day)));
    if (slipGetudo == QLatin1String("RangeOver")) {
        Utility::alertBox(QStringLiteral("対象年度の範囲内ではありません。"));
        return false;
    }
    return true;
}

bool SlipModel::Register(const QString& pMode)
{
    const QDate date = slipDate();
    Global::gSlipDate = date.startOfDay();
    // checkRange and the store work from lines, so the visible rows must be copied in first.
    storeRows(Bar);
    const bool replace = pMode == QLatin1String("EDIT");
    // Replacing needs a slip that was loaded for editing. saveFromKey passes slipMode itself and
    // so does not run into this.
    if (replace && slipMode != QLatin1String("EDIT")) {
        Utility::alertBox(BadSlipNo);
        return false;
    }
    if (!shownNumberOk(true))
        return false;

    if (!checkRange(date))
        return false;
    // The stored amounts follow the amount texts, whatever the last keys recomputed.
    const bool newRate = tax::IsNewRate(date);
    // checkRange has just run the same calculation with the same rate on a copy, so an overflow
    // here would already have been refused.
    for (SlipLine& l : lines)
        if (l.used())
            lineTax(l, newRate);
    // This is needed for the stored figures too: the loop above has put plain line taxes back, and
    // the true argument applies the slip tax to lines again before they go to the store.
    dispTotals(true);

    SlipHeader h;
    h.Dno = Utility::parseSlipNo(host_.slipNoText());
    h.Hizuke = date;
    h.TanCode = host_.staffCode();
    h.BunCode = host_.categoryCode();
    h.PartnerCode = host_.partnerCode();
    h.Tekiyo = host_.memoText();
    h.SNo = Utility::toLng(host_.billNoText());
    h.Kubun = host_.tradeType();
    h.NouCode = store_.sales() ? host_.destinationCode() : 0;
    h.EigCode = Global::gEigCode;
    const SlipStore::Saved saved = store_.Register(h, lines, Utility::toInt(slipGetudo), replace);
    // The number comes from the store's answer, not from the box, and is the one printing uses.
    if (saved.ok)
        lastSavedDno = saved.dno;
    return saved.ok;
}

bool SlipModel::deleteSlip()
{
    if (slipMode != QLatin1String("EDIT"))
        return false;
    if (!shownNumberOk(true))
        return false;
    // The date must pass the same period check as for a save before the slip may be deleted.
    if (!checkGetudo())
        return false;
    if (!store_.deleteSlip(shownDno, Global::gEigCode))
        return false;
    clearDisplay();
    host_.selectSlipNo();
    return true;
}

void SlipModel::showSlip(const StoredSlip& slip)
{
    lines = slip.lines;
    Bar = 0;
    host_.setBarValue(0);
    // Mode and number are set together, because shownNumberOk compares the box with shownDno
    // whenever the mode is EDIT.
    slipMode = QStringLiteral("EDIT");
    shownDno = slip.header.Dno;
    dispTotals(false);
    showLines(0);
}

void SlipModel::setNewMode()
{
    slipMode = QStringLiteral("NEW");
    shownDno = 0;
}

void SlipModel::clearDisplay()
{
    host_.clearHeader();
    initLines();
    InputZero();
    setNewMode();
}

void SlipModel::InputZero()
{
    host_.setSlipNoText(QString::number(Utility::getSlipNo(store_.hdrTable(), Global::gEigCode)));
}

void SlipModel::saveFromKey(bool print)
{
    if (checkInput())
        return;
    if (!checkGetudo()) {
        host_.selectYear();
        return;
    }
    // A refused save returns before the screen is cleared, so the user's entries stay for
    // correction.
    if (!Register(slipMode))
        return;
    if (print)
        host_.printAfterSave(lastSavedDno);
    clearDisplay();
    host_.selectSlipNo();
}

// Handles the slip screen's function keys. A key dealt with here is set to zero for the caller,
// other keys pass unchanged.
void SlipModel::funcKey(int& keyCode)
{
    switch (keyCode) {
    case ui::key::F1:
        keyCode = 0;
        clearDisplay();
        host_.selectSlipNo();
        break;
    case ui::key::F2:
        keyCode = 0;
        // Tested before the question, so the user is not asked to confirm a deletion that would be
        // refused.
        if (slipMode != QLatin1String("EDIT") || !shownNumberOk(true))
            return;
        if (Utility::confirmBox(QStringLiteral("この伝票を削除してもよろしいですか？"), QStringLiteral("はい"),
                                QStringLiteral("取消")))
            deleteSlip();
        break;
    case ui::key::F3:
        keyCode = 0;
        // The rows are stored first because deleteRow shifts lines and redraws from them; F4 needs
        // the same.
        storeRows(Bar);
        deleteRow(curRow);
        break;
    case ui::key::F4:
        keyCode = 0;
        storeRows(Bar);
        insertRow(curRow);
        break;
    case ui::key::F9:
    case ui::key::F10: {
        // Read before keyCode is zeroed, as it is the only thing that tells F9, save and print,
        // from F10, save only.
        const bool print = keyCode == ui::key::F9;
        keyCode = 0;
        saveFromKey(print);
        break;
    }
    default:
        break;
    }
}

}
