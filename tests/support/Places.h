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
// A named user's entry on path alone (`setfacl -m u:U:rwx`), no default.
bool allowUser(const QString& path, uid_t user, QString* why);
// What an ACL gives the named group on path, the mask applied ("rw-"; "" where no entry names it).
QString aclOfGroup(const QString& path, gid_t group);

// An exFAT file system in an image of its own, on a loop device, mounted through FUSE
// (mount.exfat-fuse) with options (a stick in fstab: "uid=…,gid=…,umask=002"; "" as a desktop's
// default mount, every file shown as root's 0777). Unmounted and gone with the object.
class ExfatStick {
public:
    explicit ExfatStick(const QString& options = {});
    ~ExfatStick();
    ExfatStick(const ExfatStick&) = delete;
    ExfatStick& operator=(const ExfatStick&) = delete;
    bool available(QString* why) const;
    QString path() const { return mount_.path(); }

private:
    QTemporaryDir image_;
    QTemporaryDir mount_;
    QString loop_;
    bool mounted_ = false;
    QString why_;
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
