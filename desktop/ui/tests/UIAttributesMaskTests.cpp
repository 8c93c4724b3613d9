// The record form's spine: the view tree, the field descriptor, binding records, collections,
// layouts and fields lists, the record events, option inheritance and the options object. A client
// over the recording session with the real engine and bootstrap, CUSTOMER (NAME and CITY for forms,
// RANK not) and ORDERS (a list lookup of CUSTOMER with NAME and CITY, an AMOUNT) with their
// generated modules imported.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskRecordFixture.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/script/Client.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using AttributesMaskTests::AttributesMask;
using AttributesMaskTests::TCountingFieldView;
using AttributesMaskTests::TTestRecordsView;

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

// ----- the field descriptor -----

TEST_F(AttributesMask, FieldDescriptorsReadTheirClassFieldAndDefaultTheNumericEditFormat) {
    // The definition is read from text, so size, scale and edit format reach the descriptors by
    // the same parsing a stored class definition would go through.
    TClassDefinition definition;
    definition.FromString(Definition(
        QStringLiteral("T"), QStringLiteral("T"),
        QStringLiteral("<field0><name>A</name><type>Numeric</type><size>10</size><scale>2</scale></field0>"
                       "<field1><name>B</name><type>Numeric</type><size>10</size><scale>0</scale></field1>"
                       "<field2><name>C</name><type>Numeric</type><size>3</size><scale>2</scale></field2>"
                       "<field3><name>D</name><type>Numeric</type><size>10</size><formatEdit>0.0</formatEdit></field3>"
                       "<field4><name>E</name><type>VarString</type><size>10</size></field4>")));
    // The default format spends the size on digits. Size 10 with scale 2 leaves 8 integer places,
    // seven optional and one forced zero, then two decimals. Size 10 with scale 0 gives ten
    // integer places and keeps the point at the end. Size 3 with scale 2 leaves just the forced
    // zero. A format in the definition wins, as for D, and the text field E gets none.
    const struct {
        const char* Field;
        const char* Format;
    } cases[] = {{"A", "#######0.00"}, {"B", "#########0."}, {"C", "0.00"}, {"D", "0.0"}, {"E", ""}};
    for (const auto& c : cases) {
        auto* field = new TAttributesMask_Field(Form.get(), definition.GetFields()->ByName(QLatin1String(c.Field)));
        EXPECT_EQ(field->FormatEdit(), QLatin1String(c.Format)) << c.Field;
        // Each descriptor joins the form's design field list, which owns it.
        EXPECT_EQ(Form->DesignFieldInfos().Last(), field);
    }
    // The descriptors were built on fields of the local definition, so the form's list is emptied
    // while that definition still exists.
    Form->DesignFieldInfos().Clear();
}

// One descriptor is asked again and again while the class field behind it is changed. The answers
// change with it, so the descriptor reads level, type and class at each call and keeps no copy
// from its construction.
TEST_F(AttributesMask, OnlyALevelZeroValueLookupIsALookupAndTypesCompareExactly) {
    TClassField* lookup = Orders->GetNormalizedFields()->ByName(QStringLiteral("CUSTOMER"));
    // The form's list holds the descriptor too. This extra reference keeps it usable for the
    // comparisons at the end, whatever happens to that list.
    const TRef<TAttributesMask_Field> field(new TAttributesMask_Field(Form.get(), lookup));
    EXPECT_TRUE(field->IsLookup());
    EXPECT_TRUE(field->IsListLookup());
    EXPECT_TRUE(field->IsReferenceLookup());
    EXPECT_EQ(field->LookupKeyField(), QStringLiteral("ID"));
    // Two display fields: shown as one text.
    EXPECT_EQ(field->DataType(), dtVarString);
    EXPECT_EQ(field->LookupInfo(), nullptr) << "no data record bound";
    EXPECT_EQ(field->LookupClassLabel(), QString());

    struct TCase {
        const char* Name;
        int32_t Level;
        const char* Type;
        const char* Class;
        bool Lookup, List, DataLink, ReadOnly;
    };
    // The level decides IsLookup and, in these rows, IsReadOnly; the type and class texts are
    // compared with their case. So 'List' at level 0 is still a lookup but not a list lookup, and
    // 'sys$data' is no data link, while 'SYS$DATA' is one even at level 1, where IsLookup is
    // false.
    const TCase cases[] = {
        {"level 0 list", 0, "list", "CUSTOMER", true, true, false, false},
        {"level 1 list", 1, "list", "CUSTOMER", false, false, false, true},
        {"type List", 0, "List", "CUSTOMER", true, false, false, false},
        {"data link", 1, "search", "SYS$DATA", false, false, true, true},
        {"data link in lower case", 0, "search", "sys$data", true, false, false, false},
    };
    for (const TCase& c : cases) {
        lookup->SetLevel(c.Level);
        lookup->GetLookUp()->SetType(QLatin1String(c.Type));
        lookup->GetLookUp()->SetDataClass(QLatin1String(c.Class));
        EXPECT_EQ(field->IsLookup(), c.Lookup) << c.Name;
        EXPECT_EQ(field->IsListLookup(), c.List) << c.Name;
        EXPECT_EQ(field->IsDataLinkLookup(), c.DataLink) << c.Name;
        EXPECT_EQ(field->IsReadOnly(), c.ReadOnly) << c.Name;
    }
    lookup->SetLevel(-1);
    // Equal by the class field's name, case-sensitively.
    TClassDefinition other;
    other.FromString(Definition(QStringLiteral("U"), QStringLiteral("U"),
                                QStringLiteral("<field0><name>CUSTOMER</name><type>Int</type></field0>"
                                               "<field1><name>customer</name><type>Int</type></field1>")));
    TAttributesMask second(nullptr);
    const TRef<TAttributesMask_Field> same(new TAttributesMask_Field(&second, other.GetFields()->Get(0)));
    const TRef<TAttributesMask_Field> lower(new TAttributesMask_Field(&second, other.GetFields()->Get(1)));
    // The two descriptors belong to different forms and different classes, and one field is a
    // lookup while the other is an Int. They are still equal, because the name alone is compared.
    EXPECT_TRUE(field->Equals(same.get()));
    EXPECT_FALSE(field->Equals(lower.get()));
    EXPECT_FALSE(field->Equals(nullptr));
    // A descriptor joins the list of the form it was made for, so there are two lists to empty
    // here.
    second.DesignFieldInfos().Clear();
    Form->DesignFieldInfos().Clear();
}

// ----- the view tree -----

TEST_F(AttributesMask, ALayoutAttributeJoinsItsParentsListOnceAndLevelsFollowTheTree) {
    const TRef<TUIAttributePanel> panelLayout = MakeRef<TUIAttributePanel>();
    const TRef<TUIAttribute> name = Attribute(QStringLiteral("NAME"));
    // The third argument chooses the place in the parent: false puts the new view among the
    // parent's views, true among its sub-views. The last two arguments are the layout attribute
    // and the data attribute; a field view takes a field descriptor ahead of them.
    auto* panel = new TAttributesMask_PanelView(Form.get(), Root(), false, panelLayout.get(), nullptr);
    auto* first = new TAttributesMask_FieldView(Form.get(), panel, false, nullptr, name.get(), nullptr);
    auto* second = new TAttributesMask_FieldView(Form.get(), panel, true, nullptr, name.get(), nullptr);
    ASSERT_TRUE(panelLayout->GetAttributes());
    EXPECT_EQ(panelLayout->GetAttributes()->Count(), 1) << "made for the first view";
    // The same attribute object now stands in both lists of the panel's layout, once in each: as
    // an attribute for the view and as a sub-attribute for the sub-view.
    EXPECT_EQ(panelLayout->GetSubAttributes()->Count(), 1);
    (void)new TAttributesMask_FieldView(Form.get(), panel, false, nullptr, name.get(), nullptr);
    EXPECT_EQ(panelLayout->GetAttributes()->Count(), 1) << "never appended twice";
    EXPECT_EQ(Root()->GetView(0), panel);
    EXPECT_EQ(Root()->Layout()->GetAttributes()->Get(0).get(), static_cast<IAttribute*>(panelLayout.get()));
    EXPECT_EQ(panel->Level(), 1);
    EXPECT_EQ(first->Level(), 2);
    EXPECT_TRUE(Root()->IsChildView(first, false));
    EXPECT_FALSE(Root()->IsChildView(first, true));
    EXPECT_FALSE(Root()->IsChildView(second, false)) << "a sub-view";
    // Exists looks further than IsChildView does: it finds a sub-view that belongs to a nested
    // panel.
    EXPECT_TRUE(Root()->Exists(second));
    EXPECT_EQ(second->GetNextSibling(), nullptr);
    // Another view made from the same attribute follows this one in the panel, so the null is not
    // a sign of being last. It comes from the view being in the views list.
    EXPECT_EQ(first->GetNextSibling(), nullptr) << "an entry of the views list";
    EXPECT_EQ(first->ParentPanel(), panel);
    EXPECT_EQ(panel->ParentPanel(), Root()) << "the root counts as a panel";
    // The cast is checked: on a view of another kind it raises rather than giving null, so the
    // kind has to be known before the call.
    EXPECT_THROW(first->AsPanelView(), EInvalidCast);
    // Moved into another list: the level stays.
    const TRef<TAttributesMask_BaseView> keep(first);
    // For a moment neither list has the view; the reference in keep carries it from one parent to
    // the other. AddView then sets the new parent but leaves the level of 2 as it was, although a
    // view made directly under the root would get 1.
    panel->RemoveView(first);
    Root()->AddView(first);
    EXPECT_EQ(first->Parent(), Root());
    EXPECT_EQ(first->Level(), 2);
}

// Two ways of naming a row are compared on the same tree. Looking a row up needs the exact
// spelling, so 'Name' finds nothing, while refreshing by 'name' reaches the row NAME.
TEST_F(AttributesMask, FindIsExactWhileRefreshingByNameIgnoresCaseAndReachesComputedRows) {
    const TRef<TUIAttribute> upper = Attribute(QStringLiteral("NAME"));
    const TRef<TUIAttribute> other = Attribute(QStringLiteral("CITY"));
    const TRef<TUIAttribute> computed = Attribute(QStringLiteral("TOTAL"));
    computed->SetValueGetter(TUIScriptFunction(Eval("(function () { return 1; })")));
    // The counting view of the fixture tallies its refreshes, which shows which rows a refresh
    // reached and how often. The tallies are running totals and are not reset between the steps.
    auto* named = new TCountingFieldView(Form.get(), Root(), false, nullptr, upper.get(), nullptr);
    auto* city = new TCountingFieldView(Form.get(), Root(), false, nullptr, other.get(), nullptr);
    auto* total = new TCountingFieldView(Form.get(), Root(), false, nullptr, computed.get(), nullptr);
    EXPECT_EQ(Root()->Find(QStringLiteral("Name")), nullptr);
    EXPECT_EQ(Root()->Find(QStringLiteral("NAME")), named);
    EXPECT_EQ(Root()->Find(static_cast<IUIAttribute*>(other.get())), city);
    Form->RefreshData(QStringLiteral("name"), true);
    EXPECT_EQ(named->Refreshes, 1);
    EXPECT_EQ(city->Refreshes, 0);
    EXPECT_EQ(total->Refreshes, 1) << "a computed value may read any field";
    // A value change refreshes the rows of that attribute and marks the form modified.
    upper->SetValue(QStringLiteral("x"));
    // Nobody calls the form for this one. Setting the value on the attribute is enough for the row
    // to be refreshed, and exactly once: the total goes from 1 to 2.
    EXPECT_EQ(named->Refreshes, 2);
    EXPECT_TRUE(Form->GetModified());
}

TEST_F(AttributesMask, ExpandingClimbsToACollapsedParentAndSubListsRebuildOnlyExpandedViews) {
    const TRef<TUIAttribute> outer = Attribute(QStringLiteral("OUTER"));
    const TRef<TUIAttribute> inner = Attribute(QStringLiteral("INNER"));
    const TRef<TUIAttribute> leaf = Attribute(QStringLiteral("LEAF"));
    // Three levels are nested, OUTER holding INNER holding LEAF, and they are put together before
    // the layout is set. Setting the layout makes a view for OUTER alone; each deeper level waits
    // until the one above it is expanded.
    outer->SetSubAttributes(List({inner.get()}).get());
    inner->SetSubAttributes(List({leaf.get()}).get());
    Form->SetLayout(Variant(List({outer.get()}).get()));
    TAttributesMask_BaseView* outerView = Root()->GetView(0);
    EXPECT_FALSE(outerView->GetExpanded());
    EXPECT_EQ(outerView->SubViewCount(), 0) << "sub-views are built on expansion";
    outerView->SetExpanded(true);
    ASSERT_EQ(outerView->SubViewCount(), 1);
    TAttributesMask_BaseView* innerView = outerView->GetSubView(0);
    EXPECT_TRUE(outer->GetExpanded()) << "written back to the attribute";
    // Collapse the outer row, keeping the inner one alive, then expand the inner: the outer follows.
    const TRef<TAttributesMask_BaseView> keep(innerView);
    outerView->SetExpanded(false);
    // The inner row is expanded while its parent is collapsed. An expanded row inside a collapsed
    // one would not be seen, so the call climbs to the parent and expands it as well.
    innerView->SetExpanded(true);
    EXPECT_TRUE(innerView->GetExpanded());
    EXPECT_TRUE(outerView->ExpandedFlag()) << "the parent was expanded too";
    // A path goes from the root down with a dot between the levels. That LEAF is found shows that
    // the row two levels below OUTER can be reached after the climb.
    EXPECT_EQ(Form->Root()->FindPath(QStringLiteral("OUTER.INNER.LEAF"))->FieldName(), QStringLiteral("LEAF"));

    // A new sub-attribute list: a collapsed row stays collapsed, an expanded row rebuilds.
    TAttributesMask_BaseView* current = Root()->GetView(0);
    const TRef<TUIAttribute> fresh = Attribute(QStringLiteral("FRESH"));
    current->SetExpanded(false);
    outer->SetSubAttributes(List({fresh.get()}).get());
    EXPECT_FALSE(current->ExpandedFlag());
    // The old and the new list both have one entry, so the count says that the collapsed row
    // dropped nothing and not which attribute it shows. The name is tested further down, on the
    // expanded row.
    EXPECT_EQ(current->SubViewCount(), 1) << "plain sub-views stay until the next expansion";
    current->SetExpanded(true);
    const TRef<TUIAttribute> fresher = Attribute(QStringLiteral("FRESHER"));
    outer->SetSubAttributes(List({fresher.get()}).get());
    ASSERT_EQ(current->SubViewCount(), 1);
    // The row was expanded when this list arrived, so the sub-view for the new attribute is there
    // at once, without collapsing and expanding again.
    EXPECT_EQ(current->GetSubView(0)->AsFieldView()->FieldName(), QStringLiteral("FRESHER"));
}

TEST_F(AttributesMask, ADeletedAttributeTakesItsViewAlongExceptInTheDesigner) {
    for (bool designer : {false, true}) {
        // Each round starts from an empty form. The unbinding comes ahead of the layout because
        // the form refuses a layout while a source is bound.
        Form->SetRecord(TVariant());
        Form->SetLayout(TVariant());
        Form->SetIsDesigner(designer);
        const TRef<TUIAttribute> name = Attribute(QStringLiteral("NAME"));
        const TRef<TUIAttributes> layout = List({name.get(), Attribute(QStringLiteral("CITY")).get()});
        Form->SetLayout(Variant(layout.get()));
        ASSERT_EQ(Root()->ViewCount(), 2);
        // Setting up the layout must not count, so the flag is cleared here and what it says below
        // comes from the deletion alone.
        Form->SetModified(false);
        layout->Delete(static_cast<IAttribute*>(name.get()));
        EXPECT_EQ(Root()->ViewCount(), designer ? 2 : 1) << "designer " << designer;
        // The two results go together. Outside the designer the view disappears with its attribute
        // and the form stays unmodified; in the designer the view is kept and the form counts as
        // modified.
        EXPECT_EQ(Form->GetModified(), designer) << "designer " << designer;
    }
}

TEST_F(AttributesMask, ACommandInBothAttributesGivesOneButton) {
    const TRef<IUIAttributeCommand> shared(new TUIAttributeCommand());
    const TRef<IUIAttributeCommand> own(new TUIAttributeCommand());
    const TRef<TUIAttribute> layout = Attribute(QStringLiteral("NAME"));
    const TRef<TUIAttribute> data = Attribute(QStringLiteral("NAME"));
    layout->SetCommands({shared});
    // The data attribute repeats the shared command and adds an empty entry. Merged behind the
    // layout's list this gives two command buttons, shared and then own: the repeat is recognised
    // as the same object, as the two commands are otherwise made alike, and the null gets no
    // button. With the five built-in ones the row has 7.
    data->SetCommands({shared, own, nullptr});
    const TRef<TAttributesMask_BaseView> view(new TAttributesMask_FieldView(Form.get(), nullptr, false, nullptr,
                                                                             layout.get(), data.get()));
    // After the five lookup buttons of every field row.
    ASSERT_EQ(view->Buttons().size(), 7u);
    EXPECT_EQ(view->Buttons()[5]->Command(), shared.get());
    EXPECT_EQ(view->Buttons()[6]->Command(), own.get());
    EXPECT_EQ(view->Level(), 0) << "made without parent";
}

// ----- properties and options -----

TEST_F(AttributesMask, OptionsComeFromOwnPropertiesThenOptionsObjectsThenParentsThenTheForm) {
    struct TCase {
        const char* Name;
        const char* DataOptions;
        const char* LayoutOptions;
        const char* ParentOptions;
        std::function<QString(TAttributesMask_BaseView*)> Read;
        const char* Expected;
    };
    // Each reader turns its option into text, so that one table can hold switches, numbers, texts
    // and the width, which is a variant. A switch reads as 1 or 0.
    const auto labels = [](TAttributesMask_BaseView* AView) { return QString::number(AView->Option_ShowLabels()); };
    const auto alignment = [](TAttributesMask_BaseView* AView) { return QString::number(AView->Option_LabelAlignment()); };
    const auto suffix = [](TAttributesMask_BaseView* AView) { return AView->Option_LabelSuffix(); };
    const auto width = [](TAttributesMask_BaseView* AView) { return V2Str(AView->Option_LabelMaxWidth()); };
    // A value of a type the option does not take counts as absent and is not converted. With
    // labels: 0 in the data options the search goes on to the parent's false and reads 0; without
    // a parent option it goes on to the form's true and reads 1. The alignment '2' is passed over
    // in the same way and leaves the form's 0. The text 'false', however, is accepted as a switch.
    const TCase cases[] = {
        {"defaults: labels", nullptr, nullptr, nullptr, labels, "1"},
        {"text false hides", "({labels: 'false'})", nullptr, nullptr, labels, "0"},
        {"a number is skipped", "({labels: 0})", nullptr, "({labels: false})", labels, "0"},
        {"a number is skipped for the form", "({labels: 0})", nullptr, nullptr, labels, "1"},
        {"an integer alignment", "({labelsAlignment: 2})", nullptr, nullptr, alignment, "2"},
        {"a text alignment is skipped", "({labelsAlignment: '2'})", nullptr, nullptr, alignment, "0"},
        {"data over layout", "({labelsSuffix: '='})", "({labelsSuffix: '-'})", nullptr, suffix, "="},
        {"layout over parent", nullptr, "({labelsSuffix: '-'})", "({labelsSuffix: '+'})", suffix, "-"},
        {"parent", nullptr, nullptr, "({labelsSuffix: '+'})", suffix, "+"},
        {"default suffix", nullptr, nullptr, nullptr, suffix, ":"},
        {"default width", nullptr, nullptr, nullptr, width, "Auto"},
    };
    for (const TCase& c : cases) {
        const TRef<TUIAttributePanel> parentLayout = MakeRef<TUIAttributePanel>();
        const TRef<TUIAttribute> layout = Attribute(QStringLiteral("L")), data = Attribute(QStringLiteral("D"));
        if (c.ParentOptions) parentLayout->SetOptions(Eval(c.ParentOptions));
        if (c.LayoutOptions) layout->SetOptions(Eval(c.LayoutOptions));
        if (c.DataOptions) data->SetOptions(Eval(c.DataOptions));
        // The panel is made without a parent, so the search runs from the row to the panel and
        // then to the form, and no option of the root view can mix in.
        const TRef<TAttributesMask_BaseView> parent(
            new TAttributesMask_PanelView(Form.get(), nullptr, false, parentLayout.get(), nullptr));
        auto* view = new TAttributesMask_FieldView(Form.get(), parent.get(), false, nullptr, layout.get(), data.get());
        EXPECT_EQ(c.Read(view), QLatin1String(c.Expected)) << c.Name;
    }
    // An own property of the attribute comes before any options object; defaults of the rest.
    const TRef<TUIAttribute> data = Attribute(QStringLiteral("D"));
    data->SetLabelSuffix(QStringLiteral("!"));
    data->SetOptions(Eval("({labelsSuffix: '='})"));
    const TRef<TAttributesMask_BaseView> view(new TAttributesMask_FieldView(Form.get(), nullptr, false, nullptr, nullptr, data.get()));
    EXPECT_EQ(view->Option_LabelSuffix(), QStringLiteral("!"));
    // The qualified call goes past the field view's override and reads the inherited option, here
    // the form's asterisk. The ordinary call below lands in the override, which answers empty for
    // a row without a mandatory field.
    EXPECT_EQ(view->TAttributesMask_BaseView::Option_LabelRequiredText(), QStringLiteral("*"));
    EXPECT_EQ(view->Option_LabelRequiredText(), QString()) << "a row of no mandatory field shows no required mark";
    EXPECT_EQ(view->Option_LabelOptionalText(), QString());
    EXPECT_EQ(view->Option_ValueAlignment(), -1);
    EXPECT_TRUE(view->Option_Hints());
    EXPECT_FALSE(view->Option_GridLines());
    EXPECT_TRUE(V2Bool(view->Option_ShowLookupButtons(), false));
    // The form option is read at every call: nothing is cached.
    Form->Options().SetLabelSuffix(QStringLiteral(">"));
    // Both sources on the attribute have to go before the form is asked, since its own property
    // beats its options object and either of them beats the form. An empty variant means not set,
    // so the search passes on.
    data->SetLabelSuffix(TVariant());
    data->SetOptions(TVariant());
    EXPECT_EQ(view->Option_LabelSuffix(), QStringLiteral(">"));
}

// The two flags are combined by different rules, and the table runs through the four combinations
// of layout and data for both of them at once.
TEST_F(AttributesMask, DataVisibilityOverridesTheLayoutBothWaysWhileEitherDisabledDisables) {
    struct TCase {
        bool LayoutFlag, DataFlag, Visible, Enabled;
    };
    // Visibility equals the data flag in all four rows, whatever the layout says, while enabled is
    // true just when both flags are. The second row sets them apart: layout false with data true
    // gives a row that is visible but disabled.
    const TCase cases[] = {
        {true, false, false, false}, {false, true, true, false}, {true, true, true, true}, {false, false, false, false}};
    for (const TCase& c : cases) {
        const TRef<TUIAttribute> layout = Attribute(QStringLiteral("L")), data = Attribute(QStringLiteral("D"));
        layout->SetVisible(c.LayoutFlag);
        layout->SetEnabled(c.LayoutFlag);
        data->SetVisible(c.DataFlag);
        data->SetEnabled(c.DataFlag);
        const TRef<TAttributesMask_BaseView> view(
            new TAttributesMask_FieldView(Form.get(), nullptr, false, nullptr, layout.get(), data.get()));
        EXPECT_EQ(view->GetVisible(), c.Visible) << c.LayoutFlag << c.DataFlag;
        EXPECT_EQ(view->GetEnabled(), c.Enabled) << c.LayoutFlag << c.DataFlag;
        // The designer shows every view and never asks a getter.
        Form->SetIsDesigner(true);
        EXPECT_TRUE(view->GetVisible());
        Form->SetIsDesigner(false);
    }
    // A getter decides with the record as its receiver.
    const TRef<TUIAttribute> data = Attribute(QStringLiteral("D"));
    // The getter tests its own call: it answers true just when the record arrives both as the
    // argument and as this, and its name is 'shown'. With a wrong receiver the row would be hidden
    // and the first check would fail.
    data->SetVisibleGetter(TUIScriptFunction(Eval("(function (r) { return r === this && r.name === 'shown'; })")));
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("shown"));
    Form->SetRecord(record.get());
    const TRef<TAttributesMask_BaseView> view(new TAttributesMask_FieldView(Form.get(), nullptr, false, nullptr, nullptr, data.get()));
    EXPECT_TRUE(view->GetVisible());
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("other"));
    EXPECT_FALSE(view->GetVisible()) << "read anew";
    // The form belongs to the fixture and outlives the locals of the test, so the record is
    // unbound here rather than destroyed while it is shown.
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, ColoursInheritTheTransparentBackgroundAndTheRootTakesTheFormsColour) {
    const TRef<TUIAttributePanel> panelLayout = MakeRef<TUIAttributePanel>();
    panelLayout->SetBackground(QStringLiteral("#FF0000"));
    auto* panel = new TAttributesMask_PanelView(Form.get(), Root(), false, panelLayout.get(), nullptr);
    const TRef<TUIAttribute> plain = Attribute(QStringLiteral("P"));
    auto* row = new TAttributesMask_FieldView(Form.get(), panel, false, nullptr, plain.get(), nullptr);
    // The second argument is the answer for a text that cannot be read. The check that follows
    // would fail on a 0, so the later comparisons cannot pass on two unreadable colours.
    const TColor red = StringToColor(QStringLiteral("#FF0000"), 0);
    // The text is written red, green, blue, but the number keeps red in the low byte, so #FF0000
    // becomes 0x0000FF. Green is in the middle in both orders, which is why #00FF00 reads 0x00FF00
    // further down.
    ASSERT_EQ(red, 0x0000FFu) << "red in the low byte";
    // The row has no background of its own and counts as transparent, so it takes the colour of
    // the panel around it.
    EXPECT_EQ(row->EffectiveBgColor(), red);
    plain->SetBackground(QStringLiteral("not a colour"));
    EXPECT_EQ(row->EffectiveBgColor(), red) << "unreadable: own colour, transparent";
    plain->SetBackground(QStringLiteral("#00FF00"));
    EXPECT_EQ(row->EffectiveBgColor(), 0x00FF00u);
    Form->SetColor(0x123456);
    // The root's layout gets a background to show that it loses: the root answers with the form's
    // 0x123456 and not with this blue.
    Root()->Layout()->SetBackground(QStringLiteral("#0000FF"));
    EXPECT_EQ(Root()->EffectiveBgColor(), Form->Color());
    EXPECT_EQ(Root()->GetDefaultBgColor(), TStyleColors::WindowText);
}

TEST_F(AttributesMask, TheOptionsObjectKeepsItsPairsAndAssignLeavesEnterNavigation) {
    TAttributesMaskOptions& options = Form->Options();
    EXPECT_EQ(options.LabelSuffix(), QStringLiteral(":"));
    EXPECT_EQ(options.LabelRequiredText(), QStringLiteral("*"));
    EXPECT_EQ(options.LabelOptionalText(), QString());
    EXPECT_EQ(options.ValueAlignment(), -1);
    // The width is brought to one spelling on the way in: the text AUTO reads back as Auto, and
    // null becomes Auto too. A number such as 150 is kept.
    const struct {
        TVariant Width;
        const char* Read;
    } widths[] = {{TVariant(QStringLiteral("AUTO")), "Auto"}, {TVariant(150), "150"}, {TVariant(QString()), ""},
                  {TVariant::Null(), "Auto"}};
    for (const auto& w : widths) {
        options.SetLabelMaxWidth(w.Width);
        EXPECT_EQ(V2Str(options.GetLabelMaxWidth()), QLatin1String(w.Read));
    }
    // Grid lines and underlined editors exclude each other. Turning one on turns the other off, so
    // the later call wins. The rule works in one direction: turning grid lines off again does not
    // bring the underline back.
    options.SetGridLines(true);
    options.SetEditorUnderlined(true);
    EXPECT_FALSE(options.GridLines());
    options.SetGridLines(true);
    EXPECT_FALSE(options.EditorUnderlined());
    options.SetGridLines(false);
    EXPECT_FALSE(options.EditorUnderlined()) << "off leaves the other alone";

    TAttributesMask other;
    other.Options().SetFocusNextRowOnEnter(true);
    TAttributesMaskOptions source(nullptr);
    source.SetLabelSuffix(QStringLiteral("="));
    // The form's Enter flag is on while the source was never given one. After SetOptions the
    // suffix has come over from the source and the flag is still on, so this option is left out of
    // the copy and callers who want to change it must set it themselves.
    Form->Options().SetFocusNextRowOnEnter(true);
    Form->SetOptions(source);
    EXPECT_EQ(Form->Options().LabelSuffix(), QStringLiteral("="));
    EXPECT_TRUE(Form->Options().FocusNextRowOnEnter());
}

TEST_F(AttributesMask, TabNavigationKeepsTabInTheForm) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The form and the line edit are created without a parent. Adding them to the window's layout
    // makes the window their parent, so they are deleted with it at the end of the test.
    auto* form = new TAttributesMask();
    auto* next = new QLineEdit();
    layout->addWidget(form);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the test waits for that
    // before it moves the focus or sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Tab stays in the form while a next view follows the focused one.
    form->SetAttributes(AttributesMaskTests::List({AttributesMaskTests::Field(QStringLiteral("A")).get(),
                                                   AttributesMaskTests::Field(QStringLiteral("B")).get()})
                            .get());
    for (bool navigation : {true, false}) {
        form->Options().SetTabNavigation(navigation);
        form->setFocus();
        form->SetFocusedView(form->Root()->GetView(0));
        // The key goes to the widget that holds the focus and not to the form by name, since a
        // child of the form, such as an open editor, may have it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The focus was on the first of two rows, so there is a next row to go to. With navigation
        // on, the key is used for that and the focus stays in the form; with it off, the key moves
        // the focus out.
        EXPECT_EQ(form->HasFocus(), navigation) << navigation;
    }
}

// ----- binding records -----

TEST_F(AttributesMask, ARecordWithoutLayoutShowsItsTopFieldsForFormsAndKeepsViewsForItsClass) {
    LogIn(true);
    const TRef<TDataRecord> first = Record(Customer.get());
    Form->SetRecord(first.get());
    // RANK and the system fields are not for forms: their rows are there, hidden.
    EXPECT_EQ(RowNames(), (QStringList{"NAME", "CITY"}));
    ASSERT_NE(Root()->Find(QStringLiteral("RANK")), nullptr);
    EXPECT_FALSE(Root()->Find(QStringLiteral("RANK"))->GetVisible());
    // This count takes in the hidden rows, while RowNames lists the visible ones. That is why the
    // names are two at first and come to this number once every field is shown.
    const int32_t topFields = Root()->ViewCount();
    EXPECT_EQ(Form->Root()->Layout()->GetAttributes()->Count(), topFields);
    EXPECT_EQ(Row(0)->Field()->Name(), QStringLiteral("NAME")) << "tied to the class field";
    EXPECT_TRUE(first->IsStrong()) << "the twin lives while shown";
    EXPECT_EQ(Form->GetFocusedView(), Row(0));
    EXPECT_EQ(Form->FocusedInfo.HitTest, htFieldValue);

    // Another record of the class: the same view objects and the focus on the same path.
    Form->FocusView(Row(1), htFieldValue, true);
    // The pointer is kept to compare objects and not names: finding the same address in the row
    // after the switch proves that the view was reused, where a rebuilt row would have the same
    // name too.
    TAttributesMask_BaseView* city = Row(1);
    const TRef<TDataRecord> second = Record(Customer.get());
    Form->SetRecord(second.get());
    EXPECT_EQ(Row(1), city);
    EXPECT_EQ(Form->GetFocusedView(), city);
    // The strong hold goes with the display: it is given up on the first record and taken on the
    // second in the same call.
    EXPECT_FALSE(first->IsStrong());
    EXPECT_TRUE(second->IsStrong());

    // Another class rebuilds; the path "City" is not there, so the first focusable row takes it.
    const TRef<TDataRecord> order = Record(Orders.get());
    Form->SetRecord(order.get());
    EXPECT_EQ(RowNames(), (QStringList{"CUSTOMER", "AMOUNT"}));
    EXPECT_EQ(Root()->Find(QStringLiteral("CUSTOMER_NAME")), nullptr) << "no rows for fields of level 1";
    EXPECT_EQ(Form->GetFocusedView(), Row(0));

    // Every top field with ShowAllFields, at once for the record shown.
    Form->SetShowAllFields(true);
    EXPECT_EQ(RowNames().size(), Root()->ViewCount());
    // The switch belongs to the form and outlasts the change of class. RANK, hidden when the form
    // showed this class before, is now visible, and the visible rows equal the full count taken at
    // the start.
    Form->SetRecord(second.get());
    EXPECT_EQ(RowNames().mid(0, 3), (QStringList{"NAME", "CITY", "RANK"}));
    EXPECT_EQ(RowNames().size(), topFields);
    // Binding has to leave neither the lock nor the loading state behind, however often records
    // and classes were changed before.
    EXPECT_EQ(Form->Locked(), false);
    EXPECT_FALSE(Form->GetLoading());
}

TEST_F(AttributesMask, AStoredRecordWithoutTheWriteRightIsReadOnlyAndANewOneIsEditable) {
    // The right to write matters for a stored record: without it the form refuses changes. A new
    // record can be edited without it, and an administrator may change a stored one.
    const struct {
        bool Administrator, New, CanChange;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const auto& c : cases) {
        LogIn(c.Administrator);
        // The second argument asks the fixture for a new record instead of a stored one. Login
        // comes before it, so the record and the form meet the user of this round.
        const TRef<TDataRecord> record = Record(Customer.get(), c.New);
        Form->SetRecord(record.get());
        EXPECT_EQ(Form->CanChangeDataRecord(), c.CanChange) << c.Administrator << c.New;
        // The row follows the form: its read-only answer is the opposite of what the form says
        // about the record.
        EXPECT_EQ(Row(0)->ReadOnly(), !c.CanChange) << c.Administrator << c.New;
    }
    Form->SetRecord(TVariant());
}

// Layout, fields list and source depend on the order in which they are set. A layout comes first
// and a source after it; the other way round is refused, and a layout that is accepted replaces
// the fields list.
TEST_F(AttributesMask, ALayoutIsRefusedWhileSomethingIsBoundAndACollectionAfterItKeepsTheViews) {
    const TRef<TDataRecord> record = Record(Customer.get());
    // The list is real script. Customer is the class from the generated module imported into the
    // session, and its member name gives the class field.
    Form->SetFields(Eval("[Customer.name]"));
    Form->SetSource(Variant(record.get()));
    TAttributesMask_BaseView* shown = Row(0);
    const TRef<TUIAttributes> layout = List({Attribute(QStringLiteral("A")).get(), Attribute(QStringLiteral("B")).get()});
    // Thrown runs the call and returns the message of what it raised, so the text is compared
    // character by character, with its punctuation.
    EXPECT_EQ(Thrown([&] { Form->SetLayout(Variant(layout.get())); }),
              QStringLiteral("AttributeView.layout property cannot be set after AttributeView.source property is set. "
                             "Please, set AttributeView.source to undefined first.!"));
    EXPECT_EQ(Row(0), shown) << "nothing changed";
    // The refusal comes before anything is stored: the layout is not remembered for later, and the
    // row shown is the same object as before.
    EXPECT_TRUE(Form->LayoutSource().IsEmpty());

    Form->SetSource(TVariant());
    Form->SetLayout(Variant(layout.get()));
    EXPECT_TRUE(Form->FieldsSource().IsEmpty()) << "the fields list goes";
    // Accepting a layout has two side effects that callers must expect: the fields list is emptied
    // and showing all fields is switched on.
    EXPECT_TRUE(Form->ShowAllFields());
    ASSERT_EQ(RowNames(), (QStringList{"A", "B"}));
    TAttributesMask_BaseView* a = Row(0);
    Form->SetSource(Variant(List({Attribute(QStringLiteral("A")).get()}).get()));
    EXPECT_EQ(Row(0), a) << "matched, not rebuilt";
    // The collection holds A alone, yet the row of B stays. A source bound after a layout supplies
    // the rows the layout has and does not decide how many there are.
    EXPECT_EQ(Root()->ViewCount(), 2);
}

TEST_F(AttributesMask, AFieldsListMakesSubRowsOfLookupFieldsAndRefusesOtherElements) {
    const TRef<TDataRecord> record = Record(Orders.get());
    // The second element is reached through the first, so it makes no row at the top. It becomes a
    // sub-attribute of the CUSTOMER row, with the field's full name CUSTOMER_NAME and a label made
    // of both steps, Customer/Name.
    Form->SetFields(Eval("[Orders.customer, Orders.customer.name, Orders.amount]"));
    Form->SetRecord(record.get());
    ASSERT_EQ(RowNames(), (QStringList{"CUSTOMER", "AMOUNT"}));
    const TRef<IUIAttributes> sub = Row(0)->Layout()->GetSubAttributes();
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->Count(), 1);
    EXPECT_EQ(sub->Get(0)->GetName(), QStringLiteral("CUSTOMER_NAME"));
    EXPECT_EQ(sub->Get(0)->GetLabel(), QStringLiteral("Customer/Name"));
    Row(0)->SetExpanded(true);
    ASSERT_EQ(Row(0)->SubViewCount(), 1);
    // The path puts a dot between the label of the parent row, Customer, and that of the sub-row,
    // which already reads Customer/Name. Hence the word comes twice.
    EXPECT_EQ(Row(0)->GetSubView(0)->AsFieldView()->Path(), QStringLiteral("Customer.Customer/Name"));

    // A number at position 2: the record stays bound, the rows stay, the lock is free.
    TAttributesMask_BaseView* shown = Row(0);
    // Positions count from 0: the 7 is the third element, and the message says 2. The two fields
    // before it are valid by themselves, but nothing of the new list is taken over.
    EXPECT_EQ(Thrown([&] { Form->SetFields(Eval("[Orders.customer, Orders.amount, 7]")); }),
              QStringLiteral("AttributeView.Fields contains element that is not a data class field at position 2!"));
    EXPECT_EQ(Form->Record(), record.get());
    EXPECT_TRUE(record->IsStrong());
    EXPECT_EQ(Row(0), shown);
    // The list is refused by raising an error, so the lock and the loading state have to be given
    // back on the failing way out as well, or the form would stay locked after one bad element.
    EXPECT_FALSE(Form->Locked());
    EXPECT_FALSE(Form->GetLoading());
}

TEST_F(AttributesMask, TheFieldChooserRemovesExactlyTheOldLookupsSubRowsWithTheirLayouts) {
    const TRef<TDataRecord> record = Record(Orders.get());
    Form->SetFields(Eval("[Orders.customer, Orders.customer.name, Orders.customer.city, Orders.amount]"));
    Form->SetRecord(record.get());
    ASSERT_EQ(RowNames(), (QStringList{"CUSTOMER", "AMOUNT"}));
    TAttributesMask_FieldView* row = Row(0);
    // A sub-row of the form's own beside the lookup's.
    const TRef<IUIAttributes> subs = row->Layout()->GetSubAttributes();
    ASSERT_TRUE(subs);
    // NOTE is added straight to the layout's list and belongs to no lookup, which makes it the one
    // sub-row that must survive the change of field below.
    subs->Add(static_cast<IAttribute*>(Attribute(QStringLiteral("NOTE"), QStringLiteral("Note")).get()));
    // The sub-rows are built anew on expansion, outside the designer.
    row->SetExpanded(false);
    row->SetExpanded(true);
    // The designer is switched on after the sub-rows have been built, which happens outside it.
    // The double-click further down then brings up the field chooser.
    Form->SetIsDesigner(true);
    const auto subNames = [&] {
        QStringList names;
        for (int32_t i = 0; i < row->SubViewCount(); ++i) names << row->GetSubView(i)->AsFieldView()->FieldName();
        return names;
    };
    const auto layoutNames = [&] {
        QStringList names;
        const TRef<IUIAttributes> now = row->Layout()->GetSubAttributes();
        // The list is fetched anew at each call and may be null for a row without sub-attributes,
        // hence the test ahead of the count.
        for (int32_t i = 0; now && i < now->Count(); ++i) names << now->Get(i)->GetName();
        return names;
    };
    ASSERT_EQ(subNames(), (QStringList{"CUSTOMER_NAME", "CUSTOMER_CITY", "NOTE"}));
    ASSERT_EQ(layoutNames(), subNames());

    Form->show();
    // The click needs a real position on the screen, so the form is shown and laid out before the
    // bounds of the row are read.
    Form->UpdateDisplay();
    QTest::mouseDClick(Form->viewport(), Qt::LeftButton, {}, row->FieldBounds().ToQRect().center());
    QComboBox* chooser = Form->FieldsComboBox();
    ASSERT_TRUE(chooser && chooser->isVisible());
    // An entry reads as the label followed by the field name in braces. The search gives -1 when
    // there is no such entry, which the next check catches before the index is used.
    const int amount = chooser->findText(QStringLiteral("Amount ${AMOUNT}"));
    ASSERT_GE(amount, 0);
    // Choosing the entry works like a choice by the user: the existing row is tied to AMOUNT and
    // keeps its place. CUSTOMER_NAME and CUSTOMER_CITY came with the old lookup and leave with it.
    chooser->setCurrentIndex(amount);
    EXPECT_EQ(row->FieldName(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(subNames(), QStringList{QStringLiteral("NOTE")}) << "only the lookup's sub-rows go";
    EXPECT_EQ(layoutNames(), QStringList{QStringLiteral("NOTE")}) << "with their layout sub-attributes";
    chooser->hidePopup();
}

TEST_F(AttributesMask, TheShownRecordDeletedOrDestroyedEmptiesTheForm) {
    // Deleted from its set.
    const TRef<TDataRecords> set = Client->NewDataRecords(static_cast<IDataClass*>(Customer.get()), false, nullptr);
    // The set owns the record and this pointer is a plain one. After Delete the test asks the form
    // alone and does not touch the pointer again.
    TRecord* listed = set->Append(Record(Customer.get(), true).get(), false, false, true);
    Form->SetRecord(listed);
    ASSERT_EQ(RowNames().size(), 2);
    listed->Delete();
    EXPECT_EQ(Form->Record(), nullptr);
    EXPECT_EQ(Root()->ViewCount(), 0);

    // Destroyed: a record no script ever held.
    TRef<TDataRecord> alone = Record(Customer.get());
    Form->SetRecord(alone.get());
    ASSERT_EQ(Form->Record(), alone.get());
    // This was the last reference, and showing the record did not keep it alive. The form
    // therefore has to hear of the destruction and unbind itself, or it would be left with a
    // pointer to a record that is gone.
    alone = nullptr;
    EXPECT_EQ(Form->Record(), nullptr);
    EXPECT_EQ(Root()->ViewCount(), 0);
}

TEST_F(AttributesMask, ARecordsViewSourceIsFollowedAndANewSourceUnregistersFirst) {
    // The grid is a small records view of the fixture: a form that takes it as its source enters
    // itself in Targets, and Focus hands a record to whoever is listed there.
    TTestRecordsView grid;
    const TRef<TUIView> view(new TUIView(nullptr, nullptr, Client->Session()->GetUI()));
    view->Implementation(&grid);
    Form->SetSource(Variant(view.get()));
    ASSERT_EQ(grid.Targets.size(), 1u);
    EXPECT_EQ(Form->Record(), nullptr);
    EXPECT_EQ(Root()->ViewCount(), 0) << "nothing until the view hands a record over";
    const TRef<TDataRecord> record = Record(Customer.get());
    grid.Focus(record.get());
    EXPECT_EQ(Form->Record(), record.get());
    EXPECT_EQ(RowNames().size(), 2);
    grid.Focus(nullptr);
    EXPECT_EQ(Form->Record(), nullptr);
    Form->SetSource(Variant(record.get()));
    // The form has left the grid's list before it shows the new source, so a later change of focus
    // in the grid can no longer replace the record that was set here.
    EXPECT_TRUE(grid.Targets.empty());
    EXPECT_EQ(Form->Record(), record.get());
    // The script's view still points at the local grid. It is detached here, while both exist.
    view->Implementation(nullptr);
}

// A script reads the focused row's attribute: its value is the one the row shows from the record,
// also through an attribute held from before the form moved to the next record or the record
// changed; without a record it is the attribute's own again.
TEST_F(AttributesMask, TheFocusedAttributesValueIsTheShownRecordsAndFollowsTheForm) {
    const TRef<TDataRecord> first = Record(Customer.get());
    first->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Anna"));
    first->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Graz"));
    const TRef<TDataRecord> second = Record(Customer.get());
    second->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Bert"));
    second->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Linz"));
    // The attribute is read by a script function, so the value takes the way a script's a.value
    // takes through the engine, and a missing attribute would show as 'none' instead of failing in
    // the script.
    Tv8Object* read = UIScript::ObjectOf(Eval("(function (a) { return a ? a.name + '=' + a.value : 'none'; })"));
    const auto focused = [&] { return V2Str(UIScript::CallFunction(read, nullptr, {Form->Focused()})); };
    const auto held = [&](const TVariant& AAttribute) { return V2Str(UIScript::CallFunction(read, nullptr, {AAttribute})); };

    Form->SetRecord(first.get());
    EXPECT_EQ(focused(), QStringLiteral("NAME=Anna"));
    Form->FocusField(QStringLiteral("CITY"));
    EXPECT_EQ(focused(), QStringLiteral("CITY=Graz"));
    const TVariant city = Form->Focused();
    Form->SetRecord(second.get());
    EXPECT_EQ(focused(), QStringLiteral("CITY=Linz")) << "the form moved on";
    EXPECT_EQ(held(city), QStringLiteral("CITY=Linz"));
    second->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Wels"));
    // The change was made on the record and not through the form; the row has taken it over by
    // itself, and so has the attribute held since the record before.
    EXPECT_EQ(Row(1)->ValueText(), QStringLiteral("Wels"));
    EXPECT_EQ(held(city), QStringLiteral("CITY=Wels")) << "the record changed";
    // The cast chooses the overload that takes a record; a bare null would not say which one is
    // meant.
    Form->SetRecord(static_cast<TRecord*>(nullptr));
    EXPECT_EQ(held(city), QStringLiteral("CITY=undefined")) << "no record: the attribute's own, unassigned";

    // The rows of a fields list read the record too, the lookup's sub-row its copied field.
    const TRef<TDataRecord> order = Record(Orders.get());
    // CUSTOMER_NAME is a field of the order itself, the copy of the customer's name it carries, so
    // the sub-row has something to show although no customer record is set here.
    order->SetValueByName(QStringLiteral("CUSTOMER_NAME"), QStringLiteral("Ann"));
    order->SetValueByName(QStringLiteral("AMOUNT"), 12);
    Form->SetFields(Eval("[Orders.customer, Orders.customer.name, Orders.amount]"));
    Form->SetRecord(order.get());
    Form->FocusField(QStringLiteral("AMOUNT"));
    EXPECT_EQ(focused(), QStringLiteral("AMOUNT=12"));
    Row(0)->SetExpanded(true);
    ASSERT_EQ(Row(0)->SubViewCount(), 1);
    Form->FocusView(Row(0)->GetSubView(0), htFieldValue, true);
    EXPECT_EQ(focused(), QStringLiteral("CUSTOMER_NAME=Ann"));
}

// A form laid out by a script shows a record as one laid out from the record's class does: the
// focused layout attribute reads the record's value, follows the record and the next record, and a
// value a script writes to it writes the record; without a record it is the attribute's own again.
TEST_F(AttributesMask, AScriptLayoutsAttributeReadsAndWritesTheShownRecord) {
    const TRef<TDataRecord> first = Record(Customer.get());
    first->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Anna"));
    first->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Graz"));
    const TRef<TDataRecord> second = Record(Customer.get());
    second->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Linz"));
    Tv8Object* read = UIScript::ObjectOf(Eval("(function (a) { return a.name + '=' + a.value; })"));
    Tv8Object* write = UIScript::ObjectOf(Eval("(function (a, v) { a.value = v; })"));
    const auto focused = [&] { return V2Str(UIScript::CallFunction(read, nullptr, {Form->Focused()})); };
    // NAME brings a value of its own. While a record is shown, the record's value covers it and
    // the attribute reads Anna; the value is not lost and comes back as 'own' at the end, when
    // nothing is bound.
    Form->SetLayout(Eval("new Attributes([{ name: 'NAME', label: 'Name', value: 'own' }, { name: 'CITY', label: 'City' }])"));
    Form->SetRecord(first.get());
    EXPECT_EQ(focused(), QStringLiteral("NAME=Anna"));
    Form->FocusField(QStringLiteral("CITY"));
    const TVariant city = Form->Focused();
    EXPECT_EQ(focused(), QStringLiteral("CITY=Graz"));
    // Writing to the attribute goes through to the record in the same call: when it returns, the
    // record holds Wels, the row shows it and the form counts as modified.
    UIScript::CallFunction(write, nullptr, {city, TVariant(QStringLiteral("Wels"))});
    EXPECT_EQ(V2Str(first->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Wels"));
    EXPECT_EQ(Row(1)->ValueText(), QStringLiteral("Wels"));
    EXPECT_TRUE(Form->GetModified());
    first->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Enns"));
    EXPECT_EQ(focused(), QStringLiteral("CITY=Enns")) << "the record changed";
    Form->SetRecord(second.get());
    EXPECT_EQ(V2Str(UIScript::CallFunction(read, nullptr, {city})), QStringLiteral("CITY=Linz")) << "the next record";
    // The attribute now belongs to the second record and reads Linz, while the first keeps Enns.
    // Moving on carries no value from one record to the other.
    EXPECT_EQ(V2Str(first->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Enns")) << "the first kept";
    Form->SetRecord(static_cast<TRecord*>(nullptr));
    Form->FocusField(QStringLiteral("NAME"));
    EXPECT_EQ(focused(), QStringLiteral("NAME=own")) << "no record: the attribute's own";
}

TEST_F(AttributesMask, AHorizontalSplitResetsANumericLabelsWidth) {
    const struct {
        TVariant Width;
        const char* After;
    } cases[] = {{TVariant(QStringLiteral("AUTO")), "Auto"}, {TVariant(150), "Auto"}, {TVariant(QStringLiteral("30%")), "Auto"}};
    for (const auto& c : cases) {
        // Unbinding comes first because a layout is refused while a source is bound.
        Form->SetRecord(TVariant());
        // The width has to be set ahead of the layout, since taking over a layout with the split
        // is what resets it. A number and a percentage are both replaced by Auto, and Auto stays
        // as it is.
        Form->Options().SetLabelMaxWidth(c.Width);
        const TRef<TUIAttributeHorizontalSplit> split = MakeRef<TUIAttributeHorizontalSplit>();
        Form->SetLayout(Variant(List({split.get()}).get()));
        EXPECT_EQ(V2Str(Form->Options().GetLabelMaxWidth()), QLatin1String(c.After)) << V2Str(c.Width).toStdString();
        EXPECT_TRUE(Root()->GetView(0)->IsHSplitView());
    }
}

// ----- field rows: values, rules and buttons over real records -----

TEST_F(AttributesMask, ALookupRowShowsItsDisplayFieldsJoinedAndAFailingReadTheErrorText) {
    LogIn(true);
    const TRef<TDataRecord> order = Record(Orders.get());
    order->SetValueByName(QStringLiteral("CUSTOMER_NAME"), QStringLiteral("Ann"));
    order->SetValueByName(QStringLiteral("CUSTOMER_CITY"), QStringLiteral("Harbour Town"));
    order->SetValueByName(QStringLiteral("AMOUNT"), 12);
    TClassFields* shown = Orders->GetNormalizedFields()->ByName(QStringLiteral("CUSTOMER"))->GetLookUp()->NormalizedFields();
    // The lookup's own list of display fields says what the row shows. Marking each of them as
    // visible in forms gives the test a known start, in which both name and city take part.
    for (int32_t i = 0; i < shown->Count(); ++i)
        shown->Get(i)->SetVisibilityFlags(TDataClassField::VisibilityBit::inAttribute);
    Form->SetRecord(order.get());
    TAttributesMask_FieldView* customer = Root()->Find(QStringLiteral("CUSTOMER"))->AsFieldView();
    // The two values are joined with one blank; the other blank belongs to the city's name.
    EXPECT_EQ(customer->ValueText(), QStringLiteral("Ann Harbour Town"));
    // A display field not for forms is left out, without its blank.
    shown->ByName(QStringLiteral("CITY"))->SetVisibilityFlags(TDataClassField::VisibilityBit::inResult);
    // The flags of the class changed and not the record, so the row is refreshed by hand before
    // its text is read again.
    customer->RefreshData(false);
    EXPECT_EQ(customer->ValueText(), QStringLiteral("Ann"));
    EXPECT_TRUE(customer->UseDisplayValue()) << "a lookup shows its text";
    TAttributesMask_FieldView* amount = Root()->Find(QStringLiteral("AMOUNT"))->AsFieldView();
    EXPECT_EQ(amount->ValueText(), QStringLiteral("12"));
    ASSERT_NE(amount->DisplayingProperties(), nullptr);
    EXPECT_EQ(amount->DisplayingProperties()->Kind, TEditorKind::SpinEdit);

    // A getter that raises: null, the error text, and the form shows its null text.
    const TRef<TUIAttribute> failing = Attribute(QStringLiteral("BROKEN"));
    failing->SetValueGetter(TUIScriptFunction(Eval("(function () { throw new Error('no value'); })")));
    Form->SetRecord(TVariant());
    const TRef<TUIAttributes> list = List({failing.get()});
    Form->SetAttributes(list.get());
    TAttributesMask_FieldView* broken = Row(0);
    EXPECT_TRUE(broken->Value().IsNull());
    // The error stays inside the row. The value reads null, the text carries the message after
    // ERROR: and nothing is raised to whoever reads it.
    EXPECT_TRUE(broken->ValueText().startsWith(QStringLiteral("ERROR: "))) << broken->ValueText().toStdString();
    EXPECT_TRUE(broken->ValueText().contains(QStringLiteral("no value")));
    Form->SetAttributes(nullptr);
}

TEST_F(AttributesMask, TheMandatoryCheckRaisesTheMustFieldErrorAndAnOptionalFieldAnswersTrue) {
    LogIn(true);
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    Form->SetRecord(record.get());
    TAttributesMask_FieldView* name = Root()->Find(QStringLiteral("NAME"))->AsFieldView();
    TAttributesMask_FieldView* city = Root()->Find(QStringLiteral("CITY"))->AsFieldView();
    ASSERT_TRUE(name->IsMust());
    EXPECT_EQ(name->Option_LabelRequiredText(), QStringLiteral("*"));
    EXPECT_EQ(city->Option_LabelRequiredText(), QString());
    EXPECT_TRUE(city->CheckMustField());
    // The focus is put on CITY first. That NAME has it after the check shows that the failed check
    // moved it there.
    Form->FocusView(city, htFieldValue, true);
    EXPECT_FALSE(name->CheckMustField());
    EXPECT_EQ(Form->GetFocusedView(), name) << "the failed field takes the focus";
    // With this switch on, the same empty field raises instead of answering false. The error names
    // the field by label and name, and its severity is a warning. Once the field has a value the
    // check answers true as before.
    Form->SetCheckMustFieldWithException(true);
    try {
        name->CheckMustField();
        ADD_FAILURE() << "no error";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Must field 'Name' (NAME) is empty"));
        EXPECT_EQ(e.ErrorCode(), QStringLiteral("-1"));
        EXPECT_EQ(e.Severity(), esWarning);
    }
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    EXPECT_TRUE(name->CheckMustField());
    // A read-only form shows neither mark.
    Form->SetReadOnly(true);
    EXPECT_EQ(name->Option_LabelRequiredText(), QString());
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, ClearingWritesNullOrUnassignedAndABlankValueFiresNoChange) {
    LogIn(true);
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    record->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Harbour Town"));
    Form->SetRecord(record.get());
    // The handler counts the changes and also checks that they concern CITY and carry null, so a
    // wrong event would fail at the moment it is raised.
    int changes = 0;
    Form->OnRecordValueChange = [&](TAttributesMask*, TRecord*, IUIAttribute*, const QString& AName, const TVariant& AValue) {
        EXPECT_EQ(AName, QStringLiteral("CITY"));
        EXPECT_TRUE(AValue.IsNull());
        ++changes;
    };
    TAttributesMask_FieldView* city = Root()->Find(QStringLiteral("CITY"))->AsFieldView();
    Form->FocusView(city, htFieldValue, true);
    city->ClearValue();
    EXPECT_FALSE(VarHasValue(record->GetValueByName(QStringLiteral("CITY")))) << "through its script name";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(city->ValueBounds().IsEmpty());
    // The row is brought up to date with the cleared record first, so that the second clearing
    // starts from a row that already knows it is blank.
    city->RefreshData(false);
    city->ClearValue();
    EXPECT_EQ(changes, 1) << "already blank: no event";
    // The handler holds the local counter by reference. It is taken off before the record is
    // unbound and the counter goes out of scope.
    Form->OnRecordValueChange = nullptr;
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, AChangeOfLetterCaseOnlyDoesNotRepaintWhileTurningBlankDoes) {
    LogIn(true);
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    record->SetValueByName(QStringLiteral("CITY"), QStringLiteral("harbour"));
    Form->show();
    Form->SetRecord(record.get());
    auto* city = Root()->Find(QStringLiteral("CITY"))->AsFieldView();
    // The layout pass of a repaint lays the row out again: its view info shows the new text then.
    const struct {
        // The cases build on each other. From harbour to HARBOUR the letters differ in case alone,
        // and the text laid out stays harbour; Bay replaces it, and the last case removes Bay.
        const char* Value;
        bool Repainted;
    } cases[] = {{"HARBOUR", false}, {"Bay", true}, {"", true}};
    for (const auto& c : cases) {
        const QString before = city->ValueViewInfo()->Text();
        // An empty text in the table stands for no value: its first character is the terminator,
        // so an unassigned variant is written to the record instead of an empty string.
        record->SetValueByName(QStringLiteral("CITY"), c.Value[0] ? TVariant(QString::fromUtf8(c.Value)) : TVariant());
        EXPECT_EQ(city->ValueViewInfo()->Text() != before, c.Repainted) << c.Value;
    }
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, ADateTimeShowsInLocalTimeAndTheNoDateValueEmpty) {
    // The time zone belongs to the whole process, so the old setting is kept here and put back at
    // the end for the tests that run after this one.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Changing the variable is not enough: the C library reads it anew when tzset is called, and
    // the same holds for putting it back.
    tzset();
    const TRef<TUIAttribute> when = MakeRef<TUIAttribute>(QStringLiteral("WHEN"), TVariant(), dtDateTime);
    TAttributesMask_FieldView view(Form.get(), nullptr, false, nullptr, nullptr, when.get());
    const TDateTime noon = QDateTimeToDateTime(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
    // Noon in UTC on the first of January is 13:00 in Berlin, which is one hour ahead in winter. A
    // view that showed the stored time unchanged would give 12:00:00.
    EXPECT_EQ(view.ValueToStr(TVariant::FromDate(noon)), QStringLiteral("2024-01-01 13:00:00"));
    TAttributesMask_ValueViewInfo info;
    info.EditValueToDrawValue(*CreateEditorControl(dtDateTime, 0, Qt::AlignLeft, QString(), {}), TVariant::FromDate(NoDate));
    EXPECT_EQ(info.Text(), QString()) << "the no-date value shows empty";
    // qgetenv gives an empty array for a variable that was not set. In that case the variable is
    // removed, so that it does not remain as an empty setting.
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST_F(AttributesMask, ReadOnlyRulesTakeLevelOneFieldsGettersWithoutSetterAndTheMasterLookup) {
    LogIn(true);
    const TRef<TDataRecord> order = Record(Orders.get(), true);
    Form->SetRecord(order.get());
    TClassFields* fields = Orders->GetNormalizedFields();
    // This makes a row straight from a class field, outside the view tree. It allows the rule to
    // be tested for CUSTOMER_NAME, for which the form makes no row of its own. The descriptor
    // joins the form's list as usual.
    const auto row = [&](const char* AName) {
        auto* field = new TAttributesMask_Field(Form.get(), fields->ByName(QLatin1String(AName)));
        return TRef<TAttributesMask_FieldView>(new TAttributesMask_FieldView(Form.get(), nullptr, false, field, nullptr, nullptr));
    };
    EXPECT_TRUE(row("CUSTOMER_NAME")->ReadOnly()) << "reached through the lookup";
    // The user is an administrator and the record is new, so nothing but the field itself could
    // make a row read-only here.
    EXPECT_FALSE(row("AMOUNT")->ReadOnly());
    const TRef<TUIAttribute> computed = Attribute(QStringLiteral("COMPUTED"));
    computed->SetValueGetter(TUIScriptFunction(Eval("(function () { return 1; })")));
    const TRef<TAttributesMask_FieldView> view(new TAttributesMask_FieldView(Form.get(), nullptr, false, nullptr, nullptr, computed.get()));
    EXPECT_TRUE(view->ReadOnly()) << "a getter without setter";
    Form->SetIsDesigner(true);
    EXPECT_FALSE(view->ReadOnly()) << "the designer follows the attribute's own flag";
    Form->SetIsDesigner(false);
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, TheListLookupGetsAFixedListTheButtonsKeepTheirTableAndTheInfoPaneNamesTheKind) {
    LogIn(true);
    const TRef<TDataRecord> order = Record(Orders.get(), true);
    Form->SetRecord(order.get());
    auto* customer = Root()->Find(QStringLiteral("CUSTOMER"))->AsFieldView();
    auto* amount = Root()->Find(QStringLiteral("AMOUNT"))->AsFieldView();
    // The caller owns the editor description that is returned.
    const std::unique_ptr<TEditProperties> list = customer->CreateEditorEditField();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Kind, TEditorKind::ImageComboBox);
    EXPECT_TRUE(list->FixedList) << "a lookup by reference";
    EXPECT_TRUE(customer->GetHasEditingEditor());

    // The order counts as much as the names, since buttons are reached by position: index 3 is the
    // refresh button and index 4 the image button. Command buttons of a row come after these five.
    const struct {
        const char* Name;
        const char* Label;
        int32_t ShortCut;
    } buttons[] = {{"search", "Search...", Qt::Key_F4}, {"add", "Add...", Qt::Key_Insert}, {"edit", "Edit...", 0},
                   {"refresh", "Refresh", 0},        {"image", nullptr, 0}};
    ASSERT_GE(customer->Buttons().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(customer->Buttons()[i]->Name(), QLatin1String(buttons[i].Name));
        // The image button's label is the UI text table's entry.
        EXPECT_EQ(customer->Buttons()[i]->Label(),
                  buttons[i].Label ? QString::fromLatin1(buttons[i].Label)
                                   : UIResources::Text(UIResources::TUIText::LoadImageF4OrSpace));
        EXPECT_EQ(customer->Buttons()[i]->ShortCut(), buttons[i].ShortCut);
    }
    EXPECT_FALSE(customer->Buttons()[0]->Visible()) << "no search on a list lookup";
    EXPECT_FALSE(customer->Buttons()[4]->Visible()) << "no image";

    // The lines are compared exactly, so the blanks at their ends belong to the expected text.
    EXPECT_EQ(TAttributesMaskPainter::InfoPaneLines(customer),
              (QStringList{"Optional field ", "List lookup on Customer   "}));
    EXPECT_EQ(TAttributesMaskPainter::InfoPaneLines(amount), (QStringList{"Optional field ", "Whole number  "}));
    Form->SetReadOnly(true);
    // On a read-only form one line is left. It replaces the word on optional or mandatory, and the
    // line on the kind of field is dropped.
    EXPECT_EQ(TAttributesMaskPainter::InfoPaneLines(amount), (QStringList{"ReadOnly field "}));
    Form->SetRecord(TVariant());
}

TEST_F(AttributesMask, AnImageRowAlwaysShowsTheImageButtonAndAPossibleValuesGetterTheRefreshButton) {
    const TRef<TUIAttribute> image = MakeRef<TUIAttribute>(QStringLiteral("PHOTO"), TVariant(), dtImage);
    const TRef<TUIAttribute> choice = Attribute(QStringLiteral("CHOICE"));
    choice->SetPossibleValuesGetter(TUIScriptFunction(Eval("(function () { return []; })")));
    Form->SetAttributes(List({image.get(), choice.get()}).get());
    // Neither row is a lookup. The image type alone brings up the image button, and the getter for
    // the possible values alone brings up the refresh button; the getter is set, and that is
    // enough even though it returns an empty list.
    EXPECT_TRUE(Row(0)->Buttons()[4]->Visible());
    EXPECT_FALSE(Row(0)->Buttons()[3]->Visible());
    EXPECT_TRUE(Row(1)->Buttons()[3]->Visible()) << "refresh on a plain row with a values getter";
    EXPECT_FALSE(Row(1)->Buttons()[4]->Visible());
    Form->SetAttributes(nullptr);
}

// ----- interaction over records and the real engine -----

TEST_F(AttributesMask, EnterOnTheLastFieldRunsTheMustCheckBeforeTheLastRowEventFocusesTheFirst) {
    LogIn(true);
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    Form->SetRecord(record.get());
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->setFocus();
    int32_t events = 0;
    Form->OnLastRowEnter = [&](TAttributesMask*, bool& AFocusFirst) {
        ++events;
        AFocusFirst = true;
    };
    TAttributesMask_BaseView* name = Root()->Find(QStringLiteral("NAME"));
    TAttributesMask_BaseView* city = Root()->Find(QStringLiteral("CITY"));
    // Both rounds end on NAME, but by different ways, and the count of events tells them apart.
    // With an empty NAME the check fails, moves the focus there and raises no event. With Ann the
    // check passes, the event is raised, and its handler asks for the first row, which is NAME
    // again.
    const struct {
        const char* Name;
        TAttributesMask_BaseView* Focused;
        int32_t Events;
    } cases[] = {{"", name, 0}, {"Ann", name, 1}};
    for (const auto& c : cases) {
        record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(c.Name));
        Form->FocusView(city, htFieldValue, true);
        QTest::keyClick(Form.get(), Qt::Key_Return);
        EXPECT_EQ(Form->GetFocusedView(), city) << "the last-row handling waits for the key to be handled";
        // Running the event loop delivers the handling that the key press has queued. Anything
        // read before this line still shows the state before it.
        QCoreApplication::processEvents();
        EXPECT_EQ(Form->GetFocusedView(), c.Focused) << c.Name;
        EXPECT_EQ(events, c.Events) << c.Name;
        EXPECT_EQ(Form->HighlightedView(), events == 0 ? name : Form->HighlightedView());
    }
    record->SetValueByName(QStringLiteral("NAME"), QString());
    EXPECT_EQ(Thrown([&] { Form->CheckMustFieldWithException(); }), QStringLiteral("Must field 'Name' (NAME) is empty"));
    EXPECT_FALSE(Form->MustFieldRaises()) << "reset after the raise";
    // The raising is limited to the one call that asked for it: the plain check on the same empty
    // field answers false again.
    EXPECT_FALSE(Form->CheckMustField());
    // The handling queued by a form that goes first does nothing.
    Form->FocusView(city, htFieldValue, true);
    QTest::keyClick(Form.get(), Qt::Key_Return);
    Form.reset();
    QCoreApplication::processEvents();
    // The count is still 1, so the form that is gone raised no second event. The view pointers
    // taken above went with the form and cannot be used from here on.
    EXPECT_EQ(events, 1);
}

TEST_F(AttributesMask, AnAdministratorSeesTheFieldAndScriptNameInTheLabelsTooltip) {
    for (const bool administrator : {false, true}) {
        LogIn(administrator);
        // The form gets the client again in each round, after the login and before the record, so
        // that the hint is made for the user of this round.
        Form->SetClient(Client.get());
        const TRef<TDataRecord> record = Record(Customer.get(), true);
        Form->SetRecord(record.get());
        Form->UpdateDisplay();
        // The hit is put together by hand from the view and the part of the row, so no mouse
        // position is needed to ask for the hint.
        TAttributesMaskHitTestInfo label;
        label.View = Root()->Find(QStringLiteral("NAME"));
        label.HitTest = htFieldLabel;
        // The text is the field name with the name used in scripts in brackets. For a user who is
        // not an administrator there is no hint on the label.
        EXPECT_EQ(Form->HintText(label), administrator ? QStringLiteral("NAME (name)") : QString());
        Form->SetRecord(TVariant());
    }
}

TEST_F(AttributesMask, ClickAndKeyDownHandlersGetTheRecordOrTheAttributeAsTargetAndOnlyWhileEnabled) {
    Eval("globalThis.seen = []; 'ok'");
    const TUIScriptFunction click(Eval(
        "(function (e) { seen.push(['click', e.target === this, typeof e.x, e.ctrl, String(e.originalTarget)]); })"));
    const TUIScriptFunction key(Eval("(function (e) { seen.push(['key', e.keyCode, e.key, e.shift]); })"));
    const TRef<TUIAttribute> first = Attribute(QStringLiteral("FIRST"));
    const TRef<TUIAttribute> second = Attribute(QStringLiteral("SECOND"));
    // Both rows share the same two functions, so the one list would show an extra entry if a
    // second row reacted as well.
    for (TUIAttribute* attribute : {first.get(), second.get()}) {
        attribute->SetClick(click);
        attribute->SetKeyDown(key);
    }
    Form->SetAttributes(List({first.get(), second.get()}).get());
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->SetFocusedView(Row(1));
    QTest::keyClick(Form.get(), Qt::Key_K, Qt::ShiftModifier);
    // Shift goes down first: a key of its own.
    ASSERT_EQ(Eval("JSON.stringify(seen)").AsString(), QStringLiteral(R"([["key",16,"Shift",true],["key",75,"K",true]])"))
        << "only the focused view raises the key";

    Eval("seen.length = 0; 'ok'");
    const TAttributesMaskRect value = Row(0)->ValueExtBounds();
    // The point is 5 pixels inside the value's left edge and halfway down. The same point is used
    // again after disabling, so a wrong position cannot be the reason for the silence of the
    // second click.
    const QPoint at(value.Left + 5, value.Top + value.Height() / 2);
    QTest::mouseClick(Form->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(Eval("JSON.stringify(seen)").AsString(), QStringLiteral(R"([["click",true,"number",true,"undefined"]])"));
    first->SetEnabled(false);
    Eval("seen.length = 0; 'ok'");
    QTest::mouseClick(Form->viewport(), Qt::LeftButton, {}, at);
    // The answer false says that nothing was handled, which is also what a row without such a
    // handler gives.
    EXPECT_FALSE(Row(0)->DoDoubleClick()) << "no double-click handler";
    EXPECT_EQ(Eval("seen.length").AsInteger(), 0) << "a disabled view raises nothing";
    Form->SetAttributes(nullptr);

    // With a record shown, the record is the target.
    const TRef<TDataRecord> record = Record(Customer.get(), true);
    Form->SetRecord(record.get());
    Eval("seen.length = 0; 'ok'");
    Root()->Find(QStringLiteral("NAME"))->Layout()->SetClick(
        TUIScriptFunction(Eval("(function (e) { seen.push([e.target === this, arguments.length === 1, this.name]); })")));
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    // The click is raised on the view itself, without a mouse event. this.name reads Ann, the
    // record's field; had the attribute been the target, the answer would be its own name, NAME.
    Root()->Find(QStringLiteral("NAME"))->DoClick();
    EXPECT_EQ(Eval("JSON.stringify(seen)").AsString(), QStringLiteral(R"([[true,true,"Ann"]])"));
    Form->SetRecord(TVariant());
}

// The key-down handler hears each key once, whether the row's value editor is open or not, for
// editors of each kind.
TEST_F(AttributesMask, AKeyDownHandlerHearsEachKeyOnceWithTheEditorOpenOrClosed) {
    Eval("globalThis.seen = []; 'ok'");
    const TUIScriptFunction key(Eval("(function (e) { seen.push(e.key + ' ' + e.keyCode); })"));
    const TRef<TUIAttribute> text = Attribute(QStringLiteral("TEXT"));
    const TRef<TUIAttribute> number = MakeRef<TUIAttribute>(QStringLiteral("NUMBER"), TVariant(1), dtInteger);
    const TRef<TUIAttribute> date = MakeRef<TUIAttribute>(QStringLiteral("DATE"), TVariant(), dtDate);
    for (TUIAttribute* attribute : {text.get(), number.get(), date.get()}) {
        attribute->SetLabel(attribute->GetName());
        attribute->SetKeyDown(key);
    }
    Form->SetAttributes(List({text.get(), number.get(), date.get()}).get());
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    for (int32_t row = 0; row < 3; ++row) {
        Form->SetFocusedView(Row(row));
        Form->setFocus();
        Eval("seen.length = 0; 'ok'");
        // Neither key types a character, so the same pair can be sent with the editor closed and
        // open without changing the value.
        QTest::keyClick(Form.get(), Qt::Key_F5);
        QTest::keyClick(Form.get(), Qt::Key_Shift);
        // The numbers are the key codes a browser reports, 116 for F5 and 16 for Shift, and not
        // the key values of Qt.
        EXPECT_EQ(Eval("seen.join(',')").AsString(), QStringLiteral("F5 116,Shift 16")) << "closed, row " << row;
        Form->ActivateEditor();
        QWidget* editor = QApplication::focusWidget();
        // If opening the editor had left the focus on the form, the second half would repeat the
        // first and prove nothing, so this is checked before more keys are sent.
        ASSERT_NE(editor, Form.get()) << "row " << row;
        Eval("seen.length = 0; 'ok'");
        QTest::keyClick(editor, Qt::Key_F5);
        QTest::keyClick(editor, Qt::Key_Shift);
        EXPECT_EQ(Eval("seen.join(',')").AsString(), QStringLiteral("F5 116,Shift 16")) << "open, row " << row;
        // Escape closes the editor, so the next row starts closed again. Should the handler hear
        // this key too, it does no harm: the list is emptied before the next comparison.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    Form->SetAttributes(nullptr);
}

TEST_F(AttributesMask, AButtonClickHandlerThatSetsHandledStopsTheBuiltInActionAndTheButtonEvent) {
    const TRef<TUIAttribute> row = Attribute(QStringLiteral("ROW"));
    Form->SetAttributes(List({row.get()}).get());
    int32_t builtIn = 0;
    QStringList events;
    Form->OnAttributeValueButtonClick = [&](TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString& AName) {
        events << AName;
    };
    TAttributesMask_FieldView* view = Row(0);
    // A button of the test's own is put after the built-in ones. Its action does nothing but
    // count, which shows whether the built-in action ran.
    view->Buttons().push_back(std::make_unique<TAttributesMask_ButtonInfo>(
        Form.get(), view, QStringLiteral("go"), QStringLiteral("Go"), TAttributesMaskRect(), nullptr, -1, nullptr,
        [&] { ++builtIn; }, 0, nullptr));
    TAttributesMask_ButtonInfo* button = view->Buttons().back().get();
    // The number is a running total. Without a handler, and with one that leaves handled alone,
    // the action runs: 1, then 2. Setting handled stops it even after an await, and so does a
    // handler that raises, so it stays at 2 twice. The last handler awaits without setting handled
    // and the total becomes 3. The action therefore waits for an asynchronous handler to finish.
    const struct {
        const char* Handler;
        int32_t BuiltIn;
    } cases[] = {{nullptr, 1},
                 {"(function (e) { seen.push(e.button); })", 2},
                 {"(async function (e) { await null; e.handled = true; seen.push(e.button); })", 2},
                 {"(function (e) { throw new Error('no'); })", 2},
                 {"(async function (e) { await null; seen.push(e.button); })", 3}};
    Eval("globalThis.seen = []; 'ok'");
    for (const auto& c : cases) {
        row->SetButtonClick(c.Handler ? TUIScriptFunction(Eval(c.Handler)) : TUIScriptFunction());
        button->DoClick();
        // An asynchronous handler is not finished when DoClick returns. This promise on a short
        // timer gives its continuation, and the action behind it, their turn before the counts are
        // read.
        Eval("new Promise((r) => setTimeout(r, 1))");
        EXPECT_EQ(builtIn, c.BuiltIn) << (c.Handler ? c.Handler : "none");
        EXPECT_EQ(events.size(), c.BuiltIn) << "the button event follows the built-in action";
    }
    // Three entries come from four handlers: the one that raises has written nothing. The one that
    // sets handled did run, so its missing count above is the action being stopped.
    EXPECT_EQ(Eval("JSON.stringify(seen)").AsString(), QStringLiteral(R"(["go","go","go"])"));
    Form->SetAttributes(nullptr);
}

// The form's write path: a value typed into the open editor counts as an unsaved change before
// it is taken; the save takes it and stores the record on the server; a server's refusal raises
// its text and keeps the edit, unsaved; the revert closes the editor without its value and undoes
// the record's edits; a read-only form holds nothing to save.
TEST_F(AttributesMask, ATypedValueIsSavedWithItsRecordARefusalKeepsItAndARevertUndoesIt) {
    LogIn(true);
    const TRef<TDataRecord> record = Record(Customer.get());
    // NAME is a mandatory field, so it is filled before the form gets the record. The check below
    // shows that a value set in this way does not count as an unsaved change.
    record->InternalSetValueByIndex(record->IndexOfField(QStringLiteral("NAME")), QStringLiteral("Nora"), false);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->SetRecord(record.get());
    EXPECT_FALSE(Form->HasUnsavedChanges());
    // Focusing the field is expected to open its editor. The old text is selected so that typing
    // replaces it. When the assertion fails it leaves just this function, and the test body goes
    // on.
    const auto type = [&](const QString& AText) {
        Form->FocusField(QStringLiteral("CITY"));
        auto* editor = qobject_cast<QLineEdit*>(Form->ActiveValueEditor());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, AText);
    };
    type(QStringLiteral("Graz"));
    EXPECT_TRUE(Form->HasUnsavedChanges()) << "the typing counts before the editor gives it up";
    // The typed text is still in the editor alone. The form counts it, the record does not know of
    // it yet, so the two answers differ at this point.
    EXPECT_FALSE(record->IsModified());

    Server->Refusal = QStringLiteral("The value of CITY is too long");
    // The save takes the text out of the editor into the record before it turns to the server.
    // That is why the record holds Graz and is modified after the refusal, and the next save can
    // send the same edit without typing it again.
    EXPECT_EQ(Thrown([&] { Form->SaveChanges(); }), Server->Refusal);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Graz")) << "the edit stays";
    EXPECT_TRUE(record->IsModified());
    EXPECT_TRUE(Form->HasUnsavedChanges());

    Server->Refusal.clear();
    // The calls of the refused attempt are dropped, so that the check after the save finds a call
    // made by the successful one.
    Server->Calls.clear();
    EXPECT_TRUE(Form->SaveChanges());
    EXPECT_FALSE(record->IsModified());
    EXPECT_FALSE(Form->HasUnsavedChanges());
    EXPECT_FALSE(Server->Calls.filter(QStringLiteral("Record")).isEmpty()) << Server->Calls.join(u'|').toStdString();

    type(QStringLiteral("Wels"));
    Form->DiscardChanges();
    EXPECT_FALSE(Form->ActiveValueEditor());
    // The revert goes back to the state last saved, Graz, and not to what the record held at the
    // beginning. Wels never reached the record, because the editor was closed without giving up
    // its text.
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Graz"));
    EXPECT_FALSE(Form->HasUnsavedChanges());

    // The record gets a real edit here, so the answer false below comes from the form being
    // read-only and not from a lack of changes.
    record->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Linz"));
    Form->SetReadOnly(true);
    EXPECT_FALSE(Form->HasUnsavedChanges()) << "a read-only form holds nothing to save";
    Form->SetRecord(TVariant());
}

} // namespace
