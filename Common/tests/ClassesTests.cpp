// Tests of the root classes: counted references and their release, variants of them, invokables and
// assign errors.
#include "Common/tests/TestObjects.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Counts its destructions so that the tests can see when the last reference went.
class TCounted : public TInterfacedObject {
public:
    // Only the pointer is kept, so the counter must outlive the object; the tests declare it
    // first.
    explicit TCounted(int* destroyed) : fDestroyed(destroyed) {}
    // Adds instead of setting a flag, so a second destruction would show up as 2.
    ~TCounted() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

TEST(ClassesRefCount, LastReleaseDestroys) {
    int destroyed = 0;
    auto* obj = new TCounted(&destroyed);
    // A new object starts at 0, not 1; the first holder has to add its own reference.
    EXPECT_EQ(obj->RefCount(), 0);
    EXPECT_EQ(obj->_AddRef(), 1);
    EXPECT_EQ(obj->_AddRef(), 2);
    EXPECT_EQ(obj->_Release(), 1);
    EXPECT_EQ(destroyed, 0);
    // The object is gone after this call, so the next check reads the local counter and leaves obj
    // alone.
    EXPECT_EQ(obj->_Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(ClassesRefCount, ReleaseAndNil) {
    TCounted* none = nullptr;
    ReleaseAndNil(none); // nothing to do
    EXPECT_EQ(none, nullptr);

    int destroyed = 0;
    auto* obj = new TCounted(&destroyed);
    // The release below needs a reference to give back: the count goes from 0 to 1 here, then to
    // 0, which destroys the object.
    TInterfacedObject::AddRef(obj);
    TInterfacedObject::ReleaseAndNil(obj);
    // The helper takes the pointer by reference and clears the caller's variable, so no dangling
    // pointer stays behind.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(ClassesRefCount, CountedReferencesAndVariants) {
    int destroyed = 0;
    {
        TRef<TCounted> a = MakeRef<TCounted>(&destroyed);
        TRef<TCounted> b = a;
        EXPECT_EQ(a->RefCount(), 2);
        // The variant holds a counted reference of its own, which lifts the count from 2 to 3.
        TVariant v = a->AsVariant();
        EXPECT_EQ(v.VType(), varUnknown);
        EXPECT_EQ(a->RefCount(), 3);
        TRef<IBaseInterface> base = Supports<IBaseInterface>(a);
        // Has to stop the test on failure, because the next line goes through base.
        ASSERT_TRUE(base);
        EXPECT_EQ(base->_obj(), a.get());
        // An interface the object lacks gives an empty reference, not an exception.
        EXPECT_FALSE(Supports<IInvokable>(a));
    }
    // The references a, b and base and the variant v all ended with the block. Exactly one
    // destruction shows that their adds and releases balance.
    EXPECT_EQ(destroyed, 1);
}

TEST(ClassesRefCount, FreeingAReferencedObjectIsRefused) {
    int destroyed = 0;
    TRef<TCounted> ref = MakeRef<TCounted>(&destroyed);
    TCounted* raw = ref.get();
    // The object is still held by ref, so Free must throw before it destroys anything; ref then
    // releases it normally at the end of the test.
    EXPECT_THROW(raw->Free(), EInvalidPointer);
    EXPECT_EQ(destroyed, 0);
}

TEST(ClassesV8Object, InvokableNeedsItsCallbacks) {
    TRef<TBrowseOptions> opts = MakeRef<TBrowseOptions>();
    try {
        // No callback is set yet, so the call must throw, and the message names the object's
        // actual class.
        opts->Call0(QStringLiteral("show"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Object of class TBrowseOptions do not support IInvokable interface calls"));
    }
    EXPECT_THROW(opts->Get(QStringLiteral("x")), Exception);

    opts->js_invoke_get([](Tv8Object*, const QString& name) { return TVariant(name + QStringLiteral("!")); });
    // Returns the number of arguments, so Call2 gives 2 because it packs both values into one
    // array, whatever they are.
    opts->js_invoke_call([](Tv8Object*, const QString&, const TVariantArray& args) { return TVariant(int32_t(args.size())); });
    EXPECT_EQ(opts->Get(QStringLiteral("x")).AsString(), QStringLiteral("x!"));
    EXPECT_EQ(opts->Call2(QStringLiteral("f"), TVariant(1), TVariant(2)).AsInteger(), 2);
    // The cast gives the null pointer a type; a null object is expected to yield a null instance.
    EXPECT_EQ(Tv8Object::js_instance(static_cast<const Tv8Object*>(nullptr)), nullptr);
    EXPECT_FALSE(opts->IsStrong());
}

TEST(ClassesPersistent, AssignErrorNamesBothClasses) {
    TSample a;
    TNamed b;
    try {
        // The source comes first in the message and the target second: a is the TSample, b the
        // TNamed.
        b.Assign(&a);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot assign a TSample to a TNamed"));
    }
    // A null source is an error of the same type; it neither clears the target nor passes
    // silently.
    EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(ClassesPersistent, OwnerChainState) {
    THolder holder;
    TNamedItems* items = holder.Fields();
    TNamedItem* item = items->Add();
    EXPECT_FALSE(item->IsLoading());
    // The flag is set on the holder alone. The collection and the item find it by asking up the
    // owner chain, so both follow at once when it changes.
    holder.SetIsLoading(true);
    EXPECT_TRUE(items->IsLoading());
    EXPECT_TRUE(item->IsLoading());
    holder.SetIsLoading(false);
    EXPECT_FALSE(item->IsLoading());

    // An item of no collection asks its own owner, and only persistent owners.
    auto loose = TYRCollectionItem::CreateOwned<TNamedItem>(&holder);
    EXPECT_EQ(loose->Parent(), &holder);
    EXPECT_FALSE(loose->IsLoading());
    holder.SetIsLoading(true);
    EXPECT_TRUE(loose->IsLoading());
    holder.SetIsLoading(false);
    // With neither collection nor owner the chain ends at once: no parent, and not loading.
    TNamedItem orphan(nullptr);
    EXPECT_FALSE(orphan.IsLoading());
    EXPECT_EQ(orphan.Parent(), nullptr);
}

TEST(ClassesPersistent, CollectionLoadFromStream) {
    TNamedItems items;
    items.Add()->Name = QStringLiteral("a");
    TMemoryStream empty;
    items.LoadFromStream(empty, SerializeReadOptions);
    ASSERT_EQ(items.Count(), 1); // an empty stream changes nothing

    TStringStream text(QStringLiteral(R"([{"Name":"x"},{"Name":"y"}])"));
    items.LoadFromStream(text, SerializeReadOptions);
    // Loading replaces the contents, so item a is gone and the count is 2, not 3.
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items[1]->Name, QStringLiteral("y"));
    // The items are expected to have seen the loading state during the read, while the collection
    // has left it once the call returns.
    EXPECT_TRUE(items[1]->SawLoading);
    EXPECT_FALSE(items.IsLoading());
    EXPECT_EQ(items.ToString(SerializeWriteOptions), QStringLiteral(R"([{"Name":"x"},{"Name":"y"}])"));

    // The text breaks off after a complete item z. The count of 2 below shows that a failed read
    // neither empties the collection nor adds z to it.
    TStringStream damaged(QStringLiteral(R"([{"Name":"z"},)"));
    EXPECT_THROW(items.LoadFromStream(damaged, SerializeReadOptions), ESerializationError);
    EXPECT_EQ(items.Count(), 2);
}

TEST(ClassesPersistent, CollectionSortMovesContents) {
    TNamedItems items;
    for (const char* n : {"c", "a", "b"}) items.Add()->Name = QString::fromLatin1(n);
    // Held across both sorts to tell moved contents from moved items.
    TNamedItem* first = items[0];
    // A comparer that finds everything equal must leave the order as it was, so c stays first.
    items.Sort([](TNamedItem*, TNamedItem*) { return 0; });
    EXPECT_EQ(items[0]->Name, QStringLiteral("c"));
    items.Sort([](TNamedItem* a, TNamedItem* b) { return a->Name.compare(b->Name); });
    EXPECT_EQ(items[0], first); // the item stays, its contents moved
    QStringList names;
    for (TNamedItem* i : items) names << i->Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(ClassesPersistent, FilesAndCounters) {
    TSample s;
    s.Count = 3;
    const QString path = QDir::tempPath() + QStringLiteral("/quorvane-classes-test.json");
    s.SaveToFile(path, SerializeWriteOptions);
    // A fresh object, so a Count of 3 can only come from the file.
    TSample back;
    back.LoadFromFile(path, SerializeReadOptions);
    EXPECT_EQ(back.Count, 3);
    // Also prepares the next check, which needs the same path to be missing.
    QFile::remove(path);

    EXPECT_THROW(back.LoadFromFile(path, SerializeReadOptions), EFOpenError);
    // The loading state must be left on the error path too, both after a failed open and after
    // damaged text; otherwise the object would go on reporting that it is loading.
    EXPECT_FALSE(back.IsLoading());
    EXPECT_THROW(back.FromString(QStringLiteral("{"), SerializeReadOptions), ESerializationError);
    EXPECT_FALSE(back.IsLoading());
    EXPECT_FALSE(back.IsSaving());
}

} // namespace
