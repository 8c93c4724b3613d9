// The pending generated values of a data record: one entry per auto-generated field of level 0,
// naming the generator that gives the field its value, the value once drawn and whether the record
// took it. A value is drawn at most once, from the generator's script object.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"

#include <QString>

#include <memory>
#include <vector>

class TDataRecord;

// A generator that draws its values through a script object of its own ("new generators.<name>()"
// in the session's script context), which it keeps (strong) while it holds it.
class IScriptedGenerator {
public:
    virtual ~IScriptedGenerator() = default;
    virtual Tv8Object* GetJsObject() = 0;
    virtual void SetJsObject(Tv8Object* AObject) = 0;
};

class TSystemGeneratorInfo {
public:
    TSystemGeneratorInfo(TDataRecord* ARecord, const QString& AFieldName, IGenerator* AGenerator)
        : fRecord(ARecord), fFieldName(AFieldName), fGenerator(AGenerator) {}

    const QString& FieldName() const { return fFieldName; }
    IGenerator* Generator() const { return fGenerator.get(); }
    bool ValueAccepted() const { return fValueAccepted; }
    const TVariant& GeneratorValue() const { return fGeneratorValue; }
    void SetFieldName(const QString& V) { fFieldName = V; }
    void SetGenerator(IGenerator* V) { fGenerator = V; }
    void SetGeneratorValue(const TVariant& V) { fGeneratorValue = V; }
    void SetValueAccepted(bool V) { fValueAccepted = V; }
    // The kept value; when there is none yet, the generator's script object's nextValue() (the
    // object made first when the generator has none; a generator name that is not a script
    // identifier raises EClientError "'%s' is not a valid script name"). The record argument is not
    // used.
    TVariant GetValue(TDataRecord* ARecord);
    // Field name, generator, accepted flag and value; not the record.
    void Assign(const TSystemGeneratorInfo& ASource);

private:
    TDataRecord* fRecord = nullptr;
    QString fFieldName;
    TRef<IGenerator> fGenerator;
    bool fValueAccepted = false;
    TVariant fGeneratorValue = TVariant::Null();
};

class TSystemGeneratorInfos {
public:
    // One entry for each auto-generated field of level 0 whose generator the session has.
    explicit TSystemGeneratorInfos(TDataRecord* ARecord);

    TSystemGeneratorInfo* Add(const QString& AFieldName, IGenerator* AGenerator);
    // The first entry of that field name (exact); none when there is none.
    TSystemGeneratorInfo* GetByFieldName(const QString& AFieldName) const;
    TSystemGeneratorInfo* Get(int32_t AIndex) const { return fItems[size_t(AIndex)].get(); }
    int32_t Count() const { return int32_t(fItems.size()); }
    void Clear() { fItems.clear(); }
    // The source's entries, bound to this list's record.
    void Assign(const TSystemGeneratorInfos& ASource);

private:
    TDataRecord* fRecord = nullptr;
    std::vector<std::unique_ptr<TSystemGeneratorInfo>> fItems;
};
