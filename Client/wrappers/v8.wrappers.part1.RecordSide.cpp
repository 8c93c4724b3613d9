// The host work of the record-side script classes.
#include "Client/wrappers/v8.wrappers.part1.RecordSide.h"

#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.Local.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QFileInfo>

#include <array>

namespace {

// A new object for its script object, whose binding takes the reference that keeps it: the maker
// gives its own up without freeing the object.
template <class T> T* HandedOver(TRef<T>&& AObject, Tv8Context* AContext) {
    T* object = AObject.Detach();
    if (!object) return nullptr;
    TInterfacedObject::HandOver(object);
    return ForScript(object, AContext);
}

// The set as the class it is made as; the reference moves over.
template <class T> TRef<T> Typed(TRef<TRecords>&& ASet) {
    TRef<T> typed(dynamic_cast<T*>(ASet.get()));
    ASet = nullptr;
    return typed;
}

} // namespace

namespace TRemarkJS {

TRemark* _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create Remark on its own. Use record.remarks.add(\"remark text\") instead."));
}

} // namespace TRemarkJS

namespace TRemarksJS {

TRemarks* _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create Remarks on its own. Use record.remarks instead."));
}

} // namespace TRemarksJS

namespace TLogChangeJS {

namespace {

void Put(TDataRecord* ARecord, const char* AField, const TVariant& AValue) {
    const int32_t index = ARecord->IndexOfField(QLatin1String(AField));
    if (index >= 0) ARecord->SetValueByIndex(index, AValue);
}

// Null, undefined and an empty array or text name no attributes.
bool NoAttributes(const TVariant& AValue) {
    if (AValue.IsNull() || AValue.IsEmpty()) return true;
    if (AValue.IsArray()) return AValue.ArrayCount() == 0;
    return AValue.IsString() && AValue.AsString().isEmpty();
}

} // namespace

TLogChange* _new(Tv8Context* AContext, const QString& AAction, const QString& ALabel, const QString& ARecordClass,
                 const QString& ARecordId, const TVariant& AAttributes) {
    TSession& session = Wrappers::ContextSession(AContext);
    TDataClass* cls = session.GetDataClasses()->ClassByName(QStringLiteral("LOG$DEFAULT"));
    if (!cls) throw Exception(QStringLiteral("The change-log class LOG$DEFAULT does not exist."));
    TRef<TLogChange> entry(new TLogChange(&session, cls, static_cast<IDataClass*>(cls), nullptr));
    entry->InitDefaultValues();
    Put(entry.get(), "ID", NewGuid());
    Put(entry.get(), "LABEL", ALabel);
    Put(entry.get(), "ACTION", AAction);
    Put(entry.get(), "DAT", TVariant(NowUTC()));
    IGrantee* user = session.GetLoggedUser();
    Put(entry.get(), "USR", user ? user->GetName() : QString());
    Put(entry.get(), "RCLS", ARecordClass);
    Put(entry.get(), "RID", ARecordId);
    if (!NoAttributes(AAttributes)) {
        const TRef<Tv8Function> stringify =
            AContext->Eval<TRef<Tv8Function>>(QString(), QStringLiteral("(o)=> JSON.stringify(o)"));
        Put(entry.get(), "RATTRS", stringify->CallAsFunction<QString>(nullptr, {}, {}, AAttributes));
    }
    entry->Save();
    return HandedOver(std::move(entry), AContext);
}

} // namespace TLogChangeJS

namespace TLogChangesJS {

TLogChanges* _new(const QString& AClassName) {
    Wrappers::Refuse(QStringLiteral("Cannot create ") + AClassName +
                     QStringLiteral(" in javascript! Use record.changes property."));
}

} // namespace TLogChangesJS

namespace TGranteeJS {

namespace {

struct TBuiltIn {
    const char* ID;
    const char* Name;
    const char* Label;
};
// In the order of the session's slots.
constexpr std::array<TBuiltIn, 3> SBuiltIn{{{EveryoneGroupID, "all", "Everyone"},
                                            {DevelopersGroupID, "dev", "Developers"},
                                            {AdministratorsGroupID, "admin", "Adiministrators"}}};

TGrantee* BuiltIn(Tv8Context* AContext, size_t ASlot) {
    TSession& session = Wrappers::ContextSession(AContext);
    TRef<IBaseInterface>& slot = session.fScriptGrantees[ASlot];
    if (auto* kept = dynamic_cast<TGrantee*>(slot.get())) return kept;
    TDataClass* cls = session.GetDataClasses()->ClassByName(QStringLiteral("SYS$GRANTEE"));
    TRef<TGrantee> grantee(cls ? new TGrantee(&session, cls, nullptr) : new TGrantee(&session));
    const TBuiltIn& values = SBuiltIn[ASlot];
    const auto set = [&grantee](const char* AField, const QString& AValue) {
        const int32_t index = grantee->IndexOfField(QLatin1String(AField));
        if (index >= 0) grantee->InternalSetValueByIndex(index, AValue, false);
    };
    TLocalizations* localizations = session.GetLocalizations();
    const QString key = QLatin1String(values.Label);
    QString label = localizations ? localizations->ForObject(QStringLiteral("SYS$GRANTEE"))->Get(key) : key;
    if (label.isEmpty()) label = key;
    set("ID", QLatin1String(values.ID));
    set("LABEL", label);
    set("NAME", QLatin1String(values.Name));
    grantee->_js_context = AContext;
    slot = TRef<IBaseInterface>(static_cast<IGrantee*>(grantee.get()));
    return grantee.get();
}

} // namespace

TGrantee* _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create Grantee. Use Grantee Management App."));
}

TGrantee* _get_everyone(Tv8Context* AContext) {
    return BuiltIn(AContext, 0);
}

TGrantee* _get_dev(Tv8Context* AContext) {
    return BuiltIn(AContext, 1);
}

TGrantee* _get_admin(Tv8Context* AContext) {
    return BuiltIn(AContext, 2);
}

TGrantee* Of(IGrantee* AGrantee) {
    return AGrantee ? dynamic_cast<TGrantee*>(AGrantee) : nullptr;
}

bool _is_member_of(TGrantee* AGrantee, const TVariant& AGroup) {
    if (AGroup.IsString()) return AGrantee->IsMemberOf(AGroup.AsString());
    const TRef<IGrantee> group = TTypeHelper::VariantAsInterface<IGrantee>(AGroup);
    if (!group)
        Wrappers::Refuse(QStringLiteral("When calling method isMemberOf(group), group parameter can be only a group "
                                        "name or Grantee object."));
    return AGrantee->IsMemberOf(group->GetName());
}

void _reset_password(Tv8Context* AContext, TGrantee* AGrantee, const QString& ANewPassword) {
    TSession& session = Wrappers::ContextSession(AContext);
    IGrantee* logged = session.GetLoggedUser();
    if (!logged || !logged->IsAdministrator())
        throw Exception(QStringLiteral("User password reset is reserved for administrators only!"));
    if (!AGrantee->IsUser()) return;
    if (!AGrantee->GetDistinguishedName().isEmpty())
        throw Exception(QStringLiteral("Cannot reset pasword of a domain user!"));
    if (auto* user = dynamic_cast<TUser*>(AGrantee)) {
        user->ResetPassword(ANewPassword);
        return;
    }
    // A user read as a plain grantee record: the same request with the same right.
    if (!AGrantee->CheckRightSilent(QStringLiteral("p"), true))
        throw EAccessDenied(QStringLiteral("Access denied!"));
    session.GranteeResetPassword(AGrantee->GetID(), ANewPassword);
}

} // namespace TGranteeJS

namespace TGranteesJS {

TGrantees* _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create Grantees. Use Grantee Management App."));
}

TGrantees* _clone(Tv8Context* AContext, TGrantees* AGrantees) {
    return HandedOver(Typed<TGrantees>(AGrantees->CreateRecords()), AContext);
}

TGrantee* _add(TGrantees* AGrantees, const TVariant& ANameOrGrantee, const QString& ALabel) {
    if (ANameOrGrantee.IsString()) return AGrantees->Add(ANameOrGrantee.AsString(), ALabel);
    if (const TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(ANameOrGrantee))
        return AGrantees->Add(grantee.get());
    Wrappers::Refuse(QStringLiteral("Cannot call Grantees.add() with these arguments. Can be called as add( name, "
                                    "label ) or add( grantee )"));
}

void _delete() {
    Wrappers::Refuse(QStringLiteral("Cannot delete Grantee. Use Grantee Management App."));
}

} // namespace TGranteesJS

namespace TDocumentFileJS {

TDocumentFile* _new(Tv8Context* AContext) {
    return HandedOver(TDocumentFile::Detached(&Wrappers::ContextSession(AContext)), AContext);
}

QString _icon(TDocumentFile* AFile) {
    return AFile->GetIsFolder() ? QStringLiteral("folder") : QStringLiteral("file") + AFile->GetExt();
}

namespace {

// A promise settled by the host operation's callbacks; a failure to start rejects it at once.
template <class Start> TVariant Settled(Tv8Context* AContext, TDocumentFile* AFile, Start AStart) {
    const TRef<Tv8PromiseResolver> resolver = AContext->NewPromiseResolver();
    const TRef<Tv8Promise> promise = resolver->GetPromise();
    // The file stays alive until its operation has answered.
    const TRef<TDocumentFile> file(AFile);
    try {
        AStart([resolver, file] { resolver->Resolve(TVariant()); },
               [resolver, file](TErrorData* AError) {
                   resolver->Reject(AError && AError->_error ? QString::fromUtf16(AError->_error) : QString());
               });
    } catch (const Exception& e) {
        resolver->Reject(e.Message());
    }
    return promise->AsVariant();
}

} // namespace

TVariant _sign(Tv8Context* AContext, TDocumentFile* AFile, const TVariant& ACertificate) {
    auto* certificate = dynamic_cast<TCertificate*>(TRecord::FromVariant(ACertificate));
    return Settled(AContext, AFile, [AFile, certificate](TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
        AFile->Sign(certificate, std::move(AOnSuccess), std::move(AOnError));
    });
}

TVariant _convert(Tv8Context* AContext, TDocumentFile* AFile, const QString& AFormat, const QString& AOutputPath) {
    return Settled(AContext, AFile, [&](TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
        AFile->Convert(AFormat, AOutputPath, std::move(AOnSuccess), std::move(AOnError));
    });
}

} // namespace TDocumentFileJS

namespace TDocumentFilesJS {

TDocumentFiles* _new(Tv8Context* AContext) {
    return ForScript(new TDocumentFiles(&Wrappers::ContextSession(AContext), nullptr, nullptr), AContext);
}

TDocumentFiles* _clone(Tv8Context* AContext, TDocumentFiles* AFiles) {
    return HandedOver(Typed<TDocumentFiles>(AFiles->CreateRecords()), AContext);
}

TDocumentFile* _add(TDocumentFiles* AFiles, const TVariant& AFileOrPath) {
    if (auto* file = dynamic_cast<TDocumentFile*>(TRecord::FromVariant(AFileOrPath))) return AFiles->Add(file);
    if (!AFileOrPath.IsString())
        Wrappers::Refuse(QStringLiteral("Invalid parameter! DocumentFiles.Add(fileOrFilePath) method accepts only file "
                                        "path or other file object as parameter."));
    const QString text = AFileOrPath.AsString();
    // A path that is there is taken from where it lies; any other text names a new entry.
    if (const QFileInfo info(text); info.isAbsolute() && (info.exists() || info.isSymLink()))
        return DocumentFilesLocal::AddPath(AFiles, text);
    return AFiles->Add(text, QString());
}

} // namespace TDocumentFilesJS
