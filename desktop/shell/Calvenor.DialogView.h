// The form a script's dialog view is made from: an empty form with a bottom panel of five hidden
// buttons that the dialog view captions and shows. The panel keeps its designed place until the
// form is first shown; from then on it spans the form's bottom. A click on a button goes to
// OnButtonClick and, while the form runs modally, ends the modal loop with the result OK.
#pragma once

#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.Form.h"

#include <QPushButton>

#include <functional>

class TDialogViewForm : public TYRForm {
    Q_OBJECT
public:
    explicit TDialogViewForm(QWidget* AParent = nullptr);

    // Runs the modal loop; the modal result (QDialog::Accepted is OK).
    int ShowModal();
    // The modal loop runs.
    bool Modal() const { return fModal; }

    // Asked when the form is to close; false keeps it open.
    std::function<bool()> OnCloseQuery;

    class TPanel : public QWidget, public virtual TAlignedControl {
    public:
        using QWidget::QWidget;
    };
    class TButton : public QPushButton, public virtual TAlignedControl {
    public:
        using QPushButton::QPushButton;
    };
    TPanel* ButtonsPanel;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;

protected:
    virtual void OnButtonClick(QPushButton* ASender) { (void)ASender; }
    void setVisible(bool AVisible) override;
    void closeEvent(QCloseEvent* AEvent) override;
    // Escape closes a dialog that is not modal as its close button does (asking first); a modal
    // one ends its loop as a dialog does.
    void reject() override;

private:
    bool fModal = false;
    bool fClosing = false;
};
