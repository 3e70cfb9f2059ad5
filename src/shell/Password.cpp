/*
 * Turns a password into a salted digest text and checks typed answers against it. Creating and
 * checking both go through derive, so they agree as long as its text conversion, rounds and key
 * length stay the same. parse alone decides whether a stored value counts as a digest; whatever it
 * rejects is treated as plain text.
 */
#include "shell/Password.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace {
const QString kPrefix = QStringLiteral("$p1$");
constexpr int kSaltBytes = 9;    // 12 base64 characters, no padding
constexpr int kKeyBytes = 24;    // 32 base64 characters, no padding
// The count is not written into the stored text, so changing it makes every existing digest fail
// to verify.
constexpr int kRounds = 10000;
// Prefix, salt, separator and key: 9 salt bytes give 9 / 3 * 4 = 12 characters and 24 key bytes
// give 32, 49 in all.
constexpr int kStoredLength = 4 + 12 + 1 + 32;

QByteArray derive(const QString& password, const QByteArray& salt)
{
    return Password::pbkdf2Sha256(password.toUtf8(), salt, kRounds, kKeyBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool decodeBase64(const QString& text, int bytes, QByteArray& out)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != bytes)
        return false;
    out = result.decoded;
    return true;
}

// Splits a stored digest into salt and key; false when the text is not one.
bool parse(const QString& stored, QByteArray& salt, QByteArray& key)
{
    if (stored.size() != kStoredLength || !stored.startsWith(kPrefix))
        return false;
    const QString rest = stored.mid(kPrefix.size());
    const qsizetype dollar = rest.indexOf(QLatin1Char('$'));
    if (dollar != 12)
        return false;
    // Runs before decodeBase64, whose toLatin1 cannot carry every QString character faithfully.
    for (QChar c : stored)
        if (c.unicode() > 0x7f)
            return false;
    // The salt may already be filled when the key fails to decode, so the outputs count only when
    // this returns true.
    return decodeBase64(rest.left(12), kSaltBytes, salt)
        && decodeBase64(rest.mid(13), kKeyBytes, key);
}
}

namespace Password {

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Each block adds 32 bytes: a length of 24 takes one block cut short by left(), 40 takes two.
    // Blocks count from 1 and are fed in big-endian order.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray counter(4, '\0');
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        // reset() drops the message but keeps the password as the key.
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first round was computed above from salt and counter.
        for (int i = 1; i < rounds; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out += t;
    }
    return out.left(length);
}

QString makeDigest(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    auto* rng = QRandomGenerator::system();
    std::generate(salt.begin(), salt.end(), [rng] { return char(rng->bounded(256)); });
    return kPrefix + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
        + QString::fromLatin1(derive(password, salt).toBase64());
}

QString storedForm(const QString& password)
{
    return password.isEmpty() ? QString() : makeDigest(password);
}

bool isDigest(const QString& stored)
{
    QByteArray salt, key;
    return parse(stored, salt, key);
}

bool verify(const QString& stored, const QString& answer)
{
    QByteArray salt, key;
    // A value in digest form is never compared as text.
    if (parse(stored, salt, key))
        return sameBytes(derive(answer, salt), key);
    if (stored == QLatin1String(" ") && answer.isEmpty())
        return true;
    return stored == answer;
}

bool needsUpgrade(const QString& stored)
{
    return !stored.isEmpty() && stored != QLatin1String(" ") && !isDigest(stored);
}

}
