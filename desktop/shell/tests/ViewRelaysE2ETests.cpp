// The view host's event relays on the real engine: handlers of views the start app's scripts make in
// an offscreen main window logged in to the real server. Native events come from QTest where a
// control of the host raises them, and straight from the relay where a later control will (drops,
// the record form's last row); a records view over the session's apps.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Button.h"
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.Applications.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>

using namespace CalvenorE2E;

namespace {

// A developer's page of the start app with a log the handlers write to.
class ViewRelaysE2ETest : public DeveloperPageE2ETest {
protected:
    void SetUp() override {
        DeveloperPageE2ETest::SetUp();
        if (HasFatalFailure()) return;
        Eval(QStringLiteral("globalThis.log = []"));
    }
    QStringList Log() {
        const QString joined = Eval(QStringLiteral("log.join('|')")).AsString();
        return joined.isEmpty() ? QStringList() : joined.split(u'|');
    }
    void ClearLog() { Eval(QStringLiteral("log.length = 0")); }
    // A click where the cursor is, as a user's.
    static void ClickAt(QWidget* AControl, QPoint AAt) {
        QCursor::setPos(AControl->mapToGlobal(AAt));
        QTest::mouseClick(AControl, Qt::LeftButton, {}, AAt);
    }
};

TEST_F(ViewRelaysE2ETest, EventsReachTheirViewScaledOnceTheHandlerExistsAndNotInDesignMode) {
    fHost->SetScaleFactor(1.5f);
    Eval(QStringLiteral("globalThis.box = new ScrollableView(page); box.width = 300; box.height = 100;"
                        "box.click(e => { log.push('click ' + e.x + ',' + e.y); });"
                        "box.resize(e => { log.push('resize'); });"
                        "box.contextMenu(e => { log.push('menu ' + e.x); return []; }); 0"));
    QWidget* box = Widget(QStringLiteral("box"));
    ASSERT_NE(box, nullptr);

    // Controls the host did not make raise nothing and do not fail.
    TContainerView unlinked;
    QWidget plain;
    fHost->OnView_Click(&unlinked);
    fHost->OnView_Change(&plain);
    fHost->OnView_Resize(&unlinked);
    bool handled = false;
    fHost->OnView_ContextMenu(&plain, QPoint(), handled);
    EXPECT_FALSE(handled);

    // A click 150 pixels in at 150 % is at 100 units.
    ClearLog();
    ClickAt(box, QPoint(150, 30));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("click 100,20")});

    // In design mode neither mouse nor resize reach the script; the context menu still does.
    DesignerOf(Native(QStringLiteral("box")))->SetDesignMode(true);
    ClearLog();
    ClickAt(box, QPoint(150, 30));
    box->resize(box->width() + 30, box->height());
    handled = false;
    fHost->OnView_ContextMenu(box, QPoint(30, 3), handled);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("menu 20")});
    EXPECT_TRUE(handled);
    DesignerOf(Native(QStringLiteral("box")))->SetDesignMode(false);
    ClearLog();
    box->resize(box->width() + 30, box->height());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("resize")});

    // A link's handler gets the link text itself.
    Eval(QStringLiteral("globalThis.link = new LinkView(page);"
                        "link.event('link', t => { log.push(typeof t + ' ' + t); }); 0"));
    ClearLog();
    fHost->OnView_LinkClick(Widget(QStringLiteral("link")), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("string https://example.org/a")});
    // A Markdown view's likewise.
    Eval(QStringLiteral("globalThis.md = new MarkdownView(page);"
                        "md.event('link', t => { log.push('md ' + t); }); 0"));
    ClearLog();
    fHost->OnMarkdownView_LinkClick(Widget(QStringLiteral("md")), QStringLiteral("#usage"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("md #usage")});

    // A slider's change carries its position; without a client the event object cannot be made.
    Eval(QStringLiteral("globalThis.slider = new SliderView(page);"
                        "slider.event('change', e => { log.push('pos ' + e.position + ' ' + (e.target === slider)); }); 0"));
    ClearLog();
    static_cast<QSlider*>(Widget(QStringLiteral("slider")))->setValue(7);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("pos 7 true")});
    fHost->Initialize(nullptr);
    static_cast<QSlider*>(Widget(QStringLiteral("slider")))->setValue(8);
    fHost->Initialize(fWindow->yrClient());
    EXPECT_TRUE(Rows().filter(QStringLiteral("Cannot create V8Event without JSContext!")).size() == 1)
        << Rows().join(u'\n').toStdString();
}

TEST_F(ViewRelaysE2ETest, APressItsReleaseAndTheClickReachTheirHandlersAtTheirOwnPoints) {
    fHost->SetScaleFactor(2.0f);
    Eval(QStringLiteral("globalThis.box = new ScrollableView(page); box.width = 300; box.height = 100;"
                        "box.mouseDown(e => { log.push('down ' + e.x + ',' + e.y + ' ' + e.left); });"
                        "box.mouseUp(e => { log.push('up ' + e.x + ',' + e.y); });"
                        "box.click(e => { log.push('click ' + e.x + ',' + e.y + ' ' + (e.target === box)); }); 0"));
    QWidget* box = Widget(QStringLiteral("box"));
    ASSERT_NE(box, nullptr);
    // The press and the release at their own points; the click where the cursor is.
    ClearLog();
    QCursor::setPos(box->mapToGlobal(QPoint(60, 30)));
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("down 20,10 true"), QStringLiteral("up 30,15"),
                                  QStringLiteral("click 30,15 true")}));
    // The press's object is made once and filled again; a handler that kept it sees no view in it
    // after its firing. (The kept objects go with the view's UI: held longer, they kept the whole
    // script context alive, and with it every view, to the end of the program.)
    Eval(QStringLiteral("box.mouseDown(e => { globalThis.kept = e; log.push('down ' + e.x); }); 0"));
    ClearLog();
    ClickAt(box, QPoint(80, 40));
    ClickAt(box, QPoint(100, 40));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("down 40"), QStringLiteral("up 40,20"), QStringLiteral("click 40,20 true"),
                                  QStringLiteral("down 50"), QStringLiteral("up 50,20"),
                                  QStringLiteral("click 50,20 true")}));
    EXPECT_EQ(Eval(QStringLiteral("String(kept.target) + ' ' + kept.x")).AsString(), QStringLiteral("undefined 50"));
}

TEST_F(ViewRelaysE2ETest, ErrorsAreWrittenByTheRoadsTheirEventReports) {
    Eval(QStringLiteral("globalThis.edit = new TextEditView(page); globalThis.box = new ScrollableView(page);"
                        "globalThis.later = (text) => new Promise((_, reject) => setTimeout(() => reject(new Error(text)), 30));"
                        "edit.event('change', e => { throw new Error('change now'); });"
                        "box.click(e => { throw new Error('click now'); }); 0"));
    // Thrown before returning: "change" writes it once (its guard), "click" twice (its failure
    // callback and its guard).
    fHost->OnView_Change(Widget(QStringLiteral("edit")));
    fHost->OnView_Click(Widget(QStringLiteral("box")));
    EXPECT_EQ(RowCount(QStringLiteral("change now")), 1);
    EXPECT_EQ(RowCount(QStringLiteral("click now")), 2);

    // Rejected later: "change" writes nothing, "click" once.
    Eval(QStringLiteral("edit.event('change', e => later('change later'));"
                        "box.click(e => later('click later')); 0"));
    fHost->OnView_Change(Widget(QStringLiteral("edit")));
    fHost->OnView_Click(Widget(QStringLiteral("box")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowCount(QStringLiteral("click later")) == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(RowCount(QStringLiteral("click later")), 1);
    EXPECT_EQ(RowCount(QStringLiteral("change later")), 0) << Rows().join(u'\n').toStdString();

    // A tab view's "changing" cannot stop the switch; its event names the next page.
    Eval(QStringLiteral("globalThis.tabs = new TabView(page); globalThis.t1 = new ScrollableView(tabs);"
                        "globalThis.t2 = new ScrollableView(tabs);"
                        "tabs.event('changing', e => { log.push('changing ' + (e.next === t2)); e.cancel = true; return false; });"
                        "tabs.event('change', e => { log.push('change'); }); 0"));
    auto* tabs = static_cast<TTabView*>(Widget(QStringLiteral("tabs")));
    tabs->SetActivePageIndex(0);
    ClearLog();
    tabs->SetActivePageIndex(1);
    EXPECT_EQ(tabs->ActivePage(), Widget(QStringLiteral("t2")));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("changing true"), QStringLiteral("change")}));
}

TEST_F(ViewRelaysE2ETest, ContextMenusShowTheCommandsOfTheViewAsItemsAndRunThem) {
    Eval(QStringLiteral("globalThis.box = new ScrollableView(page); box.width = 200; box.height = 100; 0"));
    QWidget* box = Widget(QStringLiteral("box"));
    QMenu* menu = fHost->ContextMenu();

    // No handler, no parent's and no app's commands: no menu, and the control's own stays away.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    int own = 0;
    QObject::connect(box, &QWidget::customContextMenuRequested, box, [&] { ++own; });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), box->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(box, &request);
    EXPECT_EQ(own, 0);
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->isVisible());

    Eval(QStringLiteral(
        "box.contextMenu(e => [\n"
        "  { label: 'Parent', commands: [{ label: 'Child', command() { log.push('child ' + (this === box)); } }] },\n"
        "  null,\n"
        "  { label: 'Off', enabled: false, commands: [{ label: 'Inner', command() {} }] },\n"
        "  { label: 'Hidden', visible: false, command() {} },\n"
        "  { label: 'New', shortcut: 'Ctrl+Shift+N', checked: true, command() { log.push('new'); } },\n"
        "  { label: 'Odd', shortcut: 'no such keys', command() {} },\n"
        "]); 0"));
    bool handled = false;
    fHost->OnView_ContextMenu(box, QPoint(10, 10), handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(menu->isVisible());
    QStringList captions;
    for (QAction* item : menu->actions())
        captions << item->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Parent"), QStringLiteral("-"), QStringLiteral("Off"),
                                     QStringLiteral("Hidden"), QStringLiteral("New"), QStringLiteral("Odd")}));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[1]->isSeparator());
    ASSERT_NE(items[0]->menu(), nullptr) << "a sub-menu";
    EXPECT_EQ(items[0]->menu()->actions().value(0)->text(), QStringLiteral("Child"));
    EXPECT_FALSE(items[2]->isEnabled());
    ASSERT_NE(items[2]->menu(), nullptr) << "built under a disabled item too";
    EXPECT_EQ(items[2]->menu()->actions().value(0)->text(), QStringLiteral("Inner"));
    EXPECT_EQ(items[4]->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Shift+N"));
    EXPECT_TRUE(items[4]->isChecked());
    EXPECT_TRUE(items[5]->shortcut().isEmpty());
    EXPECT_EQ(fHost->ContextMenuCommands().size(), 6u);

    // A click runs the command with its view as this; the parent item runs nothing.
    ClearLog();
    items[0]->trigger();
    items[0]->menu()->actions().value(0)->trigger();
    EXPECT_EQ(Log(), QStringList{QStringLiteral("child true")});
    EXPECT_TRUE(fHost->ContextMenuCommands().empty()) << "cleared when the command completed";
    menu->hide();

    // A command that fails as it starts: a box with its message and OK.
    Eval(QStringLiteral("box.contextMenu(e => [{ label: 'Bad', command() { throw new Error('cannot start'); } }]); 0"));
    fHost->OnView_ContextMenu(box, QPoint(10, 10), handled);
    ASSERT_EQ(menu->actions().size(), 1);
    QString shown, button;
    OnModal([&](QWidget* AModal) {
        auto* box = qobject_cast<TMessageDialog*>(AModal);
        if (!box) return;
        shown = box->MessageLabel()->text();
        button = box->Buttons().value(0)->text();
        box->Buttons().value(0)->click();
    });
    menu->actions().value(0)->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("cannot start"))) << shown.toStdString();
    EXPECT_EQ(button, QStringLiteral("OK"));
    menu->hide();

    // A promise or a result that is no array: its message is a row and no menu shows.
    Eval(QStringLiteral("box.contextMenu(e => ({ then(resolve) { resolve([]); } })); 0"));
    fHost->OnView_ContextMenu(box, QPoint(10, 10), handled);
    EXPECT_TRUE(HasRow(QStringLiteral("contextMenu handler cannot return a promise.")));
    EXPECT_FALSE(menu->isVisible());
    Eval(QStringLiteral("box.contextMenu(e => 42); 0"));
    fHost->OnView_ContextMenu(box, QPoint(10, 10), handled);
    EXPECT_TRUE(HasRow(QStringLiteral("commans handler must return array of { Label: <text>, Icon: <icon>, Command: "
                                      "<function> } objects.")));
    EXPECT_FALSE(menu->isVisible());

    // A control's own menu: the script's commands follow its items.
    Eval(QStringLiteral("box.contextMenu(e => [{ label: 'Script', command() { log.push('script'); } }]); 0"));
    QMenu ownMenu;
    ownMenu.addAction(QStringLiteral("Own"));
    fHost->OnFilesMask_ContextMenu(box, &ownMenu);
    ASSERT_EQ(ownMenu.actions().size(), 2);
    EXPECT_EQ(ownMenu.actions()[0]->text(), QStringLiteral("Own"));
    EXPECT_EQ(ownMenu.actions()[1]->text(), QStringLiteral("Script"));
    ClearLog();
    ownMenu.actions()[1]->trigger();
    EXPECT_EQ(Log(), QStringList{QStringLiteral("script")});
}

TEST_F(ViewRelaysE2ETest, AButtonsDropDownPartAsksForItsCommandsAndOpensTheirMenu) {
    Eval(QStringLiteral("globalThis.button = new Button(page); button.width = 120; button.height = 30;"
                        "globalThis.answer = [{ label: 'One', command() { log.push('one'); } }];"
                        "button.click(e => { log.push('click'); });"
                        "button.dropDownMenu(e => { log.push('asked'); return answer; }); 0"));
    auto* button = dynamic_cast<TButton*>(Native(QStringLiteral("button")));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->EnableDropDown());
    const QRect part = button->GetDropDownRect();
    EXPECT_EQ(part.width(), fHost->ScaleValue(24));

    // A click in the part opens the menu and is no click; elsewhere it is.
    ClearLog();
    ClickAt(button, part.center());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("asked")});
    ASSERT_NE(button->DropDownMenu(), nullptr);
    EXPECT_TRUE(button->DropDownMenu()->isVisible());
    button->DropDownMenu()->actions().value(0)->trigger();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("asked"), QStringLiteral("one")}));
    button->DropDownMenu()->hide();
    ClearLog();
    ClickAt(button, QPoint(10, 15));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("click")});

    // An empty answer opens nothing; Ctrl+Down asks too; an answer that is no array is none.
    Eval(QStringLiteral("answer = []; 0"));
    ClearLog();
    ClickAt(button, part.center());
    EXPECT_FALSE(button->DropDownMenu()->isVisible());
    QTest::keyClick(button, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("asked"), QStringLiteral("asked")}));
    int answered = 0;
    fHost->OnButtonView_DropDown(button, TAsyncHandler<TCommandArray>::New([&](const TCommandArray&) { ++answered; }));
    EXPECT_EQ(answered, 1) << "an empty array is an answer";
    Eval(QStringLiteral("answer = 'no'; 0"));
    fHost->OnButtonView_DropDown(button, TAsyncHandler<TCommandArray>::New([&](const TCommandArray&) { ++answered; }));
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(HasRow(QStringLiteral("commans handler must return array")));

    // Off, the part is an ordinary part of the button.
    Eval(QStringLiteral("button.dropDownMenu(null); 0"));
    EXPECT_FALSE(button->EnableDropDown());
    ClearLog();
    ClickAt(button, part.center());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("click")});
}

TEST_F(ViewRelaysE2ETest, KeysGoToTheAppsFirstAndAHandledKeyNeverReachesTheControl) {
    Eval(QStringLiteral(
        "globalThis.edit = new TextEditView(page);"
        "edit.keyDown(e => { log.push('view ' + e.key); });"
        "deskApp.keyDown(e => {\n"
        "  log.push('app ' + e.keyCode + ' ' + e.key);\n"
        "  if (e.keyCode === 116 || e.key === 'q') e.handled = true;\n"
        "  if (e.key === 'w')\n"
        "    return new Promise(r => setTimeout(r, 30)).then(() => { e.handled = true; log.push('settled w'); });\n"
        "}); 0"));
    auto* edit = static_cast<QLineEdit*>(Widget(QStringLiteral("edit")));
    fWindow->activateWindow();
    edit->setFocus();

    // Handled at once: neither the key nor its character reaches the control or its view.
    ClearLog();
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("app 116 F5"), QStringLiteral("app 81 q")}));
    EXPECT_EQ(edit->text(), QString());

    // Handled only after a timer: the key arrives.
    ClearLog();
    QTest::keyClick(edit, Qt::Key_W);
    EXPECT_EQ(edit->text(), QStringLiteral("w"));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("app 87 w"), QStringLiteral("view w")}));
    // The handler's promise settles: nothing of the call is left waiting when the test ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log().contains(QStringLiteral("settled w")); }, 5000)) << Log().join(u'|').toStdString();

    // In design mode the view is not asked, the app still is.
    DesignerOf(Native(QStringLiteral("edit")))->SetDesignMode(true);
    ClearLog();
    QTest::keyClick(edit, Qt::Key_E);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("app 69 e")});
    DesignerOf(Native(QStringLiteral("edit")))->SetDesignMode(false);

    // Page switching: one page switches nothing; of three, Ctrl+Tab wraps to the first and
    // Ctrl+Shift+Tab back to the last; Ctrl+Alt+Tab and a consumed Tab switch nothing.
    TPageControlEx* pages = fHost->PageControl();
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->ActivePage(), Widget(QStringLiteral("page")));
    Eval(QStringLiteral("globalThis.second = new PageView(deskApp); globalThis.third = new PageView(deskApp);"
                        "globalThis.onThird = new TextEditView(third); 0"));
    ASSERT_EQ(pages->PageCount(), 3);
    ASSERT_EQ(pages->ActivePageIndex(), 2);
    QWidget* onThird = Widget(QStringLiteral("onThird"));
    QTest::keyClick(onThird, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->ActivePageIndex(), 2);
    QTest::keyClick(onThird, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(pages->ActivePageIndex(), 2);
    Eval(QStringLiteral("deskApp.keyDown(e => { if (e.keyCode === 9) e.handled = true; }); 0"));
    QTest::keyClick(onThird, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->ActivePageIndex(), 2);
}

// Every press is previewed once: a key the control inside passed on to its parents, and the next
// key that goes to one of those parents itself (as after an editor of a record form closes on
// Return and the form takes the focus back), each reach the app.
TEST_F(ViewRelaysE2ETest, APressAtTheParentOfTheLastPressesControlReachesTheApp) {
    Eval(QStringLiteral("globalThis.box = new ScrollableView(page); globalThis.inner = new TextEditView(box);"
                        "deskApp.keyDown(e => { log.push('app ' + e.key); }); 0"));
    QWidget* box = Widget(QStringLiteral("box"));
    QWidget* inner = Widget(QStringLiteral("inner"));
    fWindow->activateWindow();
    inner->setFocus();
    ClearLog();
    QTest::keyClick(inner, Qt::Key_F9);
    QTest::keyClick(box, Qt::Key_F9);
    QTest::keyClick(box, Qt::Key_F8);
    QTest::keyClick(inner, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_F9);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("app F9"), QStringLiteral("app F9"), QStringLiteral("app F8"),
                                  QStringLiteral("app Enter"), QStringLiteral("app F9")}));
}

// The focused button clicks once for Return and once for Space (as it comes up again), and keys
// pressed after its click still reach the app.
TEST_F(ViewRelaysE2ETest, ReturnAndSpaceClickTheFocusedButtonOnceAndLaterKeysReachTheApp) {
    Eval(QStringLiteral("globalThis.button = new Button(page); button.click(() => { log.push('click'); });"
                        "deskApp.keyDown(e => { log.push('app ' + e.key); }); 0"));
    QWidget* button = Widget(QStringLiteral("button"));
    fWindow->activateWindow();
    ASSERT_EQ(Script(QStringLiteral("button.focus(); return 'focused';")), QStringLiteral("focused"));
    ClearLog();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_F9);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("app Enter"), QStringLiteral("click"), QStringLiteral("app  "),
                                  QStringLiteral("click"), QStringLiteral("app F9")}));
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// A compound control takes the focus in its part that takes it; a disabled or hidden one refuses
// it with the host's text.
TEST_F(ViewRelaysE2ETest, FocusGoesIntoACompoundControlAndIsRefusedByADisabledOrHiddenOne) {
    fWindow->activateWindow();
    const QString refused = QStringLiteral("Cannot focus a disabled or invisible window");
    const struct {
        const char* Make;
        const char* Name;
        bool Takes;
    } rows[] = {
        {"new FilesView(page)", "files", true},
        {"new CodeView(page)", "code", true},
        {"new RecordsView(page)", "records", true},
        {"new TextEditView(page)", "edit", true},
        {"(() => { const v = new RecordsView(page); v.enabled = false; return v; })()", "disabledRecords", false},
        {"(() => { const v = new CodeView(page); v.visible = false; return v; })()", "hiddenCode", false},
    };
    for (const auto& row : rows) {
        const QString name = QLatin1String(row.Name);
        Eval(QStringLiteral("globalThis.%1 = %2; 0").arg(name, QLatin1String(row.Make)));
        QWidget* control = Widget(name);
        ASSERT_NE(control, nullptr) << row.Make;
        const QString answer = Eval(QStringLiteral("try { %1.focus(); 'focused' } catch (e) { e.message }").arg(name)).AsString();
        EXPECT_EQ(answer, row.Takes ? QStringLiteral("focused") : refused) << row.Make;
        if (!row.Takes) continue;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && (focused == control || control->isAncestorOf(focused)))
            << row.Make << " " << (focused ? focused->metaObject()->className() : "no focus");
    }
}

TEST_F(ViewRelaysE2ETest, ControlsGetTheScriptsAnswers) {
    Eval(QStringLiteral("globalThis.box = new ScrollableView(page);"
                        "globalThis.form = new AttributesView(page); 0"));
    QWidget* box = Widget(QStringLiteral("box"));
    struct TAnswer {
        int Started = 0;
        QList<bool> Answers;
        TRef<IAsyncHandler<bool>> Handler() {
            return TAsyncHandler<bool>::New([this](const bool& AValue) { Answers << AValue; },
                                            [this] { ++Started; });
        }
    };
    TVariant files = VarCreateVector(varVariant, 2);
    files.PutElement(0, TVariant(QStringLiteral("/tmp/a.txt")));
    files.PutElement(1, TVariant(QStringLiteral("/tmp/b.txt")));

    // Without a handler the answer is false; with one what it left in handled.
    TAnswer none;
    fHost->OnView_OnDrop(box, files, true, none.Handler());
    EXPECT_EQ(none.Started, 1);
    EXPECT_EQ(none.Answers, QList<bool>{false});
    Eval(QStringLiteral("box.event('drop', e => { log.push(e.files.join() + ' ' + e.ctrl); e.handled = true; }); 0"));
    TAnswer dropped;
    fHost->OnView_OnDrop(box, files, true, dropped.Handler());
    EXPECT_EQ(dropped.Answers, QList<bool>{true});
    EXPECT_EQ(Log(), QStringList{QStringLiteral("/tmp/a.txt,/tmp/b.txt true")});

    // In design mode the answer is never started and the handler never runs.
    DesignerOf(Native(QStringLiteral("box")))->SetDesignMode(true);
    TAnswer design;
    ClearLog();
    fHost->OnView_OnDrop(box, files, false, design.Handler());
    EXPECT_EQ(design.Started, 0);
    EXPECT_TRUE(design.Answers.isEmpty());
    EXPECT_TRUE(Log().isEmpty());
    DesignerOf(Native(QStringLiteral("box")))->SetDesignMode(false);

    // A files view offers its pastes to the script view's drop event: handled, nothing is pasted.
    Eval(QStringLiteral("globalThis.files = new FilesView(page);"
                        "files.event('drop', e => { log.push(e.files.join()); e.handled = true; }); 0"));
    auto* filesView = dynamic_cast<::TFilesView*>(Widget(QStringLiteral("files")));
    ASSERT_NE(filesView, nullptr);
    ClearLog();
    filesView->PasteFiles({QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")});
    EXPECT_EQ(Log(), QStringList{QStringLiteral("/tmp/a.txt,/tmp/b.txt")});

    // The record form's last row: the flag as the handler left it, a promise waited for.
    bool focusFirst = false;
    fHost->OnAttributesMask_LastRowEnter(Widget(QStringLiteral("form")), focusFirst);
    EXPECT_FALSE(focusFirst);
    Eval(QStringLiteral("form.event('lastRowEnter', async e => { await null; e.focusFirst = true; }); 0"));
    fHost->OnAttributesMask_LastRowEnter(Widget(QStringLiteral("form")), focusFirst);
    EXPECT_TRUE(focusFirst);

    // A debugger's state changes: each event without arguments, a promise waited for before the
    // relay returns; an error thrown at once is written by the relay's guard, and by the script
    // context's own handler with its place, as no callback takes it.
    Eval(QStringLiteral("box.event('paused', async (...a) => { await null; log.push('paused ' + a.length); });"
                        "box.event('resumed', () => { log.push('resumed'); });"
                        "box.event('stopped', () => { throw new Error('stop failed'); }); 0"));
    ClearLog();
    fHost->OnDebugger_Paused(box);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("paused 0")});
    fHost->OnDebugger_Resumed(box);
    fHost->OnDebugger_Stopped(box);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("paused 0"), QStringLiteral("resumed")}));
    EXPECT_EQ(RowCount(QStringLiteral("stop failed")), 2) << Rows().join(u'\n').toStdString();

    // The record form's value changes and editor buttons.
    Eval(QStringLiteral("form.event('change', e => { log.push(e.name + '=' + e.value + ' ' + (e.record == null)); });"
                        "form.event('buttonClick', e => { log.push(e.button + ' ' + typeof e.x + ' ' + (e.target === form)); }); 0"));
    ClearLog();
    fHost->OnAttributesMask_RecordValueChange(Widget(QStringLiteral("form")), nullptr, nullptr, QStringLiteral("Amount"),
                                              TVariant(5));
    fHost->OnAttributesMask_ValueButtonClick(Widget(QStringLiteral("form")), nullptr, nullptr, QStringLiteral("pick"));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Amount=5 true"), QStringLiteral("pick number true")}));
    // While a value is being entered: "changing" with the value entered so far.
    Eval(QStringLiteral("form.event('changing', e => { log.push('changing ' + e.name + '=' + e.value); }); 0"));
    ClearLog();
    fHost->OnAttributesMask_RecordValueChanging(Widget(QStringLiteral("form")), nullptr, nullptr, QStringLiteral("Amount"),
                                                TVariant(7));
    fHost->OnAttributesMask_AttributeValueChanging(Widget(QStringLiteral("form")), nullptr, nullptr, TVariant(8));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("changing Amount=7"), QStringLiteral("changing =8")}));

    // A dialog closed by its title bar asks its script view; a cancel keeps it open and clears
    // its stored result.
    Eval(QStringLiteral("globalThis.dlg = new DialogView(deskApp);"
                        "dlg.close(e => { log.push('close'); e.cancel = true; }); dlg.show('Ok'); 0"));
    auto* dialog = dynamic_cast<TDialogView*>(Native(QStringLiteral("dlg")));
    ASSERT_NE(dialog, nullptr);
    dialog->SetResult(TVariant(QStringLiteral("Ok")));
    ClearLog();
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Result().IsEmpty());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("close")});
    // Without a cancel the script view closes it.
    Eval(QStringLiteral("dlg.close(e => { log.push('closing'); }); 0"));
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
}

TEST_F(ViewRelaysE2ETest, PagesActivateTheirViewsAndTheActiveAppClosesWithTheDrawingLocked) {
    Eval(QStringLiteral("globalThis.second = new PageView(deskApp);"
                        "page.activate(e => { log.push('page'); }); second.activate(e => { log.push('second'); });"
                        "deskApp.activate(e => { log.push('app'); }); 0"));
    // The new page's activation follows the event that made its view.
    QCoreApplication::processEvents();
    TPageControlEx* pages = fHost->PageControl();
    ASSERT_EQ(pages->ActivePageIndex(), 1);

    // A switch activates only the new page's view, then its app.
    ClearLog();
    pages->SetActivePageIndex(0);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("page"), QStringLiteral("app")}));
    ClearLog();
    pages->SetActivePageIndex(1);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("second"), QStringLiteral("app")}));

    // Pages but none visible and none active: the first becomes active and its view is activated.
    static_cast<TTabSheetEx*>(Widget(QStringLiteral("page")))->SetTabVisible(false);
    static_cast<TTabSheetEx*>(Widget(QStringLiteral("second")))->SetTabVisible(false);
    pages->SetActivePage(nullptr);
    ClearLog();
    fHost->OnPageControl_Change(pages);
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("page"), QStringLiteral("app")}));

    // Closing the active app: the drawing stays locked until its handler has answered, a second
    // close meanwhile does nothing, and a cancel or a failure leaves the app open and unlocked.
    Eval(QStringLiteral("deskApp.close(e => { log.push('asked'); return new Promise(r => {"
                        " globalThis.answer = (cancel) => { e.cancel = cancel; r(); }; }); }); 0"));
    ClearLog();
    const int32_t before = fWindow->UILockCounter();
    fHost->CloseActive();
    EXPECT_EQ(fWindow->UILockCounter(), before + 1);
    fHost->CloseActive();
    EXPECT_EQ(fWindow->UILockCounter(), before + 1);
    Eval(QStringLiteral("answer(true); 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow->UILockCounter() == before; }, 5000));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("asked")});
    EXPECT_EQ(fHost->ActiveApplication(), View(QStringLiteral("page"))->App());
    Eval(QStringLiteral("deskApp.close(e => { throw new Error('no closing'); }); 0"));
    fHost->CloseActive();
    EXPECT_EQ(fWindow->UILockCounter(), before);
    EXPECT_TRUE(HasRow(QStringLiteral("no closing")));
    EXPECT_NE(fHost->ActiveApplication(), nullptr);

    // An invalidated control repaints at once; a control that cannot take the focus refuses it to
    // the script.
    Eval(QStringLiteral("globalThis.shown = new ScrollableView(page); globalThis.hiddenEdit = new TextEditView(page);"
                        "hiddenEdit.visible = false; 0"));
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* AEvent) override {
            if (AEvent->type() == QEvent::Paint) ++Count;
            return false;
        }
    } paints;
    QWidget* shown = Widget(QStringLiteral("shown"));
    shown->resize(50, 50);
    QCoreApplication::processEvents();
    shown->installEventFilter(&paints);
    fHost->OnInvalidate(View(QStringLiteral("shown")));
    EXPECT_EQ(paints.Count, 1);
    shown->removeEventFilter(&paints);
    EXPECT_FALSE(Eval(QStringLiteral("try { hiddenEdit.focus(); 'focused' } catch (e) { e.message }")).AsString().isEmpty());
    EXPECT_NE(Eval(QStringLiteral("try { hiddenEdit.focus(); 'focused' } catch (e) { e.message }")).AsString(),
              QStringLiteral("focused"));

    // Drawing locks nest; a repaint comes at once.
    TUIView* view = View(QStringLiteral("page"));
    QWidget* control = Widget(QStringLiteral("page"));
    fHost->OnUILock(view);
    fHost->OnUILock(view);
    fHost->OnUIUnLock(view);
    EXPECT_FALSE(control->updatesEnabled());
    fHost->OnUIUnLock(view);
    EXPECT_TRUE(control->updatesEnabled());
    fHost->OnUIUnLock(view);
    EXPECT_TRUE(control->updatesEnabled());
}

// ---------------------------------------------------------------------------------------------
// The records view's relays: its level select after the delay, its focus, selection, activation,
// insert and change events, the script's verdict on a deletion and on detail records, and the
// script's commands in the view's own menu.

// A records view of the page over the session's apps.
class RecordsViewRelaysE2ETest : public ViewRelaysE2ETest {
protected:
    void SetUp() override {
        ViewRelaysE2ETest::SetUp();
        if (HasFatalFailure()) return;
        Eval(QStringLiteral("globalThis.rv = new RecordsView(page); rv.width = 500; rv.height = 300; 0"));
        fView = qobject_cast<::TDataRecordsView*>(Widget(QStringLiteral("rv")));
        ASSERT_NE(fView, nullptr);
        fApps = TRef<TApplications>(new TApplications(fWindow->yrClient()->Session()));
        fApps->Open();
        ASSERT_GE(fApps->Count(), 2);
    }
    void TearDown() override {
        fApps = nullptr;
        ViewRelaysE2ETest::TearDown();
    }
    TVariant AppsSource() const { return TRecordsViewRecordsHelper::From(fApps.get()); }

    ::TDataRecordsView* fView = nullptr;
    TRef<TApplications> fApps;
};

struct TRecordsAnswer {
    int Started = 0;
    QList<TVariant> Answers;
    template <class T> TRef<IAsyncHandler<T>> Handler() {
        return TAsyncHandler<T>::New([this](const T& AValue) { Answers << TVariant(AValue); }, [this] { ++Started; });
    }
};

TEST_F(RecordsViewRelaysE2ETest, TheViewsEventsReachTheirHandlersWithTheirRecords) {
    Eval(QStringLiteral(
        "const name = r => r == null ? 'none' : (Array.isArray(r) ? 'list' : typeof r);\n"
        "rv.event('viewSelect', e => { log.push('viewSelect ' + e.detail + ' ' + name(e.record) + ' ' + (e.records != null)); });\n"
        "rv.event('focusRecord', e => { log.push('focus ' + name(e.record)); });\n"
        "rv.event('select', e => { log.push('select ' + name(e.record)); });\n"
        "rv.event('insert', e => { log.push('insert ' + name(e.record)); });\n"
        "rv.event('change', e => { log.push('change ' + e.name + '=' + e.value + ' ' + name(e.record)); });\n"
        "rv.doubleClick(e => { log.push('doubleClick'); }); 0"));
    fView->Options().SetSelectionDelay(false);
    // Two views: a switch to the second one is told after the view-change delay.
    TVariant sources = TVariant::CreateArray(varVariant, 0, 1);
    sources.PutElement(0, AppsSource());
    sources.PutElement(1, AppsSource());
    fView->SetSource(sources);
    ASSERT_EQ(fView->RootLevel()->SubLevels().Count(), 2);
    fView->RootLevel()->SubLevels().Get(1)->DataView()->SetFocusedRecordIndex(0);
    ClearLog();
    QElapsedTimer clock;
    clock.start();
    fView->SetActiveTopLevel(1);
    EXPECT_FALSE(Log().contains(QStringLiteral("viewSelect 1 object true")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains(QStringLiteral("viewSelect 1 object true")); }, 3000))
        << Log().join(u';').toStdString();
    EXPECT_GE(clock.elapsed(), 250);

    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    ClearLog();
    data->SetFocusedRecordIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains(QStringLiteral("select object")); }, 2000));
    EXPECT_TRUE(Log().contains(QStringLiteral("focus object"))) << Log().join(u';').toStdString();

    ClearLog();
    const TVariant record = data->FocusedRecord();
    fView->DoRecordsInsert(data, record);
    fView->DoRecordsChange(data, record, QStringLiteral("LABEL"), TVariant(QStringLiteral("Other")));
    fView->DoRecordActivate(data);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("insert object"), QStringLiteral("change LABEL=Other object"),
                                  QStringLiteral("doubleClick")}));
}

TEST_F(RecordsViewRelaysE2ETest, TheScriptsVerdictsOnADeletionAndOnDetailRecordsReachTheView) {
    fView->SetSource(AppsSource());
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    const int32_t count = fApps->Count();

    // A handler that sets handled: the row leaves the list, the record is not deleted.
    Eval(QStringLiteral("rv.event('delete', e => { log.push('delete ' + e.records.length); e.handled = true; }); 0"));
    data->SetFocusedRecordIndex(0);
    data->GridView()->selectionModel()->select(data->Model()->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TRef<TRecord> first(fApps->Get(0));
    ClearLog();
    data->DeleteSelection();
    EXPECT_EQ(Log(), QStringList{QStringLiteral("delete 1")});
    EXPECT_EQ(fApps->Count(), count - 1);
    EXPECT_NE(first->Status(), usDeleted) << "taken out, not deleted";
    EXPECT_EQ(data->GetRecordCount(), count - 1);

    // Without a "subrecords" handler the flag is false and the answer stays unstarted.
    QWidget* control = Widget(QStringLiteral("rv"));
    TRecordsAnswer none;
    bool have = true;
    fHost->OnRecordsView_GetDetailRecords(control, data->FocusedRecord(), 0, none.Handler<TVariant>(), have);
    EXPECT_FALSE(have);
    EXPECT_EQ(none.Started, 0);
    EXPECT_TRUE(none.Answers.isEmpty());
    // A promise that settles after two seconds: started at once, answered then.
    Eval(QStringLiteral("rv.event('subrecords', e => new Promise(ok => setTimeout(() => ok(['d' + e.detail]), 2000))); 0"));
    TRecordsAnswer later;
    have = false;
    QElapsedTimer clock;
    clock.start();
    fHost->OnRecordsView_GetDetailRecords(control, data->FocusedRecord(), 3, later.Handler<TVariant>(), have);
    EXPECT_TRUE(have);
    EXPECT_EQ(later.Started, 1);
    EXPECT_TRUE(later.Answers.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.Answers.isEmpty(); }, 6000));
    EXPECT_GE(clock.elapsed(), 1900);
    ASSERT_TRUE(later.Answers[0].IsArray());
    EXPECT_EQ(later.Answers[0].GetElement(0).AsString(), QStringLiteral("d3"));

    // A deletion reaches no script handler of a control the host did not make.
    ::TDataRecordsView plain;
    TRecordsAnswer unlinked;
    fHost->OnRecordsView_RecordDelete(&plain, TVariant(), unlinked.Handler<bool>());
    EXPECT_EQ(unlinked.Started, 0);
}

TEST_F(RecordsViewRelaysE2ETest, TheScriptsSubrecordsHandlerFillsTheDetailRowsOfTheServersRecords) {
    // A detail level of one column; the script answers each expanded app with two lines later.
    Eval(QStringLiteral(
        "rv.fields = [new Attribute({ name: 'NAME' }), [new Attribute({ name: 'LINE' })]];"
        "rv.event('subrecords', e => { log.push('subrecords ' + e.detail + ' ' + (e.record != null));"
        "  return new Promise(ok => setTimeout(() => ok([['first of ' + log.length], ['second']]), 300)); "
        "}); 0"));
    fView->SetSource(AppsSource());
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->HasDetails());
    data->GridView()->setFocus();
    data->SetFocusedRecordIndex(1);
    ClearLog();
    const auto lines = [&] {
        const std::vector<TDataRecordsView_DataView*> views = data->DetailViews(1);
        QStringList texts;
        if (views.size() != 1) return texts;
        for (int32_t r = 0; r < views[0]->GetRecordCount(); ++r)
            texts << views[0]->Model()->index(r, 0).data().toString();
        return texts;
    };
    QTest::keyClick(data->GridView(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(data->IsRowExpanded(1));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("subrecords 0 true")});
    EXPECT_TRUE(lines().isEmpty()) << "the answer is still to come";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 2; }, 5000)) << lines().join(u',').toStdString();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("first of 1"), QStringLiteral("second")}));
    // Collapsed and expanded again, the row asks the script anew.
    QTest::keyClick(data->GridView(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(data->IsRowExpanded(1));
    Eval(QStringLiteral("log.push('between'); 0"));
    QTest::keyClick(data->GridView(), Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 2 && lines()[0] == QLatin1String("first of 3"); }, 5000))
        << lines().join(u',').toStdString();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("subrecords 0 true"), QStringLiteral("between"),
                                  QStringLiteral("subrecords 0 true")}));
}

TEST_F(RecordsViewRelaysE2ETest, TheScriptsExpandOpensOneLevelOfBothTopLevelViews) {
    // Two views of the apps, each with a detail level whose rows have details of their own.
    Eval(QStringLiteral("const column = n => new Attribute({ name: n });"
                        "const level = () => [column('NAME'), [column('LINE'), [column('SUB')]]];"
                        "rv.fields = [level(), level()];"
                        "rv.event('subrecords', e => [['line ' + e.detail, [['sub']]]]); 0"));
    TVariant sources = TVariant::CreateArray(varVariant, 0, 1);
    sources.PutElement(0, AppsSource());
    sources.PutElement(1, AppsSource());
    fView->SetSource(sources);
    ASSERT_EQ(fView->RootLevel()->SubLevels().Count(), 2);
    Eval(QStringLiteral("rv.expand(); 0"));
    for (int32_t level = 0; level < 2; ++level) {
        TDataRecordsView_DataView* top = fView->RootLevel()->SubLevels().Get(level)->DataView();
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->GetRecordCount(), fApps->Count());
        for (int32_t r = 0; r < top->GetRecordCount(); ++r) {
            ASSERT_TRUE(top->IsRowExpanded(r)) << level << " row " << r;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return top->DetailViews(r).size() == 1 && top->DetailViews(r)[0]->GetRecordCount() == 1;
                },
                3000))
                << level << " row " << r;
            ASSERT_TRUE(top->DetailViews(r)[0]->HasDetails());
            EXPECT_FALSE(top->DetailViews(r)[0]->IsRowExpanded(0))
                << "one level only: " << level << " row " << r;
        }
    }
}

TEST_F(RecordsViewRelaysE2ETest, TheScriptsCommandsFollowTheRecordsOwnAndTheBuiltinItemsFollowThem) {
    fView->SetSource(AppsSource());
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    data->SetFocusedRecordIndex(0);
    Eval(QStringLiteral("rv.contextMenu(e => [{ label: 'Script item', command() { log.push('ran ' + (this === rv)); } },"
                        " { label: 'Second', command() {} }]); 0"));
    fView->InitializePopupMenu();
    QStringList captions;
    for (QAction* item : fView->PopupMenu()->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Script item"), QStringLiteral("Second"), QStringLiteral("-"),
                                     QStringLiteral("&Properties...")}));
    ClearLog();
    fView->PopupMenu()->actions().value(0)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Log().isEmpty(); }, 2000));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("ran true")});

    // With the built-in options off only the script's items show.
    fView->Options().SetBuiltinContextMenu(false);
    fView->InitializePopupMenu();
    EXPECT_EQ(fView->PopupMenu()->actions().size(), 2);

    // The record's own commands come first (with the commands-only option, they and the script's
    // alone; one without a label is a separator, one with sub-commands a sub-menu); one that turned
    // disabled after the menu opened does nothing when chosen.
    Eval(QStringLiteral("rv.event('focusRecord', e => { globalThis.rec = e.record; }); 0"));
    fView->Options().SetSelectionDelay(false);
    data->SetFocusedRecordIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Eval(QStringLiteral("globalThis.rec != null")).AsBoolean(); }, 2000));
    // The commands of the record's class, as a class script gives its records.
    const QString defined = Eval(QStringLiteral(
        "globalThis.on = true; Object.defineProperty(Object.getPrototypeOf(rec), 'commands', { configurable: true, value: ["
        " { label: 'Own', command() { log.push('own'); } }, { label: '', command() {} },"
        " { label: 'Off later', enabled: () => globalThis.on, command() { log.push('off ran'); } },"
        " { label: 'Sub', commands: [{ label: 'Inner', command() {} }] }] });"
        " String(Array.isArray(rec.commands) && rec.commands.length)")).AsString();
    ASSERT_EQ(defined, QStringLiteral("4"));
    fView->Options().SetBuiltinContextMenuWithJustCommands(true);
    fView->InitializePopupMenu();
    captions.clear();
    for (QAction* item : fView->PopupMenu()->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Own"), QStringLiteral("-"), QStringLiteral("Off later"),
                                     QStringLiteral("Sub"), QStringLiteral("Script item"), QStringLiteral("Second")}));
    EXPECT_EQ(fView->ContextMenuCommands().size(), 4u);
    const QList<QAction*> items = fView->PopupMenu()->actions();
    ASSERT_GE(items.size(), 4);
    ASSERT_NE(items[3]->menu(), nullptr) << "a sub-menu";
    EXPECT_EQ(items[3]->menu()->actions().value(0)->text(), QStringLiteral("Inner"));
    ClearLog();
    items[0]->trigger();
    Eval(QStringLiteral("globalThis.on = false; 0"));
    items[2]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Log().isEmpty(); }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("own")});
}

} // namespace
