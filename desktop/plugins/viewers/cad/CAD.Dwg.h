// DWG: a drawing read by the drawing helper beside the library (LibreDWG built to WebAssembly, run
// on the system's Node.js as a child process), which writes it out as the ASCII DXF that the DXF
// reader takes, so that DWG and DXF go through one reader and are drawn alike.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// The first bytes of a DWG file: "AC10" and the version's two digits ("AC1014" is R14, "AC1032"
// 2018).
inline constexpr int SDwgMagicSize = 6;
bool IsDwg(const QByteArray& AHead);

// The helper script in the folder "quorvane.viewer.cad/" beside this library.
QString DwgHelperScript();

// How long the helper may take on one drawing, in milliseconds.
inline constexpr int SDwgTimeLimit = 60000;

// The drawing as ASCII DXF; none when no Node.js or helper is there, when the helper cannot read
// the file, or when it takes longer than the time limit (it is then ended).
std::optional<std::string> DwgToDxf(const QString& APath, int ATimeLimit = SDwgTimeLimit);
