// "__record": one record of a data class as scripts read and change it. Every member converts its
// arguments and result and calls the record model; the hidden members (two leading underscores)
// are those the generated data-class modules call.
#include "Client/script/Script.Records.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.RecordSide.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

namespace ScriptRecords {

QString Commented(const QString& AComment, const QString& ADeclaration) {
    return AComment + QStringLiteral("\r  ") + ADeclaration;
}

TVariant Typed(const TVariant& AValue, int32_t AVarType) {
    const auto type = TVarType(AVarType);
    if (AValue.VType() == type || AValue.IsNull() || AValue.IsEmpty()) return AValue;
    if (AValue.VType() == varBoolean && (type == varString || type == varUString || type == varOleStr))
        return TVariant(AValue.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F")).AsType(type);
    return AValue.AsType(type);
}

IGrantee* GranteeOf(const TVariant& AValue) {
    const TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(AValue);
    return grantee.get();
}

} // namespace ScriptRecords

namespace {

using namespace ScriptRecords;
using R = TDataRecord;

// A field index the record has; others are refused.
void CheckIndex(R* ARecord, int32_t AIndex) {
    if (AIndex < 0 || AIndex >= ARecord->FieldCount())
        throw Tv8Exception::CreateFmt(3, QStringLiteral("Invalid field index %d."), AIndex);
}

// The value a typed setter stores: bytes for a byte-array field as every member that takes bytes
// takes them, refused in the field's name; anything else as Typed converts it.
TVariant FieldValue(R* ARecord, int32_t AIndex, const TVariant& AValue, int32_t AType) {
    CheckIndex(ARecord, AIndex);
    if (TVarType(AType) != (varArray | varByte) || !AValue.IsArray()) return Typed(AValue, AType);
    const TVariant bytes = Wrappers::ScriptBytesArgument(
        AValue, Format(QStringLiteral("The field %s"), ARecord->NameOfField(AIndex)));
    if (!bytes.IsArray()) return Typed(AValue, AType);
    return bytes.ArrayElementType() == varByte ? bytes
                                               : TVarUtils::BytesToVariantArray(Wrappers::BytesView(bytes));
}

bool Flag(R* ARecord, bool (IDataClass::*AFlag)()) {
    IDataClass* cls = ARecord->GetDataClass();
    return cls && (cls->*AFlag)();
}

TGrantee* Grantee(IGrantee* AGrantee) {
    return TGranteeJS::Of(AGrantee);
}

template <class V> using TGet = std::function<V(Tv8Context*, R*)>;

// A read-only property.
template <class V> void ReadOnly(TClassTemplateT<R>* AClass, const QString& AName, TGet<V> AGet, const QString& ADesc) {
    AClass->Property<V>(AName, std::move(AGet), nullptr, ADesc);
}

// A function without arguments and result.
void Action(TClassTemplateT<R>* AClass, const QString& AName, void (*ADo)(R*), const QString& ADesc) {
    AClass->Function<void>(AName, [ADo](Tv8Context*, R* A) { ADo(A); }, ADesc);
}

void ExportState(TClassTemplateT<R>* ACls) {
    ReadOnly<TGrantee*>(ACls, QStringLiteral("creator"), [](Tv8Context*, R* A) { return Grantee(A->GetCreator()); },
                        QStringLiteral("readonly creator: Grantee"));
    ACls->Property<TGrantee*>(
        QStringLiteral("owner"), [](Tv8Context*, R* A) { return Grantee(A->GetOwner()); },
        [](Tv8Context*, R* A, TGrantee* const& AOwner) { A->SetOwner(AOwner); }, QStringLiteral("owner: Grantee"));
    ReadOnly<TGrantee*>(ACls, QStringLiteral("modifier"), [](Tv8Context*, R* A) { return Grantee(A->GetModifier()); },
                        QStringLiteral("readonly modifier: Grantee"));
    ReadOnly<TRemarks*>(ACls, QStringLiteral("notes"), [](Tv8Context*, R* A) { return A->GetRemarks(); },
                        QStringLiteral("readonly notes: Notes"));
    ReadOnly<TDataRecord*>(ACls, QStringLiteral("masterRecord"), [](Tv8Context*, R* A) { return A->GetMasterRecord(); },
                           QStringLiteral("readonly masterRecord: __Record"));
    ReadOnly<bool>(ACls, QStringLiteral("notAccessed"), [](Tv8Context*, R* A) { return A->AccessStatus() == 0; },
                   QStringLiteral("readonly notAccessed: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isAccessed"), [](Tv8Context*, R* A) { return A->AccessStatus() == 1; },
                   QStringLiteral("readonly isAccessed: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isAccessedButModified"),
                   [](Tv8Context*, R* A) { return A->AccessStatus() == 2; },
                   QStringLiteral("readonly isAccessedButModified: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isNew"), [](Tv8Context*, R* A) { return A->IsNew(); },
                   QStringLiteral("readonly isNew: boolean"));
    ACls->Property<bool>(
        QStringLiteral("isModified"), [](Tv8Context*, R* A) { return A->IsModified(); },
        [](Tv8Context*, R* A, const bool& V) { A->SetModified(V); }, QStringLiteral("isModified: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isChanged"), [](Tv8Context*, R* A) { return A->IsChanged(); },
                   Commented(QStringLiteral("/*isChanged => isNew or isModified*/"),
                             QStringLiteral("readonly isChanged: boolean")));
    ReadOnly<bool>(ACls, QStringLiteral("isDeleted"), [](Tv8Context*, R* A) { return A->IsDeleted(); },
                   QStringLiteral("readonly isDeleted: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isEditing"), [](Tv8Context*, R* A) { return A->IsEditing(); },
                   QStringLiteral("readonly isEditing: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isFilesChangedLocally"),
                   [](Tv8Context*, R* A) { return A->IsFilesChangedLocally(); },
                   Commented(QStringLiteral("/*isFilesChangedLocally => checks for files changes regardless of "
                                            "whether they are checked out or not*/"),
                             QStringLiteral("isFilesChangedLocally: boolean")));
    ReadOnly<bool>(ACls, QStringLiteral("isLocked"), [](Tv8Context*, R* A) { return A->IsExclusivelyLocked(); },
                   QStringLiteral("readonly isLocked: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isFinalized"), [](Tv8Context*, R* A) { return A->IsFinalized(); },
                   QStringLiteral("readonly isFinalized: boolean"));
    const struct {
        const char* Name;
        bool (IDataClass::*Flag)();
    } flags[] = {{"isDocument", &IDataClass::IsDocumentClass},        {"isCustomClass", &IDataClass::IsCustomClass},
                 {"isMemoryClass", &IDataClass::IsMemoryClass},       {"hasSecurity", &IDataClass::HasSecurity},
                 {"hasDetails", &IDataClass::HasDetails},             {"hasRecordIntegrity", &IDataClass::HasRecordIntegrity},
                 {"hasFileIntegrity", &IDataClass::HasFileIntegrity}};
    for (const auto& flag : flags) {
        const QString name = QLatin1String(flag.Name);
        ReadOnly<bool>(ACls, name, [test = flag.Flag](Tv8Context*, R* A) { return Flag(A, test); },
                       QStringLiteral("readonly ") + name + QStringLiteral(": boolean"));
    }
    ACls->Function<bool>(QStringLiteral("checkIntegrity"), [](Tv8Context*, R* A) { return A->CheckIntegrity(); },
                         QStringLiteral("checkIntegrity(): boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("logsChanges"),
                   [](Tv8Context*, R* A) { return Flag(A, &IDataClass::IsLoggingChanges); },
                   QStringLiteral("readonly logsChanges: boolean"));
}

void ExportChanges(TClassTemplateT<R>* ACls) {
    Action(ACls, QStringLiteral("save"), [](R* A) { A->Save(); }, QStringLiteral("save(): void"));
    // The record model belongs to the main thread: the pooled call hands the save to its next
    // turn and waits there, so that no pool thread touches the record.
    ACls->Function<void>(
        QStringLiteral("saveAsync"),
        [](Tv8Context*, R* A) { TMainThread::Synchronize([record = TRef<R>(A)] { record->Save(); }); },
        QStringLiteral("saveAsync(): Promise"), true);
    Action(ACls, QStringLiteral("delete"), [](R* A) { A->Delete(); }, QStringLiteral("delete(): void"));
    Action(ACls, QStringLiteral("detach"), [](R* A) { (void)A->Detach(); }, QStringLiteral("detach(): void"));
    ACls->Function<void, TVariant>(
        QStringLiteral("copyFrom"),
        [](Tv8Context*, R* A, const TVariant& ASource) {
            TRecord* source = TRecord::FromVariant(ASource);
            if (!source) throw Tv8Exception(3, QStringLiteral("Invalid parameter! copyFrom(source) takes a record."));
            A->Copy(source);
        },
        QStringLiteral("copyFrom( source: __Record ): void"));
    Action(ACls, QStringLiteral("cancel"), [](R* A) { A->Cancel(); }, QStringLiteral("cancel(): void"));
    Action(ACls, QStringLiteral("lock"), [](R* A) { A->ExclusiveLock(true); }, QStringLiteral("lock(): void"));
    Action(ACls, QStringLiteral("unlock"), [](R* A) { A->ExclusiveUnlock(); }, QStringLiteral("unlock(): void"));
    Action(ACls, QStringLiteral("markAsRead"), [](R* A) { A->MarkAsRead(); }, QStringLiteral("markAsRead(): void"));
    Action(ACls, QStringLiteral("markAsUnRead"), [](R* A) { A->MarkAsUnRead(); },
           QStringLiteral("markAsUnRead(): void"));
    Action(ACls, QStringLiteral("initAutoGeneratedValues"), [](R* A) { A->GenerateAutoGeneratedValues(); },
           QStringLiteral("initAutoGeneratedValues(): void"));
}

void ExportRights(TClassTemplateT<R>* ACls) {
    ACls->Function<bool, QString>(
        QStringLiteral("checkRight"),
        [](Tv8Context*, R* A, const QString& ARight) { return A->CheckRightSilent(ARight, false); },
        QStringLiteral("checkRight( right: string ): boolean"));
    ReadOnly<std::vector<TDataRecordRightJS*>>(ACls, QStringLiteral("rights"),
                                               [](Tv8Context*, R* A) { return TDataRecordJS::rights(A); },
                                               QStringLiteral("readonly rights: __recordRight[]"));
    ReadOnly<std::vector<TRightJS*>>(ACls, QStringLiteral("availableRights"),
                                     [](Tv8Context*, R* A) { return TDataRecordJS::availableRights(A); },
                                     QStringLiteral("readonly availableRights: Right[]"));
    ReadOnly<QStringList>(ACls, QStringLiteral("maximumRight"),
                          [](Tv8Context*, R* A) { return TDataRecordJS::maximumRight(A); },
                          QStringLiteral("readonly maximumRight: string[]"));
    ACls->Function<void, TVariant, TVariant, TVariant>(
        QStringLiteral("grantRights"),
        [](Tv8Context*, R* A, const TVariant& AGrantee, const TVariant& AAllow, const TVariant& ADeny) {
            TDataRecordJS::grantRights(A, GranteeOf(AGrantee), AAllow, ADeny);
        },
        QStringLiteral("grantRights( grantee: Grantee, allow: string[], deny: string[] ): void"));
    ACls->Function<void, TVariant>(
        QStringLiteral("revokeRights"),
        [](Tv8Context*, R* A, const TVariant& AGrantee) { TDataRecordJS::revokeRights(A, GranteeOf(AGrantee)); },
        QStringLiteral("revokeRights( grantee: Grantee ): void"));
}

void ExportValues(TClassTemplateT<R>* ACls) {
    ACls->Function<TVariant, int32_t>(QStringLiteral("__getV"), [](Tv8Context*, R* A, const int32_t& AIndex) {
        CheckIndex(A, AIndex);
        return A->GetValueByIndex(AIndex);
    });
    ACls->Function<void, int32_t, TVariant, int32_t>(
        QStringLiteral("__setV"),
        [](Tv8Context*, R* A, const int32_t& AIndex, const TVariant& AValue, const int32_t& AType) {
            A->SetValueByIndex(AIndex, FieldValue(A, AIndex, AValue, AType));
        });
    ACls->Function<void, int32_t, TVariant, int32_t>(
        QStringLiteral("__isetV"),
        [](Tv8Context*, R* A, const int32_t& AIndex, const TVariant& AValue, const int32_t& AType) {
            A->InternalSetValueByIndex(AIndex, FieldValue(A, AIndex, AValue, AType), true);
        });
    ACls->Function<TDataRecord*, int32_t>(QStringLiteral("__getL"), [](Tv8Context*, R* A, const int32_t& AIndex) {
        CheckIndex(A, AIndex);
        return A->GetLookupValue(AIndex);
    });
    ACls->Function<void, int32_t, TVariant>(
        QStringLiteral("__setL"), [](Tv8Context*, R* A, const int32_t& AIndex, const TVariant& ARecord) {
            CheckIndex(A, AIndex);
            A->SetLookupValue(AIndex, dynamic_cast<TDataRecord*>(TRecord::FromVariant(ARecord)));
        });
    ACls->Function<TDataRecords*, int32_t>(QStringLiteral("__getD"), [](Tv8Context*, R* A, const int32_t& AIndex) {
        TDataRecordDetailRelations* relations = A->GetDetailRelations();
        if (!relations || AIndex < 0 || AIndex >= relations->Count()) return static_cast<TDataRecords*>(nullptr);
        return relations->Get(AIndex)->Records();
    });
    ACls->Function<TDataRecordFieldJS*, TVariant>(
        QStringLiteral("getField"),
        [](Tv8Context*, R* A, const TVariant& AField) { return TDataRecordJS::getField(A, AField); },
        QStringLiteral("getField( fieldIndexOrName: string | number ): __record_field"));
}

void ExportDocument(TClassTemplateT<R>* ACls) {
    Action(ACls, QStringLiteral("checkOut"), [](R* A) { A->CheckOut(); }, QStringLiteral("checkOut(): void"));
    Action(ACls, QStringLiteral("undoCheckOut"), [](R* A) { A->UndoCheckOut(); },
           QStringLiteral("undoCheckOut(): void"));
    ACls->Function<void, TVariant, TVariant, TVariant>(
        QStringLiteral("checkIn"),
        [](Tv8Context*, R* A, const TVariant& AComment, const TVariant& AMajor, const TVariant& AMinor) {
            A->CheckIn(V2Int(AMajor, -1), V2Int(AMinor, -1), V2Str(AComment));
        },
        QStringLiteral("checkIn( comment?: string, versionMajor?: number | -1, versionMinor?: number | -1 ): void"));
    Action(ACls, QStringLiteral("finalize"), [](R* A) { A->Finalize(); }, QStringLiteral("finalize(): void"));
    Action(
        ACls, QStringLiteral("revertoToThis"),
        [](R* A) {
            auto* version = dynamic_cast<TDataRecordVersion*>(A);
            if (!version) throw Exception(QStringLiteral("Pethod revertoToThis() exists only on RecordVersion object."));
            version->RevertToThisVersion();
        },
        QStringLiteral("revertoToThis(): void"));
    ACls->Function<void, QString>(
        QStringLiteral("export"),
        [](Tv8Context*, R* A, const QString& APath) {
            A->ExportData(APath, TDataRecordExportOption::dreoExportFiles | TDataRecordExportOption::dreoExportDetails);
        },
        QStringLiteral("export(path: string): void"));
    ACls->Function<void, QString>(
        QStringLiteral("import"), [](Tv8Context*, R* A, const QString& APath) { A->ImportData(APath, A->IsNew(), true); },
        QStringLiteral("import(path: string): void"));
    ReadOnly<bool>(ACls, QStringLiteral("canFinalize"), [](Tv8Context*, R* A) { return A->CanFinalize(); },
                   QStringLiteral("readonly canFinalize: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isCheckedOut"), [](Tv8Context*, R* A) { return A->IsCheckedOut(); },
                   QStringLiteral("readonly isCheckedOut: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isCheckedOutByMe"), [](Tv8Context*, R* A) { return A->IsCheckedOutByMe(); },
                   QStringLiteral("readonly isCheckedOutByMe: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isCheckedOutNOTByMe"),
                   [](Tv8Context*, R* A) { return A->IsCheckedOutNOTByMe(); },
                   QStringLiteral("readonly isCheckedOutNOTByMe: boolean"));
    ReadOnly<TGrantee*>(ACls, QStringLiteral("checkedOutBy"), [](Tv8Context*, R* A) { return Grantee(A->CheckoutUser()); },
                        QStringLiteral("readonly checkedOutBy: Grantee"));
    ReadOnly<bool>(ACls, QStringLiteral("canCheckOut"), [](Tv8Context*, R* A) { return A->CanCheckOut(); },
                   QStringLiteral("readonly canCheckOut: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("canCheckUndoOut"), [](Tv8Context*, R* A) { return A->CanCheckUndoOut(); },
                   QStringLiteral("readonly canCheckUndoOut: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("canCheckIn"), [](Tv8Context*, R* A) { return A->CanCheckIn(); },
                   QStringLiteral("readonly canCheckIn: boolean"));
    // The file list of a document whose files the user may reach ("fa", as the model's own file
    // operations check it); other records have none.
    ReadOnly<TDocumentFiles*>(
        ACls, QStringLiteral("files"),
        [](Tv8Context*, R* A) {
            const bool reachable = Flag(A, &IDataClass::IsDocumentClass) && A->CheckRightSilent(QStringLiteral("fa"), true);
            if (!reachable) return static_cast<TDocumentFiles*>(nullptr);
            // A stored document's files are read on the first look, as its length and entries are.
            TDocumentFiles* files = A->Files();
            if (!files->IsOpened()) files->Open();
            return files;
        },
        QStringLiteral("readonly files: DocumentFiles"));
    ReadOnly<TGrantee*>(ACls, QStringLiteral("versionCreator"),
                        [](Tv8Context*, R* A) { return Grantee(A->VersionCreator()); },
                        QStringLiteral("readonly versionCreator: Grantee"));
    ReadOnly<Tv8DateTime>(ACls, QStringLiteral("versionDate"),
                          [](Tv8Context*, R* A) { return Tv8DateTime{A->VersionDate()}; },
                          QStringLiteral("readonly versionDate: Date"));
    ReadOnly<int32_t>(ACls, QStringLiteral("versionMajor"), [](Tv8Context*, R* A) { return A->VersionMajor(); },
                      QStringLiteral("readonly versionMajor: number"));
    ReadOnly<int32_t>(ACls, QStringLiteral("versionMinor"), [](Tv8Context*, R* A) { return A->VersionMinor(); },
                      QStringLiteral("readonly versionMinor: number"));
    ReadOnly<TDataRecords*>(ACls, QStringLiteral("versions"),
                            [](Tv8Context*, R* A) -> TDataRecords* { return A->Versions(); },
                            QStringLiteral("readonly versions: __Records"));
    ReadOnly<std::vector<TLogChange*>>(
        ACls, QStringLiteral("changes"),
        [](Tv8Context*, R* A) {
            std::vector<TLogChange*> entries;
            TLogChanges* log = A->GetLogChanges();
            for (int32_t i = 0; log && i < log->Count(); ++i)
                entries.push_back(log->Get(i));
            return entries;
        },
        QStringLiteral("readonly changes: LogChange[]"));
}

// An assignment to a name that is neither a field of the record's class nor a member of the record
// classes would only add a property that nothing saves: the script hears which class lacks which
// field instead, and nothing is stored. Only the bridge's guard calls it, for such names alone.
int32_t RefuseUnknownField(ExternalObject AObject, const char16_t* AName, void* AContextData, void*) {
    auto* context = static_cast<Tv8Context*>(AContextData);
    if (!context || !AObject || !AName) return 0;
    v8_members::Guard(context, [&] {
        IDataClass* cls = v8_members::Holder<R>(AObject)->GetDataClass();
        QString name = cls ? cls->GetJSName() : QString();
        if (name.isEmpty() && cls) name = cls->GetName();
        context->ThrowException(
            4, Format(QStringLiteral("%s has no field '%s'."), name, QString::fromUtf16(AName)), false);
    });
    return 1;
}

const TClassTemplateAddGuardData SUnknownFieldGuard{&RefuseUnknownField, nullptr};

} // namespace

void ExportRecordClasses(TScriptExport& AExport) {
    auto* cls = AExport.Class<R>(QStringLiteral("__record"));
    cls->New<TDataClassJS*>([](Tv8Context* AContext, const QString& AClassName, V8Persistent,
                               TDataClassJS* const& ADataClass) {
        TDataClass* dataClass = ADataClass ? ADataClass->DataClass() : nullptr;
        if (!dataClass)
            throw EAssertionFailed(
                Format(QStringLiteral("Cannot create %s record object because Data Class parameter is missing!"),
                       AClassName));
        TSession& session = Wrappers::ContextSession(AContext);
        auto* record = ForScript(new TDataRecord(&session, dataClass, nullptr), AContext);
        // The record takes part in the open transaction scope, and in none outside one.
        ITransaction* scope = session.fScopeTransaction.get();
        if (scope && scope->InTransaction()) record->SetTransaction(scope);
        record->InitDefaultValues();
        return record;
    });
    // Scripts make records by the thousand: their accessors are made once, on the prototype.
    cls->AccessorsOnPrototype();
    // A misspelt field is refused, not kept as a property of the script object alone.
    v8_class_template_add_guard(cls->_isolate, cls->_class_data._template, &SUnknownFieldGuard);
    ExportState(cls);
    ExportChanges(cls);
    ExportRights(cls);
    ExportValues(cls);
    ExportDocument(cls);
}
