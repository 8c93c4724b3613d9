// The package window's difference view: the line differences of the package's and the system's
// text side by side, the line colours as background markers, the two editors kept on matching
// lines, and the way from one difference to the next in the editors, the "Definition" grid and the
// content tree.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/documents/UI.Diff.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include <Qsci/qsciscintilla.h>

#include <QTableView>
#include <QTreeView>

namespace {

// The markers NewEditor defines, by colour.
constexpr int SMarkerAdded = 0;
constexpr int SMarkerModified = 1;
constexpr int SMarkerDeleted = 2;

// A line's text without its line break.
QString LineText(QsciScintilla* AEditor, int ALine) {
    // The editor returns the line with its line break, and the loop strips "\r\n" as well as a
    // single character. Texts that differ only in their line breaks therefore get equal hashes.
    QString text = AEditor->text(ALine);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// The hashes of the editor's lines; none for an empty text.
QList<uint32_t> Hashes(QsciScintilla* AEditor) {
    QList<uint32_t> hashes;
    // An empty editor still reports one line, so without this test it would yield one hash and
    // look like a text with a blank line. Otherwise a position in the list is also the line number
    // in the editor.
    if (AEditor->text().isEmpty()) return hashes;
    for (int line = 0; line < AEditor->lines(); ++line)
        hashes.append(TDiff::HashLine(LineText(AEditor, line), false, false));
    return hashes;
}

int VisibleRows(QsciScintilla* AEditor) {
    return int(AEditor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
}

// The top row, or the caret's row when the caret lies below it within the visible rows.
int CurrentLine(QsciScintilla* AEditor) {
    const int top = AEditor->firstVisibleLine();
    int line = 0, index = 0;
    AEditor->getCursorPosition(&line, &index);
    return top < line && line <= top + VisibleRows(AEditor) ? line : top;
}

// A line to anchor the scrolling on: a hash, and more than blanks, braces, brackets and separators.
bool Usable(QsciScintilla* AEditor, const QList<uint32_t>& AHashes, int ALine) {
    if (AHashes[ALine] == 0) return false;
    // A line such as "  });" is trimmed to nothing and rejected, since it repeats all over a
    // script and would anchor the scrolling at a random place. "} else {" keeps its word and is
    // accepted. ALine must be a valid index of AHashes.
    static const QString trimmed = QStringLiteral("\t {}(),;/\\");
    const QString text = LineText(AEditor, ALine);
    qsizetype first = 0, last = text.size();
    while (first < last && trimmed.contains(text[first]))
        ++first;
    while (last > first && trimmed.contains(text[last - 1]))
        --last;
    return last > first;
}

// Selects the line from its first non-blank character to its end, in view, and focuses the editor.
void SelectLine(QsciScintilla* AEditor, int ALine) {
    const QString text = LineText(AEditor, ALine);
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace())
        ++first;
    // The caret goes to the line and the line is brought into view before the selection is set, as
    // moving the caret would drop a selection. On a blank line the selection is empty.
    AEditor->setCursorPosition(ALine, 0);
    MakeRowVisibleEx(AEditor, ALine);
    AEditor->setSelection(ALine, int(first), ALine, int(text.size()));
    AEditor->setFocus();
}

} // namespace

// Recomputes the differences for one pair of editors and replaces what the previous pair left in
// fDiff and in the two hash lists. ScrollNext and ScrollFollow work on these, so they match the
// editors only after this has run for the pair on show.
void TPackageManager::FillScriptDiffs(QsciScintilla* ANew, QsciScintilla* AOld) {
    if (!ANew || !AOld) return;
    fDiff->Clear();
    fSourceHashListNew = Hashes(ANew);
    fSourceHashListOld = Hashes(AOld);
    ANew->markerDeleteAll();
    AOld->markerDeleteAll();
    // The old text goes first. That fixes the meaning of the indices below: oldIndex1 is a line of
    // the old editor, oldIndex2 a line of the new one. With either text empty no comparison is
    // run.
    if (!fSourceHashListNew.isEmpty() && !fSourceHashListOld.isEmpty())
        fDiff->Execute(fSourceHashListOld, fSourceHashListNew);
    const TDiffStats stats = fDiff->DiffStats();
    const bool differs = fDiff->Count() > 0 && (stats.adds > 0 || stats.deletes > 0 || stats.modifies > 0);
    // Climbs from the editor to the nearest enclosing tab sheet and sets or clears its warning, so
    // a tab that no longer differs loses its mark.
    for (QWidget* page = ANew->parentWidget(); page; page = page->parentWidget())
        if (auto* sheet = qobject_cast<TTabSheetEx*>(page)) {
            SetTabWarning(sheet, differs);
            break;
        }
    // The colours as line markers: the new editor's added and changed lines, the old editor's
    // deleted and changed ones.
    for (const TCompareRec& rec : fDiff->CompareList()) {
        switch (rec.Kind) {
        case ckAdd:
            if (rec.oldIndex2 >= 0) ANew->markerAdd(rec.oldIndex2, SMarkerAdded);
            break;
        case ckModify:
            if (rec.oldIndex2 >= 0) ANew->markerAdd(rec.oldIndex2, SMarkerModified);
            if (rec.oldIndex1 >= 0) AOld->markerAdd(rec.oldIndex1, SMarkerModified);
            break;
        case ckDelete:
            if (rec.oldIndex1 >= 0) AOld->markerAdd(rec.oldIndex1, SMarkerDeleted);
            break;
        default:
            break;
        }
    }
    ANew->viewport()->update();
    AOld->viewport()->update();
}

// Reads the markers back as a bit mask, where marker n is bit n: a line with only the modified
// marker gives 2. Modified is tested first and wins over the others. 0 means no colour, also for a
// null editor.
QRgb TPackageManager::LineColor(QsciScintilla* AEditor, int ALine) const {
    const unsigned markers = AEditor ? unsigned(AEditor->markersAtLine(ALine)) : 0;
    if (markers & (1U << SMarkerModified)) return SDiffModified;
    if (markers & (1U << SMarkerAdded)) return SDiffAdded;
    if (markers & (1U << SMarkerDeleted)) return SDiffDeleted;
    return 0;
}

// The package's editor comes first, the system's second. Both are null on a page without such a
// pair, for example the fields grid, so callers must test them.
std::pair<QsciScintilla*, QsciScintilla*> TPackageManager::ActivePair() const {
    QWidget* active = fEditors->ActivePage();
    if (active == Tab("tsScript")) return {Editor("ScriptEditor"), Editor("ScriptEditorOld")};
    if (active == Tab("tsLayout")) return {Editor("LayoutEditor"), Editor("LayoutEditorOld")};
    if (active == Tab("tsCode")) return {Editor("CodeEditor"), Editor("CodeEditorOld")};
    return {nullptr, nullptr};
}

void TPackageManager::Editors_CalcChanges() {
    const auto [fresh, old] = ActivePair();
    if (fresh && old) FillScriptDiffs(fresh, old);
}

// Brings the target to the place that matches the source. It starts at the source's current line
// and steps down or up until it meets a usable line that the target has too. If there is none, the
// target stays where it is.
void TPackageManager::ScrollEditors(QsciScintilla* ASource, QsciScintilla* ATarget, const QList<uint32_t>& ASourceHashes,
                                    const QList<uint32_t>& ATargetHashes, bool ADown) {
    const int top = ASource->firstVisibleLine();
    int b = CurrentLine(ASource);
    const int step = ADown ? 1 : -1;
    const int count = int(ASourceHashes.size());
    while (b >= 0 && b < count) {
        // Skips blank and punctuation-only lines. The bounds are tested after each step, because
        // Usable reads the hash list without a check.
        while (!Usable(ASource, ASourceHashes, b)) {
            b += step;
            if (b < 0 || b >= count) return;
        }
        const uint32_t hash = ASourceHashes[b];
        // The n-th line of that hash in the source stands against the n-th in the target.
        int occurrence = 0;
        // Repeated lines are paired by their count from the top. If line b is the third with its
        // hash, the third such line in the target is taken; if the target has only two, the search
        // moves on.
        for (int i = 0; i <= b; ++i)
            if (ASourceHashes[i] == hash) ++occurrence;
        int target = -1;
        for (int i = 0, seen = 0; i < int(ATargetHashes.size()); ++i)
            if (ATargetHashes[i] == hash && ++seen == occurrence) {
                target = i;
                break;
            }
        if (target >= 0) {
            ATarget->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET,
                                   ASource->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
            ATarget->setFirstVisibleLine(std::max(0, target + (top - b)));
            return;
        }
        b += step;
    }
}

void TPackageManager::ScrollFollow(QsciScintilla* ASource) {
    // Moving the other editor can trigger its own scroll notification and lead back here. The
    // flag, held for the duration of the call, stops the two editors from moving each other in
    // turns.
    if (fScrollingCode) return;
    const auto [fresh, old] = ActivePair();
    if (!fresh || !old || (ASource != fresh && ASource != old)) return;
    const TValueScope done(fScrollingCode, true);
    if (ASource == fresh)
        ScrollEditors(fresh, old, fSourceHashListNew, fSourceHashListOld, true);
    else
        ScrollEditors(old, fresh, fSourceHashListOld, fSourceHashListNew, true);
}

bool TPackageManager::NextField(bool AForward) {
    const int rows = fFieldsModel->rowCount();
    // Without a current row, the start lies just outside the grid, at -1 or at the row count, so
    // the first step lands on the first or last row.
    const int current = fFieldsView->currentIndex().isValid() ? fFieldsView->currentIndex().row() : (AForward ? -1 : rows);
    for (int row = current + (AForward ? 1 : -1); row >= 0 && row < rows; row += AForward ? 1 : -1)
        if (!fFieldsModel->Row(row).DiffMessage.isEmpty()) {
            fFieldsView->setCurrentIndex(fFieldsModel->index(row, TPackageFieldsModel::ColNew));
            return true;
        }
    return false;
}

// Moves from the current line to the next or previous block of differences in the pair. Returns
// false if the line has no entry in the comparison or only unchanged lines remain, and
// FocusDifference then goes on to the tree.
bool TPackageManager::ScrollNext(QsciScintilla* ANew, QsciScintilla* AOld, bool AForward) {
    ANew->setUpdatesEnabled(false);
    AOld->setUpdatesEnabled(false);
    // Painting is resumed on each way out, including the early returns, so neither editor can stay
    // frozen.
    const TScopeGuard resume([ANew, AOld] {
        ANew->setUpdatesEnabled(true);
        AOld->setUpdatesEnabled(true);
    });
    int newLine = -1, oldLine = -1;
    // Only one of the two lines is set, so the search below compares with the side that had the
    // focus last. A line number from one editor means nothing in the other.
    if (fLastFocusedEditor == AOld)
        oldLine = CurrentLine(AOld);
    else
        newLine = CurrentLine(ANew);
    const std::vector<TCompareRec>& list = fDiff->CompareList();
    const int last = int(list.size()) - 1;
    int i = 0;
    while (i <= last && !((oldLine >= 0 && list[size_t(i)].oldIndex1 == oldLine) ||
                          (newLine >= 0 && list[size_t(i)].oldIndex2 == newLine)))
        ++i;
    if (i > last) return false;
    const TChangeKind kind = list[size_t(i)].Kind;
    if (AForward) {
        // Leaves the current block first, then crosses the unchanged lines. With the kinds modify,
        // modify, none, none, add and a start at 0, i stops at 2 and then at 4, the added line. A
        // change of kind starts a new block even without unchanged lines between.
        while (i < last && list[size_t(i)].Kind == kind)
            ++i;
        if (list[size_t(i)].Kind == ckNone)
            while (i < last && list[size_t(i)].Kind == ckNone)
                ++i;
    } else {
        // Going backwards, the search lands on the last line of the previous block, not on its
        // first.
        while (i > 0 && list[size_t(i)].Kind == kind)
            --i;
        if (list[size_t(i)].Kind == ckNone)
            while (i > 0 && list[size_t(i)].Kind == ckNone)
                --i;
        ANew->selectAll(false);
        AOld->selectAll(false);
    }
    const TCompareRec& rec = list[size_t(i)];
    if (rec.Kind == ckNone) return false;
    // An added line exists only in the new text and a deleted one only in the old. A modified line
    // is selected in both, and since SelectLine takes the focus, the old editor has it in the end.
    if ((rec.Kind == ckAdd || rec.Kind == ckModify) && rec.oldIndex2 >= 0) SelectLine(ANew, rec.oldIndex2);
    if ((rec.Kind == ckDelete || rec.Kind == ckModify) && rec.oldIndex1 >= 0) SelectLine(AOld, rec.oldIndex1);
    return true;
}

bool TPackageManager::FocusNodeWithADifference(bool AForward) {
    const QModelIndex current = fTree->currentIndex();
    if (!current.isValid()) return false;
    // Every node in tree order.
    std::vector<QModelIndex> nodes;
    // Lists each parent before its children, which is the order in which the fully expanded tree
    // shows them. Collapsed branches are included, so differences in them are found as well.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
        for (int row = 0; row < fModel->rowCount(AParent); ++row) {
            const QModelIndex index = fModel->index(row, TPackageChangeModel::ColName, AParent);
            nodes.push_back(index);
            walk(index);
        }
    };
    walk(QModelIndex());
    // The list holds indices of the name column only. A current index in another column would not
    // be found without this step.
    const auto at = std::find(nodes.begin(), nodes.end(), current.siblingAtColumn(TPackageChangeModel::ColName));
    if (at == nodes.end()) return false;
    const auto differs = [this](const QModelIndex& AIndex) {
        const TPackageChangeInfo* entry = fModel->Entry(AIndex);
        // Class and app entries are passed over, so the search stops at the parts and files below
        // them.
        return entry && !entry->Kind.isEmpty() && entry->Type != ContentType::Class && entry->Type != ContentType::App;
    };
    QModelIndex found;
    if (AForward) {
        for (auto it = at + 1; it != nodes.end() && !found.isValid(); ++it)
            if (differs(*it)) found = *it;
    } else {
        // The decrement comes before the test, so the current node is left out and the first node
        // of the tree is still examined.
        for (auto it = at; it != nodes.begin() && !found.isValid();)
            if (differs(*--it)) found = *it;
    }
    if (!found.isValid()) return false;
    // Opens all ancestors so that the node found is visible when it becomes current.
    for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
        fTree->expand(up);
    fTree->setCurrentIndex(found);
    if (!AForward) {
        // The backward search goes on from the end of the entry's content.
        QWidget* active = fEditors->ActivePage();
        // The active page is read after the tree's selection has changed, as the new entry may
        // show another one. Placing the cursor at the end lets the next backward step start from
        // there.
        if (active == Tab("tsFields") && fFieldsModel->rowCount() > 0) {
            fFieldsView->setCurrentIndex(fFieldsModel->index(fFieldsModel->rowCount() - 1, TPackageFieldsModel::ColNew));
        } else if (const auto [fresh, old] = ActivePair(); fresh && old) {
            fresh->setCursorPosition(std::max(0, fresh->lines() - 1), 0);
            old->setCursorPosition(std::max(0, old->lines() - 1), 0);
        }
    }
    return true;
}

// Looks in the shown page first and turns to the tree only if nothing is left there. The result
// covers the page alone: it is false when the search went on to the tree, even if another entry
// was selected there.
bool TPackageManager::FocusDifference(bool AForward) {
    bool found = false;
    QWidget* active = fEditors->ActivePage();
    if (active == Tab("tsFields"))
        found = NextField(AForward);
    else if (const auto [fresh, old] = ActivePair(); fresh && old)
        found = ScrollNext(fresh, old, AForward);
    if (!found) FocusNodeWithADifference(AForward);
    return found;
}

bool TPackageManager::FocusNextDifference() {
    return FocusDifference(true);
}

bool TPackageManager::FocusPrevDifference() {
    return FocusDifference(false);
}
