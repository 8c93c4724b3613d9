// The class designer's Fields tab menus over data classes made in memory: copying fields to the
// clipboard and pasting them back, moving fields among their siblings, the "NOW" default, the
// ".field" and ".fields" files, the question before a column is dropped or rebuilt, and the
// build from a table of a schema.
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/tests/ClientRelationsTestSupport.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Query.Schema.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

namespace ClassDesignerTests {
namespace {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

// Triggers the class designer's field menu actions on small data classes built from XML text, then
// reads back the class definition, the focused row, the clipboard and the files. SetUp makes fresh
// classes and a shown designer for the test; Show then puts one class on the Fields tab, in edit
// mode or not, and Focus picks the row that the next action works on. Names and FocusedName ask
// the designer for its present class, so they need a Show before them. Questions are answered
// through AnswerModals, whose returned texts also prove that nothing was asked when the list is
// empty.
QString Field(int AIndex, const QString& AName, const QString& AType, const QString& AMore = {}) {
    return FieldXml(AIndex, AName, AName, AName.toLower(), AType, 50, AMore);
}

// BASEC (CODE, CITY) under ORDER (AMOUNT, ODATE a date, PLACE a lookup of BASEC listing CODE, CITY);
// OTHER (AMOUNT) on its own.
class ClassDesignerTransferTest : public RelationFixture {
public:
    // BASEC comes before ORDER, which names it twice: as its base class and as the data class of
    // PLACE's lookup. The designer is made last, when the classes it will show exist.
    void SetUp() override {
        RelationFixture::SetUp();
        Make(QStringLiteral("BASEC"), QString(),
             Field(0, QStringLiteral("CODE"), QStringLiteral("VarString")) +
                 Field(1, QStringLiteral("CITY"), QStringLiteral("VarString")));
        // The fields nested in PLACE are numbered from 0 again, because a lookup's list is a field
        // list of its own; moving and copying rely on that separation.
        order = Make(QStringLiteral("ORDER"), QStringLiteral("BASEC"),
                     Field(0, QStringLiteral("AMOUNT"), QStringLiteral("VarString")) +
                         Field(1, QStringLiteral("ODATE"), QStringLiteral("Date")) +
                         Field(2, QStringLiteral("PLACE"), QStringLiteral("VarString"),
                               QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>BASEC</dataClass><type>list</type>"
                                              "<keyField>ID</keyField><fields>") +
                                   Field(0, QStringLiteral("CODE"), QStringLiteral("VarString")) +
                                   Field(1, QStringLiteral("CITY"), QStringLiteral("VarString")) +
                                   QStringLiteral("</fields></lookUp>")));
        other = Make(QStringLiteral("OTHER"), QString(), Field(0, QStringLiteral("AMOUNT"), QStringLiteral("VarString")));
        designer = ShownDesigner();
    }
    // Takes things down in the reverse order of SetUp: the designer, which still shows one of the
    // classes, goes before the references to them, and the fixture goes last.
    void TearDown() override {
        designer.reset();
        extra.clear();
        RelationFixture::TearDown();
    }
    // The definition's second argument is the lower-cased name, so ORDER gets "order". The schema
    // test names its table that way to have it matched to the class.
    TDataClass* Make(const QString& AName, const QString& ABase, const QString& AFields) {
        return MakeListedClass(*this, extra, u'x', AName, ABase, 0, Definition(AName, AName.toLower(), AFields));
    }
    void Show(TDataClass* AClass, bool AEditing) {
        // Marking the class as new is what puts it in edit mode, and it happens before the
        // designer takes the class. With AEditing false the status is left alone, not reset.
        if (AEditing) AClass->SetStatus(usNew);
        designer->SetDataClass(AClass, false);
        designer->MainPageControl->SetActivePage(designer->tsFields);
    }
    // Focuses the row of a field by its name. The assertion returns from this helper alone, so
    // after an unknown name the calling test runs on with the earlier focus. CODE and CITY also
    // exist in PLACE's list; for CITY the row found is the base class's.
    void Focus(const QString& AName) {
        TClassFieldsModel::TNode* node = designer->FindFieldNode(AName);
        ASSERT_TRUE(node) << AName.toStdString();
        designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(node));
        // As when a menu opens: the items' states follow the focused row.
        designer->UpdateUI();
    }
    // The own fields' names, or a lookup's list fields' names.
    QStringList Names(const QString& ALookup = {}) {
        // Fields of the base class are not in this list: ORDER gives AMOUNT, ODATE, PLACE, without
        // BASEC's CODE and CITY.
        TClassFields* fields = designer->ClassDefinition()->GetFields();
        // ALookup has to name an own field with a lookup, since both results are used without a
        // check.
        if (!ALookup.isEmpty()) fields = fields->ByName(ALookup)->GetLookUp()->GetFields();
        QStringList names;
        for (TClassField* field : *fields)
            names << field->GetName();
        return names;
    }
    // With no field focused, such as on a header row, this gives an empty string, so a comparison
    // fails with a readable message and not with a null access.
    QString FocusedName() {
        TClassField* field = designer->GetFocusedField();
        return field ? field->GetName() : QString();
    }

    TDataClass *order = nullptr, *other = nullptr;
    // Filled by MakeListedClass and emptied in TearDown after the designer is gone; order and
    // other are plain pointers that must not be used past that point.
    std::vector<TRef<TDataClass>> extra;
    std::unique_ptr<TClassDesigner> designer;
};

TEST_F(ClassDesignerTransferTest, CopyFieldThenPasteAddsItUnderAUniqueNameAtTheEnd) {
    Show(order, true);
    Focus(QStringLiteral("AMOUNT"));
    designer->FieldsPopup_Copy->trigger();
    const QString copied = QApplication::clipboard()->text();
    // The marker has to stand at the very start, because Paste looks for it there before it asks
    // anything.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("##FIELD##{"))) << copied.toStdString();
    // A single field ends without a line break, unlike the text of Copy All, which closes its last
    // field with one.
    EXPECT_FALSE(copied.endsWith(QStringLiteral("\r\n")));

    QStringList captions;
    // Answering No has to leave the list at its three fields; the same clipboard text is then
    // pasted with Yes.
    EXPECT_EQ(AnswerModals([&] { designer->FieldsPopup_Paste->trigger(); }, {QStringLiteral("No")}, &captions),
              QStringList{QStringLiteral("Paste fields from clipbord?")});
    EXPECT_EQ(captions, QStringList{QStringLiteral("Yes|No")});
    EXPECT_EQ(Names().size(), 3);

    AnswerModals([&] { designer->FieldsPopup_Paste->trigger(); }, {QStringLiteral("Yes")});
    // The name AMOUNT is taken, so the copy becomes AMOUNT1. It goes to the end of the list and
    // not beside the field it was copied from.
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE", "PLACE", "AMOUNT1"}));
    EXPECT_EQ(FocusedName(), QStringLiteral("AMOUNT1"));
    // The details panel must have followed the focus to the pasted field, or later edits there
    // would go to another one.
    EXPECT_EQ(designer->ShownField(), designer->GetFocusedField());
    EXPECT_TRUE(designer->IsModified());
}

TEST_F(ClassDesignerTransferTest, CopyAllFieldsPastesEveryFieldInOrderIntoAnotherClass) {
    // Copying works on a class that is not being edited; the target class below is the one that
    // needs edit mode.
    Show(order, false);
    designer->FieldsPopup_CopyAll->trigger();
    const QString copied = QApplication::clipboard()->text();
    // Three markers for ORDER's three own fields: the inherited CODE and CITY are not copied.
    EXPECT_EQ(copied.count(QStringLiteral("##FIELD##")), 3);
    EXPECT_TRUE(copied.endsWith(QStringLiteral("}\r\n")));

    Show(other, true);
    AnswerModals([&] { designer->FieldsPopup_Paste->trigger(); }, {QStringLiteral("Yes")});
    // OTHER already has an AMOUNT, so the pasted one is renamed to AMOUNT1, while ODATE and PLACE
    // are free and keep their names.
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "AMOUNT1", "ODATE", "PLACE"}));
    // The lookup arrives with its list fields.
    EXPECT_EQ(Names(QStringLiteral("PLACE")), (QStringList{"CODE", "CITY"}));
    // After several fields are pasted the focus rests on the last of them.
    EXPECT_EQ(FocusedName(), QStringLiteral("PLACE"));

    // A text that does not begin with the marker pastes nothing and asks nothing; Ctrl+V pastes.
    QApplication::clipboard()->setText(u' ' + copied);
    EXPECT_TRUE(AnswerModals([&] { designer->FieldsPopup_Paste->trigger(); }, {}).isEmpty());
    EXPECT_EQ(Names().size(), 4);
    // Sections 0 to 1 are the empty text before the first marker and the first field, joined again
    // by the marker. The clipboard thus holds AMOUNT alone, still with its marker in front.
    QApplication::clipboard()->setText(copied.section(QStringLiteral("##FIELD##"), 0, 1));
    // The key press is handled by the field tree, so the tree gets the focus first.
    designer->tlFields->setFocus();
    AnswerModals([&] { QTest::keyClick(designer->tlFields, Qt::Key_V, Qt::ControlModifier); },
                 {QStringLiteral("Yes")});
    // AMOUNT and AMOUNT1 are both taken by now, so the next free number is 2.
    EXPECT_EQ(Names().last(), QStringLiteral("AMOUNT2"));
}

TEST_F(ClassDesignerTransferTest, PasteAndImportNeedEditMode) {
    Show(order, false);
    Focus(QStringLiteral("AMOUNT"));
    designer->FieldsPopup_Copy->trigger();
    // The handler is called directly because triggering a disabled action does nothing; this way
    // the handler's own refusal is tested. It stays silent, while the two imports below raise an
    // error.
    EXPECT_TRUE(AnswerModals([&] { designer->OnFieldsPopup_PasteClick(); }, {}).isEmpty());
    EXPECT_EQ(Names().size(), 3);
    // Paste and Drop are disabled and Copy stays enabled, since copying changes nothing in the
    // class.
    EXPECT_FALSE(designer->FieldsPopup_Paste->isEnabled());
    EXPECT_TRUE(designer->FieldsPopup_Copy->isEnabled());
    EXPECT_FALSE(designer->FieldsPopup_Drop->isEnabled());
    // No file dialog is answered here, so the error has to come before one would open.
    for (const auto& [call, message] :
         std::vector<std::pair<std::function<void()>, QString>>{
             {[&] { designer->OnFieldsPopup_ImportFieldClick(); },
              QStringLiteral("Field import is not allowed if class is NOT in editing mode!")},
             {[&] { designer->OnFieldsPopup_ImportFieldsClick(); },
              QStringLiteral("Fields import is not allowed if class is NOT in editing mode!")}}) {
        try {
            call();
            // Reached when the call returns normally, which counts as a failure, as the import
            // should have been refused.
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const std::exception& e) {
            EXPECT_EQ(TClassDesigner::ErrorText(e), message);
        }
    }
}

TEST_F(ClassDesignerTransferTest, MovingStaysAmongSiblingsAndKeepsExpandedRowsAndFocus) {
    Show(order, true);
    struct TCase {
        QString Field;
        bool Up;
        QStringList Own, List;
    };
    // Expected orders shared by the cases: the own fields, and PLACE's list, which must not change
    // while own fields move.
    const QStringList start{"AMOUNT", "ODATE", "PLACE"}, list{"CODE", "CITY"};
    const std::vector<TCase> cases{
        // The first own field stays under the base header; the last one stays last.
        {QStringLiteral("AMOUNT"), true, start, list},
        {QStringLiteral("PLACE"), false, start, list},
        {QStringLiteral("AMOUNT"), false, {"ODATE", "AMOUNT", "PLACE"}, list},
        {QStringLiteral("AMOUNT"), true, start, list},
    };
    // The cases run one after another on the same class: the third moves AMOUNT below ODATE and
    // the fourth moves it back, so the key test further down starts from the original order.
    for (const TCase& c : cases) {
        Focus(c.Field);
        (c.Up ? designer->FieldsPopup_MoveUp : designer->FieldsPopup_MoveDown)->trigger();
        EXPECT_EQ(Names(), c.Own) << c.Field.toStdString() << c.Up;
        EXPECT_EQ(Names(QStringLiteral("PLACE")), c.List);
        // The focus has to travel with the moved field, so that the same command can be repeated
        // on it.
        EXPECT_EQ(FocusedName(), c.Field);
    }
    // A lookup's list field moves within the lookup only, by the keys too; PLACE stays expanded.
    designer->tlFields->expand(designer->FieldsModel->IndexOf(designer->FindFieldNode(QStringLiteral("PLACE"))));
    TClassFieldsModel::TNode* place = designer->FindFieldNode(QStringLiteral("PLACE"));
    // The row is taken as PLACE's second child, CITY, because a search for the name CITY finds the
    // base class's field.
    designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(place->Children[1].get()));
    designer->tlFields->setFocus();
    QTest::keyClick(designer->tlFields, Qt::Key_Up, Qt::ControlModifier);
    // CITY stood at index 1, so one step up puts it before CODE; the own fields must not notice.
    EXPECT_EQ(Names(QStringLiteral("PLACE")), (QStringList{"CITY", "CODE"}));
    EXPECT_EQ(Names(), start);
    EXPECT_EQ(FocusedName(), QStringLiteral("CITY"));
    // PLACE's node is looked up again and not taken from place, so the check does not depend on
    // the old node outliving the move.
    EXPECT_TRUE(designer->tlFields->isExpanded(
        designer->FieldsModel->IndexOf(designer->FindFieldNode(QStringLiteral("PLACE")))));
    // A base-class field is read-only: it does not move, and the buttons are hidden.
    Focus(QStringLiteral("CITY"));
    ASSERT_TRUE(designer->GetFocusedFieldReadOnly());
    designer->UpdateUI();
    EXPECT_FALSE(designer->FieldsPopup_MoveUp->isEnabled());
    // isHidden tells the button's own state, whereas isVisible would also be false whenever a
    // parent is not shown.
    EXPECT_TRUE(designer->btnFieldUp->isHidden());
    // Triggering the move on an inherited field must leave ORDER's own order alone.
    designer->FieldsPopup_MoveDown->trigger();
    EXPECT_EQ(Names(), start);
}

TEST_F(ClassDesignerTransferTest, NowDefaultShowsOnlyOnTheDefaultRowOfADateField) {
    Show(order, true);
    struct TCase {
        QString Field;
        TFieldRow Row;
        bool Visible;
    };
    // Two of the conditions are varied one at a time: the right field on the wrong row, then the
    // right row on a field that is not a date.
    for (const TCase& c : std::vector<TCase>{{QStringLiteral("ODATE"), TFieldRow::DefaultValue, true},
                                             {QStringLiteral("ODATE"), TFieldRow::Label, false},
                                             {QStringLiteral("AMOUNT"), TFieldRow::DefaultValue, false}}) {
        Focus(c.Field);
        designer->vgFields->FocusRow(c.Row);
        // Works out the item's visibility as the menu's opening would, from the field and row
        // focused just before, so it has to follow both calls.
        designer->PopupMenuFieldPopup();
        EXPECT_EQ(designer->FieldDetailsPopupMenuSetDateTimeNow->isVisible(), c.Visible) << c.Field.toStdString();
    }
    Focus(QStringLiteral("AMOUNT"));
    designer->FieldDetailsPopupMenuSetDateTimeNow->trigger();
    // On a text field the action must leave the default value empty, even when it is triggered
    // directly.
    EXPECT_TRUE(designer->GetFocusedField()->GetDefaultValue().IsEmpty());
    Focus(QStringLiteral("ODATE"));
    designer->FieldDetailsPopupMenuSetDateTimeNow->trigger();
    // The word NOW itself is stored as the default, not the date and time of the moment.
    EXPECT_EQ(designer->GetFocusedField()->GetDefaultValue().AsString(), QStringLiteral("NOW"));
}


TEST_F(ClassDesignerTransferTest, FieldFilesRoundTripInPlace) {
    QTemporaryDir dir;
    Show(order, true);
    Focus(QStringLiteral("AMOUNT"));
    const QString one = dir.filePath(QStringLiteral("one.field")), all = dir.filePath(QStringLiteral("all.fields"));
    // The answer joins the dialog's title, the suggested file name and the filter. The name is
    // built from class and field, here ORDER.AMOUNT.field; the list of fields uses the class name
    // alone.
    EXPECT_EQ(AnswerFileDialog([&] { designer->FieldsPopup_ExportField->trigger(); }, one),
              QStringLiteral("Save .field definition file...|ORDER.AMOUNT.field|Field (*.field)"));
    EXPECT_EQ(AnswerFileDialog([&] { designer->FieldsPopup_ExportFields->trigger(); }, all),
              QStringLiteral("Save .fields definition file...|ORDER.fields|Fields (*.fields)"));
    QFile written(one);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file begins with the field's brace: the marker that leads the clipboard text is not
    // written to files.
    EXPECT_TRUE(written.readAll().startsWith("{"));

    // A ".field" read into another focused field keeps that field's place and takes the file's name.
    Focus(QStringLiteral("PLACE"));
    AnswerFileDialog([&] { designer->FieldsPopup_ImportField->trigger(); }, one);
    // PLACE was third and its replacement stays third. Unlike Paste, the import does not make the
    // name unique, so AMOUNT is there twice.
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE", "AMOUNT"}));
    EXPECT_EQ(designer->ClassDefinition()->GetFields()->Get(2)->DataType(), dtVarString);
    EXPECT_EQ(FocusedName(), QStringLiteral("AMOUNT"));

    // The ".fields" file brings the whole list back; an empty one leaves it as it is.
    AnswerFileDialog([&] { designer->FieldsPopup_ImportFields->trigger(); }, all);
    // Importing the list replaces the fields and does not append to them: there are three names,
    // not six. The file was written before PLACE was overwritten, so PLACE returns with its
    // lookup.
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE", "PLACE"}));
    EXPECT_EQ(Names(QStringLiteral("PLACE")), (QStringList{"CODE", "CITY"}));
    const QString empty = dir.filePath(QStringLiteral("empty.fields"));
    // Opening for writing creates a file of zero bytes, and the temporary closes it at the end of
    // the statement, before the import reads it.
    QFile(empty).open(QIODevice::WriteOnly);
    AnswerFileDialog([&] { designer->FieldsPopup_ImportFields->trigger(); }, empty);
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE", "PLACE"}));
    // The tree is checked besides the definition, because an import that reads nothing must not
    // leave the rows cleared either.
    EXPECT_TRUE(designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("PLACE")));
}

TEST_F(ClassDesignerTransferTest, DropAndRebuildAskFirstAndAlterDoesNot) {
    Show(order, true);
    Focus(QStringLiteral("AMOUNT"));
    QStringList captions;
    // Both questions are answered No, so the test checks the warning and does not go on to touch a
    // column.
    EXPECT_EQ(AnswerModals([&] { designer->FieldsPopup_Drop->trigger(); }, {QStringLiteral("No")}, &captions),
              QStringList{QStringLiteral("Drop field AMOUNT in all storages of data class ORDER?\n"
                                         "The column's data will be lost.")});
    EXPECT_EQ(AnswerModals([&] { designer->FieldsPopup_Rebuild->trigger(); }, {QStringLiteral("No")}, &captions),
              QStringList{QStringLiteral("Rebuild field AMOUNT in all storages of data class ORDER?\n"
                                         "The column's data will be lost.")});
    // AnswerModals appends the button captions, so after two calls the list holds one entry for
    // each question.
    EXPECT_EQ(captions, (QStringList{"Yes|No", "Yes|No"}));
    EXPECT_TRUE(AnswerModals([&] { designer->FieldsPopup_Alter->trigger(); }, {}).isEmpty());
}

TEST_F(ClassDesignerTransferTest, BuildFromSchemaMergesTheTableOfTheInternalName) {
    Show(order, true);
    // An index of this name without fields exists beforehand, so the build has to fill it in and
    // not add a second one.
    designer->ClassDefinition()->GetIndices()->Add()->SetName(QStringLiteral("IX_KEEP"));
    TRef<TSchema> schema(new TSchema(static_cast<IDataClass*>(order)));
    TSchemaTable* other = schema->TablesList()->AddTable(QStringLiteral("OTHER"));
    // This table stands first in the schema but belongs to another name; STRAY turning up in ORDER
    // would mean that the table was chosen by position.
    other->AddField(QStringLiteral("STRAY"), dtInteger, 0, 0, false, {});
    // Lower case, like the internal name that Make gave to ORDER.
    TSchemaTable* table = schema->TablesList()->AddTable(QStringLiteral("order"));
    table->AddField(QStringLiteral("ORDER_DATE"), dtDate, 0, 0, true, {});
    table->AddField(QStringLiteral("PLACE"), dtInteger, 0, 0, false, {});
    // The class has AMOUNT with size 50, so the 80 here shows that an existing field takes over
    // the table's size.
    table->AddField(QStringLiteral("AMOUNT"), dtVarString, 80, 0, true, {});
    table->AddField(QStringLiteral("CUST"), dtInteger, 0, 0, false, {});
    table->AddField(QStringLiteral("BCODE"), dtVarString, 50, 0, false, {});
    table->AddIndex(QStringLiteral("IX_KEEP"), true, {QStringLiteral("AMOUNT"), QStringLiteral("CUST")});
    table->AddIndex(QStringLiteral("IX_NEW"), false, {QStringLiteral("BCODE")});
    // The column is written in lower case although the field is AMOUNT; the constraint must still
    // find it and make the field unique.
    table->AddConstraint(QStringLiteral("UQ_AMOUNT"), QStringLiteral("ORDER"), QStringLiteral("amount"), false, false,
                         true, {}, {}, {}, {});
    // A key to a table without a class, and one to a class's field.
    table->AddConstraint(QStringLiteral("FK_CUST"), QStringLiteral("ORDER"), QStringLiteral("CUST"), false, true, false,
                         QStringLiteral("NOCLASS"), QStringLiteral("ID"), {}, {});
    // The referenced field is written "code" here, while the finished lookup is expected to use
    // the class's own spelling, CODE.
    table->AddConstraint(QStringLiteral("FK_BCODE"), QStringLiteral("ORDER"), QStringLiteral("BCODE"), false, true,
                         false, QStringLiteral("BASEC"), QStringLiteral("code"), {}, {});

    // The first five follow the table. ODATE is missing from the table, yet it is kept, behind
    // them.
    const QStringList built{"ORDER_DATE", "PLACE", "AMOUNT", "CUST", "BCODE", "ODATE"};
    // The second run meets the fields the first one made and must match them to the table again,
    // without doubling or reordering any.
    for (int run = 0; run < 2; ++run) {
        designer->BuildFromSchema(schema.get(), AllSchemaKinds);
        // The table's order first; a field the table lacks comes after.
        EXPECT_EQ(Names(), built) << "run " << run;
        // The field tree shows them at once, below the base class's row.
        QStringList rows;
        for (const auto& root : designer->FieldsModel->Roots())
            rows << designer->FieldsModel->CellText(root.get(), TClassFieldsModel::colName);
        EXPECT_EQ(rows, QStringList{QStringLiteral("BASEC (Basec)")} + built) << "run " << run;
    }
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    TClassField* date = fields->ByName(QStringLiteral("ORDER_DATE"));
    // A field made from a column gets its name with just the first letter lowered: ORDER_DATE
    // becomes oRDER_DATE.
    EXPECT_EQ(date->GetJavaScriptName(), QStringLiteral("oRDER_DATE"));
    EXPECT_EQ(date->DataType(), dtDate);
    EXPECT_TRUE(date->IsMust());
    TClassField* amount = fields->ByName(QStringLiteral("AMOUNT"));
    // AMOUNT existed before and keeps the script name it had; the rule for new fields would have
    // given aMOUNT.
    EXPECT_EQ(amount->GetJavaScriptName(), QStringLiteral("amount"));
    EXPECT_EQ(amount->GetSize(), 80);
    EXPECT_TRUE(amount->IsUnique());
    // The key of CUST points to a table that no class stands for, so there is nothing to look up
    // and it stays a plain data field.
    EXPECT_EQ(fields->ByName(QStringLiteral("CUST"))->GetKind(), TDataClassField::Data);
    TClassField* code = fields->ByName(QStringLiteral("BCODE"));
    // Has to hold before the next lines, which use the field's lookup without a check.
    ASSERT_EQ(code->GetKind(), TDataClassField::LookUp);
    EXPECT_EQ(code->GetLookUp()->GetDataClass(), QStringLiteral("BASEC"));
    EXPECT_EQ(code->GetLookUp()->GetKeyField(), QStringLiteral("CODE"));
    EXPECT_TRUE(code->IsSearchLookup());
    EXPECT_TRUE(code->GetLookUp()->GetByReference());
    TClassIndices* indices = designer->ClassDefinition()->GetIndices();
    // IX_KEEP keeps its place at the front and now has the table's two fields and its unique flag.
    EXPECT_EQ(indices->Get(0)->GetName(), QStringLiteral("IX_KEEP"));
    EXPECT_EQ(indices->Get(0)->GetFields(), (QStringList{"AMOUNT", "CUST"}));
    EXPECT_TRUE(indices->Get(0)->GetUnique());
    EXPECT_TRUE(indices->GetByName(QStringLiteral("IX_NEW")));
    EXPECT_FALSE(fields->ByName(QStringLiteral("STRAY")));

    // Without a storage the button asks nothing and changes nothing.
    EXPECT_TRUE(AnswerModals([&] { designer->ToolButton_BuildFromSchemeClick(); }, {}).isEmpty());
}

} // namespace
} // namespace ClassDesignerTests
