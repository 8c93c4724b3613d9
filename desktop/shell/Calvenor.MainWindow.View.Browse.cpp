// The browse dialog of the "browse" call over Qt's file dialog. The dialog never moves the
// program's current folder, so the option that keeps it needs nothing.
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "Common/Common.Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

const QString SBookmarkNS = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString SMimeNS = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// One entry of the recent list: the file, when it was first added (kept from an earlier entry) and
// its latest use, its type and this program as the one that used it.
void WriteBookmark(QXmlStreamWriter& AWriter, const QString& AHref, const QString& AAdded, const QString& ANow,
                   const QString& APath) {
    AWriter.writeStartElement(QStringLiteral("bookmark"));
    AWriter.writeAttribute(QStringLiteral("href"), AHref);
    AWriter.writeAttribute(QStringLiteral("added"), AAdded);
    AWriter.writeAttribute(QStringLiteral("modified"), ANow);
    AWriter.writeAttribute(QStringLiteral("visited"), ANow);
    AWriter.writeStartElement(QStringLiteral("info"));
    AWriter.writeStartElement(QStringLiteral("metadata"));
    AWriter.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    AWriter.writeEmptyElement(SMimeNS, QStringLiteral("mime-type"));
    AWriter.writeAttribute(QStringLiteral("type"), QMimeDatabase().mimeTypeForFile(APath).name());
    AWriter.writeStartElement(SBookmarkNS, QStringLiteral("applications"));
    AWriter.writeEmptyElement(SBookmarkNS, QStringLiteral("application"));
    AWriter.writeAttribute(QStringLiteral("name"), QStringLiteral("quorvane.calvenor"));
    AWriter.writeAttribute(QStringLiteral("exec"), QStringLiteral("'quorvane.calvenor %u'"));
    AWriter.writeAttribute(QStringLiteral("modified"), ANow);
    AWriter.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    AWriter.writeEndElement(); // applications
    AWriter.writeEndElement(); // metadata
    AWriter.writeEndElement(); // info
    AWriter.writeEndElement(); // bookmark
}

// The list's text with the file's entry last: every other entry copied as it stands, an earlier
// entry of the file left out but for the time it was first added. Empty when the list does not
// read as one.
QByteArray WithRecentFile(const QByteArray& AList, const QString& APath) {
    const QString href = QString::fromUtf8(QUrl::fromLocalFile(APath).toEncoded());
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QString added = now;
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    const auto close = [&] {
        WriteBookmark(writer, href, added, now, APath);
        writer.writeEndElement();
        writer.writeEndDocument();
    };
    if (AList.trimmed().isEmpty()) {
        writer.writeStartDocument();
        writer.writeNamespace(SBookmarkNS, QStringLiteral("bookmark"));
        writer.writeNamespace(SMimeNS, QStringLiteral("mime"));
        writer.writeStartElement(QStringLiteral("xbel"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        close();
        return text;
    }
    QXmlStreamReader reader(AList);
    int depth = 0;
    bool root = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Invalid) return {};
        // The writer indents the list itself.
        if (reader.isWhitespace()) continue;
        if (reader.isStartElement()) {
            if (depth == 0) root = reader.name() == QLatin1String("xbel");
            if (depth == 1 && reader.name() == QLatin1String("bookmark") &&
                reader.attributes().value(QLatin1String("href")) == href) {
                const QString earlier = reader.attributes().value(QLatin1String("added")).toString();
                if (!earlier.isEmpty()) added = earlier;
                reader.skipCurrentElement();
                continue;
            }
            ++depth;
        } else if (reader.isEndElement()) {
            if (--depth == 0) {
                close();
                continue;
            }
        }
        if (!reader.isEndDocument()) writer.writeCurrentToken(reader);
    }
    if (reader.hasError() || !root) return {};
    return text;
}

} // namespace

bool TBrowseDialog::AddToRecentFiles(const QString& APath) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString name = folder + QStringLiteral("/recently-used.xbel");
    QFile current(name);
    QByteArray list;
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) return false;
        list = current.readAll();
        current.close();
    }
    const QByteArray text = WithRecentFile(list, QFileInfo(APath).absoluteFilePath());
    if (text.isEmpty()) return false;
    QDir().mkpath(folder);
    QSaveFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QStringList TBrowseDialog::Returned(QStringList APaths, const TBrowseOptions& AOptions) {
    // A file is read-only by its owner's write bit, which holds whoever runs the program (the
    // system never refuses root a write).
    if (AOptions.HideReadOnly)
        APaths.removeIf([](const QString& APath) {
            const QFileInfo info(APath);
            return info.isFile() && !(info.permissions() & QFileDevice::WriteOwner);
        });
    // The recent list holds documents, not folders.
    if (AOptions.AddToRecent && !AOptions.PickFolders)
        for (const QString& path : APaths)
            AddToRecentFiles(path);
    return APaths;
}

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
    const QStringList paths = Returned(dialog.selectedFiles(), *AOptions);
    TVariant result = VarCreateVector(varVariant, int32_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        result.PutElement(int32_t(i), TVariant(paths[i]));
    return result;
}
