// Script timers: `Timer` calls a script function at a fixed interval through a thread timer whose
// ticks run on the main thread.
#include "Client/wrappers/v8.wrappers.part1.Timer.h"

#include "Client/v8/v8.Members.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"

namespace {

// Strong and weak requests reach the engine only while the context still has its script side.
bool Live(const Tv8Object* object) {
    auto* context = static_cast<Tv8Context*>(object->_js_context);
    return context && context->Handle();
}

} // namespace

TTimerJS::TTimerJS(Tv8Context* context, uint32_t interval, const TRef<Tv8Function>& func) {
    _js_context = context;
    // The context's end destroys the timer, whatever still refers to it.
    _js_track = true;
    _func = func;
    if (_func) _func->MakeStrong();
    _timer = std::make_unique<TThreadTimer>();
    _timer->SetInterval(interval);
    // The thread timer is freed before this object, so the handler never outlives it.
    _timer->SetOnTimer([this](TThreadTimer*) { OnTimer(); });
    fCount = sCount;
    ++sPending;
}

TTimerJS::~TTimerJS() {
    auto* context = static_cast<Tv8Context*>(_js_context);
    auto* session = context ? dynamic_cast<TSession*>(context->Session()) : nullptr;
    if (sWarning && session && session->GetIsDeveloperMode() && sPending > 0) {
        if (TUIManager* ui = session->UIIfCreated())
            ui->Alert(Format(
                QStringLiteral("There are %d Timer(s) that are not cleared!\r\n"
                               "Class Timer and setInterval() function require coresponding Clear method "
                               "to be called. Otherwise app/view object, where timer was instantiated, "
                               "will not be released when closed.\r\n"
                               "This will lead to increased memory usage and possible unexpected program "
                               "behaviour.\r\n"
                               "Suggestion: Call timer.Clear() or clearInterval() respectivery in "
                               "app/view Close event."),
                sPending));
        sPending = 0;
        ++sCount;
    }
    clear();
}

void TTimerJS::start() {
    if (!_timer) throw Exception(QStringLiteral("Timer is already cleared, therefeore cannot be started."));
    if (!_timer->Enabled()) _timer->SetEnabled(true);
    // A running timer is never collected.
    if (!IsStrong()) Tv8ObjectHelper::MakeStrong(this);
}

void TTimerJS::stop() {
    if (_timer) _timer->SetEnabled(false);
    if (IsStrong() && Live(this)) Tv8ObjectHelper::MakeWeak(this);
}

void TTimerJS::clear() {
    stop();
    if (!_timer) return;
    if (fCount == sCount) --sPending;
    if (_func && Live(_func.get())) _func->MakeWeak();
    _func = nullptr;
    _timer.reset();
}

void TTimerJS::OnTimer() {
    if (!sEnabled || !_func) return;
    // A failing callback is reported as a script error and the timer goes on ticking.
    const TRef<Tv8Function> func = _func;
    try {
        func->CallAsFunction<TVariant>(this, {}, {});
    } catch (const Exception& e) {
        if (auto* context = static_cast<Tv8Context*>(_js_context)) context->Error(2, e.Message());
    }
}
