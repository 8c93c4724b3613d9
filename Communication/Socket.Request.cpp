// The transfer objects of the socket protocol.
#include "Communication/Socket.Request.h"

#include "Common/Common.Environment.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Log.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const bool TransferErrorRegistered = (EBaseError::RegisterException<ETransferError>(), true);

// The options of the values in both JSON renderings.
constexpr TSerializationOptions RenderingOptions =
    soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON | soSimpleVariant;

// Streams that are not in memory are copied through a buffer of this size.
constexpr int64_t CopyChunk = 65536;
// Bodies up to this size leave in one buffer with their header.
constexpr int64_t JoinedBodyBytes = 8192;

int32_t ClampToInt32(int64_t value) {
    return int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// ---------------------------------------------------------------------------------------------
// Frames

[[noreturn]] void RaiseProtocolError(TTCPConnection& connection, const QString& message) {
    CloseOnProtocolError(connection, message);
    throw ETransferError(message);
}

// The length prefix of the next frame, checked before anything is allocated for it.
int32_t ReadFrameLength(TTCPConnection& connection, int32_t limit) {
    const int32_t length = connection.ReadInt32();
    if (length < 0 || length > limit)
        RaiseProtocolError(
            connection,
            Format("Frame length %d is outside the accepted range of 0 to %d bytes", length, limit));
    return length;
}

// The four bytes at header.
void EncodeLength(int64_t length, unsigned char* header) {
    const uint32_t v = uint32_t(length);
    header[0] = uint8_t(v >> 24);
    header[1] = uint8_t(v >> 16);
    header[2] = uint8_t(v >> 8);
    header[3] = uint8_t(v);
}

void WriteFrame(TTCPConnection& connection, const char* data, int64_t size) {
    unsigned char header[4];
    EncodeLength(size, header);
    const TIOBuffer buffers[] = {{header, 4}, {data, size}};
    connection.WriteBuffers(buffers, 2);
}

// A message whose attachments are all held in memory and small together leaves in one write,
// each frame with its length: the peer reads the whole answer at once, not a frame per wake-up.
constexpr size_t GatherAttachments = 8;
constexpr int64_t GatherLimit = 1 << 20;

// The memory streams of the attachments when they can go out with the message, else none.
std::array<TMemoryStream*, GatherAttachments> GatherableStreams(TLargeDataList* data, size_t& count) {
    std::array<TMemoryStream*, GatherAttachments> streams{};
    count = 0;
    if (!data) return streams;
    int64_t total = 0;
    for (TLargeData* entry : *data) {
        auto* memory = dynamic_cast<TMemoryStream*>(entry->GetStream());
        if (!memory || count == GatherAttachments || (total += memory->Size()) > GatherLimit) {
            count = 0;
            return streams;
        }
        streams[count++] = memory;
    }
    return streams;
}

// The message's frame and those of the streams in one write.
void WriteGathered(TTCPConnection& connection, const char* text, int64_t size,
                   const std::array<TMemoryStream*, GatherAttachments>& streams, size_t count) {
    unsigned char headers[GatherAttachments + 1][4];
    TIOBuffer buffers[2 * (GatherAttachments + 1)];
    EncodeLength(size, headers[0]);
    buffers[0] = {headers[0], 4};
    buffers[1] = {text, size};
    for (size_t i = 0; i < count; ++i) {
        EncodeLength(streams[i]->Size(), headers[i + 1]);
        buffers[2 * i + 2] = {headers[i + 1], 4};
        buffers[2 * i + 3] = {streams[i]->Memory(), streams[i]->Size()};
    }
    connection.WriteBuffers(buffers, int32_t(2 * count + 2));
}

// A whole stream as one frame; memory streams go out without a copy.
int64_t WriteStreamFrame(TTCPConnection& connection, TStream& stream, std::vector<char>& chunk) {
    const int64_t size = stream.Size();
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        WriteFrame(connection, memory->Memory(), size);
        return size;
    }
    stream.SetPosition(0);
    chunk.resize(size_t(std::min(size, CopyChunk)));
    unsigned char header[4];
    EncodeLength(size, header);
    int64_t left = size;
    bool first = true;
    do {
        const int64_t n = std::min(left, int64_t(chunk.size()));
        stream.ReadBuffer(chunk.data(), n);
        if (first) {
            const TIOBuffer buffers[] = {{header, 4}, {chunk.data(), n}};
            connection.WriteBuffers(buffers, 2);
            first = false;
        } else {
            connection.Write(chunk.data(), n);
        }
        left -= n;
    } while (left > 0);
    return size;
}

// The bytes of an attachment for the renderings, from the stream's start.
QByteArray AttachmentBytes(TLargeData* entry) {
    TStream* stream = entry->GetStream();
    if (!stream) return {};
    stream->SetPosition(0);
    QByteArray bytes = stream->ReadAll();
    stream->SetPosition(0);
    return bytes;
}

// A name or text as a JSON string.
QString JSONString(const QString& text) {
    return VariantToString(TVariant(text), RenderingOptions);
}

// ---------------------------------------------------------------------------------------------
// The request-path table

// Texts looked up by their UTF-8 bytes as they stand in a message, without a QString made first.
struct TUTF8Hash {
    using is_transparent = void; // NOLINT(readability-identifier-naming): the name the standard looks for
    size_t operator()(std::string_view AText) const noexcept { return std::hash<std::string_view>{}(AText); }
};

struct TMappingTables {
    std::vector<TRequestMapping> Rows;
    TDictionary<QString, int32_t> SocketIDByPath;
    std::unordered_map<std::string, int32_t, TUTF8Hash, std::equal_to<>> SocketIDByUTF8;
    TDictionary<int32_t, const TRequestMapping*> RowByID;
    TDictionary<QString, const TRequestMapping*> HTTPRowByPath;
    // The wildcard rows in table order, each with its prefix: the path without the "*".
    std::vector<std::pair<const TRequestMapping*, QString>> Wildcards;

    void Clear() {
        SocketIDByPath.Clear();
        SocketIDByUTF8.clear();
        RowByID.Clear();
        HTTPRowByPath.Clear();
        Wildcards.clear();
        Rows.clear();
    }
};

TMappingTables& Tables() {
    static TMappingTables tables;
    return tables;
}

} // namespace

void CloseOnProtocolError(TTCPConnection& connection, const QString& message) {
    Log()->LogError(Format("[%s] %s", connection.PeerAddress(), message),
                    QStringLiteral("the connection is closed"));
    connection.Disconnect(true);
}

// ---------------------------------------------------------------------------------------------
// TRequestMappings

void TRequestMappings::InitMappings(const std::vector<TRequestMapping>& mappings) {
    TMappingTables& t = Tables();
    t.Clear();
    // The rows are copied first: the HTTP lookups point into the kept array.
    t.Rows = mappings;
    for (const TRequestMapping& row : t.Rows) {
        t.SocketIDByPath.Add(row.Name, row.ID);
        t.SocketIDByUTF8.emplace(row.Name.toStdString(), row.ID);
        t.RowByID.Add(row.ID, &row);
        t.HTTPRowByPath.Add(row.Name, &row);
        if (row.Name.endsWith(QLatin1String("/*"))) t.Wildcards.emplace_back(&row, row.Name.chopped(1));
    }
}

void TRequestMappings::ClearMappings() {
    Tables().Clear();
}

int32_t TRequestMappings::SocketRequestID(const QString& path) {
    int32_t id = -1;
    return Tables().SocketIDByPath.TryGetValue(path, id) ? id : -1;
}

int32_t TRequestMappings::SocketRequestIDOfUTF8(std::string_view APath) {
    const auto& byText = Tables().SocketIDByUTF8;
    const auto found = byText.find(APath);
    return found == byText.end() ? -1 : found->second;
}

bool TRequestMappings::TrySocketRequestPath(int32_t id, QString& path) {
    const QString* found = SocketRequestPath(id);
    if (found) path = *found;
    return found != nullptr;
}

const QString* TRequestMappings::SocketRequestPath(int32_t id) {
    const TRequestMapping* row = nullptr;
    return Tables().RowByID.TryGetValue(id, row) ? &row->Name : nullptr;
}

int32_t TRequestMappings::HTTPRequestID(const QString& path, bool& decodeBodyToParams, QString& query) {
    const TMappingTables& t = Tables();
    query.clear();
    decodeBodyToParams = false;
    const TRequestMapping* row = nullptr;
    if (t.HTTPRowByPath.TryGetValue(path, row)) {
        decodeBodyToParams = row->Options.Contains(rmoDecodeBodyToParams);
        return row->ID;
    }
    const TRequestMapping* best = nullptr;
    qsizetype bestPrefix = 0;
    for (const auto& [candidate, prefix] : t.Wildcards) {
        if (best && candidate->Name.size() <= best->Name.size()) continue;
        if (!path.startsWith(prefix, Qt::CaseInsensitive)) continue;
        best = candidate;
        bestPrefix = prefix.size();
    }
    if (!best) return -1;
    decodeBodyToParams = best->Options.Contains(rmoDecodeBodyToParams);
    query = path.mid(bestPrefix);
    return best->ID;
}

const TRequestMapping* TRequestMappings::HTTPRequestRow(int32_t id) {
    const TRequestMapping* row = nullptr;
    return Tables().RowByID.TryGetValue(id, row) ? row : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TLargeData

TLargeData::TLargeData(TCollection* collection) : TYRCollectionItem(collection) {}

TLargeData::~TLargeData() {
    FreeStream();
}

void TLargeData::FreeStream() {
    fStream.reset();
    if (fFileDelete && !fFilePath.isEmpty()) QFile::remove(fFilePath);
    fFileDelete = false;
}

bool TLargeData::StoresStream() const {
    const auto* list = dynamic_cast<const TLargeDataList*>(Collection());
    return list && list->StoreStream();
}

bool TLargeData::IsTypeStored() const {
    return !StoresStream();
}

bool TLargeData::IsDataStored() const {
    return StoresStream() && fStreamType != QLatin1String("none");
}

int32_t TLargeData::GetSize() const {
    return fStream ? ClampToInt32(fStream->Size()) : fSize;
}

TStream* TLargeData::CreateFileStream() {
    if (fFilePath.isEmpty()) {
        const TYREnvironment& environment = Environment();
        QDir().mkpath(environment.fTempDir);
        fFilePath = environment.TemporaryFile(QString());
        fFileDelete = true;
        fStream.reset(new TBufferedFileStream(fFilePath, fmCreate | fmShareDenyNone), true);
    } else {
        fStream.reset(new TBufferedFileStream(fFilePath, fmOpenRead | fmShareDenyNone), true);
    }
    return fStream.get();
}

TStream* TLargeData::GetStream() {
    if (fStream) return fStream.get();
    if (fStreamType == QLatin1String("file")) return CreateFileStream();
    const bool memory = fStreamType == QLatin1String("memory");
    if (!memory && !fStreamType.isEmpty()) return nullptr;
    if (!memory && fSize > SwitchSize) return CreateFileStream();
    fStream.reset(new TMemoryStream(), true);
    if (memory) fFileDelete = false;
    return fStream.get();
}

void TLargeData::SetStream(TStream* value) {
    FreeStream();
    fStream.reset(value, false);
}

TStream* TLargeData::DetachStream() {
    return fStream.release();
}

void TLargeData::CloseStream() {
    delete fStream.release();
}

QString TLargeData::GetFilePath() const {
    if (fStreamType == QLatin1String("file") || (fStreamType.isEmpty() && fSize > SwitchSize))
        return fFilePath;
    return QString();
}

TStream* TLargeData::GetInlineStream() {
    return StoresStream() ? GetStream() : fStream.get();
}

void TLargeData::ReceiveFrame(TTCPConnection& connection, int32_t payloadSize) {
    // The frame's own length decides between memory and file, so a small declared size cannot
    // draw a large frame into memory.
    if (!fStream) fSize = payloadSize;
    TStream* stream = GetStream();
    if (!stream)
        RaiseProtocolError(connection,
                           Format("An attachment of type \"%s\" cannot be received", fStreamType));
    auto* memory = dynamic_cast<TMemoryStream*>(stream);
    if (memory && payloadSize > connection.FrameLimits().MaxMemoryFrame)
        RaiseProtocolError(
            connection, Format("An attachment of %d bytes is too large to be kept in memory", payloadSize));
    stream->SetSize(0);
    stream->SetPosition(0);
    connection.ReadFrame(*stream, payloadSize);
    stream->SetPosition(0);
}

// ---------------------------------------------------------------------------------------------
// TLargeDataList

TLargeData* TLargeDataList::Add(TStream* AStream, bool AEncoded, bool AutoDelete, const QString& AFileName,
                                const QString& AFileExt, const QString& AFileMime, bool AFileServe,
                                const QString& AStreamType) {
    TLargeData* entry = Add(AEncoded, AStreamType);
    if (AStream) {
        entry->SetStream(AStream);
        entry->SetStreamDelete(AutoDelete);
    } else if (AFileName.isEmpty()) {
        return entry;
    } else {
        entry->SetStreamType(QStringLiteral("file"));
    }
    entry->SetFilePath(AFileName);
    entry->SetFileExt(AFileExt);
    entry->SetFileMime(AFileMime);
    entry->SetFileDelete(AStream ? false : AutoDelete);
    entry->SetFileServe(AFileServe);
    return entry;
}

TLargeData* TLargeDataList::Add(bool AEncoded, const QString& AStreamType) {
    TLargeData* entry = Add();
    entry->SetStreamType(AStreamType);
    entry->SetEncoded(AEncoded);
    return entry;
}

TLargeData* TLargeDataList::Get(int32_t index) {
    while (index >= Count())
        Add();
    return TYRCollection::Get(index);
}

int32_t TLargeDataList::Size() const {
    int64_t size = 0;
    for (TLargeData* entry : *this)
        size += entry->GetSize();
    return ClampToInt32(size);
}

// ---------------------------------------------------------------------------------------------
// TTransferBase

TTransferBase::TTransferBase(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics)
    : fConnection(AConnection), fDiagnostics(ADiagnostics) {}

TTransferBase::~TTransferBase() = default;

TLargeDataList* TTransferBase::GetData() {
    if (!fData) fData = std::make_unique<TLargeDataList>(false, this);
    return fData.get();
}

QString TTransferBase::DiagnosticsText() {
    return TransferToPrettyJSON(fTID, Values(), fData.get());
}

void TTransferBase::Send() {
    Assert(fConnection != nullptr, "TCP Connection is not set");
    fSize = 0;
    // Every attachment is checked before the first byte leaves: a message cut short after its
    // object would leave the peer reading the next message as attachments.
    if (fData)
        for (TLargeData* entry : *fData) {
            TStream* stream = entry->GetStream();
            if (!stream)
                throw ETransferError(QStringLiteral("An attachment without a stream cannot be sent"));
            if (stream->Size() > std::numeric_limits<int32_t>::max())
                throw ETransferError(Format("A stream of %d bytes is too long to be sent", stream->Size()));
        }
    size_t gathered = 0;
    const std::array<TMemoryStream*, GatherAttachments> streams = GatherableStreams(fData.get(), gathered);
    const auto write = [&](const char* data, int64_t size) {
        if (gathered == 0)
            WriteFrame(*fConnection, data, size);
        else
            WriteGathered(*fConnection, data, size, streams, gathered);
    };
    // A monitor sees the object as the driver writes it. The wire text is written behind room
    // for its length, so that a message without attachments leaves as one plain buffer.
    TWireText& text = ThreadWireText();
    text.Reserve(4);
    text.Commit(4);
    if (!fDiagnostics && WriteWireText(text)) {
        char* frame = text.MutableData();
        const int64_t size = int64_t(text.Size()) - 4;
        if (gathered == 0) {
            EncodeLength(size, reinterpret_cast<unsigned char*>(frame));
            fConnection->Write(frame, size + 4);
        } else {
            WriteGathered(*fConnection, frame + 4, size, streams, gathered);
        }
        fSize += size;
        // A long message's room goes now, not with the thread's next message.
        text.Clear();
    } else {
        TMemoryStream buffer;
        ObjectToStream(this, buffer, SerializeWriteOptions);
        if (fDiagnostics) NotifyDiagnostics(buffer, true);
        write(buffer.Memory(), buffer.Size());
        fSize += buffer.Size();
    }
    if (!fData) return;
    if (gathered > 0) {
        for (size_t i = 0; i < gathered; ++i)
            fSize += streams[i]->Size();
        return;
    }
    std::vector<char> chunk;
    for (TLargeData* entry : *fData)
        fSize += WriteStreamFrame(*fConnection, *entry->GetStream(), chunk);
}

void TTransferBase::Receive(int32_t TimeOut) {
    Assert(fConnection != nullptr, "TCP Connection is not set");
    fSize = 0;
    fConnection->SetReadTimeout(TimeOut);
    const int64_t start = fConnection->BytesRead();
    try {
        ReceiveMessage();
    } catch (const std::exception& e) {
        // Once part of a message has been taken, what follows on the connection has no known
        // boundary: reading on would take the middle of a frame for a length. A time-out before
        // the first byte is only an idle connection.
        if (fConnection->Connected() && fConnection->BytesRead() != start)
            CloseOnProtocolError(*fConnection, Format("A message was not received whole: %s", e.what()));
        throw;
    }
}

void TTransferBase::ReceiveMessage() {
    TTCPConnection& connection = *fConnection;
    const TFrameLimits limits = connection.FrameLimits();
    const int32_t length = ReadFrameLength(connection, limits.MaxMemoryFrame);
    TMemoryStream buffer;
    fSize = length;
    const bool straight = !fDiagnostics && length > 0;
    // A frame that stands whole in the input is read where it stands.
    const bool inPlace = straight && connection.TakeWholeFrame(length);
    if (inPlace && ReadWireText(connection.InputData(), size_t(length))) {
        connection.ConsumeInput(length);
    } else {
        if (inPlace) {
            buffer.WriteBuffer(connection.InputData(), length);
            connection.ConsumeInput(length);
        } else {
            connection.ReadFrame(buffer, length);
        }
        buffer.SetPosition(0);
        // A monitor hears, and the driver reads, the text from this copy.
        if (inPlace || !straight || !ReadWireText(buffer.Memory(), size_t(length)))
            StreamToObject(buffer, this, SerializeReadOptions);
    }
    if (fData)
        for (TLargeData* entry : *fData) {
            entry->ReceiveFrame(connection, ReadFrameLength(connection, limits.MaxFrame));
            fSize += entry->GetSize();
        }
    if (fDiagnostics) NotifyDiagnostics(buffer, false);
}

namespace {

// The values a communication monitor never sees: passwords in every form the requests carry them,
// login tokens, and the server information, which holds the system's cipher key.
const QString SDiagnosticsSecrets[] = {QStringLiteral("password"), QStringLiteral("PWD"),
                                       QStringLiteral("OLD_PWD"),  QStringLiteral("DSPWD"),
                                       QStringLiteral("FSPWD"),    QStringLiteral("logintoken"),
                                       QStringLiteral("systemInfo")};
const QString SMaskedValue = QStringLiteral("****");

} // namespace

void TTransferBase::NotifyDiagnostics(TMemoryStream& ABuffer, bool ASending) {
    TParameters& values = *Values();
    std::vector<std::pair<TParameter*, TVariant>> hidden;
    for (int32_t i = 0; i < values.Count(); ++i) {
        TParameter* param = values.Parameter(i);
        for (const QString& secret : SDiagnosticsSecrets)
            if (param->GetName().compare(secret, Qt::CaseInsensitive) == 0) {
                hidden.emplace_back(param, param->GetValue());
                param->SetValue(TVariant(SMaskedValue));
                break;
            }
    }
    // The monitor sees the object as it travels, with the secrets masked; the object keeps its
    // values.
    const TScopeGuard restore([&] {
        for (auto& [param, value] : hidden)
            param->SetValue(value);
    });
    TMemoryStream masked;
    TMemoryStream* shown = &ABuffer;
    if (!hidden.empty()) {
        ObjectToStream(this, masked, SerializeWriteOptions);
        shown = &masked;
    }
    shown->SetPosition(0);
    if (ASending)
        fDiagnostics->OnSend(*shown, DiagnosticsName(), DiagnosticsText());
    else
        fDiagnostics->OnReceive(*shown, DiagnosticsName(), DiagnosticsText());
}

// ---------------------------------------------------------------------------------------------
// TSocketRequest and TSocketResponse

TSocketRequest::TSocketRequest(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics)
    : TTransferBase(AConnection, ADiagnostics), fParams(new TParameters()) {
    TTransferBase::GetData();
}

void TSocketRequest::AddParam(const QString& name, const TVariant& value, bool AsBinary) {
    fParams->Add(name, value, AsBinary);
}

void TSocketRequest::AddParam(const QString& name, TStream* stream) {
    fParams->Add(name, stream);
}

QString TSocketRequest::GetRequest() const {
    QString path;
    if (!TRequestMappings::TrySocketRequestPath(fRID, path))
        throw ETransferError(QString::fromLatin1(SUnrecognizedSocketRequest));
    return path;
}

void TSocketRequest::SetRequest(const QString& value) {
    fRID = TRequestMappings::SocketRequestID(value);
}

TSocketResponse::TSocketResponse(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics)
    : TTransferBase(AConnection, ADiagnostics), fResults(new TParameters()) {}

void TSocketResponse::AddResult(const QString& name, const TVariant& value) {
    fResults->Add(name, value, false);
}

void TSocketResponse::AddResult(const QString& name, TStream* stream) {
    fResults->Add(name, stream);
}

TVariant TSocketResponse::Result(const QString& name) const {
    return fResults->Value(name, TVariant());
}

TVariant TSocketResponse::Result(const QString& name, const TVariant& default_) const {
    return fResults->Value(name, default_);
}

// ---------------------------------------------------------------------------------------------
// Renderings

QString TransferToInternalJSON(int64_t ATransactionID, const QString& AMemberName, TParameters* AParams,
                               TLargeDataList* AData) {
    QString list = AParams ? AParams->ToString(RenderingOptions) : QString();
    // An empty list may come out as "{}"; the member is always an array.
    if (!list.startsWith(u'[')) list = QStringLiteral("[]");
    if (AData && AData->Count() > 0) {
        QString value;
        if (AData->Count() == 1) {
            value = u'"' + QString::fromLatin1(AttachmentBytes(AData->Get(0)).toBase64()) + u'"';
        } else {
            QStringList texts;
            for (TLargeData* entry : *AData)
                texts << u'"' + QString::fromLatin1(AttachmentBytes(entry).toBase64()) + u'"';
            value = u'[' + texts.join(QStringLiteral(", ")) + u']';
        }
        list.chop(1);
        if (list.size() > 1) list += u',';
        list += QStringLiteral("{\"name\":\"data\",\"value\":") + value + QStringLiteral("}]");
    }
    QString result = QStringLiteral("{");
    if (ATransactionID != 0)
        result += QStringLiteral("\"transactionId\":") + QString::number(ATransactionID) + ",\n";
    result += QStringLiteral("\"time\":\"") + DateToISO8601(NowUTC()) + QStringLiteral("\",\n");
    result += JSONString(AMemberName) + u':' + list + u'}';
    return result;
}

namespace {

// The members of the indented rendering, the transaction's id added to the results first.
QStringList PrettyMembers(int64_t ATransactionID, TParameters* AParams) {
    if (ATransactionID != 0 && AParams)
        AParams->Add(QStringLiteral("transactionId"), TVariant(ATransactionID));
    QStringList members;
    if (AParams)
        for (int32_t i = 0; i < AParams->Count(); ++i) {
            const TParameter* param = AParams->Parameter(i);
            members << QStringLiteral("  ") + JSONString(param->GetName()) + QStringLiteral(": ") +
                           VariantToString(param->GetValue(), RenderingOptions);
        }
    return members;
}

} // namespace

QString TransferToPrettyJSONHead(int64_t ATransactionID, TParameters* AParams) {
    QStringList members = PrettyMembers(ATransactionID, AParams);
    members << QStringLiteral("  \"data\": ");
    return QStringLiteral("{\n") + members.join(QStringLiteral(",\n"));
}

QString TransferToPrettyJSON(int64_t ATransactionID, TParameters* AParams, TLargeDataList* AData) {
    QStringList members = PrettyMembers(ATransactionID, AParams);
    if (AData && AData->Count() > 0) {
        QStringList attachments;
        for (TLargeData* entry : *AData) {
            const QByteArray bytes = AttachmentBytes(entry);
            if (!entry->GetStream())
                attachments << QStringLiteral("null");
            else if (entry->GetEncoded())
                attachments << u'"' + QString::fromLatin1(bytes.toBase64()) + u'"';
            else
                attachments << QString::fromUtf8(bytes);
        }
        QString data = QStringLiteral("  \"data\": ");
        if (attachments.size() == 1)
            data += attachments.first();
        else
            data += QStringLiteral("[ ") + attachments.join(QStringLiteral(",\n")) + QStringLiteral(" ]");
        members << data;
    }
    // No member: the text of the join below, without building it.
    if (members.isEmpty()) return QStringLiteral("{\n\n}");
    return QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

// ---------------------------------------------------------------------------------------------
// HTTP: headers, cookies, dates, status texts and the MIME table

void THTTPHeaders::Set(const QString& name, const QString& value) {
    for (auto& [n, v] : fItems)
        if (SameTextAnyCase(n, name)) {
            v = value;
            return;
        }
    Add(name, value);
}

QString THTTPHeaders::Values(QStringView name) const {
    for (const auto& [n, v] : fItems)
        if (SameTextAnyCase(n, name)) return v;
    return QString();
}

bool THTTPHeaders::Has(QStringView name) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [name](const auto& item) { return SameTextAnyCase(item.first, name); });
}

QStringList THTTPHeaders::AllValues(QStringView name) const {
    QStringList values;
    for (const auto& [n, v] : fItems)
        if (SameTextAnyCase(n, name)) values << v;
    return values;
}

void THTTPHeaders::Remove(QStringView name) {
    fItems.removeIf([name](const auto& item) { return SameTextAnyCase(item.first, name); });
}

bool SameNameAnyCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = uint8_t(a[i]);
        const unsigned char y = uint8_t(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
    }
    return true;
}

bool ReadDigits(std::string_view text, int64_t& value) noexcept {
    if (text.empty() || text.size() > 18) return false;
    int64_t read = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        read = read * 10 + (c - '0');
    }
    value = read;
    return true;
}

void THTTPRequestHeaders::Add(std::string_view name, std::string_view value) {
    const size_t at = fBytes.size();
    fBytes.append(name.data(), name.size());
    fBytes.append(value.data(), value.size());
    fLines.push_back(
        {uint32_t(at), uint32_t(name.size()), uint32_t(at + name.size()), uint32_t(value.size())});
}

void THTTPRequestHeaders::Add(const QString& name, const QString& value) {
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    Add(std::string_view(n.constData(), size_t(n.size())), std::string_view(v.constData(), size_t(v.size())));
}

QString THTTPRequestHeaders::Name(int32_t index) const {
    const std::string_view name = NameBytes(index);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString THTTPRequestHeaders::Value(int32_t index) const {
    const std::string_view value = ValueBytes(index);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

int32_t THTTPRequestHeaders::Find(std::string_view name) const noexcept {
    for (size_t i = 0; i < fLines.size(); ++i)
        if (SameNameAnyCase({fBytes.data() + fLines[i].Name, fLines[i].NameSize}, name)) return int32_t(i);
    return -1;
}

std::string_view THTTPRequestHeaders::Bytes(std::string_view name) const noexcept {
    const int32_t index = Find(name);
    return index < 0 ? std::string_view() : ValueBytes(index);
}

QString THTTPRequestHeaders::Values(std::string_view name) const {
    const std::string_view value = Bytes(name);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

void THTTPRequestHeaders::Clear() noexcept {
    fLines.clear();
    fBytes.clear();
    if (fBytes.capacity() > KeepBytes) std::string().swap(fBytes);
    if (fLines.capacity() > KeepBytes / sizeof(TLine)) std::vector<TLine>().swap(fLines);
}

namespace {

constexpr const char* HTTPDateFormat = "ddd, dd MMM yyyy HH:mm:ss 'GMT'";

// Types the web needs that a minimal system table may lack.
constexpr std::pair<const char*, const char*> BuiltInMimeTypes[] = {
    {"html", "text/html"},       {"htm", "text/html"},
    {"css", "text/css"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"json", "application/json"},
    {"txt", "text/plain"},       {"xml", "application/xml"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"ico", "image/vnd.microsoft.icon"},
    {"webp", "image/webp"},      {"pdf", "application/pdf"},
    {"zip", "application/zip"},  {"wasm", "application/wasm"},
    {"woff", "font/woff"},       {"woff2", "font/woff2"},
    {"map", "application/json"},
};

} // namespace

namespace {

constexpr const char* DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days from the day-number epoch (1899-12-30) to the Unix epoch.
constexpr double UnixEpochDay = 25569.0;

void AppendTwoDigits(char*& out, int value) {
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
}

// The 29 bytes of the date of a moment in Unix seconds, without a locale.
QByteArray FormatHTTPDate(time_t seconds) {
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    char* out = text;
    const auto put = [&out](const char* part) {
        while (*part)
            *out++ = *part++;
    };
    put(DayNames[parts.tm_wday]);
    put(", ");
    AppendTwoDigits(out, parts.tm_mday);
    *out++ = ' ';
    put(MonthNames[parts.tm_mon]);
    *out++ = ' ';
    const int year = parts.tm_year + 1900;
    AppendTwoDigits(out, year / 100 % 100);
    AppendTwoDigits(out, year % 100);
    *out++ = ' ';
    AppendTwoDigits(out, parts.tm_hour);
    *out++ = ':';
    AppendTwoDigits(out, parts.tm_min);
    *out++ = ':';
    AppendTwoDigits(out, parts.tm_sec);
    put(" GMT");
    return QByteArray(text, qsizetype(out - text));
}

struct TStatusText {
    int32_t Code;
    QStringView Text;
};

constexpr TStatusText StatusTexts[] = {
    {100, u"Continue"},
    {200, u"OK"},
    {201, u"Created"},
    {202, u"Accepted"},
    {203, u"Non-authoritative Information"},
    {204, u"No Content"},
    {205, u"Reset Content"},
    {206, u"Partial Content"},
    {301, u"Moved Permanently"},
    {302, u"Moved Temporarily"},
    {303, u"See Other"},
    {304, u"Not Modified"},
    {305, u"Use Proxy"},
    {400, u"Bad Request"},
    {401, u"Unauthorized"},
    {403, u"Forbidden"},
    {404, u"Not Found"},
    {405, u"Method not allowed"},
    {406, u"Not Acceptable"},
    {407, u"Proxy Authentication Required"},
    {408, u"Request Timeout"},
    {409, u"Conflict"},
    {410, u"Gone"},
    {411, u"Length Required"},
    {412, u"Precondition Failed"},
    {413, u"Request Entity Too Long"},
    {414, u"Request-URI Too Long. 256 Chars max"},
    {415, u"Unsupported Media Type"},
    {417, u"Expectation Failed"},
    {428, u"Precondition Required"},
    {429, u"Too Many Requests"},
    {431, u"Request Header Fields Too Large"},
    {500, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {502, u"Bad Gateway"},
    {503, u"Service Unavailable"},
    {504, u"Gateway timeout"},
    {505, u"HTTP version not supported"},
    {511, u"Network Authentication Required"},
};

} // namespace

QString DateTimeToHTTPDate(TDateTime value) {
    const double seconds = std::floor((value - UnixEpochDay) * 86400.0 + 0.5);
    return QString::fromLatin1(FormatHTTPDate(time_t(seconds)));
}

const THTTPDateNow& CurrentHTTPDate() {
    // One text per second and thread: answers within the same second share it.
    thread_local THTTPDateNow now;
    const time_t seconds = ::time(nullptr);
    if (seconds != now.Seconds || now.Text.isEmpty()) {
        now.Seconds = seconds;
        now.Text = FormatHTTPDate(seconds);
        now.Value = UnixEpochDay + double(seconds) / 86400.0;
    }
    return now;
}

TDateTime HTTPDateToDateTime(const QString& text) {
    QDateTime parsed = QLocale::c().toDateTime(text.trimmed(), QLatin1String(HTTPDateFormat));
    if (!parsed.isValid()) return 0;
    parsed.setTimeSpec(Qt::UTC);
    return QDateTimeToDateTime(parsed);
}

QString MaskedTarget(const QString& target) {
    const qsizetype question = target.indexOf(u'?');
    if (question < 0) return target;
    static constexpr QLatin1StringView SecretParts[] = {
        QLatin1StringView("pass"),      QLatin1StringView("pwd"),    QLatin1StringView("key"),
        QLatin1StringView("token"),     QLatin1StringView("secret"), QLatin1StringView("auth"),
        QLatin1StringView("credential")};
    QStringList parts = target.mid(question + 1).split(u'&');
    for (QString& part : parts) {
        const qsizetype equals = part.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding((equals < 0 ? part : part.left(equals)).toUtf8());
        if (equals >= 0 &&
            std::any_of(std::begin(SecretParts), std::end(SecretParts),
                        [&](QLatin1StringView p) { return name.contains(p, Qt::CaseInsensitive); }))
            part = part.left(equals + 1) + QStringLiteral("*****");
    }
    return target.left(question + 1) + parts.join(u'&');
}

QString HTTPStatusText(int32_t code) {
    const auto* row = std::lower_bound(std::begin(StatusTexts), std::end(StatusTexts), code,
                                       [](const TStatusText& entry, int32_t c) { return entry.Code < c; });
    const QStringView text =
        row != std::end(StatusTexts) && row->Code == code ? row->Text : QStringView(u"Unknown Response Code");
    // The texts are literals: the string refers to them without a copy.
    return QString::fromRawData(text.data(), text.size());
}

TMimeTable::TMimeTable() : TMimeTable(QStringLiteral("/etc/mime.types")) {}

TMimeTable::TMimeTable(const QString& mimeTypesFile) {
    Load(mimeTypesFile);
    for (const auto& [extension, type] : BuiltInMimeTypes)
        if (!fTypes.contains(QLatin1String(extension)))
            fTypes.insert(QLatin1String(extension), QLatin1String(type));
}

void TMimeTable::Load(const QString& mimeTypesFile) {
    QFile file(mimeTypesFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (!fTypes.contains(parts[i].toLower())) fTypes.insert(parts[i].toLower(), parts[0]);
    }
}

QString TMimeTable::GetMIMEType(const QString& extension) const {
    QString key = extension.toLower();
    if (key.startsWith(u'.')) key.remove(0, 1);
    return fTypes.value(key);
}

QString TMimeTable::GetFileMIMEType(const QString& fileName) const {
    const QString type = GetMIMEType(QFileInfo(fileName).suffix());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

// ---------------------------------------------------------------------------------------------
// THTTPRequest

namespace {

// The media type of a "Content-Type" value: what comes before its parameters, trimmed.
QStringView MediaTypeOf(const QString& contentType) {
    const qsizetype semicolon = contentType.indexOf(u';');
    return (semicolon < 0 ? QStringView(contentType) : QStringView(contentType).left(semicolon)).trimmed();
}

} // namespace

THTTPRequest::THTTPRequest(TTCPConnection* AConnection)
    : fConnection(AConnection), fParams(new TParameters()),
      fData(std::make_unique<TLargeDataList>(true, this)) {}

THTTPRequest::~THTTPRequest() = default;

int32_t THTTPRequest::GetSize() {
    const int64_t body = PostStream ? PostStream->Size() : 0;
    return ClampToInt32(body + (fConnection ? fConnection->InputSize() : 0));
}

void THTTPRequest::SetDocument(const QString& value) {
    fDocument = value;
    fRID = TRequestMappings::HTTPRequestID(value, fDecodeBody, fRequestQuery);
}

QString THTTPRequest::GetRequest() const {
    const TRequestMapping* row = TRequestMappings::HTTPRequestRow(fRID);
    if (!row) throw ETransferError(QString::fromLatin1(SUnrecognizedHTTPRequest));
    return row->Name;
}

QString THTTPRequest::RawHTTPCommand() const {
    return fRawMethod + u' ' + fRawTarget + u' ' + Version;
}

void THTTPRequest::SetRequestLine(const QString& method, const QString& target) {
    fRawMethod = method;
    fRawTarget = target;
}

void THTTPRequest::Reset() {
    Command.clear();
    CommandType = hcUnknown;
    URI.clear();
    QueryParams.clear();
    FormParams.clear();
    UnparsedParams.clear();
    Params.clear();
    RawHeaders.Clear();
    Host.clear();
    RemoteIP.clear();
    Version.clear();
    VersionMajor = -1;
    VersionMinor = -1;
    AuthExists = false;
    AuthUsername.clear();
    AuthPassword.clear();
    ContentType.clear();
    ContentLength = -1;
    TransferEncoding.clear();
    AcceptLanguage.clear();
    Connection.clear();
    PostStream.reset();
    fRawMethod.clear();
    fRawTarget.clear();
    fRID = -1;
    fRequestQuery.clear();
    // Parameters that someone else still holds are theirs to keep.
    if (fParams->RefCount() == 1)
        fParams->Clear();
    else
        fParams = MakeRef<TParameters>();
    fData->Clear();
    fTID = 0;
    fCID = 0;
    fTime = 0;
    fSID = 0;
    fInternalFormat = false;
    fDecodeBody = true;
    fTooManyParameters = false;
    fServerWide = false;
    fDocument.clear();
}

QString THTTPRequest::GetAcceptLanguages() const {
    struct TLanguage {
        QString Name;
        double Weight;
    };
    std::vector<TLanguage> languages;
    const QString header = RawHeaders.Values("Accept-Language");
    if (header.trimmed().isEmpty()) return QString();
    for (const QString& piece : header.split(u',')) {
        const QString item = piece.trimmed();
        const qsizetype q = item.toLower().indexOf(QLatin1String(";q="));
        if (q < 0) {
            languages.push_back({item, 1.0});
            continue;
        }
        const QString weightText = item.mid(q + 3).trimmed();
        bool ok = false;
        double weight = QLocale().toDouble(weightText, &ok);
        if (!ok) weight = QLocale().toDouble(QString(weightText).replace(u'.', u','), &ok);
        if (!ok) weight = weightText.toDouble(&ok);
        languages.push_back({item.left(q).trimmed(), ok ? weight : 1.0});
    }
    std::stable_sort(languages.begin(), languages.end(),
                     [](const TLanguage& a, const TLanguage& b) { return a.Weight > b.Weight; });
    QStringList names;
    for (const TLanguage& language : languages)
        if (!language.Name.isEmpty()) names << language.Name;
    return names.join(u',');
}

namespace {

// The bytes as text; no line, no text.
QString TextOf(std::string_view bytes) {
    return bytes.empty() ? QString() : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The value of a "Content-Length" line; -1 for none and for a value that is no number.
int64_t ContentLengthOf(std::string_view bytes) {
    int64_t length = 0;
    if (ReadDigits(bytes, length)) return length;
    const QString text = TextOf(bytes).trimmed();
    bool ok = false;
    length = text.isEmpty() ? -1 : text.toLongLong(&ok);
    return ok ? length : -1;
}

} // namespace

void THTTPRequest::ProcessHeaders() {
    // One pass over the lines; as with Values, the first line of a name counts.
    struct TField {
        std::string_view Name;
        int32_t Index = -1;
    };
    TField fields[] = {
        {"Host"},      {"Content-Type"}, {"Content-Length"}, {"Transfer-Encoding"}, {"Accept-Language"},
        {"Connection"}};
    for (int32_t i = 0; i < RawHeaders.Count(); ++i) {
        const std::string_view name = RawHeaders.NameBytes(i);
        for (TField& field : fields)
            if (field.Index < 0 && SameNameAnyCase(name, field.Name)) {
                field.Index = i;
                break;
            }
    }
    const auto value = [&](const TField& field) {
        return field.Index < 0 ? std::string_view() : RawHeaders.ValueBytes(field.Index);
    };
    Host = TextOf(value(fields[0]));
    ContentType = TextOf(value(fields[1]));
    ContentLength = ContentLengthOf(value(fields[2]));
    TransferEncoding = TextOf(value(fields[3]));
    AcceptLanguage = TextOf(value(fields[4]));
    Connection = TextOf(value(fields[5]));
}

void THTTPRequest::DecodeAndSetParams(const QString& text) {
    Params.clear();
    fTooManyParameters = false;
    if (text.isEmpty()) return;
    // Counted before anything is made of them.
    int64_t parts = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = text.indexOf(u'&', at);
        const qsizetype end = next < 0 ? text.size() : next;
        if (end > at) ++parts;
        at = end + 1;
    }
    if (parts > MaxParameters) {
        fTooManyParameters = true;
        return;
    }
    Params.reserve(qsizetype(parts));
    for (const QString& entry : text.split(u'&', Qt::SkipEmptyParts)) {
        QByteArray bytes = entry.toUtf8();
        bytes.replace('+', ' ');
        Params << QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
    }
}

void THTTPRequest::SetVersion(int version) {
    VersionMajor = version / 10;
    VersionMinor = version % 10;
    if (version == 11)
        Version = QStringLiteral("HTTP/1.1");
    else if (version == 10)
        Version = QStringLiteral("HTTP/1.0");
    else
        Version =
            QStringLiteral("HTTP/") + QString::number(VersionMajor) + u'.' + QString::number(VersionMinor);
}

void THTTPRequest::SetMethod(const QString& method) {
    QString name = method.toUpper();
    if (name == QLatin1String("POST")) {
        for (const char* header : {"X-HTTP-Method-Override", "X-HTTP-Method", "X-METHOD-OVERRIDE"}) {
            const QString overridden = RawHeaders.Values(header).trimmed();
            if (!overridden.isEmpty()) {
                name = overridden.toUpper();
                break;
            }
        }
    }
    static constexpr QLatin1StringView Commands[] = {
        QLatin1StringView("UNKNOWN"), QLatin1StringView("HEAD"),    QLatin1StringView("GET"),
        QLatin1StringView("POST"),    QLatin1StringView("DELETE"),  QLatin1StringView("PUT"),
        QLatin1StringView("TRACE"),   QLatin1StringView("OPTIONS"), QLatin1StringView("PATCH")};
    CommandType = hcUnknown;
    for (size_t i = 0; i < std::size(Commands); ++i)
        if (name == Commands[i]) CommandType = THTTPCommandType(i);
    Command = std::move(name);
}

void THTTPRequest::DecodeTarget(const QString& target) {
    const qsizetype question = target.indexOf(u'?');
    QueryParams = question < 0 ? QString() : target.mid(question + 1);
    URI = question < 0 ? target : target.left(question);
    fServerWide = target == QLatin1String("*");
    if (fServerWide) {
        // The server itself, not a path: nothing to look up.
        fDocument = target;
        fRID = -1;
        return;
    }
    QString path = URI;
    // A path (the common target) is no absolute URL.
    if (!path.startsWith(u'/') && (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                                   path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))) {
        const QUrl url(path);
        // Only host and port: user information in the target names nobody here.
        if (Host.isEmpty() && !url.host().isEmpty()) {
            const QString host = url.host(QUrl::FullyEncoded);
            Host = host.contains(u':') ? u'[' + host + u']' : host;
            if (url.port() >= 0) Host += u':' + QString::number(url.port());
        }
        path = url.path(QUrl::FullyEncoded);
    }
    // Without a "%" the decoding gives the path back as it is.
    SetDocument(path.contains(u'%') ? QUrl::fromPercentEncoding(path.toUtf8()) : path);
}

void THTTPRequest::DecodeForm() {
    const QStringView mediaType = MediaTypeOf(ContentType);
    const bool form = SameTextAnyCase(mediaType, u"application/x-www-form-urlencoded");
    if (form && PostStream) {
        FormParams = QString::fromLatin1(static_cast<const char*>(PostStream->Memory()),
                                         qsizetype(PostStream->Size()));
        PostStream.reset();
    }
    if (!FormParams.isEmpty())
        UnparsedParams = QueryParams.isEmpty() ? FormParams : FormParams + u'&' + QueryParams;
    else
        UnparsedParams = QueryParams;
    DecodeAndSetParams(form ? UnparsedParams : QueryParams);
}

namespace {

// The value of a parameter of a header ("boundary=x", "name=\"y\""); empty when it has none.
QString HeaderParameter(const QString& AHeader, QLatin1String AName) {
    for (const QString& piece : AHeader.split(u';')) {
        const QString trimmed = piece.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0 || trimmed.left(equals).trimmed().compare(AName, Qt::CaseInsensitive) != 0) continue;
        QString value = trimmed.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

void THTTPRequest::DecodeMultipart() {
    const QString boundary = HeaderParameter(ContentType, QLatin1String("boundary"));
    const auto refuse = [](const char* AWhat) {
        // An error of the request, not of the connection: answered, and the connection stays.
        throw Exception(QStringLiteral("The multipart/form-data body is not well formed: ") +
                        QLatin1String(AWhat));
    };
    if (boundary.isEmpty()) refuse("the content type names no boundary");
    const QByteArray body(static_cast<const char*>(PostStream->Memory()), qsizetype(PostStream->Size()));
    const QByteArray delimiter = "--" + boundary.toUtf8();
    qsizetype at = body.indexOf(delimiter);
    if (at < 0) refuse("the boundary does not occur");
    TRef<TFileTransfer> files(new TFileTransfer());
    bool hasFilesField = false;
    for (;;) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") break;
        if (body.mid(at, 2) != "\r\n") refuse("a boundary is not followed by a line break");
        at += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", at);
        if (headerEnd < 0) refuse("a part has no end of its header");
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0) refuse("the last part is not closed");
        QString disposition;
        QString partType;
        for (const QByteArray& line : body.mid(at, headerEnd - at).split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const qsizetype colon = text.indexOf(u':');
            if (colon < 0) continue;
            const QString name = text.left(colon).trimmed();
            if (name.compare(QLatin1String("Content-Disposition"), Qt::CaseInsensitive) == 0)
                disposition = text.mid(colon + 1);
            else if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                partType = text.mid(colon + 1).trimmed();
        }
        const QByteArray content = body.mid(headerEnd + 4, next - headerEnd - 4);
        const QString name = HeaderParameter(disposition, QLatin1String("name"));
        if (name.isEmpty()) refuse("a part has no name");
        if (!disposition.contains(QLatin1String("filename"), Qt::CaseInsensitive)) {
            if (name == QLatin1String("files")) hasFilesField = true;
            // A field of the body names a value that the query may name too; the body's counts.
            Params.prepend(name + u'=' + QString::fromUtf8(content));
        } else {
            const QString fileName =
                QFileInfo(HeaderParameter(disposition, QLatin1String("filename"))).fileName();
            auto stream = std::make_unique<TMemoryStream>();
            stream->WriteBuffer(content.constData(), content.size());
            stream->SetPosition(0);
            const int32_t index = GetData()->Count();
            TLargeData* entry = GetData()->Add(stream.release(), false, true, QString(),
                                               QFileInfo(fileName).suffix(), partType, false);
            entry->SetSize(int32_t(content.size()));
            TFileTransferItem* item =
                files->AddFile(NewGuid().remove(u'-').toUpper(), fileName, {}, {}, NoDate, NoDate, {},
                               uint32_t(content.size()), 1, QStringLiteral("insert"), {}, {}, {}, {});
            item->largeDataIndex = index;
        }
        at = next + 2;
    }
    if (!hasFilesField && files->Count() > 0) Params.prepend(QStringLiteral("files=") + files->ToString());
    PostStream.reset();
}

namespace {

// The white space that QString's trimming takes off, as far as it lies in ASCII.
bool IsASCIISpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimmedBytes(std::string_view text) {
    while (!text.empty() && IsASCIISpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsASCIISpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The cookies of one "Cookie" line into the sink, until it says stop; false then. The pieces are
// split at ";", empty pieces and pieces without a name left out.
template <class TSink> bool CookiesOfLine(std::string_view line, TSink&& sink) {
    for (size_t at = 0; at <= line.size();) {
        size_t end = line.find(';', at);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view piece = line.substr(at, end - at);
        at = end + 1;
        if (piece.empty()) continue;
        const size_t equals = piece.find('=');
        const std::string_view name =
            TrimmedBytes(equals == std::string_view::npos ? piece : piece.substr(0, equals));
        if (name.empty()) continue;
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : TrimmedBytes(piece.substr(equals + 1));
        if (!sink(name, value)) return false;
    }
    return true;
}

} // namespace

void THTTPRequest::ForEachCookie(const TCookieSink& sink) const {
    const auto call = [&](std::string_view name, std::string_view value) {
        return sink.Call(sink.Sink, name, value);
    };
    for (int32_t i = 0; i < RawHeaders.Count(); ++i) {
        if (!SameNameAnyCase(RawHeaders.NameBytes(i), "Cookie")) continue;
        const std::string_view line = RawHeaders.ValueBytes(i);
        if (std::all_of(line.begin(), line.end(), [](char c) { return uint8_t(c) < 0x80; })) {
            if (!CookiesOfLine(line, call)) return;
            continue;
        }
        // Outside ASCII the text decides what is space; its pieces are handed over as UTF-8.
        const QString text = RawHeaders.Value(i);
        for (qsizetype at = 0; at <= text.size();) {
            qsizetype end = text.indexOf(u';', at);
            if (end < 0) end = text.size();
            const QStringView piece = QStringView(text).mid(at, end - at);
            at = end + 1;
            if (piece.isEmpty()) continue;
            const qsizetype equals = piece.indexOf(u'=');
            const QByteArray name = (equals < 0 ? piece : piece.left(equals)).trimmed().toUtf8();
            if (name.isEmpty()) continue;
            const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1).trimmed().toUtf8();
            if (!call({name.constData(), size_t(name.size())}, {value.constData(), size_t(value.size())}))
                return;
        }
    }
}

bool THTTPRequest::ConnectionHas(QStringView token) const {
    for (const QStringView item : QStringView(Connection).split(u','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool THTTPRequest::KeepAlive() const {
    if (Connection.trimmed().isEmpty()) return true;
    // "close" wins over anything listed beside it.
    if (ConnectionHas(u"close")) return false;
    const bool http11 = VersionMajor > 1 || (VersionMajor == 1 && VersionMinor >= 1);
    return http11 || ConnectionHas(u"keep-alive");
}

namespace {

bool IsHostNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u'.';
}

bool IsPort(QStringView text) {
    if (text.isEmpty() || text.size() > 5) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return text.toInt() <= 65535;
}

} // namespace

bool THTTPRequest::IsPlainHost(QStringView host) {
    if (host.isEmpty()) return false;
    QStringView rest;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 2) return false;
        const QStringView address = host.mid(1, close - 1);
        for (const QChar c : address)
            if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
                  c == u'.'))
                return false;
        if (!address.contains(u':')) return false;
        rest = host.mid(close + 1);
    } else {
        const qsizetype colon = host.indexOf(u':');
        const QStringView name = colon < 0 ? host : host.left(colon);
        if (name.isEmpty() || name.startsWith(u'.') || name.startsWith(u'-') || name.contains(u".."))
            return false;
        for (const QChar c : name)
            if (!IsHostNameChar(c)) return false;
        rest = colon < 0 ? QStringView() : host.mid(colon);
    }
    return rest.isEmpty() || (rest.startsWith(u':') && IsPort(rest.mid(1)));
}

namespace {

// The members of a plain JSON object as the text of a parameter list, so that each value is read
// exactly as the list reads a "value".
QString PlainJSONToParameterList(const rapidjson::Document& document, int64_t& transactionID) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        const char* name = member->name.GetString();
        if (std::strcmp(name, "transactionId") == 0) {
            const rapidjson::Value& v = member->value;
            if (v.IsInt64())
                transactionID = v.GetInt64();
            else if (v.IsNumber())
                transactionID = int64_t(v.GetDouble());
            else if (v.IsString())
                transactionID = QString::fromUtf8(v.GetString(), v.GetStringLength()).toLongLong();
            continue;
        }
        writer.StartObject();
        writer.Key("name");
        writer.String(name, member->name.GetStringLength());
        writer.Key("value");
        member->value.Accept(writer);
        writer.EndObject();
    }
    writer.EndArray();
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

} // namespace

void THTTPRequest::ReadData() {
    const bool bodyMethod = CommandType == hcPOST || CommandType == hcPUT;
    const QStringView mediaType = MediaTypeOf(ContentType);
    // Read here, where a body that is not well formed is answered as an error of the request.
    if (PostStream && fDecodeBody && SameTextAnyCase(mediaType, u"multipart/form-data")) DecodeMultipart();
    if (bodyMethod && PostStream && PostStream->Size() > 0 && fDecodeBody &&
        SameTextAnyCase(mediaType, u"application/json")) {
        rapidjson::Document document;
        try {
            ParseJSONDocument(document, static_cast<const char*>(PostStream->Memory()),
                              size_t(PostStream->Size()), true);
        } catch (const EJSONParseException& e) {
            throw ETransferError(QStringLiteral("Invalid JSON in the request body: ") + e.Message());
        }
        if (!document.IsObject())
            throw ETransferError(QStringLiteral("The JSON request body is not an object"));
        fInternalFormat = std::any_of(document.MemberBegin(), document.MemberEnd(), [](const auto& member) {
            return QString::fromUtf8(member.name.GetString())
                       .compare(QLatin1String("params"), Qt::CaseInsensitive) == 0;
        });
        PostStream->SetPosition(0);
        if (fInternalFormat) {
            StreamToObject(*PostStream, this, SerializeReadOptions);
        } else {
            int64_t transactionID = fTID;
            fParams->FromString(PlainJSONToParameterList(document, transactionID));
            fTID = transactionID;
        }
        PostStream->SetPosition(0);
    }
    // The names taken so far in a set: a lookup in the list for every field would make a long form
    // cost the square of its length.
    if (Params.isEmpty()) return;
    QSet<QString> taken;
    taken.reserve(fParams->Count() + Params.size());
    for (int32_t i = 0; i < fParams->Count(); ++i)
        taken.insert(fParams->Parameter(i)->GetName().toLower());
    for (const QString& entry : Params) {
        const qsizetype equals = entry.indexOf(u'=');
        const QString name = equals < 0 ? entry : entry.left(equals);
        if (taken.contains(name.toLower())) continue;
        taken.insert(name.toLower());
        fParams->AddNew(name, equals < 0 ? TVariant() : TVariant(entry.mid(equals + 1)));
    }
}

// ---------------------------------------------------------------------------------------------
// THTTPResponse

THTTPResponse::THTTPResponse(TTCPConnection* AConnection, THTTPRequest* ARequest,
                             const TMimeTable* AMimeTable)
    : fResults(new TParameters()), fConnection(AConnection), fResponseText(HTTPStatusText(200)),
      fRequest(ARequest), fMimeTable(AMimeTable) {}

THTTPResponse::~THTTPResponse() {
    ReleaseContentStream();
}

void THTTPResponse::Reset() {
    if (fResults->RefCount() == 1)
        fResults->Clear();
    else
        fResults = MakeRef<TParameters>();
    fData.reset();
    fTime = 0;
    SetResponseNo(200);
    fCookies.clear();
    ReleaseContentStream();
    fCloseConnection = false;
    fHeaderHasBeenWritten = false;
    fConnectionHeader.clear();
    fBodySize = 0;
    fBodyPrepared = false;
    fBeforeChunks = nullptr;
    fChunksBegun = false;
    fChunksEnded = false;
    fHead.clear();
    fBody.clear();
    fBodyEncoded = false;
    if (fHead.capacity() > KeepBytes) std::string().swap(fHead);
    if (fBody.capacity() > KeepBytes) std::string().swap(fBody);
    TID = 0;
    CID = 0;
    SID = 0;
    AuthRealm.clear();
    ContentType.clear();
    CharSet.clear();
    ContentLength = -1;
    TransferEncoding.clear();
    Date = 0;
    LastModified = 0;
    Location.clear();
    ServerName.clear();
    ContentText.clear();
    CustomHeaders.Clear();
    RawHeaders.Clear();
    WWWAuthenticate.clear();
    ProxyAuthenticate.clear();
}

TLargeDataList* THTTPResponse::GetData() {
    if (!fData) fData = std::make_unique<TLargeDataList>(true);
    return fData.get();
}

int32_t THTTPResponse::GetSize() {
    return ClampToInt32(ContentLength >= 0 ? ContentLength : fBodySize);
}

void THTTPResponse::SetResponseNo(int32_t code) {
    fResponseNo = code;
    fResponseText = HTTPStatusText(code);
    if (code == 404) SetCloseConnection(true);
}

void THTTPResponse::Redirect(const QString& url) {
    SetResponseNo(302);
    Location = url;
}

void THTTPResponse::SetCloseConnection(bool value) {
    fCloseConnection = value;
    fConnectionHeader = value ? QStringLiteral("close") : QStringLiteral("keep-alive");
}

void THTTPResponse::ReleaseContentStream() {
    fContentStream.reset();
}

void THTTPResponse::SetContentStream(TStream* stream, bool owned) {
    ReleaseContentStream();
    fContentStream.reset(stream, owned);
}

bool THTTPResponse::NoBodyAllowed() const {
    return (fRequest && fRequest->CommandType == hcHEAD) || (fResponseNo >= 100 && fResponseNo < 200) ||
           fResponseNo == 204 || fResponseNo == 304;
}

namespace {

// A type whose bytes are text, so that a character set belongs to it; a picture, an archive or a
// font has none.
bool IsTextMime(const QString& mime) {
    const QString type = mime.section(u';', 0, 0).trimmed().toLower();
    return type.startsWith(QLatin1String("text/")) || type.endsWith(QLatin1String("+xml")) ||
           type.endsWith(QLatin1String("+json")) || type == QLatin1String("application/json") ||
           type == QLatin1String("application/javascript") || type == QLatin1String("application/xml") ||
           type == QLatin1String("application/x-javascript");
}

} // namespace

void THTTPResponse::SetContentTypeKeepingCharSet(const QString& mime) {
    if (!IsTextMime(mime)) {
        ContentType = mime;
        return;
    }
    QString charSet = CharSet;
    const qsizetype at = ContentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) charSet = ContentType.mid(at + 8).section(u';', 0, 0).trimmed();
    ContentType = mime;
    if (!charSet.isEmpty() && !mime.contains(QLatin1String("charset="), Qt::CaseInsensitive))
        ContentType += QStringLiteral("; charset=") + charSet;
}

namespace {

// Text into the header bytes: UTF-8, with ASCII (nearly every header value) copied as it is,
// sixteen or four characters at a time.
void AppendText(std::string& out, QStringView text) {
    const size_t at = out.size();
    const size_t n = size_t(text.size());
    out.resize(at + n);
    char* p = out.data() + at;
    const char16_t* c = text.utf16();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    for (; i + 16 <= n; i += 16, p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
    }
#endif
    for (; i + 4 <= n; i += 4, p += 4) {
        uint64_t four;
        std::memcpy(&four, c + i, 8);
        if (four & 0xFF80FF80FF80FF80u) break;
        p[0] = char(four);
        p[1] = char(four >> 16);
        p[2] = char(four >> 32);
        p[3] = char(four >> 48);
    }
    for (; i < n; ++i, ++p) {
        if (c[i] >= 0x80) {
            out.resize(at);
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), size_t(utf8.size()));
            return;
        }
        *p = char(c[i]);
    }
}

void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, size_t(result.ptr - digits));
}

// Header lines straight into the bytes of the header.
struct THeaderBytes {
    std::string& Out;
    void Line(const char* name, QStringView value) {
        Name(name);
        AppendText(Out, value);
        Out.append("\r\n", 2);
    }
    void Line(QStringView name, QStringView value) {
        AppendText(Out, name);
        Out.append(": ", 2);
        AppendText(Out, value);
        Out.append("\r\n", 2);
    }
    void Line(const char* name, int64_t value) {
        Name(name);
        AppendNumber(Out, value);
        Out.append("\r\n", 2);
    }
    void Line(const char* name, const QByteArray& value) {
        Name(name);
        Out.append(value.constData(), size_t(value.size()));
        Out.append("\r\n", 2);
    }
    void Name(const char* name) {
        Out.append(name);
        Out.append(": ", 2);
    }
};

// Header lines into the response's list of raw headers.
struct THeaderList {
    THTTPHeaders& List;
    void Line(const char* name, QStringView value) { List.Add(QLatin1String(name), value.toString()); }
    void Line(QStringView name, QStringView value) { List.Add(name.toString(), value.toString()); }
    void Line(const char* name, int64_t value) { List.Add(QLatin1String(name), QString::number(value)); }
    void Line(const char* name, const QByteArray& value) {
        List.Add(QLatin1String(name), QString::fromLatin1(value));
    }
};

} // namespace

void THTTPResponse::EncodeContentText() {
    fBody.clear();
    if (SameTextAnyCase(CharSet, u"iso-8859-1")) {
        const QByteArray latin1 = ContentText.toLatin1();
        fBody.append(latin1.constData(), size_t(latin1.size()));
    } else {
        AppendText(fBody, ContentText);
    }
    fBodyEncoded = true;
}

template <class TSink> void THTTPResponse::EmitHeaders(TSink& sink) const {
    if (!fConnectionHeader.isEmpty()) sink.Line("Connection", fConnectionHeader);
    if (!ContentType.isEmpty()) sink.Line("Content-Type", ContentType);
    if (ContentLength >= 0) sink.Line("Content-Length", ContentLength);
    if (!TransferEncoding.isEmpty()) sink.Line("Transfer-Encoding", TransferEncoding);
    if (Date != 0) {
        const THTTPDateNow& now = CurrentHTTPDate();
        if (Date == now.Value)
            sink.Line("Date", now.Text);
        else
            sink.Line("Date", DateTimeToHTTPDate(Date));
    }
    for (const auto& [name, value] : CustomHeaders.Items())
        sink.Line(name, value);
    if (!CustomHeaders.Has(u"Server") && !ServerName.isEmpty()) sink.Line("Server", ServerName);
    if (!Location.isEmpty()) sink.Line("Location", Location);
    if (LastModified != 0) sink.Line("Last-Modified", DateTimeToHTTPDate(LastModified));
    if (!WWWAuthenticate.isEmpty()) {
        for (const QString& challenge : WWWAuthenticate)
            sink.Line("WWW-Authenticate", challenge);
    } else if (!AuthRealm.isEmpty()) {
        sink.Line("WWW-Authenticate", QString(QStringLiteral("Basic realm=\"") + AuthRealm + u'"'));
    }
    for (const QString& challenge : ProxyAuthenticate)
        sink.Line("Proxy-Authenticate", challenge);
}

void THTTPResponse::SetHeaders() {
    RawHeaders.Clear();
    THeaderList sink{RawHeaders};
    EmitHeaders(sink);
}

void THTTPResponse::BuildHeader() {
    if (fHeaderHasBeenWritten) throw ETransferError(QStringLiteral("Header has already been written."));
    const bool hasContent = !ContentText.isEmpty() || bool(fContentStream);
    if (!AuthRealm.isEmpty()) {
        SetResponseNo(401);
        if (!hasContent) {
            ContentType = QStringLiteral("text/html; charset=utf-8");
            ContentText = QStringLiteral("<HTML><BODY><B>") + QString::number(fResponseNo) + u' ' +
                          fResponseText + QStringLiteral("</B></BODY></HTML>");
        }
    }
    if ((!ContentText.isEmpty() || fContentStream) && ContentType.isEmpty())
        ContentType =
            QStringLiteral("text/html; charset=") + (CharSet.isEmpty() ? QStringLiteral("utf-8") : CharSet);
    const bool identity = TransferEncoding.isEmpty() ||
                          TransferEncoding.compare(QLatin1String("identity"), Qt::CaseInsensitive) == 0;
    if (ContentLength < 0 && identity) {
        if (NoBodyAllowed()) {
            ContentLength = 0;
        } else if (!ContentText.isEmpty()) {
            EncodeContentText();
            ContentLength = int64_t(fBody.size());
        } else if (fContentStream) {
            ContentLength = fContentStream->Size();
        } else {
            // The status line's words, and nothing else: plain text, whatever was asked for.
            ContentType = QStringLiteral("text/plain; charset=utf-8");
            ContentText = QString::number(fResponseNo) + u' ' + fResponseText;
            // Without a length only the end of the connection tells the client where this body
            // ends; keeping the connection open would leave the client waiting for more.
            SetCloseConnection(true);
        }
    }
    if (Date == 0) Date = CurrentHTTPDate().Value;
    std::string& head = fHead;
    head.clear();
    head.append("HTTP/1.1 ", 9);
    AppendNumber(head, fResponseNo);
    head += ' ';
    AppendText(head, fResponseText);
    head.append("\r\n", 2);
    THeaderBytes sink{head};
    EmitHeaders(sink);
    for (const THTTPCookie& cookie : fCookies) {
        sink.Name("Set-Cookie");
        cookie.AppendText(head);
        head.append("\r\n", 2);
    }
    head.append("\r\n", 2);
    fHeaderHasBeenWritten = true;
}

void THTTPCookie::AppendText(std::string& out) const {
    ::AppendText(out, Name);
    out += '=';
    ::AppendText(out, Value);
    if (!Path.isEmpty()) {
        out.append("; Path=", 7);
        ::AppendText(out, Path);
    }
    if (Secure) out.append("; Secure", 8);
    if (HttpOnly) out.append("; HttpOnly", 10);
    if (!SameSite.isEmpty()) {
        out.append("; SameSite=", 11);
        ::AppendText(out, SameSite);
    }
}

void THTTPResponse::WriteHeader() {
    BuildHeader();
    // The content may still change before it is written.
    fBodyEncoded = false;
    fConnection->Write(fHead.data(), int64_t(fHead.size()));
    fHead.clear();
}

void THTTPResponse::WriteContent() {
    // The header, when it is still to be written, leaves in the same write as the body (or its
    // first part): one system call for the common answer.
    fHead.clear();
    if (!fHeaderHasBeenWritten) BuildHeader();
    const auto send = [&](const char* data, int64_t size) { WriteAfterHead(data, size); };
    if (!NoBodyAllowed()) {
        if (!ContentText.isEmpty()) {
            if (!fBodyEncoded) EncodeContentText();
            send(fBody.data(), int64_t(fBody.size()));
            fBodySize += int64_t(fBody.size());
        } else if (fContentStream) {
            fContentStream->SetPosition(0);
            const int64_t size =
                ContentLength >= 0 ? std::min(ContentLength, fContentStream->Size()) : fContentStream->Size();
            SendStream(*fContentStream.get(), size, send);
        }
    }
    if (!fHead.empty()) fConnection->Write(fHead.data(), int64_t(fHead.size()));
    fHead.clear();
    ContentText.clear();
    fBodyEncoded = false;
    ReleaseContentStream();
}

void THTTPResponse::WriteAfterHead(const char* data, int64_t size) {
    if (fHead.empty()) {
        fConnection->Write(data, size);
        return;
    }
    // A small body joins the header's bytes: the copy costs less than the list of two pieces.
    if (size <= JoinedBodyBytes) {
        fHead.append(data, size_t(size));
        fConnection->Write(fHead.data(), int64_t(fHead.size()));
        fHead.clear();
        return;
    }
    const TIOBuffer buffers[] = {{fHead.data(), int64_t(fHead.size())}, {data, size}};
    fConnection->WriteBuffers(buffers, 2);
    fHead.clear();
}

template <class TSend> void THTTPResponse::SendStream(TStream& stream, int64_t size, TSend& send) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const int64_t available = std::min(size, memory->Size() - memory->Position());
        send(static_cast<const char*>(memory->Memory()) + memory->Position(), available);
        memory->SetPosition(memory->Position() + available);
        fBodySize += available;
        return;
    }
    std::vector<char> chunk(size_t(std::min<int64_t>(std::max<int64_t>(size, 1), CopyChunk)));
    for (int64_t left = size; left > 0;) {
        const int64_t n = std::min(left, int64_t(chunk.size()));
        stream.ReadBuffer(chunk.data(), n);
        send(chunk.data(), n);
        left -= n;
    }
    fBodySize += size;
}

void THTTPResponse::NotFound() {
    SetResponseNo(404);
    ContentText.clear();
    ReleaseContentStream();
    ContentType.clear();
    ContentLength = 0;
}

bool THTTPResponse::HasServedAttachment() const {
    return fData && fData->Count() > 0 && fData->Get(0)->FileServe();
}

void THTTPResponse::WriteData() {
    TLargeData* first = fData && fData->Count() > 0 ? fData->Get(0) : nullptr;
    if (first && first->FileServe()) {
        const QString path = first->GetFilePath();
        const auto mimeOf = [&] {
            if (!first->FileMime().isEmpty()) return first->FileMime();
            return fMimeTable ? fMimeTable->GetMIMEType(first->FileExt()) : QString();
        };
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            const QString mime = mimeOf();
            if (!mime.isEmpty()) SetContentTypeKeepingCharSet(mime);
            // The page of an error answer is sent whole: a conditional 304 would hide the error.
            if (fResponseNo == 200)
                SmartServeFile(path);
            else
                ServeFile(path);
            return;
        }
        if (first->IsStreamCreated()) {
            const QString mime = mimeOf();
            if (!mime.isEmpty()) SetContentTypeKeepingCharSet(mime);
            first->Stream()->SetPosition(0);
            ServeStream(first->Stream());
            return;
        }
        // A file to be served that is not there: nothing of its name or place goes to the client;
        // an error answer keeps its status without the page.
        if (fResponseNo == 200) NotFound();
        return;
    }
    ContentLength = -1;
    ContentType = QStringLiteral("application/json; charset=utf-8");
    CharSet = QStringLiteral("utf-8");
    if (fBodyPrepared && fResponseNo == 200) {
        ContentText.clear();
        fBodySize = fContentStream ? fContentStream->Size() : 0;
        return;
    }
    if (fResponseNo == 200)
        ContentText =
            fRequest && fRequest->InternalFormat()
                ? TransferToInternalJSON(TID, QStringLiteral("results"), fResults.get(), fData.get())
                : TransferToPrettyJSON(TID, fResults.get(), fData.get());
    fBodySize = ContentText.size();
}

void THTTPResponse::SetPreparedBody(QByteArray body) {
    SetContentStream(new TMemoryStream(std::move(body)), true);
    fBodyPrepared = true;
}

bool THTTPResponse::CanWriteChunks() const {
    return fBeforeChunks && !fHeaderHasBeenWritten && !NoBodyAllowed() && fRequest &&
           fRequest->VersionMajor == 1 && fRequest->VersionMinor >= 1;
}

void THTTPResponse::WriteChunk(const char* data, int64_t size) {
    if (size <= 0) return;
    fHead.clear();
    if (!fChunksBegun) {
        if (!CanWriteChunks())
            throw ETransferError(QStringLiteral("This answer cannot be written in chunks."));
        fBeforeChunks();
        fChunksBegun = true;
        ContentLength = -1;
        TransferEncoding = QStringLiteral("chunked");
        BuildHeader();
    }
    char length[20];
    const auto end = std::to_chars(std::begin(length), std::end(length) - 2, size, 16).ptr;
    end[0] = '\r';
    end[1] = '\n';
    const TIOBuffer buffers[] = {{fHead.data(), int64_t(fHead.size())},
                                 {length, int64_t(end + 2 - length)},
                                 {data, size},
                                 {"\r\n", 2}};
    fConnection->WriteBuffers(fHead.empty() ? buffers + 1 : buffers, fHead.empty() ? 3 : 4);
    fHead.clear();
    fBodySize += size;
}

void THTTPResponse::EndChunks() {
    if (!fChunksBegun || fChunksEnded) return;
    fConnection->Write("0\r\n\r\n", 5);
    fChunksEnded = true;
}

void THTTPResponse::ServeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The client learns that the file failed, not where it lies.
        Log()->LogError(QStringLiteral("A file to be served cannot be opened"), fileName);
        throw EFOpenError(QStringLiteral("The file cannot be opened"));
    }
    if (ContentType.isEmpty() && fMimeTable)
        SetContentTypeKeepingCharSet(fMimeTable->GetFileMIMEType(fileName));
    ContentLength = file.size();
    WriteHeader();
    if (!NoBodyAllowed()) {
        fConnection->WriteFile(file, ContentLength);
        fBodySize += ContentLength;
    }
}

void THTTPResponse::ServeStream(TStream* stream) {
    const int64_t size = stream->Size() - stream->Position();
    ContentLength = stream->Size();
    BuildHeader();
    const auto send = [&](const char* data, int64_t size) { WriteAfterHead(data, size); };
    if (!NoBodyAllowed()) SendStream(*stream, size, send);
    if (!fHead.empty()) fConnection->Write(fHead.data(), int64_t(fHead.size()));
    fHead.clear();
}

void THTTPResponse::SmartServeFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) {
        NotFound();
        return;
    }
    const TDateTime fileTime = QDateTimeToDateTime(info.lastModified().toUTC());
    const TDateTime since =
        fRequest ? HTTPDateToDateTime(fRequest->RawHeaders.Values("If-Modified-Since")) : 0;
    if (since != 0 && std::abs(since - fileTime) * 86400.0 < 2.0) {
        SetResponseNo(304);
        return;
    }
    Date = NowUTC();
    LastModified = fileTime;
    ServeFile(fileName);
}

#include "moc_Socket.Request.cpp"
