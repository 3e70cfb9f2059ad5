/*
 * Checks the byte arithmetic and conversion for CP932 text, where a character takes one or two
 * bytes. Measuring, cutting and encoding have to agree, since a text cut to a byte width is
 * expected to fit it once encoded. What cannot be converted is replaced and raises no error.
 */
#include "runtime/Cp932.h"

#include <gtest/gtest.h>

TEST(Cp932, ByteLengthCountsHalfWidthOneAndTheRestTwo)
{
    struct Case { const char* text; int bytes; };
    // A half-width kana with its voiced mark is two characters of one byte each, and a surrogate
    // pair counts as one character of two bytes.
    const Case cases[] = {
        {"", 0}, {"abc 1", 5}, {"ｱｲｳ", 3}, {"ｶﾞ", 2}, {"①", 2}, {"㈱", 2}, {"～", 2},
        {"－", 2}, {"あア漢", 6}, {"ＡＢＣ", 6}, {"😀", 2}, {"a①ｱ", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp932::byteLength(QString::fromUtf8(c.text)), c.bytes) << c.text;
    // A lone surrogate (text another tool wrote) counts as the replacement character it reads as.
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    EXPECT_EQ(cp932::byteLength(QString(high) + u'a'), 3);
    // In reversed order the surrogates form no pair, so each counts two: 1 + 2 + 2 = 5.
    EXPECT_EQ(cp932::byteLength(QString(u'a') + low + high), 5);
}

TEST(Cp932, ByteLengthMatchesTheEncodedLength)
{
    const QString text = QString::fromUtf8("株式会社①㈱～－ｱｲｳABC");
    EXPECT_EQ(cp932::byteLength(text), cp932::encode(text).size());
}

TEST(Cp932, LeftBytesNeverSplitsACharacter)
{
    struct Case { const char* text; int n; const char* left; };
    // A character that would pass the limit is dropped whole: at 5 bytes two full-width letters
    // use 4, and a third would need 6. A surrogate pair is likewise kept or dropped as one.
    const Case cases[] = {
        {"ＡＢＣ", 4, "ＡＢ"}, {"ＡＢＣ", 5, "ＡＢ"}, {"ＡＢＣ", 6, "ＡＢＣ"}, {"ＡＢＣ", 1, ""},
        {"AＢC", 2, "A"}, {"ｱｲｳｴ", 3, "ｱｲｳ"}, {"abc", 10, "abc"}, {"abc", 0, ""},
        {"a😀b", 3, "a😀"}, {"a😀b", 2, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp932::leftBytes(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.left))
            << c.text << " " << c.n;
}

TEST(Cp932, EncodesTheVendorCharactersAndRoundTrips)
{
    EXPECT_EQ(cp932::encode(QString::fromUtf8("①")), QByteArray("\x87\x40"));
    EXPECT_EQ(cp932::encode(QString::fromUtf8("㈱")), QByteArray("\x87\x8A"));
    EXPECT_EQ(cp932::encode(QString::fromUtf8("～")), QByteArray("\x81\x60"));
    EXPECT_EQ(cp932::encode(QString::fromUtf8("－")), QByteArray("\x81\x7C"));
    EXPECT_EQ(cp932::encode(QString::fromUtf8("ｱ")), QByteArray("\xB1"));
    // Decoding must return the very same characters, including the full-width tilde and minus, or
    // text would change on each save and load.
    const QString text = QString::fromUtf8("売上伝票①㈱～－ｶﾞABC");
    EXPECT_EQ(cp932::decode(cp932::encode(text)), text);
}

TEST(Cp932, UnmappableAndInvalidInputIsReplaced)
{
    EXPECT_EQ(cp932::encode(QString::fromUtf8("a😀b")), QByteArray("a?b"));
    // A lead byte with no byte after it decodes to U+FFFD; below, an invalid byte is replaced
    // without swallowing the z that follows.
    EXPECT_EQ(cp932::decode(QByteArray("a\x81")), QString::fromUtf8("a\xEF\xBF\xBD"));
    EXPECT_EQ(cp932::decode(QByteArray("\xA0z")), QString::fromUtf8("\xEF\xBF\xBDz"));
}
