// The records view's grid pieces below the panel: delayed actions that let bursts of grid events
// settle, the table view every view of a records view shows its rows in, and a scoped update lock
// of that view.
#pragma once

#include <QTimer>
#include <QTreeView>

#include <functional>

class TDataRecordsView_DataView;

// Keeps at most one pending procedure and runs it once its interval has passed without a newer
// request; a burst of Run calls runs only the last procedure, one interval after the last call.
class TRecordsView_DelayAction {
public:
    using TProc = std::function<void()>;

    explicit TRecordsView_DelayAction(int AInterval);
    ~TRecordsView_DelayAction();
    TRecordsView_DelayAction(const TRecordsView_DelayAction&) = delete;
    TRecordsView_DelayAction& operator=(const TRecordsView_DelayAction&) = delete;

    // Drops what is pending, then runs AProc at once (ARunAtOnce) or one interval from now.
    void Run(const void* ACaller, TProc AProc, bool ARunAtOnce);
    // Drops the pending procedure only when ACaller asked for it.
    void Clear(const void* ACaller);
    bool Pending() const { return bool(fProc); }
    int Interval() const { return fTimer.interval(); }

private:
    void Drop();
    void Tick();

    QTimer fTimer;
    const void* fCaller = nullptr;
    TProc fProc;
};

// The table view of one view of a records view: an update lock that nests, the data view it
// shows (its tag), persistent multi-select in which Space toggles the focused row, and a switch
// that keeps it from scrolling to rows.
class TcxGridTableViewEx : public QTreeView {
    Q_OBJECT
public:
    explicit TcxGridTableViewEx(QWidget* AParent = nullptr);

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return fUpdateLock > 0; }

    TDataRecordsView_DataView* DataView() const { return fDataView; }
    void SetDataView(TDataRecordsView_DataView* AValue) { fDataView = AValue; }

    bool PersistentMultiSelect() const { return fPersistentMultiSelect; }
    void SetPersistentMultiSelect(bool AValue);
    // Lines between rows and between columns.
    bool GridLines() const { return fGridLines; }
    void SetGridLines(bool AValue) { fGridLines = AValue; }
    bool CellSelect() const { return fCellSelect; }
    void SetCellSelect(bool AValue) { fCellSelect = AValue; }
    // While set, the view does not scroll to make rows visible.
    bool DontScrollToRows() const { return fDontScrollToRows; }
    void SetDontScrollToRows(bool AValue) { fDontScrollToRows = AValue; }

    void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    int fUpdateLock = 0;
    TDataRecordsView_DataView* fDataView = nullptr;
    bool fPersistentMultiSelect = false;
    bool fCellSelect = false;
    bool fGridLines = true;
    bool fDontScrollToRows = false;
};

// Begins an update of the view only when none runs, and ends only the update it began: of nested
// locks on one view only the outer one ends the update.
class TSmartGridViewUpdateLock {
public:
    explicit TSmartGridViewUpdateLock(TcxGridTableViewEx* AGridView);
    ~TSmartGridViewUpdateLock() { Unlock(); }
    TSmartGridViewUpdateLock(const TSmartGridViewUpdateLock&) = delete;
    TSmartGridViewUpdateLock& operator=(const TSmartGridViewUpdateLock&) = delete;

    // Ends the update when this lock began it; a second call does nothing.
    void Unlock();
    bool UpdateLocked() const { return fUpdateLocked; }

private:
    bool fUpdateLocked = false;
    TcxGridTableViewEx* fGridView = nullptr;
};
