// The page designer's registries of code it keeps but does not parse.
#include "desktop/ui/ide/UI.js.ide.designer.registries.h"

QString TControlEvent::func() const {
    // Blanks and control characters go at both ends.
    qsizetype first = 0;
    qsizetype last = code.size();
    while (first < last && code.at(first).unicode() <= u' ')
        ++first;
    while (last > first && code.at(last - 1).unicode() <= u' ')
        --last;
    const QStringView trimmed = QStringView(code).mid(first, last - first);
    static const QString prefix = QStringLiteral("this.");
    return trimmed.startsWith(prefix) ? trimmed.mid(prefix.size()).toString() : QString();
}
