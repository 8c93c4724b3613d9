// Documents converted to PDF by the office suite run headless (soffice, started with an argument
// list and a profile folder of the converter's own, under a time limit) into a folder of the
// client cache, under a name made of the file's path, size and write time so that a second
// showing converts nothing. The child runs while the GUI thread goes on; a timer on that thread
// watches it, and a new conversion or the converter's end ends it. Used by the office viewer and
// by the web viewer for Word documents. GUI thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>

class QTemporaryDir;
class QTimer;

class TOfficeConverter {
public:
    using TDone = std::function<void(const QString& APdf, const QString& AFile)>;
    // AFolder: the cache folder's name below the client cache's "Viewers/" ("oo", "ie"). ADone
    // is told the PDF of each finished conversion, or an empty path when it failed or ran out of
    // time. With ANamedAfterDocument each PDF lies in a folder of its own under the document's
    // name (for a viewer that shows the PDF's file name), else beside the others.
    TOfficeConverter(const QString& AFolder, TDone ADone, bool ANamedAfterDocument = false);
    ~TOfficeConverter();
    TOfficeConverter(const TOfficeConverter&) = delete;
    TOfficeConverter& operator=(const TOfficeConverter&) = delete;

    // The suite's program on PATH; empty when it is not installed.
    static QString Program();
    // The URL the suite is given for a local file: every character above ASCII percent-encoded
    // from its UTF-8 bytes.
    static QString FileUrl(const QString& APath);
    // Where the file's PDF is kept; it exists once the file was converted.
    QString CachedPdf(const QString& AFile) const;

    // Starts the suite on the local file, ending a running conversion; false when it could not
    // be started.
    bool Start(const QString& AFile);
    // Ends a running conversion, the child and its group killed and reaped; nothing is told.
    void End();
    bool Running() const { return fChild > 0; }
    int Conversions() const { return fConversions; }

private:
    void Watch();

    const QString fFolder;
    const TDone fDone;
    const bool fNamedAfterDocument;
    std::unique_ptr<QTimer> fWatch;
    std::unique_ptr<QTemporaryDir> fProfile;
    // The running conversion: the child (0 for none), its output folder, the file it converts,
    // the PDF it ends as, and when it must have ended.
    pid_t fChild = 0;
    QString fOutputFolder;
    QString fConverting;
    QString fTarget;
    qint64 fDeadline = 0;
    int fConversions = 0;
};
