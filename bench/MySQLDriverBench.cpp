// 100,000 rows of a ten-column table read through the MySQL driver's exports, and the same query
// through Connector/C's own prepared-statement interface, against one private MariaDB server on a
// loopback port in the same run. Both read every value of every row; the driver's figure includes
// its fetch into memory and the conversion to tagged values.
#include "bench/DriverBenchSupport.h"
#include "bench/BenchShortRun.h"
#include "Common/tests/TestPorts.h"

#include <mysql.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace DriverBench;

namespace {

// Bench() builds the one TBench at its first call: a script starts the server, the driver opens
// the database on it and Fill makes the table, with an exception if the folder, the server or the
// driver fails. Both benchmarks share it and run their readings inside Timed, which leaves the
// time of a pass in DriverMs or RawMs. At exit the destructor prints the ratio of the two and
// takes everything down in the reverse order. The password goes to the script, the driver and the
// raw client alike.
constexpr const char* Password = "bench-pw";

int FreePort() { return TestPorts::FreeLoopbackPort(); }

// The server with the table, and the driver library with one driver on it.
struct TBench {
    TExports X{QUORVANE_MYSQL_DRIVER};
    TDriverHandle Driver = nullptr;
    std::string Folder;
    int Port = FreePort();
    // Parameters holds bare pointers into these strings, so they are members and must not change
    // once the pointers are set.
    std::u16string Name = u"bench", Host, User = u"qvtest", Secret = Wide(Password), Charset = u"utf8mb4";
    TDriverCreateParameters Parameters{};

    TBench() {
        // mkdtemp writes the folder's name over the six X's, so this has to be a writable array.
        char folder[] = "/tmp/quorvane-mysqlbench-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
        Folder = folder;
        // Set before the script is started, because a child process gets its environment at that
        // moment.
        setenv("QV_MARIADB_PASSWORD", Password, 1);
        const std::string start =
            std::string(QUORVANE_MARIADB_SERVER_SCRIPT) + " start " + Folder + ' ' + std::to_string(Port);
        // std::system waits for the script to end, so "start" has to leave the server running in
        // the background.
        if (std::system(start.c_str()) != 0) throw std::runtime_error("the server did not start");
        Host = Wide("127.0.0.1:" + std::to_string(Port));
        Parameters.Name = Name.c_str();
        Parameters.Host = Host.c_str();
        Parameters.User = User.c_str();
        Parameters.Password = Secret.c_str();
        Parameters.Charset = Charset.c_str();
        TDriverInfo info{};
        Driver = X.CreateDriver(u"quorvane.mysql", &Parameters, &info);
        if (!info.Valid) throw std::runtime_error("the driver did not open the database");
        Fill();
    }

    // Wall-clock milliseconds per reading of the table, by each way, for the closing ratio.
    double DriverMs = 0, RawMs = 0;

    ~TBench() {
        // With a filter only one benchmark may have run, and then there is no ratio. 150 ms
        // against 100 ms prints 1.50: above 1 the driver is the slower.
        if (DriverMs > 0 && RawMs > 0)
            std::printf("100000 rows: driver exports %.1f ms, raw Connector/C %.1f ms, ratio %.2f\n",
                        DriverMs, RawMs, DriverMs / RawMs);
        // The driver goes while its server is still there to talk to.
        X.FreeDriver(Driver);
        const std::string stop = std::string(QUORVANE_MARIADB_SERVER_SCRIPT) + " stop " + Folder;
        // The folder is removed only after a successful stop, so a server that is still running
        // keeps its files.
        if (std::system(stop.c_str()) == 0) {
            const std::string remove = "rm -rf " + Folder;
            [[maybe_unused]] const int ignored = std::system(remove.c_str());
        }
    }

    void Fill() {
        X.DDL(
            Driver,
            u"CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, QTY SMALLINT, BIG BIGINT, PRICE DOUBLE, "
            u"AMOUNT DECIMAL(15,2), CODE VARCHAR(12), NAME VARCHAR(40), CREATED DATETIME, ON_DAY DATE, FLAG "
            u"BOOLEAN)");
        // seq_0_to_N is a table of MariaDB's sequence engine with both ends included, hence Rows -
        // 1: 100,000 rows need seq_0_to_99999. For seq = 1234 the row has QTY 234, AMOUNT 12.34
        // and CODE 'C1234'. MOD 3650 keeps ON_DAY between 2000-01-01 and 2009-12-28.
        const std::u16string fill =
            u"INSERT INTO BENCH SELECT seq, seq MOD 1000, seq * 1000003, seq / 7.0, seq / 100.0, "
            u"CONCAT('C', seq), CONCAT('Name of row ', seq, ' \u00e4\u00f6\u00fc'), "
            u"TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND, DATE '2000-01-01' + INTERVAL "
            u"(seq MOD 3650) "
            u"DAY, seq MOD 2 = 0 FROM seq_0_to_" + DriverBench::Text16(Rows - 1);
        X.DDL(Driver, fill.c_str());
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// Wall-clock milliseconds per iteration of what runs.
template <typename F> double Timed(benchmark::State& state, F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // The count is read after the run; 3 iterations in 450 ms give 150. The library may call a
    // benchmark several times with growing counts, and the last call's figure is the one that
    // stays.
    return state.iterations() > 0 ? spent.count() / double(state.iterations()) : 0;
}

void DriverExports(benchmark::State& state) {
    TBench& b = Bench();
    b.DriverMs = Timed(state, [&] { b.X.ReadAll(state, b.Driver); });
}

// The table through Connector/C's prepared statements, every value bound to a typed buffer.
void ReadRaw(benchmark::State& state, TBench& b) {
    MYSQL* connection = mysql_init(nullptr);
    // The character set is part of the connection's handshake, so it is set before connecting.
    mysql_optionsv(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(connection, "127.0.0.1", "qvtest", Password, "bench", unsigned(b.Port), nullptr,
                            0)) {
        // The message belongs to the connection and must be taken before mysql_close.
        state.SkipWithError(mysql_error(connection));
        mysql_close(connection);
        return;
    }
    for (auto _ : state) {
        MYSQL_STMT* statement = mysql_stmt_init(connection);
        mysql_stmt_prepare(statement, QueryUtf8, std::strlen(QueryUtf8));
        mysql_stmt_execute(statement);
        // Brings the whole result to the client, so the fetches below read from memory.
        mysql_stmt_store_result(statement);
        int32_t id = 0;
        int16_t qty = 0;
        int64_t big = 0;
        double price = 0;
        // Sized in bytes with room to spare: "Name of row 99999 äöü" takes 24 in UTF-8. A value
        // that did not fit would make the fetch return a truncation code, ending the loop early
        // and failing the row count.
        char amount[32], code[16], name[64];
        MYSQL_TIME created{}, onDay{};
        signed char flag = 0;
        unsigned long lengths[10] = {};
        my_bool nulls[10] = {};
        // Zeroed because bind sets only some of the members. The pointers lead to this pass's
        // locals, which live until the statement is closed.
        MYSQL_BIND binds[10] = {};
        const auto bind = [&](int i, enum_field_types type, void* buffer, unsigned long size) {
            binds[i].buffer_type = type;
            binds[i].buffer = buffer;
            binds[i].buffer_length = size;
            binds[i].length = &lengths[i];
            binds[i].is_null = &nulls[i];
        };
        bind(0, MYSQL_TYPE_LONG, &id, 4);
        bind(1, MYSQL_TYPE_SHORT, &qty, 2);
        bind(2, MYSQL_TYPE_LONGLONG, &big, 8);
        bind(3, MYSQL_TYPE_DOUBLE, &price, 8);
        bind(4, MYSQL_TYPE_STRING, amount, sizeof amount);
        bind(5, MYSQL_TYPE_STRING, code, sizeof code);
        bind(6, MYSQL_TYPE_STRING, name, sizeof name);
        bind(7, MYSQL_TYPE_DATETIME, &created, sizeof created);
        bind(8, MYSQL_TYPE_DATE, &onDay, sizeof onDay);
        bind(9, MYSQL_TYPE_TINY, &flag, 1);
        mysql_stmt_bind_result(statement, binds);
        // Signed, yet far from overflow: BIG dominates and adds up to about 5.0e15 over 100,000
        // rows.
        int64_t sum = 0;
        int rows = 0;
        while (mysql_stmt_fetch(statement) == 0) {
            sum += id + qty + big + int64_t(price) + int64_t(lengths[4]) + int64_t(lengths[5]) +
                   int64_t(lengths[6]) + created.second + onDay.day + flag;
            ++rows;
        }
        mysql_stmt_close(statement);
        benchmark::DoNotOptimize(sum);
        // The calls above are not tested one by one; a failed prepare or execute shows up here as
        // missing rows.
        if (rows != Rows) {
            state.SkipWithError("the query failed");
            break;
        }
    }
    mysql_close(connection);
    state.SetItemsProcessed(state.iterations() * Rows);
}

void RawClient(benchmark::State& state) {
    // Taken before Timed starts, so starting the server and filling the table stay out of RawMs.
    // Connecting happens in ReadRaw and is counted there, spread over the iterations.
    TBench& b = Bench();
    b.RawMs = Timed(state, [&] { ReadRaw(state, b); });
}

} // namespace

BENCHMARK(RawClient)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(DriverExports)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
