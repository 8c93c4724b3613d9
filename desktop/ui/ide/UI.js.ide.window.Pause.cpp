// The IDE window's paused state: the call stack from "Debugger.paused", the scopes of the top
// frame among the watches, the tab of the frame shown with its paused row, the sources of scripts
// that are no files, and the return to running.
#include "desktop/ui/ide/UI.js.ide.window.h"
#include "desktop/ui/ide/UI.js.ide.activation.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "Common/Common.Utils.h"

#include <QFileInfo>
#include <QTimer>

using namespace DebuggerMessages;
using namespace DebuggerJson;

// A pause message is first turned into stack frames and watch entries, and the views are then
// rebuilt from those: editor tab, call stack list, watch tree. Frame 0 is the innermost call, and
// double-clicking a list row runs the same step that shows frame 0 here. Script text not at hand
// is requested under a message id and put into the frame when the answer with that id arrives. The
// paused flag, the stack and the request table are shared with the watches. Resuming clears the
// flag, the row marks and the list, while the stack stays until the next pause or the end of the
// session.
void TIDEWindow::Process_Debugger_Paused(const QString& AMessage) {
    // Set before the entries are handled: Process_Watch and Process_WatchObjectProperties send
    // nothing while this is false.
    _paused = true;
    _paused_stack->Clear();
    _watches->SetInvalid();
    TDocument message;
    Parse(AMessage, message);
    if (const TValue* params = Object(message, "params")) {
        const QString reason = Text(*params, "reason");
        if (HasText(*params, "reason") && reason.compare(QLatin1String("other"), Qt::CaseInsensitive) != 0)
            if (const TValue* data = Object(*params, "data"); data && HasText(*data, "description"))
                ReportError(Text(*data, "description"));
        if (const TValue* frames = Array(*params, "callFrames")) {
            for (const TValue& item : frames->GetArray()) {
                TStackFrame* frame = _paused_stack->AddSelf(new TStackFrame());
                frame->url = Text(item, "url");
                frame->callFrameId = Text(item, "callFrameId");
                frame->functionName = Text(item, "functionName");
                if (const TValue* self = Object(item, "this")) frame->className = Text(*self, "className");
                if (const TValue* location = Object(item, "location")) {
                    // -1 stands for absent: without a script id no source is requested, and a
                    // negative row or column leaves the caret alone.
                    frame->scriptId = Int(*location, "scriptId", -1);
                    frame->lineNumber = Int(*location, "lineNumber", -1);
                    frame->columnNumber = Int(*location, "columnNumber", -1);
                    if (frame->url.isEmpty())
                        if (const auto it = _script_Id2Url.find(frame->scriptId); it != _script_Id2Url.end())
                            frame->url = it->second;
                }
                // A runner's encrypted module copy is no file to show: the frame is shown by its
                // URL and the engine's source.
                if (!frame->url.isEmpty()) frame->path = SmartUrlToFilePath(frame->url);
                // Applies to an existing file; a path that names no file is kept.
                if (QFileInfo(frame->path).isFile() && !IsScriptTextFile(frame->path)) frame->path.clear();
                // The count is 1 just while the first frame is handled, so the scope entries come
                // from the innermost call.
                if (_paused_stack->Count() != 1) continue;
                const TValue* scopes = Array(item, "scopeChain");
                if (!scopes) continue;
                for (const TValue& scope : scopes->GetArray()) {
                    const QString type = Text(scope, "type");
                    // The scope's type, such as "local", is the entry's expression, so a scope
                    // seen at the last pause keeps its entry and whether it was open. Scopes of
                    // one type share an entry, and the last in the chain sets its object id.
                    TWatchExpression* entry = _watches->FindByExpression(type);
                    if (!entry) entry = _watches->AddSelf(new TWatchExpression(type));
                    entry->fixed = true;
                    entry->valid = true;
                    entry->objectId.clear();
                    if (const TValue* object = Object(scope, "object")) {
                        entry->objectId = Text(*object, "objectId");
                        if (entry->type.isEmpty() && !entry->objectId.isEmpty())
                            entry->type = QStringLiteral("object");
                        // An entry left open asks for its properties again, since this pause
                        // brought a new object id.
                        if (entry->expandProperties) Process_WatchObjectProperties(entry);
                    }
                }
            }
        }
        // The user's expressions come after the frames because each evaluation names the call
        // frame it runs in.
        if (_paused_stack->Count() > 0) {
            TStackFrame* first = _paused_stack->GetObject(0);
            for (TWatchExpression* entry : *_watches)
                if (!entry->fixed) Process_Watch(first, entry);
        }
    }
    _watches->DeleteFixedInvalid();
    Process_Source(0);
    Process_CallStack();
    Process_Watches();
    Timer_BringToFront->start();
    if (OnPaused) OnPaused(this);
}

void TIDEWindow::Process_Source(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= _paused_stack->Count()) return;
    const TRef<TStackFrame> frame(_paused_stack->GetObject(AIndex));
    // The paused position follows the frame shown, so picking an outer frame moves it too;
    // DebugStop resets it.
    _paused_url = frame->url;
    _paused_lineNumber = frame->lineNumber;
    _paused_columnNumber = frame->columnNumber;
    if (TJavaScriptEditor* editor = GetEditor(frame->scriptId, frame->path, frame->url, frame->source)) {
        // The tab of a script whose source came at an earlier pause already holds it.
        if (frame->source.isEmpty() && frame->scriptId != -1 && editor->GetScriptId() == frame->scriptId &&
            !editor->GetIsEmpty())
            frame->source = editor->GetScript();
        ActivateEditor(editor);
        editor->ShowCode(false);
        if (frame->columnNumber >= 0) editor->SetCaretCol(frame->columnNumber);
        if (frame->lineNumber >= 0) editor->SetCaretRow(frame->lineNumber);
        editor->SetPausedLineNumber(_paused_lineNumber);
        // Last, because it scrolls to the row the caret was just given.
        editor->MakeRowVisible(editor->GetCaretRow());
    }
    const TRef<IWebSocketClient> client = fLink->WebClient();
    if (frame->scriptId != -1 && frame->source.isEmpty() && !IsScriptTextFile(frame->path) &&
        TIDEDebuggerLink::IsConnected(client)) {
        const int32_t id = fLink->NextId();
        // Registered before the text goes out, so the answer finds its frame.
        fLink->_requests->getScriptSourceAdd(id, frame.get());
        SendLater(client, Message(kGetScriptSource, id, {{"scriptId", JsonEscape(QString::number(frame->scriptId))}}));
    }
}

bool TIDEWindow::Process_Debugger_ScriptSourceGot(int32_t AId, const QString& AMessage) {
    const TRef<TStackFrame> frame = fLink->_requests->getScriptSource(AId);
    if (!frame) return false;
    TDocument message;
    Parse(AMessage, message);
    if (const TValue* result = Object(message, "result")) {
        frame->source = Text(*result, "scriptSource");
        if (TJavaScriptEditor* editor = GetEditor(frame->scriptId, QString(), frame->url, frame->source)) {
            // The caret was placed when the frame was shown, before this text arrived, so it is
            // placed again.
            if (frame->columnNumber >= 0) editor->SetCaretCol(frame->columnNumber);
            if (frame->lineNumber >= 0) editor->SetCaretRow(frame->lineNumber);
        }
    }
    // An error answer counts as handled too, so Dispatch tries no other handler.
    return true;
}

void TIDEWindow::Process_CallStack() {
    CallStackTreeView_->clear();
    for (int32_t i = 0; i < _paused_stack->Count(); ++i) {
        const TStackFrame* frame = _paused_stack->GetObject(i);
        QString text;
        if (!frame->className.isEmpty()) text = frame->className + QLatin1Char('.');
        // Class "Cart" and function "add" give "Cart.add()"; with neither name the row reads
        // "_unknown_func_name_()".
        text += frame->functionName.isEmpty() ? QStringLiteral("_unknown_func_name_()") : frame->functionName + QStringLiteral("()");
        auto* node = new QTreeWidgetItem(CallStackTreeView_, {text});
        // The double-click reads this stack index back, so the list has to be rebuilt whenever the
        // stack changes.
        node->setData(0, Qt::UserRole, i);
    }
}

void TIDEWindow::CallStackTreeViewDblClick() {
    const QTreeWidgetItem* node = CallStackTreeView_->currentItem();
    if (!node) return;
    const int32_t index = node->data(0, Qt::UserRole).toInt();
    if (index >= 0 && index < _paused_stack->Count()) Process_Source(index);
}

void TIDEWindow::Process_Debugger_Resumed() {
    _paused = false;
    // Every tab is reset, since double-clicks in the call stack may have marked rows in several.
    for (int32_t i = 0; i < EditorCount(); ++i)
        if (TJavaScriptEditor* editor = EditorByIndex(i)) editor->SetPausedLineNumber(-1);
    CallStackTreeView_->clear();
    // Needs the flag cleared above: the scope entries turn grey while the application runs.
    ColorWatchNodes();
    if (TJavaScriptEditor* editor = ActiveEditor()) editor->Invalidate();
    // Zeroed as it is read, so one pause gives the activation back at most once; 0 means there is
    // no window to return to.
    if (const uint32_t before = std::exchange(fWindowBeforePause, 0)) WindowActivation::RequestActivation(before, this);
    if (OnResumed) OnResumed(this);
}
