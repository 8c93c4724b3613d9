// Script paths and operating-system services, both static-only: `__path` (io.path) with the path
// functions, the temporary names and the user's folders, and `OS` (the global os) with opening and
// printing files through xdg-open and lp, desktop entries as shortcuts, the last error and the
// printers of the session's UI object. Main thread, except execAsync.
#pragma once

#include "v8.wrappers.classes.h"

#include <QString>
#include <QStringList>

class TPathJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TPathJS)
public:
    static QString dir(const QString& path);
    static QString fileName(const QString& path, bool noext);
    static QString root(const QString& path);
    static QString ext(const QString& path);
    static QString changeext(const QString& path, const QString& ext);
    // A rooted path is kept, any other is taken from the running script's folder; then made full.
    static QString resolve(Tv8Context* context, const QString& path);
    static QString join(const QStringList& parts);
    // The files directly in the folder (all of them for "" and "*"), as full paths.
    static QStringList readdir(const QString& path, const QString& searchPattern);
    static bool isAbsolute(const QString& path);
    static bool isRelative(const QString& path);
    // False for a missing path.
    static bool isFile(const QString& path);
    static bool isDir(const QString& path);
    // ReadOnly (0) takes away or gives back the write bits; the other attributes are kept in the
    // extended attribute "user.quorvane.attributes".
    static void chmod(const QString& path, const QList<int32_t>& attrs);
    // The attribute numbers a path has, as chmod sets them.
    static QList<int32_t> attributes(const QString& path);
    static QString getTmpFile(const QString& ext);
};

class TOSJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TOSJS)
public:
    // xdg-open with the program and the arguments: 42 when it succeeded, 2 when it did not.
    static int32_t exec(const QString& program, const QStringList& args);
    // lp with the arguments and the file; true when it accepted the request.
    static bool print(const QString& file_path, const QStringList& args);
    // name + ".desktop" in the folder (the desktop for none), starting path with args.
    static bool createShortcut(const QString& location, const QString& name, const QString& path,
                               const QString& args);
    static QString errorMessage(int32_t code);
};

// Publishes `__path` and `OS`.
void RegisterPathJS(Tv8Engine& engine);
