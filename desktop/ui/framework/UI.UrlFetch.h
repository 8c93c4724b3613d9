// Pictures and other small answers fetched by address for the desktop's views, over libcurl: http
// and https only (redirects too), TLS 1.2 or later with the peer and its host name verified against
// the system's certificate authorities, a bounded number of redirects, bounded times and a bounded
// size. An answer of HTTP status 400 or more is a failed fetch.
#pragma once

#include "Common/Common.Exception.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct TUrlFetchLimits {
    long MaxRedirects = 10;
    long ConnectTimeoutMs = 10000;
    long TimeoutMs = 60000;
    qint64 MaxBytes = qint64(32) << 20;
};

QV_EXCEPTION(EUrlFetchError, Exception)

class TUrlFetch {
public:
    // The body of a GET, waiting for it; raises EUrlFetchError naming the address and the cause.
    static QByteArray Get(const QString& AUrl, const TUrlFetchLimits& ALimits = {});
    // The certificate bundle that verifies peers; empty (the default) is the system's.
    static void SetCAFile(const QString& AFile);
    static QString CAFile();
};

// Fetches on libcurl's multi interface inside Qt's event loop (GUI thread). Each answer reaches its
// callback from the loop, never from inside Fetch; none reaches it after the fetcher has gone or
// after CancelAll.
class TUrlFetcher : public QObject {
public:
    // An empty error: the body arrived (it may be empty).
    using TDone = std::function<void(const QByteArray& ABody, const QString& AError)>;

    explicit TUrlFetcher(QObject* AParent = nullptr);
    ~TUrlFetcher() override;
    void Fetch(const QString& AUrl, const TUrlFetchLimits& ALimits, TDone ADone);
    void CancelAll();
    int Pending() const;

    class TImpl;

private:
    std::unique_ptr<TImpl> fImpl;
};
