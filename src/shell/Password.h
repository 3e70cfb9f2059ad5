#pragma once
// The start-up password as it is kept in the settings table (zSysFunc row 123).
//
// Stored form: "$p1$" + salt + "$" + key, where the salt is 9 random bytes and the key the
// first 24 bytes of PBKDF2-HMAC-SHA256(password as UTF-8, salt, 10000 rounds), both in
// standard base64: 49 ASCII characters, so it fits the 50-byte settings field. Anything
// else in the field is a password kept as plain text by an earlier version. An empty field,
// or one holding the single blank that stands for empty text in the tables, is the empty
// password.
#include <QByteArray>
#include <QString>

namespace Password {

// The stored form of a new password; the empty password is stored as empty text.
QString storedForm(const QString& password);

// A fresh salted digest of the password (also of an empty one).
QString makeDigest(const QString& password);

// True when the stored value has the digest form above.
bool isDigest(const QString& stored);

// Whether the typed answer matches the stored value: a digest is compared with the digest
// of the answer under the same salt; any other value as text, exactly (case and width
// count), so an empty stored value accepts only an empty answer (a stored single blank also
// accepts an empty answer).
bool verify(const QString& stored, const QString& answer);

// True when the stored value is a non-empty plain-text password that should be replaced by
// its digest after a successful check.
bool needsUpgrade(const QString& stored);

// PBKDF2 with HMAC-SHA256 (RFC 8018), exposed for its test vectors.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length);

}
