// The server's handle on one transaction of a loaded driver library: a nesting count so that the
// library's start and commit run only at the outermost level, the library's error texts raised as
// server errors, and statements, procedures, DDL and sequence statements run through the exports.
// A driver transaction is used once: after its outermost Commit or Rollback it has given its
// library transaction back and cannot be started again.
#pragma once

#include "Common.Classes.h"
#include "Common.Data.h"
#include "Common.Parameters.h"
#include "Server.Storage.DataDriver.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class IDataDriverTransaction : public virtual IUnknown {
public:
    virtual QString Kind() = 0;
    virtual int32_t ID() = 0;
    virtual bool InTransaction() = 0;
    virtual void Start() = 0;
    virtual void Commit() = 0;
    // The first phase of a two-phase commit, at the outermost level only.
    virtual void TryCommit() = 0;
    virtual void Rollback() = 0;
    virtual void SequenceAdd(const QString& AName) = 0;
    virtual void SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) = 0;
    virtual void SequenceDrop(const QString& AName) = 0;
    // Parameters with the kind "out" are output, any other non-empty kind input and output; both
    // are written back by name.
    virtual TRef<IData> ExecuteProcedure(const QString& AProcName, IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams,
                                   IParameters* AAdditionalParams) = 0;
    // Runs in the transaction as it stands: neither starts nor commits.
    virtual void ExecuteDDL(const QString& ASQL, IParameters* AParams) = 0;
};

class TTransaction : public TInterfacedObject, public virtual IDataDriverTransaction {
    Q_GADGET
    QV_OBJECT(TTransaction)
public:
    // Raises when the driver is invalid or the library gives no transaction.
    explicit TTransaction(TDataDriver* ADriver);
    ~TTransaction() override;

    QString Kind() override;
    int32_t ID() override { return _ID; }
    bool InTransaction() override { return _Level.load() > 0; }
    void Start() override;
    void Commit() override;
    void TryCommit() override;
    void Rollback() override;
    void SequenceAdd(const QString& AName) override;
    void SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) override;
    void SequenceDrop(const QString& AName) override;
    TRef<IData> ExecuteProcedure(const QString& AProcName, IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams,
                           IParameters* AAdditionalParams) override;
    void ExecuteDDL(const QString& ASQL, IParameters* AParams) override;

    // The name between the dialect's quote characters; an empty name stays empty.
    QString QuoteName(const QString& AName) const;

private:
    // Gives the library transaction back and the driver to its pool.
    void ReleaseTransaction();
    QString TransactionErrorText();
    // Runs the statement between a Start and a Commit; any failure rolls back once and is raised again.
    template <class F> TRef<IData> RunStarted(F&& statement);
    // The library's output values into the callers' parameters of the same names.
    void WriteBackOutputs(const std::vector<DriverIntf::TDriverParameter>& AItems, IParameters* AParams);
    [[noreturn]] void Fail(const QString& AMethod, const QString& ADescription) const;
    // The dialect's sequence templates; raises for a driver without a dialect.
    const DriverIntf::TDriverSequence& SequenceSyntax(const char* AMethod) const;
    // The template with its placeholders filled; ANumberName names the one number placeholder, if any.
    QString SequenceStatement(DriverIntf::PDriverWideStr ATemplate, const QString& AName,
                              QLatin1String ANumberName = QLatin1String(), int32_t ANumber = 0) const;

    TDataDriver* _Driver;
    DriverIntf::TTransactionHandle _Handle = nullptr;
    int32_t _ID = 0;
    std::atomic<int32_t> _Level{0};
    bool fHoldsDriver = false;
};
