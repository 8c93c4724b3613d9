#include "v8.wrappers.classes.h"

#include "Client.Session.h"

namespace Wrappers {

TSession& ContextSession(Tv8Context* context) {
    auto* session = context ? dynamic_cast<TSession*>(context->Session()) : nullptr;
    if (!session) throw Tv8Exception(3, QStringLiteral("The script context has no client session."));
    return *session;
}

void Refuse(const QString& text) {
    throw Tv8Exception(3, text);
}

} // namespace Wrappers
