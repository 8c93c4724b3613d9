/*
 * Edits a report template on the JSON it is stored as, with a canvas of bands, a property table
 * and a data tree in one window. The JSON in fRoot is what gets changed and saved, while the
 * parsed template and the two band lists are rebuilt from it by Reparse. Mouse drags and table
 * edits alter a copy of the JSON, hand it to Reparse and then call Changed, which refreshes the
 * views and tells the listener. The canvas keeps only the state of a drag and asks the designer
 * for everything else. Whatever points into the parsed template lasts until the next Reparse.
 */
#include "FR3/Report.Designer.h"

#include "FR3/Report.Pages.h"

#include "Common/Common.SysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace QuorvaneReports {

namespace {

// A handle's reach around the point it is grabbed at, in pixels.
constexpr int kGrip = 5;

// Follows the path one key at a time, an int being an array index and anything else a member name.
// The path "data", 0, "groups", 1, "header" thus leads to the header of the second group. A step
// that does not exist yields an undefined value, which callers turn into an empty object with
// toObject.
QJsonValue ValueAt(const QJsonValue& AValue, const QVariantList& APath, qsizetype AFrom = 0) {
    if (AFrom == APath.size()) return AValue;
    const QVariant& key = APath[AFrom];
    if (key.typeId() == QMetaType::Int) return ValueAt(AValue.toArray().at(key.toInt()), APath, AFrom + 1);
    return ValueAt(AValue.toObject().value(key.toString()), APath, AFrom + 1);
}

// The value with the one at the path replaced.
QJsonValue Replaced(const QJsonValue& AValue, const QVariantList& APath, const QJsonValue& ANew, qsizetype AFrom = 0) {
    // Works from the inside out: each level copies its container, puts in the changed child and
    // returns the copy. The value passed in stays as it was, so a caller can still drop the
    // result, and members beside the path are carried over.
    if (AFrom == APath.size()) return ANew;
    const QVariant& key = APath[AFrom];
    if (key.typeId() == QMetaType::Int) {
        QJsonArray array = AValue.toArray();
        // The index has to exist already, as an array does not grow by assignment. A missing
        // member of an object, by contrast, is created further down.
        array[key.toInt()] = Replaced(array.at(key.toInt()), APath, ANew, AFrom + 1);
        return array;
    }
    QJsonObject object = AValue.toObject();
    object[key.toString()] = Replaced(object.value(key.toString()), APath, ANew, AFrom + 1);
    return object;
}

// The path is taken by value, so the caller's own list is not extended and can serve for the next
// band.
QVariantList Joined(QVariantList APath, const QVariantList& AMore) {
    APath.append(AMore);
    return APath;
}

// Rounds to whole units, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double Snapped(double AMm) {
    return std::round(AMm);
}

// The C locale writes a decimal point whatever the user's settings are, and NumberOf reads with
// the same locale. Ten significant digits hide binary remainders, so 0.1 + 0.2 shows as 0.3.
QString NumberText(double AValue) {
    return QLocale::c().toString(AValue, 'g', 10);
}

// Empty text is no number and raises too. The property's name is passed only for the message the
// user gets to see.
double NumberOf(const QString& AName, const QString& AText) {
    bool ok = false;
    const double value = QLocale::c().toDouble(AText.trimmed(), &ok);
    if (!ok) throw Exception(QStringLiteral("%1: \"%2\" is not a number").arg(AName, AText));
    return value;
}

// Accepts the two words in any case and with blanks around them. Anything else raises instead of
// counting as false, so a typing error does not switch a property off.
bool FlagOf(const QString& AName, const QString& AText) {
    if (AText.trimmed().compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (AText.trimmed().compare(u"false", Qt::CaseInsensitive) == 0) return false;
    throw Exception(QStringLiteral("%1: \"%2\" is neither true nor false").arg(AName, AText));
}

// Left is also the answer when no horizontal flag is set, just as VerticalName falls back to top.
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

// Writes the form that SetProperty reads back: left and top give "left, top", four sides give
// "all", and a frame without sides gives an empty text.
QString FrameText(const TReportFrame& AFrame) {
    if (AFrame.Left && AFrame.Top && AFrame.Right && AFrame.Bottom) return QStringLiteral("all");
    QStringList sides;
    if (AFrame.Left) sides << QStringLiteral("left");
    if (AFrame.Top) sides << QStringLiteral("top");
    if (AFrame.Right) sides << QStringLiteral("right");
    if (AFrame.Bottom) sides << QStringLiteral("bottom");
    return sides.join(u", ");
}

// An object as the page draws it in the designer: its text unevaluated.
TPageItem DesignItem(const TReportObject& AObject) {
    TPageItem item;
    // Indexed by the number of the object's kind, so the entries must stand in the order in which
    // TReportObjectKind declares its values. A new kind needs its entry here.
    static const TPageItemKind kinds[] = {TPageItemKind::Text, TPageItemKind::Picture, TPageItemKind::Line,
                                          TPageItemKind::Rectangle, TPageItemKind::CheckBox};
    item.Kind = kinds[int(AObject.Kind)];
    item.Bounds = AObject.Bounds;
    item.Text = AObject.Text;
    item.Font = AObject.Font;
    item.Alignment = AObject.Alignment;
    item.WordWrap = AObject.WordWrap;
    item.Frame = AObject.Frame;
    item.Fill = AObject.Fill;
    item.Color = AObject.Color;
    item.LineWidth = AObject.LineWidth;
    item.Checked = AObject.Checked;
    return item;
}

// What a newly placed object starts with. Type is the word stored in the template's JSON, and the
// sizes are in the template's units.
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
        // A height of 0 makes the new line horizontal.
        return {"line", 30, 0};
    case TReportObjectKind::Rectangle:
        return {"rectangle", 20, 10};
    case TReportObjectKind::CheckBox:
        return {"checkBox", 5, 5};
    }
    // Reached only with a value outside the enumeration. The switch has no default label, which
    // lets a compiler warn when a kind is added and not handled.
    return {"text", 30, 6};
}

} // namespace

// ---- the page -------------------------------------------------------------------------------------

TDesignPage::TDesignPage(TReportDesigner* ADesigner) : QWidget(ADesigner), fDesigner(ADesigner) {
    setObjectName(QStringLiteral("DesignPage"));
    // The background is filled with the Base colour before paintEvent runs, which itself draws
    // only the titles, the objects and the marks.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Adds up a title strip and a rounded height for each band. Rounding band by band, as BandArea
// does, keeps the sum equal to the drawn areas: at scale 3, heights of 10 and 6.5 take 30 and 20
// pixels plus two strips. Without bands the height of one strip remains.
void TDesignPage::Arrange() {
    const TReportPageSetup& page = fDesigner->Template().Page;
    const double scale = fDesigner->Scale();
    int height = 0;
    for (int band = 0; band < fDesigner->Bands().size(); ++band)
        height += kTitleHeight + int(std::lround(fDesigner->HeightOf(band) * scale));
    // The canvas shows the page without its margins, so a left of 0 lies on the margin and not on
    // the paper's edge.
    const double width = page.Width - page.Margins.left() - page.Margins.right();
    setFixedSize(int(std::lround(width * scale)), std::max(height, kTitleHeight));
    // Asked for separately, since setting the size it already has causes no repaint.
    update();
}

// Returns the band's area below its title strip, found by adding up the bands above. The index
// must be valid, because HeightOf looks the band up unchecked.
QRect TDesignPage::BandArea(int ABand) const {
    const double scale = fDesigner->Scale();
    int top = 0;
    for (int band = 0; band < ABand; ++band)
        top += kTitleHeight + int(std::lround(fDesigner->HeightOf(band) * scale));
    return {0, top + kTitleHeight, width(), int(std::lround(fDesigner->HeightOf(ABand) * scale))};
}

// The way back from BandAt: from a position inside a band to a pixel of the canvas.
QPoint TDesignPage::PointOf(int ABand, const QPointF& AMm) const {
    const QRect area = BandArea(ABand);
    return area.topLeft() + (AMm * fDesigner->Scale()).toPoint();
}

// Sets AMm only when a band is found. A point on the title strip belongs to the band below it and
// gives a negative y. Bands are tried from the top and each reaches kGrip pixels past its lower
// edge, so a press just under the edge still means the upper band, although the next title starts
// there.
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

void TDesignPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double scale = fDesigner->Scale();
    for (int band = 0; band < fDesigner->Bands().size(); ++band) {
        const QRect area = BandArea(band);
        const QRect title(0, area.top() - kTitleHeight, width(), kTitleHeight);
        const bool selected = band == fDesigner->SelectedBand();
        painter.fillRect(title, palette().color(selected ? QPalette::Highlight : QPalette::Button));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        painter.drawText(title.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, fDesigner->Bands()[band].Title);
        // Each band is painted as a small page of its own. With the painter's origin moved to the
        // band's corner, the objects' bounds, which count from the band, can be used unchanged.
        TPreparedPage page;
        page.Size = QSizeF(width() / scale, fDesigner->HeightOf(band));
        for (const TReportObject& object : fDesigner->ObjectsOf(band))
            page.Items.push_back(DesignItem(object));
        painter.save();
        painter.translate(area.topLeft());
        PaintPage(painter, page, scale);
        // DesignItem passes on neither a picture nor its file name, so a dotted outline shows
        // where a picture object lies.
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        for (const TReportObject& object : fDesigner->ObjectsOf(band))
            if (object.Kind == TReportObjectKind::Picture) painter.drawRect(QRectF(object.Bounds.topLeft() * scale,
                                                                                   object.Bounds.size() * scale));
        // An object is marked only in the selected band. The index is good because Reparse drops a
        // selection that no longer exists.
        const int selectedObject = selected ? fDesigner->SelectedObject() : -1;
        if (selectedObject >= 0) {
            const QRectF& bounds = fDesigner->ObjectsOf(band)[size_t(selectedObject)].Bounds;
            const QRectF box(bounds.topLeft() * scale, bounds.size() * scale);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
            painter.drawRect(box);
            // The handle is 6 pixels wide and centred on the lower right corner. The area that
            // takes the press is larger, kGrip pixels to each side.
            painter.fillRect(QRectF(box.bottomRight() - QPointF(3, 3), QSizeF(6, 6)), palette().color(QPalette::Highlight));
        }
        // Undoes the shift of the origin along with pen and brush, as the closing line is drawn in
        // the canvas's own coordinates.
        painter.restore();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
    }
}

// Decides what a press means in a fixed order: place the chosen tool's object, take hold of the
// band's lower edge, take hold of an object, or select the band. The first that fits wins, and
// what the later moves need is stored in the fDrag members.
void TDesignPage::mousePressEvent(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return QWidget::mousePressEvent(AEvent);
    QPointF mm;
    const int band = BandAt(AEvent->position().toPoint(), mm);
    if (band < 0) return;
    fDragBand = band;
    fDragStart = mm;
    if (const auto kind = fDesigner->PendingKind()) {
        // The kind was copied above, so clearing it does not lose it. The tool places one object
        // and is then let go.
        fDesigner->ClearPendingKind();
        // A press on the title strip has a negative y, which is raised to 0 so that the object
        // starts inside the band. fDrag is left alone here, so moving on with the button down does
        // not drag the new object.
        fDesigner->AddObject(band, *kind, QPointF(Snapped(mm.x()), Snapped(std::max(0.0, mm.y()))));
        return;
    }
    const QRect area = BandArea(band);
    const int y = AEvent->position().toPoint().y();
    // Takes presses within 3 pixels of the lower edge or below it. The test comes before the
    // objects, so the edge can still be grabbed where an object reaches down to it.
    if (std::abs(y - area.bottom()) <= kGrip - 2 || y > area.bottom()) {
        fDrag = TDrag::BandHeight;
        fDragHeight = fDesigner->HeightOf(band);
        fDesigner->Select(band, -1);
        return;
    }
    const double scale = fDesigner->Scale();
    const auto& objects = fDesigner->ObjectsOf(band);
    // Runs from the last object to the first: they are handed to the painter in list order, so
    // where two overlap the later one gets the press.
    for (int object = int(objects.size()) - 1; object >= 0; --object) {
        // A width or height may be negative, and contains needs an ordered rectangle. The original
        // bounds, not these, are kept for the drag.
        const QRectF bounds = objects[size_t(object)].Bounds.normalized();
        const QRectF box(bounds.topLeft() * scale, bounds.size() * scale);
        const QPointF at = mm * scale;
        const QRectF grip(box.bottomRight() - QPointF(kGrip, kGrip), QSizeF(2 * kGrip, 2 * kGrip));
        // The two extra pixels on each side make a line of height 0 possible to hit.
        if (grip.contains(at) || box.adjusted(-2, -2, 2, 2).contains(at)) {
            fDesigner->Select(band, object);
            // Where the corner handle overlaps the object, resizing wins over moving.
            fDrag = grip.contains(at) ? TDrag::Size : TDrag::Move;
            fDragBounds = objects[size_t(object)].Bounds;
            return;
        }
    }
    fDesigner->Select(band, -1);
}

// Each move applies the whole distance since the press to the bounds stored at the press. Adding
// steps to the current bounds would lose them to rounding: three steps of 0.4 from 10 would stay
// at 10, while 1.2 from the start gives 11.
void TDesignPage::mouseMoveEvent(QMouseEvent* AEvent) {
    if (fDrag == TDrag::None) return QWidget::mouseMoveEvent(AEvent);
    const QRect area = BandArea(fDragBand);
    // Measured from the top of the band that is dragged. That point stays put even while the
    // band's height changes, since only the bands below it shift.
    const QPointF mm = QPointF(AEvent->position().toPoint() - area.topLeft()) / fDesigner->Scale();
    const QPointF delta = mm - fDragStart;
    switch (fDrag) {
    case TDrag::Move: {
        QRectF bounds = fDragBounds;
        // The resulting position is rounded, not the distance, so an object that was off the grid
        // lands on it.
        bounds.moveTo(Snapped(fDragBounds.left() + delta.x()), Snapped(fDragBounds.top() + delta.y()));
        fDesigner->SetObjectBounds(fDragBand, fDesigner->SelectedObject(), bounds);
        break;
    }
    case TDrag::Size: {
        QRectF bounds = fDragBounds;
        // The width keeps at least 1, while the height may fall to 0, which a horizontal line
        // needs.
        bounds.setWidth(std::max(1.0, Snapped(fDragBounds.width() + delta.x())));
        bounds.setHeight(std::max(0.0, Snapped(fDragBounds.height() + delta.y())));
        fDesigner->SetObjectBounds(fDragBand, fDesigner->SelectedObject(), bounds);
        break;
    }
    case TDrag::BandHeight:
        fDesigner->SetBandHeight(fDragBand, std::max(0.0, Snapped(fDragHeight + delta.y())));
        break;
    case TDrag::None:
        break;
    }
}

void TDesignPage::mouseReleaseEvent(QMouseEvent* AEvent) {
    // The button may be released somewhere other than the last reported move, so the release point
    // is applied as one more move before the drag ends.
    if (fDrag != TDrag::None) mouseMoveEvent(AEvent);
    fDrag = TDrag::None;
}

// ---- the designer ---------------------------------------------------------------------------------

TReportDesigner::TReportDesigner(QWidget* AParent)
    : QWidget(AParent), fToolBar(new QToolBar(this)), fArea(new QScrollArea), fPage(new TDesignPage(this)),
      fProperties(new QTableWidget(0, 2)), fDataTree(new QTreeWidget), fStatus(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fToolBar);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(fStatus);
    // The tree, the scroll area and the table were made without a parent. Adding them gives them
    // to the splitter, which deletes them with itself.
    splitter->addWidget(fDataTree);
    splitter->addWidget(fArea);
    splitter->addWidget(fProperties);
    // Index 1 is the scroll area: it takes the extra room when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 600, 240});
    // The page is handed over from the designer to the scroll area, which owns it from here on.
    fArea->setWidget(fPage);
    fArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fArea->setBackgroundRole(QPalette::Dark);

    // The restricted designer's commands: no new report, no open, no save as, no recent files.
    auto* tools = new QActionGroup(this);
    // At most one tool is chosen, and a click on the chosen one lets it go again, which a plainly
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
        // Changing tools sends two signals, one for the new tool and one for the old. The old one
        // clears the pending kind only if it is still its own, so the result is right whichever
        // signal comes first.
        connect(action, &QAction::toggled, this, [this, objectKind](bool AChecked) {
            if (AChecked)
                fPendingKind = objectKind;
            else if (fPendingKind == objectKind)
                fPendingKind.reset();
        });
    }
    fToolBar->addSeparator();
    fSaveAction = fToolBar->addAction(QStringLiteral("Save"));
    fSaveAction->setShortcut(QKeySequence::Save);
    connect(fSaveAction, &QAction::triggered, this, [this] {
        // An exception must not pass through Qt's event loop, so the message ends in the status
        // line.
        try {
            Save();
            fStatus->setText(QStringLiteral("Saved %1").arg(fFileName));
        } catch (const Exception& e) {
            fStatus->setText(e.Message());
        }
    });

    fProperties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    fProperties->verticalHeader()->hide();
    fProperties->horizontalHeader()->setStretchLastSection(true);
    connect(fProperties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
        // FillProperties writes cells as well, and each write sends this signal. The flag keeps
        // those writes from being taken for the user's edits.
        if (fFilling || AItem->column() != 1) return;
        const QString name = fProperties->item(AItem->row(), 0)->text();
        try {
            SetProperty(name, AItem->text());
            fStatus->clear();
        } catch (const Exception& e) {
            fStatus->setText(e.Message());
            FillProperties();
        }
    });
    fDataTree->setHeaderHidden(true);
    SetData({}, {});
    // Parses an empty object, so fRoot, the band lists and the page's size agree with each other
    // before a template is loaded.
    Reparse(QJsonObject());
}

// Does not touch the modified flag, which LoadFromFile clears once this has returned.
void TReportDesigner::LoadFromJson(const QJsonObject& ARoot, const QString& APath) {
    // A text that is no template leaves the designer on its template and its file.
    const QString previousName = fFileName, previousFolder = fTemplate.Folder;
    // Path and folder are set before the parse because Reparse hands both to the template parser.
    fFileName = APath;
    fTemplate.Folder = QFileInfo(APath).absolutePath();
    try {
        Reparse(ARoot);
    } catch (const Exception&) {
        fFileName = previousName;
        fTemplate.Folder = previousFolder;
        throw;
    }
    // The old indices would point at whatever stands in the same place in the new template.
    fSelectedBand = fSelectedObject = -1;
    FillProperties();
    fPage->update();
}

// A path with no file behind it opens an empty template under that name, and Save then creates the
// file. An empty path also opens one, but Save raises for it.
void TReportDesigner::LoadFromFile(const QString& APath) {
    QJsonObject root;
    CheckReportFile(APath, QStringLiteral("report template"), SReportTemplateLimit);
    QFile file(APath);
    if (!APath.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The report template %1 cannot be read: %2").arg(APath, file.errorString()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // Valid JSON is not enough: an array or a bare value parses without an error but has no
        // members, so it is refused with a message of its own.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw Exception(QStringLiteral("The report template %1 is not valid: %2")
                                .arg(APath, error.error != QJsonParseError::NoError ? error.errorString()
                                                                                    : QStringLiteral("it is not a JSON object")));
        root = document.object();
    }
    LoadFromJson(root, APath);
    // Reached only when reading and parsing both succeeded. A failed load leaves the flag of the
    // template that stays open.
    SetModified(false);
}

void TReportDesigner::Save() {
    if (fFileName.isEmpty()) throw Exception(QStringLiteral("The report has no template file to save to"));
    // QSaveFile writes beside the target and replaces it at commit. If opening, writing or
    // committing fails, the former template file is still there. The JSON is written and not the
    // parsed template, so members that the parser does not know are kept.
    QSaveFile file(fFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(fRoot).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw Exception(QStringLiteral("The report template %1 cannot be written: %2").arg(fFileName, file.errorString()));
    SetModified(false);
}

void TReportDesigner::SetData(const QStringList& ADataSources, const QStringList& AVariables) {
    fDataTree->clear();
    // Adds one heading with its names below it. The heading can be neither selected nor edited.
    const auto add = [this](const QString& ATitle, const QStringList& ANames, bool AEditable) {
        auto* top = new QTreeWidgetItem(fDataTree, {ATitle});
        top->setFlags(Qt::ItemIsEnabled);
        for (const QString& name : ANames) {
            auto* item = new QTreeWidgetItem(top, {name});
            item->setFlags(AEditable ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled);
        }
    };
    // CheckOp answers false for this restriction and for that of the variables, so the names in
    // both groups are shown without the editable flag.
    add(QStringLiteral("Data sources"), ADataSources, TfrxDesignerFormEx::CheckOp(drDontEditInternalDatasets));
    add(QStringLiteral("Variables"), AVariables, TfrxDesignerFormEx::CheckOp(drDontEditVariables));
    fDataTree->expandAll();
}

// Only stores the flag. The listener is called by Changed, so loading and saving do not reach it.
void TReportDesigner::SetModified(bool AValue) {
    fModified = AValue;
}

// The band's index is not checked. The reference leads into fTemplate and is dead after the next
// change, so fetch it again rather than keep it.
const std::vector<TReportObject>& TReportDesigner::ObjectsOf(int ABand) const {
    return fParsedBands[ABand]->Objects;
}

double TReportDesigner::HeightOf(int ABand) const {
    return fParsedBands[ABand]->Height;
}

// An object index of -1 selects the band itself. The indices are taken as given, and selecting
// does not mark the report as modified.
void TReportDesigner::Select(int ABand, int AObject) {
    fSelectedBand = ABand;
    fSelectedObject = AObject;
    FillProperties();
    fPage->update();
}

void TReportDesigner::ClearPendingKind() {
    // Reset before the buttons are released: each release runs the toggled handler, which then
    // finds no kind pending and does nothing.
    fPendingKind.reset();
    for (QAction* action : fToolActions)
        action->setChecked(false);
}

void TReportDesigner::Reparse(const QJsonObject& ARoot) {
    // The parse comes before any member is touched, so a template that raises leaves the designer
    // as it was. The callers that undo a failed change rely on this.
    TReportTemplate parsed = TReportTemplate::FromJson(QJsonDocument(ARoot).toJson(QJsonDocument::Compact),
                                                       fTemplate.Folder, fFileName);
    parsed.Folder = fTemplate.Folder;
    fRoot = ARoot;
    // The template has to be in its final place before the lists are built, because fParsedBands
    // stores pointers into it.
    fTemplate = std::move(parsed);
    fBands.clear();
    fParsedBands.clear();
    const auto add = [this](const QVariantList& APath, const TReportBand& ABand, const QString& ATitle) {
        // The two lists grow together, so one index serves both: the path into the JSON and the
        // title in fBands, the parsed band in fParsedBands.
        fBands << TDesignBand{APath, ABand.Kind, ATitle};
        fParsedBands << &ABand;
    };
    const auto optional = [&](const char* AKey, const std::optional<TReportBand>& ABand, const char* ATitle) {
        if (ABand) add({QString::fromLatin1(AKey)}, *ABand, QString::fromUtf8(ATitle));
    };
    // Calls itself for the detail bands, which a lambda held in an auto variable cannot do by its
    // own name, hence std::function.
    std::function<void(const QVariantList&, const TReportDataBand&)> data = [&](const QVariantList& APath,
                                                                               const TReportDataBand& AData) {
        // Bands are listed as they print. With groups A and B and one detail the order is header
        // A, header B, the data band, the detail with all that belongs to it, footer B, footer A.
        for (int group = 0; group < int(AData.Groups.size()); ++group)
            add(Joined(APath, {QStringLiteral("groups"), group, QStringLiteral("header")}), AData.Groups[size_t(group)].Header,
                QStringLiteral("Group header: ") + AData.Groups[size_t(group)].Condition);
        add(APath, AData.Band,
            (AData.Band.Kind == TReportBandKind::DetailData ? QStringLiteral("Detail data: ") : QStringLiteral("Master data: ")) +
                AData.DataSource);
        for (int detail = 0; detail < int(AData.Details.size()); ++detail)
            data(Joined(APath, {QStringLiteral("details"), detail}), AData.Details[size_t(detail)]);
        // Runs backwards so that the innermost group closes first.
        for (int group = int(AData.Groups.size()) - 1; group >= 0; --group)
            if (const auto& footer = AData.Groups[size_t(group)].Footer)
                add(Joined(APath, {QStringLiteral("groups"), group, QStringLiteral("footer")}), *footer,
                    QStringLiteral("Group footer: ") + AData.Groups[size_t(group)].Condition);
    };
    optional("reportTitle", fTemplate.ReportTitle, "Report title");
    optional("pageHeader", fTemplate.PageHeader, "Page header");
    optional("columnHeader", fTemplate.ColumnHeader, "Column header");
    for (int band = 0; band < int(fTemplate.Data.size()); ++band)
        data({QStringLiteral("data"), band}, fTemplate.Data[size_t(band)]);
    optional("columnFooter", fTemplate.ColumnFooter, "Column footer");
    optional("pageFooter", fTemplate.PageFooter, "Page footer");
    optional("reportSummary", fTemplate.ReportSummary, "Report summary");
    // The selection is kept by index across a change. It is dropped when the band is gone, and
    // falls back to the band when only the object is.
    if (fSelectedBand >= fBands.size()) fSelectedBand = fSelectedObject = -1;
    if (fSelectedBand >= 0 && fSelectedObject >= int(ObjectsOf(fSelectedBand).size())) fSelectedObject = -1;
    // Last, because the page takes its size from the lists built above.
    fPage->Arrange();
}

// Called after Reparse, since the table and the page read the new template. The flag is set before
// the listener runs, so a listener that asks for it gets the new state. OnModified may be unset.
void TReportDesigner::Changed() {
    SetModified(true);
    FillProperties();
    fPage->update();
    if (OnModified) OnModified();
}

// The way in for changes to a band's JSON. AChange works on a copy, and if the copy comes back
// equal, nothing is parsed or marked as modified. If AChange or the parse raises, fRoot still
// holds the old JSON and the exception goes on to the caller. An unknown band is ignored.
void TReportDesigner::ChangeBand(int ABand, const std::function<void(QJsonObject&)>& AChange) {
    if (ABand < 0 || ABand >= fBands.size()) return;
    const QVariantList& path = fBands[ABand].Path;
    QJsonObject band = ValueAt(fRoot, path).toObject();
    const QJsonObject before = band;
    AChange(band);
    if (band == before) return;
    // The path is a reference into fBands, which Reparse empties. Replaced has finished with it by
    // then.
    Reparse(Replaced(fRoot, path, band).toObject());
    Changed();
}

void TReportDesigner::ChangeObject(int ABand, int AObject, const std::function<void(QJsonObject&)>& AChange) {
    ChangeBand(ABand, [&](QJsonObject& ABandObject) {
        QJsonArray objects = ABandObject.value(u"objects").toArray();
        // Leaves the band untouched, so ChangeBand sees no difference and stops there.
        if (AObject < 0 || AObject >= objects.size()) return;
        QJsonObject object = objects.at(AObject).toObject();
        AChange(object);
        // Both the array and the object are copies, so each has to be written back into the level
        // above it.
        objects[AObject] = object;
        ABandObject[QStringLiteral("objects")] = objects;
    });
}

void TReportDesigner::AddObject(int ABand, TReportObjectKind AKind, const QPointF& AAt) {
    if (ABand < 0 || ABand >= fBands.size()) return;
    const TObjectDefaults defaults = DefaultsOf(AKind);
    QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(defaults.Type)},
                       {QStringLiteral("left"), Snapped(AAt.x())},
                       {QStringLiteral("top"), Snapped(AAt.y())},
                       {QStringLiteral("width"), defaults.Width},
                       {QStringLiteral("height"), defaults.Height}};
    // An empty text object would show nothing on the page, so it starts with a sample word.
    if (AKind == TReportObjectKind::Text) object[QStringLiteral("text")] = QStringLiteral("Text");
    // The count before the append is the index the new object will get. This holds as long as the
    // parser yields one object for each entry of the JSON array.
    const int index = int(ObjectsOf(ABand).size());
    ChangeBand(ABand, [&](QJsonObject& ABandObject) {
        QJsonArray objects = ABandObject.value(u"objects").toArray();
        objects.append(object);
        ABandObject[QStringLiteral("objects")] = objects;
    });
    // Comes after the change, as the index does not exist before it. If the template refuses the
    // object, the exception skips this line.
    Select(ABand, index);
}

void TReportDesigner::SetObjectBounds(int ABand, int AObject, const QRectF& ABounds) {
    ChangeObject(ABand, AObject, [&](QJsonObject& AObjectJson) {
        // Writes only the members that differ, a missing one counting as 0. An object without a
        // top that is moved sideways therefore gets no top of 0, and a drag that ends on the same
        // whole unit leaves the JSON equal, which ChangeBand takes for no change.
        const auto set = [&](const QString& AKey, double AValue) {
            if (AObjectJson.value(AKey).toDouble(0) != AValue) AObjectJson[AKey] = AValue;
        };
        set(QStringLiteral("left"), ABounds.left());
        set(QStringLiteral("top"), ABounds.top());
        set(QStringLiteral("width"), ABounds.width());
        set(QStringLiteral("height"), ABounds.height());
    });
}

void TReportDesigner::SetBandHeight(int ABand, double AHeight) {
    ChangeBand(ABand, [&](QJsonObject& ABandObject) {
        // A band without a height that is set to 0 stays without one, so the report does not count
        // as modified.
        if (ABandObject.value(u"height").toDouble(0) != AHeight) ABandObject[QStringLiteral("height")] = AHeight;
    });
}

void TReportDesigner::SetProperty(const QString& AName, const QString& AValue) {
    if (fSelectedBand < 0) return;
    // Kept for the way back. Copying a QJsonObject is cheap, as copies share their data until one
    // is changed.
    const QJsonObject rootBefore = fRoot;
    // Changes one member and puts the font object back, so the name survives a change of size.
    const auto setFont = [&](QJsonObject& AObject, const QString& AKey, const QJsonValue& AFontValue) {
        QJsonObject font = AObject.value(u"font").toObject();
        font[AKey] = AFontValue;
        AObject[QStringLiteral("font")] = font;
    };
    // Matches the names that FillProperties writes into the first column, so a row renamed there
    // has to be renamed here. A name that fits no branch leaves the object equal and nothing
    // happens.
    const auto objectChange = [&](QJsonObject& AObject) {
        // The reference holds while this lambda runs, because ChangeBand parses anew only after it
        // has returned.
        const TReportObject& parsed = ObjectsOf(fSelectedBand)[size_t(fSelectedObject)];
        // The four bounds need no table: the name in lower case is the JSON key, as "Left" and
        // "left". For a check box the Text row is stored under expression instead of text.
        const QString& n = AName;
        if (n == u"Left" || n == u"Top" || n == u"Width" || n == u"Height")
            AObject[n.toLower()] = NumberOf(n, AValue);
        else if (n == u"Text")
            AObject[parsed.Kind == TReportObjectKind::CheckBox ? QStringLiteral("expression") : QStringLiteral("text")] = AValue;
        else if (n == u"File")
            AObject[QStringLiteral("file")] = AValue;
        else if (n == u"Font name")
            setFont(AObject, QStringLiteral("name"), AValue);
        else if (n == u"Font size")
            setFont(AObject, QStringLiteral("size"), NumberOf(n, AValue));
        else if (n == u"Bold")
            setFont(AObject, QStringLiteral("bold"), FlagOf(n, AValue));
        else if (n == u"Italic")
            setFont(AObject, QStringLiteral("italic"), FlagOf(n, AValue));
        else if (n == u"Align")
            AObject[QStringLiteral("align")] = AValue.trimmed();
        else if (n == u"Vertical align")
            AObject[QStringLiteral("valign")] = AValue.trimmed();
        else if (n == u"Frame") {
            QJsonObject frame = AObject.value(u"frame").toObject();
            const QString text = AValue.trimmed();
            // All four sides are stored as the word "all", any other choice as an array: "left,
            // top" becomes an array of left and top, and an empty text an empty array, which means
            // no lines.
            if (text == u"all")
                frame[QStringLiteral("lines")] = text;
            else {
                QJsonArray lines;
                for (const QString& side : text.split(u',', Qt::SkipEmptyParts))
                    lines.append(side.trimmed());
                frame[QStringLiteral("lines")] = lines;
            }
            AObject[QStringLiteral("frame")] = frame;
        } else if (n == u"Fill") {
            // An empty text removes the member, so the object has no fill, which is how
            // FillProperties shows one without a valid colour.
            if (AValue.trimmed().isEmpty())
                AObject.remove(QStringLiteral("fill"));
            else
                AObject[QStringLiteral("fill")] = AValue.trimmed();
        }
    };
    try {
        // A selected object comes first, so Height means the object's height here and the band's
        // only when no object is selected.
        if (fSelectedObject >= 0) {
            ChangeObject(fSelectedBand, fSelectedObject, objectChange);
        } else if (AName == u"Height") {
            SetBandHeight(fSelectedBand, NumberOf(AName, AValue));
        } else if (AName == u"Data source") {
            ChangeBand(fSelectedBand, [&](QJsonObject& ABand) { ABand[QStringLiteral("dataSource")] = AValue.trimmed(); });
        } else if (AName == u"Condition") {
            // The group's object holds the header band.
            QVariantList groupPath = fBands[fSelectedBand].Path;
            // The path ends in "header", and without that key it leads to the group: "data", 0,
            // "groups", 1. The condition lives there, outside the band's own object, so ChangeBand
            // cannot reach it and the steps are done here.
            groupPath.removeLast();
            QJsonObject group = ValueAt(fRoot, groupPath).toObject();
            // The same rule as in ChangeBand: an unchanged value does not mark the report as
            // modified.
            if (group.value(u"condition").toString() == AValue.trimmed()) return;
            group[QStringLiteral("condition")] = AValue.trimmed();
            Reparse(Replaced(fRoot, groupPath, group).toObject());
            Changed();
        }
    } catch (const Exception&) {
        // A value the template cannot take leaves it as it was.
        Reparse(rootBefore);
        // Puts the kept values back into the table, where the refused text still stands.
        FillProperties();
        fPage->update();
        // Passed on so that the table's handler can show the message in the status line.
        throw;
    }
}

// First lists the rows the selection calls for, then brings the table in line with them. With
// nothing selected the list is empty and so is the table.
void TReportDesigner::FillProperties() {
    struct TRow {
        QString Name, Value;
        // True unless a row says otherwise. The band's title is the one row that does, because it
        // is derived from the template.
        bool Editable = true;
    };
    QList<TRow> rows;
    if (fSelectedBand >= 0 && fSelectedObject >= 0) {
        const TReportObject& object = ObjectsOf(fSelectedBand)[size_t(fSelectedObject)];
        rows << TRow{QStringLiteral("Left"), NumberText(object.Bounds.left())}
             << TRow{QStringLiteral("Top"), NumberText(object.Bounds.top())}
             << TRow{QStringLiteral("Width"), NumberText(object.Bounds.width())}
             << TRow{QStringLiteral("Height"), NumberText(object.Bounds.height())};
        if (object.Kind == TReportObjectKind::Text || object.Kind == TReportObjectKind::CheckBox)
            rows << TRow{QStringLiteral("Text"), object.Text};
        if (object.Kind == TReportObjectKind::Picture) rows << TRow{QStringLiteral("File"), object.File};
        if (object.Kind == TReportObjectKind::Text) {
            rows << TRow{QStringLiteral("Font name"), object.Font.Name}
                 << TRow{QStringLiteral("Font size"), NumberText(object.Font.Size)}
                 << TRow{QStringLiteral("Bold"), object.Font.Bold ? QStringLiteral("true") : QStringLiteral("false")}
                 << TRow{QStringLiteral("Italic"), object.Font.Italic ? QStringLiteral("true") : QStringLiteral("false")}
                 << TRow{QStringLiteral("Align"), HorizontalName(object.Alignment)}
                 << TRow{QStringLiteral("Vertical align"), VerticalName(object.Alignment)}
                 << TRow{QStringLiteral("Frame"), FrameText(object.Frame)};
        }
        if (object.Kind == TReportObjectKind::Text || object.Kind == TReportObjectKind::Rectangle)
            rows << TRow{QStringLiteral("Fill"), object.Fill.isValid() ? object.Fill.name() : QString()};
    } else if (fSelectedBand >= 0) {
        const TDesignBand& band = fBands[fSelectedBand];
        rows << TRow{QStringLiteral("Band"), band.Title, false} << TRow{QStringLiteral("Height"), NumberText(HeightOf(fSelectedBand))};
        // Read from the JSON by the band's path, since a parsed band does not carry the name of
        // its source.
        const QJsonObject json = ValueAt(fRoot, band.Path).toObject();
        if (band.Kind == TReportBandKind::MasterData || band.Kind == TReportBandKind::DetailData)
            rows << TRow{QStringLiteral("Data source"), json.value(u"dataSource").toString()};
        if (band.Kind == TReportBandKind::GroupHeader) {
            QVariantList groupPath = band.Path;
            groupPath.removeLast();
            rows << TRow{QStringLiteral("Condition"), ValueAt(fRoot, groupPath).toObject().value(u"condition").toString()};
        }
    }
    // Set before the first cell is written and cleared at the very end. There must be no return in
    // between, or the table would stop taking edits.
    fFilling = true;
    // Rows with the same names are kept and only changed texts are written. This matters when the
    // call comes from an edit in this table: editing a value leaves the names alone, so the cell
    // whose signal is being handled is not deleted.
    bool same = fProperties->rowCount() == rows.size();
    for (int row = 0; same && row < rows.size(); ++row)
        same = fProperties->item(row, 0) && fProperties->item(row, 0)->text() == rows[row].Name;
    if (!same) {
        // Going through 0 deletes the old cells, so none of them remains in a row that now means
        // something else.
        fProperties->setRowCount(0);
        fProperties->setRowCount(int(rows.size()));
    }
    for (int row = 0; row < rows.size(); ++row) {
        if (!same) {
            auto* name = new QTableWidgetItem(rows[row].Name);
            // Without the editable flag, so the names that SetProperty matches cannot be typed
            // over.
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

// ---- the window -----------------------------------------------------------------------------------

TfrxDesignerFormEx::TfrxDesignerFormEx() : fDesigner(new TReportDesigner(this)) {
    // The window deletes itself when it is closed, so it has to be created with new, and a pointer
    // kept to it is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(fDesigner);
    resize(1000, 700);
}

// False means that the operation is not allowed in this designer. Operations that are not listed
// are allowed, so a new restriction has no effect until it gets its label here.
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
