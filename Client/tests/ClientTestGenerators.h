// Generators for the record model's tests: a generator that keeps the script object it is given,
// and the session's generator list over such generators.
#pragma once

#include "Client/model/Client.SystemGeneratorInfos.h"

#include "Common/Common.Interfaces.h"

#include <vector>

namespace ClientModelTests {

// A generator whose script object is made by the first value drawn.
class TTestGenerator : public TInterfacedObject, public virtual IGenerator, public IScriptedGenerator {
public:
    explicit TTestGenerator(const QString& AName) : fName(AName) {}
    QString GetID() override { return fName; }
    QString GetName() override { return fName; }
    void SetName(const QString& Value) override { fName = Value; }
    QString GetCode() override { return QString(); }
    void SetCode(const QString&) override {}
    int32_t GetStart() override { return 0; }
    void SetStart(int32_t) override {}
    int32_t GetIncrement() override { return 1; }
    void SetIncrement(int32_t) override {}
    TVariant NextValue() override { return TVariant(); }
    Tv8Object* GetJsObject() override { return fJsObject.get(); }
    void SetJsObject(Tv8Object* AObject) override { fJsObject = AObject; }

private:
    QString fName;
    TRef<Tv8Object> fJsObject;
};

class TTestGenerators : public TInterfacedObject, public virtual IGenerators {
public:
    std::vector<TRef<IGenerator>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    TRef<IGenerator> Get(int32_t AIndex) override { return Items[size_t(AIndex)]; }
    TRef<IGenerator> GetByID(const QString& AId) override { return GetByName(AId); }
    TRef<IGenerator> GetByName(const QString& AName) override {
        for (const TRef<IGenerator>& g : Items)
            if (g->GetName() == AName) return g;
        return {};
    }
};

} // namespace ClientModelTests
