// The JSON serializer against RapidJSON on the same texts: a wide object and a long list.
#include "BenchObjects.h"

#include "Common.Serialization.h"
#include "Common.Stream.h"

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

// The helpers stay out of line so that an instruction count can take one of them without the
// set-up of its caller, e.g. one list read and the raw parse beside it:
//   valgrind --tool=callgrind --toggle-collect='TReader::ReadObject*' bench.SerializationBench
//       --benchmark_filter='BM_ListRead$' --benchmark_min_time=0.01
//   valgrind --tool=callgrind --toggle-collect='(anonymous namespace)::RapidParse(*' ... 'BM_ListRapidParse$'
// (under valgrind the minimum time makes one iteration, into an empty list).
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

template <class T> QByteArray TextOf(T& obj) {
    TMemoryStream text;
    TWriter(SerializeWriteOptions).WriteObject(&obj, text);
    return text.Bytes();
}

[[gnu::noinline]] void RapidParse(benchmark::State& state, const QByteArray& text) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.constData(), size_t(text.size()));
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

[[gnu::noinline]] void RapidWrite(benchmark::State& state, const QByteArray& text) {
    rapidjson::Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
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

BENCHMARK(BM_WideWrite);
BENCHMARK(BM_WideRapidWrite);
BENCHMARK(BM_WideRead);
BENCHMARK(BM_WideRapidParse);
BENCHMARK(BM_ListWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRapidWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRapidParse)->Unit(benchmark::kMillisecond);

} // namespace
