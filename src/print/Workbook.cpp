/*
 * Builds a one-sheet .xlsx export: values and format codes gather in an in-memory map, and nothing
 * touches the disk until the book is saved. Saving writes the book in a scratch folder, copies it
 * into the export folder under a fresh name and then passes that path to the installed opener. The
 * progress note and hourglass run from construction to the save, or to destruction if no save
 * happens. Failures in saving are told to the user and come back as nullopt, while misuse such as
 * a second save throws.
 */
#include "print/Workbook.h"

#include "print/Session.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/dbAccess.h"
#include "dao/SafeFiles.h"
#include "ui/ScreenServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace excel {

namespace {

// The casts to the writer's zero-based row and column types rely on these limits, which at()
// checks for each cell.
constexpr int MaxRows = 1048576;
constexpr int MaxCols = 16384;

// Returned by reference so that setOpener can replace it. An empty function means the desktop
// default, chosen in saveAndQuit.
Opener& installedOpener()
{
    static Opener opener;
    return opener;
}

bool openWithDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Excel reads "mm" beside hours or seconds as minutes and elsewhere as the month, so one code can
// hold both.
QString dateFormat(const Value& v)
{
    return v.hasTime() ? QStringLiteral("yyyy/mm/dd hh:mm:ss") : QStringLiteral("yyyy/mm/dd");
}

}

// Callers put the returned opener back later, as ScopedOpener does, so nested replacements must be
// undone in reverse order.
Opener setOpener(Opener opener)
{
    Opener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

Workbook::Workbook()
{
    Utility::showMessage(QStringLiteral("エクセルファイルを作成しています。"));
    ui::setHourglass(true);
    progress_ = true;
    cells_[{1, 1}].value = Value(QStringLiteral(" "));
}

Workbook::~Workbook()
{
    endProgress();
}

// The flag makes a second call do nothing, so the destructor cannot take down a message or
// hourglass that was put up after the save.
void Workbook::endProgress()
{
    if (!progress_)
        return;
    progress_ = false;
    Utility::closeMessage();
    ui::setHourglass(false);
}

// Creates the cell on first use. Value and format are set separately through here, so either may
// come first and neither erases the other.
Workbook::Cell& Workbook::at(int row, int col)
{
    if (saved_)
        throw std::logic_error("workbook already saved");
    if (row < 1 || row > MaxRows || col < 1 || col > MaxCols)
        throw std::out_of_range("cell outside the sheet");
    return cells_[{row, col}];
}

void Workbook::setCell(int row, int col, const Value& value)
{
    at(row, col).value = value;
}

void Workbook::setNumberFormat(int row, int col, const QString& format)
{
    at(row, col).format = format;
}

QString Workbook::writeTo(const QString& path) const
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        return QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);

    // One format object per distinct format code.
    std::map<QString, lxw_format*> formats;
    // Formats belong to the workbook and are freed when it closes, so these pointers must not
    // outlive this call. Null means the cell has no format.
    auto formatFor = [&](const QString& code) -> lxw_format* {
        if (code.isEmpty())
            return nullptr;
        auto it = formats.find(code);
        if (it != formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, code.toUtf8().constData());
        formats[code] = f;
        return f;
    };

    // The map sorts by row, then column. Positions shift from one-based to zero-based: (2, 1)
    // becomes (1, 0), cell A2.
    for (const auto& [pos, cell] : cells_) {
        const lxw_row_t r = lxw_row_t(pos.first - 1);
        const lxw_col_t c = lxw_col_t(pos.second - 1);
        const Value& v = cell.value;
        lxw_format* f = formatFor(cell.format);
        switch (v.type()) {
        case ValueType::Empty:
        case ValueType::Null:
            // A cell without a value leaves a trace in the sheet only if it carries a format.
            if (f)
                worksheet_write_blank(ws, r, c, f);
            break;
        case ValueType::Text:
            worksheet_write_string(ws, r, c, v.toText().toUtf8().constData(), f);
            break;
        case ValueType::Bool:
            worksheet_write_boolean(ws, r, c, v.toBool() ? 1 : 0, f);
            break;
        case ValueType::Date: {
            const QDateTime dt = v.toDateTime();
            lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(),
                           dt.time().hour(), dt.time().minute(),
                           dt.time().second() + dt.time().msec() / 1000.0};
            // Without a format a date would show as its bare serial number: 45383 for 2024/04/01.
            worksheet_write_datetime(ws, r, c, &d, f ? f : formatFor(dateFormat(v)));
            break;
        }
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Currency:
        case ValueType::Double:
            worksheet_write_number(ws, r, c, v.toDouble(), f);
            break;
        }
    }

    // Cleared so that a nonzero value after the close comes from the close, which is where the
    // file gets written.
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    if (rc == LXW_NO_ERROR)
        return QString();
    if (errno != 0)
        return dbAccess::writeCause(errno);
    return QStringLiteral("ブックを作成できませんでした（%1）。").arg(QString::fromUtf8(lxw_strerror(rc)));
}

std::optional<QString> Workbook::saveAndQuit(const QString& name)
{
    if (saved_)
        throw std::logic_error("workbook already saved");
    endProgress();
    // Set before the attempt, so a failed save also uses the workbook up.
    saved_ = true;

    QString folder;
    if (const QString problem = print::exportFolderProblem(&folder); !problem.isEmpty()) {
        Utility::alertBox(QStringLiteral("エクセルファイルを保存できませんでした。\n%1\n%2").arg(folder, problem));
        return std::nullopt;
    }
    const QString path = QFileInfo(print::uniqueFileName(
        print::exportFolder() + name + Utility::timeStamp() + QStringLiteral(".xlsx"))).absoluteFilePath();
    // The writer writes by name: it writes in a private folder of this program's, and the book goes
    // into the export folder as a new file of its own, never through a link someone put there.
    QTemporaryDir scratch;
    // The scratch folder goes when this function returns, so only the copy at path may be handed
    // on.
    const QString written = scratch.filePath(QStringLiteral("book.xlsx"));
    QString reason = scratch.isValid() ? writeTo(written)
                                       : QStringLiteral("作業用のフォルダーを作れませんでした（%1）。").arg(scratch.errorString());
    // Put in place only whole; making its part cleans the parts books cut off here left.
    if (reason.isEmpty() && !dao::copyToNewFile(written, path))
        reason = dbAccess::writeCause(errno);
    if (!reason.isEmpty()) {
        Utility::alertBox(QStringLiteral("エクセルファイルを保存できませんでした。\n%1\n%2").arg(path, reason));
        return std::nullopt;
    }
    // The book is already in place here, so a failed opening still returns the path.
    const Opener& open = installedOpener();
    const bool opened = open ? open(path) : openWithDesktop(path);
    if (!opened)
        Utility::alertBox(QStringLiteral("エクセルファイルを保存しました。\n%1").arg(path));
    return path;
}

}
