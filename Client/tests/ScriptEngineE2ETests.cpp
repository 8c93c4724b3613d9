// The session's script side on the road to the real server program: a real login creates the
// engine, runs the registration pass and bootstraps a context over the generated modules of its
// system classes (the model's container app saved first); a clerk's Session made current by a
// SessionContext is refused what only administrators may do, and logout ends everything.
#include "Client/tests/ClientModelE2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Client/tests/ScriptContextE2ESupport.h"

#include "Client/script/Script.Engine.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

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

class ScriptEngineE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // A model session whose folders lie as the environment lays them out, below one root.
    std::unique_ptr<TSession> Folders(TClientSession* AServer, const QString& AName) {
        const QString root = QDir(fHome.path()).canonicalPath() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        model->fSystemRootDir = root;
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(model->fAppsRootDir);
        model->OnError = [this](int32_t AKind, const QString& AText) { Reports << QString::number(AKind) + u' ' + AText; };
        return model;
    }
    QString SystemAddress() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }

    QTemporaryDir fHome;
    QStringList Reports;
};

TEST_F(ScriptEngineE2ETest, ALoginBootstrapsAndAClerksSessionContextIsRefusedSQL) {
    const TRef<TClientSession> root = Login(QStringLiteral("pc-scripts"));
    const std::unique_ptr<TSession> program = Folders(root.get(), QStringLiteral("root"));
    TSessionScripts& scripts = ScriptContextE2E::StartContext(*program);
    ASSERT_TRUE(scripts.JSContextCreated()) << Reports.join(u'|').toStdString();
    const auto eval = [&scripts, &program](const QString& ACode) {
        return scripts.JSEval<QString>(program->fAppsRootDir + QStringLiteral("road.js"), ACode);
    };
    EXPECT_EQ(eval(QStringLiteral("typeof App + ' ' + typeof Container + ' ' + typeof quorvane")),
              QStringLiteral("function function function"));

    // A wrong password: the server's refusal reaches the script, and nothing is made.
    const QString wrong = eval(QStringLiteral("(() => { try { new Session('%1', 'clerk', 'wrong'); return 'made'; } "
                                              "catch (e) { return e.message; } })()")
                                   .arg(SystemAddress()));
    EXPECT_NE(wrong, QStringLiteral("made"));
    EXPECT_FALSE(wrong.isEmpty());
    eval(QStringLiteral("globalThis.clerk = new Session('%1', 'clerk', '%2'); globalThis.as = new SessionContext(clerk); ''")
             .arg(SystemAddress(), e2e::SClerkPassword));
    EXPECT_EQ(eval(QStringLiteral("String(clerk.isValid)")), QStringLiteral("true"));
    const QString refused = eval(QStringLiteral(
        "(() => { try { executeSQL([], 'select 1 from rdb$database'); return 'ran'; } catch (e) { return e.message; } })()"));
    EXPECT_NE(refused, QStringLiteral("ran"));
    EXPECT_FALSE(refused.isEmpty());
    eval(QStringLiteral("as.close(); as.close(); ''"));
    EXPECT_EQ(scripts.Context()->Session(), program.get());

    // Logout ends the context and the engine.
    program->Clear();
    EXPECT_EQ(program->_js_context, nullptr);
}

} // namespace
