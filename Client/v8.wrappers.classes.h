// What the script wrappers share: the session a static callback works with, and the refusal of a
// wrong call.
#pragma once

#include "v8.Async.h"

class TSession;

namespace Wrappers {

// The session of the calling context: the top of its session stack, which is the program's
// logged-in session unless a script session context has pushed another. Raises when the context
// has no client session.
TSession& ContextSession(Tv8Context* context);

// Refuses a wrong call; the script receives an Error carrying the text, which names the call and
// its correct use.
[[noreturn]] void Refuse(const QString& text);

} // namespace Wrappers
