// Scripts' translations of their texts ("ObjectLocalization"): an object bound to the session's
// localization of one object name (a data class, an app ...). The translations, their loading for
// the session's language and the report of missing ones are the localization list's. Script
// thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

class TObjectLocalization;
class TSession;

class TObjectLocalizationJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TObjectLocalizationJS)
public:
    // Bound to the localization of the object name, which the session's list makes and keeps when
    // it has none; bound to none when the session has no list (no language).
    static TObjectLocalizationJS* _new(TSession* ASession, const QString& AObjectName);
    // The translation of the text id; the text id itself when there is none.
    QString _get(const QString& ATextId);
    ~TObjectLocalizationJS() override;

private:
    explicit TObjectLocalizationJS(TSession* ASession);
    TRef<TObjectLocalization> fLocalization;
};

// Registers "ObjectLocalization".
void RegisterLocalizationJS(Tv8Engine& AEngine);
