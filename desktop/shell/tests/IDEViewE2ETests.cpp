// An app script's "IDEView" on the real engine in the desktop's main window: the view host makes
// the IDE window with the session's client, answers its calls before any source, and relays the
// window's debugger events to the script view.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "desktop/ui/ide/UI.js.ide.window.h"

using namespace CalvenorE2E;

namespace {

class IDEViewE2ETest : public ViewHostE2ETest {};

TEST_F(IDEViewE2ETest, TheViewIsAnIDEWindowThatAnswersBeforeAnySourceAndTellsItsEvents) {
    TMainViewHost* host = OpenAs(true);
    ASSERT_NE(host, nullptr);
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.ide = new IDEView(page);"
                        "globalThis.told = []; for (const name of ['resumed', 'paused', 'stopped'])"
                        " ide[name](() => told.push(name));"));
    auto* ide = dynamic_cast<TIDEWindow*>(Native(QStringLiteral("ide")));
    ASSERT_NE(ide, nullptr);
    EXPECT_EQ(ide->yrClient(), fWindow->yrClient());
    EXPECT_TRUE(Eval(QStringLiteral("ide.activeApp === undefined")).AsBoolean());
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify([ide.active, ide.busy, ide.isPaused, ide.modified])")).AsString(),
              QStringLiteral("[false,false,false,false]"));
    // Commands without a session or an app do nothing.
    Eval(QStringLiteral("ide.pause(); ide.stepOver(); ide.save(); ide.modify(); ide.toggleBreakpoint();"));
    EXPECT_EQ(ide->EditorCount(), 0);
    ide->OnResumed(ide);
    ide->OnPaused(ide);
    ide->OnStopped(ide);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Eval(QStringLiteral("told.join()")).AsString() == QStringLiteral("resumed,paused,stopped"); }, 5000));
}

} // namespace
