// What the two AI chat drivers share: the settings read when a library is loaded, the JSON texts
// they write, the HTTPS call, the two result files and the frame of the `Ask` export. A driver
// describes its service (path, headers, the body of a plain prompt, where the answer sits in the
// reply) and hands every call to `Ask` here. Nothing leaves the export by an exception: every
// failure ends as the error object in the response file.
//
// The key reaches only the request's header: never a file, a message or a log.
#pragma once

#include "ai/Driver.AI.IniFile.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define QV_AI_EXPORT extern "C" __attribute__((visibility("default")))

namespace Driver::AI {

// A failed call; its message goes into the error object.
class EAIError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSettings {
    // Scheme, host and port of the service; the driver's path goes after it.
    std::string Endpoint;
    // A CA file trusted besides the system store; empty for the system store alone.
    std::string CAFile;
    std::string Model;
    // The Anthropic service's API version.
    std::string Version;
    // Bounds the whole call; 0 waits as long as the service takes.
    long TimeoutMs = 0;
    // A setting that does not read: every call fails with this message instead of guessing.
    std::string Error;
};

// The folder of the library this code is linked into, with a trailing "/".
std::string LibraryFolder();

// The keys "endpoint", "ca-file" (relative to the library's folder), "timeout-ms" and
// "default-model" of the section, the built-in values where a key is missing.
TSettings ReadSettings(const TIniFile& AIni, const std::string& ASection, const std::string& ADefaultEndpoint,
                       const std::string& ADefaultModel);

// The text as a JSON string with its quotes: `"` and `\` escaped by a backslash, every other
// character below 32 or above 127 as "\u" and four lower-case hexadecimal digits per UTF-16 unit.
// Bytes that are no UTF-8 stand for U+FFFD.
std::string JSONString(std::string_view AText);

// The test a request body passes to be sent as it stands: at least two bytes, "{" first, "}" last.
bool IsJSONObject(const char* AText);

struct TService {
    // The request path after the endpoint.
    const char* Path;
    // The header lines that carry the key, and any further ones the service wants.
    std::vector<std::string> (*Headers)(const std::string& AKey, const TSettings& ASettings);
    // The request body for a plain prompt.
    std::string (*PlainBody)(const std::string& APrompt, const TSettings& ASettings);
    // The answer text of a reply that is a JSON object; false when it holds none.
    bool (*ExtractAnswer)(const rapidjson::Value& AReply, std::string& AAnswer);
};

// One call of the export: the answer file (when the reply has an answer), then the response file.
void Ask(const TService& AService, const TSettings& ASettings, const char* AAPIKey, const char* AInput,
         const char* AOutputPath, const char* AAnswerPath) noexcept;

// Writes the text, after a UTF-8 byte-order mark, under a temporary name in the file's folder and
// renames it, so that a reader sees the whole file or none.
void WriteResultFile(const std::string& AFileName, std::string_view AText);

} // namespace Driver::AI

// The export of each driver library, which hands the call to Driver::AI::Ask with its service.
QV_AI_EXPORT void Ask(const char* AAPIKey, const char* AInput, const char* AOutputPath,
                      const char* AAnswerPath);
