#pragma once
// A small disk of its own (a tmpfs) mounted over one folder for a test, with what the folder held
// copied onto it: a real full disk, where the system's writes fail with ENOSPC. Only root can
// mount one; available() tells why not elsewhere.
//
//   QString why;
//   if (!SmallDisk::available(&why)) GTEST_SKIP() << why.toStdString();
//   SmallDisk disk(folder.filePath("2024"), 4 << 20);   // before the files open
//   folder.open();
//   disk.fill();                                         // not one byte left
//
// The destructor unmounts it (lazily, so files still open do not keep it); the folder then shows
// what it held before.
#include <QString>

class SmallDisk {
public:
    static bool available(QString* why);
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Takes every free byte with a filler file.
    void fill();
    // Gives back bytes of the filler (rounded to the disk's pages by the system).
    void makeRoom(qint64 bytes);
    // Gives back the whole filler.
    void empty();
    qint64 freeBytes() const;

private:
    QString folder_;
    QString filler_;
    bool mounted_ = false;
};
