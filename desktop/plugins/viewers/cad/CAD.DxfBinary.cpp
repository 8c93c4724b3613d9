// Binary DXF: the group codes and values of a binary drawing written out as the ASCII DXF text that
// the DXF reader takes, so that both forms of a drawing go through one reader.
#include "desktop/plugins/viewers/cad/CAD.DxfBinary.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class TValueKind { Text, Real, Int16, Int32, Int64, Bool, Chunk };

// The kind of value a group code carries in a binary file.
TValueKind KindOf(int ACode) {
    const auto in = [ACode](int AFrom, int ATo) { return ACode >= AFrom && ACode <= ATo; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return TValueKind::Real;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return TValueKind::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || ACode == 1071) return TValueKind::Int32;
    if (in(160, 169)) return TValueKind::Int64;
    if (in(290, 299)) return TValueKind::Bool;
    if (in(310, 319) || ACode == 1004) return TValueKind::Chunk;
    return TValueKind::Text;
}

class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& AContent) : fData(AContent), fAt(SDxfBinarySentinelSize) {
        // A drawing begins with a comment (999) or its first section (0). R13 and later write
        // group codes in two bytes, R12 in one (with 255 before a two-byte code above 254): only
        // the two-byte reading gives one of those two codes there.
        if (fData.size() > fAt + 1) {
            const int first = uint8_t(fData[fAt]) | (uint8_t(fData[fAt + 1]) << 8);
            fWideCodes = first == 999 || (first == 0 && fData[fAt] == 0 && fData[fAt + 1] == 0);
        }
    }

    bool AtEnd() const { return fAt >= fData.size(); }

    bool Code(int& ACode) {
        if (fWideCodes) return Integer<uint16_t>(ACode);
        uint8_t code = 0;
        if (!Raw(code)) return false;
        if (code != 255) {
            ACode = code;
            return true;
        }
        return Integer<uint16_t>(ACode);
    }

    bool Value(int ACode, std::string& AText) {
        switch (KindOf(ACode)) {
        case TValueKind::Text: return Text(AText);
        case TValueKind::Real: {
            double value = 0;
            if (!Raw(value)) return false;
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", value);
            AText = text;
            return true;
        }
        case TValueKind::Int16: return Number<int16_t>(AText);
        case TValueKind::Int32: return Number<int32_t>(AText);
        case TValueKind::Int64: return Number<int64_t>(AText);
        case TValueKind::Bool: return Number<uint8_t>(AText);
        case TValueKind::Chunk: return Chunk(AText);
        }
        return false;
    }

private:
    template <typename T> bool Raw(T& AValue) {
        if (fAt + qsizetype(sizeof(T)) > fData.size()) return false;
        std::memcpy(&AValue, fData.constData() + fAt, sizeof(T));
        fAt += qsizetype(sizeof(T));
        return true;
    }
    template <typename T> bool Integer(int& AValue) {
        T value{};
        if (!Raw(value)) return false;
        AValue = int(value);
        return true;
    }
    template <typename T> bool Number(std::string& AText) {
        T value{};
        if (!Raw(value)) return false;
        AText = std::to_string(value);
        return true;
    }
    bool Text(std::string& AText) {
        const qsizetype end = fData.indexOf('\0', fAt);
        if (end < 0) return false;
        AText.assign(fData.constData() + fAt, size_t(end - fAt));
        fAt = end + 1;
        // A line break inside a value would split it into two lines of the ASCII form.
        for (char& c : AText)
            if (c == '\n' || c == '\r') c = ' ';
        return true;
    }
    bool Chunk(std::string& AText) {
        uint8_t length = 0;
        if (!Raw(length) || fAt + length > fData.size()) return false;
        static const char digits[] = "0123456789ABCDEF";
        AText.clear();
        for (int i = 0; i < length; ++i) {
            const auto byte = uint8_t(fData[fAt + i]);
            AText += digits[byte >> 4];
            AText += digits[byte & 15];
        }
        fAt += length;
        return true;
    }

    const QByteArray& fData;
    qsizetype fAt;
    bool fWideCodes = false;
};

} // namespace

bool IsBinaryDxf(const QByteArray& AContent) {
    return AContent.size() >= SDxfBinarySentinelSize &&
           std::memcmp(AContent.constData(), SDxfBinarySentinel, SDxfBinarySentinelSize) == 0;
}

std::optional<std::string> DxfBinaryToAscii(const QByteArray& AContent) {
    if (!IsBinaryDxf(AContent)) return std::nullopt;
    TBinaryReader reader(AContent);
    std::string ascii;
    ascii.reserve(size_t(AContent.size()) * 2);
    std::string value;
    bool sections = false;
    while (!reader.AtEnd()) {
        int code = 0;
        if (!reader.Code(code) || !reader.Value(code, value)) return std::nullopt;
        if (code == 0 && value == "SECTION") sections = true;
        ascii += std::to_string(code);
        ascii += '\n';
        ascii += value;
        ascii += '\n';
        // A drawing ends with its EOF group: one without it was cut short.
        if (code == 0 && value == "EOF") return sections ? std::optional(ascii) : std::nullopt;
    }
    return std::nullopt;
}
