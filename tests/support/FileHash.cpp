/*
 * Reads the whole file into memory and returns its SHA-1 as hex text.
 */
#include "FileHash.h"

#include <QCryptographicHash>
#include <QFile>

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
}
