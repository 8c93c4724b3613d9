// The answers of the web front end to requests that find nothing.
#include "server/frontend/Server.WebAttackHandler.h"

#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.SysUtils.h"

#include <QHash>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Counts misses per client address in one process-wide, mutex-guarded table and picks the answer
// from the count. SmartProcess404 drives it: Register returns the new count, LogMiss writes the
// log line, then the calling thread sleeps and fills the response. The table's lock is released
// before the logging and the sleep, so a delayed client holds up no other address. Time and the
// pseudo-random choices both come from one replaceable clock.
class TSystemClock : public TWebAttackHandler::IClock {
public:
    uint64_t Tick64() override { return MonotonicMilliseconds(); }
    uint32_t Tick32() override { return uint32_t(MonotonicMilliseconds()); }
    void Sleep(int32_t AMilliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
    }
};

// Not owned. The release store in SetClock pairs with the acquire load in Clock, so a thread that
// sees a new clock also sees it fully built. The clock must outlive requests still sleeping on it,
// since they keep the reference.
std::atomic<TWebAttackHandler::IClock*> gClock{nullptr};

TWebAttackHandler::IClock& Clock() {
    static TSystemClock system;
    TWebAttackHandler::IClock* clock = gClock.load(std::memory_order_acquire);
    return clock ? *clock : system;
}

struct TInfo {
    uint64_t Time = 0;
    int64_t Count = 0;
};

// The class-wide state: the records by address and the time of the last purge.
struct TState {
    std::mutex Lock;
    QHash<QString, TInfo> Data;
    // Read when State() is first called, from whichever clock is set at that moment.
    uint64_t CheckTime = Clock().Tick64();
};

TState& State() {
    static TState state;
    return state;
}

// GarbageText indexes this with tick % 13, so the number of entries and that divisor must change
// together.
constexpr const char16_t* SKeywords[] = {
    u"auth",   u"Authorization", u"Authentication", u"token",      u"Realm ",    u"Basic ", u"Bearer ",
    u"Digest", u"Negotiate",     u"Access ",        u"Integrity ", u"Privilege", u"OAuth2"};

// Header names are kept even where the value is masked, so the log still shows that credentials
// were sent.
QString HeadersText(const THTTPRequestHeaders& AHeaders) {
    QString text;
    for (int32_t i = 0; i < AHeaders.Count(); ++i) {
        const QString name = AHeaders.Name(i);
        const bool secret = name.compare(u"Authorization", Qt::CaseInsensitive) == 0 ||
                            name.compare(u"Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
                            name.compare(u"Cookie", Qt::CaseInsensitive) == 0;
        if (!text.isEmpty()) text += u'\n';
        text += name + QStringLiteral(": ") +
                (secret ? QString::fromUtf16(TWebAttackHandler::SMask) : AHeaders.Value(i));
    }
    return text;
}

QString RowPath(int32_t AID) {
    const TRequestMapping* row = TRequestMappings::HTTPRequestRow(AID);
    return row ? row->Name : QString();
}

void LogMiss(const char* AHead, THTTPRequest* ARequest, const QString& AUserName) {
    const QString text =
        Format(AHead, ARequest->Command, RowPath(ARequest->GetRequestID()), ARequest->RequestQuery()) +
        // The request's parameters and body stay out: a form sent to a wrong path may carry a password.
        Format("\nUser: %s\nRemoteIP: %s\nHeaders: %s", AUserName, ARequest->RemoteIP,
               HeadersText(ARequest->RawHeaders));
    Log()->LogError(text);
}

} // namespace

void TWebAttackHandler::SetClock(IClock* AClock) {
    gClock.store(AClock, std::memory_order_release);
}

int64_t TWebAttackHandler::Register(const QString& AIP) {
    TState& state = State();
    const std::lock_guard guard(state.Lock);
    const uint64_t now = Clock().Tick64();
    // The purge runs before the lookup, so an address whose record has just expired starts again
    // at 1. Between purges an idle record survives: last miss at 10 s, purge at 301 s (age 291 s,
    // kept), and a miss at 590 s still continues the old count.
    if (now - state.CheckTime > uint64_t(LockExpiry)) {
        state.CheckTime = now;
        for (auto it = state.Data.begin(); it != state.Data.end();)
            it = now - it->Time > uint64_t(LockExpiry) ? state.Data.erase(it) : std::next(it);
    }
    // An unknown address gets a zeroed record here, so its first miss returns 1.
    TInfo& info = state.Data[AIP];
    info.Time = now;
    return ++info.Count;
}

void TWebAttackHandler::Clear() {
    TState& state = State();
    const std::lock_guard guard(state.Lock);
    state.Data.clear();
    // Restarts the purge interval on the current clock, so a clock swapped in before this call is
    // not measured against the old one's ticks.
    state.CheckTime = Clock().Tick64();
}

void TWebAttackHandler::SmartProcess404(IyrServer* AServer, THTTPRequest* ARequest, THTTPResponse* AResponse,
                                        const QString& AUserName, bool AAsHTML) {
    // Every miss counts against the address, whoever sent it: a scanner can log in as well, with
    // any account it holds. The user name goes only into the log line.
    if (Register(ARequest->RemoteIP) >= LockThreshold) {
        // With a threshold of 5, misses 1 to 4 get the 404 and the fifth is the first to get the
        // decoy.
        LogMiss("SUSPECTED ATTACK HTTP 404 ERROR %s %s /%s ", ARequest, AUserName);
        WaitAndSendGarbage(ARequest, AResponse);
    } else {
        LogMiss("HTTP 404 ERROR %s %s /%s ", ARequest, AUserName);
        WaitAndSend404(AServer, ARequest, AResponse, AAsHTML);
    }
}

// Each piece is 32 hex digits. Tick 27 gives 3 pieces, keyword 1 ("Authorization") and 8 pieces:
// 96 + 13 + 256 = 365 characters.
QString TWebAttackHandler::GarbageText(uint32_t ATick) {
    const auto pieces = [](uint32_t ACount) {
        QString text;
        for (uint32_t i = 0; i < ACount; ++i)
            text += QUuid::createUuid().toString(QUuid::Id128).toUpper();
        return text;
    };
    return pieces(ATick % 5 + 1) + QString::fromUtf16(SKeywords[ATick % 13]) + pieces(ATick % 10 + 1);
}

void TWebAttackHandler::WaitAndSendGarbage(THTTPRequest*, THTTPResponse* AResponse) {
    IClock& clock = Clock();
    // One tick sets both the wait and the text; tick 27 waits 8 seconds.
    const uint32_t tick = clock.Tick32();
    clock.Sleep(int32_t(tick % 10 + 1) * 1000);
    AResponse->GetData()->Add(new TMemoryStream(GarbageText(tick).toUtf8()), false, true, QString(),
                              QString(), QString(), true);
    AResponse->CustomHeaders.Set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
}

void TWebAttackHandler::WaitAndSend404(IyrServer* AServer, THTTPRequest*, THTTPResponse* AResponse,
                                       bool AAsHTML) {
    IClock& clock = Clock();
    clock.Sleep(int32_t(clock.Tick32() % 3) * 500 + 500);
    Send404(AServer, AResponse, AAsHTML);
}

void TWebAttackHandler::Send404(IyrServer* AServer, THTTPResponse* AResponse, bool AAsHTML) {
    if (AAsHTML) {
        // Without a server, a configuration or a configured page, the name falls back to 404.html.
        IyrServerConfiguration* config = AServer ? AServer->GetConfiguration() : nullptr;
        const QString page =
            config && !config->Web404().isEmpty() ? config->Web404() : QStringLiteral("404.html");
        AResponse->GetData()->Add(nullptr, false, false, page, QStringLiteral(".html"), QString(), true);
    }
    AResponse->CustomHeaders.Set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    AResponse->CharSet = QStringLiteral("utf-8");
    AResponse->SetResponseNo(404);
}
