// Translations of the texts the system shows: records of the localization class, one per text of
// one object in one language.
#include "Client/model/Client.Localizations.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"

#include <cmath>

// The action of a missing translation's report: the localization data class's script class
// `Localization` (its built-in definition gives the class and its fields these script names) adds
// the text to every language in use and "en-US", unless "en-US" has it already.
const char* const AddLocalizationScript = R"js((obj, text) => () => {
  try {
    const languages = Array.from(Localization.selectDistinct(Localization.language), (row) => row.language);
    if (!languages.includes('en-US')) languages.push('en-US');
    const present = Localization.where(Localization.textObject, WhereOperator.Equal, obj).and
      .where(Localization.textId, WhereOperator.Equal, text).and
      .where(Localization.language, WhereOperator.Equal, 'en-US').select();
    if (present.length === 0) {
      for (const language of languages) {
        try {
          const entry = new Localization();
          entry.textObject = obj;
          entry.textId = text;
          entry.text = text;
          entry.language = language;
          entry.valid = false;
          entry.save();
        } catch (e) {
          Quorvane.logInfo(`Cannot add the ${language} translation of '${text}' (${obj}): ${e}`);
        }
      }
    }
    return true;
  } catch (e) {
    Quorvane.logInfo(`Cannot add the translations of '${text}' (${obj}): ${e}`);
  }
})js";

// ---------------------------------------------------------------------------------------------
// TObjectLocalization

TObjectLocalization::TObjectLocalization(TSession* ASession, const QString& ATextObject)
    : fSession(ASession), fTextObject(ATextObject) {}

// Load passes its rows through here in reading order, so when two rows of one object carry the
// same text id, the row read first gives the translation.
void TObjectLocalization::Add(const QString& ATextId, const QString& AText) {
    if (!fData.contains(ATextId)) fData.insert(ATextId, AText);
}

// Setting a text leaves the id's mark in fAlreadyReported alone, so an id that was reported, then
// set and later removed is not reported again.
void TObjectLocalization::Set(const QString& ATextId, const QString& AText) {
    fData.insert(ATextId, AText);
}

// An entry with an empty text counts as found and comes back empty; only an absent key falls back
// to the id. Keys are compared with letter case, so "Save" and "SAVE" are two ids.
QString TObjectLocalization::Get(const QString& ATextId) {
    if (const auto found = fData.constFind(ATextId); found != fData.constEnd()) return found.value();
    // While logging is off or there is no script context, the id is not marked as reported, so a
    // later look-up can still report it once both are there.
    if (fSession && fSession->fLogLocalizations && fSession->_js_context && !fAlreadyReported.contains(ATextId))
        ReportMissing(ATextId);
    return ATextId;
}

void TObjectLocalization::ReportMissing(const QString& ATextId) {
    // Marked before any script runs: a look-up of the same id during the evaluation or the report
    // then just returns the id instead of entering here again. The mark also stays when no action
    // can be made.
    fAlreadyReported.insert(ATextId);
    const QString message = Format(QStringLiteral("%s resource string '%s' does not have translation. Double-click to "
                                                  "add localization. Use Localization app to translate it."),
                                   fTextObject, ATextId);
    TVariant action;
    try {
        // Evaluating the script gives only the outer function. Call2 hands it the object and the
        // text id, and what comes back is the inner function, which adds the records only when it
        // is run. The two texts travel as arguments and not as part of the source, so quotes in a
        // text id need no escaping.
        const TVariant made = fSession->JSEval(Environment().fAppsRootDir + QStringLiteral("__addLocalization.js"),
                                               QString::fromUtf8(AddLocalizationScript));
        // The engine hands the function back as its own variant type: any interface that calls.
        if (made.IsInterface() && made.RawInterface())
            if (TRef<ICallable> make = Supports<ICallable>(made.RawInterface()))
                action = make->Call2(TVariant(fTextObject), TVariant(ATextId));
    } catch (...) { // NOLINT(bugprone-empty-catch): the report goes out without an action
        action = TVariant();
    }
    QString keepAction;
    TErrorData report;
    report._kind = 1;
    // utf16() points into the buffer of message and makes no copy, so message must stay alive and
    // unchanged until ReportError has returned.
    report._error = reinterpret_cast<const char16_t*>(message.utf16());
    report._action_handler = VariantToVarData(action, keepAction);
    ScriptBinding()->ReportError(fSession->_js_context, &report);
}

// ---------------------------------------------------------------------------------------------
// TLocalization

TLocalization::TLocalization(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass,
                             TLocalizations* ARecords)
    : TDataRecord(ASession, ADataClass, AClass, ARecords), fLocalizations(ARecords) {}

// The new record gets the same set as this one and so finds its values at the same field
// positions.
TRef<TRecord> TLocalization::CreateRecord() {
    return TRef<TRecord>(new TLocalization(fClientSession, fDataClass, fClass, fLocalizations));
}

TLocalizations* TLocalization::Localizations() const {
    return fLocalizations;
}

void TLocalization::InitDefaultValues() {
    TDataRecord::InitDefaultValues();
    // Without a set there are no field positions to write to, so only the base defaults apply.
    if (!fLocalizations) return;
    // A new record starts with every value marked changed; these two are not the user's changes.
    for (const auto& [at, value] : {std::pair{fLocalizations->fidx_TextModifierID, TVariant(fClientSession->LoggedUserID())},
                                    std::pair{fLocalizations->fidx_TextModificationDate, TVariant::FromDate(NowUTC())}}) {
        // A negative position stands for a field the class does not have; it is skipped, and the
        // other value is still set.
        if (at < 0) continue;
        SetValueQuietly(at, value);
        // Cleared after the write, so the mark ends up false whatever the write did to it.
        SetValueIsChangedByIndex(at, false);
    }
    SetTextIsValid(false);
}

// The member pointer selects which of the set's positions to use: GetText passes fidx_Text, and if
// that is 3 in this set, the result is value 3 as text. A record without a set gives an empty
// text.
QString TLocalization::TextAt(int32_t TLocalizations::* APosition) const {
    return fLocalizations ? V2Str(ValueAt(fLocalizations->*APosition)) : QString();
}

void TLocalization::SetTextAt(int32_t TLocalizations::* APosition, const QString& AValue) {
    // A missing set and a missing field both end as -1, and the write is then dropped without an
    // error.
    const int32_t at = fLocalizations ? fLocalizations->*APosition : -1;
    if (at >= 0) SetValueByIndex(at, AValue);
}

QString TLocalization::GetTextLanguage() const {
    return TextAt(&TLocalizations::fidx_TextLanguage);
}
void TLocalization::SetTextLanguage(const QString& AValue) {
    SetTextAt(&TLocalizations::fidx_TextLanguage, AValue);
}
QString TLocalization::GetTextObject() const {
    return TextAt(&TLocalizations::fidx_TextObject);
}
void TLocalization::SetTextObject(const QString& AValue) {
    SetTextAt(&TLocalizations::fidx_TextObject, AValue);
}
QString TLocalization::GetTextId() const {
    return TextAt(&TLocalizations::fidx_TextId);
}
void TLocalization::SetTextId(const QString& AValue) {
    SetTextAt(&TLocalizations::fidx_TextId, AValue);
}
QString TLocalization::GetText() const {
    return TextAt(&TLocalizations::fidx_Text);
}
void TLocalization::SetText(const QString& AValue) {
    SetTextAt(&TLocalizations::fidx_Text, AValue);
}
bool TLocalization::GetTextIsValid() const {
    return TextAt(&TLocalizations::fidx_TextIsValid) == QLatin1String("T");
}
void TLocalization::SetTextIsValid(bool AValue) {
    SetTextAt(&TLocalizations::fidx_TextIsValid, AValue ? QStringLiteral("T") : QStringLiteral("F"));
}
// Read with V2Guid and not through TextAt, because the value is an ID and not a plain text.
QString TLocalization::GetTextModifierID() const {
    return fLocalizations ? V2Guid(ValueAt(fLocalizations->fidx_TextModifierID)) : QString();
}
// MUSR is read anew on each call and passed along with fModifier, the field that holds the user
// once found.
TUser* TLocalization::GetTextModifier() {
    return SessionUserByID(fClientSession, fModifier, GetTextModifierID());
}
TDateTime TLocalization::GetTextModificationDate() const {
    const TVariant value = fLocalizations ? ValueAt(fLocalizations->fidx_TextModificationDate) : TVariant();
    // A value that is null or was never set gives NoDate instead of being converted to a number.
    return VarIsNullOrEmptyOrClear(value) ? NoDate : value.AsDouble();
}

// ---------------------------------------------------------------------------------------------
// TLocalizations

TLocalizations::TLocalizations(TSession* ASession, TDataClass* ADataClass, bool)
    : TDataRecords(ASession, (ADataClass ? TRef<TDataClass>(ADataClass) : CreateChickenEggLocalization(ASession)).get()) {
    // The positions are looked up by name once per set, and the records then read and write by
    // number. They depend on the field order of this set's class, so a record must use the
    // positions of its own set.
    TClassFields* fields = __Fields();
    const auto at = [fields](const char* AName) { return fields->IndexOfName(QLatin1String(AName)); };
    fidx_TextLanguage = at("LANG");
    fidx_TextObject = at("TEXTOBJ");
    fidx_TextId = at("TEXTID");
    fidx_Text = at("TEXT");
    fidx_TextIsValid = at("VALID");
    fidx_TextModifierID = at("MUSR");
    fidx_TextModificationDate = at("MDAT");
}

TLocalizations::~TLocalizations() = default;

TRef<TRecord> TLocalizations::CreateRecord() {
    TRef<TLocalization> record(new TLocalization(fClientSession, fDataClass, fClass.get(), this));
    record->SetOptions(fOptions.get());
    return record;
}

// The new set shares only the session and the data class; it starts without the condition, the
// sorting and the dictionaries of this one.
TRef<TRecords> TLocalizations::CreateRecords() {
    return TRef<TRecords>(new TLocalizations(fClientSession, fDataClass));
}

// Searches the loaded records, not the dictionaries, so a text added through
// TObjectLocalization::Set is not found here. The values must stand in the same order as the names
// in the field list. When nothing is found, the cast passes the null on.
TLocalization* TLocalizations::Get(const QString& ATextObject, const QString& ATextId) const {
    TVariant pair = VarCreateVector(varVariant, 2);
    pair.PutElement(0, ATextObject);
    pair.PutElement(1, ATextId);
    return dynamic_cast<TLocalization*>(Find(QStringLiteral("TEXTOBJ,TEXTID"), pair, false));
}

TObjectLocalization* TLocalizations::ForObject(const QString& ATextObject) {
    // operator[] inserts an empty reference for a new object, which the next line fills. The
    // reference into the hash is good only until the next insertion, but the object returned is
    // held by its own TRef and does not move when the hash grows.
    TRef<TObjectLocalization>& entry = fClasses[ATextObject];
    if (!entry) entry = TRef<TObjectLocalization>(new TObjectLocalization(fClientSession, ATextObject));
    return entry.get();
}

void TLocalizations::Load(IData* AData) {
    // Rows may be there already, and only the new ones are to be added: with 40 rows before and 10
    // loaded, the loop runs from 40 to 49.
    const int32_t first = Count();
    TDataRecords::Load(AData);
    TObjectLocalization* current = nullptr;
    for (int32_t i = first; i < Count(); ++i) {
        TLocalization* record = Get(i);
        const QString textObject = record->GetTextObject();
        // Sorted rows come in runs per object, so ForObject is asked only where a run begins. For
        // "Menu", "MENU", "Form" it is asked for "Menu" and "Form", and the second row joins the
        // first. Unsorted rows still work, with more look-ups.
        if (!current || current->TextObject().compare(textObject, Qt::CaseInsensitive) != 0)
            current = ForObject(textObject);
        // The row's VALID value is not looked at, so translations marked "F" are shown too.
        current->Add(record->GetTextId(), record->GetText());
    }
}

// ---------------------------------------------------------------------------------------------
// The session's translations. The session's unit stays below the record units, so the operation
// that makes the set lives here.

namespace {
// A language with a region ("de-AT") is matched exactly; one without ("de") matches its regions.
void SelectLanguage(TLocalizations* ASet, const QString& ALanguage) {
    ICondition* condition = ASet->Condition();
    // The same set is used for one candidate language after another; without clearing, the
    // condition of the previous language would remain beside the new one.
    condition->Clear();
    // For "de" the pattern is "de-%", which matches "de-AT" and "de-CH" but not a row whose
    // language is just "de".
    if (ALanguage.contains(u'-'))
        condition->Where(QStringLiteral("LANG"), coEqual, TVariant(ALanguage));
    else
        condition->Where(QStringLiteral("LANG"), coLike, TVariant(ALanguage + QStringLiteral("-%")));
}
} // namespace

TLocalizations* TSession::GetLocalizations() {
    // A set still being read is returned here as well. A failed attempt leaves the pointer null,
    // so the next call starts over.
    if (fLocalizations) return fLocalizations;
    // The session's language list is tried only while no user language is set; otherwise fLanguage
    // alone decides.
    const QStringList candidates = fUserLanguage.isEmpty() ? fLanguages : QStringList();
    if (candidates.isEmpty() && fLanguage.isEmpty()) return nullptr;
    TDataClasses* classes = DataClassesIfCreated();
    // Without the class the set is built over the bootstrap localization class.
    TDataClass* cls = classes ? classes->ClassByName(QStringLiteral("SYS$LOCAL")) : nullptr;
    // Making the set may read SYS$LOCAL's own definition, whose labels ask for the set again: that
    // read goes without translations instead of making the set without end.
    thread_local bool making = false;
    if (making) return nullptr;
    making = true;
    // Resets the flag on every way out, exceptions included; left true, it would make later calls
    // on this thread that find no kept set return none.
    const TScopeGuard made([] { making = false; });
    TRef<TLocalizations> set(new TLocalizations(this, cls));
    // Brings the rows of one object together, which Load uses to fill the dictionaries run by run.
    set->Sorting()->Add(QStringLiteral("TEXTOBJ"), QStringLiteral("asc"));
    // Kept before the read: classes that the read reaches find the set (still empty) instead of
    // reading it again.
    fLocalizationsRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(set.get()));
    // The plain pointer is what callers get, and fLocalizationsRef keeps the set alive after this
    // function; the two must be set and cleared together.
    fLocalizations = set.get();
    const auto forget = [this] {
        fLocalizations = nullptr;
        fLocalizationsRef = nullptr;
    };
    // A read that fails, or finds no language, leaves no set behind.
    TScopeGuard forgetUnlessRead(forget);
    // The first language with rows wins: with "fr" and "en-US" in the list and no French rows, the
    // second pass reads "en-US" and makes it the session's language.
    for (const QString& language : candidates) {
        SelectLanguage(set.get(), language);
        set->Open();
        if (set->Count() > 0) {
            fLanguage = language;
            // Must come before the return; otherwise the guard would drop the set whose pointer is
            // just being returned.
            forgetUnlessRead.Dismiss();
            return fLocalizations;
        }
    }
    // No candidate had rows and no earlier language is known, so the guard drops the set on this
    // return.
    if (fLanguage.isEmpty()) return nullptr;
    SelectLanguage(set.get(), fLanguage);
    // Unlike in the loop, an empty result is accepted here: the set is kept, look-ups give the
    // text ids, and later calls do not read again.
    set->Open();
    forgetUnlessRead.Dismiss();
    return fLocalizations;
}
