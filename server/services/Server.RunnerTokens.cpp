// The login tokens of console runners that the server starts for a session: a random secret that
// the server keeps, bound to the session's user and ending after the configured validity.
#include "server/services/Server.RunnerTokens.h"

#include "Common/Common.Utils.h"

#include <QByteArray>

#include <map>
#include <mutex>

namespace {

struct TKeptToken {
    QString User; // lower case
    TDateTime ValidUntil;
};

std::mutex gLock;
std::map<QString, TKeptToken> gTokens;

void DropExpired(TDateTime ANow) {
    for (auto it = gTokens.begin(); it != gTokens.end();)
        it = it->second.ValidUntil <= ANow ? gTokens.erase(it) : std::next(it);
}

// Compares every character, so the time taken tells nothing about how much of a guess was right.
bool SameSecret(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return difference == 0;
}

} // namespace

QString RunnerTokens::Issue(const QString& AUserName, TDateTime ANow, int32_t AValidityMinutes,
                            const QString& ACurrent) {
    const QString user = AUserName.toLower();
    const std::lock_guard guard(gLock);
    DropExpired(ANow);
    if (const auto kept = gTokens.find(ACurrent); kept != gTokens.end() && kept->second.User == user)
        return ACurrent;
    const TBytes random = NewCypherKey();
    QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random.data()), qsizetype(random.size())).toHex().toUpper());
    gTokens[token] = {user, ANow + std::max(AValidityMinutes, 1) / (24.0 * 60)};
    return token;
}

bool RunnerTokens::Accepts(const QString& AUserName, const QString& AToken, TDateTime ANow) {
    const QString user = AUserName.toLower();
    const std::lock_guard guard(gLock);
    DropExpired(ANow);
    for (const auto& [token, kept] : gTokens)
        if (SameSecret(token, AToken)) return kept.User == user;
    return false;
}
