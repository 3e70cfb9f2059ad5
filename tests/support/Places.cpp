/*
 * Builds file systems with special rights or behaviour for tests by driving system tools: setfacl,
 * mkfs, losetup, FUSE mounts and bindfs. Each mount class does its work in the constructor, which
 * stops at the first missing need and leaves the reason in why_ with mounted_ still false;
 * available() hands both out, so call it before using the path. The destructors undo just what was
 * reached, going by mounted_ and loop_. Checks for root, devices and tools come before anything is
 * created.
 */
#include "Places.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // A program that is missing fails at waitForStarted; one that hangs is given up after 60
    // seconds.
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        std::fprintf(stderr, "%s could not run\n", qPrintable(program));
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(arguments.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

namespace {

bool tool(const char* name, QString* why)
{
    // With a folder list given, findExecutable looks there and not in PATH, so the sbin tools are
    // found even where PATH leaves them out. findTool must use the same list.
    if (!QStandardPaths::findExecutable(QString::fromLatin1(name), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty())
        return true;
    *why = QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(name);
    return false;
}

QString findTool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

}

bool shareByAcl(const QString& path, gid_t group, QString* why)
{
    if (!tool("setfacl", why))
        return false;
    // Capital X grants execute on folders, and on files that already have an execute bit, so plain
    // data files do not become executable. The second run sets the default entries, which only
    // folders can hold and which new files inherit.
    const QString entry = QStringLiteral("g:%1:rwX").arg(group);
    if (!runTool(findTool("setfacl"), {"-R", "-m", entry, path})
        || !runTool(findTool("setfacl"), {"-R", "-d", "-m", entry, path})) {
        *why = QStringLiteral("this file system keeps no ACLs here: %1").arg(path);
        return false;
    }
    return true;
}

bool allowUser(const QString& path, uid_t user, QString* why, const QString& rights)
{
    if (!tool("setfacl", why))
        return false;
    if (!runTool(findTool("setfacl"), {"-m", QStringLiteral("u:%1:%2").arg(user).arg(rights), path})) {
        *why = QStringLiteral("this file system keeps no ACLs here: %1").arg(path);
        return false;
    }
    return true;
}

QString aclOfGroup(const QString& path, gid_t group)
{
    QProcess p;
    p.start(findTool("getfacl"), {"-n", "-p", path});
    if (!p.waitForFinished(60000))
        return {};
    // -n prints ids as numbers, so the entry can be matched by gid. The closing colon keeps group
    // 42 from matching 4242, and inherited entries start with "default:", so they do not match
    // either.
    const QByteArray wanted = "group:" + QByteArray::number(group) + ":";
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(wanted))
            continue;
        // The mask narrows the entry: what it gives is the effective right where one is told.
        const qsizetype effective = line.indexOf("#effective:");
        // "#effective:" is 11 characters long: from "group:4242:rwx #effective:r--" this takes
        // "r--"; without the note it takes the three letters after the prefix.
        return QString::fromLatin1(effective >= 0 ? line.mid(effective + 11, 3) : line.mid(wanted.size(), 3));
    }
    return {};
}

UsbStick::UsbStick(Kind kind, const QString& options) : kind_(kind)
{
    const char* make = kind == Kind::Exfat ? "mkfs.exfat" : "mkntfs";
    const char* program = kind == Kind::Exfat ? "mount.exfat-fuse" : "ntfs-3g";
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a USB stick's file system through FUSE needs root; this test runs as uid %1").arg(::geteuid());
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0) {
        why_ = QStringLiteral("this machine has no /dev/fuse or no loop devices to mount a USB stick on");
        return;
    }
    if (!tool(make, &why_) || !tool(program, &why_) || !tool("losetup", &why_))
        return;
    const QString image = image_.filePath("stick.img");
    {
        QFile f(image);
        // 64 << 20 is 64 MiB. The enclosing block closes the file before the mkfs program opens
        // it.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(64 << 20)) {
            why_ = QStringLiteral("cannot make the stick's image");
            return;
        }
    }
    // mkntfs needs -F to accept a plain file instead of a block device; -f skips zeroing the
    // volume and -q quiets it.
    const QStringList makeArgs = kind == Kind::Exfat ? QStringList{image} : QStringList{"-F", "-q", "-f", image};
    if (!runTool(findTool(make), makeArgs)) {
        why_ = QStringLiteral("%1 failed").arg(make);
        return;
    }
    QProcess loop;
    // Not through runTool, because the output is needed: --show prints the name of the device that
    // -f picked.
    loop.start(findTool("losetup"), {"-f", "--show", image});
    if (!loop.waitForFinished(60000) || loop.exitCode() != 0) {
        why_ = QStringLiteral("no loop device could be had: %1").arg(QString::fromLocal8Bit(loop.readAllStandardError()));
        return;
    }
    loop_ = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
    // On failure loop_ stays set, so the destructor still detaches the device.
    if (!mount(options))
        why_ = QStringLiteral("%1 could not mount %2").arg(program, loop_);
}

bool UsbStick::mount(const QString& options)
{
    QStringList args{loop_, mount_.path()};
    if (!options.isEmpty())
        args << "-o" << options;
    mounted_ = runTool(findTool(kind_ == Kind::Exfat ? "mount.exfat-fuse" : "ntfs-3g"), args);
    return mounted_;
}

// The order matters: the mount goes before its loop device, and both before the temporary folders,
// which are removed as members after this body. A stick still mounted then would have its files
// deleted through mount_. MNT_DETACH takes the mount off the tree even when it is busy or its FUSE
// program is dead.
UsbStick::~UsbStick()
{
    if (mounted_)
        ::umount2(QFile::encodeName(mount_.path()).constData(), MNT_DETACH);
    if (!loop_.isEmpty())
        runTool(findTool("losetup"), {"-d", loop_});
}

bool UsbStick::available(QString* why) const
{
    *why = why_;
    return mounted_;
}

// The loop device and image stay as they are, so the new mount finds the old files. If umount
// fails, the old mount stays in force and mounted_ stays true.
bool UsbStick::remount(const QString& options)
{
    // Unmounted whole: the FUSE program writes everything out before it ends.
    if (!mounted_ || !runTool(findTool("umount"), {mount_.path()}))
        return false;
    mounted_ = false;
    return mount(options);
}

bool UsbStick::endProgram()
{
    // The FUSE program serving this mount: the one started with the loop device and mount folder.
    const QByteArray device = QFile::encodeName(loop_), folder = QFile::encodeName(mount_.path());
    // toInt() gives 0 for names in /proc that are not process ids, and those are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() <= 0 || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The arguments in cmdline are separated by NUL bytes. Both the device and the folder must
        // appear as whole arguments, so a process that names just one of them is not killed.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.contains(device) || !args.contains(folder) || ::kill(pid.toInt(), SIGKILL) != 0)
            continue;
        // Gone once the place answers so.
        struct stat st;
        // Waits up to about 5 seconds (500 times 10 ms). mounted_ stays true, since the dead mount
        // is still in the tree and the destructor has to take it off.
        for (int i = 0; i < 500; ++i) {
            if (::stat(folder.constData(), &st) != 0 && errno == ENOTCONN)
                return true;
            ::usleep(10000);
        }
        return false;
    }
    return false;
}

BindShare::BindShare(const QString& source, const QStringList& options)
{
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a share through bindfs needs root; this test runs as uid %1").arg(::geteuid());
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = QStringLiteral("this machine has no /dev/fuse to mount a share through bindfs");
        return;
    }
    if (!tool("bindfs", &why_))
        return;
    // bindfs takes its options before the source and the mount point. No loop device is involved,
    // so only the mount needs undoing.
    if (!runTool(findTool("bindfs"), options + QStringList{source, mount_.path()})) {
        why_ = QStringLiteral("bindfs could not mount %1").arg(source);
        return;
    }
    mounted_ = true;
}

BindShare::~BindShare()
{
    if (mounted_)
        ::umount2(QFile::encodeName(mount_.path()).constData(), MNT_DETACH);
}

bool BindShare::available(QString* why) const
{
    *why = why_;
    return mounted_;
}
