// The client's record model: a record set reading 10,000 rows from its byte stream beside a
// hand-written read of the same stream into plain structs, and one event delivered to 10,000
// subscribers beside a plain loop of virtual calls over the same subscribers.
#include "Client/model/Client.Data.h"

#include "bench/BenchRecords.h"

#include "Common/Common.Serialization.Binary.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures TBenchRecords loading rows and announcing an event, each beside a hand-written
// counterpart doing comparable work. Stream() generates the rows once and saves them in binary
// form; both load benchmarks copy those bytes into a stream of their own and rewind it before
// every pass. The event benchmarks share TOpenListener, one reaching it through Subscribe and
// Open, the other through a vector of interface pointers. NewSet() supplies the record sets, with
// the columns laid out by NewFields().
constexpr int32_t Rows = 10000;

TClassFields* NewFields() {
    auto* fields = new TClassFields(QStringLiteral("BENCH"), true);
    // The order matters beyond this function: Stream() fills the columns by index, and the
    // hand-written read picks its conversions by the same positions.
    const struct {
        const char* Name;
        TDataClassField::DataType Type;
    } columns[] = {{"ID", TDataClassField::dtFixString},
                   {"NAME", TDataClassField::dtVarString},
                   {"AGE", TDataClassField::dtInteger},
                   {"BORN", TDataClassField::dtDateTime},
                   {"SCORE", TDataClassField::dtDouble}};
    for (const auto& c : columns)
        fields->Add(QString::fromLatin1(c.Name), QString::fromLatin1(c.Name).toLower(),
                    QString::fromLatin1(c.Name), TDataClassField::Data, c.Type, TVariant(), 0, 0, false,
                    false);
    return fields;
}

TRef<TBenchRecords> NewSet() {
    TClassFields* fields = NewFields();
    // This reference keeps the field list alive while the set is being constructed; NewSet gives
    // it up again right after.
    fields->__AddRef();
    TRef<TBenchRecords> set(new TBenchRecords(nullptr, fields));
    fields->__Release();
    return set;
}

// The stream of a set of Rows records, written once.
TMemoryStream& Stream() {
    // The lambda runs on the first call only, which both load benchmarks make before their timed
    // loops. The stream is never deleted, so the returned reference stays valid until the process
    // ends.
    static TMemoryStream* stream = [] {
        TRef<TBenchRecords> set = NewSet();
        const TRef<TData> table = MakeRef<TData>();
        table->GetFields() = QStringList{"ID", "NAME", "AGE", "BORN", "SCORE"};
        // Values derive from the row number apart from the ID, a new GUID; row 2 gets age 2, date
        // 45002.5 and score 0.5.
        for (int32_t r = 0; r < Rows; ++r) {
            table->SetValue(r, 0, NewGuid());
            table->SetValue(r, 1, QStringLiteral("Name of record %1").arg(r));
            table->SetValue(r, 2, r);
            table->SetValue(r, 3, TVariant::FromDate(45000.5 + r));
            table->SetValue(r, 4, r * 0.25);
        }
        set->Load(table.get());
        auto* s = new TMemoryStream();
        set->SaveToStream(*s, dsfBinary, false, {});
        return s;
    }();
    return *stream;
}

// Members stand in the stream's column order, since the rows are built by positional
// initialisation.
struct TPlainRow {
    QString ID;
    QString Name;
    int32_t Age = 0;
    double Born = 0;
    double Score = 0;
};

void BM_RecordsLoadFromBinaryStream(benchmark::State& state) {
    TMemoryStream stream;
    stream.WriteBuffer(Stream().Memory(), Stream().Size());
    TRef<TBenchRecords> set = NewSet();
    for (auto _ : state) {
        // The previous pass has moved the position, so each load must start by going back to the
        // first byte.
        stream.SetPosition(0);
        set->LoadFromStream(stream, dsfBinary);
        benchmark::DoNotOptimize(set->Count());
    }
    // Counting rows rather than passes makes the reported rate rows per second, comparable with
    // the hand-written read.
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_RecordsLoadFromBinaryStream)->Unit(benchmark::kMillisecond);

// The same stream read by hand: the signature, the field list, then each item's five values
// converted into a struct.
void BM_HandReadOfTheStreamIntoStructs(benchmark::State& state) {
    TMemoryStream stream;
    stream.WriteBuffer(Stream().Memory(), Stream().Size());
    std::vector<TPlainRow> rows;
    for (auto _ : state) {
        stream.SetPosition(0);
        // Clearing keeps the capacity, so after the first pass the reserve below has nothing to
        // allocate and vector growth stays out of the timing.
        rows.clear();
        const std::unique_ptr<TSerializationContext> context =
            TBINSerializationContext::Create(soPreferText | soIgnoreDefaults | soIgnoreEmptyValues);
        context->Prepare(stream, nullptr);
        context->Read(stream, nullptr);
        TSerializationSignature signature;
        context->GetSignature(signature);
        TSerializationChildElementInfo info;
        // The names are not used, but the field list precedes the records and has to be read
        // through to reach them.
        TElement meta = context->ReadBlockBegin(context->GetChildElementInfo(nullptr, 0, info));
        TVariant names;
        context->ReadVariant(meta, 0, names);
        context->ReadBlockEnd(meta);
        int32_t count = 0;
        TElement list = context->ReadListBegin(nullptr, "records", count);
        rows.reserve(size_t(count));
        // The five variants are reused for every item, so each row is converted before the next
        // item overwrites them.
        TVariant v[5];
        for (int32_t i = 0; i < count; ++i) {
            TElement item = context->ReadListElementBegin(list, i);
            for (int32_t f = 0; f < 5; ++f)
                context->ReadVariant(item, f, v[f]);
            context->ReadListElementEnd(list);
            // Each Raw accessor has to match the column's type: text for ID and NAME, an integer
            // for AGE, and a double for both BORN and SCORE.
            rows.push_back(
                {v[0].RawString(), v[1].RawString(), v[2].RawInt32(), v[3].RawDouble(), v[4].RawDouble()});
        }
        context->ReadListEnd(nullptr);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_HandReadOfTheStreamIntoStructs)->Unit(benchmark::kMillisecond);

// Counting gives each delivery an effect on its own object, so the calls have work that can be
// observed after the loop.
class TOpenListener : public TInterfacedObject, public virtual IOnRecordsOpen {
public:
    int64_t Opens = 0;
    void OnRecordsOpen(TRecords*) override { ++Opens; }
};

constexpr int32_t Subscribers = 10000;

void BM_OneEventToTenThousandSubscribers(benchmark::State& state) {
    TRef<TBenchRecords> set = NewSet();
    // Holds a reference to every listener for the whole run, independently of what the
    // subscription does.
    std::vector<TRef<TOpenListener>> listeners;
    for (int32_t i = 0; i < Subscribers; ++i) {
        listeners.push_back(MakeRef<TOpenListener>());
        set->Subscribe(listeners.back().get(), true);
    }
    for (auto _ : state)
        set->Open();
    benchmark::DoNotOptimize(listeners[0]->Opens);
    // One Open counts as 10,000 deliveries, so the rate is per subscriber while the reported time
    // is per event.
    state.SetItemsProcessed(state.iterations() * Subscribers);
}
BENCHMARK(BM_OneEventToTenThousandSubscribers)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopOfVirtualCalls(benchmark::State& state) {
    TRef<TBenchRecords> set = NewSet();
    std::vector<TRef<TOpenListener>> listeners;
    // IOnRecordsOpen is a virtual base of the listener, so converting the pointers up front leaves
    // only the virtual call in the timed loop. These pointers own nothing; listeners keeps the
    // objects alive.
    std::vector<IOnRecordsOpen*> calls;
    for (int32_t i = 0; i < Subscribers; ++i) {
        listeners.push_back(MakeRef<TOpenListener>());
        calls.push_back(listeners.back().get());
    }
    for (auto _ : state)
        for (IOnRecordsOpen* call : calls)
            call->OnRecordsOpen(set.get());
    benchmark::DoNotOptimize(listeners[0]->Opens);
    state.SetItemsProcessed(state.iterations() * Subscribers);
}
BENCHMARK(BM_PlainLoopOfVirtualCalls)->Unit(benchmark::kMicrosecond);

} // namespace
