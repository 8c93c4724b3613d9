// The Oracle client interface as the Oracle driver uses it: the records it fills or reads, the type
// numbers and modes it passes, and the calls it makes, bound by name from the client interface
// library when a driver object is created. Nothing here links against that library: a system
// without it still loads the driver, which then reports the library as missing.
//
// Only the calls and record fields the driver touches are declared. The parameter records that the
// library fills with its defaults carry spare room at their end, so that a library whose records
// have grown since cannot write past them.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

extern "C" {

// Opaque handles of the library.
struct dpiContext;
struct dpiPool;
struct dpiConn;
struct dpiStmt;
struct dpiVar;
struct dpiLob;
struct dpiContextCreateParams;
struct dpiConnCreateParams;

typedef uint32_t dpiOracleTypeNum;
typedef uint32_t dpiNativeTypeNum;
typedef uint32_t dpiExecMode;
typedef uint16_t dpiFetchMode;
typedef uint16_t dpiStatementType;
typedef uint32_t dpiCreateMode;
typedef uint8_t dpiPoolGetMode;

enum : dpiOracleTypeNum {
    DPI_ORACLE_TYPE_NONE = 2000,
    DPI_ORACLE_TYPE_VARCHAR = 2001,
    DPI_ORACLE_TYPE_NVARCHAR = 2002,
    DPI_ORACLE_TYPE_CHAR = 2003,
    DPI_ORACLE_TYPE_NCHAR = 2004,
    DPI_ORACLE_TYPE_ROWID = 2005,
    DPI_ORACLE_TYPE_RAW = 2006,
    DPI_ORACLE_TYPE_NATIVE_FLOAT = 2007,
    DPI_ORACLE_TYPE_NATIVE_DOUBLE = 2008,
    DPI_ORACLE_TYPE_NATIVE_INT = 2009,
    DPI_ORACLE_TYPE_NUMBER = 2010,
    DPI_ORACLE_TYPE_DATE = 2011,
    DPI_ORACLE_TYPE_TIMESTAMP = 2012,
    DPI_ORACLE_TYPE_TIMESTAMP_TZ = 2013,
    DPI_ORACLE_TYPE_TIMESTAMP_LTZ = 2014,
    DPI_ORACLE_TYPE_INTERVAL_DS = 2015,
    DPI_ORACLE_TYPE_INTERVAL_YM = 2016,
    DPI_ORACLE_TYPE_CLOB = 2017,
    DPI_ORACLE_TYPE_NCLOB = 2018,
    DPI_ORACLE_TYPE_BLOB = 2019,
    DPI_ORACLE_TYPE_BFILE = 2020,
    DPI_ORACLE_TYPE_BOOLEAN = 2022,
    DPI_ORACLE_TYPE_LONG_VARCHAR = 2024,
    DPI_ORACLE_TYPE_LONG_RAW = 2025,
    DPI_ORACLE_TYPE_NATIVE_UINT = 2026
};

enum : dpiNativeTypeNum {
    DPI_NATIVE_TYPE_INT64 = 3000,
    DPI_NATIVE_TYPE_UINT64 = 3001,
    DPI_NATIVE_TYPE_FLOAT = 3002,
    DPI_NATIVE_TYPE_DOUBLE = 3003,
    DPI_NATIVE_TYPE_BYTES = 3004,
    DPI_NATIVE_TYPE_TIMESTAMP = 3005,
    DPI_NATIVE_TYPE_INTERVAL_DS = 3006,
    DPI_NATIVE_TYPE_INTERVAL_YM = 3007,
    DPI_NATIVE_TYPE_LOB = 3008,
    DPI_NATIVE_TYPE_BOOLEAN = 3011,
    DPI_NATIVE_TYPE_NULL = 3016
};

enum : dpiExecMode {
    DPI_MODE_EXEC_DEFAULT = 0,
    DPI_MODE_EXEC_DESCRIBE_ONLY = 16,
    DPI_MODE_EXEC_COMMIT_ON_SUCCESS = 32
};
enum : dpiFetchMode { DPI_MODE_FETCH_FIRST = 4, DPI_MODE_FETCH_LAST = 8 };
enum : dpiStatementType { DPI_STMT_TYPE_SELECT = 1, DPI_STMT_TYPE_BEGIN = 8 };
enum : dpiCreateMode { DPI_MODE_CREATE_THREADED = 1 };
enum : dpiPoolGetMode { DPI_MODE_POOL_GET_WAIT = 0 };
enum : uint32_t { DPI_TPC_BEGIN_NEW = 1 };
// The statement attribute that holds the cursor's current row position.
enum : uint32_t { DPI_OCI_ATTR_CURRENT_POSITION = 164 };

// The interface version the driver asks for.
enum : unsigned { DPI_MAJOR_VERSION = 5, DPI_MINOR_VERSION = 1 };

struct dpiErrorInfo {
    int32_t code;
    uint16_t offset16;
    const char* message;
    uint32_t messageLength;
    const char* encoding;
    const char* fnName;
    const char* action;
    const char* sqlState;
    int isRecoverable;
    int isWarning;
    uint32_t offset;
};

struct dpiCommonCreateParams {
    dpiCreateMode createMode;
    const char* encoding;
    const char* nencoding;
    const char* edition;
    uint32_t editionLength;
    const char* driverName;
    uint32_t driverNameLength;
    int sodaMetadataCache;
    uint32_t stmtCacheSize;
    void* accessToken;
    unsigned char spare[256];
};

struct dpiPoolCreateParams {
    uint32_t minSessions;
    uint32_t maxSessions;
    uint32_t sessionIncrement;
    int pingInterval;
    int pingTimeout;
    int homogeneous;
    int externalAuth;
    dpiPoolGetMode getMode;
    const char* outPoolName;
    uint32_t outPoolNameLength;
    uint32_t timeout;
    uint32_t waitTimeout;
    uint32_t maxLifetimeSession;
    const char* plsqlFixupCallback;
    uint32_t plsqlFixupCallbackLength;
    uint32_t maxSessionsPerShard;
    void* accessTokenCallback;
    void* accessTokenCallbackContext;
    unsigned char spare[256];
};

struct dpiXid {
    long formatId;
    const char* globalTransactionId;
    uint32_t globalTransactionIdLength;
    const char* branchQualifier;
    uint32_t branchQualifierLength;
};

struct dpiBytes {
    char* ptr;
    uint32_t length;
    const char* encoding;
};

struct dpiTimestamp {
    int16_t year;
    uint8_t month, day, hour, minute, second;
    uint32_t fsecond; // nanoseconds
    int8_t tzHourOffset, tzMinuteOffset;
};

struct dpiIntervalDS {
    int32_t days, hours, minutes, seconds, fseconds;
};

struct dpiIntervalYM {
    int32_t years, months;
};

// Only the members the driver reads; the driver never holds arrays of these, so the library's own
// (larger) union is reached through its pointers alone.
union dpiDataBuffer {
    int asBoolean;
    uint32_t asUint32;
    int64_t asInt64;
    uint64_t asUint64;
    float asFloat;
    double asDouble;
    dpiBytes asBytes;
    dpiTimestamp asTimestamp;
    dpiIntervalDS asIntervalDS;
    dpiIntervalYM asIntervalYM;
    dpiLob* asLOB;
    void* asRaw;
};

struct dpiData {
    int isNull;
    dpiDataBuffer value;
};

struct dpiStmtInfo {
    int isQuery;
    int isPLSQL;
    int isDDL;
    int isDML;
    dpiStatementType statementType;
    int isReturning;
};

struct dpiDataTypeInfo {
    dpiOracleTypeNum oracleTypeNum;
    dpiNativeTypeNum defaultNativeTypeNum;
    uint16_t ociTypeCode;
    uint32_t dbSizeInBytes;
    uint32_t clientSizeInBytes;
    uint32_t sizeInChars;
    int16_t precision;
    int8_t scale;
    uint8_t fsPrecision;
    void* objectType;
    int isJson;
    const char* domainSchema;
    uint32_t domainSchemaLength;
    const char* domainName;
    uint32_t domainNameLength;
    uint32_t numAnnotations;
    void* annotations;
    int isOson;
    uint32_t vectorDimensions;
    uint8_t vectorFormat;
    uint8_t vectorFlags;
};

struct dpiQueryInfo {
    const char* name;
    uint32_t nameLength;
    dpiDataTypeInfo typeInfo;
    int nullOk;
};

} // extern "C"

namespace DataAccessOracle {

// The calls of the client interface library, each bound by its own name.
struct TOdpiCalls {
    int (*dpiContext_createWithParams)(unsigned majorVersion, unsigned minorVersion,
                                       dpiContextCreateParams* params, dpiContext** context,
                                       dpiErrorInfo* errorInfo);
    int (*dpiContext_destroy)(dpiContext* context);
    void (*dpiContext_getError)(const dpiContext* context, dpiErrorInfo* info);
    int (*dpiContext_initCommonCreateParams)(const dpiContext* context, dpiCommonCreateParams* params);
    int (*dpiContext_initPoolCreateParams)(const dpiContext* context, dpiPoolCreateParams* params);

    int (*dpiPool_create)(const dpiContext* context, const char* userName, uint32_t userNameLength,
                          const char* password, uint32_t passwordLength, const char* connectString,
                          uint32_t connectStringLength, const dpiCommonCreateParams* commonParams,
                          dpiPoolCreateParams* createParams, dpiPool** pool);
    int (*dpiPool_acquireConnection)(dpiPool* pool, const char* userName, uint32_t userNameLength,
                                     const char* password, uint32_t passwordLength,
                                     dpiConnCreateParams* params, dpiConn** conn);
    int (*dpiPool_release)(dpiPool* pool);
    int (*dpiConn_release)(dpiConn* conn);

    int (*dpiConn_tpcBegin)(dpiConn* conn, dpiXid* xid, uint32_t transactionTimeout, uint32_t flags);
    int (*dpiConn_tpcPrepare)(dpiConn* conn, dpiXid* xid, int* commitNeeded);
    int (*dpiConn_tpcCommit)(dpiConn* conn, dpiXid* xid, int onePhase);
    int (*dpiConn_tpcRollback)(dpiConn* conn, dpiXid* xid);

    int (*dpiConn_prepareStmt)(dpiConn* conn, int scrollable, const char* sql, uint32_t sqlLength,
                               const char* tag, uint32_t tagLength, dpiStmt** stmt);
    int (*dpiStmt_getInfo)(dpiStmt* stmt, dpiStmtInfo* info);
    int (*dpiStmt_bindByName)(dpiStmt* stmt, const char* name, uint32_t nameLength, dpiVar* var);
    int (*dpiStmt_execute)(dpiStmt* stmt, dpiExecMode mode, uint32_t* numQueryColumns);
    int (*dpiStmt_scroll)(dpiStmt* stmt, dpiFetchMode mode, int32_t offset, int32_t rowCountOffset);
    int (*dpiStmt_getOciAttr)(dpiStmt* stmt, uint32_t attribute, dpiDataBuffer* value, uint32_t* valueLength);
    int (*dpiStmt_getQueryInfo)(dpiStmt* stmt, uint32_t pos, dpiQueryInfo* info);
    int (*dpiStmt_fetch)(dpiStmt* stmt, int* found, uint32_t* bufferRowIndex);
    int (*dpiStmt_getQueryValue)(dpiStmt* stmt, uint32_t pos, dpiNativeTypeNum* nativeTypeNum,
                                 dpiData** data);
    int (*dpiStmt_release)(dpiStmt* stmt);

    int (*dpiConn_newVar)(dpiConn* conn, dpiOracleTypeNum oracleTypeNum, dpiNativeTypeNum nativeTypeNum,
                          uint32_t maxArraySize, uint32_t size, int sizeIsBytes, int isArray, void* objType,
                          dpiVar** var, dpiData** data);
    int (*dpiVar_setFromBytes)(dpiVar* var, uint32_t pos, const char* value, uint32_t valueLength);
    int (*dpiVar_release)(dpiVar* var);
    int (*dpiLob_setFromBytes)(dpiLob* lob, const char* value, uint64_t valueLength);
    int (*dpiLob_getSize)(dpiLob* lob, uint64_t* size);
    int (*dpiLob_getBufferSize)(dpiLob* lob, uint64_t sizeInChars, uint64_t* sizeInBytes);
    int (*dpiLob_readBytes)(dpiLob* lob, uint64_t offset, uint64_t amount, char* value,
                            uint64_t* valueLength);
};

// The client interface library, open while the object lives, with every call bound.
class TOdpiLibrary {
public:
    ~TOdpiLibrary();
    TOdpiLibrary(const TOdpiLibrary&) = delete;
    TOdpiLibrary& operator=(const TOdpiLibrary&) = delete;

    // Opens the library at path (a bare name is searched for as the system does). Null when it
    // cannot be opened or lacks a call; error then says which library and why.
    static std::unique_ptr<TOdpiLibrary> Open(const QString& path, QString& error);

    const TOdpiCalls& Calls() const noexcept { return fCalls; }

private:
    TOdpiLibrary() = default;
    void* fHandle = nullptr;
    TOdpiCalls fCalls{};
};

// The error text of a failed call's details: empty when the details hold no message.
QString OdpiErrorText(const dpiErrorInfo& info);
// The details of the last failed call on this thread in the context as an error text; with
// checkCode, empty when the details carry error code 0. Empty without a context.
QString LastOdpiError(const TOdpiCalls& api, dpiContext* context, bool checkCode);

// A letter followed by letters, digits, "_", "$" or "#"; with allowSchema, optionally one such name
// and a dot before it. Only such names enter a statement's text.
bool IsPlainIdentifier(const QString& name, bool allowSchema);

// Where the library is looked for: the environment variable QUORVANE_ODPIC_LIBRARY when it is set
// and not empty, otherwise the standard name libodpic.so.
QString OdpiLibraryPath();

} // namespace DataAccessOracle
