// One note's text in a multi-line editor filling the panel. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.VisualPanel.h"

class QPlainTextEdit;
class TRemark;
class TYRClient;

class TRemarkView : public TVisualPanel {
    Q_OBJECT
public:
    explicit TRemarkView(QWidget* AOwner = nullptr);

    TRemark* Remark() const { return fRemark; }
    // A note shows its text; none leaves the editor as it is.
    void SetRemark(TRemark* AValue);
    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AValue) { fClient = AValue; }
    bool CanFocus() const { return false; }
    void Clear();
    // The editor's text into the note, when there is one.
    void Save();

    QPlainTextEdit* RemarkMemo;

private:
    TRemark* fRemark = nullptr; // not owned
    TYRClient* fClient = nullptr;
};
