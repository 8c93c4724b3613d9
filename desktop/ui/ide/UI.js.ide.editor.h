// The editor of one app script in the IDE: a "Code" page with the highlighting editor and a
// "Design" page for the page designer. It keeps the script read-only unless the user may write its
// file, offers to check the app out when a read-only script is typed into, colours the debugger's
// paused row and the layout block, shows line numbers and breakpoints in its gutter, saves the
// script as UTF-8 with a byte-order mark and reloads it when the file changes on disk. The text
// operations the page designer needs (a view's property value, its event handlers) read and change
// the layout block and the handlers after the constructor. GUI thread only; the folder watcher's
// thread hands its changes to the GUI thread.
#pragma once

#include "desktop/ui/ide/UI.js.ide.breakpoints.h"

#include "desktop/ui/framework/UI.Form.h"
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.FileSystemNotifier.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <cstdint>
#include <functional>

class QLineEdit;
class QPushButton;
class TIconsImageList;
class TJavaScriptEditor;
class TPageControlEx;
class TPageDesignerControl;
class TTabSheetEx;
class TVisualPanel;
class TYRClient;

// JavaScript in the editor's token classes, with three row styles laid over them: the paused row,
// the two layout marker rows and the rows between them. A row's state at its end (inside a block
// comment, a template or a continued string) is kept as Scintilla's line state, so a change styles
// on only as far as the states differ.
class TJavaScriptLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum TStyle : uint8_t {
        PlainText = 0,
        Comment,
        Number,
        String,
        Symbol,
        ReservedWord,
        Identifier,
        Preprocessor,
        FunctionCall,
        Declaration,
        Statement,
        PausedRow,
        MarkerRow,
        BlockRow,
        StyleCount
    };

    explicit TJavaScriptLexer(TJavaScriptEditor* AOwner);

    const char* language() const override { return "JavaScript"; }
    QString description(int AStyle) const override;
    void styleText(int AStart, int AEnd) override;

private:
    TJavaScriptEditor* fOwner;
    // The marker rows the last styling used.
    int fStyledBlockStart = -1;
    int fStyledBlockEnd = -1;
};

// The code editor. Every path that changes the text (typed keys and editing commands, input
// methods, paste, cut, drop, delete, undo and redo) first lets the editor offer to make a
// read-only script writable; Tab and Shift+Tab on a selection indent and unindent its rows.
class TJvHLEditorEx : public QsciScintilla {
    Q_OBJECT
public:
    explicit TJvHLEditorEx(QWidget* AParent = nullptr);

    void cut() override;
    void paste() override;
    void undo() override;
    void redo() override;
    void removeSelectedText() override;

    // Run before every change (CheckEditorReadOnly of the script editor).
    std::function<void()> OnCheckReadOnly;
    // The script editor's keys; true when the key was consumed.
    std::function<bool(QKeyEvent*)> OnKeyDownEvent;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void inputMethodEvent(QInputMethodEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    void CheckEditorReadOnly();
    // The selected rows indented (or unindented) by one step, as one undo step.
    void IndentSelection(bool AIndent);
};

// "Go to Line": the line as the gutter counts it (from 1), the column as the caret counts it
// (from 0). Both edits take digits only.
class TJavaScriptEditorGoToLine : public TYRForm {
    Q_OBJECT
public:
    explicit TJavaScriptEditorGoToLine(QWidget* AOwner = nullptr);

    // 0 for an empty edit.
    int32_t Line() const;
    void SetLine(int32_t AValue);
    int32_t Col() const;
    void SetCol(int32_t AValue);
    // x the column, y the line.
    QPoint CaretXY() const { return {Col(), Line()}; }
    void SetCaretXY(const QPoint& AValue);

    QLineEdit* edtLineNumber;
    QLineEdit* edtColNumber;
    QPushButton* btnGoto;
    QPushButton* btnCancel;

    std::function<void(QObject*)> OnGoto;

protected:
    void showEvent(QShowEvent* AEvent) override;
};

class TJavaScriptEditor : public TVisualControl, public IJavaScriptEditor {
    Q_OBJECT
public:
    using TKeyDownEvent = std::function<void(QObject* Sender, QKeyEvent* AEvent)>;

    // The "layout" switch of the program's command line decides whether only the design page shows.
    explicit TJavaScriptEditor(QWidget* AOwner = nullptr);
    TJavaScriptEditor(QWidget* AOwner, bool AIsOnlyLayoutDesigner);
    ~TJavaScriptEditor() override;
    // The program was started with the "layout" switch, to design layouts only.
    static bool HasLayoutSwitch();

    // ----- IJavaScriptEditor -----
    int32_t GetCaretCol() override;
    int32_t GetCaretRow() override;
    void SetCaretCol(int32_t AValue) override;
    void SetCaretRow(int32_t AValue) override;
    bool GetIsModified() override;
    void SetIsModified(bool AValue) override;
    bool GetReadOnly() override;
    void SetReadOnly(bool AValue) override;
    bool GetCanChange() override { return _CanChange; }
    void SetCanChange(bool AValue) override { _CanChange = AValue; }
    TBreakPoints* GetBreakpoints() override { return _Breakpoints; }
    // Not owned.
    void SetBreakpoints(TBreakPoints* AValue) override;
    int32_t GetPausedLineNumber() override { return _PausedLineNumber; }
    void SetPausedLineNumber(int32_t AValue) override;
    int32_t GetScriptId() override { return _ScriptId; }
    void SetScriptId(int32_t AValue) override;
    QString GetScriptUrl() override { return _ScriptUrl; }
    void SetScriptUrl(const QString& AValue) override;
    QString GetScriptPath() override { return _ScriptPath; }
    void SetScriptPath(const QString& AValue) override;
    QString GetScript() override;
    void SetScript(const QString& AValue) override;
    int32_t GetScriptLineCount() override;
    QString GetScriptLines(int32_t index) override;
    TApplication* GetApp() override { return _App.get(); }
    void SetApp(TApplication* AValue) override;
    TDocumentFile* GetFile() override { return _File.get(); }
    void SetFile(TDocumentFile* AValue) override;
    bool GetIsDebugging() override { return _IsDebugging; }
    void SetIsDebugging(bool AValue) override;
    QString PropertyValueFind(const QString& viewName, const QString& propName) override;
    QString EventHandlerFind(const QString& viewName, const QString& eventName) override;
    bool EventHandlerExists(const QString& eventHandler) override;
    void EventHandlerSet(const QString& eventHandler, const QString& eventHandlerOld,
                         const QString& eventHandlerTemplate) override;
    void EventHandlerShow(const QString& eventHandler) override;
    void EventHandlerRename(const QString& eventHandlerOld, const QString& eventHandlerNew) override;
    void Save() override;
    void Clear() override;
    void ShowCode(bool saveDesign) override;
    void ShowDesigner() override;

    // ----- the control -----
    TYRClient* Client() const { return _Client; }
    void SetClient(TYRClient* AValue) { _Client = AValue; }
    TIconsImageList* Icons() const { return _icons; }
    void SetIcons(TIconsImageList* AValue) { _icons = AValue; }
    int GutterWidth() const;
    bool GetIsEmpty();
    // Repaints the control and the active page's editor, the breakpoints read again.
    void Invalidate();
    void MakeRowVisible(int32_t row);
    // The read-only state, then the folder watcher.
    void UpdateEditorState();
    // Ctrl+G and F12 for the control, the code editor and the page designer; true when consumed.
    bool ProcessKeyDown(QKeyEvent* AEvent);
    // Offers to check the app out when the script is read-only and may change.
    void CheckEditorReadOnly();

    // The first row from ARow on (negative counts as 0) whose text holds AText, at or after its
    // first non-blank character when skipping indentation: ARow and ACol its place, else false
    // with both unchanged.
    bool FindInCode(const QString& AText, int32_t& ARow, int32_t& ACol, bool ASkipIndentation);
    // The layout block's two marker rows, else the rows after the page constructor's base call.
    bool GetLayoutCodeLineBorders(int32_t& AStartRow, int32_t& AEndRow, int32_t& ACol);
    // The row after the constructor's closing brace, and the brace's column.
    bool GetHandlerCodeStartLine(int32_t& ARow, int32_t& ACol);
    // The first and the last marker row for colouring, -1 each when missing; found again only
    // after the text changed.
    void CalcLayoutBlockPosition();
    int32_t LayoutBlockPositionStart();
    int32_t LayoutBlockPositionEnd();

    // ----- the design page (UI.js.ide.editor.Design.cpp) -----
    // The page designer, made at the design page's first visit, given the layout block.
    void InitDesigner();
    // A valid, modified layout written back between the marker rows (made when missing) and its
    // imports added; a layout the designer cannot write raises and leaves the script as it was.
    void SaveDesigner();
    // The line among the script's leading imports unless one begins with it already.
    void AddImport(const QString& AText);
    TPageDesignerControl* PageDesigner() const { return _PageDesigner; }

    TJvHLEditorEx* Editor() const { return _Editor; }
    TJavaScriptLexer* Lexer() const { return fLexer; }
    TPageControlEx* PageControl() const { return fPageControl; }
    TTabSheetEx* CodePage() const { return fCodePage; }
    TTabSheetEx* DesignPage() const { return fDesignPage; }
    bool IsOnlyLayoutDesigner() const { return _IsOnlyLayoutDesigner; }
    // A change on disk waits for the program to become active.
    bool PendingReload() const { return _PendingReload; }

    TNotifyEvent OnToggleBreakpoint;
    TKeyDownEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void Build();
    void InitEditorColors();
    void CalcReadonly();
    void InitFileChangeWatcher();
    void OnFileChanged(const TInfoCallback& AInfo);
    void ApplicationEventsActivate();
    void ReloadIfChanged();
    void PageControl_OnChange(QObject* ASender);
    void GutterClick(int ALine);
    void UpdateBreakpointMarkers();
    void RecolorRow(int32_t ARow);
    void ShowGoToLine();
    // The rows after the first marker up to the next one, each followed by CR LF.
    QString LayoutBlockText();
    // The row's text without its line break.
    QString Row(int32_t ARow) const;
    void ReplaceRow(int32_t ARow, const QString& AText);
    // The first row holding the text, -1 for none.
    int32_t FindRowWith(const QString& AText);

    TYRClient* _Client = nullptr;
    TRef<TApplication> _App;
    TRef<TDocumentFile> _File;
    QString _ScriptUrl;
    QString _ScriptPath;
    // Milliseconds since the epoch; SUnknownWrite when unknown.
    int64_t _ScriptLastWrite;
    int32_t _ScriptId = -1;
    int32_t _PausedLineNumber = -1;
    TBreakPoints* _Breakpoints = nullptr;
    int32_t _LayoutBlockPositionStart = -1;
    int32_t _LayoutBlockPositionEnd = -1;
    bool _LayoutBlockPositionCalculated = false;
    // The text changed since the marker rows were found.
    bool fLayoutBlockChanged = true;
    TJvHLEditorEx* _Editor = nullptr;
    TJavaScriptLexer* fLexer = nullptr;
    bool _CanChange = true;
    TRef<IFileSystemNotifier> _FileSystemNotifier;
    bool _FileSystemNotifierDisable = false;
    bool _IsDebugging = false;
    bool _PendingReload = false;
    TIconsImageList* _icons = nullptr;
    bool _IsOnlyLayoutDesigner = false;
    // Set by a caller: the code editor's own flag cannot be set, only cleared.
    bool fModified = false;

    // Owned; the designer's page goes before the editor does.
    TPageDesignerControl* _PageDesigner = nullptr;
    // Inserts the row before ARow (after the last one when ARow is past the end).
    void InsertRow(int32_t ARow, const QString& AText);
    // Removes the rows from AFirst to ALast.
    void DeleteRows(int32_t AFirst, int32_t ALast);

    TVisualPanel* LayoutRoot = nullptr;
    TPageControlEx* fPageControl = nullptr;
    TTabSheetEx* fCodePage = nullptr;
    TTabSheetEx* fDesignPage = nullptr;
    TVisualPanel* EditorPanel = nullptr;
    TVisualPanel* DesignerLayoutRoot = nullptr;
};
