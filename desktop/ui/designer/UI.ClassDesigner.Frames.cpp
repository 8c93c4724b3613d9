// The class designer's Script, SQL, DDL and security tabs in its life: the SQL and DDL frames made once,
// on first need, inside their tabs; each tab set up for the shown class when shown, released by Clear.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataClass.h"

#include "Common/Common.Security.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

// Makes the SQL and DDL panels when they are first needed and keeps the designer's own tabs in
// step with the class and the edit mode. The Prepare methods build a panel once, with its tab as
// parent, and the Init methods call them before using the panel; the other methods have to allow
// for a panel that does not exist yet. SetUpOwnTab fills a tab when it is shown, and
// ReleaseOwnTabs undoes this for all of them.
void TClassDesigner::SqlEditor_Prepare() {
    if (sqlPanel) return;
    sqlPanel = new TClassDesignerSQL(tsSQL);
    auto* layout = new QVBoxLayout(tsSQL);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sqlPanel);
    sqlPanel->SetReadOnly(!IsEditing());
}

void TClassDesigner::SqlEditor_Init() {
    SqlEditor_Prepare();
    sqlPanel->SqlEditor_Init(fClient, fDataClass.get(), fClassDefinition.get());
    // Set again because Prepare returns early for an existing panel, and the edit mode may have
    // changed since that panel was made.
    sqlPanel->SetReadOnly(!IsEditing());
}

void TClassDesigner::SqlEditor_Clear() {
    if (sqlPanel) sqlPanel->SqlEditor_Clear();
}

void TClassDesigner::SqlEditor_Uninit() {
    if (sqlPanel) sqlPanel->SqlEditor_Uninit();
}

void TClassDesigner::DdlEditor_Prepare() {
    if (ddlPanel) return;
    ddlPanel = new TClassDesignerDDL(tsDDL);
    auto* layout = new QVBoxLayout(tsDDL);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ddlPanel);
}

bool TClassDesigner::DdlEditors_Initialized() const {
    return ddlPanel && ddlPanel->DdlEditors_Initialized();
}

void TClassDesigner::DdlEditor_Init() {
    DdlEditor_Prepare();
    if (ddlPanel->DdlEditors_Initialized()) {
        // Each showing of the tab brings the create side up to date.
        ddlPanel->DdlEditor_FillCreateDDLStorages();
        ddlPanel->DdlEditor_FillCreateDDLEditor();
        return;
    }
    // Only the first showing comes here. The panel is given a callback into this designer and the
    // address of fSchemaVerifies, so both must outlive its use of them.
    ddlPanel->DdlEditor_Init(fClient, fDataClass.get(), [this] { CheckSchemaErrors(false); }, &fSchemaVerifies);
}

void TClassDesigner::DdlEditor_Uninit() {
    if (ddlPanel) ddlPanel->DdlEditor_Uninit();
}

// ---------------------------------------------------------------------------------------------
// The Script, SQL, DDL and security tabs in the designer's life

void TClassDesigner::SetUpOwnTab(QWidget* ATab) {
    if (!fDataClass) return;
    if (ATab == tsScript) ScriptEditor_Init(fDataClass.get());
    if (ATab == tsSQL) SqlEditor_Init();
    if (ATab == tsDDL) DdlEditor_Init();
    if (ATab == tsSecurity) Security_Init(fDataClass.get());
}

// Works for tabs that were never shown as well, since the SQL and DDL calls skip a missing panel.
// The mask lets go of its attributes before the overrides are cleared.
void TClassDesigner::ReleaseOwnTabs() {
    ScriptEditor_Uninit();
    SqlEditor_Uninit();
    DdlEditor_Uninit();
    Security_Uninit();
    chkOverrideAllRights->setChecked(false);
    chkDefineAdditionalRights->setChecked(false);
    if (amRightsOverride) amRightsOverride->SetAttributes(nullptr);
    fRightsOverrides.clear();
    fRightsAttributes = nullptr;
}

void TClassDesigner::LoadSecurityBoxes() {
    const TRightInfos* own = fClassDefinition->Rights();
    const TRightInfos* additional = fClassDefinition->RightsAdditional();
    // A missing list and an empty one both leave the box unticked.
    chkOverrideAllRights->setChecked(own && own->Count() > 0);
    chkDefineAdditionalRights->setChecked(additional && additional->Count() > 0);
}

void TClassDesigner::UpdateOwnTabsUI(bool AEditing) {
    ScriptEditor->setReadOnly(!AEditing);
    if (sqlPanel) sqlPanel->SetReadOnly(!AEditing);
    pnlSecurityTools->setEnabled(AEditing);
    amRightsOverride->SetReadOnly(!AEditing);
    // Adding a right takes both an enabled mask and the ticked box for additional rights.
    const bool addable = amRightsOverride->isEnabled() && chkDefineAdditionalRights->isChecked();
    btnAddRight->setEnabled(addable);
    btnAddRightGroup->setEnabled(addable);
}

void TClassDesigner::RefillDdlAlterSide() {
    // An initialized DDL side implies that ddlPanel exists, so it is used below without a test.
    // The storages are filled before the editor, as on the create side.
    if (!DdlEditors_Initialized()) return;
    ddlPanel->DdlEditor_FillAlterDDLStorages();
    ddlPanel->DdlEditor_FillAlterDDLEditor();
}
