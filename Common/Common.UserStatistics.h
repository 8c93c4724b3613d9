// Logged-user statistics: one entry per open server session (who, from where, since when, how
// recently active, how much traffic). The list travels as the serializer's JSON text, a bare array
// of objects whose empty members are left out.
#pragma once

#include "Common/Common.Classes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Holds the session entries behind two interfaces and describes each entry to the serializer
// through Qt properties. TLoggedUsers owns its TLoggedUser objects and hands out bare
// ILoggedUserStatistics pointers. Entries ignore reference counting, so such a pointer is good
// only until Clear, a successful FromString or the end of the list. The serializer works through
// the underscore methods of IListSerialization, while other callers use ILoggedUsers; both reach
// the same vector.
class ILoggedUserStatistics : public virtual IUnknown {
public:
    virtual int64_t GetSID() = 0;
    virtual QString GetApplicationType() = 0;
    virtual uint32_t GetBytesReceived() = 0;
    virtual uint32_t GetBytesSent() = 0;
    virtual QString GetComputer() = 0;
    virtual QString GetLabel() = 0;
    virtual QString GetID() = 0;
    virtual TDateTime GetLastLoginAt() = 0;
    virtual TDateTime GetLastRequestAt() = 0;
    virtual QString GetUserName() = 0;
    virtual QString GetIPAddress() = 0;
    virtual void SetSID(int64_t value) = 0;
    virtual void SetApplicationType(const QString& value) = 0;
    virtual void SetBytesReceived(uint32_t value) = 0;
    virtual void SetBytesSent(uint32_t value) = 0;
    virtual void SetComputer(const QString& value) = 0;
    virtual void SetLabel(const QString& value) = 0;
    virtual void SetID(const QString& value) = 0;
    virtual void SetLastLoginAt(TDateTime value) = 0;
    virtual void SetLastRequestAt(TDateTime value) = 0;
    virtual void SetUserName(const QString& value) = 0;
    virtual void SetIPAddress(const QString& value) = 0;
    // Copies every value of the source; with none, the entry of no session (sid -1, all else empty).
    virtual void Assign(ILoggedUserStatistics* Source) = 0;
};

// One entry; its interface is not counted, the list owns it.
class TLoggedUser : public TObjectImplements, public virtual ILoggedUserStatistics {
    // A value of an entry lives in several places that must change together: the field, its getter
    // and setter, the property here and the copy in Assign. The two date properties are declared
    // as double, so the class info names them; renaming one means renaming it there too.
    Q_GADGET
    QV_OBJECT(TLoggedUser)
    Q_CLASSINFO("QV:DateTime", "lastLoginAt,lastRequestAt")
    Q_PROPERTY(qint64 sid READ GetSID WRITE SetSID)
    Q_PROPERTY(QString id READ GetID WRITE SetID)
    Q_PROPERTY(QString userName READ GetUserName WRITE SetUserName)
    Q_PROPERTY(QString label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(QString computer READ GetComputer WRITE SetComputer)
    Q_PROPERTY(QString ipAddress READ GetIPAddress WRITE SetIPAddress)
    Q_PROPERTY(double lastLoginAt READ GetLastLoginAt WRITE SetLastLoginAt)
    Q_PROPERTY(double lastRequestAt READ GetLastRequestAt WRITE SetLastRequestAt)
    Q_PROPERTY(quint32 bytesSent READ GetBytesSent WRITE SetBytesSent)
    Q_PROPERTY(quint32 bytesReceived READ GetBytesReceived WRITE SetBytesReceived)
    Q_PROPERTY(QString applicationType READ GetApplicationType WRITE SetApplicationType)
public:
    // Nothing is counted, and -1 is a constant answer. Releasing an interface pointer therefore
    // never deletes the entry; only the list does.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    int64_t GetSID() override { return fSID; }
    QString GetApplicationType() override { return fApplicationType; }
    uint32_t GetBytesReceived() override { return fBytesReceived; }
    uint32_t GetBytesSent() override { return fBytesSent; }
    QString GetComputer() override { return fComputer; }
    QString GetLabel() override { return fLabel; }
    QString GetID() override { return fID; }
    TDateTime GetLastLoginAt() override { return fLastLoginAt; }
    TDateTime GetLastRequestAt() override { return fLastRequestAt; }
    QString GetUserName() override { return fUserName; }
    QString GetIPAddress() override { return fIPAddress; }
    void SetSID(int64_t value) override { fSID = value; }
    void SetApplicationType(const QString& value) override { fApplicationType = value; }
    void SetBytesReceived(uint32_t value) override { fBytesReceived = value; }
    void SetBytesSent(uint32_t value) override { fBytesSent = value; }
    void SetComputer(const QString& value) override { fComputer = value; }
    void SetLabel(const QString& value) override { fLabel = value; }
    void SetID(const QString& value) override { fID = value; }
    void SetLastLoginAt(TDateTime value) override { fLastLoginAt = value; }
    void SetLastRequestAt(TDateTime value) override { fLastRequestAt = value; }
    void SetUserName(const QString& value) override { fUserName = value; }
    void SetIPAddress(const QString& value) override { fIPAddress = value; }
    void Assign(ILoggedUserStatistics* Source) override;

private:
    // A new entry starts with 0, while Assign without a source sets -1, so the two states can be
    // told apart.
    int64_t fSID = 0;
    QString fID;
    QString fUserName;
    QString fLabel;
    QString fComputer;
    QString fIPAddress;
    TDateTime fLastLoginAt = 0;
    TDateTime fLastRequestAt = 0;
    // The counters are 32 bits wide and hold at most 4,294,967,295 bytes, just under 4 GiB.
    uint32_t fBytesSent = 0;
    uint32_t fBytesReceived = 0;
    QString fApplicationType;
};

class ILoggedUsers : public virtual IUnknown {
public:
    // A new empty entry, appended.
    virtual ILoggedUserStatistics* Add() = 0;
    // Counts from 0. TLoggedUsers raises EListError for an index outside the list instead of
    // returning null, and it keeps ownership of the entry.
    virtual ILoggedUserStatistics* Get(int32_t index) = 0;
    virtual int32_t Count() = 0;
    // Destroys the entries in TLoggedUsers, so pointers obtained earlier from Add or Get must not
    // be used afterwards.
    virtual void Clear() = 0;
    // Replaces the entries by those of the text; a text that does not read leaves them as they were.
    virtual void FromString(const QString& s) = 0;
    virtual QString ToString() = 0;
};

// One vector serves both interfaces. The methods with a leading underscore are the serializer's
// view and lead to the same code as the public ones, so the two cannot disagree about the content.
class TLoggedUsers : public TInterfacedObject,
                     public virtual IListSerialization,
                     public virtual ILoggedUsers {
    Q_GADGET
    QV_OBJECT(TLoggedUsers)
public:
    TObject* _Add() override;
    TObject* _Items(int32_t index) override;
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    // Declares the list to be a bare array of entries. StringToListObject in Common.Utils.cpp asks
    // this before it insists that a text was an array.
    bool _IsSimpleList() override { return true; }

    ILoggedUserStatistics* Add() override;
    ILoggedUserStatistics* Get(int32_t index) override;
    int32_t Count() override { return int32_t(fList.size()); }
    void Clear() override { fList.clear(); }
    void FromString(const QString& s) override;
    QString ToString() override;

private:
    // The bounds check that Get and _Items share.
    TLoggedUser* Item(int32_t index) const;
    // Holds pointers, not entries: when the vector grows only the pointers move, so an interface
    // pointer from Add stays valid while more entries are added.
    std::vector<std::unique_ptr<TLoggedUser>> fList;
};
