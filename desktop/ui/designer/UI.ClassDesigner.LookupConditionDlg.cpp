// The lookup condition dialog: its query editor, the reference fields and the writing back.
#include "desktop/ui/designer/UI.ClassDesigner.LookupConditionDlg.h"

#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/records/UI.QueryEditor.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.SearchQueries.h"

#include "Common/Common.ClassFields.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Edits a copy of a lookup's condition in a modal dialog and writes it back only when Save
// succeeds. Execute builds the dialog, hands over the class data and runs it; SetLookUpDef feeds
// the editor its icons, reference fields and a private search query holding the copied condition.
// Save runs btnOKClick and then accept, so an exception keeps the dialog open, while Cancel leaves
// the lookup untouched.
TLookupConditionDialog::TLookupConditionDialog(QWidget* AOwner) : TYRForm(AOwner) {
    setWindowTitle(QStringLiteral("Lookup Condition"));
    resize(620, 472);
    auto* layout = new QVBoxLayout(this);
    fQueryEditor = std::make_unique<TQueryEditor>();
    fQueryEditor->setObjectName(QStringLiteral("QueryEditor"));
    fQueryEditor->ScaleForPPI(logicalDpiX());
    fQueryEditor->SetShowBorder(true);
    fQueryEditor->Options().SetShowDesigner(true);
    fQueryEditor->Options().SetShowDesignerExtended(true);
    fQueryEditor->Options().SetShowRoot(true);
    fQueryEditor->Options().SetShowAdditionalProperties(false);
    // The editor has two owners, the unique_ptr and its Qt parent. The destructor resets the
    // unique_ptr first, which also takes the editor off the parent's child list, so it is deleted
    // once.
    fQueryEditor->setParent(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(fQueryEditor.get(), 1);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&Save"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK->setDefault(true);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
            accept();
        } catch (const std::exception& e) {
            // The lookup's condition stays as it was.
            TQueryEditor::ReportError(e);
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TLookupConditionDialog::~TLookupConditionDialog() {
    // The editor lets go of the query before the query goes.
    fQueryEditor.reset();
    // Members are destroyed in reverse order of declaration, which would end the query before the
    // editor, hence the explicit resets.
    fSearchQuery.reset();
}

bool TLookupConditionDialog::Execute(QWidget* AOwner, TYRClient* AClient, TDataClasses* ADataClasses,
                                     const QString& AClassName, TDataClass* ABaseClass, TClassFields* AFields,
                                     TClassFieldLookupDefinition* ALookUpDef, TIconsImageList* AIcons) {
    auto dialog = std::make_unique<TLookupConditionDialog>(AOwner);
    dialog->fClient = AClient;
    dialog->fDataClasses = ADataClasses;
    dialog->fClassName = AClassName;
    dialog->fBaseClass = ABaseClass;
    dialog->fFields = AFields;
    dialog->fIcons = AIcons;
    // Comes after the assignments above, because it reads the client, classes, fields and icons
    // from the members.
    dialog->SetLookUpDef(ALookUpDef);
    return dialog->exec() == QDialog::Accepted;
}

void TLookupConditionDialog::SetLookUpDef(TClassFieldLookupDefinition* ALookUpDef) {
    fLookUpDef = ALookUpDef;
    fQueryEditor->SetCanSelectClass(false);
    fQueryEditor->SetClient(fClient);
    // The source lives as long as the dialog.
    fIconSource = fIcons ? std::make_unique<TIconsImageListSource>(fIcons) : nullptr;
    fQueryEditor->SetIcons(fIconSource.get());
    fQueryEditor->SetDataClasses(fDataClasses);
    // The designed class's fields, after its base class's, as label=name.
    TClassFields reference(fClassName, false);
    if (fBaseClass)
        if (TClassFields* inherited = fBaseClass->GetNormalizedFields()) {
            reference.Assign(inherited);
            reference.SetDataClass(fClassName);
        }
    // Base class fields go in first, then NormalizeFields works the designed class's own fields
    // into the same list. A field labelled Customer and named CustomerID ends up as
    // "Customer=CustomerID".
    TClassFields merged(fClassName, false);
    for (TClassField* each : reference)
        merged.Add(each);
    if (fFields) TClassFields::NormalizeFields(fClassName, fFields, &merged);
    QStringList fields;
    for (TClassField* each : merged)
        fields << each->GetLabel() + u'=' + each->GetName();
    fQueryEditor->SetReferenceFields(fields);
    if (!ALookUpDef) return;
    TDataClass* target = fDataClasses ? fDataClasses->ClassByName(ALookUpDef->GetDataClass()) : nullptr;
    fSearchQuery = std::make_unique<TSearchQuery>(static_cast<IDataClass*>(target));
    // The editor works on this query's condition, not on the lookup's own.
    fSearchQuery->GetQueryCondition()->Assign(ALookUpDef->GetCondition().get());
    fQueryEditor->SetSearchQuery(fSearchQuery.get());
}

void TLookupConditionDialog::btnOKClick() {
    fQueryEditor->AcceptChanges();
    if (fLookUpDef && fSearchQuery) {
        ICondition* condition = fSearchQuery->GetQueryCondition();
        // A condition without items is stored as null. The pointer comes from the search query, so
        // this must run before the reset below; a second call finds no query and writes nothing.
        fLookUpDef->SetCondition(condition && condition->Count() > 0 ? condition : nullptr);
    }
    fQueryEditor->Clear();
    fSearchQuery.reset();
}
