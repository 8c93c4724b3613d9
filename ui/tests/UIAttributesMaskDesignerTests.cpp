// The layout designer's commands on the record form: adding fields, splits, spaces and sheets with
// their pages next to the focused view, in the views and the layout attributes alike, and removing
// views and pages after the confirmation the test answers.
#include "ui/tests/UIAttributesMaskTestSupport.h"

#include "ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// The order of the two fields matters. CODE comes first but is visible only in results, while NAME
// is the one for forms, so a command that picks NAME when both are known has chosen by visibility
// and not by position.
const QString SDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>T</name><jsName>T</jsName><fields>"
    "<field0><name>CODE</name><label>Code</label><type>VarString</type><size>8</size><visibility>[result]</visibility></field0>"
    "<field1><name>NAME</name><label>Name</label><type>VarString</type><size>64</size><visibility>[attribute]</visibility></field1>"
    "</fields></object>");

// Fixture with a form in designer mode over an empty layout. The definition only supplies field
// data: a test makes a field known to the form with Describe, runs commands, and compares the
// views under Root() with the attributes in Layout, which must stay in step. Commands act on the
// focused view, so most steps set the focus first.
struct AttributesMaskDesigner : ::testing::Test, TPlainForm {
    TClassDefinition Definition;
    TRef<TUIAttributes> Layout = MakeRef<TUIAttributes>();

    void SetUp() override {
        MakeForm(false);
        Definition.FromString(SDefinition);
        Form->SetIsDesigner(true);
        Form->SetLayout(UIScript::VariantOf(Layout.get()));
    }
    // The form is inherited and would otherwise outlive Definition and Layout, which are destroyed
    // before the base classes. Dropping it here keeps it from pointing at fields and attributes
    // that are gone.
    void TearDown() override { Form.reset(); }
    // The new object attaches itself to the form passed to its constructor, so the pointer is not
    // kept. This adds no view; it only gives amaFieldAdd something to choose from.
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
                ASSERT_TRUE(message);
                // The text is read before the click, because the click ends the dialog. In these
                // tests button 0 confirms and button 1 declines.
                asked = message->MessageLabel()->text();
                message->Buttons().value(AButton)->click();
            });
        return asked;
    }
    QStringList ViewNames(TAttributesMask_BaseView* AParent) {
        QStringList names;
        for (int32_t i = 0; i < AParent->ViewCount(); ++i) {
            TAttributesMask_BaseView* view = AParent->GetView(i);
            // Views without a field appear as their kind number, so a space reads as the number of
            // vkSpace. Only direct children are listed.
            names << (view->IsFieldView() ? view->AsFieldView()->FieldName() : QString::number(view->Kind()));
        }
        return names;
    }
    static QStringList AttributeNames(IUIAttributes* AList) {
        QStringList names;
        // A null list gives an empty result. Unnamed attributes become "-", which keeps their
        // position visible when the order is compared with the views.
        for (int32_t i = 0; AList && i < AList->Count(); ++i) {
            const TRef<IUIAttribute> attribute(dynamic_cast<IUIAttribute*>(AList->Get(i).get()));
            names << (attribute->GetName().isEmpty() ? QStringLiteral("-") : attribute->GetName());
        }
        return names;
    }
};

TEST_F(AttributesMaskDesigner, AddFieldTakesTheFirstFieldForFormsElseTheFirstElseNothing) {
    Command(amaFieldAdd);
    EXPECT_EQ(Root()->ViewCount(), 0) << "no field to add";
    EXPECT_FALSE(Form->GetModified());
    Describe("CODE");
    Command(amaFieldAdd);
    EXPECT_EQ(ViewNames(Root()), QStringList{QStringLiteral("CODE")}) << "none for forms: the first";
    Describe("NAME");
    Command(amaFieldAdd);
    EXPECT_EQ(ViewNames(Root()), (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME")})) << "after the focused one";
    EXPECT_EQ(AttributeNames(Layout.get()), (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME")}));
    // The added view takes the focus, which is why a repeated add appends in order.
    EXPECT_EQ(Form->GetFocusedView(), Root()->GetView(1));
    EXPECT_TRUE(Form->GetModified());
}

TEST_F(AttributesMaskDesigner, ASplitStartsWithTwoFieldsAndASpaceBeforeTheThirdRowLandsAtIndexTwo) {
    Describe("NAME");
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    Command(amaFieldAdd);
    // The space goes in before the focused view, so the rows become NAME, NAME, space, NAME.
    Form->SetFocusedView(Root()->GetView(2));
    Command(amaSpaceInsert);
    EXPECT_EQ(ViewNames(Root()).at(2), QString::number(vkSpace));
    EXPECT_EQ(AttributeNames(Layout.get()).at(2), QStringLiteral("-")) << "the attribute list keeps the views' order";
    EXPECT_EQ(Root()->ViewCount(), 4);

    // With the first row focused, the split lands at index 1 and the root holds five views.
    // Deleting the split later brings it back to four.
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
    // Focus is on a field, but as it is the last one in the split, the question names the split
    // and the whole split is removed.
    Form->SetFocusedView(split->GetView(0));
    EXPECT_EQ(Confirmed(amaRemoveView, 0), QStringLiteral("Delete split?"));
    EXPECT_EQ(Root()->ViewCount(), 4);
    EXPECT_FALSE(Root()->GetView(1)->IsHSplitView());
    EXPECT_EQ(Layout->Count(), 4);
}

TEST_F(AttributesMaskDesigner, ANewSheetHasPageOneAPageIsAddedAndShownAndTheLastPageStays) {
    Command(amaSheetAdd);
    ASSERT_EQ(Root()->ViewCount(), 1);
    TAttributesMask_SheetView* sheet = Root()->GetView(0)->AsSheetView();
    ASSERT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(sheet->Pages(0)->Caption(), QStringLiteral("Page 1"));
    EXPECT_EQ(Form->GetFocusedView(), sheet->Pages(0)) << "the page is focused";
    Command(amaPageAdd);
    ASSERT_EQ(sheet->PageCount(), 2);
    EXPECT_EQ(sheet->Pages(1)->Caption(), QStringLiteral("Page 2"));
    EXPECT_EQ(sheet->ActivePageIndex(), 1) << "the new page shows";
    EXPECT_EQ(sheet->Layout()->GetAttributes()->Count(), 2);

    // With the sheet itself focused, the command aims at the active page, here Page 2 at index 1.
    Form->SetFocusedView(sheet);
    EXPECT_EQ(Confirmed(amaPageRemove, 1), QStringLiteral("Delete sheet page 'Page 2'?"));
    EXPECT_EQ(sheet->PageCount(), 2) << "No keeps the page";
    Confirmed(amaPageRemove, 0);
    EXPECT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(sheet->Layout()->GetAttributes()->Count(), 1);
    Form->SetFocusedView(sheet);
    // Run through Command and not Confirmed, because no dialog may appear and nothing here would
    // answer one.
    Command(amaPageRemove);
    EXPECT_EQ(sheet->PageCount(), 1) << "the last page is not deleted, nor asked for";

    Form->SetFocusedView(sheet->Pages(0));
    Command(amaPanelAdd);
    ASSERT_EQ(sheet->Pages(0)->ViewCount(), 1);
    Form->SetFocusedView(sheet->Pages(0)->GetView(0));
    // The question quotes the panel's default caption. The answer is No, so only the wording is
    // checked.
    EXPECT_EQ(Confirmed(amaRemoveView, 1), QStringLiteral("Delete panel 'Panel'?"));
}

} // namespace
