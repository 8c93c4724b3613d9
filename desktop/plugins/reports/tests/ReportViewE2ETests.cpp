// A report made by the start app's script on a developer's page of a main window of this process,
// logged in to the real server program: the desktop's real host view loads quorvane.reports from
// the program folder (beside this test) and forwards the script's calls, its arrays and its
// functions to it; the report calls the script's functions back.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "desktop/plugins/reports/tests/ReportTestSupport.h"
#include "desktop/plugins/charts/view/tests/ChartTestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace CalvenorE2E;

// The app under test lives in the window's script engine: SetUp puts page, report, calls and
// initValues on globalThis, so what one Eval leaves there is seen by later ones. Tests reach the
// report through Script, which turns results and failures alike into text.
class ReportViewE2ETest : public ViewHostE2ETest {
protected:
    // The functions made here share one state of rows and cursors. Going to the first order
    // refills the order rows from the customer under the customer cursor: with that cursor at 1
    // (Beta) they become B-1 and B-2, length 2. The customer cursor must therefore stand on a
    // record at that moment, since past the last one there is no Name to read.
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // setup would go on without its window.
        if (HasFatalFailure()) return;
        ASSERT_NE(OpenAs(true), nullptr);
        // The app's own data and the twelve values of "init": its cursors move in its functions.
        Eval(QStringLiteral(R"(
            globalThis.page = new PageView(deskApp);
            globalThis.report = new View('quorvane.reports', 'ReportView', page);
            globalThis.calls = [];
            const customers = [{Name: 'Alpha', City: 'Oslo'}, {Name: 'Beta', City: 'Bergen'},
                               {Name: 'Gamma', City: 'Troms\u00f8'}];
            const orders = [['Alpha', 'A-1', 10], ['Alpha', 'A-2', 20.5], ['Alpha', 'A-3', 30], ['Beta', 'B-1', 5],
                            ['Beta', 'B-2', 7], ['Gamma', 'G-1', 1], ['Gamma', 'G-2', 2], ['Gamma', 'G-3', 3],
                            ['Gamma', 'G-4', 4]].map(([Customer, Number, Amount]) => ({Customer, Number, Amount}));
            const state = {Customers: {rows: customers, at: 0}, Orders: {rows: [], at: 0}};
            globalThis.initValues = (template) => [
                ['Title'],
                (name) => { calls.push('getGlobalValue ' + name); return 'Orders by customer'; },
                ['Customers', 'Orders'],
                (name) => { calls.push('getDataSource ' + name); return {name}; },
                (source) => { calls.push('getFieldNames ' + source.name);
                              return source.name === 'Customers' ? ['Name', 'City'] : ['Customer', 'Number', 'Amount']; },
                (source) => { calls.push('getFieldTypes ' + source.name);
                              return source.name === 'Customers' ? [13, 13] : [13, 13, 5]; },
                (source) => { const s = state[source.name]; s.at = 0;
                              if (source.name === 'Orders')
                                  s.rows = orders.filter((o) => o.Customer === customers[state.Customers.at].Name); },
                (source) => { state[source.name].at++; },
                (source) => { state[source.name].at--; },
                (source) => state[source.name].rows.length,
                (source, field) => state[source.name].rows[state[source.name].at][field],
                template];
        )"));
    }
    // The script's answer as text; a failure's message.
    QString Script(const QString& ACode) {
        // The inner function lets the code use return, and String() makes a call without a result
        // read "undefined", which the tests take as success. A thrown error comes back as "failed:
        // " and its message. Code that does not parse is not caught here, because the whole
        // expression fails before the try runs.
        return Eval(QStringLiteral("(() => { try { return String((() => { %1 })()); } catch (e) { return 'failed: ' + "
                                   "e.message; } })()")
                        .arg(ACode))
            .AsString();
    }
    // The path lands inside a single-quoted script literal, so it must hold no apostrophe or
    // backslash. The spread hands over the twelve values as separate arguments.
    QString Init() {
        return Script(QStringLiteral("return report.call('init', ...initValues('%1'))").arg(ReportTests::ExampleTemplate()));
    }
};

TEST_F(ReportViewE2ETest, AnAppsScriptShowsItsReportWithTheOutline) {
    auto* host = dynamic_cast<THostView*>(Native(QStringLiteral("report")));
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(HostViewExists(host->Implementation())) << "the library serves the view";
    host->resize(800, 600);
    QWidget* view = host->HostWidget();
    ASSERT_NE(view, nullptr);
    // The view sits one pixel inside the host on each side: 800 - 2 = 798 wide and 600 - 2 = 598
    // high, starting at (1, 1).
    EXPECT_EQ(view->geometry(), QRect(1, 1, 798, 598));

    EXPECT_EQ(Init(), QStringLiteral("undefined"));
    // The data sets were made in order; the page header asked for the title on every page.
    EXPECT_EQ(Script(QStringLiteral("return calls.slice(0, 6).join('|')")),
              QStringLiteral("getDataSource Customers|getFieldNames Customers|getFieldTypes Customers|"
                             "getDataSource Orders|getFieldNames Orders|getFieldTypes Orders"));
    // Taken before any further init, because calls is never cleared and another report would add
    // to the count. The three requests match the three page widgets expected below.
    EXPECT_EQ(Script(QStringLiteral("return calls.filter((c) => c.startsWith('getGlobalValue')).length")),
              QStringLiteral("3"));
    auto* outline = view->findChild<QTreeWidget*>();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    // Top-level entries follow the order of the customer rows, so index 1 is the second customer.
    EXPECT_EQ(outline->topLevelItem(1)->text(0), QStringLiteral("Beta"));
    auto* pages = view->findChild<QScrollArea*>();
    ASSERT_NE(pages, nullptr);
    // findChildren descends through the whole tree, so the count holds only while each page is a
    // single widget without child widgets.
    EXPECT_EQ(pages->widget()->findChildren<QWidget*>().size(), 3);

    // The style is given in lower case and read back in its own spelling, so the name is matched
    // whatever its case.
    EXPECT_EQ(Script(QStringLiteral("report.call('setZoomStyle', 'pagewidth'); return report.call('getZoomStyle')")),
              QStringLiteral("PageWidth"));
    EXPECT_EQ(Script(QStringLiteral("return report.call('screenshot')")), QStringLiteral("undefined"));
    // The slice keeps eleven of the twelve values and drops the template, the last one. The
    // failure is about the count, so 'x' need not name a file.
    EXPECT_EQ(Script(QStringLiteral("return report.call('init', ...initValues('x').slice(0, 11))")),
              QStringLiteral("failed: init called with insufficient number of parameters"));
    // A function of the app that throws leaves the call as its error.
    const QString thrown = Script(QStringLiteral("const v = initValues('%1'); v[10] = () => { throw new Error('no value here'); };"
                                                 "return report.call('init', ...v)")
                                      .arg(ReportTests::ExampleTemplate()));
    // Entry 10, counted from zero, is the function that reads a field's value. Its error passes
    // through the library and the host back to the catch in Script, which puts "failed: " in
    // front. Only the start is compared, leaving room for text after the message.
    EXPECT_TRUE(thrown.startsWith(u"failed: Uncaught Error: no value here")) << thrown.toStdString();
    EXPECT_TRUE(Disposed(QStringLiteral("report")));
}

// "print" asks in the print dialog, whose printers lpstat lists with its default chosen: Cancel
// prints nothing; the other printer, two copies and the first page go to lp as its printer and
// copies and a job of that page.
TEST_F(ReportViewE2ETest, TheScriptExportsAndPrintsItsReport) {
    // Declared before PATH is saved below, so the saved value includes anything this object did to
    // it. Destruction runs in reverse, so PATH is put back before the object goes.
    ChartTests::TFakeLp lp;
    QTemporaryDir stat;
    {
        QFile lpstat(stat.filePath(QStringLiteral("lpstat")));
        ASSERT_TRUE(lpstat.open(QIODevice::WriteOnly));
        lpstat.write("#!/bin/sh\n"
                     "if [ \"$1\" = -d ]; then echo 'system default destination: office'; else printf 'office\\nlab\\n'; fi\n");
        // Linux refuses to execute a file that is still open for writing, and closing also flushes
        // the text.
        lpstat.close();
        lpstat.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The directory goes in front so that this lpstat is found ahead of an installed one.
    qputenv("PATH", QFile::encodeName(stat.path()) + ':' + path);
    // A guard, because a failing ASSERT returns from the middle of the test and PATH belongs to
    // the whole process.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QTemporaryDir dir;
    ASSERT_EQ(Init(), QStringLiteral("undefined"));
    const QString pdf = dir.filePath(QStringLiteral("orders.pdf"));
    EXPECT_EQ(Script(QStringLiteral("return report.call('export', '%1')").arg(pdf)), QStringLiteral("undefined"));
    const QString exported = ReportTests::PdfText(pdf);
    // Alpha 60.5, Beta 12 and Gamma 10 make 82.5, over 3 + 2 + 4 = 9 orders.
    EXPECT_TRUE(exported.contains(u"Grand total 82.5 of 9 orders")) << exported.toStdString();
    // pdftotext ends each page with a form feed, so more than one means at least two pages;
    // otherwise printing only the first would prove nothing.
    EXPECT_GT(exported.count(u'\f'), 1) << "pages to choose from";
    EXPECT_EQ(Script(QStringLiteral("return report.call('export', '%1')").arg(dir.filePath(QStringLiteral("o.docx")))),
              QStringLiteral("failed: Report generation does not support format .docx"));

    // The dialog answered as the step says, once it shows; what it offered.
    QStringList offered;
    // The script call does not return while the modal dialog is open, so the answer has to come
    // from a timer that fires in the dialog's own event loop.
    const auto printAnswering = [&](const std::function<void(QDialog&)>& AAnswer) {
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Ticks before the dialog shows, or while another modal widget is active, do nothing
            // and the timer tries again.
            if (!dialog || dialog->objectName() != u"ReportPrintDialog") return;
            // Stopped before answering, so that the dialog is answered once.
            poll.stop();
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("cbPrinter"));
            // The list is shared by both runs; a star marks the printer chosen when the dialog
            // opened.
            offered.clear();
            for (int i = 0; i < printers->count(); ++i)
                offered << printers->itemText(i) + (i == printers->currentIndex() ? QStringLiteral("*") : QString());
            AAnswer(*dialog);
        });
        poll.start();
        return Script(QStringLiteral("return report.call('print')"));
    };
    EXPECT_EQ(printAnswering([](QDialog& ADialog) { ADialog.reject(); }), QStringLiteral("undefined"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("office*"), QStringLiteral("lab")}));
    EXPECT_TRUE(lp.Arguments().isEmpty()) << "cancelled: nothing printed";

    EXPECT_EQ(printAnswering([](QDialog& ADialog) {
                  // Index 1 is lab, the printer that is not the default, so the choice shows in
                  // the arguments.
                  ADialog.findChild<QComboBox*>(QStringLiteral("cbPrinter"))->setCurrentIndex(1);
                  ADialog.findChild<QSpinBox*>(QStringLiteral("seCopies"))->setValue(2);
                  ADialog.findChild<QRadioButton*>(QStringLiteral("rbPages"))->setChecked(true);
                  ADialog.findChild<QSpinBox*>(QStringLiteral("seTo"))->setValue(1);
                  ADialog.accept();
              }),
              QStringLiteral("undefined"));
    const QStringList arguments = lp.Arguments();
    // The size is asserted first; the fifth argument is left uncompared, the first four are
    // checked next.
    ASSERT_EQ(arguments.size(), 5) << arguments.join(u' ').toStdString();
    EXPECT_EQ(arguments.mid(0, 4), (QStringList{QStringLiteral("-d"), QStringLiteral("lab"), QStringLiteral("-n"), QStringLiteral("2")}));
    const QString job = dir.filePath(QStringLiteral("job.pdf"));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lp.Job());
    file.close();
    const QString printed = ReportTests::PdfText(job);
    // The job's opening text must be that of the export, so the printed page is the first. An
    // empty text would also match here; the form feed count below rules that out.
    EXPECT_TRUE(exported.startsWith(printed.left(40))) << printed.toStdString();
    EXPECT_EQ(printed.count(u'\f'), 1) << "one page: " << printed.toStdString();
}

TEST_F(ReportViewE2ETest, TheTemplatesScriptRunsInTheAppsEngineWithTheReportsObjects) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripted.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In the raw literal each \n stays a JSON escape and becomes a line break only when the
    // template is parsed. The text must not contain a closing parenthesis directly followed by a
    // quote, which would end the literal.
    file.write(R"({"page": {"width": 100, "height": 100, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
        "data": [{"dataSource": "Customers", "height": 6, "objects": [
            {"type": "text", "name": "City", "onBeforePrint": "CityBeforePrint", "width": 80, "height": 6,
             "text": "[Customers.City]"}]}],
        "reportSummary": {"height": 6, "objects": [{"type": "text", "width": 80, "height": 6, "text": "[Cities] for [Title]"}]},
        "script": {"language": "JScript", "text": "const seen = []; calls.push('script ' + Report.DataSources.join());\nfunction CityBeforePrint(sender) {\n  seen.push(Get('Customers.Name'));\n  sender.visible = sender.text !== 'Bergen';\n  sender.text = sender.text.toUpperCase();\n  Set('Cities', seen.join('+'));\n}"}})");
    file.close();
    ASSERT_EQ(Script(QStringLiteral("return report.call('init', ...initValues('%1'))").arg(path)), QStringLiteral("undefined"));
    // The template's script pushes to the app's own calls array, which works only if both run in
    // the same engine. One entry means its top level ran once.
    EXPECT_EQ(Script(QStringLiteral("return calls.filter((c) => c.startsWith('script')).join('|')")),
              QStringLiteral("script Customers,Orders"));
    const QString pdf = dir.filePath(QStringLiteral("scripted.pdf"));
    ASSERT_EQ(Script(QStringLiteral("return report.call('export', '%1')").arg(pdf)), QStringLiteral("undefined"));
    const QString text = ReportTests::PdfText(pdf);
    EXPECT_TRUE(text.contains(u"OSLO") && text.contains(u"TROMSØ")) << text.toStdString();
    // Case is ignored because the handler also upper-cases the city it hides.
    EXPECT_FALSE(text.contains(u"BERGEN", Qt::CaseInsensitive)) << text.toStdString();
    // The handler notes the name before hiding the city, so Beta is listed although Bergen is not
    // printed. The summary comes after the last row, when Cities holds all three names; Title is
    // answered by the app.
    EXPECT_TRUE(text.contains(u"Alpha+Beta+Gamma for Orders by customer")) << text.toStdString();

    // The script's failure is the call's, as a function of the app's is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening for writing alone truncates, so this template replaces the earlier one under the
    // same path.
    file.write(R"({"script": {"text": "throw new Error('no report today');"}})");
    file.close();
    const QString failed = Script(QStringLiteral("return report.call('init', ...initValues('%1'))").arg(path));
    EXPECT_TRUE(failed.startsWith(u"failed: ") && failed.contains(u"no report today")) << failed.toStdString();
}

} // namespace
