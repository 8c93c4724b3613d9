// Storages for the model's tests: a storage that knows its name and type, and a plain list of them.
#pragma once

#include "Common/Common.Interfaces.h"

#include <QString>

#include <utility>
#include <vector>

namespace ClientModelTests {

class TTestStorage : public TInterfacedObject, public virtual IStorage {
public:
    explicit TTestStorage(QString AName, TStorageType AType = TStorageType(0))
        : fName(std::move(AName)), fType(AType) {}
    QString GetID() override { return fName; }
    QString GetName() override { return fName; }
    void SetName(const QString& V) override { fName = V; }
    QString GetLabel() override { return fName; }
    void SetLabel(const QString&) override {}
    QString GetDescripiton() override { return {}; }
    void SetDescripiton(const QString&) override {}
    TStorageType GetType() override { return fType; }
    void SetType(TStorageType V) override { fType = V; }
    QString GetOptions() override { return {}; }
    void SetOptions(const QString&) override {}
    TDateTime GetArchivalPeriodStart() override { return NoDate; }
    void SetArchivalPeriodStart(TDateTime) override {}
    TDateTime GetArchivalPeriodEnd() override { return NoDate; }
    void SetArchivalPeriodEnd(TDateTime) override {}
    bool GetActive() override { return true; }
    void SetActive(bool) override {}
    bool GetIsValid() override { return true; }
    bool GetIsOperational() override { return true; }
    TRef<IDataStorage> GetDataStorage() override { return {}; }
    TRef<IFileStorage> GetFileStorage() override { return {}; }
    bool GetReplicateGrantees() override { return false; }
    void SetReplicateGrantees(bool) override {}
    bool GetReadonly() override { return false; }
    void SetReadonly(bool) override {}
    bool GetIsSystem() override { return false; }
    void Save() override {}
    void Delete() override {}

private:
    QString fName;
    TStorageType fType;
};

class TTestStorages : public TInterfacedObject, public virtual IStorages {
public:
    std::vector<TRef<IStorage>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    TRef<IStorage> Get(int32_t AIndex) override { return Items.at(size_t(AIndex)); }
    TRef<IStorage> GetByID(const QString& AID) override { return GetByName(AID); }
    TRef<IStorage> GetByName(const QString& AName) override {
        for (const TRef<IStorage>& s : Items)
            if (s->GetName().compare(AName, Qt::CaseInsensitive) == 0) return s;
        return {};
    }
    TRef<IStorages> GetByType(TStorageType AType) override {
        return Filter([AType](const TRef<IStorage>& S) { return S->GetType() == AType; });
    }
    TRef<IStorage> Add() override { return {}; }
    TRef<IStorage> Append(IStorage* AStorage) override {
        Items.emplace_back(AStorage);
        return Items.back();
    }
    void Delete(IStorage*) override {}
    TStorageArray ToArray() override { return Items; }
    TRef<IStorages> Filter(const IFuncIs<IStorage>& APredicate) override {
        TRef<TTestStorages> list(new TTestStorages());
        for (const TRef<IStorage>& s : Items)
            if (APredicate(s)) list->Items.push_back(s);
        return list;
    }
};

} // namespace ClientModelTests
