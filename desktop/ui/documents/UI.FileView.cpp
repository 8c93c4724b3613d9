// The file view: one file shown inside the window by a viewer plug-in.
#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include "desktop/ui/framework/UI.FindTextDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.FileViewers.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using UIResources::TUIText;

namespace {

const QString SFileViewSource = QStringLiteral("FileView.Source accepts only Record or RecordsView objects!");
const QString SFailedToCreate = QStringLiteral("Failed to create File Viewer for %s");
const QString SSetToolbar = QStringLiteral("setToolbar");
// File name, folder name, attributes, size, last write and creation changes.
constexpr uint32_t SWatchFilter = 0x5F;

// The list is a local static, so it exists from the first call on, whatever the order in which
// other static objects are set up.
QList<TFileView*>& Controls() {
    static QList<TFileView*> controls;
    return controls;
}

// Runs while static objects are initialised, so the class name is registered before a control is
// built. The constructor mentions the constant just to count as a use of it.
const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TFileView"), [](TVisualControl*) {});
    return true;
}();

// A value as a viewer takes it: arrays element by element, everything else as it is (texts are
// already wide, script objects already interfaces).
TVariant CheckArgType(const TVariant& AValue) {
    // A value that is no array ends the recursion, so nested arrays are walked down to their plain
    // elements.
    if (!AValue.IsArray()) return AValue;
    TVariant copy = AValue;
    // Both bounds are inclusive and come from the array itself, so it need not start at 0: bounds
    // 1 and 3 convert three elements. An empty array, whose high bound lies below the low one,
    // skips the loop.
    for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i)
        copy.PutElement(i, CheckArgType(AValue.GetElement(i)));
    return copy;
}

// The text as the content of a script string literal in single quotes: nothing in it can end the
// literal or change what follows.
QString ScriptLiteral(const QString& AText) {
    QString out;
    out.reserve(AText.size() + 8);
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'\'' || u == u'"' || u == u'`')
            out += u'\\', out += c;
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7F)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// The script that finds a request's file: the named file of the app folder, else what the app's
// class run() answers (an absolute path, or content written to a temporary file), else the
// folder's index.html.
const char* const SContentScript = R"((async () => {
  const path = await import('node:path');
  const fs = await import('node:fs');
  const folder = '%1', app = '%2', appClass = '%3', name = '%5';
  let file = '%4';
  Quorvane.downloadModule('import', 'quorvane:', app, name, {});
  if (!file) {
    if (fs.existsSync(path.join(folder, 'index.mjs'))) {
      const module = await import('quorvane:' + app);
      const instance = new module[appClass]();
      if (typeof instance.run !== 'function') {
        Quorvane.logWarning('Javascript WEB app ' + app + ' must have run() method that returns either html content or an absolute file path containing desired content (with appropriate file extension).');
        return '';
      }
      const result = await instance.run();
      if (result && typeof result === 'object' && typeof result.headers === 'object') {
        const type = String(result.headers['Content-Type'] ?? result.headers['content-type'] ?? '');
        const out = env.getTempFile(type.startsWith('text/html') ? '.html' : '.txt');
        fs.writeFileSync(out, String(result.content ?? result.body ?? ''), 'utf8');
        return out;
      }
      const text = String(result ?? '');
      if (path.isAbsolute(text)) return text;
      const out = env.getTempFile('.html');
      fs.writeFileSync(out, text, 'utf8');
      return out;
    }
    if (fs.existsSync(path.join(folder, 'index.html'))) return path.join(folder, 'index.html');
    return '';
  }
  return path.join(folder, file);
})())";

} // namespace

// The control joins the shared list at once, before it has a file, so EnablePreview with "All"
// reaches it too.
TFileView::TFileView(QWidget* AParent) : TVisualControl(AParent) {
    (void)SRegistered;
    setFocusPolicy(Qt::StrongFocus);
    SetShowBorder(true);
    BuildForm();
    Controls().append(this);
}

// The flag goes first, so a file notification that arrives during the teardown returns at once.
// Emptying the cache still leaves fViewerInstance holding the current viewer, which Clear needs to
// close and hide it before letting go. The watcher is dropped last, after Clear has stopped it.
TFileView::~TFileView() {
    fDestroying = true;
    fViewerInstances.clear();
    Clear();
    Controls().removeAll(this);
    fWFS = nullptr;
}

// The two bars and the logo share a vertical layout. The viewer is not part of that layout:
// resizeEvent places it by SetBounds over the same area.
void TFileView::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    // One pixel is left free on each side for the border, matching the inset that resizeEvent
    // gives the viewer.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // Builds one bar and hands its panel, label and button back through the reference parameters,
    // which are the public members. A bar starts hidden and is shown when its case arises.
    const auto bar = [this, layout](QFrame*& APanel, QLabel*& ALabel, QPushButton*& AButton, const QString& AText,
                                    const QString& AButtonText, const char* AName) {
        APanel = new QFrame(this);
        APanel->setObjectName(QLatin1String(AName));
        APanel->setFixedHeight(31);
        APanel->setFrameShape(QFrame::Box);
        // The selector names the object, so the border applies to this frame and is not inherited
        // by the label and button inside it.
        APanel->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; }")
                                  .arg(QLatin1String(AName),
                                       TStyleColors::ToQColor(TStyleColors::ControlBorderColor).name()));
        auto* row = new QHBoxLayout(APanel);
        row->setContentsMargins(6, 2, 2, 2);
        ALabel = new QLabel(AText, APanel);
        AButton = new QPushButton(AButtonText, APanel);
        row->addWidget(ALabel, 1);
        row->addWidget(AButton);
        APanel->hide();
        layout->addWidget(APanel);
    };
    bar(pnlReloadFile, lblReloadFile, btnReloadFile, QString(), QStringLiteral("Reload"), "pnlReloadFile");
    bar(pnlManualLoad, lblManualLoad, btnLoad,
        QStringLiteral("File is not loaded automatically due to its large size!"), QStringLiteral("Load the file"),
        "pnlManualLoad");
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setAlignment(Qt::AlignCenter);
    // The stretch factor gives the logo the height that the fixed bars leave over.
    layout->addWidget(ImageLogo, 1);
    connect(btnLoad, &QPushButton::clicked, this, &TFileView::btnLoadClick);
    connect(btnReloadFile, &QPushButton::clicked, this, &TFileView::btnReloadFileClick);

    PopupMenuThumb = new QMenu(this);
    QAction* open = PopupMenuThumb->addAction(QStringLiteral("&Open"));
    PopupMenuThumb->setDefaultAction(open);
    QAction* edit = PopupMenuThumb->addAction(QStringLiteral("&Edit"));
    PopupMenuThumb->addAction(QStringLiteral("Open with..."))->setEnabled(false);
    PopupMenuThumb->addSeparator();
    QAction* reload = PopupMenuThumb->addAction(QStringLiteral("Reload"));
    // The handler is looked up when the item is chosen, not when the menu is built, so it may be
    // set or replaced at any time. Without one, the item does nothing.
    connect(open, &QAction::triggered, this, [this] {
        if (OnFileActivate) OnFileActivate(fFilePath, QStringLiteral("open"));
    });
    connect(edit, &QAction::triggered, this, [this] {
        if (OnFileActivate) OnFileActivate(fFilePath, QStringLiteral("edit"));
    });
    connect(reload, &QAction::triggered, this, &TFileView::RefreshView);
}

const QList<TFileView*>& TFileView::PreviewCtrls() {
    return Controls();
}

void TFileView::EnablePreview(const QString& APath, bool AValue) {
    const bool all = APath.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
    // Walks a copy, because SetEnablePreview can load a file, and loading or clearing changes the
    // shared list.
    for (TFileView* control : QList<TFileView*>(Controls())) {
        if (!all && control->fFilePath.compare(APath, Qt::CaseInsensitive) != 0) continue;
        try {
            // A viewer that fails to load must not keep the remaining controls from getting the
            // call, since that would leave their counters out of step.
            control->SetEnablePreview(AValue);
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the walk goes on
        }
    }
}

void TFileView::SetEnablePreview(bool AValue) {
    // A counter, not a flag, so that nested switching works. Two calls with false take it from 0
    // to -2; the first call with true gives -1 and the preview stays off, the second gives 0 and
    // loads the file again. Calls with false and true must therefore be paired.
    fEnablePreview += AValue ? 1 : -1;
    if (fEnablePreview == 0) InternalLoadFile();
}

// ---------------------------------------------------------------------------------------------
// Choosing and loading

void TFileView::SetFilePath(const QString& APath) {
    HideFindTextDialog();
    pnlReloadFile->hide();
    // The same path again keeps the time stored when it was loaded, so a later change still shows.
    if (APath.compare(fFilePath, Qt::CaseInsensitive) == 0) return;
    // Without a stored time OnFileChangedCallback ignores notifications, so a late one for the
    // former file cannot bring up the reload bar. InternalLoadFile stores the new time.
    fFileLastWriteTimes.clear();
    TFileViewers* viewers = fClient ? fClient->GetFileViewers() : nullptr;
    TFileViewRecord* record = nullptr;
    // An explicit kind wins over the file's extension. If no viewer is registered for that kind,
    // the extension decides below.
    if (viewers && !fKind.isEmpty()) record = viewers->GetByFileType(fKind);
    if (viewers && !record) {
        // Just the part after the last dot counts: "report.tar.gz" is looked up as ".gz". A name
        // without an extension is looked up as an empty type, not as a lone dot.
        const QString suffix = QFileInfo(APath).suffix();
        record = viewers->GetByFileType(suffix.isEmpty() ? QString() : u'.' + suffix);
    }
    // When the viewer record stays the same, the current viewer is kept and simply opens the next
    // file. Otherwise it is hidden, and in manual mode the old content must go because nothing is
    // loaded until the button is pressed. Clear empties fFilePath, so it has to run before the new
    // path is stored.
    if (record != fFileViewer || fPreviewLoadingMode == dplmManual) Clear();
    fFileViewer = record;
    fFilePath = APath;
    if (fFilePath.isEmpty() || !record) return;
    // The path and record are already stored here, so in the manual case btnLoadClick can start
    // InternalLoadFile later without further arguments.
    switch (fPreviewLoadingMode) {
    case dplmLoadAlways:
        pnlManualLoad->hide();
        InternalLoadFile();
        return;
    case dplmManual:
        pnlManualLoad->show();
        return;
    case dplmAuto:
        break;
    }
    const int64_t limit = record->GetSizeLimitForAutoLoad();
    // The limit counts units of 1024 bytes, and a limit below 1 means none. With a limit of 100 a
    // file of 102400 bytes still loads by itself, while one of 204800 bytes shows the bar with the
    // button.
    const bool automatic = limit < 1 || GetFileSize(fFilePath) / 1024 <= limit;
    pnlManualLoad->setVisible(!automatic);
    if (automatic) InternalLoadFile();
}

void TFileView::btnLoadClick() {
    // While the preview is switched off the click has no effect; the load then happens when
    // SetEnablePreview brings the counter back to 0.
    if (GetEnablePreview()) InternalLoadFile();
}

QString TFileView::LastWriteText(const QString& APath) {
    // A new QFileInfo is made per call, so the time comes from the disk and not from an earlier
    // look. The text holds milliseconds since the epoch and is compared just for equality.
    const QFileInfo info(APath);
    if (!info.exists()) return QString();
    return QString::number(info.lastModified().toMSecsSinceEpoch());
}

// Loads fFilePath into the viewer of fFileViewer: refreshes the local copy, notes its time,
// watches its folder, then finds or creates the viewer and opens the file. Without a viewer record
// it does nothing. It serves the first load, the buttons and the return of the preview alike, so
// it must cope with a viewer that is already current.
void TFileView::InternalLoadFile() {
    if (!fFileViewer) return;
    pnlManualLoad->hide();
    ImageLogo->hide();
    // Must come before the time is noted, or writing the local copy would itself look like a
    // change made by someone else.
    if (fFile) fFile->Retrieve(false, QString());
    if (QFileInfo(fFilePath).isFile()) {
        fFileLastWriteTimes.insert(fFilePath, LastWriteText(fFilePath));
        // The watcher's callback holds a guarded pointer, which becomes null when the control is
        // destroyed, so a late notification finds nothing to call.
        const QPointer<TFileView> self(this);
        // Watches the folder that holds the file, without its subfolders. The assignment replaces
        // the watcher of the previous load.
        fWFS = TRef<IFileSystemNotifier>(new TWFS(
            QFileInfo(fFilePath).absolutePath(), SWatchFilter, false, false,
            [self](IFileSystemNotifier*, const TInfoCallback& AInfo) {
                if (self) self->OnFileChangedCallback(AInfo);
            },
            nullptr));
    }
    if (!fViewerInstance) {
        // The cache is keyed by library, not by file type, so two viewer records that name the
        // same library share one viewer.
        const QString library = fFileViewer->GetLibrary_();
        if (const auto cached = fViewerInstances.constFind(library); cached != fViewerInstances.constEnd()) {
            fViewerInstance = *cached;
            fViewerInstance->Show();
        } else {
            ShareOpenGLContexts();
            TRef<IFileViewer> viewer = TRef<IFileViewer>::Adopt(fFileViewer->CreateViewer(this));
            if (!viewer) {
                const QString suffix = QFileInfo(fFilePath).suffix();
                // Thrown before anything is put in the cache, so the next load tries to create the
                // viewer again. For "plan.xyz" the message ends in ".xyz".
                throw Exception(Format(SFailedToCreate, suffix.isEmpty() ? QString() : u'.' + suffix));
            }
            viewer->Show();
            fViewerInstances.insert(library, viewer);
            fViewerInstance = viewer;
            // Theme, content callback and zoom mode are optional interfaces and are set once, at
            // creation. A viewer taken from the cache already has them, and SetZoomMode keeps the
            // hidden ones up to date.
            if (const TRef<IFileViewerTheme> theme = PluginSupports<IFileViewerTheme>(viewer.get()))
                theme->SetTheme(TStyleUtils::IsThemeLight ? QStringLiteral("Light") : QStringLiteral("Dark"));
            if (const TRef<IFileViewerContent> content = PluginSupports<IFileViewerContent>(viewer.get()))
                content->SetContentCallback(this);
            if (const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get()))
                control->SetZoomMode(fZoomMode);
        }
        // A viewer that has just become current has no valid bounds yet, or those from before the
        // control was resized. The null event asks for placing alone.
        resizeEvent(nullptr);
    }
    if (fViewerInstance) {
        // Sent on each load, because SetShowToolbar reaches just the current viewer; one that was
        // hidden meanwhile would still have the old setting.
        Call(SSetToolbar, {TVariant(fShowToolbar)});
        fViewerInstance->Open(fFilePath);
    }
    // Clear takes the control off the list, so a load puts it back where EnablePreview can find
    // it.
    if (!Controls().contains(this)) Controls().append(this);
}

void TFileView::SetFile(TDocumentFile* AFile) {
    fFile = AFile;
    if (!AFile || AFile->GetIsFolder()) {
        Clear();
        return;
    }
    // The content must be local before SetFilePath runs, since that measures the file's size to
    // choose between loading and showing the button.
    AFile->Retrieve(false, QString());
    SetFilePath(AFile->Path());
}

void TFileView::SetSource(const TVariant& AValue) {
    TUIView* view = nullptr;
    // The former source is told to stop before the new one is stored; otherwise it would go on
    // setting files in a view that now follows something else.
    if (TUIView::VariantIsObject(fSource, view))
        if (auto* source = dynamic_cast<IFileSource*>(view->Implementation())) source->UnregisterTarget(this);
    fSource = AValue;
    if (AValue.IsEmpty() || AValue.IsNull()) return SetFile(nullptr);
    if (auto* file = TUIView::VariantAsObject<TDocumentFile>(AValue)) return SetFile(file);
    if (TUIView::VariantIsObject(AValue, view))
        if (auto* source = dynamic_cast<IFileSource*>(view->Implementation())) {
            // Nothing is loaded here: from now on the source drives the view through SetFile.
            source->RegisterTarget(this);
            return;
        }
    if (AValue.IsString()) return SetFilePath(V2Str(AValue));
    throw Exception(SFileViewSource);
}

// Empties the view but keeps it usable: the viewer is hidden and stays in fViewerInstances, so the
// next file for the same library gets it back. The viewer record and fFile are left as they are;
// callers that need them changed do so themselves.
void TFileView::Clear() {
    const auto quietly = [](const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the view is emptied whatever fails
        }
    };
    // Stopped first, so that the steps below do not run against new notifications.
    if (fWFS) quietly([this] { fWFS->Stop(); });
    pnlManualLoad->hide();
    ImageLogo->show();
    quietly([this] { Controls().removeAll(this); });
    fFileLastWriteTimes.clear();
    if (fViewerInstance) {
        // Opening an empty path lets go of the current file before the viewer is hidden, since the
        // viewer itself lives on in the cache.
        fViewerInstance->Open(QString());
        fViewerInstance->Hide();
    }
    fViewerInstance = nullptr;
    fFilePath.clear();
}

void TFileView::RefreshView() {
    // Both are saved first because Clear empties the path, and the path has to be empty:
    // SetFilePath returns early when it is given the one it already has.
    TDocumentFile* file = fFile;
    const QString path = fFilePath;
    fFile = nullptr;
    fFilePath.clear();
    Clear();
    if (file)
        SetFile(file);
    else
        SetFilePath(path);
}

// ---------------------------------------------------------------------------------------------
// Change detection

void TFileView::OnFileChangedCallback(const TInfoCallback& AInfo) {
    // The counter keeps a notification that arrives while another is being handled from entering
    // again; the guard below lowers it on each way out.
    if (fDestroying || fOnFileChangedCallbackLock > 0) return;
    ++fOnFileChangedCallbackLock;
    const TScopeGuard unlock([this] { --fOnFileChangedCallbackLock; });
    if (!GetEnablePreview() || (AInfo.Action != 1 && AInfo.Action != 3 && AInfo.Action != 5)) return;
    const auto stored = fFileLastWriteTimes.constFind(fFilePath);
    // One save can raise several notifications, so nothing more is checked once the bar is up. A
    // file that is gone, or whose time was never stored, gives nothing to compare.
    if (pnlReloadFile->isVisible() || !QFileInfo(fFilePath).isFile() || stored == fFileLastWriteTimes.constEnd())
        return;
    // The watcher reports the whole folder, so a neighbouring file also leads here. The time
    // decides: with "1700000000000" stored, a reading of "1700000002500" shows the bar and an
    // equal one does not.
    if (LastWriteText(fFilePath) == *stored) return;
    lblReloadFile->setText(Format(UIResources::Text(TUIText::FileSIsChanged), QFileInfo(fFilePath).fileName()));
    pnlReloadFile->show();
}

void TFileView::btnReloadFileClick() {
    pnlReloadFile->hide();
    if (!GetEnablePreview()) return;
    // The viewer lets go of the old content before the same path is opened again. InternalLoadFile
    // then stores the new time, so the next change is measured against the version now shown.
    if (fViewerInstance) fViewerInstance->Open(QString());
    InternalLoadFile();
}

// ---------------------------------------------------------------------------------------------
// Calls, toolbar and zoom

TVariant TFileView::Call(const QString& AMethod, const std::vector<TVariant>& AArguments) {
    TVariant result;
    // Without a viewer the call is dropped silently and the result stays unassigned, which lets
    // SetShowToolbar be used before a file is loaded.
    if (!fViewerInstance) return result;
    std::vector<TVariant> arguments;
    arguments.reserve(AArguments.size());
    for (const TVariant& argument : AArguments)
        arguments.push_back(CheckArgType(argument));
    QString error;
    // An empty argument list is passed as a null pointer with a count of 0. A false answer means
    // the viewer refused, and its text becomes the exception.
    if (!fViewerInstance->Call(result, AMethod, arguments.empty() ? nullptr : arguments.data(),
                               int32_t(arguments.size()), error))
        throw Exception(error);
    return result;
}

void TFileView::SetShowToolbar(bool AValue) {
    if (AValue == fShowToolbar) return;
    // The value is stored before the call, so it also holds for viewers that become current later.
    fShowToolbar = AValue;
    Call(SSetToolbar, {TVariant(AValue)});
}

void TFileView::SetZoomMode(uint8_t AMode) {
    fZoomMode = AMode;
    // Goes through the cached viewers, hidden ones included, because a cached viewer is not given
    // the zoom mode again when it is shown.
    for (const TRef<IFileViewer>& viewer : std::as_const(fViewerInstances))
        if (const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get()))
            control->SetZoomMode(AMode);
}

TRef<IFileViewerControl> TFileView::GetControl() const {
    return PluginSupports<IFileViewerControl>(fViewerInstance.get());
}

// ---------------------------------------------------------------------------------------------
// Content requests and errors

void* TFileView::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewerContentCallback>(this, AIID);
}

bool TFileView::ParseContentRequest(const QString& APath, TContentRequest& ARequest) {
    // Takes the path without query and fragment and with percent escapes decoded, so an encoded
    // ".." is seen as such by the check of the pieces below.
    const QString path = QUrl(APath).path();
    const QString lower = path.toLower();
    const bool app = lower.contains(u"/app/"), web = lower.contains(u"/web/"), module = lower.contains(u"/module/");
    if (!app && !web && !module) return false;
    // Markers are matched without regard to case. Example: "/app/Sales.Orders/img/a.png" gives the
    // app "Sales.Orders", the class "Orders", the folder "Sales/Orders" and the file "img/a.png";
    // "/web/Shop/index.html" gives the app "WEB.Shop" and the class "Shop".
    const QString marker = app ? QStringLiteral("/app/") : web ? QStringLiteral("/web/") : QStringLiteral("/module/");
    QString rest = path;
    rest.remove(lower.indexOf(marker), marker.size());
    const QStringList pieces = rest.split(u'/');
    ARequest = {};
    ARequest.Module = module;
    ARequest.App = web ? QStringLiteral("WEB") : QString();
    if (!pieces.isEmpty() && !pieces[0].isEmpty()) ARequest.App = (web ? QStringLiteral("WEB.") : QString()) + pieces[0];
    // An app or module request must name its target; a web request without a name stands for the
    // app "WEB".
    if (ARequest.App.isEmpty()) return false;
    ARequest.AppClass = ARequest.App.section(u'.', -1);
    QStringList file;
    // Empty pieces from doubled or trailing slashes are dropped, while a "." or ".." refuses the
    // whole request. No file at all is valid: the script then asks the app's class or takes
    // index.html.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (pieces[i] == u"." || pieces[i] == u"..") return false;
        if (!pieces[i].isEmpty()) file << pieces[i];
    }
    ARequest.File = file.join(u'/');
    QString folder = ARequest.App;
    folder.replace(u'.', u'/');
    // Characters that cannot stand in a Windows file name become underscores in the folder alone;
    // App keeps its name for the permission check and the module import.
    for (QChar& c : folder)
        if (c.unicode() < 32 || QStringView(u"\"*:<>?|").contains(c)) c = u'_';
    folder = folder.trimmed();
    const QString root = module ? Environment().fSystemRootDir + QStringLiteral("node_modules") : Environment().fAppsRootDirNoTrailingDelimiter;
    try {
        // The folder must resolve below its root, and the file below that folder. The second
        // result is not kept: the call is there for the exception, which refuses the request.
        ARequest.AppFolder = TPathHelper::ResolveUnderRoot(root, folder) + u'/';
        if (!ARequest.File.isEmpty()) TPathHelper::ResolveUnderRoot(ARequest.AppFolder, ARequest.File);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TFileView::AppReadable(const QString& AApp) const {
    // The view's own app needs no question to the server, and so works without a session too.
    if (!fOwnerApp.isEmpty() && AApp.compare(fOwnerApp, Qt::CaseInsensitive) == 0) return true;
    if (!fClient || !fClient->Session()) return false;
    // The server lists only the apps the user may read.
    TRef<TApplications> apps(new TApplications(fClient->Session()));
    // The list is fetched anew for each request that gets here, so a right given or withdrawn
    // takes effect with the next one.
    apps->Open();
    return apps->GetByName(AApp) != nullptr;
}

void TFileView::CompleteFailed(IFileViewerContentCallbackDeferral* ADeferral) noexcept {
    if (ADeferral) ADeferral->Complete(QString(), nullptr);
}

void TFileView::GetContent(const QString& APath, IFileViewerContentCallbackDeferral* ADeferral) noexcept {
    // Every request is answered: a null path and no content for one that is not served.
    const TRef<IFileViewerContentCallbackDeferral> deferral(ADeferral);
    try {
        TContentRequest request;
        if (!ParseContentRequest(APath, request) || !fClient || !AppReadable(request.App))
            return CompleteFailed(ADeferral);
        // For the app "WEB.Shop" the name ends in "__viewer.WEB.Shop.js". It names the script and
        // is also its fifth value. One arg call fills in all five, so a "%1" inside a folder name
        // is not taken for a placeholder.
        const QString name = Environment().fAppsRootDir + QStringLiteral("__viewer.") + request.App + QStringLiteral(".js");
        const QString script = QString::fromUtf8(SContentScript)
                                   .arg(ScriptLiteral(request.AppFolder), ScriptLiteral(request.App),
                                        ScriptLiteral(request.AppClass), ScriptLiteral(request.File),
                                        ScriptLiteral(name));
        // The answer may come after this method has returned, so both callbacks hold a reference
        // to the deferral. They do not capture the control, which may be gone by then.
        fClient->JSEval<QString>(
            script, name,
            [deferral](const QString& AFile) {
                // The script answers with an empty path when it finds nothing; that and a file
                // that cannot be opened both end as a failed request. The stream belongs to this
                // callback and is closed when it returns, so it is valid just during Complete.
                std::unique_ptr<TFileStream> stream;
                try {
                    if (!AFile.isEmpty()) stream = std::make_unique<TFileStream>(AFile, fmOpenRead | fmShareDenyNone);
                } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): answered as failed below
                }
                if (stream)
                    deferral->Complete(AFile, stream.get());
                else
                    deferral->Complete(QString(), nullptr);
            },
            [deferral](TErrorData*) { deferral->Complete(QString(), nullptr); });
    } catch (const std::exception&) {
        CompleteFailed(ADeferral);
    }
}

void TFileView::OnError(int32_t ACode, const QString& AText) noexcept {
    // Errors of the viewer go to the session's client; without one they are dropped. The method is
    // noexcept, so an exception leaving it would end the program.
    if (!fClient) return;
    try {
        fClient->Error(ACode, AText, TVariant(), 5);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): nothing crosses back into the viewer
    }
}

// ---------------------------------------------------------------------------------------------
// Text finding

TRef<ITextFinder> TFileView::ViewerInstanceTextFinder() const {
    // Asked anew on each use and not stored, because the current viewer changes with the file. A
    // viewer without text search gives a null finder, which the methods below treat as "off",
    // empty or nothing to do.
    const TRef<IFileViewerText> text = PluginSupports<IFileViewerText>(fViewerInstance.get());
    return text ? text->TextFinder() : TRef<ITextFinder>();
}

bool TFileView::MatchCase() {
    const TRef<ITextFinder> finder = ViewerInstanceTextFinder();
    return finder && finder->MatchCase();
}

void TFileView::SetMatchCase(bool AValue) {
    if (const TRef<ITextFinder> finder = ViewerInstanceTextFinder()) finder->SetMatchCase(AValue);
}

bool TFileView::WholeWord() {
    const TRef<ITextFinder> finder = ViewerInstanceTextFinder();
    return finder && finder->WholeWord();
}

void TFileView::SetWholeWord(bool AValue) {
    if (const TRef<ITextFinder> finder = ViewerInstanceTextFinder()) finder->SetWholeWord(AValue);
}

QString TFileView::FindText() {
    const TRef<ITextFinder> finder = ViewerInstanceTextFinder();
    return finder ? finder->FindText() : QString();
}

// The argument is ignored: the text comes from the viewer's finder. If that is empty, the dialog
// opens to ask for one and the result is false, as nothing has been searched yet.
bool TFileView::FindNext(const QString&) {
    const TRef<ITextFinder> finder = ViewerInstanceTextFinder();
    if (!finder) return false;
    const QString text = finder->FindText();
    if (text.isEmpty()) {
        ShowFindTextDialog(this, finder.get());
        return false;
    }
    return finder->FindNext(text);
}

bool TFileView::FindPrev(const QString&) {
    const TRef<ITextFinder> finder = ViewerInstanceTextFinder();
    if (!finder) return false;
    const QString text = finder->FindText();
    if (text.isEmpty()) {
        ShowFindTextDialog(this, finder.get());
        return false;
    }
    return finder->FindPrev(text);
}

void TFileView::FindClose() {
    if (const TRef<ITextFinder> finder = ViewerInstanceTextFinder()) finder->FindClose();
}

// ---------------------------------------------------------------------------------------------
// Geometry, focus and painting

void TFileView::resizeEvent(QResizeEvent* AEvent) {
    // InternalLoadFile passes null to place the viewer without a real resize, and the base class
    // must not see that. With a border, a control of 200 by 100 gives the viewer 198 by 98 at (1,
    // 1).
    if (AEvent) TVisualControl::resizeEvent(AEvent);
    if (!fViewerInstance) return;
    if (ShowBorder())
        fViewerInstance->SetBounds(1, 1, width() - 2, height() - 2);
    else
        fViewerInstance->SetBounds(0, 0, width(), height());
}

void TFileView::SetFocus() {
    // The control takes the focus first and then passes it on, so it ends up in the viewer when
    // there is one.
    setFocus();
    if (fViewerInstance) fViewerInstance->SetFocus();
}

void TFileView::paintEvent(QPaintEvent* AEvent) {
    TVisualControl::paintEvent(AEvent);
    if (!IsDesignMode()) return;
    QPainter painter(this);
    DrawCenteredText(painter, rect(), QStringLiteral("File View"));
}

#include "moc_UI.FileView.cpp"
