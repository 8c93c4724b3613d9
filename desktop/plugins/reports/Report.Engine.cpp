// The report engine: a report holds a template, the data sets its data bands find by their user
// names and the answer to the expressions it does not know itself.
#include "desktop/plugins/reports/Report.Engine.h"

#include "desktop/plugins/reports/Report.Preview.h"

#include "Common/Common.SysUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <map>
#include <optional>

namespace QuorvaneReports {

// Shares ValueText with the rest of the engine, so an empty or null field prints as nothing.
QString TReportDataSet::DisplayText(const QString& AName) {
    return ValueText(GetValue(AName));
}

// Empty and null are tested before the conversion, so a missing value becomes an empty string and
// leaves no trace in the surrounding text.
QString ValueText(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return {};
    return AValue.AsString();
}

namespace {

// Stands for the number of pages until the last page is made.
const QString kTotalPagesMark = QStringLiteral(u"\uE000TotalPages\uE001");

enum class TAggregateFunction { Sum, Count, Min, Max, Avg };

// One running total for one expression. Register creates it, Accumulate feeds it record by record,
// and Value can be asked at any moment for the result so far.
struct TAggregate {
    TAggregateFunction Function = TAggregateFunction::Sum;
    QString Source, Field; // no field: COUNT of the records
    double Sum = 0;
    int Count = 0;
    // An empty variant here means that no value has been seen yet. Value returns it as it is, so
    // MIN or MAX over nothing prints as empty text, while SUM and AVG give 0.
    TVariant Min, Max;

    void Reset() {
        Sum = 0;
        Count = 0;
        Min.Clear();
        Max.Clear();
    }
    // Reads the data set's current record, so the caller must have it positioned on the record to
    // count.
    void Add(TReportDataSet& ADataSet) {
        if (Field.isEmpty()) {
            ++Count;
            return;
        }
        const TVariant value = ADataSet.GetValue(Field);
        // A null takes part in nothing, not even the count that AVG divides by: 10, null and 20
        // give Sum 30, Count 2 and an average of 15.
        if (value.IsEmpty() || value.IsNull()) return;
        ++Count;
        switch (Function) {
        case TAggregateFunction::Sum:
        case TAggregateFunction::Avg:
            Sum += value.AsDouble();
            break;
        case TAggregateFunction::Min:
            if (Min.IsEmpty() || value.Compare(Min) < 0) Min = value;
            break;
        case TAggregateFunction::Max:
            if (Max.IsEmpty() || value.Compare(Max) > 0) Max = value;
            break;
        case TAggregateFunction::Count:
            break;
        }
    }
    TVariant Value() const {
        switch (Function) {
        case TAggregateFunction::Sum:
            return TVariant(Sum);
        case TAggregateFunction::Count:
            return TVariant(Count);
        case TAggregateFunction::Avg:
            return TVariant(Count ? Sum / Count : 0.0);
        case TAggregateFunction::Min:
            return Min;
        case TAggregateFunction::Max:
            return Max;
        }
        return {};
    }
};

// The anchors make an aggregate the whole expression: "sum (Orders.Amount)" matches,
// "SUM(Orders.Amount) * 2" does not and is left to the later steps of Evaluate.
const QRegularExpression& AggregatePattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^(SUM|COUNT|MIN|MAX|AVG)\s*\((.*)\)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The [..] parts of a text: the literal pieces and the expressions between them, in order. A "["
// without its "]" is literal text.
struct TTextPart {
    QString Text;
    bool Expression = false;
};

// Brackets are counted so that an expression may hold brackets of its own. "Total:
// [SUM([Orders.Amount])] EUR" gives the literal "Total: ", the expression "SUM([Orders.Amount])"
// and the literal " EUR". A "]" outside an expression is ordinary text.
std::vector<TTextPart> SplitExpressions(const QString& AText) {
    std::vector<TTextPart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < AText.size()) {
        if (AText[i] != u'[') {
            literal += AText[i++];
            continue;
        }
        // The depth goes up at each "[" and down at each "]"; the expression ends where it returns
        // to 0, for the example above 1, 2, 1, 0.
        qsizetype depth = 0, end = i;
        for (; end < AText.size(); ++end) {
            if (AText[end] == u'[') ++depth;
            if (AText[end] == u']' && --depth == 0) break;
        }
        // With the outer bracket unclosed, the whole rest of the text becomes literal, inner pairs
        // included: "a [b [c]" yields one literal piece and no expression.
        if (end >= AText.size()) {
            literal += AText.mid(i);
            break;
        }
        // The exchange hands over the collected literal and empties it in one step, so the text
        // after the expression starts a new piece.
        if (!literal.isEmpty()) parts.push_back({std::exchange(literal, {}), false});
        parts.push_back({AText.mid(i + 1, end - i - 1).trimmed(), true});
        i = end + 1;
    }
    if (!literal.isEmpty()) parts.push_back({literal, false});
    return parts;
}

// The bytes of a picture value: a byte array, an 8-bit string, or Base64 text (a data address too).
QByteArray PictureBytes(const TVariant& AValue) {
    if (AValue.IsArray()) {
        // A byte array is copied as one block; an array of another element type goes through the
        // loop below, where each element is cut down to one byte.
        if (AValue.ArrayElementType() == varByte && AValue.ArrayData())
            return {static_cast<const char*>(AValue.ArrayData()), qsizetype(AValue.ArrayCount())};
        QByteArray bytes;
        for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i)
            bytes.append(char(AValue.GetElement(i).AsInteger()));
        return bytes;
    }
    if (AValue.VType() == varString) return AValue.RawAnsi();
    if (!AValue.IsString()) return {};
    QString text = AValue.AsString();
    // The Base64 part of a data address starts after its first comma. Without a comma indexOf
    // gives -1, so mid(0) keeps the whole text.
    if (text.startsWith(u"data:")) text = text.mid(text.indexOf(u',') + 1);
    return QByteArray::fromBase64(text.toLatin1());
}

// Makes one run of the report into AOut, behind the pages already there. Data bands drive it:
// RunData walks the records and PrintBand places bands and breaks pages, with fY as the shared
// print position. An object is built for one run only, since its totals and outline path are not
// reset.
class TReportBuilder {
public:
    TReportBuilder(TReport& AReport, TPreparedReport& AOut)
        : fReport(AReport), fTemplate(AReport.Template), fOut(AOut), fFirstPage(int(AOut.Pages.size())) {}

    // The order matters. Aggregates must be registered before the first record is read, and the
    // script must be started before NewPage, because the title and headers of the first page may
    // already call its functions.
    void Run() {
        Register();
        StartScript();
        NewPage();
        for (const TReportDataBand& data : fTemplate.Data)
            RunData(data, 0);
        if (fTemplate.ReportSummary) PrintBand(*fTemplate.ReportSummary);
        FinishPage();
        // Only this run's pages are counted and patched. With 3 pages from an earlier run and 2
        // new ones, 5 - 3 gives a total of 2, and the first 3 pages stay untouched.
        const QString total = QString::number(int(fOut.Pages.size()) - fFirstPage);
        for (auto page = fOut.Pages.begin() + fFirstPage; page != fOut.Pages.end(); ++page)
            for (TPageItem& item : page->Items) {
                item.Text.replace(kTotalPagesMark, total);
                item.Hint.replace(kTotalPagesMark, total);
            }
    }

private:
    // Where a band landed: the index into all pages of fOut, earlier runs included, and the
    // distance from the page's top. Outline entries are made from it.
    struct TPlace {
        int Page;
        double Top;
    };
    using TAggregateKey = std::pair<const TReportBand*, QString>;

    // The aggregates of every band: those of a group footer count its group's records, the others
    // the whole report's.
    void Register() {
        // The scope is the footer's address inside fTemplate. Evaluate and ResetAggregates compare
        // the same address, so bands must be passed on by reference and not copied on the way.
        const auto band = [this](const TReportBand& ABand) {
            const TReportBand* scope = ABand.Kind == TReportBandKind::GroupFooter ? &ABand : nullptr;
            for (const TReportObject& object : ABand.Objects)
                for (const QString& text : {object.Text, object.Hint})
                    for (const TTextPart& part : SplitExpressions(text))
                        if (part.Expression) RegisterAggregate(scope, part.Text);
        };
        ForEachBand(band);
    }

    // The template's script runs first; the functions its bands and objects name must be there.
    void StartScript() {
        // Each function name is collected once, however many bands and objects share it.
        QStringList handlers;
        const auto band = [&](const TReportBand& ABand) {
            if (!ABand.OnBeforePrint.isEmpty() && !handlers.contains(ABand.OnBeforePrint)) handlers << ABand.OnBeforePrint;
            for (const TReportObject& object : ABand.Objects)
                if (!object.OnBeforePrint.isEmpty() && !handlers.contains(object.OnBeforePrint))
                    handlers << object.OnBeforePrint;
        };
        ForEachBand(band);
        // Without script text and without named functions fScript stays null, and both BeforePrint
        // overloads then leave their band or object unchanged.
        if (fTemplate.Script.trimmed().isEmpty() && handlers.isEmpty()) return;
        if (!fReport.Script) throw Exception(QStringLiteral("The report's script cannot run here: it needs the app's script engine"));
        fScript = fReport.Script;
        fScript->Start(fTemplate.ScriptLanguage, fTemplate.Script, handlers);
    }

    // Visits every band of the template, optional ones only when present, and descends into detail
    // bands at any depth. Register and StartScript both rely on it, so a new kind of band must be
    // added here to get its aggregates and script functions.
    template <class F> void ForEachBand(const F& AAction) {
        for (const auto* optional : {&fTemplate.ReportTitle, &fTemplate.PageHeader, &fTemplate.ColumnHeader,
                                     &fTemplate.ColumnFooter, &fTemplate.PageFooter, &fTemplate.ReportSummary})
            if (*optional) AAction(**optional);
        // A std::function rather than a plain lambda, because the walk calls itself for the
        // details.
        const std::function<void(const TReportDataBand&)> data = [&](const TReportDataBand& AData) {
            AAction(AData.Band);
            for (const TReportGroup& group : AData.Groups) {
                AAction(group.Header);
                if (group.Footer) AAction(*group.Footer);
            }
            for (const TReportDataBand& detail : AData.Details)
                data(detail);
        };
        for (const TReportDataBand& item : fTemplate.Data)
            data(item);
    }

    // The band's height as its function leaves it; none when the function hides the band.
    std::optional<double> BeforePrint(const TReportBand& ABand) {
        if (ABand.OnBeforePrint.isEmpty() || !fScript) return ABand.Height;
        static const QStringList names{QStringLiteral("name"), QStringLiteral("visible"), QStringLiteral("height")};
        // The values are passed and read back by position, so their order must match the names
        // above: 1 is visible, 2 is height.
        TVariantArray values{TVariant(ABand.Name), TVariant(true), TVariant(ABand.Height)};
        fScript->Fire(ABand.OnBeforePrint, names, values);
        if (!values.value(1).AsBoolean()) return std::nullopt;
        const double height = values.value(2).AsDouble();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(height >= 0 && height <= 5000))
            throw Exception(QStringLiteral("The script gave the band %1 the height %2").arg(ABand.Name, values.value(2).AsString()));
        return height;
    }

    // The item as its object's function leaves it; false when the function hides it.
    bool BeforePrint(const TReportObject& AObject, TPageItem& AItem, const QPointF& AOrigin) {
        if (AObject.OnBeforePrint.isEmpty() || !fScript) return true;
        static const QStringList names{QStringLiteral("name"),  QStringLiteral("text"),   QStringLiteral("visible"),
                                       QStringLiteral("left"),  QStringLiteral("top"),    QStringLiteral("width"),
                                       QStringLiteral("height"), QStringLiteral("fill"),  QStringLiteral("color"),
                                       QStringLiteral("bold"),  QStringLiteral("italic")};
        const bool text = AObject.Kind == TReportObjectKind::Text;
        // The script knows a single "color": the font's colour for a text object, the item's own
        // colour for the other kinds.
        const QColor color = text ? AItem.Font.Color : AItem.Color;
        // Eleven values in the order of the names; the indexes used after the call depend on it.
        // Objects that are not text pass an empty text, and what comes back for it is ignored.
        TVariantArray values{TVariant(AObject.Name),
                             TVariant(text ? AItem.Text : QString()),
                             TVariant(true),
                             TVariant(AObject.Bounds.left()),
                             TVariant(AObject.Bounds.top()),
                             TVariant(AObject.Bounds.width()),
                             TVariant(AObject.Bounds.height()),
                             TVariant(AItem.Fill.isValid() ? AItem.Fill.name() : QString()),
                             TVariant(color.name()),
                             TVariant(AItem.Font.Bold),
                             TVariant(AItem.Font.Italic)};
        fScript->Fire(AObject.OnBeforePrint, names, values);
        if (!values.value(2).AsBoolean()) return false;
        if (text) AItem.Text = ValueText(values.value(1));
        const QRectF bounds(values.value(3).AsDouble(), values.value(4).AsDouble(), values.value(5).AsDouble(),
                            values.value(6).AsDouble());
        // Negative positions down to -5000 are accepted; the negated test also refuses NaN.
        for (const double length : {bounds.left(), bounds.top(), bounds.width(), bounds.height()})
            if (!(std::abs(length) <= 5000))
                throw Exception(QStringLiteral("The script placed the object %1 off the page").arg(AObject.Name));
        // The origin is added again here because the function may have moved the object within its
        // band.
        AItem.Bounds = bounds.translated(AOrigin);
        // An empty name gives an invalid colour, which means no fill for "fill" and is turned into
        // black for "color". A name that cannot be parsed stops the report.
        const auto colorOf = [&](const TVariant& AValue) {
            const QString name = ValueText(AValue);
            if (name.isEmpty()) return QColor();
            const QColor parsed = QColor::fromString(name);
            if (!parsed.isValid())
                throw Exception(QStringLiteral("The script gave the object %1 the colour \"%2\"").arg(AObject.Name, name));
            return parsed;
        };
        AItem.Fill = colorOf(values.value(7));
        const QColor changed = colorOf(values.value(8));
        (text ? AItem.Font.Color : AItem.Color) = changed.isValid() ? changed : QColor(Qt::black);
        AItem.Font.Bold = values.value(9).AsBoolean();
        AItem.Font.Italic = values.value(10).AsBoolean();
        return true;
    }

    // Expressions that are not aggregates are passed over. A wrong aggregate throws here, before
    // any page is made.
    void RegisterAggregate(const TReportBand* AScope, const QString& AExpression) {
        const QRegularExpressionMatch match = AggregatePattern().match(AExpression);
        if (!match.hasMatch()) return;
        TAggregate aggregate;
        const QString name = match.captured(1).toUpper();
        aggregate.Function = name == u"SUM"     ? TAggregateFunction::Sum
                             : name == u"COUNT" ? TAggregateFunction::Count
                             : name == u"MIN"   ? TAggregateFunction::Min
                             : name == u"MAX"   ? TAggregateFunction::Max
                                                : TAggregateFunction::Avg;
        QString argument = match.captured(2).trimmed();
        // Both spellings are accepted: "SUM([Orders.Amount])" and "SUM(Orders.Amount)" give the
        // source "Orders" and the field "Amount".
        if (argument.startsWith(u'[') && argument.endsWith(u']')) argument = argument.mid(1, argument.size() - 2).trimmed();
        const qsizetype dot = argument.indexOf(u'.');
        aggregate.Source = dot < 0 ? argument : argument.left(dot);
        aggregate.Field = dot < 0 ? QString() : argument.mid(dot + 1);
        // Only COUNT may do without a field: "COUNT(Orders)" counts records,
        // "COUNT(Orders.Amount)" the values that are not null, and "SUM(Orders)" is refused.
        if (!fReport.FindDataSet(aggregate.Source) ||
            (aggregate.Field.isEmpty() && aggregate.Function != TAggregateFunction::Count))
            throw Exception(QStringLiteral("%1 needs a field of a data source: %2").arg(name, AExpression));
        // The key is the expression exactly as written, because Evaluate looks it up by the same
        // text. A repeat in the same scope keeps the first entry, so a record is not added twice.
        fAggregates.emplace(TAggregateKey(AScope, AExpression), aggregate);
    }

    // Feeds the current record to the aggregates of every scope at once; a group's total differs
    // from the report's only by being reset when its group opens.
    void Accumulate(TReportDataSet& ADataSet) {
        for (auto& [key, aggregate] : fAggregates)
            if (aggregate.Source == ADataSet.UserName()) aggregate.Add(ADataSet);
    }

    void ResetAggregates(const TReportBand* AScope) {
        for (auto& [key, aggregate] : fAggregates)
            if (key.first == AScope) aggregate.Reset();
    }

    // The first match wins: built-in words, aggregates, data set fields, the script, then the
    // app's OnGetValue. A built-in word therefore hides a script variable of the same name.
    TVariant Evaluate(const QString& AExpression) {
        if (AExpression.compare(u"Page", Qt::CaseInsensitive) == 0)
            return TVariant(int(fOut.Pages.size()) - fFirstPage);
        // The total is not known yet, so a mark goes into the text and Run replaces it after the
        // last page.
        if (AExpression.compare(u"TotalPages", Qt::CaseInsensitive) == 0) return TVariant(kTotalPagesMark);
        if (AExpression.compare(u"Line", Qt::CaseInsensitive) == 0) return TVariant(fLine);
        if (AExpression.compare(u"Date", Qt::CaseInsensitive) == 0)
            return TVariant(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        if (AExpression.compare(u"Time", Qt::CaseInsensitive) == 0)
            return TVariant(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
        if (AggregatePattern().match(AExpression).hasMatch()) {
            // Must choose the scope as Register does: the footer being placed, or null for any
            // other band and for text evaluated outside a band.
            const TReportBand* scope = fBand && fBand->Kind == TReportBandKind::GroupFooter ? fBand : nullptr;
            const auto found = fAggregates.find(TAggregateKey(scope, AExpression));
            if (found != fAggregates.end()) return found->second.Value();
        }
        const qsizetype dot = AExpression.indexOf(u'.');
        // A prefix that names no data set is not an error here; the whole expression goes on to
        // the script and the app.
        if (dot > 0)
            if (TReportDataSet* dataSet = fReport.FindDataSet(AExpression.left(dot)))
                return dataSet->GetValue(AExpression.mid(dot + 1));
        TVariant set;
        if (fScript && fScript->Lookup(AExpression, set)) return set;
        return fReport.OnGetValue ? fReport.OnGetValue(AExpression) : TVariant();
    }

    QString Text(const QString& AText) {
        QString result;
        for (const TTextPart& part : SplitExpressions(AText)) {
            if (!part.Expression) {
                result += part.Text;
                continue;
            }
            const qsizetype dot = part.Text.indexOf(u'.');
            // A data set field takes its text from DisplayText; everything else is evaluated and
            // converted by ValueText.
            TReportDataSet* dataSet = dot > 0 ? fReport.FindDataSet(part.Text.left(dot)) : nullptr;
            result += dataSet ? dataSet->DisplayText(part.Text.mid(dot + 1)) : ValueText(Evaluate(part.Text));
        }
        return result;
    }

    // Field wins over File and is one expression without brackets. A relative file is looked for
    // in the template's folder, and one that cannot be opened gives empty bytes instead of
    // stopping the report.
    QByteArray Picture(const TReportObject& AObject) {
        if (!AObject.Field.isEmpty()) return PictureBytes(Evaluate(AObject.Field));
        if (AObject.File.isEmpty()) return {};
        const QString path = QDir::isAbsolutePath(AObject.File) ? AObject.File
                                                                : fTemplate.Folder + u'/' + AObject.File;
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Turns a template object into a page item with its expressions resolved. The script function
    // comes last and may change the result or drop the item.
    std::optional<TPageItem> Item(const TReportObject& AObject, const QPointF& AOrigin) {
        TPageItem item;
        item.Bounds = AObject.Bounds.translated(AOrigin);
        item.Font = AObject.Font;
        item.Alignment = AObject.Alignment;
        item.WordWrap = AObject.WordWrap;
        item.Frame = AObject.Frame;
        item.Fill = AObject.Fill;
        item.Hint = Text(AObject.Hint);
        item.Color = AObject.Color;
        item.LineWidth = AObject.LineWidth;
        switch (AObject.Kind) {
        case TReportObjectKind::Text:
            item.Kind = TPageItemKind::Text;
            item.Text = Text(AObject.Text);
            break;
        case TReportObjectKind::Picture:
            item.Kind = TPageItemKind::Picture;
            item.Picture = Picture(AObject);
            break;
        case TReportObjectKind::Line:
            item.Kind = TPageItemKind::Line;
            break;
        case TReportObjectKind::Rectangle:
            item.Kind = TPageItemKind::Rectangle;
            break;
        case TReportObjectKind::CheckBox: {
            item.Kind = TPageItemKind::CheckBox;
            // The text of a check box is a single expression, with or without brackets. Only when
            // it is empty does the fixed Checked of the template apply; an empty or null value
            // leaves the box unchecked.
            QString expression = AObject.Text.trimmed();
            if (expression.startsWith(u'[') && expression.endsWith(u']')) expression = expression.mid(1, expression.size() - 2);
            if (expression.isEmpty()) {
                item.Checked = AObject.Checked;
                break;
            }
            const TVariant value = Evaluate(expression.trimmed());
            item.Checked = !value.IsEmpty() && !value.IsNull() && value.AsBoolean();
            break;
        }
        }
        if (!BeforePrint(AObject, item, AOrigin)) return std::nullopt;
        return item;
    }

    // Adds the band's items to the last page without moving fY, which is the caller's task. fBand
    // is set for the duration, so that aggregates in a group footer find their own totals.
    void Place(const TReportBand& ABand, double ATop) {
        const TReportBand* outer = std::exchange(fBand, &ABand);
        const QPointF origin(fTemplate.Page.Margins.left(), ATop);
        for (const TReportObject& object : ABand.Objects)
            if (std::optional<TPageItem> item = Item(object, origin)) fOut.Pages.back().Items.push_back(std::move(*item));
        fBand = outer;
    }

    void NewPage() {
        TPreparedPage page;
        page.Size = QSizeF(fTemplate.Page.Width, fTemplate.Page.Height);
        // The page is added before its headers are made, because Place writes to the last page and
        // the expression Page counts the pages present.
        fOut.Pages.push_back(std::move(page));
        fY = fTemplate.Page.Margins.top();
        // Room for both footers is taken off at their template heights: a page of 297 with a
        // bottom margin of 10 and a page footer of 7 leaves 280.
        fBottom = fTemplate.Page.Height - fTemplate.Page.Margins.bottom() -
                  (fTemplate.PageFooter ? fTemplate.PageFooter->Height : 0) -
                  (fTemplate.ColumnFooter ? fTemplate.ColumnFooter->Height : 0);
        // The report title opens the first page, above its page header; it is content, the
        // headers are not (a band that does not fit under the headers alone is cut, not moved).
        const bool first = int(fOut.Pages.size()) == fFirstPage + 1;
        double title = 0;
        for (const auto* band : {first ? &fTemplate.ReportTitle : nullptr, &fTemplate.PageHeader, &fTemplate.ColumnHeader})
            if (band && *band)
                if (const std::optional<double> height = BeforePrint(**band)) {
                    Place(**band, fY);
                    fY += *height;
                    if (band == &fTemplate.ReportTitle) title = *height;
                }
        // With a top margin of 10, a title of 30 and a header of 20, fY is 60 but fContentTop is
        // 30. The title thus counts as content, and a first band too tall for the rest of the page
        // moves to the next one.
        fContentTop = fY - title;
    }

    // The footers keep their room on every page; a footer's function may hide it.
    void FinishPage() {
        double bottom = fTemplate.Page.Height - fTemplate.Page.Margins.bottom();
        if (fTemplate.PageFooter) {
            bottom -= fTemplate.PageFooter->Height;
            if (BeforePrint(*fTemplate.PageFooter)) Place(*fTemplate.PageFooter, bottom);
        }
        if (fTemplate.ColumnFooter && BeforePrint(*fTemplate.ColumnFooter))
            Place(*fTemplate.ColumnFooter, bottom - fTemplate.ColumnFooter->Height);
    }

    // Prints the band under the last one, on a new page when it does not fit (a band taller than
    // an empty page is printed there anyway and cut at the page's end).
    TPlace PrintBand(const TReportBand& ABand) {
        // Absorbs rounding in the summed heights, so a band that fits exactly is not pushed to a
        // new page.
        constexpr double kTolerance = 1e-6;
        // Asked before the page decision, because the function may change the height on which the
        // decision rests.
        const std::optional<double> height = BeforePrint(ABand);
        // A hidden band still reports the current position, so the outline entry of a hidden group
        // header has a place to point to.
        if (!height) return {int(fOut.Pages.size()) - 1, fY};
        // The second condition prevents an endless chain of pages: at the top of the content a new
        // page would offer no more room. With fBottom 280, fY 60 and fContentTop 30, a band of 250
        // moves on, and on the next page it fits from 30 to 280.
        if (fY + *height > fBottom + kTolerance && fY > fContentTop + kTolerance) {
            FinishPage();
            NewPage();
        }
        // Taken after a possible page break and before fY moves on, so it names the spot where the
        // band really starts.
        const TPlace place{int(fOut.Pages.size()) - 1, fY};
        Place(ABand, fY);
        fY += *height;
        return place;
    }

    // Finds the list that takes entries at the given depth by following the open entries from the
    // top. The path holds indexes, not pointers, since adding an entry may move the others in
    // memory. ADepth must not exceed the length of fOutlinePath.
    std::vector<TOutlineEntry>& OutlineLevel(size_t ADepth) {
        std::vector<TOutlineEntry>* level = &fOut.Outline;
        for (size_t i = 0; i < ADepth; ++i)
            level = &(*level)[fOutlinePath[i]].Children;
        return *level;
    }

    // Opens the groups from ALevel inwards, outermost first; with ALevel equal to the number of
    // groups it does nothing. ABase is the outline depth at which this data band's groups start.
    void OpenGroups(const TReportDataBand& AData, size_t ALevel, size_t ABase, const std::vector<QString>& AValues) {
        for (size_t i = ALevel; i < AData.Groups.size(); ++i) {
            const TReportGroup& group = AData.Groups[i];
            // Must come before the group's first record is accumulated, or the footer would carry
            // over the previous group's total.
            if (group.Footer) ResetAggregates(&*group.Footer);
            const TPlace place = PrintBand(group.Header);
            const QString text = group.Outline.isEmpty() ? AValues[i] : Text(group.Outline);
            // Cuts the path back to this group's parent, dropping the entries of the previous
            // group and its details, so that the new entry becomes a sibling of the old one.
            fOutlinePath.resize(std::min(fOutlinePath.size(), ABase + i));
            std::vector<TOutlineEntry>& level = OutlineLevel(fOutlinePath.size());
            level.push_back({text, place.Page, place.Top, {}});
            fOutlinePath.push_back(level.size() - 1);
        }
    }

    // Runs from the innermost group out to ALevel, the reverse of opening. The unsigned index is
    // tested before it is decremented, so the loop also ends properly at level 0.
    void CloseGroups(const TReportDataBand& AData, size_t ALevel) {
        for (size_t i = AData.Groups.size(); i-- > ALevel;)
            if (AData.Groups[i].Footer) PrintBand(*AData.Groups[i].Footer);
    }

    // Prints one data band for all records of its set and calls itself for the detail bands of
    // each record. An empty set prints nothing, no group headers or footers either.
    void RunData(const TReportDataBand& AData, size_t ABase) {
        TReportDataSet* dataSet = fReport.FindDataSet(AData.DataSource);
        if (!dataSet)
            throw Exception(QStringLiteral("The report's data band names the unknown data source \"%1\"").arg(AData.DataSource));
        const size_t groups = AData.Groups.size();
        std::vector<QString> last(groups);
        bool any = false;
        int line = 0;
        // Rewinds the set, so a detail band starts from the beginning for each record of its
        // master.
        dataSet->First();
        while (!dataSet->Eof()) {
            std::vector<QString> values(groups);
            for (size_t i = 0; i < groups; ++i)
                values[i] = Text(AData.Groups[i].Condition);
            // The outermost group whose condition changed; groups itself means none did. The first
            // record opens all of them.
            size_t level = any ? groups : 0;
            for (size_t i = 0; any && i < groups; ++i)
                if (values[i] != last[i]) {
                    // A change restarts the inner groups too, even with equal values: going from
                    // country A, city X to country B, city X gives level 0, and both groups close
                    // and open again.
                    level = i;
                    break;
                }
            // The footers show the values of their group's last record.
            if (any && level < groups) {
                // By now the set stands on the new group's first record; it steps back for the
                // footers and returns before the headers are printed.
                dataSet->Prior();
                CloseGroups(AData, level);
                dataSet->Next();
            }
            OpenGroups(AData, level, ABase, values);
            last = std::move(values);
            fLine = ++line;
            // Placed between the groups and the band: the closed footers do not include this
            // record, the new group does, and a running total in the data band counts it already.
            Accumulate(*dataSet);
            PrintBand(AData.Band);
            for (const TReportDataBand& detail : AData.Details) {
                // Drops what the previous detail band left in the path, so each detail's groups
                // hang under the innermost group of this band.
                fOutlinePath.resize(std::min(fOutlinePath.size(), ABase + groups));
                RunData(detail, fOutlinePath.size());
                // The detail counted its own lines in the shared fLine; the value is put back for
                // what this band still prints, such as its group footers.
                fLine = line;
            }
            any = true;
            dataSet->Next();
        }
        // The last groups have no following record to close them. The test on any keeps an empty
        // set from being stepped back.
        if (any && groups > 0) {
            dataSet->Prior();
            CloseGroups(AData, 0);
        }
    }

    TReport& fReport;
    // A copy: the app's functions may empty or reload the report's template during the run.
    const TReportTemplate fTemplate;
    TPreparedReport& fOut;
    // The number of pages present before this run; subtracting it makes page numbers start at 1
    // even when pages are appended.
    int fFirstPage;
    // The print position, the lower limit for content and the top of the content area, all
    // measured from the page's top and set anew by NewPage.
    double fY = 0, fBottom = 0, fContentTop = 0;
    int fLine = 0;
    const TReportBand* fBand = nullptr; // the band whose objects are being made
    TReportScript* fScript = nullptr;   // while the template's script runs
    // The key pairs the group footer, or null for the whole report, with the expression's text, so
    // the same SUM can stand in a footer and in the summary with separate totals.
    std::map<TAggregateKey, TAggregate> fAggregates;
    std::vector<size_t> fOutlinePath; // the open entries, outermost first
};

} // namespace

// The prepared pages go first, so they are gone even when loading fails.
bool TReport::LoadFromFile(const QString& APath) {
    PreparedPages.Clear();
    return Template.LoadFromFile(APath);
}

void TReport::Clear() {
    Template.Clear();
    PreparedPages.Clear();
}

// With AClearLastReport false the new pages are added behind the existing ones. The run works on a
// local result, so an exception on the way leaves the earlier PreparedPages in place.
void TReport::PrepareReport(bool AClearLastReport) {
    TPreparedReport pages = AClearLastReport ? TPreparedReport() : PreparedPages;
    TReportBuilder(*this, pages).Run();
    PreparedPages = std::move(pages);
}

void TReport::ShowPreparedReport() {
    if (Preview) Preview->Show(PreparedPages);
}

// The name must match exactly, upper and lower case included; among sets with equal names the
// first wins. Callers have to handle the null for an unknown name.
TReportDataSet* TReport::FindDataSet(const QString& AName) const {
    for (TReportDataSet* dataSet : DataSets)
        if (dataSet->UserName() == AName) return dataSet;
    return nullptr;
}

} // namespace QuorvaneReports
