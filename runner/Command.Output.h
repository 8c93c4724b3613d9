// What the console runner writes: the checks of its "in" and "out" files with their texts, the
// result and ".error" files, and the error text of a failed run with its module paths below the
// cache root.
#pragma once

#include <QList>
#include <QString>

struct TRunnerFrame {
    QString Script;
    int Line = 0;
    int Column = 0;
    QString Function;
};

// The path below the cache root when the module lies there (also for a "file:" URL), else the
// path as it is.
QString CorrectModulePath(const QString& APath, const QString& ACacheRoot);

// The message on one line ("Uncaught" once), then "\r\n\t>" and the script with "(line:column)"
// unless either is -1, a syntax error's source line after "\r\n\t", then each frame as
// "\r\n\t>script(line:column): function" (no ": " for a frame outside a named function). A first
// frame at the script's line is the place already shown and is left out, and so are frames of the
// engine's own modules and of the client's generated scripts ("__launch.js").
QString FormatErrorMessage(const QString& AMessage, const QString& AScript, int ALine, int AColumn,
                           const QString& ASourceLine, const QList<TRunnerFrame>& AFrames,
                           const QString& ACacheRoot);

// The failure text of the "in" file, empty when it is usable: an absolute path of a file that
// holds valid JSON in UTF-8.
QString CheckInFile(const QString& APath);
// The failure text of a relative "out" path, empty for an absolute one.
QString CheckOutFile(const QString& APath);

// "out" with its extension changed to ".error".
QString ErrorFilePath(const QString& AOut);
// Writes the text in UTF-8 with a byte-order mark; false when the file cannot be written.
bool WriteTextWithBom(const QString& APath, const QString& AText);
