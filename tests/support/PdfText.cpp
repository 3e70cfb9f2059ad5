/*
 * Runs poppler's command-line tools as child processes and picks page lines, page count and page
 * size out of what they print. A tool that cannot run, fails or takes too long yields an empty
 * string, which each reader turns into its own empty result. Nothing read is kept between calls,
 * so each question about a PDF starts a tool anew.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace pdftext {

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished is also false when the program never started. Output of a run that ended
    // badly is dropped whole.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}

std::vector<QStringList> pages(const QString& pdfPath)
{
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                              pdfPath, QStringLiteral("-")});
    std::vector<QStringList> out;
    if (text.isEmpty())
        return out;
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{3000}]+"));
    QStringList chunks = text.split(u'\f');
    // pdftotext ends the last page with a form feed too.
    if (!chunks.isEmpty() && chunks.back().trimmed().isEmpty())
        chunks.removeLast();
    // A blank page in the middle still adds an empty list, so out[n] stays page n + 1.
    for (const QString& chunk : chunks) {
        QStringList lines;
        for (QString line : chunk.split(u'\n')) {
            line = line.replace(blanks, QStringLiteral(" ")).trimmed();
            if (!line.isEmpty())
                lines << line;
        }
        out.push_back(lines);
    }
    return out;
}

bool contains(const QStringList& page, const QString& text)
{
    for (const QString& line : page)
        if (line.contains(text))
            return true;
    return false;
}

int pageCount(const QString& pdfPath)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdfPath});
    static const QRegularExpression re(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QSizeF pageSize(const QString& pdfPath, int page)
{
    const QString n = QString::number(page);
    // Given a page range, pdfinfo puts the page number into its size line, which the pattern below
    // expects.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdfPath});
    static const QRegularExpression re(QStringLiteral("Page\\s+\\d+\\s+size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto m = re.match(info);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

}
