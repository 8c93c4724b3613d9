// The parts of the driver that need no database: date-time numbers, error texts, the database
// string the client library gets, the dialect by server version and parameter markers.
#include "Storages/Data/Driver.Firebird.h"

#include <gtest/gtest.h>

using namespace DriverIntf;

TEST(FirebirdConversion, StampsAndDateTimeNumbers) {
    const struct {
        TDateTimeStamp Stamp;
        double Number;
    } rows[] = {
        {{1899, 12, 29, 12, 0, 0, 0}, -1.5},
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 6, 0, 0, 0}, 2.25},
        {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Number);
        EXPECT_DOUBLE_EQ(DriverValues::ToDateTime(row.Stamp), row.Number);
        TDateTimeStamp back{};
        DriverValues::FromDateTime(row.Number, back);
        EXPECT_EQ(std::memcmp(&back, &row.Stamp, sizeof back), 0);
    }
    EXPECT_THROW(DriverValues::ToDateTime(TDateTimeStamp{2024, 13, 1, 0, 0, 0, 0}), EDAError);
    EXPECT_THROW(DriverValues::ToDateTime(TDateStamp{2023, 2, 29}), EDAError);
}

TEST(FirebirdConversion, ErrorTextsLoseEveryLayerTag) {
    EXPECT_EQ(DriverFrame::CleanErrorText(QStringLiteral("plain [FB] text")),
              QStringLiteral("plain [FB] text"));
    EXPECT_EQ(DriverFrame::CleanErrorText(QStringLiteral("[FireDAC][Phys][FB]a [FireDAC][Phys]b")),
              QStringLiteral("[FB]a b"));
}

TEST(FirebirdConversion, HostDecidesBetweenEmbeddedAndTcp) {
    const struct {
        const char* Host;
        const char* Name;
        const char* Database;
        bool Embedded;
    } rows[] = {
        {"localhost", "YRSYSTEM", "/data/YRSYSTEM.fdb", true},
        {"LocalHost", "/srv/db/x.fdb", "/srv/db/x.fdb", true},
        {"localhost:3051", "YRSYSTEM", "localhost/3051:YRSYSTEM", false},
        {"db.example:3051", "/srv/x.fdb", "db.example/3051:/srv/x.fdb", false},
        {"db.example:3051:extra", "x", "db.example/3051:x", false},
        {"127.0.0.1", "alias", "127.0.0.1:alias", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Host);
        bool embedded = false;
        EXPECT_EQ(DriverFirebird::FirebirdDatabase(QString::fromUtf8(row.Host), QString::fromUtf8(row.Name),
                                                   QStringLiteral("/data/"), embedded),
                  QString::fromUtf8(row.Database));
        EXPECT_EQ(embedded, row.Embedded);
    }
}

TEST(FirebirdConversion, CurrencyTypeFollowsTheServerVersion) {
    for (const auto& [version, type] :
         {std::pair{399999999ull, u"NUMERIC(18,4)"}, {400000000ull, u"NUMERIC(34,4)"}}) {
        TDriverSyntax syntax{};
        DriverFirebird::FillFirebirdSyntax(syntax, version);
        EXPECT_EQ(QString::fromUtf16(syntax.Types.Currency), QString::fromUtf16(type)) << version;
    }
}

TEST(FirebirdConversion, ParameterMarkersOutsideLiteralsAndComments) {
    const TDAParsedSQL parsed =
        ParseParamMarkers("SELECT ':X', \"a:b\" FROM T -- :C\nWHERE A = :A AND B = :b_2 /* :D */ OR A = :A");
    EXPECT_EQ(parsed.Text, "SELECT ':X', \"a:b\" FROM T -- :C\nWHERE A = ? AND B = ? /* :D */ OR A = ?");
    EXPECT_EQ(parsed.Markers,
              (std::vector<QString>{QStringLiteral("A"), QStringLiteral("b_2"), QStringLiteral("A")}));
}
