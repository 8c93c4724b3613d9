// The browse dialog of the "browse" call over Qt's file dialog. The options that have no form in
// it (no read-only return, the recent list, the unchanged current folder) do nothing.
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "Common/Common.Utils.h"

#include <QFileDialog>

namespace {

// "Name (mask)" of a "name|mask" entry, masks apart by spaces; empty for any other entry.
QString FileType(const QString& AEntry) {
    const QStringList parts = AEntry.split(u'|');
    if (parts.size() != 2) return {};
    return QStringLiteral("%1 (%2)").arg(parts[0], QString(parts[1]).replace(u';', u' '));
}

bool Preselects(const QString& AEntry, const QString& ASelect) {
    QString extension = ASelect;
    while (extension.startsWith(u'.'))
        extension.remove(0, 1);
    return AEntry.compare(ASelect, Qt::CaseInsensitive) == 0 ||
           AEntry.endsWith(QStringLiteral("|*.") + extension, Qt::CaseInsensitive);
}

} // namespace

void TBrowseDialog::Prepare(QFileDialog& ADialog, const TBrowseOptions& AOptions) {
    const bool save = AOptions.IsSave && !AOptions.PickFolders;
    ADialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!AOptions.Title.isEmpty()) ADialog.setWindowTitle(AOptions.Title);
    if (!AOptions.Directory.isEmpty()) ADialog.setDirectory(AOptions.Directory);
    if (!AOptions.FileName.isEmpty()) ADialog.selectFile(AOptions.FileName);

    QStringList types;
    QString selected;
    for (const QString& entry : AOptions.Filter) {
        const QString type = FileType(entry);
        if (type.isEmpty()) continue;
        types << type;
        // A later match replaces an earlier one.
        if (!AOptions.SelectFilter.isEmpty() && Preselects(entry, AOptions.SelectFilter)) selected = type;
    }
    if (!types.isEmpty()) ADialog.setNameFilters(types);
    if (!selected.isEmpty()) ADialog.selectNameFilter(selected);

    if (AOptions.PickFolders)
        ADialog.setFileMode(QFileDialog::Directory);
    else if (save)
        ADialog.setFileMode(QFileDialog::AnyFile);
    else if (AOptions.IsMultiselect)
        ADialog.setFileMode(QFileDialog::ExistingFiles);
    else
        ADialog.setFileMode(AOptions.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    ADialog.setOption(QFileDialog::ShowDirsOnly, AOptions.PickFolders);
    ADialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && AOptions.PromptOverwrite));
    QDir::Filters filters = ADialog.filter();
    ADialog.setFilter(AOptions.ShowHidden ? filters | QDir::Hidden : filters & ~QDir::Hidden);
}

TVariant TBrowseDialog::Call(QWidget* AOwner, TBrowseOptions* AOptions) {
    if (!AOptions) return {};
    QFileDialog dialog(AOwner ? AOwner->window() : nullptr);
    Prepare(dialog, *AOptions);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList paths = dialog.selectedFiles();
    TVariant result = VarCreateVector(varVariant, int32_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        result.PutElement(int32_t(i), TVariant(paths[i]));
    return result;
}
