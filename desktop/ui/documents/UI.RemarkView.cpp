// One note's text in a multi-line editor filling the panel.
#include "desktop/ui/documents/UI.RemarkView.h"

#include "Client/model/Client.Remarks.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TRemarkView::TRemarkView(QWidget* AOwner) : TVisualPanel(AOwner), RemarkMemo(new QPlainTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RemarkMemo);
    RemarkMemo->setObjectName(QStringLiteral("RemarkMemo"));
}

void TRemarkView::SetRemark(TRemark* AValue) {
    fRemark = AValue;
    if (fRemark) RemarkMemo->setPlainText(fRemark->GetRemarkAsText());
}

void TRemarkView::Clear() {
    RemarkMemo->clear();
}

void TRemarkView::Save() {
    // Pending input of an input method goes into the text first.
    RemarkMemo->setFocus();
    if (fRemark) fRemark->SetRemarkAsText(RemarkMemo->toPlainText());
}
