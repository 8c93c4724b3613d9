// The change-password dialog: the old password and the new one typed twice.
#include "desktop/ui/framework/UI.ChangePassword.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Qt's password echo mode hides only the display: text() still returns what was typed, which the
// comparison and the getters rely on.
QLineEdit* PasswordBox(QWidget* AParent) {
    auto* box = new QLineEdit(AParent);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace

// Without an owner the dialog attaches to the active window, so it stays in front of the window it
// was opened from; when no window is active it has no parent.
TChangePasswordDialog::TChangePasswordDialog(QWidget* AOwner)
    : QDialog(AOwner ? AOwner : QApplication::activeWindow()) {
    setWindowTitle(QStringLiteral("Change Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(349, 128);

    meOldPwd = PasswordBox(this);
    mcNewPwd = PasswordBox(this);
    mcNewPwdRetyped = PasswordBox(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Old password:"), meOldPwd);
    form->addRow(QStringLiteral("New Password:"), mcNewPwd);
    form->addRow(QStringLiteral("Repeat password:"), mcNewPwdRetyped);

    btnChange = new QPushButton(QStringLiteral("Change"), this);
    // Enter in a box presses "Change", and does nothing while that button is disabled. Cancel
    // gives up autoDefault so that it does not become the default button when it takes the focus.
    btnChange->setDefault(true);
    // The boxes start empty and textChanged has not fired yet, so the disabled state has to be set
    // by hand here.
    btnChange->setEnabled(false);
    btnCancle = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancle->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnChange);
    buttons->addWidget(btnCancle);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Every change of the boxes decides whether "Change" may be pressed.
    for (QLineEdit* box : {meOldPwd, mcNewPwd, mcNewPwdRetyped})
        connect(box, &QLineEdit::textChanged, this, [this] { btnChange->setEnabled(IsValid()); });
    connect(btnChange, &QPushButton::clicked, this, &TChangePasswordDialog::btnChangeClick);
    connect(btnCancle, &QPushButton::clicked, this, &QDialog::reject);
}

QString TChangePasswordDialog::OldPassword() const {
    return meOldPwd->text();
}

void TChangePasswordDialog::SetOldPassword(const QString& AValue) {
    meOldPwd->setText(AValue);
}

QString TChangePasswordDialog::NewPassword() const {
    return mcNewPwd->text();
}

// The comparison is exact: "Secret1" and "secret1" do not match, nor does a trailing space. The
// old password is not considered, so an empty one does not keep "Change" disabled.
bool TChangePasswordDialog::IsValid() const {
    return !mcNewPwd->text().isEmpty() && mcNewPwd->text() == mcNewPwdRetyped->text();
}

// The check runs again because btnChange is public and other code may have enabled it; the dialog
// is accepted only with a valid pair.
void TChangePasswordDialog::btnChangeClick() {
    if (IsValid()) accept();
}
