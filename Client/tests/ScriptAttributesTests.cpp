// The attribute family as scripts use it: values and their lists, attributes and their members,
// the layout classes, margins and fonts, in and out of developer mode.
#include "Client/tests/ScriptAttributesTestSupport.h"

using namespace ScriptAttributesTests;

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // The lambda runs once while the test binary starts up. Copying the shared pointer and taking
    // a weak one makes the compiler instantiate both operations in this file. The result is 2,
    // since the weak pointer does not count as an owner. Nothing reads that number, hence
    // maybe_unused.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using Codes = std::vector<int32_t>;

// Each test of this fixture runs twice, with the parameter false and then true. SetUp copies it to
// DeveloperMode before the engine starts, so a test that never looks at DeveloperMode demands the
// same result in both modes.
INSTANTIATE_TEST_SUITE_P(Modes, ScriptAttributesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             // GoogleTest appends this text to the test name, so it has to be
                             // unique within the suite and free of spaces and punctuation.
                             return AInfo.param ? std::string("Developer") : std::string("Plain");
                         });

// ---------------------------------------------------------------------------------------------
// Values

TEST_P(ScriptAttributesTest, AttributeValuesFromTextsNumbersDictionariesAndValues) {
    // The table pins down when a dictionary is taken apart. AttributeValue reads { value: 1,
    // label: 'L', icon: 'i' } member by member, but keeps { label: 'x' } whole as its value
    // because it has no value key. With further arguments, as in ({ value: 'x' }, '', 'ic'), the
    // dictionary is the value too. DesignPropertyValue keeps a bare { value: 1 } whole, yet reads
    // one that also has label and identifier, and then ignores the second argument.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"{ const v = new AttributeValue('t'); [v.value, v.label, v.icon].join('|') }", "t||"},
        {"{ const v = new AttributeValue(5); typeof v.value + v.value + '|' + v.label }", "number5|"},
        {"{ const v = new AttributeValue({ value: 1, label: 'L', icon: 'i' }); [v.value, v.label, v.icon].join('|') }",
         "1|L|i"},
        {"{ const d = { label: 'x' }; const v = new AttributeValue(d); (v.value === d) + '|' + v.label }", "true|"},
        {"{ const a = new AttributeValue('a', 'A'); (new AttributeValue(a) === a) + '' }", "true"},
        {"{ const a = new AttributeValue('a'); const b = new AttributeValue(a, 'B'); (b !== a && b.value === a) + b.label }",
         "trueB"},
        {"{ const v = new AttributeValue({ value: 'x' }, '', 'ic'); (typeof v.value) + v.icon }", "objectic"},
        {"{ const d = { value: 1 }; const p = new DesignPropertyValue(d); (p.value === d) + '|' + p.label }", "true|"},
        {"{ const p = new DesignPropertyValue({ value: 1, label: 'One', identifier: 'one' }, 'ignored');"
         " [p.value, p.label, p.identifier, p instanceof AttributeValue].join('|') }",
         "1|One|one|true"},
        {"{ const p = new DesignPropertyValue('t', 'T', 'i', 'id'); [p.value, p.label, p.icon, p.identifier].join('|') }",
         "t|T|i|id"},
        {"{ const p = new DesignPropertyValue(true, 'Yes'); (new DesignPropertyValue(p) === p) + '' }", "true"},
    };
    // Each snippet is a block, so its const names end with it and the next snippet can declare
    // them again in the same context. The block's last expression becomes the result. Because
    // join() writes undefined as nothing, "t||" does not tell an undefined label from an empty
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.code), QLatin1String(c.expected)) << c.code;
}

TEST_P(ScriptAttributesTest, AttributeValuesListsKeepAcceptedElementsAndGuardTheirIndices) {
    // The constructor turns the text and the dictionary into entries and drops the number 5
    // without an error, which is why the length is 2 and not 3.
    Eval("globalThis.l = new AttributeValues(['t', { value: 'one' }, 5]); 'ok'");
    EXPECT_EQ(Text("l.length + '|' + l[0].value + '|' + l[1].value"), QStringLiteral("2|t|one"));
    EXPECT_EQ(Text("new AttributeValues().length + '|' + new AttributeValues(5).length"), QStringLiteral("0|0"));
    EXPECT_TRUE(True("new AttributeValues(l) === l"));
    EXPECT_TRUE(True("l[2] === undefined && l[-1] === undefined"));
    EXPECT_TRUE(True("l.get('nothing') === undefined && l.get('one') === l[1]"));
    Eval("l.delete('nothing'); delete l[7]; 'ok'");
    EXPECT_EQ(Text("l.length"), QStringLiteral("2")) << "no match and no element: nothing goes";

    // append is stricter than the constructor: it converts nothing and accepts only a finished
    // AttributeValue, so a text or dictionary that the constructor would take throws here.
    EXPECT_EQ(Thrown("l.append('x')"), AttributesScript::SValueExpected);
    EXPECT_EQ(Thrown("l.append({ value: 3 })"), AttributesScript::SValueExpected);
    // append returns the very object it was given and stores it uncopied. The list now holds t,
    // one and z, which the notification steps below start from.
    EXPECT_TRUE(True("{ const v = new AttributeValue('z'); l.append(v) === v && l[2] === v }"));

    // A list that belongs to an attribute tells it of every change.
    Eval("globalThis.a = new Attribute({ name: 'a' }); a.values = l; 'ok'");
    // Host finds the C++ object behind a script value and gives a null pointer when it has another
    // type, so the assertion must come before the first use.
    auto* attribute = Host<TUIAttribute>("a");
    ASSERT_NE(attribute, nullptr);
    TRecorder recorder;
    recorder.Listen(attribute);
    // Starting from t, one, z: the append makes four entries, delete('t') removes by value, delete
    // l[0] removes "one", and clear drops the remaining z and w. Each of the four operations
    // reports code 15 exactly once, including clear, although it removes two entries.
    Eval("l.append(new AttributeValue('w')); l.delete('t'); delete l[0]; l.clear(); 'ok'");
    EXPECT_EQ(recorder.Codes, (Codes{15, 15, 15, 15}));
    EXPECT_EQ(Text("l.length"), QStringLiteral("0"));

    // Only the C++ side sets the read-only state here. The value appended next is a valid
    // AttributeValue, so the refusal can come only from the state and not from the type check.
    Host<TUIAttributeValues>("l")->SetReadOnly(true);
    EXPECT_EQ(Thrown("l.append(new AttributeValue('r'))"),
              QStringLiteral("Cannot add new value, AttributeValues list is in ReadOnly state"));
    EXPECT_EQ(Text("l.length"), QStringLiteral("0"));
}

TEST_P(ScriptAttributesTest, AttributeValuesListsAreIterable) {
    Eval("globalThis.l = new AttributeValues(['a', { value: 'b', label: 'B' }, 'c']); 'ok'");
    EXPECT_EQ(Text("{ const seen = []; for (const v of l) seen.push(v.value + (v instanceof AttributeValue)); seen.join() }"),
              QStringLiteral("atrue,btrue,ctrue"));
    // Spreading gives a real array, so map works on it. The entries made from plain texts have no
    // label and join as nothing, leaving only the B in the middle.
    EXPECT_EQ(Text("[...l].map((v) => v.label).join('|')"), QStringLiteral("|B|"));
    EXPECT_TRUE(True("Array.from(l)[1] === l[1]")) << "the list's own entries, no copies";
    EXPECT_TRUE(True("[...new AttributeValues()].length === 0"));
    // The length is read at every step: an entry appended while iterating is reached too.
    EXPECT_EQ(Text("{ const seen = []; for (const v of l) { seen.push(v.value); if (v.value === 'c') l.append(new AttributeValue('d')); }"
                   " seen.join() }"),
              QStringLiteral("a,b,c,d"));
}

// ---------------------------------------------------------------------------------------------
// Attribute

TEST_P(ScriptAttributesTest, TheAttributeConstructorReadsDictionariesAndKinds) {
    // A dictionary without a name and an argument that is no dictionary fail with the same general
    // message. A named dictionary with an unknown kind gets its own message, so the kind is
    // checked separately. Without a kind the attribute is of kind 0.
    EXPECT_EQ(Thrown("new Attribute({})"), AttributesScript::SCannotConstruct);
    EXPECT_EQ(Thrown("new Attribute(5)"), AttributesScript::SCannotConstruct);
    EXPECT_EQ(Thrown("new Attribute({ name: 'n', kind: 9 })"), QStringLiteral("Attribute's 'kind' property type is invalid."));
    EXPECT_EQ(Text("{ const a = new Attribute({ name: 'n' }); a.kind + a.name + (a instanceof Attribute) }"),
              QStringLiteral("0ntrue"));
    // The kind in the dictionary decides the class of the result, not the constructor that was
    // called: new Attribute with kind 1 gives an AttributePanel, and new AttributePanel with kind
    // 2 gives an AttributeSheet. Comparing constructor.name shows that the object really is of
    // that class and not just marked with the number.
    const struct {
        const char* code;
        const char* expected;
    } kinds[] = {{"new Attribute({ name: 'p', kind: 1 })", "AttributePanel"},
                 {"new Attribute({ name: 's', kind: 2 })", "AttributeSheet"},
                 {"new Attribute({ name: 'b', kind: 4 })", "AttributeButton"},
                 {"new Attribute({ name: 'h', kind: 6 })", "AttributeHorizontalSplit"},
                 {"new AttributePanel({ name: 'q', kind: 2 })", "AttributeSheet"}};
    for (const auto& c : kinds) {
        const QString code = QStringLiteral("{ const x = %1; x.constructor.name + (x instanceof Attribute) }")
                                 .arg(QLatin1String(c.code));
        EXPECT_EQ(V2Str(Eval(code)), QLatin1String(c.expected) + QStringLiteral("true")) << c.code;
    }
    EXPECT_TRUE(True("{ const a = new Attribute({ name: 'a' }); new Attribute(a) === a }"));
    // The second argument becomes the subattributes. Its dictionaries are built into attributes
    // whose parent is the new one. With null, as below, there is no list at all, so the member
    // reads undefined and not an empty list.
    EXPECT_EQ(Text("{ const a = new Attribute({ name: 'a' }, [{ name: 's1' }, { name: 's2' }]);"
                   " a.subattributes.length + a.subattributes[1].name + (a.subattributes[0].parent === a) }"),
              QStringLiteral("2s2true"));
    EXPECT_TRUE(True("new Attribute({ name: 'a' }, null).subattributes === undefined"));
}

TEST_P(ScriptAttributesTest, LabelsShowOnlyFromStrings) {
    Eval("globalThis.a = new Attribute({ name: 'a' }); 'ok'");
    auto* a = Host<TUIAttribute>("a");
    ASSERT_NE(a, nullptr);
    // The columns are the assigned expression, what a script reads back, whether the label is
    // shown, and the text stored in C++. Something that is not a string is still stored as text,
    // 12 as "12", but is hidden and reads undefined. An empty string is a string, so it counts as
    // shown.
    const struct {
        const char* assigned;
        const char* read;
        bool shown;
        const char* stored;
    } cases[] = {{"'Name'", "Name", true, "Name"},
                 {"false", "undefined", false, "False"},
                 {"null", "undefined", false, ""},
                 {"''", "", true, ""},
                 {"12", "undefined", false, "12"}};
    // All rows work on the same attribute, so each assignment must also undo the one before: null
    // has to clear the stored "False", and the empty string has to switch showing on again.
    for (const auto& c : cases) {
        Eval(QStringLiteral("a.label = %1; 'ok'").arg(QLatin1String(c.assigned)));
        EXPECT_EQ(Text("a.label === undefined ? 'undefined' : a.label"), QLatin1String(c.read)) << c.assigned;
        EXPECT_EQ(a->GetShowLabel(), c.shown) << c.assigned;
        // Both sides are lowered first, so the test does not fix the letter case in which a
        // boolean is turned into text.
        EXPECT_EQ(a->GetLabel().toLower(), QString::fromLatin1(c.stored).toLower()) << c.assigned;
    }
}

TEST_P(ScriptAttributesTest, MarginsFromNumbersDictionariesAndMarginsObjects) {
    // A single number sets all four sides. This differs from the Margins constructor, where one
    // number sets only the left side.
    Eval("globalThis.a = new Attribute({ name: 'a' }); a.margins = 4; 'ok'");
    EXPECT_EQ(Text("[a.margins.left, a.margins.top, a.margins.right, a.margins.bottom].join()"), QStringLiteral("4,4,4,4"));
    // A dictionary is merged into the existing margins. Only left has a usable value; null, the
    // empty string and the absent bottom leave their sides at 4, giving 7,4,4,4. A script that
    // kept a reference to the margins therefore sees the change.
    Eval("globalThis.kept = a.margins; a.margins = { left: 7, top: null, right: '' }; 'ok'");
    EXPECT_EQ(Text("[a.margins.left, a.margins.top, a.margins.right, a.margins.bottom].join()"), QStringLiteral("7,4,4,4"));
    EXPECT_TRUE(True("a.margins === kept")) << "a dictionary changes the attribute's own margins";
    // A Margins object, unlike a dictionary, replaces the attribute's own object and is not
    // copied. Text sizes such as '5ch' are read back as they were written.
    Eval("globalThis.m = new Margins(1, 2, 3, '5ch'); a.margins = m; 'ok'");
    EXPECT_TRUE(True("a.margins === m"));
    EXPECT_EQ(Text("a.margins.bottom"), QStringLiteral("5ch"));
}

TEST_P(ScriptAttributesTest, ValuesListsAndFunctionsReplaceOneAnother) {
    // The fixed list and the function that supplies one exclude each other, so assigning values
    // drops the getValues given in the constructor.
    Eval("globalThis.a = new Attribute({ name: 'a', getValues: () => ['x'] }); a.values = ['a', 'b']; 'ok'");
    EXPECT_EQ(Text("a.values.length + '|' + (a.getValues === undefined)"), QStringLiteral("2|true"));
    // A value that makes no list clears both sides: the function set just before is gone, and no
    // empty list takes its place.
    Eval("a.getValues = () => ['x']; a.values = 5; 'ok'");
    EXPECT_TRUE(True("a.values === undefined && a.getValues === undefined"));
    Eval("a.getValues = 5; 'ok'");
    EXPECT_TRUE(True("a.getValues === undefined"));

    // The attributes member accepts a finished Attributes list only. The subattributes member
    // further down takes a plain array and builds the list itself, so the two are not
    // interchangeable.
    Eval("a.attributes = new Attributes([{ name: 'c' }]); 'ok'");
    EXPECT_EQ(Text("a.attributes.length"), QStringLiteral("1"));
    Eval("a.attributes = [{ name: 'c' }]; 'ok'");
    EXPECT_TRUE(True("a.attributes === undefined")) << "an array clears the attributes";
    // As with values, a list displaces its function. The names children and subattributes lead to
    // the same list object, so a change through one shows through the other.
    Eval("a.getSubattributes = () => []; a.subattributes = [{ name: 'x' }, { name: 'y' }]; 'ok'");
    EXPECT_TRUE(True("a.subattributes.length === 2 && a.getSubattributes === undefined && a.children === a.subattributes"));
    Eval("a.subattributes = 'no'; 'ok'");
    EXPECT_TRUE(True("a.subattributes === undefined"));

    const char* functions[] = {"getValue", "setValue",   "getValues",     "getSubattributes", "getReadOnly",
                               "getVisible", "getEnabled", "getBackground", "getForeground"};
    for (const char* name : functions) {
        // Each function member must give back the identical function and then drop it when a
        // number is assigned. A refused value thus clears the old function and does not leave it
        // in force.
        const QString code =
            QStringLiteral("{ const f = () => 1; a.%1 = f; const kept = a.%1 === f; a.%1 = 5; kept && a.%1 === undefined }")
                .arg(QLatin1String(name));
        EXPECT_TRUE(Eval(code).AsBoolean()) << name;
    }
}

TEST_P(ScriptAttributesTest, MembersOfTheirKinds) {
    Eval("globalThis.a = new Attribute({ name: 'a' }); 'ok'");
    EXPECT_TRUE(True("a.labelWidth === undefined && a.status === undefined && a.data === undefined"))
        << "open options never set read undefined";
    // The cases share one attribute and run from top to bottom, each assigning and then reading in
    // a comma expression. The order matters for the name: the attribute is called 'a', so 'A'
    // differs only in case and leaves it unchanged, while 'b' replaces it. The hint becomes text,
    // so 12 reads back as a string. Setting the width leaves the height undefined.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"(a.labelWidth = '10ch', a.labelWidth)", "10ch"},
        {"(a.status = false, String(a.status))", "false"},
        {"(a.hint = 12, typeof a.hint + a.hint)", "string12"},
        {"(a.background = 'Red', a.background)", "Red"},
        {"(a.formatDisplay = '0.00', a.formatDisplay)", "0.00"},
        {"(a.alignment = 2, a.alignment)", "2"},
        {"(a.labelAlignment = 1, a.labelAlignment)", "1"},
        {"(a.type = 3, a.type)", "3"},
        {"(a.visible = false, String(a.visible))", "false"},
        {"(a.expanded = true, String(a.expanded))", "true"},
        {"(a.data = { k: 1 }, a.data.k)", "1"},
        {"(a.oldValue = 4, a.oldValue)", "4"},
        {"(a.defaultValue = 'd', a.defaultValue)", "d"},
        {"(a.name = 'A', a.name)", "a"},
        {"(a.name = 'b', a.name)", "b"},
        {"(a.width = 20, String(a.width) + a.height)", "20undefined"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.code), QLatin1String(c.expected)) << c.code;
    // Reading the font twice has to give the same object; otherwise a script that changes
    // a.font.name would write to a throwaway copy. An assigned Font is likewise kept as it is.
    EXPECT_TRUE(True("a.font instanceof Font && a.font === a.font"));
    EXPECT_TRUE(True("{ const f = new Font('Arial', 9); a.font = f; a.font === f }"));
    EXPECT_TRUE(True("a.parent === undefined && a.commands.length === 0"));
}

TEST_P(ScriptAttributesTest, HandlersAreReplacedAndFired) {
    Eval("globalThis.a = new Attribute({ name: 'a' }); globalThis.fired = []; 'ok'");
    EXPECT_TRUE(True("a.click() === undefined")) << "no handler: nothing fires";
    Eval("globalThis.f1 = function (e) { fired.push('click ' + (e.target === a) + (this === a)); };"
         "globalThis.f2 = (e) => fired.push('second'); 'ok'");
    // Given a function, click installs it and returns the one it replaces: undefined first, then
    // f1. Without an argument it fires the handler.
    EXPECT_TRUE(True("a.click(f1) === undefined && a.click(f2) === f1"));
    // Putting f1 back must displace f2. Were handlers collected, 'second' would show up in the
    // list as well. f1 is an ordinary function and not an arrow, so that it can check its own
    // this.
    Eval("a.click(f1); a.click(); 'ok'");
    // The handler need not have run when the statement that fired it returns, so further small
    // scripts are run until it has. The limit of 20 makes a handler that never fires end in a
    // failed check and not in an endless loop.
    for (int i = 0; i < 20 && Text("fired.length") == QStringLiteral("0"); ++i)
        Eval("'tick'");
    EXPECT_EQ(Text("fired.join()"), QStringLiteral("click truetrue"));

    Eval("fired = []; a.dblClick((e) => fired.push('double')); a.doubleClick(); a.dblClick(); 'ok'");
    for (int i = 0; i < 20 && Text("fired.length") != QStringLiteral("2"); ++i)
        Eval("'tick'");
    EXPECT_EQ(Text("fired.join()"), QStringLiteral("double,double")) << "one handler for both names";

    // For buttonClick the type of the argument decides: a function is installed as the handler,
    // while the text 'x' fires it and arrives as e.button.
    Eval("fired = []; a.buttonClick((e) => fired.push('button ' + e.button + (e.target === a))); 'ok'");
    EXPECT_TRUE(True("a.click(f1) === f1")) << "a button handler leaves the click handler";
    Eval("a.buttonClick('x'); 'ok'");
    for (int i = 0; i < 20 && Text("fired.length") == QStringLiteral("0"); ++i)
        Eval("'tick'");
    EXPECT_EQ(Text("fired.join()"), QStringLiteral("button xtrue"));

    Eval("globalThis.k = () => 1; 'ok'");
    // Calling keyDown without an argument does not fire. It returns the handler and removes it, so
    // a second such call gives undefined. For change, an argument that is no function, here 5,
    // does the same.
    EXPECT_TRUE(True("a.keyDown(k) === undefined && a.keyDown() === k && a.keyDown() === undefined"));
    EXPECT_TRUE(True("a.change(k) === undefined && a.change(5) === k && a.change() === undefined"));
}

TEST_P(ScriptAttributesTest, TheSameValueAgainCallsNothing) {
    // The value 1 is set through the constructor, and the change handler and recorder are attached
    // afterwards, so the recorded calls and codes belong to the assignments below.
    Eval("globalThis.calls = []; globalThis.a = new Attribute({ name: 'a', value: 1,"
         " setValue: (x, v) => { calls.push('set ' + v); } }); a.change((x, v) => calls.push('change ' + v)); 'ok'");
    auto* a = Host<TUIAttribute>("a");
    ASSERT_NE(a, nullptr);
    TRecorder recorder;
    recorder.Listen(a);
    Eval("a.value = 1; 'ok'");
    EXPECT_EQ(Text("calls.join()"), QString());
    EXPECT_EQ(recorder.Codes, Codes{});
    Eval("a.value = 2; 'ok'");
    // The wait is for the setValue call only, and the checks look for each text separately, so the
    // test does not fix the order of the two calls.
    for (int i = 0; i < 20 && !Text("calls.join()").contains(QStringLiteral("set")); ++i)
        Eval("'tick'");
    EXPECT_TRUE(Text("calls.join()").contains(QStringLiteral("change 2")));
    EXPECT_TRUE(Text("calls.join()").contains(QStringLiteral("set 2")));
    EXPECT_EQ(Text("a.value"), QStringLiteral("2"));
}

TEST_P(ScriptAttributesTest, InvalidateAnnouncesTheAttributeAndOnRequestItsChildren) {
    Eval("globalThis.p = new AttributePanel({ name: 'p' }, [{ name: 'c' }]); 'ok'");
    auto* panel = Host<TUIAttributePanel>("p");
    auto* child = Host<TUIAttribute>("p.attributes[0]");
    ASSERT_TRUE(panel && child);
    TRecorder onPanel, onChild;
    onPanel.Listen(panel);
    onChild.Listen(child);
    Eval("p.invalidate(); 'ok'");
    // One invalidate reports three codes in this fixed order. With true as the argument, the child
    // reports the same three.
    EXPECT_EQ(onPanel.Codes, (Codes{4, 10, 19}));
    EXPECT_EQ(onChild.Codes, Codes{}) << "without children only the attribute itself";
    Eval("p.invalidate(true); 'ok'");
    EXPECT_EQ(onChild.Codes, (Codes{4, 10, 19}));
    EXPECT_TRUE(True("p.attributes[0].parent === p"));
    // An attribute can remove itself: delete takes it out of the list of the panel it belongs to.
    Eval("p.attributes[0].delete(); 'ok'");
    EXPECT_EQ(Text("p.attributes.length"), QStringLiteral("0"));
}

TEST_P(ScriptAttributesTest, CommandsAreANewArrayEveryTime) {
    Eval("globalThis.a = new Attribute({ name: 'a', commands: [{ label: 'Run', command() {} }, { label: 'Stop', command() {} }] }); 'ok'");
    // The getter builds a new array on each read but fills it with the same command objects. The
    // pop below therefore shortens a copy, and the attribute still has two commands.
    EXPECT_EQ(Text("a.commands.map((c) => c.label).join()"), QStringLiteral("Run,Stop"));
    EXPECT_TRUE(True("a.commands !== a.commands && a.commands[0] === a.commands[0]"));
    Eval("a.commands.pop(); 'ok'");
    EXPECT_EQ(Text("a.commands.length"), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------------------------
// Layout classes

TEST_P(ScriptAttributesTest, LayoutConstructors) {
    // Without a list argument, attributes is undefined and not empty. Code that wants to append to
    // a new panel has to pass at least [].
    EXPECT_TRUE(True("{ const p = new AttributePanel(); p instanceof AttributePanel && p.attributes === undefined }"));
    EXPECT_TRUE(True("{ const s = new AttributeSpace(); s instanceof AttributeSpace && s.kind === 3 }"));
    EXPECT_EQ(Thrown("new AttributeImage()"), AttributesScript::SCannotConstructImage);
    // A panel needs no name, unlike an attribute of kind 0. Existing attributes are taken into the
    // list as they are, so identity holds for both.
    EXPECT_EQ(Text("{ const a = new Attribute({ name: 'a' }); const b = new Attribute({ name: 'b' });"
                   " const p = new AttributePanel({ caption: 'C' }, [a, b]);"
                   " p.caption + p.attributes.length + (p.attributes[0] === a) + (p.attributes[1] === b) }"),
              QStringLiteral("C2truetrue"));
    // A split also accepts its list as the first and only argument, in the place where the other
    // classes expect their dictionary.
    EXPECT_EQ(Text("{ const s = new AttributeHorizontalSplit([{ name: 'a' }, { name: 'b' }]);"
                   " s.attributes.length + s.attributes[1].name }"),
              QStringLiteral("2b"));
    EXPECT_EQ(Text("{ const s = new AttributeHorizontalSplit([{ name: 'a' }, { name: 'b' }], [{ name: 'z' }]);"
                   " s.attributes.length + s.attributes[0].name }"),
              QStringLiteral("1z"))
        << "the second list wins";
    EXPECT_TRUE(True("new AttributePanel({ name: 'x', kind: 2 }) instanceof AttributeSheet"));
    EXPECT_EQ(Text("{ const b = new AttributeButton({ caption: 'Go', icon: 'save' }); b.caption + b.icon + b.kind }"),
              QStringLiteral("Gosave4"));
    EXPECT_EQ(Text("{ const t = new AttributeSpace({ text: 'Gap' }); t.text }"), QStringLiteral("Gap"));
}

TEST_P(ScriptAttributesTest, SheetsPanelsAndImages) {
    // With no index set, the first page is the active one. The dictionaries name kind 1, so the
    // pages are built as panels.
    Eval("globalThis.s = new AttributeSheet({ name: 's' }, [{ name: 'one', kind: 1 }, { name: 'two', kind: 1 }]); 'ok'");
    EXPECT_EQ(Text("s.pages.length + s.activePage.name"), QStringLiteral("2one"));
    auto* sheet = Host<TUIAttributeSheet>("s");
    ASSERT_NE(sheet, nullptr);
    TRecorder recorder;
    recorder.Listen(sheet);
    // The index is neither limited to the two pages nor refused. With 5 or -1 there is simply no
    // active page, so callers must expect undefined.
    Eval("s.activePageIndex = 5; 'ok'");
    EXPECT_TRUE(True("s.activePageIndex === 5 && s.activePage === undefined"));
    Eval("s.activePageIndex = -1; 'ok'");
    EXPECT_TRUE(True("s.activePage === undefined"));
    EXPECT_EQ(recorder.Codes, Codes{}) << "the index is stored without a notification";
    Eval("s.activePageIndex = 1; 'ok'");
    EXPECT_EQ(Text("s.activePage.name"), QStringLiteral("two"));
    // An empty array leaves the sheet without a list, so reading pages gives undefined, and
    // pages.length would throw until a list is assigned.
    Eval("s.pages = []; 'ok'");
    EXPECT_TRUE(True("s.pages === undefined"));
    Eval("s.pages = new Attributes([{ name: 'p' }]); 'ok'");
    EXPECT_EQ(Text("s.pages.length"), QStringLiteral("1"));

    Eval("globalThis.p = new AttributePanel({ caption: 'c' }); p.caption = null; 'ok'");
    EXPECT_TRUE(True("p.caption === undefined"));
    Eval("p.header = false; p.border = false; p.borderRadius = 3; p.borderColor = 'Navy'; p.headerBackground = 'Red';"
         " p.gridLines = true; 'ok'");
    EXPECT_EQ(Text("[p.header, p.border, p.borderRadius, p.borderColor, p.headerBackground, p.gridLines].join()"),
              QStringLiteral("false,false,3,Navy,Red,true"));

    // For an image, image and value are two names for one content: what the constructor gets as
    // image reads back as value, and a later write to value shows in image.
    Eval("globalThis.i = new AttributeImage({ name: 'i', image: 'x.png' }); 'ok'");
    EXPECT_TRUE(True("i.image === 'x.png' && i.value === 'x.png'"));
    // ImageKind is the stand-alone class that SetUp defines in the context, where Url is 3. The
    // two flags not set here must stay false.
    Eval("i.value = 'y.png'; i.imageKind = ImageKind.Url; i.stretch = true; 'ok'");
    EXPECT_TRUE(True("i.image === 'y.png' && i.imageKind === 3 && i.stretch && !i.proportional && !i.transparent"));
}

TEST_P(ScriptAttributesTest, Commands) {
    // The positional order is label, icon, shortcut, function. The name can come only from a
    // dictionary, so here it joins as nothing.
    EXPECT_EQ(Text("{ const f = () => 1; const c = new AttributeCommand('Print', 'print', 'Ctrl+P', f);"
                   " [c.label, c.icon, c.shortcut, c.command === f, c.name].join('|') }"),
              QStringLiteral("Print|print|Ctrl+P|true|"));
    // Both calls lack the function, but a lone text gets the general message and a dictionary gets
    // the one that names the command property.
    EXPECT_EQ(Thrown("new AttributeCommand('Print')"), AttributesScript::SCannotConstructCommand);
    EXPECT_EQ(Thrown("new AttributeCommand({ label: 'x' })"), QStringLiteral("AttributeCommand.command property must be a function!"));
    EXPECT_EQ(Text("{ const c = new AttributeCommand({ name: 'n', label: 'L', command() {} }); c.name + c.label }"),
              QStringLiteral("nL"));
}

TEST_P(ScriptAttributesTest, AttributesListsByIndexAndName) {
    // Lookup by name ignores case but returns the attribute with its own spelling, so get('ALPHA')
    // gives Alpha. A number is taken as an index instead, and value goes straight to the
    // attribute's value.
    Eval("globalThis.l = new Attributes([{ name: 'Alpha', value: 1 }, { name: 'beta' }, { name: 'gamma' }]); 'ok'");
    EXPECT_EQ(Text("l.get('ALPHA').name + l.get(1).name + l.value('alpha')"), QStringLiteral("Alphabeta1"));
    EXPECT_TRUE(True("l.get('none') === undefined && l.value('none') === undefined"));
    // An unknown name is an ordinary miss and gives undefined, whereas an index outside the list
    // throws. Arguments that are neither text nor number are refused too, and append does not
    // convert dictionaries as the constructor does.
    const struct {
        const char* code;
        QString message;
    } refusals[] = {{"l.get(7)", QStringLiteral("Attribute index 7 is out of bounds.")},
                    {"l.get(-1)", QStringLiteral("Attribute index -1 is out of bounds.")},
                    {"l.delete(3)", QStringLiteral("Attribute index 3 is out of bounds.")},
                    {"l.value(9)", QStringLiteral("Attribute index 9 is out of bounds.")},
                    {"l.get({})", AttributesScript::SUnsupportedParameter},
                    {"l.delete(true)", AttributesScript::SUnsupportedParameter},
                    {"l.append(5)", AttributesScript::SAttributeExpected},
                    {"l.append({ name: 'dict' })", AttributesScript::SAttributeExpected}};
    for (const auto& c : refusals)
        EXPECT_EQ(Thrown(c.code), c.message) << c.code;
    EXPECT_EQ(Text("l.length"), QStringLiteral("3")) << "refusals change nothing";
    Eval("l.delete('none'); 'ok'");
    EXPECT_EQ(Text("l.length"), QStringLiteral("3"));
    // Square brackets are lenient where get throws: reading outside the list gives undefined, and
    // the write to index 5 below is dropped without an error or a gap.
    EXPECT_TRUE(True("l[3] === undefined && l[-1] === undefined"));
    Eval("l[5] = new Attribute({ name: 'far' }); 'ok'");
    EXPECT_EQ(Text("l.length"), QStringLiteral("3")) << "no element outside the list is written";
    Eval("l[1] = new Attribute({ name: 'delta' }); 'ok'");
    EXPECT_EQ(Text("l[1].name + l.length"), QStringLiteral("delta3"));
    // This list belongs to no attribute, so the appended one gets no parent. The list now holds
    // Alpha, delta, gamma and e.
    EXPECT_TRUE(True("{ const a = new Attribute({ name: 'e' }); l.append(a) === a && l[3] === a && a.parent === undefined }"));
    // From Alpha, delta, gamma, e: the name removes delta, index 0 removes Alpha, and delete l[0]
    // removes gamma, since the entries move up after each step. Only e is left.
    Eval("l.delete('DELTA'); l.delete(0); delete l[0]; 'ok'");
    EXPECT_EQ(Text("l.length + l[0].name"), QStringLiteral("1e")) << "by name in other case, by index, by element";
    Eval("l.clear(); 'ok'");
    EXPECT_EQ(Text("l.length"), QStringLiteral("0"));
    EXPECT_TRUE(True("new Attributes(5).length === 0 && new Attributes(l) === l"));

    Host<TUIAttributes>("l")->SetReadOnly(true);
    EXPECT_EQ(Thrown("l.append(new Attribute({ name: 'late' }))"),
              QStringLiteral("Cannot add attribute, Attributes list is in ReadOnly state"));
    EXPECT_EQ(Text("l.length"), QStringLiteral("0"));
}

TEST_P(ScriptAttributesTest, TheListAppendedToLastHoldsTheAttribute) {
    // The empty arrays matter: they give both panels a list to append to.
    Eval("globalThis.a = new Attribute({ name: 'a' }); globalThis.p1 = new AttributePanel({ name: 'p1' }, []);"
         " globalThis.p2 = new AttributePanel({ name: 'p2' }, []); p1.attributes.append(a); 'ok'");
    EXPECT_TRUE(True("a.parent === p1"));
    // The second append moves the parent but does not take the attribute out of the first list.
    // Being in a panel's list is therefore no proof that the panel is the parent.
    Eval("p2.attributes.append(a); 'ok'");
    EXPECT_TRUE(True("a.parent === p2 && p1.attributes[0] === a && p2.attributes[0] === a"));
}

// ---------------------------------------------------------------------------------------------
// Margins and fonts

TEST_P(ScriptAttributesTest, MarginsFontsAndStyles) {
    // typeof is part of the text because a default of '0' would otherwise look the same as the
    // number 0.
    EXPECT_EQ(Text("{ const m = new Margins(); [m.left, m.top, m.right, m.bottom].map((s) => typeof s + s).join() }"),
              QStringLiteral("number0,number0,number0,number0"));
    EXPECT_EQ(Text("{ const m = new Margins(4, '2ch'); [m.left, m.top, m.right, m.bottom].join() }"),
              QStringLiteral("4,2ch,0,0"));
    // null, the empty string and undefined all count as not given and become 0. The left side
    // shows 5px only because it is assigned afterwards.
    EXPECT_EQ(Text("{ const m = new Margins(null, '', undefined, 3); m.left = '5px'; [m.left, m.top, m.right, m.bottom].join() }"),
              QStringLiteral("5px,0,0,3"));
    // The constructor takes a colour as its third argument, but the font has no color member to
    // read it from.
    EXPECT_EQ(Text("{ const f = new Font('Arial', 12, 'Red', new FontStyle(true));"
                   " [f.name, f.size, f.style.bold, f.style.italic, 'color' in f].join() }"),
              QStringLiteral("Arial,12,true,false,false"));
    EXPECT_EQ(Text("{ const f = new Font(); [f.name, f.size, f.style.bold].join() }"), QStringLiteral(",0,false"));
    EXPECT_EQ(Text("{ const f = new Font(5, 'x', 1, {}); [f.name, f.size, f.style.bold].join() }"),
              QStringLiteral("5,0,false"))
        << "unexpected arguments: the text form, 0 and no style";
    EXPECT_EQ(Text("{ const s = new FontStyle(false, false, false, true); [s.bold, s.italic, s.underline, s.strikethrough].join() }"),
              QStringLiteral("false,false,false,true"));
    EXPECT_TRUE(True("{ const f = new Font('A', 1); const s = new FontStyle(false, true); f.style = s; f.style.italic }"));
}

TEST_P(ScriptAttributesTest, TheDesignRowsOfMarginsFontsAndStylesInEveryMode) {
    // Margins, fonts and styles give their rows in both modes, unlike the attribute classes below.
    // Each row pairs the current value with the default, so left=1/0 marks a changed side.
    EXPECT_EQ(Text("new Margins(1).__designProperties().map((p) => p.name + '=' + p.value + '/' + p.defaultValue).join()"),
              QStringLiteral("left=1/0,top=0/0,right=0/0,bottom=0/0"));
    EXPECT_EQ(Text("new FontStyle(true).__designProperties().map((p) => p.name + '=' + p.value + '/' + p.defaultValue).join()"),
              QStringLiteral("bold=true/false,italic=false/false,underline=false/false,strikethrough=false/false"));
    // The defaults in the rows are not what an empty Font holds: new Font() has no name and size
    // 0, while the rows name Segoe UI and 10.
    Eval("globalThis.f = new Font('Courier', 8); globalThis.rows = f.__designProperties(); 'ok'");
    EXPECT_EQ(Text("rows.map((p) => p.name + '=' + p.defaultValue).join()"),
              QStringLiteral("name=Segoe UI,size=10,style=undefined"));
    EXPECT_EQ(Text("rows[0].value + '|' + rows[2].value.constructor.name"), QStringLiteral("Courier|FontStyle"));
    // The choices come from the fixture's font list, behind an entry with an empty value for the
    // parent's font. The leading @ of "@MS Gothic" is removed. The list is no array, so slice
    // copies it into one for map.
    EXPECT_EQ(Text("Array.prototype.slice.call(rows[0].values).map((v) => v.value + ':' + v.label).join()"),
              QStringLiteral(":Default(Parent Font),Arial:Arial,MS Gothic:MS Gothic,Courier:Courier"));
    EXPECT_TRUE(True("rows[0].values[0] instanceof DesignPropertyValue"));
    EXPECT_TRUE(True("f.__designProperties()[0].values === rows[0].values")) << "the list is kept in the context";
    EXPECT_TRUE(True("f.__designProperties() !== rows"));
}

// ---------------------------------------------------------------------------------------------
// Design rows of the attribute classes

TEST_P(ScriptAttributesTest, TheAttributeDesignRowsExistOnlyInDeveloperMode) {
    // The rows read this global for their colour choices, so it has to exist before the first
    // attribute class is asked for them.
    Eval("globalThis.__colors = [new DesignPropertyValue('Red', 'Red', undefined, 'Red')]; 'ok'");
    const char* classes[] = {"new Attribute({ name: 'a' })",       "new AttributePanel({ name: 'p' })",
                             "new AttributeSheet({ name: 's' })",  "new AttributeSpace({ name: 't' })",
                             "new AttributeButton({ name: 'b' })", "new AttributeImage({ name: 'i' })"};
    for (const char* made : classes) {
        const QString code = QStringLiteral("%1.__designProperties().length").arg(QLatin1String(made));
        // Outside developer mode the method is still there and returns an empty array, so callers
        // need no check for it. The bound of 5 is loose on purpose of the check: the shortest
        // lists, button and image, have 11 rows.
        if (!DeveloperMode) EXPECT_EQ(V2Int(Eval(code)), 0) << made;
        else EXPECT_GT(V2Int(Eval(code)), 5) << made;
    }
}

// A class of its own gives a suite of its own, which can be started in developer mode only. The
// tests of the base class are not repeated, as GoogleTest ties them to the name of their suite.
class ScriptAttributeDesignTest : public ScriptAttributesTest {};
INSTANTIATE_TEST_SUITE_P(Developer, ScriptAttributeDesignTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Developer"); });

TEST_P(ScriptAttributeDesignTest, RowsInTheirOrderWithCurrentValuesDefaultsAndChoices) {
    Eval("globalThis.__colors = [new DesignPropertyValue('Red', 'Red', undefined, 'Red'),"
         " new DesignPropertyValue('Navy', 'Navy', undefined, 'Navy')]; 'ok'");
    // These nine names appear in this order in the first four classes. The button and the image
    // have shorter lists of their own.
    const QString common = QStringLiteral("hint,visible,enabled,readOnly,expanded,background,foreground,width,height");
    const struct {
        const char* made;
        QString names;
    } cases[] = {
        {"new Attribute({ name: 'a' })",
         QStringLiteral("name,label,labelWidth,labelStyled,labelSuffix,labelRequiredText,labelOptionalText,status,"
                        "undefinedText,buttonsAlwaysVisible,changeOnTyping,editorUnderlined,") +
             common + QStringLiteral(",formatDisplay,formatEdit,margins,font")},
        {"new AttributePanel({ name: 'p' })",
         QStringLiteral("name,caption,") + common +
             QStringLiteral(",margins,font,header,headerBackground,border,borderColor,borderRadius,gridLines")},
        {"new AttributeSheet({ name: 's' })",
         QStringLiteral("name,") + common + QStringLiteral(",margins,font,activePageIndex,gridLines")},
        {"new AttributeSpace({ name: 't' })", QStringLiteral("name,text,") + common + QStringLiteral(",margins,font")},
        {"new AttributeButton({ name: 'b' })",
         QStringLiteral("name,caption,hint,icon,shortcut,visible,enabled,width,height,margins,font")},
        {"new AttributeImage({ name: 'i' })",
         QStringLiteral("name,imageKind,image,proportional,stretch,transparent,hint,visible,width,height,margins")},
    };
    for (const auto& c : cases) {
        const QString code =
            QStringLiteral("%1.__designProperties().map((p) => p.name).join()").arg(QLatin1String(c.made));
        // Comparing the joined names as one text checks the order as well and catches an extra or
        // missing row.
        EXPECT_EQ(V2Str(Eval(code)), c.names) << c.made;
    }

    Eval("globalThis.a = new Attribute({ name: 'a', hint: 'H', background: 'Navy' });"
         " globalThis.rows = a.__designProperties(); globalThis.row = (n) => rows.find((p) => p.name === n); 'ok'");
    EXPECT_EQ(Text("row('hint').value + '|' + row('background').value + '|' + row('background').defaultValue"),
              QStringLiteral("H|Navy|Transparent"));
    // The two background choices are the two entries put into __colors above.
    EXPECT_EQ(Text("row('background').values.length + '|' + row('foreground').defaultValue"), QStringLiteral("2|WindowText"));
    // An option that may stay unset offers three choices, with undefined first under a label of
    // three spaces. A plain switch such as visible, below, offers only two.
    EXPECT_EQ(Text("Array.prototype.slice.call(row('labelStyled').values).map((v) => String(v.value) + ':' + v.label).join()"),
              QStringLiteral("undefined:   ,true:Yes,false:No"));
    EXPECT_EQ(Text("Array.prototype.slice.call(row('visible').values).map((v) => v.value + ':' + v.label).join()"),
              QStringLiteral("true:Visible,false:Collapsed"));
    EXPECT_EQ(Text("row('editorUnderlined').defaultValue + '|' + row('expanded').defaultValue"), QStringLiteral("true|false"));
    EXPECT_TRUE(True("a.__designProperties() !== rows")) << "a new array every call";

    // Row 1 is imageKind, as in the order checked above. Its default 4 is Icon in the fixture's
    // ImageKind, and each identifier is the script text that names the choice.
    EXPECT_EQ(Text("{ const r = new AttributeImage({ name: 'i' }).__designProperties()[1];"
                   " r.defaultValue + '|' + Array.prototype.slice.call(r.values).map((v) => v.label + '=' + v.identifier).join() }"),
              QStringLiteral("4|Binary=ImageKind.Binary,Base64=ImageKind.Base64,File=ImageKind.File,Url=ImageKind.Url,"
                             "Icon=ImageKind.Icon"));
    EXPECT_EQ(Text("{ const r = new AttributePanel({ name: 'p' }).__designProperties();"
                   " const g = r.find((p) => p.name === 'gridLines'); Array.prototype.slice.call(g.values).map((v) => v.label).join('/') }"),
              QStringLiteral("   /Visible/Collapsed"));
    // Index 4 is the shortcut row: name, caption, hint and icon come before it.
    EXPECT_TRUE(True("new AttributeButton({ name: 'b' }).__designProperties()[4].value === undefined"))
        << "the button publishes no shortcut member";
}

TEST_P(ScriptAttributeDesignTest, WithoutAColourListTheRowsFailWithTheScriptsReferenceError) {
    // SetUp starts a context for each test, so no __colors from another test is present. The error
    // reaches the caller and is not turned into an empty list, and only the missing name is
    // checked, not the engine's wording around it.
    EXPECT_TRUE(Thrown("new Attribute({ name: 'a' }).__designProperties()").contains(QStringLiteral("__colors")));
}

} // namespace
