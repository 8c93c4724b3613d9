// The classes that belong to records: a record's notes ("Note", "Notes"), change-log entries and
// their sets ("__log", "__logs") and users and groups with their sets ("__grantee",
// "__grantees").
#include "Client/script/Script.Records.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.RecordSide.h"

#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Remarks.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.JS.h"
#include "Common/Common.Utils.h"

namespace {

using namespace ScriptRecords;

// A position inside the set, else none.
template <class T, class S> T* At(S* ASet, int32_t AIndex) {
    return AIndex >= 0 && AIndex < ASet->Count() ? ASet->Get(AIndex) : nullptr;
}

void ExportNotes(TScriptExport& AExport) {
    auto* note = AExport.Class<TRemark>(QStringLiteral("Note"));
    note->New([](Tv8Context*, const QString&, V8Persistent) -> TRemark* { TRemarkJS::_new(); });
    note->Property<TGrantee*>(
        QStringLiteral("creator"), [](Tv8Context*, TRemark* A) { return TGranteeJS::Of(A->GetCreator()); }, nullptr,
        QStringLiteral("readonly creator: Grantee"));
    note->Property<QString>(
        QStringLiteral("text"), [](Tv8Context*, TRemark* A) { return A->GetRemarkAsText(); }, nullptr,
        QStringLiteral("readonly text: string"));
    note->Property<Tv8DateTime>(
        QStringLiteral("remarkDate"), [](Tv8Context*, TRemark* A) { return Tv8DateTime{A->GetRemarkDate()}; }, nullptr,
        QStringLiteral("readonly remarkDate: Date"));
    note->Function<void>(QStringLiteral("save"), [](Tv8Context*, TRemark* A) { A->Save(); },
                         QStringLiteral("save(): void"));
    note->Function<void>(QStringLiteral("delete"), [](Tv8Context*, TRemark* A) { A->Delete(); },
                         QStringLiteral("delete(): void"));

    auto* notes = AExport.Class<TRemarks>(QStringLiteral("Notes"));
    notes->New([](Tv8Context*, const QString&, V8Persistent) -> TRemarks* { TRemarksJS::_new(); });
    notes->Function<TRemark*, QString>(
        QStringLiteral("add"),
        [](Tv8Context*, TRemarks* A, const QString& AText) {
            TRemark* remark = A->Add();
            remark->SetRemarkAsText(AText);
            remark->Save();
            return remark;
        },
        QStringLiteral("add(text: string): Note"));
    notes->IndexedProperty<TRemark*>(
        [](Tv8Context*, TRemarks* A, int32_t AIndex) { return At<TRemark>(A, AIndex); }, nullptr,
        [](Tv8Context*, TRemarks* A) { return A->Count(); },
        [](Tv8Context*, TRemarks* A, int32_t AIndex) {
            if (AIndex >= 0 && AIndex < A->Count()) A->Delete(AIndex);
        },
        QStringLiteral("[Symbol.iterator](): Iterator<Note>"));
    notes->Iterable();
    notes->TypeDefine(QStringLiteral("readonly length: number"));
}

void ExportLogs(TScriptExport& AExport) {
    auto* log = AExport.Class<TLogChange>(QStringLiteral("__log"));
    log->New<QString, QString, QString, QString, TVariant>(
        [](Tv8Context* AContext, const QString&, V8Persistent, const QString& AAction, const QString& ALabel,
           const QString& ARecordClass, const QString& ARecordId, const TVariant& AAttributes) {
            return TLogChangeJS::_new(AContext, AAction, ALabel, ARecordClass, ARecordId, AAttributes);
        },
        QStringLiteral("constructor(action: string, label: string, recordClass: string, recordId: string, attributes: "
                       "Attribute[] | AttributeIntf[])"));
    log->Inherits(AExport.Class<TDataRecord>(QStringLiteral("__record")));
    log->Property<std::vector<TRef<Tv8JsObject>>>(
        QStringLiteral("attributes"),
        [](Tv8Context* AContext, TLogChange* A) {
            std::vector<TRef<Tv8JsObject>> entries;
            // An entry without attributes has none to parse.
            if (V2Str(A->GetValueByName(QStringLiteral("RATTRS"))).isEmpty()) return entries;
            ILogAttributes* attributes = A->ChangedAttributes();
            for (int32_t i = 0; attributes && i < attributes->Count(); ++i) {
                const TRef<IAttribute> attribute = attributes->Get(i);
                const TRef<Tv8JsObject> entry = AContext->NewObject();
                entry->Set<QString>(QStringLiteral("name"), attribute->GetName());
                entry->Set<TVariant>(QStringLiteral("value"), attribute->GetValue());
                entry->Set<TVariant>(QStringLiteral("oldValue"), attribute->GetOldValue());
                entries.push_back(entry);
            }
            return entries;
        },
        nullptr, QStringLiteral("readonly attributes: any[]"));
    log->Property<std::vector<TLogChange*>>(
        QStringLiteral("details"),
        [](Tv8Context*, TLogChange* A) {
            std::vector<TLogChange*> entries;
            TLogChanges* details = A->DetailChanges();
            for (int32_t i = 0; details && i < details->Count(); ++i)
                entries.push_back(details->Get(i));
            return entries;
        },
        nullptr, QStringLiteral("readonly details: __log[]"));

    auto* logs = AExport.Class<TLogChanges>(QStringLiteral("__logs"));
    logs->New([](Tv8Context*, const QString& AClassName, V8Persistent) -> TLogChanges* {
        TLogChangesJS::_new(AClassName);
    });
    logs->Inherits(AExport.Class<TDataRecords>(QStringLiteral("__records")));
    logs->IndexedProperty<TLogChange*>(
        [](Tv8Context*, TLogChanges* A, int32_t AIndex) { return At<TLogChange>(A, AIndex); }, nullptr,
        [](Tv8Context*, TLogChanges* A) { return A->Count(); }, nullptr);
}

void ExportGrantee(TScriptExport& AExport) {
    using G = TGrantee;
    auto* cls = AExport.Class<G>(QStringLiteral("__grantee"));
    cls->New([](Tv8Context*, const QString&, V8Persistent) -> G* { TGranteeJS::_new(); });
    cls->Inherits(AExport.Class<TDataRecord>(QStringLiteral("__record")));
    const auto flag = [cls](const char* AName, bool (*AGet)(G*)) {
        const QString name = QLatin1String(AName);
        cls->Property<bool>(
            name, [AGet](Tv8Context*, G* A) { return AGet(A); }, nullptr,
            QStringLiteral("readonly ") + name + QStringLiteral(": boolean"));
    };
    flag("isGroup", [](G* A) { return A->IsGroup(); });
    flag("isRoot", [](G* A) { return A->IsRoot(); });
    flag("isAdministrator", [](G* A) { return A->IsAdministrator(); });
    flag("isDeveloper", [](G* A) { return A->IsDeveloper(); });
    // A grantee's JSON holds its own data: its groups and members are other grantees, loaded anew
    // at each step, whose groups and members lead on without end.
    cls->OutOfJson({QStringLiteral("members"), QStringLiteral("memberOf")});
    cls->Property<TGrantees*>(
        QStringLiteral("members"), [](Tv8Context*, G* A) -> TGrantees* { return A->GetGranteeMembers(); }, nullptr,
        QStringLiteral("readonly members: Grantees"));
    cls->Property<TGrantees*>(
        QStringLiteral("memberOf"), [](Tv8Context*, G* A) -> TGrantees* { return A->GetGranteeMemberOf(); }, nullptr,
        QStringLiteral("readonly memberOf: Grantees"));
    cls->Function<bool, TVariant>(
        QStringLiteral("isMemberOf"),
        [](Tv8Context*, G* A, const TVariant& AGroup) { return TGranteeJS::_is_member_of(A, AGroup); },
        QStringLiteral("isMemberOf( group: string | Grantee ): boolean"));
    cls->Function<void, QString>(
        QStringLiteral("resetPassword"),
        [](Tv8Context* C, G* A, const QString& APassword) { TGranteeJS::_reset_password(C, A, APassword); },
        QStringLiteral("resetPassword(newPassword: string): void"));
    cls->StaticProperty<G*>(
        QStringLiteral("everyone"), [](Tv8Context* C) { return TGranteeJS::_get_everyone(C); }, nullptr,
        QStringLiteral("static readonly everyone: Grantee"));
    cls->StaticProperty<G*>(
        QStringLiteral("dev"), [](Tv8Context* C) { return TGranteeJS::_get_dev(C); }, nullptr,
        QStringLiteral("static readonly dev: Grantee"));
    cls->StaticProperty<G*>(
        QStringLiteral("admin"), [](Tv8Context* C) { return TGranteeJS::_get_admin(C); }, nullptr,
        QStringLiteral("static readonly admin: Grantee"));
}

void ExportGrantees(TScriptExport& AExport) {
    using S = TGrantees;
    auto* cls = AExport.Class<S>(QStringLiteral("__grantees"));
    cls->New([](Tv8Context*, const QString&, V8Persistent) -> S* { TGranteesJS::_new(); });
    cls->Inherits(AExport.Class<TDataRecords>(QStringLiteral("__records")));
    cls->Function<S*>(QStringLiteral("__clone"), [](Tv8Context* C, S* A) { return TGranteesJS::_clone(C, A); });
    cls->Function<TGrantee*, TVariant>(QStringLiteral("append"), [](Tv8Context*, S* A, const TVariant& AValue) {
        TGrantee* grantee = TGranteeJS::Of(GranteeOf(AValue));
        if (!grantee) throw Tv8Exception(3, QStringLiteral("Invalid parameter! append(grantee) takes a grantee object."));
        static_cast<TRecords*>(A)->Append(grantee, false, false, true);
        return grantee;
    });
    cls->Function<TGrantee*, TVariant, QString>(
        QStringLiteral("add"),
        [](Tv8Context*, S* A, const TVariant& ANameOrGrantee, const QString& ALabel) {
            return TGranteesJS::_add(A, ANameOrGrantee, ALabel);
        },
        QStringLiteral("add( nameOrGrantee: string | Grantee, label?: string ): Grantee"));
    cls->Function<void, TVariant>(QStringLiteral("delete"), [](Tv8Context*, S*, const TVariant&) { TGranteesJS::_delete(); });
    cls->IndexedProperty<TGrantee*>(
        [](Tv8Context*, S* A, int32_t AIndex) { return At<TGrantee>(A, AIndex); }, nullptr,
        [](Tv8Context*, S* A) { return A->Count(); }, [](Tv8Context*, S*, int32_t) { TGranteesJS::_delete(); });
    cls->TypeDefines(JSGenerate_ClassArrayManipulationMethodsTypeDefines(
        QStringLiteral("__grantee"),
        {QStringLiteral("add"), QStringLiteral("findRecursive"), QStringLiteral("forEachRecursive")}));
}

} // namespace

void ExportGranteeClasses(TScriptExport& AExport) {
    ExportNotes(AExport);
    ExportLogs(AExport);
    ExportGrantee(AExport);
    ExportGrantees(AExport);
}
