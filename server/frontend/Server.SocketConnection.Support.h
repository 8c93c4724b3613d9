// What the request families of the connection share besides their parameters (read through
// RequestValues of Server.SocketConnection.Requests.h): attaching tables to a response, writing
// text into HTML, and the text of a failure that a caller gets.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "Communication/Socket.Request.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

// A table as a new attachment of the response, written in the connection's format.
void AttachTable(IResponse* AResponse, IData* ATable, TDataSerializationFormat AFormat, bool AEncoded);

// The text a caller gets for a failure: a database error's statement, with the database's own words
// on it (tables, keys, values), stays in the server's log; what came before it (the app or request
// it broke) is kept.
QString CallerErrorText(const std::exception& AError);

// Every character that could end an attribute or open a tag, written as an entity.
QString HTMLEscaped(const QString& AText);

// The page "login.html" of the program folder, with "{URL}" replaced by the address (escaped),
// attached as the served answer; false when the file does not exist.
bool AttachLoginPage(IResponse* AResponse, const QString& AURL);

// The answer of a read of one table written as its rows arrive, in place of the table read whole
// and then attached; Finish once the read succeeded.
class TTableAnswerWriter : public TRowSink {
public:
    // The writer of the response in the connection's format: the chunked JSON of an HTTP/1.1
    // answer (THTTPTableWriter) or a binary attachment (TBinaryTableWriter); none for any other.
    static std::unique_ptr<TTableAnswerWriter> For(IRequest* ARequest, IResponse* AResponse,
                                                   TDataSerializationFormat AFormat, bool AEncoded);
    virtual void Finish() = 0;
};

// A table's binary attachment written a batch of rows at a time as they arrive, byte for byte the
// attachment of the table read whole, without the whole table held beside it. The attachment joins
// the response only when Finish is called: a read that fails half-way attaches nothing.
class TBinaryTableWriter : public TTableAnswerWriter {
public:
    TBinaryTableWriter(IResponse& AResponse, bool AEncoded);
    ~TBinaryTableWriter() override;

    void Begin(IData& ATable) override;
    void Rows(IData& ABatch) override;
    void Finish() override;

private:
    IResponse& fResponse;
    bool fEncoded;
    std::unique_ptr<TMemoryStream> fStream;
    std::unique_ptr<TData::TBinaryWriter> fWriter;
};

// The JSON answer of a read of one table over HTTP, written as its rows arrive: the bytes are
// those of the rendering of the whole table, held in a buffer of about FlushBytes and sent as a
// chunk whenever it fills. An answer that never fills it goes out whole, as any other.
class THTTPTableWriter : public TTableAnswerWriter {
public:
    static constexpr qsizetype FlushBytes = qsizetype(256) * 1024;

    // The writer of the response; none where its answer is not the indented JSON of an HTTP/1.1
    // response that can be written in chunks.
    static std::unique_ptr<THTTPTableWriter> For(IRequest* ARequest, IResponse* AResponse,
                                                 TDataSerializationFormat AFormat);
    THTTPTableWriter(THTTPResponse& AResponse, int64_t ATransactionID);

    void Begin(IData& ATable) override;
    void Rows(IData& ABatch) override;
    // After the read succeeded: the rest of the answer, as the last chunks or as the whole body.
    void Finish() override;

private:
    // The records of the table's JSON text, between the list's brackets.
    std::pair<const char*, qsizetype> RecordsText(IData& ATable);
    void Flush();

    THTTPResponse& fResponse;
    int64_t fTransactionID;
    QByteArray fBuffer;
    // The table's text up to its first record; every batch's text starts with it.
    QByteArray fPrefix;
    TMemoryStream fBatch;
    bool fAnyRows = false;
};
