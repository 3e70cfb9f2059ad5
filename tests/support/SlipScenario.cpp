/*
 * Fills an open work folder with master rows and then with random slips, all drawn from one seeded
 * number stream. setUp must come first, because slips refer to partners and products by the codes
 * it inserts. play then adds, replaces and deletes slips through the stores, while slips_ keeps
 * the sales and purchase slips that still exist, so that later rounds can edit or delete them.
 * Cash slips are not remembered there. The stream and slips_ carry over from round to round, so a
 * round's result depends on those before it.
 */
#include "SlipScenario.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/dbAccess.h"
#include "common/tax.h"
#include "slips/CashStore.h"
#include "slips/SlipStore.h"

#include <stdexcept>

namespace {

constexpr int kYear = 2024;
const QDate kFirstDay(kYear, 4, 1);
const QDate kSwitch(kYear, 9, 30);

// Cycles by index: 0 gives 10, 1 gives 20, 2 gives 31, 3 gives 10 again.
int closingDay(int i) { return i % 3 == 0 ? 10 : i % 3 == 1 ? 20 : 31; }

} // namespace

SlipScenario::SlipScenario(Options options) : o_(options), state_(options.seed) {}

// splitmix64: the same numbers on every platform and library.
uint64_t SlipScenario::next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Needs lo <= hi: pick(0, 7) is next() % 8, but an empty range such as pick(0, -1) would divide by
// zero. Each call uses up one number, so an added or moved pick changes everything drawn after it.
int SlipScenario::pick(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }

void SlipScenario::setGlobals()
{
    using namespace Global;
    gFirstMonth = 4;
    gLastMonth = 3;
    gNendo = kYear;
    gSime = 31;
    gWareki = 0;
    gZeiritu = Currency(5);
    gNewZeiritu = Currency(8);
    gZeiChangeDate = kSwitch;
    gEigCode = 1;
}

void SlipScenario::setUp()
{
    setGlobals();
    const dao::Database& db = dbAccess::gDB;
    db.execute(QStringLiteral("INSERT OR IGNORE INTO Eig (Code, Namae, DurNo, DsrNo, DnyNo, DshNo, SeikyuNo) "
                              "VALUES (2, '支店', 1, 1, 1, 1, 1)"));
    db.execute(QStringLiteral("INSERT OR IGNORE INTO Tbn (Code, Namae) VALUES (1, '卸')"));
    // HsuType runs through 4 values and Hsu through 3, so the default 12 customers cover each
    // pairing once. The closing day has the same cycle of 3 as Hsu: customers with Hsu 1 close on
    // the 10th.
    for (int i = 0; i < o_.customers; ++i) {
        const int code = i + 1;
        db.execute(QStringLiteral("INSERT INTO Tor (Code, Namae, TbnCode, Zeituuchi, HsuType, Hsu, Sime) "
                                  "VALUES (?, ?, 1, ?, ?, ?, ?)"),
                   {Value(code), Value(QStringLiteral("得意先%1").arg(code)), Value(i % 4 + 1),
                    Value(i % 4 + 1), Value(i % 3 + 1), Value(closingDay(i))});
        // n is both the destination's code and its SeiFlag; addCash relies on this when it picks
        // destination 2.
        for (int n : {1, 2})
            db.execute(QStringLiteral("INSERT INTO Nou (TorCode, Code, Namae, Tenmei, SeiFlag) VALUES (?, ?, ?, ' ', ?)"),
                       {Value(code), Value(n), Value(QStringLiteral("納入先%1").arg(n)), Value(n)});
    }
    // The columns are shifted against each other: supplier 1 (i = 0) gets Zeituuchi 1, HsuType 2,
    // Hsu 3, SimeFlag 1 and closing day 20.
    for (int i = 0; i < o_.suppliers; ++i) {
        const int code = i + 1;
        db.execute(QStringLiteral("INSERT INTO Sir (Code, Namae, Zeituuchi, HsuType, Hsu, SimeFlag, Sime) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {Value(code), Value(QStringLiteral("仕入先%1").arg(code)), Value(i % 4 + 1),
                    Value((i + 1) % 4 + 1), Value((i + 2) % 3 + 1), Value(i % 2 + 1), Value(closingDay(i + 1))});
    }
    // Codes are padded to three digits, P001 onward. addSlip builds them with the same format, so
    // change both together.
    for (int i = 0; i < o_.products; ++i)
        db.execute(QStringLiteral("INSERT INTO Hin (Code, Namae, HbnCode) VALUES (?, ?, ?)"),
                   {Value(QStringLiteral("P%1").arg(i + 1, 3, 10, QLatin1Char('0'))),
                    Value(QStringLiteral("商品%1").arg(i + 1)), Value(i % 5 + 1)});
}

// Reads the globals, so setGlobals or setUp must have run before.
posting::PostingContext SlipScenario::context()
{
    posting::PostingContext ctx = posting::PostingContext::fromGlobals();
    ctx.firstDay = kFirstDay;
    return ctx;
}

// A replaceDno above 0 saves over that slip. Partner, date and lines are all drawn anew, so an
// edit can move a slip to another partner or month.
void SlipScenario::addSlip(bool sales, int16_t eig, int32_t replaceDno, const QDate& day)
{
    const slips::SlipStore store(sales ? QStringLiteral("Dur") : QStringLiteral("Dsr"));
    const int32_t partner = pick(1, sales ? o_.customers : o_.suppliers);
    const slips::PartnerTerms terms = store.partnerTerms(partner).value();
    QDate date;
    QString getudo = QStringLiteral("RangeOver");
    // Redraws the date until getGetudo finds a billing month for the partner's closing day. A
    // given day must be one it accepts, as each pass uses the same day. The offsets 0 to 364 run
    // from 2024-04-01 to 2025-03-31.
    while (getudo == QLatin1String("RangeOver")) {
        // One slip in eight in the last days of March: billing month 13 for closing days 10, 20.
        if (day.isValid())
            date = day;
        else
            date = pick(0, 7) == 0 ? QDate(kYear + 1, 3, pick(11, 31)) : kFirstDay.addDays(pick(0, 364));
        getudo = Utility::getGetudo(terms.Sime, date.year(), date.month(), int16_t(date.day()));
    }
    // The switch day itself, 30 September, still has the old rate.
    const bool newRate = date > kSwitch;

    slips::SlipHeader h;
    h.EigCode = eig;
    h.Dno = replaceDno > 0 ? replaceDno : store.nextDnoFromMax(eig);
    h.Hizuke = date;
    h.PartnerCode = partner;
    h.NouCode = sales ? pick(0, 2) : 0;
    h.Kubun = int16_t(pick(0, 4) == 0 ? 1 : 0);
    slips::SlipLines lines;
    // Only the first n lines are filled below; the rest must be proper empty lines.
    for (auto& l : lines)
        l = slips::SlipLine::empty();
    const int n = pick(1, std::min(o_.maxLines, slips::LineCount));
    for (int i = 0; i < n; ++i) {
        slips::SlipLine& l = lines[size_t(i)];
        // Six lines in ten are kind 0. For 3 pieces at 1200, kind 1 turns 3 and 3600 into -3 and
        // -3600; kinds 2 and 3 have no quantity and draw an amount of their own, negative for 2
        // and positive for 3.
        const int kind = pick(0, 9) < 6 ? 0 : pick(1, 3);
        int64_t suu = pick(1, 20);
        const int64_t tanka = pick(1, 500) * 10;
        int64_t gaku = suu * tanka;
        if (kind == 1) {
            suu = -suu;
            gaku = -gaku;
        } else if (kind == 2) {
            suu = 0;
            gaku = -pick(1, 50) * 10;
        } else if (kind == 3) {
            suu = 0;
            gaku = pick(1, 100) * 10;
        }
        l.Kubun = kind;
        l.HinCode = QStringLiteral("P%1").arg(pick(1, o_.products), 3, 10, QLatin1Char('0'));
        l.HinNamae = QStringLiteral("品");
        l.Suu = QString::number(suu);
        l.UTanka = QString::number(tanka);
        l.STanka = QStringLiteral("0");
        l.SGaku = QStringLiteral("0");
        l.ZeiFlag = pick(1, 4);
        l.UGaku = Currency(gaku);
        // Class 1 uses the partner's own rounding terms. Class 2 is integer arithmetic that cuts
        // toward zero: 1230 at 8 % gives 98, and -1230 gives -98. The default branch, class 4,
        // draws a tax unrelated to the amount.
        switch (l.ZeiFlag) {
        case 1:
            l.ZeiGaku = tax::CalcZeigaku(newRate, l.UGaku, terms.HsuType, terms.Hsu);
            break;
        case 2:
            l.ZeiGaku = Currency(gaku * (newRate ? 8 : 5) / 100);
            break;
        case 3:
            l.ZeiGaku = Currency(0);
            break;
        default:
            l.ZeiGaku = Currency(pick(0, 300));
        }
        l.UGakuText = QString::number(gaku);
    }
    const auto saved = store.Register(h, lines, int16_t(getudo.toInt()), replaceDno > 0);
    if (!saved.ok)
        throw std::runtime_error("scenario slip not saved");
    linesSaved_ += n;
    // A replaced slip is already listed under its number; adding it again would let it be deleted
    // twice.
    if (replaceDno <= 0)
        slips_.push_back({sales, eig, saved.dno});
}

void SlipScenario::addCash()
{
    const bool receipt = pick(0, 1) == 0;
    // The office is not passed to the store or the slip, so the drawn one is set as the global
    // before the store is made, and office 1 is put back after saving.
    Global::gEigCode = int16_t(pick(1, 2));
    slips::CashStore store(receipt ? slips::CashTable::Dny : slips::CashTable::Dsh);
    slips::CashSlip slip;
    slip.slipNo = QString::number(store.nextDnoFromMax());
    // Offset 330 is 2025-02-25, so no cash slip falls in March.
    const QDate date = kFirstDay.addDays(pick(0, 330));
    slip.year = QString::number(date.year());
    slip.month = QString::number(date.month());
    slip.day = QString::number(date.day());
    slip.partner = pick(1, receipt ? o_.customers : o_.suppliers);
    slip.nouCode = receipt && pick(0, 2) == 0 ? 2 : 0;   // only separately billed destinations
    const int rows = pick(1, 3);
    for (int i = 0; i < rows; ++i)
        slip.rows[size_t(i)] = {int16_t(pick(1, 6)), QStringLiteral("入出金"), Currency(pick(1, 500) * 100)};
    slips::CashMode mode = slips::CashMode::New;
    if (!store.Register(slip, mode, 0).done)
        throw std::runtime_error("scenario cash slip not saved");
    Global::gEigCode = 1;
}

void SlipScenario::deleteSlip(size_t index)
{
    // A copy, because the erase below removes the element. The entry goes only after the store has
    // deleted the slip, and later indexes then move down by one.
    const SlipRef s = slips_.at(index);
    const slips::SlipStore store(s.sales ? QStringLiteral("Dur") : QStringLiteral("Dsr"));
    if (!store.deleteSlip(s.dno, s.eig))
        throw std::runtime_error("scenario slip not deleted");
    slips_.erase(slips_.begin() + std::ptrdiff_t(index));
}

void SlipScenario::play(const Round& round)
{
    for (int i = 0; i < round.newSlips; ++i)
        addSlip(pick(0, 1) == 0, int16_t(pick(1, 2)), 0, round.day);
    // Edits may hit slips of earlier rounds, or the same slip twice, and do not pass on round.day.
    // The empty() checks here and below keep pick from getting an empty range.
    for (int i = 0; i < round.edits && !slips_.empty(); ++i) {
        const SlipRef s = slips_[size_t(pick(0, int(slips_.size()) - 1))];
        addSlip(s.sales, s.eig, s.dno);
    }
    for (int i = 0; i < round.deletions && !slips_.empty(); ++i)
        deleteSlip(size_t(pick(0, int(slips_.size()) - 1)));
    for (int i = 0; i < round.cash; ++i)
        addCash();
}
