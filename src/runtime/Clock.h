#pragma once
// The program's clock. Every part asks it for today and now instead of the system time, so
// tests can fix the date.
#include <QDate>
#include <QDateTime>
#include <functional>

namespace Clock {

QDate today();
QDateTime now();

// The source of now(); an empty function means the system clock. Returns the previous one.
using Source = std::function<QDateTime()>;
Source setSource(Source source);
// A clock standing still at the given moment.
Source fixedAt(const QDateTime& moment);

// Installs a source for its lifetime and restores the previous one afterwards.
class Scoped {
public:
    explicit Scoped(Source source) : previous_(setSource(std::move(source))) {}
    explicit Scoped(const QDateTime& moment) : Scoped(fixedAt(moment)) {}
    explicit Scoped(const QDate& day) : Scoped(QDateTime(day, QTime(9, 0))) {}
    ~Scoped() { setSource(std::move(previous_)); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    Source previous_;
};

}
