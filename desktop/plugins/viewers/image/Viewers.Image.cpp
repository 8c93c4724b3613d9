// The image viewer of quorvane.viewer.image.
#include "desktop/plugins/viewers/image/Viewers.Image.h"

#include "desktop/plugins/viewers/image/Viewers.Metafile.h"

#include "Common/Common.Utils.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGestureEvent>
#include <QImageReader>
#include <QLayout>
#include <QPainter>
#include <QPinchGesture>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Zoom, zoom in, zoom out, the three fits and rotation.
constexpr uint32_t SOperations = 1 | 2 | 4 | 32 | 64 | 128 | 256;
constexpr double SZoomStep = 5;
const QColor SDarkColor(42, 44, 60);
const QColor SDarkTextColor(253, 255, 255);

} // namespace

// ---------------------------------------------------------------------------------------------
// TScrollBoxEx

TScrollBoxEx::TScrollBoxEx(QWidget* AParent) : QScrollArea(AParent) {
    // Without this grab Qt sends no pinch gestures, and OnPinch would not be called.
    grabGesture(Qt::PinchGesture);
}

// Gesture events end here; the rest goes to the scroll area. The pinch's scale factor is the
// change since its last step, not since its start, so a receiver multiplies the current zoom by
// it.
bool TScrollBoxEx::event(QEvent* AEvent) {
    if (AEvent->type() != QEvent::Gesture) return QScrollArea::event(AEvent);
    auto* gesture = static_cast<QGestureEvent*>(AEvent);
    if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
        // OnPinch may be unset, and a scale of zero or less would give no usable size.
        if (OnPinch && pinch->scaleFactor() > 0) OnPinch(pinch->scaleFactor());
        if (widget()) widget()->update();
        gesture->accept(pinch);
    }
    return true;
}

void TScrollBoxEx::wheelEvent(QWheelEvent* AEvent) {
    // The viewer decides what the wheel does.
    AEvent->ignore();
}

// ---------------------------------------------------------------------------------------------
// TImageControl

TImageControl::TImageControl(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("Image"));
    // Qt does not clear the background of an opaque widget, so paintEvent must fill the whole
    // rectangle itself, even without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button pressed too: the viewer pans on them while Ctrl is held.
    setMouseTracking(true);
}

// Defaulted here because the header only declares QSvgRenderer, and the unique_ptr needs the
// complete type to delete it.
TImageControl::~TImageControl() = default;

// The picture and the drawing exclude each other: each setter clears the other, as PictureSize and
// paintEvent take the drawing first. A null image leaves only the background.
void TImageControl::SetPicture(const QImage& APicture) {
    fPicture = APicture;
    fDrawing.reset();
    update();
}

void TImageControl::SetDrawing(std::unique_ptr<QSvgRenderer> ADrawing) {
    fPicture = QImage();
    fDrawing = std::move(ADrawing);
    update();
}

QSize TImageControl::PictureSize() const {
    return fDrawing ? fDrawing->defaultSize() : fPicture.size();
}

void TImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    const QSize picture = PictureSize();
    if (picture.isEmpty()) return;
    // The largest size of the same proportions that fits the widget. A picture of 200 x 100 in a
    // widget of 300 x 300 becomes 300 x 150, placed 75 below the top.
    const QSize size = picture.scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (fDrawing) {
        painter.setRenderHint(QPainter::Antialiasing);
        fDrawing->render(&painter, QRectF(target));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, fPicture);
}

// ---------------------------------------------------------------------------------------------
// TImageFileViewer

TImageFileViewer::TImageFileViewer(QWidget* AParent) : TInterfacedPanel(AParent) {
    setObjectName(QStringLiteral("TImageFileViewer"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    resize(631, 475);
}

// Must run before Open, SetFocus, SetBounds and the zoom methods, which use ScrollBox and Image
// unchecked. Only eventFilter and resizeEvent allow for events that arrive earlier.
void TImageFileViewer::SetUp() {
    ScrollBox = new TScrollBoxEx(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The scroll area must not stretch the picture: its size is the zoom, set by PlaceImage and
    // read back by Zoom.
    ScrollBox->setWidgetResizable(false);
    // The picture control sets no background role of its own and inherits this one, so the area
    // around the picture and the control's background both follow the Window colour of SetTheme.
    ScrollBox->viewport()->setBackgroundRole(QPalette::Window);
    ScrollBox->viewport()->setAutoFillBackground(true);
    Image = new TImageControl(ScrollBox);
    ScrollBox->setWidget(Image);
    Image->resize(0, 0);
    ScrollBox->viewport()->installEventFilter(this);
    Image->installEventFilter(this);
    ScrollBox->OnPinch = [this](double AScale) {
        // A zoom of 0 means that no picture is shown.
        if (Zoom() <= 0) return;
        SetZoom(Zoom() * AScale);
        fZoomCustom = true;
        UpdateFitButtons();
    };
    Arrange();
}

void* TImageFileViewer::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme>(this, AIID);
}

// Loads the file as a drawing or a raster picture, takes over its size and fits it by the kept
// zoom mode. An empty path or one that is no file clears the picture.
void TImageFileViewer::Open(const QString& APath) noexcept {
    // The path already open, compared without case, is not read again, and its zoom stays.
    if (APath.compare(fFilePath, Qt::CaseInsensitive) == 0) return;
    fFilePath = APath;
    QImage picture;
    std::unique_ptr<QSvgRenderer> drawing;
    if (!APath.isEmpty() && QFileInfo(APath).isFile()) {
        QFile file(APath);
        // Qt reads no metafiles: they become drawings; every other file is left to Qt's readers.
        if (file.open(QIODevice::ReadOnly) && MetafileKindOf(file.peek(64)) != TMetafileKind::None) {
            // The peek above left the position at the start, so readAll gives the whole file. A
            // metafile that fails to convert is not tried with Qt's readers; it shows as no
            // picture.
            if (const std::optional<QByteArray> svg = MetafileToSvg(file.readAll())) {
                drawing = std::make_unique<QSvgRenderer>(*svg);
                // A drawing without a size has no proportions to fit by and is dropped.
                if (!drawing->isValid() || drawing->defaultSize().isEmpty()) drawing.reset();
            }
        } else {
            // Also reached when the file could not be opened; the reader then returns a null
            // image.
            QImageReader reader(APath);
            picture = reader.read();
        }
    }
    if (drawing) {
        // The size is read before the move, which leaves the local pointer empty.
        ImageSize = drawing->defaultSize();
        Image->SetDrawing(std::move(drawing));
    } else {
        Image->SetPicture(picture);
        if (picture.isNull()) return;
        ImageSize = picture.size();
    }
    // Needs fFilePath and ImageSize set above: the fit is computed from the new size.
    SetZoomMode(fZoomMode);
    CenterToolbarButtons();
    UpdateFitButtons();
}

bool TImageFileViewer::SetFocus() noexcept {
    // The panel itself takes no focus, so the scroll box gets it.
    ScrollBox->setFocus();
    return true;
}

void TImageFileViewer::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    const QRect bounds(ALeft, ATop, AWidth, AHeight);
    // Unchanged bounds keep a custom zoom; new ones fit the picture again by the kept mode.
    if (bounds != geometry()) {
        setGeometry(bounds);
        // A hidden widget gets its resize event only when shown, so the children are arranged here
        // at once.
        Arrange();
        if (!fFilePath.isEmpty()) SetZoomMode(fZoomMode);
    }
    CenterToolbarButtons();
}

// Handles the names getToolbar and setToolbar; any other name also returns true, with an empty
// result.
bool TImageFileViewer::Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments,
                            int32_t ACount, QString&) noexcept {
    AResult = TVariant();
    try {
        if (AMethod == u"getToolbar") {
            // isHidden tells the bar's own state; isVisible would also be false while the viewer
            // is hidden.
            AResult = TVariant(ToolBar != nullptr && !ToolBar->isHidden());
        } else if (AMethod == u"setToolbar" && AArguments && ACount > 0) {
            if (!V2Bool(AArguments[0])) {
                if (ToolBar) ToolBar->hide();
            } else if (ToolBar) {
                ToolBar->show();
            } else {
                // The bar is made when first asked for and afterwards only hidden and shown, so
                // its pointer stays null until then.
                CreateToolBar();
            }
            Arrange();
            CenterToolbarButtons();
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): nothing leaves the viewer
    }
    return true;
}

uint32_t TImageFileViewer::Operations() noexcept {
    return SOperations;
}

void TImageFileViewer::PlaceImage(int32_t AWidth, int32_t AHeight) {
    // The scroll box centres its widget while it is smaller than the area, both ways.
    Image->resize(std::max(AWidth, 0), std::max(AHeight, 0));
}

// Per cent of the original size, fractions of a pixel cut off: 600 x 400 at 50 gives 300 x 200.
// Zero and negative values change nothing.
void TImageFileViewer::SetZoom(double AValue) noexcept {
    if (AValue <= 0) return;
    PlaceImage(int32_t(ImageSize.width() * AValue / 100), int32_t(ImageSize.height() * AValue / 100));
}

// Derived from the control's present width, so it follows every fit: 300 pixels of 600 are 50.
// Open keeps the former ImageSize when nothing could be read, so the control is asked too whether
// it holds a picture.
double TImageFileViewer::Zoom() noexcept {
    if (ImageSize.width() <= 0 || Image->PictureSize().isEmpty()) return 0;
    return Image->width() * 100.0 / ImageSize.width();
}

// Fits one side and derives the other. For 1000 x 500 fitted to the width of a 400 x 100 box, the
// height would be 200, more than 100, so a vertical scroll bar is needed; if that is 16 wide, the
// picture becomes 384 x 192.
void TImageFileViewer::FitSide(bool AWidth) {
    if (ImageSize.width() <= 0 || ImageSize.height() <= 0) return;
    // The scroll box's outer size is used, as the viewport's already depends on the scroll bars
    // shown for the previous size.
    const int32_t side = AWidth ? ScrollBox->width() : ScrollBox->height();
    const int32_t across = AWidth ? ScrollBox->height() : ScrollBox->width();
    const double fitted = AWidth ? ImageSize.width() : ImageSize.height();
    const double other = AWidth ? ImageSize.height() : ImageSize.width();
    const auto otherFor = [&](int32_t ASide) { return int32_t(std::lround(ASide / fitted * other)); };
    int32_t size = side;
    // The other side overflows: its scroll bar takes room from the fitted side.
    if (across < otherFor(size))
        size = side - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    if (AWidth)
        PlaceImage(size, otherFor(size));
    else
        PlaceImage(otherFor(size), size);
    fZoomMode = AWidth ? fvzmFitToWidth : fvzmFitToHeight;
    fZoomCustom = false;
    UpdateFitButtons();
}

void TImageFileViewer::FitToWidth() noexcept {
    FitSide(true);
}

void TImageFileViewer::FitToHeight() noexcept {
    FitSide(false);
}

void TImageFileViewer::FitToWindow() noexcept {
    if (ImageSize.width() > 0 && ImageSize.height() > 0) {
        // The side with the smaller ratio limits the scale. For 1600 x 900 in an 800 x 600 box,
        // the height ratio 0.67 exceeds the width ratio 0.5, so the width is fitted, giving 800 x
        // 450.
        if (double(ScrollBox->height()) / ImageSize.height() > double(ScrollBox->width()) / ImageSize.width())
            FitToWidth();
        else
            FitToHeight();
    }
    // FitSide has just stored its own mode, so this must come after it, and the buttons are
    // updated again. Otherwise the next resize would keep fitting that one side.
    fZoomMode = fvzmFitToWindow;
    UpdateFitButtons();
}

// The step is added in percentage points, not as a factor: 50 becomes 55. The fit mode is kept for
// the next change of bounds.
void TImageFileViewer::ZoomIn() noexcept {
    SetZoom(Zoom() + SZoomStep);
    fZoomCustom = true;
    UpdateFitButtons();
}

void TImageFileViewer::ZoomOut() noexcept {
    // From 5 per cent or less the result is not positive, and SetZoom leaves the size as it is.
    SetZoom(Zoom() - SZoomStep);
    fZoomCustom = true;
    UpdateFitButtons();
}

void TImageFileViewer::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    // With no file open the mode is only stored; Open applies it.
    if (fFilePath.isEmpty()) return;
    switch (AMode) {
    case fvzmFitToWidth:
        return FitToWidth();
    case fvzmFitToHeight:
        return FitToHeight();
    case fvzmFitToWindow:
        return FitToWindow();
    default:
        return;
    }
}

void TImageFileViewer::SetTheme(const QString& AName) noexcept {
    QPalette colours = palette();
    const bool dark = AName == u"Dark";
    // Read from the application, not from this widget, whose palette may still hold the dark
    // colours. Any name but Dark brings the application's colours back.
    const QPalette standard = QApplication::palette();
    colours.setColor(QPalette::Window, dark ? SDarkColor : standard.color(QPalette::Window));
    colours.setColor(QPalette::WindowText, dark ? SDarkTextColor : standard.color(QPalette::WindowText));
    setPalette(colours);
}

// ---------------------------------------------------------------------------------------------
// Tool bar

void TImageFileViewer::CreateToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    fToolBarMargin = new QWidget(ToolBar);
    ToolBar->addWidget(fToolBarMargin);
    // The lambda takes no argument, so the checked state that triggered carries is dropped and the
    // plain methods can serve as handlers.
    const auto button = [this](const char* AIcon, const QString& AHint, void (TImageFileViewer::*AClick)()) {
        QAction* action = ToolBar->addAction(QIcon::fromTheme(QLatin1String(AIcon)), AHint);
        action->setToolTip(AHint);
        connect(action, &QAction::triggered, this, [this, AClick] { (this->*AClick)(); });
        return action;
    };
    ToolBarButton_FitWidth =
        button("zoom-fit-width", QStringLiteral("Fit Width"), &TImageFileViewer::FitToWidth);
    ToolBarButton_FitHeight =
        button("zoom-fit-height", QStringLiteral("Fit Height"), &TImageFileViewer::FitToHeight);
    ToolBarButton_FitPage =
        button("zoom-fit-best", QStringLiteral("Fit Page"), &TImageFileViewer::FitToWindow);
    // A checkable action flips by itself on a click, before triggered. With a picture shown, the
    // fit then calls UpdateFitButtons, so a click on the checked button leaves it checked.
    for (QAction* fit : {ToolBarButton_FitWidth, ToolBarButton_FitHeight, ToolBarButton_FitPage})
        fit->setCheckable(true);
    ToolBar->addSeparator();
    ToolBarButton_ZoomIn = button("zoom-in", QStringLiteral("Zoom In"), &TImageFileViewer::ZoomIn);
    ToolBarButton_ZoomOut = button("zoom-out", QStringLiteral("Zoom Out"), &TImageFileViewer::ZoomOut);
    ToolBar->addSeparator();
    ToolBarButton_Print = button("document-print", QStringLiteral("Print"), &TImageFileViewer::Print);
    // A child made after its parent was shown stays hidden until it is shown itself.
    ToolBar->show();
    UpdateFitButtons();
}

void TImageFileViewer::Arrange() {
    // A missing or hidden bar takes no height. With a bar 36 high in a viewer 475 high, the scroll
    // box starts at 36 and is 439 high.
    const int32_t top = ToolBar && !ToolBar->isHidden() ? ToolBar->sizeHint().height() : 0;
    if (ToolBar && top > 0) ToolBar->setGeometry(0, 0, width(), top);
    ScrollBox->setGeometry(0, top, width(), std::max(height() - top, 0));
}

void TImageFileViewer::CenterToolbarButtons() {
    if (!ToolBar || ToolBar->isHidden()) return;
    // The tool bar's own layout keeps no left margin, so a blank widget before the buttons is it.
    QLayout* layout = ToolBar->layout();
    // The buttons are first laid out without the margin, so that the old margin does not count in
    // their positions.
    fToolBarMargin->setFixedWidth(0);
    layout->invalidate();
    layout->activate();
    QRect buttons;
    for (QAction* action : ToolBar->actions())
        if (QWidget* button = ToolBar->widgetForAction(action);
            button && button != fToolBarMargin && !button->isHidden())
            buttons |= button->geometry();
    if (buttons.isEmpty()) return;
    // In a viewer 631 wide, buttons 200 wide starting at 4 get a margin of 215 - 4 = 211. Buttons
    // wider than the viewer get none.
    fToolBarMargin->setFixedWidth(std::max((width() - buttons.width()) / 2 - buttons.left(), 0));
    layout->invalidate();
    layout->activate();
}

// A custom zoom unchecks all three buttons although fZoomMode still holds the last fit.
void TImageFileViewer::UpdateFitButtons() {
    if (!ToolBar) return;
    ToolBarButton_FitWidth->setChecked(!fZoomCustom && fZoomMode == fvzmFitToWidth);
    ToolBarButton_FitHeight->setChecked(!fZoomCustom && fZoomMode == fvzmFitToHeight);
    ToolBarButton_FitPage->setChecked(!fZoomCustom && fZoomMode == fvzmFitToWindow);
}

void TImageFileViewer::Print() {
    if (fFilePath.isEmpty() || !QFileInfo(fFilePath).isFile()) return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // The dialog serves to pick a printer's name; without one, as when printing to a file, nothing
    // is sent.
    if (dialog.exec() != QDialog::Accepted || printer.printerName().isEmpty()) return;
    // The chosen printer is named to lp for this file alone; the default printer stays as it is.
    QProcess::startDetached(QStringLiteral("lp"), {QStringLiteral("-d"), printer.printerName(), fFilePath});
}

// ---------------------------------------------------------------------------------------------
// Mouse and wheel

void TImageFileViewer::ScrollBy(int32_t ADx, int32_t ADy) {
    // The scroll bar limits the value to its range, so no check is needed at the ends.
    ScrollBox->horizontalScrollBar()->setValue(ScrollBox->horizontalScrollBar()->value() + ADx);
    ScrollBox->verticalScrollBar()->setValue(ScrollBox->verticalScrollBar()->value() + ADy);
}

// True ends the event here; false lets the watched widget handle it.
bool TImageFileViewer::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (!ScrollBox || !Image) return false;
    if (AWatched == Image) {
        switch (AEvent->type()) {
        case QEvent::MouseButtonDblClick:
            FitToWindow();
            return true;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(AEvent);
            // Global positions, because the picture moves under the cursor while panning and its
            // own coordinates move along.
            MousePos = mouse->globalPosition().toPoint();
            ScrollPos = {ScrollBox->horizontalScrollBar()->value(), ScrollBox->verticalScrollBar()->value()};
            return true;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(AEvent);
            if (!(mouse->buttons() & Qt::LeftButton) && !(mouse->modifiers() & Qt::ControlModifier))
                return false;
            const QPoint cursor = mouse->globalPosition().toPoint();
            // Counted from the press, not from the last move, so steps cut off at the ends do not
            // add up. Pressed at 500 with the bar at 100, a cursor at 470 sets 130: the picture
            // follows the cursor.
            ScrollBox->horizontalScrollBar()->setValue(ScrollPos.x() + MousePos.x() - cursor.x());
            ScrollBox->verticalScrollBar()->setValue(ScrollPos.y() + MousePos.y() - cursor.y());
            Image->update();
            return true;
        }
        default:
            return false;
        }
    }
    // A wheel over the picture arrives here too, since the control ignores it and Qt passes it to
    // its parent, the viewport.
    if (AWatched == ScrollBox->viewport() && AEvent->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(AEvent);
        const QPoint delta = wheel->angleDelta();
        if (delta.x() != 0) {
            if (wheel->modifiers() == Qt::ControlModifier) return false;
            ScrollBy(delta.x(), 0);
            return true;
        }
        if (!(wheel->modifiers() & Qt::ControlModifier)) {
            // Turning the wheel up gives a positive delta and must lower the bar's value: 120, the
            // usual notch, scrolls up by 120.
            ScrollBy(0, -delta.y());
            return true;
        }
        if (delta.y() > 0) ZoomIn();
        if (delta.y() < 0) ZoomOut();
        return true;
    }
    return false;
}

void TImageFileViewer::wheelEvent(QWheelEvent* AEvent) {
    // A horizontal wheel anywhere on the viewer scrolls across, unless Ctrl alone is held.
    if (AEvent->angleDelta().x() != 0 && AEvent->modifiers() != Qt::ControlModifier) {
        ScrollBy(AEvent->angleDelta().x(), 0);
        AEvent->accept();
        return;
    }
    // Left to the parent widget.
    AEvent->ignore();
}

void TImageFileViewer::resizeEvent(QResizeEvent* AEvent) {
    TInterfacedPanel::resizeEvent(AEvent);
    // Resize events can come before SetUp has made the scroll box.
    if (ScrollBox) Arrange();
}

// C linkage and default visibility keep the plain name exported, so it can be looked up in the
// loaded library.
extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TImageFileViewer>(AViewer, AParent);
}
