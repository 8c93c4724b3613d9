// The ACME v2 client (RFC 8555) over the HTTP routines the server hands over.
#include "acme/Acme.Client.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Acme {

// Used when the settings name no directory or an empty one.
const char* const SDefaultDirectory = "https://acme-v02.api.letsencrypt.org/directory";

namespace {

// What the transport answers when the exchange failed, an error status of the authority included.
constexpr int32_t SFailed = 500;
// How often Signed sends one request, the first try included.
constexpr int SNonceTries = 4;

std::string Trimmed(const std::string& AText) {
    const size_t first = AText.find_first_not_of(" \t\r\n");
    // Text of blanks only ends here; the arithmetic below needs a real first position.
    if (first == std::string::npos) return {};
    return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

// Keeps empty parts and returns at least one: "a, ,b" gives "a", "" and "b", and an empty text
// gives one empty part. Callers skip the empty ones.
std::vector<std::string> Split(const std::string& AText, char ASeparator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = AText.find(ASeparator, start);
        parts.push_back(Trimmed(AText.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Compares without regard to ASCII case, for setting names and header names. The sizes are
// compared first because std::equal reads as many characters of the second text as the first one
// has.
bool IEquals(const std::string& A, const std::string& B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) { return tolower(x) == tolower(y); });
}

// Reads errno, so it has to be called before another system call can change it. The GNU strerror_r
// may return a text of its own instead of filling the buffer, which is why its result is used.
std::string ErrnoText() {
    char buffer[256] = {0};
    return strerror_r(errno, buffer, sizeof buffer);
}

// Throws unless the body is a JSON object, so callers may look up members at once; AWhat only
// names the document in the message.
rapidjson::Document ParseObject(const TResponse& AResponse, const std::string& AWhat) {
    rapidjson::Document document;
    document.Parse(AResponse.Body.data(), AResponse.Body.size());
    if (document.HasParseError() || !document.IsObject())
        throw EAcmeError("The authority's " + AWhat + " is not a JSON object");
    return document;
}

// A missing member and one that is not a string both give an empty string. The value must be an
// object, as FindMember requires.
std::string Member(const rapidjson::Value& AObject, const char* AName) {
    const auto it = AObject.FindMember(AName);
    return it != AObject.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

std::string RequiredMember(const rapidjson::Value& AObject, const char* AName, const std::string& AWhat) {
    std::string value = Member(AObject, AName);
    // An empty string counts as missing, so callers can use the result as a URL without another
    // test.
    if (value.empty()) throw EAcmeError("The authority's " + AWhat + " has no \"" + AName + "\"");
    return value;
}

// The problem document the authority attached to a failed object, when there is one.
std::string Problem(const rapidjson::Value& AObject) {
    const auto it = AObject.FindMember("error");
    if (it == AObject.MemberEnd() || !it->value.IsObject()) return {};
    const std::string detail = Member(it->value, "detail");
    const std::string type = Member(it->value, "type");
    // Starts with a colon so that it can be appended to a status: "The order is invalid" becomes
    // "The order is invalid: " and the detail. The type stands in when there is no detail.
    return ": " + (detail.empty() ? type : detail);
}

// Gives the writer to the callback, which has to write one complete value, and returns the text.
// The writer does the escaping, so texts go in as they are.
template <class TBuild> std::string Json(TBuild ABuild) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ABuild(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void String(rapidjson::Writer<rapidjson::StringBuffer>& AWriter, const std::string& AText) {
    AWriter.String(AText.data(), rapidjson::SizeType(AText.size()));
}

// Writes the whole text to a new file of that mode, replacing an old one only when all of it is
// written.
void WriteFile(const std::string& APath, const std::string& AText, mode_t AMode) {
    // In the same folder as the target, since rename replaces a file in one step only within one
    // file system.
    const std::string part = APath + ".part";
    ::unlink(part.c_str());
    // The leftover of an earlier run was removed above; O_EXCL then makes sure the file is newly
    // created here, with this mode, and not one that somebody else put there.
    const int handle = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
    if (handle < 0) throw EAcmeError("Cannot write \"" + part + "\": " + ErrnoText());
    size_t done = 0;
    while (done < AText.size()) {
        // A write may take only part of the text, or be interrupted before it took any; the loop
        // goes on from where it stopped.
        const ssize_t n = ::write(handle, AText.data() + done, AText.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The process's umask may have narrowed the mode given to open, so it is set again. The data
    // is flushed to disk before the rename, so a crash does not leave the final name on a file
    // that was never written out.
    const bool written = done == AText.size() && ::fchmod(handle, AMode) == 0 && ::fsync(handle) == 0;
    // close comes first in the condition, so the handle is closed on every path, and rename runs
    // only when all before it succeeded.
    if (::close(handle) != 0 || !written || ::rename(part.c_str(), APath.c_str()) != 0) {
        // Taken before unlink can overwrite errno.
        const std::string cause = ErrnoText();
        ::unlink(part.c_str());
        throw EAcmeError("Cannot write \"" + APath + "\": " + cause);
    }
}

// Appends to AText, so the caller passes an empty string. When the file cannot be opened errno
// tells why, and LoadAccountKey depends on that to tell a missing file from other errors.
bool ReadFile(const std::string& APath, std::string& AText) {
    FILE* file = fopen(APath.c_str(), "rbe");
    if (!file) return false;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
        AText.append(buffer, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool read = !ferror(file);
    fclose(file);
    return read;
}

// Removes a challenge file when its authorization is over, whatever its outcome.
struct TChallengeFile {
    // Empty while there is no file to remove.
    std::string Path;
    ~TChallengeFile() {
        if (!Path.empty()) ::unlink(Path.c_str());
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TSettings TSettings::Parse(const std::string& AValue) {
    // A value without "=" is the list of domains itself. Otherwise it holds entries parted by
    // semicolons: "domains=one.test, two.test, one.test; directory=" gives the two domains and the
    // default directory.
    TSettings settings;
    settings.Directory = SDefaultDirectory;
    std::string domains;
    if (AValue.find('=') == std::string::npos) {
        domains = AValue;
    } else {
        for (const std::string& entry : Split(AValue, ';')) {
            // Cut at the first "=", so a value may contain further ones, as in a URL with a query.
            const size_t equals = entry.find('=');
            if (entry.empty() || equals == std::string::npos) continue;
            const std::string name = Trimmed(entry.substr(0, equals));
            const std::string value = Trimmed(entry.substr(equals + 1));
            if (IEquals(name, "domains"))
                domains = value;
            else if (IEquals(name, "email"))
                settings.Email = value;
            else if (IEquals(name, "directory") && !value.empty())
                settings.Directory = value;
        }
    }
    // Keeps the order in which the names are given and drops empty and repeated ones; names are
    // compared exactly.
    for (const std::string& name : Split(domains, ','))
        if (!name.empty() && std::find(settings.Domains.begin(), settings.Domains.end(), name) == settings.Domains.end())
            settings.Domains.push_back(name);
    return settings;
}

// Returns the first header of that name, in any case, or an empty string. Lines without a colon,
// such as a status line, are passed over, and trimming removes the carriage return at the end of a
// line.
std::string TResponse::Header(const std::string& AName) const {
    size_t start = 0;
    while (start < Headers.size()) {
        size_t end = Headers.find('\n', start);
        if (end == std::string::npos) end = Headers.size();
        const std::string line = Headers.substr(start, end - start);
        // Only the first colon parts name and value, so a URL in a Location header stays whole.
        const size_t colon = line.find(':');
        if (colon != std::string::npos && IEquals(Trimmed(line.substr(0, colon)), AName))
            return Trimmed(line.substr(colon + 1));
        start = end + 1;
    }
    return {};
}

TAcmeClient::TAcmeClient(const TTransport& ATransport, std::string AChallengeFolder)
    : fTransport(ATransport), fChallengeFolder(std::move(AChallengeFolder)) {
    // Authorize appends the token directly to the folder, so the separator has to be there.
    if (!fChallengeFolder.empty() && fChallengeFolder.back() != '/') fChallengeFolder += '/';
}

TResponse TAcmeClient::Get(const std::string& AUrl) {
    char* body = nullptr;
    char* headers = nullptr;
    int64_t bodySize = 0, headersSize = 0;
    TResponse response;
    response.Status = fTransport.Get(AUrl.c_str(), &body, &bodySize, &headers, &headersSize);
    // The transport's buffers are copied here and handed back to its own Free below. A negative
    // size counts as 0.
    if (body) response.Body.assign(body, size_t(std::max<int64_t>(bodySize, 0)));
    if (headers) response.Headers.assign(headers, size_t(std::max<int64_t>(headersSize, 0)));
    if (body) fTransport.Free(body);
    if (headers) fTransport.Free(headers);
    return response;
}

TResponse TAcmeClient::Post(const std::string& AUrl, const std::string& ABody,
                            const std::vector<std::string>& AHeaders) {
    // Borrowed pointers into AHeaders, good for the length of this call.
    std::vector<const char*> lines;
    lines.reserve(AHeaders.size());
    for (const std::string& line : AHeaders)
        lines.push_back(line.c_str());
    char* body = nullptr;
    char* headers = nullptr;
    int64_t bodySize = 0, headersSize = 0;
    TResponse response;
    // The body goes over without a length and so ends at its first null byte. The JSON built in
    // Signed has none.
    response.Status = fTransport.Post(AUrl.c_str(), "application/jose+json", ABody.c_str(), lines.data(),
                                      int32_t(lines.size()), &body, &bodySize, &headers, &headersSize);
    if (body) response.Body.assign(body, size_t(std::max<int64_t>(bodySize, 0)));
    if (headers) response.Headers.assign(headers, size_t(std::max<int64_t>(headersSize, 0)));
    if (body) fTransport.Free(body);
    if (headers) fTransport.Free(headers);
    return response;
}

std::string TAcmeClient::Nonce() {
    // A nonce is good for one request, so taking the stored one also empties the field. Only when
    // there is none is a new one fetched, from the URL that Issue has to read out of the directory
    // first.
    if (!fNonce.empty()) return std::exchange(fNonce, {});
    const TResponse response = Get(fNewNonceUrl);
    std::string nonce = response.Header("Replay-Nonce");
    if (nonce.empty()) throw EAcmeError("The authority gives no nonce at \"" + fNewNonceUrl + "\"");
    return nonce;
}

// Sends a payload as a signed JWS, again with a fresh nonce while the transport reports failure.
// Other statuses go back to the caller, who has to check them. An empty payload is ACME's way to
// read a resource; "{}" is a real, empty object and means something else.
TResponse TAcmeClient::Signed(const std::string& AUrl, const std::string& APayload,
                              const std::vector<std::string>& AHeaders) {
    const std::string payload = Base64Url(APayload);
    TResponse response;
    for (int attempt = 0; attempt < SNonceTries; ++attempt) {
        const std::string nonce = Nonce();
        // Built anew for each try, because it holds the nonce and the signature covers it. The
        // payload does not change and is encoded once, before the loop.
        const std::string protectedHeader = Base64Url(Json([&](auto& AWriter) {
            AWriter.StartObject();
            AWriter.Key("alg");
            String(AWriter, fAlgorithm);
            // Until the account is known the request carries the public key itself; once Issue has
            // set fKid, it names the account instead.
            if (fKid.empty()) {
                AWriter.Key("jwk");
                // The key is JSON already, so it goes in as it is; as a string it would be quoted
                // and escaped.
                AWriter.RawValue(fJwk.data(), fJwk.size(), rapidjson::kObjectType);
            } else {
                AWriter.Key("kid");
                String(AWriter, fKid);
            }
            AWriter.Key("nonce");
            String(AWriter, nonce);
            // The signature covers the URL too, so it must be the very one the request is posted
            // to.
            AWriter.Key("url");
            String(AWriter, AUrl);
            AWriter.EndObject();
        }));
        // The signature is made over the two encoded parts joined by a dot, the same texts that
        // are sent in the body.
        std::string input = protectedHeader;
        input += '.';
        input += payload;
        const std::string signature = Base64Url(Sign(fAccountKey.get(), input));
        const std::string body = Json([&](auto& AWriter) {
            AWriter.StartObject();
            AWriter.Key("protected");
            String(AWriter, protectedHeader);
            AWriter.Key("payload");
            String(AWriter, payload);
            AWriter.Key("signature");
            String(AWriter, signature);
            AWriter.EndObject();
        });
        response = Post(AUrl, body, AHeaders);
        // Taken before the status is looked at, since a refusal may bring the nonce for the next
        // try. Without one the field becomes empty and Nonce asks for another.
        fNonce = response.Header("Replay-Nonce");
        // A refused request carries nothing to tell a stale nonce from another refusal: a few
        // tries with fresh nonces.
        if (response.Status != SFailed) return response;
    }
    throw EAcmeError("The authority refused the request to \"" + AUrl + "\"");
}

// Loads the account key, or makes and stores one on the first run, then sets the algorithm and
// public key that Signed puts into its headers.
void TAcmeClient::LoadAccountKey(const std::string& AFile) {
    std::string pem;
    if (ReadFile(AFile, pem)) {
        fAccountKey = ReadKey(pem);
        // The key is the account: only this user may read it.
        if (::chmod(AFile.c_str(), S_IRUSR | S_IWUSR) != 0)
            throw EAcmeError("Cannot restrict \"" + AFile + "\": " + ErrnoText());
    } else if (errno == ENOENT) {
        // Only a missing file leads to a new key. Any other read error throws, since a new key
        // would mean a new account and would replace the old key.
        fAccountKey = NewEcKey();
        WriteFile(AFile, KeyPem(fAccountKey.get()), S_IRUSR | S_IWUSR);
    } else {
        throw EAcmeError("Cannot read the account key \"" + AFile + "\": " + ErrnoText());
    }
    fAlgorithm = Algorithm(fAccountKey.get());
    fJwk = Jwk(fAccountKey.get());
}

// Reads the object again and again until its status is none of APending, then returns its body.
// That includes failed states and a missing status, so the caller has to check what it got.
std::string TAcmeClient::Await(const std::string& AUrl, const std::vector<std::string>& APending) {
    const auto deadline = std::chrono::steady_clock::now() + PendingLimit;
    std::chrono::milliseconds pause = FirstPause;
    for (;;) {
        const TResponse response = Signed(AUrl, std::string());
        if (response.Status != 200) throw EAcmeError("The authority did not answer for \"" + AUrl + "\"");
        const rapidjson::Document object = ParseObject(response, "answer for \"" + AUrl + "\"");
        const std::string status = Member(object, "status");
        if (std::find(APending.begin(), APending.end(), status) == APending.end()) return response.Body;
        // Gives up when the next pause would end after the deadline, instead of sleeping first and
        // failing then. A longer Retry-After is not counted here.
        if (std::chrono::steady_clock::now() + pause > deadline)
            throw EAcmeError("\"" + AUrl + "\" is still " + std::string(status));
        std::chrono::milliseconds wait = pause;
        if (const std::string after = response.Header("Retry-After"); !after.empty()) {
            // The header may also hold a date, which strtol reads as 0; the own pause then
            // applies. A wish for 120 seconds is cut to 10.
            const long seconds = strtol(after.c_str(), nullptr, 10);
            if (seconds > 0) wait = std::chrono::seconds(std::min(seconds, 10L));
        }
        std::this_thread::sleep_for(wait);
        // The pause doubles up to four seconds, also after rounds in which Retry-After set the
        // wait: from 1 second it goes 1, 2, 4, 4.
        pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(4));
    }
}

// Proves control of one name: puts the challenge file in place, tells the authority, and waits for
// the verdict. It throws unless the authorization ends as valid.
void TAcmeClient::Authorize(const std::string& AUrl) {
    const TResponse response = Signed(AUrl, std::string());
    if (response.Status != 200) throw EAcmeError("The authority did not answer for \"" + AUrl + "\"");
    const rapidjson::Document authorization = ParseObject(response, "authorization");
    // The authority may still hold an earlier proof for this account; then there is nothing to do.
    if (Member(authorization, "status") == "valid") return;
    const auto identifier = authorization.FindMember("identifier");
    // Used only in the messages, so a missing identifier is no error.
    const std::string name = identifier != authorization.MemberEnd() && identifier->value.IsObject()
                                 ? Member(identifier->value, "value")
                                 : std::string();
    std::string token, challengeUrl;
    if (const auto list = authorization.FindMember("challenges");
        list != authorization.MemberEnd() && list->value.IsArray())
        for (const rapidjson::Value& challenge : list->value.GetArray())
            if (challenge.IsObject() && Member(challenge, "type") == "http-01") {
                token = Member(challenge, "token");
                challengeUrl = Member(challenge, "url");
            }
    if (challengeUrl.empty()) throw EAcmeError("The authority offers no HTTP-01 challenge for \"" + name + "\"");
    // The token names a file in the challenge folder: only base64url characters may leave the
    // authority's answer for a path.
    std::string decoded;
    if (token.empty() || !FromBase64Url(token, decoded))
        throw EAcmeError("The authority's challenge token for \"" + name + "\" is not base64url");
    // Declared before the file is written, so that its destructor removes the file on every way
    // out, exceptions included.
    TChallengeFile file;
    // The content ties the token to the account key through the key's thumbprint. Everyone may
    // read the file, so a web server running as another user can serve it.
    WriteFile(fChallengeFolder + token, token + '.' + Thumbprint(fAccountKey.get()), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    // Set only after the write succeeded; a failed write has removed its own partial file.
    file.Path = fChallengeFolder + token;
    // Tells the authority that it may look now, so the file has to be in place before.
    if (Signed(challengeUrl, "{}").Status != 200)
        throw EAcmeError("The authority refused the challenge for \"" + name + "\"");
    // Watches the authorization, not the challenge, as its status is the one that decides about
    // the name.
    const std::string done = Await(AUrl, {"pending", "processing"});
    rapidjson::Document outcome;
    // Await has parsed this same body as an object, so members can be looked up without another
    // test.
    outcome.Parse(done.data(), done.size());
    if (Member(outcome, "status") != "valid") {
        std::string problem;
        // The reason for a failure is attached to the challenge, not to the authorization itself.
        if (const auto list = outcome.FindMember("challenges"); list != outcome.MemberEnd() && list->value.IsArray())
            for (const rapidjson::Value& challenge : list->value.GetArray())
                if (challenge.IsObject() && Member(challenge, "type") == "http-01") problem = Problem(challenge);
        throw EAcmeError("The authorization of \"" + name + "\" is " + Member(outcome, "status") + problem);
    }
}

// Runs the whole exchange: account, order, one authorization after another, finalizing and
// download. Any failure throws, and the certificate files are written only at the end, after the
// download has been checked against the new key. The call blocks while the authority works.
void TAcmeClient::Issue(const TSettings& ASettings, const std::string& AAccountKeyFile, const std::string& ACertFile,
                        const std::string& AKeyFile) {
    // The names are checked before any key is made or request is sent, so a wrong setting costs no
    // traffic.
    if (ASettings.Domains.empty()) throw EAcmeError("The LetsEncrypt value names no domains");
    for (const std::string& name : ASettings.Domains)
        if (!IsDnsName(name)) throw EAcmeError("\"" + name + "\" is not a domain name");
    LoadAccountKey(AAccountKeyFile);

    // The directory is read with a plain request: no nonce can be had before it is known where to
    // ask for one.
    const TResponse directoryResponse = Get(ASettings.Directory);
    if (directoryResponse.Status != 200)
        throw EAcmeError("The directory \"" + ASettings.Directory + "\" cannot be read");
    const rapidjson::Document directory = ParseObject(directoryResponse, "directory");
    // Has to be set before the first signed request, as Nonce reads it.
    fNewNonceUrl = RequiredMember(directory, "newNonce", "directory");
    const std::string newAccount = RequiredMember(directory, "newAccount", "directory");
    const std::string newOrder = RequiredMember(directory, "newOrder", "directory");

    // The account of this key: found when it exists, made when it does not.
    const TResponse account = Signed(newAccount, Json([&](auto& AWriter) {
                                         AWriter.StartObject();
                                         AWriter.Key("termsOfServiceAgreed");
                                         AWriter.Bool(true);
                                         // Left out when no address is set, as an empty contact
                                         // would not be a valid one.
                                         if (!ASettings.Email.empty()) {
                                             AWriter.Key("contact");
                                             AWriter.StartArray();
                                             String(AWriter, "mailto:" + ASettings.Email);
                                             AWriter.EndArray();
                                         }
                                         AWriter.EndObject();
                                     }));
    // The account's URL comes in this header. From here on Signed sends it in place of the public
    // key.
    fKid = account.Header("Location");
    // 200 is an account found, 201 one newly made.
    if ((account.Status != 200 && account.Status != 201) || fKid.empty())
        throw EAcmeError("The authority refused the account");

    const TResponse order = Signed(newOrder, Json([&](auto& AWriter) {
                                       AWriter.StartObject();
                                       AWriter.Key("identifiers");
                                       AWriter.StartArray();
                                       for (const std::string& name : ASettings.Domains) {
                                           AWriter.StartObject();
                                           AWriter.Key("type");
                                           AWriter.String("dns");
                                           AWriter.Key("value");
                                           String(AWriter, name);
                                           AWriter.EndObject();
                                       }
                                       AWriter.EndArray();
                                       AWriter.EndObject();
                                   }));
    // The order's own URL stands only in the header; it is needed below to poll the order.
    const std::string orderUrl = order.Header("Location");
    if (order.Status != 201 || orderUrl.empty()) throw EAcmeError("The authority refused the order");
    const rapidjson::Document placed = ParseObject(order, "order");
    const std::string finalize = RequiredMember(placed, "finalize", "order");
    if (const auto list = placed.FindMember("authorizations"); list != placed.MemberEnd() && list->value.IsArray())
        for (const rapidjson::Value& url : list->value.GetArray())
            if (url.IsString()) Authorize(url.GetString());

    // The order leaves "pending" once its authorizations are settled, which may take the authority
    // a moment after the last of them.
    const std::string ready = Await(orderUrl, {"pending"});
    rapidjson::Document readied;
    readied.Parse(ready.data(), ready.size());
    if (Member(readied, "status") != "ready" && Member(readied, "status") != "valid")
        throw EAcmeError("The order is " + Member(readied, "status") + Problem(readied));

    // A new key for each certificate, apart from the account key. The request below carries its
    // public half and all the names.
    const TKey key = NewRsaKey(2048);
    const std::string request = Base64Url(CertificateRequest(key.get(), ASettings.Domains));
    // An order that is already valid is past finalizing, so the request is sent only for a ready
    // one.
    if (Member(readied, "status") == "ready" && Signed(finalize, Json([&](auto& AWriter) {
                                                           AWriter.StartObject();
                                                           AWriter.Key("csr");
                                                           String(AWriter, request);
                                                           AWriter.EndObject();
                                                       })).Status != 200)
        throw EAcmeError("The authority refused to finalize the order");
    // Here "ready" counts as pending too, since the order may still show it just after being
    // finalized.
    const std::string issued = Await(orderUrl, {"ready", "processing"});
    rapidjson::Document completed;
    completed.Parse(issued.data(), issued.size());
    if (Member(completed, "status") != "valid")
        throw EAcmeError("The order is " + Member(completed, "status") + Problem(completed));
    // Read from the finished order, as the certificate's URL is given only once the order is
    // valid.
    const std::string certificateUrl = RequiredMember(completed, "certificate", "order");

    // The empty payload makes this a read; the extra header asks for the whole chain as PEM.
    const TResponse chain = Signed(certificateUrl, std::string(), {"Accept: application/pem-certificate-chain"});
    if (chain.Status != 200) throw EAcmeError("The certificate cannot be downloaded");
    // A chain that is not of the new key would break every TLS handshake once stored.
    if (!CertificateMatchesKey(chain.Body, key.get()))
        throw EAcmeError("The downloaded certificate is not one of the new key");
    // Only the owner may read the private key, while the certificate below is public and readable
    // by all.
    WriteFile(AKeyFile, KeyPem(key.get()), S_IRUSR | S_IWUSR);
    try {
        WriteFile(ACertFile, chain.Body, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    } catch (...) {
        ::unlink(AKeyFile.c_str());
        // The new key is removed when its certificate could not be stored, and the caller still
        // gets the first error.
        throw;
    }
}

} // namespace Acme
