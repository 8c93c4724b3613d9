// 100,000 rows of a ten-column table read through the Firebird driver's exports, and the same
// query through the client library's own interface, on one embedded database in the same run.
// Both read every value of every row; the driver's figure includes its fetch into memory and the
// conversion to tagged values.
#include "bench/DriverBenchSupport.h"

#include <firebird/Interface.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace DriverBench;

namespace {

// The driver library with one embedded database holding the table.
struct TBench {
    TExports X{QUORVANE_FIREBIRD_DRIVER};
    TDriverHandle Driver = nullptr;
    // Declared after X and so destroyed before it. The destructor's body has already freed the
    // driver by then, so at exit the driver goes first, then the database, then the exports.
    TTempDatabase Db{"fbbench", "bench.fdb"};

    TBench() {
        Driver = Db.Open(X);
        Fill();
    }

    ~TBench() {
        X.FreeDriver(Driver);
    }

    void Fill() {
        X.DDL(
            Driver,
            u"CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, QTY SMALLINT, BIG BIGINT, PRICE DOUBLE "
            u"PRECISION, "
            u"AMOUNT NUMERIC(15,2), CODE VARCHAR(12), NAME VARCHAR(40), CREATED TIMESTAMP, ON_DAY DATE, FLAG "
            u"BOOLEAN)");
        // The engine itself makes the rows in one block, from 0 to Rows - 1, so no row crosses the
        // client interface. For I = 5 the block gives BIG 5000015, CODE 'C5' and FLAG false. BIG
        // soon outgrows 32 bits, which makes a reader that takes it as an INTEGER come out wrong.
        const std::u16string fill =
              u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + DriverBench::Text16(Rows) + u") DO BEGIN "
              u"INSERT INTO BENCH VALUES (:I, MOD(:I, 1000), :I * 1000003, :I / 7.0, :I / 100.0, 'C' || :I, "
              u"'Name of row ' || :I || ' \u00e4\u00f6\u00fc', DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 "
              u"00:00:00'), "
              u"DATEADD(MOD(:I, 3650) DAY TO DATE '2000-01-01'), MOD(:I, 2) = 0); I = I + 1; END END";
        X.DDL(Driver, fill.c_str());
    }
};

TBench& Bench() {
    // Built at the first call and shared by both benchmarks, so the table is filled once,
    // whichever of them runs first.
    static TBench bench;
    return bench;
}

void DriverExports(benchmark::State& state) {
    TBench& b = Bench();
    b.X.ReadAll(state, b.Driver);
}

void RawClient(benchmark::State& state) {
    using namespace Firebird;
    Bench();
    IMaster* master = fb_get_master_interface();
    // A failed call throws from this wrapper, which is why the calls below test no status.
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    IAttachment* attachment = provider->attachDatabase(
        &status, Bench().Db.Path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    // The attach call reads the builder's own buffer, so the builder may go only after it.
    dpb->dispose();
    for (auto _ : state) {
        // Transaction, prepare and commit are part of each timed pass; the attachment above is
        // not.
        ITransaction* t = attachment->startTransaction(&status, 0, nullptr);
        IStatement* statement = attachment->prepare(&status, t, 0, QueryUtf8, SQL_DIALECT_V6,
                                                    IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = statement->getOutputMetadata(&status);
        unsigned offsets[10];
        for (unsigned i = 0; i < 10; ++i)
            offsets[i] = meta->getOffset(&status, i);
        std::string buffer(meta->getMessageLength(&status), '\0');
        auto* row = reinterpret_cast<unsigned char*>(buffer.data());
        IResultSet* cursor = statement->openCursor(&status, t, nullptr, nullptr, meta, 0);
        // A checksum that only keeps the reads alive: it wraps (unsigned) rather than overflows.
        uint64_t sum = 0;
        int rows = 0;
        // The second argument only names the type: at(1, int16_t()) copies two bytes from column
        // 1's offset. Copying avoids reading a typed value through a byte pointer.
        const auto at = [&](unsigned i, auto value) {
            std::memcpy(&value, row + offsets[i], sizeof value);
            return value;
        };
        while (cursor->fetchNext(&status, row) == IStatus::RESULT_OK) {
            // The types must match the message layout. NUMERIC(15,2) arrives as a scaled integer,
            // 12.34 as 1234; a VARCHAR begins with its 16-bit length, which is what columns 5 and
            // 6 add; a TIMESTAMP is two 32-bit halves taken as one 64-bit value.
            sum += uint64_t(at(0, int32_t())) + uint64_t(at(1, int16_t())) + uint64_t(at(2, int64_t())) +
                   uint64_t(int64_t(at(3, double()))) + uint64_t(at(4, int64_t())) + at(5, uint16_t()) +
                   at(6, uint16_t()) + uint64_t(at(7, int64_t())) + uint64_t(at(8, int32_t())) + at(9, uint8_t());
            ++rows;
        }
        cursor->close(&status);
        meta->release();
        statement->free(&status);
        t->commit(&status);
        benchmark::DoNotOptimize(sum);
        // The break leaves the timed loop but still reaches the detach and releases below.
        if (rows != Rows) {
            state.SkipWithError("the query failed");
            break;
        }
    }
    attachment->detach(&status);
    provider->release();
    status.dispose();
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(RawClient)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DriverExports)->Unit(benchmark::kMillisecond)->MinTime(2.0);
