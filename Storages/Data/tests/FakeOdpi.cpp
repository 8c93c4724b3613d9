// The recording stand-in of the client interface library (see FakeOdpi.h).
#include "Storages/Data/tests/FakeOdpi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

struct dpiContext {};
struct dpiPool {};
struct dpiConn {};
struct dpiLob {
    std::string Bytes;
};
struct dpiVar {
    dpiOracleTypeNum Oracle = 0;
    dpiNativeTypeNum Native = 0;
    int Refs = 1;
    dpiData Data{};
    std::string Bytes;
    std::unique_ptr<dpiLob> Lob;
};
struct dpiStmt {
    TFakeScript Script;
    bool Scrollable = false;
    bool ScrolledLast = false;
    size_t Row = 0; // rows fetched so far
    std::vector<std::pair<std::string, dpiVar*>> Bound;
    std::vector<dpiData> Values;
    std::vector<std::unique_ptr<dpiLob>> Lobs;
};

namespace {

TFakeOdpi State;
std::recursive_mutex Lock;
dpiErrorInfo LastError{};
std::string LastMessage, LastFunction;

void Record(const std::string& line) {
    State.Calls.push_back(line);
}

int Fail(const char* fn, const std::string& message) {
    LastFunction = fn;
    LastMessage = message;
    LastError = dpiErrorInfo{};
    LastError.code = 1234;
    LastError.fnName = LastFunction.c_str();
    LastError.action = "fake action";
    LastError.message = LastMessage.c_str();
    LastError.messageLength = uint32_t(LastMessage.size());
    LastError.encoding = "UTF-8";
    return -1;
}

// -1 with the scripted failure when fn is to fail.
int Check(const char* fn) {
    const auto it = State.Failures.find(fn);
    return it == State.Failures.end() ? 0 : Fail(fn, it->second);
}

std::string S(const char* text, uint32_t length) {
    return text ? std::string(text, length) : std::string("<nil>");
}

std::string Xid(const dpiXid* xid) {
    if (!xid) return "<nil>";
    return "format=" + std::to_string(xid->formatId) +
           ", gtrid=" + S(xid->globalTransactionId, xid->globalTransactionIdLength) +
           ", bqual=" + S(xid->branchQualifier, xid->branchQualifierLength);
}

std::string Stamp(const dpiTimestamp& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.fsecond);
    return text;
}

std::string VarValue(const dpiVar* v) {
    if (v->Data.isNull) return "null";
    const dpiDataBuffer& b = v->Data.value;
    switch (v->Native) {
    case DPI_NATIVE_TYPE_INT64:
        return "int:" + std::to_string(b.asInt64);
    case DPI_NATIVE_TYPE_UINT64:
        return "uint:" + std::to_string(b.asUint64);
    case DPI_NATIVE_TYPE_FLOAT:
        return "float:" + std::to_string(b.asFloat);
    case DPI_NATIVE_TYPE_DOUBLE: {
        char text[64];
        std::snprintf(text, sizeof text, "double:%.10g", b.asDouble);
        return text;
    }
    case DPI_NATIVE_TYPE_BOOLEAN:
        return "bool:" + std::to_string(b.asBoolean);
    case DPI_NATIVE_TYPE_TIMESTAMP:
        return "ts:" + Stamp(b.asTimestamp);
    case DPI_NATIVE_TYPE_BYTES:
        return "bytes:" + v->Bytes;
    case DPI_NATIVE_TYPE_LOB:
        return "lob:" + (v->Lob ? v->Lob->Bytes : std::string("<nil>"));
    default:
        return "native " + std::to_string(v->Native);
    }
}

dpiStmtInfo InfoOf(const std::string& sql) {
    std::string word;
    for (char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (word.empty()) continue;
            break;
        }
        word += char(std::tolower(static_cast<unsigned char>(c)));
    }
    dpiStmtInfo info{};
    if (word == "select" || word == "with") {
        info.isQuery = 1;
        info.statementType = DPI_STMT_TYPE_SELECT;
    } else if (word == "begin" || word == "declare") {
        info.isPLSQL = 1;
        info.statementType = DPI_STMT_TYPE_BEGIN;
    } else if (word == "create" || word == "alter" || word == "drop" || word == "grant") {
        info.isDDL = 1;
        info.statementType = 5;
    } else {
        info.isDML = 1;
        info.statementType = 3;
    }
    return info;
}

void ReleaseVar(dpiVar* v) {
    if (v && --v->Refs == 0) delete v;
}

// The cell's value into data; large objects are made by the statement.
void SetData(dpiData& data, const TFakeCell& cell, std::string& bytes,
             std::vector<std::unique_ptr<dpiLob>>& lobs) {
    data = dpiData{};
    data.isNull = cell.Null ? 1 : 0;
    switch (cell.Native) {
    case DPI_NATIVE_TYPE_INT64:
    case DPI_NATIVE_TYPE_UINT64:
        data.value.asInt64 = cell.Int;
        break;
    case DPI_NATIVE_TYPE_FLOAT:
        data.value.asFloat = float(cell.Double);
        break;
    case DPI_NATIVE_TYPE_DOUBLE:
        data.value.asDouble = cell.Double;
        break;
    case DPI_NATIVE_TYPE_BOOLEAN:
        data.value.asBoolean = int(cell.Int);
        break;
    case DPI_NATIVE_TYPE_BYTES:
        bytes = cell.Bytes;
        data.value.asBytes.ptr = bytes.data();
        data.value.asBytes.length = uint32_t(bytes.size());
        break;
    case DPI_NATIVE_TYPE_TIMESTAMP:
        data.value.asTimestamp = cell.Stamp;
        break;
    case DPI_NATIVE_TYPE_INTERVAL_DS:
        data.value.asIntervalDS = cell.IntervalDS;
        break;
    case DPI_NATIVE_TYPE_INTERVAL_YM:
        data.value.asIntervalYM = cell.IntervalYM;
        break;
    case DPI_NATIVE_TYPE_LOB:
        lobs.push_back(std::make_unique<dpiLob>(dpiLob{cell.Bytes}));
        data.value.asLOB = lobs.back().get();
        break;
    default:
        break;
    }
}

#define QV_FAKE_LOCK std::lock_guard<std::recursive_mutex> guard(Lock)

} // namespace

extern "C" {

__attribute__((visibility("default"))) TFakeOdpi* FakeOdpi() {
    return &State;
}

#define QV_FAKE_EXPORT __attribute__((visibility("default")))

QV_FAKE_EXPORT int dpiContext_createWithParams(unsigned major, unsigned minor, dpiContextCreateParams* params,
                                               dpiContext** context, dpiErrorInfo* errorInfo) {
    QV_FAKE_LOCK;
    Record("dpiContext_createWithParams(" + std::to_string(major) + "." + std::to_string(minor) +
           (params ? ", params" : ", default") + ")");
    if (Check("dpiContext_createWithParams") < 0) {
        *errorInfo = LastError;
        return -1;
    }
    *context = new dpiContext();
    return 0;
}

QV_FAKE_EXPORT int dpiContext_destroy(dpiContext* context) {
    QV_FAKE_LOCK;
    Record("dpiContext_destroy");
    delete context;
    return 0;
}

QV_FAKE_EXPORT void dpiContext_getError(const dpiContext*, dpiErrorInfo* info) {
    QV_FAKE_LOCK;
    *info = LastError;
}

QV_FAKE_EXPORT int dpiContext_initCommonCreateParams(const dpiContext*, dpiCommonCreateParams* params) {
    QV_FAKE_LOCK;
    Record("dpiContext_initCommonCreateParams");
    std::memset(params, 0, sizeof *params);
    params->encoding = "default";
    return 0;
}

QV_FAKE_EXPORT int dpiContext_initPoolCreateParams(const dpiContext*, dpiPoolCreateParams* params) {
    QV_FAKE_LOCK;
    Record("dpiContext_initPoolCreateParams");
    std::memset(params, 0, sizeof *params);
    params->maxSessions = 99;
    params->getMode = 2;
    return 0;
}

QV_FAKE_EXPORT int dpiPool_create(const dpiContext*, const char* user, uint32_t userLength,
                                  const char* password, uint32_t passwordLength, const char* connect,
                                  uint32_t connectLength, const dpiCommonCreateParams* common,
                                  dpiPoolCreateParams* params, dpiPool** pool) {
    QV_FAKE_LOCK;
    Record("dpiPool_create(user=" + S(user, userLength) + ", password=" + S(password, passwordLength) +
           ", connect=" + S(connect, connectLength) + ", mode=" + std::to_string(common->createMode) +
           ", encoding=" + common->encoding + ", nencoding=" + common->nencoding +
           ", min=" + std::to_string(params->minSessions) + ", max=" + std::to_string(params->maxSessions) +
           ", increment=" + std::to_string(params->sessionIncrement) + ", homogeneous=" +
           std::to_string(params->homogeneous) + ", getMode=" + std::to_string(params->getMode) + ")");
    if (Check("dpiPool_create") < 0) return -1;
    *pool = new dpiPool();
    return 0;
}

QV_FAKE_EXPORT int dpiPool_acquireConnection(dpiPool* pool, const char* user, uint32_t, const char* password,
                                             uint32_t, dpiConnCreateParams* params, dpiConn** conn) {
    QV_FAKE_LOCK;
    Record(std::string("dpiPool_acquireConnection(") + (user ? "user" : "nil") + ", " +
           (password ? "password" : "nil") + ", " + (params ? "params" : "nil") + ")");
    if (!pool) return Fail("dpiPool_acquireConnection", "DPI-1002: invalid dpiPool handle");
    if (Check("dpiPool_acquireConnection") < 0) return -1;
    *conn = new dpiConn();
    return 0;
}

QV_FAKE_EXPORT int dpiPool_release(dpiPool* pool) {
    QV_FAKE_LOCK;
    Record("dpiPool_release");
    delete pool;
    return 0;
}

QV_FAKE_EXPORT int dpiConn_release(dpiConn* conn) {
    QV_FAKE_LOCK;
    Record("dpiConn_release");
    delete conn;
    return 0;
}

QV_FAKE_EXPORT int dpiConn_tpcBegin(dpiConn* conn, dpiXid* xid, uint32_t timeout, uint32_t flags) {
    QV_FAKE_LOCK;
    Record("dpiConn_tpcBegin(" + Xid(xid) + ", timeout=" + std::to_string(timeout) +
           ", flags=" + std::to_string(flags) + ")");
    if (!conn) return Fail("dpiConn_tpcBegin", "DPI-1002: invalid dpiConn handle");
    return Check("dpiConn_tpcBegin");
}

QV_FAKE_EXPORT int dpiConn_tpcPrepare(dpiConn* conn, dpiXid* xid, int* commitNeeded) {
    QV_FAKE_LOCK;
    Record("dpiConn_tpcPrepare(" + Xid(xid) + ")");
    if (!conn) return Fail("dpiConn_tpcPrepare", "DPI-1002: invalid dpiConn handle");
    if (Check("dpiConn_tpcPrepare") < 0) return -1;
    *commitNeeded = State.CommitNeeded;
    return 0;
}

QV_FAKE_EXPORT int dpiConn_tpcCommit(dpiConn* conn, dpiXid* xid, int onePhase) {
    QV_FAKE_LOCK;
    Record("dpiConn_tpcCommit(" + Xid(xid) + ", onePhase=" + std::to_string(onePhase) + ")");
    if (!conn) return Fail("dpiConn_tpcCommit", "DPI-1002: invalid dpiConn handle");
    return Check("dpiConn_tpcCommit");
}

QV_FAKE_EXPORT int dpiConn_tpcRollback(dpiConn* conn, dpiXid* xid) {
    QV_FAKE_LOCK;
    Record("dpiConn_tpcRollback(" + Xid(xid) + ")");
    if (!conn) return Fail("dpiConn_tpcRollback", "DPI-1002: invalid dpiConn handle");
    return Check("dpiConn_tpcRollback");
}

QV_FAKE_EXPORT int dpiConn_prepareStmt(dpiConn* conn, int scrollable, const char* sql, uint32_t sqlLength,
                                       const char* tag, uint32_t tagLength, dpiStmt** stmt) {
    QV_FAKE_LOCK;
    const std::string text(sql, sqlLength);
    Record("dpiConn_prepareStmt(scrollable=" + std::to_string(scrollable) + ", sql=" + text +
           ", length=" + std::to_string(sqlLength) + (tag || tagLength ? ", tag" : "") + ")");
    if (!conn) return Fail("dpiConn_prepareStmt", "DPI-1002: invalid dpiConn handle");
    if (Check("dpiConn_prepareStmt") < 0) return -1;
    auto* s = new dpiStmt();
    for (const TFakeScript& script : State.Scripts)
        if (text.find(script.Match) != std::string::npos) {
            s->Script = script;
            break;
        }
    if (s->Script.FailPrepare) {
        delete s;
        return Fail("dpiConn_prepareStmt", "ORA-00942: table or view does not exist");
    }
    if (!s->Script.Info) s->Script.Info = InfoOf(text);
    s->Scrollable = scrollable != 0;
    *stmt = s;
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_getInfo(dpiStmt* stmt, dpiStmtInfo* info) {
    QV_FAKE_LOCK;
    Record("dpiStmt_getInfo");
    *info = *stmt->Script.Info;
    return 0;
}

QV_FAKE_EXPORT int dpiConn_newVar(dpiConn*, dpiOracleTypeNum oracle, dpiNativeTypeNum native,
                                  uint32_t maxArraySize, uint32_t size, int sizeIsBytes, int isArray,
                                  void* objType, dpiVar** var, dpiData** data) {
    QV_FAKE_LOCK;
    Record("dpiConn_newVar(" + std::to_string(oracle) + ", " + std::to_string(native) +
           ", array=" + std::to_string(maxArraySize) + ", size=" + std::to_string(size) +
           ", sizeIsBytes=" + std::to_string(sizeIsBytes) + ", isArray=" + std::to_string(isArray) +
           (objType ? ", object" : "") + ")");
    if (Check("dpiConn_newVar") < 0) return -1;
    auto* v = new dpiVar();
    v->Oracle = oracle;
    v->Native = native;
    v->Data.isNull = 1;
    if (native == DPI_NATIVE_TYPE_LOB) {
        v->Lob = std::make_unique<dpiLob>();
        v->Data.value.asLOB = v->Lob.get();
    }
    *var = v;
    *data = &v->Data;
    return 0;
}

QV_FAKE_EXPORT int dpiVar_setFromBytes(dpiVar* var, uint32_t pos, const char* value, uint32_t length) {
    QV_FAKE_LOCK;
    Record("dpiVar_setFromBytes(" + std::to_string(pos) + ", " + S(value, length) + ")");
    var->Bytes.assign(value ? value : "", length);
    var->Data.value.asBytes.ptr = var->Bytes.data();
    var->Data.value.asBytes.length = length;
    return 0;
}

QV_FAKE_EXPORT int dpiVar_release(dpiVar* var) {
    QV_FAKE_LOCK;
    Record("dpiVar_release");
    ReleaseVar(var);
    return 0;
}

QV_FAKE_EXPORT int dpiLob_setFromBytes(dpiLob* lob, const char* value, uint64_t length) {
    QV_FAKE_LOCK;
    Record("dpiLob_setFromBytes(" + S(value, uint32_t(length)) + ")");
    lob->Bytes.assign(value ? value : "", length);
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_bindByName(dpiStmt* stmt, const char* name, uint32_t length, dpiVar* var) {
    QV_FAKE_LOCK;
    Record("dpiStmt_bindByName(" + S(name, length) + ", " + std::to_string(var->Oracle) + "/" +
           std::to_string(var->Native) + ", " + VarValue(var) + ")");
    ++var->Refs;
    stmt->Bound.emplace_back(std::string(name, length), var);
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_execute(dpiStmt* stmt, dpiExecMode mode, uint32_t* columns) {
    QV_FAKE_LOCK;
    Record("dpiStmt_execute(mode=" + std::to_string(mode) + ")");
    if (Check("dpiStmt_execute") < 0) return -1;
    if (stmt->Script.FailExecute) return Fail("dpiStmt_execute", "ORA-01008: not all variables bound");
    std::vector<std::unique_ptr<dpiLob>> lobs;
    for (auto& [name, var] : stmt->Bound) {
        const auto it = stmt->Script.Outputs.find(name);
        if (it == stmt->Script.Outputs.end()) continue;
        SetData(var->Data, it->second, var->Bytes, lobs);
        if (!lobs.empty()) {
            var->Lob = std::move(lobs.back());
            lobs.clear();
        }
    }
    if (columns) *columns = stmt->Script.Info->isQuery ? uint32_t(stmt->Script.Columns.size()) : 0;
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_scroll(dpiStmt* stmt, dpiFetchMode mode, int32_t offset, int32_t rowCountOffset) {
    QV_FAKE_LOCK;
    Record("dpiStmt_scroll(mode=" + std::to_string(mode) + ", offset=" + std::to_string(offset) + ", " +
           std::to_string(rowCountOffset) + ")");
    if (!stmt->Scrollable) return Fail("dpiStmt_scroll", "ORA-24391: invalid fetch operation");
    stmt->ScrolledLast = mode == DPI_MODE_FETCH_LAST;
    if (mode == DPI_MODE_FETCH_FIRST) stmt->Row = 0;
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_getOciAttr(dpiStmt* stmt, uint32_t attribute, dpiDataBuffer* value,
                                      uint32_t* length) {
    QV_FAKE_LOCK;
    Record("dpiStmt_getOciAttr(" + std::to_string(attribute) + ")");
    const uint32_t rows = uint32_t(stmt->Script.Rows.size());
    value->asUint32 = stmt->Script.Position ? *stmt->Script.Position : stmt->ScrolledLast ? rows : 0;
    *length = sizeof(uint32_t);
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_getQueryInfo(dpiStmt* stmt, uint32_t pos, dpiQueryInfo* info) {
    QV_FAKE_LOCK;
    Record("dpiStmt_getQueryInfo(" + std::to_string(pos) + ")");
    if (pos < 1 || pos > stmt->Script.Columns.size())
        return Fail("dpiStmt_getQueryInfo", "DPI-1028: bad position");
    const TFakeColumn& c = stmt->Script.Columns[pos - 1];
    *info = dpiQueryInfo{};
    info->name = c.Name.data();
    info->nameLength = uint32_t(c.Name.size());
    info->typeInfo.oracleTypeNum = c.Oracle;
    info->typeInfo.defaultNativeTypeNum = c.DefaultNative;
    info->typeInfo.precision = c.Precision;
    info->typeInfo.scale = c.Scale;
    info->typeInfo.fsPrecision = c.FsPrecision;
    info->typeInfo.sizeInChars = c.SizeInChars;
    info->typeInfo.clientSizeInBytes = c.ClientSize;
    info->nullOk = c.NullOk;
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_fetch(dpiStmt* stmt, int* found, uint32_t* index) {
    QV_FAKE_LOCK;
    Record("dpiStmt_fetch");
    *found = stmt->Row < stmt->Script.Rows.size() ? 1 : 0;
    *index = 0;
    if (!*found) return 0;
    const std::vector<TFakeCell>& row = stmt->Script.Rows[stmt->Row++];
    stmt->Values.assign(row.size(), dpiData{});
    stmt->Lobs.clear();
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_getQueryValue(dpiStmt* stmt, uint32_t pos, dpiNativeTypeNum* native,
                                         dpiData** data) {
    QV_FAKE_LOCK;
    Record("dpiStmt_getQueryValue(" + std::to_string(pos) + ")");
    if (stmt->Row == 0 || pos < 1 || pos > stmt->Values.size())
        return Fail("dpiStmt_getQueryValue", "DPI-1029: no row fetched");
    TFakeCell& cell = stmt->Script.Rows[stmt->Row - 1][pos - 1];
    if (cell.ReadFails) return Fail("dpiStmt_getQueryValue", "DPI-1010: not connected");
    SetData(stmt->Values[pos - 1], cell, cell.Bytes, stmt->Lobs);
    *native = cell.Native;
    *data = &stmt->Values[pos - 1];
    return 0;
}

QV_FAKE_EXPORT int dpiStmt_release(dpiStmt* stmt) {
    QV_FAKE_LOCK;
    Record("dpiStmt_release");
    for (auto& bound : stmt->Bound)
        ReleaseVar(bound.second);
    delete stmt;
    return 0;
}

QV_FAKE_EXPORT int dpiLob_getSize(dpiLob* lob, uint64_t* size) {
    QV_FAKE_LOCK;
    Record("dpiLob_getSize");
    if (Check("dpiLob_getSize") < 0) return -1;
    *size = lob->Bytes.size();
    return 0;
}

QV_FAKE_EXPORT int dpiLob_getBufferSize(dpiLob*, uint64_t sizeInChars, uint64_t* sizeInBytes) {
    QV_FAKE_LOCK;
    Record("dpiLob_getBufferSize(" + std::to_string(sizeInChars) + ")");
    *sizeInBytes = sizeInChars * 4;
    return 0;
}

QV_FAKE_EXPORT int dpiLob_readBytes(dpiLob* lob, uint64_t offset, uint64_t amount, char* value,
                                    uint64_t* length) {
    QV_FAKE_LOCK;
    Record("dpiLob_readBytes(" + std::to_string(offset) + ", " + std::to_string(amount) + ", " +
           std::to_string(*length) + ")");
    if (Check("dpiLob_readBytes") < 0) return -1;
    const uint64_t n = std::min<uint64_t>({amount, lob->Bytes.size(), *length});
    std::memcpy(value, lob->Bytes.data(), n); // NOLINT(bugprone-not-null-terminated-result): bytes
    *length = n;
    return 0;
}

} // extern "C"
