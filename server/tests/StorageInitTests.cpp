// Loading the storage list: the system storage from the configuration, then the rows of
// SYS$STORAGE (read through the system storage, whose fake library answers with them) reconciled
// with the lists: pool sizes, what reloads drivers, what is dropped, and a row whose driver
// library does not exist.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SessionTestSupport.h"

#include "server/storage/Server.Storage.h"
#include "server/object/Server.h"

#include <chrono>
#include <future>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QStringList SColumns =
    QString(QStringLiteral("ID,NAME,TYP,REPLG,READONLY,OPT,APS,APE,DSNAME,DSHOST,DSUSER,DSPWD,DSCHARSET,"
                           "DSUTC,DSDRIVER,DSLICENSE_COUNT,FSNAME,FSHOST,FSUSER,FSPWD,FSDRIVER,"
                           "FSLICENSE_COUNT"))
        .split(u',');
const QString SSystemID = QString::fromUtf16(SSystemStorageID);

using TRow = std::map<QString, TVariant>;

class StorageInitTest : public ::testing::Test {
protected:
    TDriverFolder Folder;
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TServerRootSession> Root{new TServerRootSession(Server.get())};
    std::unique_ptr<TYRServer::TConfiguration> Config = std::make_unique<TYRServer::TConfiguration>();
    TLogLevelScope Levels{TLogLevels{llError, llOperation}};

    void SetUp() override {
        Server->Storages = Storages.get();
        Server->Session = Root.get();
        Server->Configuration = Config.get();
        Config->SetDataStorageDriver(QStringLiteral("SYS"));
        Config->SetDataStorageName(QStringLiteral("SYSDB"));
        Config->SetDataStorageHost(QStringLiteral("db.host"));
        Config->SetDataStorageUTC(true);
        Config->SetFileStorageDriver(QStringLiteral("builtin"));
        Config->SetFileStorageHost(Folder.LibPath(QString()));
        Config->SetFileStorageName(QStringLiteral("archive"));
        for (const char* name : {"A", "B"})
            Folder.Install(QUORVANE_FAKE_DRIVER, QLatin1String(name), QStringLiteral("Syntax=1\n"));
    }
    // The system storage's library answers every select with these rows.
    void SystemRows(const QStringList& rows) {
        QString script = QStringLiteral("Syntax=1\nQuote=\"\nColumns=") + SColumns.join(u',') + u'\n';
        for (const QString& row : rows)
            script += QStringLiteral("Row=") + row + u'\n';
        Folder.Install(QUORVANE_FAKE_DRIVER, QStringLiteral("SYS"), script);
    }
    static TRef<IData> Table(const std::vector<TRow>& rows) {
        TRef<TData> data = MakeRef<TData>();
        data->GetFields() = SColumns;
        data->SetRecordsCount(int32_t(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (const auto& [name, value] : rows[r])
                data->SetValueByName(int32_t(r), name, value);
        return TRef<IData>(data.get());
    }
    static TRow Row(const QString& id, const QString& name, const QString& dsName,
                    const QString& driver = QStringLiteral("A")) {
        return {{QStringLiteral("ID"), id},
                {QStringLiteral("NAME"), name},
                {QStringLiteral("TYP"), QStringLiteral("W")},
                {QStringLiteral("DSNAME"), dsName},
                {QStringLiteral("DSHOST"), QStringLiteral("db.host")},
                {QStringLiteral("DSDRIVER"), driver},
                {QStringLiteral("DSLICENSE_COUNT"), 2}};
    }
    int CreatedDrivers(const QString& library) {
        return int(Folder.TakeJournal(library).filter(QStringLiteral("CreateDriver")).size());
    }
};

} // namespace

TEST_F(StorageInitTest, InitReadsTheTableThroughTheSystemStorageAndKeepsItsDriver) {
    SystemRows(
        {QStringLiteral("s:") + SSystemID +
             QStringLiteral("|s:SYSTEM|s:W|s:T|s:F|null|null|null|s:SYSDB|s:db.host|null|null|null|s:T|s:SYS|"
                            "i32:4|null|null|null|null|null|null"),
         QStringLiteral("s:D1|s:DOCS|s:A|s:F|s:T|s:x=1|null|null|s:DOCSDB|null|null|null|null|s:F|s:A|i32:3|"
                        "null|null|null|null|null|null")});
    const TRef<IStorage> system = Storages->AddSystemStorage();
    ASSERT_EQ(CreatedDrivers(QStringLiteral("SYS")), 1);
    const qsizetype logged = DefaultLogText().size();

    Storages->Init();
    EXPECT_EQ(CreatedDrivers(QStringLiteral("SYS")), 0) << "the same connection keeps its loaded driver";
    EXPECT_EQ(Storages->GetByID(SSystemID).get(), system.get());
    EXPECT_EQ(Storages->DataStorages().GetByName(QStringLiteral("SYSDB"))->GetLicenseCount(), 4u);
    const TRef<IStorage> docs = Storages->GetByName(QStringLiteral("DOCS"));
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->GetType(), TStorageType(u'A'));
    EXPECT_TRUE(docs->GetReadonly());
    EXPECT_EQ(docs->GetOptions(), QStringLiteral("x=1"));
    EXPECT_EQ(docs->GetArchivalPeriodStart(), NoDate);
    EXPECT_FALSE(docs->GetFileStorage());
    EXPECT_EQ(docs->GetDataStorage()->GetName(), QStringLiteral("DOCSDB"));
    EXPECT_TRUE(DefaultLogText().mid(logged).contains(
        QStringLiteral("Loading DOCS storage data drivers (3) localhost:DOCSDB...")));
}

TEST_F(StorageInitTest, PoolSizesAreReadLeniently) {
    struct TCase {
        const char* Name;
        TVariant Count;
        uint32_t Pool;
    };
    const TCase cases[] = {{"empty", TVariant(), 2u},
                           {"zero", 0, 2u},
                           {"one", 1, 2u},
                           {"not a number", QStringLiteral("abc"), 2u},
                           {"a fraction", 3.7, 3u},
                           {"a text number", QStringLiteral("5"), 5u}};
    std::vector<TRow> rows;
    for (const TCase& c : cases) {
        TRow row = Row(QLatin1String(c.Name), QLatin1String(c.Name), QLatin1String(c.Name));
        row[QStringLiteral("DSLICENSE_COUNT")] = c.Count;
        row[QStringLiteral("FSNAME")] = QString::fromLatin1(c.Name);
        row[QStringLiteral("FSLICENSE_COUNT")] = c.Count;
        rows.push_back(row);
    }
    Storages->InitStorages(Table(rows).get());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<IStorage> storage = Storages->GetByName(QLatin1String(c.Name));
        ASSERT_TRUE(storage);
        EXPECT_EQ(Storages->DataStorages().GetByName(QLatin1String(c.Name))->GetLicenseCount(), c.Pool);
        EXPECT_GE(Storages->FileStorages().GetByName(QLatin1String(c.Name))->GetLicenseCount(), 1u);
        EXPECT_FALSE(Storages->FileStorages().GetByName(QLatin1String(c.Name))->Loaded())
            << "no file driver named";
    }
}

TEST_F(StorageInitTest, OnlyAChangedConnectionReloadsAndDroppedRowsGo) {
    TRow a = Row(QStringLiteral("1"), QStringLiteral("ONE"), QStringLiteral("DB1"));
    const TRow b =
        Row(QStringLiteral("2"), QStringLiteral("TWO"), QStringLiteral("DB2"), QStringLiteral("B"));
    TRow shared =
        Row(QStringLiteral("3"), QStringLiteral("THREE"), QStringLiteral("db2"), QStringLiteral("B"));
    Storages->InitStorages(Table({a, b, shared}).get());
    EXPECT_EQ(CreatedDrivers(QStringLiteral("A")), 1);
    const TRef<IStorage> one = Storages->GetByName(QStringLiteral("ONE"));
    const TRef<IServerDataStorage> db1 = Storages->DataStorages().GetByName(QStringLiteral("DB1"));
    EXPECT_EQ(Storages->DataStorages().Count(), 2) << "two rows share one data storage";
    EXPECT_EQ(Storages->DataStorages().GetByName(QStringLiteral("DB2"))->GetName(), QStringLiteral("db2"));

    struct TCase {
        const char* Column;
        TVariant Value;
        int Reloads;
    };
    const TCase cases[] = {{"DSUTC", QStringLiteral("T"), 0},
                           {"DSLICENSE_COUNT", 5, 0},
                           {"DSHOST", QStringLiteral("other.host"), 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Column);
        a[QLatin1String(c.Column)] = c.Value;
        const qsizetype logged = DefaultLogText().size();
        Storages->InitStorages(Table({a, b, shared}).get());
        EXPECT_EQ(CreatedDrivers(QStringLiteral("A")), c.Reloads);
        EXPECT_EQ(DefaultLogText().mid(logged).contains(
                      QStringLiteral("Loading ONE storage data drivers (5) other.host:DB1...")),
                  c.Reloads == 1);
        EXPECT_EQ(Storages->GetByName(QStringLiteral("ONE")).get(), one.get());
        EXPECT_EQ(Storages->DataStorages().GetByName(QStringLiteral("DB1")).get(), db1.get());
    }
    EXPECT_TRUE(db1->GetUTC());

    // Row TWO deleted: its storage goes, its data storage stays for THREE; then THREE goes too.
    Storages->InitStorages(Table({a, shared}).get());
    EXPECT_FALSE(Storages->GetByName(QStringLiteral("TWO")));
    EXPECT_TRUE(Storages->DataStorages().GetByName(QStringLiteral("DB2")));
    Storages->InitStorages(Table({a}).get());
    EXPECT_FALSE(Storages->DataStorages().GetByName(QStringLiteral("DB2")));
    EXPECT_EQ(Storages->Count(), 1);
    EXPECT_TRUE(one->GetIsValid()) << "a holder keeps a usable object";
}

TEST_F(StorageInitTest, AReloadWithTransactionsOutKeepsThePoolWithinItsSize) {
    TRow a = Row(QStringLiteral("1"), QStringLiteral("ONE"), QStringLiteral("DB1"));
    Storages->InitStorages(Table({a}).get());
    const TRef<IServerDataStorage> db1 = Storages->DataStorages().GetByName(QStringLiteral("DB1"));
    auto* pool = static_cast<TDataStorage*>(db1->_obj());
    pool->SetPermitTimeout(50ms);
    std::vector<TRef<IDataDriverTransaction>> out{db1->AcquireTransaction(nullptr),
                                                  db1->AcquireTransaction(nullptr)};

    a[QStringLiteral("DSHOST")] = QStringLiteral("other.host");
    Storages->InitStorages(Table({a}).get());
    EXPECT_THROW(db1->AcquireTransaction(nullptr), EServerError);
    out.pop_back();
    EXPECT_TRUE(db1->AcquireTransaction(nullptr));
}

TEST_F(StorageInitTest, AnUnknownDriverEndsInitWithEarlierRowsAppliedAndTheLockFree) {
    SystemRows(
        {QStringLiteral("s:1|s:ONE|s:W|null|null|null|null|null|s:DB1|s:db.host|null|null|null|null|s:A|"
                        "i32:2|null|null|null|null|null|null"),
         QStringLiteral("s:2|s:TWO|s:W|null|null|null|null|null|s:DB2|s:db.host|null|null|null|null|"
                        "s:missing|i32:2|null|null|null|null|null|null")});
    Storages->AddSystemStorage();
    const EServerError error = ServerErrorOf([&] { Storages->Init(); });
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.LoadDriver"));
    EXPECT_TRUE(Storages->DataStorages().GetByName(QStringLiteral("DB1")));
    EXPECT_FALSE(Storages->GetByName(QStringLiteral("ONE"))) << "the second pass did not run";
    EXPECT_TRUE(Storages->GetByID(SSystemID)) << "nor did the sweep";
    auto other = std::async(std::launch::async, [&] {
        std::lock_guard<TThreadInterfacedObjectList<TStorage>> guard(Storages->List());
        return true;
    });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
}
