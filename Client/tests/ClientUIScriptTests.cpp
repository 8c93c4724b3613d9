// Commands and script values of the application model on the real script engine: command objects
// written in script, their functions called with the owner as this and as argument, the refusals
// of bad descriptions, and a promise told apart from a plain object.
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

// Each test gets its own temporary directory, recording server, session and engine, since the
// framework builds a fresh fixture per test. Scripts reach the engine through Eval, and Build
// turns a script description into a command owned by the script object in owner.
class UIScriptTest : public ::testing::Test {
protected:
    // The order matters: the engine takes the session's raw pointer, so the session comes first;
    // classes are exported before the context is made; and the context is stored in the session
    // before the first Eval, which goes through that session.
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        session = std::make_unique<TSession>(server.get());
        fEngine = std::make_unique<Tv8Engine>(
            nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, session.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        session->_js_context = fContext;
        // The same script object is kept twice, as the global owner and in the C++ variant.
        // Scripts can therefore change it by name while commands get it by pointer, and a
        // comparison such as this === owner can hold.
        owner = Eval("globalThis.owner = { n: 2 }; owner");
    }
    // Takes things down against the order of SetUp. The script value goes while the engine still
    // lives, contexts are released before Destroy, and the session goes last because the engine
    // was given its pointer. The check on fEngine covers a SetUp that stopped at its first
    // assertion, after which TearDown still runs.
    void TearDown() override {
        owner = TVariant();
        if (fEngine) {
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        session.reset();
    }
    // The value of a script, as the model receives values from the binding.
    TVariant Eval(const char* ACode) {
        return session->JSEval(QStringLiteral("test.js"), QString::fromUtf8(ACode));
    }
    Tv8Object* Owner() { return UIScript::ObjectOf(owner); }
    // Descriptions are written as ({ ... }): without the parentheses the script parser would take
    // the opening brace for a block and not for an object.
    TRef<TCommand> Build(const char* ACode) {
        return TRef<TCommand>(new TCommand(session.get(), Owner(), Eval(ACode)));
    }
    // Returns an empty string when the command builds, so one comparison covers both outcomes. A
    // command that does build is dropped at once.
    QString Refusal(const char* ACode) {
        try {
            Build(ACode);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    QTemporaryDir fRootDir;
    // Declared before session and so destroyed after it; the session is given a raw pointer from
    // server.get().
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    TVariant owner;
};

TEST_F(UIScriptTest, ACommandsFunctionsSeeTheOwnerAsThisAndAsArgument) {
    Eval("globalThis.labels = 0; globalThis.groups = 0; 'ok'");
    // The members mix forms on purpose: label, visible and command are methods with their own
    // this, group is an arrow function without one, shortcut is plain text and enabled is a number
    // instead of a boolean.
    TRef<TCommand> command =
        Build("({ label(o) { return 'Open ' + (this === owner) + (o === owner) + (++labels); },"
              "   group: () => { ++groups; return 'files'; },"
              "   shortcut: 'Ctrl+O',"
              "   visible(o) { return o.n > 1; },"
              "   enabled: 0,"
              "   command(o) { this.ran = o.n + 40; } })");
    // The text is joined from left to right: 'Open ', then true for each of the two comparisons,
    // then the counter, which is 2 on this second call.
    EXPECT_EQ(command->Label(), QStringLiteral("Open truetrue2")) << "asked at construction and again now";
    EXPECT_EQ(command->Group(), QStringLiteral("files"));
    EXPECT_EQ(command->Shortcut(), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(Eval("groups").AsInteger(), 1) << "a group function runs once";
    EXPECT_TRUE(command->IsVisible());
    // With n at 2 the test o.n > 1 held; with 1 it fails, so a result kept from the first call
    // would show here.
    Eval("owner.n = 1; 'ok'");
    EXPECT_FALSE(command->IsVisible()) << "asked at every call";
    EXPECT_FALSE(command->IsEnabled());
    EXPECT_FALSE(command->IsChecked());
    // The function reads n through its argument and writes ran through this. n is 1 by now, so 1 +
    // 40 gives 41, found on the one owner object.
    command->Execute();
    EXPECT_EQ(Eval("owner.ran").AsInteger(), 41);
    // The command is let go before the collection, so the collector runs after its hold on the
    // script functions has ended.
    command = nullptr;
    Eval("gc(); 'ok'");
}

TEST_F(UIScriptTest, AnAsyncCommandIsWaitedForOrReportsThroughItsCallbacks) {
    // The await puts the rest of the body off until after the call has returned its promise. Both
    // the saved flag and the error therefore come later, the error as a rejection and not as a
    // direct throw.
    TRef<TCommand> command = Build("({ label: 'Save', async command(o) { await null; if (o.fail) throw new "
                                   "Error('cannot save'); o.saved = true; } })");
    command->Execute();
    EXPECT_TRUE(Eval("owner.saved === true").AsBoolean()) << "waited for the promise";
    Eval("owner.fail = true; 'ok'");
    try {
        // Reached when Execute returns without raising; it records a failure but lets the rest of
        // the test run.
        command->Execute();
        ADD_FAILURE() << "a rejection is raised when waiting";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cannot save"))) << e.Message().toStdString();
    }
    QString failure;
    bool succeeded = false;
    // An error callback that handles the failure takes it; nothing is raised then.
    command->Execute([&] { succeeded = true; },
                     [&](TErrorData* AError) {
                         // The UTF-16 text is copied into a QString, so it can be read after the
                         // callback has ended.
                         failure = QString::fromUtf16(AError->_error);
                         AError->_handled = true;
                     });
    // The promise settles while later scripts run, so small scripts are evaluated until the
    // callback has written its text. The limit of 100 turns a callback that never comes into a
    // failed expectation, not a hang.
    for (int32_t i = 0; i < 100 && failure.isEmpty(); ++i)
        Eval("'tick'");
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(failure.contains(QStringLiteral("cannot save"))) << failure.toStdString();

    // saved is still true from the first run and must be cleared, or the last expectation would
    // pass without the function having run.
    Eval("owner.fail = false; owner.saved = false; 'ok'");
    failure.clear();
    command->Execute([&] { succeeded = true; },
                     [&](TErrorData* AError) { failure = QString::fromUtf16(AError->_error); });
    for (int32_t i = 0; i < 100 && !succeeded; ++i)
        Eval("'tick'");
    EXPECT_TRUE(succeeded) << failure.toStdString();
    EXPECT_TRUE(Eval("owner.saved === true").AsBoolean());
}

TEST_F(UIScriptTest, BadDescriptionsAreRefusedWithTheirMessages) {
    EXPECT_EQ(Refusal("({ label: 'Open' })"), QStringLiteral("Command.command property must be a function!"));
    EXPECT_EQ(Refusal("({ label: 'Open', command: 'run' })"),
              QStringLiteral("Command.command property must be a function!"));
    EXPECT_EQ(Refusal("({})"), QString());
    EXPECT_EQ(Refusal("({ commands() { return []; } })"),
              QStringLiteral("Command.commands property cannot be a function!"));
    EXPECT_EQ(Refusal("({ label: 'Menu', commands: { label: 'x' } })"), TCommand::SNotAnArray);
    // The label function is called during construction, so its error comes out of the constructor.
    // A part of the message is compared, which leaves room for text around it.
    EXPECT_TRUE(Refusal("({ label() { throw new Error('no label'); }, command() {} })")
                    .contains(QStringLiteral("no label")));

    // Positions are kept: the number 5 becomes an empty reference at index 1 instead of being
    // skipped, and the entry with an empty label and no function is still built.
    const TCommandArray commands = TCommand::FromArray(
        session.get(), Owner(), Eval("[{ label: 'New', command() {} }, 5, { label: '' }]"));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0]->Label(), QStringLiteral("New"));
    EXPECT_FALSE(commands[1]);
    EXPECT_TRUE(commands[2]);
    EXPECT_TRUE(TCommand::FromArray(session.get(), Owner(), Eval("null")).empty());
    EXPECT_TRUE(TCommand::FromArray(session.get(), Owner(), Eval("undefined")).empty());
    try {
        // A length property does not make an object an array, while null and undefined above count
        // as an empty list.
        TCommand::FromArray(session.get(), Owner(), Eval("({ length: 1 })"));
        ADD_FAILURE() << "an object is no array";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("commans handler must return array of { Label: <text>, Icon: <icon>, "
                                 "Command: <function> } objects."));
    }

    // Sub-commands from script, owned by the same owner.
    TRef<TCommand> menu =
        Build("({ label: 'Menu', commands: [{ label: 'Child', command() { this.child = true; } }] })");
    ASSERT_EQ(menu->Commands().size(), 1u);
    // The child was given no owner of its own; its this is the owner passed to the menu, so the
    // flag appears on owner.
    menu->Commands()[0]->Execute();
    EXPECT_TRUE(Eval("owner.child === true").AsBoolean());
}

TEST_F(UIScriptTest, APromiseIsToldApartFromAPlainObject) {
    // plain has a member called then that is a number, so a test that looked just for that name
    // would take it for a promise.
    const TVariant holder = Eval("({ promise: Promise.resolve(1), plain: { then: 1 }, fn() {} })");
    Tv8Object* object = UIScript::ObjectOf(holder);
    // Stops the test here if the script gave no object, since the pointer is used for the reads
    // below.
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(UIScript::IsPromise(ScriptBinding()->Get(object, QStringLiteral("promise"))));
    EXPECT_FALSE(UIScript::IsPromise(ScriptBinding()->Get(object, QStringLiteral("plain"))));
    EXPECT_FALSE(UIScript::IsPromise(holder));
    EXPECT_FALSE(UIScript::IsPromise(TVariant(5)));
}

} // namespace
