// soranex-init DIR [--year YYYY]: makes a fresh working folder (NENDO, <year>/MASTER.MDB,
// <year>/SLIP.MDB with the full schema and the seed rows). Never overwrites existing files.
#include "dao/DbError.h"
#include "shell/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {
// Returns 2 so that main can hand a bad command line straight back as the exit code; a folder that
// could not be made gives 1 instead.
int usage()
{
    std::fprintf(stderr, "usage: soranex-init DIR [--year YYYY]\n"
                         "  makes a fresh working folder in DIR; the year defaults to the current fiscal year\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir;
    DataFolder::Options options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--year")) {
            if (i + 1 >= args.size())
                return usage();
            bool ok = false;
            // Consumes the value after the option, so the loop does not take it for DIR. Text that
            // is no number leaves ok false.
            options.year = args[++i].toInt(&ok);
            if (!ok || options.year < 1900 || options.year > 9998)
                return usage();
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            usage();
            return 0;
        } else if (a.startsWith(QLatin1Char('-')) || !dir.isEmpty()) {
            // An unknown option ends here, and so does a second plain argument, since dir is
            // already filled by then.
            return usage();
        } else {
            dir = a;
        }
    }
    if (dir.isEmpty())
        return usage();
    // Year 0 cannot come from --year, whose lowest accepted value is 1900, so here it stands for a
    // year not given.
    if (options.year == 0)
        options.year = DataFolder::defaultYear();
    try {
        DataFolder::create(dir, options);
    } catch (const dao::DbError& e) {
        std::fprintf(stderr, "soranex-init: database error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soranex-init: %s\n", e.what());
        return 1;
    }
    std::printf("made %s for the fiscal year %d\n", qPrintable(QDir(dir).absolutePath()), options.year);
    return 0;
}
