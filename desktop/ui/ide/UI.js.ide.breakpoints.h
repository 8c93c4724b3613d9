// The IDE's breakpoints and the contract of a script editor. The IDE window owns one breakpoint
// list, which every script editor reads for its gutter and the debugger fills; the window and the
// page designer drive an editor only through IJavaScriptEditor. GUI thread only.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"

#include <QString>

#include <cstdint>

class TApplication;
class TDocumentFile;

// One debugger breakpoint: an empty id until the debugger has accepted it; script id -1 while the
// script's parse is not known; line and column counted from 0.
class TBreakPoint : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TBreakPoint)
public:
    TBreakPoint(const QString& AId, const QString& AScriptUrl, int32_t AScriptId, int32_t ALineNumber,
                int32_t AColumnNumber, bool AVerified);

    QString id;
    QString scriptUrl;
    int32_t scriptId;
    int32_t lineNumber;
    int32_t columnNumber;
    bool verified;
};

// In the order they were added; each lookup answers the first match or none. A column of -1 in a
// lookup matches any column of the line, so a line toggles as a whole.
class TBreakPoints : public TInterfacedObjectList<TBreakPoint> {
public:
    // The id ignoring case.
    TBreakPoint* GetById(const QString& AId) const;
    // The URL ignoring case.
    TBreakPoint* Get(const QString& AScriptUrl, int32_t ALineNumber, int32_t AColumnNumber) const;
    TBreakPoint* Get(int32_t AScriptId, int32_t ALineNumber, int32_t AColumnNumber) const;
};

// What the IDE window and the page designer ask of a script editor. Handed over as a typed
// reference, never asked for; the editor's owner frees it.
class IJavaScriptEditor {
public:
    virtual int32_t GetCaretCol() = 0;
    virtual int32_t GetCaretRow() = 0;
    virtual void SetCaretCol(int32_t AValue) = 0;
    virtual void SetCaretRow(int32_t AValue) = 0;
    virtual bool GetIsModified() = 0;
    virtual void SetIsModified(bool AValue) = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool AValue) = 0;
    virtual bool GetCanChange() = 0;
    virtual void SetCanChange(bool AValue) = 0;
    virtual TBreakPoints* GetBreakpoints() = 0;
    virtual void SetBreakpoints(TBreakPoints* AValue) = 0;
    virtual int32_t GetPausedLineNumber() = 0;
    // -1 for none.
    virtual void SetPausedLineNumber(int32_t AValue) = 0;
    virtual int32_t GetScriptId() = 0;
    virtual void SetScriptId(int32_t AValue) = 0;
    virtual QString GetScriptUrl() = 0;
    virtual void SetScriptUrl(const QString& AValue) = 0;
    virtual QString GetScriptPath() = 0;
    virtual void SetScriptPath(const QString& AValue) = 0;
    virtual QString GetScript() = 0;
    virtual void SetScript(const QString& AValue) = 0;
    virtual int32_t GetScriptLineCount() = 0;
    virtual QString GetScriptLines(int32_t index) = 0;
    virtual TApplication* GetApp() = 0;
    // Takes the app over; the one held before goes.
    virtual void SetApp(TApplication* AValue) = 0;
    virtual TDocumentFile* GetFile() = 0;
    // Takes the file over; the one held before goes.
    virtual void SetFile(TDocumentFile* AValue) = 0;
    virtual bool GetIsDebugging() = 0;
    virtual void SetIsDebugging(bool AValue) = 0;
    virtual QString PropertyValueFind(const QString& viewName, const QString& propName) = 0;
    virtual QString EventHandlerFind(const QString& viewName, const QString& eventName) = 0;
    virtual bool EventHandlerExists(const QString& eventHandler) = 0;
    virtual void EventHandlerSet(const QString& eventHandler, const QString& eventHandlerOld,
                                 const QString& eventHandlerTemplate) = 0;
    virtual void EventHandlerShow(const QString& eventHandler) = 0;
    virtual void EventHandlerRename(const QString& eventHandlerOld, const QString& eventHandlerNew) = 0;
    virtual void Save() = 0;
    virtual void Clear() = 0;
    virtual void ShowCode(bool saveDesign) = 0;
    virtual void ShowDesigner() = 0;

protected:
    ~IJavaScriptEditor() = default;
};
