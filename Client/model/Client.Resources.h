// The record model's message texts: built-in English from program start, translated once by Init
// when the desktop client starts (the console runner keeps the built-in texts). Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace ClientResources {

// Document check-in, check-out and finalize.
extern QString SWrongVersion;
extern QString SAlreadyCheckedOut;
extern QString SCannotFinalizeCheckedOut;
extern QString SCannotFinalizeNew;
// Search queries with a required condition.
extern QString SRequiredConditionMissing;
// Range parameters of relation rules.
extern QString SFrom;
extern QString STo;
// Document file conversion.
extern QString SNoMatchingConverter;
// Record locking; the locked and changed texts carry a line break before their second line.
extern QString SLockedInAnotherSession;
extern QString SLockedBy;
extern QString SChangedBy;
extern QString SCheckedOutCannotLock;
extern QString SFinalizedCannotLock;
// Reverting to a version.
extern QString SCannotRevertToLast;
extern QString SCannotRevertFinalized;
extern QString SCannotRevertCheckedOut;
// Document delete.
extern QString SCannotDeleteCheckedOut;
// Renaming and deleting a system data class; never translated.
extern QString SCannotRenameSystemClass;
extern QString SCannotDeleteSystemClass;

using TTranslate = std::function<QString(const QString&)>;

// Replaces each translatable text by the translation of its source text; in the three locking
// texts each "\r\n" written out in the translation (backslash, r, backslash, n) becomes CR LF.
void Init(const TTranslate& ATranslate);

// Puts the built-in texts back (tests, and a client that starts over).
void Reset();

} // namespace ClientResources
