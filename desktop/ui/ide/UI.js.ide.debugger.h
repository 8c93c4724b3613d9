// What the IDE's debugger client keeps between a request and its answer: the frames of a paused
// call stack, the watch entries with their children, and the pending requests by id; and the
// DevTools messages, made from text templates. The pending maps are read and written from the
// GUI thread and the pool tasks that send; everything else belongs to the GUI thread.
#pragma once

#include "desktop/ui/ide/UI.js.ide.breakpoints.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "Common/Common.IniFile.h"

#include <QString>

#include <rapidjson/document.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

// One frame of the paused call stack; texts empty and numbers -1 until given.
class TStackFrame : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TStackFrame)
public:
    QString callFrameId;
    QString url;
    // The local file of url; empty with url.
    QString path;
    int32_t scriptId = -1;
    // The class of the frame's this.
    QString className;
    QString functionName;
    // Fetched from the inspector for a script that is no file.
    QString source;
    int32_t lineNumber = -1;
    int32_t columnNumber = -1;
};

// Innermost frame first.
class TCallStack : public TInterfacedObjectList<TStackFrame> {};

class TWatchExpressions;

// A scope of the paused frame, a user's expression, or a property of either.
class TWatchExpression : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TWatchExpression)
public:
    explicit TWatchExpression(const QString& AExpression);
    ~TWatchExpression() override;
    TWatchExpression(const TWatchExpression&) = delete;
    TWatchExpression& operator=(const TWatchExpression&) = delete;

    // The expression, then ": " and the value (quoted for a string) when there is one.
    QString DisplayText() const;

    bool valid = true;
    bool readOnly = true;
    bool fixed = false;
    QString expression;
    // The value's object; for an accessor, the object that owns it.
    QString objectId;
    QString value;
    // The inspector's type name, or "property" for an accessor.
    QString type;
    bool expandProperties = false;
    bool evaluatedProperties = false;
    TWatchExpressions* properties;
};

class TWatchExpressions : public TInterfacedObjectList<TWatchExpression> {
public:
    // Case-sensitive.
    TWatchExpression* FindByExpression(const QString& AExpression) const;
    void SetInvalid();
    void DeleteFixed();
    void DeleteFixedInvalid();
};

// The requests whose answers carry nothing but their id, each kind in its own map under its own
// lock (never two held at once). Taking an entry removes it.
class TDebuggerRequests : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TDebuggerRequests)
public:
    void getScriptSourceAdd(int32_t id, TStackFrame* frame) { _getScriptSource.Add(id, frame); }
    void setBreakpointAdd(int32_t id, TBreakPoint* breakpoint) { _setBreakpoint.Add(id, breakpoint); }
    void evaluateOnCallFrameAdd(int32_t id, TWatchExpression* watch) { _evaluateOnCallFrame.Add(id, watch); }
    void getPropertyAdd(int32_t id, TWatchExpression* watch) { _getProperty.Add(id, watch); }
    void getPropertiesAdd(int32_t id, TWatchExpression* watch) { _getProperties.Add(id, watch); }

    TRef<TStackFrame> getScriptSource(int32_t id) { return _getScriptSource.Take(id); }
    TRef<TBreakPoint> setBreakpoint(int32_t id) { return _setBreakpoint.Take(id); }
    TRef<TWatchExpression> evaluateOnCallFrame(int32_t id) { return _evaluateOnCallFrame.Take(id); }
    TRef<TWatchExpression> getProperty(int32_t id) { return _getProperty.Take(id); }
    TRef<TWatchExpression> getProperties(int32_t id) { return _getProperties.Take(id); }

    void Clear();
    // All five maps together.
    size_t PendingCount();

private:
    template <class T> class TPending {
    public:
        void Add(int32_t id, T* value) {
            const std::lock_guard lock(fLock);
            fMap[id] = TRef<T>(value);
        }
        TRef<T> Take(int32_t id) {
            const std::lock_guard lock(fLock);
            const auto it = fMap.find(id);
            if (it == fMap.end()) return {};
            TRef<T> value = std::move(it->second);
            fMap.erase(it);
            return value;
        }
        void Clear() {
            std::map<int32_t, TRef<T>> gone;
            {
                const std::lock_guard lock(fLock);
                gone.swap(fMap);
            }
        }
        size_t Count() {
            const std::lock_guard lock(fLock);
            return fMap.size();
        }

    private:
        std::mutex fLock;
        std::map<int32_t, TRef<T>> fMap;
    };

    TPending<TStackFrame> _getScriptSource;
    TPending<TBreakPoint> _setBreakpoint;
    TPending<TWatchExpression> _evaluateOnCallFrame;
    TPending<TWatchExpression> _getProperty;
    TPending<TWatchExpression> _getProperties;
};

namespace DebuggerMessages {

// The text inside a JSON string's quotes.
QString JsonEscape(const QString& AText);

using TPlaceholders = std::initializer_list<std::pair<const char*, QString>>;
// The template with "{id}" replaced by the id and each "{name}" by its value, which is placed as
// it stands: texts for JSON strings go in through JsonEscape.
QString Message(const char* ATemplate, int32_t AId, TPlaceholders AValues = {});

// The templates of the messages the IDE sends.
inline constexpr const char* kDebuggerEnable = R"({"id":{id},"method":"Debugger.enable","params":{}})";
inline constexpr const char* kRuntimeEnable = R"({"id":{id},"method":"Runtime.enable","params":{}})";
inline constexpr const char* kRuntimeEvaluateBuiltins =
    R"({"id":{id},"method":"Runtime.evaluate","params":{"expression":"{expression}","returnByValue":true,"includeCommandLineAPI":true}})";
inline constexpr const char* kSetAsyncCallStackDepth =
    R"({"id":{id},"method":"Debugger.setAsyncCallStackDepth","params":{"maxDepth":32}})";
inline constexpr const char* kSetPauseOnExceptions =
    R"({"id":{id},"method":"Debugger.setPauseOnExceptions","params":{"state":"all"}})";
inline constexpr const char* kRunIfWaitingForDebugger =
    R"({"id":{id},"method":"Runtime.runIfWaitingForDebugger","params":{}})";
inline constexpr const char* kResume = R"({"id":{id},"method":"Debugger.resume"})";
inline constexpr const char* kPause = R"({"id":{id},"method":"Debugger.pause"})";
inline constexpr const char* kStepInto = R"({"id":{id},"method":"Debugger.stepInto","params":{"breakOnAsyncCall":true}})";
inline constexpr const char* kStepOut = R"({"id":{id},"method":"Debugger.stepOut"})";
inline constexpr const char* kStepOver = R"({"id":{id},"method":"Debugger.stepOver"})";
inline constexpr const char* kSetSkipAllPauses =
    R"({"id":{id},"method":"Debugger.setSkipAllPauses","params":{"skip":true}})";
inline constexpr const char* kDebuggerDisable = R"({"id":{id},"method":"Debugger.disable"})";
inline constexpr const char* kGetScriptSource =
    R"({"id":{id},"method":"Debugger.getScriptSource","params":{"scriptId":"{scriptId}"}})";
inline constexpr const char* kSetBreakpointByUrl =
    R"({"id":{id},"method":"Debugger.setBreakpointByUrl","params":{"url":"{url}","lineNumber":{lineNumber},"columnNumber":{columnNumber},"condition":""}})";
inline constexpr const char* kSetBreakpoint =
    R"({"id":{id},"method":"Debugger.setBreakpoint","params":{"location":{"scriptId":"{scriptId}","lineNumber":{lineNumber},"columnNumber":{columnNumber}}}})";
inline constexpr const char* kRemoveBreakpoint =
    R"({"id":{id},"method":"Debugger.removeBreakpoint","params":{"breakpointId":"{breakpointId}"}})";
inline constexpr const char* kEvaluateOnCallFrame =
    R"({"id":{id},"method":"Debugger.evaluateOnCallFrame","params":{"callFrameId":"{callFrameId}","expression":"{expression}"}})";
inline constexpr const char* kGetProperties =
    R"({"id":{id},"method":"Runtime.getProperties","params":{"objectId":"{objectId}"}})";
inline constexpr const char* kCallFunctionOn =
    R"({"id":{id},"method":"Runtime.callFunctionOn","params":{"functionDeclaration":"function(e){ return this[e] }","arguments":[{"value":"{property}"}],"objectId":"{objectId}"}})";

// The names of the engine's built-in modules, as the start-up asks for them.
inline const QString kBuiltinsExpression =
    QStringLiteral("require(`module`).builtinModules\n//# sourceURL=eval-44be8962.cdp\n");
// Not JSON: the debugged program ends on it.
inline const QString kTerminate = QStringLiteral("#Debugger.terminate");

} // namespace DebuggerMessages

// Reading the inspector's messages.
namespace DebuggerJson {

using TValue = rapidjson::Value;
using TDocument = rapidjson::GenericDocument<rapidjson::UTF8<>>;

// True when the text is a JSON object.
bool Parse(const QString& AText, TDocument& ADocument);
// The member when the value is an object that has it; none otherwise.
const TValue* Member(const TValue& AObject, const char* AName);
// The member when it is an object, an array, a text.
const TValue* Object(const TValue& AObject, const char* AName);
const TValue* Array(const TValue& AObject, const char* AName);
bool HasText(const TValue& AObject, const char* AName);
// The text member, or the default when it is missing or no text.
QString Text(const TValue& AObject, const char* AName, const QString& ADefault = QString());
// A number, or a text holding a decimal number; the default otherwise.
int32_t Int(const TValue& AObject, const char* AName, int32_t ADefault);
bool HasInt(const TValue& AObject, const char* AName);
// A member's value as a text: a text as it stands, a number or a boolean written out.
QString ValueText(const TValue& AObject, const char* AName);

} // namespace DebuggerJson

// The debugger folder's ini files.
namespace DebuggerFiles {

// Every section removed (the file written so), its folder made first.
TIniFile EmptiedIni(const QString& AFileName);
// A text as an ini value that reads back as it was: quoted, with backslashes, double quotes and
// line breaks escaped.
QString EncodeValue(const QString& AText);
QString DecodeValue(const QString& AValue);

} // namespace DebuggerFiles
