// The record model's message texts: built-in English from program start, translated once by Init
// when the desktop client starts (the console runner keeps the built-in texts).
#include "Client/model/Client.Resources.h"

#include <array>

namespace ClientResources {

namespace {

// Keeps one table that ties each translatable text variable to its built-in text and to the source
// text given to the translator. Reset copies the built-in texts into the variables and runs once
// during static initialization through kBuiltIn; Init overwrites the same variables with
// translations. The order of definitions matters: hints and variables have to be constructed
// before kBuiltIn, because its initializer builds the table and assigns to them.
const QString kUnlockHint = QStringLiteral("Use 'System Management\u2192Locked Records' app to force unlock, or "
                                           "contact your administrator!");
// This wording is passed to the translator and differs from the hint above, so changing it changes
// what is looked up, not what the built-in text shows.
const QString kUnlockHintSource = QStringLiteral("If necessary use 'System Management\u2192Locked Records' app to "
                                                 "force unlock, or contact your administrator!");

// Variable points to one of the global strings below and must not be null, since Init and Reset
// write through it unchecked.
struct TText {
    QString* Variable;
    QString BuiltIn;
    QString Source; // what the translation is asked for
    bool LineBreaks = false;
};

// The size must match the number of entries: an 18th would not compile, while a missing one would
// leave a last entry with a null Variable.
const std::array<TText, 17>& Texts();

} // namespace

QString SWrongVersion;
QString SAlreadyCheckedOut;
QString SCannotFinalizeCheckedOut;
QString SCannotFinalizeNew;
QString SRequiredConditionMissing;
QString SFrom;
QString STo;
QString SNoMatchingConverter;
QString SLockedInAnotherSession;
QString SLockedBy;
QString SChangedBy;
QString SCheckedOutCannotLock;
QString SFinalizedCannotLock;
QString SCannotRevertToLast;
QString SCannotRevertFinalized;
QString SCannotRevertCheckedOut;
QString SCannotDeleteCheckedOut;
// Set where it is defined and absent from the table, so neither Init nor Reset touches it; the
// same holds for the delete text below.
QString SCannotRenameSystemClass = QStringLiteral(
    "You cannot rename system data class %s because it is necessary for the proper functioning of the system.");
QString SCannotDeleteSystemClass = QStringLiteral(
    "You cannot delete system data class %s because it is necessary for the proper functioning of the system.");

namespace {

// For texts whose built-in wording is also what the translator is asked for.
TText Same(QString* AVariable, const QString& AText) {
    return TText{AVariable, AText, AText};
}

const std::array<TText, 17>& Texts() {
    // Built on the first call, which is the one from Reset during static initialization. The
    // locking entries carry a real line feed in the built-in text, but the four characters
    // backslash, r, backslash, n in the source.
    static const std::array<TText, 17> texts = {
        Same(&SWrongVersion, QStringLiteral("You have entered the wrong version. The new version must be larger "
                                            "than the previous version.")),
        Same(&SAlreadyCheckedOut, QStringLiteral("The document has already been checked out.")),
        Same(&SCannotFinalizeCheckedOut,
             QStringLiteral("The document cannot be finalized because it has been checked out.")),
        Same(&SCannotFinalizeNew,
             QStringLiteral("A new document cannot be finalized. Please, save the document first.")),
        Same(&SRequiredConditionMissing, QStringLiteral("A required field in the view condition is missing (%s)!")),
        Same(&SFrom, QStringLiteral("From")),
        Same(&STo, QStringLiteral("To")),
        Same(&SNoMatchingConverter, QStringLiteral("No matching converter found to convert %s to %s.")),
        TText{&SLockedInAnotherSession,
              QStringLiteral("Record '%s' (%s) is locked by %s on %s in another session!\n") + kUnlockHint,
              QStringLiteral("Record '%s' (%s) is locked by %s on %s in another session.\\r\\n") + kUnlockHintSource,
              true},
        TText{&SLockedBy, QStringLiteral("Record '%s' (%s) is locked by %s on %s\n") + kUnlockHint,
              QStringLiteral("Record '%s' (%s) is locked by %s on %s.\\r\\n") + kUnlockHintSource, true},
        TText{&SChangedBy, QStringLiteral("Record '%s' (%s) is changed by %s.\nPlease, refresh the record query."),
              QStringLiteral("Record '%s' (%s) is changed by %s.\\r\\nPlease, refresh the record query."), true},
        Same(&SCheckedOutCannotLock, QStringLiteral("Record '%s' (%s) is checked out by %s and cannot be locked.")),
        Same(&SFinalizedCannotLock, QStringLiteral("Record '%s' (%s) is finalized and cannot be locked.")),
        Same(&SCannotRevertToLast, QStringLiteral("Cannot revert to the last version!")),
        Same(&SCannotRevertFinalized, QStringLiteral("Cannot revert to a version on a finalized document!")),
        Same(&SCannotRevertCheckedOut,
             QStringLiteral("Cannot revert version on a document checked out by another user.")),
        Same(&SCannotDeleteCheckedOut,
             QStringLiteral("You cannot delete the document because it is checked out by another user.")),
    };
    return texts;
}

// The built-in texts are in place before any code of the program asks for them.
[[maybe_unused]] const bool kBuiltIn = [] {
    Reset();
    return true;
}();

} // namespace

void Init(const TTranslate& ATranslate) {
    for (const TText& text : Texts()) {
        // Each run starts from the source text, not from the variable's present value, so Init can
        // be repeated with another translator. Without a translator the source wording is shown,
        // not the built-in one.
        QString translated = ATranslate ? ATranslate(text.Source) : text.Source;
        // Done after translating, because the translator is asked with the written-out characters.
        // The result breaks lines with CR LF, where the built-in text has a single LF.
        if (text.LineBreaks) translated.replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
        *text.Variable = translated;
    }
}

void Reset() {
    for (const TText& text : Texts())
        *text.Variable = text.BuiltIn;
}

} // namespace ClientResources
