// Storages on the client: every storage of the system as a record of SYS$STORAGE (the stand-alone
// list an administrator manages), and the attachment of a storage to a data class as the same
// record with the attachment's columns of SYS$CLASS_STORAGE (class storages). The list that makes
// a record decides its kind: a stand-alone record edits the storage itself, a record of a data
// class's working or archive list attaches, updates and detaches it. Storage passwords are held,
// saved and sent only encrypted; their clear text is handed only to users with the right "s".
// Main thread only; nothing here is locked.
#pragma once

#include "Client/model/Client.Data.h"

#include "Common/Common.Interfaces.h"

#include <QString>

class TDataClass;
class TDataClassStorages;
class TSession;

namespace ClientStorages {
// The system storage's ID.
inline constexpr const char* SystemStorageID = "00000000000000000000000000000000";
// Whether the logged-in user holds "s" (administrators always do; a user whose class does not
// define it does not); raises nothing.
bool HoldsStorageRight(TSession* ASession);
// Raises the access-denied error of the user record's right check unless the user holds "s".
void RequireStorageRight(TSession* ASession);
} // namespace ClientStorages

class TDataClassStorage : public TRecord, public virtual IStorage {
    Q_GADGET
    QV_OBJECT(TDataClassStorage)
public:
    TDataClassStorage(TSession* ASession, TClassFields* AFields, TDataClassStorages* ARecords,
                      TDataClass* ADataClass);
    ~TDataClassStorage() override;

    void CalcFields() override {}
    // Each field's default value, without change events.
    void InitDefaultValues() override;
    TRef<TRecord> CreateRecord() override;
    void BeforeSave(bool& AContinue) override;
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    QString ObjectType() override { return QStringLiteral("STORAGE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    void Assign(TRecord* ASource) override;
    // Needs "s".
    void Edit() override;
    // Needs "s"; attaches or updates (with a data class) or adds or edits the storage.
    void Save() override;
    // Needs "s"; detaches (with a data class) or deletes the storage; a new record sends nothing.
    void Delete() override;
    void Cancel() override { TRecord::Cancel(); }
    // The cache root's "Storages" folder, then the storage's name made a folder name.
    QString CacheDir() override;

    // ----- IStorage -----
    QString GetID() override;
    QString GetName() override;
    void SetName(const QString& Value) override;
    QString GetLabel() override;
    void SetLabel(const QString& Value) override;
    QString GetDescripiton() override;
    void SetDescripiton(const QString& Value) override;
    TStorageType GetType() override;
    void SetType(TStorageType Value) override;
    // OPT, with a trailing "," when it has none.
    QString GetOptions() override;
    void SetOptions(const QString& Value) override;
    TDateTime GetArchivalPeriodStart() override;
    void SetArchivalPeriodStart(TDateTime Value) override;
    TDateTime GetArchivalPeriodEnd() override;
    void SetArchivalPeriodEnd(TDateTime Value) override;
    bool GetActive() override;
    void SetActive(bool Value) override;
    bool GetIsValid() override;
    bool GetIsOperational() override;
    TRef<IDataStorage> GetDataStorage() override;
    TRef<IFileStorage> GetFileStorage() override;
    bool GetReplicateGrantees() override;
    void SetReplicateGrantees(bool Value) override;
    bool GetReadonly() override;
    void SetReadonly(bool Value) override;
    bool GetIsSystem() override;
    TObject* _obj() override { return this; }

    // ----- the attachment -----
    QString GetDataClassID();
    QString GetStructureVerifyState();
    QString GetStructureVerifyDescription();
    TRef<ISchemaVerifies> StructureVerify();
    void StructureDocumentSupport();
    void StructureAccessSupport();
    QString StructureCreateDDL();
    QString StructureAlterDDL();
    TRef<ISchemaVerifies> StructureCreate(TSchemaKinds AKinds, TStringDynArray* AMessages);
    TRef<ISchemaVerifies> StructureAlter(const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                         TStringDynArray* AMessages);
    TRef<ISchemaVerifies> StructureDrop(const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                        TStringDynArray* AMessages);
    TRef<ISchemaVerifies> StructureRebuild(const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                           TStringDynArray* AMessages);

    TDataClass* DataClass() const { return fDataClass; }
    void SetDataClass(TDataClass* ADataClass) { fDataClass = ADataClass; }
    bool IsClassStorage() const { return fIsClassStorage; }
    TSession* ClientSession() const;
    // The stored value of a field (empty when the list has no such field).
    QString Text(const char* AName) const;
    void SetText(const char* AName, const QString& AValue);
    bool Flag(const char* AName) const;
    void SetFlag(const char* AName, bool AValue);

private:
    // The data class for a structure operation, or the assertion with the operation's text.
    TDataClass* StructureClass(const char* AOperation) const;

    TDataClass* fDataClass = nullptr; // not owned
    TRef<IDataStorage> fDataStorage;
    TRef<IFileStorage> fFileStorage;
    bool fIsClassStorage = false;
};

// What the database and file-archive halves of a storage record share: the record they present,
// and its field reads and writes. On a record of a data class's list only the name is read; the
// other getters answer empty and the setters do nothing.
class TStoragePart : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TStoragePart)
public:
    explicit TStoragePart(TDataClassStorage* AStorage) : fDataClassStorage(AStorage) {}
    // The storage record's save.
    void Save() { fDataClassStorage->Save(); }

protected:
    bool Attached() const { return fDataClassStorage->DataClass() != nullptr; }
    QString Read(const char* AField) const {
        return Attached() ? QString() : fDataClassStorage->Text(AField);
    }
    void Write(const char* AField, const QString& AValue) {
        if (!Attached()) fDataClassStorage->SetText(AField, AValue);
    }
    // Kept encrypted.
    void WritePassword(const char* AField, const QString& AValue);
    // The clear text for a user with "s"; empty for anyone else and on a data class's record.
    QString ReadPassword(const char* AField) const;

    TDataClassStorage* fDataClassStorage; // not owned: the record holds this object
};

class TDataStorage : public TStoragePart, public virtual IDataStorage {
    Q_GADGET
    QV_OBJECT(TDataStorage)
public:
    using TStoragePart::TStoragePart;

    QString GetDriver() override { return Read("DSDRIVER"); }
    void SetDriver(const QString& Value) override { Write("DSDRIVER", Value); }
    void SetName(const QString& Value) override { Write("DSNAME", Value); }
    QString GetName() override { return fDataClassStorage->Text("DSNAME"); }
    void SetPassword(const QString& Value) override { WritePassword("DSPWD", Value); }
    QString GetPassword() override { return ReadPassword("DSPWD"); }
    void SetUserName(const QString& Value) override { Write("DSUSER", Value); }
    QString GetUserName() override { return Read("DSUSER"); }
    void SetHostName(const QString& Value) override { Write("DSHOST", Value); }
    QString GetHostName() override { return Read("DSHOST"); }
    void SetCharset(const QString& Value) override { Write("DSCHARSET", Value); }
    QString GetCharset() override { return Read("DSCHARSET"); }
    // True on a data class's record.
    bool GetUTC() override;
    void SetUTC(bool Value) override;
    bool TestConnection() override;
    bool Backup(const QString& APath) override;
    TObject* _obj() override { return this; }
};

class TFileStorage : public TStoragePart, public virtual IFileStorage {
    Q_GADGET
    QV_OBJECT(TFileStorage)
public:
    using TStoragePart::TStoragePart;

    QString GetName() override { return fDataClassStorage->Text("FSNAME"); }
    void SetName(const QString& Value) override { Write("FSNAME", Value); }
    QString GetDriver() override { return Read("FSDRIVER"); }
    void SetDriver(const QString& Value) override { Write("FSDRIVER", Value); }
    QString GetHostName() override { return Read("FSHOST"); }
    void SetHostName(const QString& Value) override { Write("FSHOST", Value); }
    QString GetUserName() override { return Read("FSUSER"); }
    void SetUserName(const QString& Value) override { Write("FSUSER", Value); }
    QString GetPassword() override { return ReadPassword("FSPWD"); }
    void SetPassword(const QString& Value) override { WritePassword("FSPWD", Value); }
    // The file operations belong to the server; each raises.
    void FileArchive(const QString& AFilePath, QString& AArchiveID) override;
    void FileRetrieve(const QString& AArchiveID, QString& AFilePath) override;
    void FileDelete(const QString& AArchiveID) override;
    bool TestConnection() override;
    bool Backup(const QString& APath) override;
    TObject* _obj() override { return this; }
};

// IStorages::Add and TRecords::Add share a signature; the list's own add comes through AddStorage.
class TStoragesAdd : public virtual IStorages {
public:
    TRef<IStorage> Add() final { return AddStorage(); }
    virtual TRef<IStorage> AddStorage() = 0;
};

class TDataClassStorages : public TRecords, public TStoragesAdd {
    Q_GADGET
    QV_OBJECT(TDataClassStorages)
public:
    // A class-storage list uses the shared field list of "storages.fields" with the attachment's
    // fields; a stand-alone list reads one of its own from the file.
    TDataClassStorages(TSession* ASession, bool AIsClassStorages, TDataClass* ADataClass, TStorageType AType);
    ~TDataClassStorages() override;

    // Reads the storages (or class storages: the data class's, or all without one) once.
    void Open() override;
    void Refresh(bool AClearCache) override { TRecords::Refresh(AClearCache); }
    // A new storage: new ID, "STORAGE", "Storage", the list's type, empty connection settings.
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("STORAGE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    void Assign(TRecords* ASource) override;
    // The cache root's "Storages" folder.
    QString CacheDir() override;

    // ----- IStorages -----
    int32_t Count() override { return TRecords::Count(); }
    TRef<IStorage> Get(int32_t AIndex) override;
    TDataClassStorage* GetObject(int32_t AIndex) const { return TRecords::Get<TDataClassStorage>(AIndex); }
    // Case-sensitive.
    TRef<IStorage> GetByID(const QString& AID) override;
    TRef<IStorage> GetByName(const QString& AName) override;
    TRef<IStorages> GetByType(TStorageType AType) override;
    // Needs "s"; refused on a data class's list. Add names this one; the record set's own add is
    // TRecords::Add.
    TRef<IStorage> AddStorage() override;
    using TStoragesAdd::Add;
    // Only on a data class's list: a class storage itself, any other storage as a new copy.
    TRef<IStorage> Append(IStorage* AStorage) override;
    void Delete(IStorage* AStorage) override;
    using TRecords::Delete;
    TStorageArray ToArray() override;
    TRef<IStorages> Filter(const IFuncIs<IStorage>& APredicate) override;
    TObject* _obj() override { return this; }

    bool IsClassStorages() const { return fIsClassStorages; }
    TDataClass* DataClass() const { return fDataClass; }
    TStorageType StoragesType() const { return fDataClassStoragesType; }
    TSession* ClientSession() const;

private:
    bool fIsClassStorages = false;
    TDataClass* fDataClass = nullptr; // not owned
    TStorageType fDataClassStoragesType;
};
