// Renewal of the HTTPS and TLS certificate through the ACME client library "quorvane.acme.so" of
// the drivers folder.
#include "server/object/Server.Acme.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Log.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.Acme.Interface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <dlfcn.h>

namespace {

// Section and key of the "acme-time" file: StoreCertificate writes them and CheckOnce reads them
// back, so a changed name makes every existing file read as having no date.
const QString SSection = QStringLiteral("ACME");
const QString SIssuedKey = QStringLiteral("CertIssuedDate");
// Counted in ticks of TAcmeRenewal::Check, not in seconds; the two agree only while
// TickMilliseconds is 1000.
constexpr int32_t SChecksApart = 1800;
constexpr long SConnectTimeoutMs = 15000;
constexpr long SExchangeTimeoutMs = 60000;

// The renewal whose request runs on this thread: the library calls the transport from the thread
// it was called on.
thread_local TAcmeRenewal* tRenewal = nullptr;

// Guards SCAFile, which SetCAFile may replace while a renewal thread is starting an exchange.
std::mutex SCALock;
QString SCAFile;

// Returns a copy made under the lock, so the caller can use the name after a later SetCAFile.
QByteArray CAFile() {
    const std::lock_guard lock(SCALock);
    return QFile::encodeName(SCAFile);
}

// ---------------------------------------------------------------------------------------------
// The HTTP client of the transport routines

struct TCurlFree {
    // One deleter serves both libcurl types, the overload being chosen by the pointer's type.
    // unique_ptr does not call it for null, so a failed handle or an empty header list needs no
    // special case.
    void operator()(CURL* AHandle) const { curl_easy_cleanup(AHandle); }
    void operator()(curl_slist* AList) const { curl_slist_free_all(AList); }
};

// Filled by the two collecting callbacks during a transfer and handed over only once the transfer
// has succeeded.
struct TExchange {
    QByteArray Body;
    QByteArray Headers;
};

// libcurl may deliver a body in many pieces, hence the append. Returning any other count than the
// one received would make it abort the transfer.
size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AExchange) {
    const size_t bytes = ASize * ACount;
    static_cast<TExchange*>(AExchange)->Body.append(AData, qsizetype(bytes));
    return bytes;
}

// The header lines of the last response (a redirect's lines go), without its status line and the
// empty line that ends them.
size_t CollectHeader(char* AData, size_t ASize, size_t ACount, void* AExchange) {
    // Every response of a redirect chain begins with its own status line, which empties the list:
    // after a 302 with a Location line and then a 200, only the lines of the 200 remain.
    auto* exchange = static_cast<TExchange*>(AExchange);
    const QByteArray line = QByteArray(AData, qsizetype(ASize * ACount)).trimmed();
    if (line.startsWith("HTTP/"))
        exchange->Headers.clear();
    else if (!line.isEmpty())
        exchange->Headers += line + "\r\n";
    return ASize * ACount;
}

// The library's copy of the bytes: a block of one byte more, ending in zero.
char* Handover(const QByteArray& ABytes, int64_t* ASize) {
    // Alloc zero-fills the block, so the byte past the copy is already the terminator. A body of 5
    // bytes gets a block of 6 and a reported size of 5.
    auto* block = static_cast<char*>(AcmeTransport::Alloc(ABytes.size() + 1));
    memcpy(block, ABytes.constData(), size_t(ABytes.size()));
    *ASize = ABytes.size();
    return block;
}

// One exchange; the status, or 500 when it failed in any way (an error status included), leaving
// the out-values as they were.
// Ends a transfer once the renewal it serves is stopped.
int Progress(void* ARenewal, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A result other than 0 makes libcurl abort the transfer, which Exchange then answers with
    // 500. Without a renewal on the thread nothing cancels the transfer early.
    return ARenewal && static_cast<TAcmeRenewal*>(ARenewal)->Stopped() ? 1 : 0;
}

// Shared second half of Get and Post, which set the address and, for a post, the headers and body
// beforehand. The handle stays owned by the caller.
int32_t Exchange(CURL* AHandle, char** AResponse, int64_t* AResponseSize, char** AHeaders,
                 int64_t* AHeadersSize) {
    // Progress only ends a transfer already running; this refuses the next ones, so a library that
    // makes several requests in a row fails each at once after Stop.
    if (tRenewal && tRenewal->Stopped()) return 500;
    TExchange exchange;
    // libcurl leaves the progress callback off by default, so without this line Stop could not
    // interrupt a transfer.
    curl_easy_setopt(AHandle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(AHandle, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(AHandle, CURLOPT_XFERINFODATA, tRenewal);
    // Addresses come from the authority's answers: no other scheme than HTTP(S), and no exchange
    // that holds the renewal (and with it the server's stop) for long.
    curl_easy_setopt(AHandle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(AHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(AHandle, CURLOPT_CONNECTTIMEOUT_MS, SConnectTimeoutMs);
    curl_easy_setopt(AHandle, CURLOPT_TIMEOUT_MS, SExchangeTimeoutMs);
    if (const QByteArray ca = CAFile(); !ca.isEmpty()) curl_easy_setopt(AHandle, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(AHandle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(AHandle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(AHandle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_1));
    // Makes libcurl report a status of 400 or above as an error, so a 404 leaves through the 500
    // below and its body is dropped.
    curl_easy_setopt(AHandle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which does not go together with a program
    // of several threads.
    curl_easy_setopt(AHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(AHandle, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(AHandle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(AHandle, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(AHandle, CURLOPT_HEADERDATA, &exchange);
    if (curl_easy_perform(AHandle) != CURLE_OK) return 500;
    long status = 0;
    curl_easy_getinfo(AHandle, CURLINFO_RESPONSE_CODE, &status);
    // Body and headers are each optional: with either pointer of a pair null, nothing is allocated
    // for it. A block handed out belongs to the library.
    if (AResponse && AResponseSize) *AResponse = Handover(exchange.Body, AResponseSize);
    if (AHeaders && AHeadersSize) *AHeaders = Handover(exchange.Headers, AHeadersSize);
    return int32_t(status);
}

// False for a folder of that name as well as for a missing path.
bool Exists(const QString& APath) {
    return QFileInfo(APath).isFile();
}

// Replaces ATarget by a copy of ASource, readable by its owner only when AOwnerOnly.
void CopyReplacing(const QString& ASource, const QString& ATarget, bool AOwnerOnly) {
    // QFile::copy refuses an existing target, so the old file has to go first.
    QFile::remove(ATarget);
    if (!QFile::copy(ASource, ATarget))
        throw EServerError(Format("Cannot copy \"%s\" to \"%s\".", ASource, ATarget));
    if (AOwnerOnly) QFile::setPermissions(ATarget, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Unloads the library at the end of the scope. It is built only after dlopen succeeded, so the
// handle is never null.
struct TLibrary {
    void* Handle;
    ~TLibrary() { dlclose(Handle); }
};

} // namespace

namespace AcmeTransport {

void SetCAFile(const QString& AFile) {
    const std::lock_guard lock(SCALock);
    SCAFile = AFile;
}

void* Alloc(int64_t ASize) {
    // A size of 0 or less becomes 1, because calloc may answer null for 0 bytes and that would
    // look like exhausted memory.
    return calloc(size_t(std::max<int64_t>(ASize, 1)), 1);
}

// The counterpart of Alloc: the library returns blocks through it so that they are released by the
// C runtime that allocated them.
void Free(void* ABlock) {
    free(ABlock);
}

int32_t Get(const char* AUrl, char** AResponse, int64_t* AResponseSize, char** AHeaders,
            int64_t* AHeadersSize) {
    const std::unique_ptr<CURL, TCurlFree> handle(curl_easy_init());
    if (!handle || !AUrl) return 500;
    curl_easy_setopt(handle.get(), CURLOPT_URL, AUrl);
    return Exchange(handle.get(), AResponse, AResponseSize, AHeaders, AHeadersSize);
}

int32_t Post(const char* AUrl, const char* AContentType, const char* ABody, const char* const* AHeaders,
             int32_t AHeaderCount, char** AResponse, int64_t* AResponseSize, char** AResponseHeaders,
             int64_t* AResponseHeadersSize) {
    const std::unique_ptr<CURL, TCurlFree> handle(curl_easy_init());
    if (!handle || !AUrl) return 500;
    curl_slist* list = nullptr;
    // curl_slist_append copies the text, so the temporary may end with the statement.
    if (AContentType)
        list = curl_slist_append(list, (QByteArray("Content-Type: ") + AContentType).constData());
    // A null array counts as no headers whatever AHeaderCount says, and null entries are skipped.
    for (int32_t i = 0; AHeaders && i < AHeaderCount; ++i)
        if (AHeaders[i]) list = curl_slist_append(list, AHeaders[i]);
    const std::unique_ptr<curl_slist, TCurlFree> headers(list);
    curl_easy_setopt(handle.get(), CURLOPT_URL, AUrl);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must stay valid until Exchange
    // returns. Its length is taken up to the first zero byte.
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, ABody ? ABody : "");
    return Exchange(handle.get(), AResponse, AResponseSize, AResponseHeaders, AResponseHeadersSize);
}

} // namespace AcmeTransport

// ---------------------------------------------------------------------------------------------

TAcmeRenewal::TAcmeRenewal(IyrServerConfiguration* AConfiguration, std::function<void()> AOnSuccess)
    : LibraryPath(Environment().fStorageDriverDir + QStringLiteral("quorvane.acme.so")),
      ProgramDir(Environment().fAppDir), TempDir(Environment().fTempDir), fConfiguration(AConfiguration),
      fOnSuccess(std::move(AOnSuccess)) {
    Forced = false;
    for (const TCmdLineSwitch& s : CmdLineSwitches())
        if (s.Name.compare(QLatin1String("acme-renew"), Qt::CaseInsensitive) == 0) Forced = true;
    // ChallengeFolder and the template of the output folder append their names directly, so the
    // separator must be there.
    if (!TempDir.endsWith(u'/')) TempDir += u'/';
}

bool TAcmeRenewal::Sleep() {
    std::unique_lock lock(fLock);
    // The predicate is tested before waiting and after each wake, so a Stop made earlier ends the
    // sleep at once and a spurious wake does not shorten the tick.
    return !fWake.wait_for(lock, std::chrono::milliseconds(TickMilliseconds), [this] { return fStopped; });
}

bool TAcmeRenewal::Stopped() {
    std::lock_guard lock(fLock);
    return fStopped;
}

// The flag is set under the lock so that a sleeper between its test and its wait cannot miss the
// notification. Nothing sets it back: a later Check on this object returns without checking.
void TAcmeRenewal::Stop() {
    {
        std::lock_guard lock(fLock);
        fStopped = true;
    }
    fWake.notify_all();
}

void TAcmeRenewal::Check() {
    fTick = -1;
    try {
        // The sleep comes first, so the first check runs one tick after the start.
        while (Sleep()) {
            // The check sets 0 and the increment makes it 1, so the next check comes when the
            // count reads 1801: with ticks of 1000 ms, about 30 minutes later.
            if (fTick == -1 || fTick > SChecksApart) {
                fTick = 0;
                CheckOnce();
            }
            ++fTick;
        }
    } catch (const std::exception& e) {
        // The server goes on serving with the certificate it has.
        Log()->LogError(QStringLiteral("LetsEncrypt renewal ended"), QString::fromUtf8(e.what()));
    }
}

bool TAcmeRenewal::IsDue(const QDate& AIssued, const QDateTime& ANow) {
    // Two single steps are not the same as one of two months: 31 January in an ordinary year gives
    // 28 February and then 28 March, where a single step would give 31 March.
    const QDate due = AIssued.addMonths(1).addMonths(1);
    const int hour = ANow.time().hour();
    // The due day itself counts from 01:00. A check at 00:50 or 03:00 answers false however old
    // the certificate is, and the next night gets its turn.
    return ANow > QDateTime(due, QTime(0, 0)) && hour >= 1 && hour < 3;
}

bool TAcmeRenewal::CheckOnce() {
    // Without the file the request is made at whatever hour the check runs, and again at each
    // later check until a certificate is stored.
    if (!Forced && QFileInfo::exists(TimeFile())) {
        const TIniFile ini(TimeFile());
        QDate issued = QDate::fromString(ini.ReadString(SSection, SIssuedKey, QString()), Qt::ISODate);
        // No date reads as day 0 of the calendar: long due.
        if (!issued.isValid()) issued = QDate(1899, 12, 30);
        // An unreadable date is long due but still waits for the hours IsDue allows, unlike a
        // missing file.
        if (!IsDue(issued, Clock())) return false;
    }
    // The answer tells that a request was made, not that it succeeded; only a stored certificate
    // triggers the callback.
    if (RequestCertificate() && fOnSuccess) fOnSuccess();
    return true;
}

bool TAcmeRenewal::RequestCertificate() {
    // RTLD_NOW resolves all symbols here, so a library with an unmet dependency fails at loading
    // and not in the middle of a request.
    void* handle = dlopen(QFile::encodeName(LibraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        Log()->LogError(QStringLiteral("LetsEncrypt libquorvane.acme lib cannot be loaded. Error: %1")
                            .arg(QString::fromLocal8Bit(dlerror())));
        return false;
    }
    // Declared before the other locals, so it is destroyed last and the code stays loaded while
    // they are cleaned up.
    const TLibrary library{handle};
    Log()->LogOperation(QStringLiteral("LetsEncrypt start..."));
    auto init = reinterpret_cast<TInitFunc>(dlsym(handle, "Init"));
    auto issue = reinterpret_cast<TIssueCertificateFunc>(dlsym(handle, "IssueCertificate"));
    if (!init || !issue) {
        Log()->LogError(QStringLiteral("LetsEncrypt libquorvane.acme lib lacks the export ") +
                        QLatin1String(init ? "IssueCertificate" : "Init"));
        return false;
    }
    const QString challenge = ChallengeFolder();
    // mkpath also succeeds when the folder exists. This exception and the one for the output
    // folder are not caught here: they reach Check and end the loop.
    if (!QDir().mkpath(challenge)) throw EServerError(Format("Cannot create the folder \"%s\".", challenge));
    const QByteArray challengeText = challenge.toUtf8();
    init(&AcmeTransport::Alloc, &AcmeTransport::Free, &AcmeTransport::Get, &AcmeTransport::Post,
         challengeText.constData());

    // The new key is a secret: the library writes it into a folder only this user can enter, and
    // the folder goes with what is left in it.
    QTemporaryDir outputs(TempDir + QStringLiteral("acme-XXXXXX"));
    if (!outputs.isValid()) throw EServerError(Format("Cannot create a folder in \"%s\".", TempDir));
    QFile::setPermissions(outputs.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString certOutput = outputs.filePath(QStringLiteral("cert.pem"));
    const QString keyOutput = outputs.filePath(QStringLiteral("key.pem"));
    const QByteArray accountKey = (ProgramDir + QStringLiteral("acme-account-key.pem")).toUtf8();
    const QByteArray value = fConfiguration->LetsEncrypt().toUtf8();
    // Lets Exchange and Progress find this renewal and see its Stop while the library works. The
    // guard clears it on every way out, so no later exchange on this thread uses a stale pointer.
    tRenewal = this;
    const TScopeGuard served([] { tRenewal = nullptr; });
    issue(accountKey.constData(), value.constData(), certOutput.toUtf8().constData(),
          keyOutput.toUtf8().constData());

    // A failure to store is only logged and answered with false, so the loop goes on and a later
    // check can try again.
    try {
        return StoreCertificate(certOutput, keyOutput);
    } catch (const std::exception& e) {
        Log()->LogError(QStringLiteral("LetsEncrypt error:"), QString::fromUtf8(e.what()));
        return false;
    }
}

bool TAcmeRenewal::StoreCertificate(const QString& ACertOutput, const QString& AKeyOutput) {
    // The output folder is new for each request, so files found here can only come from this run.
    if (!Exists(ACertOutput) || !Exists(AKeyOutput)) {
        for (const QString& output : {ACertOutput, AKeyOutput})
            if (!Exists(output))
                Log()->LogError(Format("LetsEncrypt was NOT successful. %s does not exist", output));
        return false;
    }
    // Done before copying, since QFile::copy carries the permissions over and the key's copy then
    // starts out restricted to its owner.
    for (const QString& output : {ACertOutput, AKeyOutput})
        QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Log()->LogOperation(QStringLiteral("LetsEncrypt was successful. Key and Cert are generated."));
    // Where the socket server reads them: a relative name beside the configuration (in the program
    // folder when no configuration file was read).
    const auto stored = [this](const QString& AName) {
        // An absolute name is used as it is. A relative one goes through ConfigFilePath, and if
        // that still gives a relative path, the name is taken below ProgramDir instead.
        if (QDir::isAbsolutePath(AName)) return AName;
        const QString path = fConfiguration->ConfigFilePath(AName);
        return QDir::isAbsolutePath(path) ? path : ProgramDir + AName;
    };
    const QString cert = stored(fConfiguration->Cert());
    const QString key = stored(fConfiguration->CertKey());
    // One generation is kept: the previous ".bkp" is replaced. On a first issue there is nothing
    // to keep.
    if (Exists(cert)) CopyReplacing(cert, cert + QStringLiteral(".bkp"), false);
    if (Exists(key)) CopyReplacing(key, key + QStringLiteral(".bkp"), true);
    CopyReplacing(ACertOutput, cert, false);
    CopyReplacing(AKeyOutput, key, true);
    QFile::remove(ACertOutput);
    QFile::remove(AKeyOutput);
    // Written last, so an exception in any copy above leaves the old date and the certificate
    // still counts as due.
    TIniFile ini(TimeFile());
    ini.WriteString(SSection, SIssuedKey, Clock().date().toString(Qt::ISODate));
    return true;
}
