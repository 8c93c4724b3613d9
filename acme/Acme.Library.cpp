// The exports of quorvane.acme.so that the server's certificate renewal looks up: "Init" keeps the
// server's routines and the challenge folder of this load, "IssueCertificate" obtains one
// certificate. Why a request failed goes to standard error (the service's journal); the server
// judges the outcome by the two output files alone.
#include "acme/Acme.Client.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

Acme::TTransport gTransport;
std::string gChallengeFolder;

std::string Text(const char* AText) {
    return AText ? std::string(AText) : std::string();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void Init(TAllocCallback AAlloc, TFreeCallback AFree,
                                                            THttpGetCallback AGet, THttpPostCallback APost,
                                                            const char* AChallengeFolder) {
    gTransport = {AAlloc, AFree, AGet, APost};
    gChallengeFolder = Text(AChallengeFolder);
}

extern "C" __attribute__((visibility("default"))) int32_t IssueCertificate(const char* AAccountKeyFile,
                                                                           const char* ALetsEncrypt,
                                                                           const char* ACertFile,
                                                                           const char* AKeyFile) {
    try {
        // Without its folder an answer would land wherever the process happens to stand.
        if (!gTransport.Get || !gTransport.Post || !gTransport.Free || gChallengeFolder.empty())
            throw Acme::EAcmeError("The library was not initialised");
        if (Text(AAccountKeyFile).empty() || Text(ACertFile).empty() || Text(AKeyFile).empty())
            throw Acme::EAcmeError("A file name is missing");
        Acme::TAcmeClient client(gTransport, gChallengeFolder);
        client.Issue(Acme::TSettings::Parse(Text(ALetsEncrypt)), AAccountKeyFile, ACertFile, AKeyFile);
        return 1;
    } catch (const std::exception& e) {
        fprintf(stderr, "quorvane.acme: %s\n", e.what());
        return 0;
    } catch (...) {
        fprintf(stderr, "quorvane.acme: the request failed\n");
        return 0;
    }
}
