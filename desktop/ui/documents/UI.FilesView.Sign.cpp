// The files view's batches and version commands: signing the selected files with a certificate
// of the user, converting them through the system's converters (the convert menus included),
// printing them through lp, the file's properties and reverting to an older version.
#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.DocumentChange.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "Common/Common.Printers.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Converter.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIManager.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>

#include <memory>

using UIResources::TUIText;

namespace {

// A null error, or one without a text, gives an empty string, so callers can pass on whatever the
// callback received.
QString ErrorText(TErrorData* AError) {
    return AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
}

// The line is never empty, even for an error without a text, because it holds at least the
// separator and the line break. KeepBatch relies on this: it takes an empty error string as the
// sign that no file failed.
QString ErrorLine(TDocumentFile* AFile, const QString& AText) {
    return AFile->GetName() + QStringLiteral(": ") + AText + u'\n';
}

// The end of a batch: whether its changes are kept, asking when some files failed.
bool KeepBatch(int32_t ADone, const QString& AErrors, TUIText AKeep) {
    // Without errors the changes are kept and the user is not asked.
    if (AErrors.isEmpty()) return true;
    // Nothing succeeded, so there is nothing to choose: the errors are shown and the batch is
    // thrown away.
    if (ADone == 0) {
        ShowMessage(AErrors, {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
        return false;
    }
    // The answer is the index of the button, and only 1, the revert button, drops the changes.
    // With three files of which one failed, the user sees that one error line and decides about
    // the other two.
    return ShowMessage(AErrors, {Text(AKeep), Text(TUIText::RevertChangesQuestion)}, IDI_ERROR, 0, QString()) != 1;
}

// Keeps or throws away what a batch changed on the document, leaving a check-out or an edit the
// batch found as it was.
void EndBatch(TDataRecord* ADocument, bool AKeep, bool AWasCheckedOut, bool AWasEditing) {
    // The two flags describe the document before the batch began. Each step below undoes only what
    // the batch itself started, so a document the user had already checked out stays checked out.
    if (!ADocument) return;
    if (AKeep) {
        // IsCheckedOutByMe is asked again here because a new document goes through a batch without
        // a check-out and then has nothing to check in.
        if (!AWasCheckedOut && ADocument->IsCheckedOutByMe()) ADocument->CheckIn(-1, -1, QString());
        if (!AWasEditing) ADocument->Save();
    } else {
        if (!AWasCheckedOut && ADocument->IsCheckedOutByMe()) ADocument->UndoCheckOut();
        // The edit is tested after the check-out has been undone, so Cancel runs only if the
        // document is still being edited at that point.
        if (!AWasEditing && ADocument->IsEditing()) ADocument->Cancel();
    }
}

} // namespace

namespace {

// A batch file's failure: handled here, its line added to the batch's errors, then answered.
TErrorCallback Failure(const QPointer<TFilesView>& AView, QString TFilesView::*AErrors, const TRef<TDocumentFile>& AFile,
                       const std::function<void()>& AAnswered) {
    // Everything is captured by value because the answer can come after the loop that started the
    // file has ended: the reference holds the file, and the guarded pointer tells whether the view
    // still exists.
    return [AView, AErrors, AFile, AAnswered](TErrorData* AError) {
        if (AError) AError->_handled = true;
        // The member pointer selects the signing or the converting error string. The line is added
        // before AAnswered runs, since the last answer ends the batch and reads that string.
        if (AView) (AView.data()->*AErrors) += ErrorLine(AFile.get(), ErrorText(AError));
        AAnswered();
    };
}

void ShowError(const Exception& AError) {
    ShowMessage(AError.Message(), {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Signing

void TFilesView::Sign() {
    if (fReadOnly || !fDocument || fDocument->IsCheckedOutNOTByMe()) return;
    std::vector<TDocumentFile*> files;
    // Files that are read-only, links or without a signer are left out silently; the batch runs
    // with the rest and is dropped if none remain.
    for (TDocumentFile* file : GetSelectedDocumentFileList(true, true, false, false))
        if (!file->ReadOnly() && !file->IsLink() && file->GetSigner()) files.push_back(file);
    if (files.empty()) return;
    fDocument->CheckRight(QStringLiteral("fw"), true);
    // The certificate is chosen before the check-out, so giving up here leaves the document
    // untouched.
    TCertificate* certificate = ChooseCertificate(this, fClient);
    if (!certificate) return;
    // Both states must be read before CheckOut below, because AfterSign uses them to decide what
    // the batch has to undo or finish.
    const bool wasCheckedOut = fDocument->IsCheckedOut(), wasEditing = fDocument->IsEditing();
    if (!fDocument->IsNew() && !fDocument->IsNewDeleted() && !fDocument->IsCheckedOut()) fDocument->CheckOut();
    // Without a check-out of one's own the batch stops here, before counters, backups or the
    // preview are touched. A new document needs none.
    if (!fDocument->IsNew() && !fDocument->IsCheckedOutByMe()) return;
    fSignedCount = 0;
    // The counter starts at the full number of files, not one by one in the loop. If the first of
    // three files answers while Sign is still running, it drops to 2, and AfterSign still waits
    // for the other two.
    fSigningCount = int32_t(files.size());
    fSigningErrors.clear();
    // The flag says whether the backups are put back: AfterSign passes !keep. False therefore lets
    // go of leftovers from an earlier batch without restoring them.
    EndBackups(fSigningBackups, false);
    // The previews stay off until the guard in AfterSign turns them on again, so every path from
    // here must end in AfterSign while the view exists.
    TFileView::EnablePreview(QStringLiteral("All"), false);
    fSigningWait.emplace();
    const QPointer<TFilesView> self(this);
    // The last answer ends the batch; a view that is gone has nothing to end.
    const auto answered = [self, wasCheckedOut, wasEditing] {
        if (self && --self->fSigningCount == 0) self->AfterSign(wasCheckedOut, wasEditing);
    };
    for (TDocumentFile* file : files) {
        // Checked on each round because the view may be destroyed while a file is being handled,
        // and the lines below use its members.
        if (!self) return;
        const TRef<TDocumentFile> keep(file);
        try {
            // The content has to be present before it is backed up, and the backup has to be made
            // before signing changes the file.
            file->Retrieve();
            Backup(fSigningBackups, file);
            setEnabled(false);
            file->Sign(
                certificate,
                [self, answered] {
                    // Counted before answered(), which for the last file runs AfterSign at once
                    // and reads this number.
                    if (self) ++self->fSignedCount;
                    answered();
                },
                Failure(self, &TFilesView::fSigningErrors, keep, answered));
        } catch (const Exception& e) {
            // A file that could not be handed over has answered with its failure.
            fSigningErrors += ErrorLine(file, e.Message());
            // A file that threw still counts as answered. Otherwise the counter would never reach
            // zero, and the view would stay disabled with its previews off.
            answered();
        }
    }
}

void TFilesView::AfterSign(bool AWasCheckedout, bool AWasEditing) {
    setEnabled(true);
    // The guard runs when the function is left, so the wait ends and the previews return after
    // Reload, and also if something below throws.
    const TScopeGuard restored([this] {
        fSigningWait.reset();
        TFileView::EnablePreview(QStringLiteral("All"), true);
    });
    const bool keep = KeepBatch(fSignedCount, fSigningErrors, TUIText::SignQuestion);
    // Thrown-away changes are put back in the files before EndBatch undoes the check-out or
    // cancels the edit.
    EndBackups(fSigningBackups, !keep);
    try {
        EndBatch(fDocument, keep, AWasCheckedout, AWasEditing);
    } catch (const Exception& e) {
        // A failed check-in or save is shown rather than passed on, so the list is still reloaded
        // to the document's actual state.
        ShowError(e);
    }
    Reload(false);
}

// ---------------------------------------------------------------------------------------------
// Converting

void TFilesView::ConvertTo(const QString& AFormat) {
    if (fReadOnly || !fDocument || fDocument->IsCheckedOutNOTByMe()) return;
    std::vector<TDocumentFile*> files;
    for (TDocumentFile* file : GetSelectedDocumentFileList(true, true, false, false))
        if (file->CanConvert(AFormat)) files.push_back(file);
    if (files.empty()) return;
    fDocument->CheckRight(QStringLiteral("fc"), true);
    // Read before CheckOut for the same reason as in Sign: the end of the batch must know what it
    // found.
    const bool wasEditing = fDocument->IsEditing(), wasCheckedOut = fDocument->IsCheckedOut();
    if (!fDocument->IsNew() && !fDocument->IsNewDeleted() && !fDocument->IsCheckedOut()) fDocument->CheckOut();
    setEnabled(false);
    const QPointer<TFilesView> self(this);
    EndBackups(fConvertingBackups, false);
    // The first callback takes over one converted file, the second ends the batch once every file
    // has answered.
    InternalConvertTo(
        files, AFormat,
        [self](TDocumentFile* ASource, const QString& AConverted, const QString& APath) {
            // Nothing is taken over if the view or its document has gone, or if no output file
            // exists at the path.
            if (!self || !self->fDocument || !self->fDocument->Files() || !QFileInfo::exists(APath)) return;
            // The temporary output is removed on every way out of the callback, after the document
            // has taken it. The check covers an output that is no longer at its path.
            const TScopeGuard removed([APath] {
                if (QFileInfo::exists(APath)) QFile::remove(APath);
            });
            // Only the extension changes: report.docx converted to pdf becomes report.pdf.
            const QString name = ASource->GetNameWithoutExtension() + u'.' + AConverted;
            // A file already bearing the result's name is replaced, not doubled. Its old content
            // is backed up first so that a rejected batch can bring it back.
            if (TDocumentFile* existing = self->fDocument->Files()->Find(name, true, true)) {
                existing->Retrieve();
                Backup(self->fConvertingBackups, existing);
                existing->ReplaceFile(APath);
                return;
            }
            // The result goes beside its source, where its name places it.
            TDocumentFiles* list = ASource->Parent() ? ASource->Parent()->Files() : self->fDocument->Files();
            // A source without a parent puts its result in the document's own list.
            list->Add(TDocumentFile::PathFileName(name), APath);
        },
        [self, wasCheckedOut, wasEditing] {
            if (!self) return;
            self->setEnabled(true);
            // The flags turn round here: AfterConvert is told what to do, not what was found. A
            // document that was not checked out gives ACheckIn true, which AfterConvert turns back
            // into false for EndBatch's AWasCheckedOut.
            self->AfterConvert(!wasCheckedOut, !wasEditing);
        });
}

void TFilesView::InternalConvertTo(const std::vector<TDocumentFile*>& AFilesToConvert, const QString& AFormat,
                                   const TOnConvert& AOnConvert, const TOnAfterConvert& AOnAfterConvert) {
    // An empty list returns without calling AOnAfterConvert, so a caller must not disable anything
    // in expectation of that call. ConvertTo returns earlier in this case.
    if (AFilesToConvert.empty()) return;
    fConvertedCount = 0;
    // Set in full before the loop, so that an early answer cannot end the batch.
    fConvertingCount = int32_t(AFilesToConvert.size());
    fConvertingErrors.clear();
    const QPointer<TFilesView> self(this);
    const auto answered = [self, AOnAfterConvert] {
        if (self && --self->fConvertingCount == 0 && AOnAfterConvert) AOnAfterConvert();
    };
    for (TDocumentFile* file : AFilesToConvert) {
        if (!self) return;
        const TRef<TDocumentFile> keep(file);
        try {
            file->Retrieve();
            // Each source gets a temporary file of its own, with the target format as its
            // extension.
            const QString output = Environment().TemporaryFile(u'.' + AFormat);
            file->Convert(
                AFormat, output,
                [self, keep, AFormat, output, AOnConvert, answered] {
                    if (self) {
                        // The result is handed over before answered(), because the last answer may
                        // end the batch and decide about the backups made during this call.
                        if (AOnConvert) AOnConvert(keep.get(), AFormat, output);
                        ++self->fConvertedCount;
                    }
                    answered();
                },
                Failure(self, &TFilesView::fConvertingErrors, keep, answered));
        } catch (const Exception& e) {
            fConvertingErrors += ErrorLine(file, e.Message());
            // Stands for the answer that the failed file will not give, so that the counter can
            // still reach zero.
            answered();
        }
    }
}

void TFilesView::AfterConvert(bool ACheckIn, bool ASave) {
    const bool keep = KeepBatch(fConvertedCount, fConvertingErrors, TUIText::ConvertQuestion);
    EndBackups(fConvertingBackups, !keep);
    try {
        EndBatch(fDocument, keep, !ACheckIn, !ASave);
    } catch (const Exception& e) {
        ShowError(e);
    }
    Reload(false);
}

// The result joins the output formats of all matching converters. Each format appears once
// regardless of case, with the label of the converter that named it first.
std::vector<TConverter::TFormat> TFilesView::GetAvailableConvertersOutFormats(const std::vector<TDocumentFile*>& AFiles) const {
    std::vector<TConverter::TFormat> result;
    TConverters* converters = fClient ? fClient->GetConverters() : nullptr;
    if (!converters) return result;
    QStringList extensions;
    // Extensions are compared in lower case, so A.DOCX and b.docx ask the converters for one input
    // format.
    for (TDocumentFile* file : AFiles)
        if (const QString ext = file->GetExt().toLower(); !extensions.contains(ext)) extensions << ext;
    for (TConverter* converter : converters->GetByInFormats(extensions)) {
        try {
            for (const TConverter::TFormat& format : converter->OutFormats())
                if (std::none_of(result.begin(), result.end(), [&](const TConverter::TFormat& AKnown) {
                        return AKnown.Format.compare(format.Format, Qt::CaseInsensitive) == 0;
                    }))
                    result.push_back(format);
        } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a converter that cannot say offers nothing
        }
    }
    return result;
}

void TFilesView::InitContextMenuWithConvertion(QAction* AItem) {
    QMenu* menu = AItem->menu();
    // The entries depend on the current selection, so the menu is rebuilt on each call.
    menu->clear();
    std::vector<TConverter::TFormat> formats =
        GetAvailableConvertersOutFormats(GetSelectedDocumentFileList(true, true, false, false));
    // A placeholder keeps the submenu from being empty when no converter offers a format.
    if (formats.empty()) formats.push_back({QStringLiteral("Dummy"), QStringLiteral("Dummy")});
    static const QMimeDatabase types;
    for (const TConverter::TFormat& format : formats) {
        QAction* entry = menu->addAction(format.Label);
        // The format travels in the entry's object name and is cut out again when the entry is
        // triggered.
        entry->setObjectName(AItem->objectName() + QStringLiteral("_CONVERT_") + format.Format);
        // Only the extension counts for the lookup, so an invented file name is enough and no file
        // is read.
        const QIcon icon = QIcon::fromTheme(types.mimeTypeForFile(QStringLiteral("tmp.") + format.Format,
                                                                   QMimeDatabase::MatchExtension)
                                                .iconName());
        if (!icon.isNull()) entry->setIcon(icon);
        connect(entry, &QAction::triggered, this, [this, AItem, entry] {
            // Skips the item's own name and the nine characters of the marker: with an item named
            // Menu, Menu_CONVERT_pdf is cut at position 13 and leaves pdf.
            const QString key = entry->objectName().mid(AItem->objectName().size() + int(qstrlen("_CONVERT_")));
            // Exceptions are caught here because Qt does not support them passing out of a slot
            // into its event handling.
            try {
                // Both menus are filled by this method; the item it was called for decides whether
                // the format is used for saving a copy or for converting inside the document.
                if (AItem == ContextMenu_SaveAsWithConvert)
                    SaveAsFile(true, key);
                else
                    ConvertTo(key);
            } catch (const Exception& e) {
                ShowError(e);
            }
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Printing

void TFilesView::PrintFile() {
    const std::vector<TDocumentFile*> files = GetSelectedDocumentFileList(false, true, false, false);
    if (files.empty()) return;
    if (fDocument) fDocument->CheckRight(QStringLiteral("fp"), true);
    const QStringList printers = LpPrinters();
    const QString standard = LpDefaultPrinter();
    const QString printer = TSimpleListSelectDialog<QString>::Execute(
        this, Text(TUIText::Print), QString(), QVector<QString>(printers.begin(), printers.end()), {},
        [](const QString& AName) { return TVariant(AName); }, [](const QString& AName) { return AName; },
        [&standard](const QString& AName) { return AName == standard; });
    // An empty name means that no printer was chosen, and nothing is printed.
    if (printer.isEmpty()) return;
    // The chosen printer is named to lp; the user's default printer stays as it is.
    QStringList failures;
    for (TDocumentFile* file : files) {
        try {
            // lp is given a path, so the content must have been fetched before Path() is used.
            file->Retrieve();
            // LpPrint answers with an error text, empty on success. Failures are collected so that
            // one bad file does not stop the others, and they are shown together at the end.
            if (const QString failed = LpPrint({QStringLiteral("-d"), printer, file->Path()}); !failed.isEmpty())
                failures << file->GetName() + QStringLiteral(": ") + failed;
        } catch (const Exception& e) {
            failures << file->GetName() + QStringLiteral(": ") + e.Message();
        }
    }
    if (!failures.isEmpty()) ShowMessage(failures.join(u'\n'), {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
}

// ---------------------------------------------------------------------------------------------
// Properties

// The session's file-properties app shows the file when the session runs scripts; a client without
// a script context gets the view's own short dialog.
void TFilesView::ShowProperties() {
    TDocumentFile* file = GetFocusedFile();
    if (!file) return;
    if (TUIManager* manager = fClient ? fClient->GetUIManager() : nullptr;
        manager && fClient->Session()->GetJSContext()) {
        manager->ShowObjectProperties(file);
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FileProperties"));
    dialog.setWindowTitle(Text(TUIText::Properties2) + QStringLiteral(" - ") + file->GetShortName());
    auto* form = new QFormLayout(&dialog);
    const QLocale locale;
    // Adds one line to the form. AName becomes the object name of the value's label, by which it
    // can be found regardless of the displayed text.
    const auto row = [&](const QString& ALabel, const QString& AValue, const char* AName) {
        auto* value = new QLabel(AValue, &dialog);
        value->setObjectName(QLatin1String(AName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(ALabel + u':', value);
    };
    const auto date = [&](TDateTime AValue) {
        // A missing date gives an empty value instead of a meaningless one.
        return IsNoDate(AValue) ? QString() : locale.toString(DateTimeToQDateTime(AValue, Qt::LocalTime), QLocale::ShortFormat);
    };
    static const QMimeDatabase types;
    row(QStringLiteral("Name"), file->GetName(), "Name");
    row(QStringLiteral("Type"),
        file->GetIsFolder() ? QStringLiteral("Folder")
                            : types.mimeTypeForFile(file->GetShortName(), QMimeDatabase::MatchExtension).comment(),
        "Type");
    if (!file->GetIsFolder()) row(QStringLiteral("Size"), locale.formattedDataSize(file->GetSize()), "Size");
    row(QStringLiteral("Modified"), date(file->LastWriteTime()), "Modified");
    row(QStringLiteral("Version"),
        QStringLiteral("%1.%2.%3").arg(file->VersionMajor()).arg(file->VersionMinor()).arg(file->VersionBuild()),
        "Version");
    // The attributes that apply are joined with commas, for example "read-only, link"; a file with
    // none of them shows an empty value.
    QStringList state;
    if (file->ReadOnly()) state << QStringLiteral("read-only");
    if (file->IsLink()) state << QStringLiteral("link");
    if (file->IsSigned()) state << QStringLiteral("signed ") + date(file->SignTime());
    if (file->GetIsEncrypted()) state << QStringLiteral("encrypted");
    if (file->GetIsCompressed()) state << QStringLiteral("compressed");
    row(QStringLiteral("Attributes"), state.join(QStringLiteral(", ")), "Attributes");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // A Close button has the reject role, so the button box reports it through rejected and not
    // through accepted.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------------
// Reverting to a version

void TFilesView::RevertToVersion() {
    if (fReadOnly || !fDocument) return;
    TDocumentFile* file = GetFocusedFile();
    TDataRecordVersion* version = GetFocusedVersion();
    if (!file && !version) return;
    // Always throws, so nothing after a refusal runs; the caller has to handle the warning.
    const auto refuse = [](const char* AText) {
        throw EClientError(QStringLiteral("TFilesView"), QStringLiteral("RevertToVersion"), -1, esWarning,
                           QLatin1String(AText));
    };
    if (fDocument->IsFinalized()) refuse("Cannot revert to the last version finalized document!");
    if (fDocument->IsCheckedOut()) refuse("Cannot revert to the last version checked-out document!");
    const QStringList buttons{Text(TUIText::Yes), Text(TUIText::No)};
    if (file) {
        // A focused version supplies the major and minor numbers for the question; without one the
        // file's own are shown.
        const int32_t major = version ? version->VersionMajor() : file->VersionMajor();
        const int32_t minor = version ? version->VersionMinor() : file->VersionMinor();
        // Button 0 is Yes, so any other answer leaves the file as it is.
        if (ShowMessage(Format(Text(TUIText::RevertSToVersionDD), file->GetShortName(), major, minor, file->VersionBuild()),
                        buttons, IDI_QUESTION, 0, QString()) == 0)
            file->RevertToThisVersion();
    } else if (ShowMessage(Format(Text(TUIText::RevertDocumentToVersionDD), version->VersionMajor(), version->VersionMinor()),
                           buttons, IDI_QUESTION, 0, QString()) == 0) {
        // Reached only without a focused file; the check above then guarantees a version, and the
        // whole document is reverted instead of one file.
        version->RevertToThisVersion();
    }
    // Also runs after the user has declined, but not after a refusal, which leaves by exception.
    Reload(true);
}
