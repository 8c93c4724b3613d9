// Editing cells of a records view in place over record sets and value arrays made in memory: which
// cells open an editor and on which keys, the value an editor opens with, and what an edited value
// writes into the row and tells the view's owner.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "desktop/ui/framework/UI.Editors.h"

#include "Common/Common.SysUtils.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace RecordsViewTests {
namespace {

namespace Rows = TRecordsViewRecordsHelper;

// A command of an attribute that says whether it may run and counts its runs.
class TCountingCommand : public TInterfacedObject, public virtual IUIAttributeCommand {
public:
    bool Enabled = true;
    int Runs = 0;
    QString Name() override { return QStringLiteral("count"); }
    QString Label() override { return QStringLiteral("Count"); }
    QString Icon() override { return QString(); }
    TUIScriptFunction Command() override { return {}; }
    QString Shortcut() override { return QStringLiteral("Ctrl+K"); }
    bool IsEnabled(const TVariant&) override { return Enabled; }
    void Execute(const TVariant&) override { ++Runs; }
    void Execute(const TVariant&, TSuccessCallback<TVariant>, TErrorCallback) override { ++Runs; }
};

struct TChange {
    QString Field;
    QString Value;
};

class RecordsViewCellEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
        fView->OnRecordsChange = [this](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&,
                                        const QString& AField, const TVariant& AValue) {
            fChanges.push_back({AField, V2Str(AValue)});
        };
    }
    void TearDown() override {
        fView.reset();
        fSet = nullptr;
    }
    // A set of ID, NAME and WHEN (a date-time) shown in a view that may edit unless AReadOnly.
    void ShowSet(bool AReadOnly, bool AAlwaysShowEditor = false) {
        fView->Options().SetReadOnly(AReadOnly);
        fView->Options().SetAlwaysShowEditor(AAlwaysShowEditor);
        fSet = NewSet({{"ID", dtInteger}, {"NAME"}, {"WHEN", dtDateTime}}, 3);
        // Without script names the view writes by field index (a script name goes through the
        // engine, which these tests do not start).
        for (int32_t f = 0; f < fSet->__Fields()->Count(); ++f)
            fSet->__Fields()->Get(f)->SetJavaScriptName(QString());
        fView->SetSource(Of(fSet.get()));
    }
    TDataRecordsView_DataView* Data() const { return fView->GetFocusedDataView(); }
    TcxGridTableViewEx* Grid() const { return Data()->GridView(); }
    TRecordsView_Column* Column(int32_t AIndex) const {
        return Data()->GetViewStructure()->Columns[size_t(AIndex)].get();
    }
    void Focus(int32_t ARow, int32_t AColumn) {
        Grid()->setFocus();
        Grid()->setCurrentIndex(Data()->Model()->index(ARow, AColumn));
    }
    // The editor open in the view, or none.
    QWidget* Editor() const {
        for (const auto& column : Data()->GetViewStructure()->Columns)
            if (column->EditControl) return column->EditControl;
        return nullptr;
    }
    QLineEdit* LineEditor() const {
        QWidget* editor = Editor();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) return line;
        return editor ? editor->findChild<QLineEdit*>() : nullptr;
    }

    // The NAME cell of the row typed over in its editor and written.
    void TypeName(int32_t ARow, const QString& AText) {
        Focus(ARow, 1);
        QTest::keyClick(Grid(), Qt::Key_F2);
        QLineEdit* line = LineEditor();
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClicks(line, AText);
        Commit(line);
    }
    // Enter writes the value and closes the editor from the event loop.
    void Commit(QLineEdit* ALine) {
        QTest::keyClick(ALine, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Editor(); }, 2000));
    }

    TRef<TTestRecords> fSet;
    std::vector<TChange> fChanges;
    std::unique_ptr<TRecordingRecordsView> fView;
};

TEST_F(RecordsViewCellEditingTest, KeysOpenTheFocusedCellsEditorOnlyWhenTheViewMayEdit) {
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool ReadOnly;
        bool Opens;
    } cases[] = {
        {Qt::Key_F2, Qt::NoModifier, false, true},     {Qt::Key_F4, Qt::NoModifier, false, true},
        {Qt::Key_Space, Qt::NoModifier, false, true},  {Qt::Key_F4, Qt::ShiftModifier, false, false},
        {Qt::Key_F2, Qt::NoModifier, true, false},     {Qt::Key_F4, Qt::NoModifier, true, false},
        {Qt::Key_Space, Qt::NoModifier, true, false},  {Qt::Key_Insert, Qt::NoModifier, true, false},
    };
    for (const TCase& c : cases) {
        SetUp();
        ShowSet(c.ReadOnly);
        Focus(1, 1);
        QTest::keyClick(Grid(), c.Key, c.Modifiers);
        const QString what = QStringLiteral("key %1, read-only %2").arg(c.Key, 0, 16).arg(c.ReadOnly);
        EXPECT_EQ(Editor() != nullptr, c.Opens) << what.toStdString();
        EXPECT_EQ(Column(1)->EditControl != nullptr, c.Opens) << what.toStdString();
        EXPECT_EQ(Column(1)->EditingRecordIndex, c.Opens ? 1 : -1) << what.toStdString();
        TearDown();
    }
}

TEST_F(RecordsViewCellEditingTest, ACommandButtonShowsWhetherItsCommandMayRunAndItsShortcutRunsItOnlyThen) {
    const TRef<TUIAttribute> code = Attribute(QStringLiteral("CODE"));
    const TRef<TCountingCommand> command(new TCountingCommand());
    code->SetCommands({TRef<IUIAttributeCommand>(command.get())});
    fView->Options().SetReadOnly(false);
    fView->Options().SetAlwaysShowEditor(false);
    fView->SetFields(Array({Of(code.get())}));
    fView->SetSource(Array({Array({Array({TVariant("c0")}), Array({TVariant("c1")})})}));
    ASSERT_EQ(Column(0)->Buttons().size(), 1u);
    EXPECT_EQ(Column(0)->Buttons()[0]->ShortCut, (Qt::ControlModifier | Qt::Key_K).toCombined());
    Focus(0, 0);
    // In the grid and inside the open editor the shortcut runs the command while it may run.
    QTest::keyClick(Grid(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(command->Runs, 1);
    command->Enabled = false;
    QTest::keyClick(Grid(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(command->Runs, 1) << "a disabled command's shortcut does nothing";
    QTest::keyClick(Grid(), Qt::Key_F2);
    ASSERT_TRUE(Editor());
    QToolButton* button = Column(0)->EditButton(0);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->objectName(), QStringLiteral("count"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClick(LineEditor(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(command->Runs, 1);
    command->Enabled = true;
    Column(0)->UpdateButtons();
    EXPECT_TRUE(button->isEnabled());
    QTest::keyClick(LineEditor(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(command->Runs, 2);
    button->click();
    EXPECT_EQ(command->Runs, 3);
    // A cell not being edited shows the button too; a click on it focuses the cell and runs the
    // command while it may run. The edited cell's own button is the editor's.
    const QRect other = Grid()->visualRect(Data()->Model()->index(1, 0));
    const QPoint onButton(other.right() - TcxGridTableViewEx::CellButtonWidth / 2, other.center().y());
    EXPECT_FALSE(Grid()->CellButtonAt(Grid()->visualRect(Grid()->currentIndex()).center()).first.isValid());
    ASSERT_EQ(Grid()->CellButtonAt(onButton).first, Data()->Model()->index(1, 0));
    QTest::keyClick(LineEditor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Editor(); }, 2000));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(command->Runs, 4);
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_FALSE(Editor()) << "the click opens no editor";
    command->Enabled = false;
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(command->Runs, 4);
}

TEST_F(RecordsViewCellEditingTest, AnEditorShownAtOnceOpensWhereTheFocusGoesUnlessReadOnly) {
    for (const bool readOnly : {false, true}) {
        SetUp();
        ShowSet(readOnly, true);
        Focus(0, 1);
        Focus(2, 1);
        EXPECT_EQ(Editor() != nullptr, !readOnly) << readOnly;
        EXPECT_EQ(Column(1)->EditingRecordIndex, readOnly ? -1 : 2) << readOnly;
        TearDown();
    }
}

TEST_F(RecordsViewCellEditingTest, ATypedValueIsWrittenIntoTheFocusedRecordAndTold) {
    ShowSet(false);
    Focus(2, 1);
    QTest::keyClick(Grid(), Qt::Key_F2);
    QLineEdit* line = LineEditor();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("NAME 2")) << "the editor opens with the cell's value";
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Edited"));
    Commit(line);
    EXPECT_EQ(V2Str(fSet->Get(2)->GetValueByIndex(1)), QStringLiteral("Edited"));
    EXPECT_EQ(V2Str(fSet->Get(1)->GetValueByIndex(1)), QStringLiteral("NAME 1")) << "only the edited record";
    ASSERT_EQ(fChanges.size(), 1U);
    EXPECT_EQ(fChanges[0].Field, QStringLiteral("NAME"));
    EXPECT_EQ(fChanges[0].Value, QStringLiteral("Edited"));
    EXPECT_EQ(Data()->Model()->index(2, 1).data().toString(), QStringLiteral("Edited"));
    EXPECT_EQ(Column(1)->EditControl, nullptr) << "the closed editor leaves the column";
    EXPECT_EQ(Column(1)->EditingRecordIndex, -1);
}

TEST_F(RecordsViewCellEditingTest, ADateTimeOpensInLocalTimeAndABlankOneAsTheNoDateValue) {
    ShowSet(false);
    const TDateTime utc = EncodeDateTime(2024, 3, 5, 12, 30, 0, 0);
    struct TCase {
        const char* Name;
        TVariant Stored;
        TDateTime Opens;
    } cases[] = {
        {"null", TVariant::Null(), NoDate},
        {"unassigned", TVariant(), NoDate},
        {"empty text", TVariant(QString()), NoDate},
        {"the no-date value", TVariant::FromDate(NoDate), NoDate},
        {"zero", TVariant::FromDate(0.0), NoDate},
        {"no date at all", TVariant(QStringLiteral("not a date")), NoDate},
        {"a date-time", TVariant::FromDate(utc), UniversalTimeToLocal(utc)},
    };
    Focus(0, 2);
    for (const TCase& c : cases) {
        fSet->Get(0)->InternalSetValueByIndex(2, c.Stored, false);
        const TVariant opened = Data()->OnGridViewInitEditValue(Column(2), nullptr);
        EXPECT_EQ(opened.VType(), varDate) << c.Name;
        EXPECT_DOUBLE_EQ(opened.RawDouble(), c.Opens) << c.Name;
    }
}

TEST_F(RecordsViewCellEditingTest, ADateTimeCellEditsInLocalTimeAndWritesBackInUniversalTime) {
    const UITests::TTimeZone berlin("Europe/Berlin");
    ShowSet(false);
    // 12:30 UTC is 13:30 in Berlin in March.
    fSet->Get(0)->InternalSetValueByIndex(2, TVariant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 0, 0)), false);
    Focus(0, 2);
    QTest::keyClick(Grid(), Qt::Key_F2);
    QLineEdit* line = LineEditor();
    ASSERT_TRUE(line);
    const QString shown = line->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("13:30"))) << shown.toStdString();
    // 14:00 typed is 13:00 UTC.
    line->selectAll();
    QTest::keyClicks(line, QString(shown).replace(QStringLiteral("13:30"), QStringLiteral("14:00")));
    Commit(line);
    EXPECT_DOUBLE_EQ(V2DateTime(fSet->Get(0)->GetValueByIndex(2)), EncodeDateTime(2024, 3, 5, 13, 0, 0, 0));
    EXPECT_EQ(fChanges.size(), 1U);
}

TEST_F(RecordsViewCellEditingTest, AValueTheColumnRefusesRaisesAndWritesNothing) {
    ShowSet(false);
    const TVariant before = fSet->Get(0)->GetValueByIndex(2);
    Focus(0, 2);
    Data()->ActivateEditor();
    QLineEdit* line = LineEditor();
    ASSERT_TRUE(line);
    line->setText(QStringLiteral("soon"));
    EXPECT_EQ(Thrown([&] { Data()->OnGridViewEditValueChanged(Column(2), Column(2)->EditControl); }),
              QStringLiteral("Invalid Value"));
    EXPECT_TRUE(RecordsViewValuesEqual(fSet->Get(0)->GetValueByIndex(2), before));
    EXPECT_TRUE(fChanges.empty());
}

TEST_F(RecordsViewCellEditingTest, AReadOnlyColumnOpensNoEditorInAnEditableView) {
    fView->Options().SetReadOnly(false);
    TRef<TUIAttribute> code = Attribute(QStringLiteral("CODE"));
    TRef<TUIAttribute> text = Attribute(QStringLiteral("TEXT"));
    code->SetReadOnly(true);
    fView->SetFields(Array({Of(code.get()), Of(text.get())}));
    // The one view's rows: two value arrays.
    fView->SetSource(
        Array({Array({Array({TVariant("c0"), TVariant("t0")}), Array({TVariant("c1"), TVariant("t1")})})}));
    Focus(0, 0);
    QTest::keyClick(Grid(), Qt::Key_F2);
    EXPECT_FALSE(Editor()) << "the read-only column";
    Focus(1, 1);
    QTest::keyClick(Grid(), Qt::Key_F2);
    QLineEdit* line = LineEditor();
    ASSERT_TRUE(line) << "the editable column";
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("new"));
    Commit(line);
    // A value array is written at the element its cell is read from.
    EXPECT_EQ(Data()->Model()->index(1, 1).data().toString(), QStringLiteral("new"));
    EXPECT_EQ(V2Str(Rows::Get(Data()->Records(), 1).GetElement(1)), QStringLiteral("new"));
    EXPECT_EQ(Data()->Model()->index(0, 1).data().toString(), QStringLiteral("t0"));
    ASSERT_EQ(fChanges.size(), 1U);
    EXPECT_EQ(fChanges[0].Field, QStringLiteral("TEXT"));
}

TEST_F(RecordsViewCellEditingTest, AChoiceInAStaticLookupsEditorIsWrittenAtOnce) {
    fView->Options().SetReadOnly(false);
    fView->Options().SetAlwaysShowEditor(false);
    TRef<TUIAttribute> state = Attribute(QStringLiteral("STATE"), dtInteger);
    const TRef<TUIAttributeValues> values = MakeRef<TUIAttributeValues>();
    values->Add(TVariant(1), QStringLiteral("Open"));
    values->Add(TVariant(2), QStringLiteral("Closed"));
    state->SetPossibleValues(values.get());
    fView->SetFields(Array({Of(state.get())}));
    fView->SetSource(Array({Array({Array({TVariant(1)}), Array({TVariant(1)})})}));
    // The cells show the entries' labels, not the values.
    EXPECT_EQ(Data()->Model()->index(0, 0).data().toString(), QStringLiteral("Open"));
    Focus(0, 0);
    QTest::keyClick(Grid(), Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(Editor());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Open")) << "the editor opens on the row's value";
    QTest::keyClick(combo, Qt::Key_Down);
    // Written while the editor stays open.
    EXPECT_EQ(Editor(), combo);
    EXPECT_EQ(V2Str(Rows::Get(Data()->Records(), 0).GetElement(0)), QStringLiteral("2"));
    EXPECT_EQ(V2Str(Rows::Get(Data()->Records(), 1).GetElement(0)), QStringLiteral("1")) << "the other row kept";
    ASSERT_EQ(fChanges.size(), 1U);
    EXPECT_EQ(fChanges[0].Field, QStringLiteral("STATE"));
    EXPECT_EQ(fChanges[0].Value, QStringLiteral("2"));
    EXPECT_EQ(Data()->Model()->index(0, 0).data().toString(), QStringLiteral("Closed"));
}

TEST_F(RecordsViewCellEditingTest, TheOpenButtonOfAnImageCellLoadsTheChosenPictureThroughOneDialog) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dot.png"));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    struct TCase {
        const char* Name;
        bool Chosen;
    } cases[] = {{"a file chosen", true}, {"the dialog cancelled", false}};
    for (const TCase& c : cases) {
        SetUp();
        fChanges.clear();
        fView->Options().SetReadOnly(false);
        fSet = NewSet({{"ID", dtInteger}, {"PIC", dtImage}}, 1);
        for (int32_t f = 0; f < fSet->__Fields()->Count(); ++f)
            fSet->__Fields()->Get(f)->SetJavaScriptName(QString());
        const TVariant before = fSet->Get(0)->GetValueByIndex(1);
        fView->SetSource(Of(fSet.get()));
        // The dialog takes the focus from the active window and gives it back.
        fView->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fView.get()));
        Focus(0, 1);
        TRecordsView_CellButton* open = nullptr;
        for (const auto& button : Column(1)->Buttons())
            if (button->Name == QStringLiteral("open")) open = button.get();
        ASSERT_TRUE(open) << c.Name;
        EXPECT_EQ(Column(1)->Buttons().size(), 1U) << "an image cell has only its open button";
        int dialogs = 0;
        UITests::WithModal<bool>(
            [&] {
                open->DoClick();
                return true;
            },
            [&](QDialog& ADialog) {
                ++dialogs;
                auto& dialog = static_cast<QFileDialog&>(ADialog);
                if (!c.Chosen) {
                    QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
                    return;
                }
                dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
            });
        QTest::qWait(50);
        EXPECT_EQ(dialogs, 1) << c.Name;
        EXPECT_EQ(fView->window()->focusWidget(), Grid()) << c.Name;
        const TVariant stored = fSet->Get(0)->GetValueByIndex(1);
        if (c.Chosen) {
            EXPECT_EQ(TVarUtils::VariantArrayToBytes(stored), bytes) << c.Name;
            ASSERT_EQ(fChanges.size(), 1U) << c.Name;
            EXPECT_EQ(fChanges[0].Field, QStringLiteral("PIC")) << c.Name;
        } else {
            EXPECT_EQ(V2Str(stored), V2Str(before)) << c.Name;
            EXPECT_TRUE(fChanges.empty()) << c.Name;
        }
        TearDown();
    }
}

// A row whose cells were edited is saved once the focus leaves it, for another row or for another
// control of the window, not while it stays; a refused save keeps the edit, takes the focus back
// to the row and tells the refusal there (the row's tool tip, the panel's save error) until a
// save goes through.
TEST_F(RecordsViewCellEditingTest, AnEditedRowIsSavedAsTheFocusLeavesItAndARefusalStaysOnTheRow) {
    const QString refusal = QStringLiteral("The value of NAME label is refused");
    QStringList saved;
    QStringList told;
    gTestRecordSave = [&](TRecord* ARecord) {
        const QString name = V2Str(ARecord->GetValueByIndex(1));
        if (name == u"refused") throw Exception(refusal);
        saved << name;
    };
    fView->OnRecordSaveError = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&,
                                   const QString& AError) { told << AError; };
    ShowSet(false);
    fView->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fView.get()));
    TypeName(0, QStringLiteral("First"));
    QTest::qWait(50);
    EXPECT_TRUE(saved.isEmpty()) << "not while the row keeps the focus";
    EXPECT_TRUE(fSet->Get(0)->IsModified());
    Focus(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.isEmpty(); }, 2000));
    EXPECT_EQ(saved, QStringList{QStringLiteral("First")});
    EXPECT_FALSE(fSet->Get(0)->IsChanged());
    EXPECT_TRUE(Data()->EditedRecord().IsEmpty());

    TypeName(1, QStringLiteral("refused"));
    Focus(2, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000));
    EXPECT_EQ(told, QStringList{refusal});
    EXPECT_EQ(Data()->GetFocusedRecordIndex(), 1) << "the focus goes back to the refused row";
    EXPECT_EQ(V2Str(fSet->Get(1)->GetValueByIndex(1)), QStringLiteral("refused")) << "the edit stays";
    EXPECT_TRUE(fSet->Get(1)->IsModified());
    EXPECT_EQ(Data()->RowSaveError(1), refusal);
    EXPECT_TRUE(Data()->RowSaveError(2).isEmpty());
    EXPECT_EQ(Data()->Model()->index(1, 0).data(Qt::ToolTipRole).toString(), refusal);
    EXPECT_EQ(Data()->Model()->index(2, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(saved.size(), 1);

    // Put right, it goes once the focus is in another control of the window.
    TypeName(1, QStringLiteral("Second"));
    QLineEdit other(fView.get());
    other.show();
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.size() == 2; }, 2000)) << saved.join(u',').toStdString();
    EXPECT_EQ(saved.last(), QStringLiteral("Second"));
    EXPECT_TRUE(Data()->RowSaveError(1).isEmpty());
    EXPECT_FALSE(fSet->Get(1)->IsChanged());
    EXPECT_EQ(told.size(), 1);
    gTestRecordSave = nullptr;
}

// A row edited and not left yet: the panel tells so, and discards the edit or saves it, as a
// window's close asks it to.
TEST_F(RecordsViewCellEditingTest, ARowsPendingEditIsDiscardedOrSavedThroughThePanel) {
    QStringList saved;
    gTestRecordSave = [&](TRecord* ARecord) { saved << V2Str(ARecord->GetValueByIndex(1)); };
    ShowSet(false);
    fView->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fView.get()));
    EXPECT_FALSE(fView->HasUnsavedRowEdits());
    TypeName(0, QStringLiteral("Dropped"));
    EXPECT_TRUE(fView->HasUnsavedRowEdits());
    fView->DiscardRowEdits();
    EXPECT_FALSE(fView->HasUnsavedRowEdits());
    // The record's own cancel undoes the edit (these test rows keep no values read before).
    EXPECT_NE(V2Str(fSet->Get(0)->GetValueByIndex(1)), QStringLiteral("Dropped"));
    EXPECT_FALSE(fSet->Get(0)->IsChanged());
    TypeName(0, QStringLiteral("Kept"));
    EXPECT_TRUE(fView->SaveRowEdits());
    EXPECT_EQ(saved, QStringList{QStringLiteral("Kept")});
    EXPECT_FALSE(fView->HasUnsavedRowEdits());
    EXPECT_FALSE(fSet->Get(0)->IsChanged());
    gTestRecordSave = nullptr;
}

} // namespace
} // namespace RecordsViewTests
