// Scripts' translations of their texts ("ObjectLocalization"): an object bound to the session's
// localization of one object name (a data class, an app ...).
#include "Client/wrappers/v8.wrappers.part2.Localization.h"

#include "Client/v8/v8.Members.h"

#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

// Gives scripts a translator object: the registered constructor finds the calling context's
// session, _new fetches the localization of the object name, and the script function __ hands its
// text id to _get.
TObjectLocalizationJS::TObjectLocalizationJS(TSession* ASession) : Tv8Object(ASession) {}

TObjectLocalizationJS::~TObjectLocalizationJS() = default;

TObjectLocalizationJS* TObjectLocalizationJS::_new(TSession* ASession, const QString& AObjectName) {
    TLocalizations* list = ASession->GetLocalizations();
    // Without a list the reference stays empty; the object is made all the same.
    const TRef<TObjectLocalization> localization(list ? list->ForObject(AObjectName) : nullptr);
    auto* made = new TObjectLocalizationJS(ASession);
    made->fLocalization = localization;
    return made;
}

QString TObjectLocalizationJS::_get(const QString& ATextId) {
    // An object bound to no localization returns "btn.ok" for "btn.ok", so callers always have a
    // text to show.
    return fLocalization ? fLocalization->Get(ATextId) : ATextId;
}

void RegisterLocalizationJS(Tv8Engine& AEngine) {
    AEngine.AddClass<TObjectLocalizationJS>(QStringLiteral("ObjectLocalization"))
        ->New<QString>(
            [](Tv8Context* context, const QString&, V8Persistent, const QString& object) {
                // The session is settled here, at construction; later calls of __ ignore their
                // context and use the localization already bound.
                return TObjectLocalizationJS::_new(&Wrappers::ContextSession(context), object);
            },
            QStringLiteral("constructor( obj: string ) "))
        ->Function<QString, QString>(
            QStringLiteral("__"),
            [](Tv8Context*, TObjectLocalizationJS* self, const QString& text_id) { return self->_get(text_id); },
            QStringLiteral("__( textId: string ): string"));
}
