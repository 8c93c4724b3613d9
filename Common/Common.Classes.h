// Root classes of the system: the counted and the uncounted interface implementations, the host
// object that scripts can see, the records shared with the script bridge, and the persistent
// objects, collections and items that load and save themselves through the serializer.
// The smart pointer, the locks and the generic containers of this unit are in Common.Containers.h.
#pragma once

#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TStream;

// ---------------------------------------------------------------------------------------------
// Interfaces

// Base of the system's interfaces: reaches the implementing object.
class IBaseInterface : public virtual IUnknown {
public:
    virtual TObject* _obj() = 0;
};

// Reads properties and calls methods of an object by name (the script twin of a host object).
class IInvokable : public virtual IUnknown {
public:
    virtual TVariant Get(const QString& name) = 0;
    virtual TVariant Call(const QString& name, const TVariantArray& arguments) = 0;
    TVariant Call0(const QString& name) { return Call(name, {}); }
    TVariant Call1(const QString& name, const TVariant& a1) { return Call(name, {a1}); }
    TVariant Call2(const QString& name, const TVariant& a1, const TVariant& a2) { return Call(name, {a1, a2}); }
    TVariant Call3(const QString& name, const TVariant& a1, const TVariant& a2, const TVariant& a3) {
        return Call(name, {a1, a2, a3});
    }
    TVariant Call4(const QString& name, const TVariant& a1, const TVariant& a2, const TVariant& a3,
                   const TVariant& a4) {
        return Call(name, {a1, a2, a3, a4});
    }
    TVariant Call5(const QString& name, const TVariant& a1, const TVariant& a2, const TVariant& a3,
                   const TVariant& a4, const TVariant& a5) {
        return Call(name, {a1, a2, a3, a4, a5});
    }
};

// Calls a script function with Variant arguments: what host modules keep of a script callback.
class ICallable : public virtual IUnknown {
public:
    virtual TVariant Call(const TVariantArray& arguments) = 0;
    TVariant Call0() { return Call({}); }
    TVariant Call1(const TVariant& a1) { return Call({a1}); }
    TVariant Call2(const TVariant& a1, const TVariant& a2) { return Call({a1, a2}); }
    TVariant Call3(const TVariant& a1, const TVariant& a2, const TVariant& a3) { return Call({a1, a2, a3}); }
    TVariant Call4(const TVariant& a1, const TVariant& a2, const TVariant& a3, const TVariant& a4) {
        return Call({a1, a2, a3, a4});
    }
    TVariant Call5(const TVariant& a1, const TVariant& a2, const TVariant& a3, const TVariant& a4,
                   const TVariant& a5) {
        return Call({a1, a2, a3, a4, a5});
    }
};

// ---------------------------------------------------------------------------------------------
// Counted and uncounted implementations

// The reference-counted base of every interface implementation. A new object has no references;
// the first holder's _AddRef brings the count to 1 and the release that takes it back to 0 destroys
// the object. Bit 31 of the count marks an object whose destruction has begun. Constructors must
// not hand out counted references to the object under construction.
class TInterfacedObject : public TObject, public virtual IBaseInterface {
    Q_GADGET
    QV_OBJECT(TInterfacedObject)
public:
    TInterfacedObject() = default;
    ~TInterfacedObject() override = default;

    int32_t _AddRef() noexcept override;
    int32_t _Release() noexcept override;
    TObject* _obj() override { return this; }

    // The number of references (without the destruction mark).
    int32_t RefCount() const noexcept { return fRefCount.load(std::memory_order_acquire) & 0x7FFFFFFF; }
    bool IsBeingDestroyed() const noexcept { return (fRefCount.load() & int32_t(0x80000000)) != 0; }

    // Refuses to free an object that still has references (EInvalidPointer).
    void BeforeDestruction() override;

    // A variant of the unknown-interface kind holding this object.
    TVariant AsVariant();

    static void AddRef(TInterfacedObject* obj) noexcept {
        if (obj) obj->_AddRef();
    }
    // Gives up one reference without freeing the object when none is left: for a host object that a
    // script constructor returns, whose twin takes the reference that keeps it.
    static void HandOver(TInterfacedObject* obj) noexcept {
        if (obj) obj->fRefCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    // Sets the variable to nil first, then releases one reference.
    template <class T> static void ReleaseAndNil(T*& obj) noexcept {
        T* o = obj;
        obj = nullptr;
        if (o) static_cast<TInterfacedObject*>(o)->_Release();
    }

protected:
    std::atomic<int32_t> fRefCount{0};
};

template <class T> inline void ReleaseAndNil(T*& obj) noexcept { TInterfacedObject::ReleaseAndNil(obj); }

// Creates a counted object and returns the first reference to it.
template <class T, class... A> TRef<T> MakeRef(A&&... args) {
    return TRef<T>(new T(std::forward<A>(args)...));
}

// Implements interfaces without counting: the object has one owner that frees it.
class TObjectImplements : public TObject, public virtual IBaseInterface {
    Q_GADGET
    QV_OBJECT(TObjectImplements)
public:
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    TObject* _obj() override { return this; }
    TVariant AsVariant();

protected:
    int32_t fRefCount = 0; // kept for layout; nothing uses it
};

// Base of the client session object: carries the script context of the session.
class TSessionBase : public TObjectImplements {
    Q_GADGET
    QV_OBJECT(TSessionBase)
public:
    TObject* _js_context = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Host objects that scripts can see

class Tv8Object;
using Tv8InvokeGetProc = std::function<TVariant(Tv8Object*, const QString&)>;
using Tv8InvokeCallProc = std::function<TVariant(Tv8Object*, const QString&, const TVariantArray&)>;

// The link of a host object to its script twin. The script binding fills and clears these fields;
// this class only keeps them.
class Tv8Object : public TInterfacedObject, public virtual IInvokable {
    Q_GADGET
    QV_OBJECT(Tv8Object)
public:
    Tv8Object() = default;
    Tv8Object(TObject* js_context_, void* js_instance_) : _js_context(js_context_), _js_instance(js_instance_) {}
    explicit Tv8Object(TSessionBase* session) : _js_context(session ? session->_js_context : nullptr) {}

    TVariant Get(const QString& name) override;
    TVariant Call(const QString& name, const TVariantArray& arguments) override;

    TObject* js_context() const { return _js_context; }
    void js_context(TObject* value) { _js_context = value; }
    void* js_instance() const { return _js_instance; }
    void js_instance(void* value) { _js_instance = value; }
    static void* js_instance(const Tv8Object* obj) { return obj ? obj->_js_instance : nullptr; }
    void** js_instance_ptr() { return &_js_instance; }
    void* js_class_template() const { return _js_class_template; }
    void js_class_template(void* value) { _js_class_template = value; }
    int32_t js_strong_counter() const { return _js_strong_counter; }
    void js_invoke_get(Tv8InvokeGetProc callback) { _js_invoke_get = std::move(callback); }
    void js_invoke_call(Tv8InvokeCallProc callback) { _js_invoke_call = std::move(callback); }
    bool js_track() const { return _js_track; }
    void js_track(bool value) { _js_track = value; }
    bool IsStrong() const { return _js_strong_counter > 0; }

    TObject* _js_context = nullptr;
    void* _js_instance = nullptr;
    void* _js_class_template = nullptr;
    int32_t _js_strong_counter = 0;
    Tv8InvokeGetProc _js_invoke_get;
    Tv8InvokeCallProc _js_invoke_call;
    bool _js_track = false;
};

// Callbacks that the script binding and the application model hand to asynchronous evaluations.
struct TErrorData;
using TErrorCallback = std::function<void(TErrorData*)>;
template <class T = void> struct TSuccessCallbackOf {
    using type = std::function<void(const T&)>;
};
template <> struct TSuccessCallbackOf<void> {
    using type = std::function<void()>;
};
template <class T = void> using TSuccessCallback = typename TSuccessCallbackOf<T>::type;

// The names of one kind of plain script object's own properties, in order. The engine's binding
// makes the shape once and keeps it while the engine runs, by the shape's address: a shape lives as
// long as the program (a static).
struct TScriptObjectShape {
    QStringList Names;
};

// What code below the script engine (the record model, the application model) asks of host
// objects' script twins and of a session's script context. The engine installs its binding when it
// starts; without one (no engine in the program, or none started yet) twins have no members, strong
// and weak requests and sealing do nothing, and an evaluation raises.
class IScriptBinding {
public:
    virtual ~IScriptBinding() = default;
    // The twin's member of that name is a function; false without a twin or a context.
    virtual bool FunctionExists(Tv8Object* AObject, const QString& AName) = 0;
    // The twin's property (a getter runs); Null without a twin or a context.
    virtual TVariant Get(Tv8Object* AObject, const QString& AName) = 0;
    virtual void Set(Tv8Object* AObject, const QString& AName, const TVariant& AValue) = 0;
    // Calls the twin's method. Without a success callback it waits for a returned promise and
    // raises a script error or rejection with the script's text; with one it returns Null at once
    // and later calls one of the two.
    virtual TVariant Call(Tv8Object* AObject, const QString& AName, const TVariantArray& AArguments,
                          TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) = 0;
    virtual void MakeStrong(Tv8Object* AObject) = 0;
    virtual void MakeWeak(Tv8Object* AObject) = 0;
    virtual void Seal(Tv8Object* AObject) = 0;
    // Evaluates the text under the name in a script context (a session's _js_context), waiting or
    // not as Call does.
    virtual TVariant Eval(TObject* AContext, const QString& AName, const QString& AText,
                          TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) = 0;
    // Hands an error record (a message, maybe with an action) to the context's error callback, as
    // the context's own errors go; nothing without a context.
    virtual void ReportError(TObject* AContext, TErrorData* AError) = 0;

    // Calls a script function with AThis as this (none: undefined) and hands back what it returns,
    // a promise as it is (a caller that must answer at once refuses one). By default the awaiting
    // call of the function's "call" member; the engine's binding returns the promise itself.
    virtual TVariant CallUnawaited(Tv8Object* AFunction, Tv8Object* AThis, const TVariantArray& AArguments);
    // A new plain script object of the context (as Eval takes it) holding the values under the
    // names. By default an evaluated "({})" and one Set per property; the engine's binding makes it
    // in one step.
    virtual TVariant NewObject(TObject* AContext, const QStringList& ANames, const TVariantArray& AValues);
    // A new plain script object of the shape, the values (one for each name) in its order. By
    // default NewObject with the shape's names; the engine's binding fills in the shape's template.
    virtual TVariant NewShapedObject(TObject* AContext, const TScriptObjectShape& AShape,
                                     std::span<const TVariant> AValues);
    // Puts the values (one for each name) into the object's properties of the shape's names, in
    // its order. By default one Set for each.
    virtual void FillShapedObject(Tv8Object* AObject, const TScriptObjectShape& AShape,
                                  std::span<const TVariant> AValues);
    // One firing of an event into a script handler. The event object is a new one of the shape
    // holding the values (AEvent empty) or AEvent refilled with them; the shape's first two names
    // are the targets, its third the flag a handler sets. The handler runs as
    // AFunction.call(AThis, event); once it has ended (at once, or when its promise settles) the
    // flag is read, the targets that were given (not undefined) are put back to Null, and AOnEnd
    // gets the flag read. A failure puts the targets back before AOnError. Answers the flag as
    // the call returns when AOnEnd has not had it yet; raises as Call does. By default the steps
    // one by one (NewShapedObject or FillShapedObject, Call, Get, Set); the engine's binding takes
    // them in one bridge call.
    virtual TVariant FireEvent(TObject* AContext, const TScriptObjectShape& AShape,
                               std::span<const TVariant> AValues, const TVariant& AEvent,
                               Tv8Object* AFunction, Tv8Object* AThis, TSuccessCallback<TVariant> AOnEnd,
                               TErrorCallback AOnError);
};

// The installed binding, never none: the one without an engine until one is installed.
IScriptBinding* ScriptBinding();
// Installs a binding; none puts back the one without an engine. Main thread only.
void SetScriptBinding(IScriptBinding* ABinding);

// ---------------------------------------------------------------------------------------------
// Records shared with the script bridge (packed; their layout is the bridge's)

#pragma pack(push, 1)
struct TStackFrameInfo {
    int32_t _frame = 0;
    int32_t _line = 0;
    int32_t _column = 0;
    const char16_t* _source_line = nullptr;
    const char16_t* _source_url = nullptr;
    const char16_t* _source = nullptr;
};

struct TErrorData {
    int32_t _kind = 0;
    const char16_t* _error = nullptr;
    const char16_t* _source_url = nullptr;
    const char16_t* _source_line = nullptr;
    int32_t _line = 0;
    int32_t _column = 0;
    TStackFrameInfo* _call_stack = nullptr;
    int32_t _call_stack_size = 0;
    bool _handled = false;
    bool _own_data = false;
    TVarData _action_handler{};
};
#pragma pack(pop)

static_assert(sizeof(TStackFrameInfo) == 36);
static_assert(offsetof(TStackFrameInfo, _source_line) == 12);
static_assert(offsetof(TStackFrameInfo, _source) == 28);
static_assert(sizeof(TErrorData) == 74);
static_assert(offsetof(TErrorData, _source_line) == 20);
static_assert(offsetof(TErrorData, _call_stack) == 36);
static_assert(offsetof(TErrorData, _call_stack_size) == 44);
static_assert(offsetof(TErrorData, _handled) == 48);
static_assert(offsetof(TErrorData, _own_data) == 49);
static_assert(offsetof(TErrorData, _action_handler) == 50);

// The options of a file or folder browse dialog that a script hands to the application model.
class TBrowseOptions : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TBrowseOptions)
    Q_PROPERTY(bool IsOpen MEMBER IsOpen)
    Q_PROPERTY(bool IsSave MEMBER IsSave)
    Q_PROPERTY(bool IsMultiselect MEMBER IsMultiselect)
    Q_PROPERTY(bool PromptOverwrite MEMBER PromptOverwrite)
    Q_PROPERTY(bool PickFolders MEMBER PickFolders)
    Q_PROPERTY(bool NoChangeDir MEMBER NoChangeDir)
    Q_PROPERTY(bool PathMustExist MEMBER PathMustExist)
    Q_PROPERTY(bool FileMustExist MEMBER FileMustExist)
    Q_PROPERTY(bool ShowHidden MEMBER ShowHidden)
    Q_PROPERTY(bool HideReadOnly MEMBER HideReadOnly)
    Q_PROPERTY(bool AddToRecent MEMBER AddToRecent)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(QString Directory MEMBER Directory)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(TStringDynArray Filter MEMBER Filter)
    Q_PROPERTY(QString SelectFilter MEMBER SelectFilter)
public:
    bool IsOpen = false;
    bool IsSave = false;
    bool IsMultiselect = false;
    bool PromptOverwrite = false;
    bool PickFolders = false;
    bool NoChangeDir = false;
    bool PathMustExist = false;
    bool FileMustExist = false;
    bool ShowHidden = false;
    bool HideReadOnly = false;
    bool AddToRecent = false;
    QString Title;
    QString Directory;
    QString FileName;
    TStringDynArray Filter;
    QString SelectFilter;
};

// ---------------------------------------------------------------------------------------------
// Persistent objects, owned collections and collection items

// An object that can copy itself from another (Assign) and into another (AssignTo).
class TPersistent : public TObject {
    Q_GADGET
    QV_OBJECT(TPersistent)
public:
    // Copies the source into this object; by default asks the source to AssignTo this object.
    virtual void Assign(TPersistent* source);

protected:
    // Raises EConvertError "Cannot assign a %s to a %s".
    virtual void AssignTo(TPersistent* dest);
    [[noreturn]] void AssignError(TPersistent* source);
};

class TCollection;

// An item of an owned collection: it knows its collection, its position and its id.
class TCollectionItem : public TPersistent {
    Q_GADGET
    QV_OBJECT(TCollectionItem)
public:
    // Creates the item in the collection (nullptr: an item of no collection).
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return fCollection; }
    virtual void SetCollection(TCollection* value);
    int32_t Index() const;
    virtual void SetIndex(int32_t value);
    int32_t ID() const { return fID; }
    virtual QString GetDisplayName() const;
    virtual void SetDisplayName(const QString& value);

protected:
    // Tells the collection that this item changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* fCollection = nullptr;
    int32_t fID = 0;
};

using TCollectionItemFactory = TCollectionItem* (*)(TCollection* collection);

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An owned collection of items of one class; it frees the items it holds.
class TCollection : public TPersistent, public ICollectionSerialization {
    Q_GADGET
    QV_OBJECT(TCollection)
public:
    explicit TCollection(TCollectionItemFactory itemFactory);
    ~TCollection() override;

    // A new item of the collection's item class, appended.
    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t index);
    void Delete(int32_t index);
    void Clear();
    void Exchange(int32_t index1, int32_t index2);
    void Move(int32_t from, int32_t to);
    int32_t Count() const { return int32_t(fItems.size()); }
    TCollectionItem* GetItem(int32_t index) const;
    TCollectionItem* FindItemID(int32_t id) const;
    void SetCapacity(int32_t capacity) { fItems.reserve(size_t(capacity > 0 ? capacity : 0)); }
    virtual void BeginUpdate() { ++fUpdateCount; }
    virtual void EndUpdate();
    int32_t UpdateCount() const { return fUpdateCount; }
    TCollectionItemFactory ItemFactory() const { return fItemFactory; }
    // Copies the items of another collection through the items' Assign.
    void Assign(TPersistent* source) override;

    // ICollectionSerialization
    int32_t _CollectionCount() const override { return Count(); }
    TObject* _CollectionItem(int32_t index) override { return GetItem(index); }
    TObject* _CollectionAdd() override { return Add(); }
    void _CollectionClear() override { Clear(); }
    void _CollectionReserve(int32_t count) override { SetCapacity(count); }
    std::unique_ptr<TObject> _CollectionScratchItem() override;
    void _CollectionBeginUpdate() override { BeginUpdate(); }
    void _CollectionEndUpdate() override { EndUpdate(); }

protected:
    virtual void Added(TCollectionItem* item) {}
    virtual void Deleting(TCollectionItem* item) {}
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    virtual void SetItemName(TCollectionItem* item) {}
    virtual void Update(TCollectionItem* item) {}
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TCollectionItemFactory fItemFactory;
    std::vector<TCollectionItem*> fItems;
    int32_t fNextID = 0;
    int32_t fUpdateCount = 0;
};

// Loading and saving through the serializer, one implementation for the persistent object and
// the collection: Self counts the loads and saves in its fLoading and fSaving, which stay raised
// for the length of the call, also when it fails.
template <class Self> class TLoadSave {
public:
    virtual ~TLoadSave() = default;
    virtual void LoadFromStream(TStream& stream, TSerializationOptions options);
    virtual void SaveToStream(TStream& stream, TSerializationOptions options);
    virtual void LoadFromFile(const QString& fileName, TSerializationOptions options);
    virtual void SaveToFile(const QString& fileName, TSerializationOptions options);
    virtual void FromString(const QString& text, TSerializationOptions options);
    virtual QString ToString(TSerializationOptions options);

private:
    Self& Me() { return static_cast<Self&>(*this); }
};

// Loading, saving and destroying state shared along an owner chain.
class TYRPersistent : public TPersistent, public TLoadSave<TYRPersistent> {
    Q_GADGET
    QV_OBJECT(TYRPersistent)
public:
    TYRPersistent() = default;
    explicit TYRPersistent(TObject* parent) : fParent(parent) {}
    ~TYRPersistent() override { fDestroying = true; }

    bool IsLoading() const;
    void SetIsLoading(bool value) { fLoading += value ? 1 : -1; }
    bool IsSaving() const;
    bool IsDestroying() const;
    TObject* Parent() const { return fParent; }
    void BeforeDestruction() override { fDestroying = true; }

protected:
    friend struct TChainAccess;
    friend class TLoadSave<TYRPersistent>;
    TObject* fParent = nullptr;
    int32_t fLoading = 0;
    int32_t fSaving = 0;
    bool fDestroying = false;
};

// An owned collection that knows its owner and loads and saves itself.
class TYRCollectionBase : public TCollection, public TLoadSave<TYRCollectionBase>, public virtual IUnknown {
    Q_GADGET
    QV_OBJECT(TYRCollectionBase)
public:
    TYRCollectionBase(TCollectionItemFactory itemFactory, TObject* parent)
        : TCollection(itemFactory), fParent(parent) {}
    ~TYRCollectionBase() override { fDestroying = true; }

    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    bool IsLoading() const;
    void SetIsLoading(bool value) { fLoading += value ? 1 : -1; }
    bool IsSaving() const;
    bool IsDestroying() const;
    bool IsEmpty() const { return Count() == 0; }
    TObject* Parent() const { return fParent; }
    void BeforeDestruction() override { fDestroying = true; }

    // An empty stream leaves the items as they are; otherwise the reader replaces them once the
    // text has been parsed and checked, so a damaged stream leaves them in place.
    void LoadFromStream(TStream& stream, TSerializationOptions options) override;

protected:
    friend struct TChainAccess;
    friend class TLoadSave<TYRCollectionBase>;
    TObject* fParent = nullptr;
    int32_t fLoading = 0;
    int32_t fSaving = 0;
    bool fDestroying = false;
    int32_t fRefCount = 0; // kept for layout; nothing uses it
};

// An item of a TYRCollection, or an item of no collection with an owner of its own.
class TYRCollectionItem : public TCollectionItem {
    Q_GADGET
    QV_OBJECT(TYRCollectionItem)
public:
    explicit TYRCollectionItem(TCollection* collection) : TCollectionItem(collection) {}

    // An item of type T that belongs to no collection and has `parent` as its owner.
    template <class T> static std::unique_ptr<T> CreateOwned(TObject* parent) {
        auto item = std::make_unique<T>(nullptr);
        item->fParent = parent;
        return item;
    }

    bool IsLoading() const;
    bool IsSaving() const;
    bool IsDestroying() const;
    // The owner when set, else the collection.
    TObject* Parent() const;

protected:
    friend struct TChainAccess;
    TObject* fParent = nullptr;
};

// The owned collection of items of class T.
template <class T> class TYRCollection : public TYRCollectionBase {
public:
    explicit TYRCollection(TObject* parent = nullptr) : TYRCollectionBase(&CreateItem, parent) {}

    T* Add() { return static_cast<T*>(TCollection::Add()); }
    T* Get(int32_t index) const { return static_cast<T*>(GetItem(index)); }
    T* operator[](int32_t index) const { return Get(index); }
    // Copies the item into the one at that position.
    void Set(int32_t index, T* item) { Get(index)->Assign(item); }

    class iterator {
    public:
        iterator(const TYRCollection* c, int32_t i) : fCollection(c), fIndex(i) {}
        T* operator*() const { return fCollection->Get(fIndex); }
        iterator& operator++() {
            ++fIndex;
            return *this;
        }
        bool operator!=(const iterator& other) const { return fIndex != other.fIndex; }

    private:
        const TYRCollection* fCollection;
        int32_t fIndex;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, Count()); }

    // Ascending by compare; the contents move through Assign, the items keep their places.
    void Sort(const std::function<int(T*, T*)>& compare) {
        std::unique_ptr<T> scratch(static_cast<T*>(CreateItem(nullptr)));
        for (int32_t i = 0; i < Count(); ++i)
            for (int32_t j = i + 1; j < Count(); ++j)
                if (compare(Get(i), Get(j)) > 0) {
                    scratch->Assign(Get(i));
                    Get(i)->Assign(Get(j));
                    Get(j)->Assign(scratch.get());
                }
    }

private:
    static TCollectionItem* CreateItem(TCollection* collection) { return new T(collection); }
};

#include "Common/Common.Containers.h"
