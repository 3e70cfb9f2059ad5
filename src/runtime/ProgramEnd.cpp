/*
 * Keeps the shutdown hooks, the end handler and the ending mark for the whole process; endProgram
 * runs the hooks, then the handler, and falls back to std::exit when no handler is set or it
 * returns.
 */
#include "runtime/ProgramEnd.h"

#include <cstdlib>
#include <vector>

namespace {
std::vector<std::function<void()>>& hooks()
{
    static std::vector<std::function<void()>> h;
    return h;
}
program::EndHandler& handler()
{
    static program::EndHandler h;
    return h;
}
bool ending = false;
}

namespace program {
void endProgram(int code)
{
    if (!ending) {
        // Set before the hooks run, so a hook that calls endProgram again does not restart the
        // loop.
        ending = true;
        auto& h = hooks();
        for (auto it = h.rbegin(); it != h.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
                // closing must go on whatever one hook does
            }
        }
    }
    if (handler())
        handler()(code);
    std::exit(code);
}

bool isEnding() { return ending; }

void addShutdownHook(std::function<void()> hook) { hooks().push_back(std::move(hook)); }

EndHandler setEndHandler(EndHandler h)
{
    ending = false;
    EndHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}
}
