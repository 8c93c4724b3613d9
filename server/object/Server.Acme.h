// Renewal of the HTTPS and TLS certificate through the ACME client library "quorvane.acme.so" of
// the drivers folder: a loop that checks about every half hour whether the stored certificate is
// due, and one request that loads the library, lets it obtain a certificate and stores it in place
// of the configured one, keeping the old files as ".bkp" copies.
#pragma once

#include "server/storage/Server.Interfaces.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TAcmeRenewal {
public:
    // AOnSuccess runs on the loop's thread after a new certificate was stored.
    TAcmeRenewal(IyrServerConfiguration* AConfiguration, std::function<void()> AOnSuccess);

    // The loop: a tick every TickMilliseconds, a check at the first tick and then every 1801st,
    // until Stop. An error the check raises is logged and ends the loop.
    void Check();
    // Ends the loop at its next tick, or at once while it waits; an exchange of a request under
    // way fails at once, so the library gives up soon. Any thread may call it.
    void Stop();
    bool Stopped();

    // One check: a request when forced, when no certificate was stored yet, or when the stored one
    // is due; AOnSuccess after a stored certificate. True when a request was made.
    bool CheckOnce();
    // Whether the certificate of that issue date is due at that local time: two calendar months
    // later (a day the month lacks becomes its last), between 01:00 and 03:00.
    static bool IsDue(const QDate& AIssued, const QDateTime& ANow);
    // One request; true when a certificate was stored.
    bool RequestCertificate();

    // What the tests replace: the library, the folders, the clock, the switch "acme-renew", the
    // tick.
    QString LibraryPath;
    // With its trailing "/": where the certificate files, the account key and "acme-time" are.
    QString ProgramDir;
    // With its trailing "/": the challenge folder and the private output folders go below it.
    QString TempDir;
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    bool Forced;
    int32_t TickMilliseconds = 1000;

    // "acme-time" in the program folder.
    QString TimeFile() const { return ProgramDir + QStringLiteral("acme-time"); }
    // The challenge folder that the web front end serves under "/.well-known/acme-challenge/".
    QString ChallengeFolder() const { return TempDir + QStringLiteral(".well-known/acme-challenge/"); }

private:
    IyrServerConfiguration* fConfiguration;
    std::function<void()> fOnSuccess;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStopped = false;
    int32_t fTick = -1;

    // Sleeps one tick; false when stopped.
    bool Sleep();
    // Steps 8 and 9 of a request: the outputs checked and stored.
    bool StoreCertificate(const QString& ACertOutput, const QString& AKeyOutput);
};

// The transport routines handed to the library, over libcurl; exposed for the tests.
namespace AcmeTransport {
// The certificates that HTTPS peers are checked against in place of the system's (empty: the
// system's); the tests' authority is signed by a CA of their own.
void SetCAFile(const QString& AFile);
void* Alloc(int64_t ASize);
void Free(void* ABlock);
int32_t Get(const char* AUrl, char** AResponse, int64_t* AResponseSize, char** AHeaders,
            int64_t* AHeadersSize);
int32_t Post(const char* AUrl, const char* AContentType, const char* ABody, const char* const* AHeaders,
             int32_t AHeaderCount, char** AResponse, int64_t* AResponseSize, char** AResponseHeaders,
             int64_t* AResponseHeadersSize);
} // namespace AcmeTransport
