// Binary DXF: the group codes and values of a binary drawing written out as the ASCII DXF text
// that the DXF reader takes, so that both forms of a drawing go through one reader. Both
// encodings are read: two-byte group codes (R13 and later) and the one-byte codes of R12 with
// their 255 escape to a two-byte code.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>

// The sentinel that opens every binary DXF file.
inline constexpr char SDxfBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
inline constexpr int SDxfBinarySentinelSize = 22;

bool IsBinaryDxf(const QByteArray& AContent);

// The ASCII form of a binary drawing; none when the content is not one, or ends before its EOF
// group.
std::optional<std::string> DxfBinaryToAscii(const QByteArray& AContent);
