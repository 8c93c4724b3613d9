// Script paths and operating-system services, both static-only: `__path` (io.path) with the path
// functions, the temporary names and the user's folders, and `OS` (the global os) with opening and
// printing files through xdg-open and lp, desktop entries as shortcuts, the last error and the
// printers of the session's UI object. Main thread, except execAsync.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include <QFileDevice>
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
    // A time of the file in UTC; a file system without creation times gives the entry's change.
    static TDateTime fileTime(const QString& path, QFileDevice::FileTime which);
};

class TOSJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TOSJS)
public:
    // xdg-open with the program and the arguments: 42 when it succeeded, 2 when it did not.
    static int32_t exec(const QString& program, const QStringList& args);
    // The error the last failed start of the calling thread left (2 for a program not opened), 0
    // before any. The script's statements between the call and the question leave it alone.
    static int32_t lastError();
    // lp with the arguments and the file; true when it accepted the request.
    static bool print(const QString& file_path, const QStringList& args);
    // name + ".desktop" in the folder (the desktop for none), starting path with args.
    static bool createShortcut(const QString& location, const QString& name, const QString& path,
                               const QString& args);
    static QString errorMessage(int32_t code);
    // Queues the logout and the end of the program to the main thread and returns at once.
    static void halt(Tv8Context* context);
    // The printers of the session's UI object: "", [] and "" without one (the console runner).
    static QString selectPrinter(Tv8Context* context);
    static TVariant printers(Tv8Context* context);
    static QString defaultPrinter(Tv8Context* context);
    static void setDefaultPrinter(Tv8Context* context, const QString& printer);
};
