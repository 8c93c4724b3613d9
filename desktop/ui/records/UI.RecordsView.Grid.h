// The records view's grid pieces below the panel: delayed actions that let bursts of grid events
// settle, the table view every view of a records view shows its rows in, and a scoped update lock
// of that view.
#pragma once

#include "Common/Common.Types.h"
#include "Common/Common.Variant.h"

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <optional>
#include <vector>

class TDataRecordsView_DataView;
class TcxGridTableViewEx;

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

// The model role that gives a row's record index (-1 for group and group-footer rows).
inline constexpr int RecordIndexRole = Qt::UserRole + 1;

// What a grid column aggregates: its kind and the format its text is given in.
enum class TcxSummaryKind { None, Sum, Min, Max, Count, Average };
struct TcxSummarySetting {
    TcxSummaryKind Kind = TcxSummaryKind::None;
    QString Format;
};

enum class TcxSortOrder { None, Ascending, Descending };

// How a date column's rows fall into groups: by their day, or by where they lie from today.
enum class TcxDateTimeGrouping { RelativeToToday, ByDay };

// The grouping, sorting and summaries one grid column is given.
struct TcxGridColumnSettings {
    int32_t GroupIndex = -1;
    TcxDateTimeGrouping DateTimeGrouping = TcxDateTimeGrouping::RelativeToToday;
    int32_t SortIndex = -1;
    TcxSortOrder SortOrder = TcxSortOrder::None;
    TcxSummarySetting GroupSummary;
    TcxSummarySetting GroupFooterSummary;
    TcxSummarySetting FooterSummary;
};

// The grid filter's comparisons; the day ranges keep their condition operator.
enum class TcxFilterOperator {
    Equal,
    NotEqual,
    Greater,
    Less,
    GreaterEqual,
    LessEqual,
    InList,
    Between,
    Contains,
    Like,
    DayRange
};

// The one criterion of a grid view's filter.
struct TcxFilterCriterion {
    int32_t Column = -1;
    TcxFilterOperator Operator = TcxFilterOperator::Equal;
    // For DayRange: the range's operator.
    TConditionOperator DayOperator = coToday;
    TVariant Value;
    QString DisplayText;
};

// What a table view asks of the rows it shows when it paints its footer and indicator.
class TcxGridViewData {
public:
    virtual ~TcxGridViewData() = default;
    virtual QString FooterText(int AColumn) const = 0;
    virtual Qt::Alignment ColumnAlignment(int AColumn) const = 0;
    virtual void DrawIndicatorCell(QPainter* APainter, const QRect& ARect, int32_t ARecordIndex) const = 0;
    // The buttons a cell of the column shows at its right edge while it is not edited, their
    // painting, and a click on one (the cell is focused first).
    virtual int CellButtonCount(int /*AColumn*/) const { return 0; }
    virtual void DrawCellButton(QPainter* /*APainter*/, const QRect& /*ARect*/, int /*AColumn*/, int /*AButton*/) const {}
    virtual void ClickCellButton(int /*AColumn*/, int /*AButton*/) {}
};

// The cells of record rows: their background as the style fills it, their one line of text laid
// out once for its text, font, width and alignment and kept while it is in sight (a bounded cache
// of recently painted texts), so that a repaint only draws and a value that repeats down a column
// is laid out once. Any other row, a cell with an icon, a check box or wrapped text, and a
// selected, focused or edited cell paint as the style lays them out.
class TcxGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TcxGridCellDelegate(QObject* AParent) : QStyledItemDelegate(AParent) {}
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    struct TLaidOutText {
        QFont Font;
        int Width = 0;
        Qt::Alignment Alignment;
        Qt::TextElideMode Elide = Qt::ElideRight;
        QStaticText Shown;
    };
    // By text, so that a value that repeats is laid out once; an entry laid out for another font,
    // width or alignment is laid out again.
    mutable QCache<QString, TLaidOutText> fTexts{4096};
    // A text's width from its characters' advances in the font, kerning left out (the font's
    // widest advance for a character beyond printable ASCII); the advances are measured once for
    // the font last asked about.
    qreal EstimatedWidth(const QString& AText, const QFont& AFont) const;
    mutable QFont fAdvancesFont;
    mutable std::vector<qreal> fAdvances;
    mutable qreal fWidestAdvance = 0;
};

// The footer of a table view: one summary text under each column that has one.
class TcxGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TcxGridFooter(TcxGridTableViewEx* AView, QWidget* AParent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TcxGridTableViewEx* fView;
};

// The page of the grid a table view and its footer sit on.
class TcxGridPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~TcxGridPage() override;
    bool Dying() const { return fDying; }

private:
    bool fDying = false;
};

// The table view of one view of a records view: an update lock that nests, the data view it
// shows (its tag), persistent multi-select in which Space toggles the focused row, a switch that
// keeps it from scrolling to rows, the columns' grouping, sorting and summaries, one filter
// criterion, the row indicator (painted in the branch area left of the first column) and a
// footer beneath it. The view and its footer sit on one page of the grid.
class TcxGridTableViewEx : public QTreeView {
    Q_OBJECT
public:
    explicit TcxGridTableViewEx(QWidget* AParent = nullptr);
    // A view made without a parent takes its page with it.
    ~TcxGridTableViewEx() override;

    // The page holding the view and its footer: the grid shows pages.
    QWidget* Page() const { return fPage; }
    TcxGridFooter* Footer() const { return fFooter; }

    // The settings of grid column AColumn, made on first use.
    TcxGridColumnSettings& ColumnSettings(int32_t AColumn);
    const std::vector<TcxGridColumnSettings>& AllColumnSettings() const { return fColumnSettings; }
    bool FooterVisible() const { return fFooterVisible; }
    void SetFooterVisible(bool AValue);
    bool GroupFootersVisible() const { return fGroupFootersVisible; }
    void SetGroupFootersVisible(bool AValue) { fGroupFootersVisible = AValue; }
    // The column typing goes to; -1 for none.
    int32_t IncrementalSearchColumn() const { return fIncrementalSearchColumn; }
    void SetIncrementalSearchColumn(int32_t AValue) { fIncrementalSearchColumn = AValue; }
    bool IncrementalSearch() const { return fIncrementalSearch; }
    void SetIncrementalSearch(bool AValue) { fIncrementalSearch = AValue; }
    const std::optional<TcxFilterCriterion>& Filter() const { return fFilter; }
    bool FilterActive() const { return fFilterActive; }
    void SetFilter(std::optional<TcxFilterCriterion> ACriterion, bool AActive);
    // The row indicator left of the first column.
    bool Indicator() const { return fIndicator; }
    void SetIndicator(bool AValue);
    static constexpr int IndicatorWidth = 18;
    // A check box on each record row, between its expand button and its indicator, that shows
    // whether the row is selected; a click on it adds the row to the selection or takes it out.
    // With the boxes the keys move the focus and leave the selection as it is (Shift still
    // selects a range).
    bool SelectionCheckBoxes() const { return fSelectionCheckBoxes; }
    void SetSelectionCheckBoxes(bool AValue);
    // Whether the point (of the viewport) lies on a record row's check box.
    bool IsCheckBoxAt(const QPoint& APoint) const;
    static constexpr int CellButtonWidth = 16;
    // The cell button under the point (of the viewport) of a cell not being edited: its cell and
    // its index, or an invalid cell.
    std::pair<QModelIndex, int> CellButtonAt(const QPoint& APoint) const;
    // Grouped rows need the branch area for their buttons.
    void UpdateBranchArea(bool AGrouped);

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return fUpdateLock > 0; }

    TDataRecordsView_DataView* DataView() const { return fDataView; }
    void SetDataView(TDataRecordsView_DataView* AValue, TcxGridViewData* AData) {
        fDataView = AValue;
        fViewData = AData;
    }
    TcxGridViewData* ViewData() const { return fViewData; }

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

    // Asked first of every key; true consumes it.
    std::function<bool(QKeyEvent*)> OnKeyDown;
    // A click on a record row's expand button (the row, whether it should expand); the view
    // expands nothing by itself.
    std::function<void(const QModelIndex&, bool)> OnExpandButton;
    std::function<void()> OnFocusIn;
    // Whether the point (of the viewport) lies on a record row's expand button.
    bool IsExpandButtonAt(const QPoint& APoint) const;
    // Record rows with details show expand buttons.
    void SetHasDetails(bool AValue);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& AIndex,
                                                         const QEvent* AEvent = nullptr) const override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    void drawBranches(QPainter* APainter, const QRect& ARect, const QModelIndex& AIndex) const override;
    bool IsEditing(const QModelIndex& AIndex) const;

private:
    TcxGridPage* fPage = nullptr;
    TcxGridFooter* fFooter = nullptr;
    std::vector<TcxGridColumnSettings> fColumnSettings;
    bool fFooterVisible = false;
    bool fGroupFootersVisible = false;
    int32_t fIncrementalSearchColumn = -1;
    bool fIncrementalSearch = false;
    std::optional<TcxFilterCriterion> fFilter;
    bool fFilterActive = false;
    bool fIndicator = false;
    bool fSelectionCheckBoxes = false;
    bool fGrouped = false;
    int fUpdateLock = 0;
    TDataRecordsView_DataView* fDataView = nullptr;
    TcxGridViewData* fViewData = nullptr;
    bool fPersistentMultiSelect = false;
    bool fCellSelect = false;
    bool fGridLines = true;
    bool fDontScrollToRows = false;
    bool fHasDetails = false;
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
