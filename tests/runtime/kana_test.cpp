// Typed readings brought into the stored half-width katakana form.
#include "runtime/Kana.h"

#include <gtest/gtest.h>

TEST(Kana, ToHalfWidth)
{
    // Voiced kana become a base and a separate mark, so the four characters of ガッコウ give five.
    // Small ヮヵヶ turn into full-size ﾜｶｹ, and kanji and text already half-width pass through
    // unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"カワ", "ｶﾜ"},
        {"かわ", "ｶﾜ"},
        {"ガッコウ", "ｶﾞｯｺｳ"},
        {"ぱぴぷぺぽ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
        {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ"},
        {"ゔ", "ｳﾞ"},
        {"ヰヱヲヮヵヶ", "ｲｴｦﾜｶｹ"},
        {"ァィゥェォャュョッ", "ｧｨｩｪｫｬｭｮｯ"},
        {"コーヒー・ショップ", "ｺｰﾋｰ･ｼｮｯﾌﾟ"},
        {"「。、」゛゜", "｢｡､｣ﾞﾟ"},
        {"＊１　ＡＢｃ％＿", "*1 ABc%_"},
        {"ｶﾞ漢字abc", "ｶﾞ漢字abc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kana::toHalfWidth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
