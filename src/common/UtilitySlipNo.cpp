/*
 * Reads and raises the slip counters of an office, switches the current office, and collects the
 * header fields of a customer or supplier. getSlipNo only reads a counter, so it gives the same
 * number again until setSlipNo has raised it. nextEig updates the office held in Global first and
 * then calls the handler kept by setOfficeChangedHandler. Slip numbers typed by a user are turned
 * into integers by parseSlipNo, which uses 0 for anything unusable.
 */
#include "common/UtilitySlipNo.h"

#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <vector>

namespace Utility {
namespace {

// The counter column of a slip kind. Column names cannot be bound, so they come from this
// fixed list only.
QString counterColumn(const QString& kind)
{
    static const char* const kinds[] = {"Dur", "Dsr", "Dny", "Dsh", "Seikyu"};
    for (const char* k : kinds) {
        // The result is built from the list's spelling, not the caller's: "dur" gives "DurNo".
        if (kind.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return QLatin1String(k) + QStringLiteral("No");
    }
    throw dao::DbError(dao::err::ItemNotFound,
                       QStringLiteral("Item not found in this collection: %1No").arg(kind),
                       QStringLiteral("DAO.Fields"));
}

OfficeChangedHandler& officeChangedHandler()
{
    // One handler for the whole program, shared by nextEig, which calls it, and
    // setOfficeChangedHandler, which replaces it.
    static OfficeChangedHandler handler;
    return handler;
}

QString textOrEmpty(const Value& v) { return v.isNull() ? QString() : v.toText(); }

}

int32_t getSlipNo(const QString& kind, int16_t office)
{
    const QString column = counterColumn(kind);
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT %1 FROM Eig WHERE Code = ?").arg(column), {Value(int(office))});
    if (rs.eof())
        return 0;
    const Value counter = rs.field(0);
    // Kept apart from the missing office above: here the office exists and can start numbering at
    // 1.
    if (counter.isNull())
        return 1;
    return counter.toLong();
}

void setSlipNo(const QString& kind, int16_t office, int32_t number)
{
    const QString column = counterColumn(kind);
    // Both %1 markers take the same column. With the counter at 120, number 100 matches no row and
    // changes nothing, while 121 is stored. The number is bound twice, once as the new value and
    // once for the comparison.
    dbAccess::gDB.execute(
        QStringLiteral("UPDATE Eig SET %1 = ? WHERE Code = ? AND COALESCE(%1, 0) < ?").arg(column),
        {Value(int(number)), Value(int(office)), Value(int(number))});
}

bool nextEig()
{
    struct Office {
        int16_t code;
        QString name;
    };
    // The rows are copied so that the set is closed before the globals change and the handler
    // runs.
    std::vector<Office> offices;
    {
        dao::Recordset rs =
            dbAccess::gDB.openRecordset(QStringLiteral("SELECT Code, Namae FROM Eig ORDER BY Code"));
        for (; !rs.eof(); rs.moveNext())
            offices.push_back({rs[QStringLiteral("Code")].toInt(),
                               textOrEmpty(rs[QStringLiteral("Namae")])});
    }
    if (offices.size() < 2)
        return false;

    // The first office after the current one in code order; after the last, the first.
    size_t next = 0;
    // With offices 1, 3 and 7, current office 3 leads to 7. From 7 no higher code is found, so
    // `next` stays 0 and office 1 follows. A current code of 4, which is not in the list, also
    // leads to 7. This relies on the query's ORDER BY Code.
    for (size_t i = 0; i < offices.size(); ++i) {
        if (offices[i].code > Global::gEigCode) {
            next = i;
            break;
        }
    }
    // Code and name are both set before the handler is called, so a handler that reads the globals
    // sees the new office.
    Global::gEigCode = offices[next].code;
    Global::gEigName = offices[next].name;
    // Calling an empty std::function would throw, and having no handler is a normal state.
    if (officeChangedHandler())
        officeChangedHandler()(Global::gEigName);
    return true;
}

OfficeChangedHandler setOfficeChangedHandler(OfficeChangedHandler handler)
{
    // The old handler is moved out before the new one takes its place; in the other order it would
    // be lost.
    OfficeChangedHandler previous = std::move(officeChangedHandler());
    officeChangedHandler() = std::move(handler);
    return previous;
}

TorHeader getTorHeader(int32_t torCode)
{
    // The LEFT JOIN keeps a customer whose category has no row in Tbn; an inner join would make
    // that customer look missing. The aliases are needed because both tables have a Namae.
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Tor.Namae AS TorNamae, Tor.TbnCode AS TbnCode, "
                       "Tbn.Namae AS TbnNamae, Tor.Sime AS Sime "
                       "FROM Tor LEFT JOIN Tbn ON Tbn.Code = Tor.TbnCode WHERE Tor.Code = ?"),
        {Value(int(torCode))});
    TorHeader h;
    // A missing customer gets blanks as names, while an existing one with Null names gets "". The
    // numbers keep the defaults of the struct.
    if (rs.eof()) {
        h.TorNamae = QStringLiteral(" ");
        h.TbnNamae = QStringLiteral(" ");
        return h;
    }
    h.TorNamae = textOrEmpty(rs[QStringLiteral("TorNamae")]);
    h.TbnCode = rs[QStringLiteral("TbnCode")].toInt();
    h.TbnNamae = textOrEmpty(rs[QStringLiteral("TbnNamae")]);
    h.Sime = rs[QStringLiteral("Sime")].toInt();
    return h;
}

SirHeader getSirHeader(int32_t sirCode)
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Sir.Namae AS SirNamae, Sir.SbnCode AS SbnCode, "
                       "Sbn.Namae AS SbnNamae, Sir.Sime AS Sime, Sir.SimeFlag AS SimeFlag "
                       "FROM Sir LEFT JOIN Sbn ON Sbn.Code = Sir.SbnCode WHERE Sir.Code = ?"),
        {Value(int(sirCode))});
    SirHeader h;
    if (rs.eof()) {
        h.SirNamae = QStringLiteral(" ");
        h.SbnNamae = QStringLiteral(" ");
        h.Sime = QStringLiteral("0");
        return h;
    }
    h.SirNamae = textOrEmpty(rs[QStringLiteral("SirNamae")]);
    h.SbnCode = rs[QStringLiteral("SbnCode")].toInt();
    h.SbnNamae = textOrEmpty(rs[QStringLiteral("SbnNamae")]);
    // The supplier's own closing day counts only with SimeFlag 2; any other flag takes the
    // program-wide gSime. With gSime at 31, a supplier with Sime 20 gives "20" under flag 2 and
    // "31" under flag 1.
    const int16_t sime = rs[QStringLiteral("SimeFlag")].toInt() == 2
                             ? rs[QStringLiteral("Sime")].toInt()
                             : Global::gSime;
    h.Sime = trimVar(Value(int(sime)));
    return h;
}

int32_t parseSlipNo(const QString& text)
{
    QString t = text;
    // Full-width blanks are removed as well, which Utility::trimBlanks does not do.
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\u3000'))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\u3000'))
        t.chop(1);
    // The largest valid number has ten digits, and ten digits cannot overflow the 64-bit sum
    // below. Leading zeros count towards the length, so "00000000012" with its eleven characters
    // gives 0.
    if (t.isEmpty() || t.size() > 10)
        return 0;
    int64_t n = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    // Ten digits can still exceed 32 bits: 9999999999 gives 0 instead of being cut by the cast.
    return n > 2147483647 ? 0 : static_cast<int32_t>(n);
}

}
