// The page designer over the natives of views that the start app's scripts make in the view host of
// an offscreen main window logged in to the real server: the page's root view is moved onto the
// design surface and its views are registered as designed controls. Pointer and keys come from
// QTest through the application, as a user's would; handles and the surface are checked against
// pictures drawn from their rules.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/shell/tests/PageDesignerTestSupport.h"

#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.PageControl.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QListWidget>
#include <QSignalSpy>

using namespace CalvenorE2E;

namespace {

class PageDesignerE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        UITests::UseGalleryStyle(false);
        ASSERT_NE(OpenAs(true), nullptr);
        Eval(QStringLiteral("globalThis.page = new PageView(deskApp);"
                            "globalThis.root = new View(undefined, 'Box', page); root.name = 'page1'; 0"));
        fDesigner = std::make_unique<TPageDesignerControl>(nullptr, false);
        // On the first screen, over the main window: the window made last is the one under the
        // cursor.
        fDesigner->setGeometry(20, 20, 760, 500);
        fDesigner->show();
        fDesigner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fDesigner.get()));
        fRoot = Widget(QStringLiteral("root"));
        ASSERT_NE(fRoot, nullptr);
        fPage = fRoot->parentWidget();
        fRoot->setParent(fDesigner->DesignerPanel());
        fRoot->setGeometry(8, 8, 360, 400);
        fRoot->show();
        fDesigner->SetPagePanel(fRoot, nullptr);
    }
    void TearDown() override {
        if (fDesigner) {
            fDesigner->Clear();
            // The root goes back to its page, whose view frees it.
            if (fRoot) fRoot->setParent(fPage);
            fDesigner.reset();
        }
        TPageDesignerControl::_clipboardControl = nullptr;
        TPageDesignerControl::_clipboardOperation = coNone;
        ViewHostE2ETest::TearDown();
    }
    // Makes the views and registers their natives, in the order named.
    void Design(const QString& AScript, const QStringList& ANames) {
        Eval(AScript + QStringLiteral("; 0"));
        for (const QString& name : ANames) {
            QWidget* control = Widget(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            fDesigner->AddControl(control);
        }
    }
    QStringList Registered() const { return PageDesignerTests::Registered(*fDesigner); }
    QStringList ComboLabels() const { return PageDesignerTests::ComboLabels(*fDesigner); }
    int ViewValue(const QString& AExpression) { return Eval(AExpression).AsInteger(); }
    // Presses the left button on the control at the point, as the user does.
    static void Press(QWidget* AControl, QPoint AAt) { QTest::mousePress(AControl, Qt::LeftButton, {}, AAt); }
    static void MoveTo(QWidget* AControl, QPoint AAt) { QTest::mouseMove(AControl, AAt); }
    static void Release(QWidget* AControl, QPoint AAt) { QTest::mouseRelease(AControl, Qt::LeftButton, {}, AAt); }
    // The answer of the next message box: its button of that index.
    void Answer(int AButton, bool* AAsked = nullptr) {
        OnModal([AButton, AAsked](QWidget* AModal) {
            if (AAsked) *AAsked = true;
            auto* dialog = qobject_cast<TMessageDialog*>(AModal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->MessageLabel()->text(), QStringLiteral("Delete control?"));
            dialog->Buttons().value(AButton)->click();
        });
    }

    std::unique_ptr<TPageDesignerControl> fDesigner;
    QPointer<QWidget> fRoot;
    QPointer<QWidget> fPage;
};

TEST_F(PageDesignerE2ETest, WhileDesigningTypingChangesNothingKeysStillActAndPageControlsSwitchTabs) {
    Design(QStringLiteral("globalThis.edit = new TextEditView(root); edit.name = 'edit1';"
                          "edit.left = 16; edit.top = 16; edit.width = 120; edit.height = 24;"
                          "globalThis.combo = new ComboBoxView(root); combo.name = 'combo1';"
                          "combo.left = 16; combo.top = 56; combo.width = 120;"
                          "globalThis.button = new Button(root); button.name = 'button1';"
                          "button.left = 16; button.top = 96; button.width = 75; button.height = 25;"
                          "globalThis.tabs = new TabView(root); tabs.name = 'tabs1';"
                          "tabs.left = 16; tabs.top = 140; tabs.width = 300; tabs.height = 200;"
                          "globalThis.tab1 = new View(undefined, 'Box', tabs); tab1.name = 'tab1'; tab1.caption = 'One';"
                          "globalThis.tab2 = new View(undefined, 'Box', tabs); tab2.name = 'tab2'; tab2.caption = 'Two'"),
           {QStringLiteral("edit"), QStringLiteral("combo"), QStringLiteral("button"), QStringLiteral("tabs"),
            QStringLiteral("tab1"), QStringLiteral("tab2")});
    EXPECT_EQ(ComboLabels(), (QStringList{QStringLiteral("edit1: TextEditView"), QStringLiteral("combo1: ComboBoxView"),
                                          QStringLiteral("button1: Button"), QStringLiteral("tabs1: TabView"),
                                          QStringLiteral("tab1: View"), QStringLiteral("tab2: View")}));
    auto* edit = qobject_cast<QLineEdit*>(Widget(QStringLiteral("edit")));
    auto* combo = qobject_cast<QComboBox*>(Widget(QStringLiteral("combo")));
    ASSERT_TRUE(edit && combo && combo->lineEdit());
    EXPECT_EQ(edit->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(combo->lineEdit()->cursor().shape(), Qt::ArrowCursor) << "the inner edit shows the arrow too";

    // Letters and their input-method form reach neither edit.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("xyz"));
    QCoreApplication::sendEvent(edit, &composed);
    EXPECT_EQ(edit->text(), QString());
    combo->lineEdit()->setFocus();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("de"));
    QTest::keyClicks(combo, QStringLiteral("f"));
    EXPECT_EQ(combo->currentText(), QString());

    // The arrows move the selected view and Tab steps to the next control.
    fDesigner->SetSelectedControl(edit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(ViewValue(QStringLiteral("edit.left")), 17);
    EXPECT_EQ(ViewValue(QStringLiteral("edit.top")), 17);
    EXPECT_EQ(edit->pos(), QPoint(17, 17));
    EXPECT_TRUE(fDesigner->IsModified());
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(fDesigner->SelectedControl(), combo);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(fDesigner->SelectedControl(), edit);
    // F12 goes to the designer's own key handler once, however far the key travels up.
    int f12 = 0;
    bool clear = false;
    fDesigner->OnKeyDown = [&](QObject* ASender, int& AKey, Qt::KeyboardModifiers) {
        EXPECT_EQ(ASender, fDesigner.get());
        ++f12;
        if (clear) AKey = 0;
    };
    QTest::keyClick(edit, Qt::Key_F12);
    EXPECT_EQ(f12, 1);
    clear = true;
    QTest::keyClick(edit, Qt::Key_F12);
    EXPECT_EQ(f12, 2);

    // A press on a tab of the designed page control switches it; a click on the button only
    // selects it.
    auto* tabs = dynamic_cast<TPageControlEx*>(Widget(QStringLiteral("tabs")));
    QWidget* tab2 = Widget(QStringLiteral("tab2"));
    ASSERT_NE(tabs, nullptr);
    tabs->SetActivePageIndex(0);
    const QPoint tabAt = dynamic_cast<ITabSheetEx*>(tab2)->Rect().center();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabAt);
    EXPECT_EQ(tabs->ActivePage(), tab2);
    EXPECT_EQ(fDesigner->SelectedControl(), tabs);
    auto* button = qobject_cast<QAbstractButton*>(Widget(QStringLiteral("button")));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(fDesigner->SelectedControl(), button);
    EXPECT_EQ(ViewValue(QStringLiteral("button.left")), 16) << "a click without a move leaves the view";

    // Designing off: the same controls take the text and a press, with their own cursors back,
    // and nothing is selected.
    fDesigner->SetEnabled(false);
    EXPECT_EQ(fDesigner->SelectedControl(), nullptr);
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(combo->lineEdit()->cursor().shape(), Qt::IBeamCursor);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("de"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("de"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(fDesigner->SelectedControl(), nullptr);
    for (const auto& handle : fDesigner->DragHandles())
        EXPECT_FALSE(handle->isVisible());
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("abc")) << "a double click selects the word";
    edit->deselect();
    fDesigner->SetEnabled(true);
    EXPECT_EQ(edit->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(edit->selectedText(), QString()) << "while designing it is dropped";

    // A control that comes into a designed one later is filtered too.
    Eval(QStringLiteral("globalThis.late = new TextEditView(tab2); late.name = 'late'; 0"));
    auto* late = qobject_cast<QLineEdit*>(Widget(QStringLiteral("late")));
    ASSERT_NE(late, nullptr);
    QTest::keyClicks(late, QStringLiteral("abc"));
    EXPECT_EQ(late->text(), QString());
}

TEST_F(PageDesignerE2ETest, DeleteAsksThenRemovesNestedControlsInnermostFirstAndOtherKeysKeepTheirRules) {
    Design(QStringLiteral("globalThis.outer = new View(undefined, 'Box', root); outer.name = 'outer';"
                          "outer.left = 8; outer.top = 8; outer.width = 200; outer.height = 160;"
                          "globalThis.inner = new View(undefined, 'Box', outer); inner.name = 'inner';"
                          "inner.left = 8; inner.top = 8; inner.width = 120; inner.height = 100;"
                          "globalThis.deep = new Button(inner); deep.name = 'deep';"
                          "globalThis.other = new Button(root); other.name = 'other'; other.left = 8; other.top = 200"),
           {QStringLiteral("outer"), QStringLiteral("inner"), QStringLiteral("deep"), QStringLiteral("other")});
    QStringList deleted;
    fDesigner->OnControlDeleted = [&](QObject* AControl, bool&) { deleted << AControl->objectName(); };
    QWidget* outer = Widget(QStringLiteral("outer"));
    QWidget* inner = Widget(QStringLiteral("inner"));

    // Escape selects the designed parent; on the page itself it keeps the selection.
    fDesigner->SetSelectedControl(inner);
    fRoot->setFocus();
    QTest::keyClick(fRoot, Qt::Key_Escape);
    EXPECT_EQ(fDesigner->SelectedControl(), outer);
    fDesigner->SetSelectedControl(fRoot);
    QTest::keyClick(fRoot, Qt::Key_Escape);
    EXPECT_EQ(fDesigner->SelectedControl(), fRoot);

    // No changes nothing.
    fDesigner->SetSelectedControl(outer);
    bool asked = false;
    Answer(1, &asked);
    QTest::keyClick(fRoot, Qt::Key_Delete);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Registered().size(), 4);
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_NE(Native(QStringLiteral("outer")), nullptr);

    // Yes: the innermost first, none of them left in the registry or the combo box; the first
    // registered control is selected.
    Answer(0);
    QTest::keyClick(fRoot, Qt::Key_Delete);
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("deep"), QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_EQ(Registered(), QStringList{QStringLiteral("other")});
    EXPECT_EQ(ComboLabels(), QStringList{QStringLiteral("other: Button")});
    EXPECT_EQ(fDesigner->SelectedControl(), Widget(QStringLiteral("other")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Native(QStringLiteral("deep")) && !Native(QStringLiteral("outer")); }, 5000));

    // Read-only, Delete asks nothing; with the last control deleted the page is selected.
    fDesigner->SetReadOnly(true);
    QTest::keyClick(fRoot, Qt::Key_Delete);
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Registered().size(), 1);
    fDesigner->SetReadOnly(false);
    Answer(0);
    QTest::keyClick(fRoot, Qt::Key_Delete);
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_EQ(fDesigner->SelectedControl(), fRoot);
    // The page itself is never deleted.
    QTest::keyClick(fRoot, Qt::Key_Delete);
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Alt+Enter focuses the grid on its "name" row, unless a value row has the focus already.
    fDesigner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fDesigner.get()));
    TRef<TUIAttributes> rows = AttributesMaskTests::List(
        {AttributesMaskTests::Field(QStringLiteral("caption")).get(), AttributesMaskTests::Field(QStringLiteral("name")).get()});
    fDesigner->ViewPropertiesMask->SetAttributes(rows.get());
    fDesigner->ViewPropertiesMask->SetFocused(TVariant());
    fDesigner->DesignerPanel()->setFocus();
    QTest::keyClick(fDesigner->DesignerPanel(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(IsMessageForWindow(QApplication::focusWidget(), fDesigner->ViewPropertiesMask));
    auto* focused = dynamic_cast<TAttributesMask_FieldView*>(fDesigner->ViewPropertiesMask->GetFocusedView());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Attribute()->GetName(), QStringLiteral("name"));
    fDesigner->ViewPropertiesMask->FocusField(QStringLiteral("caption"));
    fDesigner->DesignerPanel()->setFocus();
    QTest::keyClick(fDesigner->DesignerPanel(), Qt::Key_Return, Qt::AltModifier);
    focused = dynamic_cast<TAttributesMask_FieldView*>(fDesigner->ViewPropertiesMask->GetFocusedView());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Attribute()->GetName(), QStringLiteral("caption"));
    // Escape in the grid goes back to the page.
    QTest::keyClick(fDesigner->ViewPropertiesMask, Qt::Key_Escape);
    EXPECT_TRUE(fRoot->hasFocus());
}

TEST_F(PageDesignerE2ETest, SelectionPlacesTheHandlesStepsRoundAndHintsAfterRest) {
    Design(QStringLiteral("globalThis.a = new Button(root); a.name = 'button1';"
                          "a.left = 16; a.top = 24; a.width = 75; a.height = 25;"
                          "globalThis.b = new Button(root); b.name = 'button2'; b.left = 16; b.top = 80;"
                          "globalThis.c = new Button(root); c.name = 'button3'; c.left = 16; c.top = 120"),
           {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QWidget* a = Widget(QStringLiteral("a"));
    QWidget* c = Widget(QStringLiteral("c"));
    int selections = 0;
    fDesigner->OnControlSelected = [&](QObject*) { ++selections; };

    // The eight handles at their places around the control, in the surface's coordinates.
    fDesigner->SetSelectedControl(a);
    EXPECT_EQ(selections, 1);
    fDesigner->SetSelectedControl(a);
    EXPECT_EQ(selections, 1) << "selecting the selected control again is no selection";
    const QRect r(a->mapTo(fDesigner->DesignerPanel(), QPoint(0, 0)), a->size());
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const std::vector<std::pair<TDragHandle*, QPoint>> places = {
        {fDesigner->DragHandle<TUpDragHandle>(), {r.left() + (r.width() - 8) / 2, r.top() - 4}},
        {fDesigner->DragHandle<TDownDragHandle>(), {r.left() + (r.width() - 8) / 2, bottom - 4}},
        {fDesigner->DragHandle<TLeftDragHandle>(), {r.left() - 4, r.top() + (r.height() - 8) / 2}},
        {fDesigner->DragHandle<TRightDragHandle>(), {right - 4, r.top() + (r.height() - 8) / 2}},
        {fDesigner->DragHandle<TUpLeftDragHandle>(), {r.left() - 4, r.top() - 4}},
        {fDesigner->DragHandle<TUpRightDragHandle>(), {right - 4, r.top() - 4}},
        {fDesigner->DragHandle<TDownLeftDragHandle>(), {r.left() - 4, bottom - 4}},
        {fDesigner->DragHandle<TDownRightDragHandle>(), {right - 4, bottom - 4}},
    };
    for (const auto& [handle, at] : places) {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->pos(), at) << handle->objectName().toStdString();
        EXPECT_EQ(handle->size(), QSize(8, 8));
        EXPECT_TRUE(handle->isVisible());
        EXPECT_EQ(handle->parentWidget(), fDesigner->DesignerPanel());
    }
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect({16, 24, 91, 49}));

    // Deselecting: no handle, an empty rectangle.
    fDesigner->SetSelectedControl(nullptr);
    for (const auto& handle : fDesigner->DragHandles())
        EXPECT_FALSE(handle->isVisible());
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect());
    // A control the designer does not own deselects too.
    fDesigner->SetSelectedControl(a);
    fDesigner->SetSelectedControl(fDesigner->ControlsCombo);
    EXPECT_EQ(fDesigner->SelectedControl(), nullptr);

    // Forward from the last is the first; backward from the page is the last.
    fDesigner->SetSelectedControl(c);
    EXPECT_TRUE(fDesigner->FocusNextChild(true));
    EXPECT_EQ(fDesigner->SelectedControl(), a);
    fDesigner->SetSelectedControl(fRoot);
    EXPECT_TRUE(fDesigner->FocusNextChild(false));
    EXPECT_EQ(fDesigner->SelectedControl(), c);
    EXPECT_TRUE(fDesigner->FocusNextChild(false));
    EXPECT_EQ(fDesigner->SelectedControl(), Widget(QStringLiteral("b")));

    // The hint: never over the page, not while the pointer moved less than 51 ms ago, then the
    // name and script class on one line and the origin and size on the next.
    QCursor::setPos(fRoot->mapToGlobal(QPoint(300, 300)));
    fDesigner->OnHintTimerShow();
    EXPECT_FALSE(fDesigner->ToolTip()->isVisible());
    fDesigner->SetSelectedControl(c);
    Press(c, QPoint(5, 5));
    QElapsedTimer sinceMove;
    sinceMove.start();
    MoveTo(c, QPoint(30, 30));
    Release(c, QPoint(30, 30));
    QCursor::setPos(a->mapToGlobal(QPoint(10, 10)));
    fDesigner->OnHintTimerShow();
    // A slow machine may have let the time pass already.
    if (sinceMove.elapsed() < 51) {
        EXPECT_FALSE(fDesigner->ToolTip()->isVisible()) << "the pointer has not rested";
    }
    QTest::qWait(60);
    fDesigner->OnHintTimerShow();
    ASSERT_TRUE(fDesigner->ToolTip()->isVisible());
    EXPECT_EQ(fDesigner->ToolTip()->text(), QStringLiteral("button1: Button\r\nOrigin: 16, 24; Size: 75, 25"));
    EXPECT_EQ(fDesigner->ToolTip()->pos(), QCursor::pos() + QPoint(20, 20));
    EXPECT_LE(fDesigner->ToolTip()->width(), 500);
    EXPECT_TRUE(fDesigner->HintTimerHide()->isActive());
    fDesigner->OnHintTimerHide();
    EXPECT_FALSE(fDesigner->ToolTip()->isVisible());
}

TEST_F(PageDesignerE2ETest, MovingAndSizingSnapDeferOrFollowAndKeepWhatAlignmentFixes) {
    // Snapping with a gap of 8: half a gap rounds down, the control's own offset is kept.
    const std::vector<std::tuple<int, int, int>> snaps = {{12, 0, 8}, {13, 0, 16}, {8, 0, 8}, {3, 3, 3},
                                                          {10, 3, 11}, {14, 3, 19}, {-3, 0, 0}};
    for (const auto& [value, offset, expected] : snaps)
        EXPECT_EQ(fDesigner->AlignToGrid(value, offset), expected) << value << " + " << offset;
    fDesigner->SetSnapToGrid(false);
    EXPECT_EQ(fDesigner->AlignToGrid(13, 0), 13);
    fDesigner->SetSnapToGrid(true);

    Design(QStringLiteral("globalThis.b = new Button(root); b.name = 'button1';"
                          "b.left = 3; b.top = 40; b.width = 80; b.height = 24;"
                          "globalThis.strip = new View(undefined, 'Box', root); strip.name = 'strip';"
                          "strip.align = 1; strip.height = 30;"
                          "globalThis.sp = new Splitter(root); sp.name = 'sp1'"),
           {QStringLiteral("b"), QStringLiteral("strip"), QStringLiteral("sp")});
    QWidget* b = Widget(QStringLiteral("b"));
    TFocusRectOverlay* overlay = fDesigner->FocusRect();

    // Deferred: the rectangle moves through 3, 11, 19 and the view changes at the release only.
    fDesigner->SetSelectedControl(b);
    Press(b, QPoint(10, 10));
    EXPECT_EQ(fDesigner->State(), fdsMoving);
    MoveTo(b, QPoint(16, 10));
    EXPECT_EQ(fDesigner->GetDragRect().Left, 11);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->size(), b->size()) << "a button's rectangle is its bounds";
    MoveTo(b, QPoint(25, 10));
    EXPECT_EQ(fDesigner->GetDragRect().Left, 19);
    EXPECT_EQ(ViewValue(QStringLiteral("b.left")), 3);
    EXPECT_EQ(b->x(), 3);
    Release(b, QPoint(25, 10));
    EXPECT_EQ(fDesigner->State(), fdsReady);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(ViewValue(QStringLiteral("b.left")), 19);
    EXPECT_EQ(b->x(), 19);

    // Escape during a deferred move: the rectangle goes, the view stays, the handles return.
    Press(b, QPoint(10, 10));
    MoveTo(b, QPoint(40, 30));
    EXPECT_TRUE(overlay->isVisible());
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_EQ(fDesigner->State(), fdsReady);
    EXPECT_FALSE(overlay->isVisible());
    Release(b, QPoint(40, 30));
    EXPECT_EQ(b->pos(), QPoint(19, 40));
    EXPECT_TRUE(fDesigner->DragHandle<TUpDragHandle>()->isVisible());

    // Immediate: the view follows every step and no rectangle shows.
    fDesigner->SetDragMode(dmImmediate);
    Press(b, QPoint(10, 10));
    MoveTo(b, QPoint(18, 10));
    EXPECT_EQ(ViewValue(QStringLiteral("b.left")), 27);
    EXPECT_FALSE(overlay->isVisible());
    MoveTo(b, QPoint(10, 10));
    Release(b, QPoint(10, 10));
    fDesigner->SetDragMode(dmDeferred);

    // The bottom handle dragged above the top: the top follows the pointer plus the press offset,
    // the bottom is the old top.
    fDesigner->SetSnapToGrid(false);
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->SetSelectedControl(b);
    const QRect before = b->geometry();
    TDragHandle* down = fDesigner->DragHandle<TDownDragHandle>();
    Press(down, QPoint(5, 6));
    EXPECT_EQ(fDesigner->State(), fdsSizing);
    EXPECT_EQ(down->ClickOrigin(), QPoint(-1, -2));
    const QPoint pointer = b->parentWidget()->mapTo(fDesigner->DesignerPanel(), QPoint(before.x() + 10, before.y() - 12));
    MoveTo(fDesigner->DesignerPanel(), pointer);
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect({before.x(), before.y() - 12 - 2, before.x() + before.width(), before.y()}));
    Release(fDesigner->DesignerPanel(), pointer);
    EXPECT_EQ(b->geometry(), QRect(before.x(), before.y() - 14, before.width(), 14));

    // With snapping a left edge dragged to 12 snaps to 8, to 13 to 16.
    fDesigner->SetSnapToGrid(true);
    fDesigner->SetSelectedControl(nullptr);
    fDesigner->SetSelectedControl(b);
    TDragHandle* left = fDesigner->DragHandle<TLeftDragHandle>();
    const int rightEdge = b->x() + b->width();
    Press(left, QPoint(4, 4));
    const auto leftAt = [&](int AX) { return b->parentWidget()->mapTo(fDesigner->DesignerPanel(), QPoint(AX, b->y() + 5)); };
    MoveTo(fDesigner->DesignerPanel(), leftAt(12));
    EXPECT_EQ(fDesigner->GetDragRect().Left, 8);
    MoveTo(fDesigner->DesignerPanel(), leftAt(13));
    EXPECT_EQ(fDesigner->GetDragRect().Left, 16);
    EXPECT_EQ(fDesigner->GetDragRect().Right, rightEdge) << "the fixed edge is not snapped";
    Release(fDesigner->DesignerPanel(), leftAt(13));
    EXPECT_EQ(ViewValue(QStringLiteral("b.left")), 16);
    EXPECT_EQ(ViewValue(QStringLiteral("b.width")), rightEdge - 16);
    fDesigner->SetSnapToGrid(false);

    // A corner handle moves two edges; dragged past the fixed corner the rectangle grows on the
    // other side, its edges in order.
    const QRect box = b->geometry();
    TDragHandle* corner = fDesigner->DragHandle<TDownRightDragHandle>();
    Press(corner, QPoint(4, 4));
    EXPECT_EQ(corner->ClickOrigin(), QPoint(0, 0)) << "a press on the centre keeps the origin";
    const auto surfaceAt = [&](int AX, int AY) { return b->parentWidget()->mapTo(fDesigner->DesignerPanel(), QPoint(AX, AY)); };
    MoveTo(fDesigner->DesignerPanel(), surfaceAt(box.x() + 100, box.y() + 30));
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect({box.x(), box.y(), box.x() + 100, box.y() + 30}));
    MoveTo(fDesigner->DesignerPanel(), surfaceAt(box.x() - 5, box.y() - 6));
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect({box.x() - 5, box.y() - 6, box.x(), box.y()}));
    MoveTo(fDesigner->DesignerPanel(), surfaceAt(box.x(), box.y() + 10));
    EXPECT_EQ(fDesigner->GetDragRect(), TDesignRect({box.x() - 5, box.y() - 6, box.x(), box.y()})) << "on a fixed edge";
    Release(fDesigner->DesignerPanel(), surfaceAt(box.x(), box.y() + 10));
    EXPECT_EQ(b->geometry(), QRect(box.x() - 5, box.y() - 6, 5, 6));
    fDesigner->SetSnapToGrid(true);

    // A top-aligned view keeps its width: only its top and height are written.
    QWidget* strip = Widget(QStringLiteral("strip"));
    const int width = strip->width();
    fDesigner->SetSelectedControl(strip);
    TDragHandle* stripDown = fDesigner->DragHandle<TDownDragHandle>();
    Press(stripDown, QPoint(4, 4));
    const QPoint lower = strip->parentWidget()->mapTo(fDesigner->DesignerPanel(), QPoint(strip->x() + 50, 48));
    MoveTo(fDesigner->DesignerPanel(), lower);
    Release(fDesigner->DesignerPanel(), lower);
    EXPECT_EQ(strip->height(), 48 - strip->y());
    EXPECT_EQ(strip->width(), width);
    EXPECT_EQ(ViewValue(QStringLiteral("strip.height")), 48 - strip->y());
    EXPECT_EQ(Eval(QStringLiteral("strip.align")).AsInteger(), 1);

    // A splitter moves but does not size.
    QWidget* sp = Widget(QStringLiteral("sp"));
    EXPECT_TRUE(fDesigner->CanMoveControl(sp));
    EXPECT_FALSE(fDesigner->CanResizeControl(sp));
    fDesigner->SetSelectedControl(sp);
    const int spWidth = sp->width();
    EXPECT_FALSE(fDesigner->StartSizing(fDesigner->DragHandle<TRightDragHandle>(), QPoint(4, 4)));
    QTest::keyClick(sp, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(sp->width(), spWidth);
    // Nothing moves read-only, and the page never.
    fDesigner->SetReadOnly(true);
    EXPECT_FALSE(fDesigner->CanMoveControl(b));
    fDesigner->SetReadOnly(false);
    EXPECT_FALSE(fDesigner->CanMoveControl(fRoot));
}

TEST_F(PageDesignerE2ETest, HandlesAndTheSurfaceMatchPicturesDrawnFromTheirRules) {
    Design(QStringLiteral("globalThis.b = new Button(root); b.name = 'button1'; b.left = 40; b.top = 40"),
           {QStringLiteral("b")});
    QWidget* b = Widget(QStringLiteral("b"));
    fDesigner->SetSelectedControl(b);
    TDragHandle* handle = fDesigner->DragHandle<TUpLeftDragHandle>();
    const auto expected = [&](QRgb AFill, bool AHatched) {
        QImage image(8, 8, QImage::Format_RGB32);
        QPainter painter(&image);
        if (AHatched) {
            painter.fillRect(image.rect(), handle->palette().window());
            painter.fillRect(image.rect(), QBrush(QColor(AFill), Qt::DiagCrossPattern));
        } else {
            painter.fillRect(image.rect(), QColor(AFill));
        }
        painter.end();
        for (int i = 0; i < 8; ++i)
            for (const QPoint p : {QPoint(i, 0), QPoint(i, 7), QPoint(0, i), QPoint(7, i)})
                image.setPixel(p, qRgb(0, 120, 215));
        return image;
    };
    EXPECT_TRUE(UITests::SameImage(handle->grab().toImage(), expected(qRgb(178, 214, 243), false),
                                   QStringLiteral("designer-handle")));
    Eval(QStringLiteral("b.visible = false"));
    EXPECT_TRUE(UITests::SameImage(handle->grab().toImage(), expected(qRgb(0x96, 0x96, 0x96), false),
                                   QStringLiteral("designer-handle-hidden")));
    Eval(QStringLiteral("b.visible = true"));
    TPageDesignerControl::_clipboardControl = b;
    TPageDesignerControl::_clipboardOperation = coCut;
    EXPECT_TRUE(UITests::SameImage(handle->grab().toImage(), expected(qRgb(178, 214, 243), true),
                                   QStringLiteral("designer-handle-cut")));
    // Unregistering the cut control forgets it.
    fDesigner->Clear();
    EXPECT_EQ(TPageDesignerControl::_clipboardControl, nullptr);

    // The surface: black grid dots on its colour, a dotted grey outline one pixel in.
    TPageDesignerControl empty(nullptr, false);
    empty.resize(500, 300);
    empty.SetDrawGrid(true);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    TDesignerPanel* surface = empty.DesignerPanel();
    QImage drawn(surface->size(), QImage::Format_RGB32);
    drawn.fill(TStyleColors::ToQColor(TStyleColors::Window));
    for (int y = 0; y < drawn.height(); y += 8)
        for (int x = 0; x < drawn.width(); x += 8)
            drawn.setPixel(x, y, qRgb(0, 0, 0));
    const int w = drawn.width();
    const int h = drawn.height();
    int step = 0;
    const auto run = [&](QPoint AFrom, QPoint ATo) {
        const QPoint d((ATo.x() > AFrom.x()) - (ATo.x() < AFrom.x()), (ATo.y() > AFrom.y()) - (ATo.y() < AFrom.y()));
        for (QPoint p = AFrom; p != ATo; p += d, ++step)
            if (step % 2 == 0) drawn.setPixel(p, qRgb(0x80, 0x80, 0x80));
    };
    run({1, 1}, {w - 1, 1});
    run({w - 1, 1}, {w - 1, h - 1});
    run({w - 1, h - 1}, {1, h - 1});
    run({1, h - 1}, {1, 1});
    EXPECT_TRUE(UITests::SameImage(surface->grab().toImage(), drawn, QStringLiteral("designer-surface")));
    // Without the grid only the outline.
    empty.SetDrawGrid(false);
    const QImage plain = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(plain.pixel(8, 8), TStyleColors::ToQColor(TStyleColors::Window).rgb());
    EXPECT_EQ(plain.pixel(1, 1), qRgb(0x80, 0x80, 0x80));
}

TEST_F(PageDesignerE2ETest, ReadOnlyGreysThePalettesTheGridAndTheSurfaceAndBackRestoresThem) {
    Design(QStringLiteral("globalThis.b = new Button(root); b.name = 'button1'"), {QStringLiteral("b")});
    const auto look = [&](bool AActive) {
        for (QListWidget* palette : {fDesigner->PaletteStandard, fDesigner->PaletteCompound, fDesigner->PaletteTemplate})
            EXPECT_EQ(palette->isEnabled(), AActive) << palette->objectName().toStdString();
        EXPECT_EQ(fDesigner->ViewPropertiesMask->GetReadOnly(), !AActive);
        EXPECT_EQ(fDesigner->ViewPropertiesMask->Color(),
                  AActive ? TPageDesignerControl::ActiveGridColor() : TPageDesignerControl::ReadOnlyGridColor());
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fDesigner->DesignerPanel()->graphicsEffect());
        if (AActive) {
            EXPECT_EQ(effect, nullptr);
        } else {
            ASSERT_NE(effect, nullptr);
            EXPECT_DOUBLE_EQ(effect->opacity(), 160 / 255.0);
        }
    };
    look(true);
    fDesigner->SetReadOnly(true);
    look(false);
    fDesigner->SetReadOnly(false);
    look(true);
    // Disabled: the same look, nothing selected, no handle, the control's own cursor.
    QWidget* b = Widget(QStringLiteral("b"));
    fDesigner->SetSelectedControl(b);
    fDesigner->SetEnabled(false);
    look(false);
    EXPECT_EQ(fDesigner->SelectedControl(), nullptr);
    for (const auto& handle : fDesigner->DragHandles())
        EXPECT_FALSE(handle->isVisible());
    EXPECT_FALSE(b->testAttribute(Qt::WA_SetCursor));
    fDesigner->SetEnabled(true);
    look(true);
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
