// The session as the record model sees it.
#include "Client/model/Client.Session.h"

#include "Client/model/Client.Events.h"

#include "Common/Common.Cache.h"

#include "Common/Common.Environment.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Variant.h"

TSession::TSession(ISession* AServer)
    : fCacheRootDir(Environment().fCacheRootDir), fClassRootDir(Environment().fClassRootDir), fServer(AServer),
      fNotifier(std::make_unique<TYRClientNotifier>()) {}

TSession::~TSession() {
    Logout();
    fScripts.reset();
    if (fSubscribed) try {
            if (TRef<ISessionEventDispatcher> dispatcher = fServer->GetEventDispatcher())
                dispatcher->Unsubscribe(static_cast<IOnServerMessage*>(this));
        } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a session that is gone sends nothing more
        }
    // The program's session leaves the cache as the cleaner keeps it; a clone leaves it alone.
    if (fSubscribed && !fIsClone) Cache().Clear();
}

QString TSession::LoggedUserID() const {
    return fLoggedUser ? fLoggedUser->GetID() : QString();
}

TVariant TSession::JSEval(const QString& AName, const QString& AText, TSuccessCallback<TVariant> AOnSuccess,
                          TErrorCallback AOnError) {
    return ScriptBinding()->Eval(_js_context, AName, AText, std::move(AOnSuccess), std::move(AOnError));
}

void TSession::Error(int32_t ALevel, const QString& AText) {
    if (OnError)
        OnError(ALevel, AText);
    else
        Error(ALevel, AText, TVariant(), 0);
}

TRef<IClassMetadatas> TSession::DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                                     TDateTime AModifiedAfter) {
    TRef<ITransaction> acquired;
    if (!ATransaction) {
        acquired = fServer->AcquireTransaction();
        ATransaction = acquired.get();
    }
    return fServer->DataClassGetMetadata(ATransaction, ADataClass, AModifiedAfter);
}

TRef<TSession::TLoginFlag> TSession::LoginFlag() {
    if (!fLoginFlag) fLoginFlag = TRef<TLoginFlag>(new TLoginFlag());
    return fLoginFlag;
}

void TSession::Clear() {
    // The navigation's nodes hold script handlers of the context: they go while it still exists.
    ClearUI();
    // The script context and engine hold records, classes and lists of everything below.
    if (fScripts) fScripts->Release();
    if (fLoginFlag) {
        fLoginFlag->fLive = false;
        fLoginFlag = TRef<TLoginFlag>();
    }
    // Views and their hosts first: they hold records and classes of the lists below.
    ReleaseUI();
    // The cached apps are records of classes of the list.
    ClearApplicationCache();
    // Viewer, template and destination records are records of classes of the list.
    ClearDocumentLists();
    // Certificates, signers and converters are records of classes of the list.
    ClearSigningLists();
    // The templates are records of a class of the list: they go before it.
    fOCRTemplates = nullptr;
    fOCRTemplatesRef = nullptr;
    fGenerators = nullptr;

    // The built-in grantees of scripts are records of the grantee class.
    for (auto& grantee : fScriptGrantees)
        grantee = nullptr;
    ClearGrantees();

    // The classes hold their translations; the translations go first.
    fLocalizations = nullptr;
    fLocalizationsRef = nullptr;

    fSystemGenerators = nullptr;
    fSystemGeneratorsRef = nullptr;
    fServerSettingsRef = nullptr;
    // Scripts' session storage lives until the logout.
    fSessionSettingsRef = nullptr;
    // Storage records name their data classes: the storage lists go before the classes.
    fStorages = nullptr;
    fStoragesRef = nullptr;
    fDataClassStorages = nullptr;
    fDataClassStoragesRef = nullptr;
    // The classes' records hold their class of classes: the list goes first.
    fDataClasses = nullptr;
    fDataClassesRef = nullptr;
    fChickenEggDataClass = nullptr;
    fChickenEggDataClassRef = nullptr;
    fLoggedUser = nullptr;
}

// ----- the local settings store -----

ISettingsStorage* TSession::GetLocalSettings() {
    return Settings();
}
