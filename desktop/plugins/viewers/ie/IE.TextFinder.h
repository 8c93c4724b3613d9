// The text search of the web page viewer: the engine's own find in the page (findText), which
// marks every match and selects the current one, forwards or backwards, wrapping at the ends, in
// HTML pages and in the PDFs the engine shows. Matching the case is the engine's; a whole-word
// search steps over the matches that are part of a longer word, judged on the page's text (a PDF
// has none to judge by, so there every match counts). Each search waits for the engine's answer
// on the GUI thread, processing events; a page just shown answers nothing for a moment, so a text
// the page holds is asked for again for up to five seconds. GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.TextFinder.h"

#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <optional>
#include <vector>

class TWebTextFinder final : public TViewerTextFinder {
public:
    explicit TWebTextFinder(QWebEnginePage* APage);
    bool FindNext(const QString& AText) override { return Find(AText, false); }
    bool FindPrev(const QString& AText) override { return Find(AText, true); }
    // Forgets the search and takes the marks off the page.
    void FindClose() override;
    // The page searched; setting it ends the search.
    void SetPage(QWebEnginePage* APage);

private:
    struct TStep {
        int Matches = 0;
        // 1-based; 0 without a match.
        int Active = 0;
    };
    bool Find(const QString& AText, bool ABackward);
    std::optional<TStep> Step(const QString& AText, QWebEnginePage::FindFlags AFlags);
    QVariant Evaluate(const QString& AScript);
    // Whether the page's text holds the text, or the page has no text to tell by (a PDF).
    bool MayHold(const QString& AText);
    // For each match of the text in the page's text, in order: whether it is a whole word.
    std::optional<std::vector<bool>> WholeWords(const QString& AText);

    QPointer<QWebEnginePage> fPage;
};
