// Apps: records of SYS$APP, each a named unit of script code (document files with an index.mjs,
// index.js or index.html) with its label, icon, kind and place in the navigation tree. TApplication
// is the record class, TApplications the record set. An app's files are cached in a folder of its
// own under the session's apps root, one folder per dotted part of its name (kind "M": under the
// node-modules folder of the system root, one folder per "/" part). System apps (IDs of 26 zeros
// and "80", or 26 zeros and anything but "8") are neither renamed nor deleted. Main thread only.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Interfaces.h"

#include <QString>

#include <functional>
#include <memory>

class TApplications;
class IApplicationArguments;
class TUIView;
struct TKeyEventArg;
struct TMouseEventArg;
struct TApplicationInstanceState;

// A closed instance; a close its handler cancelled.
using TApplicationCloseCallback = std::function<void()>;
using TApplicationDontCloseCallback = std::function<void()>;

// GUID {9510DFC8-2714-4E71-BD6F-25F828863FA4}
class IApplication : public virtual IBaseInterface {
public:
    virtual QString GetName() = 0;
    virtual void SetName(const QString& AValue) = 0;
    // The part of NAME after its last ".", the whole name without one.
    virtual QString GetAppClassName() = 0;
    virtual QString GetLabel() = 0;
    virtual void SetLabel(const QString& AValue) = 0;
    virtual QString GetDescription() = 0;
    virtual void SetDescription(const QString& AValue) = 0;
    virtual QString GetUrl() = 0;
    virtual void SetUrl(const QString& AValue) = 0;
    virtual QString GetCategory() = 0;
    virtual void SetCategory(const QString& AValue) = 0;
    virtual TRef<IIcon> GetIcon() = 0;
    virtual void SetIcon(IIcon* AIcon) = 0;
    virtual QString GetIconName() = 0;
    virtual void SetIconName(const QString& AValue) = 0;
    virtual int32_t GetFlags() = 0;
    virtual void SetFlags(int32_t AValue) = 0;
    virtual QString GetInfo() = 0;
    virtual void SetInfo(const QString& AValue) = 0;
    virtual QString GetBase() = 0;
    virtual void SetBase(const QString& AValue) = 0;
    virtual TRef<IApplication> GetBaseApp() = 0;
    virtual void SetBaseApp(IApplication* AApp) = 0;
    virtual TRef<IApplication> GetParentApp() = 0;
    virtual void SetParentApp(IApplication* AApp) = 0;
    virtual TApplications* Children() = 0;

    // ----- the instance role (Client.ApplicationInstances.cpp) -----
    // A new instance of the app's script class, waited for.
    virtual TRef<IApplication> NewAppInstance(IApplicationArguments* AArguments) = 0;
    // At once: a variant holding the promise of the new instance.
    virtual TVariant NewAppInstanceAsync(IApplicationArguments* AArguments) = 0;
    virtual void Compile() = 0;
    // The commands the app's class declares.
    virtual TCommandArray Commands() = 0;
    // The commands of a running instance.
    virtual TCommandArray InstanceCommands() = 0;
    // The instance's "run", not waited for.
    virtual void Run(TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) = 0;
    virtual TRef<IApplication> IDE() = 0;
    virtual TVariant Call(const QString& AMethod, const TVariantArray& AParams) = 0;
    virtual TVariant Get(const QString& AName) = 0;
    virtual void MakeStrong() = 0;
    virtual void MakeWeak() = 0;
};

// The icon names of the app kinds; a kind outside the list has none.
namespace ApplicationKinds {
// "application" for "A", "folder" for "C", ... ; empty for a kind that is not known.
QString IconName(const QString& AKind);
// The kinds whose labels are translated when a set loads: "A", "C", "W".
bool IsLocalizedKind(const QString& AKind);
} // namespace ApplicationKinds

// An ID of 26 zeros and "80", or of 26 zeros and anything but "8".
bool IsSystemApplicationID(const QString& AID);

// Raises EClientError (code -1, severity error) "'<name>' is not a valid script name" unless the
// name is script identifiers joined by single dots. Names enter generated script text only after it.
void CheckApplicationScriptName(const QString& AName, const QString& AClassName, const char* AMethodName);

class TApplication : public TDataRecord, public virtual IApplication {
    Q_GADGET
    QV_OBJECT(TApplication)
public:
    // A generic app record; without a data class the session's SYS$APP.
    TApplication(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    ~TApplication() override;

    TRef<TRecord> CreateRecord() override;
    // A system app raises; any other goes on as a data record.
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    QString ObjectType() override { return QStringLiteral("APP"); }
    // Only from another app.
    void Assign(TRecord* ASource) override;
    // The apps root with one folder per dotted part of NAME (kind "M": the system root's
    // "node_modules" with one folder per "/" part), ending in "/". Empty when NAME is empty or a
    // part names no folder (empty, "." or ".." once made safe), so that nothing is cached, moved
    // or deleted for it.
    QString CacheDir() override;
    QString FilesCacheDir() { return CacheDir(); }
    TObject* _obj() override { return this; }

    // ----- IApplication -----
    QString GetName() override { return Text("NAME"); }
    // The same name does nothing; a system app raises. A cached folder moves to the new name's
    // folder (an existing one there is deleted first, unless the two differ only in letter case);
    // a move the file system refuses leaves the folder where it was.
    void SetName(const QString& AValue) override;
    QString GetAppClassName() override;
    QString GetLabel() override { return Text("LABEL"); }
    void SetLabel(const QString& AValue) override { SetText("LABEL", AValue); }
    QString GetDescription() override { return Text("DESCRIPTION"); }
    void SetDescription(const QString& AValue) override { SetText("DESCRIPTION", AValue); }
    QString GetUrl() override { return Text("URL"); }
    void SetUrl(const QString& AValue) override { SetText("URL", AValue); }
    QString GetCategory() override { return Text("CAT"); }
    void SetCategory(const QString& AValue) override { SetText("CAT", AValue); }
    // The cached icon; else the session's icon ICON names, else the icon of the kind, else
    // "application"; the answer is kept.
    TRef<IIcon> GetIcon() override;
    // Kept, its name stored in ICON (unassigned without an icon).
    void SetIcon(IIcon* AIcon) override;
    QString GetIconName() override { return Text("ICON"); }
    // Drops the kept icon; an empty name is stored unassigned.
    void SetIconName(const QString& AValue) override;
    int32_t GetFlags() override;
    void SetFlags(int32_t AValue) override;
    QString GetInfo() override { return Text("INFO"); }
    void SetInfo(const QString& AValue) override { SetText("INFO", AValue); }
    QString GetBase() override { return Text("BASE"); }
    // Drops the kept base app.
    void SetBase(const QString& AValue) override;
    // None for an empty BASE or "App" (nothing is read then); else the first app of that NAME,
    // read once and kept.
    TRef<IApplication> GetBaseApp() override;
    // Kept, its NAME stored in BASE (Null without an app); the kept app (or none while none is
    // kept) changes nothing.
    void SetBaseApp(IApplication* AApp) override;
    // The app PARENT names: the set's parent when this is one of its children, else read once and
    // kept; none for an empty PARENT.
    TRef<IApplication> GetParentApp() override;
    // PARENT := the app's ID (Null without one).
    void SetParentApp(IApplication* AApp) override;
    // The apps whose PARENT is this app's ID: made and opened on the first call, then kept.
    TApplications* Children() override;

    // ----- not in the interface -----
    // TYP, the one-letter kind.
    QString GetKind() { return Text("TYP"); }
    void SetKind(const QString& AValue) { SetText("TYP", AValue); }
    bool IsSystem() const;
    // The first of "index.mjs", "index.js", "package.json" among the document files; none
    // without a file list.
    TDocumentFile* Main();
    TDocumentFile* MainHtml();
    // The document files, read when they have not been yet (a listed app's files are read when
    // first needed).
    TDocumentFiles* OpenedFiles();
    // The record's values as the server holds them now (read without rights checks), its file list
    // read anew when next needed. An app the server no longer has keeps its values.
    void ReadAgain();
    // The instance's creation time; 0 for a generic record.
    TDateTime InstanceCreationTime() const { return fCreationTime; }
    // Raises unless NAME is dotted script identifiers.
    void CheckScriptName(const char* AMethodName);

    // ----- the instance role (Client.ApplicationInstances.cpp) -----
    // What the script app class's constructor makes: an instance of that class, runnable unless
    // the class is "App" (then a new generic record with its default values).
    TApplication(TSession* ASession, const QString& AScriptClassName);
    bool IsRunnable() const { return fRunnable; }
    const QString& ScriptClassName() const { return fScriptClassName; }
    TRef<IApplication> NewAppInstance(IApplicationArguments* AArguments) override;
    TVariant NewAppInstanceAsync(IApplicationArguments* AArguments) override;
    void Compile() override;
    TCommandArray Commands() override;
    TCommandArray InstanceCommands() override;
    void Run(TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) override;
    TRef<IApplication> IDE() override;
    TVariant Call(const QString& AMethod, const TVariantArray& AParams) override;
    TVariant Get(const QString& AName) override;
    void MakeStrong() override;
    void MakeWeak() override;
    // The handler registered so far (Unassigned without one); a none handler removes it. Nothing on
    // a generic record.
    TVariant Event(const QString& AName, Tv8Object* AHandler);
    Tv8Object* Event(const QString& AName);
    bool EventExists(const QString& AName);
    TVariant Click(Tv8Object* AHandler);
    TVariant DblClick(Tv8Object* AHandler);
    TVariant ContextMenu(Tv8Object* AHandler);
    TVariant KeyDown(Tv8Object* AHandler);
    TVariant Close(Tv8Object* AHandler);
    TVariant Activate(Tv8Object* AHandler);
    // What reaches the app from its views and the view host.
    bool KeyDown(const TKeyEventArg& AArg, const TSuccessCallback<bool>& AOnSuccess,
                 const TErrorCallback& AOnError);
    bool Click(const TMouseEventArg& AArg, const TSuccessCallback<>& AOnSuccess,
               const TErrorCallback& AOnError);
    bool DblClick(const TMouseEventArg& AArg, const TSuccessCallback<>& AOnSuccess,
                  const TErrorCallback& AOnError);
    bool Activate(TUIView* AOrigin, const TSuccessCallback<>& AOnSuccess, const TErrorCallback& AOnError);
    // The close handler may cancel; then the views are asked to close, last first. A failing
    // handler (the app's or a view's) keeps the instance open and reaches AOnError when given.
    bool Close(const TApplicationCloseCallback& AOnClose, const TApplicationDontCloseCallback& AOnDontClose,
               const TErrorCallback& AOnError = {});
    TCommandArray ContextMenu(const TMouseEventArg& AArg);
    TVariant FireEvent(const QString& AName, const TVariantArray& AParams, TSuccessCallback<TVariant> AOnSuccess,
                       TErrorCallback AOnError);
    // The views' UIs go at once; no handler is cleared, no callback called.
    void ForceClose();
    void CloseInstance(bool AForce, const TApplicationCloseCallback& AOnClose,
                       const TApplicationDontCloseCallback& AOnDontClose = {}, const TErrorCallback& AOnError = {});
    // Kind 0 information, 1 warning, 2 error, through the session's message reporting.
    void Error(const QString& AText, int32_t AKind, int32_t AStackDepth);
    void Info_(const QString& AText, int32_t AStackDepth) { Error(AText, 0, AStackDepth); }
    void Warning(const QString& AText, int32_t AStackDepth) { Error(AText, 1, AStackDepth); }
    void Error(const QString& AText, int32_t AStackDepth) { Error(AText, 2, AStackDepth); }
    bool CheckVisibleTopMostViews();
    // The top-most views, in the order they were made.
    void AddTopMostView(TUIView* AView);
    void RemoveTopMostView(TUIView* AView);
    // The views that name this app as theirs.
    void AddView(TUIView* AView);
    void RemoveView(TUIView* AView);
    int32_t TopMostViewCount() const;
    TUIView* TopMostView(int32_t AIndex) const;

protected:
    // The instance role's state.
    bool fRunnable = false;
    TDateTime fCreationTime = 0;
    QString fScriptClassName;

public:
    struct TInstanceStateDeleter {
        void operator()(TApplicationInstanceState* AState) const;
    };

protected:
    std::unique_ptr<TApplicationInstanceState, TInstanceStateDeleter> fInstance;
    TApplicationInstanceState& InstanceState();
    // The launch script's function, evaluated under "<main folder>/__launch.js".
    TVariant LaunchFunction();

private:
    QString Text(const char* AField) const { return V2Str(ValueAt(Pos(AField))); }
    // A tracked change; an empty text is stored unassigned.
    void SetText(const char* AField, const QString& AValue);
    // The folder NAME would have; empty when it names none.
    QString FolderOf(const QString& AName);

    TRef<TApplications> fChildren;
    TRef<IIcon> fIcon;
    TRef<IApplication> fBaseApp;
    // The sets the base app and the parent app were read into, kept with them.
    TRef<TApplications> fBaseApps;
    TRef<IApplication> fParentApp;
    TRef<TApplications> fParentApps;
};

class TApplications : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TApplications)
public:
    // Over the data class, the session's SYS$APP without one; current records only, every field
    // sent with an edit, no parent app.
    explicit TApplications(TSession* ASession, TDataClass* ADataClass = nullptr);

    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("APP"); }
    // Only from another app set.
    void Assign(TRecords* ASource) override;
    // The session's apps root.
    QString CacheDir() override;
    // Loads the rows, then translates the labels of the apps of kinds "A", "C" and "W" with the
    // data class's localization, without change events and without marking them modified.
    void Load(IData* AData) override;

    // The app whose children these are; none otherwise.
    TApplication* Parent() const { return fParent; }
    void SetParent(TApplication* AParent) { fParent = AParent; }
    TApplication* First() const { return Count() > 0 ? Get(0) : nullptr; }
    TApplication* Get(int32_t AIndex) const { return TRecords::Get<TApplication>(AIndex); }
    // The first app of that ID (NAME); none when there is none.
    TApplication* GetByID(const QString& AID) const { return TRecords::GetByID<TApplication>(AID); }
    TApplication* GetByName(const QString& AName) const {
        return Cast<TApplication>(Find(QStringLiteral("NAME"), AName, false));
    }

private:
    TApplication* fParent = nullptr; // not owned: the parent holds this set
};
