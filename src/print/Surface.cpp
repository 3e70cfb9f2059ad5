/*
 * Collects drawing calls into a page record and plays it back once the page is complete. Drawing
 * only appends to the current page; endPage stamps the sizes on it and hands it to deliver, where
 * the surfaces differ: a paged device paints it, the preview shows it. Coordinates stay in twips
 * until a painter's scale maps them to the device. The paged surface keeps one painter open from
 * its first page until finish, so its pages form one document.
 */
#include "print/Surface.h"

#include "print/PreviewWindow.h"
#include "runtime/Cp932.h"
#include "ui/Fonts.h"
#include "ui/KeyRouter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>

namespace print {

namespace {

// The font a text is drawn and measured in: its pixel size is in twips (1 pt = 20 twips),
// so a painter whose unit is the twip draws it at its true size on any device.
QFont twipFont(const QString& name, double points)
{
    // A local static is initialized once, so the substitutions are in place before the first font
    // is made here.
    static const bool substituted = (ui::substituteClassicFonts(), true);
    (void)substituted;
    QFont f(name);
    // 10.5 points become 210; the floor of 1 is there because Qt rejects a pixel size of zero or
    // less.
    f.setPixelSize(std::max(1, qRound(points * 20)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A text cell's height and its baseline below the top: the font's typographic ascender and
// descender (a 12 pt Mincho cell is 240 twips, as the classic fonts' were); fonts without
// them use Qt's ascent and descent.
struct Cell {
    double ascent;
    double height;
};

Cell cellOf(const QFont& f)
{
    const QRawFont raw = QRawFont::fromFont(f);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    // The descender is read from bytes 70 and 71, so the table must hold at least 72.
    if (os2.size() >= 72 && raw.unitsPerEm() > 0) {
        auto i16at = [&](int at) {
            return int16_t((uint8_t(os2[at]) << 8) | uint8_t(os2[at + 1]));
        };
        // Font units to twips: at 12 points and 1000 units per em the scale is 0.24, so an
        // ascender of 880 and a descender of -120 give 211.2 + 28.8 = 240.
        const double scale = raw.pixelSize() / raw.unitsPerEm();
        const double ascent = i16at(68) * scale;
        const double descent = -i16at(70) * scale;
        if (ascent > 0 && ascent + descent > 0)
            return {ascent, ascent + descent};
    }
    const QFontMetricsF fm(f);
    return {fm.ascent(), fm.ascent() + fm.descent()};
}

PagePresenter& presenter()
{
    static PagePresenter p;
    return p;
}

}

QStringList Page::textList() const
{
    QStringList out;
    for (const TextOp& t : texts)
        out << t.text;
    return out;
}

// The first match in drawing order, or nullptr. The pointer leads into texts and is invalid once
// that vector changes or the page is gone.
const TextOp* Page::find(const QString& text, bool contains) const
{
    for (const TextOp& t : texts)
        if (contains ? t.text.contains(text) : t.text == text)
            return &t;
    return nullptr;
}

// --- PageSurface

void PageSurface::freshPage()
{
    page_ = Page();
    page_.run = run_;
}

void PageSurface::beginRun()
{
    // Raised before freshPage, which stamps the number on the new page. Anything drawn but not
    // ended in the previous run is dropped.
    ++run_;
    freshPage();
}

void PageSurface::setPageSize(int width, int height)
{
    width_ = width;
    height_ = height;
    // In preview the page size also overwrites the window size, so a window size of its own must
    // be set afterwards.
    if (isPreview())
        setWindowSize(width, height);
}

void PageSurface::setWindowSize(int width, int height)
{
    windowWidth_ = width;
    windowHeight_ = height;
}

void PageSurface::setFont(const QString& name, double points)
{
    font_ = name;
    points_ = points;
}

double PageSurface::textWidth(const QString& text)
{
    return QFontMetricsF(twipFont(font_, points_)).horizontalAdvance(text);
}

double PageSurface::textHeight(const QString&)
{
    return cellOf(twipFont(font_, points_)).height;
}

void PageSurface::drawText(double x, double y, const QString& text)
{
    page_.texts.push_back(TextOp{x, y, text, font_, points_});
}

void PageSurface::drawLine(double x1, double y1, double x2, double y2)
{
    page_.lines.push_back(LineOp{x1, y1, x2, y2});
}

void PageSurface::drawPicture(double x, double y, const QImage& picture)
{
    page_.pictures.push_back(PictureOp{x, y, picture});
}

void PageSurface::endPage()
{
    // Sizes are read only here, so the last ones set before the page ends hold for all of it; they
    // and the font carry over to the next page.
    page_.width = width_;
    page_.height = height_;
    page_.windowWidth = windowWidth_;
    page_.windowHeight = windowHeight_;
    // The finished page is moved out and a fresh one put in place before deliver runs, so the
    // surface can take new drawing even if deliver throws.
    Page done = std::move(page_);
    freshPage();
    ++delivered_;
    deliver(std::move(done));
}

void PageSurface::abortPage()
{
    freshPage();
}

// --- RecordingSurface

double RecordingSurface::textWidth(const QString& text)
{
    // Half an em per CP932 byte, whatever fonts are installed: 4 bytes at 10 points measure 400
    // twips.
    return cp932::byteLength(text) * fontPoints() * 10;
}

double RecordingSurface::textHeight(const QString&)
{
    return fontPoints() * 20;
}

// --- painting

void paintPage(QPainter& painter, const Page& page)
{
    // Lines go first, then pictures, then text, so text stays on top where they overlap, whatever
    // the order of the calls.
    painter.setPen(QPen(Qt::black, 15));
    for (const LineOp& l : page.lines)
        painter.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
    for (const PictureOp& p : page.pictures)
        painter.drawImage(QRectF(p.x, p.y, p.image.width() * 15.0, p.image.height() * 15.0), p.image);
    for (const TextOp& t : page.texts) {
        const QFont f = twipFont(t.font, t.points);
        painter.setFont(f);
        // Qt places text by its baseline; the engine by the cell's top-left corner.
        painter.drawText(QPointF(t.x, t.y + cellOf(f).ascent), t.text);
    }
}

struct PagedSurface::Painting {
    QPainter painter;
    bool begun = false;
    QPointF origin;   // twips
};

PagedSurface::PagedSurface(QPagedPaintDevice* device)
    : device_(device), painting_(std::make_unique<Painting>())
{
    if (auto* printer = dynamic_cast<QPrinter*>(device_)) {
        // The layouts place text as on a device whose origin is the printable area: a
        // printer's unprintable margin would cut what sits at the paper's edge.
        const QMarginsF m = printer->pageLayout().margins(QPageLayout::Inch);
        // Must be read before deliver sets the margins to zero. A quarter-inch margin shifts the
        // drawing by 360 twips; a device that is no QPrinter keeps a zero origin.
        painting_->origin = QPointF(m.left() * 1440.0, m.top() * 1440.0);
        printer->setFullPage(true);
    }
}

PagedSurface::PagedSurface(std::unique_ptr<QPagedPaintDevice> device)
    : PagedSurface(device.get())
{
    owned_ = std::move(device);
}

PagedSurface::~PagedSurface()
{
    // The painter has to end while its device still exists.
    finish();
}

void PagedSurface::setCopies(int copies)
{
    if (auto* printer = dynamic_cast<QPrinter*>(device_))
        if (!painting_->begun)
            printer->setCopyCount(copies);
}

void PagedSurface::deliver(Page&& page)
{
    // The layout is set before begin or newPage because it applies to the page started next; 12240
    // by 15840 twips is 8.5 by 11 inches.
    if (page.width > 0 && page.height > 0) {
        const QPageSize size(QSizeF(page.width / 1440.0, page.height / 1440.0), QPageSize::Inch,
                             QString(), QPageSize::ExactMatch);
        QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        layout.setMode(QPageLayout::FullPageMode);
        device_->setPageLayout(layout);
    } else {
        device_->setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    QPainter& p = painting_->painter;
    // Beginning the painter already opens the first page; newPage there would leave a blank sheet.
    if (!painting_->begun) {
        if (!p.begin(device_))
            throw std::runtime_error("the printer cannot start the page");
        painting_->begun = true;
    } else {
        device_->newPage();
    }
    // The painter is shared by all pages, so without the reset each page's scale would multiply
    // the last one's.
    p.resetTransform();
    const double scale = device_->logicalDpiX() / 1440.0;
    p.scale(scale, scale);
    p.translate(painting_->origin);
    p.setRenderHint(QPainter::Antialiasing);
    paintPage(p, page);
}

void PagedSurface::finish()
{
    // Does nothing when no page was painted or the painter has already ended, so the destructor
    // may repeat the call.
    if (painting_ && painting_->begun) {
        painting_->painter.end();
        painting_->begun = false;
    }
}

// --- preview

void PreviewSurface::deliver(Page&& page)
{
    if (presenter())
        presenter()(page);
    else
        showPreviewWindow(page);
}

PagePresenter setPagePresenter(PagePresenter p)
{
    PagePresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

void showPreviewWindow(const Page& page)
{
    PreviewWindow window(page);
    ui::execDialog(window);
}

}
