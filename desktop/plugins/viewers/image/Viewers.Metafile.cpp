// Windows metafiles as SVG documents that Qt SVG draws: WMF (placeable or not) through libwmf's SVG
// device, EMF (with its EMF+ records) through libemf2svg.
#include "desktop/plugins/viewers/image/Viewers.Metafile.h"

#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

constexpr quint32 SPlaceableKey = 0x9AC6CDD7;
constexpr quint32 SEmfSignature = 0x464D4520;
constexpr int SPlaceableSize = 22;
constexpr int SPointsAnInch = 72;
constexpr double SPixelsAnInch = 96;

quint16 Word(const QByteArray& AContent, int AAt) {
    return qFromLittleEndian<quint16>(AContent.constData() + AAt);
}
qint16 SignedWord(const QByteArray& AContent, int AAt) {
    return qFromLittleEndian<qint16>(AContent.constData() + AAt);
}
quint32 DWord(const QByteArray& AContent, int AAt) {
    return qFromLittleEndian<quint32>(AContent.constData() + AAt);
}

// The header of a WMF without the placeable header: a type of 1 (memory) or 2 (disk), its size
// of 9 words and a version of 1 or 3.
bool IsWmfHeader(const QByteArray& AContent, int AAt) {
    if (AContent.size() < AAt + 18) return false;
    const quint16 type = Word(AContent, AAt);
    const quint16 version = Word(AContent, AAt + 4);
    return (type == 1 || type == 2) && Word(AContent, AAt + 2) == 9 && (version == 0x100 || version == 0x300);
}

struct TWmfApi {
    wmfAPI* Api = nullptr;
    ~TWmfApi() {
        if (Api) wmf_api_destroy(Api);
    }
};

std::optional<QByteArray> WmfToSvg(const QByteArray& AContent) {
    TWmfApi wmf;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    // No messages on the program's standard error.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&wmf.Api, flags, &options) != wmf_E_None) return std::nullopt;
    // libwmf reads but does not keep the bytes beyond the call to play them.
    QByteArray bytes = AContent;
    if (wmf_mem_open(wmf.Api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) != wmf_E_None)
        return std::nullopt;
    wmfD_Rect bounds;
    if (wmf_scan(wmf.Api, 0, &bounds) != wmf_E_None) return std::nullopt;
    // A placeable file's frame is its picture (in points), not only what is drawn in it.
    if (DWord(AContent, 0) == SPlaceableKey) {
        const double inch = Word(AContent, 14) > 0 ? Word(AContent, 14) : 1440;
        bounds.TL.x = float(SignedWord(AContent, 6) * SPointsAnInch / inch);
        bounds.TL.y = float(SignedWord(AContent, 8) * SPointsAnInch / inch);
        bounds.BR.x = float(SignedWord(AContent, 10) * SPointsAnInch / inch);
        bounds.BR.y = float(SignedWord(AContent, 12) * SPointsAnInch / inch);
    }
    if (!(bounds.BR.x > bounds.TL.x) || !(bounds.BR.y > bounds.TL.y)) return std::nullopt;
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_display_size(wmf.Api, &width, &height, SPixelsAnInch, SPixelsAnInch) != wmf_E_None) return std::nullopt;
    if (width == 0 || height == 0) {
        width = unsigned(std::lround(double(bounds.BR.x - bounds.TL.x) * SPixelsAnInch / SPointsAnInch));
        height = unsigned(std::lround(double(bounds.BR.y - bounds.TL.y) * SPixelsAnInch / SPointsAnInch));
    }
    wmf_svg_t* svg = WMF_SVG_GetData(wmf.Api);
    svg->out = wmf_stream_create(wmf.Api, nullptr);
    char description[] = "";
    svg->Description = description;
    svg->bbox = bounds;
    svg->width = width;
    svg->height = height;
    const wmf_error_t played = wmf_play(wmf.Api, 0, &bounds);
    char* buffer = nullptr;
    unsigned long length = 0;
    // The buffer belongs to the API and goes with it.
    wmf_stream_destroy(wmf.Api, svg->out, &buffer, &length);
    if (played != wmf_E_None || !buffer || length == 0) return std::nullopt;
    return QByteArray(buffer, qsizetype(length));
}

std::optional<QByteArray> EmfToSvg(const QByteArray& AContent) {
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    char prefix[] = "";
    options.nameSpace = prefix;
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    size_t length = 0;
    QByteArray bytes = AContent;
    const int done = emf2svg(bytes.data(), size_t(bytes.size()), &out, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    if (done == 0 || !out || length == 0) return std::nullopt;
    return QByteArray(out, qsizetype(length));
}

} // namespace

TMetafileKind MetafileKindOf(const QByteArray& AContent) {
    if (AContent.size() >= 44 && DWord(AContent, 0) == 1 && DWord(AContent, 40) == SEmfSignature)
        return TMetafileKind::Emf;
    if (AContent.size() >= SPlaceableSize && DWord(AContent, 0) == SPlaceableKey && IsWmfHeader(AContent, SPlaceableSize))
        return TMetafileKind::Wmf;
    if (IsWmfHeader(AContent, 0)) return TMetafileKind::Wmf;
    return TMetafileKind::None;
}

std::optional<QByteArray> MetafileToSvg(const QByteArray& AContent) {
    switch (MetafileKindOf(AContent)) {
    case TMetafileKind::Wmf: return WmfToSvg(AContent);
    case TMetafileKind::Emf: return EmfToSvg(AContent);
    case TMetafileKind::None: break;
    }
    return std::nullopt;
}
