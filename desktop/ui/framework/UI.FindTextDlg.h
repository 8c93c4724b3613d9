// The find dialog: a small window, always on top and not modal, in which the user types a text and
// steps to its next or previous occurrence in the view whose text finder it was given. It does not
// search itself. One shared instance serves the file views. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"
#include "desktop/ui/framework/UI.Interfaces.h"

#include "Common/Common.SysUtils.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TFindTextDialog : public TYRForm {
    Q_OBJECT
public:
    explicit TFindTextDialog(QWidget* AOwner = nullptr);
    ~TFindTextDialog() override;

    // The finder with the two options of the boxes passed on; none when no finder is set.
    ITextFinder* TextFinder();
    void SetTextFinder(ITextFinder* AValue) { fTextFinder = AValue; }

    QLabel* Label1;
    QComboBox* edTextToFind;
    QPushButton* btnNext;
    QPushButton* btnPrev;
    QCheckBox* chkMatchCase;
    QCheckBox* chkMatchWholeWord;

    // The search history, newest first.
    QStringList History() const;

    void btnNextClick() { Find(true); }
    void btnPrevClick() { Find(false); }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

public slots:
    // Escape only hides the window; the finder stays.
    void reject() override { hide(); }

private:
    void Find(bool ANext);
    void Repeat(bool ANext);

    TRef<ITextFinder> fTextFinder;
};

// Creates the shared instance on first use (owned by AOwner), gives it the finder and shows it.
void ShowFindTextDialog(QWidget* AOwner, ITextFinder* ATextFinder);
// Hides the shared instance, when there is one, and releases its finder.
void HideFindTextDialog();
// The shared instance, or none.
TFindTextDialog* FindTextDialog();
