// A record of a 20-field class without layout bound to a shown 600 × 800 record form, up to the
// form's first paint, beside the same 20 rows built by hand (a form layout of filled label and line
// edit pairs, shown, up to its first paint). One run each.
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.Data.h"

#include "Common/tests/TestDataClasses.h"

#include "bench/BenchFixtureMain.h"
#include "bench/BenchShortRun.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times two ways of bringing kFields rows of one shared record to a first paint. The fixture makes
// the application, fills the class definition and then builds the record from its fields; both
// benchmarks reach it through Fixture(), so it has to exist before they run. Each hangs a
// TPaintCounter on the widget it shows, and WaitForPaint turns the event loop until that counter
// moves or the tries run out.
constexpr int kFields = 20;

// A plain record of the class: what the form needs of one.
class TBenchRecord : public TRecord {
public:
    using TRecord::TRecord;
    TRef<TRecord> CreateRecord() override { return MakeRef<TBenchRecord>(nullptr, __Fields(), nullptr); }
    QString ObjectType() override { return QStringLiteral("bench"); }
    // Has to name a field of the definition; F0 is the first one the fixture's loop makes.
    QString KeyField() override { return QStringLiteral("F0"); }
};

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint) ++Paints;
        // The base filter returns false, so the paint is counted and still goes on to the widget.
        return QObject::eventFilter(AWatched, AEvent);
    }
};

void WaitForPaint(TPaintCounter& ACounter, benchmark::State& AState) {
    // A round handles events for up to 5 ms and returns sooner when none are pending. The 1000
    // rounds therefore limit the tries, to roughly 5 s at most, and are no fixed wait.
    for (int i = 0; i < 1000 && ACounter.Paints == 0; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (ACounter.Paints == 0) AState.SkipWithError("never painted");
}

struct TFixture {
    // QApplication keeps references to argc and argv, so they are members declared before app and
    // outlive it. The class and the record come after app and are released before it.
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    TRef<TTestDataClass> cls = MakeRef<TTestDataClass>(QStringLiteral("BENCH"));
    TRef<TBenchRecord> record;

    TFixture() {
        // The platform plugin is chosen while QApplication is constructed, so the variable must be
        // set first. A value the user has set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        QString fields;
        // Each %1 in the piece takes the same number: i = 3 gives field3 with the name F3 and the
        // label "Field 3".
        for (int i = 0; i < kFields; ++i)
            fields += QStringLiteral("<field%1><name>F%1</name><label>Field %1</label><type>VarString</type>"
                                     "<size>64</size><visibility>[attribute]</visibility></field%1>")
                          .arg(i);
        cls->Definition().FromString(QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>BENCH</name>"
                                             "<fields>%1</fields></object>")
                                  .arg(fields));
        // The fields come from the definition just parsed, so the record can be made only after
        // FromString.
        record = MakeRef<TBenchRecord>(nullptr, cls->GetNormalizedFields(), nullptr);
        for (int i = 0; i < kFields; ++i)
            record->SetValueByName(QStringLiteral("F%1").arg(i), QStringLiteral("value %1").arg(i));
    }
};

// Made and let go by main: the application must go before the process's static clean-up.
std::unique_ptr<TFixture> SFixture;
TFixture& Fixture() {
    return *SFixture;
}

void BM_RecordBoundToAShownForm(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        TAttributesMask form;
        form.resize(600, 800);
        TPaintCounter counter;
        // In a scrolling widget the viewport receives the paint events, so the filter goes there
        // and not on the form.
        form.viewport()->installEventFilter(&counter);
        form.show();
        form.SetRecord(f.record.get());
        WaitForPaint(counter, state);
        int visible = 0;
        for (int32_t i = 0; i < form.Root()->ViewCount(); ++i)
            visible += form.Root()->GetView(i)->GetVisible() ? 1 : 0;
        // Guards the comparison: a form that paints without showing all its rows would look faster
        // than it is.
        if (visible != kFields) state.SkipWithError("not every field has its row");
        // The record belongs to the fixture and outlives this form, so the form lets go of it
        // before it is destroyed.
        form.SetRecord(static_cast<TRecord*>(nullptr));
    }
}

void BM_TheSameRowsBuiltByHand(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        QWidget window;
        window.resize(600, 800);
        auto* layout = new QFormLayout(&window);
        for (int i = 0; i < kFields; ++i) {
            auto* edit = new QLineEdit(V2Str(f.record->GetValueByName(QStringLiteral("F%1").arg(i))));
            // addRow hands the label and the edit to the window, which deletes them with itself at
            // the end of the pass.
            layout->addRow(new QLabel(QStringLiteral("Field %1:").arg(i)), edit);
        }
        TPaintCounter counter;
        window.installEventFilter(&counter);
        window.show();
        WaitForPaint(counter, state);
    }
}

} // namespace

BENCHMARK(BM_RecordBoundToAShownForm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TheSameRowsBuiltByHand)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return RunBenchmarksWith(SFixture, argc, argv);
}
