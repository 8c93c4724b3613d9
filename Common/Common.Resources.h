// The translatable captions of the system fields and the two messages of protected archives. They
// start empty; Init fills each with the translation of its English text, which the desktop client
// does after login through the start app's localization. Programs that never call Init keep empty
// texts.
#pragma once

#include <QString>

#include <functional>

inline QString rsId;
inline QString rsName;
inline QString rsJavascriptName;
inline QString rsLabel;
inline QString rsDescription;
inline QString rsVisible;
inline QString rsSort;
inline QString rsUrl;
inline QString rsVersion;
inline QString rsAccessUser;
inline QString rsAccessTime;
inline QString rsAccessStatus;
inline QString rsVersionCreatorId;
inline QString rsVersionCreated;
inline QString rsWorkingVersion;
inline QString rsWorkingVersionId;
inline QString rsWorkingVersionCreatorId;
inline QString rsWorkingVersionCreated;
inline QString rsVersionId;
inline QString rsDataClasses;
inline QString rsType;
inline QString rsReadOnly;
inline QString rsVersionCreator;
inline QString rsVersionMajor;
inline QString rsVersionMinor;
inline QString rsVersionBuild;
inline QString rsComment;
inline QString rsInvalidArchivePassword;
inline QString rsArchiveRequiresPassword;

namespace CommonResources {

// Gives the translation of an English text.
using TTranslateFunc = std::function<QString(const QString& english)>;

// Calls translate once for each caption, in the order above, and keeps what it returns. Runs on the
// main thread, before the captions are read elsewhere.
void Init(const TTranslateFunc& translate);

} // namespace CommonResources
