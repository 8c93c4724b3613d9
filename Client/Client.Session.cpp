#include "Client.Session.h"

#include "Common.Environment.h"
#include "Common.NamedProperties.h"
#include "Common.Settings.h"
#include "Common.Variant.h"

TSession::TSession(ISession* AServer)
    : fCacheRootDir(Environment().fCacheRootDir), fClassRootDir(Environment().fClassRootDir), fServer(AServer) {}

TSession::~TSession() {
    Clear();
    fScripts.reset();
}

QString TSession::LoggedUserID() const {
    return fLoggedUser ? fLoggedUser->GetID() : QString();
}

QByteArray TSession::GetSystemEncryptionKey() {
    if (!fSystemKeyRead) {
        fSystemKeyRead = true;
        if (TRef<INamedProperties> info = fServer->ServerInfo())
            if (TRef<INamedProperty> key = info->Get(QStringLiteral("EncryptionKey")))
                fSystemKey = QByteArray::fromBase64(key->GetValue().AsString().toLatin1());
    }
    return fSystemKey;
}

QString TSession::GetSystemName() {
    return fServer->System();
}

TVariant TSession::JSEval(const QString& AName, const QString& AText, TSuccessCallback<TVariant> AOnSuccess,
                          TErrorCallback AOnError) {
    return ScriptBinding()->Eval(_js_context, AName, AText, std::move(AOnSuccess), std::move(AOnError));
}

void TSession::Error(int32_t ALevel, const QString& AText) {
    if (OnError) OnError(ALevel, AText);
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
