// The app classes on the road to the real server program: an app stored by one session, its module
// fetched by another session's loader when a script starts a new instance with its arguments, the
// instance's run and close, and a run on the server that the server refuses with its own text.
#include "Client/tests/ClientModelE2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Client/script/Script.Engine.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

class ScriptAppsE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    void SetUp() override {
        TClientModelE2ETest::SetUp();
        ASSERT_TRUE(fHome.isValid());
    }
    void TearDown() override {
        if (fModel && TSessionScripts::Of(*fModel).JSContextCreated()) {
            Eval<TVoid>("for (const key of Object.keys(globalThis)) { try { delete globalThis[key]; } catch (e) {} }"
                        "if (typeof gc === 'function') { gc(); gc(); }");
            fModel->ClearApplicationCache();
            fModel->ReleaseUI();
            TSessionScripts::Of(*fModel).JSContextDestroy();
        }
        fApps = nullptr;
        if (fReader) fReader->fScripts.reset();
        fReader.reset();
        TClientModelE2ETest::TearDown();
    }
    std::unique_ptr<TSession> Folders(TClientSession* AServer, const QString& AName) {
        const QString root = QDir(fHome.path()).canonicalPath() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        model->fSystemRootDir = root;
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(model->fAppsRootDir);
        return model;
    }
    // An app of that name saved through the session, its main module written from the text.
    QString SaveApp(TSession* ASession, const QString& AName, const QByteArray& AModule) {
        TRef<TApplications> stored(new TApplications(ASession));
        auto* app = static_cast<TApplication*>(stored->Add());
        app->SetName(AName);
        app->SetLabel(AName + QStringLiteral(" on the road"));
        app->SetKind(QStringLiteral("A"));
        app->Files()->Add(QStringLiteral("index.mjs"), Source(AName + QStringLiteral("/index.mjs"), AModule));
        app->Save();
        return V2Str(app->GetID());
    }
    // The session's script side as a login starts it: the engine, the registration pass and a
    // context with the bootstrap, which imports the container app.
    void Start(TSession* ASession) {
        fModel = ASession;
        fSessionRoot = ASession->fAppsRootDir;
        ASession->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        TSessionScripts& scripts = TSessionScripts::Of(*ASession);
        scripts.JSEngineCreate();
        scripts.JSExportClasses();
        scripts.JSContextCreate(false);
        ASSERT_TRUE(scripts.JSContextCreated());
    }
    template <class T = QString> T Eval(const QString& ACode) {
        return TSessionScripts::Of(*fModel).JSEval<T>(fSessionRoot + QStringLiteral("road.js"), ACode);
    }
    QString Message(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { %1; return 'no error'; } catch (e) { return e.message; } })()")
                        .arg(ACode));
    }
    QString Source(const QString& AName, const QByteArray& AText) {
        QString path = fHome.path() + QStringLiteral("/sources/") + AName;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return path;
    }

    QTemporaryDir fHome;
    std::unique_ptr<TSession> fReader;
    TRef<TApplications> fApps;
    TSession* fModel = nullptr;
    QString fSessionRoot;
};

TEST_F(ScriptAppsE2ETest, AStoredAppRunsAsANewInstanceWithItsArgumentsAndCloses) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-writer"));
    const std::unique_ptr<TSession> writer = Folders(first.get(), QStringLiteral("writer"));
    const QString id = SaveApp(writer.get(), QStringLiteral("Road.Shop"),
                               "export class Shop extends App {\n"
                               "  constructor(args) { super(); this.given = args.customer;"
                               " this.page = new TopmostView('page', this); }\n"
                               "  run() { return Promise.resolve('ran ' + this.given); }\n"
                               "}\n");

    const TRef<TClientSession> second = Login(QStringLiteral("pc-reader"));
    fReader = Folders(second.get(), QStringLiteral("reader"));
    Start(fReader.get());
    fApps = TRef<TApplications>(new TApplications(fReader.get()));
    fApps->Open();
    TApplication* shop = fApps->GetByName(QStringLiteral("Road.Shop"));
    ASSERT_NE(shop, nullptr);
    // The app's file list names its main file once it is read.
    shop->Files()->Open();
    const TVariant setter = Eval<TVariant>(QStringLiteral("(v) => { globalThis.shop = v; }"));
    UIScript::CallFunction(UIScript::ObjectOf(setter), nullptr, {UIScript::VariantOf(shop)});

    EXPECT_EQ(Eval("const args = new AppArguments(); args.customer = 'C-9';"
                   "globalThis.running = shop.newInstance(args); running.constructor.name + ' ' + running.given"),
              QStringLiteral("Shop C-9"));
    EXPECT_EQ(Eval("running.run()"), QStringLiteral("ran C-9"));
    // Its page makes it a running instance: one of its class's, and no other app class's.
    EXPECT_EQ(Eval("String(running.constructor.instances.includes(running)) + App.instances.includes(running) + Container.instances.length"),
              QStringLiteral("truetrue0"));
    EXPECT_EQ(Eval("running.close().then(v => String(v))"), QStringLiteral("true"));
    // The server has no app runner: its own text comes back unchanged.
    EXPECT_TRUE(Message(QStringLiteral("__app.__runOnServer('%1', 'Road.Shop', '{}', true)").arg(id))
                    .contains(QLatin1String("Server does not have installed Quorvane Command!")))
        << Message(QStringLiteral("__app.__runOnServer('%1', 'Road.Shop', '{}', true)").arg(id)).toStdString();
}

} // namespace
