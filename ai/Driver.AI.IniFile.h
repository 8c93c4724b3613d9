// The AI drivers' settings file: "[Section]" headers and "key=value" lines, read once. Section and
// key names compare without regard to ASCII case, as the ini files of the other programs do; lines
// starting with ";" or "#" are comments. The drivers link nothing of the foundation, so they carry
// this small reader of their own.
#pragma once

#include <map>
#include <string>

namespace Driver::AI {

class TIniFile {
public:
    // A file that is missing or cannot be read gives no values.
    static TIniFile Load(const std::string& AFileName);
    static TIniFile Parse(const std::string& AText);

    // The value of the key in the section, or ADefault when either is missing.
    std::string ReadString(const std::string& ASection, const std::string& AKey,
                           const std::string& ADefault) const;

private:
    // "section\nkey" in lower case -> value; a repeated key keeps its first value.
    std::map<std::string, std::string> fValues;
};

} // namespace Driver::AI
