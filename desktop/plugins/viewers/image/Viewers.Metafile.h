// Windows metafiles as SVG documents that Qt SVG draws: WMF (placeable or not) through libwmf's
// SVG device, EMF (with its EMF+ records) through libemf2svg. GUI thread only (libwmf keeps no
// state across calls, but the viewer is the only caller).
#pragma once

#include <QByteArray>

#include <optional>

enum class TMetafileKind { None, Wmf, Emf };

// What the content's first bytes say it is.
TMetafileKind MetafileKindOf(const QByteArray& AContent);

// The SVG document of a metafile; none when the content is no metafile or cannot be read.
std::optional<QByteArray> MetafileToSvg(const QByteArray& AContent);
