// The driver against a Firebird server on a loopback port, started for the test by the project's
// script and stopped by its pid.
#include "Storages/Data/tests/FirebirdTestSupport.h"

TEST_F(FirebirdServerTest, AHostAndPortReachTheServer) {
    const TRef<TDataDriver> driver =
        LoadFirebird(Host(), Database(QStringLiteral("r.fdb")), QStringLiteral("utf8"), Password);
    ASSERT_TRUE(driver->Valid()) << driver->Error().toStdString();
    TDriverTransaction t(*driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A VARCHAR(10))")), "");
    EXPECT_NE(t.Start(), 0);
    // The two characters lie outside ASCII and are bound as UTF-16, so reading them back unchanged
    // shows that the conversion to and from UTF8 holds in both directions over the network.
    t.Run(QStringLiteral("INSERT INTO T VALUES (:A)"), {Param(u"A", WideValue(u"\u6771\u4eac"))});
    EXPECT_TRUE(t.Phase1()) << t.Error().toStdString();
    EXPECT_TRUE(t.Commit());
    t.Start();
    // at(0) throws when there are no rows, so a failed select ends the test here.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT A FROM T")).Rows.at(0),
              QStringList{QStringLiteral("wide:\u6771\u4eac")});
    t.Commit();
    // The server runs on this machine, so the path given to it can be checked directly in the file
    // system.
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
    // The driver is kept alive while the server goes down and comes back. The restart uses the
    // same folder and port, so the address the driver was loaded with is valid again.
    ASSERT_TRUE(RunScript({QStringLiteral("stop"), Dir->path()}, Password, output)) << output.toStdString();
    ASSERT_TRUE(RunScript({QStringLiteral("start"), Dir->path(), QString::number(Port)}, Password, output))
        << output.toStdString();

    TDriverTransaction t(*driver);
    // The old connection died with the server. Start has to replace it and still return a running
    // transaction, without the caller seeing an error first.
    EXPECT_NE(t.Start(), 0) << t.Error().toStdString();
    EXPECT_EQ(t.Run(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).Rows.at(0),
              QStringList{QStringLiteral("int32:1")});
    EXPECT_TRUE(t.Commit());
}
