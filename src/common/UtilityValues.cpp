/*
 * Converts between the text in boxes and records and the numbers, amounts and codes the program
 * works with. Typed figures are first reduced to digits, points and minus signs, and the number at
 * the start of what remains is used. On that base the to... functions always return a value,
 * clamping what is too large, while the read... functions return nothing when a value does not
 * fit. Further helpers bring product codes to a 13-digit form, keep edit boxes within a byte limit
 * and right-align figures for output.
 */
#include "common/UtilityValues.h"

#include "runtime/Convert.h"
#include "runtime/Cp932.h"
#include "runtime/Format.h"
#include "ui/TextLimit.h"

#include <QLineEdit>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <string>
#include <limits>

namespace {

// Accepts the ASCII digits only; full-width digits count as other characters.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Characters are dropped wherever they stand and the rest keep their order: "1,234円" gives "1234",
// and "10-3" stays as it is.
QString retained(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (isDigit(c) || c == u'.' || c == u'-')
            out += c;
    return out;
}

// The readable start of retained characters: "-", digits, ".", digits. Empty when it holds
// no digit.
QString leadingNumber(const QString& kept)
{
    // "10-3" gives "10", "1.2.3" gives "1.2" and "-.5" stays whole. Digits on both sides of the
    // point are counted together, so "-" and "." alone give an empty text.
    qsizetype i = 0;
    QString out;
    if (i < kept.size() && kept[i] == u'-')
        out += kept[i++];
    int digits = 0;
    for (; i < kept.size() && isDigit(kept[i]); ++i, ++digits)
        out += kept[i];
    if (i < kept.size() && kept[i] == u'.') {
        out += kept[i++];
        for (; i < kept.size() && isDigit(kept[i]); ++i, ++digits)
            out += kept[i];
    }
    return digits > 0 ? out : QString();
}

// An empty text passes this test, so padCode13 and stripZeros replace it with "0" beforehand.
bool onlyDigitsAndBlanks(const QString& code)
{
    for (QChar c : code)
        if (!isDigit(c) && c != u' ')
            return false;
    return true;
}

}

namespace Utility {

// Removes the ordinary blank only; tabs and full-width blanks count as text. A text of nothing but
// blanks becomes empty.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

QString fieldText(const Value& v)
{
    return v.isNull() ? QString() : v.toText();
}

bool hasValue(const Value& v)
{
    if (v.isNull())
        return false;
    // A zero is a value: "0" gives true, a text of blanks false.
    return !trimBlanks(v.toText()).isEmpty();
}

void setMaxBytes(QLineEdit* box, int bytes)
{
    ui::setByteLimit(box, bytes);
}

int maxBytes(const QLineEdit* box)
{
    return ui::byteLimit(box);
}

void markCodeBox(QLineEdit* box)
{
    box->setProperty("codeBox", true);
}

bool isCodeBox(const QLineEdit* box)
{
    // Reads the property set by markCodeBox, so both names must stay the same. A box that was
    // never marked has no such property and gives false.
    return box->property("codeBox").toBool();
}

void selectAllText(QLineEdit* box)
{
    box->setFocus();
    box->selectAll();
}

QString cutToMaxLength(const QLineEdit* box)
{
    const int limit = maxBytes(box);
    const QString text = box->text();
    // A limit of 0 or less means the box has none. Otherwise the limit counts CP932 bytes, not
    // characters: a kanji takes two, so ten bytes hold five of them.
    if (limit <= 0)
        return text;
    return cp932::leftBytes(text, limit);
}

void fillIfEmpty(const QLineEdit* source, QLineEdit* target)
{
    if (hasValue(target->text()))
        return;
    // The text must be in the target first, because cutToMaxLength reads both the text and the
    // limit from the box it is given. The source may allow more bytes than the target.
    target->setText(source->text());
    target->setText(cutToMaxLength(target));
}

QString trimVar(const Value& number)
{
    switch (number.type()) {
    case ValueType::Null:
        return QString();
    case ValueType::Empty:
        return QStringLiteral("0");
    case ValueType::Text:
        // Readable text is written anew from its number, so different spellings of one value come
        // out alike; other text is only trimmed.
        if (auto v = convert::readNumber(number.toText()))
            return convert::numberText(*v);
        return trimBlanks(number.toText());
    default:
        return trimBlanks(number.toText());
    }
}

QString numericText(const QString& text)
{
    const QString kept = retained(text);
    // The result need not be a readable number: "-" and "10-3" pass unchanged. Only a text with
    // none of the kept characters becomes "0".
    return kept.isEmpty() ? QStringLiteral("0") : kept;
}

QString digitsOnly(const QString& text)
{
    // Sign and point are lost as well, so "-1.5" gives "15".
    QString out;
    for (QChar c : text)
        if (isDigit(c))
            out += c;
    return out.isEmpty() ? QStringLiteral("0") : out;
}

double valText(QStringView text)
{
    // leadingNumber(retained(text)) read in one pass without building strings: printing reads
    // every script line and figure through here.
    std::string n;
    n.reserve(24);
    int digits = 0;
    // The stage reached in the number. It only moves forward, which is how a minus is accepted in
    // first place only and a point only once.
    enum { Sign, Whole, Fraction } at = Sign;
    for (QChar c : text) {
        const bool digit = isDigit(c);
        if (!digit && c != u'.' && c != u'-')
            continue;
        // The first kept character ends the Sign stage whatever it is, so in "5-" the minus is no
        // longer a sign.
        if (at == Sign) {
            at = Whole;
            if (c == u'-') {
                n += '-';
                continue;
            }
        }
        if (digit) {
            n += char(c.unicode());
            ++digits;
        } else if (c == u'.' && at == Whole) {
            n += '.';
            at = Fraction;
        } else {
            // A second point or a later minus ends the number: "10-3" reads as 10.
            break;
        }
    }
    if (digits == 0)
        return 0.0;
    double v = 0;
    const auto read = std::from_chars(n.data(), n.data() + n.size(), v);
    // The result counts only if the whole text was used without error; anything else, such as a
    // value outside the range of double, goes to Qt's conversion.
    if (read.ec == std::errc() && read.ptr == n.data() + n.size())
        return v;
    return QString::fromLatin1(n).toDouble();
}

Currency toCur(const QString& text)
{
    // Covers empty text, text without digits and every spelling of zero, so below this line
    // leadingNumber has digits to return.
    if (text.isEmpty() || valText(text) == 0)
        return Currency();
    // The amount is parsed from the text and not from valText's double, which keeps its decimals
    // exact.
    const QString n = leadingNumber(retained(text));
    if (auto c = Currency::parse(n))
        return *c;
    // A number that cannot be held as Currency becomes the lowest or highest amount according to
    // its sign.
    return Currency::fromRaw(n.startsWith(u'-') ? std::numeric_limits<int64_t>::min()
                                                : std::numeric_limits<int64_t>::max());
}

// Unreadable text falls back to its leading number and out-of-range values clamp, so typed
// text never raises into a screen.
int16_t toInt(const QString& text)
{
    const double lead = valText(text);
    if (lead == 0)
        return 0;
    // The whole text is tried first; the leading number stands in only when that fails.
    return convert::roundToInt16(convert::readNumber(text).value_or(lead));
}

std::optional<Currency> readCur(const QString& text)
{
    if (text.isEmpty() || valText(text) == 0)
        return Currency();
    // Same path as toCur, but an amount that does not fit is reported as no value, so the caller
    // can refuse it.
    return Currency::parse(leadingNumber(retained(text)));
}

std::optional<int32_t> readLng(const QString& text)
{
    const double lead = valText(text);
    if (lead == 0)
        return 0;
    const double r = std::nearbyint(convert::readNumber(text).value_or(lead));   // halves to even
    // The range is tested after rounding: 2147483647.4 is accepted as 2147483647, while
    // 2147483647.5 rounds up and is refused. Written as a negation, the test also refuses NaN.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return std::nullopt;
    return int32_t(r);
}

int32_t toLng(const QString& text)
{
    const double lead = valText(text);
    if (lead == 0)
        return 0;
    return convert::roundToInt32(convert::readNumber(text).value_or(lead));
}

// The argument changes only when it is empty, becoming "0"; the padded form is only returned.
// stripZeros, in contrast, also writes its result back.
QString padCode13(QString& code)
{
    if (code.isEmpty())
        code = QStringLiteral("0");
    if (!onlyDigitsAndBlanks(code))
        return code;
    QString digits;
    // Blanks inside the code go too: "12 34" gives "0000000001234".
    for (QChar c : code)
        if (c != u' ')
            digits += c;
    // Zeros are dropped before padding, so fifteen digits that start with zeros can still come
    // down to 13. More than 13 significant digits are not cut. "0" loses its only digit and is
    // padded to thirteen zeros.
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    return digits.mid(lead).rightJustified(13, u'0');
}

QString padCode13(const Value& code)
{
    QString text = code.toText();
    return padCode13(text);
}

QString stripZeros(QString& code)
{
    if (code.isEmpty())
        code = QStringLiteral("0");
    if (!onlyDigitsAndBlanks(code))
        return code;
    qsizetype lead = 0;
    // Stops at the first character that is not a zero, blanks included: "007 " gives "7 ", but "
    // 007" stays unchanged. "000" leaves nothing and becomes "0" below.
    while (lead < code.size() && code[lead] == u'0')
        ++lead;
    code = code.mid(lead);
    if (code.isEmpty())
        code = QStringLiteral("0");
    return code;
}

QString stripZeros(const Value& code)
{
    QString text = code.toText();
    return stripZeros(text);
}

QString fmtRight(const Value& number, const QString& mask)
{
    QString text;
    switch (number.type()) {
    // The text stays empty and is padded below, so Null gives blanks over the full width of the
    // mask.
    case ValueType::Null:
        break;
    case ValueType::Double:
        text = format::number(number.toDouble(), mask);
        break;
    case ValueType::Text:
        // Typed text up to 15 digits reads back as the same decimal from a double.
        if (auto d = convert::readNumber(number.toText()))
            text = format::number(*d, mask);
        else
            text = number.toText();
        break;
    case ValueType::Date:
        text = format::number(number.toDouble(), mask);
        break;
    default:   // whole numbers, currency, Boolean and the empty value (0) are exact
        text = format::number(number.toCurrency(), mask);
        break;
    }
    // The length of the mask is the width of the column. With a mask of five characters, "42" gets
    // three blanks in front, while a longer text is returned uncut and takes more room than the
    // column has.
    if (text.size() >= mask.size())
        return text;
    return text.rightJustified(mask.size(), u' ');
}

QString fmtRightFit(const Value& number, const QString& mask)
{
    const QString text = fmtRight(number, mask);
    // A figure too wide for its column becomes a row of asterisks, since cutting it would show a
    // different number. Nine characters under a mask of five give "*****".
    if (text.size() > mask.size())
        return QString(mask.size(), u'*');
    return text;
}

}
