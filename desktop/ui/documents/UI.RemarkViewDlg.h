// The modal dialog in which a user writes a new note: the note's editor above OK and Cancel.
// GUI thread only.
#pragma once

#include "desktop/ui/documents/UI.RemarkView.h"

#include "desktop/ui/framework/UI.Form.h"

class QPushButton;
class QWidget;

class TRemarkViewDialog : public TYRForm {
    Q_OBJECT
public:
    explicit TRemarkViewDialog(QWidget* AOwner = nullptr);

    // Shows the note's text; on OK the typed text goes into the note. True for OK.
    static bool WriteRemark(QWidget* AOwner, TRemark* ARemark);

    TRemark* Remark() const { return RemarkView->Remark(); }
    void SetRemark(TRemark* AValue) { RemarkView->SetRemark(AValue); }

    TRemarkView* RemarkView;
    QWidget* Panel;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
