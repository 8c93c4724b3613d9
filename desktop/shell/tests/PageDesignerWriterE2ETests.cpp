// The page designer's layout code writer, the script editor's design page, copy, cut and paste of
// views and the external editor's hand-off, on live pages of an offscreen main window logged in to
// the real server program in developer mode. The writer's texts are compared with golden files
// whose line ends are CR LF.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/shell/tests/PageDesignerTestSupport.h"

#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "Common/Common.Environment.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTimer>

using namespace CalvenorE2E;

namespace {

// The file is opened without the Text flag, so its CR LF line ends reach the comparison unchanged.
// A file that cannot be opened gives a marker text holding its name instead of stopping the test;
// the comparison then fails and the name shows which file it was.
QString GoldenText(const QString& AName) {
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/shell/tests/data/page-designer/") + AName);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing ") + AName + u'>';
    return QString::fromUtf8(file.readAll());
}

// The script of a page whose layout block holds the code.
QString PageScript(const QString& ALayout) {
    // The script uses LF alone while the layout comes in with CR LF, so the layout is split and
    // each line is joined again with four spaces in front. The class, the constructor, super and
    // the opening marker take rows 0 to 3, so the first layout line is row 4, which tests further
    // down rely on. An empty layout still gives one line of four spaces, since splitting an empty
    // text yields one empty piece.
    QString script = QStringLiteral("export class Sales extends PageView {\n  constructor(app) {\n    super(app);\n"
                                    "    //<LAYOUT DESIGN>\n");
    for (const QString& line : ALayout.split(QStringLiteral("\r\n")))
        script += QStringLiteral("    ") + line + u'\n';
    return script + QStringLiteral("    //<LAYOUT DESIGN>\n  }\n  onSave(e) {\n  }\n}\n");
}

// Holds one designer on its own window and one script editor beside it, both made anew for each
// test. Build feeds them the same layout, and Code reads the designer's result back. Derived
// fixtures override SaveApps to put applications on the server before the main window opens.
class PageDesignerWriterE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function. Without this check the code
        // below would go on with a window and a session that were not set up.
        if (HasFatalFailure()) return;
        SaveApps();
        ASSERT_NE(OpenAs(true), nullptr);
        fDesigner = PageDesignerTests::ShownDesigner(fWindow->yrClient());
        fEditor = std::make_unique<TJavaScriptEditor>(nullptr, false);
        fEditor->SetScriptUrl(QStringLiteral("file:///home/u/apps/Sales/index.mjs"));
    }
    void TearDown() override {
        // The designer goes first because Init and SetJsEditor hand it a bare pointer to the
        // editor. Both go before the base class takes down the window whose client the designer
        // works with.
        fDesigner.reset();
        fEditor.reset();
        ViewHostE2ETest::TearDown();
    }
    // Runs in SetUp before OpenAs, so what an override saves is already stored when the window
    // opens.
    virtual void SaveApps() {}
    // The editor's script holds the layout too: handlers and custom properties are read from it.
    void Build(const QString& ALayout) {
        // The script is set before Init, so the designer finds the handlers in the editor while it
        // builds. Init may return before the page stands; the designer's updates being enabled
        // again is taken as the end of the build, with 20 seconds allowed. A timeout is recorded
        // as a failure but does not stop the test, and an invalid layout ends the wait too, so
        // tests check LayoutIsValid themselves.
        fEditor->SetScript(PageScript(ALayout));
        fDesigner->Init(fEditor.get(), ALayout);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fDesigner->updatesEnabled(); }, 20000));
    }
    // Finds a control by its object name among the registered ones and passes over entries whose
    // control has gone. The first match wins, and an unknown name gives null, which is why tests
    // assert on the result before they use a control that may not have been made.
    QWidget* Designed(const QString& AName) const {
        for (const auto& info : fDesigner->ControlInfos())
            if (info->Control() && info->Control()->objectName() == AName) return info->Control();
        return nullptr;
    }
    TUIView* ViewOf(const QString& AName) const { return TControlHelper::GetView(Designed(AName)); }
    QStringList Registered() const { return PageDesignerTests::Registered(*fDesigner); }
    QString Code() {
        // An exception from the writer becomes a recorded failure with its text, and the test goes
        // on with an empty string. That string is also the right answer for an empty page, so the
        // recorded failure is what tells the two apart.
        try {
            return fDesigner->GetLayoutCode();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
    }

    std::unique_ptr<TPageDesignerControl> fDesigner;
    std::unique_ptr<TJavaScriptEditor> fEditor;
};

// One page with the forms the writer has to deal with: margins as one side, as a number and as an
// object, sizes in pixels and percent, handlers as a method and as a function of several lines,
// nested and aligned containers. Two levels of escaping apply: the C++ text C:\\\\temp is C:\\temp
// in the script and C:\temp in the view. Months count from 0 in the script, so new Date(2024, 2,
// 15) is 15 March 2024.
const QString SGoldenLayout = QStringLiteral(
    "this.margins.left = 4;\r\n"
    "this.font.name = \"O'Brien Sans\";\r\n"
    "this.panel0 = new PanelView(this);\r\n"
    "this.panel0.width = 120;\r\n"
    "this.panel0.height = 40;\r\n"
    "this.label1 = new TextView(this);\r\n"
    "this.label1.left = 10;\r\n"
    "this.label1.top = 50;\r\n"
    "this.label1.text = \"O'Brien\";\r\n"
    "this.label1.textVerticalAlignment = VerticalAlignment.Center;\r\n"
    "this.edit1 = new TextEditView(this);\r\n"
    "this.edit1.left = 10;\r\n"
    "this.edit1.top = 80;\r\n"
    "this.edit1.width = '50%';\r\n"
    "this.edit1.height = 24;\r\n"
    "this.edit1.text = 'C:\\\\temp {ViewName}';\r\n"
    "this.memo1 = new MemoView(this);\r\n"
    "this.memo1.left = 10;\r\n"
    "this.memo1.top = 110;\r\n"
    "this.memo1.width = 100;\r\n"
    "this.memo1.height = 40;\r\n"
    "this.memo1.text = 'one\\ntwo';\r\n"
    "this.button1 = new Button(this);\r\n"
    "this.button1.left = 200;\r\n"
    "this.button1.top = 10;\r\n"
    "this.button1.width = 75;\r\n"
    "this.button1.height = 25;\r\n"
    "this.button1.wordWrap = true;\r\n"
    "this.button1.click(this.onSave);\r\n"
    "this.button2 = new Button(this);\r\n"
    "this.button2.left = 200;\r\n"
    "this.button2.top = 40;\r\n"
    "this.button2.width = 75;\r\n"
    "this.button2.height = 25;\r\n"
    "this.button2.click((e) => {\r\n"
    "  let text = '{ViewName}';\r\n"
    "});\r\n"
    "this.client1 = new PanelView(this);\r\n"
    "this.client1.margins = 5;\r\n"
    "this.client1.align = Align.Client;\r\n"
    "this.inner1 = new PanelView(this.client1);\r\n"
    "this.inner1.height = 60;\r\n"
    "this.inner1.margins.left = 5;\r\n"
    "this.inner1.align = Align.Top;\r\n"
    "this.date1 = new DateTimeView(this.inner1);\r\n"
    "this.date1.left = 8;\r\n"
    "this.date1.top = 8;\r\n"
    "this.date1.width = 120;\r\n"
    "this.date1.height = 24;\r\n"
    "this.date1.date = new Date(2024, 2, 15);\r\n"
    "this.date1.time = new Date(2024, 2, 15, 10, 20, 30);\r\n"
    "this.date1.change((e) => {\r\n"
    "  this.edit1.text = 'changed';\r\n"
    "});\r\n"
    "this.combo1 = new ComboBoxView(this.inner1);\r\n"
    "this.combo1.left = 140;\r\n"
    "this.combo1.top = 8;\r\n"
    "this.combo1.texts = ['one',\r\n"
    "  'two'];\r\n"
    "this.inner2 = new PanelView(this.client1);\r\n"
    "this.inner2.width = 40;\r\n"
    "this.inner2.margins = { left: 5, top: '2ch' };\r\n"
    "this.inner2.align = Align.Left;\r\n"
    "this.tabs1 = new TabView(this.client1);\r\n"
    "this.tabs1.align = Align.Client;\r\n"
    "this.tab1 = new PanelView(this.tabs1);\r\n"
    "this.tab1.align = Align.Client;\r\n"
    "this.tab1.caption = 'First';");

TEST_F(PageDesignerWriterE2ETest, ThePageIsWrittenAsTheGoldenTextAndBuildsAgainToTheSameText) {
    // An empty default page writes nothing.
    Build(QString());
    // Run first, while the designer has not yet built a page with views, so nothing from the
    // golden page can be left in the result.
    EXPECT_EQ(Code(), QString());

    Build(SGoldenLayout);
    ASSERT_TRUE(fDesigner->LayoutIsValid());
    const QString code = Code();
    if (code != GoldenText(QStringLiteral("writer-page.txt"))) {
        // The text written beside the test's other output, to compare with the golden file.
        QDir().mkpath(QStringLiteral(QUORVANE_UI_TEST_OUTPUT));
        WriteFile(QStringLiteral(QUORVANE_UI_TEST_OUTPUT "/writer-page.actual.txt"), code.toUtf8());
        ADD_FAILURE() << "the layout code differs from writer-page.txt:\n" << code.toStdString();
    }
    // The lines are joined by CR LF with none after the last, unlike the imports code, where each
    // import ends in one.
    EXPECT_FALSE(code.endsWith(u'\n'));

    // The code builds the same page again: texts with a backslash, a line break or "{ViewName}"
    // read back as they were.
    Build(code);
    ASSERT_TRUE(fDesigner->LayoutIsValid());
    ASSERT_NE(ViewOf(QStringLiteral("edit1")), nullptr);
    EXPECT_EQ(ViewOf(QStringLiteral("edit1"))->Get(QStringLiteral("text")).AsString(),
              QStringLiteral("C:\\temp {ViewName}"));
    // The view may hand its line breaks back as CR LF, so the CR is dropped before the comparison;
    // what counts is that one break stands between the two words.
    EXPECT_EQ(ViewOf(QStringLiteral("memo1"))->Get(QStringLiteral("text")).AsString().remove(u'\r'),
              QStringLiteral("one\ntwo"));
    EXPECT_EQ(ViewOf(QStringLiteral("label1"))->Get(QStringLiteral("text")).AsString(), QStringLiteral("O'Brien"));
    // Writing is stable: code made from a page built from written code is the same text again.
    // Otherwise a page would change a little with each save though nobody touched it.
    EXPECT_EQ(Code(), code);
}

// The page's background set by the layout code colours the page panel and comes back as the first
// line in the writer's own quotes, whatever quotes the code used; a page that takes its parent's
// background again writes none.
TEST_F(PageDesignerWriterE2ETest, ThePagesBackgroundColoursThePanelAndIsWrittenBackInSingleQuotes) {
    // A null in Written stands for a page that takes its parent's background. The same null steers
    // both checks below: for 'Transparent' ParentColor must be true and the code must hold no
    // background line, while for the other two rows ParentColor must be false and the first line
    // must match.
    const struct {
        const char* Given;
        const char* Written;
    } cases[] = {
        {"this.background = \"Red\";", "this.background = 'Red';"},
        {"this.background = 'Lime';", "this.background = 'Lime';"},
        {"this.background = 'Transparent';", nullptr},
    };
    // The colour names of the style the program sets up under the layout switch.
    SetUpStyleDefault();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Given);
        // The button gives the page a view as well, so the test also shows that the background
        // line comes before the views.
        Build(QString::fromUtf8(row.Given) + QStringLiteral("\r\nthis.button1 = new Button(this);"));
        ASSERT_TRUE(fDesigner->LayoutIsValid());
        auto* page = qobject_cast<TPagePanel*>(fDesigner->PagePanel());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ParentColor(), row.Written == nullptr);
        const QString code = Code();
        if (row.Written) {
            EXPECT_EQ(code.split(QStringLiteral("\r\n")).value(0), QString::fromUtf8(row.Written)) << code.toStdString();
        } else {
            EXPECT_FALSE(code.contains(QStringLiteral("background"))) << code.toStdString();
        }
        // The written code builds the same page again (a page in between, so that it is built anew).
        Build(QString());
        Build(code);
        EXPECT_EQ(Code(), code);
    }
}

// The bracket is never closed, so no page can be built from this text and there are no controls to
// write from. The writer then has to return the stored text itself, down to the comment and the
// space at its end; anything else would lose the user's code on the next save.
TEST_F(PageDesignerWriterE2ETest, AnInvalidLayoutComesBackExactlyAsStored) {
    const QString broken = QStringLiteral("this.a = new PanelView(this\r\n  // kept as written ");
    Build(broken);
    EXPECT_FALSE(fDesigner->LayoutIsValid());
    EXPECT_EQ(Code(), broken);
}

TEST_F(PageDesignerWriterE2ETest, EmptyValuesAndMarginsAndTabOrderFollowTheirRules) {
    Build(QStringLiteral("this.b1 = new Button(this);\r\nthis.b2 = new Button(this);\r\nthis.b3 = new Button(this);\r\n"
                         "this.tabs1 = new TabView(this);\r\nthis.tabs1.left = 300;\r\n"
                         "this.b2.margins = { left: 0, top: '0ch' };"));
    // Tab order and tab stop are changed on the live views, not in the layout text, so the writer
    // has to read them from the views.
    ViewOf(QStringLiteral("b1"))->SetTabOrder(2);
    ViewOf(QStringLiteral("b3"))->SetTabStop(false);
    // A number property whose value is empty.
    const TVariant redefine = fWindow->yrClient()->JSEval<TVariant>(
        QStringLiteral("(v) => { Object.defineProperty(v, 'activeTabIndex', { get() { return null; }, set(x) {} }); }"),
        QStringLiteral("__test.js"));
    // The evaluated text is a function and changes nothing until it is called here, with the view
    // of tabs1 as its argument.
    UIScript::CallFunction(UIScript::ObjectOf(redefine), nullptr,
                           {UIScript::VariantOf(static_cast<Tv8Object*>(ViewOf(QStringLiteral("tabs1"))))});
    const QString code = Code();
    EXPECT_FALSE(code.contains(QStringLiteral("activeTabIndex"))) << code.toStdString();
    // Set sides whose native margins are all 0: an object line with nothing between its braces.
    EXPECT_TRUE(code.contains(QStringLiteral("this.b2.margins = { };"))) << code.toStdString();
    // b2 and b3 stand where their siblings put them; b1 moved.
    EXPECT_TRUE(code.contains(QStringLiteral("this.b1.tabOrder = 2;"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("this.b2.tabOrder"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("this.b3.tabOrder"))) << code.toStdString();
    // Looks through the whole text for an assignment with nothing on its right side, whichever
    // property it came from; such a line would not parse when the page is built again.
    EXPECT_FALSE(code.contains(QStringLiteral("= ;"))) << code.toStdString();
}

class PageDesignerWriterImportsE2ETest : public PageDesignerWriterE2ETest {
protected:
    // Stores one application of kind U whose index.mjs exports a Gauge class. It is saved through
    // the root session before the main window opens, and the tests below then find it as the
    // single compound control of the palette.
    void SaveApps() override {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(QStringLiteral("System.UI.Controls.Gauge"));
        app->SetLabel(QStringLiteral("Gauge"));
        app->SetKind(QStringLiteral("U"));
        const QString source = fHomes.path() + QStringLiteral("/Gauge/index.mjs");
        // The folder has to exist before WriteFile can create the source in it.
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, "export class Gauge extends PanelView {\n  constructor(parent) { super(parent); }\n}\n");
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
};

TEST_F(PageDesignerWriterImportsE2ETest, TwoUserControlsGiveTheirImportTwiceAndTheScriptKeepsOne) {
    Build(QString());
    // Fatal on purpose, as the loop below takes element 0 of this list.
    ASSERT_EQ(fDesigner->PaletteCompoundControlModules().size(), 1U);
    // Two places 240 pixels apart on the page, so that the same module is used twice. An exception
    // is recorded for the one control and the loop still tries the other.
    for (const QPoint at : {QPoint(10, 10), QPoint(250, 10)}) {
        try {
            fDesigner->AddCompoundPaletteControl(fDesigner->PaletteCompoundControlModules()[0], at,
                                                 fDesigner->PageView());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    ASSERT_EQ(Registered().size(), 2) << Registered().join(u',').toStdString();
    const QString line = QStringLiteral("import {Gauge} from \"quorvane:System.UI.Controls.Gauge\";");
    // The imports code has one line for each user control on the page, not one for each module, so
    // two gauges give the same line twice. Removing the duplicate is left to AddImport: after two
    // calls row 0 holds the import and row 1 holds something else.
    EXPECT_EQ(fDesigner->GetImportsCode(), line + QStringLiteral("\r\n") + line + QStringLiteral("\r\n"));
    fEditor->AddImport(line);
    fEditor->AddImport(line);
    EXPECT_EQ(fEditor->GetScriptLines(0), line);
    EXPECT_NE(fEditor->GetScriptLines(1), line);

    // The written page builds again with its user controls.
    const QString code = Code();
    // Build puts a script into the editor that has no import line, so the Gauge class has to be
    // found without one.
    Build(code);
    EXPECT_EQ(Registered().size(), 2) << code.toStdString() << " / "
                                      << qobject_cast<TPagePanel*>(fDesigner->PagePanel())->Caption().toStdString();
}

// A layout written by hand builds its user controls as the writer's own code does.
TEST_F(PageDesignerWriterImportsE2ETest, AHandWrittenUserControlLayoutBuilds) {
    // The page's script lies in the apps folder, as the IDE opens it.
    fEditor->SetScriptPath(fWindow->yrClient()->Session()->fAppsRootDir + QStringLiteral("Sales/index.mjs"));
    // One gauge lies directly on the page and one in a panel, with an empty line between the
    // statements as a person would leave it. The writer itself puts no such line in, so this
    // layout takes a path that the round trips above do not.
    Build(QStringLiteral("this.gauge1 = new Gauge(this);\r\nthis.gauge1.left = 10;\r\n\r\n"
                         "this.panel1 = new PanelView(this);\r\nthis.gauge2 = new Gauge(this.panel1);"));
    EXPECT_TRUE(fDesigner->LayoutIsValid());
    // The registration order follows the order in which the code creates the views: the gauge
    // inside the panel comes after its panel.
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("gauge1"), QStringLiteral("panel1"), QStringLiteral("gauge2")}))
        << qobject_cast<TPagePanel*>(fDesigner->PagePanel())->Caption().toStdString();
    ASSERT_NE(Designed(QStringLiteral("gauge1")), nullptr);
    EXPECT_EQ(Designed(QStringLiteral("gauge1"))->x(), 10);
    EXPECT_EQ(Designed(QStringLiteral("gauge2"))->parentWidget(), Designed(QStringLiteral("panel1")));
}

// ----- the design page -----

class ScriptEditorDesignPageE2ETest : public PageDesignerWriterE2ETest {
protected:
    // An editor, under the layout switch or not, given the script of a file it wrote; the file's path.
    QString Open(const QString& AScript, bool ALayoutSwitch = false) {
        // A second call destroys the editor of the first one together with its design page.
        // Pointers to the earlier designer or its controls are dead after that, so tests fetch
        // both again.
        fPage = std::make_unique<TJavaScriptEditor>(nullptr, ALayoutSwitch);
        fPage->SetClient(fWindow->yrClient());
        fPage->resize(900, 600);
        fPage->show();
        QString path = fHomes.path() + QStringLiteral("/Sales/index.mjs");
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, AScript.toUtf8());
        // The path goes in before the script, because under the layout switch giving the script
        // already builds the page, and the build should know where the script lies. File and
        // editor start with the same text, so a difference found later in the file comes from a
        // save.
        fPage->SetScriptPath(path);
        fPage->SetScript(AScript);
        return path;
    }
    TPageDesignerControl* ShowDesign() {
        // Switches to the design page and waits until its page is built. Both conditions are
        // needed: updates are enabled again after a failed build too, and LayoutIsValid tells
        // whether the layout code worked. The checks here do not stop the test and the result can
        // be null, so callers assert on it.
        fPage->ShowDesigner();
        TPageDesignerControl* designer = fPage->PageDesigner();
        EXPECT_NE(designer, nullptr);
        if (designer) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return designer->updatesEnabled() && designer->LayoutIsValid(); }, 20000));
        }
        return designer;
    }
    void TearDown() override {
        // The editor under test goes before the base fixture takes down the window whose client it
        // was given.
        fPage.reset();
        PageDesignerWriterE2ETest::TearDown();
    }
    std::unique_ptr<TJavaScriptEditor> fPage;
};

TEST_F(ScriptEditorDesignPageE2ETest, AScriptWithoutMarkersGetsThemBelowSuperAndAnUnchangedPageWritesNothing) {
    // super stands six spaces deep here, not four, to show that the markers and the block take
    // their indent from the script and not from a fixed width. An empty row 3 follows super and
    // must stay where it is.
    const QString script = QStringLiteral("export class Sales extends PageView {\n  constructor(app) {\n"
                                          "      super(app);\n\n  }\n}\n");
    Open(script);
    TPageDesignerControl* designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    // Back to the code without a change: nothing is written.
    fPage->ShowCode(true);
    // Looking at the design page must not touch the script. Even the missing markers are not added
    // until there is a change to write.
    EXPECT_EQ(fPage->GetScript(), script);

    designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    designer->AddStandardPaletteControl(QStringLiteral("Button"), QPoint(16, 24), QSize(75, 25), designer->PageView());
    ASSERT_TRUE(designer->IsModified());
    EXPECT_TRUE(fPage->GetIsModified()) << "the designer's flag counts on the design page";
    fPage->ShowCode(true);
    // Leaving for the code page writes the block back and clears the flag, so the same change is
    // not written a second time.
    EXPECT_FALSE(designer->IsModified());
    // The new block starts at row 4, below super in row 2 and the empty row 3, and its first
    // statement is in row 5.
    EXPECT_EQ(fPage->GetScriptLines(4), QStringLiteral("      //<LAYOUT DESIGN> Changing this code manually might break the Page Designer."));
    EXPECT_EQ(fPage->GetScriptLines(5), QStringLiteral("      this.button1 = new Button(this);"));
    int32_t end = 0;
    // The opening marker carries a warning behind it and the closing one is bare, so comparing
    // whole lines passes over the first and stops at the second. If there is none, end reaches the
    // line count and the assertion below reports it with the script.
    while (end < fPage->GetScriptLineCount() && fPage->GetScriptLines(end) != QStringLiteral("      //<LAYOUT DESIGN>"))
        ++end;
    ASSERT_LT(end, fPage->GetScriptLineCount()) << fPage->GetScript().toStdString();
    QStringList block;
    for (int32_t row = 5; row < end; ++row)
        block << fPage->GetScriptLines(row);
    EXPECT_TRUE(block.contains(QStringLiteral("      this.button1.height = 25;"))) << block.join(u'\n').toStdString();
    // The closing marker is followed at once by the bracket that ends the constructor, so no row
    // was lost or added behind the block.
    EXPECT_EQ(fPage->GetScriptLines(end + 1), QStringLiteral("  }"));
}

TEST_F(ScriptEditorDesignPageE2ETest, AMovedViewIsSavedAndShowsWhereItWasMovedWhenOpenedAgain) {
    Open(PageScript(QStringLiteral("this.button1 = new Button(this);\r\nthis.button1.left = 10;\r\nthis.button1.top = 10;")));
    TPageDesignerControl* designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    QWidget* button = nullptr;
    for (const auto& info : designer->ControlInfos())
        if (info->Control() && info->Control()->objectName() == u"button1") button = info->Control();
    ASSERT_NE(button, nullptr);
    designer->SetSelectedControl(button);
    // MoveChild takes distances, not a position: from 10, 10 a move by 30 and 40 gives left 40 and
    // top 50. These are the numbers expected in the saved file and again on the view built from
    // it.
    designer->MoveChild(30, 40);
    ASSERT_TRUE(designer->IsModified());
    // Saves while the design page is still showing, so Save itself has to bring the layout into
    // the script before it writes the file.
    fPage->Save();
    EXPECT_FALSE(fPage->GetIsModified());
    const QString saved = TFileHelper::ReadAllTextEx(fPage->GetScriptPath(), QStringConverter::Utf8, true);
    EXPECT_TRUE(saved.contains(QStringLiteral("this.button1.left = 40;"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("this.button1.top = 50;"))) << saved.toStdString();

    // Opened again from the file: the view stands where it was moved.
    Open(saved);
    // Open has replaced the editor, so the designer and the button have to be looked up anew.
    designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    button = nullptr;
    for (const auto& info : designer->ControlInfos())
        if (info->Control() && info->Control()->objectName() == u"button1") button = info->Control();
    ASSERT_NE(button, nullptr);
    TUIView* view = TControlHelper::GetView(button);
    EXPECT_EQ(view->GetLeft().AsInteger(), 40);
    EXPECT_EQ(view->GetTop().AsInteger(), 50);
}

// Back on the code page after a change, the block is the designer's: the background given in
// double quotes stays, in the writer's single quotes, above the views.
TEST_F(ScriptEditorDesignPageE2ETest, LeavingTheDesignPageAfterAChangeKeepsThePagesBackground) {
    // Done before the script is opened, so that the colour name in the layout is known when the
    // page is built.
    SetUpStyleDefault();
    Open(PageScript(QStringLiteral("this.background = \"Red\";\r\nthis.button1 = new Button(this);")));
    TPageDesignerControl* designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    designer->AddStandardPaletteControl(QStringLiteral("PanelView"), QPoint(16, 80), QSize(75, 25), designer->PageView());
    ASSERT_TRUE(designer->IsModified());
    // Leaves by changing the active page, as a click on the tab does, and not through ShowCode.
    // The block has to be written back on this way too.
    fPage->PageControl()->SetActivePage(fPage->CodePage());
    EXPECT_EQ(fPage->GetScriptLines(4), QStringLiteral("    this.background = 'Red';")) << fPage->GetScript().toStdString();
    EXPECT_EQ(fPage->GetScriptLines(5), QStringLiteral("    this.button1 = new Button(this);")) << fPage->GetScript().toStdString();
}

TEST_F(ScriptEditorDesignPageE2ETest, UnderTheLayoutSwitchSaveStillWritesTheLayoutBack) {
    const QString path = Open(PageScript(QStringLiteral("this.button1 = new Button(this);")), true);
    // Under the switch the design page is active from the start, without a call of ShowDesigner.
    EXPECT_EQ(fPage->PageControl()->ActivePage(), fPage->DesignPage());
    fPage->InitDesigner();
    TPageDesignerControl* designer = fPage->PageDesigner();
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->updatesEnabled() && designer->LayoutIsValid(); }, 20000));
    // The designer chooses the new panel's name, so the check on the saved file compares just the
    // part after the name.
    designer->AddStandardPaletteControl(QStringLiteral("PanelView"), QPoint(16, 80), QSize(75, 25), designer->PageView());
    ASSERT_TRUE(designer->IsModified());
    fPage->Save();
    // Saving must not move the user to the code page.
    EXPECT_EQ(fPage->PageControl()->ActivePage(), fPage->DesignPage());
    const QString saved = TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true);
    EXPECT_TRUE(saved.contains(QStringLiteral(" = new PanelView(this);"))) << saved.toStdString();
}

// Under the layout switch the design page is the only one: the script given to the editor builds
// its page at once, and the block written back keeps the views the layout code made.
TEST_F(ScriptEditorDesignPageE2ETest, UnderTheLayoutSwitchTheGivenScriptBuildsItsPage) {
    const QString path =
        Open(PageScript(QStringLiteral("this.button1 = new Button(this);\r\nthis.button1.left = 12;")), true);
    EXPECT_EQ(fPage->PageControl()->ActivePage(), fPage->DesignPage());
    TPageDesignerControl* designer = fPage->PageDesigner();
    ASSERT_NE(designer, nullptr) << "the design page builds the page without a further call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->updatesEnabled() && designer->LayoutIsValid(); }, 20000));
    TUIView* button = nullptr;
    for (const auto& info : designer->ControlInfos())
        if (info->Control() && info->Control()->objectName() == u"button1") button = TControlHelper::GetView(info->Control());
    ASSERT_NE(button, nullptr) << "the layout code ran";
    EXPECT_EQ(button->GetLeft().AsInteger(), 12);
    // A change is needed before the save, as an unmodified page is not written back. The new panel
    // and the two button lines in the file together show that the block was written from the page
    // the script had built, not from an empty one.
    designer->AddStandardPaletteControl(QStringLiteral("PanelView"), QPoint(16, 80), QSize(75, 25), designer->PageView());
    ASSERT_TRUE(designer->IsModified());
    fPage->Save();
    const QString saved = TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true);
    EXPECT_TRUE(saved.contains(QStringLiteral("this.button1 = new Button(this);"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("this.button1.left = 12;"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral(" = new PanelView(this);"))) << saved.toStdString();
}

TEST_F(ScriptEditorDesignPageE2ETest, ALayoutTheDesignerCannotWriteFailsTheSaveAndKeepsTheScript) {
    const QString script = PageScript(QStringLiteral("this.date1 = new DateTimeView(this);"));
    Open(script);
    TPageDesignerControl* designer = ShowDesign();
    ASSERT_NE(designer, nullptr);
    TUIView* date = nullptr;
    for (const auto& info : designer->ControlInfos())
        if (info->Control() && info->Control()->objectName() == u"date1") date = TControlHelper::GetView(info->Control());
    ASSERT_NE(date, nullptr);
    // The getter hands the writer a text where it needs a time, which makes it throw. The property
    // is replaced on this one view only.
    const TVariant redefine = fWindow->yrClient()->JSEval<TVariant>(
        QStringLiteral("(v) => { Object.defineProperty(v, 'time', { get() { return 'no time'; }, set(x) {} }); }"),
        QStringLiteral("__test.js"));
    UIScript::CallFunction(UIScript::ObjectOf(redefine), nullptr, {UIScript::VariantOf(static_cast<Tv8Object*>(date))});
    // Redefining a property from script goes past the designer, which sees no change. Without the
    // flag Save would have no layout to write and would never reach the failing property.
    designer->SetIsModified(true);
    // The exception has to reach the caller, and neither the script in the editor nor the file may
    // have changed by then. This holds only if the layout code is complete before Save replaces
    // anything; a block written halfway would destroy the user's page.
    EXPECT_THROW(fPage->Save(), std::exception);
    EXPECT_EQ(fPage->GetScript(), script);
    EXPECT_EQ(TFileHelper::ReadAllTextEx(fPage->GetScriptPath(), QStringConverter::Utf8, true), script);
}

// ----- the clipboard -----

TEST_F(PageDesignerWriterE2ETest, CopyAndPasteMakeNewViewsAndCutAndPasteMovesTheSameOne) {
    // Six controls, which the first count below relies on: button1, panel1 with edit1 and check1
    // in it, and panel2 with top1 in it.
    Build(QStringLiteral("this.button1 = new Button(this);\r\nthis.button1.left = 8;\r\nthis.button1.top = 8;\r\n"
                         "this.panel1 = new PanelView(this);\r\nthis.panel1.left = 100;\r\nthis.panel1.top = 8;\r\n"
                         "this.panel1.width = 200;\r\nthis.panel1.height = 100;\r\n"
                         "this.edit1 = new TextEditView(this.panel1);\r\nthis.check1 = new CheckBoxView(this.panel1);\r\n"
                         "this.check1.top = 30;\r\n"
                         "this.panel2 = new PanelView(this);\r\nthis.panel2.left = 320;\r\nthis.panel2.top = 8;\r\n"
                         "this.panel2.width = 300;\r\nthis.panel2.height = 200;\r\n"
                         "this.top1 = new PanelView(this.panel2);\r\nthis.top1.height = 30;\r\nthis.top1.align = Align.Top;"));
    ASSERT_TRUE(fDesigner->LayoutIsValid());
    QClipboard* clipboard = QApplication::clipboard();

    // Nothing selected: nothing happens.
    clipboard->clear();
    // The clipboard was emptied just above because it is shared by the whole process and may still
    // hold what another test copied.
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->ClipboardCopy();
    EXPECT_EQ(clipboard->text(), QString());
    fDesigner->ClipboardPaste();
    EXPECT_EQ(Registered().size(), 6);

    // button1 copied and pasted on the page gives button2 under the page.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("button1")));
    fDesigner->ClipboardCopy();
    // A copy carries the code twice, under the designer's own type and as plain text. The own type
    // is what marks it as the designer's when it is pasted.
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(TPageDesignerControl::SLayoutMimeType));
    // The container is left open as {parent}, so the same code can be pasted into whatever
    // container is chosen later.
    EXPECT_TRUE(clipboard->text().startsWith(QStringLiteral("this.button1 = new Button({parent});")))
        << clipboard->text().toStdString();
    // The control selected at the time of the paste decides the container; the page panel stands
    // for the page itself.
    fDesigner->SetSelectedControl(fDesigner->PagePanel());
    fDesigner->ClipboardPaste();
    ASSERT_NE(Designed(QStringLiteral("button2")), nullptr) << Registered().join(u',').toStdString();
    EXPECT_EQ(ViewOf(QStringLiteral("button2"))->Parent(), fDesigner->PageView());
    // The pasted view becomes the selected one, so each later step has to select its container
    // again before it pastes.
    EXPECT_EQ(fDesigner->SelectedControl(), Designed(QStringLiteral("button2")));
    EXPECT_TRUE(fDesigner->IsModified());

    // A panel with two children pasted into another panel: all three under it.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel1")));
    fDesigner->ClipboardCopy();
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel2")));
    fDesigner->ClipboardPaste();
    // Each pasted view gets the next free number of its name: panel2 exists, so the copy of panel1
    // is panel3, while edit1 and check1 become edit2 and check2. The children must hang on the new
    // panel3; had their code kept the old name, they would have landed in panel1.
    ASSERT_NE(Designed(QStringLiteral("panel3")), nullptr) << Registered().join(u',').toStdString();
    EXPECT_EQ(ViewOf(QStringLiteral("panel3"))->Parent(), ViewOf(QStringLiteral("panel2")));
    ASSERT_NE(ViewOf(QStringLiteral("edit2")), nullptr) << Registered().join(u',').toStdString();
    EXPECT_EQ(ViewOf(QStringLiteral("edit2"))->Parent(), ViewOf(QStringLiteral("panel3")));
    EXPECT_EQ(ViewOf(QStringLiteral("check2"))->Parent(), ViewOf(QStringLiteral("panel3")));

    // A top-aligned view lands after the container's top-aligned views.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("top1")));
    fDesigner->ClipboardCopy();
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel2")));
    fDesigner->ClipboardPaste();
    QWidget* top2 = Designed(QStringLiteral("top2"));
    ASSERT_NE(top2, nullptr) << Registered().join(u',').toStdString();
    // bottom() of a QRect is its top plus its height less one, so a view that starts right below
    // top1 passes, while one placed above or over it fails.
    EXPECT_GE(top2->y(), Designed(QStringLiteral("top1"))->geometry().bottom());

    // Cut and paste on the same page moves the very same control, name unchanged.
    const int count = int(Registered().size());
    // The pointer is kept to prove that the widget itself is moved. A new control with the old
    // name would pass a check by name.
    QWidget* button = Designed(QStringLiteral("button1"));
    fDesigner->SetSelectedControl(button);
    fDesigner->ClipboardCut();
    // Cutting only marks the control; it stays registered and in its place until the paste moves
    // it.
    EXPECT_TRUE(fDesigner->IsCutControl(button));
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel2")));
    fDesigner->ClipboardPaste();
    EXPECT_EQ(int(Registered().size()), count);
    EXPECT_EQ(Designed(QStringLiteral("button1")), button);
    EXPECT_EQ(ViewOf(QStringLiteral("button1"))->Parent(), ViewOf(QStringLiteral("panel2")));
    EXPECT_FALSE(fDesigner->IsCutControl(button)) << "the hatching goes";
    // This state belongs to the class, so the designers share it. It has to be reset after the
    // move, or a later paste would take the clipboard for a cut once more.
    EXPECT_EQ(TPageDesignerControl::_clipboardOperation, coNone);

    // A cut container does not go into its own views.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel2")));
    // panel3 was pasted into panel2 above, so this move would make panel2 a child of its own
    // child. The paste has to be refused, with the parent and the number of controls unchanged.
    fDesigner->ClipboardCut();
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel3")));
    fDesigner->ClipboardPaste();
    EXPECT_EQ(ViewOf(QStringLiteral("panel2"))->Parent(), fDesigner->PageView());
    EXPECT_EQ(int(Registered().size()), count);
}

TEST_F(PageDesignerWriterE2ETest, TextThatAnotherProgramPutOnTheClipboardIsNeverRun) {
    Build(QStringLiteral("this.panel1 = new PanelView(this);"));
    // The counter shows whether the text ran at all, even if it ran and left no control behind.
    Eval(QStringLiteral("globalThis.__pasted = 0"));
    // Plain text as another program sets it, though it reads as layout code.
    QApplication::clipboard()->setText(
        QStringLiteral("globalThis.__pasted = 1; this.evil1 = new Button({parent});\r\n"));
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel1")));
    fDesigner->ClipboardPaste();
    EXPECT_EQ(Registered(), QStringList{QStringLiteral("panel1")});
    EXPECT_EQ(Eval(QStringLiteral("globalThis.__pasted")).AsInteger(), 0);

    // The designer's own type whose code fails: nothing is made and nothing is said.
    auto* data = new QMimeData();
    // The code makes a button before it throws, so the paste also has to take back what was made
    // up to that point; the list of controls at the end proves it.
    data->setData(TPageDesignerControl::SLayoutMimeType, "this.bad1 = new Button({parent}); throw new Error('no');\r\n");
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    bool shown = false;
    QTimer watch;
    // A message box runs its own event loop and would hold ClipboardPaste until someone closed it.
    // The timer also fires inside that loop, so it notes the box and closes it, and the test fails
    // instead of hanging.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    watch.start(50);
    fDesigner->ClipboardPaste();
    // Leaves time for about four more ticks of the timer, in case a box comes up after the paste
    // has returned.
    QTest::qWait(200);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Registered(), QStringList{QStringLiteral("panel1")});
}

// ----- the external editor -----

class PageDesignerExternalEditorE2ETest : public PageDesignerWriterE2ETest {
protected:
    // Puts a folder with two small shell scripts, named code and xdg-open, in front of the
    // programs the designer would start. Each run adds one line to a log, the script's own path, a
    // bar and its arguments, so a test sees which program was called and with what, and no real
    // editor or browser opens.
    void SetUp() override {
        PageDesignerWriterE2ETest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fBin.isValid());
        fLog = fBin.path() + QStringLiteral("/opened.txt");
        for (const char* name : {"code", "xdg-open"}) {
            const QString path = fBin.path() + u'/' + QLatin1String(name);
            // arg() fills in %1 alone and leaves the two %s for the shell's printf. The text is
            // appended, so a second call shows as a second line and does not hide the first.
            WriteFile(path, QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$*\" >> '%1'\n").arg(fLog).toUtf8());
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        fPath = qgetenv("PATH");
        // The folder goes in front of the old PATH and does not replace it, as the scripts and the
        // test still need the system's own programs.
        qputenv("PATH", fBin.path().toUtf8() + ':' + fPath);
        // The lookup runs first, so that the path kept for TearDown is the one found on this
        // machine.
        Environment().GetVSCodePath();
        fEditorPath = Environment().fVSCodePath;
        Environment().fVSCodePath = fBin.path() + QStringLiteral("/code");
    }
    void TearDown() override {
        // The environment object and PATH outlive the test, so both are put back; later tests
        // would otherwise start the scripts of a folder that is gone.
        Environment().fVSCodePath = fEditorPath;
        qputenv("PATH", fPath);
        PageDesignerWriterE2ETest::TearDown();
    }
    QStringList Opened() const {
        QStringList lines;
        // An editor that never ran leaves no log: the empty list shows it to the caller's comparison.
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(fLog); }, 5000);
        QFile file(fLog);
        // The log ends in a line break, and without SkipEmptyParts that would count as one more
        // call. The number of lines is the number of programs started.
        if (file.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir fBin;
    QString fLog;
    QByteArray fPath;
    QString fEditorPath;
};

TEST_F(PageDesignerExternalEditorE2ETest, TheScriptIsSavedAndTheFirstLineWithTheHandlerOpensAfterItsEnd) {
    const QString folder = fHomes.path() + QStringLiteral("/My Sales");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.mjs");
    // The file starts with a text other than the editor's, so finding run() in it afterwards
    // proves that the script was saved before the link was opened.
    WriteFile(path, "old");
    fEditor->SetScriptPath(path);
    fEditor->SetScript(QStringLiteral("class A {\n  constructor() { this.x = 1; }\n  run() { this.save(1); }\n"
                                      "  save(e) {\n  }\n}\n"));
    fEditor->SetIsModified(true);
    fDesigner->SetJsEditor(fEditor.get());
    fDesigner->EventHandlerShowInVSCode(QStringLiteral("save"));
    EXPECT_TRUE(TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true).contains(u"run()")) << "saved first";
    const QStringList opened = Opened();
    ASSERT_EQ(opened.size(), 1) << opened.join(u'\n').toStdString();
    // The space in the folder name is the one character of this path that needs encoding; the
    // slashes stay as they are.
    const QString encoded = QString(path).replace(QStringLiteral(" "), QStringLiteral("%20"));
    EXPECT_EQ(opened[0], fBin.path() + QStringLiteral("/xdg-open|vscode://Quorvane.quorvane/open?file=") + encoded +
                             QStringLiteral("&line=3&column=26"))
        << opened[0].toStdString();
}

// The link the designer hands over, answered by the shipped editor extension in a host that plays
// the editor's API: the script opens at the handler's line, after its end, whatever the path holds.
TEST_F(PageDesignerExternalEditorE2ETest, TheShippedExtensionOpensTheScriptAtTheLinksLineAndColumn) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "Node.js is not installed: the extension's host cannot run";
    // The name holds the characters that have a meaning in a link's query. Left as they are, &
    // would end the file's value and % would begin an escape, and the extension would get another
    // path than the one the designer meant.
    const QString folder = fHomes.path() + QStringLiteral("/Sales & Co+1 = 100%");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.mjs");
    fEditor->SetScriptPath(path);
    fEditor->SetScript(QStringLiteral("class A {\n  run() { this.save(1); }\n  save(e) {\n  }\n}\n"));
    fEditor->SetIsModified(true);
    fDesigner->SetJsEditor(fEditor.get());
    fDesigner->EventHandlerShowInVSCode(QStringLiteral("save"));
    const QStringList opened = Opened();
    ASSERT_EQ(opened.size(), 1) << opened.join(u'\n').toStdString();
    // Takes everything behind the first bar, so a further bar in the arguments would not cut the
    // link short.
    const QString link = opened[0].section(u'|', 1);
    QProcess host;
    // Three links are tried in one run: the designer's own, one that lacks line and column, and
    // one addressed to another extension. The host answers with one line of JSON for each, in the
    // same order.
    host.start(node, {QStringLiteral(QUORVANE_EDITOR_EXTENSION_HOST), QStringLiteral(QUORVANE_EDITOR_EXTENSION_DIR), link,
                      QStringLiteral("vscode://Quorvane.quorvane/open?file=%2Fx"),
                      QStringLiteral("vscode://Other.tool/open?file=%2Fx&line=1&column=1")});
    ASSERT_TRUE(host.waitForFinished(30000)) << "the extension's host did not end";
    // Trimming removes the last line break, which would otherwise add a fourth, empty answer.
    const QList<QByteArray> answers = host.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(answers.size(), 3) << host.readAllStandardError().toStdString();
    const QJsonObject first = QJsonDocument::fromJson(answers[0]).object();
    const QJsonObject shown = first[u"shown"].toArray().at(0).toObject();
    // Compares with the plain path, so encoding in the designer and decoding in the extension have
    // to cancel out exactly.
    EXPECT_EQ(shown[u"file"].toString(), path) << answers[0].toStdString();
    EXPECT_EQ(shown[u"line"].toInt(), 2);
    EXPECT_EQ(shown[u"column"].toInt(), 26);
    EXPECT_TRUE(first[u"errors"].toArray().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(answers[1]).object()[u"errors"].toArray().at(0).toString(),
              QStringLiteral("Quorvane: the link names no file, line and column."));
    EXPECT_EQ(QJsonDocument::fromJson(answers[2]).object()[u"errors"].toArray().at(0).toString(),
              QStringLiteral("no extension answers this link"));
}

TEST_F(PageDesignerExternalEditorE2ETest, WithoutTheEditorItsDownloadIsOffered) {
    // An empty path is how the designer learns that the editor is not installed; TearDown puts the
    // old one back.
    Environment().fVSCodePath.clear();
    fDesigner->SetJsEditor(fEditor.get());
    QStringList shown;
    // The call does not return while its message box is open, so the second function reads the box
    // and presses a button from within. The cast relies on the box being a TMessageDialog.
    UITests::WithModal<int>(
        [&] {
            fDesigner->EventHandlerShowInVSCode(QStringLiteral("save"));
            return 0;
        },
        [&](QDialog& ADialog) {
            auto& box = static_cast<TMessageDialog&>(ADialog);
            shown << box.MessageLabel()->text();
            for (QPushButton* button : box.Buttons())
                shown << button->text();
            // The first button is Download, as the list checked below shows; pressing it is what
            // leads to the one call in the log.
            box.Buttons().value(0)->click();
        });
    EXPECT_EQ(shown, QStringList({QStringLiteral("Microsoft VS Code is not installed on this PC!"),
                                  QStringLiteral("Download"), QStringLiteral("Cancel")}));
    const QStringList opened = Opened();
    ASSERT_EQ(opened.size(), 1);
    // Just the program and the start of the address are checked: a web page has to be opened, not
    // a link to the editor that is missing. The address itself can change without breaking the
    // test.
    EXPECT_TRUE(opened[0].startsWith(fBin.path() + QStringLiteral("/xdg-open|https://"))) << opened[0].toStdString();
}

} // namespace
