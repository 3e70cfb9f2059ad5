#pragma once
// A scripted dialog service for tests: records every call and answers from queues.
//
//   FakeDialogs dialogs;                         // installed for this scope
//   dialogs.answerConfirm(false);                // the next confirm answers the second choice
//   dialogs.answerRequest("secret");             // the next request types "secret"
//   ... run the code ...
//   EXPECT_EQ(dialogs.alerts(), QStringList{"パスワードが異なります。"});
//   EXPECT_EQ(dialogs.last().kind, FakeDialogs::Kind::SystemMessage);
//
// With an empty queue: confirm answers True (the first choice), request answers its default
// answer, systemMessage answers Ok (Yes for Yes/No buttons).
// onCall, when set, runs after a call is recorded and before it answers (to act "while the
// window is open", e.g. check the state the caller left behind).
//
// ScopedEndCatcher makes program::endProgram() throw ProgramEnded for its lifetime:
//   ScopedEndCatcher end;
//   EXPECT_THROW(dbAccess::OpenDB(), ProgramEnded);
#include "runtime/Dialogs.h"
#include "runtime/ProgramEnd.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class FakeDialogs : public DialogService {
public:
    enum class Kind { Confirm, Alert, Request, ShowMessage, CloseMessage, SystemMessage };
    struct Call {
        Kind kind;
        QString text;            // question, message, prompt, note or system-message text
        QString first;           // confirm: first choice; systemMessage: title
        QString second;          // confirm: second choice
        QString defaultAnswer;   // request
        bool masked = false;     // request
        Buttons buttons = Buttons::Ok;   // systemMessage
    };

    FakeDialogs();    // installs itself
    ~FakeDialogs() override;   // puts the previous service back
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    void answerConfirm(bool firstChoice) { confirms_.push_back(firstChoice); }
    void answerRequest(const QString& text) { requests_.push_back(text); }
    void answerSystem(Answer a) { systems_.push_back(a); }

    const std::vector<Call>& calls() const { return calls_; }
    const Call& last() const;   // throws when there was no call
    int count(Kind kind) const;
    // The texts of the calls of one kind, in order.
    QStringList texts(Kind kind) const;
    QStringList alerts() const { return texts(Kind::Alert); }
    // The progress note shown now ("" when none).
    QString currentMessage() const { return message_; }
    void clear() { calls_.clear(); }

    std::function<void(const Call&)> onCall;
    // Asked while a wait the person may give up lasts: true stops it (none: never).
    std::function<bool()> stopWaiting;

    bool confirm(const QString& question, const QString& first, const QString& second) override;
    void alert(const QString& message) override;
    QString request(const QString& prompt, const QString& defaultAnswer, bool masked) override;
    void showMessage(const QString& note) override;
    void closeMessage() override;
    bool stopAsked() override { return stopWaiting && stopWaiting(); }
    Answer systemMessage(const QString& text, const QString& title, Buttons buttons) override;

private:
    void record(Call c);
    DialogService* previous_;
    std::vector<Call> calls_;
    std::deque<bool> confirms_;
    std::deque<QString> requests_;
    std::deque<Answer> systems_;
    QString message_;
};

class ScopedEndCatcher {
public:
    ScopedEndCatcher()
        : previous_(program::setEndHandler([](int code) { throw ProgramEnded(code); })) {}
    ~ScopedEndCatcher() { program::setEndHandler(std::move(previous_)); }
    ScopedEndCatcher(const ScopedEndCatcher&) = delete;
    ScopedEndCatcher& operator=(const ScopedEndCatcher&) = delete;

private:
    program::EndHandler previous_;
};

// The system message an open that ends the program showed, "(no message)" where it ended without
// one, or "" when it did not end.
QString fatalMessage(const std::function<void()>& open);
