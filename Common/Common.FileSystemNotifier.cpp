// The folder watcher: one worker thread per watch, named "WFS", waits on inotify for changes of one
// folder and hands each batch to the main thread, where the callback runs.
#include "Common/Common.FileSystemNotifier.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QHash>

#include <exception>
#include <thread>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

std::atomic<uint64_t> WorkerNumbers{0};

// The inotify events that the change filter asks for.
uint32_t InotifyMask(uint32_t AFilter) {
    uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
    if (AFilter & (TWFS::FileName | TWFS::DirName)) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (AFilter & TWFS::Creation) mask |= IN_CREATE;
    if (AFilter & (TWFS::Attributes | TWFS::Security)) mask |= IN_ATTRIB;
    if (AFilter & (TWFS::Size | TWFS::LastWrite)) mask |= IN_MODIFY;
    if (AFilter & TWFS::LastAccess) mask |= IN_ACCESS;
    return mask;
}

// The entry's action, 0 for an event the filter does not ask for.
int32_t ActionOf(uint32_t AMask, uint32_t AFilter) {
    const bool folder = AMask & IN_ISDIR;
    const bool names = AFilter & (folder ? TWFS::DirName : TWFS::FileName);
    if (AMask & IN_CREATE) return names || (AFilter & TWFS::Creation) ? 1 : 0;
    if (AMask & IN_DELETE) return names ? 2 : 0;
    if (AMask & IN_MOVED_FROM) return names ? 4 : 0;
    if (AMask & IN_MOVED_TO) return names ? 5 : 0;
    if (AMask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) return 3;
    return 0;
}

// Leading and trailing characters up to code 32 removed.
QString Trimmed(const QString& AName) {
    qsizetype first = 0, last = AName.size();
    while (first < last && AName[first].unicode() <= 32)
        ++first;
    while (last > first && AName[last - 1].unicode() <= 32)
        --last;
    return AName.mid(first, last - first);
}

struct TEntry {
    uint32_t Mask;
    uint32_t Cookie;
    QString Name;
};

} // namespace

// The watch of one Start, on its own thread; it owns the inotify and the wake-up descriptors.
struct TWFS::TWorker {
    TRef<TWFS> Watcher;
    uint64_t Number;
    int Inotify = -1;
    int Wake = -1;
    // Watch descriptor -> the folder's path relative to the watched one ("" or "sub/").
    QHash<int, QString> Folders;
    // The old names of renames whose new half has not come yet, by cookie; kept across batches.
    QHash<uint32_t, QString> OldNames;
    bool Failed = false;

    bool Running() const { return Watcher->fThread.load() == Number; }

    void AddWatch(const QString& ARelative) {
        const QByteArray path = QFile::encodeName(Watcher->fFolder + ARelative);
        const int wd = inotify_add_watch(Inotify, path.constData(), InotifyMask(Watcher->fFilter));
        if (wd < 0) {
            if (ARelative.isEmpty()) Failed = true;
            return;
        }
        Folders.insert(wd, ARelative);
        if (!Watcher->fSubTree) return;
        DIR* dir = opendir(path.constData());
        if (!dir) return;
        while (dirent* entry = readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (entry->d_type != DT_DIR || name == u"." || name == u"..") continue;
            AddWatch(ARelative + name + u'/');
        }
        closedir(dir);
    }

    void Run() {
        SetThreadName(QStringLiteral("WFS"));
        Inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (Inotify >= 0 && Wake >= 0) {
            Watcher->SetWakeEvent(Wake);
            AddWatch(QString());
        } else {
            Failed = true;
        }
        try {
            Loop();
        } catch (...) { // NOLINT(bugprone-empty-catch): the watch ends either way, below
            Failed = true;
        }
        if (Failed && Running()) Report();
        Watcher->SetWakeEvent(-1);
        if (Wake >= 0) ::close(Wake);
        if (Inotify >= 0) ::close(Inotify);
        uint64_t mine = Number;
        Watcher->fThread.compare_exchange_strong(mine, 0);
        // The last reference may be this one: the watcher goes with the thread.
        Watcher.Reset();
    }

    // The error step, on the main thread.
    void Report() {
        TWFS* watcher = Watcher.get();
        TMainThread::Synchronize([watcher] {
            if (watcher->fOnErrorCallback) watcher->fOnErrorCallback(watcher);
        });
    }

    void Loop() {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        while (!Failed && Running()) {
            pollfd waits[2] = {{Inotify, POLLIN, 0}, {Wake, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Failed = true;
                return;
            }
            if (!Running() || (waits[1].revents & POLLIN)) return;
            const ssize_t read = ::read(Inotify, buffer, sizeof buffer);
            if (read < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                Failed = true;
                return;
            }
            std::vector<TEntry> batch;
            bool gone = false;
            for (const char* at = buffer; at < buffer + read;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    // Entries were lost: the folder as a whole counts as changed.
                    batch.push_back({IN_MODIFY, 0, QString()});
                    continue;
                }
                const auto folder = Folders.constFind(event->wd);
                if (folder == Folders.constEnd()) continue;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    if (folder->isEmpty()) gone = true;
                    if (event->mask & IN_IGNORED) Folders.remove(event->wd);
                    continue;
                }
                const QString name = *folder + QFile::decodeName(event->len ? event->name : "");
                if (Watcher->fSubTree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    AddWatch(name + u'/');
                batch.push_back({event->mask, event->cookie, name});
            }
            if (!batch.empty() && Watcher->fOnInfoCallback) Dispatch(batch);
            // The next read cannot be started on a folder that is no more.
            if (gone) Failed = true;
        }
    }

    // The dispatch step: every entry of the batch, on the main thread, while this thread waits.
    void Dispatch(const std::vector<TEntry>& ABatch) {
        std::vector<TInfoCallback> infos;
        infos.reserve(ABatch.size());
        const uint32_t filter = Watcher->fFilter;
        for (const TEntry& entry : ABatch) {
            TInfoCallback info;
            info.Action = entry.Name.isEmpty() && entry.Mask == IN_MODIFY ? 3 : ActionOf(entry.Mask, filter);
            if (info.Action == 0) continue;
            info.Folder = Watcher->fFolder;
            info.NewFileName = Trimmed(entry.Name);
            if (info.Action == 4) {
                if (OldNames.size() >= 256) OldNames.clear();
                OldNames.insert(entry.Cookie, info.NewFileName);
            } else if (info.Action == 5) {
                info.OldFileName = OldNames.take(entry.Cookie);
            }
            infos.push_back(std::move(info));
        }
        if (infos.empty()) return;
        TWFS* watcher = Watcher.get();
        const uint64_t number = Number;
        std::exception_ptr failure;
        TMainThread::Synchronize([&] {
            try {
                for (const TInfoCallback& info : infos) {
                    if (watcher->fThread.load() != number || !watcher->fOnInfoCallback) return;
                    watcher->fOnInfoCallback(watcher, info);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // A callback that failed ends the watch; its owner hears of it through the error callback.
        if (failure) Failed = true;
    }
};

TWFS::TWFS(const QString& AFolder, uint32_t AFilter, bool ASubTree, bool ASuspended,
           TWatchFileSystemCallback AInfoCallback, TWatchFileSystemErrorCallback AErrorCallback)
    : fFolder(AFolder.endsWith(u'/') ? AFolder : AFolder + u'/'), fFilter(AFilter), fSubTree(ASubTree),
      fOnInfoCallback(std::move(AInfoCallback)), fOnErrorCallback(std::move(AErrorCallback)) {
    if (!ASuspended) Start();
}

TWFS::~TWFS() = default;

void TWFS::Start() {
    Stop();
    auto worker = std::make_unique<TWorker>();
    worker->Watcher = this;
    worker->Number = ++WorkerNumbers;
    fThread.store(worker->Number);
    std::thread([worker = std::move(worker)] { worker->Run(); }).detach();
}

void TWFS::Stop() {
    fThread.store(0);
    const std::lock_guard lock(fWakeLock);
    if (fWakeEvent < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fWakeEvent, &one, sizeof one);
}

void TWFS::SetWakeEvent(int AFd) {
    const std::lock_guard lock(fWakeLock);
    fWakeEvent = AFd;
}

int32_t TWFS::_Release() noexcept {
    // Two left: this one and the worker's. Stopping first, while this reference still keeps the
    // watcher, so that a worker ending meanwhile cannot free it under the call.
    if (RefCount() == 2 && fThread.load() != 0) Stop();
    return TInterfacedObject::_Release();
}

#include "moc_Common.FileSystemNotifier.cpp"
