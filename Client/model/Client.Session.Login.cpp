// The program's session: its two constructors and its clones, the login with the folders it
// places, the logout, the version checks, the error records and the hand-over of server messages.
#include "Client/model/Client.Session.h"

#include "Client/model/Client.Events.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.SearchQueries.h"

#include "Common/Common.Cache.h"
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.SystemFolder.h"
#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"

#include <QDir>
#include <QStandardPaths>

#include <array>

namespace {

QString WithTrailingDelimiter(const QString& APath) {
    return APath.endsWith(u'/') ? APath : APath + u'/';
}

const QString SFolderRefused = QStringLiteral("'%s' cannot be used as a folder name");

// The folder of a name from outside (a system or user name) directly in the root, with its
// trailing "/": names that the file system cannot hold are adjusted; empty, "." and ".." and a
// name that leads out of the root are refused.
QString FolderUnder(const QString& AClassName, const QString& ARoot, const QString& AName) {
    const QString adjusted = AdjustForFileSystem(AName);
    const auto refuse = [&] {
        throw EClientError(AClassName, QStringLiteral("Login"), -1, esError, Format(SFolderRefused, AName));
    };
    // Tests the adjusted name, since that is what would reach the disk, while the message shows
    // the name as it was given.
    if (adjusted.isEmpty() || adjusted == u"." || adjusted == u"..") refuse();
    try {
        return WithTrailingDelimiter(TPathHelper::ResolveUnderRoot(ARoot, adjusted));
    } catch (const EPathOutsideRoot&) {
        // refuse always throws, so the empty return below is never reached; a caller gets either a
        // folder inside the root or an EClientError.
        refuse();
    }
    return {};
}

// The three integers of a version text "major.minor.build"; a part that is no integer, or one
// that is missing, raises EConvertError.
std::array<int32_t, 3> VersionParts(const QString& AVersion) {
    const QStringList parts = AVersion.split(u'.');
    std::array<int32_t, 3> result{};
    for (int32_t i = 0; i < 3; ++i) {
        const QString part = i < parts.size() ? parts[i] : QString();
        bool ok = false;
        result[size_t(i)] = part.trimmed().toInt(&ok);
        if (!ok) throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), part));
    }
    return result;
}

// Arrays compare part by part from the major number on, so 2.10.0 is greater than 2.9.5. The own
// version is the left side: vctSmaller asks whether it is below the given one.
bool Compare(const std::array<int32_t, 3>& AOwn, const std::array<int32_t, 3>& AGiven,
             TDataRecordVersionCheckType ACheckType) {
    switch (ACheckType) {
    case vctExact: return AOwn == AGiven;
    case vctSmaller: return AOwn < AGiven;
    case vctExactAndSmaller: return AOwn <= AGiven;
    case vctGreater: return AOwn > AGiven;
    case vctExactAndGreater: return AOwn >= AGiven;
    }
    return false;
}

void ForceFolder(const QString& APath) {
    QDir().mkpath(APath);
}

} // namespace

// ----- construction, clones and the end -----

TSession::TSession(TSessionCreator ACommunicationSessionCreator, TErrorCallback error_callback)
    : TSession(ACommunicationSessionCreator ? ACommunicationSessionCreator().get() : nullptr,
               std::move(error_callback)) {
    // Moved only now because the delegation above still had to call the creator. An empty creator,
    // or one that returns nothing, passes null on and ends in the exception of the next
    // constructor.
    fSessionCreator = std::move(ACommunicationSessionCreator);
    // The sessions that scripts open come from the program's creator too.
    if (!fServerSessionCreator) fServerSessionCreator = fSessionCreator;
}

TSession::TSession(ISession* ASession, TErrorCallback error_callback) : TSession(ASession) {
    // The delegated constructor has already finished at this point, so throwing here runs the
    // destructor of the session; its members must be fit for that.
    if (!ASession)
        throw EClientError(ClassName(), QStringLiteral("Create"), -1, esError,
                           QStringLiteral("The session creator made no session"));
    fErrorCallback = std::move(error_callback);
    Subscribe();
}

void TSession::Subscribe() {
    // A server session without a dispatcher is accepted: the session then gets no messages and
    // fSubscribed keeps its value.
    if (TRef<ISessionEventDispatcher> dispatcher = fServer->GetEventDispatcher()) {
        dispatcher->Subscribe(static_cast<IOnServerMessage*>(this));
        fSubscribed = true;
    }
}

std::unique_ptr<TSession> TSession::Clone() {
    if (fIsClone)
        throw EClientError(ClassName(), QStringLiteral("Clone"), -1, esError,
                           QStringLiteral("A cloned session cannot be cloned"));
    if (!fSessionCreator)
        throw EClientError(ClassName(), QStringLiteral("Clone"), -1, esError,
                           QStringLiteral("A session without a session creator cannot be cloned"));
    // The local reference keeps the new server session alive while the constructor receives it as
    // a bare pointer. The clone talks over this connection of its own, and no login data is copied
    // to it.
    const TRef<ISession> server = fSessionCreator();
    auto clone = std::make_unique<TSession>(server.get(), fErrorCallback);
    clone->fClient = fClient;
    clone->fIsDeveloperMode = fIsDeveloperMode;
    // The clone's own fSessionCreator is not set, as the constructor used here takes a finished
    // session; the flag gives a second Clone its clearer message.
    clone->fIsClone = true;
    // The clone's scripts run in this session's engine; scripts' sessions come from the same creator.
    clone->fServerSessionCreator = fSessionCreator;
    return clone;
}

// ----- login and logout -----

bool TSession::Login(const QString& ASystem, const QString& AUserName, const QString& APassword,
                     const QString& AApplicationType, bool ADeveloperMode) {
    // Ends any earlier login first, including its cached server information, so that everything
    // read below belongs to the new one.
    Logout();
    // System, user and password are kept because ReLogin repeats the login from them.
    fLoggedSystem = ASystem;
    fLoggedUserName = AUserName;
    fLoggedUserPassword = APassword;
    TYREnvironment& environment = Environment();
    const TDataArray tables = fServer->GranteeLogin(ASystem, AUserName, CryptPassword(APassword, QString()),
                                                    environment.fComputer, environment.GetComputerUID(),
                                                    AApplicationType);
    // The first table describes the user, and its absence or emptiness means the server refused
    // the login. This is the one outcome reported as false; other failures raise.
    if (tables.empty() || !tables.front() || tables.front()->GetRecordsCount() == 0) return false;

    fServer->ServerTime();
    // Fetched ahead of its users: the support check reads the server version from it, and
    // PlaceFolders the system name.
    GetServerInfo();
    CheckServerSupport();
    Cache();

    // Starts from false so that an earlier login's mode cannot carry over. It turns true only if
    // the caller asks for it and the second table, the user's groups, lists the developers' group.
    fIsDeveloperMode = false;
    if (ADeveloperMode && tables.size() > 1 && tables[1]) {
        IData* groups = tables[1].get();
        for (int32_t row = 0; row < groups->GetRecordsCount(); ++row)
            if (groups->GetValueByName(row, QStringLiteral("ID")).AsString().compare(
                    QLatin1String(DevelopersGroupID), Qt::CaseInsensitive) == 0) {
                fIsDeveloperMode = true;
                break;
            }
    }
    // Before a login the switch may be turned on by anybody; here it is narrowed to developer
    // mode.
    fLogLocalizations = fLogLocalizations && fIsDeveloperMode;

    {
        // No user for this login: the server session it opened ends here; a refused log-out is
        // dropped, the placing's error is what the caller hears.
        TScopeGuard undo([this] { fServer->GranteeLogOut(); });
        // Needs fIsDeveloperMode to be settled, since that decides the folder name and whether a
        // data folder is used.
        PlaceFolders(AUserName, AApplicationType);
        undo.Dismiss();
    }
    // The class and application folders are excluded only now because PlaceFolders has just moved
    // the environment to this system's roots.
    Cache().Exclude(environment.fClassRootDir);
    Cache().Exclude(environment.fAppsRootDir);

    {
        TScopeGuard undo([this] {
            // Logout tells the server only when fLoginSent is true, and the normal path sets it
            // after this block. Without this line a user set before the failure would be dropped
            // here but stay logged in on the server.
            fLoginSent = true;
            Logout();
        });
        SetLoggedUser(tables);
        if (TUser* user = LoggedUser()) user->JSMakeStrong();
        undo.Dismiss();
    }
    fLoginSent = true;

    // The command line's "langs" languages stand in for a user without a language of its own.
    if (fLanguages.isEmpty())
        for (const TCmdLineSwitch& entry : CmdLineSwitches())
            if (entry.Name.compare(u"langs", Qt::CaseInsensitive) == 0 && !entry.Value.isEmpty()) {
                // Empty parts are dropped, so "de,,fr" gives de and fr. The first such switch with
                // a value wins.
                fLanguages = entry.Value.split(u',', Qt::SkipEmptyParts);
                break;
            }
    // Developer mode overrides the user's language with en-US. If no language results, the
    // environment's current one is taken over and the environment is left as it is.
    const QString language = fIsDeveloperMode ? QStringLiteral("en-US") : fUserLanguage;
    if (language.isEmpty()) {
        fLanguage = environment.fApplicationLanguage;
    } else {
        fLanguage = language;
        environment.SetApplicationLanguage(language);
    }

    // Folders are made last, so a login that was refused or raised above does not get as far as
    // creating them here.
    ForceFolder(environment.fClassRootDirNoTrailingDelimiter);
    ForceFolder(environment.fAppsRootDirNoTrailingDelimiter);
    ForceFolder(environment.fSystemRootDir + QStringLiteral("node_modules"));
    ForceFolder(environment.fAppsRootDir);
    return true;
}

// For a system "Sales" and a user "ann", the command-line program gets Sales/ann/ under the cache
// root, developer mode gets Sales-dev/, and a normal login gets Sales/ under both the cache root
// and the data root.
void TSession::PlaceFolders(const QString& AUserName, const QString& AApplicationType) {
    TYREnvironment& environment = Environment();
    const QString quorvane = QStringLiteral("Quorvane/");
    const QString cacheRoot = environment.fCacheRootDirDefault + quorvane;
    const bool isCommand = AApplicationType == u"quor.vane.cmd";
    const QString name = GetSystemName() + (isCommand || !fIsDeveloperMode ? QString() : QStringLiteral("-dev"));
    const QString dataRoot =
        WithTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + quorvane;
    // Only a normal login has a data folder. Otherwise systemDir stays empty and the environment's
    // system root is not changed below.
    const bool withData = !isCommand && !fIsDeveloperMode;
    QString cacheDir, systemDir;
    const auto place = [&](const QString& ASystemFolder) {
        cacheDir = FolderUnder(ClassName(), cacheRoot, ASystemFolder);
        // Resolved inside the system folder just worked out, so the user name is held to the same
        // rules as the system name and cannot lead out of that folder.
        if (isCommand) cacheDir = FolderUnder(ClassName(), cacheDir, AUserName);
        if (withData) systemDir = FolderUnder(ClassName(), dataRoot, ASystemFolder);
    };
    // Every folder is worked out before anything is set or made; then the system's folders are
    // told apart from those of another system of the same name.
    place(name);
    const QString own = SystemFolderName(withData ? QStringList{cacheRoot, dataRoot} : QStringList{cacheRoot}, name,
                                         GetSystemId());
    // A different name means the plain one is not to be used for this system; working it out again
    // replaces both local paths before either is applied.
    if (own != name) place(own);
    environment.SetCacheRootDir(cacheDir);
    if (!systemDir.isEmpty()) environment.SetSystemRootDir(systemDir);
    // Read back from the environment and not from the locals, so these copies must follow both
    // setters above.
    fCacheRootDir = environment.fCacheRootDir;
    fClassRootDir = environment.fClassRootDir;
    fAppsRootDir = environment.fAppsRootDir;
    fSystemRootDir = environment.fSystemRootDir;
}

void TSession::Logout() {
    // Noted before Clear runs, so whether the server is told does not depend on what Clear leaves
    // in fLoggedUser.
    const bool wasLogged = bool(fLoggedUser);
    try {
        // Releasing script objects, clearing and telling the server each have a try of their own,
        // so a failure in one step does not keep the later ones from running.
        if (TUser* user = LoggedUser()) user->JSMakeWeak();
        for (TGrantees* list : {static_cast<TGrantees*>(fUsers), static_cast<TGrantees*>(fGroups), fGrantees})
            if (list) list->JSMakeWeak(true);
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a logout goes on whatever scripts say
    }
    try {
        Clear();
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): what could not be released is dropped with the session
    }
    // Sent only for a login that had both a user and fLoginSent, so a repeated Logout, or one
    // before any login, sends nothing.
    if (wasLogged && fLoginSent) try {
            fServer->GranteeLogOut();
        } catch (...) { // NOLINT(bugprone-empty-catch): the server ends a session it cannot reach itself
        }
    fLoginSent = false;
    // GetServerInfo asks the server again once this is null; without the reset, the next login
    // would check versions and name folders by the previous system's information.
    fServerInfo = nullptr;
    fSystemIdRead = false;
    fSystemId.clear();
}

void TSession::ReLogin() {
    const QString system = fLoggedSystem, user = fLoggedUserName, password = fLoggedUserPassword;
    // Read before Logout because it comes from the server session's current grantee, and without a
    // grantee the type would be empty.
    const QString applicationType = GetApplicationType();
    const bool developerMode = fIsDeveloperMode;
    // Login logs out again itself, which sends nothing more to the server as fLoginSent is false
    // by then.
    Logout();
    Login(system, user, password, applicationType, developerMode);
}

IGrantee* TSession::GetAdministrationUser() const {
    return fLoggedUser && fLoggedUser->IsAdministrator() ? fLoggedUser.get() : nullptr;
}

QString TSession::GetApplicationType() {
    const TRef<ISessionGrantee> grantee = fServer->Grantee();
    return grantee ? grantee->GetGranteeApplicationType() : QString();
}

// ----- versions -----

bool TSession::CheckVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild, TDataRecordVersionCheckType ACheckType) {
    return Compare(VersionParts(QString::fromUtf16(SClientVersion)), {AMajor, AMinor, ABuild}, ACheckType);
}

bool TSession::CheckServerVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild,
                                  TDataRecordVersionCheckType ACheckType) {
    const QString version = GetServerInfoVersion();
    // An unknown version fails every check quietly; passed on to VersionParts, the empty text
    // would raise EConvertError.
    if (version.isEmpty()) return false;
    return Compare(VersionParts(version), {AMajor, AMinor, ABuild}, ACheckType);
}

// Only the major and minor parts count, and they are compared as text: 3.2.10 suits 3.2.4, but
// "3.02" does not suit "3.2".
bool TSession::CheckServerSupportSilent() {
    const QString version = GetServerInfoVersion();
    if (version.isEmpty()) return false;
    const QStringList server = version.split(u'.');
    const QStringList own = QString::fromUtf16(SClientVersion).split(u'.');
    // A version without a minor part is no version this client knows.
    return server.size() >= 2 && server[0] == own[0] && server[1] == own[1];
}

void TSession::CheckServerSupport() {
    if (CheckServerSupportSilent()) return;
    const QString own = QString::fromUtf16(SClientVersion);
    const QStringList parts = own.split(u'.');
    throw EClientError(ClassName(), QStringLiteral("CheckServerSupport"), -1, esError,
                       Format(QStringLiteral("Client application %s reuires server version %s.%s. Current server "
                                             "version %s"),
                              own, parts[0], parts[1], GetServerInfoVersion()));
}

// ----- errors and server messages -----

void TSession::Error(int32_t kind, const QString& e, const TVariant& handler, int32_t call_stack_depth) {
    TErrorData record;
    // No place until a frame gives one: a report without script is not at line 0, column 0.
    record._line = -1;
    record._column = -1;
    std::vector<TScriptFrame> frames;
    std::vector<TStackFrameInfo> infos;
    // Frames are collected only for a non-zero kind, a positive depth and an installed stack
    // reader; otherwise the record goes out without a place or a call stack.
    if (kind != 0 && call_stack_depth > 0 && JSGetStackFrames) frames = JSGetStackFrames(call_stack_depth);
    if (!frames.empty()) {
        infos.reserve(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            TStackFrameInfo info;
            info._frame = int32_t(i);
            info._line = frames[i].Line;
            info._column = frames[i].Column;
            // These pointers lead into the strings held by frames and are not copies, so frames
            // must stay alive and unchanged until the callback has returned.
            info._source_line = reinterpret_cast<const char16_t*>(frames[i].SourceLine.utf16());
            info._source_url = reinterpret_cast<const char16_t*>(frames[i].SourceUrl.utf16());
            info._source = reinterpret_cast<const char16_t*>(frames[i].Source.utf16());
            infos.push_back(info);
        }
        // The first frame also gives the record its own place, so a callback that ignores the call
        // stack still learns where the error arose.
        record._source_url = infos.front()._source_url;
        record._source_line = infos.front()._source_line;
        record._line = infos.front()._line;
        record._column = infos.front()._column;
        record._call_stack = infos.data();
        record._call_stack_size = int32_t(infos.size());
    }
    record._kind = kind;
    record._error = reinterpret_cast<const char16_t*>(e.utf16());
    // The record lends the handler's value for the callback.
    QString keep;
    record._action_handler = VariantToVarData(handler, keep);
    // The record points into e, frames, infos and keep, which end with this call or soon after; a
    // callback that needs the data later must copy it.
    Error(&record);
}

void TSession::Error(TErrorData* AError) {
    if (fErrorCallback) fErrorCallback(AError);
}

void TSession::OnServerMessage(ISession* /*ASession*/, IServerMessage* AMsg) {
    if (fOnServerMessage) fOnServerMessage(AMsg);
}

// ----- small accessors and forwarded requests -----

bool TSession::IsSecureConnection() {
    // A server session that does not offer IClientSession counts as not secure.
    const TRef<IClientSession> client = Supports<IClientSession>(fServer);
    return client && client->IsSecureConnection();
}

void TSession::SetEnableLocalizationLogging(bool Value) {
    if (Value == fLogLocalizations) return;
    // Without a logged-in user the wish is stored as it is and Login narrows it later; with one,
    // logging can be turned on only in developer mode.
    fLogLocalizations = fLoggedUser ? Value && fIsDeveloperMode : Value;
}

TRef<TDocumentFile> TSession::NewFile() {
    return TDocumentFile::Detached(this);
}

bool TSession::AIAnswer(const QString& ARequestID, bool AFullResponse, QString& AOutput) {
    // Emptied first, so a request that fails or brings nothing does not leave the caller's earlier
    // text in place.
    AOutput.clear();
    return fServer->AIAnswer(ARequestID, AFullResponse, AOutput);
}

void TSession::SearchSetDefinition(const QString& ASearchID, TSearchQueries* AQueries) {
    // Null queries send a null stream, which is a different request from sending the stream of an
    // empty tree.
    if (!AQueries) {
        fServer->SearchSetDefinition(ASearchID, nullptr);
        return;
    }
    TMemoryStream stream;
    AQueries->SaveToStream(stream);
    // Saving leaves the position at the end of the stream; without the rewind, a reader starting
    // from the current position would find nothing.
    stream.SetPosition(0);
    fServer->SearchSetDefinition(ASearchID, &stream);
}

TRef<IData> TSession::StoragesRead(IDataClass* ADataClass) {
    return fServer->StoragesRead(ADataClass ? ADataClass->GetID() : QString());
}

namespace {

// The definition in its stream form and the two texts as UTF-8, for the class requests.
struct TClassStreams {
    TMemoryStream Definition;
    TStringStream Layout, Script;
    TClassStreams(TClassDefinition* ADefinition, const QString& ALayout, const QString& AScript)
        : Layout(ALayout), Script(AScript) {
        if (ADefinition) ADefinition->SaveToStream(Definition);
        // Rewound for reading, as in SearchSetDefinition. Without a definition the stream is
        // empty, yet the class requests still pass it and not null.
        Definition.SetPosition(0);
    }
};

} // namespace

void TSession::DataClassAdd(ITransaction* ATransaction, const QString& AID, IParameters* AAttributes,
                            TClassDefinition* ADefinition, const QString& ALayout, const QString& AScript,
                            IFileTransfer* AFileTransfer, ILogAttributes* AChangeLog) {
    TClassStreams streams(ADefinition, ALayout, AScript);
    // The caller's transaction is used when given, otherwise one is acquired; the local reference
    // holds it for the length of the request.
    const TRef<ITransaction> transaction = ATransaction ? TRef<ITransaction>(ATransaction) : AcquireTransaction();
    fServer->DataClassAdd(transaction.get(), AID, AAttributes, &streams.Definition, &streams.Layout,
                          &streams.Script, AFileTransfer, AChangeLog);
}

void TSession::DataClassEdit(ITransaction* ATransaction, const QString& AID, const QString& AVersionID,
                             IParameters* AAttributes, TClassDefinition* ADefinition, const QString& ALayout,
                             const QString& AScript, IFileTransfer* AFileTransfer, bool AUnlockRecord,
                             ILogAttributes* AChangeLog) {
    TClassStreams streams(ADefinition, ALayout, AScript);
    const TRef<ITransaction> transaction = ATransaction ? TRef<ITransaction>(ATransaction) : AcquireTransaction();
    fServer->DataClassEdit(transaction.get(), AID, AVersionID, AAttributes, &streams.Definition, &streams.Layout,
                           &streams.Script, AFileTransfer, AUnlockRecord, AChangeLog);
}

void TSession::DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                    TClassDefinition* ADefinition, const QString& ALayout, const QString& AScript) {
    // Unlike the add and edit requests, this one sends the definition as text and passes the
    // transaction on as given, even when it is null.
    fServer->DataClassSetMetadata(ATransaction, ADataClass, ADefinition ? ADefinition->ToString() : QString(),
                                  ALayout, AScript);
}
