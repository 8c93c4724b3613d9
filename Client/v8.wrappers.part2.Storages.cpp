#include "v8.wrappers.part2.Storages.h"

#include "v8.Properties.h"

#include "Client.Session.h"

#include <QHash>

namespace {

const QString SComponentsPositions = QStringLiteral("UI.ComponentsPositions");
const QString SWithheldSetting = QStringLiteral("openai-auth");

// The in-memory stores of apps by app name (exact text), for the whole process.
TSessionSettings* AppSessionStore(const QString& AAppName) {
    static QHash<QString, TRef<TSessionSettings>> stores;
    TRef<TSessionSettings>& store = stores[AAppName];
    if (!store) store = MakeRef<TSessionSettings>();
    return store.get();
}

// The members of one storage class. Every class takes a name it does not use.
template <class T>
TClassTemplateT<T>* RegisterStorage(Tv8Engine& AEngine, const QString& AName, T* (*AMake)(TSession*), bool AClear) {
    TClassTemplateT<T>* templ = AEngine.AddClass<T>(AName);
    templ->template New<QString>(
            [AMake](Tv8Context* context, const QString&, V8Persistent, const QString&) {
                return AMake(&Wrappers::ContextSession(context));
            },
            QStringLiteral("constructor(name: string)"))
        ->template Function<void, QString, TVariant>(
            QStringLiteral("setItem"),
            [](Tv8Context*, T* self, const QString& key, const TVariant& value) { self->SetItem(key, value); },
            QStringLiteral("setItem(key: string, value: any): void"))
        ->template Function<TVariant, QString, TVariant>(
            QStringLiteral("getItem"),
            [](Tv8Context*, T* self, const QString& key, const TVariant& fallback) {
                return self->GetItem(key, fallback);
            },
            QStringLiteral("getItem(key: string, defaultValue?: any): any"))
        ->template Function<void, QString>(
            QStringLiteral("removeItem"), [](Tv8Context*, T* self, const QString& key) { self->RemoveItem(key); },
            QStringLiteral("removeItem(key: string): void"));
    if (AClear)
        templ->template Function<void>(
            QStringLiteral("clear"), [](Tv8Context*, T* self) { self->Clear(); }, QStringLiteral("clear(): void"));
    templ->template NamedProperty<TVariant>(
        [](Tv8Context*, T* self, const QString& name) { return self->GetItem(name, TVariant()); },
        [](Tv8Context*, T* self, const QString& name, const TVariant& value) { self->SetItem(name, value); },
        [](Tv8Context*, T* self) { return self->Names(); }, QStringLiteral("[x: string | number | symbol]: any"));
    return templ;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TStorageJS

TStorageJS::TStorageJS(TSession* ASession, ISettingsStorage* ASettings) : Tv8Object(ASession), settings(ASettings) {}

void TStorageJS::SetItem(const QString& AKey, const TVariant& AValue) {
    settings->SetValue(AKey, AValue);
}

TVariant TStorageJS::GetItem(const QString& AKey, const TVariant& ADefault) {
    return settings->ValueDefault(AKey, ADefault);
}

void TStorageJS::RemoveItem(const QString& AKey) {
    settings->DeleteValue(AKey);
}

void TStorageJS::Clear() {
    settings->Clear();
}

QStringList TStorageJS::Names() {
    return settings->Identifiers();
}

// ---------------------------------------------------------------------------------------------
// TLocalStorageJS

TLocalStorageJS::TLocalStorageJS(TSession* ASession, const QString& APrefix)
    : TStorageJS(ASession, ASession->GetLocalSettings()), app(APrefix) {}

TLocalStorageJS* TLocalStorageJS::Create(TSession* ASession) {
    return new TLocalStorageJS(ASession, QString());
}

TLocalStorageJS* TLocalStorageJS::Create(TSession* ASession, const QString& AAppName) {
    return new TLocalStorageJS(ASession, AAppName + u'.');
}

void TLocalStorageJS::SetItem(const QString& AKey, const TVariant& AValue) {
    TStorageJS::SetItem(app + AKey, AValue);
}

TVariant TLocalStorageJS::GetItem(const QString& AKey, const TVariant& ADefault) {
    return TStorageJS::GetItem(app + AKey, ADefault);
}

void TLocalStorageJS::RemoveItem(const QString& AKey) {
    if (AKey == SComponentsPositions) return;
    TStorageJS::RemoveItem(app + AKey);
}

// The store compares names without regard to case, and so does the prefix test.
void TLocalStorageJS::Clear() {
    if (app.isEmpty()) return TStorageJS::Clear();
    for (const QString& name : settings->Identifiers())
        if (name.startsWith(app, Qt::CaseInsensitive)) settings->DeleteValue(name);
}

QStringList TLocalStorageJS::Names() {
    QStringList names = settings->Identifiers();
    if (app.isEmpty()) return names;
    QStringList own;
    for (const QString& name : names)
        if (name.startsWith(app, Qt::CaseInsensitive)) own << name.mid(app.size());
    return own;
}

// ---------------------------------------------------------------------------------------------
// TSessionStorageJS

TSessionStorageJS* TSessionStorageJS::Create(TSession* ASession) {
    return new TSessionStorageJS(ASession, ASession->GetSessionSettings());
}

TSessionStorageJS* TSessionStorageJS::Create(TSession* ASession, const QString& AAppName) {
    return new TSessionStorageJS(ASession, AppSessionStore(AAppName));
}

// ---------------------------------------------------------------------------------------------
// TServerStorageJS

TServerStorageJS* TServerStorageJS::Create(TSession* ASession) {
    return new TServerStorageJS(ASession, ASession->GetServerSettings());
}

// The server settings find names without regard to case.
bool TServerStorageJS::IsWithheld(const QString& AKey) {
    return AKey.compare(SWithheldSetting, Qt::CaseInsensitive) == 0;
}

void TServerStorageJS::SetItem(const QString& AKey, const TVariant& AValue) {
    if (IsWithheld(AKey))
        Wrappers::Refuse(QStringLiteral("ServerStorage.setItem() cannot change the server setting \"%1\".").arg(AKey));
    TStorageJS::SetItem(AKey, AValue);
}

TVariant TServerStorageJS::GetItem(const QString& AKey, const TVariant& ADefault) {
    return IsWithheld(AKey) ? ADefault : TStorageJS::GetItem(AKey, ADefault);
}

void TServerStorageJS::RemoveItem(const QString& AKey) {
    if (IsWithheld(AKey))
        Wrappers::Refuse(
            QStringLiteral("ServerStorage.removeItem() cannot remove the server setting \"%1\".").arg(AKey));
    TStorageJS::RemoveItem(AKey);
}

QStringList TServerStorageJS::Names() {
    QStringList names = TStorageJS::Names();
    names.removeIf([](const QString& name) { return IsWithheld(name); });
    return names;
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterStoragesJS(Tv8Engine& AEngine) {
    RegisterStorage<TLocalStorageJS>(
        AEngine, QStringLiteral("LocalStorage"), [](TSession* session) { return TLocalStorageJS::Create(session); },
        true);
    RegisterStorage<TSessionStorageJS>(
        AEngine, QStringLiteral("SessionStorage"),
        [](TSession* session) { return TSessionStorageJS::Create(session); }, true);
    RegisterStorage<TServerStorageJS>(AEngine, QStringLiteral("ServerStorage"), &TServerStorageJS::Create, false);
}
