/*
 * Keeps the process's one shared, changeable table of calls.
 */
#include "platform/system_calls.h"

namespace seamwell {

SystemCalls& systemCalls() {
    // Filled on first use, so even static initializers find it ready.
    static SystemCalls calls = realSystemCalls();
    return calls;
}

}  // namespace seamwell
