// The layout code of attributes, lists and possible values: script expressions that evaluate back
// into equal attributes through the script classes of the attribute family. Entries of a property
// list are joined by ", ", lines by ", " and CR LF; texts are written as script literals and numbers
// with "." whatever the user's number format.
#include "Client/model/Client.Attributes.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDateTime>

#include <cmath>
#include <initializer_list>

namespace {

const QString SEntrySeparator = QStringLiteral(", ");
const QString SLineSeparator = QStringLiteral(", \r\n");

// Integers go through 64 bits and keep all their digits; other numbers get up to 15 significant
// digits, so 0.1 stays "0.1" and a very large one takes an exponent, which script reads as well.
// QString::number ignores the user's locale.
QString NumberText(const TVariant& AValue) {
    if (VarTypeIsInteger(AValue.VType())) return QString::number(AValue.AsInt64());
    return QString::number(AValue.AsDouble(), 'g', 15);
}

// A size: a non-empty text quoted, a number whose integer part is not 0 as its text, else none.
QString SizeText(const TVariant& AValue) {
    // An empty result tells the caller to leave the whole entry out; it is not meant to be written
    // after a key.
    if (AValue.IsString()) return AValue.AsString().isEmpty() ? QString() : QuotedJsString(AValue.AsString());
    // Only the test truncates, the text keeps the fraction: 1.5 gives "1.5", while 0.5 and -0.5
    // count as 0 and give nothing.
    if (IsNumberVariant(AValue) && std::trunc(AValue.AsDouble()) != 0) return NumberText(AValue);
    return {};
}

// A text as a template literal, a Boolean as true or false, a number in script form, anything
// else as its text.
QString ValueText(const TVariant& AValue) {
    if (AValue.IsString()) return QuotedJsLiterals(AValue.AsString());
    if (AValue.VType() == varBoolean) return AValue.RawBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (IsNumberVariant(AValue)) return NumberText(AValue);
    return V2Str(AValue);
}

// A value that does not convert to a Boolean reads as false.
QString BoolText(const TVariant& AValue) {
    return V2Bool(AValue, false) ? QStringLiteral("true") : QStringLiteral("false");
}

// A negative count is raised to 0, so a caller may subtract from its indentation without checking
// it.
QString Indent(int32_t ACount) {
    return QString(std::max(ACount, 0), u' ');
}

// "[", the lines joined, and "]" at the indentation less two; empty for no lines.
QString Block(const QStringList& ALines, int32_t AIndent) {
    // The lines arrive already indented; only the closing bracket is indented here. With an
    // indentation of 4 the entries stand at column 4 and the bracket at column 2. The empty result
    // for no lines is what callers test to drop the entry.
    if (ALines.isEmpty()) return {};
    return QStringLiteral("[\r\n") + ALines.join(SLineSeparator) + QStringLiteral("\r\n") + Indent(AIndent - 2) +
           u']';
}

// The side of margins: a non-empty text quoted, a number whose integer part is not 0, else "0".
QString SideText(const TUISize& ASide) {
    // Unlike SizeText this does not return an empty text, because the four-sided form of the
    // margins needs a value for each side and the sides are compared as texts.
    const TVariant value = ASide.Get();
    if (value.IsString() && !value.AsString().isEmpty()) return QuotedJsString(value.AsString());
    if (IsNumberVariant(value) && std::trunc(value.AsDouble()) != 0) return NumberText(value);
    return QStringLiteral("0");
}

// A list that was not created counts as one without children, so callers can pass a null pointer.
bool HasChildren(TUIAttributes* AList) {
    return AList && AList->Count() > 0;
}

// A container's constructor: children go into the dictionary when there are sub-attributes too,
// else after it; an empty property list still gets its braces.
QString ContainerCode(const QString& AClass, const QString& AProperties, TUIAttribute* AAttribute) {
    TUIAttributes* children = AAttribute->StoredAttributes();
    // The arguments are passed to arg() together, which replaces the markers in one pass. Chained
    // calls would also replace a "%2" that happens to stand in a label or in the children's code.
    if (!HasChildren(children)) return QStringLiteral("new %1( { %2 } )").arg(AClass, AProperties);
    const QString code = children->JavascriptCode();
    // With sub-attributes present the children become a named entry: "new C( { name: ...,
    // attributes: [...] } )". Without them they are the second argument: "new C( { name: ... },
    // [...] )".
    if (HasChildren(AAttribute->StoredSubAttributes())) {
        // The separator belongs to the properties, so an empty list does not leave a stray comma
        // before "attributes:".
        const QString entries = AProperties.isEmpty() ? QString() : AProperties + SEntrySeparator;
        return QStringLiteral("new %1( { %2attributes: %3 } )").arg(AClass, entries, code);
    }
    return QStringLiteral("new %1( { %2 }, %3 )").arg(AClass, AProperties, code);
}

// Adds to a text already joined, as JoinEntries returns it; an empty list gets no leading
// separator. The derived classes extend the base class's entries this way.
void Append(QString& AList, const QString& AEntry) {
    if (!AList.isEmpty()) AList += SEntrySeparator;
    AList += AEntry;
}

// Tells whether a colour is worth writing: an empty one or one of the default names, in any letter
// case, is not. "transparent" therefore matches the default "Transparent".
bool IsColourOtherThan(const QString& AColour, std::initializer_list<const char*> ADefaults) {
    if (AColour.isEmpty()) return false;
    for (const char* name : ADefaults)
        if (AColour.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return false;
    return true;
}

} // namespace

QString TUIAttribute::JoinEntries(const QStringList& AEntries) {
    return AEntries.join(SEntrySeparator);
}

// Collects the entries that differ from what an attribute has without them, so a default value
// mostly leaves no trace. Where a property has a script getter, the getter's text is written
// unquoted, as script, and wins over the stored value. Derived classes call this first and append
// their own entries.
QString TUIAttribute::JavascriptProperites() {
    QStringList e;
    if (!fName.isEmpty()) e << QStringLiteral("name: ") + QuotedJsString(fName);
    // The same label field goes out under a key that depends on the kind. A field writes the entry
    // in every case, with false for a hidden label; panels, buttons and spaces only write a label
    // that is not empty, and other kinds write none.
    switch (TUIAttributeKind(fKind)) {
    case TUIAttributeKind::Field:
        e << (fShowLabel ? QStringLiteral("label: ") + QuotedJsLiterals(fLabel) : QStringLiteral("label: false"));
        break;
    case TUIAttributeKind::Panel:
    case TUIAttributeKind::Button:
        if (!fLabel.isEmpty()) e << QStringLiteral("caption: ") + QuotedJsLiterals(fLabel);
        break;
    case TUIAttributeKind::Space:
        if (!fLabel.isEmpty()) e << QStringLiteral("text: ") + QuotedJsLiterals(fLabel);
        break;
    default: break;
    }
    // Two filters apply: an unset width is skipped, and so is one for which SizeText has no text,
    // such as 0.
    if (VarHasValue(fLabelWidth))
        if (const QString size = SizeText(fLabelWidth); !size.isEmpty()) e << QStringLiteral("labelWidth: ") + size;
    // The entry depends on whether a Boolean is stored, not on which one, so an explicit false is
    // written too and stays distinct from an unset value.
    if (VarIsBool(fLabelStyled, true)) e << QStringLiteral("labelStyled: ") + BoolText(fLabelStyled);
    if (VarHasValue(fLabelSuffix)) e << QStringLiteral("labelSuffix: ") + ValueText(fLabelSuffix);
    if (VarHasValue(fLabelRequiredText)) e << QStringLiteral("labelRequiredText: ") + ValueText(fLabelRequiredText);
    if (VarHasValue(fLabelOptionalText)) e << QStringLiteral("labelOptionalText: ") + ValueText(fLabelOptionalText);

    // Several data types share one script name: large integers and numerics are written as
    // Integer, floats and BCD numbers as Double. A type that is not in the table gets no entry.
    // The table is static and built on the first call.
    static const QHash<int32_t, QString> types = {
        {dtBoolean, QStringLiteral("Boolean")},   {dtInteger, QStringLiteral("Integer")},
        {dtLargeint, QStringLiteral("Integer")},  {dtNumeric, QStringLiteral("Integer")},
        {dtCurrency, QStringLiteral("Currency")}, {dtFloat, QStringLiteral("Double")},
        {dtDouble, QStringLiteral("Double")},     {dtFMTBcd, QStringLiteral("Double")},
        {dtDate, QStringLiteral("Date")},         {dtTime, QStringLiteral("Time")},
        {dtDateTime, QStringLiteral("DateTime")}, {dtPassword, QStringLiteral("Password")},
        {dtHyperLink, QStringLiteral("HyperLink")}, {dtMemo, QStringLiteral("Memo")},
        {dtRichText, QStringLiteral("RichText")}, {dtImage, QStringLiteral("Image")},
        {dtObject, QStringLiteral("Object")}};
    if (const auto type = types.constFind(int32_t(fType)); type != types.constEnd())
        e << QStringLiteral("type: AttributeValueType.") + *type;

    if (VarHasValue(fDefaultValue)) e << QStringLiteral("defaultValue: ") + ValueText(fDefaultValue);
    // These flags follow the rule of labelStyled: unset, true and false are three different
    // states. The array points at this object's own fields and so must not be made static like the
    // type table.
    const std::pair<const char*, const TVariant*> flags[] = {{"editorUnderlined", &fEditorUnderlined},
                                                            {"status", &fStatus},
                                                            {"buttonsAlwaysVisible", &fButtonsAlwaysVisible},
                                                            {"changeOnTyping", &fChangeOnTyping},
                                                            {"gridLines", &fGridLines}};
    for (const auto& [key, value] : flags)
        if (VarIsBool(*value, true)) e << QLatin1String(key) + QStringLiteral(": ") + BoolText(*value);
    if (VarHasValue(fUndefinedText)) e << QStringLiteral("undefinedText: ") + ValueText(fUndefinedText);
    if (!fFormatDisplay.isEmpty()) e << QStringLiteral("formatDisplay: ") + QuotedJsString(fFormatDisplay);
    if (!fFormatEdit.isEmpty()) e << QStringLiteral("formatEdit: ") + QuotedJsString(fFormatEdit);

    // The getter decides first; the stored flag is looked at only without one. Visible and enabled
    // are written when false, readOnly when true, since those are the departures from the default.
    if (fVisibleGetter) e << QStringLiteral("visible: ") + fVisibleGetter.Text();
    else if (!fVisible) e << QStringLiteral("visible: false");
    if (fEnabledGetter) e << QStringLiteral("enabled: ") + fEnabledGetter.Text();
    else if (!fEnabled) e << QStringLiteral("enabled: false");
    if (fReadOnlyGetter) e << QStringLiteral("readOnly: ") + fReadOnlyGetter.Text();
    else if (fReadOnly) e << QStringLiteral("readOnly: true");
    if (!fHint.isEmpty()) e << QStringLiteral("hint: ") + QuotedJsLiterals(fHint);

    static const char* const alignments[] = {"Left", "Right", "Center"};
    // The number indexes the names, so the range test also guards the array. A value outside 0 to
    // 2 counts as not set and writes nothing; 0 is written as Left.
    if (fAlignment >= 0 && fAlignment <= 2)
        e << QStringLiteral("alignment: Alignment.") + QLatin1String(alignments[fAlignment]);
    // Label alignments share the names but stop at Right; 2 is not written here.
    if (fLabelAlignment == 0 || fLabelAlignment == 1)
        e << QStringLiteral("labelAlignment: Alignment.") + QLatin1String(alignments[fLabelAlignment]);

    // As with the flags, a getter wins. Otherwise the colour is written only when it is neither
    // empty nor the default named in the list.
    if (fBackgroundGetter) e << QStringLiteral("background: ") + fBackgroundGetter.Text();
    else if (IsColourOtherThan(fBackground, {"Transparent"}))
        e << QStringLiteral("background: ") + QuotedJsString(fBackground);
    if (fForegroundGetter) e << QStringLiteral("foreground: ") + fForegroundGetter.Text();
    else if (IsColourOtherThan(fForeground, {"WindowText"}))
        e << QStringLiteral("foreground: ") + QuotedJsString(fForeground);

    if (VarHasValue(fWidth))
        if (const QString size = SizeText(fWidth); !size.isEmpty()) e << QStringLiteral("width: ") + size;
    if (VarHasValue(fHeight))
        if (const QString size = SizeText(fHeight); !size.isEmpty()) e << QStringLiteral("height: ") + size;

    TUIMargins* margins = GetMargins();
    const QString sides[] = {SideText(margins->Side(TUISide::Left)), SideText(margins->Side(TUISide::Top)),
                             SideText(margins->Side(TUISide::Right)), SideText(margins->Side(TUISide::Bottom))};
    // Sides are compared in written form. Four sides of 4 give "margins: 4", four of 0 give no
    // entry, and 4, 0, 4, 0 give the dictionary with all four keys. A side of 0.5 has already
    // become "0" here.
    const bool allEqual = std::all_of(std::begin(sides), std::end(sides), [&](const QString& s) { return s == sides[0]; });
    if (!allEqual)
        e << QStringLiteral("margins: { left: %1, top: %2, right: %3, bottom: %4 }")
                 .arg(sides[0], sides[1], sides[2], sides[3]);
    else if (sides[0] != QStringLiteral("0"))
        e << QStringLiteral("margins: ") + sides[0];

    // "expanded" is written only next to a subattributes entry. A list that exists but yields no
    // code, being empty, drops both.
    if (fSubAttributesGetter) {
        e << QStringLiteral("subattributes: ") + fSubAttributesGetter.Text();
        if (fExpanded) e << QStringLiteral("expanded: true");
    } else if (fSubAttributes) {
        if (const QString code = fSubAttributes->JavascriptCode(); !code.isEmpty()) {
            e << QStringLiteral("subattributes: ") + code;
            if (fExpanded) e << QStringLiteral("expanded: true");
        }
    }

    // The font returns bare entries; the braces are added here, and only when there is something
    // to put in them.
    if (const QString font = GetFont()->JavascriptProperites(); !font.isEmpty())
        e << QStringLiteral("font: { ") + font + QStringLiteral(" }");

    if (fPossibleValuesGetter) e << QStringLiteral("values: ") + fPossibleValuesGetter.Text();
    else if (fPossibleValues)
        if (const QString code = fPossibleValues->JavascriptCode(); !code.isEmpty()) e << QStringLiteral("values: ") + code;
    // The getter and setter of the value are script texts and are inserted as they stand, without
    // quoting.
    if (fValueGetter) e << QStringLiteral("value: ") + fValueGetter.Text();
    if (fValueSetter) e << QStringLiteral("setValue: ") + fValueSetter.Text();
    return JoinEntries(e);
}

// The braces are written even around an empty property list, unlike in the classes that use
// PlainCode.
QString TUIAttribute::JavascriptCode() {
    return QStringLiteral("new Attribute( { %1 } )").arg(JavascriptProperites());
}

QString TUIAttributes::JavascriptCode() {
    TUIAttribute* owner = Owner();
    // Each level adds two columns: without an owner the entries stand at column 2, under an owner
    // of level 1 at column 4. Containers among the attributes come back to this method for their
    // own children, which is how nested lists move to the right.
    const int32_t indent = 2 + (owner ? 2 * owner->Level() : 0);
    QStringList lines;
    for (int32_t i = 0; i < Count(); ++i)
        if (TUIAttribute* attribute = Attribute(i)) lines << Indent(indent) + attribute->JavascriptCode();
    return Block(lines, indent);
}

// ---------------------------------------------------------------------------------------------
// The family

QString TUIAttributePanel::JavascriptProperites() {
    // The common entries come first, then the panel's own. Border and header are on by default and
    // appear only when switched off; a radius of 0 is left out.
    QString list = TUIAttribute::JavascriptProperites();
    if (!fBorder) Append(list, QStringLiteral("border: false"));
    if (IsColourOtherThan(fBorderColor, {"BtnShadow", "DarkGrey"}))
        Append(list, QStringLiteral("borderColor: ") + QuotedJsString(fBorderColor));
    if (fBorderRadius > 0) Append(list, QStringLiteral("borderRadius: ") + QString::number(fBorderRadius));
    if (!fHeader) Append(list, QStringLiteral("header: false"));
    if (IsColourOtherThan(fHeaderBackground, {"BtnFace", "LightGrey"}))
        Append(list, QStringLiteral("headerBackground: ") + QuotedJsString(fHeaderBackground));
    return list;
}

QString TUIAttributePanel::JavascriptCode() {
    return ContainerCode(QStringLiteral("AttributePanel"), JavascriptProperites(), this);
}

QString TUIAttributeSheet::JavascriptProperites() {
    QString list = TUIAttribute::JavascriptProperites();
    // Page 0 is the default and is not written.
    if (fActivePage > 0) Append(list, QStringLiteral("activePageIndex: ") + QString::number(fActivePage));
    if (IsColourOtherThan(fBorderColor, {"BtnShadow", "DarkGrey"}))
        Append(list, QStringLiteral("borderColor: ") + QuotedJsString(fBorderColor));
    return list;
}

QString TUIAttributeSheet::JavascriptCode() {
    return ContainerCode(QStringLiteral("AttributeSheet"), JavascriptProperites(), this);
}

QString TUIAttributeHorizontalSplit::JavascriptCode() {
    const QString properties = JavascriptProperites();
    // Without properties the dictionary disappears: the children become the only argument, or the
    // parentheses stay empty. Testing for children first also ensures that the list exists before
    // its code is asked for.
    if (properties.trimmed().isEmpty()) {
        if (!HasChildren(StoredAttributes())) return QStringLiteral("new AttributeHorizontalSplit()");
        return QStringLiteral("new AttributeHorizontalSplit( %1 )").arg(StoredAttributes()->JavascriptCode());
    }
    return ContainerCode(QStringLiteral("AttributeHorizontalSplit"), properties, this);
}

namespace {

// "new C()" for a property list of blanks, else "new C( { ... } )".
QString PlainCode(const QString& AClass, const QString& AProperties) {
    // Only spaces count as blanks here. For an empty list the loop does not run and both sides of
    // the comparison are 0, which gives "new C()".
    int32_t first = 0;
    while (first < AProperties.size() && AProperties[first] == u' ')
        ++first;
    if (first == AProperties.size()) return QStringLiteral("new %1()").arg(AClass);
    return QStringLiteral("new %1( { %2 } )").arg(AClass, AProperties);
}

} // namespace

QString TUIAttributeSpace::JavascriptCode() {
    return PlainCode(QStringLiteral("AttributeSpace"), JavascriptProperites());
}

QString TUIAttributeButton::JavascriptProperites() {
    QString list = TUIAttribute::JavascriptProperites();
    if (!fIcon.isEmpty()) Append(list, QStringLiteral("icon: ") + QuotedJsString(fIcon));
    if (!GetShortcut().isEmpty()) Append(list, QStringLiteral("shortcut: ") + QuotedJsString(GetShortcut()));
    return list;
}

QString TUIAttributeButton::JavascriptCode() {
    return PlainCode(QStringLiteral("AttributeButton"), JavascriptProperites());
}

QString TUIAttributeImage::JavascriptProperites() {
    QString list = TUIAttribute::JavascriptProperites();
    static const char* const kinds[] = {"Binary", "Base64", "File", "Url", "Icon"};
    // The kind indexes the names, so their order must match the numbers of TUIImageKind. The range
    // test keeps an unknown kind from reading past the array.
    if (fImageKind >= 0 && fImageKind <= 4)
        Append(list, QStringLiteral("imageKind: ImageKind.") + QLatin1String(kinds[fImageKind]));
    // The qualified call takes the base class's value directly, not one that this class might
    // supply in its place.
    const TVariant image = TUIAttribute::GetValue();
    // Binary image data has no text form here: the kind is written, but no image entry.
    if (VarHasValue(image) && fImageKind >= int32_t(TUIImageKind::Base64) && fImageKind <= int32_t(TUIImageKind::Icon)) {
        QString text = V2Str(image);
        // Backslashes of a file path become slashes, so that "a\b.png" is written as "a/b.png" and
        // needs no escapes in the script literal.
        if (fImageKind == int32_t(TUIImageKind::File)) text.replace(u'\\', u'/');
        Append(list, QStringLiteral("image: ") + QuotedJsString(text));
    }
    if (fProportional) Append(list, QStringLiteral("proportional: true"));
    if (fStretch) Append(list, QStringLiteral("stretch: true"));
    if (fTransparent) Append(list, QStringLiteral("transparent: true"));
    return list;
}

QString TUIAttributeImage::JavascriptCode() {
    return PlainCode(QStringLiteral("AttributeImage"), JavascriptProperites());
}

// ---------------------------------------------------------------------------------------------
// Possible values

QString TUIAttributeValue::JavascriptCode() {
    QString value;
    // Dates are tested first and are written as a script Date in one of two forms.
    if (VarIsDate(fValue)) {
        const QDateTime moment = DateTimeToQDateTime(fValue.RawDouble());
        const QDate date = moment.date();
        const QTime time = moment.time();
        // Script counts months from 0, hence the "- 1": 5 March at 14:30 ends in "2, 5, 14, 30,
        // 0)". When hour, minute and second are all 0, the short form with three arguments is
        // used, which script reads as midnight. Milliseconds are not written. Chaining arg() is
        // harmless here because the inserted numbers contain no markers.
        value = time.hour() || time.minute() || time.second()
                    ? QStringLiteral("new Date(%1, %2, %3, %4, %5, %6)")
                          .arg(date.year())
                          .arg(date.month() - 1)
                          .arg(date.day())
                          .arg(time.hour())
                          .arg(time.minute())
                          .arg(time.second())
                    : QStringLiteral("new Date(%1, %2, %3)").arg(date.year()).arg(date.month() - 1).arg(date.day());
    } else if (fValue.IsString()) {
        value = QuotedJsString(fValue.AsString());
    } else if (fValue.VType() == varBoolean) {
        value = fValue.RawBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
        value = QString::number(fValue.VType() == varCurrency ? 0 : V2Int(fValue, 0));
    }
    // The arguments are positional, so an empty label or icon is still written as a literal to
    // keep the others in place.
    return QStringLiteral("new AttributeValue( %1, %2, %3 )").arg(value, QuotedJsString(fLabel), QuotedJsString(fIcon));
}

QString TUIAttributeValues::JavascriptCode() {
    // The same two columns per level as in TUIAttributes, counted from the attribute that holds
    // the values; without a parent the entries stand at column 2. An empty list returns an empty
    // text, and the "values" entry is then omitted.
    const int32_t indent = 2 + (fParent ? 2 * fParent->Level() : 0);
    QStringList lines;
    for (const TRef<TUIAttributeValue>& value : fList)
        lines << Indent(indent) + value->JavascriptCode();
    return Block(lines, indent);
}
