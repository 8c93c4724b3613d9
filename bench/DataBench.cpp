// The data holder written and read in its three forms: 10,000 records of 10 fields of mixed types,
// the size of a large query result.
#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the shared table on the first call and hands the same one back afterwards, so Write and
// Read in each format work on equal data. Both call it before their timed loops, which keeps the
// filling out of the figures. Column numbers in SetValue follow the order of the names in Fields.
TData& Rows() {
    static TData data;
    if (data.RecordsCount() > 0) return data;
    data.Fields() = QStringList{QStringLiteral("ID"),     QStringLiteral("Name"),  QStringLiteral("Count"),
                                QStringLiteral("Price"),  QStringLiteral("Total"), QStringLiteral("Created"),
                                QStringLiteral("Active"), QStringLiteral("Note"),  QStringLiteral("Code"),
                                QStringLiteral("Picture")};
    data.SetSource(QStringLiteral("Orders"));
    data.SetRecordsCount(10000);
    const TVariant picture = TVarUtils::BytesToVariantArray(QByteArray(48, '\x5a'));
    for (int32_t r = 0; r < 10000; ++r) {
        data.SetValue(r, 0, TVariant(QStringLiteral("%1").arg(r, 32, 16, QLatin1Char('0'))));
        data.SetValue(r, 1, TVariant(QStringLiteral("Customer number %1").arg(r)));
        data.SetValue(r, 2, TVariant(int32_t(r % 1000)));
        data.SetValue(r, 3, TVariant(r * 0.25 + 0.1));
        data.SetValue(r, 4, TVariant(TCurrency::FromDouble(r * 1.5)));
        // The remainders keep each part of the date in range: row 100 gives day 17, 04:40, and no
        // day passes 28.
        data.SetValue(r, 5, TVariant::FromDate(EncodeDateTime(2024, 1, 1 + r % 28, r % 24, r % 60)));
        data.SetValue(r, 6, TVariant(r % 2 == 0));
        data.SetValue(r, 7,
                      r % 3 == 0 ? TVariant::Null() : TVariant(QStringLiteral("a note with \"quotes\"")));
        // Widened before multiplying, because from row 2148 on the product no longer fits 32 bits.
        data.SetValue(r, 8, TVariant(int64_t(r) * 1000003));
        data.SetValue(r, 9, picture);
    }
    return data;
}

// Each round fills a new stream, so the growth of its memory is part of the time.
void Write(benchmark::State& state, TDataSerializationFormat format) {
    TData& data = Rows();
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream out;
        data.SaveToStream(out, format);
        bytes = out.Size();
        benchmark::DoNotOptimize(out.Memory());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The text is made once, untimed. The stream must go back to 0 before each load, since the load
// before it has moved the position. One target serves all rounds, so from the second on it is
// loaded while already holding records.
void Read(benchmark::State& state, TDataSerializationFormat format) {
    TMemoryStream text;
    Rows().SaveToStream(text, format);
    TData target;
    for (auto _ : state) {
        text.SetPosition(0);
        target.LoadFromStream(text, format);
        benchmark::DoNotOptimize(target.Values());
    }
    state.SetBytesProcessed(state.iterations() * text.Size());
}

BENCHMARK_CAPTURE(Write, Binary, dsfBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, XML, dsfXML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, JSON, dsfJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Binary, dsfBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, XML, dsfXML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, JSON, dsfJson)->Unit(benchmark::kMillisecond);

} // namespace
