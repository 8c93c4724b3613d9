// The image viewer of quorvane.viewer.image: a picture file shown scaled in a scroll area, fitted
// to the width, the height or the whole window, zoomed in 5-point steps, panned with the mouse,
// with an optional tool bar and printing through lp. Windows metafiles (WMF and EMF) are drawn
// as vectors at every zoom. GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <QSize>

#include <functional>
#include <memory>

class QAction;
class QSvgRenderer;
class QToolBar;

// A scroll area that does not scroll on the wheel by itself and zooms by the pinch gesture's
// scale, repainting its picture after every gesture.
class TScrollBoxEx : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBoxEx(QWidget* AParent);
    std::function<void(double AScale)> OnPinch;

protected:
    bool event(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
};

// The picture, painted at the widget's size with its proportions kept, centred, on the
// background: a raster picture or a drawing (a metafile's SVG form).
class TImageControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QSize PictureSize READ PictureSize)
public:
    explicit TImageControl(QWidget* AParent);
    ~TImageControl() override;
    void SetPicture(const QImage& APicture);
    void SetDrawing(std::unique_ptr<QSvgRenderer> ADrawing);
    QSize PictureSize() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QImage fPicture;
    std::unique_ptr<QSvgRenderer> fDrawing;
};

class TImageFileViewer : public TInterfacedPanel,
                         public virtual IFileViewer,
                         public virtual IFileViewerControl,
                         public virtual IFileViewerTheme {
    Q_OBJECT
    Q_PROPERTY(QSize ImageSize READ GetImageSize)
public:
    explicit TImageFileViewer(QWidget* AParent);
    // The scroll box and the picture.
    void SetUp();
    QSize GetImageSize() const { return ImageSize; }

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFilePath; }
    void Open(const QString& APath) noexcept override;
    void Show() noexcept override { show(); }
    void Hide() noexcept override { hide(); }
    bool SetFocus() noexcept override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override;
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override;
    // IFileViewerControl
    uint32_t Operations() noexcept override;
    void SetZoom(double AValue) noexcept override;
    double Zoom() noexcept override;
    void Rotate(double) noexcept override {}
    void FitToWindow() noexcept override;
    void FitToHeight() noexcept override;
    void FitToWidth() noexcept override;
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override { return fZoomMode; }
    void SetZoomMode(uint8_t AMode) noexcept override;
    // IFileViewerTheme
    void SetTheme(const QString& AName) noexcept override;

    QToolBar* ToolBar = nullptr;
    QAction* ToolBarButton_FitWidth = nullptr;
    QAction* ToolBarButton_FitHeight = nullptr;
    QAction* ToolBarButton_FitPage = nullptr;
    QAction* ToolBarButton_ZoomIn = nullptr;
    QAction* ToolBarButton_ZoomOut = nullptr;
    QAction* ToolBarButton_Print = nullptr;
    TScrollBoxEx* ScrollBox = nullptr;
    TImageControl* Image = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    void CreateToolBar();
    void Arrange();
    void CenterToolbarButtons();
    void UpdateFitButtons();
    void Print();
    // The picture at this size, placed by the scroll box (centred while smaller than its area).
    void PlaceImage(int32_t AWidth, int32_t AHeight);
    // One side fitted to the scroll box's, the other in proportion.
    void FitSide(bool AWidth);
    void ScrollBy(int32_t ADx, int32_t ADy);

    QWidget* fToolBarMargin = nullptr;
    QString fFilePath;
    uint8_t fZoomMode = fvzmFitToWindow;
    bool fZoomCustom = false;
    QSize ImageSize{0, 0};
    QPoint MousePos;
    QPoint ScrollPos;
};
