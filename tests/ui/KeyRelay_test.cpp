// Keys held off the X connection and sent on through the server reach the program in the order
// typed, whatever the server hands over while they are on their way.
//
// A model of the case that went wrong on a busy machine: a question window opens over a screen,
// the window manager has not focused it yet, so the first keys go to the blocked screen and are
// held; the relay sends them on to the question. Enter, the first key, closes the question, and
// keys still on their way to it come back to a window that is gone. Meanwhile the typist's
// later keys keep arriving.
#include "ui/KeyRelay.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <string>
#include <vector>

using ui::xkeys::KeyRelay;

namespace {

enum class Window { Screen, Question };

struct Event {
    int key;
    bool ours;
    Window to;
};

// typedAfter[i]: how many events the program has taken when key i reaches the server.
std::vector<int> run(const std::vector<int>& typedAfter)
{
    KeyRelay<int> relay;
    std::deque<Event> server;
    std::vector<int> delivered;
    bool questionOpen = true;
    Window focus = Window::Screen;   // the window manager has not focused the question yet
    size_t typed = 0;
    const auto dropped = [&](Window w) { return (w == Window::Screen) == questionOpen; };
    const auto typeDue = [&](int taken) {
        while (typed < typedAfter.size() && typedAfter[typed] <= taken)
            server.push_back({int(typed++), false, focus});
    };
    for (int taken = 0; taken < 1000; ++taken) {
        typeDue(taken);
        if (server.empty()) {
            if (typed == typedAfter.size() && !relay.holding() && relay.inFlight() == 0)
                break;
            server.push_back({int(typed), false, focus});   // the next key, with nothing else on the way
            ++typed;
        }
        const Event e = server.front();
        server.pop_front();
        if (!relay.take(e.key, e.ours, dropped(e.to))) {
            delivered.push_back(e.key);
            if (questionOpen && e.to == Window::Question) {
                // its first key answers it: the question closes and the screen takes the focus
                questionOpen = false;
                focus = Window::Screen;
            }
        }
        if (relay.canSend()) {
            const Window to = questionOpen ? Window::Question : Window::Screen;
            focus = to;   // the relay gives the window the focus as it sends them
            for (int k : relay.release())
                server.push_back({k, true, to});
        }
    }
    return delivered;
}

}

TEST(KeyRelay, KeysSentOnKeepTheOrderTypedWhateverArrivesMeanwhile)
{
    // Six keys; each typing schedule is how many events the program has taken before each key
    // reaches the server (0 0 0 ...: all typed at once; 0 1 2 ...: one key a step).
    const int keys = 6;
    std::vector<int> expected(keys);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> gaps(keys, 0);
    int schedules = 0;
    for (;;) {
        std::vector<int> typedAfter(keys);
        int at = 0;
        for (int i = 0; i < keys; ++i)
            typedAfter[i] = at += gaps[i];
        EXPECT_EQ(run(typedAfter), expected) << "typed after " << ::testing::PrintToString(typedAfter);
        ++schedules;
        // the next schedule: gaps of 0 to 3 between keys
        int i = 1;
        while (i < keys && ++gaps[i] > 3)
            gaps[i++] = 0;
        if (i == keys)
            break;
    }
    EXPECT_EQ(schedules, 1024);
}

TEST(KeyRelay, NothingWaitsForKeysTheServerNeverGaveBack)
{
    KeyRelay<int> relay;
    EXPECT_TRUE(relay.take(1, false, true));
    ASSERT_EQ(relay.release(), std::vector<int>{1});
    EXPECT_TRUE(relay.take(2, false, false));   // behind one on its way
    EXPECT_FALSE(relay.canSend());
    relay.forgetInFlight();
    EXPECT_EQ(relay.release(), std::vector<int>{2});
}
