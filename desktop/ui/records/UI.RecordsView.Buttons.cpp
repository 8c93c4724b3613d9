// The buttons inside lookup and image cells and the lookup actions they, their keys and the data
// views start: the lookup class's search, a new lookup record through its editor, the chosen one
// in its editor, the list lookup's records read again, a picture loaded into an image cell. The
// buttons are tool buttons inside the open in-place editor; the option "lookupButtons" and each
// button's own rules say which show and which may be clicked.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Classes.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyleOption>
#include <QToolButton>

namespace {

using UIResources::Text;
namespace Row = TRecordsViewRecordHelper;

// The focused record of the focused data view; unassigned without one.
TVariant FocusedRow(TDataRecordsView* AControl) {
    TDataRecordsView_DataView* view = AControl ? AControl->GetFocusedDataView() : nullptr;
    return view ? view->FocusedRecord() : TVariant();
}

// The focused record as the system's object a command is run with: the record itself, a script
// object's interface, none otherwise.
TVariant CommandContext(TDataRecordsView* AControl) {
    const TVariant row = FocusedRow(AControl);
    return row.IsInterface() ? row : TVariant();
}

// The record's "edit" of its class module; the flag says whether it was saved.
void ShowLookupEditor(TDataRecord* ARecord, std::function<void(bool)> AOnDone) {
    ScriptBinding()->Call(
        ARecord, QStringLiteral("edit"), {},
        [AOnDone = std::move(AOnDone)](const TVariant& AResult) {
            bool saved = false;
            try {
                saved = VarHasValue(AResult) && AResult.AsBoolean();
            } catch (const std::exception&) {
            }
            AOnDone(saved);
        },
        [](TErrorData*) {});
}

// Lays the tool buttons at the right edge of their editor, inside it.
class TEditorButtonsLayout : public QObject {
public:
    TEditorButtonsLayout(QWidget* AEditor, QWidget* AButtons) : QObject(AEditor), fButtons(AButtons) {
        AEditor->installEventFilter(this);
    }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::Show) Place(static_cast<QWidget*>(AWatched));
        return false;
    }
    void Place(QWidget* AEditor) {
        const QSize size = fButtons->sizeHint();
        const int height = AEditor->height();
        fButtons->setGeometry(AEditor->width() - size.width(), 0, size.width(), height);
        if (auto* line = qobject_cast<QLineEdit*>(AEditor)) line->setTextMargins(0, 0, size.width(), 0);
        fButtons->raise();
    }

private:
    QWidget* fButtons;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TRecordsView_CellButton

bool TRecordsView_CellButton::IsVisible() const {
    if (!Control || !Column || !Control->LookupButtonsAllowed(Column, Name)) return false;
    return !Visible || Visible();
}

bool TRecordsView_CellButton::IsEnabled() const {
    if (Command) return Command->IsEnabled(CommandContext(Control));
    return !Enabled || Enabled();
}

void TRecordsView_CellButton::DoClick() {
    if (Enabled && !Enabled()) return;
    if (Command)
        Command->Execute(CommandContext(Control));
    else if (Click)
        Click();
}

// ---------------------------------------------------------------------------------------------
// The column's buttons

TRecordsView_CellButton* TRecordsView_Column::AddButton(const QString& AName, const QString& ALabel, int AShortCut,
                                                        const QString& AIcon, std::function<void()> AClick) {
    auto button = std::make_unique<TRecordsView_CellButton>();
    button->Control = Control;
    button->Column = this;
    button->Name = AName;
    button->Label = ALabel;
    button->ShortCut = AShortCut;
    button->IconName = AIcon;
    button->Icon = Control && Control->Icons() ? Control->Icons()->GetIndexByName(AIcon) : -1;
    button->Click = std::move(AClick);
    fButtons.push_back(std::move(button));
    return fButtons.back().get();
}

void TRecordsView_Column::InitButtons() {
    fButtons.clear();
    TDataRecordsView* control = Control;
    // Not read-only for the focused record of the focused data view, asked each time.
    const auto writable = [this] { return !IsReadOnly(FocusedRow(Control)); };
    // The lookup class as the focused record's relation of the field knows it.
    const auto lookupClass = [this]() -> IDataClass* {
        TDataRecordLookupRelation* relation = Index >= 0 ? Row::LookupInfo(FocusedRow(Control), Index) : nullptr;
        return relation ? relation->DataClass() : nullptr;
    };
    if (CanLookupSearch()) {
        TRecordsView_CellButton* search = AddButton(QStringLiteral("search"), Text(UIResources::TUIFixedText::SearchEllipsis),
                                                    Qt::Key_F4, QStringLiteral("lookup-search"),
                                                    [control] { control->DoSearchLookup(); });
        search->Visible = writable;
        search->Enabled = [writable, lookupClass] {
            IDataClass* found = lookupClass();
            return writable() && found && !found->EffectiveSearchApp().isEmpty();
        };
    }
    if (IsLookup() && !IsDataLinkLookup() && CanLookupAdd()) {
        TRecordsView_CellButton* add = AddButton(QStringLiteral("add"), Text(UIResources::TUIFixedText::AddEllipsis),
                                                 Qt::Key_Insert, QStringLiteral("lookup-add"),
                                                 [control] { control->DoAddLookup(); });
        add->Visible = writable;
        add->Enabled = [writable, lookupClass] {
            IDataClass* found = lookupClass();
            return writable() && found && !found->EffectiveEditorApp().isEmpty();
        };
    }
    if (IsLookup() && CanLookupEdit()) {
        TRecordsView_CellButton* edit = AddButton(QStringLiteral("edit"), Text(UIResources::TUIFixedText::EditEllipsis), 0,
                                                  QStringLiteral("lookup-edit"), [control] { control->DoEditLookup(); });
        edit->Visible = writable;
        edit->Enabled = writable;
    }
    if (CanLookupRefresh() || (IsStaticLookup() && PossibleValuesGetter())) {
        TRecordsView_CellButton* refresh = AddButton(QStringLiteral("refresh"), Text(UIResources::TUIFixedText::Refresh), 0,
                                                     QStringLiteral("lookup-refresh"),
                                                     [control] { control->DoRefreshLookup(); });
        refresh->Visible = writable;
        refresh->Enabled = writable;
    }
    if (DataType() == dtImage) {
        TRecordsView_CellButton* open = AddButton(QStringLiteral("open"), Text(UIResources::TUIText::LoadImageF4OrSpace), 0,
                                                  QStringLiteral("open"), [control] { control->DoLoadImage(); });
        open->Visible = writable;
        open->Enabled = writable;
    }
    if (!Layout) return;
    for (const TRef<IUIAttributeCommand>& command : Layout->GetCommands()) {
        const QKeySequence keys(command->Shortcut());
        TRecordsView_CellButton* button = AddButton(command->Name(), command->Label(),
                                                    keys.isEmpty() ? 0 : keys[0].toCombined(), command->Icon(), {});
        button->Command = command;
    }
    // The cells not being edited show every button in the same order.
    for (size_t i = 0; i < fButtons.size(); ++i)
        fButtons[i]->DisplayIndex = int32_t(i);
    fDisplayStatesKnown = false;
}

void TRecordsView_Column::CreateButtons(QWidget* AEditor) {
    fEditButtons.clear();
    for (const auto& button : fButtons)
        button->EditIndex = -1;
    if (fButtons.empty() || !AEditor) return;
    auto* strip = new QWidget(AEditor);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TIconsImageList* icons = Control ? Control->Icons() : nullptr;
    for (size_t i = 0; i < fButtons.size(); ++i) {
        TRecordsView_CellButton* cell = fButtons[i].get();
        auto* tool = new QToolButton(strip);
        tool->setObjectName(cell->Name);
        tool->setToolTip(cell->Label);
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setAutoRaise(true);
        if (icons && cell->Icon < 0) cell->Icon = icons->GetIndexByName(cell->IconName);
        if (icons && cell->Icon >= 0 && cell->Icon < icons->Count())
            tool->setIcon(QIcon(icons->Pixmap(cell->Icon)));
        else
            tool->setText(i == 0 ? QStringLiteral("...") : cell->Label.left(1));
        // The first is the default button.
        tool->setProperty("default", i == 0);
        tool->setVisible(!cell->Visible || cell->Visible());
        cell->EditIndex = int32_t(i);
        const int32_t index = int32_t(i);
        QObject::connect(tool, &QToolButton::clicked, strip, [this, index] { OnButtonClick(index); });
        layout->addWidget(tool);
        fEditButtons.emplace_back(tool);
    }
    (new TEditorButtonsLayout(AEditor, strip))->Place(AEditor);
    UpdateButtons();
}

QToolButton* TRecordsView_Column::EditButton(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= int32_t(fEditButtons.size())) return nullptr;
    return fEditButtons[size_t(AIndex)].data();
}

void TRecordsView_Column::UpdateButtons() {
    for (const auto& button : fButtons)
        if (QToolButton* tool = EditButton(button->EditIndex)) {
            tool->setVisible(button->IsVisible());
            tool->setEnabled(button->IsEnabled());
        }
    for (const auto& button : fButtons)
        if (button->DisplayIndex >= 0) {
            button->DisplayVisible = button->IsVisible();
            button->DisplayEnabled = button->DisplayVisible && button->IsEnabled();
        }
    fDisplayStatesKnown = true;
}

std::vector<TRecordsView_CellButton*> TRecordsView_Column::DisplayButtons() {
    if (!fDisplayStatesKnown && !fButtons.empty()) UpdateButtons();
    std::vector<TRecordsView_CellButton*> shown;
    for (const auto& button : fButtons)
        if (button->DisplayIndex >= 0 && button->DisplayVisible) shown.push_back(button.get());
    return shown;
}

void TRecordsView_Column::OnButtonClick(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= int32_t(fButtons.size())) return;
    try {
        fButtons[size_t(AIndex)]->DoClick();
    } catch (const Exception& e) {
        ShowException(e);
    }
}

bool TRecordsView_Column::CheckButtonShortcut(int AKey) {
    for (const auto& button : fButtons)
        if (button->ShortCut != 0 && button->ShortCut == AKey && button->IsVisible() && button->IsEnabled()) {
            button->DoClick();
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The buttons of the cells not being edited

namespace {

TRecordsView_Column* GridColumn(const TDataRecordsView_DataView* AView, int AColumn) {
    TRecordsViewStructure* structure = AView->GetViewStructure();
    if (!structure || AColumn < 0 || AColumn >= int(structure->Columns.size())) return nullptr;
    return structure->Columns[size_t(AColumn)].get();
}

} // namespace

int TDataRecordsView_DataView::CellButtonCount(int AColumn) const {
    TRecordsView_Column* column = GridColumn(this, AColumn);
    return column && !column->Buttons().empty() ? int(column->DisplayButtons().size()) : 0;
}

void TDataRecordsView_DataView::DrawCellButton(QPainter* APainter, const QRect& ARect, int AColumn, int AButton) const {
    TRecordsView_Column* column = GridColumn(this, AColumn);
    const std::vector<TRecordsView_CellButton*> shown = column ? column->DisplayButtons() : std::vector<TRecordsView_CellButton*>();
    if (AButton < 0 || AButton >= int(shown.size()) || !fGridView) return;
    const TRecordsView_CellButton* button = shown[size_t(AButton)];
    QStyleOptionToolButton option;
    option.initFrom(fGridView);
    option.rect = ARect.adjusted(0, 1, -1, -1);
    option.state = QStyle::State_Raised | (button->DisplayEnabled ? QStyle::State_Enabled : QStyle::State_None);
    option.toolButtonStyle = Qt::ToolButtonIconOnly;
    TIconsImageList* icons = fPanel->Icons();
    if (icons && button->Icon >= 0 && button->Icon < icons->Count()) {
        option.icon = QIcon(icons->Pixmap(button->Icon));
        option.iconSize = ARect.size().boundedTo(QSize(12, 12));
    } else {
        option.text = button->DisplayIndex == 0 ? QStringLiteral("...") : button->Label.left(1);
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
    }
    fGridView->style()->drawComplexControl(QStyle::CC_ToolButton, &option, APainter, fGridView);
}

void TDataRecordsView_DataView::ClickCellButton(int AColumn, int AButton) {
    TRecordsView_Column* column = GridColumn(this, AColumn);
    if (!column) return;
    // Asked again for the record the click focused.
    column->UpdateButtons();
    const std::vector<TRecordsView_CellButton*> shown = column->DisplayButtons();
    if (AButton < 0 || AButton >= int(shown.size()) || !shown[size_t(AButton)]->DisplayEnabled) return;
    column->OnButtonClick(shown[size_t(AButton)]->DisplayIndex);
    if (fGridView) fGridView->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// The option

bool TDataRecordsView::LookupButtonsAllowed(TRecordsView_Column* AColumn, const QString& AButton) {
    const TVariant& option = Options().ShowLookupButtons();
    if (option.VType() == varBoolean) return option.AsBoolean();
    if (option.IsString()) {
        const QString text = option.AsString();
        for (const char* yes : {"T", "True"})
            if (text.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    if (!TUIScriptFunction::IsFunction(option)) return false;
    TDataRecordsView_DataView* view = GetFocusedDataView();
    const TVariant record = view ? view->FocusedRecord() : TVariant();
    const TVariant answer = TUIScriptFunction(option).Call(fUIView, {record, AColumn->Name(), AButton});
    return V2Bool(answer, false);
}

// ---------------------------------------------------------------------------------------------
// Lookup actions

namespace {

// The focused data view and column when the column has a field index.
bool FocusedLookupCell(TDataRecordsView* AControl, TDataRecordsView_DataView*& AView, TRecordsView_Column*& AColumn) {
    AView = AControl->GetFocusedDataView();
    AColumn = AView ? AView->GetFocusedColumn() : nullptr;
    return AColumn && AColumn->Index >= 0;
}

// The chosen record into the record focused when the action began, when the view still lists it;
// then the change is told with the chosen record.
void TakeLookup(TDataRecordsView* AControl, TDataRecordsView_DataView* AView, TRecordsView_Column* AColumn,
                const TVariant& ARecord, TDataRecord* AChosen) {
    const int32_t index = Row::IsEmpty(ARecord) ? -1 : TRecordsViewRecordsHelper::IndexOfRecord(AView->Records(), ARecord);
    if (index < 0) return;
    TVariant record = ARecord;
    const TVariant chosen = Row::From(AChosen);
    Row::SetLookup(record, AColumn->Index, AColumn->jsName(), chosen);
    // An editor open on the cell shows the choice, also where no change event of the record
    // reaches the view.
    AView->UpdateActiveEditorValue(index, AColumn);
    AControl->DoRecordsChange(AView, record, AColumn->Name(), chosen);
}

// The editor's answer for a lookup record: saved, it goes into the record the action began with,
// and AThen follows; a view or panel gone meanwhile takes nothing.
std::function<void(bool)> OnLookupSaved(TDataRecordsView* AControl, TDataRecordsView_DataView* AView,
                                        TRecordsView_Column* AColumn, const TVariant& ARecord,
                                        const TRef<TDataRecord>& ALookup, std::function<void()> AThen = {}) {
    const QPointer<TDataRecordsView> self(AControl);
    const std::weak_ptr<bool> alive = AView->Alive();
    return [self, alive, AView, AColumn, ARecord, ALookup, AThen = std::move(AThen)](bool ASaved) {
        if (!self || alive.expired() || !ASaved) return;
        try {
            if (ALookup->IsEditing()) ALookup->Save();
            TakeLookup(self, AView, AColumn, ARecord, ALookup.get());
            if (AThen) AThen();
        } catch (const Exception& e) {
            ShowException(e);
        }
    };
}

} // namespace

void TDataRecordsView::DoSearchLookup() {
    TDataRecordsView_DataView* view = nullptr;
    TRecordsView_Column* column = nullptr;
    if (!FocusedLookupCell(this, view, column)) return;
    const TVariant record = view->FocusedRecord();
    TDataRecordLookupRelation* relation = Row::LookupInfo(record, column->Index);
    auto* lookupClass = relation ? dynamic_cast<TDataClass*>(relation->DataClass()) : nullptr;
    const TRef<IQuery> query = relation ? relation->LookupQuery() : TRef<IQuery>();
    if (!lookupClass || !query) return;
    const QPointer<TDataRecordsView> self(this);
    const std::weak_ptr<bool> alive = view->Alive();
    lookupClass->ShowSearchMask(
        UIScript::VariantOf(dynamic_cast<Tv8Object*>(query.get())),
        [self, alive, view, column, record](TDataRecord* AChosen) {
            if (!self || alive.expired() || !AChosen) return;
            try {
                TakeLookup(self, view, column, record, AChosen);
            } catch (const Exception& e) {
                ShowException(e);
            }
        },
        [](TErrorData*) {});
}

void TDataRecordsView::DoAddLookup() {
    TDataRecordsView_DataView* view = nullptr;
    TRecordsView_Column* column = nullptr;
    if (!FocusedLookupCell(this, view, column) || !fClient) return;
    const TVariant record = view->FocusedRecord();
    TDataRecordLookupRelation* relation = Row::LookupInfo(record, column->Index);
    IDataClass* lookupClass = relation ? relation->DataClass() : nullptr;
    if (!lookupClass) return;
    // Raises before anything is made.
    lookupClass->CheckRight(QStringLiteral("c"), true);
    if (column->IsListLookup())
        if (TDataRecords* records = relation->LookupRecords()) {
            if (relation->IsRuleModified()) records->Close();
            if (!records->IsOpened()) records->Open();
        }
    const TRef<TDataRecord> added = fClient->NewDataRecord(lookupClass, nullptr);
    ShowLookupEditor(added.get(), OnLookupSaved(this, view, column, record, added, [column, record, added] {
        // An open list takes the new record as a choice.
        QWidget* editor = column->EditControl;
        TDataRecordLookupRelation* relation = Row::LookupInfo(record, column->Index);
        TDataRecords* records = relation ? relation->LookupRecords() : nullptr;
        if (!column->IsListLookup() || !editor || !records) return;
        if (!records->IsOpened()) records->Open();
        if (records->IndexOf(added.get()) < 0) records->Append(added.get(), false, false, false);
        if (TEditProperties* properties = EditorProperties(editor)) {
            InitListLookupEditorControlData(*properties, column->Field, TDataClassField::VisibilityFlag::inResult,
                                            records);
            if (auto* combo = qobject_cast<TComboBoxEx*>(editor)) {
                combo->Apply();
                SetEditorControlValue(editor, *properties, Row::Value(record, column->Index), column->DataType());
            }
        }
    }));
}

void TDataRecordsView::DoEditLookup() {
    TDataRecordsView_DataView* view = nullptr;
    TRecordsView_Column* column = nullptr;
    if (!FocusedLookupCell(this, view, column)) return;
    const TVariant record = view->FocusedRecord();
    const TRef<TDataRecord> lookup(Row::AsDataRecord(Row::Lookup(record, column->Index)));
    if (!lookup) return;
    ShowLookupEditor(lookup.get(), OnLookupSaved(this, view, column, record, lookup));
}

void TDataRecordsView::DoRefreshLookup() {
    TDataRecordsView_DataView* view = nullptr;
    TRecordsView_Column* column = nullptr;
    if (!FocusedLookupCell(this, view, column)) return;
    const TVariant record = view->FocusedRecord();
    if (column->IsListLookup()) {
        if (TDataRecordLookupRelation* relation = Row::LookupInfo(record, column->Index))
            if (TDataRecords* records = relation->LookupRecords()) records->Refresh(false);
        return;
    }
    if (column->IsStaticLookup() && column->PossibleValuesGetter())
        if (TEditProperties* properties = column->EditProperties())
            InitStaticLookupEditorControl(*properties, column->PossibleValues(record).get(), properties->Images);
}

void TDataRecordsView::DoLoadImage() {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    TRecordsView_Column* column = view ? view->GetFocusedColumn() : nullptr;
    if (!column) return;
    ActivateEditor();
    if (!qobject_cast<TImageEditEx*>(column->EditControl)) {
        if (view->GridView()) view->GridView()->setFocus();
        return;
    }
    // One dialog: the chosen file's bytes become the editor's picture.
    const std::weak_ptr<bool> alive = view->Alive();
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (alive.expired()) return;
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // The dialog took the focus, which closes the cell's editor: it opens again for the picture.
        if (!column->EditControl) ActivateEditor();
        if (auto* image = qobject_cast<TImageEditEx*>(column->EditControl)) {
            image->SetEditValue(TVarUtils::BytesToVariantArray(file.readAll()));
            image->SetModified(true);
            // Written back as any edited value.
            if (auto* delegate = qobject_cast<QAbstractItemDelegate*>(view->GridView()->itemDelegate()))
                emit delegate->commitData(image);
        }
    }
    if (view->GridView()) view->GridView()->setFocus();
}

void TDataRecordsView::ActivateEditor() {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    TRecordsView_Column* column = view ? view->GetFocusedColumn() : nullptr;
    if (!column || column->ColumnIndex < 0) return;
    if (!column->IsLookup()) {
        view->ActivateEditor();
        return;
    }
    if (column->IsListLookup()) {
        view->ActivateEditor();
        if (auto* combo = qobject_cast<QComboBox*>(column->EditControl)) combo->showPopup();
        return;
    }
    if (column->IsSearchLookup() || column->IsMasterLookup()) {
        view->BeginUpdate();
        {
            const TScopeGuard restore([&] { view->EndUpdate(); });
            DoSearchLookup();
        }
        if (QWidget* editor = column->EditControl) editor->hide();
        if (view->GridView()) view->GridView()->setFocus();
    }
}
