// The data-class service on a started server: a class is a SYS$CLASS document with its binaries and
// dependency rows, the server's class list follows only what the outermost commit keeps, edits and
// deletes take only loaded classes, and the metadata read shows each caller only its classes.
#include "server/tests/StorageServiceTestSupport.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "server/services/Server.DataClassService.h"

namespace {

const QString SAID = QStringLiteral("0000000000000000000000000000D00A");
const QString SBID = QStringLiteral("0000000000000000000000000000D00B");

// Adds a second user, alice, to the started server, and helpers that call the service as an
// administrator unless another session is given.
class DataClassServiceTest : public TStorageServerTest {
protected:
    void SetUp() override {
        // The base class goes first, because the insert below needs its running server and
        // database.
        TStorageServerTest::SetUp();
        Sql(QStringLiteral("insert into SYS$GRANTEE (ID, TYP, NAME) values ('%1', 1, 'alice')")
                .arg(SAliceID));
    }

    // Makes a new service for each call, so nothing carries over between calls in the service
    // itself. A null session stands for root.
    TRef<TDataClassService> Classes(IServerSession* ASession = nullptr) {
        return MakeRef<TDataClassService>(Server.get(),
                                          ASession ? ASession : UserSession(QStringLiteral("root")).get());
    }
    // Asks the server each time, so a check made after a commit looks at the list the server holds
    // at that moment.
    TRef<IDataClasses> List() { return Server->GetDataClasses(); }

    // A definition with a name field and, when asked, a lookup of that class's key field.
    static QString Definition(const QString& ALookupClass = {}, const QString& AKeyField = {}) {
        // Field K is in each definition and is the key that the lookups in these tests name.
        TClassDefinition definition;
        definition.GetFields()->Add(QStringLiteral("K"), QStringLiteral("k"), QStringLiteral("K"),
                                    TDataClassField::Kind::Data, dtVarString, TVariant(), 20, 0, false,
                                    false);
        if (!ALookupClass.isEmpty()) {
            TClassField* field = definition.GetFields()->Add(
                QStringLiteral("F"), QStringLiteral("f"), QStringLiteral("F"), TDataClassField::Kind::LookUp,
                dtFixString, TVariant(), 32, 0, false, false);
            // The lookup stores the class by name, so the text can be built before a class of that
            // name exists.
            field->GetLookUp()->SetDataClass(ALookupClass);
            field->GetLookUp()->SetKeyField(AKeyField);
        }
        return definition.ToString();
    }
    // Gives the full set of attributes for an add. The flags are a variant so that a test can pass
    // text that is no number.
    static TRef<TParameters> Attributes(const QString& AName, const QString& ABase = {},
                                        const TVariant& AFlags = 0) {
        TRef<TParameters> list = MakeRef<TParameters>();
        list->Add(QStringLiteral("BASE"), ABase);
        list->Add(QStringLiteral("NAME"), AName);
        list->Add(QStringLiteral("JSNAME"), AName.toLower());
        list->Add(QStringLiteral("LABEL"), AName);
        list->Add(QStringLiteral("DESCRIPTION"), QString());
        list->Add(QStringLiteral("FLAGS"), AFlags);
        return list;
    }
    // Adds a class and lets errors through to the test. Without a transaction it takes a fresh one
    // that is not started, so the add is kept at once; with a started one the caller decides by
    // commit or rollback.
    void Add(const QString& AID, const QString& AName, const QString& ADefinition = Definition(),
             const QString& ABase = {}, ITransaction* ATransaction = nullptr,
             IServerSession* ASession = nullptr) {
        TStringStream definition(ADefinition);
        const TRef<ITransaction> transaction =
            ATransaction ? TRef<ITransaction>(ATransaction) : ServerSession()->AcquireTransaction();
        Classes(ASession)->DataClassAdd(transaction.get(), AID, Attributes(AName, ABase).get(), &definition,
                                        nullptr, nullptr, nullptr);
    }
    // Attributes that are not in the list keep their values, but a definition goes along with each
    // call. A test that wants to keep a lookup must pass its definition again, or the default one
    // without a lookup takes its place.
    void Edit(const QString& AID, IParameters* AAttributes, const QString& ADefinition = Definition()) {
        TStringStream definition(ADefinition);
        Classes()->DataClassEdit(ServerSession()->AcquireTransaction().get(), AID, AID, AAttributes,
                                 &definition, nullptr, nullptr, nullptr);
    }
    // Lists the types of the texts stored for a class. The order clause makes the result
    // comparable.
    QStringList Binaries(const QString& AID) {
        return Rows(QStringLiteral("select TYP from SYS$BINARIES where ID = '%1' order by TYP").arg(AID));
    }
};

} // namespace

TEST_F(DataClassServiceTest, AnAddWritesOneBinaryAndGrantsACreatorWhoIsNotTheAdministrator) {
    Add(SAID, QStringLiteral("ALPHA"));
    EXPECT_EQ(Binaries(SAID), QStringList{QStringLiteral("0")});
    // The administrator gets no access row for a class of their own making.
    EXPECT_TRUE(Rows(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SAID)).isEmpty());
    ASSERT_TRUE(List()->GetByID(SAID));
    EXPECT_EQ(List()->GetByID(SAID)->GetName(), QStringLiteral("ALPHA"));
    // Alice's own class carries her full rights.
    const TRef<IServerSession> alice = UserSession(QStringLiteral("alice"));
    // With the security checks on, the add could be refused before it reaches the grant that is
    // tested here. Switching them off does not stop the grant from being written.
    alice->SetEnableSecurity(false);
    Add(SBID, QStringLiteral("BETA"), Definition(), {}, nullptr, alice.get());
    EXPECT_EQ(Rows(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SBID)),
              QStringList{QStringLiteral("alice:Full")});
}

TEST_F(DataClassServiceTest, TheListFollowsOnlyWhatTheOutermostCommitKeeps) {
    const TRef<ITransaction> transaction = ServerSession()->AcquireTransaction();
    transaction->Start();
    Add(SAID, QStringLiteral("ALPHA"), Definition(), {}, transaction.get());
    // Inside the open transaction the class is written but not yet in the server's list; it gets
    // there with the commit.
    EXPECT_FALSE(List()->GetByID(SAID));
    transaction->Rollback();
    EXPECT_FALSE(List()->GetByID(SAID));
    EXPECT_TRUE(Rows(QStringLiteral("select NAME from SYS$CLASS where ID = '%1'").arg(SAID)).isEmpty());

    // The same transaction object is started again after its rollback, so nothing from the first
    // round may reach the list with this commit.
    transaction->Start();
    Add(SAID, QStringLiteral("ALPHA"), Definition(), {}, transaction.get());
    transaction->Commit();
    EXPECT_TRUE(List()->GetByID(SAID));
    // A failed add (the same id again) leaves one class in the list as in the table.
    const int32_t count = List()->Count();
    // The name is new and the identifier taken, so the failure comes from the identifier. A list
    // changed before the write failed would show up as a higher count or as the name ALPHA2.
    EXPECT_THROW(Add(SAID, QStringLiteral("ALPHA2")), Exception);
    EXPECT_EQ(List()->Count(), count);
    EXPECT_FALSE(List()->GetByName(QStringLiteral("ALPHA2")));
}

TEST_F(DataClassServiceTest, AnEditConvertsTheFlagsAsFarAsTheyGoAndKeepsWhatItIsNotGiven) {
    Add(SAID, QStringLiteral("ALPHA"));
    // An edit converts what it gets: the text 12 becomes 12, 3.9 is cut to 3 and not rounded, and
    // text that is no number becomes 0.
    const struct {
        const char* Case;
        TVariant Flags;
        int32_t Stored;
    } rows[] = {{"text of digits", TVariant(QStringLiteral("12")), 12},
                {"real", TVariant(3.9), 3},
                {"not a number", TVariant(QStringLiteral("x")), 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const TRef<TParameters> attributes = MakeRef<TParameters>();
        // The list holds the flags alone, so the unchanged name below shows that an edit leaves
        // out what it is not given.
        attributes->Add(QStringLiteral("FLAGS"), row.Flags);
        Edit(SAID, attributes.get());
        // The loaded class and the table row are both checked, since an edit has to change the two
        // alike.
        EXPECT_EQ(List()->GetByID(SAID)->GetFlags(), row.Stored);
        EXPECT_EQ(Rows(QStringLiteral("select FLAGS, NAME from SYS$CLASS where ID = '%1'").arg(SAID)),
                  QStringList{QString::number(row.Stored) + QStringLiteral("|ALPHA")});
        EXPECT_EQ(List()->GetByID(SAID)->GetName(), QStringLiteral("ALPHA"));
    }
    // An add refuses flags that are no number, before anything is written.
    TStringStream definition(Definition());
    EXPECT_THROW(Classes()->DataClassAdd(ServerSession()->AcquireTransaction().get(), SBID,
                                         Attributes(QStringLiteral("BETA"), {}, QStringLiteral("x")).get(),
                                         &definition, nullptr, nullptr, nullptr),
                 EServerError);
    // SYS$DATA is checked because a class has a row there too; none may be left behind by a
    // refused add.
    EXPECT_TRUE(Rows(QStringLiteral("select ID from SYS$DATA where ID = '%1'").arg(SBID)).isEmpty());
}

TEST_F(DataClassServiceTest, EditAndDeleteTakeOnlyALoadedClass) {
    // A record of SYS$CLASS that the list does not hold.
    Sql(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('%1', 'SYS$CLASS')").arg(SAID));
    // Writing straight to the tables goes round the service, so the server's list does not learn
    // of this class.
    Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, FLAGS) values ('%1', 'GHOST', 0)").arg(SAID));
    const TRef<TParameters> attributes = MakeRef<TParameters>();
    attributes->Add(QStringLiteral("NAME"), QStringLiteral("RENAMED"));
    EXPECT_THROW(Edit(SAID, attributes.get()), EServerError);
    EXPECT_THROW(Classes()->DataClassDelete(ServerSession()->AcquireTransaction().get(), SAID,
                                            QStringLiteral("GHOST")),
                 EServerError);
    // The row is still there under its old name, so both calls were refused before they changed
    // anything.
    EXPECT_EQ(Rows(QStringLiteral("select NAME from SYS$CLASS where ID = '%1'").arg(SAID)),
              QStringList{QStringLiteral("GHOST")});
}

TEST_F(DataClassServiceTest, DependenciesReadFromBothSidesAndARenamedBaseIsRefused) {
    Add(SBID, QStringLiteral("BRAVO"));
    Add(SAID, QStringLiteral("ALPHA"), Definition(QStringLiteral("BRAVO"), QStringLiteral("K")));
    const TRef<IDataClass> bravo = List()->GetByID(SBID);
    ASSERT_TRUE(bravo);
    const TRef<IData> rows = Classes()->DataClassDependencysRead(
        ServerSession()->AcquireTransaction().get(), bravo.get(), TDataClassTypes::ClassesDependOnMe);
    // Read from the side of BRAVO, its own class and key come first, then the class and field that
    // refer to it. Label and script name are empty, and type and position are 0.
    EXPECT_EQ(RowTexts(rows.get()), QStringList{QStringLiteral("BRAVO|K|ALPHA|F|||0|0")});

    // A class named as base (and looked up) cannot be renamed; the list keeps its name.
    const QString childID = QStringLiteral("0000000000000000000000000000D00C");
    // CHILD names BRAVO as its base and has no lookup, so BRAVO is now held by a base name as well
    // as by the lookup of ALPHA.
    Add(childID, QStringLiteral("CHILD"), Definition(), QStringLiteral("BRAVO"));
    const TRef<TParameters> attributes = MakeRef<TParameters>();
    attributes->Add(QStringLiteral("NAME"), QStringLiteral("BRAVO2"));
    EXPECT_THROW(Edit(SBID, attributes.get()), Exception);
    // The reference was taken before the failed edit, so this looks at the loaded object itself
    // and not at a newly read one.
    EXPECT_EQ(bravo->GetName(), QStringLiteral("BRAVO"));
    EXPECT_EQ(Rows(QStringLiteral("select NAME from SYS$CLASS where ID = '%1'").arg(SBID)),
              QStringList{QStringLiteral("BRAVO")});
    // One row is left, the lookup of ALPHA. The base link of CHILD is not stored in this table,
    // and the refused rename did not change the reference.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$DEPENDENCY where REF_CLASS_NAME = 'BRAVO'")),
              QStringList{QStringLiteral("1")});
}

TEST_F(DataClassServiceTest, AMetadataReadWithoutAClassHoldsOnlyTheCallersClassesAndTheirTexts) {
    Add(SAID, QStringLiteral("ALPHA"));
    // A saved search's definition row is no class text.
    Sql(QStringLiteral(
        "insert into SYS$DATA (ID, CLS) values ('5EA00000000000000000000000000001', 'SYS$SEARCH')"));
    // This gives the saved search a row in the same table that holds the class texts, so a read
    // that took everything from SYS$BINARIES would return it.
    Sql(QStringLiteral(
        "insert into SYS$BINARIES (ID, TYP, BIN) values ('5EA00000000000000000000000000001', 10, 'q')"));
    // Collects the identifiers from a read without a class. The session given to the service
    // decides what is visible; the transaction comes from the server session in both cases.
    const auto ids = [&](IServerSession* ASession) {
        const TRef<IClassMetadatas> list =
            Classes(ASession)->DataClassGetMetadata(ServerSession()->AcquireTransaction().get(), nullptr, 0);
        QStringList result;
        for (int32_t i = 0; i < list->Count(); ++i)
            result << list->Get(i)->_id;
        return result;
    };
    const QStringList all = ids(UserSession(QStringLiteral("root")).get());
    EXPECT_TRUE(all.contains(SAID));
    EXPECT_FALSE(all.contains(QStringLiteral("5EA00000000000000000000000000001")));
    for (const QString& id : all)
        EXPECT_TRUE(List()->GetByID(id)) << id.toStdString();
    // Alice may access none of the classes.
    EXPECT_FALSE(ids(UserSession(QStringLiteral("alice")).get()).contains(SAID));
}

TEST_F(DataClassServiceTest, TextsAreReplacedWholeAndADeleteTakesOnlyItsOwnLocalisations) {
    Add(SBID, QStringLiteral("BRAVO"));
    Add(SAID, QStringLiteral("ALPHA"), Definition(QStringLiteral("BRAVO"), QStringLiteral("K")));
    const TRef<IDataClass> alpha = List()->GetByID(SAID);
    const TRef<ITransaction> transaction = ServerSession()->AcquireTransaction();
    // Three empty texts are still stored as three rows, of types 0, 1 and 2.
    Classes()->DataClassSetMetadata(transaction.get(), alpha.get(), {}, {}, {});
    EXPECT_EQ(Binaries(SAID), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    Classes()->DataClassSaveScript(transaction.get(), alpha.get(), nullptr);
    // Saving a null script replaces a row and does not add or remove one, so the count stays at 3.
    EXPECT_EQ(Binaries(SAID).size(), 3);
    // An edit keeps the label and position given to a dependency row.
    Sql(QStringLiteral("update SYS$DEPENDENCY set LABEL = 'Bravo link', POS = 7 where CLASS_NAME = 'ALPHA'"));
    // The attribute list is empty and the definition has the same lookup as before, so the
    // dependency is unchanged and must keep its label and its position 7.
    Edit(SAID, MakeRef<TParameters>().get(), Definition(QStringLiteral("BRAVO"), QStringLiteral("K")));
    EXPECT_EQ(
        Rows(QStringLiteral("select FIELD_NAME, LABEL, POS from SYS$DEPENDENCY where CLASS_NAME = 'ALPHA'")),
        QStringList{QStringLiteral("F|Bravo link|7")});

    // The two rows differ in the case of the object name alone. Class names are found regardless
    // of case elsewhere, but this delete must compare exactly: L1 goes and L2 stays.
    for (const char* row : {"L1|ALPHA", "L2|alpha"}) {
        const QStringList parts = QString::fromLatin1(row).split(u'|');
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('%1', 'SYS$LOCAL')").arg(parts[0]));
        Sql(QStringLiteral("insert into SYS$LOCAL (ID, TEXTOBJ, TEXTID, LANG) values ('%1', '%2', 'T', 'en')")
                .arg(parts[0], parts[1]));
    }
    Classes()->DataClassDelete(transaction.get(), SAID, QStringLiteral("ALPHA"));
    EXPECT_FALSE(List()->GetByID(SAID));
    EXPECT_TRUE(Binaries(SAID).isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("select TEXTOBJ from SYS$LOCAL where ID in ('L1', 'L2')")),
              QStringList{QStringLiteral("alpha")});
}

TEST_F(DataClassServiceTest, TheSessionMovesTheClassStampOnlyAfterAChangeThatWorked) {
    const TRef<IServerSession> root = UserSession(QStringLiteral("root"));
    // The stamp is static and so shared by the sessions of the process. Setting it to 0 makes the
    // test independent of what ran before.
    TServerSession::fClassesChangedAt.store(0);
    TStringStream definition(Definition());
    const TRef<TParameters> attributes = Attributes(QStringLiteral("ALPHA"));
    // No class with this identifier is loaded yet, so the edit is refused and the stamp has to
    // stay at 0.
    EXPECT_THROW(root->DataClassEdit(nullptr, SAID, SAID, attributes.get(), &definition, nullptr, nullptr,
                                     nullptr, false, nullptr),
                 EServerError);
    EXPECT_EQ(TServerSession::fClassesChangedAt.load(), 0);
    // Goes through the session and not the service, because it is the session that moves the
    // stamp.
    root->DataClassAdd(nullptr, SAID, attributes.get(), &definition, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GT(TServerSession::fClassesChangedAt.load(), 0);
    EXPECT_TRUE(List()->GetByID(SAID));
}

// Classes come in any order (a package's classes, for one): a class whose looked-up class is added
// after it depends on it all the same.
TEST_F(DataClassServiceTest, ALookupOfAClassAddedLaterIsADependencyAllTheSame) {
    // BRAVO does not exist at this point; the add must neither fail nor drop the lookup.
    Add(SAID, QStringLiteral("ALPHA"), Definition(QStringLiteral("BRAVO"), QStringLiteral("K")));
    Add(SBID, QStringLiteral("BRAVO"));
    const TRef<IDataClass> alpha = List()->GetByID(SAID);
    ASSERT_TRUE(alpha);
    const TRef<IData> rows = Classes()->DataClassDependencysRead(
        ServerSession()->AcquireTransaction().get(), alpha.get(), TDataClassTypes::IDependOnClasses);
    // Seen from ALPHA, its own class and field come first and the looked-up class with its key
    // follow.
    EXPECT_EQ(RowTexts(rows.get()), QStringList{QStringLiteral("ALPHA|F|BRAVO|K|||0|0")});
}
