// The data-class, storage and user requests against a fake peer, for answers the real server never
// gives: results left out, texts where booleans belong, a result that does not read, a backup of
// several blocks.
#include "Client/tests/RequestRecording.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.UserStatistics.h"

#include <QDir>

using namespace ClientTests;

namespace {

// Runs client session requests against a peer inside the test that answers with exactly the
// results and attachments a test gives it, and checks what the session returns, raises and had
// sent. A test builds the peer with a function from request to answer, calls the session and then
// looks at the last request the peer saw. Results left out on purpose show which ones are
// required, since those raise an error with the result's name, and which merely give an empty
// value. The response timeout is global to the process, so the fixture sets it around each test.
class PeerAnswersTest : public ::testing::Test {
protected:
    // A thirtieth of the value that TearDown puts in place, so a request that gets no answer ends
    // its test much sooner.
    void SetUp() override { SocketResponseTimeout = 10000; }
    void TearDown() override { SocketResponseTimeout = 300000; }
};

// Wraps named results into an answer without attachments, which are the second part of the
// structure.
TPeerAnswer Results(std::vector<std::pair<const char*, TVariant>> AResults) {
    return TPeerAnswer{std::move(AResults), {}};
}

} // namespace

// Separates three outcomes: no metadata at all gives a null reference, readable metadata gives its
// classes, and unreadable metadata raises.
TEST_F(PeerAnswersTest, MetadataIsNoneWithoutMetaAndABadMetaRaisesTheSerializersError) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, TVariant>> answer;
        // The expectations apply by outcome: with raises set, neither none nor count is looked at,
        // and with none set the count is not.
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
            const QString error =
                ErrorText([&] { peer.Session->DataClassGetMetadata(nullptr, nullptr, 0.0); });
            EXPECT_NE(error, QStringLiteral("(no error)"));
            // The error must come from reading the text. A message with "Mandatory" would mean
            // that the result was treated as left out, although the peer did send it.
            EXPECT_FALSE(error.contains(QStringLiteral("Mandatory"))) << error.toStdString();
            continue;
        }
        const TRef<IClassMetadatas> metadata = peer.Session->DataClassGetMetadata(nullptr, nullptr, 0.0);
        // The null arguments and the zero date are left out of the request, so it carries no
        // parameters.
        EXPECT_EQ(peer.Last().Names, QStringList{});
        EXPECT_EQ(!metadata, row.none);
        if (metadata) {
            EXPECT_EQ(metadata->Count(), row.count);
        }
    }
}

// The request goes out in full before the missing result is noticed, so the changes made to the
// items while sending remain after the error.
TEST_F(PeerAnswersTest, AClassAddWithFilesRaisesWithoutFilesBackAndKeepsTheIndexesItSet) {
    TAnsweringPeer peer([](const TPeerRequest&) { return TPeerAnswer{}; });
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closing writes the buffered bytes to disk, so the request can read the complete content by
    // path.
    file.close();
    const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
    // The two spellings of insert differ only in the capital letter, which shows that the action
    // is compared with regard to case.
    const char* actions[] = {"update", "Insert", "insert"};
    for (const char* action : actions) {
        TFileTransferItem* item = files->AddFile(NewGuid(), QStringLiteral("a.txt"), {}, {}, NoDate, NoDate,
                                                 {}, 3, 1, QLatin1String(action), {}, {}, {}, {});
        item->FilePath = path;
        // The request never assigns a negative index here, so a -5 found afterwards means that the
        // item was not touched.
        item->largeDataIndex = -5;
    }
    EXPECT_EQ(ErrorText([&] {
                  peer.Session->DataClassAdd(nullptr, QStringLiteral("C1"), nullptr, nullptr, nullptr,
                                             nullptr, files.get(), nullptr);
              }),
              QStringLiteral("Mandatory parameter files is missing"));
    const TPeerRequest seen = peer.Last();
    EXPECT_EQ(seen.Names, (QStringList{"ID", "fields", "definition", "layout", "SCRIPT", "files"}));
    // Three items, but only two attachments: "update" and "insert" send their content, "Insert"
    // does not. The indexes follow the attachments and not the items, so the third item gets 1.
    EXPECT_EQ(seen.Attachments, (std::vector<QByteArray>{"abc", "abc"}));
    EXPECT_EQ(files->Get(0)->largeDataIndex, 0);
    EXPECT_EQ(files->Get(1)->largeDataIndex, -5);
    EXPECT_EQ(files->Get(2)->largeDataIndex, 1);
    EXPECT_EQ(files->Count(), 3);
}

// Checks that a backup arrives whole, that an answer without bytes does not harm an earlier
// backup, and that a bad target path stops the request.
TEST_F(PeerAnswersTest, ABackupOfThreeMiBIsWrittenInThreeBlocksAndNoBytesLeaveTheEarlierFile) {
    const QByteArray threeMiB(qsizetype(3) * 1048576, 'b');
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/db.backup");
    // Gives a marker text when the file cannot be opened, so a missing file is not mistaken for an
    // empty one.
    const auto fileAt = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    // The exact listing also proves that no temporary or partial file is left beside the backup,
    // after success as well as after failure.
    const auto onlyTheBackup = [&] {
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("db.backup")});
    };
    {
        TAnsweringPeer peer([&](const TPeerRequest&) { return TPeerAnswer{{}, {threeMiB}}; });
        EXPECT_TRUE(peer.Session->StorageBackupDataStorage(QStringLiteral("S1"), path));
        EXPECT_EQ(peer.Last().Names, (QStringList{"ID", "PATH"}));
        EXPECT_EQ(V2Str(peer.Last().Params->Value(QStringLiteral("PATH"))), path);
        EXPECT_EQ(fileAt().size(), 3145728);
        EXPECT_EQ(fileAt(), threeMiB);
        onlyTheBackup();
    }
    // An answer without an attachment and one with an attachment of zero bytes must end alike: the
    // call returns false and the 3 MiB written before are still there.
    for (const bool attachment : {false, true}) {
        SCOPED_TRACE(attachment ? "an empty attachment" : "no attachment");
        TAnsweringPeer peer([&](const TPeerRequest&) {
            return attachment ? TPeerAnswer{{}, {QByteArray()}} : TPeerAnswer{};
        });
        EXPECT_FALSE(peer.Session->StorageBackupFileStorage(QStringLiteral("S1"), path));
        EXPECT_EQ(fileAt(), threeMiB);
        onlyTheBackup();
    }
    // The copy itself: three full blocks of 1 MiB.
    TMemoryStream source, target;
    source.WriteBuffer(threeMiB);
    // Rewinds the source so that the copy starts at its first byte.
    source.SetPosition(0);
    const TBlockCopy copied = CopyInBlocks(source, target);
    EXPECT_EQ(copied.Bytes, 3145728);
    // 3145728 bytes are exactly 3 times 1048576, so this is the edge case in which no shorter last
    // block follows and no empty one may be counted.
    EXPECT_EQ(copied.Blocks, 3);
    // A file that cannot be made fails before anything is sent.
    TAnsweringPeer peer([&](const TPeerRequest&) { return TPeerAnswer{{}, {threeMiB}}; });
    EXPECT_NE(ErrorText([&] {
                  peer.Session->StorageBackupDataStorage(QStringLiteral("S1"),
                                                         QStringLiteral("/nonexistent/x"));
              }),
              QStringLiteral("(no error)"));
    // The peer has seen no request, so the target file is tried before the server is asked for the
    // data.
    EXPECT_EQ(peer.Last().RequestID, 0);
}

// The same calls run first against a peer that returns nothing and then against one that returns
// every result, to show which results each call insists on.
TEST_F(PeerAnswersTest, MessagesAndSchemaDifferencesAreReadOnlyWhenAskedOrThere) {
    const TRef<TTestDataClass> parts = MakeRef<TTestDataClass>(QStringLiteral("PARTS"));
    const TRef<TNamedStorage> storage = MakeRef<TNamedStorage>(QStringLiteral("SYSTEM"));
    TAnsweringPeer bare([](const TPeerRequest&) { return TPeerAnswer{}; });
    TClientSession& session = *bare.Session;
    // With a null message list the absent messages are no error, and without differences the call
    // gives a null reference. Passing a list, as the next call does, makes STATEMSGS required.
    EXPECT_FALSE(session.DataClassStorageAttach(parts.get(), storage.get(), true, true, nullptr));
    TStringDynArray messages;
    EXPECT_EQ(
        ErrorText([&] { session.DataClassStorageAttach(parts.get(), storage.get(), true, true, &messages); }),
        QStringLiteral("Mandatory parameter STATEMSGS is missing"));
    EXPECT_FALSE(session.DataClassSchemaAlter(parts.get(), storage.get(), {}, {}, nullptr));
    EXPECT_EQ(ErrorText([&] { session.DataClassStorageVerify(parts.get(), storage.get()); }),
              QStringLiteral("Mandatory parameter VERIFY is missing"));
    EXPECT_EQ(ErrorText([&] { session.DataClassStorageDetach(parts.get(), storage.get(), false, nullptr); }),
              QStringLiteral("Mandatory parameter STATE is missing"));
    EXPECT_EQ(ErrorText([&] { session.DataClassStorageCreateDDL(parts.get(), storage.get(), {}); }),
              QStringLiteral("Mandatory parameter CREATEDDL is missing"));
    EXPECT_EQ(ErrorText([&] { session.DataClassStorageAlterDDL(parts.get(), storage.get(), {}); }),
              QStringLiteral("Mandatory parameter CREATEDDL is missing"));

    TSchemaVerifies differences(nullptr, nullptr, nullptr);
    differences.Add(QStringLiteral("CODE"), TSchemaVerifyError(0), QStringLiteral("missing"), nullptr);
    const TVariant lines =
        TVarUtils::StringArrayToVariantArray({QStringLiteral("one"), QStringLiteral("two")});
    // One answer serves all the calls below, as each picks the results it knows and ignores the
    // rest.
    TAnsweringPeer full([&](const TPeerRequest&) {
        return TPeerAnswer{{{"STATEMSGS", lines},
                            {"VERIFY", TVariant(differences.SaveToString())},
                            {"STATE", TVariant(QStringLiteral("T"))},
                            {"CREATEDDL", TVariant(QStringLiteral("create table PARTS"))}},
                           {}};
    });
    const TRef<ISchemaVerifies> attached =
        full.Session->DataClassStorageAttach(parts.get(), storage.get(), true, false, &messages);
    EXPECT_EQ(messages, (TStringDynArray{QStringLiteral("one"), QStringLiteral("two")}));
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->Count(), 1);
    // The storage is the very object passed in by the caller; the differences are read from text
    // and tied to it afterwards.
    EXPECT_EQ(attached->Storage().get(), storage.get());
    // The state arrives as the text "T" and must be read as true.
    EXPECT_TRUE(full.Session->DataClassStorageDetach(parts.get(), storage.get(), true, nullptr));
    EXPECT_EQ(full.Session->DataClassStorageAlterDDL(parts.get(), storage.get(), {}),
              QStringLiteral("create table PARTS"));

    full.Session->DataClassStorageCreate(
        parts.get(), storage.get(),
        CommonInterfaces::TSchemaKindBit::sdkTable | CommonInterfaces::TSchemaKindBit::sdkIndices, nullptr);
    EXPECT_EQ(full.Last().Names, (QStringList{"STORAGE", "CLS", "SCHEMA"}));
    // The set of kinds travels as a number with one bit per kind: 33 is 32 + 1. The fallback of -1
    // keeps a missing parameter apart from an empty set, which is sent as 0 in the next call.
    EXPECT_EQ(V2Int(full.Last().Params->Value(QStringLiteral("SCHEMA")), -1), 33);
    full.Session->DataClassStorageCreate(parts.get(), storage.get(), {}, nullptr);
    EXPECT_EQ(V2Int(full.Last().Params->Value(QStringLiteral("SCHEMA")), -1), 0);
}

// Draws the line between optional results, which become empty texts, and required ones, which
// raise.
TEST_F(PeerAnswersTest, AnAnswerWithoutOutputEmptiesTheOutTextAndAMissingRequiredResultIsNamed) {
    TAnsweringPeer answered([](const TPeerRequest&) { return Results({{"answered", TVariant(true)}}); });
    // Starts with a text so that the check can tell an emptied output from one that was never
    // written.
    QString output = QStringLiteral("stale");
    EXPECT_TRUE(answered.Session->AIAnswer(QStringLiteral("R1"), true, output));
    EXPECT_EQ(output, QString());
    EXPECT_EQ(answered.Last().Names, (QStringList{"reqid", "full"}));
    EXPECT_EQ(answered.Session->AIAsk(QStringLiteral("hi")), QString());
    EXPECT_EQ(answered.Session->AIMcpCall(QStringLiteral("tools/list"), QString()), QString());

    TAnsweringPeer bare([](const TPeerRequest&) { return TPeerAnswer{}; });
    TClientSession& session = *bare.Session;
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    TMemoryStream definition;
    // Each row pairs a call with the result it cannot do without. The calls are stored as
    // functions, so they run only inside the loop, where the error is caught and compared.
    const struct {
        const char* result;
        std::function<void()> call;
    } rows[] = {
        {"RIGHS", [&] { session.RightsOnObjectRead(contact.get(), QStringLiteral("R1")); }},
        {"VALUE", [&] { session.GeneratorNextValue(QStringLiteral("G1")); }},
        {"DEFINITION", [&] { session.SearchGetDefinition(QStringLiteral("S1"), &definition); }},
        {"lockedRecords", [&] { session.GetLockedRecords(); }},
        {"loggedUsers", [&] { session.GetLoggedUsers(); }},
        {"answered", [&] { session.AIAnswer(QStringLiteral("R1"), false, output); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        // The message must carry the result's name exactly as it travels in the answer, so
        // renaming a result means changing its row too.
        EXPECT_EQ(ErrorText(row.call),
                  QStringLiteral("Mandatory parameter %1 is missing").arg(QLatin1String(row.result)));
    }
}
