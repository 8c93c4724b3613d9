// The access stamp and the cache of visible keys on a Firebird server of the suite's own, on a free
// loopback port: the server's storage reads through one attachment, the writes beside it come
// through another, as a program beside the server would make them.
#include "Storages/Data/tests/AccessStampCases.h"
#include "Storages/Data/tests/FirebirdTestSupport.h"

namespace {

class AccessStampFirebird : public FirebirdServerTest {
protected:
    void SetUp() override {
        FirebirdServerTest::SetUp();
        const QString name = Database(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            QStringLiteral(".fdb"));
        Beside = LoadFirebird(Host(), name, QStringLiteral("utf8"), Password);
        ASSERT_TRUE(Beside->Valid()) << Beside->Error().toStdString();
        Run(AccessStampCases::Fixture(), true);
        Run(AccessStampCases::Rows(), false);

        Data = AccessStampCases::AddStorage(*Storages, QStringLiteral(QUORVANE_FIREBIRD_DRIVER), name, Host(),
                                            QStringLiteral("SYSDBA"), Password, QStringLiteral("utf8"));
        ASSERT_TRUE(Data->Loaded());
    }
    void TearDown() override {
        Data = nullptr;
        Storages = nullptr;
        Beside = nullptr;
    }

    // The statements in one transaction of the other attachment, committed.
    void Run(const QStringList& AStatements, bool ADDL, const std::function<void()>& AWhileOpen = {}) {
        TDriverTransaction t(*Beside);
        // A schema statement runs in a transaction of its own.
        if (ADDL) {
            for (const QString& statement : AStatements)
                ASSERT_EQ(t.DDL(statement), "") << statement.toStdString();
            return;
        }
        ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
        for (const QString& statement : AStatements) {
            t.Run(statement);
            ASSERT_EQ(t.Error(), QString()) << statement.toStdString();
        }
        if (AWhileOpen) AWhileOpen();
        ASSERT_TRUE(t.Commit()) << t.Error().toStdString();
    }

    AccessStampCases::TBeside Writer() {
        return [this](const QStringList& AStatements, const std::function<void()>& AWhileOpen) {
            Run(AStatements, false, AWhileOpen);
        };
    }

    TRef<TDataDriver> Beside;
    TRef<TStorages> Storages{new TStorages(nullptr)};
    TRef<IServerDataStorage> Data;
};

TEST_F(AccessStampFirebird, AGrantARevokeAndAGroupChangeBesideTheServerReachTheNextRead) {
    AccessStampCases::ChangesBesideTheServerReachTheNextRead(Data.get(), Writer());
}

TEST_F(AccessStampFirebird, TheStampMovesWithEveryChangeAndKeepsItsSumsWhenMerged) {
    ASSERT_TRUE(AccessStamp::Install(Data.get(), nullptr));
    AccessStampCases::StampMovesWithEveryChange(Data.get(), Writer());
}

// Without the access tables nothing is made, and the reads go without the stamp.
TEST_F(AccessStampFirebird, ADatabaseWithoutAccessTablesGetsNoStamp) {
    Run({QStringLiteral("drop table SYS$GRANTEE_RIGHTS"), QStringLiteral("drop table SYS$GRANTEE_RELATION"),
         QStringLiteral("drop table SYS$ACL")},
        true);
    EXPECT_FALSE(AccessStamp::Install(Data.get(), nullptr));
    EXPECT_FALSE(AccessStamp::Read(Data.get(), nullptr).has_value());
    TDriverTransaction t(*Beside);
    t.Start();
    EXPECT_EQ(t.Run(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SYS$ACCESS_STAMP'"))
                  .Rows.at(0),
              QStringList{QStringLiteral("int64:0")});
    t.Commit();
}

} // namespace

namespace {

std::shared_ptr<const TVisibleSet> SetOf(const std::u16string& AKeys) {
    auto set = std::make_shared<TVisibleSet>();
    set->Text = AKeys;
    for (size_t i = 0; i < set->Text.size(); ++i)
        set->Keys.emplace(std::u16string_view(set->Text.data() + i, 1), int32_t(i));
    return set;
}

} // namespace

// A set serves its grantee under its stamp only; another stamp drops every set of the database and
// none of another's; the newest sets are kept.
TEST(AccessCache, ASetServesItsGranteeUnderItsStampAndAnotherStampDropsTheDatabasesSets) {
    TAccessCache& cache = TAccessCache::Instance();
    cache.Clear();
    const TAccessStamp first{QStringLiteral("10"), QStringLiteral("3"), 2}, second{QStringLiteral("11"),
                                                                                  QStringLiteral("3"), 3};
    const auto anna = SetOf(u"ab"), bert = SetOf(u"c"), other = SetOf(u"d");
    cache.Keep(QStringLiteral("db"), QStringLiteral("anna"), first, anna);
    cache.Keep(QStringLiteral("db"), QStringLiteral("bert"), first, bert);
    cache.Keep(QStringLiteral("other"), QStringLiteral("anna"), first, other);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("anna"), first), anna);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("carl"), first), nullptr);
    // The row count alone is no change: a merge keeps the sums.
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("bert"), TAccessStamp{first.Rights, first.Members, 1}),
              bert);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("anna"), second), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("bert"), first), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("other"), QStringLiteral("anna"), first), other);

    cache.Clear();
    for (size_t i = 0; i <= TAccessCache::MaxSets; ++i)
        cache.Keep(QStringLiteral("db"), QString::number(i), first, SetOf(u"k"));
    EXPECT_EQ(cache.Size(), TAccessCache::MaxSets);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("0"), first), nullptr);
    EXPECT_NE(cache.Find(QStringLiteral("db"), QString::number(TAccessCache::MaxSets), first), nullptr);
    cache.Clear();
}
