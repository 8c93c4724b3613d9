// The JSON serializer against RapidJSON on the same texts: a wide object, a long list, and the
// parameter lists that travel on the wire (a request as the server reads it, a long result list).
#include "bench/BenchObjects.h"

#include "Common/Common.Parameters.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

TSmallList& BigList() {
    static TSmallList list;
    if (list._Count() == 0)
        for (int i = 0; i < 10000; ++i) {
            auto* s = static_cast<TSmall*>(list._Add());
            s->Name = QStringLiteral("item %1").arg(i);
            s->Rank = i;
            s->Ratio = i * 0.25;
            s->Flag = i % 2;
        }
    return list;
}

// A record read as a client sends it: sixteen parameters of the kinds requests carry.
TSocketRequest& Request() {
    static TSocketRequest request(nullptr);
    if (request.GetParams()->Count() == 0) {
        request.SetRequest(QStringLiteral("/record/read"));
        request.SetTID(4711);
        request.AddParam(QStringLiteral("CLS"), TVariant(QStringLiteral("CONTACT")));
        request.AddParam(QStringLiteral("ID"), TVariant(QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F9")));
        request.AddParam(QStringLiteral("storage"), TVariant(QStringLiteral("SYSTEM")));
        request.AddParam(QStringLiteral("security"), TVariant(true));
        request.AddParam(QStringLiteral("fields"),
                         TVariant(QStringLiteral("ID,NAME,EMAIL,CITY,CREATED,MODIFIED")));
        request.AddParam(QStringLiteral("condition"),
                         TVariant(QStringLiteral("{\"items\":[{\"field\":\"CITY\",\"operator\":1,"
                                                 "\"value\":\"Lisbon\"}]}")));
        request.AddParam(QStringLiteral("limit"), TVariant(int32_t(100)));
        request.AddParam(QStringLiteral("offset"), TVariant(int32_t(0)));
        request.AddParam(QStringLiteral("ratio"), TVariant(0.75));
        request.AddParam(QStringLiteral("count"), TVariant(int64_t(1234567890123)));
        for (int i = 0; i < 6; ++i)
            request.AddParam(QStringLiteral("option%1").arg(i), TVariant(QStringLiteral("value %1").arg(i)));
    }
    return request;
}

// 1,000 results of texts and numbers in turn, as a long answer carries them.
TParameters& Results() {
    static TParameters results;
    if (results.Count() == 0)
        for (int i = 0; i < 1000; ++i)
            results.AddNew(QStringLiteral("R%1").arg(i),
                           i % 2 ? TVariant(QStringLiteral("result text %1").arg(i)) : TVariant(int32_t(i)));
    return results;
}

// The helpers stay out of line so that an instruction count can take one of them without the
// set-up of its caller, e.g. one list read and the raw parse beside it:
//   valgrind --tool=callgrind --toggle-collect='TReader::ReadObject*' bench.SerializationBench
//       --benchmark_filter='BM_ListRead$' --benchmark_min_time=0.01
//   valgrind --tool=callgrind --toggle-collect='(anonymous namespace)::RapidParseOnce*' ...
//   'BM_ListRapidParse$'
// (a request as the server reads it: ReadRequest; one object written: TWriter::WriteObject* beside
// RapidWriteOnce*). Under callgrind one call can outlast a short minimum time, and the first call
// builds the class's property list: run each row twice (--benchmark_min_time=0.01 and a longer one,
// e.g. 0.3 for the wide object, 2 to 10 for the list) and divide the difference of the totals by
// the difference of the calls that callgrind_annotate --tree=caller shows for the toggled function.
template <class T> [[gnu::noinline]] void Write(benchmark::State& state, T& obj) {
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream out;
        TWriter(SerializeWriteOptions).WriteObject(&obj, out);
        bytes = out.Size();
        benchmark::DoNotOptimize(out.Memory());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

template <class T> [[gnu::noinline]] void Read(benchmark::State& state, T& source) {
    TMemoryStream text;
    TWriter(SerializeWriteOptions).WriteObject(&source, text);
    T target;
    for (auto _ : state) {
        text.SetPosition(0);
        TReader(SerializeReadOptions).ReadObject(&target, text);
    }
    state.SetBytesProcessed(state.iterations() * text.Size());
}

// As the server reads a request: a new request object for each message.
[[gnu::noinline]] int32_t ReadRequest(TMemoryStream& buffer) {
    TSocketRequest target(nullptr);
    buffer.SetPosition(0);
    StreamToObject(buffer, &target, SerializeReadOptions);
    return target.GetParams()->Count();
}

[[gnu::noinline]] bool RapidParseOnce(const QByteArray& text) {
    rapidjson::Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    return doc.IsObject();
}

void ReadRequests(benchmark::State& state, const QByteArray& text) {
    TMemoryStream buffer;
    buffer.WriteBuffer(text.constData(), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRequest(buffer));
    state.SetBytesProcessed(state.iterations() * text.size());
}

template <class T> QByteArray TextOf(T& obj) {
    TMemoryStream text;
    TWriter(SerializeWriteOptions).WriteObject(&obj, text);
    return text.Bytes();
}

void RapidParse(benchmark::State& state, const QByteArray& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(RapidParseOnce(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

[[gnu::noinline]] size_t RapidWriteOnce(const rapidjson::Document& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
    return buffer.GetSize();
}

void RapidWrite(benchmark::State& state, const QByteArray& text) {
    rapidjson::Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(RapidWriteOnce(doc));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_WideWrite(benchmark::State& s) {
    TWide w;
    Write(s, w);
}
void BM_WideRead(benchmark::State& s) {
    TWide w;
    Read(s, w);
}
void BM_WideRapidWrite(benchmark::State& s) {
    TWide w;
    RapidWrite(s, TextOf(w));
}
void BM_WideRapidParse(benchmark::State& s) {
    TWide w;
    RapidParse(s, TextOf(w));
}
void BM_ListWrite(benchmark::State& s) { Write(s, BigList()); }
void BM_ListRead(benchmark::State& s) { Read(s, BigList()); }
void BM_ListRapidWrite(benchmark::State& s) { RapidWrite(s, TextOf(BigList())); }
void BM_ListRapidParse(benchmark::State& s) { RapidParse(s, TextOf(BigList())); }

// The request names its path by id: the table needs the one row.
void MapRecordRead() {
    static const bool mapped = [] {
        TRequestMappings::InitMappings({{RequestID::RecordRead, QStringLiteral("/record/read"), {}}});
        return true;
    }();
    (void)mapped;
}
void BM_RequestRead(benchmark::State& s) {
    MapRecordRead();
    ReadRequests(s, TextOf(Request()));
}
void BM_RequestRapidParse(benchmark::State& s) {
    MapRecordRead();
    RapidParse(s, TextOf(Request()));
}
void BM_ResultsRead(benchmark::State& s) {
    Read(s, Results());
}
void BM_ResultsRapidParse(benchmark::State& s) {
    RapidParse(s, TextOf(Results()));
}

BENCHMARK(BM_WideWrite);
BENCHMARK(BM_WideRapidWrite);
BENCHMARK(BM_WideRead);
BENCHMARK(BM_WideRapidParse);
BENCHMARK(BM_ListWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRapidWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRapidParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestRead);
BENCHMARK(BM_RequestRapidParse);
BENCHMARK(BM_ResultsRead);
BENCHMARK(BM_ResultsRapidParse);

} // namespace
