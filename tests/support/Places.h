#pragma once
// Real places files are written to, as offices have them: a folder shared by POSIX ACLs, an exFAT
// USB stick mounted through FUSE from a loop device, a network-like share that refuses chgrp
// (bindfs). Mounting needs root, /dev/fuse and loop devices: where the test cannot have them,
// available() is false and why says so plainly, for the test to skip with.
//
//   ExfatStick stick(QStringLiteral("uid=65532,gid=4242,umask=002"));
//   if (!stick.available(&why)) GTEST_SKIP() << why.toStdString();
//   ... write into stick.path() ...
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// Runs a program to its end; false where it cannot run or ends with another code (its output
// then goes to the test's output).
bool runTool(const QString& program, const QStringList& arguments);

// The folder at path and all below it shared with group by ACLs, as `setfacl -R -m g:G:rwX -d -m
// g:G:rwX` does: folders also pass the entry on to what is made in them. False where the tool is
// missing or the file system keeps no ACLs (why tells).
bool shareByAcl(const QString& path, gid_t group, QString* why);
// A named user's entry on path alone (`setfacl -m u:U:rwx`, or the rights given), no default.
bool allowUser(const QString& path, uid_t user, QString* why, const QString& rights = QStringLiteral("rwx"));
// What an ACL gives the named group on path, the mask applied ("rw-"; "" where no entry names it).
QString aclOfGroup(const QString& path, gid_t group);

// A USB stick: an exFAT (mount.exfat-fuse) or NTFS (ntfs-3g) file system in an image of its own,
// on a loop device, mounted through FUSE with options (a stick in fstab: "uid=…,gid=…,umask=002";
// "" as a desktop's default mount, every file shown as root's 0777; NTFS "windows_names", as
// desktops mount it, refusing the names Windows refuses). Unmounted and gone with the object.
class UsbStick {
public:
    enum class Kind { Exfat, Ntfs };
    UsbStick(Kind kind, const QString& options);
    ~UsbStick();
    UsbStick(const UsbStick&) = delete;
    UsbStick& operator=(const UsbStick&) = delete;
    bool available(QString* why) const;
    QString path() const { return mount_.path(); }
    // Unplugged and plugged in again, mounted with options this time (what was written stays).
    bool remount(const QString& options);
    // Its FUSE program ends without unmounting (killed, or the stick pulled out under it): every
    // call on the place fails with ENOTCONN from then on.
    bool endProgram();

private:
    bool mount(const QString& options);
    Kind kind_;
    QTemporaryDir image_;
    QTemporaryDir mount_;
    QString loop_;
    bool mounted_ = false;
    QString why_;
};

// An exFAT stick (see UsbStick).
class ExfatStick : public UsbStick {
public:
    explicit ExfatStick(const QString& options = {}) : UsbStick(Kind::Exfat, options) {}
};

// A share of source at a mount point of its own through bindfs with options ("--chgrp-deny": a
// share that refuses to change a file's group, as CIFS and NFS do for other owners).
class BindShare {
public:
    BindShare(const QString& source, const QStringList& options);
    ~BindShare();
    BindShare(const BindShare&) = delete;
    BindShare& operator=(const BindShare&) = delete;
    bool available(QString* why) const;
    QString path() const { return mount_.path(); }

private:
    QTemporaryDir mount_;
    bool mounted_ = false;
    QString why_;
};
