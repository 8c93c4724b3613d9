// What the request families of the connection share besides their parameters (read through
// RequestValues of Server.SocketConnection.Requests.h).
#include "server/frontend/Server.SocketConnection.Support.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QFile>

#include <cstring>

// Builds the parts of an answer that several request families need: table attachments, the login
// page, escaped text and the error text for a caller. A table goes out either whole through
// AttachTable or batch by batch through a writer that TTableAnswerWriter::For picks from the
// request, the response and the format. A writer is driven in a fixed order: Begin with the table,
// Rows for batches, then Finish, which completes the answer. The binary writer touches the
// response only in Finish, while the HTTP writer may already have sent chunks by then.
void AttachTable(IResponse* AResponse, IData* ATable, TDataSerializationFormat AFormat, bool AEncoded) {
    auto* stream = new TMemoryStream();
    AResponse->GetData()->Add(stream, AEncoded, true);
    if (ATable) ATable->SaveToStream(*stream, AFormat);
    stream->SetPosition(0);
}

// The text is copied in a single pass, so the ampersand of an entity just written is never escaped
// again, as it would be by replacing one character after another over the whole text.
QString HTMLEscaped(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            result += QStringLiteral("&amp;");
            break;
        case u'<':
            result += QStringLiteral("&lt;");
            break;
        case u'>':
            result += QStringLiteral("&gt;");
            break;
        case u'"':
            result += QStringLiteral("&quot;");
            break;
        case u'\'':
            result += QStringLiteral("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

bool AttachLoginPage(IResponse* AResponse, const QString& AURL) {
    const QString pageFile = Environment().fAppDir + QStringLiteral("login.html");
    QFile file(pageFile);
    // A missing page is a normal case that the caller handles. A page that exists but cannot be
    // opened is an error and throws.
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EServerError(Format("Cannot open file \"%s\". %s", pageFile, file.errorString()));
    QString page = QString::fromUtf8(file.readAll());
    // A byte order mark that survives the decoding would stand before the first character of the
    // page, so it is dropped.
    if (page.startsWith(QChar(0xFEFF))) page.remove(0, 1);
    page.replace(QStringLiteral("{URL}"), HTMLEscaped(AURL));
    AResponse->GetData()->Add(new TMemoryStream(page.toUtf8()), false, true, QString(),
                              QStringLiteral(".html"), QString(), true);
    // The headers exist only on an HTTP response. The character set has to match the UTF-8 bytes
    // attached above.
    if (auto* http = dynamic_cast<THTTPResponse*>(AResponse)) {
        http->CustomHeaders.Add(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
        http->CharSet = QStringLiteral("utf-8");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TTableAnswerWriter, TBinaryTableWriter

std::unique_ptr<TTableAnswerWriter> TTableAnswerWriter::For(IRequest* ARequest, IResponse* AResponse,
                                                            TDataSerializationFormat AFormat, bool AEncoded) {
    // The HTTP writer gets the first chance, and it declines everything but chunkable JSON. A null
    // response fails its casts and is then caught by the test below, so the caller gets null and
    // has to answer without a writer.
    if (std::unique_ptr<THTTPTableWriter> http = THTTPTableWriter::For(ARequest, AResponse, AFormat)) return http;
    if (AFormat != dsfBinary || !AResponse) return nullptr;
    return std::make_unique<TBinaryTableWriter>(*AResponse, AEncoded);
}

TBinaryTableWriter::TBinaryTableWriter(IResponse& AResponse, bool AEncoded)
    : fResponse(AResponse), fEncoded(AEncoded) {}

// Members are destroyed in reverse order of declaration, so fWriter goes before fStream, on which
// it was built. If Finish was never called, the bytes written so far are freed here.
TBinaryTableWriter::~TBinaryTableWriter() = default;

namespace {
TData& BinaryTable(IData& ATable) {
    auto* table = dynamic_cast<TData*>(&ATable);
    if (!table) throw EServerError(QStringLiteral("A read's rows are not held in a data table"));
    return *table;
}
} // namespace

// Has to run before Rows and Finish, which both use fWriter without a test.
void TBinaryTableWriter::Begin(IData& ATable) {
    fBegun = true;
    fStream = std::make_unique<TMemoryStream>();
    fWriter = std::make_unique<TData::TBinaryWriter>(*fStream, BinaryTable(ATable));
}

void TBinaryTableWriter::Rows(IData& ABatch) {
    fWriter->Rows(BinaryTable(ABatch));
}

// The writer is finished and destroyed while its stream still exists. Only then is the stream
// rewound and released to the response, which owns it from there on.
void TBinaryTableWriter::Finish() {
    fWriter->Finish();
    fWriter.reset();
    fStream->SetPosition(0);
    fResponse.GetData()->Add(fStream.release(), fEncoded, true);
}

// ---------------------------------------------------------------------------------------------
// THTTPTableWriter

namespace {
constexpr char SRecordsEnd[] = "]}";
// Counts the two characters without the terminating zero, which sizeof would include.
constexpr qsizetype RecordsEndSize = 2;
} // namespace

std::unique_ptr<THTTPTableWriter> THTTPTableWriter::For(IRequest* ARequest, IResponse* AResponse,
                                                        TDataSerializationFormat AFormat) {
    auto* response = dynamic_cast<THTTPResponse*>(AResponse);
    auto* request = dynamic_cast<THTTPRequest*>(ARequest);
    if (!response || !request || AFormat != dsfJson || request->InternalFormat() ||
        response->IsDataStored() || !response->CanWriteChunks())
        return nullptr;
    return std::make_unique<THTTPTableWriter>(*response, request->GetTransactionID());
}

THTTPTableWriter::THTTPTableWriter(THTTPResponse& AResponse, int64_t ATransactionID)
    : fResponse(AResponse), fTransactionID(ATransactionID) {}

// Cuts the records out of a batch's text by length: with a prefix of 40 bytes and a text of 100,
// they are the 58 bytes from offset 40. The pointer leads into fBatch and holds only until fBatch
// is next cleared or written.
std::pair<const char*, qsizetype> THTTPTableWriter::RecordsText(IData& ATable) {
    fBatch.Clear();
    ATable.SaveToStream(fBatch, dsfJson);
    const char* text = fBatch.Memory();
    const qsizetype size = qsizetype(fBatch.Size());
    const qsizetype prefix = fPrefix.size();
    // The size is tested first, so that neither comparison reads outside the text.
    if (size < prefix + RecordsEndSize || std::memcmp(text, fPrefix.constData(), size_t(prefix)) != 0 ||
        std::memcmp(text + size - RecordsEndSize, SRecordsEnd, RecordsEndSize) != 0)
        throw EServerError(QStringLiteral("A table's text does not end with its records"));
    return {text + prefix, size - prefix - RecordsEndSize};
}

void THTTPTableWriter::Begin(IData& ATable) {
    fBegun = true;
    fBuffer = TransferToPrettyJSONHead(fTransactionID, fResponse.GetResults()).toUtf8();
    // Half as much again as the flush limit, 393216 bytes, leaves room for a batch that runs over
    // the limit before Flush empties the buffer.
    fBuffer.reserve(FlushBytes + FlushBytes / 2);
    // The text of the table without rows ends with its empty record list.
    fBatch.Clear();
    ATable.SaveToStream(fBatch, dsfJson);
    const qsizetype size = qsizetype(fBatch.Size());
    if (size < 3 || std::memcmp(fBatch.Memory() + size - 3, "[]}", 3) != 0)
        throw EServerError(QStringLiteral("A table's text does not end with its records"));
    // Dropping the last two of the closing three characters leaves the prefix ending in the
    // opening bracket of the list, so records can follow directly.
    fPrefix = QByteArray(fBatch.Memory(), size - RecordsEndSize);
    fBuffer += fPrefix;
}

void THTTPTableWriter::Rows(IData& ABatch) {
    // An empty batch must not reach the comma below, which would then stand with no record after
    // it.
    if (ABatch.GetRecordsCount() == 0) return;
    const auto [records, size] = RecordsText(ABatch);
    if (fAnyRows) fBuffer += ',';
    fBuffer.append(records, size);
    fAnyRows = true;
    // The limit is tested after the whole batch is added, so a chunk can be larger than
    // FlushBytes.
    if (fBuffer.size() >= FlushBytes) Flush();
}

void THTTPTableWriter::Flush() {
    fResponse.WriteChunk(fBuffer.constData(), fBuffer.size());
    fBuffer.resize(0);
}

void THTTPTableWriter::Finish() {
    fBuffer += SRecordsEnd;
    fBuffer += PrettyJSONTail;
    // As long as no chunk has gone out, the answer can still be sent as one body. Otherwise the
    // buffer holds at least the closing text added above, so the last chunk is never empty.
    if (!fResponse.ChunksBegun()) {
        fResponse.SetPreparedBody(std::move(fBuffer));
        return;
    }
    Flush();
    fResponse.EndChunks();
}

QString CallerErrorText(const std::exception& AError) {
    QString text = RequestErrorText(AError);
    for (const char* statement : {"Error executing SQL: ", "Error executing DDL: ", "Error executing PROCEDURE: "}) {
        const qsizetype at = text.indexOf(QLatin1String(statement));
        if (at < 0) continue;
        // The statement stays in the server's log. The database's reason follows the last line
        // break the server put after it (a statement may hold line breaks of its own, the reasons
        // of the drivers hold none of that form), so no part of the statement reaches the caller.
        const qsizetype end = text.lastIndexOf(QLatin1String("\r\n"));
        // For "App: Error executing SQL: SELECT 1", a line break and "no table", the caller gets
        // "App: The database refused the request: no table". Without a line break, end is -1, the
        // reason stays empty and the general sentence below is used.
        const QString reason = end > at ? text.mid(end + 2).trimmed() : QString();
        if (!reason.isEmpty()) return text.left(at) + QStringLiteral("The database refused the request: ") + reason;
        return text.left(at) + QStringLiteral("The database refused the request; the server's log holds the "
                                              "statement and the database's reason.");
    }
    return text;
}
