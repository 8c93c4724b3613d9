// The record form's in-place value editor over forms of plain attributes, driven through QTest:
// typing opens it, Esc restores, the same value writes nothing, change-on-typing, an invalid date
// keeping the editor and the focus, check boxes toggling on their mark or Space, Ctrl+Delete
// clearing and the value's click event.
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Common/Common.Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// Sends key and mouse events to a form of plain attributes and checks what follows in three
// places: the open editor, the attribute's own value and the form's change events. The form's two
// callbacks fill lists in the fixture, so a test can tell a write from a mere edit and count
// writes. Each test builds its attributes, shows them, activates the window and only then sends
// input. Rows are addressed by their place in the list given to Show.
struct AttributesMaskEditor : ::testing::Test, TPlainForm {
    // Holds one entry per change event, in order, so its size is the number of writes and its last
    // entry the latest value.
    QList<TVariant> Changes;
    QStringList Selected;

    // The form has to exist before its callbacks can be set. Both capture the fixture and append
    // to its lists.
    void SetUp() override {
        MakeForm(false);
        Form->OnAttributeValueChange = [this](TAttributesMask*, IUIAttributes*, IUIAttribute*, const TVariant& AValue) {
            Changes << AValue;
        };
        Form->OnSelectValue = [this](TAttributesMask*, const QString& AName) { Selected << AName; };
    }
    // Members of this struct are destroyed before its bases, so an inherited form left alive here
    // would outlive the lists its callbacks write to.
    void TearDown() override { Form.reset(); }
    // Keyboard focus needs an active window, so this follows Show. A failed assertion here returns
    // from this helper only, not from the calling test.
    void Activate() {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->setFocus();
    }
    // The label equals the name unless a test sets another. A test that reads the value later
    // keeps the returned reference; a temporary passed with get() ends with the Show statement.
    static TRef<TUIAttribute> Typed(const QString& AName, TDataClassField::DataType AType, const TVariant& AValue) {
        TRef<TUIAttribute> field = MakeRef<TUIAttribute>(AName, AValue, AType);
        field->SetLabel(AName);
        return field;
    }
    TAttributesMask_FieldView* Row(int32_t AIndex) { return View(AIndex)->AsFieldView(); }
    // Null both when no editor is open and when the open one is not a line edit, such as the rich
    // text editor. Tests that expect no editor therefore ask ActiveValueEditor itself.
    QLineEdit* LineEditor() { return qobject_cast<QLineEdit*>(Form->ActiveValueEditor()); }
    // A point of the row's value, from its left edge.
    QPoint ValueAt(TAttributesMask_FieldView* ARow, int32_t AFromLeft) {
        // Gives viewport coordinates at half the value's height: with left 100, top 20, height 24
        // and AFromLeft 8 the point is (108, 32).
        const TRect value = ARow->ValueBounds();
        return {value.Left + AFromLeft, value.Top + value.Height() / 2};
    }
};

TEST_F(AttributesMaskEditor, FocusOpensTheEditorEscRestoresAndOnlyADifferentValueIsWritten) {
    const TRef<TUIAttribute> city = Typed(QStringLiteral("CITY"), dtVarString, QStringLiteral("Graz"));
    Show({city.get(), Typed(QStringLiteral("NOTE"), dtVarString, QString()).get()});
    Activate();
    Form->FocusField(QStringLiteral("CITY"));
    QLineEdit* editor = LineEditor();
    ASSERT_TRUE(editor) << "the focus on a value opens its editor";
    EXPECT_EQ(editor->text(), QStringLiteral("Graz"));
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsEditingValue);
    // The value bounds are in viewport coordinates and the editor's geometry is compared in the
    // form's, hence the mapping.
    EXPECT_EQ(editor->geometry().topLeft(), Form->viewport()->mapTo(Form.get(), Row(0)->ValueBounds().ToQRect().topLeft()));

    // The same value again: nothing written, no event.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(Form->ActiveValueEditor());
    EXPECT_TRUE(Changes.isEmpty());
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);

    // Typing on the value starts editing with that character; Esc puts the shown value back.
    QTest::keyClick(Form.get(), Qt::Key_W);
    // The previous editor was closed by Return, so the pointer is fetched again. Key_W without
    // Shift types "w", which with "ien" after "Graz" gives "Grazwien".
    editor = LineEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("ien"));
    EXPECT_EQ(editor->text(), QStringLiteral("Grazwien")) << "the typed character joins the text";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(Form->ActiveValueEditor());
    EXPECT_TRUE(Form->hasFocus()) << "Esc refocuses the form";
    EXPECT_EQ(city->GetValue().AsString(), QStringLiteral("Graz"));
    EXPECT_EQ(Row(0)->ValueText(), QStringLiteral("Graz"));
    EXPECT_TRUE(Changes.isEmpty());

    // A different value is written on Tab, which moves on to the next row's editor.
    Form->ActivateEditor();
    editor = LineEditor();
    ASSERT_TRUE(editor);
    // With everything selected the first keystroke replaces "Graz", so the value written is "Wien"
    // alone.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Wien"));
    EXPECT_TRUE(Changes.isEmpty()) << "without change-on-typing only closing writes";
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(city->GetValue().AsString(), QStringLiteral("Wien"));
    ASSERT_EQ(Changes.size(), 1);
    EXPECT_EQ(Changes[0].AsString(), QStringLiteral("Wien"));
    EXPECT_EQ(Form->GetFocusedView(), Row(1));
    EXPECT_TRUE(LineEditor());
}

TEST_F(AttributesMaskEditor, WithChangeOnTypingEachKeystrokeWrites) {
    const TRef<TUIAttribute> city = Typed(QStringLiteral("CITY"), dtVarString, QString());
    Show({city.get()});
    Form->Options().fChangeOnTyping = true;
    Activate();
    Form->FocusField(QStringLiteral("CITY"));
    QLineEdit* editor = LineEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    // One event per key, carrying the whole text so far: "a", "ab", "abc".
    ASSERT_EQ(Changes.size(), 3);
    EXPECT_EQ(Changes[2].AsString(), QStringLiteral("abc"));
    EXPECT_EQ(city->GetValue().AsString(), QStringLiteral("abc"));
    EXPECT_TRUE(Form->ActiveValueEditor()) << "the editor stays open";
    QTest::keyClick(editor, Qt::Key_Return);
    // Closing compares with the last written "abc", not with the empty value the editor opened on;
    // otherwise a fourth event would come.
    EXPECT_EQ(Changes.size(), 3) << "closing with the written value writes nothing more";
}

TEST_F(AttributesMaskEditor, AnInvalidDateAndTabKeepTheEditorOpenAndTheFocusStill) {
    Show({Typed(QStringLiteral("DAY"), dtDateTime, TVariant()).get(), Typed(QStringLiteral("NEXT"), dtVarString, QString()).get()});
    Activate();
    Form->FocusField(QStringLiteral("DAY"));
    QLineEdit* editor = LineEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("no date"));
    EXPECT_TRUE(Changes.isEmpty()) << "an empty date left empty is no change";
    QString shown;
    WithModal<bool>(
        [&] {
            // The key click returns only after the message dialog has closed, so the second
            // callback must read and close it meanwhile.
            QTest::keyClick(editor, Qt::Key_Tab);
            return true;
        },
        [&](QDialog& ADialog) {
            auto* message = qobject_cast<TMessageDialog*>(&ADialog);
            ASSERT_TRUE(message);
            // The text is copied out before the click, while the dialog and its label still exist.
            shown = message->MessageLabel()->text();
            message->Buttons().value(0)->click();
        });
    EXPECT_FALSE(shown.isEmpty());
    // Comparing the pointer proves it is the same editor, not a new one opened after the message.
    EXPECT_EQ(Form->ActiveValueEditor(), editor) << "the editor stays open";
    EXPECT_EQ(Form->GetFocusedView(), Row(0)) << "the focus does not move";
    EXPECT_TRUE(Form->WasError());
    EXPECT_FALSE(Form->FocusDown()) << "focus commands refuse while the value failed";
    EXPECT_TRUE(Changes.isEmpty());
    // Esc gives up the typed text.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Esc closes without checking the text again, so no second dialog appears and the error state
    // is cleared.
    EXPECT_FALSE(Form->WasError());
    EXPECT_FALSE(Form->ActiveValueEditor());
}

TEST_F(AttributesMaskEditor, ACheckBoxTogglesOnItsMarkOrSpaceAndWritesAtOnce) {
    const TRef<TUIAttribute> done = Typed(QStringLiteral("DONE"), dtBoolean, false);
    Show({Typed(QStringLiteral("NAME"), dtVarString, QString()).get(), done.get()});
    Activate();
    // The display is brought up to date first because the click points below are computed from the
    // row's value bounds.
    Form->UpdateDisplay();
    const struct {
        int32_t FromLeft;
        bool Toggles;
    } clicks[] = {{8, true}, {Row(1)->ValueBounds().Width() - 4, false}, {8, true}};
    // Tracks the value through the clicks: true after the mark, still true after the click near
    // the right edge, false after the mark again. That makes two writes but three selections.
    bool expected = false;
    for (const auto& c : clicks) {
        QTest::mouseClick(Form->viewport(), Qt::LeftButton, {}, ValueAt(Row(1), c.FromLeft));
        if (c.Toggles) expected = !expected;
        EXPECT_EQ(done->GetValue().AsBoolean(), expected) << c.FromLeft;
        EXPECT_FALSE(Form->ActiveValueEditor()) << "a check box never stays open";
        EXPECT_EQ(Form->GetFocusedView(), Row(1));
    }
    EXPECT_EQ(Changes.size(), 2) << "one write per toggle";
    EXPECT_EQ(Selected.size(), 3) << "each click on the value selects it";
    // No editor is open, so the form itself takes the key. The clicks left the value false, so
    // Space makes it true.
    QTest::keyClick(Form.get(), Qt::Key_Space);
    EXPECT_TRUE(done->GetValue().AsBoolean()) << "Space toggles";
    EXPECT_EQ(Changes.size(), 3);
    EXPECT_FALSE(Form->ActiveValueEditor());
}

TEST_F(AttributesMaskEditor, CtrlDeleteClearsTheFieldWhileDeleteEditsTheText) {
    const TRef<TUIAttribute> city = Typed(QStringLiteral("CITY"), dtVarString, QStringLiteral("Graz"));
    Show({city.get()});
    Activate();
    Form->FocusField(QStringLiteral("CITY"));
    QLineEdit* editor = LineEditor();
    ASSERT_TRUE(editor);
    // Delete removes the character after the cursor, so the cursor goes to the start to take the
    // "G".
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->text(), QStringLiteral("raz")) << "Delete removes a character";
    EXPECT_EQ(city->GetValue().AsString(), QStringLiteral("Graz"));
    // Sent to the open editor, this closes it and drops the edited "raz": the single event below
    // carries null, not the text.
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(Form->ActiveValueEditor());
    EXPECT_TRUE(VarIsNullOrEmptyOrClear(city->GetValue()));
    EXPECT_TRUE(Row(0)->ValueText().isEmpty());
    ASSERT_EQ(Changes.size(), 1);
    EXPECT_TRUE(Changes[0].IsNull());
}

TEST_F(AttributesMaskEditor, ADoubleClickInARichTextValueOpensTheDialogCaptionedWithTheLabel) {
    const TRef<TUIAttribute> memo = Typed(QStringLiteral("MEMO"), dtRichText, QStringLiteral("plain words"));
    // The label differs from the name in case, so the caption check can tell which of the two the
    // dialog uses.
    memo->SetLabel(QStringLiteral("Memo"));
    Show({memo.get()});
    Activate();
    Form->FocusField(QStringLiteral("MEMO"));
    auto* editor = qobject_cast<QTextEdit*>(Form->ActiveValueEditor());
    ASSERT_TRUE(editor);
    QString caption;
    WithModal<bool>(
        [&] {
            // A text edit receives mouse events on its viewport. The call returns once the other
            // callback has rejected the dialog.
            QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            return true;
        },
        [&](QDialog& ADialog) {
            caption = ADialog.windowTitle();
            ADialog.reject();
        });
    EXPECT_EQ(caption, QStringLiteral("Memo"));
    EXPECT_EQ(Form->ActiveValueEditor(), editor) << "a cancelled dialog leaves the editor open";
}

} // namespace
