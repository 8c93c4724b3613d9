// Generators: named number sequences of the system database, each kept as the database's sequence
// (which alone hands out values) and as a row of SYS$GENERATOR.
#include "server/services/Server.GeneratorService.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.DataDriver.h"

namespace {

// Reads, adds, changes and deletes generators and fetches their next value. Sequence statements go
// through SequenceTransaction, a driver transaction of the system data storage, while row
// statements go through GeneratorQuery on the session's transaction. A name meant for a sequence
// passes CheckPlainName first. When adding, the sequence is made before the row; when editing, the
// row is read first, because its stored name, start and increment decide which sequence statements
// are needed.
const QString SGeneratorTable = QStringLiteral("SYS$GENERATOR");
const QString SName = QStringLiteral("NAME");
const QString SStart = QStringLiteral("STARTWITH");
const QString SIncrement = QStringLiteral("INCREMENTBY");

// An empty result array becomes a null reference, so callers that count rows test the reference
// first.
TRef<IData> FirstOf(const TDataArray& ATables) {
    return ATables.empty() ? TRef<IData>() : ATables.front();
}

// The values carry no ID: GeneratorAdd puts it in front for the insert, and GeneratorEdit updates
// without it, so an edit cannot move a row to another ID.
std::vector<TParameterRec> RowValues(const QString& AName, const QString& ACode, int32_t AStart,
                                     int32_t AIncrement) {
    return {{SName, AName}, {SStart, AStart}, {SIncrement, AIncrement}, {QStringLiteral("CODE"), ACode}};
}

} // namespace

TRef<IQuery> TGeneratorService::GeneratorQuery(ITransaction* ATransaction) {
    return ATransaction->Query(TStorageArray{Server()->GetSystemStorage()}, SGeneratorTable, QString(), true);
}

TRef<IServerDataStorage> TGeneratorService::SystemDataStorage() {
    const TRef<IStorage> system = Server()->GetSystemStorage();
    // The cast gives null for a data storage of another kind as well as for none, so the one test
    // below covers a missing system storage too, and callers may use the result untested.
    TRef<IServerDataStorage> data(system ? dynamic_cast<IServerDataStorage*>(system->GetDataStorage().get())
                                         : nullptr);
    if (!data)
        throw EServerError(QStringLiteral("TGeneratorService"), QStringLiteral("SystemDataStorage"), 0,
                           esError, QStringLiteral("The system storage has no data storage"));
    return data;
}

TRef<IDataDriverTransaction> TGeneratorService::SequenceTransaction() {
    return SystemDataStorage()->AcquireTransaction(Log());
}

int32_t TGeneratorService::StoredNumber(const TVariant& AValue) {
    const TVarType type = AValue.VType();
    if (VarTypeIsInteger(type)) return V2Int(AValue);
    if (type == varDouble || type == varSingle || type == varCurrency) return int32_t(V2Float(AValue));
    if (AValue.IsString()) {
        bool ok = false;
        const int32_t number = V2Str(AValue).trimmed().toInt(&ok, 10);
        return ok ? number : 0;
    }
    return 0;
}

bool TGeneratorService::IsListed(ITransaction* ATransaction, IStorage* AStorage, const QString& AName) {
    const TRef<IData> rows =
        FirstOf(ATransaction->Query(TStorageArray{TRef<IStorage>(AStorage)}, SGeneratorTable, QString(), true)
                    ->Where(SName, coEqual, AName)
                    ->Select(TStringDynArray{SID}));
    return rows && rows->GetRecordsCount() > 0;
}

TRef<IData> TGeneratorService::GeneratorsRead() {
    return FirstOf(
        GeneratorQuery(Session()->AcquireTransaction().get())->Select(TStringDynArray{QStringLiteral("*")}));
}

void TGeneratorService::GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode,
                                     int32_t AStart, int32_t AIncrement) {
    CheckPlainName(AName);
    const TRef<IDataDriverTransaction> sequences = SequenceTransaction();
    sequences->SequenceAdd(AName);
    // Start 0 with increment 1 leaves the sequence as SequenceAdd made it; 100 with 1, or 0 with
    // 10, needs the extra statement.
    if (AStart > 0 || AIncrement > 1) sequences->SequenceAlter(AName, AStart, AIncrement);
    std::vector<TParameterRec> values = RowValues(AName, ACode, AStart, AIncrement);
    values.insert(values.begin(), TParameterRec{SID, AID});
    GeneratorQuery(Session()->AcquireTransaction().get())->Insert(values);
}

void TGeneratorService::GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode,
                                      int32_t AStart, int32_t AIncrement, bool AForceUpdate) {
    CheckPlainName(AName);
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TRef<IData> rows = FirstOf(GeneratorQuery(transaction.get())
                                         ->Where(SID, coEqual, AID)
                                         ->Select(TStringDynArray{QStringLiteral("*")}));
    // Checked before any sequence statement, so an unknown ID leaves the sequences untouched.
    if (!rows || rows->GetRecordsCount() == 0)
        throw EServerError(Format("Cannot change generator %s. It does not exist.", AName));
    const TRef<IDataDriverTransaction> sequences = SequenceTransaction();
    const QString stored = V2Str(rows->GetValueByName(0, SName), QString()).trimmed();
    if (stored != AName) {
        sequences->SequenceDrop(stored);
        sequences->SequenceAdd(AName);
    }
    // If only the code changed, the sequence must stay as it is: an alter would restart it and
    // hand out used numbers again. With 100 and 10 stored, 100 and 10 skip the alter, while 200
    // and 10 run it.
    if (AForceUpdate || AStart != StoredNumber(rows->GetValueByName(0, SStart)) ||
        AIncrement != StoredNumber(rows->GetValueByName(0, SIncrement)))
        sequences->SequenceAlter(AName, AStart, AIncrement);
    GeneratorQuery(transaction.get())
        ->Where(SID, coEqual, AID)
        ->Update(RowValues(AName, ACode, AStart, AIncrement));
}

void TGeneratorService::GeneratorDelete(const QString& AID, const QString& AName) {
    CheckPlainName(AName);
    // The sequence is found by name and the row by ID, and nothing here compares the two, so
    // callers must pass a pair that belongs together.
    try {
        SequenceTransaction()->SequenceDrop(AName);
    } catch (const Exception& e) {
        Log()->LogError(Format("Error deleting generator/sequence %s ignored", AName), e.Message());
    }
    GeneratorQuery(Session()->AcquireTransaction().get())->Where(SID, coEqual, AID)->Delete();
}

TVariant TGeneratorService::GeneratorNextValue(const QString& AName) {
    CheckPlainName(AName);
    // SYS$GENERATOR is not consulted: a start or increment counts here only after SequenceAlter
    // has given it to the sequence.
    return SystemDataStorage()->NextSequenceValue(AName);
}
