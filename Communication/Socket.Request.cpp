#include "Socket.Request.h"

#include "Common.Environment.h"
#include "Common.Log.h"
#include "Common.Utils.h"
#include "Socket.Connection.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

const bool TransferErrorRegistered = (EBaseError::RegisterException<ETransferError>(), true);

// The options of the values in both JSON renderings.
constexpr TSerializationOptions RenderingOptions =
    soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON | soSimpleVariant;

// Streams that are not in memory are copied through a buffer of this size.
constexpr int64_t CopyChunk = 65536;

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

void EncodeLength(int64_t length, unsigned char (&header)[4]) {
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

struct TMappingTables {
    std::vector<TRequestMapping> Rows;
    TDictionary<int32_t, QString> SocketPathByID;
    TDictionary<QString, int32_t> SocketIDByPath;
    TDictionary<int32_t, const TRequestMapping*> HTTPRowByID;
    TDictionary<QString, const TRequestMapping*> HTTPRowByPath;
    // The wildcard rows in table order, each with its prefix: the path without the "*".
    std::vector<std::pair<const TRequestMapping*, QString>> Wildcards;

    void Clear() {
        SocketPathByID.Clear();
        SocketIDByPath.Clear();
        HTTPRowByID.Clear();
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
        t.SocketPathByID.Add(row.ID, row.Name);
        t.SocketIDByPath.Add(row.Name, row.ID);
        t.HTTPRowByID.Add(row.ID, &row);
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

bool TRequestMappings::TrySocketRequestPath(int32_t id, QString& path) {
    return Tables().SocketPathByID.TryGetValue(id, path);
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
    return Tables().HTTPRowByID.TryGetValue(id, row) ? row : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TLargeData

TLargeData::TLargeData(TCollection* collection) : TYRCollectionItem(collection) {}

TLargeData::~TLargeData() {
    FreeStream();
}

void TLargeData::FreeStream() {
    if (fStreamDelete) delete fStream;
    fStream = nullptr;
    fStreamDelete = false;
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
        fStream = new TBufferedFileStream(fFilePath, fmCreate | fmShareDenyNone);
    } else {
        fStream = new TBufferedFileStream(fFilePath, fmOpenRead | fmShareDenyNone);
    }
    fStreamDelete = true;
    return fStream;
}

TStream* TLargeData::GetStream() {
    if (fStream) return fStream;
    if (fStreamType == QLatin1String("file")) return CreateFileStream();
    const bool memory = fStreamType == QLatin1String("memory");
    if (!memory && !fStreamType.isEmpty()) return nullptr;
    if (!memory && fSize > SwitchSize) return CreateFileStream();
    fStream = new TMemoryStream();
    fStreamDelete = true;
    if (memory) fFileDelete = false;
    return fStream;
}

void TLargeData::SetStream(TStream* value) {
    FreeStream();
    fStream = value;
}

TStream* TLargeData::DetachStream() {
    fStreamDelete = false;
    return std::exchange(fStream, nullptr);
}

void TLargeData::CloseStream() {
    delete fStream;
    fStream = nullptr;
    fStreamDelete = false;
}

QString TLargeData::GetFilePath() const {
    if (fStreamType == QLatin1String("file") || (fStreamType.isEmpty() && fSize > SwitchSize))
        return fFilePath;
    return QString();
}

TStream* TLargeData::GetInlineStream() {
    return StoresStream() ? GetStream() : fStream;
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
    if (memory) {
        memory->SetSize(payloadSize);
        connection.ReadBuffer(memory->MemoryForWrite(), payloadSize);
    } else {
        std::vector<char> chunk(size_t(std::min<int64_t>(payloadSize, CopyChunk)));
        for (int64_t left = payloadSize; left > 0;) {
            const int64_t n = std::min(left, int64_t(chunk.size()));
            connection.ReadBuffer(chunk.data(), n);
            stream->WriteBuffer(chunk.data(), n);
            left -= n;
        }
    }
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
    TMemoryStream buffer;
    ObjectToStream(this, buffer, SerializeWriteOptions);
    if (fDiagnostics) {
        buffer.SetPosition(0);
        fDiagnostics->OnSend(buffer, DiagnosticsName(), DiagnosticsText());
    }
    WriteFrame(*fConnection, buffer.Memory(), buffer.Size());
    fSize = buffer.Size();
    if (!fData) return;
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
    buffer.SetSize(length);
    connection.ReadBuffer(buffer.MemoryForWrite(), length);
    fSize = length;
    StreamToObject(buffer, this, SerializeReadOptions);
    if (fData)
        for (TLargeData* entry : *fData) {
            entry->ReceiveFrame(connection, ReadFrameLength(connection, limits.MaxFrame));
            fSize += entry->GetSize();
        }
    if (fDiagnostics) {
        buffer.SetPosition(0);
        fDiagnostics->OnReceive(buffer, DiagnosticsName(), DiagnosticsText());
    }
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

QString TransferToPrettyJSON(int64_t ATransactionID, TParameters* AParams, TLargeDataList* AData) {
    if (ATransactionID != 0 && AParams)
        AParams->Add(QStringLiteral("transactionId"), TVariant(ATransactionID));
    QStringList members;
    if (AParams)
        for (int32_t i = 0; i < AParams->Count(); ++i) {
            const TParameter* param = AParams->Parameter(i);
            members << QStringLiteral("  ") + JSONString(param->GetName()) + QStringLiteral(": ") +
                           VariantToString(param->GetValue(), RenderingOptions);
        }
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
    return QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}
