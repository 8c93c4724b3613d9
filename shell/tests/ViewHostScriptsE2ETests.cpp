// What the start app's scripts meet on the views of a developer's page in an offscreen main window
// logged in to the real server: properties a view cannot carry, a modal show of a view that is no
// dialog, unanswered questions, window handles, the errors of handlers and of host-view libraries.
#include "shell/tests/CalvenorE2ESupport.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace CalvenorE2E;

namespace {

using ViewHostScriptsE2ETest = DeveloperPageE2ETest;

TEST_F(ViewHostScriptsE2ETest, ViewsTellTheScriptWhatTheyCannotDoAndWhatTheyAre) {
    // An image has no frame: setting its border raises, and so for every value.
    for (const char* value : {"true", "false"})
        EXPECT_EQ(Script(QStringLiteral("new ImageView(page).border = %1; return 'set';").arg(QLatin1String(value))),
                  QStringLiteral("failed: Border property is not available!"));
    EXPECT_EQ(Script(QStringLiteral("const p = new PanelView(page); p.border = false; return p.border;")),
              QStringLiteral("false"));

    // A modal show of a view that is no dialog names the view's own class.
    for (const char* name : {"TextView", "ImageView"}) {
        Script(QStringLiteral("new %1(deskApp).showModal(); return '';").arg(QLatin1String(name)));
        const QString warning =
            QStringLiteral("Use %1.show() instead of showModal(). Method showModal() is reserved for DialogView.")
                .arg(QLatin1String(name));
        // The show runs behind the script's step.
        EXPECT_TRUE(QTest::qWaitFor([&] { return RowCount(warning) == 1; }, 5000)) << Rows().join(u'\n').toStdString();
    }
    EXPECT_EQ(RowCount(QStringLiteral("Use PageView.show()")), 0);

    // A question closed without an answer is null to the script.
    OnModal([](QWidget* AModal) { static_cast<QDialog*>(AModal)->reject(); });
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify(UI.prompt('Name', 'ann'))")).AsString(), QStringLiteral("null"));
    OnModal([](QWidget* AModal) { static_cast<QDialog*>(AModal)->accept(); });
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify(UI.prompt('Name', 'ann'))")).AsString(), QStringLiteral("\"ann\""));

    // Window handles are numbers, as declared.
    EXPECT_EQ(Script(QStringLiteral("return [typeof UI.hwnd, typeof page.hwnd, typeof new TextView(page).hwnd].join();")),
              QStringLiteral("number,number,number"));
    EXPECT_EQ(Script(QStringLiteral("return page.hwnd > 0 && Number.isInteger(page.hwnd);")), QStringLiteral("true"));
}

TEST_F(ViewHostScriptsE2ETest, AHandlersErrorIsItsMessageAndAPromisedContextMenuShowsNone) {
    Eval(QStringLiteral("globalThis.edit = new TextEditView(page); globalThis.box = new ScrollableView(page);"
                        "box.width = 200; box.height = 100;"
                        "edit.event('change', e => { throw new Error('change failed'); });"
                        "box.click(e => { throw new TypeError('click failed'); }); 0"));
    fHost->OnView_Change(Widget(QStringLiteral("edit")));
    fHost->OnView_Click(Widget(QStringLiteral("box")));
    EXPECT_GE(RowCount(QStringLiteral("change failed")), 1);
    EXPECT_GE(RowCount(QStringLiteral("click failed")), 1);
    for (const QString& row : Rows())
        EXPECT_FALSE(row.contains(QLatin1String("Uncaught")) || row.contains(QLatin1String("Error: ")))
            << row.toStdString();

    // The engine's forms of a thrown error, and texts that only look like one.
    const struct {
        const char* Text;
        const char* Shown;
    } texts[] = {
        {"Uncaught Error: failed", "failed"},
        {"Uncaught TypeError: x is not a function", "x is not a function"},
        {"Uncaught plain text", "plain text"},
        {"Uncaught Error: Error: twice", "Error: twice"},
        {"Error: a script's own line", "Error: a script's own line"},
        {"Uncaught", "Uncaught"},
    };
    for (const auto& text : texts)
        EXPECT_EQ(TMessagesView::ScriptMessage(QLatin1String(text.Text)), QLatin1String(text.Shown)) << text.Text;

    // A handler that answers with a promise (an async function) gets no menu and says why; a
    // plain handler's menu shows.
    QMenu* menu = fHost->ContextMenu();
    QWidget* box = Widget(QStringLiteral("box"));
    const auto request = [&] {
        menu->hide();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), box->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(box, &event);
        QCoreApplication::processEvents();
    };
    for (const char* handler : {"async e => [{ label: 'Later', command() {} }]",
                                "e => Promise.resolve([{ label: 'Later', command() {} }])"}) {
        Eval(QStringLiteral("box.contextMenu(%1); 0").arg(QLatin1String(handler)));
        const qsizetype before = RowCount(QStringLiteral("contextMenu handler cannot return a promise."));
        request();
        EXPECT_TRUE(menu->actions().isEmpty()) << handler;
        EXPECT_FALSE(menu->isVisible()) << handler;
        EXPECT_EQ(RowCount(QStringLiteral("contextMenu handler cannot return a promise.")), before + 1) << handler;
    }
    Eval(QStringLiteral("box.contextMenu(e => [{ label: 'Now', command() {} }]); 0"));
    request();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Now"));
    menu->hide();
}

TEST_F(ViewHostScriptsE2ETest, AHostViewsLibraryThatCannotServeItRaisesItsTextToTheScript) {
    const struct {
        const char* Library;
        QString Text;
    } libraries[] = {
        {"hostview.noevent", QStringLiteral("Library hostview.noevent does not have HostViewEvent(handle, method, "
                                            "...args) method!")},
        {"hostview.nosuch", QStringLiteral("Library hostview.nosuch.so or hostview.nosuch.x64.so) does not exists!")},
    };
    for (const auto& library : libraries) {
        EXPECT_EQ(Eval(QStringLiteral("(() => { try { new View('%1', 'TestView', page); return 'made'; }"
                                      " catch (e) { return (e instanceof Error) + ' ' + e.message; } })()")
                           .arg(QLatin1String(library.Library)))
                      .AsString(),
                  QStringLiteral("true ") + library.Text);
        EXPECT_EQ(RowCount(library.Text), 0) << "the script has it, not the messages";
    }
    // The page has no child left over from the refused views; a library that serves its view makes it.
    EXPECT_EQ(Script(QStringLiteral("return page.children.length;")), QStringLiteral("0"));
    EXPECT_EQ(Script(QStringLiteral("new View('hostview.recorder', 'TestView', page); return page.children.length;")),
              QStringLiteral("1"));
}

} // namespace
