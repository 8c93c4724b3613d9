/*
 * Shows office documents by having the soffice program turn them into PDF and displaying the
 * result in a Qt PDF view inside the panel. Open either shows a PDF already in the cache or starts
 * a child process, which a timer then polls through Watch until it ends or runs out of time. Both
 * ways meet in ShowPdf, which loads the PDF and sets the zoom. At most one conversion runs per
 * viewer: its process id, output folder, source and target are kept as one set, which
 * EndConversion clears before another can start. SetUp has to run before Open, since it makes the
 * label, view and timer that the rest uses.
 */
#include "Viewers/oo/OO.FileView.h"

#include "Common/Common.Environment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

extern char** environ; // NOLINT(bugprone-reserved-identifier): the process's environment

namespace {

// Zoom, zoom in, zoom out and the three fits.
constexpr uint32_t SZoomOperations = 1 | 2 | 4 | 32 | 64 | 128;
// The upper bound in percent that SetZoom clamps to; 1000 is a view factor of 10.
constexpr int32_t SMaxZoom = 1000;
// Milliseconds between two looks at the child. The timer fires once and Watch starts it again, so
// looks cannot pile up.
constexpr int SWatchInterval = 100;
// Milliseconds a conversion may take, two minutes, before Watch kills it.
constexpr qint64 STimeLimit = 120000;
const QColor SDarkColor(42, 44, 60);

const QString SLoading = QStringLiteral("Loading Open office...");
const QString SNotInstalled = QStringLiteral("Open Office is not installed");

enum class TDocumentKind { Other, Text, Spreadsheet };

// The kind by the file's type; a spreadsheet's types are asked first, since CSV is also plain text.
TDocumentKind KindOf(const QString& AFile) {
    static const char* const sheets[] = {"application/vnd.oasis.opendocument.spreadsheet",
                                         "application/vnd.oasis.opendocument.spreadsheet-template",
                                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                         "application/vnd.ms-excel", "text/csv"};
    static const char* const texts[] = {"application/vnd.oasis.opendocument.text",
                                        "application/vnd.oasis.opendocument.text-template",
                                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                        "application/msword", "application/rtf", "text/plain"};
    // The match may look at the file's content as well as its name. The test by inheritance below
    // also takes derived types, so a type based on text/plain counts as text.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(AFile);
    for (const char* name : sheets)
        if (type.inherits(QLatin1String(name))) return TDocumentKind::Spreadsheet;
    for (const char* name : texts)
        if (type.inherits(QLatin1String(name))) return TDocumentKind::Text;
    // ShowPdf gives this kind no view settings: it is shown as whole pages and the zoom calls
    // leave it alone.
    return TDocumentKind::Other;
}

QString CacheFolder() {
    return Environment().fCacheRootDir + QStringLiteral("Viewers/oo/");
}

// The cached PDF of a file: named after its path, size and write time.
QString CachedPdf(const QString& AFile) {
    const QFileInfo info(AFile);
    // A changed size or write time gives another name, so an edited document is converted again
    // instead of being shown from its old PDF. For "/d/a.odt" of 512 bytes the key is the path,
    // "512" and the write time in milliseconds, each on a line of its own. Hashing makes a file
    // name of fixed length without slashes.
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return CacheFolder() + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".pdf");
}

// Looks along PATH at each call, so a suite installed while the viewer is open is found by the
// next Open. Empty when there is none.
QString SofficeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

} // namespace

TOpenOfficeFileViewer::TOpenOfficeFileViewer(QWidget* AParent) : TInterfacedPanel(AParent) {
    setObjectName(QStringLiteral("TOpenOfficeFileViewer"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

TOpenOfficeFileViewer::~TOpenOfficeFileViewer() {
    // A running child must not outlive the viewer. The timer is a child object and still exists
    // here, and the profile folder is removed only after this body, when the process that uses it
    // is gone.
    EndConversion();
}

void TOpenOfficeFileViewer::SetUp() {
    fLabel = new QLabel(SofficeProgram().isEmpty() ? SNotInstalled : SLoading, this);
    fLabel->setObjectName(QStringLiteral("Label"));
    fLabel->setAlignment(Qt::AlignCenter);
    fLabel->setAttribute(Qt::WA_TranslucentBackground);
    fLabel->setGeometry(rect());
    fDocument = new QPdfDocument(this);
    fView = new QPdfView(this);
    fView->setObjectName(QStringLiteral("PdfView"));
    fView->setPageMode(QPdfView::PageMode::MultiPage);
    fView->setDocument(fDocument);
    fView->setGeometry(rect());
    // The view stays hidden until a PDF has loaded; until then the label behind it is what the
    // user sees.
    fView->hide();
    fLabel->lower();
    fWatch = new QTimer(this);
    // Single shot: Watch decides after each look whether another is needed.
    fWatch->setSingleShot(true);
    fWatch->setInterval(SWatchInterval);
    connect(fWatch, &QTimer::timeout, this, [this] { Watch(); });
}

void* TOpenOfficeFileViewer::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme>(this, AIID);
}

QString TOpenOfficeFileViewer::LocalFileOf(const QString& ASource) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (ASource.isEmpty()) return QString();
    if (!scheme.match(ASource).hasMatch()) return QFileInfo(ASource).absoluteFilePath();
    const QUrl url(ASource);
    return url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
}

QString TOpenOfficeFileViewer::FileUrl(const QString& APath) {
    // Fully encoded, so that spaces and other special characters in a path reach the suite as a
    // valid URL.
    return QUrl::fromLocalFile(APath).toString(QUrl::FullyEncoded);
}

void TOpenOfficeFileViewer::Open(const QString& APath) noexcept {
    try {
        // The old conversion goes first; otherwise its result could appear later over the document
        // opened now.
        EndConversion();
        CloseDocument();
        fSourceUrl.clear();
        fPdfPath.clear();
        // Kept even when the file turns out not to be showable: SetZoomMode asks this field
        // whether something was opened.
        fFilePath = APath;
        if (APath.isEmpty()) return;
        if (SofficeProgram().isEmpty()) {
            fLabel->setText(SNotInstalled);
            fLabel->show();
            return;
        }
        const QString file = LocalFileOf(APath);
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            fLabel->hide();
            return;
        }
        fSourceUrl = FileUrl(file);
        const QString cached = CachedPdf(file);
        // The size of a missing file is 0, so this one test rejects both a missing and an empty
        // PDF.
        if (QFileInfo(cached).size() > 0) {
            ShowPdf(cached, file);
            return;
        }
        fLabel->setText(SLoading);
        fLabel->show();
        // From here the label stays until Watch sees the child end; when nothing could be started
        // it is hidden at once.
        if (!StartConversion(file)) fLabel->hide();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a document that cannot be shown shows nothing
    }
}

// Starts the suite on the file and returns without waiting. True means the child runs and the
// timer is set; on false no conversion state has been changed and the output folder, if made, is
// removed.
bool TOpenOfficeFileViewer::StartConversion(const QString& AFile) {
    const QString program = SofficeProgram();
    if (program.isEmpty() || !QDir().mkpath(CacheFolder())) return false;
    // A profile of the viewer's own: a suite the user runs, or another viewer's conversion, is
    // never handed the work.
    if (!fProfile || !fProfile->isValid())
        fProfile = std::make_unique<QTemporaryDir>(CacheFolder() + QStringLiteral("profile-XXXXXX"));
    if (!fProfile->isValid()) return false;
    // Fixed now and kept in fTarget, so the result is stored under the state the file had at the
    // start, even if it is written to during the conversion.
    const QString target = CachedPdf(AFile);
    // The suite names its output after the document: each conversion writes into a folder of its own.
    QTemporaryDir made(target.left(target.size() - 4) + QStringLiteral("-XXXXXX.part"));
    if (!made.isValid()) return false;
    // The folder has to outlive this function, as the child writes into it. From here
    // EndConversion removes it, or the failure branch below.
    made.setAutoRemove(false);
    const QString output = made.path();
    const QString profile = fProfile->path();

    const QList<QByteArray> arguments = {QFile::encodeName(program),
                                         "-env:UserInstallation=" + FileUrl(profile).toUtf8(),
                                         "--headless",
                                         "--invisible",
                                         "--norestore",
                                         "--nolockcheck",
                                         "--convert-to",
                                         "pdf",
                                         "--outdir",
                                         QFile::encodeName(output),
                                         FileUrl(AFile).toUtf8()};
    // The pointers lead into the byte arrays of the list above, which therefore has to live until
    // posix_spawn returns. The closing null ends the argument vector.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard streams go to /dev/null: the suite cannot wait for input, and its messages do
    // not mix with the client's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing the client holds open (its session, a login token) reaches the suite.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that ending the conversion ends the suite's helpers with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // A child inherits the signal mask of the thread that spawns it; the empty set leaves no
    // signal blocked in the suite.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals stay ignored across exec. These two are put back to their defaults, as the
    // suite would otherwise inherit the client's handling of broken pipes and of ended children.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Each attribute set above takes effect only when its flag is given here.
    posix_spawnattr_setflags(&attributes,
                             short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    pid_t child = 0;
    // The program path comes from findExecutable, so it is complete and needs no search. The
    // result is an error number, not -1 with errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        QDir(output).removeRecursively();
        return false;
    }
    // State is written only after the spawn succeeded, so a positive fChild means a child that has
    // not been reaped yet.
    fChild = child;
    fOutputFolder = output;
    fConverting = AFile;
    fTarget = target;
    fDeadline = QDateTime::currentMSecsSinceEpoch() + STimeLimit;
    ++fConversions;
    fWatch->start();
    return true;
}

// Stops whatever runs and clears the conversion's state; it may be called when nothing runs. The
// child is killed and reaped before its output folder is removed, since it could still be writing
// there.
void TOpenOfficeFileViewer::EndConversion() {
    if (fWatch) fWatch->stop();
    // The test also keeps a zero out of the call below: kill with 0 would signal the client's own
    // process group. The negative id addresses the group the child leads.
    if (fChild > 0) {
        ::kill(-fChild, SIGKILL);
        int status = 0;
        // Collects the killed child so that no zombie remains; a wait broken off by a signal is
        // taken up again.
        while (::waitpid(fChild, &status, 0) < 0 && errno == EINTR) {
        }
    }
    fChild = 0;
    if (!fOutputFolder.isEmpty()) QDir(fOutputFolder).removeRecursively();
    fOutputFolder.clear();
    fConverting.clear();
    fTarget.clear();
}

void TOpenOfficeFileViewer::Watch() {
    if (fChild <= 0) return;
    int status = 0;
    // Does not block: 0 means the child still runs, its id that it ended, and a negative value
    // that the wait failed, which counts as a failed conversion below.
    const pid_t ended = ::waitpid(fChild, &status, WNOHANG);
    if (ended == 0) {
        if (QDateTime::currentMSecsSinceEpoch() < fDeadline) {
            fWatch->start();
            return;
        }
        EndConversion();
        fLabel->hide();
        return;
    }
    // The child is reaped and its id may be given to another process. Clearing it keeps
    // EndConversion from killing that one.
    fChild = 0;
    const QFileInfoList made = QDir(fOutputFolder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    // The exit status alone is not enough: exactly one PDF that is not empty must lie in the
    // folder. The status is read only when the wait really returned a child.
    const bool converted = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && made.size() == 1 &&
                           made.front().size() > 0;
    // Copied because EndConversion clears both fields before they are used.
    const QString file = fConverting;
    const QString target = fTarget;
    if (converted) {
        // QFile::rename does not overwrite, so an older file of that name has to go first. The
        // move must come before EndConversion, which deletes the output folder.
        QFile::remove(target);
        QFile::rename(made.front().absoluteFilePath(), target);
    }
    EndConversion();
    if (converted && QFileInfo(target).isFile())
        ShowPdf(target, file);
    else
        fLabel->hide();
}

// Back to no document. fZoomMode is left as it is, so the mode last chosen applies to the next
// document too.
void TOpenOfficeFileViewer::CloseDocument() {
    if (fView) fView->hide();
    if (fDocument) fDocument->close();
    fViewSettings.reset();
    fOperations = 0;
}

void TOpenOfficeFileViewer::ShowPdf(const QString& APdf, const QString& AFile) {
    // Hidden before loading, so a PDF that fails to load leaves an empty panel and not a loading
    // text that never ends.
    fLabel->hide();
    if (fDocument->load(APdf) != QPdfDocument::Error::None) return;
    fPdfPath = APdf;
    // Only these kinds get view settings, and without them SetZoom and SetZoomType return at once.
    if (KindOf(AFile) != TDocumentKind::Other) {
        fViewSettings = TOfficeViewSettings();
        fOperations = SZoomOperations;
        ApplyZoomMode();
    }
    // Needed for the kinds without settings, which would otherwise keep the zoom of the document
    // shown before.
    ApplyZoom();
    fView->show();
}

void TOpenOfficeFileViewer::ApplyZoomMode() {
    RunZoomModeFit(*this, fZoomMode);
}

void TOpenOfficeFileViewer::SetZoomType(int32_t AType) {
    if (!fViewSettings) return;
    fViewSettings->ZoomType = AType;
    ApplyZoom();
}

// Carries the settings over to the view. Types 1, 2 and 4 are the fits to width, window and
// height; other types use ZoomValue as a percentage.
void TOpenOfficeFileViewer::ApplyZoom() {
    if (!fView) return;
    // Kinds without view settings show whole pages.
    const TOfficeViewSettings settings = fViewSettings.value_or(TOfficeViewSettings{2, 100});
    switch (settings.ZoomType) {
    case 1:
        fView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        return;
    case 2:
        fView->setZoomMode(QPdfView::ZoomMode::FitInView);
        return;
    case 4: {
        // The view has no fit to the height: the factor that makes the first page as high as the
        // view, inside the document's margins, on the screen's resolution.
        const QSizeF page = fDocument->pagePointSize(0);
        const QMargins margins = fView->documentMargins();
        const double resolution = fView->logicalDpiY() / 72.0;
        if (page.height() <= 0 || resolution <= 0) return;
        const double available = fView->viewport()->height() - margins.top() - margins.bottom();
        fView->setZoomMode(QPdfView::ZoomMode::Custom);
        // With a page of 842 points at 96 dpi, the page is about 1123 pixels high at factor 1. A
        // viewport of 800 with margins of 6 above and below leaves 788, so the factor is about
        // 0.70. The lower bound of 1 keeps it positive in a very small window.
        fView->setZoomFactor(std::max(available, 1.0) / (page.height() * resolution));
        return;
    }
    default:
        fView->setZoomMode(QPdfView::ZoomMode::Custom);
        fView->setZoomFactor(settings.ZoomValue / 100.0);
        return;
    }
}

void TOpenOfficeFileViewer::SetZoom(double AValue) noexcept {
    // The suite takes no zoom below one percent.
    if (!fViewSettings || !std::isfinite(AValue) || AValue < 1) return;
    fViewSettings->ZoomType = 3;
    // The current rounding mode rounds halves to even.
    fViewSettings->ZoomValue = int32_t(std::min(std::nearbyint(AValue), double(SMaxZoom)));
    ApplyZoom();
}

double TOpenOfficeFileViewer::Zoom() noexcept {
    // The stored percentage. A fit leaves it unchanged, so during a fit it is not the scale on the
    // screen.
    return fViewSettings ? fViewSettings->ZoomValue : 100;
}

void TOpenOfficeFileViewer::ZoomIn() noexcept {
    // 100 becomes 110, and 1000 stays 1000 through the bound in SetZoom.
    SetZoom(std::nearbyint(Zoom() * 1.1));
}

void TOpenOfficeFileViewer::ZoomOut() noexcept {
    // 110 goes back to 100. At 1 the quotient 0.91 rounds to 1 again, so stepping out never falls
    // below the lowest zoom.
    SetZoom(std::nearbyint(Zoom() / 1.1));
}

// Brings fZoomMode in line with the settings before returning it. After SetZoom the type is 3,
// which matches no case, so the last fit is still reported.
uint8_t TOpenOfficeFileViewer::ZoomMode() noexcept {
    if (fViewSettings) {
        switch (fViewSettings->ZoomType) {
        case 1:
            fZoomMode = fvzmFitToWidth;
            break;
        case 2:
            fZoomMode = fvzmFitToWindow;
            break;
        case 4:
            fZoomMode = fvzmFitToHeight;
            break;
        default:
            break;
        }
    }
    return fZoomMode;
}

void TOpenOfficeFileViewer::SetZoomMode(uint8_t AMode) noexcept {
    // Remembered even with no file open; ShowPdf applies it when a document appears.
    fZoomMode = AMode;
    if (!fFilePath.isEmpty()) ApplyZoomMode();
}

void TOpenOfficeFileViewer::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

bool TOpenOfficeFileViewer::Call(TVariant& AResult, const QString&, const TVariant*, int32_t, QString&) noexcept {
    // Accepts any command with an empty result.
    AResult = TVariant();
    return true;
}

void TOpenOfficeFileViewer::SetTheme(const QString& AName) noexcept {
    // Other names than "Dark" give the application's own window colour. It shows because the
    // constructor turned on the filling of the background.
    QPalette colours = palette();
    colours.setColor(QPalette::Window,
                     AName == u"Dark" ? SDarkColor : QApplication::palette().color(QPalette::Window));
    setPalette(colours);
}

void TOpenOfficeFileViewer::resizeEvent(QResizeEvent* AEvent) {
    TInterfacedPanel::resizeEvent(AEvent);
    // The guards are for a resize that comes before SetUp has made the parts.
    if (fLabel) fLabel->setGeometry(rect());
    if (fView) fView->setGeometry(rect());
    // The fit to the height is a fixed factor worked out from the viewport, so it is computed
    // again after the view has its new size. The view keeps the other two fits up itself.
    if (fViewSettings && fViewSettings->ZoomType == 4) ApplyZoom();
}

// Exported under its plain C name, so the host can look it up in the loaded library.
extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TOpenOfficeFileViewer>(AViewer, AParent);
}
