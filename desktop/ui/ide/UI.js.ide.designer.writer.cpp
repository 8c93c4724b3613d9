// The layout code writer: the live page and its designed views written back as the statements
// that build them, regenerated whole from the page each time. Every line of a control comes from a
// template whose placeholders are replaced at once; code the registries keep (handlers, custom
// properties) is added as the user wrote it.
#include "desktop/ui/ide/UI.js.ide.designer.writer.h"
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.SysUtils.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontInfo>
#include <QLabel>
#include <QRadioButton>

#include <cmath>

namespace {

const QString SCrLf = QStringLiteral("\r\n");

// Every line of a control's code, the indentation before it and CR LF after it.
class TControlLines {
public:
    TControlLines(QString& ABuilder, const QString& AIndent) : fBuilder(ABuilder), fIndent(AIndent) {}
    void Add(const QString& ALine) { fBuilder += fIndent + ALine + SCrLf; }
    // Code of several lines: each line after the first begins with the control's indentation.
    QString Indented(const QString& ACode) const { return ACode.split(SCrLf).join(SCrLf + fIndent); }

private:
    // A reference, so the builder must outlive this object. Lines land in the caller's text at
    // once and keep their order with what the caller appends directly, such as the blank line
    // after each control.
    QString& fBuilder;
    const QString fIndent;
};

bool IsDateType(TVarType AType) {
    return AType == varDate;
}

// An object has no literal form in the layout code. The value writers below test for it first and
// treat it as empty or write a placeholder text.
bool IsObjectReference(const TVariant& AValue) {
    return AValue.IsInterface() || AValue.BaseType() == varObject;
}

QString NumberText(const TVariant& AValue) {
    switch (AValue.BaseType()) {
    case varSingle:
    case varDouble:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3, not
        // as 0.30000000000000004.
        return QString::number(AValue.AsDouble(), 'g', 15);
    case varCurrency:
        // The raw currency value counts ten-thousandths, so a raw 12500 stands for 1.25.
        return QString::number(double(AValue.RawCurrency().Value) / 10000.0, 'g', 19);
    case varUInt64:
        // Unsigned values have their own branch because those above the signed 64-bit maximum
        // would not survive AsInt64.
        return QString::number(AValue.AsUInt64());
    default:
        return QString::number(AValue.AsInt64());
    }
}

QDateTime CalendarOf(const TVariant& AValue) {
    // Read as UTC, which has no daylight-saving gaps, so the hour and minute come out as stored
    // whatever the machine's time zone.
    return DateTimeToQDateTime(AValue.AsDateTime(), Qt::UTC);
}

// Script months count from 0, hence the month less one: 15 March 2024, 10:30 becomes "new
// Date(2024, 2, 15, 10, 30)", and with ASeconds ", 0" follows the minutes. Milliseconds are
// dropped.
QString DateText(const QDateTime& ADate, bool ASeconds) {
    const QDate date = ADate.date();
    const QTime time = ADate.time();
    QString text = QStringLiteral("new Date(%1, %2, %3, %4, %5")
                       .arg(date.year())
                       .arg(date.month() - 1)
                       .arg(date.day())
                       .arg(time.hour())
                       .arg(time.minute());
    if (ASeconds) text += QStringLiteral(", %1").arg(time.second());
    return text + u')';
}

QString AlignName(int32_t AAlign) {
    switch (AAlign) {
    case alTop:
        return QStringLiteral("Align.Top");
    case alBottom:
        return QStringLiteral("Align.Bottom");
    case alLeft:
        return QStringLiteral("Align.Left");
    case alRight:
        return QStringLiteral("Align.Right");
    case alClient:
        return QStringLiteral("Align.Client");
    default:
        // Custom alignment is written as none.
        return QStringLiteral("Align.None");
    }
}

bool IsCompound(QWidget* AControl) {
    auto* designed = dynamic_cast<IPageDesignerControl*>(AControl);
    return designed && designed->IsCompoundView();
}

bool ScriptFlag(TUIView* AView, const QString& AName) {
    try {
        return UIScript::ToBoolean(AView->Get(AName), false);
    } catch (const std::exception&) {
        // A property that cannot be read or converted counts as off, so one such view does not
        // stop the writing of the whole page.
        return false;
    }
}

// A label sizing itself, or a container doing so.
bool IsAutoSized(QWidget* AControl, TUIView* AView) {
    if (qobject_cast<QLabel*>(AControl) || IsCompound(AControl)) return ScriptFlag(AView, QStringLiteral("autoSize"));
    return false;
}

// The control shows its parent's colour: a panel by its own flag, any other control when it does
// not fill its background or was given no colours of its own.
bool TakesParentColor(QWidget* AControl) {
    if (auto* panel = qobject_cast<TVisualPanel*>(AControl)) return panel->ParentColor();
    return !AControl->autoFillBackground() || !AControl->testAttribute(Qt::WA_SetPalette);
}

// The design property names the size, alignment and margins lines write.
bool IsSkippedName(const QString& AName, QWidget* AControl) {
    static const QStringList skipped = {QStringLiteral("name"),  QStringLiteral("align"), QStringLiteral("margins"),
                                        QStringLiteral("left"),  QStringLiteral("top"),   QStringLiteral("width"),
                                        QStringLiteral("height"), QStringLiteral("borderWidth")};
    if (skipped.contains(AName)) return true;
    if (AName == u"background" && TakesParentColor(AControl)) return true;
    // WA_SetFont is set only on a widget given a font of its own. The test covers the whole font
    // object: it runs before the walk goes down into object properties, so no font.name or
    // font.size line appears either.
    if (AName == u"font" && !AControl->testAttribute(Qt::WA_SetFont)) return true;
    // A control with no colours of its own shows the style's text colour: written, it would pin
    // the current theme's colour into the page.
    if (AName == u"foreground" && !AControl->testAttribute(Qt::WA_SetPalette)) return true;
    return false;
}

// The number of views before the view among its parent's children that take part in tab order.
int32_t DefaultTabOrder(TUIView* AView) {
    TUIView* parent = AView->Parent();
    if (!parent) return -1;
    int32_t count = 0;
    auto& children = parent->Children();
    for (int32_t i = 0; i < children.Count(); ++i) {
        TUIView* child = children.GetObject(i);
        if (child == AView) break;
        // Siblings outside the tab order are not counted: with orders 0, -1 and 1 in child order,
        // the third view's default is 1, so its own order of 1 needs no line.
        if (child->GetTabOrder() >= 0) ++count;
    }
    return count;
}

// Decides whether the tabOrder line is left out: for a view that takes no part in tab order, for
// tab sheets, and for an order equal to the one its place among its siblings gives. A view without
// a parent has no such place, so its order is written.
bool SkipsTabOrder(TUIView* AView, QWidget* AControl) {
    if (!AView->GetTabStop() || AView->GetTabOrder() == -1) return true;
    if (qobject_cast<TTabSheetEx*>(AControl) || qobject_cast<TScrollableTabSheetEx*>(AControl)) return true;
    return AView->Parent() && AView->GetTabOrder() == DefaultTabOrder(AView);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TViewPropertyUtils

QString TViewPropertyUtils::QuotedScriptString(const QString& AText) {
    QString text;
    text.reserve(AText.size() + 2);
    text += u'\'';
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'\\':
            text += QStringLiteral("\\\\");
            break;
        case u'\'':
            text += QStringLiteral("\\'");
            break;
        case u'\r':
            text += QStringLiteral("\\r");
            break;
        case u'\n':
            text += QStringLiteral("\\n");
            break;
        // Script engines before ES2019 treat U+2028 and U+2029 as line ends inside a string
        // literal, which would cut the statement in two.
        case 0x2028:
            text += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            text += QStringLiteral("\\u2029");
            break;
        default:
            text += c;
        }
    }
    return text + u'\'';
}

// Zero and false are values, not emptiness. The margin code relies on this: a side set to 0 counts
// as set, a side never given does not. For dates, both day 0 and NoDate count as empty.
bool TViewPropertyUtils::IsEmptyValue(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return true;
    if (AValue.IsString()) return AValue.AsString().isEmpty();
    if (IsDateType(AValue.BaseType())) return AValue.RawDouble() == 0 || AValue.RawDouble() == NoDate;
    return false;
}

bool TViewPropertyUtils::IsNumericZero(const TVariant& AValue) {
    if (!IsNumberVariant(AValue)) return false;
    try {
        // The fraction is cut off first, so 0.4 counts as zero too. A text is never a numeric
        // zero, not even '0', because IsNumberVariant turns it away above.
        return std::trunc(AValue.AsDouble()) == 0;
    } catch (const std::exception&) {
        return true;
    }
}

// Arrays are the same when element type, length and each pair of elements agree, nested arrays
// included. Elements are paired by their distance from the low bound, so an array indexed 0 to 2
// can equal one indexed 1 to 3. An array never equals a plain value.
bool TViewPropertyUtils::IsSame(const TVariant& A, const TVariant& B) {
    if (A.IsArray() || B.IsArray()) {
        if (!A.IsArray() || !B.IsArray() || A.ArrayElementType() != B.ArrayElementType()) return false;
        const int32_t count = A.ArrayHighBound() - A.ArrayLowBound();
        if (count != B.ArrayHighBound() - B.ArrayLowBound()) return false;
        // The count is the high bound less the low one, one below the number of elements, hence
        // "<=". An empty array with bounds 0 and -1 gives -1 and the loop does not run.
        for (int32_t i = 0; i <= count; ++i)
            if (!IsSame(A.GetElement(A.ArrayLowBound() + i), B.GetElement(B.ArrayLowBound() + i))) return false;
        return true;
    }
    try {
        return A.Equals(B);
    } catch (const std::exception&) {
        // Values that cannot be compared count as different. WriteDesignProperties then goes on to
        // write such a property instead of taking it for the default and dropping it.
        return false;
    }
}

// The text for the size and margin placeholders of the control templates. A number is written
// bare, a text in quotes: 120 gives 120, while the text 50% gives '50%'.
QString TViewPropertyUtils::GetSizeText(const TVariant& AValue) {
    try {
        if (IsObjectReference(AValue)) return QStringLiteral("''");
        if (IsNumberVariant(AValue)) return NumberText(AValue);
        return u'\'' + AValue.AsString() + u'\'';
    } catch (const std::exception&) {
        return {};
    }
}

// Chooses the form by the value's own type, for values that come without an attribute, such as the
// page's margins. Dates are written to the minute. The result is empty for an object, a type not
// handled here or a failed conversion.
QString TViewPropertyUtils::GetPropertyValueString(const TVariant& AValue) {
    try {
        if (IsObjectReference(AValue)) return {};
        const TVarType type = AValue.BaseType();
        if (IsNumberVariant(AValue)) return NumberText(AValue);
        if (IsDateType(type)) return DateText(CalendarOf(AValue), false);
        if (AValue.IsString()) return QuotedScriptString(AValue.AsString());
        if (type == varBoolean) return AValue.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a value that does not convert writes nothing
    }
    return {};
}

// Chooses the form in three steps: the script identifier of a matching possible value, then a date
// with seconds for time types, then the attribute's declared type. As the declared type decides,
// an empty value still gets a text where the type has a neutral one: false for a boolean, '' for a
// string. An empty number gives no text, and WriteDesignProperties then writes no line.
QString TViewPropertyUtils::GetPropertyValueString(IUIAttribute* AAttribute) {
    const TVariant value = AAttribute->GetValue();
    const bool empty = IsObjectReference(value) || IsEmptyValue(value);
    const int32_t type = int32_t(AAttribute->GetType());
    try {
        if (const TRef<IUIAttributeValues> values = AAttribute->GetPossibleValues())
            for (int32_t i = 0; i < values->Count(); ++i) {
                const TRef<IUIAttributeValue> entry = values->Get(i);
                auto* design = dynamic_cast<IUIDesignPropertyValue*>(entry.get());
                if (!design || !IsSame(entry->GetValue(), value)) continue;
                if (QString identifier = design->GetJSIdentifier(); !identifier.isEmpty()) return identifier;
                // The first entry with the same value settles the search. If it has no identifier,
                // later entries are not tried and the value is written by its type.
                break;
            }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the type decides then
    }
    // A time that is no date raises to the writer's caller.
    if (type == dtTime || type == dtDateTime)
        return DateText(CalendarOf(empty ? TVariant::FromDate(0) : value), true);
    try {
        switch (type) {
        case dtBoolean:
            return !empty && value.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        case dtInteger:
        case dtLargeint:
        case dtNumeric:
        case dtCurrency:
        case dtFloat:
        case dtDouble:
            if (empty) return {};
            // A value held as another type is converted first. If the conversion throws, the outer
            // handler returns the empty text and the property's line is left out.
            return IsNumberVariant(value) ? NumberText(value) : NumberText(TVariant(value.AsDouble()));
        case dtDate: {
            QDate date;
            try {
                // This conversion has its own handler so that an unreadable date ends in the "no
                // date" text below. Caught by the outer one, it would give an empty text and the
                // whole line would be missing.
                if (!empty) date = CalendarOf(value).date();
            } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): an unreadable date is written as none
            }
            if (!date.isValid()) return QStringLiteral("new Date(0, 0, 0)");
            return QStringLiteral("new Date(%1, %2, %3)").arg(date.year()).arg(date.month() - 1).arg(date.day());
        }
        case dtFixString:
        case dtVarString:
        case dtPassword:
        case dtHyperLink:
        case dtMemo:
        case dtRichText:
            return QuotedScriptString(empty ? QString() : value.AsString());
        default:
            return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

// The value an attribute is compared with to decide whether it needs a line. A declared default
// wins, and a declared 0 or false counts as declared because IsEmptyValue does not take them for
// empty. Otherwise the type gives its neutral value: false, zero, day 0 or the empty text. Other
// types give an empty variant.
TVariant TViewPropertyUtils::GetPropertyDefaultValue(IUIAttribute* AAttribute) {
    TVariant declared = AAttribute->GetDefaultValue();
    if (!IsObjectReference(declared) && !IsEmptyValue(declared)) return declared;
    switch (int32_t(AAttribute->GetType())) {
    case dtBoolean:
        return TVariant(false);
    case dtInteger:
    case dtLargeint:
        return TVariant(int32_t(0));
    case dtNumeric:
    case dtCurrency:
    case dtFloat:
    case dtDouble:
        return TVariant(TCurrency{0});
    case dtDate:
    case dtTime:
    case dtDateTime:
        return TVariant::FromDate(0);
    case dtFixString:
    case dtVarString:
    case dtPassword:
    case dtHyperLink:
    case dtMemo:
    case dtRichText:
    case dtBlob:
    case dtImage:
        return TVariant(QString());
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The page designer's writer

namespace {

// The design property lines of one object, its object properties one level deeper.
void WriteDesignProperties(TPageDesignerControl& ADesigner, Tv8Object* AObject, const QString& APrefix,
                           TControlLines& ALines, TUIView* AView, QWidget* AControl, bool ATopLevel) {
    const TRef<IUIAttributes> list = ADesigner.GetObjectDesignProperties(AObject);
    if (!list) return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* attribute = dynamic_cast<IUIAttribute*>(list->Get(i).get());
        if (!attribute) continue;
        const QString name = attribute->GetName();
        // The skip list holds for the control's own properties only. One level down the same names
        // mean something else: "name" is skipped on the control but must be written as font.name.
        if (ATopLevel && IsSkippedName(name, AControl)) continue;
        if (ATopLevel && name == u"tabOrder" && SkipsTabOrder(AView, AControl)) continue;
        if (int32_t(attribute->GetType()) == dtObject) {
            // An object property has no line of its own; its members are written with a longer
            // prefix. For a control Edit1, the walk through font and style ends in
            // "this.Edit1.font.style.bold = true;". The object itself is not compared with a
            // default, its members are, one by one.
            if (Tv8Object* object = UIScript::ObjectOf(attribute->GetValue()))
                WriteDesignProperties(ADesigner, object, APrefix + u'.' + name, ALines, AView, AControl, false);
            continue;
        }
        // Only what differs from the default is written, which keeps the regenerated code short.
        if (TViewPropertyUtils::IsSame(attribute->GetValue(), TViewPropertyUtils::GetPropertyDefaultValue(attribute)))
            continue;
        const QString text = TViewPropertyUtils::GetPropertyValueString(attribute);
        // An empty value text would leave "= ;", which breaks the page's next build.
        if (text.isEmpty()) continue;
        ALines.Add(APrefix + u'.' + name + QStringLiteral(" = ") + text + u';');
    }
}

} // namespace

QString TPageDesignerControl::GetLayoutCode() {
    // While the layout is not valid or there is no page view, the stored text goes back unchanged.
    // Regenerating it then would replace that text with whatever the live page happens to hold.
    if (!_LayoutIsValid || !_PageView) return _LayoutCode;
    QString builder;
    TControlLines lines(builder, QString());
    TUIView* page = _PageView.get();

    // The page's own lines.
    if (auto* panel = qobject_cast<TVisualPanel*>(_PagePanel.data());
        panel && !panel->ParentColor() && panel->Color() != TStyleColors::Window)
        lines.Add(QStringLiteral("this.background = ") + TViewPropertyUtils::QuotedScriptString(page->GetBackground()) +
                  u';');
    // The designer's own font is the reference, its size as resolved, as a view reads its own.
    if (TUIViewFont* font = page->GetFont()) {
        if (font->GetName() != this->font().family())
            lines.Add(QStringLiteral("this.font.name = ") + TViewPropertyUtils::QuotedScriptString(font->GetName()) +
                      u';');
        // QFontInfo gives a point size even for a font set in pixels, where QFont::pointSize()
        // returns -1 and would make the sizes differ each time.
        if (font->GetSize() != QFontInfo(this->font()).pointSize())
            lines.Add(QStringLiteral("this.font.size = %1;").arg(font->GetSize()));
        if (TUIFontStyle* style = font->GetStyle()) {
            if (style->GetBold()) lines.Add(QStringLiteral("this.font.style.bold = true;"));
            if (style->GetItalic()) lines.Add(QStringLiteral("this.font.style.italic = true;"));
            if (style->GetUnderline()) lines.Add(QStringLiteral("this.font.style.underline = true;"));
            if (style->GetStrikeout()) lines.Add(QStringLiteral("this.font.style.strikethrough = true;"));
        }
    }
    if (TUIViewMargins* margins = page->GetMargins()) {
        static const std::array<std::pair<TUISide, const char*>, 4> sides = {
            {{TUISide::Left, "left"}, {TUISide::Top, "top"}, {TUISide::Right, "right"}, {TUISide::Bottom, "bottom"}}};
        std::array<TVariant, 4> values;
        for (size_t i = 0; i < 4; ++i)
            values[i] = margins->GetSide(sides[i].first);
        const auto isZero = [](const TVariant& AValue) { return TViewPropertyUtils::IsSame(AValue, TVariant(0)); };
        // Margins take the shortest form. All zero writes nothing, four equal sides of 8 write
        // "this.margins = 8;", and 8, 0, 8, 0 writes one line for the left and one for the right.
        // The order of the values follows the table of sides above.
        if (!std::all_of(values.begin(), values.end(), isZero)) {
            if (TViewPropertyUtils::IsSame(values[0], values[1]) && TViewPropertyUtils::IsSame(values[0], values[2]) &&
                TViewPropertyUtils::IsSame(values[0], values[3])) {
                lines.Add(QStringLiteral("this.margins = ") + TViewPropertyUtils::GetPropertyValueString(values[0]) + u';');
            } else {
                for (size_t i = 0; i < 4; ++i)
                    if (!isZero(values[i]))
                        lines.Add(QStringLiteral("this.margins.%1 = ").arg(QLatin1String(sides[i].second)) +
                                  TViewPropertyUtils::GetPropertyValueString(values[i]) + u';');
            }
        }
    }

    WriteControlsLayoutCode(page, builder, QString());
    // Each control is followed by a blank line, so the text ends in at least one line break too
    // many; trimming also makes the result the same text for the same page.
    while (!builder.isEmpty() &&
           (builder.back() == u'\n' || builder.back() == u'\r' || builder.back() == u'\t' || builder.back() == u' '))
        builder.chop(1);
    _LayoutCode = builder;
    return builder;
}

void TPageDesignerControl::WriteControlsLayoutCode(TUIView* AView, QString& ABuilder, const QString& AIndent) {
    if (!AView) return;
    // Parent first, then its children, in child order. The order is needed because a child's first
    // statement passes its parent to the constructor, so "this.Panel1" must already be assigned
    // when "new ...(this.Panel1)" runs. Each level is indented by two more blanks.
    const std::function<void(TUIView*, const QString&)> walk = [&](TUIView* AParent, const QString& AChildIndent) {
        auto& children = AParent->Children();
        for (int32_t i = 0; i < children.Count(); ++i) {
            TUIView* child = children.GetObject(i);
            QWidget* control = TUIViewHelper::GetControl(child);
            // A view without a native control or a name goes with its whole subtree.
            if (!control || control->objectName().isEmpty()) continue;
            GetControlLayoutCode(ABuilder, control, AChildIndent);
            ABuilder += SCrLf;
            walk(child, AChildIndent + QStringLiteral("  "));
        }
    };
    walk(AView, AIndent);
}

void TPageDesignerControl::GetControlLayoutCode(QString& ABuilder, QWidget* AControl, const QString& AIndent) {
    TUIView* view = TControlHelper::GetView(AControl);
    // A null control is caught by the view test, since GetView returns null for it, before its
    // name is read.
    if (!view || !AControl || AControl->objectName().isEmpty()) return;
    IUIViewEvents* host = view->Host();
    const QString name = AControl->objectName();
    TUIView* parentView = view->Parent();
    // Children of the page are built on "this" itself, deeper ones on the field of their parent,
    // such as "this.Panel1".
    const bool onPage = !parentView || parentView == _PageView.get();
    const QString parentName = onPage ? QStringLiteral("this") : QStringLiteral("this.") + parentView->GetName();
    const int32_t align = host ? host->OnGetAlign(view) : alNone;

    QString prefix = QStringLiteral("this.") + name;
    TControlLines lines(ABuilder, AIndent);
    // Fills the placeholders of one template line and adds it. Callers can put finished text
    // around the placeholders, as the border width line does, and get the indentation and line end
    // from the same place.
    const auto templated = [&](QString ALine) {
        ALine.replace(QStringLiteral("{ViewName}"), name);
        ALine.replace(QStringLiteral("{ViewClass}"), view->JsClass());
        ALine.replace(QStringLiteral("{ViewParent}"), parentName);
        ALine.replace(QStringLiteral("{ViewAlign}"), AlignName(align));
        const auto size = [&](const QString& APlaceholder, const std::function<TVariant()>& AValue) {
            // The value is read only when the line has its placeholder, so a line about the width
            // does not query the other sizes and margins.
            if (ALine.contains(APlaceholder)) ALine.replace(APlaceholder, TViewPropertyUtils::GetSizeText(AValue()));
        };
        size(QStringLiteral("{ViewLeft}"), [&] { return view->GetLeft(); });
        size(QStringLiteral("{ViewTop}"), [&] { return view->GetTop(); });
        size(QStringLiteral("{ViewWidth}"), [&] { return view->GetWidth(); });
        size(QStringLiteral("{ViewHeight}"), [&] { return view->GetHeight(); });
        // May be null here. It is used only inside the four functions below, which run only for
        // lines with a margin placeholder, and those lines are added only after the margins were
        // found to exist.
        TUIViewMargins* margins = view->GetMargins();
        size(QStringLiteral("{ViewMarginsLeft}"), [&] { return margins->GetSide(TUISide::Left); });
        size(QStringLiteral("{ViewMarginsTop}"), [&] { return margins->GetSide(TUISide::Top); });
        size(QStringLiteral("{ViewMarginsRight}"), [&] { return margins->GetSide(TUISide::Right); });
        size(QStringLiteral("{ViewMarginsBottom}"), [&] { return margins->GetSide(TUISide::Bottom); });
        lines.Add(ALine);
    };

    templated(QStringLiteral("this.{ViewName} = new {ViewClass}({ViewParent});"));

    // Size lines by the alignment.
    const bool autoSized = IsAutoSized(AControl, view);
    // Only the sizes that the alignment leaves free are written. An unaligned control has a
    // position and both sizes, one aligned to the top or bottom its height, one to the left or
    // right its width. A control that fills its parent has none.
    switch (align) {
    case alNone:
        // The control's place in pixels decides whether the line is needed, while the text comes
        // from the view's own value. A position of 0 is left out.
        if (AControl->x() != 0) templated(QStringLiteral("this.{ViewName}.left = {ViewLeft};"));
        if (AControl->y() != 0) templated(QStringLiteral("this.{ViewName}.top = {ViewTop};"));
        // A control that finds its own size gets no width or height, which would compete with
        // autoSize; its position is still written.
        if (!autoSized) {
            templated(QStringLiteral("this.{ViewName}.width = {ViewWidth};"));
            templated(QStringLiteral("this.{ViewName}.height = {ViewHeight};"));
        }
        break;
    case alTop:
    case alBottom:
        if (!autoSized) templated(QStringLiteral("this.{ViewName}.height = {ViewHeight};"));
        break;
    case alLeft:
    case alRight:
        if (!autoSized) templated(QStringLiteral("this.{ViewName}.width = {ViewWidth};"));
        break;
    default:
        break;
    }

    // Margins.
    if (TUIViewMargins* margins = view->GetMargins()) {
        const std::array<TVariant, 4> sides = {margins->GetSide(TUISide::Left), margins->GetSide(TUISide::Top),
                                               margins->GetSide(TUISide::Right), margins->GetSide(TUISide::Bottom)};
        // Marks the sides that were given a value, 0 included. None set writes nothing. Four equal
        // sides give one value, a single set side gives its own line, and any other mix gives an
        // object with several sides.
        std::array<bool, 4> set{};
        for (size_t i = 0; i < 4; ++i)
            set[i] = !TViewPropertyUtils::IsEmptyValue(sides[i]);
        const int count = int(std::count(set.begin(), set.end(), true));
        static const std::array<QString, 4> names = {QStringLiteral("Left"), QStringLiteral("Top"),
                                                     QStringLiteral("Right"), QStringLiteral("Bottom")};
        if (count == 0) {
        } else if (TViewPropertyUtils::IsSame(sides[0], sides[1]) && TViewPropertyUtils::IsSame(sides[0], sides[2]) &&
                   TViewPropertyUtils::IsSame(sides[0], sides[3])) {
            if (!TViewPropertyUtils::IsNumericZero(sides[0]))
                templated(QStringLiteral("this.{ViewName}.margins = {ViewMarginsLeft};"));
        } else if (count == 1) {
            const size_t i = size_t(std::find(set.begin(), set.end(), true) - set.begin());
            // The arguments turn into a template again: for the left side the line becomes
            // "this.{ViewName}.margins.left = {ViewMarginsLeft};", and the placeholders are filled
            // afterwards.
            if (!TViewPropertyUtils::IsNumericZero(sides[i]))
                templated(QStringLiteral("this.{ViewName}.margins.%1 = {ViewMargins%2};").arg(names[i].toLower(), names[i]));
        } else {
            std::array<int32_t, 4> pixels{};
            // The host's pixel margins choose the sides to list, while the text still comes from
            // the margin values. With pixels 4, 8, 0, 0 and the same numbers as values, the line
            // ends in "margins = { left: 4, top: 8 };" once the last comma is cut.
            if (host) host->OnGetMargin(view, &pixels[0], &pixels[1], &pixels[2], &pixels[3]);
            QString parts;
            for (size_t i = 0; i < 4; ++i)
                if (pixels[i] != 0) parts += QStringLiteral(" %1: {ViewMargins%2},").arg(names[i].toLower(), names[i]);
            if (parts.endsWith(u',')) parts.chop(1);
            templated(QStringLiteral("this.{ViewName}.margins = {") + parts + QStringLiteral(" };"));
        }
    }

    // Children of a TabView get no align line, even though their alignment is not none.
    if (align != alNone && !(parentView && parentView->JsClass() == u"TabView"))
        templated(QStringLiteral("this.{ViewName}.align = {ViewAlign};"));

    const auto* panel = qobject_cast<TVisualPanel*>(AControl);
    const auto* scrollable = qobject_cast<TScrollableVisualPanel*>(AControl);
    const TPanelBase* base = panel ? static_cast<const TPanelBase*>(panel) : scrollable;
    // Border width is in the skip list of the property walk, so this is its only line. It is left
    // out for the width 1 and for a panel that shows no border.
    if (base && base->ShowBorder() && base->BorderWidth() != 1)
        templated(QStringLiteral("this.{ViewName}.borderWidth = %1;").arg(base->BorderWidth()));

    // Custom property lines, written as the registry keeps them.
    const auto custom = [&](const QString& AProp) {
        // Entries are found by the control's object name, so they must be moved along when a
        // control is renamed. Without an entry no line is written.
        TControlProperty* entry = _ControlProperties->Prop(name, AProp);
        if (!entry) return;
        lines.Add(prefix + u'.' + AProp + QStringLiteral(" = ") + lines.Indented(entry->code) + u';');
    };
    // The live control is asked before the registry: code kept for a property is written only
    // while the control still holds a value for it.
    if (auto* mask = qobject_cast<TAttributesMask*>(AControl)) {
        if (!TViewPropertyUtils::IsEmptyValue(mask->FieldsSource())) custom(QStringLiteral("fields"));
        if (!TViewPropertyUtils::IsEmptyValue(mask->LayoutSource())) custom(QStringLiteral("layout"));
    } else if (auto* records = qobject_cast<TDataRecordsView*>(AControl)) {
        if (!TViewPropertyUtils::IsEmptyValue(records->Fields())) custom(QStringLiteral("fields"));
    } else if (auto* combo = qobject_cast<QComboBox*>(AControl); combo && combo->count() > 0) {
        // The same kind of list goes under a different property name depending on the view's
        // class.
        custom(view->JsClass() == u"ComboBoxExView" ? QStringLiteral("values") : QStringLiteral("texts"));
    } else if (view->JsClass() == u"RadioGroupView" && !AControl->findChildren<QRadioButton*>().isEmpty()) {
        custom(QStringLiteral("texts"));
    }

    WriteDesignProperties(*this, view, prefix, lines, view, AControl, true);

    // Event lines.
    if (_jsEditor) {
        // The view's own list of events leads, not the registry. Lines come in the order of that
        // list, and registry code for an event the view does not offer is not written.
        if (const TRef<IUIAttributes> events = GetObjectDesignEvents(view))
            for (int32_t i = 0; i < events->Count(); ++i) {
                auto* event = dynamic_cast<IUIAttribute*>(events->Get(i).get());
                if (!event) continue;
                TControlEvent* entry = _ControlsEvents->Event(name, event->GetName());
                if (!entry) continue;
                // A handler that names a method is written in its trimmed form, inline code as it
                // stands. For Button1, the code " this.onOk " under an event named click gives
                // "this.Button1.click(this.onOk);".
                const QString handler = !entry->func().isEmpty() ? QStringLiteral("this.") + entry->func() : entry->code;
                lines.Add(prefix + u'.' + event->GetName() + u'(' + lines.Indented(handler) + QStringLiteral(");"));
            }
    }

    // Looked up for every class of control and written last, after properties and events.
    custom(QStringLiteral("source"));
}

QString TPageDesignerControl::GetImportsCode() {
    QString text;
    std::vector<QWidget*> visited;
    EnumChildren(_PagePanel, [&](QWidget* AChild) {
        if (!IsOwnedControl(AChild)) return false;
        auto* designed = dynamic_cast<IPageDesignerControl*>(AChild);
        // A control is looked at once, even if the enumeration meets it again.
        if (designed && std::find(visited.begin(), visited.end(), AChild) == visited.end()) {
            visited.push_back(AChild);
            if (TUIView* view = designed->View())
                for (TApplication* app : _PaletteCompoundControlModules)
                    if (app->GetAppClassName() == view->ImplementationClass() ||
                        app->GetAppClassName() == view->JsClass()) {
                        text += QStringLiteral("import {%1} from \"quorvane:%2\";").arg(app->GetAppClassName(), app->GetName()) +
                                SCrLf;
                        // The first module whose class name matches the view, by implementation
                        // class or by script class, gives the import, so a control adds at most
                        // one line.
                        break;
                    }
        }
        return designed && designed->IsCompoundView();
    });
    return text;
}
