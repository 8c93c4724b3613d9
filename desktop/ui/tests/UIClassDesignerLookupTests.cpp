// The class designer's lookup rows, list-field and condition dialogs, default values and the
// fixed-lookups editor, over data classes made in memory on the client model's recording session;
// the dialogs are the real ones, driven while they are modal.
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.ClassFieldsDlg.h"
#include "desktop/ui/designer/UI.ClassDesigner.LookupConditionDlg.h"
#include "desktop/ui/designer/UI.ClassDesigner.StaticLookupEditor.h"
#include "desktop/ui/documents/UI.RichTextEditorDlg.h"
#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/records/UI.QueryEditor.h"

#include "Client/model/Client.SearchQueries.h"
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Common/Common.ClassFields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>

namespace ClassDesignerLookupTests {
namespace {

using ClassDesignerTests::AnswerModals;
using ClassDesignerTests::RunPolling;
using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;
using R = TFieldRow;

// A field of a definition text: its name, its label (the name capitalised), its script name (the
// name in lower case), its type and size; AMore goes inside.
QString Field(int AIndex, const QString& AName, const QString& AType, int ASize, const QString& AMore = {}) {
    // AName must not be empty, as its first letter is read by position. CITY gives the label City
    // and the script name city; the grid texts expected further down, such as NAME followed by two
    // tabs and (Name), rest on this rule.
    const QString lower = AName.toLower();
    return ClassDesignerTests::FieldXml(AIndex, AName, lower.at(0).toUpper() + lower.mid(1), lower, AType, ASize,
                                        AMore);
}

// The result goes into Field as AMore. The three texts are put in by one call of arg, so a percent
// sign with a digit inside AFields is not taken for a placeholder. AMore lands before the fields
// although it is the last argument. With AFields empty the lookup carries no list fields, as OUSR
// does below.
QString Lookup(const QString& AClass, const QString& AFields, const QString& AMore = {}) {
    return QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>%1</dataClass><type>list</type>"
                          "<keyField>ID</keyField>%3<fields>%2</fields></lookUp>")
        .arg(AClass, AFields, AMore);
}

// Runs the call; the first modal dialog of class T is handed to AHandle, message dialogs that
// open meanwhile are answered with their first button and their texts collected.
template <class T>
QStringList OnModal(const std::function<void()>& ACall, const std::function<void(T&)>& AHandle) {
    // The call blocks in the dialog's own event loop, so the answers have to come from a timer
    // that fires within that loop. The locals are captured by reference, which holds because the
    // call returns before they go out of scope.
    QStringList messages;
    bool handled = false;
    QPointer<QDialog> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog already dealt with is passed over, or the next tick would answer it a second
        // time while its handler works or while it closes. The guarded pointer turns null when the
        // dialog is deleted, so a later dialog at the same address still counts as new. It also
        // means that a handler has to close its dialog itself, as the poll will not do it.
        if (!dialog || !dialog->isVisible() || dialog == last.data()) return;
        // Message boxes are looked for before T, so one that opens on top of the handled dialog is
        // answered while the handler is still inside the click that raised it. Texts are kept in
        // the order in which the boxes appear.
        if (auto* message = qobject_cast<TMessageDialog*>(dialog)) {
            last = dialog;
            messages << ClassDesignerTests::Lines(message->MessageLabel()->text());
            message->Buttons().value(0)->click();
            return;
        }
        // Only the first T reaches the handler. A second one falls through to the rejection below,
        // which keeps an unexpected repeat from blocking the call.
        if (auto* mine = qobject_cast<T*>(dialog); mine && !handled) {
            handled = true;
            last = dialog;
            // Outside the poll, so that the poll answers what the handler's steps bring up.
            QTimer::singleShot(0, mine, [mine, &AHandle] { AHandle(*mine); });
            return;
        }
        // A dialog of some other class is rejected so that its loop ends and the test can go on.
        // If T never appears, the check after the call reports it instead of the test hanging.
        last = dialog;
        dialog->reject();
    });
    RunPolling(poll, ACall);
    EXPECT_TRUE(handled) << "no dialog came up";
    return messages;
}

// PLACE (ID, CITY, STREET), PARTY (names of 21 and 22 characters, a calculated field, CODE and
// CODE2, ADDRESS a lookup of PLACE carrying CITY), and the new class CONTACT on CUSTOMER's base
// being designed: CUSTOMER a lookup of PARTY, OUSR a system lookup, a date, a time stamp and texts.
class LookupTest : public RelationFixture {
public:
    // The classes are made first, then CONTACT gets its base and status, and only then does the
    // designer load it. The change counter is attached last, so that nothing raised by the loading
    // is counted.
    void SetUp() override {
        RelationFixture::SetUp();
        const auto F = [](int AIndex, const char* AName, const char* AType, int ASize, const QString& AMore = {}) {
            return Field(AIndex, QLatin1String(AName), QLatin1String(AType), ASize, AMore);
        };
        Make(QStringLiteral("PLACE"),
             F(0, "ID", "FixString", 32) + F(1, "CITY", "VarString", 50) + F(2, "STREET", "VarString", 50));
        // CODE is a prefix of CODE2 so that a removal by name prefix would show up as a wrong
        // result. ADDRESS nests CITY, which gives the two-level name ADDRESS_CITY used by the sort
        // choices and the list-field dialog.
        party = Make(QStringLiteral("PARTY"),
                     F(0, "ID", "FixString", 32) + F(1, "NAME", "VarString", 50) +
                         F(2, "ABCDEFGHIJKLMNOPQRSTU", "VarString", 5) + F(3, "ABCDEFGHIJKLMNOPQRSTUV", "VarString", 5) +
                         F(4, "TOTAL", "Int", 0, QStringLiteral("<kind>Calculated</kind>")) +
                         F(5, "CODE", "VarString", 5) + F(6, "CODE2", "VarString", 5) +
                         F(7, "ADDRESS", "FixString", 32, Lookup(QStringLiteral("PLACE"), F(0, "CITY", "VarString", 50))));
        contact = Make(QStringLiteral("CONTACT"),
                       F(0, "CUSTOMER", "FixString", 32,
                         Lookup(QStringLiteral("PARTY"), F(0, "NAME", "VarString", 50) + F(1, "CODE", "VarString", 5) +
                                                             F(2, "CODE2", "VarString", 5))) +
                           F(1, "OUSR", "FixString", 32, Lookup(QStringLiteral("PLACE"), {})) +
                           F(2, "BORN", "Date", 0) + F(3, "SEEN", "DateTime", 0) + F(4, "NOTE", "VarString", 10) +
                           F(5, "BODY", "RichText", 0));
        // The base brings NAME, CITY and RANK into the designer beside the six own fields. They
        // can be focused and offered as keys, but they belong to CUSTOMER's definition, not to the
        // one being edited.
        contact->SetValueQuietly(contact->DataClass()->fidx_Base, QStringLiteral("CUSTOMER"));
        // The new status has to be there before SetDataClass, since it puts the designer into edit
        // mode; without it the rows could not be changed by the tests.
        contact->SetStatus(usNew);
        // OUSR is a system field: no value flag.
        contact->GetDefinition()->GetFields()->ByName(QStringLiteral("OUSR"))->SetAttributesFlags(
            TClassFieldAttributeBit::faSystem);
        designer = ClassDesignerTests::ShownDesigner();
        designer->SetDataClass(contact, false);
        designer->MainPageControl->SetActivePage(designer->tsFields);
        designer->OnDefinitionChanged = [this](QObject*) { ++changes; };
        // The grid belongs to the designer, so this pointer is good only until TearDown resets the
        // designer.
        grid = designer->vgFields;
    }
    // The order matters: the designer still refers to CONTACT, so it goes before the references in
    // extra are dropped, and the classes were built on the session, so they go before the base
    // fixture is taken down.
    void TearDown() override {
        designer.reset();
        extra.clear();
        RelationFixture::TearDown();
    }
    // Makes a class, adds it to the session's list and returns a plain pointer that stays good
    // while extra holds the reference. The ID is the letter e and a number padded to 31 digits, 32
    // characters in all; the number is the size of extra plus one, so the reference must be stored
    // after the ID is built or two classes could share one.
    TDataClass* Make(const QString& AName, const QString& AFields) {
        TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
        RelationFixture::Describe(cls.get(), QStringLiteral("e%1").arg(extra.size() + 1, 31, 10, QLatin1Char('0')),
                                  AName, 0, Definition(AName, AName.toLower(), AFields));
        session->GetDataClasses()->Append(cls.get(), false, false, false);
        extra.push_back(cls);
        return cls.get();
    }
    // Looks in the definition the designer is working on, not in the one CONTACT was made with, so
    // a test sees edits at once and can change a field behind the grid's back. After such a change
    // the field must be shown again, by ShowField or Focus, before the grid is read.
    TClassField* Own(const QString& AName) { return designer->ClassDefinition()->GetFields()->ByName(AName); }
    // Moves the tree's current row, which makes the grid show that field, as a click would. The
    // search covers inherited fields too, such as CITY. A missing name fails the test but returns
    // only from this helper, so the caller goes on with the field focused before.
    void Focus(const QString& AName) {
        TClassFieldsModel::TNode* node = designer->FieldsModel->FindNode(TClassFieldsModel::colName, AName);
        ASSERT_TRUE(node) << AName.toStdString();
        designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(node));
    }
    // Gives the stored values of a drop-down row, without the texts the user reads beside them, in
    // the order of the list.
    QStringList Values(TFieldRow ARow) {
        QStringList values;
        for (const auto& [value, text] : grid->Row(ARow).TextItems)
            values << value;
        return values;
    }

    // Both are plain pointers to classes that extra keeps alive.
    TDataClass* party = nullptr;
    TDataClass* contact = nullptr;
    std::vector<TRef<TDataClass>> extra;
    std::unique_ptr<TClassDesigner> designer;
    TFieldPropertyGrid* grid = nullptr;
    // Counts the designer's reports of a changed definition. Tests compare it with zero or with an
    // earlier reading, because one user step may report more than once.
    int changes = 0;
};

// ---------------------------------------------------------------------------------------------
// The lookup rows

TEST_F(LookupTest, TheLookupClassIsChosenOrTypedAndMissingOnesAreNamed) {
    designer->AddField();
    // The kind has to be posted before anything else: it gives the new field its lookup part and
    // brings the lookup rows into view, and the rest of the test works on both.
    grid->PostValue(R::Kind, TVariant(int32_t(TDataClassField::LookUp)));
    TClassField* field = designer->GetFocusedField();
    ASSERT_TRUE(field->IsLookup());
    EXPECT_FALSE(grid->IsRowHidden(R::LookupSource));
    // The picker: CUSTOMER chosen.
    OnModal<TDataClassesDialog>([this] { grid->ClickButton(R::LookupSource, 0); },
                                [this](TDataClassesDialog& ADialog) {
                                    ADialog.DataClassesView->SetCurrentDataClass(customer.get());
                                    ADialog.btnOK->click();
                                });
    EXPECT_EQ(field->GetLookUp()->GetDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(grid->DisplayText(R::LookupSource), QStringLiteral("CUSTOMER (Customer)"));
    EXPECT_EQ(grid->DisplayText(R::LookupListFields), QStringLiteral("<Select Lookup Fields>"));
    EXPECT_TRUE(field->GetLookUp()->GetSortField().isEmpty());
    EXPECT_EQ(grid->DisplayText(R::LookupSort), QStringLiteral("Select Lookup Fields First..."));
    EXPECT_EQ(grid->DisplayText(R::LookupCondition), QStringLiteral("<No Condition>"));
    // CUSTOMER's own fields, sorted, an empty entry first.
    EXPECT_EQ(Values(R::LookupKeyField), (QStringList{"", "CITY", "NAME", "RANK"}));
    // Entry 2 is NAME, after the empty entry and CITY. Each entry pairs the stored name with the
    // text of the drop-down, in which two tabs part the name from the label.
    EXPECT_EQ(grid->Row(R::LookupKeyField).TextItems.value(2).second, QStringLiteral("NAME\t\t(Name)"));
    EXPECT_GT(changes, 0);
    // Typed names are stored in upper case, also of a class that does not exist.
    const struct {
        const char* Typed;
        const char* Stored;
        const char* Shown;
        QStringList Keys;
    } cases[] = {
        {"party", "PARTY", "PARTY (Party)",
         {"", "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTUV", "ADDRESS", "CODE", "CODE2", "ID", "NAME", "TOTAL"}},
        {"nosuch", "NOSUCH", "NOSUCH (Class is missing or not accessible!)", {"ID"}},
        // The designed class itself: its record's fields and its base class's.
        {"contact", "CONTACT", "CONTACT (Contact)",
         {"", "BODY", "BORN", "CITY", "CUSTOMER", "NAME", "NOTE", "OUSR", "RANK", "SEEN"}},
    };
    // The cases run one after another on the same field, so a key list left over from the class
    // before would fail the next case. For the unknown class the list is the single entry ID,
    // without the empty one, and only the display text tells that the class is missing.
    for (const auto& c : cases) {
        grid->PostValue(R::LookupSource, TVariant(QLatin1String(c.Typed)));
        EXPECT_EQ(field->GetLookUp()->GetDataClass(), QLatin1String(c.Stored));
        EXPECT_EQ(grid->DisplayText(R::LookupSource), QLatin1String(c.Shown));
        EXPECT_EQ(Values(R::LookupKeyField), c.Keys) << c.Typed;
    }
    // A key ID of fixed text 32 makes the field fixed text 32; an unknown class takes nothing over.
    grid->PostValue(R::LookupSource, TVariant(QStringLiteral("PLACE")));
    // The type is set to integer first, so that the fixed text of 32 seen afterwards can only have
    // come from PLACE's ID when the key was chosen.
    field->SetDataType(dtInteger);
    grid->PostValue(R::LookupKeyField, TVariant(QStringLiteral("ID")));
    EXPECT_EQ(field->DataType(), dtFixString);
    EXPECT_EQ(field->GetSize(), 32);
    EXPECT_EQ(grid->DisplayText(R::Size), QStringLiteral("32"));
    // Typed into the row's own editor beside its button.
    grid->setFocus();
    grid->FocusRow(R::LookupSource);
    // Focusing the row may already have opened its editor, so edit is called only when no widget
    // sits in the cell.
    if (!grid->indexWidget(grid->RowIndex(R::LookupSource))) grid->edit(grid->RowIndex(R::LookupSource));
    QWidget* cell = grid->indexWidget(grid->RowIndex(R::LookupSource));
    ASSERT_TRUE(cell);
    auto* typed = cell->findChild<QLineEdit*>();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text(), QStringLiteral("PLACE"));
    EXPECT_TRUE(cell->findChild<QToolButton*>()->isVisibleTo(cell));
    // The old text PLACE is selected so that the typing replaces it; otherwise the name would be
    // added to it. Return commits, and the events are processed before the stored name is read.
    typed->selectAll();
    QTest::keyClicks(typed, QStringLiteral("customer"));
    QTest::keyClick(typed, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->GetLookUp()->GetDataClass(), QStringLiteral("CUSTOMER"));
    // Puts another class back, so that the name handed over by the double click differs from the
    // one just typed.
    grid->PostValue(R::LookupSource, TVariant(QStringLiteral("PLACE")));
    // A double click on the row hands the class's name to the designer's owner.
    QString opened;
    designer->LookupSourceDblClick = [&opened](const QString& AName) { opened = AName; };
    grid->FocusRow(R::LookupSource);
    grid->OnDoubleClick();
    EXPECT_EQ(opened, QStringLiteral("PLACE"));
}

// A new lookup takes the looked-up class's key, by the picker or typed, with its type; a class
// without an ID leaves the key to the user.
TEST_F(LookupTest, ANewLookupTakesTheLookedUpClassesKeyField) {
    designer->AddField();
    grid->PostValue(R::Kind, TVariant(int32_t(TDataClassField::LookUp)));
    TClassField* field = designer->GetFocusedField();
    ASSERT_TRUE(field->IsLookup());
    // The key is emptied and the type made wrong on purpose. ID, fixed text and 32 can then only
    // be the work of the class choice, not something left from the change of kind.
    field->GetLookUp()->SetKeyField(QString());
    field->SetDataType(dtInteger);
    OnModal<TDataClassesDialog>([this] { grid->ClickButton(R::LookupSource, 0); },
                                [this](TDataClassesDialog& ADialog) {
                                    ADialog.DataClassesView->SetCurrentDataClass(party);
                                    ADialog.btnOK->click();
                                });
    EXPECT_EQ(field->GetLookUp()->GetKeyField(), QStringLiteral("ID"));
    EXPECT_EQ(grid->DisplayText(R::LookupKeyField), QStringLiteral("ID"));
    EXPECT_EQ(field->DataType(), dtFixString);
    EXPECT_EQ(field->GetSize(), 32);

    const struct {
        const char* Typed;
        const char* Before;
        const char* After;
    } cases[] = {
        {"place", "", "ID"},
        {"customer", "", ""},
    };
    // Each case starts by posting its own key, because the one before leaves a value: after place
    // the key is ID, and it is cleared before customer is typed. CUSTOMER's fields are CITY, NAME
    // and RANK, so there is no ID to take and the key stays empty.
    for (const auto& c : cases) {
        grid->PostValue(R::LookupKeyField, TVariant(QString::fromLatin1(c.Before)));
        ASSERT_EQ(field->GetLookUp()->GetKeyField(), QLatin1String(c.Before));
        grid->PostValue(R::LookupSource, TVariant(QLatin1String(c.Typed)));
        EXPECT_EQ(field->GetLookUp()->GetKeyField(), QLatin1String(c.After)) << c.Typed;
    }
}

// Until the lookup has list fields, the sort row offers one entry with an empty value whose text
// is a hint. Afterwards the entries follow the list's own order, not the alphabet, and a nested
// field comes after its parent under the joined name.
TEST_F(LookupTest, TheSortChoicesFollowTheListFieldsAndTheTypeTheFlags) {
    designer->AddField();
    grid->PostValue(R::Kind, TVariant(int32_t(TDataClassField::LookUp)));
    grid->PostValue(R::LookupSource, TVariant(QStringLiteral("PARTY")));
    EXPECT_EQ(grid->Row(R::LookupSort).TextItems,
              (TClassDesigner::TTextItems{{QString(), QStringLiteral("Select Lookup Fields First...")}}));
    // NAME and ADDRESS, ADDRESS carrying CITY.
    TClassField* field = designer->GetFocusedField();
    // The fields are added to the lookup directly, past the dialog, so the grid knows nothing of
    // them until ShowField loads the field again. The list row names only the direct fields, while
    // the sort row also offers ADDRESS_CITY.
    TClassFields* listed = field->GetLookUp()->GetFields();
    listed->Add(party->GetFields()->ByName(QStringLiteral("NAME")));
    listed->Add(party->GetFields()->ByName(QStringLiteral("ADDRESS")));
    designer->ShowField(field);
    EXPECT_EQ(Values(R::LookupSort), (QStringList{"NAME", "ADDRESS", "ADDRESS_CITY"}));
    EXPECT_EQ(grid->DisplayText(R::LookupListFields), QStringLiteral("NAME, ADDRESS"));
    grid->PostValue(R::LookupSort, TVariant(QStringLiteral("ADDRESS_CITY")));
    grid->PostValue(R::LookupSortOrder, TVariant(QStringLiteral("desc")));
    EXPECT_EQ(field->GetLookUp()->GetSortField(), QStringLiteral("ADDRESS_CITY"));
    EXPECT_EQ(grid->DisplayText(R::LookupSortOrder), QStringLiteral("Decending"));
    // The type decides which of the two flags shows.
    const struct {
        const char* Type;
        bool Search, Refresh;
    } types[] = {{"list", false, true}, {"search", true, false}, {"master", false, false}};
    // A list lookup shows the refresh flag, a search lookup the search flag and a master lookup
    // neither. The loop ends on master, so the check of the display field row after it is made for
    // that type.
    for (const auto& t : types) {
        grid->PostValue(R::LookupType, TVariant(QLatin1String(t.Type)));
        EXPECT_EQ(field->GetLookUp()->GetType(), QLatin1String(t.Type));
        EXPECT_EQ(!grid->IsRowHidden(R::LookupCanSearch), t.Search) << t.Type;
        EXPECT_EQ(!grid->IsRowHidden(R::LookupCanRefresh), t.Refresh) << t.Type;
    }
    EXPECT_TRUE(grid->IsRowHidden(R::LookupDisplayField));
    grid->PostValue(R::LookupCanAdd, TVariant(false));
    grid->PostValue(R::LookupByRef, TVariant(false));
    EXPECT_FALSE(field->GetLookUp()->GetCanAdd());
    EXPECT_FALSE(field->GetLookUp()->GetByReference());
    // Another kind hides the category.
    Focus(QStringLiteral("NOTE"));
    EXPECT_TRUE(grid->IsRowHidden(R::LookupSource));
}

// Button 0 of the condition row opens the condition dialog and button 1 deletes the condition.
// Deleting asks first; opening is refused with a message for an unsaved class and fails with an
// error for a class that cannot be found.
TEST_F(LookupTest, TheConditionIsDeletedOnYesAndNotConfiguredForAnUnsavedClass) {
    TClassField* field = Own(QStringLiteral("CUSTOMER"));
    field->GetLookUp()->GetCondition()->Where(QStringLiteral("PARTY.NAME"), coEqual, TVariant(QStringLiteral("x")));
    Focus(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(grid->DisplayText(R::LookupCondition), QStringLiteral("Condition is set"));
    // No goes first because Yes empties the condition, and the question has to come up for both
    // answers while there is still something to delete.
    for (const char* answer : {"No", "Yes"}) {
        const QStringList texts = AnswerModals([this] { grid->ClickButton(R::LookupCondition, 1); },
                                               {QLatin1String(answer)});
        EXPECT_EQ(texts, QStringList{QStringLiteral("Delete lookup condition?")});
    }
    EXPECT_EQ(field->GetLookUp()->GetCondition()->Count(), 0);
    EXPECT_EQ(grid->DisplayText(R::LookupCondition), QStringLiteral("<No Condition>"));
    // A class that a script handed in but that was never saved.
    TRef<TDataClass> draft(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
    // The draft is never added to the session's class list; the designer knows it only because
    // AddField is given the object. Its ID begins with f, so it cannot meet one from Make, which
    // begin with e.
    RelationFixture::Describe(draft.get(), QStringLiteral("f0000000000000000000000000000001"), QStringLiteral("DRAFT"),
                              0, Definition(QStringLiteral("DRAFT"), QStringLiteral("draft"), {}));
    designer->AddField(QStringLiteral("DRAFTREF"), {}, {}, {}, dtFixString, 32, 0, false, {}, QStringLiteral("draft"),
                       QStringLiteral("lookup"), draft.get());
    const QStringList texts = AnswerModals([this] { grid->ClickButton(R::LookupCondition, 0); }, {"OK"});
    EXPECT_EQ(texts, QStringList{QStringLiteral("Cannot configure lookup condition because class DRAFT is not yet saved "
                                                "and does not officially exist in the system.")});
    // A system field keeps its target: no buttons on the three rows, the drop-downs stay.
    Focus(QStringLiteral("OUSR"));
    for (R row : {R::LookupSource, R::LookupListFields, R::LookupCondition})
        EXPECT_FALSE(grid->Row(row).State.Button) << int(row);
    EXPECT_TRUE(grid->Row(R::LookupKeyField).State.Button);
    // Going back to a field of the user's own shows that the buttons are worked out anew for each
    // focused field and do not stay hidden after a system field.
    Focus(QStringLiteral("CUSTOMER"));
    EXPECT_TRUE(grid->Row(R::LookupCondition).State.Button);
    // A class found nowhere: the dialog fails before it shows, the condition stays.
    field->GetLookUp()->SetDataClass(QStringLiteral("NOSUCH"));
    field->GetLookUp()->GetCondition()->Where(QStringLiteral("NOSUCH.NAME"), coEqual, TVariant(QStringLiteral("y")));
    const QStringList failed = AnswerModals([this] { grid->ClickButton(R::LookupCondition, 0); }, {"OK"});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("Cannot create SearchQuery without a data class!")))
        << failed[0].toStdString();
    EXPECT_EQ(field->GetLookUp()->GetCondition()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// The list-field dialog

class ListFieldsTest : public LookupTest {
public:
    // Opens the dialog on CONTACT.CUSTOMER and hands it over.
    void Run(const std::function<void(TDataClassListFieldDialog&)>& AHandle, QStringList* AMessages = nullptr) {
        // The button acts on the focused field, so CUSTOMER has to be focused on each run. Message
        // texts are dropped when the caller passes no list for them.
        Focus(QStringLiteral("CUSTOMER"));
        const QStringList messages =
            OnModal<TDataClassListFieldDialog>([this] { grid->ClickButton(R::LookupListFields, 0); }, AHandle);
        if (AMessages) *AMessages = messages;
    }
    static QString Shown(TListFieldsModel* AModel, const QString& AName, int AColumn = TListFieldsModel::colLabel) {
        const int at = AModel->FindByName(AName);
        return at < 0 ? QStringLiteral("(none)") : AModel->index(at, AColumn).data().toString();
    }
    // Gives the rows of the dialog flat, in their order, so a nested field appears as its own
    // entry, such as ADDRESS_CITY. Listed reads the stored lookup instead and gives only its
    // direct fields, where the same choice is just ADDRESS.
    static QStringList Names(TListFieldsModel* AModel) {
        QStringList names;
        for (const auto& row : AModel->Rows())
            names << row.Name;
        return names;
    }
    QStringList Listed() {
        QStringList names;
        for (TClassField* each : *Own(QStringLiteral("CUSTOMER"))->GetLookUp()->GetFields())
            names << each->GetName();
        return names;
    }
};

// Red stands for two cases that behave differently. A name that gets too long with its prefix, 9
// and 22 characters making 31, is warned about but can still be added. A calculated field is
// refused, with no length warning and no tooltip.
TEST_F(ListFieldsTest, LongNamesAreRedCalculatedOnesRefusedAndNestedOnesBringTheirLookup) {
    Run([](TDataClassListFieldDialog& ADialog) {
        TListFieldsModel* available = ADialog.AvailableFields;
        const QColor red(Qt::red);
        // CUSTOMER_ and 21 characters are 30: selectable; 22 are too many.
        const struct {
            const char* Name;
            bool Red;
            bool Added;
        } rows[] = {{"ABCDEFGHIJKLMNOPQRSTU", false, true}, {"ABCDEFGHIJKLMNOPQRSTUV", true, true},
                    {"TOTAL", true, false}};
        for (const auto& r : rows) {
            const int at = available->FindByName(QLatin1String(r.Name));
            ASSERT_GE(at, 0) << r.Name;
            EXPECT_EQ(available->index(at, 0).data(Qt::ForegroundRole) == QVariant(red), r.Red) << r.Name;
            ADialog.FocusAvailable(QLatin1String(r.Name));
            EXPECT_EQ(ADialog.lblLengthWarning->isVisibleTo(&ADialog), r.Red && r.Added) << r.Name;
            EXPECT_EQ(ADialog.edFullName->text(), QStringLiteral("CUSTOMER_") + QLatin1String(r.Name));
            EXPECT_EQ(available->index(at, 0).data(Qt::ToolTipRole).toString(),
                      r.Red && r.Added ? QStringLiteral("Field Name length excedes 30 characters limit!") : QString());
            ADialog.btnAdd->click();
            EXPECT_EQ(ADialog.IsFieldInLookup(QLatin1String(r.Name)), r.Added) << r.Name;
        }
        // A chosen row is grey, and adding it again does nothing.
        ADialog.FocusAvailable(QStringLiteral("NAME"));
        EXPECT_EQ(available->index(available->FindByName(QStringLiteral("NAME")), 0).data(Qt::ForegroundRole),
                  QVariant(QColor(Qt::gray)));
        // By now the list has five rows: NAME, CODE and CODE2 from the start and the two long
        // names just added. What follows from position 5 on is therefore exactly what the choice
        // of ADDRESS_CITY brings.
        const int count = ADialog.LookupFields->rowCount();
        ADialog.btnAdd->click();
        EXPECT_EQ(ADialog.LookupFields->rowCount(), count);
        // ADDRESS_CITY brings ADDRESS first.
        ADialog.FocusAvailable(QStringLiteral("ADDRESS_CITY"));
        ADialog.btnAdd->click();
        EXPECT_EQ(Names(ADialog.LookupFields).mid(count),
                  (QStringList{"ADDRESS", "ADDRESS_CITY"}));
        // A relabelled row shows its source's label, a label set back does not.
        TListFieldsModel* chosen = ADialog.LookupFields;
        chosen->setData(chosen->index(chosen->FindByName(QStringLiteral("ADDRESS")), 1), QStringLiteral("Address"),
                        Qt::EditRole);
        // The index is kept over several label changes, which works because no row is added,
        // removed or moved in between. The text is put together from the parent's label, the row's
        // label and, if that differs from the source, the source's label in brackets.
        const QModelIndex city = chosen->index(chosen->FindByName(QStringLiteral("ADDRESS_CITY")), 1);
        chosen->setData(city, QStringLiteral("Town"), Qt::EditRole);
        EXPECT_EQ(city.data().toString(), QStringLiteral("Address/Town (Was: City)"));
        chosen->setData(city, QStringLiteral("City"), Qt::EditRole);
        EXPECT_EQ(city.data().toString(), QStringLiteral("Address/City"));
        ADialog.btnCancel->click();
    });
    EXPECT_EQ(Listed(), (QStringList{"NAME", "CODE", "CODE2"})) << "Cancel leaves the list as it was";
}

TEST_F(ListFieldsTest, RemovingTakesOnlyTheRowsBeneathAndOkWritesTheListBack) {
    TClassField* lookup = Own(QStringLiteral("CUSTOMER"));
    // A listed field that PARTY no longer has keeps its stored definition.
    TClassField* gone = lookup->GetLookUp()->GetFields()->Add();
    gone->SetName(QStringLiteral("GONE"));
    gone->SetLabel(QStringLiteral("Gone"));
    gone->SetDataType(dtVarString);
    gone->SetSize(7);
    Run([](TDataClassListFieldDialog& ADialog) {
        TListFieldsModel* chosen = ADialog.LookupFields;
        EXPECT_EQ(Names(chosen), (QStringList{"NAME", "CODE", "CODE2", "GONE"}));
        // Removing CODE keeps CODE2.
        ADialog.FocusChosen(QStringLiteral("CODE"));
        ADialog.btnRemove->click();
        EXPECT_EQ(Names(chosen), (QStringList{"NAME", "CODE2", "GONE"}));
        EXPECT_FALSE(ADialog.AvailableFields->Rows()[size_t(ADialog.AvailableFields->FindByName("CODE"))].InLookup);
        // ADDRESS with CITY, relabelled and moved up; removing ADDRESS takes CITY along.
        ADialog.FocusAvailable(QStringLiteral("ADDRESS_CITY"));
        ADialog.btnAdd->click();
        chosen->setData(chosen->index(chosen->FindByName(QStringLiteral("ADDRESS_CITY")), 1), QStringLiteral("Town"),
                        Qt::EditRole);
        // Down swaps NAME with CODE2, and Up then brings it back because the focus moves with the
        // row. The stored order therefore begins with NAME and CODE2 again.
        ADialog.FocusChosen(QStringLiteral("NAME"));
        ADialog.btnDown->click();
        EXPECT_EQ(Names(chosen), (QStringList{"CODE2", "NAME", "GONE", "ADDRESS", "ADDRESS_CITY"}));
        ADialog.btnUp->click();
        ADialog.btnOK->click();
    });
    // ADDRESS_CITY was a row of its own in the dialog but is stored as a list field inside
    // ADDRESS's own lookup. That is why only four names are listed here and the new label Town is
    // found one level down.
    ASSERT_EQ(Listed(), (QStringList{"NAME", "CODE2", "GONE", "ADDRESS"}));
    TClassFields* listed = lookup->GetLookUp()->GetFields();
    EXPECT_EQ(listed->ByName(QStringLiteral("GONE"))->GetSize(), 7);
    TClassField* address = listed->ByName(QStringLiteral("ADDRESS"));
    ASSERT_TRUE(address->IsLookup());
    ASSERT_EQ(address->GetLookUp()->GetFields()->Count(), 1);
    EXPECT_EQ(address->GetLookUp()->GetFields()->Get(0)->GetLabel(), QStringLiteral("Town"));
    EXPECT_EQ(address->VisibilityFlags(), TDataClassField::Visibility(TDataClassField::VisibilityBit::inSearch |
                                                                       TDataClassField::VisibilityBit::inResult |
                                                                       TDataClassField::VisibilityBit::inAttribute));
    // The field list and the lookup rows are shown again.
    EXPECT_EQ(grid->DisplayText(R::LookupListFields), QStringLiteral("NAME, CODE2, GONE, ADDRESS"));
    EXPECT_TRUE(designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("CUSTOMER_ADDRESS_CITY")));
    EXPECT_GT(changes, 0);

    // An error at OK keeps the dialog open and the lookup as it was; Cancel then changes nothing.
    QStringList messages;
    Run(
        [](TDataClassListFieldDialog& ADialog) {
            // A row that is neither a field of PARTY nor stored in the lookup before, unlike GONE,
            // makes the writing fail. The message box is answered inside the click on OK, so when
            // the click returns the dialog can be checked as still open; Cancel is then needed to
            // end the call.
            TListFieldsModel::TRow unknown;
            unknown.Name = QStringLiteral("UNKNOWN");
            unknown.LookupClass = QStringLiteral("PARTY");
            ADialog.LookupFields->Insert(0, unknown);
            ADialog.btnOK->click();
            EXPECT_TRUE(ADialog.isVisible());
            ADialog.btnCancel->click();
        },
        &messages);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Field UNKNOWN is not found in class PARTY")});
    EXPECT_EQ(Listed(), (QStringList{"NAME", "CODE2", "GONE", "ADDRESS"}));
}

// ---------------------------------------------------------------------------------------------
// The lookup condition dialog

TEST_F(LookupTest, TheConditionDialogOffersTheDesignedFieldsAndWritesOnlyOnSave) {
    // The dialog works on a query of its own. Emptying that query and even showing it again in the
    // editor must not reach the field's condition until the dialog is left by OK.
    TClassField* field = Own(QStringLiteral("CUSTOMER"));
    field->GetLookUp()->GetCondition()->Where(QStringLiteral("PARTY.NAME"), coEqual, TVariant(QStringLiteral("x")));
    Focus(QStringLiteral("CUSTOMER"));
    const QString before = field->GetLookUp()->GetCondition()->ToString();
    // The base class's fields, then the designed ones, as label=name; Cancel after edits keeps it.
    OnModal<TLookupConditionDialog>([this] { grid->ClickButton(R::LookupCondition, 0); },
                                    [](TLookupConditionDialog& ADialog) {
                                        const QStringList fields = ADialog.QueryEditor()->ReferenceFields();
                                        EXPECT_EQ(fields.mid(0, 3),
                                                  (QStringList{"Name=NAME", "City=CITY", "Rank=RANK"}));
                                        EXPECT_TRUE(fields.contains(QStringLiteral("Customer=CUSTOMER")));
                                        EXPECT_TRUE(fields.contains(QStringLiteral("Born=BORN")));
                                        ADialog.SearchQuery()->GetQueryCondition()->Clear();
                                        ADialog.QueryEditor()->SetSearchQuery(ADialog.SearchQuery());
                                        ADialog.btnCancel->click();
                                    });
    EXPECT_EQ(field->GetLookUp()->GetCondition()->ToString(), before);
    // Taken between the two runs, so that the rise checked at the end can only come from the save.
    // The second run finds one condition again, which also shows that the edits of the cancelled
    // run are gone.
    const int changed = changes;
    // Saving an empty condition clears it.
    OnModal<TLookupConditionDialog>([this] { grid->ClickButton(R::LookupCondition, 0); },
                                    [](TLookupConditionDialog& ADialog) {
                                        EXPECT_EQ(ADialog.SearchQuery()->GetQueryCondition()->Count(), 1);
                                        ADialog.SearchQuery()->GetQueryCondition()->Clear();
                                        ADialog.QueryEditor()->SetSearchQuery(ADialog.SearchQuery());
                                        ADialog.btnOK->click();
                                    });
    EXPECT_EQ(field->GetLookUp()->GetCondition()->Count(), 0);
    EXPECT_EQ(grid->DisplayText(R::LookupCondition), QStringLiteral("<No Condition>"));
    EXPECT_GT(changes, changed);
}

// ---------------------------------------------------------------------------------------------
// The default value

TEST_F(LookupTest, TheDefaultValueShowsByTypeAndDeleteClearsOnlyWhatCanChange) {
    const struct {
        const char* Field;
        TVariant Default;
        const char* Shown;
    } cases[] = {
        {"BORN", TVariant(QStringLiteral("NOW")), "Today"}, {"SEEN", TVariant(QStringLiteral("NOW")), "Now"},
        {"NOTE", TVariant(QStringLiteral("NOW")), "NOW"},   {"NOTE", TVariant(), "<No value>"},
    };
    // The word NOW has a meaning only for dates and time stamps; in a text field it is shown as it
    // stands. The default is set past the grid, and two cases in a row use NOTE, so another field
    // is focused in between to have the row loaded anew.
    for (const auto& c : cases) {
        Own(QLatin1String(c.Field))->SetDefaultValue(c.Default);
        Focus(QStringLiteral("CUSTOMER"));
        Focus(QLatin1String(c.Field));
        EXPECT_EQ(grid->DisplayText(R::DefaultValue), QLatin1String(c.Shown)) << c.Field;
    }
    // Delete on an empty default marks nothing; on a set one it clears and marks.
    grid->setFocus();
    grid->FocusRow(R::DefaultValue);
    // An open editor would take the Delete key for its own text. It is closed so that the key
    // reaches the grid, and again below, after the field is shown once more.
    grid->CloseEditor();
    // The loop left NOTE focused with an empty default, so the first Delete has nothing to clear
    // and must not report a change. The count of exactly 1 further down depends on this reset.
    changes = 0;
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(changes, 0);
    Own(QStringLiteral("NOTE"))->SetDefaultValue(TVariant(QStringLiteral("x")));
    designer->ShowField(Own(QStringLiteral("NOTE")));
    grid->CloseEditor();
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Own(QStringLiteral("NOTE"))->GetDefaultValue().IsEmpty());
    EXPECT_EQ(grid->DisplayText(R::DefaultValue), QStringLiteral("<No value>"));
    // A base class's field belongs to another class's definition.
    TClassField* inherited = customer->GetFields()->ByName(QStringLiteral("CITY"));
    inherited->SetDefaultValue(TVariant(QStringLiteral("Paris")));
    Focus(QStringLiteral("CITY"));
    designer->ClearDefaultValue();
    EXPECT_EQ(V2Str(inherited->GetDefaultValue()), QStringLiteral("Paris"));
    // Yes/No clears the default and takes a check box.
    Focus(QStringLiteral("NOTE"));
    Own(QStringLiteral("NOTE"))->SetDefaultValue(TVariant(QStringLiteral("x")));
    grid->PostValue(R::DataType, TVariant(int32_t(dtBoolean)));
    EXPECT_TRUE(Own(QStringLiteral("NOTE"))->GetDefaultValue().IsEmpty());
    EXPECT_EQ(designer->DefaultValueProperties()->Kind, TEditorKind::CheckBox);
}

// The helper types into the default row's own editor and returns what was stored. With no editor
// it returns a marker text, so the comparison fails with a readable message instead of a null
// pointer being used.
TEST_F(LookupTest, TheDefaultValueEditorTakesTheSizeAndMaskOfTheField) {
    const auto typed = [this](const QString& AText) {
        grid->setFocus();
        grid->FocusRow(R::DefaultValue);
        if (!grid->indexWidget(grid->RowIndex(R::DefaultValue))) grid->edit(grid->RowIndex(R::DefaultValue));
        QWidget* cell = grid->indexWidget(grid->RowIndex(R::DefaultValue));
        auto* editor = cell ? cell->findChild<TTextEditEx*>() : nullptr;
        if (!editor) return QStringLiteral("(no editor)");
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, AText);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        return V2Str(Own(QStringLiteral("NOTE"))->GetDefaultValue());
    };
    Focus(QStringLiteral("NOTE"));
    // NOTE holds 10 characters, so of the 14 letters typed only a to j are kept.
    EXPECT_EQ(typed(QStringLiteral("abcdefghijklmn")), QStringLiteral("abcdefghij"));
    Own(QStringLiteral("NOTE"))->SetFormatEdit(QStringLiteral("[0-9]+"));
    // The mask was set past the grid, so the field is shown again for the editor to take it up. It
    // filters the typing: from 12ab34 the two letters are dropped and 1234 is stored.
    designer->ShowField(Own(QStringLiteral("NOTE")));
    EXPECT_EQ(typed(QStringLiteral("12ab34")), QStringLiteral("1234"));
    // A mask that does not read tells in the info pane.
    Own(QStringLiteral("NOTE"))->SetFormatEdit(QStringLiteral("[0-9"));
    designer->ShowField(Own(QStringLiteral("NOTE")));
    EXPECT_TRUE(designer->InfoPane->toPlainText().startsWith(QStringLiteral("Error: ")))
        << designer->InfoPane->toPlainText().toStdString();
    // The unreadable mask does not cost the editor its other limit; the length still follows the
    // field's size.
    EXPECT_EQ(designer->DefaultValueProperties()->MaxLength, 10);
}

// A memo's or a rich text's default opens over the rows below as a box of five lines, inside the
// grid; Return there starts a new line and moving to another row stores the lines.
TEST_F(LookupTest, AMemoOrRichTextDefaultOpensAsABoxOfSeveralRows) {
    Focus(QStringLiteral("NOTE"));
    grid->PostValue(R::DataType, TVariant(int32_t(dtMemo)));
    const auto opened = [this]() -> QWidget* {
        grid->setFocus();
        grid->FocusRow(R::DefaultValue);
        if (!grid->indexWidget(grid->RowIndex(R::DefaultValue))) grid->edit(grid->RowIndex(R::DefaultValue));
        return grid->indexWidget(grid->RowIndex(R::DefaultValue));
    };
    // NOTE was turned into a memo just above and BODY is rich text from the start, so both types
    // are measured. The box must be as wide as the row, more than three rows high and wholly
    // within the visible part of the grid. It is closed before the next field is opened.
    for (const char* name : {"NOTE", "BODY"}) {
        Focus(QLatin1String(name));
        QWidget* cell = opened();
        ASSERT_TRUE(cell) << name;
        const QRect row = grid->visualRect(grid->RowIndex(R::DefaultValue));
        EXPECT_GE(cell->height(), cell->fontMetrics().lineSpacing() * 5) << name;
        EXPECT_GT(cell->height(), row.height() * 3) << name;
        EXPECT_EQ(cell->width(), row.width()) << name;
        EXPECT_TRUE(grid->viewport()->rect().contains(cell->geometry())) << name;
        grid->CloseEditor();
    }
    Focus(QStringLiteral("NOTE"));
    // Return must not commit here as it does in a one-line editor. The lines are stored only when
    // the focus goes to another row, hence the move to the label row before the value is read.
    auto* memo = opened()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(memo);
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("one"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("two"));
    grid->FocusRow(R::Label);
    QCoreApplication::processEvents();
    EXPECT_EQ(V2Str(Own(QStringLiteral("NOTE"))->GetDefaultValue()), QStringLiteral("one\ntwo"));
}

TEST_F(LookupTest, ARichTextDefaultIsTrimmedAndAnEmptyOneClears) {
    Focus(QStringLiteral("BODY"));
    grid->FocusRow(R::DefaultValue);
    // The order of the two texts matters: the first leaves a default behind, so the second, made
    // of spaces only, has something to clear.
    for (const char* text : {"  Hello  \n", "   "}) {
        OnModal<TRichTextEditorDlg>([this] { grid->OnDoubleClick(); },
                                    [text](TRichTextEditorDlg& ADialog) {
                                        ADialog.SetText(QLatin1String(text));
                                        // The text is expected to be stored although the dialog is
                                        // marked as unmodified before it is accepted.
                                        ADialog.SetModified(false);
                                        ADialog.accept();
                                    });
        const TVariant& stored = Own(QStringLiteral("BODY"))->GetDefaultValue();
        if (QString(QLatin1String(text)).trimmed().isEmpty())
            EXPECT_TRUE(stored.IsEmpty());
        else
            EXPECT_TRUE(V2Str(stored).contains(QStringLiteral("Hello")) &&
                        V2Str(stored) == V2Str(stored).trimmed());
    }
}

// ---------------------------------------------------------------------------------------------
// The fixed-lookups editor

TEST_F(LookupTest, FixedLookupsRoundTripAndEmptyRowsAndClearedImagesAreWritten) {
    // The three names become items valued 0, 1 and 2 by position. Two is left without an image so
    // that a missing one is also seen to survive the round trip.
    designer->AddField(QStringLiteral("LEVEL"), {}, {}, {}, dtVarString, 5, 0, false,
                       {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, {}, {}, nullptr);
    TClassField* field = designer->GetFocusedField();
    TClassFieldStaticLookupItems* values = field->GetStaticLookUp()->GetValues();
    values->Get(0)->SetImage(QStringLiteral("star"));
    values->Get(2)->SetImage(QStringLiteral("flag"));
    // Each item reads as value, label and image parted by bars, with a dash for a missing value,
    // so 0 and no value stay apart. The same item list is read after each dialog, so the editor
    // has to write into it and not put another in its place.
    const auto entries = [values] {
        QStringList texts;
        for (TClassFieldStaticLookupItem* item : *values)
            texts << QStringLiteral("%1|%2|%3").arg(VarHasValue(item->GetValue()) ? V2Str(item->GetValue()) : "-",
                                                    item->GetLabel(), item->GetImage());
        return texts;
    };
    const QStringList before = entries();
    ASSERT_EQ(before, (QStringList{"0|One|star", "1|Two|", "2|Three|flag"}));
    // Without an icon list the names still load and are written back; F4 opens the editor.
    grid->setFocus();
    grid->FocusRow(R::StaticLookup);
    grid->CloseEditor();
    OnModal<TStaticLookupEditorDlg>([this] { QTest::keyClick(grid, Qt::Key_F4); },
                                    [](TStaticLookupEditorDlg& ADialog) {
                                        EXPECT_TRUE(ADialog.ImageChoices().isEmpty());
                                        EXPECT_EQ(ADialog.GridLookupItemsTable->rowCount(), 3);
                                        ADialog.btnOK->click();
                                    });
    EXPECT_EQ(entries(), before);
    // An added empty row, and Delete in an image cell.
    OnModal<TStaticLookupEditorDlg>([this] { grid->ClickButton(R::StaticLookup, 0); },
                                    [](TStaticLookupEditorDlg& ADialog) {
                                        QTreeView* view = ADialog.GridLookupItems;
                                        view->setFocus();
                                        view->setCurrentIndex(ADialog.GridLookupItemsTable->index(
                                            2, TStaticLookupItemsModel::colImage));
                                        QTest::keyClick(view, Qt::Key_Delete);
                                        view->setCurrentIndex(ADialog.GridLookupItemsTable->index(3, 0));
                                        ADialog.btnAdd->click();
                                        ADialog.btnOK->click();
                                    });
    // Delete took only the image of Three, whose value and label stay. The added row is written as
    // it is, without value, label or image, and not dropped for being empty, which makes four
    // entries.
    EXPECT_EQ(entries(), (QStringList{"0|One|star", "1|Two|", "2|Three|", "-||"}));
    EXPECT_EQ(grid->StaticLookupEntries().size(), 4);
    // Cancel leaves the values.
    OnModal<TStaticLookupEditorDlg>([this] { grid->ClickButton(R::StaticLookup, 0); },
                                    [](TStaticLookupEditorDlg& ADialog) {
                                        ADialog.GridLookupItemsTable->SetCell(0, TStaticLookupItemsModel::colLabel,
                                                                              TVariant(QStringLiteral("Changed")));
                                        ADialog.btnCancel->click();
                                    });
    EXPECT_EQ(entries().value(0), QStringLiteral("0|One|star"));
}

} // namespace
} // namespace ClassDesignerLookupTests
