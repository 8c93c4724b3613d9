// The class designer's small helpers, shared with its tabs and the package window: combo items
// with server icons, the format check of a field, code editor loading (SQL statements with their
// separator lines), the storage pickers, the file dialogs, the search of a field up a class's base
// chain, the composed names of a field inside lookups and the texts of the reserved field names.
// None of them keeps state.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.SysUtils.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QComboBox;
class QsciScintilla;
class QTableView;
class QWidget;
class TClassField;
class IDataClass;
class TIconsImageList;

class TClassDesignerUtils {
public:
    TClassDesignerUtils() = delete;

    // One item with the caption; with an image list, the icon of that name.
    static void AddComboItem(QComboBox* ACombo, TIconsImageList* AImages, const QString& ACaption,
                             const QString& AIconName);
    // Raises "<type> does not support formatting" for the types that take no format; the format
    // text itself is not looked at.
    static void CheckClassFieldFormatting(const TClassField* AField, const QString& AFormat);
    // The editor's lines become those of the text; loading never counts as an edit.
    static void LoadEditorLines(QsciScintilla* AEditor, const QString& AText);
    // The statements, each after its separator line when there are several.
    static void LoadEditorLines(QsciScintilla* AEditor, const QStringList& AStatements);
    // The text LoadEditorLines makes of statements.
    static QString StatementsText(const QStringList& AStatements);

    // The chosen storage, or none; rows named (ignoring case) as a storage of ACanNotSelect are
    // disabled.
    static TRef<IStorage> SelectStorage(QWidget* AOwner, const QString& ACaption,
                                        const QVector<TRef<IStorage>>& AStorages,
                                        const QVector<TRef<IStorage>>& ACanNotSelect);
    static QVector<TRef<IStorage>> SelectStorages(QWidget* AOwner, const QVector<TRef<IStorage>>& AStorages,
                                                  const QVector<TRef<IStorage>>& ACanNotSelect);

    // The file dialogs: filters are "Name|mask" texts; the preferred type selects its filter.
    static QStringList BrowseOpen(QWidget* AOwner, const QString& ATitle, const QStringList& AFilters,
                                  const QString& APreferredType, const QString& AFolder,
                                  const QString& AFileName, bool AMultiSelect);
    static QString BrowseSave(QWidget* AOwner, const QString& ATitle, const QStringList& AFilters,
                              const QString& APreferredType, const QString& AFolder, const QString& AFileName,
                              bool AMultiSelect);
    // The dialogs' name filters, one per entry ("Name (mask)"; an entry that is not exactly two
    // parts gives an empty one), and the index of the preferred type's filter (the last that
    // matches; -1 when none does).
    static QStringList NameFilters(const QStringList& AFilters);
    static int PreferredFilter(const QStringList& AFilters, const QString& APreferredType);
    // A grid that says the text in its middle while its model has no rows.
    static QTableView* EmptyTextTableView(const QString& AEmptyText, QWidget* AParent);
};

// The class's own field of that name (ignoring case), else the nearest base class's; none.
TClassField* FindField(IDataClass* ADataClass, const QString& AName);
// The names of the lookup fields above the field and its own, outermost first, joined by "_".
QString _calcFieldName(const TClassField* AField);
// The same below the ancestor (whose own name is left out).
QString _calcRelativeFieldName(const TClassField* AField, const TClassField* AAncestor);
// The outer script names, each followed by the inner one with its first letter in upper case.
QString _calcFieldJSName(const TClassField* AField);
// The labels joined by "/".
QString _calcFieldLabel(const TClassField* AField);
// What the system puts into a reserved field of that exact name; empty for any other name (the
// documents' names only for a class with files).
QString _ifAutoSystemFieldMessage(const QString& AClassName, bool AHasFiles, const QString& AFieldName);
