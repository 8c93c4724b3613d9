// The data-class, schema, document and storage requests over real loopback connections to the
// server on embedded Firebird with its built-in file archive, and the intake of attached files.
#include "DispatchTestSupport.h"

#include "Common.Crypto.h"
#include "Common.FileTransfer.h"
#include "Common.Query.Schema.h"
#include "Common.ZipProtected.h"
#include "Server.DataClass.h"
#include "Server.Service.h"
#include "Server.SocketConnection.Requests.h"

#include <QDir>
#include <QUrl>
#include <QRegularExpression>

namespace {

// The files of the temporary folder, to tell whether a request made any.
QStringList TemporaryFiles() {
    return QDir(Environment().fTempDir).entryList(QDir::Files);
}

// One item per attachment index (a name and its index), as a client describes its files.
TRef<IFileTransfer> Description(std::initializer_list<std::pair<const char*, int32_t>> AItems,
                                TDocumentFileFlags AFlags = {}) {
    TRef<IFileTransfer> files(new TFileTransfer());
    int32_t n = 0;
    for (const auto& [name, index] : AItems) {
        TFileTransferItem* item =
            files->AddFile(QStringLiteral("F%1").arg(++n, 31, 10, QChar(u'0')), QLatin1String(name), {}, {},
                           NoDate, NoDate, {}, 0, 1, QStringLiteral("insert"), {}, AFlags, {}, {});
        item->largeDataIndex = index;
    }
    return files;
}

// A request that carries the attachments as they arrive from a client: held in memory, or in a
// file of their own (stream type "file", or above the switch size without a type).
class TIntakeRequest {
public:
    TSocketRequest Request{nullptr};

    TLargeData* Add(const QByteArray& ABytes, const QString& AType = QString()) {
        TLargeData* entry = Request.GetData()->Add(false, AType);
        entry->SetSize(int32_t(ABytes.size()));
        TStream* stream = entry->GetStream();
        stream->WriteBuffer(ABytes);
        stream->SetPosition(0);
        return entry;
    }
};

} // namespace

TEST(LargeDataIntakeTest, SmallAttachmentsAreCopiedAndFileAttachmentsHandedOnByPath) {
    TIntakeRequest in;
    const QByteArray small("0123456789");
    const QByteArray large(300000, 'L');
    const TLargeData* memory = in.Add(small);
    const TLargeData* typed = in.Add(QByteArray("typed"), QStringLiteral("file"));
    const TLargeData* spilled = in.Add(large);
    const QString typedPath = typed->FilePath();
    const QString spilledPath = spilled->FilePath();
    ASSERT_FALSE(typedPath.isEmpty());
    ASSERT_FALSE(spilledPath.isEmpty());
    EXPECT_TRUE(memory->FilePath().isEmpty());

    const TRef<IFileTransfer> files =
        Description({{"memory.txt", 0}, {"typed.bin", 1}, {"large.bin", 2}, {"inline.txt", -1}});
    EXPECT_EQ(TakeLargeDataOwnership(files, &in.Request).get(), files.get());

    const struct {
        const char* name;
        QString path;
        QByteArray content;
    } cases[] = {{"10 bytes without a type: a new temporary file", QString(), small},
                 {"stream type file: the file it arrived in", typedPath, QByteArray("typed")},
                 {"300000 bytes without a type: the file it arrived in", spilledPath, large}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString& path = files->Get(i)->FilePath;
        if (cases[i].path.isEmpty()) {
            EXPECT_NE(path, typedPath);
            EXPECT_NE(path, spilledPath);
            EXPECT_TRUE(path.startsWith(Environment().fTempDir)) << path.toStdString();
        } else {
            EXPECT_EQ(path, cases[i].path);
        }
        EXPECT_EQ(ReadFile(path), cases[i].content);
        EXPECT_FALSE(in.Request.GetData()->Get(i)->IsStreamCreated());
    }
    EXPECT_TRUE(files->Get(3)->FilePath.isEmpty());
    EXPECT_EQ(TakeLargeDataOwnership(nullptr, &in.Request), nullptr);
    QFile::remove(files->Get(0)->FilePath);
}

TEST(LargeDataIntakeTest, AnIndexPastTheLastAttachmentFailsNamingItAndStoresNothing) {
    TIntakeRequest in;
    in.Add(QByteArray("one"));
    in.Add(QByteArray("two"));
    const QStringList before = TemporaryFiles();
    const TRef<IFileTransfer> files = Description({{"a.txt", 0}, {"b.txt", 5}});
    try {
        TakeLargeDataOwnership(files, &in.Request);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("attachment 5"))) << e.what();
    }
    EXPECT_TRUE(files->Get(0)->FilePath.isEmpty());
    EXPECT_EQ(TemporaryFiles(), before);
    EXPECT_EQ(in.Request.GetData()->Count(), 2);
}

TEST(LargeDataIntakeTest, VersionListsAndNewIDs) {
    EXPECT_EQ(RequestValues::Lines(QStringLiteral("A1\r\nB2\n")), QStringList({"A1", "B2"}));
    EXPECT_EQ(RequestValues::Lines(QStringLiteral("A1\rB2\n\nC3")), QStringList({"A1", "B2", "", "C3"}));
    EXPECT_TRUE(RequestValues::Lines(QString()).isEmpty());
    const QString id = RequestValues::NewID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch()) << id.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Over the wire

namespace {

const QString SAliceID = QStringLiteral("A0000000000000000000000000000011");
const QString SBobID = QStringLiteral("A0000000000000000000000000000012");
const QString SCarolID = QStringLiteral("A0000000000000000000000000000013");
const QString SDevGroupID = QStringLiteral("0000000000000000000000000000000D");
const QByteArray SAliceLogin("alice:alice-pw");

// A response as the socket client reads it: the results and every attachment's bytes.
struct TAnswer {
    TRef<TParameters> Results;
    std::vector<QByteArray> Data;
    std::vector<bool> Encoded;

    QString Text(const char* AName) const { return V2Str(Results->Value(QLatin1String(AName), TVariant())); }
    QString Error() const { return Text("error"); }
    bool Succeeded() const { return V2Bool(Results->Value(QStringLiteral("success"), TVariant(false)), false); }
};

TAnswer Send(TDispatchClient& AClient, const QString& APath, const TDispatchClient::TParams& AParams,
             const std::vector<QByteArray>& AAttachments = {}) {
    TSocketRequest request(AClient.Connection.get());
    request.SetRequest(APath);
    request.SetCID(AClient.Info.clientConnectionID);
    request.SetSID(AClient.Info.serverConnectionID);
    for (const auto& [name, value] : AParams)
        request.AddParam(QString::fromLatin1(name), value);
    for (const QByteArray& bytes : AAttachments)
        request.GetData()->Add(new TMemoryStream(bytes), false, true);
    request.Send();
    TSocketResponse response(AClient.Connection.get());
    response.Receive(20000);
    TAnswer answer;
    answer.Results = TRef<TParameters>(new TParameters());
    answer.Results->Append(response.GetResults());
    for (int32_t i = 0; response.IsDataStored() && i < response.GetData()->Count(); ++i) {
        TLargeData* entry = response.GetData()->Get(i);
        TStream* stream = entry->GetStream();
        stream->SetPosition(0);
        answer.Data.push_back(stream->ReadAll());
        answer.Encoded.push_back(entry->GetEncoded());
    }
    return answer;
}

// Form-encoded parameters of an HTTP request.
QByteArray Form(std::initializer_list<std::pair<const char*, QString>> AParams) {
    QByteArray body;
    for (const auto& [name, value] : AParams) {
        if (!body.isEmpty()) body += '&';
        body += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// A ZIP archive of the entries, as bytes.
QByteArray Zip(const QString& AFolder, std::initializer_list<std::pair<const char*, QByteArray>> AEntries) {
    const QString path = AFolder + QStringLiteral("/fixture.zip");
    TZipFile zip;
    zip.Open(path, TZipMode::zmWrite);
    for (const auto& [name, bytes] : AEntries)
        zip.Add(bytes, QLatin1String(name));
    zip.Close();
    const QByteArray bytes = ReadFile(path);
    QFile::remove(path);
    return bytes;
}

class ClassRequestTest : public TDispatchServerTest {
protected:
    TRef<IDataClass> Documents;
    TRef<IDataClass> OtherDocuments;
    TRef<IDataClass> Notes;

    void SetUp() override {
        TDispatchServerTest::SetUp();
        if (HasFatalFailure()) return;
        AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"), true);
        AddUser(SBobID, QStringLiteral("bob"), QStringLiteral("bob-pw"));
        AddUser(SCarolID, QStringLiteral("carol"), QStringLiteral("carol-pw"));
        const TRef<IServerSession> root = RootSession(1900);
        root->GranteeRelationAdd(SCarolID, SDevGroupID);
        Server->ReleaseSession(root.get());
        Documents = AddClass(QStringLiteral("D0000000000000000000000000000001"), QStringLiteral("DOC"), 512,
                             {"TITLE"});
        OtherDocuments = AddClass(QStringLiteral("D0000000000000000000000000000002"), QStringLiteral("OTHERDOC"),
                                  512, {"TITLE"});
        Notes = AddClass(QStringLiteral("D0000000000000000000000000000003"), QStringLiteral("NOTES"), 0,
                         {"TEXT1", "TEXT2"});
        const TRef<IStorage> system = Server->GetSystemStorage();
        for (IDataClass* dataClass : {Documents.get(), OtherDocuments.get()}) {
            const TRef<ISchema> schema = Server->GetSession()->AcquireTransaction()->Schema(system.get(), dataClass);
            schema->Schema_Create(AllSchemaKinds);
            schema->Write();
            Server->GetSession()->Service()->New()->StorageService()->DocumentSchema(system.get(), dataClass->GetName())->Write();
        }
        // The notes' table lacks TEXT2, which a schema write adds.
        Sql(QStringLiteral("create table NOTES (ID char(32) not null primary key, TEXT1 varchar(40))"));
    }

    void TearDown() override {
        Documents = OtherDocuments = Notes = nullptr;
        TDispatchServerTest::TearDown();
    }

    // A class of the server's list on the system storage, with text fields of 40 characters.
    TRef<IDataClass> AddClass(const QString& AID, const QString& AName, int32_t AFlags,
                              std::initializer_list<const char*> AFields) {
        QString xml = QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><fields>")
                          .arg(AName);
        int32_t n = 0;
        for (const char* field : AFields)
            xml += QStringLiteral("<field%1><name>%2</name><type>VarString</type><size>40</size></field%1>")
                       .arg(n++)
                       .arg(QLatin1String(field));
        xml += QStringLiteral("</fields></object>");
        TMemoryStream definition(xml.toUtf8());
        const TRef<IServerDataClasses> classes(dynamic_cast<IServerDataClasses*>(Server->GetDataClasses().get()));
        TRef<IDataClass> added = classes->Add(AID, QStringLiteral("SYS$DATA"), AName, AName.toLower(), AName, {},
                                              AFlags, &definition);
        static_cast<TDataClass*>(added->_obj())->WorkingStorages().Append(Server->GetSystemStorage().get());
        return added;
    }

    std::unique_ptr<TDispatchClient> LoggedIn(const char* AUser) {
        std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-") + QLatin1String(AUser));
        EXPECT_TRUE(V2Bool(client->Login(QLatin1String(AUser), QLatin1String(AUser) + QStringLiteral("-pw"))
                               ->Value(QStringLiteral("loginSuccess")),
                           false))
            << AUser;
        return client;
    }

    // Adds a document of the class with one file of that content and those flags; answers the
    // file's archive id.
    QString AddDocument(TDispatchClient& AClient, const QString& AClass, const QByteArray& AContent,
                        TDocumentFileFlags AFlags = {}, const char* AFileName = "report.txt") {
        const TRef<IFileTransfer> files = Description({{AFileName, 0}}, AFlags);
        const TAnswer answer = Send(AClient, QStringLiteral("/document/add"),
                                    {{"CLS", AClass}, {"ID", QString()}, {"files", files->ToString()}}, {AContent});
        EXPECT_TRUE(answer.Succeeded()) << answer.Error().toStdString();
        const TRef<IFileTransfer> stored(new TFileTransfer());
        stored->FromString(answer.Text("files"));
        return stored->Count() > 0 ? stored->Get(0)->archiveID : QString();
    }
};

TDocumentFileFlags Flags(std::initializer_list<TDocumentFileFlag> AFlags) {
    TDocumentFileFlags flags;
    for (TDocumentFileFlag flag : AFlags)
        flags |= TDocumentFileFlagBit(1 << flag);
    return flags;
}

} // namespace

TEST_F(ClassRequestTest, DocumentAddMakesAnIDAndTakesItsFilesOnlyOnceTheIDIsThere) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const TRef<IFileTransfer> files = Description({{"a.txt", 0}});
    const TAnswer added = Send(*alice, QStringLiteral("/document/add"),
                               {{"CLS", QStringLiteral("doc")}, {"ID", QString()}, {"files", files->ToString()}},
                               {QByteArray("content")});
    ASSERT_TRUE(added.Succeeded()) << added.Error().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(added.Text("ID")).hasMatch())
        << added.Text("ID").toStdString();
    const TRef<IFileTransfer> stored(new TFileTransfer());
    stored->FromString(added.Text("files"));
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_FALSE(stored->Get(0)->archiveID.isEmpty());

    const QStringList before = TemporaryFiles();
    const TAnswer refused =
        Send(*alice, QStringLiteral("/document/add"), {{"CLS", QStringLiteral("DOC")}, {"files", files->ToString()}},
             {QByteArray("content")});
    EXPECT_EQ(refused.Error(), QStringLiteral("Mandatory parameter ID is missing"));
    EXPECT_EQ(TemporaryFiles(), before);
}
