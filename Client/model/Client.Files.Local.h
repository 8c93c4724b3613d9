// Adding what lies on disk by its absolute path to a document's file list.
#pragma once

#include <QString>

class TDocumentFile;
class TDocumentFiles;

namespace DocumentFilesLocal {

// A path inside the list's own local folder (its document's files folder, or a folder entry's
// copy) is taken where it lies: a file becomes an entry of that name, a folder a folder entry with
// everything below it; entries that already name a part are reused, folders between the list and
// the path are made. A file elsewhere is copied in under its own name. Raises EPathOutsideRoot
// ("The path ... lies outside the folder ...") and adds nothing for a path with a ".." part, for a
// folder or a missing path outside the list's folder, and for a path or anything below it that
// leads out of that folder through a symbolic link.
TDocumentFile* AddPath(TDocumentFiles* AFiles, const QString& APath);

} // namespace DocumentFilesLocal
