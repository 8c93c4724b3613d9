// The package window without a server: the class comparisons over in-memory classes, the entry
// type checks, the content tree over change lists built by hand (first check marks and expansion,
// the selection rules through the tree's own check boxes and keys, the refused box of an unchanged
// item), the rules of the toolbar, and the scrolling of a code editor to a row.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/packages/UI.PackageManager.h"

#include "Common/Common.Settings.h"
#include "Common/tests/TestDataClasses.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace UITests;

// Found by gtest through the argument's type, so it stands in the global namespace beside QString
// and not in the unnamed one below. A failed comparison then prints the text itself in quotes.
void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

// A class whose script, layout code and label a test sets.
class TPackageTestClass : public TTestDataClass {
public:
    // The label is kept in a member as well, and GetLabel() answers from that member, so a test
    // can change the label after construction.
    TPackageTestClass(const QString& AName, const QString& ALabel) : TTestDataClass(AName, ALabel), Label(ALabel) {}
    QString GetLabel() override { return Label; }
    QString GetScript() override { return Script; }
    QString GetAttributesLayoutCode() override { return Layout; }
    bool HasSecurity() override { return Security; }
    // Type and size are the same for every field added here, so two fields of one name can differ
    // only by what a test changes later.
    void AddField(const QString& AName, const QString& ALabel) {
        GetFields()->Add(AName, AName.toLower(), ALabel, TDataClassField::Data, dtVarString, TVariant(), 100, 0,
                         false, false);
    }
    QString Label;
    QString Script;
    QString Layout;
    bool Security = false;
};

// Gives both sides of a comparison: two calls make two separate but equal classes, and a test then
// changes one of them. Later code relies on NAME being field 0.
TRef<TPackageTestClass> Contacts() {
    TRef<TPackageTestClass> cls = MakeRef<TPackageTestClass>(QStringLiteral("CONTACT"), QStringLiteral("Contacts"));
    cls->AddField(QStringLiteral("NAME"), QStringLiteral("Name"));
    cls->AddField(QStringLiteral("AMOUNT"), QStringLiteral("Amount"));
    cls->Script = QStringLiteral("export default class Contact {}");
    cls->Layout = QStringLiteral("[]");
    return cls;
}

// One row of the comparison table: an edit made to a fresh pair of equal classes, and the state
// that the entry must have afterwards.
struct TClassCase {
    const char* Name;
    // Runs before the comparison and may edit either side.
    std::function<void(TPackageTestClass& APackage, TPackageTestClass& AExisting)> Change;
    // False leaves the entry without a system class; Change still gets both objects.
    bool Exists;
    // Empty for an unchanged class, otherwise "new" or "modified".
    QString Kind;
    // The messages of the class itself; those of a field stand in the field's own record.
    QString Messages;
    // The field records: name, kind, selected, messages.
    std::vector<std::tuple<QString, QString, bool, QString>> Fields;
};

// Turns the records into one text with a line each, so that a single comparison covers their
// number, order and content, as in "NAME||-|" for an unchanged field. It reads the name from the
// package's field, which works because a field that only the system has gets no record.
QString FieldRows(const TPackageChangeInfo& AEntry) {
    QStringList rows;
    for (const TPackageChangeField& field : AEntry.Fields)
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(field.New->GetName(), field.Kind, field.Selected ? "selected" : "-", field.DiffsMessages);
    return rows.join(u'\n');
}

// Every case starts from equal classes, so what the entry reports can come only from the edit of
// that case.
TEST(PackageChangeInfoTest, AClassIsComparedAttributeByAttributeAndFieldByField) {
    // An equal field is still listed, but without kind, choice or message.
    const auto unchanged = [](const QString& AName) { return std::tuple{AName, QString(), false, QString()}; };
    // A class can be "modified" without a message of its own: a new field, a changed field label
    // and a changed layout code all do that. Only the class's label and security setting are
    // reported in the entry's own text.
    const std::vector<TClassCase> cases{
        {"identical", [](TPackageTestClass&, TPackageTestClass&) {}, true, "", "",
         {unchanged("NAME"), unchanged("AMOUNT")}},
        {"label, existing first",
         [](TPackageTestClass& APackage, TPackageTestClass&) { APackage.Label = QStringLiteral("Clients"); }, true,
         "modified", "Label: Contacts => Clients \r\n", {unchanged("NAME"), unchanged("AMOUNT")}},
        {"security turned on",
         [](TPackageTestClass& APackage, TPackageTestClass&) { APackage.Security = true; }, true, "modified",
         "Security: OFF => ON \r\n", {unchanged("NAME"), unchanged("AMOUNT")}},
        {"a field the system lacks",
         [](TPackageTestClass& APackage, TPackageTestClass&) {
             // Appended last, so its record comes third, after the two unchanged ones, and it
             // starts out selected.
             APackage.AddField(QStringLiteral("PHONE"), QStringLiteral("Phone"));
         },
         true, "modified", "",
         {unchanged("NAME"), unchanged("AMOUNT"), {"PHONE", "new", true, "New Field: 'PHONE'\r\n"}}},
        {"a field in another case, its label compared exactly",
         [](TPackageTestClass& APackage, TPackageTestClass& AExisting) {
             // The two names differ only in case and must still be taken for one field; otherwise
             // NAME would come out as "new". The labels "Name" and "name" do count as different.
             AExisting.GetFields()->Get(0)->SetName(QStringLiteral("Name"));
             APackage.GetFields()->Get(0)->SetLabel(QStringLiteral("name"));
         },
         true, "modified", "", {{"NAME", "modified", true, "Label: Name => name \r\n"}, unchanged("AMOUNT")}},
        {"a field only the system has",
         [](TPackageTestClass&, TPackageTestClass& AExisting) {
             // What the package lacks is no change: the entry gets no kind and no third record.
             AExisting.AddField(QStringLiteral("FAX"), QStringLiteral("Fax"));
         },
         true, "", "", {unchanged("NAME"), unchanged("AMOUNT")}},
        {"layout code only",
         [](TPackageTestClass& APackage, TPackageTestClass&) { APackage.Layout = QStringLiteral("[ new Attribute() ]"); },
         true, "modified", "", {unchanged("NAME"), unchanged("AMOUNT")}},
        {"a class the system lacks", [](TPackageTestClass&, TPackageTestClass&) {}, false, "new", "",
         {unchanged("NAME"), unchanged("AMOUNT")}},
    };
    for (const TClassCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // A new pair for every case, so no edit reaches the next one.
        TRef<TPackageTestClass> package = Contacts();
        TRef<TPackageTestClass> existing = Contacts();
        test.Change(*package, *existing);
        TPackageChangeInfo entry(nullptr);
        entry.Type = ContentType::Class;
        entry.DataClass.New = package.get();
        // Leaving the system's side unset is what makes the class "new".
        if (test.Exists) entry.DataClass.Existing = existing.get();
        entry.CompareClass();
        EXPECT_EQ(entry.Kind, test.Kind);
        EXPECT_EQ(entry.DiffsMessages, test.Messages);
        // Built in the same pattern as FieldRows, so the two texts can be compared directly.
        QStringList expected;
        for (const auto& [name, kind, selected, messages] : test.Fields)
            expected << QStringLiteral("%1|%2|%3|%4").arg(name, kind, selected ? "selected" : "-", messages);
        EXPECT_EQ(FieldRows(entry), expected.join(u'\n'));
    }
}

// Follows kinds in both directions: a modified class does not mark its equal parts, while a part
// with a kind marks its class.
TEST(PackageChangeInfoTest, TheClassPartsPassTheirKindToTheClass) {
    TRef<TPackageTestClass> package = Contacts();
    TRef<TPackageTestClass> existing = Contacts();
    package->Layout = QStringLiteral("[ new AttributePanel() ]");
    TPackageChangeInfo cls(nullptr);
    cls.Type = ContentType::Class;
    cls.DataClass = {package, existing};
    cls.CompareClass();
    ASSERT_EQ(cls.Kind, SKindModified) << "the layout differs";

    // Adds a part to cls, gives it the same two classes, runs the given comparison on it and
    // returns the kind it got. The type has to fit the comparison, which throws otherwise.
    const auto part = [&](int32_t AType, void (TPackageChangeInfo::*ACompare)()) {
        TPackageChangeInfo* child = cls.AddChild(AType, QStringLiteral("part"));
        child->DataClass = cls.DataClass;
        (child->*ACompare)();
        return child->Kind;
    };
    // Only the layout differs, so definition and script stay without a kind although their class
    // is already modified.
    EXPECT_EQ(part(ContentType::ClassDefinition, &TPackageChangeInfo::CompareClassDefinition), QString());
    EXPECT_EQ(part(ContentType::ClassScript, &TPackageChangeInfo::CompareClassScript), QString());
    EXPECT_EQ(part(ContentType::ClassLayout, &TPackageChangeInfo::CompareClassLayout), SKindModified);

    // Records for an existing class always install something into it.
    TRef<TPackageTestClass> same = Contacts();
    // A second entry whose two sides are equal. It starts without a kind, so the "modified"
    // expected at the end can come only from its data part.
    TPackageChangeInfo plain(nullptr);
    plain.Type = ContentType::Class;
    plain.DataClass = {same, existing};
    plain.CompareClass();
    ASSERT_EQ(plain.Kind, QString());
    // This part hangs under cls, which was modified before; the effect on an unchanged class is
    // checked with plain below.
    EXPECT_EQ(part(ContentType::ClassData, &TPackageChangeInfo::CompareClassData), SKindNew);
    TPackageChangeInfo* data = plain.AddChild(ContentType::ClassData, QStringLiteral("Data"));
    data->DataClass = plain.DataClass;
    data->CompareClassData();
    EXPECT_EQ(data->Kind, SKindNew);
    // The part is "new" but the class exists in the system, so the class becomes "modified" and
    // not "new".
    EXPECT_EQ(plain.Kind, SKindModified);
}

TEST(PackageChangeInfoTest, EachComparisonRefusesAnEntryOfAnotherType) {
    // Holding the comparisons as member pointers lets one loop call them all; each is paired with
    // a type that it does not accept.
    const std::vector<std::tuple<void (TPackageChangeInfo::*)(), int32_t, const char*>> cases{
        {&TPackageChangeInfo::CompareClass, ContentType::App, "CompareClass() can be called only on ContentType.Class."},
        {&TPackageChangeInfo::CompareClassDefinition, ContentType::Class,
         "CompareClassDefinition() can be called only on ContentType.ClassDefinition."},
        {&TPackageChangeInfo::CompareClassLayout, ContentType::ClassScript,
         "CompareClassLayout() can be called only on ContentType.ClassLayout."},
        {&TPackageChangeInfo::CompareClassScript, ContentType::ClassLayout,
         "CompareClassScript() can be called only on ContentType.ClassScript."},
        {&TPackageChangeInfo::CompareApp, ContentType::AppFile, "CompareApp() can be called only on ContentType.App."},
        {&TPackageChangeInfo::CompareAppFile, ContentType::App,
         "CompareAppFile() can be called only on ContentType.AppFile."},
    };
    for (const auto& [compare, type, message] : cases) {
        SCOPED_TRACE(message);
        TPackageChangeInfo entry(nullptr);
        entry.Type = type;
        // A value no comparison sets. If it is still there after the exception, the type was
        // checked before anything was written.
        entry.Kind = QStringLiteral("kept");
        try {
            (entry.*compare)();
            // Reached only when the call returns without an exception. The failure is not fatal,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& AError) {
            EXPECT_EQ(AError.Message(), QString::fromLatin1(message));
        }
        EXPECT_EQ(entry.Kind, QStringLiteral("kept")) << "nothing changes";
    }
}

TEST(PackageChangeInfoTest, FilesFoundOnDiskAreComparedByTheirTexts) {
    // The folder and its files are removed when this object goes out of scope at the end of the
    // test.
    QTemporaryDir folder;
    // Creates the sub-folder on the way and returns the full path. The file object is destroyed on
    // return, which closes the file, so its text is on disk before anything is compared.
    const auto write = [&](const QString& AName, const QByteArray& AText) {
        QString path = folder.filePath(AName);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return path;
    };
    const QString same1 = write(QStringLiteral("a/same.js"), "const a = 'ä';\n");
    const QString same2 = write(QStringLiteral("b/same.js"), "const a = 'ä';\n");
    // Equally long as same.js and different in one letter, so the sizes alone cannot tell the two
    // apart.
    const QString other = write(QStringLiteral("b/other.js"), "const a = 'ö';\n");
    const QString dir1 = QFileInfo(same1).path();
    const QString dir2 = QFileInfo(same2).path();
    // Folder b holds other.js, which a lacks, and yet the two folders count as unchanged: their
    // contents are not part of this comparison. A path with nothing on disk is treated like no
    // counterpart and gives "new".
    const std::vector<std::tuple<const char*, QString, QString, QString>> cases{
        {"no counterpart", same1, QString(), "new"},
        {"the same text", same1, same2, ""},
        {"another text", same1, other, "modified"},
        {"a file against a folder", same1, dir2, "modified"},
        {"a file against nothing on disk", same1, folder.filePath(QStringLiteral("b/gone.js")), "new"},
        {"two folders", dir1, dir2, ""},
    };
    for (const auto& [name, mine, theirs, kind] : cases) {
        SCOPED_TRACE(name);
        TPackageChangeInfo entry(nullptr);
        // CompareAppFile throws for any other type.
        entry.Type = ContentType::AppFile;
        // The package's path comes first and the system's second.
        entry.AppFilePath = {mine, theirs};
        entry.CompareAppFile();
        EXPECT_EQ(entry.Kind, kind);
    }
}

// ----- the content tree -----

// A change list built by hand: a modified class with its parts, an unchanged class, and a
// modified app with a folder and files.
class PackageTreeTest : public ::testing::Test {
protected:
    // Puts an entry under AParent or, without one, at the top of the window's list. The kind is
    // written directly, so no comparison runs and the tests decide what counts as changed.
    TPackageChangeInfo* Add(int32_t AType, const QString& AName, const QString& AKind, TPackageChangeInfo* AParent = nullptr) {
        TPackageChangeInfo* entry;
        if (AParent) {
            entry = AParent->AddChild(AType, AName);
        } else {
            Manager.Changes().push_back(std::make_unique<TPackageChangeInfo>(nullptr));
            entry = Manager.Changes().back().get();
            // AddChild takes type and name as arguments; an entry made by hand needs both set
            // here.
            entry->Type = AType;
            entry->Name = AName;
        }
        entry->Kind = AKind;
        return entry;
    }
    // With AChanged false the same tree is built with every kind empty. The order of the calls is
    // the order of the tree, which the lists of checked names and the Alt+arrow tests depend on.
    void Build(bool AChanged = true) {
        const QString modified = AChanged ? SKindModified : QString();
        const QString created = AChanged ? SKindNew : QString();
        Add(ContentType::Package, QStringLiteral("pkg"), QString());
        Contact = Add(ContentType::Class, QStringLiteral("CONTACT"), modified);
        Definition = Add(ContentType::ClassDefinition, QStringLiteral("Definition"), modified, Contact);
        // Stays without a kind even inside the modified class, so there is a part that must never
        // be checked by the class's box.
        Layout = Add(ContentType::ClassLayout, QStringLiteral("Layout"), QString(), Contact);
        Data = Add(ContentType::ClassData, QStringLiteral("Data"), created, Contact);
        Country = Add(ContentType::Class, QStringLiteral("COUNTRY"), QString());
        Add(ContentType::ClassDefinition, QStringLiteral("Definition"), QString(), Country);
        App = Add(ContentType::App, QStringLiteral("Orders"), modified);
        // Acts as a folder, since it has children, but is of type AppFile and follows the rules of
        // files when its box is clicked.
        Folder = Add(ContentType::AppFile, QStringLiteral("lib"), created, App);
        Util = Add(ContentType::AppFile, QStringLiteral("util.js"), created, Folder);
        // The unchanged file between changed ones, whose box the window refuses.
        Same = Add(ContentType::AppFile, QStringLiteral("same.js"), QString(), Folder);
        // Of type AppFolder, unlike lib, and under another rule: its box changes no other node.
        Sub = Add(ContentType::AppFolder, QStringLiteral("sub"), created, Folder);
        Index = Add(ContentType::AppFile, QStringLiteral("index.mjs"), modified, App);
    }
    // The mode has to be set before the nodes are filled: install mode checks and opens the
    // changed entries at that moment, create mode leaves the choice as it is.
    void Show(int32_t AMode) {
        Manager.SetMode(AMode);
        Manager.resize(900, 600);
        Manager.show();
        Manager.FillAndExpandNodes();
        Manager.UpdateUI();
    }
    QModelIndex Index_(TPackageChangeInfo* AEntry, int AColumn = TPackageChangeModel::ColName) {
        return Manager.Model()->IndexOf(AEntry, AColumn);
    }
    // Reads the box as the model reports it, apart from the entry's Selected flag. The package
    // node has no such value and reads as not checked.
    bool Checked(TPackageChangeInfo* AEntry) {
        return Index_(AEntry, TPackageChangeModel::ColSel).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    // Clicks the entry's check box in the tree.
    void ClickBox(TPackageChangeInfo* AEntry) {
        QTreeView* tree = Manager.Tree();
        const QModelIndex index = Index_(AEntry, TPackageChangeModel::ColSel);
        // Brings the row into the viewport, since a row outside it could not be clicked.
        tree->scrollTo(index);
        const QRect cell = tree->visualRect(index);
        // An invalid rectangle means that the row is not laid out, and the click would land
        // somewhere else.
        ASSERT_TRUE(cell.isValid()) << AEntry->Name.toStdString();
        tree->setCurrentIndex(index);
        // The click goes to the viewport: it receives the mouse events of an item view, and
        // visualRect() counts in its coordinates.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The entries whose boxes are checked, in tree order.
    QStringList CheckedNames() {
        QStringList names;
        // Visits a parent before its children, which gives tree order. It is a std::function
        // because the lambda has to call itself.
        std::function<void(TPackageChangeInfo*)> walk = [&](TPackageChangeInfo* AEntry) {
            // The package node is not left out here: if it were selected, "pkg" would be in the
            // list.
            if (AEntry->Selected) names << AEntry->Name;
            // The package node has a Selected flag but no box, so the two cannot be compared for
            // it.
            if (AEntry->Type != ContentType::Package) {
                EXPECT_EQ(AEntry->Selected, Checked(AEntry)) << "the box shows the choice: " << AEntry->Name.toStdString();
            }
            for (const auto& child : AEntry->Children)
                walk(child.get());
        };
        for (const auto& entry : Manager.Changes())
            walk(entry.get());
        return names;
    }

    TPackageManager Manager;
    // Filled by Build() and null before it. The entries belong to the window's change list.
    TPackageChangeInfo *Contact = nullptr, *Definition = nullptr, *Layout = nullptr, *Data = nullptr,
                       *Country = nullptr, *App = nullptr, *Folder = nullptr, *Util = nullptr, *Same = nullptr,
                       *Sub = nullptr, *Index = nullptr;
};

// Every kind is empty, so nothing below the package is checked or opened. The package node itself
// is open from the start and has to be open again after a collapse.
TEST_F(PackageTreeTest, AnUnchangedPackageShowsNoMarksAndOnlyThePackageNodeOpen) {
    Build(false);
    Show(PackageModes::Install);
    EXPECT_EQ(CheckedNames(), QStringList());
    QTreeView* tree = Manager.Tree();
    EXPECT_TRUE(tree->isExpanded(Index_(Manager.Root())));
    for (TPackageChangeInfo* entry : {Contact, Country, App, Folder})
        EXPECT_FALSE(tree->isExpanded(Index_(entry))) << entry->Name.toStdString();
    EXPECT_TRUE(Index_(Manager.Root(), TPackageChangeModel::ColSel).data(Qt::CheckStateRole).isNull())
        << "the package node has no check box";
    // The package node cannot be collapsed.
    tree->collapse(Index_(Manager.Root()));
    EXPECT_TRUE(tree->isExpanded(Index_(Manager.Root())));
}

TEST_F(PackageTreeTest, ChangedEntriesAreCheckedAndOpenedUpToThePackage) {
    Build();
    Show(PackageModes::Install);
    // Eight of the twelve entries with a box. Layout, COUNTRY with its own Definition, and same.js
    // have no kind and are left out.
    EXPECT_EQ(CheckedNames(), (QStringList{"CONTACT", "Definition", "Data", "Orders", "lib", "util.js", "sub", "index.mjs"}));
    QTreeView* tree = Manager.Tree();
    for (TPackageChangeInfo* entry : {Contact, App, Folder})
        EXPECT_TRUE(tree->isExpanded(Index_(entry))) << entry->Name.toStdString();
    // Nothing below COUNTRY changed, so there is nothing to open it for.
    EXPECT_FALSE(tree->isExpanded(Index_(Country)));
    EXPECT_FALSE(tree->isColumnHidden(TPackageChangeModel::ColSel));
    // The icon's name is kept under the user role and is made of "is" and the kind; an entry
    // without a kind has none.
    EXPECT_EQ(Index_(Contact, TPackageChangeModel::ColChangeIcon).data(Qt::UserRole).toString(), u"ismodified");
    EXPECT_EQ(Index_(Data, TPackageChangeModel::ColChangeIcon).data(Qt::UserRole).toString(), u"isnew");
    EXPECT_TRUE(Index_(Country, TPackageChangeModel::ColChangeIcon).data(Qt::UserRole).isNull());
}

// Starts with CONTACT, Definition and Data checked and Layout clear. Each click toggles one box,
// so the expectations hold only in this order.
TEST_F(PackageTreeTest, TheClassFollowsItsPartsAndItsPartsWithAKindFollowTheClass) {
    Build();
    Show(PackageModes::Install);
    ClickBox(Definition);
    EXPECT_TRUE(Contact->Selected) << "the data part is still checked";
    ClickBox(Data);
    EXPECT_FALSE(Contact->Selected) << "the last checked part was unchecked";
    // Checking one part brings the class back, but not the other part that was cleared before.
    ClickBox(Definition);
    EXPECT_TRUE(Contact->Selected);
    EXPECT_FALSE(Data->Selected);

    // The class checks only its parts that have a kind.
    ClickBox(Contact);
    EXPECT_FALSE(Contact->Selected || Definition->Selected || Data->Selected || Layout->Selected);
    // Every part was clear before this click. Definition and Data come on because they have a
    // kind, not because of an earlier mark.
    ClickBox(Contact);
    EXPECT_TRUE(Contact->Selected && Definition->Selected && Data->Selected);
    // Layout is unchanged, so the class's box passes it over.
    EXPECT_FALSE(Layout->Selected);
    EXPECT_TRUE(Checked(Data) && !Checked(Layout));
}

// Starts with lib, util.js, sub, index.mjs and Orders checked. The clicks are cumulative: each
// expectation depends on the boxes cleared before it.
TEST_F(PackageTreeTest, AnAppFileCarriesItsAncestorsAndAFolderEntryOnlyItself) {
    Build();
    Show(PackageModes::Install);
    // Every checked file unchecked: the app and everything above it follow the last one.
    for (TPackageChangeInfo* file : {Util, Index})
        ClickBox(file);
    EXPECT_TRUE(App->Selected) << "the sub-folder below lib is still checked";
    // No file below Orders is chosen any more apart from lib, yet clearing sub leaves lib and
    // Orders checked, since an AppFolder entry does not pass its change upwards.
    ClickBox(Sub);
    EXPECT_TRUE(App->Selected) << "a folder entry changes no other node";
    EXPECT_FALSE(Sub->Selected);
    // lib is the last checked entry below the app. As it is of type AppFile, its change goes up
    // and clears Orders and the package as well.
    ClickBox(Folder);
    EXPECT_FALSE(App->Selected || Folder->Selected || Manager.Root()->Selected);
    EXPECT_EQ(CheckedNames(), (QStringList{"CONTACT", "Definition", "Data"}));

    // Checking goes the whole way up from util.js: lib, Orders and the package node.
    ClickBox(Util);
    EXPECT_TRUE(Util->Selected && Folder->Selected && App->Selected && Manager.Root()->Selected);
    EXPECT_FALSE(Index->Selected) << "a sibling keeps its mark";

    // The app's own box walks every file below it that has a kind.
    ClickBox(App);
    EXPECT_FALSE(Util->Selected || Folder->Selected || Sub->Selected || Index->Selected);
    // index.mjs was clear when the app was cleared and is checked now, so the app's box goes by
    // the kinds and not by earlier marks.
    ClickBox(App);
    EXPECT_TRUE(Util->Selected && Folder->Selected && Sub->Selected && Index->Selected);
    // same.js has no kind, so it stays clear.
    EXPECT_FALSE(Same->Selected);
}

TEST_F(PackageTreeTest, TheBoxOfAnUnchangedItemSpringsBackWithAWord) {
    Build();
    Show(PackageModes::Install);
    // same.js lies inside lib, so lib has to be open for the box to be reached.
    Manager.Tree()->expand(Index_(Folder));
    QString told;
    // The click does not return until the message box is closed. The first function therefore
    // makes the click, and the second one is handed the open box, reads its text and closes it.
    WithModal<bool>(
        [&] {
            ClickBox(Same);
            return true;
        },
        [&](QDialog& ABox) {
            auto& box = static_cast<TMessageDialog&>(ABox);
            told = box.MessageLabel()->text();
            EXPECT_EQ(box.Buttons().size(), 1);
            QTest::mouseClick(box.Buttons().value(0), Qt::LeftButton);
        });
    EXPECT_EQ(told, QStringLiteral("same.js is the same as the one in your system."));
    EXPECT_FALSE(Same->Selected);
    // Both the flag and the box are checked, as the box must not keep the mark of a refused click.
    EXPECT_FALSE(Checked(Same));
    EXPECT_TRUE(Folder->Selected) << "nothing else changed";
}

TEST_F(PackageTreeTest, TheTreeKeysToggleMoveAndAltArrowsGoFromDifferenceToDifference) {
    Build();
    Show(PackageModes::Install);
    QTreeView* tree = Manager.Tree();
    tree->setFocus();
    tree->setCurrentIndex(Index_(Manager.Root()));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_FALSE(Manager.Root()->Selected) << "the package node has no box";
    // The eight marks set by Show() are all still there, so Space on the package node changed no
    // other entry either.
    EXPECT_EQ(CheckedNames().size(), 8);

    tree->setCurrentIndex(Index_(Index));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_FALSE(Index->Selected);
    // Pressed twice, Space leads back to the first state, so the steps below start from the same
    // marks.
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_TRUE(Index->Selected);

    // Alt+Down and Alt+Up go to the next and previous changed part or file, over classes and apps.
    tree->setCurrentIndex(Index_(Contact));
    // From CONTACT the first stop is its own first changed part.
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Definition);
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Data) << "an unchanged part is passed over";
    // Between Data and lib lie COUNTRY and its Definition, both unchanged, and Orders, which is
    // changed but is an app and therefore no stop.
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Folder) << "the app is passed over";
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Data);
    // Only CONTACT and the package node come before Definition, and neither is a stop, so the
    // current row must not move.
    tree->setCurrentIndex(Index_(Definition));
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Definition) << "nothing changed before it";

    // COUNTRY is unchanged and so still closed after Show(), which leaves Right something to open.
    tree->setCurrentIndex(Index_(Country));
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(Index_(Country)));
    EXPECT_EQ(Manager.Model()->Entry(tree->currentIndex()), Country) << "Right only opens";
}

TEST_F(PackageTreeTest, CreateModeShowsNoBoxesAndKeepsEveryEntryChosen) {
    Build();
    // Only the top-level entries are set here, yet Layout and same.js, which are unchanged and lie
    // deeper, must also be chosen after Show().
    for (const auto& entry : Manager.Changes())
        entry->Selected = true;
    Show(PackageModes::Create);
    EXPECT_TRUE(Manager.Tree()->isColumnHidden(TPackageChangeModel::ColSel));
    EXPECT_TRUE(Manager.Tree()->isExpanded(Index_(Manager.Root())));
    // CONTACT is modified, but changed nodes are opened in install mode only.
    EXPECT_FALSE(Manager.Tree()->isExpanded(Index_(Contact)));
    EXPECT_TRUE(Contact->Selected && Layout->Selected && Same->Selected);
    EXPECT_TRUE(Index_(Contact, TPackageChangeModel::ColChangeIcon).data(Qt::UserRole).isNull())
        << "no change icons in create mode";
    // With the box column hidden Space has nothing to toggle, so the choice must stay.
    Manager.Tree()->setCurrentIndex(Index_(Contact));
    QTest::keyClick(Manager.Tree(), Qt::Key_Space);
    EXPECT_TRUE(Contact->Selected);
}

// Lets the event loop wait once, which runs the window's idle pass.
void Idle() {
    QEventLoop loop;
    // The 20 ms give the loop time to run out of events and become idle before it is ended.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(PackageManagerTest, TheToolsFollowTheMode) {
    TPackageManager manager;
    // A widget reports isVisible() only inside a shown window, and the messages panel is checked
    // that way below.
    manager.show();
    const QStringList createTools{"ToolButton_Save", "ToolButton_AddClass", "ToolButton_AddData", "ToolButton_AddApp",
                                  "ToolButton_DeleteAppClass"};
    const QStringList installTools{"ToolButton_Install", "ToolButton_ValidateStrucure", "ToolButton_NextDiff",
                                   "ToolButton_PrevDiff"};
    // Returns the visible tools in the order of the given list, so the result can be compared with
    // the whole list: one tool missing in its mode is enough to fail.
    const auto visible = [&](const QStringList& ANames) {
        QStringList shown;
        for (const QString& name : ANames)
            if (manager.Action(name)->isVisible()) shown << name;
        return shown;
    };
    // The third mode, 7, is neither create nor install; the tools of both modes and the messages
    // panel must be gone then.
    for (const auto& [mode, create, install, messages] :
         {std::tuple{PackageModes::Create, true, false, false}, std::tuple{PackageModes::Install, false, true, true},
          std::tuple{7, false, false, false}}) {
        SCOPED_TRACE(mode);
        manager.SetMode(mode);
        // The rules follow on the next idle pass.
        Idle();
        EXPECT_EQ(visible(createTools), create ? createTools : QStringList());
        EXPECT_EQ(visible(installTools), install ? installTools : QStringList());
        EXPECT_EQ(manager.MessagesPanel()->isVisible(), messages);
        // This tool belongs to no mode and stays in all three.
        EXPECT_TRUE(manager.Action(QStringLiteral("ToolButton_ChagenID"))->isVisible());
    }
    // The loop ended in mode 7, where the install tools are hidden, so install mode is set again
    // before the button's state is checked.
    manager.SetMode(PackageModes::Install);
    Idle();
    EXPECT_FALSE(manager.Action(QStringLiteral("ToolButton_Install"))->isEnabled()) << "no package";
}

TEST(PackageManagerTest, LoadingBeforeTheModeIsSetIsRefusedAndGivingNoRecordLeavesTheWindowEmpty) {
    TPackageManager manager;
    try {
        // The exception comes after the value was stored, which is why Source() still returns it
        // below.
        manager.SetRecord(TVariant(QStringLiteral("not an app")));
        ADD_FAILURE() << "no error";
    } catch (const Exception& AError) {
        EXPECT_EQ(AError.Message(), QStringLiteral("Cannot load package before setting the mode to Install or Create."));
    }
    EXPECT_EQ(V2Str(manager.Source()), QStringLiteral("not an app")) << "the value is kept";
    // Clear() goes without a mode, unlike loading a value, and empties the source as well.
    EXPECT_NO_THROW(manager.Clear()) << "clearing a window without a mode";
    EXPECT_TRUE(manager.Source().IsEmpty());
    manager.SetMode(PackageModes::Install);
    // The same value again, now with a mode: since it is no app there is no error, but also no
    // entry and no row in the tree.
    manager.SetRecord(TVariant(QStringLiteral("not an app")));
    EXPECT_TRUE(manager.Changes().empty());
    EXPECT_EQ(manager.Model()->rowCount(), 0);
    EXPECT_FALSE(manager.GetIsModified());
}

TEST(PackageManagerTest, TheMessagesListAppendsAndDropsEmptyTexts) {
    TPackageManager manager;
    manager.AddMessage(QStringLiteral("warning"), QStringLiteral("first"));
    manager.AddMessage(QStringLiteral("error"), QString());
    manager.AddMessage(QStringLiteral("error"), QStringLiteral("second"));
    // The rows keep the order in which they were added, and the one without a text has left no
    // gap.
    EXPECT_EQ(manager.Messages(), (QList<std::pair<QString, QString>>{{"warning", "first"}, {"error", "second"}}));
    manager.ClearMessages();
    EXPECT_TRUE(manager.Messages().isEmpty());
}

TEST(PackageManagerTest, AScriptsModeIsMadeAnInteger) {
    // A fraction is cut off and not rounded, so 1.9 gives 1. A text is read as a number, and one
    // that is not a number gives 0. The boolean true gives 0 and not 1, and an empty variant gives
    // 0.
    const std::vector<std::pair<TVariant, int32_t>> cases{
        {TVariant(1), 1},  {TVariant(0), 0},  {TVariant(1.9), 1}, {TVariant(QStringLiteral("1")), 1},
        {TVariant(QStringLiteral("x")), 0}, {TVariant(QStringLiteral("")), 0}, {TVariant(true), 0},
        {TVariant(), 0},
    };
    for (const auto& [value, mode] : cases)
        EXPECT_EQ(PackageModeOf(value), mode) << V2Str(value).toStdString();
}

TEST(PackageManagerTest, OnlyCreateModeReportsChanges) {
    TPackageManager manager;
    // Set once, before any mode is chosen.
    manager.SetIsModified(true);
    // Install comes first on purpose of the check: create mode still reports the flag afterwards,
    // so install mode only leaves it unreported and does not clear it.
    for (const auto& [mode, modified] : {std::pair{PackageModes::Install, false}, std::pair{PackageModes::Create, true}}) {
        manager.SetMode(mode);
        EXPECT_EQ(manager.GetIsModified(), modified) << mode;
    }
}

// Tests the calculation alone first and then its effect on a real editor.
TEST(PackageManagerTest, ARowIsScrolledIntoTheMiddleOnlyNearTheEdges) {
    // The columns are row, first and last visible row, rows on screen and the new first row, or
    // nothing if the view stays. In 0-40 row 30 has 10 rows below it and stays, while row 31 has 9
    // and moves. The new top is the row less half the screen in whole numbers: 31 - 41/2 = 31 - 20
    // = 11. For row 5, 5 - 10 is negative and becomes 0.
    const std::vector<std::tuple<int, int, int, int, std::optional<int>>> cases{
        {0, 0, 40, 41, std::nullopt},      {30, 0, 40, 41, std::nullopt}, {31, 0, 40, 41, 11},
        {5, 100, 119, 20, 0},              {130, 100, 119, 20, 120},      {110, 100, 119, 20, 100},
        {125, 100, 119, 20, 115},
    };
    for (const auto& [row, top, last, count, first] : cases) {
        SCOPED_TRACE(QStringLiteral("row %1 in %2-%3").arg(row).arg(top).arg(last).toStdString());
        EXPECT_EQ(RowVisibleTop(row, top, last, count), first);
    }

    QsciScintilla editor;
    QStringList lines;
    // With 400 lines there are 99 below row 300, so the end of the text does not limit the
    // scrolling.
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1").arg(i);
    editor.setText(lines.join(u'\n'));
    editor.resize(400, 300);
    editor.show();
    // The number of lines on screen is read next and depends on the final size, so the editor has
    // to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Depends on the font and the platform, so the expected top is calculated from it instead of
    // being written as a number.
    const int count = int(editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    ASSERT_GT(count, 4);
    // Row 1 is near the upper edge, but the view already starts at 0 and cannot go higher.
    MakeRowVisibleEx(&editor, 1);
    EXPECT_EQ(editor.firstVisibleLine(), 0);
    MakeRowVisibleEx(&editor, 300);
    // Half a screen above the row: with 20 lines on screen the view would start at 300 - 10 = 290.
    EXPECT_EQ(editor.firstVisibleLine(), 300 - count / 2);
}

// The window keeps its settings under the program's own root: a value the program sets is the
// window's, and one the window sets is the program's.
TEST(PackageManagerTest, TheWindowsSettingsAreThoseOfTheProgram) {
    TSettings* program = ::Settings()->GetSettings(QStringLiteral("PackageManager"));
    // Fatal, since the checks below make sense only if the window's settings hang under the same
    // root.
    ASSERT_EQ(TPackageManager::Settings()->Parent(), ::Settings());
    program->SetValue(QStringLiteral("MaxRecordsInData"), TVariant(QStringLiteral("7")));
    // The default differs from the stored value, so a value that did not arrive would show up as
    // 1000.
    EXPECT_EQ(V2Str(TPackageManager::Settings()->ValueDefault(QStringLiteral("MaxRecordsInData"), TVariant(QStringLiteral("1000")))),
              QStringLiteral("7"));
    // The other direction: written through the window's settings and read back through the
    // program's.
    TPackageManager::Settings()->SetValue(QStringLiteral("Last.App"), TVariant(QStringLiteral("Pkg.Orders")));
    EXPECT_EQ(V2Str(program->GetValue(QStringLiteral("Last.App"))), QStringLiteral("Pkg.Orders"));
    // The root is shared by the whole test program, so the section is deleted to keep these values
    // from later tests.
    program->Delete();
}

} // namespace
