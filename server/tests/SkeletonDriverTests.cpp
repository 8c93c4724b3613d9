// The skeleton driver loaded as a storage's driver: valid, accepting everything, returning nothing.
#include "server/tests/DriverTestSupport.h"

namespace {

class SkeletonDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Install(QUORVANE_SKELETON_DRIVER, QStringLiteral("quorvane.skeleton"));
        Driver = Folder.Load(QStringLiteral("quorvane.skeleton"));
    }
    TDriverFolder Folder;
    TRef<TDataDriver> Driver;
};

} // namespace

TEST_F(SkeletonDriverTest, LoadsAsAValidDriverWithoutFlags) {
    EXPECT_TRUE(Driver->Valid());
    EXPECT_EQ(Driver->Kind(), QStringLiteral("some db driver"));
    // Packed fields are copied out before the checks take them by reference.
    const uint32_t flags = Driver->Info().Flags;
    const DriverIntf::PDriverWideStr error = Driver->Info().Error;
    const DriverIntf::TDriverSyntax* syntax = Driver->Info().Syntax;
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(Driver->PoolConnections());
    EXPECT_FALSE(Driver->ReadSchema());
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(Driver->Error(), QString());
    EXPECT_EQ(syntax, nullptr);
}

TEST_F(SkeletonDriverTest, StatementsRunAndReturnNothing) {
    const TRef<IDataDriverTransaction> t = Driver->AcquireTransaction(nullptr);
    t->Start();
    EXPECT_EQ(t->ID(), 1);
    TRef<IParameters> params(new TParameters());
    params->Add(QStringLiteral("P0"), TVariant(int32_t(1)), QStringLiteral("out"));
    EXPECT_FALSE(t->ExecuteSQL(QStringLiteral("select * from T where A = :P0"), params.get()));
    EXPECT_FALSE(t->ExecuteProcedure(QStringLiteral("P_X"), params.get()));
    EXPECT_EQ(params->Value(QStringLiteral("P0")).AsInteger(), 1);
    t->TryCommit();
    t->Commit();
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(Folder.Released, 1);
}

TEST_F(SkeletonDriverTest, TheNextSequenceValueIsEmpty) {
    EXPECT_TRUE(Driver->NextSequenceValue(QStringLiteral("GEN_A")).IsEmpty());
}

TEST_F(SkeletonDriverTest, DDLIsRefusedAsUnsupported) {
    const TRef<IDataDriverTransaction> t = Driver->AcquireTransaction(nullptr);
    EXPECT_EQ(
        ServerErrorOf([&] { t->ExecuteDDL(QStringLiteral("create table X (A int)"), nullptr); }).Message(),
        QStringLiteral("Storage S1 does not support DDL"));
}
