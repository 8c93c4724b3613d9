// The record form's interaction over forms of plain attributes, driven through QTest: the tab
// order and the window's next control, "focused", pages brought to front, the directional keys,
// expansion, hyperlinks reaching the launcher, tooltips, the wheel, the clipboard, the context menu
// and the button view's shortcut; image addresses fetched from an HTTPS server of the test.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.UrlFetch.h"

#include "Common/Common.Utils.h"
#include "Common/tests/TestCertificates.h"
#include "Communication/tests/TestHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// Drives a light form with real key and mouse events and then asks it which view is focused, what
// was launched, copied or shown. While a test runs, the launcher's handler is replaced by one that
// records addresses in Launched, so no browser or mail program opens. Most tests show their
// attributes, call Activate and send keys to the form or to the widget that has the focus, which
// may be an open value editor. The image tests at the end need the event loop as well, because
// fetched images arrive later.
struct AttributesMaskInteraction : ::testing::Test, TPlainForm {
    // The addresses handed to the launcher, in order; the recording handler appends to it and
    // reports success.
    QStringList Launched;
    // The handler that was set before the test, kept to be put back in TearDown.
    UILauncher::THandler Previous;

    void SetUp() override {
        MakeForm(false);
        Previous = UILauncher::SetHandler([this](const QUrl& AUrl) {
            Launched << AUrl.toString();
            return true;
        });
    }
    void TearDown() override {
        // The form goes while the recorder is still in place, so nothing it does on closing
        // reaches the real launcher. The recorder holds this fixture and must be gone before the
        // fixture is.
        Form.reset();
        UILauncher::SetHandler(std::move(Previous));
    }
    void Activate() {
        Form->activateWindow();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->setFocus();
    }
    // Turns the focus into a text to compare: "-" for no focus, the field's name for a field row,
    // the name of the layout attribute for other views, and "?" for a view without one.
    QString FocusedName() {
        TAttributesMask_BaseView* view = Form->GetFocusedView();
        if (!view) return QStringLiteral("-");
        if (view->IsFieldView()) return view->AsFieldView()->FieldName();
        return view->Layout() ? view->Layout()->GetName() : QStringLiteral("?");
    }
    static TRef<TUIAttribute> Typed(const QString& AName, TDataClassField::DataType AType,
                                    const TVariant& AValue) {
        TRef<TUIAttribute> field = MakeRef<TUIAttribute>(AName, AValue, AType);
        field->SetLabel(AName);
        return field;
    }
    // The middle in viewport coordinates, where the tests send their mouse events: a value from
    // 100 to 300 gives x = 200.
    QPoint ValueCentre(TAttributesMask_FieldView* AView) {
        const TRect value = AView->ValueExtBounds();
        return {value.Left + value.Width() / 2, value.Top + value.Height() / 2};
    }
};

// ----- tab order -----

TEST_F(AttributesMaskInteraction, TabFollowsReadingOrderSkipsHiddenAndDisabledRowsAndLeavesAtTheEnd) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The window's focus chain: before, the form, after.
    auto* before = new QLineEdit(&window);
    // Qt's focus chain follows the order in which widgets join the window, so the form has to be
    // put in between the two line edits.
    Form->setParent(&window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(Form.get());
    layout->addWidget(after);
    window.resize(500, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const TRef<TUIAttribute> owner = Field(QStringLiteral("OWNER"));
    // SUB becomes a row of its own only once its owner is expanded, which happens below after
    // Show.
    owner->SetSubAttributes(List({Field(QStringLiteral("SUB")).get()}).get());
    const TRef<TUIAttribute> hidden = Field(QStringLiteral("HIDDEN"));
    hidden->SetVisible(false);
    const TRef<TUIAttribute> disabled = Field(QStringLiteral("DISABLED"));
    disabled->SetEnabled(false);
    // The split's right column comes first in the list yet stands to the right.
    const TRef<TUIAttributeHorizontalSplit> split =
        Split({Field(QStringLiteral("LEFT")).get(), Field(QStringLiteral("RIGHT")).get()});
    Show({Field(QStringLiteral("FIRST")).get(), split.get(), owner.get(), hidden.get(), disabled.get(),
          Field(QStringLiteral("LAST")).get()});
    Form->Root()->Find(QStringLiteral("OWNER"))->SetExpanded(true);
    Form->UpdateDisplay();

    // Starting from FIRST, Tab goes through both columns of the split, then OWNER and its SUB, and
    // from there straight to LAST past HIDDEN and DISABLED. The last two steps go back to SUB and
    // forward again, which leaves LAST focused for the check after the loop.
    const struct {
        Qt::KeyboardModifiers Shift;
        const char* Focused;
    } cases[] = {{Qt::NoModifier, "LEFT"}, {Qt::NoModifier, "RIGHT"}, {Qt::NoModifier, "OWNER"},
                 {Qt::NoModifier, "SUB"},  {Qt::NoModifier, "LAST"},  {Qt::ShiftModifier, "SUB"},
                 {Qt::NoModifier, "LAST"}};
    Form->setFocus();
    Form->FocusField(QStringLiteral("FIRST"));
    // Each value reached opens its editor, which then has the keys.
    for (const auto& c : cases) {
        // The key goes to the widget that has the focus, as a real one would: with an editor open
        // that is the editor and not the form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, c.Shift);
        EXPECT_EQ(FocusedName(), QString::fromLatin1(c.Focused));
        // The form counts as focused while one of its editors has the keys.
        EXPECT_TRUE(Form->HasFocus()) << c.Focused;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "past the last view, no wrap";
    // The form remembers its focused view after the keyboard focus has left it.
    EXPECT_EQ(FocusedName(), QStringLiteral("LAST"));

    // Without tab navigation the form keeps nothing of Tab.
    Form->Options().SetTabNavigation(false);
    // The focus is on the line edit after the form at this point and has to come back first.
    Form->setFocus();
    Form->FocusField(QStringLiteral("FIRST"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(FocusedName(), QStringLiteral("FIRST"));
    // The window deletes its children when it goes out of scope, but the form belongs to the
    // fixture, so it has to leave the window before that.
    Form->setParent(nullptr);
}

// ----- "focused" -----

TEST_F(AttributesMaskInteraction, FocusedTakesAttributesAndNamesRemovesTheFocusOnEmptyAndRefusesOtherValues) {
    const TRef<TUIAttribute> city = Field(QStringLiteral("CITY"));
    Show({Field(QStringLiteral("NAME")).get(), city.get()});
    // The cases build on each other, as the form keeps its focus between them: an unknown name and
    // a refused number both leave NAME focused, an empty string clears the focus, and the
    // attribute itself sets it again so that null has something to clear.
    const struct {
        TVariant Value;
        const char* Error;
        const char* Focused;
    } cases[] = {
        {TVariant(QStringLiteral("NAME")), "none", "NAME"},
        {TVariant(QStringLiteral("NOPE")), "none", "NAME"},
        {TVariant(42), "AttributeView.Selected can be Attribute or data class field object!", "NAME"},
        {TVariant(QString()), "none", "-"},
        {UIScript::VariantOf(city.get()), "none", "CITY"},
        {TVariant::Null(), "none", "-"}};
    for (const auto& c : cases) {
        // "none" stands for a call that threw nothing.
        EXPECT_EQ(Thrown([&] { Form->SetFocused(c.Value); }), QString::fromLatin1(c.Error)) << c.Focused;
        EXPECT_EQ(FocusedName(), QString::fromLatin1(c.Focused));
    }
    Thrown([&] { Form->SetFocused(TVariant(42)); });
    EXPECT_EQ(Form->Focused().AsInteger(), 42) << "kept though refused";
    // An unknown name is kept as given too, although no view matches it.
    Form->SetFocused(TVariant(QStringLiteral("NOPE")));
    EXPECT_EQ(Form->Focused().AsString(), QStringLiteral("NOPE"));
}

TEST_F(AttributesMaskInteraction, FocusingAFieldOnAHiddenPageBringsEveryEnclosingPageToFront) {
    // Z lies two sheets deep, on the second page of inner, which itself stands on the second page
    // of outer. Both sheets therefore have to change from page 0 to page 1 before the field can
    // show.
    const TRef<TUIAttributeSheet> inner =
        Sheet({Panel(QStringLiteral("A"), {Field(QStringLiteral("Y")).get()}).get(),
               Panel(QStringLiteral("B"), {Field(QStringLiteral("Z")).get()}).get()},
              0);
    const TRef<TUIAttributeSheet> outer =
        Sheet({Panel(QStringLiteral("One"), {Field(QStringLiteral("X")).get()}).get(),
               Panel(QStringLiteral("Two"), {inner.get()}).get()},
              0);
    Show({outer.get()});
    Form->FocusField(QStringLiteral("z"));
    EXPECT_EQ(FocusedName(), QStringLiteral("Z")) << "names without regard to case";
    EXPECT_EQ(outer->GetActivePage(), 1);
    EXPECT_EQ(inner->GetActivePage(), 1);
    // The container is the innermost one around the field, the panel "B", and not the sheet that
    // holds it.
    TAttributesMask_BaseView* container = Form->FocusedContainerView();
    ASSERT_TRUE(container->IsPanelView());
    EXPECT_EQ(container->AsPanelView()->Caption(), QStringLiteral("B"));
}

// ----- keys -----

TEST_F(AttributesMaskInteraction, ArrowsHomeAndEndMoveBetweenRowsAndStopAtTheEnds) {
    Show({Field(QStringLiteral("A")).get(), Field(QStringLiteral("B")).get(),
          Field(QStringLiteral("C")).get()});
    Activate();
    Form->FocusField(QStringLiteral("A"));
    // From A the focus goes B, C, stays on C, then B, A, stays on A, and End jumps to C. The keys
    // go to the form itself, so an open editor does not take Home or End for its text.
    const struct {
        Qt::Key Key;
        const char* Focused;
    } cases[] = {{Qt::Key_Down, "B"}, {Qt::Key_Down, "C"}, {Qt::Key_Down, "C"}, {Qt::Key_Up, "B"},
                 {Qt::Key_Home, "A"}, {Qt::Key_Up, "A"},   {Qt::Key_End, "C"}};
    for (const auto& c : cases) {
        QTest::keyClick(Form.get(), c.Key);
        EXPECT_EQ(FocusedName(), QString::fromLatin1(c.Focused)) << c.Key;
    }
    // The loop ends on the last row, which this check needs: the form reports that there is
    // nothing further down instead of returning the same row.
    TAttributesMaskHitTestInfo next;
    EXPECT_FALSE(Form->GetNextDownFocusable(Form->FocusedInfo, next, false)) << "down from the last row";
}

TEST_F(AttributesMaskInteraction, LeftCollapsesRightExpandsAndPlusExpandsALookupRow) {
    const TRef<TUIAttribute> owner = Field(QStringLiteral("OWNER"));
    owner->SetSubAttributes(List({Field(QStringLiteral("SUB")).get()}).get());
    Show({owner.get()});
    Activate();
    TAttributesMask_BaseView* row = Form->Root()->GetView(0);
    Form->SetFocusedView(row);
    // Right and Plus expand, Left and Minus collapse. The steps alternate, so each key has to
    // change the state and none can pass by doing nothing.
    const struct {
        Qt::Key Key;
        bool Expanded;
    } cases[] = {{Qt::Key_Right, true}, {Qt::Key_Left, false}, {Qt::Key_Plus, true}, {Qt::Key_Minus, false}};
    for (const auto& c : cases) {
        QTest::keyClick(QApplication::focusWidget(), c.Key);
        EXPECT_EQ(row->GetExpanded(), c.Expanded) << c.Key;
        // Right opens the row without stepping into SUB.
        EXPECT_EQ(Form->GetFocusedView(), row);
    }
}

TEST_F(AttributesMaskInteraction, CtrlCCopiesTheDisplayedTextOfTheFocusedRow) {
    Show({Typed(QStringLiteral("CITY"), dtVarString, QStringLiteral("Graz")).get(),
          Typed(QStringLiteral("PIN"), dtPassword, QStringLiteral("1234")).get()});
    Activate();
    const struct {
        const char* Row;
        const char* Copied;
    } cases[] = {{"CITY", "Graz"}, {"PIN", "****"}};
    for (const auto& c : cases) {
        Form->FocusField(QString::fromLatin1(c.Row));
        // Emptied for each row, so that a copy that did not happen cannot pass with the text of an
        // earlier one.
        QApplication::clipboard()->clear();
        QTest::keyClick(Form.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.Copied)) << c.Row;
    }
}

TEST_F(AttributesMaskInteraction, AButtonViewWithAShortcutClicksOnItAndSwallowsTheKey) {
    const TRef<TUIAttributeButton> save = MakeRef<TUIAttributeButton>();
    save->SetName(QStringLiteral("save"));
    save->SetShortcut(QStringLiteral("Ctrl+S"));
    Show({Field(QStringLiteral("A")).get(), save.get()});
    QStringList clicks;
    // Records the attribute's name and the button's name; for a button view both are "save".
    Form->OnAttributeValueButtonClick = [&](TAttributesMask*, IUIAttributes*, IUIAttribute* AAttribute,
                                            const QString& AName) {
        clicks << AAttribute->GetName() + ":" + AName;
    };
    Activate();
    Form->FocusField(QStringLiteral("A"));
    // The focus is on the field and not on the button, so the shortcut has to work for the whole
    // form. The plain S after it must not count as a click.
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(Form.get(), Qt::Key_S);
    EXPECT_EQ(clicks, QStringList{QStringLiteral("save:save")});
    // A click on the button view clicks it too.
    TAttributesMask_BaseView* button = Form->Root()->GetView(1);
    const TRect bounds = button->Bounds();
    // Five pixels in from the corner is inside the button. The click adds a second entry and,
    // unlike the shortcut, is checked to move the focus to the button.
    QTest::mouseClick(Form->viewport(), Qt::LeftButton, {}, QPoint(bounds.Left + 5, bounds.Top + 5));
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(Form->GetFocusedView(), button);
}

// ----- the mouse -----

TEST_F(AttributesMaskInteraction, AReadOnlyLinkOpensOnlyWebAndMailLinksOnCtrlClickAndDoubleClick) {
    // The first two links open while the form is read-only. A bare path, a file address and a
    // script address do not, and the last case shows that a web link stays closed while the form
    // can be edited.
    const struct {
        const char* Link;
        bool ReadOnly;
        bool Opens;
    } cases[] = {{"https://example.org/x", true, true}, {"mailto:ann@example.org", true, true},
                 {"/usr/bin/xterm", true, false},       {"file:///etc/passwd", true, false},
                 {"javascript:alert(1)", true, false},  {"https://example.org/x", false, false}};
    for (const auto& c : cases) {
        Form->SetReadOnly(c.ReadOnly);
        Show({Typed(QStringLiteral("HOME"), dtHyperLink, QString::fromLatin1(c.Link)).get(),
              Field(QStringLiteral("OTHER")).get()});
        TAttributesMask_FieldView* link = Form->Root()->GetView(0)->AsFieldView();
        const QPoint at = ValueCentre(link);
        // The list is shared by all cases, so it starts empty for each.
        Launched.clear();
        QTest::mouseClick(Form->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(Launched.isEmpty()) << "a plain click opens nothing";
        QTest::mouseClick(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QTest::mouseDClick(Form->viewport(), Qt::LeftButton, {}, at);
        // Two entries, one from the Ctrl+click and one from the double-click; the plain click
        // before them adds none.
        const QStringList expected =
            c.Opens ? QStringList{QString::fromLatin1(c.Link), QString::fromLatin1(c.Link)} : QStringList();
        EXPECT_EQ(Launched, expected) << c.Link << c.ReadOnly;
    }
}

TEST_F(AttributesMaskInteraction, TooltipsEchoPasswordsNameLinksAndNameFieldsInTheDesigner) {
    const TRef<TUIAttribute> web =
        Typed(QStringLiteral("WEB"), dtHyperLink, QStringLiteral("https://example.org"));
    web->SetHint(QStringLiteral("Home page"));
    const TRef<TUIAttribute> pin = Typed(QStringLiteral("PIN"), dtPassword, QStringLiteral("1234"));
    pin->SetHint(QStringLiteral("secret"));
    const TRef<TUIAttribute> city = Typed(QStringLiteral("CITY"), dtVarString, QStringLiteral("Graz"));
    city->SetHint(QStringLiteral("Where"));
    Show({web.get(), pin.get(), city.get()});
    // The tips of the painted values: the editor the first row opened would take the mouse.
    Form->ValueEditorHide(false);
    // Moves the mouse over the value or the label of a row and reads the tip that the form has set
    // on its viewport. The second move, one pixel further, makes sure of a move event even if the
    // pointer already stood at the first point.
    const auto hover = [&](int32_t ARow, bool ALabel) {
        TAttributesMask_FieldView* row = Form->Root()->GetView(ARow)->AsFieldView();
        const TRect label = row->ExtFieldBounds();
        const QPoint at = ALabel ? QPoint(label.Left + 3, label.Top + label.Height() / 2) : ValueCentre(row);
        QTest::mouseMove(Form->viewport(), at);
        QTest::mouseMove(Form->viewport(), at + QPoint(1, 0));
        return Form->viewport()->toolTip();
    };
    // For a link the address takes the place of the hint "Home page".
    EXPECT_EQ(hover(0, false), QStringLiteral("https://example.org (Ctrl+Click)"));
    // Seven stars for a value of four characters and a hint of six: the tip gives away neither
    // text nor the length of the value. Copying the same value gives four.
    EXPECT_EQ(hover(1, false), QStringLiteral("*******"));
    EXPECT_EQ(hover(2, false), QStringLiteral("Where"));
    EXPECT_EQ(hover(2, true), QStringLiteral("Where"))
        << "field names only for administrators and the designer";
    // No script name, no parentheses.
    Form->SetIsDesigner(true);
    Form->UpdateDisplay();
    // The last hover ended on the label asked for next, so the mouse goes to another row first and
    // enters the label anew, now in the designer.
    hover(1, false);
    EXPECT_EQ(hover(2, true), QStringLiteral("CITY - Where (Double-click to select different Field)"));
}

TEST_F(AttributesMaskInteraction, TheWheelScrollsOnlyWhileTheOwnBarShows) {
    std::vector<TRef<TUIAttribute>> rows;
    // Thirty rows of about 25 pixels make some 750, more than the view shows, so there is
    // something to scroll.
    rows.reserve(30);
    for (int i = 0; i < 30; ++i)
        rows.push_back(Field(QStringLiteral("F%1").arg(i)));
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    for (const auto& row : rows)
        list->Add(static_cast<IAttribute*>(row.get()));
    // An angle of -120 is one notch of a common wheel, turned down. sendEvent delivers it at once,
    // so the position can be read straight after.
    const auto wheel = [&] {
        QWheelEvent event(QPointF(100, 100), Form->viewport()->mapToGlobal(QPointF(100, 100)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form->viewport(), &event);
    };
    for (const bool bar : {true, false}) {
        Form->Options().SetVerticalScroll(bar);
        // The list is set again in each round, after the option, so the rows are laid out with the
        // bar's new state.
        Form->SetAttributes(list.get());
        Form->UpdateDisplay();
        EXPECT_EQ(Form->verticalScrollBar()->isVisible(), bar);
        wheel();
        EXPECT_EQ(Form->ScrollPosY(), bar ? 120 : 0) << "one notch is 120 pixels";
        // The next round expects to start from 0.
        Form->SetScrollPosY(0);
    }
    // The last round left the bar switched off.
    Form->Options().SetVerticalScroll(true);
    Form->UpdateDisplay();
    Activate();
    Form->FocusField(QStringLiteral("F0"));
    QTest::keyClick(Form.get(), Qt::Key_End);
    EXPECT_GT(Form->ScrollPosY(), 0) << "the focused row is scrolled into view";
    // Bounds move with the scroll position, so the bottom edge of the last row can be compared
    // directly with the visible area.
    EXPECT_LE(Form->GetFocusedView()->Bounds().Bottom, Form->InnerClientBounds().Bottom);
}

// ----- the context menu -----

TEST_F(AttributesMaskInteraction, TheMenuHoldsTheHostsItemsThenTheCopyItemAndTheDesignerAddsItsOwn) {
    Show({Panel(QStringLiteral("P"), {Field(QStringLiteral("A")).get()}).get()});
    Form->OnContextMenu = [](TAttributesMask*, QMenu* AMenu) { AMenu->addAction(QStringLiteral("Host")); };
    // Collects what a user would see: separators and hidden items are left out, so a hidden item
    // counts as absent here.
    const auto texts = [](QMenu* AMenu) {
        QStringList shown;
        for (QAction* action : AMenu->actions())
            if (!action->isSeparator() && action->isVisible()) shown << action->text();
        return shown;
    };
    // Called before each look at the menu, because this call fills it. The host's handler runs
    // each time, yet "Host" stands in the later lists once, so the items of an earlier call do not
    // pile up.
    Form->OnButtonMenuPopup();
    EXPECT_EQ(texts(Form->ButtonMenu()),
              (QStringList{QStringLiteral("Host"), QStringLiteral("Copy Layout Code (Developer Mode)")}));

    Form->SetIsDesigner(true);
    // The field lies inside the panel, which brings the item for the panel's header into the menu.
    Form->FocusField(QStringLiteral("A"));
    Form->OnButtonMenuPopup();
    ASSERT_NE(Form->ButtonMenuAddSubView(), nullptr);
    EXPECT_EQ(texts(Form->ButtonMenuAddSubView()),
              (QStringList{"Add Sheet", "Add Panel", "Add Split", "Add Field", "Add Space", "Add Button",
                           "Add Image"}));
    const QList<QAction*> sub = Form->ButtonMenuAddSubView()->actions();
    // Index 3 is "Add Field", the fourth item of the list above.
    EXPECT_EQ(sub.at(3)->shortcut(), QKeySequence(QStringLiteral("Alt+Insert")));
    const QStringList top = texts(Form->ButtonMenu());
    // The designer's items stand between the host's item and the copy item, which keep their
    // places at the two ends.
    EXPECT_EQ(top.first(), QStringLiteral("Host"));
    EXPECT_EQ(top.last(), QStringLiteral("Copy Layout Code (Developer Mode)"));
    EXPECT_TRUE(top.contains(QStringLiteral("Show/Hide Panel Header"))) << "inside a panel";
    EXPECT_FALSE(top.contains(QStringLiteral("Change Page Name..."))) << "no sheet focused";

    // A read-only designer keeps the items, hidden.
    Form->SetReadOnly(true);
    Form->OnButtonMenuPopup();
    EXPECT_EQ(texts(Form->ButtonMenu()),
              (QStringList{QStringLiteral("Host"), QStringLiteral("Copy Layout Code (Developer Mode)")}));
    // Counts the raw actions, hidden ones and separators included: the designer's items are still
    // there, though the visible list above has just two.
    EXPECT_GT(Form->ButtonMenu()->actions().size(), 20);
}

// ----- images -----

TEST_F(AttributesMaskInteraction, AnImageRowTakesItsImagesHeightKeepsAHeightOfItsOwnAndCopiesItsBytes) {
    QImage picture(20, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The picture is written as PNG into memory and again into a temporary folder, which is
    // deleted with its files at the end of the test.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("red.png"));
    picture.save(file);
    // The same picture comes as base64 text, as bytes and as a file. The other three sources lead
    // to no image: a file that does not exist, a string that names no icon, and text that is not
    // base64.
    const struct {
        TUIImageKind Kind;
        TVariant Source;
        bool Shown;
    } cases[] = {{TUIImageKind::Base64, TVariant(QString::fromLatin1(png.toBase64())), true},
                 {TUIImageKind::Binary, TVarUtils::BytesToVariantArray(png), true},
                 {TUIImageKind::File, TVariant(file), true},
                 {TUIImageKind::File, TVariant(folder.filePath(QStringLiteral("none.png"))), false},
                 {TUIImageKind::Binary, TVariant(QStringLiteral("no-such-icon")), false},
                 {TUIImageKind::Base64, TVariant(QStringLiteral("!!")), false}};
    for (const auto& c : cases) {
        const TRef<TUIAttributeImage> image = MakeRef<TUIAttributeImage>(c.Source);
        image->SetImageKind(int32_t(c.Kind));
        Show({image.get()});
        auto* view = Form->Root()->GetView(0)->AsImageView();
        EXPECT_EQ(VarHasValue(view->ImageData()), c.Shown) << int(c.Kind);
        // The row grows to the picture's 60 pixels; without an image it stays at the 25 of a plain
        // row.
        EXPECT_EQ(view->Bounds().Height(), c.Shown ? 60 : 25) << int(c.Kind);
        if (!c.Shown) continue;
        Form->FocusView(view, htImage, true);
        QApplication::clipboard()->clear();
        Form->CopyToClipboard();
        // The size of the picture itself, so the clipboard gets the image and not a grab of the
        // row, which is wider.
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(20, 60));
        EXPECT_EQ(Hit(view->Bounds().Left + 2, view->Bounds().Top + 2).HitTest, htImage);
    }
    const TRef<TUIAttributeImage> fixed =
        MakeRef<TUIAttributeImage>(TVariant(QString::fromLatin1(png.toBase64())));
    fixed->SetImageKind(int32_t(TUIImageKind::Base64));
    fixed->SetHeight(TVariant(100));
    Show({fixed.get()});
    EXPECT_EQ(Form->Root()->GetView(0)->Bounds().Height(), 100) << "its own height stays";
    const QImage grab = Form->viewport()->grab().toImage();
    const TRect bounds = Form->Root()->GetView(0)->Bounds();
    // The 60 pixels stand in the middle of the 100, from (100 - 60) / 2 = 20 to 80. So 50 pixels
    // down is red, and 10 pixels down is still above the picture.
    EXPECT_EQ(grab.pixelColor(bounds.Left + bounds.Width() / 2, bounds.Top + 50), QColor(Qt::red))
        << "centred";
    EXPECT_NE(grab.pixelColor(bounds.Left + bounds.Width() / 2, bounds.Top + 10), QColor(Qt::red));
}

TEST_F(AttributesMaskInteraction, AnImageAddressLoadsOverTheTrustedCAAndARefreshFetchesItAgainKeepingTheOldImage) {
    // Pictures that differ in height alone, so the row's height tells which one has arrived.
    const auto png = [](int AHeight) {
        QImage picture(20, AHeight, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes.toStdString();
    };
    const TestCertificates::TTestCertificates& certificates = TestCertificates::TTestCertificates::Get();
    // Set before the first fetch, for the fetcher as a whole and not for this form, which is why
    // the last line of the test takes it back.
    TUrlFetch::SetCAFile(certificates.CA);
    TestHttp::TTestHttpServer server(certificates.Leaf, certificates.LeafKey);
    // This server's certificate signs itself, so the test's CA does not vouch for it.
    TestHttp::TTestHttpServer untrusted(certificates.SelfSigned, certificates.SelfSignedKey);
    server.Route("/red.png", TestHttp::TAnswer{200, png(60), {}});
    server.Route("/moved", TestHttp::Redirect(server.Url(QStringLiteral("/red.png")).toStdString()));
    server.Route("/to-file", TestHttp::Redirect("file:///etc/passwd"));
    // (16 << 20) + 1 is 16,777,217 bytes, one more than 16 MiB.
    server.Route("/big", TestHttp::TAnswer{200, std::string((16 << 20) + 1, 'x'), {}});
    // One address is followed to its picture through a redirect within HTTPS. The others end
    // without an image: an unknown certificate, a redirect to a local file and an answer that is
    // too large.
    const struct {
        QString Url;
        bool Shown;
    } cases[] = {{server.Url(QStringLiteral("/moved")), true},
                 {untrusted.Url(QStringLiteral("/red.png")), false},
                 {server.Url(QStringLiteral("/to-file")), false},
                 {server.Url(QStringLiteral("/big")), false}};
    for (const auto& c : cases) {
        const TRef<TUIAttributeImage> image = MakeRef<TUIAttributeImage>(TVariant(c.Url));
        image->SetImageKind(int32_t(TUIImageKind::Url));
        Show({image.get()});
        auto* view = Form->Root()->GetView(0)->AsImageView();
        EXPECT_FALSE(VarHasValue(view->ImageData())) << "nothing before the answer";
        // Waits at most 20 seconds for the count of open fetches to fall to zero, which failed
        // fetches have to reach as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->PendingUrlImages() == 0; }, 20000));
        // Lets events still in the queue run, so that the new layout is done. The view is asked
        // for again after it, as the layout may have replaced the one held from before.
        QApplication::processEvents();
        view = Form->Root()->GetView(0)->AsImageView();
        EXPECT_EQ(VarHasValue(view->ImageData()), c.Shown) << c.Url.toStdString();
        EXPECT_EQ(view->Bounds().Height(), c.Shown ? 60 : 25) << "laid out again on arrival";
    }
    // The connection fails on the certificate, before a request is sent, so the server never
    // counts one.
    EXPECT_EQ(untrusted.Hits("/red.png"), 0);

    // A refresh fetches again; the old image stays until the new one has come.
    const TRef<TUIAttributeImage> image = MakeRef<TUIAttributeImage>(TVariant(server.Url(QStringLiteral("/red.png"))));
    image->SetImageKind(int32_t(TUIImageKind::Url));
    Show({image.get()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->PendingUrlImages() == 0; }, 20000));
    QApplication::processEvents();
    ASSERT_EQ(Form->Root()->GetView(0)->Bounds().Height(), 60);
    // The same address now answers with a picture 30 high, so an old copy and a new fetch can be
    // told apart.
    server.Route("/red.png", TestHttp::TAnswer{200, png(30), {}});
    // The address was fetched before in this test, so the check at the end compares with this
    // count and not with a fixed number.
    const int hits = server.Hits("/red.png");
    Form->RefreshData(true);
    // Forces a layout while the answer is still out, with no event loop run since the refresh. Had
    // the old image been dropped, the row would fall back to 25 here.
    Form->UpdateDisplay();
    auto* view = Form->Root()->GetView(0)->AsImageView();
    EXPECT_EQ(view->Bounds().Height(), 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->PendingUrlImages() == 0; }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(Form->Root()->GetView(0)->Bounds().Height(), 30);
    // Exactly one more request: the refresh neither used a stored answer nor asked twice.
    EXPECT_EQ(server.Hits("/red.png"), hits + 1);
    TUrlFetch::SetCAFile({});
}

} // namespace
