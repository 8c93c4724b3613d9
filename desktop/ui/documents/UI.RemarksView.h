// The notes of one record in a one-column grid, with adding ("Add Note", Ins, the button) and
// deleting ("Delete Note", Del). The view host makes one for a "NotesView" script view, hands it
// the session's client and drives it through Source, GetSelected and design mode; as a record
// target it follows the record a records view focuses. Rows read the record's notes list in place
// and follow its insert, change and delete events; notes added after loading come first. GUI
// thread only.
#pragma once

#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Data.EventDispatcher.h"
#include "Client/model/Client.Remarks.h"

#include "Common/Common.Variant.h"

#include <QAbstractTableModel>

#include <vector>

class QMenu;
class QTableView;
class QToolButton;
class TDataRecord;
class TYRClient;

// One row a note: the visible note column, then the hidden identifier, date, text and user.
class TRemarksModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colCaption, colID, colDate, colData, colUser, colCount };

    explicit TRemarksModel(QObject* AOwner = nullptr) : QAbstractTableModel(AOwner) {}

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

    void SetRemarks(std::vector<TRef<TRemark>> ARemarks);
    void InsertFirst(TRemark* ARemark);
    // The row of the note with that identifier; -1 for none.
    int RowOf(const QString& AID) const;
    void RemoveRow(int ARow);
    void RowChanged(int ARow);
    QString ID(int ARow) const;
    // The date in local time: the long date format, ", " and the long time format.
    static QString DateText(TRemark* ARemark);

private:
    std::vector<TRef<TRemark>> fRows;
};

class TRemarksView : public TVisualPanel,
                     public virtual IRecordTarget,
                     public virtual IOnRecordBeforeDelete,
                     public virtual IOnRecordAfterChange,
                     public virtual IOnRecordsAfterInsert {
    Q_OBJECT
public:
    explicit TRemarksView(QWidget* AOwner = nullptr);
    ~TRemarksView() override;

    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AValue);
    const TVariant& Source() const { return fSource; }
    // A script view whose control is a record source is followed; anything else is a record (or
    // none), else "RemarksView.Source accepts only Record or RecordsView objects!".
    void SetSource(const TVariant& AValue);
    TDataRecord* GetRecord() const { return fRecord; }
    TRemark* GetFocusedRemark() const;
    bool AccessDenied() const { return fAccessDenied; }

    void BeginUpdate();
    void EndUpdate();
    // A new note written in the note dialog; nothing without a record.
    void CreateNew();
    // The focused note after "Delete?"; errors are shown.
    void Delete();
    void Clear();
    std::vector<TRemark*> GetSelected() const;
    void SetRecord(TDataRecord* ARecord);
    void SetDesignMode(bool AValue) override;

    // IRecordTarget
    void SetRecord(const TVariant& AValue) override;
    void Disconnect() override;
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void OnRecordsAfterInsert(TRecords* ARecords, TRecord* ARecord) override;
    void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) override;
    void OnRecordBeforeDelete(TRecord* ARecord) override;

    QTableView* RemarksGrid;
    TRemarksModel* Model;
    QMenu* RemarksViewPopupMenu;
    QAction* RemarksViewPopupMenuAddRemark;
    QAction* RemarksViewPopupMenuDeleteRemark;
    QToolButton* AddButton;
    // The grid's text while it is empty: "Access denied!" or nothing.
    QString EmptyText() const { return fEmptyText; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Listen(bool AOn);
    void UpdateEmptyText();
    TRemarks* Remarks() const;
    TRemark* RemarkOfRow(int ARow) const;

    TYRClient* fClient = nullptr;
    TDataRecord* fRecord = nullptr; // not owned
    TRemarks* fListening = nullptr;
    TVariant fSource;
    bool fAccessDenied = false;
    bool fAdding = false;
    bool fDeleting = false;
    QString fEmptyText;
};
