// The class designer's Script, security, SQL and DDL tabs and its find, over data classes made in
// memory on the client model's recording session: the overrides tree and its templates, the rights
// rows and what a save writes of them, the SQL frame's columns, limits, statement cutting and
// resets to the statements of the class's tables, the
// DDL frame's columns, and the field, index and editor searches with the real find dialog.
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"
#include "desktop/ui/designer/UI.ClassDesigner.Find.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Attributes.h"
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ClientTestStorages.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassIndices.h"
#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace ClassDesignerTests {
namespace {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

// The caption is the name with its first letter kept and the rest in lower case, so TITLE gets the
// caption Title; AName must not be empty, since at(0) needs a character. The fields made here are
// all VarString of 50, which the field list's search test relies on when it looks for a data type
// text. AMore is extra XML, such as a kind or a lookup.
QString Field(int AIndex, const QString& AName, const QString& AJSName, const QString& AMore = {}) {
    return FieldXml(AIndex, AName, AName.at(0) + AName.mid(1).toLower(), AJSName, QStringLiteral("VarString"), 50,
                    AMore);
}

// The one settings section that the designer's frames write to and the tests read from. It
// outlives a single designer, so a value stored by one test is still there for the next unless it
// is deleted.
ISettingsStorage* DesignerSettings() {
    return Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

// BASEC (CODE) under SHOP (TITLE, TOTAL, a calculated CALC, NOJS without a script name, a lookup
// PLACE of BASEC listing its CODE and CITY).
class ClassDesignerTabsTest : public RelationFixture {
public:
    // The order matters: the settings are emptied before a designer can read them, and BASEC is
    // made before SHOP, which names it both as its base class and as the class of its lookup.
    void SetUp() override {
        RelationFixture::SetUp();
        // Without this a column collapsed or a search text stored by an earlier test would be read
        // back here, and checks of the starting state, such as four columns of 25, would depend on
        // the order the tests run in.
        for (const QString& key : DesignerSettings()->Identifiers())
            DesignerSettings()->DeleteValue(key);
        // CITY has no script name in this class, so it appears among the fields but not as a
        // member in the overrides tree.
        base = Make(QStringLiteral("BASEC"), QString(), 0,
                    Field(0, QStringLiteral("CODE"), QStringLiteral("code")) +
                        Field(1, QStringLiteral("CITY"), QString()));
        // The lookup's own CITY does carry the script name city, unlike the CITY of BASEC, so a
        // search for that script name has one field to find. NOJS stands directly before PLACE,
        // which gives the search a row to start from.
        shop = Make(QStringLiteral("SHOP"), QStringLiteral("BASEC"), 0,
                    Field(0, QStringLiteral("TITLE"), QStringLiteral("title")) +
                        Field(1, QStringLiteral("TOTAL"), QStringLiteral("total")) +
                        Field(2, QStringLiteral("CALC"), QStringLiteral("calc"), QStringLiteral("<kind>Calculated</kind>")) +
                        Field(3, QStringLiteral("NOJS"), QString()) +
                        Field(4, QStringLiteral("PLACE"), QStringLiteral("place"),
                              QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>BASEC</dataClass><type>list</type>"
                                             "<keyField>ID</keyField><fields>") +
                                  Field(0, QStringLiteral("CODE"), QStringLiteral("code")) +
                                  Field(1, QStringLiteral("CITY"), QStringLiteral("city")) +
                                  QStringLiteral("</fields></lookUp>")));
        designer = ShownDesigner();
    }
    // The designer goes first because it was given the classes as plain pointers; the references
    // in extra are dropped after it, and the base fixture is torn down last. Leaving this to the
    // members' destructors would be too late, as those run after the base fixture's TearDown.
    void TearDown() override {
        designer.reset();
        extra.clear();
        RelationFixture::TearDown();
    }
    // The caption follows the same rule as in Field, so SHOP becomes Shop and BASEC becomes Basec,
    // the names that the tree's header and the script templates show.
    TDataClass* Make(const QString& AName, const QString& ABase, int32_t AFlags, const QString& AFields) {
        return MakeListedClass(*this, extra, u't', AName, ABase, AFlags,
                               Definition(AName, AName.at(0) + AName.mid(1).toLower(), AFields));
    }
    // The class shown, editing (a class never saved is edited at once) or read-only.
    void Show(TDataClass* AClass, bool AEditing, TTabSheetEx* TClassDesigner::*ATab) {
        // The status has to be set before SetDataClass, which decides on editing when it takes the
        // class. For the same reason the tests put scripts, flags and definitions on the class
        // before they call Show.
        if (AEditing) AClass->SetStatus(usNew);
        designer->SetDataClass(AClass, false);
        // The tab comes as a pointer to a member of the designer because the designer is made anew
        // for each test. Making the page active is what sets it up; a page that was not opened
        // stays unbuilt, as the last security test shows.
        designer->MainPageControl->SetActivePage(designer.get()->*ATab);
    }
    // Reads the top level only, so the fields of a base class, which hang below their header, are
    // not in the list.
    QStringList TopNodes() {
        QStringList texts;
        for (int i = 0; i < designer->ScriptEditorOverrides->topLevelItemCount(); ++i)
            texts << designer->ScriptEditorOverrides->topLevelItem(i)->text(0);
        return texts;
    }
    // Makes the item current and calls the handler directly, with no mouse event. The recursive
    // search also reaches fields below a base class's header, such as code. A failed ASSERT leaves
    // this helper only; the calling test goes on.
    void DoubleClick(const QString& AText) {
        const QList<QTreeWidgetItem*> found =
            designer->ScriptEditorOverrides->findItems(AText, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << AText.toStdString();
        designer->ScriptEditorOverrides->setCurrentItem(found.first());
        designer->ScriptEditorOverrides_OnDblClick();
    }
    // Line and column count from zero, as the editor gives them, so (1, 4) is the fifth column of
    // the second line.
    std::pair<int, int> Caret() {
        int line = 0, index = 0;
        designer->ScriptEditor->getCursorPosition(&line, &index);
        return {line, index};
    }
    static QString Text(const TRef<IUIAttribute>& ACell) { return ACell ? ACell->GetValue().AsString() : QString(); }
    // The codes come in the order of the rows, so a comparison checks the order as well as the
    // content. Header, caption and plain available rows are not among RightsOverrides and do not
    // show up here.
    QStringList RowCodes() {
        QStringList codes;
        for (const TClassDesigner::TRightOverride& row : designer->RightsOverrides())
            codes << Text(row.Right);
        return codes;
    }

    // Plain pointers, valid until TearDown clears the references kept in extra.
    TDataClass *base = nullptr, *shop = nullptr;
    std::vector<TRef<TDataClass>> extra;
    std::unique_ptr<TClassDesigner> designer;
};

// ---------------------------------------------------------------------------------------------
// Script

TEST_F(ClassDesignerTabsTest, TheOverridesTreeListsTheMembersWithTheBaseClassesFieldsBelowTheirHeader) {
    // NOJS is missing from the expected list because it has no script name. The header is made of
    // the caption and the name of the base class.
    Show(shop, false, &TClassDesigner::tsScript);
    EXPECT_EQ(TopNodes(), (QStringList{"constructor()", "title", "total", "calc", "place", "Basec (BASEC)", "commands",
                                       "fileCommands"}));
    // Item 5 is the header: the constructor is 0 and the four members of SHOP with a script name
    // take 1 to 4.
    QTreeWidgetItem* header = designer->ScriptEditorOverrides->topLevelItem(5);
    // BASEC has two fields, but its CITY has no script name, which leaves code as the one child.
    ASSERT_EQ(header->childCount(), 1);
    EXPECT_EQ(header->child(0)->text(0), QStringLiteral("code"));
}

// Follows one script through a chain of insertions, so each step builds on the lines the earlier
// ones added. The line counts are therefore taken again before each insertion and compared as
// differences.
TEST_F(ClassDesignerTabsTest, MembersInsertTheirTemplatesOnceAndThenLeadToTheirCode) {
    shop->SetScript(QStringLiteral("class Shop extends Basec {\n}"));
    Show(shop, true, &TClassDesigner::tsScript);
    QsciScintilla* editor = designer->ScriptEditor;
    EXPECT_FALSE(editor->isReadOnly());

    DoubleClick(QStringLiteral("constructor()"));
    EXPECT_EQ(editor->text(0), QStringLiteral("  constructor(dataClass = Shop.#dataClass) {\n"));
    EXPECT_EQ(editor->text(3), QStringLiteral("\n"));
    EXPECT_EQ(Caret(), std::make_pair(1, 4));
    // The line count after the first insertion is the measure for the second double click: equal
    // counts mean the member was found and not inserted again.
    const int afterConstructor = editor->lines();
    // The caret is moved away first. Otherwise it would still stand at (1, 4) and the check below
    // would pass even if the double click did nothing.
    editor->setCursorPosition(5, 0);
    DoubleClick(QStringLiteral("constructor()"));
    EXPECT_EQ(editor->lines(), afterConstructor) << "inserted once";
    EXPECT_EQ(Caret(), std::make_pair(1, 4));

    // The command lists come at the top: twelve lines, eleven for files; the caret on comand1.
    for (const auto& [member, count, head] :
         {std::tuple{QStringLiteral("commands"), 12, QStringLiteral("  get commands() {\n")},
          std::tuple{QStringLiteral("fileCommands"), 11, QStringLiteral("  get fileCommands() {\n")}}) {
        const int before = editor->lines();
        DoubleClick(member);
        EXPECT_EQ(editor->lines() - before, count) << member.toStdString();
        EXPECT_EQ(editor->text(0), head);
        EXPECT_EQ(Caret(), std::make_pair(2, 15));
        EXPECT_TRUE(editor->text(2).mid(15).startsWith(QStringLiteral("comand1")));
    }
    // The class's name, Shop, is filled into the template; the check is for the finished text, not
    // for a placeholder.
    EXPECT_TRUE(editor->text().contains(QStringLiteral("      group: Shop.dataClass?.classLabel,\n")));

    // A property is appended: seven lines, the last empty; its getter on the script's next line.
    const int before = editor->lines();
    DoubleClick(QStringLiteral("total"));
    EXPECT_EQ(editor->lines() - before, 7);
    EXPECT_EQ(editor->text(before), QStringLiteral("  get total() {\n"));
    EXPECT_EQ(editor->text(before + 1), QStringLiteral("    return this.#get_total();\n"));
    EXPECT_EQ(editor->text(editor->lines() - 1), QString());
    EXPECT_EQ(Caret(), std::make_pair(before + 1, 4));
    // Found the second time; a calculated and a base class's field get their own templates.
    DoubleClick(QStringLiteral("total"));
    // The second double click leads to the getter already there, on the same line as before.
    EXPECT_EQ(Caret(), std::make_pair(before + 1, 4));
    // SHOP declares CALC with the kind Calculated, so its getter returns a value of its own and
    // does not read a stored one. The field code belongs to BASEC, and its getter passes the call
    // on to super.
    DoubleClick(QStringLiteral("calc"));
    EXPECT_TRUE(editor->text().contains(QStringLiteral("    return \"calculate the value\";\n")));
    DoubleClick(QStringLiteral("code"));
    EXPECT_TRUE(editor->text().contains(QStringLiteral("    return super.code;\n")));
    // Column 24, or the end of a shorter line.
    EXPECT_EQ(editor->text(Caret().first), QStringLiteral("    return super.code;\n"));
    // The line has four spaces, "return", a space and "super.code;", which is 4 + 6 + 1 + 11 = 22
    // characters. Column 24 does not exist there, so the caret stops at 22.
    EXPECT_EQ(Caret().second, 22);
    // The inserted templates count as edits of the script, and the script's state also makes the
    // whole designer modified.
    EXPECT_TRUE(designer->ScriptModified());
    EXPECT_TRUE(designer->IsModified());

    // Enter on the tree is a double click; a setter alone is found by its head.
    editor->setText(QStringLiteral("class X {\n  set title(v) {\n  }\n}\n"));
    designer->ScriptEditorOverrides->setFocus();
    // The title field is one of the class's own members and sits at the top level, so the search
    // needs no recursion. The tree needs the focus and a current item before the key is sent.
    designer->ScriptEditorOverrides->setCurrentItem(
        designer->ScriptEditorOverrides->findItems(QStringLiteral("title"), Qt::MatchExactly).first());
    QTest::keyClick(designer->ScriptEditorOverrides, Qt::Key_Return);
    EXPECT_EQ(Caret(), std::make_pair(2, 3)) << "column 4 on a line of three";
    // The text still has its five lines, counting the empty one after the last line break: the
    // setter was enough to count the member as present, and no getter was added.
    EXPECT_EQ(editor->lines(), 5);
}

TEST_F(ClassDesignerTabsTest, ReadOnlyMembersInsertNothingAndTheCaretGoesToTheFirstLines) {
    shop->SetScript(QStringLiteral("a\nb\nc"));
    Show(shop, false, &TClassDesigner::tsScript);
    EXPECT_TRUE(designer->ScriptEditor->isReadOnly());
    // The list covers one member of each sort: the constructor, a command list, a field of the
    // class itself and a field of its base class.
    for (const auto& [member, line] : {std::pair{QStringLiteral("constructor()"), 0}, {QStringLiteral("commands"), 1},
                                       {QStringLiteral("title"), 1}, {QStringLiteral("code"), 1}}) {
        DoubleClick(member);
        EXPECT_EQ(designer->ScriptEditor->text(), QStringLiteral("a\nb\nc")) << member.toStdString();
        EXPECT_EQ(Caret().first, line) << member.toStdString();
    }
    EXPECT_FALSE(designer->ScriptModified());
}

// Leaving the tab and coming back must not load the stored script again, since that would throw
// away what was typed. Only a change of class does so.
TEST_F(ClassDesignerTabsTest, TheScriptIsLoadedOncePerClassAndItsEditsReachTheVerification) {
    shop->SetScript(QStringLiteral("class Shop {\n  get calc() { return 1; }\n}\n"));
    Show(shop, true, &TClassDesigner::tsScript);
    // Setting the text stands in for typing. It differs from the stored script, so a second load
    // would be noticed.
    designer->ScriptEditor->setText(QStringLiteral("typed"));
    designer->MainPageControl->SetActivePage(designer->tsFields);
    designer->MainPageControl->SetActivePage(designer->tsScript);
    EXPECT_EQ(designer->ScriptEditor->text(), QStringLiteral("typed")) << "kept across tab changes";
    // Another class: released, then set up again for it on the tab it opens on.
    designer->SetDataClass(base, false);
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsScript);
    EXPECT_TRUE(designer->ScriptEditor->text().isEmpty());
    EXPECT_FALSE(designer->ScriptModified());
    // The tree was rebuilt as well: item 0 is the constructor and item 1 is now the first member
    // of BASEC, where SHOP had title.
    EXPECT_EQ(designer->ScriptEditorOverrides->topLevelItem(1)->text(0), QStringLiteral("code"));
}

// ---------------------------------------------------------------------------------------------
// Security

TEST_F(ClassDesignerTabsTest, OverridingAllRightsListsTheAvailableOnesWithEditableLabelsAndSavesThem) {
    // Checking the box turns the rights the class offers into editable rows, and Security_Save
    // writes those rows into the designer's definition. The test goes through that path, builds
    // the page again from what was saved, and finally empties it.
    Show(shop, true, &TClassDesigner::tsSecurity);
    ASSERT_TRUE(designer->SecurityInitialized());
    // Without a box: the header row and the available rights, none of them saved, no "Full".
    EXPECT_TRUE(designer->RightsOverrides().empty());
    // These are attributes shown on the page, not override rows: with both boxes unchecked they
    // are there to look at, and RightsOverrides stays empty.
    const int rows = designer->RightsAttributes()->Count();
    EXPECT_GT(rows, 3);
    // A change made with setChecked sends the box's signal just as a click does, and that fills
    // the rows.
    designer->chkOverrideAllRights->setChecked(true);
    const QStringList codes = RowCodes();
    EXPECT_EQ(codes, (QStringList{"c", "w", "d", "f", "m", "o"}));
    EXPECT_FALSE(codes.contains(QStringLiteral("Full")));
    // A right that the class offers by itself can be given another label, but its code is fixed
    // and it has no delete button. Full is left out of the rows altogether.
    for (const TClassDesigner::TRightOverride& row : designer->RightsOverrides()) {
        EXPECT_FALSE(row.Name->GetReadOnly());
        EXPECT_TRUE(row.Right->GetReadOnly()) << "the class offers these anyway";
        EXPECT_FALSE(row.Button);
    }
    // Row 0 is the right with the code c, as the list of codes above shows, so the new label must
    // turn up at index 0 of the saved list.
    designer->RightsOverrides()[0].Name->SetValue(QStringLiteral("Make shops"));
    designer->Security_Save();
    const TRightInfos* own = designer->ClassDefinition()->Rights();
    ASSERT_EQ(own->Count(), 6);
    EXPECT_EQ(own->Get(0)->GetLabel(), QStringLiteral("Make shops"));
    EXPECT_EQ(own->Get(0)->GetRight(), QStringLiteral("c"));
    // A plain right is stored with its own code as the effective one; only a group has an
    // effective list that differs from its code.
    EXPECT_EQ(own->Get(0)->GetEffective(), QStringLiteral("c"));
    EXPECT_TRUE(designer->ClassDefinition()->IsModified());

    // The page built again from the definition: the saved list, a right of its own deletable.
    own = designer->ClassDefinition()->Rights();
    // The right is added to the definition directly, past the page, to have a saved right that the
    // class does not offer.
    const_cast<TRightInfos*>(own)->Add(QStringLiteral("Approve"), QStringLiteral("ap"));
    // The rows have to be dropped before the page is set up again, so that the new ones come from
    // the definition and not from the earlier state.
    designer->Security_Uninit();
    designer->Security_Init(shop);
    // Six saved rights and the added one make seven; the added one stands last, at index 6, and
    // can be deleted because its code is not among those offered.
    ASSERT_EQ(designer->RightsOverrides().size(), 7u);
    EXPECT_TRUE(designer->RightsOverrides()[6].Button) << "ap is not offered by default";
    EXPECT_FALSE(designer->RightsOverrides()[0].Button);

    // Unchecking both and saving empties both lists.
    designer->chkOverrideAllRights->setChecked(false);
    // The additional box was never checked in this test, so unchecking the other one leaves
    // neither on. A save then clears the seven stored rights instead of leaving them as they were.
    designer->Security_Save();
    EXPECT_EQ(designer->ClassDefinition()->Rights()->Count(), 0);
    EXPECT_EQ(designer->ClassDefinition()->RightsAdditional()->Count(), 0);
}

TEST_F(ClassDesignerTabsTest, AdditionalRightsComeBelowTheirCaptionAndOnlyCompleteRowsAreSaved) {
    // One right and one group: a group's code begins with a capital, and its effective rights are
    // a list, here ap and c.
    shop->GetDefinition()->RightsAdditional()->Add(QStringLiteral("Approve"), QStringLiteral("ap"));
    shop->GetDefinition()->RightsAdditional()->Add(QStringLiteral("Boss"), QStringLiteral("Boss"),
                                                   TRights(QStringLiteral("ap,c")));
    Show(shop, true, &TClassDesigner::tsSecurity);
    EXPECT_TRUE(designer->chkDefineAdditionalRights->isChecked()) << "loaded from the definition";
    // In this mode the rows hold the additional rights alone; the rights the class offers anyway
    // are not repeated among them.
    EXPECT_EQ(RowCodes(), (QStringList{"ap", "Boss"}));
    EXPECT_TRUE(designer->btnAddRight->isEnabled());

    // Checking one box unchecks the other; the additional rows give way to the override copy.
    designer->chkOverrideAllRights->setChecked(true);
    EXPECT_FALSE(designer->chkDefineAdditionalRights->isChecked());
    EXPECT_FALSE(RowCodes().contains(QStringLiteral("ap")));
    EXPECT_FALSE(designer->btnAddRight->isEnabled());
    // Switching back rebuilds the additional rows, ap first and Boss second. The steps below count
    // on that order when they take row 0.
    designer->chkDefineAdditionalRights->setChecked(true);
    EXPECT_FALSE(designer->chkOverrideAllRights->isChecked());
    IUIAttributes* rows = designer->RightsAttributes();
    bool caption = false;
    // The caption is one entry among the page's attributes, so it is looked for over the whole
    // list and not at a fixed place.
    for (int32_t i = 0; i < rows->Count(); ++i)
        caption = caption || rows->Get(i)->GetValue().AsString() == QLatin1String("Additional Rights");
    EXPECT_TRUE(caption);

    // A new row without a label and a deleted row are not saved.
    designer->btnAddRight_OnClick();
    // A new row is added at the end, so back() is the one just made. This one gets a code but no
    // label, which makes it incomplete.
    designer->RightsOverrides().back().Right->SetValue(QStringLiteral("x"));
    designer->btnAddRight_OnClick();
    designer->RightsOverrides().back().Right->SetValue(QStringLiteral("y"));
    designer->RightsOverrides().back().Name->SetValue(QStringLiteral("Why"));
    const int before = designer->RightsAttributes()->Count();
    // The handler finds the row by its button. Row 0 is ap, and its removal takes one entry out of
    // the page's attributes.
    designer->amRightsOverrideAttributeValueButton_onClick(designer->RightsOverrides()[0].Button.get());
    EXPECT_EQ(designer->RightsAttributes()->Count(), before - 1);
    designer->Security_Save();
    const TRightInfos* saved = designer->ClassDefinition()->RightsAdditional();
    // Of the rows ap, Boss, x and y the first was deleted and x has no label, so Boss and y are
    // left, in that order.
    ASSERT_EQ(saved->Count(), 2);
    EXPECT_EQ(saved->Get(0)->GetRight(), QStringLiteral("Boss"));
    // The expected value goes through TRights as well, so the check does not depend on the order
    // or form in which TRights writes its codes.
    EXPECT_EQ(saved->Get(0)->GetEffective(), TRights(QStringLiteral("ap,c")).ToString());
    EXPECT_EQ(saved->Get(1)->GetRight(), QStringLiteral("y"));
    // The override box was checked for a while, but nothing was saved in that time, so its six
    // copied rows left no trace in the definition.
    EXPECT_EQ(designer->ClassDefinition()->Rights()->Count(), 0);
}

TEST_F(ClassDesignerTabsTest, TypedCodesTakeTheirCaseAfterTheMessage) {
    Show(shop, true, &TClassDesigner::tsSecurity);
    designer->chkDefineAdditionalRights->setChecked(true);
    designer->btnAddRight_OnClick();
    designer->btnAddRightGroup_OnClick();
    // The rows are copied, but a copy refers to the same cells as the designer's own row, so a
    // value corrected by the handler can be read through it. Both lists start empty, which puts
    // the right at 0 and the group at 1.
    const TClassDesigner::TRightOverride right = designer->RightsOverrides()[0];
    const TClassDesigner::TRightOverride group = designer->RightsOverrides()[1];
    struct TCase {
        TRef<IUIAttribute> Cell;
        QString Typed, Message, Stored;
    };
    // The code of a right becomes all lower case. The code of a group gets a capital first letter
    // and lower case after it, so aDMIN turns into Admin and FULL into Full. A group's effective
    // list follows the rule for rights, and a label is left as typed. An empty message means that
    // no box may appear.
    const TCase cases[] = {
        {right.Right, "Abc", "Right value must be lowercase!", "abc"},
        {group.Right, "aDMIN", "Right Group value must start with cap!", "Admin"},
        {group.Right, "FULL", "Right Group value must start with cap!", "Full"},
        {group.Effective, "C,W", "Right value must be lowercase!", "c,w"},
        {right.Name, "Any Label", "", "Any Label"},
        {right.Right, "ok", "", "ok"},
    };
    for (const TCase& c : cases) {
        // The value is put into the cell first, because the handler corrects what the cell holds.
        // Its message box is answered with OK, and the texts that were asked come back for the
        // comparison.
        c.Cell->SetValue(c.Typed);
        const QStringList texts =
            AnswerModals([&] { designer->amRightsOverrideAttribute_OnValueChange(c.Cell.get(), c.Typed); }, {"OK"});
        EXPECT_EQ(texts, c.Message.isEmpty() ? QStringList() : QStringList{c.Message}) << c.Typed.toStdString();
        EXPECT_EQ(Text(c.Cell), c.Stored);
    }
}

// Covers two cases: a built page that is read-only, and a save while the page was not built at
// all.
TEST_F(ClassDesignerTabsTest, OutsideEditModeTheRightsCannotChange) {
    Show(shop, false, &TClassDesigner::tsSecurity);
    EXPECT_FALSE(designer->pnlSecurityTools->isEnabled());
    EXPECT_TRUE(designer->amRightsOverride->GetReadOnly());
    // An unbuilt page leaves the definition's lists as loaded.
    designer->MainPageControl->SetActivePage(designer->tsFields);
    // The class changes while the Fields tab is active, so the security page is not set up for
    // BASEC.
    designer->SetDataClass(base, false);
    EXPECT_FALSE(designer->SecurityInitialized());
    // Added after the change of class and not shown on any row. A save that wrote out the rows
    // regardless would replace the list with nothing and lose this right; the count of 1 shows
    // that an unbuilt page is skipped.
    designer->ClassDefinition()->Rights()->Add(QStringLiteral("Keep"), QStringLiteral("k"));
    designer->Security_Save();
    EXPECT_EQ(designer->ClassDefinition()->Rights()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// SQL

TEST_F(ClassDesignerTabsTest, TheLimitGoesIntoTheStatementUnlessItIsThereAlready) {
    // TOP and FIRST go directly after SELECT, or after DISTINCT where there is one, and LIMIT goes
    // to the end. A limit already in the statement wins even when its number differs, so TOP 5
    // stays when TOP 10 is asked for. An empty limit changes nothing.
    struct TCase {
        const char *Statement, *Limit, *Expected;
    };
    const TCase cases[] = {
        {"select distinct a from t", "TOP 10", "SELECT DISTINCT TOP 10 a from t"},
        {"select a from t", "TOP 10", "SELECT TOP 10 a from t"},
        {"SELECT TOP 5 a from t", "TOP 10", "SELECT TOP 5 a from t"},
        {"select distinct top 5 a from t", "TOP 10", "select distinct top 5 a from t"},
        {"select first 5 a from t", "FIRST 10", "select first 5 a from t"},
        {"select distinct first 5 a from t", "FIRST 10", "select distinct first 5 a from t"},
        {"select a from t", "FIRST 10", "SELECT FIRST 10 a from t"},
        {"select a from t limit 10", "LIMIT 10", "select a from t limit 10"},
        {"select a from t", "LIMIT 10", "select a from t LIMIT 10"},
        {"select a from t", "", "select a from t"},
    };
    // The comparison minds the case: a head that receives a limit is written again in capitals,
    // while a statement left alone keeps its own spelling.
    for (const TCase& c : cases)
        EXPECT_EQ(TClassDesignerSQL::ApplyLimit(QLatin1String(c.Statement), QLatin1String(c.Limit)),
                  QLatin1String(c.Expected))
            << c.Statement << " / " << c.Limit;
}

// Loading writes a separator line for each statement, and cutting splits at those lines and drops
// them. Each statement comes back with a line break at its end, even where the text had none:
// "update c" returns as "update c" with a break.
TEST_F(ClassDesignerTabsTest, StatementsLoadWithSeparatorsAndComeBackAsTheyWere) {
    const QStringList two{QStringLiteral("insert into t values (1)\n"), QStringLiteral("insert into t values (2)\n")};
    QsciScintilla editor;
    TClassDesignerUtils::LoadEditorLines(&editor, two);
    EXPECT_EQ(editor.lines(), 6);
    EXPECT_EQ(TClassDesignerSQL::CutStatements(editor.text()), two);
    // Saved and loaded again, the text stays the same.
    const QString first = editor.text();
    // The second load replaces the editor's text. If it added to it, or numbered the separators
    // differently, the two texts would not match.
    TClassDesignerUtils::LoadEditorLines(&editor, TClassDesignerSQL::CutStatements(first));
    EXPECT_EQ(editor.text(), first);
    // Separators in any case, blank statements left out, a statement of several lines kept whole.
    EXPECT_EQ(TClassDesignerSQL::CutStatements(QStringLiteral("update a\nset b = 1\n--sql 7 x\n\n--SQL 8\nupdate c")),
              (QStringList{"update a\nset b = 1\n", "update c\n"}));
    // An empty editor therefore stands for no statements, not for one empty statement.
    EXPECT_TRUE(TClassDesignerSQL::CutStatements(QString()).isEmpty());
}

// A collapsed column takes 5 and the expanded ones share the rest evenly in whole numbers: 95 / 3
// gives 31, 90 / 2 gives 45, and a single one gets 85. Because of the rounding the shares need not
// add up to 100.
TEST_F(ClassDesignerTabsTest, TheSQLColumnsShareTheWidthAndTheLastExpandedOneStays) {
    // The flag is set before the tab opens, as the SQL editors are usable only for a custom class.
    shop->SetFlags(DataClassFlags::CustomClass);
    Show(shop, true, &TClassDesigner::tsSQL);
    TClassDesignerSQL* frame = designer->SqlPanel();
    ASSERT_TRUE(frame);
    using C = TClassDesignerSQL;
    const auto shares = [frame] {
        return QList<int>{frame->ColumnShare(C::colSelect), frame->ColumnShare(C::colInsert),
                          frame->ColumnShare(C::colUpdate), frame->ColumnShare(C::colDelete)};
    };
    EXPECT_EQ(shares(), (QList<int>{25, 25, 25, 25}));
    frame->HeaderButtons[C::colSelect]->click();
    EXPECT_EQ(shares(), (QList<int>{5, 31, 31, 31}));
    EXPECT_EQ(frame->HeaderButtons[C::colSelect]->text(), QStringLiteral("+"));
    frame->HeaderButtons[C::colInsert]->click();
    EXPECT_EQ(shares(), (QList<int>{5, 5, 45, 45}));
    frame->HeaderButtons[C::colUpdate]->click();
    EXPECT_EQ(shares(), (QList<int>{5, 5, 5, 85}));
    // The other three are collapsed by now, so this click is ignored; otherwise no column would be
    // left to take the width.
    frame->HeaderButtons[C::colDelete]->click();
    EXPECT_EQ(shares(), (QList<int>{5, 5, 5, 85})) << "the last expanded column stays";
    // The default passed in is the opposite of the value expected, so a setting that was never
    // stored makes the check fail instead of passing by chance.
    EXPECT_FALSE(DesignerSettings()->ValueDefault(QStringLiteral("SQLs.Select.Expanded"), true).AsBoolean());
    EXPECT_FALSE(DesignerSettings()->ValueDefault(QStringLiteral("SQLs.Update.Expanded"), true).AsBoolean());
    EXPECT_TRUE(DesignerSettings()->ValueDefault(QStringLiteral("SQLs.Delete.Expanded"), false).AsBoolean());
    // A new frame reads them back.
    TClassDesignerSQL other;
    // This frame was made without a designer, so its state can come from nowhere but the stored
    // settings.
    EXPECT_FALSE(other.Expanded(C::colInsert));
    EXPECT_TRUE(other.Expanded(C::colDelete));
}

// The same frame is used for both classes, first for a custom one and then for one that is not.
// That checks the editing and also that the first class's texts do not stay behind for the second.
TEST_F(ClassDesignerTabsTest, ACustomClassEditsItsStatementsAndOtherClassesWriteNone) {
    shop->SetFlags(DataClassFlags::CustomClass);
    TClassDefinitionSQLs* sql = shop->GetDefinition()->GetSQL();
    sql->SetSelect(QStringLiteral("select * from SHOP"));
    sql->SetInsert({QStringLiteral("insert 1\n"), QStringLiteral("insert 2\n")});
    Show(shop, true, &TClassDesigner::tsSQL);
    TClassDesignerSQL* frame = designer->SqlPanel();
    EXPECT_TRUE(frame->sqlSelectEditor->isEnabled());
    EXPECT_FALSE(frame->sqlSelectEditor->isReadOnly());
    EXPECT_EQ(frame->sqlSelectEditor->text(), QStringLiteral("select * from SHOP"));
    EXPECT_EQ(frame->sqlInsertEditor->lines(), 6);
    EXPECT_FALSE(frame->Modified()) << "loading is no edit";
    // A separator comes at the caret's line with the next number.
    frame->sqlInsertEditor->setCursorPosition(5, 0);
    // The number follows from the separators in the text: 1 and 2 are there, so this one is 3.
    frame->sqlPopupMenu_InsertSQLSeparator_OnClick(frame->sqlInsertEditor);
    frame->sqlInsertEditor->append(QStringLiteral("insert 3\n"));
    EXPECT_EQ(frame->sqlInsertEditor->text(5), QStringLiteral("--SQL 3 (don't remove this separator line)\n"));
    EXPECT_TRUE(designer->IsModified());
    frame->SqlEditor_Save();
    // The separators are gone from the saved list, and the third statement is an entry of its own
    // because of the line inserted before it.
    EXPECT_EQ(designer->ClassDefinition()->GetSQL()->GetInsert(),
              (TStringDynArray{QStringLiteral("insert 1\n"), QStringLiteral("insert 2\n"), QStringLiteral("insert 3\n")}));
    EXPECT_EQ(designer->ClassDefinition()->GetSQL()->GetSelect(), QStringLiteral("select * from SHOP"));

    // Not custom: disabled, empty, and a save writes nothing.
    base->GetDefinition()->GetSQL()->SetSelect(QStringLiteral("select 1"));
    designer->SetDataClass(base, false);
    designer->MainPageControl->SetActivePage(designer->tsSQL);
    EXPECT_FALSE(frame->sqlSelectEditor->isEnabled());
    EXPECT_TRUE(frame->sqlSelectEditor->text().isEmpty());
    frame->sqlSelectEditor->setText(QStringLiteral("changed"));
    // A disabled editor still takes text from code, so the save itself has to check the class.
    // BASEC keeps its stored statement although the editor now holds another.
    frame->SqlEditor_Save();
    EXPECT_EQ(designer->ClassDefinition()->GetSQL()->GetSelect(), QStringLiteral("select 1"));
    // No primary storage: an empty combo, and the run does nothing.
    EXPECT_EQ(frame->sqlEditorRunStorageCombo->count(), 0);
    // With no storage in the combo there is nothing to run against, and the last statement stays
    // empty to show that no run was prepared.
    frame->sqlEditorRunButton->click();
    EXPECT_TRUE(frame->LastRunStatement().isEmpty());
    EXPECT_EQ(frame->sqlEditorRunLimitCombo->currentText(), QStringLiteral("FIRST 10"));
}

// The statements a transaction's query of a class hands back: the query's own texts where it
// carries them, as the server writes them, else one per table the query names ("select from" its
// tables, "insert into", "update", "delete from" each table of its writes).
class TStatementsQuery : public TQuery {
public:
    using TQuery::TQuery;
    // The query's own texts come first on purpose: if a reset passed the class's saved texts on to
    // the query, they would come back from here and show up in the editors, where the test would
    // notice them.
    TSQLs ReadSQLs() override {
        const TClassDefinitionSQLs* own = Sql();
        QStringList froms;
        for (int32_t i = 0; i < Froms()->Count(); ++i)
            froms << Froms()->Get(i)->Table();
        const auto each = [this](const TStringDynArray& AOwn, const QString& AVerb) {
            QStringList texts(AOwn.begin(), AOwn.end());
            for (int32_t i = 0; texts.isEmpty() && i < TableList()->Count(); ++i)
                texts << AVerb + TableList()->Item(i)->Table() + u'\n';
            return texts;
        };
        TSQLs sqls;
        // Without a text of its own the select lists the tables in the order of Froms, repeated
        // ones included, so a class joined twice is named twice.
        sqls.SelectSQL(own->GetSelect().isEmpty() ? QStringLiteral("select from ") + froms.join(QStringLiteral(", "))
                                                  : own->GetSelect());
        sqls.InsertSQLs(each(own->GetInsert(), QStringLiteral("insert into ")));
        sqls.UpdateSQLs(each(own->GetUpdate(), QStringLiteral("update ")));
        sqls.DeleteSQLs(each(own->GetDelete(), QStringLiteral("delete from ")));
        return sqls;
    }
};

// Differs from the session it derives from in the transactions it hands out, whose queries write
// their statements themselves, and in having no event dispatcher.
class TStatementsSession : public ClientRelationsTests::TQuerySession {
public:
    class TStatementsTransaction : public ClientRelationsTests::TQueryTransaction {
    public:
        using TQueryTransaction::TQueryTransaction;
        // The arguments go on unchanged, so the query is built from the storages, class and alias
        // that the caller asked for; only the type of the query is different.
        TRef<IQuery> Query(const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
                           bool ACheckSecurity) override {
            return TRef<IQuery>(new TStatementsQuery(nullptr, AStorages, ADataClass, AAlias, ACheckSecurity));
        }
    };
    // Each call makes a new transaction, but they all get the session's Calls, so the record of
    // calls stays in one place.
    TRef<ITransaction> AcquireTransaction() override { return TRef<ITransaction>(new TStatementsTransaction(&Calls, 8)); }
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { return {}; }
};

// SHOP as a custom class on one working storage, shown for editing with a client whose queries
// write their statements as above.
class ClassDesignerDefaultSQLTest : public ClassDesignerTabsTest {
public:
    void SetUp() override {
        // The member belongs to a base fixture and is replaced before that fixture's SetUp, so
        // that what is built there on the server already uses this session.
        server = TRef<ClientRelationsTests::TQuerySession>(new TStatementsSession());
        ClassDesignerTabsTest::SetUp();
        // The callback returns the same session each time it is asked, so the client and the
        // fixture work on one and the same.
        client = std::make_unique<TYRClient>([this] { return TRef<ISession>(server.get()); }, TErrorCallback());
        working->Items = {TRef<IStorage>(new ClientModelTests::TTestStorage(QStringLiteral("WORK"), TStorageType(u'W')))};
        // The storage is given both as the first argument and through the working list, so the
        // class has just this one to build its statements on.
        shop->SetStorages(working->Items.front().get(), working.get(), nullptr);
        shop->SetFlags(DataClassFlags::CustomClass);
        // The lookup names its class as the class list would have it.
        shop->GetFields()->ByName(QStringLiteral("PLACE"))->GetLookUp()->SetDataClassObject(static_cast<IDataClass*>(base));
        // Comes last, when the class already has its storage, its flag and its lookup class.
        designer->SetClient(client.get());
    }
    // The client is taken from the designer while both exist. The designer is then destroyed in
    // the base TearDown, and the client is freed after it, so the designer never holds a pointer
    // to a freed client.
    void TearDown() override {
        designer->SetClient(nullptr);
        ClassDesignerTabsTest::TearDown();
        client.reset();
    }
    // Each editor's statements joined by "|", in the order select, insert, update, delete.
    std::vector<std::string> Statements() {
        // Standard strings let a failed comparison print the statements as readable text, and
        // whole lists can be compared at once.
        std::vector<std::string> lists;
        for (QsciScintilla* editor : designer->SqlPanel()->Editors)
            lists.push_back(TClassDesignerSQL::CutStatements(editor->text()).join(u'|').toStdString());
        return lists;
    }
    std::unique_ptr<TYRClient> client;
    // Declared with its object at once; SetUp fills in the storage and hands the list to the
    // class.
    TRef<ClientModelTests::TTestStorages> working{new ClientModelTests::TTestStorages()};
};

TEST_F(ClassDesignerDefaultSQLTest, TheResetsWriteTheStatementsOfTheClassesTablesNotItsSavedTexts) {
    Show(shop, true, &TClassDesigner::tsSQL);
    TClassDesignerSQL* frame = designer->SqlPanel();
    ASSERT_TRUE(frame);
    // Clearing the editors first makes sure that what is read afterwards was written by this reset
    // and not left over from the one before. The editor passed in does not matter for a reset of
    // all four.
    const auto resetAll = [&] {
        frame->SqlEditor_Clear();
        AnswerModals([&] { frame->sqlPopupMenu_AllDefaultSQLs_OnClick(frame->sqlDeleteEditor); },
                     {QStringLiteral("Yes")});
        return Statements();
    };
    // Without texts of its own the class's defaults are built from its tables: the line's, base
    // first, then the lookup's.
    const std::vector<std::string> built = resetAll();
    // BASEC stands first as the base of SHOP and again at the end for the lookup PLACE. The line
    // break comes from cutting the statements, not from the query.
    EXPECT_EQ(built[0], "select from BASEC, SHOP, BASEC\n");
    // Starts at 1, as the select was compared exactly above.
    for (size_t c = 1; c < built.size(); ++c)
        EXPECT_FALSE(built[c].empty()) << "editor " << c;

    // Saved texts change none of them, one editor at a time or all four at once.
    TClassDefinitionSQLs* saved = shop->GetDefinition()->GetSQL();
    // SAVED is not a table of the class, so if the name turned up in an editor it could have come
    // only from these texts.
    saved->SetSelect(QStringLiteral("select * from SAVED"));
    saved->SetInsert({QStringLiteral("insert into SAVED\n")});
    saved->SetUpdate({QStringLiteral("update SAVED\n")});
    saved->SetDelete({QStringLiteral("delete from SAVED\n")});
    // A copy is needed because saved points to the live object: comparing that with itself after
    // the resets would prove nothing.
    TClassDefinitionSQLs kept;
    kept.Assign(saved);
    frame->SqlEditor_Clear();
    // The index serves as the place in Editors, in Statements and as the column number, so the
    // three must keep the same order: select, insert, update, delete.
    for (size_t c = 0; c < built.size(); ++c) {
        const QStringList asked = AnswerModals([&] { frame->sqlPopupMenu_DefaultSQL_OnClick(frame->Editors[c]); },
                                               {QStringLiteral("Yes")});
        EXPECT_EQ(asked, QStringList{QStringLiteral("Reset data class SQL to default?")});
        EXPECT_EQ(Statements()[c], built[c]) << "editor " << c;
        // A reset counts as an edit of that column; without it the new statements would not be
        // seen as a change to save.
        EXPECT_TRUE(frame->EditorModified(TClassDesignerSQL::TColumn(c)));
    }
    // Resetting all four at once must give the same as the four single resets, still with the
    // saved texts in place.
    EXPECT_EQ(resetAll(), built);
    // The class keeps its own texts: only the editors changed.
    EXPECT_EQ(saved->GetSelect(), kept.GetSelect());
    EXPECT_EQ(saved->GetInsert(), kept.GetInsert());
    EXPECT_EQ(saved->GetUpdate(), kept.GetUpdate());
    EXPECT_EQ(saved->GetDelete(), kept.GetDelete());
}

// ---------------------------------------------------------------------------------------------
// DDL

TEST_F(ClassDesignerTabsTest, TheDDLColumnsAndAMemoryClassLeavingBothSidesEmpty) {
    shop->SetFlags(DataClassFlags::MemoryClass);
    designer->SetDataClass(shop, false);
    // The set-up is called directly and the tab is not opened, so the checks below see what it
    // does by itself.
    designer->DdlEditor_Init();
    TClassDesignerDDL* frame = designer->DdlPanel();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->ddlCreateStorages->count(), 0);
    EXPECT_EQ(frame->ddlAlterStorages->count(), 0);
    EXPECT_TRUE(frame->ddlCreateEditor->text().isEmpty());
    // No DDL was asked for, so the empty editors are not the result of a request that came back
    // with nothing.
    EXPECT_EQ(frame->DDLRequests(), 0);
    EXPECT_FALSE(frame->DdlEditors_Initialized()) << "a memory class has nothing to set up";
    EXPECT_TRUE(frame->ddlAlterIgnoreMismatch->isChecked());
    EXPECT_TRUE(frame->ddlAlterIgnoreConstraints->isChecked());
    // isHidden tells whether the button itself was hidden. A check of isVisible would also be
    // false merely because a parent is not showing.
    EXPECT_TRUE(frame->btnAlterDDLRun->isHidden());

    using C = TClassDesignerDDL;
    // Both columns start expanded with half the width each. A collapsed one takes 10 here, not 5
    // as in the SQL frame, and leaves 90 to the other.
    EXPECT_EQ(frame->ColumnShare(C::colCreate), 50);
    frame->btnAlterDDLHeader->click();
    EXPECT_EQ(frame->ColumnShare(C::colCreate), 90);
    EXPECT_EQ(frame->ColumnShare(C::colAlter), 10);
    EXPECT_EQ(frame->btnAlterDDLHeader->text(), QStringLiteral("+"));
    // Collapsing the create column too expands the alter one.
    frame->btnCreateDDLHeader->click();
    // One column has to stay open, but the rule differs from the SQL frame: there the last click
    // is ignored, while here the click counts and the other column opens in its place.
    EXPECT_FALSE(frame->Expanded(C::colCreate));
    EXPECT_TRUE(frame->Expanded(C::colAlter));
    EXPECT_EQ(frame->ColumnShare(C::colAlter), 90);
    EXPECT_FALSE(DesignerSettings()->ValueDefault(QStringLiteral("DDL.Create.Expanded"), true).AsBoolean());
    // The box was checked from the start, so one click turns it off, and the choice is stored at
    // once.
    frame->ddlAlterIgnoreConstraints->click();
    EXPECT_FALSE(DesignerSettings()->ValueDefault(QStringLiteral("DDL.IgnoreConstraints"), true).AsBoolean());
}

// ---------------------------------------------------------------------------------------------
// Find

TEST_F(ClassDesignerTabsTest, AStoredValueGivesItsTextAndEmptyValuesNone) {
    // Values without content must give no text, so that a search cannot stop at a cell that looks
    // empty. For dates this holds for day 0 and for the far negative day.
    struct TCase {
        TVariant Value;
        QString Text;
    };
    const TCase cases[] = {
        {TVariant(), QString()},
        {TVariant::Null(), QString()},
        {TVariant(QStringLiteral("abc")), QStringLiteral("abc")},
        {TVariant(int32_t(42)), QStringLiteral("42")},
        {TVariant::FromDate(-700000), QString()},
        {TVariant::FromDate(0), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TClassDesigner::FindCellText(c.Value), c.Text) << c.Text.toStdString();
    // An ordinary date is checked only for having some text, which leaves its format open.
    EXPECT_FALSE(TClassDesigner::FindCellText(TVariant::FromDate(45000)).isEmpty());
}

// Covers the round trip past the end of the list, a match inside a collapsed lookup, a search
// backwards and a search without a match.
TEST_F(ClassDesignerTabsTest, TheFieldListIsSearchedFromTheFocusedCellRoundToItself) {
    Show(shop, false, &TClassDesigner::tsFields);
    QTreeView* tree = designer->tlFields;
    TClassFieldsModel* model = designer->FieldsModel;
    // With the focus on the last cell a search for its own text finds it in the second run.
    TClassFieldsModel::TNode* place = model->FindNode(TClassFieldsModel::colName, QStringLiteral("PLACE"));
    ASSERT_TRUE(place);
    // The last child of PLACE is the lookup's CITY, and PLACE is the last field, so this is the
    // last row of the whole list.
    TClassFieldsModel::TNode* city = place->Children.back().get();
    tree->setCurrentIndex(model->IndexOf(city, TClassFieldsModel::colDataType));
    const QString lastText = model->CellText(city, TClassFieldsModel::colDataType);
    tree->collapseAll();
    // The fields share one data type, so the text occurs in many rows. Starting from the last row,
    // the search goes on at the top and stops at the first of them, the inherited CODE.
    EXPECT_TRUE(designer->Fields_FindNext(lastText, true));
    EXPECT_EQ(tree->currentIndex(), model->IndexOf(model->FindNode(TClassFieldsModel::colName, QStringLiteral("CODE")),
                                                   TClassFieldsModel::colDataType))
        << "the first cell of that text from the top";
    // A match under a collapsed lookup expands it and focuses the child row.
    tree->collapseAll();
    // NOJS comes directly before PLACE, so the search has to move on into a lookup that is closed
    // at this point.
    tree->setCurrentIndex(model->IndexOf(model->FindNode(TClassFieldsModel::colName, QStringLiteral("NOJS"))));
    const QString cityJS = model->CellText(city, TClassFieldsModel::colJSName);
    EXPECT_TRUE(designer->Fields_FindNext(cityJS, true));
    EXPECT_EQ(model->NodeOf(tree->currentIndex()), city);
    EXPECT_EQ(tree->currentIndex().column(), int(TClassFieldsModel::colJSName));
    // The search has to open the lookup itself, as collapseAll closed it above; otherwise the
    // focused row would be out of sight.
    EXPECT_TRUE(tree->isExpanded(model->IndexOf(place)));
    // With case, the same text in other case is passed over; without, it is found.
    EXPECT_FALSE(designer->Fields_FindNext(cityJS.toUpper(), true));
    EXPECT_TRUE(designer->Fields_FindNext(cityJS.toUpper(), false));
    // Backwards without focus starts at the last cell of the last row.
    tree->setCurrentIndex(QModelIndex());
    // BASEC has a CITY too, further up. Coming from the bottom the lookup's one is met first,
    // which shows where the search began.
    EXPECT_TRUE(designer->Fields_FindPrev(model->CellText(city, TClassFieldsModel::colName), true));
    EXPECT_EQ(model->NodeOf(tree->currentIndex()), city);
    // A text that is nowhere ends the search after one round with false, and it does not go on for
    // ever.
    EXPECT_FALSE(designer->Fields_FindNext(QStringLiteral("nothing like it"), false));
}

TEST_F(ClassDesignerTabsTest, TheIndexListIsSearchedByRowsAndVisibleColumns) {
    // The two indices are chosen so that title occurs in the name and the fields of the first, but
    // only in the fields of the second.
    for (const auto& [name, fields] : {std::pair{QStringLiteral("IX_SHOP_TITLE"), QStringLiteral("TITLE")},
                                       {QStringLiteral("IX_SHOP_TOTAL"), QStringLiteral("TOTAL,TITLE")}}) {
        TClassIndex* index = shop->GetDefinition()->GetIndices()->Add();
        index->SetName(name);
        index->SetFieldsText(fields);
    }
    Show(shop, false, &TClassDesigner::tsIndices);
    QTableView* view = designer->gIndicesView;
    EXPECT_FALSE(designer->Indices_FindPrev(QStringLiteral("zzz"), false));
    // With no current cell the search downwards starts at the first row.
    view->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(designer->Indices_FindNext(QStringLiteral("title"), false));
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(view->currentIndex().column(), int(TClassIndicesModel::colName));
    // Each call goes on behind the cell found last: the name in row 0, then the fields in row 0,
    // then the fields in row 1, because the name IX_SHOP_TOTAL does not contain the text.
    EXPECT_TRUE(designer->Indices_FindNext(QStringLiteral("title"), false));
    EXPECT_EQ(view->currentIndex().column(), int(TClassIndicesModel::colFields));
    EXPECT_TRUE(designer->Indices_FindNext(QStringLiteral("title"), false));
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), int(TClassIndicesModel::colFields));
    // The focused cell, "TOTAL,TITLE", contains the text itself but is not taken again; going
    // back, the next match is the name in the same row.
    EXPECT_TRUE(designer->Indices_FindPrev(QStringLiteral("TOTAL"), true));
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), int(TClassIndicesModel::colName));
}

TEST_F(ClassDesignerTabsTest, TheFindDialogSearchesTheActiveTabAndKeepsItsText) {
    shop->SetScript(QStringLiteral("one\ntwo\nthree two\n"));
    shop->SetFlags(DataClassFlags::CustomClass);
    shop->GetDefinition()->GetSQL()->SetSelect(QStringLiteral("select two"));
    Show(shop, false, &TClassDesigner::tsScript);
    QsciScintilla* editor = designer->ScriptEditor;
    editor->setCursorPosition(0, 0);
    // Gives the caret of any editor, since the test looks at both the script editor and the select
    // editor.
    const auto line = [](QsciScintilla* AEditor) {
        int at = 0, index = 0;
        AEditor->getCursorPosition(&at, &index);
        return std::make_pair(at, index);
    };
    // Any question about going on from the other end is answered "No" and counted.
    QStringList asked;
    const auto run = [&](const std::function<void()>& ACall) { asked << AnswerEach(ACall, {QStringLiteral("No")}); };
    run([&] { QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier); });
    // Read after the shortcut, which opens the dialog; the check that follows covers both the
    // pointer and its visibility.
    TClassDesignerFindDialog* dialog = designer->FindDialog;
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(dialog->Down());
    dialog->edFindText->setText(QStringLiteral("two"));
    run([&] { dialog->btnFindNext->click(); });
    EXPECT_EQ(line(editor).first, 1);
    // The text is stored when a search runs, and this is what the dialog is filled from when it
    // opens again.
    EXPECT_EQ(DesignerSettings()->ValueDefault(QStringLiteral("FindText"), QString()).AsString(), QStringLiteral("two"));
    // F3 again downwards; Shift+F3 turns the direction up.
    run([&] { QTest::keyClick(editor, Qt::Key_F3); });
    EXPECT_EQ(line(editor).first, 2);
    run([&] { QTest::keyClick(editor, Qt::Key_F3, Qt::ShiftModifier); });
    // The shortcut changes the direction in the dialog itself, so a later search from its button
    // would go up as well.
    EXPECT_FALSE(dialog->Down());
    EXPECT_EQ(line(editor).first, 1);
    // Each of the three searches had a match ahead of it, so the question about going on from the
    // other end never came up.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    // Opening again sets the direction down and the stored text.
    dialog->edFindText->clear();
    // The field was cleared and the direction was up, so both values seen below must have been set
    // by opening the dialog again.
    designer->ShowFindDialog();
    EXPECT_TRUE(dialog->Down());
    EXPECT_EQ(dialog->FindText(), QStringLiteral("two"));
    // On the SQL tab without a focused editor nothing is searched.
    designer->MainPageControl->SetActivePage(designer->tsSQL);
    // Moves the focus away from the SQL editors. The dialog searches the focused one, and here
    // there is none to choose.
    designer->tlFields->setFocus();
    designer->ShowFindDialog();
    EXPECT_EQ(designer->SQLEditorForFindDialog(), nullptr);
    QsciScintilla* select = designer->SqlPanel()->sqlSelectEditor;
    select->setCursorPosition(0, 0);
    run([&] { designer->FindDialog_OnFind(); });
    // The text "select two" does contain the word searched for, so a search of this editor would
    // have moved the caret from the start.
    EXPECT_EQ(line(select), std::make_pair(0, 0));
    dialog->close();
}

} // namespace
} // namespace ClassDesignerTests
