// The modal dialog in which a user writes a new note: the note's editor above OK and Cancel.
#include "desktop/ui/documents/UI.RemarkViewDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a fixed 443 by 292 window in which the editor gets the height left over by the 37-pixel
// button panel, 292 - 37 = 255. Both buttons only end the modal loop with accept or reject.
// WriteRemark reads that result and alone moves the text into the note.
TRemarkViewDialog::TRemarkViewDialog(QWidget* AOwner)
    : TYRForm(AOwner), RemarkView(new TRemarkView(this)), Panel(new QWidget(this)),
      btnOK(new QPushButton(QStringLiteral("OK"), Panel)), btnCancel(new QPushButton(QStringLiteral("Cancel"), Panel)) {
    setWindowTitle(QStringLiteral("Note"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(443, 292);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RemarkView, 1);
    Panel->setFixedHeight(37);
    layout->addWidget(Panel);
    auto* buttons = new QHBoxLayout(Panel);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Cancel, Esc or the close button leaves the note untouched, because the text is copied only after
// exec() returns Accepted. Nothing is stored beyond the note object, so saving that is the
// caller's part.
bool TRemarkViewDialog::WriteRemark(QWidget* AOwner, TRemark* ARemark) {
    TRemarkViewDialog dialog(AOwner);
    dialog.SetRemark(ARemark);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.RemarkView->Save();
    return true;
}
