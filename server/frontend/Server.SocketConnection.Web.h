// What the web family and the app family of the connection share: the containment test of paths
// that come from outside, and the ways an answer carries a file, a text and its cache lifetime.
#pragma once

#include "Communication/Socket.Request.h"

#include <QString>

namespace WebAnswer {

// The path, made absolute with "." and ".." resolved, is the folder itself (when allowed) or lies
// below it; compared by whole components, with case. Symbolic links are not looked at.
bool IsInsideFolder(const QString& AFolder, const QString& APath, bool AFolderItself = true);
// The file that the name from outside names inside the folder, or empty: a rooted name, a ".."
// part, a name that is no file, or one whose real path (symbolic links followed) lies outside.
QString FileUnderFolder(const QString& AFolder, const QString& ARelative);
// The lower-case extension of the name with its ".".
QString LowerExtension(const QString& AFileName);
// The file, served from disk by the HTTP front, with the MIME type of the extension.
void AttachFile(THTTPResponse* AResponse, const QString& APath, const QString& AExtension);
// The bytes as the body, with a MIME type or else the type of the extension.
void AttachBytes(THTTPResponse* AResponse, const QByteArray& ABytes, const QString& AExtension,
                 const QString& AMime);
void SetCacheControl(THTTPResponse* AResponse, const QString& AValue);

} // namespace WebAnswer
