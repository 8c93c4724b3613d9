// Running apps: the arguments object a new instance gets, and the script side's seams of the app
// class (construction, instance creation and close). The instance role of TApplication itself is
// declared with the app record (Client.Applications.h) and built in Client.ApplicationInstances.cpp.
// Main thread only.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIObject.h"

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

// What an instance keeps beside the record: its handlers (by name, held strongly, one present
// flag per built-in event: click, doubleClick, contextMenu, keyDown, close, activate) and its
// top-most views, not counted: a view leaves the list when its UI goes, and the app frees the UIs
// of those left when it goes. Every view that names the app (top-most, child or one that never got
// a page) is in Views until its UI goes; an app that goes first clears their pointer to it.
struct TApplicationInstanceState {
    // Instances only; a generic record keeps no handlers.
    bool HasTable = false;
    std::map<QString, TRef<Tv8Object>> Events;
    std::array<bool, 6> Present{};
    std::vector<TUIView*> TopMost;
    std::unordered_set<TUIView*> Views;
};

// GUID {9510DFC8-2714-4E71-BD6F-25F444863DD4}
class IApplicationArguments : public virtual IBaseInterface {
public:
    // The argument names, as a variant array of texts.
    virtual TVariant Names() = 0;
    // The argument's value; Unassigned when absent. Names are compared without regard to case.
    virtual TVariant Value(const QString& AName) = 0;
};

class TApplicationArguments : public TUIScriptObject, public virtual IApplicationArguments {
    Q_GADGET
    QV_OBJECT(TApplicationArguments)
public:
    explicit TApplicationArguments(TSession* ASession);
    // Command-line switches: an empty text is true; "in" naming an existing file makes that file
    // the pending arguments file (the last one wins).
    TApplicationArguments(TSession* ASession, const QList<QPair<QString, QString>>& AArguments);
    // The same with values: an unassigned or empty value is true; "in" counts only as a text.
    TApplicationArguments(TSession* ASession, const QList<QPair<QString, TVariant>>& AArguments);
    // The JSON's arguments, added before the first Names or Value answers.
    TApplicationArguments(TSession* ASession, const QString& AJson);

    TVariant Names() override;
    TVariant Value(const QString& AName) override;
    // Adds or replaces an argument.
    void Value(const QString& AName, const TVariant& AValue);
    // An array of { name, value } objects adds each named one; any other JSON its own properties;
    // text that is not JSON adds nothing and raises nothing.
    void AddJson(const QString& AJson);
    const QString& PendingFile() const { return fPendingFile; }
    TObject* _obj() override { return this; }

    static const QString SLoadArgsScript;

private:
    // Reads the pending file once.
    void ProcessPendingFile();
    void Add(const QString& AName, const TVariant& AValue, bool AText);

    std::vector<std::pair<QString, TVariant>> fItems;
    QString fPendingFile;
    QString fPendingJson;
};

// The generated scripts of apps, as texts with their placeholders.
namespace ApplicationScripts {
extern const QString SLaunch;
extern const QString SCompile;
extern const QString SCommands;
// Every "{APPCLASS}", then every "{APP}", replaced; the name is checked first.
QString Build(TApplication* AApp, const QString& ATemplate, const char* AMethodName);
// The name beside the file's local copy; beside the app's files cache folder without a file or path.
QString ResourceName(TApplication* AApp, TDocumentFile* AFile, const QString& AName);
} // namespace ApplicationScripts

// The script app class's host seams.
namespace TAppJS {
// The constructor callback: an instance of the class (a generic record for "App", its default
// values set).
TRef<TApplication> _new(TSession* ASession, const QString& AScriptClassName);
// The same for the engine's constructor callback, which takes the new object over.
TApplication* New(TSession* ASession, const QString& AScriptClassName);
TRef<IApplication> _instace_new(TApplication* AApp, IApplicationArguments* AArguments);
TVariant _instace_new_async(TApplication* AApp, IApplicationArguments* AArguments);
// With a function: installs it as the "close" handler (the previous one is the result). Without:
// a promise of true (closed), false (cancelled), or rejected with the error text.
TVariant _close(TApplication* AApp, Tv8Object* AHandler = nullptr);
} // namespace TAppJS

// A script promise with its resolve and reject, made in the session's script context.
class TScriptDeferred {
public:
    explicit TScriptDeferred(TSession* ASession);
    const TVariant& Promise() const { return fPromise; }
    void Resolve(const TVariant& AValue);
    void Reject(const QString& AText);

    static const QString SScript;

private:
    TVariant fHolder;
    TVariant fPromise;
};
