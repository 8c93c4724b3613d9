// The Firebird side of the database-access layer, over the Firebird OO API of the client library:
// a connection (open, or create when the database is missing), transactions with two-phase
// commit, queries with named parameters, stored procedures found through the catalogue, and the
// server's version. Every failure is an EDAError with the Firebird message and error number.
#pragma once

#include "Storages/Data/Data.Access.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

class TFBStatus;

// A column of a statement's input or output message as the client library describes it.
struct TFBColumn {
    unsigned Type = 0;
    int SubType = 0;
    unsigned Length = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    unsigned CharSet = 0;
    int Scale = 0;
    TDADataType DataType = TDADataType::dtUnknown;
    std::u16string Name;
    // Where the value lies in a kept row (see TFBCommand::StoreRow) and its null flag's position.
    unsigned Stored = 0;
    unsigned NullStored = 0;
};

// A prepared statement, owned (freed with its messages' metadata unless moved on), with what
// describing it gave once Described is set: a command that takes it from the cache asks the
// client library nothing again.
struct TFBPrepared {
    TFBPrepared() = default;
    explicit TFBPrepared(Firebird::IStatement* statement) noexcept : Statement(statement) {}
    ~TFBPrepared() { Reset(); }
    TFBPrepared(TFBPrepared&& other) noexcept { *this = std::move(other); }
    TFBPrepared& operator=(TFBPrepared&& other) noexcept;
    TFBPrepared(const TFBPrepared&) = delete;
    TFBPrepared& operator=(const TFBPrepared&) = delete;
    void Reset() noexcept;

    Firebird::IStatement* Statement = nullptr;
    bool Described = false;
    unsigned Type = 0;
    Firebird::IMessageMetadata* Input = nullptr;
    Firebird::IMessageMetadata* Output = nullptr;
    std::vector<TFBColumn> Inputs;
    std::vector<TFBColumn> Columns;
    unsigned RowLength = 0;
};

// The prepared statements of one attachment by their text, the most recently used first. A
// statement is taken out while a command runs it and given back when the command is done, so no
// two commands ever share one; what falls off the end is freed.
class TFBStatementCache {
public:
    static constexpr size_t DefaultCapacity = 128;

    explicit TFBStatementCache(size_t capacity = DefaultCapacity) : fCapacity(capacity) {}
    ~TFBStatementCache() { Clear(); }
    TFBStatementCache(const TFBStatementCache&) = delete;
    TFBStatementCache& operator=(const TFBStatementCache&) = delete;

    // The statement of that text, removed from the cache; an empty one when it holds none.
    TFBPrepared Take(const std::string& text);
    // Keeps the statement under its text; a second one of the same text is freed at once.
    void Give(const std::string& text, TFBPrepared&& statement);
    // Frees every statement it holds (a schema change may have made them stale).
    void Clear() noexcept;
    size_t Count() const noexcept { return fOrder.size(); }
    // Taken from the cache and prepared anew, since the connection opened.
    uint64_t Hits() const noexcept { return fHits; }
    uint64_t Misses() const noexcept { return fMisses; }
    // Raised each time the statements held become invalid (a Clear or a new attachment): a
    // statement taken under an older generation is freed when it comes back, not kept.
    uint64_t Generation() const noexcept { return fGeneration; }

private:
    using TEntry = std::pair<std::string, TFBPrepared>;
    size_t fCapacity;
    std::list<TEntry> fOrder;
    // Keyed by views of the texts in fOrder, whose nodes stay where they are.
    std::unordered_map<std::string_view, std::list<TEntry>::iterator> fIndex;
    uint64_t fHits = 0;
    uint64_t fMisses = 0;
    uint64_t fGeneration = 0;
};

struct TFBConnectionParams {
    // The database as the client library takes it: a path for the embedded engine, or
    // "host[/port]:database" over TCP.
    std::string Database;
    std::string User;
    std::string Password;
    std::string CharacterSet;
    int PageSize = 8192;
    // A database that does not exist is created; otherwise its absence fails the open with the
    // engine's I/O error, so that a start never puts an empty database where one was lost.
    bool CreateIfMissing = false;
};

class TFBConnection {
public:
    TFBConnection();
    ~TFBConnection();
    TFBConnection(const TFBConnection&) = delete;
    TFBConnection& operator=(const TFBConnection&) = delete;

    // Attaches to the database; one that does not exist is created with the connection's character
    // set as its default.
    void Open(const TFBConnectionParams& params);
    // Attaches again with the parameters of the last Open, after the link was lost.
    void Reconnect();
    // Detaches; a failure while detaching is swallowed.
    void Close() noexcept;
    bool Connected() const noexcept { return fAttachment != nullptr; }
    // Major * 100000000 + minor * 1000000 + release * 10000 + build, from the server's version text.
    uint64_t ServerVersion();

    Firebird::IAttachment* Attachment() const noexcept { return fAttachment; }
    TFBStatus& Status() noexcept { return *fStatus; }
    TFBStatementCache& Statements() noexcept { return fStatements; }

private:
    std::unique_ptr<TFBStatus> fStatus;
    Firebird::IAttachment* fAttachment = nullptr;
    TFBConnectionParams fParams;
    // Emptied before the attachment goes: its statements cannot outlive it.
    TFBStatementCache fStatements;
    // The embedded database's file as it was opened (device and inode; 0 for a remote one).
    uint64_t fFileDevice = 0;
    uint64_t fFileInode = 0;

    void NoteFile();

public:
    // Raises when the embedded database's file was removed or replaced since the open: the engine
    // goes on writing into the open file, so adds would be answered and then be gone.
    void CheckFileKept() const;
};

class TFBTransaction {
public:
    explicit TFBTransaction(TFBConnection& connection) : fConnection(connection) {}
    ~TFBTransaction();
    TFBTransaction(const TFBTransaction&) = delete;
    TFBTransaction& operator=(const TFBTransaction&) = delete;

    TFBConnection& Connection() const noexcept { return fConnection; }
    bool Active() const noexcept { return fHandle != nullptr; }
    // Read committed, record versions, waiting on locks; read-write unless readOnly. A read-only
    // read-committed transaction costs the engine almost nothing to start and commit and holds
    // back no garbage collection. A connection whose link broke since its last use is opened again
    // first.
    void StartTransaction(bool readOnly = false);
    // The database's number of the running transaction.
    int64_t TransactionID();
    // The first phase of two-phase commit, without a message.
    void Prepare();
    void Commit();
    void Rollback();
    Firebird::ITransaction* Handle() const noexcept { return fHandle; }

private:
    TFBConnection& fConnection;
    Firebird::ITransaction* fHandle = nullptr;
};

// Runs one operation in the transaction, starting it first when it is not running: such a
// transaction is committed by Done and rolled back when the operation leaves early.
class TFBAutoTransaction {
public:
    explicit TFBAutoTransaction(TFBTransaction& transaction);
    ~TFBAutoTransaction();
    void Done();

private:
    TFBTransaction& fTransaction;
    bool fStarted = false;
};

// The common part of queries and stored procedures: one prepared statement, its parameters by
// marker position, and every fetched row in one block (blob contents read along).
class TFBCommand : public TDACommand {
public:
    ~TFBCommand() override;

    void Prepare() override;
    TDACommandKind Kind() const override { return fKind; }
    void Open() override;
    void Execute() override;

    int ColumnCount() const override { return int(fPrepared.Columns.size()); }
    const std::u16string& ColumnName(int column) const override {
        return fPrepared.Columns[size_t(column)].Name;
    }
    TDAFieldType ColumnFieldType(int column) const override;
    int RecordCount() const override { return int(fRowCount); }
    void ReadCell(int row, int column, TDACell& cell) const override;
    bool ReadParamCell(int param, TDACell& cell) const override;
    bool FetchMore() override;
    bool HasMore() const override { return fPending; }

    using TColumn = TFBColumn;

protected:
    explicit TFBCommand(TFBTransaction& transaction) : fTransaction(transaction) {}
    // The statement text with "?" markers; fMarkers names the parameter of each marker.
    virtual std::string StatementText() = 0;

    // A value that Execute wrote for the output column.
    bool ReadOutputCell(int column, TDACell& cell) const;

    TFBTransaction& fTransaction;
    std::vector<int> fMarkers;

private:
    Firebird::IMessageMetadata* BindInput(std::vector<unsigned char>& buffer);
    void ReadBlobs(unsigned char* row);
    // The statement back to the connection's cache when it may be used again, else freed.
    void FreeStatement() noexcept;
    void DecodeCell(const unsigned char* row, const TColumn& column, TDACell& cell) const;
    // Rows are kept compact: a null byte per column, the fixed-size values, and for each varying
    // text its length and position, followed by the texts' bytes themselves.
    void PlanStorage();
    size_t StoredSize(const unsigned char* message) const;
    void StoreRow(const unsigned char* message, unsigned char* target) const;
    unsigned char* Allocate(size_t size);
    void Release() noexcept;
    // The fetched message kept as the next held row, its blobs read along.
    void KeepMessage();
    // Rows of the open cursor until the window is full, then one more fetched ahead into the
    // message: whether the cursor has more is then known. A cursor found at its end is closed.
    void FillWindow();
    void CloseCursor() noexcept;
    // The held rows dropped; the first storage chunk stays for the next window.
    void ResetRows();

    // The statement with its description, taken from the connection's cache or prepared here and
    // given back to the cache when the command is done with it.
    TFBPrepared fPrepared;
    // The text the statement was prepared from, and the cache generation it was taken under;
    // empty when it is not to be kept.
    std::string fCachedText;
    uint64_t fCacheGeneration = 0;
    TDACommandKind fKind = TDACommandKind::skUnknown;
    unsigned fStoredFixed = 0;
    std::vector<std::unique_ptr<unsigned char[]>> fChunks;
    size_t fChunkSize = 0;
    size_t fChunkUsed = 0;
    std::vector<const unsigned char*> fRows;
    size_t fRowCount = 0;
    // A cursor kept open for the windows after the first; fPending: the message holds its next row.
    Firebird::IResultSet* fCursor = nullptr;
    bool fPending = false;
    bool fWithBlobs = false;
    size_t fWindowBytes = 0;
    std::vector<unsigned char> fMessage;
    std::vector<unsigned char> fOutputRow;
    bool fExecuted = false;
    std::vector<std::string> fBlobs;
};

// A statement whose text names its parameters with a leading colon.
class TFBQuery : public TFBCommand {
public:
    TFBQuery(TFBTransaction& transaction, const QString& sql);

protected:
    std::string StatementText() override { return fText; }

private:
    std::string fText;
};

// A stored procedure by its exact name: selectable ones are selected from, the others executed;
// its parameters are the procedure's own, inputs first.
class TFBStoredProc : public TFBCommand {
public:
    TFBStoredProc(TFBTransaction& transaction, const QString& name) : TFBCommand(transaction), fName(name) {}
    bool ReadParamCell(int param, TDACell& cell) const override;

protected:
    std::string StatementText() override;

private:
    QString fName;
    int fInputCount = 0;
};

// A name as a delimited identifier: in double quotes, inner double quotes doubled.
QString FBQuotedName(const QString& name);
