// The data-class, storage and user requests against a fake peer, for answers the real server never
// gives: results left out, texts where booleans belong, a result that does not read, a backup of
// several blocks.
#include "RequestRecording.h"
#include "TestDataClasses.h"

#include "Common.ClassDefinition.h"
#include "Common.FileTransfer.h"

using namespace ClientTests;

namespace {

class PeerAnswersTest : public ::testing::Test {
protected:
    void SetUp() override { SocketResponseTimeout = 10000; }
    void TearDown() override { SocketResponseTimeout = 300000; }
};

TPeerAnswer Results(std::vector<std::pair<const char*, TVariant>> AResults) {
    return TPeerAnswer{std::move(AResults), {}};
}

} // namespace

TEST_F(PeerAnswersTest, MetadataIsNoneWithoutMetaAndABadMetaRaisesTheSerializersError) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, TVariant>> answer;
        bool none;
        int32_t count;
        bool raises;
    };
    TClassMetadatas two;
    two.Add()->_id = QStringLiteral("C1");
    two.Add()->_id = QStringLiteral("C2");
    const std::vector<Row> rows{
        {"no meta", {}, true, 0, false},
        {"two classes", {{"meta", TVariant(two.ToString())}}, false, 2, false},
        {"a meta that is no metadata", {{"meta", TVariant(QStringLiteral("{not json"))}}, false, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TAnsweringPeer peer([&](const TPeerRequest&) { return Results(row.answer); });
        if (row.raises) {
            const QString error = ErrorText([&] { peer.Session->DataClassGetMetadata(nullptr, nullptr, 0.0); });
            EXPECT_NE(error, QStringLiteral("(no error)"));
            EXPECT_FALSE(error.contains(QStringLiteral("Mandatory"))) << error.toStdString();
            continue;
        }
        const TRef<IClassMetadatas> metadata = peer.Session->DataClassGetMetadata(nullptr, nullptr, 0.0);
        EXPECT_EQ(peer.Last().Names, QStringList{});
        EXPECT_EQ(!metadata, row.none);
        if (metadata) {
            EXPECT_EQ(metadata->Count(), row.count);
        }
    }
}

TEST_F(PeerAnswersTest, AClassAddWithFilesRaisesWithoutFilesBackAndKeepsTheIndexesItSet) {
    TAnsweringPeer peer([](const TPeerRequest&) { return TPeerAnswer{}; });
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
    const char* actions[] = {"update", "Insert", "insert"};
    for (const char* action : actions) {
        TFileTransferItem* item = files->AddFile(NewGuid(), QStringLiteral("a.txt"), {}, {}, NoDate, NoDate, {}, 3, 1,
                                                 QLatin1String(action), {}, {}, {}, {});
        item->FilePath = path;
        item->largeDataIndex = -5;
    }
    EXPECT_EQ(ErrorText([&] {
                  peer.Session->DataClassAdd(nullptr, QStringLiteral("C1"), nullptr, nullptr, nullptr, nullptr,
                                             files.get(), nullptr);
              }),
              QStringLiteral("Mandatory parameter files is missing"));
    const TPeerRequest seen = peer.Last();
    EXPECT_EQ(seen.Names, (QStringList{"ID", "fields", "definition", "layout", "SCRIPT", "files"}));
    EXPECT_EQ(seen.Attachments, (std::vector<QByteArray>{"abc", "abc"}));
    EXPECT_EQ(files->Get(0)->largeDataIndex, 0);
    EXPECT_EQ(files->Get(1)->largeDataIndex, -5);
    EXPECT_EQ(files->Get(2)->largeDataIndex, 1);
    EXPECT_EQ(files->Count(), 3);
}
