// What the two AI chat drivers share: the settings read when a library is loaded, the JSON texts
// they write, the HTTPS call, the two result files and the frame of the `Ask` export.
#include "ai/Driver.AI.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <rapidjson/error/en.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace Driver::AI {

namespace {

// libcurl's global state, set up while the library is loaded (the loader runs no call yet) and
// given back when it goes; libcurl counts the users, so two drivers in one process are fine.
struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~TCurlGlobal() { curl_global_cleanup(); }
    TCurlGlobal(const TCurlGlobal&) = delete;
    TCurlGlobal& operator=(const TCurlGlobal&) = delete;
};
const TCurlGlobal CurlGlobal;

constexpr long ConnectTimeoutMs = 15000;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string ErrorText(int AErrno) {
    char buffer[256] = {0};
    // The GNU form returns the text, which need not be the buffer.
    return strerror_r(AErrno, buffer, sizeof buffer);
}

// Decodes one UTF-8 sequence at APos and moves past it; an invalid byte is U+FFFD and one byte long.
uint32_t NextCodePoint(std::string_view AText, size_t& APos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
    const unsigned char lead = byte(APos);
    if (lead < 0x80) {
        ++APos;
        return lead;
    }
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    }
    bool valid = length > 0 && APos + length <= AText.size();
    for (size_t i = 1; valid && i < length; ++i) {
        valid = (byte(APos + i) & 0xC0) == 0x80;
        code = (code << 6) | (byte(APos + i) & 0x3F);
    }
    if (!valid || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++APos;
        return 0xFFFD;
    }
    APos += length;
    return code;
}

void AppendUnit(std::string& AOut, uint32_t AUnit) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(AUnit));
    AOut += escape;
}

using TCurl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using THeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What one call gathers from libcurl's callbacks.
struct TExchange {
    std::string Body;
    // The status line of the last response ("HTTP/1.1 401 Unauthorized").
    std::string StatusLine;
    std::string CAFile;
    // Set when the CA file of the settings does not load.
    std::string CAError;
};

size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AExchange) {
    static_cast<TExchange*>(AExchange)->Body.append(AData, ASize * ACount);
    return ASize * ACount;
}

size_t CollectHeader(char* AData, size_t ASize, size_t ACount, void* AExchange) {
    const std::string_view line(AData, ASize * ACount);
    if (line.substr(0, 5) == "HTTP/") {
        const size_t end = line.find_last_not_of("\r\n");
        static_cast<TExchange*>(AExchange)->StatusLine = std::string(line.substr(0, end + 1));
    }
    return ASize * ACount;
}

// Every option counts: an option this libcurl refuses (TLS checks, HTTPS only) must not be left out
// silently.
template <class T> void SetOption(CURL* ACurl, CURLoption AOption, T AValue) {
    const CURLcode code = curl_easy_setopt(ACurl, AOption, AValue);
    if (code != CURLE_OK) throw EAIError(curl_easy_strerror(code));
}

// Adds the settings' CA file to the store libcurl has filled from the system's certificates.
CURLcode AddCAFile(CURL*, void* AContext, void* AExchange) {
    auto* exchange = static_cast<TExchange*>(AExchange);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(AContext));
    if (store && X509_STORE_load_file(store, exchange->CAFile.c_str()) == 1) return CURLE_OK;
    exchange->CAError = "Cannot load the CA file \"" + exchange->CAFile + "\"";
    return CURLE_SSL_CACERT_BADFILE;
}

// POSTs the body to the service and returns the reply's body; a failed exchange or a status outside
// 200-299 raises with libcurl's text or the status line.
std::string Post(const TService& AService, const TSettings& ASettings, const std::string& AKey,
                 const std::string& ABody) {
    const TCurl curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw EAIError("Cannot create the HTTP client");
    THeaders headers(nullptr, &curl_slist_free_all);
    auto addHeader = [&](const std::string& ALine) {
        curl_slist* list = curl_slist_append(headers.get(), ALine.c_str());
        if (!list) throw EAIError("Out of memory");
        (void)headers.release();
        headers.reset(list);
    };
    addHeader("Content-Type: application/json; charset=utf-8");
    addHeader("Accept: */*");
    // No "Expect: 100-continue" round trip before larger bodies.
    addHeader("Expect:");
    for (const std::string& line : AService.Headers(AKey, ASettings))
        addHeader(line);

    TExchange exchange;
    exchange.CAFile = ASettings.CAFile;
    char errors[CURL_ERROR_SIZE] = {0};
    const std::string url = ASettings.Endpoint + AService.Path;
    CURL* c = curl.get();
    SetOption(c, CURLOPT_URL, url.c_str());
    // The key travels in a header, so only TLS may carry it.
    SetOption(c, CURLOPT_PROTOCOLS_STR, "https");
    SetOption(c, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ASettings.CAFile.empty()) {
        SetOption(c, CURLOPT_SSL_CTX_FUNCTION, &AddCAFile);
        SetOption(c, CURLOPT_SSL_CTX_DATA, &exchange);
    }
    // HTTP/1.1 gives the status line with its reason, which is the message of a refused call.
    SetOption(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    SetOption(c, CURLOPT_TIMEOUT_MS, ASettings.TimeoutMs);
    SetOption(c, CURLOPT_NOSIGNAL, 1L);
    SetOption(c, CURLOPT_POST, 1L);
    SetOption(c, CURLOPT_POSTFIELDS, ABody.data());
    SetOption(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
    SetOption(c, CURLOPT_HTTPHEADER, headers.get());
    SetOption(c, CURLOPT_ERRORBUFFER, errors);
    SetOption(c, CURLOPT_WRITEFUNCTION, &CollectBody);
    SetOption(c, CURLOPT_WRITEDATA, &exchange);
    SetOption(c, CURLOPT_HEADERFUNCTION, &CollectHeader);
    SetOption(c, CURLOPT_HEADERDATA, &exchange);

    const CURLcode code = curl_easy_perform(c);
    if (!exchange.CAError.empty()) throw EAIError(exchange.CAError);
    if (code != CURLE_OK) throw EAIError(errors[0] ? errors : curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw EAIError(exchange.StatusLine.empty() ? "HTTP status " + std::to_string(status)
                                                   : exchange.StatusLine);
    return std::move(exchange.Body);
}

[[noreturn]] void FailCreate(const std::string& AFileName, int AErrno) {
    throw EAIError("Cannot create file \"" + AFileName + "\". " + ErrorText(AErrno));
}

std::string ErrorObject(const std::string& AMessage) {
    return "{\"error\":{\"message\":" + JSONString(AMessage) + "}}";
}

} // namespace

std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return "./";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

TSettings ReadSettings(const TIniFile& AIni, const std::string& ASection, const std::string& ADefaultEndpoint,
                       const std::string& ADefaultModel) {
    TSettings settings;
    settings.Endpoint = AIni.ReadString(ASection, "endpoint", ADefaultEndpoint);
    while (!settings.Endpoint.empty() && settings.Endpoint.back() == '/')
        settings.Endpoint.pop_back();
    settings.CAFile = AIni.ReadString(ASection, "ca-file", "");
    if (!settings.CAFile.empty() && settings.CAFile.front() != '/')
        settings.CAFile = LibraryFolder() + settings.CAFile;
    settings.Model = AIni.ReadString(ASection, "default-model", ADefaultModel);
    const std::string timeout = AIni.ReadString(ASection, "timeout-ms", "");
    if (!timeout.empty()) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(timeout.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || value < 0)
            settings.Error = "Invalid timeout-ms \"" + timeout + "\" in section [" + ASection + "]";
        else
            settings.TimeoutMs = value;
    }
    return settings;
}

std::string JSONString(std::string_view AText) {
    std::string out;
    out.reserve(AText.size() + 2);
    out += '"';
    for (size_t pos = 0; pos < AText.size();) {
        const uint32_t code = NextCodePoint(AText, pos);
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 32 || code > 127) {
            if (code > 0xFFFF) {
                AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
                AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                AppendUnit(out, code);
            }
        } else {
            out += static_cast<char>(code);
        }
    }
    out += '"';
    return out;
}

bool IsJSONObject(const char* AText) {
    if (!AText) return false;
    const size_t length = std::strlen(AText);
    return length >= 2 && AText[0] == '{' && AText[length - 1] == '}';
}

void WriteResultFile(const std::string& AFileName, std::string_view AText) {
    // No path is no file: nothing may land in the current folder instead.
    if (AFileName.empty()) FailCreate(AFileName, ENOENT);
    const size_t slash = AFileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
    std::string partial = folder + "." + name + ".XXXXXX";
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) FailCreate(AFileName, errno);
    std::string text;
    text.reserve(ByteOrderMark.size() + AText.size());
    text += ByteOrderMark;
    text += AText;
    size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(partial.c_str(), AFileName.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(partial.c_str());
        FailCreate(AFileName, error);
    }
}

void Ask(const TService& AService, const TSettings& ASettings, const char* AAPIKey, const char* AInput,
         const char* AOutputPath, const char* AAnswerPath) noexcept {
    const std::string outputPath = AOutputPath ? AOutputPath : "";
    try {
        if (!ASettings.Error.empty()) throw EAIError(ASettings.Error);
        const std::string key = AAPIKey ? AAPIKey : "";
        const std::string input = AInput ? AInput : "";
        const std::string body = IsJSONObject(AInput) ? input : AService.PlainBody(input, ASettings);
        std::string reply = Post(AService, ASettings, key, body);
        // The text as decoded: a leading byte-order mark is no part of it.
        if (std::string_view(reply).substr(0, ByteOrderMark.size()) == ByteOrderMark)
            reply.erase(0, ByteOrderMark.size());
        rapidjson::Document document;
        // Iterative, so that a deeply nested reply cannot exhaust the worker's stack.
        document.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
        if (!document.HasParseError()) {
            if (!document.IsObject()) throw EAIError("The AI service's reply is not a JSON object");
            std::string answer;
            if (AService.ExtractAnswer(document, answer))
                WriteResultFile(AAnswerPath ? AAnswerPath : "", answer);
        }
        WriteResultFile(outputPath, reply);
    } catch (const std::exception& e) {
        try {
            WriteResultFile(outputPath, ErrorObject(e.what()));
        } catch (...) { // NOLINT(bugprone-empty-catch): with no response file there is nobody left to tell
        }
    } catch (...) {
        try {
            WriteResultFile(outputPath, ErrorObject("Unknown error"));
        } catch (...) { // NOLINT(bugprone-empty-catch): as above
        }
    }
}

} // namespace Driver::AI
