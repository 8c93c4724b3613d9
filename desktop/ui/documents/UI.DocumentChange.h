// What the views that change a document's files on the user's behalf share: the document's event
// dispatching off for a while, a change that checks the document out and back in (or gives it
// back when a step failed), backups of the local copies a batch changes in place, the check of a
// file name that comes from outside, and the choice of the user's certificate for a signature.
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;
class TCertificate;
class TDocumentFile;
class TDocumentFiles;
class TDataRecord;
class TEventDispatcher;
class TYRClient;

// The document's event dispatching is off while the object lives, then as it was (or on, with
// ASwitchOn).
class TDispatchingOff {
public:
    explicit TDispatchingOff(TDataRecord* ADocument, bool ASwitchOn = false);
    ~TDispatchingOff();
    TDispatchingOff(const TDispatchingOff&) = delete;
    TDispatchingOff& operator=(const TDispatchingOff&) = delete;

private:
    TEventDispatcher* fDispatcher;
    bool fEnabled;
};

// A change of a document on the user's behalf: notes whether it was being edited and checked out,
// checks it out when it is neither new (nor new and deleted) nor checked out; Commit checks it in
// and saves it only when it found neither. A change that ends without Commit (a step failed)
// cancels the edit and undoes the check-out under the same conditions, so the document is as it
// was.
class TDocumentChange {
public:
    explicit TDocumentChange(TDataRecord* ADocument);
    ~TDocumentChange();
    TDocumentChange(const TDocumentChange&) = delete;
    TDocumentChange& operator=(const TDocumentChange&) = delete;
    void Commit();

private:
    TDataRecord* fDocument;
    bool fWasEditing;
    bool fWasCheckedOut;
    bool fDone = false;
};

// A local copy as it was before a batch changed it in place, put back when the batch's changes are
// thrown away (undoing the check-out leaves local copies as they are).
struct TLocalBackup {
    QString Path, Copy;
    QDateTime Time;
    QFileDevice::Permissions Permissions;
};
void BackupLocalCopy(std::vector<TLocalBackup>& ABackups, TDocumentFile* AFile);
// Puts the copies back when asked, and drops them.
void EndLocalBackups(std::vector<TLocalBackup>& ABackups, bool ARestore);

// The list's folder entry of that name, made when there is none (AMade says so).
TDocumentFile* FolderEntry(TDocumentFiles* AFiles, const QString& AName, bool& AMade);
// The files directly in a local folder, hidden ones too; no subfolders.
QStringList LocalFolderFiles(const QString& APath);

// A name from the clipboard or a drop may not climb out of its folder: no empty, "." or ".."
// part, and no "\" (the server's separator of the other platform).
bool IsSafeFileName(const QString& AName);
// The name a dropped or pasted local item takes: its own file name when that is safe and the item
// exists; empty otherwise.
QString DroppedName(const QString& APath);

// The certificate to sign with: the user's only one, or the one chosen in the list ("Choose
// Certificate"); none when the list was cancelled, and none with the message "User has no
// certificates assigned! ..." when the user has none.
TCertificate* ChooseCertificate(QWidget* AParent, TYRClient* AClient);
