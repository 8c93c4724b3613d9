// The Anthropic chat driver quorvane.anthropic.
#include "ai/Driver.Anthropic.h"

namespace Driver::Anthropic {

namespace {

using namespace Driver::AI;

// Must stay above Settings: objects of one file are initialised in the order they are defined, and
// LoadSettings reads this string while Settings is being built.
const std::string SSection = "Anthropic";

std::vector<std::string> Headers(const std::string& AKey, const TSettings& ASettings) {
    return {"x-api-key: " + AKey, "anthropic-version: " + ASettings.Version};
}

std::string PlainBody(const std::string& APrompt, const TSettings& ASettings) {
    // Both values pass through JSONString, so a quote or line break in the prompt cannot end its
    // string early.
    return "{\"model\":" + JSONString(ASettings.Model) +
           ",\"messages\":[{\"role\":\"user\",\"content\":" + JSONString(APrompt) + "}]}";
}

TSettings LoadSettings() {
    const TIniFile ini = TIniFile::Load(LibraryFolder() + "quorvane.anthropic.ini");
    TSettings settings = ReadSettings(ini, SSection, "https://api.anthropic.com", "claude-haiku-5-5");
    // Read here from the same parsed file because only this service has the key; Headers sends the
    // value with each call.
    settings.Version = ini.ReadString(SSection, "anthropic-version", "2026-10-21");
    return settings;
}

// Read as the library is loaded, before any call; only read afterwards, by any number of calls.
const TSettings Settings = LoadSettings();

const TService Service{"/v1/messages", &Headers, &PlainBody, &ExtractAnswer};

} // namespace

bool ExtractAnswer(const rapidjson::Value& AReply, std::string& AAnswer) {
    AAnswer.clear();
    const auto content = AReply.FindMember("content");
    // Empty is tested before index 0 is used, since RapidJSON asserts on an index out of range.
    if (content == AReply.MemberEnd() || !content->value.IsArray() || content->value.Empty()) return false;
    const rapidjson::Value& first = content->value[0];
    if (!first.IsObject()) return false;
    const auto text = first.FindMember("text");
    if (text == first.MemberEnd() || !text->value.IsString()) return false;
    // The length is passed on, so a NUL inside the text does not cut it. An empty string still
    // counts as an answer.
    AAnswer.assign(text->value.GetString(), text->value.GetStringLength());
    return true;
}

} // namespace Driver::Anthropic

QV_AI_EXPORT void Ask(const char* AAPIKey, const char* AInput, const char* AOutputPath,
                      const char* AAnswerPath) {
    Driver::AI::Ask(Driver::Anthropic::Service, Driver::Anthropic::Settings, AAPIKey, AInput, AOutputPath,
                    AAnswerPath);
}
