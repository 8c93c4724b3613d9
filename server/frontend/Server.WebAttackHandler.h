// The answers of the web front end to requests that find nothing: every 404 is counted per client
// address; below the threshold the miss is logged and answered with a slowed 404, from it on with a
// slowed decoy (random text around an authentication keyword, sent as a success) so that scanners
// learn little and lose time. Malformed web-root paths get the decoy at once, uncounted.
#pragma once

#include "server/storage/Server.Interfaces.h"
#include "Communication/Socket.Request.h"

#include <QString>

#include <cstdint>

class TWebAttackHandler {
public:
    TWebAttackHandler() = delete;

    // The clock of the counting and the waits; tests put in their own (the system's when nullptr).
    class IClock {
    public:
        virtual ~IClock() = default;
        // The monotonic millisecond tick.
        virtual uint64_t Tick64() = 0;
        // Its low 32 bits, from which the waits and the decoy are chosen.
        virtual uint32_t Tick32() = 0;
        virtual void Sleep(int32_t AMilliseconds) = 0;
    };
    static void SetClock(IClock* AClock);

    // A record is dropped when its last 404 is older than this; also the least time between purges.
    static constexpr int32_t LockExpiry = 300000;
    // The count from which an address is treated as an attacker.
    static constexpr int32_t LockThreshold = 5;
    // The text that stands in the log for the values of credential headers.
    static constexpr char16_t SMask[] = u"*****";

    // The address's count after this 404.
    static int64_t Register(const QString& AIP);
    // The entry point for every web 404; AAsHTML: the client asked for an HTML page.
    static void SmartProcess404(IyrServer* AServer, THTTPRequest* ARequest, THTTPResponse* AResponse,
                                const QString& AUserName, bool AAsHTML);
    // The decoy, after 1 to 10 seconds; the status is left as it is.
    static void WaitAndSendGarbage(THTTPRequest* ARequest, THTTPResponse* AResponse);
    // The ordinary 404 after 0.5 to 1.5 seconds, with the 404 page when HTML was asked for.
    static void WaitAndSend404(IyrServer* AServer, THTTPRequest* ARequest, THTTPResponse* AResponse,
                               bool AAsHTML);
    // The decoy text of a tick: (t mod 5 + 1) pieces, the keyword t mod 13, (t mod 10 + 1) pieces.
    static QString GarbageText(uint32_t ATick);
    // Forgets every address, for tests.
    static void Clear();

private:
    // The ordinary 404 at once, with the 404 page when HTML was asked for.
    static void Send404(IyrServer* AServer, THTTPResponse* AResponse, bool AAsHTML);
};
