// What the viewers of quorvane.viewer.cad share: the panel that answers the theme and the calls
// every viewer of the library answers alike, the label shown where no drawing can be, and the
// viewer that is only that label. GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

class QLabel;

// A panel whose colours follow the theme: "Dark" (exactly) gives the dark panel and text colours,
// any other name the window colours. It shows, hides and places itself, never takes the focus, and
// answers every call with an empty value.
class TCADViewerPanel : public TInterfacedPanel, public virtual IFileViewer, public virtual IFileViewerTheme {
    Q_OBJECT
public:
    explicit TCADViewerPanel(QWidget* AParent);
    void Show() noexcept override { show(); }
    void Hide() noexcept override { hide(); }
    bool SetFocus() noexcept override { return false; }
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override;
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override;
    void SetTheme(const QString& AName) noexcept override;
};

// The three centred, wrapped lines that say no drawing component is there, filling the panel.
QLabel* NewNotInstalledLabel(QWidget* AParent);

class TAutoCADViewNotInstalled : public TCADViewerPanel {
    Q_OBJECT
public:
    explicit TAutoCADViewNotInstalled(QWidget* AParent);
    void SetUp();
    static bool IsValidViewer() { return true; }

    void* QueryInterface(const QUuid& AIID) noexcept override;
    QString FilePath() noexcept override { return QString(); }
    void Open(const QString&) noexcept override {}

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QLabel* fLabel = nullptr;
};
