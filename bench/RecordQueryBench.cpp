// A select of 10,000 records of a data class sent as /record/query/select over the socket protocol
// and over HTTP to a started server on loopback, beside the same rows read in-process through the
// records service of a session, in the same run on one embedded Firebird system database made by
// the set-up.
#include "bench/BenchSocketClient.h"
#include "bench/BenchShortRun.h"

#include "Common/Common.Data.h"
#include "Common/Common.Utils.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QUrl>

namespace {

using namespace ServerBench;

const int32_t Rows = BenchSize(10000, 100);
const TBenchClass BenchClass{QStringLiteral("BENCH"), QStringLiteral("C000000000000000000000000000BE01"), u'B', Rows};

struct TBench : TServerBenchHome {
    TRef<IDataClass> Class;
    QString Query;

    TBench()
        : TServerBenchHome({BenchClass}),
          Class(TServerBenchHome::Class(QStringLiteral("BENCH"))), Query(SelectAllQuery(Class.get())) {}
    ~TBench() { Class = nullptr; }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void Expect(benchmark::State& AState, bool AOK, const char* AWhat) {
    if (!AOK) AState.SkipWithError(AWhat);
}

void InProcessRecordsRead(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, 0, true);
        if (tables.empty() || !tables.front() || tables.front()->GetRecordsCount() != Rows) {
            Expect(state, false, "the read did not return every row");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void SocketQuerySelect(benchmark::State& state) {
    TBench& b = Bench();
    static boost::asio::io_context io;
    static TBenchSocketClient client(io, b.Sockets->BoundSocketPort());
    // The first answer is read back whole; later ones are taken as bytes, as the HTTP client takes
    // its body, so that both measure the server's side.
    bool checked = false;
    for (auto _ : state) {
        const auto response = client.Call(QStringLiteral("/record/query/select"), {{"select", b.Query}});
        if (!response->IsDataStored() || response->GetData()->Count() != 1) {
            Expect(state, false, "the select attached no table");
            break;
        }
        if (checked) continue;
        TData table;
        TStream* stream = response->GetData()->Get(0)->GetStream();
        stream->SetPosition(0);
        table.LoadFromStream(*stream, dsfBinary);
        if (table.GetRecordsCount() != Rows) {
            Expect(state, false, "the select did not return every row");
            break;
        }
        checked = true;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

size_t Collect(char* AData, size_t ASize, size_t ACount, void* ATarget) {
    static_cast<QByteArray*>(ATarget)->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
}

void HTTPQuerySelect(benchmark::State& state) {
    TBench& b = Bench();
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(b.HttpPort) + "/record/query/select";
    const std::string user = "root:" + SPassword.toStdString();
    const QByteArray body = "select=" + QUrl::toPercentEncoding(b.Query);
    const QByteArray lastKey =
        RowKey(BenchClass, Rows - 1).toLatin1();
    QByteArray answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    for (auto _ : state) {
        answer.clear();
        long status = 0;
        const bool sent = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The last row's key is in the answer: every row arrived.
        if (!sent || status != 200 || !answer.contains(lastKey)) {
            Expect(state, false, "the select did not answer every row");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(InProcessRecordsRead)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01))->UseRealTime();
BENCHMARK(SocketQuerySelect)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01))->UseRealTime();
BENCHMARK(HTTPQuerySelect)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01))->UseRealTime();
