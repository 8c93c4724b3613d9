// Views over the recording view host, and without one: stored values and fixed defaults, sizes
// against the parent, the layout pass, fonts and margins, UI references and the UI destruction.
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.UIView.h"

#include <gtest/gtest.h>

using namespace ClientUITests;

namespace {

// Drives views through their setters, layout, fonts, margins, parents and destruction, and
// compares what the recording host logged with the exact calls expected. The fixture connects the
// manager to that host before the test body runs, and building a view already creates its control,
// so creation calls sit in the log until somebody takes them. The host also holds a settable state
// per view that stands for the real control: a test changes the state first and then triggers the
// read or layout pass that picks it up. Taking the log empties it, so it is taken right before a
// step whose calls are compared; otherwise calls from the preparation would join the comparison.
class ViewTest : public ::testing::Test {
protected:
    // The order of these members matters: they are destroyed last to first, so the fixture lets go
    // of the manager while the host and the script binding still exist.
    TFakeScriptBinding binding;
    TRecordingViewHost host;
    TRef<TUIManager> ui{new TUIManager(nullptr)};

    void SetUp() override { ui->Sync(&host); }

    // Builds a top-most page or an ordinary panel, both tied to the fixture's manager. The control
    // is created inside the constructor, so when the host refuses, the exception leaves from here
    // and the caller gets no view.
    TRef<TUIView> View(const QString& AName, TUIView* AParent = nullptr, bool ATopMost = false) {
        // The name is handed over in advance because the host logs the creation while the
        // constructor is still running, before the view's address is known here. That is how a
        // creation call can already read "OnCreate page hidden".
        host.NextName = AName;
        TRef<TUIView> view(ATopMost ? new TUITopmostView(nullptr, nullptr, ui.get(), QStringLiteral("lib"),
                                                         QStringLiteral("TForm"), QStringLiteral("Page"),
                                                         nullptr, AParent, true, false)
                                    : new TUIView(nullptr, nullptr, ui.get(), QStringLiteral("lib"),
                                                  QStringLiteral("TPanel"), QStringLiteral("Panel"), nullptr,
                                                  AParent, false, true));
        // Later calls are named by the view's address, which is the key of this map.
        host.Names[view.get()] = AName;
        return view;
    }
    // The host's calls since the last look.
    QStringList Take() { return std::exchange(host.Calls, {}); }
};

// Covers a manager with no host at all: getters must still answer, and setters must keep their
// values without anything to forward them to.
TEST_F(ViewTest, WithoutAHostAViewAnswersItsStoredValuesAndFixedDefaults) {
    // Undoes the connection made by the fixture. It has to happen before the view is built,
    // because the constructor is where a control would be created.
    ui->Sync(static_cast<IUIViewEvents*>(nullptr));
    TRef<TUIView> view(new TUIView(nullptr, nullptr, ui.get(), QStringLiteral("lib"),
                                   QStringLiteral("TPanel"), QStringLiteral("Panel"), nullptr, nullptr, false,
                                   false));
    EXPECT_EQ(view->GetName(), QString());
    EXPECT_EQ(view->GetAlign(), 0);
    EXPECT_EQ(view->GetCursor(), 0);
    EXPECT_EQ(view->GetTabOrder(), -1);
    // The answer for "no window handle" is a value with all 64 bits set, not 0, so code that tests
    // a handle against zero would take it for a real one.
    EXPECT_EQ(view->HWND(), ~uint64_t(0));
    EXPECT_EQ(view->GetTextExtent(QStringLiteral("abc"), nullptr), (TSize{-1, -1}));
    EXPECT_TRUE(view->GetBounds().IsEmpty());
    EXPECT_TRUE(view->GetLeft().IsNull());
    EXPECT_EQ(view->CharWidth(), -1);
    EXPECT_EQ(view->GetHint(), QString());
    EXPECT_TRUE(view->CallNative(QStringLiteral("print"), {}).IsEmpty());
    EXPECT_TRUE(view->Screenshot().IsEmpty());
    // With nobody to convert the point it comes back unchanged; with the recording host a child's
    // (10, 10) becomes (110, 60) in a later test.
    EXPECT_EQ(view->ClientToParent(TPoint{3, 4}), (TPoint{3, 4}));
    EXPECT_FALSE(view->IsDesignMode());
    EXPECT_FALSE(view->GetVisible());
    EXPECT_TRUE(view->Show().AsBoolean());
    EXPECT_TRUE(view->GetVisible()) << "Show makes it visible";
    view->Hide();
    EXPECT_FALSE(view->GetVisible());

    // Setters keep what they store.
    view->SetWidth(QStringLiteral("50%"));
    EXPECT_EQ(view->GetWidth().AsString(), QStringLiteral("50%"));
    view->SetCaption(QStringLiteral("Orders"));
    EXPECT_EQ(view->GetCaption(), QStringLiteral("Orders"));
    view->GetFont()->SetName(QStringLiteral("Mono"));
    EXPECT_EQ(view->GetFont()->GetName(), QStringLiteral("Mono"));
    view->GetMargins()->SetLeft(QStringLiteral("2ch"));
    EXPECT_EQ(view->GetMargins()->GetLeft().AsString(), QStringLiteral("2ch"));
    // The type is checked as well as the value: an unset side reads as an integer 0, not as an
    // empty variant, whereas a side that was set reads back as the text it was given.
    EXPECT_EQ(view->GetMargins()->GetTop().VType(), varInteger) << "an unset side without a host reads 0";
    EXPECT_EQ(view->GetMargins()->GetTop().AsInteger(), 0);
    view->SetAlign(alClient);
    view->Resize();
    EXPECT_TRUE(view->Commands().empty()) << "no script object, no commands";
}

// Checks the conversion to pixels for each unit: percentages of a 300 by 300 parent, characters,
// plain numbers and px. The host gets the pixels, while the getter keeps returning what was set.
TEST_F(ViewTest, SizesBecomePixelsAgainstTheParentAndTheCharacterSize) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    host.State(parent.get()).Width = 300;
    host.State(parent.get()).Height = 300;
    TRef<TUIView> child = View(QStringLiteral("child"), parent.get());
    struct TCase {
        // A pointer to the setter lets one loop run all the cases on the same child; the setters
        // must therefore share this exact signature.
        void (TUIView::*Set)(const TVariant&);
        TVariant Value;
        QString Expected;
    };
    // With 7 pixels per character, 10ch gives 70; 10% of 300 gives 30. The same 2ch is 30 as a top
    // but 32 as a height, so the two do not share one conversion. The order counts too, since the
    // checks after the loop rely on the last value each setter stored: left 12, width 10ch and
    // height 25px.
    const TCase cases[] = {
        {&TUIView::SetWidth, QStringLiteral("50%"), QStringLiteral("OnSetWidth child 150")},
        {&TUIView::SetWidth, QStringLiteral("10ch"), QStringLiteral("OnSetWidth child 70")},
        {&TUIView::SetHeight, QStringLiteral("2ch"), QStringLiteral("OnSetHeight child 32")},
        {&TUIView::SetTop, QStringLiteral("2ch"), QStringLiteral("OnSetTop child 30")},
        {&TUIView::SetLeft, QStringLiteral("10%"), QStringLiteral("OnSetLeft child 30")},
        {&TUIView::SetLeft, TVariant(12), QStringLiteral("OnSetLeft child 12")},
        {&TUIView::SetHeight, QStringLiteral("25px"), QStringLiteral("OnSetHeight child 25")},
    };
    for (const TCase& c : cases) {
        Take();
        (child.get()->*c.Set)(c.Value);
        EXPECT_EQ(Take(), QStringList{c.Expected}) << c.Value.AsString().toStdString();
    }
    EXPECT_EQ(host.CharWidthAsked, 1) << "the character width is asked once per view";
    EXPECT_EQ(child->GetLeft().AsInteger(), 12);
    EXPECT_EQ(child->GetHeight().AsString(), QStringLiteral("25px"));

    // An invalid text raises, keeps the size and tells the host nothing.
    EXPECT_THROW(child->SetWidth(QStringLiteral("wide")), Exception);
    EXPECT_EQ(child->GetWidth().AsString(), QStringLiteral("10ch"));
    EXPECT_TRUE(Take().isEmpty());

    // An unset size reads the host's current value.
    TRef<TUIView> fresh = View(QStringLiteral("fresh"), parent.get());
    host.State(fresh.get()).Left = 17;
    EXPECT_EQ(fresh->GetLeft().VType(), varInteger);
    EXPECT_EQ(fresh->GetLeft().AsInteger(), 17);
    // A view without parent is measured against the screen (no view).
    TRef<TUIView> top = View(QStringLiteral("top"));
    // The state under the null key plays the screen, so 50% of 1000 becomes 500.
    host.State(nullptr).Width = 1000;
    Take();
    top->SetWidth(QStringLiteral("50%"));
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnSetWidth top 500")});
}

// With a control in place, answers come from the host and each setter is forwarded. The page is
// top-most, which decides how Show and Hide are reported.
TEST_F(ViewTest, TheHostAnswersForTheControlOnceItIsCreated) {
    TRef<TUIView> view = View(QStringLiteral("page"), nullptr, true);
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnCreate page hidden")});
    EXPECT_TRUE(view->TopMost());
    EXPECT_EQ(view->GetName(), QStringLiteral("page"));
    EXPECT_EQ(view->HWND(), 0x42u);
    EXPECT_EQ(view->GetCursor(), 3);
    EXPECT_EQ(view->GetTabOrder(), 4);
    EXPECT_EQ(view->GetTextExtent(QStringLiteral("abc"), nullptr), (TSize{21, 15}));
    EXPECT_EQ(view->CharHeight(), 15);
    EXPECT_FALSE(view->IsDesignMode());
    // Design mode belongs to the control and not to the view: it is switched on at the control,
    // reached through the view's implementation, and the view only passes the answer on.
    dynamic_cast<IPageDesignerControl*>(view->Implementation())->SetDesignMode(true);
    EXPECT_TRUE(view->IsDesignMode());
    // For a top-most view the button texts go to the host, and Show returns the host's own answer,
    // here the text "shown" rather than true.
    EXPECT_EQ(view->Show({QStringLiteral("OK"), QStringLiteral("Cancel")}).AsString(),
              QStringLiteral("shown"));
    EXPECT_TRUE(view->GetVisible());
    view->Hide();
    view->SetCaption(QStringLiteral("Orders"));
    view->SetEnabled(false);
    view->SetCursor(2);
    view->SetBounds(1, 2, 30, 40);
    // The whole list is compared, so it also proves the order and that no extra call was made.
    // Hiding a top-most view arrives as OnHide, not as OnSetVisible with false.
    EXPECT_EQ(
        Take(),
        (QStringList{QStringLiteral("OnShow page OK,Cancel"), QStringLiteral("OnHide page"),
                     QStringLiteral("OnSetCaption page Orders"), QStringLiteral("OnSetEnabled page false"),
                     QStringLiteral("OnSetCursor page 2"), QStringLiteral("OnSetBounds page 1 2 30 40")}));
    EXPECT_EQ(view->GetWidth().AsInteger(), 30) << "bounds are kept as pixels";
    EXPECT_EQ(view->CallNative(QStringLiteral("print"), {TVariant(2)}).IsEmpty(), true);
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnCall page print(2)")});
    // A child's Show only makes it visible.
    TRef<TUIView> child = View(QStringLiteral("child"), view.get());
    Take();
    EXPECT_TRUE(child->Show().AsBoolean());
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnSetVisible child true")});
    EXPECT_EQ(child->ClientToParent(TPoint{10, 10}), (TPoint{110, 60}));
}

// Moves a child between two parents and then aligns it, to show which sizes survive each step.
TEST_F(ViewTest, ParentsAndAlignments) {
    TRef<TUIView> first = View(QStringLiteral("first"));
    TRef<TUIView> second = View(QStringLiteral("second"));
    TRef<TUIView> child = View(QStringLiteral("child"), first.get());
    Take();
    child->SetParent(first.get());
    EXPECT_TRUE(Take().isEmpty()) << "the current parent again changes nothing";

    child->SetParent(second.get());
    const QStringList calls = Take();
    // The host must learn of the new parent before the layout pass runs, because that pass
    // measures the child against it.
    EXPECT_EQ(calls.value(0), QStringLiteral("OnSetParent child second"));
    // Reading the parent's margin marks one layout pass, so counting that call counts the passes.
    EXPECT_EQ(calls.filter(QStringLiteral("OnGetMargin second")).size(), 1)
        << "the new parent's layout pass runs once";
    EXPECT_EQ(first->Children().Count(), 0);
    EXPECT_EQ(second->Children().Count(), 1);
    EXPECT_EQ(child->Parent(), second.get());

    // The align in effect again: the host hears it, the bounds stay as they are.
    child->SetWidth(QStringLiteral("50%"));
    child->SetAlign(alNone);
    EXPECT_EQ(child->GetWidth().AsString(), QStringLiteral("50%"));
    // Aligned left: the height comes from the host, the relative width stays and follows the parent.
    child->SetHeight(QStringLiteral("50%"));
    // The state must be set before the alignment changes, since that change reads the height back
    // from the host. The stored "50%" is then replaced by the integer 180, because a left-aligned
    // view no longer chooses its own height.
    host.State(child.get()).Height = 180;
    child->SetAlign(alLeft);
    EXPECT_EQ(child->GetWidth().AsString(), QStringLiteral("50%"));
    EXPECT_EQ(child->GetHeight().VType(), varInteger);
    EXPECT_EQ(child->GetHeight().AsInteger(), 180);
    host.State(second.get()).Width = 400;
    Take();
    second->Resize();
    // The kept 50% is worked out again from the parent's 400, giving 200. No height is sent, as
    // the height is now a plain number.
    EXPECT_EQ(Take().filter(QStringLiteral("OnSet")), QStringList{QStringLiteral("OnSetWidth child 200")});
    Take();
    // Nothing has changed since the previous pass, so the child is skipped, which shows in its
    // margin not even being read.
    second->Resize();
    EXPECT_TRUE(Take().filter(QStringLiteral("OnGetMargin child")).isEmpty())
        << "an unchanged child is not laid out again";
}

// Growing the parent from 200 by 100 to 400 by 300 must send again only what depends on the
// parent's size.
TEST_F(ViewTest, TheLayoutPassRecomputesPercentagesOnly) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    host.State(parent.get()).Width = 200;
    host.State(parent.get()).Height = 100;
    TRef<TUIView> child = View(QStringLiteral("child"), parent.get());
    child->SetLeft(QStringLiteral("10%"));
    child->SetTop(QStringLiteral("3ch"));
    child->SetWidth(QStringLiteral("25%"));
    TRef<TUIView> docked = View(QStringLiteral("docked"), parent.get());
    docked->SetAlign(alTop);
    docked->GetMargins()->SetLeft(QStringLiteral("5%"));
    docked->GetMargins()->SetBottom(QStringLiteral("4px"));
    host.State(parent.get()).Width = 400;
    host.State(parent.get()).Height = 300;
    Take();
    parent->Resize();
    // 10% of 400 is 40, 25% of 400 is 100 and the 5% margin of 400 is 20. The top of 3ch and the
    // bottom margin of 4px do not depend on the parent, so they are missing from the list.
    // Children are handled in the order in which they were added.
    EXPECT_EQ(Take().filter(QStringLiteral("OnSet")),
              (QStringList{QStringLiteral("OnSetLeft child 40"), QStringLiteral("OnSetWidth child 100"),
                           QStringLiteral("OnSetMargin docked left=20")}));
    EXPECT_EQ(child->GetTop().AsString(), QStringLiteral("3ch")) << "characters are not recomputed";
}

// Uses three levels so that an exception in the middle one shows what happens to the level below
// and to the marks kept during a pass.
TEST_F(ViewTest, AHostFailingDuringTheLayoutPassLeavesTheChildLaidOutAsFarAsItGot) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    TRef<TUIView> child = View(QStringLiteral("child"), parent.get());
    TRef<TUIView> grandchild = View(QStringLiteral("grandchild"), child.get());
    child->SetWidth(QStringLiteral("50%"));
    child->SetHeight(QStringLiteral("50%"));
    grandchild->SetWidth(QStringLiteral("50%"));
    host.State(parent.get()).Width = 400;
    host.State(parent.get()).Height = 300;
    // The failure is placed on the child's height, which is set after its width; by then the width
    // has already reached the host.
    host.FailOn = QStringLiteral("OnSetHeight child");
    Take();
    EXPECT_THROW(parent->Resize(), Exception);
    // The child gets 50% of 400, which is 200, and the grandchild 50% of that, which is 100. The
    // grandchild is laid out even though the exception still reaches the caller of the parent's
    // Resize.
    EXPECT_EQ(
        Take().filter(QStringLiteral("OnSetWidth")),
        (QStringList{QStringLiteral("OnSetWidth child 200"), QStringLiteral("OnSetWidth grandchild 100")}))
        << "the width that changed before the failure is laid out";
    host.FailOn.clear();
    // A second pass, started at the child itself, must work again: 50% of 260 is 130. A mark left
    // behind by the failed pass would make the child ignore this Resize.
    host.State(child.get()).Width = 260;
    child->Resize();
    EXPECT_EQ(Take().filter(QStringLiteral("OnSetWidth")),
              QStringList{QStringLiteral("OnSetWidth grandchild 130")})
        << "the child is no longer marked as being laid out";
}

// Replacing the font sends every part in one call, while changing a part of the view's own font
// sends that part alone.
TEST_F(ViewTest, AWholeFontReachesTheHostInOneCallItsPartsOneByOne) {
    TRef<TUIView> view = View(QStringLiteral("view"));
    TRef<TUIFont> font(new TUIFont(nullptr));
    font->SetName(QStringLiteral("Arial"));
    font->SetSize(12);
    font->GetStyle()->SetBold(true);
    font->GetStyle()->SetStrikeout(true);
    Take();
    view->SetFont(font.get());
    EXPECT_EQ(
        Take(),
        QStringList{QStringLiteral(
            "OnSetFont view name=Arial size=12 bold=true italic=false underline=false strikeout=true")});
    // A null font is accepted and means the default font, which is sent in full like any other.
    view->SetFont(nullptr);
    EXPECT_EQ(
        Take(),
        QStringList{QStringLiteral(
            "OnSetFont view name=Segoe UI size=10 bold=false italic=false underline=false strikeout=false")});

    TUIViewFont* own = view->GetFont();
    own->SetSize(14);
    own->GetStyle()->SetItalic(true);
    EXPECT_EQ(Take(), (QStringList{QStringLiteral("OnSetFont view size=14"),
                                   QStringLiteral("OnSetFont view italic=true")}));
    // Getters ask the host and keep its answer.
    host.State(view.get()).FontName = QStringLiteral("Host Serif");
    EXPECT_EQ(own->GetName(), QStringLiteral("Host Serif"));
    // The field is read directly to prove that the getter stored the host's answer; another call
    // of the getter would only ask again.
    EXPECT_EQ(own->fName, QStringLiteral("Host Serif"));
    host.State(view.get()).Style[0] = true;
    EXPECT_TRUE(own->GetStyle()->GetBold());
    EXPECT_EQ(Take(),
              (QStringList{QStringLiteral("OnGetFont view name"), QStringLiteral("OnGetFont view bold")}));

    // A font left behind by its view keeps working on its own values.
    TRef<TUIViewFont> kept(own);
    view->FreeUI();
    view = nullptr;
    Take();
    kept->SetName(QStringLiteral("Alone"));
    EXPECT_EQ(kept->GetName(), QStringLiteral("Alone"));
    EXPECT_TRUE(Take().isEmpty());
}

// Margins use the same units as sizes, but a whole set travels in one call and a single side in a
// call of its own.
TEST_F(ViewTest, MarginsGoToTheHostAllFourAtOnceOrOneSide) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    host.State(parent.get()).Width = 300;
    TRef<TUIView> view = View(QStringLiteral("view"), parent.get());
    TRef<TUIMargins> margins(new TUIMargins(nullptr));
    margins->SetLeft(QStringLiteral("10%"));
    margins->SetTop(QStringLiteral("2ch"));
    margins->SetRight(TVariant(5));
    Take();
    view->SetMargins(margins.get());
    // 10% of the width of 300 is 30 and 2ch at 15 pixels per line is 30. The bottom was never set,
    // so it is left out instead of being sent as 0.
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnSetMargin view left=30 top=30 right=5")})
        << "an unset side has no pixels to send";
    view->GetMargins()->SetBottom(QStringLiteral("1ch"));
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnSetMargin view bottom=15")});
    EXPECT_EQ(view->GetMargins()->GetLeft().AsString(), QStringLiteral("10%"));
    // As with sizes, a text that cannot be read raises and the earlier value 5 stays.
    EXPECT_THROW(view->GetMargins()->SetRight(QStringLiteral("?")), Exception);
    EXPECT_EQ(view->GetMargins()->GetRight().AsInteger(), 5);

    TRef<TUIView> fresh = View(QStringLiteral("fresh"));
    host.State(fresh.get()).Margins = {1, 2, 3, 4};
    Take();
    EXPECT_EQ(fresh->GetMargins()->GetBottom().AsInteger(), 4) << "an unset side reads the host";
    // Only the side asked for is read, not all four.
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnGetMargin fresh bottom")});
}

// Pins the order of destruction and the bookkeeping after it: children, script references, control
// and handle.
TEST_F(ViewTest, DestroyingAParentsUIDestroysItsChildrenLastFirst) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    TRef<TUIView> first = View(QStringLiteral("first"), parent.get());
    TRef<TUIView> second = View(QStringLiteral("second"), parent.get());
    // This hold belongs to the membership in the parent and must be given back when the child
    // leaves, which the count of 0 further down confirms.
    EXPECT_EQ(binding.Strong[first.get()], 1) << "a child is held on the script side while in its parent";
    Take();
    parent->FreeUI();
    // The parent is hidden and announced first, then each child is taken down completely, the last
    // added one first, and only then is the parent's own control destroyed. Children thus never
    // outlive the control they sit in.
    EXPECT_EQ(Take(),
              (QStringList{QStringLiteral("OnSetVisible parent false"), QStringLiteral("OnDestroying parent"),
                           QStringLiteral("OnSetVisible second false"), QStringLiteral("OnDestroying second"),
                           QStringLiteral("OnDestroy second"), QStringLiteral("OnSetVisible first false"),
                           QStringLiteral("OnDestroying first"), QStringLiteral("OnDestroy first"),
                           QStringLiteral("OnDestroy parent")}));
    EXPECT_EQ(parent->Children().Count(), 0);
    EXPECT_EQ(first->Parent(), nullptr);
    EXPECT_EQ(binding.Strong[first.get()], 0);
    EXPECT_EQ(parent->Implementation(), nullptr);
    EXPECT_TRUE(parent->Destroying());
    EXPECT_EQ(parent->HWND(), ~uint64_t(0));
    // Nothing twice: the objects themselves go later without another host call.
    first = nullptr;
    second = nullptr;
    parent = nullptr;
    EXPECT_TRUE(Take().isEmpty());
}

// References to the UI are counted apart from those to the object: while one is open, a request to
// destroy the control is put off until the last release.
TEST_F(ViewTest, AnOpenUIReferenceKeepsTheControl) {
    TRef<TUIView> view = View(QStringLiteral("view"));
    Take();
    view->AddRefUI();
    view->ReleaseUI();
    EXPECT_TRUE(Take().isEmpty()) << "a reference alone destroys nothing";
    EXPECT_NE(view->Implementation(), nullptr);

    view->AddRefUI();
    view->AddRefUI();
    // Both requests arrive with two references open. The host hears of the close at once, but the
    // control stays.
    view->FreeUI();
    view->CloseInternal(TVariant(QStringLiteral("ok")), {});
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnClose view ok")});
    EXPECT_NE(view->Implementation(), nullptr);
    view->ReleaseUI();
    EXPECT_NE(view->Implementation(), nullptr) << "one reference is still open";
    view->ReleaseUI();
    EXPECT_EQ(view->Implementation(), nullptr) << "the last release destroys it";
    EXPECT_EQ(Take(), (QStringList{QStringLiteral("OnSetVisible view false"),
                                   QStringLiteral("OnDestroying view"), QStringLiteral("OnDestroy view")}));

    // A host that cannot close at once keeps the control.
    TRef<TUIView> dialog = View(QStringLiteral("dialog"));
    // The host is now told to refuse an immediate close, so even without open references the
    // control must survive CloseInternal.
    host.MayClose = false;
    Take();
    dialog->CloseInternal(TVariant(QStringLiteral("cancel")), {});
    EXPECT_EQ(Take(), QStringList{QStringLiteral("OnClose dialog cancel")});
    EXPECT_NE(dialog->Implementation(), nullptr);
}

// A constructor that throws must undo what it had begun, or the parent would list a child that
// does not exist.
TEST_F(ViewTest, AViewWhoseControlTheHostCannotCreateLeavesItsParentAsItWas) {
    TRef<TUIView> parent = View(QStringLiteral("parent"));
    host.FailCreate = true;
    EXPECT_THROW(View(QStringLiteral("child"), parent.get()), Exception);
    EXPECT_EQ(parent->Children().Count(), 0);
    // The script side must hold nothing for the failed child; an uneven balance would mean a
    // reference that nobody can release.
    EXPECT_EQ(binding.StrongBalance(), 0);
    host.FailCreate = false;
    TRef<TUIView> child = View(QStringLiteral("child"), parent.get());
    EXPECT_EQ(parent->Children().Count(), 1);
}

TEST_F(ViewTest, CommandsComeFromTheScriptObjectsCommandsProperty) {
    TRef<TUIView> view = View(QStringLiteral("view"));
    const TVariant run = binding.Returning(TVariant());
    // The view's script object gets a commands property with one entry, a label and a function.
    // The view must turn it into one command that names the view as its owner.
    binding.Twins[view.get()][QStringLiteral("commands")] = Array({binding.Object(
        {{QStringLiteral("label"), QStringLiteral("Print")}, {QStringLiteral("command"), run}})});
    const TCommandArray commands = view->Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->Label(), QStringLiteral("Print"));
    EXPECT_EQ(dynamic_cast<TCommand*>(commands[0]->_obj())->Owner(), view.get());

    // An object with a function called then counts as a promise; commands are needed at once, so
    // it is refused instead of awaited.
    binding.Twins[view.get()][QStringLiteral("commands")] =
        binding.Object({{QStringLiteral("then"), binding.Returning(TVariant())}});
    try {
        view->Commands();
        ADD_FAILURE() << "a promise is refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("commands handler cannot return a promise."));
    }
    // A plain text is neither a list of commands nor a promise, and it raises too.
    binding.Twins[view.get()][QStringLiteral("commands")] = TVariant(QStringLiteral("print"));
    EXPECT_THROW(view->Commands(), Exception);
}

} // namespace
