// The office viewer library as the file view loads it, on documents the suite itself makes from
// text, CSV and a flat presentation (once for every test program of the build, kept in the test
// output folder), converted by the viewer into its cache in the test's home. The shown PDF is
// read back with pdftotext. Labels ui and office: they need soffice on PATH.
#include "desktop/plugins/viewers/tests/ViewersLibrarySupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPdfDocument>
#include <QPdfView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

namespace {

using namespace ViewersTests;

// The name without folder or ending: ViewerExport adds "viewers/" before it and ".so" after it.
const QString SLibrary = QStringLiteral("quorvane.viewer.oo");
// In milliseconds. It limits both the suite's own run in Convert and the wait for a viewer's
// conversion.
constexpr int SConversionTime = 90000;

// A flat OpenDocument file keeps the whole presentation in one XML text, so it can be written out
// as it stands. The XML declaration has to be the first bytes of the file, hence no line break
// after the opening parenthesis.
const QByteArray SPresentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation><draw:page draw:name="one">
  <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
   <draw:text-box><text:p>Quorvane slide text</text:p></draw:text-box></draw:frame>
 </draw:page></office:presentation></office:body>
</office:document>
)";

// The three documents, made by the suite on the first call of any test program and kept.
struct TDocuments {
    QString Text;
    QString Spreadsheet;
    QString Presentation;
};

// Runs soffice without a window on a profile inside AFolder, so it shares no settings or running
// instance with the user's own. The result lands in AFolder under the source's base name:
// letter.txt converted to odt gives letter.odt, the name Documents() looks for.
bool Convert(const QString& AFolder, const QString& AFormat, const QString& ASource) {
    QProcess suite;
    suite.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    suite.start(QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(AFolder + QStringLiteral("/profile"))
                                                                 .toString(QUrl::FullyEncoded),
                 QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), AFormat,
                 QStringLiteral("--outdir"), AFolder, ASource});
    // The exit code counts only once the process has ended. A suite that cannot be started or runs
    // out of time gives false as well.
    return suite.waitForFinished(SConversionTime) && suite.exitCode() == 0;
}

const TDocuments& Documents() {
    // The static local makes the documents once per process; the lock file below does the same job
    // between processes.
    static const TDocuments documents = [] {
        // One level above the program's own output folder, so that the test programs can share the
        // result.
        const QString folder = UITests::TestOutputDir() + QStringLiteral("/../office-documents-1");
        QDir().mkpath(folder);
        // Held until the lambda returns, so it covers both the checks and the conversions. A
        // second program waits here and then finds the files already made.
        QLockFile lock(folder + QStringLiteral(".lock"));
        EXPECT_TRUE(lock.lock());
        TDocuments made{folder + QStringLiteral("/letter.odt"), folder + QStringLiteral("/sheet.ods"),
                        folder + QStringLiteral("/slides.odp")};
        // The file is closed when this returns, so the bytes are on disk before Convert, which
        // takes the returned name, starts the suite.
        const auto write = [&](const QString& AName, const QByteArray& ABytes) {
            QFile file(folder + u'/' + AName);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ABytes);
            return file.fileName();
        };
        // A document that exists is kept as it is. A change to the source text here or below
        // therefore shows only after the kept file is deleted.
        if (!QFileInfo(made.Text).isFile()) {
            EXPECT_TRUE(Convert(folder, QStringLiteral("odt"),
                                write(QStringLiteral("letter.txt"), "Quorvane office text\nSecond line\n")));
        }
        if (!QFileInfo(made.Spreadsheet).isFile()) {
            // The sheet gets two rows of two cells; the text "Quorvane cells" is what the tests
            // look for in the PDF.
            EXPECT_TRUE(Convert(folder, QStringLiteral("ods"),
                                write(QStringLiteral("sheet.csv"), "Item,Count\nQuorvane cells,42\n")));
        }
        if (!QFileInfo(made.Presentation).isFile()) {
            EXPECT_TRUE(Convert(folder, QStringLiteral("odp"), write(QStringLiteral("slides.fodp"), SPresentation)));
        }
        return made;
    }();
    return documents;
}

} // namespace

// The text document for the file view's case as well.
QString ViewersTests::OfficeTestText() {
    // Declared in ViewersLibrarySupport.h for other test sources, so it is defined outside the
    // unnamed namespace, while Documents() stays local to this one.
    return Documents().Text;
}

namespace {

// The argument "-" sends the text to standard output. If pdftotext fails, the result is empty and
// the caller's search for a phrase fails with it.
QString PdfText(const QString& APdf) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {APdf, QStringLiteral("-")});
    EXPECT_TRUE(reader.waitForFinished(30000));
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// The viewer's cache folder in the test's home.
QString CacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quorvane/Viewers/oo");
}

// Gives each test an office viewer in a shown 500 x 400 host. Open returns while the suite may
// still be converting, so tests wait for the panel's Converting property to turn false. They then
// read the outcome from other properties (PdfPath, Conversions, ZoomType, ZoomValue, SourceUrl)
// and from the label and PDF view, found by object name.
class OfficeViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the viewer is made, because without the suite it would merely report that
        // none is installed and every conversion test would fail less clearly.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) << "soffice is missing";
        ASSERT_TRUE(Folder.isValid());
        Host.resize(500, 400);
        Host.show();
        Viewer = NewViewer(SLibrary, u"odt", Host);
        ASSERT_TRUE(Viewer);
        Control = PluginSupports<IFileViewerControl>(Viewer.get());
        ASSERT_TRUE(Control);
    }
    void TearDown() override {
        Control = nullptr;
        Viewer = nullptr;
    }
    QWidget* Panel() { return Host.findChild<QWidget*>(QStringLiteral("TOpenOfficeFileViewer")); }
    QLabel* Label() { return Host.findChild<QLabel*>(QStringLiteral("Label")); }
    QPdfView* View() { return Host.findChild<QPdfView*>(QStringLiteral("PdfView")); }
    // A name the panel does not have yields an invalid QVariant, which reads as 0, false or an
    // empty string. A misspelt name therefore does not fail by itself.
    QVariant Property(const char* AName) { return Panel()->property(AName); }
    // A copy of the document in the test's folder, which no viewer has converted yet.
    QString Copy(const QString& ADocument, const QString& AName) {
        QString path = Folder.filePath(AName);
        // QFile::copy does not overwrite, so a name can be used once within a test.
        EXPECT_TRUE(QFile::copy(ADocument, path));
        return path;
    }
    // Opens the source and waits for its conversion to end.
    void Show(const QString& ASource) {
        // Converting is already true when Open returns with a conversion under way, so the wait
        // cannot end before it has begun. A timeout leaves Show alone; the test goes on after it.
        Viewer->Open(ASource);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Property("Converting").toBool(); }, SConversionTime));
    }

    QTemporaryDir Folder;
    QWidget Host;
    TRef<IFileViewer> Viewer;
    TRef<IFileViewerControl> Control;
};

TEST_F(OfficeViewerTest, TextsAndSpreadsheetsHaveZoomOperationsAndEveryKindShowsItsText) {
    const QString presentation = Copy(Documents().Presentation, QStringLiteral("slides.odp"));
    // The presentation stands first and last, so the operations must go from 0 to 231 and back to
    // 0 with the kind of document.
    const struct {
        QString path;
        uint32_t operations;
        const char* text;
    } rows[] = {{presentation, 0, "Quorvane slide text"},
                {Copy(Documents().Text, QStringLiteral("letter.odt")), 231, "Quorvane office text"},
                {Copy(Documents().Spreadsheet, QStringLiteral("sheet.ods")), 231, "Quorvane cells"},
                {presentation, 0, "Quorvane slide text"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        Show(row.path);
        EXPECT_EQ(Viewer->FilePath(), row.path);
        EXPECT_EQ(Control->Operations(), row.operations);
        // Fatal, since without a visible document there is no PDF to read the text from.
        ASSERT_TRUE(View()->isVisible());
        EXPECT_FALSE(Label()->isVisible());
        EXPECT_EQ(View()->document()->pageCount() > 0, true);
        EXPECT_TRUE(PdfText(Property("PdfPath").toString()).contains(QLatin1String(row.text)));
        // Only texts and spreadsheets have view settings.
        EXPECT_EQ(Property("ZoomType").toInt() >= 0, row.operations != 0);
    }
    // The presentation was converted once: its second showing read the cache.
    EXPECT_EQ(Property("Conversions").toInt(), 3);
    // Finished PDFs lie directly in the cache folder, not in a subfolder per document.
    EXPECT_EQ(QFileInfo(Property("PdfPath").toString()).absolutePath(), CacheFolder());
}

TEST_F(OfficeViewerTest, TheZoomGoesThroughTheViewSettings) {
    // Without a text the zoom is 100 and setting it changes nothing.
    Control->SetZoom(250);
    // The 250 is dropped, not kept for later: the text opened next comes up with the window fit.
    EXPECT_EQ(Control->Zoom(), 100);
    const QString text = Copy(Documents().Text, QStringLiteral("letter.odt"));
    Show(text);
    // The recorded fit to the window applies to the new text.
    EXPECT_EQ(Property("ZoomType").toInt(), 2);
    EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::FitInView);

    // Values are kept between the limits and rounded to whole percents, halves to the even number:
    // 1500 gives 1000, 100.5 gives 100 and 101.5 gives 102. A step multiplies or divides by 1.1,
    // so 100 goes in to 110 and out to 90.9, rounded to 91. Zero and negative values are ignored
    // and leave the 100 set before.
    const struct {
        double from;
        int step; // 0 set, 1 in, -1 out
        double set;
        int value;
    } rows[] = {{100, 0, 1500, 1000}, {100, 0, 100.5, 100}, {100, 0, 101.5, 102}, {100, 1, 0, 110},
                {100, -1, 0, 91},     {1000, 1, 0, 1000},   {100, 0, 0, 100},     {100, 0, -20, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " " << row.step << " " << row.set);
        // Sets the starting zoom anew, so a row does not depend on the one before it.
        Control->SetZoom(row.from);
        if (row.step == 0) Control->SetZoom(row.set);
        if (row.step > 0) Control->ZoomIn();
        if (row.step < 0) Control->ZoomOut();
        EXPECT_EQ(Property("ZoomValue").toInt(), row.value);
        EXPECT_EQ(Control->Zoom(), row.value);
        EXPECT_EQ(Property("ZoomType").toInt(), 3);
        EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::Custom);
        // QPdfView counts in factors, not percents: 110 is 1.1.
        EXPECT_DOUBLE_EQ(View()->zoomFactor(), row.value / 100.0);
    }

    // Each fit records its type, which the zoom mode reads back.
    Control->FitToWidth();
    EXPECT_EQ(Property("ZoomType").toInt(), 1);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToWidth);
    EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    // QPdfView has no mode for fitting the height, so the fit shows up as a zoom factor, which the
    // lines below check by measurement.
    Control->FitToHeight();
    EXPECT_EQ(Property("ZoomType").toInt(), 4);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToHeight);
    // The first page is as high as the view inside its margins.
    const QSizeF page = View()->document()->pagePointSize(0);
    // Page sizes are in points, 72 to the inch. At 96 dots per inch a page 842 points high takes
    // 842 * 96 / 72 = 1123 pixels at factor 1, so a view with 380 pixels inside its margins needs
    // a factor of about 0.34.
    const double shown = page.height() * View()->zoomFactor() * View()->logicalDpiY() / 72.0;
    EXPECT_NEAR(shown, View()->viewport()->height() - View()->documentMargins().top() -
                           View()->documentMargins().bottom(), 1);
    Control->FitToWindow();
    EXPECT_EQ(Property("ZoomType").toInt(), 2);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToWindow);
    // A custom zoom keeps the mode last read.
    Control->SetZoom(150);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToWindow);
    // Setting the mode must have the same effect as calling FitToHeight, including the recorded
    // type.
    Control->SetZoomMode(fvzmFitToHeight);
    EXPECT_EQ(Property("ZoomType").toInt(), 4);

    // A new viewer with the page width recorded shows its first text at page width, from the
    // cache this time.
    QWidget other;
    other.resize(300, 300);
    const TRef<IFileViewer> second = NewViewer(SLibrary, u"odt", other);
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(second.get());
    control->SetZoomMode(fvzmFitToWidth);
    EXPECT_EQ(control->ZoomMode(), fvzmFitToWidth);
    second->Open(text);
    QWidget* panel = other.findChild<QWidget*>(QStringLiteral("TOpenOfficeFileViewer"));
    // The count belongs to the panel, not to the process, so a new viewer that reads the cache
    // stays at 0. No wait is needed after Open: a cached PDF is shown before it returns.
    EXPECT_EQ(panel->property("Conversions").toInt(), 0);
    EXPECT_EQ(panel->property("ZoomType").toInt(), 1);
    EXPECT_EQ(other.findChild<QPdfView*>(QStringLiteral("PdfView"))->zoomMode(), QPdfView::ZoomMode::FitToWidth);
}

TEST_F(OfficeViewerTest, PathsBecomeEncodedFileUrlsAndAFileIsConvertedOncePerContent) {
    const QString folder = Folder.filePath(QStringLiteral("my docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The space and the letter outside ASCII test the encoding: the space must become %20 and the
    // letter its two UTF-8 bytes, %C5%82.
    const QString path = folder + QStringLiteral("/a bł.odt");
    ASSERT_TRUE(QFile::copy(Documents().Text, path));
    Show(path);
    const QString url = Property("SourceUrl").toString();
    EXPECT_TRUE(url.startsWith(u"file:///")) << url.toStdString();
    EXPECT_TRUE(url.endsWith(u"/my%20docs/a%20b%C5%82.odt")) << url.toStdString();
    EXPECT_TRUE(View()->isVisible());
    EXPECT_TRUE(PdfText(Property("PdfPath").toString()).contains(u"Quorvane office text"));
    EXPECT_EQ(Property("Conversions").toInt(), 1);

    // The plain path and its file URL lead to the same cached PDF. Web and mail addresses, a
    // missing file and a folder show nothing, and none of the rows may start another conversion.
    const struct {
        QString source;
        bool shown;
    } rows[] = {{path, true},
                {url, true},
                {QStringLiteral("http://127.0.0.1:1/a.odt"), false},
                {QStringLiteral("mailto:someone@example.com"), false},
                {folder + QStringLiteral("/missing.odt"), false},
                {folder, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source.toStdString());
        Show(row.source);
        EXPECT_EQ(View()->isVisible(), row.shown);
        EXPECT_FALSE(Label()->isVisible());
        // The source is kept as it was given, be it a URL or something that could not be shown.
        EXPECT_EQ(Viewer->FilePath(), row.source);
        EXPECT_EQ(Property("Conversions").toInt(), 1) << "the same file converts once";
    }
    // A new write time is new content.
    struct utimbuf times {};
    // The bytes stay the same and just the time moves. A hundred seconds is well clear of file
    // systems that store times coarsely.
    times.actime = times.modtime = QFileInfo(path).lastModified().toSecsSinceEpoch() + 100;
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    Show(path);
    EXPECT_EQ(Property("Conversions").toInt(), 2);
    EXPECT_TRUE(View()->isVisible());
}

TEST_F(OfficeViewerTest, TheLabelTellsOfTheConversionANewSourceEndsItAndAnEmptyOneHidesTheDocument) {
    // Before any source the label waits for the suite.
    EXPECT_TRUE(Label()->isVisible());
    EXPECT_EQ(Label()->text(), QStringLiteral("Loading Open office..."));
    EXPECT_EQ(Label()->alignment(), Qt::AlignCenter);

    const QString first = Copy(Documents().Text, QStringLiteral("first.odt"));
    const QString second = Copy(Documents().Spreadsheet, QStringLiteral("second.ods"));
    // Other tests may have left PDFs in the same cache, so the count is compared with this one,
    // not with a fixed number.
    const int cachedBefore = QDir(CacheFolder()).entryList({QStringLiteral("*.pdf")}).size();
    Viewer->Open(first);
    // Read straight after Open, before any events are handled, to show that Open starts the
    // conversion and does not wait for it.
    EXPECT_TRUE(Property("Converting").toBool());
    EXPECT_TRUE(Label()->isVisible());
    EXPECT_EQ(Label()->text(), QStringLiteral("Loading Open office..."));
    EXPECT_FALSE(View()->isVisible());
    // The GUI thread goes on while the suite works.
    QTest::qWait(200);
    // The newest source wins: the first conversion ends, and nothing of it is kept.
    Show(second);
    EXPECT_EQ(Viewer->FilePath(), second);
    EXPECT_TRUE(PdfText(Property("PdfPath").toString()).contains(u"Quorvane cells"));
    // Conversions counts those started, so the one cut short is included, while the cache below
    // grows by a single PDF.
    EXPECT_EQ(Property("Conversions").toInt(), 2);
    EXPECT_EQ(QDir(CacheFolder()).entryList({QStringLiteral("*.pdf")}).size(), cachedBefore + 1);
    // An interrupted conversion must not leave its unfinished .part file behind.
    EXPECT_TRUE(QDir(CacheFolder()).entryList({QStringLiteral("*.part")}).isEmpty());
    EXPECT_TRUE(View()->isVisible());
    EXPECT_FALSE(Label()->isVisible());

    // The host's clearing call hides the document; the label stays hidden.
    Viewer->Open(QString());
    EXPECT_FALSE(View()->isVisible());
    EXPECT_FALSE(Label()->isVisible());
    // With the document gone, operations and zoom return to what a viewer without a text reports.
    EXPECT_EQ(Control->Operations(), 0u);
    EXPECT_EQ(Control->Zoom(), 100);

    // The theme colours the panel alone.
    const TRef<IFileViewerTheme> theme = PluginSupports<IFileViewerTheme>(Viewer.get());
    ASSERT_TRUE(theme);
    theme->SetTheme(QStringLiteral("Dark"));
    EXPECT_EQ(Panel()->palette().color(QPalette::Window), QColor(42, 44, 60));
    // As in the image viewer, the name is matched with its case, so this one brings back the
    // application's colours.
    theme->SetTheme(QStringLiteral("dark"));
    EXPECT_EQ(Panel()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));

    // Without the suite on PATH: the label says so and a source shows nothing.
    const QByteArray path = qgetenv("PATH");
    // PATH now names just the test's folder, which holds no soffice.
    qputenv("PATH", QFile::encodeName(Folder.path()));
    QWidget other;
    other.resize(300, 200);
    const TRef<IFileViewer> without = NewViewer(SLibrary, u"odt", other);
    QLabel* label = other.findChild<QLabel*>(QStringLiteral("Label"));
    EXPECT_EQ(label->text(), QStringLiteral("Open Office is not installed"));
    // The documents were made by the copies at the start of this test, so this call returns the
    // stored paths and needs no suite while PATH lacks it.
    without->Open(Documents().Text);
    // The first viewer was made while the suite could be found. Its label changes all the same, so
    // the suite is looked up again on opening.
    Viewer->Open(first);
    // Put back as soon as both viewers have tried, because later tests in the process need the
    // suite.
    qputenv("PATH", path);
    // This host is not shown, so isVisible would be false for all its children. isHidden asks
    // about the widget's own state.
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(other.findChild<QPdfView*>(QStringLiteral("PdfView"))->isHidden());
    EXPECT_EQ(Label()->text(), QStringLiteral("Open Office is not installed"));
    EXPECT_FALSE(Property("Converting").toBool());
    EXPECT_FALSE(View()->isVisible());
}

TEST_F(OfficeViewerTest, TwoViewersConvertAtTheSameTimeEachWithItsOwnSuite) {
    const QString text = Copy(Documents().Text, QStringLiteral("together.odt"));
    const QString sheet = Copy(Documents().Spreadsheet, QStringLiteral("together.ods"));
    QWidget other;
    other.resize(300, 300);
    // Shown, unlike the extra hosts above, because the last check needs isVisible to be true
    // inside it.
    other.show();
    const TRef<IFileViewer> second = NewViewer(SLibrary, u"ods", other);
    QWidget* secondPanel = other.findChild<QWidget*>(QStringLiteral("TOpenOfficeFileViewer"));
    Viewer->Open(text);
    // Opened before anything waits for the first, so both conversions are under way together, as
    // the two checks below confirm.
    second->Open(sheet);
    EXPECT_TRUE(Property("Converting").toBool());
    EXPECT_TRUE(secondPanel->property("Converting").toBool());
    // A single wait for both: the event loop it runs serves the two viewers alike, whichever ends
    // first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Property("Converting").toBool() && !secondPanel->property("Converting").toBool(); },
        SConversionTime));
    // Each panel must end up with its own document's text, which would fail if the two runs mixed
    // up their output files.
    EXPECT_TRUE(PdfText(Property("PdfPath").toString()).contains(u"Quorvane office text"));
    EXPECT_TRUE(PdfText(secondPanel->property("PdfPath").toString()).contains(u"Quorvane cells"));
    EXPECT_TRUE(View()->isVisible());
    EXPECT_TRUE(other.findChild<QPdfView*>(QStringLiteral("PdfView"))->isVisible());
}

} // namespace
