// The client's in-memory records and record sets. A record is one row of values addressed by field
// index, with the value each field had before the current edit, a per-field changed flag, an update
// status, the access-list text and an edit counter; a record set is an ordered list of records over
// one field list, with a list of records deleted but not yet applied. Both are script-visible,
// counted host objects that tell their subscribers what happens to them (Client.Data.EventDispatcher)
// and know nothing about the server: their subclasses decide what saving, deleting and a right mean.
//
// A set holds its records through counted IzevRecord references; a record's pointer to its set is
// not counted and is cleared when the set's main list lets the record go. Everything runs on the
// script (main) thread; event locks are counters, not thread locks.
#pragma once

#include "Client/model/Client.Data.EventDispatcher.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Data.h"
#include "Common/Common.Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TStream;
class TSerializationContext;

// How lists, views and scripts hold a client record; _obj gives the TRecord back.
class IzevRecord : public virtual IBaseInterface {
public:
    static constexpr const char* IID = "{1787FC5F-FE87-44C3-B515-9C143C8136BB}";
};

// How lists, views and scripts hold a client record set; _obj gives the TRecords back.
class IzevRecords : public virtual IBaseInterface {
public:
    static constexpr const char* IID = "{1787FC5F-FE87-44C3-B515-9C143C8136CC}";
};

// The dispatcher class a record or set creates on its first subscription.
using TRecordEventDispatcherClass =
    std::unique_ptr<TRecordEventDispatcher> (*)(IEventDispatcherOwner* AOwner);
template <class D> std::unique_ptr<TRecordEventDispatcher> NewEventDispatcher(IEventDispatcherOwner* AOwner) {
    return std::make_unique<D>(AOwner);
}

// The empty simple list that the record streams hand to the serializer: the serializer adds
// nothing of its own to the elements the records write.
class TDummySerialization : public TInterfacedObject, public virtual IListSerialization {
    Q_GADGET
    QV_OBJECT(TDummySerialization)
public:
    TObject* _Add() override { return nullptr; }
    TObject* _Items(int32_t) override { return nullptr; }
    int32_t _Count() override { return 0; }
    void _Clear() override {}
    bool _IsSimpleList() override { return true; }
};

class TRecord : public Tv8Object, public virtual IEventDispatcherOwner, public IzevRecord {
    Q_GADGET
    QV_OBJECT(TRecord)
public:
    TRecord(TSessionBase* ASession, TClassFields* AFields, TRecords* ARecords);
    ~TRecord() override;

    // ----- virtual operations, in slot order -----
    virtual void CalcFields() {}
    // Every value and old value Null, every changed flag false; status, edit counter and access
    // list stay.
    virtual void Clear();
    // A new record of the same kind, without set.
    virtual TRef<TRecord> CreateRecord() = 0;
    virtual void BeforeEdit() {}
    virtual void AfterEdit() {}
    virtual void BeforeSave(bool& AContinue) { (void)AContinue; }
    virtual void AfterSave(TRecordStatus APrevStatus) { (void)APrevStatus; }
    virtual void BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
        (void)AContinue;
        (void)AKeepDeleted;
    }
    virtual void AfterDelete(TRecords* ARecords) { (void)ARecords; }
    virtual void BeforeCancel() {}
    virtual void AfterCancel() {}
    virtual void BeforeDataChange(int32_t AFieldIdx, const QString& AFieldName);
    virtual void AfterDataChange(int32_t AFieldIdx, const QString& AFieldName);
    virtual bool CalculatingFields() { return fCalculatingFields > 0; }
    virtual void InitDefaultValues() {}
    virtual TRecordEventDispatcherClass EventDispatcherClass() {
        return &NewEventDispatcher<TRecordEventDispatcher>;
    }
    virtual QString ObjectType() = 0;
    virtual QString KeyField() = 0;
    virtual void Assign(TRecord* ASource);
    virtual void Copy(TRecord* ASource);
    virtual void Load(IData* AData, int32_t AIndex);
    virtual void LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat);
    virtual void SaveToStream(TStream& AStream, TDataSerializationFormat AFormat, bool AMeta,
                              TClassFieldAttributes AFilter);
    virtual bool CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) {
        (void)ARight;
        (void)AIgnoreUnknownRights;
        return true;
    }
    virtual bool CheckRight(const QString& ARight, bool AIgnoreUnknownRights) {
        (void)ARight;
        (void)AIgnoreUnknownRights;
        return true;
    }
    virtual bool CheckAnyRight(const QStringList& ARights, bool AIgnoreUnknownRights) {
        (void)ARights;
        (void)AIgnoreUnknownRights;
        return true;
    }
    virtual void Edit();
    virtual void Save();
    virtual void Delete();
    virtual void Cancel();
    virtual bool IsModified() { return fStatus == usModified; }
    virtual bool IsChanged() { return fStatus != usUnmodified; }
    // The set's cache folder, "ID" and the key value; empty without set or when the set has none.
    virtual QString CacheDir();
    virtual void ClearCache(bool AForce);

    // ----- the rest -----
    TRecords* Records() const { return fRecords; }
    TSessionBase* Session() const { return fSession; }
    TClassFields* __Fields() const { return fFields; }
    TRecordEventDispatcher* EventDispatcher() const { return fEventDispatcher.get(); }
    TRecordStatus Status() const { return fStatus; }
    const QByteArray& Acl() const { return fAcl; }
    void SetAcl(const QByteArray& AValue) { fAcl = AValue; }
    int32_t EditLock() const { return fEditLock; }
    int32_t FieldCount() const { return int32_t(fValues.size()); }

    // The record held in a script value (an interface variant), or none.
    static TRecord* FromVariant(const TVariant& V);
    int32_t GetRecordIndex() const;
    TVariant GetID();
    void SetID(const TVariant& V);
    int32_t IndexOfField(const QString& AName) const;
    QString NameOfField(int32_t AIndex) const;
    TVariant GetValueByIndex(int32_t AIndex) const { return fValues[size_t(AIndex)]; }
    const TVariant& Value(int32_t AIndex) const { return fValues[size_t(AIndex)]; }
    TVariant GetValueByName(const QString& AName) const;
    TVariant GetOldValueByName(const QString& AName) const;
    TVariant GetOldValueByIndex(int32_t AIndex) const { return fOldValues[size_t(AIndex)]; }
    bool GetValueIsChangedByIndex(int32_t AIndex) const { return fValueChanged[size_t(AIndex)] != 0; }
    void SetValueIsChangedByIndex(int32_t AIndex, bool V) { fValueChanged[size_t(AIndex)] = V; }
    bool GetValueIsChangedByName(const QString& AName) const;
    // Null, unassigned, cleared, a date of 0 or the no-date value, or an empty text.
    bool IsValueEmpty(int32_t AFieldIdx) const;
    bool IsValueEmpty(const QString& AFieldName) const;
    bool IsValueNull(int32_t AFieldIdx) const { return IsValueEmpty(AFieldIdx); }
    bool IsValueNull(const QString& AFieldName) const { return IsValueEmpty(AFieldName); }
    TBytes GetValueHash(int32_t AIndex) const;
    bool SetValueByIndex(int32_t AIndex, const TVariant& Value) {
        return SetValueByIndex(AIndex, Value, true, true, true, true);
    }
    // Returns whether the value was stored.
    bool SetValueByIndex(int32_t AIndex, const TVariant& Value, bool ATrack, bool ACalc, bool ABefore,
                         bool AAfter);
    bool SetValueByName(const QString& AName, const TVariant& Value);
    // Stores without tracking, status change, calculation or hooks; with ANotify the after-change
    // notification goes to the record's and the set's subscribers.
    void InternalSetValueByIndex(int32_t AFieldIdx, const TVariant& Value, bool ANotify);
    static void EnsureValueType(TVariant& AValue, TDataClassField::DataType AFieldType, bool APrefferString) {
        TData::EnsureValueType(AValue, AFieldType, APrefferString);
    }
    bool IsNew() const { return fStatus == usNew; }
    bool IsDeleted() const { return fStatus == usDeleted || fStatus == usNewDeleted; }
    bool IsNewDeleted() const { return fStatus == usNewDeleted; }
    bool IsEditing() const { return fEditLock > 0; }
    void SetModified(bool V);
    void SetStatus(TRecordStatus AStatus);
    bool AutoEdit() const { return fAutoEdit; }
    void SetAutoEdit(bool V) { fAutoEdit = V; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool V) { fReadOnly = V; }
    void SetCalculatingFields(bool V) { fCalculatingFields += V ? 1 : -1; }
    void CalcFieldsSafe();
    void CheckMustFields();
    // Takes the record out of its set; the caller receives the only reference.
    TRef<TRecord> Detach();
    void Subscribe(IUnknown* ASync, bool AHighPriority);
    void Unsubscribe(IUnknown* ASync);
    bool GetLockEvents() override;
    void SetLockEvents(bool V);
    void LockEvents_();
    void UnlockEvents();
    // ----- the record's script twin, through the script binding -----
    // A property of the twin; Null without one.
    TVariant GetJSValueByName(const QString& AName);
    void SetJSValueByName(const QString& AName, const TVariant& AValue);
    // The twin holds the record strongly (both stay alive while the other holds them) or weakly.
    void JSMakeStrong();
    void JSMakeWeak();

protected:
    friend class TRecords;
    friend struct TRecordStreams;

    // Sends to the record's subscribers, then to those of its set.
    template <class F> void Notify(F&& ASend);
    // "Field %s Does not exist in records." for a name the field list lacks.
    int32_t FieldIndexOrRaise(const QString& AName, const char* AMethod) const;
    void ResetChanges();
    void AfterMassChange();

    // The three arrays, one per field, live in one block: a set reads thousands of records at a
    // time, and each is one allocation less.
    std::unique_ptr<std::byte[]> fBlock;
    std::span<TVariant> fValues;
    std::span<TVariant> fOldValues;
    std::span<uint8_t> fValueChanged;
    TRecordStatus fStatus = usNew;
    QByteArray fAcl;
    TSessionBase* fSession = nullptr;
    TRecords* fRecords = nullptr; // not counted: cleared when the set lets the record go
    TClassFields* fFields = nullptr;
    int32_t fEditLock = 0;
    int32_t fCalculatingFields = 0;
    bool fReadOnly = false;
    bool fAutoEdit = true;
    std::unique_ptr<TRecordEventDispatcher> fEventDispatcher;
};

// Every IzevRecord is a TRecord.
inline TRecord* AsRecord(IzevRecord* ARecord) {
    return static_cast<TRecord*>(ARecord);
}

// The ordered list of counted record references a set keeps.
class TRecordList : public TInterfaceList<IzevRecord> {
public:
    std::vector<TRef<IzevRecord>>& Items() { return *fList.PList(); }
    TRecord* Record(int32_t AIndex) const { return AsRecord(fList[AIndex].get()); }
};

using TRecordComparison = std::function<int(TRecord* A, TRecord* B)>;
using TRecordDependencies = std::function<std::vector<TRecord*>(TRecord* ARecord)>;
using TRecordName = std::function<QString(TRecord* ARecord)>;
using TRecordDependencyNames = std::function<QStringList(TRecord* ARecord)>;

class TRecords : public Tv8Object, public virtual IEventDispatcherOwner, public IzevRecords {
    Q_GADGET
    QV_OBJECT(TRecords)
public:
    TRecords(TSessionBase* ASession, TClassFields* AFields);
    ~TRecords() override;

    // ----- virtual operations, in slot order -----
    bool GetLockEvents() override { return fLockEvents > 0; }
    virtual void Open();
    virtual void Refresh(bool AClearCache);
    virtual void Close();
    virtual void ClearDeleted() { fDeletedList->Clear(); }
    virtual void ClearCache(bool AForce);
    virtual void BeforeAdd() {}
    virtual void AfterAdd(TRecord* ARecord) { (void)ARecord; }
    virtual void OnLoadingRecord(const QString& ASource, int32_t AIndex, bool& AAccept) {
        (void)ASource;
        (void)AIndex;
        (void)AAccept;
    }
    virtual void OnLoadedRecord(const QString& ASource, int32_t AIndex, TRecord* ARecord) {
        (void)ASource;
        (void)AIndex;
        (void)ARecord;
    }
    virtual void OnSavingRecord(int32_t AIndex, TRecord* ARecord, bool& AAccept) {
        (void)AIndex;
        (void)ARecord;
        (void)AAccept;
    }
    virtual TRef<TRecords> CreateRecords() = 0;
    // A new record of the set's kind that names this set as its owner (not yet in a list).
    virtual TRef<TRecord> CreateRecord() = 0;
    virtual TRecordEventDispatcherClass EventDispatcherClass() {
        return &NewEventDispatcher<TRecordEventDispatcher>;
    }
    virtual QString ObjectType() = 0;
    virtual QString KeyField() = 0;
    virtual void Assign(TRecords* Source);
    virtual void Copy(TRecords* Source);
    virtual TRecord* Add();
    virtual TRecord* Append(TRecord* ARecord, bool AMakeCopy, bool ALockEvents, bool Attach);
    virtual void Delete(int32_t AIndex);
    virtual void DeleteAll();
    virtual void Clear();
    virtual QString CacheDir() { return QString(); }
    virtual void LockEvents_() { ++fLockEvents; }
    virtual void UnlockEvents() { --fLockEvents; }
    virtual void Load(IData* AData);
    virtual void LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat);
    virtual void SaveToStream(TStream& AStream, TDataSerializationFormat AFormat, bool AMeta,
                              TClassFieldAttributes AFilter);

    // ----- the rest -----
    int32_t Count() const { return fActiveList->Count(); }
    int32_t DeletedCount() const { return fDeletedList->Count(); }
    bool HasData() const { return Count() > 0; }
    bool IsOpened() const { return fDataFetched; }
    void SetOpened(bool Value) { fDataFetched = Value; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool V) { fReadOnly = V; }
    bool AutoEdit() const { return fAutoEdit; }
    void SetAutoEdit(bool V) { fAutoEdit = V; }
    bool ShareData() const { return fShareData; }
    void SetShareData(bool V) { fShareData = V; }
    bool AssignCopyData() const { return fAssignCopyData; }
    void SetAssignCopyData(bool V) { fAssignCopyData = V; }
    int32_t LockEventsCount() const { return fLockEvents; }
    void SetLockEvents(bool Value) { fLockEvents += Value ? 1 : -1; }
    TSessionBase* Session() const { return fSession; }
    TClassFields* __Fields() const { return fFields; }
    TRecordEventDispatcher* EventDispatcher() const { return fEventDispatcher.get(); }

    int32_t IndexOf(TRecord* ARecord) const;
    TRecord* Insert(int32_t AtIndex, TRecord* ARecord, bool AMakeCopy, bool ALockEvents);
    void Append(TRecords* ARecords, bool AMakeCopy, bool ALockEvents);
    void Remove(TRecord* ARecord);
    void Remove(int32_t AIndex);
    void Reverse();
    void Sort(const TRecordComparison& AComparer, bool AFireSortEvent);
    void TopologicalSort(const TRecordDependencies& AGetElementDependencies);
    void NamedTopologicalSort(const TRecordName& AGetElementName,
                              const TRecordDependencyNames& AGetElementDependencyNames);
    // The first record whose fields hold the values (a comma list of names with an array of
    // values, or one name with one value); none when nothing matches.
    TRecord* Find(const QString& AFields, const TVariant& AValues, bool ACaseInsensitive) const {
        return InternalFind(*fActiveList, AFields, AValues, ACaseInsensitive);
    }
    static TRecord* InternalFind(const TRecordList& AList, const QString& AFields, const TVariant& AValues,
                                 bool ACaseInsensitive);
    // The equality of InternalFind, on the values' type codes.
    static bool FindValuesEqual(const TVariant& A, const TVariant& B, bool ACaseInsensitive);
    static TRecords* FromVariant(const TVariant& V);
    void Subscribe(IUnknown* ASync, bool AHighPriority);
    void Unsubscribe(IUnknown* ASync);
    // ----- the set's script twin, through the script binding -----
    // Strong: the set first, then (ARecursive) each active record; weak: the records first.
    void JSMakeStrong(bool ARecursive);
    void JSMakeWeak(bool ARecursive);

    // Typed access: T is the record class the caller knows the set holds.
    template <class T = TRecord> T* Get(int32_t AIndex) const { return Cast<T>(fActiveList->Record(AIndex)); }
    template <class T = TRecord> T* GetDeleted(int32_t AIndex) const {
        return Cast<T>(fDeletedList->Record(AIndex));
    }
    template <class T = TRecord> T* First() const { return Count() ? Get<T>(0) : nullptr; }
    template <class T = TRecord> T* Last() const { return Count() ? Get<T>(Count() - 1) : nullptr; }
    template <class T = TRecord> T* GetByID(const TVariant& ID) const {
        return Cast<T>(Find(KeyFieldName(), ID, false));
    }
    template <class T = TRecord> std::vector<T*> ToArray() const {
        std::vector<T*> result;
        result.reserve(size_t(Count()));
        for (int32_t i = 0; i < Count(); ++i)
            result.push_back(Get<T>(i));
        return result;
    }
    template <class T = TRecord> TSmartPointer<TInterfacedObjectList<T>> ToList() const {
        TSmartPointer<TInterfacedObjectList<T>> list(new TInterfacedObjectList<T>());
        for (int32_t i = 0; i < Count(); ++i)
            list->Add(Get<T>(i));
        return list;
    }
    template <class T = TRecord> int32_t IndexOf(const std::function<bool(T*)>& APredicate) const {
        for (int32_t i = 0; i < Count(); ++i) {
            T* record = dynamic_cast<T*>(fActiveList->Record(i));
            if (APredicate(record)) return i;
        }
        return -1;
    }
    template <class T> static bool IsRecordsObject(const TVariant& V, T*& ARecords) {
        ARecords = dynamic_cast<T*>(FromVariant(V));
        return ARecords != nullptr;
    }

protected:
    friend class TRecord;
    friend struct TRecordStreams;

    template <class T> static T* Cast(TRecord* ARecord) {
        if constexpr (std::is_same_v<T, TRecord>)
            return ARecord;
        else
            return dynamic_cast<T*>(ARecord);
    }
    // KeyField is virtual and the typed finds are const.
    QString KeyFieldName() const { return const_cast<TRecords*>(this)->KeyField(); }
    template <class F> void Notify(F&& ASend) {
        if (fEventDispatcher) ASend(*fEventDispatcher);
    }
    void InstallRemovalNotification(TRecordList& AList);
    // Replaces the main list's order with the records given (the same records).
    void ReplaceOrder(std::vector<TRef<IzevRecord>>&& AOrder);
    // A loaded record joins the main list, the list's reference taken over from the caller's.
    TRecord* AppendLoaded(TRef<TRecord>&& ARecord);
    // Holds a new record's values as Add gives them.
    static void MarkAdded(TRecord* ARecord);

    std::shared_ptr<TRecordList> fList;
    std::shared_ptr<TRecordList> fActiveList;
    std::shared_ptr<TRecordList> fDeletedList;
    TSessionBase* fSession = nullptr;
    TClassFields* fFields = nullptr;
    std::unique_ptr<TRecordEventDispatcher> fEventDispatcher;
    int32_t fLockEvents = 0;
    bool fDataFetched = false;
    bool fReadOnly = false;
    bool fAutoEdit = true;
    bool fShareData = false;
    bool fAssignCopyData = true;
    bool fAssignCopyingData = false;
    bool fDeletingRecords = false;
};

template <class F> void TRecord::Notify(F&& ASend) {
    if (fEventDispatcher) ASend(*fEventDispatcher);
    if (fRecords && fRecords->fEventDispatcher) ASend(*fRecords->fEventDispatcher);
}
