#pragma once
// Where printed pages go, chosen once per print job.
//
// A report's print handler opens a Session; every PB().Run inside it draws onto the session's
// target from a fresh sheet, so a report of several runs gives one PDF or one print job. A
// run outside any session opens one of its own. Sessions nest: an inner one joins the outer.
//
// The target (the default factory):
//   1. withDialog: the printer dialog (QPrintDialog: a printer or a PDF file) comes first;
//      its Cancel cancels the session: cancelled() is true and nothing prints.
//   2. gPreviewMode: the preview (one modal "printTest" window per page).
//   3. Else the printer the dialog chose, or the default printer; with no printer installed,
//      a PDF named report + Utility::timeStamp() + ".pdf" in exportFolder() (uniqueFileName
//      when taken). When the session ends with at least one page, "PDFファイルに保存しました。"
//      and the path are shown; a file that cannot be written is reported with path and
//      reason. No page: no file, no message. An export folder that does not exist is told
//      at once ("PDFファイルを保存できませんでした。", the folder, exportFolderProblem()) and
//      the session is cancelled: nothing is written.
// The dialog's file for printing to PDF is that same name, in the export folder when it exists,
// else in the working folder.
//
// Tests replace the target:
//   print::Recorder rec;                        // every session draws onto a recording surface
//   ... print ...
//   ASSERT_EQ(rec.pages().size(), 2u);
//   EXPECT_TRUE(rec.pages()[0].find("ページ 1"));
// or print to a PDF of their own:
//   print::setTargetFactory([&](const QString&, bool) { return print::pdfSurface(path); });
#include "print/Surface.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace print {

class Session {
public:
    explicit Session(const QString& report, bool withDialog = false);
    ~Session();   // finishes the target (closes and announces a PDF)
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The dialog was cancelled: runs inside draw nothing.
    bool cancelled() const;
    // The target (nullptr when cancelled).
    Surface* surface() const;
    // The innermost open session, or nullptr.
    static Session* current();

private:
    Session* outer_;
    bool joined_;
    std::unique_ptr<Surface> own_;
};

// Makes the target of a new session; nullptr cancels the session.
using TargetFactory = std::function<std::unique_ptr<Surface>(const QString& report, bool withDialog)>;
// Installs a factory (an empty one restores the default); returns the previous one.
TargetFactory setTargetFactory(TargetFactory factory);
// The default choice told at the top of this file.
std::unique_ptr<Surface> defaultTarget(const QString& report, bool withDialog);

// The printer dialog: returns true when the user chose to print (tests script it).
using PrintDialogRunner = std::function<bool(QPrinter& printer)>;
PrintDialogRunner setPrintDialogRunner(PrintDialogRunner runner);

// A PDF at path, written when the first page ends; announce: tell the user the path at the
// end ("PDFファイルに保存しました。"). A file that cannot be written is reported then.
std::unique_ptr<Surface> pdfSurface(const QString& path, bool announce = false);

// Every session of its lifetime draws onto a recording surface (see Surface.h); the pages
// of all of them are kept in order.
class Recorder {
public:
    explicit Recorder(bool preview = false);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    const std::vector<Page>& pages() const { return *pages_; }
    void clear() { pages_->clear(); }
    int sessions() const { return sessions_; }

private:
    std::shared_ptr<std::vector<Page>> pages_;
    TargetFactory previous_;
    int sessions_ = 0;
};

// The export folder shared by PDFs and workbooks: text to put directly before a file name.
// The first item of the file "PathExcel" in the working folder (up to the first comma or the
// line's end; a quoted item without its quotes; leading blanks skipped; UTF-8, else CP932).
// When it names an existing folder without a trailing separator, "/" is added; otherwise it
// is used as written. No file or no item: "" (the working folder).
QString exportFolder();

// Why nothing can be written to the export folder: "" when it can (no "PathExcel", no item,
// or an existing folder), else "フォルダが見つかりません。" or "フォルダではありません。".
// The writers check it first and write nothing then. folder, when given, receives the folder
// as named (absolute, native separators; "" without one).
QString exportFolderProblem(QString* folder = nullptr);

// path when no file has that name, else the first free of "<base>_2<.ext>", "_3", ...
// ("out/元帳2024.pdf" -> "out/元帳2024_2.pdf").
QString uniqueFileName(const QString& path);

}
