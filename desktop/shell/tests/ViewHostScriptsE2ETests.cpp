// What the start app's scripts meet on the views of a developer's page in an offscreen main window
// logged in to the real server: properties a view cannot carry, a modal show of a view that is no
// dialog, unanswered questions, window handles, the errors of handlers and of host-view libraries.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include <QClipboard>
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

namespace {

// A record form of attributes on a developer's page: a Yes/No row, a text row, a date row and a
// sheet of two pages; "log" has what its handlers saw.
class RecordFormScriptsE2ETest : public DeveloperPageE2ETest {
protected:
    void SetUp() override {
        DeveloperPageE2ETest::SetUp();
        if (HasFatalFailure()) return;
        Eval(QStringLiteral(
            "globalThis.log = [];"
            "globalThis.form = new AttributesView(page); form.align = 5;"
            "globalThis.attrs = new Attributes([\n"
            "  { name: 'yes', label: 'Yes', type: 1 },\n"
            "  { name: 'text', label: 'Text', value: 'Wels' },\n"
            "  { name: 'when', label: 'When', type: 9, value: new Date(2026, 0, 2) },\n"
            "  { name: 'sheet', kind: 2, pages: [\n"
            "    { name: 'one', kind: 1, caption: 'One', attributes: [{ name: 'a1', value: 'x' }, { name: 'a2', value: 'z' }] },\n"
            "    { name: 'two', kind: 1, caption: 'Two', attributes: [{ name: 'b1', value: 'y' }] }] }\n"
            "]);\n"
            "form.source = attrs;\n"
            "form.event('change', e => { log.push(e.name + ' ' + typeof e.value + ' ' + JSON.stringify(e.value)); });\n"
            "page.show(); 0"));
        fForm = dynamic_cast<::TAttributesMask*>(Native(QStringLiteral("form")));
        ASSERT_NE(fForm, nullptr);
        fForm->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fForm->HasFocus(); }, 5000));
    }
    QStringList Log() {
        const QString joined = Eval(QStringLiteral("log.join('|')")).AsString();
        return joined.isEmpty() ? QStringList() : joined.split(u'|');
    }
    // A key as the user presses it: to the form's open editor when it has one.
    void Press(int AKey, Qt::KeyboardModifiers AModifiers = {}, const QString& AText = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fForm;
        QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, AModifiers, AText);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : fForm, &release);
        QCoreApplication::processEvents();
    }
    void Focus(const char* AName) {
        Eval(QStringLiteral("form.focused = '%1'; 0").arg(QLatin1String(AName)));
        QCoreApplication::processEvents();
    }

    ::TAttributesMask* fForm = nullptr;
};

TEST_F(RecordFormScriptsE2ETest, KeysOnTheRowsChangeTheirValuesAsTheUserMeansThem) {
    // A Yes/No row without a value: the focus alone changes nothing; Space changes it to a Boolean.
    Focus("yes");
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'|').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return typeof attrs.get('yes').value;")), QStringLiteral("undefined"));
    Press(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("yes boolean true")});
    Press(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(Log().last(), QStringLiteral("yes boolean false"));

    // Ctrl+Delete on a text row: the change is null.
    Eval(QStringLiteral("log.length = 0; 0"));
    Focus("text");
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("text object null")});

    // Ctrl+A on a row whose editor is closed, then typing: the value is replaced, one change.
    Eval(QStringLiteral("attrs.get('text').value = 'Wels'; log.length = 0; 0"));
    Focus("text");
    Press(Qt::Key_Escape);
    ASSERT_EQ(fForm->ActiveValueEditor(), nullptr);
    Press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    for (const QChar letter : QStringLiteral("Ann")) Press(Qt::Key_A, {}, QString(letter));
    Press(Qt::Key_Return, {}, QStringLiteral("\r"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("text string \"Ann\"")});
    EXPECT_EQ(Script(QStringLiteral("return attrs.get('text').value;")), QStringLiteral("Ann"));

    // Ctrl+C on a focused text row and on a date row, their editors open without a selection.
    for (const auto& [name, text] : {std::pair{"text", "Ann"}, std::pair{"when", "2026-01-02"}}) {
        QApplication::clipboard()->clear();
        Focus(name);
        Press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String(text)) << name;
    }
}

TEST_F(RecordFormScriptsE2ETest, FocusedReadsWhatTheFormFocusesAndEnterGoesOnToTheNextPagesFirstField) {
    Focus("text");
    EXPECT_EQ(Script(QStringLiteral("return form.focused === attrs.get('text');")), QStringLiteral("true"));
    Eval(QStringLiteral("form.focused = ''; 0"));
    EXPECT_EQ(Script(QStringLiteral("return typeof form.focused;")), QStringLiteral("undefined"));
    EXPECT_EQ(fForm->FocusedInfo.View, nullptr);

    // Enter on the last field of the first page: the second page comes up with its first field.
    Focus("a2");
    Press(Qt::Key_Return, {}, QStringLiteral("\r"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Script(QStringLiteral("const f = form.focused; return f && f.name;")) == u"b1"; }, 5000))
        << Script(QStringLiteral("const f = form.focused; return typeof f + ' ' + (f && f.name);")).toStdString();
}

TEST_F(RecordFormScriptsE2ETest, AnAttributesOwnKeyAndButtonHandlersGetTheirEvents) {
    Eval(QStringLiteral(
        "const text = attrs.get('text');\n"
        "text.keyDown(function (e) { log.push(['key', e.keyCode, e.key, e.shift, e.ctrl, e.alt, e.target === text,"
        " e.originalTarget === form, this === text].join(' ')); });\n"
        "text.buttonClick(function (e) { log.push(['button', e.button, typeof e.x, e.ctrl, e.target === form,"
        " e.originalTarget === form, this === text].join(' ')); });\n"
        "form.source = attrs; 0"));
    Focus("text");
    Press(Qt::Key_Escape);
    Eval(QStringLiteral("log.length = 0; 0"));
    Press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Log().isEmpty(); }, 5000));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("key 119 F8 true false false true true true")});

    Eval(QStringLiteral("log.length = 0; 0"));
    TAttributesMask_FieldView* row = fForm->FocusedFieldView();
    ASSERT_NE(row, nullptr);
    // An enabled button of the row, as a click on it runs it.
    TAttributesMask_ButtonInfo* button = nullptr;
    for (const auto& each : row->Buttons())
        if (!button && each->Enabled()) button = each.get();
    ASSERT_NE(button, nullptr);
    button->DoClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Log().isEmpty(); }, 5000));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("button %1 number false true true true").arg(button->Name())});
}

} // namespace
