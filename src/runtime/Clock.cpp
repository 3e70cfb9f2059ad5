/*
 * Answers time queries from one shared, replaceable source, empty at first; today takes its date
 * from now, so both follow whatever setSource last installed.
 */
#include "runtime/Clock.h"

namespace {
Clock::Source& current()
{
    static Clock::Source source;
    return source;
}
}

namespace Clock {

QDateTime now()
{
    const Source& s = current();
    return s ? s() : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

Source setSource(Source source)
{
    Source previous = std::move(current());
    current() = std::move(source);
    return previous;
}

Source fixedAt(const QDateTime& moment)
{
    return [moment] { return moment; };
}

}
