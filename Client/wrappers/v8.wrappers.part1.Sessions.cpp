// Script sessions: "Session" logs a second client session in with an address, user and password a
// script gives; "SessionContext" makes it the engine's current one until closed.
#include "Client/wrappers/v8.wrappers.part1.Sessions.h"

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Session.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.SystemInfo.h"

namespace {

// The application type a script's session logs in with: the desktop client's.
const QString SApplicationType = QStringLiteral("quor.vane.cv");

// A new client session over a new communication session of the current one's creator, sharing
// its script context, message callback and folders, logged in as the given user.
std::unique_ptr<TSession> LoggedInClone(TSession& ACurrent, const QString& ASystem, const QString& AUser,
                                        const QString& APassword) {
    const TRef<ISession> server =
        ACurrent.fServerSessionCreator ? ACurrent.fServerSessionCreator() : TRef<ISession>(MakeRef<TClientSession>());
    if (!server) throw Tv8Exception(3, QStringLiteral("new Session(): no session can be made."));
    const TDataArray tables = server->GranteeLogin(ASystem, AUser, CryptPassword(APassword), GetLocalComputerName(),
                                                   Environment().GetComputerUID(), SApplicationType);
    auto clone = std::make_unique<TSession>(server.get());
    clone->_js_context = ACurrent._js_context;
    clone->OnError = ACurrent.OnError;
    clone->fServerSessionCreator = ACurrent.fServerSessionCreator;
    clone->fCacheRootDir = ACurrent.fCacheRootDir;
    clone->fClassRootDir = ACurrent.fClassRootDir;
    clone->fAppsRootDir = ACurrent.fAppsRootDir;
    clone->fSystemRootDir = ACurrent.fSystemRootDir;
    clone->fIsIDEMode = ACurrent.fIsIDEMode;
    clone->fIsClone = true;
    clone->fLanguages = ACurrent.fLanguages;
    clone->SetLoggedUser(tables);
    if (!clone->GetLoggedUser()) {
        server->GranteeLogOut();
        throw Tv8Exception(3, Format(QStringLiteral("new Session(): the login of %s did not succeed."), AUser));
    }
    // Developer mode only for a member of the developers group.
    clone->fIsDeveloperMode = ACurrent.fIsDeveloperMode && clone->GetLoggedUser()->IsDeveloper();
    return clone;
}

} // namespace

TSessionJS::TSessionJS(Tv8Context* context, const QString& system, const QString& user, const QString& password)
    : _context(context) {
    _js_context = context;
    // Released with the context at the latest, so that its login ends with it.
    js_track(true);
    _session = LoggedInClone(Wrappers::ContextSession(context), system, user, password);
}

TSessionJS::~TSessionJS() {
    if (!_session) return;
    try {
        if (_session->GetLoggedUser()) _session->Server()->GranteeLogOut();
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a session that cannot say goodbye still ends
    }
    _session.reset();
}

bool TSessionJS::_valid() const {
    return _session && _session->GetLoggedUser();
}

TSessionContextJS::TSessionContextJS(Tv8Context* context, TSessionJS* session) : _context(context) {
    _js_context = context;
    // A context left open is closed when the script context ends.
    js_track(true);
    if (!session || !session->Session())
        throw Tv8Exception(3, QStringLiteral("new SessionContext(session): session must be a Session object."));
    _owner = TRef<TSessionJS>(session);
    _session = session->Session();
    _context->SessionStackPush(_session);
}

TSessionContextJS::~TSessionContextJS() {
    _close();
}

void TSessionContextJS::_close() {
    if (!_session) return;
    _context->SessionStackPop(std::exchange(_session, nullptr));
    _owner = TRef<TSessionJS>();
}
