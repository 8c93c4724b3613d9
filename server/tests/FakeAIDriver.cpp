// The AI driver of the tests: the one export a driver has, answering by the prompt without any
// network. Prompts:
//   "answer:<text>"        the answer <text>, then the full file {"fake":"response"}
//   "key"                  the key as the answer, then the full file
//   "full"                 the full file alone
//   "errorobject:<text>"   the full file {"error":{"message":"<text>"}}
//   "errorstring"          the full file {"error":"plain text"}
//   "gate:<path>"          the answer "gated", then the full file once <path> exists (10 s at most)
// Built once more without the export (FAKE_AI_NO_ASK).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>

#ifndef FAKE_AI_NO_ASK
namespace {

void WriteText(const char* path, const std::string& text) {
    // Written under another name and renamed, so that a reader never meets half a file.
    const std::string partial = std::string(path) + ".partial";
    if (FILE* file = std::fopen(partial.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        std::rename(partial.c_str(), path);
    }
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool Starts(const std::string& text, const char* prefix, std::string& rest) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    rest = text.substr(n);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void Ask(const char* key, const char* prompt,
                                                           const char* fullFile, const char* answerFile) {
    const std::string request = prompt ? prompt : "";
    const std::string full = "{\"fake\":\"response\"}";
    std::string rest;
    if (Starts(request, "answer:", rest)) {
        WriteText(answerFile, rest);
        WriteText(fullFile, full);
    } else if (request == "key") {
        WriteText(answerFile, key ? key : "");
        WriteText(fullFile, full);
    } else if (Starts(request, "errorobject:", rest)) {
        WriteText(fullFile, "{\"error\":{\"message\":\"" + rest + "\"}}");
    } else if (request == "errorstring") {
        WriteText(fullFile, "{\"error\":\"plain text\"}");
    } else if (Starts(request, "gate:", rest)) {
        WriteText(answerFile, "gated");
        for (int i = 0; i < 1000 && !Exists(rest); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WriteText(fullFile, full);
    } else {
        WriteText(fullFile, full);
    }
}
#else
extern "C" __attribute__((visibility("default"))) void NotAsk() {}
#endif
