// The engine's file-system restriction: with folders to read or write named on the host's command
// line, the engine thread (and every thread it starts afterwards) may read only those folders and
// the engine's own files, and write only the folders to write.
#pragma once

#include <string>
#include <vector>

namespace v8_landlock {

// Applies the restriction to the calling thread; the folders of the libraries holding engineCode
// stay readable. False with the reason when the kernel offers no file-system restriction or a named
// folder cannot be opened (nothing is then restricted).
bool Restrict(const std::vector<std::string>& readFolders, const std::vector<std::string>& writeFolders,
              const std::vector<const void*>& engineCode, std::string& error);

} // namespace v8_landlock
