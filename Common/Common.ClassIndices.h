// The index definitions of a data class: one named index over one or more fields, and the ordered
// list of them that a class definition owns. The schema model turns them into database indices.
#pragma once

#include "Common/Common.Classes.h"

#include <QString>
#include <QStringList>

// The comma text of a list of names: joined by ","; a name holding a space, a control character, a
// comma or a double quote is put in double quotes with its inner quotes doubled.
QString StringsToCommaText(const QStringList& names);
// Splits at commas and, outside double quotes, at spaces and control characters, and removes the
// quoting. A comma at the very end stands for one more, empty, name.
QStringList CommaTextToStrings(const QString& text);

class TClassIndex : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TClassIndex)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(QString fieldsText READ GetFieldsText WRITE SetFieldsText)
    Q_PROPERTY(bool unique READ GetUnique WRITE SetUnique)
public:
    explicit TClassIndex(TCollection* collection) : TYRCollectionItem(collection) {}

    // Copies the name, the unique flag and the field names; the table name stays.
    void Assign(TPersistent* source) override;

    const QStringList& GetFields() const { return fFields; }
    void SetFields(const QStringList& value) { fFields = value; }
    QString GetFieldsText() const { return StringsToCommaText(fFields); }
    void SetFieldsText(const QString& value) { fFields = CommaTextToStrings(value); }
    const QString& GetName() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    const QString& TableName() const { return fTableName; }
    void SetTableName(const QString& value) { fTableName = value; }
    bool GetUnique() const { return fUnique; }
    void SetUnique(bool value) { fUnique = value; }

    // A plain Exception naming the first broken rule.
    virtual void Verify();

private:
    QStringList fFields;
    QString fName;
    QString fTableName;
    bool fUnique = false;
};

class TClassIndices : public TYRCollection<TClassIndex> {
    Q_GADGET
    QV_OBJECT(TClassIndices)
public:
    explicit TClassIndices(TObject* owner = nullptr) : TYRCollection(owner) {}

    void Assign(TPersistent* source) override;
    // A new index that carries the list's table name.
    TClassIndex* Add();
    // The first index of that name, ignoring case; none when there is none.
    TClassIndex* GetByName(const QString& name) const;
    void Delete(const QString& name);
    using TCollection::Delete;

    const QString& TableName() const { return fTableName; }
    void SetTableName(const QString& value);

    virtual void Verify();

private:
    QString fTableName;
};
