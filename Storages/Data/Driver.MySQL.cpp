// The MySQL driver library: the driver object with its connection and dialect record, the driver
// transaction as an XA transaction (a plain one on a Galera cluster), the exports.
#include "Storages/Data/Driver.MySQL.h"

#include "Storages/Data/Driver.Exports.h"
#include "Storages/Data/Driver.MySQL.Schema.h"

#include <atomic>
#include <cstdio>
#include <random>

using namespace DriverIntf;
using namespace DriverMySQL;
using DriverFrame::FromWide;
using DriverFrame::Guarded;

namespace {

constexpr char16_t KindText[] = u"MySQL";
// MySQL's code for a connect that names a database the server does not have. The constructor
// answers this one error by creating the database.
constexpr int64_t UnknownDatabase = 1049;
// Raised by the execution of some procedures; the call has done its work all the same.
constexpr int64_t IgnoredProcedureError = 5025;

// The one state that all driver objects of the process share.
std::atomic<int64_t> XACounter{0};

// The static is initialised on the first call, once even when several threads arrive together, so
// one process keeps one part for all its identifiers.
const std::string& ProcessPart() {
    static const std::string part = [] {
        std::random_device device;
        // Two 32-bit draws fill the upper and the lower half. The cast comes before the shift
        // because shifting a 32-bit value by 32 is undefined.
        const uint64_t value = (uint64_t(device()) << 32) ^ uint64_t(device());
        // Sixteen hexadecimal digits and the closing zero. Padding with zeros keeps the length
        // fixed: the value 255 becomes 00000000000000ff.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return std::string(text);
    }();
    return part;
}

std::string Utf8(PDriverWideStr text) {
    return FromWide(text).toUtf8().toStdString();
}

// A server built without Galera does not know the variable: it is no cluster node either.
bool IsGaleraNode(TMyConnection& connection) {
    // Any database error in the probe counts as "not a cluster node", so the probe cannot make the
    // opening of the driver fail.
    try {
        TMyQuery wsrep(connection, QStringLiteral("SELECT CAST(@@wsrep_on AS SIGNED)"));
        wsrep.Open();
        return wsrep.RecordCount() > 0 && wsrep.CellInt(0, 0) != 0;
    } catch (const EDAError&) {
        return false;
    }
}

} // namespace

// With the process part 00000000000000ff, number 7 gives qv00000000000000ff.7. The longest result
// has 2 + 16 + 1 + 19 = 38 characters, within the 64 bytes MySQL allows, and holds no quote, so
// XA() can put it between quotes as it is.
std::string DriverMySQL::XAIdentifier(int64_t id) {
    return "qv" + ProcessPart() + '.' + std::to_string(id);
}

// "db1" gives db1 and 3306, "db1:3307" gives db1 and 3307. A port text that is not a number gives
// port 0, the value toUInt returns on failure.
void DriverMySQL::SplitHost(const QString& host, QString& server, unsigned& port) {
    const qsizetype colon = host.indexOf(u':');
    if (colon < 0) {
        server = host;
        port = 3306;
        return;
    }
    server = host.left(colon);
    const qsizetype second = host.indexOf(u':', colon + 1);
    // A length of -1 takes the rest of the text. In "db1:3307:x" the colons stand at 3 and 8, so 8
    // - 3 - 1 = 4 characters are read, which is 3307.
    port = host.mid(colon + 1, second < 0 ? -1 : second - colon - 1).toUInt();
}

void DriverMySQL::FillMySQLSyntax(TDriverSyntax& s) {
    // MySQL writes both clauses at the end of a select and accepts OFFSET only after LIMIT. It has
    // no form that follows the word SELECT, so those two texts are empty.
    s.SelectOffset = u"";
    s.WhereOffset = u"offset %d";
    s.SelectLimit = u"";
    s.WhereLimit = u"limit %d";

    s.Table.Grant = u"GRANT ALL ON ${TABLE} TO CURRENT_USER";
    s.Table.Create = u"CREATE TABLE ${TABLE}";
    s.Table.Drop = u"DROP TABLE ${TABLE}";
    s.Table.AddColumn = u"ALTER TABLE ${TABLE} ADD COLUMN ${COLUMN}";
    s.Table.DropColumn = u"ALTER TABLE ${TABLE} DROP COLUMN ${COLUMN}";
    s.Table.AddPrimaryKeyConstraint = u"ALTER TABLE ${TABLE} ADD PRIMARY KEY (${COLUMNS})";
    s.Table.AddForeignKeyConstraint =
        u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} FOREIGN KEY (${COLUMNS}) "
        u"REFERENCES ${REFTABLE} (${REFCOLUMNS})";
    s.Table.AddUniqueConstraint = u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} UNIQUE (${COLUMNS})";
    s.Table.DropConstraint = u"ALTER TABLE ${TABLE} DROP CONSTRAINT ${CONSTRAINT}";
    // For MySQL a unique constraint is a unique index of the same name, so DropIndex below removes
    // what this statement creates.
    s.Table.CreateUniqueIndex = u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${INDEX} UNIQUE (${COLUMNS})";
    s.Table.CreateIndex = u"CREATE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})";
    s.Table.DropIndex = u"DROP INDEX ${INDEX} ON ${TABLE}";
    // MODIFY COLUMN restates the whole column, and attributes left out of it are lost. That is why
    // this text and the three after it carry the full column definition beside the one attribute
    // they change.
    s.Table.SetDefault =
        u"ALTER TABLE ${TABLE} MODIFY COLUMN ${COLUMN} ${COLUMN_DEFINITION} DEFAULT ${VALUE}";
    s.Table.DropDefault = u"ALTER TABLE ${TABLE} MODIFY COLUMN ${COLUMN} ${COLUMN_DEFINITION} DEFAULT NULL";
    s.Table.SetNullable = u"ALTER TABLE ${TABLE} MODIFY COLUMN ${COLUMN} ${COLUMN_DEFINITION} NULL";
    s.Table.DropNullable = u"ALTER TABLE ${TABLE} MODIFY COLUMN ${COLUMN} ${COLUMN_DEFINITION} NOT NULL";

    s.Types.FixString = u"CHAR(${SIZE})";
    s.Types.VarString = u"VARCHAR(${SIZE})";
    s.Types.Integer = u"INTEGER";
    s.Types.Largeint = u"BIGINT";
    s.Types.Numeric = u"NUMERIC(${SIZE},${SCALE})";
    s.Types.Currency = u"NUMERIC(38,4)";
    s.Types.Float = u"FLOAT";
    s.Types.Double = u"DOUBLE";
    s.Types.Date = u"DATE";
    s.Types.Time = u"TIME";
    s.Types.DateTime = u"TIMESTAMP";
    // One character, not MySQL's own BOOLEAN, which is another name for TINYINT(1).
    s.Types.Boolean = u"CHAR(1)";
    s.Types.Clob = u"LONGTEXT";
    s.Types.Blob = u"BLOB";

    s.Rules.NoAction = u"NO ACTION";
    s.Rules.Restrict = u"RESTRICT";
    s.Rules.Cascade = u"CASCADE";
    s.Rules.SetNull = u"SET NULL";
    s.Rules.SetDefault = u"SET DEFAULT";

    s.Formats.Date = u"yyyy-mm-dd";
    s.Formats.Time = u"hh:nn";
    s.Formats.DateTime = u"yyyy-mm-dd hh:nn";

    // A sequence is a table with an auto-increment key. NextSequenceValue inserts a row without
    // values, which works because the key is the only column.
    s.Sequence.Create = u"CREATE TABLE ${SEQUENCE} (id BIGINT NOT NULL AUTO_INCREMENT, PRIMARY KEY (id))";
    // With START 100 the next inserted row gets key 100, unless the table already holds a key of
    // 100 or more.
    s.Sequence.AlterStart = u"ALTER TABLE ${SEQUENCE} AUTO_INCREMENT = ${START}";
    // MySQL keeps the step of auto-increment keys in a server variable, not in the table, so there
    // is no statement to give. ExecuteDDL skips the empty text.
    s.Sequence.AlterIncrement = u"";
    s.Sequence.Drop = u"DROP TABLE ${SEQUENCE}";
    s.Sequence.Grant = u"GRANT ALL ON ${SEQUENCE} TO CURRENT_USER";

    // The pattern is built with concat because || means a logical OR in MySQL's default mode. For
    // a field name and a parameter p the text becomes: name like concat('%', :p, '%').
    s.Operators.Containing = u"${FIELD} like concat('%', :${PAR}, '%')";
    // Lowering both sides makes the comparison ignore case even where the column's collation
    // respects it.
    s.Operators.ContainingCaseInsensitive = u"lower(${FIELD}) like lower(concat('%', :${PAR}, '%'))";
    s.Operators.StartsWith = u"${FIELD} like concat(:${PAR}, '%')";
    s.Operators.StartsWithCaseInsensitive = u"lower(${FIELD}) like lower(concat(:${PAR}, '%'))";
    s.Operators.EndsWith = u"${FIELD} like concat('%', :${PAR})";
    s.Operators.EndsWithCaseInsensitive = u"lower(${FIELD}) like lower(concat('%', :${PAR}))";

    s.QuotedChar = u'`';
    s.MergeSupport = 0;
}

// The pointer to the parameters is kept and DatabaseName() reads through it later, so the record
// must outlive the driver. A connection failure does not leave the constructor as an exception: it
// ends up in Error, and Valid() then returns false.
DriverMySQL::TMySQLDataDriver::TMySQLDataDriver(TDriverCreateParameters* parameters)
    : Database(std::make_unique<TMyConnection>()), CreateParameters(parameters) {
    FillMySQLSyntax(Syntax);
    // Stands in for a null pointer, so that the reads below need no check of their own.
    const TDriverCreateParameters empty{};
    const TDriverCreateParameters& p = parameters ? *parameters : empty;
    TMyConnectionParams params;
    QString server;
    SplitHost(FromWide(p.Host), server, params.Port);
    params.Host = server.toUtf8().toStdString();
    params.Database = Utf8(p.Name);
    params.User = Utf8(p.User);
    params.Password = Utf8(p.Password);
    params.CharacterSet = Utf8(p.Charset);
    Guarded(Error, [&] {
        try {
            Database->Open(params);
        } catch (const EDAError& e) {
            // Only a missing database leads to its creation. A refused login or an unreachable
            // server goes on to Guarded.
            if (e.Code() != UnknownDatabase) throw;
            CreateDatabase(params);
        }
        // Both ways here, the plain open and the creation, end with the connection open on the
        // database, which the version and the cluster probe need.
        ServerVersion = Database->ServerVersion();
        Galera = IsGaleraNode(*Database);
        // A node answers reads from what it has applied so far, which may lag behind a commit
        // made through another node a moment ago; bit 1 makes reads wait for that commit.
        if (Galera) Database->KeepInSession("SET SESSION wsrep_sync_wait = 1");
    });
    // A creation that failed half-way may leave a connection to the server alone, without the
    // database: such a driver is not valid.
    if (!Error.isEmpty()) Database->Close();
}

// Connecting with the missing name would fail with 1049 again, so the first connection names no
// database. Once the database exists the connection is closed and opened anew with the full
// parameters. An error in any step leaves through the constructor's guard.
void DriverMySQL::TMySQLDataDriver::CreateDatabase(const TMyConnectionParams& params) {
    TMyConnectionParams serverOnly = params;
    serverOnly.Database.clear();
    Database->Open(serverOnly);
    const std::string name = MyQuotedName(QString::fromStdString(params.Database)).toUtf8().toStdString();
    Database->ExecuteDirect("CREATE DATABASE " + name);
    // The account the driver is connected as, whatever the host text looks like.
    Database->ExecuteDirect("GRANT ALL PRIVILEGES ON " + name + ".* TO CURRENT_USER");
    Database->Close();
    // This runs inside the constructor's catch block, so a second 1049 is not caught there and
    // creation is tried once only.
    Database->Open(params);
}

QString DriverMySQL::TMySQLDataDriver::DatabaseName() const {
    return CreateParameters ? FromWide(CreateParameters->Name) : QString();
}

// Commit and Rollback clear BEGINCalled when they succeed, so a finished transaction sends nothing
// here. On a cluster PREPARECalled stays false, and an open plain transaction is rolled back too.
// Exceptions are swallowed because one leaving a destructor would end the process.
DriverMySQL::TTransaction::~TTransaction() {
    if (!BEGINCalled || PREPARECalled) return;
    try {
        Rollback();
    } catch (...) {
    }
}

// Each statement of one branch must carry the same identifier, so ID may not change between START
// and the final COMMIT or ROLLBACK.
void DriverMySQL::TTransaction::XA(const char* verb) {
    Driver->Database->ExecuteDirect(std::string("XA ") + verb + " '" + XAIdentifier(ID) + '\'');
}

// StartFailed is left alone: StartTransaction sets and clears it around the attempt.
void DriverMySQL::TTransaction::Reset() noexcept {
    ID = 0;
    BEGINCalled = ENDCalled = PREPARECalled = false;
}

void DriverMySQL::TTransaction::Begin() {
    if (Driver->Galera)
        Driver->Database->ExecuteDirect("START TRANSACTION");
    else
        XA("START");
}

void DriverMySQL::TTransaction::StartTransaction() {
    Reset();
    // The atomic increment gives every start its own number, across driver objects and threads.
    // The first one is 1.
    ID = ++XACounter;
    // Set before the attempt and cleared only after it succeeds, so whichever exception leaves
    // this method, CheckStarted refuses the statements that follow.
    StartFailed = true;
    try {
        Begin();
    } catch (const EDAError& e) {
        // A connection whose link broke since its last use is opened again.
        if (!e.ConnectionLost()) throw;
        Driver->Database->Reconnect();
        // The second attempt uses the same ID. If it fails too, the error goes to the caller
        // without another try.
        Begin();
    }
    StartFailed = false;
    BEGINCalled = true;
}

void DriverMySQL::TTransaction::CheckStarted() const {
    if (StartFailed)
        throw EDAError(QStringLiteral("The transaction did not start, so no statement runs in it"));
}

// The first phase of the commit. Each mark is set after its statement succeeded, so a repeated
// call resumes at the step that failed: when PREPARE raised, the next call skips END and sends
// PREPARE alone.
void DriverMySQL::TTransaction::TryCommit() {
    // Committing in two phases is how a transaction spans databases: a cluster has no such phase.
    if (Driver->Galera)
        throw EDAError(QStringLiteral("A transaction on a database of a Galera cluster cannot span another "
                                      "database: the cluster has no two-phase (XA) commit"));
    // The server refuses PREPARE while the branch is still active, so END has to come first.
    if (!ENDCalled) {
        XA("END");
        ENDCalled = true;
    }
    if (!PREPARECalled) {
        XA("PREPARE");
        PREPARECalled = true;
    }
}

// May follow TryCommit or stand alone. After a successful TryCommit only XA COMMIT is sent;
// otherwise END, PREPARE and COMMIT go out in that order.
void DriverMySQL::TTransaction::Commit() {
    if (Driver->Galera) {
        Driver->Database->ExecuteDirect("COMMIT");
        Reset();
        return;
    }
    TryCommit();
    XA("COMMIT");
    // Comes last because XA() needs ID. When a statement raises, the marks keep telling how far
    // the branch got.
    Reset();
}

void DriverMySQL::TTransaction::Rollback() {
    if (Driver->Galera) {
        Driver->Database->ExecuteDirect("ROLLBACK");
        Reset();
        return;
    }
    // XA ROLLBACK is accepted for an ended or a prepared branch, not for an active one. After
    // TryCommit the mark is set and ROLLBACK goes out alone.
    if (!ENDCalled) {
        XA("END");
        ENDCalled = true;
    }
    XA("ROLLBACK");
    Reset();
}

void DriverMySQL::TMyProcedureCall::Execute() {
    try {
        TMyStoredProc::Execute();
    } catch (const EDAError& e) {
        if (e.Code() != IgnoredProcedureError) throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Exports

namespace {

// Runs a statement or procedure on the driver's connection, inside its open transaction if any.
template <typename TResult, typename TCommand>
TSQLResultHandle RunCommand(TTransactionHandle transaction, PDriverWideStr text, TDriverParameter* parameters,
                            int32_t count, TDriverResult* info, bool procedure) {
    // The check comes first, so after a failed start no command is even built. The result object
    // takes ownership of the command, and Run takes over the result.
    return DriverFrame::RunStatement<TTransaction>(transaction, info, [&](TTransaction& t) {
        t.CheckStarted();
        auto result = std::make_unique<TResult>(
            t.Driver, std::make_unique<TCommand>(*t.Driver->Database, FromWide(text)));
        return DriverFrame::Run(std::move(result), parameters, count, info, procedure);
    });
}

} // namespace

extern "C" {

QV_DRIVER_FRAME_EXPORTS(TMySQLDataDriver, TTransaction, TSchema, KindText)

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    return RunCommand<DriverFrame::TQuery, TMyQuery>(transaction, sql, parameters, parameters_count, info,
                                                     false);
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    // TMyProcedureCall instead of its base class, so that error 5025 does not turn a finished call
    // into a failed one.
    return RunCommand<DriverFrame::TStoredProc, TMyProcedureCall>(transaction, proc, parameters,
                                                                  parameters_count, info, true);
}

QV_DRIVER_EXPORT void ExecuteDDL(TTransactionHandle transaction, PDriverWideStr sql,
                                 TDriverParameter* parameters, int32_t parameters_count) {
    TTransaction* t = static_cast<TTransaction*>(transaction);
    if (!t) return;
    // Cleared first, so that afterwards the text speaks of this call only. The function returns
    // nothing; the caller learns of a failure from Error.
    t->Error.clear();
    // The server commits a schema statement by itself; no transaction is opened for it.
    Guarded(t->Error, [&] {
        // An empty statement is a step the dialect does not have (a sequence's increment): nothing
        // to run, where the server would refuse it as an empty query.
        if (FromWide(sql).trimmed().isEmpty()) return;
        TMyQuery query(*t->Driver->Database, FromWide(sql));
        if (parameters && parameters_count > 0) {
            DriverFrame::InitParamTypes(query, parameters, parameters_count);
            DriverFrame::InitParamValues(query, parameters, parameters_count);
        }
        query.Execute();
    });
}

// LAST_INSERT_ID() is kept per connection, so inserts made by other connections in between do not
// change it. Both statements must therefore run on this one connection. If the insert gets key 42,
// the value is 42.
QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle driver, PDriverWideStr name) {
    return DriverFrame::SequenceValue(result, [&](int64_t& value) {
        auto* d = static_cast<TMySQLDataDriver*>(driver);
        if (!d) throw EDAError(QStringLiteral("No driver"));
        // Every call leaves one more row in the sequence's table; its key is the value.
        d->Database->ExecuteDirect("INSERT INTO " + MyQuotedName(FromWide(name)).toUtf8().toStdString() +
                                   " () VALUES ()");
        TMyQuery last(*d->Database, QStringLiteral("SELECT LAST_INSERT_ID() AS next_val"));
        last.Open();
        if (last.RecordCount() == 0 || last.ColumnCount() == 0) return false;
        value = last.CellInt(0, 0);
        return true;
    });
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle transaction, PDriverWideStr table,
                                         TDriverTableField** fields, int32_t* fields_count,
                                         TDriverTableIndex** indices, int32_t* indices_count,
                                         TDriverTableConstraint** constraints, int32_t* constraints_count) {
    return DriverFrame::ReadSchema<TSchema, TTransaction>(
        transaction, fields, fields_count, indices, indices_count, constraints, constraints_count,
        [&](TTransaction& t, TSchema& schema) {
            // False means that the table does not exist, while a failed query raises, so
            // ReadSchema can tell the two apart.
            return schema.ReadTableSchema(*t.Driver->Database, t.Driver->DatabaseName(), FromWide(table));
        });
}

} // extern "C"
