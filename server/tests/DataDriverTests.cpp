// Loading and binding a driver library, the driver instance and its checks, sequence values and the
// operation log lines of statements.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Utils.h"

namespace {

// Install, Load and TakeJournal must be given the same name to speak of the same library.
const QString SFake = QStringLiteral("fake");

// googletest constructs a new fixture object for each test, so what one test does to its Folder
// object is not seen through that of another.
class DataDriverTest : public ::testing::Test {
protected:
    TDriverFolder Folder;
};

} // namespace

TEST_F(DataDriverTest, ALibraryWithoutARequiredExportIsRefused) {
    Folder.Install(QUORVANE_FAKE_DRIVER_NOSCHEMA, SFake);
    // ServerErrorOf runs the call and hands back the error it raised, which lets the message,
    // class, method, code and severity be checked one by one.
    const EServerError error = ServerErrorOf([&] { Folder.Load(SFake); });
    EXPECT_EQ(error.Message(), QStringLiteral("Data storage driver is missing GetSchema method!"));
    EXPECT_EQ(error.Class_(), QStringLiteral("TDataDriver"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.LoadDriver"));
    EXPECT_EQ(error.ErrorCode(), QStringLiteral("0"));
    EXPECT_EQ(error.Severity(), esCritical);
    // Nothing was created on the library that was refused.
    EXPECT_TRUE(Folder.TakeJournal(SFake).isEmpty());
}

TEST_F(DataDriverTest, AMissingLibraryNamesItsPathWithoutSuffix) {
    // Nothing is installed under this name, so the load fails at the library itself, before an
    // export could be looked up.
    const EServerError error = ServerErrorOf([&] { Folder.Load(QStringLiteral("absent")); });
    EXPECT_EQ(error.Message(),
              QStringLiteral("Failed to load data storage driver: ") + Folder.LibPath("absent"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.LoadDriver"));
    EXPECT_EQ(error.Severity(), esCritical);
}

TEST_F(DataDriverTest, TheOptionalExportsMayBeMissing) {
    Folder.Install(QUORVANE_FAKE_DRIVER_NODDL, SFake);
    // A library without the two optional exports still loads as a valid driver; their function
    // pointers stay null.
    const TRef<TDataDriver> driver = Folder.Load(SFake);
    EXPECT_TRUE(driver->Valid());
    EXPECT_EQ(driver->DataDriverExecuteDDL, nullptr);
    EXPECT_EQ(driver->DataDriverNextSequenceValue, nullptr);
    // The gap shows when a sequence value is asked for. The error names the storage and is
    // esError, where the refused loads above are esCritical.
    const EServerError error = ServerErrorOf([&] { driver->NextSequenceValue(QStringLiteral("GEN_A")); });
    EXPECT_EQ(error.Message(), QStringLiteral("Storage S1 does not support sequence values"));
    EXPECT_EQ(error.Severity(), esError);
}

TEST_F(DataDriverTest, TheCreateParametersReachTheDriverAndItIsFreedWithTheObject) {
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("Flags=5"));
    {
        // The inner block drops the last reference before the journal is read. Without it
        // FreeDriver would not be there yet and the exact comparison below would fail.
        const TRef<TDataDriver> driver = Folder.Load(SFake);
        EXPECT_TRUE(driver->PoolConnections());
        EXPECT_TRUE(driver->ReadSchema());
        EXPECT_EQ(driver->Kind(), QStringLiteral("Fake"));
        EXPECT_EQ(driver->Error(), QString());
        EXPECT_FALSE(driver->InTransaction());
        EXPECT_GT(driver->LoadedAt(), 0u);
    }
    // The whole journal is compared, so an additional call to the library or another order fails
    // the test. The first entry is one string: the adjacent literals are joined and the path of
    // the ini file follows "config=".
    EXPECT_EQ(Folder.TakeJournal(SFake),
              QStringList({QStringLiteral("CreateDriver S1 host=db.host:3050 user=sysdba password=secret-pw "
                                          "charset=utf8 licenses=3 config=") +
                               Folder.IniPath(SFake),
                           QStringLiteral("FreeDriver")}));
}

TEST_F(DataDriverTest, AnInstanceThatCouldNotConnectIsKeptButRefusesWork) {
    // The script holds one Key=Value pair per line: Valid=0 makes the instance invalid and Error
    // supplies the text it reports. Load does not raise for such an instance; the error comes with
    // the first use.
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("Valid=0\nError=connection refused"));
    const TRef<TDataDriver> driver = Folder.Load(SFake);
    EXPECT_FALSE(driver->Valid());
    EXPECT_EQ(driver->Error(), QStringLiteral("connection refused"));
    const QString expected = QStringLiteral("Driver for storage S1 is invalid. Error: connection refused)");
    const EServerError check = ServerErrorOf([&] { driver->CheckDriver(); });
    EXPECT_EQ(check.Message(), expected);
    EXPECT_EQ(check.Method(), QStringLiteral("DataDriver.CheckDriver"));
    EXPECT_EQ(check.Severity(), esError);
    // Both working calls raise the very text that CheckDriver raises, so the check comes before
    // the work.
    EXPECT_EQ(ServerErrorOf([&] { driver->AcquireTransaction(nullptr); }).Message(), expected);
    EXPECT_EQ(ServerErrorOf([&] { driver->NextSequenceValue(QStringLiteral("G")); }).Message(), expected);
    EXPECT_FALSE(driver->InTransaction());
    // Neither a transaction nor a sequence value was asked of the library.
    EXPECT_EQ(Folder.TakeJournal(SFake).size(), 1);
}

TEST_F(DataDriverTest, SequenceValuesComeAsTheDriverGivesThem) {
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("Sequence=42"));
    TRef<TDataDriver> driver = Folder.Load(SFake);
    const TVariant value = driver->NextSequenceValue(QStringLiteral("GEN_ID"));
    // The type is checked as well as the number, because a value converted on the way could still
    // read as 42 through AsInt64.
    EXPECT_EQ(value.VType(), varInt64);
    EXPECT_EQ(value.AsInt64(), 42);
    EXPECT_TRUE(Folder.TakeJournal(SFake).contains(QStringLiteral("NextSequenceValue GEN_ID")));

    // The new script needs a new Load; until the assignment below, driver still refers to the
    // first instance.
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("Sequence=error"));
    driver = Folder.Load(SFake);
    // A failed sequence comes back as a value of type varError and is not raised as an exception.
    EXPECT_EQ(driver->NextSequenceValue(QStringLiteral("GEN_ID")).VType(), varError);
}

// ---------------------------------------------------------------------------------------------
// Operation log lines

namespace {

// DoPerformSQL takes no log. The lines reach Log because the fixture holds a transaction that was
// acquired with it, so that transaction must stay out while statements are logged.
class StatementLogTest : public DataDriverTest {
protected:
    void SetUp() override {
        Folder.Install(QUORVANE_FAKE_DRIVER, SFake);
        Driver = Folder.Load(SFake);
        Log = TRef<TCapturingLog>(new TCapturingLog());
        Transaction = Driver->AcquireTransaction(Log.get());
    }
    // The parameter lines of one statement with the single parameter.
    QString Logged(const QString& name, const TVariant& value, const QString& kind = QString()) {
        // Lines of earlier statements must go first, as the count below is meant for this
        // statement alone.
        Log->Lines.clear();
        TRef<IParameters> params(new TParameters());
        params->Add(name, value, kind);
        Driver->DoPerformSQL(QStringLiteral("SQL"), QStringLiteral("select 1"), params.get(), nullptr);
        // Any count but one comes back as a text such as "<0 lines>", which then shows in the
        // failed comparison instead of an index beyond the list.
        if (Log->Lines.size() != 1) return QStringLiteral("<%1 lines>").arg(Log->Lines.size());
        // Cuts after the first line break that two spaces follow. From "SQL: [S1] \r\n select
        // 1\r\n  N=17" this leaves "N=17"; the break before the statement has one space after it
        // and does not count.
        return Log->Lines[0].section(QStringLiteral("\r\n  "), 1);
    }

    TLogLevelScope Levels{{llError, llOperation}};
    TRef<TDataDriver> Driver;
    TRef<TCapturingLog> Log;
    // Declared last and therefore destroyed first, before the log and the driver it was acquired
    // with.
    TRef<IDataDriverTransaction> Transaction;
};

} // namespace

TEST_F(StatementLogTest, SecretsNullsArraysAndLongTexts) {
    const QString longText(600, u'x');
    // The masked rows show a word inside a longer name, mixed and upper case, a number, and a
    // plain name whose kind is "secret". Null goes before the mask, and the dates 0.0 and NoDate
    // count as null, while an empty variant leaves nothing after the equals sign. Of the 600
    // characters of the long text 512 are kept.
    const struct {
        const char* Name;
        TVariant Value;
        const char* Kind;
        QString Expected;
    } rows[] = {
        {"password", TVariant(QStringLiteral("hunter2")), "", QStringLiteral("password=**********")},
        {"PWD", TVariant(int32_t(5)), "", QStringLiteral("PWD=**********")},
        {"DB_Password_2", TVariant(QStringLiteral("x")), "", QStringLiteral("DB_Password_2=**********")},
        {"apiKey", TVariant(QStringLiteral("k")), "", QStringLiteral("apiKey=**********")},
        {"P0", TVariant(QStringLiteral("marked")), "secret", QStringLiteral("P0=**********")},
        {"password", TVariant::Null(), "", QStringLiteral("password=<null>")},
        {"D0", TVariant::FromDate(0.0), "", QStringLiteral("D0=<null>")},
        {"D1", TVariant::FromDate(NoDate), "", QStringLiteral("D1=<null>")},
        {"B", TVarUtils::BytesToVariantArray(QByteArray("ab")), "",
         QStringLiteral("B=<value display is not possible>")},
        {"E", TVariant(), "", QStringLiteral("E=")},
        {"Long", TVariant(longText), "", QStringLiteral("Long=") + longText.left(512)},
        {"N", TVariant(int32_t(17)), "", QStringLiteral("N=17")},
        {"At", TVariant::FromDate(EncodeDateTime(2020, 3, 29, 1, 30)), "",
         QStringLiteral("At=2020-03-29 01:30:00.000")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Logged(QString::fromUtf8(row.Name), row.Value, QString::fromUtf8(row.Kind)), row.Expected);
    }
}

TEST_F(StatementLogTest, TheLineNamesTheStorageAndListsBothParameterLists) {
    TRef<IParameters> params(new TParameters()), additional(new TParameters());
    params->Add(QStringLiteral("P0"), TVariant(int32_t(1)));
    additional->Add(QStringLiteral("P1"), TVariant(QStringLiteral("b")));
    Driver->DoPerformSQL(QStringLiteral("DDL"), QStringLiteral("create x"), params.get(), additional.get());
    EXPECT_EQ(Log->Lines, QStringList({QStringLiteral("DDL: [S1] \r\n create x\r\n  P0=1\r\n  P1=b")}));
}

TEST_F(StatementLogTest, NothingIsLoggedBelowTheOperationLevel) {
    // Narrows the levels the fixture opened. The transaction with the log is still out, so an
    // empty log can only come from the level.
    const TLogLevelScope errorsOnly({llError});
    Driver->DoPerformSQL(QStringLiteral("SQL"), QStringLiteral("select 1"), nullptr, nullptr);
    EXPECT_TRUE(Log->Lines.isEmpty());
}

TEST_F(StatementLogTest, DateTimesOfALocalTimeStorageAreLoggedAsSent) {
    const TTimeZoneScope berlin("Europe/Berlin");
    // The old transaction goes before the driver it came from. The new driver then needs a
    // transaction with the same Log, or its statements would not be captured.
    Transaction = nullptr;
    Driver = Folder.Load(SFake, false);
    Transaction = Driver->AcquireTransaction(Log.get());
    // Berlin is two hours ahead of UTC in July, so 10:00 is logged as 12:00. With the default
    // argument of Load the At row of the table above is logged unshifted.
    EXPECT_EQ(Logged(QStringLiteral("At"), TVariant::FromDate(EncodeDateTime(2020, 7, 1, 10, 0))),
              QStringLiteral("At=2020-07-01 12:00:00.000"));
}
