// The Firebird driver library.
#include "Storages/Data/Driver.Firebird.h"

#include "Storages/Data/Driver.Exports.h"
#include "Storages/Data/Driver.Firebird.Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

using namespace DriverIntf;
using namespace DriverFirebird;
using DriverFrame::FromWide;
using DriverFrame::Guarded;

namespace {

// The character sets the client library knows by name.
constexpr const char* CharacterSets[] = {
    "NONE",      "OCTETS",    "ASCII",     "UNICODE_FSS", "UTF8",      "SJIS_0208", "EUCJ_0208", "DOS437",
    "DOS737",    "DOS775",    "DOS850",    "DOS852",      "DOS857",    "DOS858",    "DOS860",    "DOS861",
    "DOS862",    "DOS863",    "DOS864",    "DOS865",      "DOS866",    "DOS869",    "ISO8859_1", "ISO8859_2",
    "ISO8859_3", "ISO8859_4", "ISO8859_5", "ISO8859_6",   "ISO8859_7", "ISO8859_8", "ISO8859_9", "ISO8859_13",
    "CYRL",      "WIN1250",   "WIN1251",   "WIN1252",     "WIN1253",   "WIN1254",   "WIN1255",   "WIN1256",
    "WIN1257",   "WIN1258",   "NEXT",      "BIG_5",       "GB_2312",   "KSC_5601",  "KOI8R",     "KOI8U",
    "TIS620",    "GBK",       "CP943C",    "GB18030"};

// Must stay an array, not a pointer: CreateDriverObject deduces the length from it. Here that is 9
// with the terminator, so 8 characters are copied into the zeroed Kind field.
constexpr char16_t KindText[] = u"Firebird";

} // namespace

// An empty result means the character set is accepted. "utf8" passes in any letter case, "WIN1251"
// is known but refused because it is not UTF8, and a name outside the table gets the message that
// quotes it.
QString DriverFirebird::FirebirdCharsetError(const QString& charset) {
    if (charset.isEmpty()) return QStringLiteral("Firebird driver requires character set specified.");
    const bool known = std::any_of(std::begin(CharacterSets), std::end(CharacterSets), [&](const char* name) {
        return charset.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
    if (!known)
        return QStringLiteral(
                   "Firebird driver requires character set specified. '%1' is unknown character set")
            .arg(charset);
    if (charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Firebird driver requires UTF8 character set specified.");
    return QString();
}

// Resolves the running program through /proc/self/exe, so the folder follows the real file name
// even when the program was started through a link. A program app.service and a program app both
// get a path ending in "/app/". The result ends with a slash, which FirebirdDatabase relies on
// when it appends the file name.
QString DriverFirebird::FirebirdDataFolder() {
    QString program = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).fileName();
    // The service program "<name>.service" serves the databases of its console program "<name>".
    if (program.endsWith(QLatin1String(".service"))) program.chop(8);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith(u'/')) base += u'/';
    return base + QStringLiteral("Quorvane/") + program + u'/';
}

// Without a port, an empty host or "localhost" means a database file opened in this process: name
// "main" becomes dataFolder + "main.fdb", while a name with a slash is taken as a full path.
// Anything else goes through a server: "db1" gives "db1:main" and "localhost:3051" gives
// "localhost/3051:main". Giving a port is thus the way to reach a local server. Text after a
// second colon is ignored.
QString DriverFirebird::FirebirdDatabase(const QString& host, const QString& name, const QString& dataFolder,
                                         bool& embedded) {
    const QStringList parts = host.split(u':');
    const QString server = parts.value(0);
    const QString port = parts.value(1);
    embedded = port.isEmpty() &&
               (server.isEmpty() || server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
    if (embedded) return name.contains(u'/') ? name : dataFolder + name + QStringLiteral(".fdb");
    return server + (port.isEmpty() ? QString() : u'/' + port) + u':' + name;
}

// The fields point at string literals, which live as long as the library, so nothing here has to
// be freed. Names in ${} are placeholders to be filled in before the text is run.
void DriverFirebird::FillFirebirdSyntax(TDriverSyntax& s, uint64_t serverVersion) {
    // Firebird takes FIRST and SKIP right after SELECT, so the texts for the end of the statement
    // stay empty.
    s.SelectOffset = u"skip %d";
    s.WhereOffset = u"";
    s.SelectLimit = u"first %d";
    s.WhereLimit = u"";

    s.Table.Grant = u"GRANT ALL ON ${TABLE} TO ${USER}";
    s.Table.Create = u"CREATE TABLE ${TABLE}";
    s.Table.Drop = u"DROP TABLE ${TABLE}";
    s.Table.AddColumn = u"ALTER TABLE ${TABLE} ADD ${COLUMN}";
    s.Table.DropColumn = u"ALTER TABLE ${TABLE} DROP ${COLUMN}";
    s.Table.AddPrimaryKeyConstraint =
        u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} PRIMARY KEY (${COLUMNS})";
    s.Table.AddForeignKeyConstraint =
        u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} FOREIGN KEY (${COLUMNS}) "
        u"REFERENCES ${REFTABLE} (${REFCOLUMNS})";
    s.Table.AddUniqueConstraint = u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} UNIQUE (${COLUMNS})";
    s.Table.DropConstraint = u"ALTER TABLE ${TABLE} DROP CONSTRAINT ${CONSTRAINT}";
    // Creates a UNIQUE constraint named like the index. TSchema then finds it twice, among the
    // constraints and, through the index behind it, among the indices.
    s.Table.CreateUniqueIndex = u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${INDEX} UNIQUE (${COLUMNS})";
    s.Table.CreateIndex = u"CREATE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})";
    s.Table.DropIndex = u"DROP INDEX ${INDEX}";
    s.Table.SetDefault = u"ALTER TABLE ${TABLE} ALTER COLUMN ${COLUMN} SET DEFAULT ${VALUE}";
    s.Table.DropDefault = u"ALTER TABLE ${TABLE} ALTER COLUMN ${COLUMN} DROP DEFAULT";
    s.Table.SetNullable = u"ALTER TABLE ${TABLE} ALTER COLUMN ${COLUMN} DROP NOT NULL";
    s.Table.DropNullable = u"ALTER TABLE ${TABLE} ALTER COLUMN ${COLUMN} SET NOT NULL";

    s.Types.FixString = u"CHAR(${SIZE})";
    s.Types.VarString = u"VARCHAR(${SIZE})";
    s.Types.Integer = u"INTEGER";
    s.Types.Largeint = u"BIGINT";
    s.Types.Numeric = u"NUMERIC(${SIZE},${SCALE})";
    // Precision above 18 digits exists only from Firebird 4 on, so older servers get the widest
    // type they accept. Both forms keep 4 decimals.
    s.Types.Currency = serverVersion >= 400000000 ? u"NUMERIC(34,4)" : u"NUMERIC(18,4)";
    s.Types.Float = u"FLOAT";
    s.Types.Double = u"DOUBLE PRECISION";
    s.Types.Date = u"DATE";
    s.Types.Time = u"TIME";
    s.Types.DateTime = u"TIMESTAMP";
    s.Types.Boolean = u"CHAR(1)";
    // The sub types match what the schema reader expects: 1 reads back as dtMemo, 0 as dtBlob.
    s.Types.Clob = u"BLOB SUB_TYPE 1 SEGMENT SIZE 8192";
    s.Types.Blob = u"BLOB SUB_TYPE 0 SEGMENT SIZE 8192";

    s.Rules.NoAction = u"NO ACTION";
    s.Rules.Restrict = u"RESTRICT";
    s.Rules.Cascade = u"CASCADE";
    s.Rules.SetNull = u"SET NULL";
    s.Rules.SetDefault = u"SET DEFAULT";

    s.Formats.Date = u"yyyy-mm-dd";
    // Minutes are nn because mm already stands for the month in the date format.
    s.Formats.Time = u"hh:nn";
    s.Formats.DateTime = u"yyyy-mm-dd hh:nn";

    s.Sequence.Create = u"CREATE SEQUENCE ${SEQUENCE}";
    s.Sequence.AlterStart = u"ALTER SEQUENCE ${SEQUENCE} RESTART WITH ${START}";
    s.Sequence.AlterIncrement = u"ALTER SEQUENCE ${SEQUENCE} INCREMENT BY ${INCREMENT}";
    s.Sequence.Drop = u"DROP SEQUENCE ${SEQUENCE}";
    s.Sequence.Grant = u"GRANT USAGE ON SEQUENCE ${SEQUENCE} TO ${USER}";

    // CONTAINING ignores case in Firebird, so both variants share one text.
    s.Operators.Containing = u"${FIELD} CONTAINING :${PAR}";
    s.Operators.ContainingCaseInsensitive = u"${FIELD} CONTAINING :${PAR}";
    // The wildcard is joined on in SQL, so the caller binds the bare search text without adding
    // "%".
    s.Operators.StartsWith = u"${FIELD} like (:${PAR} || '%')";
    s.Operators.StartsWithCaseInsensitive = u"lower(${FIELD}) like lower(:${PAR} || '%')";
    s.Operators.EndsWith = u"${FIELD} like ('%' || :${PAR})";
    s.Operators.EndsWithCaseInsensitive = u"lower(${FIELD}) like lower('%' || :${PAR})";

    s.QuotedChar = u'"';
    s.MergeSupport = 1;
}

// Connection trouble does not raise out of here but ends up in Error, which lets
// CreateDriverObject hand out the driver together with its error text. Missing parameters are
// treated as an empty record, whose missing character set is then reported like any other.
DriverFirebird::TFibDataDriver::TFibDataDriver(TDriverCreateParameters* parameters, bool ACreateDatabase)
    : Database(std::make_unique<TFBConnection>()), CreateParameters(parameters) {
    const TDriverCreateParameters empty{};
    const TDriverCreateParameters& p = parameters ? *parameters : empty;
    const QString charset = FromWide(p.Charset);
    Error = FirebirdCharsetError(charset);
    // A driver that cannot keep UTF-8 texts intact is not opened at all.
    if (!Error.isEmpty()) return;

    bool embedded = false;
    const QString database =
        FirebirdDatabase(FromWide(p.Host), FromWide(p.Name), FirebirdDataFolder(), embedded);
    // Only an embedded database has its folder on this machine; for a server the path is the
    // server's own matter. When an existing database is merely opened, no folder is made.
    if (embedded && ACreateDatabase) QDir().mkpath(QFileInfo(database).path());
    TFBConnectionParams params;
    params.Database = database.toUtf8().toStdString();
    params.User = FromWide(p.User).toUtf8().toStdString();
    params.Password = FromWide(p.Password).toUtf8().toStdString();
    params.CharacterSet = charset.toUpper().toStdString();
    params.CreateIfMissing = ACreateDatabase;
    // The version has to be read before the syntax is filled, since the currency type depends on
    // it.
    Guarded(Error, [&] {
        Database->Open(params);
        ServerVersion = Database->ServerVersion();
        FillFirebirdSyntax(Syntax, ServerVersion);
    });
    // Undoes a half-finished opening, for instance when the connection stood but reading the
    // version failed. Syntax goes back to its defaults because the info record points to it even
    // for a driver that failed.
    if (!Error.isEmpty()) {
        Database->Close();
        Syntax = TDriverSyntax{};
    }
}

// The ID is read after the start, as it does not exist before; StartTransactionStep returns its
// low 32 bits to the caller.
void DriverFirebird::TTransaction::StartTransaction(bool readOnly) {
    FibTrans->StartTransaction(readOnly);
    ID = FibTrans->TransactionID();
}

// The ID is kept, because the transaction still has to be ended by Commit or Rollback.
void DriverFirebird::TTransaction::TryCommit() {
    FibTrans->Prepare();
}

// The ID is cleared only once the commit has gone through. If it raises, the ID stays and the
// transaction can still be rolled back.
void DriverFirebird::TTransaction::Commit() {
    FibTrans->Commit();
    ID = 0;
}

// As in Commit, a failure leaves the ID set; ExecuteDDL clears it itself for that case.
void DriverFirebird::TTransaction::Rollback() {
    FibTrans->Rollback();
    ID = 0;
}

// ---------------------------------------------------------------------------------------------
// Exports

namespace {

// Runs a statement or procedure in the driver transaction, started for the call when the server
// has not started it.
template <typename TResult, typename TCommand>
TSQLResultHandle RunCommand(TTransactionHandle transaction, PDriverWideStr text, TDriverParameter* parameters,
                            int32_t count, TDriverResult* info, bool procedure) {
    // RunStatement clears the old error text, catches whatever is raised in here and turns it into
    // a null handle with the text in info.
    return DriverFrame::RunStatement<TTransaction>(transaction, info, [&](TTransaction& t) {
        // A transaction started for this call ends with it, its cursor too: only one the server
        // runs keeps a cursor open to hand the rows over a window at a time.
        const bool running = t.FibTrans->Active();
        // Must come after running is read, since the scope may itself start the transaction. It is
        // also declared before the command and result, so on a failure those are destroyed first,
        // while the scope still exists.
        TFBAutoTransaction scope(*t.FibTrans);
        auto command = std::make_unique<TCommand>(*t.FibTrans, FromWide(text));
        if (running) command->SetFetchWindow(DriverFrame::FetchWindowRows);
        auto result = std::make_unique<TResult>(t.Driver, std::move(command));
        // Run returns a bare pointer; holding it here frees the result if Done raises. Only the
        // release below passes ownership to the caller.
        std::unique_ptr<DriverFrame::TDriverResultSet> owned(
            DriverFrame::Run(std::move(result), parameters, count, info, procedure));
        scope.Done();
        return owned.release();
    });
}

} // namespace

extern "C" {

// Covers the exports shared with other SQL drivers; those written out below need Firebird's own
// classes or steps.
QV_DRIVER_FRAME_EXPORTS(TFibDataDriver, TTransaction, TSchema, KindText)

QV_DRIVER_EXPORT TDriverHandle CreateDatabase(PDriverWideStr, TDriverCreateParameters* parameters,
                                              TDriverInfo* info) {
    // The true reaches the constructor as ACreateDatabase, so a missing database is created. The
    // first argument is not used. A failed creation still returns a driver, with Valid 0 and the
    // reason in info.
    return DriverFrame::CreateDriverObject<TFibDataDriver>(parameters, info, KindText, true);
}

QV_DRIVER_EXPORT int32_t StartReadOnlyTransaction(TTransactionHandle transaction) {
    // Returns the low 32 bits of the ID, so 4294967301 comes back as 5; 0 reports a failure.
    return DriverFrame::StartTransactionStep<TTransaction>(transaction,
                                                           [](TTransaction& t) { t.StartTransaction(true); });
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    // The two classes belong together: the result class takes over the command object, and the
    // last argument tells Run that this is a statement, not a procedure.
    return RunCommand<DriverFrame::TQuery, TFBQuery>(transaction, sql, parameters, parameters_count, info,
                                                     false);
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    return RunCommand<DriverFrame::TStoredProc, TFBStoredProc>(transaction, proc, parameters,
                                                               parameters_count, info, true);
}

QV_DRIVER_EXPORT void ExecuteDDL(TTransactionHandle transaction, PDriverWideStr sql,
                                 TDriverParameter* parameters, int32_t parameters_count) {
    // Runs in a transaction of its own and commits at once. There is no return value, so the
    // caller learns the outcome only from the transaction's error text, which is empty on success.
    TTransaction* t = static_cast<TTransaction*>(transaction);
    if (!t) return;
    t->Error.clear();
    // If the start fails there is nothing to roll back, so it leaves with the error text set.
    if (!Guarded(t->Error, [&] { t->StartTransaction(); })) return;
    const bool ok = Guarded(t->Error, [&] {
        {
            // The inner block destroys the query before the commit, so no statement is still open
            // on the transaction when it ends.
            TFBQuery query(*t->FibTrans, FromWide(sql));
            if (parameters && parameters_count > 0) {
                DriverFrame::InitParamTypes(query, parameters, parameters_count);
                DriverFrame::InitParamValues(query, parameters, parameters_count);
            }
            query.Execute();
        }
        t->Commit();
    });
    if (ok) return;
    // A failure of the rollback goes into a separate text, so Error keeps the cause of the first
    // failure.
    QString ignored;
    Guarded(ignored, [&] { t->Rollback(); });
    // Rollback clears the ID only when it succeeds; this covers the case where it raised.
    t->ID = 0;
}

QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle driver, PDriverWideStr name) {
    return DriverFrame::SequenceValue(result, [&](int64_t& value) {
        auto* d = static_cast<TFibDataDriver*>(driver);
        // Raising is how a failure is reported here: SequenceValue turns it into the error variant
        // with code 1.
        if (!d) throw EDAError(QStringLiteral("No driver"));
        // A separate short transaction on the driver's connection, so the call needs no driver
        // transaction and disturbs none. Firebird does not take sequence values back on a
        // rollback, so each number drawn is used up.
        TFBTransaction own(*d->Database);
        own.StartTransaction();
        bool found = false;
        {
            // RDB$DATABASE has exactly one row, so the sequence moves on once per call. The name
            // is quoted and must therefore match the stored spelling exactly.
            TFBQuery query(own, QStringLiteral("SELECT NEXT VALUE FOR %1 AS next_val FROM RDB$DATABASE")
                                    .arg(FBQuotedName(FromWide(name))));
            query.Open();
            if (query.RecordCount() > 0 && query.ColumnCount() > 0) {
                found = true;
                value = query.CellInt(0, 0);
            }
        }
        own.Commit();
        // Without a row the result variant is left as the caller passed it.
        return found;
    });
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle transaction, PDriverWideStr table,
                                         TDriverTableField** fields, int32_t* fields_count,
                                         TDriverTableIndex** indices, int32_t* indices_count,
                                         TDriverTableConstraint** constraints, int32_t* constraints_count) {
    // A null handle has two meanings: with an empty error text the table does not exist, with a
    // text the reading failed.
    return DriverFrame::ReadSchema<TSchema, TTransaction>(
        transaction, fields, fields_count, indices, indices_count, constraints, constraints_count,
        [&](TTransaction& t, TSchema& schema) {
            TFBAutoTransaction scope(*t.FibTrans);
            const bool exists = schema.ReadTableSchema(t.FibTransaction(), FromWide(table));
            // Reached for a missing table too, since that is an answer and not a failure.
            scope.Done();
            return exists;
        });
}

} // extern "C"
