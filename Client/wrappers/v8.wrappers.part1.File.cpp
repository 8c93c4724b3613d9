// Script files: `__file` (reached as io.file and io.File) is an open file with a read-write
// position, made from a path, optional initial bytes and an options object.
#include "Client/wrappers/v8.wrappers.part1.File.h"

#include "Client/v8/v8.Properties.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

// One opener of a file as the share table knows it: what it does and what it lets others do.
struct TFileShareEntry {
    QString Key;
    bool Reads = false;
    bool Writes = false;
    bool OthersRead = false;
    bool OthersWrite = false;
};

namespace {

enum TAccess : uint16_t { faRead = 0, faWrite = 1, faReadWrite = 2 };
constexpr uint16_t kCreate = 0xFF00;

// The program's openers by normalised path; the asynchronous members open files on the pool.
struct TShareTable {
    std::mutex Lock;
    QHash<QString, QList<TFileShareEntry*>> Openers;
};
TShareTable& Shares() {
    static TShareTable table;
    return table;
}

QString ShareKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Enters the opener unless one already there and it exclude each other.
bool EnterShare(TFileShareEntry* entry) {
    TShareTable& table = Shares();
    const std::lock_guard<std::mutex> guard(table.Lock);
    QList<TFileShareEntry*>& openers = table.Openers[entry->Key];
    for (const TFileShareEntry* other : openers) {
        if ((entry->Reads && !other->OthersRead) || (entry->Writes && !other->OthersWrite)) return false;
        if ((other->Reads && !entry->OthersRead) || (other->Writes && !entry->OthersWrite)) return false;
    }
    openers.append(entry);
    return true;
}

void LeaveShare(TFileShareEntry* entry) {
    TShareTable& table = Shares();
    const std::lock_guard<std::mutex> guard(table.Lock);
    auto found = table.Openers.find(entry->Key);
    if (found == table.Openers.end()) return;
    found->removeOne(entry);
    if (found->isEmpty()) table.Openers.erase(found);
}

// Towards other processes: an opener that lets nobody in holds the whole file exclusively, the
// others hold it shared (as far as their descriptor allows).
bool LockForOthers(int handle, const TFileShareEntry& entry) {
    const bool exclusive = !entry.OthersRead && !entry.OthersWrite;
    short type = 0;
    if (exclusive)
        type = entry.Writes ? F_WRLCK : F_RDLCK;
    else if (entry.Reads)
        type = F_RDLCK;
    else
        return true;
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(handle, F_OFD_SETLK, &lock) == 0;
}

[[noreturn]] void RaiseOpen(const QString& path, bool create, int error) {
    char buffer[256];
    const QString text = QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
    if (create) throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\". %s"), path, text));
    throw EFOpenError(Format(QStringLiteral("Cannot open file \"%s\". %s"), path, text));
}

[[noreturn]] void RaiseInvalidData() {
    throw Exception(QStringLiteral("File.write(data, pos, length) data is of invalid type."));
}

[[noreturn]] void RaiseFileSystem(const QFile& file) {
    throw EInOutError(file.errorString());
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFileJS::TOptions TFileJS::TOptions::From(const TVariant& options) {
    TOptions result;
    Tv8JsObject* object = TTypeHelper::VariantAsObject<Tv8JsObject>(options);
    if (!object) return result;
    auto flag = [object](const char* name) {
        return V2Bool(object->Get<TVariant>(QLatin1String(name)), false);
    };
    result.flags = V2Str(object->Get<TVariant>(QStringLiteral("flags")));
    result.position = V2Int64(object->Get<TVariant>(QStringLiteral("position")), 0);
    result.overwrite = flag("overwrite");
    result.shareExclusive = flag("shareExclusive");
    result.shareRead = flag("shareRead");
    result.shareWrite = flag("shareWrite");
    result.shareAll = flag("shareAll");
    result.encoding = V2Str(object->Get<TVariant>(QStringLiteral("encoding")));
    return result;
}

TFileJS::TFileJS(Tv8Context* context, const TVariant& data, const QString& path, const TVariant& options)
    : TFileJS(context, data, path, TOptions::From(options)) {}

TFileJS::TFileJS(Tv8Context* context, const TVariant& data, const QString& path, const TOptions& options) {
    _js_context = context;
    // The context's end closes the file, so that its share entry goes too.
    _js_track = true;
    {
        TScopeGuard undo([&] { close(); });
        Open(data, ResolvePath(context, path), options);
        undo.Dismiss();
    }
}

TFileJS::~TFileJS() {
    close();
}

QStringConverter::Encoding TFileJS::GetEncoding(const QString& name) {
    if (name.isEmpty()) return QStringConverter::Utf8;
    return QStringConverter::encodingForName(name.toLatin1().constData()).value_or(QStringConverter::Utf8);
}

QString TFileJS::ResolvePath(Tv8Context* context, const QString& path) {
    return QDir::isAbsolutePath(path) ? path : Wrappers::ScriptRelativePath(context, path);
}

void TFileJS::Open(const TVariant& data, const QString& path, const TOptions& options) {
    const QString flags = options.flags.toLower();
    _encoding = GetEncoding(options.encoding);
    // The first rule whose text the flags contain gives the access; none of them: read.
    static const struct {
        const char* Text;
        uint16_t Access;
    } rules[] = {{"r+", faReadWrite}, {"rw", faReadWrite},  {"r", faRead},
                 {"w+", faReadWrite}, {"wx+", faReadWrite}, {"w", faWrite},
                 {"a+", faReadWrite}, {"ax+", faReadWrite}, {"a", faWrite}};
    uint16_t access = faRead;
    for (const auto& rule : rules)
        if (flags.contains(QLatin1String(rule.Text))) {
            access = rule.Access;
            break;
        }
    if (flags.contains(u'x') && QFileInfo::exists(path))
        throw Exception(
            Format(QStringLiteral("File %s already exists and cannot be opened with flags %s"), path, flags));

    const bool hasData = !VarIsNullOrEmptyOrClear(data);
    // Refused before the file is created or emptied.
    const TVariant prepared = PrepareData(data, QStringLiteral("new File( bytes, name, options )"));
    uint16_t mode = access;
    if (options.overwrite) mode |= kCreate;
    if (options.shareExclusive) mode |= 0x10;
    if (options.shareRead) mode |= 0x20;
    if (options.shareWrite) mode |= 0x30;
    if (options.shareAll) mode |= 0x40;
    if (hasData) mode |= kCreate;
    const bool create = (mode & kCreate) == kCreate;
    // Initial data under "r+", "rw", "a" and "a+" goes into the file as it is, unless overwrite asks
    // for a new one.
    const bool keep = hasData && !options.overwrite &&
                      (flags.contains(QStringLiteral("r+")) || flags.contains(QStringLiteral("rw")) ||
                       flags.contains(u'a'));

    if (access != faRead || create) QDir().mkpath(QFileInfo(path).absolutePath());
    const uint16_t share = mode & 0xF0;
    if (share > 0x40) RaiseOpen(path, create, EINVAL);

    auto entry = std::make_unique<TFileShareEntry>();
    entry->Key = ShareKey(path);
    entry->Reads = create || access != faWrite;
    entry->Writes = create || access != faRead;
    entry->OthersRead = share == 0x20 || share == 0x40;
    entry->OthersWrite = share == 0x30 || share == 0x40;
    if (!EnterShare(entry.get())) RaiseOpen(path, create, EBUSY);
    {
        TScopeGuard undo([&] { LeaveShare(entry.get()); });
        if (create && keep) {
            if (!QFileInfo::exists(path)) TFileStream(path, fmCreate);
            _fileStream = std::make_unique<TFileStream>(path, fmOpenReadWrite);
        } else {
            _fileStream = std::make_unique<TFileStream>(path, create ? uint32_t(fmCreate) : uint32_t(access));
        }
        if (!LockForOthers(_fileStream->Handle(), *entry)) {
            _fileStream.reset();
            RaiseOpen(path, create, EBUSY);
        }
        undo.Dismiss();
    }
    fShare = std::move(entry);
    fPath = path;
    if (flags.contains(u'a'))
        _fileStream->Seek(0, TSeekOrigin::soEnd);
    else
        _fileStream->SetPosition(options.position);
    if (hasData) write(prepared, options.position, 0);
}

TFileStream& TFileJS::Stream() const {
    if (!_fileStream) throw EInOutError(QStringLiteral("File is closed."));
    return *_fileStream;
}

void TFileJS::write(const TVariant& data, int64_t position, int64_t length) {
    const TVariant prepared = PrepareData(data, QStringLiteral("File.write( data, position, length )"));
    QByteArray bytes;
    if (VarTypeIsStr(prepared.VType())) {
        QStringEncoder encoder(_encoding);
        bytes = encoder.encode(prepared.AsString());
    } else if (prepared.IsArray()) {
        bytes = Wrappers::BytesView(prepared);
    } else {
        RaiseInvalidData();
    }
    TFileStream& stream = Stream();
    if (position > 0) stream.SetPosition(position);
    const int64_t count = length < 1 ? bytes.size() : std::min<int64_t>(length, bytes.size());
    stream.WriteBuffer(bytes.constData(), count);
}

QByteArray TFileJS::read(int64_t position, int64_t length) {
    TFileStream& stream = Stream();
    const int64_t size = stream.Size();
    // Without a position the read goes on from where the last one ended.
    int64_t start = std::min(stream.Position(), size);
    if (position > 0) {
        start = std::min(position, size);
        stream.SetPosition(start);
    }
    int64_t count = size - start;
    if (length > 0) count = std::min(count, length);
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    stream.ReadBuffer(bytes.data(), count);
    return bytes;
}

QString TFileJS::readText(int64_t position, int64_t length) {
    QStringDecoder decoder(_encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(read(position, length));
}

QString TFileJS::readLine(int64_t position) {
    TFileStream& stream = Stream();
    if (position > 0) stream.SetPosition(std::min(position, stream.Size()));
    const int64_t start = stream.Position();
    QByteArray line;
    char buffer[4096];
    qsizetype end = -1;
    for (;;) {
        const int64_t got = stream.Read(buffer, sizeof buffer);
        if (got <= 0) break;
        const qsizetype before = line.size();
        line.append(buffer, qsizetype(got));
        end = line.indexOf('\n', before);
        if (end >= 0) break;
    }
    // The position stays just after the line and its break.
    const qsizetype taken = end >= 0 ? end + 1 : line.size();
    stream.SetPosition(start + taken);
    line.truncate(end >= 0 ? end : line.size());
    if (line.endsWith('\r')) line.chop(1);
    if (start == 0 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    return QString::fromUtf8(line);
}

void TFileJS::writeLine(const TVariant& data, int64_t position) {
    TFileStream& stream = Stream();
    if (position > 0) stream.SetPosition(position);
    stream.WriteBuffer((V2Str(data) + QStringLiteral("\r\n")).toUtf8());
}

QString TFileJS::name() const {
    return QFileInfo(path()).fileName();
}

void TFileJS::close() {
    _fileStream.reset();
    if (fShare) LeaveShare(fShare.get());
    fShare.reset();
    fPath.clear();
}

namespace {

// Reads the file from where the options put it (the start without them) to its end into the
// buffer that make gives for the count.
template <class B, class Make, class Data> B ReadRest(const QString& path, const TFileJS::TOptions& options, Make make, Data data) {
    TFileJS file(nullptr, TVariant(), path, options);
    if (!file._fileStream) throw EInOutError(QStringLiteral("File is closed."));
    TFileStream& stream = *file._fileStream;
    const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    B bytes = make(size);
    if (size > 0) stream.ReadBuffer(data(bytes), size);
    return bytes;
}

} // namespace

QByteArray TFileJS::ReadAll(const QString& path, const TOptions& options) {
    return ReadRest<QByteArray>(
        path, options, [](int64_t size) { return QByteArray(qsizetype(size), Qt::Uninitialized); },
        [](QByteArray& bytes) { return bytes.data(); });
}

QByteArray TFileJS::ReadAllBytes(const QString& path, const TOptions& options) {
    return ReadRest<QByteArray>(
        path, options,
        [&path](int64_t size) {
            if (size > std::numeric_limits<int32_t>::max())
                throw EInOutError(Format(QStringLiteral("The file \"%s\" is too large for a byte array."), path));
            return QByteArray(qsizetype(size), Qt::Uninitialized);
        },
        [](QByteArray& bytes) { return bytes.data(); });
}

void TFileJS::WriteAll(const QString& path, const TVariant& data, const TVariant& options) {
    WriteAll(path, data, WriteOptions(options));
}

TFileJS::TOptions TFileJS::WriteOptions(const TVariant& options) {
    if (TTypeHelper::VariantAsObject<Tv8JsObject>(options)) return TOptions::From(options);
    TOptions defaults;
    defaults.flags = QStringLiteral("w");
    defaults.overwrite = true;
    return defaults;
}

TVariant TFileJS::PrepareData(const TVariant& data, const QString& function) {
    if (VarIsNullOrEmptyOrClear(data) || VarTypeIsStr(data.VType())) return data;
    TVariant bytes = Wrappers::ScriptBytesArgument(data, function);
    if (!bytes.IsArray()) RaiseInvalidData();
    return bytes;
}

void TFileJS::WriteAll(const QString& path, const TVariant& data, const TOptions& options) {
    TFileJS file(nullptr, data, path, options);
}

void TFileJS::rename(const QString& from, const QString& to) {
    QFile file(from);
    if (!file.rename(TPathHelper::SmartCombine(QFileInfo(from).path(), to))) RaiseFileSystem(file);
}

void TFileJS::move(const QString& from, const QString& to) {
    QFile file(from);
    if (!file.rename(to)) RaiseFileSystem(file);
}

void TFileJS::copy(const QString& from, const QString& to) {
    QFile file(from);
    if (!file.copy(to)) RaiseFileSystem(file);
}

void TFileJS::remove(const QString& path) {
    QFile file(path);
    if (!file.remove()) RaiseFileSystem(file);
}

bool TFileJS::exists(const QString& path) {
    return QFileInfo::exists(path);
}
