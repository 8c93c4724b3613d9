// The end-to-end load without the protocol: 64 logged-in sessions of one server object in this
// process, each adding records of CONTACT through the records service and reading each back by its
// id, all at once, on a set-up system database with the end-to-end suite's classes. Around it, in
// the same run and on the same database, the floor: 64 attachments of the client library's own
// interface writing the same rows (SYS$DATA's and CONTACT's, one transaction per record) and
// reading each back with the same select in a read-only transaction, each statement prepared once.
//
//   bench.RecordsAddBench PROGRAM_DIR HOME [RECORDS_PER_CLIENT [POOL [protocols]]]
//
// With "protocols", the same follows over the socket protocol and over HTTP keep-alive: 64 clients
// of each in this process on loopback, logged in before the phase, each on its connection, with
// the fields as a client sends them; their CPU time counts with the server's. POOL 0 keeps the
// set-up's pool.
//
// Every phase adds its records to the same tables, and the floor's own rate drifts from one
// phase to the next (the tables grow, the machine's speed changes): a floor runs before the first
// phase and after each, and each phase is measured against the mean of the floors just before and
// just after it.
//
// POOL sets the system storage's pool of database connections before the server starts (the
// set-up gives it 10): the 64 sessions share that many connections, and the fewer transactions
// commit side by side, the fewer of their page writes the engine joins.
//
// PROGRAM_DIR is a server program folder (its drivers/ and dbinit/), HOME a copy of the suite's
// model home (build/.../server/tests/e2e/model-classes/home) with its configuration and database;
// the home is written to, so use a copy. The database driver names its files after the program,
// so the bench runs as a copy named quorvane.server in PROGRAM_DIR:
//   mkdir P && cp -a build/R/server/{drivers,dbinit,*.def,*.fields} P/ &&
//   cp build/R/bench/bench.RecordsAddBench P/quorvane.server && cp -a
//   build/R/server/tests/e2e/model-classes/home H QUORVANE_BENCH_PASSWORD=E2e-root-Pw-7431 P/quorvane.server
//   P H 1000
//
// The short run (the test run's "bench.RecordsAddBench.Short"): "--short" sets up both folders in a
// temporary folder of its own (the set-up with the suite's classes imported in this process, the
// database at a path of the home) and runs every phase with four clients of one record each.
#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/object/Server.h"
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"

#include "Common/tests/TestPorts.h"
#include "bench/FirebirdBenchSupport.h"
#include "bench/BenchSocketClient.h"
#include "server/tests/e2e/E2ESetUp.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// 64; the short run's four take every road as well.
int Clients = 64;

long PeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QString text = QString::fromUtf8(status.readAll());
    return text.section(QStringLiteral("VmHWM:"), 1).section(QStringLiteral("kB"), 0, 0).trimmed().toLong();
}

// The process's CPU time so far, user and system, and its threads' context switches.
struct TUsage {
    double User = 0, System = 0, Switches = 0;
};

TUsage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), double(usage.ru_nvcsw + usage.ru_nivcsw)};
}

// The calling thread's CPU time so far.
double ThreadCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sums the CPU time of the client threads of a phase, which run in this process beside the server.
class TClientCPU {
public:
    // Counts the calling thread's time from here to the end of the scope.
    class TScope {
    public:
        explicit TScope(TClientCPU& ATotal) : fTotal(ATotal), fStart(ThreadCPUSeconds()) {}
        ~TScope() { fTotal.Add(ThreadCPUSeconds() - fStart); }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TClientCPU& fTotal;
        double fStart;
    };
    void Add(double ASeconds) {
        const std::lock_guard guard(fLock);
        fSeconds += ASeconds;
    }
    double Seconds() const { return fSeconds; }

private:
    std::mutex fLock;
    double fSeconds = 0;
};

// The point of a phase where every client has added its records and none has read one yet: the
// usage there splits the phase's cost into its adds' and its reads'.
class THalfway {
public:
    THalfway() : fBarrier(Clients, TMark{this}) {}
    TUsage Mark() const { return fMark; }

    // A client's passing of the point; a client that ends before it (its failure) is no longer
    // waited for.
    class TPass {
    public:
        TPass();
        ~TPass() {
            if (fHalfway && !fPassed) fHalfway->fBarrier.arrive_and_drop();
        }
        TPass(const TPass&) = delete;
        TPass& operator=(const TPass&) = delete;
        void operator()() {
            if (fHalfway && !std::exchange(fPassed, true)) fHalfway->fBarrier.arrive_and_wait();
        }

    private:
        THalfway* fHalfway;
        bool fPassed = false;
    };

private:
    struct TMark {
        THalfway* Owner;
        void operator()() noexcept { Owner->fMark = Usage(); }
    };
    std::barrier<TMark> fBarrier;
    TUsage fMark;
};

// The halfway point of the phase that runs now.
std::atomic<THalfway*> gHalfway{nullptr};

THalfway::TPass::TPass() : fHalfway(gHalfway.load()) {}

// What one phase cost per record: its rate, CPU time and page writes.
struct TPhase {
    double Rate = 0, CPU = 0, Pages = 0, Transactions = 0;
    // The user's part of the CPU time (µs per record) and the context switches per record.
    double UserCPU = 0, Switches = 0;
    // The CPU time (µs per record) of the adds and of the reads.
    double AddCPU = 0, ReadCPU = 0;
};

// The floor of a phase: the mean of the floors run just before and just after it, on the tables
// as they were around it.
TPhase Between(const TPhase& ABefore, const TPhase& AAfter) {
    const auto mean = [](double a, double b) { return (a + b) / 2; };
    TPhase phase;
    phase.Rate = mean(ABefore.Rate, AAfter.Rate);
    phase.CPU = mean(ABefore.CPU, AAfter.CPU);
    phase.Pages = mean(ABefore.Pages, AAfter.Pages);
    phase.Transactions = mean(ABefore.Transactions, AAfter.Transactions);
    phase.UserCPU = mean(ABefore.UserCPU, AAfter.UserCPU);
    phase.Switches = mean(ABefore.Switches, AAfter.Switches);
    phase.AddCPU = mean(ABefore.AddCPU, AAfter.AddCPU);
    phase.ReadCPU = mean(ABefore.ReadCPU, AAfter.ReadCPU);
    return phase;
}

// The administrator's id, which the server writes as owner, creator and version creator.
constexpr const char* SRootID = "00000000000000000000000000000001";
constexpr const char* SInsertData =
    "insert into SYS$DATA (ID, OUSR, CUSR, CDAT, CLS, STATUS, VER, VERC, VERD, MAJOR, MINOR) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* SInsertContact =
    "insert into CONTACT (ID, NAME, AMOUNT, BORN, COUNTRY) values (?, ?, ?, ?, ?)";
constexpr const char* SSelect =
    "select first 1 A1.ID, A1.CLS, A1.OUSR, A1.CUSR, A1.MUSR, A1.CDAT, A1.MDAT, A1.STATUS, A1.RHASH, A1.VER, "
    "A1.VERC, A1.VERD, A1.MAJOR, A1.MINOR, A1.WVER, A1.WVERC, A1.WVERD, A2.NAME, A2.AMOUNT, A2.BORN, "
    "A2.COUNTRY "
    "from SYS$DATA A1 inner join CONTACT A2 on (A1.ID=A2.ID) left outer join COUNTRY A3 on "
    "(A2.COUNTRY=A3.ID) "
    "where A1.ID = ?";

// A statement's input as counted UTF-8 texts, which the engine converts to the columns' types.
class TTextInput {
public:
    TTextInput(Firebird::IMaster* AMaster, Firebird::ThrowStatusWrapper& AStatus, unsigned ACount)
        : fStatus(AStatus) {
        Firebird::IMetadataBuilder* builder = AMaster->getMetadataBuilder(&fStatus, ACount);
        for (unsigned i = 0; i < ACount; ++i) {
            builder->setType(&fStatus, i, SQL_VARYING + 1);
            builder->setLength(&fStatus, i, 80 * 4);
            builder->setCharSet(&fStatus, i, 4);
        }
        Meta = builder->getMetadata(&fStatus);
        builder->release();
        Message.resize(Meta->getMessageLength(&fStatus));
    }
    ~TTextInput() { Meta->release(); }
    TTextInput(const TTextInput&) = delete;
    TTextInput& operator=(const TTextInput&) = delete;

    void Put(unsigned AIndex, const std::string& AText) {
        const auto length = uint16_t(AText.size());
        unsigned char* at = Message.data() + Meta->getOffset(&fStatus, AIndex);
        std::memcpy(at, &length, sizeof length);
        std::copy(AText.begin(), AText.end(), at + sizeof length);
        const short null = 0;
        std::memcpy(Message.data() + Meta->getNullOffset(&fStatus, AIndex), &null, sizeof null);
    }

    Firebird::IMessageMetadata* Meta = nullptr;
    std::vector<unsigned char> Message;

private:
    Firebird::ThrowStatusWrapper& fStatus;
};

// One floor client: its attachment, its statements prepared once, its records written and read.
void FloorClient(const std::string& ADatabase, int AClient, int ARecords, std::atomic<int64_t>& AFailures,
                 const char* APrefix) {
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IAttachment* attachment = nullptr;
    THalfway::TPass halfway;
    try {
        attachment = AttachEmbedded(master, status, provider, ADatabase);
        static const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                                 isc_tpb_rec_version, isc_tpb_wait};
        static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                isc_tpb_rec_version, isc_tpb_wait};
        Firebird::ITransaction* t = attachment->startTransaction(&status, sizeof writeTpb, writeTpb);
        const auto prepare = [&](const char* sql) {
            return attachment->prepare(&status, t, 0, sql, SQL_DIALECT_V6,
                                       IStatement::PREPARE_PREFETCH_METADATA);
        };
        IStatement* insertData = prepare(SInsertData);
        IStatement* insertContact = prepare(SInsertContact);
        IStatement* select = prepare(SSelect);
        t->commit(&status);
        TTextInput data(master, status, 11), contact(master, status, 5), key(master, status, 1);
        IMessageMetadata* out = select->getOutputMetadata(&status);
        std::vector<unsigned char> row(out->getMessageLength(&status));
        const auto id = [&](int i) { return APrefix + std::to_string(AClient) + "-" + std::to_string(i); };
        // The creation time as the server writes it.
        const std::string now = "2026-12-20 21:42:48.050";
        for (int i = 0; i < ARecords; ++i) {
            const std::string record = id(i);
            const std::string born = "2023-03-" + std::to_string(10 + i % 18);
            for (const auto& [index, text] :
                 {std::pair(0u, record), std::pair(1u, std::string(SRootID)),
                  std::pair(2u, std::string(SRootID)), std::pair(3u, now),
                  std::pair(4u, std::string("CONTACT")), std::pair(5u, std::string("0")),
                  std::pair(6u, record), std::pair(7u, std::string(SRootID)), std::pair(8u, now),
                  std::pair(9u, std::string("1")), std::pair(10u, std::string("1"))})
                data.Put(index, text);
            for (const auto& [index, text] :
                 {std::pair(0u, record), std::pair(1u, record), std::pair(2u, std::to_string(i)),
                  std::pair(3u, born), std::pair(4u, std::string("AT"))})
                contact.Put(index, text);
            t = attachment->startTransaction(&status, sizeof writeTpb, writeTpb);
            insertData->execute(&status, t, data.Meta, data.Message.data(), nullptr, nullptr);
            insertContact->execute(&status, t, contact.Meta, contact.Message.data(), nullptr, nullptr);
            t->commit(&status);
        }
        halfway();
        for (int i = 0; i < ARecords; ++i) {
            key.Put(0, id(i));
            t = attachment->startTransaction(&status, sizeof readTpb, readTpb);
            IResultSet* cursor = select->openCursor(&status, t, key.Meta, key.Message.data(), out, 0);
            int rows = 0;
            while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK)
                ++rows;
            cursor->close(&status);
            t->commit(&status);
            if (rows != 1) ++AFailures;
        }
        out->release();
        for (IStatement* statement : {insertData, insertContact, select})
            statement->free(&status);
        attachment->detach(&status);
    } catch (const FbException& e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "floor client %d: %s\n", AClient, text);
        ++AFailures;
        if (attachment) attachment->release();
    }
    provider->release();
    status.dispose();
}

// A phase of ARecords records run by ABody, its cost per record measured around it; an attachment
// of its own keeps the database open, so that its page count runs on through the phase.
template <class F> TPhase Measured(const std::string& ADatabase, int64_t ARecords, F&& ABody) {
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IAttachment* holder = AttachEmbedded(master, status, provider, ADatabase);
    const int64_t pagesBefore = PageWrites(ADatabase);
    const int64_t transactionsBefore = NextTransaction(ADatabase);
    THalfway halfway;
    gHalfway = &halfway;
    const TUsage before = Usage();
    const double seconds = ABody();
    const TUsage after = Usage();
    gHalfway = nullptr;
    TPhase phase;
    const TUsage mark = halfway.Mark();
    phase.AddCPU = (mark.User + mark.System - before.User - before.System) / double(ARecords) * 1e6;
    phase.ReadCPU = (after.User + after.System - mark.User - mark.System) / double(ARecords) * 1e6;
    phase.CPU = (after.User + after.System - before.User - before.System) / double(ARecords) * 1e6;
    phase.UserCPU = (after.User - before.User) / double(ARecords) * 1e6;
    phase.Switches = (after.Switches - before.Switches) / double(ARecords);
    phase.Pages = double(PageWrites(ADatabase) - pagesBefore) / double(ARecords);
    // Less the one that read the page count.
    phase.Transactions = double(NextTransaction(ADatabase) - transactionsBefore - 2) / double(ARecords);
    phase.Rate = double(ARecords) / seconds;
    holder->detach(&status);
    provider->release();
    status.dispose();
    return phase;
}

// The system storage's pool size as its row in SYS$STORAGE gives it to the server's start.
void SetSystemPool(const std::string& ADatabase, int APool) {
    const std::string sql = "update SYS$STORAGE set DSLICENSE_COUNT = " + std::to_string(APool) +
                            " where ID = '00000000000000000000000000000000'";
    InShortAttachment(ADatabase, [&](Firebird::IAttachment* attachment, Firebird::ITransaction* t,
                                     Firebird::ThrowStatusWrapper& status) {
        attachment->execute(&status, t, 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
        return 0;
    });
}

// Runs the clients, all at once; the seconds they took.
template <class F> double RunClients(F&& AClient) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    clients.reserve(Clients);
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] { AClient(c); });
    for (std::thread& client : clients)
        client.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The field values of a record as the clients of the protocols send them.
QString ContactFields(const QString& AName, int AAmount) {
    TParameters fields;
    fields.Add(QStringLiteral("NAME"), TVariant(AName));
    fields.Add(QStringLiteral("AMOUNT"), TVariant(AAmount));
    fields.Add(QStringLiteral("BORN"), TVariant::FromDate(45000.0 + AAmount));
    fields.Add(QStringLiteral("COUNTRY"), TVariant(QStringLiteral("AT")));
    return fields.ToString();
}

QString BenchPassword() {
    return QString::fromLocal8Bit(std::getenv("QUORVANE_BENCH_PASSWORD"));
}

// One client of the socket protocol on its own connection, logged in as the administrator.
class TSocketClient : public ServerBench::TBenchSocketClient {
public:
    TSocketClient(boost::asio::io_context& AIO, uint16_t APort, int AClient)
        : TBenchSocketClient(AIO, APort, BenchPassword(), AClient, 300000) {}
};

size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* ATarget) {
    const size_t bytes = ASize * ACount;
    static_cast<QByteArray*>(ATarget)->append(AData, qsizetype(bytes));
    return bytes;
}

// One client of HTTP keep-alive on its own connection: the administrator's credentials, then the
// cookie of the session they opened.
class THTTPClient {
public:
    explicit THTTPClient(uint16_t APort)
        : fBase("http://127.0.0.1:" + std::to_string(APort)), fUser("root:" + BenchPassword().toStdString()),
          fCurl(curl_easy_init()) {
        curl_easy_setopt(fCurl, CURLOPT_USERPWD, fUser.c_str());
        curl_easy_setopt(fCurl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(fCurl, CURLOPT_WRITEFUNCTION, &CollectBody);
        curl_easy_setopt(fCurl, CURLOPT_WRITEDATA, &fAnswer);
        if (Post("/keepalive", QByteArray()) != 200)
            throw Exception(
                QStringLiteral("The administrator's HTTP login failed (QUORVANE_BENCH_PASSWORD)."));
    }
    ~THTTPClient() { curl_easy_cleanup(fCurl); }
    THTTPClient(const THTTPClient&) = delete;
    THTTPClient& operator=(const THTTPClient&) = delete;

    // The status; the body in Answer.
    long Post(const char* APath, const QByteArray& AForm) {
        const std::string url = fBase + APath;
        fAnswer.clear();
        curl_easy_setopt(fCurl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDS, AForm.constData());
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDSIZE, long(AForm.size()));
        long status = 0;
        if (curl_easy_perform(fCurl) != CURLE_OK) return 0;
        curl_easy_getinfo(fCurl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    const QByteArray& Answer() const { return fAnswer; }

private:
    std::string fBase;
    std::string fUser;
    CURL* fCurl;
    QByteArray fAnswer;
};

QByteArray Form(std::initializer_list<std::pair<const char*, QString>> AFields) {
    QByteArray form;
    for (const auto& [name, value] : AFields) {
        if (!form.isEmpty()) form += '&';
        form += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

void PrintPhase(const char* AName, const TPhase& APhase, const TPhase& AFloor, const TClientCPU& AClients,
                int64_t ARecords, int64_t AAdded, int64_t ARead, int64_t AFailures) {
    // Per record of the phase, as its CPU time is counted.
    const double server = APhase.CPU - AClients.Seconds() / double(ARecords) * 1e6;
    std::printf(
        "%s: %lld records added and %lld read back by %d clients: %.0f records/s (%.2f of the floor), "
        "%.1f µs of CPU (%.2f×; %.1f user; adds %.1f, reads %.1f), %.1f µs without the clients' own (%.2f×), "
        "%.1f context "
        "switches, %.2f page writes (%.2f×) and %.2f transactions per record, %lld failures\n",
        AName, static_cast<long long>(AAdded), static_cast<long long>(ARead), Clients, APhase.Rate,
        APhase.Rate / AFloor.Rate, APhase.CPU, APhase.CPU / AFloor.CPU, APhase.UserCPU, APhase.AddCPU,
        APhase.ReadCPU, server, server / AFloor.CPU, APhase.Switches, APhase.Pages,
        APhase.Pages / AFloor.Pages, APhase.Transactions, static_cast<long long>(AFailures));
}

// The short run's program folder and home in AWork: the server's data files and set-up, its
// drivers' folder, and a home whose configuration names the database by its path (so that the
// program's name does not matter), set up with the suite's classes and the password.
bool MakeShortRun(const QString& AWork, const QString& APassword) {
    using namespace ServerBench;
    const QString program = AWork + QStringLiteral("/program/");
    CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), program);
    CopyFolder(QStringLiteral(QUORVANE_DBINIT_DIR), program + QStringLiteral("dbinit"));
    if (!QFile::link(QFileInfo(QStringLiteral(QUORVANE_FIREBIRD_DRIVER)).absolutePath(),
                     program + QStringLiteral("drivers")))
        return false;
    Environment().fAppDir = program;
    Environment().fStorageDriverDir = program + QStringLiteral("drivers/");
    QDir().mkpath(Environment().fConfigDir);
    const QString data = AWork + QStringLiteral("/home/data/Quorvane/quorvane.server/");
    QDir().mkpath(data);
    WriteText(Environment().fConfigDir + QStringLiteral("server.qvc"),
              QStringLiteral(
                  "[Server]\nName=Bench\nDataStorageDriver=quorvane.firebird\nDataStorageHost=localhost\n"
                  "DataStorageName=%1YRSYSTEM.fdb\nDataStorageUserName=SYSDBA\nFileStorageHost=%2/archive\n")
                  .arg(data, AWork));
    const QString setUp = AWork + QStringLiteral("/classes-setup/");
    if (!e2e::WriteClassSetUp(QStringLiteral(QUORVANE_DBINIT_DIR), setUp, APassword)) return false;
    TYRServer server{QString()};
    QString written;
    server.SetConsoleWriter([&written](const QString& AText) { written += AText + u'\n'; });
    if (server.InitDB(setUp, true)) return true;
    std::fprintf(stderr, "the set-up failed:\n%s\n", written.right(2000).toUtf8().constData());
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool shortRun = argc == 2 && std::strcmp(argv[1], "--short") == 0;
    if (argc < 3 && !shortRun) {
        std::fprintf(
            stderr, "usage: %s PROGRAM_DIR HOME [RECORDS_PER_CLIENT [POOL [protocols]]]\n       %s --short\n",
            argv[0], argv[0]);
        return 2;
    }
    QTemporaryDir work;
    const QString home = shortRun ? work.path() + QStringLiteral("/home")
                                  : QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    // The folders of the home, as the suite gives them to the program.
    setenv("HOME", QFile::encodeName(home + QStringLiteral("/home")).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")).constData(), 1);
    setenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")).constData(), 1);
    if (shortRun) {
        setenv("QUORVANE_BENCH_PASSWORD", "Short-run-Pw-5820", 1);
        Clients = 4;
    }
    const int records = shortRun ? 1 : argc > 3 ? std::atoi(argv[3]) : 1000;
    const int pool = !shortRun && argc > 4 ? std::atoi(argv[4]) : 0;
    // "protocols" as the fifth argument runs the socket protocol's and HTTP's phases as well.
    const bool protocols = shortRun || (argc > 5 && std::strcmp(argv[5], "protocols") == 0);
    if (protocols) curl_global_init(CURL_GLOBAL_DEFAULT);

    QCoreApplication app(argc, argv);
    InitLog();
    if (shortRun &&
        !MakeShortRun(work.path(), QString::fromLocal8Bit(std::getenv("QUORVANE_BENCH_PASSWORD"))))
        return 1;
    const QString program =
        shortRun ? Environment().fAppDir : QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    Environment().fAppDir = program;
    Environment().fStorageDriverDir = program + QStringLiteral("drivers/");
    // The server program's data folder, where the home keeps its database.
    Environment().fAppDataDir = home + QStringLiteral("/data/Quorvane/quorvane.server/");
    Environment().fCommonAppDataDir = Environment().fAppDataDir;
    const std::string database =
        (Environment().fAppDataDir + QStringLiteral("YRSYSTEM.fdb")).toLocal8Bit().toStdString();
    const int64_t total = int64_t(Clients) * records;
    // A floor run by its own attachments (the server, when it runs, idle beside them), its records'
    // ids under its own prefix (none the prefix of another's, nor of a phase's P, S and H); printed.
    std::atomic<int64_t> floorFailures{0};
    const auto runFloor = [&](const char* APrefix) {
        const TPhase phase = Measured(database, total, [&] {
            return RunClients([&](int c) { FloorClient(database, c, records, floorFailures, APrefix); });
        });
        std::printf(
            "floor %s: %lld records added and read back by %d attachments: %.0f records/s, %.1f µs of CPU "
            "(%.1f "
            "user; adds %.1f, reads %.1f), %.1f context switches, %.2f page writes and %.2f transactions per "
            "record, %lld failures\n",
            APrefix, static_cast<long long>(total), Clients, phase.Rate, phase.CPU, phase.UserCPU,
            phase.AddCPU, phase.ReadCPU, phase.Switches, phase.Pages, phase.Transactions,
            static_cast<long long>(floorFailures.load()));
        return phase;
    };
    const TPhase firstFloor = runFloor("FA");
    if (floorFailures.load() != 0) return 1;
    if (pool > 0) {
        SetSystemPool(database, pool);
        std::printf("the system storage's pool: %d connections\n", pool);
    }
    try {
        TYRServer server{QString()};
        server.Start();
        const TRef<IDataClass> contact = server.GetDataClasses()->GetByName(QStringLiteral("CONTACT"));
        if (!contact) throw Exception(QStringLiteral("The home has no class CONTACT."));
        std::vector<TRef<IServerSession>> sessions;
        for (int c = 0; c < Clients; ++c) {
            TRef<IServerSession> session = server.AcquireSession(5000 + c, {}, {}, {});
            const TDataArray login = session->GranteeLogin(
                QStringLiteral("localhost"), QStringLiteral("root"),
                CryptPassword(QString::fromLocal8Bit(std::getenv("QUORVANE_BENCH_PASSWORD"))),
                QStringLiteral("bench-%1").arg(c), QStringLiteral("uid-bench-%1").arg(c),
                QStringLiteral("desktop"));
            if (login.empty() || !login.front() || login.front()->GetRecordsCount() == 0)
                throw Exception(
                    QStringLiteral("The administrator's login failed (QUORVANE_BENCH_PASSWORD)."));
            session->SetEnableSecurity(true);
            sessions.push_back(session);
        }
        std::atomic<int64_t> added{0}, readBack{0}, failures{0};
        const TPhase phase = Measured(database, total, [&] {
            return RunClients([&](int c) {
                IServerSession* session = sessions[size_t(c)].get();
                THalfway::TPass halfway;
                const auto id = [&](int i) { return QStringLiteral("P%1-%2").arg(c).arg(i); };
                try {
                    for (int i = 0; i < records; ++i) {
                        const TRef<TParameters> fields = MakeRef<TParameters>();
                        fields->Add(QStringLiteral("NAME"), TVariant(id(i)));
                        fields->Add(QStringLiteral("AMOUNT"), TVariant(i));
                        fields->Add(QStringLiteral("BORN"), TVariant::FromDate(45000.0 + i));
                        fields->Add(QStringLiteral("COUNTRY"), TVariant(QStringLiteral("AT")));
                        session->RecordAdd(nullptr, contact.get(), id(i), fields.get(), nullptr);
                        ++added;
                    }
                    halfway();
                    for (int i = 0; i < records; ++i) {
                        const TRef<IData> row = session->RecordRead(nullptr, contact.get(), false, id(i));
                        if (row && row->GetRecordsCount() == 1)
                            ++readBack;
                        else
                            ++failures;
                    }
                } catch (const Exception& e) {
                    ++failures;
                    std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
                }
            });
        });
        const TPhase afterInProcess = runFloor("FB");
        const TPhase floor = Between(firstFloor, afterInProcess);
        std::printf(
            "in process: %lld records added and %lld read back by %d sessions: %.0f records/s (%.2f of the "
            "floor), %.1f µs of CPU (%.2f×; %.1f user; adds %.1f (%.2f×), reads %.1f (%.2f×)), %.1f context "
            "switches, %.2f page writes (%.2f×) and "
            "%.2f transactions per record, %lld failures, peak memory %ld KiB\n",
            static_cast<long long>(added.load()), static_cast<long long>(readBack.load()), Clients,
            phase.Rate, phase.Rate / floor.Rate, phase.CPU, phase.CPU / floor.CPU, phase.UserCPU,
            phase.AddCPU, phase.AddCPU / floor.AddCPU, phase.ReadCPU, phase.ReadCPU / floor.ReadCPU,
            phase.Switches, phase.Pages, phase.Pages / floor.Pages, phase.Transactions,
            static_cast<long long>(failures.load()), PeakKiB());
        for (const TRef<IServerSession>& session : sessions)
            server.ReleaseSession(session.get());
        sessions.clear();
        if (!protocols) {
            server.Stop();
            return failures.load() + floorFailures.load() == 0 ? 0 : 1;
        }

        // The same over the two protocols, the clients in this process on loopback. Their CPU time
        // counts with the server's.
        TYRSocketServer sockets(&server);
        sockets.SetPort(0);
        sockets.SetHttpPort(TestPorts::FreeLoopbackPort());
        // The ports as set here, not the configuration's.
        sockets.TSocketServer::Start();
        boost::asio::io_context io;
        std::vector<std::unique_ptr<TSocketClient>> socketClients(Clients);
        std::vector<std::unique_ptr<THTTPClient>> httpClients(Clients);
        std::atomic<int64_t> loginFailures{0};
        RunClients([&](int c) {
            try {
                socketClients[size_t(c)] = std::make_unique<TSocketClient>(io, sockets.BoundSocketPort(), c);
                httpClients[size_t(c)] = std::make_unique<THTTPClient>(sockets.HttpPort());
            } catch (const std::exception& e) {
                ++loginFailures;
                std::fprintf(stderr, "%s\n", e.what());
            }
        });
        if (loginFailures.load() != 0) return 1;
        std::atomic<int64_t> socketAdded{0}, socketRead{0}, socketFailures{0};
        TClientCPU socketCPU;
        const TPhase socketPhase = Measured(database, total, [&] {
            return RunClients([&](int c) {
                const TClientCPU::TScope counted(socketCPU);
                TSocketClient& client = *socketClients[size_t(c)];
                THalfway::TPass halfway;
                const auto id = [&](int i) { return QStringLiteral("S%1-%2").arg(c).arg(i); };
                try {
                    for (int i = 0; i < records; ++i) {
                        const auto added =
                            client.Call(QStringLiteral("/record/add"), {{"CLS", QStringLiteral("CONTACT")},
                                                                        {"ID", id(i)},
                                                                        {"fields", ContactFields(id(i), i)}});
                        if (V2Bool(added->Result(QStringLiteral("success"), TVariant(false)), false))
                            ++socketAdded;
                        else
                            ++socketFailures;
                    }
                    halfway();
                    for (int i = 0; i < records; ++i) {
                        const auto got = client.Call(QStringLiteral("/record/get"),
                                                     {{"CLS", QStringLiteral("CONTACT")}, {"ID", id(i)}});
                        bool found = false;
                        if (got->IsDataStored() && got->GetData()->Count() > 0) {
                            TData table;
                            TStream* stream = got->GetData()->Get(0)->GetStream();
                            stream->SetPosition(0);
                            table.LoadFromStream(*stream, dsfBinary);
                            found = table.GetRecordsCount() == 1 &&
                                    V2Str(table.GetValueByName(0, QStringLiteral("NAME"))) == id(i);
                        }
                        if (found)
                            ++socketRead;
                        else
                            ++socketFailures;
                    }
                } catch (const std::exception& e) {
                    ++socketFailures;
                    std::fprintf(stderr, "%s\n", e.what());
                }
            });
        });
        const TPhase afterSocket = runFloor("FC");
        PrintPhase("socket protocol", socketPhase, Between(afterInProcess, afterSocket), socketCPU, total,
                   socketAdded.load(), socketRead.load(), socketFailures.load());
        std::atomic<int64_t> httpAdded{0}, httpRead{0}, httpFailures{0};
        TClientCPU httpCPU;
        const TPhase httpPhase = Measured(database, total, [&] {
            return RunClients([&](int c) {
                const TClientCPU::TScope counted(httpCPU);
                THTTPClient& client = *httpClients[size_t(c)];
                THalfway::TPass halfway;
                const auto id = [&](int i) { return QStringLiteral("H%1-%2").arg(c).arg(i); };
                for (int i = 0; i < records; ++i) {
                    if (client.Post("/record/add", Form({{"CLS", QStringLiteral("CONTACT")},
                                                         {"ID", id(i)},
                                                         {"fields", ContactFields(id(i), i)}})) == 200)
                        ++httpAdded;
                    else
                        ++httpFailures;
                }
                halfway();
                for (int i = 0; i < records; ++i) {
                    const long status =
                        client.Post("/record/get", Form({{"CLS", QStringLiteral("CONTACT")}, {"ID", id(i)}}));
                    // The record's name is in the answer.
                    if (status == 200 && client.Answer().contains(('"' + id(i) + '"').toUtf8()))
                        ++httpRead;
                    else
                        ++httpFailures;
                }
            });
        });
        const TPhase afterHTTP = runFloor("FD");
        PrintPhase("HTTP keep-alive", httpPhase, Between(afterSocket, afterHTTP), httpCPU, total,
                   httpAdded.load(), httpRead.load(), httpFailures.load());
        socketClients.clear();
        httpClients.clear();
        sockets.Stop();
        server.Stop();
        return failures.load() + socketFailures.load() + httpFailures.load() + floorFailures.load() == 0 ? 0
                                                                                                         : 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
}
