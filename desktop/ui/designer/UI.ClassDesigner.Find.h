// The class designer's find dialog: modeless, a text, the direction and whether case matters (no
// whole-word search). Each "Find Next" and the closing are handed to the designer.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TClassDesignerFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TClassDesignerFindDialog(QWidget* AParent);

    QString FindText() const;
    void SetFindText(const QString& AText);
    bool Down() const;
    void SetDown(bool AValue);
    bool MatchCase() const;

    std::function<void()> OnFind, OnClose;

    QLineEdit* edFindText = nullptr;
    QRadioButton *rbUp = nullptr, *rbDown = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QPushButton *btnFindNext = nullptr, *btnCancel = nullptr;

protected:
    void done(int AResult) override;
};
