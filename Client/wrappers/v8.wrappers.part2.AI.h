// The AI object scripts reach as "_ai": the server's AI chat (a request, then a bounded poll for
// its answer) and the system's tool protocol run inside the client, under the logged-in user's
// classes, on the session's records and document files. Results are JSON texts. The poll runs on
// Qt's pool and settles on the script thread; the tools run on the script thread.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include <QString>

#include <cstdint>

class TSession;
class Tv8Promise;

namespace Wrappers {
// The tool of that name (any letter case) with its arguments (a JSON object's text, or empty):
// its JSON text. Argument faults raise ExceptionWithCode -32602, an unknown tool -32601.
QString AITool(TSession& ASession, const QString& AName, const QString& AArguments);
// The resource behind the URI; plain exceptions for an unknown or malformed one.
QString AIResource(TSession& ASession, const QString& AURI);
} // namespace Wrappers

class TAIJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TAIJS)
public:
    [[noreturn]] static TAIJS* _new();
    // The promise of the answer: "" at once without a request id, else the answer once the session
    // reports it complete, asked every AskIntervalMs at most AskRounds times; the logout or the end
    // of the context ends the wait.
    static TRef<Tv8Promise> _ask(Tv8Context* AContext, const QString& AInput, bool AFullResponse);
    static QString _list_resource(Tv8Context* AContext);
    static QString _list_resource_template(Tv8Context* AContext);
    static QString _list_tools(Tv8Context* AContext);
    // The promise of the tool's text; a failure rejects with an Error carrying the message and,
    // for argument and name faults, its code.
    static TRef<Tv8Promise> _call_tool(Tv8Context* AContext, const QString& AName, const QString& AArguments);

    static inline int32_t AskRounds = 300;
    static inline uint32_t AskIntervalMs = 1000;
};
