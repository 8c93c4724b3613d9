// The Fields tab's two popup menus: moving fields, copying them to the clipboard and pasting them
// back, the ".field" and ".fields" files, the "NOW" default of a date or time field, and the alter,
// drop and rebuild of one field's column in every storage of the class.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Stream.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QTreeView>

namespace {

const QString SFieldMarker = QStringLiteral("##FIELD##");
constexpr TSerializationOptions SFieldFileOptions = soJSON | soPreferText;
constexpr TSerializationOptions SFieldsFileWriteOptions = soIgnoreDefaults | soIgnoreEmptyValues | soXML;
constexpr TSerializationOptions SFieldsFileReadOptions = soXML;

QString FieldToJSON(TClassField* AField) {
    TStringStream stream;
    TWriter(SFieldFileOptions).WriteObject(AField, stream);
    return stream.DataString();
}

void FieldFromJSON(TClassField* AField, const QString& AText) {
    TStringStream stream(AText);
    TReader(SFieldFileOptions).ReadObject(AField, stream);
}

QString FieldsInitialDir() {
    return Settings()
        ->GetSettings(QStringLiteral("ClassDesigner"))
        ->ValueDefault(QStringLiteral("Fields.InitialDir"), QString())
        .AsString();
}

bool IsDateOrTime(TDataClassField::DataType AType) {
    return AType == dtDate || AType == dtTime || AType == dtDateTime;
}

} // namespace

void TClassDesigner::BuildFieldsMenus() {
    FieldsPopupMenu = new QMenu(tlFields);
    FieldsPopupMenu->setObjectName(QStringLiteral("FieldsPopupMenu"));
    const auto item = [](QMenu* AMenu, const char* AName, const QString& ACaption) {
        QAction* action = AMenu->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        return action;
    };
    const auto guarded = [this](QAction* AAction, const std::function<void()>& AHandler) {
        connect(AAction, &QAction::triggered, this, [AHandler] {
            try {
                AHandler();
            } catch (const std::exception& e) {
                ShowException(e);
            }
        });
    };
    FieldsPopup_Add = item(FieldsPopupMenu, "FieldsPopup_Add", QStringLiteral("Add"));
    FieldsPopup_Copy = item(FieldsPopupMenu, "FieldsPopup_Copy", QStringLiteral("Copy Field"));
    FieldsPopup_CopyAll = item(FieldsPopupMenu, "FIeldsPopup_CopyAll", QStringLiteral("Copy All Fields"));
    FieldsPopup_Paste = item(FieldsPopupMenu, "FieldsPopup_Paste", QStringLiteral("Paste"));
    FieldsPopupMenu->addSeparator();
    FieldsPopup_ImportField = item(FieldsPopupMenu, "FieldsPopup_ImportField", QStringLiteral("Import Field"));
    FieldsPopup_ImportFields = item(FieldsPopupMenu, "FieldsPopup_ImportFields", QStringLiteral("Import All Fields"));
    FieldsPopup_ExportField = item(FieldsPopupMenu, "FieldsPopup_ExportField", QStringLiteral("Export Field"));
    FieldsPopup_ExportFields = item(FieldsPopupMenu, "FieldsPopup_ExportFields", QStringLiteral("Export All Fields"));
    FieldsPopupMenu->addSeparator();
    FieldsPopup_Alter = item(FieldsPopupMenu, "FieldsPopup_Alter", QStringLiteral("Field Alter"));
    FieldsPopup_Drop = item(FieldsPopupMenu, "FieldsPopup_Drop", QStringLiteral("Field Drop"));
    FieldsPopup_Rebuild = item(FieldsPopupMenu, "FieldsPopup_Rebuild", QStringLiteral("Field Rebuild"));
    FieldsPopupMenu->addSeparator();
    FieldsPopup_MoveUp = item(FieldsPopupMenu, "FieldsPopup_MoveUp", QStringLiteral("Move Up"));
    FieldsPopup_MoveDown = item(FieldsPopupMenu, "FieldsPopup_MoveDown", QStringLiteral("Move Down"));
    guarded(FieldsPopup_Add, [this] { Add(); });
    guarded(FieldsPopup_Copy, [this] { OnFieldsPopup_CopyClick(); });
    guarded(FieldsPopup_CopyAll, [this] { OnFieldsPopup_CopyAllClick(); });
    guarded(FieldsPopup_Paste, [this] { OnFieldsPopup_PasteClick(); });
    guarded(FieldsPopup_ImportField, [this] { OnFieldsPopup_ImportFieldClick(); });
    guarded(FieldsPopup_ImportFields, [this] { OnFieldsPopup_ImportFieldsClick(); });
    guarded(FieldsPopup_ExportField, [this] { OnFieldsPopup_ExportFieldClick(); });
    guarded(FieldsPopup_ExportFields, [this] { OnFieldsPopup_ExportFieldsClick(); });
    guarded(FieldsPopup_Alter, [this] { OnFieldsPopup_ColumnClick(TColumnOperation::Alter); });
    guarded(FieldsPopup_Drop, [this] { OnFieldsPopup_ColumnClick(TColumnOperation::Drop); });
    guarded(FieldsPopup_Rebuild, [this] { OnFieldsPopup_ColumnClick(TColumnOperation::Rebuild); });
    guarded(FieldsPopup_MoveUp, [this] { MoveFocusedField(true); });
    guarded(FieldsPopup_MoveDown, [this] { MoveFocusedField(false); });
    connect(btnFieldUp, &QToolButton::clicked, FieldsPopup_MoveUp, &QAction::trigger);
    connect(btnFieldDown, &QToolButton::clicked, FieldsPopup_MoveDown, &QAction::trigger);
    tlFields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlFields, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        UpdateUI();
        FieldsPopupMenu->exec(tlFields->viewport()->mapToGlobal(APos));
    });

    PopupMenuField = new QMenu(vgFields);
    PopupMenuField->setObjectName(QStringLiteral("PopupMenuField"));
    FieldDetailsPopupMenuSetDateTimeNow = item(PopupMenuField, "FieldDetailsPopupMenuSetDateTimeNow",
                                               QStringLiteral("Set date/time on 'NOW/TODAY'"));
    PopupMenuField->addSeparator();
    PopupMenuFieldResetProps = item(PopupMenuField, "PopupMenuFieldResetProps", QStringLiteral("Reset fileds flags"));
    PopupMenuField->addSeparator();
    PopupMenuFieldCopyToClipboardFieldDefinition =
        item(PopupMenuField, "PopupMenuFieldCopyToClipboardFieldDefinition", QStringLiteral("Copy"));
    PopupMenuFieldCopyFromClipboardFieldDefinition =
        item(PopupMenuField, "PopupMenuFieldCopyFromClipboardFieldDefinition", QStringLiteral("Paste"));
    PopupMenuField->addSeparator();
    PopupMenuFieldExportFieldDefinition =
        item(PopupMenuField, "PopupMenuFieldExportFieldDefinition", QStringLiteral("Export Field Definition"));
    PopupMenuFieldImportFieldDefinition =
        item(PopupMenuField, "PopupMenuFieldImportFieldDefinition", QStringLiteral("Import Field Definition"));
    PopupMenuField->addSeparator();
    guarded(FieldDetailsPopupMenuSetDateTimeNow, [this] { FieldDetailsPopupMenuSetDateTimeNow_OnClick(); });
    guarded(PopupMenuFieldCopyToClipboardFieldDefinition, [this] { OnFieldsPopup_CopyClick(); });
    guarded(PopupMenuFieldCopyFromClipboardFieldDefinition, [this] { OnFieldsPopup_PasteClick(); });
    guarded(PopupMenuFieldExportFieldDefinition, [this] { OnFieldsPopup_ExportFieldClick(); });
    guarded(PopupMenuFieldImportFieldDefinition, [this] { OnFieldsPopup_ImportFieldClick(); });
    vgFields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vgFields, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        UpdateUI();
        PopupMenuFieldPopup();
        PopupMenuField->exec(vgFields->viewport()->mapToGlobal(APos));
    });
}

void TClassDesigner::UpdateFieldsMenusUI(bool AEditing, bool AReadOnly) {
    if (!FieldsPopupMenu) return;
    for (QAction* action : {FieldsPopup_Add, FieldsPopup_Paste, FieldsPopup_ImportField, FieldsPopup_ImportFields,
                            FieldsPopup_Alter, FieldsPopup_Drop, FieldsPopup_Rebuild, PopupMenuFieldResetProps,
                            PopupMenuFieldImportFieldDefinition, PopupMenuFieldCopyFromClipboardFieldDefinition,
                            FieldDetailsPopupMenuSetDateTimeNow})
        action->setEnabled(AEditing);
    FieldsPopup_MoveUp->setEnabled(AEditing && !AReadOnly);
    FieldsPopup_MoveDown->setEnabled(AEditing && !AReadOnly);
}

void TClassDesigner::PopupMenuFieldPopup() {
    FieldDetailsPopupMenuSetDateTimeNow->setVisible(vgFields->FocusedRow() == TFieldRow::DefaultValue &&
                                                    fShownField && IsDateOrTime(fShownField->DataType()));
}

// ---------------------------------------------------------------------------------------------
// The clipboard

void TClassDesigner::OnFieldsPopup_CopyClick() {
    if (TClassField* field = GetFocusedField()) QApplication::clipboard()->setText(SFieldMarker + FieldToJSON(field));
}

void TClassDesigner::OnFieldsPopup_CopyAllClick() {
    if (!fClassDefinition) return;
    QString text;
    for (TClassField* field : *fClassDefinition->GetFields())
        text += SFieldMarker + FieldToJSON(field) + QStringLiteral("\r\n");
    QApplication::clipboard()->setText(text);
}

void TClassDesigner::OnFieldsPopup_PasteClick() {
    if (!IsEditing()) return;
    const QString text = QApplication::clipboard()->text();
    if (!text.startsWith(SFieldMarker)) return;
    if (ShowMessage(QStringLiteral("Paste fields from clipbord?"), {QStringLiteral("Yes"), QStringLiteral("No")},
                    IDI_QUESTION, 0, QString()) == 0) {
        BeginUpdate();
        {
            // A failed paste shows the focused field again, after the update ends.
            TScopeGuard undo([this] { ShowField(GetFocusedField()); });
            const TScopeGuard restore([this] { EndUpdate(); });
            for (const QString& part : text.split(SFieldMarker, Qt::SkipEmptyParts)) {
                if (part.trimmed().isEmpty()) continue;
                std::unique_ptr<TClassField> pasted = TYRCollectionItem::CreateOwned<TClassField>(nullptr);
                FieldFromJSON(pasted.get(), part);
                pasted->SetName(ValidateFieldUnique(pasted->GetName(), TClassFieldsModel::colName, false));
                pasted->CalcDefaultFieldAttributes();
                TClassField* field = fClassDefinition->GetFields()->Add();
                field->Assign(pasted.get());
                TClassFieldsModel::TNode* node = FieldsModel->AddNode(nullptr);
                FillFieldNode(node, field, false);
                FocusNode(node);
                DoOnDefinitionChanged();
            }
            undo.Dismiss();
        }
    }
    ShowField(GetFocusedField());
}

// ---------------------------------------------------------------------------------------------
// Files

void TClassDesigner::OnFieldsPopup_ExportFieldClick() {
    TClassField* field = GetFocusedField();
    if (!field) return;
    const QString path = TClassDesignerUtils::BrowseSave(
        this, QStringLiteral("Save .field definition file..."), {QStringLiteral("Field|*.field")},
        QStringLiteral("*.field"), FieldsInitialDir(),
        edClassName->text() + u'.' + field->GetName() + QStringLiteral(".field"), false);
    if (path.isEmpty()) return;
    TBufferedFileStream stream(path, fmCreate);
    TWriter(SFieldFileOptions).WriteObject(field, stream);
}

void TClassDesigner::OnFieldsPopup_ExportFieldsClick() {
    if (!fClassDefinition) return;
    const QString path = TClassDesignerUtils::BrowseSave(
        this, QStringLiteral("Save .fields definition file..."), {QStringLiteral("Fields|*.fields")},
        QStringLiteral("*.fields"), FieldsInitialDir(), edClassName->text() + QStringLiteral(".fields"), false);
    if (path.isEmpty()) return;
    fClassDefinition->GetFields()->SaveToFile(path, SFieldsFileWriteOptions);
}

void TClassDesigner::OnFieldsPopup_ImportFieldClick() {
    if (!IsEditing()) throw Exception(QStringLiteral("Field import is not allowed if class is NOT in editing mode!"));
    TClassFieldsModel::TNode* node = FocusedNode();
    if (!node || !node->Field) return;
    const QStringList paths = TClassDesignerUtils::BrowseOpen(
        this, QStringLiteral("Open .field definition file..."), {QStringLiteral("Field|*.field")},
        QStringLiteral("*.field"), FieldsInitialDir(), QString(), false);
    if (paths.isEmpty()) return;
    TClassField* field = node->Field;
    TBufferedFileStream stream(paths.first(), fmOpenRead);
    field->Empty();
    TReader(SFieldFileOptions).ReadObject(field, stream);
    FillFieldNode(node, field, node->ReadOnly);
    ShowField(field);
    DoOnDefinitionChanged();
}

void TClassDesigner::OnFieldsPopup_ImportFieldsClick() {
    if (!IsEditing()) throw Exception(QStringLiteral("Fields import is not allowed if class is NOT in editing mode!"));
    const QStringList paths = TClassDesignerUtils::BrowseOpen(
        this, QStringLiteral("Open .fields definition file..."), {QStringLiteral("Fields|*.fields")},
        QStringLiteral("*.fields"), FieldsInitialDir(), QString(), false);
    if (paths.isEmpty()) return;
    ShowField(nullptr);
    FieldsModel->Clear();
    {
        const TScopeGuard restore([&] {
            // A file that does not read leaves the list as it was; show it again.
            LoadFields();
        });
        fClassDefinition->GetFields()->LoadFromFile(paths.first(), SFieldsFileReadOptions);
    }
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// The "NOW" default and moving

void TClassDesigner::FieldDetailsPopupMenuSetDateTimeNow_OnClick() {
    TClassField* field = GetFocusedField();
    if (IsLoading() || !IsEditing() || !field || !IsDateOrTime(field->DataType())) return;
    field->SetDefaultValue(TVariant(QStringLiteral("NOW")));
    vgFields->CloseEditor();
    ShowField(field);
    DoOnDefinitionChanged();
}

void TClassDesigner::MoveFocusedField(bool AUp) {
    if (!IsEditing()) return;
    TClassFieldsModel::TNode* node = FocusedNode();
    if (!node || !node->Field || node->ReadOnly) return;
    const auto& siblings = node->Parent ? node->Parent->Children : FieldsModel->Roots();
    const int row = node->Row();
    const int other = AUp ? row - 1 : row + 1;
    if (other < 0 || other >= int(siblings.size())) return;
    TClassField* neighbour = siblings[size_t(other)]->Field;
    if (!neighbour) return;
    TClassField* moved = node->Field;
    // Both belong to one collection: the class's own fields, or one lookup's list fields.
    if (neighbour->Collection() != moved->Collection()) return;
    BeginUpdate();
    neighbour->SetIndex(moved->Index());
    QSet<QString> expanded;
    std::function<void(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>&)> save =
        [&](const auto& ANodes) {
            for (const auto& child : ANodes) {
                if (tlFields->isExpanded(FieldsModel->IndexOf(child.get()))) expanded.insert(child->Name);
                save(child->Children);
            }
        };
    save(FieldsModel->Roots());
    LoadFields();
    std::function<void(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>&)> restore =
        [&](const auto& ANodes) {
            for (const auto& child : ANodes) {
                if (expanded.contains(child->Name)) tlFields->setExpanded(FieldsModel->IndexOf(child.get()), true);
                restore(child->Children);
            }
        };
    restore(FieldsModel->Roots());
    EndUpdate();
    if (TClassFieldsModel::TNode* found = FieldsModel->FindNode(moved)) FocusNode(found);
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// Columns in the storages

void TClassDesigner::OnFieldsPopup_ColumnClick(TColumnOperation AOperation) {
    TClassField* field = GetFocusedField();
    if (!field || !fDataClass) return;
    // Dropping or rebuilding destroys the column's data in every storage: ask first.
    if (AOperation != TColumnOperation::Alter &&
        ShowMessage(QStringLiteral("%1 field %2 in all storages of data class %3?\r\nThe column's data will be lost.")
                        .arg(AOperation == TColumnOperation::Drop ? QStringLiteral("Drop") : QStringLiteral("Rebuild"),
                             field->GetName(), fDataClass->GetName()),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_WARNING, 1, QString()) != 0)
        return;
    const TStringDynArray fields{field->GetName()};
    for (const TRef<IStorage>& storage : AttachedStorages()) {
        auto* attached = dynamic_cast<TDataClassStorage*>(storage.get());
        if (!attached) continue;
        TStringDynArray messages;
        switch (AOperation) {
        case TColumnOperation::Alter:
            attached->StructureAlter(fields, {}, &messages);
            break;
        case TColumnOperation::Drop:
            attached->StructureDrop(fields, {}, &messages);
            break;
        case TColumnOperation::Rebuild:
            attached->StructureRebuild(fields, {}, &messages);
            break;
        }
        if (!messages.empty())
            ShowMessage(QStringList(messages.begin(), messages.end()).join(u'\n'), {QStringLiteral("OK")}, IDI_ERROR, 0,
                        QString());
    }
}
