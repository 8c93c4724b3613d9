// The login tokens that the server issues to a logged-in user for a later login without the
// password: a remembered desktop login, or the login that a launcher hands to the desktop it
// starts. The server keeps a row per token in SYS$META: its name is the token's digest, its value
// the user, the purpose, the time the token ends and a stamp of the password form it was issued
// under. A token stops logging in when it ends, when it is revoked, or when the user's password
// is changed or reset (the stored form, salted anew, no longer gives the stamp).
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>

#include <cstdint>

namespace LoginTokens {

inline constexpr int32_t MaxValidityMinutes = 21600; // 15 days
inline constexpr qsizetype MaxPurposeLength = 16;

struct TKept {
    QString User; // lower case
    QString Purpose;
    TDateTime ValidUntil = 0;
    QString Stamp;
};

// The name of a token's row: "ltk:" + its SHA-256 digest in Base64url.
QString RowName(const QString& AToken);
// True for the names of the rows of tokens, whatever their letter case.
bool IsRowName(const QString& AName);
// The digest of the stored password form that binds a token to it.
QString PasswordStamp(const QString& AStoredPassword);
QString RowValue(const TKept& AKept);
// False for a value that is not of RowValue's form.
bool ReadRow(const QString& AValue, TKept& AKept);
// True when the row is of that user (ignoring case), not ended at ANow and of that password stamp.
bool Accepts(const TKept& AKept, const QString& AUserName, const QString& AStamp, TDateTime ANow);

} // namespace LoginTokens
