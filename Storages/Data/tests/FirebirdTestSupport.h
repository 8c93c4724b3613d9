// The Firebird driver library as the server loads it: bound through the storage layer's driver
// binding, with a fresh database file per test (embedded), a transaction handle that frees itself,
// and the values of result rows written as short texts that tables of cases compare against.
#pragma once

#include "server/storage/Server.Storage.DataDriver.h"
#include "Common/tests/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <cstring>
#include <vector>

using namespace DriverIntf;

// The password of every test database; the embedded engine does not check it.
inline const QString TestPassword = QStringLiteral("test-pw");

// The storage's name is the database the driver opens. The tests make their databases as the
// set-up does, by an attach with creation, unless they ask for a plain attach.
inline TRef<TDataDriver> LoadFirebird(const QString& host, const QString& name,
                                      const QString& charset = QStringLiteral("utf8"),
                                      const QString& password = TestPassword,
                                      TDataDriver::TOpen open = TDataDriver::TOpen::Create) {
    return TRef<TDataDriver>(new TDataDriver(QStringLiteral(QUORVANE_FIREBIRD_DRIVER), name, host,
                                             QStringLiteral("SYSDBA"), password, charset, true, 0, QString(),
                                             {}, open));
}

// Runs a server script of the project with the password in the environment variable of that name;
// true when it ended with 0. Its merged output goes into output.
bool RunServerScript(const QString& script, const QStringList& arguments, const QString& passwordVariable,
                     const QString& password, QString& output);

// A loopback port that nothing listens on (free at the moment of the call).
int LoopbackPort();

// A text of the server's, zero-terminated UTF-16, for the exports.
inline const char16_t* W(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline QString Text(PDriverWideStr text) {
    return text ? QString::fromUtf16(text) : QStringLiteral("<nil>");
}

// An inline text of a packed record, which may lie at any address.
inline QString Inline(const void* units, size_t capacity) {
    std::vector<char16_t> copy(capacity + 1, u'\0');
    std::memcpy(copy.data(), units, capacity * sizeof(char16_t));
    return QString::fromUtf16(copy.data());
}

// Each schema constraint as "<P|U|F> name (fields) reftable (reffields) update/delete".
QStringList ConstraintTexts(const TDriverTableConstraint* constraints, int32_t count);

// A value as "type:payload"; texts and bytes as they are, stamps in ISO form.
QString ValueText(const TValue& value);

// A driver transaction handle, freed at the end of its scope.
class TDriverTransaction {
public:
    explicit TDriverTransaction(TDataDriver& driver)
        : fDriver(driver), fHandle(driver.DataDriverCreateTransaction(driver.Handle())) {}
    ~TDriverTransaction() { fDriver.DataDriverFreeTransaction(fHandle); }
    TDriverTransaction(const TDriverTransaction&) = delete;
    TDriverTransaction& operator=(const TDriverTransaction&) = delete;

    TTransactionHandle Handle() const { return fHandle; }
    QString Error() const { return Text(fDriver.DataDriverTransactionError(fHandle)); }
    int32_t Start() { return fDriver.DataDriverStartTransaction(fHandle); }
    bool Phase1() { return fDriver.DataDriverCommitTransactionPhase1(fHandle) != 0; }
    bool Commit() { return fDriver.DataDriverCommitTransactionPhase2(fHandle) != 0; }
    bool Rollback() { return fDriver.DataDriverRollbackTransaction(fHandle) != 0; }
    // A schema statement; the error text afterwards, empty on success.
    std::string DDL(const QString& sql, std::vector<TDriverParameter> parameters = {}) {
        fDriver.DataDriverExecuteDDL(fHandle, W(sql), parameters.data(), int32_t(parameters.size()));
        return Error().toStdString();
    }

    // Every row of a statement as value texts; rows stays empty when the statement gave no result.
    struct TResult {
        TSQLResultHandle Handle = nullptr;
        // The fields of the packed result record, read out aligned.
        struct {
            int32_t FieldCount = -1;
            const TFieldInfo* Fields = nullptr;
            int32_t Fetched = -1;
            PDriverWideStr Error = nullptr;
        } Info;
        std::vector<QStringList> Rows;
        // A row that could not be fetched ended the rows.
        bool ReadFailed = false;
        QStringList Columns; // "name:announced type"
    };
    TResult Run(const QString& sql, std::vector<TDriverParameter> parameters = {}, bool procedure = false);

private:
    TDataDriver& fDriver;
    TTransactionHandle fHandle;
};

// A parameter of a statement.
TDriverParameter Param(const char16_t* name, TValue value, uint8_t kind = DRIVER_PARAM_IN);
TValue IntValue(int32_t value);
// The text must outlive the value.
TValue WideValue(const char16_t* text);
TValue NullValue();

// The words of a list that the driver's engine refuses as a bare column name: for each word a
// table is made with a column of that name, a row is written, changed and read back through it;
// a word for which any of these fails is refused. The tables stay, named RW<n>.
QStringList RefusedColumnNames(TDataDriver& driver, const QStringList& words);

// The words of a keyword list file: one a line, "#" starts a comment; the lines of a section
// "[name]" when a name is given, else every line.
QStringList KeywordFile(const QString& path, const QString& section = QString());

// One embedded database in a temporary folder, created by the first driver that opens it.
class FirebirdEmbeddedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        DatabasePath = fDir.path() + QStringLiteral("/test.fdb");
        Driver = LoadFirebird(QStringLiteral("localhost"), DatabasePath);
        ASSERT_TRUE(Driver->Valid()) << Driver->Error().toStdString();
    }

    QTemporaryDir fDir;
    QString DatabasePath;
    TRef<TDataDriver> Driver;
};

// A database server of a test suite's own on a free loopback port, started by one of the project's
// scripts ("start DIR PORT" with the password in the environment variable named) and stopped again.
struct TSuiteServer {
    QString Script, PasswordVariable;
    QTemporaryDir* Dir = nullptr;
    int Port = 0;
    QString Password{};
    bool Started = false;
    QString Output{};

    bool Run(const QStringList& arguments, QString& output) const {
        return RunServerScript(Script, arguments, PasswordVariable, Password, output);
    }
    void Start() {
        Dir = new QTemporaryDir();
        Port = LoopbackPort();
        Password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString output;
        Started = Run({QStringLiteral("start"), Dir->path(), QString::number(Port)}, output);
        if (!Started) Output = output;
    }
    void Stop() {
        QString output;
        Run({QStringLiteral("stop"), Dir->path()}, output);
        delete Dir;
        Dir = nullptr;
    }
};

#ifdef QUORVANE_FIREBIRD_SERVER_SCRIPT
// A Firebird server of the suite's own, started before the suite's first test and stopped after its
// last one.
class FirebirdServerTest : public ::testing::Test {
protected:
    static bool RunScript(const QStringList& arguments, const QString&, QString& output) {
        return Server.Run(arguments, output);
    }
    static void SetUpTestSuite() { Server.Start(); }
    static void TearDownTestSuite() { Server.Stop(); }
    void SetUp() override { ASSERT_TRUE(Server.Started) << Server.Output.toStdString(); }

    static QString Host() { return QStringLiteral("127.0.0.1:%1").arg(Server.Port); }
    static QString Database(const QString& name) { return Server.Dir->path() + QStringLiteral("/data/") + name; }

    static inline TSuiteServer Server{QStringLiteral(QUORVANE_FIREBIRD_SERVER_SCRIPT), QStringLiteral("ISC_PASSWORD")};
    static inline QTemporaryDir*& Dir = Server.Dir;
    static inline int& Port = Server.Port;
    static inline QString& Password = Server.Password;
};
#endif
