#pragma once
// Printing onto the recording surface: a text is CP932 bytes x points x 10 wide and
// points x 20 high, so positions can be worked out by hand.
#include "FakeDialogs.h"

#include "common/Global.h"
#include "print/PB.h"
#include "runtime/Clock.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A report screen whose callbacks the test scripts.
struct ScriptedCaller : print::Caller {
    std::function<Value(int16_t)> onAlpha;
    std::function<void()> onNoTotal;
    int alphaCalls = 0;
    int noTotalCalls = 0;
    Value alpha(int16_t index) override
    {
        ++alphaCalls;
        if (!onAlpha)
            return print::Caller::alpha(index);
        return onAlpha(index);
    }
    void NoTotalAction() override
    {
        ++noTotalCalls;
        if (!onNoTotal)
            return print::Caller::NoTotalAction();
        onNoTotal();
    }
};

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::resetToStartValues();
        pb().NoReduce = false;
        pb().clearDataRs();
        pb().CallerForm = nullptr;
        pb().Init();
    }
    void TearDown() override
    {
        pb().clearDataRs();
        pb().CallerForm = nullptr;
        pb().NoReduce = false;
        Global::resetToStartValues();
    }

    static print::PrintEngine& pb() { return print::PB(); }

    // Init, the lines, Run; the pages recorded.
    const std::vector<print::Page>& run(const QStringList& lines)
    {
        for (const QString& l : lines)
            pb().AddLine(l);
        pb().Run();
        return rec->pages();
    }

    static print::PrintColumn col(const QString& caption, const QString& field, const QString& kind,
                                  const QString& format, bool total = false, int16_t gap = 0)
    {
        print::PrintColumn c;
        c.Caption = caption;
        c.Field = field;
        c.Kind = kind;
        c.Format = format;
        c.Total = total;
        c.Gap = gap;
        return c;
    }

    // "Amount" rows 1..n in a one-field memory set.
    static std::unique_ptr<print::MemoryRows> amounts(int n, const QString& field = QStringLiteral("Gaku"))
    {
        auto rows = std::make_unique<print::MemoryRows>(QStringList{QStringLiteral("No"), field});
        for (int i = 1; i <= n; ++i)
            rows->addRow({Value(i), Value(Currency(i * 100))});
        return rows;
    }

    FakeDialogs dialogs;
    std::unique_ptr<print::Recorder> rec = std::make_unique<print::Recorder>();
    Clock::Scoped clock{QDateTime(QDate(1996, 3, 5), QTime(14, 30, 5))};
};
