#pragma once
// What the print engine draws on. Every position and size is in twips (1/1440 inch) from the
// top-left corner of the page; a text is placed by the top-left corner of its cell.
//
// The engine talks to a Surface only. The real ones buffer a page as a print::Page and hand
// it over when the page ends:
//   - the printer or a PDF file (PagedSurface over a QPrinter or a QPdfWriter; each page gets
//     the size the script's AREA gave before the page ended, so one PDF may mix sizes);
//   - the preview (PreviewSurface: each page shown modally in the window "printTest" by the
//     page presenter, the next page drawn only after it is closed);
//   - the recording surface for tests (RecordingSurface: keeps the pages; a text is as wide
//     as its CP932 bytes x points x 10 and as high as points x 20, so tests can compute
//     positions by hand).
// Tests normally reach these through print::Recorder (print/Session.h).
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;

namespace print {

struct TextOp {
    double x = 0, y = 0;   // top-left corner of the text's cell
    QString text;
    QString font;          // the font name in force ("ＭＳ 明朝")
    double points = 0;     // its size in points
};

struct LineOp {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct PictureOp {
    double x = 0, y = 0;
    QImage image;          // painted at its own size: one pixel = 15 twips
};

// One finished page.
struct Page {
    int run = 0;                        // which run of the session drew it (0, 1, ...)
    int width = 0, height = 0;          // the device's page size (AREA); 0 = device default
    int windowWidth = 0, windowHeight = 0;   // the preview window's size (AREA); 0 = unset
    std::vector<TextOp> texts;          // in drawing order
    std::vector<LineOp> lines;
    std::vector<PictureOp> pictures;

    // Conveniences for tests: the texts joined in drawing order, the first text op equal to
    // (or, with contains, containing) a text, or nullptr.
    QStringList textList() const;
    const TextOp* find(const QString& text, bool contains = false) const;
};

class Surface {
public:
    virtual ~Surface() = default;

    // The preview window (AREA sizes the window; the reduced mode sets only its size).
    virtual bool isPreview() const { return false; }
    // The printer setting the engine resets to 1 (copies).
    virtual void setCopies(int) {}

    // A run starts: it draws from a fresh sheet (and on the preview, a fresh window).
    virtual void beginRun() = 0;
    // AREA: the device's page size (paper on the printer and PDF, the window on the preview).
    virtual void setPageSize(int width, int height) = 0;
    // AREA in the reduced mode: only the preview window's size.
    virtual void setWindowSize(int width, int height) = 0;

    virtual void setFont(const QString& name, double points) = 0;
    virtual QString fontName() const = 0;
    virtual double fontPoints() const = 0;
    // Measured in the current font, in twips.
    virtual double textWidth(const QString& text) = 0;
    virtual double textHeight(const QString& text) = 0;

    virtual void drawText(double x, double y, const QString& text) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawPicture(double x, double y, const QImage& picture) = 0;

    // The page is finished (printed, written, or shown and closed on the preview).
    virtual void endPage() = 0;
    // A run stopped by an error: the unfinished page is dropped.
    virtual void abortPage() = 0;
    // The session ends: a file is closed, the user told where it went.
    virtual void finish() {}
};

// A surface that collects a page and delivers it when the page ends. The page size set by
// AREA and the font carry over to the next page and the next run.
class PageSurface : public Surface {
public:
    void beginRun() override;
    void setPageSize(int width, int height) override;
    void setWindowSize(int width, int height) override;
    void setFont(const QString& name, double points) override;
    QString fontName() const override { return font_; }
    double fontPoints() const override { return points_; }
    // Real metrics of the device font (the classic names stand for the IPA fonts).
    double textWidth(const QString& text) override;
    double textHeight(const QString& text) override;
    void drawText(double x, double y, const QString& text) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawPicture(double x, double y, const QImage& picture) override;
    void endPage() override;
    void abortPage() override;

    int pagesDelivered() const { return delivered_; }

protected:
    virtual void deliver(Page&& page) = 0;

private:
    void freshPage();
    Page page_;
    int run_ = -1;
    int width_ = 0, height_ = 0, windowWidth_ = 0, windowHeight_ = 0;
    QString font_ = QStringLiteral("ＭＳ 明朝");
    double points_ = 12;
    int delivered_ = 0;
};

// Keeps every page; measures with the fixed metrics told at the top of this file.
class RecordingSurface : public PageSurface {
public:
    // preview: behave as the preview window (AREA sizes the window).
    explicit RecordingSurface(std::shared_ptr<std::vector<Page>> pages, bool preview = false)
        : pages_(std::move(pages)), preview_(preview) {}
    bool isPreview() const override { return preview_; }
    double textWidth(const QString& text) override;
    double textHeight(const QString& text) override;

protected:
    void deliver(Page&& page) override { pages_->push_back(std::move(page)); }

private:
    std::shared_ptr<std::vector<Page>> pages_;
    bool preview_;
};

// Paints pages, each sized by its AREA, on a printer (origin: the corner of its printable area,
// its page layout's margins) or a PDF writer (origin: the paper's corner), owned or not.
class PagedSurface : public PageSurface {
public:
    explicit PagedSurface(QPagedPaintDevice* device);
    PagedSurface(std::unique_ptr<QPagedPaintDevice> device);
    ~PagedSurface() override;
    void setCopies(int copies) override;
    void finish() override;

protected:
    void deliver(Page&& page) override;

private:
    struct Painting;
    std::unique_ptr<QPagedPaintDevice> owned_;
    QPagedPaintDevice* device_;
    std::unique_ptr<Painting> painting_;
};

// Paints one page with a QPainter whose units are twips (the caller sets the transform).
void paintPage(class QPainter& painter, const Page& page);

// The preview: each page is handed to the page presenter, which returns when the user has
// closed it. The default presenter shows the modal window "printTest".
class PreviewSurface : public PageSurface {
public:
    bool isPreview() const override { return true; }

protected:
    void deliver(Page&& page) override;
};

using PagePresenter = std::function<void(const Page&)>;
// Replaces the presenter (an empty function restores the window); returns the previous one.
PagePresenter setPagePresenter(PagePresenter presenter);
// The default presenter: the modal window "printTest" showing the page.
void showPreviewWindow(const Page& page);

}
