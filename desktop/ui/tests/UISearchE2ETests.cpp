// The default search and the search of users and groups on a fresh set-up, against the real server
// program. The data-class manager's Records opens the departments in the default search: its query
// editor's conditions find them, Open and New start the class's editor app with the class and the
// record, Delete asks with the count and removes the selected ones, and the server holds what the
// list shows; a second Records shows the same page, and the query and the columns come back on the
// next run. The
// search of users and groups makes the user clerk, gives it a password and a group; clerk logs in
// to a desktop of its own that shows no tool and finds the records the group may read, and no
// others. Clear resets the operators too, the class's search is a chooser that hands back a
// record, an edit saved in the default editor shows in the open list, and a lookup is one column
// with the looked-up record's caption. The real program under
// Xvfb does the search's part by xdotool's keys.
#include "desktop/ui/tests/UIDashboardE2ESupport.h"

#include "desktop/ui/tests/UIClassDesignerTestSupport.h"
#include "desktop/ui/designer/UI.ClassDesigner.ClassFieldsDlg.h"
#include "desktop/ui/records/UI.QueryEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace DashboardTests;

// The default search's instance whose page on the departments is open.
const QString SSearch = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.DataSearchApp' && "
                                       "a.className === 'DEPART' && a.page && !a.page.disposed)");
const QString SGrantees = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.GranteeSearchApp')");
const QString SManager = QStringLiteral("App.instances.find((a) => a.name === 'System.Management.DataClassManager')");
const QString SClerkPassword = QStringLiteral("Clerk-Pass-7");

// The departments the tests start with: code and name.
const std::pair<const char*, const char*> SDepartments[] = {
    {"FIN", "Finance"}, {"SAL", "Sales"}, {"SUP", "Sales support"}, {"HR", "People"}};

// The departments added over HTTP as D1 to D4.
void AddDepartments(THttpClient& AHttp) {
    int at = 0;
    for (const auto& [code, name] : SDepartments) {
        const THttpAnswer added = AHttp.Post(
            "/record/add", Form({{"CLS", QStringLiteral("DEPART")},
                                 {"ID", QStringLiteral("D%1").arg(++at)},
                                 {"fields", QStringLiteral(R"([{"name":"CODE","value":"%1"},{"name":"NAME","value":"%2"}])")
                                                .arg(QLatin1String(code), QLatin1String(name))}}));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }
}

// The codes of the departments the server holds, sorted.
QStringList ServerCodes(THttpClient& AHttp) {
    QStringList codes;
    const THttpAnswer read = AHttp.Post("/record/read", Form({{"CLS", QStringLiteral("DEPART")}}));
    EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
    for (const auto& value : Records(read))
        codes << value.toObject().value(QStringLiteral("CODE")).toString().trimmed();
    codes.sort();
    return codes;
}

class SearchE2ETest : public DashboardE2ETest {
protected:
    void SetUp() override {
        DashboardE2ETest::SetUp();
        if (HasFatalFailure()) return;
        AddDepartments(*Http(RootCredentials()));
    }
    QStringList ServerCodes() const { return ::ServerCodes(*Http(RootCredentials())); }
    // The names of the search's records view's columns.
    QStringList Columns(const QString& ASearch = SSearch) {
        auto* view = qobject_cast<::TDataRecordsView*>(Widget(ASearch + QStringLiteral(".list")));
        if (!view || view->RootLevel()->SubLevels().Count() == 0) return {};
        QStringList names;
        for (const auto& column : view->RootLevel()->SubLevels().Get(0)->Structure()->Columns)
            if (column->IsVisible()) names << column->Name().toUpper();
        return names;
    }
    QStringList ShownCodes() { return Shown(QStringLiteral("CODE")); }
    // The column's texts the search's records view shows, sorted.
    QStringList Shown(const QString& AColumn, const QString& ASearch = SSearch) {
        auto* view = qobject_cast<::TDataRecordsView*>(Widget(ASearch + QStringLiteral(".list")));
        if (!view || view->RootLevel()->SubLevels().Count() == 0) return {};
        TDataRecordsView_DataView* data = view->RootLevel()->SubLevels().Get(0)->DataView();
        TRecordsViewStructure* structure = view->RootLevel()->SubLevels().Get(0)->Structure();
        int column = -1;
        for (size_t i = 0; i < structure->Columns.size(); ++i)
            if (structure->Columns[i]->Name().compare(AColumn, Qt::CaseInsensitive) == 0) column = int(i);
        if (column < 0 || !data) return {};
        QStringList codes;
        for (const int32_t record : data->Model()->VisibleRecords())
            codes << data->Model()->IndexOfRecord(record, column).data().toString().trimmed();
        codes.sort();
        return codes;
    }
    QString Count() { return Script(QStringLiteral("return %1?.count?.text").arg(SSearch)); }
    // With PLACE and VISIT (a lookup of PLACE) on the server: the place "Main hall" and its visit
    // "Audit" added over HTTP, and VISIT's default search, its Find done, shows the lookup as one
    // column with the place's caption.
    void ExpectTheVisitsLookupAsOneColumn() {
        const std::unique_ptr<THttpClient> http = Http(RootCredentials());
        for (const auto& [cls, id, fields] :
             {std::tuple("PLACE", "P1", R"([{"name":"NAME","value":"Main hall"}])"),
              std::tuple("VISIT", "V1", R"([{"name":"TOPIC","value":"Audit"},{"name":"PLACE","value":"P1"}])")}) {
            const THttpAnswer added = http->Post("/record/add", Form({{"CLS", QLatin1String(cls)},
                                                                      {"ID", QLatin1String(id)},
                                                                      {"fields", QLatin1String(fields)}}));
            ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        }
        const QString visits = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.DataSearchApp' && "
                                              "a.className === 'VISIT' && a.page && !a.page.disposed)");
        Script(QStringLiteral("const args = new AppArguments(); args.dataClass = 'VISIT';"
                              "App.where('NAME', WhereOperator.Equal, 'System.Internals.DataSearchApp').select()[0]"
                              ".newInstanceAsync(args).then((i) => i.run()); return ''"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return !!%1?.list").arg(visits)) == u"true"; }, 20000))
            << Rows().join(u'|').toStdString();
        Script(QStringLiteral("globalThis.__found = false; %1.find().then(() => { globalThis.__found = true; }); return ''").arg(visits));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return globalThis.__found")) == u"true"; }, 10000));
        EXPECT_EQ(Columns(visits), (QStringList{"TOPIC", "PLACE"}));
        EXPECT_EQ(Shown(QStringLiteral("PLACE"), visits), QStringList{QStringLiteral("Main hall")});
    }
    // A stand-in for the class's editor app: it tells its arguments in the messages panel.
    // The dashboard's data-class manager on the departments' class, its Records command clicked.
    void OpenDepartments() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("Data classes")) != nullptr; }, 10000));
        QTest::mouseClick(Button(QStringLiteral("Data classes")), Qt::LeftButton);
        ASSERT_TRUE(WaitForPage(QStringLiteral("Data classes"))) << Rows().join(u'|').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return Script(QStringLiteral("const list = %1.list; const row = [...(list.source ?? [])].find("
                                         "(c) => c.getField('NAME').value === 'DEPART'); if (!row) return 'none';"
                                         "list.focused = row; return list.focused?.getField('NAME').value")
                              .arg(SManager)) == u"DEPART";
        }, 10000));
        ASSERT_TRUE(ClickCommand(QStringLiteral("Records")));
        ASSERT_TRUE(WaitForPage(QStringLiteral("Departments"))) << PageCaption().toStdString() << " | "
                                                                << Rows().join(u'|').toStdString();
    }
    // The tool bar's command of the active page clicked once the bar shows it enabled (it follows
    // the page and its focus when it updates); false when it does not.
    bool ClickCommand(const QString& AText) {
        if (!QTest::qWaitFor([&] { return Command(AText) && Command(AText)->isEnabled(); }, 5000)) return false;
        Command(AText)->click();
        return true;
    }
    // The page of that caption shown as its tab shows it.
    bool ShowPage(const QString& ACaption) {
        TMainViewHostPageControl* pages = fWindow->MainViewHost()->PageControl();
        for (int i = 0; i < pages->PageCount(); ++i) {
            pages->SetActivePageIndex(i);
            if (QTest::qWaitFor([&] { return PageCaption() == ACaption; }, 1000)) return true;
        }
        return false;
    }
    // The search's page closed and the manager's Records again: the next run on the class.
    void RunAgain() {
        Script(QStringLiteral("%1.page.close(); return ''").arg(SSearch));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Pages() == 0; }, 10000));
        Script(QStringLiteral("const list = %1.list; list.focused = [...list.source].find((c) => c.getField('NAME').value === "
                              "'DEPART'); return ''")
                   .arg(SManager));
        EXPECT_TRUE(ClickCommand(QStringLiteral("Records")));
        ASSERT_TRUE(WaitForPage(QStringLiteral("Departments")));
    }
    // The open pages of the default search on the departments.
    int Pages() {
        return Script(QStringLiteral("return App.instances.filter((a) => a.name === 'System.Internals.DataSearchApp' &&"
                                     " a.className === 'DEPART' && a.page && !a.page.disposed).length"))
            .toInt();
    }
};

// Records of the manager opens the default search on the departments, all four found; the
// conditions of its query editor find those whose name holds "sales"; Open without the editor app
// says so, and with it starts the editor on the class and the focused record, New on no record;
// Delete asks with the count, "No" keeps them, "Yes" removes the two selected: the server holds
// the two the list shows. Records again shows the same page; the next run finds by the same query.
TEST_F(SearchE2ETest, TheManagersRecordsFindOpenAndDeleteInTheDefaultSearch) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    OpenDepartments();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"4 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(ShownCodes(), ServerCodes());
    // The query editor offers the class's search fields.
    EXPECT_EQ(Script(QStringLiteral("return %1.editor.parameters.map((p) => p.name).join(',')").arg(SSearch)),
              QStringLiteral("Code,Name"));
    auto* editor = dynamic_cast<::TQueryEditor*>(Native(SSearch + QStringLiteral(".editor")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Root()->GetRowCount(), 2);

    // A condition on the name: the records whose name holds the text, in any letter case.
    Script(QStringLiteral("%1.parameters[1].value = 'sales'; return ''").arg(SSearch));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Find")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"2 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(ShownCodes(), (QStringList{"SAL", "SUP"}));
    SaveShot(QStringLiteral("search"), true, fWindow);

    // Open and New start the class's editor app, the shipped default editor, on the record (titled by its
    // caption field) and on a new one; each comes on a page of its own.
    Script(QStringLiteral("const s = %1; s.list.focused = [...s.records].find((r) => r.getField('CODE').value === 'SAL');"
                          "return ''")
               .arg(SSearch));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Open")));
    EXPECT_TRUE(WaitForPage(QStringLiteral("Departments: Sales"))) << PageCaption().toStdString() << " | "
                                                                << Rows().join(u'|').toStdString();
    ASSERT_TRUE(ShowPage(QStringLiteral("Departments")));
    EXPECT_TRUE(ClickCommand(QStringLiteral("New")));
    EXPECT_TRUE(WaitForPage(QStringLiteral("Departments: New record"))) << PageCaption().toStdString() << " | "
                                                                        << Rows().join(u'|').toStdString();
    // The editors close again (nothing was changed in them), and the search is in front.
    Script(QStringLiteral("for (const a of App.instances.filter((i) => i.name === 'System.Internals.DataEditorApp'))"
                          " a.view?.close(); return ''"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageCaption() == u"Departments"; }, 10000)) << PageCaption().toStdString();

    // Delete asks with the count; "No" keeps the records, "Yes" removes them.
    Script(QStringLiteral("const s = %1; s.list.selected = [...s.records]; return ''").arg(SSearch));
    const auto remove = [&] { EXPECT_TRUE(ClickCommand(QStringLiteral("Delete"))); };
    QStringList asked = ClassDesignerTests::AnswerEach(remove, {QStringLiteral("No")});
    EXPECT_EQ(asked.filter(QStringLiteral("Delete the 2 selected records?")).size(), 1) << asked.join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_EQ(ServerCodes().size(), 4);
    asked = ClassDesignerTests::AnswerEach(remove, {QStringLiteral("Yes")});
    EXPECT_EQ(asked.filter(QStringLiteral("Delete the 2 selected records?")).size(), 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ServerCodes() == QStringList({"FIN", "HR"}); }, 10000))
        << ServerCodes().join(u',').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"0 records found"; }, 10000)) << Count().toStdString();
    EXPECT_TRUE(ClickCommand(QStringLiteral("Clear")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"2 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(ShownCodes(), ServerCodes());

    // One page per class: Records again shows the same page.
    Script(QStringLiteral("%1.parameters[0].value = 'FIN'; return ''").arg(SSearch));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Find")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"1 record found"; }, 10000)) << Count().toStdString();
    ASSERT_TRUE(ShowPage(QStringLiteral("Data classes")));
    Script(QStringLiteral("const list = %1.list; list.focused = [...list.source].find((c) => c.getField('NAME').value === "
                          "'DEPART'); return ''")
               .arg(SManager));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Records")));
    ASSERT_TRUE(WaitForPage(QStringLiteral("Departments")));
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(Count(), QStringLiteral("1 record found"));

    // The next run on the class starts with the query it had.
    RunAgain();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"1 record found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(Script(QStringLiteral("return %1.parameters[0].value").arg(SSearch)), QStringLiteral("FIN"));
    EXPECT_EQ(ShownCodes(), QStringList{"FIN"});

    // Columns... ticks the columns: without the e-mail the list shows code and name, and so does
    // the next run.
    EXPECT_EQ(Columns(), (QStringList{"CODE", "NAME", "EMAIL"}));
    OnModal([](QWidget* ADialog) {
        for (QCheckBox* box : ADialog->findChildren<QCheckBox*>())
            if (box->text() == u"E-mail") box->setChecked(false);
        for (QPushButton* button : ADialog->findChildren<QPushButton*>())
            if (button->isVisible() && button->text().remove(u'&') == u"OK") button->click();
    });
    EXPECT_TRUE(ClickCommand(QStringLiteral("Columns...")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Columns() == QStringList({"CODE", "NAME"}); }, 10000))
        << Columns().join(u',').toStdString() << Rows().join(u'\n').toStdString();
    EXPECT_EQ(ShownCodes(), QStringList{"FIN"});
    Script(QStringLiteral("%1.page.close(); return ''").arg(SSearch));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pages() == 0; }, 10000));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Records")));
    ASSERT_TRUE(WaitForPage(QStringLiteral("Departments")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"1 record found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(Columns(), (QStringList{"CODE", "NAME"}));
}

// Clear empties the values and puts each operator back to its field's default, and the next run
// starts from there. The class's search() (a lookup's magnifier or F4) is the same search as a
// dialog: it lists what the query handed to it finds, and hands back the record opened there, or
// nothing on Cancel.
TEST_F(SearchE2ETest, ClearResetsTheOperatorsAndTheClassesSearchChoosesARecord) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    OpenDepartments();
    ASSERT_FALSE(HasFatalFailure());
    // From what an earlier run of the class's search kept, if anything.
    EXPECT_TRUE(ClickCommand(QStringLiteral("Clear")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count() == u"4 records found"; }, 10000)) << Count().toStdString();
    const QString operators = QStringLiteral("return %1.parameters.map((p) => p.operator).join(',')").arg(SSearch);
    const QString defaults = Script(operators);
    // "<>" chosen for the name, as the editor's operator menu sets it.
    Script(QStringLiteral("const s = %1; s.parameters[1] = new QueryParameter({ name: s.fields[1], operator: "
                          "WhereOperator.NotEqual, value: 'Sales' }); s.editor.source = s.parameters; return ''")
               .arg(SSearch));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Find")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"3 records found"; }, 10000)) << Count().toStdString();
    EXPECT_NE(Script(operators), defaults);
    QTest::keyClick(fWindow, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"4 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(Script(operators), defaults);
    RunAgain();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"4 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(Script(operators), defaults) << "also after the restart";

    // The chooser: the query's two records, the one opened handed back; Cancel hands back nothing.
    // The dialog is modal: what happens in it runs from the loop that shows it.
    const QString chooser = QStringLiteral("App.instances.find((a) => a.chooser && a.page && !a.page.disposed)");
    const auto choose = [&](const QString& AInDialog) {
        QString shown;
        OnModal([&, AInDialog](QWidget*) {
            shown = Script(QStringLiteral("const c = %1; return c.records.map((r) => String(r.getField('CODE').value).trim())"
                                          ".sort().join(',') + ' ' + c.page.caption").arg(chooser));
            Script(AInDialog.arg(chooser));
        });
        // As the class's search() starts its search app (the class names none here).
        Script(QStringLiteral("globalThis.__chosen = ''; const s = %1; const c = s.recordClass; "
                              "new s.constructor(c, c.where('NAME', WhereOperator.Containing, 'sales', true)).run().then("
                              "(r) => { globalThis.__chosen = r ? String(r.getField('CODE').value).trim() : 'none'; },"
                              " (e) => { globalThis.__chosen = 'error ' + e; }); return ''")
                   .arg(SSearch));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Script(QStringLiteral("return globalThis.__chosen")).isEmpty(); }, 10000));
        EXPECT_EQ(shown, QStringLiteral("SAL,SUP Departments"));
        return Script(QStringLiteral("return globalThis.__chosen"));
    };
    EXPECT_EQ(choose(QStringLiteral("const c = %1; c.list.focused = [...c.records].find((r) => "
                                    "r.getField('CODE').value === 'SUP'); c.open(); return ''")),
              QStringLiteral("SUP"));
    EXPECT_EQ(choose(QStringLiteral("%1.page.close('Cancel'); return ''")), QStringLiteral("none"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pages() == 1; }, 5000)) << "the class's page stays, the chooser goes";
    EXPECT_EQ(PageCaption(), QStringLiteral("Departments"));
}

// An edit saved in the default editor shows in the open search's row at once, focused as it was,
// and the record there (which Properties reads) carries the new change time.
TEST_F(SearchE2ETest, AnEditSavedInTheEditorShowsInTheOpenList) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    OpenDepartments();
    ASSERT_FALSE(HasFatalFailure());
    // From what an earlier run of the class's search kept, if anything.
    Script(QStringLiteral("globalThis.__cleared = false; %1.clear().then(() => { globalThis.__cleared = true; }); return ''")
               .arg(SSearch));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return globalThis.__cleared")) == u"true"; }, 10000));
    ASSERT_EQ(Count(), QStringLiteral("4 records found"));
    Script(QStringLiteral("const s = %1; s.list.focused = [...s.records].find((r) => r.getField('CODE').value === 'SAL');"
                          "return ''")
               .arg(SSearch));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Open")));
    ASSERT_TRUE(WaitForPage(QStringLiteral("Departments: Sales"))) << PageCaption().toStdString();
    const QString editor = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.DataEditorApp')");
    EXPECT_EQ(Script(QStringLiteral("const e = %1; e.form.source.getField('NAME').value = 'Sales and marketing'; "
                                    "return String(e.save())").arg(editor)),
              QStringLiteral("true"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(QStringLiteral("NAME")).contains(u"Sales and marketing"); }, 10000))
        << Shown(QStringLiteral("NAME")).join(u',').toStdString();
    EXPECT_EQ(Count(), QStringLiteral("4 records found"));
    // The record the row stands for, which Properties reads, is the one the server now holds.
    EXPECT_EQ(Script(QStringLiteral("return [...%1.records].find((r) => r.getField('CODE').value === 'SAL')"
                                    ".getField('NAME').value").arg(SSearch)),
              QStringLiteral("Sales and marketing"));
    EXPECT_EQ(Script(QStringLiteral("return String(%1.list.focused?.getField('CODE').value)").arg(SSearch)), QStringLiteral("SAL"));

    // Its properties name no creator, changes or owner, which the class (no base) does not keep.
    const QString properties = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.PropertiesApp')");
    Script(QStringLiteral("%1.properties(); return ''").arg(editor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return !!%1?.tabs").arg(properties)) == u"true"; }, 10000))
        << Rows().join(u'|').toStdString();
    ASSERT_NE(Widget(properties + QStringLiteral(".tabs")), nullptr);
    QStringList general;
    for (const QLabel* label : Widget(properties + QStringLiteral(".tabs"))->findChildren<QLabel*>())
        if (label->text().contains(u':')) general << label->text().section(u':', 0, 0);
    EXPECT_TRUE(general.contains(u"ID")) << general.join(u',').toStdString();
    for (const char* kept : {"Created", "Changed", "Owner"})
        EXPECT_FALSE(general.contains(QLatin1String(kept))) << general.join(u',').toStdString();
    Script(QStringLiteral("%1.close(); return ''").arg(properties));
    Script(QStringLiteral("%1.close(); return ''").arg(editor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageCaption() == u"Departments"; }, 10000)) << PageCaption().toStdString();
}

// A class looking up another: its default search shows the lookup as one column, with the looked-up
// record's caption, not the lookup's own field beside it.
TEST_F(SearchE2ETest, TheListShowsALookupAsOneColumnWithItsCaption) {
    const std::unique_ptr<THttpClient> http = Http(RootCredentials());
    CalvenorE2E::MakeClass(*http, QStringLiteral("1A000000000000000000000000000171"), "PLACE", "Places", "Place",
                           e2e::Field(0, QStringLiteral("NAME"), "VarString", 40,
                                      CalvenorE2E::ShownAs("Name") + QStringLiteral("<captionField>true</captionField>")));
    ASSERT_FALSE(HasFatalFailure());
    CalvenorE2E::MakeClass(
        *http, QStringLiteral("1A000000000000000000000000000172"), "VISIT", "Visits", "Visit",
        e2e::Field(0, QStringLiteral("TOPIC"), "VarString", 40, CalvenorE2E::ShownAs("Topic")) +
            e2e::Field(1, QStringLiteral("PLACE"), "FixString", 32,
                       CalvenorE2E::ShownAs("Place") +
                           QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>PLACE</dataClass><type>search</type>"
                                          "<byRef>true</byRef><keyField>ID</keyField><fields>") +
                           e2e::Field(0, QStringLiteral("NAME"), "VarString", 40, CalvenorE2E::ShownAs("Name")) +
                           QStringLiteral("</fields></lookUp>")));
    ASSERT_FALSE(HasFatalFailure());
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    ExpectTheVisitsLookupAsOneColumn();
}

// The same two classes made in the class designer as a user fills it in: PLACE with its caption
// NAME, VISIT with TOPIC and PLACE, a lookup of PLACE (its key field left as the designer offers
// it) that lists NAME, chosen in the list-fields dialog. The default search of VISIT shows the
// lookup as one column, with the caption of the place, and no column of the listed field.
TEST_F(SearchE2ETest, AClassMadeInTheDesignerShowsItsLookupAsOneColumn) {
    using R = TFieldRow;
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("Data classes")) != nullptr; }, 10000));
    QTest::mouseClick(Button(QStringLiteral("Data classes")), Qt::LeftButton);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Data classes"))) << Rows().join(u'|').toStdString();
    auto* designer = fWindow->findChild<TClassDesigner*>();
    ASSERT_NE(designer, nullptr);
    TFieldPropertyGrid* grid = designer->vgFields;
    const auto newClass = [&](const char* AName, const char* AJSName, const char* ALabel) {
        ASSERT_TRUE(ClickCommand(QStringLiteral("New Class")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return designer->DataClass() && designer->DataClass()->IsNew(); }, 10000));
        designer->ToolButton_Edit->trigger();
        TypeClassNames(designer, QLatin1String(AName), QLatin1String(AJSName), QLatin1String(ALabel));
    };
    const auto field = [&](const char* AName, const char* ALabel) {
        designer->AddField();
        grid->PostValue(R::Name, TVariant(QLatin1String(AName)));
        grid->PostValue(R::Label, TVariant(QLatin1String(ALabel)));
    };
    const auto save = [&](const char* AName) {
        const QStringList asked = ClassDesignerTests::AnswerEach([&] { designer->ToolButton_Save->trigger(); },
                                                                 {QStringLiteral("Continue"), QStringLiteral("OK"),
                                                                  QStringLiteral("Save"), QStringLiteral("Yes")});
        ASSERT_FALSE(designer->DataClass()->IsNew()) << AName << ": " << asked.join(u'|').toStdString();
    };
    newClass("PLACE", "Place", "Places");
    ASSERT_FALSE(HasFatalFailure());
    field("NAME", "Name");
    grid->PostValue(R::CaptionField, TVariant(true));
    save("PLACE");
    ASSERT_FALSE(HasFatalFailure());
    newClass("VISIT", "Visit", "Visits");
    ASSERT_FALSE(HasFatalFailure());
    field("TOPIC", "Topic");
    field("PLACE", "Place");
    grid->PostValue(R::Kind, TVariant(int32_t(TDataClassField::LookUp)));
    grid->PostValue(R::LookupSource, TVariant(QStringLiteral("PLACE")));
    bool listed = false;
    ClassDesignerTests::ForEachModal([&] { grid->ClickButton(R::LookupListFields, 0); }, [&](QDialog& ADialog) {
        auto* fields = qobject_cast<TDataClassListFieldDialog*>(&ADialog);
        if (!fields) return ADialog.reject();
        fields->FocusAvailable(QStringLiteral("NAME"));
        fields->btnAdd->click();
        listed = true;
        fields->btnOK->click();
    });
    ASSERT_TRUE(listed);
    save("VISIT");
    ASSERT_FALSE(HasFatalFailure());

    ExpectTheVisitsLookupAsOneColumn();
}

// The tile "Users and groups" opens the search of users and groups. New User makes clerk, New
// Group the group clerks; clerk's new password is typed twice (two different ones are refused), and
// clerk joins clerks. The server keeps all three: clerk logs in with that password, is a member of
// clerks and of no other group. Clerk's own desktop shows none of the administrator's tools, and
// its default search finds the departments that clerks may read, while the scheduler's jobs, which
// nobody granted, open no page and show the server's text.
TEST_F(SearchE2ETest, TheGranteeSearchMakesAClerkWhoseDesktopShowsOnlyWhatItsRightsGrant) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("Users and groups")) != nullptr; }, 10000));
    QTest::mouseClick(Button(QStringLiteral("Users and groups")), Qt::LeftButton);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Users and groups"))) << Rows().join(u'|').toStdString();
    const auto box = [&](const char* AName) {
        return qobject_cast<QLineEdit*>(Widget(SGrantees + QLatin1String(".") + QLatin1String(AName)));
    };
    const auto make = [&](const QString& ACommand, const QString& AName, const QString& ALabel) {
        ASSERT_TRUE(ClickCommand(ACommand)) << ACommand.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box("nameBox") && !box("nameBox")->isReadOnly(); }, 5000));
        QTest::keyClicks(box("nameBox"), AName);
        box("labelBox")->clear();
        QTest::keyClicks(box("labelBox"), ALabel);
        EXPECT_TRUE(ClickCommand(QStringLiteral("Save")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return HasRow(AName + QStringLiteral(" is saved.")); }, 10000))
            << Rows().join(u'|').toStdString();
    };
    make(QStringLiteral("New Group"), QStringLiteral("clerks"), QStringLiteral("Clerks"));
    ASSERT_FALSE(HasFatalFailure());
    make(QStringLiteral("New User"), QStringLiteral("clerk"), QStringLiteral("Clara Clerk"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(box("nameBox")->isReadOnly()) << "a saved grantee keeps its name";

    // Two passwords that differ are refused; the same twice resets it.
    QTest::keyClicks(box("passwordBox"), SClerkPassword);
    QTest::keyClicks(box("repeatBox"), QStringLiteral("other"));
    EXPECT_TRUE(ClickCommand(QStringLiteral("Reset Password")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("The two passwords differ.")); }, 5000))
        << Rows().join(u'|').toStdString();
    box("repeatBox")->clear();
    QTest::keyClicks(box("repeatBox"), SClerkPassword);
    EXPECT_TRUE(ClickCommand(QStringLiteral("Reset Password")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("The password of clerk is reset.")); }, 10000))
        << Rows().join(u'|').toStdString();
    EXPECT_TRUE(box("passwordBox")->text().isEmpty());
    EXPECT_EQ(box("passwordBox")->echoMode(), QLineEdit::Password);

    // clerk joins clerks.
    EXPECT_EQ(Script(QStringLiteral("const g = %1; return g.candidatesBox.texts.includes('clerks') + ' ' + "
                                    "g.addMembership('clerks')?.getField('NAME').value")
                         .arg(SGrantees)),
              QStringLiteral("true clerks"));
    EXPECT_EQ(Script(QStringLiteral("return [...%1.grantee.memberOf].map((g) => g.getField('NAME').value).sort().join(',')")
                         .arg(SGrantees))
                  .split(u',')
                  .contains(QStringLiteral("clerks")),
              true);
    SaveShot(QStringLiteral("users-and-groups"), true, fWindow);

    // The server holds clerk, its password and its group.
    const auto clerkHttp = Http("clerk:" + SClerkPassword.toUtf8());
    const THttpAnswer groups = clerkHttp->Post("/record/read", Form({{"CLS", QStringLiteral("SYS$GRANTEE")}}));
    ASSERT_EQ(groups.Status, 200) << groups.Body.toStdString();
    QString clerkID, clerksID;
    for (const auto& value : Records(groups)) {
        const QString name = value.toObject().value(QStringLiteral("NAME")).toString().trimmed();
        if (name == u"clerk") clerkID = value.toObject().value(QStringLiteral("ID")).toString().trimmed();
        if (name == u"clerks") clerksID = value.toObject().value(QStringLiteral("ID")).toString().trimmed();
    }
    ASSERT_FALSE(clerkID.isEmpty() || clerksID.isEmpty()) << groups.Body.toStdString();
    const THttpAnswer memberOf = Http(RootCredentials())->Post("/grantee/memberof", Form({{"ID", clerkID}, {"DSDN", QString()}}));
    ASSERT_EQ(memberOf.Status, 200) << memberOf.Body.toStdString();
    QStringList names;
    for (const auto& value : Records(memberOf))
        names << value.toObject().value(QStringLiteral("NAME")).toString().trimmed();
    names.sort();
    EXPECT_TRUE(names.contains(QStringLiteral("clerks")) && !names.contains(QStringLiteral("admin")) &&
                !names.contains(QStringLiteral("dev")))
        << names.join(u',').toStdString();

    // The clerks read the departments; nobody granted the jobs.
    const THttpAnswer granted = Http(RootCredentials())->Post(
        "/right/grant", Form({{"CLASS", QStringLiteral("DEPART")},
                              {"ID", QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")},
                              {"GRANTEE", clerksID},
                              {"ACL", QStringLiteral("clerks:")}}));
    ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();

    // clerk's own desktop: no tool of the administrator's, the departments found, the jobs not.
    delete fWindow.data();
    fManager.reset();
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("clerk"),
                    QStringLiteral("-password"), SClerkPassword}),
              nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow && fWindow->isVisible(); }, 20000));
    ASSERT_TRUE(WaitForPage(QStringLiteral("Dashboard"))) << PageCaption().toStdString() << " | "
                                                          << Rows().join(u'|').toStdString();
    for (const char* tile : {"Data classes", "Users and groups", "Packages", "IDE", "Server logs"})
        EXPECT_EQ(Button(QString::fromLatin1(tile)), nullptr) << tile;
    const auto search = [&](const char* AClass) {
        Script(QStringLiteral("const args = new AppArguments(); args.dataClass = '%1';"
                              "App.where('NAME', WhereOperator.Equal, 'System.Internals.DataSearchApp').select()[0]"
                              "  .newInstanceAsync(args).then((i) => i.run()).catch((e) => UI.messages.addError("
                              "    '%1: ' + (e?.message ?? e))); return ''")
                   .arg(QLatin1String(AClass)));
    };
    search("DEPART");
    ASSERT_TRUE(WaitForPage(QStringLiteral("Departments"))) << Rows().join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == u"4 records found"; }, 10000)) << Count().toStdString();
    EXPECT_EQ(ShownCodes(), ServerCodes());
    // The jobs' refusal shows in a box with the server's text, and in the messages panel.
    QString refused;
    OnMessageBox(refused);
    search("SYS$SCHEDULER");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Rows().filter(QStringLiteral("SYS$SCHEDULER: ")).isEmpty(); }, 10000))
        << Rows().join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 10000));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("You do not have 'Access' right granted on "))) << refused.toStdString();
    QTest::qWait(500);
    EXPECT_NE(PageCaption(), QStringLiteral("Scheduled jobs"));
    std::cerr << Rows().join(u'|').toStdString() << std::endl;
}

// ----- the real program under Xvfb -----

class SearchDesktopE2ETest : public DashboardDesktopE2ETest {
protected:
    void SetUp() override {
        DashboardDesktopE2ETest::SetUp();
        if (HasFatalFailure()) return;
        AddDepartments(*Http(RootCredentials()));
    }
};

// The real program walked by keys and clicks: Enter on the dashboard's first tile opens the
// data-class manager, where a click focuses the departments' row and Ctrl+R opens their records in
// the default search (a window titled by the class's label). A click on the query
// editor's Name row, the text typed and F3 find the two of the sales; a click on the first, Ctrl+A
// and Ctrl+Delete ask, and Enter, the question's default answer, deletes them: the server keeps the
// other two (the gallery's light picture of the search on the way).
TEST_F(SearchDesktopE2ETest, TheRealProgramFindsAndDeletesInTheDefaultSearchByKeysAndClicks) {
    pid_t desktop = 0;
    QByteArray window = StartOnDataClasses(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(1000);
    // The departments' row of the class list, then Ctrl+R.
    Click(desktop, window, 360, 262);
    Keys(desktop, {QStringLiteral("ctrl+r")});
    // The window is titled by the search page's caption, the class's label.
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Departments"))).isEmpty(); }, 30000))
        << Outputs();
    QTest::qWait(1500);
    // The Name row's value takes a click and the text; Return keeps it, F3 finds.
    Click(desktop, window, 370, 133);
    Type(desktop, QStringLiteral("sales"));
    Keys(desktop, {QStringLiteral("Return"), QStringLiteral("F3")});
    QTest::qWait(1500);
    SaveScreenShot(desktop, window, QStringLiteral("search"));
    EXPECT_EQ(::ServerCodes(*Http(RootCredentials())).size(), 4);

    // The first found row takes a click, Ctrl+A selects both; Ctrl+Delete asks, Enter says yes.
    Click(desktop, window, 330, 261);
    Keys(desktop, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+Delete")});
    const QStringList asked = AnswerDialogs(desktop, window);
    EXPECT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return ::ServerCodes(*Http(RootCredentials())) == QStringList({"FIN", "HR"}); }, 20000))
        << ::ServerCodes(*Http(RootCredentials())).join(u',').toStdString() << '\n' << Outputs();
}

// The real program as a plain user with no right but reading: the dashboard's Records row offers
// the classes the user may read, with the first tile focused; Tab to the departments' tile and
// Enter open their search, F3 finds the four. A click on the first, Ctrl+Delete and Enter at the
// question meet the server's refusal, which shows in a box of its own: the server keeps the four.
// The guide's pictures of the plain user's dashboard and of the refusal come from here.
TEST_F(SearchDesktopE2ETest, ThePlainUserOpensTheRecordsFromTheDashboardAndMeetsARefusalInABox) {
    pid_t desktop = 0;
    QByteArray window = StartAsPlainUser(desktop, QStringLiteral("00000000000000000000000000B1A1A2"), QStringLiteral("Plain-pw-6631"));
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2500);
    SaveScreenShot(desktop, window, QStringLiteral("plain-dashboard"));
    // Countries, Currencies, Departments: the third tile.
    Keys(desktop, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Departments"))).isEmpty(); }, 30000))
        << Outputs();
    QTest::qWait(1500);
    Keys(desktop, {QStringLiteral("F3")});
    QTest::qWait(1500);
    Click(desktop, window, 330, 261);
    Keys(desktop, {QStringLiteral("ctrl+Delete")});
    // The question's Enter says yes; the refusal's box comes next (its picture for the guide).
    QList<QByteArray> shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty(); }, 20000)) << Outputs();
    const QByteArray question = shown.back();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(question)});
    Keys(desktop, {QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty() && shown.back() != question; }, 20000))
        << Outputs();
    QTest::qWait(800);
    SaveScreenShot(desktop, window, QStringLiteral("plain-refusal"));
    const QStringList asked = AnswerDialogs(desktop, window);
    EXPECT_EQ(asked.size(), 1) << "the refusal: " << asked.join(u'|').toStdString() << '\n' << Outputs();
    EXPECT_EQ(::ServerCodes(*Http(RootCredentials())).size(), 4);
    EXPECT_TRUE(QString::fromUtf8(ReadFile(DesktopLog())).contains(QStringLiteral("right granted on"))) << Outputs();
}

// The real program's search of users and groups by keys and clicks: Tab and Enter on the
// dashboard open it; Ctrl+N with the name typed and Ctrl+S make clerk, the password typed twice and
// Reset Password give it one; Ctrl+G makes the group clerks, which takes clerk by its list and Add.
// The server keeps them, and clerk's own desktop, logged in with that password, starts on its
// dashboard.
TEST_F(SearchDesktopE2ETest, TheRealProgramsGranteeSearchMakesAClerkWhoLogsInToItsOwnDesktop) {
    pid_t desktop = 0;
    QByteArray window = StartOnDashboard(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    Keys(desktop, {QStringLiteral("Tab"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Users and groups"))).isEmpty(); }, 30000))
        << Outputs();
    QTest::qWait(1500);
    Keys(desktop, {QStringLiteral("ctrl+n")});
    Type(desktop, QStringLiteral("clerk"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    QTest::qWait(1500);
    // The new password into both boxes, then Reset Password.
    Click(desktop, window, 1010, 363);
    Type(desktop, SClerkPassword);
    Click(desktop, window, 1000, 391);
    Type(desktop, SClerkPassword);
    Click(desktop, window, 963, 423);
    const auto http = Http(RootCredentials());
    EXPECT_TRUE(WaitFor([&] {
        return Http("clerk:" + SClerkPassword.toUtf8())->Post("/record/read", Form({{"CLS", QStringLiteral("SYS$APP")}}))
                   .Status == 200;
    }, 10000)) << Outputs();
    // The group clerks, whose list of users offers clerk to Add.
    Keys(desktop, {QStringLiteral("ctrl+g")});
    Type(desktop, QStringLiteral("clerks"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    QTest::qWait(1500);
    Click(desktop, window, 850, 394);
    Keys(desktop, {QStringLiteral("Escape")});
    Type(desktop, QStringLiteral("clerk"));
    QTest::qWait(1000);
    Click(desktop, window, 1026, 394);
    QTest::qWait(1000);
    SaveScreenShot(desktop, window, QStringLiteral("users-and-groups"));
    QString clerkID;
    for (const auto& value : Records(http->Post("/record/read", Form({{"CLS", QStringLiteral("SYS$GRANTEE")}}))))
        if (value.toObject().value(QStringLiteral("NAME")).toString().trimmed() == u"clerk")
            clerkID = value.toObject().value(QStringLiteral("ID")).toString().trimmed();
    ASSERT_FALSE(clerkID.isEmpty());
    const auto groups = [&] {
        QStringList names;
        for (const auto& value : Records(http->Post("/grantee/memberof", Form({{"ID", clerkID}, {"DSDN", QString()}}))))
            names << value.toObject().value(QStringLiteral("NAME")).toString().trimmed();
        return names;
    };
    EXPECT_TRUE(WaitFor([&] { return groups().contains(QStringLiteral("clerks")); }, 10000))
        << groups().join(u',').toStdString() << '\n' << Outputs();

    // clerk's own desktop, logged in with its new password, starts on its dashboard.
    StartDesktop({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("clerk"),
                  QStringLiteral("-password"), SClerkPassword},
                 false, false);
    const pid_t clerk = WaitForWindow({int64_t(desktop)});
    ASSERT_NE(clerk, 0) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return !WindowOn(clerk, QStringLiteral("Dashboard")).isEmpty(); }, 60000)) << Outputs();
}

} // namespace
