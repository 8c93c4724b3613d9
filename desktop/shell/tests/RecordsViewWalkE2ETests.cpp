// The records view of an app in the desktop program as a user drives it, under xvfb-run against the
// real server program: the app shows the server's contacts, F5 gives the view its next sorting or
// filter, and the user walks the rows from the top with the keys; the records each move focuses
// are the server's records in the order and the choice the setting gives.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/shell/tests/RecordsViewE2ESupport.h"

#include <QJsonObject>

#include <algorithm>
#include <functional>

namespace {

using namespace e2e;
using namespace CalvenorE2E;

// The start app: a records view of the contacts with a positive amount, no fields given, the
// delayed notifications off. Each focus notification adds the record's name to "rv.seen" and the
// time since the last key to "rv.late" (the longest wait). F5 applies the next setting, moves to
// the last row by code and starts "rv.seen" anew; "rv.step" tells which setting holds. At the
// start the script selects two records ("rv.focused": the focused one and the last selected) and
// turns remove on ("rv.options"); a second view, given its fields, answers three filters
// ("rv.filters"). F6 turns the delayed notifications on and moves by code ("rv.code": what the
// move told before it returned).
const QByteArray SRecordsApp =
    "export class Start extends App {\n"
    "  async run() {\n"
    "    const { contact } = await import('class:contact');\n"
    "    const put = (k, v) => serverStorage.setItem('rv.' + k, String(v));\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Records';\n"
    "    const rv = new RecordsView(page);\n"
    "    rv.align = Align.Client;\n"
    "    rv.options.selectDelayed = false;\n"
    "    rv.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select();\n"
    "    let seen = [], keyAt = 0, late = 0;\n"
    "    rv.focusRecord(e => {\n"
    "      seen.push(e.record ? e.record.name : String(e.record));\n"
    "      late = Math.max(late, Date.now() - keyAt);\n"
    "      put('seen', seen.join(' '));\n"
    "      put('late', late);\n"
    "    });\n"
    "    const steps = [\n"
    "      () => { rv.sorting = [contact.amount]; },\n"
    "      () => { rv.sorting = new Sorting(contact.amount, SortingOrder.Desc); },\n"
    "      () => { rv.sorting = ['NOPE', contact.name]; },\n"
    "      () => { rv.filter = { field: contact.name, operator: WhereOperator.StartsWith, value: 'an' }; },\n"
    "      () => { rv.filter = { field: 'NAME', operator: WhereOperator.Like, value: 'A%' }; },\n"
    "      () => { rv.filter = new Filter(contact.amount, WhereOperator.GreaterThan, 3); },\n"
    "      () => { rv.filter = { field: contact.amount, operator: WhereOperator.Between, value: [2, 3] }; },\n"
    "      () => { rv.filter = { field: contact.amount, operator: WhereOperator.In, value: [1, 5] }; },\n"
    "    ];\n"
    "    const listed = new RecordsView(page);\n"
    "    listed.align = Align.Bottom;\n"
    "    listed.height = 120;\n"
    "    listed.fields = [contact.name, contact.amount];\n"
    "    listed.source = contact.where(contact.amount, WhereOperator.GreaterThan, 0).select();\n"
    "    const answer = f => { try { f(); return 'ok'; } catch (e) { return e.message; } };\n"
    "    put('filters', [\n"
    "      answer(() => { listed.filter = { field: contact.name, operator: WhereOperator.StartsWith, value: 'a' }; }),\n"
    "      answer(() => { listed.filter = [{ field: 'NAME', value: 'B%' }, { field: 'NAME', value: 'x' }]; }),\n"
    "      answer(() => { listed.filter = { field: 'NAME', operator: WhereOperator.IsNull }; }),\n"
    "    ].join(' | '));\n"
    "    const first = rv.source;\n"
    "    rv.selected = [first[0], first[2]];\n"
    "    put('focused', (rv.focused ? rv.focused.name : String(rv.focused)) + ' / ' + first[2].name);\n"
    "    rv.options.delete = false;\n"
    "    rv.options.remove = true;\n"
    "    put('options', rv.options.remove + ' ' + rv.options.delete);\n"
    "    let step = -1;\n"
    "    this.keyDown(e => {\n"
    "      keyAt = Date.now();\n"
    "      if (e.key === 'F6') {\n"
    "        rv.options.selectDelayed = true;\n"
    "        rv.goToFirst();\n"
    "        const before = seen.length;\n"
    "        rv.goToNext();\n"
    "        put('code', seen.slice(before).join(' '));\n"
    "      }\n"
    "      if (e.key !== 'F5') return;\n"
    "      step++;\n"
    "      try { steps[step](); rv.focus(); rv.goToLast(); } catch (err) { put('error', err.message); }\n"
    "      seen = [];\n"
    "      late = 0;\n"
    "      put('seen', '');\n"
    "      put('step', step);\n"
    "    });\n"
    "    page.show();\n"
    "    setTimeout(() => {\n"
    "      try { rv.focus(); put('started', 'yes'); } catch (e) { put('started', e.message); }\n"
    "      serverStorage.setItem('desk.started', 'form');\n"
    "    }, 300);\n"
    "  }\n"
    "}\n";

class RecordsViewWalkE2ETest : public CalvenorE2ETest {
protected:
    RecordsViewWalkE2ETest() { SetUpKind = TSetUp::Classes; }
    void SetUp() override {
        CalvenorE2ETest::SetUp();
        if (HasFatalFailure()) return;
        RecordsViewE2E::SaveContacts(fRoot->Session());
    }
    QByteArray StartAppSource() const override { return SRecordsApp; }
    // The desktop started, once the app's setting of that name says its view took the focus; 0
    // when it did not.
    pid_t StartFocused(const char* AStarted) {
        StartDesktop({});
        const pid_t desktop = WaitForWindow();
        if (desktop == 0) return 0;
        EXPECT_TRUE(WaitFor([&] { return Setting(AStarted) == u"yes"; }, 60000)) << Setting(AStarted).toStdString() << Outputs();
        return Setting(AStarted) == u"yes" ? desktop : 0;
    }
};

struct TContact {
    QString Name;
    int Amount = 0;
};

// A user sorts and filters the view by F5 and walks its rows with Home and Down: every row is
// focused once, in the order and the choice of the setting, each told within 100 ms of its key.
// The script's selection focused its last record; F6 moves by code, delayed notifications on.
TEST_F(RecordsViewWalkE2ETest, AUserWalksTheRowsOfEachSortingAndFilter) {
    // The server's contacts, as the rows must show them.
    QList<TContact> contacts;
    const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("CONTACT")}}));
    ASSERT_EQ(read.Status, 200) << read.Body.toStdString();
    for (const auto& value : Records(read)) {
        const QJsonObject record = value.toObject();
        contacts << TContact{record.value(QStringLiteral("NAME")).toString(), record.value(QStringLiteral("AMOUNT")).toVariant().toInt()};
    }
    ASSERT_EQ(contacts.size(), qsizetype(RecordsViewE2E::SContacts.size()));
    const auto byName = [](const TContact& A, const TContact& B) { return A.Name < B.Name; };
    const auto byAmount = [](const TContact& A, const TContact& B) { return A.Amount < B.Amount; };
    const auto names = [&](const std::function<bool(const TContact&, const TContact&)>& AOrder,
                           const std::function<bool(const TContact&)>& APasses) {
        QList<TContact> shown;
        std::copy_if(contacts.begin(), contacts.end(), std::back_inserter(shown), APasses);
        std::stable_sort(shown.begin(), shown.end(), AOrder);
        QStringList list;
        for (const TContact& contact : shown)
            list << contact.Name;
        return list;
    };
    const auto all = [](const TContact&) { return true; };
    const QStringList expected[] = {
        names(byAmount, all),
        names([&](const TContact& A, const TContact& B) { return byAmount(B, A); }, all),
        names(byName, all),
        // StartsWith finds the text anywhere in the value, ignoring case.
        names(byName, [](const TContact& C) { return C.Name.contains(u"an", Qt::CaseInsensitive); }),
        names(byName, [](const TContact& C) { return C.Name.startsWith(u'A'); }),
        names(byName, [](const TContact& C) { return C.Amount > 3; }),
        names(byName, [](const TContact& C) { return C.Amount >= 2 && C.Amount <= 3; }),
        names(byName, [](const TContact& C) { return C.Amount == 1 || C.Amount == 5; }),
    };

    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Setting("rv.started") == u"yes"; }, 60000)) << Setting("rv.started").toStdString() << Outputs();
    int step = 0;
    for (const QStringList& rows : expected) {
        ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("F5")}));
        ASSERT_TRUE(WaitFor([&] { return Setting("rv.step") == QString::number(step); }, 10000)) << step;
        EXPECT_EQ(Setting("rv.error"), QString()) << step;
        // One Down more than there are rows: the last one stays.
        QStringList keys{QStringLiteral("Home")};
        for (qsizetype i = 0; i < rows.size(); ++i)
            keys << QStringLiteral("Down");
        ASSERT_TRUE(PressKeys(desktop, keys));
        EXPECT_TRUE(WaitFor([&] { return Setting("rv.seen") == rows.join(u' '); }, 10000))
            << step << ": " << Setting("rv.seen").toStdString() << " instead of " << rows.join(u' ').toStdString();
        EXPECT_LT(Setting("rv.late").toInt(), 100) << step;
        ++step;
    }
    // A filter on a field of the given fields is taken; one beyond the views and an operator the
    // grid cannot take are refused with their texts.
    EXPECT_EQ(Setting("rv.filters"),
              QStringLiteral("ok | RecordsView.Filter property at index 1 does not have acoresponding records view. "
                             "Property RecordsView.Filter must match RecordsView.Fields. | RecordsView.Filter uses "
                             "unsupported operator."));
    // Selected by the script, the last of the records is focused; remove on turned delete off.
    const QStringList focused = Setting("rv.focused").split(QStringLiteral(" / "));
    ASSERT_EQ(focused.size(), 2) << Setting("rv.focused").toStdString();
    EXPECT_EQ(focused[0], focused[1]);
    EXPECT_EQ(Setting("rv.options"), QStringLiteral("true false"));
    // With the delayed notifications on, a move by code is told before it returns.
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("F6")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("rv.code") == expected[std::size(expected) - 1].value(1); }, 10000))
        << Setting("rv.code").toStdString();
}

// The start app of the detail walk: one records view with two top-level views of the contacts,
// each with a detail level of two columns that the script fills a fifth of a second after it is
// asked ("rd.asked" counts the requests). "rd.seen" lists the focused records, "rd.views" the
// views each viewSelect tells; F6 moves one row on by code ("rd.next": the record focused then).
const QByteArray SDetailsApp =
    "export class Start extends App {\n"
    "  async run() {\n"
    "    const { contact } = await import('class:contact');\n"
    "    const put = (k, v) => serverStorage.setItem('rd.' + k, String(v));\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Details';\n"
    "    const rv = new RecordsView(page);\n"
    "    rv.align = Align.Client;\n"
    "    rv.options.selectDelayed = false;\n"
    "    const column = n => new Attribute({ name: n });\n"
    "    const level = () => [contact.name, contact.amount, [column('LINE'), column('QTY')]];\n"
    "    rv.fields = [level(), level()];\n"
    "    const all = contact.where(contact.amount, WhereOperator.GreaterThan, 0).orderBy(contact.name).select();\n"
    "    rv.source = [all, all];\n"
    "    let asked = 0;\n"
    "    const seen = [], views = [];\n"
    "    rv.event('subrecords', e => {\n"
    "      asked++;\n"
    "      put('asked', asked);\n"
    "      const name = e.record.name;\n"
    "      return new Promise(ok => setTimeout(() => ok([['line of ' + name, asked]]), 200));\n"
    "    });\n"
    "    rv.focusRecord(e => { seen.push(e.record ? e.record.name : String(e.record)); put('seen', seen.join(' ')); });\n"
    "    rv.event('viewSelect', e => { views.push(rv.activeViewIndex); put('views', views.join(' ')); });\n"
    "    this.keyDown(e => {\n"
    "      if (e.key !== 'F6') return;\n"
    "      rv.goToNext();\n"
    "      put('next', rv.focused ? rv.focused.name : String(rv.focused));\n"
    "    });\n"
    "    page.show();\n"
    "    setTimeout(() => {\n"
    "      try { rv.focus(); put('started', 'yes'); } catch (e) { put('started', e.message); }\n"
    "      serverStorage.setItem('desk.started', 'form');\n"
    "    }, 300);\n"
    "  }\n"
    "}\n";

class RecordsViewDetailsWalkE2ETest : public RecordsViewWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SDetailsApp; }
};

// A master row expanded, collapsed and expanded again by Alt+Right, Alt+Left, Alt+Right asks for
// its details each time and the program lives on; a move by code after an expansion leaves the
// next master row focused, so that the next Alt+Right expands it; Ctrl+Tab, Ctrl+Shift+Tab and
// Ctrl+Left switch the top-level views, each with its viewSelect.
TEST_F(RecordsViewDetailsWalkE2ETest, DetailsExpandAgainAndTheKeysSwitchTheTopLevelViews) {
    const pid_t desktop = StartFocused("rd.started");
    ASSERT_NE(desktop, 0);
    const auto alive = [&] { return ::kill(desktop, 0) == 0; };
    // Home: Andy, the first by name.
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("Home")}));
    ASSERT_TRUE(WaitFor([&] { return Setting("rd.seen").endsWith(u"Andy"); }, 10000)) << Setting("rd.seen").toStdString();
    for (const char* keys : {"alt+Right", "alt+Left", "alt+Right", "alt+Left", "alt+Right"}) {
        ASSERT_TRUE(PressKeys(desktop, {QString::fromLatin1(keys)})) << keys;
        QTest::qWait(400);
        ASSERT_TRUE(alive()) << keys << Outputs();
    }
    EXPECT_TRUE(WaitFor([&] { return Setting("rd.asked") == u"3"; }, 10000)) << Setting("rd.asked").toStdString();
    // One row on by code from the expanded Andy: Anna, a master row that Alt+Right expands.
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("F6")}));
    ASSERT_TRUE(WaitFor([&] { return !Setting("rd.next").isEmpty(); }, 10000));
    EXPECT_EQ(Setting("rd.next"), QStringLiteral("Anna"));
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("alt+Right")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("rd.asked") == u"4"; }, 10000)) << Setting("rd.asked").toStdString();
    // Ctrl+Right to the second view, Ctrl+Tab back to the previous one, Ctrl+Shift+Tab the other
    // way, Ctrl+Left back.
    for (const auto& [keys, views] : std::vector<std::pair<const char*, const char*>>{
             {"ctrl+Right", "1"}, {"ctrl+Tab", "1 0"}, {"ctrl+shift+Tab", "1 0 1"}, {"ctrl+Left", "1 0 1 0"}}) {
        ASSERT_TRUE(PressKeys(desktop, {QString::fromLatin1(keys)})) << keys;
        EXPECT_TRUE(WaitFor([&] { return Setting("rd.views") == QLatin1String(views); }, 5000))
            << keys << ": " << Setting("rd.views").toStdString() << " instead of " << views;
    }
    EXPECT_TRUE(alive()) << Outputs();
}

// The start app of the query editor's walk: a query parameters view of one parameter on the
// amount, focused; the keys its keyDown sees go to "qe.keys", each change's operator and value to
// "qe.change".
const QByteArray SQueryApp =
    "export class Start extends App {\n"
    "  async run() {\n"
    "    const { contact } = await import('class:contact');\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Query';\n"
    "    const qe = new QueryParametersView(page);\n"
    "    qe.align = Align.Client;\n"
    "    qe.source = [new QueryParameter(contact.amount, 3)];\n"
    "    const keys = [];\n"
    "    this.keyDown(e => { keys.push(e.key); serverStorage.setItem('qe.keys', keys.join(' ')); });\n"
    "    qe.event('change', e => {\n"
    "      serverStorage.setItem('qe.change', e.parameter.operator + ' ' + e.parameter.value);\n"
    "    });\n"
    "    page.show();\n"
    "    setTimeout(() => {\n"
    "      try { qe.focus(); serverStorage.setItem('qe.started', 'yes'); }\n"
    "      catch (e) { serverStorage.setItem('qe.started', e.message); }\n"
    "    }, 300);\n"
    "  }\n"
    "}\n";

class QueryEditorWalkE2ETest : public RecordsViewWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SQueryApp; }
};

// A value typed into the query editor and committed with Return is told with its operator, and
// the keys pressed afterwards reach the app, each once.
TEST_F(QueryEditorWalkE2ETest, KeysAfterAValueIsCommittedReachTheApp) {
    const pid_t desktop = StartFocused("qe.started");
    ASSERT_NE(desktop, 0);
    // The value is the first area a key reaches: Right moves there from the field.
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("7"),
                                    QStringLiteral("Return"), QStringLiteral("F9"), QStringLiteral("F8")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("qe.keys").endsWith(u"Enter F9 F8"); }, 10000)) << Setting("qe.keys").toStdString();
    EXPECT_EQ(Setting("qe.keys").count(u'7'), 1) << Setting("qe.keys").toStdString();
    EXPECT_EQ(Setting("qe.change"), QStringLiteral("%1 7").arg(int(coEqual)));
}

} // namespace
