// Form attributes on the real script engine: what a listener hears, script getters, setters and
// handlers, the conversion of script values into attributes and lists, possible values, commands,
// fonts and margins.
#include "Client/tests/WrappersAttributesTestSupport.h"

using namespace AttributesTests;

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // Copying the shared pointer and making a weak one from it is what instantiates the templates.
    // The count returned is 2, as `a` and `b` own the number and `w` does not; it merely gives the
    // constant a value.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using Codes = std::vector<int32_t>;

// Checks two rules of the setters: a code is reported when the stored value changes, and a script
// function set for the property is dropped either way.
TEST_F(AttributesTest, FlagsWithGettersReportOnlyWhatChangesAndDropTheirFunction) {
    const TRef<TUIAttribute> a = New(QStringLiteral("a"), TVariant(), dtVarString);
    TRecorder recorder;
    recorder.Listen(a.get());

    // The function would answer false, yet setting true reports nothing: the comparison is with
    // the stored flag, which is true on a new attribute.
    a->SetVisibleGetter(TUIScriptFunction(Eval("() => false")));
    a->SetVisible(true);
    EXPECT_EQ(recorder.Codes, Codes{}) << "the value it holds";
    EXPECT_FALSE(a->GetVisibleGetter()) << "the function goes all the same";
    EXPECT_TRUE(a->GetVisible());

    // The function gets the attribute as its argument; anything else would give 0 and fail the
    // next check. Reading stores the answer, so the later SetReadOnly(true) finds true already
    // held, and it is SetReadOnly(false) that first reports 11.
    a->SetReadOnlyGetter(TUIScriptFunction(Eval("(x) => x instanceof Attribute ? 1 : 0")));
    EXPECT_TRUE(a->GetReadOnly()) << "1 is true";
    EXPECT_EQ(recorder.Codes, Codes{}) << "a read stores without 11";
    a->SetReadOnly(true);
    EXPECT_EQ(recorder.Codes, Codes{});
    EXPECT_FALSE(a->GetReadOnlyGetter());
    a->SetReadOnly(false);
    a->SetEnabled(false);
    a->SetBackground(QStringLiteral("Red"));
    a->SetBackground(QStringLiteral("Red"));
    a->SetForeground(QStringLiteral("Blue"));
    a->SetHint(QStringLiteral("h"));
    a->SetWidth(20);
    a->SetWidth(20);
    a->SetLabelSuffix(QStringLiteral(":"));
    a->SetExpanded(true);
    a->SetUndefinedText(QStringLiteral("-"));
    a->SetLookupButtons(true);
    a->SetAlignment(2);
    // Thirteen setter calls give eleven codes, in call order: the second Red and the second width
    // of 20 change nothing and stay silent.
    EXPECT_EQ(recorder.Codes, (Codes{11, 19, 12, 13, 14, 21, 2, 25, 28, 27, 18}));

    a->SetBackgroundGetter(TUIScriptFunction(Eval("(function () { return 'Navy'; })")));
    EXPECT_EQ(a->GetBackground(), QStringLiteral("Navy"));
    // Setting an async function raises nothing; the error comes when the property is read and the
    // function returns a promise.
    a->SetVisibleGetter(TUIScriptFunction(Eval("async () => true")));
    EXPECT_EQ(Raised([&] { a->GetVisible(); }), QStringLiteral("Value getter cannot return a promise."));
}

TEST_F(AttributesTest, SettingTheValueCallsSetterAndHandlerOnlyForANewValue) {
    Eval("globalThis.calls = []; 'ok'");
    const TRef<TUIAttribute> a = New(QStringLiteral("a"), TVariant(), dtSpec);
    TRecorder recorder;
    recorder.Listen(a.get());
    // One code is expected although both type and value change: the type follows the value
    // silently, and just the 4 for the value is heard.
    a->SetValue(5);
    EXPECT_EQ(a->GetType(), dtInteger) << "dtSpec takes the type of the first value";
    EXPECT_EQ(recorder.Codes, Codes{4}) << "and reports no 3";

    // The handler gets the attribute both as `this` and as first argument, so each entry it logs
    // ends in 'true' when the two are the same object.
    a->SetChange(TUIScriptFunction(Eval("(function (x, v) { calls.push('change ' + v + (this === x)); })")));
    a->SetValue(5);
    EXPECT_EQ(Eval("calls.length").AsInteger(), 0) << "the held value: nothing runs";

    bool called = false;
    // Both callbacks set the same flag, so a call of either one would show. The value is set and
    // the handler has run by the time the call returns.
    a->SetValueAsync(6, [&](const TVariant&) { called = true; }, [&](TErrorData*) { called = true; });
    EXPECT_EQ(recorder.Codes, (Codes{4, 4}));
    EXPECT_EQ(V2Str(Eval("calls.join()")), QStringLiteral("change 6true"));
    // Each evaluation gives pending script work a chance to finish, so twenty rounds pass before
    // the test concludes that no callback is coming.
    for (int i = 0; i < 20; ++i)
        Eval("'tick'");
    EXPECT_FALSE(called) << "without a setter neither callback";

    // The success callback receives what the setter's promise resolves to, 7 * 2 = 14, while the
    // change handler is given the 7 that was set. The log shows the setter called before the
    // handler.
    a->SetValueSetter(TUIScriptFunction(Eval("async (x, v) => { calls.push('set ' + v); return v * 2; }")));
    TVariant settled;
    a->SetValueAsync(7, [&](const TVariant& AValue) { settled = AValue; }, {});
    // Leaves as soon as the callback has delivered a value; the limit of 50 rounds makes a missing
    // callback fail the test instead of hanging it.
    for (int i = 0; i < 50 && settled.IsEmpty(); ++i)
        Eval("'tick'");
    EXPECT_EQ(V2Int(settled), 14);
    EXPECT_EQ(V2Str(Eval("calls.join()")), QStringLiteral("change 6true,set 7,change 7true"));

    // A value function is what the value is compared with.
    a->SetValueGetter(TUIScriptFunction(Eval("() => 9")));
    recorder.Clear();
    // The value set before was 7 and its setter answered 14, so a comparison with either would
    // report 4. The silence shows that the function's 9 was used. This differs from the flags,
    // which are compared with their stored value.
    a->SetValue(9);
    EXPECT_EQ(recorder.Codes, Codes{});
    EXPECT_EQ(V2Int(a->GetValue()), 9);
    a->SetValueGetter(TUIScriptFunction(Eval("async () => 9")));
    EXPECT_EQ(Raised([&] { a->GetValue(); }), QStringLiteral("Value getter cannot return a promise."));
}

TEST_F(AttributesTest, InvalidateExpandAssignAndTheOwnersOfNestedLists) {
    const TRef<TUIAttributePanel> panel = New<TUIAttributePanel>(QStringLiteral("P"));
    const TRef<TUIAttributes> top = MakeRef<TUIAttributes>();
    // The panel goes into a list of its own so that the modified mark has a further level to climb
    // to.
    top->Add(static_cast<IAttribute*>(panel.get()));
    const TRef<TUIAttributes> children = MakeRef<TUIAttributes>();
    const TRef<TUIAttribute> child = New(QStringLiteral("c"), TVariant(), dtVarString);
    const TRef<TUIAttribute> grandChild = New(QStringLiteral("g"), TVariant(), dtVarString);
    const TRef<TUIAttributes> sub = MakeRef<TUIAttributes>();
    TRecorder onPanel, onChild;
    onPanel.Listen(panel.get());
    // Replacing the list reports 16 on the panel. The list then belongs to the panel, so adding to
    // it reports 7 there, with the new child passed as the other attribute.
    panel->SetAttributes(children.get());
    children->Add(static_cast<IAttribute*>(child.get()));
    EXPECT_EQ(onPanel.Codes, (Codes{16, 7})) << "replaced, then a child came";
    EXPECT_EQ(onPanel.Others.back(), static_cast<IAttribute*>(child.get()));
    child->SetSubAttributes(sub.get());
    sub->Add(static_cast<IAttribute*>(grandChild.get()));
    // Levels count from 0: the panel is 0, its child 1 and the child's sub-attribute 2. The parent
    // is the attribute that owns the containing list, here `child`.
    EXPECT_EQ(grandChild->Level(), 2);
    EXPECT_EQ(grandChild->GetParentAttribute().get(), static_cast<IUIAttribute*>(child.get()));

    // One changed value marks its own list and each list above it: `sub`, then `children`, then
    // `top`.
    grandChild->SetValue(QStringLiteral("x"));
    EXPECT_TRUE(sub->IsModified());
    EXPECT_TRUE(children->IsModified());
    EXPECT_TRUE(top->IsModified()) << "the mark travels to the top";

    onChild.Listen(child.get());
    // A single call makes a listener hear three codes in this order: 4, 10 and 19.
    child->Invalidate(false);
    EXPECT_EQ(onChild.Codes, (Codes{4, 10, 19}));
    // Expanding with true goes down into the sub-attributes; the flag is checked on the
    // grandchild, which was not expanded itself.
    child->Expand(true);
    EXPECT_TRUE(grandChild->GetExpanded());
    // Drops what was collected since the panel began to listen, so that the removal's 8 stands
    // alone.
    onPanel.Clear();
    children->Delete(static_cast<IAttribute*>(child.get()));
    EXPECT_EQ(onPanel.Codes, Codes{8});

    // Assign from a plain attribute copies five things only.
    const TRef<TAttribute> plain = MakeRef<TAttribute>(QStringLiteral("n"), TVariant(3), dtInteger);
    plain->SetLabel(QStringLiteral("L"));
    plain->SetOldValue(2);
    const TRef<TUIAttribute> target = New(QStringLiteral("t"), TVariant(), dtVarString);
    // The hint is not among the copied things, so it has to survive the assignment. The type does
    // change, from text to the source's integer.
    target->SetHint(QStringLiteral("kept"));
    target->Assign(plain.get());
    EXPECT_EQ(target->GetName(), QStringLiteral("n"));
    EXPECT_EQ(target->GetLabel(), QStringLiteral("L"));
    EXPECT_EQ(V2Int(target->GetValue()), 3);
    EXPECT_EQ(V2Int(target->GetOldValue()), 2);
    EXPECT_EQ(target->GetType(), dtInteger);
    EXPECT_EQ(target->GetHint(), QStringLiteral("kept"));

    // A deep copy: the panel's children are new attributes of the same classes.
    const TRef<TAttribute> copy = panel->Create();
    // The result is dropped on purpose: the read alone makes the panel hold margins, and the copy
    // must then have them too.
    panel->GetMargins();
    copy->Assign(static_cast<IAttribute*>(panel.get()));
    auto* copied = dynamic_cast<TUIAttributePanel*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->HasMargins()) << "margins read once are copied";
    // The copy gets a list of its own, with itself as owner. Sharing the panel's list would not
    // work, since a list names a single owner.
    EXPECT_NE(copied->StoredAttributes(), panel->StoredAttributes());
    EXPECT_EQ(copied->StoredAttributes()->Owner(), copied);
}

// The list holds a plain pointer to its owner, so the attribute must clear it when it goes;
// otherwise Owner() would point to a destroyed object. The outer reference keeps the list alive
// past the inner block.
TEST_F(AttributesTest, AListThatOutlivesItsAttributeHasNoOwner) {
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    {
        const TRef<TUIAttribute> owner = New(QStringLiteral("o"), TVariant(), dtVarString);
        owner->SetSubAttributes(list.get());
        EXPECT_EQ(list->Owner(), owner.get());
    }
    EXPECT_EQ(list->Owner(), nullptr);
    EXPECT_EQ(list->JavascriptCode(), QString());
}

TEST_F(AttributesTest, ScriptObjectsConvertByTheirKeys) {
    // The kind is no evidence of an attribute by itself, so nothing is converted and no error is
    // raised.
    EXPECT_FALSE(Convert("({ kind: 1 })")) << "the kind alone describes nothing";

    const TRef<TUIAttribute> named = Convert("({ name: 'n' })");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetType(), dtVarString);
    EXPECT_EQ(named->GetLabel(), QString());
    // A missing label key hides the label, whereas an empty text given as label, the first row
    // below, shows it.
    EXPECT_FALSE(named->GetShowLabel());

    // The label key sets two things, whether the label is shown and its text. false hides it, and
    // the text 'True' is taken as the flag, so the label is shown but stays empty. Another text,
    // such as 'Name', is shown as it stands.
    const struct {
        const char* code;
        bool shown;
        QString label;
    } labels[] = {{"({ name: 'n', label: '' })", true, {}},
                  {"({ name: 'n', label: false })", false, {}},
                  {"({ name: 'n', label: 'True' })", true, {}},
                  {"({ name: 'n', label: 'Name' })", true, QStringLiteral("Name")}};
    for (const auto& c : labels) {
        const TRef<TUIAttribute> a = Convert(c.code);
        ASSERT_TRUE(a) << c.code;
        EXPECT_EQ(a->GetShowLabel(), c.shown) << c.code;
        EXPECT_EQ(a->GetLabel(), c.label) << c.code;
    }

    // The name makes the object count as an attribute, so the conversion gets as far as the kind
    // and raises an error for 7 instead of giving no result.
    EXPECT_EQ(Raised([&] { Convert("({ name: 'n', kind: 7 })"); }),
              QStringLiteral("Attribute's 'kind' property type is invalid."));
    EXPECT_EQ(Convert("({ name: 'n', kind: 'panel' })")->GetKind(), 0) << "a text kind keeps the requested class";
    TRef<TUIAttributePanel> panel;
    // A panel is recognised by `caption` alone, and the caption ends up as its label.
    EXPECT_TRUE(TUIAttribute::IsAttributeObject<TUIAttributePanel>(session.get(), Eval("({ caption: 'c' })"), panel));
    EXPECT_EQ(panel->GetLabel(), QStringLiteral("c"));
    EXPECT_EQ(Raised([&] {
                  TUIAttribute::IsAttributeObject<TUIAttributePanel>(session.get(), Eval("({ name: 'x', kind: 4 })"),
                                                                     panel);
              }),
              QStringLiteral("Attribute's 'kind' property type is invalid."))
        << "a kind of another class is refused";
    // When the base class is asked for, the kind may choose another class; asking for a panel with
    // the same kind 4 was refused just above.
    EXPECT_EQ(Convert("({ name: 'b', kind: 4 })")->GetKind(), 4);

    // Without a type entry the type follows from the data: from the value, or else from the
    // possible values.
    EXPECT_EQ(Convert("({ value: 5 })")->GetType(), dtInteger);
    EXPECT_EQ(Convert("({ values: ['a', 'b'] })")->GetType(), dtVarString);

    // The arguments are name, label, display width and type code. The fixture adds the default
    // value 'x' to the definition, and a negative type code leaves the field without one.
    Eval("globalThis.f = new TestField('F', 'Field label', '30', 2); 'ok'");
    const TRef<TUIAttribute> fromField = Convert("({ name: f })");
    EXPECT_EQ(fromField->GetName(), QStringLiteral("F"));
    EXPECT_EQ(fromField->GetLabel(), QStringLiteral("Field label"));
    EXPECT_EQ(V2Str(fromField->GetWidth()), QStringLiteral("30")) << "the field's display width";
    EXPECT_EQ(fromField->GetType(), dtInteger);
    EXPECT_EQ(V2Str(fromField->GetDefaultValue()), QStringLiteral("x"));
    // A width in the description goes before the field's display width of 30.
    EXPECT_EQ(V2Int(Convert("({ name: f, width: 20 })")->GetWidth()), 20);
    EXPECT_EQ(Convert("({ name: new TestField('G', '', '', -1) })")->GetType(), dtVarString) << "no definition";

    EXPECT_TRUE(Convert("({ name: 'n', dblClick() {} })")->GetDoubleClick());
    TRef<TUIAttribute> margins = Convert("({ name: 'n', margins: 4 })");
    for (const TUISide side : {TUISide::Left, TUISide::Top, TUISide::Right, TUISide::Bottom})
        EXPECT_EQ(V2Int(margins->GetMargins()->GetSide(side)), 4);

    Eval("globalThis.t = new TestField('T', 'Text', '', 13); 'ok'");
    const TRef<TUIAttributes> list = ConvertList(QStringLiteral("[{ name: 'a' }, 'text', t]"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2) << "the text is skipped";
    EXPECT_EQ(list->Attribute(1)->GetName(), QStringLiteral("T"));
    // The field's display width is empty; 20 is the size the fixture passes for each definition it
    // adds.
    EXPECT_EQ(V2Int(list->Attribute(1)->GetWidth()), 20) << "a field object in an array: its size";

    // Converting does not run the function. The promise is noticed when the sub-attributes are
    // first asked for, while a function answering 5 gives no list and no error.
    const TRef<TUIAttribute> subs = Convert("({ name: 'n', subattributes: async () => [] })");
    EXPECT_EQ(Raised([&] { subs->GetSubAttributes(); }), QStringLiteral("Attributes getter cannot return a promise."));
    EXPECT_FALSE(Convert("({ name: 'n', subattributes: () => 5 })")->GetSubAttributes());
}

// The data-class field wrapper in a description: the attribute takes the field's name and display
// width unless the description gives a width of its own.
TEST_F(AttributesTest, AFieldWrapperInADescriptionGivesTheFieldsDisplayWidth) {
    // The wrapper's definition has size 40 and display width '12', so the 12 expected below can
    // come from the display width alone.
    Eval("globalThis.w = fieldWrapper('AMOUNT', '12'); 'ok'");
    const TRef<TUIAttribute> made = Convert("({ name: w })");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(V2Str(made->GetWidth()), QStringLiteral("12"));
    EXPECT_EQ(made->GetType(), dtVarString);
    const TRef<TUIAttribute> sized = Convert("({ name: w, width: 20 })");
    ASSERT_TRUE(sized);
    EXPECT_EQ(V2Int(sized->GetWidth()), 20);
}

TEST_F(AttributesTest, FindGoesDepthFirstThroughChildrenAndSubAttributeFunctions) {
    Eval("globalThis.asked = 0; 'ok'");
    // The sub-attributes of 's' come from a function that counts its calls, so the test can see
    // whether and how often the search asks for them.
    const TRef<TUIAttributes> list = ConvertList(QStringLiteral(
        "[{ name: 'p', kind: 1, attributes: [{ name: 'c1' }, { name: 'c2' }] },"
        " { name: 's', subattributes: () => { ++asked; return [{ name: 'deep' }]; } }, { name: 'last' }]"));
    QStringList visited;
    // A parent is visited before its children, and the search stops at the first hit, which is why
    // 'last' is missing from the visited names.
    const TRef<IUIAttribute> hit = list->Find([&](IUIAttribute* AAttribute) {
        visited << AAttribute->GetName();
        return AAttribute->GetName() == QStringLiteral("deep");
    });
    ASSERT_TRUE(hit);
    EXPECT_EQ(visited.join(u','), QStringLiteral("p,c1,c2,s,deep"));
    EXPECT_EQ(Eval("asked").AsInteger(), 1);
    // The `subattributes` function is the one script function in this list, and it is enough to
    // count as a handler.
    EXPECT_TRUE(list->HasHandlers());
}

TEST_F(AttributesTest, PossibleValuesAreRecognisedCheckedAndGuarded) {
    TRef<TUIAttributeValues> values;
    // Of five entries three remain: `{ value: 5 }`, the text '5' and the entry with value 'a'. A
    // bare text is taken as a value of its own, but a bare number is not.
    ASSERT_TRUE(TUIAttributeValues::IsAttributeValuesObject(
        session.get(), Eval("[{ label: 'x' }, { value: 5 }, 5, '5', { value: 'a', label: 'A', icon: 'i' }]"), values));
    ASSERT_EQ(values->Count(), 3) << "no value key and a bare number are skipped";
    EXPECT_EQ(values->Item(0)->GetValue().VType(), varInteger);
    EXPECT_EQ(V2Str(values->Item(1)->GetValue()), QStringLiteral("5"));
    EXPECT_TRUE(values->HaveLabels());
    EXPECT_TRUE(values->HaveIcons());

    const TRef<TUIAttributeValues> mixed = MakeRef<TUIAttributeValues>();
    mixed->Add(MakeRef<TUIAttributeValue>(QStringLiteral("a"), QStringLiteral("A"), QString()).get());
    mixed->Add(MakeRef<TUIAttributeValue>(3, QStringLiteral("three"), QString()).get());
    mixed->Add(MakeRef<TUIAttributeValue>(TVariant::Null(), QString(), QString()).get());
    // The check raises at the first member that does not fit and names it by its label. Against
    // integer that is 'A'; against text 'A' passes and 'three' is the one reported.
    EXPECT_EQ(Raised([&] { mixed->CheckValuesType(QStringLiteral("N"), dtInteger); }),
              QStringLiteral("AttributeValue `A` type is invalid. Attribute `N` expects type `%1`, actual "
                             "AttributeValue type is `%2`.")
                  .arg(DataTypeToStr(dtInteger), DataTypeToStr(dtVarString)));
    EXPECT_EQ(Raised([&] { mixed->CheckValuesType(QStringLiteral("N"), dtVarString); }),
              QStringLiteral("AttributeValue `three` type is invalid. Attribute `N` expects type `%1`, actual "
                             "AttributeValue type is `%2`.")
                  .arg(DataTypeToStr(dtVarString), DataTypeToStr(dtInteger)));

    const TRef<TUIAttribute> typed = New(QStringLiteral("N"), TVariant(), dtInteger);
    TRecorder recorder;
    recorder.Listen(typed.get());
    // The list stays attached even though the call raises, so a caller that catches the error is
    // left with an attribute holding a list that does not fit its type.
    EXPECT_FALSE(Raised([&] { typed->SetPossibleValues(mixed.get()); }).isEmpty());
    EXPECT_EQ(typed->StoredPossibleValues(), mixed.get()) << "stored before the check";
    EXPECT_EQ(recorder.Codes, Codes{}) << "and nothing reported";
    // A plain 0 is an index and removes the first member. Further down, TVariant(3) removes by
    // value instead.
    mixed->Delete(0);
    EXPECT_EQ(recorder.Codes, Codes{15}) << "a member change reaches the owner";

    // The read-only flag stops Add with an error, but not Delete.
    mixed->SetReadOnly(true);
    EXPECT_EQ(Raised([&] { mixed->Add(TVariant(1), QStringLiteral("one")); }),
              QStringLiteral("Cannot add new value, AttributeValues list is in ReadOnly state"));
    mixed->Delete(TVariant(3));
    EXPECT_EQ(mixed->Count(), 1) << "delete needs no writable list";

    // An empty list object still counts as a list, while a function answering 5 gives none,
    // without an error.
    const TRef<TUIAttribute> fromGetter = Convert("({ name: 'g', values: () => new AttributeValues() })");
    EXPECT_TRUE(fromGetter->GetPossibleValues());
    EXPECT_EQ(Raised([&] { Convert("({ name: 'g', values: async () => [] })")->GetPossibleValues(); }),
              QStringLiteral("AttributeValues getter cannot return a promise."));
    EXPECT_FALSE(Convert("({ name: 'g', values: () => 5 })")->GetPossibleValues());
}

TEST_F(AttributesTest, ListsOfValuesBelongToTheirAttribute) {
    const TRef<TUIAttribute> a = New(QStringLiteral("a"), TVariant(), dtSpec);
    TRecorder recorder;
    recorder.Listen(a.get());
    a->SetPossibleValues(nullptr);
    EXPECT_EQ(recorder.Codes, Codes{}) << "none replaced by none";
    const TRef<TUIAttributeValues> values = MakeRef<TUIAttributeValues>();
    values->Add(TVariant(1), QStringLiteral("one"));
    // Equal values may stand in one list; adding does not check for duplicates.
    values->Add(TVariant(1), QStringLiteral("again"));
    a->SetPossibleValues(values.get());
    // Handing over the list already held reports nothing. The three 15s come from the first call,
    // the deletion and the final removal of the list.
    a->SetPossibleValues(values.get());
    EXPECT_EQ(values->GetParent().get(), static_cast<IUIAttribute*>(a.get()));
    values->Delete(TVariant(1));
    ASSERT_EQ(values->Count(), 1) << "only the first of two equal values";
    EXPECT_EQ(values->Item(0)->GetLabel(), QStringLiteral("again"));
    a->SetPossibleValues(nullptr);
    EXPECT_EQ(recorder.Codes, (Codes{15, 15, 15}));
    // Taking the list off the attribute also clears the list's parent, so the list can go on by
    // itself.
    EXPECT_EQ(values->GetParent().get(), nullptr);

    // A value alone is not enough for this class; the object that passes also has a label and an
    // identifier. The code it writes is a plain AttributeValue, without the identifier.
    TRef<TUIDesignPropertyValue> design;
    EXPECT_FALSE(TUIDesignPropertyValue::IsDesignPropertyValueObject(session.get(), Eval("({ value: 1 })"), design));
    EXPECT_FALSE(TUIDesignPropertyValue::IsDesignPropertyValueObject(session.get(), Eval("'text'"), design));
    ASSERT_TRUE(TUIDesignPropertyValue::IsDesignPropertyValueObject(
        session.get(), Eval("({ value: 1, label: 'One', identifier: 'one' })"), design));
    EXPECT_EQ(design->GetJSIdentifier(), QStringLiteral("one"));
    EXPECT_EQ(design->JavascriptCode(), QStringLiteral("new AttributeValue( 1, 'One', '' )"));

    // A copy is new values of the source's, read-only flag and all.
    values->SetReadOnly(true);
    const TRef<TUIAttributeValues> copy = MakeRef<TUIAttributeValues>();
    copy->Assign(values.get());
    EXPECT_TRUE(copy->GetReadOnly());
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_NE(copy->Item(0), values->Item(0));
}

TEST_F(AttributesTest, ASheetFindsItsActivePageAmongItsPages) {
    // The page is kept in a global so that the same object can stand both in `pages` and as the
    // active page. The sheet finds it there by identity, at index 1.
    Eval("globalThis.second = new Attribute({ name: 'two', kind: 1 }); 'ok'");
    TRef<TUIAttributeSheet> sheet;
    ASSERT_TRUE(TUIAttribute::IsAttributeObject<TUIAttributeSheet>(
        session.get(), Eval("({ pages: [{ name: 'one', kind: 1 }, second], activePageIndex: second })"), sheet));
    EXPECT_EQ(sheet->GetActivePage(), 1);
    EXPECT_EQ(sheet->StoredAttributes()->Owner(), sheet.get());
    const TRef<TUIAttribute> leaf = New(QStringLiteral("leaf"), TVariant(), dtVarString);
    leaf->Expand(true);
    EXPECT_TRUE(leaf->GetExpanded()) << "no sub-attributes: only the flag";
}

TEST_F(AttributesTest, ContainersButtonsImagesAndCommands) {
    const TRef<TUIAttributePanel> panel = New<TUIAttributePanel>();
    // One recorder listens to four objects in turn, so its codes add up; it is cleared after the
    // panel's part.
    TRecorder recorder;
    recorder.Listen(panel.get());
    panel->SetBorderColor(QStringLiteral("Navy"));
    panel->SetBorderColor(QStringLiteral("Navy"));
    EXPECT_EQ(recorder.Codes, Codes{12}) << "one report for a colour set twice";
    const TRef<TUIAttributeSheet> sheet = New<TUIAttributeSheet>();
    recorder.Listen(sheet.get());
    recorder.Clear();
    sheet->SetActivePage(2);
    EXPECT_EQ(recorder.Codes, Codes{}) << "the active page is never reported";

    const TRef<TUIAttributeButton> button = New<TUIAttributeButton>();
    recorder.Listen(button.get());
    button->SetIcon(QStringLiteral("save"));
    const TRef<TUIAttributeImage> image = New<TUIAttributeImage>();
    recorder.Listen(image.get());
    image->SetImageKind(2);
    image->SetStretch(true);
    // The codes are the button's icon as 23, the image kind as 4 and stretch as 12, which is also
    // what the panel's border colour reported.
    EXPECT_EQ(recorder.Codes, (Codes{23, 4, 12}));

    // A command with a label must have a function, and this is checked while converting, not when
    // the command is run.
    EXPECT_EQ(Raised([&] { Convert("({ name: 'n', commands: [{ label: 'Print' }] })"); }),
              QStringLiteral("AttributeCommand.command property must be a function!"));
    EXPECT_EQ(Raised([&] { Convert("({ name: 'n', commands: { label: 'x' } })"); }), TUIAttributeCommand::SNotAnArray);
    Eval("globalThis.ran = 0; globalThis.asked = 0; 'ok'");
    // Four entries, each with its own rule: an empty label, something that is no object, a command
    // whose `enabled` is a function, and one switched off by a plain false.
    const TRef<TUIAttribute> withCommands = Convert(
        "({ name: 'n', commands: [{ label: '' }, 5, { label: 'Run', enabled: () => { ++asked; return true; },"
        " command() { ran = this.name === undefined ? 1 : 2; } }, { label: 'Off', enabled: false, command() {} }] })");
    const TUIAttributeCommands commands = withCommands->GetCommands();
    // Entries that cannot become a command keep their slot as null, so positions match the script
    // array; code walking the list must expect null.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_TRUE(commands[0]);
    EXPECT_FALSE(commands[0]->Command()) << "an empty label needs no function";
    EXPECT_FALSE(commands[1]) << "a number leaves a nil slot";
    EXPECT_TRUE(commands[2]->IsEnabled(TVariant()));
    EXPECT_TRUE(commands[2]->IsEnabled(TVariant()));
    // The answer of an `enabled` function is not kept: two questions run it twice.
    EXPECT_EQ(Eval("asked").AsInteger(), 2) << "asked each time";
    EXPECT_FALSE(commands[3]->IsEnabled(TVariant()));
    // The function may run only after Execute has returned, so the loop waits up to twenty rounds
    // for `ran` to change. Both 1 and 2 are accepted: the test checks that the command ran, not
    // which `this` it got.
    commands[2]->Execute(TVariant());
    for (int i = 0; i < 20 && Eval("ran").AsInteger() == 0; ++i)
        Eval("'tick'");
    EXPECT_NE(Eval("ran").AsInteger(), 0);
    EXPECT_TRUE(withCommands->HasHandlers());
}

TEST_F(AttributesTest, EventObjectsClearWhatTheySet) {
    // The object stays reachable as `ev`, so script can look at the very object the event writes
    // to, also after the event is gone.
    const TVariant object = Eval("globalThis.ev = { keep: 1 }; ev");
    const TRef<TUIAttribute> a = New(QStringLiteral("a"), TVariant(), dtVarString);
    {
        // The inner block matters: the target is taken off the script object when the event is
        // destroyed at its end, while entries the event did not set, such as `keep`, stay.
        TUIAttributeButtonClickEvent event(object);
        event.Init(3, 4, true, false, false, true, false, false);
        event.Button(QStringLiteral("ellipsis"));
        event.Target(static_cast<IBaseInterface*>(static_cast<IUIAttribute*>(a.get())));
        EXPECT_TRUE(Eval("ev.target instanceof Attribute && ev.x === 3 && ev.ctrl && ev.button === 'ellipsis'").AsBoolean());
        // Handled() reads the flag back from the script object, so what a handler writes there
        // reaches the C++ side.
        Eval("ev.handled = true; 'ok'");
        EXPECT_TRUE(event.Handled());
    }
    EXPECT_TRUE(Eval("ev.target == null && ev.keep === 1").AsBoolean()) << "released: the target goes";
    {
        // No target is set on this event, so its end must not leave a `target` key behind; the key
        // entries remain readable.
        TUIAttributeKeyEvent event(Eval("globalThis.k = {}; k"));
        event.Init(13, QStringLiteral("Enter"), false, false, true);
    }
    EXPECT_TRUE(Eval("k.keyCode === 13 && k.key === 'Enter' && k.shift && !('target' in k)").AsBoolean())
        << "a target never set leaves the object as it is";
}

TEST_F(AttributesTest, FontsAndMargins) {
    TRef<TUIFont> font;
    // A style alone is enough to be a font; the missing name and size are filled with the
    // defaults, Segoe UI and 10.
    ASSERT_TRUE(TUIFont::IsFontObject(session.get(), Eval("({ style: { bold: true } })"), font));
    EXPECT_EQ(font->GetName(), QStringLiteral("Segoe UI")) << "no name: the default";
    EXPECT_EQ(font->GetSize(), 10);
    EXPECT_TRUE(font->GetStyle()->GetBold());

    const TRef<TUIFontStyle> style = MakeRef<TUIFontStyle>(nullptr);
    style->SetItalic(true);
    font->SetStyle(style.get());
    // Changes the style after it was handed over. If the font had kept this very object, its
    // italic flag would now be false.
    style->SetItalic(false);
    EXPECT_TRUE(font->GetStyle()->GetItalic()) << "SetStyle copies";

    TRef<TUIMargins> margins;
    ASSERT_TRUE(TUIMargins::IsMarginsObject(session.get(), Eval("({ top: 5 })"), margins));
    EXPECT_EQ(V2Int(margins->GetTop()), 5);
    // A side that was not given still reads as 0, so IsSideSet is the way to tell it from a side
    // set to 0.
    EXPECT_FALSE(margins->IsSideSet(TUISide::Left));
    EXPECT_EQ(margins->GetLeft().VType(), varInteger) << "an unset side reads as the integer 0";
    EXPECT_EQ(margins->GetLeft().AsInteger(), 0);
    const struct {
        const char* in;
        TVariant out;
    } sides[] = {{"'10px'", QStringLiteral("10px")}, {"10", 10}, {"'2.5ch'", QStringLiteral("2.5ch")}};
    // Value and type are both compared, so that 10 stays an integer and '10px' a text. The number
    // inside a text may have a fraction, as in '2.5ch'.
    for (const auto& c : sides) {
        ASSERT_TRUE(TUIMargins::IsMarginsObject(
            session.get(), Eval(QStringLiteral("({ left: %1 })").arg(QLatin1String(c.in))), margins));
        EXPECT_TRUE(TVarUtils::IsSame(margins->GetLeft(), c.out)) << c.in;
        EXPECT_EQ(margins->GetLeft().VType(), c.out.VType()) << c.in;
    }
    EXPECT_EQ(Raised([&] { TUIMargins::IsMarginsObject(session.get(), Eval("({ left: 'x' })"), margins); }),
              QStringLiteral("Warning: ViewSize value is invalid! Value must be like: 10 or 10px ot 10ch or 10%."));
    EXPECT_EQ(TUIMargins::Empty(), TUIMargins::Empty());
}

TEST_F(AttributesTest, TheConstructorsRefuseWhatDescribesNothing) {
    // The second argument of the constructor is the list of sub-attributes; the C++ side below
    // finds the one entry in it.
    EXPECT_TRUE(Eval("new Attribute({ name: 'a' }, [{ name: 'sub' }]) instanceof Attribute").AsBoolean());
    const TRef<TUIAttribute> withSub(dynamic_cast<TUIAttribute*>(
        UIScript::ObjectOf(Eval("new Attribute({ name: 'a' }, [{ name: 'sub' }])"))));
    ASSERT_TRUE(withSub);
    ASSERT_TRUE(withSub->StoredSubAttributes());
    EXPECT_EQ(withSub->StoredSubAttributes()->Count(), 1);
    // The error is caught in script and its message returned, so a constructor that wrongly
    // succeeds shows up as 'made' in the comparison.
    EXPECT_EQ(V2Str(Eval("try { new Attribute({}); 'made' } catch (e) { e.message }")),
              QStringLiteral("new Attribute(...) cannot be called with these arguments."));
    EXPECT_EQ(V2Str(Eval("try { new Attribute({ name: 'a', kind: 9 }); 'made' } catch (e) { e.message }")),
              QStringLiteral("Attribute's 'kind' property type is invalid."));
    EXPECT_TRUE(Eval("new AttributePanel({ caption: 'c' }) instanceof Attribute").AsBoolean());
    // The braces keep `a` local to this evaluation, and the block's last expression is its result.
    // A script constructor may return another object in place of the new one, which is how `new
    // Attribute(a)` can be `a` itself.
    EXPECT_TRUE(Eval("{ const a = new Attribute({ name: 'a' }); new Attribute(a) === a }").AsBoolean())
        << "an attribute given to the constructor is the construction's result";
}

} // namespace
