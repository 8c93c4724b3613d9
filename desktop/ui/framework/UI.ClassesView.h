// The data-classes view: data classes in a grid grouped by category and sub-category, the
// "Unclassified" groups first. An item model of our own groups the view's class list and reads each
// class in place; the view keeps a current class that follows the focused row (after a short delay
// for keys), follows the inserts, changes and deletes of its record set, and searches its cells
// through the find dialog. Folded, it is an edit whose popup holds the grid. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Interfaces.h"

#include "Client/model/Client.Data.EventDispatcher.h"
#include "Client/model/Client.DataClass.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class TFindTextDialog;

enum TDataClassesViewDisplayOption { cndoShowDataClasses = 1, cndoShowDocumentClasses = 2 };
using TDataClassesViewDisplayOptions = int;

class TDataClassesView;
using TDataClassActivateEvent = std::function<void(TDataClassesView* ASender, TDataClass* AClass)>;
using TDataClassSelectEvent = std::function<void(IDataClass* AClass)>;

// "For Deleate", "Validated", "Problematic", "To do" or "Unknown" by the FLAGS bits 20, 23, 24, 25.
int DataClassValidity(int32_t AFlags);
QString DataClassValidityText(int AValidity);

// Groups, sub-groups and class rows over a list of classes (nil entries included), read in place.
class TDataClassesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn { colIcon, colValidity, colName, colDisplayName, colJSName, colDescription, colCount };
    struct TNode {
        QString Group;               // a group row's text
        bool IsClass = false;
        TDataClass* Class = nullptr; // none for the nil entry
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
    };

    explicit TDataClassesModel(QObject* AOwner = nullptr);

    // Regroups AClasses, skipping classes the options leave out.
    void Load(const std::vector<TRef<TDataClass>>& AClasses, TDataClassesViewDisplayOptions AOptions);
    void Clear();
    // The class rows in display order.
    std::vector<TNode*> Rows() const;
    QModelIndex IndexOf(const TNode* ANode, int AColumn = 0) const;
    TNode* NodeOf(const QModelIndex& AIndex) const;
    // The class row whose ID is AID (the nil entry's is empty).
    TNode* RowByID(const QString& AID) const;
    static QString IDOf(const TNode* ANode);
    // Category and sub-category of a class: its category text split at " - ".
    static std::pair<QString, QString> Groups(TDataClass* AClass);
    // Case-insensitive, the "Unclassified" text before every other.
    static bool Less(const QString& A, const QString& B);
    // The row painted bold as the last executed one, by its ID (the nil entry's is empty); none
    // for none. It keeps its row through regrouping.
    void SetExecuted(const std::optional<QString>& AID);
    const std::optional<QString>& Executed() const { return fExecutedID; }

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return colCount; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TNode fRoot;
    std::optional<QString> fExecutedID;
};

class TDataClassesView : public QWidget,
                         public ITextFinder,
                         public virtual IOnRecordsDestroy,
                         public virtual IOnRecordAfterChange,
                         public virtual IOnRecordAfterDelete,
                         public virtual IOnRecordBeforeCancel,
                         public virtual IOnRecordsAfterInsert,
                         public virtual IOnRecordsClose {
    Q_OBJECT
public:
    explicit TDataClassesView(QWidget* AParent = nullptr);
    ~TDataClassesView() override;

    void Init(TDataClasses* ADataClasses);
    void Init(const std::vector<TRef<TDataClass>>& ADataClasses);
    void ClearView();

    TDataClass* CurrentDataClass() const { return fCurrentDataClass.get(); }
    void SetCurrentDataClass(TDataClass* AClass);
    TDataClassesViewDisplayOptions DisplayOptions() const { return fDisplayOptions; }
    void SetDisplayOptions(TDataClassesViewDisplayOptions AValue);
    bool ExtendedDisplay() const { return fExtendedDisplay; }
    void SetExtendedDisplay(bool AValue);
    bool EnableSelectionDelay() const { return fEnableSelectionDelay; }
    void SetEnableSelectionDelay(bool AValue) { fEnableSelectionDelay = AValue; }
    bool ShowAsPopup() const { return fShowAsPopup; }
    void SetShowAsPopup(bool AValue);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);
    bool PopupDroppedDown() const;
    void SetPopupDroppedDown(bool AValue);
    bool Initialized() const { return fInitialized; }

    void First();
    void Previous();
    void Next();
    void Last();
    void DoActivate();
    void MarkCurrentAsExecuted();
    void Find();

    TDataClassActivateEvent OnActivate;
    TDataClassSelectEvent OnSelected;
    std::function<void(TDataClassesView*)> OnPopupClose;

    QTreeView* Grid() const { return fGrid; }
    TDataClassesModel* Model() const { return fModel; }
    QLineEdit* PopupEdit() const { return fPopupEdit; }
    QFrame* Popup() const { return fPopup; }
    TFindTextDialog* FindTextDialog() const { return fFindTextDialog; }

    // ITextFinder
    bool MatchCase() override { return fMatchCase; }
    void SetMatchCase(bool AValue) override { fMatchCase = AValue; }
    bool WholeWord() override { return fWholeWord; }
    void SetWholeWord(bool AValue) override { fWholeWord = AValue; }
    QString FindText() override { return fTextToFind; }
    bool FindNext(const QString& AText) override;
    bool FindPrev(const QString& AText) override;
    void FindClose() override;

    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void OnRecordsDestroy(TRecords* ARecords) override;
    void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) override;
    void OnRecordAfterDelete(TRecord* ARecord) override;
    void OnRecordBeforeCancel(TRecord* ARecord) override;
    void OnRecordsAfterInsert(TRecords* ARecords, TRecord* ARecord) override;
    void OnRecordsClose(TRecords* ARecords) override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Load();
    // Regroups the list, keeping the focus on the class of AID.
    void Reload(const QString& AFocusID);
    void SpanGroupRows();
    void FocusRow(TDataClassesModel::TNode* ARow);
    void GridFocusChanged(const QModelIndex& ACurrent);
    void SynchronizeSelectionData(TDataClassesModel::TNode* ARow, bool ADelayed);
    void DetermineCurrent();
    void RaiseSelected();
    bool Search(const QString& AText, bool AForward);
    bool Matches(const QString& ACell, const QString& AText) const;
    bool GridKey(QKeyEvent* AEvent);

    TFindTextDialog* fFindTextDialog = nullptr;
    bool fExtendedDisplay = true;
    bool fEnableSelectionDelay = true;
    TDataClassesViewDisplayOptions fDisplayOptions = cndoShowDataClasses | cndoShowDocumentClasses;
    bool fShowAsPopup = false;
    bool fMatchCase = false;
    bool fWholeWord = false;
    QString fTextToFind;
    TRef<TDataClass> fCurrentDataClass;
    std::vector<TRef<TDataClass>> fDataClassList;
    bool fInitialized = false;
    bool fReadOnly = false;
    int fInitializing = 0;
    bool fSelecting = false;
    QTimer fSelectionDelayTimer;
    QString fSelectionFocusedID;
    bool fSelectionFocused = false;
    TDataClasses* fDataClasses = nullptr;

    TDataClassesModel* fModel;
    QTreeView* fGrid;
    QLineEdit* fPopupEdit;
    QFrame* fPopup;
};
