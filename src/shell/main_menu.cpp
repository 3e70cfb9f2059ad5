#include "shell/main_menu.h"

#include "dao/Recordset.h"
#include "posting/AfterWork_frm.h"
#include "posting/YearEnd.h"
#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "shell/MenuDispatch.h"
#include "shell/Password.h"
#include "common/Pictures.h"
#include "common/Screens.h"
#include "common/SysFunc.h"
#include "common/UtilityDialogs.h"
#include "runtime/Dialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"
#include "dao/dbAccessValues.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/Guard.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Global;
using dbAccess::gDB;

namespace {

QString& lockFolder()
{
    static QString folder;
    return folder;
}

// The running copy's lock on its start-up lock file (flock: it dies with the process, whatever
// became of its process id); -1 while none is held. Released when the program ends or the menu
// goes. The file itself stays: taking it away could let a copy starting meanwhile lock a file
// that no longer has the name.
int runningLock = -1;

void releaseRunningLock()
{
    if (runningLock >= 0)
        ::close(runningLock);
    runningLock = -1;
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QString nzText(const Value& v) { return dbAccess::nzStr(v).toText(); }

// Settings rows are read tolerantly: a blank or unreadable value counts as a missing row.
std::optional<Currency> readNumberText(const QString& s)
{
    return convert::readCurrency(s.trimmed());
}

// "yyyymmdd" as a date; nullopt unless it is eight digits naming a real day.
std::optional<QDate> eightDigitDate(const QString& s)
{
    if (s.size() != 8)
        return std::nullopt;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const QDate d(s.left(4).toInt(), s.mid(4, 2).toInt(), s.right(2).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

const QDate kFirstSwitchDate(1997, 3, 31);
const Currency kFirstOldRate = Currency(3);
const Currency kFirstNewRate = Currency(5);

// Design colours.
const QColor kTitleBack(0x1F, 0x3A, 0x68);
const QColor kButtonBack(0xE8, 0xEC, 0xF4);
const QColor kFormBack(0xD4, 0xDC, 0xE8);

}

// ---------------------------------------------------------------------------------------------
// Construction = the start-up.

main_menu::main_menu()
{
    buildControls();
    Form_Load();
}

main_menu::~main_menu()
{
    Utility::setOfficeChangedHandler({});
    releaseRunningLock();
}

const QString main_menu::ReadOnlyFolderMessage =
    QStringLiteral("作業フォルダーが読み取り専用のため、データを保存できません。") + QLatin1Char('\r')
    + QStringLiteral("参照だけで起動します。");

QString main_menu::instanceLockName()
{
    // Per machine: several workstations may share one working folder.
    return QStringLiteral(".soranex-%1.lock").arg(QSysInfo::machineHostName());
}

void main_menu::buildControls()
{
    setCaption(text("メニュー"));
    ui::setTwips(this, 0, 0, 9600, 7800);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormBack);
    setPalette(pal);

    Title = new ui::Lintel(text(" 業務メニュー"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::Gothic, 16));
    Title->setAlignment(Qt::AlignCenter);
    Title->setBackColor(kTitleBack);
    Title->setForeColor(Qt::white);
    ui::setTwips(Title, 300, 240, 9000, 600);

    EigLabel = new ui::Lintel(text("営業所"), this);
    EigLabel->setObjectName(QStringLiteral("EigLabel"));
    EigLabel->setFont(ui::classicFont(ui::font::Gothic, 11));
    EigLabel->setAlignment(Qt::AlignCenter);
    ui::setTwips(EigLabel, 600, 1020, 1200, 360);
    EigListBox = new QLabel(this);
    EigListBox->setObjectName(QStringLiteral("EigListBox"));
    EigListBox->setFont(ui::classicFont(ui::font::Gothic, 11));
    EigListBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EigListBox->setAutoFillBackground(true);
    EigListBox->setBackgroundRole(QPalette::Base);
    ui::setTwips(EigListBox, 1860, 1020, 3000, 360);

    nendoLabel = new ui::Lintel(text("対象年度"), this);
    nendoLabel->setObjectName(QStringLiteral("nendoLabel"));
    nendoLabel->setFont(ui::classicFont(ui::font::Gothic, 11));
    nendoLabel->setAlignment(Qt::AlignCenter);
    ui::setTwips(nendoLabel, 6000, 1020, 1500, 360);
    nendo = new QLabel(this);
    nendo->setObjectName(QStringLiteral("nendo"));
    nendo->setFont(ui::classicFont(ui::font::Gothic, 11));
    nendo->setAlignment(Qt::AlignCenter);
    nendo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    nendo->setAutoFillBackground(true);
    nendo->setBackgroundRole(QPalette::Base);
    ui::setTwips(nendo, 7560, 1020, 1140, 360);

    for (int i = 0; i < MenuModel::LeftButtons; ++i) {
        auto* b = LeftBtn.add(i, new ui::Lintel(model_.left(i).caption, this));
        b->setFont(ui::classicFont(ui::font::Gothic, 12));
        b->setAlignment(Qt::AlignCenter);
        b->setBackColor(kButtonBack);
        ui::setTwips(b, 600, 1680 + i * 660, 2400, 540);
    }
    for (int i = 0; i < MenuModel::RightButtons; ++i) {
        auto* b = RightBtn.add(i, new ui::Lintel(this));
        b->setFont(ui::classicFont(ui::font::Gothic, 11));
        b->setBackColor(kButtonBack);
        b->setIndent(12);
        ui::setTwips(b, 3600, 1680 + i * 390, 5100, 345);
    }
    LeftBtn.onClick([this](int i) { LeftBtn_Click(i); });
    RightBtn.onClick([this](int i) { RightBtn_Click(i); });

    ImageBtn = new QLabel(this);
    ImageBtn->setObjectName(QStringLiteral("ImageBtn"));
    ImageBtn->setScaledContents(true);
    ImageBtn->setPixmap(pictures::logo(QSize(160, 56)));
    ui::setControlKind(ImageBtn, ui::ControlKind::Picture);
    ui::setTwips(ImageBtn, 600, 6420, 2400, 840);
    ui::onMouseDown(ImageBtn, [this](int button, int shift, int x, int y) {
        ImageBtn_MouseDown(button, shift, x, y);
    });

    message = new ui::Lintel(text("↑↓←→キーで選び、リターンキーで実行します。Escキーで終了します。"), this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::PGothic, 10));
    ui::setTwips(message, 300, 7380, 9000, 300);
}

void main_menu::Form_Load()
{
    // 1. A second copy in this working folder ends at once, before anything is opened.
    if (!takeInstanceLock())
        program::endProgram();

    // A year-end update cut off at its switch is finished (or undone) before anything opens.
    yearend::finishSwitch();

    // 2.
    gSlipDate = Clock::now();
    gCashDate = Clock::now();

    // 3. to 15. Ends the program itself when a file cannot be opened. A damaged file that
    // shows only at a read is repaired as a failed open is, and the steps run again; the
    // password is asked only once.
    bool passwordChecked = false;
    dbAccess::startupReads([&] {
        // 3.
        dbAccess::OpenDB();

        // 4.
        auto* splash = ui::FormRegistry::load<Opening_frm>();
        Utility::centerForm(splash);
        splash->showForm();
        ui::refresh(splash);

        // 5.
        readCompany();

        // 6.
        dbAccess::OpenSlipDB();
        slipAtatch::AttachSlipTables();
        dbAccess::gSlipDB.close();

        // 7., 8.
        readOffices();
        readSwitches();

        // 9., 10.
        if (!passwordChecked) {
            checkPassword();
            passwordChecked = true;
        }
        ui::refresh(splash);

        // 11. The lookup window stays loaded and hidden from now on.
        if (ui::Form* help = ui::FormRegistry::load(QStringLiteral("Help_frm")))
            SysFunc::ZoomForm(help);
        ui::refresh(splash);
        SysFunc::ZoomForm(this);

        // 12., 13.
        buildMenu();
        model_.openingState();
        syncButtons();

        // 14.
        ui::FormRegistry::unload<Opening_frm>();

        // 15.
        readTaxSwitch();
    });

    // Every office switch, from here or from a slip screen, shows in the label.
    Utility::setOfficeChangedHandler([this](const QString& name) { EigListBox->setText(name); });

    // 16.
    showForm();
}

void main_menu::startProgram()
{
    // Nothing may leave the start-up: without the menu there is nothing to go on with.
    if (!ui::guard([] { ui::FormRegistry::load<main_menu>(); }) && !program::isEnding())
        program::endProgram(1);
}

bool main_menu::takeInstanceLock()
{
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        program::addShutdownHook(releaseRunningLock);
    }
    releaseRunningLock();
    const QString folder = lockFolder().isEmpty() ? QDir::currentPath() : lockFolder();
    const QString path = QDir(folder).absoluteFilePath(instanceLockName());
    const QByteArray name = QFile::encodeName(path);
    // The file lies in the shared folder: never followed through a link, and one that is there
    // already is only read (a lock needs no more), whoever made it.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool there = fd < 0 && errno == EEXIST;
    // Made here: every user of this workstation opens it after this one, whatever this user's
    // umask (only this file, just made, is widened).
    if (fd >= 0)
        ::fchmod(fd, 0666);
    if (there)
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const auto refuse = [&](const QString& why) {
        if (fd >= 0)
            ::close(fd);
        dialogs::service().systemMessage(text("起動確認用のファイル ") + QDir::toNativeSeparators(path) + why,
                                         text("エラー"), DialogService::Buttons::Ok);
        return false;
    };
    if (fd < 0) {
        const int error = errno;
        if (!there && (error == EROFS || error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR)) {
            // A folder where no lock file can be made is read-only: the program starts, but says
            // at once that nothing it does can be saved (and that a second copy cannot be kept out).
            // Where the folder's own lock cannot be made either, opening tells that once instead.
            if (!dbAccess::filesLockCannotBeMade())
                Utility::alertBox(ReadOnlyFolderMessage);
            return true;
        }
        struct stat seen;
        if (::lstat(name.constData(), &seen) == 0 && S_ISLNK(seen.st_mode))
            return refuse(text(" がシンボリックリンクであるため、使えません。ファイルには手を加えていません。"));
        if (error == EACCES || error == EPERM)
            return refuse(text(" を開く権限がありません。このファイルを作った人に削除してもらってください。"));
        return refuse(dbAccess::reasonForSystemError(error));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(text(" は通常のファイルではありません。"));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);   // a copy of this machine runs
            return false;
        }
        // Where no such lock can be had, a second copy cannot be kept out; the folder's own lock
        // still keeps the files safe.
    }
    runningLock = fd;
    // Made before by another start: the folder may still be one where nothing can be written.
    if (there && ::access(QFile::encodeName(folder).constData(), W_OK) != 0
        && (errno == EROFS || errno == EACCES || errno == EPERM) && !dbAccess::filesLockCannotBeMade())
        Utility::alertBox(ReadOnlyFolderMessage);
    return true;
}

void main_menu::setInstanceLockFolder(const QString& folder) { lockFolder() = folder; }

void main_menu::readCompany()
{
    dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT * FROM Com"));
    // Without a company row, or with empty fields, the start-up goes on with plain defaults.
    QString kaisya;
    int16_t firstMonth = 4;
    int16_t sime = 31;
    gZeiritu = Currency();
    gWareki = 0;
    if (!rs.eof()) {
        gZeiritu = rs[QStringLiteral("Zeiritu")].toCurrency();
        const Value tuki = rs[QStringLiteral("sTuki")];
        if (!tuki.isNull() && tuki.toInt() >= 1 && tuki.toInt() <= 12)
            firstMonth = tuki.toInt();
        const double year = Utility::valText(nzText(rs[QStringLiteral("SKai")]).trimmed().left(4));
        if (year >= 1 && year <= 9999)
            gNendo = int32_t(year);
        gWareki = rs[QStringLiteral("Hiz")].toInt();
        const Value s = rs[QStringLiteral("Sime")];
        if (!s.isNull())
            sime = s.toInt();
        kaisya = nzText(rs[QStringLiteral("Kaisya")]);
    }
    gFirstMonth = firstMonth;
    gLastMonth = int16_t(firstMonth + 11 > 12 ? firstMonth + 11 - 12 : firstMonth + 11);
    gSime = sime;
    nendo->setText(Utility::trimVar(Value(int(gNendo))));
    Title->setCaption(kaisya + text(" 業務メニュー"));
    rs.close();
}

// The company screen saves the name while the menu stays open: back in front, the menu shows
// the saved name (the other company values still take effect at the next start).
void main_menu::changeEvent(QEvent* e)
{
    ui::Form::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && gDB.isOpen())
        showCompanyName();
}

void main_menu::showCompanyName()
{
    try {
        const Value kaisya = gDB.scalar(QStringLiteral("SELECT Kaisya FROM Com LIMIT 1"));
        Title->setCaption(nzText(kaisya) + text(" 業務メニュー"));
    } catch (const std::exception&) {
        // a file being repaired or replaced: the title keeps the name it shows
    }
}

void main_menu::readOffices()
{
    dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT * FROM Eig ORDER BY Code"));
    if (rs.eof()) {
        gEigCode = 0;
        gEigName.clear();
    } else {
        gEigCode = rs[QStringLiteral("Code")].toInt();
        gEigName = nzText(rs[QStringLiteral("Namae")]);
    }
    const bool several = rs.recordCount() >= 2;
    EigLabel->setVisible(several);
    EigListBox->setVisible(several);
    if (several)
        EigListBox->setText(gEigName);
    rs.close();
}

void main_menu::readSwitches()
{
    dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT * FROM zSysFunc ORDER BY Code"));
    if (rs.eof())
        return;   // every switch keeps its empty value; a scale of 0 counts as 1
    auto row = [&rs](int code, QString& contents) {
        if (!rs.findFirst(QStringLiteral("Code = ?"), {Value(code)}))
            return false;
        contents = nzText(rs[QStringLiteral("contents")]);
        return true;
    };
    QString s;
    gPassword = row(123, s) ? s : QString();

    gScale = Currency(1);
    if (row(1, s)) {
        const Currency scale = Utility::toCur(s);
        // Outside the scale editor's range a stored scale would make the windows unusable.
        if (scale > Currency())
            gScale = std::clamp(scale, Currency::fromRaw(7000), Currency(2));
    }
    gPreviewMode = row(2, s) && Utility::valText(s) == 1;
    gSlipPrnSel = row(301, s) ? Utility::toInt(s) : int16_t(0);
    gSeikyuPrnSel = row(302, s) ? Utility::toInt(s) : int16_t(0);
    gTaiwanMode = row(823, s) && s == QLatin1String("Taiwan");
    gQebMode = row(184, s) && s == QLatin1String("Qeb");
    rs.close();
}

void main_menu::checkPassword()
{
    const QString answer = Utility::requestBox(text("パスワードを入力してください。"), QString(), true);
    if (!Password::verify(gPassword, answer)) {
        Utility::alertBox(text("パスワードが異なります。"));
        closeDatabases();
        program::endProgram();
    }
    if (Password::needsUpgrade(gPassword)) {
        // A password kept as plain text by an earlier version is replaced by its digest.
        try {
            gDB.execute(QStringLiteral("UPDATE zSysFunc SET contents = ? WHERE Code = 123"),
                        {Value(Password::makeDigest(answer))});
        } catch (const dao::DbError&) {
            // Left as it is (e.g. the file is locked); the next start tries again.
        }
    }
}

void main_menu::buildMenu()
{
    for (int k = 0; k < MenuModel::LeftButtons; ++k)
        model_.ClearMenuColumn(k);
    dao::Recordset rs = gDB.openRecordset(
        QStringLiteral("SELECT * FROM zSysFunc WHERE Code>20000 AND Code<21000 ORDER BY Code"));
    while (!rs.eof()) {
        model_.addSettingsRow(nzText(rs[QStringLiteral("contents")]));
        rs.moveNext();
    }
    rs.close();
}

void main_menu::readTaxSwitch()
{
    dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT * FROM UserOP"));
    if (!rs.findFirst(QStringLiteral("Code = ?"), {Value(725)})) {
        // First run: the switch rows are made with their first values and the company's rate
        // before the switch becomes 3.
        dao::Transaction t(gDB);
        rs.addNew();
        rs.setField(QStringLiteral("Code"), Value(725));
        rs.setField(QStringLiteral("contents"), Value(QStringLiteral("19970331")));
        rs.update();
        if (rs.findFirst(QStringLiteral("Code = ?"), {Value(726)}))
            rs.edit();
        else {
            rs.addNew();
            rs.setField(QStringLiteral("Code"), Value(726));
        }
        rs.setField(QStringLiteral("contents"), Value(QStringLiteral("5")));
        rs.update();
        gZeiChangeDate = kFirstSwitchDate;
        gZeiritu = kFirstOldRate;
        gNewZeiritu = kFirstNewRate;
        dao::Recordset com = gDB.openRecordset(QStringLiteral("SELECT Zeiritu FROM Com"));
        if (!com.eof()) {
            com.edit();
            com.setField(QStringLiteral("Zeiritu"), Value(kFirstOldRate));
            com.update();
        }
        com.close();
        t.commit();
    } else {
        gZeiChangeDate = eightDigitDate(nzText(rs[QStringLiteral("contents")])).value_or(kFirstSwitchDate);
        gNewZeiritu = kFirstNewRate;
        if (rs.findFirst(QStringLiteral("Code = ?"), {Value(726)}))
            gNewZeiritu = readNumberText(nzText(rs[QStringLiteral("contents")])).value_or(kFirstNewRate);
    }
    rs.close();
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse.

void main_menu::syncButtons()
{
    for (int i = 0; i < MenuModel::LeftButtons; ++i)
        LeftBtn(i)->setStyle(model_.left(i).marked ? ui::Lintel::StyleMarked : ui::Lintel::StyleNormal);
    for (int i = 0; i < MenuModel::RightButtons; ++i) {
        const MenuModel::Button& b = model_.right(i);
        ui::Lintel* w = RightBtn(i);
        w->setCaption(b.caption);
        w->setStyle(b.marked ? ui::Lintel::StyleMarked : ui::Lintel::StyleNormal);
        w->setVisible(b.visible);
    }
}

void main_menu::Form_KeyDown(int& keyCode, int /*shift*/)
{
    switch (keyCode) {
    case ui::key::Space:
        Utility::nextEig();
        break;
    case ui::key::Escape:
        DoEndingAction();
        break;
    case ui::key::Left:
        model_.keyLeft();
        syncButtons();
        break;
    case ui::key::Right:
        model_.keyRight();
        syncButtons();
        break;
    case ui::key::Up:
        model_.keyUp();
        syncButtons();
        break;
    case ui::key::Down:
        model_.keyDown();
        syncButtons();
        break;
    case ui::key::Enter: {
        const QString caption = model_.enter();
        if (!caption.isEmpty())
            SelectMenu(caption);
        break;
    }
    default:
        return;
    }
    keyCode = 0;
}

void main_menu::LeftBtn_Click(int index)
{
    ui::beep();
    model_.clickLeft(index);
    syncButtons();
}

void main_menu::RightBtn_Click(int index)
{
    ui::beep();
    const QString caption = model_.clickRight(index);
    syncButtons();
    SelectMenu(caption);
}

namespace {
bool allThreeHeld(int shift)
{
    const int all = ui::shift::Shift | ui::shift::Ctrl | ui::shift::Alt;
    return (shift & all) == all;
}
}

void main_menu::Form_MouseDown(int /*button*/, int shift, int, int)
{
    if (allThreeHeld(shift))
        openByName(QStringLiteral("SysFunc_frm"));
}

void main_menu::ImageBtn_MouseDown(int /*button*/, int shift, int, int)
{
    if (allThreeHeld(shift))
        openByName(QStringLiteral("myHistory_frm"));
}

void main_menu::openByName(const QString& name)
{
    ui::Form* f = ui::FormRegistry::load(name);
    if (!f)
        return;
    SysFunc::ZoomForm(f);
    f->showForm();
}

// ---------------------------------------------------------------------------------------------
// Dispatch.

void main_menu::SelectMenu(const QString& caption)
{
    const menu::DispatchRow* row = menu::findDispatchRow(caption);
    if (!row)
        return;
    const screens::MenuTasks& tasks = screens::menuTasks();
    switch (row->action) {
    case menu::Action::Screen: {
        const QString name = QString::fromUtf8(row->screen);
        // A screen that is not built yet: the item does nothing, as an unknown caption.
        if (!ui::FormRegistry::isRegistered(name))
            return;
        if (row->postingFirst)
            AskAfterWork();
        if (row->mode)
            gMode = QString::fromUtf8(row->mode);
        if (row->caller)
            gCaller = QString::fromUtf8(row->caller);
        ui::Form* f = screens::loadForMode(name);
        if (!f)
            return;
        SysFunc::ZoomForm(f);
        if (row->categoryCheck) {
            if (auto* check = dynamic_cast<screens::CategoryCheck*>(f); check && check->CheckTbnSbn())
                return;
        }
        f->showForm();
        return;
    }
    case menu::Action::RepairDB:
        if (tasks.repairDB && Utility::confirmBox(text("実行しますか？"), text("はい"), text("いいえ")))
            tasks.repairDB();
        return;
    case menu::Action::EditTekiyo:
        if (tasks.editTekiyo)
            tasks.editTekiyo();
        return;
    case menu::Action::EditScale:
        if (tasks.editScale)
            tasks.editScale();
        return;
    case menu::Action::ChangePassword:
        if (tasks.changePassword)
            tasks.changePassword();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Quitting and the posting question.

void main_menu::runPosting()
{
    ui::setHourglass(true);
    auto* w = ui::FormRegistry::load<AfterWork_frm>();
    SysFunc::ZoomForm(w);
    w->showForm();
    ui::doEvents();
    w->ActionAfterWork(-1);
}

void main_menu::AskAfterWork()
{
    if (!Utility::confirmBox(text("台帳処理を実行しますか?"), text("はい"), text("いいえ")))
        return;
    runPosting();
    ui::setHourglass(false);
}

void main_menu::DoAutoBackup()
{
    dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT Contents FROM UserOP WHERE Code=15"));
    const bool on = !rs.eof() && Utility::valText(nzText(rs[QStringLiteral("contents")])) == 1;
    rs.close();
    if (!on)
        return;
    // Loaded without being shown; the backup ends the program itself.
    if (auto* backup = dynamic_cast<screens::BackupRun*>(ui::FormRegistry::load(QStringLiteral("Backup_frm"))))
        backup->Backup(0);
}

void main_menu::closeDatabases()
{
    gDB.close();
    dbAccess::gWorkspace.close();
}

void main_menu::DoEndingAction()
{
    if (!Utility::confirmBox(text("終了しますか？"), text("はい"), text("いいえ")))
        return;
    runPosting();
    DoAutoBackup();
    closeDatabases();
    ui::setHourglass(false);
    program::endProgram();
}

void main_menu::Form_Unload(bool& /*cancel*/)
{
    // The close box: only the posting question, then the end (no quit question, no backup).
    AskAfterWork();
    closeDatabases();
    ui::setHourglass(false);
    program::endProgram();
}

// ---------------------------------------------------------------------------------------------

Opening_frm::Opening_frm()
{
    setCaption(QStringLiteral("Welcome"));
    ui::setTwips(this, 0, 0, 6000, 3000);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(pictures::splash(QSize(400, 200)));
    ui::setControlKind(Image1, ui::ControlKind::Picture);
    ui::setTwips(Image1, 0, 0, 6000, 3000);
}

myHistory_frm::myHistory_frm()
{
    setCaption(QStringLiteral("History"));
    ui::setTwips(this, 0, 0, 6000, 3300);
    cbox = new QComboBox(this);
    cbox->setObjectName(QStringLiteral("cbox"));
    ui::setTwips(cbox, 240, 240, 3000, 330);
    ebox = new QLabel(this);
    ebox->setObjectName(QStringLiteral("ebox"));
    ebox->setFont(ui::classicFont(ui::font::Gothic, 10));
    ebox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ebox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ebox->setAutoFillBackground(true);
    ebox->setBackgroundRole(QPalette::Base);
    ebox->setMargin(6);
    ui::setTwips(ebox, 240, 720, 5520, 2280);
    connect(cbox, &QComboBox::activated, this, ui::guarded([this](int) { cbox_Click(); }));

    cbox->addItem(text("スタート"));
    cbox->setCurrentIndex(0);
    showNote();
}

void myHistory_frm::cbox_Click()
{
    if (cbox->currentIndex() == 0)
        showNote();
}

void myHistory_frm::showNote()
{
    // The classic note's lines were separated by carriage returns; a label breaks at "\n".
    ebox->setText(text("2000/05/26\n\n 開発開始：Lintel 使用"));
}
