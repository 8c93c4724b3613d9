// The block of shared memory through which the server host tells the control panel how its start
// and stop went: the latest state message and a counter that changes with every message, guarded
// by a named semaphore. The host makes and writes the block; the control panel only reads it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace StateBlock {

// The layout both sides map; packed, little-endian.
#pragma pack(push, 1)
struct TSharedData {
    uint32_t Version;
    int64_t Id;
    char16_t Text[4096];
};
#pragma pack(pop)
static_assert(sizeof(TSharedData) == 8204);
static_assert(offsetof(TSharedData, Version) == 0);
static_assert(offsetof(TSharedData, Id) == 4);
static_assert(offsetof(TSharedData, Text) == 12);

constexpr uint32_t LayoutVersion = 1;
// The most characters a message keeps: the last code unit is the terminating zero.
constexpr qsizetype MaxTextLength = 4095;

// The POSIX names of the block ("/<base>.Tray") and of its semaphore ("/<base>.Lock"). The base is
// "Quorvane." and 12 hexadecimal digits of the home's data folder, so that the servers of two homes
// never meet, unless QUORVANE_STATE_BLOCK names another one (tests).
QByteArray MappingName();
QByteArray LockName();
// The file of the home's data folder whose lock the owning host holds ("<base>.owner").
QString OwnerFile();

} // namespace StateBlock

// The host's end. The block and the semaphore are made new and removed again when the writer goes;
// a second live host of the same names fails to create them, the leftovers of a host that is gone
// are taken over.
class TStateBlockWriter {
public:
    // nullptr, with the reason in AError, when the block or its semaphore cannot be made; the host
    // then runs without it.
    static std::unique_ptr<TStateBlockWriter> Create(QString& AError);
    ~TStateBlockWriter();
    TStateBlockWriter(const TStateBlockWriter&) = delete;
    TStateBlockWriter& operator=(const TStateBlockWriter&) = delete;

    // Counts the message and replaces the text; a longer text keeps its first MaxTextLength
    // characters (a surrogate pair is not split).
    void Write(const QString& AText);

private:
    TStateBlockWriter(StateBlock::TSharedData* AView, void* ALock, QByteArray AMappingName,
                      QByteArray ALockName);
    StateBlock::TSharedData* fView;
    void* fLock;
    // The names it made, removed again whatever the environment says by then.
    QByteArray fMappingName;
    QByteArray fLockName;
    // The owner file, locked while the writer lives.
    int fOwner = -1;
};

// The control panel's end: polls the block and answers each new message once. A block made anew
// by a later host (the last one removed its names) is mapped in place of the old one. Only a block
// whose object belongs to AOwner (the reader's own user) is mapped: another user's is ignored.
class TStateBlockReader {
public:
    explicit TStateBlockReader(uid_t AOwner = geteuid()) : fOwner(AOwner) {}
    TStateBlockReader(const TStateBlockReader&) = delete;
    TStateBlockReader& operator=(const TStateBlockReader&) = delete;
    // False while the block cannot be mapped; the next call tries again.
    bool Open();
    bool IsOpen() const { return fView != nullptr; }
    // A new text since the last poll (true), read under the semaphore when it can be opened; two
    // messages written between two polls give the second alone. The semaphore is waited for at
    // most LockTimeoutMs: a writer that died holding it cannot hang the reader, which then reads
    // the block as it stands.
    bool Poll(QString& AText);
    static constexpr int LockTimeoutMs = 1000;
    ~TStateBlockReader();

private:
    uid_t fOwner;
    const StateBlock::TSharedData* fView = nullptr;
    // The mapped object's inode, which tells a new block of the same name.
    uint64_t fInode = 0;
    int64_t fLastId = 0;
    bool fSeen = false;
};

// How the control panel reads a message: its prefix ("START:", "STARTERROR:", "STOP:",
// "STOPERROR:", "WARNING:"), the text after it, and whether it tells a running server, a stopped
// one or nothing about the state.
struct TStateMessage {
    enum TState { Unchanged, Running, NotRunning };
    enum TSeverity { None, Information, Warning, Error };
    TState State = Unchanged;
    TSeverity Severity = None;
    QString Text;
    static TStateMessage Parse(const QString& AText);
};
