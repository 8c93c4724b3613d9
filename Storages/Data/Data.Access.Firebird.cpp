// The Firebird side of the database-access layer, over the Firebird OO API of the client library.
#include "Storages/Data/Data.Access.Firebird.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include <sys/stat.h>

using namespace Firebird;

// Raises every error that a call through it reports as an EDAError.
// Whether any error of the vector says the link to the server broke.
static bool IsConnectionLost(const intptr_t* errors) {
    // The vector is a run of clumps: a tag and one value, except isc_arg_cstring, which carries a
    // length and a pointer and so takes three slots. The extra step keeps the walk in phase;
    // without it a pointer would be read as a tag.
    for (const intptr_t* e = errors; *e != isc_arg_end; e += 2) {
        if (*e == isc_arg_cstring) {
            ++e;
            continue;
        }
        if (*e != isc_arg_gds) continue;
        switch (e[1]) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_att_shutdown:
        case isc_shutdown:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A status for calls into the client library: the API's wrappers call checkException after a call,
// which turns an error into an EDAError. Warnings alone pass, because only STATE_ERRORS is tested.
// The IStatus is disposed by Free, which the owner has to call.
class TFBStatus : public BaseStatusWrapper<TFBStatus> {
public:
    TFBStatus(IStatus* status, IUtil* util) : BaseStatusWrapper(status), fUtil(util) {}
    static void checkException(TFBStatus* status) {
        if (status->dirty && (status->getState() & IStatus::STATE_ERRORS)) status->Raise();
    }
    [[noreturn]] void Raise() {
        // The code handed on is the first error's, or 0 when the vector does not begin with one,
        // while a lost link is looked for in the whole vector.
        char text[2048];
        fUtil->formatStatus(text, sizeof text, status);
        const intptr_t* errors = status->getErrors();
        const int64_t code = errors[0] == isc_arg_gds ? int64_t(errors[1]) : 0;
        throw EDAError(QString::fromUtf8(text), code, IsConnectionLost(errors));
    }
    IUtil* Util() const { return fUtil; }
    void Free() { status->dispose(); }

private:
    IUtil* fUtil;
};

namespace {

constexpr unsigned CharSetOctets = 1;
constexpr unsigned CharSetUnicodeFss = 3;
constexpr unsigned CharSetUtf8 = 4;
// Days between 17 November 1858 (day 0 of the database's dates) and 30 December 1899.
constexpr int64_t DateOffset = 15018;
constexpr unsigned TimeUnitsPerSecond = 10000;

IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

// A builder of parameter blocks, disposed at the end of its scope.
class TBlock {
public:
    TBlock(TFBStatus& status, unsigned kind) : fStatus(status) {
        fBuilder = Master()->getUtilInterface()->getXpbBuilder(&status, kind, nullptr, 0);
    }
    ~TBlock() { fBuilder->dispose(); }
    IXpbBuilder* operator->() const { return fBuilder; }
    const unsigned char* Buffer() { return fBuilder->getBuffer(&fStatus); }
    unsigned Length() { return fBuilder->getBufferLength(&fStatus); }

private:
    TFBStatus& fStatus;
    IXpbBuilder* fBuilder;
};

// Releases an interface at the end of its scope unless taken.
template <typename T> class TReleaser {
public:
    explicit TReleaser(T* object) : fObject(object) {}
    ~TReleaser() {
        if (fObject) fObject->release();
    }
    // Gives up ownership: used after a close that has already released the interface, or to hand
    // the object on.
    T* Take() {
        T* object = fObject;
        fObject = nullptr;
        return object;
    }
    T* operator->() const { return fObject; }
    T* Get() const { return fObject; }

private:
    T* fObject;
};

// Reads the bytes lowest first: 2C 01 gives 0x012C, which is 300. More than eight bytes would push
// the highest ones out, so the caller limits the length.
int64_t LittleEndian(const unsigned char* data, unsigned length) {
    uint64_t value = 0;
    for (unsigned i = length; i > 0; --i)
        value = (value << 8) | data[i - 1];
    return int64_t(value);
}

bool IsCacheable(unsigned type) {
    switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
        return true;
    default:
        return false;
    }
}

// Inserts, updates and deletes fall under skOther along with definitions. Open accepts skSelect
// alone, and Execute handles the two selects apart from the rest.
TDACommandKind KindOf(unsigned type) {
    switch (type) {
    case isc_info_sql_stmt_select:
        return TDACommandKind::skSelect;
    case isc_info_sql_stmt_select_for_upd:
        return TDACommandKind::skSelectForUpdate;
    case isc_info_sql_stmt_exec_procedure:
        return TDACommandKind::skStoredProcNoCrs;
    default:
        return TDACommandKind::skOther;
    }
}

bool IsWideCharSet(unsigned charSet) {
    return charSet == CharSetUtf8 || charSet == CharSetUnicodeFss;
}

// Expects the type without its null bit, which Describe strips. Scale is zero or negative: -2
// gives dtBCD and -6 gives dtFmtBCD, while the subtype test keeps a NUMERIC without decimals from
// being taken for an integer. A type not listed gives dtUnknown.
TDADataType DataTypeOf(unsigned type, int subType, int scale, unsigned charSet) {
    using D = TDADataType;
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
        if (charSet == CharSetOctets) return D::dtByteString;
        return IsWideCharSet(charSet) ? D::dtWideString : D::dtAnsiString;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // NUMERIC and DECIMAL columns: up to four decimals they fit the currency form.
        if (scale != 0 || subType == 1 || subType == 2) return -scale <= 4 ? D::dtBCD : D::dtFmtBCD;
        return type == SQL_SHORT ? D::dtInt16 : type == SQL_LONG ? D::dtInt32 : D::dtInt64;
    case SQL_FLOAT:
        return D::dtSingle;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return D::dtDouble;
    case SQL_BOOLEAN:
        return D::dtBoolean;
    case SQL_TYPE_DATE:
        return D::dtDate;
    case SQL_TYPE_TIME:
        return D::dtTime;
    case SQL_TIMESTAMP:
        return D::dtDateTimeStamp;
    case SQL_BLOB:
        if (subType != 1) return D::dtBlob;
        return IsWideCharSet(charSet) ? D::dtWideMemo : D::dtMemo;
    default:
        return D::dtUnknown;
    }
}

// Asks the metadata once, so that rows can later be decoded without calls into the library. Offset
// and NullOffset are places in the fetched message; the places in the compact row are filled in by
// PlanStorage.
std::vector<TFBCommand::TColumn> Describe(TFBStatus& status, IMessageMetadata* meta) {
    std::vector<TFBCommand::TColumn> columns(meta->getCount(&status));
    for (unsigned i = 0; i < columns.size(); ++i) {
        TFBCommand::TColumn& c = columns[i];
        // The lowest bit only tells whether the column can be null.
        c.Type = meta->getType(&status, i) & ~1u;
        c.SubType = meta->getSubType(&status, i);
        c.Length = meta->getLength(&status, i);
        c.Offset = meta->getOffset(&status, i);
        c.NullOffset = meta->getNullOffset(&status, i);
        c.CharSet = meta->getCharSet(&status, i) & 0xFF;
        c.Scale = meta->getScale(&status, i);
        c.DataType = DataTypeOf(c.Type, c.SubType, c.Scale, c.CharSet);
        const char* alias = meta->getAlias(&status, i);
        c.Name = QString::fromUtf8(alias).toStdU16String();
    }
    return columns;
}

// Writes the form that the type asks for: a date in days, a time in ten-thousandths of a second,
// or both with the date first. 01:02:03.004 becomes 3723 * 10000 + 40 = 37230040.
void PutStamp(const TDAStamp& s, unsigned type, unsigned char* at) {
    const ISC_DATE date = ISC_DATE(DaysFromCivil(s.Year, s.Month, s.Day) + DateOffset);
    const ISC_TIME time = ISC_TIME(((s.Hour * 60u + s.Minute) * 60u + s.Second) * TimeUnitsPerSecond +
                                   s.Milliseconds * (TimeUnitsPerSecond / 1000));
    if (type == SQL_TYPE_DATE) {
        std::memcpy(at, &date, sizeof date);
    } else if (type == SQL_TYPE_TIME) {
        std::memcpy(at, &time, sizeof time);
    } else {
        std::memcpy(at, &date, sizeof date);
        std::memcpy(at + sizeof date, &time, sizeof time);
    }
}

void DecodeDate(ISC_DATE date, TDAStamp& s) {
    CivilFromDays(int64_t(date) - DateOffset, s.Year, s.Month, s.Day);
}

void DecodeTime(ISC_TIME time, TDAStamp& s) {
    // The inverse of PutStamp's time. Units below a millisecond are dropped, so 37230045 also
    // gives 4 milliseconds.
    const unsigned seconds = time / TimeUnitsPerSecond;
    s.Hour = uint16_t(seconds / 3600);
    s.Minute = uint16_t(seconds / 60 % 60);
    s.Second = uint16_t(seconds % 60);
    s.Milliseconds = uint16_t(time % TimeUnitsPerSecond / (TimeUnitsPerSecond / 1000));
}

// An embedded database path (no "host:" in front) that names no file. A remote database is the
// server's to judge, so its I/O error alone counts.
bool IsRemote(const std::string& ADatabase) {
    // A colon at index 1 belongs to a drive letter: "C:\base.fdb" is local and "host:/base.fdb" is
    // remote.
    const size_t colon = ADatabase.find(':');
    return colon != std::string::npos && colon > 1;
}

bool IsMissingFile(const std::string& ADatabase) {
    if (IsRemote(ADatabase)) return true;
    struct stat info {};
    return ::stat(ADatabase.c_str(), &info) != 0 && errno == ENOENT;
}

// Forgets the text of a command's statement unless the scope was left normally: a statement whose
// run failed half-way (a cursor left open, a broken link) is freed rather than kept.
class TKeepOnSuccess {
public:
    explicit TKeepOnSuccess(std::string& text) : fText(text), fExceptions(std::uncaught_exceptions()) {}
    ~TKeepOnSuccess() {
        // More exceptions in flight than at construction means that this scope is being unwound.
        // Comparing the counts, rather than testing for any exception, keeps the answer right when
        // the scope itself runs inside a destructor during unwinding.
        if (std::uncaught_exceptions() > fExceptions) fText.clear();
    }
    TKeepOnSuccess(const TKeepOnSuccess&) = delete;
    TKeepOnSuccess& operator=(const TKeepOnSuccess&) = delete;

private:
    std::string& fText;
    int fExceptions;
};

// Clears the statement cache when its scope ends, however it ends.
class TScopeDDL {
public:
    explicit TScopeDDL(TFBStatementCache* cache) : fCache(cache) {}
    ~TScopeDDL() {
        if (fCache) fCache->Clear();
    }
    TScopeDDL(const TScopeDDL&) = delete;
    TScopeDDL& operator=(const TScopeDDL&) = delete;

private:
    TFBStatementCache* fCache;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement cache

namespace {

void FreeFBStatement(IStatement* statement) noexcept {
    if (!statement) return;
    TFBStatus status(Master()->getStatus(), Master()->getUtilInterface());
    try {
        // A successful free also releases the interface, so the pointer is dropped and the release
        // below is left for the failed case.
        statement->free(&status);
        statement = nullptr;
    } catch (...) {
    }
    // A statement whose free failed (its attachment gone) is still released.
    if (statement) statement->release();
    status.Free();
}

} // namespace

// The statement held so far is freed first, and the source is left without statement and metadata,
// so no two objects release the same interface.
TFBPrepared& TFBPrepared::operator=(TFBPrepared&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    Statement = std::exchange(other.Statement, nullptr);
    Described = std::exchange(other.Described, false);
    Type = other.Type;
    Input = std::exchange(other.Input, nullptr);
    Output = std::exchange(other.Output, nullptr);
    Inputs = std::move(other.Inputs);
    Columns = std::move(other.Columns);
    RowLength = other.RowLength;
    return *this;
}

// May be called again: the pointers are cleared as they are released, and FreeFBStatement ignores
// null.
void TFBPrepared::Reset() noexcept {
    if (Input) Input->release();
    if (Output) Output->release();
    Input = Output = nullptr;
    FreeFBStatement(std::exchange(Statement, nullptr));
    Described = false;
    Inputs.clear();
    Columns.clear();
}

// Hands the statement over and removes it from the cache, so two commands with the same text are
// not given the same one. A miss gives an empty TFBPrepared, which Prepare recognises by its null
// Statement.
TFBPrepared TFBStatementCache::Take(const std::string& text) {
    const auto found = fIndex.find(text);
    if (found == fIndex.end()) {
        ++fMisses;
        return {};
    }
    const auto entry = found->second;
    fIndex.erase(found);
    TFBPrepared statement = std::move(entry->second);
    fOrder.erase(entry);
    ++fHits;
    return statement;
}

void TFBStatementCache::Give(const std::string& text, TFBPrepared&& statement) {
    // A second statement of a kept text goes with the caller's.
    if (fCapacity == 0 || fIndex.count(text) != 0) return;
    // The newest goes in front, so the loop below drops from the back the one given longest ago.
    // With a capacity of 2, giving A, B and C leaves C and B.
    fOrder.emplace_front(text, std::move(statement));
    try {
        fIndex.emplace(fOrder.front().first, fOrder.begin());
    } catch (...) {
        // Without an index entry the node could not be found again.
        fOrder.pop_front();
        throw;
    }
    while (fOrder.size() > fCapacity) {
        // The key is read from the node, so the index entry has to go before the node.
        fIndex.erase(fOrder.back().first);
        fOrder.pop_back();
    }
}

void TFBStatementCache::Clear() noexcept {
    // Statements in use by commands are not in the cache; the new generation makes FreeStatement
    // free them instead of giving them back.
    ++fGeneration;
    fIndex.clear();
    fOrder.clear();
}

// ---------------------------------------------------------------------------------------------
// Connection

TFBConnection::TFBConnection()
    : fStatus(std::make_unique<TFBStatus>(Master()->getStatus(), Master()->getUtilInterface())) {}

TFBConnection::~TFBConnection() {
    Close();
    fStatus->Free();
}

void TFBConnection::Reconnect() {
    // A copy, because Open overwrites fParams while it still reads its argument.
    Open(TFBConnectionParams(fParams));
}

// Closes what was open, then attaches. Creation follows only when it was asked for and attaching
// failed with an I/O error; other failures go on to the caller, and so does a failure to create.
void TFBConnection::Open(const TFBConnectionParams& params) {
    Close();
    fParams = params;
    // A reconnect attaches to what was opened: a database lost meanwhile is never made anew.
    fParams.CreateIfMissing = false;
    TReleaser<IProvider> provider(Master()->getDispatcher());
    TBlock dpb(*fStatus, IXpbBuilder::DPB);
    if (!params.User.empty()) dpb->insertString(fStatus.get(), isc_dpb_user_name, params.User.c_str());
    if (!params.Password.empty()) dpb->insertString(fStatus.get(), isc_dpb_password, params.Password.c_str());
    dpb->insertString(fStatus.get(), isc_dpb_lc_ctype, params.CharacterSet.c_str());
    try {
        fAttachment =
            provider->attachDatabase(fStatus.get(), params.Database.c_str(), dpb.Length(), dpb.Buffer());
        NoteFile();
        return;
    } catch (const EDAError& e) {
        if (e.Code() != isc_io_error || !params.CreateIfMissing) throw;
        // Only a file that is not there is made; one the engine cannot open stays as it is.
        if (!IsMissingFile(params.Database)) throw;
    }
    // The block already holds the user, password and character set from the attempt to attach;
    // only what creation adds is put in.
    dpb->insertInt(fStatus.get(), isc_dpb_page_size, params.PageSize);
    dpb->insertString(fStatus.get(), isc_dpb_set_db_charset, params.CharacterSet.c_str());
    fAttachment =
        provider->createDatabase(fStatus.get(), params.Database.c_str(), dpb.Length(), dpb.Buffer());
    NoteFile();
}

void TFBConnection::NoteFile() {
    // Zero means not known, and CheckFileKept then checks nothing. This is so for remote databases
    // and when stat fails.
    fFileDevice = fFileInode = 0;
    struct stat info {};
    if (IsRemote(fParams.Database) || ::stat(fParams.Database.c_str(), &info) != 0) return;
    fFileDevice = uint64_t(info.st_dev);
    fFileInode = uint64_t(info.st_ino);
}

// Compares device and inode with those seen at opening. On Unix an open file stays usable after
// its name is deleted or given to another file, so without this check work could go on in a file
// that its path no longer reaches.
void TFBConnection::CheckFileKept() const {
    if (fFileInode == 0) return;
    struct stat info {};
    const bool present = ::stat(fParams.Database.c_str(), &info) == 0;
    if (present && uint64_t(info.st_dev) == fFileDevice && uint64_t(info.st_ino) == fFileInode) return;
    const QString path = QString::fromStdString(fParams.Database);
    throw EDAError(present ? QStringLiteral("The database file \"%1\" was replaced while it was open").arg(path)
                           : QStringLiteral("The database file \"%1\" was removed while it was open: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                   isc_io_error);
}

void TFBConnection::Close() noexcept {
    // Kept statements belong to the attachment and have to be freed while it is still there.
    fStatements.Clear();
    if (!fAttachment) return;
    try {
        // A successful detach releases the interface; release is called here only after a failed
        // one.
        fAttachment->detach(fStatus.get());
        fAttachment = nullptr;
        return;
    } catch (...) {
    }
    fAttachment->release();
    fAttachment = nullptr;
}

uint64_t TFBConnection::ServerVersion() {
    const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
    unsigned char buffer[512] = {};
    fAttachment->getInfo(fStatus.get(), sizeof items, items, sizeof buffer, buffer);
    // item, 2-byte length, count, then the first text with its 1-byte length
    if (buffer[0] != isc_info_firebird_version) return 0;
    const unsigned length = buffer[4];
    const std::string text(reinterpret_cast<const char*>(buffer + 5),
                           std::min<size_t>(length, sizeof buffer - 5));
    // Skips what stands before the first digit. Without a digit this is npos, the loop does not
    // run and the result is 0.
    size_t i = text.find_first_of("0123456789");
    uint64_t parts[4] = {};
    for (int k = 0; k < 4 && i < text.size(); ++k) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            parts[k] = parts[k] * 10 + uint64_t(text[i++] - '0');
        if (i >= text.size() || text[i] != '.') break;
        ++i;
    }
    return parts[0] * 100000000 + parts[1] * 1000000 + parts[2] * 10000 + parts[3];
}

// ---------------------------------------------------------------------------------------------
// Transactions

TFBTransaction::~TFBTransaction() {
    if (!fHandle) return;
    try {
        Rollback();
    } catch (...) {
    }
    // After a failed rollback the handle is still set and is released here.
    if (fHandle) fHandle->release();
}

// Tries once, and once more after a reconnect if the link to the server was found broken; a second
// failure goes to the caller. Reading and writing transactions alike see what others commit
// meanwhile, and wait on a lock conflict.
void TFBTransaction::StartTransaction(bool readOnly) {
    if (fHandle) throw EDAError(QStringLiteral("The transaction is already active"));
    if (!fConnection.Connected()) throw EDAError(QStringLiteral("The connection is not open"));
    fConnection.CheckFileKept();
    static const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_wait};
    static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_wait};
    const unsigned char* tpb = readOnly ? readTpb : writeTpb;
    static_assert(sizeof readTpb == sizeof writeTpb);
    constexpr unsigned tpbLength = sizeof writeTpb;
    try {
        fHandle = fConnection.Attachment()->startTransaction(&fConnection.Status(), tpbLength, tpb);
        return;
    } catch (const EDAError& e) {
        if (!e.ConnectionLost()) throw;
    }
    // Reconnecting also clears the statement cache and raises its generation, so statements of the
    // lost attachment are not kept.
    fConnection.Reconnect();
    fHandle = fConnection.Attachment()->startTransaction(&fConnection.Status(), tpbLength, tpb);
}

int64_t TFBTransaction::TransactionID() {
    if (!fHandle) return 0;
    const unsigned char items[] = {isc_info_tra_id, isc_info_end};
    unsigned char buffer[32] = {};
    fHandle->getInfo(&fConnection.Status(), sizeof items, items, sizeof buffer, buffer);
    if (buffer[0] != isc_info_tra_id) return 0;
    // The two length bytes come lowest first. The number follows at byte 3 and is cut at eight
    // bytes, the most that LittleEndian can hold.
    const unsigned length = std::min(unsigned(buffer[1] | buffer[2] << 8), 8u);
    return LittleEndian(buffer + 3, length);
}

void TFBTransaction::Prepare() {
    if (!fHandle) throw EDAError(QStringLiteral("The transaction is not active"));
    fHandle->prepare(&fConnection.Status(), 0, nullptr);
}

void TFBTransaction::Commit() {
    if (!fHandle) throw EDAError(QStringLiteral("The transaction is not active"));
    // The interface is released by a successful commit.
    fHandle->commit(&fConnection.Status());
    // Reached only on success: a failed commit leaves the handle set, so the transaction can still
    // be rolled back.
    fHandle = nullptr;
}

void TFBTransaction::Rollback() {
    if (!fHandle) throw EDAError(QStringLiteral("The transaction is not active"));
    fHandle->rollback(&fConnection.Status());
    fHandle = nullptr;
}

// Starts a transaction only when none is active. When one is, both Done and the destructor leave
// it alone, and its owner decides on the commit.
TFBAutoTransaction::TFBAutoTransaction(TFBTransaction& transaction) : fTransaction(transaction) {
    if (fTransaction.Active()) return;
    fTransaction.StartTransaction();
    fStarted = true;
}

TFBAutoTransaction::~TFBAutoTransaction() {
    if (!fStarted || !fTransaction.Active()) return;
    try {
        fTransaction.Rollback();
    } catch (...) {
    }
}

void TFBAutoTransaction::Done() {
    if (!fStarted) return;
    fStarted = false;
    fTransaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// Commands

TFBCommand::~TFBCommand() {
    Release();
}

void TFBCommand::Release() noexcept {
    CloseCursor();
    FreeStatement();
}

// Gives the statement back to the cache if its text was noted, the cache was not cleared since
// Prepare and the connection is still open; otherwise frees it.
void TFBCommand::FreeStatement() noexcept {
    const std::string text = std::move(fCachedText);
    fCachedText.clear();
    if (!fPrepared.Statement) return;
    TFBStatementCache& cache = fTransaction.Connection().Statements();
    if (text.empty() || fCacheGeneration != cache.Generation() || !fTransaction.Connection().Connected()) {
        fPrepared.Reset();
        return;
    }
    // Kept with its description, which the next command of the text takes over as it is.
    try {
        cache.Give(text, std::move(fPrepared));
    } catch (...) {
        // Not kept: freed here.
    }
    // Give leaves the statement here when the cache keeps none or already has the text, and this
    // is then what frees it.
    fPrepared.Reset();
}

TDAFieldType TFBCommand::ColumnFieldType(int column) const {
    return DataTypeToFieldType(fPrepared.Columns[size_t(column)].DataType);
}

// Gets the statement ready: the old one is given up, the text is built, and the cache or else the
// server supplies the statement. A cached one comes with its description, so types and columns are
// not asked for again. The parameters the server counts must match the markers of the text.
void TFBCommand::Prepare() {
    // Comes first, so that the same text can be taken straight back from the cache.
    Release();
    // For a stored procedure this runs queries of its own on the transaction.
    const std::string text = StatementText();
    TFBStatus& status = fTransaction.Connection().Status();
    IAttachment* attachment = fTransaction.Connection().Attachment();
    if (!attachment) throw EDAError(QStringLiteral("The connection is not open"));
    TFBStatementCache& cache = fTransaction.Connection().Statements();
    TFBPrepared& prepared = fPrepared;
    prepared = cache.Take(text);
    if (!prepared.Statement)
        prepared.Statement = attachment->prepare(&status, fTransaction.Handle(), 0, text.c_str(),
                                                 SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    if (!prepared.Described) {
        prepared.Type = prepared.Statement->getType(&status);
        prepared.Input = prepared.Statement->getInputMetadata(&status);
        prepared.Output = prepared.Statement->getOutputMetadata(&status);
        prepared.Inputs = Describe(status, prepared.Input);
        prepared.Columns = Describe(status, prepared.Output);
        prepared.RowLength = prepared.Output->getMessageLength(&status);
        prepared.Described = true;
    }
    fKind = KindOf(prepared.Type);
    // Only data statements are kept: a definition changes what the others mean, and transaction
    // statements belong to the one transaction.
    if (IsCacheable(fPrepared.Type)) {
        fCachedText = text;
        fCacheGeneration = cache.Generation();
    }
    PlanStorage();
    if (fPrepared.Inputs.size() != fMarkers.size())
        throw EDAError(QStringLiteral("The statement has %1 parameters, its text names %2")
                           .arg(fPrepared.Inputs.size())
                           .arg(fMarkers.size()));
}

// Builds the input message in the buffer and returns its metadata with a reference that the caller
// must release. Parameters are sent in the form their values have, not always the one the server
// described, and the server converts. Two passes are needed, because the offsets are known only
// once the types and lengths are set.
IMessageMetadata* TFBCommand::BindInput(std::vector<unsigned char>& buffer) {
    using K = TDAVariant::TKind;
    TFBStatus& status = fTransaction.Connection().Status();
    if (fPrepared.Inputs.empty()) {
        // Adds a reference, so that the caller can release this result like a built one.
        fPrepared.Input->addRef();
        return fPrepared.Input;
    }
    TReleaser<IMetadataBuilder> builder(fPrepared.Input->getBuilder(&status));
    for (unsigned i = 0; i < fPrepared.Inputs.size(); ++i) {
        // fMarkers leads from the position in the statement to the parameter, so one parameter can
        // fill several positions.
        const TDAParam& param = fParams[size_t(fMarkers[i])];
        const TDAVariant& v = param.Value;
        const unsigned described = fPrepared.Inputs[i].Type;
        auto set = [&](unsigned type, unsigned length, int scale = 0, unsigned charSet = 0) {
            // The added bit marks the type as nullable, to go with the null indicator written
            // below.
            builder->setType(&status, i, type | 1);
            builder->setLength(&status, i, length);
            builder->setScale(&status, i, scale);
            if (type == SQL_VARYING || type == SQL_TEXT) builder->setCharSet(&status, i, charSet);
        };
        switch (v.Kind) {
        // A currency goes as its integer with four decimals: 125000 at scale -4 is 12.5.
        case K::Int:
        case K::Currency:
            set(SQL_INT64, 8, v.Kind == K::Currency ? -4 : 0);
            break;
        case K::UInt:
            // Above INT64_MAX the number goes as decimal text; 20 characters hold the largest,
            // 18446744073709551615.
            if (v.AsUInt <= uint64_t(INT64_MAX))
                set(SQL_INT64, 8);
            else
                set(SQL_VARYING, 20, 0, CharSetUtf8);
            break;
        case K::Bool:
            set(SQL_BOOLEAN, 1);
            break;
        case K::Float:
            if (param.FieldType == TDAFieldType::ftSingle)
                set(SQL_FLOAT, 4);
            else
                set(SQL_DOUBLE, 8);
            break;
        case K::DateTime:
            // A date or a time alone is sent when either the statement or the parameter asks for
            // it; otherwise both go together.
            if (described == SQL_TYPE_DATE || param.FieldType == TDAFieldType::ftDate)
                set(SQL_TYPE_DATE, 4);
            else if (described == SQL_TYPE_TIME || param.FieldType == TDAFieldType::ftTime)
                set(SQL_TYPE_TIME, 4);
            else
                set(SQL_TIMESTAMP, 8);
            break;
        case K::Text:
        case K::Bytes:
            // A blob parameter takes only an eight-byte id here, and its content is written in the
            // second pass. Other texts go as varying, with a declared length of at least 1 even
            // when empty.
            if (described == SQL_BLOB) {
                set(SQL_BLOB, 8);
                builder->setSubType(&status, i, fPrepared.Inputs[i].SubType);
            } else {
                set(SQL_VARYING, std::max<unsigned>(unsigned(v.Data.size()), 1), 0,
                    v.Kind == K::Bytes ? CharSetOctets : CharSetUtf8);
            }
            break;
        // Nothing is set: a null keeps the described type and is told by its indicator alone.
        case K::Unassigned:
        case K::Null:
            break;
        }
    }
    IMessageMetadata* meta = builder->getMetadata(&status);
    TReleaser<IMessageMetadata> guard(meta);
    buffer.assign(meta->getMessageLength(&status), 0);
    for (unsigned i = 0; i < fPrepared.Inputs.size(); ++i) {
        const TDAParam& param = fParams[size_t(fMarkers[i])];
        const TDAVariant& v = param.Value;
        unsigned char* at = buffer.data() + meta->getOffset(&status, i);
        const short null = (v.Kind == K::Null || v.Kind == K::Unassigned) ? -1 : 0;
        std::memcpy(buffer.data() + meta->getNullOffset(&status, i), &null, sizeof null);
        if (null) continue;
        const unsigned type = meta->getType(&status, i) & ~1u;
        switch (type) {
        case SQL_INT64: {
            const int64_t value = v.Kind == K::UInt ? int64_t(v.AsUInt) : v.AsInt;
            std::memcpy(at, &value, sizeof value);
            break;
        }
        case SQL_BOOLEAN:
            *at = v.AsBool ? 1 : 0;
            break;
        case SQL_FLOAT: {
            const float value = float(v.AsDouble);
            std::memcpy(at, &value, sizeof value);
            break;
        }
        case SQL_DOUBLE:
            std::memcpy(at, &v.AsDouble, sizeof v.AsDouble);
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
            PutStamp(DecodeDateTime(v.AsDouble), type, at);
            break;
        case SQL_VARYING: {
            const std::string text = v.Kind == K::UInt ? std::to_string(v.AsUInt) : v.Data;
            const uint16_t length = uint16_t(text.size());
            // The count in front of the text has 16 bits, so 65535 bytes is the limit.
            if (text.size() > 0xFFFF) throw EDAError(QStringLiteral("A text parameter is too long"));
            std::memcpy(at, &length, sizeof length);
            // A counted text, not a zero-terminated one.
            std::memcpy(at + sizeof length, text.data(), text.size()); // NOLINT(bugprone-not-null-terminated-result)
            break;
        }
        case SQL_BLOB: {
            ISC_QUAD id{};
            TReleaser<IBlob> blob(fTransaction.Connection().Attachment()->createBlob(
                &status, fTransaction.Handle(), &id, 0, nullptr));
            // Written in segments of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464.
            // An empty value gives an empty blob.
            for (size_t done = 0; done < v.Data.size();) {
                const unsigned chunk = unsigned(std::min<size_t>(v.Data.size() - done, 32768));
                blob->putSegment(&status, chunk, v.Data.data() + done);
                done += chunk;
            }
            blob->close(&status);
            // A successful close has released the blob, so the guard must let go of it.
            blob.Take();
            std::memcpy(at, &id, sizeof id);
            break;
        }
        default:
            break;
        }
    }
    return guard.Take();
}

// Loads the content of the message's non-null blobs into fBlobs and writes the index of each over
// its eight-byte id. It must run once for a message and before StoreRow copies it, since the id is
// gone afterwards.
void TFBCommand::ReadBlobs(unsigned char* row) {
    TFBStatus& status = fTransaction.Connection().Status();
    for (const TColumn& c : fPrepared.Columns) {
        if (c.Type != SQL_BLOB) continue;
        short null = 0;
        std::memcpy(&null, row + c.NullOffset, sizeof null);
        if (null) continue;
        ISC_QUAD id;
        std::memcpy(&id, row + c.Offset, sizeof id);
        std::string content;
        TReleaser<IBlob> blob(fTransaction.Connection().Attachment()->openBlob(&status, fTransaction.Handle(),
                                                                               &id, 0, nullptr));
        char chunk[32768];
        for (;;) {
            unsigned length = 0;
            const int result = blob->getSegment(&status, sizeof chunk, chunk, &length);
            // RESULT_SEGMENT means that the segment was longer than the buffer: what came is kept
            // and the next call brings more of it. A result other than these two ends the blob.
            if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT) break;
            content.append(chunk, length);
        }
        blob->close(&status);
        blob.Take();
        // The row keeps the position of the content in place of the blob id.
        const uint64_t index = fBlobs.size();
        fWindowBytes += content.size();
        fBlobs.push_back(std::move(content));
        std::memcpy(row + c.Offset, &index, sizeof index);
    }
}

// Runs a plain select. With fFetchWindow above zero only the first window of rows is read, and the
// cursor stays open while more rows follow; otherwise the whole result is read and the cursor
// closed.
void TFBCommand::Open() {
    if (!fPrepared.Statement) Prepare();
    if (fKind != TDACommandKind::skSelect)
        throw EDAError(QStringLiteral("The statement returns no result set"));
    const TKeepOnSuccess keep(fCachedText);
    CloseCursor();
    TFBStatus& status = fTransaction.Connection().Status();
    std::vector<unsigned char> input;
    TReleaser<IMessageMetadata> inMeta(BindInput(input));
    TReleaser<IResultSet> cursor(fPrepared.Statement->openCursor(&status, fTransaction.Handle(), inMeta.Get(),
                                                                 input.data(), fPrepared.Output, 0));
    // Rows, chunks and blobs go together: the rows point into the chunks and hold indexes into
    // fBlobs.
    fRows.clear();
    fChunks.clear();
    fBlobs.clear();
    fRowCount = 0;
    fWindowBytes = 0;
    fWithBlobs = std::any_of(fPrepared.Columns.begin(), fPrepared.Columns.end(),
                             [](const TColumn& c) { return c.Type == SQL_BLOB; });
    // Each row arrives in one buffer that stays in the cache and is kept in its compact form.
    fMessage.resize(fPrepared.RowLength);
    if (fFetchWindow > 0) {
        fCursor = cursor.Take();
        FillWindow();
        return;
    }
    while (cursor->fetchNext(&status, fMessage.data()) == IStatus::RESULT_OK)
        KeepMessage();
    fRowCount = fRows.size();
    cursor->close(&status);
    cursor.Take();
}

void TFBCommand::KeepMessage() {
    // Blobs come first, because reading them changes the message that is measured and copied next.
    if (fWithBlobs) ReadBlobs(fMessage.data());
    const size_t size = StoredSize(fMessage.data());
    unsigned char* row = Allocate(size);
    StoreRow(fMessage.data(), row);
    fRows.push_back(row);
    fWindowBytes += size;
}

namespace {

constexpr unsigned VaryingStored = sizeof(uint16_t) + sizeof(uint32_t);
constexpr size_t ChunkSize = 1 << 20;
// A window also ends once its rows hold this much, however few they are.
constexpr size_t WindowBytes = size_t(1) << 20;
} // namespace

// Fills one window and reads one row beyond it to learn whether there is more. That row waits in
// fMessage, marked by fPending, and opens the next window. With a window of 2 and three rows, the
// first call keeps two and holds the third; the next keeps that one, finds nothing more and closes
// the cursor.
void TFBCommand::FillWindow() {
    TFBStatus& status = fTransaction.Connection().Status();
    if (fPending) {
        fPending = false;
        KeepMessage();
    }
    // Tested before a row is fetched, not after, so a single row larger than the limit is still
    // kept. Blob contents count towards the size.
    const auto full = [&] { return fRows.size() >= size_t(fFetchWindow) || fWindowBytes >= WindowBytes; };
    bool more = true;
    while (!full() && (more = fCursor->fetchNext(&status, fMessage.data()) == IStatus::RESULT_OK))
        KeepMessage();
    fRowCount = fRows.size();
    if (more && fCursor->fetchNext(&status, fMessage.data()) == IStatus::RESULT_OK) {
        fPending = true;
        return;
    }
    fCursor->close(&status);
    fCursor = nullptr;
}

// Replaces the window, so cells read from the earlier rows must not be used afterwards: their Data
// points into memory that is freed or used again. False means that no further row is waiting.
bool TFBCommand::FetchMore() {
    if (!fPending || !fCursor) return false;
    ResetRows();
    FillWindow();
    return true;
}

void TFBCommand::ResetRows() {
    fRows.clear();
    fBlobs.clear();
    fRowCount = 0;
    fWindowBytes = 0;
    // One chunk of the usual size is kept for the next window; several, or one made for an
    // oversized row, are dropped.
    if (fChunks.size() > 1 || (!fChunks.empty() && fChunkSize != ChunkSize)) fChunks.clear();
    fChunkUsed = 0;
}

void TFBCommand::CloseCursor() noexcept {
    fPending = false;
    if (!fCursor) return;
    // Released without closing: a cursor dropped half-way has nothing left to say.
    fCursor->release();
    fCursor = nullptr;
}

void TFBCommand::Execute() {
    if (!fPrepared.Statement) Prepare();
    const TKeepOnSuccess keep(fCachedText);
    TFBStatus& status = fTransaction.Connection().Status();
    std::vector<unsigned char> input;
    TReleaser<IMessageMetadata> inMeta(BindInput(input));
    fBlobs.clear();
    if (fKind == TDACommandKind::skSelect || fKind == TDACommandKind::skSelectForUpdate) {
        // A select that is executed rather than opened runs without handing rows over.
        TReleaser<IResultSet> cursor(fPrepared.Statement->openCursor(
            &status, fTransaction.Handle(), inMeta.Get(), input.data(), fPrepared.Output, 0));
        cursor->close(&status);
        cursor.Take();
        return;
    }
    std::vector<unsigned char> message(fPrepared.RowLength);
    // Statements prepared before a definition changed may no longer match it: after DDL on this
    // connection every kept statement is prepared anew (also when the definition failed).
    TScopeDDL ddl(fPrepared.Type == isc_info_sql_stmt_ddl ? &fTransaction.Connection().Statements()
                                                          : nullptr);
    // Output columns come back in one message; a statement without any gets null for both metadata
    // and buffer.
    fPrepared.Statement->execute(&status, fTransaction.Handle(), inMeta.Get(), input.data(),
                                 fPrepared.Columns.empty() ? nullptr : fPrepared.Output,
                                 fPrepared.Columns.empty() ? nullptr : message.data());
    if (!fPrepared.Columns.empty()) {
        ReadBlobs(message.data());
        // The same compact form as that of fetched rows, so DecodeCell can read both.
        fOutputRow.assign(StoredSize(message.data()), 0);
        StoreRow(message.data(), fOutputRow.data());
    }
    fExecuted = true;
}

// Reads a cell from the compact row. Text and blob cells point into the row or into fBlobs and
// hold only as long as these do. Numbers are copied with memcpy, as the compact form is not
// aligned. A null cell returns before its value is touched.
void TFBCommand::DecodeCell(const unsigned char* row, const TColumn& c, TDACell& cell) const {
    cell.DataType = c.DataType;
    // The server's -2 becomes 2: AsInt 1234 with Scale 2 is 12.34.
    cell.Scale = int16_t(-c.Scale);
    cell.Data = nullptr;
    cell.Size = 0;
    cell.IsNull = row[c.NullStored] != 0;
    if (cell.IsNull) return;
    const unsigned char* at = row + c.Stored;
    switch (c.Type) {
    case SQL_TEXT: {
        unsigned length = c.Length;
        // Fixed-length texts come without their padding.
        if (c.CharSet != CharSetOctets)
            while (length > 0 && at[length - 1] == ' ')
                --length;
        cell.Data = at;
        cell.Size = length;
        break;
    }
    case SQL_VARYING: {
        uint16_t length = 0;
        uint32_t position = 0;
        std::memcpy(&length, at, sizeof length);
        std::memcpy(&position, at + sizeof length, sizeof position);
        // The position counts from the start of the row, not from the column.
        cell.Data = row + position;
        cell.Size = length;
        break;
    }
    case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, at, sizeof v);
        cell.AsInt = v;
        break;
    }
    case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        cell.AsInt = v;
        break;
    }
    case SQL_INT64:
        std::memcpy(&cell.AsInt, at, sizeof cell.AsInt);
        break;
    case SQL_FLOAT:
        std::memcpy(&cell.AsSingle, at, sizeof cell.AsSingle);
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        std::memcpy(&cell.AsDouble, at, sizeof cell.AsDouble);
        break;
    case SQL_BOOLEAN:
        cell.AsBool = *at != 0;
        break;
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, at, sizeof d);
        cell.AsStamp = TDAStamp{};
        DecodeDate(d, cell.AsStamp);
        break;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, at, sizeof t);
        cell.AsStamp = TDAStamp{};
        DecodeTime(t, cell.AsStamp);
        break;
    }
    case SQL_TIMESTAMP: {
        ISC_DATE d;
        ISC_TIME t;
        std::memcpy(&d, at, sizeof d);
        std::memcpy(&t, at + sizeof d, sizeof t);
        DecodeDate(d, cell.AsStamp);
        DecodeTime(t, cell.AsStamp);
        break;
    }
    case SQL_BLOB: {
        uint64_t index;
        std::memcpy(&index, at, sizeof index);
        const std::string& content = fBlobs[size_t(index)];
        cell.Data = content.data();
        cell.Size = uint32_t(content.size());
        break;
    }
    default:
        break;
    }
}

// Lays out the compact row: one null byte per column, the fixed parts in column order, then the
// varying texts. An INTEGER and a VARCHAR take null bytes 0 and 1, the number at 2, the text's
// length and position from 6, and the texts from 12, which is fStoredFixed.
void TFBCommand::PlanStorage() {
    unsigned at = unsigned(fPrepared.Columns.size());
    for (unsigned i = 0; i < fPrepared.Columns.size(); ++i) {
        TColumn& c = fPrepared.Columns[i];
        c.NullStored = i;
        c.Stored = at;
        at += c.Type == SQL_VARYING ? VaryingStored : c.Length;
    }
    fStoredFixed = at;
}

// The message reserves a varying column its full length; only the used bytes count here. With the
// 12 fixed bytes of that example, "abc" makes 15. A null's length is counted as it stands in the
// message, so the size can be more than StoreRow needs, but not less.
size_t TFBCommand::StoredSize(const unsigned char* message) const {
    size_t size = fStoredFixed;
    for (const TColumn& c : fPrepared.Columns) {
        if (c.Type != SQL_VARYING) continue;
        uint16_t length = 0;
        std::memcpy(&length, message + c.Offset, sizeof length);
        size += length;
    }
    return size;
}

// Writes the layout of PlanStorage; the target must have the StoredSize of the same message. The
// tail is where the next text goes: in the example it starts at 12 and is 15 after "abc".
void TFBCommand::StoreRow(const unsigned char* message, unsigned char* target) const {
    uint32_t tail = fStoredFixed;
    for (const TColumn& c : fPrepared.Columns) {
        short null = 0;
        std::memcpy(&null, message + c.NullOffset, sizeof null);
        target[c.NullStored] = null ? 1 : 0;
        if (c.Type != SQL_VARYING) {
            std::memcpy(target + c.Stored, message + c.Offset, c.Length);
            continue;
        }
        uint16_t length = 0;
        // A null takes no text: its length stays 0 whatever the message holds.
        if (!null) std::memcpy(&length, message + c.Offset, sizeof length);
        std::memcpy(target + c.Stored, &length, sizeof length);
        std::memcpy(target + c.Stored + sizeof length, &tail, sizeof tail);
        std::memcpy(target + tail, message + c.Offset + sizeof length, length);
        tail += length;
    }
}

// Hands out room from the last chunk. Chunks are not resized, so rows already handed out keep
// their addresses. A row that does not fit starts a new chunk, of 1 MiB or of the row's own size
// if that is more, and the rest of the old chunk stays unused.
unsigned char* TFBCommand::Allocate(size_t size) {
    if (fChunks.empty() || size > fChunkSize - fChunkUsed) {
        fChunkSize = std::max(size, ChunkSize);
        // Left uninitialised: every byte of a kept row is written before it is read.
        fChunks.emplace_back(new unsigned char[fChunkSize]);
        fChunkUsed = 0;
    }
    unsigned char* at = fChunks.back().get() + fChunkUsed;
    fChunkUsed += size;
    return at;
}

// The row counts within the current window, and both indexes must be in range.
void TFBCommand::ReadCell(int row, int column, TDACell& cell) const {
    DecodeCell(fRows[size_t(row)], fPrepared.Columns[size_t(column)], cell);
}

bool TFBCommand::ReadParamCell(int, TDACell&) const {
    return false;
}

bool TFBCommand::ReadOutputCell(int column, TDACell& cell) const {
    // A negative column is an ordinary question: TFBStoredProc asks with one for its input
    // parameters.
    if (!fExecuted || column < 0 || column >= ColumnCount()) return false;
    DecodeCell(fOutputRow.data(), fPrepared.Columns[size_t(column)], cell);
    return true;
}

namespace {

// A definition of a procedure, trigger, function or package, or a block: its body names its own
// variables with a leading colon, and the statement takes no parameters.
bool IsModuleDefinition(const QString& sql) {
    // Every such definition starts with one of these letters: the rest of the statements need no
    // match.
    qsizetype first = 0;
    while (first < sql.size() && sql[first].isSpace())
        ++first;
    if (first == sql.size() || !QStringView(u"CAREcare").contains(sql[first])) return false;
    // EXECUTE PROCEDURE is not matched, so the parameters of such a statement are still looked
    // for.
    static const QRegularExpression definition(
        QStringLiteral(
            "^\\s*((CREATE\\s+OR\\s+ALTER|CREATE|ALTER|RECREATE)\\s+(PROCEDURE|TRIGGER|FUNCTION|PACKAGE)|"
            "EXECUTE\\s+BLOCK)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return definition.match(sql).hasMatch();
}

} // namespace

TFBQuery::TFBQuery(TFBTransaction& transaction, const QString& sql) : TFBCommand(transaction) {
    // Left unparsed: no markers are noted, and the colons of the body go to the server as they
    // are.
    if (IsModuleDefinition(sql)) {
        fText = sql.toUtf8().toStdString();
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    TDAParsedSQL parsed = ParseParamMarkers(std::string_view(utf8.constData(), size_t(utf8.size())));
    fText = std::move(parsed.Text);
    fMarkers = ParamsOfMarkers(parsed.Markers);
}

// Builds the call from what the database says of the procedure: P with two inputs gives SELECT *
// FROM "P"(?, ?) when it is selectable and EXECUTE PROCEDURE "P"(?, ?) otherwise. It also rebuilds
// fParams and fMarkers, so it has to run before Prepare compares their count with the server's.
std::string TFBStoredProc::StatementText() {
    TFBQuery kind(fTransaction,
                  QStringLiteral("SELECT RDB$PROCEDURE_TYPE FROM RDB$PROCEDURES "
                                 "WHERE RDB$PROCEDURE_NAME = :NAME AND RDB$PACKAGE_NAME IS NULL"));
    kind.SetParamText(QStringLiteral("NAME"), fName);
    kind.Open();
    if (kind.RecordCount() == 0)
        throw EDAError(QStringLiteral("Stored procedure %1 is not found").arg(FBQuotedName(fName)));
    const bool selectable = kind.CellInt(0, 0) == 1;

    // Sorted by type first, so the inputs, type 0, come before the outputs; ReadParamCell relies
    // on this.
    TFBQuery params(fTransaction,
                    QStringLiteral("SELECT RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE "
                                   "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = :NAME "
                                   "AND RDB$PACKAGE_NAME IS NULL "
                                   "ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"));
    params.SetParamText(QStringLiteral("NAME"), fName);
    params.Open();
    // Types given before the procedure was known are kept for the parameters that carry them.
    std::vector<TDAParam> given = std::move(fParams);
    fParams.clear();
    fMarkers.clear();
    fInputCount = 0;
    QString markers;
    for (int row = 0; row < params.RecordCount(); ++row) {
        TDAParam param;
        param.Name = params.CellText(row, 0);
        const bool input = params.CellInt(row, 1) == 0;
        param.ParamType = input ? TDAParamType::ptInput : TDAParamType::ptOutput;
        for (const TDAParam& g : given)
            if (g.Name.compare(param.Name, Qt::CaseInsensitive) == 0) param.FieldType = g.FieldType;
        if (input) {
            // Only inputs get a marker; outputs come back as columns.
            fMarkers.push_back(int(fParams.size()));
            markers += markers.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            ++fInputCount;
        }
        fParams.push_back(std::move(param));
    }
    const QString arguments = markers.isEmpty() ? QString() : QStringLiteral("(%1)").arg(markers);
    const QString sql = selectable
                            ? QStringLiteral("SELECT * FROM %1%2").arg(FBQuotedName(fName), arguments)
                            : QStringLiteral("EXECUTE PROCEDURE %1%2").arg(FBQuotedName(fName), arguments);
    return sql.toUtf8().toStdString();
}

// Outputs follow the inputs in fParams, in the order of the output columns: with two inputs,
// parameter 2 is column 0. An input gives a negative column and so false.
bool TFBStoredProc::ReadParamCell(int param, TDACell& cell) const {
    return ReadOutputCell(param - fInputCount, cell);
}

// Doubles the quotes inside the name, so a"b becomes "a""b". A quoted name is matched with its
// case, so it must be given as the database stores it.
QString FBQuotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
