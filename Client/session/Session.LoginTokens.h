// The login tokens of a client session: a token the server issues to the logged-in user for a
// later login without the password (sent in its place), and its revocation.
#pragma once

#include <QString>

#include <cstdint>

class ISession;

// A token ending after AValidityMinutes; APurpose names its use. Raises when the server refuses
// or the session is none of the socket protocol's.
QString IssueLoginToken(ISession* ASession, int32_t AValidityMinutes, const QString& APurpose);
// Ends a token the server issued; false when it logged nobody in anyway.
bool RevokeLoginToken(ISession* ASession, const QString& AToken);
