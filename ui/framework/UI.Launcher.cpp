/*
 * Checks a link's scheme and target, then hands it to one process-wide handler or, while that is
 * empty, to the desktop.
 */
#include "ui/framework/UI.Launcher.h"

#include <QDesktopServices>

namespace UILauncher {

namespace {

THandler& Handler() {
    static THandler handler;
    return handler;
}

} // namespace

bool IsOpenableUrl(const QUrl& AUrl) {
    if (!AUrl.isValid()) return false;
    const QString scheme = AUrl.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !AUrl.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !AUrl.host().isEmpty();
}

bool OpenUrl(const QString& AText) {
    // StrictMode makes malformed text an invalid URL instead of letting Qt repair it, so the check
    // below refuses it.
    const QUrl url(AText.trimmed(), QUrl::StrictMode);
    if (!IsOpenableUrl(url)) return false;
    if (const THandler& handler = Handler()) return handler(url);
    return QDesktopServices::openUrl(url);
}

THandler SetHandler(THandler AHandler) {
    THandler previous = std::move(Handler());
    Handler() = std::move(AHandler);
    return previous;
}

} // namespace UILauncher
