// Certificates and signers.
#include "Client/model/Client.Certificate.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"

namespace {
// Looked up in two ways: CertificateClass throws when the class is absent, while
// TSession::GetCertificates tests for it first and returns null, so a session without the class
// gets no list instead of an error.
const QString SCertificateClassName = QStringLiteral("SYS$CERT");

TDataClass* CertificateClass(TSession* ASession) {
    TDataClass* found = ASession->GetDataClasses()->ClassByName(SCertificateClassName);
    if (!found) throw EAssertionFailed(QStringLiteral("The data class %1 does not exist.").arg(SCertificateClassName));
    return found;
}

// Removes the whole run of leading dots and nothing else: "..pdf" gives "pdf", ".tar.gz" gives
// "tar.gz", and a text made only of dots gives an empty one.
QString WithoutLeadingDots(const QString& AText) {
    qsizetype i = 0;
    while (i < AText.size() && AText[i] == u'.')
        ++i;
    return AText.mid(i);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ClientPlugins

bool ClientPlugins::SameFormat(const QString& A, const QString& B) {
    return WithoutLeadingDots(A).compare(WithoutLeadingDots(B), Qt::CaseInsensitive) == 0;
}

// Failures surface in two ways. Whatever goes wrong before the function is called is thrown
// straight to the caller; the outcome of the call itself goes to the callbacks, either of which
// may be left empty.
void ClientPlugins::CallAppFunction(TApplication* AApp, const QString& ATemplate, const QString& AScriptName,
                                    const char* AMethodName, const TVariantArray& AArguments,
                                    TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
    const QString text = ApplicationScripts::Build(AApp, ATemplate, AMethodName);
    const QString name = ApplicationScripts::ResourceName(AApp, AApp->Main(), AScriptName);
    const TVariant value = AApp->ClientSession()->JSEval(name, text);
    Tv8Object* function = UIScript::ObjectOf(value);
    // Tested before the callbacks are moved into the call, so neither of them runs when this
    // throws.
    if (!function) throw Exception(QStringLiteral("%1 did not evaluate to a function").arg(name));
    UIScript::CallFunction(
        function, nullptr, AArguments,
        [AOnSuccess = std::move(AOnSuccess)](const TVariant&) {
            if (AOnSuccess) AOnSuccess();
        },
        [AOnError = std::move(AOnError)](TErrorData* AError) {
            if (AOnError) AOnError(AError);
        });
}

// ---------------------------------------------------------------------------------------------
// TCertificate

TCertificate::TCertificate(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}

// Belongs to no list, unlike a record from TCertificates::CreateRecord, which is tied to its set
// and gets the set's options.
TRef<TRecord> TCertificate::CreateRecord() {
    return TRef<TRecord>(new TCertificate(fClientSession, fDataClass, nullptr));
}

// A name "a.b" ends up as "Certificate/a/b/" under the cache root.
QString TCertificate::CacheDir() {
    const QString name = GetName();
    QStringList parts;
    // Splitting keeps empty parts, so "a..b" yields "a", "" and "b" and is refused below. An empty
    // name yields one empty part and is refused as well, so the result can't be the shared
    // certificate root itself.
    for (const QString& part : name.split(u'.')) {
        const QString folder = AdjustForFileSystem(part, TSysCharSet("/\\"));
        if (folder.isEmpty())
            throw EPathOutsideRoot(QStringLiteral("The certificate name '%1' names no folder").arg(name));
        parts << folder;
    }
    // The joined path is resolved against the certificate root, and the closing slash is added
    // afterwards so that callers can append a file name directly.
    return TPathHelper::ResolveUnderRoot(fClientSession->fCacheRootDir + QStringLiteral("Certificate/"),
                                         parts.join(u'/')) +
           u'/';
}

// Decrypts on each call and keeps no plain copy in the record. Nothing stored means an empty
// password, matching SetPassword, which stores an empty one as an unassigned value without
// encrypting it.
QString TCertificate::GetPassword() const {
    const QString stored = V2Str(ValueAt(Pos("PWD")));
    return stored.isEmpty() ? QString() : DecryptPassword(stored);
}

void TCertificate::SetPassword(const QString& AValue) {
    SetValueByName(QStringLiteral("PWD"), AValue.isEmpty() ? TVariant() : TVariant(CryptPassword(AValue)));
}

// ---------------------------------------------------------------------------------------------
// TCertificates

TCertificates::TCertificates(TSession* ASession) : TDataRecords(ASession, CertificateClass(ASession), false) {
    // CreateRecord hands these same options to each record it makes, so the setting reaches the
    // records as well as the set.
    fOptions->ForceAllFieldsUpdate = true;
}

// The user's own ID goes in first and unconditionally, so the list is never empty; BeforeOpen
// relies on that to have at least one term inside its bracket.
QStringList TCertificates::OwnerIDs(TSession* ASession) {
    QStringList ids{ASession->LoggedUserID()};
    auto* user = dynamic_cast<TGrantee*>(ASession->GetLoggedUser());
    if (!user) return ids;
    TGranteeMembers* groups = user->GetGranteeMemberOf();
    if (!groups) return ids;
    // The group list is opened here on first need; one that is already open is used as it stands.
    if (!groups->IsOpened()) groups->Open();
    for (int32_t i = 0; i < groups->Count(); ++i)
        if (TGrantee* group = groups->Get(i)) ids << group->GetID();
    return ids;
}

// With the user U and the groups G1 and G2, the condition becomes (existing terms) AND (OUSR = U
// OR OUSR = G1 OR OUSR = G2).
void TCertificates::BeforeOpen(ICondition* ACondition, ISorting* ASorting) {
    TDataRecords::BeforeOpen(ACondition, ASorting);
    // OUSR is a field of the root class SYS$DATA.
    const QString field = QStringLiteral("SYS$DATA.OUSR");
    const QStringList ids = OwnerIDs(fClientSession);
    // The joining And is added only when something precedes it, the inherited call included. The
    // bracket keeps the Or terms together; without it they would loosen the terms that were there
    // before.
    if (ACondition->Count() > 0) ACondition->And();
    ICondition* owners = ACondition->OpenBracket();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) owners->Or();
        owners->Where(field, coEqual, TVariant(ids[i]));
    }
}

TRef<TRecords> TCertificates::CreateRecords() {
    return TRef<TRecords>(new TCertificates(fClientSession));
}

TRef<TRecord> TCertificates::CreateRecord() {
    TRef<TCertificate> record(new TCertificate(fClientSession, fDataClass, this));
    record->SetOptions(fOptions.get());
    return record;
}

QString TCertificates::CacheDir() {
    return fClientSession->fCacheRootDir + QStringLiteral("Certificate/");
}

TCertificate* TCertificates::GetByName(const QString& AName) const {
    return Cast<TCertificate>(Find(QStringLiteral("NAME"), AName, false));
}

// ---------------------------------------------------------------------------------------------
// TSigner

const QString TSigner::SSignScript =
    QStringLiteral("async(fin, fout, cert)=> {\n  const {{APPCLASS}} = await import(`quorvane:{APP}`);\n"
                   "  return await {APPCLASS}.sign(fin, fout, cert);\n}");
// Filled in by Format, hence %s; the other messages here use %1 with arg.
const QString TSigner::SNoMainFile = QStringLiteral(
    "Signer %s either does not have index.mjs file, or user has insufficient rights to access it.");

TSigner::TSigner(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TApplication(ASession, ADataClass, ARecords) {}

TRef<TRecord> TSigner::CreateRecord() {
    return TRef<TRecord>(new TSigner(fClientSession, fDataClass, nullptr));
}

void TSigner::Sign(const QString& AInFile, const QString& AOutFile, TCertificate* ACertificate,
                   TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
    // CallAppFunction derives the script's name from Main(), so a signer without a main file is
    // turned away first, with a message that names it.
    if (!Main()) throw Exception(Format(SNoMainFile, GetName()));
    // The argument order has to match the parameters of SSignScript: input file, output file,
    // certificate.
    ClientPlugins::CallAppFunction(this, SSignScript, QStringLiteral("__sign.js"), "Sign",
                                   {TVariant(AInFile), TVariant(AOutFile), UIScript::VariantOf(ACertificate)},
                                   std::move(AOnSuccess), std::move(AOnError));
}

// ---------------------------------------------------------------------------------------------
// TSigners

TSigners::TSigners(TSession* ASession) : TApplications(ASession, nullptr) {}

TRef<TRecords> TSigners::CreateRecords() {
    return TRef<TRecords>(new TSigners(fClientSession));
}

TRef<TRecord> TSigners::CreateRecord() {
    TRef<TSigner> record(new TSigner(fClientSession, fDataClass, this));
    record->SetOptions(fOptions.get());
    return record;
}

// A linear search through SameFormat, so ".PDF" finds a signer whose file type is "pdf". Gives
// null when none matches.
TSigner* TSigners::GetByFileType(const QString& AFileType) const {
    const int32_t index =
        IndexOf<TSigner>([&](TSigner* ASigner) { return ClientPlugins::SameFormat(ASigner->FileType(), AFileType); });
    return index >= 0 ? Get(index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The session's lists

TCertificates* TSession::GetCertificates() {
    if (!fCertificates) {
        // The null answer is not remembered, so the class is looked up again on the next call.
        if (!GetDataClasses()->ClassByName(SCertificateClassName)) return nullptr;
        TRef<TCertificates> list(new TCertificates(this));
        // The session's fields are set only after opening succeeds. If Open throws, the local
        // reference drops the list and the next call starts afresh.
        list->Open();
        Cache().Exclude(list->CacheDir());
        // This reference keeps the list alive; fCertificates is a plain pointer to the same
        // object, kept for typed access.
        fCertificatesRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fCertificates = list.get();
    }
    return fCertificates;
}

TSigners* TSession::GetSigners() {
    if (!fSigners) {
        TRef<TSigners> list(new TSigners(this));
        // Opened before it is stored, as with the certificates, so a failed open leaves no
        // half-ready list behind.
        ClientPlugins::OpenChildApps(list.get(), ClientPlugins::SSignersParentID);
        fSignersRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fSigners = list.get();
    }
    return fSigners;
}

// Each plain pointer is cleared before the reference that keeps its list alive, so it never points
// at a released list. The next GetCertificates or GetSigners call builds a new list; pointers got
// from the old ones must not be kept across this call.
void TSession::ClearSigningLists() {
    fCertificates = nullptr;
    fCertificatesRef = nullptr;
    fSigners = nullptr;
    fSignersRef = nullptr;
    fConverters = nullptr;
    fConvertersRef = nullptr;
}

void ClientPlugins::OpenChildApps(TApplications* AApps, const QString& AParentID) {
    // The filter has to be in place before Open, which is what loads the list.
    AApps->Condition()->Where(AApps->GetDataClass()->GetName() + QStringLiteral(".PARENT"), coEqual,
                              TVariant(AParentID));
    AApps->Open();
    Cache().Exclude(AApps->CacheDir());
}
