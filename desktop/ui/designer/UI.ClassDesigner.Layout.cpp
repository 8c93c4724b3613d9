// The class designer's Layout tab: the layout designer set up for the shown class on entering
// the tab, its code checked and written into the class on leaving it.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.DataClass.h"

#include <QLineEdit>
#include <QVBoxLayout>

// Loads the layout designer on demand and empties it again, with fLayoutDesigner_Initialized
// telling whether it holds the class's fields and layout code. Init refuses a new or renamed
// class, creates the widget once and then fills it; further calls do nothing until Uninit drops
// the flag. When the user leaves the tab while editing, the code is checked first and reaches the
// class only if it passes.
bool TClassDesigner::LayoutDesigner_Init(TDataClass* ADataClass) {
    if (fLayoutDesigner_Initialized || !ADataClass) return true;
    static const QString SSaveFirst =
        QStringLiteral("Please save the class before designing the class's default AttributesView layout.");
    if (!IsLoading() && ADataClass->IsNew()) {
        ShowMessage(SSaveFirst, {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
        return false;
    }
    // The comparison is case-sensitive, so "Order" typed over "ORDER" counts as a rename, while an
    // empty name box does not.
    if (!IsLoading() && !edClassName->text().isEmpty() && edClassName->text() != ADataClass->GetName()) {
        ShowMessage(QStringLiteral("Data class name is changed.\r\n") + SSaveFirst, {QStringLiteral("OK")},
                    IDI_INFORMATION, 0, QString());
        return false;
    }
    if (!fLayoutDesigner) {
        fLayoutDesigner = new TLayoutDesigner(tsLayout);
        auto* layout = new QVBoxLayout(tsLayout);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fLayoutDesigner);
        fLayoutDesigner->SetClient(fClient);
        fLayoutDesigner->SetIcons(fIcons);
    }
    // The class's normalized fields are its own (the class keeps and frees them).
    fLayoutDesigner->SetReadOnly(!IsEditing());
    fLayoutDesigner->Init(edJSName->text(), ADataClass->GetNormalizedFields(), ADataClass->GetAttributesLayoutCode());
    fLayoutDesigner_Initialized = true;
    return true;
}

void TClassDesigner::LayoutDesigner_Uninit() {
    // The widget stays for reuse; passing null replaces the pointer to the class's own field list
    // that Init handed over.
    if (fLayoutDesigner) fLayoutDesigner->Init(QString(), nullptr, QString());
    fLayoutDesigner_Initialized = false;
}

void TClassDesigner::MainPageControl_OnChanging(QWidget* ANextPage, bool& AAllow) {
    (void)ANextPage;
    if (MainPageControl->ActivePage() != tsLayout || !fLayoutDesigner_Initialized || !IsEditing() || !fDataClass)
        return;
    if (!fLayoutDesigner->CheckLayoutCode()) {
        // Returning before the setter leaves the class with its previous layout code.
        AAllow = false;
        return;
    }
    fDataClass->SetAttributesLayoutCode(fLayoutDesigner->GetLayoutCode());
}
