// The change log of a record: the rows the server writes into the class's change-log class for
// each change of a record (one set per record, newest first, at most 15 per reading), or the
// detail changes of one change. Read-only views; the record creates its set on first use and lets
// it go after each server edit, so that the next use reads it anew.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Attributes.h"

class TLogChanges;

// One change row: "ID", "ACTION", "DAT", "USR", "LABEL", "RCLS", "RID", "MID", "RATTRS".
class TLogChange : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TLogChange)
public:
    TLogChange(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords)
        : TDataRecord(ASession, ADataClass, AClass, ARecords) {}
    ~TLogChange() override;

    TRef<TRecord> CreateRecord() override;
    TDateTime ChangeTime() const;
    QString Label() const;
    QString ChangeAction() const;
    QString DataDataClass() const;
    QString DataID() const;
    // The session's user named by "USR"; none when no user has that name.
    TUser* ChangedBy();
    // "RATTRS" parsed once, on the first call.
    ILogAttributes* ChangedAttributes();
    // The changes whose "MID" is this change's ID, read on the first call.
    TLogChanges* DetailChanges();

private:
    QString Text(const char* AName) const;
    TRef<ILogAttributes> fAttributes;
    TRef<TLogChanges> fDetailChanges;
};

class TLogChanges : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TLogChanges)
public:
    // The changes of the record, in its class's change-log class (which must exist).
    TLogChanges(TSession* ASession, TDataRecord* ARecord);
    // The detail changes of the change, in the change's own class.
    TLogChanges(TSession* ASession, TLogChange* AChange);

    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    // Adds "RID" (or "MID") equal to the ID of the record (or change) and "DAT" descending.
    void BeforeOpen(ICondition* ACondition, ISorting* ASorting) override;
    TLogChange* Get(int32_t AIndex) const { return TRecords::Get<TLogChange>(AIndex); }
    TDataRecord* Record() const { return fRecord; }

private:
    TLogChanges(TSession* ASession, TDataClass* AClass, TDataRecord* ARecord, TLogChange* AChange);

    TDataRecord* fRecord = nullptr;
    TLogChange* fLogChange = nullptr;
};
