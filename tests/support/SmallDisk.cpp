/*
 * Swaps a folder's contents for a copy on a size-limited tmpfs and then controls how much of that
 * space is free. The constructor must read everything into memory before it mounts, since the
 * mount hides the original files, and only then writes them back through the same path. After that
 * one filler file holds the taken space: fill() grows it, makeRoom() shortens it and empty()
 * removes it, while the copied files stay untouched.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool SmallDisk::available(QString* why)
{
    // why is written only when the answer is false, and it must point to a string.
    if (::geteuid() != 0) {
        *why = QStringLiteral("a real full disk is a small tmpfs, and only root can mount one");
        return false;
    }
    return true;
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : folder_(QFileInfo(folder).absoluteFilePath())
{
    // What the folder holds, read before the disk hides it.
    struct Entry {
        QByteArray data;
        mode_t mode;
    };
    std::map<QString, Entry> files;
    QStringList folders;
    for (QDirIterator it(folder_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = QDir(folder_).relativeFilePath(path);
        struct stat st;
        // lstat does not follow links, so a symbolic link matches neither branch below and is not
        // copied.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folders << relative;
        } else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + path.toStdString());
            // The mask drops the file type bits and keeps the permissions with setuid, setgid and
            // sticky, which is what chmod takes later.
            files[relative] = {f.readAll(), mode_t(st.st_mode & 07777)};
        }
    }
    struct stat top;
    if (::stat(QFile::encodeName(folder_).constData(), &top) != 0)
        throw std::runtime_error("no folder " + folder_.toStdString());
    // The new root takes over the folder's own mode, written in octal as the mount option expects:
    // 4 << 20 bytes over a 0755 folder give "size=4194304,mode=755".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=" + QByteArray::number(top.st_mode & 07777, 8);
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        throw std::runtime_error(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    mounted_ = true;
    // A process inside the folder would stay on what the disk now hides: it enters it again.
    if (QDir::current().absolutePath() == folder_)
        QDir::setCurrent(folder_);
    // Folders come before files because opening a file for writing does not create its parent;
    // this also brings back empty folders.
    for (const QString& f : folders)
        QDir(folder_).mkpath(f);
    for (const auto& [relative, entry] : files) {
        QFile f(QDir(folder_).filePath(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(entry.data) != entry.data.size())
            throw std::runtime_error("the small disk cannot hold " + relative.toStdString());
        f.close();
        ::chmod(QFile::encodeName(f.fileName()).constData(), entry.mode);
    }
    filler_ = QDir(folder_).filePath(QStringLiteral(".filler"));
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    // O_APPEND lets a second fill() after makeRoom() go on from the filler's present end.
    const int fd = ::open(QFile::encodeName(filler_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot make the filler");
    static const char zeros[65536] = {};
    // Large pieces first, then smaller ones down to a byte: nothing is left.
    for (size_t piece = sizeof zeros; piece > 0; piece /= 2)
        while (::write(fd, zeros, piece) == ssize_t(piece)) {
        }
    ::close(fd);
}

void SmallDisk::makeRoom(qint64 bytes)
{
    // Asking for more than the filler holds cuts it to 0 rather than to a negative length: with
    // 4096 bytes in it, makeRoom(10000) leaves an empty file.
    const qint64 size = QFileInfo(filler_).size();
    ::truncate(QFile::encodeName(filler_).constData(), std::max<qint64>(0, size - bytes));
}

void SmallDisk::empty() { QFile::remove(filler_); }

qint64 SmallDisk::freeBytes() const
{
    // f_bavail counts blocks of f_frsize bytes, so 1024 free blocks of 4096 give 4194304. A failed
    // call gives -1, which is distinct from a full disk's 0.
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder_).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}
