// Record lock descriptions: which record of which data class is locked, by whom and since when. A
// list of them is what moves between client and server to lock and unlock records, what the lock
// service keeps, and what administrators read; between the two ends it travels as the serializer's
// JSON text, a bare array of objects whose empty members are left out.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Serialization.Interfaces.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One description. Not counted: it lives exactly as long as its list keeps it, so an interface
// taken from a list must not be used after the entry is deleted or the list is freed.
class IRecordLockInfo : public virtual IUnknown {
public:
    virtual int64_t GetSessionID() = 0;
    virtual QString GetCls() = 0;
    virtual QString GetID() = 0;
    virtual QString GetComp() = 0;
    virtual QString GetIPAddress() = 0;
    virtual TDateTime GetLockDate() = 0;
    virtual QString GetUser() = 0;
    virtual QString GetStatus() = 0;
    virtual void SetSessionID(int64_t Value) = 0;
    virtual void SetCls(const QString& Value) = 0;
    virtual void SetID(const QString& Value) = 0;
    virtual void SetComp(const QString& Value) = 0;
    virtual void SetIPAddress(const QString& Value) = 0;
    virtual void SetLockDate(TDateTime Value) = 0;
    virtual void SetUser(const QString& Value) = 0;
    virtual void SetStatus(const QString& Value) = 0;
    // All eight values, the session id included; nullptr empties every one.
    virtual void Assign(IRecordLockInfo* Source) = 0;
};

// The record id is the key: lookups and removals compare it exactly and ignore the class name.
class IRecordLockInfos : public virtual IUnknown {
public:
    // A new empty description at the end.
    virtual IRecordLockInfo* Add() = 0;
    // An index outside 0 .. Count - 1 raises EListError.
    virtual IRecordLockInfo* Get(int32_t Index) = 0;
    // The first description of that record; nullptr when there is none.
    virtual IRecordLockInfo* Get(const QString& AID) = 0;
    virtual void Delete(int32_t Index) = 0;
    // Every description of that record.
    virtual void Delete(const QString& AID) = 0;
    virtual int32_t Count() = 0;
    virtual void Clear() = 0;
    // A deep copy of the source's descriptions; nullptr empties the list.
    virtual void Assign(IRecordLockInfos* Source) = 0;
    // Empties the list, then reads it from the text.
    virtual void FromString(const QString& s) = 0;
    // "{}" for an empty list.
    virtual QString ToString() = 0;
};

class TRecordLockInfo : public TObjectImplements, public virtual IRecordLockInfo {
    Q_GADGET
    QV_OBJECT(TRecordLockInfo)
    Q_CLASSINFO("QV:DateTime", "lockDate")
    Q_PROPERTY(QString cls MEMBER fCls)
    Q_PROPERTY(QString id MEMBER fID)
    Q_PROPERTY(QString user MEMBER fUser)
    Q_PROPERTY(QString comp MEMBER fComp)
    Q_PROPERTY(QString ipAddress MEMBER fIPAddress)
    Q_PROPERTY(double lockDate MEMBER fLockDate)
    Q_PROPERTY(QString status MEMBER fStatus)
public:
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    int64_t GetSessionID() override { return fSessionID; }
    QString GetCls() override { return fCls; }
    QString GetID() override { return fID; }
    QString GetComp() override { return fComp; }
    QString GetIPAddress() override { return fIPAddress; }
    TDateTime GetLockDate() override { return fLockDate; }
    QString GetUser() override { return fUser; }
    QString GetStatus() override { return fStatus; }
    void SetSessionID(int64_t Value) override { fSessionID = Value; }
    void SetCls(const QString& Value) override { fCls = Value; }
    void SetID(const QString& Value) override { fID = Value; }
    void SetComp(const QString& Value) override { fComp = Value; }
    void SetIPAddress(const QString& Value) override { fIPAddress = Value; }
    void SetLockDate(TDateTime Value) override { fLockDate = Value; }
    void SetUser(const QString& Value) override { fUser = Value; }
    void SetStatus(const QString& Value) override { fStatus = Value; }
    void Assign(IRecordLockInfo* Source) override;

private:
    // Never travels: the holder's session is known only to the server that keeps the lock.
    int64_t fSessionID = 0;
    QString fUser;
    QString fCls;
    QString fID;
    // "granted" on the lock service's own entries, "locked" on one handed back for a record that
    // another session holds; empty in a request.
    QString fStatus;
    // Server time (UTC).
    TDateTime fLockDate = 0;
    QString fComp;
    QString fIPAddress;
};

class TRecordLockInfos : public TInterfacedObject,
                         public virtual IListSerialization,
                         public virtual IRecordLockInfos {
    Q_GADGET
    QV_OBJECT(TRecordLockInfos)
public:
    // IListSerialization: the list is nothing but its items.
    TObject* _Add() override;
    TObject* _Items(int32_t index) override;
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

    IRecordLockInfo* Add() override;
    IRecordLockInfo* Get(int32_t Index) override;
    IRecordLockInfo* Get(const QString& AID) override;
    void Delete(int32_t Index) override;
    void Delete(const QString& AID) override;
    int32_t Count() override { return static_cast<int32_t>(fList.size()); }
    void Clear() override { fList.clear(); }
    void Assign(IRecordLockInfos* Source) override;
    void FromString(const QString& s) override;
    QString ToString() override;

private:
    TRecordLockInfo* At(int32_t Index);

    std::vector<std::unique_ptr<TRecordLockInfo>> fList;
};
