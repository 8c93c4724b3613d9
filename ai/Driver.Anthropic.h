// The Anthropic chat driver quorvane.anthropic: one prompt to "/v1/messages" with the key in
// "x-api-key" and the configured API version; its settings in "quorvane.anthropic.ini", section
// "Anthropic", beside the library.
#pragma once

#include "ai/Driver.AI.h"

namespace Driver::Anthropic {

// The "text" of the first element of "content" when that is an object with a string "text",
// whatever its type; false otherwise, even when a later element has text.
bool ExtractAnswer(const rapidjson::Value& AReply, std::string& AAnswer);

} // namespace Driver::Anthropic
