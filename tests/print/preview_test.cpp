// The preview: one modal "printTest" window per page, the next page drawn only after the
// window of the previous one closed.
#include "PrintFixture.h"

#include "print/PreviewWindow.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

class PreviewTest : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        rec = nullptr;   // the default target: the preview when gPreviewMode
        Global::gPreviewMode = true;
    }
    void TearDown() override
    {
        print::setPagePresenter({});
        PrintFixture::TearDown();
    }
};

TEST_F(PreviewTest, NextPageIsDrawnAfterThePreviousClosed)
{
    auto rows = amounts(3);
    ScriptedCaller caller;
    caller.onAlpha = [](int16_t) { return Value(1); };
    std::vector<int> alphaCallsWhenShown;
    std::vector<QStringList> shown;
    print::setPagePresenter([&](const print::Page& page) {
        alphaCallsWhenShown.push_back(caller.alphaCalls);
        shown.push_back(page.textList());
    });
    pb().setDataRs(*rows);
    pb().CallerForm = &caller;
    pb().AddColumn(col("計", "@1", "N", "##0", true));
    for (const char* l : {"<AREA>16800,12000", "<FREETOP>0,0,初頁", "<PAGE>", "<LOCATE>0,720", "<DTPOS>",
                          "<DTCNT>2"})
        pb().AddLine(l);
    pb().Run();
    // Two rows on page 1, one on page 2: alpha had run twice when page 1 was shown.
    EXPECT_EQ(alphaCallsWhenShown, (std::vector<int>{2, 3}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].contains("初頁"));
    EXPECT_TRUE(shown[0].contains("ページ 1"));
    EXPECT_FALSE(shown[1].contains("初頁"));   // FREETOP: first page only
    EXPECT_TRUE(shown[1].contains("ページ 2"));
}

TEST_F(PreviewTest, PrintTestWindowShowsThePage)
{
    int windows = 0;
    bool inked = false;
    QSize viewSize;
    std::function<void()> closeIt = [&] {
        auto* w = dynamic_cast<print::PreviewWindow*>(QApplication::activeModalWidget());
        if (!w) {
            QTimer::singleShot(20, closeIt);
            return;
        }
        ++windows;
        EXPECT_EQ(w->windowTitle(), "printTest");
        viewSize = w->view()->size();
        const QImage shot = w->view()->grab().toImage();
        for (int y = 0; y < shot.height() && !inked; ++y)
            for (int x = 0; x < shot.width() && !inked; ++x)
                inked = qGray(shot.pixel(x, y)) < 128;
        w->close();
    };
    QTimer::singleShot(20, closeIt);
    for (const char* l : {"<AREA>16800,12000", "<SIZE>20", "<FREE>1440,1440,■■ 見出し ■■", "<LINE>"})
        pb().AddLine(l);
    pb().Run();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(viewSize, QSize(1120, 800));   // 15 twips to the pixel
    EXPECT_TRUE(inked);
}
