// The engine's file-system restriction: with folders to read or write named on the host's command
// line, the engine thread (and every thread it starts afterwards) may read only those folders and
// the engine's own files, and write only the folders to write.
#pragma once

#include <string>
#include <vector>

namespace v8_landlock {

// The folders a host's command line names with "-allow-fs-read" and "-allow-fs-write" (any case, a
// longer switch name too); a pattern's trailing "*" is dropped, the grant is on the folder. False
// with the reason when a switch has no folder.
bool FolderSwitches(int argc, char** argv, std::vector<std::string>& readFolders,
                    std::vector<std::string>& writeFolders, std::string& error);

// Applies the restriction to the calling thread; the folders of the libraries holding engineCode
// stay readable. False with the reason when the kernel offers no file-system restriction or a named
// folder cannot be opened (nothing is then restricted).
bool Restrict(const std::vector<std::string>& readFolders, const std::vector<std::string>& writeFolders,
              const std::vector<const void*>& engineCode, std::string& error);

// The same restriction for a whole process, applied while the calling thread is its only one, so
// that every thread the process makes later is bound, whoever makes it. The process may also
// read and write ownWrite (its log, its channel's shared memory) and read its own /proc entries. False with the reason when another
// thread runs already, or as Restrict.
bool RestrictProcess(const std::vector<std::string>& readFolders, const std::vector<std::string>& writeFolders,
                     const std::vector<std::string>& ownWrite, const std::vector<const void*>& engineCode,
                     std::string& error);

} // namespace v8_landlock
