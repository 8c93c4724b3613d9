// The layout designer's commands on the record form: adding fields, splits, spaces and sheets with
// their pages next to the focused view, in the views and the layout attributes alike, and removing
// views and pages after the confirmation the test answers.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.FontColorDlg.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// Sends designer commands to a form built anew for each test and checks that the views and the
// layout attributes change together. Commands act relative to the focused view, so a test sets the
// focus first or relies on the command before having moved it. A command that opens a modal dialog
// blocks until it is closed, so Confirmed() and Prompted() answer it from inside. The definition
// here supplies the fields CODE and NAME, which Describe() offers to the form one by one.
const QString SDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>T</name><jsName>T</jsName><fields>"
    "<field0><name>CODE</name><label>Code</label><type>VarString</type><size>8</size><visibility>[result]</visibility></field0>"
    "<field1><name>NAME</name><label>Name</label><type>VarString</type><size>64</size><visibility>[attribute]</visibility></field1>"
    "</fields></object>");

// Combines the test case with the plain form helper, which provides the form and its root view.
// The members declared here are what the form is given to work on, so they have to outlive it.
struct AttributesMaskDesigner : ::testing::Test, TPlainForm {
    TClassDefinition Definition;
    // The form receives this same object as its layout. A test can therefore read the result of a
    // command here directly, next to the views under Root().
    TRef<TUIAttributes> Layout = MakeRef<TUIAttributes>();

    // Designer mode is switched on before the empty layout is set, so each test starts with a form
    // that has no views and no field descriptors.
    void SetUp() override {
        MakeForm(false);
        Definition.FromString(SDefinition);
        Form->SetIsDesigner(true);
        Form->SetLayout(UIScript::VariantOf(Layout.get()));
    }
    // The form goes first, while the definition and the layout that it refers to still exist.
    void TearDown() override { Form.reset(); }
    // The new descriptor attaches itself to the form passed to it, which is why the pointer is not
    // kept. The order of the calls is the order in which the form lists the fields.
    void Describe(const char* AName) { new TAttributesMask_Field(Form.get(), Definition.GetFields()->ByName(QLatin1String(AName))); }
    void Command(int32_t AAction) { Form->DoButtonPopupMenuClick(AAction); }
    // Runs the command that asks; the answer is the button of that index. Returns the question.
    QString Confirmed(int32_t AAction, int AButton) {
        QString asked;
        WithModal<bool>(
            [&] {
                Command(AAction);
                return true;
            },
            [&](QDialog& ADialog) {
                auto* message = qobject_cast<TMessageDialog*>(&ADialog);
                // An ASSERT in this lambda leaves only the lambda. The question then stays empty,
                // and the caller's comparison fails too.
                ASSERT_TRUE(message);
                asked = message->MessageLabel()->text();
                // Index 0 confirms and index 1 declines. The text is read before the click,
                // because the click closes the dialog.
                message->Buttons().value(AButton)->click();
            });
        return asked;
    }
    // Whether the command showed a dialog (closed at once).
    bool Prompts(int32_t AAction) {
        // Covers commands that may show nothing at all. The timer can fire only while an event
        // loop runs, which is the case inside a modal dialog; a command that returns at once
        // leaves the result false.
        bool shown = false;
        QTimer close;
        close.setInterval(5);
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                // Rejecting the dialog lets the blocked command return without applying anything.
                dialog->reject();
            }
        });
        close.start();
        Command(AAction);
        return shown;
    }
    // Runs a prompting command: the prompt's title and pre-filled text; the text typed, or none to
    // cancel.
    std::pair<QString, QString> Prompted(int32_t AAction, const std::optional<QString>& AAnswer) {
        // No answer and an empty answer are different things: nullopt cancels the prompt, while an
        // empty string would be typed in and accepted.
        std::pair<QString, QString> asked;
        WithModal<bool>(
            [&] {
                Command(AAction);
                return true;
            },
            [&](QDialog& ADialog) {
                auto* input = qobject_cast<QInputDialog*>(&ADialog);
                ASSERT_TRUE(input);
                // Every prompt run through here is also checked for showing the same text as its
                // title and as its label.
                EXPECT_EQ(input->labelText(), input->windowTitle());
                asked = {input->windowTitle(), input->textValue()};
                if (!AAnswer) return input->reject();
                input->setTextValue(*AAnswer);
                input->accept();
            });
        return asked;
    }
    // Fields are given by name and all other views by the number of their kind, so one list can
    // show the order of mixed children.
    QStringList ViewNames(TAttributesMask_BaseView* AParent) {
        QStringList names;
        for (int32_t i = 0; i < AParent->ViewCount(); ++i) {
            TAttributesMask_BaseView* view = AParent->GetView(i);
            names << (view->IsFieldView() ? view->AsFieldView()->FieldName() : QString::number(view->Kind()));
        }
        return names;
    }
    static QStringList AttributeNames(IUIAttributes* AList) {
        QStringList names;
        // A view without an attribute list passes null, which gives an empty result and not a
        // crash.
        for (int32_t i = 0; AList && i < AList->Count(); ++i) {
            const TRef<IUIAttribute> attribute(dynamic_cast<IUIAttribute*>(AList->Get(i).get()));
            // Elements without a name, such as a space, appear as "-". They keep their position,
            // so the list can be compared with the views index by index.
            names << (attribute->GetName().isEmpty() ? QStringLiteral("-") : attribute->GetName());
        }
        return names;
    }
};

// CODE is visible in results and NAME as an attribute. With CODE alone the command falls back to
// it; once NAME is described, NAME is preferred although it comes second.
TEST_F(AttributesMaskDesigner, AddFieldTakesTheFirstFieldForFormsElseTheFirstElseNothing) {
    Command(amaFieldAdd);
    EXPECT_EQ(Root()->ViewCount(), 0) << "no field to add";
    // A command that finds nothing to add must not mark the form as modified.
    EXPECT_FALSE(Form->GetModified());
    Describe("CODE");
    Command(amaFieldAdd);
    EXPECT_EQ(ViewNames(Root()), QStringList{QStringLiteral("CODE")}) << "none for forms: the first";
    Describe("NAME");
    Command(amaFieldAdd);
    EXPECT_EQ(ViewNames(Root()), (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME")})) << "after the focused one";
    EXPECT_EQ(AttributeNames(Layout.get()), (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME")}));
    // The new row becomes the focused one. This is why several adds in a row append downwards and
    // need no focus change between them.
    EXPECT_EQ(Form->GetFocusedView(), Root()->GetView(1));
    EXPECT_TRUE(Form->GetModified());
}

TEST_F(AttributesMaskDesigner, ASplitStartsWithTwoFieldsAndASpaceBeforeTheThirdRowLandsAtIndexTwo) {
    Describe("NAME");
    // The same field may be added repeatedly; three equal rows are enough here, as the test is
    // about positions.
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    // Insert places the space before the focused view. With rows 0, 1 and 2 and the focus on 2,
    // the space gets index 2 and the old third row moves to 3.
    Form->SetFocusedView(Root()->GetView(2));
    Command(amaSpaceInsert);
    EXPECT_EQ(ViewNames(Root()).at(2), QString::number(vkSpace));
    EXPECT_EQ(AttributeNames(Layout.get()).at(2), QStringLiteral("-")) << "the attribute list keeps the views' order";
    EXPECT_EQ(Root()->ViewCount(), 4);

    // Add places the split after the focused row 0, so it lands at index 1 and the root now has
    // five views.
    Form->SetFocusedView(Root()->GetView(0));
    Command(amaSplitAdd);
    TAttributesMask_BaseView* split = Root()->GetView(1);
    ASSERT_TRUE(split->IsHSplitView());
    EXPECT_EQ(ViewNames(split), (QStringList{QStringLiteral("NAME"), QStringLiteral("NAME")})) << "two field columns";
    EXPECT_EQ(AttributeNames(split->Layout()->GetAttributes().get()).size(), 2);

    // The split's only field: the split goes with it.
    Form->SetFocusedView(split->GetView(1));
    EXPECT_EQ(Confirmed(amaRemoveView, 0), QStringLiteral("Delete field 'NAME'?"));
    ASSERT_EQ(split->ViewCount(), 1);
    // With one column left, the same command asks about the split and not about the field. A
    // single confirmation removes both, and the root goes from five views back to four.
    Form->SetFocusedView(split->GetView(0));
    EXPECT_EQ(Confirmed(amaRemoveView, 0), QStringLiteral("Delete split?"));
    EXPECT_EQ(Root()->ViewCount(), 4);
    EXPECT_FALSE(Root()->GetView(1)->IsHSplitView());
    // The attributes must shrink with the views, or the removed split would come back when the
    // layout is used again.
    EXPECT_EQ(Layout->Count(), 4);
}

TEST_F(AttributesMaskDesigner, ANewSheetHasPageOneAPageIsAddedAndShownAndTheLastPageStays) {
    Command(amaSheetAdd);
    ASSERT_EQ(Root()->ViewCount(), 1);
    TAttributesMask_SheetView* sheet = Root()->GetView(0)->AsSheetView();
    ASSERT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(sheet->Pages(0)->Caption(), QStringLiteral("Page 1"));
    // With the focus on the page, the next page command finds the sheet around it without a new
    // focus.
    EXPECT_EQ(Form->GetFocusedView(), sheet->Pages(0)) << "the page is focused";
    Command(amaPageAdd);
    ASSERT_EQ(sheet->PageCount(), 2);
    EXPECT_EQ(sheet->Pages(1)->Caption(), QStringLiteral("Page 2"));
    EXPECT_EQ(sheet->ActivePageIndex(), 1) << "the new page shows";
    EXPECT_EQ(sheet->Layout()->GetAttributes()->Count(), 2);

    // With the sheet itself focused, the command means its active page, which is the "Page 2" just
    // added.
    Form->SetFocusedView(sheet);
    EXPECT_EQ(Confirmed(amaPageRemove, 1), QStringLiteral("Delete sheet page 'Page 2'?"));
    EXPECT_EQ(sheet->PageCount(), 2) << "No keeps the page";
    Confirmed(amaPageRemove, 0);
    EXPECT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(sheet->Layout()->GetAttributes()->Count(), 1);
    Form->SetFocusedView(sheet);
    // The command runs without anything prepared to answer a dialog. A question would block the
    // test here, so reaching the next line already shows that none was asked.
    Command(amaPageRemove);
    EXPECT_EQ(sheet->PageCount(), 1) << "the last page is not deleted, nor asked for";

    // A view added while a page is focused goes into that page and not beside the sheet.
    Form->SetFocusedView(sheet->Pages(0));
    Command(amaPanelAdd);
    ASSERT_EQ(sheet->Pages(0)->ViewCount(), 1);
    Form->SetFocusedView(sheet->Pages(0)->GetView(0));
    EXPECT_EQ(Confirmed(amaRemoveView, 1), QStringLiteral("Delete panel 'Panel'?"));
}

// The prompts show the current value under their caption and apply only OK's text.
TEST_F(AttributesMaskDesigner, ThePromptsShowTheCurrentValueAndOnlyOKAppliesIt) {
    Describe("NAME");
    Command(amaPanelAdd);
    TAttributesMask_PanelView* panel = Root()->GetView(0)->AsPanelView();
    Form->SetFocusedView(panel);
    // Adding the panel has marked the form as modified. The flag is cleared so that the checks
    // below see only what the prompts do.
    Form->SetModified(false);
    EXPECT_EQ(Prompted(amaPanelChangeCaption, std::nullopt),
              std::make_pair(QStringLiteral("Change Panel Caption..."), QStringLiteral("Panel")));
    EXPECT_EQ(panel->Caption(), QStringLiteral("Panel")) << "Cancel keeps it";
    EXPECT_FALSE(Form->GetModified());
    Prompted(amaPanelChangeCaption, QStringLiteral("Address"));
    EXPECT_EQ(panel->Caption(), QStringLiteral("Address"));
    EXPECT_TRUE(Form->GetModified());
    EXPECT_EQ(Prompted(amaPanelChangeName, QStringLiteral("address")).first, QStringLiteral("Change Panel Name..."));
    EXPECT_EQ(panel->PanelName(), QStringLiteral("address"));
    // The first prompt stores the text and the second is opened only to read what it was filled
    // with, then cancelled. The last check shows that cancelling left the stored hint alone.
    Prompted(amaChangeHint, QStringLiteral("Where to write"));
    EXPECT_EQ(Prompted(amaChangeHint, std::nullopt).second, QStringLiteral("Where to write"));
    EXPECT_EQ(panel->Layout()->GetHint(), QStringLiteral("Where to write"));

    // A space's text; a split column's width, empty while unset and stored as the text typed.
    Command(amaSpaceAdd);
    Form->SetFocusedView(panel->GetView(0));
    ASSERT_TRUE(panel->GetView(0)->IsSpaceView());
    // Prompts() is used because no dialog is expected; with Prompted() there would be nothing to
    // answer.
    EXPECT_FALSE(Prompts(amaChangeHint)) << "a hint only for panels";
    EXPECT_FALSE(Prompts(amaPanelChangeCaption)) << "not a panel: nothing";
    // A double click on a space asks for its text.
    TAttributesMask_BaseView* space = panel->GetView(0);
    // The bounds used for the click are computed with the display, so it has to be updated after
    // the space was added.
    Form->UpdateDisplay();
    QString asked;
    WithModal<bool>(
        [&] {
            // The double click does not return until the rename prompt is closed, so it has to run
            // inside WithModal like a command.
            QTest::mouseDClick(Form->viewport(), Qt::LeftButton, {}, space->Bounds().ToQRect().center());
            return true;
        },
        [&](QDialog& ADialog) {
            auto* input = qobject_cast<QInputDialog*>(&ADialog);
            ASSERT_TRUE(input);
            asked = input->windowTitle();
            input->setTextValue(QStringLiteral("Notes"));
            input->accept();
        });
    EXPECT_EQ(asked, QStringLiteral("Rename"));
    EXPECT_EQ(space->AsSpaceView()->Text(), QStringLiteral("Notes"));
    Form->SetFocusedView(panel->GetView(0));
    Command(amaSplitAdd);
    // The split is searched for by its type, so the test does not depend on the position the
    // command chose within the panel.
    TAttributesMask_BaseView* split = nullptr;
    for (int32_t i = 0; i < panel->ViewCount() && !split; ++i)
        if (panel->GetView(i)->IsHSplitView()) split = panel->GetView(i);
    ASSERT_NE(split, nullptr);
    Form->SetFocusedView(split->GetView(1));
    // A plain number and a percentage are both kept as typed. Turning the text into a number on
    // the way would lose the percent sign.
    for (const char* width : {"120", "25%"}) {
        const auto asked = Prompted(amaSplitChangeChildSize, QString::fromLatin1(width));
        EXPECT_EQ(asked.first, QStringLiteral("Change Width..."));
        EXPECT_EQ(split->GetView(1)->Layout()->GetWidth().AsString(), QString::fromLatin1(width));
    }
    EXPECT_EQ(Prompted(amaSplitChangeChildSize, std::nullopt).second, QStringLiteral("25%"));
    // Only the second column was given a width. The first one shows that a column's width is
    // stored for itself and not for the whole split.
    Form->SetFocusedView(split->GetView(0));
    EXPECT_EQ(Prompted(amaSplitChangeChildSize, std::nullopt).second, QString()) << "unset: empty";

    // A page of a sheet: the sheet stands for its active page.
    Form->SetFocusedView(Root()->GetView(0));
    Command(amaSheetAdd);
    // Adding a sheet focuses its first page, so the sheet is reached as the parent of the focused
    // view.
    TAttributesMask_BaseView* sheet = Form->GetFocusedView()->Parent();
    ASSERT_TRUE(sheet && sheet->IsSheetView());
    Form->SetFocusedView(sheet);
    EXPECT_EQ(Prompted(amaPageChangeCaption, QStringLiteral("General")).second, QStringLiteral("Page 1"));
    EXPECT_EQ(sheet->AsSheetView()->Pages(0)->Caption(), QStringLiteral("General"));
}

// The panel toggles act on the focused panel or the one around the focused view; the field
// toggles on the focused row.
TEST_F(AttributesMaskDesigner, TogglesFlipTheEnclosingPanelsFlagsAndTheRowsLabel) {
    Describe("NAME");
    Command(amaPanelAdd);
    TAttributesMask_PanelView* panel = Root()->GetView(0)->AsPanelView();
    // With the panel focused, the field is added inside it. The toggles below can then be tried
    // from a row within the panel.
    Form->SetFocusedView(panel);
    Command(amaFieldAdd);
    TAttributesMask_FieldView* field = panel->GetView(0)->AsFieldView();
    ASSERT_EQ(Form->GetFocusedView(), field);
    // The starting values are remembered, so the test checks that the flags flip and does not
    // depend on their defaults.
    const bool header = panel->ShowHeader(), border = panel->ShowBorder();
    Command(amaPanelTogleHeader);
    EXPECT_EQ(panel->ShowHeader(), !header);
    // The panel's toggles may move the focus, so the field is focused again before the next one.
    Form->SetFocusedView(field);
    Command(amaPanelTogleBorder);
    EXPECT_EQ(panel->ShowBorder(), !border);
    EXPECT_EQ(Form->GetFocusedView(), field) << "the panel's first row is focused";

    Form->SetFocusedView(field);
    const bool shown = field->GetShowFieldName();
    Command(amaTogleFiledName);
    EXPECT_EQ(field->GetShowFieldName(), !shown);
    Command(amaTogleFiledName);
    // The label is switched off explicitly, so that the reset has something to switch on again.
    field->SetShowFieldName(false);
    const QString shownLabel = field->FieldLabel();
    // The reset copies the label shown at that moment into the layout and makes it visible. A
    // label already present in the layout is kept, as the "Own" case below shows.
    Command(amaResetFieldLabel);
    EXPECT_EQ(field->Layout()->GetLabel(), shownLabel) << "the label the row shows";
    EXPECT_FALSE(shownLabel.isEmpty());
    EXPECT_TRUE(field->GetShowFieldName());
    field->Layout()->SetLabel(QStringLiteral("Own"));
    Command(amaResetFieldLabel);
    EXPECT_EQ(field->Layout()->GetLabel(), QStringLiteral("Own")) << "an own label stays";

    // This option belongs to the whole form, so the toggle works without regard to the focused
    // view.
    const bool info = Form->Options().InfoPane();
    Command(amaToggleInfoPanel);
    EXPECT_EQ(Form->Options().InfoPane(), !info);
}

// Background and font through their dialogs; Cancel changes nothing.
TEST_F(AttributesMaskDesigner, TheColourAndFontDialogsWriteTheElementAndItsLayout) {
    Command(amaPanelAdd);
    TAttributesMask_PanelView* panel = Root()->GetView(0)->AsPanelView();
    Form->SetFocusedView(panel);
    Form->SetModified(false);
    // Runs a command and leaves the dialog to the given function, since the colour and the font
    // dialog need different answers.
    const auto answer = [&](int32_t AAction, const std::function<void(QDialog&)>& AAnswer) {
        WithModal<bool>(
            [&] {
                Command(AAction);
                return true;
            },
            AAnswer);
    };
    answer(amaChangeColor, [](QDialog& ADialog) { ADialog.reject(); });
    EXPECT_TRUE(panel->Layout()->GetBackground().isEmpty());
    EXPECT_FALSE(Form->GetModified());
    answer(amaChangeColor, [](QDialog& ADialog) {
        auto* dialog = qobject_cast<QColorDialog*>(&ADialog);
        ASSERT_TRUE(dialog);
        // The three components differ from each other, so a mix-up of red and blue in the
        // conversion would change the result.
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    });
    EXPECT_FALSE(panel->Layout()->GetBackground().isEmpty());
    // The colour is checked in two places: the layout holds it for storage, and the view has to
    // use it as well.
    EXPECT_EQ(TStyleColors::ToQColor(panel->GetBgColor()), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(Form->GetModified());

    // The font's dialog offers the colour too: the element's foreground.
    answer(amaChangeFont, [](QDialog& ADialog) {
        auto* dialog = qobject_cast<TFontColorDialog*>(&ADialog);
        ASSERT_TRUE(dialog);
        // The dialog's own font is taken and only its size changed, so the family remains set. The
        // later check for a font name depends on this.
        QFont font = dialog->SelectedFont();
        font.setPointSize(14);
        dialog->FontChooser->setCurrentFont(font);
        dialog->SetColor(QColor(0x80, 0x10, 0x20));
        dialog->accept();
    });
    // The panel must have received a font object of its own; null would mean that it still uses an
    // inherited one.
    ASSERT_NE(panel->Font(), nullptr) << "the element's own font";
    EXPECT_EQ(panel->Font()->GetSize(), 14);
    EXPECT_FALSE(panel->Font()->GetName().isEmpty());
    EXPECT_EQ(TStyleColors::ToQColor(panel->GetFgColor()), QColor(0x80, 0x10, 0x20));
    EXPECT_FALSE(panel->Layout()->GetForeground().isEmpty());
}

// The design API adds beside the focused view, or as its container's sibling; the sub-element
// menu's items add under the focused view.
TEST_F(AttributesMaskDesigner, TheDesignApiAndTheSubElementMenuPlaceTheirElements) {
    Describe("CODE");
    Describe("NAME");
    Form->AddPanel(false, false);
    TAttributesMask_PanelView* panel = Root()->GetView(0)->AsPanelView();
    Form->SetFocusedView(panel);
    Form->AddField(Definition.GetFields()->ByName(QStringLiteral("NAME")), false, false);
    ASSERT_EQ(ViewNames(panel), QStringList{QStringLiteral("NAME")}) << "into the focused panel";
    Form->AddSpace(true, false);
    EXPECT_EQ(ViewNames(panel), (QStringList{QString::number(vkSpace), QStringLiteral("NAME")})) << "before the row";
    // Adding the space has moved the focus, so the panel is focused again. Otherwise the sibling
    // flag would refer to the space.
    Form->SetFocusedView(panel);
    Form->AddButton(false, true);
    EXPECT_EQ(ViewNames(Root()), (QStringList{QString::number(vkPanel), QString::number(vkButton)}))
        << "as sibling of the focused panel: beside it";
    EXPECT_EQ(ViewNames(panel).size(), 2);
    // Outside designer mode the same calls must do nothing, so the root keeps its panel and its
    // button.
    Form->SetIsDesigner(false);
    Form->AddImage(false, false);
    Form->AddField(Definition.GetFields()->ByName(QStringLiteral("CODE")), false, false);
    EXPECT_EQ(Root()->ViewCount(), 2) << "only in the designer";
    Form->SetIsDesigner(true);

    Form->SetFocusedView(panel->GetView(1));
    // The second argument places the space under the focused row. Sub-views are counted apart from
    // normal children, and their attributes are kept in the row's sub-attributes.
    Form->DoButtonPopupMenuClick(amaSpaceAdd, true);
    TAttributesMask_BaseView* row = panel->GetView(1);
    EXPECT_EQ(row->SubViewCount(), 1) << "under the row";
    ASSERT_TRUE(row->Layout()->GetSubAttributes());
    EXPECT_EQ(row->Layout()->GetSubAttributes()->Count(), 1);
}

// A Ctrl+drag moves a view to the drop site: after a field dropped on its lower half, before a
// split column dropped on its left side; the split the last column left goes with it. A press
// and release without moving changes nothing.
TEST_F(AttributesMaskDesigner, ACtrlDragMovesAViewToTheDropSiteAndAnEmptiedSplitGoes) {
    Describe("CODE");
    Describe("NAME");
    // NAME is preferred for forms, so all three rows show the same field. The checks therefore
    // compare the view objects, not their names.
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    Form->UpdateDisplay();
    // Drags from the centre of a view to the target in two moves, since a press followed directly
    // by a release is no drag. The display is updated at the end, so that the next drag starts
    // from current bounds.
    const auto drag = [&](TAttributesMask_BaseView* AFrom, const QPoint& ATo) {
        const QPoint from = AFrom->Bounds().ToQRect().center();
        QTest::mousePress(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, from);
        QTest::mouseMove(Form->viewport(), (from + ATo) / 2);
        QTest::mouseMove(Form->viewport(), ATo);
        QTest::mouseRelease(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, ATo);
        Form->UpdateDisplay();
    };
    TAttributesMask_BaseView* first = Root()->GetView(0);
    TAttributesMask_BaseView* last = Root()->GetView(2);
    Form->SetModified(false);
    const QPoint still = first->Bounds().ToQRect().center();
    // Pressing and releasing with Ctrl at one point must count as a click, and neither the order
    // nor the modified flag may change.
    QTest::mousePress(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, still);
    QTest::mouseRelease(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, still);
    EXPECT_EQ(Root()->GetView(0), first) << "no move without moving the mouse";
    EXPECT_FALSE(Form->GetModified());

    const QRect lastBounds = last->ExtBounds().ToQRect();
    // Two pixels above the lower edge is clearly in the lower half, so the view goes after the
    // target. The rows A, B, C become B, C, A, which puts the former last row at index 1.
    drag(first, QPoint(lastBounds.center().x(), lastBounds.bottom() - 2));
    EXPECT_EQ(Root()->GetView(2), first) << "after the field dropped on";
    EXPECT_EQ(Root()->GetView(1), last);
    // The attribute has to move to the same index as its view, or the stored layout would differ
    // from what is displayed.
    EXPECT_EQ(Layout->IndexOf(static_cast<IAttribute*>(first->Layout())), 2) << "the attributes follow";
    EXPECT_TRUE(Form->GetModified());

    // Into a split before its first column, and back out: the split that is left empty goes.
    Form->SetFocusedView(Root()->GetView(0));
    Command(amaSplitAdd);
    TAttributesMask_BaseView* split = nullptr;
    for (int32_t i = 0; i < Root()->ViewCount() && !split; ++i)
        if (Root()->GetView(i)->IsHSplitView()) split = Root()->GetView(i);
    ASSERT_NE(split, nullptr);
    Form->UpdateDisplay();
    const QRect column = split->GetView(0)->ExtBounds().ToQRect();
    // Two pixels inside the column's left edge means "before it". The split's two columns then
    // become three, with the dragged view at index 0.
    drag(first, QPoint(column.left() + 2, column.center().y()));
    ASSERT_EQ(split->ViewCount(), 3);
    EXPECT_EQ(split->GetView(0), first) << "before the column";
    // Index 1 is removed twice, because after the first removal the next column moves up to it.
    // Only the dragged view remains in the split.
    Form->SetFocusedView(split->GetView(1));
    Confirmed(amaRemoveView, 0);
    Form->SetFocusedView(split->GetView(1));
    Confirmed(amaRemoveView, 0);
    ASSERT_EQ(split->ViewCount(), 1);
    // The root loses the split and gains the dragged view, so its number of children must be the
    // same afterwards.
    const int32_t before = Root()->ViewCount();
    const QRect target = Root()->GetView(Root()->ViewCount() - 1)->ExtBounds().ToQRect();
    // This reference keeps the split alive after the form has dropped it. Exists() can then be
    // asked about an object that is still valid.
    const TRef<TAttributesMask_BaseView> held(split);
    drag(first, QPoint(target.center().x(), target.bottom() - 2));
    EXPECT_FALSE(Root()->Exists(split)) << "the emptied split is gone";
    EXPECT_EQ(Root()->ViewCount(), before);
    EXPECT_EQ(Root()->GetView(Root()->ViewCount() - 1), first);
    EXPECT_EQ(Layout->Count(), Root()->ViewCount());
}

// A split border dragged by 20 pixels at 150 % stores unscaled widths about 13 pixels apart
// from the old ones, one wider, one narrower.
TEST_F(AttributesMaskDesigner, DraggingASplitBorderStoresUnscaledWholeWidths) {
    Describe("NAME");
    // A factor of 3/2 makes displayed and stored widths differ. At 100 % a missing conversion
    // would go unnoticed.
    Form->SetScaleFactor(3, 2);
    Command(amaSplitAdd);
    TAttributesMask_BaseView* split = Root()->GetView(0);
    ASSERT_TRUE(split->IsHSplitView());
    Form->UpdateDisplay();
    TAttributesMask_BaseView* left = split->GetView(0);
    TAttributesMask_BaseView* right = split->GetView(1);
    // The widths are read before the drag and are in display pixels, already enlarged by the scale
    // factor.
    const int32_t leftWidth = left->ExtBounds().Width(), rightWidth = right->ExtBounds().Width();
    // The border: the first point right of the left column that hits the sizing place.
    QPoint border;
    const int32_t y = left->ExtBounds().ToQRect().center().y();
    // The exact sizing place is not assumed. The mouse moves pixel by pixel from 6 pixels inside
    // the left column to 6 inside the right one and stops at the first point that the form reports
    // as a split border.
    for (int32_t x = left->ExtBounds().Right - 6; x < right->ExtBounds().Left + 6 && border.isNull(); ++x) {
        QTest::mouseMove(Form->viewport(), QPoint(x, y));
        if (Form->HotTrack.HitTest == htSplitSizing) border = QPoint(x, y);
    }
    ASSERT_FALSE(border.isNull()) << "no sizing place between the columns";
    // The 20 pixels are moved in two steps of 10, as a real drag also arrives in several moves,
    // and they must add up just once.
    QTest::mousePress(Form->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(Form->viewport(), border + QPoint(10, 0));
    QTest::mouseMove(Form->viewport(), border + QPoint(20, 0));
    QTest::mouseRelease(Form->viewport(), Qt::LeftButton, {}, border + QPoint(20, 0));
    // The new display width is converted back and rounded. A left column of 300 pixels becomes
    // 320, and 320 * 2 / 3 is stored as 213, against 200 before.
    EXPECT_EQ(left->Layout()->GetWidth().AsInteger(), std::lround((leftWidth + 20) * 2.0 / 3));
    // The right column gives up the same 20 pixels: 300 becomes 280, which is stored as 187.
    EXPECT_EQ(right->Layout()->GetWidth().AsInteger(), std::lround((rightWidth - 20) * 2.0 / 3));
    EXPECT_NEAR(left->Layout()->GetWidth().AsInteger() - leftWidth * 2.0 / 3, 13, 1);
    EXPECT_TRUE(Form->GetModified());
}

// The field chooser: every descriptor as "<label> ${<name>}", opened by a double click on a row's
// label with the row's field chosen; another choice gives the row that field at once (its layout
// attribute refilled, an empty label kept empty), its value area focused and the form modified.
TEST_F(AttributesMaskDesigner, TheFieldChooserGivesTheRowTheChosenFieldAtOnce) {
    Describe("CODE");
    Describe("NAME");
    // A second descriptor for CODE is added on purpose. The lookup by name has to return the first
    // one, and the chooser has to list both.
    TAttributesMask_Field* again = Form->AddFieldInfo(Definition.GetFields()->ByName(QStringLiteral("CODE")));
    EXPECT_EQ(Form->DesignFieldInfoByName(QStringLiteral("code")), Form->DesignFieldInfos().GetObject(0))
        << "any case, the first of a name";
    EXPECT_NE(again, Form->DesignFieldInfos().GetObject(0));
    QComboBox items;
    Form->FillFieldItemsList(&items);
    ASSERT_EQ(items.count(), 3);
    EXPECT_EQ(items.itemText(0), QStringLiteral("Code ${CODE}"));
    EXPECT_EQ(items.itemText(1), QStringLiteral("Name ${NAME}"));

    // Both added rows show NAME, the preferred field, and the test works on the second of them.
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    TAttributesMask_FieldView* row = Root()->GetView(1)->AsFieldView();
    ASSERT_EQ(row->FieldName(), QStringLiteral("NAME"));
    Form->UpdateDisplay();
    // The callback reports which field was chosen when the chooser opened, which is compared with
    // the row's own field.
    QString selected;
    Form->OnSelectField = [&](TAttributesMask*, const QString& AName) { selected = AName; };
    QTest::mouseDClick(Form->viewport(), Qt::LeftButton, {}, row->FieldBounds().ToQRect().center());
    QComboBox* chooser = Form->FieldsComboBox();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsSelectingField);
    EXPECT_EQ(selected, QStringLiteral("NAME"));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Name ${NAME}")) << "the row's own field chosen";

    // The label is emptied so that the change of field can show that it does not fill in the new
    // field's label.
    row->Layout()->SetLabel(QString());
    Form->SetModified(false);
    // Setting the index is enough to apply the choice; nothing has to be confirmed and the list is
    // still open.
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Code ${CODE}")));
    EXPECT_EQ(row->FieldName(), QStringLiteral("CODE"));
    EXPECT_EQ(row->Layout()->GetName(), QStringLiteral("CODE")) << "the layout attribute follows";
    EXPECT_TRUE(row->Layout()->GetLabel().isEmpty()) << "an empty label stays empty";
    // After the choice the focus is on the row's value and no longer on the label that was double
    // clicked, so the row is ready for the next step.
    EXPECT_EQ(Form->GetFocusedView(), row);
    EXPECT_EQ(Form->FocusedHitTest(), htFieldValue);
    EXPECT_EQ(Form->HotTrack.HitTest, htFieldValue);
    EXPECT_TRUE(Form->GetModified());
    // Closing the list ends the selecting state. The combo box object still exists, which is why
    // the next change of its index has to be ignored by the form.
    chooser->hidePopup();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Name ${NAME}")));
    EXPECT_EQ(row->FieldName(), QStringLiteral("CODE")) << "closed: a change does nothing";
}

} // namespace
