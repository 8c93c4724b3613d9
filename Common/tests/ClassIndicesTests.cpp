// Tests of the index definitions of a data class: the fields text, the verify rules, names and
// table names.
#include "Common/Common.ClassIndices.h"

#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

TEST(ClassIndices, FieldsTextIsCommaText) {
    TClassIndices list;
    TClassIndex* index = list.Add();
    index->SetFields({QStringLiteral("NAME"), QStringLiteral("CITY")});
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("NAME,CITY"));

    // Commas, blanks and tabs all separate names, and a quoted name may hold blanks or a doubled
    // quote. A comma at the end adds an empty name, while empty text gives no names at all.
    struct TCase {
        const char* text;
        QStringList names;
    } cases[] = {
        {"NAME, CITY", {"NAME", "CITY"}},
        {"NAME CITY", {"NAME", "CITY"}},
        {"  NAME,\tCITY  ", {"NAME", "CITY"}},
        {"\"MY NAME\",\"A\"\"B\"", {"MY NAME", "A\"B"}},
        {"A,", {"A", ""}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        index->SetFieldsText(QString::fromUtf8(c.text));
        EXPECT_EQ(index->GetFields(), c.names) << c.text;
    }
    // What is written reads back as the same names.
    const QStringList odd{QStringLiteral("MY NAME"), QStringLiteral("A\"B"), QStringLiteral("C,D")};
    // A blank, a quote and a comma would each split or spoil a name on reading, so such names are
    // quoted and inner quotes doubled: A"B is written as "A""B".
    index->SetFields(odd);
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("\"MY NAME\",\"A\"\"B\",\"C,D\""));
    index->SetFieldsText(index->GetFieldsText());
    EXPECT_EQ(index->GetFields(), odd);
}

TEST(ClassIndices, VerifyNamesTheFirstBrokenRule) {
    TClassIndices list;
    TClassIndex* index = list.Add();
    // A new index has neither name nor fields, and the missing name is reported first.
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }), QStringLiteral("Index must have name!"));
    index->SetName(QStringLiteral("IX_A"));
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }),
              QStringLiteral("Index must be created on at least one field!"));
    index->SetFieldsText(QStringLiteral("A"));
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }), QStringLiteral("<no error>"));
}

TEST(ClassIndices, NamesCompareIgnoringCaseAndTableNamesFollowTheList) {
    TClassIndices list;
    list.Add()->SetName(QStringLiteral("IX_A"));
    EXPECT_EQ(list.GetByName(QStringLiteral("ix_a")), list[0]);
    EXPECT_EQ(list.GetByName(QStringLiteral("IX_B")), nullptr);

    list.SetTableName(QStringLiteral("ORDERS"));
    // Setting the table name reaches an index that is already in the list, and one added later
    // takes it too.
    EXPECT_EQ(list[0]->TableName(), QStringLiteral("ORDERS"));
    TClassIndex* added = list.Add();
    EXPECT_EQ(added->TableName(), QStringLiteral("ORDERS"));

    TClassIndices other;
    other.SetTableName(QStringLiteral("OTHER"));
    TClassIndex* target = other.Add();
    list[0]->SetUnique(true);
    list[0]->SetFieldsText(QStringLiteral("X,Y"));
    // Assign copies the name, the unique flag and the fields, but the table name stays that of the
    // target's own list.
    target->Assign(list[0]);
    EXPECT_EQ(target->GetName(), QStringLiteral("IX_A"));
    EXPECT_TRUE(target->GetUnique());
    EXPECT_EQ(target->GetFieldsText(), QStringLiteral("X,Y"));
    EXPECT_EQ(target->TableName(), QStringLiteral("OTHER"));

    // Of two indices the named one goes and the unnamed one stays. Deleting an unknown name
    // changes nothing and raises no error.
    list.Delete(QStringLiteral("ix_A"));
    EXPECT_EQ(list.Count(), 1);
    list.Delete(QStringLiteral("nothing"));
    EXPECT_EQ(list.Count(), 1);
}
