// The references between data classes as the server keeps them in SYS$DEPENDENCY: a lookup, a
// master and its details, a base and its derived class.
#include "Client/model/Client.DataClass.Dependencies.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.ScriptNames.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Keeps the links between one data class and others as record rows, reads them through the session
// and sends row edits back. A class holds one list per relation, made and opened on first use, and
// each row finds the class it refers to by name on demand and remembers it. Saving a row passes
// through BeforeSave, which hands the whole row to the session, which calls the server inside a
// transaction. Unloading follows only the links that rows have already resolved. The lists share
// one field list, loaded once.
const QString SDependenciesFile = QStringLiteral("dependencys.fields");

// Holds the shared field list for the rest of the program.
struct TDependencyFieldsHolder {
    TClassFields* Fields = nullptr;
    ~TDependencyFieldsHolder() {
        // Drops the reference that DependencyFields took; with no call to it, Fields is still null
        // and nothing is released.
        if (Fields) TClassFields::ReleaseAndNil(Fields);
    }
};

} // namespace

TClassFields* DependencyFields() {
    static TDependencyFieldsHolder holder;
    if (!holder.Fields) {
        // The unique_ptr owns the list until loading has succeeded. If LoadFromFile throws, the
        // list is freed, holder.Fields stays null and the next call tries again.
        auto fields = std::make_unique<TClassFields>(QStringLiteral("SYS$DEPENDENCY"), true);
        fields->LoadFromFile(Environment().fAppDir + SDependenciesFile);
        fields->__AddRef();
        holder.Fields = fields.release();
    }
    return holder.Fields;
}

// ---------------------------------------------------------------------------------------------
// TDataClassDependency

TDataClassDependency::TDataClassDependency(TSession* ASession, TClassFields* AFields,
                                           TDataClassTypes::DependencyRelation ARelation, TRecords* ARecords)
    : TRecord(ASession, AFields, ARecords), fRelation(ARelation) {}

TSession* TDataClassDependency::ClientSession() const {
    return static_cast<TSession*>(fSession);
}

TRef<TRecord> TDataClassDependency::CreateRecord() {
    return TRef<TRecord>(new TDataClassDependency(ClientSession(), fFields, fRelation, fRecords));
}

// A column missing from the field list reads as empty text, because the negative index is caught
// before Value, which does no range check of its own.
QString TDataClassDependency::Text(const char* AName) const {
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at < 0 ? QString() : V2Str(Value(at));
}

int32_t TDataClassDependency::GetPosition() {
    const int32_t at = IndexOfField(QStringLiteral("POS"));
    return at < 0 ? 0 : V2Int(Value(at), 0);
}

// A missing column gives type 0. The stored number is cast as it is, without a check against the
// enumerators.
TDataClassTypes::DependencyType TDataClassDependency::GetType() {
    const int32_t at = IndexOfField(QStringLiteral("REF_TYPE"));
    return TDataClassTypes::DependencyType(at < 0 ? 0 : V2Int(Value(at), 0));
}

void TDataClassDependency::SetType(TDataClassTypes::DependencyType Value) {
    SetValueByName(QStringLiteral("REF_TYPE"), TVariant(int32_t(Value)));
}

// The source class belongs to the list, not to the row, so a row outside a TDataClassDependencys
// has none and gets null.
TDataClass* TDataClassDependency::GetSrcDataClassObject() const {
    auto* list = dynamic_cast<TDataClassDependencys*>(fRecords);
    return list ? list->DataClass() : nullptr;
}

TDataClass* TDataClassDependency::ResolvedRefDataClass() const {
    if (!fResolved || !fDataClass) return nullptr;
    // The remembered pointer counts only while the session's class list still contains it.
    // DataClassesIfCreated keeps this check from creating that list merely to look.
    TDataClasses* classes = ClientSession()->DataClassesIfCreated();
    return classes && classes->IndexOf(fDataClass) >= 0 ? fDataClass : nullptr;
}

TRef<IDataClass> TDataClassDependency::GetRefDataClassObject() {
    const QString name = GetRefDataClass();
    // The name in the row may have changed since the last lookup, so the remembered class is
    // reused only if its name still matches, ignoring case. If the row went from Orders to
    // Clients, the comparison fails and ClassByName runs again. A lookup that found nothing is
    // also repeated, since ResolvedRefDataClass returns null for it.
    if (TDataClass* kept = ResolvedRefDataClass(); kept && kept->GetName().compare(name, Qt::CaseInsensitive) == 0)
        return TRef<IDataClass>(kept);
    fDataClass = ClientSession()->GetDataClasses()->ClassByName(name);
    fResolved = true;
    return TRef<IDataClass>(fDataClass);
}

void TDataClassDependency::Save() {
    // Lets callers save without opening an edit first; an edit already open is used as it is.
    if (!IsEditing()) Edit();
    TRecord::Save();
}

void TDataClassDependency::BeforeSave(bool& AContinue) {
    TRecord::BeforeSave(AContinue);
    // Returning early here or below leaves AContinue as it was: it skips the server request but
    // does not stop the save.
    if (!AContinue || !IsChanged()) return;
    // The record's save marks an unchanged row modified before it asks: only changed values count.
    bool changed = IsNew();
    for (int32_t i = 0; !changed && i < FieldCount(); ++i)
        changed = GetValueIsChangedByIndex(i);
    // A new row is sent even with no changed flag. An existing row needs at least one: with only
    // POS changed it is sent, with all flags false it is not.
    if (!changed) return;
    const TRef<IDataClass> source(GetSrcDataClassObject());
    const TRef<IDataClass> referenced = GetRefDataClassObject();
    // The request carries the full row, not just the changed values, so the referenced class is
    // resolved even when another column was edited.
    ClientSession()->DataClassDependencyEdit(GetLabel(), GetJSName(), source.get(), GetSrcField(), referenced.get(),
                                             GetRefField(), GetType(), fRelation, GetPosition());
}

// ---------------------------------------------------------------------------------------------
// TDataClassDependencys

TDataClassDependencys::TDataClassDependencys(TSession* ASession, TDataClass* ADataClass,
                                             TDataClassTypes::DependencyRelation ARelation)
    : TRecords(ASession, DependencyFields()), fClientSession(ASession), fDataClass(ADataClass),
      fRelation(ARelation) {}

TDataClassDependencys::~TDataClassDependencys() {
    // The rows go before the field list they were made over.
    Clear();
}

void TDataClassDependencys::Open() {
    if (IsOpened()) return;
    // A class that is new, or new and deleted, is not asked about on the server; its list simply
    // opens without a read.
    if (fDataClass && !fDataClass->IsNew() && !fDataClass->IsNewDeleted()) {
        // The rows are read before the old ones are cleared, so a failing request leaves the
        // list's content untouched.
        TRef<IData> rows = fClientSession->DataClassDependencysRead(fDataClass, fRelation);
        LockEvents_();
        {
            // The guard balances the lock counter even if Clear or Load throws, and its block ends
            // before TRecords::Open, which therefore runs without this lock.
            const TScopeGuard restore([&] { UnlockEvents(); });
            Clear();
            if (rows) Load(rows.get());
        }
    }
    TRecords::Open();
}

TRef<TRecords> TDataClassDependencys::CreateRecords() {
    return TRef<TRecords>(new TDataClassDependencys(fClientSession, fDataClass, fRelation));
}

TRef<TRecord> TDataClassDependencys::CreateRecord() {
    return TRef<TRecord>(new TDataClassDependency(fClientSession, fFields, fRelation, this));
}

void TDataClassDependencys::Assign(TRecords* ASource) {
    // A null source passes through to the base; a set of another kind is refused before anything
    // is changed.
    if (ASource && !dynamic_cast<TDataClassDependencys*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataClassDependencys"));
    TRecords::Assign(ASource);
}

TRef<IDataClassDependency> TDataClassDependencys::Get(int32_t AIndex) {
    return TRef<IDataClassDependency>(RowAt(AIndex));
}

TRef<IDataClassDependency> TDataClassDependencys::GetByName(const QString& AName) {
    // The first row in list order wins when several names differ only in case; no match gives an
    // empty reference.
    for (int32_t i = 0; i < Count(); ++i)
        if (TDataClassDependency* row = RowAt(i); row->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return TRef<IDataClassDependency>(row);
    return {};
}

TRef<IDataClass> TDataClassDependencys::GetDataClass() const {
    return TRef<IDataClass>(fDataClass);
}

// ---------------------------------------------------------------------------------------------
// The dependency lists of a class and its unloading from the script engine

namespace {
TDataClassDependencys* OpenedDependencies(TRef<TRecords>& AList, TSession* ASession, TDataClass* AClass,
                                          TDataClassTypes::DependencyRelation ARelation) {
    if (!AList) {
        TRef<TRecords> made(new TDataClassDependencys(ASession, AClass, ARelation));
        // The list is stored only after Open succeeds, so a failed read leaves the slot empty and
        // the next call starts afresh. The cast below relies on the slot holding nothing but lists
        // made here.
        made->Open();
        AList = made;
    }
    return static_cast<TDataClassDependencys*>(AList.get());
}

// The class and, depth first, every class that its rows of dependants have resolved; each once.
void CollectDependants(TDataClass* AClass, std::vector<TRef<TDataClass>>& AList) {
    TDataClassDependencys* rows = AClass->DependantsList();
    for (int32_t i = 0; i < rows->Count(); ++i) {
        // Rows whose class was never looked up are skipped, so collecting does not resolve further
        // classes, though DependantsList may still read rows from the server.
        TDataClass* dependant = rows->RowAt(i)->ResolvedRefDataClass();
        if (!dependant) continue;
        const bool listed = std::any_of(AList.begin(), AList.end(),
                                        [&](const TRef<TDataClass>& AListed) { return AListed.get() == dependant; });
        if (listed) continue;
        // Must come before the recursion: with A and B depending on each other, B finds A already
        // listed and the walk ends. The caller therefore puts the starting class in the list
        // first.
        AList.emplace_back(dependant);
        CollectDependants(dependant, AList);
    }
}
} // namespace

TDataClassDependencys* TDataClass::DependantsList() {
    return OpenedDependencies(fClassesDependOnMe, fClientSession, this, TDataClassTypes::ClassesDependOnMe);
}

TDataClassDependencys* TDataClass::DependenciesList() {
    return OpenedDependencies(fIDependOnClasses, fClientSession, this, TDataClassTypes::IDependOnClasses);
}

TRef<IDataClassDependencies> TDataClass::GetClassesDependOnMe() {
    return TRef<IDataClassDependencies>(DependantsList());
}

TRef<IDataClassDependencies> TDataClass::GetIDependOnClasses() {
    return TRef<IDataClassDependencies>(DependenciesList());
}

void TDataClass::ReopenIDependOnClasses() {
    // Without a list there is nothing to refresh; the first DependenciesList call will read the
    // rows.
    if (!fIDependOnClasses) return;
    // Open returns at once on an opened list, so it has to be closed first. The list object stays
    // the same, and references handed out earlier see the new rows.
    fIDependOnClasses->Close();
    fIDependOnClasses->Open();
}

void TDataClass::UnloadClass(bool AWithDependants) {
    // One try covers the collecting and the whole loop, so an exception ends the unloading and the
    // classes still waiting are not attempted.
    try {
        // Counted references keep the classes alive while the scripts run.
        std::vector<TRef<TDataClass>> classes{TRef<TDataClass>(this)};
        if (AWithDependants) CollectDependants(this, classes);
        const QString scriptName = CacheDir() + QStringLiteral("_unloadDataClass.js");
        // Runs backwards so that this class goes last. If A has dependants B and C, and B has D,
        // the list is A, B, D, C and the order of unloading C, D, B, A.
        for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
            const QString jsName = (*it)->GetJSName();
            // The name is written into the script text: a class whose name is no identifier has
            // no module of its own to unload.
            if (!IsScriptIdentifier(jsName)) continue;
            fClientSession->JSEval(scriptName, QStringLiteral("unrequire(\"class:%1\")").arg(jsName));
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): unloading never fails its caller
    }
}

// ---------------------------------------------------------------------------------------------
// The session's dependency requests

TRef<IData> TSession::DataClassDependencysRead(IDataClass* ADataClass, TDataClassTypes::DependencyRelation ARelation) {
    // The local reference holds the transaction until the server call has returned, since the
    // server is given only the plain pointer.
    const TRef<ITransaction> transaction = AcquireTransaction();
    return fServer->DataClassDependencysRead(transaction.get(), ADataClass, ARelation);
}

void TSession::DataClassDependencyEdit(const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
                                       const QString& AFieldName, IDataClass* ARefDataClass,
                                       const QString& ARefFieldName, TDataClassTypes::DependencyType AType,
                                       TDataClassTypes::DependencyRelation ARelation, int32_t APosition) {
    const TRef<ITransaction> transaction = AcquireTransaction();
    fServer->DataClassDependencyEdit(transaction.get(), ALabel, AJSName, ADataClass, AFieldName, ARefDataClass,
                                     ARefFieldName, AType, ARelation, APosition);
}
