// "Choose Data Class...": one class of a record set, the last one picked and the window placement
// kept in "SelectWindow"/"Classes".
#include "desktop/ui/framework/UI.ClassesDlg.h"

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Settings.h"

#include <QApplication>
#include <QPushButton>

TDataClassesDialog::TDataClassesDialog(QWidget* AParent)
    : TSelectForm(AParent, QStringLiteral("Classes")), DataClassesView(new TDataClassesView(this)) {
    setWindowTitle(QStringLiteral("Choose Data Class..."));
    resize(769, 454);
    // These settings come before any Init, so they load nothing. Display options of 0 let no class
    // through; Select sets the real ones.
    DataClassesView->SetExtendedDisplay(false);
    DataClassesView->SetEnableSelectionDelay(false);
    DataClassesView->SetShowAsPopup(false);
    DataClassesView->SetDisplayOptions(0);
    SetContent(DataClassesView);
    pnlOKCancelHolder->SetShowBorder(true);
    pnlOKCancelHolder->SetBorderColor(TStyleColors::BtnShadow);
    // Activating a class goes through the button, so a double click or Enter in the grid ends the
    // dialog the same way as pressing it.
    DataClassesView->OnActivate = [this](TDataClassesView*, TDataClass*) { btnOK->click(); };
}

TRef<TDataClass> TDataClassesDialog::Select(TDataClasses* ADataClasses, TDataClassesViewDisplayOptions ADisplayOptions,
                                            const QString& ASelectDataClassName) {
    TDataClassesDialog dialog(QApplication::activeWindow());
    // The options are set before Init so that the grid is filled once, already filtered.
    dialog.DataClassesView->SetDisplayOptions(ADisplayOptions);
    dialog.DataClassesView->Init(ADataClasses);
    const QString name = ASelectDataClassName.isEmpty()
                             ? dialog.Store()->ValueDefault(QStringLiteral("lastClass"), TVariant(QString())).AsString()
                             : ASelectDataClassName;
    // Init has already focused the first class shown. A name that ClassByName does not find, such
    // as a remembered class that is gone, leaves that choice in place.
    if (ADataClasses && !name.isEmpty())
        if (TDataClass* cls = ADataClasses->ClassByName(name)) dialog.DataClassesView->SetCurrentDataClass(cls);
    if (dialog.exec() != QDialog::Accepted) return {};
    // The reference is taken before the dialog and its view are destroyed at the end of this
    // scope. With no current class the remembered name is left unchanged.
    TRef<TDataClass> result(dialog.DataClassesView->CurrentDataClass());
    if (result) dialog.Store()->SetValue(QStringLiteral("lastClass"), TVariant(result->GetName()));
    return result;
}

// Accepting and rejecting both end here, so the placement is kept after a cancel too.
void TDataClassesDialog::done(int AResult) {
    StoreBounds();
    TSelectForm::done(AResult);
}
