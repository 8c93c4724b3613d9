// The server's helper routines in the shared units: named logs, keys, flags, texts from streams,
// text arrays, lines of a text being built and parameter lists from records.
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(NewLine, StartsALineUnlessTheTextEndsWithOne) {
    const struct {
        const char* Builder;
        const char* Result;
    } rows[] = {
        {"", "\r\nX"}, {"a", "a\r\nX"}, {"\r", "\r\r\nX"}, {"\n", "\n\r\nX"}, {"ab\r\n", "ab\r\nX"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Builder);
        QString builder = QString::fromUtf8(row.Builder);
        QString& same = TStringBuilderHelper::NewLine(builder, u"X");
        EXPECT_EQ(&same, &builder);
        EXPECT_EQ(builder, QString::fromUtf8(row.Result));
    }
}

TEST(NewCypherKey, ThirtyTwoNewBytesEachTime) {
    const TBytes a = NewCypherKey(), b = NewCypherKey();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
}

TEST(Bool2V, TheFlagTexts) {
    EXPECT_EQ(Bool2V(true).AsString(), QStringLiteral("T"));
    EXPECT_EQ(Bool2V(false).AsString(), QStringLiteral("F"));
}

TEST(StreamToVariantString, WholeStreamAsUtf8) {
    TMemoryStream empty;
    EXPECT_TRUE(TVarUtils::StreamToVariantString(empty, true).IsNull());
    const TVariant emptyText = TVarUtils::StreamToVariantString(empty, false);
    EXPECT_EQ(emptyText.VType(), varUString);
    EXPECT_EQ(emptyText.RawString(), QString());

    TMemoryStream stream;
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + QStringLiteral("grün").toUtf8();
    stream.Write(bytes.constData(), bytes.size());
    // Read from the start wherever the stream stands, the byte-order mark kept.
    const TVariant text = TVarUtils::StreamToVariantString(stream, true);
    EXPECT_EQ(text.RawString(), QString(QChar(0xFEFF)) + QStringLiteral("grün"));
}

TEST(GuidArrayToVariantArray, BoundsFromZero) {
    const TVariant array = TVarUtils::GuidArrayToVariantArray({QStringLiteral("a1"), QStringLiteral("b2")});
    EXPECT_EQ(array.ArrayLowBound(), 0);
    EXPECT_EQ(array.ArrayHighBound(), 1);
    EXPECT_EQ(array.GetElement(1).AsString(), QStringLiteral("b2"));
    EXPECT_EQ(TVarUtils::GuidArrayToVariantArray({}).ArrayCount(), 0);
}

TEST(NamedLog, OneLogPerName) {
    ILog* first = Log(QStringLiteral("alice@pc1"));
    EXPECT_EQ(Log(QStringLiteral("alice@pc1")), first);
    ILog* second = Log(QStringLiteral("bob@pc1"));
    EXPECT_NE(second, first);
    EXPECT_EQ(Log(QString()), Log());
    auto* a = dynamic_cast<TLog*>(first);
    auto* b = dynamic_cast<TLog*>(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->FileName(), b->FileName());
    first->Log(QStringLiteral("to alice"));
    second->Log(QStringLiteral("to bob"));
    first->Save();
    second->Save();
    EXPECT_TRUE(QFile::exists(a->FileName()));
    EXPECT_TRUE(QFile::exists(b->FileName()));
}

TEST(ParametersFromArray, OneParameterPerRecordInOrder) {
    const TRef<IParameters> params = ParametersFromArray(
        {{QStringLiteral("B"), TVariant(int32_t(2))}, {QStringLiteral("A"), TVariant(QStringLiteral("x"))}});
    ASSERT_EQ(params->Count(), 2);
    EXPECT_EQ(params->Get(0)->GetName(), QStringLiteral("B"));
    EXPECT_EQ(params->Value(1).AsString(), QStringLiteral("x"));
    EXPECT_EQ(params->Get(0)->GetKind(), QString());
}
