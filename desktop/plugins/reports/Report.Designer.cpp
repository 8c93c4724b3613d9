// The report designer: a template of docs/REPORTS.md edited as it stands in its JSON file.
#include "desktop/plugins/reports/Report.Designer.h"

#include "desktop/plugins/reports/Report.Pages.h"

#include "Common/Common.SysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace QuorvaneReports {

namespace {

// A band's lower edge is grabbed this near, in pixels.
constexpr int kGrip = 5;
// Pixels per millimetre at 100 %.
constexpr double kScale100 = 96 / 25.4;

// Walks the path from AFrom on, one step for each call: an int is an index into an array, anything
// else a key of an object. For {"data", 0, "groups", 1} it takes the key "data", element 0, the
// key "groups" and element 1. A step that leads nowhere gives an undefined value and no error, and
// toObject() or toArray() then turn that into an empty container, which is what the callers rely
// on.
QJsonValue ValueAt(const QJsonValue& AValue, const QVariantList& APath, qsizetype AFrom = 0) {
    if (AFrom == APath.size()) return AValue;
    const QVariant& key = APath[AFrom];
    if (key.typeId() == QMetaType::Int) return ValueAt(AValue.toArray().at(key.toInt()), APath, AFrom + 1);
    return ValueAt(AValue.toObject().value(key.toString()), APath, AFrom + 1);
}

// The value with the one at the path replaced.
QJsonValue Replaced(const QJsonValue& AValue, const QVariantList& APath, const QJsonValue& ANew, qsizetype AFrom = 0) {
    if (AFrom == APath.size()) return ANew;
    const QVariant& key = APath[AFrom];
    if (key.typeId() == QMetaType::Int) {
        // JSON arrays and objects are values here, so a copy is changed and handed back up level
        // by level, and the root passed in stays as it was. That lets Apply compare the old root
        // with the new one and lets an undo command keep both. The index must already exist in the
        // array; callers append new elements to the array first and then replace the array as a
        // whole.
        QJsonArray array = AValue.toArray();
        array[key.toInt()] = Replaced(array.at(key.toInt()), APath, ANew, AFrom + 1);
        return array;
    }
    QJsonObject object = AValue.toObject();
    // A key, unlike an index, may be missing: the assignment then adds it, and a missing object on
    // the way reads as an empty one and so comes into being.
    object[key.toString()] = Replaced(object.value(key.toString()), APath, ANew, AFrom + 1);
    return object;
}

// The root without the value at the path (an array's element or an object's key).
QJsonObject Removed(const QJsonObject& ARoot, const QVariantList& APath) {
    QVariantList parent = APath;
    // The path must have at least one step. What is left after taking the last one leads to the
    // container, and the type of the step taken tells whether that is an array or an object.
    const QVariant key = parent.takeLast();
    const QJsonValue container = ValueAt(ARoot, parent);
    if (key.typeId() == QMetaType::Int) {
        QJsonArray array = container.toArray();
        array.removeAt(key.toInt());
        return Replaced(ARoot, parent, array).toObject();
    }
    QJsonObject object = container.toObject();
    object.remove(key.toString());
    // For a path of one key, such as {"pageHeader"}, the container is the root itself and is
    // already the result. A longer path needs the shortened object put back in its place.
    return parent.isEmpty() ? object : Replaced(ARoot, parent, object).toObject();
}

// Takes its first path by value, so the caller's path is left alone while the steps are added to
// the copy.
QVariantList Joined(QVariantList APath, const QVariantList& AMore) {
    APath.append(AMore);
    return APath;
}

// Ten significant digits hide the noise of binary fractions: a snapped 0.30000000000000004 is
// shown as 0.3. The C locale keeps the point as decimal sign whatever the user's system uses, and
// NumberOf reads the text back in the same locale.
QString NumberText(double AValue) {
    return QLocale::c().toString(AValue, 'g', 10);
}

// Throws on text that is no number, with the property's name in the message. The exception leaves
// before the changed JSON is applied, so the template keeps its old value and the property list
// shows it again.
double NumberOf(const QString& AName, const QString& AText) {
    bool ok = false;
    const double value = QLocale::c().toDouble(AText.trimmed(), &ok);
    if (!ok) throw Exception(QStringLiteral("%1: \"%2\" is not a number").arg(AName, AText));
    return value;
}

// Accepts the two words in either case and with blanks around them, as FlagText writes them in
// lower case. Anything else, an empty text included, is refused and not taken for false.
bool FlagOf(const QString& AName, const QString& AText) {
    if (AText.trimmed().compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (AText.trimmed().compare(u"false", Qt::CaseInsensitive) == 0) return false;
    throw Exception(QStringLiteral("%1: \"%2\" is neither true nor false").arg(AName, AText));
}

QString FlagText(bool AValue) {
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
}

// An invalid colour stands for none and becomes an empty text. On the way back an empty
// OptionalText removes the key, so a colour that is not set stays unset through a round trip of
// the property list.
QString ColorText(const QColor& AColor) {
    return AColor.isValid() ? AColor.name() : QString();
}

// The words are those of the "align" key in the JSON, not captions alone: what the list shows is
// what SetProperty writes back. With none of the tested flags set the answer is left; VerticalName
// falls back to top in the same way.
QString HorizontalName(Qt::Alignment AAlignment) {
    if (AAlignment & Qt::AlignHCenter) return QStringLiteral("center");
    if (AAlignment & Qt::AlignRight) return QStringLiteral("right");
    if (AAlignment & Qt::AlignJustify) return QStringLiteral("justify");
    return QStringLiteral("left");
}

QString VerticalName(Qt::Alignment AAlignment) {
    if (AAlignment & Qt::AlignVCenter) return QStringLiteral("center");
    if (AAlignment & Qt::AlignBottom) return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// Gives the text that SetValue can read back for a value of the kind Lines: "all" for four sides,
// a list such as "left, top" for some of them, and an empty text for no side, which is read back
// as an empty array.
QString FrameText(const TReportFrame& AFrame) {
    if (AFrame.Left && AFrame.Top && AFrame.Right && AFrame.Bottom) return QStringLiteral("all");
    QStringList sides;
    if (AFrame.Left) sides << QStringLiteral("left");
    if (AFrame.Top) sides << QStringLiteral("top");
    if (AFrame.Right) sides << QStringLiteral("right");
    if (AFrame.Bottom) sides << QStringLiteral("bottom");
    return sides.join(u", ");
}

// What a new object starts with: the word for its kind in the JSON's "type" key and its size in
// millimetres.
struct TObjectDefaults {
    const char* Type;
    double Width, Height;
};

TObjectDefaults DefaultsOf(TReportObjectKind AKind) {
    switch (AKind) {
    case TReportObjectKind::Text:
        return {"text", 30, 6};
    case TReportObjectKind::Picture:
        return {"picture", 20, 20};
    case TReportObjectKind::Line:
        // The height of 0 makes a new line horizontal. Resizing allows a size of zero for lines
        // alone, so the line can be kept flat.
        return {"line", 30, 0};
    case TReportObjectKind::Rectangle:
        return {"rectangle", 20, 10};
    case TReportObjectKind::CheckBox:
        return {"checkBox", 5, 5};
    }
    return {"text", 30, 6};
}

// The bands a report has at most one of: their keys and their names in messages.
struct TFixedBand {
    // The key serves both as the JSON key under the root and as the single step of the band's
    // path, so Reparse and AddBand must take it from the same table for a new band to be found
    // again after it was added.
    TReportBandKind Kind;
    const char* Key;
    const char* Title;
};
constexpr TFixedBand kFixedBands[] = {{TReportBandKind::ReportTitle, "reportTitle", "Report title"},
                                      {TReportBandKind::PageHeader, "pageHeader", "Page header"},
                                      {TReportBandKind::ColumnHeader, "columnHeader", "Column header"},
                                      {TReportBandKind::ColumnFooter, "columnFooter", "Column footer"},
                                      {TReportBandKind::PageFooter, "pageFooter", "Page footer"},
                                      {TReportBandKind::ReportSummary, "reportSummary", "Report summary"}};

// Returns null for the data and group kinds. AddBand uses that to tell a band that sits right
// under the root from one that lives in an array; Reparse uses the result without a test and so
// may pass only kinds that are in the table.
const TFixedBand* FixedBand(TReportBandKind AKind) {
    for (const TFixedBand& band : kFixedBands)
        if (band.Kind == AKind) return &band;
    return nullptr;
}

// The least a new band is written with: a height in millimetres and an empty list of objects. For
// data bands AddBand adds the data source to it.
QJsonObject EmptyBand(double AHeight) {
    return {{QStringLiteral("height"), AHeight}, {QStringLiteral("objects"), QJsonArray()}};
}

// How a property of the list is kept in an object's JSON: its key (in a sub-object, for the font
// and the frame) and its kind of value.
enum class TValueKind { Text, OptionalText, Number, Flag, Lines };
struct TPropertyKey {
    // Property is the name in the list and must match the spelling in PropertiesOf and
    // PropertyValue, as the three are joined by text alone. Sub is null when the key lies directly
    // in the object.
    const char* Property;
    const char* Key;
    const char* Sub;
    TValueKind Kind;
};
// The property Text is not in this table, because its key depends on the kind of object;
// SetProperty handles it before it looks here. "Font name" shows the use of the sub-object: it is
// written as "name" inside "font", while the object's own "name" belongs to the property Name.
constexpr TPropertyKey kObjectProperties[] = {
    {"Name", "name", nullptr, TValueKind::OptionalText},
    {"Left", "left", nullptr, TValueKind::Number},
    {"Top", "top", nullptr, TValueKind::Number},
    {"Width", "width", nullptr, TValueKind::Number},
    {"Height", "height", nullptr, TValueKind::Number},
    {"File", "file", nullptr, TValueKind::OptionalText},
    {"Field", "field", nullptr, TValueKind::OptionalText},
    {"Font name", "name", "font", TValueKind::Text},
    {"Font size", "size", "font", TValueKind::Number},
    {"Bold", "bold", "font", TValueKind::Flag},
    {"Italic", "italic", "font", TValueKind::Flag},
    {"Underline", "underline", "font", TValueKind::Flag},
    {"Font color", "color", "font", TValueKind::OptionalText},
    {"Align", "align", nullptr, TValueKind::Text},
    {"Vertical align", "valign", nullptr, TValueKind::Text},
    {"Word wrap", "wordWrap", nullptr, TValueKind::Flag},
    {"Frame", "lines", "frame", TValueKind::Lines},
    {"Frame width", "width", "frame", TValueKind::Number},
    {"Frame color", "color", "frame", TValueKind::OptionalText},
    {"Fill", "fill", nullptr, TValueKind::OptionalText},
    {"Color", "color", nullptr, TValueKind::OptionalText},
    {"Line width", "lineWidth", nullptr, TValueKind::Number},
    {"Checked", "checked", nullptr, TValueKind::Flag},
    {"Hint", "hint", nullptr, TValueKind::OptionalText},
    {"On before print", "onBeforePrint", nullptr, TValueKind::OptionalText},
};

// Sets the value of the kind under the key; an empty optional text removes the key.
void SetValue(QJsonObject& AObject, const QString& AKey, TValueKind AKind, const QString& AName, const QString& AValue) {
    const QString text = AValue.trimmed();
    switch (AKind) {
    case TValueKind::Text:
        // Blanks at the ends may be part of what a report prints, so the text and expression keys
        // keep the value as typed. Other values of this kind, such as a font name or an alignment,
        // are stored trimmed.
        AObject[AKey] = AKey == u"text" || AKey == u"expression" ? AValue : text;
        break;
    case TValueKind::OptionalText:
        // Removing the key, and not storing an empty string, brings the object back to the state
        // of one that never had the property.
        if (text.isEmpty())
            AObject.remove(AKey);
        else
            AObject[AKey] = text;
        break;
    case TValueKind::Number:
        AObject[AKey] = NumberOf(AName, AValue);
        break;
    case TValueKind::Flag:
        AObject[AKey] = FlagOf(AName, AValue);
        break;
    case TValueKind::Lines: {
        if (text == u"all") {
            AObject[AKey] = text;
            break;
        }
        // A list such as "left, top" becomes ["left", "top"]; empty parts between commas are
        // dropped. The words are not checked here. The parser sees them when Apply parses the new
        // root, and if it throws, the template in use is not replaced.
        QJsonArray lines;
        for (const QString& side : text.split(u',', Qt::SkipEmptyParts))
            lines.append(side.trimmed());
        AObject[AKey] = lines;
        break;
    }
    }
}

// The properties the list shows for an object of the kind, in order.
QStringList PropertiesOf(TReportObjectKind AKind) {
    // These five are shared by the object kinds. The order of this list is the order of the rows,
    // and SetProperty accepts a name for an object only if it is in the list for its kind.
    QStringList names{QStringLiteral("Name"), QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                      QStringLiteral("Height")};
    switch (AKind) {
    case TReportObjectKind::Text:
        names << QStringLiteral("Text") << QStringLiteral("Font name") << QStringLiteral("Font size") << QStringLiteral("Bold")
              << QStringLiteral("Italic") << QStringLiteral("Underline") << QStringLiteral("Font color") << QStringLiteral("Align")
              << QStringLiteral("Vertical align") << QStringLiteral("Word wrap") << QStringLiteral("Frame")
              << QStringLiteral("Frame width") << QStringLiteral("Frame color") << QStringLiteral("Fill");
        break;
    case TReportObjectKind::Picture:
        names << QStringLiteral("File") << QStringLiteral("Field");
        break;
    case TReportObjectKind::Line:
        names << QStringLiteral("Color") << QStringLiteral("Line width");
        break;
    case TReportObjectKind::Rectangle:
        names << QStringLiteral("Color") << QStringLiteral("Line width") << QStringLiteral("Fill");
        break;
    case TReportObjectKind::CheckBox:
        names << QStringLiteral("Text") << QStringLiteral("Checked") << QStringLiteral("Color") << QStringLiteral("Line width")
              << QStringLiteral("Fill");
        break;
    }
    return names << QStringLiteral("Hint") << QStringLiteral("On before print");
}

// Reads the parsed object and not its JSON, so a property without a key still shows the value the
// parsed object holds for it. A new property needs a line here, a name in PropertiesOf and, apart
// from Text, an entry in kObjectProperties.
QString PropertyValue(const TReportObject& AObject, const QString& AName) {
    const QString& n = AName;
    if (n == u"Name") return AObject.Name;
    if (n == u"Left") return NumberText(AObject.Bounds.left());
    if (n == u"Top") return NumberText(AObject.Bounds.top());
    if (n == u"Width") return NumberText(AObject.Bounds.width());
    if (n == u"Height") return NumberText(AObject.Bounds.height());
    if (n == u"Text") return AObject.Text;
    if (n == u"File") return AObject.File;
    if (n == u"Field") return AObject.Field;
    if (n == u"Font name") return AObject.Font.Name;
    if (n == u"Font size") return NumberText(AObject.Font.Size);
    if (n == u"Bold") return FlagText(AObject.Font.Bold);
    if (n == u"Italic") return FlagText(AObject.Font.Italic);
    if (n == u"Underline") return FlagText(AObject.Font.Underline);
    if (n == u"Font color") return ColorText(AObject.Font.Color);
    if (n == u"Align") return HorizontalName(AObject.Alignment);
    if (n == u"Vertical align") return VerticalName(AObject.Alignment);
    if (n == u"Word wrap") return FlagText(AObject.WordWrap);
    if (n == u"Frame") return FrameText(AObject.Frame);
    if (n == u"Frame width") return NumberText(AObject.Frame.Width);
    if (n == u"Frame color") return ColorText(AObject.Frame.Color);
    if (n == u"Fill") return ColorText(AObject.Fill);
    if (n == u"Color") return ColorText(AObject.Color);
    if (n == u"Line width") return NumberText(AObject.LineWidth);
    if (n == u"Checked") return FlagText(AObject.Checked);
    if (n == u"Hint") return AObject.Hint;
    if (n == u"On before print") return AObject.OnBeforePrint;
    return {};
}

// One change of the template: the JSON before and after it. Made after the change was applied, so
// its first redo does nothing.
class TTemplateCommand : public QUndoCommand {
public:
    // Keeps two whole roots and not a difference. Qt's JSON values share their data until changed,
    // so taking them over is cheap, and undoing needs no knowledge of what kind of change was
    // made.
    TTemplateCommand(TReportDesigner* ADesigner, QJsonObject ABefore, QJsonObject AAfter, const QString& AText)
        : QUndoCommand(AText), fDesigner(ADesigner), fBefore(std::move(ABefore)), fAfter(std::move(AAfter)) {}
    void undo() override { fDesigner->Restore(fBefore); }
    void redo() override {
        // QUndoStack::push calls redo at once, but by then the change is already in the designer.
        // The flag starts true, is cleared by that first call, and from then on redo puts the
        // after state back.
        if (std::exchange(fApplied, false)) return;
        fDesigner->Restore(fAfter);
    }

private:
    // Not owned. The stack that holds the commands is itself a child of this designer.
    TReportDesigner* fDesigner;
    QJsonObject fBefore, fAfter;
    bool fApplied = true;
};

} // namespace

// ---- the page -------------------------------------------------------------------------------------

TDesignPage::TDesignPage(TReportDesigner* ADesigner) : QWidget(ADesigner), fDesigner(ADesigner) {
    setObjectName(QStringLiteral("DesignPage"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The arrow keys, Escape and the shortcuts bound to the page alone need the page to hold the
    // keyboard focus, which it can get by click or by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
}

void TDesignPage::Arrange() {
    const TReportPageSetup& page = fDesigner->Template().Page;
    const double scale = fDesigner->Scale();
    int height = 0;
    // Each band's height is rounded to pixels by itself, the same way as in BandArea. Rounding the
    // sum instead would let the two drift apart by some pixels over many bands and cut off the
    // last one or leave a gap.
    for (int band = 0; band < fDesigner->Bands().size(); ++band)
        height += kTitleHeight + int(std::lround(fDesigner->HeightOf(band) * scale));
    const double width = page.Width - page.Margins.left() - page.Margins.right();
    // The lower limits keep a page without bands, or with margins as wide as the paper, from
    // getting an empty size.
    setFixedSize(std::max(1, int(std::lround(width * scale))), std::max(height, kTitleHeight));
    update();
}

// Gives the band's area below its title strip, in the page's pixels. The tops are summed anew on
// each call, so nothing has to be kept in step when a height or the scale changes. With title
// strips of height t and bands 40 and 60 pixels high, the second area starts at 2t + 40.
QRect TDesignPage::BandArea(int ABand) const {
    const double scale = fDesigner->Scale();
    int top = 0;
    for (int band = 0; band < ABand; ++band)
        top += kTitleHeight + int(std::lround(fDesigner->HeightOf(band) * scale));
    return {0, top + kTitleHeight, width(), int(std::lround(fDesigner->HeightOf(ABand) * scale))};
}

QPoint TDesignPage::PointOf(int ABand, const QPointF& AMm) const {
    const QRect area = BandArea(ABand);
    return area.topLeft() + (AMm * fDesigner->Scale()).toPoint();
}

// A band is hit from the top of its title strip to kGrip pixels below its area. Those last pixels
// overlap the next band's title; since the bands are tried from the top, the upper one wins, which
// is what lets its lower edge be grabbed from below. AMm is counted from the area's corner, so a
// point in the title strip gives a negative y. Returns -1 and leaves AMm alone when no band is
// hit.
int TDesignPage::BandAt(const QPoint& APoint, QPointF& AMm) const {
    for (int band = 0; band < fDesigner->Bands().size(); ++band) {
        const QRect area = BandArea(band);
        if (APoint.y() >= area.top() - kTitleHeight && APoint.y() <= area.bottom() + kGrip) {
            AMm = QPointF(APoint - area.topLeft()) / fDesigner->Scale();
            return band;
        }
    }
    return -1;
}

QList<QPointF> TDesignPage::Handles() const {
    const int band = fDesigner->SelectedBand(), object = fDesigner->SelectedObject();
    // Handles size one object; several are moved together.
    if (band < 0 || object < 0 || fDesigner->SelectedObjects().size() != 1) return {};
    const double scale = fDesigner->Scale();
    const QRectF& bounds = fDesigner->ObjectsOf(band)[size_t(object)].Bounds;
    const QRectF box = QRectF(bounds.topLeft() * scale, bounds.size() * scale).translated(BandArea(band).topLeft());
    const QPointF c = box.center();
    // Eight points clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7
    // the middles of the sides. The mouse handling takes the position in this list as the handle's
    // number, so the order must not change on its own.
    return {box.topLeft(),     {c.x(), box.top()},    box.topRight(), {box.right(), c.y()},
            box.bottomRight(), {c.x(), box.bottom()}, box.bottomLeft(), {box.left(), c.y()}};
}

void TDesignPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double scale = fDesigner->Scale();
    // The grid's dots: every step that is at least 8 pixels apart.
    double step = fDesigner->GridSize();
    // Thins out the dots when zoomed out. At 100 % a millimetre is about 3.78 pixels, so a grid of
    // 1 mm would give 3.78, below 8; the step becomes 5 mm and the dots lie 18.9 pixels apart.
    // Snapping still uses the full grid.
    while (step * scale < 8)
        step *= 5;
    for (int band = 0; band < fDesigner->Bands().size(); ++band) {
        const QRect area = BandArea(band);
        const QRect title(0, area.top() - kTitleHeight, width(), kTitleHeight);
        const bool selected = band == fDesigner->SelectedBand();
        painter.fillRect(title, palette().color(selected ? QPalette::Highlight : QPalette::Button));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        painter.drawText(title.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, fDesigner->Bands()[band].Title);
        if (fDesigner->SnapToGrid()) {
            painter.setPen(QPen(palette().color(QPalette::Midlight), 1));
            for (double y = 0; y * scale <= area.height(); y += step)
                for (double x = 0; x * scale <= area.width(); x += step)
                    painter.drawPoint(QPointF(x * scale, area.top() + y * scale));
        }
        // The band is drawn as a small page of its own by the same PaintPage that takes prepared
        // pages. The template's texts go in as they stand, with their expressions not evaluated.
        TPreparedPage page;
        page.Size = QSizeF(width() / scale, fDesigner->HeightOf(band));
        const std::vector<TReportObject>& objects = fDesigner->ObjectsOf(band);
        for (const TReportObject& object : objects) {
            TPageItem item;
            // Indexed by the numeric value of the object's kind, so the entries must stand in the
            // order in which TReportObjectKind declares its members. A new kind needs an entry
            // here too.
            static const TPageItemKind kinds[] = {TPageItemKind::Text, TPageItemKind::Picture, TPageItemKind::Line,
                                                  TPageItemKind::Rectangle, TPageItemKind::CheckBox};
            item.Kind = kinds[int(object.Kind)];
            item.Bounds = object.Bounds;
            item.Text = object.Text;
            item.Font = object.Font;
            item.Alignment = object.Alignment;
            item.WordWrap = object.WordWrap;
            item.Frame = object.Frame;
            item.Fill = object.Fill;
            item.Color = object.Color;
            item.LineWidth = object.LineWidth;
            item.Checked = object.Checked;
            if (object.Kind == TReportObjectKind::Picture) item.Picture = fDesigner->PictureOf(object.File);
            // One item is added for each object, in the same order. The loop for pictures without
            // image further down depends on that, as it uses one index for both lists.
            page.Items.push_back(std::move(item));
        }
        painter.save();
        // Moves the origin to the band's corner, so the objects' own coordinates can be used until
        // the matching restore. The line under the band is drawn after the restore, as it is given
        // in the page's coordinates.
        painter.translate(area.topLeft());
        // White paper under the band's objects, the grid's dots left showing.
        PaintPage(painter, page, scale);
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A picture without image (an image field, a file that is missing) shows its place and source.
        for (size_t index = 0; index < objects.size(); ++index)
            if (objects[index].Kind == TReportObjectKind::Picture && page.Items[index].Picture.isEmpty()) {
                const QRectF box(objects[index].Bounds.topLeft() * scale, objects[index].Bounds.size() * scale);
                painter.drawRect(box);
                painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                                 objects[index].Field.isEmpty() ? objects[index].File : objects[index].Field);
            }
        painter.restore();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
    }
    // Selection marks come after all bands are painted, so that no later band's title or objects
    // cover them.
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(QPen(highlight, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    if (fDesigner->SelectedBand() >= 0)
        for (const int object : fDesigner->SelectedObjects()) {
            const QRectF& bounds = fDesigner->ObjectsOf(fDesigner->SelectedBand())[size_t(object)].Bounds;
            painter.drawRect(QRectF(bounds.topLeft() * scale, bounds.size() * scale)
                                 .translated(BandArea(fDesigner->SelectedBand()).topLeft()));
        }
    if (fDrag == TDrag::Frame) {
        painter.setPen(QPen(highlight, 1, Qt::DotLine));
        painter.drawRect(fFrame.normalized());
    }
    const QList<QPointF> handles = Handles();
    if (!handles.isEmpty()) {
        for (const QPointF& handle : handles)
            painter.fillRect(QRectF(handle - QPointF(kHandle / 2.0, kHandle / 2.0), QSizeF(kHandle, kHandle)), highlight);
    }
}

void TDesignPage::mousePressEvent(QMouseEvent* AEvent) {
    setFocus(Qt::MouseFocusReason);
    if (AEvent->button() != Qt::LeftButton) return QWidget::mousePressEvent(AEvent);
    const QPoint at = AEvent->position().toPoint();
    // The state before the drag is kept for the undo command. While dragging, the root is replaced
    // on many mouse moves without a command, and the release compares the final root with this
    // one.
    fDragRoot = fDesigner->Json();
    // A handle of the selected object.
    const QList<QPointF> handles = Handles();
    // Handles are tried before bands and objects, since they reach beyond the object's box and may
    // lie over a neighbour or another band. The area that reacts is twice as wide and high as the
    // square that is drawn.
    for (int handle = 0; handle < handles.size(); ++handle)
        if (QRectF(handles[handle] - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)).contains(at)) {
            fDragBand = fDesigner->SelectedBand();
            fDragHandle = handle;
            fDragBounds = fDesigner->ObjectsOf(fDragBand)[size_t(fDesigner->SelectedObject())].Bounds;
            // The start is taken relative to the band and in millimetres, the same measure
            // mouseMoveEvent uses, so the difference between the two is the way the mouse has
            // gone.
            fDragStart = QPointF(at - BandArea(fDragBand).topLeft()) / fDesigner->Scale();
            fDrag = TDrag::Size;
            fDesigner->fDragging = true;
            return;
        }
    QPointF mm;
    const int band = BandAt(at, mm);
    if (band < 0) return;
    fDragBand = band;
    fDragStart = mm;
    // With a tool chosen, the click places a new object and starts no drag. The tool is cleared
    // first, so one choice gives one object even if adding it throws. A click on the band's title
    // gives a negative y, which is raised to 0.
    if (const auto kind = fDesigner->PendingKind()) {
        fDesigner->ClearPendingKind();
        fDesigner->Try([&] {
            fDesigner->AddObject(band, *kind, QPointF(fDesigner->Snapped(mm.x()), fDesigner->Snapped(std::max(0.0, mm.y()))));
        });
        return;
    }
    const QRect area = BandArea(band);
    // From kGrip - 2 = 3 pixels above the lower edge down to the kGrip pixels below it that BandAt
    // still counts to this band, the click grabs the edge. This is tested before the objects, so
    // an object that reaches down to the edge does not block it.
    if (std::abs(at.y() - area.bottom()) <= kGrip - 2 || at.y() > area.bottom()) {
        fDrag = TDrag::BandHeight;
        fDragHeight = fDesigner->HeightOf(band);
        fDesigner->fDragging = true;
        fDesigner->Select(band, -1);
        return;
    }
    const double scale = fDesigner->Scale();
    const auto& objects = fDesigner->ObjectsOf(band);
    // Runs from the last object to the first: later ones are painted over earlier ones, so the
    // topmost under the mouse is hit.
    for (int object = int(objects.size()) - 1; object >= 0; --object) {
        const QRectF bounds = objects[size_t(object)].Bounds.normalized();
        const QRectF box(bounds.topLeft() * scale, bounds.size() * scale);
        // Two pixels of tolerance on each side make thin objects reachable; a line of height 0
        // would otherwise have no area to click on.
        if (box.adjusted(-2, -2, 2, 2).contains(mm * scale)) {
            if (AEvent->modifiers() & Qt::ShiftModifier) {
                // Returns with no drag begun, so the mouse moves that follow a Shift click change
                // nothing.
                fDesigner->ToggleSelected(band, object);
                return;
            }
            // A click on one of several selected objects moves them all.
            if (band != fDesigner->SelectedBand() || !fDesigner->SelectedObjects().contains(object))
                fDesigner->Select(band, object);
            fDrag = TDrag::Move;
            fDragBounds = objects[size_t(object)].Bounds;
            // The starting bounds are stored in the order of SelectedObjects, and the move looks
            // them up by an object's position in that list.
            fDragAll.clear();
            for (const int selected : fDesigner->SelectedObjects())
                fDragAll << objects[size_t(selected)].Bounds;
            fDesigner->fDragging = true;
            return;
        }
    }
    // On the band's free ground a frame is drawn around the objects to select.
    fDesigner->Select(band, -1);
    fDrag = TDrag::Frame;
    fFrame = QRect(at, at);
}

void TDesignPage::mouseMoveEvent(QMouseEvent* AEvent) {
    if (fDrag == TDrag::None) return QWidget::mouseMoveEvent(AEvent);
    if (fDrag == TDrag::Frame) {
        fFrame.setBottomRight(AEvent->position().toPoint());
        update();
        return;
    }
    const QRect area = BandArea(fDragBand);
    const QPointF mm = QPointF(AEvent->position().toPoint() - area.topLeft()) / fDesigner->Scale();
    // Measured from the press and not from the last move. New positions are computed from the
    // bounds at the press plus this whole distance, so the rounding of snapping does not add up
    // over many small moves.
    const QPointF delta = mm - fDragStart;
    const auto snap = [this](double AMm) { return fDesigner->Snapped(AMm); };
    // Mouse moves change the template directly through the designer. As fDragging is set, Apply
    // pushes no command for them.
    fDesigner->Try([&] {
        switch (fDrag) {
        case TDrag::Move: {
            // The grabbed object snaps; the others keep their places beside it.
            const QPointF shift(snap(fDragBounds.left() + delta.x()) - fDragBounds.left(),
                                snap(fDragBounds.top() + delta.y()) - fDragBounds.top());
            // A copy, because applying the change parses the template again and may trim the
            // designer's own list.
            const QList<int> selected = fDesigner->SelectedObjects();
            fDesigner->ChangeObjects(
                fDragBand, selected,
                [&](QJsonObject& AObject, int AIndex) {
                    const QRectF& start = fDragAll.value(selected.indexOf(AIndex));
                    AObject[QStringLiteral("left")] = start.left() + shift.x();
                    AObject[QStringLiteral("top")] = start.top() + shift.y();
                },
                QStringLiteral("Move"));
            break;
        }
        case TDrag::Size: {
            // The handle's edges follow the mouse; the others stay.
            const bool line = fDesigner->ObjectsOf(fDragBand)[size_t(fDesigner->SelectedObject())].Kind ==
                              TReportObjectKind::Line;
            // A line may shrink to zero in width or height, as that is what makes it upright or
            // level; other objects keep a least size.
            const double least = line ? 0 : fDesigner->Snapped(1);
            double left = fDragBounds.left(), top = fDragBounds.top(), right = fDragBounds.right(),
                   bottom = fDragBounds.bottom();
            const int h = fDragHandle;
            // Each handle moves the edges it lies on: 0, 6 and 7 the left one, 2, 3 and 4 the
            // right, 0 to 2 the top, 4 to 6 the bottom. The limits stop an edge before it passes
            // the opposite one, so the box cannot turn inside out.
            if (h == 0 || h == 6 || h == 7) left = std::min(snap(left + delta.x()), right - least);
            if (h == 2 || h == 3 || h == 4) right = std::max(snap(right + delta.x()), left + least);
            if (h == 0 || h == 1 || h == 2) top = std::min(snap(top + delta.y()), bottom - least);
            if (h == 4 || h == 5 || h == 6) bottom = std::max(snap(bottom + delta.y()), top + least);
            fDesigner->SetObjectBounds(fDragBand, fDesigner->SelectedObject(), QRectF(QPointF(left, top), QPointF(right, bottom)));
            break;
        }
        case TDrag::BandHeight:
            // The height follows the lower edge from its value at the press and stops at 0. The
            // band's own top does not move meanwhile, so the mouse position relative to it stays
            // meaningful.
            fDesigner->SetBandHeight(fDragBand, std::max(0.0, snap(fDragHeight + delta.y())));
            break;
        case TDrag::None:
        case TDrag::Frame:
            break;
        }
    });
}

void TDesignPage::mouseReleaseEvent(QMouseEvent* AEvent) {
    if (fDrag == TDrag::None) return;
    // Takes in the final mouse position. It must run before the drag is ended, since
    // mouseMoveEvent does nothing for a drag of the kind None.
    mouseMoveEvent(AEvent);
    const TDrag drag = std::exchange(fDrag, TDrag::None);
    if (drag == TDrag::Frame) {
        // The band's objects the frame touches.
        const QRectF frame =
            QRectF(fFrame.normalized().translated(-BandArea(fDragBand).topLeft())).adjusted(0, 0, 1, 1);
        const double scale = fDesigner->Scale();
        const auto& objects = fDesigner->ObjectsOf(fDragBand);
        // A press and release on one spot leaves a frame of 1 by 1 pixels, 2 by 2 after the
        // adjustment, and so selects nothing: a plain click on free ground only selects the band.
        if (frame.width() > 2 || frame.height() > 2)
            for (int object = 0; object < int(objects.size()); ++object) {
                // The box is widened by a pixel on each side, as a line of height 0 has an empty
                // rectangle and an empty rectangle intersects nothing.
                const QRectF& bounds = objects[size_t(object)].Bounds;
                if (frame.intersects(QRectF(bounds.topLeft() * scale, bounds.size() * scale).adjusted(-1, -1, 1, 1)))
                    fDesigner->ToggleSelected(fDragBand, object);
            }
        fFrame = QRect();
        update();
        return;
    }
    // From here on Apply pushes commands again. The command for the drag itself is pushed right
    // below, so a drag that ends where it began leaves no entry in the undo list.
    fDesigner->fDragging = false;
    // The whole drag is one change.
    if (fDesigner->Json() != fDragRoot)
        fDesigner->fUndo->push(new TTemplateCommand(fDesigner, fDragRoot, fDesigner->Json(),
                                                    drag == TDrag::Move   ? QStringLiteral("Move")
                                                    : drag == TDrag::Size ? QStringLiteral("Size")
                                                                          : QStringLiteral("Band height")));
}

void TDesignPage::keyPressEvent(QKeyEvent* AEvent) {
    // One key press moves by a step of the grid, or by a tenth of a millimetre without it, which
    // is also the step Snapped rounds to in that case; a smaller step could be rounded away.
    const double step = fDesigner->SnapToGrid() ? fDesigner->GridSize() : 0.1;
    double dx = 0, dy = 0;
    switch (AEvent->key()) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    case Qt::Key_Escape:
        fDesigner->ClearPendingKind();
        // Drops the objects from the selection but keeps their band selected.
        fDesigner->Select(fDesigner->SelectedBand(), -1);
        return;
    default:
        return QWidget::keyPressEvent(AEvent);
    }
    // Without a selected object the arrow keys go on to the base class, which leaves them to the
    // widgets around the page.
    if (fDesigner->SelectedObjects().isEmpty()) return QWidget::keyPressEvent(AEvent);
    fDesigner->Try([&] {
        if (AEvent->modifiers() & Qt::ShiftModifier)
            fDesigner->ResizeSelection(dx, dy);
        else
            fDesigner->MoveSelection(dx, dy);
    });
}

void TDesignPage::wheelEvent(QWheelEvent* AEvent) {
    if (!(AEvent->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(AEvent);
    // A usual wheel notch is 120 units. Smaller steps of a fine wheel divide to 0, and ZoomByWheel
    // ignores that value.
    fDesigner->ZoomByWheel(AEvent->angleDelta().y() / 120);
    AEvent->accept();
}

void TDesignPage::contextMenuEvent(QContextMenuEvent* AEvent) {
    QPointF mm;
    const int band = BandAt(AEvent->pos(), mm);
    // Selects the band under the mouse, so the commands of the menu act on what was clicked. If it
    // is the selected band already, its selected objects are kept for Cut, Copy and Delete.
    if (band >= 0 && band != fDesigner->SelectedBand()) fDesigner->Select(band, -1);
    QMenu menu(this);
    for (const char* text : {"Cut", "Copy", "Paste", "Delete"})
        menu.addAction(fDesigner->Action(QString::fromLatin1(text)));
    menu.addSeparator();
    menu.addMenu(fDesigner->BandMenu());
    for (const char* text : {"Remove band", "Band up", "Band down"})
        menu.addAction(fDesigner->Action(QString::fromLatin1(text)));
    menu.addSeparator();
    menu.addAction(fDesigner->Action(QStringLiteral("Page setup...")));
    menu.addAction(fDesigner->Action(QStringLiteral("Script...")));
    menu.exec(AEvent->globalPos());
}

void TDesignPage::dragEnterEvent(QDragEnterEvent* AEvent) {
    if (AEvent->mimeData()->hasFormat(QLatin1String(SDesignFieldMime))) AEvent->acceptProposedAction();
}

void TDesignPage::dragMoveEvent(QDragMoveEvent* AEvent) {
    QPointF mm;
    // Accepted over a band only, so the cursor shows where a drop would do something.
    if (AEvent->mimeData()->hasFormat(QLatin1String(SDesignFieldMime)) && BandAt(AEvent->position().toPoint(), mm) >= 0)
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TDesignPage::dropEvent(QDropEvent* AEvent) {
    QPointF mm;
    const int band = BandAt(AEvent->position().toPoint(), mm);
    if (band < 0 || !AEvent->mimeData()->hasFormat(QLatin1String(SDesignFieldMime))) return;
    const QString expression = QString::fromUtf8(AEvent->mimeData()->data(QLatin1String(SDesignFieldMime)));
    fDesigner->Try([&] {
        // A drop on a band's title has a negative y and lands at the top of the band, at 0.
        fDesigner->AddField(band, expression, QPointF(fDesigner->Snapped(std::max(0.0, mm.x())),
                                                      fDesigner->Snapped(std::max(0.0, mm.y()))));
    });
    AEvent->acceptProposedAction();
}

// ---- the data tree --------------------------------------------------------------------------------

QStringList TDesignDataTree::mimeTypes() const {
    // The first type is the one the design page accepts; the plain text lets a field be dropped
    // into other text widgets as its expression.
    return {QLatin1String(SDesignFieldMime), QStringLiteral("text/plain")};
}

QMimeData* TDesignDataTree::mimeData(const QList<QTreeWidgetItem*>& AItems) const {
    // The first item that carries an expression is the one dragged. The headings and the data
    // sources themselves carry none. With nothing to drag the result is null, and Qt's item views
    // then start no drag.
    for (const QTreeWidgetItem* item : AItems) {
        const QString expression = item->data(0, Qt::UserRole).toString();
        if (expression.isEmpty()) continue;
        auto* data = new QMimeData;
        data->setData(QLatin1String(SDesignFieldMime), expression.toUtf8());
        data->setText(expression);
        return data;
    }
    return nullptr;
}

// ---- the page set-up ------------------------------------------------------------------------------

namespace {
struct TPaperSize {
    const char* Name;
    double Width, Height; // portrait
};
// The position in this table is also the index in the combo box. The entry after the last one,
// "Custom", is thereby the index just past the table's end.
constexpr TPaperSize kPaperSizes[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210},
                                      {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
} // namespace

TPageSetupDialog::TPageSetupDialog(const TReportPageSetup& APage, QWidget* AParent)
    : QDialog(AParent), fSize(new QComboBox), fOrientation(new QComboBox), fWidth(new QDoubleSpinBox),
      fHeight(new QDoubleSpinBox) {
    setWindowTitle(QStringLiteral("Page setup"));
    setObjectName(QStringLiteral("PageSetup"));
    auto* form = new QFormLayout(this);
    for (const TPaperSize& size : kPaperSizes)
        fSize->addItem(QString::fromLatin1(size.Name));
    fSize->addItem(QStringLiteral("Custom"));
    fOrientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    for (QDoubleSpinBox* box : {fWidth, fHeight}) {
        box->setRange(1, 5000);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" mm"));
    }
    form->addRow(QStringLiteral("Size"), fSize);
    form->addRow(QStringLiteral("Orientation"), fOrientation);
    form->addRow(QStringLiteral("Width"), fWidth);
    form->addRow(QStringLiteral("Height"), fHeight);
    const char* const sides[] = {"Left margin", "Top margin", "Right margin", "Bottom margin"};
    const double margins[] = {APage.Margins.left(), APage.Margins.top(), APage.Margins.right(), APage.Margins.bottom()};
    for (int side = 0; side < 4; ++side) {
        fMargins[side] = new QDoubleSpinBox;
        fMargins[side]->setRange(0, 1000);
        fMargins[side]->setDecimals(1);
        fMargins[side]->setSuffix(QStringLiteral(" mm"));
        fMargins[side]->setValue(margins[side]);
        form->addRow(QString::fromLatin1(sides[side]), fMargins[side]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    fWidth->setValue(APage.Width);
    fHeight->setValue(APage.Height);
    const bool landscape = APage.Width > APage.Height;
    fOrientation->setCurrentIndex(landscape ? 1 : 0);
    const double shorter = std::min(APage.Width, APage.Height), longer = std::max(APage.Width, APage.Height);
    // Starts on Custom and switches to a named size when both sides match. The sides are compared
    // as shorter and longer, so 297 by 210 is found as A4 as well. The tolerance of 0.05 mm is
    // half a step of the boxes' one decimal.
    fSize->setCurrentIndex(fSize->count() - 1);
    for (int i = 0; i < int(std::size(kPaperSizes)); ++i)
        if (std::abs(kPaperSizes[i].Width - shorter) < 0.05 && std::abs(kPaperSizes[i].Height - longer) < 0.05)
            fSize->setCurrentIndex(i);
    // Connected only after the boxes have their first values. Earlier, setting the indexes above
    // would run these handlers and overwrite the width and height of the page passed in.
    connect(fSize, &QComboBox::currentIndexChanged, this, [this] { SizeChosen(); });
    connect(fOrientation, &QComboBox::currentIndexChanged, this, [this] {
        // The sides trade places when the orientation turns.
        const double width = fWidth->value(), height = fHeight->value();
        // Swaps only when the sides do not fit the new orientation. SizeChosen may have set them
        // right already, and a square page has nothing to swap.
        if ((Landscape() && width < height) || (!Landscape() && width > height)) {
            fWidth->setValue(height);
            fHeight->setValue(width);
        }
    });
}

void TPageSetupDialog::SizeChosen() {
    const int index = fSize->currentIndex();
    // Custom, whose index is the table's length, leaves the width and height as they are, and so
    // does an index of -1 for no choice.
    if (index < 0 || index >= int(std::size(kPaperSizes))) return;
    const TPaperSize& size = kPaperSizes[index];
    // The table holds portrait sizes: A4 gives 210 by 297 in portrait and 297 by 210 in landscape.
    fWidth->setValue(Landscape() ? size.Height : size.Width);
    fHeight->setValue(Landscape() ? size.Width : size.Height);
}

bool TPageSetupDialog::Landscape() const {
    return fOrientation->currentIndex() == 1;
}

TReportPageSetup TPageSetupDialog::Page() const {
    TReportPageSetup page;
    page.Width = fWidth->value();
    page.Height = fHeight->value();
    // The margins were filled in the order left, top, right, bottom, which is also the order of
    // QMarginsF's arguments.
    page.Margins = QMarginsF(fMargins[0]->value(), fMargins[1]->value(), fMargins[2]->value(), fMargins[3]->value());
    return page;
}

// ---- the designer ---------------------------------------------------------------------------------

TReportDesigner::TReportDesigner(QWidget* AParent)
    : QWidget(AParent), fToolBar(new QToolBar(this)), fUndo(new QUndoStack(this)), fBandMenu(new QMenu(this)),
      fZoomBox(new QComboBox), fArea(new QScrollArea), fPage(new TDesignPage(this)), fProperties(new QTableWidget(0, 2)),
      fDataTree(new TDesignDataTree), fStatus(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fToolBar);
    fSplitter = new QSplitter(this);
    layout->addWidget(fSplitter, 1);
    layout->addWidget(fStatus);
    fSplitter->addWidget(fDataTree);
    fSplitter->addWidget(fArea);
    fSplitter->addWidget(fProperties);
    fSplitter->setStretchFactor(1, 1);
    fSplitter->setSizes({160, 600, 240});
    fArea->setWidget(fPage);
    fArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fArea->setBackgroundRole(QPalette::Dark);
    // Lets eventFilter see the viewport's resizes, to keep a fitted zoom, and the wheel over the
    // ground beside the page.
    fArea->viewport()->installEventFilter(this);

    // The restricted designer's commands: no new report, no open, no save as, no recent files.
    auto* tools = new QActionGroup(this);
    // At most one tool is active, and clicking the active one again switches it off, which a plain
    // exclusive group would not allow.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const struct {
        const char* Text;
        TReportObjectKind Kind;
    } kinds[] = {{"Text", TReportObjectKind::Text},
                 {"Picture", TReportObjectKind::Picture},
                 {"Line", TReportObjectKind::Line},
                 {"Rectangle", TReportObjectKind::Rectangle},
                 {"Check box", TReportObjectKind::CheckBox}};
    for (const auto& kind : kinds) {
        QAction* action = fToolBar->addAction(QString::fromUtf8(kind.Text));
        action->setCheckable(true);
        tools->addAction(action);
        fToolActions << action;
        const TReportObjectKind objectKind = kind.Kind;
        // Changing from one tool to another toggles both actions. The tool that goes off clears
        // the pending kind only if it is still its own, so the order of the two signals does not
        // matter.
        connect(action, &QAction::toggled, this, [this, objectKind](bool AChecked) {
            if (AChecked)
                fPendingKind = objectKind;
            else if (fPendingKind == objectKind)
                fPendingKind.reset();
        });
    }
    // Every command: its text, its keys (on the designer, or on the page alone) and its work.
    const auto command = [this](const char* AText, const QKeySequence& AKeys, bool APageOnly, std::function<void()> AWork) {
        QAction* action = fToolBar->addAction(QString::fromUtf8(AText));
        if (!AKeys.isEmpty()) {
            action->setShortcut(AKeys);
            // Cut, Copy, Paste and Delete react only while the page has the focus, so the same
            // keys still edit text in the property list. Undo and Redo work from the whole
            // designer. For either, the action must be added to the widget that is to hear its
            // keys, as the shortcut context is judged by the widgets an action belongs to.
            action->setShortcutContext(APageOnly ? Qt::WidgetShortcut : Qt::WidgetWithChildrenShortcut);
            (APageOnly ? static_cast<QWidget*>(fPage) : static_cast<QWidget*>(this))->addAction(action);
        }
        // Each command runs inside Try, so an exception from its work ends up in the status line
        // and does not escape into Qt's event loop.
        connect(action, &QAction::triggered, this, [this, work = std::move(AWork)] { Try(work); });
        return action;
    };
    fToolBar->addSeparator();
    command("Undo", QKeySequence::Undo, false, [this] { fUndo->undo(); });
    command("Redo", QKeySequence::Redo, false, [this] { fUndo->redo(); });
    command("Cut", QKeySequence::Cut, true, [this] { CutSelection(); });
    command("Copy", QKeySequence::Copy, true, [this] { CopySelection(); });
    command("Paste", QKeySequence::Paste, true, [this] { Paste(); });
    command("Delete", QKeySequence::Delete, true, [this] { DeleteSelection(); });
    fToolBar->addSeparator();
    fBandMenu->setTitle(QStringLiteral("Add band"));
    const std::pair<const char*, TReportBandKind> bandKinds[] = {
        {"Report title", TReportBandKind::ReportTitle},   {"Page header", TReportBandKind::PageHeader},
        {"Column header", TReportBandKind::ColumnHeader}, {"Master data", TReportBandKind::MasterData},
        {"Detail data", TReportBandKind::DetailData},     {"Group header", TReportBandKind::GroupHeader},
        {"Group footer", TReportBandKind::GroupFooter},   {"Column footer", TReportBandKind::ColumnFooter},
        {"Page footer", TReportBandKind::PageFooter},     {"Report summary", TReportBandKind::ReportSummary}};
    for (const auto& [text, kind] : bandKinds) {
        const TReportBandKind bandKind = kind;
        connect(fBandMenu->addAction(QString::fromUtf8(text)), &QAction::triggered, this,
                [this, bandKind] { Try([&] { AddBand(bandKind); }); });
    }
    QAction* addBand = fToolBar->addAction(QStringLiteral("Add band"));
    addBand->setMenu(fBandMenu);
    // Opens the menu on a plain click; the action has no work of its own.
    if (auto* button = qobject_cast<QToolButton*>(fToolBar->widgetForAction(addBand)))
        button->setPopupMode(QToolButton::InstantPopup);
    command("Remove band", {}, false, [this] { RemoveBand(fSelectedBand); });
    command("Band up", {}, false, [this] { MoveBand(fSelectedBand, -1); });
    command("Band down", {}, false, [this] { MoveBand(fSelectedBand, 1); });
    fToolBar->addSeparator();
    command("Page setup...", {}, false, [this] { ShowPageSetup(); });
    command("Script...", {}, false, [this] { ShowScript(); });
    QAction* snap = fToolBar->addAction(QStringLiteral("Snap to grid"));
    snap->setCheckable(true);
    snap->setChecked(true);
    connect(snap, &QAction::toggled, this, [this](bool AOn) { SetSnapToGrid(AOn); });
    fZoomBox->setObjectName(QStringLiteral("Zoom"));
    fZoomBox->setEditable(true);
    fZoomBox->setInsertPolicy(QComboBox::NoInsert);
    fZoomBox->addItems({QStringLiteral("Fit width"), QStringLiteral("Whole page"), QStringLiteral("50%"), QStringLiteral("75%"),
                        QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("400%")});
    fToolBar->addWidget(fZoomBox);
    const auto zoomChosen = [this](const QString& AText) {
        if (AText == u"Fit width") return SetZoomFit(TZoomFit::Width);
        if (AText == u"Whole page") return SetZoomFit(TZoomFit::WholePage);
        QString number = AText.trimmed();
        // "150%", "150 %" and "150" all give 150. Text that is no number, or not above zero, runs
        // ApplyZoom, which writes the zoom in use back into the box.
        if (number.endsWith(u'%')) number.chop(1);
        bool ok = false;
        const double percent = QLocale::c().toDouble(number.trimmed(), &ok);
        if (ok && percent > 0)
            SetZoom(percent);
        else
            ApplyZoom();
    };
    connect(fZoomBox, &QComboBox::textActivated, this, zoomChosen);
    fToolBar->addSeparator();
    fSaveAction = fToolBar->addAction(QStringLiteral("Save"));
    // Saves while the focus is inside the designer only: the window around it may have a Save of
    // its own on the same keys (see event()).
    fSaveAction->setShortcut(QKeySequence::Save);
    fSaveAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(fSaveAction);
    connect(fSaveAction, &QAction::triggered, this, [this] {
        // Not run through Try, which would clear the status line after success and with it the
        // message that the file was saved.
        try {
            Save();
            fStatus->setText(QStringLiteral("Saved %1").arg(fFileName));
        } catch (const Exception& e) {
            fStatus->setText(e.Message());
        }
    });
    connect(fUndo, &QUndoStack::indexChanged, this, [this] { UpdateActions(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });

    fProperties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    fProperties->verticalHeader()->hide();
    fProperties->horizontalHeader()->setStretchLastSection(true);
    connect(fProperties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
        // The signal also comes when FillProperties writes into the table; fFilling keeps those
        // writes from being taken as input. Column 0 holds the names.
        if (fFilling || AItem->column() != 1) return;
        const QString name = fProperties->item(AItem->row(), 0)->text();
        try {
            SetProperty(name, AItem->text());
            fStatus->clear();
        } catch (const Exception& e) {
            fStatus->setText(e.Message());
            // Puts the template's value back in place of the refused text.
            FillProperties();
        }
    });
    fDataTree->setHeaderHidden(true);
    fDataTree->setDragEnabled(true);
    fDataTree->setDragDropMode(QAbstractItemView::DragOnly);
    SetData(QStringList(), QStringList());
    // Parses an empty template, so that the band lists, the template and the page agree before
    // anything paints or asks for them.
    Reparse(QJsonObject());
    UpdateActions();
    fZoomBox->setEditText(QStringLiteral("100%"));
}

TReportDesigner::~TReportDesigner() {
    // The stack empties itself as it goes, after the commands it would update.
    QObject::disconnect(fUndo, nullptr, this, nullptr);
    // The clipboard belongs to the application and outlives the designer.
    QObject::disconnect(QApplication::clipboard(), nullptr, this, nullptr);
}

// The texts of the toolbar's actions serve as their names, for the context menu and for
// UpdateActions. Returns null for a text that is not there.
QAction* TReportDesigner::Action(const QString& AText) const {
    for (QAction* action : fToolBar->actions())
        if (action->text() == AText) return action;
    return nullptr;
}

// The place where errors of user actions end: an Exception becomes the status line's text, and
// success clears an older message. Other types of exception pass through.
void TReportDesigner::Try(const std::function<void()>& AAction) {
    try {
        AAction();
        fStatus->clear();
    } catch (const Exception& e) {
        fStatus->setText(e.Message());
    }
}

void TReportDesigner::LoadFromJson(const QJsonObject& ARoot, const QString& APath) {
    // A text that is no template leaves the designer on its template and its file.
    const QString previousName = fFileName, previousFolder = fTemplate.Folder;
    // The path and folder are set before parsing, as Reparse hands both to the parser. That is why
    // they must be put back by hand when it throws, while the root and the bands are still
    // untouched then.
    fFileName = APath;
    fTemplate.Folder = QFileInfo(APath).absolutePath();
    try {
        Reparse(ARoot);
    } catch (const Exception&) {
        fFileName = previousName;
        fTemplate.Folder = previousFolder;
        throw;
    }
    // Cached pictures are dropped, so the files are read anew for the loaded template. The undo
    // list goes too: its commands hold roots of the earlier template and would bring that one back
    // under the new file name.
    fPictures.clear();
    fUndo->clear();
    fSelectedBand = fSelectedObject = -1;
    fSelectedObjects.clear();
    FillProperties();
    UpdateActions();
    ApplyZoom();
}

void TReportDesigner::LoadFromFile(const QString& APath) {
    QJsonObject root;
    CheckReportFile(APath, QStringLiteral("report template"), SReportTemplateLimit);
    QFile file(APath);
    // An empty path or a file that does not exist gives an empty template and no error. The path
    // is still kept, so saving creates the file.
    if (!APath.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The report template %1 cannot be read: %2").arg(APath, file.errorString()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw Exception(QStringLiteral("The report template %1 is not valid: %2")
                                .arg(APath, error.error != QJsonParseError::NoError ? error.errorString()
                                                                                    : QStringLiteral("it is not a JSON object")));
        root = document.object();
    }
    LoadFromJson(root, APath);
    // LoadFromJson leaves the modified flag alone; only a template that comes from its file counts
    // as saved.
    SetModified(false);
}

void TReportDesigner::Save() {
    if (fFileName.isEmpty()) throw Exception(QStringLiteral("The report has no template file to save to"));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a write that
    // fails halfway leaves the former template whole. What is written is the edited JSON and not
    // the parsed template, so keys the designer does not touch are kept.
    QSaveFile file(fFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(fRoot).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw Exception(QStringLiteral("The report template %1 cannot be written: %2").arg(fFileName, file.errorString()));
    fUndo->setClean();
    SetModified(false);
}

void TReportDesigner::SetData(const QStringList& ADataSources, const QStringList& AVariables) {
    QList<TDesignDataSource> sources;
    // For callers that know no fields: each name becomes a source with an empty field list.
    for (const QString& name : ADataSources)
        sources << TDesignDataSource{name, {}};
    SetData(sources, AVariables);
}

void TReportDesigner::SetData(const QList<TDesignDataSource>& ADataSources, const QStringList& AVariables) {
    fDataSources = ADataSources;
    fDataTree->clear();
    const auto flags = [](bool AEditable, bool ADraggable) {
        Qt::ItemFlags result = Qt::ItemIsEnabled;
        if (AEditable) result |= Qt::ItemIsEditable;
        if (ADraggable) result |= Qt::ItemIsDragEnabled | Qt::ItemIsSelectable;
        return result;
    };
    // CheckOp answers whether an operation is allowed, and for this restriction the answer is no,
    // so the names in the tree cannot be edited.
    const bool sourcesEditable = TfrxDesignerFormEx::CheckOp(drDontEditInternalDatasets);
    auto* sources = new QTreeWidgetItem(fDataTree, {QStringLiteral("Data sources")});
    sources->setFlags(Qt::ItemIsEnabled);
    for (const TDesignDataSource& source : ADataSources) {
        auto* item = new QTreeWidgetItem(sources, {source.Name});
        item->setFlags(flags(sourcesEditable, false));
        for (const QString& field : source.Fields) {
            auto* fieldItem = new QTreeWidgetItem(item, {field});
            fieldItem->setFlags(flags(sourcesEditable, true));
            // The expression a drag carries and a dropped text object gets, such as [Orders.Total]
            // for the field Total of the source Orders. The item's caption stays the plain field
            // name.
            fieldItem->setData(0, Qt::UserRole, QStringLiteral("[%1.%2]").arg(source.Name, field));
        }
    }
    auto* variables = new QTreeWidgetItem(fDataTree, {QStringLiteral("Variables")});
    variables->setFlags(Qt::ItemIsEnabled);
    for (const QString& name : AVariables) {
        auto* item = new QTreeWidgetItem(variables, {name});
        item->setFlags(flags(TfrxDesignerFormEx::CheckOp(drDontEditVariables), true));
        item->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(name));
    }
    fDataTree->expandAll();
}

void TReportDesigner::SetModified(bool AValue) {
    fModified = AValue;
}

// The index must be that of a band in the list; there is no check here, and Select keeps the
// selected band within range. The reference points into the parsed template and is good only until
// the next Reparse, so it must not be kept across a change.
const std::vector<TReportObject>& TReportDesigner::ObjectsOf(int ABand) const {
    return fParsedBands[ABand]->Objects;
}

double TReportDesigner::HeightOf(int ABand) const {
    return fParsedBands[ABand]->Height;
}

void TReportDesigner::Select(int ABand, int AObject) {
    // An index out of range becomes -1, and without a band there is no object either. Both
    // therefore either name something that exists or are -1, which the other methods test for.
    fSelectedBand = ABand >= 0 && ABand < fBands.size() ? ABand : -1;
    fSelectedObject = fSelectedBand >= 0 && AObject >= 0 && AObject < int(ObjectsOf(fSelectedBand).size()) ? AObject : -1;
    fSelectedObjects.clear();
    if (fSelectedObject >= 0) fSelectedObjects << fSelectedObject;
    FillProperties();
    UpdateActions();
    fPage->update();
}

void TReportDesigner::ToggleSelected(int ABand, int AObject) {
    // The selected objects all belong to one band. An object of another band, or an index that
    // does not exist, therefore starts a new selection through Select.
    if (ABand != fSelectedBand || AObject < 0 || AObject >= int(ObjectsOf(ABand).size())) return Select(ABand, AObject);
    if (!fSelectedObjects.removeOne(AObject)) fSelectedObjects << AObject;
    // The object picked last is the main one, whose properties are listed. Taking 2 out of {0, 2}
    // leaves {0} and makes 0 the main one; taking out the last one leaves the band selected.
    fSelectedObject = fSelectedObjects.isEmpty() ? -1 : fSelectedObjects.last();
    FillProperties();
    UpdateActions();
    fPage->update();
}

void TReportDesigner::ClearPendingKind() {
    fPendingKind.reset();
    for (QAction* action : fToolActions)
        action->setChecked(false);
}

double TReportDesigner::Snapped(double AMm) const {
    // Rounds to the nearest step: with a grid of 5 mm, 12.3 gives round(2.46) * 5 = 10. Without
    // snapping, values are still rounded to tenths, so 12.34 becomes 12.3. The step divides and
    // must not be 0.
    const double step = fSnap ? fGrid : 0.1;
    return std::round(AMm / step) * step;
}

void TReportDesigner::SetSnapToGrid(bool AValue) {
    fSnap = AValue;
    // Called from the action's own toggle as well as from outside. The comparison stops the two
    // from calling each other again and again.
    if (QAction* action = Action(QStringLiteral("Snap to grid")); action && action->isChecked() != AValue)
        action->setChecked(AValue);
    fPage->update();
}

QByteArray TReportDesigner::PictureOf(const QString& AFile) {
    if (AFile.isEmpty()) return {};
    // A relative name is looked up beside the template, in its folder.
    const QString path = QFileInfo(AFile).isAbsolute() ? AFile : fTemplate.Folder + u'/' + AFile;
    const auto found = fPictures.constFind(path);
    if (found != fPictures.constEnd()) return *found;
    QFile file(path);
    QByteArray bytes;
    // A picture past the template's bounds is not read into the designer.
    if (file.size() <= SReportTemplateLimit && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A file that could not be read is remembered too, as empty bytes, so painting does not go to
    // the disk again for it each time. A picture that appears later shows up after the next load
    // of a template.
    fPictures.insert(path, bytes);
    return bytes;
}

void TReportDesigner::Reparse(const QJsonObject& ARoot) {
    // Parsing comes before any member is changed. If it throws, the root, the template, the bands
    // and the selection are all still the old ones and fit together.
    TReportTemplate parsed = TReportTemplate::FromJson(QJsonDocument(ARoot).toJson(QJsonDocument::Compact),
                                                       fTemplate.Folder, fFileName);
    parsed.Folder = fTemplate.Folder;
    fRoot = ARoot;
    fTemplate = std::move(parsed);
    // The two lists run in step: fBands has a band's path, kind and title, fParsedBands a pointer
    // to it inside fTemplate. The pointers are valid only as long as fTemplate is not replaced or
    // changed, so both lists are rebuilt whenever it is.
    fBands.clear();
    fParsedBands.clear();
    const auto add = [this](const QVariantList& APath, const TReportBand& ABand, const QString& ATitle) {
        fBands << TDesignBand{APath, ABand.Kind, ATitle};
        fParsedBands << &ABand;
    };
    const auto optional = [&](TReportBandKind AKind, const std::optional<TReportBand>& ABand) {
        const TFixedBand* fixed = FixedBand(AKind);
        if (ABand) add({QString::fromLatin1(fixed->Key)}, *ABand, QString::fromUtf8(fixed->Title));
    };
    std::function<void(const QVariantList&, const TReportDataBand&)> data = [&](const QVariantList& APath,
                                                                               const TReportDataBand& AData) {
        // The bands are listed in the order they enclose each other. With groups 0 and 1 the list
        // has header 0, header 1, the data band, its details with their own groups, then footer 1
        // and footer 0. The details call the same function, so they can nest to the depth the
        // template has.
        for (int group = 0; group < int(AData.Groups.size()); ++group)
            add(Joined(APath, {QStringLiteral("groups"), group, QStringLiteral("header")}), AData.Groups[size_t(group)].Header,
                QStringLiteral("Group header: ") + AData.Groups[size_t(group)].Condition);
        add(APath, AData.Band,
            (AData.Band.Kind == TReportBandKind::DetailData ? QStringLiteral("Detail data: ") : QStringLiteral("Master data: ")) +
                AData.DataSource);
        for (int detail = 0; detail < int(AData.Details.size()); ++detail)
            data(Joined(APath, {QStringLiteral("details"), detail}), AData.Details[size_t(detail)]);
        for (int group = int(AData.Groups.size()) - 1; group >= 0; --group)
            if (const auto& footer = AData.Groups[size_t(group)].Footer)
                add(Joined(APath, {QStringLiteral("groups"), group, QStringLiteral("footer")}), *footer,
                    QStringLiteral("Group footer: ") + AData.Groups[size_t(group)].Condition);
    };
    optional(TReportBandKind::ReportTitle, fTemplate.ReportTitle);
    optional(TReportBandKind::PageHeader, fTemplate.PageHeader);
    optional(TReportBandKind::ColumnHeader, fTemplate.ColumnHeader);
    for (int band = 0; band < int(fTemplate.Data.size()); ++band)
        data({QStringLiteral("data"), band}, fTemplate.Data[size_t(band)]);
    optional(TReportBandKind::ColumnFooter, fTemplate.ColumnFooter);
    optional(TReportBandKind::PageFooter, fTemplate.PageFooter);
    optional(TReportBandKind::ReportSummary, fTemplate.ReportSummary);
    // The selection is kept by index, so an undone change leaves the user in the same place where
    // possible. Indexes past the new ends are dropped; an object or band that moved to another
    // index is not followed here.
    if (fSelectedBand >= fBands.size()) fSelectedBand = -1;
    const int objects = fSelectedBand >= 0 ? int(ObjectsOf(fSelectedBand).size()) : 0;
    fSelectedObjects.removeIf([objects](int AObject) { return AObject >= objects; });
    fSelectedObject = fSelectedObjects.isEmpty() ? -1 : fSelectedObjects.last();
    fPage->Arrange();
}

void TReportDesigner::Changed() {
    SetModified(true);
    FillProperties();
    UpdateActions();
    // Fitting the whole page depends on the sum of the band heights, which the change may have
    // altered. Fitting the width depends on the page set-up alone, and SetPageSetup sees to that.
    if (fZoomFit == TZoomFit::WholePage) ApplyZoom();
    fPage->update();
    if (OnModified) OnModified();
}

void TReportDesigner::Apply(const QJsonObject& ARoot, const QString& ACommand) {
    // A change that leaves the JSON as it was creates no undo entry and does not mark the template
    // as modified.
    if (ARoot == fRoot) return;
    const QJsonObject before = fRoot;
    // If the parser refuses the new root, its exception leaves here with the old template in place
    // and nothing pushed.
    Reparse(ARoot);
    // A drag is one command, pushed when it ends.
    if (!fDragging) fUndo->push(new TTemplateCommand(this, before, fRoot, ACommand));
    Changed();
}

// The way back in for undo and redo. It pushes no command, as the stack is already moving through
// its own, but it does count as a modification.
void TReportDesigner::Restore(const QJsonObject& ARoot) {
    Reparse(ARoot);
    Changed();
}

// The common path of changes to a band and its objects: copy the band's JSON, let the caller
// change the copy, put it back into a new root and apply that. The callback runs before the
// template is parsed again, so it may still use references into the parsed bands; after this
// method returns they are stale.
void TReportDesigner::ChangeBand(int ABand, const std::function<void(QJsonObject&)>& AChange, const QString& ACommand) {
    if (ABand < 0 || ABand >= fBands.size()) return;
    const QVariantList& path = fBands[ABand].Path;
    QJsonObject band = ValueAt(fRoot, path).toObject();
    const QJsonObject before = band;
    AChange(band);
    if (band == before) return;
    Apply(Replaced(fRoot, path, band).toObject(), ACommand);
}

void TReportDesigner::ChangeObject(int ABand, int AObject, const std::function<void(QJsonObject&)>& AChange,
                                   const QString& ACommand) {
    ChangeBand(
        ABand,
        [&](QJsonObject& ABandObject) {
            QJsonArray objects = ABandObject.value(u"objects").toArray();
            if (AObject < 0 || AObject >= objects.size()) return;
            QJsonObject object = objects.at(AObject).toObject();
            // The object's index in the JSON array is the same as in the parsed list. An index out
            // of range leaves the band unchanged, and ChangeBand then applies nothing.
            AChange(object);
            objects[AObject] = object;
            ABandObject[QStringLiteral("objects")] = objects;
        },
        ACommand);
}

void TReportDesigner::ChangeObjects(int ABand, const QList<int>& AObjects,
                                    const std::function<void(QJsonObject&, int)>& AChange, const QString& ACommand) {
    ChangeBand(
        ABand,
        [&](QJsonObject& ABandObject) {
            QJsonArray objects = ABandObject.value(u"objects").toArray();
            // All the objects are changed in one copy of the band, so moving several of them is
            // one parse and one undo entry.
            for (const int index : AObjects) {
                if (index < 0 || index >= objects.size()) continue;
                QJsonObject object = objects.at(index).toObject();
                AChange(object, index);
                objects[index] = object;
            }
            ABandObject[QStringLiteral("objects")] = objects;
        },
        ACommand);
}

void TReportDesigner::AddObject(int ABand, TReportObjectKind AKind, const QPointF& AAt) {
    const TObjectDefaults defaults = DefaultsOf(AKind);
    QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(defaults.Type)},
                       {QStringLiteral("left"), Snapped(AAt.x())},
                       {QStringLiteral("top"), Snapped(AAt.y())},
                       {QStringLiteral("width"), defaults.Width},
                       {QStringLiteral("height"), defaults.Height}};
    if (AKind == TReportObjectKind::Text) object[QStringLiteral("text")] = QStringLiteral("Text");
    AddObjectJson(ABand, object, QStringLiteral("Add object"));
}

void TReportDesigner::AddField(int ABand, const QString& AExpression, const QPointF& AAt) {
    AddObjectJson(ABand,
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                              {QStringLiteral("left"), Snapped(AAt.x())},
                              {QStringLiteral("top"), Snapped(AAt.y())},
                              {QStringLiteral("width"), 30},
                              {QStringLiteral("height"), 6},
                              {QStringLiteral("text"), AExpression}},
                  QStringLiteral("Add field"));
}

void TReportDesigner::AddObjectJson(int ABand, const QJsonObject& AObject, const QString& ACommand) {
    // The index of the new object is taken before the change, as its place after appending is the
    // old count.
    if (ABand < 0 || ABand >= fBands.size() || !TfrxDesignerFormEx::CheckOp(drDontInsertObject)) return;
    const int index = int(ObjectsOf(ABand).size());
    ChangeBand(
        ABand,
        [&](QJsonObject& ABandObject) {
            QJsonArray objects = ABandObject.value(u"objects").toArray();
            objects.append(AObject);
            ABandObject[QStringLiteral("objects")] = objects;
        },
        ACommand);
    Select(ABand, index);
}

void TReportDesigner::SetObjectBounds(int ABand, int AObject, const QRectF& ABounds) {
    ChangeObject(
        ABand, AObject,
        [&](QJsonObject& AObjectJson) {
            const auto set = [&](const QString& AKey, double AValue) {
                // Writes only values that differ, with a missing key counting as 0. An object
                // without a "left" key that stays at 0 gets none, so the JSON stays equal and no
                // change is recorded.
                if (AObjectJson.value(AKey).toDouble(0) != AValue) AObjectJson[AKey] = AValue;
            };
            set(QStringLiteral("left"), ABounds.left());
            set(QStringLiteral("top"), ABounds.top());
            set(QStringLiteral("width"), ABounds.width());
            set(QStringLiteral("height"), ABounds.height());
        },
        QStringLiteral("Move"));
}

void TReportDesigner::SetBandHeight(int ABand, double AHeight) {
    ChangeBand(
        ABand,
        [&](QJsonObject& ABandObject) {
            if (ABandObject.value(u"height").toDouble(0) != AHeight) ABandObject[QStringLiteral("height")] = AHeight;
        },
        QStringLiteral("Band height"));
}

void TReportDesigner::MoveSelection(double ADx, double ADy) {
    if (fSelectedBand < 0 || fSelectedObjects.isEmpty()) return;
    const std::vector<TReportObject>& objects = ObjectsOf(fSelectedBand);
    ChangeObjects(
        fSelectedBand, fSelectedObjects,
        [&](QJsonObject& AObject, int AIndex) {
            const QRectF& bounds = objects[size_t(AIndex)].Bounds;
            // Each object is rounded and stopped at 0 by itself. Moving by 5 to the left, objects
            // at 3 and 20 go to 0 and 15, so the distance between them can shrink at the band's
            // edge.
            AObject[QStringLiteral("left")] = std::max(0.0, Snapped(bounds.left() + ADx));
            AObject[QStringLiteral("top")] = std::max(0.0, Snapped(bounds.top() + ADy));
        },
        QStringLiteral("Move"));
}

void TReportDesigner::ResizeSelection(double ADw, double ADh) {
    if (fSelectedBand < 0 || fSelectedObjects.isEmpty()) return;
    const std::vector<TReportObject>& objects = ObjectsOf(fSelectedBand);
    ChangeObjects(
        fSelectedBand, fSelectedObjects,
        [&](QJsonObject& AObject, int AIndex) {
            const TReportObject& object = objects[size_t(AIndex)];
            // The same least size as when dragging a handle: zero for lines, which can be level or
            // upright, and about a millimetre, rounded to the step, for the rest.
            const double least = object.Kind == TReportObjectKind::Line ? 0 : Snapped(1);
            AObject[QStringLiteral("width")] = std::max(least, Snapped(object.Bounds.width() + ADw));
            AObject[QStringLiteral("height")] = std::max(least, Snapped(object.Bounds.height() + ADh));
        },
        QStringLiteral("Size"));
}

void TReportDesigner::DeleteSelection() {
    if (fSelectedBand < 0) return;
    // With no object selected the command is meant for the band itself, which goes with its
    // content.
    if (fSelectedObjects.isEmpty()) return RemoveBand(fSelectedBand);
    if (!TfrxDesignerFormEx::CheckOp(drDontDeleteObject)) return;
    QList<int> removed = fSelectedObjects;
    // Removes from the highest index down, because each removal moves the later elements. Taking 1
    // before 3 would make 3 point at the element that was 4. The list is a copy, so the selection
    // can be trimmed while the change is applied.
    std::sort(removed.begin(), removed.end(), std::greater<>());
    ChangeBand(
        fSelectedBand,
        [&](QJsonObject& ABand) {
            QJsonArray objects = ABand.value(u"objects").toArray();
            for (const int object : removed)
                objects.removeAt(object);
            ABand[QStringLiteral("objects")] = objects;
        },
        QStringLiteral("Delete"));
    Select(fSelectedBand, -1);
}

void TReportDesigner::CopySelection() {
    if (fSelectedBand < 0 || fSelectedObjects.isEmpty()) return;
    QList<int> copied = fSelectedObjects;
    // Sorted by index and not by the order of clicking, so that pasted objects keep which one lies
    // over the other.
    std::sort(copied.begin(), copied.end());
    QJsonArray objects;
    for (const int object : copied)
        objects.append(ValueAt(fRoot, Joined(fBands[fSelectedBand].Path, {QStringLiteral("objects"), object})));
    const QByteArray json = QJsonDocument(objects).toJson(QJsonDocument::Compact);
    auto* data = new QMimeData;
    // The designer's own format is the one Paste looks for; the same JSON as plain text is there
    // for text editors. The clipboard takes ownership of the data.
    data->setData(QLatin1String(SDesignObjectsMime), json);
    data->setText(QString::fromUtf8(json));
    QApplication::clipboard()->setMimeData(data);
}

void TReportDesigner::CutSelection() {
    // Must stop here without a selected object: DeleteSelection would take an empty selection as a
    // wish to remove the whole band.
    if (fSelectedBand < 0 || fSelectedObjects.isEmpty()) return;
    CopySelection();
    DeleteSelection();
}

void TReportDesigner::Paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QLatin1String(SDesignObjectsMime))) return;
    if (fBands.isEmpty()) throw Exception(QStringLiteral("The report has no band to paste into"));
    // With no band selected the objects go into the first one.
    const int band = fSelectedBand >= 0 ? fSelectedBand : 0;
    const QJsonArray pasted = QJsonDocument::fromJson(data->data(QLatin1String(SDesignObjectsMime))).array();
    if (pasted.isEmpty()) return;
    int index = 0;
    ChangeBand(
        band,
        [&](QJsonObject& ABand) {
            QJsonArray objects = ABand.value(u"objects").toArray();
            for (const auto& value : pasted) {
                QJsonObject object = value.toObject();
                // A copy over its original is set off by a step of the grid.
                for (const auto& other : objects)
                    if (other.toObject().value(u"left") == object.value(u"left") &&
                        other.toObject().value(u"top") == object.value(u"top")) {
                        object[QStringLiteral("left")] = object.value(u"left").toDouble() + fGrid;
                        object[QStringLiteral("top")] = object.value(u"top").toDouble() + fGrid;
                    }
                objects.append(object);
            }
            index = int(objects.size()) - int(pasted.size());
            ABand[QStringLiteral("objects")] = objects;
        },
        QStringLiteral("Paste"));
    // Selects what was pasted: the first object starts a new selection and the others are toggled
    // into it, so the group can be moved at once.
    Select(band, index);
    for (int object = index + 1; object < index + int(pasted.size()); ++object)
        ToggleSelected(band, object);
}

QVariantList TReportDesigner::SelectedDataPath() const {
    if (fSelectedBand < 0) return {};
    const TDesignBand& band = fBands[fSelectedBand];
    if (band.Kind == TReportBandKind::MasterData || band.Kind == TReportBandKind::DetailData) return band.Path;
    // A group band's path ends in "groups", its index and "header" or "footer". Cutting these
    // three steps off {"data", 0, "groups", 1, "header"} leaves {"data", 0}, the data band the
    // group belongs to. For the other kinds the result is empty.
    if (band.Kind == TReportBandKind::GroupHeader || band.Kind == TReportBandKind::GroupFooter) return band.Path.mid(0, band.Path.size() - 3);
    return {};
}

void TReportDesigner::AddBand(TReportBandKind AKind) {
    QJsonObject root = fRoot;
    QVariantList added;
    const auto sourceAfter = [this](const QString& ASource) {
        // The data source after the given one, for a detail band; the first without one.
        for (int i = 0; i < fDataSources.size(); ++i)
            if (fDataSources[i].Name == ASource && i + 1 < fDataSources.size()) return fDataSources[i + 1].Name;
        if (!fDataSources.isEmpty()) return fDataSources.front().Name;
        if (!fTemplate.DataSources.isEmpty()) return fTemplate.DataSources.front();
        throw Exception(QStringLiteral("The report has no data source for a data band"));
    };
    if (const TFixedBand* fixed = FixedBand(AKind)) {
        const QString key = QString::fromLatin1(fixed->Key);
        // A key that is there but null counts as no band and is overwritten.
        if (!root.value(key).isUndefined() && !root.value(key).isNull())
            throw Exception(QStringLiteral("The report has a %1 already").arg(QString::fromUtf8(fixed->Title).toLower()));
        root[key] = EmptyBand(10);
        added = {key};
    } else if (AKind == TReportBandKind::MasterData) {
        QString source;
        // Takes the first source that no top-level data band uses yet; detail bands are not looked
        // at. If all are in use, it is the first source again.
        for (const TDesignDataSource& candidate : fDataSources) {
            bool used = false;
            for (const TReportDataBand& data : fTemplate.Data)
                used = used || data.DataSource == candidate.Name;
            if (!used) {
                source = candidate.Name;
                break;
            }
        }
        if (source.isEmpty()) source = sourceAfter(QString());
        QJsonArray data = root.value(u"data").toArray();
        QJsonObject band = EmptyBand(6);
        band[QStringLiteral("dataSource")] = source;
        data.append(band);
        root[QStringLiteral("data")] = data;
        // The cast matters: a path step counts as an array index only if it is an int. A qsizetype
        // put in as it is can be of another type, and ValueAt would read it as a key of an object.
        added = {QStringLiteral("data"), int(data.size()) - 1};
    } else {
        const QVariantList dataPath = SelectedDataPath();
        if (dataPath.isEmpty()) throw Exception(QStringLiteral("Select a data band first"));
        QJsonObject data = ValueAt(root, dataPath).toObject();
        const QString source = data.value(u"dataSource").toString();
        if (AKind == TReportBandKind::DetailData) {
            QJsonArray details = data.value(u"details").toArray();
            QJsonObject band = EmptyBand(6);
            band[QStringLiteral("dataSource")] = sourceAfter(source);
            details.append(band);
            data[QStringLiteral("details")] = details;
            added = Joined(dataPath, {QStringLiteral("details"), int(details.size()) - 1});
        } else if (AKind == TReportBandKind::GroupHeader) {
            // Groups by the first field of the band's source, for instance [Orders.Id]. If the
            // fields are not known, a condition that needs no source stands in until the user sets
            // one.
            QString condition = QStringLiteral("[Page]");
            for (const TDesignDataSource& candidate : fDataSources)
                if (candidate.Name == source && !candidate.Fields.isEmpty())
                    condition = QStringLiteral("[%1.%2]").arg(source, candidate.Fields.front());
            QJsonArray groups = data.value(u"groups").toArray();
            groups.append(QJsonObject{{QStringLiteral("condition"), condition}, {QStringLiteral("header"), EmptyBand(8)}});
            data[QStringLiteral("groups")] = groups;
            added = Joined(dataPath, {QStringLiteral("groups"), int(groups.size()) - 1, QStringLiteral("header")});
        } else if (AKind == TReportBandKind::GroupFooter) {
            QJsonArray groups = data.value(u"groups").toArray();
            int group = -1;
            const TDesignBand& selected = fBands[fSelectedBand];
            if (selected.Kind == TReportBandKind::GroupHeader || selected.Kind == TReportBandKind::GroupFooter)
                group = selected.Path[selected.Path.size() - 2].toInt();
            else
                for (int i = int(groups.size()) - 1; i >= 0 && group < 0; --i)
                    if (!groups.at(i).toObject().contains(u"footer")) group = i;
            if (group < 0) throw Exception(QStringLiteral("Select a group header for its footer"));
            QJsonObject groupObject = groups.at(group).toObject();
            if (groupObject.contains(u"footer")) throw Exception(QStringLiteral("The group has a footer already"));
            groupObject[QStringLiteral("footer")] = EmptyBand(8);
            groups[group] = groupObject;
            data[QStringLiteral("groups")] = groups;
            added = Joined(dataPath, {QStringLiteral("groups"), group, QStringLiteral("footer")});
        }
        root = Replaced(root, dataPath, data).toObject();
    }
    Apply(root, QStringLiteral("Add band"));
    // Applying the change has rebuilt the band list, so the new band is looked up by the path
    // noted above and not by an index computed beforehand.
    for (int band = 0; band < fBands.size(); ++band)
        if (fBands[band].Path == added) Select(band, -1);
}

void TReportDesigner::RemoveBand(int ABand) {
    if (ABand < 0 || ABand >= fBands.size()) return;
    QVariantList path = fBands[ABand].Path;
    // A group header goes with its group.
    if (fBands[ABand].Kind == TReportBandKind::GroupHeader) path.removeLast();
    Apply(Removed(fRoot, path), QStringLiteral("Remove band"));
    // The indexes now stand for other bands, so nothing is left selected.
    Select(-1, -1);
}

bool TReportDesigner::CanMoveBand(int ABand, int ADelta) const {
    if (ABand < 0 || ABand >= fBands.size()) return false;
    QVariantList path = fBands[ABand].Path;
    const TReportBandKind kind = fBands[ABand].Kind;
    if (kind == TReportBandKind::GroupHeader)
        path.removeLast();
    else if (kind != TReportBandKind::MasterData && kind != TReportBandKind::DetailData)
        return false;
    const int index = path.takeLast().toInt() + ADelta;
    // A move stays within one array: a data band among its siblings, a group among the groups of
    // its data band. UpdateActions asks the same question to enable the commands.
    return index >= 0 && index < ValueAt(fRoot, path).toArray().size();
}

void TReportDesigner::MoveBand(int ABand, int ADelta) {
    if (!CanMoveBand(ABand, ADelta)) return;
    QVariantList path = fBands[ABand].Path;
    const bool group = fBands[ABand].Kind == TReportBandKind::GroupHeader;
    if (group) path.removeLast();
    const int index = path.takeLast().toInt();
    QJsonArray array = ValueAt(fRoot, path).toArray();
    const QJsonValue moved = array.at(index);
    // The whole elements trade places, so a data band moves with its details and groups, and
    // moving a group changes which group encloses which.
    array[index] = array.at(index + ADelta);
    array[index + ADelta] = moved;
    Apply(Replaced(fRoot, path, array).toObject(), QStringLiteral("Move band"));
    // Follows the moved band to its new path, to keep it selected. A header's path needs the step
    // that was cut off above.
    QVariantList now = Joined(path, {index + ADelta});
    if (group) now << QStringLiteral("header");
    for (int band = 0; band < fBands.size(); ++band)
        if (fBands[band].Path == now) Select(band, -1);
}

void TReportDesigner::SetPageSetup(const TReportPageSetup& APage, bool ALandscape) {
    // Starts from the page's present JSON, so keys other than those set here are kept.
    QJsonObject page = fRoot.value(u"page").toObject();
    page[QStringLiteral("width")] = APage.Width;
    page[QStringLiteral("height")] = APage.Height;
    page[QStringLiteral("orientation")] = ALandscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    page[QStringLiteral("margins")] = QJsonObject{{QStringLiteral("left"), APage.Margins.left()},
                                                  {QStringLiteral("top"), APage.Margins.top()},
                                                  {QStringLiteral("right"), APage.Margins.right()},
                                                  {QStringLiteral("bottom"), APage.Margins.bottom()}};
    QJsonObject root = fRoot;
    root[QStringLiteral("page")] = page;
    Apply(root, QStringLiteral("Page setup"));
    // The drawing's width depends on the paper and its margins, so a fitted zoom has to be
    // computed again and the page laid out for it.
    ApplyZoom();
}

TPageSetupDialog* TReportDesigner::ShowPageSetup() {
    auto* dialog = new TPageSetupDialog(fTemplate.Page, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { Try([&] { SetPageSetup(dialog->Page(), dialog->Landscape()); }); });
    // Opens the dialog without waiting for it. The result is taken when it is accepted, and the
    // dialog deletes itself once closed, so the returned pointer must not be kept beyond that.
    dialog->open();
    return dialog;
}

void TReportDesigner::SetScript(const QString& AText) {
    QJsonObject script = fRoot.value(u"script").toObject();
    if (script.value(u"text").toString() == AText) return;
    // A language already named in the template is kept; only a script that has none gets this one.
    if (!script.contains(u"language")) script[QStringLiteral("language")] = QStringLiteral("JScript");
    script[QStringLiteral("text")] = AText;
    QJsonObject root = fRoot;
    root[QStringLiteral("script")] = script;
    Apply(root, QStringLiteral("Script"));
}

QDialog* TReportDesigner::ShowScript() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("Script"));
    dialog->setWindowTitle(QStringLiteral("Script"));
    auto* layout = new QVBoxLayout(dialog);
    auto* editor = new QPlainTextEdit(fTemplate.Script);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The editor is a child of the dialog and is still there when accepted is sent, as the
    // deletion on close waits for the event loop.
    connect(dialog, &QDialog::accepted, this, [this, editor] { Try([&] { SetScript(editor->toPlainText()); }); });
    dialog->resize(600, 400);
    dialog->open();
    return dialog;
}

void TReportDesigner::SetZoom(double APercent) {
    // A zoom given as a number ends the fitting; otherwise the next resize would replace it.
    fZoomFit = TZoomFit::None;
    fZoom = std::clamp(APercent, 10.0, 800.0);
    ApplyZoom();
}

void TReportDesigner::ZoomByWheel(int ANotches) {
    // Each notch is a factor of 1.1, so two notches from 100 % give 121 % and the same two back
    // give 100 % again, apart from rounding and the limits in SetZoom.
    if (ANotches != 0) SetZoom(fZoom * std::pow(1.1, ANotches));
}

void TReportDesigner::SetZoomFit(TZoomFit AFit) {
    fZoomFit = AFit;
    ApplyZoom();
}

void TReportDesigner::ApplyZoom() {
    const TReportPageSetup& page = fTemplate.Page;
    const double width = std::max(1.0, page.Width - page.Margins.left() - page.Margins.right());
    const QSize viewport = fArea->viewport()->size();
    if (fZoomFit != TZoomFit::None) {
        // Room for the page without scroll bars, a little space around it.
        double scale = std::max(1.0, viewport.width() - 8.0) / width;
        if (fZoomFit == TZoomFit::WholePage) {
            double heights = 0;
            for (int band = 0; band < fBands.size(); ++band)
                heights += HeightOf(band);
            // The title strips have a fixed height in pixels that does not grow with the zoom, so
            // they are taken off before the rest is shared among the bands. If nothing is left,
            // the scale for the width stands.
            const double room = viewport.height() - 8.0 - double(fBands.size()) * TDesignPage::kTitleHeight;
            if (heights > 0 && room > 0) scale = std::min(scale, room / heights);
        }
        fZoom = std::clamp(scale / kScale100 * 100, 10.0, 800.0);
    }
    // fZoom is the percentage shown and limited, fScale the pixels for a millimetre that all
    // drawing and hit tests use. This is where the scale is derived from the percentage, so a
    // change of zoom must pass through here.
    fScale = fZoom / 100 * kScale100;
    // Writing the text must not act like a choice of the user.
    const QSignalBlocker blocker(fZoomBox);
    fZoomBox->setEditText(fZoomFit == TZoomFit::Width       ? QStringLiteral("Fit width")
                          : fZoomFit == TZoomFit::WholePage ? QStringLiteral("Whole page")
                                                            : QStringLiteral("%1%").arg(std::lround(fZoom)));
    fPage->Arrange();
}

bool TReportDesigner::event(QEvent* AEvent) {
    // Inside the designer its Save comes before a command of the window on the same keys (an
    // app's own Save, say), which would otherwise make the keys ambiguous and do nothing: the key
    // press is taken as a key and reaches keyPressEvent.
    if (AEvent->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(AEvent)->matches(QKeySequence::Save)) {
        AEvent->accept();
        return true;
    }
    return QWidget::event(AEvent);
}

void TReportDesigner::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->matches(QKeySequence::Save)) return fSaveAction->trigger();
    QWidget::keyPressEvent(AEvent);
}

void TReportDesigner::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    // The first real width is shared out once: the page gets what the data tree and the property
    // list leave, however narrow the designer's place is; later the user's splitter counts.
    const int width = fSplitter->width();
    if (fSplitShared || width < 200) return;
    fSplitShared = true;
    // A splitter 600 pixels wide gives the tree 120, the properties 150 and the page 330. From 960
    // on, both side panels have their full 160 and 240 and the page gets the rest.
    const int tree = std::min(160, width / 5), properties = std::min(240, width / 4);
    fSplitter->setSizes({tree, std::max(1, width - tree - properties), properties});
}

bool TReportDesigner::eventFilter(QObject* AObject, QEvent* AEvent) {
    if (AObject == fArea->viewport()) {
        // A fitted zoom follows the size of the viewport; a zoom set as a number stays.
        if (AEvent->type() == QEvent::Resize && fZoomFit != TZoomFit::None) ApplyZoom();
        if (AEvent->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(AEvent);
            if (wheel->modifiers() & Qt::ControlModifier) {
                ZoomByWheel(wheel->angleDelta().y() / 120);
                // Keeps the scroll area from scrolling on the same turn of the wheel. Over the
                // page itself the page's own wheelEvent does this work.
                return true;
            }
        }
    }
    return QWidget::eventFilter(AObject, AEvent);
}

void TReportDesigner::SetProperty(const QString& AName, const QString& AValue) {
    // With an object selected the name is one of the object's, otherwise one of the band's. Errors
    // are thrown to the caller, which shows them and refills the list.
    if (fSelectedBand < 0) return;
    if (fSelectedObject >= 0) {
        const TReportObject& parsed = ObjectsOf(fSelectedBand)[size_t(fSelectedObject)];
        if (!PropertiesOf(parsed.Kind).contains(AName)) throw Exception(QStringLiteral("%1 is no property of the object").arg(AName));
        ChangeObject(
            fSelectedBand, fSelectedObject,
            [&](QJsonObject& AObject) {
                if (AName == u"Text") {
                    // A check box keeps its text under "expression", a text object under "text";
                    // the list shows both as Text.
                    SetValue(AObject, parsed.Kind == TReportObjectKind::CheckBox ? QStringLiteral("expression") : QStringLiteral("text"),
                             TValueKind::Text, AName, AValue);
                    return;
                }
                for (const TPropertyKey& key : kObjectProperties) {
                    if (AName != QLatin1String(key.Property)) continue;
                    if (!key.Sub) {
                        SetValue(AObject, QLatin1String(key.Key), key.Kind, AName, AValue);
                        return;
                    }
                    // The sub-object is read, changed and put back, so setting Bold keeps the
                    // font's name and size. If the object has no "font" yet, one comes into being
                    // with this single key.
                    QJsonObject sub = AObject.value(QLatin1String(key.Sub)).toObject();
                    SetValue(sub, QLatin1String(key.Key), key.Kind, AName, AValue);
                    AObject[QLatin1String(key.Sub)] = sub;
                    return;
                }
            },
            AName);
        return;
    }
    const TDesignBand& band = fBands[fSelectedBand];
    if (AName == u"Height") return ChangeBand(fSelectedBand, [&](QJsonObject& ABand) {
        ABand[QStringLiteral("height")] = NumberOf(AName, AValue);
    }, AName);
    if (AName == u"Name" || AName == u"On before print")
        return ChangeBand(fSelectedBand, [&](QJsonObject& ABand) {
            SetValue(ABand, AName == u"Name" ? QStringLiteral("name") : QStringLiteral("onBeforePrint"), TValueKind::OptionalText,
                     AName, AValue);
        }, AName);
    if (AName == u"Data source" && (band.Kind == TReportBandKind::MasterData || band.Kind == TReportBandKind::DetailData))
        return ChangeBand(fSelectedBand, [&](QJsonObject& ABand) {
            ABand[QStringLiteral("dataSource")] = AValue.trimmed();
        }, AName);
    if ((AName == u"Condition" || AName == u"Outline") && band.Kind == TReportBandKind::GroupHeader) {
        // The group's object holds the header band.
        const QVariantList groupPath = band.Path.mid(0, band.Path.size() - 1);
        // Condition and outline lie beside the header in the group's object, outside the band's
        // own JSON, so ChangeBand cannot reach them and the root is rebuilt here. An empty outline
        // removes its key, an empty condition is stored as it is.
        QJsonObject group = ValueAt(fRoot, groupPath).toObject();
        SetValue(group, AName == u"Condition" ? QStringLiteral("condition") : QStringLiteral("outline"),
                 AName == u"Condition" ? TValueKind::Text : TValueKind::OptionalText, AName, AValue.trimmed());
        Apply(Replaced(fRoot, groupPath, group).toObject(), AName);
        return;
    }
    throw Exception(QStringLiteral("%1 is no property of the band").arg(AName));
}

void TReportDesigner::FillProperties() {
    struct TRow {
        QString Name, Value;
        bool Editable = true;
    };
    QList<TRow> rows;
    if (fSelectedBand >= 0 && fSelectedObject >= 0) {
        const TReportObject& object = ObjectsOf(fSelectedBand)[size_t(fSelectedObject)];
        for (const QString& name : PropertiesOf(object.Kind))
            rows << TRow{name, PropertyValue(object, name)};
    } else if (fSelectedBand >= 0) {
        const TDesignBand& band = fBands[fSelectedBand];
        const TReportBand& parsed = *fParsedBands[fSelectedBand];
        rows << TRow{QStringLiteral("Band"), band.Title, false} << TRow{QStringLiteral("Height"), NumberText(parsed.Height)}
             << TRow{QStringLiteral("Name"), parsed.Name} << TRow{QStringLiteral("On before print"), parsed.OnBeforePrint};
        // The data source and the group's texts are read from the JSON by path, the other values
        // from the parsed band.
        const QJsonObject json = ValueAt(fRoot, band.Path).toObject();
        if (band.Kind == TReportBandKind::MasterData || band.Kind == TReportBandKind::DetailData)
            rows << TRow{QStringLiteral("Data source"), json.value(u"dataSource").toString()};
        if (band.Kind == TReportBandKind::GroupHeader) {
            const QJsonObject group = ValueAt(fRoot, band.Path.mid(0, band.Path.size() - 1)).toObject();
            rows << TRow{QStringLiteral("Condition"), group.value(u"condition").toString()}
                 << TRow{QStringLiteral("Outline"), group.value(u"outline").toString()};
        }
    }
    fFilling = true;
    // The table is rebuilt only if the names of the rows differ. After an edit the names are the
    // same and just the texts are updated; a rebuild would delete the very cell whose change is
    // being handled and lose the user's place in the list.
    bool same = fProperties->rowCount() == rows.size();
    for (int row = 0; same && row < rows.size(); ++row)
        same = fProperties->item(row, 0) && fProperties->item(row, 0)->text() == rows[row].Name;
    if (!same) {
        fProperties->setRowCount(0);
        fProperties->setRowCount(int(rows.size()));
    }
    for (int row = 0; row < rows.size(); ++row) {
        if (!same) {
            auto* name = new QTableWidgetItem(rows[row].Name);
            name->setFlags(Qt::ItemIsEnabled);
            fProperties->setItem(row, 0, name);
            auto* value = new QTableWidgetItem(rows[row].Value);
            value->setFlags(rows[row].Editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                               : Qt::ItemIsEnabled);
            fProperties->setItem(row, 1, value);
        } else if (fProperties->item(row, 1)->text() != rows[row].Value) {
            fProperties->item(row, 1)->setText(rows[row].Value);
        }
    }
    fFilling = false;
}

void TReportDesigner::UpdateActions() {
    const auto enable = [this](const char* AText, bool AOn) {
        if (QAction* action = Action(QString::fromLatin1(AText))) action->setEnabled(AOn);
    };
    const bool object = fSelectedBand >= 0 && !fSelectedObjects.isEmpty();
    // The clipboard may hold no data at all, so the pointer is tested before its formats. This
    // method also runs when the clipboard changes, which keeps Paste right after a copy elsewhere.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    enable("Undo", fUndo->canUndo());
    enable("Redo", fUndo->canRedo());
    enable("Cut", object);
    enable("Copy", object);
    enable("Paste", clipboard && clipboard->hasFormat(QLatin1String(SDesignObjectsMime)) && !fBands.isEmpty());
    // Enabled for a band without a selected object too, as Delete then removes the band.
    enable("Delete", fSelectedBand >= 0);
    enable("Remove band", fSelectedBand >= 0);
    enable("Band up", CanMoveBand(fSelectedBand, -1));
    enable("Band down", CanMoveBand(fSelectedBand, 1));
}

// ---- the window -----------------------------------------------------------------------------------

TfrxDesignerFormEx::TfrxDesignerFormEx() : fDesigner(new TReportDesigner(this)) {
    // The window deletes itself when closed, so it has to be created with new and not kept as a
    // local object.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(fDesigner);
    resize(1000, 700);
}

// True means the operation may be done, although the values are named after what they forbid. The
// four listed are refused; the rest, among them inserting and deleting objects, are allowed.
bool TfrxDesignerFormEx::CheckOp(TDesignerRestriction AOperation) {
    switch (AOperation) {
    case drDontCreateReport:
    case drDontEditVariables:
    case drDontShowRecentFiles:
    case drDontEditInternalDatasets:
        return false;
    default:
        return true;
    }
}

} // namespace QuorvaneReports
