#include "print/Session.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/dbAccess.h"
#include "dao/SafeFiles.h"
#include "runtime/Cp932.h"
#include "ui/KeyRouter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace print {

namespace {

Session*& currentSession()
{
    static Session* s = nullptr;
    return s;
}

TargetFactory& factory()
{
    static TargetFactory f;
    return f;
}

PrintDialogRunner& dialogRunner()
{
    static PrintDialogRunner r;
    return r;
}

bool runPrintDialog(QPrinter& printer)
{
    if (dialogRunner())
        return dialogRunner()(printer);
    QPrintDialog dialog(&printer);
    return ui::execDialog(dialog) == QDialog::Accepted;
}

// A PDF file opened when its first page is done, so a job without pages leaves no file. It is
// written whole or not at all (dao::WholeFile): an older file of the name is replaced only by a
// whole one, a link there is not written through, and "saved" is said only of a whole file.
class PdfFileSurface : public PageSurface {
public:
    PdfFileSurface(QString path, bool announce) : path_(std::move(path)), announce_(announce) {}
    ~PdfFileSurface() override { close(); }

    void finish() override
    {
        const bool wrote = paged_ != nullptr;
        close();
        if (announce_ && wrote && !failed_)
            Utility::alertBox(QStringLiteral("PDFファイルに保存しました。\n") + shownPath());
    }

protected:
    void deliver(Page&& page) override
    {
        if (failed_)
            return;
        if (!paged_) {
            // This one's own part is made anew; making it cleans the parts exports cut off here left.
            file_ = std::make_unique<dao::WholeFile>(path_, dao::WholeFile::Place::Replace);
            if (!file_->open()) {
                fail();
                return;
            }
            writer_ = std::make_unique<QPdfWriter>(file_->device());
            writer_->setResolution(1440);
            writer_->setCreator(QStringLiteral("soranex"));
            paged_ = std::make_unique<Painter>(writer_.get());
        }
        paged_->paint(std::move(page));
        if (file_->error() != 0)
            fail();   // the disk is full: the pages still to come are not drawn
    }

private:
    // Delivers finished pages onto the writer through the printer surface's painting.
    struct Painter : PagedSurface {
        using PagedSurface::PagedSurface;
        void paint(Page&& page) { deliver(std::move(page)); }
    };

    QString shownPath() const { return QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()); }

    // Told once, with the cause; the part goes and the name keeps what it held.
    QString cause(int error) const { return dao::systemCause(error, true, path_); }

    void fail()
    {
        const int error = file_ ? file_->error() : 0;
        paged_.reset();
        writer_.reset();
        file_.reset();
        if (failed_)
            return;
        failed_ = true;
        Utility::alertBox(QStringLiteral("PDFファイルを保存できませんでした。\n") + shownPath() + QStringLiteral("\n")
                          + cause(error));
    }

    void close()
    {
        if (paged_)
            paged_->finish();
        paged_.reset();
        writer_.reset();
        if (!file_)
            return;
        if (!file_->commit())
            fail();
        file_.reset();
    }

    QString path_;
    bool announce_;
    bool failed_ = false;
    std::unique_ptr<dao::WholeFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<Painter> paged_;
};

// The first item of a line as a sequential read takes it: leading blanks skipped, a quoted
// item without its quotes, else up to the first comma, trailing blanks dropped.
QString firstItem(QString line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    line = line.mid(i);
    if (line.startsWith(u'"')) {
        const qsizetype end = line.indexOf(u'"', 1);
        return end < 0 ? line.mid(1) : line.mid(1, end - 1);
    }
    const qsizetype comma = line.indexOf(u',');
    QString item = comma < 0 ? line : line.left(comma);
    while (!item.isEmpty() && (item.back() == u' ' || item.back() == u'\t'))
        item.chop(1);
    return item;
}

}

// --- Session

Session::Session(const QString& report, bool withDialog)
    : outer_(currentSession()), joined_(outer_ != nullptr)
{
    if (!joined_) {
        TargetFactory& f = factory();
        own_ = f ? f(report, withDialog) : defaultTarget(report, withDialog);
    }
    currentSession() = this;
}

Session::~Session()
{
    currentSession() = outer_;
    if (own_) {
        try {
            own_->finish();
        } catch (...) {
            // A failed close has been reported by the surface; nothing may leave a destructor.
        }
    }
}

bool Session::cancelled() const
{
    return surface() == nullptr;
}

Surface* Session::surface() const
{
    return joined_ ? outer_->surface() : own_.get();
}

Session* Session::current()
{
    return currentSession();
}

TargetFactory setTargetFactory(TargetFactory f)
{
    TargetFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

PrintDialogRunner setPrintDialogRunner(PrintDialogRunner r)
{
    PrintDialogRunner previous = std::move(dialogRunner());
    dialogRunner() = std::move(r);
    return previous;
}

std::unique_ptr<Surface> defaultTarget(const QString& report, bool withDialog)
{
    std::unique_ptr<QPrinter> chosen;
    if (withDialog) {
        chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Printing to a file starts in the export folder (the working folder when it has none
        // that exists), not in the dialog's own choice, the home folder; a printer stays chosen.
        const QString folder = exportFolderProblem().isEmpty() ? exportFolder() : QString();
        chosen->setOutputFileName(QFileInfo(uniqueFileName(folder + report + Utility::timeStamp()
                                                           + QStringLiteral(".pdf"))).absoluteFilePath());
        chosen->setOutputFormat(QPrinter::NativeFormat);
        if (!runPrintDialog(*chosen))
            return nullptr;
    }
    if (Global::gPreviewMode)
        return std::make_unique<PreviewSurface>();
    // Printing to a file writes it as an export does: whole, or told why not.
    if (chosen && chosen->outputFormat() == QPrinter::PdfFormat && !chosen->outputFileName().isEmpty())
        return pdfSurface(chosen->outputFileName(), false);
    if (chosen)
        return std::make_unique<PagedSurface>(std::move(chosen));
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty())
        info = QPrinterInfo::availablePrinters().first();
    if (!info.isNull())
        return std::make_unique<PagedSurface>(std::make_unique<QPrinter>(info, QPrinter::HighResolution));
    QString folder;
    if (const QString problem = exportFolderProblem(&folder); !problem.isEmpty()) {
        Utility::alertBox(QStringLiteral("PDFファイルを保存できませんでした。\n") + folder + QStringLiteral("\n") + problem);
        return nullptr;
    }
    const QString path = uniqueFileName(exportFolder() + report + Utility::timeStamp()
                                        + QStringLiteral(".pdf"));
    return pdfSurface(path, true);
}

std::unique_ptr<Surface> pdfSurface(const QString& path, bool announce)
{
    return std::make_unique<PdfFileSurface>(path, announce);
}

// --- Recorder

Recorder::Recorder(bool preview) : pages_(std::make_shared<std::vector<Page>>())
{
    auto pages = pages_;
    previous_ = setTargetFactory([this, pages, preview](const QString&, bool) {
        ++sessions_;
        return std::make_unique<RecordingSurface>(pages, preview);
    });
}

Recorder::~Recorder()
{
    setTargetFactory(std::move(previous_));
}

// --- files

namespace {

// The first item of "PathExcel" as written; "" without the file or an item.
QString exportItem()
{
    QFile file(QStringLiteral("PathExcel"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const qsizetype eol = bytes.indexOf('\n');
    if (eol >= 0)
        bytes.truncate(eol);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString line = utf8(bytes);
    if (utf8.hasError())
        line = cp932::decode(bytes);
    return firstItem(line);
}

}

QString exportFolder()
{
    QString folder = exportItem();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\') && QFileInfo(folder).isDir())
        folder += u'/';
    return folder;
}

QString exportFolderProblem(QString* folder)
{
    const QString item = exportItem();
    if (folder)
        *folder = item.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(item).absoluteFilePath()));
    if (item.isEmpty() || QFileInfo(item).isDir())
        return QString();
    return QFileInfo::exists(item) ? QStringLiteral("フォルダではありません。")
                                   : QStringLiteral("フォルダが見つかりません。");
}

QString uniqueFileName(const QString& path)
{
    // A link holds its name even where it leads nowhere.
    const auto free = [](const QString& p) { return dao::entryKind(p) == dao::EntryKind::Missing; };
    if (free(path))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    const QString dot = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral("_%1").arg(n) + dot;
        if (free(candidate))
            return candidate;
    }
}

}
