// The product object and the script sessions on the road to the real server program (its model
// with classes and users, the tests' fake AI driver in its drivers folder): an app of two files
// saved by one session and imported through "quorvane:" by another, a clerk's Session made current
// by a SessionContext, openAI answered by the server's driver, and settings reads that never hold
// the AI credential.
#include "Client/tests/ClientModelE2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Client/v8/v8.Objects.h"
#include "Client/script/Script.Session.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"
#include "Client/wrappers/v8.wrappers.part1.Sessions.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.ServerSettings.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace QString
// itself is declared in, whether or not Qt was built with one of its own. With it, a failed
// comparison shows quoted, readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // The copy has to be a real one: a and b both own the int when the count is read, giving 2,
    // and w adds nothing to it. The result goes unused; only the instantiation counts.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace e2e;

// A test logs in, builds a model session with Folders, hands it to Start and only then calls Eval.
// Start keeps one engine and one context per test.
class WrappersE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // The server starts with the fake AI driver named in its configuration.
    void SetUp() override {
        // This must come before the server process is constructed below, which takes the kind as
        // its argument.
        SetUpKind = TSetUp::Classes;
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
        const QString driver = ProgramFolder() + QStringLiteral("drivers/quorvane.fakeai.so");
        // QFile::copy refuses to overwrite and returns false, so the copy is made only when the
        // driver is absent; one already in the folder is kept.
        if (!QFileInfo::exists(driver)) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_FAKE_AI_DRIVER), driver));
        }
        Server = std::make_unique<TServerProcess>(SetUpKind);
        // A fatal assertion ends only the function it stands in, so a failure inside the
        // constructor has to be looked for here before Server is used.
        if (HasFatalFailure()) return;
        // The two lines are appended to the configuration already present, and before Start, so
        // the process comes up with the driver and its key.
        WriteFile(Server->ConfigFile(),
                  ReadFile(Server->ConfigFile()) + "AIDriver=quorvane.fakeai\nAIApiKey=e2e-wrappers-key\n");
        Server->Start();
        ASSERT_TRUE(fHome.isValid());
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a failed SetUp too, and a test may end before Start, so
        // the engine can be absent. Contexts are released first, then the engine is destroyed, and
        // the base ends its part last.
        if (fEngine) {
            for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
            fEngine->Destroy();
            fEngine.reset();
        }
        TClientModelE2ETest::TearDown();
    }
    // A model session of its own folders under the test's home.
    std::unique_ptr<TSession> Folders(TClientSession* AServer, const QString& AName) {
        // canonicalPath resolves links in the temporary path and gives no trailing slash. For
        // "writer" the roots become <home>/writer/Classes/, <home>/writer/Cache/ and
        // <home>/writer/System/Apps/, so two sessions share no cached file.
        const QString root = QDir(fHome.path()).canonicalPath() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root + QStringLiteral("Cache/");
        model->fSystemRootDir = root + QStringLiteral("System/");
        model->fAppsRootDir = root + QStringLiteral("System/Apps/");
        QDir().mkpath(model->fAppsRootDir);
        return model;
    }
    // The engine with the product object and the sessions over the model session, one context.
    void Start(TSession* ASession) {
        // The classes are exported before the context is created, and the session is given the
        // context and the script root before the first Eval. The session is passed as a raw
        // pointer, so the caller keeps owning it.
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, ASession);
        TScriptExport exporter(*fEngine, false);
        ExportSessionClasses(exporter);
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        ASession->_js_context = fContext;
        fSessionRoot = ASession->fAppsRootDir;
        // Imports leave their app descriptors in this static array, where the test reads the class
        // and the label.
        Eval<TVoid>("globalThis.__App = class __App { static __descs = []; };");
    }
    template <class T = QString> T Eval(const QString& ACode) {
        // The script is named as a file in the Apps folder, so its imports have a referrer within
        // the system root. A promise comes back as its settled value. Needs Start first, which
        // sets both fields.
        return fContext->Eval<T>(fSessionRoot + QStringLiteral("road.js"), ACode);
    }
    QString Source(const QString& AName, const QByteArray& AText) {
        QString path = fHome.path() + QStringLiteral("/sources/") + AName;
        // The folder is made from the full path, so AName may hold subfolders. The file is closed
        // on return, so its bytes are written before the caller uses the path.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return path;
    }
    QString SystemAddress() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }

    // Declared before fEngine and so destroyed after it: the folders outlast the engine.
    QTemporaryDir fHome;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    QString fSessionRoot;
};

TEST_F(WrappersE2ETest, AnAppOfTwoFilesSavedByOneSessionIsImportedByAnotherThroughTheScheme) {
    // Writer and reader log in separately and use separate folders, so the reader can get the
    // files only through the server.
    const TRef<TClientSession> first = Login(QStringLiteral("pc-writer"));
    const std::unique_ptr<TSession> writer = Folders(first.get(), QStringLiteral("writer"));
    TRef<TApplications> apps(new TApplications(writer.get()));
    auto* app = static_cast<TApplication*>(apps->Add());
    app->SetName(QStringLiteral("Road.Orders"));
    app->SetLabel(QStringLiteral("Orders on the road"));
    app->SetKind(QStringLiteral("A"));
    app->Files()->Add(QStringLiteral("index.mjs"),
                      Source(QStringLiteral("index.mjs"), "import { util } from './util.js';\n"
                                                          "export const name = 'orders ' + util;\n"));
    app->Files()->Add(QStringLiteral("util.js"), Source(QStringLiteral("util.js"), "export const util = 'util';\n"));
    app->Save();

    const TRef<TClientSession> second = Login(QStringLiteral("pc-reader"));
    const std::unique_ptr<TSession> reader = Folders(second.get(), QStringLiteral("reader"));
    Start(reader.get());
    // index.mjs joins 'orders ' with the 'util' of its relative import, giving "orders util". The
    // class is the last part of Road.Orders, and the label is the saved one.
    EXPECT_EQ(Eval("import('quorvane:Road.Orders').then((m) => m.name + ' ' + __App.__descs[0].__class + ' ' + "
                   "__App.__descs[0].__label)"),
              QStringLiteral("orders util Orders Orders on the road"));
    // The dotted name becomes the folder Road/Orders. The raw bytes start with the marker although
    // the import above ran the same file.
    QFile cached(reader->fAppsRootDir + QStringLiteral("Road/Orders/util.js"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cached.readAll().startsWith(TQuorvaneJS::kEncryptedMarker));
}

TEST_F(WrappersE2ETest, AClerksSessionInASessionContextWorksWithTheClerksRights) {
    const TRef<TClientSession> root = Login(QStringLiteral("pc-root"));
    const std::unique_ptr<TSession> program = Folders(root.get(), QStringLiteral("root"));
    Start(program.get());
    // A wrong password makes the constructor throw inside the script, which the catch turns into a
    // plain word to compare.
    EXPECT_EQ(Eval(QStringLiteral("(() => { try { new Session('%1', 'clerk', 'wrong'); return 'made'; } catch (e) { "
                                  "return 'refused'; } })()")
                       .arg(SystemAddress())),
              QStringLiteral("refused"));
    // Both objects are kept on globalThis because later Eval calls read s and close c.
    Eval<TVoid>(QStringLiteral("globalThis.s = new Session('%1', 'clerk', '%2'); globalThis.c = new SessionContext(s);")
                    .arg(SystemAddress(), SClerkPassword));
    EXPECT_EQ(Eval("String(s.isValid)"), QStringLiteral("true"));
    // The context has replaced the engine's current session: it must be a model session, yet not
    // the one given to Start.
    auto* current = dynamic_cast<TSession*>(fEngine->Session());
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current, program.get());
    EXPECT_EQ(current->GetLoggedUser()->GetName(), SClerk);
    EXPECT_FALSE(current->GetLoggedUser()->IsAdministrator());
    // The server itself refuses the clerk what it lets the administrator do.
    QString refusal;
    // If nothing is thrown, refusal stays empty and the check after it fails.
    try {
        current->SettingsUpdate(QStringLiteral("road-color"), QStringLiteral("blue"));
    } catch (const std::exception& e) {
        refusal = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(refusal.contains(QLatin1String("You must be Administrator to change server settings."))) << refusal.toStdString();
    // The administrator makes the same change without an exception, so the refusal came from the
    // clerk's rights and not from the setting.
    program->SettingsUpdate(QStringLiteral("road-color"), QStringLiteral("blue"));
    // Closing the context gives the engine back the session it had before.
    Eval<TVoid>("c.close()");
    EXPECT_EQ(fEngine->Session(), program.get());
}

TEST_F(WrappersE2ETest, OpenAIIsAnsweredByTheServersDriverAndNoSettingsReadHoldsTheCredential) {
    const TRef<TClientSession> root = Login(QStringLiteral("pc-ai"));
    const std::unique_ptr<TSession> program = Folders(root.get(), QStringLiteral("ai"));
    // The credential is stored first, so the reads below have something to withhold.
    program->SettingsUpdate(QStringLiteral("openai-auth"), QStringLiteral("sk-e2e-wrappers"));
    Start(program.get());
    EXPECT_EQ(Eval("Quorvane.openAI('gpt-test', [{ role: 'user', content: 'hi' }]).then((r) => JSON.stringify(r))"),
              QStringLiteral(R"({"fake":"response"})"));

    // The single value is checked here, then each row of the full read. Values are compared as
    // well as names, so the credential would also be noticed under another name; trimming keeps
    // padding from hiding a match.
    EXPECT_TRUE(V2Str(program->GetServerSettings()->GetValue(QStringLiteral("openai-auth"))).isEmpty());
    const TRef<IData> rows = program->SettingsRead();
    ASSERT_TRUE(rows);
    for (int32_t r = 0; r < rows->GetRecordsCount(); ++r) {
        EXPECT_NE(V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed(), QStringLiteral("openai-auth"));
        EXPECT_NE(V2Str(rows->GetValueByName(r, QStringLiteral("VAL"))).trimmed(), QStringLiteral("sk-e2e-wrappers"));
    }
}

} // namespace
