// Hand-written guards: a local struct, a source's class that only restores, and catch blocks that
// only undo and rethrow.
#include "Guards.h"

namespace {

class TLoading {
public:
    explicit TLoading(int& depth) : fDepth(depth) { ++fDepth; }
    ~TLoading() { --fDepth; }

private:
    int& fDepth;
};

} // namespace

void TView::Load() {
    const TLoading loading(fDepth);
    BeginUpdate();
    struct TEnd {
        TView* View;
        ~TEnd() { View->EndUpdate(); }
    } end{this};
    Read();
}

void TView::Save() {
    fSaving = true;
    try {
        Write();
    } catch (...) {
        fSaving = false;
        Rollback();
        throw;
    }
    fSaving = false;
}

void TView::Wait() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Read();
    QApplication::restoreOverrideCursor();
}
