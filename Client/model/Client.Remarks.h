// The remarks of a record: short dated notes by users, only ever added and deleted on the server
// (a remark is identified there by its record and its date). A record makes its list on first use.
// The field list comes from "remarks.fields" in the program folder, read once per process.
#pragma once

#include "Client/model/Client.Data.h"

#include <QString>

class TDataRecord;
class TSession;
class TRemark;

class TRemark : public TRecord {
    Q_GADGET
    QV_OBJECT(TRemark)
public:
    TRemark(TSession* ASession, TDataRecord* ADataRecord, TRecords* ARecords);

    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("REMARK"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // A new remark is sent once, with its record and date; a stored one sends nothing.
    void BeforeSave(bool& AContinue) override;
    // Only the author deletes a remark (checked before anything is sent); the server gets the
    // record's ID and the remark's date.
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    // The record's cache folder, "Remarks/ID" and the remark's ID.
    QString CacheDir() override;

    // NOTE holds the text's UTF-8 bytes.
    QString GetRemarkAsText() const;
    void SetRemarkAsText(const QString& AText);
    TDateTime GetRemarkDate() const;
    QString GetCreatorID() const;
    // The session's user named by CUSR, looked up once; none when the session has no such user.
    IGrantee* GetCreator();
    void SetCreator(IGrantee* ACreator) { fCreator = ACreator; }
    TDataRecord* DataRecord() const { return fDataRecord; }

private:
    TSession* ClientSession() const;
    TVariant Field(const char* AName) const;
    TDataRecord* fDataRecord = nullptr; // not counted: the record outlives its remarks
    TRef<IGrantee> fCreator;
    bool fCreatorLooked = false;
};

class TRemarks : public TRecords {
    Q_GADGET
    QV_OBJECT(TRemarks)
public:
    TRemarks(TSession* ASession, TDataRecord* ADataRecord);
    ~TRemarks() override;

    // Reads the record's remarks once; nothing without a record.
    void Open() override;
    // A new remark: a new ID, the time now in UTC, the logged-in user as author, an empty text.
    void AfterAdd(TRecord* ARecord) override;
    TRemark* Add() override;
    TRemark* Get(int32_t AIndex) const { return TRecords::Get<TRemark>(AIndex); }
    // Only another remarks list; anything else raises "<class> cannot be assigned to TRemarks".
    void Assign(TRecords* ASource) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("REMARK"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // The record's cache folder and "Remarks/".
    QString CacheDir() override;

    TDataRecord* DataRecord() const { return fDataRecord; }
    TSession* ClientSession() const { return fClientSession; }
    // The field list of every remark (loaded on the first call, kept for the process).
    static TClassFields* RemarkFields();

private:
    TSession* fClientSession = nullptr;
    TDataRecord* fDataRecord = nullptr; // the owner, not counted
};
