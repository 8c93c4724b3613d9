// The IDE window's breakpoints in the debugger: toggled from an editor, asked for by URL or by
// script id, moved to where the inspector placed them, kept in one file per script and set again
// for every parsed script; and the map from script ids to URLs.
#include "desktop/ui/ide/UI.js.ide.window.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace DebuggerMessages;
using namespace DebuggerJson;

namespace {

// Looks only at the start of the string and minds case: "~tmp1.js" matches, while a path with a
// folder before that name does not.
bool IsTemporary(const QString& APath) {
    return APath.startsWith(QLatin1String("~tmp"));
}

} // namespace

// Mirrors the script's relative folder under the debugger's data folder and swaps the last
// extension: a relative path of shop/page.min.js ends in shop/page.min.breakpoints.
// SaveBreakpoints and LoadBreakpoints must both take the name from here to meet at the same file.
QString TIDEWindow::BreakpointsFileName(const QString& APath) {
    const QFileInfo relative(GetRelativePath(APath));
    return Environment().fDebuggerDataDir + relative.path() + QLatin1Char('/') + relative.completeBaseName() +
           QStringLiteral(".breakpoints");
}

void TIDEWindow::ToggleBreakpoint() {
    TJavaScriptEditor* editor = ActiveEditor();
    if (!editor) return;
    const int32_t row = editor->GetCaretRow();
    const int32_t col = editor->GetCaretCol();
    if (row < 0 || col < 0) return;
    TBreakPoint* found = nullptr;
    // The script id is tried first and the URL second, so a breakpoint not yet tied to a script id
    // is still found. The caret's column is left out of both searches.
    if (editor->GetScriptId() >= 0) found = _breakpoints->Get(editor->GetScriptId(), row, -1);
    if (!found) found = _breakpoints->Get(editor->GetScriptUrl(), row, -1);
    if (found) {
        // Holds a reference so that the breakpoint outlives its removal from the list. The engine
        // is told first, while the id is at hand.
        const TRef<TBreakPoint> keep(found);
        Process_RemoveBreakpoint(found);
        _breakpoints->Remove(found);
    } else if (row <= editor->GetScriptLineCount()) {
        TBreakPoint* breakpoint = _breakpoints->AddSelf(
            new TBreakPoint(QString(), editor->GetScriptUrl(), editor->GetScriptId(), row, col, false));
        Process_SetBreakpoint(breakpoint);
    }
    SaveBreakpoints();
    editor->Invalidate();
}

void TIDEWindow::Process_RemoveBreakpoint(TBreakPoint* ABreakpoint) {
    const TRef<IWebSocketClient> client = fLink->WebClient();
    // Without an id the engine has nothing to remove by. A breakpoint toggled off before its
    // answer came is removed from Process_Debugger_BreakpointSet, once the id is known.
    if (!TIDEDebuggerLink::IsConnected(client) || ABreakpoint->id.isEmpty()) return;
    TIDEDebuggerLink::Send(client,
                           Message(kRemoveBreakpoint, fLink->NextId(), {{"breakpointId", JsonEscape(ABreakpoint->id)}}));
}

bool TIDEWindow::Process_Debugger_BreakpointSet(int32_t AId, const QString& AMessage) {
    // The request id ties the answer to its breakpoint; false tells the caller that the message
    // answers no pending breakpoint request.
    const TRef<TBreakPoint> breakpoint = fLink->_requests->setBreakpoint(AId);
    if (!breakpoint) return false;
    TDocument message;
    Parse(AMessage, message);
    // An error answer has no result: the breakpoint keeps its values and the message still counts
    // as handled.
    if (const TValue* result = Object(message, "result")) {
        breakpoint->id = Text(*result, "breakpointId", breakpoint->id);
        const TValue* location = nullptr;
        // Setting by URL is answered with a list of locations, setting by script id with one
        // actualLocation. An empty list means that no loaded script matches yet, so the id is
        // stored but the breakpoint is not marked verified.
        if (const TValue* locations = Array(*result, "locations")) {
            if (!locations->Empty()) location = &(*locations)[0];
        } else {
            location = Object(*result, "actualLocation");
        }
        if (location && location->IsObject()) {
            // The engine may move a breakpoint to the next place it can stop: asked for row 10 and
            // answered with 12, it is kept at 12. A field missing from the answer leaves the old
            // value.
            breakpoint->scriptId = Int(*location, "scriptId", breakpoint->scriptId);
            breakpoint->lineNumber = Int(*location, "lineNumber", breakpoint->lineNumber);
            breakpoint->columnNumber = Int(*location, "columnNumber", breakpoint->columnNumber);
            breakpoint->verified = true;
        }
        // Toggled off while its answer was on the way: the engine's breakpoint goes too.
        if (_breakpoints->IndexOf(breakpoint.get()) < 0) Process_RemoveBreakpoint(breakpoint.get());
    }
    if (TJavaScriptEditor* editor = ActiveEditor()) editor->Invalidate();
    return true;
}

void TIDEWindow::Process_Debugger_ScriptParsed(const QString& AMessage) {
    TDocument message;
    Parse(AMessage, message);
    const TValue* params = Object(message, "params");
    if (!params) return;
    const int32_t scriptId = Int(*params, "scriptId", -1);
    const QString url = Text(*params, "url");
    if (!url.isEmpty() || scriptId >= 0) {
        _script_Id2Url[scriptId] = url;
        // Returns at once for a script without a URL, which is then only entered in the map.
        LoadBreakpoints(QString(), url);
    }
    TJavaScriptEditor* editor = ActiveEditor();
    if (editor && ((!url.isEmpty() && (editor->GetScriptUrl().compare(url, Qt::CaseInsensitive) == 0 ||
                                       editor->GetScriptPath().compare(url, Qt::CaseInsensitive) == 0)) ||
                   editor->GetScriptId() == scriptId))
        editor->Invalidate();
}

void TIDEWindow::SaveBreakpoints() {
    TJavaScriptEditor* editor = ActiveEditor();
    if (!editor) return;
    const QString url = editor->GetScriptUrl();
    // Leaves before the ini file is touched, so temporary scripts get no breakpoints file.
    if (url.isEmpty() || IsTemporary(url) || IsTemporary(editor->GetScriptPath())) return;
    TIniFile ini = DebuggerFiles::EmptiedIni(BreakpointsFileName(editor->GetScriptPath()));
    int32_t number = 0;
    const int32_t lineCount = editor->GetScriptLineCount();
    for (const TBreakPoint* breakpoint : *_breakpoints) {
        // Rows beyond the script's end stay in the list but are not written, and the number counts
        // written entries only: rows 4, 900 and 20 of a 100-line script become breakpoint1 and
        // breakpoint2.
        if (breakpoint->scriptUrl.compare(url, Qt::CaseInsensitive) != 0 || breakpoint->lineNumber > lineCount) continue;
        const QString section = QStringLiteral("breakpoint%1").arg(++number);
        ini.WriteInteger(section, QStringLiteral("Line"), breakpoint->lineNumber);
        ini.WriteInteger(section, QStringLiteral("Column"), breakpoint->columnNumber);
    }
}

void TIDEWindow::LoadBreakpoints(const QString& APath, const QString& AUrl) {
    QString path;
    QString url;
    // The path wins over the URL; an empty or temporary path falls through to the URL, and the
    // missing one of the two is derived from the other.
    if (!APath.isEmpty() && !IsTemporary(APath)) {
        path = APath;
        url = FileNameToUriWideStr(APath);
    } else if (!AUrl.isEmpty() && !IsTemporary(AUrl)) {
        url = AUrl;
        path = SmartUrlToFilePath(AUrl);
    } else {
        return;
    }
    const QString fileName = BreakpointsFileName(path);
    if (!QFileInfo::exists(fileName)) return;
    const TIniFile ini(fileName);
    for (const QString& section : ini.ReadSections()) {
        if (section.isEmpty()) continue;
        const int32_t line = ini.ReadInteger(section, QStringLiteral("Line"), 0);
        const int32_t column = ini.ReadInteger(section, QStringLiteral("Column"), 0);
        TBreakPoint* breakpoint = _breakpoints->Get(url, line, column);
        if (breakpoint) {
            // Set already in this session (its start sets every breakpoint once): the engine
            // refuses a second one at the place, with no id in its answer, so the one it holds
            // goes first; else the breakpoint could never be removed again.
            Process_RemoveBreakpoint(breakpoint);
            // Cleared only after the removal above, which needs the id. The breakpoint then waits
            // for a new answer like a fresh one.
            breakpoint->id.clear();
            breakpoint->scriptId = -1;
            breakpoint->verified = false;
        } else {
            breakpoint = _breakpoints->AddSelf(new TBreakPoint(QString(), url, -1, line, column, false));
        }
        Process_SetBreakpoint(breakpoint);
    }
}
