// The MySQL side of the database-access layer, over MariaDB Connector/C: a connection (to a
// database or to the server alone), statements run directly (XA statements, schema statements),
// prepared statements with named parameters bound through MYSQL_BIND, and stored procedures
// called with their outputs in session variables. Every failure is an EDAError with the server's
// message and error number.
#pragma once

#include "Storages/Data/Data.Access.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

struct TMyConnectionParams {
    std::string Host;
    unsigned Port = 3306;
    // Empty: the connection reaches the server without choosing a database.
    std::string Database;
    std::string User;
    std::string Password;
    std::string CharacterSet;
};

class TMyConnection {
public:
    TMyConnection() = default;
    ~TMyConnection();
    TMyConnection(const TMyConnection&) = delete;
    TMyConnection& operator=(const TMyConnection&) = delete;

    void Open(const TMyConnectionParams& params);
    // Connects again with the parameters of the last Open, after the link was lost, and runs the
    // session's kept statements again.
    void Reconnect();
    // Runs a statement that sets up the session now and again after every reconnect (until the
    // next Open).
    void KeepInSession(const std::string& sql);
    void Close() noexcept;
    bool Connected() const noexcept { return fHandle != nullptr; }
    // Major * 10000 + minor * 100 + release.
    uint64_t ServerVersion() const;
    const TMyConnectionParams& Params() const noexcept { return fParams; }

    // Runs one statement as it stands and discards any rows it gives.
    void ExecuteDirect(const std::string& sql);
    // The id that the last insert on this connection generated.
    uint64_t LastInsertID() const;

    st_mysql* Handle() const noexcept { return fHandle; }
    [[noreturn]] void Raise() const;

private:
    st_mysql* fHandle = nullptr;
    TMyConnectionParams fParams;
    std::vector<std::string> fSessionStatements;
};

// A prepared statement: parameters by marker position, every row fetched into memory at Open.
class TMyCommand : public TDACommand {
public:
    ~TMyCommand() override;

    void Prepare() override;
    TDACommandKind Kind() const override { return fKind; }
    void Open() override;
    void Execute() override;

    int ColumnCount() const override { return int(fColumns.size()); }
    const std::u16string& ColumnName(int column) const override { return fColumns[size_t(column)].Name; }
    TDAFieldType ColumnFieldType(int column) const override;
    int RecordCount() const override { return int(fRowCount); }
    void ReadCell(int row, int column, TDACell& cell) const override;
    bool ReadParamCell(int param, TDACell& cell) const override;

    struct TColumn {
        int Type = 0;
        bool Unsigned = false;
        int Scale = 0;
        TDADataType DataType = TDADataType::dtUnknown;
        std::u16string Name;
        // Where its value lies in a kept row: fixed values inline, varying ones as length and
        // position in the text store.
        unsigned Stored = 0;
        unsigned Width = 0;
        bool Varying = false;
    };

protected:
    TMyCommand(TMyConnection& connection) : fConnection(connection) {}
    virtual std::string StatementText() = 0;
    // Runs the prepared statement with its inputs bound; true when it gave a result set.
    bool Run();
    void FetchAll();
    void Release() noexcept;

    TMyConnection& fConnection;
    std::vector<int> fMarkers;
    st_mysql_stmt* fStatement = nullptr;
    TDACommandKind fKind = TDACommandKind::skUnknown;
    std::vector<TColumn> fColumns;
    unsigned fRowWidth = 0;
    std::vector<unsigned char> fRows;
    std::string fTexts;
    size_t fRowCount = 0;
    bool fProcedure = false;
    // A statement that the server cannot prepare (and that names no parameter) runs as it stands.
    bool fDirect = false;
    std::string fDirectText;

private:
    void DecodeCell(const unsigned char* row, const TColumn& column, TDACell& cell) const;
};

// A statement whose text names its parameters with a leading colon.
class TMyQuery : public TMyCommand {
public:
    TMyQuery(TMyConnection& connection, const QString& sql);

protected:
    std::string StatementText() override { return fText; }

private:
    std::string fText;
};

// A stored procedure of the connection's database, by name: its parameters are read from the
// catalogue in their order, inputs bound, outputs left in session variables and read back after
// the call.
class TMyStoredProc : public TMyCommand {
public:
    TMyStoredProc(TMyConnection& connection, const QString& name) : TMyCommand(connection), fName(name) {}
    void Execute() override;
    bool ReadParamCell(int param, TDACell& cell) const override;

protected:
    std::string StatementText() override;

private:
    QString fName;
    std::vector<int> fOutputs;
    std::unique_ptr<TMyQuery> fOutputValues;
};

// A name as a quoted identifier: in backquotes, inner backquotes doubled.
QString MyQuotedName(const QString& name);
