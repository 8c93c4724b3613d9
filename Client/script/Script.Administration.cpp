// The administration classes of the script API.
#include "Client/script/Script.Administration.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.Management.h"

#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.JS.h"

namespace {

using S = TDataClassStorage;
using G = TSystemGenerator;

// Each caller spells out both template arguments, as in Member<G, QString>, so nothing is deduced
// and a lambda or a plain nullptr converts to the std::function parameter. Called without them, a
// lambda would not match. Both signatures take the context first, though the accessors in this
// file leave it unnamed.
template <class T, class R> using TGetter = std::function<R(Tv8Context*, T*)>;
// The setter receives R by const reference while the getter returns it by value, so R has to be
// the same type on both sides of a property. A nullptr passed here becomes an empty function.
template <class T, class R> using TSetter = std::function<void(Tv8Context*, T*, const R&)>;

// A property; without setter it is read-only whatever its declaration says.
template <class T, class R>
void Member(TClassTemplateT<T>* AClass, const char* AName, TGetter<T, R> AGet, TSetter<T, R> ASet,
            const char* ADeclaration) {
    // The accessors arrive by value and are moved on, so they must not be used after this call.
    // The template keyword is needed because the type of AClass depends on T; without it the <
    // would be parsed as a comparison. A null declaration is passed on as an empty QString, any
    // other text as Latin-1, so declarations have to stay within that character set.
    AClass->template Property<R>(QLatin1String(AName), std::move(AGet), std::move(ASet),
                                 ADeclaration ? QLatin1String(ADeclaration) : QString());
}

// All four properties are static and have a null setter: a script reaches the lists through the
// class itself and cannot put another list in their place. The lists stay editable through their
// own members, for example storages through the append, add and delete that ExportStorages
// registers.
void ExportManagement(TScriptExport& AExport) {
    AExport.Class<TManagementJS>(QStringLiteral("Management"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> TManagementJS* { TManagementJS::_new(); })
        ->StaticProperty<TDataClassStorages*>(QStringLiteral("storages"), &TManagementJS::_get_storages, nullptr,
                                              QStringLiteral("static readonly storages: Storages"))
        ->StaticProperty<TUsers*>(QStringLiteral("users"), &TManagementJS::_get_users, nullptr,
                                  QStringLiteral("static readonly users: Grantees"))
        ->StaticProperty<TGroups*>(QStringLiteral("groups"), &TManagementJS::_get_groups, nullptr,
                                   QStringLiteral("static readonly groups: Grantees"))
        ->StaticProperty<TSystemGenerators*>(QStringLiteral("generators"), &TManagementJS::_get_generators, nullptr,
                                             QStringLiteral("static readonly generators: Generators"));
}

// The list works on TDataClassStorage objects, whose own members ExportStorage registers. A member
// added to one storage belongs there, a member of the collection here.
void ExportStorages(TScriptExport& AExport) {
    using L = TDataClassStorages;
    // Deleting by index calls A->TRecords::Delete with the class named. Such a qualified call
    // picks the base's overload even if the list declares its own Delete, and it is not dispatched
    // virtually.
    AExport.Class<L>(QStringLiteral("Storages"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> L* { TStoragesJS::_new(); })
        ->Function<L*>(QStringLiteral("__clone"), [](Tv8Context*, L* A) { return TStoragesJS::_clone(A); })
        ->Function<TDataClassStorage*, TDataClassStorage*>(
            QStringLiteral("append"),
            [](Tv8Context*, L* A, TDataClassStorage* const& AStorage) -> TDataClassStorage* {
                // Append answers with an interface reference, while the script class is bound to
                // the concrete type. Hence the detour over _obj() and dynamic_cast, which gives
                // nullptr when the object behind the interface is of another class. A null
                // reference is tested first, because _obj() is called through it.
                const TRef<IStorage> added = A->Append(AStorage);
                return added ? dynamic_cast<TDataClassStorage*>(added->_obj()) : nullptr;
            })
        ->Function<TDataClassStorage*>(QStringLiteral("add"),
                                       [](Tv8Context*, L* A) -> TDataClassStorage* {
                                           // Takes no argument: the list makes the storage itself.
                                           // The result goes through the same steps as in append,
                                           // so a script gets the concrete storage or nullptr.
                                           const TRef<IStorage> added = A->AddStorage();
                                           return added ? dynamic_cast<TDataClassStorage*>(added->_obj()) : nullptr;
                                       })
        ->Function<void, int32_t>(QStringLiteral("delete"),
                                  [](Tv8Context*, L* A, const int32_t& AIndex) { A->TRecords::Delete(AIndex); })
        ->IndexedProperty<TDataClassStorage*>(
            [](Tv8Context*, L* A, int32_t AIndex) {
                // The range is tested before the list is asked. With three storages the indices 0
                // to 2 reach GetObject, while -1 and 3 give nullptr.
                return AIndex >= 0 && AIndex < A->Count() ? A->GetObject(AIndex) : nullptr;
            },
            nullptr, [](Tv8Context*, L* A) { return A->Count(); },
            [](Tv8Context*, L* A, int32_t AIndex) {
                // Uses the same range as the indexed getter, so deleting an element that does not
                // exist changes nothing. The count is read at the time of the call, which matters
                // in a loop that deletes: after removing index 0 of three, index 2 is out of
                // range.
                if (AIndex >= 0 && AIndex < A->Count()) A->TRecords::Delete(AIndex);
            })
        ->TypeDefines(JSGenerate_ClassArrayManipulationMethodsTypeDefines(
            QStringLiteral("Storage"), {QStringLiteral("findRecursive"), QStringLiteral("forEachRecursive")}));
}

// Registers two classes that belong together: the single generator first, then the list that
// creates and returns generators.
void ExportGenerators(TScriptExport& AExport) {
    // The pointer is kept because Member is a free function that takes the class as its first
    // argument and returns nothing, so the properties cannot be chained like the functions further
    // down.
    auto* generator = AExport.Class<TSystemGenerator>(QStringLiteral("Generator"));
    // A generated generator class is named after its generator; a name given as argument wins.
    generator->New<TVariant>([](Tv8Context* C, const QString& AClassName, V8Persistent, const TVariant& AName) {
        // Only a string argument replaces the class name. For a class called Orders, the argument
        // "Invoices" gives Invoices, while a missing argument falls back to Orders.
        return TSystemGeneratorJS::_new(C, AName.IsString() ? AName.AsString() : AClassName);
    });
    // The null setter makes this read-only. The name below is the identifying text a script may
    // change.
    Member<G, QString>(generator, "id", [](Tv8Context*, G* A) { return A->GetID(); }, nullptr, "id: string");
    Member<G, QString>(
        generator, "name", [](Tv8Context*, G* A) { return A->GetName(); },
        [](Tv8Context*, G* A, const QString& V) { A->SetName(V); }, "name: string");
    // Start, increment and the argument of reset are int32_t, so script numbers pass through 32
    // bits here. The result of nextValue is a TVariant instead, and is therefore not bound to that
    // range by this layer.
    Member<G, int32_t>(
        generator, "startWith", [](Tv8Context*, G* A) { return A->GetStart(); },
        [](Tv8Context*, G* A, const int32_t& V) { A->SetStart(V); }, "startWith: number");
    Member<G, int32_t>(
        generator, "incrementBy", [](Tv8Context*, G* A) { return A->GetIncrement(); },
        [](Tv8Context*, G* A, const int32_t& V) { A->SetIncrement(V); }, "incrementBy: number");
    Member<G, QString>(
        generator, "code", [](Tv8Context*, G* A) { return A->GetCode(); },
        [](Tv8Context*, G* A, const QString& V) { A->SetCode(V); }, "code: string");
    // Asks the generator on each read and keeps no copy, so the answer reflects the record's state
    // at that moment.
    Member<G, bool>(generator, "isChanged", [](Tv8Context*, G* A) { return A->IsChanged(); }, nullptr,
                    "isChanged: boolean");
    // These calls act on the generator itself and take no index, unlike delete on the Generators
    // list, which removes the entry at a position. Apart from nextValue they return nothing to the
    // script.
    generator->Function<void>(QStringLiteral("delete"), [](Tv8Context*, G* A) { A->Delete(); },
                              QStringLiteral("delete(): void"))
        ->Function<void>(QStringLiteral("save"), [](Tv8Context*, G* A) { A->Save(); }, QStringLiteral("save(): void"))
        ->Function<void>(QStringLiteral("cancel"), [](Tv8Context*, G* A) { A->Cancel(); },
                         QStringLiteral("cancel(): void"))
        ->Function<void, int32_t>(QStringLiteral("reset"), [](Tv8Context*, G* A, const int32_t& V) { A->Reset(V); },
                                  QStringLiteral("reset(toValue: number): void"))
        ->Function<TVariant>(QStringLiteral("nextValue"), [](Tv8Context*, G* A) { return A->NextValue(); },
                             QStringLiteral("nextValue(): any"));

    using L = TSystemGenerators;
    // The list's Add returns a more general type, so add narrows it with dynamic_cast. A record of
    // another class would reach the script as nullptr and not as a wrongly typed object.
    AExport.Class<L>(QStringLiteral("Generators"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> L* { TSystemGeneratorsJS::_new(); })
        ->Function<TSystemGenerator*>(QStringLiteral("add"),
                                      [](Tv8Context*, L* A) { return dynamic_cast<TSystemGenerator*>(A->Add()); },
                                      QStringLiteral("add(): Generator"))
        ->Function<void, int32_t>(QStringLiteral("delete"),
                                  [](Tv8Context*, L* A, const int32_t& AIndex) { A->TRecords::Delete(AIndex); })
        ->IndexedProperty<TSystemGenerator*>(
            [](Tv8Context*, L* A, int32_t AIndex) {
                // Same contract as the Storages index: a position from 0 to Count() - 1 gives the
                // generator, any other gives nullptr without calling GeneratorAt.
                return AIndex >= 0 && AIndex < A->Count() ? A->GeneratorAt(AIndex) : nullptr;
            },
            nullptr, [](Tv8Context*, L* A) { return A->Count(); },
            [](Tv8Context*, L* A, int32_t AIndex) {
                // An index outside the list is ignored, as in Storages, so both collections react
                // alike to deleting a missing element.
                if (AIndex >= 0 && AIndex < A->Count()) A->TRecords::Delete(AIndex);
            });
}

void ExportStorage(TScriptExport& AExport) {
    // Kept in a variable for the Member calls, as with Generator. The functions are chained on it
    // near the end, and status follows in a call of its own.
    auto* storage = AExport.Class<TDataClassStorage>(QStringLiteral("Storage"));
    storage->New([](Tv8Context*, const QString&, V8Persistent) -> S* { TDataClassStorageJS::_new(); });
    Member<S, QString>(storage, "id", [](Tv8Context*, S* A) { return A->GetID(); }, nullptr, "readonly id: string");
    Member<S, QString>(
        storage, "name", [](Tv8Context*, S* A) { return A->GetName(); },
        [](Tv8Context*, S* A, const QString& V) { A->SetName(V); }, "name: string");
    Member<S, QString>(
        storage, "label", [](Tv8Context*, S* A) { return A->GetLabel(); },
        [](Tv8Context*, S* A, const QString& V) { A->SetLabel(V); }, "label: string");
    Member<S, bool>(
        storage, "active", [](Tv8Context*, S* A) { return A->GetActive(); },
        [](Tv8Context*, S* A, const bool& V) { A->SetActive(V); }, "active: boolean");
    // Scripts see the type as text in both directions: ToString() on reading, the TStorageType
    // constructor on writing. A type added to the model needs both conversions, or a value read
    // from one storage could not be assigned to another.
    Member<S, QString>(
        storage, "type", [](Tv8Context*, S* A) { return A->GetType().ToString(); },
        [](Tv8Context*, S* A, const QString& V) { A->SetType(TStorageType(V)); }, "type: string");
    Member<S, QString>(
        storage, "options", [](Tv8Context*, S* A) { return A->GetOptions(); },
        [](Tv8Context*, S* A, const QString& V) { A->SetOptions(V); }, "options: string");
    // This is a setting of the storage that scripts may change. It says nothing about whether the
    // script property can be written.
    Member<S, bool>(
        storage, "isReadOnly", [](Tv8Context*, S* A) { return A->GetReadonly(); },
        [](Tv8Context*, S* A, const bool& V) { A->SetReadonly(V); }, "isReadOnly: boolean");
    Member<S, bool>(
        storage, "replicateGrantees", [](Tv8Context*, S* A) { return A->GetReplicateGrantees(); },
        [](Tv8Context*, S* A, const bool& V) { A->SetReplicateGrantees(V); }, "replicateGrantees: boolean");
    // The three state flags isNew, isModified and isChanged come from separate queries of the
    // storage and have no setter. Scripts can only influence them through the other members.
    Member<S, bool>(storage, "isNew", [](Tv8Context*, S* A) { return A->IsNew(); }, nullptr, "isNew: boolean");
    Member<S, bool>(storage, "isModified", [](Tv8Context*, S* A) { return A->IsModified(); }, nullptr,
                    "isModified: boolean");
    Member<S, bool>(storage, "isChanged", [](Tv8Context*, S* A) { return A->IsChanged(); }, nullptr,
                    "isChanged: boolean");
    Member<S, bool>(storage, "isSystemStorage", [](Tv8Context*, S* A) { return A->GetIsSystem(); }, nullptr,
                    "isSystemStorage: boolean");
    // The two ends of the period are separate properties, so a script that moves the period makes
    // two assignments, and the storage holds a mix of old and new between them.
    Member<S, TDateTime>(
        storage, "archivalPeriodStart", [](Tv8Context*, S* A) { return A->GetArchivalPeriodStart(); },
        [](Tv8Context*, S* A, const TDateTime& V) { A->SetArchivalPeriodStart(V); }, "archivalPeriodStart: Date");
    Member<S, TDateTime>(
        storage, "archivalPeriodEnd", [](Tv8Context*, S* A) { return A->GetArchivalPeriodEnd(); },
        [](Tv8Context*, S* A, const TDateTime& V) { A->SetArchivalPeriodEnd(V); }, "archivalPeriodEnd: Date");
    // Read-only here means that the part cannot be exchanged. Its own members, registered by
    // StoragePart, still have setters, so storage.dataStorage.host can be assigned.
    Member<S, TDataStorage*>(
        storage, "dataStorage",
        [](Tv8Context*, S* A) {
            // The model gives an interface, the script class needs the concrete TDataStorage. A
            // storage without this part gives nullptr, and so does a part of another class.
            const TRef<IDataStorage> part = A->GetDataStorage();
            return part ? dynamic_cast<TDataStorage*>(part->_obj()) : nullptr;
        },
        nullptr, "readonly dataStorage: DataStorage");
    Member<S, TFileStorage*>(
        storage, "fileStorage",
        [](Tv8Context*, S* A) {
            // Same path as dataStorage, with the file half's interface and class. The two halves
            // are independent, so one can be null while the other is not.
            const TRef<IFileStorage> part = A->GetFileStorage();
            return part ? dynamic_cast<TFileStorage*>(part->_obj()) : nullptr;
        },
        nullptr, "readonly fileStorage: FileStorage");
    storage->Function<void>(QStringLiteral("save"), [](Tv8Context*, S* A) { A->Save(); }, QStringLiteral("save(): void"))
        ->Function<void>(QStringLiteral("delete"), [](Tv8Context*, S* A) { A->Delete(); },
                         QStringLiteral("delete(): void"))
        ->Function<void>(QStringLiteral("cancel"), [](Tv8Context*, S* A) { A->Cancel(); },
                         QStringLiteral("cancel(): void"));
    // The text comes from the structure check's description and is fetched on each read. Without a
    // setter it is a report, not a setting.
    Member<S, QString>(storage, "status", [](Tv8Context*, S* A) { return A->GetStructureVerifyDescription(); }, nullptr,
                       "status: string");
}

// The members the two halves of a storage share, in their order: name, driver, host, user name
// and the password, which scripts write and never read.
template <class P> TClassTemplateT<P>* StoragePart(TClassTemplateT<P>* APart) {
    // P needs no common base class: the lambdas are compiled once for TDataStorage and once for
    // TFileStorage, so both must offer all the getters and setters named below. A member that only
    // one of them has belongs in ExportStorageParts, like charset.
    Member<P, QString>(
        APart, "name", [](Tv8Context*, P* A) { return A->GetName(); },
        [](Tv8Context*, P* A, const QString& V) { A->SetName(V); }, "name: string");
    Member<P, QString>(
        APart, "driver", [](Tv8Context*, P* A) { return A->GetDriver(); },
        [](Tv8Context*, P* A, const QString& V) { A->SetDriver(V); }, "driver: string");
    Member<P, QString>(
        APart, "host", [](Tv8Context*, P* A) { return A->GetHostName(); },
        [](Tv8Context*, P* A, const QString& V) { A->SetHostName(V); }, "host: string");
    Member<P, QString>(
        APart, "userName", [](Tv8Context*, P* A) { return A->GetUserName(); },
        [](Tv8Context*, P* A, const QString& V) { A->SetUserName(V); }, "userName: string");
    // The getter leaves its part unnamed and never asks it, so the stored password does not come
    // back through this property. The declaration cannot show that, since one text covers reading
    // and writing. Keep it so when changing the shared members.
    Member<P, QString>(
        APart, "password", [](Tv8Context*, P*) { return QString(); },
        [](Tv8Context*, P* A, const QString& V) { A->SetPassword(V); }, "password: string");
    return APart;
}

void ExportStorageParts(TScriptExport& AExport) {
    auto* data = AExport.Class<TDataStorage>(QStringLiteral("DataStorage"));
    data->New([](Tv8Context*, const QString&, V8Persistent) -> TDataStorage* { TDataStorageJS::_new(); });
    StoragePart(data);
    Member<TDataStorage, QString>(
        data, "charset", [](Tv8Context*, TDataStorage* A) { return A->GetCharset(); },
        [](Tv8Context*, TDataStorage* A, const QString& V) { A->SetCharset(V); }, "charset: string");

    // The file half has nothing beyond the five shared members, hence no Member call of its own
    // after StoragePart.
    auto* file = AExport.Class<TFileStorage>(QStringLiteral("FileStorage"));
    file->New([](Tv8Context*, const QString&, V8Persistent) -> TFileStorage* { TFileStorageJS::_new(); });
    StoragePart(file);
}

} // namespace

void ExportAdministrationClasses(TScriptExport& AExport) {
    // In the order of the session's registration: Management, Storages, Generator, Generators,
    // Storage, DataStorage, FileStorage.
    ExportManagement(AExport);
    ExportStorages(AExport);
    // Registers both Generator and Generators, which is why five calls give seven classes;
    // ExportStorageParts likewise registers two.
    ExportGenerators(AExport);
    ExportStorage(AExport);
    ExportStorageParts(AExport);
}
