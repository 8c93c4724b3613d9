// The engine's file-system restriction.
#include "jsbridge/v8dll.Landlock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Rights of later Landlock versions than this system's headers know.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

namespace v8_landlock {

namespace {

constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t kExecute = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t kWriteV1 = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                              LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                              LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                              LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE |
                                 LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                 LANDLOCK_ACCESS_FS_IOCTL_DEV;

// What the kernel of this ABI version knows: rights it does not know cannot be handled.
uint64_t WriteRights(int abi) {
    uint64_t rights = kWriteV1;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

uint64_t HandledRights(int abi) {
    uint64_t rights = kRead | kExecute | WriteRights(abi);
    if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

std::string FolderOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class TRuleset {
public:
    explicit TRuleset(int abi) : fAbi(abi) {
        landlock_ruleset_attr attr{};
        attr.handled_access_fs = HandledRights(abi);
        fFd = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    }
    ~TRuleset() {
        if (fFd >= 0) close(fFd);
    }
    TRuleset(const TRuleset&) = delete;
    TRuleset& operator=(const TRuleset&) = delete;

    bool Valid() const { return fFd >= 0; }

    // Grants the rights below path; a file gets only the rights that apply to files.
    bool Allow(const std::string& path, uint64_t rights) {
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st{};
        if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kFileRights;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = rights & HandledRights(fAbi);
        beneath.parent_fd = fd;
        const bool added = syscall(SYS_landlock_add_rule, fFd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
        close(fd);
        return added;
    }

    bool Apply() {
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, fFd, 0) == 0;
    }

private:
    int fAbi;
    int fFd = -1;
};

// The threads a process may hold when it restricts itself: its own, and the background thread that
// ThreadSanitizer's runtime starts before main (it touches no file of the process).
#if defined(__SANITIZE_THREAD__)
constexpr int kThreadsAtStart = 2;
#else
constexpr int kThreadsAtStart = 1;
#endif

// The threads of this process, counted from /proc; -1 when it cannot be read.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

bool FolderSwitches(int argc, char** argv, std::vector<std::string>& readFolders,
                    std::vector<std::string>& writeFolders, std::string& error) {
    bool complete = true;
    for (int i = 0; i < argc; ++i) {
        if (!argv || !argv[i]) continue;
        std::string lower = argv[i];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool read = StartsWith(lower, "-allow-fs-read");
        if (!read && !StartsWith(lower, "-allow-fs-write")) continue;
        if (i + 1 >= argc || !argv[i + 1]) {
            error = std::string("the switch \"") + argv[i] + "\" has no folder";
            complete = false;
            continue;
        }
        std::string folder = argv[++i];
        if (folder.size() > 1 && folder.back() == '*') folder.pop_back();
        (read ? readFolders : writeFolders).push_back(std::move(folder));
    }
    return complete;
}

bool RestrictProcess(const std::vector<std::string>& readFolders, const std::vector<std::string>& writeFolders,
                     const std::vector<std::string>& ownWrite, const std::vector<const void*>& engineCode,
                     std::string& error) {
    // A thread that runs already would keep its access: the kernel binds the calling thread and
    // the threads it makes from now on.
    if (const int threads = ThreadCount(); threads < 1 || threads > kThreadsAtStart) {
        error = threads < 0 ? std::string("cannot count the process's threads: ") + std::strerror(errno)
                            : "the process runs " + std::to_string(threads) + " threads already";
        return false;
    }
    std::vector<std::string> read = readFolders;
    read.emplace_back("/proc/self");
    read.insert(read.end(), ownWrite.begin(), ownWrite.end());
    std::vector<std::string> write = writeFolders;
    write.insert(write.end(), ownWrite.begin(), ownWrite.end());
    return Restrict(read, write, engineCode, error);
}

bool Restrict(const std::vector<std::string>& readFolders, const std::vector<std::string>& writeFolders,
              const std::vector<const void*>& engineCode, std::string& error) {
    const int abi = static_cast<int>(syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION));
    if (abi < 1) {
        error = std::string("the kernel offers no file-system restriction (Landlock): ") + std::strerror(errno);
        return false;
    }
    TRuleset ruleset(abi);
    if (!ruleset.Valid()) {
        error = std::string("cannot create a Landlock rule set: ") + std::strerror(errno);
        return false;
    }
    for (const std::string& folder : readFolders) {
        if (!ruleset.Allow(folder, kRead)) {
            error = "cannot grant reading of \"" + folder + "\": " + std::strerror(errno);
            return false;
        }
    }
    for (const std::string& folder : writeFolders) {
        if (!ruleset.Allow(folder, WriteRights(abi))) {
            error = "cannot grant writing of \"" + folder + "\": " + std::strerror(errno);
            return false;
        }
    }
    // The engine's own files: this library, the engine's libraries and built-ins, the libraries
    // loaded later (name resolution modules), the TLS store, the time zones, name resolution and
    // the random device. What a machine lacks is skipped. Nothing is granted execution: a library
    // is read and mapped, and no program may be started.
    for (const void* code : engineCode) {
        const std::string folder = FolderOf(code);
        if (!folder.empty()) ruleset.Allow(folder, kRead);
    }
    const std::string own[] = {"/usr/share/nodejs", "/usr/lib", "/lib", "/lib64", "/usr/lib64", "/etc/ld.so.cache",
                               "/etc/ssl", "/usr/share/ca-certificates", "/etc/localtime", "/usr/share/zoneinfo",
                               "/etc/resolv.conf", "/etc/hosts", "/etc/host.conf", "/etc/nsswitch.conf", "/etc/gai.conf",
                               "/etc/services", "/etc/protocols", "/dev/urandom", "/dev/random"};
    for (const std::string& path : own) {
        ruleset.Allow(path, kRead);
    }
    ruleset.Allow("/dev/null", kRead | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE);
    if (!ruleset.Apply()) {
        error = std::string("cannot apply the Landlock restriction: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace v8_landlock
