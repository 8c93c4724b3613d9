// The storages of a data class: its working and archive lists, built from the session's list of all
// class storages, and the look-ups by name over them.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

namespace {

// A class-storage list of the class filled from the session's list: each active entry of the class
// with the type, in the session list's order.
TRef<IStorages> BuildStorages(TSession* ASession, TDataClass* AClass, TStorageType AType) {
    const TRef<TDataClassStorages> list(new TDataClassStorages(ASession, true, AClass, AType));
    const QString id = AClass->GetID();
    for (TDataClassStorage* storage :
         ASession->GetDataClassStorages()->TRecords::ToArray<TDataClassStorage>())
        if (storage->GetDataClassID().compare(id, Qt::CaseInsensitive) == 0 && storage->GetType() == AType &&
            storage->GetActive())
            list->Append(storage);
    list->SetOpened(true);
    return TRef<IStorages>(static_cast<IStorages*>(list.get()));
}

void ReleaseStoragesOf(IStorages* AList, TDataClass* AClass) {
    auto* list = AList ? dynamic_cast<TDataClassStorages*>(AList->_obj()) : nullptr;
    if (!list) return;
    for (TDataClassStorage* storage : list->TRecords::ToArray<TDataClassStorage>())
        if (storage->DataClass() == AClass) storage->SetDataClass(nullptr);
}

} // namespace

TRef<IStorages> TDataClass::GetWorkingStorages() {
    if (!fWorkingStorages) fWorkingStorages = BuildStorages(fClientSession, this, TStorageType(u'W'));
    return fWorkingStorages;
}

TRef<IStorages> TDataClass::GetArchiveStorages() {
    if (!fArchiveStorages) fArchiveStorages = BuildStorages(fClientSession, this, TStorageType(u'A'));
    return fArchiveStorages;
}

TRef<IStorage> TDataClass::GetPrimaryStorage() {
    if (fPrimaryStorage) return fPrimaryStorage;
    const TRef<IStorages> working = GetWorkingStorages();
    return working && working->Count() > 0 ? working->Get(0) : TRef<IStorage>();
}

TRef<IStorage> TDataClass::GetStorageByName(const QString& AName) {
    for (const TRef<IStorages>& list : {GetWorkingStorages(), GetArchiveStorages()})
        if (list)
            if (TRef<IStorage> found = list->GetByName(AName)) return found;
    return {};
}

TRef<IStorages> TDataClass::GetStoragesByNames(const TStringDynArray& ANames) {
    const TRef<IStorages> working = GetWorkingStorages();
    // Lists handed in through SetStorages hold no storage records: they are filtered instead.
    if (working && !dynamic_cast<TDataClassStorages*>(working->_obj()))
        return working->Filter([&](const TRef<IStorage>& AStorage) {
            for (const QString& name : ANames)
                if (AStorage->GetName().compare(name, Qt::CaseInsensitive) == 0) return true;
            return false;
        });
    const TRef<TDataClassStorages> list(
        new TDataClassStorages(fClientSession, true, this, TStorageType(u'W')));
    for (const QString& name : ANames)
        if (const TRef<IStorage> found = GetStorageByName(name)) list->Append(found.get());
    list->SetOpened(true);
    return TRef<IStorages>(static_cast<IStorages*>(list.get()));
}

void TDataClass::ReleaseStorages() {
    ReleaseStoragesOf(fWorkingStorages.get(), this);
    ReleaseStoragesOf(fArchiveStorages.get(), this);
}
