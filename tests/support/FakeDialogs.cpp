/*
 * Takes the place of the program's dialog service for the lifetime of the object and answers from
 * queues. Each dialog method records its call first, which also runs the onCall hook, and then
 * takes the front of its own queue or falls back to a default. The previous service comes back on
 * destruction, so nested instances must end in reverse order of creation.
 */
#include "FakeDialogs.h"

#include <stdexcept>

FakeDialogs::FakeDialogs() : previous_(dialogs::install(this)) {}

FakeDialogs::~FakeDialogs() { dialogs::install(previous_); }

const FakeDialogs::Call& FakeDialogs::last() const
{
    if (calls_.empty())
        throw std::logic_error("no dialog was shown");
    return calls_.back();
}

int FakeDialogs::count(Kind kind) const
{
    int n = 0;
    for (const auto& c : calls_)
        if (c.kind == kind)
            ++n;
    return n;
}

QStringList FakeDialogs::texts(Kind kind) const
{
    QStringList t;
    for (const auto& c : calls_)
        if (c.kind == kind)
            t << c.text;
    return t;
}

void FakeDialogs::record(Call c)
{
    // The hook gets a reference into calls_, which holds only until the next dialog is recorded or
    // clear() runs.
    calls_.push_back(c);
    if (onCall)
        onCall(calls_.back());
}

bool FakeDialogs::confirm(const QString& question, const QString& first, const QString& second)
{
    record({Kind::Confirm, question, first, second, {}, false, Buttons::Ok});
    // The queue is read after record(), so the onCall hook can still queue the answer to this very
    // call.
    if (confirms_.empty())
        return true;
    const bool a = confirms_.front();
    confirms_.pop_front();
    return a;
}

void FakeDialogs::alert(const QString& message)
{
    record({Kind::Alert, message, {}, {}, {}, false, Buttons::Ok});
}

QString FakeDialogs::request(const QString& prompt, const QString& defaultAnswer, bool masked)
{
    record({Kind::Request, prompt, {}, {}, defaultAnswer, masked, Buttons::Ok});
    if (requests_.empty())
        return defaultAnswer;
    const QString a = requests_.front();
    requests_.pop_front();
    return a;
}

void FakeDialogs::showMessage(const QString& note)
{
    // Set before record(), so that currentMessage() already gives the new note inside onCall.
    message_ = note;
    record({Kind::ShowMessage, note, {}, {}, {}, false, Buttons::Ok});
}

void FakeDialogs::closeMessage()
{
    message_.clear();
    record({Kind::CloseMessage, {}, {}, {}, {}, false, Buttons::Ok});
}

DialogService::Answer FakeDialogs::systemMessage(const QString& text, const QString& title, Buttons buttons)
{
    record({Kind::SystemMessage, text, title, {}, {}, false, buttons});
    if (!systems_.empty()) {
        const Answer a = systems_.front();
        systems_.pop_front();
        return a;
    }
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

QString fatalMessage(const std::function<void()>& open)
{
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    try {
        open();
    } catch (const ProgramEnded&) {
        // Two or more system messages also give "(no message)".
        return dialogs.count(FakeDialogs::Kind::SystemMessage) == 1 ? dialogs.last().text : QStringLiteral("(no message)");
    }
    return QString();
}
