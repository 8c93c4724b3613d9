// 100,000 records of a class with record-level security, read through a session's RecordsRead by a
// user whose access comes from a group (the access check of the class, the access filter on the
// session's grantee id, the access lists), and the same rows through a server transaction's query
// without the access filter, in the same run on one embedded Firebird database: the whole class,
// the records a condition picks (one in a thousand), a first page of a hundred, and the whole class
// read by a user whose group may see a tenth of it.
// The secured read returns each record's access list beside its fields: read whole, from one read of
// SYS$ACL kept for the visible keys; narrowed, from a join with SYS$ACL by the key.
// QueryWithoutAccessFilter reads the four columns alone, so its ratio holds the lists;
// ClassQueryWithAccessListsWithoutFilter reads the same five columns through that join.
// The database carries the access stamp, as a server's start puts it there, so a secured read
// after the first takes the visible keys and lists from the server's cache; the program ends by
// printing the ratios of each secured read to its unfiltered counterpart, and of the whole-class
// read without the cache (keys and lists read every time) to the plain read.
#include "bench/DriverBenchSupport.h"
#include "bench/BenchShortRun.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Storage.AccessStamp.Install.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Transaction.h"

#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

using namespace DriverBench;

namespace {

const QString SClassID = QStringLiteral("0000000000000000000000000000BE01");

// The class the records belong to: its table on the bench's storage, rights per record.
class TSecuredClass : public TTestDataClass {
public:
    explicit TSecuredClass(IStorage* AStorage)
        : TTestDataClass(QStringLiteral("SECURED")), fStorage(AStorage) {
        for (const auto& [name, type, size] : {std::tuple(QStringLiteral("ID"), dtFixString, 32),
                                               std::tuple(QStringLiteral("NAME"), dtVarString, 40),
                                               std::tuple(QStringLiteral("QTY"), dtInteger, 0),
                                               std::tuple(QStringLiteral("CDAT"), dtDateTime, 0)})
            GetFields()->Add(name, name.toLower(), name, TDataClassField::Kind::Data, type, TVariant(), size,
                             0, false, false);
    }
    QString GetID() override { return SClassID; }
    TRef<IStorage> GetPrimaryStorage() override { return fStorage; }
    bool HasSecurity() override { return true; }

private:
    TRef<IStorage> fStorage;
};

struct TBench {
    TExports X{QUORVANE_FIREBIRD_DRIVER};
    TDriverHandle Driver = nullptr;
    TTempDatabase Db{"rrbench", "bench.fdb"};
    TRef<TStorages> Storages{new TStorages(nullptr)};
    TRef<IStorage> Storage;
    TRef<TSecuredClass> Class;
    // anna's group may see every record, bert's the first tenth.
    TRef<TServerSession> Session, FewSession;
    // The key of the bench's database among the stamped ones.
    QString Database;

    TBench() {
        Driver = Db.Open(X);
        for (const std::u16string& ddl : std::initializer_list<std::u16string>{
                 // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): statements written over several literals
                 u"CREATE TABLE SECURED (ID CHAR(32) NOT NULL PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER, "
              u"CDAT TIMESTAMP)",
              u"CREATE TABLE SYS$GRANTEE_RIGHTS (GRANTEE CHAR(32) NOT NULL, ID CHAR(32) NOT NULL, "
              u"PRIMARY KEY (GRANTEE, ID))",
              u"CREATE INDEX IX_RIGHTS_ID ON SYS$GRANTEE_RIGHTS (ID)",
              u"CREATE TABLE SYS$GRANTEE_RELATION (GRANTEE CHAR(32) NOT NULL, GRANTEE_PARENT CHAR(32) NOT "
              u"NULL, "
              u"PRIMARY KEY (GRANTEE, GRANTEE_PARENT))",
              u"CREATE INDEX IX_RELATION_PARENT ON SYS$GRANTEE_RELATION (GRANTEE_PARENT)",
              u"CREATE TABLE SYS$ACL (ID CHAR(32) NOT NULL PRIMARY KEY, ACL VARCHAR(1024) NOT NULL)",
              u"CREATE VIEW V_RIGHTS (ID, GRANTEE) AS SELECT R.ID, R.GRANTEE FROM SYS$GRANTEE_RIGHTS R "
              u"UNION SELECT R.ID, M.GRANTEE FROM SYS$GRANTEE_RIGHTS R "
              u"JOIN SYS$GRANTEE_RELATION M ON M.GRANTEE_PARENT = R.GRANTEE",
              std::u16string(u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K CHAR(32); BEGIN WHILE (I < ") +
                  DriverBench::Text16(Rows) + u") DO "
              u"BEGIN "
              u"K = LPAD(I, 32, '0'); "
              u"INSERT INTO SECURED VALUES (:K, 'Record ' || :I, MOD(:I, 1000), "
              u"DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); "
              u"INSERT INTO SYS$GRANTEE_RIGHTS VALUES ('G_staff', :K); "
              u"IF (I * 10 < " +
                  DriverBench::Text16(Rows) + u") THEN "
              u"INSERT INTO SYS$GRANTEE_RIGHTS VALUES ('G_few', :K); "
              u"INSERT INTO SYS$ACL VALUES (:K, 'staff:Full'); I = I + 1; END END",
              u"INSERT INTO SYS$GRANTEE_RIGHTS VALUES ('G_staff', '0000000000000000000000000000BE01')",
              u"INSERT INTO SYS$GRANTEE_RIGHTS VALUES ('G_few', '0000000000000000000000000000BE01')",
              u"INSERT INTO SYS$GRANTEE_RELATION VALUES ('U_anna', 'G_staff')",
              u"INSERT INTO SYS$GRANTEE_RELATION VALUES ('U_bert', 'G_few')"})
            X.DDL(Driver, ddl.c_str());

        const QFileInfo library(QStringLiteral(QUORVANE_FIREBIRD_DRIVER));
        Environment().fStorageDriverDir = library.absolutePath() + u'/';
        TRef<IServerDataStorage> data = Storages->DataStorages().Add();
        data->SetDriver(library.completeBaseName());
        data->SetName(QString::fromStdString(Db.Path));
        data->SetHostName(QStringLiteral("localhost"));
        data->SetUserName(QStringLiteral("SYSDBA"));
        data->SetPassword(QStringLiteral("bench"));
        data->SetCharset(QStringLiteral("UTF8"));
        data->SetLicenseCount(2);
        data->LoadDrivers();
        if (!AccessStamp::Install(data.get(), nullptr)) std::fprintf(stderr, "the access stamp was not made\n");
        Database = AccessStamp::DatabaseKey(data.get());
        Storage = Storages->Add();
        auto* record = static_cast<TStorage*>(Storage->_obj());
        record->SetID(QStringLiteral("B"));
        record->SetName(QStringLiteral("B"));
        record->SetDataStorage(data.get());
        Class = MakeRef<TSecuredClass>(Storage.get());

        Session = SessionOf(1, QStringLiteral("anna"), QStringLiteral("staff"));
        FewSession = SessionOf(2, QStringLiteral("bert"), QStringLiteral("few"));
    }

    // A session of the user, a member of the group.
    static TRef<TServerSession> SessionOf(int32_t AID, const QString& AUser, const QString& AGroup) {
        TRef<TServerSession> session = MakeRef<TServerSession>(nullptr, AID);
        TServerSession::TGranteeFacts facts;
        facts.ID = QStringLiteral("U_") + AUser;
        facts.Name = AUser;
        facts.MemberOfNames = {AGroup};
        facts.MemberOfIDs = {QStringLiteral("G_") + AGroup};
        session->SetGrantee(facts);
        session->SetEnableSecurity(true);
        return session;
    }

    ~TBench() {
        FewSession = nullptr;
        Session = nullptr;
        Class = nullptr;
        Storage = nullptr;
        Storages = nullptr;
        X.FreeDriver(Driver);
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// Every value of the table, so that both reads convert the same rows.
bool Touch(benchmark::State& state, const TRef<IData>& rows, int32_t AExpected = Rows) {
    if (!rows || rows->GetRecordsCount() != AExpected) {
        state.SkipWithError("the read did not return the rows it should");
        return false;
    }
    const TVariant* values = rows->GetValues();
    int64_t sum = 0;
    for (int32_t i = 0, n = AExpected * rows->GetFieldsCount(); i < n; ++i)
        sum += values[i].VType();
    benchmark::DoNotOptimize(sum);
    return true;
}

void RecordsReadByGroupAccess(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, 0, true);
        if (!Touch(state, tables.empty() ? TRef<IData>() : tables.front())) break;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The same read as the database had it before it carried the stamp: the keys and lists read with
// every read.
void RecordsReadByGroupAccessWithoutCache(benchmark::State& state) {
    TBench& b = Bench();
    AccessStamp::SetStamped(b.Database, false);
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, 0, true);
        if (!Touch(state, tables.empty() ? TRef<IData>() : tables.front())) break;
    }
    AccessStamp::SetStamped(b.Database, true);
    state.SetItemsProcessed(state.iterations() * Rows);
}

void QueryWithoutAccessFilter(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TRef<ITransaction> transaction = b.Session->AcquireTransaction();
        const TRef<IQuery> query =
            transaction->Query({b.Storage}, QStringLiteral("SECURED"), QString(), false);
        query->PrepareSelect(TStringDynArray{QStringLiteral("ID"), QStringLiteral("NAME"),
                                             QStringLiteral("QTY"), QStringLiteral("CDAT")});
        if (!Touch(state, query->ReadData())) break;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The same rows with their access lists, still without the filter: what the rights view adds.
void ClassQueryWithAccessListsWithoutFilter(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TRef<ITransaction> transaction = b.Session->AcquireTransaction();
        const TRef<IQuery> query = transaction->Query({b.Storage}, b.Class.get(), QString(), false);
        query->PrepareSelect(TStringDynArray{QStringLiteral("SECURED.ID"), QStringLiteral("SECURED.NAME"),
                                             QStringLiteral("SECURED.QTY"), QStringLiteral("SECURED.CDAT"),
                                             QStringLiteral("SYS$ACL.ACL")});
        if (!Touch(state, query->ReadData())) break;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// A group that may see a tenth of the class, and the floor: the same rows, picked by their key
// range, with their access lists, without the filter.
const int32_t SFew = Rows / 10;

void RecordsReadByFewAccess(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TDataArray tables =
            b.FewSession->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, 0, true);
        if (!Touch(state, tables.empty() ? TRef<IData>() : tables.front(), SFew)) break;
    }
    state.SetItemsProcessed(state.iterations() * SFew);
}

void FewClassQueryWithoutFilter(benchmark::State& state) {
    TBench& b = Bench();
    const QString below = QStringLiteral("%1").arg(SFew, 32, 10, QLatin1Char('0'));
    for (auto _ : state) {
        const TRef<ITransaction> transaction = b.Session->AcquireTransaction();
        const TRef<IQuery> query = transaction->Query({b.Storage}, b.Class.get(), QString(), false);
        query->Where(QStringLiteral("SECURED.ID"), coLessThan, TVariant(below));
        query->PrepareSelect(TStringDynArray{QStringLiteral("SECURED.ID"), QStringLiteral("SECURED.NAME"),
                                             QStringLiteral("SECURED.QTY"), QStringLiteral("SECURED.CDAT"),
                                             QStringLiteral("SYS$ACL.ACL")});
        if (!Touch(state, query->ReadData(), SFew)) break;
    }
    state.SetItemsProcessed(state.iterations() * SFew);
}

// The narrowed reads: QTY = 5 holds for one record in a thousand; a page is the first hundred.
const int32_t SPicked = Rows / 1000, SPage = 100;

TRef<ICondition> PickedByQuantity() {
    const TRef<TCondition> condition = MakeRef<TCondition>();
    condition->Where(QStringLiteral("QTY"), coEqual, TVariant(int32_t(5)));
    return TRef<ICondition>(condition.get());
}

void PickedReadByGroupAccess(benchmark::State& state) {
    TBench& b = Bench();
    const TRef<ICondition> condition = PickedByQuantity();
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, condition.get(), nullptr, 0, true);
        if (!Touch(state, tables.empty() ? TRef<IData>() : tables.front(), SPicked)) break;
    }
    state.SetItemsProcessed(state.iterations() * SPicked);
}

void PageReadByGroupAccess(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, SPage, true);
        if (!Touch(state, tables.empty() ? TRef<IData>() : tables.front(), SPage)) break;
    }
    state.SetItemsProcessed(state.iterations() * SPage);
}

// The unfiltered counterparts: the same rows with their access lists.
void NarrowedClassQueryWithoutFilter(benchmark::State& state, bool APicked) {
    TBench& b = Bench();
    const int32_t expected = APicked ? SPicked : SPage;
    for (auto _ : state) {
        const TRef<ITransaction> transaction = b.Session->AcquireTransaction();
        const TRef<IQuery> query = transaction->Query({b.Storage}, b.Class.get(), QString(), false);
        if (APicked)
            query->Where(QStringLiteral("SECURED.QTY"), coEqual, TVariant(int32_t(5)));
        else
            query->Limit(SPage);
        query->PrepareSelect(TStringDynArray{QStringLiteral("SECURED.ID"), QStringLiteral("SECURED.NAME"),
                                             QStringLiteral("SECURED.QTY"), QStringLiteral("SECURED.CDAT"),
                                             QStringLiteral("SYS$ACL.ACL")});
        if (!Touch(state, query->ReadData(), expected)) break;
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

void PickedClassQueryWithoutFilter(benchmark::State& state) {
    NarrowedClassQueryWithoutFilter(state, true);
}

void PageClassQueryWithoutFilter(benchmark::State& state) {
    NarrowedClassQueryWithoutFilter(state, false);
}

} // namespace

BENCHMARK(RecordsReadByGroupAccess)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(RecordsReadByGroupAccessWithoutCache)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(QueryWithoutAccessFilter)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(ClassQueryWithAccessListsWithoutFilter)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(RecordsReadByFewAccess)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(FewClassQueryWithoutFilter)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(PickedReadByGroupAccess)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(PickedClassQueryWithoutFilter)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(PageReadByGroupAccess)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(PageClassQueryWithoutFilter)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));

namespace {

// The real time per iteration of each benchmark, as the console shows it.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& ARuns) override {
        for (const Run& run : ARuns)
            if (run.iterations > 0 && !run.error_occurred)
                Times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(ARuns);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const char* ASecured, const char* APlain, const char* AWhat) {
        const auto secured = reporter.Times.find(ASecured), plain = reporter.Times.find(APlain);
        if (secured == reporter.Times.end() || plain == reporter.Times.end() || plain->second <= 0) return;
        std::printf("record-level security, %s: %.2fx (%s / %s)\n", AWhat, secured->second / plain->second,
                    ASecured, APlain);
    };
    ratio("RecordsReadByGroupAccess", "QueryWithoutAccessFilter", "the whole class through a group over the plain read");
    ratio("RecordsReadByGroupAccessWithoutCache", "QueryWithoutAccessFilter",
          "the whole class through a group without the cache over the plain read");
    ratio("RecordsReadByGroupAccess", "ClassQueryWithAccessListsWithoutFilter",
          "the whole class over the same columns with their lists");
    ratio("RecordsReadByFewAccess", "FewClassQueryWithoutFilter", "a tenth of the class");
    ratio("PickedReadByGroupAccess", "PickedClassQueryWithoutFilter", "one record in a thousand");
    ratio("PageReadByGroupAccess", "PageClassQueryWithoutFilter", "a first page");
    return 0;
}
