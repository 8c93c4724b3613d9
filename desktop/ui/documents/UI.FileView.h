// The file view: one file shown inside the window by a viewer plug-in. The viewer record of the
// session (SYS$VIEWER) for the file's type names the library; the control loads it once and keeps
// one viewer per library for its own life, hiding, not destroying, a viewer when another library's
// becomes current. It answers the viewer's content requests for apps, web apps and modules, passes
// viewer errors to the session, forwards text search, watches the file's folder and offers to
// reload the file when it changes on disk. The view host makes one for a "FileView" script view;
// a files view drives it as a file target. GUI thread only.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.FileSystemNotifier.h"
#include "Common/Common.Variant.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QFrame;
class TDocumentFile;
class TFileViewRecord;
class TYRClient;

enum TFileViewerLoadingMode : uint8_t { dplmLoadAlways, dplmManual, dplmAuto };

class TFileView : public TVisualControl,
                  public virtual IFileViewerContentCallback,
                  public virtual ITextFinder,
                  public virtual IFileTarget {
    Q_OBJECT
public:
    // The path and the operation ("open", "edit").
    using TFileViewerFileActivateEvent = std::function<void(const QString& AFilePath, const QString& AOperation)>;

    explicit TFileView(QWidget* AParent = nullptr);
    // What the view host's class table makes for the script view: the control in the parent, with
    // the session's client and the app the script view belongs to.
    static TFileView* NewNative(QWidget* AParent, TYRClient* AClient, const QString& AOwnerApp) {
        auto* control = new TFileView(AParent);
        control->SetClient(AClient);
        control->SetOwnerApp(AOwnerApp);
        return control;
    }
    ~TFileView() override;

    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AClient) { fClient = AClient; }
    // The app the view belongs to: its content requests are answered without asking the server.
    void SetOwnerApp(const QString& AApp) { fOwnerApp = AApp; }
    TFileViewerLoadingMode PreviewLoadingMode() const { return fPreviewLoadingMode; }
    void SetPreviewLoadingMode(TFileViewerLoadingMode AMode) { fPreviewLoadingMode = AMode; }
    const QString& Kind() const { return fKind; }
    void SetKind(const QString& AKind) { fKind = AKind; }
    const QString& FilePath() const { return fFilePath; }
    TDocumentFile* File() const { return fFile; }
    const TVariant& Source() const { return fSource; }
    bool ShowToolbar() const { return fShowToolbar; }
    uint8_t ZoomMode() const { return fZoomMode; }
    IFileViewer* ViewerInstance() const { return fViewerInstance.get(); }
    TFileViewRecord* FileViewer() const { return fFileViewer; }

    void SetFilePath(const QString& APath);
    // IFileTarget: a file shown (its content fetched first); none or a folder clears.
    void SetFile(TDocumentFile* AFile) override;
    // Empty, a document file, a script view whose control is a file source (followed), a path;
    // else "FileView.Source accepts only Record or RecordsView objects!".
    void SetSource(const TVariant& AValue);
    void Clear();
    void RefreshView();
    // A named call into the current viewer; unassigned without one. A refusal raises its text.
    TVariant Call(const QString& AMethod, const std::vector<TVariant>& AArguments);
    void SetShowToolbar(bool AValue);
    void SetZoomMode(uint8_t AMode);
    TRef<IFileViewerControl> GetControl() const;
    TRef<ITextFinder> ViewerInstanceTextFinder() const;

    bool GetEnablePreview() const { return fEnablePreview == 0; }
    void SetEnablePreview(bool AValue);
    // The controls alive, in the order they joined.
    static const QList<TFileView*>& PreviewCtrls();
    // SetEnablePreview on every control showing the path (ignoring case), or on all for "All".
    static void EnablePreview(const QString& APath, bool AValue);

    // IFileViewerContentCallback
    void* QueryInterface(const QUuid& AIID) noexcept override;
    void GetContent(const QString& APath, IFileViewerContentCallbackDeferral* ADeferral) noexcept override;
    void OnError(int32_t ACode, const QString& AText) noexcept override;
    // ITextFinder, over the viewer's finder
    bool MatchCase() override;
    void SetMatchCase(bool AValue) override;
    bool WholeWord() override;
    void SetWholeWord(bool AValue) override;
    QString FindText() override;
    bool FindNext(const QString& AText) override;
    bool FindPrev(const QString& AText) override;
    void FindClose() override;
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    void SetFocus();
    TFileViewerFileActivateEvent OnFileActivate;

    QLabel* ImageLogo = nullptr;
    QFrame* pnlManualLoad = nullptr;
    QLabel* lblManualLoad = nullptr;
    QPushButton* btnLoad = nullptr;
    QFrame* pnlReloadFile = nullptr;
    QLabel* lblReloadFile = nullptr;
    QPushButton* btnReloadFile = nullptr;
    QMenu* PopupMenuThumb = nullptr;

    // What a content request names: the app, the app folder and the file below it; false for a
    // request the view does not serve (no marker, a "." or ".." piece, a folder outside its root).
    struct TContentRequest {
        QString App;
        QString AppClass;
        QString AppFolder;
        QString File;
        bool Module = false;
    };
    static bool ParseContentRequest(const QString& APath, TContentRequest& ARequest);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void BuildForm();
    void InternalLoadFile();
    void btnLoadClick();
    void btnReloadFileClick();
    void OnFileChangedCallback(const TInfoCallback& AInfo);
    // The file's last write time as text; empty when it has none.
    static QString LastWriteText(const QString& APath);
    bool AppReadable(const QString& AApp) const;
    void CompleteFailed(IFileViewerContentCallbackDeferral* ADeferral) noexcept;

    QHash<QString, TRef<IFileViewer>> fViewerInstances;
    TRef<IFileViewer> fViewerInstance;
    TDocumentFile* fFile = nullptr;
    QString fFilePath;
    int32_t fEnablePreview = 0;
    // Path -> its last write time as text.
    QHash<QString, QString> fFileLastWriteTimes;
    TRef<IFileSystemNotifier> fWFS;
    int32_t fOnFileChangedCallbackLock = 0;
    TFileViewerLoadingMode fPreviewLoadingMode = dplmAuto;
    TYRClient* fClient = nullptr;
    TVariant fSource;
    QString fKind;
    TFileViewRecord* fFileViewer = nullptr;
    uint8_t fZoomMode = fvzmFitToWindow;
    bool fShowToolbar = false;
    bool fDestroying = false;
    QString fOwnerApp;
};
