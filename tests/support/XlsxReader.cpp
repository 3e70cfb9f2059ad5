/*
 * Loads the whole first sheet into a map in the constructor, and the accessors only look cells up
 * there. Shared strings and styles are parsed before the sheet, because its cells refer to both by
 * index. A failure puts a message in error_ and ends the loading, so ok() has to be asked before
 * the cells are trusted. Cells read before a failure in the sheet stay in the map.
 */
#include "XlsxReader.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QXmlStreamReader>
#include <vector>

namespace {

// One part of the package; a missing part gives an empty text and ok false.
QByteArray unzipPart(const QString& path, const QString& part, QString& error)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, part});
    // Fails when unzip does not start, runs longer than 30 seconds, crashes or returns a code
    // other than 0, as it does for a part the archive lacks.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("unzip %1 %2: %3").arg(path, part,
                                                     QString::fromLocal8Bit(p.readAllStandardError()));
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

QString builtinFormat(int id)
{
    // Built-in formats have an id but no format code in the file, so their codes are supplied
    // here; an id not listed gives a text such as "builtin 37", which shows up plainly in a failed
    // comparison.
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 14: return QStringLiteral("m/d/yyyy");
    case 22: return QStringLiteral("m/d/yyyy h:mm");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("builtin %1").arg(id);
    }
}

// "AB12" -> row 12, column 28.
bool cellRef(const QString& ref, int& row, int& col)
{
    int i = 0;
    col = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        // Letters are digits in base 26 counted from 1, with no zero: for "AB", A gives 1, then 1
        // * 26 + 2 = 28.
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    // Both parts must be there: "12" leaves col at 0, and "AB" has no number to read.
    return ok && col > 0 && row > 0;
}

// The text of an <si> or <is> element: all its <t> parts joined (rich text runs included).
QString stringItem(QXmlStreamReader& x)
{
    // The element's own name is kept so that the loop stops at its matching end, whether the
    // caller stands on <si> or <is>.
    const QString end = x.name().toString();
    QString text;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t")
            text += x.readElementText();
        else if (x.isEndElement() && x.name() == end)
            break;
    }
    return text;
}

}

XlsxReader::XlsxReader(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        error_ = QStringLiteral("no file %1").arg(path);
        return;
    }
    const QByteArray sheet = unzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"), error_);
    if (!ok())
        return;
    QString ignored;   // a workbook without texts has no shared strings part
    const QByteArray shared = unzipPart(path, QStringLiteral("xl/sharedStrings.xml"), ignored);
    const QByteArray styles = unzipPart(path, QStringLiteral("xl/styles.xml"), error_);
    if (!ok())
        return;

    // A shared string's position in this list is its index, so an item with empty text must be
    // kept too. With no shared strings part the loop ends at once and the list stays empty.
    std::vector<QString> strings;
    {
        QXmlStreamReader x(shared);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                strings.push_back(stringItem(x));
        }
    }

    std::map<int, QString> numFmts;
    std::vector<QString> xfFormats;
    {
        QXmlStreamReader x(styles);
        // <xf> elements also occur under cellStyleXfs, but a cell's s attribute counts only those
        // in cellXfs; taking in the others would shift every index.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt") {
                numFmts[x.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    x.attributes().value(QLatin1String("formatCode")).toString();
            } else if (x.isStartElement() && x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (x.isEndElement() && x.name() == u"cellXfs") {
                inCellXfs = false;
            } else if (inCellXfs && x.isStartElement() && x.name() == u"xf") {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                // The custom formats stand before cellXfs in the styles part, so numFmts is
                // already filled when an id is looked up. A code from the file goes before the
                // built-in one.
                auto it = numFmts.find(id);
                xfFormats.push_back(it != numFmts.end() ? it->second : builtinFormat(id));
            }
        }
        if (x.hasError()) {
            error_ = QStringLiteral("styles: %1").arg(x.errorString());
            return;
        }
    }

    QXmlStreamReader x(sheet);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"c")
            continue;
        int row = 0, col = 0;
        if (!cellRef(x.attributes().value(QLatin1String("r")).toString(), row, col)) {
            error_ = QStringLiteral("cell without a reference");
            return;
        }
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        // A cell without an s attribute reads as style 0, the first entry of cellXfs. An index
        // outside the list leaves the format at "General".
        const int style = x.attributes().value(QLatin1String("s")).toInt();
        Cell c;
        if (style >= 0 && style < int(xfFormats.size()))
            c.format = xfFormats[size_t(style)];
        QString v;
        // Kept apart from v, because an empty <v> or <is> is still a value, while a cell with only
        // a style stays Kind::None.
        bool hasValue = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"v") {
                v = x.readElementText();
                hasValue = true;
            } else if (x.isStartElement() && x.name() == u"is") {
                v = stringItem(x);
                hasValue = true;
            } else if (x.isEndElement() && x.name() == u"c") {
                break;
            }
        }
        if (hasValue) {
            if (type == u"s") {
                // For type "s" the value is an index from 0: <v>3</v> means the fourth shared
                // string.
                const int i = v.toInt();
                if (i < 0 || i >= int(strings.size())) {
                    error_ = QStringLiteral("shared string %1 missing").arg(i);
                    return;
                }
                c.kind = Kind::Text;
                c.text = strings[size_t(i)];
            } else if (type == u"inlineStr" || type == u"str") {
                c.kind = Kind::Text;
                c.text = v;
            } else if (type == u"b") {
                c.kind = Kind::Bool;
                c.number = v.toDouble();
            } else {
                c.kind = Kind::Number;
                c.number = v.toDouble();
            }
        }
        // Cells without a value are stored as well, so their format can be asked for, and they
        // count towards rowCount() and colCount().
        cells_[{row, col}] = c;
        rows_ = std::max(rows_, row);
        cols_ = std::max(cols_, col);
    }
    if (x.hasError())
        error_ = QStringLiteral("sheet: %1").arg(x.errorString());
}

XlsxReader::Cell XlsxReader::cell(int row, int col) const
{
    auto it = cells_.find({row, col});
    // A cell the sheet does not hold comes back as a default one: Kind::None, number 0, format
    // "General".
    return it == cells_.end() ? Cell() : it->second;
}

QString XlsxReader::text(int row, int col) const
{
    const Cell c = cell(row, col);
    switch (c.kind) {
    case Kind::None: return QString();
    case Kind::Text: return c.text;
    case Kind::Bool: return c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // 15 significant digits hide the rounding noise of a double: 0.30000000000000004 gives "0.3",
    // and 1234.0 gives "1234".
    case Kind::Number: return QString::number(c.number, 'g', 15);
    }
    return QString();
}

QDate XlsxReader::date(int row, int col) const
{
    const Cell c = cell(row, col);
    if (c.kind != Kind::Number)
        return QDate();
    // The time of day in the fraction is dropped: 45383 and 45383.75 both give 2024-04-01.
    // Counting from 30 December makes up for the 29 February 1900 that Excel counts, so dates from
    // March 1900 on come out right.
    return QDate(1899, 12, 30).addDays(qint64(c.number));
}
