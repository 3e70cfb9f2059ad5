// The layout script on the recording surface (12 pt "a" = 120 x 240 twips).
#include "PrintFixture.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using print::PrintError;

namespace {

// A text that was not printed ends the test with its name in the message, where using a null
// result of find would crash the whole test program.
const print::TextOp& textOf(const print::Page& page, const QString& text)
{
    const print::TextOp* t = page.find(text);
    if (!t)
        throw std::runtime_error("text not printed: " + text.toStdString());
    return *t;
}

}

class ScriptTest : public PrintFixture {};

// Init keeps the line height, so a case could inherit one from the case before. The leading <CL>
// uses it up, and <LOCATE> takes the position back before the moves that count. Footer lines are
// measured from the bottom: 16080 - 2 x 285 = 15510, or 16080 - 2 x 300 = 15480.
TEST_F(ScriptTest, NewLinesAndLineHeight)
{
    struct Case {
        const char* name;
        QStringList lines;
        double y;
    };
    const Case cases[] = {
        {"CL with nothing printed moves 285, twice 570", {"<CL>", "<LOCATE>0,0", "<CL>", "<CL>", "A"}, 570},
        {"ZOUBUN 240 then CL moves 240", {"<CL>", "<LOCATE>0,0", "<ZOUBUN>240", "<CL>", "A"}, 240},
        {"a 20 pt title raises the line height", {"<CL>", "<LOCATE>0,0", "<ZOUBUN>240", "<SIZE>20", "T", "<CL>", "<SIZE>12", "A"}, 400},
        {"LINE moves 100 whatever its argument", {"<AREA>16800,12000", "<LOCATE>0,50", "<LINE>junk", "A"}, 150},
        {"FOOTER 2 with no line height on a 16080 page", {"<AREA>20640,16080", "<CL>", "<FOOTER>2", "A"}, 15510},
        {"FOOTER 2 with line height 300", {"<AREA>20640,16080", "<ZOUBUN>300", "<FOOTER>2", "A"}, 15480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->clear();
        pb().Init();
        const auto& pages = run(c.lines);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(textOf(pages[0], "A").y, c.y);
        EXPECT_EQ(textOf(pages[0], "A").x, 0);
    }
}

// The offsets move the left end and the height, 0 + 20 and 50 + 10. The right end stays at the
// page width of 16800 and is not pushed out to 16820.
TEST_F(ScriptTest, LineDrawsAcrossThePage)
{
    const auto& pages = run({"<AREA>16800,12000", "<YOFFSET>10", "<XOFFSET>20", "<LOCATE>0,50", "<LINE>"});
    ASSERT_EQ(pages[0].lines.size(), 1u);
    const print::LineOp& l = pages[0].lines[0];
    EXPECT_EQ(l.x1, 20);
    EXPECT_EQ(l.y1, 60);
    EXPECT_EQ(l.x2, 16800);
    EXPECT_EQ(l.y2, 60);
}

TEST_F(ScriptTest, TagsAndPlainText)
{
    const auto& pages = run({
        "<FREE>100,200,a,b",             // the text keeps its commas
        "<area>16800,12000",             // no keyword: prints its argument
        "plain > text",                  // all after the first ">"
        print::textLine("名前>様"),       // user text survives a ">"
        "no tag at all",
    });
    const print::Page& p = pages[0];
    EXPECT_EQ(textOf(p, "a,b").x, 100);
    EXPECT_EQ(textOf(p, "a,b").y, 200);
    const print::TextOp& area = textOf(p, "16800,12000");
    EXPECT_EQ(area.x, 100 + 3 * 120);   // follows "a,b"
    // The blank after the ">" is kept and what stood before it is lost. Text typed by a user
    // therefore has to go through textLine, which brings "名前>様" out whole.
    EXPECT_TRUE(p.find(" text"));
    EXPECT_TRUE(p.find("名前>様"));
    EXPECT_TRUE(p.find("no tag at all"));
}

TEST_F(ScriptTest, AlignmentUsesThePageWidth)
{
    // A text 2001 twips wide: (16800 - 2001) / 2 = 7399.5 rounds to the even 7400.
    struct Wide : print::RecordingSurface {
        using RecordingSurface::RecordingSurface;
        // Texts on the recording surface are an even number of twips wide, so centring them on
        // 16800 leaves no half. This odd width does, and cutting the half off would give 7399.
        double textWidth(const QString& t) override { return t == "W" ? 2001 : RecordingSurface::textWidth(t); }
    };
    auto pages = std::make_shared<std::vector<print::Page>>();
    // Surfaces made from here on are of the Wide kind and record into the shared list. The
    // fixture's recorder gets none of it, so the lines and Run are called directly instead of
    // through run().
    auto previous = print::setTargetFactory([&](const QString&, bool) { return std::make_unique<Wide>(pages); });
    for (const char* l : {"<AREA>16800,12000", "<CENTER>", "W", "<RIGHT>", "AB", "<LEFT>", "L"})
        pb().AddLine(l);
    pb().Run();
    // Put back before the local list goes out of scope, because the factory refers to it.
    print::setTargetFactory(previous);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(textOf((*pages)[0], "W").x, 7400);
    EXPECT_EQ(textOf((*pages)[0], "AB").x, 16800 - 240);
    EXPECT_EQ(textOf((*pages)[0], "L").x, 0);
}

// With gWareki on, styles 1 and 2 show the year as 1996 - 1988 = 8 of Heisei. Style 4 still prints
// a text, an empty one, so the list has two entries there too.
TEST_F(ScriptTest, PageAndDate)
{
    struct Case {
        int wareki;
        QString style;
        QString text;
    };
    // 5 March 1996 was a Tuesday.
    const Case cases[] = {
        {0, "1", "1996年3月5日 火曜"}, {1, "1", "平成8年3月5日 火曜"}, {0, "2", "1996.3.5"},
        {1, "2", "8.3.5"},            {0, "3", "3.5"},              {0, "4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        rec->clear();
        // Init also sets the page number back, without which the later cases would not print page
        // 1.
        pb().Init();
        Global::gWareki = int16_t(c.wareki);
        const auto& pages = run({"<PAGE>", "<LOCATE>0,500", "<DATE>" + c.style});
        EXPECT_EQ(pages[0].textList(), (QStringList{"ページ 1", c.text}));
    }
}

// Sizes are multiplied by 0.9 and rounded, with halves going to the even number: 12 gives 10.8 and
// so 11, 15 gives 13.5 and so 14, 25 gives 22.5 and so 22.
TEST_F(ScriptTest, ReducedMode)
{
    Global::gTaiwanMode = true;
    const auto& pages = run({"<AREA>20640,16080", "<SIZE>10", "a", "<SIZE>12", "b", "<SIZE>15", "c",
                             "<SIZE>25", "d", "<XOFFSET>720", "<LOCATE>1000,2000", "<SIZE>12", "X",
                             "<LINE>"});
    const print::Page& p = pages[0];
    EXPECT_EQ(textOf(p, "a").points, 9);
    EXPECT_EQ(textOf(p, "b").points, 11);
    EXPECT_EQ(textOf(p, "c").points, 14);
    EXPECT_EQ(textOf(p, "d").points, 22);
    // The offset is added after the scaling, 1000 x 0.9 + 720 = 1620; scaling the sum would give
    // 1548.
    EXPECT_DOUBLE_EQ(textOf(p, "X").x, 1620);
    EXPECT_DOUBLE_EQ(textOf(p, "X").y, 1800);
    // The x advance stays unscaled; the rule is shrunk with the page.
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(p.lines[0].y1, 2000 * 0.9);
    EXPECT_DOUBLE_EQ(p.lines[0].x2, 20640 * 0.9);
    // AREA sets nothing on the printer.
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.windowWidth, 0);
    // The engine still remembers the full width, and the rule takes its right end from it: 20640 x
    // 0.9 = 18576.
    EXPECT_EQ(pb().pageWidth(), 20640);
}

TEST_F(ScriptTest, ReducedModeOnThePreviewSizesOnlyTheWindow)
{
    Global::gTaiwanMode = true;
    // The fixture's recorder is dropped before the preview one is made, so the two do not exist
    // side by side.
    rec = nullptr;
    print::Recorder preview(true);
    pb().AddLine("<AREA>20640,16080");
    pb().Run();
    ASSERT_EQ(preview.pages().size(), 1u);
    // The window gets the full size, without the factor of 0.9.
    EXPECT_EQ(preview.pages()[0].windowWidth, 20640);
    EXPECT_EQ(preview.pages()[0].windowHeight, 16080);
    EXPECT_EQ(preview.pages()[0].width, 0);
}

// NoReduce wins over the reduced mode: 15 pt stays 15, x is 1000 + 720, and <AREA> sets the page
// size again. The flag lives in the shared engine, so TearDown has to clear it for the next test.
TEST_F(ScriptTest, NoReduceKeepsSizesAndPositions)
{
    Global::gTaiwanMode = true;
    pb().NoReduce = true;
    const auto& pages = run({"<AREA>20640,16080", "<SIZE>15", "<XOFFSET>720", "<LOCATE>1000,2000", "X"});
    EXPECT_EQ(textOf(pages[0], "X").points, 15);
    EXPECT_EQ(textOf(pages[0], "X").x, 1720);
    EXPECT_EQ(textOf(pages[0], "X").y, 2000);
    EXPECT_EQ(pages[0].width, 20640);
}

// <AREA> leaves the page itself alone, but the layout still counts with its numbers: centring
// gives (16800 - 240) / 2 = 8280 and the footer 12000 - 285 = 11715.
TEST_F(ScriptTest, QebModeLeavesTheDeviceButUsesTheSize)
{
    Global::gQebMode = true;
    const auto& pages = run({"<AREA>16800,12000", "<CENTER>", "AB", "<LEFT>", "<CL>", "<FOOTER>1", "F", "<LINE>"});
    const print::Page& p = pages[0];
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(textOf(p, "AB").x, (16800 - 240) / 2);
    EXPECT_EQ(textOf(p, "F").y, 12000 - 285);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0].x2, 16800);
}

// A report inherits page size, rows per page and line height from the one before unless its script
// sets them, so the first <CL> here moves 300.
TEST_F(ScriptTest, StateOutlivesInit)
{
    run({"<AREA>16800,12000", "<DTCNT>5", "<XOFFSET>500", "<ZOUBUN>300"});
    pb().Init();
    EXPECT_EQ(pb().pageWidth(), 16800);
    EXPECT_EQ(pb().pageHeight(), 12000);
    EXPECT_EQ(pb().rowsPerPage(), 5);
    EXPECT_EQ(pb().lineHeight(), 300);
    // The first run left a page of its own, which would otherwise be pages[0].
    rec->clear();
    const auto& pages = run({"<CL>", "A", "<CENTER>", "BC"});
    EXPECT_EQ(textOf(pages[0], "A").y, 300);
    EXPECT_EQ(textOf(pages[0], "A").x, 0);      // offsets are reset
    EXPECT_EQ(textOf(pages[0], "BC").x, (16800 - 240) / 2);
}

// Positions and heights must fit 16 bits, -32768 to 32767, so 40000 and -32769 overflow. <LOCATE>
// and <AREA> need two numbers, and <FREE> needs a text after its two.
TEST_F(ScriptTest, ScriptErrorsStopTheRun)
{
    struct Case {
        QString line;
        int number;
    };
    const Case cases[] = {
        {"<LOCATE>100", print::err::InvalidCall},
        {"<AREA>100", print::err::InvalidCall},
        {"<FREE>100,200", print::err::InvalidCall},
        {"<LOCATE>40000,0", print::err::Overflow},
        {"<ZOUBUN>-32769", print::err::Overflow},
        {"<BKGRD>", print::err::NoObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Drops the line that failed in the case before; left in place, it would stop this run
        // first.
        pb().Init();
        pb().AddLine(c.line);
        try {
            pb().Run();
            ADD_FAILURE() << "no error";
        } catch (const PrintError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
    // The defaults of a caller are missing members.
    ScriptedCaller caller;
    // ScriptedCaller overrides alpha and NoTotalAction alone, so <BKGRD> now reaches the default
    // of print::Caller and the missing object becomes a missing member.
    pb().Init();
    pb().CallerForm = &caller;
    pb().AddLine("<BKGRD>");
    try {
        pb().Run();
        ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
        EXPECT_EQ(print::runErrorText(e), "エラー：438" + e.description());
    }
}

// Places 0 to 1000 are open. The refused line leaves the count at 1001.
TEST_F(ScriptTest, ScriptHoldsAtMost1001Lines)
{
    for (int i = 0; i < 1001; ++i)
        pb().AddLine("x");
    try {
        pb().AddLine("x");
        ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
        EXPECT_EQ(e.number(), print::err::Subscript);
    }
    EXPECT_EQ(pb().lineCount(), 1001);
}

// Without columns the data set is not walked: a limit of one row and five waiting rows still give
// one page, and the set stays on its first row.
TEST_F(ScriptTest, ScriptWithoutColumnsPrintsOnePage)
{
    auto rows = amounts(5);
    pb().setDataRs(*rows);
    const auto& pages = run({"<DTCNT>1", "Title"});
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(rows->position(), 0);
}

TEST_F(ScriptTest, PaintIgnoresMissingAndInvalidPictures)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("logo.png");
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    const QString bad = dir.filePath("bad.png");
    {
        // The block closes the file, so its bytes are on disk before <PAINT> reads it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const auto& pages = run({
        "<PAINT>False,False,10,20," + dir.filePath("missing.png"),
        "<PAINT>False,False,10,20," + bad,
        "<PAINT>False,False,10,20,",
        "<PAINT>False,False",                      // the invalid call is cleared too
        "<PAINT>True,True,100,200, " + png + " ",  // narrower than 162 and lower than 100
        "<PAINT>False,False,300,400," + png,
        "after",
    });
    const print::Page& p = pages[0];
    ASSERT_EQ(p.pictures.size(), 2u);
    // With both flags on, the picture moves by what it lacks of 162 x 100 pixels, at 15 twips a
    // pixel: 62 x 15 = 930 across and 50 x 15 = 750 down, giving 1030 and 950. The blanks around
    // the path did not keep it from being found.
    EXPECT_EQ(p.pictures[0].x, 100 + 62 * 15);
    EXPECT_EQ(p.pictures[0].y, 200 + 50 * 15);
    EXPECT_EQ(p.pictures[1].x, 300);
    EXPECT_EQ(p.pictures[1].y, 400);
    // The current position is the one PAINT was given.
    EXPECT_EQ(textOf(p, "after").x, 300);
    EXPECT_EQ(textOf(p, "after").y, 400);

    pb().Init();
    // A picture that cannot be loaded is passed over, but a flag that is neither True nor False
    // stops the run.
    pb().AddLine("<PAINT>maybe,False,1,2," + png);
    EXPECT_THROW(pb().Run(), PrintError);
}
