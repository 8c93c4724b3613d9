// The one way, and what looks like the idioms but is not one: a class that owns what it frees, a
// catch that tells of the error or converts it, the idioms in comments and texts.
#include "Scopes.h"

namespace {

// Owns the descriptor it closes.
class TFile {
public:
    explicit TFile(int fd) : fFd(fd) {}
    ~TFile() { ::close(fFd); }

private:
    int fFd;
};

} // namespace

void TView::Load() {
    const TCounterScope loading(fDepth);
    const TValueScope state(fState, TState::Loading);
    BeginUpdate();
    const TScopeGuard end([this] { EndUpdate(); });
    const TWaitCursor wait;
    Read(R"(catch (...) { Undo(); throw; })");
}

void TView::Save() {
    TScopeGuard rollback([this] { Rollback(); });
    Write();
    rollback.Dismiss();
    try {
        Write();
    } catch (...) {
        Log("the write failed"); // catch (...) { Undo(); throw; }
        throw;
    }
    try {
        Write();
    } catch (...) {
        throw EConvertError(u'?');
    }
}

void TView::SetScreenCursor(Qt::CursorShape shape) {
    // setOverrideCursor(Qt::WaitCursor) is TWaitCursor's; a script's screen cursor is no wait.
    QGuiApplication::setOverrideCursor(shape);
}
