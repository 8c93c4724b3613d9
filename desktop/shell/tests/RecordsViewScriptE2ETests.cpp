// The records view and the query editor as an app's script drives them, in an offscreen main window
// logged in to the real server: a record set of the server's contacts (name and amount shown in
// results, the birthday not) as the source, its fields, filters, sorting, grouping and summaries
// set by the script and the rows the grid then shows; the messages the settings give; the
// focus, the selection and their notifications; the query editor's values per operator.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/shell/tests/RecordsViewE2ESupport.h"

#include "desktop/ui/records/UI.QueryEditor.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include <QElapsedTimer>
#include <QTreeView>

using namespace CalvenorE2E;
using RecordsViewE2E::SContacts;

namespace {

class RecordsViewScriptE2ETest : public ViewHostE2ETest {
protected:
    RecordsViewScriptE2ETest() { SetUpKind = e2e::TSetUp::Classes; }
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        RecordsViewE2E::SaveContacts(fRoot->Session());
        ASSERT_FALSE(HasFailure());
        fHost = OpenAs(true);
        ASSERT_NE(fHost, nullptr);
        Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.log = [];"
                            "import('class:contact').then(m => { globalThis.contact = m.contact; })"
                            ".catch(e => { globalThis.contact = String(e); }); 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return typeof contact;")) != u"undefined"; },
                                    20000));
        ASSERT_EQ(Script(QStringLiteral("return typeof contact;")), QStringLiteral("function"))
            << Script(QStringLiteral("return contact;")).toStdString();
        Eval(QStringLiteral("globalThis.rv = new RecordsView(page); rv.width = 500; rv.height = 300; page.show(); 0"));
        fView = qobject_cast<::TDataRecordsView*>(Widget(QStringLiteral("rv")));
        ASSERT_NE(fView, nullptr);
    }
    // The texts of the column so headed in the shown view's rows, top down.
    QStringList Column(const QString& AHeader = QStringLiteral("Name")) {
        QStringList texts;
        TDataRecordsView_DataView* data = fView->GetFocusedDataView();
        if (!data) return texts;
        QAbstractItemModel* model = data->Model();
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        int column = 0;
        while (column < model->columnCount() && model->headerData(column, Qt::Horizontal).toString() != AHeader)
            ++column;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, column).data().toString();
        return texts;
    }
    // The shown view's column headers, hidden ones left out.
    QStringList Headers() {
        QStringList headers;
        TDataRecordsView_DataView* data = fView->GetFocusedDataView();
        if (!data) return headers;
        QAbstractItemModel* model = data->Model();
        QTreeView* grid = data->GridView();
        for (int c = 0; c < model->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) headers << model->headerData(c, Qt::Horizontal).toString();
        return headers;
    }
    qsizetype Count(const QString& AText) const { return Rows().filter(AText).size(); }
    QStringList Log() {
        const QString joined = Eval(QStringLiteral("log.join('|')")).AsString();
        return joined.isEmpty() ? QStringList() : joined.split(u'|');
    }
    void ClearLog() { Eval(QStringLiteral("log.length = 0")); }

    TMainViewHost* fHost = nullptr;
    ::TDataRecordsView* fView = nullptr;
};

// A record set given without fields shows the class's fields visible in results, with its rows;
// a filter and a sorting on them are taken.
TEST_F(RecordsViewScriptE2ETest, ARecordSetWithoutFieldsShowsTheFieldsVisibleInResults) {
    EXPECT_EQ(Script(QStringLiteral("rv.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select();"
                                    "return rv.viewCount;")),
              QStringLiteral("1"));
    EXPECT_EQ(Headers(), (QStringList{QStringLiteral("Name"), QStringLiteral("Amount")}));
    EXPECT_EQ(Column().size(), qsizetype(SContacts.size()));
    EXPECT_EQ(Script(QStringLiteral("rv.sorting = [contact.amount]; return 'set';")), QStringLiteral("set"));
    EXPECT_EQ(Column(), (QStringList{"Bob", "Dana", "Anna", "Andy", "Cid"}));
    EXPECT_EQ(Script(QStringLiteral("rv.filter = { field: contact.name, operator: WhereOperator.StartsWith, value: "
                                    "'an' }; return 'set';")),
              QStringLiteral("set"));
    EXPECT_EQ(Column(), (QStringList{"Dana", "Anna", "Andy"}));
}

// With the view's fields given, a filter on one of them is taken and the operators change the rows;
// a filter beyond the views and an operator the grid cannot take are refused with their texts.
TEST_F(RecordsViewScriptE2ETest, FiltersOnTheViewsFieldsChangeItsRows) {
    Eval(QStringLiteral("globalThis.fresh = new RecordsView(page); fresh.fields = [contact.name, contact.amount];"
                        "fresh.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select();"
                        "fresh.sorting = [contact.name]; 0"));
    fView = qobject_cast<::TDataRecordsView*>(Widget(QStringLiteral("fresh")));
    ASSERT_NE(fView, nullptr);
    EXPECT_EQ(Column(), (QStringList{"Andy", "Anna", "Bob", "Cid", "Dana"}));
    const struct {
        const char* Filter;
        QStringList Names;
    } cases[] = {
        {"{ field: contact.name, operator: WhereOperator.StartsWith, value: 'an' }", {"Andy", "Anna", "Dana"}},
        {"{ field: 'NAME', operator: WhereOperator.Like, value: 'A%' }", {"Andy", "Anna"}},
        {"{ field: contact.amount, operator: WhereOperator.GreaterThan, value: 3 }", {"Andy", "Cid"}},
        {"{ field: contact.amount, operator: WhereOperator.Between, value: [2, 3] }", {"Anna", "Dana"}},
        {"{ field: contact.amount, operator: WhereOperator.In, value: [1, 5] }", {"Bob", "Cid"}},
        {"new Filter(contact.amount, WhereOperator.LessThan, 3)", {"Bob", "Dana"}},
        {"null", {"Andy", "Anna", "Bob", "Cid", "Dana"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Script(QStringLiteral("fresh.filter = %1; return 'set';").arg(QLatin1String(c.Filter))),
                  QStringLiteral("set"))
            << c.Filter;
        EXPECT_EQ(Column(), c.Names) << c.Filter;
    }
    EXPECT_EQ(Script(QStringLiteral("fresh.filter = [{ field: 'NAME', value: 'B%' }, { field: 'NAME', value: 'x' }];")),
              QStringLiteral("failed: RecordsView.Filter property at index 1 does not have acoresponding records "
                             "view. Property RecordsView.Filter must match RecordsView.Fields."));
    EXPECT_EQ(Script(QStringLiteral("fresh.filter = { field: 'NAME', operator: WhereOperator.IsNull };")),
              QStringLiteral("failed: RecordsView.Filter uses unsupported operator."));
    EXPECT_EQ(Script(QStringLiteral("fresh.filter = { field: contact.born, value: 'x' };")),
              QStringLiteral("failed: RecordsView.Filter property field \"BORN\" does not exist in coresponding "
                             "records view. Property RecordsView.Filter must match RecordsView.Fields."));
}

// Selecting records focuses the last of them; remove on reads back with delete off. A move by code
// is told at once, delayed notifications on; with them off every record a key passes is told.
TEST_F(RecordsViewScriptE2ETest, SelectionFocusesItsLastRecordAndMovesByCodeAreToldAtOnce) {
    Eval(QStringLiteral("rv.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select();"
                        "rv.sorting = [contact.amount];"
                        "rv.focusRecord(e => { log.push('focus ' + (e.record ? e.record.name : String(e.record))); });"
                        "rv.select(e => { log.push('select ' + (e.record ? e.record.name : String(e.record))); }); 0"));
    EXPECT_EQ(Script(QStringLiteral("const s = rv.source; rv.selected = [s[0], s[2]];"
                                    "return rv.focused ? rv.focused.name : String(rv.focused);")),
              QStringLiteral("Cid"));
    EXPECT_EQ(Script(QStringLiteral("return rv.selected.map(r => r.name).join(' ');")), QStringLiteral("Anna Cid"));
    EXPECT_EQ(Script(QStringLiteral("rv.options.delete = false; rv.options.remove = true;"
                                    "return rv.options.remove + ' ' + rv.options.delete;")),
              QStringLiteral("true false"));
    EXPECT_EQ(Script(QStringLiteral("rv.options.delete = true; return rv.options.remove + ' ' + rv.options.delete;")),
              QStringLiteral("false true"));

    // Delayed on (the default): goToNext is told before it returns.
    EXPECT_TRUE(fView->Options().SelectionDelay());
    Eval(QStringLiteral("rv.goToFirst(); 0"));
    QTest::qWait(700);
    ClearLog();
    EXPECT_EQ(Script(QStringLiteral("rv.goToNext(); return log.join(', ');")), QStringLiteral("focus Dana, select Dana"));
    // Focusing a record by code likewise.
    ClearLog();
    EXPECT_EQ(Script(QStringLiteral("rv.focused = rv.source[4]; return log.join(', ');")),
              QStringLiteral("focus Andy, select Andy"));

    // Delayed off: every row a key passes is told, each at once.
    Eval(QStringLiteral("rv.options.selectDelayed = false; rv.goToFirst(); 0"));
    QTest::qWait(700);
    ClearLog();
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    data->GridView()->setFocus();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(data->GridView(), Qt::Key_Down);
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_EQ(Log().filter(QStringLiteral("focus")).size(), i + 1) << Log().join(u';').toStdString();
    }
    EXPECT_EQ(Log().filter(QStringLiteral("focus")),
              (QStringList{"focus Dana", "focus Anna", "focus Andy"}));
}

// Grouping or summaries by a field the view does not show warn once per setting, again when set
// again.
TEST_F(RecordsViewScriptE2ETest, UnknownGroupingAndSummaryFieldsWarnOncePerSetting) {
    Eval(QStringLiteral("rv.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select(); 0"));
    const QString grouping = QStringLiteral(
        "Grouping cannot be performed by field 'NOPE', because it is not present in RecordsView.fields property!");
    const QString summary = QStringLiteral(
        "Summary cannot be performed by field 'NOPE', because it is not present in RecordsView.fields property!");
    // Each setting, and the count of each warning after it.
    const struct {
        const char* Setting;
        qsizetype Groupings, Summaries;
    } settings[] = {
        {"rv.grouping = ['NOPE']", 1, 0},
        {"rv.grouping = 'NOPE'", 2, 0},
        {"rv.grouping = null; rv.summary = ['NOPE']", 2, 1},
        {"rv.summary = [new Summary('NOPE', SummaryKind.Count)]", 2, 2},
        {"rv.summary = [new Summary('NOPE', SummaryKind.Sum, SummaryPosition.Group)]", 2, 3},
        // Set before the source: told once the view is made.
        {"const v = new RecordsView(page); v.grouping = ['NOPE'];"
         "v.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select()", 3, 3},
        {"const v = new RecordsView(page); v.fields = [contact.name]; v.grouping = ['NOPE'];"
         "v.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select()", 4, 3},
    };
    for (const auto& setting : settings) {
        Eval(QStringLiteral("{ %1; } 0").arg(QLatin1String(setting.Setting)));
        QTest::qWait(100);
        EXPECT_EQ(Count(grouping), setting.Groupings) << setting.Setting << "\n" << Rows().join(u'\n').toStdString();
        EXPECT_EQ(Count(summary), setting.Summaries) << setting.Setting << "\n" << Rows().join(u'\n').toStdString();
    }
}

// A value typed into a query parameters view and committed with Return reaches the change handler
// with the parameter's operator and value, and the keys pressed afterwards reach the app's keyDown.
// A row keeps its value across a change of operator and back within the same kind of operator.
TEST_F(RecordsViewScriptE2ETest, AQueryEditorsCommittedValueIsToldAndLaterKeysReachTheApp) {
    Eval(QStringLiteral("globalThis.q = new QueryParametersView(page); q.width = 400; q.height = 200;"
                        "q.source = [new QueryParameter(contact.amount, 3)];"
                        "q.event('change', e => { log.push('change ' + e.parameter.operator + ' ' + e.parameter.value"
                        "  + ' ' + e.parameters.length); });"
                        "deskApp.keyDown(e => { log.push('key ' + e.key); }); 0"));
    auto* editor = dynamic_cast<::TQueryEditor*>(Native(QStringLiteral("q")));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->Root()->GetRowCount(), 1);
    TQueryEditor_ConditionItemViewInfo* row = editor->Root()->GetRow(0)->AsConditionItemViewInfo();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Script(QStringLiteral("const p = q.parameters[0]; return p.operator + ' ' + p.value;")),
              QStringLiteral("%1 3").arg(int(coEqual)));
    editor->setFocus();
    editor->SetFocusedRow(row, fhtValue, 0);
    ClearLog();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    ASSERT_NE(QApplication::focusWidget(), editor) << "the value editor is open";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    // Each key is seen once, the one that opened the value editor too.
    EXPECT_EQ(Log(), (QStringList{"key 7", "key Enter", QStringLiteral("change %1 7 1").arg(int(coEqual)), "key F9",
                                  "key a"}));
    EXPECT_EQ(Script(QStringLiteral("const p = q.parameters[0]; return p.operator + ' ' + p.value;")),
              QStringLiteral("%1 7").arg(int(coEqual)));

    // Greater than and back keeps the value; a text operator's editor starts empty.
    ASSERT_EQ(row->Values()->GetCount(), 1);
    const QString parameter = QStringLiteral("const p = q.parameters[0]; return p.operator + ' ' + p.value;");
    row->SetConditionOperator(coGreaterThan);
    EXPECT_EQ(Script(parameter), QStringLiteral("%1 7").arg(int(coGreaterThan)));
    row->SetConditionOperator(coEqual);
    EXPECT_EQ(Script(parameter), QStringLiteral("%1 7").arg(int(coEqual)));
    ASSERT_EQ(row->Values()->GetCount(), 1);
    EXPECT_EQ(V2Str(row->Values()->GetValue(0)->Value()), QStringLiteral("7"));
}

} // namespace
