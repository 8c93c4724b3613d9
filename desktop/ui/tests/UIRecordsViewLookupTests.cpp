// The buttons of a records view's lookup cells and the lookup actions they start, on the record
// form's client with the real engine: PURCHASES shows a list lookup of CUSTOMER, INVOICES a search
// lookup of it; CUSTOMER's module answers "search" and its records "edit" through functions the
// test puts on the script's global object. The query editor's search of a search lookup value
// goes the same road.
#include "desktop/ui/tests/UIAttributesMaskRecordFixture.h"

#include "desktop/ui/records/UI.QueryEditor.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Query.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

using AttributesMaskTests::AttributesMask;

// A lookup of CUSTOMER of that type and a number, both shown in results.
QString LookupFields(const char* AType) {
    // The template's one placeholder, %1, takes the lookup's type. LookupFields("search") and
    // LookupFields("list") therefore give fields that differ in nothing else, and a difference in
    // buttons or editors between INVOICES and PURCHASES comes from the type and the class's own
    // script.
    return QStringLiteral(
               "<field0><name>CUSTOMER</name><jsName>customer</jsName><label>Customer</label><kind>LookUp</kind>"
               "<type>FixString</type><size>32</size><visibility>[result,attribute]</visibility><lookUp>"
               "<dataClass>CUSTOMER</dataClass><type>%1</type><byRef>true</byRef><keyField>ID</keyField><fields>"
               "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size>"
               "<visibility>[result]</visibility></field0></fields></lookUp></field0>"
               "<field1><name>TOTAL</name><jsName>total</jsName><label>Total</label><type>Int</type>"
               "<visibility>[result,attribute]</visibility></field1>")
        .arg(QLatin1String(AType));
}

// A test sets up in a fixed order: put the script functions and objects on the global object, name
// the search or editor app on CUSTOMER, then Show a view and Focus a cell. The action is then
// started by a key, a button or a direct call. Its result arrives through a promise, so it is
// awaited with Wait and read from Changes.
struct RecordsViewLookup : AttributesMask {
    TRef<TDataClass> Invoices, Purchases;
    std::unique_ptr<TDataRecordsView> View;
    // One text per OnRecordsChange, written as row, column and value, such as "0 CUSTOMER=Ann".
    // Tests compare the whole list, so a write too many fails them just as a missing one does.
    QStringList Changes;
    // The row number in Changes is the position in this vector. Show appends to it and does not
    // empty it, so after a second Show in one test the numbers go on from the earlier records.
    std::vector<TRef<TDataRecord>> Rows;
    TRef<TDataRecords> Set;

    void PrepareClasses() override {
        // Both methods look for their global at the moment they are called, so a test can install
        // or replace a function after the class is loaded. Without one, search answers null
        // (nothing chosen) and edit answers false (not saved).
        Customer->SetScript(QStringLiteral(
            "  static async search(query) { return globalThis.__search ? globalThis.__search(query) : null; }\n"
            "  async edit() { return globalThis.__edit ? globalThis.__edit(this) : false; }\n"));
        Invoices = Class(QStringLiteral("a0000000000000000000000000000078"), QStringLiteral("INVOICES"), LookupFields("search"));
        // Answers undefined until a test publishes __query. The object published there is the one
        // the tests expect to reach CUSTOMER's search.
        Invoices->SetScript(QStringLiteral("  lookupQuery(field) { return globalThis.__query; }\n"));
        Purchases = Class(QStringLiteral("a0000000000000000000000000000079"), QStringLiteral("PURCHASES"), LookupFields("list"));
        Purchases->SetScript(QStringLiteral("  lookupData(field) { return globalThis.__list; }\n"));
        LookUpCustomer(Invoices.get());
        LookUpCustomer(Purchases.get());
    }
    void SetUp() override {
        AttributesMask::SetUp();
        // The import is awaited inside an async function because a plain script does not allow
        // await at its top level.
        Eval("(async () => { globalThis.Invoices = (await import('class:Invoices')).Invoices;"
             " globalThis.Purchases = (await import('class:Purchases')).Purchases; })()");
        // Tests start as an administrator, so rights do not stand in the way of adding; the test
        // of the create right logs in again with false.
        LogIn(true);
    }
    void TearDown() override {
        // Eval needs the engine of the base fixture, so the globals go before
        // AttributesMask::TearDown.
        Eval("delete globalThis.__search; delete globalThis.__edit; delete globalThis.__chosen; delete globalThis.__query;"
             "delete globalThis.__list;");
        // The view goes first: its source was made from Set and its change handler reads Rows, so
        // both must outlive it.
        View.reset();
        Rows.clear();
        Set = nullptr;
        Invoices = nullptr;
        Purchases = nullptr;
        AttributesMask::TearDown();
    }
    // The script's global of that name becomes the host object.
    void Publish(const char* AName, Tv8Object* AObject) {
        // The setter is an arrow function made in script and handed back to the host as an object,
        // which spares building script text around a host object.
        const TVariant set = Eval("(n, o) => { globalThis[n] = o; }");
        // Runs the function's own "call" method, whose first argument is the "this" value, here
        // null. Publish("__query", q) becomes call(null, "__query", q), which sets
        // globalThis["__query"] to q.
        ScriptBinding()->Call(dynamic_cast<Tv8Object*>(set.RawInterface()), QStringLiteral("call"),
                              {TVariant::Null(), TVariant(QString::fromLatin1(AName)), UIScript::VariantOf(AObject)}, {},
                              {});
    }
    // A view of ACount new records of the class, editable unless AReadOnly.
    void Show(TDataClass* AClass, int ACount, bool AReadOnly = false) {
        // The assignment destroys the view of an earlier Show. Columns, buttons and data views
        // fetched from that one must be asked for again through Column and Data.
        View = std::make_unique<TDataRecordsView>();
        View->SetClient(Client.get());
        View->Options().SetReadOnly(AReadOnly);
        // With no editor open by itself, keys sent to the grid are handled by the grid; tests of
        // the editor open it themselves.
        View->Options().SetAlwaysShowEditor(false);
        View->OnRecordsChange = [this](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord,
                                       const QString& AField, const TVariant& AValue) {
            // Both sides are compared as TRecord pointers, the type the variant yields. A record
            // not in Rows would be reported with the number Rows.size(), which matches no row.
            const auto at = std::find_if(Rows.begin(), Rows.end(), [&](const TRef<TDataRecord>& ARow) {
                return static_cast<TRecord*>(ARow.get()) == TRecord::FromVariant(ARecord);
            });
            // The value may be a record or a plain value. A search or an add reports the record,
            // written by its NAME ("0 CUSTOMER=Ann"); the choice in a list lookup reports the key,
            // written as it is.
            TRecord* chosen = TRecord::FromVariant(AValue);
            Changes << QStringLiteral("%1 %2=%3")
                           .arg(at - Rows.begin())
                           .arg(AField, chosen ? V2Str(chosen->GetValueByName(QStringLiteral("NAME"))) : V2Str(AValue));
        };
        Set = Client->NewDataRecords(static_cast<IDataClass*>(AClass), false, nullptr);
        for (int i = 0; i < ACount; ++i) {
            // Rows holds its own reference, so a record can still be examined after it was removed
            // from Set.
            Rows.push_back(Record(AClass));
            Set->Append(Rows.back().get(), false, false, false);
        }
        View->SetSource(TRecordsViewRecordsHelper::From(Set.get()));
        View->resize(500, 200);
        View->show();
    }
    TDataRecordsView_DataView* Data() const { return View->GetFocusedDataView(); }
    TRecordsView_Column* Column(const char* AName) const {
        return Data()->GetViewStructure()->ColumnsByName(QString::fromLatin1(AName));
    }
    // The lookup actions take no cell as argument and work on the focused one, so this comes
    // before a key, a button or DoAddLookup.
    void Focus(int ARow, const char* AColumn) {
        Data()->GridView()->setFocus();
        Data()->GridView()->setCurrentIndex(Data()->Model()->index(ARow, Column(AColumn)->ColumnIndex));
    }
    // With AVisibleOnly false this lists the buttons the column has, with true those that show at
    // this moment. The order is that of Buttons(), which is also the order EditButton counts in.
    static QStringList Names(TRecordsView_Column* AColumn, bool AVisibleOnly) {
        QStringList names;
        for (const auto& button : AColumn->Buttons())
            if (!AVisibleOnly || button->IsVisible()) names << button->Name;
        return names;
    }
    // Runs the event loop and the script pump until the check holds or a while has passed.
    bool Wait(const std::function<bool()>& ADone) {
        // Gives false when five seconds pass without the check holding, so callers wrap it in
        // ASSERT_TRUE and do not go on to read a result that never came.
        return QTest::qWaitFor(
            [&] {
                // Script promises settle when the context's messages are processed; the Qt event
                // loop that qWaitFor runs is not relied on for that. The pump comes before the
                // check, so the check sees what it just brought.
                Client->JSContextProcessMessages(false);
                return ADone();
            },
            5000);
    }
};

TEST_F(RecordsViewLookup, EachLookupKindHasItsButtonsAndTheOptionAndReadOnlyDecideWhichShow) {
    Show(Invoices.get(), 1);
    Focus(0, "CUSTOMER");
    EXPECT_EQ(Names(Column("CUSTOMER"), false), (QStringList{"search", "add", "edit"}));
    EXPECT_TRUE(Names(Column("TOTAL"), false).isEmpty());
    TRecordsView_CellButton* search = Column("CUSTOMER")->Buttons()[0].get();
    EXPECT_EQ(search->ShortCut, int(Qt::Key_F4));
    EXPECT_EQ(Column("CUSTOMER")->Buttons()[1]->ShortCut, int(Qt::Key_Insert));
    EXPECT_FALSE(search->IsEnabled()) << "CUSTOMER has no search app yet";
    // The button pointer stays the same across this call: enabling is worked out when asked, not
    // fixed when the column was built.
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    EXPECT_TRUE(search->IsEnabled());

    // The option: a boolean text in any case, a function asked per button, anything else hides.
    const struct {
        // Evaluated to give the option's value, so the first two entries are texts, the third a
        // script function and the last a number.
        const char* Script;
        QStringList Shown;
    } options[] = {
        {"'false'", {}},
        {"'TRUE'", {"search", "add", "edit"}},
        {"(record, column, button) => column === 'CUSTOMER' && button === 'edit'", {"edit"}},
        {"42", {}},
    };
    for (const auto& option : options) {
        // The option is changed on the view already shown and must take effect without a new Show.
        // For the function, the three buttons are asked in turn: search and add give false, edit
        // gives true, which leaves {"edit"}.
        View->Options().SetShowLookupButtons(Eval(option.Script));
        EXPECT_EQ(Names(Column("CUSTOMER"), true), option.Shown) << option.Script;
    }

    // A list lookup: no search; a read-only view hides every built-in button.
    Show(Purchases.get(), 1);
    Focus(0, "CUSTOMER");
    EXPECT_EQ(Names(Column("CUSTOMER"), false), (QStringList{"add", "edit", "refresh"}));
    // This is a new view on which the option was not set, so the default applies and shows all
    // three.
    EXPECT_EQ(Names(Column("CUSTOMER"), true), (QStringList{"add", "edit", "refresh"}));
    Show(Purchases.get(), 1, true);
    Focus(0, "CUSTOMER");
    EXPECT_TRUE(Names(Column("CUSTOMER"), true).isEmpty());
}

TEST_F(RecordsViewLookup, F4SearchesAndTheChosenRecordLandsInTheRecordFocusedWhenTheSearchBegan) {
    const TRef<TDataRecord> ann = Record(Customer.get());
    ann->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    Publish("__chosen", ann.get());
    // Kept in a variable so that the same object can be recognised later: lookupQuery returns it
    // and the search must receive it.
    const TRef<TQuery> query(new TQuery());
    Publish("__query", query.get());
    // The search waits until the test lets it answer.
    Eval("globalThis.__search = (query) => new Promise((resolve) => { globalThis.__asked = query;"
         " globalThis.__answer = () => resolve(globalThis.__chosen); });");
    // Without a search app the search button is disabled, and F4 is that button's shortcut.
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    Show(Invoices.get(), 2);
    Focus(0, "CUSTOMER");
    QTest::keyClick(Data()->GridView(), Qt::Key_F4);
    // __answer exists once CUSTOMER's search has been called, so this waits for the search to
    // begin, not for its result.
    ASSERT_TRUE(Wait([&] { return Eval("typeof globalThis.__answer === 'function'").AsBoolean(); }));
    EXPECT_TRUE(Eval("globalThis.__asked === globalThis.__query").AsBoolean()) << "the lookup's query";
    // The focus moves on before the answer.
    Focus(1, "CUSTOMER");
    Eval("globalThis.__answer()");
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    // Row 0 is where F4 was pressed, although row 1 has the focus when the answer comes. The
    // record is remembered at the start of the search, not looked up at its end.
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=Ann")});
    EXPECT_EQ(Rows[0]->GetLookupValue(QStringLiteral("CUSTOMER")), ann.get());
    EXPECT_EQ(Rows[1]->GetLookupValue(QStringLiteral("CUSTOMER")), nullptr);

    // A search of a record the view no longer lists writes nothing.
    Changes.clear();
    // Drops the first search's resolver. If it stayed, the wait below would hold at once, and the
    // answer would go to a promise already resolved.
    Eval("globalThis.__answer = undefined;");
    // The focus is still on row 1, so this search belongs to Rows[1], the record removed below
    // while the search is pending.
    QTest::keyClick(Data()->GridView(), Qt::Key_F4);
    ASSERT_TRUE(Wait([&] { return Eval("typeof globalThis.__answer === 'function'").AsBoolean(); }));
    Set->Remove(1);
    Eval("globalThis.__answer()");
    // A change that must not happen cannot be waited for, so a fixed time passes and the list must
    // still be empty.
    QTest::qWait(100);
    EXPECT_TRUE(Changes.isEmpty());
    EXPECT_EQ(Rows[1]->GetLookupValue(QStringLiteral("CUSTOMER")), nullptr);
}

TEST_F(RecordsViewLookup, InsertAddsThroughTheEditorAndANewRecordWithoutSaveWritesNothing) {
    // One function plays both outcomes. With __name undefined, !!undefined answers false, as an
    // editor left without saving; with 'Bea' the name is set and the answer is true.
    Eval("globalThis.__edit = async (record) => { record.name = globalThis.__name; return !!globalThis.__name; };");
    Customer->GetDefinition()->SetEditorApp(QStringLiteral("CustomerEditor"));
    Show(Invoices.get(), 1);
    Focus(0, "CUSTOMER");
    // The editor answers false: nothing is written.
    QTest::keyClick(Data()->GridView(), Qt::Key_Insert);
    QTest::qWait(100);
    EXPECT_TRUE(Changes.isEmpty());
    Eval("globalThis.__name = 'Bea';");
    QTest::keyClick(Data()->GridView(), Qt::Key_Insert);
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    // A single entry also shows that the first Insert, answered with false, left nothing behind to
    // be written later.
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=Bea")});
    TDataRecord* added = Rows[0]->GetLookupValue(QStringLiteral("CUSTOMER"));
    ASSERT_TRUE(added);
    EXPECT_EQ(V2Str(added->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Bea"));
    // A read-only view takes no Insert.
    Changes.clear();
    // The focused cell and the key are the same as before, so the option alone makes the
    // difference.
    View->Options().SetReadOnly(true);
    QTest::keyClick(Data()->GridView(), Qt::Key_Insert);
    QTest::qWait(100);
    EXPECT_TRUE(Changes.isEmpty());
}

TEST_F(RecordsViewLookup, AddingWithoutTheCreateRightRaisesBeforeAnyRecordIsMade) {
    // Ann is no administrator and holds no right on CUSTOMER.
    LogIn(false);
    // Would answer true, so if the check of the right let the call through, both the flag and a
    // change would show it.
    Eval("globalThis.__edit = async () => { globalThis.__edited = true; return true; };");
    Show(Invoices.get(), 1);
    Focus(0, "CUSTOMER");
    // Called directly and not by the Insert key: the exception must reach the test, and Qt does
    // not support exceptions thrown through its event handling. It is raised in the call itself,
    // before any promise is involved.
    EXPECT_THROW(View->DoAddLookup(), Exception);
    QTest::qWait(50);
    EXPECT_FALSE(Eval("globalThis.__edited === true").AsBoolean()) << "no editor was shown";
    EXPECT_TRUE(Changes.isEmpty());
}

TEST_F(RecordsViewLookup, AButtonOfTheOpenEditorRunsItsAction) {
    Eval("globalThis.__edit = async (record) => { record.name = 'Cid'; return true; };");
    Customer->GetDefinition()->SetEditorApp(QStringLiteral("CustomerEditor"));
    Show(Invoices.get(), 1);
    EXPECT_TRUE(Column("TOTAL")->Buttons().empty()) << "a plain column has no buttons";
    Focus(0, "CUSTOMER");
    Data()->ActivateEditor();
    TRecordsView_Column* customer = Column("CUSTOMER");
    ASSERT_TRUE(customer->EditControl);
    // Index 1 in the order search, add, edit of a search lookup; the object name is checked next,
    // so a changed order is noticed here.
    QToolButton* add = customer->EditButton(1);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->objectName(), QStringLiteral("add"));
    EXPECT_TRUE(add->isEnabled());
    // An editor app was set but no search app, so within one editor add is enabled while search is
    // not.
    EXPECT_FALSE(customer->EditButton(0)->isEnabled()) << "search: no search app";
    // QToolButton ignores click() while disabled, which is why its enabled state is checked first.
    add->click();
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=Cid")});
}

// Disabled: Insert typed in the open editor of a lookup that holds a record first writes an empty
// value (a change "CUSTOMER=" before the added record's); it waits for that fault.
TEST_F(RecordsViewLookup, F4AndInsertTypedInsideTheOpenEditorClickSearchAndAdd) {
    const TRef<TDataRecord> ann = Record(Customer.get());
    ann->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    Publish("__chosen", ann.get());
    Publish("__query", TRef<TQuery>(new TQuery()).get());
    Eval("globalThis.__search = async () => globalThis.__chosen;"
         "globalThis.__edit = async (record) => { record.name = 'Dee'; return true; };");
    Customer->GetDefinition()->SetEditorApp(QStringLiteral("CustomerEditor"));
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    Show(Invoices.get(), 1);
    // Focus moves reach the editor only in the active window.
    View->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    TcxGridTableViewEx* grid = Data()->GridView();
    // The editor opened as a click opens it, the keys typed into it.
    const auto typeInEditor = [&](Qt::Key AKey) {
        Focus(0, "CUSTOMER");
        grid->edit(grid->currentIndex());
        QWidget* editor = Column("CUSTOMER")->EditControl;
        // An ASSERT inside a lambda ends the lambda, not the test; the Wait after the call still
        // runs and then times out.
        ASSERT_TRUE(editor);
        ASSERT_TRUE(Column("CUSTOMER")->EditButton(0));
        // keyClick sends the key to the widget it is given, not to the one with the focus. The key
        // therefore goes to the line edit: the editor itself if it is one, else the one inside it,
        // else the editor as a last resort.
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTest::keyClick(line ? line : editor->findChild<QLineEdit*>() ? editor->findChild<QLineEdit*>() : editor, AKey);
    };
    typeInEditor(Qt::Key_F4);
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=Ann")});
    // The editor still open shows the chosen record; leaving it, as the next step does, writes
    // nothing over it.
    auto* open = qobject_cast<QLineEdit*>(Column("CUSTOMER")->EditControl);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Ann"));
    Changes.clear();
    typeInEditor(Qt::Key_Insert);
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=Dee")});
}

TEST_F(RecordsViewLookup, AListLookupsEditorListsItsRecordsAndTheChoiceGoesInThroughTheRelation) {
    // PURCHASES' module answers the pick list: Ann and Bob.
    const TRef<TDataRecords> list = Client->NewDataRecords(static_cast<IDataClass*>(Customer.get()), false, nullptr);
    // Keeps the records at hand so that the value stored in the row can be compared with the very
    // record that was listed.
    std::vector<TRef<TDataRecord>> people;
    for (const char* name : {"Ann", "Bob"}) {
        people.push_back(Record(Customer.get()));
        people.back()->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        list->Append(people.back().get(), false, false, false);
    }
    list->SetOpened(true);
    // Must be there before the editor opens, since lookupData hands out whatever __list holds when
    // it is called.
    Publish("__list", list.get());
    Show(Purchases.get(), 1);
    Focus(0, "CUSTOMER");
    Data()->ActivateEditor();
    auto* combo = qobject_cast<QComboBox*>(Column("CUSTOMER")->EditControl);
    ASSERT_TRUE(combo) << "a list of the lookup's records";
    // Exactly the two records, with no empty entry in front, so index 1 below is Bob.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_TRUE(combo->itemText(1).contains(QStringLiteral("Bob"))) << combo->itemText(1).toStdString();
    combo->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit combo->activated(1);
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); }));
    EXPECT_EQ(Rows[0]->GetLookupValue(QStringLiteral("CUSTOMER")), people[1].get()) << "Bob, through the relation";
    // The reported value is the key, not the record, so the text carries Bob's ID where a search
    // would give the name.
    EXPECT_EQ(Changes, QStringList{QStringLiteral("0 CUSTOMER=") + V2Str(people[1]->GetValueByName(QStringLiteral("ID")))});
}

TEST_F(RecordsViewLookup, TheRefreshButtonReadsTheListLookupsRecordsAgain) {
    const TRef<TDataRecords> list = Client->NewDataRecords(static_cast<IDataClass*>(Customer.get()), false, nullptr);
    list->SetOpened(true);
    Publish("__list", list.get());
    Show(Purchases.get(), 1);
    Focus(0, "CUSTOMER");
    Data()->ActivateEditor();
    TRecordsView_Column* customer = Column("CUSTOMER");
    // Index 2 in the order add, edit, refresh of a list lookup.
    QToolButton* refresh = customer->EditButton(2);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->objectName(), QStringLiteral("refresh"));
    const auto reads = [&] {
        // Counts the entries of the server's call log that contain "RecordsRead".
        return int(Server->Calls.filter(QStringLiteral("RecordsRead")).size());
    };
    // Taken after the editor opened, so reads caused by opening it are not credited to the button.
    const int before = reads();
    refresh->click();
    // There is no Wait: the read has to be in the log when click() returns. How many reads a
    // refresh makes is left open; one more than before is enough.
    EXPECT_GT(reads(), before) << Server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(Changes.isEmpty()) << "a refresh writes nothing into the row";
}

TEST_F(RecordsViewLookup, TheQueryEditorsSearchStoresTheChosenKeyAndShowsTheChosenRecordsSearchedFields) {
    const TRef<TDataRecord> ann = Record(Customer.get());
    ann->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    Publish("__chosen", ann.get());
    const TRef<TQuery> query(new TQuery());
    Publish("__query", query.get());
    Eval("globalThis.__search = async (query) => { globalThis.__asked = query; return globalThis.__chosen; };");
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    // The lookup's NAME is searched; the chosen record, one of CUSTOMER, has it under that name.
    TClassField* customer = Invoices->GetNormalizedFields()->ByName(QStringLiteral("CUSTOMER"));
    ASSERT_TRUE(customer && customer->IsSearchLookup());
    customer->GetLookUp()->GetFields()->Get(0)->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    // The normalized fields are derived from the definition, so they are dropped after the flag
    // changes and built again with NAME as a searched field.
    customer->GetLookUp()->ClearNormalizedFields();
    TQueryEditor editor;
    editor.SetClient(Client.get());
    editor.SetDataClasses(Client->Session()->GetDataClasses());
    editor.SetDataClass(Invoices.get());
    TRef<TCondition> condition = MakeRef<TCondition>();
    // The condition starts with an empty value, so the VarHasValue check below can become true
    // only once a value has been written.
    condition->Where(customer->FullName(), coEqual, TVariant());
    editor.SetCondition(condition.get());
    editor.resize(400, 200);
    editor.show();
    ASSERT_EQ(editor.Root()->GetRowCount(), 1);
    auto* row = editor.Root()->GetRow(0)->AsConditionItemViewInfo();
    ASSERT_TRUE(row);
    editor.setFocus();
    // The key acts on the focused part of the row, so the focus goes to the first value, not to
    // the field or the operator.
    editor.SetFocusedRow(row, fhtValue, 0);
    editor.LayoutChanged();
    QTest::keyClick(&editor, Qt::Key_Return);
    TQueryEditor_ValueViewInfo* value = row->Values()->GetValue(0);
    ASSERT_TRUE(Wait([&] { return VarHasValue(value->Value()); }));
    // Key and display are kept apart: Value() holds Ann's ID, the part the condition compares
    // with, while ValueText() shows "Ann", the NAME of the chosen record.
    EXPECT_EQ(V2Str(value->Value()), V2Str(ann->GetValueByName(QStringLiteral("ID"))));
    EXPECT_EQ(value->ValueText(), QStringLiteral("Ann"));
    EXPECT_TRUE(Eval("globalThis.__asked === globalThis.__query").AsBoolean()) << "the lookup's query";
    // Once the chosen value is in, the editor must be in its normal state, with no edit of the
    // value left open.
    EXPECT_EQ(editor.State(), fcsNormal);
}

} // namespace
