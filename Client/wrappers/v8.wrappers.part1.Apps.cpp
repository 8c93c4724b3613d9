// The callbacks behind the script classes of apps and commands.
#include "Client/wrappers/v8.wrappers.part1.Apps.h"

#include "Client/wrappers/v8.wrappers.part1.UI.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

// ---------------------------------------------------------------------------------------------
// Apps

namespace {

// The keys of a store that begin with the prefix, seen without it. Names are compared without
// regard to case, as the stores compare them.
class TPrefixedSettings : public TInterfacedObject, public ISettingsStorage {
public:
    // The view keeps its own reference to the store, so the store lives at least as long as the
    // view. The prefix is fixed here.
    TPrefixedSettings(ISettingsStorage* AStore, const QString& APrefix) : fStore(AStore), fPrefix(APrefix) {}

    // Deletes only the keys under the prefix and leaves the store's other keys alone. The loop
    // walks a list of names rather than the store itself, and each name is already the full one.
    // It therefore goes straight to the store's DeleteValue, as this class's own would put the
    // prefix on a second time.
    void Clear() override {
        for (const QString& name : fStore->Identifiers())
            if (name.startsWith(fPrefix, Qt::CaseInsensitive)) fStore->DeleteValue(name);
    }
    TVariant GetValue(const QString& AIdent) override { return fStore->GetValue(fPrefix + AIdent); }
    void SetValue(const QString& AIdent, const TVariant& AValue) override { fStore->SetValue(fPrefix + AIdent, AValue); }
    void DeleteValue(const QString& AIdent) override { fStore->DeleteValue(fPrefix + AIdent); }
    // With the prefix "Shop." a stored "shop.Theme" is listed as "Theme": the match ignores case
    // and the first five characters are cut. Names listed here can be passed back to GetValue or
    // DeleteValue, which put the prefix on again.
    QStringList Identifiers() override {
        QStringList own;
        for (const QString& name : fStore->Identifiers())
            if (name.startsWith(fPrefix, Qt::CaseInsensitive)) own << name.mid(fPrefix.size());
        return own;
    }
    bool ValueExists(const QString& AIdent) override { return fStore->ValueExists(fPrefix + AIdent); }
    TVariant ValueDefault(const QString& AIdent, const TVariant& ADefault) override {
        return fStore->ValueDefault(fPrefix + AIdent, ADefault);
    }

private:
    TRef<ISettingsStorage> fStore;
    QString fPrefix;
};

} // namespace

// The app's name is read once, when the storage is made, so a storage already handed out keeps its
// prefix if the app is renamed. The dot ends the name: keys of "Shop2" do not begin with "Shop.".
TSessionStorageJS* TAppJS::_session_storage(Tv8Context* AContext, TApplication* AApp) {
    TSession& session = Wrappers::ContextSession(AContext);
    return new TSessionStorageJS(&session,
                                 new TPrefixedSettings(session.GetSessionSettings(), AApp->GetName() + u'.'));
}

TApplication* TAppJS::_new_script(Tv8Context* AContext, const QString& AScriptClassName) {
    return TAppJS::New(&Wrappers::ContextSession(AContext), AScriptClassName);
}

TVariant TAppJS::_instance_new(Tv8Context*, TApplication* AApp, IApplicationArguments* AArguments) {
    const TRef<IApplication> instance = TAppJS::_instace_new(AApp, AArguments);
    return instance ? TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(instance.get()))) : TVariant();
}

// Gives undefined in two cases: the app names no icon, or GetIcon returns none for the name it
// has.
TVariant TAppJS::_get_icon(Tv8Context*, TApplication* AApp) {
    // The kept icon or the one ICON names; the kind's default icon is not the app's own.
    if (AApp->GetIconName().isEmpty()) return {};
    const TRef<IIcon> icon = AApp->GetIcon();
    return icon ? TVariant(icon->Name()) : TVariant();
}

// A text is looked up among the session's icons, and one that finds nothing sets a null icon
// instead of raising. Only a value that is neither text nor a TIcon reaches the refusal.
void TAppJS::_set_icon(Tv8Context* AContext, TApplication* AApp, const TVariant& AValue) {
    if (AValue.IsString()) {
        TIcons* icons = Wrappers::ContextSession(AContext).GetIcons();
        TIcon* icon = icons ? icons->GetByName(AValue.AsString()) : nullptr;
        AApp->SetIcon(icon);
        return;
    }
    if (auto* icon = dynamic_cast<TIcon*>(UIScript::ObjectOf(AValue))) {
        AApp->SetIcon(icon);
        return;
    }
    Wrappers::Refuse(AppsJS::SIconRefused);
}

// Text goes to SetBase as a name and an app record to SetBaseApp as the object itself; a class
// constructor is first reduced to its script class name and then handled like text.
void TAppJS::_set_base(Tv8Context*, TApplication* AApp, const TVariant& AValue) {
    // An empty BASE drops the kept base app too.
    if (AValue.IsEmpty() || AValue.IsNull() || (AValue.IsString() && AValue.AsString().isEmpty())) {
        AApp->SetBase(QString());
        return;
    }
    if (AValue.IsString()) {
        AApp->SetBase(AValue.AsString());
        return;
    }
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* base = dynamic_cast<TApplication*>(object)) {
        AApp->SetBaseApp(base);
        return;
    }
    if (dynamic_cast<Tv8ClassConstructor*>(object)) {
        const QString name = UIJS::ScriptClassName(AValue);
        // Refuse does not return, so an empty class name never reaches SetBase below, where it
        // would count as clearing the base instead of as a wrong value.
        if (name.isEmpty()) Wrappers::Refuse(AppsJS::SBaseRefused);
        AApp->SetBase(name);
        return;
    }
    Wrappers::Refuse(AppsJS::SBaseRefused);
}

bool TAppJS::_get_is_single_instance(Tv8Context*, TApplication* AApp) {
    return (AApp->GetFlags() & AppsJS::kSingleInstance) != 0;
}

// Changes the one bit and keeps the others: flags 5 become 21 when set, and 21 becomes 5 again
// when cleared. Setting a bit already set changes nothing.
void TAppJS::_set_is_single_instance(Tv8Context*, TApplication* AApp, bool AValue) {
    const int32_t flags = AApp->GetFlags();
    AApp->SetFlags(AValue ? flags | AppsJS::kSingleInstance : flags & ~AppsJS::kSingleInstance);
}

TDataRecordsArray* TAppJS::_instances(Tv8Context* AContext) {
    // The local list holds a reference to each instance, so none of them ends while the loop reads
    // its object.
    const std::vector<TRef<IApplication>> instances = Wrappers::ContextSession(AContext).ApplicationInstances();
    auto* array = new TDataRecordsArray(int32_t(instances.size()));
    // An instance whose object is no TApplication is skipped, so fewer records may be appended
    // than the session has instances.
    for (const TRef<IApplication>& instance : instances)
        if (auto* app = dynamic_cast<TApplication*>(instance->_obj())) array->Append(app);
    return array;
}

// The text comes back through the pointer handed to AppRun and stays empty when the call writes
// none.
QString TAppJS::_run_on_server(Tv8Context* AContext, const QString& AID, const QString& AName, const QString& AArgs,
                               bool AWait) {
    QString result;
    Wrappers::ContextSession(AContext).Server()->AppRun(AID, AName, AArgs, QString(), AWait, &result, nullptr);
    return result;
}

// Prefers the logged-in user's class list, the one the recorded position belongs to, and takes the
// session's own list only when no user is logged in.
TApplications* TAppJS::_new_apps(Tv8Context* AContext) {
    TSession& session = Wrappers::ContextSession(AContext);
    TUser* user = session.LoggedUser();
    TDataClasses* classes = user ? user->GetDataClasses() : session.GetDataClasses();
    const int32_t index = AppsJS::AppClassIndex;
    // A list changed since the context recorded the position may hold another class there.
    TDataClass* appClass = classes && index >= 0 && index < classes->Count() ? classes->ClassAt(index) : nullptr;
    // The name is checked as well as the range, since a position that still exists may hold a
    // different class. The starting value -1 fails the range test and ends here too.
    if (!appClass || appClass->GetName() != QLatin1String("SYS$APP")) throw EAssertionFailed(AppsJS::SNoAppClass);
    return new TApplications(&session, appClass);
}

// ---------------------------------------------------------------------------------------------
// Commands

TCommand* TCommandJS::_new(Tv8Context* AContext, const TVariant& ADictionary) {
    return new TCommand(&Wrappers::ContextSession(AContext), nullptr, ADictionary);
}

QString TCommandJS::_get_group(Tv8Context*, TCommand* ACommand) {
    return ACommand->Group();
}

QString TCommandJS::_get_label(Tv8Context*, TCommand* ACommand) {
    return ACommand->Label();
}

QString TCommandJS::_get_shortcut(Tv8Context*, TCommand* ACommand) {
    return ACommand->Shortcut();
}

// An icon's absence is an empty text here, unlike the app's icon getter, which gives undefined.
QString TCommandJS::_get_icon(Tv8Context*, TCommand* ACommand) {
    const TRef<IIcon> icon = ACommand->Icon();
    return icon ? icon->Name() : QString();
}

bool TCommandJS::_get_is_visible(Tv8Context*, TCommand* ACommand) {
    return ACommand->IsVisible();
}

bool TCommandJS::_get_is_enabled(Tv8Context*, TCommand* ACommand) {
    return ACommand->IsEnabled();
}

bool TCommandJS::_get_is_checked(Tv8Context*, TCommand* ACommand) {
    return ACommand->IsChecked();
}
