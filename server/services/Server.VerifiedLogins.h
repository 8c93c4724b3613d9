// The password checks a login has passed lately. A stored password is a slow salted hash, which is
// right for a guess and wrong for a client that sends the same user and password with every
// request (HTTP Basic without a session cookie). A pair that was checked against a stored form is
// kept as an HMAC under a key made at random when the process starts, never as the password: the
// next login of the same pair against the same stored form costs one HMAC. A pair is kept for the
// token validity of the configuration, and every pair is dropped at any change of a grantee. Logins
// of one pair that come at once (a burst of Basic clients) wait for the one slow check that runs.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace VerifiedLogins {

// How long a checked pair counts, in minutes (at least 1).
void SetLifetime(int32_t AMinutes);
// True when the password gives the stored form: from the kept checks when this pair was checked
// against exactly that form within the lifetime, else by AVerify, whose success is then kept; while
// AVerify runs for a pair, the same pair waits for its outcome.
bool Verify(const QString& AName, const QString& APassword, const QString& AStored,
            const std::function<bool()>& AVerify);
// Drops every kept check.
void Forget();
// The number of kept checks, for tests.
int32_t Count();
// The millisecond clock of the lifetime; tests put in their own (a steady clock when empty).
void SetClock(std::function<int64_t()> AClock);

} // namespace VerifiedLogins
