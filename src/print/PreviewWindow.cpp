/*
 * Shows one finished page in a modal dialog. The view keeps its own copy of the page, takes its
 * size from it once, at construction, and redraws from that copy through paintPage, which also
 * paints the printed pages. The dialog puts the view in a scroll area and opens at the view's
 * size, cut to fit the screen.
 */
#include "print/PreviewWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace print {

namespace {

constexpr double kTwipsPerPixel = 15.0;

// The window's size in twips: what AREA gave it, else the page's, else a letter-size sheet.
QSize pageTwips(const Page& page)
{
    if (page.windowWidth > 0 && page.windowHeight > 0)
        return {page.windowWidth, page.windowHeight};
    if (page.width > 0 && page.height > 0)
        return {page.width, page.height};
    return {12240, 15840};
}

}

PageView::PageView(Page page, QWidget* parent) : QWidget(parent), page_(std::move(page))
{
    const QSize t = pageTwips(page_);
    // A 12240 by 15840 twip sheet gives 816 by 1056 pixels.
    setFixedSize(qRound(t.width() / kTwipsPerPixel), qRound(t.height() / kTwipsPerPixel));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
    paintPage(p, page_);
}

PreviewWindow::PreviewWindow(const Page& page, QWidget* parent)
    : QDialog(parent), view_(new PageView(page))
{
    setWindowTitle(QStringLiteral("printTest"));
    setObjectName(QStringLiteral("printTest"));
    setModal(true);
    auto* scroll = new QScrollArea(this);
    // The view is created without a parent; setWidget makes the scroll area its owner.
    scroll->setWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    QSize want = view_->size() + QSize(4, 4);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        want = want.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(want);
}

}
