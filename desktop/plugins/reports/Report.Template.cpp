// Report templates: the page, the bands and the objects placed on them, read from the JSON files
// that docs/REPORTS.md describes.
#include "desktop/plugins/reports/Report.Template.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.SizeLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace QuorvaneReports {

namespace {

// A value of the template as a fault names it: its start, when it is long.
QString Quoted(const QString& AValue) {
    // A value of 41 characters or more is cut to its first 40 with "..." after them, inside the
    // quotes; one of exactly 40 is shown whole. This keeps a long text from the template from
    // filling the message.
    constexpr qsizetype shown = 40;
    return u'"' + (AValue.size() > shown ? AValue.left(shown) + QStringLiteral("...") : AValue) + u'"';
}

// What reading one template needs: its name for the messages.
class TTemplateReader {
public:
    // The reader holds nothing but the name and its methods are const, so one reader serves the
    // whole template and no call depends on an earlier one.
    explicit TTemplateReader(const QString& AName) : fName(AName) {}

    // Being noreturn, it lets the readers below carry on without a return after a failed check.
    // Both texts go into one arg call, which fills the two places in a single pass, so a "%2"
    // inside the name or the fault is not taken for a place to fill.
    [[noreturn]] void Fail(const QString& AFault) const {
        throw Exception(QStringLiteral("The report template %1 is not valid: %2").arg(fName, AFault));
    }

    // Only a missing key gives the default. A key that is there must hold a JSON number: null and
    // a number written as a text ("10") both fail. Ranges are not looked at here; a caller that
    // needs one checks the result itself.
    double Number(const QJsonObject& AObject, const char* AKey, double ADefault) const {
        const QJsonValue value = AObject.value(QLatin1String(AKey));
        if (value.isUndefined()) return ADefault;
        if (!value.isDouble()) Fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(AKey)));
        return value.toDouble();
    }

    // The default is returned unchecked, so it may be an invalid colour, which Object uses for
    // "not filled". A value that is no string reads as the empty text and fails below like a
    // misspelt colour.
    QColor Color(const QJsonObject& AObject, const char* AKey, const QColor& ADefault) const {
        const QJsonValue value = AObject.value(QLatin1String(AKey));
        if (value.isUndefined()) return ADefault;
        const QColor color = QColor::fromString(value.toString());
        if (!color.isValid()) Fail(Quoted(value.toString()) + QStringLiteral(" is not a colour"));
        return color;
    }

    // Each missing part keeps the default that TReportFont sets, so {"bold": true} is the standard
    // font in bold. The three flags are true only for a JSON true; any other value reads as false.
    TReportFont Font(const QJsonValue& AValue) const {
        TReportFont font;
        if (AValue.isUndefined()) return font;
        if (!AValue.isObject()) Fail(QStringLiteral("a font is not an object"));
        const QJsonObject object = AValue.toObject();
        font.Name = object.value(u"name").toString(font.Name);
        font.Size = Number(object, "size", font.Size);
        // Checked after the default has been applied, so it covers whatever size the font ends up
        // with. Zero is refused as well as a negative size.
        if (font.Size <= 0) Fail(QStringLiteral("a font size is not above 0"));
        font.Bold = object.value(u"bold").toBool();
        font.Italic = object.value(u"italic").toBool();
        font.Underline = object.value(u"underline").toBool();
        font.Color = Color(object, "color", font.Color);
        return font;
    }

    // A missing frame and a frame without lines both give a frame with no side drawn; the second
    // still keeps its own width and colour.
    TReportFrame Frame(const QJsonValue& AValue) const {
        TReportFrame frame;
        if (AValue.isUndefined()) return frame;
        if (!AValue.isObject()) Fail(QStringLiteral("a frame is not an object"));
        const QJsonObject object = AValue.toObject();
        // The sides come as the single word "all" or as an array of names. Both forms become one
        // list, so the loop below is the only place that sets sides. Any other value that is not
        // an array gives an empty list.
        const QJsonValue lines = object.value(u"lines");
        QStringList sides;
        if (lines.isString() && lines.toString() == u"all")
            sides = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("right"), QStringLiteral("bottom")};
        else
            for (const auto& side : lines.toArray())
                sides << side.toString();
        // Naming a side twice changes nothing. An array element that is no string arrives here as
        // an empty text and fails as an unknown side.
        for (const QString& side : sides) {
            if (side == u"left")
                frame.Left = true;
            else if (side == u"top")
                frame.Top = true;
            else if (side == u"right")
                frame.Right = true;
            else if (side == u"bottom")
                frame.Bottom = true;
            else
                Fail(Quoted(side) + QStringLiteral(" is not a side of a frame"));
        }
        frame.Width = Number(object, "width", frame.Width);
        frame.Color = Color(object, "color", frame.Color);
        return frame;
    }

    // Starts from no flags and adds exactly one horizontal and one vertical flag, or fails. With
    // "align": "right" and no "valign" the result is AlignRight with AlignTop. A value that is no
    // string counts as missing and takes the default.
    Qt::Alignment Alignment(const QJsonObject& AObject) const {
        Qt::Alignment alignment;
        const QString horizontal = AObject.value(u"align").toString(QStringLiteral("left"));
        if (horizontal == u"left")
            alignment |= Qt::AlignLeft;
        else if (horizontal == u"center")
            alignment |= Qt::AlignHCenter;
        else if (horizontal == u"right")
            alignment |= Qt::AlignRight;
        else if (horizontal == u"justify")
            alignment |= Qt::AlignJustify;
        else
            Fail(Quoted(horizontal) + QStringLiteral(" is not a horizontal alignment"));
        const QString vertical = AObject.value(u"valign").toString(QStringLiteral("top"));
        if (vertical == u"top")
            alignment |= Qt::AlignTop;
        else if (vertical == u"center")
            alignment |= Qt::AlignVCenter;
        else if (vertical == u"bottom")
            alignment |= Qt::AlignBottom;
        else
            Fail(Quoted(vertical) + QStringLiteral(" is not a vertical alignment"));
        return alignment;
    }

    // The script function an object or a band names: a name of the script's own.
    QString Handler(const QJsonObject& AObject) const {
        // The name is later pasted as source text into the script that TAppReportScript::Start
        // builds, so it must have the form of an identifier: "Title_1" passes, "1st" and
        // "Title.Show" do not. Static, so the pattern is built once for all templates.
        static const QRegularExpression identifier(QStringLiteral(R"(^[A-Za-z_$][A-Za-z0-9_$]*$)"));
        QString name = AObject.value(u"onBeforePrint").toString();
        // An empty name means that no function is called, so it skips the pattern, which would
        // refuse it.
        if (!name.isEmpty() && !identifier.match(name).hasMatch())
            Fail(Quoted(name) + QStringLiteral(" is not the name of a script function"));
        return name;
    }

    // Reads every key whatever the kind is, so a key that belongs to another kind is kept in the
    // result but its value must still be valid: a line with a bad font size fails too.
    TReportObject Object(const QJsonValue& AValue) const {
        if (!AValue.isObject()) Fail(QStringLiteral("an object of a band is not an object"));
        const QJsonObject object = AValue.toObject();
        TReportObject result;
        const QString type = object.value(u"type").toString();
        if (type == u"text")
            result.Kind = TReportObjectKind::Text;
        else if (type == u"picture")
            result.Kind = TReportObjectKind::Picture;
        else if (type == u"line")
            result.Kind = TReportObjectKind::Line;
        else if (type == u"rectangle")
            result.Kind = TReportObjectKind::Rectangle;
        else if (type == u"checkBox")
            result.Kind = TReportObjectKind::CheckBox;
        else
            Fail(Quoted(type) + QStringLiteral(" is not a type of object"));
        // Missing lengths are 0, so an object without a width or a height is accepted here.
        result.Bounds = QRectF(Number(object, "left", 0), Number(object, "top", 0), Number(object, "width", 0),
                               Number(object, "height", 0));
        // Depends on the kind set above: a check box takes its text from "expression", the other
        // kinds from "text".
        result.Text = object.value(result.Kind == TReportObjectKind::CheckBox ? u"expression" : u"text").toString();
        result.Font = Font(object.value(u"font"));
        result.Alignment = Alignment(object);
        result.Frame = Frame(object.value(u"frame"));
        // The invalid default colour is the mark for an object that is not filled.
        result.Fill = Color(object, "fill", QColor());
        result.WordWrap = object.value(u"wordWrap").toBool();
        result.Hint = object.value(u"hint").toString();
        result.File = object.value(u"file").toString();
        result.Field = object.value(u"field").toString();
        result.Color = Color(object, "color", result.Color);
        result.LineWidth = Number(object, "lineWidth", result.LineWidth);
        result.Checked = object.value(u"checked").toBool();
        result.Name = object.value(u"name").toString();
        result.OnBeforePrint = Handler(object);
        return result;
    }

    // The kind comes from the caller, since it follows from where the band stands in the template
    // and not from a key of its own. The name serves the messages only.
    TReportBand Band(const QJsonValue& AValue, TReportBandKind AKind, const char* AName) const {
        if (!AValue.isObject()) Fail(QStringLiteral("the band \"%1\" is not an object").arg(QLatin1String(AName)));
        const QJsonObject object = AValue.toObject();
        TReportBand band;
        band.Kind = AKind;
        band.Height = Number(object, "height", 0);
        // A height of 0, which a missing key gives as well, is allowed.
        if (band.Height < 0) Fail(QStringLiteral("the band \"%1\" has a negative height").arg(QLatin1String(AName)));
        // The objects keep the order of the template. Without an "objects" array the loop does not
        // run and the band is empty.
        for (const auto& item : object.value(u"objects").toArray())
            band.Objects.push_back(Object(item));
        band.Name = object.value(u"name").toString();
        band.OnBeforePrint = Handler(object);
        return band;
    }

    // A missing key and an explicit null both mean that there is no band. An empty object is
    // different: it gives a band of height 0 without objects.
    std::optional<TReportBand> OptionalBand(const QJsonObject& AObject, const char* AKey, TReportBandKind AKind) const {
        const QJsonValue value = AObject.value(QLatin1String(AKey));
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        return Band(value, AKind, AKey);
    }

    // Reads a data band with its groups and then calls itself for its details, so details can be
    // nested. A band without "details" ends the recursion.
    TReportDataBand DataBand(const QJsonValue& AValue, bool ADetail) const {
        TReportDataBand data;
        // Comes first because Band fails for a value that is no object; the toObject below
        // therefore has a real object to read.
        data.Band = Band(AValue, ADetail ? TReportBandKind::DetailData : TReportBandKind::MasterData,
                         ADetail ? "details" : "data");
        const QJsonObject object = AValue.toObject();
        data.DataSource = object.value(u"dataSource").toString();
        if (data.DataSource.isEmpty()) Fail(QStringLiteral("a data band names no data source"));
        for (const auto& item : object.value(u"groups").toArray()) {
            const QJsonObject group = item.toObject();
            TReportGroup result;
            result.Condition = group.value(u"condition").toString();
            // A group that is no object reads as an empty one and is refused here for its missing
            // condition.
            if (result.Condition.isEmpty()) Fail(QStringLiteral("a group of %1 has no condition").arg(Quoted(data.DataSource)));
            result.Outline = group.value(u"outline").toString();
            // The header is required: when it is missing, Band gets an undefined value and fails.
            // The footer goes through OptionalBand and may be left out.
            result.Header = Band(group.value(u"header"), TReportBandKind::GroupHeader, "header");
            result.Footer = OptionalBand(group, "footer", TReportBandKind::GroupFooter);
            data.Groups.push_back(std::move(result));
        }
        // True marks the bands of every deeper level as detail data; only the call from FromJson
        // passes false.
        for (const auto& item : object.value(u"details").toArray())
            data.Details.push_back(DataBand(item, true));
        return data;
    }

    // Without a "page" the defaults of TReportPageSetup are used: 210 by 297 mm with margins of 10
    // mm.
    TReportPageSetup Page(const QJsonValue& AValue) const {
        TReportPageSetup page;
        if (AValue.isUndefined()) return page;
        const QJsonObject object = AValue.toObject();
        page.Width = Number(object, "width", page.Width);
        page.Height = Number(object, "height", page.Height);
        const QString orientation = object.value(u"orientation").toString(QStringLiteral("portrait"));
        if (orientation != u"portrait" && orientation != u"landscape")
            Fail(Quoted(orientation) + QStringLiteral(" is not an orientation"));
        // The orientation decides over the order in which the two sizes were given. Landscape with
        // 210 by 297 compares true with false and swaps to 297 by 210; portrait with 297 by 210
        // swaps back to 210 by 297. A size that already fits stays as it is.
        if ((orientation == u"landscape") != (page.Width > page.Height)) std::swap(page.Width, page.Height);
        const QJsonObject margins = object.value(u"margins").toObject();
        // Read after the swap and not turned with it: the left margin is the left one of the page
        // as printed.
        page.Margins = QMarginsF(Number(margins, "left", 10), Number(margins, "top", 10), Number(margins, "right", 10),
                                 Number(margins, "bottom", 10));
        // 0 is refused and 5000 is still allowed.
        for (const double length : {page.Width, page.Height})
            if (!(length > 0 && length <= 5000)) Fail(QStringLiteral("the page's size is not between 0 and 5000 mm"));
        // Something must remain between the margins in both directions: a width of 210 with 100 on
        // the left and 110 on the right leaves 0 and is refused.
        if (page.Width - page.Margins.left() - page.Margins.right() <= 0 ||
            page.Height - page.Margins.top() - page.Margins.bottom() <= 0)
            Fail(QStringLiteral("the margins leave nothing of the page"));
        return page;
    }

private:
    QString fName;
};

// A value that is no array gives an empty list. An element that is no string becomes an empty text
// but keeps its place.
QStringList Texts(const QJsonValue& AValue) {
    QStringList texts;
    for (const auto& item : AValue.toArray())
        texts << item.toString();
    return texts;
}

} // namespace

// Fills a local template and returns it at the end, so a fault found halfway raises without
// handing out a half-read one.
TReportTemplate TReportTemplate::FromJson(const QByteArray& AText, const QString& AFolder, const QString& AName) {
    const TTemplateReader reader(AName);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(AText, &error);
    if (error.error != QJsonParseError::NoError) reader.Fail(error.errorString());
    // Valid JSON may also be an array at the top, which has none of the keys read below.
    if (!document.isObject()) reader.Fail(QStringLiteral("it is not a JSON object"));
    const QJsonObject root = document.object();
    TReportTemplate result;
    result.Folder = AFolder;
    result.Page = reader.Page(root.value(u"page"));
    // The key passed here is also the name under which a fault in the band is reported.
    result.ReportTitle = reader.OptionalBand(root, "reportTitle", TReportBandKind::ReportTitle);
    result.PageHeader = reader.OptionalBand(root, "pageHeader", TReportBandKind::PageHeader);
    result.ColumnHeader = reader.OptionalBand(root, "columnHeader", TReportBandKind::ColumnHeader);
    result.ColumnFooter = reader.OptionalBand(root, "columnFooter", TReportBandKind::ColumnFooter);
    result.PageFooter = reader.OptionalBand(root, "pageFooter", TReportBandKind::PageFooter);
    result.ReportSummary = reader.OptionalBand(root, "reportSummary", TReportBandKind::ReportSummary);
    for (const auto& item : root.value(u"data").toArray())
        result.Data.push_back(reader.DataBand(item, false));
    result.DataSources = Texts(root.value(u"dataSources"));
    result.Variables = Texts(root.value(u"variables"));
    // Without a "script" object the language and the text are both empty.
    const QJsonObject script = root.value(u"script").toObject();
    result.ScriptLanguage = script.value(u"language").toString();
    result.Script = script.value(u"text").toString();
    return result;
}

void CheckReportFile(const QString& APath, const QString& AKind, qint64 ALimit) {
    // The length is checked before the path is used to ask the file system anything.
    if (APath.size() > SReportPathLimit)
        throw Exception(QStringLiteral("The %1 path is too long: %2 characters, at most %3")
                            .arg(AKind)
                            .arg(APath.size())
                            .arg(SReportPathLimit));
    // QFileInfo gives 0 for a file that does not exist, so a missing file passes and the caller
    // decides what that means.
    const qint64 size = QFileInfo(APath).size();
    // A file of exactly the limit is accepted; for a template that is 16 << 20, or 16777216 bytes.
    if (size > ALimit)
        throw Exception(TooLargeText(AKind + u' ' + APath, size, ALimit));
}

bool TReportTemplate::LoadFromFile(const QString& APath) {
    // Emptied first, so that nothing of an earlier template stays when the file is missing or a
    // check raises. The new content is assigned only after FromJson has returned, so a faulty file
    // leaves the template empty as well.
    Clear();
    CheckReportFile(APath, QStringLiteral("report template"), SReportTemplateLimit);
    QFile file(APath);
    // A missing file is an answer, not a fault: false. A file that is there but cannot be opened
    // raises instead.
    if (APath.isEmpty() || !file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The report template %1 cannot be read: %2").arg(APath, file.errorString()));
    *this = FromJson(file.readAll(), QFileInfo(APath).absolutePath(), APath);
    return true;
}

} // namespace QuorvaneReports
