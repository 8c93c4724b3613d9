// The PDF viewer of quorvane.viewer.pdf: PDF files shown by its page over pdf.js, with the text
// search of the page (TTextFinder). GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.PageViewer.h"
#include "desktop/plugins/viewers/common/Viewers.TextFinder.h"

#include <functional>

// The search of the viewer's page: a new text sends window.find, the same text again
// window.findNext() or window.findPrevious(); the page reports no result, so every search answers
// true.
class TTextFinder final : public TViewerTextFinder {
public:
    using TSend = std::function<void(const QString& AScript)>;
    explicit TTextFinder(TSend ASend);
    bool FindNext(const QString& AText) override { return Find(AText, QStringLiteral("window.findNext()")); }
    bool FindPrev(const QString& AText) override { return Find(AText, QStringLiteral("window.findPrevious()")); }
    void FindClose() override { fTextToFind.clear(); }
    // The page the finder talks to; setting it ends the search.
    void SetEdgeBrowser(TSend ASend);

private:
    bool Find(const QString& AText, const QString& ARepeat);
    TSend fSend;
};

class TPDFView final : public TPageFileViewer {
    Q_OBJECT
public:
    explicit TPDFView(QWidget* AParent);
    ~TPDFView() override;
    TRef<ITextFinder> TextFinder() noexcept override;

protected:
    void SourceChanging() override;

private:
    TRef<TTextFinder> fTextFinder;
};
