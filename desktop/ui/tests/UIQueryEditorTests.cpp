// The query editor's rows, infos, condition rows, values and control on client data classes made in
// memory over the client model's recording session: geometry and areas after a layout at scale 1
// and 1.5, the operators by field kind, values to and from query parameters, sources, accepting,
// the flags, the additional properties and the must check.
#include "desktop/ui/tests/UIQueryEditorTestSupport.h"

namespace {

using namespace QueryEditorTests;

TEST(QueryEditorOptionsTest, SettersReportOnlyChangesAndTheDesignerPullsItsCompanions) {
    TQueryEditorOptions options;
    int changes = 0;
    options.OnChange = [&](TQueryEditorOptions*) { ++changes; };
    // ShowRoot starts out true, so this is the call that changes nothing.
    options.SetShowRoot(true);
    EXPECT_EQ(changes, 0) << "an unchanged value reports nothing";
    options.SetShowLevelLines(false);
    // Switched off first so that the next call is a real change; it is the switch from off to on
    // that brings the level lines back.
    options.SetShowDesigner(false);
    options.SetShowDesigner(true);
    EXPECT_TRUE(options.ShowLevelLines()) << "turning the designer on turns the level lines on";
    // Both flags are off again before the extended designer is tried, so a level line flag that
    // came on would have to come from it.
    options.SetShowDesigner(false);
    options.SetShowLevelLines(false);
    options.SetShowDesignerExtended(true);
    EXPECT_TRUE(options.ShowDesigner());
    EXPECT_FALSE(options.ShowLevelLines()) << "the extended designer leaves the level lines";
    // The earlier setters have raised the counter. A fresh options object differs from this one at
    // least in the extended designer, so Assign really changes something and still stays silent.
    changes = 0;
    TQueryEditorOptions other;
    options.Assign(other);
    EXPECT_EQ(changes, 0) << "Assign reports nothing";
    EXPECT_FALSE(options.ShowDesignerExtended());
    // Reset reports once, here even though Assign has just brought in the values of a fresh
    // object.
    options.Reset();
    EXPECT_EQ(changes, 1);
}

// Level 1 and level 2 rows with and without the root, at scale 1 and 1.5: indents, the button
// left edge and the field column shared by siblings.
TEST_F(QueryEditorTest, RowsIndentByLevelAndShareTheWidestFieldColumn) {
    // Both expected indents are counted in row heights: with the root shown, level 1 stands one
    // row height in and level 2 two; without it each moves one step to the left. The numerator is
    // over 96, so 144 means scale 1.5.
    struct TCase {
        bool ShowRoot;
        int32_t Numerator;
        int32_t Level1Indent, Level2Rows;
    } cases[] = {{true, 96, 1, 2}, {false, 96, 0, 1}, {true, 144, 1, 2}, {false, 144, 0, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "root " << c.ShowRoot << " scale " << c.Numerator << "/96");
        fEditor->Options().SetShowRoot(c.ShowRoot);
        fEditor->SetScaleFactor(c.Numerator, 96);
        // The condition is loaded anew in each pass, after the root flag and the scale are set. It
        // has CODE at level 1 and, after it, a bracket holding NAME at level 2.
        Load([&](TCondition& ACondition) {
            ACondition.Where(FullName("CODE"), coEqual, TVariant(QStringLiteral("A")));
            ACondition.And()->OpenBracket()->Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("B")));
            // The labels make the designer's texts longer: CODE with the label Code reads "CODE
            // label (Code)".
            ACondition.Item(0)->SetLabel(QStringLiteral("Code"));
            ACondition.Item(1)->SubCondition()->Item(0)->SetLabel(QStringLiteral("A fifteen chars"));
        });
        // Row heights, indents and rectangles are read only after this call, since the flag, the
        // scale and the labels have changed.
        fEditor->LayoutChanged();
        const int32_t height = fEditor->ViewInfo()->RowHeight();
        TQueryEditor_CustomRowViewInfo* level1 = fEditor->Root()->GetRow(0);
        TQueryEditor_CustomRowViewInfo* group = fEditor->Root()->GetRow(1);
        TQueryEditor_CustomRowViewInfo* level2 = group->GetRow(0);
        EXPECT_EQ(level1->Indent(), c.Level1Indent * height);
        EXPECT_EQ(level2->Indent(), c.Level2Rows * height);
        // Three parts add up to the button's left edge: the row's own left edge, a margin of 4
        // that grows with the scale, and the indent, which is already in scaled row heights.
        EXPECT_EQ(level2->ButtonRect().x(), level2->RowRect().x() + fEditor->Scaled(4) + level2->Indent());
        EXPECT_EQ(level1->ButtonText(), QString()) << "a first child shows no where-bind";
        EXPECT_EQ(group->ButtonText(), QStringLiteral("And"));
        auto* item = level1->AsConditionItemViewInfo();
        EXPECT_EQ(item->ConditionFieldFullText(), QStringLiteral("CODE label (Code)"));
        const QFontMetrics metrics(fEditor->GetFont(fcfConditionField));
        // The expected width comes from this row's own text plus 2 scaled pixels. The longer text
        // of NAME lies inside the bracket, is no sibling, and so does not widen this column.
        EXPECT_EQ(item->ConditionFieldRect().width(),
                  metrics.horizontalAdvance(QStringLiteral("CODE label (Code)")) + fEditor->Scaled(2));
        // The operator column follows the field column after a gap of 8 scaled pixels, so a wider
        // field text moves the operators of its siblings too.
        EXPECT_EQ(item->ConditionOperatorRect().x(),
                  item->ConditionFieldRect().x() + item->ConditionFieldRect().width() + fEditor->Scaled(8));
    }
}

TEST_F(QueryEditorTest, SiblingsOfFourAndFifteenCharactersShareTheWiderColumnAtLeastFifteenUnderscores) {
    for (bool designer : {false, true}) {
        SCOPED_TRACE(designer ? "designer" : "value form");
        Load(
            [&](TCondition& ACondition) {
                // CODE and NAME are joined at the same level, which makes them siblings. Their
                // values play no part in the field column.
                ACondition.Where(FullName("CODE"), coEqual, TVariant(1))->And()->Where(FullName("NAME"), coEqual, TVariant(2));
                ACondition.Item(0)->SetLabel(QStringLiteral("Code"));
                ACondition.Item(1)->SetLabel(QStringLiteral("ABCDEFGHIJKLMNO"));
            },
            designer);
        fEditor->LayoutChanged();
        TQueryEditor_ConditionItemViewInfo* shortRow = ItemRow(0);
        TQueryEditor_ConditionItemViewInfo* longRow = ItemRow(1);
        EXPECT_EQ(shortRow->ConditionFieldRect().width(), longRow->ConditionFieldRect().width());
        const QFontMetrics metrics(fEditor->GetFont(fcfConditionField));
        // The text that sets the column differs by form: 28 characters of "NAME label
        // (ABCDEFGHIJKLMNO)" in the designer, the 15 letters of the label alone in the value form.
        const QString widest = designer ? longRow->ConditionFieldFullText() : QStringLiteral("ABCDEFGHIJKLMNO");
        EXPECT_EQ(longRow->ConditionFieldFullText(), designer ? QStringLiteral("NAME label (ABCDEFGHIJKLMNO)") : widest)
            << "with the designer the field and the label, without the label alone";
        // Measured on the short row, so the width can only come from its sibling. The added 2 is
        // not scaled because this test stays at scale 1.
        EXPECT_EQ(shortRow->ConditionFieldRect().width(), metrics.horizontalAdvance(widest) + 2);
        // The lower bound of 15 underscores is checked for the designer alone; in the value form
        // the width is the text's own.
        if (designer) {
            EXPECT_GE(shortRow->ConditionFieldRect().width(), metrics.horizontalAdvance(QString(15, u'_')) + 2);
        }
    }
}

// What a point in each rectangle of a row yields.
TEST_F(QueryEditorTest, PointsInARowsRectanglesYieldTheirAreas) {
    // AMOUNT uses coIn because the add value case needs a row that has an add button.
    Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("x")))
            ->And()
            ->Where(FullName("AMOUNT"), coIn, TVariant(5));
    });
    fEditor->LayoutChanged();
    TQueryEditor_ConditionItemViewInfo* name = ItemRow(0);
    TQueryEditor_ConditionItemViewInfo* amount = ItemRow(1);
    // A new info is filled for each point, so no row, index or hint is left over from the point
    // before.
    const auto at = [this](const QPoint& APoint) {
        TQueryEditor_HitTestInfo info;
        fEditor->ViewInfo()->GetHitTestInfo({}, APoint, info);
        return info;
    };
    // The points are taken from the rectangles while the array is built, so the layout above must
    // come first. ValueIndex is -1 except on a value, where it is the value's position. The hint
    // is class and field name on a field, the value's text on a value, and empty on buttons and
    // operators.
    struct TCase {
        const char* Name;
        QPoint Point;
        TQueryEditor_HitTest Area;
        TQueryEditor_CustomRowViewInfo* Row;
        int32_t ValueIndex;
        QString Hint;
    } cases[] = {
        {"root label", fEditor->Root()->DataClassRect().center(), fhtDataClass, fEditor->Root(), -1, "CONTACT"},
        {"root button", fEditor->Root()->ButtonRect().center(), fhtButton, fEditor->Root(), -1, ""},
        {"field", name->ConditionFieldRect().center(), fhtConditionField, name, -1, "CONTACT:NAME"},
        {"operator", name->ConditionOperatorRect().center(), fhtConditionOperator, name, -1, ""},
        {"value", name->Values()->GetValue(0)->ValueRect().center(), fhtValue, name, 0, "x"},
        {"second button", amount->ButtonRect().center(), fhtButton, amount, -1, ""},
        {"add value", amount->Values()->AddButtonRect().center(), fhtAddValue, amount, -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TQueryEditor_HitTestInfo info = at(c.Point);
        EXPECT_EQ(info.HitTest, c.Area);
        EXPECT_EQ(info.Row, c.Row);
        EXPECT_EQ(info.ValueIndex, c.ValueIndex);
        EXPECT_EQ(info.Hint, c.Hint);
    }
    // The form changes what the same square means, so the layout is done again before the root's
    // rectangle is read.
    fEditor->Options().SetShowDesigner(false);
    fEditor->LayoutChanged();
    const TQueryEditor_HitTestInfo icon = at(fEditor->Root()->ButtonRect().center());
    EXPECT_EQ(fEditor->Root()->ButtonRect().size(), QSize(16, 16));
    EXPECT_NE(icon.HitTest, fhtButton) << "the root's icon square is no button outside the designer";
    // Without a root button the root's areas begin at its label, so the focus has no button to
    // land on there.
    EXPECT_EQ(fEditor->Root()->GetMinHitTest(), fhtDataClass);
}

TEST_F(QueryEditorTest, TheFocusKeepsTheAreaNumberOfAnotherRowKind) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("x"))); });
    TQueryEditor_ConditionItemViewInfo* item = ItemRow(0);
    // Stands on the stack outside the editor's own rows, as nothing but its mapping of areas is
    // asked for.
    TQueryEditor_AdditionalPropViewInfo prop(fEditor.get(), nullptr, QStringLiteral("P"), QStringLiteral("P"),
                                             varInteger, TVariant(1));
    // From belongs to a row of another kind or to none, To is what the row makes of it. On the
    // root fhtConditionField becomes fhtDataClass, and a property row turns fhtNone into
    // fhtAdditionalProp, so the focus ends on an area the row really has.
    struct TCase {
        TQueryEditor_CustomRowViewInfo* Row;
        TQueryEditor_HitTest From;
        TQueryEditor_HitTest To;
    } cases[] = {{item, fhtAdditionalPropValue, fhtConditionOperator}, {&prop, fhtValue, fhtAdditionalPropValue},
                 {item, fhtDataClass, fhtConditionField},         {fEditor->Root(), fhtConditionField, fhtDataClass},
                 {&prop, fhtNone, fhtAdditionalProp},              {item, fhtAddCondition, fhtButton}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From << " to " << c.To);
        // The row is given the remainder after 100, not the area itself; it holds the position
        // without the row kind.
        EXPECT_EQ(c.Row->GetNormalizedHitTest(c.From % 100), c.To);
    }
    // The row count is the first index past the end; it raises an exception and does not return
    // null.
    EXPECT_THROW(fEditor->Root()->GetRow(fEditor->Root()->GetRowCount()), EArgumentOutOfRangeException);
    // A conversion to the wrong row kind throws as well, so callers must know which kind they hold
    // or be ready for EConvertError.
    EXPECT_THROW(fEditor->Root()->AsGroup()->AsConditionItemViewInfo(), EConvertError);
}

TEST_F(QueryEditorTest, DataClassInfosFindFieldsAndNamesWithoutRegardToCase) {
    // Adding an unknown class name does not fail. It yields an info without class, fields or
    // record template, which is then found by its name like another one, here in lower case.
    TQueryEditor_DataClassInfo* unknown = fEditor->DataClassInfos()->Add(QStringLiteral("NO_SUCH"));
    EXPECT_EQ(unknown->DataClass(), nullptr);
    EXPECT_EQ(unknown->Count(), 0);
    EXPECT_EQ(unknown->RecordTemplate(), nullptr);
    EXPECT_EQ(fEditor->DataClassInfos()->GetByName(QStringLiteral("no_such")), unknown);
    TQueryEditor_DataClassInfo* contact = fEditor->DataClassInfos()->Add(QStringLiteral("CONTACT"));
    // The info has one entry for each normalized field of the class.
    EXPECT_EQ(contact->Count(), fContact->GetNormalizedFields()->Count());
    // The full name is given in lower case, yet the entry keeps the name as the class spells it.
    TQueryEditor_FieldInfo* found = contact->FieldInfoByField(FullName("NAME").toLower());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), QStringLiteral("NAME"));
    // A lookup field can be used in a condition, a calculated one cannot. Null counts as not
    // supported, so a caller need not test for it first.
    EXPECT_TRUE(IsFieldKindSupported(Field("OWNER")));
    EXPECT_FALSE(IsFieldKindSupported(Field("TOTAL")));
    EXPECT_FALSE(IsFieldKindSupported(nullptr));
}

TEST_F(QueryEditorTest, ValueToStrShowsDateTimesLocallyAndObjectsAsNothing) {
    // The expected texts are in local time, so the zone is fixed to UTC to get the same text on
    // every machine. tzset() makes the C library take over the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    TQueryEditor_FieldInfo* seen = Info("SEEN");
    TQueryEditor_FieldInfo* name = Info("NAME");
    // Worked out with the display format of SEEN instead of being written down. Null and a text
    // that is no date must give this same text, so a date field never shows the raw value.
    const QString noDate = DateTimeToQDateTime(NoDate, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // Serves as a script object, which has no text to show: the expected result is an empty
    // string, not an error.
    TRef<TCondition> object = MakeRef<TCondition>();
    struct TCase {
        const char* Name;
        TQueryEditor_FieldInfo* Field;
        TVariant Value;
        QString Text;
    } cases[] = {
        {"date 0", seen, TVariant::FromDate(0.0), noDate},
        {"null", seen, TVariant::Null(), noDate},
        {"not a date", seen, TVariant(QStringLiteral("soon")), noDate},
        {"a date", seen, TVariant::FromDate(EncodeDateTime(2024, 3, 4, 5, 6, 0, 0)), QStringLiteral("04.03.2024 05:06")},
        {"script object", name, TVariant(static_cast<IUnknown*>(static_cast<ICondition*>(object.get())), varV8JsObject), ""},
        {"text", name, TVariant(QStringLiteral("Ann")), QStringLiteral("Ann")},
        {"number", name, TVariant(42), QStringLiteral("42")},
    };
    // SEEN has the display format dd.MM.yyyy HH:mm, so 4 March 2024, 5:06 reads "04.03.2024
    // 05:06". NAME takes values as they come, the number 42 included.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ValueToStr(c.Field, c.Value), c.Text);
    }
}

// SetField and SetConditionOperator by field kind.
TEST_F(QueryEditorTest, AFieldKeepsOnlyAnOperatorItOffers) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("AMOUNT"), coBetween, TVariant(1)); });
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // When the new field offers the operator Before, it stays: Between survives the change from
    // SEEN to BORN. Otherwise the field's own default takes over, which is coContaining for NAME
    // and coEqual for OWNER and BORN.
    struct TCase {
        TConditionOperator Before;
        const char* Field;
        TConditionOperator After;
    } cases[] = {{coBetween, "NAME", coContaining},
                 {coBetween, "OWNER", coEqual},
                 {coContaining, "BORN", coEqual},
                 {coBetween, "BORN", coBetween},
                 {coLastNDays, "SEEN", coLastNDays}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Field);
        // Going through AMOUNT gives every case the same start. The next field is one that offers
        // Before: NAME for coContaining, SEEN for Between and the day count.
        row->SetField(Info("AMOUNT"));
        row->SetField(Info(c.Before == coContaining ? "NAME" : "SEEN"));
        row->SetConditionOperator(c.Before);
        // If the starting operator had been refused, the check after the field change would prove
        // nothing, so the test stops here.
        ASSERT_EQ(row->ConditionOperator(), c.Before);
        row->SetField(Info(c.Field));
        EXPECT_EQ(row->ConditionOperator(), c.After);
    }
    row->SetField(Info("NAME"));
    // The operator setter keeps the same rule as the field setter: an operator the field lacks
    // raises no error and leaves the row at coContaining.
    row->SetConditionOperator(coBetween);
    EXPECT_EQ(row->ConditionOperator(), coContaining) << "dtVarString offers no Between";
}

TEST_F(QueryEditorTest, TheValueEditorIsRebuiltOnlyAcrossTextAndDayCountOperators) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("x"))); });
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // The cases form a chain, each starting from the operator the one before has left; the first
    // starts from coEqual. coLike to coContaining and on to coEndsWith stay among the text
    // operators and keep the editor, while each step to or from coEqual replaces it.
    struct TCase {
        TConditionOperator To;
        bool Rebuilt;
    } cases[] = {{coStartsWith, true}, {coEqual, true}, {coLike, true}, {coContaining, false}, {coEndsWith, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(TQueryEditor::OperatorCaption(c.To).toStdString());
        // Set in each pass, because a rebuild leaves one empty value behind.
        row->Values()->GetValue(0)->SetValue(TVariant(QStringLiteral("kept")));
        // A rebuild shows in the address: the row has new editor properties afterwards, and the
        // same ones when nothing was rebuilt.
        const TEditProperties* before = row->EditorProperties();
        row->SetConditionOperator(c.To);
        EXPECT_EQ(row->EditorProperties() != before, c.Rebuilt);
        EXPECT_EQ(Values(row), QStringList(c.Rebuilt ? QStringLiteral("-") : QStringLiteral("kept")));
    }
}

TEST_F(QueryEditorTest, QueryParameterRowsFollowTheirParameterAndWriteTheOperatorOnlyWhenAllowed) {
    // Belongs to no class and is missing among CONTACT's fields. It is declared before the
    // parameter that points to it, so it is destroyed after it.
    TClassField loose(nullptr);
    loose.SetName(QStringLiteral("LOOSE"));
    loose.SetDataType(dtInteger);
    TRef<TQueryParameters> list = MakeRef<TQueryParameters>();
    TRef<TQueryParameter> amount(new TQueryParameter(QStringLiteral("Amount"), coEqual, TVariant(3), fContact,
                                                     Field("AMOUNT")));
    TRef<TQueryParameter> extra(new TQueryParameter(QStringLiteral("Extra"), coEqual, TVariant(), fContact, &loose));
    list->Add(amount.get());
    list->Add(extra.get());
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        fEditor->Options().SetAllowConditionChange(allowed);
        // The first pass ends with the value 7, so operator and value are set back before the list
        // is loaded again.
        amount->Operator(coEqual);
        amount->Value(TVariant(3));
        fEditor->SetQueryParameters(list.get());
        TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
        EXPECT_EQ(row->ConditionFieldDisplayText(), QStringLiteral("Amount"));
        EXPECT_EQ(Values(row), QStringList(QStringLiteral("3")));
        // The row takes the new operator in both passes; the option decides only whether it
        // reaches the parameter. Without permission the row shows coGreaterThan while the
        // parameter stays at coEqual.
        row->SetConditionOperator(coGreaterThan);
        EXPECT_EQ(amount->Operator(), allowed ? coGreaterThan : coEqual);
        EXPECT_EQ(row->ConditionOperator(), coGreaterThan);
        // Set on the parameter itself, with no reload and no layout after it: the row must learn
        // of the change from the parameter.
        amount->Value(TVariant(7));
        EXPECT_EQ(Values(row), QStringList(QStringLiteral("7"))) << "the row follows the parameter's value";
    }
    TQueryEditor_ConditionItemViewInfo* outside = ItemRow(1);
    ASSERT_NE(outside->FieldInfo(), nullptr);
    EXPECT_EQ(outside->FieldInfo()->Field, &loose) << "a field outside the class's fields gets an info of its own";
    // The list was loaded twice, yet the count has grown by one, so a foreign field does not pile
    // up with repeated loading.
    EXPECT_EQ(fEditor->DataClassInfos()->GetByName(QStringLiteral("CONTACT"))->Count(),
              fContact->GetNormalizedFields()->Count() + 1);
}

// A row built from a parameter whose text operator rebuilds its editor shows the parameter's value
// and leaves it as it was: building writes nothing back.
TEST_F(QueryEditorTest, ARowBuiltFromAParameterKeepsTheParametersValue) {
    // Building the row can replace its value editor, and a rebuild empties the values. If that
    // empty value were written back, the parameter would lose "sales".
    for (const TConditionOperator op : {coContaining, coStartsWith, coEqual}) {
        SCOPED_TRACE(TQueryEditor::OperatorCaption(op).toStdString());
        TRef<TQueryParameters> list = MakeRef<TQueryParameters>();
        TRef<TQueryParameter> name(
            new TQueryParameter(QStringLiteral("Name"), op, TVariant(QStringLiteral("sales")), fContact, Field("NAME")));
        list->Add(name.get());
        fEditor->SetQueryParameters(list.get());
        // The parameter is checked as well as the row: a row showing the right text would not
        // reveal that the parameter had been overwritten.
        EXPECT_EQ(V2Str(name->Value()), QStringLiteral("sales"));
        EXPECT_EQ(name->Operator(), op);
        EXPECT_EQ(Values(ItemRow(0)), QStringList(QStringLiteral("sales")));
    }
}

// Saving to the parameter and loading from it.
TEST_F(QueryEditorTest, ValuesGoToTheParameterAsTheOperatorCountsThem) {
    TRef<TQueryParameters> list = MakeRef<TQueryParameters>();
    TRef<TQueryParameter> parameter(new TQueryParameter(QStringLiteral("Amount"), coIn, TVariant(), fContact,
                                                        Field("AMOUNT")));
    list->Add(parameter.get());
    fEditor->SetQueryParameters(list.get());
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // In leaves empty values out, so 1, empty, 3 is saved as [1,3]. Between needs both ends and
    // saves as unassigned when one is empty. For coEqual an empty value saves as unassigned, but
    // no value at all saves as null.
    struct TCase {
        TConditionOperator Operator;
        std::vector<TVariant> Values;
        QString Saved;
    } cases[] = {{coIn, {TVariant(1), TVariant(), TVariant(3)}, QStringLiteral("[1,3]")},
                 {coBetween, {TVariant(1), TVariant()}, QStringLiteral("unassigned")},
                 {coBetween, {TVariant(1), TVariant(9)}, QStringLiteral("[1,9]")},
                 {coEqual, {TVariant()}, QStringLiteral("unassigned")},
                 {coEqual, {}, QStringLiteral("null")}};
    // Empty and null are two states of a variant and must be told apart here. Whatever is neither
    // is read as an array, so a case that saves a single plain value would need a branch of its
    // own.
    const auto text = [](const TVariant& AValue) {
        if (AValue.IsEmpty()) return QStringLiteral("unassigned");
        if (AValue.IsNull()) return QStringLiteral("null");
        QStringList items;
        for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i)
            items << V2Str(AValue.GetElement(i));
        return u'[' + items.join(u',') + u']';
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Saved.toStdString());
        row->SetConditionOperator(c.Operator);
        // A change of operator may keep the old values, so the list is emptied and filled with
        // exactly those of the case.
        row->Values()->Clear();
        for (const TVariant& value : c.Values)
            row->Values()->AddValue()->SetValue(value);
        row->SaveValues();
        EXPECT_EQ(text(parameter->Value()), c.Saved);
        // The row follows its parameter, so saving could load the result back. With 1, empty, 3
        // the saved array has two elements, and a reload would drop the empty value from the row;
        // the count must stay 3.
        EXPECT_EQ(row->Values()->GetCount(), int32_t(c.Values.size())) << "saving does not re-enter the row";
    }
    row->SetConditionOperator(coBetween);
    // Both bounds are inclusive: 0 to 2 makes three elements, filled with 5, 6 and 7. Between
    // takes the first two, so the row shows 5 and 6 and ignores 7.
    TVariant three = TVariant::CreateArray(varVariant, 0, 2);
    for (int32_t i = 0; i < 3; ++i)
        three.PutElement(i, TVariant(5 + i));
    parameter->Value(three);
    EXPECT_EQ(Values(row), QStringList({QStringLiteral("5"), QStringLiteral("6")}));
}

TEST_F(QueryEditorTest, AConditionHasAValueAsItsOperatorReadsTheValues) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("AMOUNT"), coIn, TVariant(1)); });
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // In goes by its first value: empty, 3 counts as no value, while 3, empty counts as one.
    // Between needs both ends, and IsNull needs none. For coEqual an empty text is no value, yet a
    // row without any value entry counts as having one.
    struct TCase {
        TConditionOperator Operator;
        std::vector<TVariant> Values;
        bool HasValue;
    } cases[] = {{coIn, {TVariant(), TVariant(3)}, false}, {coIn, {TVariant(3), TVariant()}, true},
                 {coEqual, {}, true},                      {coBetween, {TVariant(1), TVariant()}, false},
                 {coIsNull, {TVariant()}, true},           {coEqual, {TVariant(QString())}, false}};
    for (const TCase& c : cases) {
        row->SetConditionOperator(c.Operator);
        row->Values()->Clear();
        for (const TVariant& value : c.Values)
            row->Values()->AddValue()->SetValue(value);
        EXPECT_EQ(row->GetHasValue(), c.HasValue) << TQueryEditor::OperatorCaption(c.Operator).toStdString();
    }
}

TEST_F(QueryEditorTest, TheAddButtonNeedsAValueAndRemovingTheFocusedValueMovesTheFocusBack) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("AMOUNT"), coIn, TVariant(1)); });
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // Together with the loaded 1 this makes three values at the indexes 0 to 2.
    for (int32_t i = 2; i <= 3; ++i)
        row->Values()->AddValue()->SetValue(TVariant(i));
    fEditor->LayoutChanged();
    EXPECT_FALSE(row->Values()->AddButtonRect().isEmpty());
    fEditor->SetFocusedRow(row, fhtValue, 2);
    // The focused value is the last one, so its index no longer exists afterwards and the focus
    // steps back from 2 to 1.
    row->Values()->RemoveValue(2);
    EXPECT_EQ(fEditor->FocusedInfo().ValueIndex, 1);
    fEditor->SetFocusedRow(row, fhtValue, 0);
    // Removing the first value cannot step back further. The index stays 0 and now means the value
    // 2, which has moved up.
    row->Values()->RemoveValue(0);
    EXPECT_EQ(fEditor->FocusedInfo().ValueIndex, 0);
    row->Values()->Clear();
    // The button's rectangle is set by the layout, so it is read after a new one.
    fEditor->LayoutChanged();
    EXPECT_TRUE(row->Values()->AddButtonRect().isEmpty()) << "no value, no add button";
}

// The lookup record of a key is read once and shows its lookup fields after the key.
TEST_F(QueryEditorTest, ALookupValueShowsTheKeyAndTheRecordsTextsAndIsAskedForOnce) {
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("OWNER"), coEqual, TVariant(QStringLiteral("p1"))); });
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // Counts the record reads among the recorded calls, which tells a remembered text from one
    // fetched again.
    const auto reads = [this] { return fServer->Calls.filter(QStringLiteral("RecordsRead")).size(); };
    // Loading the condition may have made calls of its own; clearing them lets the count start at
    // zero.
    fServer->Calls.clear();
    // One answer is queued, for the key p2. The later read for "missing" finds none waiting and so
    // yields no record.
    fServer->RecordsAnswers.push_back(
        {ClientDataTests::Table({"ID", "OWNER_FIRST", "OWNER_LAST"},
                                {TVariantArray{QStringLiteral("p2"), QStringLiteral("Ann"), QStringLiteral("Lee")}})});
    // The text is the key followed by the lookup fields in their order, parted by blanks.
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("p2"))), QStringLiteral("p2 Ann Lee"));
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(fServer->LastCondition.contains(QStringLiteral("p2"))) << fServer->LastCondition.toStdString();
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("p2"))), QStringLiteral("p2 Ann Lee"));
    // Without a record the key stands alone. This result is remembered too, or a key that does not
    // exist would cause a read each time its row is drawn.
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("missing"))), QStringLiteral("missing"));
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("missing"))), QStringLiteral("missing"));
    EXPECT_EQ(reads(), 2) << "each key is asked for once, also one that is not found";
    // The row already has this field; setting it again is enough to drop the remembered records.
    row->SetField(Info("OWNER"));
    // An empty answer this time: if the old record were still in use, the text would read "p2 Ann
    // Lee" and not "p2".
    fServer->RecordsAnswers.push_back({});
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("p2"))), QStringLiteral("p2"));
    EXPECT_EQ(reads(), 3) << "after a field change the key is looked up anew";
}

TEST_F(QueryEditorTest, SourcesTakeQueriesWhereObjectsAndParameterArraysOnly) {
    TRef<TQueryParameter> parameter(new TQueryParameter(QStringLiteral("Amount"), coEqual, TVariant(3), fContact,
                                                        Field("AMOUNT")));
    // A high bound below the low one makes an array without elements. As a source it gives an
    // empty parameter list, not a null one.
    TVariant empty = TVariant::CreateArray(varVariant, 0, -1);
    fEditor->SetSource(empty);
    EXPECT_EQ(fEditor->Root()->GetRowCount(), 0);
    ASSERT_NE(fEditor->QueryParameters(), nullptr);
    EXPECT_EQ(fEditor->QueryParameters()->Count(), 0);

    TVariant one = TVariant::CreateArray(varVariant, 0, 0);
    one.PutElement(0, TVariant(static_cast<IQueryParameter*>(parameter.get())));
    fEditor->SetSource(one);
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1);
    // Kept to compare by address: a refused source must leave this very list in place, not an
    // equal one built again.
    IQueryParameters* before = fEditor->QueryParameters();
    // The valid parameter comes first, so a source loaded element by element would already have
    // changed the editor when the number is met. The array has to be checked whole before anything
    // is replaced.
    TVariant mixed = TVariant::CreateArray(varVariant, 0, 1);
    mixed.PutElement(0, TVariant(static_cast<IQueryParameter*>(parameter.get())));
    mixed.PutElement(1, TVariant(5));
    try {
        fEditor->SetSource(mixed);
        ADD_FAILURE() << "an array with a number";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("QueryParametersView.Source accepts only Query object or QueryParameter array!"));
    }
    EXPECT_EQ(fEditor->QueryParameters(), before) << "nothing changes";
    EXPECT_EQ(fEditor->Root()->GetRowCount(), 1);
    // A single number is refused like a number in an array.
    EXPECT_THROW(fEditor->SetSource(TVariant(5)), Exception);

    TRef<TQuery> query = MakeRef<TQuery>();
    // The same parameter object goes into the query, so the row can be checked by address at the
    // end.
    query->Parameters()->Add(parameter.get());
    // The query itself is not passed, just its where root. The editor has to find the query from
    // there and then load its parameters.
    fEditor->SetSource(TVariant(static_cast<IUnknown*>(static_cast<IWhereReader*>(query->WhereRoot()))));
    EXPECT_EQ(fEditor->Query(), query.get()) << "a where object loads its query";
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1);
    EXPECT_EQ(ItemRow(0)->QueryParameter(), parameter.get());
}

TEST_F(QueryEditorTest, ValueFormWritesEachMatchingItemOnceAndLeavesHiddenItemsAsTheyWere) {
    TRef<TCondition> condition = Load(
        [&](TCondition& ACondition) {
            // Names a field that CONTACT does not have, so the value form has no row for it. The
            // two groups after it hold the same field with the values 1 and 2.
            ACondition.Where(QStringLiteral("CONTACT.NOPE"), coEqual, TVariant(1));
            ACondition.And()->OpenBracket()->Where(FullName("AMOUNT"), coEqual, TVariant(1));
            ACondition.Or()->OpenBracket()->Where(FullName("AMOUNT"), coEqual, TVariant(2));
        },
        false);
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1) << "one row for the field and label of both groups";
    // One edit in the merged row stands for both groups: accepting puts 8 in place of the 1 in the
    // first and of the 2 in the second.
    ItemRow(0)->Values()->GetValue(0)->SetValue(TVariant(8));
    fEditor->SetModified(true);
    fEditor->AcceptChanges();
    EXPECT_EQ(ParamText(condition->Item(0)), QStringLiteral("1")) << "the unknown field's item is unchanged";
    EXPECT_TRUE(condition->Item(0)->GetVisible()) << "only the editing copy hides it";
    EXPECT_EQ(ParamText(condition->Item(1)->SubCondition()->Item(0)), QStringLiteral("8"));
    EXPECT_EQ(ParamText(condition->Item(2)->SubCondition()->Item(0)), QStringLiteral("8"));
    // A successful accept clears the flag; a refused one leaves it set.
    EXPECT_FALSE(fEditor->IsModified());
}

TEST_F(QueryEditorTest, TheDesignerWritesGroupsThroughTheirBindAndBetweenInOrder) {
    TRef<TCondition> condition = Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("AMOUNT"), coBetween, TVariant(1));
        ACondition.OrNot()->OpenBracket()->Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("x")));
    });
    TQueryEditor_ConditionItemViewInfo* between = ItemRow(0);
    // The row starts with the single value 1. It is emptied and given both ends in the wrong
    // order, 10 before 5, and accepting must write the lower one first.
    between->Values()->Clear();
    between->Values()->AddValue()->SetValue(TVariant(10));
    between->Values()->AddValue()->SetValue(TVariant(5));
    fEditor->LayoutChanged();
    fEditor->AcceptChanges();
    // The accepted rows are written into the condition object handed to the editor. The count is
    // asserted first because the items are then read by index.
    ASSERT_EQ(condition->Count(), 2);
    EXPECT_EQ(ParamText(condition->Item(0)), QStringLiteral("5,10"));
    // The bind belongs to the group and not to its first item, so it must survive on the bracket
    // itself.
    EXPECT_EQ(condition->Item(1)->GetBind(), QStringLiteral("or not"));
    // Asserted because SubCondition() is used right after it.
    ASSERT_TRUE(condition->Item(1)->IsItemList());
    EXPECT_EQ(condition->Item(1)->SubCondition()->Item(0)->GetFieldName(), FullName("NAME"));
}

TEST_F(QueryEditorTest, ARowThatIsNotReadyRefusesTheAcceptAndTakesTheFocus) {
    TRef<TCondition> condition = Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("AMOUNT"), coEqual, TVariant(1))->And()->Where(FullName("NAME"), coEqual, TVariant(2));
    });
    // The text of the whole condition is kept, so that a partly written accept would show, also in
    // the first row, which is valid.
    const QString before = condition->ToString();
    fEditor->LayoutChanged();
    // A row without a field is not ready, which makes the editor as a whole invalid.
    ItemRow(1)->SetField(nullptr);
    fEditor->SetModified(true);
    EXPECT_FALSE(fEditor->IsValid());
    EXPECT_THROW(fEditor->AcceptChanges(), EAbort);
    // The edits are still pending after a refused accept, so the flag stays set and the user can
    // go on from the row that has the focus.
    EXPECT_TRUE(fEditor->IsModified());
    EXPECT_EQ(condition->ToString(), before);
    EXPECT_EQ(fEditor->GetFocusedRow(), ItemRow(1));
}

TEST_F(QueryEditorTest, AFieldWithoutALabelGoesByItsNameAndItsRowIsAccepted) {
    // Done before the load, so that the field infos and the rows are made from the field without a
    // label.
    Field("CODE")->SetLabel(QString());
    TRef<TCondition> condition = Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("AMOUNT"), coEqual, TVariant(1))->And()->Where(FullName("NAME"), coEqual, TVariant(2));
    });
    fEditor->LayoutChanged();
    // Chosen in the designer's field list, where it reads as its name.
    TQueryEditor_ComboItems items;
    ItemRow(1)->FillFieldCombobox(items);
    // The entries carry the field's name as their value, so the search does not depend on the
    // shown text, which is checked separately.
    const auto code = std::find_if(items.begin(), items.end(),
                                   [](const auto& AItem) { return V2Str(AItem.Value) == QStringLiteral("CODE"); });
    ASSERT_NE(code, items.end());
    EXPECT_EQ(code->Description, QStringLiteral("CODE"));
    // Replaces NAME in the second row. Without a label, the row's text falls back to the name; an
    // empty text would leave a valid row looking unfilled.
    ItemRow(1)->SetField(Info("CODE"));
    EXPECT_EQ(ItemRow(1)->ConditionFieldText(), QStringLiteral("CODE"));
    fEditor->SetModified(true);
    EXPECT_TRUE(fEditor->IsValid());
    EXPECT_NO_THROW(fEditor->AcceptChanges());
    ASSERT_EQ(condition->Count(), 2);
    // The second item, loaded with NAME, now carries the chosen field, so the accept wrote the
    // change and did not merely pass.
    EXPECT_EQ(condition->Item(1)->GetFieldName(), FullName("CODE"));
}

TEST_F(QueryEditorTest, LoadingASearchQuerySetsNoFlagAndShowsItsRecordLimitOnlyWhenCustomised) {
    TSearchQuery query(static_cast<IDataClass*>(fContact));
    query.SetLabel(QStringLiteral("Find"));
    query.GetQueryCondition()->Where(FullName("AMOUNT"), coEqual, TVariant(1));
    int changes = 0;
    // Set before the load, so that a report raised while the query is being taken over would be
    // counted.
    fEditor->OnChange = [&](TQueryEditor*) { ++changes; };
    fEditor->SetSearchQuery(&query);
    EXPECT_FALSE(fEditor->IsModified());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fEditor->EditorCaption(), QStringLiteral("Find"));
    EXPECT_EQ(fEditor->Root()->DataClassLabel(), QStringLiteral("Contacts"));
    EXPECT_EQ(fEditor->AdditionalPropsRoot()->GetRowCount(), 0) << "5000 is not customised";
    // Accepting without a limit row must leave the query's limit as it was.
    fEditor->AcceptChanges();
    EXPECT_EQ(query.GetLimit(), 5000);

    // Switching the customising on is a change by the user and reports once, unlike the load. It
    // adds the limit row.
    fEditor->ChangeAdditionalPropsCustomized();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(fEditor->AdditionalPropsRoot()->GetRowCount(), 1);
    TQueryEditor_AdditionalPropViewInfo* prop = fEditor->AdditionalPropsRoot()->GetProp(0);
    EXPECT_EQ(prop->PropName(), QStringLiteral("MAX_REC_COUNT"));
    EXPECT_EQ(prop->PropText(), UIResources::Text(UIResources::TUIText::MaxRecordCount));
    EXPECT_EQ(UIResources::Key(UIResources::TUIText::MaxRecordCount), QStringLiteral("Max. Record Count"));
    // The index over all rows runs on into the additional properties, which come last, so the last
    // index gives the limit row.
    EXPECT_EQ(fEditor->GetAllRows(fEditor->GetRowCount() - 1), prop);
    prop->SetValue(TVariant(250));
    fEditor->AcceptChanges();
    EXPECT_EQ(query.GetLimit(), 250);
    // The same query is loaded again with its limit now at 250, which differs from 5000, so the
    // row appears without the user switching it on.
    fEditor->SetSearchQuery(&query);
    EXPECT_EQ(fEditor->AdditionalPropsRoot()->GetRowCount(), 1) << "another limit is customised";
}

TEST_F(QueryEditorTest, TheMustCheckFocusesTheFirstMustConditionWithoutValueInDisplayOrder) {
    Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("AMOUNT"), coEqual, TVariant(1));
        ACondition.And()->OpenBracket()->Where(FullName("NAME"), coEqual, TVariant());
        ACondition.And()->Where(FullName("CODE"), coEqual, TVariant());
        // The flags are set out of display order on purpose: NAME in the bracket, then CODE, then
        // AMOUNT. The check must go by the rows from top to bottom. AMOUNT has the value 1 and
        // passes, so NAME is the first one found, one level down.
        ACondition.Item(1)->SubCondition()->Item(0)->SetMust(true);
        ACondition.Item(2)->SetMust(true);
        ACondition.Item(0)->SetMust(true);
    });
    // The check does more than answer: when it fails it moves the focus to the value that has to
    // be filled in.
    EXPECT_FALSE(fEditor->CheckMustConditionNeedsValue());
    EXPECT_EQ(fEditor->GetFocusedRow(), fEditor->Root()->GetRow(1)->GetRow(0));
    EXPECT_EQ(fEditor->FocusedInfo().HitTest, fhtValue);
    EXPECT_EQ(fEditor->FocusedInfo().ValueIndex, 0);
    // NAME and CODE are both filled before the next check, since CODE would fail it once NAME has
    // passed.
    fEditor->Root()->GetRow(1)->GetRow(0)->AsConditionItemViewInfo()->Values()->GetValue(0)->SetValue(TVariant(2));
    ItemRow(2)->Values()->GetValue(0)->SetValue(TVariant(QStringLiteral("c")));
    EXPECT_TRUE(fEditor->CheckMustConditionNeedsValue());
}

} // namespace
