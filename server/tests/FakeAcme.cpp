// The ACME library of the tests, steered by the LetsEncrypt value: entries "name=value" apart by
// ";". "cert" and "key" name files copied to the two outputs (a missing entry writes no output),
// "get" and "post" URLs fetched through the server's routines, "report" a file that gets one line
// per call: what the library was handed and what the routines answered.
#include "server/object/Server.Acme.Interface.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TAllocCallback gAlloc;
TFreeCallback gFree;
THttpGetCallback gGet;
THttpPostCallback gPost;
std::string gChallenge;

std::string Entry(const std::string& AValue, const std::string& AName) {
    const std::string key = AName + "=";
    for (size_t start = 0; start <= AValue.size();) {
        size_t end = AValue.find(';', start);
        if (end == std::string::npos) end = AValue.size();
        if (AValue.compare(start, key.size(), key) == 0)
            return AValue.substr(start + key.size(), end - start - key.size());
        start = end + 1;
    }
    return {};
}

void Report(const std::string& AFile, const std::string& ALine) {
    if (AFile.empty()) return;
    if (FILE* f = fopen(AFile.c_str(), "a")) {
        fprintf(f, "%s\n", ALine.c_str());
        fclose(f);
    }
}

void Copy(const std::string& ASource, const char* ATarget) {
    FILE* in = fopen(ASource.c_str(), "rb");
    if (!in) return;
    FILE* out = fopen(ATarget, "wb");
    char buffer[4096];
    for (size_t n; out && (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        fwrite(buffer, 1, n, out);
    if (out) fclose(out);
    fclose(in);
}

// "<status> <size> <body>|<headers>" with the blocks released as the contract says.
std::string Answer(int32_t AStatus, char* ABody, int64_t ABodySize, char* AHeaders) {
    std::string line =
        std::to_string(AStatus) + ' ' + std::to_string(ABodySize) + ' ' + (ABody ? ABody : "(none)");
    line += '|';
    line += AHeaders ? AHeaders : "(none)";
    if (ABody) gFree(ABody);
    if (AHeaders) gFree(AHeaders);
    return line;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void Init(TAllocCallback AAlloc, TFreeCallback AFree,
                                                            THttpGetCallback AGet, THttpPostCallback APost,
                                                            const char* AChallengeFolder) {
    gAlloc = AAlloc;
    gFree = AFree;
    gGet = AGet;
    gPost = APost;
    gChallenge = AChallengeFolder ? AChallengeFolder : "";
}

extern "C" __attribute__((visibility("default"))) int32_t IssueCertificate(const char* AAccountKeyFile,
                                                                           const char* ALetsEncrypt,
                                                                           const char* ACertFile,
                                                                           const char* AKeyFile) {
    const std::string value = ALetsEncrypt ? ALetsEncrypt : "";
    const std::string report = Entry(value, "report");
    Report(report, "init " + gChallenge);
    Report(report, std::string("issue ") + AAccountKeyFile);
    // A challenge file where the web front end serves them.
    if (FILE* f = fopen((gChallenge + "token").c_str(), "w")) fclose(f);
    if (const std::string url = Entry(value, "get"); !url.empty()) {
        char* body = nullptr;
        char* headers = nullptr;
        int64_t bodySize = -1, headersSize = -1;
        const int32_t status = gGet(url.c_str(), &body, &bodySize, &headers, &headersSize);
        Report(report, "get " + Answer(status, body, bodySize, headers));
    }
    if (const std::string url = Entry(value, "post"); !url.empty()) {
        const char* const lines[] = {"X-Nonce: abc"};
        char* body = nullptr;
        char* headers = nullptr;
        int64_t bodySize = -1, headersSize = -1;
        const int32_t status = gPost(url.c_str(), "application/jose+json", "{\"a\":1}", lines, 1, &body,
                                     &bodySize, &headers, &headersSize);
        Report(report, "post " + Answer(status, body, bodySize, headers));
    }
    void* block = gAlloc(16);
    const bool zeroed = block && memcmp(block, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16) == 0;
    gFree(block);
    Report(report, zeroed ? "alloc zeroed" : "alloc not zeroed");
    if (const std::string cert = Entry(value, "cert"); !cert.empty()) Copy(cert, ACertFile);
    if (const std::string key = Entry(value, "key"); !key.empty()) Copy(key, AKeyFile);
    return 1;
}
