// "Choose Data Class...": one class of a record set, the last one picked and the window placement
// kept in "SelectWindow"/"Classes". GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.ClassesView.h"
#include "desktop/ui/framework/UI.SelectForm.h"

class TDataClassesDialog : public TSelectForm {
    Q_OBJECT
public:
    explicit TDataClassesDialog(QWidget* AParent = nullptr);

    // The current class when the dialog closes with Select, else none; without a name the class
    // picked last is preselected.
    static TRef<TDataClass> Select(TDataClasses* ADataClasses, TDataClassesViewDisplayOptions ADisplayOptions,
                                   const QString& ASelectDataClassName);

    TDataClassesView* DataClassesView;

    void done(int AResult) override;
};
