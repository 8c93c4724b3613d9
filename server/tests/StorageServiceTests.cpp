// The storage service on a started server: storage rows added, edited and deleted with the running
// list following them, the grantee copy of a replicating storage, passwords only for managers, the
// audit lines before the right check; and the attachments of classes to storages with their
// schemas (a second embedded database, the fake driver without schema support).
#include "server/tests/StorageServiceTestSupport.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The storage and class IDs are distinct 32-character values, so a row picked by CLS or by STORAGE
// cannot be mistaken for the other kind. The inserts and the string comparisons use them exactly
// as written here.
const QString SSecondID = QStringLiteral("00000000000000000000000000003001");
const QString SFakeID = QStringLiteral("00000000000000000000000000003002");
const QString SOrdersID = QStringLiteral("0000000000000000000000000000C001");
const QString SItemsID = QStringLiteral("0000000000000000000000000000C002");

// Rows gives one string per record with the columns joined by '|', and a null or empty column
// leaves nothing between the bars. The expected values of all the tests below are written in that
// form, such as "P2|P2||3" for a third column without a value.
class StorageServiceTest : public TStorageServerTest {
protected:
    // Without a storage this reads the system database, with one that storage's copy. The fixed
    // order makes the two lists comparable with a plain EXPECT_EQ.
    QStringList GranteeRows(IStorage* AStorage = nullptr) {
        return Rows(QStringLiteral("select ID, NAME from SYS$GRANTEE order by ID"), AStorage);
    }
    // Sorted by both columns, because a grantee can have several parents and sorting by the first
    // alone would leave their order open.
    QStringList RelationRows(IStorage* AStorage = nullptr) {
        return Rows(QStringLiteral("select GRANTEE, GRANTEE_PARENT from SYS$GRANTEE_RELATION order by 1, 2"),
                    AStorage);
    }
    // Edits the storage that AddDatabaseStorage made under the name SECOND and repeats its path,
    // so the database stays the same. What differs is the replicate switch and the pool size, 3
    // here against 2 at the add, which lets a test see that the edit reached the row. The password
    // argument is left empty.
    void EditSecond(bool AReplicate) {
        ServerSession()->StorageEdit(
            SSecondID, TStorageType(u'W'), QStringLiteral("SECOND"), QStringLiteral("Second"), {}, AReplicate,
            false, {}, fDatabases.path() + QStringLiteral("/SECOND.fdb"), QStringLiteral("localhost"),
            QStringLiteral("SYSDBA"), {}, QStringLiteral("utf8"), true, QStringLiteral("quorvane.firebird"),
            3, {}, {}, {}, {}, {}, 1);
    }
    // The column of the storage's row in a read.
    static QString Column(IData* ARows, const QString& AStorageID, const QString& AColumn) {
        // A null read skips the loop and ends in the marker below, so a missing result shows up as
        // a failed comparison and not as a crash. Both sides are trimmed of padding before they
        // are compared or returned.
        for (int32_t r = 0; ARows && r < ARows->GetRecordsCount(); ++r)
            if (V2Str(ARows->GetValueByName(r, QStringLiteral("ID"))).trimmed() == AStorageID)
                return V2Str(ARows->GetValueByName(r, AColumn)).trimmed();
        // A marker that differs from the empty string: a test that expects an empty password must
        // fail when the storage's row is absent from the read.
        return QStringLiteral("<no row>");
    }
};

// Starts each test with a second embedded database and the class ORDERS known to the server, but
// not yet attached to each other. Every test makes the attachment itself, because the flags of
// that attach are often what it is about.
class ClassStorageTest : public StorageServiceTest {
protected:
    TRef<IStorage> Second;
    TRef<IDataClass> Orders;

    void SetUp() override {
        StorageServiceTest::SetUp();
        Second = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"));
        ASSERT_TRUE(Second);
        Orders = AddServerClass(SOrdersID, QStringLiteral("ORDERS"));
    }
    // Both references are dropped before the base class tears down, so the fixture holds no
    // storage or class while the server it got them from goes away. Keep this order when adding
    // members of this kind.
    void TearDown() override {
        Orders = nullptr;
        Second = nullptr;
        StorageServiceTest::TearDown();
    }
    // Reads the attachment to SECOND as "ACTV|STATE|VERIFY". "T|-|" is active and never verified,
    // "T|V|" found valid, "T|I|text" found invalid with the reason, and "F|-|" switched off. No
    // attachment gives an empty list.
    QStringList Attachment(const QString& AClassID = SOrdersID) {
        return Rows(QStringLiteral("select ACTV, STATE, VERIFY from SYS$CLASS_STORAGE where CLS = '%1' and "
                                   "STORAGE = '%2'")
                        .arg(AClassID, SSecondID));
    }
    // Membership is decided by ID and not by pointer, so it holds even if the list hands out
    // another object for the same storage.
    static bool Lists(IStorages* AList, IStorage* AStorage) {
        return bool(AList->GetByID(AStorage->GetID()));
    }
};

} // namespace

// Four operations are tried by a user without rights. Each must raise EAccessDenied, and the
// attempt must still be in the log although nothing was written to the database.
TEST_F(StorageServiceTest, AuditLinesAreWrittenBeforeTheRightCheckRefuses) {
    // Created before the first refused call and kept until the end of the test, so that the lines
    // of all the attempts can be in the text read below.
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    const TRef<IServerSession> alice = Alice();
    const TRef<IDataClass> orders = AddServerClass(SOrdersID, QStringLiteral("ORDERS"));
    const TRef<IStorage> system = Server->GetSystemStorage();
    EXPECT_THROW(alice->StorageAdd(SSecondID, TStorageType(u'W'), QStringLiteral("NEWONE"), {}, {}, false,
                                   false, {}, QStringLiteral("x.fdb"), {}, {},
                                   CryptPassword(QStringLiteral("db-secret")), {}, true,
                                   QStringLiteral("quorvane.firebird"), 1, {}, {}, {}, {}, {}, 1),
                 EAccessDenied);
    EXPECT_THROW(alice->DataClassStorageAttach(orders.get(), system.get(), false, true, nullptr),
                 EAccessDenied);
    EXPECT_THROW(alice->DataClassSchemaRebuild(orders.get(), system.get(), {}, {}, nullptr), EAccessDenied);
    EXPECT_THROW(alice->StorageBackupDataStorage(SSecondID, QStringLiteral("/tmp")), EAccessDenied);
    const QString text = DefaultLogText();
    // Three of the four refused calls are looked for by their line; the backup is checked for its
    // refusal alone. The texts are compared literally, so a change to a logged message has to be
    // made here too.
    for (const char* line : {"Storage Adding: NEWONE", "Attach Class ORDERS to storage SYSTEM",
                             "Schma Rebuild Class ORDERS on storage SYSTEM"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // The refused add and the refused attach must leave no row behind. The log line is the one
    // trace of them that is checked.
    EXPECT_TRUE(Rows(QStringLiteral("select ID from SYS$STORAGE where NAME = 'NEWONE'")).isEmpty());
    EXPECT_TRUE(
        Rows(QStringLiteral("select CLS from SYS$CLASS_STORAGE where CLS = '%1'").arg(SOrdersID)).isEmpty());
}

TEST_F(StorageServiceTest, AnAddThatReplicatesCopiesEveryGranteeAndMembership) {
    // The grantee and the membership have to exist before the storage is added, because the copy
    // under test is made during the add itself.
    Sql(QStringLiteral("insert into SYS$GRANTEE (ID, TYP, NAME) values ('%1', 1, 'alice')").arg(SAliceID));
    Sql(QStringLiteral("insert into SYS$GRANTEE_RELATION (GRANTEE, GRANTEE_PARENT) values ('%1', "
                       "'0000000000000000000000000000000A')")
            .arg(SAliceID));
    const TRef<IStorage> second = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"), u'W', true);
    ASSERT_TRUE(second);
    // Whole lists are compared, so a missing, an extra or a changed grantee each fails the test.
    EXPECT_EQ(GranteeRows(second.get()), GranteeRows());
    EXPECT_EQ(RelationRows(second.get()), RelationRows());
    // Two equal lists could both lack the new membership, so the row inserted above is also looked
    // for by value.
    EXPECT_TRUE(
        RelationRows(second.get()).contains(SAliceID + QStringLiteral("|0000000000000000000000000000000A")));
    // The pool size given reaches the running storage.
    auto* pool = dynamic_cast<IServerDataStorage*>(second->GetDataStorage().get());
    ASSERT_TRUE(pool);
    // 2 is the pool size that AddDatabaseStorage passes to StorageAdd.
    EXPECT_EQ(pool->GetLicenseCount(), 2u);
    EXPECT_FALSE(ServerSession()->StorageBackupDataStorage(SSecondID, fDatabases.path()));
    EXPECT_FALSE(ServerSession()->StorageBackupFileStorage(SSecondID, fDatabases.path()));
}

// The add is the new storage's attach with creation: its database is made. An edit that moves the
// storage to a database that is not there, and every later reload, only attach: nothing is made,
// the storage stays unloaded and its connection test fails with the engine's error.
TEST_F(StorageServiceTest, AnAddMakesTheNewDatabaseAndNoEditOrReloadMakesOne) {
    const QString second = fDatabases.path() + QStringLiteral("/SECOND.fdb");
    // The file must be absent at first, otherwise its presence after the add would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(second));
    const TRef<IStorage> added = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(ServerSession()->StorageTestDataStorageConnection(SSecondID));

    // The directory "gone" does not exist either. An attempt to make the database would have to
    // make the directory first, and both are checked below.
    const QString moved = fDatabases.path() + QStringLiteral("/gone/THIRD.fdb");
    ServerSession()->StorageEdit(
        SSecondID, TStorageType(u'W'), QStringLiteral("SECOND"), QStringLiteral("Second"), {}, false, false,
        {}, moved, QStringLiteral("localhost"), QStringLiteral("SYSDBA"), {}, QStringLiteral("utf8"), true,
        QStringLiteral("quorvane.firebird"), 2, {}, {}, {}, {}, {}, 1);
    // Loads the storage list again, which is the second occasion on which a database could be made
    // by mistake. The storage is then fetched anew by ID, since the reference from the add may
    // belong to the list before the reload.
    Server->GetStorages()->Init();
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(moved).path()));
    const TRef<IStorage> edited = Server->GetStorages()->GetByID(SSecondID);
    // A storage whose database cannot be reached stays in the list. It is its data storage that
    // reports not being loaded.
    ASSERT_TRUE(edited);
    auto* data = dynamic_cast<IServerDataStorage*>(edited->GetDataStorage().get());
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->Loaded());
    // A try block and not EXPECT_THROW, because the message matters: it must carry the engine's
    // own "I/O error" and not some general refusal.
    try {
        ServerSession()->StorageTestDataStorageConnection(SSecondID);
        ADD_FAILURE() << "the connection test passed on a database that is not there";
    } catch (const EServerError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("I/O error"))) << e.Message().toStdString();
    }
    // Checked once more after the connection test, which also has to attach without creating
    // anything.
    EXPECT_FALSE(QFileInfo::exists(moved));
}

// Runs two replicating edits with a changed source in between, to tell a copy of missing grantees
// from a full overwrite.
TEST_F(StorageServiceTest, AnEditCopiesOnlyMissingGranteesAndKeepsTheArchivalPeriod) {
    const TRef<IStorage> second = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"));
    ASSERT_TRUE(second);
    // The period is written straight into the row. It is read back before the edits and compared
    // after them, so an edit that rewrote or cleared either end would show.
    Sql(QStringLiteral(
            "update SYS$STORAGE set APS = '2020-01-01 00:00:00', APE = '2021-01-01 00:00:00' where ID = '%1'")
            .arg(SSecondID));
    const QString period = QStringLiteral("select APS, APE from SYS$STORAGE where ID = '%1'").arg(SSecondID);
    const QStringList before = Rows(period);
    Sql(QStringLiteral(
        "insert into SYS$GRANTEE (ID, TYP, NAME) values ('C0000000000000000000000000000001', 1, 'carol')"));
    // The storage was added without replication, so this first edit is what brings carol into the
    // copy.
    EditSecond(true);
    // The rename is made at the source, after carol was copied. The second edit finds her ID
    // already there and leaves the row alone, so the copy still says "carol" while the source says
    // "caroline".
    Sql(QStringLiteral("update SYS$GRANTEE set NAME = 'caroline' where NAME = 'carol'"));
    Sql(QStringLiteral(
        "insert into SYS$GRANTEE (ID, TYP, NAME) values ('C0000000000000000000000000000002', 1, 'bob')"));
    EditSecond(true);
    const QStringList copy = GranteeRows(second.get());
    EXPECT_TRUE(copy.contains(QStringLiteral("C0000000000000000000000000000001|carol")));
    EXPECT_TRUE(copy.contains(QStringLiteral("C0000000000000000000000000000002|bob")));
    // Equal counts show that the second edit neither duplicated the grantees copied before nor
    // left one out. The lists themselves differ, because of the rename.
    EXPECT_EQ(copy.size(), GranteeRows().size());
    EXPECT_EQ(Rows(period), before);
    // 3 comes from EditSecond; the add had stored 2.
    EXPECT_EQ(Rows(QStringLiteral("select DSLICENSE_COUNT from SYS$STORAGE where ID = '%1'").arg(SSecondID)),
              QStringList{QStringLiteral("3")});
    // An unknown storage is no error and writes nothing.
    ServerSession()->StorageEdit(QStringLiteral("00000000000000000000000000009999"), TStorageType(u'W'),
                                 QStringLiteral("GHOST"), {}, {}, false, false, {}, {}, {}, {}, {}, {}, true,
                                 {}, 1, {}, {}, {}, {}, {}, 1);
    EXPECT_TRUE(Rows(QStringLiteral("select ID from SYS$STORAGE where NAME = 'GHOST'")).isEmpty());
}

TEST_F(StorageServiceTest, ADeleteRefusedByAnAttachmentLeavesTheRunningStorage) {
    const TRef<IStorage> second = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"));
    ASSERT_TRUE(second);
    const TRef<IDataClass> orders = AddServerClass(SOrdersID, QStringLiteral("ORDERS"));
    // Attached without creating a schema: the row in SYS$CLASS_STORAGE is enough to stand in the
    // way of the delete.
    Service()->DataClassStorageAttach(orders.get(), second.get(), false, true, nullptr);
    // The refusal has to leave the running list and the database in step. If the storage were
    // dropped from the list before the row was deleted, the next check would find it gone while
    // its row remained.
    EXPECT_THROW(ServerSession()->StorageDelete(SSecondID), Exception);
    EXPECT_TRUE(Server->GetStorages()->GetByID(SSecondID));
    EXPECT_EQ(Rows(QStringLiteral("select NAME from SYS$STORAGE where ID = '%1'").arg(SSecondID)).size(), 1);

    // With the attachment gone the same delete goes through, which shows that the attachment was
    // the reason for the refusal.
    Service()->DataClassStorageDetach(orders.get(), second.get(), false, nullptr);
    ServerSession()->StorageDelete(SSecondID);
    EXPECT_FALSE(Server->GetStorages()->GetByID(SSecondID));
    EXPECT_TRUE(
        Rows(QStringLiteral("select NAME from SYS$STORAGE where ID = '%1'").arg(SSecondID)).isEmpty());
}

TEST_F(StorageServiceTest, PasswordsReachOnlyManagersWhoAllMayReadAndTest) {
    const TRef<IStorage> second = AddDatabaseStorage(SSecondID, QStringLiteral("SECOND"));
    ASSERT_TRUE(second);
    const TRef<IDataClass> orders = AddServerClass(SOrdersID, QStringLiteral("ORDERS"));
    Service()->DataClassStorageAttach(orders.get(), second.get(), false, true, nullptr);
    const TRef<IServerSession> alice = Alice();
    // The password as the row holds it, read past the service, so that the reads of the managers
    // can be compared with it.
    const QString stored =
        Rows(QStringLiteral("select DSPWD from SYS$STORAGE where ID = '%1'").arg(SSecondID)).value(0);
    // With an empty stored value the later checks for an empty password would pass even if nothing
    // were withheld.
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(Column(ServerSession()->StoragesRead().get(), SSecondID, QStringLiteral("DSPWD")), stored);
    // The administrator gets a session ID of its own, 92, because alice's session already uses 91
    // and is still in use.
    EXPECT_EQ(Column(UserSession(QStringLiteral("root"), 92)->StoragesRead().get(), SSecondID,
                     QStringLiteral("DSPWD")),
              stored);
    // The plain read, the read joined with one class and the read of the attachments must each
    // withhold the passwords. A further read that returns storage columns belongs in this list.
    const struct {
        const char* Read;
        TRef<IData> Rows;
    } reads[] = {{"all", alice->StoragesRead()},
                 {"of the class", alice->StoragesRead(SOrdersID)},
                 {"attachments", Service(alice.get())->DataClassStoragesRead()}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.Read);
        // The database name is visible to alice, which proves that the row is there and that the
        // empty passwords below are a deliberate omission and not an empty row.
        EXPECT_EQ(Column(read.Rows.get(), SSecondID, QStringLiteral("DSNAME")),
                  fDatabases.path() + QStringLiteral("/SECOND.fdb"));
        EXPECT_EQ(Column(read.Rows.get(), SSecondID, QStringLiteral("DSPWD")), QString());
        EXPECT_EQ(Column(read.Rows.get(), SSecondID, QStringLiteral("FSPWD")), QString());
    }
    // One row per attachment in the joined reads; every storage once in the plain one.
    EXPECT_EQ(alice->StoragesRead(SOrdersID)->GetRecordsCount(), 1);
    EXPECT_EQ(alice->StoragesRead()->GetRecordsCount(),
              Rows(QStringLiteral("select ID from SYS$STORAGE")).size());
    EXPECT_TRUE(alice->StorageTestDataStorageConnection(SSecondID));
    // An unknown ID is answered with false and not with an exception, here and in the file test
    // below.
    EXPECT_FALSE(alice->StorageTestDataStorageConnection(QStringLiteral("00000000000000000000000000009999")));
    // The file test looks at the file storage: the system's archive is there, SECOND has none.
    EXPECT_TRUE(alice->StorageTestFileStorageConnection(QString::fromUtf16(SSystemStorageID)));
    EXPECT_FALSE(alice->StorageTestFileStorageConnection(SSecondID));
    EXPECT_FALSE(alice->StorageTestFileStorageConnection(QStringLiteral("00000000000000000000000000009999")));
}

TEST_F(ClassStorageTest, ASecondAttachFailsOnTheKeyAndAnAttachWithoutCreationStaysUnverified) {
    // The result of an attach is the outcome of a verification, and without creation there is
    // none, so the reference is null. That is success here, not failure.
    EXPECT_FALSE(Service()->DataClassStorageAttach(Orders.get(), Second.get(), false, true, nullptr));
    EXPECT_EQ(Attachment(), QStringList{QStringLiteral("T|-|")});
    // The second attach breaks the key of the attachment row and raises. The count after it shows
    // that the running list did not gain the storage twice.
    EXPECT_THROW(Service()->DataClassStorageAttach(Orders.get(), Second.get(), false, true, nullptr),
                 Exception);
    EXPECT_EQ(Orders->GetWorkingStorages()->Count(), 1);
    EXPECT_TRUE(Lists(Orders->GetWorkingStorages().get(), Second.get()));
    // An archive storage joins the archive list.
    const TRef<IStorage> archive = AddDatabaseStorage(QStringLiteral("00000000000000000000000000003003"),
                                                      QStringLiteral("ARCHIVE"), u'A');
    // The type 'A' given at the add decides which of the class's two lists the storage joins, and
    // it must be in just that one.
    Service()->DataClassStorageAttach(Orders.get(), archive.get(), false, true, nullptr);
    EXPECT_TRUE(Lists(Orders->GetArchiveStorages().get(), archive.get()));
    EXPECT_FALSE(Lists(Orders->GetWorkingStorages().get(), archive.get()));
}

TEST_F(ClassStorageTest, CreationOnAStorageWithoutSchemaSupportLeavesTheAttachmentUnverified) {
    const TRef<IStorage> fake = AddFakeStorage(SFakeID, QStringLiteral("FAKE"));
    ASSERT_TRUE(fake);
    TStringDynArray messages;
    // Creation is asked for but the driver reports no schemas. The attach still stands with state
    // '-', the caller gets a null result, and the reason is in the messages.
    EXPECT_FALSE(Service()->DataClassStorageAttach(Orders.get(), fake.get(), true, true, &messages));
    EXPECT_EQ(messages, TStringDynArray{QStringLiteral("Storage FAKE does not support schema creation.")});
    EXPECT_EQ(Rows(QStringLiteral("select STATE from SYS$CLASS_STORAGE where STORAGE = '%1'").arg(SFakeID)),
              QStringList{QStringLiteral("-")});
    // Emptied so that the comparison after the detach sees the detach's message alone.
    messages.clear();
    // True although no table was dropped: the attachment itself is gone, and the message says why
    // the schema was not touched.
    EXPECT_TRUE(Service()->DataClassStorageDetach(Orders.get(), fake.get(), true, &messages));
    EXPECT_EQ(messages, TStringDynArray{QStringLiteral("Storage FAKE does not support schema deletition.")});
    EXPECT_FALSE(Lists(Orders->GetWorkingStorages().get(), fake.get()));
}

TEST_F(ClassStorageTest, AttachWithCreationMakesTheTableAndRecordsItValid) {
    TStringDynArray messages;
    const TRef<ISchemaVerifies> result =
        Service()->DataClassStorageAttach(Orders.get(), Second.get(), true, true, &messages);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsValid()) << result->Description().toStdString();
    EXPECT_EQ(Attachment(), QStringList{QStringLiteral("T|V|")});
    // Writing a row proves more than the recorded state does: the table exists and accepts both
    // class fields. It also has an ID column, which AddServerClass does not define among the
    // fields.
    Sql(QStringLiteral("insert into ORDERS (ID, NAME, AMOUNT) values ('R1', 'one', 1)"), Second.get());
    EXPECT_EQ(Rows(QStringLiteral("select NAME from ORDERS"), Second.get()),
              QStringList{QStringLiteral("one")});
}

TEST_F(ClassStorageTest, AVerificationThatRaisesRecordsInvalidWithItsError) {
    // A driver that reports schemas but cannot open a transaction to read one.
    const TRef<IStorage> broken = AddFakeStorage(
        SFakeID, QStringLiteral("BROKEN"), QStringLiteral("Flags=4\nCreateTransactionError=no schema today"));
    ASSERT_TRUE(broken);
    // Attached without creation, so there is a row for the verification to record its outcome in.
    Service()->DataClassStorageAttach(Orders.get(), broken.get(), false, true, nullptr);
    TStringDynArray messages;
    // The driver's error must not reach the caller as an exception. It comes back in three places
    // with the same text: as the single entry of the result, in the messages and in the VERIFY
    // column.
    const TRef<ISchemaVerifies> result =
        Service()->DataClassStorageVerify(Orders.get(), broken.get(), &messages);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Count(), 1);
    // The entry carries the kind mdvNone, since it describes a failed check and not a difference
    // found in the schema.
    EXPECT_EQ(result->ByIndex(0)->Kind(), mdvNone);
    const QString error = result->ByIndex(0)->Description();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(messages, TStringDynArray{error});
    const QStringList row =
        Rows(QStringLiteral("select ACTV, STATE, VERIFY from SYS$CLASS_STORAGE where STORAGE = '%1'")
                 .arg(SFakeID));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], QStringLiteral("T|I|") + error);
    // The text from the driver's script has to survive into the recorded error, or a maintainer
    // reading the row could not tell the cause.
    EXPECT_TRUE(error.contains(QStringLiteral("no schema today"))) << error.toStdString();
}

TEST_F(ClassStorageTest, TheVerificationTextKeepsAtMost512Characters) {
    Service()->DataClassStorageAttach(Orders.get(), Second.get(), false, true, nullptr);
    // Every field and the index missing, with long names.
    Sql(QStringLiteral("create table ORDERS (ID char(32) not null)"), Second.get());
    // The server's own class object is changed in memory, after the attach and without touching
    // the table, so that the verification finds the definition far ahead of the table.
    auto* definition = Orders->GetDefinition();
    // The names are 26 characters long for 0 to 9 and 27 for 10 to 29, which makes 10 * 26 + 20 *
    // 27 = 800 characters. Naming the missing fields alone therefore exceeds the limit of 512.
    for (int i = 0; i < 30; ++i)
        definition->GetFields()->Add(QStringLiteral("A_RATHER_LONG_FIELD_NAME_%1").arg(i), {}, {},
                                     TDataClassField::Kind::Data, dtInteger, TVariant(), 0, 0, false, false);
    const TRef<ISchemaVerifies> result = Service()->DataClassStorageVerify(Orders.get(), Second.get());
    ASSERT_TRUE(result);
    // Without this the stored length would not show a cut. The result given to the caller keeps
    // the full text; just the row is shortened.
    ASSERT_GT(result->Description().size(), 512);
    EXPECT_EQ(Rows(QStringLiteral("select STATE, char_length(VERIFY) from SYS$CLASS_STORAGE where CLS = '%1'")
                       .arg(SOrdersID)),
              QStringList{QStringLiteral("I|512")});
}

TEST_F(ClassStorageTest, AlterAndDropNeedTheStorageAttachedAndSomethingToChange) {
    // Alter and drop share the same precondition, so both run through the same checks. The
    // messages are declared inside the loop, and each pass starts with an empty list.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "alter");
        TStringDynArray messages;
        const auto run = [&](const TStringDynArray& AFields) {
            return drop ? Service()->DataClassSchemaDrop(Orders.get(), Second.get(), AFields, {}, &messages)
                        : Service()->DataClassSchemaAlter(Orders.get(), Second.get(), AFields, {}, &messages);
        };
        // NAME is a field the class does define, so the missing attachment is what stops the call.
        // It gives a null result and one message, not an exception.
        EXPECT_FALSE(run({QStringLiteral("NAME")}));
        EXPECT_EQ(messages, TStringDynArray{QStringLiteral(
                                "Data class ORDERS does not have a storage SECOND attached!")});
    }
    Service()->DataClassStorageAttach(Orders.get(), Second.get(), false, true, nullptr);
    TStringDynArray messages;
    // Attached now, but with no fields and no indices named there is nothing to alter. The call
    // ends without a message, and the state stays '-' because no verification took place.
    EXPECT_FALSE(Service()->DataClassSchemaAlter(Orders.get(), Second.get(), {}, {}, &messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Attachment(), QStringList{QStringLiteral("T|-|")});
}

TEST_F(ClassStorageTest, AnUpdateSwitchesOnlyThisAttachment) {
    const TRef<IDataClass> items = AddServerClass(SItemsID, QStringLiteral("ITEMS"));
    Service()->DataClassStorageAttach(Orders.get(), Second.get(), false, true, nullptr);
    Service()->DataClassStorageAttach(items.get(), Second.get(), false, true, nullptr);
    // Switching off keeps the row and sets ACTV to F, while the storage leaves the working list of
    // this class alone. ITEMS still works on it, and the storage itself stays active.
    Service()->DataClassStorageUpdate(Orders.get(), Second.get(), false);
    EXPECT_EQ(Attachment(), QStringList{QStringLiteral("F|-|")});
    EXPECT_FALSE(Lists(Orders->GetWorkingStorages().get(), Second.get()));
    EXPECT_TRUE(Lists(items->GetWorkingStorages().get(), Second.get()));
    EXPECT_TRUE(Second->GetActive());
    Service()->DataClassStorageUpdate(Orders.get(), Second.get(), true);
    // Switched on again, the storage is back exactly once. The state is still '-', since the
    // switch does not verify anything.
    EXPECT_EQ(Orders->GetWorkingStorages()->Count(), 1);
    EXPECT_EQ(Attachment(), QStringList{QStringLiteral("T|-|")});
}

TEST_F(ClassStorageTest, ARebuildKeepsEveryValueAndEveryEarlierExport) {
    const QString documents = fDatabases.path() + QStringLiteral("/documents/");
    // The environment is shared by all tests, so the documents folder is saved and put back by the
    // guard, even when an ASSERT leaves the test early. The saved value is declared before the
    // guard and thus outlives it.
    const QString savedDocuments = Environment().fMyDocuments;
    Environment().fMyDocuments = documents;
    const TScopeGuard restore([&] { Environment().fMyDocuments = savedDocuments; });
    Service()->DataClassStorageAttach(Orders.get(), Second.get(), true, true, nullptr);
    // Each %1 in the statement takes the same number, so i = 2 inserts ('R2', 'name 2', 2).
    for (int i = 1; i <= 3; ++i)
        Sql(QStringLiteral("insert into ORDERS (ID, NAME, AMOUNT) values ('R%1', 'name %1', %1)").arg(i),
            Second.get());
    const QStringList before =
        Rows(QStringLiteral("select ID, NAME, AMOUNT from ORDERS order by ID"), Second.get());
    // The rebuild runs twice on the same class, because the second run is the one that could
    // overwrite the export of the first.
    for (int run = 0; run < 2; ++run) {
        TStringDynArray messages;
        const TRef<ISchemaVerifies> result =
            Service()->DataClassSchemaRebuild(Orders.get(), Second.get(), {QStringLiteral("NAME")},
                                              {QStringLiteral("IX_ORDERS_NAME")}, &messages);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->IsValid()) << result->Description().toStdString();
        // The order by ID makes the comparison independent of how the rebuild wrote the rows back.
        EXPECT_EQ(Rows(QStringLiteral("select ID, NAME, AMOUNT from ORDERS order by ID"), Second.get()),
                  before);
    }
    const QStringList files = QDir(documents + QStringLiteral("DataClassExport")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    // The name is built from the class and a stamp of six two-digit groups. Two quick runs can get
    // the same stamp, and then the second file carries the suffix _2; both forms are accepted.
    const QRegularExpression name(
        QStringLiteral("^ORDERS_\\d\\d\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d(_2)?\\.xml$"));
    for (const QString& file : files)
        EXPECT_TRUE(name.match(file).hasMatch()) << file.toStdString();
    // Only names the class defines reach the schema.
    EXPECT_THROW(Service()->DataClassSchemaRebuild(Orders.get(), Second.get(), {QStringLiteral("NOSUCH")}, {},
                                                   nullptr),
                 EServerError);
}

TEST_F(ClassStorageTest, TheDocumentFillVersionsOnlyRecordsWithoutAVersion) {
    const QString docsID = QStringLiteral("0000000000000000000000000000C003");
    const TRef<IDataClass> docs = AddServerClass(docsID, QStringLiteral("DOCS"), 512);
    // The table is made by hand in SECOND and the class is never attached to it, so the test
    // controls exactly which columns and values the fill meets.
    Sql(QStringLiteral(
            "create table DOCS (ID char(32) not null primary key, CLS varchar(64), CUSR char(32), "
            "CDAT timestamp, VER char(32), VERC char(32), VERD timestamp, MAJOR integer, MINOR integer)"),
        Second.get());
    Sql(QStringLiteral(
            "insert into DOCS (ID, CLS, CUSR, CDAT) values ('D1', 'DOCS', 'U1', '2026-01-02 03:04:05')"),
        Second.get());
    // D2 already has a version, 2.0, and must come through untouched. D1 above has none.
    Sql(QStringLiteral(
            "insert into DOCS (ID, CLS, CUSR, CDAT, VER, MAJOR, MINOR) values ('D2', 'DOCS', 'U1', "
            "'2026-01-02 03:04:05', 'D2', 2, 0)"),
        Second.get());
    TStringDynArray messages;
    Service()->DataClassDocumentSchema(docs.get(), Second.get(), &messages);
    EXPECT_TRUE(messages.empty());
    // D1's first version takes the record's own ID as its version ID, U1 from CUSR as its maker,
    // and the number 1.0. D2 has no row here, because the fill does not invent a history for it.
    EXPECT_EQ(Rows(QStringLiteral("select ID, VER, VERC, MAJOR, MINOR from DOCS$V"), Second.get()),
              QStringList{QStringLiteral("D1|D1|U1|1|0")});
    // The record is updated along with the version table: D1 now points to its version D1 with
    // MAJOR 1, and D2 keeps 2.
    EXPECT_EQ(Rows(QStringLiteral("select ID, VER, MAJOR from DOCS order by ID"), Second.get()),
              (QStringList{QStringLiteral("D1|D1|1"), QStringLiteral("D2|D2|2")}));
    // A table the statements do not fit: reported in the messages, or raised without them.
    const TRef<IDataClass> bare = AddServerClass(SItemsID, QStringLiteral("BARE"), 512);
    Sql(QStringLiteral("create table BARE (ID char(32) not null primary key)"), Second.get());
    // BARE has none of the columns the fill needs. The list was empty until now, so a count of 1
    // is this call's message.
    Service()->DataClassDocumentSchema(bare.get(), Second.get(), &messages);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_THROW(Service()->DataClassDocumentSchema(bare.get(), Second.get()), Exception);
}

// The access table of a line that follows reading is made once: a later attach of the line (or of
// a class whose root's table the storage already has, as SYS$DATA's in the system storage) finds it.
TEST_F(ClassStorageTest, TheAccessTableOfALineThatFollowsReadingIsMadeOnlyWhereItIsMissing) {
    const TRef<IDataClass> tracked = AddServerClass(QStringLiteral("0000000000000000000000000000C004"),
                                                    QStringLiteral("TRACKED"), 4096);
    // Everything after this depends on the class following reading, so the test stops here if the
    // flags given do not bring that about.
    ASSERT_TRUE(tracked->IsMonitoredUserAccess());
    const TRef<IStorage> system = Server->GetSystemStorage();
    // Sql without a storage works on the system database, the same storage that is passed to the
    // service below.
    Sql(QStringLiteral("create table TRACKED (ID char(32) not null primary key)"));
    Service()->DataClassAccessSchema(tracked.get(), system.get());
    // The query would raise if the access table had not been made, so a count of 0 shows both that
    // it exists and that it starts empty.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TRACKED$A")), QStringList{QStringLiteral("0")});
    EXPECT_NO_THROW(Service()->DataClassAccessSchema(tracked.get(), system.get()));
}

TEST_F(ClassStorageTest, SchemasAreBuiltFromTheServersOwnClassNotTheRequestsDescription) {
    // A description that names the class and carries no definition of its own.
    const TRef<IDataClass> described = TableDataClass(QStringLiteral("ORDERS"));
    // The description brings just the name ORDERS. The field and the index looked for in the DDL
    // can therefore come from nowhere but the class the fixture added to the server's list.
    const QString ddl =
        ServerSession()->DataClassStorageCreateDDL(described.get(), Second.get(), AllSchemaKinds);
    EXPECT_TRUE(ddl.contains(QStringLiteral("AMOUNT"))) << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("IX_ORDERS_NAME"))) << ddl.toStdString();
    const TRef<IDataClass> unknown = TableDataClass(QStringLiteral("NOSUCH"));
    try {
        ServerSession()->DataClassStorageVerify(unknown.get(), Second.get());
        ADD_FAILURE() << "an unknown class was verified";
    } catch (const EServerError& e) {
        // The whole message is compared, so the name from the request has to appear in it as
        // given.
        EXPECT_EQ(e.Message(), QStringLiteral("Data class NOSUCH is not loaded on this server"));
    }
}

// A document class of its own line whose table has the version columns but none of the record
// columns of SYS$DATA (a class given files and versioning fields in the designer): every record gets
// its first version, made by the session's user now.
TEST_F(ClassStorageTest, TheFirstVersionsOfARootDocumentClassWithoutRecordColumnsAreTheUsersOfNow) {
    const TRef<IDataClass> parts =
        AddServerClass(QStringLiteral("0000000000000000000000000000C006"), QStringLiteral("PARTS"), 512);
    // CLS, CUSR and CDAT are left out on purpose, so the fill cannot take the maker or the time of
    // a version from the record.
    Sql(QStringLiteral("create table PARTS (ID char(32) not null primary key, TITLE varchar(40), VER char(32), "
                       "VERC char(32), VERD timestamp, MAJOR integer, MINOR integer)"),
        Second.get());
    Sql(QStringLiteral("insert into PARTS (ID, TITLE) values ('P1', 'bolt')"), Second.get());
    Sql(QStringLiteral("insert into PARTS (ID, TITLE, VER, MAJOR, MINOR) values ('P2', 'nut', 'P2', 3, 1)"),
        Second.get());
    TStringDynArray messages;
    Service()->DataClassDocumentSchema(parts.get(), Second.get(), &messages);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : messages.front().toStdString());
    // The expected maker is the grantee of the session behind Service(), as the record names
    // nobody.
    const QString user = ServerSession()->Grantee()->GetID();
    // The moment of the version is checked for being set and not for its value, which depends on
    // when the test runs. P2 is missing from the result because it already had version 3.1.
    EXPECT_EQ(Rows(QStringLiteral("select ID, VER, VERC, MAJOR, MINOR from PARTS$V where VERCD is not null"),
                   Second.get()),
              QStringList{QStringLiteral("P1|P1|%1|1|0").arg(user)});
    // P1 appears just when the fill has set its VERD, while P2 is asked for by ID. P2's empty
    // third column shows that no maker was added to a version that existed before.
    EXPECT_EQ(Rows(QStringLiteral("select ID, VER, VERC, MAJOR from PARTS where VERD is not null or ID = 'P2' "
                                  "order by ID"),
                   Second.get()),
              (QStringList{QStringLiteral("P1|P1|%1|1").arg(user), QStringLiteral("P2|P2||3")}));
}
