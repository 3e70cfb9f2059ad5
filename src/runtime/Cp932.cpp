/*
 * Measures and cuts text by CP932 width, and converts it through iconv. Measuring never calls
 * iconv: charBytes decides from the code point alone, and byteLength and leftBytes walk the UTF-16
 * units with it. encode and decode share one pattern: run converts up to the first bad sequence,
 * the caller adds a replacement and steps over it, then run resumes.
 */
#include "runtime/Cp932.h"

#include <algorithm>
#include <QList>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
    }
    // Not reached when the constructor throws, so a failed descriptor is never closed. Copying is
    // disabled because two owners would close the same one twice.
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as possible; returns false at an invalid or unmappable sequence (with
    // the input left at its start) and true when all input was used.
    bool run(char*& in, size_t& inLeft, QByteArray& out)
    {
        char buf[1024];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, o - buf);
            if (r == size_t(-1)) {
                // A full buffer is no failure: its contents are already appended and the loop goes
                // on from where iconv stopped. Other errors, including a sequence cut off at the
                // end of the input, return false.
                if (errno == E2BIG)
                    continue;
                // Puts the descriptor back in its initial state, so the next run starts clean
                // after the skipped bytes.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Judged by the high bits of the first byte: 0xE3 >> 4 is 0xE, so three bytes. A byte that cannot
// start a sequence counts 1, which keeps encode moving forward.
int utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

}

namespace cp932 {

int charBytes(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xFF61 && ch <= 0xFF9F))
        return 1;
    return 2;
}

int byteLength(const QString& text)
{
    // By UTF-16 unit, with no copy: a pair is one character, and a lone surrogate reads as
    // U+FFFD, two bytes like every character it could be.
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            n += charBytes(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            n += charBytes(c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode()));
        }
    }
    return n;
}

QString leftBytes(const QString& text, int n)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() &&
                          text[i + 1].isLowSurrogate();
        const char32_t ch = pair ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                 : char32_t(text[i].unicode());
        const int b = charBytes(ch);
        // With n = 4, "Aあい" uses 1, then 3, and would need 5, so "Aあ" is returned. Zero or a
        // negative n gives an empty text.
        if (used + b > n)
            break;
        used += b;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

QByteArray encode(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    QByteArray out;
    Iconv cv("CP932", "UTF-8");
    char* in = utf8.data();
    size_t left = size_t(utf8.size());
    while (!cv.run(in, left, out)) {
        // Skips the whole character, so a four-byte emoji leaves one "?" and not four. The minimum
        // keeps left from wrapping below zero.
        const size_t skip = std::min<size_t>(left, utf8SequenceLength(static_cast<unsigned char>(*in)));
        in += skip;
        left -= skip;
        out.append('?');
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QByteArray out;
    Iconv cv("UTF-8", "CP932");
    char* in = copy.data();
    size_t left = size_t(copy.size());
    while (!cv.run(in, left, out)) {
        // Only one byte is dropped, so the byte after a bad lead byte is read again as a possible
        // start.
        ++in;
        --left;
        out.append("\xEF\xBF\xBD");
    }
    return QString::fromUtf8(out);
}

}
