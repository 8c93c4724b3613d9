// The code cache of the scripts and modules a host compiles at every start: the engine's compiled
// code of each text kept in a file of the host's cache folder, named by a digest of the text and the
// engine's version and flags. A file carries its own length and digest ahead of the engine's data:
// a file that is cut short or damaged is left aside unread by the engine, which checks the rest
// (version, flags, the text's length) itself and rejects what does not fit; the caller then
// compiles from the text and the file is written anew.
#include "jsbridge/v8dll.Internal.h"

#include "Common/Common.Crypto.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file: the magic, the payload's length, its SHA-256 digest, padding to 8 bytes; then the
// payload, the engine's own cached data (kept aligned, so that the engine need not copy it).
constexpr char kMagic[8] = {'Q', 'V', 'C', 'O', 'D', 'E', '0', '1'};
constexpr size_t kDigestSize = 32;
constexpr size_t kHeaderSize = sizeof kMagic + sizeof(uint32_t) + kDigestSize + 4;
static_assert(kHeaderSize % 8 == 0);

// Set once by the host before its first context; empty: no cache.
std::mutex gFolderLock;
QString gFolder;

QString Folder() {
    const std::lock_guard lock(gFolderLock);
    return gFolder;
}

// What names a text's file: the engine's tag for its version and flags, Node.js's version, the
// kind of compilation and the text's UTF-16 code units.
QString KeyOf(v8::Isolate* isolate, v8::Local<v8::String> source, int32_t kind) {
    thread_local std::vector<uint8_t> buffer;
    const uint32_t tag = v8::ScriptCompiler::CachedDataVersionTag();
    const char version[] = NODE_VERSION;
    const size_t prefix = sizeof tag + sizeof version + 1;
    const size_t length = size_t(source->Length());
    buffer.resize(prefix + length * 2);
    std::memcpy(buffer.data(), &tag, sizeof tag);
    std::memcpy(buffer.data() + sizeof tag, version, sizeof version);
    buffer[prefix - 1] = uint8_t(kind);
    source->Write(isolate, reinterpret_cast<uint16_t*>(buffer.data() + prefix), 0, int(length),
                  v8::String::NO_NULL_TERMINATION);
    const TBytes digest = GetHashBytes(buffer.data(), int64_t(buffer.size()));
    if (buffer.capacity() > (1u << 22)) std::vector<uint8_t>().swap(buffer);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), int(digest.size())).toHex());
}

bool ReadAll(int fd, uint8_t* into, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, into, size);
        if (n <= 0) return false;
        into += n;
        size -= size_t(n);
    }
    return true;
}

// The payload of the key's file in a buffer of its own (the header ahead of it), or null when
// there is none or it is not whole.
std::unique_ptr<v8::BackingStore> ReadEntry(const QString& AFolder, const QString& AKey, size_t& APayload) {
    const int fd = ::open(QFile::encodeName(AFolder + AKey).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::unique_ptr<v8::BackingStore> store;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) > kHeaderSize &&
        size_t(info.st_size) - kHeaderSize <= UINT32_MAX) {
        const size_t size = size_t(info.st_size);
        void* data = std::malloc(size);
        if (data && ReadAll(fd, static_cast<uint8_t*>(data), size)) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            uint32_t length = 0;
            std::memcpy(&length, bytes + sizeof kMagic, sizeof length);
            const TBytes digest = GetHashBytes(bytes + kHeaderSize, int64_t(size - kHeaderSize));
            if (std::memcmp(bytes, kMagic, sizeof kMagic) == 0 && length == size - kHeaderSize &&
                digest.size() == kDigestSize &&
                std::memcmp(bytes + sizeof kMagic + sizeof length, digest.data(), kDigestSize) == 0) {
                APayload = length;
                store = v8::ArrayBuffer::NewBackingStore(
                    data, size, [](void* AData, size_t, void*) { std::free(AData); }, nullptr);
                data = nullptr;
            }
        }
        std::free(data);
    }
    ::close(fd);
    return store;
}

// lookup(text, kind): [key, cached data or undefined]; nothing is read when the cache is off.
void Lookup(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (info.Length() < 2 || !info[0]->IsString()) return;
    const QString folder = Folder();
    const int32_t kind = info[1]->Int32Value(context).FromMaybe(0);
    const QString key = KeyOf(isolate, info[0].As<v8::String>(), kind);
    v8::Local<v8::Value> data = v8::Undefined(isolate);
    size_t payload = 0;
    if (!folder.isEmpty())
        if (std::unique_ptr<v8::BackingStore> store = ReadEntry(folder, key, payload)) {
            v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(store));
            data = v8::Uint8Array::New(buffer, kHeaderSize, payload);
        }
    v8::Local<v8::Value> items[] = {v8_text::New(isolate, key.toStdU16String()), data};
    info.GetReturnValue().Set(v8::Array::New(isolate, items, 2));
}

// release(data): the buffer of a lookup's data goes at once, the compilation having read it.
void Release(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 1 || !info[0]->IsUint8Array()) return;
    v8::Local<v8::ArrayBuffer> buffer = info[0].As<v8::Uint8Array>()->Buffer();
    if (buffer->IsDetachable()) buffer->Detach();
}

// store(key, data): the file of the key written whole under a name of its own, then put in place,
// so that a reader never sees half of it. A folder that cannot be written leaves the cache empty.
void Store(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsArrayBufferView()) return;
    const QString folder = Folder();
    if (folder.isEmpty()) return;
    const QString key = QString::fromStdU16String(v8_text::Value(isolate, info[0]));
    if (key.isEmpty() || key.contains(u'/')) return;
    v8::Local<v8::ArrayBufferView> view = info[1].As<v8::ArrayBufferView>();
    const size_t length = view->ByteLength();
    if (length == 0 || length > UINT32_MAX) return;
    const auto* payload = static_cast<const uint8_t*>(view->Buffer()->Data()) + view->ByteOffset();
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    const auto size = uint32_t(length);
    std::memcpy(header + sizeof kMagic, &size, sizeof size);
    const TBytes digest = GetHashBytes(payload, int64_t(length));
    if (digest.size() != kDigestSize) return;
    std::memcpy(header + sizeof kMagic + sizeof size, digest.data(), kDigestSize);
    QDir().mkpath(folder);
    const QString part = folder + key + QStringLiteral(".%1.part").arg(::getpid());
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    // The compiled code holds the texts' literals: for the user alone, as the texts are.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool written = file.write(reinterpret_cast<const char*>(header), kHeaderSize) == qint64(kHeaderSize) &&
                         file.write(reinterpret_cast<const char*>(payload), qint64(length)) == qint64(length);
    file.close();
    if (!written || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(folder + key).constData()) != 0)
        QFile::remove(part);
}

} // namespace

namespace v8_code_cache {

v8::Local<v8::Value> Functions(v8::Isolate* isolate, v8::Local<v8::Context> context) {
    if (Folder().isEmpty()) return v8::Undefined(isolate);
    v8::Local<v8::Object> functions = v8::Object::New(isolate);
    const auto add = [&](const char* AName, v8::FunctionCallback ACallback) {
        v8::Local<v8::Function> function;
        if (v8::Function::New(context, ACallback).ToLocal(&function))
            [[maybe_unused]] auto set =
                functions->Set(context, v8::String::NewFromUtf8(isolate, AName).ToLocalChecked(), function);
    };
    add("lookup", &Lookup);
    add("release", &Release);
    add("store", &Store);
    return functions;
}

} // namespace v8_code_cache

extern "C" {

void v8_code_cache_folder(const char16_t* folder) {
    QString path = folder ? QString::fromUtf16(folder) : QString();
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    const std::lock_guard lock(gFolderLock);
    gFolder = path;
}

} // extern "C"
