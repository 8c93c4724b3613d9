// Root classes of the system.
#include "Common/Common.Classes.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"

#include <algorithm>
#include <array>
#include <memory>

// ---------------------------------------------------------------------------------------------
// TInterfacedObject

int32_t TInterfacedObject::_AddRef() noexcept { return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// Drops one reference and returns the number left; the caller that takes the count from 1 to 0
// destroys the object. The acquire-release order makes writes done by other threads before their
// release visible to the destructor.
int32_t TInterfacedObject::_Release() noexcept {
    const int32_t before = fRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return before - 1;
    // Mark the destruction in bit 31 so that a late _AddRef cannot make the object look alive.
    int32_t expected = 0;
    // A failed exchange loads the current count into expected, so the next try adds the bit to
    // that value. From then on a reference taken and dropped during destruction moves the count
    // from 0x80000000 to 0x80000001 and back; _Release never sees 1 there, so there is no second
    // delete.
    while (!fRefCount.compare_exchange_weak(expected, expected | int32_t(0x80000000), std::memory_order_acq_rel)) {
    }
    delete this;
    return 0;
}

// Refuses to destroy an object that is still referenced, as when it is deleted directly while
// interface references to it are held.
void TInterfacedObject::BeforeDestruction() {
    if (RefCount() != 0) throw EInvalidPointer(QString::fromLatin1(SInvalidPointer));
}

TVariant TInterfacedObject::AsVariant() { return TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(this))); }

TVariant TObjectImplements::AsVariant() { return TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(this))); }

// ---------------------------------------------------------------------------------------------
// Tv8Object

namespace {
// Marked noreturn because Get and Call rely on it to leave: they use the hook right after the
// check.
[[noreturn]] void RaiseNotInvokable(const Tv8Object* obj) {
    throw Exception(Format("Object of class %s do not support IInvokable interface calls", obj->ClassName()));
}
} // namespace

TVariant Tv8Object::Get(const QString& name) {
    if (!_js_invoke_get) RaiseNotInvokable(this);
    return _js_invoke_get(this, name);
}

TVariant Tv8Object::Call(const QString& name, const TVariantArray& arguments) {
    if (!_js_invoke_call) RaiseNotInvokable(this);
    return _js_invoke_call(this, name, arguments);
}

// ---------------------------------------------------------------------------------------------
// The script binding

namespace {
// Stands in while no engine is set, so callers need no null check. Reads give Null and writes do
// nothing, but Call and Eval throw, since they cannot produce a result; they throw directly and
// leave the error callback unused.
class TNoScriptBinding final : public IScriptBinding {
public:
    bool FunctionExists(Tv8Object*, const QString&) override { return false; }
    TVariant Get(Tv8Object*, const QString&) override { return TVariant::Null(); }
    void Set(Tv8Object*, const QString&, const TVariant&) override {}
    TVariant Call(Tv8Object* AObject, const QString& AName, const TVariantArray&, TSuccessCallback<TVariant>,
                  TErrorCallback) override {
        throw Exception(Format("%s.%s cannot be called: no script engine is running", AObject->ClassName(), AName));
    }
    void MakeStrong(Tv8Object*) override {}
    void MakeWeak(Tv8Object*) override {}
    void Seal(Tv8Object*) override {}
    TVariant Eval(TObject*, const QString& AName, const QString&, TSuccessCallback<TVariant>,
                  TErrorCallback) override {
        throw Exception(Format("Cannot evaluate %s: no script engine is running", AName));
    }
    void ReportError(TObject*, TErrorData*) override {}
};

TNoScriptBinding gNoScriptBinding;
IScriptBinding* gScriptBinding = &gNoScriptBinding;
} // namespace

// Goes through the script function's own "call" method, whose first argument is the this value:
// arguments 1 and 2 are sent as this, 1, 2. Without AThis an empty variant keeps that first place,
// or the real arguments would shift by one. Both callbacks are empty, so a later outcome is not
// reported.
TVariant IScriptBinding::CallUnawaited(Tv8Object* AFunction, Tv8Object* AThis, const TVariantArray& AArguments) {
    TVariantArray arguments;
    arguments.reserve(AArguments.size() + 1);
    arguments.push_back(AThis ? AThis->AsVariant() : TVariant());
    arguments.append(AArguments);
    return Call(AFunction, QStringLiteral("call"), arguments, {}, {});
}

TVariant IScriptBinding::NewObject(TObject* AContext, const QStringList& ANames, const TVariantArray& AValues) {
    // The parentheses make the script an expression; bare braces would be read as an empty block.
    TVariant object = Eval(AContext, QStringLiteral("__event.js"), QStringLiteral("({})"), {}, {});
    auto* base = object.IsInterface() && object.RawInterface() ? dynamic_cast<IBaseInterface*>(object.RawInterface())
                                                               : nullptr;
    // If the result does not wrap a Tv8Object, it is returned as it came, without properties.
    // Names and values are paired by position and the longer list's surplus is ignored.
    if (auto* target = base ? dynamic_cast<Tv8Object*>(base->_obj()) : nullptr)
        for (qsizetype i = 0; i < ANames.size() && i < AValues.size(); ++i)
            Set(target, ANames[i], AValues[i]);
    return object;
}

TVariant IScriptBinding::NewShapedObject(TObject* AContext, const TScriptObjectShape& AShape,
                                         std::span<const TVariant> AValues) {
    return NewObject(AContext, AShape.Names, TVariantArray(AValues.begin(), AValues.end()));
}

// Overwrites the properties by position on an existing object. With three names and two values the
// third property keeps what it had.
void IScriptBinding::FillShapedObject(Tv8Object* AObject, const TScriptObjectShape& AShape,
                                      std::span<const TVariant> AValues) {
    for (qsizetype i = 0; i < AShape.Names.size() && size_t(i) < AValues.size(); ++i)
        Set(AObject, AShape.Names[i], AValues[size_t(i)]);
}

// Calls a handler with an event object and returns or reports the property named third in AShape.
// The first two names are the ones cleared afterwards, so AShape needs at least three names.
// AShape and this binding are captured by reference and pointer and must outlive both callbacks,
// which may run after this method has returned.
TVariant IScriptBinding::FireEvent(TObject* AContext, const TScriptObjectShape& AShape,
                                   std::span<const TVariant> AValues, const TVariant& AEvent,
                                   Tv8Object* AFunction, Tv8Object* AThis, TSuccessCallback<TVariant> AOnEnd,
                                   TErrorCallback AOnError) {
    const auto objectOf = [](const TVariant& AValue) -> Tv8Object* {
        auto* base = AValue.IsInterface() && AValue.RawInterface()
                         ? dynamic_cast<IBaseInterface*>(AValue.RawInterface())
                         : nullptr;
        return base ? dynamic_cast<Tv8Object*>(base->_obj()) : nullptr;
    };
    // State shared by this call and its callbacks. Value holds the event object, which keeps the
    // raw pointer in Object usable; Targets tells which of the first two values were objects;
    // Ended is set once the success callback has run.
    struct TFiring {
        TVariant Value;
        Tv8Object* Object = nullptr;
        std::array<bool, 2> Targets{};
        bool Ended = false;
    };
    const auto firing = std::make_shared<TFiring>();
    // An empty AEvent means a new object; a given one is reused and has its properties overwritten
    // two lines below.
    firing->Value = AEvent.IsEmpty() ? NewShapedObject(AContext, AShape, AValues) : AEvent;
    firing->Object = objectOf(firing->Value);
    if (!AEvent.IsEmpty() && firing->Object) FillShapedObject(firing->Object, AShape, AValues);
    // Only values that are script objects are marked, so a plain number or text in the first two
    // places stays on the event after the call.
    for (size_t i = 0; i < firing->Targets.size() && i < AValues.size(); ++i)
        firing->Targets[i] = objectOf(AValues[i]) != nullptr;
    // Sets the marked properties to Null so that an event kept by the script does not hold on to
    // those objects. The exchange resets each mark, so a second run does nothing.
    const auto clear = [this, &AShape, firing] {
        for (size_t i = 0; i < firing->Targets.size(); ++i)
            if (std::exchange(firing->Targets[i], false) && firing->Object)
                Set(firing->Object, AShape.Names[qsizetype(i)], TVariant::Null());
    };
    const auto read = [this, &AShape, firing] {
        return firing->Object ? Get(firing->Object, AShape.Names[2]) : TVariant();
    };
    const TVariant self = AThis ? AThis->AsVariant() : TVariant();
    Call(
        AFunction, QStringLiteral("call"), {self, firing->Value},
        [firing, read, clear, AOnEnd = std::move(AOnEnd)](const TVariant&) {
            // Read before AOnEnd runs, because that callback may reuse or change the event object.
            const TVariant handled = read();
            firing->Ended = true;
            clear();
            if (AOnEnd) AOnEnd(handled);
        },
        [clear, AOnError = std::move(AOnError)](TErrorData* AError) {
            clear();
            if (AOnError) AOnError(AError);
        });
    // If the handler has already finished, the value went to AOnEnd and an empty variant is
    // returned, so the caller does not act on it twice. If it is still running, or has failed, the
    // caller gets the property as it stands now.
    return firing->Ended ? TVariant() : read();
}

IScriptBinding* ScriptBinding() {
    return gScriptBinding;
}

// The pointer is only stored, not owned: the binding must live until another one, or null, is set.
void SetScriptBinding(IScriptBinding* ABinding) {
    gScriptBinding = ABinding ? ABinding : &gNoScriptBinding;
}

// ---------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

// Called on the destination with the source as argument. By default Assign asks the source's
// AssignTo, which ends here, so a pair of classes that neither side knows how to copy ends in
// EConvertError; a null source is named nil.
void TPersistent::AssignError(TPersistent* source) {
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

// ---------------------------------------------------------------------------------------------
// TCollectionItem and TCollection

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Deleting an item takes it out of its list. TCollection::Delete and Clear depend on this, as
// neither erases the entry itself.
TCollectionItem::~TCollectionItem() {
    if (fCollection) fCollection->RemoveItem(this);
}

// RemoveItem and InsertItem set fCollection, so it is not assigned here. Null just detaches the
// item; moving to another collection gives it a new ID there.
void TCollectionItem::SetCollection(TCollection* value) {
    if (fCollection == value) return;
    if (fCollection) fCollection->RemoveItem(this);
    if (value) value->InsertItem(this);
}

// A linear search, so calling it for each item of a long list costs quadratic time. An item
// without a collection answers -1.
int32_t TCollectionItem::Index() const {
    if (!fCollection) return -1;
    const auto& items = fCollection->fItems;
    return int32_t(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int32_t value) {
    const int32_t current = Index();
    if (current >= 0 && current != value) fCollection->Move(current, value);
}

QString TCollectionItem::GetDisplayName() const { return ClassName(); }

// The text is not stored at this level; the call only signals that this item changed.
void TCollectionItem::SetDisplayName(const QString&) { Changed(false); }

// Passes the item itself when only it changed and null when the whole list did. Nothing is sent
// while an update is open.
void TCollectionItem::Changed(bool allItems) {
    if (fCollection && fCollection->fUpdateCount == 0) fCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemFactory itemFactory) : fItemFactory(itemFactory) {}

TCollection::~TCollection() {
    // Keeps the count above 0 through Clear's own BeginUpdate and EndUpdate, so no Update is sent
    // from a collection that is being destroyed.
    fUpdateCount = 1;
    Clear();
}

// The item enters the list from its own constructor, through SetCollection and InsertItem, so
// nothing is pushed here. Added runs once the item is fully built, whereas the cnAdded notice
// comes while only its base part exists.
TCollectionItem* TCollection::Add() {
    TCollectionItem* item = fItemFactory(this);
    Added(item);
    return item;
}

// Appends first and then moves, so the index is clamped: 99 in a list that now has four items puts
// the new one at 3.
TCollectionItem* TCollection::Insert(int32_t index) {
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

// A bad index throws before anything changes. The notice goes out while the item is still whole
// and in the list; its destructor then removes it.
void TCollection::Delete(int32_t index) {
    TCollectionItem* item = GetItem(index);
    Notify(item, TCollectionNotification::cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (fItems.empty()) return;
    BeginUpdate();
    // Each delete shortens fItems through the item's destructor, which is what ends the loop.
    // Working from the back avoids shifting the remaining entries.
    while (!fItems.empty()) {
        TCollectionItem* item = fItems.back();
        Notify(item, TCollectionNotification::cnDeleting);
        delete item;
    }
    EndUpdate();
}

// The bounds check is that of at(), so a bad index raises std::out_of_range and not EListError; a
// negative one turns into a huge size_t and fails too.
void TCollection::Exchange(int32_t index1, int32_t index2) {
    std::swap(fItems.at(size_t(index1)), fItems.at(size_t(index2)));
    Changed();
}

void TCollection::Move(int32_t from, int32_t to) {
    TCollectionItem* item = GetItem(from);
    // The target counts positions after the item is taken out, so it is the item's final index: in
    // A, B, C, D moving 0 to 2 gives B, C, A, D. The source index is not clamped; GetItem has
    // already thrown if it is wrong.
    to = std::clamp(to, 0, Count() - 1);
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, item);
    Changed();
}

TCollectionItem* TCollection::GetItem(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    return fItems[size_t(index)];
}

// IDs come from a rising counter, so the ID of a deleted item does not come back with a new one,
// and unlike an index it survives moves.
TCollectionItem* TCollection::FindItemID(int32_t id) const {
    for (TCollectionItem* item : fItems)
        if (item->fID == id) return item;
    return nullptr;
}

// In nested updates only the outermost call brings the count to 0 and sends the one Update for all
// changes.
void TCollection::EndUpdate() {
    --fUpdateCount;
    Changed();
}

void TCollection::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    // Closes the update even if copying an item throws; the list then holds the items added up to
    // that point.
    const TScopeGuard ended([this] { EndUpdate(); });
    Clear();
    // The items are made by this collection's factory and filled by their own Assign, so they have
    // this collection's item type and share no pointers with the source list.
    for (TCollectionItem* item : other->fItems) Add()->Assign(item);
}

// Built with a null collection, so it enters no list and the caller alone owns it.
std::unique_ptr<TObject> TCollection::_CollectionScratchItem() {
    return std::unique_ptr<TObject>(fItemFactory(nullptr));
}

void TCollection::Notify(TCollectionItem* item, TCollectionNotification action) {
    if (action == TCollectionNotification::cnDeleting) Deleting(item);
}

void TCollection::Changed() {
    if (fUpdateCount == 0) Update(nullptr);
}

// The link and the ID are set before SetItemName and Notify, so both can rely on them. This often
// runs inside the item's constructor, when the derived part does not exist yet.
void TCollection::InsertItem(TCollectionItem* item) {
    fItems.push_back(item);
    item->fCollection = this;
    item->fID = fNextID++;
    SetItemName(item);
    Notify(item, TCollectionNotification::cnAdded);
    Changed();
}

// Only unlinks: the item is not freed and no cnDeleting notice is sent. An item that is not in the
// list is ignored.
void TCollection::RemoveItem(TCollectionItem* item) {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end()) return;
    fItems.erase(it);
    item->fCollection = nullptr;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Owner-chain state

namespace {
// The question one walk asks all the way up. Loading and saving are counters, so nested runs add
// up; destroying is a flag.
enum class TChainState { Loading, Saving, Destroying };
} // namespace

// The owner-chain walk needs the counters of the three classes; these accessors keep them
// protected for everybody else.
struct TChainAccess {
    static int32_t Loading(const TYRPersistent* o) { return o->fLoading; }
    static int32_t Saving(const TYRPersistent* o) { return o->fSaving; }
    static bool Destroying(const TYRPersistent* o) { return o->fDestroying; }
    static int32_t Loading(const TYRCollectionBase* o) { return o->fLoading; }
    static int32_t Saving(const TYRCollectionBase* o) { return o->fSaving; }
    static bool Destroying(const TYRCollectionBase* o) { return o->fDestroying; }
    static TObject* Parent(const TYRPersistent* o) { return o->fParent; }
    static TObject* Parent(const TYRCollectionBase* o) { return o->fParent; }
    static TObject* Parent(const TYRCollectionItem* o) { return o->fParent; }
};

namespace {
template <class T> bool Own(const T* o, TChainState state) {
    switch (state) {
    case TChainState::Loading: return TChainAccess::Loading(o) > 0;
    case TChainState::Saving: return TChainAccess::Saving(o) > 0;
    case TChainState::Destroying: return TChainAccess::Destroying(o);
    }
    return false;
}

// Declared ahead because ChainState and ItemState call each other.
bool ItemState(const TYRCollectionItem* item, TChainState state);

// A persistent object or collection answers for itself, else asks its owner when the owner is
// one of the three kinds that keep this state.
bool ChainState(const TObject* owner, TChainState state) {
    // Reaching the end of the chain without a hit means no. For an item in a collection owned by
    // an object with a loading count of 1, the walk goes from item to collection, finds 0 there,
    // goes on to the object and answers true.
    if (!owner) return false;
    if (auto* p = dynamic_cast<const TYRPersistent*>(owner))
        return Own(p, state) || ChainState(TChainAccess::Parent(p), state);
    if (auto* c = dynamic_cast<const TYRCollectionBase*>(owner))
        return Own(c, state) || ChainState(TChainAccess::Parent(c), state);
    if (auto* i = dynamic_cast<const TYRCollectionItem*>(owner)) return ItemState(i, state);
    return false;
}

// An item has no counters: it answers what its collection answers, or asks its owner when that is
// a persistent object or another item.
bool ItemState(const TYRCollectionItem* item, TChainState state) {
    // The collection goes first: an item that is in one does not ask its own fParent, whatever
    // that is set to.
    if (TCollection* c = item->Collection()) return ChainState(c, state);
    TObject* parent = TChainAccess::Parent(item);
    if (!parent) return false;
    if (dynamic_cast<const TYRPersistent*>(parent) || dynamic_cast<const TYRCollectionItem*>(parent))
        return ChainState(parent, state);
    return false;
}

void ReadInto(TObject* obj, TStream& stream, TSerializationOptions options) {
    TReader reader(options);
    reader.ReadObject(obj, stream);
}

void WriteFrom(TObject* obj, TStream& stream, TSerializationOptions options) {
    TWriter writer(options);
    writer.WriteObject(obj, stream);
}
} // namespace

bool TYRPersistent::IsLoading() const { return ChainState(this, TChainState::Loading); }
bool TYRPersistent::IsSaving() const { return ChainState(this, TChainState::Saving); }
bool TYRPersistent::IsDestroying() const { return ChainState(this, TChainState::Destroying); }

// The count is raised only while the reader runs, so IsLoading is true for this object and for
// what it owns during that time. A counter lets one load run inside another without the inner one
// ending the state early.
template <class Self> void TLoadSave<Self>::LoadFromStream(TStream& stream, TSerializationOptions options) {
    TCounterScope scope(Me().fLoading);
    ReadInto(&Me(), stream, options);
}

template <class Self> void TLoadSave<Self>::SaveToStream(TStream& stream, TSerializationOptions options) {
    TCounterScope scope(Me().fSaving);
    WriteFrom(&Me(), stream, options);
}

// Opened without denying access to others, so a file that is already open elsewhere can still be
// loaded if that other open permits it.
template <class Self> void TLoadSave<Self>::LoadFromFile(const QString& fileName, TSerializationOptions options) {
    TBufferedFileStream file(fileName, fmOpenRead | fmShareDenyNone, 32768);
    LoadFromStream(file, options);
}

template <class Self> void TLoadSave<Self>::SaveToFile(const QString& fileName, TSerializationOptions options) {
    // fmCreate replaces an existing file, so its old content is gone before the first byte is
    // written, even if saving then fails.
    TBufferedFileStream file(fileName, fmCreate, 32768);
    SaveToStream(file, options);
}

template <class Self> void TLoadSave<Self>::FromString(const QString& text, TSerializationOptions options) {
    // Raised here because this method calls ReadInto directly and does not pass through
    // LoadFromStream.
    TCounterScope scope(Me().fLoading);
    TStringStream stream(text);
    ReadInto(&Me(), stream, options);
}

template <class Self> QString TLoadSave<Self>::ToString(TSerializationOptions options) {
    TCounterScope scope(Me().fSaving);
    TStringStream stream;
    WriteFrom(&Me(), stream, options);
    return stream.DataString();
}

// The template's bodies stand in this source file, so other units can link only against the two
// instantiations made here; a further class needs its own line.
template class TLoadSave<TYRPersistent>;
template class TLoadSave<TYRCollectionBase>;

bool TYRCollectionBase::IsLoading() const { return ChainState(this, TChainState::Loading); }
bool TYRCollectionBase::IsSaving() const { return ChainState(this, TChainState::Saving); }
bool TYRCollectionBase::IsDestroying() const { return ChainState(this, TChainState::Destroying); }

void TYRCollectionBase::LoadFromStream(TStream& stream, TSerializationOptions options) {
    // An empty stream leaves the collection as it is and never reaches the reader. The test is on
    // the total size, not on what is left after the current position.
    if (stream.Size() == 0) return;
    TLoadSave::LoadFromStream(stream, options);
}

bool TYRCollectionItem::IsLoading() const { return ItemState(this, TChainState::Loading); }
bool TYRCollectionItem::IsSaving() const { return ItemState(this, TChainState::Saving); }
bool TYRCollectionItem::IsDestroying() const { return ItemState(this, TChainState::Destroying); }

// An owner set explicitly wins; otherwise the collection counts as the parent, and an item with
// neither gives null.
TObject* TYRCollectionItem::Parent() const { return fParent ? fParent : Collection(); }

#include "moc_Common.Classes.cpp"
