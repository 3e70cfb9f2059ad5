#pragma once
// Reading a printed PDF back in tests, through poppler's pdftotext -layout and pdfinfo.
//
//   auto pages = pdftext::pages(path);        // one QStringList per page
//   EXPECT_EQ(pages[0][3], "1 Aさん 1,000");   // lines with blanks collapsed
//   EXPECT_TRUE(pdftext::contains(pages[0], "ページ 1"));
//   QSizeF size = pdftext::pageSize(path, 1);  // in points (1/72 inch = 20 twips)
//
// Data and total lines compare line by line; headings by containment (their spacing
// depends on the layout).
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdftext {

// The pages split at form feeds; every line trimmed with runs of blanks collapsed to one;
// empty lines dropped. A file pdftotext cannot read gives no pages.
std::vector<QStringList> pages(const QString& pdfPath);
// True when some line of the page contains the text.
bool contains(const QStringList& page, const QString& text);
// The number of pages and a page's size in points (pdfinfo); an empty size when unknown.
int pageCount(const QString& pdfPath);
QSizeF pageSize(const QString& pdfPath, int page = 1);

}
