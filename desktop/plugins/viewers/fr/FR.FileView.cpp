// The prepared-report viewer of quorvane.viewer.fr.
#include "desktop/plugins/viewers/fr/FR.FileView.h"

#include "Common/Common.SysUtils.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace QuorvaneReports;

namespace {

// Zoom, zoom in, zoom out and the three fits; no rotation.
constexpr uint32_t SOperations = 1 | 2 | 4 | 32 | 64 | 128;
const QColor SDarkColor(42, 44, 60);

} // namespace

TFastReportFileViewer::TFastReportFileViewer(QWidget* AParent) : TInterfacedPanel(AParent) {
    setObjectName(QStringLiteral("TFastReportFileViewer"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground);
}

TFastReportFileViewer::~TFastReportFileViewer() {
    if (frxReport) frxReport->Preview = nullptr;
}

void TFastReportFileViewer::SetUp() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frxPreview = new TReportPreview(this);
    layout->addWidget(frxPreview);
    frxPreview->SetOutlineVisible(true);
    frxReport = std::make_unique<TReport>();
    frxReport->Preview = frxPreview;
    frxPreview->SetZoomMode(TReportZoomMode::PageWidth);
}

void* TFastReportFileViewer::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme>(this, AIID);
}

void TFastReportFileViewer::Open(const QString& APath) noexcept {
    fFilePath = APath;
    frxReport->PreparedPages.Clear();
    if (!APath.isEmpty()) {
        try {
            frxReport->PreparedPages = TPreparedReport::LoadFromFile(APath);
        } catch (const Exception&) {
            // A file that is missing or cannot be read shows nothing.
            frxReport->PreparedPages.Clear();
        }
    }
    // Shown in the preview's own current zoom (fZoomMode is not consulted).
    frxReport->ShowPreparedReport();
}

bool TFastReportFileViewer::SetFocus() noexcept {
    if (!frxPreview) return false;
    frxPreview->PagesArea()->setFocus();
    return true;
}

void TFastReportFileViewer::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

// The viewer offers no named operations.
bool TFastReportFileViewer::Call(TVariant& AResult, const QString&, const TVariant*, int32_t, QString&) noexcept {
    AResult = TVariant();
    return true;
}

uint32_t TFastReportFileViewer::Operations() noexcept {
    return SOperations;
}

void TFastReportFileViewer::SetZoom(double AValue) noexcept {
    frxPreview->SetZoomFactor(AValue / 100);
    fZoomSet = AValue;
}

double TFastReportFileViewer::Zoom() noexcept {
    // The percent as it was set while the preview still shows it (the factor's product may differ
    // from it in the last digit).
    if (frxPreview->ZoomMode() == TReportZoomMode::Default && frxPreview->ZoomFactor() == fZoomSet / 100)
        return fZoomSet;
    return frxPreview->ZoomFactor() * 100;
}

void TFastReportFileViewer::FitToWindow() noexcept {
    frxPreview->SetZoomMode(TReportZoomMode::WholePage);
}

void TFastReportFileViewer::FitToHeight() noexcept {
    frxPreview->SetZoomMode(TReportZoomMode::WholePage);
}

void TFastReportFileViewer::FitToWidth() noexcept {
    frxPreview->SetZoomMode(TReportZoomMode::PageWidth);
}

// Whole percents, halves rounded to even (the default rounding mode).
void TFastReportFileViewer::ZoomIn() noexcept {
    SetZoom(std::nearbyint(Zoom() * 1.1));
}

void TFastReportFileViewer::ZoomOut() noexcept {
    SetZoom(std::nearbyint(Zoom() / 1.1));
}

void TFastReportFileViewer::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    if (fFilePath.isEmpty()) return;
    RunZoomModeFit(*this, AMode);
}

void TFastReportFileViewer::SetTheme(const QString& AName) noexcept {
    const bool dark = AName == u"Dark";
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? SDarkColor : QApplication::palette().color(QPalette::Window));
    setPalette(colours);
    // The style paints no client area of the dark look.
    setAttribute(Qt::WA_StyledBackground, !dark);
    update();
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TFastReportFileViewer>(AViewer, AParent);
}
