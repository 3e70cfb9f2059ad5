#pragma once
// The preview window "printTest": one printed page, shown modally; closing it moves the
// run on to the next page. The page is drawn at screen scale (15 twips to the pixel) and
// scrolls when it is larger than the screen.
#include "print/Surface.h"

#include <QDialog>

namespace print {

class PageView : public QWidget {
public:
    explicit PageView(Page page, QWidget* parent = nullptr);
    const Page& page() const { return page_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Page page_;
};

class PreviewWindow : public QDialog {
public:
    explicit PreviewWindow(const Page& page, QWidget* parent = nullptr);
    PageView* view() const { return view_; }

private:
    PageView* view_;
};

}
