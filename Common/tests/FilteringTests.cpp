// Tests of the field filter of a record view: the operator written as its serialization string.
#include "Common/Common.Filtering.h"

#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

TEST(Filtering, WritesTheOperatorAsItsSerializationString) {
    TRef<TFiltering> filter = MakeRef<TFiltering>();
    filter->SetField(QStringLiteral("Name"));
    filter->SetOperator(coStartsWith);
    filter->SetValue(QStringLiteral("Ab"));
    const QString text = ObjectToString(filter.get(), SerializeWriteOptions);
    EXPECT_EQ(text, QStringLiteral(R"({"field":"Name","operator":"starts with","value":"Ab"})"));
    TRef<TFiltering> back = MakeRef<TFiltering>();
    StringToObject(text, back.get(), SerializeReadOptions);
    EXPECT_EQ(back->GetOperator(), coStartsWith);
    EXPECT_EQ(back->GetValue().AsString(), QStringLiteral("Ab"));
}
