// Layout code of attributes, lists, possible values and fonts as whole texts, and the round trip:
// written, evaluated by the script classes, written again.
#include "Client/tests/WrappersAttributesTestSupport.h"

using namespace AttributesTests;

namespace {

QString CodeOf(TUIAttribute* AAttribute) {
    return AAttribute->JavascriptCode();
}

TEST_F(AttributesTest, ListsAndAttributesWriteTheirCode) {
    const TRef<TUIAttributes> two = MakeRef<TUIAttributes>();
    for (const char* name : {"a", "b"}) {
        const TRef<TUIAttribute> a = New(QString::fromLatin1(name), TVariant(), dtVarString);
        // Without this the label counts as shown and its empty text is written as a pair of
        // backticks; switched off, the entry reads `label: false`.
        a->SetShowLabel(false);
        two->Add(static_cast<IAttribute*>(a.get()));
    }
    // The separator is comma, blank, CRLF, so a blank stands at the end of each line but the last.
    // The text is compared whole, so that blank matters.
    EXPECT_EQ(two->JavascriptCode(), QStringLiteral("[\r\n  new Attribute( { name: 'a', label: false } ), \r\n"
                                                    "  new Attribute( { name: 'b', label: false } )\r\n]"));
    // An empty list gives an empty text, not `[]`, so code that writes a list behind a key must
    // test for it first.
    EXPECT_EQ(MakeRef<TUIAttributes>()->JavascriptCode(), QString());

    // The whole property text is expected, so an entry written needlessly fails just like a
    // missing one. Width 0.5 writes nothing, 1.5 is written as a number and '50%' as a quoted
    // text. Four sides of 4 shrink to `margins: 4`, while 4 at left and right alone writes all
    // four sides, the others as 0. A large integer is written as Integer, and a blob gets no type
    // entry at all.
    const struct {
        const char* name;
        std::function<void(TUIAttribute&)> set;
        QString properties;
    } cases[] = {
        {"empty label shown", [](TUIAttribute&) {}, QStringLiteral("name: 'f', label: ``")},
        {"width 0.5", [](TUIAttribute& a) { a.SetWidth(0.5); }, QStringLiteral("name: 'f', label: ``")},
        {"width 50%", [](TUIAttribute& a) { a.SetWidth(QStringLiteral("50%")); },
         QStringLiteral("name: 'f', label: ``, width: '50%'")},
        {"width 1.5", [](TUIAttribute& a) { a.SetWidth(1.5); }, QStringLiteral("name: 'f', label: ``, width: 1.5")},
        {"margins 4", [](TUIAttribute& a) { a.GetMargins()->SetLeft(4), a.GetMargins()->SetTop(4),
                                            a.GetMargins()->SetRight(4), a.GetMargins()->SetBottom(4); },
         QStringLiteral("name: 'f', label: ``, margins: 4")},
        {"margins 4 0 4 0", [](TUIAttribute& a) { a.GetMargins()->SetLeft(4), a.GetMargins()->SetRight(4); },
         QStringLiteral("name: 'f', label: ``, margins: { left: 4, top: 0, right: 4, bottom: 0 }")},
        {"transparent", [](TUIAttribute& a) { a.SetBackground(QStringLiteral("transparent")); },
         QStringLiteral("name: 'f', label: ``")},
        {"Red", [](TUIAttribute& a) { a.SetBackground(QStringLiteral("Red")); },
         QStringLiteral("name: 'f', label: ``, background: 'Red'")},
        {"alignments", [](TUIAttribute& a) { a.SetAlignment(-1), a.SetLabelAlignment(2); },
         QStringLiteral("name: 'f', label: ``")},
        {"large integer", [](TUIAttribute& a) { a.SetType(dtLargeint); },
         QStringLiteral("name: 'f', label: ``, type: AttributeValueType.Integer")},
        {"blob", [](TUIAttribute& a) { a.SetType(dtBlob); }, QStringLiteral("name: 'f', label: ``")},
        {"suffix", [](TUIAttribute& a) { a.SetLabelSuffix(QStringLiteral(":")); },
         QStringLiteral("name: 'f', label: ``, labelSuffix: `:`")},
        {"quotes", [](TUIAttribute& a) { a.SetName(QStringLiteral("O'Neil")), a.SetLabel(QStringLiteral("O'Neil")); },
         QStringLiteral("name: 'O\\'Neil', label: `O\\'Neil`")},
        {"flags", [](TUIAttribute& a) { a.SetVisible(false), a.SetReadOnly(true), a.SetStatus(QStringLiteral("T")); },
         QStringLiteral("name: 'f', label: ``, status: true, visible: false, readOnly: true")},
    };
    for (const auto& c : cases) {
        // A new attribute for each case keeps the settings of one row out of the next.
        const TRef<TUIAttribute> a = New(QStringLiteral("f"), TVariant(), dtVarString);
        c.set(*a);
        EXPECT_EQ(a->JavascriptProperites(), c.properties) << c.name;
    }
}

// Turns attributes into code, evaluates it and writes the result again. The text must come back
// unchanged even where the attribute does not: a large integer returns as an integer and a blob as
// text, because the code does not tell those types apart.
TEST_F(AttributesTest, CodeEvaluatesBackIntoEqualAttributes) {
    const struct {
        const char* name;
        std::function<void(TUIAttribute&)> set;
        std::function<void(TUIAttribute&)> check;
    } cases[] = {
        {"large integer back as integer", [](TUIAttribute& a) { a.SetType(dtLargeint); },
         [](TUIAttribute& a) { EXPECT_EQ(a.GetType(), dtInteger); }},
        {"blob back as text", [](TUIAttribute& a) { a.SetType(dtBlob); },
         [](TUIAttribute& a) { EXPECT_EQ(a.GetType(), dtVarString); }},
        {"hard texts",
         [](TUIAttribute& a) {
             // The name is written in single quotes and the label in backticks, so the texts mix
             // backslashes, both kinds of quote, `${` and line breaks: whatever could end or
             // change either literal.
             a.SetName(QStringLiteral("n\\a`m${x}e\r\n'q'"));
             a.SetLabel(QStringLiteral("l\\`${x}\nO'Neil\t"));
             // Were this text run as a substitution while the code is evaluated, `ran` would
             // become 1; the check after the loop looks for that.
             a.SetHint(QStringLiteral("${globalThis.ran = 1}"));
         },
         [](TUIAttribute& a) {
             EXPECT_EQ(a.GetName(), QStringLiteral("n\\a`m${x}e\r\n'q'"));
             EXPECT_EQ(a.GetLabel(), QStringLiteral("l\\`${x}\nO'Neil\t"));
             EXPECT_EQ(a.GetHint(), QStringLiteral("${globalThis.ran = 1}"));
         }},
    };
    Eval("globalThis.ran = 0; 'ok'");
    for (const auto& c : cases) {
        const TRef<TUIAttribute> a = New(QStringLiteral("f"), TVariant(), dtVarString);
        c.set(*a);
        const QString code = CodeOf(a.get());
        // A result that is no attribute makes the cast null, and the assertion then stops the test
        // with the code that was evaluated.
        const TRef<TUIAttribute> back(dynamic_cast<TUIAttribute*>(UIScript::ObjectOf(Eval(code))));
        ASSERT_TRUE(back) << c.name << ": " << code.toStdString();
        c.check(*back);
        EXPECT_EQ(CodeOf(back.get()), code) << c.name;
    }
    EXPECT_EQ(Eval("ran").AsInteger(), 0) << "a substitution never runs";

    // A function is written as its own source text, so the arrow must appear in the code exactly
    // as it was typed here.
    const TRef<TUIAttribute> arrow = Convert("({ name: 'v', value: (x) => typeof x + 1 })");
    const QString code = CodeOf(arrow.get());
    EXPECT_TRUE(code.contains(QStringLiteral("value: (x) => typeof x + 1"))) << code.toStdString();
    const TRef<TUIAttribute> back(dynamic_cast<TUIAttribute*>(UIScript::ObjectOf(Eval(code))));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->GetValueGetter()) << "a function as value is the value function";
    // Reading the value runs the function with the attribute as `x`: `typeof x` is 'object', and
    // adding 1 joins the two into 'object1'.
    EXPECT_EQ(V2Str(back->GetValue()), QStringLiteral("object1"));
}

TEST_F(AttributesTest, ValuesWriteTheirCode) {
    const TRef<TUIAttributeValues> values = MakeRef<TUIAttributeValues>();
    values->Add(MakeRef<TUIAttributeValue>(QStringLiteral("a"), QStringLiteral("It's"), QStringLiteral("x")).get());
    // The arguments stand in the order value, label, icon. The label is in single quotes here, not
    // in the backticks an attribute's label gets, so the apostrophe has to be escaped.
    EXPECT_EQ(values->JavascriptCode(), QStringLiteral("[\r\n  new AttributeValue( 'a', 'It\\'s', 'x' )\r\n]"));

    // Script months count from 0, so 15 January 2024 becomes `2024, 0, 15`. At midnight the time
    // is left out; at 10:30 hours, minutes and seconds follow. The double 3.9 loses its fraction
    // and is written as 3, and an empty value is written as 0.
    const struct {
        TVariant value;
        QString code;
    } cases[] = {
        {TVariant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 1, 15), QTime(0, 0), Qt::UTC))),
         QStringLiteral("new Date(2024, 0, 15)")},
        {TVariant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC))),
         QStringLiteral("new Date(2024, 0, 15, 10, 30, 0)")},
        {3.9, QStringLiteral("3")},
        {true, QStringLiteral("true")},
        {TVariant(), QStringLiteral("0")},
    };
    // Label and icon are positional arguments, so empty ones are still written as ''.
    for (const auto& c : cases)
        EXPECT_EQ(MakeRef<TUIAttributeValue>(c.value, QString(), QString())->JavascriptCode(),
                  QStringLiteral("new AttributeValue( %1, '', '' )").arg(c.code));
}

TEST_F(AttributesTest, TheFamilyWritesItsConstructors) {
    const TRef<TUIAttributePanel> panel = New<TUIAttributePanel>();
    EXPECT_EQ(panel->JavascriptProperites(), QString()) << "header and border on, no colours";
    panel->SetBorder(false);
    panel->SetBorderRadius(4);
    // This colour is missing from the expected text below although it is set, whereas Navy on the
    // header is written: darkgrey counts as the border colour's default.
    panel->SetBorderColor(QStringLiteral("darkgrey"));
    panel->SetHeaderBackground(QStringLiteral("Navy"));
    EXPECT_EQ(panel->JavascriptProperites(), QStringLiteral("border: false, borderRadius: 4, headerBackground: 'Navy'"));

    const TRef<TUIAttributeSheet> sheet = New<TUIAttributeSheet>();
    // The sheet has no pages, yet index 2 is kept and written; the setter does not check it
    // against the page count.
    sheet->SetActivePage(2);
    EXPECT_EQ(sheet->JavascriptCode(), QStringLiteral("new AttributeSheet( { activePageIndex: 2 } )"));

    std::vector<TRef<IUIAttribute>> children;
    for (const char* name : {"a", "b"})
        children.emplace_back(New(QString::fromLatin1(name), TVariant(), dtVarString).get());
    // Children handed to the constructor are written as its first argument, a bare array, and not
    // under an `attributes` key as the panel below does.
    const TRef<TUIAttributeHorizontalSplit> split =
        MakeRef<TUIAttributeHorizontalSplit>(session.get(), children);
    EXPECT_EQ(split->JavascriptCode(),
              QStringLiteral("new AttributeHorizontalSplit( [\r\n  new Attribute( { name: 'a', label: `` } ), \r\n"
                             "  new Attribute( { name: 'b', label: `` } )\r\n] )"));
    EXPECT_EQ(New<TUIAttributeHorizontalSplit>()->JavascriptCode(), QStringLiteral("new AttributeHorizontalSplit()"));
    EXPECT_EQ(New<TUIAttributeSpace>()->JavascriptCode(), QStringLiteral("new AttributeSpace()"));

    // Children and sub-attributes: the children go under "attributes", also without other entries.
    const TRef<TUIAttributePanel> both = New<TUIAttributePanel>();
    both->SetAttributes(MakeRef<TUIAttributes>(std::vector<TRef<IUIAttribute>>{children[0]}).get());
    both->SetSubAttributes(MakeRef<TUIAttributes>(std::vector<TRef<IUIAttribute>>{children[1]}).get());
    // The sub-attributes come first in the text, and the next check finds the children directly
    // behind their closing bracket. Evaluating the text then shows that the two lists together
    // form valid script.
    EXPECT_TRUE(both->JavascriptCode().startsWith(QStringLiteral("new AttributePanel( { subattributes: [")))
        << both->JavascriptCode().toStdString();
    EXPECT_TRUE(both->JavascriptCode().contains(QStringLiteral("], attributes: [")));
    EXPECT_EQ(Eval(both->JavascriptCode()).IsInterface(), true);

    const TRef<TUIAttributeImage> image = New<TUIAttributeImage>();
    EXPECT_EQ(image->JavascriptCode(), QStringLiteral("new AttributeImage( { imageKind: ImageKind.Icon } )"));
    // The kind is written even for a new image, where it is Icon. With File the value follows
    // under `image`, its backslashes turned into forward slashes; with Binary the kind stands
    // alone.
    image->SetImageKind(int32_t(TUIImageKind::File));
    image->SetValue(QStringLiteral("C:\\pics\\a.png"));
    EXPECT_EQ(image->JavascriptProperites(), QStringLiteral("imageKind: ImageKind.File, image: 'C:/pics/a.png'"));
    image->SetImageKind(int32_t(TUIImageKind::Binary));
    EXPECT_EQ(image->JavascriptProperites(), QStringLiteral("imageKind: ImageKind.Binary"));

    // With an icon the constructor gets an object holding just that entry; without one, the code
    // has no object at all, only empty parentheses.
    EXPECT_EQ(MakeRef<TUIAttributeButton>(QStringLiteral("save"))->JavascriptCode(),
              QStringLiteral("new AttributeButton( { icon: 'save' } )"));
    EXPECT_EQ(MakeRef<TUIAttributeButton>()->JavascriptCode(), QStringLiteral("new AttributeButton()"));
}

TEST_F(AttributesTest, FontsWriteWhatDiffersFromTheDefault) {
    const TRef<TUIFont> font = MakeRef<TUIFont>(nullptr);
    EXPECT_EQ(font->JavascriptProperites(), QString());
    // The name is compared with the default regardless of case, so SEGOE UI writes nothing, and
    // neither does size 0. A different name keeps its spelling, as 'arial' below shows.
    font->SetName(QStringLiteral("SEGOE UI"));
    font->SetSize(0);
    EXPECT_EQ(font->JavascriptProperites(), QString());
    font->SetName(QStringLiteral("arial"));
    font->SetSize(12);
    font->GetStyle()->SetBold(true);
    font->GetStyle()->SetStrikeout(true);
    EXPECT_EQ(font->JavascriptProperites(),
              QStringLiteral("name: 'arial', size: 12, style: { bold: true, strikethrough: true }"));
    const TRef<TUIAttribute> a = New(QStringLiteral("f"), TVariant(), dtVarString);
    EXPECT_EQ(a->JavascriptProperites(), QStringLiteral("name: 'f', label: ``")) << "a new font writes nothing";
}

TEST_F(AttributesTest, AFormRoundTripsToTheSameBytes) {
    // The field must exist before the list is evaluated, because the second attribute in the panel
    // takes `f` as its name.
    Eval("globalThis.f = new TestField('F', 'Field', '', 13); 'ok'");
    const TRef<TUIAttributes> form = ConvertList(QStringLiteral(R"([
        { kind: 1, caption: 'Main', border: false, borderRadius: 4, attributes: [
            { name: 'a', label: 'Name', width: '50%', hint: "It's", labelSuffix: ':', readOnly: true },
            { name: f, label: false, type: AttributeValueType.Integer, margins: { left: 4, right: '2ch' },
              font: { name: 'Arial', size: 12, style: { italic: true } }, alignment: Alignment.Right,
              values: [{ value: 1, label: 'one' }, { value: 2, label: 'two', icon: 'i' }] } ] },
        { kind: 2, activePageIndex: 1, pages: [
            { kind: 1, caption: 'First', attributes: [{ name: 'p1', visible: (x) => x.name !== '' }] },
            { kind: 1, caption: 'Second', header: false } ] },
        { kind: 4, caption: 'Save', icon: 'save', shortcut: 'Ctrl+S' },
        { kind: 5, name: 'picture', imageKind: ImageKind.File, image: 'C:\\pics\\a.png', stretch: true },
        { kind: 6, attributes: [{ name: 'l' }, { kind: 3, text: 'gap' }] },
        { name: 'when', type: AttributeValueType.DateTime, defaultValue: 'now', margins: 2,
          values: [new AttributeValue(new Date(2024, 0, 15, 10, 30, 0), 'then', '')] }
    ])"));
    ASSERT_TRUE(form);
    // Six top-level entries; the nested pages, children and sub-lists are not counted.
    ASSERT_EQ(form->Count(), 6);
    // The first code is compared with the code of its own evaluation, not with the source above,
    // because writing already normalises: the picture's path, for one, changes its slashes.
    const QString first = form->JavascriptCode();
    const TRef<TUIAttributes> back = ConvertList(first);
    ASSERT_TRUE(back) << first.toStdString();
    const QString second = back->JavascriptCode();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.toUtf8(), first.toUtf8());
    // Equal texts alone would also pass if an entry had been lost before the first writing, so
    // three entries are looked up in the first text itself.
    EXPECT_TRUE(first.contains(QStringLiteral("image: 'C:/pics/a.png'"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("new AttributeValue( new Date(2024, 0, 15, 10, 30, 0), 'then', '' )")));
    EXPECT_TRUE(first.contains(QStringLiteral("activePageIndex: 1")));
}

} // namespace
