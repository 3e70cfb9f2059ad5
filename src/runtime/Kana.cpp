/*
 * Brings Japanese text into half-width form one character at a time. toHalfWidth first lets
 * toAscii replace the full-width ASCII forms, then moves hiragana onto the katakana range, so one
 * table serves both scripts, and leaves the remaining marks to symbol. Text already in half-width
 * form passes through unchanged.
 */
#include "runtime/Kana.h"

#include <array>

namespace kana {

namespace {

// Half-width forms of the full-width katakana U+30A1 (ァ) .. U+30F6 (ヶ), in code order.
constexpr std::array<const char16_t*, 0x30F6 - 0x30A1 + 1> katakana = {
    u"ｧ", u"ｱ", u"ｨ", u"ｲ", u"ｩ", u"ｳ", u"ｪ", u"ｴ", u"ｫ", u"ｵ",                // ァ..オ
    u"ｶ", u"ｶﾞ", u"ｷ", u"ｷﾞ", u"ｸ", u"ｸﾞ", u"ｹ", u"ｹﾞ", u"ｺ", u"ｺﾞ",           // カ..ゴ
    u"ｻ", u"ｻﾞ", u"ｼ", u"ｼﾞ", u"ｽ", u"ｽﾞ", u"ｾ", u"ｾﾞ", u"ｿ", u"ｿﾞ",           // サ..ゾ
    u"ﾀ", u"ﾀﾞ", u"ﾁ", u"ﾁﾞ", u"ｯ", u"ﾂ", u"ﾂﾞ", u"ﾃ", u"ﾃﾞ", u"ﾄ", u"ﾄﾞ",     // タ..ド
    u"ﾅ", u"ﾆ", u"ﾇ", u"ﾈ", u"ﾉ",                                              // ナ..ノ
    u"ﾊ", u"ﾊﾞ", u"ﾊﾟ", u"ﾋ", u"ﾋﾞ", u"ﾋﾟ", u"ﾌ", u"ﾌﾞ", u"ﾌﾟ",                // ハ..プ
    u"ﾍ", u"ﾍﾞ", u"ﾍﾟ", u"ﾎ", u"ﾎﾞ", u"ﾎﾟ",                                    // ヘ..ポ
    u"ﾏ", u"ﾐ", u"ﾑ", u"ﾒ", u"ﾓ",                                              // マ..モ
    u"ｬ", u"ﾔ", u"ｭ", u"ﾕ", u"ｮ", u"ﾖ",                                        // ャ..ヨ
    u"ﾗ", u"ﾘ", u"ﾙ", u"ﾚ", u"ﾛ",                                              // ラ..ロ
    u"ﾜ", u"ﾜ", u"ｲ", u"ｴ", u"ｦ", u"ﾝ", u"ｳﾞ", u"ｶ", u"ｹ",                     // ヮ..ヶ
};

// Covers the marks and the two kana that lie outside the table's range; nullptr tells the caller
// to keep the character.
const char16_t* symbol(char16_t c)
{
    switch (c) {
    case u'、': return u"､";
    case u'。': return u"｡";
    case u'「': return u"｢";
    case u'」': return u"｣";
    case u'゛': return u"ﾞ";
    case u'゜': return u"ﾟ";
    case u'・': return u"･";
    case u'ー': return u"ｰ";
    case u'ヷ': return u"ﾜﾞ";
    case u'ヺ': return u"ｦﾞ";
    default: return nullptr;
    }
}

}

QString toHalfWidth(const QString& text)
{
    QString out;
    // Only a first guess: a voiced kana takes two characters, so the result can be longer than the
    // input.
    out.reserve(text.size());
    for (QChar qc : toAscii(text)) {
        char16_t c = qc.unicode();
        if (c >= 0x3041 && c <= 0x3096)   // hiragana: the katakana 0x60 above
            c = char16_t(c + 0x60);
        // Tests the shifted value, so hiragana lands here too: が U+304C becomes U+30AC, index 11,
        // which holds ｶﾞ. The bounds must match the table's size.
        if (c >= 0x30A1 && c <= 0x30F6)
            out += QString::fromUtf16(katakana[c - 0x30A1]);
        else if (const char16_t* s = symbol(c))
            out += QString::fromUtf16(s);
        else
            out += QChar(c);
    }
    return out;
}

QString toAscii(const QString& text)
{
    QString out = text;
    for (QChar& qc : out) {
        const char16_t c = qc.unicode();
        // The two ranges run in parallel: U+FF21 (Ａ) less 0xFEE0 is 0x41 (A). The ideographic
        // blank lies outside them and needs its own case.
        if (c >= 0xFF01 && c <= 0xFF5E)
            qc = QChar(char16_t(c - 0xFEE0));
        else if (c == 0x3000)
            qc = QChar(u' ');
    }
    return out;
}

}
