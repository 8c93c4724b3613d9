// One driver instance of one data storage: the driver library loaded and bound by its export names,
// the instance created with the storage's connection settings, the log lines of the statements run
// on it, and the conversions between the server's variants and the tagged values of the driver
// boundary (with the shift to and from local time for storages that do not keep UTC).
#pragma once

#include "Common.Classes.h"
#include "Common.Log.h"
#include "Common.Parameters.h"
#include "Server.Storage.DataDriver.Interface.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IDataDriverTransaction;

// The kind text that a statement builder gives a parameter of a data statement whose value must
// never be logged (for procedures the kind is the parameter's direction).
inline constexpr char16_t SSecretParameterKind[] = u"secret";

class IDataDriver : public virtual IUnknown {
public:
    virtual QString Kind() = 0;
    // A new driver transaction on this instance; its statements are logged to ALog.
    virtual TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) = 0;
    virtual bool InTransaction() = 0;
    virtual TVariant NextSequenceValue(const QString& AName) = 0;
    virtual bool PoolConnections() = 0;
    virtual bool Valid() = 0;
    virtual QString Error() = 0;
    // The monotonic millisecond tick at which the library was loaded.
    virtual uint64_t LoadedAt() = 0;
};

class TDataDriver : public TInterfacedObject, public virtual IDataDriver {
    Q_GADGET
    QV_OBJECT(TDataDriver)
public:
    using TReleaseTransaction = std::function<void()>;

    // ALibPath is the library's path without its ".so"; AConfig the path of the driver's ".ini" or
    // empty. Raises EServerError "DataStorage.LoadDriver" when the library or a required export is
    // missing; an instance that could not connect is kept and reports Valid false.
    TDataDriver(const QString& ALibPath, const QString& AStorageName, const QString& AHost,
                const QString& AUser, const QString& APassword, const QString& ACharset, bool AUTC,
                int32_t ALicenseCount, const QString& AConfig, TReleaseTransaction AReleaseTransaction);
    ~TDataDriver() override;

    QString Kind() override;
    TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) override;
    bool InTransaction() override { return _InTransaction; }
    TVariant NextSequenceValue(const QString& AName) override;
    bool PoolConnections() override { return (_Info.Flags & DriverIntf::DRIVER_FLAG_POOL_CONNECTIONS) != 0; }
    bool Valid() override { return _Info.Valid != 0; }
    QString Error() override;
    uint64_t LoadedAt() override { return _LoadedAt; }

    bool ReadSchema() const { return (_Info.Flags & DriverIntf::DRIVER_FLAG_READ_SCHEMA) != 0; }
    // Raises unless the instance exists and is valid.
    void CheckDriver();
    // The operation log line of a statement about to run; never raises.
    void DoPerformSQL(const QString& APrefix, const QString& ASQL, IParameters* AParams,
                      IParameters* AAdditionalParams);

    const QString& StorageName() const { return _StorageName; }
    bool DateTimeIsUTC() const { return _DateTimeIsUTC; }
    DriverIntf::TDriverHandle Handle() const { return _Handle; }
    const DriverIntf::TDriverInfo& Info() const { return _Info; }
    const DriverIntf::TDriverCreateParameters& CreateParameters() const { return DataDriverCreateParameters; }

    // The exports; ExecuteDDL and NextSequenceValue may be null.
    DriverIntf::TCreateDriverFunc DataDriverCreate = nullptr;
    DriverIntf::TFreeDriverFunc DataDriverFree = nullptr;
    DriverIntf::TCreateTransactionFunc DataDriverCreateTransaction = nullptr;
    DriverIntf::TFreeTransactionFunc DataDriverFreeTransaction = nullptr;
    DriverIntf::TStartTransactionFunc DataDriverStartTransaction = nullptr;
    DriverIntf::TCommitTransactionPhase1Func DataDriverCommitTransactionPhase1 = nullptr;
    DriverIntf::TCommitTransactionPhase2Func DataDriverCommitTransactionPhase2 = nullptr;
    DriverIntf::TRollbackTransactionFunc DataDriverRollbackTransaction = nullptr;
    DriverIntf::TTransactionErrorFunc DataDriverTransactionError = nullptr;
    DriverIntf::TExecuteSQLFunc DataDriverExecuteSQL = nullptr;
    DriverIntf::TExecuteProcedureFunc DataDriverExecuteProcedure = nullptr;
    DriverIntf::TExecuteDDLFunc DataDriverExecuteDDL = nullptr;
    DriverIntf::TReadSQLResultFunc DataDriverReadSQLResult = nullptr;
    DriverIntf::TFreeSQLResultFunc DataDriverFreeSQLResult = nullptr;
    DriverIntf::TNextSequenceValueFunc DataDriverNextSequenceValue = nullptr;
    DriverIntf::TGetSchemaFunc DataDriverGetSchema = nullptr;
    DriverIntf::TFreeSchemaFunc DataDriverSchemaFree = nullptr;

private:
    friend class TTransaction;
    // Called by a driver transaction when it gives its handle back.
    void TransactionReleased();

    struct TLibrary {
        void* Handle = nullptr;
        ~TLibrary();
    };

    DriverIntf::TDriverHandle _Handle = nullptr;
    // Aligned, so that the inline kind text and the fields read through pointers are aligned too.
    alignas(8) DriverIntf::TDriverInfo _Info{};
    TRef<ILog> _Log;
    QString _StorageName;
    uint64_t _LoadedAt = 0;
    bool _DateTimeIsUTC = true;
    bool _InTransaction = false;
    TReleaseTransaction _ReleaseTransaction;
    // Unloaded last, after the instance is freed; also when the constructor fails.
    TLibrary _Library;
    alignas(8) DriverIntf::TDriverCreateParameters DataDriverCreateParameters{};
    // What the create parameters point at; unchanged for the object's life.
    QString fHost, fUser, fPassword, fCharset, fConfig;
};

// The text of an inline array of UTF-16 units: up to the first zero unit or the whole capacity.
QString InlineText(const char16_t* units, int capacity);
// A zero-terminated UTF-16 text; null reads as empty.
QString DriverText(DriverIntf::PDriverWideStr text);

// Value conversions of the boundary. A string or byte payload set by ValueFromVariant points into
// the variant's own storage, so the variant must outlive the driver call. Impossible stamp parts
// (month 13, hour 25) raise EConvertError.
void ValueToVariant(const DriverIntf::TValue& AValue, TVariant& AVariant, bool fromLocalTime);
void ValueFromVariant(DriverIntf::TValue& AValue, const TVariant& AVariant, bool toLocalTime);
TDateTime ToDateTime(const DriverIntf::TDateStamp& AStamp);
TDateTime ToDateTime(const DriverIntf::TTimeStamp& AStamp);
TDateTime ToDateTime(const DriverIntf::TDateTimeStamp& AStamp);
void FromDateTime(TDateTime AValue, DriverIntf::TDateTimeStamp& AStamp);
// The local clock reading of a UTC date-time, and back.
TDateTime UTCToLocalDateTime(TDateTime AValue);
TDateTime LocalToUTCDateTime(TDateTime AValue);
