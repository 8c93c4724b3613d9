// The AI drivers' settings file: "[Section]" headers and "key=value" lines, read once.
#include "ai/Driver.AI.IniFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace Driver::AI {

namespace {

// Turns the text of a settings file into one flat map from section and key to value, and looks
// values up in it. Loading reads the whole file and hands it to the parser; storing and reading
// build the map key with the same helper, which is what makes them agree on case.
std::string Trim(const std::string& AText) {
    const char* blanks = " \t\r\n";
    const size_t first = AText.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return AText.substr(first, AText.find_last_not_of(blanks) - first + 1);
}

std::string Lower(std::string AText) {
    for (char& c : AText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return AText;
}

std::string Name(const std::string& ASection, const std::string& AKey) {
    // Lines are split at the newline, so no parsed name contains it and two different pairs cannot
    // share a map key.
    return Lower(ASection) + '\n' + Lower(AKey);
}

} // namespace

TIniFile TIniFile::Load(const std::string& AFileName) {
    std::ifstream file(AFileName, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

TIniFile TIniFile::Parse(const std::string& AText) {
    TIniFile ini;
    std::string text = AText;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::istringstream lines(text);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const size_t end = line.find(']');
            // Text after "]" is ignored, and without a "]" the rest of the line is the name.
            section = Trim(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
            continue;
        }
        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        ini.fValues.emplace(Name(section, Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)));
    }
    return ini;
}

std::string TIniFile::ReadString(const std::string& ASection, const std::string& AKey,
                                 const std::string& ADefault) const {
    const auto found = fValues.find(Name(ASection, AKey));
    return found == fValues.end() ? ADefault : found->second;
}

} // namespace Driver::AI
