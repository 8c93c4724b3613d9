// The IDE window: its parts, its tabs, opening files, the app operations, the keys and the
// settings. The debugger's parts are in the family sources.
#include "desktop/ui/ide/UI.js.ide.window.h"
#include "desktop/ui/ide/UI.js.ide.activation.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Common/Common.Environment.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TIDEWindow"), [](TVisualControl*) {});
    return true;
}();

QString ReadUtf8(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

bool IsTemporary(const QString& APath) {
    return APath.startsWith(QLatin1String("~tmp"));
}

// The first file of the list or its folders whose local path is the path, ignoring case.
TDocumentFile* FileByPath(TDocumentFiles* AFiles, const QString& APath) {
    if (!AFiles) return nullptr;
    for (TDocumentFile* file : AFiles->AllFiles())
        if (file->Path().compare(APath, Qt::CaseInsensitive) == 0) return file;
    return nullptr;
}

// The child fills the parent without margins.
void FillWith(QWidget* AParent, QWidget* AChild) {
    auto* layout = new QVBoxLayout(AParent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AChild);
}

TUINavigation* NavigationOf(TYRClient* AClient) {
    if (!AClient) return nullptr;
    TUIManager* manager = AClient->GetUIManager();
    return manager ? manager->Navigation() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The link the tasks share

TIDEDebuggerLink::TIDEDebuggerLink() : _requests(new TDebuggerRequests()), fGate(new QObject()) {}

TIDEDebuggerLink::~TIDEDebuggerLink() {
    if (TMainThread::IsMainThread())
        delete fGate;
    else
        fGate->deleteLater();
}

bool TIDEDebuggerLink::Sync(const std::function<void()>& AWork) {
    if (!fAlive.load()) return false;
    bool ran = false;
    const auto work = [&] {
        if (!fAlive.load()) return;
        ran = true;
        try {
            AWork();
        } catch (const std::exception&) {
            // A failed hand-over leaves the calling task as it was.
        }
    };
    if (TMainThread::IsMainThread())
        work();
    else
        QMetaObject::invokeMethod(fGate, work, Qt::BlockingQueuedConnection);
    return ran;
}

void TIDEDebuggerLink::Post(std::function<void()> AWork) {
    QMetaObject::invokeMethod(
        fGate,
        [this, work = std::move(AWork)] {
            if (!fAlive.load()) return;
            try {
                work();
            } catch (const std::exception&) {
            }
        },
        Qt::QueuedConnection);
}

void TIDEDebuggerLink::RunWaiting() {
    QCoreApplication::sendPostedEvents(fGate, QEvent::MetaCall);
}

TRef<IWebSocketClient> TIDEDebuggerLink::WebClient() {
    const std::lock_guard lock(fLock);
    return _webClient;
}

TRef<IWebSocketClient> TIDEDebuggerLink::WebClientWorker() {
    const std::lock_guard lock(fLock);
    return _webClientWorker;
}

void TIDEDebuggerLink::SetWebClient(TRef<IWebSocketClient> AValue) {
    const std::lock_guard lock(fLock);
    _webClient = std::move(AValue);
}

void TIDEDebuggerLink::SetWebClientWorker(TRef<IWebSocketClient> AValue) {
    const std::lock_guard lock(fLock);
    _webClientWorker = std::move(AValue);
}

TRef<IWebSocketClient> TIDEDebuggerLink::TakeWebClient() {
    const std::lock_guard lock(fLock);
    return std::exchange(_webClient, nullptr);
}

TRef<IWebSocketClient> TIDEDebuggerLink::TakeWebClientWorker() {
    const std::lock_guard lock(fLock);
    return std::exchange(_webClientWorker, nullptr);
}

void TIDEDebuggerLink::ClearWebClient(const TRef<IWebSocketClient>& AClient) {
    const std::lock_guard lock(fLock);
    if (_webClient == AClient) _webClient = nullptr;
    if (_webClientWorker == AClient) _webClientWorker = nullptr;
}

bool TIDEDebuggerLink::IsConnected(const TRef<IWebSocketClient>& AClient) {
    return AClient && AClient->Connected();
}

bool TIDEDebuggerLink::Send(const TRef<IWebSocketClient>& AClient, const QString& AText) {
    if (!IsConnected(AClient)) return false;
    try {
        AClient->WriteText(AText);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TWatchTreeNode::TWatchTreeNode(TWatchExpression* AEntry) : Entry(AEntry) {}

// ---------------------------------------------------------------------------------------------
// Creation

const QString TIDEWindow::kTargetId = QStringLiteral("3d7e01a6-5c4f-4e8a-9b21-6f0c2d9e7a13");

TIDEWindow::TIDEWindow(QWidget* AOwner) : TIDEWindow(AOwner, TJavaScriptEditor::HasLayoutSwitch()) {}

TIDEWindow::TIDEWindow(QWidget* AOwner, bool AIsOnlyLayoutDesigner)
    : TVisualControl(AOwner), fLink(std::make_shared<TIDEDebuggerLink>()), _paused_stack(new TCallStack()),
      _watches(new TWatchExpressions()), _breakpoints(new TBreakPoints()),
      _isOnlyLayoutDesigner(AIsOnlyLayoutDesigner) {
    Build();
    PanelBottom_->hide();
    SplitterBottom_->handle(1)->hide();
    if (_isOnlyLayoutDesigner) _MainPageControl->SetHideTabs(true);
    qApp->installEventFilter(this);
}

TIDEWindow::~TIDEWindow() {
    qApp->removeEventFilter(this);
    try {
        DebugStop(false);
    } catch (const std::exception&) {
    }
    fLink->_requests->Clear();
    fLink->fAlive = false;
    _MainPageControl->OnChange = nullptr;
    // The tabs go first: their editors read the breakpoint list.
    while (_MainPageControl->PageCount() > 0)
        delete _MainPageControl->Pages(_MainPageControl->PageCount() - 1);
    WatchTreeView_->clear();
    delete _paused_stack;
    delete _breakpoints;
    delete _watches;
}

void TIDEWindow::Build() {
    LayoutRoot = new TVisualPanel(this);
    LayoutRoot->setObjectName(QStringLiteral("LayoutRoot"));
    FillWith(this, LayoutRoot);
    SplitterBottom_ = new QSplitter(Qt::Vertical, LayoutRoot);
    SplitterBottom_->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom_->setChildrenCollapsible(false);
    FillWith(LayoutRoot, SplitterBottom_);
    _MainPageControl = new TPageControlEx(SplitterBottom_);
    _MainPageControl->setObjectName(QStringLiteral("_MainPageControl"));
    _MainPageControl->SetShowCloseButton(true);
    _MainPageControl->OnChange = [this](QObject*) { MainPageControl_OnChange(); };
    SplitterBottom_->addWidget(_MainPageControl);
    PanelBottom_ = new TVisualPanel(SplitterBottom_);
    PanelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    SplitterBottom_->addWidget(PanelBottom_);
    SplitterBottom_->setStretchFactor(0, 1);
    SplitterBottom_->setStretchFactor(1, 0);
    Splitter2 = new QSplitter(Qt::Horizontal, PanelBottom_);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    FillWith(PanelBottom_, Splitter2);

    CallStackTreeView_ = new QTreeWidget(Splitter2);
    CallStackTreeView_->setObjectName(QStringLiteral("CallStackTreeView"));
    CallStackTreeView_->setHeaderHidden(true);
    CallStackTreeView_->setRootIsDecorated(false);
    CallStackTreeView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CallStackTreeView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    CallStackTreeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(CallStackTreeView_, &QTreeWidget::itemDoubleClicked, this, [this] { CallStackTreeViewDblClick(); });
    Splitter2->addWidget(CallStackTreeView_);

    WatchTreeView_ = new QTreeWidget(Splitter2);
    WatchTreeView_->setObjectName(QStringLiteral("WatchTreeView"));
    WatchTreeView_->setHeaderHidden(true);
    WatchTreeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WatchTreeView_->setContextMenuPolicy(Qt::CustomContextMenu);
    WatchTreeView_->installEventFilter(this);
    WatchTreeView_->viewport()->installEventFilter(this);
    connect(WatchTreeView_, &QTreeWidget::itemExpanded, this, &TIDEWindow::WatchTree_ItemExpanded);
    connect(WatchTreeView_, &QTreeWidget::itemCollapsed, this, &TIDEWindow::WatchTree_ItemCollapsed);
    connect(WatchTreeView_, &QTreeWidget::itemChanged, this, &TIDEWindow::WatchTree_ItemChanged);
    connect(WatchTreeView_, &QWidget::customContextMenuRequested, this, &TIDEWindow::PopupMenu_WatchPopup);
    connect(WatchTreeView_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { WatchEditDone(); });
    Splitter2->addWidget(WatchTreeView_);
    Splitter2->setStretchFactor(1, 1);

    PopupMenu_Watch_ = new QMenu(this);
    PopupMenu_Watch_->setObjectName(QStringLiteral("PopupMenu_Watch"));
    const auto item = [this](const QString& ACaption, const char* AName, void (TIDEWindow::*AMethod)()) {
        QAction* action = PopupMenu_Watch_->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, AMethod);
    };
    item(QStringLiteral("&Add Watch"), "Watch_Add", &TIDEWindow::WatchAdd);
    item(QStringLiteral("&Edit Watch"), "Watch_Edit", &TIDEWindow::WatchEdit);
    item(QStringLiteral("&Delete Watch"), "Watch_Delete", &TIDEWindow::WatchDelete);
    PopupMenu_Watch_->addSeparator();
    item(QStringLiteral("Cut"), "Watch_Cut", &TIDEWindow::WatchCut);
    item(QStringLiteral("Copy"), "Watch_Copy", &TIDEWindow::WatchCopy);
    item(QStringLiteral("Copy Value"), "Watch_CopyValue", &TIDEWindow::WatchCopyValue);
    item(QStringLiteral("Paste"), "Watch_Paste", &TIDEWindow::WatchPaste);

    Timer_BringToFront = new QTimer(this);
    Timer_BringToFront->setObjectName(QStringLiteral("Timer_BringToFront"));
    Timer_BringToFront->setSingleShot(true);
    Timer_BringToFront->setInterval(250);
    connect(Timer_BringToFront, &QTimer::timeout, this, &TIDEWindow::Timer_BringToFrontTimer);
}

void TIDEWindow::SetDebuggerEndpoint(const QString& AHost, uint16_t APort) {
    fDebuggerHost = AHost;
    fDebuggerPort = APort;
}

TSettings* TIDEWindow::Settings() {
    return ::Settings()->GetSettings(QStringLiteral("DebuggerWindow"));
}

int TIDEWindow::DefaultBottomHeight() const {
    return int(std::lround(150 * ScaleFactor()));
}

int TIDEWindow::DefaultCallStackWidth() const {
    return int(std::lround(500 * ScaleFactor()));
}

// ---------------------------------------------------------------------------------------------
// Queries

bool TIDEWindow::IsDebugging() {
    return TIDEDebuggerLink::IsConnected(fLink->WebClient());
}

bool TIDEWindow::IsModified() {
    TJavaScriptEditor* editor = ActiveEditor();
    return editor && editor->GetIsModified();
}

TJavaScriptEditor* TIDEWindow::ActiveEditor() const {
    QWidget* page = _MainPageControl->ActivePage();
    return page ? page->findChild<TJavaScriptEditor*>(QStringLiteral("Editor"), Qt::FindDirectChildrenOnly) : nullptr;
}

TApplication* TIDEWindow::ActiveApplication() const {
    TJavaScriptEditor* editor = ActiveEditor();
    return editor ? editor->GetApp() : nullptr;
}

TDocumentFile* TIDEWindow::ActiveFile() const {
    TJavaScriptEditor* editor = ActiveEditor();
    return editor ? editor->GetFile() : nullptr;
}

int32_t TIDEWindow::EditorCount() const {
    return _MainPageControl->PageCount();
}

TJavaScriptEditor* TIDEWindow::EditorByIndex(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= EditorCount()) return nullptr;
    return _MainPageControl->Pages(AIndex)->findChild<TJavaScriptEditor*>(QStringLiteral("Editor"),
                                                                          Qt::FindDirectChildrenOnly);
}

TJavaScriptEditor* TIDEWindow::FindEditor(const std::function<bool(TJavaScriptEditor*)>& APredicate) const {
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i); editor && APredicate(editor)) return editor;
    return nullptr;
}

TJavaScriptEditor* TIDEWindow::EditorById(int32_t AId) const {
    return FindEditor([&](TJavaScriptEditor* AEditor) { return AEditor->GetScriptId() == AId; });
}

TJavaScriptEditor* TIDEWindow::EditorByPath(const QString& APath) const {
    return FindEditor(
        [&](TJavaScriptEditor* AEditor) { return AEditor->GetScriptPath().compare(APath, Qt::CaseInsensitive) == 0; });
}

TJavaScriptEditor* TIDEWindow::EditorByUrl(const QString& AUrl) const {
    return FindEditor(
        [&](TJavaScriptEditor* AEditor) { return AEditor->GetScriptUrl().compare(AUrl, Qt::CaseInsensitive) == 0; });
}

// ---------------------------------------------------------------------------------------------
// Tabs

TJavaScriptEditor* TIDEWindow::AddEditor(const QString& ACaption) {
    auto* sheet = new TTabSheetEx(_MainPageControl);
    sheet->SetCaption(ACaption);
    auto* editor = new TJavaScriptEditor(sheet, _isOnlyLayoutDesigner);
    editor->setObjectName(QStringLiteral("Editor"));
    FillWith(sheet, editor);
    editor->Editor()->setMarginWidth(0, int(std::lround(QFontMetrics(font()).horizontalAdvance(QStringLiteral("999")) * 1.3)));
    editor->OnToggleBreakpoint = [this](QObject*) { ToggleBreakpoint(); };
    editor->OnKeyDown = [this](QObject* ASender, QKeyEvent* AEvent) { Editor_OnKeyDown(ASender, AEvent); };
    editor->SetBreakpoints(_breakpoints);
    editor->SetClient(_client);
    editor->SetIcons(_icons);
    editor->SetIsDebugging(IsDebugging());
    return editor;
}

TTabSheetEx* TIDEWindow::SheetOf(TJavaScriptEditor* AEditor) const {
    return AEditor ? qobject_cast<TTabSheetEx*>(AEditor->parentWidget()) : nullptr;
}

void TIDEWindow::ActivateEditor(TJavaScriptEditor* AEditor) {
    if (TTabSheetEx* sheet = SheetOf(AEditor)) _MainPageControl->SetActivePage(sheet);
}

QString TIDEWindow::GetCaption(const QString& APath, const QString& AUrl, int32_t AScriptId) const {
    QString caption;
    const QString root = Environment().fAppsRootDir;
    if (!APath.isEmpty()) {
        caption = APath;
        if (!root.isEmpty()) caption.remove(root, Qt::CaseInsensitive);
    } else if (!AUrl.isEmpty()) {
        caption = SmartUrlToFilePath(AUrl);
        if (!root.isEmpty()) caption.remove(root, Qt::CaseInsensitive);
    } else {
        caption = QStringLiteral("~tmp%1.js").arg(AScriptId);
    }
    caption.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return caption;
}

QString TIDEWindow::GetRelativePath(const QString& APath) {
    const QFileInfo info(QString(APath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return info.dir().dirName() + QLatin1Char('/') + info.fileName();
}

bool TIDEWindow::IsScriptTextFile(const QString& APath) {
    if (APath.isEmpty()) return false;
    QFile file(APath);
    if (!QFileInfo(APath).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray marker(TQuorvaneJS::kEncryptedMarker);
    QByteArray head = file.read(marker.size() + 3);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    return !head.startsWith(marker);
}

TJavaScriptEditor* TIDEWindow::GetEditor(int32_t AScriptId, const QString& APath, const QString& AUrl,
                                         const QString& ASource) {
    TJavaScriptEditor* editor = nullptr;
    if (!APath.isEmpty()) editor = EditorByPath(APath);
    if (!editor && !AUrl.isEmpty()) editor = EditorByUrl(AUrl);
    if (!editor && AScriptId >= 0) editor = EditorById(AScriptId);
    if (!editor) {
        if (ASource.isEmpty() && AUrl.isEmpty() && APath.isEmpty()) return nullptr;
        editor = AddEditor(GetCaption(APath, AUrl, AScriptId));
    }
    if (AScriptId >= 0) editor->SetScriptId(AScriptId);
    // A path or URL that differs in letter case only names the tab's own file: on a file system
    // that tells case apart, the other spelling would name no file.
    if (!APath.isEmpty()) {
        if (editor->GetScriptPath().compare(APath, Qt::CaseInsensitive) != 0) editor->SetScriptPath(APath);
    } else if (!AUrl.isEmpty()) {
        if (editor->GetScriptUrl().compare(AUrl, Qt::CaseInsensitive) != 0) editor->SetScriptUrl(AUrl);
    }
    if (editor->GetIsEmpty()) {
        if (!ASource.isEmpty()) {
            editor->SetScript(ASource);
        } else if (IsScriptTextFile(APath)) {
            editor->SetScript(ReadUtf8(APath));
        } else if (!AUrl.isEmpty()) {
            const QString path = SmartUrlToFilePath(AUrl);
            if (path != AUrl && IsScriptTextFile(path)) editor->SetScript(ReadUtf8(path));
        }
        editor->Invalidate();
    }
    if ((!editor->GetApp() || !editor->GetFile()) && !IsTemporary(editor->GetScriptPath())) FindEditorApp(editor);
    return editor;
}

void TIDEWindow::FindEditorApp(TJavaScriptEditor* AEditor) {
    TUINavigation* navigation = NavigationOf(_client);
    if (!navigation || !navigation->Source()) return;
    const QString scriptPath = AEditor->GetScriptPath();
    if (scriptPath.isEmpty()) return;
    TApplications* apps = navigation->Source();
    TApplication* found = nullptr;
    qsizetype foundLength = 0;
    for (int32_t i = 0; i < apps->Count(); ++i) {
        TApplication* app = apps->Get(i);
        const QString folder = app->FilesCacheDir();
        if (folder.isEmpty() || !scriptPath.startsWith(folder, Qt::CaseInsensitive)) continue;
        if (found && folder.size() <= foundLength) continue;
        found = app;
        foundLength = folder.size();
    }
    if (!found) return;
    AEditor->SetApp(found);
    TDocumentFile* file = FileByPath(found->OpenedFiles(), scriptPath);
    if (!file) {
        if (TUINavigationNode* appNode = navigation->FindApp(found->GetName()))
            if (TUINavigationNode* node = appNode->FindFile(scriptPath)) file = node->File();
    }
    if (file) AEditor->SetFile(file);
}

void TIDEWindow::CloseActiveEditor() {
    _MainPageControl->CloseActivePage();
}

void TIDEWindow::CloseTemporaryEditors() {
    for (int32_t i = EditorCount() - 1; i >= 0; --i) {
        TJavaScriptEditor* editor = EditorByIndex(i);
        if (!editor) continue;
        if (editor->GetScriptUrl().isEmpty() || !QFileInfo(editor->GetScriptPath()).isFile())
            delete _MainPageControl->Pages(i);
    }
}

void TIDEWindow::UpdateEditorsDebuggerMode() {
    const bool debugging = IsDebugging();
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i)) editor->SetIsDebugging(debugging);
}

// ---------------------------------------------------------------------------------------------
// Opening

void TIDEWindow::SetSource(Tv8Object* AValue) {
    _source = AValue;
    if (auto* app = dynamic_cast<TApplication*>(AValue)) {
        if (TDocumentFile* main = app->Main()) SetFile(main, true);
    } else if (auto* file = dynamic_cast<TDocumentFile*>(AValue)) {
        SetFile(file, true);
        if (_isOnlyLayoutDesigner) {
            QWidget* form = QApplication::activeWindow();
            if (!form) form = window();
            auto* owner = dynamic_cast<TApplication*>(file->Owner());
            form->setWindowTitle(QStringLiteral("Design Layout: ") + (owner ? owner->GetName() : QString()) +
                                 QLatin1Char('/') + file->GetName());
        }
    } else if (auto* files = dynamic_cast<TDocumentFiles*>(AValue)) {
        for (int32_t i = 0; i < files->Count(); ++i)
            SetFile(files->Get(i), i == 0);
    }
}

void TIDEWindow::SetFile(TDocumentFile* AFile, bool AActivate) {
    if (!AFile || AFile->GetIsFolder()) return;
    _initializing = true;
    const TScopeGuard done([this] { _initializing = false; });
    AFile->Retrieve(false, QString());
    const QString path = AFile->Path();
    TJavaScriptEditor* editor = GetEditor(-1, path, QString(), ReadUtf8(path));
    if (!editor) return;
    editor->SetApp(dynamic_cast<TApplication*>(AFile->Owner()));
    editor->SetFile(AFile);
    if (!AActivate) return;
    ActivateEditor(editor);
    LoadBreakpoints(path, QString());
    editor->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// App operations

void TIDEWindow::Modify() {
    TApplication* app = ActiveApplication();
    if (!app) return;
    const TRef<TApplication> keep(app);
    app->CheckOut();
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i); editor && editor->GetApp() == app) editor->UpdateEditorState();
}

void TIDEWindow::Save() {
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i)) editor->Save();
    TApplication* app = ActiveApplication();
    if (!app) return;
    const TRef<TApplication> keep(app);
    app->Info_(QStringLiteral("Compiling..."), 5);
    app->Compile();
    app->Info_(QStringLiteral("-----------------Done-----------------"), 5);
}

void TIDEWindow::Revert() {
    TApplication* app = ActiveApplication();
    if (!app) return;
    const TRef<TApplication> keep(app);
    if (ShowMessage(QStringLiteral("Are you sure you want to revert app changes?"),
                    {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_WARNING, 1, QString()) != 0)
        return;
    app->UndoCheckOut();
    for (int32_t i = EditorCount() - 1; i >= 0; --i) {
        TJavaScriptEditor* editor = EditorByIndex(i);
        if (!editor || editor->GetApp() != app || !editor->GetFile()) continue;
        TDocumentFiles* files = app->OpenedFiles();
        TDocumentFile* file = files ? files->GetByName(editor->GetFile()->GetName(), true) : nullptr;
        if (!file) {
            delete _MainPageControl->Pages(i);
            continue;
        }
        file->Retrieve(false, QString());
        editor->SetFile(file);
        editor->SetScript(ReadUtf8(file->Path()));
    }
}

void TIDEWindow::Deploy() {
    Save();
    TApplication* app = ActiveApplication();
    if (!app) return;
    const TRef<TApplication> keep(app);
    app->CheckIn(-1, -1, QString());
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i); editor && editor->GetApp() == app) editor->UpdateEditorState();
}

void TIDEWindow::ReportError(const QString& AText) {
    if (!_client) return;
    const TErrorCallback callback = _client->GetErrorCallback();
    if (!callback) return;
    TErrorData error;
    error._kind = 2;
    error._error = reinterpret_cast<const char16_t*>(AText.utf16());
    error._line = -1;
    callback(&error);
}

// ---------------------------------------------------------------------------------------------
// Keys and focus

bool TIDEWindow::SwitchTabKey(const QKeyEvent* AEvent) {
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers() & ~Qt::KeypadModifier;
    const bool tab = AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab;
    if (!tab) return false;
    if (modifiers == Qt::ControlModifier && AEvent->key() == Qt::Key_Tab) {
        _MainPageControl->SelectNextPage(true, true);
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        _MainPageControl->SelectNextPage(false, true);
        return true;
    }
    return false;
}

void TIDEWindow::Editor_OnKeyDown(QObject*, QKeyEvent* AEvent) {
    if (SwitchTabKey(AEvent)) AEvent->accept();
}

bool TIDEWindow::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == WatchTreeView_ && AEvent->type() == QEvent::KeyPress)
        return WatchTreeKey(static_cast<QKeyEvent*>(AEvent));
    if (WatchTreeView_ && AWatched == WatchTreeView_->viewport() &&
        (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonRelease ||
         AEvent->type() == QEvent::MouseButtonDblClick))
        return WatchTreeMouse(AWatched, AEvent);
    if (AEvent->type() == QEvent::KeyPress) {
        // The key of a widget of this window only, so that another IDE window keeps its tabs.
        auto* widget = qobject_cast<QWidget*>(AWatched);
        if (widget && (widget == this || isAncestorOf(widget)) && SwitchTabKey(static_cast<QKeyEvent*>(AEvent)))
            return true;
    }
    return TVisualControl::eventFilter(AWatched, AEvent);
}

void TIDEWindow::MainPageControl_OnChange() {
    if (_initializing) return;
    TUINavigation* navigation = NavigationOf(_client);
    if (!navigation) return;
    TJavaScriptEditor* editor = ActiveEditor();
    if (!editor) return;
    if (TDocumentFile* file = editor->GetFile()) {
        if (TUINavigationNode* node = navigation->FindFile(file->Path())) node->Focus();
    } else if (TApplication* app = editor->GetApp()) {
        if (TUINavigationNode* node = navigation->FindApp(app->GetName())) node->Focus();
    }
}

void TIDEWindow::Timer_BringToFrontTimer() {
    Timer_BringToFront->stop();
    QWidget* top = window();
    // The window in front before the pause gets the foreground back when the program resumes.
    if (const uint32_t active = WindowActivation::ActiveWindow(); active && active != uint32_t(top->winId()))
        fWindowBeforePause = active;
    top->raise();
    top->activateWindow();
}
