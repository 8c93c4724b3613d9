// The text search of the web page viewer.
#include "desktop/plugins/viewers/ie/IE.TextFinder.h"

#include "desktop/plugins/viewers/common/Viewers.WebPanel.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEngineFindTextResult>

#include <memory>

namespace {

// How long one answer of the engine is waited for.
constexpr int SAnswerTime = 5000;
// A page just shown finds nothing for a moment: a text it holds is asked for again, this often,
// this many milliseconds apart.
constexpr int SRetries = 50;
constexpr int SRetryPause = 100;

void Pause(int AMilliseconds) {
    QEventLoop loop;
    QTimer::singleShot(AMilliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Runs the request and processes events until it answers (or the time is up); the answer may
// come after the wait and then goes nowhere.
template <typename T, typename TRequest> std::optional<T> Wait(TRequest ARequest) {
    auto answer = std::make_shared<std::optional<T>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    ARequest([answer, waiting](const T& AValue) {
        *answer = AValue;
        if (waiting) waiting->quit();
    });
    if (!answer->has_value()) {
        QTimer::singleShot(SAnswerTime, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return *answer;
}

} // namespace

TWebTextFinder::TWebTextFinder(QWebEnginePage* APage) : fPage(APage) {}

void TWebTextFinder::SetPage(QWebEnginePage* APage) {
    FindClose();
    fPage = APage;
}

void TWebTextFinder::FindClose() {
    fTextToFind.clear();
    if (fPage) fPage->findText(QString());
}

std::optional<TWebTextFinder::TStep> TWebTextFinder::Step(const QString& AText, QWebEnginePage::FindFlags AFlags) {
    const QPointer<QWebEnginePage> page = fPage;
    const std::optional<QWebEngineFindTextResult> result =
        Wait<QWebEngineFindTextResult>([&](const std::function<void(const QWebEngineFindTextResult&)>& AAnswer) {
            if (page) page->findText(AText, AFlags, AAnswer);
        });
    if (!result) return std::nullopt;
    return TStep{result->numberOfMatches(), result->activeMatch()};
}

QVariant TWebTextFinder::Evaluate(const QString& AScript) {
    const QPointer<QWebEnginePage> page = fPage;
    const std::optional<QVariant> value = Wait<QVariant>([&](const std::function<void(const QVariant&)>& AAnswer) {
        if (page) page->runJavaScript(AScript, AAnswer);
    });
    return value.value_or(QVariant());
}

bool TWebTextFinder::MayHold(const QString& AText) {
    const QString script = QStringLiteral("(function (t, cs) {"
                                          " const s = document.body ? document.body.innerText : '';"
                                          " return !s.trim() || (cs ? s : s.toLowerCase()).includes(cs ? t : t.toLowerCase());"
                                          " })(%1, %2)")
                               .arg(ScriptString(AText), fMatchCase ? QStringLiteral("true") : QStringLiteral("false"));
    return Evaluate(script).toBool();
}

std::optional<std::vector<bool>> TWebTextFinder::WholeWords(const QString& AText) {
    // The matches as the engine counts them: one after the other, none inside another.
    const QString script =
        QStringLiteral(
            "(function (t, cs) {"
            " const s = document.body ? document.body.innerText : '';"
            " const a = cs ? s : s.toLowerCase(), n = cs ? t : t.toLowerCase();"
            " const w = /[\\p{L}\\p{N}_]/u, r = [];"
            " for (let i = a.indexOf(n); n && i >= 0; i = a.indexOf(n, i + n.length))"
            "  r.push(!w.test(a.charAt(i - 1) || ' ') && !w.test(a.charAt(i + n.length) || ' '));"
            " return r; })(%1, %2)")
            .arg(ScriptString(AText), fMatchCase ? QStringLiteral("true") : QStringLiteral("false"));
    const QVariant value = Evaluate(script);
    if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
    std::vector<bool> whole;
    for (const QVariant& match : value.toList()) whole.push_back(match.toBool());
    return whole;
}

bool TWebTextFinder::Find(const QString& AText, bool ABackward) {
    if (AText.isEmpty() || !fPage) return false;
    fTextToFind = AText;
    QWebEnginePage::FindFlags flags;
    if (fMatchCase) flags |= QWebEnginePage::FindCaseSensitively;
    if (ABackward) flags |= QWebEnginePage::FindBackward;
    std::optional<TStep> step = Step(AText, flags);
    for (int retry = 0; retry < SRetries && step && step->Matches == 0 && fPage && MayHold(AText); ++retry) {
        // A search begun too early finds nothing however often it goes on: a new one is begun.
        fPage->findText(QString());
        Pause(SRetryPause);
        step = Step(AText, flags);
    }
    if (!step || step->Matches == 0 || step->Active == 0) return false;
    if (!fWholeWord) return true;
    const std::optional<std::vector<bool>> whole = WholeWords(AText);
    // Without the page's text (a PDF), or when it counts otherwise, every match counts.
    if (!whole || int(whole->size()) != step->Matches) return true;
    for (int tried = 0; tried < step->Matches; ++tried) {
        if ((*whole)[size_t(step->Active - 1)]) return true;
        step = Step(AText, flags);
        if (!step || step->Active < 1 || step->Active > int(whole->size())) return false;
    }
    // No whole word among the matches: none stays marked.
    if (fPage) fPage->findText(QString());
    return false;
}
