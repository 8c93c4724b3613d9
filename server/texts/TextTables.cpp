// Writes the texts that the system's own text tables (the foundation's, the client's, the desktop
// UI's and the shell's) ask the start app's localization for, one a line in the order asked, each
// once: the set-up ships them as the en-US translations, so that a developer's session reports
// only the texts of the user's own apps as missing. The list comes from the tables' own Init, so
// it cannot drift from them.
//   quorvane.texttables <output file>
// A line is the text as it stands with ";" written as "\;", so that the set-up's CMake script
// reads the lines as one list.
#include "Client/model/Client.Resources.h"
#include "Common/Common.Resources.h"
#include "desktop/shell/Calvenor.Resources.h"
#include "desktop/ui/framework/UI.Resources.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cstdio>

namespace {

// The longest text that the localization table's text id holds.
constexpr qsizetype MaxTextIdLength = 255;

// CMake's list escape: the set-up's script reads the lines as one list.
QString Escaped(QString AText) {
    return AText.replace(u';', QStringLiteral("\\;"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane.texttables <output file>\n");
        return 2;
    }
    QStringList texts;
    QSet<QString> seen;
    QStringList refused;
    const auto record = [&](const QString& AText) {
        // A last backslash would join the text to the next one in the list.
        if (AText.isEmpty() || AText.contains(u'\n') || AText.contains(u'\r') || AText.endsWith(u'\\') ||
            AText.size() > MaxTextIdLength)
            refused << AText;
        else if (!seen.contains(AText)) {
            seen.insert(AText);
            texts << AText;
        }
        return AText;
    };
    CommonResources::Init(record);
    ClientResources::Init(record);
    UIResources::Init(record);
    CalvenorResources::Init(record);
    if (!refused.isEmpty()) {
        // A text id is one line of at most the table's length: such a text could never be found.
        for (const QString& text : refused)
            std::fprintf(stderr, "quorvane.texttables: the text \"%s\" is empty, holds a line break, ends in a "
                                 "backslash or is longer than %d characters\n",
                         qPrintable(text), int(MaxTextIdLength));
        return 1;
    }
    QByteArray lines;
    for (const QString& text : texts)
        lines += Escaped(text).toUtf8() + '\n';
    QFile file(QString::fromLocal8Bit(argv[1]));
    // Written only when it changes, so that the set-up's rows are not made anew on every build.
    if (file.open(QIODevice::ReadOnly) && file.readAll() == lines) return 0;
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines) != lines.size()) {
        std::fprintf(stderr, "quorvane.texttables: cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
