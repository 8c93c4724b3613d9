// The folder name of a system in a client's folder roots (its cache root and its data root): two
// systems of one name on a machine, told apart by their identities, never share their folders and
// with them the class files encrypted with each system's own key.
#pragma once

#include <QString>
#include <QStringList>

// The system's name while its folder in every root is free or marked with the system's identity,
// else the name followed by "-" and the identity. The folders of the name taken are marked (a file
// ".system-id" in each, the folder made where missing); a folder an earlier version made without
// a mark goes to the first system that asks. Without an identity the name stays as it is and
// nothing is made, as for a name that is no folder of its own in a root (empty, "." or "..", or
// with a separator), which the caller refuses. Of the identity only its letters and digits count
// (at most 64).
QString SystemFolderName(const QStringList& ARoots, const QString& AName, const QString& ASystemId);
