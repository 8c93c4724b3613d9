/*
 * Reads an ASCII DXF drawing into flat lists of shapes and texts and paints them in a widget that
 * can be zoomed and turned. DL_Dxf calls TReader for each entity it parses; TReader gathers
 * layers, blocks and model items, and only after the whole file is in does Resolve look up layer
 * colours and unfold the inserts, so it does not matter in which order the file names them. The
 * viewer panel owns the resulting drawing, and its canvas holds only a pointer to it. Zoom,
 * rotation and size changes all pass through UpdateView, which computes the zoom anew as long as
 * the drawing is fitted. Drawing coordinates have y pointing up; the view transform turns them
 * over for the screen.
 */
#include "Viewers/cad/CAD.FileView.Dxf.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Zoom, zoom in, zoom out, fit to window and rotation.
constexpr uint32_t SOperations = 1 | 2 | 4 | 32 | 256;
// In percentage points, not a factor: zooming in from 100 gives 110.
constexpr double SZoomStep = 10;
// Pixels that DxfFitZoom keeps free on each of the four sides.
constexpr double SFitMargin = 10;
// Degrees of arc per drawn segment.
constexpr double SArcStep = 5;
// Blocks inserted into blocks deeper than this are left out (a block may name itself).
constexpr int SMaxInsertDepth = 16;
// Two colour numbers name no colour of their own: 0 takes the colour of the insert that places the
// block, 256 that of the item's layer.
constexpr int SByBlock = 0;
constexpr int SByLayer = 256;

double Radians(double ADegrees) {
    return ADegrees * std::numbers::pi / 180;
}

// The points of an arc from one angle to the next, counter-clockwise, the first one left out.
void ArcTo(QPainterPath& APath, const QPointF& ACentre, double ARadius, double AFrom, double ATo) {
    while (ATo <= AFrom) ATo += 360;
    // From 350 to 10 degrees the end has become 370, so the sweep of 20 gives 4 steps, ending at
    // 355, 360, 365 and 370. The minimum of 2 keeps a very short arc from becoming a single chord.
    const int steps = std::max(2, int(std::ceil((ATo - AFrom) / SArcStep)));
    for (int i = 1; i <= steps; ++i) {
        const double angle = Radians(AFrom + (ATo - AFrom) * i / steps);
        APath.lineTo(ACentre + QPointF(ARadius * std::cos(angle), ARadius * std::sin(angle)));
    }
}

// The segment to the next vertex, bent by the bulge (the tangent of a quarter of its angle;
// positive bends counter-clockwise).
void SegmentTo(QPainterPath& APath, const QPointF& AFrom, const QPointF& ATo, double ABulge) {
    // An unbent segment is a plain line. Equal ends must leave here too, since the chord length is
    // a divisor below.
    if (std::abs(ABulge) < 1e-9 || AFrom == ATo) {
        APath.lineTo(ATo);
        return;
    }
    // A bulge of 1 from (0,0) to (2,0) gives a sweep of pi, radius 1, offset 0 and centre (1,0).
    // The arc starts at angle pi and runs counter-clockwise through (1,-1), below the chord.
    const double sweep = 4 * std::atan(ABulge);
    const QPointF chord = ATo - AFrom;
    const double length = std::hypot(chord.x(), chord.y());
    const double radius = length / (2 * std::sin(std::abs(sweep) / 2));
    // The centre lies off the chord's middle, on its left for a counter-clockwise arc.
    const double offset = radius * std::cos(std::abs(sweep) / 2) * (sweep > 0 ? 1 : -1);
    // For a sweep of more than half a circle the cosine in the offset is negative, which moves the
    // centre to the other side of the chord without a case of its own.
    const QPointF middle = (AFrom + ATo) / 2;
    const QPointF left(-chord.y() / length, chord.x() / length);
    const QPointF centre = middle + left * offset;
    const double start = std::atan2(AFrom.y() - centre.y(), AFrom.x() - centre.x());
    const int steps = std::max(2, int(std::ceil(std::abs(sweep) * 180 / std::numbers::pi / SArcStep)));
    for (int i = 1; i < steps; ++i) {
        const double angle = start + sweep * i / steps;
        APath.lineTo(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    // The loop stops one step short, so that the segment ends on the exact vertex and not on a
    // rounded point of the circle.
    APath.lineTo(ATo);
}

// Bytes that are not valid UTF-8 decode to replacement characters; the whole text is then read
// again as Latin-1, where every byte is a character. Layer and block names go through here as
// well, so that definitions and references decode alike.
QString TextOf(const std::string& AText) {
    const QByteArray bytes = QByteArray::fromStdString(AText);
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
    return text;
}

// What the file holds before blocks are resolved.
struct TItem {
    // Emit looks at Text first and at Block next; an item with neither is drawn by its Path.
    // Coordinates are those of the block or model the item stands in, not yet placed.
    QPainterPath Path;
    std::optional<TDxfDrawing::TText> Text;
    QString Layer;
    int Colour = SByLayer;
    // A true colour as 0xRRGGBB; a negative value means that there is none and the colour number
    // counts.
    int Colour24 = -1;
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
    // Number 7 has no fixed colour: DxfColour returns an invalid one for it, which the canvas
    // paints in the palette's text colour.
    int Colour = 7;
    int Colour24 = -1;
    bool Hidden = false;
};

struct TBlock {
    // The point of the block that comes to lie on the insert's position.
    QPointF Base;
    std::vector<TItem> Items;
};

// Turns the parser's callbacks into items. The inherited attributes hold the layer and colour of
// the entity being reported, so they have to be copied within the callback. Resolve is to be
// called once parsing is over, as it needs the complete Layers and Blocks.
class TReader : public DL_CreationAdapter {
public:
    void addLayer(const DL_LayerData& AData) override {
        TLayer layer;
        layer.Colour = attributes.getColor();
        layer.Colour24 = attributes.getColor24();
        // A negative colour is a layer switched off; flag 1 a frozen one.
        layer.Hidden = AData.off || layer.Colour < 0 || (AData.flags & 1) != 0;
        // Must follow the test for hidden layers, which needs the sign.
        layer.Colour = std::abs(layer.Colour);
        Layers.insert(TextOf(AData.name), layer);
    }
    void addBlock(const DL_BlockData& AData) override {
        FinishPolyline();
        fBlock = TextOf(AData.name);
        // The lookup also creates the entry, so a block without items is still known by its name.
        // Until endBlock, Add puts new items into this block.
        Blocks[*fBlock].Base = QPointF(AData.bpx, AData.bpy);
    }
    void endBlock() override {
        FinishPolyline();
        fBlock.reset();
    }
    void addLine(const DL_LineData& AData) override {
        TItem item = NewItem();
        item.Path.moveTo(AData.x1, AData.y1);
        item.Path.lineTo(AData.x2, AData.y2);
        Add(std::move(item));
    }
    void addArc(const DL_ArcData& AData) override {
        TItem item = NewItem();
        const QPointF centre(AData.cx, AData.cy);
        const double start = Radians(AData.angle1);
        item.Path.moveTo(centre + QPointF(AData.radius * std::cos(start), AData.radius * std::sin(start)));
        ArcTo(item.Path, centre, AData.radius, AData.angle1, AData.angle2);
        Add(std::move(item));
    }
    void addCircle(const DL_CircleData& AData) override {
        TItem item = NewItem();
        item.Path.addEllipse(QPointF(AData.cx, AData.cy), AData.radius, AData.radius);
        Add(std::move(item));
    }
    // The angles are parameters in radians, not degrees as for arcs. The major axis is a vector
    // from the centre; turned by a quarter and shortened by the ratio it gives the minor one:
    // (4,0) with ratio 0.5 gives (0,2). Equal start and end angles make a full turn.
    void addEllipse(const DL_EllipseData& AData) override {
        TItem item = NewItem();
        const QPointF centre(AData.cx, AData.cy);
        const QPointF major(AData.mx, AData.my);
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
        FinishPolyline();
        // Layer and colour are taken now, from the polyline itself, because the attributes may
        // have changed by the time its last vertex is in.
        fPolyline = NewItem();
        fClosed = (AData.flags & 1) != 0;
        fVertices.clear();
    }
    void addVertex(const DL_VertexData& AData) override {
        // Vertices that arrive with no polyline open are dropped.
        if (fPolyline) fVertices.push_back({QPointF(AData.x, AData.y), AData.bulge});
    }
    // Any of these three callbacks, a new polyline, a block boundary or Resolve may end the
    // polyline. Whichever comes first stores it, and the later ones find nothing to do.
    void endSequence() override { FinishPolyline(); }
    void endEntity() override { FinishPolyline(); }
    void endSection() override { FinishPolyline(); }
    void addText(const DL_TextData& AData) override {
        AddText(QPointF(AData.ipx, AData.ipy), AData.height, AData.angle, TextOf(AData.text));
    }
    void addMText(const DL_MTextData& AData) override {
        QString text = TextOf(AData.text);
        // The mark for a new paragraph becomes a space, since a text is drawn as one line.
        text.replace(QStringLiteral("\\P"), QStringLiteral(" "));
        AddText(QPointF(AData.ipx, AData.ipy), AData.height, AData.angle, text);
    }
    void addInsert(const DL_InsertData& AData) override {
        TItem item = NewItem();
        item.Block = TextOf(AData.name);
        item.At = QPointF(AData.ipx, AData.ipy);
        item.ScaleX = AData.sx;
        item.ScaleY = AData.sy;
        item.Angle = AData.angle;
        // A count of 0 or less still places the block once, and the upper bound keeps a damaged
        // file from asking for an endless array.
        item.Columns = std::clamp(AData.cols, 1, 1000);
        item.Rows = std::clamp(AData.rows, 1, 1000);
        item.ColumnSpacing = AData.colSp;
        item.RowSpacing = AData.rowSp;
        Add(std::move(item));
    }

    TDxfDrawing Resolve() {
        FinishPolyline();
        TDxfDrawing drawing;
        // Model items start with no placement, no angle and an invalid block colour, so "by block"
        // outside a block ends up in the foreground colour.
        for (const TItem& item : Model) Emit(drawing, item, QTransform(), QColor(), 0, 0);
        for (const TDxfDrawing::TShape& shape : drawing.Shapes) drawing.Extents |= shape.Path.boundingRect();
        for (const TDxfDrawing::TText& text : drawing.Texts) {
            // The text's box, as wide as its letters at six tenths of its height each.
            QTransform turn;
            turn.translate(text.At.x(), text.At.y());
            turn.rotate(text.Angle);
            // A text of 5 letters and height 10 counts as 30 wide and 10 high, rising from its
            // insertion point and turned about it. The estimate needs no font, so the extents do
            // not depend on the screen.
            drawing.Extents |= turn.mapRect(QRectF(0, 0, 0.6 * text.Height * text.Text.size(), text.Height));
        }
        return drawing;
    }

    QHash<QString, TLayer> Layers;
    QHash<QString, TBlock> Blocks;
    std::vector<TItem> Model;

private:
    struct TVertex {
        QPointF Point;
        double Bulge = 0;
    };

    TItem NewItem() const {
        TItem item;
        item.Layer = TextOf(attributes.getLayer());
        item.Colour = attributes.getColor();
        item.Colour24 = attributes.getColor24();
        return item;
    }
    // An open block collects the item; otherwise it belongs to the model, the only list that
    // Resolve starts from. Block items therefore appear only through an insert.
    void Add(TItem AItem) {
        if (fBlock)
            Blocks[*fBlock].Items.push_back(std::move(AItem));
        else
            Model.push_back(std::move(AItem));
    }
    // Takes the angle in radians, as the text callbacks deliver it, and stores degrees, the unit
    // of the insert angles that Emit adds to it.
    void AddText(const QPointF& AAt, double AHeight, double ARadians, const QString& AText) {
        TItem item = NewItem();
        item.Text = TDxfDrawing::TText{AAt, AHeight, ARadians * 180 / std::numbers::pi, AText, QColor()};
        Add(std::move(item));
    }
    void FinishPolyline() {
        if (!fPolyline) return;
        TItem item = std::move(*fPolyline);
        // Moving the item out leaves the optional engaged, so it has to be reset, or the next
        // callback would store the polyline again.
        fPolyline.reset();
        if (fVertices.size() < 2) return;
        item.Path.moveTo(fVertices.front().Point);
        // A vertex's bulge belongs to the segment that leaves it, hence the bulge of the previous
        // vertex.
        for (size_t i = 1; i < fVertices.size(); ++i)
            SegmentTo(item.Path, fVertices[i - 1].Point, fVertices[i].Point, fVertices[i - 1].Bulge);
        if (fClosed) {
            // Closing the subpath draws a straight line back to the start. A bent closing segment
            // has to be drawn first, with the last vertex's bulge; the closing then adds no
            // visible line.
            if (std::abs(fVertices.back().Bulge) >= 1e-9)
                SegmentTo(item.Path, fVertices.back().Point, fVertices.front().Point, fVertices.back().Bulge);
            item.Path.closeSubpath();
        }
        fVertices.clear();
        Add(std::move(item));
    }

    // Returns an invalid colour where the foreground is to be used: for a layer that is not known,
    // for number 7, and for "by block" outside a block. AHidden depends on the item's own layer
    // alone, whatever the colour.
    QColor ColourOf(const TItem& AItem, const QColor& ABlockColour, bool& AHidden) const {
        const auto layer = Layers.constFind(AItem.Layer);
        AHidden = layer != Layers.constEnd() && layer->Hidden;
        if (AItem.Colour == SByBlock) return ABlockColour;
        if (AItem.Colour == SByLayer || AItem.Colour < 0) {
            if (layer == Layers.constEnd()) return QColor();
            if (layer->Colour24 >= 0) return QColor::fromRgb(QRgb(layer->Colour24));
            return DxfColour(layer->Colour);
        }
        if (AItem.Colour24 >= 0) return QColor::fromRgb(QRgb(AItem.Colour24));
        return DxfColour(AItem.Colour);
    }

    // Appends the item to the drawing, placed by APlace; an insert calls this again for each item
    // of its block and each copy. AAngle is the sum of the insert angles so far, kept beside the
    // transform because texts store their angle as a number.
    void Emit(TDxfDrawing& ADrawing, const TItem& AItem, const QTransform& APlace, const QColor& ABlockColour,
              double AAngle, int ADepth) const {
        bool hidden = false;
        const QColor colour = ColourOf(AItem, ABlockColour, hidden);
        // A hidden insert ends here with everything in its block, even items on visible layers.
        if (hidden) return;
        if (AItem.Text) {
            TDxfDrawing::TText text = *AItem.Text;
            text.At = APlace.map(text.At);
            // The root of the determinant is the mean scale of the two axes: scales of 2 and 8
            // give 16, so the letters become 4 times as high.
            text.Height *= std::sqrt(std::abs(APlace.determinant()));
            text.Angle += AAngle;
            text.Colour = colour;
            ADrawing.Texts.push_back(std::move(text));
            return;
        }
        if (AItem.Block.isEmpty()) {
            ADrawing.Shapes.push_back({APlace.map(AItem.Path), colour});
            return;
        }
        const auto block = Blocks.constFind(AItem.Block);
        if (block == Blocks.constEnd() || ADepth >= SMaxInsertDepth) return;
        for (int row = 0; row < AItem.Rows; ++row)
            for (int column = 0; column < AItem.Columns; ++column) {
                // The last call acts on a point first: the base moves to the origin, then come
                // scale, array offset, rotation and the insert position. The spacing is thus
                // turned with the insert but not scaled.
                QTransform place;
                place.translate(AItem.At.x(), AItem.At.y());
                place.rotate(AItem.Angle);
                place.translate(column * AItem.ColumnSpacing, row * AItem.RowSpacing);
                place.scale(AItem.ScaleX, AItem.ScaleY);
                place.translate(-block->Base.x(), -block->Base.y());
                // In Qt's order the left factor acts first, so the block is placed within its
                // parent before the parent's own placement. The insert's resolved colour becomes
                // the block colour of the inner items.
                for (const TItem& inner : block->Items)
                    Emit(ADrawing, inner, place * APlace, colour, AAngle + AItem.Angle, ADepth + 1);
            }
    }

    std::optional<QString> fBlock;
    std::optional<TItem> fPolyline;
    bool fClosed = false;
    std::vector<TVertex> fVertices;
};

// An ASCII DXF file begins with its first section, after comments (group 999) if any.
bool LooksLikeDxf(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (int pairs = 0; pairs < 64; ++pairs) {
        // A DXF file is made of pairs of lines, a group code and its value. The first pair that is
        // no comment decides; a file with 64 comment pairs at its start is turned down.
        const QByteArray code = file.readLine(64).trimmed();
        const QByteArray value = file.readLine(4096).trimmed();
        if (code == "999") continue;
        return code == "0" && value == "SECTION";
    }
    return false;
}

} // namespace

// Gives an invalid colour for 7 and for numbers outside 1 to 255; callers paint that in the
// foreground colour.
QColor DxfColour(int AIndex) {
    static const QColor first[] = {QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),
                                   QColor(0, 255, 255), QColor(0, 0, 255),   QColor(255, 0, 255),
                                   QColor(),            QColor(128, 128, 128), QColor(192, 192, 192)};
    static const int greys[] = {51, 91, 132, 173, 214, 255};
    if (AIndex >= 1 && AIndex <= 9) return first[AIndex - 1];
    if (AIndex >= 250 && AIndex <= 255) return QColor(greys[AIndex - 250], greys[AIndex - 250], greys[AIndex - 250]);
    if (AIndex < 10 || AIndex > 249) return QColor();
    // Ten shades of each of 24 hues: pairs of falling brightness, the odd one of each pair paler.
    static const double values[] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15};
    // Number 53 has hue (5 - 1) * 15 = 60 and shade 3: yellow at half saturation and brightness
    // 0.65.
    const int hue = (AIndex / 10 - 1) * 15;
    const int shade = AIndex % 10;
    return QColor::fromHsvF(float(hue / 360.0), shade % 2 == 0 ? 1.0F : 0.5F, float(values[shade]));
}

// Maps drawing points to widget pixels, read from the last call up: the centre of the extents goes
// to the origin, is scaled with y turned over, rotated, and moved to the middle of the area. Qt
// turns clockwise on screen for positive angles, so the minus makes ARotation counter-clockwise.
QTransform DxfViewTransform(const QSizeF& AArea, const QRectF& AExtents, double AZoom, double ARotation) {
    const double scale = AZoom / 100;
    QTransform view;
    view.translate(AArea.width() / 2, AArea.height() / 2);
    view.rotate(-ARotation);
    view.scale(scale, -scale);
    view.translate(-AExtents.center().x(), -AExtents.center().y());
    return view;
}

// The zoom in percent at which the turned extents fit the area within its margins. An area of 420
// by 220 leaves 400 by 200; extents of 100 by 100 allow scales of 4 and 2, and the smaller gives
// 200.
double DxfFitZoom(const QSizeF& AArea, const QRectF& AExtents, double ARotation) {
    QTransform turn;
    turn.rotate(-ARotation);
    const QRectF turned = turn.mapRect(AExtents);
    const double width = AArea.width() - 2 * SFitMargin;
    const double height = AArea.height() - 2 * SFitMargin;
    if (width <= 0 || height <= 0) return 100;
    // A drawing without any size, empty or a single point, has nothing to fit. With one side of 0,
    // as for a level line, the other side alone decides.
    if (turned.width() <= 0 && turned.height() <= 0) return 100;
    double scale = std::numeric_limits<double>::max();
    if (turned.width() > 0) scale = std::min(scale, width / turned.width());
    if (turned.height() > 0) scale = std::min(scale, height / turned.height());
    return scale * 100;
}

std::optional<TDxfDrawing> TDxfDrawing::Read(const QString& APath) {
    // Checked before the parser runs, so that other files, binary DXF among them, are refused
    // after a few lines.
    if (!LooksLikeDxf(APath)) return std::nullopt;
    TReader reader;
    DL_Dxf dxf;
    if (!dxf.in(QFile::encodeName(APath).toStdString(), &reader)) return std::nullopt;
    return reader.Resolve();
}

// ---------------------------------------------------------------------------------------------
// TDxfCanvas

TDxfCanvas::TDxfCanvas(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("Drawing"));
    // Qt then leaves the background alone, so paintEvent has to fill the whole widget, even with
    // no drawing set.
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
    for (const TDxfDrawing::TShape& shape : fDrawing->Shapes) {
        QPen pen(shape.Colour.isValid() ? shape.Colour : foreground);
        // A cosmetic pen stays one pixel wide at any zoom, where a plain one would be scaled with
        // the view.
        pen.setCosmetic(true);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawPath(shape.Path);
    }
    const double scale = fZoom / 100;
    for (const TDxfDrawing::TText& text : fDrawing->Texts) {
        // Height 2.5 at 200 % gives 5 pixels. Texts below one pixel are skipped, as a font needs a
        // positive pixel size.
        const int pixels = int(std::lround(text.Height * scale));
        if (pixels < 1 || text.Text.isEmpty()) continue;
        // Upright letters on the baseline at the insertion point, turned with the text and the view.
        painter.resetTransform();
        // Letters drawn through the view itself would stand mirrored because of its turned y axis,
        // so only the insertion point goes through it.
        painter.translate(view.map(text.At));
        painter.rotate(-(text.Angle + fRotation));
        QFont font = painter.font();
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.setPen(text.Colour.isValid() ? text.Colour : foreground);
        painter.drawText(QPointF(0, 0), text.Text);
    }
}

// ---------------------------------------------------------------------------------------------
// TAutoCADViewDxf

TAutoCADViewDxf::TAutoCADViewDxf(QWidget* AParent) : TCADViewerPanel(AParent) {
    setObjectName(QStringLiteral("TAutoCADViewDxf"));
}

// Open and UpdateView use the canvas and the label without a check, so this has to run before
// them.
void TAutoCADViewDxf::SetUp() {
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
        // The canvas points into fDrawing and has to let go of it before the reset destroys the
        // drawing.
        fCanvas->SetDrawing(nullptr);
        fDrawing.reset();
        fUnreadable = false;
        fRotation = 0;
        if (!APath.isEmpty()) {
            fDrawing = TDxfDrawing::Read(APath);
            fUnreadable = !fDrawing;
        }
        // After an empty path neither child is visible; the label is kept for a file that could
        // not be read.
        fLabel->setVisible(fUnreadable);
        fCanvas->setVisible(fDrawing.has_value());
        if (fDrawing) fCanvas->SetDrawing(&*fDrawing);
        FitToWindow();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a drawing that cannot be read shows nothing
    }
}

uint32_t TAutoCADViewDxf::Operations() noexcept {
    return fUnreadable ? 0 : SOperations;
}

// While fitted, the zoom is derived from canvas size and rotation on each call, so resizing or
// turning keeps the drawing in full view.
void TAutoCADViewDxf::UpdateView() {
    if (fFitted && fDrawing) fZoom = DxfFitZoom(fCanvas->size(), fDrawing->Extents, fRotation);
    fCanvas->SetView(fZoom, fRotation);
}

void TAutoCADViewDxf::SetZoom(double AValue) noexcept {
    if (!std::isfinite(AValue) || AValue <= 0) return;
    fZoom = AValue;
    // Cleared before UpdateView, which would otherwise replace the new zoom by the fitted one.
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
    // A NaN or infinite angle would stay in the sum for good, since each later turn adds to it.
    if (!std::isfinite(AAngle)) return;
    fRotation = std::fmod(fRotation + AAngle, 360);
    UpdateView();
}

void TAutoCADViewDxf::FitToWindow() noexcept {
    fFitted = true;
    UpdateView();
}

void TAutoCADViewDxf::resizeEvent(QResizeEvent* AEvent) {
    TCADViewerPanel::resizeEvent(AEvent);
    // A resize may come before SetUp has made the children, hence the checks.
    if (fCanvas) fCanvas->setGeometry(rect());
    if (fLabel) fLabel->setGeometry(rect());
    if (fCanvas) UpdateView();
}

// The drawing viewer for DXF (the type's leading dots and case aside), the label for the rest.
extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer,
                                                                    const char16_t* AFileType, QWidget* AParent) {
    // A null type becomes an empty one and so gets the label.
    QString type = AFileType ? QString::fromUtf16(AFileType) : QString();
    while (type.startsWith(u'.')) type.remove(0, 1);
    if (type.compare(u"dxf", Qt::CaseInsensitive) == 0 && TAutoCADViewDxf::IsValidViewer())
        CreateViewerOf<TAutoCADViewDxf>(AViewer, AParent);
    else
        CreateViewerOf<TAutoCADViewNotInstalled>(AViewer, AParent);
}
