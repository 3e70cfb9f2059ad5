/*
 * Asks for one value in a request window and writes it to the main database, looping until the
 * save succeeds or the user gives up. The three editors share the same path: each passes its write
 * step to store(), which reports whether anything was saved, and two of them write through
 * writeSetting. install() hands the editors to the menu as tasks.
 */
#include "shell/MenuEditors.h"

#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "shell/Password.h"
#include "common/Screens.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <functional>

namespace main_menu_editors {

namespace {

constexpr int MemoLength = 36;
constexpr int ScaleCode = 1;
constexpr int PasswordCode = 123;

// The first n characters, never splitting a surrogate pair.
QString leftChars(const QString& s, int n)
{
    QString out = s.left(n);
    // The limit counts UTF-16 units. With n = 36 and a pair lying on units 36 and 37, left() keeps
    // only the first half, so that is dropped and 35 units remain. A text that was not shortened
    // is left as it is.
    if (!out.isEmpty() && out.back().isHighSurrogate() && out.size() < s.size())
        out.chop(1);
    return out;
}

// Stores one edit as the record screens save: a lock is waited out for a bounded time and
// then told with the in-use message. False when nothing was stored.
bool store(const std::function<void()>& write)
{
    entry::SaveSteps steps;
    steps.write = write;
    return entry::saveWithRetry(dbAccess::gDB, steps);
}

// Sets one settings row, adding it when missing.
void writeSetting(int code, const QString& contents)
{
    // The row is looked up inside the write step, so adding or editing is decided by what the
    // table holds at the time of saving, not when the request window opened.
    dao::Recordset rs =
        dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM zSysFunc WHERE Code = ?"), {Value(code)});
    if (!rs.eof()) {
        rs.edit();
    } else {
        rs.addNew();
        rs.setField(QStringLiteral("Code"), Value(code));
    }
    rs.setField(QStringLiteral("contents"), contents);
    rs.update();
    rs.close();
}

} // namespace

void EditTekiyo()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Tek"));
    QString typed = rs.eof() ? QString() : dbAccess::nzStr(rs.field(QStringLiteral("Tekiyo"))).toText();
    // Closed before the window appears, so this record set does not stay open while the user
    // types.
    rs.close();

    for (;;) {
        const QString answer = Utility::requestBox(QStringLiteral("摘要を入力します。"), typed);
        if (answer.isEmpty())
            return;
        const bool stored = store([&] {
            dao::Recordset tek = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Tek"));
            if (!tek.eof())
                tek.edit();
            else
                tek.addNew();
            // Only the stored text is cut. After a failed save the window offers the full answer
            // again, not its first 36 characters.
            tek.setField(QStringLiteral("Tekiyo"), leftChars(answer, MemoLength));
            tek.update();
            tek.close();
        });
        if (stored)
            return;
        typed = answer;   // offered again for another try
    }
}

void EditScale()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM zSysFunc WHERE Code = ?"), {Value(ScaleCode)});
    QString typed = rs.eof() ? QStringLiteral("1") : Utility::trimVar(dbAccess::nzNum(rs.field(QStringLiteral("contents"))));
    rs.close();

    // An empty answer has two meanings, told apart by retry: in the first round it goes on to the
    // limits below and is saved as "0.7", after a failed save it ends the editor.
    for (bool retry = false;; retry = true) {
        QString answer = Utility::requestBox(QStringLiteral("画面スケールを入力します。(標準=1)"), typed);
        if (retry && answer.isEmpty())
            return;
        // Kept from before the limits are applied, so that after a failed save the user sees "3"
        // again and not the "2" it was turned into.
        const QString typedNow = answer;
        // For example "0.5" becomes "0.7", "3" becomes "2", and "1.2" passes both tests unchanged.
        if (Utility::valText(answer) < 0.7)
            answer = QStringLiteral("0.7");
        if (Utility::valText(answer) > 2)
            answer = QStringLiteral("2");
        if (store([&] { writeSetting(ScaleCode, Utility::numericText(answer)); }))
            return;
        typed = typedNow;
    }
}

// The window starts empty and the stored value is never read, because only a digest is kept. Later
// rounds offer what was just typed, still masked.
void ChangePassword()
{
    QString typed;
    for (;;) {
        const QString answer = Utility::requestBox(QStringLiteral("パスワードを入力します。"), typed, true);
        // Counting code points gives one star for a character outside the basic plane, where
        // size() of the QString would give two. An empty password shows no star, only the rest of
        // the sentence.
        const QString stars(answer.toUcs4().size(), QLatin1Char('*'));
        if (!Utility::confirmBox(stars + QStringLiteral("で更新します。"), QStringLiteral("はい"),
                                 QStringLiteral("いいえ")))
            return;
        if (store([&] { writeSetting(PasswordCode, Password::storedForm(answer)); }))
            return;
        typed = answer;
    }
}

void install()
{
    screens::MenuTasks& tasks = screens::menuTasks();
    tasks.editTekiyo = EditTekiyo;
    tasks.editScale = EditScale;
    tasks.changePassword = ChangePassword;
}

}
