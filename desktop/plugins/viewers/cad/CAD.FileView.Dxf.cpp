// The DXF viewer of quorvane.viewer.cad.
#include "desktop/plugins/viewers/cad/CAD.FileView.Dxf.h"

#include "desktop/plugins/viewers/cad/CAD.DxfBinary.h"
#include "desktop/plugins/viewers/cad/CAD.DxfGeometry.h"
#include "desktop/plugins/viewers/cad/CAD.Dwg.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace {

// Zoom, zoom in, zoom out, fit to window and rotation.
constexpr uint32_t SOperations = 1 | 2 | 4 | 32 | 256;
// Zoom is in percent, so one step in from 100 gives 110.
constexpr double SZoomStep = 10;
// Pixels left free on each side when the drawing is fitted to the window.
constexpr double SFitMargin = 10;
// Degrees of arc per drawn segment.
constexpr double SArcStep = 5;
// Blocks inserted into blocks deeper than this are left out (a block may name itself).
constexpr int SMaxInsertDepth = 16;
// Colour numbers that stand for no colour: 0 takes over the colour of the insert around the item,
// 256 that of its layer. ColourOf resolves both.
constexpr int SByBlock = 0;
constexpr int SByLayer = 256;
// Line weights that are not a width of their own.
constexpr int SWeightByLayer = -1;
constexpr int SWeightByBlock = -2;
// A pattern hatch is drawn as the lines of the standard pattern, 45 degrees an eighth of an inch
// apart at the scale 1; a dimension's arrows and text are this high at the scale 1.
constexpr double SHatchAngle = 45;
constexpr double SHatchSpacing = 3.175;
constexpr double SDimensionSize = 2.5;
// A dash pattern finer than this many pixels is drawn as a solid line.
constexpr double SFinestPattern = 3;

double Radians(double ADegrees) {
    return ADegrees * std::numbers::pi / 180;
}

// The points of an arc from one angle to the next, counter-clockwise, the first one left out.
void ArcTo(QPainterPath& APath, const QPointF& ACentre, double ARadius, double AFrom, double ATo) {
    while (ATo <= AFrom) ATo += 360;
    // An arc from 350 to 10 has become 350 to 370 by now and takes 4 steps; equal angles have
    // become a full circle of 72.
    const int steps = std::max(2, int(std::ceil((ATo - AFrom) / SArcStep)));
    for (int i = 1; i <= steps; ++i) {
        const double angle = Radians(AFrom + (ATo - AFrom) * i / steps);
        APath.lineTo(ACentre + QPointF(ARadius * std::cos(angle), ARadius * std::sin(angle)));
    }
}

// The segment to the next vertex, bent by the bulge (the tangent of a quarter of its angle;
// positive bends counter-clockwise).
void SegmentTo(QPainterPath& APath, const QPointF& AFrom, const QPointF& ATo, double ABulge) {
    // A bulge of almost 0 would make the radius below divide by almost 0, and equal points have no
    // chord to bend, so both are drawn straight.
    if (std::abs(ABulge) < 1e-9 || AFrom == ATo) {
        APath.lineTo(ATo);
        return;
    }
    const double sweep = 4 * std::atan(ABulge);
    const QPointF chord = ATo - AFrom;
    const double length = std::hypot(chord.x(), chord.y());
    // A bulge of 1 from (0, 0) to (2, 0) sweeps 180 degrees: the radius is 1, the offset 0 and the
    // centre (1, 0), and the arc passes through (1, -1). Beyond half a circle the cosine turns
    // negative and moves the centre to the chord's other side.
    const double radius = length / (2 * std::sin(std::abs(sweep) / 2));
    // The centre lies off the chord's middle, on its left for a counter-clockwise arc.
    const double offset = radius * std::cos(std::abs(sweep) / 2) * (sweep > 0 ? 1 : -1);
    const QPointF middle = (AFrom + ATo) / 2;
    const QPointF left(-chord.y() / length, chord.x() / length);
    const QPointF centre = middle + left * offset;
    const double start = std::atan2(AFrom.y() - centre.y(), AFrom.x() - centre.x());
    const int steps = std::max(2, int(std::ceil(std::abs(sweep) * 180 / std::numbers::pi / SArcStep)));
    for (int i = 1; i < steps; ++i) {
        const double angle = start + sweep * i / steps;
        APath.lineTo(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    // The end is the given point rather than a computed one, so rounding leaves no gap before the
    // next segment.
    APath.lineTo(ATo);
}

// Bytes that are not valid UTF-8 decode to the replacement character; the text is then read again
// as Latin-1, where every byte is a character.
QString TextOf(const std::string& AText) {
    const QByteArray bytes = QByteArray::fromStdString(AText);
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
    return text;
}

// A text's special characters: "%%c" the diameter sign, "%%d" degrees, "%%p" plus-minus, "%%%"
// the percent sign, "%%nnn" the character of that code; "%%u" and "%%o" (underline and overline
// toggles) are left out.
QString WithSpecialCharacters(const QString& AText) {
    QString text;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        // A "%%" at the very end has no code after it and is copied as it stands.
        if (AText.mid(i, 2) != u"%%" || i + 2 >= AText.size()) {
            text += AText[i];
            continue;
        }
        const QChar code = AText[i + 2].toLower();
        i += 2;
        if (code == u'c')
            text += QChar(0x00D8);
        else if (code == u'd')
            text += QChar(0x00B0);
        else if (code == u'p')
            text += QChar(0x00B1);
        else if (code == u'%')
            text += u'%';
        else if (code.isDigit() && i + 2 < AText.size() && AText.mid(i, 3).toInt() > 0) {
            // Here i is at the first of three digits: "%%065" gives "A". Anything that does not
            // read as a number above 0 falls through and is kept as written.
            text += QChar(AText.mid(i, 3).toInt());
            i += 2;
        } else if (code != u'u' && code != u'o')
            text += QStringLiteral("%%") + AText[i];
    }
    return text;
}

// An MTEXT's text without its formatting: paragraphs ("\P") on lines of their own, non-breaking
// spaces as spaces, stacked fractions as "a/b", "\U+xxxx" as its character; font, colour,
// height, width, tracking, oblique, alignment and the toggles of underline, overline and
// strike-through, and the braces that group them, left out.
QString PlainMText(const QString& AText) {
    QString text;
    const qsizetype size = AText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = AText[i];
        // A brace met here only groups. One written after a backslash does not come this way,
        // since the backslash takes it along below.
        if (c == u'{' || c == u'}') continue;
        if (c != u'\\' || i + 1 >= size) {
            text += c;
            continue;
        }
        const QChar code = AText[++i];
        if (code == u'P' || code == u'X') {
            text += u'\n';
        } else if (code == u'~') {
            text += u' ';
        } else if (QStringLiteral("LlOoKk").contains(code)) {
            // Underline, overline and strike-through go on or off.
        } else if (code == u'U' && AText.mid(i + 1, 1) == u"+" && i + 5 < size) {
            // Four hexadecimal digits are needed, as in "\U+00B0". If they do not read as a
            // number, i stays where it is, and just the "\U" is lost while the rest follows as
            // text.
            bool ok = false;
            const uint unicode = AText.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                text += QChar(char16_t(unicode));
                i += 5;
            }
        } else if (code == u'S' || QStringLiteral("ACcFfHQTWp").contains(code)) {
            // Codes with an argument up to ";"; a stack's argument is its fraction.
            const qsizetype end = AText.indexOf(u';', i + 1);
            // An argument without its ";" runs to the end of the text, which also ends the loop.
            const qsizetype last = end < 0 ? size : end;
            if (code == u'S') {
                QString stack = AText.mid(i + 1, last - i - 1);
                // "\S1^2;" and "\S1#2;" both come out as 1/2.
                stack.replace(u'^', u'/').replace(u'#', u'/');
                text += stack;
            }
            i = last;
        } else {
            // A backslash, "{" or "}" after a backslash stands for itself, as does anything unknown.
            text += code;
        }
    }
    return text;
}

// What the file holds before blocks are resolved.
struct TItem {
    // An item is a path, a text or an insert. Emit tests Text first, then Block, and takes Path
    // when neither is set.
    QPainterPath Path;
    std::optional<TDxfDrawing::TText> Text;
    QString Layer;
    int Colour = SByLayer;
    // Red, green and blue in one number, or -1 for none. It goes before Colour, except where
    // Colour says by block or by layer.
    int Colour24 = -1;
    // Upper case; "BYLAYER", "BYBLOCK" or a line type of the drawing.
    QString Linetype = QStringLiteral("BYLAYER");
    double LinetypeScale = 1;
    // Hundredths of a millimetre, or one of the line weights that are no width.
    int Weight = SWeightByLayer;
    bool Fill = false;
    // An insert: the block, where and how, with its array of copies.
    QString Block;
    QPointF At;
    double ScaleX = 1;
    double ScaleY = 1;
    double Angle = 0;
    int Columns = 1;
    int Rows = 1;
    double ColumnSpacing = 0;
    double RowSpacing = 0;
};

struct TLayer {
    int Colour = 7;
    int Colour24 = -1;
    bool Hidden = false;
    QString Linetype;
    // ShapeOf takes over just weights above 0, so -3 leaves the width at 0 and the line is drawn
    // one pixel wide.
    int Weight = -3;
};

// What an insert hands down to the items of its block that draw "by block".
struct TInherited {
    // Left at its defaults for the items of the model itself: "by block" outside a block means no
    // colour of its own, no line type and no width.
    QColor Colour;
    QString Linetype;
    int Weight = -3;
};

struct TBlock {
    // The point of the block that lands on the insert's At. The items stay unresolved, as their
    // "by block" values differ from one insert to the next.
    QPointF Base;
    std::vector<TItem> Items;
};

// Collects what DL_Dxf hands over and resolves nothing until Resolve, when layers, line types and
// blocks are known whatever their order in the file. Polylines, splines and hatches arrive over
// several calls, so each is kept open in an optional until FinishPending puts it away; a callback
// that starts an entity must therefore call FinishPending first.
class TReader : public DL_CreationAdapter {
public:
    void addLayer(const DL_LayerData& AData) override {
        TLayer layer;
        layer.Colour = attributes.getColor();
        layer.Colour24 = attributes.getColor24();
        // A negative colour is a layer switched off; flag 1 a frozen one.
        layer.Hidden = AData.off || layer.Colour < 0 || (AData.flags & 1) != 0;
        // The sign has done its work for Hidden just above; what is left is the colour number.
        layer.Colour = std::abs(layer.Colour);
        layer.Linetype = TextOf(attributes.getLinetype()).toUpper();
        layer.Weight = attributes.getWidth();
        Layers.insert(TextOf(AData.name), layer);
    }
    // The reader hands a line type's dashes over before the line type; those that come after
    // it, up to its count, are its own too.
    void addLinetype(const DL_LinetypeData& AData) override {
        // Line type names are kept in upper case here, in NewItem and in addLayer, so they match
        // however the file spells them.
        fLinetype = TextOf(AData.name).toUpper();
        std::vector<double>& dashes = Linetypes[fLinetype];
        dashes = std::move(fDashes);
        fDashes.clear();
        // With 4 dashes announced and 1 already waiting, the next 3 go straight to this line type;
        // later ones wait in fDashes for the line type after it.
        fDashesToCome = std::max(0, AData.numberOfDashes - int(dashes.size()));
    }
    void addLinetypeDash(double ALength) override {
        if (fDashesToCome > 0) {
            Linetypes[fLinetype].push_back(ALength);
            --fDashesToCome;
        } else {
            fDashes.push_back(ALength);
        }
    }
    void setVariableDouble(const std::string& AKey, double AValue, int) override {
        // A scale of 0 or below is passed over, as it would shrink the dashes of the whole drawing
        // to nothing.
        if (AKey == "$LTSCALE" && AValue > 0) fLinetypeScale = AValue;
    }
    void addBlock(const DL_BlockData& AData) override {
        // An entity still open belongs to what came before this block. Add goes by fBlock at the
        // time of the call, so it must be put away before fBlock changes.
        FinishPending();
        fBlock = TextOf(AData.name);
        Blocks[*fBlock].Base = QPointF(AData.bpx, AData.bpy);
    }
    void endBlock() override {
        // Must come before the reset, or a polyline that ends the block would land in the model.
        FinishPending();
        fBlock.reset();
    }
    void addLine(const DL_LineData& AData) override {
        FinishPending();
        TItem item = NewItem();
        item.Path.moveTo(AData.x1, AData.y1);
        item.Path.lineTo(AData.x2, AData.y2);
        Add(std::move(item));
    }
    void addArc(const DL_ArcData& AData) override {
        FinishPending();
        TItem item = NewItem();
        const QPointF centre(AData.cx, AData.cy);
        const double start = Radians(AData.angle1);
        item.Path.moveTo(centre + QPointF(AData.radius * std::cos(start), AData.radius * std::sin(start)));
        ArcTo(item.Path, centre, AData.radius, AData.angle1, AData.angle2);
        Add(std::move(item));
    }
    void addCircle(const DL_CircleData& AData) override {
        FinishPending();
        TItem item = NewItem();
        item.Path.addEllipse(QPointF(AData.cx, AData.cy), AData.radius, AData.radius);
        Add(std::move(item));
    }
    void addEllipse(const DL_EllipseData& AData) override {
        FinishPending();
        TItem item = NewItem();
        const QPointF centre(AData.cx, AData.cy);
        const QPointF major(AData.mx, AData.my);
        // The major axis turned left by 90 degrees and shortened by the ratio: (4, 0) at a ratio
        // of 0.5 gives (0, 2). The angles are parameters along the ellipse, in radians.
        const QPointF minor(-AData.my * AData.ratio, AData.mx * AData.ratio);
        double to = AData.angle2;
        while (to <= AData.angle1) to += 2 * std::numbers::pi;
        const int steps = std::max(4, int(std::ceil((to - AData.angle1) * 180 / std::numbers::pi / SArcStep)));
        for (int i = 0; i <= steps; ++i) {
            const double t = AData.angle1 + (to - AData.angle1) * i / steps;
            const QPointF point = centre + major * std::cos(t) + minor * std::sin(t);
            if (i == 0)
                item.Path.moveTo(point);
            else
                item.Path.lineTo(point);
        }
        Add(std::move(item));
    }
    void addPolyline(const DL_PolylineData& AData) override {
        FinishPending();
        // The attributes are taken now, because by the time FinishPolyline runs they may already
        // be those of the next entity.
        fPolyline = NewItem();
        fClosed = (AData.flags & 1) != 0;
        fVertices.clear();
    }
    void addVertex(const DL_VertexData& AData) override {
        // Vertices that arrive with no polyline open are dropped.
        if (fPolyline) fVertices.push_back({QPointF(AData.x, AData.y), AData.bulge});
    }
    // Whichever of these three calls comes first closes the open entity. The others then find
    // nothing open and do nothing.
    void endSequence() override { FinishPending(); }
    void endEntity() override { FinishPending(); }
    void endSection() override { FinishPending(); }
    void addText(const DL_TextData& AData) override {
        FinishPending();
        // Left on the baseline at the insertion point, or placed by the alignment point; text
        // aligned or fitted between the two points is centred between them.
        TDxfDrawing::TText text{QPointF(AData.ipx, AData.ipy), AData.height, AData.angle * 180 / std::numbers::pi,
                                WithSpecialCharacters(TextOf(AData.text)), QColor()};
        const int horizontal = AData.hJustification;
        const int vertical = std::clamp(AData.vJustification, 0, 3);
        if (horizontal != 0 || vertical != 0) {
            // Any justification other than left on the baseline makes the second point the anchor.
            // The casts below need TVAlign and THAlign to keep the DXF numbering.
            text.At = QPointF(AData.apx, AData.apy);
            text.VAlign = TDxfDrawing::TVAlign(vertical);
            if (horizontal == 1 || horizontal == 2) text.HAlign = TDxfDrawing::THAlign(horizontal);
            // Middle is a horizontal code that centres the text in both directions, so it replaces
            // the vertical alignment set above.
            if (horizontal == 4) {
                text.HAlign = TDxfDrawing::haCentre;
                text.VAlign = TDxfDrawing::vaMiddle;
            }
            if (horizontal == 3 || horizontal == 5) {
                text.At = (QPointF(AData.ipx, AData.ipy) + text.At) / 2;
                text.HAlign = TDxfDrawing::haCentre;
            }
        }
        AddText(std::move(text));
    }
    void addMText(const DL_MTextData& AData) override {
        FinishPending();
        // The formatting has to go first. In the other order "%%092" or "%%123" would turn into a
        // backslash or a brace, which PlainMText would then take for formatting.
        const QString lines = WithSpecialCharacters(PlainMText(TextOf(AData.text)));
        TDxfDrawing::TText text{QPointF(AData.ipx, AData.ipy), AData.height, AData.angle * 180 / std::numbers::pi,
                                lines, QColor()};
        // Attachment 1 to 9: top, middle and bottom rows of left, centre and right.
        const int attachment = std::clamp(AData.attachmentPoint, 1, 9) - 1;
        // Attachment 6 is 5 here: 5 % 3 gives right and 5 / 3 gives the middle row.
        text.HAlign = TDxfDrawing::THAlign(attachment % 3);
        text.VAlign = std::array{TDxfDrawing::vaTop, TDxfDrawing::vaMiddle, TDxfDrawing::vaBottom}[attachment / 3];
        if (AData.lineSpacingFactor > 0) text.LineSpacing *= AData.lineSpacingFactor;
        AddText(std::move(text));
    }
    void addSpline(const DL_SplineData& AData) override {
        FinishPending();
        // Points, weights and knots follow in calls of their own, so the lists are emptied here
        // and the curve is worked out in FinishSpline.
        fSpline = NewItem();
        fSplineDegree = int(AData.degree);
        fSplineClosed = (AData.flags & 1) != 0;
        fControl.clear();
        fWeights.clear();
        fKnots.clear();
        fFit.clear();
    }
    void addControlPoint(const DL_ControlPointData& AData) override {
        fControl.emplace_back(AData.x, AData.y);
        // One weight for every control point keeps the two lists the same length, without which
        // DxfSplinePath leaves the weights out.
        fWeights.push_back(AData.w);
    }
    void addFitPoint(const DL_FitPointData& AData) override { fFit.emplace_back(AData.x, AData.y); }
    void addKnot(const DL_KnotData& AData) override { fKnots.push_back(AData.k); }
    void addHatch(const DL_HatchData& AData) override {
        FinishPending();
        fHatch = NewItem();
        fHatchSolid = AData.solid || QString::fromStdString(AData.pattern).compare(u"SOLID", Qt::CaseInsensitive) == 0;
        fHatchAngle = AData.angle;
        // A scale that is not positive counts as 1, so the spacing passed to DxfHatchLines stays
        // above 0.
        fHatchScale = AData.scale > 0 ? AData.scale : 1;
        fHatchOrigin = QPointF(AData.originX, AData.originY);
    }
    void addHatchLoop(const DL_HatchLoopData&) override {
        // A new loop closes the one before it, and FinishHatch closes the last. With fLoopStarted
        // cleared, the next edge moves to its start instead of drawing a line across from the old
        // loop.
        if (fHatch) fHatch->Path.closeSubpath();
        fLoopStarted = false;
    }
    void addHatchEdge(const DL_HatchEdgeData& AData) override {
        if (fHatch) AddEdge(fHatch->Path, AData);
    }
    void addDimLinear(const DL_DimensionData& AData, const DL_DimLinearData& ALinear) override {
        AddDimension(AData, DxfLinearDimension(QPointF(ALinear.dpx1, ALinear.dpy1), QPointF(ALinear.dpx2, ALinear.dpy2),
                                               QPointF(AData.dpx, AData.dpy), ALinear.angle, false,
                                               DimensionSize(AData)),
                     QString());
    }
    void addDimAlign(const DL_DimensionData& AData, const DL_DimAlignedData& AAligned) override {
        AddDimension(AData, DxfLinearDimension(QPointF(AAligned.epx1, AAligned.epy1), QPointF(AAligned.epx2, AAligned.epy2),
                                               QPointF(AData.dpx, AData.dpy), 0, true, DimensionSize(AData)),
                     QString());
    }
    void addDimRadial(const DL_DimensionData& AData, const DL_DimRadialData& ARadial) override {
        // The definition point is the centre here; in addDimDiametric it is the other end of the
        // diameter, which gets an arrow too.
        AddDimension(AData, DxfRadialDimension(QPointF(AData.dpx, AData.dpy), QPointF(ARadial.dpx, ARadial.dpy), false,
                                               DimensionSize(AData)),
                     QStringLiteral("R"));
    }
    void addDimDiametric(const DL_DimensionData& AData, const DL_DimDiametricData& ADiametric) override {
        AddDimension(AData, DxfRadialDimension(QPointF(AData.dpx, AData.dpy), QPointF(ADiametric.dpx, ADiametric.dpy),
                                               true, DimensionSize(AData)),
                     QStringLiteral("\u00D8"));
    }
    // The first line by its two points, the second from its start to the definition point, the
    // arc through the fourth point.
    void addDimAngular(const DL_DimensionData& AData, const DL_DimAngular2LData& AAngular) override {
        AddDimension(AData,
                     DxfTwoLineAngularDimension(QPointF(AAngular.dpx1, AAngular.dpy1), QPointF(AAngular.dpx2, AAngular.dpy2),
                                                QPointF(AAngular.dpx3, AAngular.dpy3), QPointF(AData.dpx, AData.dpy),
                                                QPointF(AAngular.dpx4, AAngular.dpy4), DimensionSize(AData)),
                     QString());
    }
    // The vertex is the third point, the arc passes the definition point.
    void addDimAngular3P(const DL_DimensionData& AData, const DL_DimAngular3PData& AAngular) override {
        AddDimension(AData,
                     DxfAngularDimension(QPointF(AAngular.dpx3, AAngular.dpy3), QPointF(AAngular.dpx1, AAngular.dpy1),
                                         QPointF(AAngular.dpx2, AAngular.dpy2), QPointF(AData.dpx, AData.dpy),
                                         DimensionSize(AData)),
                     QString());
    }
    // The definition point is the origin the feature (the first point) is measured from.
    void addDimOrdinate(const DL_DimensionData& AData, const DL_DimOrdinateData& AOrdinate) override {
        AddDimension(AData,
                     DxfOrdinateDimension(QPointF(AData.dpx, AData.dpy), QPointF(AOrdinate.dpx1, AOrdinate.dpy1),
                                          QPointF(AOrdinate.dpx2, AOrdinate.dpy2), AOrdinate.xtype, DimensionSize(AData)),
                     QString());
    }
    void addInsert(const DL_InsertData& AData) override {
        FinishPending();
        TItem item = NewItem();
        // Kept as a name and looked up in Emit, so the block may come later in the file than its
        // insert.
        item.Block = TextOf(AData.name);
        item.At = QPointF(AData.ipx, AData.ipy);
        item.ScaleX = AData.sx;
        item.ScaleY = AData.sy;
        item.Angle = AData.angle;
        // A count of 0 still means one copy. The bounds also limit the two loops over the copies
        // in Emit.
        item.Columns = std::clamp(AData.cols, 1, 1000);
        item.Rows = std::clamp(AData.rows, 1, 1000);
        item.ColumnSpacing = AData.colSp;
        item.RowSpacing = AData.rowSp;
        Add(std::move(item));
    }

    TDxfDrawing Resolve() {
        // The last polyline, spline or hatch may still be open when the file ends.
        FinishPending();
        TDxfDrawing drawing;
        for (const TItem& item : Model) Emit(drawing, item, QTransform(), TInherited(), 0, 0);
        // Items on hidden layers have not reached Shapes or Texts, so they do not widen the
        // extents that the view is centred on and fitted to.
        for (const TDxfDrawing::TShape& shape : drawing.Shapes) drawing.Extents |= shape.Path.boundingRect();
        for (const TDxfDrawing::TText& text : drawing.Texts) {
            QTransform turn;
            turn.translate(text.At.x(), text.At.y());
            turn.rotate(text.Angle);
            // DxfTextBox works around an anchor at 0 with the text level, so the box is turned and
            // moved into place before it counts.
            drawing.Extents |= turn.mapRect(DxfTextBox(text));
        }
        return drawing;
    }

    QHash<QString, TLayer> Layers;
    QHash<QString, TBlock> Blocks;
    QHash<QString, std::vector<double>> Linetypes;
    std::vector<TItem> Model;

private:
    struct TVertex {
        QPointF Point;
        // Bends the segment from this vertex to the next; the last vertex's bulge is used just
        // when the polyline is closed.
        double Bulge = 0;
    };

    TItem NewItem() const {
        TItem item;
        item.Layer = TextOf(attributes.getLayer());
        item.Colour = attributes.getColor();
        item.Colour24 = attributes.getColor24();
        item.Linetype = TextOf(attributes.getLinetype()).toUpper();
        // An item that names no line type takes its layer's.
        if (item.Linetype.isEmpty()) item.Linetype = QStringLiteral("BYLAYER");
        const double scale = attributes.getLinetypeScale();
        item.LinetypeScale = scale > 0 ? scale : 1;
        item.Weight = attributes.getWidth();
        return item;
    }
    void Add(TItem AItem) {
        if (fBlock)
            Blocks[*fBlock].Items.push_back(std::move(AItem));
        else
            Model.push_back(std::move(AItem));
    }
    void AddText(TDxfDrawing::TText AText) {
        TItem item = NewItem();
        item.Text = std::move(AText);
        Add(std::move(item));
    }
    void FinishPending() {
        // At most one of the three is open at a time, since starting one puts the others away, so
        // the order of these calls does not matter.
        FinishPolyline();
        FinishSpline();
        FinishHatch();
    }
    void FinishSpline() {
        if (!fSpline) return;
        TItem item = std::move(*fSpline);
        fSpline.reset();
        // Weights of 1 everywhere are no weights.
        if (std::all_of(fWeights.begin(), fWeights.end(), [](double w) { return w == 1; })) fWeights.clear();
        item.Path = DxfSplinePath(fSplineDegree, fControl, fKnots, fWeights, fFit, fSplineClosed);
        // A spline with neither control nor fit points leaves an empty path and is dropped.
        if (!item.Path.isEmpty()) Add(std::move(item));
    }
    void FinishHatch() {
        if (!fHatch) return;
        TItem item = std::move(*fHatch);
        fHatch.reset();
        // Closes the last loop, which no further addHatchLoop has closed.
        item.Path.closeSubpath();
        if (fHatchSolid) {
            item.Fill = true;
        } else {
            // The boundary gives way to the pattern's lines and is not drawn itself. The line type
            // is set to continuous so that the layer's dashes do not break the pattern up.
            item.Path = DxfHatchLines(item.Path, SHatchAngle + fHatchAngle, SHatchSpacing * fHatchScale, fHatchOrigin);
            item.Linetype = QStringLiteral("CONTINUOUS");
        }
        if (!item.Path.isEmpty()) Add(std::move(item));
    }
    // One edge of a hatch's boundary loop, joined to the edge before it.
    void AddEdge(QPainterPath& APath, const DL_HatchEdgeData& AEdge) {
        // Brings the path to an edge's start: a move for the loop's first edge, a line where a gap
        // is left to the edge before, and nothing where the two meet exactly.
        const auto start = [&](const QPointF& APoint) {
            if (!fLoopStarted)
                APath.moveTo(APoint);
            else if (APath.currentPosition() != APoint)
                APath.lineTo(APoint);
            fLoopStarted = true;
        };
        if (!AEdge.vertices.empty()) {
            // A polyline boundary: x, y and the bulge to the next vertex.
            const auto point = [](const std::vector<double>& AVertex) {
                return AVertex.size() >= 2 ? QPointF(AVertex[0], AVertex[1]) : QPointF();
            };
            start(point(AEdge.vertices.front()));
            // The index wraps round, so the last vertex's bulge shapes the segment back to the
            // first.
            for (size_t i = 0; i < AEdge.vertices.size(); ++i) {
                const std::vector<double>& vertex = AEdge.vertices[i];
                const QPointF to = point(AEdge.vertices[(i + 1) % AEdge.vertices.size()]);
                SegmentTo(APath, point(vertex), to, vertex.size() >= 3 ? vertex[2] : 0);
            }
            return;
        }
        switch (AEdge.type) {
        case 1:
            start(QPointF(AEdge.x1, AEdge.y1));
            APath.lineTo(AEdge.x2, AEdge.y2);
            break;
        case 2:
        case 3: {
            // Arcs and elliptic arcs, their angles in radians; a clockwise one has them mirrored.
            const QPointF centre(AEdge.cx, AEdge.cy);
            // A circular arc is handled as an ellipse whose major axis is (radius, 0) and whose
            // ratio is 1.
            const QPointF major = AEdge.type == 2 ? QPointF(AEdge.radius, 0) : QPointF(AEdge.mx, AEdge.my);
            const double ratio = AEdge.type == 2 ? 1 : AEdge.ratio;
            const QPointF minor(-major.y() * ratio, major.x() * ratio);
            // A clockwise arc from 0 to 90 degrees becomes 0 to -90. The loops below then add or
            // take off whole turns until the end lies on the proper side of the start.
            const double sign = AEdge.ccw ? 1 : -1;
            const double from = sign * AEdge.angle1;
            double to = sign * AEdge.angle2;
            if (AEdge.ccw)
                while (to <= from) to += 2 * std::numbers::pi;
            else
                while (to >= from) to -= 2 * std::numbers::pi;
            const int steps = std::max(4, int(std::ceil(std::abs(to - from) * 180 / std::numbers::pi / SArcStep)));
            for (int i = 0; i <= steps; ++i) {
                const double t = from + (to - from) * i / steps;
                const QPointF point = centre + major * std::cos(t) + minor * std::sin(t);
                if (i == 0)
                    start(point);
                else
                    APath.lineTo(point);
            }
            break;
        }
        case 4: {
            // Points with fewer than two coordinates are skipped. The knots and weights then no
            // longer fit the count, and DxfSplinePath falls back to its own.
            std::vector<QPointF> control;
            for (const std::vector<double>& point : AEdge.controlPoints)
                if (point.size() >= 2) control.emplace_back(point[0], point[1]);
            std::vector<QPointF> fit;
            for (const std::vector<double>& point : AEdge.fitPoints)
                if (point.size() >= 2) fit.emplace_back(point[0], point[1]);
            const QPainterPath spline = DxfSplinePath(int(AEdge.degree), control, AEdge.knots, AEdge.weights, fit, false);
            // A spline without points has no elements, and elementAt(0) needs one.
            if (spline.elementCount() == 0) break;
            start(spline.elementAt(0));
            for (int i = 1; i < spline.elementCount(); ++i) APath.lineTo(spline.elementAt(i));
            break;
        }
        default: break;
        }
    }
    // Serves both as the length of the arrows and as the height of the text: a scale of 2 gives 5
    // units, and a scale that is not positive counts as 1.
    double DimensionSize(const DL_DimensionData& AData) const {
        return SDimensionSize * (AData.dimScale > 0 ? AData.dimScale : 1);
    }
    // A dimension's lines, its filled arrows and its text, centred on the text's middle point
    // when the dimension gives one.
    void AddDimension(const DL_DimensionData& AData, const TDxfDimensionShape& AShape, const QString& APrefix) {
        FinishPending();
        // Lines and arrows are items of their own because Fill applies to a whole item. Each takes
        // the dimension's layer, colour and line type through NewItem.
        TItem lines = NewItem();
        lines.Path = AShape.Lines;
        Add(std::move(lines));
        TItem arrows = NewItem();
        arrows.Path = AShape.Arrows;
        arrows.Fill = true;
        if (!arrows.Path.isEmpty()) Add(std::move(arrows));
        // The linear factor scales lengths, not angles.
        const double factor = AData.linearFactor > 0 && !AShape.Angle ? AData.linearFactor : 1;
        // The factor changes the number shown, not the geometry: a length of 4 at a factor of 25.4
        // reads 101.6. An angle keeps its measurement as it is.
        const QString text = DxfDimensionText(WithSpecialCharacters(PlainMText(TextOf(AData.text))),
                                              AShape.Measurement * factor, APrefix, AShape.Angle);
        // A middle point of (0, 0) is taken as not given, and so is an angle of 0 below; the place
        // and angle worked out with the shape are used instead.
        const bool placed = AData.mpx != 0 || AData.mpy != 0;
        AddDimensionLabel(AData, text, placed ? QPointF(AData.mpx, AData.mpy) : AShape.TextAt,
                          AData.angle != 0 ? AData.angle : AShape.TextAngle);
    }
    void AddDimensionLabel(const DL_DimensionData& AData, const QString& AText, const QPointF& AAt, double AAngle) {
        // Empty when the dimension's own text is a single blank; lines and arrows are then drawn
        // without a label.
        if (AText.isEmpty()) return;
        TDxfDrawing::TText text{AAt, DimensionSize(AData), AAngle, AText, QColor()};
        text.HAlign = TDxfDrawing::haCentre;
        text.VAlign = TDxfDrawing::vaMiddle;
        AddText(std::move(text));
    }
    void FinishPolyline() {
        if (!fPolyline) return;
        TItem item = std::move(*fPolyline);
        fPolyline.reset();
        if (fVertices.size() < 2) return;
        item.Path.moveTo(fVertices.front().Point);
        for (size_t i = 1; i < fVertices.size(); ++i)
            SegmentTo(item.Path, fVertices[i - 1].Point, fVertices[i].Point, fVertices[i - 1].Bulge);
        if (fClosed) {
            // closeSubpath draws a straight closing line by itself, so just a bent one has to be
            // added first.
            if (std::abs(fVertices.back().Bulge) >= 1e-9)
                SegmentTo(item.Path, fVertices.back().Point, fVertices.front().Point, fVertices.back().Bulge);
            item.Path.closeSubpath();
        }
        fVertices.clear();
        Add(std::move(item));
    }

    QColor ColourOf(const TItem& AItem, const QColor& ABlockColour, bool& AHidden) const {
        const auto layer = Layers.constFind(AItem.Layer);
        // Set whatever the colour turns out to be, as Emit tests it before anything else. A layer
        // missing from the table hides nothing.
        AHidden = layer != Layers.constEnd() && layer->Hidden;
        if (AItem.Colour == SByBlock) return ABlockColour;
        if (AItem.Colour == SByLayer || AItem.Colour < 0) {
            // An invalid colour stands for the window's text colour, which the canvas puts in when
            // it paints. A "by block" item outside any block ends up with it as well.
            if (layer == Layers.constEnd()) return QColor();
            if (layer->Colour24 >= 0) return QColor::fromRgb(QRgb(layer->Colour24));
            return DxfColour(layer->Colour);
        }
        if (AItem.Colour24 >= 0) return QColor::fromRgb(QRgb(AItem.Colour24));
        return DxfColour(AItem.Colour);
    }

    // The line type's name and the line weight an item draws with, "by layer" and "by block"
    // resolved.
    TInherited StyleOf(const TItem& AItem, const TInherited& ABlock) const {
        TInherited style;
        const auto layer = Layers.constFind(AItem.Layer);
        style.Linetype = AItem.Linetype;
        // By block is resolved before by layer. What the insert hands down has already been
        // through this method with the insert's own layer, so the item's layer counts just for the
        // item's own "BYLAYER".
        if (style.Linetype == u"BYBLOCK") style.Linetype = ABlock.Linetype;
        if (style.Linetype == u"BYLAYER") style.Linetype = layer != Layers.constEnd() ? layer->Linetype : QString();
        style.Weight = AItem.Weight;
        if (style.Weight == SWeightByBlock) style.Weight = ABlock.Weight;
        if (style.Weight == SWeightByLayer) style.Weight = layer != Layers.constEnd() ? layer->Weight : -3;
        return style;
    }

    TDxfDrawing::TShape ShapeOf(const TItem& AItem, const QTransform& APlace, const QColor& AColour,
                                const TInherited& AStyle) const {
        TDxfDrawing::TShape shape{APlace.map(AItem.Path), AColour, {}, 0, AItem.Fill};
        // Weights are in hundredths of a millimetre: 25 gives 0.25. Others leave the width at 0.
        if (AStyle.Weight > 0) shape.Width = AStyle.Weight / 100.0;
        const auto dashes = Linetypes.constFind(AStyle.Linetype);
        if (!AItem.Fill && dashes != Linetypes.constEnd() && !dashes->empty()) {
            // The pattern in the drawing's units: the item's and the drawing's scale, and the
            // insert's.
            const double scale = AItem.LinetypeScale * fLinetypeScale * std::sqrt(std::abs(APlace.determinant()));
            // The root of the determinant is the mean of both scales: an insert stretched by 2 and
            // by 8 lengthens its dashes by 4. The signs stay, as a negative length is a gap.
            for (const double dash : *dashes) shape.Dashes.push_back(dash * scale);
        }
        return shape;
    }

    void Emit(TDxfDrawing& ADrawing, const TItem& AItem, const QTransform& APlace, const TInherited& ABlock,
              double AAngle, int ADepth) const {
        bool hidden = false;
        const QColor colour = ColourOf(AItem, ABlock.Colour, hidden);
        // A hidden insert takes its whole block with it, while the items of a visible one still go
        // by their own layers.
        if (hidden) return;
        TInherited style = StyleOf(AItem, ABlock);
        if (AItem.Text) {
            TDxfDrawing::TText text = *AItem.Text;
            text.At = APlace.map(text.At);
            // Letters take the mean of both scales, as the dashes do, since a text has just one
            // height.
            text.Height *= std::sqrt(std::abs(APlace.determinant()));
            // AAngle is the sum of the angles of the inserts around this item.
            text.Angle += AAngle;
            text.Colour = colour;
            ADrawing.Texts.push_back(std::move(text));
            return;
        }
        if (AItem.Block.isEmpty()) {
            ADrawing.Shapes.push_back(ShapeOf(AItem, APlace, colour, style));
            return;
        }
        // The insert's own resolved colour, line type and weight are what "by block" means to the
        // items inside.
        style.Colour = colour;
        const auto block = Blocks.constFind(AItem.Block);
        // An insert of an unknown block draws nothing, and the depth ends the recursion of a block
        // that contains itself.
        if (block == Blocks.constEnd() || ADepth >= SMaxInsertDepth) return;
        for (int row = 0; row < AItem.Rows; ++row)
            for (int column = 0; column < AItem.Columns; ++column) {
                // A point passes through these steps from the last to the first, so the spacings
                // turn with the insert but are not scaled by it. With base (1, 0), scale 2 and At
                // (10, 0), the point (2, 0) goes to (1, 0), (2, 0) and then (12, 0).
                QTransform place;
                place.translate(AItem.At.x(), AItem.At.y());
                place.rotate(AItem.Angle);
                place.translate(column * AItem.ColumnSpacing, row * AItem.RowSpacing);
                place.scale(AItem.ScaleX, AItem.ScaleY);
                place.translate(-block->Base.x(), -block->Base.y());
                // place * APlace applies this insert first and the ones around it after; the other
                // way round, nested blocks would land in the wrong place.
                for (const TItem& inner : block->Items)
                    Emit(ADrawing, inner, place * APlace, style, AAngle + AItem.Angle, ADepth + 1);
            }
    }

    // Set between addBlock and endBlock, while entities belong to the block of this name;
    // otherwise they go to Model.
    std::optional<QString> fBlock;
    std::optional<TItem> fPolyline;
    bool fClosed = false;
    std::vector<TVertex> fVertices;
    QString fLinetype;
    // Dashes that have arrived before their line type; addLinetype takes them over and empties the
    // list.
    std::vector<double> fDashes;
    int fDashesToCome = 0;
    double fLinetypeScale = 1;
    std::optional<TItem> fSpline;
    int fSplineDegree = 3;
    bool fSplineClosed = false;
    std::vector<QPointF> fControl;
    std::vector<double> fWeights;
    std::vector<double> fKnots;
    std::vector<QPointF> fFit;
    std::optional<TItem> fHatch;
    bool fHatchSolid = false;
    double fHatchAngle = 0;
    double fHatchScale = 1;
    QPointF fHatchOrigin;
    bool fLoopStarted = false;
};

// An ASCII DXF file begins with its first section, after comments (group 999) if any.
bool LooksLikeDxf(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Such a file is made of pairs of lines, a group code and its value. The limits on pairs and
    // on line lengths keep the reading short for a file that has no line ends.
    for (int pairs = 0; pairs < 64; ++pairs) {
        const QByteArray code = file.readLine(64).trimmed();
        const QByteArray value = file.readLine(4096).trimmed();
        if (code == "999") continue;
        return code == "0" && value == "SECTION";
    }
    return false;
}

} // namespace

QColor DxfColour(int AIndex) {
    static const QColor first[] = {QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),
                                   QColor(0, 255, 255), QColor(0, 0, 255),   QColor(255, 0, 255),
                                   QColor(),            QColor(128, 128, 128), QColor(192, 192, 192)};
    static const int greys[] = {51, 91, 132, 173, 214, 255};
    // 7 has no colour of its own and comes back invalid, like the numbers outside 1 to 255, so it
    // is drawn in the window's text colour.
    if (AIndex >= 1 && AIndex <= 9) return first[AIndex - 1];
    if (AIndex >= 250 && AIndex <= 255) return QColor(greys[AIndex - 250], greys[AIndex - 250], greys[AIndex - 250]);
    if (AIndex < 10 || AIndex > 249) return QColor();
    // Ten shades of each of 24 hues: pairs of falling brightness, the odd one of each pair paler.
    static const double values[] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15};
    // The tens give the hue in steps of 15 degrees and the last digit the shade: 52 is hue 60 at
    // full saturation and a brightness of 0.65, a dark yellow.
    const int hue = (AIndex / 10 - 1) * 15;
    const int shade = AIndex % 10;
    return QColor::fromHsvF(float(hue / 360.0), shade % 2 == 0 ? 1.0F : 0.5F, float(values[shade]));
}

QTransform DxfViewTransform(const QSizeF& AArea, const QRectF& AExtents, double AZoom, double ARotation) {
    const double scale = AZoom / 100;
    QTransform view;
    // A point passes through these steps from the last to the first: the centre of the extents
    // goes to 0, the scale turns y over because the widget counts it downwards, then come the
    // rotation and the move to the middle. At a zoom of 100 one unit is one pixel, and a positive
    // rotation turns counter-clockwise on the screen.
    view.translate(AArea.width() / 2, AArea.height() / 2);
    view.rotate(-ARotation);
    view.scale(scale, -scale);
    view.translate(-AExtents.center().x(), -AExtents.center().y());
    return view;
}

double DxfFitZoom(const QSizeF& AArea, const QRectF& AExtents, double ARotation) {
    QTransform turn;
    turn.rotate(-ARotation);
    // The box around the turned extents is what has to fit: 100 by 50 turned by 90 degrees needs
    // 50 by 100.
    const QRectF turned = turn.mapRect(AExtents);
    const double width = AArea.width() - 2 * SFitMargin;
    const double height = AArea.height() - 2 * SFitMargin;
    if (width <= 0 || height <= 0) return 100;
    if (turned.width() <= 0 && turned.height() <= 0) return 100;
    // The tighter direction decides: extents of 100 by 100 in an area of 420 by 220 leave 400 and
    // 200 pixels, so the zoom is 200. A level line has no height and is fitted by its width alone.
    double scale = std::numeric_limits<double>::max();
    if (turned.width() > 0) scale = std::min(scale, width / turned.width());
    if (turned.height() > 0) scale = std::min(scale, height / turned.height());
    return scale * 100;
}

std::optional<TDxfDrawing> TDxfDrawing::Read(const QString& APath) {
    TReader reader;
    DL_Dxf dxf;
    if (LooksLikeDxf(APath)) {
        if (!dxf.in(QFile::encodeName(APath).toStdString(), &reader)) return std::nullopt;
        return reader.Resolve();
    }
    // A binary drawing goes through the same reader in its ASCII form, a DWG drawing as the DXF
    // the drawing helper writes of it.
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // peek leaves the file at its start, so readAll below still gets the sentinel along with the
    // rest.
    const QByteArray head = file.peek(SDxfBinarySentinelSize);
    std::optional<std::string> ascii;
    if (IsBinaryDxf(head))
        ascii = DxfBinaryToAscii(file.readAll());
    else if (IsDwg(head))
        ascii = DwgToDxf(APath);
    // Empty when the file is of neither kind or its conversion has failed.
    if (!ascii) return std::nullopt;
    std::istringstream stream(*ascii);
    if (!dxf.in(stream, &reader)) return std::nullopt;
    return reader.Resolve();
}

QRectF DxfTextBox(const TDxfDrawing::TText& AText) {
    const QStringList lines = AText.Text.split(u'\n');
    qsizetype longest = 0;
    for (const QString& line : lines) longest = std::max(longest, line.size());
    // An estimate of 0.6 of the height per character of the longest line, made without a font.
    const double width = 0.6 * AText.Height * double(longest);
    const double below = AText.Height * AText.LineSpacing * double(lines.size() - 1);
    const double left = AText.HAlign == TDxfDrawing::haLeft ? 0 : AText.HAlign == TDxfDrawing::haCentre ? -width / 2 : -width;
    // The top of the first line above the anchor.
    double top = AText.Height;
    if (AText.VAlign == TDxfDrawing::vaTop) top = 0;
    if (AText.VAlign == TDxfDrawing::vaMiddle) top = (AText.Height + below) / 2;
    if (AText.VAlign == TDxfDrawing::vaBottom) top = AText.Height + below;
    return {left, top - AText.Height - below, width, AText.Height + below};
}

QList<qreal> DxfDashPattern(const std::vector<double>& ADashes, double AScale, double APenWidth) {
    // Dashes and gaps in pixels, alike neighbours joined, dots a pixel long.
    std::vector<std::pair<bool, double>> runs;
    double total = 0;
    for (const double dash : ADashes) {
        const bool on = dash >= 0;
        // A dash of length 0 is a dot and a negative one a gap; each gets at least a pixel, so
        // that it does not vanish when zoomed out.
        const double pixels = std::max(1.0, std::abs(dash) * AScale);
        total += pixels;
        if (!runs.empty() && runs.back().first == on)
            runs.back().second += pixels;
        else
            runs.emplace_back(on, pixels);
    }
    // A single run is all dash or all gap and has no pattern to show; an empty result tells the
    // canvas to draw a solid line.
    if (runs.size() < 2 || total < SFinestPattern) return {};
    // The pattern repeats, so its last run touches its first. Joining two of a kind also leaves an
    // even number of runs, which Qt needs for a dash pattern.
    if (runs.front().first == runs.back().first) {
        runs.front().second += runs.back().second;
        runs.pop_back();
    }
    // Qt takes the first entry for a dash, so a pattern that begins with a gap is moved on by one.
    if (!runs.front().first) std::rotate(runs.begin(), runs.begin() + 1, runs.end());
    QList<qreal> pattern;
    // Qt measures dashes in pen widths: 24 and 12 pixels with a pen of 3 become 8 and 4.
    for (const auto& run : runs) pattern << run.second / std::max(1.0, APenWidth);
    return pattern;
}

double DxfPenWidth(double AMillimetres) {
    // Pixels at 96 to the inch, with one as the least: 1 mm gives 4, and both 0.25 mm and no width
    // give 1.
    return std::max(1.0, std::round(AMillimetres * 96 / 25.4));
}

// ---------------------------------------------------------------------------------------------
// TDxfCanvas

TDxfCanvas::TDxfCanvas(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("Drawing"));
    // Qt no longer clears the background, so paintEvent has to cover the whole widget, with or
    // without a drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDxfCanvas::SetView(double AZoom, double ARotation) {
    fZoom = AZoom;
    fRotation = ARotation;
    update();
}

void TDxfCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!fDrawing) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = palette().color(QPalette::WindowText);
    const QTransform view = DxfViewTransform(size(), fDrawing->Extents, fZoom, fRotation);
    painter.setTransform(view);
    painter.setBrush(Qt::NoBrush);
    const double scale = fZoom / 100;
    for (const TDxfDrawing::TShape& shape : fDrawing->Shapes) {
        const QColor colour = shape.Colour.isValid() ? shape.Colour : foreground;
        if (shape.Fill) {
            painter.fillPath(shape.Path, colour);
            continue;
        }
        QPen pen(colour);
        // Keeps the width and the dashes in screen pixels; otherwise the view's scale would
        // multiply them a second time.
        pen.setCosmetic(true);
        const double width = DxfPenWidth(shape.Width);
        pen.setWidthF(width);
        const QList<qreal> dashes = DxfDashPattern(shape.Dashes, scale, width);
        if (!dashes.isEmpty()) {
            // Square or round caps would reach into the gaps and could close the short ones.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern(dashes);
        }
        painter.setPen(pen);
        painter.drawPath(shape.Path);
    }
    for (const TDxfDrawing::TText& text : fDrawing->Texts) {
        // Text that rounds to less than a pixel is skipped, which also keeps 0 from reaching
        // setPixelSize.
        const int pixels = int(std::lround(text.Height * scale));
        if (pixels < 1 || text.Text.isEmpty()) continue;
        // Upright letters, turned with the text and the view, placed on the anchor by their
        // alignment.
        painter.resetTransform();
        // Under the view's transform, which turns y over, the letters would be mirrored, so just
        // the anchor goes through it.
        painter.translate(view.map(text.At));
        // Positive angles turn clockwise in a widget and counter-clockwise in the drawing, hence
        // the sign.
        painter.rotate(-(text.Angle + fRotation));
        QFont font = painter.font();
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.setPen(text.Colour.isValid() ? text.Colour : foreground);
        const QFontMetricsF metrics(font);
        const QStringList lines = text.Text.split(u'\n');
        const double step = pixels * text.LineSpacing;
        const double below = step * double(lines.size() - 1);
        double baseline = 0;
        // y goes down here. At the bottom the last line's descent rests on the anchor, so the
        // first baseline lies all the further lines above it; in the middle half of that distance
        // is taken; at the top the capitals hang from the anchor.
        if (text.VAlign == TDxfDrawing::vaBottom) baseline = -metrics.descent() - below;
        if (text.VAlign == TDxfDrawing::vaMiddle) baseline = metrics.capHeight() / 2 - below / 2;
        if (text.VAlign == TDxfDrawing::vaTop) baseline = metrics.capHeight();
        for (const QString& line : lines) {
            const double width = metrics.horizontalAdvance(line);
            double left = 0;
            if (text.HAlign == TDxfDrawing::haCentre) left = -width / 2;
            if (text.HAlign == TDxfDrawing::haRight) left = -width;
            painter.drawText(QPointF(left, baseline), line);
            baseline += step;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TAutoCADViewDxf

TAutoCADViewDxf::TAutoCADViewDxf(QWidget* AParent) : TCADViewerPanel(AParent) {
    setObjectName(QStringLiteral("TAutoCADViewDxf"));
}

void TAutoCADViewDxf::SetUp() {
    // Both children start hidden and Open decides which one shows. They belong to this panel,
    // which deletes them.
    fCanvas = new TDxfCanvas(this);
    fCanvas->setGeometry(rect());
    fCanvas->hide();
    fLabel = NewNotInstalledLabel(this);
    fLabel->hide();
}

void* TAutoCADViewDxf::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme>(this, AIID);
}

void TAutoCADViewDxf::Open(const QString& APath) noexcept {
    try {
        fFilePath = APath;
        // The canvas paints through a pointer to fDrawing, so it has to let go of it before the
        // drawing is destroyed.
        fCanvas->SetDrawing(nullptr);
        fDrawing.reset();
        fUnreadable = false;
        fRotation = 0;
        if (!APath.isEmpty()) {
            fDrawing = TDxfDrawing::Read(APath);
            // An empty path is no failure: it clears the panel, with neither drawing nor label
            // showing.
            fUnreadable = !fDrawing;
        }
        fLabel->setVisible(fUnreadable);
        fCanvas->setVisible(fDrawing.has_value());
        // Points into the optional itself, so it holds until the next Open resets the drawing.
        if (fDrawing) fCanvas->SetDrawing(&*fDrawing);
        FitToWindow();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a drawing that cannot be read shows nothing
    }
}

uint32_t TAutoCADViewDxf::Operations() noexcept {
    // With the label showing there is nothing to zoom or turn.
    return fUnreadable ? 0 : SOperations;
}

void TAutoCADViewDxf::UpdateView() {
    // While fFitted is set, each rotation and resize works the zoom out afresh; SetZoom ends that
    // until FitToWindow is called again.
    if (fFitted && fDrawing) fZoom = DxfFitZoom(fCanvas->size(), fDrawing->Extents, fRotation);
    fCanvas->SetView(fZoom, fRotation);
}

void TAutoCADViewDxf::SetZoom(double AValue) noexcept {
    // Turns away infinity, values that are not numbers, 0 and negative ones, so the view keeps a
    // usable scale.
    if (!std::isfinite(AValue) || AValue <= 0) return;
    fZoom = AValue;
    fFitted = false;
    UpdateView();
}

void TAutoCADViewDxf::ZoomIn() noexcept {
    SetZoom(fZoom + SZoomStep);
}

void TAutoCADViewDxf::ZoomOut() noexcept {
    // Below one step the zoom halves, so that it never reaches 0.
    SetZoom(fZoom > SZoomStep ? fZoom - SZoomStep : fZoom / 2);
}

void TAutoCADViewDxf::Rotate(double AAngle) noexcept {
    if (!std::isfinite(AAngle)) return;
    // The remainder keeps the sign, so the rotation stays between -360 and 360 however often it is
    // turned.
    fRotation = std::fmod(fRotation + AAngle, 360);
    UpdateView();
}

void TAutoCADViewDxf::FitToWindow() noexcept {
    fFitted = true;
    UpdateView();
}

void TAutoCADViewDxf::resizeEvent(QResizeEvent* AEvent) {
    TCADViewerPanel::resizeEvent(AEvent);
    // The canvas gets its new size before UpdateView, which fits the drawing to that size. The
    // pointers are tested because a resize may come before SetUp has made the children.
    if (fCanvas) fCanvas->setGeometry(rect());
    if (fLabel) fLabel->setGeometry(rect());
    if (fCanvas) UpdateView();
}

// The drawing viewer for DXF and DWG (the type's leading dots and case aside), the label for the
// rest.
extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer,
                                                                    const char16_t* AFileType, QWidget* AParent) {
    // Without a type the string is empty, matches neither name below and leads to the label.
    QString type = AFileType ? QString::fromUtf16(AFileType) : QString();
    while (type.startsWith(u'.')) type.remove(0, 1);
    const bool drawing = type.compare(u"dxf", Qt::CaseInsensitive) == 0 || type.compare(u"dwg", Qt::CaseInsensitive) == 0;
    if (drawing && TAutoCADViewDxf::IsValidViewer())
        CreateViewerOf<TAutoCADViewDxf>(AViewer, AParent);
    else
        CreateViewerOf<TAutoCADViewNotInstalled>(AViewer, AParent);
}
