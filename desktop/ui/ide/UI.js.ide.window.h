// The IDE window behind the script view class "IDEView": a row of script editor tabs, one per app
// file or per script the debugger shows, and below them the call stack and the watches while a
// debugger session is open. It opens, saves, compiles, checks out, reverts and deploys apps, and
// runs one debugger session over the DevTools protocol. Its own sources: the window, its tabs and
// the app operations here (UI.js.ide.window.cpp); the session (.Session.cpp), the paused state
// (.Pause.cpp), the breakpoints (.Breakpoints.cpp) and the watches (.Watches.cpp).
//
// Everything runs on the GUI thread but the connection loop with the start-up (one pool task), the
// sends of source and watch requests (short-lived pool tasks) and the connection's notifications;
// each of those hands its work to the GUI thread and waits for it, dropped once the window is gone.
#pragma once

#include "desktop/ui/ide/UI.js.ide.breakpoints.h"
#include "desktop/ui/ide/UI.js.ide.debugger.h"
#include "desktop/ui/ide/UI.js.v8.web.client.h"

#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.SysUtils.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QMenu;
class QSplitter;
class QTimer;
class QTreeWidgetItem;
class TApplication;
class TDocumentFile;
class TIconsImageList;
class TJavaScriptEditor;
class TPageControlEx;
class TSettings;
class TTabSheetEx;
class TVisualPanel;
class TYRClient;
class Tv8Object;

// What the window shares with its pool tasks and its connection's notifications: the request
// counter, the flags the tasks read, the connection references and the pending requests. It
// outlives the window while a task or a connection still holds it.
class TIDEDebuggerLink {
public:
    TIDEDebuggerLink();
    ~TIDEDebuggerLink();
    TIDEDebuggerLink(const TIDEDebuggerLink&) = delete;
    TIDEDebuggerLink& operator=(const TIDEDebuggerLink&) = delete;

    // The next request id.
    int32_t NextId() { return _counter.fetch_add(1) + 1; }
    // Runs the work on the GUI thread and waits for it; false, without running it, once the window
    // is gone. On the GUI thread it runs at once.
    bool Sync(const std::function<void()>& AWork);
    // Runs the work on the GUI thread later, unless the window is gone by then.
    void Post(std::function<void()> AWork);
    // On the GUI thread: runs the hand-overs waiting for it now, so that a connection's thread
    // that waits on one goes on (and sends what was written meanwhile).
    void RunWaiting();

    TRef<IWebSocketClient> WebClient();
    TRef<IWebSocketClient> WebClientWorker();
    void SetWebClient(TRef<IWebSocketClient> AValue);
    void SetWebClientWorker(TRef<IWebSocketClient> AValue);
    TRef<IWebSocketClient> TakeWebClient();
    TRef<IWebSocketClient> TakeWebClientWorker();
    // Empties both references when they hold the client.
    void ClearWebClient(const TRef<IWebSocketClient>& AClient);
    static bool IsConnected(const TRef<IWebSocketClient>& AClient);
    // Sends when the connection is connected; false otherwise or when the send failed.
    static bool Send(const TRef<IWebSocketClient>& AClient, const QString& AText);

    std::atomic<int32_t> _counter{100000};
    std::atomic<bool> _busy{false};
    std::atomic<bool> _stopped{true};
    // Cleared by the window's destructor, on the GUI thread.
    std::atomic<bool> fAlive{true};
    TRef<TDebuggerRequests> _requests;

private:
    QObject* fGate;
    std::mutex fLock;
    TRef<IWebSocketClient> _webClient;
    TRef<IWebSocketClient> _webClientWorker;
};

// A node of the watch tree: its entry, or none for the "..." placeholder.
class TWatchTreeNode : public QTreeWidgetItem {
public:
    explicit TWatchTreeNode(TWatchExpression* AEntry);
    TRef<TWatchExpression> Entry;
};

class TIDEWindow : public TVisualControl {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // The "layout" switch of the program's command line hides the tabs.
    explicit TIDEWindow(QWidget* AOwner = nullptr);
    TIDEWindow(QWidget* AOwner, bool AIsOnlyLayoutDesigner);
    ~TIDEWindow() override;

    TYRClient* yrClient() const { return _client; }
    void SetClient(TYRClient* AValue) { _client = AValue; }
    TIconsImageList* Icons() const { return _icons; }
    void SetIcons(TIconsImageList* AValue) { _icons = AValue; }
    Tv8Object* Source() const { return _source.get(); }
    bool ShowPrivateProperites() const { return _showPrivateProperites; }
    void SetShowPrivateProperites(bool AValue) { _showPrivateProperites = AValue; }
    // Where the debugger connects; "localhost" and 9222 unless changed.
    QString DebuggerHost() const { return fDebuggerHost; }
    uint16_t DebuggerPort() const { return fDebuggerPort; }
    void SetDebuggerEndpoint(const QString& AHost, uint16_t APort);
    // The WebSocket URL that the endpoint's list ("/json/list") names for the target; empty when
    // the endpoint gives none within the time. The endpoint hands it to its own user only.
    static QString DebuggerUrl(const QString& AHost, uint16_t APort);
    static const QString kTargetId;

    TNotifyEvent OnResumed;
    TNotifyEvent OnPaused;
    TNotifyEvent OnStopped;

    // ----- queries -----
    bool IsBusy() const { return fLink->_busy.load(); }
    bool IsPaused() const { return _paused; }
    bool IsDebugging();
    bool IsModified();
    TJavaScriptEditor* ActiveEditor() const;
    TApplication* ActiveApplication() const;
    TDocumentFile* ActiveFile() const;
    int32_t EditorCount() const;
    TJavaScriptEditor* EditorByIndex(int32_t AIndex) const;
    TJavaScriptEditor* EditorById(int32_t AId) const;
    TJavaScriptEditor* EditorByPath(const QString& APath) const;
    TJavaScriptEditor* EditorByUrl(const QString& AUrl) const;

    // ----- tabs -----
    TJavaScriptEditor* AddEditor(const QString& ACaption);
    TJavaScriptEditor* GetEditor(int32_t AScriptId, const QString& APath, const QString& AUrl, const QString& ASource);
    void CloseActiveEditor();
    void CloseTemporaryEditors();
    void UpdateEditorsDebuggerMode();
    QString GetCaption(const QString& APath, const QString& AUrl, int32_t AScriptId) const;
    // The file's folder name, "/" and its name: "b/main.js".
    static QString GetRelativePath(const QString& APath);
    // A file on disk whose text is the script: an app module cached encrypted for a runner outside
    // developer mode is no such file, its text comes from the engine.
    static bool IsScriptTextFile(const QString& APath);

    // ----- opening -----
    // An app (its main file), a document file, or a list of them (the first activated); anything
    // else only stored.
    void SetSource(Tv8Object* AValue);
    void SetFile(TDocumentFile* AFile, bool AActivate);

    // ----- app operations -----
    void Modify();
    void Save();
    void Revert();
    void Deploy();

    // ----- the debugger (.Session.cpp) -----
    void DebugStart();
    void DebugResume();
    void DebugPause();
    void DebugStepInto();
    void DebugStepOut();
    void DebugStepOver();
    void DebugStop(bool ATerminate);
    void ReportError(const QString& AText);

    // ----- the paused state (.Pause.cpp) -----
    void Process_Debugger_Paused(const QString& AMessage);
    void Process_Source(int32_t AIndex);
    void Process_CallStack();
    bool Process_Debugger_ScriptSourceGot(int32_t AId, const QString& AMessage);
    void Process_Debugger_Resumed();
    void CallStackTreeViewDblClick();

    // ----- breakpoints (.Breakpoints.cpp) -----
    void ToggleBreakpoint();
    void Process_SetBreakpoint(TBreakPoint* ABreakpoint);
    void Process_RemoveBreakpoint(TBreakPoint* ABreakpoint);
    bool Process_Debugger_BreakpointSet(int32_t AId, const QString& AMessage);
    void Process_Debugger_ScriptParsed(const QString& AMessage);
    void SaveBreakpoints();
    void LoadBreakpoints(const QString& APath, const QString& AUrl);
    // The breakpoint file of a script path.
    static QString BreakpointsFileName(const QString& APath);

    // ----- watches (.Watches.cpp) -----
    void Process_Watch(TStackFrame* AFrame, TWatchExpression* AEntry);
    bool Process_Watch_Eval(int32_t AId, const QString& AMessage);
    void Process_WatchObjectProperties(TWatchExpression* AEntry);
    bool Process_Watch_EvalObjectProperties(int32_t AId, const QString& AMessage);
    bool Process_Watch_EvalObjectProperty(int32_t AId, const QString& AMessage);
    void Process_Watches();
    void Process_WatchProperties(QTreeWidgetItem* ANode, TWatchExpression* AEntry);
    void SaveWatches();
    void LoadWatches();
    static QString WatchesFileName();
    // The watch commands of the menu and keys.
    void WatchAdd();
    void WatchEdit();
    void WatchDelete();
    void WatchCut();
    void WatchCopy();
    void WatchCopyValue();
    void WatchPaste();
    // Enables the menu's commands for the selected node.
    void UpdatePopupMenu_Watch();

    // ----- parts -----
    TPageControlEx* MainPageControl() const { return _MainPageControl; }
    TVisualPanel* PanelBottom() const { return PanelBottom_; }
    QSplitter* SplitterBottom() const { return SplitterBottom_; }
    QTreeWidget* CallStackTreeView() const { return CallStackTreeView_; }
    QTreeWidget* WatchTreeView() const { return WatchTreeView_; }
    QMenu* PopupMenu_Watch() const { return PopupMenu_Watch_; }
    TCallStack* PausedStack() const { return _paused_stack; }
    TWatchExpressions* Watches() const { return _watches; }
    TBreakPoints* Breakpoints() const { return _breakpoints; }
    TDebuggerRequests* Requests() const { return fLink->_requests.get(); }
    const std::map<int32_t, QString>& ScriptId2Url() const { return _script_Id2Url; }
    QString PausedUrl() const { return _paused_url; }
    int32_t PausedLineNumber() const { return _paused_lineNumber; }
    int32_t PausedColumnNumber() const { return _paused_columnNumber; }
    bool IsOnlyLayoutDesigner() const { return _isOnlyLayoutDesigner; }
    static TSettings* Settings();
    // The default sizes of the bottom panel, scaled.
    int DefaultBottomHeight() const;
    int DefaultCallStackWidth() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Build();
    // Ctrl+Tab or Ctrl+Shift+Tab: the next or previous tab; true when it was one.
    bool SwitchTabKey(const QKeyEvent* AEvent);
    void Editor_OnKeyDown(QObject* ASender, QKeyEvent* AEvent);
    void MainPageControl_OnChange();
    void Timer_BringToFrontTimer();
    TTabSheetEx* SheetOf(TJavaScriptEditor* AEditor) const;
    TJavaScriptEditor* FindEditor(const std::function<bool(TJavaScriptEditor*)>& APredicate) const;
    void ActivateEditor(TJavaScriptEditor* AEditor);
    void FindEditorApp(TJavaScriptEditor* AEditor);

    // The session (.Session.cpp).
    void StartSession();
    // Sends the command with the busy flag set, when connected (and paused when asked).
    void RunControl(const char* ATemplate, bool AWhilePaused);
    // On the connecting pool task.
    static TRef<IWebSocketClient> CreateWebClient(const std::shared_ptr<TIDEDebuggerLink>& ALink, const QString& AUrl,
                                                  QPointer<TIDEWindow> AWindow);
    void DestroyWebClient();
    void DestroyWorkerWebClient();
    void Dispatch(const TRef<IWebSocketClient>& AConnection, const QString& AText);
    void StartUpDone();
    // Sends from a new pool task when the connection is still connected then.
    void SendLater(const TRef<IWebSocketClient>& AConnection, const QString& AText);

    // The watches' tree.
    void WatchTree_ItemExpanded(QTreeWidgetItem* AItem);
    void WatchTree_ItemCollapsed(QTreeWidgetItem* AItem);
    void WatchTree_ItemChanged(QTreeWidgetItem* AItem);
    void PopupMenu_WatchPopup(const QPoint& APos);
    bool WatchTreeKey(QKeyEvent* AEvent);
    // Whether a user's expansion of the node is refused: while running, or a node without an entry.
    bool WatchExpansionRefused(QTreeWidgetItem* AItem) const;
    // A press or a double click in the tree's viewport, handled without expanding a refused node.
    bool WatchTreeMouse(QObject* AViewport, QEvent* AEvent);
    bool WatchEditing() const;
    TWatchTreeNode* SelectedWatchNode() const;
    TWatchTreeNode* FindWatchNode(TWatchExpression* AEntry) const;
    void EditWatchNode(TWatchTreeNode* ANode);
    void WatchEditDone();
    bool IsUserWatch(const TWatchExpression* AEntry) const;
    void RemoveUserWatch(TWatchTreeNode* ANode);
    TWatchTreeNode* AddUserWatch(const QString& AExpression);
    void ColorWatchNodes();

    std::shared_ptr<TIDEDebuggerLink> fLink;
    TYRClient* _client = nullptr;
    std::map<int32_t, QString> _script_Id2Url;
    bool _initializing = false;
    bool _paused = false;
    QString _paused_url;
    int32_t _paused_lineNumber = -1;
    int32_t _paused_columnNumber = -1;
    TCallStack* _paused_stack;
    TWatchExpressions* _watches;
    TBreakPoints* _breakpoints;
    TRef<Tv8Object> _source;
    bool _showPrivateProperites = false;
    TIconsImageList* _icons = nullptr;
    bool _isOnlyLayoutDesigner = false;
    QString fDebuggerHost = QStringLiteral("localhost");
    uint16_t fDebuggerPort = 9222;
    // A watch node whose text the program sets: its change is no edit.
    int fWatchTreeUpdating = 0;
    QTreeWidgetItem* fEditingWatch = nullptr;
    bool fWatchMouseForwarding = false;

    TVisualPanel* LayoutRoot = nullptr;
    TPageControlEx* _MainPageControl = nullptr;
    QSplitter* SplitterBottom_ = nullptr;
    TVisualPanel* PanelBottom_ = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTreeWidget* CallStackTreeView_ = nullptr;
    QTreeWidget* WatchTreeView_ = nullptr;
    QMenu* PopupMenu_Watch_ = nullptr;
    QTimer* Timer_BringToFront = nullptr;
    // The X11 window that was active when the pause brought this window to the front; 0 for none.
    uint32_t fWindowBeforePause = 0;
};
