// A library whose constructor leaves the file "fence-probe-ran" in $TMPDIR: the fence's tests
// write it where an app may write and try to load it from there.
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void Ran() {
    const char* folder = std::getenv("TMPDIR");
    char path[4096];
    if (!folder || std::snprintf(path, sizeof path, "%s/fence-probe-ran", folder) >= int(sizeof path)) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

} // namespace
