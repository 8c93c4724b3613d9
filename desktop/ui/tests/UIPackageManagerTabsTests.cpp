// The package window's content tabs and difference view without a server, over change lists built
// by hand from in-memory classes: the "Definition" grid's texts, colours and check boxes, which tabs
// a selection shows, the side-by-side editors' line colours, the difference navigation and the
// scrolling of one editor to the other's lines.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/documents/UI.Diff.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.ProgressBar.h"
#include "desktop/ui/packages/UI.PackageManager.h"

#include "Client/tests/ClientTestStorages.h"

#include "Common/Common.ClassIndices.h"
#include "Common/Common.Query.Schema.h"
#include "Common/tests/TestDataClasses.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace UITests;

namespace {

// In-memory class whose script and layout code are plain members, so a test can change one side of
// a comparison before AddClass runs it.
class TTabsTestClass : public TTestDataClass {
public:
    TTabsTestClass(const QString& AName, const QString& ALabel) : TTestDataClass(AName, ALabel) {}
    QString GetScript() override { return Script; }
    QString GetAttributesLayoutCode() override { return Layout; }
    // Size and scale are passed on because the grid prints them with the type: NAME with size 100
    // reads "Variable length text(100)", AMOUNT with scale 2 reads "Currency(scale 2)".
    void AddField(const QString& AName, const QString& ALabel, TDataClassField::DataType AType, int32_t ASize,
                  int32_t AScale) {
        GetFields()->Add(AName, AName.toLower(), ALabel, TDataClassField::Data, AType, TVariant(), ASize, AScale, false,
                         false);
    }
    // With both scripts left empty a class shows just its Definition tab, although AddClass adds a
    // script entry too. A test that wants the Script tab has to fill this before AddClass.
    QString Script;
    // No test of this fixture sets it, so both sides answer with an empty layout code and the
    // layout tab stays out of the expected lists.
    QString Layout;
};

// Each call builds a new object, so a test can edit the package's class without touching the
// system's. The field order counts: NAME is index 0 and AMOUNT index 1, which the tests use in
// Get(0), Get(1) and Fields[1].
TRef<TTabsTestClass> Contacts() {
    TRef<TTabsTestClass> cls = MakeRef<TTabsTestClass>(QStringLiteral("CONTACT"), QStringLiteral("Contacts"));
    cls->AddField(QStringLiteral("NAME"), QStringLiteral("Name"), TDataClassField::dtVarString, 100, 0);
    cls->AddField(QStringLiteral("AMOUNT"), QStringLiteral("Amount"), TDataClassField::dtCurrency, 0, 2);
    return cls;
}

// Holds one window for each test, as gtest builds the fixture anew every time. The usual order is
// AddClass for each entry, Show to build the tree, Select to fill the tabs, and then the reading
// helpers.
class PackageTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The package's own entry goes in first: Root() is dereferenced on the next line, so the
        // node has to exist by then.
        Manager.Changes().push_back(std::make_unique<TPackageChangeInfo>(nullptr));
        Manager.Root()->Name = QStringLiteral("pkg");
        // Install mode has the check boxes and change marks that the tests read; create mode hides
        // the box column.
        Manager.SetMode(PackageModes::Install);
        Manager.resize(1000, 700);
        // The window is really shown because one test gives an editor the focus and steps through
        // its differences.
        Manager.show();
    }
    // A class entry of the package's and, unless none, the system's class, compared.
    TPackageChangeInfo* AddClass(TTabsTestClass* APackage, TTabsTestClass* AExisting) {
        // The window's list owns the entry. The raw pointer returned at the end stays good while
        // more entries are added, since growing a list of unique pointers does not move what they
        // point to.
        Manager.Changes().push_back(std::make_unique<TPackageChangeInfo>(nullptr));
        TPackageChangeInfo* entry = Manager.Changes().back().get();
        entry->Type = ContentType::Class;
        entry->Name = APackage->GetName();
        entry->DataClass.New = APackage;
        // Null stands for a class the system does not have, and the comparison then gives the
        // entry the kind "new".
        entry->DataClass.Existing = AExisting;
        // Runs before the parts exist: it sets the entry's kind and fills its field records, and a
        // part compared later can still pass its own kind up to the class.
        entry->CompareClass();
        // The order fixes the positions used by the tests: Children[0] is the definition and
        // Children[1] the script.
        for (const auto& [type, name] : {std::pair{ContentType::ClassDefinition, "Definition"},
                                         std::pair{ContentType::ClassScript, "Script"}}) {
            TPackageChangeInfo* part = entry->AddChild(type, QString::fromLatin1(name));
            part->DataClass = entry->DataClass;
            // Each of these comparisons throws on an entry of another type, so the call has to
            // match the type given to AddChild.
            if (type == ContentType::ClassDefinition)
                part->CompareClassDefinition();
            else
                part->CompareClassScript();
        }
        return entry;
    }
    // All entries have to be added before this, because the tree is built from the change list
    // here and Select looks its row up in that tree. UpdateUI is called directly, so nothing waits
    // for the window's idle pass.
    void Show() {
        Manager.FillAndExpandNodes();
        Manager.UpdateUI();
    }
    void Select(TPackageChangeInfo* AEntry) {
        Manager.Tree()->setCurrentIndex(Manager.Model()->IndexOf(AEntry));
        // The tabs are emptied when two nodes are selected, so exactly one row is required. A
        // failure here ends just this helper and not the calling test, which is how fatal gtest
        // assertions work inside a function.
        ASSERT_EQ(Manager.Tree()->selectionModel()->selectedRows().size(), 1);
    }
    // Asks for each tab whether it is offered, not whether it is the open one, and returns
    // captions instead of names: tsFields comes out as "Definition". The result follows the order
    // of the list below.
    QStringList VisibleTabs() {
        QStringList tabs;
        for (const char* name : {"tsGeneral", "tsFields", "tsDDL", "tsScript", "tsLayout", "tsCode", "tsData"})
            if (Manager.Tab(name)->TabVisible()) tabs << Manager.Tab(name)->Caption();
        return tabs;
    }
    // A cell without a value and a cell with an empty text both come back as an empty string.
    QString Cell(int ARow, int AColumn, int ARole = Qt::DisplayRole) {
        return Manager.FieldsModel()->index(ARow, AColumn).data(ARole).toString();
    }
    // A cell without a background gives a default QColor, whose isValid() is false; the tests take
    // that as "not marked".
    QColor Background(int ARow, int AColumn) {
        return Manager.FieldsModel()->index(ARow, AColumn).data(Qt::BackgroundRole).value<QColor>();
    }

    TPackageManager Manager;
};

// The steps build on each other: the row with the changed label is checked for text and colour,
// then focused, then its box is cleared, and the navigation at the end starts again from the
// header. Reordering them changes the expected values.
TEST_F(PackageTabsTest, TheDefinitionGridShowsBothSidesAndMarksWhatDiffers) {
    TRef<TTabsTestClass> package = Contacts();
    TRef<TTabsTestClass> existing = Contacts();
    package->GetFields()->Get(1)->SetLabel(QStringLiteral("Sum"));
    // The label is changed before this call because AddClass compares at once; a later change
    // would leave the field record without a message.
    TPackageChangeInfo* cls = AddClass(package.get(), existing.get());
    // Indices are not compared by the read: the records come as the installer would take them.
    TClassIndices indices;
    TClassIndex* unique = indices.Add();
    unique->SetName(QStringLiteral("IX_A"));
    unique->SetFields({QStringLiteral("A"), QStringLiteral("B")});
    unique->SetUnique(true);
    // Same name and fields as the first index but not unique, so the pair differs in uniqueness
    // alone and row 4 reads "Unique Index IX_A" against "Index IX_A".
    TClassIndex* plain = indices.Add();
    plain->SetName(QStringLiteral("IX_A"));
    plain->SetFields({QStringLiteral("A"), QStringLiteral("B")});
    TClassIndex* same = indices.Add();
    same->SetName(QStringLiteral("IX_N"));
    same->SetFields({QStringLiteral("NAME")});
    // The second record has the same index on both sides and no kind, so its row must stay without
    // colour. The records have to be in place before Select, which fills the grid.
    cls->Indices = {{unique, plain, SKindModified, true}, {same, same, QString(), false}};
    Show();
    Select(cls);
    EXPECT_EQ(VisibleTabs(), QStringList({QStringLiteral("Definition")}));
    // The tab warns because something in it differs from the system's class; the new class of the
    // next test gets no icon.
    EXPECT_EQ(Manager.Tab("tsFields")->TabIcon(), QStringLiteral("warning"));

    using M = TPackageFieldsModel;
    // Each section has a header row: 1 + 2 fields + 1 + 2 indices = 6. The assertion is fatal
    // because the loops below read fixed rows.
    ASSERT_EQ(Manager.FieldsModel()->rowCount(), 6);
    const QStringList rows{
        QStringLiteral("Fields|Existing Fields"), QStringLiteral("Name (NAME: Variable length text(100))|Name (NAME: Variable length text(100))"),
        QStringLiteral("Sum (AMOUNT: Currency(scale 2))|Amount (AMOUNT: Currency(scale 2))"),
        QStringLiteral("Indices|Existing Indices"),
        QStringLiteral("Unique Index IX_A on (A,B)|Index IX_A on (A,B)"),
        QStringLiteral("Index IX_N on (NAME)|Index IX_N on (NAME)")};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Cell(row, M::ColNew) + u'|' + Cell(row, M::ColOld), rows[row]) << row;
    // A field with messages and a unique against a non-unique index are conflicted.
    for (int row : {2, 4}) {
        // Light green marks the package's side and light red the system's side of the same row.
        EXPECT_EQ(Background(row, M::ColNew), QColor(170, 255, 170)) << row;
        EXPECT_EQ(Background(row, M::ColOld), QColor(255, 170, 170)) << row;
    }
    // NAME and IX_N are equal on both sides.
    for (int row : {1, 5})
        EXPECT_FALSE(Background(row, M::ColNew).isValid()) << row;
    EXPECT_FALSE(Manager.FieldsModel()->index(0, M::ColSel).data(Qt::CheckStateRole).isValid()) << "no box on a header";
    // The comparison selects a field record when it finds a difference, so the box starts checked.
    EXPECT_EQ(Manager.FieldsModel()->index(2, M::ColSel).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Focusing the changed field shows its messages as one warning.
    Manager.FieldsView()->setCurrentIndex(Manager.FieldsModel()->index(2, M::ColNew));
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(Manager.Messages().size(), 1);
    // The system's value stands before the arrow and the package's after it.
    EXPECT_EQ(Manager.Messages()[0], std::pair(QStringLiteral("warning"), QStringLiteral("Label: Amount => Sum \r\n")));

    // The box writes the field record; without rights it springs back.
    Manager.FieldsModel()->setData(Manager.FieldsModel()->index(2, M::ColSel), Qt::Unchecked, Qt::CheckStateRole);
    // Row 2 belongs to record 1, since the header takes row 0.
    EXPECT_FALSE(cls->Fields[1].Selected);
    // The rights are withdrawn while the box is clear, so the next attempt tries to turn it on and
    // a refusal can be told from a success.
    cls->HaveRights = false;
    Manager.FieldsModel()->setData(Manager.FieldsModel()->index(2, M::ColSel), Qt::Checked, Qt::CheckStateRole);
    EXPECT_FALSE(cls->Fields[1].Selected);
    // The record and the box are checked apart: the grid must not show a choice that the record
    // does not hold.
    EXPECT_EQ(Manager.FieldsModel()->index(2, M::ColSel).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // "Next Diff" on the grid goes to the next row with messages, then on to the next changed node.
    Manager.FieldsView()->setCurrentIndex(Manager.FieldsModel()->index(0, M::ColNew));
    // True means that the step found a row inside the grid and the tree stayed where it was.
    EXPECT_TRUE(Manager.FocusNextDifference());
    EXPECT_EQ(Manager.FieldsView()->currentIndex().row(), 2);
    // No row after 2 stops the search, not even the coloured index row 4, so the call answers
    // false and the tree moves on instead.
    EXPECT_FALSE(Manager.FocusNextDifference());
    EXPECT_EQ(Manager.Model()->Entry(Manager.Tree()->currentIndex())->Name, QStringLiteral("Definition"));
}

TEST_F(PackageTabsTest, ANewClassShowsOnlyThePackageSideWithClearBoxes) {
    TRef<TTabsTestClass> package = Contacts();
    package->Script = QStringLiteral("export default class Contact {}");
    TPackageChangeInfo* cls = AddClass(package.get(), nullptr);
    Show();
    Select(cls);
    // The script filled above is what brings the second tab.
    EXPECT_EQ(VisibleTabs(), QStringList({QStringLiteral("Definition"), QStringLiteral("Script")}));
    // One header and two fields. The entry has no index records, so there is no second header
    // either.
    ASSERT_EQ(Manager.FieldsModel()->rowCount(), 3);
    // The comparison leaves the fields of a new class without kind and unselected, as there is
    // nothing on the system's side to differ from. That is why the boxes are clear and the rows
    // uncoloured although the whole class is new.
    for (int row = 1; row < 3; ++row) {
        EXPECT_TRUE(Cell(row, TPackageFieldsModel::ColOld).isEmpty());
        EXPECT_EQ(Manager.FieldsModel()->index(row, TPackageFieldsModel::ColSel).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_FALSE(Background(row, TPackageFieldsModel::ColNew).isValid());
    }
    EXPECT_TRUE(Manager.Tab("tsFields")->TabIcon().isEmpty());
    EXPECT_FALSE(Manager.Editor("ScriptEditorOld")->isVisibleTo(&Manager)) << "one column without an existing text";
    EXPECT_TRUE(Manager.Tab("tsDDL")->TabVisible() == false) << "no storage, no DDL";
    EXPECT_TRUE(Manager.SecondaryTab()->isHidden());

    // Two selected nodes empty the tabs but keep them as they were.
    Manager.Tree()->selectionModel()->select(Manager.Model()->IndexOf(Manager.Root()),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(VisibleTabs(), QStringList({QStringLiteral("Definition"), QStringLiteral("Script")}));
    EXPECT_EQ(Manager.FieldsModel()->rowCount(), 0);
    EXPECT_TRUE(Manager.Editor("ScriptEditor")->text().isEmpty());
}

// Covers a line changed in place and a line that one side lacks, first as colours and then as a
// stop of the navigation.
TEST_F(PackageTabsTest, AScriptChangedInPlaceIsBlueOnBothSidesAndNextDiffSelectsIt) {
    TRef<TTabsTestClass> package = Contacts();
    TRef<TTabsTestClass> existing = Contacts();
    package->Script = QStringLiteral("function a() {\r\n  return 1;\r\n}\r\nfunction b() {}\r\n// new\r\n");
    existing->Script = QStringLiteral("function a() {\n  return 2;\n}\nfunction b() {}\n");
    TPackageChangeInfo* cls = AddClass(package.get(), existing.get());
    TPackageChangeInfo* script = cls->Children[1].get();
    ASSERT_EQ(script->Kind, SKindModified);
    Show();
    Select(script);
    // Selecting a part offers the tab of that part alone, while the class entry offers those of
    // all its parts with content.
    EXPECT_EQ(VisibleTabs(), QStringList({QStringLiteral("Script")}));
    QsciScintilla* fresh = Manager.Editor("ScriptEditor");
    QsciScintilla* old = Manager.Editor("ScriptEditorOld");
    EXPECT_TRUE(old->isVisibleTo(&Manager));
    // Counting the empty line after the last break, the package's text has 6 lines and the
    // system's 5, so the shorter one is filled up by one.
    EXPECT_EQ(fresh->lines(), old->lines()) << "both editors as long as the longer text";
    EXPECT_EQ(fresh->text(0), QStringLiteral("function a() {\n")) << "\\r\\n read as \\n";
    EXPECT_EQ(Manager.Tab("tsScript")->TabIcon(), QStringLiteral("warning"));
    EXPECT_EQ(Manager.SecondaryTab()->text(), QStringLiteral("Existing Script"));
    EXPECT_TRUE(Manager.SecondaryTab()->isVisibleTo(&Manager));

    // Zero is the colour of a line without a mark.
    EXPECT_EQ(Manager.LineColor(fresh, 0), 0u);
    // "return 1;" against "return 2;" is one changed line, so both sides get the same colour and
    // not one for an added and one for a removed line.
    EXPECT_EQ(Manager.LineColor(fresh, 1), SDiffModified);
    EXPECT_EQ(Manager.LineColor(old, 1), SDiffModified);
    // The line the system's text lacks stands against its last, empty line.
    EXPECT_EQ(Manager.LineColor(fresh, 4), SDiffModified);
    EXPECT_EQ(Manager.LineColor(old, 4), SDiffModified);
    EXPECT_EQ(Manager.LineColor(old, 5), 0u) << "the lines that even the two out match";

    fresh->setCursorPosition(0, 0);
    fresh->setFirstVisibleLine(0);
    fresh->setFocus();
    // Lets the pending events of the focus change be handled before the navigation is asked for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Manager.FocusNextDifference());
    // The selection leaves out the two leading blanks but covers the whole statement, although
    // just the digit differs.
    EXPECT_EQ(fresh->selectedText(), QStringLiteral("return 1;"));
    EXPECT_EQ(old->selectedText(), QStringLiteral("return 2;"));
}

// The first class is equal on both sides and the second one new, so the navigation has to leave
// the first class altogether.
TEST_F(PackageTabsTest, IdenticalTextsShowNoMarksAndNextDiffMovesToTheNextChangedNode) {
    TRef<TTabsTestClass> package = Contacts();
    TRef<TTabsTestClass> existing = Contacts();
    package->Script = existing->Script = QStringLiteral("a();\nb();\n");
    TPackageChangeInfo* same = AddClass(package.get(), existing.get());
    TRef<TTabsTestClass> changed = MakeRef<TTabsTestClass>(QStringLiteral("COUNTRY"), QStringLiteral("Countries"));
    // This class has neither fields nor script; that the system lacks it is enough to make it a
    // change.
    TPackageChangeInfo* next = AddClass(changed.get(), nullptr);
    Show();
    Select(same->Children[1].get());
    EXPECT_TRUE(Manager.Tab("tsScript")->TabIcon().isEmpty());
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(Manager.LineColor(Manager.Editor("ScriptEditor"), line), 0u);
    EXPECT_FALSE(Manager.FocusNextDifference());
    // The stop is the definition part and not the COUNTRY node above it, since class nodes are
    // passed over.
    EXPECT_EQ(Manager.Model()->Entry(Manager.Tree()->currentIndex()), next->Children[0].get());
}

// Two editors of the given lines, the source scrolled to the given top row and its caret there.
struct TScrollCase {
    const char* Name;
    QStringList Source;
    QStringList Target;
    // Zero-based line of the source that becomes its first visible line and holds the caret.
    int Top;
    // The wanted first visible line of the target; the check below raises a negative value to 0.
    int Expected;
};

TEST(PackageDiffScrollTest, TheTargetFollowsTheFirstUsableLineOfTheSource) {
    const QStringList body{QStringLiteral("x();"), QStringLiteral("y();"), QStringLiteral("x();"), QStringLiteral("z();"),
                           QStringLiteral("x();")};
    QStringList longText;
    for (int i = 0; i < 60; ++i)
        longText << QStringLiteral("line%1();").arg(i);
    const std::vector<TScrollCase> cases{
        // Braces only: the anchor is the line below them.
        {"braces", QStringList{QStringLiteral("a();"), QStringLiteral("}"), QStringLiteral("  });"), QStringLiteral("b();")} + longText,
         QStringList{QStringLiteral("p0();"), QStringLiteral("p1();"), QStringLiteral("p2();"), QStringLiteral("p3();"),
                     QStringLiteral("p4();"), QStringLiteral("b();")} + longText,
         1, 5 - (3 - 1)},
        // The second occurrence of a line in the source stands against the target's second.
        {"second of three", QStringList{QStringLiteral("q();")} + body + longText,
         QStringList{QStringLiteral("p();"), QStringLiteral("p();"), QStringLiteral("x();"), QStringLiteral("x();"),
                     QStringLiteral("x();")} + longText,
         3, 3},
    };
    for (const TScrollCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TPackageManager manager;
        manager.resize(1000, 600);
        manager.show();
        // These editors are not the window's own; ScrollEditors works on the pair and the hashes
        // it is handed.
        QsciScintilla source, target;
        for (QsciScintilla* editor : {&source, &target}) {
            editor->resize(400, 200);
            editor->show();
        }
        source.setText((test.Source).join(u'\n'));
        target.setText((test.Target).join(u'\n'));
        // One hash for each line in line order, so a list position is also an editor line. Both
        // sides are hashed with the same flags, as equal lines would not match otherwise.
        QList<uint32_t> sourceHashes, targetHashes;
        for (const QString& line : test.Source)
            sourceHashes << TDiff::HashLine(line, false, false);
        for (const QString& line : test.Target)
            targetHashes << TDiff::HashLine(line, false, false);
        source.setFirstVisibleLine(test.Top);
        source.setCursorPosition(test.Top, 0);
        target.setFirstVisibleLine(20);
        manager.ScrollEditors(&source, &target, sourceHashes, targetHashes, true);
        EXPECT_EQ(target.firstVisibleLine(), std::max(0, test.Expected));
    }
}

TEST(PackageEditorLinesTest, BothLineBreaksLoadIntoTheSameLines) {
    QsciScintilla windows, unix;
    TPackageManager::LoadEditorLines(&windows, QStringLiteral("a\r\nb\r\nc"), true);
    TPackageManager::LoadEditorLines(&unix, QStringLiteral("a\nb\nc"), true);
    EXPECT_EQ(windows.text(), unix.text());
    // The text has no break at its end, so there is no empty fourth line.
    EXPECT_EQ(windows.lines(), 3);
    EXPECT_FALSE(windows.isModified());
    TPackageManager::LoadEditorLines(&unix, QStringLiteral("d"), false);
    // Three lines and one more: "d" is not joined to the "c" that has no line break after it.
    EXPECT_EQ(unix.lines(), 4) << "appended as lines of their own";
}

} // namespace

namespace {

// The refusals before anything is installed: the entries without rights are named, and nothing
// chosen is said; in both cases the installation does not start.
TEST_F(PackageTabsTest, AnInstallationWithoutRightsOrWithNothingChosenDoesNotStart) {
    TRef<TTabsTestClass> package = Contacts();
    TRef<TTabsTestClass> existing = Contacts();
    package->GetFields()->Get(0)->SetLabel(QStringLiteral("Title"));
    TPackageChangeInfo* cls = AddClass(package.get(), existing.get());
    TRef<TTabsTestClass> other = MakeRef<TTabsTestClass>(QStringLiteral("COUNTRY"), QStringLiteral("Countries"));
    // One modified and one new class, so the refusal has to name both, in the order of the change
    // list.
    TPackageChangeInfo* country = AddClass(other.get(), nullptr);
    Show();
    QStringList told;
    // Install() returns only after its message box is closed, so the test cannot answer the box
    // after the call. The timer fires inside the box's own event loop, notes the text and presses
    // the first button.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        // No message box is up yet; the next tick looks again.
        if (!box || !box->isVisible()) return;
        told << box->MessageLabel()->text();
        QTest::mouseClick(box->Buttons().value(0), Qt::LeftButton);
    });
    watch.start();
    cls->HaveRights = false;
    country->HaveRights = false;
    Manager.Install();
    // Comparing the whole list also checks that one box came up and not several.
    EXPECT_EQ(told, QStringList({QStringLiteral("Cannot install the following due to insufficient rights: \r\n\r\n"
                                                "CONTACT,\r\nCOUNTRY")}));
    EXPECT_FALSE(Manager.GetIsInstalling());

    // The rights are still withdrawn, yet the other message is expected now: entries that are not
    // chosen are not held against the installation.
    told.clear();
    // Writes the records directly instead of using the tree's boxes. One level of children is
    // enough, because AddClass builds no deeper ones.
    for (const auto& entry : Manager.Changes()) {
        entry->Selected = false;
        for (const auto& child : entry->Children)
            child->Selected = false;
    }
    Manager.Install();
    EXPECT_EQ(told, QStringList({QStringLiteral("No new or changed classes/apps are selectd to install!")}));
    EXPECT_FALSE(Manager.GetIsInstalling());
    EXPECT_FALSE(Manager.ProgressBar()->isVisibleTo(&Manager));
}

} // namespace

namespace {

// The findings of the chosen classes, named by class and storage; a finding of no kind has no icon.
TEST_F(PackageTabsTest, TheValidationsFindingsAreListedByClassAndStorageWithTheirIcons) {
    TRef<TTabsTestClass> package = Contacts();
    TPackageChangeInfo* cls = AddClass(package.get(), nullptr);
    TRef<TTabsTestClass> other = MakeRef<TTabsTestClass>(QStringLiteral("COUNTRY"), QStringLiteral("Countries"));
    TPackageChangeInfo* unchosen = AddClass(other.get(), nullptr);
    Show();
    unchosen->Selected = false;
    for (const auto& child : unchosen->Children)
        child->Selected = false;
    // The storage's name is the part after the @ in the expected texts.
    const TRef<IStorage> storage = MakeRef<ClientModelTests::TTestStorage>(QStringLiteral("MAIN"));
    TRef<TSchemaVerifies> verifies = MakeRef<TSchemaVerifies>(nullptr, storage.get(), package.get());
    verifies->Add(QStringLiteral("CONTACT"), mdvMissingTable, QStringLiteral("Table CONTACT is missing"), nullptr);
    // The name given here does not appear as a prefix in the list; the row starts with the name of
    // the class the finding hangs on.
    verifies->Add(QStringLiteral("IX"), mdvRedundantIndex, QStringLiteral("Index IX is redundant"), nullptr);
    verifies->Add(QStringLiteral("X"), mdvNone, QStringLiteral("Nothing"), nullptr);
    cls->SchemaVerifies.emplace_back(storage, TRef<ISchemaVerifies>(verifies.get()));
    // The class that is not chosen gets the same findings, so if it were not skipped the list
    // would have six rows instead of three.
    unchosen->SchemaVerifies.emplace_back(storage, TRef<ISchemaVerifies>(verifies.get()));
    Manager.FillSchemaErrors();
    using TRow = std::pair<QString, QString>;
    // The icon follows from the kind of the finding, a missing table being an error and a
    // redundant index a warning, and the rows keep the order in which they were added.
    EXPECT_EQ(Manager.Messages(), (QList<TRow>{{QStringLiteral("error"), QStringLiteral("CONTACT@MAIN: Table CONTACT is missing")},
                                               {QStringLiteral("warning"), QStringLiteral("CONTACT@MAIN: Index IX is redundant")},
                                               {QString(), QStringLiteral("CONTACT@MAIN: Nothing")}}));
}

} // namespace
