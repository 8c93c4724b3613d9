// Tests of the request table's mappings: exact socket paths, HTTP exact then longest wildcard,
// duplicates that refuse the table.
#include "Communication/tests/TestMappings.h"

#include "Common/Common.Containers.h"

using RequestMappings = TMappedTest;

// Path to ID and ID to path must agree for the same row. Case matters, so /Record/Read gives -1
// like an empty path. An ID without a socket path gives false or a null pointer, depending on the
// method.
TEST_F(RequestMappings, SocketPathsAreExact) {
    EXPECT_EQ(TRequestMappings::SocketRequestID(QStringLiteral("/record/read")), RecordRead);
    QString path;
    ASSERT_TRUE(TRequestMappings::TrySocketRequestPath(RecordRead, path));
    EXPECT_EQ(path, QStringLiteral("/record/read"));
    EXPECT_EQ(TRequestMappings::SocketRequestID(QStringLiteral("/Record/Read")), -1);
    EXPECT_EQ(TRequestMappings::SocketRequestID(QString()), -1);
    EXPECT_FALSE(TRequestMappings::TrySocketRequestPath(0, path));
    ASSERT_NE(TRequestMappings::SocketRequestPath(RecordRead), nullptr);
    EXPECT_EQ(*TRequestMappings::SocketRequestPath(RecordRead), QStringLiteral("/record/read"));
    EXPECT_EQ(TRequestMappings::SocketRequestPath(0), nullptr);
}

TEST_F(RequestMappings, HTTPExactThenLongestWildcard) {
    struct TCase {
        const char* Path;
        int32_t ID;
        const char* Query;
        bool Decode;
    };
    const TCase cases[] = {
        {"/app/sales/run", AppAny, "sales/run", false},
        {"/APP/x", AppAny, "x", false},
        {"/app", App, "", true},
        {"/favicon.ico", Any, "favicon.ico", false},
        {"/Record/Read", Any, "Record/Read", false},
        {"/record/read", RecordRead, "", true},
        {"/web/index.html", WebAny, "index.html", false},
        {"/webx", Any, "webx", false},
        {"favicon.ico", -1, "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        // Both outputs start with wrong values, so the checks fail if the call leaves either one
        // unset, even when it returns -1.
        bool decode = !c.Decode;
        QString query = QStringLiteral("stale");
        EXPECT_EQ(TRequestMappings::HTTPRequestID(QString::fromUtf8(c.Path), decode, query), c.ID);
        EXPECT_EQ(query, QString::fromUtf8(c.Query));
        EXPECT_EQ(decode, c.Decode);
    }
    ASSERT_NE(TRequestMappings::HTTPRequestRow(AppAny), nullptr);
    EXPECT_EQ(TRequestMappings::HTTPRequestRow(AppAny)->Name, QStringLiteral("/app/*"));
    EXPECT_EQ(TRequestMappings::HTTPRequestRow(4711), nullptr);
}

// The first table repeats the ID 1 under two paths, the second repeats the path /a under two IDs.
// Either one alone is enough to throw.
TEST_F(RequestMappings, DuplicatesRefuseTheTable) {
    EXPECT_THROW(
        TRequestMappings::InitMappings({{1, QStringLiteral("/a"), {}}, {1, QStringLiteral("/b"), {}}}),
        EListError);
    EXPECT_THROW(
        TRequestMappings::InitMappings({{1, QStringLiteral("/a"), {}}, {2, QStringLiteral("/a"), {}}}),
        EListError);
}
