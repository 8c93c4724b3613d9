// The OpenAI chat driver quorvane.openai: one prompt to "/v1/responses" with the key as a bearer
// token; its settings in "quorvane.openai.ini", section "OpenAI", beside the library.
#include "ai/Driver.OpenAI.h"

#include <cstring>

namespace Driver::OpenAI {

namespace {

using namespace Driver::AI;

// AObject must be a JSON object, which RapidJSON's FindMember asserts, so callers test IsObject
// first. A missing or non-string member is simply no match.
bool HasString(const rapidjson::Value& AObject, const char* AName, const char* AValue) {
    const auto member = AObject.FindMember(AName);
    return member != AObject.MemberEnd() && member->value.IsString() &&
           std::strcmp(member->value.GetString(), AValue) == 0;
}

// Null stands for a missing member, which lets callers test presence and type in one condition.
// The pointer leads into the reply's document and is valid only as long as that is.
const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
    const auto member = AObject.FindMember(AName);
    return member == AObject.MemberEnd() ? nullptr : &member->value;
}

std::vector<std::string> Headers(const std::string& AKey, const TSettings&) {
    return {"Authorization: Bearer " + AKey};
}

std::string PlainBody(const std::string& APrompt, const TSettings& ASettings) {
    return "{\"model\":" + JSONString(ASettings.Model) + ",\"input\":" + JSONString(APrompt) + "}";
}

TSettings LoadSettings() {
    return ReadSettings(TIniFile::Load(LibraryFolder() + "quorvane.openai.ini"), "OpenAI",
                        "https://api.openai.com", "gpt-6-luna");
}

// Read as the library is loaded, before any call; only read afterwards, by any number of calls.
const TSettings Settings = LoadSettings();

const TService Service{"/v1/responses", &Headers, &PlainBody, &ExtractAnswer};

} // namespace

bool ExtractAnswer(const rapidjson::Value& AReply, std::string& AAnswer) {
    AAnswer.clear();
    const rapidjson::Value* output = Member(AReply, "output");
    if (!output || !output->IsArray()) return false;
    for (const rapidjson::Value& item : output->GetArray()) {
        // An item of another type, such as "reasoning", is passed over even if it carries
        // "output_text" parts. Malformed items are skipped too, not treated as the end of the
        // search.
        if (!item.IsObject() || !HasString(item, "type", "message")) continue;
        const rapidjson::Value* content = Member(item, "content");
        if (!content || !content->IsArray()) continue;
        for (const rapidjson::Value& part : content->GetArray()) {
            if (!part.IsObject() || !HasString(part, "type", "output_text")) continue;
            const rapidjson::Value* text = Member(part, "text");
            if (!text || !text->IsString()) continue;
            // The separator depends on text already gathered, not on the part's position: "first"
            // and "second" give "first\r\nsecond", while an empty part at the start adds no line
            // break.
            if (!AAnswer.empty()) AAnswer += "\r\n";
            AAnswer.append(text->GetString(), text->GetStringLength());
        }
    }
    // A reply whose texts are all empty counts as having no answer, unlike in the Anthropic
    // driver, where an empty text is one.
    return !AAnswer.empty();
}

} // namespace Driver::OpenAI

QV_AI_EXPORT void Ask(const char* AAPIKey, const char* AInput, const char* AOutputPath,
                      const char* AAnswerPath) {
    Driver::AI::Ask(Driver::OpenAI::Service, Driver::OpenAI::Settings, AAPIKey, AInput, AOutputPath,
                    AAnswerPath);
}
