// The report view called as the host view calls it: its exports with variants as the host hands
// them over (texts as OLE strings, arrays as variant arrays, callables as interface values), "init"
// and its generator's life, the zoom styles, design mode, printing through a fake lp, exporting, and
// a preview in the gallery.
#include "desktop/plugins/reports/ReportView.h"
#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include "desktop/plugins/charts/view/tests/ChartTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace ReportTests;

// Drives the report view through the host's entry points, which name methods by string, then looks
// behind them at the widget, its preview, designer and report. SetUp puts a new view in a shown
// panel for each test, Call folds an answer or an error into one variant, and InitArguments builds
// what "init" takes. The count of living generators belongs to the process, not to a view, so
// tests compare it with a value read at their start.
class ReportViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddCustomersAndOrders(fApp);
        fPanel.resize(800, 600);
        // The gallery test asks for "ReportView"; the lower-case name here makes the whole fixture
        // depend on view names being matched without regard to case.
        fView = HostViewCreate(QStringLiteral("reportview"), &fPanel);
        HostViewResize(fView, 800, 600);
        // A child widget counts as visible only while its ancestors are shown, and one test checks
        // the designer with isVisible().
        fPanel.show();
    }
    // Runs before the members are destroyed, so the view goes while its parent panel and the app
    // behind its callables still exist.
    void TearDown() override { HostViewDestroy(fView); }

    // The call's answer; a failure's message after "failed: ".
    TVariant Call(const QString& AMethod, const QList<TVariant>& AArgs = {}) {
        // A call that succeeds but writes no answer leaves "untouched" behind, which then fails
        // the IsEmpty checks.
        TVariant result = TVariant(QStringLiteral("untouched"));
        QString error;
        // An empty list goes over as a null pointer with a count of 0, so a method has to check
        // the count before it reads an argument.
        if (!HostViewCall(result, fView, AMethod, AArgs.isEmpty() ? nullptr : AArgs.constData(), int32_t(AArgs.size()),
                          error))
            return TVariant(QStringLiteral("failed: ") + error);
        return result;
    }
    // The twelve arguments of "init" over the test's app and the template.
    QList<TVariant> InitArguments(const QString& ATemplate, const QStringList& AOmit = {}) {
        const TReportCallables c = fApp.Callables(AOmit);
        // The order is the contract with "init", and tests rely on the positions: getValue is at
        // index 10, where one test swaps it, and the template is last, where removeLast() drops
        // it.
        return {Texts({QStringLiteral("Title")}),
                c.getGlobalValue,
                Texts({QStringLiteral("Customers"), QStringLiteral("Orders")}),
                c.getDataSource,
                c.getFieldNames,
                c.getFieldTypes,
                c.gotoFirst,
                c.gotoNext,
                c.gotoPrior,
                c.getLength,
                c.getValue,
                Text(ATemplate)};
    }
    // Null when the handle has no widget or the widget is of another type.
    TReportView* View() const { return dynamic_cast<TReportView*>(HostViewHWND(fView)); }

    TTestApp fApp;
    QWidget fPanel;
    uint64_t fView = 0;
    QTemporaryDir fDir;
};

TEST_F(ReportViewTest, TheViewIsAPanelThatAnswersNothingToNamesItDoesNotKnow) {
    ASSERT_TRUE(HostViewExists(fView));
    EXPECT_EQ(HostViewCreate(QStringLiteral("ChartView"), &fPanel), HostViewNone);
    TReportView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &fPanel);
    // One pixel is left free on every side: 800 - 2 = 798 wide and 600 - 2 = 598 high, starting at
    // (1, 1).
    EXPECT_EQ(view->geometry(), QRect(1, 1, 798, 598));
    EXPECT_TRUE(view->autoFillBackground());
    EXPECT_EQ(view->palette().color(view->backgroundRole()), QApplication::palette().color(QPalette::Window));
    // Method names, unlike view names, are matched with case: "Init" gives an empty answer, where
    // "init" without arguments would fail for missing parameters. "getModified" is a known name
    // and answers false while there is no report.
    for (const char* method : {"screenshot", "nothing", "Init", "save", "getModified"}) {
        const TVariant result = Call(QString::fromUtf8(method));
        if (QLatin1String(method) == QLatin1String("getModified"))
            EXPECT_FALSE(result.AsBoolean());
        else
            EXPECT_TRUE(result.IsEmpty()) << method << ": " << result.AsString().toStdString();
    }
    // Handles of no view do nothing.
    TVariant result;
    QString error;
    // A call on no view counts as a success, even "init" without arguments, which fails on a real
    // view.
    EXPECT_TRUE(HostViewCall(result, 0, QStringLiteral("init"), nullptr, 0, error));
    EXPECT_TRUE(HostViewCall(result, HostViewNone, QStringLiteral("clear"), nullptr, 0, error));
    EXPECT_EQ(HostViewHWND(HostViewNone), nullptr);
}

TEST_F(ReportViewTest, PrintAndExportBeforeInitDoNothing) {
    ChartTests::TFakeLp lp;
    const QString path = fDir.filePath(QStringLiteral("out.pdf"));
    EXPECT_TRUE(Call(QStringLiteral("print")).IsEmpty());
    EXPECT_TRUE(Call(QStringLiteral("export"), {Text(path)}).IsEmpty());
    // An empty answer alone would not show that nothing was printed; the fake lp having recorded
    // no arguments does.
    EXPECT_EQ(lp.Arguments(), QStringList());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(View()->Preview(), nullptr);
}

TEST_F(ReportViewTest, TheZoomStyleIsReadWithoutRegardToCaseAndAnUnknownOneIsDefault) {
    // Set is what the host passes, Got the spelling read back: "WHOLEPAGE" comes back as
    // "WholePage", while "zoom" and the empty text both become "Default".
    const struct {
        const char* Set;
        const char* Got;
    } rows[] = {{"pagewidth", "PageWidth"}, {"zoom", "Default"}, {"WHOLEPAGE", "WholePage"},
                {"ManyPages", "ManyPages"}, {"", "Default"},     {"Default", "Default"}};
    for (const auto& row : rows) {
        EXPECT_TRUE(Call(QStringLiteral("setZoomStyle"), {Text(QString::fromUtf8(row.Set))}).IsEmpty());
        EXPECT_EQ(Call(QStringLiteral("getZoomStyle")).AsString(), QString::fromUtf8(row.Got)) << row.Set;
    }
    // Kept over "init": the preview takes it.
    Call(QStringLiteral("setZoomStyle"), {Text("pagewidth")});
    EXPECT_TRUE(Call(QStringLiteral("init"), InitArguments(ExampleTemplate())).IsEmpty());
    ASSERT_NE(View()->Preview(), nullptr);
    EXPECT_EQ(View()->Preview()->ZoomMode(), TReportZoomMode::PageWidth);
    EXPECT_EQ(View()->Report()->Zoom, TReportZoomMode::PageWidth);
    // With a preview already there, the style reaches it at once, without another "init".
    Call(QStringLiteral("setZoomStyle"), {Text("wholepage")});
    EXPECT_EQ(View()->Preview()->ZoomMode(), TReportZoomMode::WholePage);
    // A missing argument is an error, unlike an unknown style, which falls back to the default.
    EXPECT_EQ(Call(QStringLiteral("setZoomStyle")).AsString(),
              QStringLiteral("failed: setZoomStyle called with insufficient number of parameters"));
}

TEST_F(ReportViewTest, InitMakesOneGeneratorAndShowsThePreviewWithTheOutline) {
    const int before = TFR3DocumentGenerator::LiveCount();
    QList<TVariant> eleven = InitArguments(ExampleTemplate());
    // Drops the template, leaving eleven arguments. The count is checked before anything else
    // happens: no generator is made and no app function is called, so the log stays empty.
    eleven.removeLast();
    EXPECT_EQ(Call(QStringLiteral("init"), eleven).AsString(),
              QStringLiteral("failed: init called with insufficient number of parameters"));
    EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before);
    EXPECT_EQ(View()->Generator(), nullptr);
    EXPECT_EQ(fApp.Log, QStringList());

    EXPECT_TRUE(Call(QStringLiteral("init"), InitArguments(ExampleTemplate())).IsEmpty());
    EXPECT_TRUE(Call(QStringLiteral("init"), InitArguments(ExampleTemplate())).IsEmpty());
    EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before + 1) << "init twice leaves one generator alive";
    TReportPreview* preview = View()->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->parentWidget(), View());
    EXPECT_EQ(preview->geometry(), View()->rect());
    EXPECT_EQ(preview->PageWidgets().size(), 3);
    EXPECT_TRUE(preview->OutlineVisible());
    EXPECT_FALSE(preview->ThumbnailVisible());
    EXPECT_FALSE(preview->FindFmVisible());
    EXPECT_TRUE(preview->UseReportHints());
    EXPECT_EQ(preview->Outline()->topLevelItemCount(), 3);
    EXPECT_EQ(View()->Report()->Preview, preview);
    EXPECT_FALSE(View()->Report()->DestroyForms);
    EXPECT_FALSE(View()->Report()->Modal);
    EXPECT_EQ(View()->Report()->ScriptLanguage, QStringLiteral("JScript"));

    // Design mode replaces the preview with the designer.
    EXPECT_FALSE(Call(QStringLiteral("getDesignMode")).AsBoolean());
    // The flag is taken as the text "true" here and as a real boolean in the next test; both forms
    // must work.
    EXPECT_TRUE(Call(QStringLiteral("setDesignMode"), {Text("true")}).IsEmpty());
    EXPECT_TRUE(Call(QStringLiteral("getDesignMode")).AsBoolean());
    EXPECT_EQ(View()->Preview(), nullptr);
    ASSERT_NE(View()->Designer(), nullptr);
    EXPECT_EQ(View()->Designer()->parentWidget(), View());
    // Text that is no boolean fails. Only the eight characters of "failed: " are compared, so the
    // wording of the message stays free. The flag keeps its value, as the check after "clear"
    // shows.
    EXPECT_EQ(Call(QStringLiteral("setDesignMode"), {Text("perhaps")}).AsString().left(8), QStringLiteral("failed: "));

    EXPECT_TRUE(Call(QStringLiteral("clear")).IsEmpty());
    EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before);
    EXPECT_EQ(View()->Report(), nullptr);
    EXPECT_EQ(View()->Preview(), nullptr);
    EXPECT_EQ(View()->Designer(), nullptr);
    EXPECT_TRUE(Call(QStringLiteral("getDesignMode")).AsBoolean()) << "the flag survives clear";
    // After "clear" the view is back in its state before "init": an export succeeds and writes no
    // file.
    EXPECT_TRUE(Call(QStringLiteral("export"), {Text(fDir.filePath(QStringLiteral("x.pdf")))}).IsEmpty());
    EXPECT_FALSE(QFile::exists(fDir.filePath(QStringLiteral("x.pdf"))));
}

TEST_F(ReportViewTest, DesignModeBeforeInitOnlyKeepsTheFlag) {
    EXPECT_TRUE(Call(QStringLiteral("setDesignMode"), {TVariant(true)}).IsEmpty());
    EXPECT_TRUE(Call(QStringLiteral("getDesignMode")).AsBoolean());
    EXPECT_EQ(View()->Preview(), nullptr);
    // Setting the flag alone asks the app for nothing; the template is opened only by "init".
    EXPECT_EQ(fApp.Log, QStringList());
    EXPECT_EQ(View()->Designer(), nullptr);
    // "init" opens the designer inside the view.
    EXPECT_TRUE(Call(QStringLiteral("init"), InitArguments(ExampleTemplate())).IsEmpty());
    EXPECT_EQ(View()->Preview(), nullptr);
    ASSERT_NE(View()->Designer(), nullptr);
    EXPECT_TRUE(View()->Designer()->isVisible());
    EXPECT_EQ(View()->Designer()->FileName(), ExampleTemplate());
    EXPECT_EQ(View()->Designer()->Bands().size(), 7);
    EXPECT_FALSE(Call(QStringLiteral("getModified")).AsBoolean());
}

TEST_F(ReportViewTest, AnAppFunctionThatClearsOrReinitsTheViewDuringTheRunEndsItSafely) {
    const int before = TFR3DocumentGenerator::LiveCount();
    for (const char* method : {"clear", "init"}) {
        QList<TVariant> arguments = InitArguments(ExampleTemplate());
        bool called = false;
        // Kept so that the replacement below can still fetch real values.
        const TVariant getValue = arguments[10];
        const QString name = QString::fromUtf8(method);
        arguments[10] = Callable([&, getValue](const TVariantArray& AArgs) {
            // The flag is set before the nested call, so only the first value asked for re-enters
            // the view, while the outer "init" is still on the stack.
            if (!std::exchange(called, true)) {
                const QList<TVariant> again = name == u"init" ? InitArguments(ExampleTemplate()) : QList<TVariant>();
                TVariant result;
                QString error;
                EXPECT_TRUE(HostViewCall(result, fView, name, again.isEmpty() ? nullptr : again.constData(),
                                         int32_t(again.size()), error))
                    << error.toStdString();
            }
            // The outer run gets its normal value even when its report has just gone, so nothing
            // in the answer tells it to stop.
            return CallableOf(getValue)->Call(AArgs);
        });
        // A run ended from inside is no failure: the outer "init" still answers with an empty
        // value.
        EXPECT_TRUE(Call(QStringLiteral("init"), arguments).IsEmpty()) << method;
        EXPECT_TRUE(called);
        if (name == u"clear") {
            EXPECT_EQ(View()->Report(), nullptr);
            EXPECT_EQ(View()->Preview(), nullptr);
            EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before);
        } else {
            // The inner "init" shows its report; the outer run's report is gone with its generator.
            ASSERT_NE(View()->Preview(), nullptr);
            EXPECT_EQ(View()->Preview()->PageWidgets().size(), 3);
            EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before + 1);
        }
        // Ends what the "init" round left before called and name, which the callable holds by
        // reference, go out of scope, and brings the count back to its start.
        Call(QStringLiteral("clear"));
    }
}

TEST_F(ReportViewTest, TheGeneratorsMessagesReachTheCaller) {
    const int before = TFR3DocumentGenerator::LiveCount();
    EXPECT_EQ(Call(QStringLiteral("init"), InitArguments(ExampleTemplate(), {QStringLiteral("getDataSource")})).AsString(),
              QStringLiteral("failed: Report generator requires `getDataSource(dataSource)` callback!"));
    // Without getDataSource no generator is left behind, whereas without getGlobalValue, below,
    // one stays alive although "init" fails too.
    EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before);
    EXPECT_EQ(Call(QStringLiteral("init"), InitArguments(ExampleTemplate(), {QStringLiteral("getGlobalValue")})).AsString(),
              QStringLiteral("failed: Report generator requires `getGlobalValue(valueName)` callback!"));
    // The generator was made; its report could not be prepared.
    EXPECT_EQ(TFR3DocumentGenerator::LiveCount(), before + 1);
    // The format is refused by the file's extension, even though the report was never prepared.
    EXPECT_EQ(Call(QStringLiteral("export"), {Text(fDir.filePath(QStringLiteral("out.docx")))}).AsString(),
              QStringLiteral("failed: Report generation does not support format .docx"));
}

TEST_F(ReportViewTest, PrintHandsLpAPdfOfThePagesAndExportWritesTheFile) {
    ChartTests::TFakeLp lp;
    ASSERT_TRUE(Call(QStringLiteral("init"), InitArguments(ExampleTemplate())).IsEmpty());
    // The print dialog, accepted as it opens: the one printer lpstat lists (its default), every page.
    const auto print = [&] {
        // "print" does not return while its modal dialog is open, so the dialog has to be accepted
        // from a second function during the call.
        return UITests::WithModal<TVariant>([&] { return Call(QStringLiteral("print")); },
                                            [](QDialog& ADialog) { ADialog.accept(); });
    };
    EXPECT_TRUE(print().IsEmpty());
    const QStringList arguments = lp.Arguments();
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.mid(0, 2), (QStringList{QStringLiteral("-d"), QStringLiteral("desk")}));
    EXPECT_FALSE(QFile::exists(arguments.last())) << "the print file is removed";
    const QString job = fDir.filePath(QStringLiteral("job.pdf"));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file handed to lp is already gone, so the fake's copy of the job is written out for
    // PdfText to read.
    file.write(lp.Job());
    file.close();
    const QString printed = PdfText(job);
    // One form feed for each page, matching the three pages of the preview.
    EXPECT_EQ(printed.count(u'\f'), 3);
    EXPECT_TRUE(printed.contains(u"Total 60.5")) << printed.toStdString();

    const QString path = fDir.filePath(QStringLiteral("orders.pdf"));
    EXPECT_TRUE(Call(QStringLiteral("export"), {Text(path)}).IsEmpty());
    // The texts are compared, not the bytes: printing and exporting must give the same pages.
    EXPECT_EQ(PdfText(path), printed);
    lp.Refuse("lp: Error - no default destination available.");
    EXPECT_EQ(print().AsString(), QStringLiteral("failed: lp: Error - no default destination available."));
}

TEST_F(ReportViewTest, APreviewInTheGallery) {
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        // A panel of its own, made after the style is set, so that panel and view start out in
        // that style.
        QWidget panel;
        panel.resize(760, 520);
        const uint64_t view = HostViewCreate(QStringLiteral("ReportView"), &panel);
        HostViewResize(view, 760, 520);
        const QList<TVariant> arguments = InitArguments(ExampleTemplate());
        TVariant result;
        QString error;
        const TVariant zoom = Text("WholePage");
        ASSERT_TRUE(HostViewCall(result, view, QStringLiteral("setZoomStyle"), &zoom, 1, error)) << error.toStdString();
        ASSERT_TRUE(HostViewCall(result, view, QStringLiteral("init"), arguments.constData(), 12, error))
            << error.toStdString();
        panel.show();
        // Lets the pending show, layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("report-view"), dark, *HostViewHWND(view));
        // The view must go before its parent panel leaves scope at the end of the round.
        HostViewDestroy(view);
    }
    // Puts the light style back for tests that run later in the same process.
    UITests::UseGalleryStyle(false);
}

} // namespace
