// Certificates, signers and converters over a recording session (SYS$APP and SYS$CERT from the
// program folder's definitions) and the test script binding: the choice of signers and converters
// by file type, the exact script texts and names the apps are reached by, the refusals before any
// script runs, the output formats a converter's class names, and the certificate's folder, owner
// condition and scrambled password.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Converter.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientUITests;

namespace {

// These IDs tie the class rows in SetUp to their metadata; the same constant has to be used in
// both places.
const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");
const QString SCertClassID = QStringLiteral("00000000000000000000000000000019");
// The order of the columns that List() fills its rows by. A column moved here has to move there as
// well.
const QStringList SAppColumns{"ID", "NAME", "LABEL", "TYP", "PARENT"};

// Reads a text file of the program folder as UTF-8. The name is appended directly, so fAppDir must
// end with a separator. A file that cannot be opened marks the test as failed, but the function
// goes on and returns an empty text.
QString ProgramFile(const QString& AName) {
    QFile file(Environment().fAppDir + AName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Gives an empty text for a null record as well as for a record without text, so the callbacks
// need no checks of their own.
QString ErrorText(TErrorData* AError) {
    return AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
}

// Builds a session with a user, two loaded system classes and a script binding that answers in
// place of an engine. Tests set body or formats to choose the answer and then read
// binding.Evaluated and calls.
struct SignersFixture : ::testing::Test {
    QTemporaryDir home;
    TFakeScriptBinding binding;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TObject context;
    // The arguments the app function was called with, "|"-joined texts ("cert" for the record).
    QStringList calls;
    // Only compared with the record that a test holds; it owns nothing and must not be used after
    // that record is released.
    TCertificate* lastCertificate = nullptr;
    // What the app function does when called; answers nothing by default.
    std::function<TVariant()> body = [] { return TVariant(); };
    // What the formats expression evaluates to.
    TVariant formats;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(QByteArray(32, '\x21').toBase64()),
                          QString());
        session = std::make_unique<TSession>(server.get());
        // Puts the user in directly instead of logging in. The name "ann" returns later as the
        // owner in the condition for the certificates.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        // The roots lie in the temporary folder and end with a slash, because the expected folders
        // are formed by appending to them.
        session->fCacheRootDir = home.path() + QStringLiteral("/Cache/");
        session->fSystemRootDir = home.path() + QStringLiteral("/System/");
        session->fAppsRootDir = home.path() + QStringLiteral("/System/Apps/");
        session->_js_context = &context;
        const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
        // The first queued answer lists the two system classes. It is queued before anything asks
        // for a class.
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"},
                                   {TVariantArray{SAppClassID, QStringLiteral("SYS$APP"), QStringLiteral("sysApp"),
                                                  QStringLiteral("Apps"), 512, mdat},
                                    TVariantArray{SCertClassID, QStringLiteral("SYS$CERT"),
                                                  QStringLiteral("sysCertificate"), QStringLiteral("Certificates"),
                                                  512, mdat}})
                .get())});
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        // Pairs each class ID with its definition file. The definitions are the program's own, so
        // the tests see the real columns and not a copy of them.
        for (const auto& [id, file] : {std::pair{SAppClassID, QStringLiteral("$app.def")},
                                       std::pair{SCertClassID, QStringLiteral("$cert.def")}}) {
            TClassMetadata* meta = metas->Add();
            meta->_id = id;
            meta->_definition = ProgramFile(file);
        }
        server->MetadataAnswers.push_back(metas);
        // Makes the session load its classes now, while their answers are the ones in the queue. A
        // test can then queue records of its own without the class list getting in between.
        ASSERT_NE(session->GetAppDataClass(), nullptr);
        // Removes the requests made by the setup, so that only those of the test are recorded.
        server->Calls.clear();
        // Every script text the binding is asked to evaluate ends up in Evaluate(), which
        // therefore has to tell the kinds of text apart.
        binding.OnEval = [this](const QString&, const QString& AText) { return Evaluate(AText); };
    }
    void TearDown() override {
        // The records' set was created with a plain pointer to the session, so it is released
        // before the session is.
        certificates = nullptr;
        session.reset();
    }

    // Answers in two ways. A text that begins with "(async ()=>" is the formats expression and
    // gives the value of formats at once. The texts of Sign and Convert begin with "async(" and
    // describe a function, so they get a callable that records its arguments and then runs body.
    TVariant Evaluate(const QString& AText) {
        if (AText.startsWith(u"(async ()=>")) return formats;
        return binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
            QStringList texts;
            for (const TVariant& arg : AArgs) {
                // A certificate arrives as a script object around the record. It is written as
                // "cert" and its pointer kept, because a text alone could not show that it is the
                // same record.
                if (auto* cert = dynamic_cast<TCertificate*>(TFakeScriptBinding::ObjectOf(arg))) {
                    lastCertificate = cert;
                    texts << QStringLiteral("cert");
                } else {
                    texts << arg.AsString();
                }
            }
            // Recorded before body runs, so a call whose body throws is listed as well.
            calls << texts.join(u'|');
            return body();
        });
    }

    // An app of the kind T named so, with an index.mjs in its cache folder unless told otherwise.
    template <class T> TRef<T> App(const QString& AName, bool AMainFile = true) {
        TRef<T> app(new T(session.get(), nullptr, nullptr));
        app->SetName(AName);
        if (AMainFile) {
            // Adds only an entry of that name to the app's file list, which is what the check for
            // a main file needs here; no content is written.
            app->Files()->GetByNameOrAdd(QStringLiteral("index.mjs"));
        }
        return app;
    }
    // A list of the kind T loaded with apps of those names.
    template <class T> TRef<T> List(const QStringList& ANames) {
        TRef<T> list(new T(session.get()));
        QList<TVariantArray> rows;
        // Numbers the rows from 1 and pads the number to 32 digits, so the first app gets an ID of
        // 31 zeros and a 1 and no two rows share one.
        int n = 0;
        for (const QString& name : ANames)
            rows << TVariantArray{QStringLiteral("%1").arg(++n, 32, 10, QChar(u'0')), name, name,
                                  QStringLiteral("A"), ClientPlugins::SSignersParentID};
        // Loads the rows in the order of the given names. The tests rely on that order to see
        // which app wins or comes first.
        list->Load(ClientDataTests::Table(SAppColumns, rows).get());
        return list;
    }
    // The certificates' set the test's records belong to.
    TRef<TCertificates> certificates;
    TRef<TCertificate> Certificate(const QString& AName) {
        // The set is created on first use and then shared, so that all records of one test belong
        // to the same set, and it stays alive as long as they are needed.
        if (!certificates) certificates = TRef<TCertificates>(new TCertificates(session.get()));
        TRef<TCertificate> cert(dynamic_cast<TCertificate*>(certificates->CreateRecord().get()));
        cert->SetName(AName);
        return cert;
    }
};

// Keeps order and repetitions, since the tests check both.
template <class T> QStringList Names(const std::vector<T*>& AApps) {
    QStringList names;
    for (T* app : AApps)
        names << app->GetName();
    return names;
}

// ----- signers -----

TEST_F(SignersFixture, TheFirstSignerOfAFileTypeWinsWhateverTheDotsAndCase) {
    // Two of the names end in pdf, so the list has a real choice to make; "plain" has no dot and
    // serves as its own file type.
    TRef<TSigners> signers = List<TSigners>({"signers.pdf", "other.pdf", "plain", "signers.docx"});
    struct Case {
        const char* Type;
        const char* Signer;
    };
    // The leading dots go and the case is ignored: "..Pdf" becomes pdf and finds signers.pdf,
    // which stands before other.pdf. An unknown type and an empty one both find nothing.
    for (const Case& c : {Case{".PDF", "signers.pdf"}, Case{"pdf", "signers.pdf"}, Case{"..Pdf", "signers.pdf"},
                          Case{"plain", "plain"}, Case{"DOCX", "signers.docx"}, Case{"xlsx", nullptr},
                          Case{"", nullptr}}) {
        TSigner* signer = signers->GetByFileType(QLatin1String(c.Type));
        // A null signer is turned into an empty name, which equals the null entry of the table, so
        // hits and misses share one comparison.
        EXPECT_EQ(signer ? signer->GetName() : QString(), QLatin1String(c.Signer)) << c.Type;
    }
    EXPECT_EQ(signers->Get(2)->FileType(), u"plain");
}

TEST_F(SignersFixture, SignEvaluatesTheImportBesideTheMainFileAndHandsOverFilesAndCertificate) {
    TRef<TSigner> signer = App<TSigner>(QStringLiteral("signers.pdf"));
    TRef<TCertificate> cert = Certificate(QStringLiteral("company.sign"));
    int successes = 0;
    QString failure;
    signer->Sign(QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.pdf"), cert.get(), [&] { ++successes; },
                 [&](TErrorData* AError) { failure = ErrorText(AError); });
    ASSERT_EQ(binding.Evaluated.size(), 1);
    // The whole text is compared, script name included. The script is placed in the signer's cache
    // folder, the import uses the full name signers.pdf, and the imported class is its last part,
    // pdf.
    EXPECT_EQ(binding.Evaluated[0],
              signer->CacheDir() +
                  QStringLiteral("__sign.js|async(fin, fout, cert)=> {\n  const {pdf} = await "
                                 "import(`quorvane:signers.pdf`);\n  return await pdf.sign(fin, fout, cert);\n}"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("/in/a.pdf|/out/a.pdf|cert")});
    // The script gets the very record that was passed to Sign(), not another one with the same
    // name.
    EXPECT_EQ(lastCertificate, cert.get());
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(failure.isEmpty());

    // A failure inside the sign function reaches the error callback, not the caller.
    body = []() -> TVariant { throw Exception(QStringLiteral("bad certificate")); };
    signer->Sign(QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.pdf"), cert.get(), [&] { ++successes; },
                 [&](TErrorData* AError) { failure = ErrorText(AError); });
    // Still 1 from the first run: a failed signing calls the error callback and not the success
    // callback too.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failure, u"bad certificate");
}

// These refusals are thrown to the caller, unlike errors inside the script, which go to the
// callback. The flag called shows that neither callback runs for them.
TEST_F(SignersFixture, ConverterAndSignerRefuseBeforeAnyScriptRuns) {
    TRef<TCertificate> cert = Certificate(QStringLiteral("c"));
    struct Case {
        const char* Name;
        bool Main;
        const char* Signer;
        const char* Converter;
    };
    // The first name is valid but its app has no main file. The other two have one and fail by
    // name: the name is put between backticks in the import, so a backtick in it would end that
    // text early, and "a..pdf" has an empty part between its dots.
    for (const Case& c :
         {Case{"signers.pdf", false,
               "Signer signers.pdf either does not have index.mjs file, or user has insufficient rights to access it.",
               "Converter signers.pdf either does not have index.mjs file, or user has insufficient rights to access "
               "it."},
          Case{"signers.pdf`);evil(`", true, "'signers.pdf`);evil(`' is not a valid script name",
               "'signers.pdf`);evil(`' is not a valid script name"},
          Case{"a..pdf", true, "'a..pdf' is not a valid script name", "'a..pdf' is not a valid script name"}}) {
        const QString name = QLatin1String(c.Name);
        bool called = false;
        try {
            App<TSigner>(name, c.Main)->Sign(QStringLiteral("i"), QStringLiteral("o"), cert.get(),
                                            [&] { called = true; }, [&](TErrorData*) { called = true; });
            // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining cases are still tried.
            ADD_FAILURE() << c.Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Signer));
        }
        try {
            App<TConverter>(name, c.Main)
                ->Convert(QStringLiteral("i"), QStringLiteral("o"), QStringLiteral("pdf"), [&] { called = true; },
                          [&](TErrorData*) { called = true; });
            ADD_FAILURE() << c.Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Converter));
        }
        EXPECT_FALSE(called) << c.Name;
    }
    // Checked once after the loop, so it covers both kinds of app in all three cases.
    EXPECT_TRUE(binding.Evaluated.isEmpty());
}

// ----- converters -----

TEST_F(SignersFixture, ConvertersMatchTheirInputFormatInListOrder) {
    // Only the last part of a name decides: viewers.pdf counts for pdf whatever its first part,
    // and other.DWG counts for dwg in spite of its capitals.
    TRef<TConverters> converters = List<TConverters>({"converters.dwg", "viewers.pdf", "other.DWG"});
    for (const char* format : {"dwg", ".dwg", "DWG"})
        EXPECT_EQ(Names(converters->GetByInFormat(QLatin1String(format))),
                  (QStringList{"converters.dwg", "other.DWG"}))
            << format;
    EXPECT_TRUE(converters->GetByInFormat(QStringLiteral("docx")).empty());
    // The two formats mean the same, and a converter is listed once for each format it matches, so
    // each of them appears twice. Callers that want distinct converters must remove the
    // repetitions.
    EXPECT_EQ(Names(converters->GetByInFormats({"dwg", ".dwg"})),
              (QStringList{"converters.dwg", "converters.dwg", "other.DWG", "other.DWG"}));
    // The result follows the list and not the order of the formats: pdf is asked for first, yet
    // converters.dwg leads.
    EXPECT_EQ(Names(converters->GetByInFormats({"pdf", "dwg"})),
              (QStringList{"converters.dwg", "viewers.pdf", "other.DWG"}));
}

TEST_F(SignersFixture, OutFormatsAreReadFromTheClassAndKeptOnceThereAreAny) {
    TRef<TConverter> converter = App<TConverter>(QStringLiteral("converters.dwg"));
    // Three kinds of element: a plain number, an object with the expected keys, and an object with
    // other keys only.
    formats = Array({TVariant(3), binding.Object({{QStringLiteral("format"), TVariant(QStringLiteral("pdf"))},
                                                  {QStringLiteral("label"), TVariant(QStringLiteral("PDF document"))}}),
                     binding.Object({{QStringLiteral("name"), TVariant(QStringLiteral("svg"))},
                                     {QStringLiteral("ext"), TVariant(QStringLiteral(".svg"))}})});
    const auto& out = converter->OutFormats();
    // Every element keeps its place in the result. The first and the third cannot be read and
    // become empty entries instead of being dropped or raising an error.
    ASSERT_EQ(out.size(), 3U);
    EXPECT_TRUE(out[0].Format.isEmpty() && out[0].Label.isEmpty());
    EXPECT_EQ(out[1].Format, u"pdf");
    EXPECT_EQ(out[1].Label, u"PDF document");
    EXPECT_TRUE(out[2].Format.isEmpty() && out[2].Label.isEmpty());
    ASSERT_EQ(binding.Evaluated.size(), 1);
    EXPECT_EQ(binding.Evaluated[0],
              converter->CacheDir() +
                  QStringLiteral("__converter.formats.js|(async ()=>{ const {dwg} = await "
                                 "import(`quorvane:converters.dwg`); return dwg.formats; })()"));
    // The formats found by the first call are kept, so the number of evaluations stays 1.
    converter->OutFormats();
    EXPECT_EQ(binding.Evaluated.size(), 1);

    // A class that names none is asked again; so is one that answers nothing.
    TRef<TConverter> empty = App<TConverter>(QStringLiteral("converters.dxf"));
    for (const TVariant& value : {Array({}), TVariant::Null(), TVariant()}) {
        formats = value;
        const qsizetype before = binding.Evaluated.size();
        EXPECT_TRUE(empty->OutFormats().empty());
        // Asked twice on purpose: an empty answer is not kept, so each call evaluates the
        // expression again and the count grows by 2.
        EXPECT_TRUE(empty->OutFormats().empty());
        EXPECT_EQ(binding.Evaluated.size(), before + 2);
    }

    // Not an array: refused, to whoever asked.
    formats = TVariant(QStringLiteral("pdf"));
    // The same converter is used as in the loop above. It has kept nothing so far, which is why
    // the new value gets evaluated at all.
    try {
        empty->OutFormats();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), TConverter::SBadFormats);
    }

    // Without a main file: no formats, and nothing evaluated.
    const qsizetype before = binding.Evaluated.size();
    EXPECT_TRUE(App<TConverter>(QStringLiteral("converters.dgn"), false)->OutFormats().empty());
    EXPECT_EQ(binding.Evaluated.size(), before);
}

TEST_F(SignersFixture, ConvertEvaluatesTheImportAndHandsOverTheFormatKey) {
    TRef<TConverter> converter = App<TConverter>(QStringLiteral("converters.dwg"));
    int successes = 0;
    QString failure;
    converter->Convert(QStringLiteral("/in/a.dwg"), QStringLiteral("/out/a.pdf"), QStringLiteral("pdf"),
                       [&] { ++successes; }, [&](TErrorData* AError) { failure = ErrorText(AError); });
    ASSERT_EQ(binding.Evaluated.size(), 1);
    EXPECT_EQ(binding.Evaluated[0],
              converter->CacheDir() +
                  QStringLiteral("__convert.js|async(fin, fout, format)=>{\n  const {dwg} = await "
                                 "import(`quorvane:converters.dwg`);\n  return await dwg.convert(fin, fout, "
                                 "format);\n}"));
    // The third argument is the format key as the caller gave it; the extension of the output path
    // plays no part in this text.
    EXPECT_EQ(calls, QStringList{QStringLiteral("/in/a.dwg|/out/a.pdf|pdf")});
    EXPECT_EQ(successes, 1);
    body = []() -> TVariant { throw Exception(QStringLiteral("cannot convert")); };
    // As with signing, an error in the script goes to the error callback alone, and successes
    // stays at 1.
    converter->Convert(QStringLiteral("/in/a.dwg"), QStringLiteral("/out/a.pdf"), QStringLiteral("pdf"),
                       [&] { ++successes; }, [&](TErrorData* AError) { failure = ErrorText(AError); });
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failure, u"cannot convert");
}

// ----- certificates -----

TEST_F(SignersFixture, ACertificateCachesOneFolderPerDottedPartUnderTheCertificateRoot) {
    const QString root = home.path() + QStringLiteral("/Cache/Certificate/");
    // Each dot starts a new folder level, so company.sign lies in company/sign/ below the
    // certificate root.
    EXPECT_EQ(Certificate(QStringLiteral("company.sign"))->CacheDir(), root + QStringLiteral("company/sign/"));
    EXPECT_EQ(Certificate(QStringLiteral("plain"))->CacheDir(), root + QStringLiteral("plain/"));
    // Separators and other unsafe characters stay inside their part.
    EXPECT_EQ(Certificate(QStringLiteral("a/b.c\\d.e:f"))->CacheDir(), root + QStringLiteral("a_b/c_d/e_f/"));
    // Each of these names has a part that is empty or blank. In "../etc" the two dots leave two
    // empty parts before "/etc", so it is refused, although a slash within a filled part would
    // only become an underscore.
    for (const char* name : {"", ".", "..", "a..b", ".a", "a.", "a. .b", "../etc"})
        EXPECT_THROW(Certificate(QLatin1String(name))->CacheDir(), EPathOutsideRoot) << name;
    TRef<TCertificates> list(new TCertificates(session.get()));
    // The set itself has no name to add, so its folder is the root that the records' folders lie
    // in.
    EXPECT_EQ(list->CacheDir(), root);
}

TEST_F(SignersFixture, APasswordIsStoredScrambledAndReadBackInMemory) {
    TRef<TCertificate> cert = Certificate(QStringLiteral("company.sign"));
    // A new record has no password, and reading it gives an empty text without an error.
    EXPECT_TRUE(cert->GetPassword().isEmpty());
    cert->SetPassword(QStringLiteral("s3cret pass"));
    // Reads the column directly, past GetPassword(), to see what would be stored.
    const QString stored = V2Str(cert->GetValueByName(QStringLiteral("PWD")));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(cert->GetPassword(), u"s3cret pass");
    cert->SetPassword(QString());
    // An empty password clears the column. A scrambled empty text would make the record look as if
    // it had a password.
    EXPECT_TRUE(VarIsNullOrEmptyOrClear(cert->GetValueByName(QStringLiteral("PWD"))));
    EXPECT_TRUE(cert->GetPassword().isEmpty());
}

TEST_F(SignersFixture, TheSessionsCertificatesAreTheUsersByOwnerAndFoundByName) {
    const TDateTime edat = EncodeDateTime(2027, 1, 2, 3, 4, 5, 0);
    // Queued after the setup has loaded the classes, so this row answers the request for the
    // certificates. PWD is null, as for a certificate without a password.
    server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table({"ID", "NAME", "CERT", "PWD", "EDAT", "OUSR"},
                               {TVariantArray{QStringLiteral("c1"), QStringLiteral("company.sign"),
                                              QStringLiteral("CERTDATA"), TVariant::Null(), edat,
                                              QStringLiteral("ann")}})
            .get())});
    // This local variable hides the fixture's member of the same name. The list belongs to the
    // session, so the test only holds a plain pointer.
    TCertificates* certificates = session->GetCertificates();
    ASSERT_NE(certificates, nullptr);
    // The second call has to return the kept list, as only one answer was queued for it.
    EXPECT_EQ(session->GetCertificates(), certificates);
    // The user's certificates are selected by the server through the condition on the owner
    // column, not by filtering the rows afterwards.
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("SYS$DATA.OUSR"))) << server->LastCondition.toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("\"ann\""))) << server->LastCondition.toStdString();
    TCertificate* cert = certificates->GetByName(QStringLiteral("company.sign"));
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->GetCert().AsString(), u"CERTDATA");
    // The expiry date is read from EDAT, and the owner below from OUSR, so both names must stay in
    // line with the queried columns.
    EXPECT_EQ(cert->GetExpiresOn(), edat);
    EXPECT_EQ(cert->GetOwnerID(), u"ann");
    // An unknown name gives null, so callers must check the result before they use it.
    EXPECT_EQ(certificates->GetByName(QStringLiteral("other")), nullptr);
}

} // namespace
