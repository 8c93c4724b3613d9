// The OpenAI chat driver quorvane.openai: one prompt to "/v1/responses" with the key as a bearer
// token; its settings in "quorvane.openai.ini", section "OpenAI", beside the library.
#pragma once

#include "ai/Driver.AI.h"

namespace Driver::OpenAI {

// The texts of every "output_text" part of every "message" item of "output", joined by CR LF;
// false when there is none or all are empty.
bool ExtractAnswer(const rapidjson::Value& AReply, std::string& AAnswer);

} // namespace Driver::OpenAI
