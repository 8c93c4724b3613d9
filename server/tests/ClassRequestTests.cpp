// The data-class, schema, document and storage requests over real loopback connections to the
// server on embedded Firebird with its built-in file archive, and the intake of attached files.
#include "server/tests/DispatchTestSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.ZipProtected.h"
#include "server/storage/Server.DataClass.h"
#include "server/storage/Server.Service.h"
#include "server/frontend/Server.SocketConnection.Requests.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <functional>

namespace {

// The files of the temporary folder, to tell whether a request made any.
QStringList TemporaryFiles() {
    // Plain files directly in the folder, without subfolders, in QDir's default name order. Two
    // lists taken before and after a request can therefore be compared as a whole, and a leftover
    // file shows up as a difference.
    return QDir(Environment().fTempDir).entryList(QDir::Files);
}

// One item per attachment index (a name and its index), as a client describes its files.
TRef<IFileTransfer> Description(std::initializer_list<std::pair<const char*, int32_t>> AItems,
                                TDocumentFileFlags AFlags = {}) {
    TRef<IFileTransfer> files(new TFileTransfer());
    // Raised before use, so the first item's id is F, thirty zeros and a 1: 32 characters in all,
    // the same length as the record ids used in this file.
    int32_t n = 0;
    for (const auto& [name, index] : AItems) {
        TFileTransferItem* item =
            files->AddFile(QStringLiteral("F%1").arg(++n, 31, 10, QChar(u'0')), QLatin1String(name), {}, {},
                           NoDate, NoDate, {}, 0, 1, QStringLiteral("insert"), {}, AFlags, {}, {});
        // The index is set after AddFile because no argument of that call carries it. It is what
        // ties a description to the attachment at that position of the request; the intake test
        // uses -1 for an item that brings no attachment.
        item->largeDataIndex = index;
    }
    return files;
}

// A request that carries the attachments as they arrive from a client: held in memory, or in a
// file of their own (stream type "file", or above the switch size without a type).
class TIntakeRequest {
public:
    // Built without a connection: the attachments are put straight into the request's data, as if
    // they had already been received, and nothing is sent.
    TSocketRequest Request{nullptr};

    // Puts one attachment into the request and returns its entry, which stays in the request's
    // data. The order matters: the size is set before the stream is first asked for, because an
    // entry without a type is held in memory or in a file depending on its size.
    TLargeData* Add(const QByteArray& ABytes, const QString& AType = QString()) {
        TLargeData* entry = Request.GetData()->Add(false, AType);
        entry->SetSize(int32_t(ABytes.size()));
        TStream* stream = entry->GetStream();
        stream->WriteBuffer(ABytes);
        // Writing leaves the position at the end. Without the rewind a reader that starts at the
        // current position would find no bytes.
        stream->SetPosition(0);
        return entry;
    }
};

} // namespace

// Compares the three ways an attachment can arrive. One held in memory has no path and has to be
// written to a new file, while one that already lies in a file is handed on by that file's path.
// The contents are compared as well, so a right path with wrong bytes also fails.
TEST(LargeDataIntakeTest, SmallAttachmentsAreCopiedAndFileAttachmentsHandedOnByPath) {
    TIntakeRequest in;
    const QByteArray small("0123456789");
    const QByteArray large(300000, 'L');
    const TLargeData* memory = in.Add(small);
    const TLargeData* typed = in.Add(QByteArray("typed"), QStringLiteral("file"));
    const TLargeData* spilled = in.Add(large);
    // The paths are noted before the intake, since afterwards the entries have given up their
    // streams and there would be nothing left to compare the handed-on paths with.
    const QString typedPath = typed->FilePath();
    const QString spilledPath = spilled->FilePath();
    ASSERT_FALSE(typedPath.isEmpty());
    ASSERT_FALSE(spilledPath.isEmpty());
    EXPECT_TRUE(memory->FilePath().isEmpty());

    // The first three items stand at the same position as their attachment, which lets the loop
    // below use one index for both lists. The fourth has index -1 and must come through without a
    // path.
    const TRef<IFileTransfer> files =
        Description({{"memory.txt", 0}, {"typed.bin", 1}, {"large.bin", 2}, {"inline.txt", -1}});
    // The description is filled in place and the same object is returned, so the caller's own
    // reference sees the new paths.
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
        // An empty expected path stands for a file whose name can't be known beforehand. All that
        // can be checked is that it lies in the temporary folder and is neither of the two files
        // that arrived.
        if (cases[i].path.isEmpty()) {
            EXPECT_NE(path, typedPath);
            EXPECT_NE(path, spilledPath);
            EXPECT_TRUE(path.startsWith(Environment().fTempDir)) << path.toStdString();
        } else {
            EXPECT_EQ(path, cases[i].path);
        }
        EXPECT_EQ(ReadFile(path), cases[i].content);
        // Once taken over, the entry must no longer hold a stream. Otherwise the request and the
        // description would both lay claim to the same content.
        EXPECT_FALSE(in.Request.GetData()->Get(i)->IsStreamCreated());
    }
    EXPECT_TRUE(files->Get(3)->FilePath.isEmpty());
    // A request without a file description is normal, so a null description gives null back
    // instead of an error.
    EXPECT_EQ(TakeLargeDataOwnership(nullptr, &in.Request), nullptr);
    QFile::remove(files->Get(0)->FilePath);
}

// The first item is valid and the second is not, so this covers the half-done case: a bad index
// further down the list must leave neither a path in the earlier item nor a file in the folder.
TEST(LargeDataIntakeTest, AnIndexPastTheLastAttachmentFailsNamingItAndStoresNothing) {
    TIntakeRequest in;
    in.Add(QByteArray("one"));
    in.Add(QByteArray("two"));
    const QStringList before = TemporaryFiles();
    // With two attachments the valid indexes are 0 and 1. Index 5 has none, and the error has to
    // name that number.
    const TRef<IFileTransfer> files = Description({{"a.txt", 0}, {"b.txt", 5}});
    try {
        TakeLargeDataOwnership(files, &in.Request);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("attachment 5"))) << e.what();
    }
    EXPECT_TRUE(files->Get(0)->FilePath.isEmpty());
    EXPECT_EQ(TemporaryFiles(), before);
    // The attachments are still with the request after the failure; none was taken out on behalf
    // of the valid item.
    EXPECT_EQ(in.Request.GetData()->Count(), 2);
}

TEST(LargeDataIntakeTest, VersionListsAndNewIDs) {
    // CR LF counts as one break, and a break at the end of the text doesn't add an empty last
    // line: two breaks here, but two lines and not three.
    EXPECT_EQ(RequestValues::Lines(QStringLiteral("A1\r\nB2\n")), QStringList({"A1", "B2"}));
    // A lone CR or a lone LF also ends a line, and an empty line in the middle is kept, so B2, LF,
    // LF, C3 gives an empty entry between the two.
    EXPECT_EQ(RequestValues::Lines(QStringLiteral("A1\rB2\n\nC3")), QStringList({"A1", "B2", "", "C3"}));
    // A null text gives an empty list, not a list with one empty line.
    EXPECT_TRUE(RequestValues::Lines(QString()).isEmpty());
    const QString id = RequestValues::NewID();
    // New ids are 32 upper-case hexadecimal digits without dashes or braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
        << id.toStdString();
}

// Each reader keeps its own conversion rule: lenient texts turn null into the empty text where
// strict ones fail, the flags take "T" and "F" and fall back on their default, and every reader
// without a default fails for an absent parameter.
TEST(RequestValuesTest, EachReaderKeepsItsConversionRule) {
    using namespace RequestValues;
    // The names used below are chosen so that "none" is absent from the set. That is different
    // from "null", which is present with a null value; the readers treat the two cases
    // differently.
    TParameters params;
    params.Add(QStringLiteral("null"), TVariant::Null());
    params.Add(QStringLiteral("text"), TVariant(QStringLiteral("abc")));
    params.Add(QStringLiteral("T"), TVariant(QStringLiteral("T")));
    params.Add(QStringLiteral("F"), TVariant(QStringLiteral("F")));
    params.Add(QStringLiteral("true"), TVariant(true));
    params.Add(QStringLiteral("twelve"), TVariant(QStringLiteral("12")));
    const auto flag = [](bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); };
    // The marker for a reader that threw. It is compared like an ordinary result, so no row may
    // have "fails" as its real value.
    const QString fails = QStringLiteral("fails");
    const struct {
        const char* Name;
        // The call is stored and not made while the table is built, so that an exception arises
        // inside the try block of the loop and counts for its own row only.
        std::function<QString()> Read;
        QString Expected;
    } rows[] = {
        {"lenient text of null", [&] { return Text(params, QStringLiteral("null")); }, QString()},
        {"strict text of null", [&] { return Plain(params, QStringLiteral("null")); }, fails},
        {"id text of null", [&] { return IDText(params, QStringLiteral("null")); }, QString()},
        {"texts alike",
         [&] { return Text(params, QStringLiteral("text")) + Plain(params, QStringLiteral("text")); },
         QStringLiteral("abcabc")},
        {"absent text", [&] { return Text(params, QStringLiteral("none")); }, fails},
        {"absent value", [&] { return V2Str(Required(params, QStringLiteral("none"))); }, fails},
        {"text default", [&] { return TextOr(params, QStringLiteral("none"), QStringLiteral("d")); },
         QStringLiteral("d")},
        {"strict text default", [&] { return PlainOr(params, QStringLiteral("none"), QStringLiteral("d")); },
         QStringLiteral("d")},
        {"flag T", [&] { return flag(Flag(params, QStringLiteral("T"), false)); }, QStringLiteral("true")},
        {"flag F", [&] { return flag(Flag(params, QStringLiteral("F"), true)); }, QStringLiteral("false")},
        {"flag of another text", [&] { return flag(Flag(params, QStringLiteral("text"), true)); },
         QStringLiteral("true")},
        {"absent flag", [&] { return flag(Flag(params, QStringLiteral("none"), false)); },
         QStringLiteral("false")},
        {"strict Boolean", [&] { return flag(Boolean(params, QStringLiteral("true"))); },
         QStringLiteral("true")},
        {"strict Boolean of a text", [&] { return flag(BooleanOr(params, QStringLiteral("text"), true)); },
         fails},
        {"strict integer", [&] { return QString::number(Integer(params, QStringLiteral("twelve"))); },
         QStringLiteral("12")},
        {"strict integer of a text",
         [&] { return QString::number(IntegerOr(params, QStringLiteral("text"), 7)); }, fails},
        {"integer default", [&] { return QString::number(IntegerOr(params, QStringLiteral("none"), 7)); },
         QStringLiteral("7")},
        {"lenient integer of a text",
         [&] { return QString::number(LenientIntegerOr(params, QStringLiteral("text"), 5)); },
         QStringLiteral("0")},
        {"lenient integer default",
         [&] { return QString::number(LenientIntegerOr(params, QStringLiteral("none"), 5)); },
         QStringLiteral("5")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QString got;
        try {
            got = row.Read();
        } catch (const std::exception&) {
            got = fails;
        }
        // As std::string a null and an empty text are equal, which suits the rows that expect an
        // empty QString.
        EXPECT_EQ(got.toStdString(), row.Expected.toStdString());
    }
    try {
        // The first name is present and the second is not, so the lookup has to go through the
        // whole list and can't stop at the first hit.
        Lookup(params, {"text", "none"});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Mandatory parameter"))) << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// Over the wire

namespace {

const QString SAliceID = QStringLiteral("A0000000000000000000000000000011");
const QString SBobID = QStringLiteral("A0000000000000000000000000000012");
const QString SCarolID = QStringLiteral("A0000000000000000000000000000013");
// Being in this group is what lets carol use the schema requests that bob is refused. SetUp adds
// her to it.
const QString SDevGroupID = QStringLiteral("0000000000000000000000000000000D");
const QByteArray SAliceLogin("alice:alice-pw");

// A response as the socket client reads it: the results and every attachment's bytes.
struct TAnswer {
    // The answer has its own parameter set and its own bytes, so a test can read it after the
    // response it came from is gone.
    TRef<TParameters> Results;
    std::vector<QByteArray> Data;
    // Runs parallel to Data: the entry at an index tells whether the attachment at that index was
    // marked as encoded.
    std::vector<bool> Encoded;

    // An absent result is read as an unset TVariant, so asking for a name the server didn't send
    // is no lookup error in the test itself.
    QString Text(const char* AName) const { return V2Str(Results->Value(QLatin1String(AName), TVariant())); }
    QString Error() const { return Text("error"); }
    bool Succeeded() const {
        // A response without a "success" value counts as failed, so a test can't pass on an answer
        // that says nothing about its outcome.
        return V2Bool(Results->Value(QStringLiteral("success"), TVariant(false)), false);
    }
};

// Makes one complete round trip on the client's connection: it sends the path, parameters and
// attachments, waits for the response, and collects results and attachment bytes in a TAnswer. A
// refusal by the server is not thrown here; tests read it through Succeeded and Error.
TAnswer Send(TDispatchClient& AClient, const QString& APath, const TDispatchClient::TParams& AParams,
             const std::vector<QByteArray>& AAttachments = {}) {
    TSocketRequest request(AClient.Connection.get());
    request.SetRequest(APath);
    // Both connection ids come from the client's own info, so the request belongs to the
    // connection on which the user logged in and runs with that user's rights.
    request.SetCID(AClient.Info.clientConnectionID);
    request.SetSID(AClient.Info.serverConnectionID);
    for (const auto& [name, value] : AParams)
        request.AddParam(QString::fromLatin1(name), value);
    // Attachments go in list order. The position in this list is thus the index a file description
    // has to use: the first element answers to index 0.
    for (const QByteArray& bytes : AAttachments)
        request.GetData()->Add(new TMemoryStream(bytes), false, true);
    request.Send();
    TSocketResponse response(AClient.Connection.get());
    response.Receive(20000);
    TAnswer answer;
    // The results are gathered in a set owned by the answer, because the response is a local
    // object that goes away when this function returns.
    answer.Results = TRef<TParameters>(new TParameters());
    answer.Results->Append(response.GetResults());
    // IsDataStored is asked first, so a response without attachments leaves the loop at once and
    // GetData isn't touched.
    for (int32_t i = 0; response.IsDataStored() && i < response.GetData()->Count(); ++i) {
        TLargeData* entry = response.GetData()->Get(i);
        TStream* stream = entry->GetStream();
        // Rewound before reading, so that the bytes are complete wherever receiving left the
        // position.
        stream->SetPosition(0);
        answer.Data.push_back(stream->ReadAll());
        answer.Encoded.push_back(entry->GetEncoded());
    }
    return answer;
}

// Form-encoded parameters of an HTTP request.
QByteArray Form(std::initializer_list<std::pair<const char*, QString>> AParams) {
    // Only the values are percent-encoded; names go in as they are and must be plain. CLS with
    // SYS$DATA and ID with an empty text give CLS=SYS%24DATA&ID=, so an empty value is still sent
    // as a parameter that is present.
    QByteArray body;
    for (const auto& [name, value] : AParams) {
        if (!body.isEmpty()) body += '&';
        body += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// A ZIP archive of the entries, as bytes.
QByteArray Zip(const QString& AFolder, std::initializer_list<std::pair<const char*, QByteArray>> AEntries) {
    // The archive passes through a file of a fixed name in the folder, which must exist. Since the
    // file is removed after reading, the function can be called again for the next archive.
    const QString path = AFolder + QStringLiteral("/fixture.zip");
    TZipFile zip;
    zip.Open(path, TZipMode::zmWrite);
    for (const auto& [name, bytes] : AEntries)
        zip.Add(bytes, QLatin1String(name));
    // The directory of a ZIP archive stands at its end, so the file has to be closed before it is
    // read back; read earlier, it could be cut short.
    zip.Close();
    QByteArray archive = ReadFile(path);
    QFile::remove(path);
    return archive;
}

// Gives each test a server with three users of different rights and three data classes. alice may
// manage storages, carol may change schemas through her group, and bob has neither right. Only the
// table of NOTES exists from the start; tests that store documents call MakeDocumentTables first.
// Requests then go through Send or Http, and effects are checked with Rows.
class ClassRequestTest : public TDispatchServerTest {
protected:
    TRef<IDataClass> Documents;
    TRef<IDataClass> OtherDocuments;
    TRef<IDataClass> Notes;

    void SetUp() override {
        TDispatchServerTest::SetUp();
        // A fatal gtest failure in the base class only leaves that function, so it has to be asked
        // for here. Going on would use a server that may not be running.
        if (HasFatalFailure()) return;
        AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"), true);
        AddUser(SBobID, QStringLiteral("bob"), QStringLiteral("bob-pw"));
        AddUser(SCarolID, QStringLiteral("carol"), QStringLiteral("carol-pw"));
        // Group membership is set through a root session, which is given back to the server as
        // soon as the relation is added.
        const TRef<IServerSession> root = RootSession(1900);
        root->GranteeRelationAdd(SCarolID, SDevGroupID);
        Server->ReleaseSession(root.get());
        Documents = AddClass(QStringLiteral("D0000000000000000000000000000001"), QStringLiteral("DOC"), 512,
                             {"TITLE"});
        OtherDocuments = AddClass(QStringLiteral("D0000000000000000000000000000002"),
                                  QStringLiteral("OTHERDOC"), 512, {"TITLE"});
        Notes = AddClass(QStringLiteral("D0000000000000000000000000000003"), QStringLiteral("NOTES"), 0,
                         {"TEXT1", "TEXT2"});
        // The notes' table lacks TEXT2, which a schema write adds.
        Sql(QStringLiteral("create table NOTES (ID char(32) not null primary key, TEXT1 varchar(40))"));
    }

    // The tables of a document class in the system storage: its own, its versions and its files.
    void MakeDocumentTables(IDataClass* ADataClass) {
        // Two schemas are written, one after the other: the class's own, taken from a transaction
        // of the server's session, and the one the storage service supplies for a document class
        // by name. Both are needed before documents with files can be added.
        const TRef<IStorage> system = Server->GetSystemStorage();
        const TRef<ISchema> schema =
            Server->GetSession()->AcquireTransaction()->Schema(system.get(), ADataClass);
        // This prepares the statements for all kinds of schema objects; the tables come into being
        // with the Write that follows.
        schema->Schema_Create(AllSchemaKinds);
        schema->Write();
        Server->GetSession()
            ->Service()
            ->New()
            ->StorageService()
            ->DocumentSchema(system.get(), ADataClass->GetName())
            ->Write();
    }

    void TearDown() override {
        // The classes are let go before the base class tears down, so that no reference held by
        // the test outlives what the base class removes.
        Documents = OtherDocuments = Notes = nullptr;
        TDispatchServerTest::TearDown();
    }

    // A class of the server's list on the system storage, with text fields of 40 characters.
    TRef<IDataClass> AddClass(const QString& AID, const QString& AName, int32_t AFlags,
                              std::initializer_list<const char*> AFields) {
        // The definition is built as text, in the form the server loads from a stream. Names are
        // inserted unescaped, here and in the SQL below, so callers pass plain identifiers.
        QString xml =
            QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><fields>")
                .arg(AName);
        // Field elements are numbered from 0: NOTES with TEXT1 and TEXT2 gives field0 and field1.
        // The 40 set here is the length the schema test later looks for in the generated
        // statement.
        int32_t n = 0;
        for (const char* field : AFields)
            xml += QStringLiteral("<field%1><name>%2</name><type>VarString</type><size>40</size></field%1>")
                       .arg(n++)
                       .arg(QLatin1String(field));
        xml += QStringLiteral("</fields></object>");
        TMemoryStream definition(xml.toUtf8());
        // GetDataClasses hands out a more general interface, and the Add used here is called on
        // the server's own one, hence the cast.
        const TRef<IServerDataClasses> classes(
            dynamic_cast<IServerDataClasses*>(Server->GetDataClasses().get()));
        TRef<IDataClass> added = classes->Add(AID, QStringLiteral("SYS$DATA"), AName, AName.toLower(), AName,
                                              {}, AFlags, &definition);
        // The class gets the system storage as a working storage directly on its object, so
        // requests on the class have a storage to work with without an attach request first.
        static_cast<TDataClass*>(added->_obj())->WorkingStorages().Append(Server->GetSystemStorage().get());
        // Its rows as well, which links to storages refer to.
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('%1', '00000000000000000000000000000000')")
                .arg(AID));
        // The class has a row in the base table and one here under the same ID. The second
        // placeholder is used for both NAME and LABEL: DOC gives the name DOC, the script name doc
        // and the label DOC.
        Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values ('%1', '%2', "
                           "'SYS$DATA', '%3', '%2', %4)")
                .arg(AID, AName, AName.toLower(), QString::number(AFlags)));
        return added;
    }

    // Relies on the rule kept in SetUp that a password is the user name followed by -pw. A failed
    // login is reported with EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value; the test then goes on with a client that isn't logged in.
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
        // One file, so its description points at attachment 0, the only one sent along.
        const TRef<IFileTransfer> files = Description({{AFileName, 0}}, AFlags);
        const TAnswer answer =
            Send(AClient, QStringLiteral("/document/add"),
                 {{"CLS", AClass}, {"ID", QString()}, {"files", files->ToString()}}, {AContent});
        EXPECT_TRUE(answer.Succeeded()) << answer.Error().toStdString();
        // The server answers with the same kind of text the client sent, now with archive ids
        // filled in, so it is parsed back into a description.
        const TRef<IFileTransfer> stored(new TFileTransfer());
        stored->FromString(answer.Text("files"));
        // If no file came back the result is an empty text, so a caller that depends on the id
        // should check it first.
        return stored->Count() > 0 ? stored->Get(0)->archiveID : QString();
    }
};

// The enumerators are bit positions, not masks, so each is shifted before it is joined in. A value
// at position 1 gives 2 and one at position 2 gives 4, together 6, the sum the file test expects
// for compressed and encrypted.
TDocumentFileFlags Flags(std::initializer_list<TDocumentFileFlag> AFlags) {
    TDocumentFileFlags flags;
    for (TDocumentFileFlag flag : AFlags)
        flags |= TDocumentFileFlagBit(1 << flag);
    return flags;
}

} // namespace

// Sets an empty ID against an absent one. Empty asks the server to make an id; absent is an error,
// and it must be found before the attachment is written to the temporary folder.
TEST_F(ClassRequestTest, DocumentAddMakesAnIDAndTakesItsFilesOnlyOnceTheIDIsThere) {
    MakeDocumentTables(Documents.get());
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const TRef<IFileTransfer> files = Description({{"a.txt", 0}});
    // The class is named in lower case here although it was added as DOC, so the lookup has to
    // ignore case.
    const TAnswer added =
        Send(*alice, QStringLiteral("/document/add"),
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
        Send(*alice, QStringLiteral("/document/add"),
             {{"CLS", QStringLiteral("DOC")}, {"files", files->ToString()}}, {QByteArray("content")});
    // The whole message is compared, which shows the request stopped at the missing parameter and
    // not at some later step.
    EXPECT_EQ(refused.Error(), QStringLiteral("Mandatory parameter ID is missing"));
    EXPECT_EQ(TemporaryFiles(), before);
}

// Each case starts from a record with MAJOR 2 and MINOR 3. A missing major number is taken from
// the record as it is, and a missing minor number is the record's plus one: without numbers 2 and
// 3 become 2|4, and with MAJOR 5 alone the result is 5|4. A minor number of -1 counts as missing.
TEST_F(ClassRequestTest, CheckInCompletesMissingNumbersFromTheRecord) {
    MakeDocumentTables(Documents.get());
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const struct {
        const char* name;
        TDispatchClient::TParams numbers;
        const char* expected;
    } cases[] = {{"no numbers", {}, "2|4"},
                 {"MAJOR 5 alone", {{"MAJOR", int32_t(5)}}, "5|4"},
                 {"MINOR -1 is completed too", {{"MAJOR", int32_t(3)}, {"MINOR", int32_t(-1)}}, "3|4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TAnswer added = Send(*alice, QStringLiteral("/document/add"),
                                   {{"CLS", QStringLiteral("DOC")}, {"ID", QString()}});
        ASSERT_TRUE(added.Succeeded()) << added.Error().toStdString();
        const QString id = added.Text("ID");
        // Set by SQL before the checkout, so the starting numbers are known whatever numbers a new
        // document gets.
        Sql(QStringLiteral("update SYS$DATA set MAJOR = 2, MINOR = 3 where ID = '%1'").arg(id));
        const TAnswer out =
            Send(*alice, QStringLiteral("/document/checkout"), {{"CLS", QStringLiteral("DOC")}, {"ID", id}});
        ASSERT_TRUE(out.Succeeded()) << out.Error().toStdString();
        EXPECT_EQ(out.Text("WVER").size(), 32);
        // The case's numbers are appended to the two fixed parameters. In the first case nothing
        // is appended, so the names are truly absent and not sent as null.
        TDispatchClient::TParams params{{"CLS", QStringLiteral("DOC")}, {"ID", id}};
        params.insert(params.end(), c.numbers.begin(), c.numbers.end());
        const TAnswer in = Send(*alice, QStringLiteral("/document/checkin"), params);
        ASSERT_TRUE(in.Succeeded()) << in.Error().toStdString();
        EXPECT_EQ(Rows(QStringLiteral("select MAJOR, MINOR from SYS$DATA where ID = '%1'").arg(id)),
                  QStringList{QLatin1String(c.expected)});
    }
}

// The same stored file is delivered in two ways. An HTTP caller gets content it can use at once,
// so the server decrypts and unpacks; a socket client gets the stored bytes and undoes the steps
// itself, helped by the flags it can ask for.
TEST_F(ClassRequestTest, AFileIsServedDecryptedAndUnpackedOverHTTPAndAsStoredOverTheSocket) {
    MakeDocumentTables(Documents.get());
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const QByteArray key = Server->GetSystemEncryptionKey();
    // Makes the content as a client would upload it: encrypted with the server's system key before
    // sending, so the server stores it without changing it and can decrypt it later.
    const auto encrypted = [&](const QByteArray& APlain) {
        const TBytes frame =
            EncryptGCM(reinterpret_cast<const uint8_t*>(APlain.constData()), APlain.size(), key);
        return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    };
    const QString folder = Folders.Path(QStringLiteral("fixtures"));
    // The folder has to exist before Zip writes its archive into it.
    QDir().mkpath(folder);
    const QByteArray one = Zip(folder, {{"inside.txt", "the only entry"}});
    const QByteArray two = Zip(folder, {{"a.txt", "first"}, {"b.txt", "second"}});
    // The flags describe what has already been done to the bytes: first zipped, then encrypted.
    // Serving goes the opposite way, decrypting before unpacking.
    const TDocumentFileFlags packed = Flags({ffCompressed, ffEncrypted});
    const QString oneID = AddDocument(*alice, QStringLiteral("DOC"), encrypted(one), packed, "one.zip");
    const QString twoID = AddDocument(*alice, QStringLiteral("DOC"), encrypted(two), packed, "two.zip");
    const QString plainID =
        AddDocument(*alice, QStringLiteral("DOC"), QByteArray("plain bytes"), {}, "plain.txt");
    ASSERT_FALSE(oneID.isEmpty());

    // An archive is unpacked only if it has a single entry. With two entries there is no one file
    // to answer with, so the body is the decrypted archive, byte for byte the one made above.
    const struct {
        const char* name;
        QString archiveID;
        QByteArray body;
    } served[] = {{"encrypted, one entry: the entry", oneID, QByteArray("the only entry")},
                  {"encrypted, two entries: the decrypted archive", twoID, two},
                  {"plain: the stored file", plainID, QByteArray("plain bytes")}};
    for (const auto& c : served) {
        SCOPED_TRACE(c.name);
        const THTTPResult result =
            Http("POST", "/document/file", Form({{"CLS", QStringLiteral("DOC")}, {"ARCHID", c.archiveID}}),
                 SAliceLogin);
        EXPECT_EQ(result.Status, 200) << result.Body.toStdString();
        EXPECT_EQ(result.Body, c.body);
    }

    const TAnswer stored =
        Send(*alice, QStringLiteral("/document/file"),
             {{"CLS", QStringLiteral("DOC")}, {"ARCHID", oneID}, {"GETFLAGS", true}, {"GETEXT", true}});
    ASSERT_TRUE(stored.Succeeded()) << stored.Error().toStdString();
    // 6 is 2 plus 4, the two bits set in packed, sent as a number in text form.
    EXPECT_EQ(stored.Text("FLAG"), QStringLiteral("6"));
    EXPECT_EQ(stored.Text("EXT"), QStringLiteral(".zip"));
    ASSERT_EQ(stored.Data.size(), 1u);
    // Decrypting the received bytes gives the ZIP archive and not its entry, which proves the
    // server neither decrypted nor unpacked on this path.
    EXPECT_EQ(DecryptGCM(TBytes(stored.Data[0].begin(), stored.Data[0].end()), key),
              TBytes(one.begin(), one.end()));
    // Flags and extension are told only on request. FLAG 0 here therefore doesn't mean the file is
    // stored plain: it is the same encrypted archive as before.
    const TAnswer bare =
        Send(*alice, QStringLiteral("/document/file"), {{"CLS", QStringLiteral("DOC")}, {"ARCHID", oneID}});
    EXPECT_EQ(bare.Text("FLAG"), QStringLiteral("0"));
    EXPECT_EQ(bare.Text("EXT"), QString());
}

// Covers damaged content and three files that exist or are named but may not be delivered. Besides
// the error, the tests check that no attachment came along with the refusal.
TEST_F(ClassRequestTest, AFileThatMayNotBeServedIsRefused) {
    MakeDocumentTables(Documents.get());
    MakeDocumentTables(OtherDocuments.get());
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    // A lambda called on the spot, so that the plain text and the frame stay local and what
    // remains is the encrypted bytes.
    QByteArray damaged = [&] {
        const QByteArray plain("secret");
        const TBytes frame = EncryptGCM(reinterpret_cast<const uint8_t*>(plain.constData()), plain.size(),
                                        Server->GetSystemEncryptionKey());
        return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }();
    // XOR with a value other than zero changes the byte whatever it was. GCM authenticates the
    // data, so one altered byte makes the whole decryption fail instead of giving slightly wrong
    // text.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x5A);
    const QString damagedID = AddDocument(*alice, QStringLiteral("DOC"), damaged, Flags({ffEncrypted}));
    const THTTPResult broken = Http(
        "POST", "/document/file", Form({{"CLS", QStringLiteral("DOC")}, {"ARCHID", damagedID}}), SAliceLogin);
    // The upload itself went through, as the server stores the bytes as they come; the damage
    // shows when the file is served.
    EXPECT_EQ(broken.Status, 500);
    EXPECT_TRUE(broken.Body.contains("Authentication failed: invalid key or corrupted data"))
        << broken.Body.toStdString();

    // The file is stored under OTHERDOC and asked for below under DOC. Its archive id is valid, so
    // the refusal has to come from comparing the class.
    const QString otherID = AddDocument(*alice, QStringLiteral("OTHERDOC"), QByteArray("other"));
    const QString lockedID =
        AddDocument(*alice, QStringLiteral("DOC"), QByteArray("kept"), Flags({ffNonRetrievable}));
    const struct {
        const char* name;
        QString archiveID;
    } refused[] = {{"a path", QStringLiteral("../x")},
                   {"a file of another class", otherID},
                   {"a file flagged not retrievable", lockedID}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const TAnswer answer = Send(*alice, QStringLiteral("/document/file"),
                                    {{"CLS", QStringLiteral("DOC")}, {"ARCHID", c.archiveID}});
        EXPECT_FALSE(answer.Succeeded());
        EXPECT_FALSE(answer.Error().isEmpty());
        EXPECT_TRUE(answer.Data.empty());
    }
}

TEST_F(ClassRequestTest, SchemaWritesTakeOnlyNamesFromTheRequest) {
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    // The parameters are left empty on purpose. The answer names the missing right and not a
    // missing parameter, so the right is checked first.
    EXPECT_EQ(Send(*bob, QStringLiteral("/dataclass/schema/write"), {}).Error(),
              QStringLiteral("Modifying a storage reserved for Administrators and Developers only."));

    const std::unique_ptr<TDispatchClient> carol = LoggedIn("carol");
    // The client's size and type are ignored: the column is made as the class defines it.
    const QString addText2 = QStringLiteral(
        R"({"alter":[{"table":"NOTES","fields":[{"name":"TEXT2","dataType":"dtInteger","size":7}]}]})");
    // This request answers with the statements and doesn't run them. The column count further down
    // is still 2 after it, and the same text sent to the write request is what finally adds the
    // column.
    const TAnswer ddl = Send(*carol, QStringLiteral("/dataclass/schema/ddl"),
                             {{"SCHCLS", QStringLiteral("notes")},
                              {"SCHSTORAGE", QStringLiteral("SYSTEM")},
                              {"SCHDATA", addText2}});
    ASSERT_TRUE(ddl.Succeeded()) << ddl.Error().toStdString();
    EXPECT_TRUE(ddl.Text("SCHDATA").contains(QStringLiteral("TEXT2"))) << ddl.Text("SCHDATA").toStdString();
    // 40 is the length from the class definition, against the 7 and the integer type that the
    // client sent.
    EXPECT_TRUE(ddl.Text("SCHDATA").contains(QStringLiteral("(40)"))) << ddl.Text("SCHDATA").toStdString();

    // Each row has one wrong name, and the error must contain it. The second row names a real
    // table of the system that isn't part of the class, so being present in the database is not
    // enough.
    const struct {
        const char* name;
        QString storage;
        QString data;
        const char* error;
    } refused[] = {
        {"a column the class lacks", QStringLiteral("SYSTEM"),
         QStringLiteral(R"({"alter":[{"table":"NOTES","fields":[{"name":"EVIL"}]}]})"), "EVIL"},
        {"a table the class lacks", QStringLiteral("SYSTEM"),
         QStringLiteral(R"({"create":[{"table":"SYS$GRANTEE","fields":[{"name":"TEXT1"}]}]})"),
         "SYS$GRANTEE"},
        {"an unknown storage", QStringLiteral("NOWHERE"), addText2, "NOWHERE"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const TAnswer answer =
            Send(*carol, QStringLiteral("/dataclass/schema/write"),
                 {{"SCHCLS", QStringLiteral("NOTES")}, {"SCHSTORAGE", c.storage}, {"SCHDATA", c.data}});
        EXPECT_FALSE(answer.Succeeded());
        EXPECT_TRUE(answer.Error().contains(QLatin1String(c.error))) << answer.Error().toStdString();
    }
    // ID and TEXT1 make 2. The count shows that neither the preview nor one of the refused writes
    // touched the table.
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'NOTES'")),
        QStringList{QStringLiteral("2")});

    const TAnswer written = Send(*carol, QStringLiteral("/dataclass/schema/write"),
                                 {{"SCHCLS", QStringLiteral("NOTES")},
                                  {"SCHSTORAGE", QStringLiteral("SYSTEM")},
                                  {"SCHDATA", addText2}});
    ASSERT_TRUE(written.Succeeded()) << written.Error().toStdString();
    // Asks Firebird's own catalogue instead of the server's answer. Names are given in capitals
    // because Firebird stores unquoted identifiers that way.
    EXPECT_EQ(Rows(QStringLiteral(
                  "select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'NOTES' "
                  "and RDB$FIELD_NAME = 'TEXT2'")),
              QStringList{QStringLiteral("TEXT2")});
    const TAnswer read =
        Send(*carol, QStringLiteral("/dataclass/schema/read"),
             {{"SCHCLS", QStringLiteral("NOTES")}, {"SCHSTORAGE", QStringLiteral("SYSTEM")}});
    EXPECT_TRUE(read.Text("SCHDATA").contains(QStringLiteral("TEXT2"))) << read.Error().toStdString();
}

// Each request has exactly one name that doesn't exist, and the error must contain it. Several
// rows also leave out other parameters, such as SCHDATA for write and ddl, so the failed lookup
// has to be reported ahead of those.
TEST_F(ClassRequestTest, AClassOrStorageThatIsNotFoundFailsNamingIt) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const QString none = QStringLiteral("NOSUCHTHING");
    const struct {
        const char* path;
        TDispatchClient::TParams params;
    } cases[] = {
        {"/dataclass/schema/read", {{"SCHCLS", none}, {"SCHSTORAGE", QStringLiteral("SYSTEM")}}},
        {"/dataclass/schema/write", {{"SCHCLS", none}, {"SCHSTORAGE", QStringLiteral("SYSTEM")}}},
        {"/dataclass/schema/ddl", {{"SCHCLS", QStringLiteral("NOTES")}, {"SCHSTORAGE", none}}},
        {"/dataclass/schema/read", {{"SCHCLS", QStringLiteral("NOTES")}, {"SCHSTORAGE", none}}},
        {"/dataclass/metadata/set",
         {{"ID", none}, {"definition", QString()}, {"layout", QString()}, {"SCRIPT", QString()}}},
        {"/dataclass/dependency/edit", {{"CLASS_NAME", QStringLiteral("NOTES")}, {"REF_CLASS_NAME", none}}},
        {"/dataclass/dependency/read", {{"CLASS_NAME", none}, {"DEPEND_RELATION", int32_t(0)}}},
        {"/dataclass/script", {{"ID", none}}},
        {"/document/files", {{"CLS", none}, {"VER", QStringLiteral("X")}}},
        {"/classstorage/verify", {{"CLS", QStringLiteral("NOTES")}, {"STORAGE", none}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TAnswer answer = Send(*alice, QLatin1String(c.path), c.params);
        EXPECT_FALSE(answer.Succeeded());
        EXPECT_TRUE(answer.Error().contains(none)) << answer.Error().toStdString();
    }
}

TEST_F(ClassRequestTest, StorageRequestsCheckTheirParametersAndRefuseWhatTheyCannotDo) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    // Every field but the last, with values of the right kinds.
    TDispatchClient::TParams row;
    // FSLICENSE_COUNT is the one field left out, so the error can name only that. The value 1 is a
    // text throughout.
    for (const char* name :
         {"ID",     "TYP",    "NAME",   "LABEL", "DESCRIPTION", "REPLG", "READONLY", "OPT",
          "DSNAME", "DSHOST", "DSUSER", "DSPWD", "DSCHARSET",   "DSUTC", "DSDRIVER", "DSLICENSE_COUNT",
          "FSNAME", "FSHOST", "FSUSER", "FSPWD", "FSDRIVER"})
        row.emplace_back(name, TVariant(QStringLiteral("1")));
    EXPECT_EQ(Send(*alice, QStringLiteral("/storage/add"), row).Error(),
              QStringLiteral("Mandatory parameter FSLICENSE_COUNT is missing"));
    // Now three fields are absent: NAME, DSHOST and FSLICENSE_COUNT. The error names NAME, so the
    // check follows a fixed order and reports the first gap.
    TDispatchClient::TParams withoutNameAndHost;
    // The names are compared as QLatin1String because they are plain character pointers; comparing
    // those directly would compare addresses and not texts.
    for (const auto& entry : row)
        if (QLatin1String(entry.first) != QLatin1String("NAME") &&
            QLatin1String(entry.first) != QLatin1String("DSHOST"))
            withoutNameAndHost.push_back(entry);
    EXPECT_EQ(Send(*alice, QStringLiteral("/storage/add"), withoutNameAndHost).Error(),
              QStringLiteral("Mandatory parameter NAME is missing"));
    // A backup asks for the right to manage storages before anything else: a caller without it
    // learns nothing of what the server can do.
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    for (const char* path : {"/storage/backup/db", "/storage/backup/file"}) {
        SCOPED_TRACE(path);
        // A path that nothing has created, so a file or folder found there afterwards could only
        // come from the backup request.
        const QString target = Folders.Path(QStringLiteral("backup"));
        const TDispatchClient::TParams params{{"ID", QString::fromUtf16(SSystemStorageID)}, {"PATH", target}};
        const QString refused = Send(*bob, QLatin1String(path), params).Error();
        EXPECT_FALSE(refused.isEmpty());
        // Bob's error must not be the one alice gets. If it were, the right would have been
        // checked after the server had already told what it supports.
        EXPECT_FALSE(refused.contains(QStringLiteral("not supported"))) << refused.toStdString();
        EXPECT_TRUE(Send(*alice, QLatin1String(path), params).Error().contains(QStringLiteral("not supported")));
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Both users may read the storages and both get the rows; the difference lies in the password
// columns, which come back empty for bob.
TEST_F(ClassRequestTest, StorageRowsCarryPasswordsOnlyForThoseWhoManageStorages) {
    // Written directly by SQL, so the values to look for are known and nothing has converted them
    // on the way in.
    Sql(QStringLiteral(
        "update SYS$STORAGE set DSPWD = 'scrambled-db', FSPWD = 'scrambled-fs' where NAME = 'REPLICA'"));
    const struct {
        const char* user;
        // The two password columns joined by a bar. For bob a bar alone means that both are empty.
        const char* passwords;
    } cases[] = {{"bob", "|"}, {"alice", "scrambled-db|scrambled-fs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::unique_ptr<TDispatchClient> client = LoggedIn(c.user);
        const TAnswer answer = Send(*client, QStringLiteral("/storage/read"), {});
        ASSERT_TRUE(answer.Succeeded()) << answer.Error().toStdString();
        ASSERT_EQ(answer.Data.size(), 1u);
        EXPECT_TRUE(answer.Encoded[0]);
        // The rows arrive as one binary attachment and are loaded back into a table, as a client
        // would do, so they can be searched by column name.
        const TRef<TData> rows = MakeRef<TData>();
        TMemoryStream stream(answer.Data[0]);
        rows->LoadFromStream(stream, dsfBinary);
        const int32_t replica = rows->Find(QStringLiteral("NAME"), TVariant(QStringLiteral("REPLICA")));
        // A missing row is fatal here, because the number is used as a row index right after.
        ASSERT_GE(replica, 0);
        EXPECT_EQ(V2Str(rows->GetValueByName(replica, QStringLiteral("DSPWD"))).trimmed() + u'|' +
                      V2Str(rows->GetValueByName(replica, QStringLiteral("FSPWD"))).trimmed(),
                  QLatin1String(c.passwords));
        // The condition on the user is part of the loop, so for alice the body doesn't run at all.
        // For bob it goes through all rows, not just the one prepared above.
        for (int32_t row = 0; QLatin1String(c.user) == QLatin1String("bob") && row < rows->GetRecordsCount();
             ++row)
            EXPECT_TRUE(V2Str(rows->GetValueByName(row, QStringLiteral("DSPWD"))).isEmpty()) << row;
    }
}

TEST_F(ClassRequestTest, ClassStorageDetachReportsAFailedDropAndTestsFailNamingTheStorage) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    // With CREATESCH F the class is linked to REPLICA but no table is made there. That is what
    // makes the drop in the detach below fail.
    const TAnswer attached = Send(*alice, QStringLiteral("/classstorage/attach"),
                                  {{"CLS", QStringLiteral("NOTES")},
                                   {"STORAGE", QStringLiteral("REPLICA")},
                                   {"CREATESCH", QStringLiteral("F")},
                                   {"ACTV", QStringLiteral("T")}});
    ASSERT_TRUE(attached.Succeeded()) << attached.Error().toStdString();
    EXPECT_TRUE(attached.Results->Exists(QStringLiteral("STATEMSGS")));
    // REPLICA has no table NOTES to drop.
    const TAnswer detached =
        Send(*alice, QStringLiteral("/classstorage/detach"),
             {{"CLS", QStringLiteral("NOTES")}, {"STORAGE", QStringLiteral("REPLICA")}, {"DELETESCH", true}});
    ASSERT_TRUE(detached.Succeeded()) << detached.Error().toStdString();
    // The request as a whole succeeds although the drop failed. The failure is told through STATE
    // and the messages, so a caller that looks only at success would miss it.
    EXPECT_EQ(detached.Text("STATE"), QStringLiteral("False"));
    const QStringList messages =
        TVarUtils::VariantToStringArray(detached.Results->Value(QStringLiteral("STATEMSGS")));
    // Checked before the join, since an empty list would give an empty text and hide that no
    // reason was sent at all.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("NOTES"))) << messages.join(u'\n').toStdString();

    // The system storage is reachable, so the test request succeeds for it. This shows that the
    // failure for the unknown id is about the name and not about the request.
    EXPECT_TRUE(
        Send(*alice, QStringLiteral("/storage/test/db"), {{"ID", QString::fromUtf16(SSystemStorageID)}})
            .Succeeded());
    const TAnswer unknown =
        Send(*alice, QStringLiteral("/storage/test/db"), {{"ID", QStringLiteral("NOSUCHSTORAGE")}});
    EXPECT_FALSE(unknown.Succeeded());
    EXPECT_TRUE(unknown.Error().contains(QStringLiteral("NOSUCHSTORAGE"))) << unknown.Error().toStdString();
}

// One dependency is written and then read twice. The socket answer is a binary table in an
// attachment, and the HTTP answer holds the same table as JSON inside the body.
TEST_F(ClassRequestTest, ADependencyTableIsBinaryOverTheSocketAndJSONOverHTTP) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const TAnswer edited = Send(*alice, QStringLiteral("/dataclass/dependency/edit"),
                                {{"CLASS_NAME", QStringLiteral("NOTES")},
                                 {"REF_CLASS_NAME", QStringLiteral("DOC")},
                                 {"LABEL", QStringLiteral("Document")},
                                 {"JS", QStringLiteral("document")},
                                 {"FIELD_NAME", QStringLiteral("TEXT1")},
                                 {"REF_FIELD_NAME", QStringLiteral("ID")},
                                 {"REF_TYPE", int32_t(0)},
                                 {"DEPEND_RELATION", int32_t(0)},
                                 {"POS", int32_t(0)}});
    ASSERT_TRUE(edited.Succeeded()) << edited.Error().toStdString();

    // The class is given in lower case, unlike in the edit above, so the lookup must ignore case
    // here too.
    const TAnswer socket = Send(*alice, QStringLiteral("/dataclass/dependency/read"),
                                {{"CLASS_NAME", QStringLiteral("notes")}, {"DEPEND_RELATION", int32_t(0)}});
    ASSERT_TRUE(socket.Succeeded()) << socket.Error().toStdString();
    ASSERT_EQ(socket.Data.size(), 1u);
    EXPECT_TRUE(socket.Encoded[0]);
    const TRef<TData> table = MakeRef<TData>();
    TMemoryStream stream(socket.Data[0]);
    table->LoadFromStream(stream, dsfBinary);
    ASSERT_EQ(table->GetRecordsCount(), 1);
    // Trimmed, so that blanks which may pad a fixed-length column don't count as a difference.
    EXPECT_EQ(V2Str(table->GetValueByName(0, QStringLiteral("REF_CLASS_NAME"))).trimmed(),
              QStringLiteral("DOC"));

    // Form values are texts, so DEPEND_RELATION comes as "0" here and as an integer over the
    // socket; the request has to accept both.
    const THTTPResult http =
        Http("POST", "/dataclass/dependency/read",
             Form({{"CLASS_NAME", QStringLiteral("NOTES")}, {"DEPEND_RELATION", QStringLiteral("0")}}),
             SAliceLogin);
    ASSERT_EQ(http.Status, 200) << http.Body.toStdString();
    // Text that isn't a JSON object gives an empty object here, so a wrong body fails at the next
    // check and not by an exception.
    const QJsonObject body = QJsonDocument::fromJson(http.Body).object();
    // Not encoded: the table's own JSON, not a Base64 text.
    ASSERT_TRUE(body.value(QStringLiteral("data")).isObject()) << http.Body.toStdString();
    EXPECT_TRUE(http.Body.contains("Document")) << http.Body.toStdString();
}

// Unlike the document request, the id is chosen by the client. The class record's values travel as
// a parameter set of their own, turned into text and sent as the single parameter "fields", beside
// the definition and the files.
TEST_F(ClassRequestTest, ADataClassAddTakesItsFilesAndAnswersTheirArchiveIDs) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const QString definition =
        QStringLiteral("<object version=\"4.0\" "
                       "className=\"TClassDefinition\"><name>PARTS</name><fields><field0><name>CODE</name>"
                       "<type>VarString</type><size>20</size></field0></fields></object>");
    TParameters fields;
    fields.Add(QStringLiteral("BASE"), TVariant(QStringLiteral("SYS$DATA")));
    fields.Add(QStringLiteral("NAME"), TVariant(QStringLiteral("PARTS")));
    fields.Add(QStringLiteral("JSNAME"), TVariant(QStringLiteral("parts")));
    fields.Add(QStringLiteral("LABEL"), TVariant(QStringLiteral("Parts")));
    fields.Add(QStringLiteral("DESCRIPTION"), TVariant(QString()));
    fields.Add(QStringLiteral("FLAGS"), TVariant(int32_t(0)));
    const TRef<IFileTransfer> files = Description({{"icon.png", 0}, {"help.txt", 1}});
    // Used by the failing request first and the good one after it, which also shows that the
    // refused add left nothing behind to block the id.
    const QString id = QStringLiteral("D0000000000000000000000000000009");

    // Without the class record's values the service says what is missing.
    const TAnswer bare =
        Send(*alice, QStringLiteral("/dataclass/add"), {{"ID", id}, {"definition", definition}});
    EXPECT_FALSE(bare.Succeeded());
    EXPECT_TRUE(bare.Error().contains(QStringLiteral("BASE"))) << bare.Error().toStdString();

    const TAnswer added = Send(
        *alice, QStringLiteral("/dataclass/add"),
        {{"files", files->ToString()}, {"ID", id}, {"fields", fields.ToString()}, {"definition", definition}},
        {QByteArray("png bytes"), QByteArray("help text")});
    ASSERT_TRUE(added.Succeeded()) << added.Error().toStdString();
    const TRef<IFileTransfer> stored(new TFileTransfer());
    stored->FromString(added.Text("files"));
    // The count is fatal because the two items are read by index right below.
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_FALSE(stored->Get(0)->archiveID.isEmpty());
    EXPECT_FALSE(stored->Get(1)->archiveID.isEmpty());
    // Two ids that differ show that the attachments were stored separately, and not one file
    // twice.
    EXPECT_NE(stored->Get(0)->archiveID, stored->Get(1)->archiveID);
    // A request that brings no files has no "files" result either, so a client must not expect
    // that name in each answer.
    EXPECT_FALSE(Send(*alice, QStringLiteral("/dataclass/add"), {{"ID", id}, {"definition", definition}})
                     .Results->Exists(QStringLiteral("files")));
}
