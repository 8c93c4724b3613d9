// Scripts' one static class about the session, the user, the server, the local folders and the
// desktop's look ("Environment", also reached as env).
#include "Client/wrappers/v8.wrappers.part2.Env.h"

#include "Client/model/Client.Certificate.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.UserStatistics.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

// Answers a script's questions by resolving the calling context to its session and reading a
// field, a server information value or a model object there; program and folder values come from
// the process environment or Qt. Two function-local statics outlive a call: the theme style and
// the folder of script files, the latter guarded by a mutex. Logged users and record locks become
// plain script objects, each carrying a function that acts on the object it is called on. The
// unlock function leads back here through env.unlockRecord, so it passes the administrator check
// of _unlock_record like a direct call.
const QString SAdministratorsOnly = QStringLiteral("Forced unlocking of records is reserved for administrators only!");

TSession& Session(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext);
}

// Takes off one slash at most: "/data/apps/" becomes "/data/apps". The size test keeps the root
// "/" whole, which would otherwise turn into an empty path.
QString WithoutTrailingDelimiter(const QString& APath) {
    return APath.endsWith(u'/') && APath.size() > 1 ? APath.chopped(1) : APath;
}

// Qt returns an empty text when it cannot determine the location, and a path it does return need
// not exist yet.
QString KnownFolder(QStandardPaths::StandardLocation ALocation) {
    return QStandardPaths::writableLocation(ALocation);
}

// The text as a script string literal in double quotes.
QString Quoted(const QString& AText) {
    // The one-element array lets the JSON writer do the escaping. For the text a"b the compact
    // form is ["a\"b"]; dropping its first and last byte, the brackets, leaves the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The theme style, read once for the process.
const QString& ThemeStyle() {
    // Being a function-local static, the value is read under the language's one-time
    // initialization, so a style changed later shows only after the program starts again. The
    // theme members compare it exactly, letter case included.
    static const QString style = V2Str(SettingsUI()->ValueDefault(QStringLiteral("Style"), TVariant(QStringLiteral("Light"))));
    return style;
}

// A function of the calling context evaluated from its text under a script name in the apps root.
TRef<Tv8Function> EntryFunction(Tv8Context* AContext, const char* AScriptName, const char* AText) {
    // Root and script name are simply joined, with no delimiter put between them. The name only
    // labels the evaluated text; no file is read here.
    return AContext->Eval<TRef<Tv8Function>>(Session(AContext).fAppsRootDir + QLatin1String(AScriptName),
                                             QLatin1String(AText));
}

// "name (label)" of the session's user of that name; the name itself when the session has none.
QString LockHolder(TSession& ASession, const QString& AName) {
    // A missing user list and a name not found in it both end in the bare name, so a lock held by
    // a user the session doesn't know still shows its holder.
    TUsers* users = ASession.GetUsers();
    TUser* user = users ? users->GetByName(AName) : nullptr;
    return user ? QStringLiteral("%1 (%2)").arg(user->GetName(), user->GetLabel()) : AName;
}

bool IsAdministrator(TSession& ASession) {
    // A session with nobody logged in counts as not being an administrator's.
    IGrantee* user = ASession.GetLoggedUser();
    return user && user->IsAdministrator();
}

} // namespace

QString TEnvJS::_get_session_id(Tv8Context* AContext) {
    return QString::number(Session(AContext).Server()->ID());
}

QString TEnvJS::_get_host(Tv8Context* AContext) {
    return Session(AContext).Server()->System();
}

TUser* TEnvJS::_get_user(Tv8Context* AContext) {
    return Session(AContext).LoggedUser();
}

QString TEnvJS::_get_password(Tv8Context*) {
    return QString();
}

QString TEnvJS::_get_login_token(Tv8Context*) {
    return QString();
}

QString TEnvJS::_get_system_id(Tv8Context* AContext) {
    return V2Str(Session(AContext).ServerInformation(QStringLiteral("systemId")));
}

QString TEnvJS::_get_system_name(Tv8Context* AContext) {
    const QString name = V2Str(Session(AContext).ServerInformation(QStringLiteral("systemName")));
    return name.isEmpty() ? QStringLiteral("Quorvane") : name;
}

QString TEnvJS::_get_system_version(Tv8Context* AContext) {
    return V2Str(Session(AContext).ServerInformation(QStringLiteral("SystemVersion")));
}

QString TEnvJS::_get_exe_name(Tv8Context*) {
    return Environment().fApplicationFileName;
}

bool TEnvJS::_is_ide(Tv8Context* AContext) {
    return Session(AContext).fIsIDEMode;
}

bool TEnvJS::_is_cmd_mode(Tv8Context* AContext) {
    return Session(AContext).fIsCommandMode;
}

bool TEnvJS::_is_dev_mode(Tv8Context* AContext) {
    return Session(AContext).fIsDeveloperMode;
}

bool TEnvJS::_is_debug_mode(Tv8Context* AContext) {
    // Asked of the script context itself, whereas the three modes above are flags of the session.
    return AContext->IsDebugging();
}

QString TEnvJS::_get_vs_code_path(Tv8Context*) {
    return Environment().GetVSCodePath();
}

bool TEnvJS::_server_has_command(Tv8Context* AContext) {
    return V2Bool(Session(AContext).ServerInformation(QStringLiteral("serverHasCommand")), false);
}

QString TEnvJS::_get_server_ai_driver(Tv8Context* AContext) {
    return V2Str(Session(AContext).ServerInformation(QStringLiteral("aiDriver")));
}

QString TEnvJS::_get_server_ai_api_key(Tv8Context*) {
    return QString();
}

QString TEnvJS::_get_lang(Tv8Context* AContext) {
    return Session(AContext).fLanguage;
}

TRef<Tv8JsObject> TEnvJS::_get_langs(Tv8Context* AContext) {
    // The list is written as the text of a script array and evaluated once, instead of being built
    // through one engine call per property.
    QString text = QStringLiteral("[");
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // The C locale stands for no real language, so it is left out of the choice.
        if (locale.language() == QLocale::C) continue;
        // Qt names a locale as in "de_DE"; scripts get the hyphenated form "de-DE".
        const QString code = locale.name().replace(u'_', u'-');
        const QString name = QStringLiteral("%1 (%2)").arg(QLocale::languageToString(locale.language()),
                                                           QLocale::territoryToString(locale.territory()));
        // Quoted escapes both texts, since a quote inside a name would break the whole literal.
        // The comma left after the last entry is allowed in a script array and adds no element.
        text += QStringLiteral("{code: %1, name: %2}, ").arg(Quoted(code), Quoted(name));
    }
    text += u']';
    return AContext->Eval<TRef<Tv8JsObject>>(QStringLiteral("__env.__Languages.js"), text);
}

bool TEnvJS::_is_light_theme(Tv8Context*) {
    // Light means anything but "Dark". With the style "Auto" this member and _is_system_theme both
    // answer true while _is_dark_theme answers false, so the three are not exclusive.
    return ThemeStyle() != QStringLiteral("Dark");
}

bool TEnvJS::_is_dark_theme(Tv8Context*) {
    return ThemeStyle() == QStringLiteral("Dark");
}

bool TEnvJS::_is_system_theme(Tv8Context*) {
    return ThemeStyle() == QStringLiteral("Auto");
}

QString TEnvJS::_get_workspace(Tv8Context* AContext) {
    // The same folder as _get_root_dir, but without the trailing slash; a script that appends a
    // file name must add the slash itself here.
    return WithoutTrailingDelimiter(Session(AContext).fCacheRootDir);
}

QString TEnvJS::_get_root_dir(Tv8Context* AContext) {
    return Session(AContext).fCacheRootDir;
}

QString TEnvJS::_get_root_app_dir(Tv8Context* AContext) {
    return WithoutTrailingDelimiter(Session(AContext).fAppsRootDir);
}

QString TEnvJS::_get_root_class_dir(Tv8Context* AContext) {
    return WithoutTrailingDelimiter(Session(AContext).fClassRootDir);
}

QString TEnvJS::_get_temp_dir(Tv8Context*) {
    return Environment().fTempDir;
}

namespace {

// The process's own folder of script files, made at the first name that is asked for. The
// temporary folder is shared by every run of the program; this one is the process's alone.
class TScriptTempFolder {
public:
    // The one instance is a function-local static, so this runs at a normal end of the process. A
    // process that is killed or aborts leaves its folder behind.
    ~TScriptTempFolder() { Clear(); }
    QString File(const QString& AExt) {
        // Held over the test and the creation, so that two first callers cannot make two folders
        // and Clear cannot empty fFolder while a name is being put together.
        const std::lock_guard lock(fLock);
        if (fFolder.isEmpty()) {
            const QString root = Environment().fTempDir;
            // mkdtemp makes only the last folder of its path, so the folders above it must exist
            // first.
            QDir().mkpath(root);
            // mkdtemp writes the chosen characters over the six X in place, which is why the
            // pattern is a byte array of its own in the file system's encoding.
            QByteArray pattern = QFile::encodeName(root + QStringLiteral("run-XXXXXX"));
            // The folder comes into being with access for its owner alone, and under a name that
            // did not exist before.
            if (!mkdtemp(pattern.data()))
                throw EFCreateError(Format("Cannot create folder \"%s\". %s", QFile::decodeName(pattern),
                                           qt_error_string(errno)));
            // Stored only after success: a failed attempt leaves fFolder empty, and the next
            // request tries again. The slash lets File append the name directly.
            fFolder = QFile::decodeName(pattern) + u'/';
        }
        // Each call builds on a new GUID, so names don't repeat. The extensions "log" and ".log"
        // give the same ending, ".log".
        const QString name = fFolder + NewGuid();
        if (AExt.isEmpty()) return name + QStringLiteral(".~tmp");
        return AExt.startsWith(u'.') ? name + AExt : name + u'.' + AExt;
    }
    void Clear() {
        const std::lock_guard lock(fLock);
        // Without this test a run that never asked for a name would go on to remove the folder of
        // an empty path.
        if (fFolder.isEmpty()) return;
        QDir(fFolder).removeRecursively();
        // The empty path makes the next File call create a new folder. Names handed out earlier
        // still point into the removed one.
        fFolder.clear();
    }

private:
    std::mutex fLock;
    QString fFolder;
};

TScriptTempFolder& ScriptTempFolder() {
    static TScriptTempFolder folder;
    return folder;
}

} // namespace

void ClearScriptTempFiles() {
    ScriptTempFolder().Clear();
}

QString TEnvJS::_get_temp_file(Tv8Context*, const QString& AExt) {
    return ScriptTempFolder().File(AExt);
}

QString TEnvJS::_get_pic_dir(Tv8Context*) {
    return KnownFolder(QStandardPaths::PicturesLocation);
}

QString TEnvJS::_get_music_dir(Tv8Context*) {
    return KnownFolder(QStandardPaths::MusicLocation);
}

QString TEnvJS::_get_videos_dir(Tv8Context*) {
    return KnownFolder(QStandardPaths::MoviesLocation);
}

QString TEnvJS::_get_doc_dir(Tv8Context*) {
    return KnownFolder(QStandardPaths::DocumentsLocation);
}

QString TEnvJS::_get_downloads_dir(Tv8Context*) {
    return KnownFolder(QStandardPaths::DownloadLocation);
}

std::vector<TRef<Tv8JsObject>> TEnvJS::_get_logged_users(Tv8Context* AContext) {
    const TRef<ILoggedUsers> users = Session(AContext).GetLoggedUsers();
    std::vector<TRef<Tv8JsObject>> entries;
    // Leaves before the terminate function is evaluated, as an empty list has no use for it.
    if (!users || users->Count() == 0) return entries;
    // One function serves all entries, because this.sid is looked up on the object it is called
    // through: users[2].terminate() ends the session of users[2]. Called detached from its entry,
    // it has no sid to work with.
    const TRef<Tv8Function> terminate =
        EntryFunction(AContext, "__terminateSession.js", "(function(){ endSession(this.sid); })");
    entries.reserve(size_t(users->Count()));
    for (int32_t i = 0; i < users->Count(); ++i) {
        ILoggedUserStatistics* user = users->Get(i);
        const TRef<Tv8JsObject> entry = AContext->NewObject();
        // The terminate function reads this property by name, so the key must stay "sid".
        entry->Set<int64_t>(QStringLiteral("sid"), user->GetSID());
        entry->Set<QString>(QStringLiteral("id"), user->GetID());
        entry->Set<QString>(QStringLiteral("name"), user->GetUserName());
        entry->Set<QString>(QStringLiteral("label"), user->GetLabel());
        entry->Set<QString>(QStringLiteral("computer"), user->GetComputer());
        entry->Set<QString>(QStringLiteral("ipAddress"), user->GetIPAddress());
        entry->Set<Tv8DateTime>(QStringLiteral("lastLoginAt"), Tv8DateTime{user->GetLastLoginAt()});
        entry->Set<Tv8DateTime>(QStringLiteral("lastRequestAt"), Tv8DateTime{user->GetLastRequestAt()});
        entry->Set<uint32_t>(QStringLiteral("bytesSent"), user->GetBytesSent());
        entry->Set<uint32_t>(QStringLiteral("bytesReceived"), user->GetBytesReceived());
        entry->Set<TRef<Tv8Function>>(QStringLiteral("terminate"), terminate);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<TRef<Tv8JsObject>> TEnvJS::_get_locked_records(Tv8Context* AContext) {
    TSession& session = Session(AContext);
    const TRef<IRecordLockInfos> locks = session.GetLockedRecords();
    std::vector<TRef<Tv8JsObject>> entries;
    if (!locks || locks->Count() == 0) return entries;
    // Shared by all entries like terminate above; it takes the id from the entry it is called on
    // and goes through env.unlockRecord.
    const TRef<Tv8Function> unlock =
        EntryFunction(AContext, "__unlockRecord.js", "(function(){ env.unlockRecord(this.id); })");
    entries.reserve(size_t(locks->Count()));
    for (int32_t i = 0; i < locks->Count(); ++i) {
        IRecordLockInfo* lock = locks->Get(i);
        const TRef<Tv8JsObject> entry = AContext->NewObject();
        entry->Set<QString>(QStringLiteral("dataclass"), lock->GetCls());
        // The unlock function passes this.id on, so the key must stay "id" and hold the record's
        // id.
        entry->Set<QString>(QStringLiteral("id"), lock->GetID());
        entry->Set<QString>(QStringLiteral("lockUser"), LockHolder(session, lock->GetUser()));
        entry->Set<QString>(QStringLiteral("lockComputer"), lock->GetComp());
        entry->Set<QString>(QStringLiteral("lockIP"), lock->GetIPAddress());
        // The server stamps its locks in its local time.
        entry->Set<QString>(QStringLiteral("lockTime"),
                            QLocale().toString(DateTimeToQDateTime(lock->GetLockDate(), Qt::LocalTime),
                                               QLocale::ShortFormat));
        entry->Set<TRef<Tv8Function>>(QStringLiteral("unlock"), unlock);
        entries.push_back(entry);
    }
    return entries;
}

// The server turns a non-administrator's forced unlock into a plain one; the refusal here keeps a
// script from believing it released a lock it could not.
void TEnvJS::_unlock_record(Tv8Context* AContext, const QString& AID) {
    TSession& session = Session(AContext);
    if (!IsAdministrator(session)) Wrappers::Refuse(SAdministratorsOnly);
    // The session unlocks whole lists, so the single id is wrapped in a list of one. Only the id
    // is filled in; class, user and computer stay unset.
    TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
    locks->Add()->SetID(AID);
    // The first argument asks for the forced unlock, the kind reserved for administrators.
    session.RecordsUnlock(true, locks);
}

// The certificates of the logged-in user and of the groups the user is in, as the session keeps
// them: the records a signer is handed.
std::vector<Tv8Object*> TEnvJS::_get_certificates(Tv8Context* AContext) {
    std::vector<Tv8Object*> entries;
    TCertificates* certificates = Session(AContext).GetCertificates();
    // The loop condition tests the list pointer too, so a session without certificates yields an
    // empty result.
    for (int32_t i = 0; certificates && i < certificates->Count(); ++i)
        entries.push_back(certificates->Get(i));
    return entries;
}

TApplicationArguments* TEnvJS::_get_start_app_args(Tv8Context* AContext) {
    // Gives null both when the session has no arguments and when they are an object of another
    // class.
    return dynamic_cast<TApplicationArguments*>(Session(AContext).GetApplicationArguments());
}

TServerStorageJS* TEnvJS::_get_server_settings(Tv8Context* AContext) {
    return TServerStorageJS::Create(&Session(AContext));
}

TLocalStorageJS* TEnvJS::_get_local_storage(Tv8Context* AContext) {
    return TLocalStorageJS::Create(&Session(AContext));
}

TSessionStorageJS* TEnvJS::_get_session_storage(Tv8Context* AContext) {
    return TSessionStorageJS::Create(&Session(AContext));
}
