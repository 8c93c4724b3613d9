// Tests of the shared interfaces' helpers: statement lists of one kind replaced with fresh
// parameters, the schema kinds as bits.
#include "Common/Common.Interfaces.h"

#include <gtest/gtest.h>

// Exercises the statement lists of TSQLs and the schema kinds as a bit set. InsertSQLs given a
// list replaces the insert statements, and without an argument returns their texts. SelectSQL
// works the same way on the single select statement, but empties its parameter lists instead of
// making new ones.
TEST(Interfaces, SQLsReplaceStatementsOfAKindWithFreshParameterLists) {
    TSQLs sqls;
    sqls.InsertSQLs({QStringLiteral("insert 1"), QStringLiteral("insert 2")});
    ASSERT_EQ(sqls.Insert.size(), 2u);
    EXPECT_EQ(sqls.InsertSQLs(), (QStringList{QStringLiteral("insert 1"), QStringLiteral("insert 2")}));
    for (const TSQL& statement : sqls.Insert) {
        ASSERT_TRUE(statement.Params && statement.AdditionalParams);
        EXPECT_EQ(statement.Params->Count(), 0);
        EXPECT_NE(statement.Params, statement.AdditionalParams);
    }
    // Each statement has its own lists; if they were shared, a parameter added for one insert
    // would also turn up in the other.
    EXPECT_NE(sqls.Insert[0].Params, sqls.Insert[1].Params);
    sqls.InsertSQLs(QStringList());
    EXPECT_TRUE(sqls.Insert.empty());
    EXPECT_TRUE(sqls.UpdateSQLs().isEmpty());

    // Setting the select text empties the lists it already has.
    sqls.SelectSQL(QStringLiteral("select 1"));
    // Keeps a reference to the list itself, so the comparison below proves that the same object
    // was emptied and that holders of it stay connected to the statement.
    const TRef<IParameters> params = sqls.Select.Params;
    params->Add(QStringLiteral("a"), 1);
    sqls.Select.AdditionalParams->Add(QStringLiteral("b"), 2);
    sqls.SelectSQL(QStringLiteral("select 2"));
    EXPECT_EQ(sqls.SelectSQL(), QStringLiteral("select 2"));
    EXPECT_EQ(sqls.Select.Params, params);
    EXPECT_EQ(params->Count(), 0);
    EXPECT_EQ(sqls.Select.AdditionalParams->Count(), 0);
}

TEST(Interfaces, SchemaKindsAreBitsByOrdinal) {
    // 63 is binary 111111, one bit for each of the six kinds listed below.
    const TSchemaKinds all = TSchemaKinds::fromInt(63);
    EXPECT_TRUE(InSet(all, sdkIndices));
    EXPECT_EQ(SetOf<TSchemaKinds>(
                  {sdkTable, sdkPrimaryKeys, sdkForeignKeys, sdkUniqueKeys, sdkConstraints, sdkIndices}),
              all);
    // The bit is 1 shifted by the ordinal: sdkForeignKeys has ordinal 2, which gives 4.
    EXPECT_EQ(SetOf<TSchemaKinds>({sdkForeignKeys}).toInt(), 4);
}
