// Signing and converting document files over the recording session and the test script binding:
// the refusals before any script runs, the signer and converter the entry's extension picks, what
// a signature leaves on the entry, and the copy of a file into its own format; an app's compile
// fetching the app's files.
#include "Client/tests/ClientFilesTestSupport.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Converter.h"

#include "Common/Common.Environment.h"

using namespace ClientFilesTests;
using namespace ClientUITests;

namespace {

const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");
const QString SCertClassID = QStringLiteral("00000000000000000000000000000019");
const QStringList SAppColumns{"ID", "NAME", "LABEL", "TYP", "PARENT"};

// Gives an empty string both for a null error and for an error without text, so an empty result
// does not prove that no error was reported.
QString ErrorText(TErrorData* AError) {
    return AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
}

struct SignFixture : FilesFixture {
    // Stands in for the script engine: its OnEval hook, set in SetUp(), answers the evaluated
    // scripts, and Evaluated keeps what was run.
    TFakeScriptBinding binding;
    // The session keeps this object's address, so it has to outlive the session. It does, because
    // the base TearDown() resets the session before the fixture's members are destroyed.
    TObject context;
    // The app functions' arguments, "|"-joined ("cert" for the certificate).
    QStringList calls;
    // What the converters' formats expression gives.
    TVariant formats;

    // The base SetUp() has to come first, since it creates the session that the next lines
    // configure. The class list and the metadata are queued before GetAppDataClass() is called, so
    // that the lookup finds its answers waiting.
    void SetUp() override {
        FilesFixture::SetUp();
        session->fSystemRootDir = cache.path() + QStringLiteral("/System/");
        session->fAppsRootDir = cache.path() + QStringLiteral("/System/Apps/");
        session->_js_context = &context;
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"},
                                   {TVariantArray{SAppClassID, QStringLiteral("SYS$APP"), QStringLiteral("sysApp"),
                                                  QStringLiteral("Apps"), 512, TVariant::FromDate(stamp)},
                                    TVariantArray{SCertClassID, QStringLiteral("SYS$CERT"),
                                                  QStringLiteral("sysCertificate"), QStringLiteral("Certificates"),
                                                  512, TVariant::FromDate(stamp)}})
                .get())});
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        // Pairs the two class identifiers of the list above with their definition files, so the
        // metadata answer covers exactly the classes the server named. A definition that cannot be
        // opened ends SetUp() with a fatal failure, and the test body is then not run.
        for (const auto& [id, file] : {std::pair{SAppClassID, QStringLiteral("$app.def")},
                                       std::pair{SCertClassID, QStringLiteral("$cert.def")}}) {
            TClassMetadata* meta = metas->Add();
            meta->_id = id;
            QFile definition(Environment().fAppDir + file);
            ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
            meta->_definition = QString::fromUtf8(definition.readAll());
        }
        server->MetadataAnswers.push_back(metas);
        ASSERT_NE(session->GetAppDataClass(), nullptr);
        // Two kinds of script are told apart by how their text begins. An async expression gets
        // the value of formats, read at the time of the call, so a test may set it after SetUp().
        // Other texts get a function that records its arguments and returns an empty value.
        binding.OnEval = [this](const QString&, const QString& AText) {
            if (AText.startsWith(u"(async ()=>")) return formats;
            return binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
                QStringList texts;
                // A certificate has no useful text, so it is recognised by its type and noted as
                // "cert". Signing a.pdf in place is thus recorded as "<path>|<path>|cert", one
                // string per call.
                for (const TVariant& arg : AArgs)
                    texts << (dynamic_cast<TCertificate*>(TFakeScriptBinding::ObjectOf(arg)) ? QStringLiteral("cert")
                                                                                             : arg.AsString());
                calls << texts.join(u'|');
                return TVariant();
            });
        };
    }
    // The session's signers and converters, as the server lists them.
    void Apps(const QStringList& ASigners, const QStringList& AConverters) {
        // The signers' answer is queued before the converters' one, and the getters below are
        // called in the same order, so each list gets its own rows. An empty name list still
        // queues a table without rows: Apps({"signers.pdf"}, {}) leaves one signer and no
        // converter. Reading both lists here also keeps their answers from mixing with those a
        // test queues later.
        for (const auto& [names, parent] : {std::pair{ASigners, ClientPlugins::SSignersParentID},
                                            std::pair{AConverters, ClientPlugins::SConvertersParentID}}) {
            QList<TVariantArray> rows;
            for (const QString& name : names)
                rows << TVariantArray{NewGuid(), name, name, QStringLiteral("A"), parent};
            server->RecordsAnswers.push_back(TDataArray{TRef<IData>(ClientDataTests::Table(SAppColumns, rows).get())});
        }
        ASSERT_EQ(session->GetSigners()->Count(), ASigners.size());
        ASSERT_EQ(session->GetConverters()->Count(), AConverters.size());
    }
    // The app's main file, as the server lists its files when the app first needs them.
    void MainFileListed() { server->FilesAnswers.push_back(Files({Row("m1", "index.mjs")})); }
    // The set of certificates is made on first use and kept in the fixture. The temporary
    // reference from CreateRecord() lasts to the end of its statement, by which time cert holds a
    // reference of its own.
    TRef<TCertificate> Certificate() {
        if (!certificates) certificates = TRef<TCertificates>(new TCertificates(session.get()));
        TRef<TCertificate> cert(dynamic_cast<TCertificate*>(certificates->CreateRecord().get()));
        cert->SetName(QStringLiteral("company"));
        return cert;
    }
    // Turns a thrown refusal into its text so that it can be compared in one line. A call that
    // throws nothing gives an empty string, which fails a comparison with an expected text;
    // exceptions of other types pass through to the test framework.
    template <class F> static QString Refusal(F ACall) {
        try {
            ACall();
        } catch (const EBaseError& e) {
            return e.Description();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    void TearDown() override {
        // The certificates were built on the raw session pointer, so they are released before the
        // base class frees the session.
        certificates = nullptr;
        FilesFixture::TearDown();
    }
    TRef<TCertificates> certificates;
};

TEST_F(SignFixture, SigningIsRefusedBeforeAnyScriptRunsForLinksForeignDocumentsAndTypesWithoutSigner) {
    Apps({QStringLiteral("signers.pdf")}, {});
    TRef<TCertificate> cert = Certificate();
    // Stored(false, ...) loads the document with nobody holding it, which is the state the
    // check-out refusal needs.
    TDataRecord* foreign = Stored(false, {Row("f1", "a.pdf")});
    TDocumentFile* file = foreign->Files()->Get(0);
    EXPECT_EQ(file->GetSigner(), session->GetSigners()->Get(0));
    EXPECT_TRUE(file->CanSign()) << "a signer for its type; the check-out is the signature's own check";
    // The refusal arrives as an exception and not through the failure callback, which is left
    // empty here.
    EXPECT_EQ(Refusal([&] { file->Sign(cert.get(), {}, {}); }), u"Check out the document before signing!");
    // Read-only alone turns CanSign() off; the signer found for the extension has not changed.
    file->SetReadOnly(true);
    EXPECT_FALSE(file->CanSign());

    TDataRecord* mine = Stored(true, {Row("f2", "b.txt"), Row("f3", "c.pdf")});
    TDocumentFile* text = mine->Files()->Get(0);
    EXPECT_EQ(text->GetSigner(), nullptr);
    EXPECT_FALSE(text->CanSign());
    EXPECT_EQ(Refusal([&] { text->Sign(cert.get(), {}, {}); }), u"Signing module .txt does not exist in the system");
    TDocumentFile* link = mine->Files()->Get(1);
    // c.pdf has a matching signer and its document is checked out, so the link value is the one
    // thing left that can cause the refusal.
    link->InternalSetValueByIndex(link->IndexOfField(QStringLiteral("LINKD")), QStringLiteral("d9"), false);
    EXPECT_FALSE(link->CanSign());
    EXPECT_EQ(Refusal([&] { link->Sign(cert.get(), {}, {}); }), u"Cannot sign link to a file!");
    // Neither a recorded call nor a fetch shows that the refusals came before a script ran or
    // content was loaded.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(server->Fetches(), 0);
}

TEST_F(SignFixture, ASignatureFlagsTheEntryAtItsCopysLastWriteTimeAndANewDocumentNeedsNoCheckOut) {
    Apps({QStringLiteral("signers.pdf")}, {});
    TRef<TCertificate> cert = Certificate();
    TDataRecord* doc = New();
    TDocumentFile* file = doc->Files()->Add(QStringLiteral("a.pdf"), Source(QStringLiteral("a.pdf"), "to sign"));
    ASSERT_NE(file, nullptr);
    // Gives the copy a known time that differs from the moment it was written, so the sign time
    // can be checked exactly. The fake signer does not touch the file, so this time is still there
    // afterwards.
    SetFileLastWriteTime(file->Path(), stamp + 1.0);
    // Queued just before signing, because loading a stored document takes its files from the same
    // queue.
    MainFileListed();
    int successes = 0;
    QString failure;
    file->Sign(cert.get(), [&] { ++successes; }, [&](TErrorData* AError) { failure = ErrorText(AError); });
    EXPECT_EQ(calls, QStringList{file->Path() + u'|' + file->Path() + QStringLiteral("|cert")})
        << "the local copy is input and output";
    // The counter is read right after Sign() returns, so the callback has to run within the call
    // when the fake binding answers.
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(file->IsSigned());
    // Both times are compared as whole milliseconds, so rounding below that does not matter.
    EXPECT_EQ(DateTimeToUnixMilliseconds(file->SignTime()), DateTimeToUnixMilliseconds(stamp + 1.0));
    EXPECT_TRUE(file->IsModified());
}

TEST_F(SignFixture, ConvertingCopiesIntoTheOwnFormatAndElseTakesTheFirstConverterOfferingTheFormat) {
    Apps({}, {QStringLiteral("converters.pdf"), QStringLiteral("other.PDF")});
    server->Archive.insert(QStringLiteral("A1"), "stored pdf");
    TDataRecord* doc = Stored(true, {Row("f1", "a.pdf")});
    TDocumentFile* file = doc->Files()->Get(0);
    // Both converters count for a.pdf, so the extension in "other.PDF" is matched without regard
    // to case.
    EXPECT_EQ(file->GetConvereters().size(), 2U);
    int successes = 0;
    const auto success = [&] { ++successes; };

    const QString copy = work.filePath(QStringLiteral("copy.pdf"));
    // The format is given with a dot and in capitals, yet it counts as the file's own. No copy was
    // written beforehand, so "stored pdf" has to come from the archive entry A1.
    file->Convert(QStringLiteral(".PDF"), copy, success, {});
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(Read(copy), "stored pdf");
    file->Convert(QStringLiteral("pdf"), file->Path(), success, {});
    EXPECT_EQ(successes, 2) << "into its own local copy only success";

    // Both converters get this same answer, since the fake does not look at which one is asked.
    // They offer equal formats, and only their order can decide between them.
    formats = Array({binding.Object({{QStringLiteral("format"), TVariant(QStringLiteral("png"))}}),
                     binding.Object({{QStringLiteral("format"), TVariant(QStringLiteral("svg"))}})});
    MainFileListed();
    EXPECT_TRUE(file->CanConvert(QStringLiteral(".SVG")));
    EXPECT_FALSE(file->CanConvert(QStringLiteral("docx")));
    // The refusal names both formats without a dot, and a format that no converter offers is
    // refused by an exception.
    EXPECT_EQ(Refusal([&] { file->Convert(QStringLiteral("docx"), copy, success, {}); }),
              u"No matching converter found to convert pdf to docx.");
    const QString out = work.filePath(QStringLiteral("a.svg"));
    file->Convert(QStringLiteral(".svg"), out, success, {});
    // The script receives the input path, the output path and the format as "svg", although ".svg"
    // was passed in.
    EXPECT_EQ(calls, QStringList{file->Path() + u'|' + out + QStringLiteral("|svg")});
    EXPECT_EQ(successes, 3);
    const QStringList evaluated = binding.Evaluated.filter(QStringLiteral("__convert.js"));
    ASSERT_EQ(evaluated.size(), 1);
    EXPECT_TRUE(evaluated[0].contains(QLatin1String("import(`quorvane:converters.pdf`)"))) << "the first converter";
}

TEST_F(SignFixture, CompilingFetchesEveryFileOfTheAppBeforeTheImport) {
    TRef<TApplications> apps(new TApplications(session.get()));
    apps->Load(ClientDataTests::Table(SAppColumns, {TVariantArray{NewGuid(), QStringLiteral("Sales.Orders"),
                                                                  QStringLiteral("Orders"), QStringLiteral("A"),
                                                                  QString()}})
                   .get());
    TApplication* app = apps->First();
    // The two files lie under different archive identifiers with different bytes, so mixed-up
    // contents would show in the reads below.
    server->Archive.insert(QStringLiteral("A1"), "export class Orders {}");
    server->Archive.insert(QStringLiteral("A2"), "export const x = 1;");
    server->FilesAnswers.push_back(Files({Row("m1", "index.mjs", 0, "A1"), Row("m2", "util.mjs", 0, "A2")}));
    app->Compile();
    // One fetch per listed file, including util.mjs, which is not the main file but may be
    // imported by it.
    EXPECT_EQ(server->Fetches(), 2);
    TDocumentFiles* files = app->Files();
    ASSERT_EQ(files->Count(), 2);
    EXPECT_EQ(Read(files->Get(0)->Path()), "export class Orders {}");
    EXPECT_EQ(Read(files->Get(1)->Path()), "export const x = 1;");
    // One script in total was evaluated, so neither SetUp() nor the fetching ran another.
    ASSERT_EQ(binding.Evaluated.size(), 1);
    EXPECT_TRUE(binding.Evaluated[0].startsWith(app->CacheDir() + QStringLiteral("__compile.js|")))
        << binding.Evaluated[0].toStdString();
}

} // namespace
