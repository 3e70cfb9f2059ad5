#pragma once
// A file's bytes as a short hex digest, to tell that a file is left as it was.
#include <QByteArray>
#include <QString>

// "missing" where the file cannot be read.
QByteArray fileHash(const QString& path);
