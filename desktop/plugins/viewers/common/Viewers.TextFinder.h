// What the viewers' text finders share: the reference count that frees the finder with its last
// reference, the two options, and the text of the current search.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <atomic>

class TViewerTextFinder : public virtual ITextFinder {
public:
    int32_t _AddRef() noexcept override { return fRefCount.fetch_add(1) + 1; }
    int32_t _Release() noexcept override {
        const int32_t left = fRefCount.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    bool MatchCase() override { return fMatchCase; }
    void SetMatchCase(bool AValue) override { fMatchCase = AValue; }
    bool WholeWord() override { return fWholeWord; }
    void SetWholeWord(bool AValue) override { fWholeWord = AValue; }
    QString FindText() override { return fTextToFind; }

protected:
    QString fTextToFind;
    bool fWholeWord = false;
    bool fMatchCase = false;

private:
    std::atomic<int32_t> fRefCount{0};
};
