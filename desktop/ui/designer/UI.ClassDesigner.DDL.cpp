// The class designer's DDL tab (TClassDesignerDDL).
#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/script/Client.h"

#include "Common/Common.Query.Schema.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Types.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

// Indexed by column, like fExpanded, the button array and the stretch factors, so the order has to
// match TColumn.
const QString SExpandedKeys[TClassDesignerDDL::colCount] = {QStringLiteral("DDL.Create.Expanded"),
                                                            QStringLiteral("DDL.Alter.Expanded")};
const QString SIgnoreMismatches = QStringLiteral("DDL.IgnoreMismatches");
const QString SIgnoreConstraints = QStringLiteral("DDL.IgnoreConstraints");
// Stands for nothing loaded yet. It cannot be -1, which QListWidget::currentRow returns when no
// row is current.
constexpr int NoEntry = -2;

QsciScintilla* NewEditor(QWidget* AParent, const char* AName) {
    auto* editor = new QsciScintilla(AParent);
    editor->setObjectName(QLatin1String(AName));
    auto* lexer = new QsciLexerSQL(editor);
    // The style -1 sets the font for all of the lexer's styles at once.
    lexer->setFont(AParent->font(), -1);
    editor->setLexer(lexer);
    editor->setEolMode(QsciScintilla::EolUnix);
    editor->setEdgeMode(QsciScintilla::EdgeNone);
    // The editor only displays generated statements; the code fills it and the user can select and
    // copy.
    editor->setReadOnly(true);
    return editor;
}

QToolButton* HeaderButton(QWidget* AParent, const char* AName) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QLatin1String(AName));
    button->setFixedSize(18, 18);
    return button;
}

QListWidget* StorageList(QWidget* AParent, const char* AName) {
    auto* list = new QListWidget(AParent);
    list->setObjectName(QLatin1String(AName));
    list->setFixedHeight(60);
    return list;
}

// One column: its header row, then its storage list and its editor.
struct TColumnParts {
    QListWidget* List;
    QsciScintilla* Editor;
};
TColumnParts AddColumnBody(QWidget* AColumn, QHBoxLayout* AHeader, const char* AList, const char* AEditor) {
    // AColumn must come from NewColumn: with another layout the cast gives null, and the next line
    // uses it unchecked.
    auto* layout = qobject_cast<QVBoxLayout*>(AColumn->layout());
    layout->addLayout(AHeader);
    TColumnParts parts{StorageList(AColumn, AList), NewEditor(AColumn, AEditor)};
    layout->addWidget(parts.List);
    // The stretch gives the editor all the spare height, as the storage list above it is fixed at
    // 60.
    layout->addWidget(parts.Editor, 1);
    return parts;
}

QWidget* NewColumn(QWidget* AParent) {
    auto* column = new QWidget(AParent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return column;
}

} // namespace

TClassDesignerDDL::TClassDesignerDDL(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("ddlPanel"));
    // Read before the end of the constructor, where DdlEditor_ProccessHeaderClicks writes the same
    // keys back. A column without a saved state starts expanded.
    for (int i = 0; i < colCount; ++i)
        fExpanded[size_t(i)] = Settings()->ValueDefault(SExpandedKeys[i], true).AsBoolean();
    fColumns = new QHBoxLayout(this);
    fColumns->setContentsMargins(0, 0, 0, 0);
    fColumns->setSpacing(2);

    QWidget* create = NewColumn(this);
    auto* createHeader = new QHBoxLayout();
    createHeader->addWidget(new QLabel(QStringLiteral("Create DDL:"), create), 1);
    btnCreateDDLHeader = HeaderButton(create, "btnCreateDDLHeader");
    createHeader->addWidget(btnCreateDDLHeader);
    const TColumnParts createParts = AddColumnBody(create, createHeader, "ddlCreateStorages", "ddlCreateEditor");
    ddlCreateStorages = createParts.List;
    ddlCreateEditor = createParts.Editor;

    QWidget* alter = NewColumn(this);
    auto* alterHeader = new QHBoxLayout();
    const QString hint = QStringLiteral("Do not create DROP/ADD DDL statements for missmatched items \r\nas they might "
                                        "be in use and it's not possible to DROP them. ");
    alterHeader->addWidget(new QLabel(QStringLiteral("Alter DDL ( Ignore Mismatches"), alter));
    ddlAlterIgnoreMismatch = new QCheckBox(alter);
    ddlAlterIgnoreMismatch->setObjectName(QStringLiteral("ddlAlterIgnoreMismatch"));
    ddlAlterIgnoreMismatch->setToolTip(hint);
    alterHeader->addWidget(ddlAlterIgnoreMismatch);
    alterHeader->addWidget(new QLabel(QStringLiteral(", Ignore Indices/Constraints"), alter));
    ddlAlterIgnoreConstraints = new QCheckBox(alter);
    ddlAlterIgnoreConstraints->setObjectName(QStringLiteral("ddlAlterIgnoreConstraints"));
    ddlAlterIgnoreConstraints->setToolTip(hint);
    alterHeader->addWidget(ddlAlterIgnoreConstraints);
    alterHeader->addWidget(new QLabel(QStringLiteral(" )      "), alter));
    alterHeader->addStretch(1);
    // Kept hidden: running DDL from here is not offered.
    btnAlterDDLRun = HeaderButton(alter, "btnAlterDDLRun");
    btnAlterDDLRun->setText(QStringLiteral("Execute DDL"));
    btnAlterDDLRun->setToolTip(QStringLiteral("Run DDL on current storage"));
    btnAlterDDLRun->hide();
    alterHeader->addWidget(btnAlterDDLRun);
    btnWarningErrorsRefresh = HeaderButton(alter, "btnWarningErrorsRefresh");
    btnWarningErrorsRefresh->setToolTip(QStringLiteral("Verify definition against storage metadata"));
    btnWarningErrorsRefresh->setText(QStringLiteral("~"));
    alterHeader->addWidget(btnWarningErrorsRefresh);
    btnAlterDDLHeader = HeaderButton(alter, "btnAlterDDLHeader");
    alterHeader->addWidget(btnAlterDDLHeader);
    const TColumnParts alterParts = AddColumnBody(alter, alterHeader, "ddlAlterStorages", "ddlAlterEditor");
    ddlAlterStorages = alterParts.List;
    ddlAlterEditor = alterParts.Editor;

    // The order of adding gives the columns their layout indexes, create 0 and alter 1, which
    // setStretch uses later.
    fColumns->addWidget(create);
    fColumns->addWidget(alter);

    // The boxes are wired to clicked, which setChecked does not emit, so restoring the saved state
    // neither stores it again nor fills an editor.
    ddlAlterIgnoreMismatch->setChecked(Settings()->ValueDefault(SIgnoreMismatches, true).AsBoolean());
    ddlAlterIgnoreConstraints->setChecked(Settings()->ValueDefault(SIgnoreConstraints, true).AsBoolean());

    // Qt does not support exceptions that leave a slot, so the handlers that talk to storages or
    // settings show the error here instead.
    const auto guarded = [](const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    connect(ddlCreateStorages, &QListWidget::itemClicked, this,
            [this, guarded] { guarded([this] { ddlCreateStorages_OnClick(); }); });
    connect(btnCreateDDLHeader, &QToolButton::clicked, this, [this] { HeaderButton_OnClick(colCreate); });
    connect(btnAlterDDLHeader, &QToolButton::clicked, this, [this] { HeaderButton_OnClick(colAlter); });
    connect(btnWarningErrorsRefresh, &QToolButton::clicked, this,
            [this, guarded] { guarded([this] { btnWarningErrorsRefresh_OnClick(); }); });
    connect(ddlAlterIgnoreMismatch, &QCheckBox::clicked, this,
            [this, guarded] { guarded([this] { ddlAlterIgnoreMismatchClick(); }); });
    connect(ddlAlterIgnoreConstraints, &QCheckBox::clicked, this,
            [this, guarded] { guarded([this] { ddlAlterIgnoreConstraintsClick(); }); });
    // Needs the layout, both columns and both header buttons, so it comes last.
    DdlEditor_ProccessHeaderClicks();
}

TClassDesignerDDL::~TClassDesignerDDL() = default;

ISettingsStorage* TClassDesignerDDL::Settings() {
    // The leading :: picks the global function. Without it the name would resolve to this member
    // itself.
    return ::Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

void TClassDesignerDDL::DdlEditor_Init(TYRClient* AClient, TDataClass* ADataClass,
                                       TCheckSchemaErrors ACheckSchemaErrors,
                                       const std::vector<TRef<ISchemaVerifies>>* ASchemaVerifies) {
    // Once set up, further calls do nothing, even with another class, until DdlEditor_Uninit has
    // been called.
    if (fDdlEditors_Initialized) return;
    fClient = AClient;
    fDataClass = TRef<TDataClass>(ADataClass);
    fCheckSchemaErrors = std::move(ACheckSchemaErrors);
    // Only the address is kept, so the vector must outlive its use here. In return a later fill
    // sees the results it holds at that time.
    fSchemaVerifies = ASchemaVerifies;
    for (QsciScintilla* editor : {ddlCreateEditor, ddlAlterEditor}) {
        editor->clear();
        editor->setModified(false);
    }
    ddlCreateStorages->clear();
    ddlAlterStorages->clear();
    fCreateStorages.clear();
    fAlterStorages.clear();
    // The row numbers remembered belong to the lists just cleared. Kept, they could match a row of
    // the new lists and the editor would stay empty.
    fCreateShown = fAlterShown = NoEntry;
    // Without a class, or with a memory class, the tab stays empty. The initialized flag is not
    // set on this way out, so the next call tries again.
    if (!fDataClass || (fDataClass->GetFlags() & DataClassFlags::MemoryClass) != 0) return;
    // Each list is filled before its editor, because the editor loads the list's current row.
    DdlEditor_FillCreateDDLStorages();
    DdlEditor_FillCreateDDLEditor();
    DdlEditor_FillAlterDDLStorages();
    DdlEditor_FillAlterDDLEditor();
    DdlEditor_ProccessHeaderClicks();
    // Set up once a set-up has gone through, so that a verification refills the alter side.
    fDdlEditors_Initialized = true;
}

void TClassDesignerDDL::DdlEditor_Uninit() {
    for (QsciScintilla* editor : {ddlCreateEditor, ddlAlterEditor}) {
        editor->clear();
        editor->setModified(false);
    }
    // Lets the next DdlEditor_Init run in full. The storage lists and remembered rows are reset
    // there and not here.
    fDdlEditors_Initialized = false;
}

IStorage* TClassDesignerDDL::EntryStorage(QListWidget* AList, int ARow) const {
    const std::vector<TRef<IStorage>>& storages = AList == ddlCreateStorages ? fCreateStorages : fAlterStorages;
    // Row -1, when nothing is current, gives null, which the callers test. The pointer is borrowed
    // from the vector and should not be kept across a refill.
    return ARow >= 0 && ARow < int(storages.size()) ? storages[size_t(ARow)].get() : nullptr;
}

void TClassDesignerDDL::DdlEditor_FillCreateDDLStorages() {
    ddlCreateStorages->clear();
    fCreateStorages.clear();
    if (fDataClass)
        for (const TRef<IStorages>& list : {fDataClass->GetWorkingStorages(), fDataClass->GetArchiveStorages()})
            for (int32_t i = 0; list && i < list->Count(); ++i) {
                // The vector and the list grow together, so that row i of the list is storage i.
                // Working storages come before the archive ones, and an absent set is skipped.
                fCreateStorages.push_back(list->Get(i));
                ddlCreateStorages->addItem(list->Get(i)->GetLabel());
            }
    // Selecting the row in code does not emit itemClicked, so the editor is not filled by this;
    // DdlEditor_Init does it as the next step.
    if (ddlCreateStorages->count() > 0) ddlCreateStorages->setCurrentRow(0);
    fCreateShown = NoEntry;
}

void TClassDesignerDDL::DdlEditor_FillCreateDDLEditor() {
    const int entry = ddlCreateStorages->currentRow();
    IStorage* storage = EntryStorage(ddlCreateStorages, entry);
    // A click on the row already shown ends here and costs no new request.
    if (!storage || entry == fCreateShown || !fClient) return;
    fCreateShown = entry;
    // Declared ahead of the schema, so that it is released after it.
    const TRef<ITransaction> transaction = fClient->AcquireTransaction();
    const TRef<ISchema> schema = transaction ? transaction->Schema(storage, fDataClass.get()) : TRef<ISchema>();
    if (!schema) return;
    // Covers all kinds of schema items; the ignore boxes act on the alter side only.
    schema->Schema_Create(AllSchemaKinds);
    ++fDDLRequests;
    TClassDesignerUtils::LoadEditorLines(ddlCreateEditor, schema->DDL());
}

void TClassDesignerDDL::DdlEditor_FillAlterDDLStorages() {
    ddlAlterStorages->clear();
    fAlterStorages.clear();
    // The entries come from the verification results and not from the class, so the list is empty
    // as long as there are none.
    if (fSchemaVerifies)
        for (const TRef<ISchemaVerifies>& result : *fSchemaVerifies) {
            const TRef<IStorage> storage = result ? result->Storage() : TRef<IStorage>();
            if (!storage) continue;
            // A storage can occur in several results but gets one entry. Names are compared
            // without case: results for "Main" and "MAIN" give one row with the label of the
            // first.
            const bool listed = std::any_of(fAlterStorages.begin(), fAlterStorages.end(), [&](const TRef<IStorage>& AOther) {
                return AOther->GetName().compare(storage->GetName(), Qt::CaseInsensitive) == 0;
            });
            if (listed) continue;
            fAlterStorages.push_back(storage);
            ddlAlterStorages->addItem(storage->GetLabel());
        }
    if (ddlAlterStorages->count() > 0) ddlAlterStorages->setCurrentRow(0);
    fAlterShown = NoEntry;
}

void TClassDesignerDDL::DdlEditor_FillAlterDDLEditor() {
    const int entry = ddlAlterStorages->currentRow();
    IStorage* storage = EntryStorage(ddlAlterStorages, entry);
    if (!storage) {
        // With no storage left, the text of an earlier one must not stay on screen.
        ddlAlterEditor->clear();
        return;
    }
    if (entry == fAlterShown || !fClient || !fSchemaVerifies) return;
    fAlterShown = entry;
    TRef<ISchemaVerifies> verified;
    // Takes the first result of that name by the same comparison as the list, so it is the result
    // the entry was made from.
    for (const TRef<ISchemaVerifies>& result : *fSchemaVerifies)
        if (result && result->Storage() &&
            result->Storage()->GetName().compare(storage->GetName(), Qt::CaseInsensitive) == 0) {
            verified = result;
            break;
        }
    // Declared outside the block because it is read after the block's transaction and schema have
    // been released. It stays null when there is no result, transaction or schema, and the editor
    // is then cleared.
    TRef<ISchema> difference;
    if (verified) {
        const TRef<ITransaction> transaction = fClient->AcquireTransaction();
        const TRef<ISchema> schema = transaction ? transaction->Schema(storage, fDataClass.get()) : TRef<ISchema>();
        // With the constraints box ticked only sdkTable is compared, otherwise all kinds. The
        // mismatch box is passed on as it stands.
        if (schema)
            difference = schema->Difference(verified.get(),
                                            ddlAlterIgnoreConstraints->isChecked() ? SetOf<TSchemaKinds>({sdkTable})
                                                                                   : AllSchemaKinds,
                                            ddlAlterIgnoreMismatch->isChecked());
    }
    if (!difference) {
        ddlAlterEditor->clear();
        return;
    }
    ++fDDLRequests;
    TClassDesignerUtils::LoadEditorLines(ddlAlterEditor, difference->DDL());
}

void TClassDesignerDDL::ddlCreateStorages_OnClick() {
    DdlEditor_FillCreateDDLEditor();
}

void TClassDesignerDDL::IgnoreBoxClicked(QCheckBox* ABox, const QString& AKey) {
    // Saved even when no difference is shown, so that the choice holds for the next fill.
    Settings()->SetValue(AKey, ABox->isChecked());
    if (fAlterShown == NoEntry) return;
    // The row is the same but its text depends on the boxes. Without forgetting it, the fill would
    // take the entry as already shown and return.
    fAlterShown = NoEntry;
    DdlEditor_FillAlterDDLEditor();
}

void TClassDesignerDDL::ddlAlterIgnoreMismatchClick() {
    IgnoreBoxClicked(ddlAlterIgnoreMismatch, SIgnoreMismatches);
}

void TClassDesignerDDL::ddlAlterIgnoreConstraintsClick() {
    IgnoreBoxClicked(ddlAlterIgnoreConstraints, SIgnoreConstraints);
}

void TClassDesignerDDL::btnWarningErrorsRefresh_OnClick() {
    // Yes is the first button and answers 0; any other answer leaves without verifying.
    if (ShowMessage(QStringLiteral("Verify data class definition against storage Schema?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    // The callback may be empty. Nothing is refilled here.
    if (fCheckSchemaErrors) fCheckSchemaErrors();
}

int TClassDesignerDDL::DdlEditor_PanelsExpandedCount() const {
    return int(std::count(fExpanded.begin(), fExpanded.end(), true));
}

int TClassDesignerDDL::ColumnShare(TColumn AColumn) const {
    // A collapsed column is not hidden but shrinks to a share of 10, so its header button stays
    // within reach. The other one then takes 90, and two expanded ones take 50 each.
    if (!fExpanded[size_t(AColumn)]) return 10;
    return DdlEditor_PanelsExpandedCount() == 1 ? 90 : 50;
}

void TClassDesignerDDL::HeaderButton_OnClick(TColumn AColumn) {
    fExpanded[size_t(AColumn)] = !fExpanded[size_t(AColumn)];
    // One column stays open. With create expanded and alter collapsed, a click on create's button
    // closes it and opens alter, and the shares go from 90 and 10 to 10 and 90.
    if (DdlEditor_PanelsExpandedCount() == 0) fExpanded[size_t(AColumn == colCreate ? colAlter : colCreate)] = true;
    DdlEditor_ProccessHeaderClicks();
}

void TClassDesignerDDL::DdlEditor_ProccessHeaderClicks() {
    QToolButton* const buttons[colCount] = {btnCreateDDLHeader, btnAlterDDLHeader};
    for (int i = 0; i < colCount; ++i) {
        fColumns->setStretch(i, ColumnShare(TColumn(i)));
        buttons[i]->setText(fExpanded[size_t(i)] ? QStringLiteral("-") : QStringLiteral("+"));
        // Stored on each run, including the ones from the constructor and DdlEditor_Init, where
        // the values are simply written back.
        Settings()->SetValue(SExpandedKeys[i], fExpanded[size_t(i)]);
    }
}
