// The stored form of the start-up password.
#include "shell/Password.h"

#include <gtest/gtest.h>

namespace {

// SHA-256 yields 32 bytes, so asking for 64 makes the function compute and join two blocks. One
// round checks the basic step, 80000 rounds the repetition.
TEST(Password, Pbkdf2MatchesTheStandardVectors)
{
    EXPECT_EQ(Password::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(Password::pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

TEST(Password, AFixedStoredDigestStaysValid)
{
    // Made outside the program from the documented recipe: salt bytes 0..8, "パスワード".
    const QString stored = QStringLiteral("$p1$AAECAwQFBgcI$73f2o55GzZnaeJcVYK0FcNqTVtoOhl12");
    EXPECT_TRUE(Password::isDigest(stored));
    EXPECT_TRUE(Password::verify(stored, QStringLiteral("パスワード")));
    // Half-width katakana are not folded into full-width ones, so the same word typed in the other
    // width is refused.
    EXPECT_FALSE(Password::verify(stored, QStringLiteral("ﾊﾟｽﾜｰﾄﾞ")));
    EXPECT_FALSE(Password::verify(stored, stored));  // the stored text itself is no password
}

TEST(Password, DigestFitsTheFieldAndIsSalted)
{
    const QString a = Password::makeDigest(QStringLiteral("secret"));
    const QString b = Password::makeDigest(QStringLiteral("secret"));
    // The 49 characters are 4 for "$p1$", 12 for the salt, 1 for the second separator and 32 for
    // the key.
    EXPECT_EQ(a.size(), 49);
    // The same count in UTF-8 means the text is pure ASCII, so it fits whether the field is
    // measured in characters or in bytes.
    EXPECT_EQ(a.toUtf8().size(), 49);
    // Each call takes a new salt, so equal passwords give different texts. verify() must therefore
    // read the salt back from the stored text.
    EXPECT_NE(a, b);
    EXPECT_TRUE(Password::isDigest(a));
    EXPECT_TRUE(Password::verify(a, QStringLiteral("secret")));
    EXPECT_TRUE(Password::verify(b, QStringLiteral("secret")));
    // A change of case, a trailing blank, an empty answer and a missing last letter must all fail.
    for (const char* wrong : {"Secret", "secret ", "", "secre"})
        EXPECT_FALSE(Password::verify(a, QString::fromUtf8(wrong))) << wrong;
    EXPECT_FALSE(Password::needsUpgrade(a));
}

TEST(Password, PlainTextAndEmptyValues)
{
    struct Case { const char* stored; const char* answer; bool ok; };
    // A stored value that is not a digest is compared as plain text, character by character. A
    // stored single blank also accepts an empty answer, but a stored empty text does not accept a
    // blank.
    const Case cases[] = {
        {"", "", true},
        {"", " ", false},
        {"", "x", false},
        {"abc", "abc", true},
        {"abc", "ABC", false},           // case counts
        {"abc", "ａｂｃ", false},        // width counts
        {"abc", "", false},
        {"$p1$notreally", "$p1$notreally", true},  // looks like a digest but is not one
        {" ", "", true},                 // the stored blank of an empty text
        {" ", " ", true},
        {" ", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Password::verify(QString::fromUtf8(c.stored), QString::fromUtf8(c.answer)), c.ok)
            << c.stored << " / " << c.answer;
    // Only real plain text asks for an upgrade; an empty or blank value means there is no password
    // to convert.
    EXPECT_FALSE(Password::needsUpgrade(QString()));
    EXPECT_FALSE(Password::needsUpgrade(QStringLiteral(" ")));
    EXPECT_TRUE(Password::needsUpgrade(QStringLiteral("abc")));
}

TEST(Password, StoredFormOfANewPassword)
{
    // An empty password stays empty and is not turned into a digest, which keeps the state of
    // having no password recognisable.
    EXPECT_EQ(Password::storedForm(QString()), QString());
    const QString s = Password::storedForm(QStringLiteral("営業"));
    EXPECT_TRUE(Password::isDigest(s));
    EXPECT_TRUE(Password::verify(s, QStringLiteral("営業")));
}

TEST(Password, DamagedDigestsAreNotDigests)
{
    const QString good = Password::makeDigest(QStringLiteral("x"));
    // The length must be exact: 48 and 50 characters are both rejected.
    EXPECT_FALSE(Password::isDigest(good.left(48)));
    EXPECT_FALSE(Password::isDigest(good + QLatin1Char('A')));
    QString badChar = good;
    // Position 20 lies in the key part, which runs from 17 to 48, and "*" is not a Base64
    // character.
    badChar[20] = QLatin1Char('*');
    EXPECT_FALSE(Password::isDigest(badChar));
    QString noDollar = good;
    // Position 16 is the separator between salt and key (4 + 12). "A" is valid Base64 and the
    // length is unchanged, so only a check of the separator itself can catch this.
    noDollar[16] = QLatin1Char('A');
    EXPECT_FALSE(Password::isDigest(noDollar));
}

}
