#pragma once
// The one call that ends the program. It runs the shutdown hooks (closing the databases) once,
// then hands over to the installed end handler, which by default exits the process. Tests
// install a handler that throws ProgramEnded so the end can be observed.
#include <functional>
#include <stdexcept>

struct ProgramEnded : std::runtime_error {
    int code;
    explicit ProgramEnded(int c) : std::runtime_error("program ended"), code(c) {}
};

namespace program {
// Never returns: either the process exits or the handler throws.
[[noreturn]] void endProgram(int code = 0);
// True once endProgram has started (window-close events must not re-enter it).
bool isEnding();
// Hooks run in reverse order of registration, once per endProgram call.
void addShutdownHook(std::function<void()> hook);
// Replaces the final step (default: std::exit). Returns the previous handler. Installing a
// handler also clears the "ending" mark, so each test starts fresh.
using EndHandler = std::function<void(int)>;
EndHandler setEndHandler(EndHandler handler);
}
