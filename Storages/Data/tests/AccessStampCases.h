// The access stamp and the server's cache of visible keys against a real database: the access rows
// of a small secured table made by plain SQL, the stamp put in place as a server's start puts it, and
// reads through the server's driver transactions beside writes made outside the server (another
// connection, plain SQL), committed or still open. Shared by the Firebird and the MySQL programs.
#pragma once

#include "Common/Common.Environment.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.AccessStamp.Install.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace AccessStampCases {

// The writer beside the server: runs the statements on a connection of its own and commits them;
// with AWhileOpen, calls it after the statements and before the commit.
using TBeside = std::function<void(const QStringList& AStatements, const std::function<void()>& AWhileOpen)>;

// A data storage of the list on that database, its drivers loaded: the storage a server reads through.
inline TRef<IServerDataStorage> AddStorage(TStorages& AStorages, const QString& ADriver, const QString& AName,
                                           const QString& AHost, const QString& AUser, const QString& APassword,
                                           const QString& ACharset) {
    const QFileInfo library(ADriver);
    Environment().fStorageDriverDir = library.absolutePath() + u'/';
    TRef<IServerDataStorage> data = AStorages.DataStorages().Add();
    data->SetDriver(library.fileName());
    data->SetName(AName);
    data->SetHostName(AHost);
    data->SetUserName(AUser);
    data->SetPassword(APassword);
    data->SetCharset(ACharset);
    data->SetLicenseCount(2);
    data->LoadDrivers();
    return data;
}

// The secured table and the access tables as a set-up makes them, with six records: the user U
// sees R1 to R4 through its own rights, the group G has R5 and R6, U is in no group yet.
inline QStringList Fixture() {
    QStringList statements{
        QStringLiteral("create table SYS$GRANTEE_RIGHTS (GRANTEE char(32) not null, ID char(32) not null, "
                       "primary key (GRANTEE, ID))"),
        QStringLiteral("create table SYS$GRANTEE_RELATION (GRANTEE char(32) not null, GRANTEE_PARENT char(32) not "
                       "null, primary key (GRANTEE, GRANTEE_PARENT))"),
        QStringLiteral("create table SYS$ACL (ID char(32) not null primary key, ACL varchar(200) not null)"),
        QStringLiteral("create table T (ID char(32) not null primary key, NAME varchar(40))")};
    return statements;
}

inline QStringList Rows() {
    QStringList statements;
    for (int i = 1; i <= 6; ++i) {
        statements.append(QStringLiteral("insert into T (ID, NAME) values ('R%1', 'record %1')").arg(i));
        statements.append(QStringLiteral("insert into SYS$ACL (ID, ACL) values ('R%1', 'list %1')").arg(i));
        statements.append(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', 'R%2')")
                              .arg(i <= 4 ? QStringLiteral("U") : QStringLiteral("G"))
                              .arg(i));
    }
    return statements;
}

inline TSQL Statement(const QString& ASQL, bool AWithGrantee) {
    TSQL sql{ASQL, TRef<IParameters>(new TParameters()), TRef<IParameters>(new TParameters())};
    if (AWithGrantee) sql.Params->Add(QStringLiteral("G"), TVariant(QStringLiteral("U")));
    return sql;
}

// The read of the whole table by U as the server writes it: the keys and lists apart from the rows.
inline TReadStatement SecuredRead() {
    const QString visible = QStringLiteral(
        "select R.ID from SYS$GRANTEE_RIGHTS R where R.GRANTEE = :G\r\nunion all\r\n"
        "select R.ID from SYS$GRANTEE_RELATION M inner join SYS$GRANTEE_RIGHTS R on (R.GRANTEE = M.GRANTEE_PARENT) "
        "where M.GRANTEE = :G");
    TReadStatement read;
    read.Select = Statement(
        QStringLiteral("select T.ID, T.NAME, A.ACL from T left outer join SYS$ACL A on (A.ID = T.ID)"), false);
    read.Visible = Statement(visible, true);
    read.Joined = Statement(QStringLiteral("select T.ID, T.NAME, A.ACL from T left outer join SYS$ACL A on (A.ID = "
                                           "T.ID) where T.ID in (") +
                                visible + u')',
                            true);
    read.Bare = Statement(QStringLiteral("select T.ID, T.NAME, null as ACL from T"), false);
    read.Lists = Statement(QStringLiteral("select ID, ACL from SYS$ACL"), false);
    read.Table = QStringLiteral("T");
    read.ListTable = QStringLiteral("SYS$ACL");
    read.KeyColumn = 0;
    read.ListColumn = 2;
    return read;
}

// What U reads: "key=list" of each row, in key order.
inline QString Read(IServerDataStorage* AData) {
    const TRef<IDataDriverTransaction> transaction = AData->AcquireTransaction(nullptr);
    const TRef<IData> rows = transaction->ExecuteRead(SecuredRead());
    QStringList seen;
    for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
        seen.append(V2Str(rows->GetValueByName(r, QStringLiteral("ID"))).trimmed() + u'=' +
                    V2Str(rows->GetValueByName(r, QStringLiteral("ACL"))));
    std::sort(seen.begin(), seen.end());
    return seen.join(u',');
}

inline QString Keys(std::initializer_list<int> AKeys, const QString& AChangedList = {}, int AChanged = 0) {
    QStringList seen;
    for (const int key : AKeys)
        seen.append(QStringLiteral("R%1=%2").arg(key).arg(key == AChanged ? AChangedList : QStringLiteral("list %1").arg(key)));
    return seen.join(u',');
}

// The stamp read apart, and what it counts: the membership part moves with group changes only.
inline void StampMovesWithEveryChange(IServerDataStorage* AData, const TBeside& ABeside) {
    const std::optional<TAccessStamp> before = AccessStamp::Read(AData, nullptr);
    ASSERT_TRUE(before.has_value());
    ABeside({QStringLiteral("update SYS$ACL set ACL = 'changed' where ID = 'R6'")}, {});
    const std::optional<TAccessStamp> rights = AccessStamp::Read(AData, nullptr);
    ASSERT_TRUE(rights.has_value());
    EXPECT_NE(rights->Rights, before->Rights);
    EXPECT_EQ(rights->Members, before->Members);
    ABeside({QStringLiteral("insert into SYS$GRANTEE_RELATION (GRANTEE, GRANTEE_PARENT) values ('V', 'G')")}, {});
    const std::optional<TAccessStamp> members = AccessStamp::Read(AData, nullptr);
    ASSERT_TRUE(members.has_value());
    EXPECT_NE(members->Members, rights->Members);
    EXPECT_NE(members->Rights, rights->Rights);
    // Merged into the base row, the rows of the transactions keep the sums.
    ASSERT_GT(members->Rows, 1);
    ASSERT_TRUE(AccessStamp::Merge(AData, nullptr));
    const std::optional<TAccessStamp> merged = AccessStamp::Read(AData, nullptr);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->Rows, 1);
    EXPECT_TRUE(*merged == *members);
    // A writer still at work neither holds a merge up nor loses its change to it.
    std::optional<TAccessStamp> open;
    ABeside({QStringLiteral("update SYS$ACL set ACL = 'again' where ID = 'R6'")}, [&] {
        EXPECT_TRUE(AccessStamp::Merge(AData, nullptr));
        open = AccessStamp::Read(AData, nullptr);
    });
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(*open == *merged);
    const std::optional<TAccessStamp> committed = AccessStamp::Read(AData, nullptr);
    ASSERT_TRUE(committed.has_value());
    EXPECT_NE(committed->Rights, merged->Rights);
}

// The storage's database holds the fixture's tables and rows; the stamp is put in place here.
inline void ChangesBesideTheServerReachTheNextRead(IServerDataStorage* AData, const TBeside& ABeside) {
    ASSERT_TRUE(AccessStamp::Install(AData, nullptr));
    // Twice is once: what is there stays.
    ASSERT_TRUE(AccessStamp::Install(AData, nullptr));
    TAccessCache::Instance().Clear();
    const uint64_t hits = TAccessCache::Instance().Hits();
    EXPECT_EQ(Read(AData), Keys({1, 2, 3, 4}));
    EXPECT_EQ(Read(AData), Keys({1, 2, 3, 4}));
    // The second read took the keys and lists the first one kept.
    EXPECT_EQ(TAccessCache::Instance().Hits(), hits + 1);

    // A grant.
    ABeside({QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('U', 'R5')")}, {});
    EXPECT_EQ(Read(AData), Keys({1, 2, 3, 4, 5}));
    // A revoke.
    ABeside({QStringLiteral("delete from SYS$GRANTEE_RIGHTS where GRANTEE = 'U' and ID = 'R2'")}, {});
    EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5}));
    // A group change: U joins G, which has R5 and R6.
    ABeside({QStringLiteral("insert into SYS$GRANTEE_RELATION (GRANTEE, GRANTEE_PARENT) values ('U', 'G')")}, {});
    EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5, 6}));
    // A changed access list.
    ABeside({QStringLiteral("update SYS$ACL set ACL = 'list 4 changed' where ID = 'R4'")}, {});
    EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5, 6}, QStringLiteral("list 4 changed"), 4));

    // A change not yet committed is not seen, and the read made meanwhile does not hide it once it is.
    ABeside({QStringLiteral("delete from SYS$GRANTEE_RELATION where GRANTEE = 'U'")}, [&] {
        EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5, 6}, QStringLiteral("list 4 changed"), 4));
        EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5, 6}, QStringLiteral("list 4 changed"), 4));
    });
    EXPECT_EQ(Read(AData), Keys({1, 3, 4, 5}, QStringLiteral("list 4 changed"), 4));
}

} // namespace AccessStampCases
