// Pictures and other small answers fetched by address for the desktop's views, over libcurl.
#include "desktop/ui/framework/UI.UrlFetch.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <dlfcn.h>

namespace {

// Fetches http and https addresses through a libcurl opened at run time, either blocking or inside
// Qt's event loop. Both ways build their transfer with NewEasy, collect the body in WriteBody and
// word an error with Failure. In the event loop, libcurl asks for sockets and timeouts through
// OnSocket and OnTimer; the Qt notifiers and timer they set up lead to Action, and Finish then
// passes results to the callbacks. The function table is process-wide and made once, and the
// certificate file name is shared under a mutex.
QMutex SCAMutex;
QString SCAFile;

// libcurl, loaded at the first fetch. Linked, it and the twenty-odd libraries it needs (GnuTLS,
// Kerberos, LDAP, SSH and theirs) were loaded and bound at every start of the desktop, which fetches
// by address only when a view shows a picture from one. The functions the fetches call, each a
// member of TCurl:
#define QV_CURL_FUNCTIONS(X)                                                                                 \
    X(GlobalInit, curl_global_init)                                                                          \
    X(EasyInit, curl_easy_init)                                                                              \
    X(EasySetopt, curl_easy_setopt)                                                                          \
    X(EasyPerform, curl_easy_perform)                                                                        \
    X(EasyCleanup, curl_easy_cleanup)                                                                        \
    X(EasyStrerror, curl_easy_strerror)                                                                      \
    X(MultiInit, curl_multi_init)                                                                            \
    X(MultiSetopt, curl_multi_setopt)                                                                        \
    X(MultiAddHandle, curl_multi_add_handle)                                                                 \
    X(MultiRemoveHandle, curl_multi_remove_handle)                                                           \
    X(MultiSocketAction, curl_multi_socket_action)                                                           \
    X(MultiInfoRead, curl_multi_info_read)                                                                   \
    X(MultiCleanup, curl_multi_cleanup)

struct TCurl {
// decltype takes the function's type from the header without using the function itself, so the
// members keep the exact signatures and create no need for libcurl at link time.
#define QV_CURL_MEMBER(AMember, AFunction) decltype(&::AFunction) AMember = nullptr;
    QV_CURL_FUNCTIONS(QV_CURL_MEMBER)
#undef QV_CURL_MEMBER
    // Why the library could not be loaded; empty once it is.
    QString Error;
};

template <class F> void Bind(void* AHandle, const char* AName, F& AFunction, QString& AError) {
    AFunction = reinterpret_cast<F>(::dlsym(AHandle, AName));
    if (!AFunction && AError.isEmpty()) AError = QStringLiteral("libcurl lacks %1").arg(QLatin1String(AName));
}

TCurl LoadCurl() {
    TCurl curl;
    // Never unloaded: libcurl's global state lives as long as the process.
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        curl.Error = QStringLiteral("libcurl cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return curl;
    }
#define QV_CURL_BIND(AMember, AFunction) Bind(handle, #AFunction, curl.AMember, curl.Error);
    QV_CURL_FUNCTIONS(QV_CURL_BIND)
#undef QV_CURL_BIND
    if (curl.Error.isEmpty()) curl.GlobalInit(CURL_GLOBAL_DEFAULT);
    return curl;
}

// The loaded and initialised library; the first call loads it (thread-safe, once).
const TCurl& Curl() {
    // A failed load is kept like a good one: the static is not built again, so later fetches
    // report the same error until the process ends.
    static const TCurl curl = LoadCurl();
    return curl;
}

// The library, or EUrlFetchError naming the address when it cannot be loaded.
const TCurl& RequireCurl(const QString& AUrl) {
    const TCurl& curl = Curl();
    if (!curl.Error.isEmpty())
        throw EUrlFetchError(QStringLiteral("Could not fetch \"%1\": %2").arg(AUrl, curl.Error));
    return curl;
}

// One transfer's body, bounded.
struct TTransfer {
    QString Url;
    QByteArray Body;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
    // libcurl writes here through CURLOPT_ERRORBUFFER, and WriteBody is given the transfer's
    // address, so a TTransfer must stay where it is until its easy handle is cleaned up.
    char Error[CURL_ERROR_SIZE] = {};
    TUrlFetcher::TDone Done;
};

size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* transfer = static_cast<TTransfer*>(AUser);
    const size_t bytes = ASize * ACount;
    // The limit is tested before appending: with a limit of 100 and 90 bytes held, 10 more fit and
    // 11 are refused. Returning 0 for a non-empty chunk makes libcurl abort with a write error,
    // and TooLarge tells Failure the real cause.
    if (transfer->Body.size() + qint64(bytes) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    transfer->Body.append(AData, qsizetype(bytes));
    return bytes;
}

// Only http and https, in the address and in every redirect.
void CheckScheme(const QString& AUrl) {
    // An address without a scheme gives an empty string here and is refused. Redirects do not pass
    // through this check; NewEasy restricts them with CURLOPT_REDIR_PROTOCOLS_STR.
    const QString scheme = QUrl(AUrl).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw EUrlFetchError(
            QStringLiteral("Only http and https addresses can be fetched: \"%1\"").arg(AUrl));
}

CURL* NewEasy(const TCurl& ACurl, TTransfer& ATransfer, const TUrlFetchLimits& ALimits) {
    CURL* easy = ACurl.EasyInit();
    if (!easy)
        throw EUrlFetchError(QStringLiteral("Could not fetch \"%1\": out of memory").arg(ATransfer.Url));
    ATransfer.MaxBytes = ALimits.MaxBytes;
    const QByteArray url = ATransfer.Url.toUtf8();
    // EasySetopt is variadic, so a number must have the exact type libcurl reads: long for the
    // plain numeric options, hence 1L, and curl_off_t for the _LARGE one. libcurl copies string
    // options, so url and the converted CA path may go out of scope.
    ACurl.EasySetopt(easy, CURLOPT_URL, url.constData());
    ACurl.EasySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    ACurl.EasySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    ACurl.EasySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    ACurl.EasySetopt(easy, CURLOPT_MAXREDIRS, ALimits.MaxRedirects);
    ACurl.EasySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ALimits.ConnectTimeoutMs);
    ACurl.EasySetopt(easy, CURLOPT_TIMEOUT_MS, ALimits.TimeoutMs);
    // Lets libcurl refuse an answer whose announced size is over the limit; WriteBody stops one
    // that announces none.
    ACurl.EasySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(ALimits.MaxBytes));
    ACurl.EasySetopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    ACurl.EasySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    ACurl.EasySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns a status of 400 or more into an error code that Failure reports; otherwise the
    // server's error page would arrive as a body.
    ACurl.EasySetopt(easy, CURLOPT_FAILONERROR, 1L);
    ACurl.EasySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    ACurl.EasySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    ACurl.EasySetopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    ACurl.EasySetopt(easy, CURLOPT_WRITEDATA, &ATransfer);
    ACurl.EasySetopt(easy, CURLOPT_ERRORBUFFER, ATransfer.Error);
    ACurl.EasySetopt(easy, CURLOPT_PRIVATE, &ATransfer);
    const QString ca = TUrlFetch::CAFile();
    if (!ca.isEmpty()) ACurl.EasySetopt(easy, CURLOPT_CAINFO, ca.toLocal8Bit().constData());
    return easy;
}

// The cause of a failed transfer; empty when it succeeded.
QString Failure(const TTransfer& ATransfer, CURLcode ACode) {
    if (ACode == CURLE_OK) return {};
    QString cause;
    // Tested first, because a body stopped by WriteBody ends with a general write error whose text
    // would hide the size limit.
    if (ATransfer.TooLarge || ACode == CURLE_FILESIZE_EXCEEDED)
        cause = QStringLiteral("the answer is larger than %1 bytes").arg(ATransfer.MaxBytes);
    else if (ATransfer.Error[0])
        cause = QString::fromUtf8(ATransfer.Error);
    else
        cause = QString::fromUtf8(Curl().EasyStrerror(ACode));
    return QStringLiteral("Could not fetch \"%1\": %2").arg(ATransfer.Url, cause);
}

} // namespace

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
    const TCurl& curl = RequireCurl(AUrl);
    TTransfer transfer;
    transfer.Url = AUrl;
    CURL* easy = NewEasy(curl, transfer, ALimits);
    const CURLcode code = curl.EasyPerform(easy);
    // The error text and the body live in transfer, not in the handle, so Failure can read them
    // after the cleanup.
    curl.EasyCleanup(easy);
    const QString failure = Failure(transfer, code);
    if (!failure.isEmpty()) throw EUrlFetchError(failure);
    return std::move(transfer.Body);
}

// ----- the multi interface over Qt's loop -----

class TUrlFetcher::TImpl {
public:
    explicit TImpl(TUrlFetcher* AOwner) : fOwner(AOwner) {
        fTimer.setSingleShot(true);
        QObject::connect(&fTimer, &QTimer::timeout, AOwner, [this] { Action(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~TImpl() {
        CancelAll();
        if (fMulti) fCurl->MultiCleanup(fMulti);
    }

    void Fetch(const QString& AUrl, const TUrlFetchLimits& ALimits, TDone ADone) {
        auto transfer = std::make_unique<TTransfer>();
        transfer->Url = AUrl;
        // Moved in before the checks, so that a refusal can take the callback back out of the
        // transfer. The zero timer has fOwner as its context and is dropped if the fetcher is
        // destroyed first.
        transfer->Done = std::move(ADone);
        try {
            CheckScheme(AUrl);
            Start(AUrl);
        } catch (const Exception& E) {
            // Refused at once, answered from the loop all the same.
            QTimer::singleShot(0, fOwner,
                               [done = std::move(transfer->Done), text = E.Message()] { done({}, text); });
            return;
        }
        CURL* easy = NewEasy(*fCurl, *transfer, ALimits);
        // From here the map owns the transfer as a raw pointer, and Finish or CancelAll frees it.
        // Adding the handle makes libcurl ask for a timer, so the transfer gets going from the
        // loop and not inside Fetch.
        fTransfers.insert(easy, transfer.release());
        fCurl->MultiAddHandle(fMulti, easy);
    }

    void CancelAll() {
        // Works on a copy with the map already emptied, so no pointer about to be deleted can be
        // looked up. Each handle is removed and cleaned up before the transfer it points into is
        // deleted.
        const auto transfers = fTransfers;
        fTransfers.clear();
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            fCurl->MultiRemoveHandle(fMulti, it.key());
            fCurl->EasyCleanup(it.key());
            delete it.value();
        }
        for (QSocketNotifier* notifier : std::as_const(fNotifiers)) {
            // CancelAll may run from a callback that one of these notifiers set off, so they are
            // switched off now and deleted later from the loop.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        fNotifiers.clear();
        fTimer.stop();
    }

    int Pending() const { return int(fTransfers.size()); }

private:
    // The multi handle, made at the first fetch with the library.
    void Start(const QString& AUrl) {
        // A set fMulti implies a set fCurl, since the library is taken first. If RequireCurl
        // throws, both stay null and the next fetch comes through here again.
        if (fMulti) return;
        fCurl = &RequireCurl(AUrl);
        fMulti = fCurl->MultiInit();
        fCurl->MultiSetopt(fMulti, CURLMOPT_SOCKETFUNCTION, &TImpl::OnSocket);
        fCurl->MultiSetopt(fMulti, CURLMOPT_SOCKETDATA, this);
        fCurl->MultiSetopt(fMulti, CURLMOPT_TIMERFUNCTION, &TImpl::OnTimer);
        fCurl->MultiSetopt(fMulti, CURLMOPT_TIMERDATA, this);
    }

    static int OnSocket(CURL*, curl_socket_t ASocket, int AWhat, void* AUser, void*) {
        static_cast<TImpl*>(AUser)->Watch(ASocket, AWhat);
        return 0;
    }
    static int OnTimer(CURLM*, long ATimeoutMs, void* AUser) {
        auto* self = static_cast<TImpl*>(AUser);
        // A negative value cancels the timer. Zero still goes through the loop, which keeps
        // libcurl from being re-entered inside its own callback.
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
        // AWhat is the full wish for the socket, so a direction it leaves out is dropped;
        // CURL_POLL_REMOVE names neither and drops both.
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
        // The notifier type, 0 to 2, fits in the low two bits: socket 5 gives 20 for reading and
        // 21 for writing.
        return (qint64(ASocket) << 2) | qint64(AType);
    }

    void Action(curl_socket_t ASocket, int AMask) {
        if (!fMulti) return;
        int running = 0;
        fCurl->MultiSocketAction(fMulti, ASocket, AMask, &running);
        // A callback run by Finish may destroy this object, so no member is touched after it.
        Finish();
    }

    // Hands each finished transfer to its callback; a callback may fetch again or drop the fetcher's
    // owner, so the guard ends the loop when the fetcher goes.
    void Finish() {
        const QPointer<TUrlFetcher> alive(fOwner);
        int left = 0;
        while (CURLMsg* message = fCurl->MultiInfoRead(fMulti, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Handle and result are copied out because the message is no longer valid once the
            // handle is removed.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            TTransfer* transfer = fTransfers.take(easy);
            fCurl->MultiRemoveHandle(fMulti, easy);
            fCurl->EasyCleanup(easy);
            if (!transfer) continue;
            // Out of the map and owned here, so the transfer and its running callback survive a
            // CancelAll or the end of the fetcher.
            const std::unique_ptr<TTransfer> owned(transfer);
            const QString failure = Failure(*transfer, code);
            if (transfer->Done) transfer->Done(failure.isEmpty() ? transfer->Body : QByteArray(), failure);
            if (!alive) return;
        }
    }

    TUrlFetcher* fOwner;
    const TCurl* fCurl = nullptr;
    CURLM* fMulti = nullptr;
    QTimer fTimer;
    QHash<CURL*, TTransfer*> fTransfers;
    QHash<qint64, QSocketNotifier*> fNotifiers;
};

TUrlFetcher::TUrlFetcher(QObject* AParent) : QObject(AParent), fImpl(std::make_unique<TImpl>(this)) {}

// Defined here because unique_ptr needs the complete TImpl to delete it. fImpl goes before the
// QObject base, so the handles are released while the owner is still a QObject.
TUrlFetcher::~TUrlFetcher() = default;

void TUrlFetcher::Fetch(const QString& AUrl, const TUrlFetchLimits& ALimits, TDone ADone) {
    fImpl->Fetch(AUrl, ALimits, std::move(ADone));
}

void TUrlFetcher::CancelAll() {
    fImpl->CancelAll();
}

int TUrlFetcher::Pending() const {
    return fImpl->Pending();
}
