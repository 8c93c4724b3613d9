// The records view's grouping, sorting, summary and filter trees, and how a level applies them.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.ItemConversions.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

namespace {

// The value as a list: an array as it is, anything else as its only element.
TVariant AsList(const TVariant& AValue) {
    if (AValue.IsArray()) return AValue;
    // The bounds 0 and 0 give an array of one element, which the next step fills.
    TVariant list = TVariant::CreateArray(varVariant, 0, 0);
    list.PutElement(0, AValue);
    return list;
}

// The field name a list item gives: a text, or a class field object's name.
bool FieldNameOf(const TVariant& AValue, QString& AName) {
    if (AValue.IsString()) {
        AName = AValue.AsString();
        return true;
    }
    TClassField* field = nullptr;
    // A recognised object that yields no field is refused too, so GetName is not called on a null
    // pointer.
    if (AValue.IsInterface() && TDataClass::IsDataClassFieldObject(AValue, field) && field) {
        AName = field->GetName();
        return true;
    }
    // AName is left untouched here, so a caller must look at the result before using it.
    return false;
}

// Fills a node from a list: items by the node's kind, nested lists as sub-nodes in order.
template <class TNode, class TAddItem>
void Fill(TNode* ANode, std::vector<TRef<TNode>>& (*ASubs)(TNode*), const TVariant& AList, const TAddItem& AAddItem) {
    // The list's own bounds are used, since an array need not start at 0. Items and nested lists
    // are kept apart: the list [A, [B], C, [D]] gives this node the items A and C, and two
    // sub-nodes, B at index 0 and D at index 1. A plain item between two nested lists therefore
    // doesn't shift the numbering of the sub-nodes.
    for (int32_t i = AList.ArrayLowBound(); i <= AList.ArrayHighBound(); ++i) {
        const TVariant element = AList.GetElement(i);
        if (element.IsArray()) {
            TRef<TNode> sub = MakeRef<TNode>();
            ASubs(ANode).push_back(sub);
            Fill(sub.get(), ASubs, element, AAddItem);
        } else
            AAddItem(ANode, element);
    }
}

// Rebuilds a whole tree inside the existing root object. The root holds no items of its own when
// the value is flat, because UpdateLevelSettings gives the root's sub-node i to top level i. So
// "A" or [A, B] becomes a root with one sub-node, meant for the first level, while [[A], [B]]
// becomes a root with two sub-nodes, one for each of the first two levels. The first element alone
// decides which of the two shapes is assumed.
template <class TNode, class TAddItem>
void SetTree(TNode* ARoot, std::vector<TRef<TNode>>& (*ASubs)(TNode*), const TVariant& AValue, const TAddItem& AAddItem) {
    ARoot->Clear();
    ASubs(ARoot).clear();
    // An empty value leaves a root without sub-nodes; SubNode then answers null for every level,
    // which removes their settings.
    if (VarIsNullOrEmpty(AValue)) return;
    const TVariant list = AsList(AValue);
    // The count is tested first so that no element is read from an empty list. An empty list takes
    // the flat path and ends as one sub-node without items.
    if (list.ArrayCount() == 0 || !list.GetElement(list.ArrayLowBound()).IsArray()) {
        TRef<TNode> sub = MakeRef<TNode>();
        ASubs(ARoot).push_back(sub);
        Fill(sub.get(), ASubs, list, AAddItem);
    } else
        Fill(ARoot, ASubs, list, AAddItem);
}

// The three node classes name their child lists differently. These accessors are passed as
// function pointers so that Fill, SetTree and SubNode can each be written once.
std::vector<TRef<TRecordsViewGrouping>>& GroupingSubs(TRecordsViewGrouping* ANode) {
    return ANode->SubGroupings;
}
std::vector<TRef<TRecordsViewSorting>>& SortingSubs(TRecordsViewSorting* ANode) {
    return ANode->SubSortings;
}
std::vector<TRef<TRecordsViewSummary>>& SummarySubs(TRecordsViewSummary* ANode) {
    return ANode->SubSummaries;
}

// Null for a missing parent as well as for an index past the end. TakeNodes depends on this when
// it goes down into levels for which a tree has no nodes.
template <class TNode> TNode* SubNode(TNode* ANode, std::vector<TRef<TNode>>& (*ASubs)(TNode*), size_t AIndex) {
    if (!ANode || AIndex >= ASubs(ANode).size()) return nullptr;
    return ASubs(ANode)[AIndex].get();
}

// The order matters. PerformGrouping hides the columns it groups by, and PerformSummary shows
// again those that carry a footer value, so the summary has to come second. The detail levels are
// handled after their parent, each in the same order.
void PerformAll(TDataRecordsView_Level* ALevel) {
    ALevel->PerformGrouping();
    ALevel->PerformSummary();
    ALevel->PerformSorting();
    for (int32_t j = 0; j < ALevel->SubLevels().Count(); ++j)
        PerformAll(ALevel->SubLevels().Get(j));
}

// An unknown kind gives None instead of an error, so a misspelt kind leaves the column without a
// computed summary.
TcxSummaryKind SummaryKindOf(const QString& AKind) {
    if (SameText(AKind, u"sum")) return TcxSummaryKind::Sum;
    if (SameText(AKind, u"min")) return TcxSummaryKind::Min;
    if (SameText(AKind, u"max")) return TcxSummaryKind::Max;
    if (SameText(AKind, u"count")) return TcxSummaryKind::Count;
    if (SameText(AKind, u"avg")) return TcxSummaryKind::Average;
    return TcxSummaryKind::None;
}

// An unknown direction gives None; PerformSorting still hands the column its place in the sort
// order.
TcxSortOrder SortOrderOf(const QString& AOrder) {
    if (SameText(AOrder, u"asc")) return TcxSortOrder::Ascending;
    if (SameText(AOrder, u"desc")) return TcxSortOrder::Descending;
    return TcxSortOrder::None;
}

// The grid's comparison for a condition operator; none for those the grid filter cannot take. Of
// the date-relative ones it takes the ranges of whole days that need no day count.
std::optional<TcxFilterOperator> FilterOperatorOf(TConditionOperator AOperator) {
    // Several date-relative operators end as the one value DayRange. FilterApply therefore also
    // passes the original operator on in DayOperator, which tells the ranges apart. Without a
    // value here, FilterApply raises its unsupported operator error.
    if (IsDateRelativeOperator(AOperator))
        return IsDayCountOperator(AOperator) || IsMomentOperator(AOperator)
                   ? std::nullopt
                   : std::optional<TcxFilterOperator>(TcxFilterOperator::DayRange);
    switch (AOperator) {
    case coEqual:
        return TcxFilterOperator::Equal;
    case coNotEqual:
        return TcxFilterOperator::NotEqual;
    case coGreaterThan:
        return TcxFilterOperator::Greater;
    case coLessThan:
        return TcxFilterOperator::Less;
    case coGreaterThanOrEqual:
        return TcxFilterOperator::GreaterEqual;
    case coLessThanOrEqual:
        return TcxFilterOperator::LessEqual;
    case coIn:
        return TcxFilterOperator::InList;
    case coBetween:
        return TcxFilterOperator::Between;
    case coContaining:
    case coStartsWith:
    case coEndsWith:
        return TcxFilterOperator::Contains;
    case coLike:
        return TcxFilterOperator::Like;
    default:
        return std::nullopt;
    }
}

// The inner quotes are doubled before the outer ones are added, so the outer pair stays single:
// with a single quote, it's becomes 'it''s'.
QString Quoted(const QString& AText, QChar AQuote) {
    QString doubled = AText;
    doubled.replace(AQuote, QString(2, AQuote));
    return AQuote + doubled + AQuote;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TRecordsViewStructure

void TRecordsViewStructure::TakeNodes(TRecordsViewGrouping* AGrouping, TRecordsViewSorting* ASorting,
                                      TRecordsViewSummary* ASummary) {
    // Null nodes are valid and replace what the structure held before, so settings that have been
    // removed don't linger. The three trees are walked in step with the structure: detail level j
    // takes sub-node j of each tree, and once a tree has no node at some level, everything below
    // that level gets null as well.
    Grouping = TRef<IGrouping>(AGrouping);
    Sorting = TRef<ISorting>(ASorting);
    Summary = TRef<ISummary>(ASummary);
    for (size_t j = 0; j < SubLevels.size(); ++j)
        SubLevels[j]->TakeNodes(SubNode(AGrouping, GroupingSubs, j), SubNode(ASorting, SortingSubs, j),
                                SubNode(ASummary, SummarySubs, j));
}

// ---------------------------------------------------------------------------------------------
// TRecordsViewFiltering

void TRecordsViewFiltering::Clear() {
    SetField(QString());
    SetValue(TVariant());
    SubFilters.clear();
}

// Accepts a filtering object, which is used itself, or a plain script object with a "field"
// property, from which a new filter is built. AFilter is reset first, so it is null whenever the
// result is false.
bool TRecordsViewFiltering::IsFilteringObject(const TVariant& AValue, TRef<TFiltering>& AFilter) {
    AFilter = nullptr;
    if (auto* filter = dynamic_cast<TFiltering*>(UIScript::ObjectOf(AValue))) {
        AFilter = TRef<TFiltering>(filter);
        return true;
    }
    Tv8Object* plain = UIScript::PlainObjectOf(AValue);
    if (!plain) return false;
    const TVariant field = ScriptBinding()->Get(plain, QStringLiteral("field"));
    if (field.IsEmpty()) return false;
    QString name;
    // A field given neither as text nor as a class field object is converted to text.
    if (!FieldNameOf(field, name)) name = V2Str(field);
    AFilter = MakeRef<TFiltering>();
    AFilter->SetField(name);
    const TVariant op = ScriptBinding()->Get(plain, QStringLiteral("operator"));
    // The operator may be omitted: an object with just a field and a value gets coLike. Otherwise
    // the number given is taken over as the operator, and FilterApply decides later whether the
    // grid supports it.
    AFilter->SetOperator(VarIsNullOrEmpty(op) ? coLike : TConditionOperator(V2Int(op)));
    AFilter->SetValue(ScriptBinding()->Get(plain, QStringLiteral("value")));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The records view's setters

void TDataRecordsView::SetGrouping(const TVariant& AValue) {
    // The raw value is kept beside the parsed tree. A ready grouping item is tried before a field
    // name, and an element that is neither adds nothing. The tree has to be complete before
    // UpdateLevelSettings hands its nodes to the levels.
    fGrouping = AValue;
    SetTree(fViewGrouping.get(), GroupingSubs, AValue, [](TRecordsViewGrouping* ANode, const TVariant& AItem) {
        TRef<TGroupingItem> item;
        QString name;
        if (TGroupingItemHelper::IsGroupingItem(AItem, item))
            ANode->Append(item.get());
        else if (FieldNameOf(AItem, name))
            ANode->Add(name);
    });
    UpdateLevelSettings();
}

void TDataRecordsView::SetSorting(const TVariant& AValue) {
    fSorting = AValue;
    SetTree(fViewSorting.get(), SortingSubs, AValue, [](TRecordsViewSorting* ANode, const TVariant& AItem) {
        TRef<TSortingItem> item;
        QString name;
        // A bare field name is shorthand for ascending order.
        if (TSortingItemHelper::IsSortingItem(AItem, item))
            ANode->Append(item.get());
        else if (FieldNameOf(AItem, name))
            ANode->Add(name, QStringLiteral("asc"));
    });
    UpdateLevelSettings();
}

void TDataRecordsView::SetSummary(const TVariant& AValue) {
    fSummary = AValue;
    SetTree(fViewSummary.get(), SummarySubs, AValue, [](TRecordsViewSummary* ANode, const TVariant& AItem) {
        TRef<TSummaryItem> item;
        QString name;
        // A bare field name is shorthand for a sum in the footer with an empty format.
        if (TSummaryItemHelper::IsSummaryItem(AItem, item))
            ANode->Append(item.get());
        else if (FieldNameOf(AItem, name))
            ANode->Add(name, QStringLiteral("sum"), QStringLiteral("footer"), QString());
    });
    UpdateLevelSettings();
}

// Joins the trees with the levels by position: sub-node i of each root goes to top level i. While
// there are no levels nothing is applied, but the trees stay in the view, and a later call picks
// them up.
void TDataRecordsView::UpdateLevelSettings() {
    TDataRecordsView_Levels& levels = fRootLevel->SubLevels();
    for (int32_t i = 0; i < levels.Count(); ++i) {
        TDataRecordsView_Level* level = levels.Get(i);
        // Without a structure a level has nowhere to hold the nodes.
        if (!level->Structure()) continue;
        level->Structure()->TakeNodes(SubNode(fViewGrouping.get(), GroupingSubs, size_t(i)),
                                      SubNode(fViewSorting.get(), SortingSubs, size_t(i)),
                                      SubNode(fViewSummary.get(), SummarySubs, size_t(i)));
        PerformAll(level);
    }
}

void TDataRecordsView::SetFilter(const TVariant& AValue) {
    TDataRecordsView_Levels& levels = fRootLevel->SubLevels();
    // Checked before anything is changed, so after this exception the former filter is still in
    // place.
    if (levels.Count() == 0)
        throw Exception(
            QStringLiteral("RecordsView.Filter cannot be set before setting RecordsView.Source or RecordsView.Fields."));
    // The grids are cleared first, for all levels, since the new list may be shorter than the old
    // one and leave some levels without a filter.
    for (int32_t i = 0; i < levels.Count(); ++i)
        if (TDataRecordsView_DataView* view = levels.Get(i)->DataView()) view->FilterClear();
    fFilter = AValue;
    fViewFilter->Clear();
    for (int32_t i = 0; i < levels.Count(); ++i)
        if (levels.Get(i)->Structure()) levels.Get(i)->Structure()->Filter = nullptr;
    if (VarIsNullOrEmpty(AValue)) return;
    const TVariant list = AsList(AValue);
    for (int32_t j = list.ArrayLowBound(); j <= list.ArrayHighBound(); ++j) {
        TRef<TFiltering> filter;
        if (!TRecordsViewFiltering::IsFilteringObject(list.GetElement(j), filter)) continue;
        // The position in the list picks the level, counted from the list's lower bound: in a list
        // with bounds 1 to 2, element 2 belongs to level 1. An element that is no filter is
        // skipped but keeps its place, so [null, filter] filters the second level alone.
        const int32_t index = j - list.ArrayLowBound();
        if (index >= levels.Count())
            throw Exception(QStringLiteral("RecordsView.Filter property at index %1 does not have acoresponding "
                                           "records view. Property RecordsView.Filter must match RecordsView.Fields.")
                                .arg(index));
        fViewFilter->SubFilters.push_back(filter);
        TDataRecordsView_Level* level = levels.Get(index);
        // The structure must hold the filter before FilterApply runs, because FilterApply reads it
        // from there.
        if (level->Structure()) level->Structure()->Filter = TRef<IFiltering>(filter.get());
        if (TDataRecordsView_DataView* view = level->DataView()) view->FilterApply();
    }
}

// ---------------------------------------------------------------------------------------------
// Applying them to a level

void TDataRecordsView_Level::FieldWarning(const char* AWhat, const QString& AField) const {
    fPanel->Warning(QStringLiteral("%1 cannot be performed by field %2, because it is not present in "
                                   "RecordsView.fields property!")
                        .arg(QLatin1String(AWhat), Quoted(AField, u'\'')),
                    5);
}

// The result -1 has two meanings, and AKnown separates them. When it is false the structure has no
// such field, and the callers may warn. When it is true the field exists but has no usable grid
// column, and the callers pass over it silently.
int32_t TDataRecordsView_Level::GridColumnOf(const QString& AField, bool& AKnown) const {
    TRecordsView_Column* column = fStructure ? fStructure->ColumnsByName(AField) : nullptr;
    AKnown = column != nullptr;
    // Detail levels describe their grid views without rows: the structure's columns count.
    if (!column || !fGridView || column->ColumnIndex < 0 || column->ColumnIndex >= int32_t(fStructure->Columns.size()))
        return -1;
    return column->ColumnIndex;
}

// The counter belongs to the caller and goes up by one per call, so group levels follow the order
// of the calls. AColumn must be a valid index into the structure's columns, as GridColumnOf
// returns it when it isn't -1.
void TDataRecordsView_Level::GroupBy(int32_t AColumn, int32_t& ACounter) {
    TcxGridColumnSettings& settings = fGridView->ColumnSettings(AColumn);
    settings.GroupIndex = ACounter++;
    TRecordsView_Column* column = fStructure->Columns[size_t(AColumn)].get();
    // Columns of type dtDate group by day; all other types, dtDateTime among them, get the
    // grouping relative to today.
    settings.DateTimeGrouping =
        column->DataType() == dtDate ? TcxDateTimeGrouping::ByDay : TcxDateTimeGrouping::RelativeToToday;
    // A grouped column shows in its group rows, not as a column.
    fGridView->setColumnHidden(AColumn, true);
}

void TDataRecordsView_Level::PerformGrouping() {
    if (!fGridView || !fStructure) return;
    for (int32_t c = 0; c < int32_t(fStructure->Columns.size()); ++c) {
        TcxGridColumnSettings& settings = fGridView->ColumnSettings(c);
        // The old group index is read before it is reset, because it tells which columns an
        // earlier grouping hid. Those return to their own visibility; columns that weren't grouped
        // keep their present state.
        if (settings.GroupIndex >= 0) fGridView->setColumnHidden(c, !fStructure->Columns[size_t(c)]->IsVisible());
        settings.GroupIndex = -1;
    }
    int32_t counter = 0;
    bool known = false;
    if (IGrouping* grouping = fStructure->Grouping.get())
        for (int32_t i = 0; i < grouping->Count(); ++i) {
            const QString field = grouping->Get(i)->GetFieldName();
            const int32_t column = GridColumnOf(field, known);
            if (!known)
                FieldWarning("Grouping", field);
            else if (column >= 0)
                GroupBy(column, counter);
        }
    // Fields with a group summary are grouped as well, after the explicit ones and with the same
    // counter. With grouping by A and a "group" summary on B, A gets index 0 and B index 1. A
    // column that already has an index keeps it.
    if (ISummary* summary = fStructure->Summary.get())
        for (int32_t i = 0; i < summary->Count(); ++i) {
            const TRef<ISummaryItem> item = summary->Get(i);
            if (!SameText(item->GetPosition(), u"group") && !SameText(item->GetPosition(), u"groupfooter")) continue;
            // A field without column is told once, by PerformSummary, which always follows.
            const int32_t column = GridColumnOf(item->GetField(), known);
            if (known && column >= 0 && fGridView->ColumnSettings(column).GroupIndex < 0) GroupBy(column, counter);
        }
    if (fDataView) fDataView->Model()->Arrange();
}

void TDataRecordsView_Level::PerformSummary() {
    if (!fGridView || !fStructure) return;
    for (int32_t c = 0; c < int32_t(fStructure->Columns.size()); ++c) {
        TcxGridColumnSettings& settings = fGridView->ColumnSettings(c);
        // All three summary places are emptied first, so an item taken out of the tree leaves
        // nothing behind.
        settings.GroupSummary = {};
        settings.GroupFooterSummary = {};
        settings.FooterSummary = {};
    }
    bool known = false;
    if (ISummary* summary = fStructure->Summary.get())
        for (int32_t i = 0; i < summary->Count(); ++i) {
            const TRef<ISummaryItem> item = summary->Get(i);
            const int32_t column = GridColumnOf(item->GetField(), known);
            if (!known) {
                FieldWarning("Summary", item->GetField());
                continue;
            }
            if (column < 0) continue;
            const TcxSummarySetting setting{SummaryKindOf(item->GetKind()), item->GetFormat()};
            TcxGridColumnSettings& settings = fGridView->ColumnSettings(column);
            // The three positions are stored separately, so one column can carry several
            // summaries. Of two items with the same column and position, the later one wins.
            if (SameText(item->GetPosition(), u"group")) {
                settings.GroupSummary = setting;
            } else if (SameText(item->GetPosition(), u"groupfooter")) {
                fGridView->SetGroupFootersVisible(true);
                // A footer value appears under its column, so a column hidden by the grouping has
                // to be shown again.
                fGridView->setColumnHidden(column, false);
                settings.GroupFooterSummary = setting;
            } else if (SameText(item->GetPosition(), u"footer")) {
                fGridView->SetFooterVisible(true);
                fGridView->setColumnHidden(column, false);
                settings.FooterSummary = setting;
            }
        }
    if (fDataView) fDataView->Model()->Arrange();
}

void TDataRecordsView_Level::PerformSorting() {
    if (!fGridView || !fStructure) return;
    // Without a usable sorting item, incremental search stays without a column.
    fGridView->SetIncrementalSearchColumn(-1);
    for (int32_t c = 0; c < int32_t(fStructure->Columns.size()); ++c) {
        TcxGridColumnSettings& settings = fGridView->ColumnSettings(c);
        settings.SortOrder = TcxSortOrder::None;
        settings.SortIndex = -1;
    }
    int32_t counter = 0;
    bool known = false;
    if (ISorting* sorting = fStructure->Sorting.get())
        for (int32_t i = 0; i < sorting->Count(); ++i) {
            const TRef<ISortingItem> item = sorting->Get(i);
            const int32_t column = GridColumnOf(item->GetField(), known);
            if (!known) {
                FieldWarning("Sorting", item->GetField());
                continue;
            }
            if (column < 0) continue;
            // The counter advances for usable columns alone. If the first item names an unknown
            // field and the next ones A and B, A becomes the search column with sort index 0 and B
            // gets 1.
            if (counter == 0) fGridView->SetIncrementalSearchColumn(column);
            TcxGridColumnSettings& settings = fGridView->ColumnSettings(column);
            settings.SortIndex = counter++;
            settings.SortOrder = SortOrderOf(item->GetSort());
        }
    if (fDataView) fDataView->Model()->Arrange();
}

// ---------------------------------------------------------------------------------------------
// The filter of a data view

void TDataRecordsView_DataView::FilterClear() {
    // Removes the filter from the grid alone; the structure keeps its own until SetFilter resets
    // it.
    if (!fGridView) return;
    fGridView->SetFilter(std::nullopt, false);
    fModel->Arrange();
    ApplyBestFit();
}

void TDataRecordsView_DataView::FilterApply() {
    if (!fGridView) return;
    TRecordsViewStructure* structure = GetViewStructure();
    // A missing structure or filter is no error: the grid is shown unfiltered, and the steps at
    // the end still run.
    IFiltering* filter = structure ? structure->Filter.get() : nullptr;
    if (!filter) {
        fGridView->SetFilter(std::nullopt, false);
    } else {
        TRecordsView_Column* column = structure->ColumnsByName(filter->GetField());
        // This check and the operator check throw before the grid is touched, so a refused filter
        // leaves the grid's current one as it was.
        if (!column || column->ColumnIndex < 0 || column->ColumnIndex >= fModel->columnCount())
            throw Exception(QStringLiteral("RecordsView.Filter property field %1 does not exist in coresponding "
                                           "records view. Property RecordsView.Filter must match RecordsView.Fields.")
                                .arg(Quoted(filter->GetField(), u'"')));
        const std::optional<TcxFilterOperator> op = FilterOperatorOf(filter->GetOperator());
        if (!op) throw Exception(QStringLiteral("RecordsView.Filter uses unsupported operator."));
        TcxFilterCriterion criterion;
        criterion.Column = column->ColumnIndex;
        criterion.Operator = *op;
        criterion.DayOperator = filter->GetOperator();
        criterion.Value = filter->GetValue();
        const TVariant& value = criterion.Value;
        // Blank means null or empty, an empty text, or the date value that stands for no date.
        const bool blank = VarIsNullOrEmptyOrClear(value) || (value.IsString() && value.AsString().isEmpty()) ||
                           (VarIsDate(value) && IsNoDate(value.RawDouble()));
        // Blank values and objects get no display text. A value that can't be converted loses just
        // its text; the filter itself is still applied.
        if (!blank && !value.IsInterface() && value.VType() != varObject) {
            try {
                criterion.DisplayText = V2Str(value);
            } catch (const std::exception&) {
                criterion.DisplayText.clear();
            }
        }
        fGridView->SetFilter(criterion, true);
    }
    fModel->Arrange();
    ApplyBestFit();
    fPanel->SelectionDelayTimer.Run(this, [this] { fPanel->DoSelectedRecord(this); }, false);
}
