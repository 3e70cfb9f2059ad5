#include "shell/MenuEditors.h"

#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "shell/Password.h"
#include "common/Screens.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

namespace main_menu_editors {

namespace {

constexpr int MemoLength = 36;
constexpr int ScaleCode = 1;
constexpr int PasswordCode = 123;

// The first n characters, never splitting a surrogate pair.
QString leftChars(const QString& s, int n)
{
    QString out = s.left(n);
    if (!out.isEmpty() && out.back().isHighSurrogate() && out.size() < s.size())
        out.chop(1);
    return out;
}

} // namespace

void EditTekiyo()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Tek"));
    const bool hasRow = !rs.eof();
    const QString current = hasRow ? dbAccess::nzStr(rs.field(QStringLiteral("Tekiyo"))).toText() : QString();

    const QString answer = Utility::requestBox(QStringLiteral("摘要を入力します。"), current);
    if (answer.isEmpty()) {
        rs.close();
        return;
    }
    if (hasRow)
        rs.edit();
    else
        rs.addNew();
    rs.setField(QStringLiteral("Tekiyo"), leftChars(answer, MemoLength));
    rs.update();
    rs.close();
}

void EditScale()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM zSysFunc WHERE Code = ?"), {Value(ScaleCode)});
    const bool hasRow = !rs.eof();
    const QString current = hasRow
        ? Utility::trimVar(dbAccess::nzNum(rs.field(QStringLiteral("contents"))))
        : QStringLiteral("1");

    QString answer = Utility::requestBox(QStringLiteral("画面スケールを入力します。(標準=1)"), current);
    if (Utility::valText(answer) < 0.7)
        answer = QStringLiteral("0.7");
    if (Utility::valText(answer) > 2)
        answer = QStringLiteral("2");

    if (hasRow) {
        rs.edit();
    } else {
        rs.addNew();
        rs.setField(QStringLiteral("Code"), Value(ScaleCode));
    }
    rs.setField(QStringLiteral("contents"), Utility::numericText(answer));
    rs.update();
    rs.close();
}

void ChangePassword()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM zSysFunc WHERE Code = ?"), {Value(PasswordCode)});

    const QString answer = Utility::requestBox(QStringLiteral("パスワードを入力します。"), QString(), true);
    const QString stars(answer.toUcs4().size(), QLatin1Char('*'));
    if (!Utility::confirmBox(stars + QStringLiteral("で更新します。"), QStringLiteral("はい"),
                             QStringLiteral("いいえ"))) {
        rs.close();
        return;
    }
    if (!rs.eof()) {
        rs.edit();
    } else {
        rs.addNew();
        rs.setField(QStringLiteral("Code"), Value(PasswordCode));
    }
    rs.setField(QStringLiteral("contents"), Password::storedForm(answer));
    rs.update();
    rs.close();
}

void install()
{
    screens::MenuTasks& tasks = screens::menuTasks();
    tasks.editTekiyo = EditTekiyo;
    tasks.editScale = EditScale;
    tasks.changePassword = ChangePassword;
}

}
