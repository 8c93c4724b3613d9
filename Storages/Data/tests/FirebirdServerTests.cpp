// The driver against a Firebird server on a loopback port, started for the test by the project's
// script and stopped by its pid.
#include "Storages/Data/tests/FirebirdTestSupport.h"

#include <QUuid>

namespace {

bool RunScript(const QStringList& arguments, const QString& password, QString& output) {
    return RunServerScript(QStringLiteral(QUORVANE_FIREBIRD_SERVER_SCRIPT), arguments,
                           QStringLiteral("ISC_PASSWORD"), password, output);
}

} // namespace

class FirebirdServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir();
        Port = LoopbackPort();
        Password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString output;
        Started = RunScript({QStringLiteral("start"), Dir->path(), QString::number(Port)}, Password, output);
        if (!Started) Output = output;
    }
    static void TearDownTestSuite() {
        QString output;
        RunScript({QStringLiteral("stop"), Dir->path()}, Password, output);
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Started) << Output.toStdString(); }

    static QString Host() { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    static QString Database(const QString& name) { return Dir->path() + QStringLiteral("/data/") + name; }

    static inline QTemporaryDir* Dir = nullptr;
    static inline int Port = 0;
    static inline QString Password;
    static inline bool Started = false;
    static inline QString Output;
};

TEST_F(FirebirdServerTest, AHostAndPortReachTheServer) {
    const TRef<TDataDriver> driver =
        LoadFirebird(Host(), Database(QStringLiteral("r.fdb")), QStringLiteral("utf8"), Password);
    ASSERT_TRUE(driver->Valid()) << driver->Error().toStdString();
    TDriverTransaction t(*driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A VARCHAR(10))")), "");
    EXPECT_NE(t.Start(), 0);
    t.Run(QStringLiteral("INSERT INTO T VALUES (:A)"), {Param(u"A", WideValue(u"\u6771\u4eac"))});
    EXPECT_TRUE(t.Phase1()) << t.Error().toStdString();
    EXPECT_TRUE(t.Commit());
    t.Start();
    EXPECT_EQ(t.Run(QStringLiteral("SELECT A FROM T")).Rows.at(0),
              QStringList{QStringLiteral("wide:\u6771\u4eac")});
    t.Commit();
    EXPECT_TRUE(QFileInfo::exists(Database(QStringLiteral("r.fdb"))));
}

TEST_F(FirebirdServerTest, AWrongPasswordLeavesTheDriverInvalid) {
    const TRef<TDataDriver> driver = LoadFirebird(Host(), Database(QStringLiteral("p.fdb")),
                                                  QStringLiteral("utf8"), QStringLiteral("wrong"));
    EXPECT_FALSE(driver->Valid());
    EXPECT_TRUE(driver->Error().contains(QLatin1String("password"))) << driver->Error().toStdString();
}

TEST_F(FirebirdServerTest, ALostConnectionIsOpenedAgainAtTheNextStart) {
    const TRef<TDataDriver> driver =
        LoadFirebird(Host(), Database(QStringLiteral("l.fdb")), QStringLiteral("utf8"), Password);
    ASSERT_TRUE(driver->Valid()) << driver->Error().toStdString();
    QString output;
    ASSERT_TRUE(RunScript({QStringLiteral("stop"), Dir->path()}, Password, output)) << output.toStdString();
    ASSERT_TRUE(RunScript({QStringLiteral("start"), Dir->path(), QString::number(Port)}, Password, output))
        << output.toStdString();

    TDriverTransaction t(*driver);
    EXPECT_NE(t.Start(), 0) << t.Error().toStdString();
    EXPECT_EQ(t.Run(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).Rows.at(0),
              QStringList{QStringLiteral("int32:1")});
    EXPECT_TRUE(t.Commit());
}
