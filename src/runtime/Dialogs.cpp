/*
 * Keeps one unowned service pointer; install must precede service, and the installed object must
 * outlive its use.
 */
#include "runtime/Dialogs.h"

#include <stdexcept>

namespace {
DialogService* current = nullptr;
}

namespace dialogs {
DialogService& service()
{
    if (!current)
        throw std::logic_error("no dialog service installed");
    return *current;
}

DialogService* install(DialogService* s)
{
    DialogService* previous = current;
    current = s;
    return previous;
}
}
