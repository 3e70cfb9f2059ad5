/*
 * Turns a report's script lines and column definitions into draw calls on a session's surface. Run
 * takes the current session or opens its own, and runPages replays the script page by page through
 * interpret, then lets printData draw the captions, rows and totals. Everything shares one pen
 * (x_, y_) and one line height: PrintText places text at the pen, moves it right and raises the
 * line height, while newLine and ruleLine move it down. Cell values come from a RowSource or, for
 * "@" fields, from CallerForm, and are summed as they are read. Init has to come before the lines
 * and columns are added, because it clears them; the rows and CallerForm must be in place before
 * Run.
 */
#include "print/PB.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/Format.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <optional>

namespace print {

namespace {

// A number outside this list gives an empty text, so the message then ends after the number.
QString describe(int number)
{
    switch (number) {
    case err::InvalidCall:
        return QStringLiteral("プロシージャの呼び出し、または引数が不正です。");
    case err::Overflow:
        return QStringLiteral("オーバーフローしました。");
    case err::Subscript:
        return QStringLiteral("インデックスが有効範囲にありません。");
    case err::TypeMismatch:
        return QStringLiteral("型が一致しません。");
    case err::NoObject:
        return QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");
    case err::NoMember:
        return QStringLiteral("オブジェクトは、このプロパティまたはメソッドをサポートしていません。");
    default:
        return QString();
    }
}

[[noreturn]] void fail(int number)
{
    throw PrintError(number, describe(number));
}

// A position or size: the runtime's integer conversion (halves to even), 16 bits or overflow.
int16_t i16(double v)
{
    // Callers add in double and narrow the result here, so 30000 + 5000 stops the run with error 6
    // instead of wrapping round to a negative position.
    if (!convert::fitsInt16(v))
        fail(err::Overflow);
    return convert::roundToInt16(v);
}

// Also reads the index of an "@<n>" field, so an index outside 16 bits stops the run just as a bad
// position does.
int16_t number(QStringView text)
{
    return i16(Utility::valText(text));
}

// The text before the first comma and the rest; a tag that needs a comma stops without one.
// Views into the script line: every statement reads its lines, so nothing is copied here.
std::pair<QStringView, QStringView> splitComma(QStringView arg)
{
    // Only the first comma splits, so the rest may hold more of them: "720,240,A,B" gives "720"
    // and "240,A,B", and FREE, which splits twice, prints "A,B".
    const qsizetype comma = arg.indexOf(u',');
    if (comma < 0)
        fail(err::InvalidCall);
    return {arg.left(comma), arg.mid(comma + 1)};
}

// Takes True or False in any letter case, or a number, where 0 is false and anything else true
// ("-1" is true). Other text stops the run with error 13.
bool toBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (auto n = convert::readNumber(t))
        return *n != 0;
    fail(err::TypeMismatch);
}

// The limit is the table size, not the number of added columns: a slot from 0 to 20 that was not
// filled passes and yields its cleared contents.
void checkSlot(int col)
{
    if (col < 0 || col >= PrintEngine::MaxColumns)
        fail(err::Subscript);
}

}

// --- errors and callbacks

PrintError::PrintError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description)
{
}

QString runErrorText(const std::exception& e)
{
    // Tested first because a damaged file also arrives as a DbError, and the branch below would
    // show it with number and description.
    if (QString damage = dbAccess::damageMessage(e); !damage.isEmpty())
        return damage;
    // Has to come before the what() fallback: a PrintError is a std::runtime_error too, and the
    // fallback would lose its number.
    if (auto* p = dynamic_cast<const PrintError*>(&e))
        return QStringLiteral("エラー：") + QString::number(p->number()) + p->description();
    if (auto* d = dynamic_cast<const dao::DbError*>(&e)) {
        // A file that could not be read or written: which one and why, in the program's words.
        if (QString trouble = dbAccess::fileTrouble(*d); !trouble.isEmpty())
            return QStringLiteral("エラー：") + QString::number(d->number()) + QLatin1Char('\r') + trouble;
        return QStringLiteral("エラー：") + QString::number(d->number()) + d->description();
    }
    return QStringLiteral("エラー：") + QString::fromUtf8(e.what());
}

void showRunError(const std::exception& e)
{
    Utility::alertBox(runErrorText(e));
}

Value Caller::alpha(int16_t)
{
    fail(err::NoMember);
}

void Caller::NoTotalAction()
{
    fail(err::NoMember);
}

void Caller::BKGRD()
{
    fail(err::NoMember);
}

// --- rows

MemoryRows::MemoryRows(QStringList fieldNames) : names_(std::move(fieldNames)) {}

// Short rows are padded with Null because field() indexes a row by the position of the name;
// without the padding a missing last value would be read past the end of the list. Values beyond
// the names are kept, but no name reaches them.
void MemoryRows::addRow(QList<Value> values)
{
    while (values.size() < names_.size())
        values.append(Value::null());
    rows_.push_back(std::move(values));
}

void MemoryRows::moveNext()
{
    if (eof())
        throw dao::DbError(dao::err::NoCurrentRecord, QStringLiteral("no current record"),
                           QStringLiteral("DAO.Recordset"));
    ++pos_;
}

Value MemoryRows::field(const QString& name) const
{
    qsizetype index = -1;
    // The cache compares exactly and keeps the caller's spelling, so "gaku" and "Gaku" get an
    // entry each, both leading to the same index. The entries stay valid because the names do not
    // change after construction.
    for (const auto& [asked, at] : asked_)
        if (asked == name) {
            index = at;
            break;
        }
    // Folding keeps a name's length: a name of another length is not it, at no compare.
    for (qsizetype i = 0; index < 0 && i < names_.size(); ++i)
        if (names_[i].size() == name.size() && names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            asked_.emplace_back(name, i);
        }
    // The name is checked before the position, so an unknown name reports 3265 even when the rows
    // are at their end.
    if (index < 0)
        throw dao::DbError(dao::err::ItemNotFound,
                           QStringLiteral("Item not found in this collection: ") + name,
                           QStringLiteral("DAO.Fields"));
    if (eof())
        throw dao::DbError(dao::err::NoCurrentRecord, QStringLiteral("no current record"),
                           QStringLiteral("DAO.Recordset"));
    return rows_[size_t(pos_)][index];
}

// Lets the engine read a dao::Recordset through the same interface as rows in memory. setDataRs
// builds a new one for each record set, so the cached column indexes cannot be applied to another
// set.
struct PrintEngine::RecordsetRows : RowSource {
    explicit RecordsetRows(dao::Recordset& r) : rs(r) {}
    bool eof() const override { return rs.eof(); }
    void moveNext() override { rs.moveNext(); }
    // Every row asks for the same few columns: each name is looked up once.
    Value field(const QString& name) const override
    {
        for (const auto& [known, index] : columns)
            if (known == name)
                return rs.field(index);
        const int index = rs.fieldIndex(name);
        if (index < 0)
            return rs.field(name);   // the error that names the field
        columns.emplace_back(name, index);
        return rs.field(index);
    }
    // Not owned: the record set must stay alive until the engine is given other rows or
    // clearDataRs is called.
    dao::Recordset& rs;
    mutable std::vector<std::pair<QString, int>> columns;
};

// --- engine

PrintEngine& PB()
{
    // Built at the first call and kept until the program ends, so whatever a report leaves in it
    // is still there for the next one; hence Init before a job and RunBinding around a run.
    static PrintEngine engine;
    return engine;
}

PrintEngine::PrintEngine() = default;
PrintEngine::~PrintEngine() = default;

bool PrintEngine::reduced() const
{
    // Worked out afresh at each use, so changing NoReduce or the global mode in the middle of a
    // run would mix full and reduced positions on one page.
    return Global::gTaiwanMode && !NoReduce;
}

// Leaves the row source and CallerForm as they are, so these may be set before or after it.
void PrintEngine::Init()
{
    lines_.clear();
    cols_.fill(PrintColumn());
    colCount_ = 0;
    colsAdded_ = false;
    pageTotals_.fill(Currency());
    cumTotals_.fill(Currency());
    Opt = PrintOptions();
    EndOfData = false;
    x_ = y_ = 0;
    xOff_ = yOff_ = 0;
    align_ = 1;
    originX_ = originY_ = 0;
    page_ = 1;
    rowIndex_ = 0;
    if (!Global::gPreviewMode)
        if (Session* s = Session::current(); s && s->surface())
            s->surface()->setCopies(1);
}

void PrintEngine::AddLine(const QString& line)
{
    if (int(lines_.size()) >= MaxLines)
        fail(err::Subscript);
    lines_.push_back(line);
}

void PrintEngine::AddColumn(const PrintColumn& rec)
{
    if (colCount_ >= MaxColumns)
        fail(err::Subscript);
    // The slot keeps its own Width, 0 after Init, in place of the caller's. layoutColumns computes
    // the real one before a column is drawn.
    const int16_t width = cols_[size_t(colCount_)].Width;
    cols_[size_t(colCount_)] = rec;
    cols_[size_t(colCount_)].Width = width;
    ++colCount_;
    // Makes runPages call printData; without it the script alone is printed, and no rows are
    // needed.
    colsAdded_ = true;
}

const PrintColumn& PrintEngine::column(int slot) const
{
    checkSlot(slot);
    return cols_[size_t(slot)];
}

Currency PrintEngine::GetPageTotal(int16_t col) const
{
    checkSlot(col);
    return pageTotals_[size_t(col)];
}

Currency PrintEngine::GetCumTotal(int16_t col) const
{
    checkSlot(col);
    return cumTotals_[size_t(col)];
}

void PrintEngine::SetPageTotal(int16_t col, const Value& value)
{
    checkSlot(col);
    pageTotals_[size_t(col)] = value.toCurrency();
}

void PrintEngine::SetCumTotal(int16_t col, const Value& value)
{
    checkSlot(col);
    cumTotals_[size_t(col)] = value.toCurrency();
}

void PrintEngine::setDataRs(dao::Recordset& rs)
{
    rsRows_ = std::make_unique<RecordsetRows>(rs);
    // rows_ points either at the adapter owned here or at the caller's own RowSource, so it has to
    // change together with rsRows_.
    rows_ = rsRows_.get();
}

void PrintEngine::setDataRs(RowSource& rows)
{
    // Drops the adapter of an earlier record set, so that no reference to that set is kept.
    rsRows_.reset();
    rows_ = &rows;
}

void PrintEngine::clearDataRs()
{
    rsRows_.reset();
    rows_ = nullptr;
}

Surface& PrintEngine::surface()
{
    // The surface is set only while Run is working, so PrintText called outside a run fails here
    // with error 91.
    if (!surface_)
        fail(err::NoObject);
    return *surface_;
}

RowSource& PrintEngine::rows()
{
    if (!rows_)
        fail(err::NoObject);
    return *rows_;
}

void PrintEngine::Run()
{
    // Declared outside the if because the session pointer refers to it until the end of the run.
    std::optional<Session> own;
    Session* session = Session::current();
    if (!session) {
        own.emplace(QStringLiteral("印刷"), false);
        session = &*own;
    }
    Surface* s = session->surface();
    // A session without a surface is no error: the run ends without printing and without reading a
    // row.
    if (!s)
        return;
    s->setCopies(1);
    s->beginRun();
    surface_ = s;
    try {
        runPages(*s);
    } catch (...) {
        // The unfinished page is dropped and the pointer cleared before the error goes on to the
        // caller. A session opened here ends with this function, and the engine, which lives on,
        // must not keep its surface.
        s->abortPage();
        surface_ = nullptr;
        throw;
    }
    surface_ = nullptr;
}

void PrintEngine::runPages(Surface& s)
{
    rowIndex_ = 0;
    for (;;) {
        for (size_t i = 0; i < lines_.size(); ++i)
            interpret(lines_[i]);
        // printData tells whether the rows are used up after the page. With DTCNT 20, 45 rows give
        // pages of 20, 20 and 5; 40 rows give two pages and no empty third one.
        const bool exhausted = colsAdded_ ? printData() : true;
        s.endPage();
        s.setCopies(1);
        // Only the pen goes back to the corner. Alignment, offsets and data origin carry over to
        // the next page until the replayed script sets them again.
        x_ = y_ = 0;
        if (exhausted)
            return;
    }
}

// --- the script

void PrintEngine::newLine()
{
    // Moves down by the tallest text since the last line break, or by 285 when there was none.
    // From y 1440, a text 200 high leads to 1640, and a second CL straight after it to 1925.
    y_ = i16(double(y_) + (lineHeight_ != 0 ? lineHeight_ : 285));
    x_ = 0;
    lineHeight_ = 0;
}

void PrintEngine::ruleLine()
{
    if (reduced())
        surface().drawLine(xOff_, y_ * 0.9 + yOff_, pageW_ * 0.9, y_ * 0.9 + yOff_);
    else
        surface().drawLine(xOff_, double(y_) + yOff_, pageW_, double(y_) + yOff_);
    // The 100 twips below the rule are added to the unreduced position; y_ stays in full-size
    // units, and 0.9 is applied only when drawing.
    y_ = i16(double(y_) + 100);
}

void PrintEngine::setSize(double points)
{
    Surface& s = surface();
    // Reduced sizes are rounded to whole points, halves to even: 10 becomes 9, 12 becomes 11
    // (10.8), and 5 becomes 4 (4.5).
    if (reduced())
        points = i16(points * 9 / 10);
    s.setFont(s.fontName(), points);
}

void PrintEngine::interpret(const QString& line)
{
    const qsizetype p = line.indexOf(u'>');
    QStringView key, arg = line;
    if (p >= 0) {
        // The guard matters for a line that starts with ">": a length of -1 means "to the end" for
        // mid, so ">CL" would be taken for the CL tag instead of printing "CL".
        key = p > 1 ? QStringView(line).mid(1, p - 1) : QStringView();
        arg = QStringView(line).mid(p + 1);
    }
    Surface& s = surface();

    if (key == u"AREA") {
        const auto [w, h] = splitComma(arg);
        pageW_ = number(w);
        pageH_ = number(h);
        // The width and height are kept in every mode, because CENTER, RIGHT, FOOTER and the rules
        // work from them. What differs is the device: reduced mode sizes just the preview window,
        // and gQebMode leaves the paper size alone.
        if (reduced()) {
            if (s.isPreview())
                s.setWindowSize(pageW_, pageH_);
        } else if (!Global::gQebMode) {
            s.setPageSize(pageW_, pageH_);
        }
    } else if (key == u"CL") {
        newLine();
    } else if (key == u"ZOUBUN") {
        // Works as a minimum: PrintText can raise the height but not lower it, and the next line
        // break clears it.
        lineHeight_ = number(arg);
    } else if (key == u"LINE") {
        ruleLine();
    } else if (key == u"LOCATE") {
        const auto [x, y] = splitComma(arg);
        x_ = number(x);
        y_ = number(y);
    } else if (key == u"FREE" || key == u"FREETOP") {
        if (key == u"FREETOP" && page_ != 1)
            return;
        const auto [x, rest] = splitComma(arg);
        const auto [y, text] = splitComma(rest);
        // The x counts only under left alignment; with CENTER or RIGHT in force PrintText replaces
        // it.
        x_ = number(x);
        y_ = number(y);
        PrintText(text.toString());
    } else if (key == u"LEFT") {
        align_ = 1;
        x_ = 0;
    } else if (key == u"CENTER") {
        align_ = 2;
    } else if (key == u"RIGHT") {
        align_ = 3;
    } else if (key == u"XOFFSET") {
        xOff_ = number(arg);
    } else if (key == u"YOFFSET") {
        yOff_ = number(arg);
    } else if (key == u"DTPOS") {
        // Remembers the pen as the place of the caption row, so a LOCATE has to come before this
        // tag. The rows and total lines start at the same x.
        originX_ = x_;
        originY_ = y_;
    } else if (key == u"DTCNT") {
        rowsPerPage_ = number(arg);
    } else if (key == u"FOOTER") {
        const int16_t n = number(arg);
        // Counts n lines up from the bottom edge: with height 16080, n 2 and no line height set, y
        // becomes 16080 - 570 = 15510.
        y_ = i16(double(pageH_) - double(n) * (lineHeight_ != 0 ? lineHeight_ : 285));
    } else if (key == u"FONT") {
        s.setFont(arg.toString(), s.fontPoints());
    } else if (key == u"SIZE") {
        setSize(number(arg));
    } else if (key == u"PAGE") {
        PrintText(QStringLiteral("ページ ") + QString::number(page_));
    } else if (key == u"DATE") {
        const int16_t style = number(arg);
        const QDate d = Clock::today();
        const QString y = QString::number(Utility::dispYear(d));
        const QString m = QString::number(d.month());
        const QString dd = QString::number(d.day());
        QString text;
        // Month and day get no leading zero, so 5 March in style 3 prints "3.5". A style other
        // than 1 to 3 leaves the text empty.
        if (style == 1)
            text = (Global::gWareki == 1 ? QStringLiteral("平成") : QString()) + y + QStringLiteral("年")
                   + m + QStringLiteral("月") + dd + QStringLiteral("日 ") + Utility::youbi(d);
        else if (style == 2)
            text = y + u'.' + m + u'.' + dd;
        else if (style == 3)
            text = m + u'.' + dd;
        PrintText(text);
    } else if (key == u"PAINT") {
        paint(arg.toString());
    } else if (key == u"BKGRD") {
        if (!CallerForm)
            fail(err::NoObject);
        CallerForm->BKGRD();
    } else {
        // textLine relies on this branch: TEXT is no known keyword and only the first ">" splits,
        // so "<TEXT>A>B" prints "A>B".
        PrintText(p < 0 ? line : arg.toString());
    }
}

void PrintEngine::PrintText(const QString& text)
{
    Surface& s = surface();
    const double w = s.textWidth(text);
    const double h = s.textHeight(text);
    // Centre and right work from the page width and ignore the pen's x: with width 20640 and a
    // text 2640 wide, x becomes 9000 or 18000.
    if (align_ == 2)
        x_ = i16((pageW_ - w) / 2);
    else if (align_ == 3)
        x_ = i16(pageW_ - w);
    // The offsets are added after the reduction and are not reduced themselves: x 1000 with offset
    // 720 is drawn at 1620.
    if (reduced())
        s.drawText(x_ * 0.9 + xOff_, y_ * 0.9 + yOff_, text);
    else
        s.drawText(double(xOff_) + x_, double(yOff_) + y_, text);
    // The pen stays behind the text, so the next text under left alignment continues the line.
    x_ = i16(x_ + w);
    lineHeight_ = i16(std::max(double(lineHeight_), h));
}

// A missing or unreadable picture is no error: the page is printed without it.
void PrintEngine::paint(const QString& arg)
{
    const qsizetype c1 = arg.indexOf(u',');
    const qsizetype c2 = c1 < 0 ? -1 : arg.indexOf(u',', c1 + 1);
    const qsizetype c3 = c2 < 0 ? -1 : arg.indexOf(u',', c2 + 1);
    const qsizetype c4 = c3 < 0 ? -1 : arg.indexOf(u',', c3 + 1);
    // With fewer than four commas the tag is skipped without an error. The file name is all that
    // follows the fourth comma, so it may contain commas.
    if (c4 < 0)
        return;
    // The flags and the position are read before the file is looked for, so a bad flag stops the
    // run even if the picture is missing, and the pen moves even if nothing is drawn.
    const bool a = toBoolean(arg.left(c1));
    const bool b = toBoolean(arg.mid(c1 + 1, c2 - c1 - 1));
    x_ = number(arg.mid(c2 + 1, c3 - c2 - 1));
    y_ = number(arg.mid(c3 + 1, c4 - c3 - 1));
    const QString file = arg.mid(c4 + 1).trimmed();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    double x = x_, y = y_;
    // Pushes a small picture to the right edge of a space 162 pixels wide, at 15 twips a pixel: a
    // width of 100 moves it by 62 × 15 = 930. The second flag does the same downwards for a height
    // under 100.
    if (a && picture.width() < 162)
        x += (162 - picture.width()) * 15.0;
    if (b && picture.height() < 100)
        y += (100 - picture.height()) * 15.0;
    surface().drawPicture(x, y, picture);
}

// --- columns, rows and totals

void PrintEngine::layoutColumns()
{
    Surface& s = surface();
    for (int i = 0; i < colCount_; ++i) {
        PrintColumn& c = cols_[size_t(i)];
        if (!c.FontName.isEmpty())
            s.setFont(c.FontName, s.fontPoints());
        if (c.FontSize != 0)
            s.setFont(s.fontName(), c.FontSize);
        // "S" with Format "30" is 30 blanks wide; "P" is as wide as its mask plus one Pitch per
        // mask character; other kinds are as wide as the mask text itself.
        double w;
        if (c.Kind == u"S")
            w = s.textWidth(QStringLiteral(" ")) * Utility::valText(c.Format);
        else if (c.Kind == u"P")
            w = s.textWidth(c.Format) + double(c.Format.size()) * c.Pitch;
        else
            w = s.textWidth(c.Format);
        c.Width = i16(w);
    }
}

// Returns the cell's text and, as a side effect, adds the number to the totals, so it must be
// called once per row and column; a second call would count the amount twice. "S" columns return
// before the adding, even with Total set.
QString PrintEngine::columnValue(int slot)
{
    PrintColumn& c = cols_[size_t(slot)];
    const bool text = c.Kind == u"S";
    auto addTotal = [&](Currency v) {
        if (c.Total) {
            pageTotals_[size_t(slot)] += v;
            cumTotals_[size_t(slot)] += v;
        }
    };
    if (c.Field.startsWith(u'@')) {
        if (!CallerForm)
            fail(err::NoObject);
        const Value v = CallerForm->alpha(number(c.Field.mid(1)));
        const QString t = v.isNull() ? QString() : v.toText();
        if (text)
            return t;
        const double n = Utility::valText(t);
        // The total takes the number as the mask rounds it, also when the column shows stars.
        addTotal(Currency::fromDouble(Utility::valText(format::number(n, c.Format))));
        return Utility::fmtRightFit(Value(n), c.Format);
    }
    const Value v = rows().field(c.Field);
    if (text)
        return v.isNull() ? QString() : v.toText();
    // Null counts as 0. Unlike for "@" columns, the total takes the field's own amount, not the
    // number as the mask shows it.
    const Currency amount = v.isNull() ? Currency() : v.toCurrency();
    addTotal(amount);
    return Utility::fmtRightFit(Value(amount), c.Format);
}

// Prints one page of the table and returns true when no rows are left. The record position is kept
// between calls, so the next page goes on where this one stopped.
bool PrintEngine::printData()
{
    Surface& s = surface();
    layoutColumns();

    y_ = originY_;
    align_ = 1;
    x_ = originX_;
    for (int i = 0; i < colCount_; ++i) {
        const PrintColumn& c = cols_[size_t(i)];
        const int16_t x0 = x_;
        // Captions of number columns end at the column's right edge, so that they stand over the
        // right-aligned figures.
        if (c.Kind != u"S")
            x_ = i16(x0 + c.Width - s.textWidth(c.Caption));
        PrintText(c.Caption);
        // Steps from the column's start, not from the end of the text, so a caption longer than
        // its column does not shift the next ones.
        x_ = i16(double(x0) + c.Width + c.Gap);
    }
    y_ = i16(double(y_) + lineHeight_);
    if (!Opt.NoHeadLine)
        ruleLine();

    // An empty record set still gives one page with captions and total lines.
    if (rows().eof()) {
        rowIndex_ = 0;
        printTotals();
        page_ = i16(page_ + 1);
        return true;
    }

    // The limit is tested after a row is printed; the check above guarantees that there is a first
    // row.
    do {
        const int16_t rowY = y_;
        x_ = originX_;
        for (int i = 0; i < colCount_; ++i) {
            const PrintColumn& c = cols_[size_t(i)];
            const QString value = columnValue(i);
            const int16_t x0 = x_;
            const bool positioned = c.X != 0 || c.Y != 0;
            if (positioned) {
                x_ = c.X;
                // Counted from the DTPOS origin, not from below the captions: origin 2000, third
                // row (index 2), line height 240 and Y 300 give 2780.
                y_ = i16(double(originY_) + double(rowIndex_) * lineHeight_ + c.Y);
            } else {
                y_ = rowY;
            }
            if (!c.FontName.isEmpty())
                s.setFont(c.FontName, s.fontPoints());
            if (c.FontSize != 0)
                setSize(c.FontSize);
            if (c.Kind == u"P") {
                const double cell = s.textWidth(QStringLiteral(" ")) + c.Pitch;
                for (qsizetype k = 0; k < c.Format.size(); ++k) {
                    // Puts each character in its own cell, whatever its width: from x 1000, with a
                    // blank of 100 and Pitch 50, they stand at 1000, 1150, 1300 and so on.
                    x_ = i16((positioned ? c.X : x0) + double(k) * cell);
                    y_ = i16(double(originY_) + double(rowIndex_) * lineHeight_ + c.Y);
                    PrintText(value.mid(k, 1));
                }
            } else {
                PrintText(value);
            }
            // Goes back to the running row, so a positioned column still takes up its Width and
            // Gap there.
            x_ = i16(double(x0) + c.Width + c.Gap);
            y_ = rowY;
        }
        y_ = i16(double(y_) + lineHeight_);
        rowIndex_ = i16(rowIndex_ + 1);
        // Moves on only after all columns are done, because alpha may read fields of the row being
        // printed.
        rows().moveNext();
    } while (!rows().eof() && rowIndex_ < rowsPerPage_);

    const bool end = rows().eof();
    if (end)
        EndOfData = true;
    rowIndex_ = 0;
    printTotals();
    // Raised after the totals, so NoTotalAction still sees the number of the page it is finishing.
    page_ = i16(page_ + 1);
    return end;
}

void PrintEngine::printTotalLine(const QString& label, const std::array<Currency, MaxColumns>& totals)
{
    x_ = originX_;
    PrintText(label);
    // Back to the start, so the label takes no room and the sums stand under their columns.
    x_ = originX_;
    // Goes through all slots; unused ones were cleared by Init, have no Total and no width, and so
    // neither print nor move the pen.
    for (int slot = 0; slot < MaxColumns; ++slot) {
        const PrintColumn& c = cols_[size_t(slot)];
        const int16_t x0 = x_;
        if (c.Total)
            PrintText(Utility::fmtRightFit(Value(totals[size_t(slot)]), c.Format));
        x_ = i16(double(x0) + c.Width + c.Gap);
    }
}

void PrintEngine::printTotals()
{
    if (Opt.NoPageTotal) {
        if (!CallerForm)
            fail(err::NoObject);
        CallerForm->NoTotalAction();
        // Returns before the page totals are cleared: a callback that wants sums per page has to
        // set them back through SetPageTotal.
        return;
    }
    ruleLine();
    align_ = 1;
    x_ = 0;
    printTotalLine(QStringLiteral("頁計："), pageTotals_);
    newLine();
    printTotalLine(QStringLiteral("累計："), cumTotals_);
    // Only the page sums start again: pages of 100 and 50 show 100 and 50 as page totals, but 100
    // and 150 as running totals.
    pageTotals_.fill(Currency());
    newLine();
    ruleLine();
}

}
