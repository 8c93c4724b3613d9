// What the pickers "Choose Application..." and "Choose Data Class..." share: the content above a
// 30-pixel panel holding Cancel and "&Select", and the window placement kept in a store below
// "SelectWindow". GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

class QPushButton;
class TSettings;
class TVisualPanel;

class TSelectForm : public TYRForm {
    Q_OBJECT
public:
    // The placement store is "SelectWindow"/AStoreName.
    TSelectForm(QWidget* AParent, const QString& AStoreName);

    TVisualPanel* pnlOKCancelHolder;
    QPushButton* btnCancel;
    QPushButton* btnOK;

    TSettings* Store() const;

protected:
    // Puts AContent above the button panel.
    void SetContent(QWidget* AContent);
    // Reads "left", "top", "width" and "height", each defaulting to the current value.
    void showEvent(QShowEvent* AEvent) override;
    void StoreBounds();

private:
    QString fStoreName;
};
