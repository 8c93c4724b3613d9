// What a server that ended without its stop (killed, crashed, its machine gone) leaves on disk:
// uploads in the temporary folder that no request finished, and archive files that a request put
// into place while the row naming them never committed. A start removes them before it serves.
//
// Several servers may share the temporary folder or an archive, and their writes are not
// coordinated: a file another server put into the archive may wait there for its row's commit.
// So every running server holds a shared lock on its temporary folder and on each of its archive
// type folders for as long as it lives, and a folder is cleared only by a start that first takes
// the folder's exclusive lock, that is while no other server uses it. Even then a file written or
// moved at or after the start stays, and so does an archive file that a committed row of any
// storage names.
#pragma once

#include <ctime>

class IDataClasses;
class IServerSession;
class IServerStorages;

namespace Leftovers {

// The moment a start begins, on the clock that stamps the files' times.
timespec StartMoment();

// Takes the shared locks that this process does not hold yet: the temporary folder's and those of
// the storages' built-in archive type folders. A folder whose exclusive lock comes first is
// cleared of what is older than AStart: the temporary folder of its "*.~tmp" files, an archive
// type folder of the files in its numbered folders that no committed row names (the rows are read
// in one statement per storage). Nothing else is touched, no symbolic link is followed, and every
// removed file is logged. When the rows cannot all be read, the archive files all stay.
void RemoveAtStart(IServerStorages* AStorages, IDataClasses* AClasses, IServerSession* ARoot,
                   const timespec& AStart);

} // namespace Leftovers
