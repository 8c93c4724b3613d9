// The page designer's live page, palettes and property grid in an offscreen main window logged in
// to the real server program in developer mode: Init runs layout code in the session's script
// context against the designer's own page view, whose views the main window's view host makes on
// the designer's page panel; palette entries become live views there; the grid edits them.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/shell/tests/PageDesignerTestSupport.h"

#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>

using namespace CalvenorE2E;

namespace {

class PageDesignerLiveE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        SaveApps();
        ASSERT_NE(OpenAs(true), nullptr);
        fDesigner = PageDesignerTests::ShownDesigner(fWindow->yrClient());
        fEditor = std::make_unique<TJavaScriptEditor>(nullptr);
        fEditor->SetScriptUrl(QStringLiteral("file:///home/u/apps/Sales/index.mjs"));
        fEditor->SetScript(
            QStringLiteral("export class Sales extends PageView {\n  constructor(app) {\n"
                           "    super(app);\n    //<LAYOUT DESIGN>\n    //<LAYOUT DESIGN>\n  }\n}\n"));
    }
    void TearDown() override {
        fDesigner.reset();
        fEditor.reset();
        ViewHostE2ETest::TearDown();
    }
    // Apps the test wants on the server before the window logs in.
    virtual void SaveApps() {}
    // An app of the kind with one main script.
    void SaveApp(const QString& AName, const QString& AKind, const QByteArray& AScript) {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(AName);
        app->SetLabel(AName);
        app->SetKind(AKind);
        const QString source = fHomes.path() + u'/' + AName + QStringLiteral("/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, AScript);
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
    // Builds the page and waits for the engine's handlers (the drawing is let go at their end).
    void Build(const QString& ALayout) {
        fDesigner->Init(fEditor.get(), ALayout);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fDesigner->updatesEnabled(); }, 20000));
    }
    QStringList Registered() const { return PageDesignerTests::Registered(*fDesigner); }
    QStringList ComboLabels() const { return PageDesignerTests::ComboLabels(*fDesigner); }
    TPagePanel* Page() const { return qobject_cast<TPagePanel*>(fDesigner->PagePanel()); }
    QWidget* Designed(const QString& AName) const {
        for (const auto& info : fDesigner->ControlInfos())
            if (info->Control() && info->Control()->objectName() == AName) return info->Control();
        return nullptr;
    }
    TUIView* ViewOf(const QString& AName) const { return TControlHelper::GetView(Designed(AName)); }
    // The palette entry of that caption.
    QListWidgetItem* Entry(QListWidget* APalette, const QString& ACaption) const {
        const QList<QListWidgetItem*> found = APalette->findItems(ACaption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void DoubleClick(QListWidget* APalette, const QString& ACaption) {
        QListWidgetItem* item = Entry(APalette, ACaption);
        ASSERT_NE(item, nullptr) << ACaption.toStdString();
        // The list's page in front and laid out.
        fDesigner->PalettePageControl->SetActivePageIndex(APalette == fDesigner->PaletteStandard   ? 0
                                                          : APalette == fDesigner->PaletteCompound ? 1
                                                                                                   : 2);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return APalette->isVisible() && !APalette->visualItemRect(item).isEmpty(); }));
        QTest::mouseDClick(APalette->viewport(), Qt::LeftButton, {}, APalette->visualItemRect(item).center());
    }
    // A drop of the entry on the widget at the point, as a drag from the palette ends.
    void Drop(QListWidget* APalette, const QString& ACaption, QWidget* ATarget, QPoint AAt) {
        QListWidgetItem* item = Entry(APalette, ACaption);
        ASSERT_NE(item, nullptr);
        APalette->setCurrentItem(item);
        QMimeData data;
        data.setData(SPaletteEntryMimeType,
                     APalette->objectName().toUtf8() + '\n' + QByteArray::number(APalette->row(item)));
        QDragEnterEvent enter(AAt, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(ATarget, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(AAt), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(ATarget, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    IUIAttribute* Property(const QString& AName) const {
        IUIAttributes* list = fDesigner->ViewProperties();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (list->Get(i)->GetName() == AName) return dynamic_cast<IUIAttribute*>(list->Get(i).get());
        return nullptr;
    }
    // A value typed into the grid: the change is applied after the grid's event.
    void Change(IUIAttribute* AAttribute, const TVariant& AValue) {
        ASSERT_NE(AAttribute, nullptr);
        AAttribute->SetValue(AValue);
        fDesigner->ViewPropertiesMask_OnAttributeValueChange(AAttribute);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TPageDesignerControl> fDesigner;
    std::unique_ptr<TJavaScriptEditor> fEditor;
};

TEST_F(PageDesignerLiveE2ETest, InitBuildsThePageRegistersTheAssignedViewsInOrderAndKeepsTheSameText) {
    const QString layout =
        QStringLiteral("this.panel1 = new PanelView(this); this.panel1.left = 10; this.panel1.top = 12;\n"
                       "this.count = 5; this.text = 'x';\n"
                       "this.button1 = new Button(this.panel1);");
    Build(layout);
    TPagePanel* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("Page"));
    EXPECT_EQ(page->parentWidget(), fDesigner->DesignerPanel());
    EXPECT_EQ(page->size(), fDesigner->DesignerPanel()->size()) << "aligned to the client";
    ASSERT_NE(fDesigner->PageView(), nullptr);
    EXPECT_EQ(fDesigner->PageView()->JsClass(), QStringLiteral("PageDesignView"));
    EXPECT_EQ(TUIViewHelper::GetControl(fDesigner->PageView()), page);
    EXPECT_EQ(page->View(), fDesigner->PageView());
    // Non-view values are left out; the order is the layout's.
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("panel1"), QStringLiteral("button1")}));
    EXPECT_EQ(ComboLabels(),
              (QStringList{QString(), QStringLiteral("Page: PageDesignView"),
                           QStringLiteral("panel1: PanelView"), QStringLiteral("button1: Button")}));
    EXPECT_TRUE(fDesigner->LayoutIsValid());
    EXPECT_FALSE(fDesigner->IsModified());
    EXPECT_EQ(Designed(QStringLiteral("button1"))->parentWidget(), Designed(QStringLiteral("panel1")));
    EXPECT_EQ(Designed(QStringLiteral("panel1"))->parentWidget(), page);
    EXPECT_EQ(TControlHelper::FindParent<TPagePanel>(Designed(QStringLiteral("button1"))), page);
    EXPECT_EQ(fDesigner->SelectedControl(), page);
    EXPECT_EQ(fDesigner->PaletteStandard->count(), 27);

    // The same text keeps the page; one differing only in blanks builds it again.
    const QPointer<TPagePanel> first(page);
    fDesigner->Init(fEditor.get(), layout);
    EXPECT_EQ(Page(), first.data());
    Build(layout + QStringLiteral(" "));
    EXPECT_TRUE(first.isNull()) << "the old page went";
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("panel1"), QStringLiteral("button1")}));
    EXPECT_EQ(Designed(QStringLiteral("panel1"))->parentWidget(), Page());
}

TEST_F(PageDesignerLiveE2ETest, EmptyLayoutIsAValidEmptyPageAndOneOfCommentsOnlyStaysInvalid) {
    Build(QString());
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_TRUE(fDesigner->LayoutIsValid());
    EXPECT_EQ(ComboLabels(), (QStringList{QString(), QStringLiteral("Page: PageDesignView")}));
    // Focusing the empty page selects it.
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fDesigner.get()));
    Page()->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fDesigner->SelectedControl() == Page(); }, 5000));

    Build(QStringLiteral("// only a comment\n/* and another */"));
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_FALSE(fDesigner->LayoutIsValid()) << "a later save keeps the text";
}

TEST_F(PageDesignerLiveE2ETest, ErrorsOfTheLayoutShowOnThePageAndASyntaxErrorOnlyLetsTheDrawingGo) {
    Build(QStringLiteral("this.a = new PanelView(this);\nthis.b = new PanelView(this);\n"
                         "throw new Error('bad\\r\\nthing\\rhere');"));
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(fDesigner->LayoutIsValid());
    const QString caption = Page()->Caption();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\(\\d+,\\d+\\): .*bad thing here$")).match(caption).hasMatch())
        << caption.toStdString();

    Build(QStringLiteral("this.a = new PanelView(this"));
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_FALSE(fDesigner->LayoutIsValid());
    EXPECT_TRUE(fDesigner->updatesEnabled());

    // The design script lies beside the edited script, by that script's separator.
    EXPECT_EQ(TPageDesignerControl::DesignScriptName(QStringLiteral("file:///home/u/apps/Sales/index.mjs")),
              QStringLiteral("file:///home/u/apps/Sales/__design.js"));
    EXPECT_EQ(TPageDesignerControl::DesignScriptName(QStringLiteral("C:\\apps\\Sales\\index.mjs")),
              QStringLiteral("C:\\apps\\Sales\\__design.js"));
    EXPECT_EQ(TPageDesignerControl::DesignScriptName(QStringLiteral("index.mjs")),
              QStringLiteral("__design.js"));
}

TEST_F(PageDesignerLiveE2ETest, ASecondInitBeforeTheFirstBuildsHandlersRanShowsOnlyTheSecondPage) {
    fDesigner->Init(fEditor.get(), QStringLiteral("this.first = new PanelView(this);"));
    Build(QStringLiteral("this.second = new PanelView(this);"));
    QTest::qWait(200);
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("second")}));
    EXPECT_TRUE(fDesigner->LayoutIsValid());
    // A cleared designer registers nothing of a build that was on its way.
    fDesigner->Init(fEditor.get(), QStringLiteral("this.third = new PanelView(this);"));
    fDesigner->Clear();
    QTest::qWait(200);
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_TRUE(fDesigner->updatesEnabled());
}

TEST_F(PageDesignerLiveE2ETest, StandardPaletteInsertsNamedViewsWhereTheyAreDoubleClickedOrDropped) {
    Build(QString());
    QListWidget* palette = fDesigner->PaletteStandard;
    const QStringList expected{"Text View",         "Text Edit View",    "Memo View",       "CheckBox View",
                               "Radio Button View", "Radio Group View",  "ComboBox View",   "ComboBoxEx View",
                               "DateTime View",     "Link View",         "Button",          "Image View",
                               "Records View",      "Attributes View",   "File View",       "Files View",
                               "Panel View",        "Group View",        "Scrollable View", "Splitter",
                               "Tab View",          "Progress View",     "Slider View",     "Notes View",
                               "Calendar View",     "ToggleSwitch View", "Markdown View"};
    QStringList captions;
    for (int i = 0; i < palette->count(); ++i)
        captions << palette->item(i)->text();
    EXPECT_EQ(captions, expected);

    // Double clicks insert at (20, 20) of the selected view's container; the counter goes on.
    DoubleClick(palette, QStringLiteral("Panel View"));
    DoubleClick(palette, QStringLiteral("Panel View"));
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("panelView1"), QStringLiteral("panelView2")}));
    EXPECT_EQ(palette->currentItem(), nullptr);
    TUIView* panel2 = ViewOf(QStringLiteral("panelView2"));
    ASSERT_NE(panel2, nullptr);
    EXPECT_EQ(Designed(QStringLiteral("panelView2"))->parentWidget(), Designed(QStringLiteral("panelView1")))
        << "the selected panel is the container";
    EXPECT_EQ(Designed(QStringLiteral("panelView2"))->geometry(), QRect(20, 20, 100, 50));
    EXPECT_EQ(fDesigner->SelectedControl(), Designed(QStringLiteral("panelView2")));
    EXPECT_TRUE(fDesigner->IsModified());

    // A drop on a button lands in its nearest container at the point dropped.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panelView1")));
    DoubleClick(palette, QStringLiteral("Button"));
    QWidget* button = Designed(QStringLiteral("button3"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ViewOf(QStringLiteral("button3"))->GetCaption(), QStringLiteral("button3"));
    Drop(palette, QStringLiteral("Text View"), button, QPoint(5, 4));
    QWidget* text = Designed(QStringLiteral("textView4"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->parentWidget(), Designed(QStringLiteral("panelView1")));
    EXPECT_EQ(text->pos(), button->pos() + QPoint(5, 4));

    // A drop on the page; a left-aligned splitter keeps its width and spans its parent's height.
    Drop(palette, QStringLiteral("Splitter"), Page(), QPoint(300, 200));
    QWidget* splitter = Designed(QStringLiteral("splitter5"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->parentWidget(), Page());
    EXPECT_EQ(splitter->x(), 0);
    EXPECT_EQ(splitter->height(), Page()->height());

    // A radio group starts with its caption and three items.
    Drop(palette, QStringLiteral("Radio Group View"), Page(), QPoint(300, 50));
    EXPECT_EQ(ViewOf(QStringLiteral("radioGroupView6"))->GetCaption(), QStringLiteral("Radio Group"));
    const TVariant texts = ViewOf(QStringLiteral("radioGroupView6"))->Get(QStringLiteral("texts"));
    ASSERT_TRUE(texts.IsArray());
    QStringList items;
    for (int32_t i = texts.ArrayLowBound(); i <= texts.ArrayHighBound(); ++i)
        items << texts.GetElement(i).AsString();
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Radio 1"), QStringLiteral("Radio 2"), QStringLiteral("Radio 3")}));

    // Read-only: nothing is inserted.
    fDesigner->SetReadOnly(true);
    const QStringList before = Registered();
    fDesigner->AddStandardPaletteControl(QStringLiteral("PanelView"), QPoint(1, 1), QSize(10, 10),
                                         fDesigner->PageView());
    EXPECT_EQ(Registered(), before);
}

// A page built from its layout may already hold the names the counter gives: the palette skips
// them, and views nobody touched write only their creation and place.
TEST_F(PageDesignerLiveE2ETest, PaletteViewsSkipNamesThePageHoldsAndWriteNoDefaults) {
    Build(QStringLiteral("this.button1 = new Button(this);\nthis.button1.left = 200;"));
    ASSERT_EQ(Registered(), QStringList{QStringLiteral("button1")});
    QListWidget* palette = fDesigner->PaletteStandard;
    DoubleClick(palette, QStringLiteral("Button"));
    DoubleClick(palette, QStringLiteral("Text View"));
    DoubleClick(palette, QStringLiteral("ComboBox View"));
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("button1"), QStringLiteral("button2"),
                                         QStringLiteral("textView3"), QStringLiteral("comboBoxView4")}));
    ASSERT_NE(Designed(QStringLiteral("button2")), nullptr);
    EXPECT_NE(Designed(QStringLiteral("button2")), Designed(QStringLiteral("button1")));
    EXPECT_EQ(Designed(QStringLiteral("button1"))->x(), 200);
    EXPECT_EQ(ViewOf(QStringLiteral("button2"))->GetCaption(), QStringLiteral("button2"));
    // The natives start with the defaults the script classes declare.
    EXPECT_EQ(ViewOf(QStringLiteral("textView3"))->Get(QStringLiteral("textVerticalAlignment")).AsInteger(), 0);
    EXPECT_EQ(ViewOf(QStringLiteral("comboBoxView4"))->Get(QStringLiteral("dropDownCount")).AsInteger(), 8);
    const QString code = fDesigner->GetLayoutCode();
    EXPECT_FALSE(code.contains(QStringLiteral("textVerticalAlignment"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("dropDownCount"))) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("this.button1 = new Button(this);")), 1) << code.toStdString();
}

TEST_F(PageDesignerLiveE2ETest, TheGridListsDesignPropertiesAndAppliesNamesAndEvents) {
    Build(QStringLiteral("this.panel1 = new PanelView(this); this.button1 = new Button(this.panel1);"));
    fDesigner->SetSelectedControl(Designed(QStringLiteral("panel1")));
    ASSERT_NE(fDesigner->ViewProperties(), nullptr);
    EXPECT_EQ(fDesigner->ControlsCombo->currentText(), QStringLiteral("panel1: PanelView"));
    IUIAttributes* list = fDesigner->ViewProperties();
    for (int32_t i = 0; i < list->Count(); ++i)
        EXPECT_FALSE(list->Get(i)->GetName().startsWith(u'_')) << list->Get(i)->GetName().toStdString();
    // A Boolean without a list of its own offers Yes and No.
    IUIAttribute* border = Property(QStringLiteral("border"));
    ASSERT_NE(border, nullptr);
    ASSERT_EQ(int32_t(border->GetType()), 1);
    TRef<IUIAttributeValues> values = border->GetPossibleValues();
    ASSERT_TRUE(values && values->Count() == 2);
    EXPECT_EQ(values->Get(0)->GetLabel(), QStringLiteral("Yes"));
    EXPECT_EQ(values->Get(1)->GetLabel(), QStringLiteral("No"));
    EXPECT_TRUE(values->GetReadOnly());

    // An empty name: the class and the next counter value; other characters become "_".
    fDesigner->ControlsEvents().Add(QStringLiteral("panel1"), QStringLiteral("click"),
                                    QStringLiteral("this.go"));
    Change(Property(QStringLiteral("name")), TVariant(QString()));
    TUIView* panel = TControlHelper::GetView(Designed(QStringLiteral("PanelView1")));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), QStringLiteral("PanelView1"));
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->SetSelectedControl(Designed(QStringLiteral("PanelView1")));
    Change(Property(QStringLiteral("name")), TVariant(QStringLiteral("1st row")));
    EXPECT_EQ(panel->GetName(), QStringLiteral("_st_row"));
    EXPECT_TRUE(ComboLabels().contains(QStringLiteral("_st_row: PanelView")));
    EXPECT_NE(fDesigner->ControlsEvents().Event(QStringLiteral("_st_row"), QStringLiteral("click")), nullptr);
    EXPECT_EQ(fDesigner->ControlsEvents().Event(QStringLiteral("panel1"), QStringLiteral("click")), nullptr);
    EXPECT_TRUE(fDesigner->IsModified());

    // Events: an identifier is stored as "this." and the name, other text as code; clearing removes.
    fDesigner->SetSelectedControl(Designed(QStringLiteral("button1")));
    IUIAttributes* events = fDesigner->ViewEvents();
    ASSERT_NE(events, nullptr);
    IUIAttribute* click = nullptr;
    for (int32_t i = 0; i < events->Count(); ++i)
        if (events->Get(i)->GetName() == u"click") click = dynamic_cast<IUIAttribute*>(events->Get(i).get());
    ASSERT_NE(click, nullptr);
    Change(click, TVariant(QStringLiteral("button1_go")));
    TControlEvent* entry =
        fDesigner->ControlsEvents().Event(QStringLiteral("button1"), QStringLiteral("click"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code, QStringLiteral("this.button1_go"));
    EXPECT_TRUE(fEditor->EventHandlerExists(QStringLiteral("button1_go")));
    // A double click on an unbound event names its handler after the view and adds it.
    fDesigner->ControlsEvents().Remove(QStringLiteral("button1"), QStringLiteral("click"));
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->SetSelectedControl(Designed(QStringLiteral("button1")));
    fDesigner->ViewPropertiesMask->FocusField(QStringLiteral("click"));
    fDesigner->ViewPropertiesMask_OnDblClick();
    entry = fDesigner->ControlsEvents().Event(QStringLiteral("button1"), QStringLiteral("click"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code, QStringLiteral("this.button1_onClick"));
    EXPECT_TRUE(fEditor->EventHandlerExists(QStringLiteral("button1_onClick")));
    EXPECT_TRUE(fEditor->GetScript().contains(QStringLiteral("button1_onClick(")));
    // The grid was made again for the selection: its own click row.
    events = fDesigner->ViewEvents();
    for (int32_t i = 0; i < events->Count(); ++i)
        if (events->Get(i)->GetName() == u"click") click = dynamic_cast<IUIAttribute*>(events->Get(i).get());
    Change(click, TVariant(QStringLiteral("() => 1")));
    EXPECT_EQ(fDesigner->ControlsEvents().Event(QStringLiteral("button1"), QStringLiteral("click"))->code,
              QStringLiteral("() => 1"));
}

// The grid's Name row renames the selected view by keys as by the mouse: F2 opens the row's
// editor with the focus in it and typed keys replace the name; a double click on the value opens
// the same editor.
TEST_F(PageDesignerLiveE2ETest, FTwoAndADoubleClickOpenTheSameNameEditorThatTypedKeysRename) {
    Build(QStringLiteral("this.button1 = new Button(this);"));
    fDesigner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fDesigner.get()));
    fDesigner->SetSelectedControl(Designed(QStringLiteral("button1")));
    TAttributesMask* grid = fDesigner->ViewPropertiesMask;
    const auto nameRow = [&] {
        return dynamic_cast<TAttributesMask_FieldView*>(grid->Root() ? grid->Root()->Find(QStringLiteral("name")) : nullptr);
    };
    // Keys go where the focus is, as the user's do.
    const auto type = [](const QString& AText) {
        for (const QChar c : AText) QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    const auto named = [&](const QString& AName) {
        return QTest::qWaitFor([&] { return Designed(AName) && ComboLabels().contains(AName + QStringLiteral(": Button")); },
                               5000);
    };
    ASSERT_NE(nameRow(), nullptr);
    grid->setFocus();
    grid->FocusField(QStringLiteral("name"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(nameRow() && nameRow()->ValueEditor()) << "F2 opens the row's editor";
    EXPECT_EQ(QApplication::focusWidget(), nameRow()->ValueEditor()) << "with the focus in it";
    type(QStringLiteral("keyed"));
    EXPECT_TRUE(named(QStringLiteral("keyed"))) << ComboLabels().join(u',').toStdString();

    // The mouse: a double click on the value, the text selected and typed over.
    ASSERT_NE(nameRow(), nullptr);
    const TAttributesMaskRect value = nameRow()->ValueExtBounds();
    const QPoint at(value.Left + 5, value.Top + value.Height() / 2);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameRow() && nameRow()->ValueEditor(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), nameRow()->ValueEditor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("clicked"));
    EXPECT_TRUE(named(QStringLiteral("clicked"))) << ComboLabels().join(u',').toStdString();
}

// A user-control app and a template app "Card" whose main script assigns this.title.
class PageDesignerUserPalettesE2ETest : public PageDesignerLiveE2ETest {
protected:
    void SaveApps() override {
        SaveApp(QStringLiteral("System.UI.Controls.Gauge"), QStringLiteral("U"),
                "export class Gauge extends PanelView {\n  constructor(parent) { super(parent); }\n}\n");
        SaveApp(QStringLiteral("Card"), QStringLiteral("T"), "this.title = new TextView(this);\n");
    }
};

TEST_F(PageDesignerUserPalettesE2ETest, UserControlsAndTemplatesBecomeLiveViews) {
    Build(QString());
    ASSERT_EQ(fDesigner->PaletteCompound->count(), 1);
    EXPECT_EQ(fDesigner->PaletteCompound->item(0)->text(), QStringLiteral("Gauge"));
    // The templates are asked for at the first visit of their page only.
    EXPECT_FALSE(fDesigner->PaletteTemplateInitialized());
    EXPECT_EQ(fDesigner->PaletteTemplate->count(), 0);
    fDesigner->PalettePageControl->SetActivePageIndex(2);
    fDesigner->PalettePageControl_OnChange();
    EXPECT_TRUE(fDesigner->PaletteTemplateInitialized());
    ASSERT_EQ(fDesigner->PaletteTemplate->count(), 1);
    EXPECT_EQ(fDesigner->PaletteTemplate->item(0)->text(), QStringLiteral("Card"));
    EXPECT_TRUE(fDesigner->PaletteCompoundRefreshButton->isVisibleTo(fDesigner.get()));

    // The template: its container and its views named after it, the container selected.
    ASSERT_EQ(fDesigner->PaletteTemplateControlModules().size(), 1U);
    try {
        fDesigner->AddTemplatePaletteControl(fDesigner->PaletteTemplateControlModules()[0], QPoint(20, 20),
                                             fDesigner->PageView());
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(Registered(), (QStringList{QStringLiteral("Card1"), QStringLiteral("Card1_title")}));
    EXPECT_EQ(fDesigner->SelectedControl(), Designed(QStringLiteral("Card1")));
    EXPECT_EQ(Designed(QStringLiteral("Card1_title"))->parentWidget(), Designed(QStringLiteral("Card1")));

    // The user control: its module imported beside its main file, named by its class, 200 by 200.
    fDesigner->SetSelectedControl(Page());
    DoubleClick(fDesigner->PaletteCompound, QStringLiteral("Gauge"));
    QWidget* gauge = Designed(QStringLiteral("gauge2"));
    ASSERT_NE(gauge, nullptr) << Registered().join(u',').toStdString();
    EXPECT_EQ(gauge->geometry(), QRect(20, 20, 200, 200));
    EXPECT_EQ(fDesigner->SelectedControl(), gauge);
}

} // namespace
