// The folder watcher: one worker thread per watch, named "WFS", waits on inotify for changes of
// one folder (and, when asked, its subfolders) and hands each batch read to the main thread, where
// the change callback runs once per entry while the worker waits. The file view uses it to notice
// that the file it shows changed on disk, the script editor likewise for its script file.
//
// A change's action: 1 added, 2 removed, 3 modified (contents or attributes; also an overflow of
// the kernel's queue, reported for the folder itself), 4 the old name of a renamed entry, 5 its new
// name; a rename's two halves are paired by inotify's cookie, also when they come in different
// batches. The worker holds a reference to its watcher, so dropping the last other reference ends
// the watch: the release from two references to one wakes the worker through its eventfd, and it
// ends and lets the watcher go.
#pragma once

#include "Common/Common.Classes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class IFileSystemNotifier;

// One change entry as the callback receives it.
struct TInfoCallback {
    int32_t Action = 0;
    // The watched folder with a trailing "/".
    QString Folder;
    // Only on action 5: the name that the paired action-4 entry reported.
    QString OldFileName;
    // The entry's name relative to the folder, trimmed (on action 4 the old name).
    QString NewFileName;
};

using TWatchFileSystemCallback = std::function<void(IFileSystemNotifier* ANotifier, const TInfoCallback& AInfo)>;
using TWatchFileSystemErrorCallback = std::function<void(IFileSystemNotifier* ANotifier)>;

// Only handed out by its maker, never asked for.
class IFileSystemNotifier : public virtual IUnknown {
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual QString Folder() = 0;
    virtual uint32_t Filter() = 0;
    virtual bool SubTree() = 0;
};

class TWFS : public TInterfacedObject, public virtual IFileSystemNotifier {
    Q_GADGET
    QV_OBJECT(TWFS)
public:
    // The change filter's flags: file name, folder name, attributes, size, last write, last
    // access, creation and security changes.
    enum : uint32_t {
        FileName = 0x1,
        DirName = 0x2,
        Attributes = 0x4,
        Size = 0x8,
        LastWrite = 0x10,
        LastAccess = 0x20,
        Creation = 0x40,
        Security = 0x100
    };

    // Either callback may be empty; unless ASuspended the watch starts at once.
    TWFS(const QString& AFolder, uint32_t AFilter, bool ASubTree, bool ASuspended,
         TWatchFileSystemCallback AInfoCallback, TWatchFileSystemErrorCallback AErrorCallback);
    ~TWFS() override;

    // A new worker, after stopping a running one.
    void Start() override;
    // Tells the worker to end and wakes it; callbacks not yet delivered are dropped.
    void Stop() override;
    QString Folder() override { return fFolder; }
    uint32_t Filter() override { return fFilter; }
    bool SubTree() override { return fSubTree; }

    // Releasing the last reference besides the worker's stops the watch.
    int32_t _Release() noexcept override;

private:
    struct TWorker;
    friend struct TWorker;

    // The worker's wake-up (an eventfd) while it runs, -1 otherwise.
    void SetWakeEvent(int AFd);

    // The running worker's number, 0 for none: clearing it tells the worker to end.
    std::atomic<uint64_t> fThread{0};
    QString fFolder;
    uint32_t fFilter;
    bool fSubTree;
    TWatchFileSystemCallback fOnInfoCallback;
    TWatchFileSystemErrorCallback fOnErrorCallback;
    std::mutex fWakeLock;
    int fWakeEvent = -1;
};
