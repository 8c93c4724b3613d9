// The records view's grid pieces below the panel.
#include "desktop/ui/records/UI.RecordsView.Grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <QVarLengthArray>
#include <QVBoxLayout>

#include <algorithm>

// ----- TRecordsView_DelayAction -----

TRecordsView_DelayAction::TRecordsView_DelayAction(int AInterval) {
    fTimer.setSingleShot(true);
    fTimer.setInterval(AInterval);
    // The callback holds this without a context object; it cannot outlive the action, because the
    // connection ends with fTimer, which is a member.
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
}

TRecordsView_DelayAction::~TRecordsView_DelayAction() {
    fTimer.stop();
    fProc = nullptr;
}

void TRecordsView_DelayAction::Drop() {
    fTimer.stop();
    fProc = nullptr;
    fCaller = nullptr;
}

// At most one action waits at a time: a new call drops the waiting one, whoever asked for it, and
// starts the interval again. Run(A) followed by Run(B) within the interval runs just B, one full
// interval after the second call. An empty AProc simply cancels.
void TRecordsView_DelayAction::Run(const void* ACaller, TProc AProc, bool ARunAtOnce) {
    Drop();
    if (!AProc) return;
    // Nothing is stored for an immediate run, so a later Clear from the same caller finds nothing
    // to drop.
    if (ARunAtOnce) {
        AProc();
        return;
    }
    fCaller = ACaller;
    fProc = std::move(AProc);
    fTimer.start();
}

// ACaller is an identity, compared by address and never dereferenced. A caller that cancels late
// cannot drop an action another caller has queued since.
void TRecordsView_DelayAction::Clear(const void* ACaller) {
    if (ACaller == fCaller) Drop();
}

void TRecordsView_DelayAction::Tick() {
    fTimer.stop();
    // The action moves to a local and the fields are emptied before the call, so the action may
    // itself call Run or Clear. Emptying them afterwards would lose an action queued from inside
    // it.
    TProc proc = std::move(fProc);
    fProc = nullptr;
    fCaller = nullptr;
    if (proc) proc();
}

// ----- TcxGridCellDelegate -----

void TcxGridCellDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                const QModelIndex& AIndex) const {
    // Rows that give no record index count as -1 here and are left to the style below.
    const QVariant recordIndex = AIndex.data(RecordIndexRole);
    const int32_t record = recordIndex.isValid() ? recordIndex.toInt() : -1;
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    constexpr auto laidOutByStyle = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration |
                                    QStyleOptionViewItem::HasCheckIndicator;
    // A selected or focused cell's highlight and frame follow its text's extent, as the style
    // measures it: such a cell, one of a few in sight, is the style's to paint.
    constexpr auto markedByStyle = QStyle::State_Editing | QStyle::State_Selected | QStyle::State_HasFocus;
    // The rest of the method draws one plain line of text, so anything else goes to the style.
    // Both forms of line break are tested, because the delegate's display text can carry a line
    // separator in place of a newline.
    if (record < 0 || option.text.isEmpty() || (option.features & laidOutByStyle) || (option.state & markedByStyle) ||
        option.text.contains(QChar::LineSeparator) || option.text.contains(u'\n')) {
        style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
        return;
    }
    // Without an icon or a check box the text has the whole cell, less the margins the style
    // leaves (the style's own measure of that place would lay the text out once more).
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a style margin of 2, margin is 3 and a cell 100 wide leaves 94 for the text. A very
    // narrow column can leave nothing, hence the width test after the background is drawn.
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, option.displayAlignment);
    // The background as the style fills it, the text over it.
    const QString text = std::exchange(option.text, QString());
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, APainter, widget);
    if (area.width() <= 0) return;

    // The cache key is the text alone, so the entry also records the font, width, alignment and
    // elide mode it was made for, and a mismatch in one of them lays it out again. Equal texts in
    // columns of different widths therefore replace each other's entry.
    TLaidOutText* laidOut = fTexts.object(text);
    if (!laidOut || laidOut->Width != area.width() || laidOut->Alignment != alignment ||
        laidOut->Elide != option.textElideMode || laidOut->Font != option.font) {
        laidOut = new TLaidOutText{option.font, area.width(), alignment, option.textElideMode, {}};
        // The layout is left-aligned and unwrapped whatever the cell's alignment; the horizontal
        // place is worked out when drawing, from the measured width.
        QTextOption layout(Qt::AlignLeft);
        layout.setWrapMode(QTextOption::ManualWrap);
        layout.setTextDirection(option.direction);
        const auto laidOutText = [&](const QString& AShown) {
            QStaticText shown(AShown);
            shown.setTextFormat(Qt::PlainText);
            shown.setTextOption(layout);
            // Preparing with the cell's font makes size() valid for the checks below. The painter
            // must draw with the same font, or the static text is laid out again at each draw.
            shown.prepare(QTransform(), option.font);
            return shown;
        };
        // What is shown is the text elided as the font measures it (a text that fits stays as it
        // is). A text that surely fits is laid out at once. Of the others, one that its
        // characters' own advances (kerning left out) make wider than its place is elided first
        // and laid out once shortened; any other is laid out as it stands and elided (and laid
        // out again) only when it proves wider than its place, or when it ends in blanks, which
        // its laid-out width leaves out. The estimate only picks the order of the work: what is
        // shown is the same either way.
        const QFontMetrics metrics(option.font);
        // The product is computed in qsizetype so that a very long text cannot overflow int. With
        // a widest character of 20 and an area of 120, five characters (100) surely fit, while
        // eight (160) need a closer look. Without eliding, each text counts as fitting.
        const bool fits =
            option.textElideMode == Qt::ElideNone || qsizetype(metrics.maxWidth()) * text.size() <= area.width();
        QStaticText shown;
        if (!fits && EstimatedWidth(text, option.font) > qreal(area.width())) {
            shown = laidOutText(metrics.elidedText(text, option.textElideMode, area.width()));
        } else {
            shown = laidOutText(text);
            // back() needs a non-empty text; empty ones went to the style earlier.
            if (!fits && (shown.size().width() > area.width() || text.back().isSpace()))
                if (const QString elided = metrics.elidedText(text, option.textElideMode, area.width());
                    elided != text)
                    shown = laidOutText(elided);
        }
        laidOut->Shown = std::move(shown);
        // The cache owns the entry from here on, and an older entry under the same text is deleted
        // by the insertion.
        fTexts.insert(text, laidOut);
    }
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    // The painter is shared with the other cells of the row, so clip, font and pen must be put
    // back.
    APainter->save();
    // With eliding off a text can be wider than its cell; the clip keeps it out of the next
    // column.
    APainter->setClipRect(option.rect);
    APainter->setFont(option.font);
    APainter->setPen(option.palette.color(group, QPalette::Text));
    // One line, placed in the area as the style places it: across by its own width, down by its
    // whole pixels.
    const QSizeF size = laidOut->Shown.size();
    // Only the vertical part of the alignment is used here, with the height cut to whole pixels: a
    // text 14.4 high in an area 20 high counts as 14 and, centred, starts 3 below the top.
    const QRect line = QStyle::alignedRect(option.direction, alignment & Qt::AlignVertical_Mask,
                                           QSize(area.width(), int(size.height())), area);
    // For an area at x 3, 94 wide, and a text 40 wide, x is 3 when left-aligned, 57 when
    // right-aligned and 30 when centred.
    qreal x = area.x();
    if (alignment & Qt::AlignRight)
        x += area.width() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x += (area.width() - size.width()) / 2;
    APainter->drawStaticText(QPointF(x, line.top()), laidOut->Shown);
    APainter->restore();
}

// Sums single-character advances instead of laying the text out. The table covers the 95 printable
// ASCII characters and is rebuilt when the font changes; any other UTF-16 unit counts as the
// font's widest character, so a surrogate pair counts twice and such texts tend to be
// overestimated.
qreal TcxGridCellDelegate::EstimatedWidth(const QString& AText, const QFont& AFont) const {
    if (fAdvancesFont != AFont || fAdvances.empty()) {
        const QFontMetricsF metrics(AFont);
        fAdvances.resize(0x7F - 0x20);
        for (char16_t c = 0x20; c < 0x7F; ++c)
            fAdvances[c - 0x20] = metrics.horizontalAdvance(QChar(c));
        fWidestAdvance = metrics.maxWidth();
        fAdvancesFont = AFont;
    }
    qreal width = 0;
    for (const QChar c : AText)
        width += c.unicode() >= 0x20 && c.unicode() < 0x7F ? fAdvances[c.unicode() - 0x20] : fWidestAdvance;
    return width;
}

// ----- TcxGridFooter -----

TcxGridFooter::TcxGridFooter(TcxGridTableViewEx* AView, QWidget* AParent) : QWidget(AParent), fView(AView) {
    setObjectName(QStringLiteral("Footer"));
    setAutoFillBackground(true);
    // Hidden until SetFooterVisible shows it.
    hide();
}

QSize TcxGridFooter::sizeHint() const {
    return {0, fontMetrics().height() + 6};
}

// The footer keeps no column positions of its own but reads them from the view at each paint. That
// is why the view's constructor ties scrolling and column resizing to a footer repaint.
void TcxGridFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
    TcxGridViewData* data = fView->ViewData();
    if (!data) return;
    painter.setPen(palette().color(QPalette::ButtonText));
    // The distance from the footer's left edge to the view's viewport, taken through global
    // coordinates. If it is 5, a column at viewport position 40 and 80 wide gets its text in a
    // cell starting at 48, 74 wide.
    const int left = fView->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    for (int c = 0; c < fView->header()->count(); ++c) {
        if (fView->isColumnHidden(c)) continue;
        const QString text = data->FooterText(c);
        if (text.isEmpty()) continue;
        const QRect cell(left + fView->columnViewportPosition(c) + 3, 0, fView->columnWidth(c) - 6, height());
        painter.drawText(cell, int(data->ColumnAlignment(c) | Qt::AlignVCenter), text);
    }
}

// ----- TcxGridTableViewEx -----

TcxGridPage::~TcxGridPage() {
    // Set before the base destructor deletes the child widgets, so that the view, being one of
    // them, can tell that its page is already going.
    fDying = true;
}

// Deleting the view also deletes its page, but only a page without a parent that is not already
// being destroyed; a page with a parent is left to that parent. The view leaves the page first,
// since the page would otherwise delete it a second time as its child.
TcxGridTableViewEx::~TcxGridTableViewEx() {
    if (!fPage || fPage->Dying() || fPage->parentWidget()) return;
    setParent(nullptr);
    delete fPage;
}

// The view builds its own page and becomes a child of it, with the footer below. AParent becomes
// the parent of the page, not of the view, so it is the page that has to be placed in a
// surrounding layout.
TcxGridTableViewEx::TcxGridTableViewEx(QWidget* AParent) : QTreeView(nullptr) {
    fPage = new TcxGridPage(AParent);
    auto* layout = new QVBoxLayout(fPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setParent(fPage);
    layout->addWidget(this, 1);
    fFooter = new TcxGridFooter(this, fPage);
    layout->addWidget(fFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, fFooter, [this] { fFooter->update(); });
    connect(header(), &QHeaderView::sectionResized, fFooter, [this] { fFooter->update(); });
    setRootIsDecorated(false);
    setIndentation(0);
    // Lets the tree measure one row for all; SetHasDetails gives this up, as detail areas differ
    // in height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemsExpandable(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setItemDelegate(new TcxGridCellDelegate(this));
}

// Calls nest, and only the outermost pair switches painting: after two BeginUpdate calls the first
// EndUpdate leaves updates off and the second turns them on.
void TcxGridTableViewEx::BeginUpdate() {
    if (fUpdateLock++ == 0) setUpdatesEnabled(false);
}

void TcxGridTableViewEx::EndUpdate() {
    // A surplus call is ignored, so the count never drops below zero.
    if (fUpdateLock == 0) return;
    if (--fUpdateLock == 0) setUpdatesEnabled(true);
}

// Settings are made on demand: with three present, asking for column 5 grows the list to six, the
// new ones at their defaults. AColumn must not be negative. Growing may move the entries, so a
// returned reference should not be kept across a call for a higher column.
TcxGridColumnSettings& TcxGridTableViewEx::ColumnSettings(int32_t AColumn) {
    if (AColumn >= int32_t(fColumnSettings.size())) fColumnSettings.resize(size_t(AColumn) + 1);
    return fColumnSettings[size_t(AColumn)];
}

void TcxGridTableViewEx::SetFooterVisible(bool AValue) {
    fFooterVisible = AValue;
    fFooter->setVisible(AValue);
    fFooter->update();
}

void TcxGridTableViewEx::SetFilter(std::optional<TcxFilterCriterion> ACriterion, bool AActive) {
    fFilter = std::move(ACriterion);
    // A filter without a criterion is never active, whatever AActive says. The test reads fFilter
    // because ACriterion has been moved from.
    fFilterActive = AActive && fFilter.has_value();
}

void TcxGridTableViewEx::SetIndicator(bool AValue) {
    fIndicator = AValue;
    UpdateBranchArea(fGrouped);
}

void TcxGridTableViewEx::SetSelectionCheckBoxes(bool AValue) {
    fSelectionCheckBoxes = AValue;
    UpdateBranchArea(fGrouped);
}

// Recomputes the space left of the first column and must run after each change to the flags it
// reads. Details, check boxes and indicator together give three slots; a grouped view with none of
// them still gets one.
void TcxGridTableViewEx::UpdateBranchArea(bool AGrouped) {
    fGrouped = AGrouped;
    // A record row's expand button, check box and indicator take a slot each; group rows, one
    // level up, need one for their buttons.
    const int places = std::max((fHasDetails ? 1 : 0) + (fSelectionCheckBoxes ? 1 : 0) + (fIndicator ? 1 : 0),
                                fGrouped ? 1 : 0);
    setRootIsDecorated(places > 0);
    // The tree's own expanding is on just for grouped views; a record row's button goes through
    // OnExpandButton instead.
    setItemsExpandable(fGrouped);
    setIndentation(places * IndicatorWidth);
}

// Turning details off again does not bring uniform row heights back.
void TcxGridTableViewEx::SetHasDetails(bool AValue) {
    fHasDetails = AValue;
    // A detail area is as high as it needs.
    if (AValue) setUniformRowHeights(false);
    UpdateBranchArea(fGrouped);
}

// The first cell's left edge is where the branch area ends, and the slots are counted leftwards
// from it: indicator, check box, expand button. With slots 20 wide, the cell at x 60 and both
// others shown, right is 20 and the button covers x 0 to 19. drawBranches uses the same order, so
// the two must change together.
bool TcxGridTableViewEx::IsExpandButtonAt(const QPoint& APoint) const {
    if (!fHasDetails) return false;
    const QModelIndex index = indexAt(APoint).siblingAtColumn(0);
    if (!index.isValid() || index.data(RecordIndexRole).toInt() < 0 || !model()->hasChildren(index)) return false;
    const QRect cell = visualRect(index);
    const int right = cell.x() - ((fIndicator ? 1 : 0) + (fSelectionCheckBoxes ? 1 : 0)) * IndicatorWidth;
    return APoint.x() >= right - IndicatorWidth && APoint.x() < right;
}

// Returns the cell and the button's number counted from the left, or an invalid index when no
// button is hit. The buttons fill the right end of the cell: with two of width 20 in a cell whose
// last pixel is 199, they start at 160, and x 185 is button 1. A cell being edited has none.
std::pair<QModelIndex, int> TcxGridTableViewEx::CellButtonAt(const QPoint& APoint) const {
    const QModelIndex cell = indexAt(APoint);
    if (!fViewData || !cell.isValid() || cell.data(RecordIndexRole).toInt() < 0 || IsEditing(cell)) return {};
    const int count = fViewData->CellButtonCount(cell.column());
    const QRect rect = visualRect(cell);
    const int left = rect.right() + 1 - count * CellButtonWidth;
    if (count <= 0 || APoint.x() < left) return {};
    return {cell, (APoint.x() - left) / CellButtonWidth};
}

bool TcxGridTableViewEx::IsEditing(const QModelIndex& AIndex) const {
    return state() == EditingState && currentIndex() == AIndex;
}

// The same slot arithmetic as for the expand button, one place further right: only the indicator
// can stand between the check box and the cell.
bool TcxGridTableViewEx::IsCheckBoxAt(const QPoint& APoint) const {
    if (!fSelectionCheckBoxes) return false;
    const QModelIndex index = indexAt(APoint).siblingAtColumn(0);
    if (!index.isValid() || index.data(RecordIndexRole).toInt() < 0) return false;
    const int right = visualRect(index).x() - (fIndicator ? IndicatorWidth : 0);
    return APoint.x() >= right - IndicatorWidth && APoint.x() < right;
}

// The hit areas are tried in turn: expand button, cell button, check box. A press taken by one of
// them does not reach the tree, so it starts none of the tree's own selecting, dragging or
// editing.
void TcxGridTableViewEx::mousePressEvent(QMouseEvent* AEvent) {
    const QPoint at = AEvent->position().toPoint();
    if (OnExpandButton && AEvent->button() == Qt::LeftButton && IsExpandButtonAt(at)) {
        const QModelIndex row = indexAt(at).siblingAtColumn(0);
        // The handler is told the state wanted, the opposite of the present one; the view does not
        // expand the row here itself.
        OnExpandButton(row, !isExpanded(row));
        AEvent->accept();
        return;
    }
    if (const auto [cell, button] = CellButtonAt(at); AEvent->button() == Qt::LeftButton && cell.isValid()) {
        // The cell becomes current before the click is passed on, so the handler finds the focus
        // on the row whose button was pressed.
        setCurrentIndex(cell);
        if (fViewData) fViewData->ClickCellButton(cell.column(), button);
        AEvent->accept();
        return;
    }
    if (AEvent->button() == Qt::LeftButton && IsCheckBoxAt(at) && selectionModel()) {
        // The row takes the focus; the other rows keep their selection.
        const QModelIndex row = indexAt(at).siblingAtColumn(0);
        selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        selectionModel()->select(row, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        AEvent->accept();
        return;
    }
    QTreeView::mousePressEvent(AEvent);
}

void TcxGridTableViewEx::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    // A double click on a check box is the two clicks its presses made, nothing more.
    if (IsCheckBoxAt(AEvent->position().toPoint())) {
        AEvent->accept();
        return;
    }
    // A double click on an expand button is two clicks on it, nothing more; a record row never
    // expands by a double click.
    if (IsExpandButtonAt(AEvent->position().toPoint())) {
        // Qt delivers the second press of a quick pair as a double click, not as a press, so it is
        // handed on as one; otherwise fast clicking would miss every other toggle.
        mousePressEvent(AEvent);
        return;
    }
    const bool expands = expandsOnDoubleClick();
    const QModelIndex row = indexAt(AEvent->position().toPoint());
    // Switched off just for the base call and restored after it, so group rows keep expanding on a
    // double click while record rows get the rest of the base handling.
    if (row.isValid() && row.data(RecordIndexRole).toInt() >= 0) setExpandsOnDoubleClick(false);
    QTreeView::mouseDoubleClickEvent(AEvent);
    setExpandsOnDoubleClick(expands);
}

void TcxGridTableViewEx::focusInEvent(QFocusEvent* AEvent) {
    if (OnFocusIn) OnFocusIn();
    QTreeView::focusInEvent(AEvent);
}

void TcxGridTableViewEx::drawBranches(QPainter* APainter, const QRect& ARect, const QModelIndex& AIndex) const {
    const int32_t record = AIndex.data(RecordIndexRole).isValid() ? AIndex.data(RecordIndexRole).toInt() : -1;
    if (record < 0) {
        QTreeView::drawBranches(APainter, ARect, AIndex);
        return;
    }
    if (fHasDetails && model()->hasChildren(AIndex)) {
        QStyleOption button;
        button.initFrom(this);
        const int slot = 1 + (fIndicator ? 1 : 0) + (fSelectionCheckBoxes ? 1 : 0);
        // Slots count from the right edge, so the expand button is in slot 3 when both the check
        // box and the indicator are shown, and in slot 1 when neither is. The +1 is there because
        // QRect::right() is the last pixel inside the rectangle.
        button.rect = QRect(ARect.right() - slot * IndicatorWidth + 1, ARect.top(), IndicatorWidth, ARect.height());
        button.state = QStyle::State_Item | QStyle::State_Children |
                       (isExpanded(AIndex) ? QStyle::State_Open : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &button, APainter, this);
    }
    if (fSelectionCheckBoxes) {
        QStyleOptionButton box;
        box.initFrom(this);
        const int slot = 1 + (fIndicator ? 1 : 0);
        box.rect = QRect(ARect.right() - slot * IndicatorWidth + 1, ARect.top(), IndicatorWidth, ARect.height());
        // The box keeps the style's own size and is centred in its slot. Its state comes straight
        // from the selection model, so checked and selected are the same thing.
        box.rect = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                       style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this).size(),
                                       box.rect);
        box.state |= selectionModel() && selectionModel()->isSelected(AIndex) ? QStyle::State_On : QStyle::State_Off;
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, APainter, this);
    }
    if (!fIndicator) return;
    // The indicator takes the last slot of the branch area, beside the row.
    const QRect cell(ARect.right() - IndicatorWidth + 1, ARect.top(), IndicatorWidth, ARect.height());
    if (fViewData) fViewData->DrawIndicatorCell(APainter, cell, record);
}

void TcxGridTableViewEx::SetPersistentMultiSelect(bool AValue) {
    fPersistentMultiSelect = AValue;
    setSelectionMode(AValue ? MultiSelection : ExtendedSelection);
}

// The tree also calls this itself when the current row changes, so the flag holds back those
// scrolls as well as explicit ones.
void TcxGridTableViewEx::scrollTo(const QModelIndex& AIndex, ScrollHint AHint) {
    if (fDontScrollToRows) return;
    QTreeView::scrollTo(AIndex, AHint);
}

void TcxGridTableViewEx::keyPressEvent(QKeyEvent* AEvent) {
    // The handler sees each key first; returning true keeps it from both the view and the tree.
    if (OnKeyDown && OnKeyDown(AEvent)) {
        AEvent->accept();
        return;
    }
    // Space toggles the current row as a whole and leaves the other rows' selection alone.
    if (fPersistentMultiSelect && AEvent->key() == Qt::Key_Space && selectionModel() && currentIndex().isValid()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        AEvent->accept();
        return;
    }
    // Record rows expand only through their buttons and the view's own keys.
    const bool expandable = itemsExpandable();
    if (currentIndex().data(RecordIndexRole).toInt() >= 0) setItemsExpandable(false);
    QTreeView::keyPressEvent(AEvent);
    setItemsExpandable(expandable);
}

QItemSelectionModel::SelectionFlags TcxGridTableViewEx::selectionCommand(const QModelIndex& AIndex,
                                                                         const QEvent* AEvent) const {
    // With check boxes, moving by keyboard changes the focus but not the checked rows: Down from
    // row 3 to row 4 leaves the selection as it was, while Shift+Down still extends it. Mouse
    // events keep the tree's usual rules.
    if (fSelectionCheckBoxes && AEvent && AEvent->type() == QEvent::KeyPress &&
        !static_cast<const QKeyEvent*>(AEvent)->modifiers().testFlag(Qt::ShiftModifier))
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(AIndex, AEvent);
}

// Paints in layers, each over the last: the tree's row, the cell buttons, the grid lines, then the
// focus frame. Changing the order would let cell contents cover the lines or the frame.
void TcxGridTableViewEx::drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                 const QModelIndex& AIndex) const {
    QTreeView::drawRow(APainter, AOption, AIndex);
    // The buttons of the cells not being edited.
    if (fViewData && AIndex.data(RecordIndexRole).toInt() >= 0)
        for (int c = 0; c < header()->count(); ++c) {
            const int count = isColumnHidden(c) ? 0 : fViewData->CellButtonCount(c);
            const QModelIndex cell = AIndex.siblingAtColumn(c);
            if (count <= 0 || IsEditing(cell)) continue;
            const QRect rect = visualRect(cell);
            // Buttons are placed from the cell's right edge with the same arithmetic CellButtonAt
            // uses for hits, so a change of layout has to be made in both.
            for (int b = 0; b < count; ++b)
                fViewData->DrawCellButton(APainter,
                                          QRect(rect.right() + 1 - (count - b) * CellButtonWidth, rect.top(),
                                                CellButtonWidth, rect.height()),
                                          c, b);
        }
    if (fGridLines) {
        // One line below the row and one per visible column; up to 31 columns fit without a heap
        // allocation.
        QVarLengthArray<QLine, 32> lines;
        lines.append(QLine(AOption.rect.bottomLeft(), AOption.rect.bottomRight()));
        for (int c = 0; c < header()->count(); ++c) {
            if (isColumnHidden(c)) continue;
            const int x = columnViewportPosition(c) + columnWidth(c) - 1;
            lines.append(QLine(x, AOption.rect.top(), x, AOption.rect.bottom()));
        }
        const QColor color = palette().color(QPalette::Midlight);
        // The shortcut holds only while one unit is one device pixel. Under scaling, rotation or
        // antialiasing the lines are stroked with a pen instead.
        if (APainter->deviceTransform().type() <= QTransform::TxTranslate &&
            !APainter->testRenderHint(QPainter::Antialiasing)) {
            // On whole device pixels a one-pixel line covers the pixels a one-pixel wide
            // rectangle over it does; filling those is cheaper than stroking.
            for (const QLine& line : lines)
                APainter->fillRect(QRect(line.p1(), line.p2()), color);
        } else {
            APainter->save();
            APainter->setPen(color);
            APainter->drawLines(lines.constData(), int(lines.size()));
            APainter->restore();
        }
    }
    // Among selected rows of persistent multi-select the focused row keeps its frame.
    if (!fPersistentMultiSelect || fCellSelect || !currentIndex().isValid() || AIndex.row() != currentIndex().row() ||
        AIndex.parent() != currentIndex().parent())
        return;
    // Reached only for the current row, matched by row and parent so that the current column does
    // not matter.
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // Ends one pixel short at the right and bottom, which leaves the grid line under the row
    // visible.
    frame.rect = AOption.rect.adjusted(0, 0, -1, -1);
    frame.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, APainter, this);
}

// ----- TSmartGridViewUpdateLock -----

TSmartGridViewUpdateLock::TSmartGridViewUpdateLock(TcxGridTableViewEx* AGridView) {
    // Takes the lock only when nobody holds it. An inner lock on a view already locked stays
    // empty, so its Unlock does nothing and painting resumes when the outer holder lets go.
    if (!AGridView || AGridView->IsUpdateLocked()) return;
    AGridView->BeginUpdate();
    fUpdateLocked = true;
    fGridView = AGridView;
}

// Clearing both fields makes a repeated call harmless: EndUpdate is called at most once for each
// lock taken.
void TSmartGridViewUpdateLock::Unlock() {
    if (fUpdateLocked && fGridView) fGridView->EndUpdate();
    fUpdateLocked = false;
    fGridView = nullptr;
}
