// The app classes on the road to the real server program: an app stored by one session, its module
// fetched by another session's loader when a script starts a new instance with its arguments, the
// instance's run and close, and a run on the server that the server refuses with its own text.
#include "ClientModelE2ESupport.h"
#include "E2ESetUp.h"
#include "v8.Objects.h"
#include "Script.Session.h"
#include "v8.wrappers.part1.Loader.h"

#include "Script.Apps.h"
#include "Script.UI.Views.h"
#include "Script.UI.h"

#include "Client.Applications.h"
#include "Client.Files.h"
#include "Client.Session.h"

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
        if (fEngine) {
            Eval<TVoid>("for (const key of Object.keys(globalThis)) { try { delete globalThis[key]; } catch (e) {} }"
                        "if (typeof gc === 'function') { gc(); gc(); }");
            fModel->ClearApplicationCache();
            fModel->ReleaseUI();
            fModel->_js_context = nullptr;
            for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
            fEngine->Destroy();
            fEngine.reset();
        }
        fApps = nullptr;
        fReader.reset();
        TClientModelE2ETest::TearDown();
    }
    std::unique_ptr<TSession> Folders(TClientSession* AServer, const QString& AName) {
        const QString root = QDir(fHome.path()).canonicalPath() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root + QStringLiteral("Cache/");
        model->fSystemRootDir = root + QStringLiteral("System/");
        model->fAppsRootDir = root + QStringLiteral("System/Apps/");
        QDir().mkpath(model->fAppsRootDir);
        return model;
    }
    // The engine with the product object and the app, UI and view classes, one context, and the
    // public app class of the bootstrap.
    void Start(TSession* ASession) {
        fModel = ASession;
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, ASession);
        TScriptExport exporter(*fEngine, false);
        ExportSessionClasses(exporter);
        ExportAppClasses(exporter);
        ExportUISessionClasses(exporter);
        ExportViewClasses(exporter);
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        ASession->_js_context = fContext;
        fSessionRoot = ASession->fAppsRootDir;
        Eval<TVoid>("globalThis.__App = class __App extends __app { static __descs = []; };"
                    "globalThis.App = class App extends __App {};");
    }
    template <class T = QString> T Eval(const QString& ACode) {
        return fContext->Eval<T>(fSessionRoot + QStringLiteral("road.js"), ACode);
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
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    QString fSessionRoot;
};

TEST_F(ScriptAppsE2ETest, AStoredAppRunsAsANewInstanceWithItsArgumentsAndCloses) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-writer"));
    const std::unique_ptr<TSession> writer = Folders(first.get(), QStringLiteral("writer"));
    TRef<TApplications> stored(new TApplications(writer.get()));
    auto* app = static_cast<TApplication*>(stored->Add());
    app->SetName(QStringLiteral("Road.Shop"));
    app->SetLabel(QStringLiteral("Shop on the road"));
    app->SetKind(QStringLiteral("A"));
    app->Files()->Add(QStringLiteral("index.mjs"),
                      Source(QStringLiteral("index.mjs"),
                             "export class Shop extends App {\n"
                             "  constructor(args) { super(); this.given = args.customer; }\n"
                             "  run() { return Promise.resolve('ran ' + this.given); }\n"
                             "}\n"));
    app->Save();
    const QString id = V2Str(app->GetID());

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
    EXPECT_EQ(Eval("running.close().then(v => String(v))"), QStringLiteral("true"));
    // The server has no app runner: its own text comes back unchanged.
    EXPECT_TRUE(Message(QStringLiteral("__app.__runOnServer('%1', 'Road.Shop', '{}', true)").arg(id))
                    .contains(QLatin1String("Server does not have installed Quorvane Command!")))
        << Message(QStringLiteral("__app.__runOnServer('%1', 'Road.Shop', '{}', true)").arg(id)).toStdString();
}

} // namespace
