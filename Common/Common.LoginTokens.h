// The login tokens that a server issues to a user: "qlt1." + the user name + "." + 32 random
// bytes, both Base64url without padding. A token carries no password and nothing that decodes to
// one; the server keeps only its digest, with the user, the time it ends and the password it was
// issued under. A client sends it as the login's password.
#pragma once

#include <QString>

#include <cstdint>

// Minutes the token of a launcher's login stays valid (a working day): a launcher token file that
// its launcher left behind logs nobody in after that.
inline constexpr int32_t LauncherLoginTokenValidity = 720;

// True for a text of the issued form; the user it names goes to AUser.
bool IsIssuedLoginToken(const QString& AToken, QString* AUser = nullptr);
QString NewIssuedLoginToken(const QString& AUser);
// The user and the credential of a login token: an issued token gives its user and itself; an
// encrypted token of the older form decodes as DecodeLoginToken does with the built-in key,
// valid for AValidity minutes.
bool LoginOfToken(const QString& AToken, QString& AUser, QString& APassword, int32_t AValidity);
