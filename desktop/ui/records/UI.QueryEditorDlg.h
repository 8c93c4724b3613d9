// The search-query dialog: one query editor over a condition or a search query, closed by
// "Execute" only when every must condition has a value. Its place on the screen is kept in the UI
// settings' section "Query Editor". GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"
#include "desktop/ui/records/UI.QueryEditor.h"

class QPushButton;
class QWidget;

class TSearchQueryEditorDialog : public TYRForm {
    Q_OBJECT
public:
    explicit TSearchQueryEditorDialog(QWidget* AParent = nullptr);
    ~TSearchQueryEditorDialog() override;

    TYRClient* Client() const { return fQueryEditor->Client(); }
    void SetClient(TYRClient* AValue) { fQueryEditor->SetClient(AValue); }
    IDataClass* DataClass() const { return fQueryEditor->DataClass(); }
    void SetDataClass(IDataClass* AValue) { fQueryEditor->SetDataClass(AValue); }
    ICondition* Condition() const { return fQueryEditor->Condition(); }
    void SetCondition(ICondition* AValue) { fQueryEditor->SetCondition(AValue); }
    TSearchQuery* SearchQuery() const { return fQueryEditor->SearchQuery(); }
    void SetSearchQuery(TSearchQuery* AValue) { fQueryEditor->SetSearchQuery(AValue); }
    TQueryEditorOptions& Options() const { return fQueryEditor->Options(); }
    void SetOptions(const TQueryEditorOptions& AValue) { fQueryEditor->SetOptions(AValue); }
    bool ShowTopMost() const { return fShowTopMost; }
    void SetShowTopMost(bool AValue) { fShowTopMost = AValue; }

    TQueryEditor* QueryEditor() const { return fQueryEditor.get(); }
    QPushButton* ExecuteButton() const { return btnExecute; }
    QPushButton* CancelButton() const { return btnCancel; }
    QWidget* BottomPanel() const { return Bottom; }

    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void btnExecuteClick();
    void QueryEditorKeyDown(int& AKey);
    void FormShow();
    void FormCloseQuery();

    QWidget* Panel = nullptr;
    QWidget* Bottom = nullptr;
    QPushButton* btnExecute = nullptr;
    QPushButton* btnCancel = nullptr;
    std::unique_ptr<TQueryEditor> fQueryEditor;
    bool fShowTopMost = false;
};
