// The change-password dialog: the old password and the new one typed twice. It only collects and
// checks the input; the caller sends the change. The texts live in the boxes only. GUI thread only.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChangePasswordDialog(QWidget* AOwner = nullptr);

    QString OldPassword() const;
    void SetOldPassword(const QString& AValue);
    QString NewPassword() const;

    QLineEdit* meOldPwd;
    QLineEdit* mcNewPwd;
    QLineEdit* mcNewPwdRetyped;
    QPushButton* btnChange;
    QPushButton* btnCancle;

private:
    // A new password that is not empty and typed the same twice.
    bool IsValid() const;
    void btnChangeClick();
};
