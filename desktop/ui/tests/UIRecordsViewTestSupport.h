// The records view's fixture: record sets of small test classes made in memory (no server), data
// classes with detail classes, attributes and value arrays as scripts hand them over, and a
// records view that keeps the messages it gives its script view with their stack sizes.
#pragma once

#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestDataClasses.h"

#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <functional>
#include <vector>

namespace RecordsViewTests {

// What a test record's save runs before it goes on (an exception refuses the save); none by default.
inline std::function<void(TRecord*)> gTestRecordSave;

class TTestRecord : public TRecord {
public:
    using TRecord::TRecord;
    TRef<TRecord> CreateRecord() override { return TRef<TRecord>(new TTestRecord(fSession, fFields, nullptr)); }
    void BeforeSave(bool& AContinue) override {
        if (gTestRecordSave) gTestRecordSave(this);
        TRecord::BeforeSave(AContinue);
    }
    QString ObjectType() override { return QStringLiteral("test"); }
    QString KeyField() override { return QStringLiteral("ID"); }
};

class TTestRecords : public TRecords {
public:
    using TRecords::TRecords;
    TRef<TRecords> CreateRecords() override { return TRef<TRecords>(new TTestRecords(fSession, fFields)); }
    TRef<TRecord> CreateRecord() override { return TRef<TRecord>(new TTestRecord(fSession, fFields, this)); }
    QString ObjectType() override { return QStringLiteral("test"); }
    QString KeyField() override { return QStringLiteral("ID"); }
};

struct TFieldSpec {
    const char* Name;
    TDataClassField::DataType Type = dtVarString;
    bool InResult = true;
};

inline TDataClassField::Visibility ResultVisibility(bool AInResult) {
    return AInResult ? TDataClassField::Visibility(TDataClassField::VisibilityBit::inResult)
                     : TDataClassField::Visibility();
}

inline void AddFields(TClassFields* AFields, std::initializer_list<TFieldSpec> ASpecs) {
    for (const TFieldSpec& spec : ASpecs) {
        const QString name = QString::fromLatin1(spec.Name);
        AFields->Add(name, name.toLower(), name + QStringLiteral(" label"), TDataClassField::Data, spec.Type, TVariant(),
                     0, 0, false, false, -1, ResultVisibility(spec.InResult));
    }
}

// A set over its own field list with ARows rows; row r holds "<field> r" texts (numbers for
// numeric fields).
inline TRef<TTestRecords> NewSet(std::initializer_list<TFieldSpec> ASpecs, int32_t ARows) {
    auto* fields = new TClassFields(QStringLiteral("TEST"), true);
    AddFields(fields, ASpecs);
    fields->__AddRef();
    TRef<TTestRecords> set(new TTestRecords(nullptr, fields));
    fields->__Release();
    for (int32_t r = 0; r < ARows; ++r) {
        TRecord* record = set->Add();
        for (int32_t f = 0; f < fields->Count(); ++f) {
            TClassField* field = fields->Get(f);
            if (field->DataType() == dtInteger)
                record->InternalSetValueByIndex(f, r, false);
            else
                record->InternalSetValueByIndex(f, QStringLiteral("%1 %2").arg(field->GetName()).arg(r), false);
        }
        record->SetStatus(usUnmodified);
    }
    return set;
}

inline TVariant Array(std::initializer_list<TVariant> AItems) {
    TVariant array = TVariant::CreateArray(varVariant, 0, int32_t(AItems.size()) - 1);
    int32_t i = 0;
    for (const TVariant& item : AItems)
        array.PutElement(i++, item);
    return array;
}

inline TRef<TUIAttribute> Attribute(const QString& AName, TDataClassField::DataType AType = dtVarString,
                                    const TVariant& AValue = TVariant()) {
    TRef<TUIAttribute> attribute = MakeRef<TUIAttribute>(AName, AValue, AType);
    attribute->SetLabel(AName + QStringLiteral(" caption"));
    return attribute;
}

inline TVariant Of(Tv8Object* AObject) {
    return UIScript::VariantOf(AObject);
}

// The messages a records view gives its script view.
struct TMessage {
    TDataRecordsView::TMessageKind Kind;
    QString Text;
    int32_t StackSize;
};

class TRecordingRecordsView : public TDataRecordsView {
public:
    std::vector<TMessage> Messages;
    QStringList Texts() const {
        QStringList texts;
        for (const TMessage& m : Messages)
            texts << m.Text;
        return texts;
    }

protected:
    void Message(TMessageKind AKind, const QString& AText, int32_t ACallStackSize) override {
        Messages.push_back({AKind, AText, ACallStackSize});
    }
};

using AttributesMaskTests::Thrown;

// A records view shown at 600 by 300 for each test.
class ShownRecordsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
    }
    void TearDown() override { fView.reset(); }

    std::unique_ptr<TRecordingRecordsView> fView;
};

} // namespace RecordsViewTests
