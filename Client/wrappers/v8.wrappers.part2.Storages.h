// Scripts' key/value stores: LocalStorage (the program's settings on this computer, optionally
// one app's keys by a prefix), SessionStorage (in memory: the session's store, or one store per app
// name for the whole process) and ServerStorage (the server's settings). The objects hold no data
// of their own; each is a view on its store, and every read of a storage property makes a new one.
// Script thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Common/Common.Settings.h"

class TSession;

// What the three stores share: the members scripts call and the named properties, each a call of
// the store's settings interface.
class TStorageJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TStorageJS)
public:
    explicit TStorageJS(TSession* ASession, ISettingsStorage* ASettings);

    virtual void SetItem(const QString& AKey, const TVariant& AValue);
    // The stored value, or the default when the key is absent.
    virtual TVariant GetItem(const QString& AKey, const TVariant& ADefault);
    virtual void RemoveItem(const QString& AKey);
    virtual void Clear();
    // The names a script enumerates.
    virtual QStringList Names();

    ISettingsStorage* Store() const { return settings.get(); }

protected:
    TRef<ISettingsStorage> settings;
};

class TLocalStorageJS : public TStorageJS {
    Q_GADGET
    QV_OBJECT(TLocalStorageJS)
public:
    // Over the program's settings; with an app name, that app's keys only (the prefix name + ".").
    static TLocalStorageJS* Create(TSession* ASession);
    static TLocalStorageJS* Create(TSession* ASession, const QString& AAppName);

    void SetItem(const QString& AKey, const TVariant& AValue) override;
    TVariant GetItem(const QString& AKey, const TVariant& ADefault) override;
    // The desktop client's own "UI.ComponentsPositions" is never removed.
    void RemoveItem(const QString& AKey) override;
    // The values whose keys begin with the prefix (all without one), the program's own settings
    // sections and "UI.ComponentsPositions" excepted.
    void Clear() override;
    QStringList Names() override;

    const QString& Prefix() const { return app; }

private:
    TLocalStorageJS(TSession* ASession, const QString& APrefix);
    QString app;
};

class TSessionStorageJS : public TStorageJS {
    Q_GADGET
    QV_OBJECT(TSessionStorageJS)
public:
    // Over the session's in-memory store; with an app name, over that app's store, which every
    // session, instance and view of the process shares until the program ends.
    static TSessionStorageJS* Create(TSession* ASession);
    static TSessionStorageJS* Create(TSession* ASession, const QString& AAppName);

private:
    using TStorageJS::TStorageJS;
};

class TServerStorageJS : public TStorageJS {
    Q_GADGET
    QV_OBJECT(TServerStorageJS)
public:
    // What the server lets the session read: a user who is not an administrator gets no secret
    // setting from it.
    static TServerStorageJS* Create(TSession* ASession);

private:
    using TStorageJS::TStorageJS;
};
