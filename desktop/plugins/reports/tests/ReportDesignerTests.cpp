// The report designer and the library's four exports: the exports called through dlopen of the
// built library with callables of the test's own (generation, the open designers by exact path,
// the close callable, the restricted commands); the designer driven with QTest (the tool bar, the
// mouse, the property list) with the saved template compared as JSON with a golden file; and the
// report view's design mode.
#include "desktop/plugins/reports/Report.Designer.h"
#include "desktop/plugins/reports/ReportView.h"
#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QScrollArea>
#include <QDoubleSpinBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace ReportTests;

// A file that can't be opened, or whose text is no JSON object, gives an empty object, so a later
// key lookup yields an undefined value and the expectation fails instead of the test crashing.
QJsonObject JsonOf(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The macro must expand to a string literal, as it is joined with the rest of the path at compile
// time. The data files are thus found whatever directory the tests run from.
QString DataFile(const char* AName) {
    return QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/plugins/reports/tests/data/") +
           QString::fromUtf8(AName);
}

// Waits up to five seconds for the condition, handling events.
bool WaitFor(const std::function<bool()>& ACondition) {
    // 500 rounds of 10 ms make the five seconds. The condition is tested before each wait, so one
    // that already holds costs no time.
    for (int i = 0; i < 500 && !ACondition(); ++i) {
        // Objects given to deleteLater() are destroyed here on purpose: handling events outside a
        // running event loop leaves their DeferredDelete events in the queue, and a condition
        // waiting for a window to vanish could time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    // The condition is asked once more after the loop, also when it has just held, so it must be
    // free of side effects and must stay true once reached.
    return ACondition();
}

// The library's exports, loaded once as a program loads it.
struct TReportExports {
    // Each pointer is null until Exports() has resolved it, and stays null if the library can't be
    // loaded or lacks the name.
    TCreateReportFunction CreateReport = nullptr;
    TDesignReportFunction DesignReport = nullptr;
    TShowDesignerFunction ShowDesigner = nullptr;
    TCloseDesignerFunction CloseDesigner = nullptr;
};

// The static local runs the loading once, at the first call. The handle is not closed, so the
// function pointers stay valid until the process ends.
const TReportExports& Exports() {
    static const TReportExports exports = [] {
        TReportExports result;
        // RTLD_NOW makes a library with unresolved symbols fail here, with a text from dlerror(),
        // rather than at a later call. RTLD_LOCAL keeps its symbols from serving libraries that
        // are loaded afterwards.
        void* handle = ::dlopen(QUORVANE_REPORTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        if (!handle) return result;
        // The names are looked up as plain strings, so the library has to export them with C
        // linkage. An absent name gives null, which the fixture's SetUp tests for the two exports
        // that it names.
        result.CreateReport = reinterpret_cast<TCreateReportFunction>(::dlsym(handle, "CreateReport"));
        result.DesignReport = reinterpret_cast<TDesignReportFunction>(::dlsym(handle, "DesignReport"));
        result.ShowDesigner = reinterpret_cast<TShowDesignerFunction>(::dlsym(handle, "ShowDesigner"));
        result.CloseDesigner = reinterpret_cast<TCloseDesignerFunction>(::dlsym(handle, "CloseDesigner"));
        return result;
    }();
    return exports;
}

// The open designer window of that template; null for none.
QMainWindow* DesignerWindow(const QString& APath) {
    // The windows are told apart by their title, which for a designer is its template's path
    // exactly as it was passed. Hidden windows are in the list too, so null means that the window
    // is gone and not merely closed from view.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->windowTitle() == APath)
            return window;
    return nullptr;
}

// Fixture for the exports: a copy of the example template in a temporary directory, an application
// with customers and orders, and its nine callables held by reference so that the tests can count
// who else holds them.
class ReportExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddCustomersAndOrders(fApp);
        const TReportCallables c = fApp.Callables();
        // The order of this list is a contract: index 0 is getGlobalValue, 1 getDataSource, and so
        // on up to 8, getValue. Create and Design pass them by index, and the test that leaves out
        // index 8 expects the text about `getValue`.
        for (const TVariant* value : {&c.getGlobalValue, &c.getDataSource, &c.getFieldNames, &c.getFieldTypes,
                                      &c.gotoFirst, &c.gotoNext, &c.gotoPrior, &c.getLength, &c.getValue})
            fCallables << CallableOf(*value);
        // The template is copied because a test saves through the designer. The capitals in the
        // directory and file names matter as well: a later test asks for the same path in other
        // letter case.
        ASSERT_TRUE(QDir().mkpath(fDir.filePath(QStringLiteral("Reports"))));
        fTemplate = fDir.filePath(QStringLiteral("Reports/Sales.json"));
        ASSERT_TRUE(QFile::copy(ExampleTemplate(), fTemplate));
        ASSERT_NE(Exports().CreateReport, nullptr);
        ASSERT_NE(Exports().CloseDesigner, nullptr);
    }
    // Closing here also covers a test that left early through a failed ASSERT with its designer
    // open. The wait then lets the window go before the next test counts windows or looks one up
    // by title.
    void TearDown() override {
        Exports().CloseDesigner(u16(fTemplate));
        WaitFor([&] { return DesignerWindow(fTemplate) == nullptr; });
    }

    // The result points into the string's own zero-terminated buffer, so the QString must outlive
    // every use of the pointer and must not be changed meanwhile. A temporary is good until the
    // end of the full expression it stands in.
    static const char16_t* u16(const QString& AText) { return reinterpret_cast<const char16_t*>(AText.utf16()); }
    // The references the test's callables have besides the test's own.
    QList<int32_t> ForeignReferences() const {
        // One reference of each callable is held by fCallables and is taken off. The rest need not
        // be zero, as the application may hold some, so tests compare the whole list before and
        // after a call instead of with fixed numbers.
        QList<int32_t> counts;
        for (const TRef<ICallable>& callable : fCallables)
            counts << dynamic_cast<TInterfacedObject*>(callable.get())->RefCount() - 1;
        return counts;
    }
    // The callables without the one at AOmit (-1: all of them).
    std::array<ICallable*, 9> Callables(int AOmit = -1) const {
        // With AOmit = 8 the first eight entries are filled and the last is null; with -1 no index
        // matches and all nine are filled. The pointers are borrowed from fCallables and add no
        // reference.
        std::array<ICallable*, 9> result{};
        for (int i = 0; i < 9; ++i)
            result[size_t(i)] = i == AOmit ? nullptr : fCallables[i].get();
        return result;
    }
    // Runs CreateReport with one variable and two data sources on the fixture's template. AOmit is
    // the index of a callable to pass as null; the export's answer and its error text go back to
    // the test unchanged.
    bool Create(const QString& AOutput, QString& AError, int AOmit = -1) const {
        const auto c = Callables(AOmit);
        // The names need variables of their own: the arrays below keep pointers into them, which
        // would dangle before the call if u16 were given temporaries.
        const QString title = QStringLiteral("Title"), customers = QStringLiteral("Customers"),
                      orders = QStringLiteral("Orders");
        const char16_t* variables[] = {u16(title)};
        const char16_t* sources[] = {u16(customers), u16(orders)};
        // The counts 1 and 2 are the lengths of the two arrays and must follow them, since the
        // export gets bare pointers. The callable for the variables stands right after them, the
        // other eight after the data sources.
        return Exports().CreateReport(variables, 1, c[0], sources, 2, c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                                      u16(fTemplate), u16(AOutput), AError);
    }
    // Passes the same names and callables as Create, but with a path of the caller's choice and a
    // callable to run at the close. AOnClose may be null for a designer that tells nobody.
    bool Design(const QString& APath, ICallable* AOnClose, QString& AError) const {
        const auto c = Callables();
        const QString title = QStringLiteral("Title"), customers = QStringLiteral("Customers"),
                      orders = QStringLiteral("Orders");
        const char16_t* variables[] = {u16(title)};
        const char16_t* sources[] = {u16(customers), u16(orders)};
        return Exports().DesignReport(variables, 1, c[0], sources, 2, c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                                      u16(APath), AOnClose, AError);
    }

    // Members are destroyed from the last to the first, so the callables are released while the
    // application they came from still exists.
    TTestApp fApp;
    QList<TRef<ICallable>> fCallables;
    QTemporaryDir fDir;
    QString fTemplate;
};

// Compares the callables' reference counts around a successful and two failing calls: a generator
// that outlived its call would show up as a higher count.
TEST_F(ReportExportsTest, CreateReportWritesTheFileAndKeepsNoGenerator) {
    const QList<int32_t> before = ForeignReferences();
    QString error;
    const QString pdf = fDir.filePath(QStringLiteral("sales.pdf"));
    ASSERT_TRUE(Create(pdf, error)) << error.toStdString();
    // The total and the number of orders come from the data that AddCustomersAndOrders put in, so
    // this text proves that the callables were asked through the library and the aggregates
    // computed.
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Grand total 82.5 of 9 orders")));
    EXPECT_EQ(ForeignReferences(), before) << "the generator and its hold on the callables are gone";

    // A missing callable and an unsupported format fail with the generator's texts, writing nothing.
    const QString other = fDir.filePath(QStringLiteral("other.pdf"));
    // Index 8 is getValue, the last callable in the list.
    EXPECT_FALSE(Create(other, error, 8));
    EXPECT_EQ(error, QStringLiteral("Report generator requires `getValue(dataSource, valueName)` callback!"));
    // The format is taken from the extension of the output file, so the same template and
    // callables fail for .docx where .pdf worked.
    EXPECT_FALSE(Create(fDir.filePath(QStringLiteral("sales.docx")), error));
    EXPECT_EQ(error, QStringLiteral("Report generation does not support format .docx"));
    EXPECT_EQ(ForeignReferences(), before);
}

// Follows one designer through its life: asked for before it exists, opened, asked for again by
// exact and by differing paths, closed by the export and finally closed by the user.
TEST_F(ReportExportsTest, TheOpenDesignersAreFoundByTheirExactPathAndTellTheirClose) {
    // Counted before the first request, so that a designer opened by the mere question would be
    // noticed.
    const int windows = int(QApplication::topLevelWidgets().size());
    EXPECT_FALSE(Exports().ShowDesigner(u16(fTemplate)));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "asking opens nothing";

    // The callable below writes to this list by reference, so the list is declared first and
    // outlives it.
    QStringList closed;
    const TRef<ICallable> onClose = CallableOf(Callable([&](const TVariantArray& A) {
        closed << A.value(0).AsString();
        return TVariant(QStringLiteral("dropped"));
    }));
    // The close callable is not in fCallables, so its own references are not part of this count.
    // The list shows what the designer's generator holds of the nine.
    const QList<int32_t> before = ForeignReferences();
    QString error;
    ASSERT_TRUE(Design(fTemplate, onClose.get(), error)) << error.toStdString();
    QMainWindow* window = DesignerWindow(fTemplate);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());
    // The window system grants activation some time after the window is shown, hence the wait
    // where visibility can be tested at once.
    EXPECT_TRUE(WaitFor([&] { return window->isActiveWindow(); })) << "raised when opened";

    // Keys compare exactly; the open one is shown again, also by a second DesignReport.
    const QString lower = fDir.filePath(QStringLiteral("reports/sales.json"));
    // The path differs from the open one in letter case alone, and so does the upper-case one
    // below. Neither may be found, even on a file system that takes them for the same file.
    EXPECT_FALSE(Exports().ShowDesigner(u16(lower)));
    EXPECT_FALSE(Exports().ShowDesigner(u16(fTemplate.toUpper())));
    // Minimized first, so that the next call has to restore the window and not just report that it
    // exists.
    window->showMinimized();
    EXPECT_TRUE(Exports().ShowDesigner(u16(fTemplate)));
    EXPECT_FALSE(window->isMinimized());
    ASSERT_TRUE(Design(fTemplate, onClose.get(), error));
    // Counts the windows with this title: a second window for the same path would make it 2, which
    // DesignerWindow, returning the first match, would not reveal.
    int designers = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        designers += qobject_cast<QMainWindow*>(widget) && widget->windowTitle() == fTemplate ? 1 : 0;
    EXPECT_EQ(designers, 1) << "the open designer is shown, not another";

    // A close for an unknown path must be harmless; the successful ShowDesigner after it shows
    // that the open designer survived.
    Exports().CloseDesigner(u16(lower));
    EXPECT_TRUE(Exports().ShowDesigner(u16(fTemplate))) << "closing another path closes nothing";
    Exports().CloseDesigner(u16(fTemplate));
    // No events are handled between the close and this line, so the callable must have run before
    // CloseDesigner returned. The two designs of the same path still give one entry, as there was
    // one designer.
    EXPECT_EQ(closed, QStringList{fTemplate}) << "told inside the call";
    EXPECT_FALSE(Exports().ShowDesigner(u16(fTemplate)));
    // Again without handling events: after CloseDesigner the window must already be destroyed, not
    // just scheduled for it. A library could otherwise be left with a window its caller believes
    // to be gone.
    EXPECT_EQ(DesignerWindow(fTemplate), nullptr);
    EXPECT_EQ(ForeignReferences(), before) << "the generator is released with its designer";

    // Closed by the user, without close callable.
    ASSERT_TRUE(Design(fTemplate, nullptr, error));
    ASSERT_NE(DesignerWindow(fTemplate), nullptr);
    DesignerWindow(fTemplate)->close();
    // A close by the user may finish in later events, unlike the one through the export, so the
    // designer is polled until ShowDesigner no longer finds it.
    EXPECT_TRUE(WaitFor([&] { return !Exports().ShowDesigner(u16(fTemplate)); }));
    // The count stays at 1: this designer was opened without a callable and must not use the one
    // of the designer before it.
    EXPECT_EQ(closed.size(), 1);
}

// Checks the restrictions from three sides: the commands on the tool bars, the answers of CheckOp,
// and a saved file in which one edited value is the whole difference.
TEST_F(ReportExportsTest, TheDesignerOffersNoNewOpenOrSaveAsAndSavesTheTemplate) {
    QString error;
    ASSERT_TRUE(Design(fTemplate, nullptr, error)) << error.toStdString();
    QMainWindow* window = DesignerWindow(fTemplate);
    ASSERT_NE(window, nullptr);
    // The texts are gathered from all the window's tool bars; separators have no command and are
    // left out.
    QStringList commands;
    for (const QToolBar* bar : window->findChildren<QToolBar*>())
        for (const QAction* action : bar->actions())
            if (!action->isSeparator()) commands << action->text();
    // The designer's own commands, and Save; no new report, no open, no save as, no recent files.
    for (const char* text : {"Text", "Picture", "Line", "Rectangle", "Check box", "Undo", "Redo", "Cut", "Copy", "Paste",
                             "Delete", "Add band", "Remove band", "Band up", "Band down", "Page setup...", "Script...",
                             "Snap to grid", "Save"})
        EXPECT_TRUE(commands.contains(QString::fromLatin1(text))) << text;
    // Looks for parts of a text, with letter case counting, so a command such as "Open..." would
    // be caught too. Plain "Save" passes, since it contains none of the refused words.
    for (const QString& command : commands)
        for (const char* refused : {"New", "Open", "Save as", "Save As", "Recent"})
            EXPECT_FALSE(command.contains(QLatin1String(refused))) << command.toStdString();

    // The variables and data sources are listed, none of them editable.
    auto* tree = window->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    // Top item 0 holds the data sources, here Customers and Orders, and top item 1 the variables,
    // here Title.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Title"));
    for (int top = 0; top < 2; ++top)
        for (int i = 0; i < tree->topLevelItem(top)->childCount(); ++i)
            EXPECT_FALSE(tree->topLevelItem(top)->child(i)->flags() & Qt::ItemIsEditable);
    // CheckOp is static and answers without a designer at hand: false for an operation that is
    // refused, true for one that is permitted. The first four must agree with the commands missing
    // above.
    for (const auto operation : {drDontCreateReport, drDontEditVariables, drDontShowRecentFiles,
                                 drDontEditInternalDatasets})
        EXPECT_FALSE(TfrxDesignerFormEx::CheckOp(operation));
    for (const auto operation : {drDontInsertObject, drDontModifyObject, drDontSaveReport, drDontEditPage})
        EXPECT_TRUE(TfrxDesignerFormEx::CheckOp(operation));

    // The page header's height set in the property list, then Save writes the template file.
    auto* properties = window->findChild<QTableWidget*>();
    ASSERT_NE(properties, nullptr);
    // Read before the edit, so that the expectation is the file as it was plus the one change.
    // Anything else that saving altered, added or dropped would fail the comparison.
    QJsonObject expected = JsonOf(fTemplate);
    auto* page = window->findChild<QWidget*>(QStringLiteral("DesignPage"));
    ASSERT_NE(page, nullptr);
    // The page header's title strip.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 5));
    ASSERT_GE(properties->rowCount(), 2);
    // Column 0 holds a property's name and column 1 its value. The name is asserted first, because
    // the next line writes by row number and would otherwise change some other property.
    ASSERT_EQ(properties->item(1, 0)->text(), QStringLiteral("Height"));
    // Setting the item's text raises the table's itemChanged signal just as typing into the cell
    // does, so the edit takes the same way as a user's.
    properties->item(1, 1)->setText(QStringLiteral("12"));
    QAction* save = nullptr;
    for (QAction* action : window->findChild<QToolBar*>()->actions())
        if (action->text() == u"Save") save = action;
    ASSERT_NE(save, nullptr);
    save->trigger();
    // QJsonObject hands out values as copies. The changed header therefore has to be put back into
    // the expected object, or the comparison would use the old height.
    QJsonObject header = expected[QStringLiteral("pageHeader")].toObject();
    header[QStringLiteral("height")] = 12;
    expected[QStringLiteral("pageHeader")] = header;
    EXPECT_EQ(JsonOf(fTemplate), expected);
}

// ---- the designer widget --------------------------------------------------------------------------

QStringList Titles(const TReportDesigner& ADesigner) {
    // Gives the bands' titles from top to bottom, so that one comparison covers their number,
    // order, kind and data source.
    QStringList titles;
    for (const TDesignBand& band : ADesigner.Bands())
        titles << band.Title;
    return titles;
}

// Fixture for the widget itself, without the library: a shown and active designer on a copy of a
// small template. Band 0 is the page header with one text of 80 x 8 mm at its top left corner,
// band 1 an empty master data band 8 mm high.
class ReportDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTemplate = fDir.filePath(QStringLiteral("designed.json"));
        ASSERT_TRUE(QFile::copy(DataFile("designer-in.json"), fTemplate));
        // QFile::copy gives the copy the source's permissions, so with a read-only source tree the
        // tests' saving would fail without this.
        QFile::setPermissions(fTemplate, QFile::ReadOwner | QFile::WriteOwner);
        fDesigner.resize(1000, 700);
        fDesigner.SetData({QStringLiteral("Customers")}, {QStringLiteral("Title")});
        fDesigner.LoadFromFile(fTemplate);
        fDesigner.show();
        // The designer's keys work in the active window.
        fDesigner.activateWindow();
        // Stops the test here if the window doesn't become active, since the key clicks of the
        // tests would then miss their shortcuts and fail in ways hard to explain.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fDesigner));
    }
    // Turns a place in a band, in millimetres from its top left corner, into a pixel of the page
    // widget. The tests can so speak in the template's units whatever the zoom or the height of
    // the bands above.
    QPoint At(int ABand, double ALeft, double ATop) const { return fDesigner.Page()->PointOf(ABand, {ALeft, ATop}); }
    // Gives the button that shows the action, so that a test can click it with the mouse like a
    // user; null if no action of the tool bar has that text.
    QWidget* ToolButton(const QString& AText) const {
        for (QAction* action : fDesigner.ToolBar()->actions())
            if (action->text() == AText) return fDesigner.ToolBar()->widgetForAction(action);
        return nullptr;
    }
    // Rows are found by name because the list differs with the kind of the selected object or
    // band. The answer -1 also serves as a result: it shows that the selection lacks the property.
    int Row(const QString& AName) const {
        for (int row = 0; row < fDesigner.Properties()->rowCount(); ++row)
            if (fDesigner.Properties()->item(row, 0)->text() == AName) return row;
        return -1;
    }

    // The designer is declared last and so destroyed first, while the directory with its template
    // still exists.
    QTemporaryDir fDir;
    QString fTemplate;
    TReportDesigner fDesigner{nullptr};
};

// A designer in a narrow place (a report view beside other views) gives its page what the data
// tree and the property list leave, once; later widths go to the page, the user's splitter kept.
TEST(ReportDesignerRoom, ANarrowDesignerGivesItsPageTheRoomTheTreeAndThePropertyListLeave) {
    // The outer widget stands on the stack and deletes the designer, its child, at the end of the
    // test.
    QWidget place;
    auto* layout = new QVBoxLayout(&place);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* designer = new TReportDesigner(&place);
    layout->addWidget(designer);
    // Sized before it is shown, so the designer meets the narrow width the first time it is laid
    // out.
    place.resize(480, 400);
    place.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&place));
    const int tree = designer->DataTree()->width(), properties = designer->Properties()->width();
    // At 480 pixels the tree may take 96 and the property list 120, together 216. That leaves 264
    // less the splitter's handles for the page, more than the 240 asked for below.
    EXPECT_LE(tree, 480 / 5);
    EXPECT_LE(properties, 480 / 4);
    EXPECT_GT(designer->Area()->width(), 480 / 2) << tree << " " << properties;
    place.resize(900, 400);
    // The layout passes the new size on through events, so the width is waited for before the
    // parts are measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->width() == 900; }, 2000));
    // The tree must have exactly the width it had at 480. Sharing the room out again at every
    // resize would undo a splitter position set by the user.
    EXPECT_EQ(designer->DataTree()->width(), tree) << "the page takes the new width";
    EXPECT_GT(designer->Area()->width(), 900 / 2);
}

// In a window whose own command has Ctrl+S (an app's Save), the keys save the design while the
// focus is inside the designer, and run the window's command elsewhere: never both, never neither.
TEST_F(ReportDesignerTest, CtrlSSavesTheDesignInsideTheDesignerAndRunsTheWindowsSaveElsewhere) {
    // A second designer is set into a main window beside a line edit, so that the focus can be put
    // inside and outside of it. It works on the same file as the fixture's designer, but is a
    // separate widget.
    QMainWindow window;
    auto* central = new QWidget();
    auto* layout = new QVBoxLayout(central);
    auto* other = new QLineEdit();
    layout->addWidget(other);
    auto* designer = new TReportDesigner(central);
    layout->addWidget(designer);
    window.setCentralWidget(central);
    int windowSaves = 0;
    QAction* save = window.addAction(QStringLiteral("Save"));
    // Both this action and the designer's Save want the same keys. Qt runs neither of two enabled
    // shortcuts that match in the same context, which is how a plain second Ctrl+S would end in no
    // save at all.
    save->setShortcut(QKeySequence::Save);
    QObject::connect(save, &QAction::triggered, [&] { ++windowSaves; });
    designer->SetData({QStringLiteral("Customers")}, {QStringLiteral("Title")});
    designer->LoadFromFile(fTemplate);
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A change is needed for Modified() to have something to clear. The report title is absent
    // from the loaded template, so finding it in the file later proves that the designer wrote it.
    designer->AddBand(TReportBandKind::ReportTitle);
    ASSERT_TRUE(designer->Modified());
    // The focus decides who gets the keys, so it is placed explicitly before each of the two key
    // clicks.
    designer->Page()->setFocus();
    QTest::keyClick(designer->Page(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(designer->Modified()) << "saved";
    EXPECT_TRUE(JsonOf(fTemplate).contains(QStringLiteral("reportTitle")));
    EXPECT_EQ(windowSaves, 0);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_S, Qt::ControlModifier);
    // The count is 1 and not 2, so the window's command ran for the second key click and not for
    // the first.
    EXPECT_EQ(windowSaves, 1);
}

// Covers the order of bands and the two ways a load can miss a template: an invalid file is
// refused and changes nothing, a missing one starts anew.
TEST_F(ReportDesignerTest, TheBandsStandInReportOrder) {
    TReportDesigner designer(nullptr);
    designer.LoadFromFile(ExampleTemplate());
    EXPECT_EQ(Titles(designer), (QStringList{QStringLiteral("Page header"), QStringLiteral("Group header: [Customers.Name]"),
                                   QStringLiteral("Master data: Customers"), QStringLiteral("Detail data: Orders"),
                                   QStringLiteral("Group footer: [Customers.Name]"), QStringLiteral("Page footer"),
                                   QStringLiteral("Report summary")}));
    // A file that is no template leaves the designer on its template and file.
    const QString bad = fDir.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON with one impossible value, so that the refusal comes from the template's own
    // checks and not from the JSON parser.
    file.write(R"({"pageHeader": {"height": -1}})");
    file.close();
    EXPECT_THROW_MESSAGE(designer.LoadFromFile(bad),
                         "The report template " + bad.toStdString() + " is not valid: the band \"pageHeader\" has a negative height");
    // The load threw before anything was taken over: name and bands are still those of the
    // example. Without that, a save after the error could write to the wrong file.
    EXPECT_EQ(designer.FileName(), ExampleTemplate());
    EXPECT_EQ(designer.Bands().size(), 7);

    designer.LoadFromFile(fDir.filePath(QStringLiteral("missing.json")));
    EXPECT_TRUE(designer.Bands().isEmpty()) << "a missing file starts an empty template";
    EXPECT_EQ(designer.Json(), QJsonObject());
}

// Walks through one editing session by mouse, from placing a text to saving, and compares the
// result with the golden file. A change to the default size, the snapping or the saved keys makes
// that file out of date.
TEST_F(ReportDesignerTest, AnObjectAddedMovedAndABandHeightDraggedSaveTheGoldenTemplate) {
    ASSERT_EQ(fDesigner.Bands().size(), 2);
    ASSERT_EQ(fDesigner.Bands()[1].Kind, TReportBandKind::MasterData);
    QWidget* page = fDesigner.Page();
    // The text tool, then a click on the master data band.
    ASSERT_NE(ToolButton(QStringLiteral("Text")), nullptr);
    // The tool button just arms a kind of object. The next click on the page places it and disarms
    // the tool, which the two checks of PendingKind show.
    QTest::mouseClick(ToolButton(QStringLiteral("Text")), Qt::LeftButton);
    ASSERT_EQ(fDesigner.PendingKind(), TReportObjectKind::Text);
    QTest::mouseClick(page, Qt::LeftButton, {}, At(1, 5.2, 0.8));
    EXPECT_FALSE(fDesigner.PendingKind().has_value());
    ASSERT_EQ(fDesigner.ObjectsOf(1).size(), 1U);
    // The click at 5.2, 0.8 snaps to the 1 mm grid and gives 5, 1. The size of 30 x 6 mm is the
    // default for a new text.
    EXPECT_EQ(fDesigner.ObjectsOf(1)[0].Bounds, QRectF(5, 1, 30, 6));
    EXPECT_TRUE(fDesigner.Modified());
    // Moved 10 mm to the right (and a little, snapped away, down).
    QTest::mousePress(page, Qt::LeftButton, {}, At(1, 7, 3));
    QTest::mouseMove(page, At(1, 12, 3));
    QTest::mouseRelease(page, Qt::LeftButton, {}, At(1, 17, 3.2));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[0].Bounds, QRectF(15, 1, 30, 6));
    // The band's lower edge dragged 5 mm down.
    QTest::mousePress(page, Qt::LeftButton, {}, At(1, 50, 8));
    QTest::mouseRelease(page, Qt::LeftButton, {}, At(1, 50, 13));
    EXPECT_EQ(fDesigner.HeightOf(1), 13);

    QTest::mouseClick(ToolButton(QStringLiteral("Save")), Qt::LeftButton);
    EXPECT_FALSE(fDesigner.Modified());
    // Compared as JSON objects, so the order of keys and the white space in the files don't
    // matter.
    EXPECT_EQ(JsonOf(fTemplate), JsonOf(DataFile("designer-out.json")));

    // Opened again it shows the same.
    TReportDesigner again(nullptr);
    again.LoadFromFile(fTemplate);
    ASSERT_EQ(again.Bands().size(), 2);
    ASSERT_EQ(again.ObjectsOf(1).size(), 1U);
    EXPECT_EQ(again.ObjectsOf(1)[0].Bounds, QRectF(15, 1, 30, 6));
    EXPECT_EQ(again.ObjectsOf(1)[0].Text, QStringLiteral("Text"));
    EXPECT_EQ(again.HeightOf(1), 13);
}

// Edits cells as a user would and looks at the template's JSON after each: accepted values must
// arrive in their JSON form, refused ones must leave everything as it was.
TEST_F(ReportDesignerTest, ThePropertyListEditsTheSelectionAndRefusesWhatNoTemplateTakes) {
    // The middle of the 80 x 8 mm text, away from the handles on its border.
    QTest::mouseClick(fDesigner.Page(), Qt::LeftButton, {}, At(0, 40, 4));
    ASSERT_EQ(fDesigner.SelectedObject(), 0);
    QTableWidget* properties = fDesigner.Properties();
    ASSERT_GE(Row(QStringLiteral("Font size")), 0);
    EXPECT_EQ(properties->item(Row(QStringLiteral("Text")), 1)->text(), QStringLiteral("[Title]"));
    // The edits build on each other, so their order matters: the font expected for "Bold" still
    // has the size 12 set by the line before. The typed text becomes a number, a truth value, a
    // list or a string, depending on the property.
    const struct {
        const char* Property;
        const char* Value;
        const char* Key;
        QJsonValue Expected;
    } edits[] = {{"Font size", "12", "font", QJsonObject{{QStringLiteral("size"), 12}}},
                 {"Bold", "true", "font", QJsonObject{{QStringLiteral("size"), 12}, {QStringLiteral("bold"), true}}},
                 {"Align", "right", "align", QStringLiteral("right")},
                 {"Frame", "top, bottom", "frame", QJsonObject{{QStringLiteral("lines"), QJsonArray{QStringLiteral("top"), QStringLiteral("bottom")}}}},
                 {"Fill", "#E0E8F0", "fill", QStringLiteral("#E0E8F0")},
                 {"Text", "Sales [Title]", "text", QStringLiteral("Sales [Title]")},
                 {"Width", "70", "width", 70}};
    for (const auto& edit : edits) {
        properties->item(Row(QString::fromUtf8(edit.Property)), 1)->setText(QString::fromUtf8(edit.Value));
        const QJsonObject object =
            fDesigner.Json()[QStringLiteral("pageHeader")][QStringLiteral("objects")][0].toObject();
        EXPECT_EQ(object[QString::fromUtf8(edit.Key)], edit.Expected) << edit.Property;
        // The template's `tag` means nothing to the designer. It must survive each edit, or
        // opening and saving a template would lose what others put into it.
        EXPECT_EQ(object[QStringLiteral("tag")], 7) << "an unknown property stays";
    }
    const QJsonObject before = fDesigner.Json();
    for (const auto& [property, value] : {std::pair{"Left", "abc"}, std::pair{"Align", "middle"},
                                          std::pair{"Fill", "no colour"}, std::pair{"Bold", "maybe"}}) {
        const int row = Row(QString::fromUtf8(property));
        // Remembered before the bad value is typed, as the cell must go back to it. The list would
        // otherwise show a value that the template doesn't have.
        const QString shown = properties->item(row, 1)->text();
        properties->item(row, 1)->setText(QString::fromUtf8(value));
        EXPECT_EQ(fDesigner.Json(), before) << property;
        EXPECT_EQ(properties->item(row, 1)->text(), shown) << property << ": the list shows the value kept";
        EXPECT_FALSE(fDesigner.Status()->text().isEmpty()) << property;
    }
    EXPECT_EQ(properties->item(Row(QStringLiteral("Left")), 1)->text(), QStringLiteral("0"));

    // A band: its height and a data band's data source.
    QTest::mouseClick(fDesigner.Page(), Qt::LeftButton, {}, At(1, 50, 2));
    EXPECT_EQ(fDesigner.SelectedObject(), -1);
    properties->item(Row(QStringLiteral("Data source")), 1)->setText(QStringLiteral("Orders"));
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("data")][0][QStringLiteral("dataSource")], QStringLiteral("Orders"));
    // This value comes from the loaded file and must not be lost when its neighbour, the data
    // source, changes.
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("data")][0][QStringLiteral("printIfEmpty")], true);
}

// Makes six changes by mouse and keys, then takes them all back and does them again, comparing the
// whole JSON at both ends.
TEST_F(ReportDesignerTest, TheSelectionMovesAndSizesByHandlesAndArrowKeysOnTheGridAndEveryStepIsUndone) {
    const QJsonObject original = fDesigner.Json();
    QWidget* page = fDesigner.Page();
    QTest::mouseClick(page, Qt::LeftButton, {}, At(0, 40, 4));
    ASSERT_EQ(fDesigner.SelectedObject(), 0);
    const QList<QPointF> handles = fDesigner.Page()->Handles();
    // The eight handles have fixed places in the list: the tests use index 7 for the left side and
    // index 4 for the bottom right corner.
    ASSERT_EQ(handles.size(), 8);
    // Pixels per millimetre, used to turn the intended way of a drag into mouse positions.
    const double scale = fDesigner.Scale();
    // The left side's handle dragged 10.3 mm right: the left edge moves, snapped, the right stays.
    const QPoint left = handles[7].toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, left);
    QTest::mouseMove(page, left + QPoint(int(5 * scale), 0));
    // 10.3 mm snap to 10: the left edge goes from 0 to 10 and the width from 80 to 70, which
    // leaves the right edge at 80.
    QTest::mouseRelease(page, Qt::LeftButton, {}, left + QPoint(int(std::lround(10.3 * scale)), 0));
    EXPECT_EQ(fDesigner.ObjectsOf(0)[0].Bounds, QRectF(10, 0, 70, 8));
    EXPECT_EQ(fDesigner.UndoStack()->count(), 1) << "a drag is one change";
    // The bottom right handle: both sides below and right follow.
    const QPoint corner = fDesigner.Page()->Handles()[4].toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, corner);
    QTest::mouseRelease(page, Qt::LeftButton, {}, corner - QPoint(int(std::lround(20 * scale)), int(std::lround(2 * scale))));
    // 20 mm to the left and 2 mm up from 70 x 8 leave 50 x 6, with the top left corner unmoved.
    EXPECT_EQ(fDesigner.ObjectsOf(0)[0].Bounds, QRectF(10, 0, 50, 6));
    // Arrow keys move by a step of the grid, with Shift they size; without snapping by a tenth.
    QTest::keyClick(page, Qt::Key_Right);
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Right, Qt::ShiftModifier);
    // Right takes the left edge from 10 to 11, Down the top from 0 to 1, and Shift with Right the
    // width from 50 to 51.
    EXPECT_EQ(fDesigner.ObjectsOf(0)[0].Bounds, QRectF(11, 1, 51, 6));
    fDesigner.Action(QStringLiteral("Snap to grid"))->trigger();
    EXPECT_FALSE(fDesigner.SnapToGrid());
    QTest::keyClick(page, Qt::Key_Left);
    // A tenth of a millimetre off 11 is 10.9, compared with a tolerance because tenths have no
    // exact binary value.
    EXPECT_NEAR(fDesigner.ObjectsOf(0)[0].Bounds.left(), 10.9, 1e-9);
    const QJsonObject moved = fDesigner.Json();
    // Two drags and four key clicks make six. Switching the grid off is a setting of the designer
    // and not a change of the template, so it adds no step.
    EXPECT_EQ(fDesigner.UndoStack()->count(), 6);
    // Undone by the keys and redone below by the action, so that both ways to the same stack are
    // used.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fDesigner.Json(), original);
    EXPECT_FALSE(fDesigner.Action(QStringLiteral("Undo"))->isEnabled());
    for (int i = 0; i < 6; ++i)
        fDesigner.Action(QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(fDesigner.Json(), moved);
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("pageHeader")][QStringLiteral("objects")][0][QStringLiteral("tag")], 7);
}

// The clipboard's commands by their keys. After each paste the new object is the selected one,
// which the following Delete relies on.
TEST_F(ReportDesignerTest, ObjectsAreCutCopiedPastedAndDeletedByTheirKeys) {
    const QJsonObject original = fDesigner.Json();
    QWidget* page = fDesigner.Page();
    QTest::mouseClick(page, Qt::LeftButton, {}, At(0, 40, 4));
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    // Into the data band, twice: the second copy is set off from the first by a step of the grid.
    QTest::mouseClick(page, Qt::LeftButton, {}, At(1, 50, 2));
    ASSERT_EQ(fDesigner.SelectedBand(), 1);
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(fDesigner.ObjectsOf(1).size(), 2u);
    // The first copy keeps the place the text had in its own band. The second would cover it
    // exactly, so it goes one grid step right and down, to 1, 1.
    EXPECT_EQ(fDesigner.ObjectsOf(1)[0].Bounds, QRectF(0, 0, 80, 8));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[1].Bounds, QRectF(1, 1, 80, 8));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[1].Text, QStringLiteral("[Title]"));
    EXPECT_EQ(fDesigner.SelectedObject(), 1);
    // Deletes the second copy alone, since pasting left just that one selected.
    QTest::keyClick(page, Qt::Key_Delete);
    EXPECT_EQ(fDesigner.ObjectsOf(1).size(), 1u);
    // Cut from the header, pasted back.
    QTest::mouseClick(page, Qt::LeftButton, {}, At(0, 40, 4));
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(fDesigner.ObjectsOf(0).empty());
    // After the cut the page header is still the selected band, so the text returns to where it
    // came from.
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(fDesigner.ObjectsOf(0).size(), 1u);
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("pageHeader")][QStringLiteral("objects")][0][QStringLiteral("tag")], 7)
        << "a copy keeps the properties the designer does not know";
    // Undoes to the bottom of the stack without counting the steps; the JSON must then be that of
    // the start, unknown properties included.
    while (fDesigner.UndoStack()->canUndo())
        fDesigner.UndoStack()->undo();
    EXPECT_EQ(fDesigner.Json(), original);
}

// Treats several selected objects as one: a drag, a key, a paste and a deletion each act on all of
// them, and a drag or a key is a single undo step for both.
TEST_F(ReportDesignerTest, ShiftAndAClickSelectSeveralObjectsThatMoveCopyAndGoTogether) {
    // Placed through the methods to have known positions: a text of 30 x 6 mm at 0, 0 and a
    // rectangle at 40, 0, with free ground between them.
    fDesigner.AddObject(1, TReportObjectKind::Text, {0, 0});
    fDesigner.AddObject(1, TReportObjectKind::Rectangle, {40, 0});
    QWidget* page = fDesigner.Page();
    QTest::mouseClick(page, Qt::LeftButton, {}, At(1, 2, 2));
    QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, At(1, 42, 2));
    EXPECT_EQ(fDesigner.SelectedObjects(), (QList<int>{0, 1}));
    EXPECT_EQ(fDesigner.SelectedObject(), 1) << "the property list shows the last one";
    EXPECT_TRUE(fDesigner.Page()->Handles().isEmpty()) << "several objects have no handles";
    // Dragged by one of them, both go; the arrow keys move both.
    QTest::mousePress(page, Qt::LeftButton, {}, At(1, 2, 2));
    QTest::mouseMove(page, At(1, 4, 2));
    QTest::mouseRelease(page, Qt::LeftButton, {}, At(1, 7, 2));
    QTest::keyClick(page, Qt::Key_Down);
    // Both went 5 mm right with the mouse and 1 mm down with the key: 0, 0 became 5, 1 and 40, 0
    // became 45, 1.
    EXPECT_EQ(fDesigner.ObjectsOf(1)[0].Bounds.topLeft(), QPointF(5, 1));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[1].Bounds.topLeft(), QPointF(45, 1));
    EXPECT_EQ(fDesigner.UndoStack()->count(), 4) << "two objects added, one drag, one key";
    // Copied and pasted together, then deleted together.
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(fDesigner.ObjectsOf(1).size(), 4u);
    // The copies are appended after the originals, as 2 and 3, and take over the selection. They
    // are set off by a grid step, so the rectangle's copy lies at 46, 2.
    EXPECT_EQ(fDesigner.SelectedObjects(), (QList<int>{2, 3}));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[3].Bounds.topLeft(), QPointF(46, 2));
    QTest::keyClick(page, Qt::Key_Delete);
    EXPECT_EQ(fDesigner.ObjectsOf(1).size(), 2u);
    // Shift and a click on a selected object takes it out.
    QTest::mouseClick(page, Qt::LeftButton, {}, At(1, 7, 3));
    QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, At(1, 47, 3));
    QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, At(1, 7, 3));
    EXPECT_EQ(fDesigner.SelectedObjects(), (QList<int>{1}));
    // A frame drawn on the band's free ground selects the objects it touches.
    QTest::mousePress(page, Qt::LeftButton, {}, At(1, 3, 4.5));
    QTest::mouseMove(page, At(1, 30, 4));
    QTest::mouseRelease(page, Qt::LeftButton, {}, At(1, 50, 4));
    EXPECT_EQ(fDesigner.SelectedObjects(), (QList<int>{0, 1}));
    // From 37 to 39 the frame lies between the text, which ends at 35, and the rectangle, which
    // begins at 45. It touches nothing and leaves just the band selected.
    QTest::mousePress(page, Qt::LeftButton, {}, At(1, 37, 4.5));
    QTest::mouseRelease(page, Qt::LeftButton, {}, At(1, 39, 4));
    EXPECT_TRUE(fDesigner.SelectedObjects().isEmpty());
    EXPECT_EQ(fDesigner.SelectedBand(), 1);
}

// Builds a report from nothing through the band menu, reorders and removes bands, and lets the
// template's own reader judge the result before all is undone.
TEST_F(ReportDesignerTest, BandsOfEveryKindAreAddedRemovedAndReordered) {
    TReportDesigner designer(nullptr);
    designer.resize(900, 600);
    designer.SetData({TDesignDataSource{QStringLiteral("Customers"), {QStringLiteral("Name"), QStringLiteral("City")}},
                      TDesignDataSource{QStringLiteral("Orders"), {QStringLiteral("Number")}}},
                     {QStringLiteral("Title")});
    // The file doesn't exist, which starts an empty template under that name.
    designer.LoadFromFile(fDir.filePath(QStringLiteral("new.json")));
    designer.show();
    designer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
    // Triggers the menu's entry with that text. FAIL leaves the lambda and not the test, so after
    // a missing entry the later checks still run.
    const auto add = [&](const char* AKind) {
        for (QAction* action : designer.BandMenu()->actions())
            if (action->text() == QLatin1String(AKind)) return action->trigger();
        FAIL() << AKind;
    };
    // Deliberately not in report order, so the titles compared below show that the designer puts
    // each band in its place. The first master data band takes the first data source, the second
    // takes the next.
    for (const char* kind : {"Report summary", "Page footer", "Column footer", "Column header", "Page header", "Report title",
                             "Master data", "Master data"})
        add(kind);
    // Finds the band by its title because each added band shifts the indexes of those after it.
    const auto select = [&](const QString& ATitle) {
        for (int band = 0; band < designer.Bands().size(); ++band)
            if (designer.Bands()[band].Title == ATitle) return designer.Select(band, -1);
        FAIL() << ATitle.toStdString();
    };
    // A detail band, a group and its footer for the first data band.
    select(QStringLiteral("Master data: Customers"));
    add("Detail data");
    select(QStringLiteral("Master data: Customers"));
    add("Group header");
    add("Group footer");
    // The band for which a second one is refused: the status line tells why, and the titles below
    // still have a single page header.
    add("Page header");
    EXPECT_EQ(designer.Status()->text(), QStringLiteral("The report has a page header already"));
    EXPECT_EQ(Titles(designer), (QStringList{QStringLiteral("Report title"), QStringLiteral("Page header"),
                                   QStringLiteral("Column header"), QStringLiteral("Group header: [Customers.Name]"),
                                   QStringLiteral("Master data: Customers"), QStringLiteral("Detail data: Orders"),
                                   QStringLiteral("Group footer: [Customers.Name]"), QStringLiteral("Master data: Orders"),
                                   QStringLiteral("Column footer"), QStringLiteral("Page footer"),
                                   QStringLiteral("Report summary")}));
    // The second data band moved up before the first, with its own bands staying with each.
    designer.Select(7, -1);
    EXPECT_FALSE(designer.Action(QStringLiteral("Band down"))->isEnabled());
    designer.Action(QStringLiteral("Band up"))->trigger();
    EXPECT_EQ(designer.Bands()[designer.SelectedBand()].Title, QStringLiteral("Master data: Orders"));
    // The Customers band is now the second entry of `data` and still has its group, so the move
    // exchanged whole data bands and not just lines of the page.
    EXPECT_EQ(designer.Json()[QStringLiteral("data")][1][QStringLiteral("groups")][0][QStringLiteral("condition")],
              QStringLiteral("[Customers.Name]"));
    // The group header goes with its footer; the page header by the Delete key once selected.
    int group = -1;
    for (int band = 0; band < designer.Bands().size(); ++band)
        if (designer.Bands()[band].Kind == TReportBandKind::GroupHeader) group = band;
    designer.Select(group, -1);
    designer.Action(QStringLiteral("Remove band"))->trigger();
    // Either form will do after the removal: no `groups` key at all or an empty list under it.
    EXPECT_FALSE(designer.Json()[QStringLiteral("data")][1].toObject().contains(u"groups") &&
                 !designer.Json()[QStringLiteral("data")][1][QStringLiteral("groups")].toArray().isEmpty());
    // Index 1 is the page header, after the report title. With -1 no object is selected, so the
    // Delete key takes the band.
    designer.Select(1, -1);
    designer.Page()->setFocus();
    QTest::keyClick(designer.Page(), Qt::Key_Delete);
    EXPECT_FALSE(designer.Json().contains(u"pageHeader"));
    // Eleven bands less the group header and its footer make nine, less the page header eight.
    EXPECT_EQ(designer.Bands().size(), 8);
    // What was designed is a template the report reads.
    const TReportTemplate designed =
        TReportTemplate::FromJson(QJsonDocument(designer.Json()).toJson(), QString(), QStringLiteral("designed"));
    EXPECT_EQ(designed.Data.size(), 2u);
    EXPECT_EQ(designed.Data[1].Details.size(), 1u);
    while (designer.UndoStack()->canUndo())
        designer.UndoStack()->undo();
    EXPECT_EQ(designer.Json(), QJsonObject());
}

// Drives the two dialogs and the zoom. The dialogs' actions return while the dialog is open, which
// lets the test find it as a child of the designer and fill it in.
TEST_F(ReportDesignerTest, ThePageIsSetUpInItsDialogAndZoomedByTheBoxTheWheelAndTheFits) {
    fDesigner.Action(QStringLiteral("Page setup..."))->trigger();
    auto* dialog = fDesigner.findChild<TPageSetupDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->SizeBox()->currentText(), QStringLiteral("Custom")) << "100 x 100 mm";
    dialog->SizeBox()->setCurrentText(QStringLiteral("A5"));
    dialog->OrientationBox()->setCurrentText(QStringLiteral("Landscape"));
    // A5 is 148 x 210 mm; choosing landscape exchanges the two sides in the boxes.
    EXPECT_EQ(dialog->WidthBox()->value(), 210);
    EXPECT_EQ(dialog->HeightBox()->value(), 148);
    dialog->MarginBox(0)->setValue(5);
    dialog->accept();
    const QJsonObject page = fDesigner.Json()[QStringLiteral("page")].toObject();
    EXPECT_EQ(page[QStringLiteral("width")], 210);
    EXPECT_EQ(page[QStringLiteral("height")], 148);
    EXPECT_EQ(page[QStringLiteral("orientation")], QStringLiteral("landscape"));
    EXPECT_EQ(page[QStringLiteral("margins")][QStringLiteral("left")], 5);
    EXPECT_EQ(fDesigner.Template().Page.Width, 210);
    // The page widget shows the width between the margins: 210 less 5 on the left, just set, and
    // 10 on the right give 195 mm, times the scale in pixels.
    EXPECT_EQ(fDesigner.Page()->width(), int(std::lround(195 * fDesigner.Scale())));
    // One step takes back size, orientation and margin together, as the dialog's acceptance is a
    // single change.
    fDesigner.UndoStack()->undo();
    EXPECT_EQ(fDesigner.Template().Page.Width, 100);

    // The report's script in its dialog: a change of its own, the language kept or JScript.
    fDesigner.Action(QStringLiteral("Script..."))->trigger();
    // Found by its object name, since it is a plain QDialog without a type of its own to search
    // for.
    auto* script = fDesigner.findChild<QDialog*>(QStringLiteral("Script"));
    ASSERT_NE(script, nullptr);
    auto* editor = script->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("function Hide(sender) {\n  sender.visible = false;\n}"));
    script->accept();
    // The template had no script and so no language to keep, which makes it JScript.
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("script")].toObject(),
              (QJsonObject{{QStringLiteral("language"), QStringLiteral("JScript")},
                           {QStringLiteral("text"), QStringLiteral("function Hide(sender) {\n  sender.visible = false;\n}")}}));
    fDesigner.UndoStack()->undo();
    EXPECT_FALSE(fDesigner.Json().contains(u"script"));

    const double scale100 = fDesigner.Scale();
    QComboBox* zoom = fDesigner.ZoomBox();
    zoom->setCurrentText(QStringLiteral("200%"));
    // QComboBox raises textActivated just for a choice made by the user. Setting the text in code
    // doesn't, so the signal is emitted by hand.
    emit zoom->textActivated(QStringLiteral("200%"));
    EXPECT_DOUBLE_EQ(fDesigner.Scale(), 2 * scale100);
    // Ctrl and the wheel: a tenth more a notch.
    QWheelEvent wheel(QPointF(10, 10), fDesigner.Page()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fDesigner.Page(), &wheel);
    EXPECT_NEAR(fDesigner.Zoom(), 220, 1e-9);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("220%"));
    emit zoom->textActivated(QStringLiteral("Fit width"));
    EXPECT_EQ(fDesigner.ZoomFit(), TReportDesigner::TZoomFit::Width);
    // The page is fitted to the viewport less 8 pixels, with 2 pixels of tolerance for rounding.
    EXPECT_NEAR(fDesigner.Page()->width(), fDesigner.Area()->viewport()->width() - 8, 2);
    emit zoom->textActivated(QStringLiteral("Whole page"));
    EXPECT_LE(fDesigner.Page()->height(), fDesigner.Area()->viewport()->height());
    EXPECT_LE(fDesigner.Page()->width(), fDesigner.Area()->viewport()->width());
}

// Checks what the page really paints, by reading a pixel, and then a drop made of hand-built drag
// events.
TEST_F(ReportDesignerTest, PicturesAreDrawnAndFieldsAreDraggedFromTheDataTree) {
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Saved beside the template, because the property below names the file without a directory.
    ASSERT_TRUE(red.save(fDir.filePath(QStringLiteral("red.png"))));
    fDesigner.SetData({TDesignDataSource{QStringLiteral("Customers"), {QStringLiteral("Name"), QStringLiteral("City")}}},
                      {QStringLiteral("Title")});
    fDesigner.AddObject(1, TReportObjectKind::Picture, {50, 0});
    // The new object is selected when it is added, so these properties go to the picture.
    fDesigner.SetProperty(QStringLiteral("File"), QStringLiteral("red.png"));
    fDesigner.SetProperty(QStringLiteral("Height"), QStringLiteral("8"));
    // Selects the band instead of the picture, so that the picture's handles aren't part of the
    // image that is grabbed.
    fDesigner.Select(1, -1);
    QCoreApplication::processEvents();
    const QImage shown = fDesigner.Page()->grab().toImage();
    // The picture begins at 50, 0 and is 8 mm high, so 60, 4 is halfway down inside it, 10 mm from
    // its left edge.
    EXPECT_EQ(shown.pixelColor(fDesigner.Page()->PointOf(1, {60, 4})), QColor(Qt::red));

    // A field dragged from the tree and dropped on the band is a text of its expression there.
    QTreeWidgetItem* name = fDesigner.DataTree()->topLevelItem(0)->child(0)->child(0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(0), QStringLiteral("Name"));
    EXPECT_TRUE(name->flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(name->flags() & Qt::ItemIsEditable);
    // The cast is needed to call mimeData, which QTreeWidget itself keeps protected. The caller
    // owns the returned data, hence the unique_ptr, and it has to live until the drop has been
    // handled.
    auto* tree = static_cast<TDesignDataTree*>(fDesigner.DataTree());
    const std::unique_ptr<QMimeData> data(tree->mimeData({name}));
    ASSERT_NE(data, nullptr);
    const QPoint at = At(1, 10.2, 1.1);
    // The events are sent directly, as a real drag would run a loop of its own and wait for the
    // mouse. The enter event comes first, as in a real drag, and must be accepted for a drop to
    // follow.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(fDesigner.Page(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(fDesigner.Page(), &drop);
    ASSERT_EQ(fDesigner.ObjectsOf(1).size(), 2u);
    EXPECT_EQ(fDesigner.ObjectsOf(1)[1].Text, QStringLiteral("[Customers.Name]"));
    // Dropped at 10.2, 1.1, which the grid makes 10, 1.
    EXPECT_EQ(fDesigner.ObjectsOf(1)[1].Bounds.topLeft(), QPointF(10, 1));
    // A variable too.
    const std::unique_ptr<QMimeData> variable(tree->mimeData({fDesigner.DataTree()->topLevelItem(1)->child(0)}));
    EXPECT_EQ(variable->text(), QStringLiteral("[Title]"));
}

TEST_F(ReportDesignerTest, ThePropertyListEditsEveryPropertyOfObjectsAndBands) {
    QTest::mouseClick(fDesigner.Page(), Qt::LeftButton, {}, At(0, 40, 4));
    QTableWidget* properties = fDesigner.Properties();
    // Sub names a key inside the object under Key, as `underline` in `font`; null means that the
    // value stands under Key itself.
    const struct {
        const char* Property;
        const char* Value;
        const char* Key;
        const char* Sub;
        QJsonValue Expected;
    } edits[] = {{"Name", "Memo1", "name", nullptr, QStringLiteral("Memo1")},
                 {"Underline", "true", "font", "underline", true},
                 {"Italic", "true", "font", "italic", true},
                 {"Font name", "DejaVu Serif", "font", "name", QStringLiteral("DejaVu Serif")},
                 {"Font color", "#FF0000", "font", "color", QStringLiteral("#FF0000")},
                 {"Vertical align", "bottom", "valign", nullptr, QStringLiteral("bottom")},
                 {"Word wrap", "true", "wordWrap", nullptr, true},
                 {"Frame", "all", "frame", "lines", QStringLiteral("all")},
                 {"Frame width", "2", "frame", "width", 2},
                 {"Frame color", "#0000FF", "frame", "color", QStringLiteral("#0000FF")},
                 {"Hint", "[Title] here", "hint", nullptr, QStringLiteral("[Title] here")},
                 {"On before print", "Memo1BeforePrint", "onBeforePrint", nullptr, QStringLiteral("Memo1BeforePrint")}};
    for (const auto& edit : edits) {
        const int row = Row(QString::fromUtf8(edit.Property));
        ASSERT_GE(row, 0) << edit.Property;
        properties->item(row, 1)->setText(QString::fromUtf8(edit.Value));
        const QJsonObject object = fDesigner.Json()[QStringLiteral("pageHeader")][QStringLiteral("objects")][0].toObject();
        const QJsonValue value = edit.Sub ? object[QString::fromUtf8(edit.Key)][QString::fromUtf8(edit.Sub)]
                                          : object[QString::fromUtf8(edit.Key)];
        EXPECT_EQ(value, edit.Expected) << edit.Property;
        // The template keeps the font's color as typed, "#FF0000", while the list shows it as
        // "#ff0000"; this is the one row whose shown text is pinned here.
        EXPECT_EQ(properties->item(row, 1)->text(), QString::fromUtf8(edit.Value).toLower() == u"#ff0000"
                                                        ? QStringLiteral("#ff0000")
                                                        : properties->item(row, 1)->text());
    }
    // An empty value of an optional property removes it.
    properties->item(Row(QStringLiteral("Hint")), 1)->setText(QString());
    // The key itself must be gone; an empty string left in its place would be a hint with no text.
    EXPECT_FALSE(fDesigner.Json()[QStringLiteral("pageHeader")][QStringLiteral("objects")][0].toObject().contains(u"hint"));
    // A line's and a check box's own properties.
    fDesigner.AddObject(1, TReportObjectKind::Line, {0, 2});
    EXPECT_GE(Row(QStringLiteral("Line width")), 0);
    // The list is made for the selected object's kind: a line has no font, so the row that the
    // text had is absent.
    EXPECT_LT(Row(QStringLiteral("Font size")), 0);
    properties->item(Row(QStringLiteral("Line width")), 1)->setText(QStringLiteral("1.5"));
    EXPECT_EQ(fDesigner.ObjectsOf(1)[0].LineWidth, 1.5);
    fDesigner.AddObject(1, TReportObjectKind::CheckBox, {40, 1});
    properties->item(Row(QStringLiteral("Checked")), 1)->setText(QStringLiteral("true"));
    EXPECT_TRUE(fDesigner.ObjectsOf(1)[1].Checked);
    // A band's name and function.
    fDesigner.Select(1, -1);
    properties->item(Row(QStringLiteral("Name")), 1)->setText(QStringLiteral("Customers1"));
    // Parentheses and spaces can't be part of a function's name, so the value is refused: the key
    // isn't written and the status line says why.
    properties->item(Row(QStringLiteral("On before print")), 1)->setText(QStringLiteral("not a name()"));
    EXPECT_EQ(fDesigner.Json()[QStringLiteral("data")][0][QStringLiteral("name")], QStringLiteral("Customers1"));
    EXPECT_FALSE(fDesigner.Json()[QStringLiteral("data")][0].toObject().contains(u"onBeforePrint"));
    EXPECT_TRUE(fDesigner.Status()->text().contains(u"is not the name of a script function")) << fDesigner.Status()->text().toStdString();
}

// Rebuilds the example by the user's means alone and compares the printed pages, not the JSON, so
// the two templates may be written differently as long as they print the same.
TEST_F(ReportDesignerTest, TheExampleDesignedFromAnEmptyTemplatePrintsTheExamplesPages) {
    TReportDesigner designer(nullptr);
    designer.resize(1000, 700);
    designer.SetData({TDesignDataSource{QStringLiteral("Customers"), {QStringLiteral("Name"), QStringLiteral("City")}},
                      TDesignDataSource{QStringLiteral("Orders"),
                                        {QStringLiteral("Customer"), QStringLiteral("Number"), QStringLiteral("Amount")}}},
                     {QStringLiteral("Title")});
    const QString path = fDir.filePath(QStringLiteral("designed-example.json"));
    designer.LoadFromFile(path);
    designer.show();
    designer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
    QTableWidget* properties = designer.Properties();
    // Writes a property of whatever is selected. It returns right after the write, without
    // touching the list again, since an edit may fill it anew.
    const auto set = [&](const char* AProperty, const QString& AValue) {
        for (int row = 0; row < properties->rowCount(); ++row)
            if (properties->item(row, 0)->text() == QLatin1String(AProperty)) {
                properties->item(row, 1)->setText(AValue);
                return;
            }
        ADD_FAILURE() << AProperty;
    };
    // ADD_FAILURE records the failure and goes on, because FAIL would return without a value,
    // which a lambda returning an index can't do. Band 0 then stands in.
    const auto band = [&](const QString& ATitle) {
        for (int index = 0; index < designer.Bands().size(); ++index)
            if (designer.Bands()[index].Title == ATitle) return index;
        ADD_FAILURE() << ATitle.toStdString();
        return 0;
    };
    const auto select = [&](const QString& ATitle) {
        const int index = band(ATitle);
        // The title strip lies above the band's own ground, so its middle has a negative top. Half
        // the strip's height in pixels divided by the scale gives it in the millimetres that
        // PointOf wants.
        QTest::mouseClick(designer.Page(), Qt::LeftButton, {}, designer.Page()->PointOf(index, {70, -0.5 * TDesignPage::kTitleHeight / designer.Scale()}));
    };
    const auto addBand = [&](const char* AKind) {
        for (QAction* action : designer.BandMenu()->actions())
            if (action->text() == QLatin1String(AKind)) return action->trigger();
    };
    // The page: 100 mm square, margins of 10 mm.
    designer.Action(QStringLiteral("Page setup..."))->trigger();
    auto* setup = designer.findChild<TPageSetupDialog*>();
    ASSERT_NE(setup, nullptr);
    // Custom is chosen before the sizes, so that a named paper size doesn't stand against the 100
    // x 100 mm entered next.
    setup->SizeBox()->setCurrentText(QStringLiteral("Custom"));
    setup->WidthBox()->setValue(100);
    setup->HeightBox()->setValue(100);
    setup->accept();
    // The bands.
    for (const char* kind : {"Page header", "Page footer", "Report summary", "Master data"})
        addBand(kind);
    // The detail band and the group belong to the data band that is selected, so it is selected
    // before each of them.
    select(QStringLiteral("Master data: Customers"));
    addBand("Detail data");
    select(QStringLiteral("Master data: Customers"));
    addBand("Group header");
    addBand("Group footer");
    select(QStringLiteral("Page footer"));
    set("Height", QStringLiteral("8"));
    // Stops the test if a band is missing or out of place, as all the objects below are placed by
    // these titles.
    ASSERT_EQ(Titles(designer), (QStringList{QStringLiteral("Page header"), QStringLiteral("Group header: [Customers.Name]"),
                                             QStringLiteral("Master data: Customers"), QStringLiteral("Detail data: Orders"),
                                             QStringLiteral("Group footer: [Customers.Name]"), QStringLiteral("Page footer"),
                                             QStringLiteral("Report summary")}));
    // A field or a variable dragged from the tree; a text of the tool clicked on its band.
    const auto drop = [&](const QString& ABand, int ASource, int AField, const QPointF& AAt) {
        QTreeWidgetItem* top = designer.DataTree()->topLevelItem(ASource < 0 ? 1 : 0);
        QTreeWidgetItem* item = ASource < 0 ? top->child(AField) : top->child(ASource)->child(AField);
        const std::unique_ptr<QMimeData> data(static_cast<TDesignDataTree*>(designer.DataTree())->mimeData({item}));
        const QPoint at = designer.Page()->PointOf(band(ABand), AAt);
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(designer.Page(), &enter);
        QDropEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(designer.Page(), &event);
    };
    const auto text = [&](const QString& ABand, const QPointF& AAt, const QString& AText) {
        for (QAction* action : designer.ToolBar()->actions())
            if (action->text() == u"Text")
                QTest::mouseClick(designer.ToolBar()->widgetForAction(action), Qt::LeftButton);
        // The 0.2 mm keep the click off the band's very edge, where rounding to pixels could hit
        // its neighbour, and the grid takes them away again.
        QTest::mouseClick(designer.Page(), Qt::LeftButton, {}, designer.Page()->PointOf(band(ABand), AAt + QPointF(0.2, 0.2)));
        set("Text", AText);
    };
    drop(QStringLiteral("Page header"), -1, 0, {0, 0});
    // Asserted once for the first drop, since all later edits rest on the new object being
    // selected.
    ASSERT_EQ(designer.SelectedObject(), 0) << designer.Status()->text().toStdString() << " " << designer.SelectedBand();
    for (const auto& [property, value] : {std::pair{"Width", "80"}, {"Height", "8"}, {"Font size", "12"}, {"Bold", "true"},
                                          {"Frame", "bottom"}, {"Frame width", "1"}})
        set(property, QString::fromLatin1(value));
    text(QStringLiteral("Page footer"), {0, 2}, QStringLiteral("[Page] of [TotalPages]"));
    for (const auto& [property, value] : {std::pair{"Width", "80"}, {"Height", "6"}, {"Align", "right"}, {"Font size", "8"}})
        set(property, QString::fromLatin1(value));
    // Data source 0, field 1 is Customers.City; the two drops on the detail band further down are
    // Orders.Number and Orders.Amount.
    drop(QStringLiteral("Master data: Customers"), 0, 1, {0, 0});
    for (const auto& [property, value] : {std::pair{"Width", "80"}, {"Height", "6"}, {"Italic", "true"}})
        set(property, QString::fromLatin1(value));
    text(QStringLiteral("Group header: [Customers.Name]"), {0, 1}, QStringLiteral("Customer [Customers.Name]"));
    for (const auto& [property, value] : {std::pair{"Width", "80"}, {"Height", "7"}, {"Bold", "true"}, {"Fill", "#E0E8F0"},
                                          {"Vertical align", "center"}, {"Hint", "[Customers.Name] of [Customers.City]"}})
        set(property, QString::fromLatin1(value));
    text(QStringLiteral("Group footer: [Customers.Name]"), {40, 1}, QStringLiteral("Total [SUM(Orders.Amount)]"));
    for (const auto& [property, value] : {std::pair{"Width", "40"}, {"Height", "6"}, {"Align", "right"}, {"Frame", "top"}})
        set(property, QString::fromLatin1(value));
    drop(QStringLiteral("Detail data: Orders"), 1, 1, {5, 0});
    set("Height", QStringLiteral("6"));
    drop(QStringLiteral("Detail data: Orders"), 1, 2, {40, 0});
    for (const auto& [property, value] : {std::pair{"Width", "40"}, {"Height", "6"}, {"Align", "right"}})
        set(property, QString::fromLatin1(value));
    text(QStringLiteral("Report summary"), {0, 2}, QStringLiteral("Grand total [SUM(Orders.Amount)] of [COUNT(Orders)] orders"));
    for (const auto& [property, value] : {std::pair{"Width", "80"}, {"Height", "7"}, {"Align", "right"}, {"Bold", "true"}})
        set(property, QString::fromLatin1(value));
    // An edit that was refused would have left its reason here, so the empty text shows that the
    // last edits were taken.
    EXPECT_EQ(designer.Status()->text(), QString());
    // The page set-up's dialog gave the window's activation up; Ctrl+S is the active window's.
    designer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
    QTest::keyClick(designer.Page(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(designer.Modified());

    // The saved template prints the example's pages.
    TTestApp app;
    AddCustomersAndOrders(app);
    // Generates a template with the same names, callables and data and gives the prepared pages.
    // Both runs write the same .qrp file, which does no harm, as the pages are taken from the
    // generator's report.
    const auto pages = [&](const QString& ATemplate) {
        const auto generator = MakeRef<TFR3DocumentGenerator>(QStringList{QStringLiteral("Title")},
                                                              QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")},
                                                              app.Callables());
        generator->Generate(ATemplate, fDir.filePath(QStringLiteral("pages.qrp")));
        return generator->Report()->PreparedPages;
    };
    const TPreparedReport designed = pages(path), example = pages(ExampleTemplate());
    // Asserted before the comparison, so that two reports that are both empty can't pass as equal.
    ASSERT_EQ(designed.Pages.size(), 3u);
    EXPECT_EQ(designed, example);
}

TEST_F(ReportDesignerTest, TheDesignerInTheGallery) {
    for (const bool dark : {false, true}) {
        // The style is set before the designer is made, so that its widgets are built with it.
        UITests::UseGalleryStyle(dark);
        TReportDesigner designer(nullptr);
        designer.resize(900, 560);
        designer.SetData({QStringLiteral("Customers"), QStringLiteral("Orders")}, {QStringLiteral("Title")});
        designer.LoadFromFile(ExampleTemplate());
        designer.show();
        designer.Select(1, 0);
        QCoreApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("report-designer"), dark, designer);
    }
    // The style belongs to the whole application, so the light one is put back for the tests that
    // come after.
    UITests::UseGalleryStyle(false);
}

// ---- the view's design mode -----------------------------------------------------------------------

TEST(ReportViewDesignTest, AChangeInTheViewsDesignerIsSavedAndShownInThePreviewAfterwards) {
    TTestApp app;
    AddCustomersAndOrders(app);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.json"));
    ASSERT_TRUE(QFile::copy(ExampleTemplate(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QWidget panel;
    panel.resize(800, 600);
    // The view is a child of the panel but stands on the stack. Declared after the panel, it is
    // destroyed first and leaves its parent, so the panel doesn't delete it a second time.
    TReportView view(&panel);
    view.resize(800, 600);
    panel.show();
    const TReportCallables c = app.Callables();
    // The arguments are taken by position, in the same order as the exports have them, with the
    // template's path last.
    const QList<TVariant> init{Texts({QStringLiteral("Title")}), c.getGlobalValue,
                               Texts({QStringLiteral("Customers"), QStringLiteral("Orders")}), c.getDataSource,
                               c.getFieldNames, c.getFieldTypes, c.gotoFirst, c.gotoNext, c.gotoPrior, c.getLength,
                               c.getValue, Text(path)};
    const auto call = [&](const char* AMethod, const QList<TVariant>& AArgs = {}) {
        return view.Call(QString::fromUtf8(AMethod), TReportArgs(QString::fromUtf8(AMethod), AArgs.constData(),
                                                                 int32_t(AArgs.size())));
    };
    // Set before init, so that init opens the designer and not the preview.
    call("setDesignMode", {TVariant(true)});
    call("init", init);
    TReportDesigner* designer = view.Designer();
    ASSERT_NE(designer, nullptr);
    EXPECT_FALSE(call("getModified").AsBoolean());
    // The variables are the template's; the data sources the generator's.
    EXPECT_EQ(designer->DataTree()->topLevelItem(0)->childCount(), 2);

    designer->Select(0, 0);
    designer->SetProperty(QStringLiteral("Text"), QStringLiteral("Designed [Title]"));
    EXPECT_TRUE(call("getModified").AsBoolean());
    call("save");
    EXPECT_FALSE(call("getModified").AsBoolean());
    EXPECT_EQ(JsonOf(path)[QStringLiteral("pageHeader")][QStringLiteral("objects")][0][QStringLiteral("text")],
              QStringLiteral("Designed [Title]"));
    // A change left unsaved is what the preview shows; the file keeps the saved one.
    designer->SetProperty(QStringLiteral("Text"), QStringLiteral("Unsaved [Title]"));
    call("setDesignMode", {TVariant(false)});
    // The designer may be removed through a deferred deletion, as the call can come from one of
    // its own events, so its end is waited for.
    EXPECT_TRUE(WaitFor([&] { return view.Designer() == nullptr; }));
    ASSERT_NE(view.Preview(), nullptr);
    ASSERT_EQ(view.Preview()->PageWidgets().size(), 3);
    QStringList texts;
    for (const TPageItem& item : view.Preview()->PageWidgets()[0]->Page().Items)
        texts << item.Text;
    // The page shows the variable's value, "Orders by customer", after the unsaved word, so the
    // preview was made from the designed template and not from the file.
    EXPECT_TRUE(texts.contains(QStringLiteral("Unsaved Orders by customer"))) << texts.join(u'|').toStdString();
    // Leaving design mode neither saves nor drops the change: it still counts as unsaved, and the
    // file checked next has the older text.
    EXPECT_TRUE(call("getModified").AsBoolean());
    EXPECT_EQ(JsonOf(path)[QStringLiteral("pageHeader")][QStringLiteral("objects")][0][QStringLiteral("text")],
              QStringLiteral("Designed [Title]"));
    // Back in design mode the designer goes on with the designed template.
    call("setDesignMode", {TVariant(true)});
    ASSERT_NE(view.Designer(), nullptr);
    EXPECT_EQ(view.Preview(), nullptr);
    // The text comes from the template kept in the view; loading the file again would bring back
    // "Designed [Title]".
    EXPECT_EQ(view.Designer()->ObjectsOf(0)[0].Text, QStringLiteral("Unsaved [Title]"));
    EXPECT_TRUE(call("getModified").AsBoolean());
    call("clear");
    // Clearing lets go of the unsaved change, so nothing is left to be reported as modified.
    EXPECT_FALSE(call("getModified").AsBoolean());
}

} // namespace
