// A record of a data class: a row of the class's normalized fields that knows its data class and
// reaches the server through the model's session. A data class is itself such a record (of
// SYS$CLASS); the bootstrap SYS$CLASS object is its own data class.
#pragma once

#include "Client.Data.h"

#include "Common.Interfaces.h"

class TDataClass;
class TSession;

class TDataRecord : public TRecord {
    Q_GADGET
    QV_OBJECT(TDataRecord)
public:
    // A record of the class, over the class's normalized fields; the class is counted. (The
    // template hands the class in both forms from where TDataClass is complete.)
    template <class C>
    TDataRecord(TSession* ASession, C* ADataClass, TRecords* ARecords)
        : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}
    TDataRecord(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords);
    ~TDataRecord() override;

    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("DATA"); }
    QString KeyField() override { return QStringLiteral("ID"); }

    TDataClass* DataClass() const { return fDataClass; }
    TSession* ClientSession() const { return fClientSession; }
    // The value at the position, Null for a position of -1 (a field the class does not have).
    TVariant ValueAt(int32_t AFieldIdx) const { return AFieldIdx < 0 ? TVariant() : Value(AFieldIdx); }
    // Stores without change events and without marking the record modified; -1 does nothing.
    void SetValueQuietly(int32_t AFieldIdx, const TVariant& AValue) {
        if (AFieldIdx >= 0) InternalSetValueByIndex(AFieldIdx, AValue, false);
    }

protected:
    // The bootstrap form: a record over the given fields whose data class is the record itself
    // (not counted). Only TDataClass builds it.
    TDataRecord(TSession* ASession, TClassFields* AFields, TRecords* ARecords);

    TDataClass* fDataClass = nullptr;
    IDataClass* fClass = nullptr; // the same object as fDataClass
    TSession* fClientSession = nullptr;
    bool fOwnDataClass = false;
};

// One path component made of a label or caption: made safe for the file system, "/" and "\"
// replaced by "_"; an empty result, "." or ".." gives the ID made safe the same way instead, and an
// ID that is refused too raises EPathOutsideRoot.
QString RecordFolderName(const QString& AText, const QString& AID);
