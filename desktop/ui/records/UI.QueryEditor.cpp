// The query editor control: its sources, the rows built from them, accepting, the must check, the
// additional properties and the choice of the search query's data class.
#include "desktop/ui/records/UI.QueryEditor.h"

#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.SearchQueries.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Resources.h"
#include "Common/Common.Utils.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <set>

using UIResources::TUIText;

namespace {

inline constexpr const char* SSourceRefused = "QueryParametersView.Source accepts only Query object or QueryParameter array!";

// The operator captions and the widest where-bind, filled by Localize.
struct TCaptionTable {
    std::array<QString, ConditionOperatorCount> Operators;
    QString WidestWhereBind;
    // Lets the two caption getters fill the table on demand when they are asked before any editor
    // has been shown.
    bool Filled = false;
};

// The table is a function-local static, so it is built on first use and shared by all editors in
// the process.
TCaptionTable& Captions() {
    static TCaptionTable table;
    return table;
}

// Overwrites the table without looking at Filled, so a later Localize picks up the texts that
// apply by then.
void FillCaptions() {
    TCaptionTable& table = Captions();
    for (int i = 0; i < ConditionOperatorCount; ++i)
        table.Operators[size_t(i)] = ConditionOperatorToStr(TVariant(int32_t(i)));
    // The width reference is the caption of one fixed bind; the captions of the other binds are
    // not measured against it.
    table.WidestWhereBind = WhereBindToStr(TVariant(QStringLiteral("and not")));
    table.Filled = true;
}

} // namespace

QString TQueryEditor::WidestWhereBindCaption() {
    if (!Captions().Filled) FillCaptions();
    return Captions().WidestWhereBind;
}

// The enum value is used directly as the array index, so it must lie between 0 and
// ConditionOperatorCount - 1.
QString TQueryEditor::OperatorCaption(TConditionOperator AOperator) {
    if (!Captions().Filled) FillCaptions();
    return Captions().Operators[size_t(AOperator)];
}

// ---------------------------------------------------------------------------------------------
// Construction

TQueryEditor::TQueryEditor(QWidget* AParent)
    : QAbstractScrollArea(AParent), fEditingCondition(MakeRef<TCondition>()),
      fOptions(std::make_unique<TQueryEditorOptions>()) {
    // Created ahead of the rows and released after them in the destructor.
    fDataClassInfos = std::make_unique<TQueryEditor_DataClassInfos>(this);
    fRoot = std::make_unique<TQueryEditor_RootViewInfo>(this, nullptr);
    fAdditionalPropsRoot = std::make_unique<TQueryEditor_AdditionalPropsViewInfo>(this, nullptr);
    fAdditionalPropsRoot->SetCaption(UIResources::Text(TUIText::AdditionalProperties));
    // The root is listed by hand because RecalcRows has not run yet; the focus set below points at
    // this same row.
    fAllRows.push_back(fRoot.get());
    fViewInfo = std::make_unique<TQueryEditor_ViewInfo>(this);
    fTextEditProperties = std::make_unique<TEditProperties>();
    fNullString = fNullMustString = UIResources::Text(TUIText::NoValue);
    // Two of the colours depend on the theme: the light theme gets the half-strength green and
    // blue channel values, other themes the full ones.
    const bool light = TStyleUtils::IsThemeLight;
    fFontColors = {TStyleColors::WindowText, TStyleColors::WindowText, 0x0000FF,
                   light ? TColor(0x008000) : TColor(0x00FF00), light ? TColor(0x000080) : TColor(0x0000FF),
                   TStyleColors::WindowText, TStyleColors::WindowText, TStyleColors::WindowText, 0x0000FF};
    fFonts.fill(font());
    fOptions->OnChange = [this](TQueryEditorOptions*) { OnViewOptionsChange(); };
    resize(300, 200);
    fFocusedInfo.Row = fRoot.get();
    fFocusedInfo.HitTest = fhtButton;
    setFocusPolicy(Qt::StrongFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::Window));
    colours.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::WindowText));
    setPalette(colours);
    // Qt reports mouse moves without a pressed button only to widgets with tracking on. A scroll
    // area receives its mouse events through the viewport, so the viewport needs the setting too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    fHalftoneBrush = CreateHalftoneBrush();
    fButtonMenu = std::make_unique<QMenu>(this);
    // The invisible action means the menu is not empty before OnButtonMenuPopup runs on
    // aboutToShow.
    fButtonMenuDummy = fButtonMenu->addAction(QString());
    fButtonMenuDummy->setVisible(false);
    connect(fButtonMenu.get(), &QMenu::aboutToShow, this, [this] { OnButtonMenuPopup(); });
    // The scroll bars drive the offsets from here on, so code that moves a bar also reaches
    // SetTopVisibleRow or SetLeftOffset.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) { SetTopVisibleRow(AValue); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) { SetLeftOffset(AValue); });
    CreateComboBox();
}

// Tears down from the outside in: first the value editor, combo box and popup, then the plain
// pointers to rows, then the rows, and last the data class infos and the sources.
TQueryEditor::~TQueryEditor() {
    ForgetValueEditor();
    fComboBox.reset();
    fDataClassesPopup.reset();
    // The focus, the hot track and fAllRows only point at rows owned by the two roots, so they are
    // emptied before those roots are destroyed.
    fFocusedInfo.Row = nullptr;
    fHotTrack.Row = nullptr;
    fAllRows.clear();
    // Rows release their field infos and parameters before the infos go.
    fRoot.reset();
    fAdditionalPropsRoot.reset();
    fDataClassInfos.reset();
    fQuery = nullptr;
    fQueryParameters = nullptr;
}

// The data classes come from the logged-in user. A null client, or a user that is not a TGrantee,
// leaves the current data classes as they are.
void TQueryEditor::SetClient(TYRClient* AClient) {
    fClient = AClient;
    if (!AClient) return;
    if (auto* user = dynamic_cast<TGrantee*>(AClient->GetLoggedUser())) SetDataClasses(user->GetDataClasses());
}

void TQueryEditor::SetDataClasses(TDataClasses* AValue) {
    fDataClasses = AValue;
    // The class popup serves the designer only. If the designer is switched on afterwards,
    // OnViewOptionsChange creates it.
    if (AValue && fOptions->ShowDesigner()) CreateDataClassesPopup();
}

void TQueryEditor::SetShowBorder(bool AValue) {
    fShowBorder = AValue;
    setFrameShape(AValue ? QFrame::StyledPanel : QFrame::NoFrame);
    viewport()->update();
}

void TQueryEditor::SetUseExtendedField(bool AValue) {
    fUseExtendedField = AValue;
    viewport()->update();
}

// An empty caption becomes "No Name". SetSearchQuery and Clear write the field directly, so this
// replacement does not apply to them.
void TQueryEditor::SetEditorCaption(const QString& AValue) {
    fEditorCaption = AValue.isEmpty() ? QStringLiteral("No Name") : AValue;
}

void TQueryEditor::SetOptions(const TQueryEditorOptions& AValue) {
    fOptions->Assign(AValue);
    LayoutChanged();
}

void TQueryEditor::SetScaleFactor(int32_t ANumerator, int32_t ADenominator) {
    // Both parts must be positive: Scaled divides by the denominator, and a refused pair leaves
    // the previous scale in force.
    if (ANumerator <= 0 || ADenominator <= 0) return;
    fScaleNumerator = ANumerator;
    fScaleDenominator = ADenominator;
    LayoutChanged();
}

// Works in 64 bits so that the product cannot overflow before the division. With a scale of 5/4, a
// length of 10 gives 50, plus half of 4 is 52, divided by 4 is 13; a length of -10 gives -13.
int32_t TQueryEditor::Scaled(int32_t ALength) const {
    if (fScaleNumerator == fScaleDenominator) return ALength;
    // Rounded half away from zero, as a multiply-divide does.
    const int64_t product = int64_t(ALength) * fScaleNumerator;
    // Half the denominator is moved away from zero before the truncating division, hence the
    // separate branch for negative products.
    const int64_t half = fScaleDenominator / 2;
    return int32_t(product >= 0 ? (product + half) / fScaleDenominator : (product - half) / fScaleDenominator);
}

void TQueryEditor::SetFont(TQueryEditor_Font AIndex, const QFont& AFont) {
    fFonts[AIndex] = AFont;
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Sources

void TQueryEditor::SetSource(const TVariant& AValue) {
    // Each array element must be a TQueryParameter. The list is completed before fSource or any
    // row changes, so one wrong element throws and leaves the editor as it was.
    if (AValue.IsArray()) {
        TRef<TQueryParameters> list = MakeRef<TQueryParameters>();
        // The bounds are asked from the array, since a variant array need not start at 0.
        for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i) {
            auto* parameter = TUIView::VariantAsObject<TQueryParameter>(AValue.GetElement(i));
            if (!parameter) throw Exception(QString::fromLatin1(SSourceRefused));
            list->Add(parameter);
        }
        fSource = AValue;
        // The local reference ends with this block; SetQueryParameters stores its own counted
        // reference, which keeps the list alive.
        SetQueryParameters(list.get());
        return;
    }
    // An empty or null source is valid and empties the editor through SetQuery(nullptr).
    if (AValue.IsEmpty() || AValue.IsNull()) {
        fSource = AValue;
        SetQuery(nullptr);
        return;
    }
    if (auto* query = TUIView::VariantAsObject<TQuery>(AValue)) {
        fSource = AValue;
        SetQuery(query);
        return;
    }
    // A where object is accepted as a way to reach its query: fSource keeps the where, while the
    // rows come from the query's parameters.
    if (auto* where = TUIView::VariantAsObject<TQueryWhere>(AValue)) {
        fSource = AValue;
        SetQuery(where->Query());
        return;
    }
    throw Exception(QString::fromLatin1(SSourceRefused));
}

// Both outcomes end in SetQueryParameters, so a null query still removes the old rows and
// parameters.
void TQueryEditor::SetQuery(TQuery* AQuery) {
    fQuery = TRef<TQuery>(AQuery);
    if (!AQuery) {
        SetQueryParameters(nullptr);
        return;
    }
    SetQueryParameters(AQuery->Parameters().get());
}

// Resets everything that belonged to the previous source, then builds one row per parameter
// directly under the root, in list order. The inner block ends before the layout call because that
// call does nothing while the lock is held.
void TQueryEditor::SetQueryParameters(IQueryParameters* AParameters) {
    {
        // While fLoading is set, SetModified(true) is recorded as false, so filling the editor
        // does not count as a user's change.
        const TValueScope loading(fLoading, true);
        // Holds the layout back for the whole rebuild. The BeginUpdate and EndUpdate pair inside
        // ClearRows nests within it and so does not lay out half-built rows.
        TCounterScope bracket(fLockCount);
        RemoveAllRows();
        // Comes after the rows are gone, because rows hold field infos that belong to these class
        // infos.
        fDataClassInfos->Clear();
        fDataClass = nullptr;
        fRoot->SetDataClass(QString(), QString());
        fCondition = nullptr;
        fEditingCondition->Clear();
        fAdditionalPropsRoot->Clear();
        fQueryParameters = TRef<IQueryParameters>(AParameters);
        // A null list is allowed and leaves only the root. The pointers from new are not kept
        // here; the rows are reached afterwards through the root.
        if (AParameters)
            for (int32_t i = 0; i < AParameters->Count(); ++i)
                new TQueryEditor_ConditionItemViewInfo(this, fRoot.get(), nullptr, AParameters->ByIndex(i).get());
        RecalcRows();
    }
    LayoutChanged();
    if (fRoot->GetRowCount() > 0) FocusFirstArea(fRoot->GetRow(0));
    EnsureRowVisible();
    SetModified(false);
}

void TQueryEditor::SetSearchQuery(TSearchQuery* AQuery) {
    {
        // Covers the whole switch, including ClearAdditionalProperties, which calls
        // SetModified(true) itself.
        const TValueScope loading(fLoading, true);
        RemoveAllRows();
        fDataClassInfos->Clear();
        fSearchQuery = AQuery;
        if (AQuery) {
            fEditorCaption = AQuery->GetLabel();
            // The class must be set before the condition, since GetField falls back on fDataClass
            // for items that name no class of their own.
            SetDataClass(AQuery->GetDataClass());
            SetCondition(AQuery->GetQueryCondition());
            // Reads the limit and type from fSearchQuery, which therefore has to be assigned by
            // now.
            BuildAdditionalProps();
        } else {
            fEditorCaption.clear();
            SetDataClass(nullptr);
            SetCondition(nullptr);
            ClearAdditionalProperties();
        }
    }
    SetModified(false);
}

// The rows are built from fEditingCondition, a working copy. The caller's condition is only
// remembered here and is written when the changes are accepted.
void TQueryEditor::SetCondition(ICondition* ACondition) {
    // With the condition part switched off nothing is kept, so accepting finds no condition to
    // write to.
    if (!fOptions->ShowCondition()) {
        fCondition = nullptr;
        return;
    }
    fCondition = TRef<ICondition>(ACondition);
    if (ACondition)
        fEditingCondition->Assign(ACondition);
    else
        fEditingCondition->Clear();
    BuildCondition();
}

// Names the class on the root row and registers its info once. A null class blanks the root but
// leaves registered infos in place.
void TQueryEditor::SetDataClass(IDataClass* ADataClass) {
    fDataClass = TRef<IDataClass>(ADataClass);
    if (!ADataClass) {
        fRoot->SetDataClass(QString(), QString());
        return;
    }
    fRoot->SetDataClass(ADataClass->GetName(), ADataClass->GetLabel());
    if (!fDataClassInfos->GetByName(ADataClass->GetName())) fDataClassInfos->Add(ADataClass->GetName());
}

TClassFields* TQueryEditor::QueryFields() const {
    return fSearchQuery ? fSearchQuery->GetQueryFields() : nullptr;
}

void TQueryEditor::Clear() {
    fSearchQuery = nullptr;
    // Keeps the steps below from laying out one by one; the matching EndUpdate does it once.
    BeginUpdate();
    fEditorCaption.clear();
    SetDataClass(nullptr);
    fCondition = nullptr;
    RemoveAllRows();
    fEditingCondition->Clear();
    EndUpdate();
}

void TQueryEditor::RemoveAllRows() {
    ClearRows();
}

// Finds the field info of an item and registers the item's class on first use. The result can be
// null, which BuildCondition checks.
TQueryEditor_FieldInfo* TQueryEditor::GetField(IConditionItem* AItem) {
    QString className = AItem->GetClassName();
    // An empty class name stands for the editor's own class; _Build writes it the same way.
    if (className.isEmpty() && fDataClass) className = fDataClass->GetName();
    TQueryEditor_DataClassInfo* info = fDataClassInfos->GetByName(className);
    if (!info) info = fDataClassInfos->Add(className);
    return info->FieldInfoByField(AItem->GetFieldName());
}

// Replaces all rows by those of fEditingCondition: a tree for the designer, a flat list otherwise.
// An empty condition leaves just the cleared editor.
void TQueryEditor::BuildCondition() {
    {
    TCounterScope bracket(fLockCount);
    RemoveAllRows();
    for (int32_t i = fEditingCondition->Count() - 1; i >= 0; --i) {
        TConditionItem* item = fEditingCondition->Item(i);
        // Brackets are passed over whole, so this loop tests top-level items only.
        if (item->IsItemList()) continue;
        TQueryEditor_FieldInfo* field = GetField(item);
        // An item whose field is unknown or calculated is hidden, not deleted, so it stays in the
        // working copy.
        if (!field || !field->Field || field->Field->IsCalculated()) item->SetVisible(false);
    }
    // A failure while building is shown as a warning. Rows made up to that point stay, and the row
    // list and layout below are still brought up to date.
    if (fEditingCondition->Count() > 0) try {
            if (fOptions->ShowDesigner())
                Build(fEditingCondition.get(), fRoot.get());
            else
                BuildFlat(fEditingCondition.get());
        } catch (const Exception& error) {
            ShowMessage(error.Message(), {UIResources::Text(TUIText::OK)}, IDI_WARNING, 0, QString());
        }
    RecalcRows();
    }
    LayoutChanged();
    // In the flat view with a visible root, index 0 is the root, so index 1 is the first
    // condition; the size test covers a list holding the root alone.
    if (!fOptions->ShowDesigner() && fOptions->ShowRoot() && fAllRows.size() > 1) FocusFirstArea(fAllRows[1]);
    EnsureRowVisible();
}

// Mirrors the condition tree: for A and (B or C) the parent receives a row for A and a group row,
// and the recursion puts B and C under that group.
void TQueryEditor::Build(ICondition* ACondition, TQueryEditor_CustomRowViewInfo* AParent) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        const TRef<IConditionItem> item = ACondition->Get(i);
        if (item->IsItemList()) {
            auto* group = new TQueryEditor_ConditionGroupViewInfo(this, AParent, item.get());
            Build(item->GetSubCondition().get(), group);
        } else {
            new TQueryEditor_ConditionItemViewInfo(this, AParent, item.get(), nullptr);
        }
    }
}

// Two items count as the same when both field name and label match, ignoring case. The same field
// under another label still gets its own row.
bool TQueryEditor::FieldExsistInFlat(IConditionItem* AItem) const {
    for (int32_t i = 0; i < fRoot->GetRowCount(); ++i) {
        auto* row = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fRoot->GetRow(i));
        if (row && row->IsVisible() && SameTextAnyCase(row->FieldFullName(), AItem->GetFieldName()) &&
            SameTextAnyCase(row->ConditionFieldDisplayText(), AItem->GetLabel()))
            return true;
    }
    return false;
}

// Dissolves brackets: items of any depth become direct children of the root. Items without
// anything visible, references and repeats get no row. If one field occurs twice with the same
// label there is one row, and AcceptConditionValuesChanges copies its value to both items.
void TQueryEditor::BuildFlat(ICondition* ACondition) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        const TRef<IConditionItem> item = ACondition->Get(i);
        if (!item->HasVisible()) continue;
        if (item->IsItemList()) {
            BuildFlat(item->GetSubCondition().get());
            continue;
        }
        if (item->GetReference() || FieldExsistInFlat(item.get())) continue;
        new TQueryEditor_ConditionItemViewInfo(this, fRoot.get(), item.get(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Accepting

void TQueryEditor::AcceptChanges() {
    // The designer may change the structure, so the condition is rebuilt from the rows. Without it
    // only values are written into the existing items. If BuildFromRows throws, nothing below runs
    // and the modified flag survives.
    if (fOptions->ShowDesigner()) {
        BuildFromRows();
        if (fCondition) fCondition->Assign(fEditingCondition.get());
        // The flag is handed on here because SetModified(false) clears it at the end.
        if (fSearchQuery) fSearchQuery->SetModified(fModified);
    } else {
        AcceptConditionValuesChanges();
    }
    SetModified(false);
}

// Asks the rows currently listed in fAllRows; an empty list counts as valid.
bool TQueryEditor::IsValid() {
    return std::all_of(fAllRows.begin(), fAllRows.end(), [](TQueryEditor_CustomRowViewInfo* ARow) { return ARow->Ready(); });
}

void TQueryEditor::BuildFromRows() {
    // The open value editor is closed before any row is checked or read.
    ValueEditorHide(true);
    const auto notReady = std::find_if(fAllRows.begin(), fAllRows.end(),
                                       [](TQueryEditor_CustomRowViewInfo* ARow) { return !ARow->Ready(); });
    if (notReady != fAllRows.end()) {
        // Nothing is written over a line without field or operator: the flag stays, and the user
        // is taken to that line.
        SetFocusedRow(*notReady, (*notReady)->GetMinHitTest());
        EnsureRowVisible();
        // Leaves AcceptChanges as well, before the caller's condition or the search query is
        // touched.
        throw EAbort(QString());
    }
    if (fOptions->ShowCondition()) {
        // The working copy is rebuilt from nothing, so items whose rows were deleted disappear
        // from it.
        fEditingCondition->Clear();
        _Build(fEditingCondition.get(), fRoot.get());
        fEditingCondition->IsModified(fModified);
    }
    // Visits the direct children of the root, which is where SetQueryParameters puts the parameter
    // rows.
    for (int32_t i = 0; i < fRoot->GetRowCount(); ++i)
        if (auto* row = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fRoot->GetRow(i))) row->SaveValues();
    BuildAdditionalPropsFromRows();
}

// The reverse of Build: turns rows back into condition items and calls itself for each group, with
// the bracket opened for it as the new target.
void TQueryEditor::_Build(ICondition* ACondition, TQueryEditor_CustomRowViewInfo* ARow) {
    const auto addItem = [this, ACondition](TQueryEditor_ConditionItemViewInfo* AItem) {
        const TRef<IConditionItem> item = ACondition->Add();
        item->SetFieldName(AItem->FieldFullName());
        item->SetOperator(AItem->ConditionOperator());
        item->SetReadOnly(AItem->GetReadOnly());
        item->SetVisible(AItem->Visible());
        item->SetMust(AItem->IsMust());
        item->SetReference(AItem->IsReferenceFlag());
        item->SetLabel(AItem->ConditionFieldDisplayText());
        const QString own = fDataClass ? fDataClass->GetName() : QString();
        // The class is written only when it differs from the editor's own. With own class Orders,
        // a row of Orders stores an empty name and a row of Customers stores Customers.
        item->SetClassName(fDataClass && AItem->DataClassName() != own ? AItem->DataClassName() : QString());
        SetConditionValue(item.get(), AItem);
    };
    if (auto* single = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(ARow)) {
        addItem(single);
        return;
    }
    for (int32_t i = 0; i < ARow->GetRowCount(); ++i) {
        TQueryEditor_CustomRowViewInfo* child = ARow->GetRow(i);
        if (auto* group = dynamic_cast<TQueryEditor_ConditionGroupViewInfo*>(child)) {
            // The bind must be chosen on the outer condition before the bracket opens. A group
            // bound by "or not" holding B and C becomes OrNot(), then OpenBracket(), and B and C
            // are added inside.
            const QString bind = group->WhereBind();
            ICondition* bound = nullptr;
            if (SameTextAnyCase(bind, u"and"))
                bound = ACondition->And();
            else if (SameTextAnyCase(bind, u"or"))
                bound = ACondition->Or();
            else if (SameTextAnyCase(bind, u"and not"))
                bound = ACondition->AndNot();
            else if (SameTextAnyCase(bind, u"or not"))
                bound = ACondition->OrNot();
            // A group whose bind is none of the four is left out together with its rows.
            if (!bound) continue;
            _Build(bound->OpenBracket(), group);
        } else if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(child)) {
            addItem(item);
        }
    }
}

void TQueryEditor::SetConditionValue(IConditionItem* AItem, TQueryEditor_ConditionItemViewInfo* ARow) {
    // Old parameters go first, otherwise the new values would be added behind them.
    AItem->ClearParams();
    AItem->SetBind(ARow->WhereBind());
    AItem->SetOperator(ARow->ConditionOperator());
    TQueryEditor_ValueViewInfos* values = ARow->Values();
    const int32_t count = values->GetCount();
    // The "in" operator takes all values of the row. The last branch takes only the first, and a
    // row without values leaves the item without parameters.
    if (ARow->ConditionOperator() == coIn) {
        for (int32_t i = 0; i < count; ++i)
            AItem->AddParam(values->GetValue(i)->Value());
    } else if (ARow->ConditionOperator() == coBetween && count >= 2) {
        // The bounds are stored in ascending order: 10 and 3 are written as 3 and 10. A "between"
        // with a single value does not get here and stores that one value.
        const TVariant& low = values->GetValue(0)->Value();
        const TVariant& high = values->GetValue(1)->Value();
        bool ordered = true;
        try {
            ordered = low.Compare(high) < 0;
        } catch (const std::exception&) {
            // Values that cannot be compared keep the order in which they were entered.
            ordered = true;
        }
        AItem->AddParam(ordered ? low : high);
        AItem->AddParam(ordered ? high : low);
    } else if (count > 0) {
        AItem->AddParam(values->GetValue(0)->Value());
    }
}

// Writes the rows of the flat view straight into fCondition and leaves its structure alone.
// Nothing is written when a listed row is not ready or no condition is set.
void TQueryEditor::AcceptConditionValuesChanges() {
    if (!IsValid() || !fCondition) return;
    // An item belongs to the first row that matches it; later rows skip it.
    std::set<IConditionItem*> written;
    for (int32_t i = 0; i < fRoot->GetRowCount(); ++i) {
        auto* row = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fRoot->GetRow(i));
        if (!row || !row->IsVisible()) continue;
        // A std::function is used because the lambda has to call itself for brackets.
        std::function<void(ICondition*)> visit = [&](ICondition* ACondition) {
            for (int32_t j = 0; j < ACondition->Count(); ++j) {
                const TRef<IConditionItem> item = ACondition->Get(j);
                if (item->IsItemList()) {
                    visit(item->GetSubCondition().get());
                    continue;
                }
                if (!SameTextAnyCase(item->GetFieldName(), row->FieldFullName()) ||
                    !SameTextAnyCase(item->GetLabel(), row->ConditionFieldDisplayText()) ||
                    written.count(item.get()))
                    continue;
                written.insert(item.get());
                // A matching reference is marked as handled, but its value is left alone.
                if (!item->GetReference()) SetConditionValue(item.get(), row);
            }
        };
        visit(fCondition.get());
    }
    if (fSearchQuery) fSearchQuery->SetModified(fModified);
}

// Finds the first listed row that must have a value and has none, puts the focus on its first
// value and returns false. Returns true when there is no such row.
bool TQueryEditor::CheckMustConditionNeedsValue() {
    BeginUpdate();
    bool result = true;
    for (TQueryEditor_CustomRowViewInfo* row : fAllRows) {
        auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(row);
        if (!item || !item->IsMust() || item->GetHasValue()) continue;
        SetFocusedRow(item, fhtValue, 0);
        viewport()->update();
        result = false;
        // Leaves the loop rather than the method, so that EndUpdate still balances BeginUpdate.
        break;
    }
    EndUpdate();
    return result;
}

// OnChange fires on each call that ends with the flag set, not only when it changes; clearing the
// flag is silent.
void TQueryEditor::SetModified(bool AValue) {
    fModified = AValue && !fLoading;
    if (fModified && OnChange) OnChange(this);
}

// The editor's own class comes first, then the others in row order without repeats. The walk
// follows the row tree instead of fAllRows, so rows under collapsed groups count too.
void TQueryEditor::GetDataClassesUsedInCondition(QStringList& AList) {
    AList.clear();
    if (!fDataClass) return;
    AList << fDataClass->GetName();
    std::function<void(TQueryEditor_CustomRowViewInfo*)> walk = [&](TQueryEditor_CustomRowViewInfo* ARow) {
        for (int32_t i = 0; i < ARow->GetRowCount(); ++i) {
            TQueryEditor_CustomRowViewInfo* child = ARow->GetRow(i);
            if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(child)) {
                const QString name = item->DataClassName();
                if (!name.isEmpty() && !AList.contains(name)) AList << name;
            }
            walk(child);
        }
    };
    walk(fRoot.get());
}

// ---------------------------------------------------------------------------------------------
// Rows and layout

void TQueryEditor::EndUpdate() {
    // In nested brackets only the outermost call brings the count to 0, and only then does
    // LayoutChanged do its work.
    --fLockCount;
    LayoutChanged();
}

void TQueryEditor::LayoutChanged() {
    if (fLockCount != 0) return;
    // Held during the layout so that anything in it that calls LayoutChanged again returns at once
    // instead of recursing.
    TCounterScope bracket(fLockCount);
    DoLayoutChange();
}

QRect TQueryEditor::GetInnerClientBounds() const {
    return viewport()->rect().adjusted(0, 0, -fCheckBoxesCorrection, 0);
}

// Lists a row before its children, depth first. An invisible row takes its whole subtree out of
// the list; a collapsed one is listed without its children.
void TQueryEditor::FillRows(TQueryEditor_CustomRowViewInfo* ARow) {
    if (!ARow->IsVisible()) return;
    // A root that is not shown is left out itself, but its children are still visited.
    if (!(ARow == fRoot.get() && !fOptions->ShowRoot())) fAllRows.push_back(ARow);
    if (!ARow->GetExpanded()) return;
    for (int32_t i = 0; i < ARow->GetRowCount(); ++i)
        FillRows(ARow->GetRow(i));
}

void TQueryEditor::RecalcRows() {
    fAllRows.clear();
    if (fOptions->ShowCondition()) FillRows(fRoot.get());
    // The additional properties follow the condition rows. They need the designer, at least one
    // property row, and either customized properties or a hidden condition part.
    if (fOptions->ShowDesigner() && fOptions->ShowAdditionalProperties() &&
        (fIsAdditionalPropertiesCustomized || !fOptions->ShowCondition()) && fAdditionalPropsRoot->GetRowCount() > 0)
        FillRows(fAdditionalPropsRoot.get());
}

void TQueryEditor::ClearRows() {
    BeginUpdate();
    // Focus and hot track point into the rows that fRoot->Clear() is about to remove, so they are
    // reset first.
    fFocusedInfo = TQueryEditor_HitTestInfo();
    fHotTrack = TQueryEditor_HitTestInfo();
    fRoot->Clear();
    fAllRows.clear();
    if (fOptions->ShowRoot()) {
        fAllRows.push_back(fRoot.get());
        FocusFirstArea(fRoot.get());
    }
    fTopVisibleRow = 0;
    fLeftOffset = 0;
    if (horizontalScrollBar()) horizontalScrollBar()->setValue(0);
    if (verticalScrollBar()) verticalScrollBar()->setValue(0);
    EndUpdate();
}

// Returns 0 both for the first row and when the focused row is not listed, even with an empty
// list, so callers cannot tell these cases apart.
int32_t TQueryEditor::FocusedRowIndex() const {
    const auto found = std::find(fAllRows.begin(), fAllRows.end(), fFocusedInfo.Row);
    return found == fAllRows.end() ? 0 : int32_t(found - fAllRows.begin());
}

TQueryEditor_CustomRowViewInfo* TQueryEditor::GetAllRows(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= GetRowCount()) RaiseListIndexError();
    return fAllRows[size_t(AIndex)];
}

// Only records the position; scrolling and repainting are left to the caller.
void TQueryEditor::SetFocusedRow(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea,
                                 int32_t AValueIndex) {
    fFocusedInfo.Row = ARow;
    fFocusedInfo.HitTest = AArea;
    fFocusedInfo.ValueIndex = AValueIndex;
}

// A value index makes sense only when the row's first area is a value; otherwise it is -1.
void TQueryEditor::FocusFirstArea(TQueryEditor_CustomRowViewInfo* ARow) {
    const TQueryEditor_HitTest area = ARow->GetMinHitTest();
    SetFocusedRow(ARow, area, area == fhtValue ? 0 : -1);
}

bool TQueryEditor::HasHotTrack() const {
    return isEnabled() && (fHotTrackOnUnfocused || HasFocus());
}

// The value editor is a widget of its own and takes the Qt focus while typing, so its focus counts
// as the control's.
bool TQueryEditor::HasFocus() const {
    return hasFocus() || (fValueEditor && fValueEditor->hasFocus());
}

bool TQueryEditor::CanChangeQueryClass() const {
    return fCanSelectClass && HasNoSubQueries();
}

void TQueryEditor::FillConditionCombobox(TQueryEditor_ComboItems& AItems) {
    auto* row = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!row) return;
    // Offers the operators the focused row supports, in enum order, each carrying its enum number
    // as value. A focused row that is not a condition item adds nothing.
    const TConditionOperators offered = row->GetSupportConditionOperators();
    for (int i = 0; i < ConditionOperatorCount; ++i) {
        const auto op = TConditionOperator(i);
        if (offered.Contains(op)) AItems.push_back({TVariant(int32_t(i)), OperatorCaption(op), nullptr});
    }
}

void TQueryEditor::ClearAllValues() {
    for (TQueryEditor_CustomRowViewInfo* row : fAllRows)
        if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(row)) item->ClearAllValues(true);
    SetModified(true);
}

// Runs on each show, and lays out again because the new captions may have other widths.
void TQueryEditor::Localize() {
    FillCaptions();
    fViewInfo->SetAddConditionCaption(UIResources::Text(TUIText::ClickForNewCondition));
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Additional properties

void TQueryEditor::BuildAdditionalProps() {
    // A limit of 5000 counts as not customized: a query with limit 200 opens with the property
    // shown, one with 5000 without it.
    fIsAdditionalPropertiesCustomized = fOptions->ShowDesigner() && fOptions->ShowAdditionalProperties() &&
                                        fCanCustomizeAdditionalProperties && fSearchQuery &&
                                        fSearchQuery->GetLimit() != 5000;
    LoadAdditionalProperties();
}

void TQueryEditor::LoadAdditionalProperties() {
    if (!fSearchQuery) return;
    // Emptied first, so that loading again does not add a second row.
    fAdditionalPropsRoot->Clear();
    if (fIsAdditionalPropertiesCustomized && fSearchQuery->GetType() == qtNormal)
        new TQueryEditor_AdditionalPropViewInfo(this, fAdditionalPropsRoot.get(), QStringLiteral("MAX_REC_COUNT"),
                                                UIResources::Text(TUIText::MaxRecordCount), varInteger,
                                                TVariant(fSearchQuery->GetLimit()));
    RecalcRows();
    LayoutChanged();
    EnsureRowVisible();
}

// Only flips the flag and refreshes the list; the property rows stay under their root, and the
// query's limit changes only when the changes are accepted.
void TQueryEditor::ClearAdditionalProperties() {
    fIsAdditionalPropertiesCustomized = false;
    RecalcRows();
    LayoutChanged();
    viewport()->update();
    SetModified(true);
}

void TQueryEditor::ChangeAdditionalPropsCustomized() {
    if (fIsAdditionalPropertiesCustomized) {
        ClearAdditionalProperties();
    } else {
        fIsAdditionalPropertiesCustomized = true;
        LoadAdditionalProperties();
    }
    SetModified(true);
}

void TQueryEditor::BuildAdditionalPropsFromRows() {
    if (!fSearchQuery || !fCanCustomizeAdditionalProperties || !fOptions->ShowDesigner() ||
        !fOptions->ShowAdditionalProperties())
        return;
    // The limit is first put back to 5000 and then overwritten by a customized row. A row holding
    // 200 ends with 200; with customizing switched off it stays 5000.
    fSearchQuery->SetLimit(5000);
    if (!fIsAdditionalPropertiesCustomized) return;
    for (int32_t i = 0; i < fAdditionalPropsRoot->GetRowCount(); ++i)
        if (TQueryEditor_AdditionalPropViewInfo* prop = fAdditionalPropsRoot->GetProp(i))
            fSearchQuery->SetLimit(V2Int(prop->Value()));
}

// ---------------------------------------------------------------------------------------------
// The search query's data class

bool TQueryEditor::HasNoSubQueries() const {
    // Also false when there is no search query, so callers that get true may use fSearchQuery
    // without another check.
    return fSearchQuery && !fSearchQuery->GetHasSubQueries();
}

void TQueryEditor::CreateDataClassesPopup() {
    // Can be called repeatedly; the first popup is kept.
    if (fDataClassesPopup) return;
    fDataClassesPopup = std::make_unique<TDataClassesView>(this);
    fDataClassesPopup->hide();
    fDataClassesPopup->SetShowAsPopup(true);
    fDataClassesPopup->SetExtendedDisplay(false);
    fDataClassesPopup->SetDisplayOptions(cndoShowDataClasses | cndoShowDocumentClasses);
    fDataClassesPopup->OnSelected = [this](IDataClass* AClass) { OnDataClassSelect(AClass); };
    fDataClassesPopup->OnPopupClose = [this](TDataClassesView*) { OnDataClassClose(); };
}

void TQueryEditor::SelectDataClass() {
    if (!fCanSelectClass || !HasNoSubQueries() || !fDataClassesPopup || !fDataClasses || fDataClasses->Count() == 0)
        return;
    // The popup is filled on its first opening only, with the last chosen class preselected; later
    // openings reuse its contents.
    if (!fDataClassesComboInitialized) {
        fDataClassesPopup->SetDisplayOptions(fOptions->ClassDisplayOptions());
        fDataClassesPopup->Init(fDataClasses);
        fDataClassesPopup->SetCurrentDataClass(fDataClasses->ClassByName(fLastSelectedClass));
        fDataClassesComboInitialized = true;
    }
    // Stays in force until OnDataClassClose puts the state back to normal.
    fState = fcsSelectingDataClass;
    const QRect label = fRoot->DataClassRect();
    const QRect inner = GetInnerClientBounds();
    // The popup covers the class label, starting one pixel up and left. A QRect made from two
    // points includes the second one: for an inner width of 300 the last column is 297.
    fDataClassesPopup->setGeometry(QRect(QPoint(label.x() - 1, label.y() - 1),
                                         QPoint(inner.width() - 2 - 1, label.y() + label.height())));
    fDataClassesPopup->show();
    fDataClassesPopup->SetPopupDroppedDown(true);
}

void TQueryEditor::ReplaceSearchQueryClass(IDataClass* AClass) {
    viewport()->update(fRoot->RowRect());
    // Choosing the class already in use changes nothing, so the condition is not rebuilt and no
    // event is raised.
    if (!AClass || !fSearchQuery || SameText(AClass->GetName(), fSearchQuery->GetDataClassName())) return;
    // The query gets the new class first, because SetSearchQuery reads the class and condition
    // back from it.
    fSearchQuery->SetDataClass(AClass);
    fRoot->Clear();
    fAllRows.clear();
    fAdditionalPropsRoot->Clear();
    fDataClassInfos->Clear();
    SetSearchQuery(fSearchQuery);
    // Focus and modified flag are set after the rebuild, since SetSearchQuery resets both.
    SetFocusedRow(fRoot.get(), fhtDataClass);
    SetModified(true);
    if (OnDataClassChanged) OnDataClassChanged(this);
}

void TQueryEditor::OnDataClassSelect(IDataClass* AClass) {
    // Only a choice made in the visible popup counts. SelectDataClass fills the popup before
    // showing it, so a selection raised during filling has no effect.
    if (!fDataClassesPopup || !fDataClassesPopup->isVisible() || !fFocusedInfo.Row || !fOptions->ShowDesigner() ||
        !HasNoSubQueries())
        return;
    // Read before the replacement, after which the query already reports the new class.
    const QString before = fSearchQuery->GetDataClassName();
    ReplaceSearchQueryClass(AClass);
    if (AClass && !SameText(AClass->GetName(), before)) fLastSelectedClass = AClass->GetName();
}

void TQueryEditor::OnDataClassClose() {
    // Once the popup is hidden, a repeated close returns here and does not take the focus again.
    if (!fDataClassesPopup || !fDataClassesPopup->isVisible()) return;
    fDataClassesPopup->hide();
    fState = fcsNormal;
    EnsureRowVisible();
    setFocus();
}

// The dialog route to the same replacement. It starts from the popup's current class, or from no
// class without a popup, and an empty result keeps the query as it is.
void TQueryEditor::DoSelectQueryClass() {
    viewport()->update(fRoot->RowRect());
    TDataClass* current = fDataClassesPopup ? fDataClassesPopup->CurrentDataClass() : nullptr;
    const TRef<TDataClass> chosen = TDataClassesDialog::Select(
        fDataClasses, cndoShowDataClasses | cndoShowDocumentClasses, current ? current->GetName() : QString());
    if (chosen) ReplaceSearchQueryClass(chosen.get());
}

// ---------------------------------------------------------------------------------------------
// Options and window events

void TQueryEditor::OnViewOptionsChange() {
    // The popup needs both the designer and data classes, whichever of the two arrives last.
    if ((fOptions->ShowDesigner() || fOptions->AllowConditionChange()) && fDataClasses && fOptions->ShowDesigner())
        CreateDataClassesPopup();
    LayoutChanged();
}

void TQueryEditor::changeEvent(QEvent* AEvent) {
    QAbstractScrollArea::changeEvent(AEvent);
    switch (AEvent->type()) {
    case QEvent::FontChange:
        // Only family and size are taken over, so differences such as bold between the editor's
        // fonts survive.
        if (!fLoading)
            for (QFont& each : fFonts) {
                each.setFamily(font().family());
                // Qt returns -1 as point size for a font that was sized in pixels, so the pixel
                // size is copied in that case.
                if (font().pointSizeF() > 0)
                    each.setPointSizeF(font().pointSizeF());
                else
                    each.setPixelSize(font().pixelSize());
            }
        LayoutChanged();
        break;
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
    case QEvent::StyleChange: LayoutChanged(); break;
    default: break;
    }
}

void TQueryEditor::resizeEvent(QResizeEvent* AEvent) {
    QAbstractScrollArea::resizeEvent(AEvent);
    LayoutChanged();
}

void TQueryEditor::showEvent(QShowEvent* AEvent) {
    QAbstractScrollArea::showEvent(AEvent);
    // Captions are read again on each show, before the handler is told.
    Localize();
    if (OnVisibleChange) OnVisibleChange(this);
}

void TQueryEditor::hideEvent(QHideEvent* AEvent) {
    QAbstractScrollArea::hideEvent(AEvent);
    // Showing and hiding raise the same event without saying which, so the handler has to ask the
    // control.
    if (OnVisibleChange) OnVisibleChange(this);
}
