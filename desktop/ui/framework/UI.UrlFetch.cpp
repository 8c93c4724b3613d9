// Pictures and other small answers fetched by address for the desktop's views, over libcurl.
#include "desktop/ui/framework/UI.UrlFetch.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

QMutex SCAMutex;
QString SCAFile;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer's body, bounded.
struct TTransfer {
    QString Url;
    QByteArray Body;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
    char Error[CURL_ERROR_SIZE] = {};
    TUrlFetcher::TDone Done;
};

size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* transfer = static_cast<TTransfer*>(AUser);
    const size_t bytes = ASize * ACount;
    if (transfer->Body.size() + qint64(bytes) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    transfer->Body.append(AData, qsizetype(bytes));
    return bytes;
}

// Only http and https, in the address and in every redirect.
void CheckScheme(const QString& AUrl) {
    const QString scheme = QUrl(AUrl).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw EUrlFetchError(QStringLiteral("Only http and https addresses can be fetched: \"%1\"").arg(AUrl));
}

CURL* NewEasy(TTransfer& ATransfer, const TUrlFetchLimits& ALimits) {
    CURL* easy = curl_easy_init();
    if (!easy) throw EUrlFetchError(QStringLiteral("Could not fetch \"%1\": out of memory").arg(ATransfer.Url));
    ATransfer.MaxBytes = ALimits.MaxBytes;
    const QByteArray url = ATransfer.Url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, ALimits.MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ALimits.ConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ALimits.TimeoutMs);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(ALimits.MaxBytes));
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ATransfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ATransfer.Error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &ATransfer);
    const QString ca = TUrlFetch::CAFile();
    if (!ca.isEmpty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.toLocal8Bit().constData());
    return easy;
}

// The cause of a failed transfer; empty when it succeeded.
QString Failure(const TTransfer& ATransfer, CURLcode ACode) {
    if (ACode == CURLE_OK) return {};
    QString cause;
    if (ATransfer.TooLarge || ACode == CURLE_FILESIZE_EXCEEDED)
        cause = QStringLiteral("the answer is larger than %1 bytes").arg(ATransfer.MaxBytes);
    else if (ATransfer.Error[0])
        cause = QString::fromUtf8(ATransfer.Error);
    else
        cause = QString::fromUtf8(curl_easy_strerror(ACode));
    return QStringLiteral("Could not fetch \"%1\": %2").arg(ATransfer.Url, cause);
}

}

void TUrlFetch::SetCAFile(const QString& AFile) {
    QMutexLocker lock(&SCAMutex);
    SCAFile = AFile;
}

QString TUrlFetch::CAFile() {
    QMutexLocker lock(&SCAMutex);
    return SCAFile;
}

QByteArray TUrlFetch::Get(const QString& AUrl, const TUrlFetchLimits& ALimits) {
    CheckScheme(AUrl);
    GlobalInit();
    TTransfer transfer;
    transfer.Url = AUrl;
    CURL* easy = NewEasy(transfer, ALimits);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    const QString failure = Failure(transfer, code);
    if (!failure.isEmpty()) throw EUrlFetchError(failure);
    return std::move(transfer.Body);
}

// ----- the multi interface over Qt's loop -----

class TUrlFetcher::TImpl {
public:
    explicit TImpl(TUrlFetcher* AOwner) : fOwner(AOwner) {
        GlobalInit();
        fMulti = curl_multi_init();
        curl_multi_setopt(fMulti, CURLMOPT_SOCKETFUNCTION, &TImpl::OnSocket);
        curl_multi_setopt(fMulti, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(fMulti, CURLMOPT_TIMERFUNCTION, &TImpl::OnTimer);
        curl_multi_setopt(fMulti, CURLMOPT_TIMERDATA, this);
        fTimer.setSingleShot(true);
        QObject::connect(&fTimer, &QTimer::timeout, AOwner, [this] { Action(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~TImpl() {
        CancelAll();
        curl_multi_cleanup(fMulti);
    }

    void Fetch(const QString& AUrl, const TUrlFetchLimits& ALimits, TDone ADone) {
        auto transfer = std::make_unique<TTransfer>();
        transfer->Url = AUrl;
        transfer->Done = std::move(ADone);
        try {
            CheckScheme(AUrl);
        } catch (const Exception& E) {
            // Refused at once, answered from the loop all the same.
            QTimer::singleShot(0, fOwner, [done = std::move(transfer->Done), text = E.Message()] { done({}, text); });
            return;
        }
        CURL* easy = NewEasy(*transfer, ALimits);
        fTransfers.insert(easy, transfer.release());
        curl_multi_add_handle(fMulti, easy);
    }

    void CancelAll() {
        const auto transfers = fTransfers;
        fTransfers.clear();
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            curl_multi_remove_handle(fMulti, it.key());
            curl_easy_cleanup(it.key());
            delete it.value();
        }
        for (QSocketNotifier* notifier : std::as_const(fNotifiers)) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        fNotifiers.clear();
        fTimer.stop();
    }

    int Pending() const { return int(fTransfers.size()); }

private:
    struct TSocketNotifiers {
        QSocketNotifier* Read = nullptr;
        QSocketNotifier* Write = nullptr;
    };

    static int OnSocket(CURL*, curl_socket_t ASocket, int AWhat, void* AUser, void*) {
        static_cast<TImpl*>(AUser)->Watch(ASocket, AWhat);
        return 0;
    }
    static int OnTimer(CURLM*, long ATimeoutMs, void* AUser) {
        auto* self = static_cast<TImpl*>(AUser);
        if (ATimeoutMs < 0)
            self->fTimer.stop();
        else
            self->fTimer.start(int(ATimeoutMs));
        return 0;
    }

    void Drop(curl_socket_t ASocket, QSocketNotifier::Type AType) {
        const qint64 key = Key(ASocket, AType);
        if (QSocketNotifier* notifier = fNotifiers.take(key)) {
            // It may be the one whose signal is running.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    void Ensure(curl_socket_t ASocket, QSocketNotifier::Type AType) {
        const qint64 key = Key(ASocket, AType);
        if (fNotifiers.contains(key)) return;
        auto* notifier = new QSocketNotifier(qintptr(ASocket), AType, fOwner);
        const int mask = AType == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        QObject::connect(notifier, &QSocketNotifier::activated, fOwner,
                         [this, ASocket, mask] { Action(ASocket, mask); });
        fNotifiers.insert(key, notifier);
    }
    void Watch(curl_socket_t ASocket, int AWhat) {
        const bool read = AWhat == CURL_POLL_IN || AWhat == CURL_POLL_INOUT;
        const bool write = AWhat == CURL_POLL_OUT || AWhat == CURL_POLL_INOUT;
        if (read)
            Ensure(ASocket, QSocketNotifier::Read);
        else
            Drop(ASocket, QSocketNotifier::Read);
        if (write)
            Ensure(ASocket, QSocketNotifier::Write);
        else
            Drop(ASocket, QSocketNotifier::Write);
    }
    static qint64 Key(curl_socket_t ASocket, QSocketNotifier::Type AType) {
        return (qint64(ASocket) << 2) | qint64(AType);
    }

    void Action(curl_socket_t ASocket, int AMask) {
        int running = 0;
        curl_multi_socket_action(fMulti, ASocket, AMask, &running);
        Finish();
    }

    // Hands each finished transfer to its callback; a callback may fetch again or drop the fetcher's
    // owner, so the guard ends the loop when the fetcher goes.
    void Finish() {
        const QPointer<TUrlFetcher> alive(fOwner);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(fMulti, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            TTransfer* transfer = fTransfers.take(easy);
            curl_multi_remove_handle(fMulti, easy);
            curl_easy_cleanup(easy);
            if (!transfer) continue;
            const std::unique_ptr<TTransfer> owned(transfer);
            const QString failure = Failure(*transfer, code);
            if (transfer->Done) transfer->Done(failure.isEmpty() ? transfer->Body : QByteArray(), failure);
            if (!alive) return;
        }
    }

    TUrlFetcher* fOwner;
    CURLM* fMulti = nullptr;
    QTimer fTimer;
    QHash<CURL*, TTransfer*> fTransfers;
    QHash<qint64, QSocketNotifier*> fNotifiers;
};

TUrlFetcher::TUrlFetcher(QObject* AParent) : QObject(AParent), fImpl(std::make_unique<TImpl>(this)) {}

TUrlFetcher::~TUrlFetcher() = default;

void TUrlFetcher::Fetch(const QString& AUrl, const TUrlFetchLimits& ALimits, TDone ADone) {
    fImpl->Fetch(AUrl, ALimits, std::move(ADone));
}

void TUrlFetcher::CancelAll() { fImpl->CancelAll(); }

int TUrlFetcher::Pending() const { return fImpl->Pending(); }
