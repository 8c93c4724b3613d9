// Generators: named number sequences of the system database, each kept as the database's sequence
// (which alone hands out values) and as a row of SYS$GENERATOR (name, start, increment and the
// clients' script code). Sequence statements and row statements are not one transaction.
#pragma once

#include "server/storage/Server.Service.h"

class TGeneratorService : public TBaseService, public virtual IGeneratorService {
public:
    using TBaseService::TBaseService;

    // None when there is no result set.
    TRef<IData> GeneratorsRead() override;
    // A name that is not one plain word is refused before any statement.
    void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                      int32_t AIncrement) override;
    // A changed name starts a new sequence; forced, the sequence restarts at AStart.
    void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                       int32_t AIncrement, bool AForceUpdate) override;
    // A sequence that cannot be dropped is logged and the row goes all the same.
    void GeneratorDelete(const QString& AID, const QString& AName) override;
    TVariant GeneratorNextValue(const QString& AName) override;

    // Whether SYS$GENERATOR of the storage has a row of that name.
    static bool IsListed(ITransaction* ATransaction, IStorage* AStorage, const QString& AName);
    // A stored start or increment as an integer: texts parsed (0 when no number), floats truncated,
    // anything else 0.
    static int32_t StoredNumber(const TVariant& AValue);

private:
    TRef<IQuery> GeneratorQuery(ITransaction* ATransaction);
    TRef<IDataDriverTransaction> SequenceTransaction();
    TRef<IServerDataStorage> SystemDataStorage();
};
