// The login tokens of console runners that the server starts for a session: a random secret that
// the server keeps, bound to the session's user and ending after the configured validity. The
// runner logs in back to this server with it in place of a password; the token says nothing
// about the password and is worth nothing once it has expired.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>

#include <cstdint>

namespace RunnerTokens {

// ACurrent when it is a kept token of that user valid until after ANow, else a new one valid for
// AValidityMinutes (at least one) from ANow. Expired tokens are dropped.
QString Issue(const QString& AUserName, TDateTime ANow, int32_t AValidityMinutes,
              const QString& ACurrent = QString());
// True when the token was issued for that user (names compared ignoring case) and is still valid.
bool Accepts(const QString& AUserName, const QString& AToken, TDateTime ANow);

} // namespace RunnerTokens
