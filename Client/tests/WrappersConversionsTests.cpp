// Script values the record model reads as data classes, class fields, sort items and a class's
// layout, made by the real data-class and field wrappers.
#include "Client/tests/WrappersQueryTestSupport.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.ItemConversions.h"

#include "Common/Common.ClassFields.h"

namespace {

using namespace WrappersTests;

using Conversions = WrapperFixture;

// Each script expression is converted once and the same value is put to all three checks, so a row
// also shows that a class is not taken for a field, nor a field for a class. An object that merely
// holds a field, an instance of a class and the text of a class name are neither.
TEST_F(Conversions, DataClassAndFieldObjectsOfScripts) {
    struct TCase {
        const char* Code;
        TDataClass* Class; // nullptr: not a data class
        const char* Field; // nullptr: not a field object
    };
    const TCase cases[] = {
        {"Customer.dataClass", customer.get(), nullptr},
        {"Orders.dataClass.as('o')", orders.get(), nullptr},
        {"Customer.name", nullptr, "NAME"},
        {"Orders.customer.name", nullptr, "NAME"},
        {"new Customer()", nullptr, nullptr},
        {"({field: Customer.name})", nullptr, nullptr},
        {"7", nullptr, nullptr},
        {"'CUSTOMER'", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        const TVariant value = Value(QLatin1String(c.Code));
        // Starts as null, so for a refused value the comparison with a null Class also proves that
        // the output was left null.
        TDataClass* cls = nullptr;
        EXPECT_EQ(TDataClass::IsDataClassObject(value, cls), c.Class != nullptr) << c.Code;
        EXPECT_EQ(cls, c.Class) << c.Code;
        TRef<IDataClass> intf;
        EXPECT_EQ(TDataClass::IsDataClassObject(value, intf), c.Class != nullptr) << c.Code;
        // The cast gives the class's interface pointer, the type that the TRef holds, so that both
        // sides compare as the same pointer.
        EXPECT_EQ(intf.get(), c.Class ? static_cast<IDataClass*>(c.Class) : nullptr) << c.Code;
        TClassField* field = nullptr;
        EXPECT_EQ(TDataClass::IsDataClassFieldObject(value, field), c.Field != nullptr) << c.Code;
        // A path through a lookup still ends in the field of the target class:
        // Orders.customer.name gives NAME here, whereas a sort item names it CUSTOMER_NAME.
        EXPECT_EQ(field ? field->GetName() : QString(), c.Field ? QLatin1String(c.Field) : QLatin1String()) << c.Code;
    }
    // The class record itself, as the model hands it to scripts.
    TDataClass* cls = nullptr;
    EXPECT_TRUE(TDataClass::IsDataClassObject(customer->AsVariant(), cls));
    EXPECT_EQ(cls, customer.get());
}

TEST_F(Conversions, SortItemsOfFieldObjectsTakeTheirClassAndPath) {
    // Both conversions share this reference, so the second must replace what the first left: a
    // stale item would still say CUSTOMER and desc.
    TRef<TSortingItem> item;
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(Value(QStringLiteral("({field: Customer.name, sorting: 'desc'})")), item));
    EXPECT_EQ(item->GetDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(item->GetField(), QStringLiteral("NAME"));
    EXPECT_EQ(item->GetSort(), QStringLiteral("desc"));
    // Through the lookup: the root class and the parent's SQL name.
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(Value(QStringLiteral("({field: Orders.customer.name})")), item));
    EXPECT_EQ(item->GetDataClass(), QStringLiteral("ORDERS"));
    EXPECT_EQ(item->GetField(), QStringLiteral("CUSTOMER_NAME"));
    // Without a sorting property the direction is asc.
    EXPECT_EQ(item->GetSort(), QStringLiteral("asc"));
}

TEST_F(Conversions, TheLayoutIsTheAttributesOfTheClassDescription) {
    // Has to precede any script access to Orders.dataClass in this test; the next script describes
    // Customer only.
    EXPECT_EQ(orders->AttributesLayout(), nullptr) << "no description of the class yet";
    Eval(QStringLiteral("globalThis.described = Customer.dataClass; ''"));
    ASSERT_NE(customer->_js_class_instance, nullptr);
    // The generated getter without layout code: undefined, no attributes.
    EXPECT_EQ(customer->AttributesLayout(), nullptr);
    // The property must stay configurable, or the redefinition further down would throw a
    // TypeError.
    Eval(QStringLiteral("Object.defineProperty(described, 'attributesLayout', {get: () => [Customer.name, "
                        "Customer.city], configurable: true}); ''"));
    const TRef<TUIAttributes> layout = customer->AttributesLayout();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->Count(), 2);
    EXPECT_EQ(layout->Attribute(0)->GetName(), QStringLiteral("NAME"));
    EXPECT_EQ(layout->Attribute(1)->GetName(), QStringLiteral("CITY"));
    // A number is no list of attributes. The null result after a layout of two also shows that the
    // getter is read again on each call, not answered from the earlier layout.
    Eval(QStringLiteral("Object.defineProperty(described, 'attributesLayout', {get: () => 5}); ''"));
    EXPECT_EQ(customer->AttributesLayout(), nullptr);
}

} // namespace
