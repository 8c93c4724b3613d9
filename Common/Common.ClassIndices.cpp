// The index definitions of a data class: one named index over one or more fields, and the ordered
// list of them that a class definition owns.
#include "Common/Common.ClassIndices.h"

namespace {

// An empty name gets no quotes, so it shows in the joined text only through the commas beside it:
// "A", "" and "B" give A,,B.
bool NeedsQuotes(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() <= u' ' || c == u',' || c == u'"') return true;
    return false;
}

// NUL is left out on purpose: it ends the parse in CommaTextToStrings, so skipping blanks must
// stop in front of it.
bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

} // namespace

QString StringsToCommaText(const QStringList& names) {
    QString result;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) result += u',';
        const QString& name = names[i];
        if (!NeedsQuotes(name)) {
            result += name;
            continue;
        }
        result += u'"';
        for (const QChar c : name) {
            // An inner quote is written twice so that the reader can tell it from the closing one:
            // the name a"b becomes "a""b".
            if (c == u'"') result += u'"';
            result += c;
        }
        result += u'"';
    }
    return result;
}

QStringList CommaTextToStrings(const QString& text) {
    QStringList result;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    // Each pass takes one name and the comma after it, if there is one. For A,"B ""x""",C the
    // passes yield A, then B "x", then C. A NUL outside quotes ends the text.
    while (p < n && text[p].unicode() != 0) {
        QString name;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    // Two quotes in a row are one literal quote and the name goes on; a single one
                    // closes it. Without a closing quote the name runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == u'"') {
                        name += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                name += text[p++];
            }
        } else {
            const qsizetype start = p;
            // This may take no characters at all: in A,,B the second pass starts on a comma and
            // yields an empty name.
            while (p < n && text[p].unicode() > u' ' && text[p] != u',')
                ++p;
            name = text.mid(start, p - start);
        }
        result.append(name);
        skipBlanks();
        if (p < n && text[p] == u',') {
            // The loop ends once p reaches n, so the empty name after a final comma has to be
            // added here: A, gives A and an empty name.
            if (p + 1 == n) result.append(QString());
            do
                ++p;
            while (p < n && IsBlank(text[p]));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

void TClassIndex::Assign(TPersistent* source) {
    // A null source or one of another type is ignored without an error, unlike
    // TPersistent::Assign, which raises one.
    auto* other = dynamic_cast<TClassIndex*>(source);
    if (!other) return;
    fName = other->fName;
    fUnique = other->fUnique;
    fFields = other->fFields;
}

void TClassIndex::Verify() {
    if (fName.isEmpty()) throw Exception(QStringLiteral("Index must have name!"));
    if (fFields.isEmpty()) throw Exception(QStringLiteral("Index must be created on at least one field!"));
}

// ---------------------------------------------------------------------------------------------

void TClassIndices::Assign(TPersistent* source) {
    // The base call replaces the items. A source that is some other kind of collection passes it,
    // and then the table name here stays as it was.
    TCollection::Assign(source);
    if (auto* other = dynamic_cast<TClassIndices*>(source)) fTableName = other->fTableName;
}

TClassIndex* TClassIndices::Add() {
    TClassIndex* index = TYRCollection::Add();
    index->SetTableName(fTableName);
    return index;
}

TClassIndex* TClassIndices::GetByName(const QString& name) const {
    for (TClassIndex* index : *this)
        if (index->GetName().compare(name, Qt::CaseInsensitive) == 0) return index;
    return nullptr;
}

void TClassIndices::Delete(const QString& name) {
    // An unknown name is ignored. The item is destroyed, so pointers to it end here; of several
    // with the same name only the first goes.
    if (TClassIndex* index = GetByName(name)) TCollection::Delete(index->Index());
}

void TClassIndices::SetTableName(const QString& value) {
    fTableName = value;
    for (TClassIndex* index : *this)
        index->SetTableName(value);
}

// Stops at the first index that breaks a rule, because its exception passes through. An empty list
// passes.
void TClassIndices::Verify() {
    for (TClassIndex* index : *this)
        index->Verify();
}

#include "moc_Common.ClassIndices.cpp"
