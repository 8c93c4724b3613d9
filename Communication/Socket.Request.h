// The transfer objects of the socket protocol: one request and one response, the attached streams
// that travel with them, their framing on a TCP connection, the two JSON renderings of a parameter
// list with its attachments, the process-wide table of request paths, and the HTTP request and
// response that the HTTP front end hands to the same request processing.
//
// Framing: every object and every attached stream is one frame, a 4-byte signed length in network
// byte order and that many payload bytes. A request is the frame of its JSON followed by one frame
// per attachment, in the order of its "data" list; a response has the same shape.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TTCPConnection;
class TMemoryStream;

// The error of the transfer layer; transported error data naming it is raised again as this class.
QV_BASE_ERROR(ETransferError, EBaseError)

inline constexpr const char* SUnrecognizedSocketRequest = "Unrecoginzed TSocketRequest.Request";
inline constexpr const char* SUnrecognizedHTTPRequest = "Unrecoginzed THTTPRequest.Request";

// Writes the reason to the log, closes the connection and leaves the raising to the caller: what
// the frame reader and the opening do with a peer that breaks the protocol.
void CloseOnProtocolError(TTCPConnection& connection, const QString& message);

// ---------------------------------------------------------------------------------------------
// Request paths

enum TRequestMappingOption : uint8_t { rmoDecodeBodyToParams };

class TRequestMappingOptions {
public:
    constexpr TRequestMappingOptions() = default;
    constexpr TRequestMappingOptions(std::initializer_list<TRequestMappingOption> options) {
        for (const TRequestMappingOption option : options)
            fBits |= uint8_t(1u << option);
    }
    constexpr bool Contains(TRequestMappingOption option) const { return (fBits >> option) & 1; }

private:
    uint8_t fBits = 0;
};

// One row of the table: the request id, its path ("/record/read"; a path ending in "/*" is a
// wildcard row of the HTTP front end) and its options.
struct TRequestMapping {
    int32_t ID = 0;
    QString Name;
    TRequestMappingOptions Options;
};

// The table is filled once, before the first request is built or read, and only read afterwards;
// readers take no lock.
class TRequestMappings {
public:
    TRequestMappings() = delete;

    // Builds the lookups row by row. A duplicate id or path raises EListError "Duplicates not
    // allowed", leaving the table incomplete: the program must not serve then.
    static void InitMappings(const std::vector<TRequestMapping>& mappings);
    static void ClearMappings();

    // Socket protocol: exact, case-sensitive paths. -1 for a path the table lacks.
    static int32_t SocketRequestID(const QString& path);
    // The same for a path given as its UTF-8 bytes.
    static int32_t SocketRequestIDOfUTF8(std::string_view APath);
    // False when the id is not in the table.
    static bool TrySocketRequestPath(int32_t id, QString& path);
    // The same path without a copy, null when the id is not in the table; it lives as long as the
    // table.
    static const QString* SocketRequestPath(int32_t id);

    // HTTP: the exact path first; otherwise the longest wildcard row whose prefix (its path without
    // the "*") starts the path, compared without regard to case, and the query is the rest of the
    // path after that prefix. -1 (and no query, no decoding) when nothing matches.
    static int32_t HTTPRequestID(const QString& path, bool& decodeBodyToParams, QString& query);
    // The row of an id; nullptr when the id is not in the table.
    static const TRequestMapping* HTTPRequestRow(int32_t id);
};

// ---------------------------------------------------------------------------------------------
// Diagnostics

// The optional hook through which a session watches what it sends and receives is
// ISessionDiagnostics of the data model's interfaces.

// ---------------------------------------------------------------------------------------------
// Attachments

class TLargeDataList;

// One attached stream. Its stream comes into being on first use, by its type: "memory", "file"
// (a new temporary file unless a path is set), empty (memory up to SwitchSize bytes, else a file)
// or "none" (no stream at all).
class TLargeData : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TLargeData)
    Q_CLASSINFO("QV:Stored:type", "IsTypeStored")
    Q_CLASSINFO("QV:Stored:data", "IsDataStored")
    Q_PROPERTY(QString type READ GetStreamType WRITE SetStreamType)
    Q_PROPERTY(int size READ GetSize WRITE SetSize)
    Q_PROPERTY(TStream* data READ GetInlineStream)
    Q_PROPERTY(bool encoded READ GetEncoded WRITE SetEncoded)
public:
    static constexpr int32_t SwitchSize = 262144;

    explicit TLargeData(TCollection* collection);
    ~TLargeData() override;

    const QString& GetStreamType() const noexcept { return fStreamType; }
    void SetStreamType(const QString& value) { fStreamType = value; }
    // The size of the stream when there is one, else the stored size.
    int32_t GetSize() const;
    void SetSize(int32_t value) { fSize = value; }
    bool GetEncoded() const noexcept { return fEncoded; }
    void SetEncoded(bool value) noexcept { fEncoded = value; }

    // The stream, created on first use; nullptr for the type "none" and other unknown types.
    TStream* GetStream();
    // Frees an owned stream (and its marked file), then uses the given one without owning it.
    void SetStream(TStream* value);
    // Hands the stream to the caller, who owns it from then on.
    TStream* DetachStream();
    // Frees the stream whatever the stream-delete flag says.
    void CloseStream();
    bool IsStreamCreated() const noexcept { return bool(fStream); }
    // The path when the entry is, or will be, backed by a file; empty otherwise.
    QString GetFilePath() const;

    bool StreamDelete() const noexcept { return fStream.owns(); }
    void SetStreamDelete(bool value) { fStream.set_owns(value); }
    TStream* Stream() const noexcept { return fStream.get(); }
    const QString& FilePath() const noexcept { return fFilePath; }
    void SetFilePath(const QString& value) { fFilePath = value; }
    bool FileDelete() const noexcept { return fFileDelete; }
    void SetFileDelete(bool value) noexcept { fFileDelete = value; }
    bool FileServe() const noexcept { return fFileServe; }
    void SetFileServe(bool value) noexcept { fFileServe = value; }
    const QString& FileExt() const noexcept { return fFileExt; }
    void SetFileExt(const QString& value) { fFileExt = value; }
    const QString& FileMime() const noexcept { return fFileMime; }
    void SetFileMime(const QString& value) { fFileMime = value; }

    Q_INVOKABLE bool IsTypeStored() const;
    Q_INVOKABLE bool IsDataStored() const;

    // Receives one frame of payloadSize bytes into the entry's stream, which is chosen by the type
    // and by that size: a peer's declared size does not decide where the bytes go.
    void ReceiveFrame(TTCPConnection& connection, int32_t payloadSize);

private:
    // The stream of the "data" member: only lists that carry contents inline read or write it.
    TStream* GetInlineStream();
    TStream* CreateFileStream();
    void FreeStream();
    bool StoresStream() const;

    QString fStreamType;
    TMaybeOwned<TStream> fStream;
    int32_t fSize = 0;
    QString fFilePath;
    bool fFileDelete = false;
    bool fFileServe = false;
    QString fFileExt;
    QString fFileMime;
    bool fEncoded = false;
};

// The attachments of one transfer object. StoreStream is fixed at creation: false for the socket
// protocol (contents travel as frames after the object; "type" is written, "data" is not), true
// for the HTTP objects (contents travel inline as "data"; "type" is not written).
class TLargeDataList : public TYRCollection<TLargeData> {
public:
    explicit TLargeDataList(bool AStoreStream, TObject* parent = nullptr)
        : TYRCollection(parent), fStoreStream(AStoreStream) {}

    bool StoreStream() const noexcept { return fStoreStream; }

    using TYRCollection::Add;
    // Appends an entry of that type with the stream (owned when AutoDelete), or else with the
    // file (type "file"; deleted with the entry when AutoDelete), or else empty.
    TLargeData* Add(TStream* AStream, bool AEncoded, bool AutoDelete, const QString& AFileName = QString(),
                    const QString& AFileExt = QString(), const QString& AFileMime = QString(),
                    bool AFileServe = false, const QString& AStreamType = QString());
    // An empty entry.
    TLargeData* Add(bool AEncoded, const QString& AStreamType);
    // The entry at the position; a position past the end appends empty entries up to it.
    TLargeData* Get(int32_t index);
    void Set(int32_t index, TLargeData* item) { TYRCollection::Set(index, item); }
    // The sum of the entries' sizes.
    int32_t Size() const;

private:
    bool fStoreStream;
};

// ---------------------------------------------------------------------------------------------
// Requests and responses as the request processing sees them

class IRequest {
public:
    virtual int64_t GetTransactionID() = 0;
    virtual int32_t GetRequestID() = 0;
    virtual TParameters* GetParams() = 0;
    virtual TLargeDataList* GetData() = 0;
    virtual int32_t GetSize() = 0;

protected:
    ~IRequest() = default;
};

class IResponse {
public:
    virtual int64_t GetTransactionID() = 0;
    virtual TParameters* GetResults() = 0;
    virtual TLargeDataList* GetData() = 0;
    virtual int32_t GetSize() = 0;

protected:
    ~IResponse() = default;
};

// ---------------------------------------------------------------------------------------------
// Transfer objects

// A growable text buffer, which a message's text is written into; each thread keeps one for the
// messages it sends (Socket.WireJSON).
class TWireText {
public:
    char* Reserve(size_t n) {
        if (fLen + n > fCap) [[unlikely]]
            Grow(n);
        return fData.get() + fLen;
    }
    void Commit(size_t n) noexcept { fLen += n; }
    void Append(char c) {
        *Reserve(1) = c;
        ++fLen;
    }
    void Append(const char* text, size_t n) {
        std::memcpy(Reserve(n), text, n);
        fLen += n;
    }
    const char* Data() const noexcept { return fData.get(); }
    char* MutableData() noexcept { return fData.get(); }
    size_t Size() const noexcept { return fLen; }
    // Empty again; a buffer that a large message grew is let go.
    void Clear() noexcept;

private:
    void Grow(size_t n);

    static constexpr size_t KeepBytes = 1 << 20;
    std::unique_ptr<char[]> fData;
    size_t fLen = 0;
    size_t fCap = 0;
};

// The calling thread's buffer, empty.
TWireText& ThreadWireText();

class TTransferBase : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TTransferBase)
public:
    TTransferBase(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics = nullptr);
    ~TTransferBase() override;

    // Writes the object's frame and one frame per attachment; Size becomes the bytes written
    // (prefixes not counted).
    virtual void Send();
    // Reads one object and its attachments, waiting at most TimeOut milliseconds for each read
    // (the setting stays on the connection). A length outside the connection's frame limits,
    // JSON that does not read as this object, or any failure once the message has begun closes
    // the connection and raises. A time-out before the first byte leaves the connection open.
    virtual void Receive(int32_t TimeOut);

    int64_t GetTransactionID() const noexcept { return fTID; }
    void SetServerTime() { fTime = NowUTC(); }
    // The attachments, created on first use.
    TLargeDataList* GetData();
    // Whether "data" is written: only when the list exists.
    Q_INVOKABLE bool IsDataStored() const { return fData != nullptr; }
    int32_t GetSize() const noexcept { return int32_t(fSize); }

    int64_t TID() const noexcept { return fTID; }
    void SetTID(int64_t value) noexcept { fTID = value; }
    int64_t CID() const noexcept { return fCID; }
    void SetCID(int64_t value) noexcept { fCID = value; }
    int64_t SID() const noexcept { return fSID; }
    void SetSID(int64_t value) noexcept { fSID = value; }
    const QString& App() const noexcept { return fApp; }
    void SetApp(const QString& value) { fApp = value; }
    double Time() const noexcept { return fTime; }
    void SetTime(double value) noexcept { fTime = value; }
    TTCPConnection* Connection() const noexcept { return fConnection; }
    // A client that connects anew sends the same object on the new connection.
    void SetConnection(TTCPConnection* AConnection) noexcept { fConnection = AConnection; }

protected:
    // The object's text written or read straight, without the property driver, for the shapes
    // that nearly every message has: plain members, lists of parameters with plain values and
    // attachment entries. False when the object or the text holds anything else; a read that
    // returns false has left the object as it was, and the driver then writes or reads it.
    virtual bool WriteWireText(TWireText& out);
    virtual bool ReadWireText(const char* data, size_t size);
    // The name that the diagnostics hook hears: the request path, or "response".
    virtual QString DiagnosticsName() = 0;
    // The parameters or results.
    virtual TParameters* Values() = 0;

    TTCPConnection* fConnection;
    std::unique_ptr<TLargeDataList> fData;
    int64_t fSize = 0;
    double fTime = 0;
    QString fApp;
    int64_t fTID = 0;
    int64_t fCID = 0;
    int64_t fSID = 0;
    TRef<ISessionDiagnostics> fDiagnostics;

private:
    void ReceiveMessage();
    QString DiagnosticsText();
    // Hands the serialized object to the monitor, secrets masked.
    void NotifyDiagnostics(TMemoryStream& ABuffer, bool ASending);
};

class TSocketRequest : public TTransferBase, public IRequest {
    Q_GADGET
    QV_OBJECT(TSocketRequest)
    Q_PROPERTY(double time READ Time WRITE SetTime)
    Q_PROPERTY(qint64 tid READ TID WRITE SetTID)
    Q_PROPERTY(qint64 cid READ CID WRITE SetCID)
    Q_PROPERTY(qint64 sid READ SID WRITE SetSID)
    Q_PROPERTY(QString app READ App WRITE SetApp)
    Q_PROPERTY(QString request READ GetRequest WRITE SetRequest)
    Q_PROPERTY(TParameters* params READ GetParams)
    Q_PROPERTY(TLargeDataList* data READ GetData)
    Q_CLASSINFO("QV:Stored:data", "IsDataStored")
public:
    TSocketRequest(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics = nullptr);

    void AddParam(const QString& name, const TVariant& value, bool AsBinary = false);
    void AddParam(const QString& name, TStream* stream);
    void Clear() { fParams->Clear(); }
    bool IsEmpty() const noexcept { return fRID == 0; }
    // The path of the request id; raises "Unrecoginzed TSocketRequest.Request" when the table
    // lacks it.
    QString GetRequest() const;
    // Sets the id of the path, -1 when the table lacks it.
    void SetRequest(const QString& value);
    int32_t rid() const noexcept { return fRID; }
    void SetRid(int32_t value) noexcept { fRID = value; }

    int64_t GetTransactionID() override { return fTID; }
    int32_t GetRequestID() override { return fRID; }
    TParameters* GetParams() override { return fParams.get(); }
    TLargeDataList* GetData() override { return TTransferBase::GetData(); }
    int32_t GetSize() override { return TTransferBase::GetSize(); }

protected:
    bool WriteWireText(TWireText& out) override;
    bool ReadWireText(const char* data, size_t size) override;
    QString DiagnosticsName() override { return GetRequest(); }
    TParameters* Values() override { return fParams.get(); }

private:
    int32_t fRID = 0;
    TRef<TParameters> fParams;
};

class TSocketResponse : public TTransferBase, public IResponse {
    Q_GADGET
    QV_OBJECT(TSocketResponse)
    Q_PROPERTY(qint64 tid READ TID WRITE SetTID)
    Q_PROPERTY(qint64 cid READ CID WRITE SetCID)
    Q_PROPERTY(qint64 sid READ SID WRITE SetSID)
    Q_PROPERTY(QString app READ App WRITE SetApp)
    Q_PROPERTY(double time READ Time WRITE SetTime)
    Q_PROPERTY(TParameters* results READ GetResults)
    Q_PROPERTY(TLargeDataList* data READ GetData)
    Q_CLASSINFO("QV:Stored:data", "IsDataStored")
public:
    TSocketResponse(TTCPConnection* AConnection, ISessionDiagnostics* ADiagnostics = nullptr);

    // Never as a byte array.
    void AddResult(const QString& name, const TVariant& value);
    void AddResult(const QString& name, TStream* stream);
    bool IsEmpty() const { return fResults->Count() == 0; }
    // Unassigned when missing.
    TVariant Result(const QString& name) const;
    TVariant Result(const QString& name, const TVariant& default_) const;

    int64_t GetTransactionID() override { return fTID; }
    TParameters* GetResults() override { return fResults.get(); }
    TLargeDataList* GetData() override { return TTransferBase::GetData(); }
    int32_t GetSize() override { return TTransferBase::GetSize(); }

protected:
    bool WriteWireText(TWireText& out) override;
    bool ReadWireText(const char* data, size_t size) override;
    QString DiagnosticsName() override { return QStringLiteral("response"); }
    TParameters* Values() override { return fResults.get(); }

private:
    TRef<TParameters> fResults;
};

// ---------------------------------------------------------------------------------------------
// JSON renderings of a parameter list with its attachments

// The object of "transactionId" (when not 0), "time" (now, UTC, ISO 8601 with milliseconds and
// "Z") and the named member holding the list's JSON array, to which the attachments are appended
// as one {"name": "data", "value": ...} element of Base64 texts.
QString TransferToInternalJSON(int64_t ATransactionID, const QString& AMemberName, TParameters* AParams,
                               TLargeDataList* AData);
// The readable object: one line per parameter (with "transactionId" set in the list itself when
// not 0), then "data" with the attachments: Base64 texts for encoded ones, the bytes as they are
// for the others (they are JSON texts).
QString TransferToPrettyJSON(int64_t ATransactionID, TParameters* AParams, TLargeDataList* AData);
// The indented rendering up to where the text of a single attachment goes ("  \"data\": "), for an
// answer written while its one attachment is made; the attachment's text and PrettyJSONTail follow.
QString TransferToPrettyJSONHead(int64_t ATransactionID, TParameters* AParams);
inline constexpr char PrettyJSONTail[] = "\n}";

// ---------------------------------------------------------------------------------------------
// HTTP: the header lines, cookies and the MIME table

// The header lines of an HTTP message in their order; names are found without regard to case.
class THTTPHeaders {
public:
    void Add(const QString& name, const QString& value) { fItems.append({name, value}); }
    void Add(QString&& name, QString&& value) { fItems.append({std::move(name), std::move(value)}); }
    void Reserve(qsizetype count) { fItems.reserve(count); }
    // The first line of that name replaced, or a new line appended.
    void Set(const QString& name, const QString& value);
    // The value of the first line of that name; empty when there is none.
    QString Values(QStringView name) const;
    bool Has(QStringView name) const;
    QStringList AllValues(QStringView name) const;
    void Remove(QStringView name);
    int32_t Count() const noexcept { return int32_t(fItems.size()); }
    const QList<std::pair<QString, QString>>& Items() const noexcept { return fItems; }
    void Clear() { fItems.clear(); }

private:
    QList<std::pair<QString, QString>> fItems;
};

// The header lines of a request as they came: names and values are bytes in one buffer, which a
// kept connection's request keeps from one request to the next, and a value becomes text only when
// it is asked for as text. Names are found without regard to case.
class THTTPRequestHeaders {
public:
    void Add(std::string_view name, std::string_view value);
    // A line given as text, kept as its UTF-8.
    void Add(const QString& name, const QString& value);
    int32_t Count() const noexcept { return int32_t(fLines.size()); }
    std::string_view NameBytes(int32_t index) const noexcept {
        return {fBytes.data() + fLines[size_t(index)].Name, fLines[size_t(index)].NameSize};
    }
    std::string_view ValueBytes(int32_t index) const noexcept {
        return {fBytes.data() + fLines[size_t(index)].Value, fLines[size_t(index)].ValueSize};
    }
    QString Name(int32_t index) const;
    QString Value(int32_t index) const;
    // The first line of that name: its index, or -1 when there is none.
    int32_t Find(std::string_view name) const noexcept;
    bool Has(std::string_view name) const noexcept { return Find(name) >= 0; }
    // The value of the first line of that name; empty when there is none.
    std::string_view Bytes(std::string_view name) const noexcept;
    QString Values(std::string_view name) const;
    // No lines; the buffer stays unless a large header grew it.
    void Clear() noexcept;

private:
    struct TLine {
        uint32_t Name;
        uint32_t NameSize;
        uint32_t Value;
        uint32_t ValueSize;
    };
    static constexpr size_t KeepBytes = 65536;
    std::string fBytes;
    std::vector<TLine> fLines;
};

// Whether two ASCII names are the same without regard to case.
bool SameNameAnyCase(std::string_view a, std::string_view b) noexcept;
// The value of 1 to 18 decimal digits and nothing else; false (value untouched) for any other text.
bool ReadDigits(std::string_view text, int64_t& value) noexcept;

struct THTTPCookie {
    QString Name;
    QString Value;
    QString Path;
    QString SameSite;
    bool HttpOnly = false;
    bool Secure = false;

    // The text of a "Set-Cookie" line, appended as UTF-8.
    void AppendText(std::string& out) const;
};

// File extensions to MIME types, from the system's "/etc/mime.types" with a few types of the web's
// own added where the system has none; read once and then only read.
class TMimeTable {
public:
    TMimeTable();
    explicit TMimeTable(const QString& mimeTypesFile);

    // The type of an extension (with or without its "."), in any case; empty when unknown.
    QString GetMIMEType(const QString& extension) const;
    // The type of the file name's extension; "application/octet-stream" when unknown.
    QString GetFileMIMEType(const QString& fileName) const;
    const QMap<QString, QString>& Entries() const noexcept { return fTypes; }

private:
    void Load(const QString& mimeTypesFile);
    QMap<QString, QString> fTypes;
};

// The date of an HTTP header ("Sun, 06 Nov 1994 08:49:37 GMT") and back; 0 for a text that is none.
QString DateTimeToHTTPDate(TDateTime value);
TDateTime HTTPDateToDateTime(const QString& text);

// The current second as a date value and as the text of a "Date" header, made once per second and
// thread.
struct THTTPDateNow {
    time_t Seconds = 0;
    QByteArray Text;
    TDateTime Value = 0;
};
const THTTPDateNow& CurrentHTTPDate();

// The status text of a code; "Unknown Response Code" for a code without one.
QString HTTPStatusText(int32_t code);

// A request target for the log: the value of every query parameter whose name says it holds a
// secret (a password, key, token, secret or credential) is masked.
QString MaskedTarget(const QString& target);

enum THTTPCommandType : uint8_t {
    hcUnknown,
    hcHEAD,
    hcGET,
    hcPOST,
    hcDELETE,
    hcPUT,
    hcTRACE,
    hcOPTION,
    hcPATCH
};

// ---------------------------------------------------------------------------------------------
// HTTP request and response as the request processing sees them

// One HTTP request: what the parser found (method, target, headers, body), the request id of its
// path, and its parameters from the query, the form or a JSON body. A JSON body with "params" is
// the internal request format, read with the wire's read options.
class THTTPRequest : public TYRPersistent, public IRequest {
    Q_GADGET
    QV_OBJECT(THTTPRequest)
    Q_PROPERTY(qint64 tid READ TID WRITE SetTID)
    Q_PROPERTY(qint64 cid READ CID WRITE SetCID)
    Q_PROPERTY(qint64 sid READ SID WRITE SetSID)
    Q_PROPERTY(double time READ Time WRITE SetTime)
    Q_PROPERTY(TParameters* params READ GetParams)
    Q_PROPERTY(TLargeDataList* data READ GetData)
public:
    explicit THTTPRequest(TTCPConnection* AConnection);
    ~THTTPRequest() override;

    int64_t GetTransactionID() override { return fTID; }
    int32_t GetRequestID() override { return fRID; }
    TParameters* GetParams() override { return fParams.get(); }
    TLargeDataList* GetData() override { return fData.get(); }
    // The body's size and the bytes still waiting in the connection's input.
    int32_t GetSize() override;
    bool IsDataStored() const noexcept { return true; }

    // Stores the decoded path and looks it up: request id, decode-body flag, request query.
    void SetDocument(const QString& value);
    const QString& Document() const noexcept { return fDocument; }
    // The path of the request id; raises "Unrecoginzed THTTPRequest.Request" when the table lacks it.
    QString GetRequest() const;
    int32_t rid() const noexcept { return fRID; }
    // For requests that the server makes itself (the login of an HTTP caller).
    void SetRequestID(int32_t value) noexcept { fRID = value; }
    const QString& RequestQuery() const noexcept { return fRequestQuery; }
    bool InternalFormat() const noexcept { return fInternalFormat; }
    bool DecodeBody() const noexcept { return fDecodeBody; }
    // The languages of "Accept-Language", highest weight first, joined by ",".
    QString GetAcceptLanguages() const;
    // Decodes a JSON or multipart/form-data body into the parameters (POST and PUT to rows that ask
    // for it), then adds the fields of the query or form that the body did not name. Invalid JSON,
    // JSON that is not an object, or a multipart body that is not well formed, raises.
    void ReadData();

    // Fills host, content type and length, transfer encoding, languages and the connection header
    // from the raw headers.
    void ProcessHeaders();
    // Splits "name=value&..." into the decoded name/value list ("+" as space, %XX decoded). A text
    // of more than MaxParameters parts is not split: the list stays empty and TooManyParameters says
    // so.
    void DecodeAndSetParams(const QString& text);
    static constexpr int32_t MaxParameters = 10000;
    bool TooManyParameters() const noexcept { return fTooManyParameters; }
    // The version number of the request line (11 for "HTTP/1.1") as text, major and minor.
    void SetVersion(int version);
    // The method (a POST's override header replacing it) in upper case, and its kind.
    void SetMethod(const QString& method);
    // The request target: query text, URI, and the decoded path with its lookup; a host named in
    // an absolute target (host and port only) when the request has no "Host". "*" names the server
    // itself and is looked up nowhere.
    void DecodeTarget(const QString& target);
    bool ServerWide() const noexcept { return fServerWide; }
    // A form body becomes the form text; the unparsed text and the name/value list follow from the
    // form and the query.
    void DecodeForm();
    // A multipart/form-data body: its fields join the name/value list, its files become the
    // request's attachments, described (unless the form has "files" itself) by a "files" field
    // that names each with its attachment index. A body that is not a well-formed multipart body
    // raises.
    void DecodeMultipart();
    // Calls sink(name, value) for each cookie of the "Cookie" lines in their order, name and value
    // trimmed as their text is, until it returns false. A line with bytes outside ASCII is read
    // as text, and its cookies are handed over as UTF-8.
    template <class F> void ForEachCookie(F&& sink) const {
        const TCookieSink call{&sink, [](void* f, std::string_view name, std::string_view value) {
                                   return bool((*static_cast<std::remove_reference_t<F>*>(f))(name, value));
                               }};
        ForEachCookie(call);
    }
    // Whether the "Connection" header lists the token (any case).
    bool ConnectionHas(QStringView token) const;
    // Whether the connection stays open after the answer: without a "Connection" header always;
    // never when it lists "close"; for HTTP/1.0 only when it lists "keep-alive".
    bool KeepAlive() const;
    // A host name, IPv4 address or bracketed IPv6 address, optionally with ":port", and nothing
    // else: no user name, path, query or space.
    static bool IsPlainHost(QStringView host);

    int64_t TID() const noexcept { return fTID; }
    void SetTID(int64_t value) noexcept { fTID = value; }
    int64_t CID() const noexcept { return fCID; }
    void SetCID(int64_t value) noexcept { fCID = value; }
    int64_t SID() const noexcept { return fSID; }
    void SetSID(int64_t value) noexcept { fSID = value; }
    double Time() const noexcept { return fTime; }
    void SetTime(double value) noexcept { fTime = value; }
    void SetServerTime() { fTime = NowUTC(); }

    // The request line as it came: method, target and version.
    QString RawHTTPCommand() const;
    // The method and target of the request line, set by the parser.
    void SetRequestLine(const QString& method, const QString& target);
    const QString& RawMethod() const noexcept { return fRawMethod; }
    const QString& RawTarget() const noexcept { return fRawTarget; }
    // Everything of the request forgotten, for the next request of a kept connection; the
    // buffers stay.
    void Reset();

    // The parser's fields, set by the HTTP execution.
    QString Command;
    THTTPCommandType CommandType = hcUnknown;
    QString URI;
    QString QueryParams;
    QString FormParams;
    QString UnparsedParams;
    // The decoded entries of the query or form, each "name=value" or a bare name.
    QStringList Params;
    THTTPRequestHeaders RawHeaders;
    QString Host;
    QString RemoteIP;
    QString Version;
    int32_t VersionMajor = -1;
    int32_t VersionMinor = -1;
    bool AuthExists = false;
    QString AuthUsername;
    QString AuthPassword;
    QString ContentType;
    int64_t ContentLength = -1;
    QString TransferEncoding;
    QString AcceptLanguage;
    QString Connection;
    std::unique_ptr<TMemoryStream> PostStream;

private:
    struct TCookieSink {
        void* Sink;
        bool (*Call)(void*, std::string_view, std::string_view);
    };
    void ForEachCookie(const TCookieSink& sink) const;

    TTCPConnection* fConnection;
    QString fRawMethod;
    QString fRawTarget;
    int32_t fRID = -1;
    QString fRequestQuery;
    TRef<TParameters> fParams;
    std::unique_ptr<TLargeDataList> fData;
    int64_t fTID = 0;
    int64_t fCID = 0;
    double fTime = 0;
    int64_t fSID = 0;
    bool fInternalFormat = false;
    bool fDecodeBody = true;
    bool fTooManyParameters = false;
    bool fServerWide = false;
    QString fDocument;
};

// One HTTP response: status, headers and cookies, the results and attachments that the processing
// fills, and the writing of it all, files served with conditional GET included.
class THTTPResponse : public IResponse {
public:
    THTTPResponse(TTCPConnection* AConnection, THTTPRequest* ARequest, const TMimeTable* AMimeTable);
    ~THTTPResponse();
    THTTPResponse(const THTTPResponse&) = delete;
    THTTPResponse& operator=(const THTTPResponse&) = delete;

    int64_t GetTransactionID() override { return TID; }
    TParameters* GetResults() override { return fResults.get(); }
    // Created on first use.
    TLargeDataList* GetData() override;
    // The content length when known, else the body bytes written.
    int32_t GetSize() override;
    bool IsDataStored() const noexcept { return fData != nullptr; }

    void SetResponseNo(int32_t code);
    int32_t ResponseNo() const noexcept { return fResponseNo; }
    const QString& ResponseText() const noexcept { return fResponseText; }
    void Redirect(const QString& url);
    void SetCloseConnection(bool value);
    bool CloseConnection() const noexcept { return fCloseConnection; }
    void SetCookies(const QList<THTTPCookie>& value) { fCookies = value; }
    QList<THTTPCookie>& Cookies() noexcept { return fCookies; }
    void SetServerTime() { fTime = NowUTC(); }
    // Frees the content stream when the response owns it, else forgets it.
    void ReleaseContentStream();
    void SetContentStream(TStream* stream, bool owned);
    TStream* ContentStream() const noexcept { return fContentStream.get(); }
    bool HeaderHasBeenWritten() const noexcept { return fHeaderHasBeenWritten; }

    // Everything of the answer forgotten, for the next request of a kept connection; the buffers
    // of the header and the body stay.
    void Reset();

    // The standard header lines, then Server, Location, Last-Modified and the challenges.
    void SetHeaders();
    // The status line, the header lines and the cookies in one write; a second call raises
    // "Header has already been written.".
    void WriteHeader();
    // The body; a header not written yet goes out in the same write (one system call for the
    // common answer).
    void WriteContent();
    // 404 with an empty body.
    void NotFound();
    // The body that the processing chose: a served file or stream, else the JSON of the results.
    void WriteData();
    // The first attachment is marked to be served as the body.
    bool HasServedAttachment() const;
    void ServeFile(const QString& fileName);
    void ServeStream(TStream* stream);
    // 404 for a missing file, 304 when "If-Modified-Since" is within 2 seconds of the file's time,
    // else the file.
    void SmartServeFile(const QString& fileName);

    // A JSON body made before WriteData, sent as it is in place of the rendering of the results.
    void SetPreparedBody(QByteArray body);
    // A body written while it is made, as chunks: only an HTTP/1.1 answer with a body can be, and
    // only while the front end waits for it (SetBeforeChunks). The first chunk runs that action and
    // sends the header with the status and cookies as they are then; an answer whose chunks began
    // and did not end was cut short, and the connection is closed without the last chunk.
    bool CanWriteChunks() const;
    void SetBeforeChunks(std::function<void()> AAction) { fBeforeChunks = std::move(AAction); }
    void WriteChunk(const char* data, int64_t size);
    void EndChunks();
    bool ChunksBegun() const noexcept { return fChunksBegun; }
    bool ChunksEnded() const noexcept { return fChunksEnded; }

    int64_t TID = 0;
    int64_t CID = 0;
    int64_t SID = 0;
    double Time() const noexcept { return fTime; }
    QString AuthRealm;
    QString ContentType;
    QString CharSet;
    int64_t ContentLength = -1;
    QString TransferEncoding;
    TDateTime Date = 0;
    TDateTime LastModified = 0;
    QString Location;
    QString ServerName;
    QString ContentText;
    THTTPHeaders CustomHeaders;
    THTTPHeaders RawHeaders;
    QStringList WWWAuthenticate;
    QStringList ProxyAuthenticate;

private:
    bool NoBodyAllowed() const;
    template <class TSink> void EmitHeaders(TSink& sink) const;
    // The bytes of the header into fHead, marked as written.
    void BuildHeader();
    // The pending header (when fHead is not empty) and the data in one gathered write.
    void WriteAfterHead(const char* data, int64_t size);
    template <class TSend> void SendStream(TStream& stream, int64_t size, TSend& send);
    // The content type with the character set of the current one kept.
    void SetContentTypeKeepingCharSet(const QString& mime);
    // The content text's bytes into fBody.
    void EncodeContentText();

    TRef<TParameters> fResults;
    std::unique_ptr<TLargeDataList> fData;
    double fTime = 0;
    TTCPConnection* fConnection;
    int32_t fResponseNo = 200;
    QList<THTTPCookie> fCookies;
    TMaybeOwned<TStream> fContentStream;
    bool fCloseConnection = false;
    bool fHeaderHasBeenWritten = false;
    QString fResponseText;
    QString fConnectionHeader;
    THTTPRequest* fRequest;
    const TMimeTable* fMimeTable;
    int64_t fBodySize = 0;
    bool fBodyPrepared = false;
    std::function<void()> fBeforeChunks;
    bool fChunksBegun = false;
    bool fChunksEnded = false;
    // The header still to be written, and the content text encoded once (when the header needed
    // its length): buffers that a kept connection's answers reuse.
    static constexpr size_t KeepBytes = 65536;
    std::string fHead;
    std::string fBody;
    bool fBodyEncoded = false;
};
