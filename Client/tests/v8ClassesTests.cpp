// Class templates and script twins on the real bridge: registration, the constructor, twins with
// their strength and collection, script classes derived from host classes, and the declaration texts.
#include "Client/v8/v8.Async.h"
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QElapsedTimer>
#include <QThreadPool>
#include <set>
#include <thread>

// GoogleTest finds PrintTo by the namespace of its argument, so the function has to stand in the
// one where QString lives. Without it a failed comparison would show a string in a generic form
// instead of as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Fields of the packed class data, read by value.
template <class T> T Copy(T value) {
    // The comparison macros take their arguments by reference, and a field of a packed structure
    // may lie at an address that its type does not allow. Returning a copy gives them a properly
    // aligned value.
    return value;
}

// Runs the action and returns the message of the host exception it raises. The marker for a normal
// end differs from an empty message, so an exception without text is not taken for success.
// Exceptions of other types are not caught and fail the test.
QString Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// Adds nothing to its base; the tests only need a session whose address the engine hands back
// through js_session.
class TSessionDouble : public TSessionBase {};

// The counter sLive shows when host objects really end, which a script cannot see. Tests compare
// it after a collection to tell a twin that went alone from one that took its host object along.
class TWidget : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TWidget)
public:
    TWidget() { ++sLive; }
    ~TWidget() override { --sLive; }
    // The class name the constructor callback received: Widget for a direct construction, the
    // script class's name for a derived one.
    QString fMadeAs;
    static int sLive;
};
int TWidget::sLive = 0;

// Never registered by any test, so its twins have to come from the template of its nearest
// registered ancestor.
class TSubWidget : public TWidget {
    Q_GADGET
    QV_OBJECT(TSubWidget)
};

// A second host class without state, used where the class itself does not matter, for example for
// constructors that raise.
class TGadget : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TGadget)
};

// The order is fixed: classes are added first, then StartWithWidgets exports them and creates the
// context. A test with classes of its own therefore adds them before calling it. Tests that look
// only at templates and declaration texts need no context and leave that call out.
class V8ClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        // The engine calls this for each script class derived from a host class. The name is
        // recorded last, so a registration that was refused or failed does not show up in
        // fRegistered.
        fEngine = std::make_unique<Tv8Engine>(nullptr, [this](Tv8Context*, const QString& name, TClassTemplate*) {
            if (fRefuse) throw Exception(name + QStringLiteral(" cannot be registered"));
            if (fRegistrationFails) fRegistrationFails();
            fRegistered << name;
        }, &fSession);
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
    }
    void TearDown() override {
        // One test calls TearDown itself to look at what is left after the engine. The framework
        // then calls it a second time, and this check turns that call into nothing.
        if (!fEngine) return;
        // Contexts go first, while the engine that runs them still exists; the engine's own
        // objects follow, and the pointer is cleared last so that a repeated call can tell.
        for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
    }
    // The widget class with its constructor, exported, and one context.
    void StartWithWidgets(bool developer_mode = false) {
        fWidgets = fEngine->AddClass<TWidget>(QStringLiteral("Widget"))->New(
            [](Tv8Context*, const QString& name, V8Persistent) {
                auto* widget = new TWidget;
                widget->fMadeAs = name;
                return widget;
            });
        // The lambda only throws, so its return type has to be written out; it would otherwise be
        // deduced as void and not fit the callback.
        fEngine->AddClass<TGadget>(QStringLiteral("Bad"))->New([](Tv8Context*, const QString&, V8Persistent) -> TGadget* {
            throw Exception(QStringLiteral("no gadgets today"));
        });
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(developer_mode, {});
    }
    template <class T = QString> T Eval(const QString& code) { return fContext->Eval<T>(QStringLiteral("test.js"), code); }

    QTemporaryDir fRootDir;
    TSessionDouble fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    TClassTemplateT<TWidget>* fWidgets = nullptr;
    QStringList fRegistered;
    bool fRefuse = false;
    std::function<void()> fRegistrationFails;
};

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(V8ClassesTest, RegistrationByNameAndHostClass) {
    auto* first = fEngine->AddClass<TWidget>(QStringLiteral("Widget"));
    auto* second = fEngine->AddClass<TWidget>(QStringLiteral("Widget"));
    auto* unnamed = fEngine->AddClass<TGadget>(QString());
    // Two registrations share one name and one host class. Lookups by name and by host class give
    // the first, while the list keeps both, each with its position as its index.
    EXPECT_EQ(fEngine->GetClass(QStringLiteral("Widget")), first);
    EXPECT_EQ(fEngine->GetClassByImpl(QStringLiteral("TWidget")), first);
    ASSERT_EQ(fEngine->Classes().size(), 3u);
    EXPECT_EQ(fEngine->Classes()[1], second);
    EXPECT_EQ(second->Index(), 1);
    // A class added without a name takes the name of its host class and is found under it.
    EXPECT_EQ(unnamed->Name(), QStringLiteral("TGadget"));
    EXPECT_EQ(fEngine->GetClass(QStringLiteral("TGadget")), unnamed);
    EXPECT_NE(Copy(first->ClassData()->_id), Copy(second->ClassData()->_id));
    EXPECT_EQ(Copy(first->ClassData()->_flags), 1);
    EXPECT_EQ(Copy(first->ClassData()->_free), &TClassTemplate::ObjectFreeCallback);
    EXPECT_EQ(Copy(first->ClassData()->_template), nullptr);
    EXPECT_TRUE(first->IsSealable());
    fEngine->RemoveClass(QStringLiteral("Widget"));
    // After the removal the name finds nothing at all, although two classes had been added under
    // it.
    EXPECT_EQ(fEngine->GetClass(QStringLiteral("Widget")), nullptr);
}

TEST_F(V8ClassesTest, OneConstructorPerClass) {
    auto* widgets = fEngine->AddClass<TWidget>(QStringLiteral("Widget"));
    // The id is read before New, because adding a constructor gives the class a new one. The
    // template field is filled at the same moment, having been null until then.
    const int32_t id = Copy(widgets->ClassData()->_id);
    widgets->New({}, QStringLiteral("constructor()"));
    V8Box script_class = Copy(widgets->ClassData()->_template);
    EXPECT_NE(script_class, nullptr);
    EXPECT_NE(Copy(widgets->ClassData()->_id), id);
    EXPECT_EQ(Copy(widgets->ClassData()->_data), widgets->Constructor());
    EXPECT_EQ(Message([&] { widgets->New({}, QStringLiteral("constructor(a)")); }),
              QStringLiteral("Exposed object can have only one constructor"));
    // The refused second call must leave everything from the first in place: its description and
    // its script template.
    EXPECT_EQ(widgets->Constructor()->_desc, QStringLiteral("constructor()"));
    EXPECT_EQ(Copy(widgets->ClassData()->_template), script_class);
}

// ---------------------------------------------------------------------------------------------
// Construction, twins and collection

TEST_F(V8ClassesTest, ScriptConstructionMakesTheHostObject) {
    StartWithWidgets();
    EXPECT_EQ(Eval("globalThis.w = new Widget(); typeof w"), QStringLiteral("object"));
    // A raising constructor callback is a plain Error in the script, and no host object is made.
    EXPECT_EQ(Eval("try { new Bad(); 'made' } catch (e) { e.constructor.name + ': ' + e.message }"),
              QStringLiteral("Error: no gadgets today"));
    EXPECT_EQ(TWidget::sLive, 1);
    // The script was the only holder of the widget. Dropping the global makes the twin
    // unreachable, and its collection releases the host object, so the count falls from 1 to 0.
    Eval("globalThis.w = undefined; gc();");
    EXPECT_EQ(TWidget::sLive, 0);
}

TEST_F(V8ClassesTest, TwinOfAHostObjectIsCollectedAndRemade) {
    StartWithWidgets(true);
    TRef<TWidget> widget(new TWidget);
    // The third argument asks for a strong twin. This one is weak, so it lives only as long as a
    // script can reach it, while the host object is held by the test's own reference.
    fWidgets->NewV8AndWrap(fContext, widget.get(), false, true);
    ASSERT_NE(widget->js_instance(), nullptr);
    EXPECT_EQ(widget->js_class_template(), fWidgets);
    const TRef<Tv8JsObject> global = Eval<TRef<Tv8JsObject>>("globalThis");
    global->Set<Tv8Object*>(QStringLiteral("w"), widget.get());
    // Developer mode seals the twin.
    EXPECT_EQ(Eval("w.extra = 1; (w instanceof Widget) + ' ' + Object.isSealed(w) + ' ' + w.extra"),
              QStringLiteral("true true undefined"));
    Eval("globalThis.w = undefined; gc();");
    // Only the twin has gone: the host object forgets its instance but lives on, and a second twin
    // can be made for it.
    EXPECT_EQ(widget->js_instance(), nullptr);
    EXPECT_EQ(TWidget::sLive, 1);
    fWidgets->NewV8AndWrap(fContext, widget.get(), false, true);
    EXPECT_NE(widget->js_instance(), nullptr);
    // A strong twin outlives collection; tracking hands its reference back when the context ends.
    TRef<TWidget> kept(new TWidget);
    kept->js_track(true);
    fWidgets->NewV8AndWrap(fContext, kept.get(), true, true);
    Eval("gc();");
    EXPECT_NE(kept->js_instance(), nullptr);
    // Made weak again it goes with the next collection.
    v8_object_make_weak(fContext->Isolate(), fContext->Handle(), kept->js_instance(), 1);
    Eval("gc();");
    EXPECT_EQ(kept->js_instance(), nullptr);
}

TEST_F(V8ClassesTest, TrackedObjectsFollowTheirTwins) {
    StartWithWidgets();
    TRef<TWidget> widget(new TWidget);
    // Tracking has to be on before the twin is made, since the object enters the context's list
    // together with its twin. No script value refers to this twin, so the first collection takes
    // it and the entry disappears.
    widget->js_track(true);
    fWidgets->NewV8AndWrap(fContext, widget.get(), false, true);
    EXPECT_EQ(fContext->TrackedObjects().Count(widget.get()), 1);
    Eval("gc();");
    EXPECT_EQ(fContext->TrackedObjects().Count(widget.get()), 0);
    EXPECT_EQ(widget->js_instance(), nullptr);
    // The free callback has to accept null and do nothing.
    TClassTemplate::ObjectFreeCallback(nullptr);
}

// The collector lets go of twins in any order, thousands at a time: each hold goes without
// disturbing the others, the holes close, and what is left is released newest first.
TEST(V8TrackedObjects, LettingGoInAnyOrderKeepsTheRestAndReleasesTheNewestFirst) {
    constexpr int kCount = 1000;
    std::vector<std::unique_ptr<Tv8Object>> objects;
    objects.reserve(kCount);
    for (int i = 0; i < kCount; ++i) objects.push_back(std::make_unique<Tv8Object>());
    Tv8TrackedObjects tracked;
    for (const auto& object : objects) tracked.Add(object.get());
    // Two objects held twice, as host objects that got a second twin: one lets go of its newer
    // hold only, the other of both (the older one found without its slot).
    Tv8Object* kept = objects[10].get();
    Tv8Object* dropped = objects[4].get();
    tracked.Add(kept);
    tracked.Add(dropped);
    // Holds are counted, not merged: an object added twice has to be removed twice. Remove answers
    // true as long as there is a hold to give up and false after that, as the third call for
    // dropped shows.
    EXPECT_EQ(tracked.Count(kept), 2);
    ASSERT_TRUE(tracked.Remove(kept));
    ASSERT_TRUE(tracked.Remove(dropped));
    ASSERT_TRUE(tracked.Remove(dropped));
    EXPECT_FALSE(tracked.Remove(dropped));
    EXPECT_EQ(tracked.Count(kept), 1);
    std::set<const Tv8Object*> gone{dropped};
    // Every third one, front to back, then every third one (offset by one) back to front: past the
    // point where the holes are closed.
    for (int i = 0; i < kCount; i += 3) {
        ASSERT_TRUE(tracked.Remove(objects[size_t(i)].get()));
        gone.insert(objects[size_t(i)].get());
    }
    for (int i = kCount - 2; i >= 0; i -= 3) {
        ASSERT_TRUE(tracked.Remove(objects[size_t(i)].get()));
        gone.insert(objects[size_t(i)].get());
    }
    // An object that was let go is unknown afterwards: a second Remove answers false and the count
    // is 0, even though the list has been rearranged in between.
    EXPECT_FALSE(tracked.Remove(objects[0].get()));
    EXPECT_EQ(tracked.Count(objects[0].get()), 0);
    EXPECT_EQ(tracked.Count(kept), 1);
    std::vector<Tv8Object*> released;
    while (Tv8Object* object = tracked.TakeLast()) released.push_back(object);
    EXPECT_TRUE(tracked.IsEmpty());
    // The expected list runs from the highest index down, beginning with 997 and ending with 1. It
    // has kept at the place of index 10: its newer hold was the one removed. Had the older one
    // gone instead, kept would come out first, having been added again after all the others.
    std::vector<Tv8Object*> expected;
    for (int i = kCount - 1; i >= 0; --i)
        if (!gone.count(objects[size_t(i)].get())) expected.push_back(objects[size_t(i)].get());
    EXPECT_EQ(released, expected);
    // Tracked again after all that, each goes by its own slot.
    tracked.Add(objects[1].get());
    tracked.Add(objects[2].get());
    // Removing the older of two leaves a hole below the newer one. TakeLast has to return
    // objects[2] and then null, not the object that was removed.
    EXPECT_TRUE(tracked.Remove(objects[1].get()));
    EXPECT_EQ(tracked.TakeLast(), objects[2].get());
    EXPECT_EQ(tracked.TakeLast(), nullptr);
}

TEST_F(V8ClassesTest, ScriptClassDerivedFromAHostClass) {
    StartWithWidgets();
    // Each exported class gets a global registration function of its own. Its arguments are the
    // parent's name, the name of the new class and the class itself; an empty parent name means
    // the host class directly.
    EXPECT_EQ(Eval("globalThis.Y = class Y extends Widget {}; __register_class_derived_from_Widget('', 'Y', Y); "
                   "typeof __register_class_derived_from_Bad"),
              QStringLiteral("function"));
    EXPECT_EQ(fRegistered, QStringList{QStringLiteral("Y")});
    auto* derived = fEngine->GetClass(QStringLiteral("Y"));
    ASSERT_NE(derived, nullptr);
    // The derived template points to its parent's data and shares its id, whereas two separate
    // registrations of one host class get different ids.
    EXPECT_EQ(Copy(derived->ClassData()->_base), fWidgets->ClassData());
    EXPECT_EQ(Copy(derived->ClassData()->_id), Copy(fWidgets->ClassData()->_id));
    EXPECT_EQ(Copy(derived->ClassData()->_context_id), Copy(fWidgets->ClassData()->_context_id));
    ASSERT_NE(derived->JsClassConstructor(), nullptr);
    EXPECT_EQ(Copy(derived->ClassData()->_constructor), derived->JsClassConstructor()->Box());
    EXPECT_EQ(derived->JsClassDataClass(), nullptr);
    // The declaration names only the parent. The class was registered without descriptions, so its
    // body stays empty, and lines end with a carriage return and a line feed.
    EXPECT_EQ(derived->GenerateTypeDeclaration(false, false), QStringLiteral("class Y extends Widget {\r\n}\r\n"));
    // The twin of a host object made from the derived template is an instance of the script class.
    TRef<TWidget> widget(new TWidget);
    widget->js_track(true);
    derived->NewV8AndWrap(fContext, widget.get(), false, true);
    Eval<TRef<Tv8JsObject>>("globalThis")->Set<Tv8Object*>(QStringLiteral("w"), widget.get());
    // The twin was made by host code and not by a script's new, and still it belongs to both
    // classes.
    EXPECT_EQ(Eval("(w instanceof Y) + ' ' + (w instanceof Widget)"), QStringLiteral("true true"));
    // A script construction of the derived class gets the derived name.
    EXPECT_EQ(Eval("globalThis.v = new Y(); typeof v"), QStringLiteral("object"));
    // An unknown parent name makes the class itself the parent; a number as a name is refused.
    Eval("globalThis.Z = class Z extends Widget {}; __register_class_derived_from_Widget('Nope', 'Z', Z);");
    ASSERT_NE(fEngine->GetClass(QStringLiteral("Z")), nullptr);
    EXPECT_EQ(fEngine->GetClass(QStringLiteral("Z"))->ClassData()->_base, fWidgets->ClassData());
    // The name 5 is not converted to text: the call raises an ordinary Error, which the script can
    // catch.
    EXPECT_TRUE(Eval("try { __register_class_derived_from_Widget('', 5, Z); 'taken' } catch (e) { e.constructor.name }")
                    == QStringLiteral("Error"));
    // Both globals have to be dropped before the collection, since a twin that a script can still
    // reach would stay.
    Eval("globalThis.w = undefined; globalThis.v = undefined; gc();");
    EXPECT_EQ(widget->js_instance(), nullptr);
    // The constructor proxy goes with the context.
    fContext->ReleaseContext();
    // The template itself outlives the context and can still be asked; only its hold on the
    // script's constructor function is gone.
    EXPECT_EQ(derived->JsClassConstructor(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Twins of host objects

TEST_F(V8ClassesTest, StrongRequestsAreCounted) {
    StartWithWidgets();
    // The object now belongs to the context but has no twin yet; the next line creates it. From
    // then on there are two references, the test's and the twin's.
    const TRef<TWidget> widget = fContext->New<TWidget>();
    Tv8ObjectHelper::EnsureV8Object(widget.get());
    ASSERT_NE(widget->js_instance(), nullptr);
    EXPECT_EQ(widget->RefCount(), 2);
    // Two requests for strength and one release leave a count of 1, so the collection must spare
    // the twin. The second MakeWeak brings the count to 0, and the next collection takes it.
    Tv8ObjectHelper::MakeStrong(widget.get());
    Tv8ObjectHelper::MakeStrong(widget.get());
    Tv8ObjectHelper::MakeWeak(widget.get());
    Eval("gc();");
    EXPECT_NE(widget->js_instance(), nullptr);
    Tv8ObjectHelper::MakeWeak(widget.get());
    Eval("gc();");
    // Collected: the twin's reference is back and a new twin can be made from the same template.
    EXPECT_EQ(widget->js_instance(), nullptr);
    EXPECT_EQ(widget->RefCount(), 1);
    // One release too many leaves the counter at 0. If it fell to -1, the next MakeStrong would
    // only bring it back to 0 and the twin would not be held.
    Tv8ObjectHelper::MakeWeak(widget.get());
    EXPECT_EQ(widget->js_strong_counter(), 0);
    Tv8ObjectHelper::EnsureV8Object(widget.get());
    EXPECT_NE(widget->js_instance(), nullptr);
    EXPECT_EQ(widget->js_class_template(), fWidgets);
    Eval("gc();");
    EXPECT_EQ(widget->js_instance(), nullptr);

    // A request before the twin exists makes it strong from the start.
    const TRef<TWidget> early = fContext->New<TWidget>();
    Tv8ObjectHelper::MakeStrong(early.get());
    Tv8ObjectHelper::EnsureV8Object(early.get());
    Eval("gc();");
    EXPECT_NE(early->js_instance(), nullptr);
    Tv8ObjectHelper::MakeWeak(early.get());
    Eval("gc();");
    EXPECT_EQ(early->js_instance(), nullptr);
}

TEST_F(V8ClassesTest, StrongContainersHoldTheirElements) {
    StartWithWidgets();
    const TRef<TWidget> widget = fContext->New<TWidget>();
    const TRef<TWidget> other = fContext->New<TWidget>();
    Tv8ObjectHelper::EnsureV8Object(widget.get());
    Tv8ObjectHelper::EnsureV8Object(other.get());
    {
        Tv8StrongObjectList<TWidget> list;
        Tv8StrongObjectDictionary<QString, TWidget> dictionary;
        list.Add(widget.get());
        dictionary.AddOrSetValue(QStringLiteral("o"), other.get());
        // The three references are the test's own, the twin's and the list's. Removing the widget
        // from the list takes away one reference and the strong request together, which gives 2
        // and 0.
        EXPECT_EQ(widget->RefCount(), 3);
        Eval("gc();");
        EXPECT_NE(widget->js_instance(), nullptr);
        EXPECT_NE(other->js_instance(), nullptr);
        list.Remove(widget.get());
        EXPECT_EQ(widget->RefCount(), 2);
        EXPECT_EQ(widget->js_strong_counter(), 0);
    }
    // The end of the block destroyed the dictionary with its element still inside, and that has to
    // give back the strong request just as an explicit removal does.
    EXPECT_EQ(other->js_strong_counter(), 0);
    Eval("gc();");
    EXPECT_EQ(widget->js_instance(), nullptr);
    EXPECT_EQ(other->js_instance(), nullptr);
}

TEST_F(V8ClassesTest, TwinsNeedAContextAndAPublishedClass) {
    StartWithWidgets();
    // Made with plain new and not through the context, so there is nothing to build a twin with.
    // The raised text names the host class to help find the call.
    const TRef<TWidget> lone(new TWidget);
    EXPECT_EQ(Message([&] { Tv8ObjectHelper::EnsureV8Object(lone.get()); }),
              QStringLiteral("TWidget instance does not have JS equivalent and no class template or js context, "
                             "therefore js calls are not possible"));
    EXPECT_EQ(Message([&] { lone->Get(QStringLiteral("x")); }),
              QStringLiteral("Object of class TWidget do not support IInvokable interface calls"));
    // The local class does not declare itself to the bridge, so it is reported under the name of
    // its base, Tv8Object. No ancestor of it is registered, and that is what makes the request
    // fail.
    class TPlain : public Tv8Object {};
    const TRef<Tv8Object> plain = fContext->New<TPlain>();
    EXPECT_EQ(Message([&] { Tv8ObjectHelper::EnsureV8Object(plain.get()); }),
              QStringLiteral("Tv8Object class is not published to javascript environment."));
    // A class without its own template takes its nearest registered ancestor's.
    const TRef<TSubWidget> sub = fContext->New<TSubWidget>();
    Tv8ObjectHelper::EnsureV8Object(sub.get());
    EXPECT_EQ(sub->js_class_template(), fWidgets);
    EXPECT_EQ(Tv8ObjectHelper::js_session(sub.get()), &fSession);
    // The session is reached through the context, so an object without one answers null instead of
    // raising.
    EXPECT_EQ(Tv8ObjectHelper::js_session(lone.get()), nullptr);
    Eval("gc();");
}

TEST_F(V8ClassesTest, LateBoundAccessThroughTheTwin) {
    StartWithWidgets();
    const TRef<TWidget> widget = fContext->New<TWidget>();
    widget->js_track(true);
    // No twin was asked for beforehand: the first Set creates it. Later calls reach the same twin,
    // which is how twice finds the label.
    Tv8ObjectHelper::Set<QString>(widget.get(), QStringLiteral("label"), QStringLiteral("first"));
    // The script uses function and not an arrow, because only the former receives the twin as
    // this. The outer parentheses make the text an expression whose value is the function.
    Tv8ObjectHelper::Set<TRef<Tv8Function>>(widget.get(), QStringLiteral("twice"),
                                            Eval<TRef<Tv8Function>>("(function (a) { return this.label + ':' + a * 2; })"));
    EXPECT_EQ(Tv8ObjectHelper::Get<QString>(widget.get(), QStringLiteral("label")), QStringLiteral("first"));
    const TVariant label = widget->Get(QStringLiteral("label"));
    EXPECT_EQ(label.VType(), varOleStr);
    EXPECT_EQ(label.AsString(), QStringLiteral("first"));
    EXPECT_EQ(widget->Call(QStringLiteral("twice"), {TVariant(21)}).AsString(), QStringLiteral("first:42"));
    EXPECT_TRUE(Tv8ObjectHelper::FunctionExists(widget.get(), QStringLiteral("twice")));
    EXPECT_FALSE(Tv8ObjectHelper::FunctionExists(widget.get(), QStringLiteral("missing")));
    // A member that exists but is not a function is answered like a missing one, so a caller can
    // go by this before a call.
    EXPECT_FALSE(Tv8ObjectHelper::FunctionExists(widget.get(), QStringLiteral("label")));
    // A function result comes back as a plain interface.
    Eval<TRef<Tv8JsObject>>("globalThis")->Set<Tv8Object*>(QStringLiteral("w"), widget.get());
    Eval("w.maker = () => () => 1;");
    // The maker returns an arrow function. It crosses to the host as a bare interface, not under
    // the variant type that the bridge's own proxies carry.
    EXPECT_EQ(widget->Call(QStringLiteral("maker"), {}).VType(), varUnknown);
    Eval("globalThis.w = undefined;");
}

TEST_F(V8ClassesTest, CodeBelowTheEngineReachesTwinsAndTheContextThroughTheBinding) {
    StartWithWidgets();
    // The binding works on variants alone, so its callers need neither the engine's templates nor
    // its headers. The checks repeat those of the late-bound access above and expect the same
    // answers.
    IScriptBinding* binding = ScriptBinding();
    const TRef<TWidget> widget = fContext->New<TWidget>();
    widget->js_track(true);
    binding->Set(widget.get(), QStringLiteral("label"), TVariant(QStringLiteral("first")));
    binding->Set(widget.get(), QStringLiteral("twice"),
                 binding->Eval(fContext, QStringLiteral("twice.js"),
                               QStringLiteral("(function (a) { return this.label + ':' + a * 2; })"), {}, {}));
    EXPECT_EQ(binding->Get(widget.get(), QStringLiteral("label")).AsString(), QStringLiteral("first"));
    EXPECT_TRUE(binding->FunctionExists(widget.get(), QStringLiteral("twice")));
    EXPECT_FALSE(binding->FunctionExists(widget.get(), QStringLiteral("label")));
    EXPECT_EQ(binding->Call(widget.get(), QStringLiteral("twice"), {TVariant(21)}, {}, {}).AsString(),
              QStringLiteral("first:42"));
    // The twin has a label, but it is a string. The call is refused with both types in the text.
    EXPECT_EQ(Message([&] { binding->Call(widget.get(), QStringLiteral("label"), {}, {}, {}); }),
              QStringLiteral("Expected js type is Function. Actual type is String"));
    // A script failure is raised with the script's text.
    EXPECT_TRUE(Message([&] { binding->Eval(fContext, QStringLiteral("bad.js"), QStringLiteral("throw new Error('no')"), {}, {}); })
                    .contains(QStringLiteral("no")));
    // An object without a context has no members and takes strong requests without a twin.
    const TRef<TWidget> lone(new TWidget);
    // Through the binding, an object without a context answers with false and Null, whereas
    // calling Get on such an object itself raises.
    EXPECT_FALSE(binding->FunctionExists(lone.get(), QStringLiteral("twice")));
    EXPECT_TRUE(binding->Get(lone.get(), QStringLiteral("label")).IsNull());
    binding->MakeStrong(lone.get());
    EXPECT_TRUE(lone->IsStrong());
    binding->MakeWeak(lone.get());
    EXPECT_FALSE(lone->IsStrong());
    Eval("gc();");
}

TEST_F(V8ClassesTest, CallsOfTwinMethodsAndOfFunctionsWithAReceiver) {
    StartWithWidgets();
    const TRef<TWidget> widget = fContext->New<TWidget>();
    widget->js_track(true);
    Tv8ObjectHelper::Set<QString>(widget.get(), QStringLiteral("label"), QStringLiteral("first"));
    Tv8ObjectHelper::Set<TRef<Tv8Function>>(widget.get(), QStringLiteral("twice"),
                                            Eval<TRef<Tv8Function>>("(function (a, b) { return this.label + ':' + a * 2 + b; })"));
    // The two empty arguments stand for the success and error callbacks; what follows goes to the
    // function. With a = 21 and b = "!" it returns "first:" followed by 42 and "!".
    EXPECT_EQ(Tv8ObjectHelper::Call<QString>(widget.get(), QStringLiteral("twice"), {}, {}, int32_t(21), QStringLiteral("!")),
              QStringLiteral("first:42!"));
    // With a success callback the result arrives later.
    Tv8ObjectHelper::Set<TRef<Tv8Function>>(widget.get(), QStringLiteral("later"),
                                            Eval<TRef<Tv8Function>>("(function () { return new Promise((r) => setTimeout(() => r(this.label), 0)); })"));
    QString later;
    // With a success callback the call does not wait: it returns an empty string at once, and the
    // promise's value reaches the callback only while the context processes its messages.
    EXPECT_EQ(Tv8ObjectHelper::Call<QString>(widget.get(), QStringLiteral("later"), [&](const QString& v) { later = v; }, {}),
              QString());
    // The loop ends with the first result and is limited to 50 rounds, so a promise that never
    // settles leads to a failed comparison and not to an endless loop.
    for (int i = 0; i < 50 && later.isEmpty(); ++i) fContext->ProcessMessages(true);
    EXPECT_EQ(later, QStringLiteral("first"));

    // A receiver without a twin gets one first; none means the global object.
    const TRef<Tv8Function> self = Eval<TRef<Tv8Function>>("(function () { return this instanceof Widget ? 'widget' : this === globalThis ? 'global' : '?'; })");
    const TRef<TWidget> fresh = fContext->New<TWidget>();
    // The widget has no twin when it is passed. The function sees it as a Widget, and the instance
    // is still there after the call.
    EXPECT_EQ(self->CallAsFunction<QString>(fresh.get(), {}, {}), QStringLiteral("widget"));
    EXPECT_NE(fresh->js_instance(), nullptr);
    EXPECT_EQ(self->CallAsFunction<QString>(nullptr, {}, {}), QStringLiteral("global"));
    Eval("gc();");
}

TEST_F(V8ClassesTest, ProxiesOfferWhatTwinsOffer) {
    StartWithWidgets();
    const TRef<Tv8JsObject> object = Eval<TRef<Tv8JsObject>>("({ k: 3, m(a, b) { return this.k * a + b; } })");
    // The object itself is this in the call, so k is 3 and the result is 3 * 2 + 1 = 7.
    EXPECT_EQ(object->Call<int32_t>(QStringLiteral("m"), {}, {}, int32_t(2), int32_t(1)), 7);
    EXPECT_TRUE(object->FunctionExists(QStringLiteral("m")));
    EXPECT_FALSE(object->FunctionExists(QStringLiteral("k")));
    EXPECT_EQ(Message([&] { object->Call<int32_t>(QStringLiteral("k"), {}, {}); }),
              QStringLiteral("Member Object.k is not a function."));
    // Sealing works from the host side as well: the script's later write of extra is ignored
    // without an error.
    object->Seal();
    const TRef<Tv8Function> add = Eval<TRef<Tv8Function>>("(o) => { o.extra = 1; return Object.isSealed(o) + ' ' + o.extra; }");
    EXPECT_EQ(add->CallAsFunction<QString>(nullptr, {}, {}, object), QStringLiteral("true undefined"));
    // A proxy is no twin: it has no late-bound access of its own.
    EXPECT_EQ(Message([&] { object->Get(QStringLiteral("k")); }),
              QStringLiteral("Object of class Tv8JsObject do not support IInvokable interface calls"));
}

TEST_F(V8ClassesTest, ProxyVariantsPassAsInterfaces) {
    StartWithWidgets();
    const TVariant function = Eval<TRef<Tv8Function>>("(() => 1)")->AsVariant();
    EXPECT_EQ(function.VType(), TVarType(516));
    // The promotion picks a type that plain automation code understands: a proxy becomes an
    // interface, a string an OLE string, and an integer stays as it is.
    EXPECT_EQ(Tv8CustomVariantType::OlePromotion(function), varUnknown);
    EXPECT_EQ(Tv8CustomVariantType::OlePromotion(TVariant(QStringLiteral("s"))), varOleStr);
    EXPECT_EQ(Tv8CustomVariantType::OlePromotion(TVariant(3)), varInteger);
    const TVariant intf = Tv8CustomVariantType::CastTo(function, varUnknown);
    EXPECT_EQ(intf.VType(), varUnknown);
    // The cast changes only the type of the variant; the interface pointer inside remains the
    // same.
    EXPECT_EQ(intf.RawInterface(), function.RawInterface());
    // An empty variant stays empty even when a string is asked for, while a proxy cast to a string
    // raises, as the end of this test shows.
    EXPECT_EQ(Tv8CustomVariantType::CastTo(TVariant(), varUString).VType(), varEmpty);
    // A callable sees itself as this.
    const TRef<Tv8Function> self = Eval<TRef<Tv8Function>>("(function f(a, b) { return (this === f) + ' ' + a + b; })");
    // The arguments left out arrive as undefined, and the function sees itself as this: hence
    // "true", a space and twice "undefined".
    EXPECT_EQ(self->Call0().AsString(), QStringLiteral("true undefinedundefined"));
    EXPECT_EQ(self->Call2(TVariant(1), TVariant(QStringLiteral("x"))).AsString(), QStringLiteral("true 1x"));
    EXPECT_EQ(self->Call0().VType(), varOleStr);
    EXPECT_EQ(Message([&] { Tv8CustomVariantType::CastTo(function, varUString); }),
              QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                  .arg(TVariant::TypeName(516), TVariant::TypeName(varUString)));
}

// ---------------------------------------------------------------------------------------------
// Asynchronous host work and host exceptions

// Runs the main thread's queue until done says so or five seconds passed.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) TMainThread::CheckSynchronize(10);
    // The condition is asked once more after the loop, so that something which came true in the
    // last round before the time ran out still counts.
    return done();
}

TEST_F(V8ClassesTest, AsynchronousWorkSettlesOnTheMainThread) {
    StartWithWidgets();
    QStringList reports;
    Tv8Context* context = fEngine->NewContext(false, [&](TErrorData* error) {
        reports << QString::number(error->_kind) + QLatin1Char(' ') + QString::fromUtf16(error->_error);
    });
    const std::thread::id main = std::this_thread::get_id();
    // The work runs on another thread, so its flag has to be atomic. The two flags below are
    // written by the settlement, which runs on the main thread like the test itself.
    std::atomic<bool> worked_elsewhere{false};
    bool resolved_on_main = false, resolved = false;
    TAsync::Run(context, [&] { worked_elsewhere = std::this_thread::get_id() != main; },
                [&] {
                    resolved = true;
                    resolved_on_main = std::this_thread::get_id() == main;
                },
                [&](const QString& message) { reports << QStringLiteral("rejected ") + message; });
    // This does not depend on timing: the settlement needs the main thread's queue, and nothing
    // has run that queue since the start.
    EXPECT_FALSE(resolved);
    ASSERT_TRUE(PumpUntil([&] { return resolved; }));
    EXPECT_TRUE(worked_elsewhere);
    EXPECT_TRUE(resolved_on_main);

    struct TCase {
        std::function<void()> work;
        QString message;
    };
    const TCase cases[] = {
        {[] { throw Exception(QStringLiteral("server gone")); }, QStringLiteral("server gone")},
        {[] { throw Tv8Exception::CreateFmt(1, QStringLiteral("index %d"), 7); }, QStringLiteral("index 7")},
        {[] { throw 5; }, QStringLiteral("Unknown error in asynchronous host work")},
    };
    for (const TCase& c : cases) {
        reports.clear();
        TAsync::Run(context, c.work, [&] { reports << QStringLiteral("resolved"); },
                    [&](const QString& message) { reports << QStringLiteral("rejected ") + message; });
        // Each failure produces two reports, first the rejection and then the context's error
        // callback. Waiting for both before comparing shows their order and that "resolved" was
        // not reported.
        ASSERT_TRUE(PumpUntil([&] { return reports.size() == 2; })) << c.message.toStdString();
        EXPECT_EQ(reports, (QStringList{QStringLiteral("rejected ") + c.message, QStringLiteral("2 ") + c.message}));
    }
}

TEST_F(V8ClassesTest, SettlementsNeverReachAReleasedContext) {
    StartWithWidgets();
    QStringList reports;
    Tv8Context* context = fEngine->NewContext(false, [&](TErrorData*) { reports << QStringLiteral("reported"); });
    // Both workers wait for this flag, so the context is certain to be released before either of
    // them finishes. Without it, a fast worker could settle first and the test would prove
    // nothing.
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    auto wait = [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    TAsync::Run(context, [&] { wait(); ++finished; }, [&] { reports << QStringLiteral("resolved"); }, {});
    // The counter goes up before the exception, so that the failing worker is counted as well.
    TAsync::Run(context, [&] { wait(); ++finished; throw Exception(QStringLiteral("late")); }, {},
                [&](const QString&) { reports << QStringLiteral("rejected"); });
    context->ReleaseContext();
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return finished == 2; }));
    // A worker counts itself before its task is over. Only when the pool is done has each of them
    // queued whatever it is going to queue, and the rounds after this give such entries the chance
    // to run and show up in reports.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i) TMainThread::CheckSynchronize(10);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(V8ClassesTest, ProxyReleasedOnAPoolThreadDoesNotWaitForTheScript) {
    StartWithWidgets();
    TRef<Tv8JsObject> proxy = Eval<TRef<Tv8JsObject>>("({ big: new Array(1000).fill(1) })");
    std::atomic<bool> script_running{false}, dropped_while_running{false}, dropped{false};
    TRef<Tv8JsObject> moved = std::move(proxy);
    // The reference is moved into the lambda, so the worker holds the last one, and setting it to
    // null gives up the proxy on that thread.
    QThreadPool::globalInstance()->start([&, held = std::move(moved)]() mutable {
        while (!script_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = nullptr;
        // If letting go had to wait for the engine, the script's 300 ms would be over and the flag
        // would read false.
        dropped_while_running = bool(script_running);
        dropped = true;
    });
    script_running = true;
    // The script keeps this thread and the engine busy for 300 ms, long enough for the worker,
    // which checks its flag every millisecond, to act in the meantime.
    Eval("const until = Date.now() + 300; while (Date.now() < until) {}");
    script_running = false;
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(dropped_while_running);
    // The queued release runs on this thread now.
    for (int i = 0; i < 5; ++i) TMainThread::CheckSynchronize(10);
}

TEST_F(V8ClassesTest, FirstWriteOfAHostObjectMakesItsTwin) {
    StartWithWidgets();
    const TRef<TSubWidget> widget = fContext->New<TSubWidget>();
    const TRef<Tv8JsObject> global = Eval<TRef<Tv8JsObject>>("globalThis");
    global->Set<Tv8Object*>(QStringLiteral("a"), widget.get());
    // The address is kept to show that the second write uses the same twin. Two twins for one host
    // object would make a === b false in the script.
    void* twin = widget->js_instance();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(widget->js_class_template(), fWidgets);
    global->Set<Tv8Object*>(QStringLiteral("b"), widget.get());
    EXPECT_EQ(widget->js_instance(), twin);
    EXPECT_EQ(Eval("String(a === b && a instanceof Widget)"), QStringLiteral("true"));
    Eval("globalThis.a = globalThis.b = undefined; gc();");
    EXPECT_EQ(widget->js_instance(), nullptr);
}

TEST_F(V8ClassesTest, CallContextsAndErrorRecords) {
    StartWithWidgets();
    Tv8CallContext call;
    TArg<int32_t> result;
    result.init(fContext);
    const TRef<Tv8JsObject> object = Eval<TRef<Tv8JsObject>>("({ n: 4, s: 'text' })");
    v8_object_get(call.Init(fContext->Isolate(), fContext->Handle(), false, nullptr, nullptr, nullptr), object->Box(),
                  u"n", result.Slot());
    EXPECT_NO_THROW(call.CheckError());
    // The slot is set up again before it is used a second time, so nothing of the first result is
    // left in it.
    result.init(fContext);
    // The slot expects an integer and the property s is a text, so the value cannot be delivered
    // and the call returns a message where the successful one returned null.
    char16_t* text = v8_object_get(call.Init(fContext->Isolate(), fContext->Handle(), false, nullptr, nullptr, nullptr),
                                   object->Box(), u"s", result.Slot());
    // A mismatch comes back as the call's result text; kept in the record, the record raises it
    // and hands it back to the bridge when it ends.
    call._error = text;
    ASSERT_NE(text, nullptr);
    EXPECT_NE(Message([&] { call.CheckError(); }), QStringLiteral("<nothing raised>"));
    // Raising does not use up the text: every further check raises the same message.
    EXPECT_EQ(Message([&] { call.CheckError(); }), Message([&] { call.CheckError(); }));
    Tv8CallContext other;
    // The record hands its text back to the bridge when it ends. Two records with the same text
    // would do so twice, so an assignment raises.
    EXPECT_EQ(Message([&] { other = call; }), QStringLiteral("Must not assign one TCallContext to another!"));

    Tv8ErrorData record;
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_EQ(Copy(record._line), -1);
    // A text of length zero counts as no error, just like a missing one.
    const char16_t empty[] = u"";
    record._error = empty;
    EXPECT_TRUE(record.IsEmpty());
    TErrorData source{};
    source._kind = 2;
    source._error = u"failed";
    source._source_url = u"a.js";
    source._source_line = u"x()";
    source._line = 3;
    record.Takeover(&source);
    EXPECT_FALSE(record.IsEmpty());
    // The record makes its own copy of the texts, as the differing addresses show. It therefore
    // remains valid after the engine's data has gone, and Clear, which drops only the copy, leaves
    // the source readable.
    EXPECT_NE(Copy(record._error), Copy(source._error));
    EXPECT_EQ(QString::fromUtf16(record._error), QStringLiteral("failed"));
    record.Clear();
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_EQ(QString::fromUtf16(source._source_url), QStringLiteral("a.js"));

    // Frames stay with the source; the action handler comes along with a reference of its own.
    TStackFrameInfo frames[2] = {};
    source._call_stack = frames;
    source._call_stack_size = 2;
    QString keep;
    {
        const TRef<TWidget> action(new TWidget);
        source._action_handler = VariantToVarData(TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(action.get()))), keep);
        record.Takeover(&source);
        // One reference is that of the local variable, the other the record's.
        EXPECT_EQ(action->RefCount(), 2);
    }
    EXPECT_EQ(Copy(record._call_stack), nullptr);
    EXPECT_EQ(Copy(record._call_stack_size), 0);
    EXPECT_TRUE(Copy(record._own_data));
    // The count is 2 again although the local variable is gone: one reference is the record's, the
    // other belongs to the temporary value made in this expression.
    EXPECT_EQ(TTypeHelper::VariantAsObject<TWidget>(VarDataToVariant(record._action_handler))->RefCount(), 2);
    // Null is a valid source and empties the record: texts, handler and line number go back to
    // their initial state, with -1 for the line.
    record.Takeover(nullptr);
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_EQ(Copy(record._action_handler.VType), 0);
    EXPECT_EQ(Copy(record._line), -1);
}

TEST_F(V8ClassesTest, TwinsAliveAtTheEndOfTheIsolateLeaveNothingBehind) {
    StartWithWidgets();
    const int32_t before = fContext->ObjectCount();
    const TRef<TWidget> kept = fContext->New<TWidget>();
    kept->js_track(true);
    Tv8ObjectHelper::MakeStrong(kept.get());
    Tv8ObjectHelper::EnsureV8Object(kept.get());
    Eval("globalThis.held = [new Widget(), new Widget()]; gc();");
    // The three new objects are the twin of kept and the two widgets in the script's array; the
    // array keeps them alive through the collection.
    EXPECT_EQ(fContext->ObjectCount(), before + 3);
    // The engine is ended in the middle of the test in order to count afterwards. From here on
    // fContext and fEngine must not be used; the framework's own TearDown finds no engine and
    // returns.
    TearDown();
    // The wrappers went with the isolate; the tracked object got its reference back.
    EXPECT_EQ(v8_object_count(nullptr, nullptr), before);
    // The twin was strong and nobody made it weak again. Its reference came back only because the
    // object was tracked; just the test's own remains.
    EXPECT_EQ(kept->RefCount(), 1);
}

TEST_F(V8ClassesTest, InterfacesOfTwinsAndCallables) {
    StartWithWidgets();
    const TRef<TWidget> widget = fContext->New<TWidget>();
    widget->js_track(true);
    Tv8ObjectHelper::Set<QString>(widget.get(), QStringLiteral("label"), QStringLiteral("first"));
    const TVariant held = widget->AsVariant();
    // The variant holds only an interface, and code that knows nothing of the widget's class can
    // ask it for late-bound access.
    const TRef<IInvokable> invokable = TTypeHelper::VariantAsInterface<IInvokable>(held);
    ASSERT_TRUE(invokable);
    EXPECT_EQ(invokable->Get(QStringLiteral("label")).AsString(), QStringLiteral("first"));
    const TRef<ICallable> callable =
        TTypeHelper::VariantAsInterface<ICallable>(Eval<TRef<Tv8Function>>("(a) => 'got ' + a")->AsVariant());
    ASSERT_TRUE(callable);
    EXPECT_EQ(callable->Call1(TVariant(QStringLiteral("x"))).AsString(), QStringLiteral("got x"));
    // A widget can be asked for members but not called, so the conversion gives an empty reference
    // instead of raising.
    EXPECT_FALSE(TTypeHelper::VariantAsInterface<ICallable>(held));
}

TEST_F(V8ClassesTest, RecordBootstrapRegistersItsClass) {
    StartWithWidgets();
    // How the session's bootstrap registers its record class: no parent, its name, the class.
    EXPECT_EQ(Eval("globalThis.__Record = class __Record extends Widget {};"
                   "__register_class_derived_from_Widget('', '__Record', __Record); typeof __Record"),
              QStringLiteral("function"));
    EXPECT_EQ(fRegistered, QStringList{QStringLiteral("__Record")});
    TWidget* made = Eval<TWidget*>("globalThis.r = new __Record(); r");
    ASSERT_NE(made, nullptr);
    // The host constructor was registered for Widget and still received the name of the script
    // class, which lets one host class serve many script classes.
    EXPECT_EQ(made->fMadeAs, QStringLiteral("__Record"));
    EXPECT_EQ(Copy(fEngine->GetClass(QStringLiteral("__Record"))->ClassData()->_base), fWidgets->ClassData());
    // A registration the session refuses is an Error in the script with the refusal's text.
    fRefuse = true;
    // The parent is now given by name, a class that was itself registered by a script. The refusal
    // comes from the fixture's callback, which runs inside the engine's call.
    EXPECT_EQ(Eval("try { __register_class_derived_from_Widget('__Record', 'Order', class extends __Record {}); 'taken' }"
                   " catch (e) { e.constructor.name + ': ' + e.message }"),
              QStringLiteral("Error: Order cannot be registered"));
    Eval("globalThis.r = undefined; gc();");
}

TEST_F(V8ClassesTest, ConstructorFailuresReachTheContextOnlyWhenUncaught) {
    StartWithWidgets();
    QStringList reports;
    // A second context of the same engine is needed because the fixture's one has no error
    // callback.
    Tv8Context* context = fEngine->NewContext(false, [&](TErrorData* error) {
        reports << QString::number(error->_kind) + QLatin1Char(' ') + QString::fromUtf16(error->_error);
    });
    auto run = [&](const char* code) {
        return Message([&] { context->Eval<QString>(QStringLiteral("t.js"), QString::fromUtf8(code)); });
    };
    // The script handled the error itself, so neither the caller nor the context's callback hears
    // of it.
    EXPECT_EQ(run("try { new Bad(); 'made' } catch (e) { e.message }"), QStringLiteral("<nothing raised>"));
    EXPECT_TRUE(reports.isEmpty());
    // Uncaught, it fails the evaluation and reaches the context's error callback once.
    EXPECT_EQ(run("new Bad()"), QStringLiteral("Uncaught Error: no gadgets today"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("2 Uncaught Error: no gadgets today")});
}

TEST_F(V8ClassesTest, HostExceptionsReachScriptsAsPlainErrors) {
    // Added before StartWithWidgets, since that is where the classes are exported.
    fEngine->AddClass<TGadget>(QStringLiteral("Misused"))->New([](Tv8Context*, const QString&, V8Persistent) -> TGadget* {
        throw Tv8Exception(3, QStringLiteral("Misused cannot be constructed by scripts"));
    });
    StartWithWidgets();
    EXPECT_EQ(Eval("try { new Misused(); 'made' } catch (e) { e.constructor.name + ': ' + e.message }"),
              QStringLiteral("Error: Misused cannot be constructed by scripts"));
}

// Whatever a constructor or the derived-class registration raises, of any type, is a script Error
// with its text; nothing unwinds through the engine, and the context goes on.
TEST_F(V8ClassesTest, EveryKindOfHostExceptionIsAScriptError) {
    fEngine->AddClass<TGadget>(QStringLiteral("Ranged"))->New([](Tv8Context*, const QString&, V8Persistent) -> TGadget* {
        throw std::out_of_range("no room for gadgets");
    });
    fEngine->AddClass<TGadget>(QStringLiteral("Odd"))->New([](Tv8Context*, const QString&, V8Persistent) -> TGadget* {
        throw 42; // NOLINT(hicpp-exception-baseclass): a value of no exception class
    });
    StartWithWidgets();
    const auto caught = [&](const char* code) {
        return Eval(QStringLiteral("try { %1; 'passed' } catch (e) { e.constructor.name + ': ' + e.message }")
                        .arg(QLatin1String(code)));
    };
    // A standard exception passes on its own text. A thrown value that is no exception has none
    // and gets a fixed one, as the check below shows.
    EXPECT_EQ(caught("new Ranged()"), QStringLiteral("Error: no room for gadgets"));
    EXPECT_EQ(caught("new Odd()"), QStringLiteral("Error: Unknown host error"));
    // The hook runs within the registration callback, so it tests a different way from the engine
    // into host code than the constructors do, with the same result expected.
    fRegistrationFails = [] { throw std::runtime_error("the registry is full"); };
    EXPECT_EQ(caught("__register_class_derived_from_Widget('', 'R', class R extends Widget {})"),
              QStringLiteral("Error: the registry is full"));
    fRegistrationFails = [] { throw 7; }; // NOLINT(hicpp-exception-baseclass)
    EXPECT_EQ(caught("__register_class_derived_from_Widget('', 'S', class S extends Widget {})"),
              QStringLiteral("Error: Unknown host error"));
    // With the hook removed, a construction shows that the context still works after four failures
    // in host code.
    fRegistrationFails = {};
    EXPECT_EQ(Eval("typeof new Widget()"), QStringLiteral("object"));
}

// A caller's callback that raises, of any type, while the engine reports an evaluation's end:
// a failing success callback becomes the evaluation's error, a failing error callback is logged;
// neither passes the engine, and the next evaluation runs.
TEST_F(V8ClassesTest, AnEvaluationsCallbacksThatRaiseStayOnTheHostSide) {
    StartWithWidgets();
    QStringList errors;
    fContext->Eval<QString>(
        QStringLiteral("t.js"), QStringLiteral("'done'"),
        [](const QString&) { throw std::runtime_error("the caller failed"); },
        [&](TErrorData* error) { errors << QString::fromUtf16(error->_error); });
    // The script itself succeeded, so the text says that it was the handling of the result that
    // failed, followed by the message of the callback's exception.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Error getting javascript evaluation result value: the caller failed")});
    // A failing error callback leaves the log the one to hold the failure; the script's own error
    // still reaches the caller.
    const auto failing = [](TErrorData*) { throw std::logic_error("the error callback failed"); };
    // Both callbacks raise, the first even a plain number, and the caller still sees a normal
    // return.
    EXPECT_EQ(Message([&] {
                  fContext->Eval<QString>(
                      QStringLiteral("t.js"), QStringLiteral("'done'"),
                      [](const QString&) { throw 1; }, // NOLINT(hicpp-exception-baseclass)
                      failing);
              }),
              QStringLiteral("<nothing raised>"));
    EXPECT_EQ(Message([&] {
                  fContext->Eval<QString>(QStringLiteral("t.js"), QStringLiteral("throw new Error('the script failed')"),
                                          {}, failing);
              }),
              QStringLiteral("Uncaught Error: the script failed"));
    // The same context runs on after the failures, so none of them left it in the middle of an
    // evaluation.
    EXPECT_EQ(Eval("'next'"), QStringLiteral("next"));
}

// ---------------------------------------------------------------------------------------------
// Text forms

TEST_F(V8ClassesTest, TypeAndInterfaceDeclarations) {
    auto* x = fEngine->AddClass<TWidget>(QStringLiteral("X"));
    // The descriptions are chained, since each call returns the template. Only the text is
    // registered, without a getter or a method behind it, which is enough for the declarations.
    x->PropertyDescription(QStringLiteral("id"), QStringLiteral("readonly id: number"))
        ->FunctionDescription(QStringLiteral("load"), QStringLiteral("load(): void"));
    EXPECT_EQ(x->GetProperty(QStringLiteral("id"))->_desc, QStringLiteral("readonly id: number"));
    // Names are compared exactly: load is registered, and Load finds nothing.
    EXPECT_EQ(x->GetFunction(QStringLiteral("Load")), nullptr);
    EXPECT_EQ(x->GenerateTypeDeclaration(false, true),
              QStringLiteral("declare class X {\r\n  readonly id: number;\r\n  load(): void;\r\n}\r\n"));
    // The first flag asks for export and the second for declare. When both are set, declare wins.
    EXPECT_EQ(x->GenerateTypeDeclaration(true, true).left(14), QStringLiteral("declare class "));
    EXPECT_EQ(x->GenerateTypeDeclaration(true, false).left(13), QStringLiteral("export class "));
    EXPECT_EQ(x->GenerateInterfaceDeclaration({}, {}, {}, false, false, true),
              QStringLiteral("declare interface XIntf {\r\n}\r\n"));
    // The fourth argument decides about read-only properties. They are left out without it; with
    // it they appear as optional and without the readonly word. The method load appears in neither
    // form.
    EXPECT_EQ(x->GenerateInterfaceDeclaration({}, {}, {}, true, false, true),
              QStringLiteral("declare interface XIntf {\r\n  id?: number;\r\n}\r\n"));

    auto* p = fEngine->AddClass<TGadget>(QStringLiteral("P"));
    auto* c = fEngine->AddClass<TGadget>(QStringLiteral("C"));
    // The parent is linked by hand, the way a registration from a script would do it, because the
    // declarations take the name after extends from this field.
    c->ClassData()->_base = p->ClassData();
    c->PropertyDescription(QStringLiteral("label"), QStringLiteral("get label(): string"))
        ->PropertyDescription(QStringLiteral("hidden"), QStringLiteral("hidden: number"))
        ->TypeDefine(QStringLiteral("[key: string]: any"));
    // The lists are, in order: property descriptions to leave out, lines to add, and names to omit
    // from the parent's interface. So hidden disappears, extra is added, the getter label becomes
    // an optional property, and the quote in it's is doubled. The line from TypeDefine does not
    // appear, though the class declaration below contains it.
    EXPECT_EQ(c->GenerateInterfaceDeclaration({QStringLiteral("hidden: number")}, {QStringLiteral("extra?: boolean")},
                                              {QStringLiteral("a"), QStringLiteral("it's")}, false, false, false),
              QStringLiteral("interface CIntf extends Omit<PIntf, 'a' | 'it''s'> {\r\n  label?: string;\r\n"
                             "  extra?: boolean;\r\n}\r\n"));
    // With nothing to omit, the interface extends the parent's directly, without the Omit form.
    EXPECT_EQ(c->GenerateInterfaceDeclaration({}, {}, {}, false, false, false).left(29),
              QStringLiteral("interface CIntf extends PIntf"));
    EXPECT_EQ(c->GenerateTypeDeclaration(false, false),
              QStringLiteral("class C extends P {\r\n  get label(): string;\r\n  hidden: number;\r\n"
                             "  [key: string]: any;\r\n}\r\n"));
}

TEST_F(V8ClassesTest, ConstructorDescriptionsShapeTheHeader) {
    auto* q = fEngine->AddClass<TWidget>(QStringLiteral("Q"));
    q->New({}, QStringLiteral("constructor(a: number)"));
    EXPECT_EQ(q->GenerateTypeDeclaration(false, false), QStringLiteral("class Q {\r\n  constructor(a: number);\r\n}\r\n"));
    // The constructor belongs to the class declaration only; the interface stays empty even when
    // read-only properties are asked for.
    EXPECT_EQ(q->GenerateInterfaceDeclaration({}, {}, {}, true, false, false), QStringLiteral("interface QIntf {\r\n}\r\n"));
    auto* query = fEngine->AddClass<TGadget>(QStringLiteral("__Query"));
    // A description that starts with interface is not a constructor line: it replaces the whole
    // header, so the class is declared as a generic interface.
    query->New({}, QStringLiteral("interface __Query<Ts>"));
    EXPECT_EQ(query->GenerateTypeDeclaration(false, false), QStringLiteral("interface __Query<Ts> {\r\n}\r\n"));
}

TEST_F(V8ClassesTest, TextForm) {
    auto* x = fEngine->AddClass<TWidget>(QStringLiteral("X"));
    // A function without a description is printed as its name with empty parentheses, and one
    // whose name begins with two underscores is left out.
    x->FunctionDescription(QStringLiteral("run"), QString())
        ->FunctionDescription(QStringLiteral("__hidden"), QString())
        ->FunctionDescription(QStringLiteral("stop"), QStringLiteral("stop(force: boolean)"));
    x->_static_properties.push_back(std::make_unique<TClassPropertyTemplate>(QStringLiteral("version"), QString()));
    // A property without a name has to be skipped: the expected text shows the static one as
    // getversion and nothing for this one.
    x->_properties.push_back(std::make_unique<TClassPropertyTemplate>(QString(), QString()));
    EXPECT_EQ(x->ToString(), QStringLiteral("class X{\r\n  run();\r\n  stop(force: boolean);\r\n  getversion();\r\n}"));
}

} // namespace

#include "v8ClassesTests.moc"

// The tests need an application object that lives through the whole run, so the program has a main
// of its own. GoogleTest reads the arguments first and removes its own options from them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
