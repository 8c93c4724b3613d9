// Scripts' key/value stores.
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/v8/v8.Properties.h"

#include "Client/model/Client.Session.h"

#include <QHash>

namespace {

// Puts the scripts' storage calls through to settings interfaces. The base class forwards each
// call to its store, and session and server storage differ only in the store their Create hands
// over. Local storage adds a prefix to keys on the way in, takes it off when listing names, and
// spares this one key from removal and clearing.
const QString SComponentsPositions = QStringLiteral("UI.ComponentsPositions");

// The in-memory stores of apps by app name (exact text), for the whole process.
TSessionSettings* AppSessionStore(const QString& AAppName) {
    // The table has no lock and relies on being used from the script thread alone.
    static QHash<QString, TRef<TSessionSettings>> stores;
    // Indexing inserts an empty reference for a new name, which the next line fills. Entries are
    // never taken out, so the returned pointer stays valid while the table lives.
    TRef<TSessionSettings>& store = stores[AAppName];
    if (!store) store = MakeRef<TSessionSettings>();
    return store.get();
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
    // App "Shop" and key "color" make "Shop.color". The dot also keeps "Shopping.color" from
    // matching the prefix of "Shop".
    return new TLocalStorageJS(ASession, AAppName + u'.');
}

void TLocalStorageJS::SetItem(const QString& AKey, const TVariant& AValue) {
    TStorageJS::SetItem(app + AKey, AValue);
}

TVariant TLocalStorageJS::GetItem(const QString& AKey, const TVariant& ADefault) {
    return TStorageJS::GetItem(app + AKey, ADefault);
}

void TLocalStorageJS::RemoveItem(const QString& AKey) {
    // Tested on the key as the script gives it, before the prefix is added, so an app's own key of
    // that name is kept as well. The call returns without an error.
    if (AKey == SComponentsPositions) return;
    TStorageJS::RemoveItem(app + AKey);
}

// The store compares names without regard to case, and so does the prefix test. Only values go:
// the program's own settings live in the sections below them (the login, the interface ...), and
// the desktop's component positions stay as RemoveItem keeps them.
void TLocalStorageJS::Clear() {
    // These names are full keys, so they are deleted directly in the store. RemoveItem would add
    // the prefix again and look for "Shop.Shop.color".
    for (const QString& name : settings->Identifiers())
        if (name.startsWith(app, Qt::CaseInsensitive) && name.mid(app.size()) != SComponentsPositions)
            settings->DeleteValue(name);
}

QStringList TLocalStorageJS::Names() {
    QStringList names = settings->Identifiers();
    // The unprefixed view lists every name, those of the apps included, prefix and all.
    if (app.isEmpty()) return names;
    QStringList own;
    // "Shop.color" is listed as "color", the form that GetItem and RemoveItem expect back.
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
