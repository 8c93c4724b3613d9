// The records view's view structures and their columns.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataClass.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Filtering.h"
#include "Common/Common.Grouping.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Summary.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// TRecordsView_Column

TRecordsView_Column::TRecordsView_Column(TDataRecordsView* AControl, int32_t AIndex, TClassField* AField,
                                         IUIAttribute* ALayout, bool AVisible)
    : Control(AControl), Index(AIndex), Field(AField), Layout(ALayout), fVisible(AVisible) {}

// The attribute's name wins over the field's, while Label asks the field first. ColumnsByName and
// SyncIndexes find columns by this name, so a change here also changes which fields the grouping,
// sorting, summary and filter settings reach.
QString TRecordsView_Column::Name() const {
    if (Layout) return Layout->GetName();
    return Field ? Field->GetName() : QString();
}

// Empty for a column built from an attribute alone.
QString TRecordsView_Column::jsName() const {
    return Field ? Field->GetJavaScriptName() : QString();
}

QString TRecordsView_Column::Label() const {
    if (Field) return Field->GetLabel();
    return Layout ? Layout->GetLabel() : QString();
}

// A column without a label is headed by its name, so a header is blank just when both are empty.
QString TRecordsView_Column::Caption() const {
    const QString label = Label();
    return label.isEmpty() ? Name() : label;
}

TDataClassField::DataType TRecordsView_Column::DataType() const {
    if (IsLookup()) {
        // A lookup with more than one normalized field shows several texts joined, so the column
        // counts as text whatever type its key has. An integer key with two such fields gives
        // dtVarString, and Alignment then puts it on the left.
        TClassFieldLookupDefinition* lookup = LookUp();
        if (lookup && lookup->NormalizedFields() && lookup->NormalizedFields()->Count() > 1) return dtVarString;
    }
    if (Field) return Field->DataType();
    return Layout ? Layout->GetType() : dtVarString;
}

// 0 stands for no known size, as for a column without a field.
int32_t TRecordsView_Column::Size() const {
    return Field ? Field->GetSize() : 0;
}

TVariant TRecordsView_Column::DisplayWidth() const {
    if (Field) return Field->GetDisplayWidth();
    return Layout ? Layout->GetWidth() : TVariant();
}

// True implies that Field is set. The more specific lookup tests below ask this first and can then
// use Field without a check of their own.
bool TRecordsView_Column::IsLookup() const {
    return Field && Field->IsLookup();
}

bool TRecordsView_Column::IsCalculated() const {
    return Field && Field->IsCalculated();
}

bool TRecordsView_Column::IsOverridden() const {
    return Field && Field->IsOverridden();
}

bool TRecordsView_Column::IsListLookup() const {
    return IsLookup() && Field->IsListLookup();
}

bool TRecordsView_Column::IsSearchLookup() const {
    return IsLookup() && Field->IsSearchLookup();
}

bool TRecordsView_Column::IsMasterLookup() const {
    return IsLookup() && Field->IsMasterLookup();
}

bool TRecordsView_Column::IsDataLinkLookup() const {
    return IsLookup() && LookUp()->GetDataClass() == QLatin1String("SYS$DATA");
}

bool TRecordsView_Column::IsReferenceLookup() const {
    return IsLookup() && Field->IsLookupByReference();
}

bool TRecordsView_Column::IsStaticLookup() const {
    // Three sources make a column a static lookup: the field's definition, a list of values on the
    // attribute that isn't empty, or a getter for values. The getter counts by being there; it
    // isn't called, so no row is needed.
    if (Field && Field->IsStaticLookup()) return true;
    if (!Layout) return false;
    const TRef<IUIAttributeValues> values = Layout->GetPossibleValues();
    return (values && values->Count() > 0) || bool(Layout->GetPossibleValuesGetter());
}

bool TRecordsView_Column::CanLookupAdd() const {
    return IsLookup() && LookUp()->GetCanAdd();
}

bool TRecordsView_Column::CanLookupEdit() const {
    return IsLookup() && LookUp()->GetCanEdit();
}

bool TRecordsView_Column::CanLookupSearch() const {
    return IsSearchLookup() && LookUp()->GetCanSearch();
}

bool TRecordsView_Column::CanLookupRefresh() const {
    return IsListLookup() && LookUp()->GetCanRefresh();
}

bool TRecordsView_Column::IsStaticLookupOnlyImages() const {
    if (!IsStaticLookup()) return false;
    // The question concerns the whole column, so a getter is called here with an empty row.
    const TRef<IUIAttributeValues> values = PossibleValues(TVariant());
    if (!values || values->Count() == 0) return false;
    for (int32_t i = 0; i < values->Count(); ++i) {
        const TRef<IUIAttributeValue> value = values->Get(i);
        // One value without an icon, or with a label, is enough for false, and so is an empty
        // list. A field's lookup that isn't fixed gives false too, because PossibleValues then
        // leaves its icons blank.
        if (value->GetIcon().isEmpty() || !value->GetLabel().isEmpty()) return false;
    }
    return true;
}

// Null for a column without a field. Callers either test IsLookup first or check the result.
TClassFieldLookupDefinition* TRecordsView_Column::LookUp() const {
    return Field ? Field->GetLookUp() : nullptr;
}

QString TRecordsView_Column::LookupKeyField() const {
    return IsLookup() ? LookUp()->GetKeyField() : QString();
}

TUIScriptFunction TRecordsView_Column::ValueGetter() const {
    return Layout ? Layout->GetValueGetter() : TUIScriptFunction();
}

TUIScriptFunction TRecordsView_Column::ValueSetter() const {
    return Layout ? Layout->GetValueSetter() : TUIScriptFunction();
}

TUIScriptFunction TRecordsView_Column::PossibleValuesGetter() const {
    return Layout ? Layout->GetPossibleValuesGetter() : TUIScriptFunction();
}

TRef<IUIAttributeValues> TRecordsView_Column::PossibleValues(const TVariant& ARow) const {
    // A getter takes precedence, since its answer can differ from row to row. Next comes the
    // attribute's own list if it has entries, and last the field's static lookup.
    if (const TUIScriptFunction getter = PossibleValuesGetter())
        return TRef<IUIAttributeValues>(TUIAttributeValues::CallValuesGetter(getter, ARow).get());
    if (Layout) {
        TRef<IUIAttributeValues> values = Layout->GetPossibleValues();
        if (values && values->Count() > 0) return values;
    }
    // Null, not an empty list, when no source applies; callers have to check for it.
    if (!Field || !Field->IsStaticLookup()) return {};
    TClassFieldStaticLookupDefinition* lookup = Field->GetStaticLookUp();
    TRef<TUIAttributeValues> values = MakeRef<TUIAttributeValues>();
    for (int32_t i = 0; lookup && i < lookup->GetValues()->Count(); ++i) {
        TClassFieldStaticLookupItem* item = lookup->GetValues()->Get(i);
        const TRef<IUIAttributeValue> value = values->Add(item->GetValue(), QString());
        // Labels and images are passed on for a fixed lookup; otherwise the entries carry their
        // values alone.
        if (lookup->GetFixed()) {
            value->SetLabel(item->GetLabel());
            value->SetIcon(item->GetImage());
        }
    }
    return TRef<IUIAttributeValues>(values.get());
}

bool TRecordsView_Column::IsEnabled(const TVariant& ARow) const {
    // A column without an attribute follows the whole control. With an attribute, its getter is
    // asked for the row and overrides the fixed setting.
    if (!Layout) return Control ? Control->isEnabled() : true;
    if (const TUIScriptFunction getter = Layout->GetEnabledGetter())
        return UIScript::ToBoolean(TUIAttribute::CallGetter(getter, ARow), false);
    return Layout->GetEnabled();
}

// Layout must be set: IsReadOnly tests it before calling.
bool TRecordsView_Column::AttributeReadOnly(const TVariant& ARow) const {
    // A value that comes from a getter has nowhere to be written without a setter.
    if (ValueGetter() && !ValueSetter()) return true;
    if (const TUIScriptFunction getter = Layout->GetReadOnlyGetter())
        return UIScript::ToBoolean(TUIAttribute::CallGetter(getter, ARow), false);
    return Layout->GetReadOnly();
}

bool TRecordsView_Column::IsReadOnly(const TVariant& ARow) const {
    // The tests go from the whole control down to the single cell, and the first one that forbids
    // editing ends the search. The script getters for the row are thus not called when the
    // control's options already say read-only.
    if (Control && Control->Options().ReadOnly()) return true;
    if (!IsEnabled(ARow)) return true;
    // Fields of level 1 and above and calculated fields can't be edited, whatever the attribute
    // says.
    if (Field && (Field->GetLevel() >= 1 || Field->IsCalculated())) return true;
    if (Field && ValueGetter() && !ValueSetter()) return true;
    return Layout && AttributeReadOnly(ARow);
}

Qt::Alignment TRecordsView_Column::Alignment() const {
    // An attribute's alignment codes: 0 left, 1 right, 2 centre.
    static constexpr Qt::AlignmentFlag Codes[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // -1 means that the attribute sets no alignment, and the type decides below. Any other code
    // outside 0 to 2 falls back to left, which also keeps the index inside the table.
    if (Layout && Layout->GetAlignment() != -1) {
        const int32_t code = Layout->GetAlignment();
        return code >= 0 && code <= 2 ? Codes[code] : Qt::AlignLeft;
    }
    // Tested before the type, because such a column can hold a number and yet show a label.
    if (IsStaticLookup()) return Qt::AlignLeft;
    // Integers, large integers, numerics, currencies, floats, doubles and BCDs lie in one run.
    const TDataClassField::DataType type = DataType();
    // The comparison relies on the order in which the types are declared: a type inserted between
    // dtInteger and dtFMTBcd would be aligned right as well.
    return type >= dtInteger && type <= dtFMTBcd ? Qt::AlignRight : Qt::AlignLeft;
}

QString TRecordsView_Column::FormatDisplay() const {
    // An empty format on the attribute counts as not set and lets the field's format through.
    if (Layout && !Layout->GetFormatDisplay().isEmpty()) return Layout->GetFormatDisplay();
    return Field ? Field->GetFormatDisplay() : QString();
}

QString TRecordsView_Column::FormatEdit() const {
    if (Layout && !Layout->GetFormatEdit().isEmpty()) return Layout->GetFormatEdit();
    return Field ? Field->GetFormatEdit() : QString();
}

namespace {

// The getter wins over the fixed text, and with neither of them the default is returned at once.
// The default also goes to StringToColor along with the text.
TColor AttributeColor(const QString& AText, const TUIScriptFunction& AGetter, const TVariant& ARow, TColor ADefault) {
    if (AText.isEmpty() && !AGetter) return ADefault;
    const QString text = AGetter ? V2Str(TUIAttribute::CallGetter(AGetter, ARow)) : AText;
    return StringToColor(text, ADefault);
}

} // namespace

TColor TRecordsView_Column::Background(const TVariant& ARow, int32_t AVisualIndex) const {
    TColor color = TStyleColors::Window;
    // Rows alternate by visual position: index 0 takes Color(), index 1 EvenColor(), index 2
    // Color() again. This stripe is also the default for the attribute's own colour, so it shows
    // through where the attribute sets none.
    if (Control) color = AVisualIndex % 2 == 0 ? Control->Color() : Control->EvenColor();
    if (!Layout) return color;
    return AttributeColor(Layout->GetBackground(), Layout->GetBackgroundGetter(), ARow, color);
}

TColor TRecordsView_Column::Foreground(const TVariant& ARow, int32_t) const {
    if (!Layout) return TStyleColors::WindowText;
    return AttributeColor(Layout->GetForeground(), Layout->GetForegroundGetter(), ARow, TStyleColors::WindowText);
}

QString TRecordsView_Column::ValueToStr(const TVariant& AValue) const {
    if (DataType() == dtDateTime) {
        // A blank, the no-date value and what is no date read as no text: the joined texts of
        // lookups then leave the part out.
        if (VarIsNullOrEmptyOrClear(AValue) || AValue.IsInterface() || AValue.IsArray()) return {};
        TDateTime date = NoDate;
        try {
            // A value such as a text that is no date makes the conversion throw; the cell then
            // stays blank and the error goes no further.
            date = AValue.AsDateTime();
        } catch (const std::exception&) {
            return {};
        }
        if (IsNoDate(date)) return {};
        const QString format = FormatDisplay();
        // The stored time is universal and is shifted to local time here. Marking the result as
        // Qt::UTC keeps Qt from applying the local zone's rules to a clock time that is already
        // local. Two hours ahead of universal time, 22:30 reads 00:30 on the next day.
        return DateTimeToQDateTime(UniversalTimeToLocal(date), Qt::UTC)
            .toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm") : format);
    }
    if (VarIsNullOrEmptyOrClear(AValue) || AValue.IsInterface() || AValue.IsArray() ||
        AValue.VType() == varObject)
        return {};
    // A date of another type can hold the no-date value too, and would otherwise show up as a real
    // date.
    if (VarIsDate(AValue) && IsNoDate(AValue.RawDouble())) return {};
    return V2Str(AValue);
}

// ---------------------------------------------------------------------------------------------
// TRecordsViewStructure

TRecordsViewStructure::TRecordsViewStructure(TDataRecordsView* AControl, TRecordsViewStructure* AParent,
                                             ISorting* ASorting, IGrouping* AGrouping, ISummary* ASummary,
                                             IFiltering* AFilter, int32_t ADetailIndex)
    : Control(AControl), Parent(AParent), DetailIndex(ADetailIndex), Grouping(AGrouping), Summary(ASummary),
      Sorting(ASorting), Filter(AFilter) {}

// Counts this structure as well, so a structure without a parent has depth 1.
int32_t TRecordsViewStructure::Depth() const {
    int32_t depth = 0;
    for (const TRecordsViewStructure* s = this; s; s = s->Parent)
        ++depth;
    return depth;
}

TRecordsView_Column* TRecordsViewStructure::ColumnsByName(const QString& AName) const {
    // The comparison is exact, letter case included, and the first of several columns with the
    // same name is returned.
    for (const auto& column : Columns)
        if (column->Name() == AName) return column.get();
    return nullptr;
}

void TRecordsViewStructure::Append(std::unique_ptr<TRecordsView_Column> AColumn) {
    // One column whose value is calculated, overridden or produced by a getter is enough to set
    // the flag for the whole structure; nothing here resets it.
    if (AColumn->IsCalculated() || AColumn->IsOverridden() || AColumn->ValueGetter()) ReloadAlways = true;
    // Done while the column is still at hand, since the next step moves it into the list and
    // leaves AColumn empty.
    AColumn->InitButtons();
    Columns.push_back(std::move(AColumn));
}

void TRecordsViewStructure::AddColumn(IUIAttribute* AAttribute) {
    // The index -1 means not yet located; SyncIndexes looks the place up by name when a row
    // arrives.
    Append(std::make_unique<TRecordsView_Column>(Control, -1, nullptr, AAttribute, AAttribute->GetVisible()));
}

void TRecordsViewStructure::AddColumn(int32_t AFieldIndex, TClassField* AField, bool AFilter, bool ATopLevelOnly) {
    // Fields listed explicitly are taken without conditions and are visible.
    if (!AFilter) {
        Append(std::make_unique<TRecordsView_Column>(Control, AFieldIndex, AField, nullptr, true));
        return;
    }
    const QString name = AField->GetName();
    const bool inResult = AField->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inResult);
    // A field that isn't part of the result is still loaded when its name is one of these three or
    // when a grouping, summary or sorting refers to it. The trees must therefore be in the
    // structure before its fields are added, which the constructor sees to.
    const bool kept = name == QLatin1String("ID") || name == QLatin1String("STATUS") ||
                      name == QLatin1String("ACSSTAT") || (Grouping && Grouping->Exists(name)) ||
                      (Summary && Summary->Exists(name)) || (Sorting && Sorting->Exists(name)) || inResult;
    if (!kept) return;
    // Kept is not the same as shown. STATUS without the inResult flag becomes a hidden column, and
    // so does a level 1 field with the flag when ATopLevelOnly is set.
    const bool visible = inResult && (!ATopLevelOnly || AField->GetLevel() == 0);
    Append(std::make_unique<TRecordsView_Column>(Control, AFieldIndex, AField, nullptr, visible));
}

// Builds the structure of a class and, through its master-detail dependencies, those of its
// details. Detail structures start without grouping, sorting, summary and filter; TakeNodes can
// supply the first three later.
TRef<TRecordsViewStructure> TRecordsViewStructure::FromDataClass(TDataRecordsView* AControl,
                                                                 TRecordsViewStructure* AParent, ISorting* ASorting,
                                                                 IGrouping* AGrouping, ISummary* ASummary,
                                                                 IFiltering* AFilter, IDataClass* ADataClass,
                                                                 int32_t ADetailIndex) {
    TRef<TRecordsViewStructure> s =
        MakeRef<TRecordsViewStructure>(AControl, AParent, ASorting, AGrouping, ASummary, AFilter, ADetailIndex);
    s->Name = ADataClass->GetName();
    s->Caption = ADataClass->GetLabel();
    s->MonitorUserAccess = ADataClass->IsMonitoredUserAccess() && AControl && AControl->Options().EnableUserAccess();
    TClassFields* fields = ADataClass->GetNormalizedFields();
    for (int32_t i = 0; fields && i < fields->Count(); ++i)
        s->AddColumn(i, fields->Get(i), true, true);
    // The depth limit also ends the recursion when classes depend on each other in a circle. With
    // a limit of 2 the top structure, at depth 1, gets details, while these, at depth 2, get none
    // of their own.
    const bool details = AControl && AControl->Options().ShowDetails() &&
                         s->Depth() < AControl->Options().MaxDetailsDepth();
    if (!ADataClass->HasDetails() || !details) return s;
    const TRef<IDataClassDependencies> dependencies = ADataClass->GetClassesDependOnMe();
    int32_t j = 0;
    for (int32_t i = 0; dependencies && i < dependencies->Count(); ++i) {
        const TRef<IDataClassDependency> dependency = dependencies->Get(i);
        if (dependency->GetType() != TDataClassTypes::MasterDetailDependency) continue;
        const TRef<IDataClass> detailClass = dependency->GetRefDataClassObject();
        if (!detailClass) continue;
        // j goes up just for dependencies that are accepted, so a detail's index equals its
        // position in SubLevels even if others were skipped before it.
        TRef<TRecordsViewStructure> detail =
            FromDataClass(AControl, s.get(), nullptr, nullptr, nullptr, nullptr, detailClass.get(), j++);
        // The dependency's name and label replace those of the class, which keeps two dependencies
        // on the same class distinguishable.
        detail->Name = dependency->GetName();
        detail->Caption = dependency->GetLabel();
        s->SubLevels.push_back(detail);
    }
    return s;
}

// A plain field list has no details, hence the detail index -1. Null fields give a structure
// without columns.
TRef<TRecordsViewStructure> TRecordsViewStructure::FromFields(TDataRecordsView* AControl,
                                                              TRecordsViewStructure* AParent, ISorting* ASorting,
                                                              IGrouping* AGrouping, ISummary* ASummary,
                                                              IFiltering* AFilter, TClassFields* AFields) {
    TRef<TRecordsViewStructure> s =
        MakeRef<TRecordsViewStructure>(AControl, AParent, ASorting, AGrouping, ASummary, AFilter, -1);
    for (int32_t i = 0; AFields && i < AFields->Count(); ++i)
        s->AddColumn(i, AFields->Get(i), true, true);
    return s;
}

// Nested arrays become detail levels, everything else columns: [A, [B, C], D] gives the columns A
// and D and one detail level with B and C. Elements that are neither an attribute nor a field are
// skipped, and a value that is no array gives an empty structure.
TRef<TRecordsViewStructure> TRecordsViewStructure::FromFieldList(TDataRecordsView* AControl,
                                                                 TRecordsViewStructure* AParent, ISorting* ASorting,
                                                                 IGrouping* AGrouping, ISummary* ASummary,
                                                                 IFiltering* AFilter, const TVariant& AFieldList,
                                                                 int32_t ADetailIndex) {
    TRef<TRecordsViewStructure> s =
        MakeRef<TRecordsViewStructure>(AControl, AParent, ASorting, AGrouping, ASummary, AFilter, ADetailIndex);
    if (!AFieldList.IsArray()) return s;
    int32_t detail = 0;
    for (int32_t i = AFieldList.ArrayLowBound(); i <= AFieldList.ArrayHighBound(); ++i) {
        const TVariant element = AFieldList.GetElement(i);
        TRef<IUIAttribute> attribute;
        TClassField* field = nullptr;
        // The detail index counts the nested arrays alone, not the columns between them. It
        // matches the order of the sub-nodes that TakeNodes hands out.
        if (element.IsArray())
            s->SubLevels.push_back(
                FromFieldList(AControl, s.get(), nullptr, nullptr, nullptr, nullptr, element, detail++));
        else if (element.IsInterface() && TUIAttribute::IsAttributeObjectExplicit(element, attribute))
            s->AddColumn(attribute.get());
        else if (element.IsInterface() && TDataClass::IsDataClassFieldObject(element, field))
            s->AddColumn(-1, field, false, false);
    }
    return s;
}

void TRecordsViewStructure::SyncIndexes(const TVariant& ARow) {
    // The lookup by name runs once per structure, so later rows are expected to have their fields
    // in the same order as the first.
    if (IndexesSynced) return;
    TRef<IUIAttributes> attributes;
    if (TRecord* record = TRecord::FromVariant(ARow)) {
        // Set just for a kind of row that is understood. Any other value returns further down with
        // the flag still false, so the next row gets its chance.
        IndexesSynced = true;
        for (const auto& column : Columns) {
            TClassField* field = record->__Fields() ? record->__Fields()->ByName(column->Name()) : nullptr;
            // A column that the record lacks gets -1, replacing the index it was built with.
            column->Index = field ? field->Index() : -1;
        }
    } else if (ARow.IsInterface() && TUIAttributes::IsAttributesObjectExplicit(ARow, attributes)) {
        IndexesSynced = true;
        for (const auto& column : Columns)
            column->Index = attributes->IndexOf(column->Name());
    } else
        return;
    for (const auto& column : Columns)
        if (column->Index < 0 && !column->ValueGetter() && Control)
            Control->Error(column->Name() + QStringLiteral(" is not found in source"), 5);
}
