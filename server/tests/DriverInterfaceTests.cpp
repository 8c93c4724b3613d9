// The boundary records as both sides see them: sizes (the offsets are pinned by the header's own
// static_asserts, in C and in C++) and the reading of inline texts.
#include "server/tests/DriverTestSupport.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"

using namespace DriverIntf;

TEST(DriverInterface, RecordSizes) {
    const struct {
        const char* Name;
        size_t Size, Expected;
    } rows[] = {
        {"TDriverCreateParameters", sizeof(TDriverCreateParameters), 76},
        {"TDriverInfo", sizeof(TDriverInfo), 61},
        {"TDriverSyntax", sizeof(TDriverSyntax), 427},
        {"TValue", sizeof(TValue), 16},
        {"TDriverParameter", sizeof(TDriverParameter), 25},
        {"TFieldInfo", sizeof(TFieldInfo), 10},
        {"TDriverResult", sizeof(TDriverResult), 24},
        {"TDriverTableField", sizeof(TDriverTableField), 802},
        {"TDriverTableIndex", sizeof(TDriverTableIndex), 573},
        {"TDriverTableConstraint", sizeof(TDriverTableConstraint), 1209},
        {"TVarData", sizeof(TVarData), 24},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.Size, row.Expected);
    }
    // Inside the server the boundary's variant is the foundation's own record.
    EXPECT_TRUE((std::is_same_v<DriverIntf::TVarData, ::TVarData>));
}

TEST(DriverInterface, InlineTextReadsToTheFirstZeroOrTheWholeCapacity) {
    char16_t kind[MAX_KIND_LEN] = {};
    std::memcpy(kind, u"Firebird", 8 * sizeof(char16_t));
    EXPECT_EQ(InlineText(kind, MAX_KIND_LEN), QStringLiteral("Firebird"));
    std::memcpy(kind, u"ABCDEFGHIJKLMNOPQRST", MAX_KIND_LEN * sizeof(char16_t));
    EXPECT_EQ(InlineText(kind, MAX_KIND_LEN), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(DriverText(nullptr), QString());

    // Packed schema records put texts at odd addresses; the sanitizer build checks the reads.
    unsigned char packed[1 + 4 * sizeof(char16_t)] = {};
    std::memcpy(packed + 1, u"Zo\u00eb", 3 * sizeof(char16_t));
    EXPECT_EQ(InlineText(packed + 1, 4), QString::fromUtf16(u"Zo\u00eb"));
}

TEST(DriverInterface, KindFromTheDriverInfo) {
    TDriverFolder folder;
    const struct {
        const char* Kind;
        const char* Read;
    } rows[] = {{"Firebird", "Firebird"},
                {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
                {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Kind);
        folder.Install(QUORVANE_FAKE_DRIVER, QStringLiteral("fake"), QStringLiteral("Kind=%1").arg(row.Kind));
        const TRef<TDataDriver> driver = folder.Load(QStringLiteral("fake"));
        EXPECT_EQ(driver->Kind(), QString::fromUtf8(row.Read));
        const TDriverInfo& info = driver->Info();
        if (std::strlen(row.Kind) == 8) {
            for (int i = 8; i < MAX_KIND_LEN; ++i) {
                const char16_t unit = info.Kind[i];
                EXPECT_EQ(unit, 0) << "unit " << i;
            }
        }
    }
}
