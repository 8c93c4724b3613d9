// One /record/read (and one /record/query/select) of 10,000 and of 100,000 records over HTTP to a
// server started in the bench's process, beside the raw select of the same rows through the
// Firebird client library on the same embedded database, in the same run. Beside each HTTP read:
// the answer's size and the process's resident peak during the read (VmHWM, reset before each
// read), absolute and above the resident size the read started from. The client counts the
// answer's bytes and keeps only its end, so the peak is the server's.
#include "bench/BenchMemory.h"
#include "bench/BenchShortRun.h"
#include "bench/BenchSocketClient.h"

#include "Common/Common.Utils.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <firebird/Interface.h>

#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace ServerBench;

// The short run reads 100 and 1,000 rows, once each.
const TBenchClass SSmall{QStringLiteral("BENCH10K"), QStringLiteral("C0000000000000000000000000010E04"), u'K',
                         BenchSize(10000, 100)};
const TBenchClass SLarge{QStringLiteral("BENCH100K"), QStringLiteral("C0000000000000000000000000010E05"),
                         u'M', BenchSize(100000, 1000)};
const double kMinTime = BenchSize(2.0, 0.01);

const TBenchClass& ClassOf(const benchmark::State& AState) {
    return AState.range(0) == SSmall.Rows ? SSmall : SLarge;
}

TServerBenchHome& Bench() {
    static TServerBenchHome bench({SSmall, SLarge});
    return bench;
}

// A line of /proc/self/status in KiB.
// The select the records service runs for the whole class, as the storage's driver gets it.
std::string SelectText(const TBenchClass& AClass) {
    TServerBenchHome& b = Bench();
    const TRef<ITransaction> transaction = b.Session->AcquireTransaction();
    const TRef<IQuery> query = transaction->Query();
    query->FromString(TServerBenchHome::SelectAllQuery(b.Class(AClass.Name).get()),
                      TStorageArray{b.Server->GetSystemStorage()});
    return query->ReadSQLs().SelectSQL().toStdString();
}

void RawSelect(benchmark::State& state) {
    using namespace Firebird;
    const TBenchClass& benchClass = ClassOf(state);
    const std::string sql = SelectText(benchClass);
    const std::string path = (Bench().Home.path() + QStringLiteral("/SYSTEM.fdb")).toStdString();
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    IAttachment* attachment = provider->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status),
                                                       dpb->getBuffer(&status));
    dpb->dispose();
    // Read-only and read-committed, as the server reads.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    for (auto _ : state) {
        Firebird::ITransaction* t = attachment->startTransaction(&status, sizeof tpb, tpb);
        IStatement* statement = attachment->prepare(&status, t, 0, sql.c_str(), SQL_DIALECT_V6,
                                                    IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = statement->getOutputMetadata(&status);
        std::vector<unsigned char> row(meta->getMessageLength(&status));
        IResultSet* cursor = statement->openCursor(&status, t, nullptr, nullptr, meta, 0);
        int32_t rows = 0;
        uint64_t sum = 0;
        while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
            sum += row[0];
            ++rows;
        }
        cursor->close(&status);
        meta->release();
        statement->free(&status);
        t->commit(&status);
        benchmark::DoNotOptimize(sum);
        if (rows != benchClass.Rows) {
            state.SkipWithError("the raw select did not return every row");
            break;
        }
    }
    attachment->detach(&status);
    provider->release();
    status.dispose();
    state.SetItemsProcessed(state.iterations() * benchClass.Rows);
}

// The answer's size and its last bytes.
struct TAnswer {
    int64_t Size = 0;
    std::string Tail;
};

size_t Count(char* AData, size_t ASize, size_t ACount, void* ATarget) {
    auto* answer = static_cast<TAnswer*>(ATarget);
    const size_t size = ASize * ACount;
    answer->Size += int64_t(size);
    answer->Tail.append(AData, size);
    if (answer->Tail.size() > 4096) answer->Tail.erase(0, answer->Tail.size() - 4096);
    return size;
}

void HTTPRead(benchmark::State& state, const char* APath, const QByteArray& ABody,
              const TBenchClass& AClass) {
    TServerBenchHome& b = Bench();
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(b.HttpPort) + APath;
    const std::string user = "root:" + SPassword.toStdString();
    const std::string lastKey = RowKey(AClass, AClass.Rows - 1).toStdString();
    TAnswer answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(ABody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Count);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    int64_t peak = 0;
    int64_t rise = 0;
    for (auto _ : state) {
        answer = TAnswer();
        state.PauseTiming();
        ResetPeak();
        const int64_t before = StatusKiB("VmRSS");
        state.ResumeTiming();
        long status = 0;
        const bool sent = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        const int64_t high = StatusKiB("VmHWM");
        peak = std::max(peak, high);
        rise = std::max(rise, high - before);
        // The last row's key near the end and the closing brace: every row arrived.
        const bool whole = answer.Tail.find(lastKey) != std::string::npos && answer.Tail.size() >= 4 &&
                           answer.Tail.compare(answer.Tail.size() - 4, 4, "]}\n}") == 0;
        if (!sent || status != 200 || !whole) {
            state.SkipWithError("the read did not answer every row");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations() * AClass.Rows);
    state.counters["answer_MiB"] = double(answer.Size) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = double(peak) / 1024.0;
    state.counters["rise_MiB"] = double(rise) / 1024.0;
}

void HTTPRecordRead(benchmark::State& state) {
    const TBenchClass& benchClass = ClassOf(state);
    HTTPRead(state, "/record/read", "CLS=" + benchClass.Name.toUtf8(), benchClass);
}

void HTTPQuerySelect(benchmark::State& state) {
    const TBenchClass& benchClass = ClassOf(state);
    const QString query = TServerBenchHome::SelectAllQuery(Bench().Class(benchClass.Name).get());
    HTTPRead(state, "/record/query/select", "select=" + QUrl::toPercentEncoding(query), benchClass);
}

// The same read as /record/read over the socket protocol: the answer's table arrives as one
// binary attachment, which the client keeps in a file past the size it keeps in memory, so the
// process's peak is the server's.
void SocketRecordRead(benchmark::State& AState) {
    const TBenchClass& benchClass = ClassOf(AState);
    static boost::asio::io_context io;
    static TBenchSocketClient client(io, Bench().Sockets->BoundSocketPort());
    int64_t peak = 0;
    int64_t rise = 0;
    int64_t size = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        ResetPeak();
        const int64_t before = StatusKiB("VmRSS");
        AState.ResumeTiming();
        const auto response = client.Call(QStringLiteral("/record/read"), {{"CLS", benchClass.Name}});
        const int64_t high = StatusKiB("VmHWM");
        peak = std::max(peak, high);
        rise = std::max(rise, high - before);
        if (!response->IsDataStored() || response->GetData()->Count() != 1) {
            AState.SkipWithError("the read attached no table");
            break;
        }
        size = response->GetData()->Get(0)->GetSize();
    }
    AState.SetItemsProcessed(AState.iterations() * benchClass.Rows);
    AState.counters["answer_MiB"] = double(size) / (1024.0 * 1024.0);
    AState.counters["peak_MiB"] = double(peak) / 1024.0;
    AState.counters["rise_MiB"] = double(rise) / 1024.0;
}

} // namespace

BENCHMARK(RawSelect)
    ->Arg(SSmall.Rows)
    ->Arg(SLarge.Rows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinTime)
    ->UseRealTime();
BENCHMARK(HTTPRecordRead)
    ->Arg(SSmall.Rows)
    ->Arg(SLarge.Rows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinTime)
    ->UseRealTime();
BENCHMARK(HTTPQuerySelect)
    ->Arg(SSmall.Rows)
    ->Arg(SLarge.Rows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinTime)
    ->UseRealTime();
BENCHMARK(SocketRecordRead)
    ->Arg(SSmall.Rows)
    ->Arg(SLarge.Rows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinTime)
    ->UseRealTime();
