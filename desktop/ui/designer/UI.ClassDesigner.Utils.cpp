// The class designer's small helpers, shared with its tabs and the package window.
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Types.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPainter>
#include <QTableView>
#include <Qsci/qsciscintilla.h>

void TClassDesignerUtils::AddComboItem(QComboBox* ACombo, TIconsImageList* AImages, const QString& ACaption,
                                       const QString& AIconName) {
    if (!ACombo) return;
    const int image = AImages ? AImages->GetIndexByName(AIconName) : -1;
    if (image >= 0)
        ACombo->addItem(QIcon(AImages->Pixmap(image)), ACaption);
    else
        ACombo->addItem(ACaption);
}

void TClassDesignerUtils::CheckClassFieldFormatting(const TClassField* AField, const QString&) {
    if (!AField) return;
    switch (AField->DataType()) {
    case dtPassword:
    case dtHyperLink:
    case dtMemo:
    case dtRichText:
    case dtBlob:
    case dtImage:
        throw Exception(QStringLiteral("%1 does not support formatting").arg(DataTypeToStr(AField->DataType())));
    default:
        break;
    }
}

void TClassDesignerUtils::LoadEditorLines(QsciScintilla* AEditor, const QString& AText) {
    if (!AEditor) return;
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The editor keeps LF line ends, so each part of the text is one line of it.
    AEditor->setEolMode(QsciScintilla::EolUnix);
    AEditor->setText(text);
    AEditor->setModified(false);
}

QString TClassDesignerUtils::StatementsText(const QStringList& AStatements) {
    QString text;
    for (int i = 0; i < AStatements.size(); ++i) {
        if (AStatements.size() > 1) {
            if (i > 0) text += u'\n';
            text += QStringLiteral("--SQL %1 (don't remove this separator line)\n").arg(i + 1);
        }
        QString statement = AStatements[i];
        while (statement.endsWith(u'\r') || statement.endsWith(u'\n'))
            statement.chop(1);
        text += statement + u'\n';
    }
    return text;
}

void TClassDesignerUtils::LoadEditorLines(QsciScintilla* AEditor, const QStringList& AStatements) {
    LoadEditorLines(AEditor, StatementsText(AStatements));
}

namespace {

QVector<TRef<IStorage>> CanNotSelectByName(const QVector<TRef<IStorage>>& AStorages,
                                           const QVector<TRef<IStorage>>& ACanNotSelect) {
    // The dialog compares identifiers; the names are the identifiers, so the refused rows are
    // the offered storages whose name a refused storage has.
    QVector<TRef<IStorage>> refused;
    for (const TRef<IStorage>& storage : AStorages)
        for (const TRef<IStorage>& other : ACanNotSelect)
            if (storage && other && storage->GetName().compare(other->GetName(), Qt::CaseInsensitive) == 0)
                refused << storage;
    return refused;
}

TVariant StorageID(const TRef<IStorage>& AStorage) {
    return AStorage ? TVariant(AStorage->GetName()) : TVariant();
}

QString StorageLabel(const TRef<IStorage>& AStorage) {
    return AStorage ? AStorage->GetLabel() : QString();
}

} // namespace

TRef<IStorage> TClassDesignerUtils::SelectStorage(QWidget* AOwner, const QString& ACaption,
                                                  const QVector<TRef<IStorage>>& AStorages,
                                                  const QVector<TRef<IStorage>>& ACanNotSelect) {
    return TSimpleListSelectDialog<TRef<IStorage>>::Execute(AOwner, ACaption, QString(), AStorages,
                                                            CanNotSelectByName(AStorages, ACanNotSelect),
                                                            StorageID, StorageLabel);
}

QVector<TRef<IStorage>> TClassDesignerUtils::SelectStorages(QWidget* AOwner, const QVector<TRef<IStorage>>& AStorages,
                                                            const QVector<TRef<IStorage>>& ACanNotSelect) {
    QVector<TRef<IStorage>> chosen;
    if (!TSimpleListSelectDialog<TRef<IStorage>>::ExecuteMulti(
            AOwner, QStringLiteral("Choose Storages"), QString(), AStorages,
            CanNotSelectByName(AStorages, ACanNotSelect), chosen, StorageID, StorageLabel,
            [](const TRef<IStorage>&) { return false; }))
        return {};
    return chosen;
}

QStringList TClassDesignerUtils::NameFilters(const QStringList& AFilters) {
    QStringList filters;
    for (const QString& entry : AFilters) {
        const QStringList parts = entry.split(u'|');
        // A file type of neither name nor mask where the entry is not "name|mask".
        filters << (parts.size() == 2 ? QStringLiteral("%1 (%2)").arg(parts[0], parts[1]) : QString());
    }
    return filters;
}

int TClassDesignerUtils::PreferredFilter(const QStringList& AFilters, const QString& APreferredType) {
    if (APreferredType.isEmpty()) return -1;
    QString type = APreferredType;
    while (type.startsWith(u'.'))
        type.remove(0, 1);
    int found = -1;
    for (int i = 0; i < AFilters.size(); ++i)
        if (AFilters[i].compare(APreferredType, Qt::CaseInsensitive) == 0 ||
            AFilters[i].endsWith(QStringLiteral("|*.") + type, Qt::CaseInsensitive))
            found = i;
    return found;
}

namespace {

void SetUpFileDialog(QFileDialog& ADialog, const QString& ATitle, const QStringList& AFilters,
                     const QString& APreferredType, const QString& AFolder, const QString& AFileName) {
    if (!ATitle.isEmpty()) ADialog.setWindowTitle(ATitle);
    if (!AFolder.isEmpty()) ADialog.setDirectory(AFolder);
    if (!AFileName.isEmpty()) ADialog.selectFile(AFileName);
    const QStringList filters = TClassDesignerUtils::NameFilters(AFilters);
    if (!filters.isEmpty()) ADialog.setNameFilters(filters);
    const int preferred = TClassDesignerUtils::PreferredFilter(AFilters, APreferredType);
    if (preferred >= 0) ADialog.selectNameFilter(filters[preferred]);
}

} // namespace

QStringList TClassDesignerUtils::BrowseOpen(QWidget* AOwner, const QString& ATitle, const QStringList& AFilters,
                                            const QString& APreferredType, const QString& AFolder,
                                            const QString& AFileName, bool AMultiSelect) {
    QFileDialog dialog(AOwner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(AMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    SetUpFileDialog(dialog, ATitle, AFilters, APreferredType, AFolder, AFileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString TClassDesignerUtils::BrowseSave(QWidget* AOwner, const QString& ATitle, const QStringList& AFilters,
                                        const QString& APreferredType, const QString& AFolder,
                                        const QString& AFileName, bool) {
    QFileDialog dialog(AOwner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetUpFileDialog(dialog, ATitle, AFilters, APreferredType, AFolder, AFileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

TClassField* FindField(IDataClass* ADataClass, const QString& AName) {
    TRef<IDataClass> cls(ADataClass);
    while (cls) {
        if (TClassFields* fields = cls->GetFields())
            for (TClassField* field : *fields)
                if (field->GetName().compare(AName, Qt::CaseInsensitive) == 0) return field;
        cls = cls->GetBaseClass();
    }
    return nullptr;
}

QString _calcFieldName(const TClassField* AField) {
    return _calcRelativeFieldName(AField, nullptr);
}

QString _calcRelativeFieldName(const TClassField* AField, const TClassField* AAncestor) {
    if (!AField) return {};
    QString name = AField->GetName();
    for (const TClassField* parent = AField->GetParentField(); parent && parent != AAncestor;
         parent = parent->GetParentField())
        name = parent->GetName() + u'_' + name;
    return name;
}

QString _calcFieldJSName(const TClassField* AField) {
    if (!AField) return {};
    QString name = AField->GetJavaScriptName();
    for (const TClassField* parent = AField->GetParentField(); parent; parent = parent->GetParentField()) {
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        name = parent->GetJavaScriptName() + name;
    }
    return name;
}

QString _calcFieldLabel(const TClassField* AField) {
    if (!AField) return {};
    QString label = AField->GetLabel();
    for (const TClassField* parent = AField->GetParentField(); parent; parent = parent->GetParentField())
        label = parent->GetLabel() + u'/' + label;
    return label;
}

QString _ifAutoSystemFieldMessage(const QString& AClassName, bool AHasFiles, const QString& AFieldName) {
    static const QString user = QStringLiteral(
        "%1 is reserved field name and represents record's %2.\r\nThe system automatically initializes the field "
        "with ID of current user.");
    static const QString date = QStringLiteral(
        "%1 is reserved field name and represents record's %2.\r\nThe system automatically initializes the field "
        "to current date-time.");
    static const QString managed =
        QStringLiteral("%1 is reserved field name and represents %2.\r\nThe system automatically manages this field.");
    if (AFieldName == QLatin1String("OUSR")) return user.arg(AFieldName, QStringLiteral("Owner"));
    if (AFieldName == QLatin1String("CUSR")) return user.arg(AFieldName, QStringLiteral("Creator"));
    if (AFieldName == QLatin1String("MUSR")) return user.arg(AFieldName, QStringLiteral("Modifier"));
    if (AFieldName == QLatin1String("CLS"))
        return QStringLiteral("CLS is reserved field name and represents record's Data Class.\r\nThe system "
                              "automatically initializes the field to ") +
               AClassName;
    if (AFieldName == QLatin1String("MDAT")) return date.arg(AFieldName, QStringLiteral("Modification Date"));
    if (AFieldName == QLatin1String("CDAT")) return date.arg(AFieldName, QStringLiteral("Creation Date"));
    if (AFieldName == QLatin1String("STATUS"))
        return QStringLiteral("STATUS is reserved field name and represents record's Status.\r\nThe system "
                              "automatically initializes the field during Check-Out/Check-In operations.");
    if (AFieldName == QLatin1String("RHASH")) return managed.arg(AFieldName, QStringLiteral("record's Hash value"));
    if (!AHasFiles) return {};
    static const struct {
        const char* Name;
        const char* Meaning;
    } documents[] = {{"WVER", "Working Version ID"}, {"WVERC", "Working Version Creator"},
                     {"WVERD", "Working Version Date"}, {"MAJOR", "Version Major"},
                     {"MINOR", "Version Minor"}, {"VER", "Version ID"},
                     {"VERC", "Version Creator"}, {"VERD", "Version Date"}};
    for (const auto& document : documents)
        if (AFieldName == QLatin1String(document.Name))
            return managed.arg(AFieldName, QStringLiteral("document's ") + QLatin1String(document.Meaning));
    return {};
}

namespace {

class TEmptyTextTableView : public QTableView {
public:
    TEmptyTextTableView(const QString& AEmptyText, QWidget* AParent)
        : QTableView(AParent), fEmptyText(AEmptyText) {
        setProperty("emptyText", AEmptyText);
    }

protected:
    void paintEvent(QPaintEvent* AEvent) override {
        QTableView::paintEvent(AEvent);
        if (model() && model()->rowCount() > 0) return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        DrawCenteredText(painter, viewport()->rect(), fEmptyText);
    }

private:
    QString fEmptyText;
};

} // namespace

QTableView* TClassDesignerUtils::EmptyTextTableView(const QString& AEmptyText, QWidget* AParent) {
    return new TEmptyTextTableView(AEmptyText, AParent);
}
