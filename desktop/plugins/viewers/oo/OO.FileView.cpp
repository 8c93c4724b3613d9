// The office document viewer of quorvane.viewer.oo.
#include "desktop/plugins/viewers/oo/OO.FileView.h"

#include "desktop/plugins/viewers/common/Viewers.OfficeConverter.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfView>
#include <QRegularExpression>

#include <cmath>

#include <memory>


namespace {

// Zoom, zoom in, zoom out and the three fits.
constexpr uint32_t SZoomOperations = 1 | 2 | 4 | 32 | 64 | 128;
// SetZoom caps at this percentage before the value is narrowed to an integer, so 1e12 becomes 1000
// and never overflows int32_t.
constexpr int32_t SMaxZoom = 1000;
const QColor SDarkColor(42, 44, 60);

const QString SLoading = QStringLiteral("Loading Open office...");
const QString SNotInstalled = QStringLiteral("Open Office is not installed");

// Text and Spreadsheet are treated alike by ShowPdf: both get view settings and zoom operations.
// Other gets neither.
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
    // The match goes through inherits(), so derived types count too: a source code file, whose
    // type descends from text/plain, is Text.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(AFile);
    for (const char* name : sheets)
        if (type.inherits(QLatin1String(name))) return TDocumentKind::Spreadsheet;
    for (const char* name : texts)
        if (type.inherits(QLatin1String(name))) return TDocumentKind::Text;
    return TDocumentKind::Other;
}


} // namespace

// Only the bare panel is built here. The children and fConverter come from SetUp, which has to run
// before Open, since Open uses both without a null check. The background must be filled
// automatically for the window colour set by SetTheme to be painted.
TOpenOfficeFileViewer::TOpenOfficeFileViewer(QWidget* AParent) : TInterfacedPanel(AParent) {
    setObjectName(QStringLiteral("TOpenOfficeFileViewer"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

// Defined here because the header only forward-declares TOfficeConverter, and unique_ptr needs the
// complete type to delete it.
TOpenOfficeFileViewer::~TOpenOfficeFileViewer() = default;

void TOpenOfficeFileViewer::SetUp() {
    fLabel = new QLabel(TOfficeConverter::Program().isEmpty() ? SNotInstalled : SLoading, this);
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
    fView->hide();
    fLabel->lower();
    // An empty APdf means there is nothing to show, so the loading text just goes away. The source
    // file is handed back with the PDF because ShowPdf takes the document kind from it.
    fConverter = std::make_unique<TOfficeConverter>(QStringLiteral("oo"), [this](const QString& APdf, const QString& AFile) {
        if (APdf.isEmpty())
            fLabel->hide();
        else
            ShowPdf(APdf, AFile);
    });
}

void* TOpenOfficeFileViewer::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme>(this, AIID);
}

QString TOpenOfficeFileViewer::LocalFileOf(const QString& ASource) {
    // At least two characters must precede the colon, so the drive letter in "C:/a.odt" is not
    // taken for a scheme and the text stays a path. "ab:c.txt" does match and yields an empty
    // result, as only file URLs name a local file. A relative path is made absolute against the
    // current directory.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (ASource.isEmpty()) return QString();
    if (!scheme.match(ASource).hasMatch()) return QFileInfo(ASource).absoluteFilePath();
    const QUrl url(ASource);
    return url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
}

QString TOpenOfficeFileViewer::FileUrl(const QString& APath) {
    return TOfficeConverter::FileUrl(APath);
}

int TOpenOfficeFileViewer::Conversions() const {
    return fConverter ? fConverter->Conversions() : 0;
}

bool TOpenOfficeFileViewer::Converting() const {
    return fConverter && fConverter->Running();
}

void TOpenOfficeFileViewer::Open(const QString& APath) noexcept {
    try {
        // The old conversion ends before anything is reset, so the state cleared below belongs to
        // no running job. fFilePath then keeps the source exactly as given, even when it turns out
        // that it cannot be shown.
        fConverter->End();
        CloseDocument();
        fSourceUrl.clear();
        fPdfPath.clear();
        fFilePath = APath;
        if (APath.isEmpty()) return;
        // Asked before the file is looked at, so without the suite even a missing file gets this
        // message.
        if (TOfficeConverter::Program().isEmpty()) {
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
        const QString cached = fConverter->CachedPdf(file);
        // QFileInfo gives size 0 for a missing file, so this one test rejects both an absent PDF
        // and an empty one left in the cache.
        if (QFileInfo(cached).size() > 0) {
            ShowPdf(cached, file);
            return;
        }
        fLabel->setText(SLoading);
        fLabel->show();
        if (!fConverter->Start(file)) fLabel->hide();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a document that cannot be shown shows nothing
    }
}


// Without view settings Zoom() answers 100 and SetZoom and the fits do nothing until ShowPdf
// creates new ones. fZoomMode is kept on purpose of carrying the chosen fit to the next document.
void TOpenOfficeFileViewer::CloseDocument() {
    if (fView) fView->hide();
    if (fDocument) fDocument->close();
    fViewSettings.reset();
    fOperations = 0;
}

void TOpenOfficeFileViewer::ShowPdf(const QString& APdf, const QString& AFile) {
    fLabel->hide();
    // On a failed load the view stays hidden and fPdfPath stays empty, because Open cleared both
    // beforehand.
    if (fDocument->load(APdf) != QPdfDocument::Error::None) return;
    fPdfPath = APdf;
    if (KindOf(AFile) != TDocumentKind::Other) {
        // The settings must exist before ApplyZoomMode runs, since the fit methods end in
        // SetZoomType, which returns at once without them.
        fViewSettings = TOfficeViewSettings();
        fOperations = SZoomOperations;
        ApplyZoomMode();
    }
    ApplyZoom();
    fView->show();
}

void TOpenOfficeFileViewer::ApplyZoomMode() {
    RunZoomModeFit(*this, fZoomMode);
}

// ZoomValue is left alone: after a fit to the width at 100, Zoom() still answers 100 and ZoomIn
// goes to 110.
void TOpenOfficeFileViewer::SetZoomType(int32_t AType) {
    if (!fViewSettings) return;
    fViewSettings->ZoomType = AType;
    ApplyZoom();
}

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
        // Guards the division below: without a usable first page the current zoom stays.
        if (page.height() <= 0 || resolution <= 0) return;
        const double available = fView->viewport()->height() - margins.top() - margins.bottom();
        fView->setZoomMode(QPdfView::ZoomMode::Custom);
        // For a page 842 points high at 96 dpi, the resolution is 1.333 and the page takes 1122.7
        // pixels; with 588 pixels available the factor is 0.524. The floor of 1.0 keeps the factor
        // positive when the margins use up the whole viewport.
        fView->setZoomFactor(std::max(available, 1.0) / (page.height() * resolution));
        return;
    }
    // Type 3 and any unknown type end here: a ZoomValue of 150 becomes the factor 1.5.
    default:
        fView->setZoomMode(QPdfView::ZoomMode::Custom);
        fView->setZoomFactor(settings.ZoomValue / 100.0);
        return;
    }
}

void TOpenOfficeFileViewer::SetZoom(double AValue) noexcept {
    // The suite takes no zoom below one percent.
    if (!fViewSettings || !std::isfinite(AValue) || AValue < 1) return;
    // An explicit percentage replaces any fit, so later resizes no longer change the zoom.
    fViewSettings->ZoomType = 3;
    // The current rounding mode rounds halves to even.
    fViewSettings->ZoomValue = int32_t(std::min(std::nearbyint(AValue), double(SMaxZoom)));
    ApplyZoom();
}

double TOpenOfficeFileViewer::Zoom() noexcept {
    return fViewSettings ? fViewSettings->ZoomValue : 100;
}

// Steps of ten percent, rounded to whole percents: 100, 110, 121, 133. SetZoom applies the upper
// cap.
void TOpenOfficeFileViewer::ZoomIn() noexcept {
    SetZoom(std::nearbyint(Zoom() * 1.1));
}

void TOpenOfficeFileViewer::ZoomOut() noexcept {
    SetZoom(std::nearbyint(Zoom() / 1.1));
}

// This getter also stores: a fit found in the settings is copied to fZoomMode, which ShowPdf
// applies to the next document. With type 3 the last stored mode is answered.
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

// The mode is stored even with no file open, and ShowPdf applies it once a text or spreadsheet is
// loaded.
void TOpenOfficeFileViewer::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    if (!fFilePath.isEmpty()) ApplyZoomMode();
}

void TOpenOfficeFileViewer::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

// Every method name is accepted and answered with an empty variant; no call reports an error.
bool TOpenOfficeFileViewer::Call(TVariant& AResult, const QString&, const TVariant*, int32_t, QString&) noexcept {
    AResult = TVariant();
    return true;
}

void TOpenOfficeFileViewer::SetTheme(const QString& AName) noexcept {
    QPalette colours = palette();
    colours.setColor(QPalette::Window,
                     AName == u"Dark" ? SDarkColor : QApplication::palette().color(QPalette::Window));
    setPalette(colours);
}

// No layout manages the children, so they are sized by hand; the null checks cover a resize before
// SetUp. Only the page height fit is recomputed, because it is a fixed factor, while the view
// follows its own two fit modes. It reads the viewport's height, so it must come after
// setGeometry.
void TOpenOfficeFileViewer::resizeEvent(QResizeEvent* AEvent) {
    TInterfacedPanel::resizeEvent(AEvent);
    if (fLabel) fLabel->setGeometry(rect());
    if (fView) fView->setGeometry(rect());
    if (fViewSettings && fViewSettings->ZoomType == 4) ApplyZoom();
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TOpenOfficeFileViewer>(AViewer, AParent);
}
