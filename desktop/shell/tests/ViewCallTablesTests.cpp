// The call tables of the controls that reach their control through its interface, over test
// natives that implement those interfaces: the record form's strict and lenient booleans, its
// "Auto" width and focus moves, the file view's zoom modes and the names it hands its viewer, the
// code view's lines, the class designer's field defaults and the IDE's queued close.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Calls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"

#include "Common/Common.Utils.h"

#include <QTest>

#include <map>

namespace {

using namespace CalvenorView;

// Runs a group's name on a native as the host does: the group's method, else (for a file view)
// the viewer.
class CallTables : public ::testing::Test {
protected:
    // The result starts as an empty variant and the method fills it, so a call that answers
    // nothing returns an empty variant. Errors pass through to the caller, which is what Raised
    // relies on.
    TVariant Call(const TCallGroup& AGroup, TObject* ANative, const char* AName,
                  const TVariantArray& AArgs = {}) {
        TCall call{fHost, nullptr, AArgs, TVariant()};
        // Match turns the native into the untyped interface pointer that the group's methods
        // expect, so the group and the native must belong together. The check is an EXPECT because
        // a gtest ASSERT cannot be used in a function that returns a value.
        void* control = AGroup.Match(ANative);
        EXPECT_NE(control, nullptr) << AName;
        // The lookup is by the exact name, case included; a miss is no failure here but goes on to
        // ForwardUnknownCall.
        const auto method = AGroup.Methods.constFind(QLatin1String(AName));
        if (method != AGroup.Methods.cend())
            (*method)(call, control);
        else
            ForwardUnknownCall(ANative, QLatin1String(AName), AArgs, call.Result);
        return call.Result;
    }
    // Gives the message of the Exception that the call throws, or an empty string when it throws
    // none. Comparing with a non-empty text therefore also proves that something was thrown; an
    // exception of another type is not caught.
    static QString Raised(const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    TMainViewHost fHost{nullptr, nullptr};
};

// A record form kept in plain maps, which the tests read and set directly. The maps are read with
// operator[], so a key never written yields an empty variant, false, an empty string or 0.
class TTestRecordForm : public TNative<QWidget, false, false>, public IRecordFormCalls {
public:
    TVariant Value(TRecordFormValue AValue) override { return Values[AValue]; }
    void SetValue(TRecordFormValue AValue, const TVariant& AData) override {
        // The order of the two properties matters: once Source holds a value, Layout is refused
        // before anything is stored. Setting Source back to an empty variant lifts the refusal.
        if (AValue == TRecordFormValue::Layout && !Values[TRecordFormValue::Source].IsEmpty())
            throw Exception(
                QStringLiteral("AttributeView.layout property cannot be set after AttributeView.source "
                               "property is set. Please, set AttributeView.source to undefined first.!"));
        Values[AValue] = AData;
    }
    bool Flag(TRecordFormFlag AFlag) override { return Flags[AFlag]; }
    void SetFlag(TRecordFormFlag AFlag, bool AValue) override { Flags[AFlag] = AValue; }
    QString Text(TRecordFormText AText) override { return Texts[AText]; }
    void SetText(TRecordFormText AText, const QString& AValue) override { Texts[AText] = AValue; }
    int32_t Number(TRecordFormNumber ANumber) override { return Numbers[ANumber]; }
    void SetNumber(TRecordFormNumber ANumber, int32_t AValue) override { Numbers[ANumber] = AValue; }
    // An empty Width stands for automatic width and reads as "Auto". The setter stores "auto" in
    // any case as empty and keeps other values as given, so 120 reads back as 120.
    TVariant LabelMaxWidth() override { return Width.IsEmpty() ? TVariant(QStringLiteral("Auto")) : Width; }
    void SetLabelMaxWidth(const TVariant& AValue) override {
        Width =
            AValue.IsString() && AValue.AsString().compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0
                ? TVariant()
                : AValue;
    }
    bool HasInputError() override { return InputError; }
    void FocusPrev() override { Moves << QStringLiteral("prev"); }
    void FocusNext() override { Moves << QStringLiteral("next"); }
    void FocusUp() override { Moves << QStringLiteral("up"); }
    void FocusDown() override { Moves << QStringLiteral("down"); }
    void ExpandAll(bool AExpand) override {
        Moves << (AExpand ? QStringLiteral("expand") : QStringLiteral("collapse"));
    }
    bool Modified() override { return Changed; }
    // The attempt is logged even when the input error makes it fail, and Changed is left as it
    // was; in this class only RevertRecord clears it.
    bool SaveRecord() override {
        Moves << QStringLiteral("save");
        return !InputError;
    }
    void RevertRecord() override {
        Moves << QStringLiteral("revert");
        Changed = false;
    }

    std::map<TRecordFormValue, TVariant> Values;
    std::map<TRecordFormFlag, bool> Flags;
    std::map<TRecordFormText, QString> Texts;
    std::map<TRecordFormNumber, int32_t> Numbers;
    TVariant Width;
    bool InputError = false;
    bool Changed = false;
    // The moves, saves and reverts in the order they reached the form; a call that the table holds
    // back leaves no entry.
    QStringList Moves;
};

TEST_F(CallTables, TheRecordFormReadsTwoBooleansStrictlyAndTheRestLeniently) {
    const TCallGroup group = RecordFormCallGroup();
    // The 56 of the form's options and moves, and the write path's three.
    EXPECT_EQ(group.Names.size(), 59);
    TTestRecordForm form;
    // The host must pick the same group for this native as the test does, otherwise the calls
    // below would exercise a table the host does not use.
    EXPECT_EQ(TMainViewHost::CallNames(&form), group.Names);
    const QString conversion =
        QStringLiteral("Could not convert variant of type (String) into type (Boolean)");
    // These two setters refuse a text that is no boolean with the conversion error, yet take
    // "TRUE" whatever its case. Both flags start as false, so the check after the loop shows that
    // the second call wrote them.
    for (const char* name : {"setLabels", "setVerticalScroll"}) {
        EXPECT_EQ(Raised([&] { Call(group, &form, name, {TVariant(QStringLiteral("maybe"))}); }), conversion)
            << name;
        Call(group, &form, name, {TVariant(QStringLiteral("TRUE"))});
    }
    EXPECT_TRUE(form.Flags[TRecordFormFlag::Labels] && form.Flags[TRecordFormFlag::VerticalScroll]);
    // True is set first so that the false read afterwards can only come from "maybe" being written
    // as false, not from the call being ignored.
    Call(group, &form, "setStatus", {TVariant(true)});
    Call(group, &form, "setStatus", {TVariant(QStringLiteral("maybe"))});
    EXPECT_FALSE(Call(group, &form, "getStatus").AsBoolean()) << "lenient: false";

    EXPECT_EQ(Call(group, &form, "getLabelsWidth").AsString(), QStringLiteral("Auto"));
    Call(group, &form, "setLabelsWidth", {TVariant(120)});
    EXPECT_EQ(Call(group, &form, "getLabelsWidth").AsInteger(), 120);
    Call(group, &form, "setLabelsWidth", {TVariant(QStringLiteral("Auto"))});
    EXPECT_EQ(Call(group, &form, "getLabelsWidth").AsString(), QStringLiteral("Auto"));

    // The form's own refusal reaches the caller.
    Call(group, &form, "setSource", {TVariant(1)});
    // The table must not swallow the exception: Source already holds 1, so SetValue throws on
    // Layout and the text arrives here unchanged.
    EXPECT_TRUE(Raised([&] {
                    Call(group, &form, "setLayout", {TVariant(2)});
                }).startsWith(QStringLiteral("AttributeView.layout")));

    // Focus moves wait while the form holds an input error; they answer nothing.
    form.InputError = true;
    // The name is known to the table but does not reach the form. No "down" shows up in Moves
    // later either, so the move is dropped and not replayed once the error is gone.
    Call(group, &form, "focusDown");
    form.InputError = false;
    // Left maps to FocusPrev, which logs "prev"; collapse below maps to ExpandAll with false.
    EXPECT_TRUE(Call(group, &form, "focusLeft").IsEmpty());
    Call(group, &form, "focusUp");
    Call(group, &form, "collapse");
    EXPECT_EQ(form.Moves,
              (QStringList{QStringLiteral("prev"), QStringLiteral("up"), QStringLiteral("collapse")}));
    // The lower-case name misses the table and is forwarded as an unknown call; this native is no
    // file view, so the result stays empty.
    EXPECT_TRUE(Call(group, &form, "getfocused").IsEmpty()) << "names are exact";

    // The write path: what the form holds, its save's answer and the revert.
    form.Moves.clear();
    form.Changed = true;
    EXPECT_TRUE(Call(group, &form, "getModified").AsBoolean());
    // Unlike the focus moves, a save is passed on despite the input error, and the form's own
    // answer is returned. That is why "save" is logged twice below.
    form.InputError = true;
    EXPECT_FALSE(Call(group, &form, "save").AsBoolean()) << "an incomplete entry keeps the editor";
    form.InputError = false;
    EXPECT_TRUE(Call(group, &form, "save").AsBoolean());
    Call(group, &form, "revert");
    EXPECT_FALSE(Call(group, &form, "getModified").AsBoolean());
    EXPECT_EQ(form.Moves, (QStringList{QStringLiteral("save"), QStringLiteral("save"), QStringLiteral("revert")}));
}

class TTestFileView : public TNative<QWidget, false, false>, public IFileViewCalls {
public:
    TVariant Source() override { return fSource; }
    void SetSource(const TVariant& AValue) override { fSource = AValue; }
    QString Kind() override { return fKind; }
    void SetKind(const QString& AValue) override { fKind = AValue; }
    // An empty reference means that no viewer control exists, the case that zoomIn meets below.
    TRef<IFileViewerControl> Control() override { return {}; }
    uint8_t ZoomMode() override { return Mode; }
    void SetZoomMode(uint8_t AMode) override { Mode = AMode; }
    bool ShowToolbar() override { return fToolbar; }
    void SetShowToolbar(bool AValue) override { fToolbar = AValue; }
    // Records the name and arguments before it may throw, so a refused call is logged too. The
    // fixed answer "printed" lets a test see that the result comes back.
    TVariant Call(const QString& AMethod, const TVariantArray& AArgs) override {
        Calls << AMethod;
        Arguments = AArgs;
        if (AMethod == u"refuse") throw Exception(QStringLiteral("The viewer refuses"));
        return TVariant(QStringLiteral("printed"));
    }

    uint8_t Mode = 0;
    QStringList Calls;
    TVariantArray Arguments;

private:
    TVariant fSource;
    QString fKind;
    bool fToolbar = false;
};

TEST_F(CallTables, AFileViewKnowsThreeZoomModesAndHandsOtherNamesToItsViewer) {
    const TCallGroup group = FileViewCallGroup();
    EXPECT_EQ(group.Names.size(), 10);
    TTestFileView view;
    EXPECT_TRUE(Call(group, &view, "getZoomMode").IsEmpty());
    Call(group, &view, "setZoomMode", {TVariant(QStringLiteral("fit-to-height"))});
    EXPECT_EQ(Call(group, &view, "getZoomMode").AsString(), QStringLiteral("fit-to-height"));
    // An unknown name, a known one in the wrong case and an empty text leave the mode alone.
    // Starting from fit-to-height rather than 0 tells "left alone" apart from "reset".
    for (const char* other : {"fit-to-page", "FIT-TO-WIDTH", ""}) {
        Call(group, &view, "setZoomMode", {TVariant(QLatin1String(other))});
        EXPECT_EQ(view.Mode, fvzmFitToHeight) << other;
    }
    // An empty Calls also shows that zoomIn has a method of its own in the table: a forwarded name
    // would have been recorded by the view's Call.
    Call(group, &view, "zoomIn");
    EXPECT_TRUE(view.Calls.isEmpty()) << "no viewer control: nothing";

    // The table has no print, so the name goes to the view with both arguments in their order, and
    // the viewer's answer becomes the result.
    EXPECT_EQ(Call(group, &view, "print", {TVariant(2), TVariant(QStringLiteral("A4"))}).AsString(),
              QStringLiteral("printed"));
    EXPECT_EQ(view.Calls, QStringList{QStringLiteral("print")});
    ASSERT_EQ(view.Arguments.size(), 2);
    EXPECT_EQ(view.Arguments[1].AsString(), QStringLiteral("A4"));
    EXPECT_EQ(Raised([&] { Call(group, &view, "refuse"); }), QStringLiteral("The viewer refuses"));
}

class TTestCodeView : public TNative<QWidget, false, false>, public ICodeViewCalls {
public:
    QString Code() override { return fLines.join(u'\n'); }
    // Splitting at line feeds makes "one\ntwo" two lines, with the valid indexes 0 and 1.
    void SetCode(const QString& AValue) override { fLines = AValue.split(u'\n'); }
    QString File() override { return {}; }
    void SetFile(const QString&) override {}
    bool Modified() override { return false; }
    void SetModified(bool) override {}
    bool ReadOnly() override { return false; }
    void SetReadOnly(bool) override {}
    int32_t CaretX() override { return fX; }
    // Moves counts calls of both caret setters, even with an unchanged value, so that a test can
    // tell whether the table filtered a call out.
    void SetCaretX(int32_t AValue) override {
        fX = AValue;
        ++Moves;
    }
    int32_t CaretY() override { return 0; }
    void SetCaretY(int32_t) override { ++Moves; }
    QStringList Lines() override { return fLines; }
    int Moves = 0;

private:
    QStringList fLines;
    int32_t fX = 0;
};

TEST_F(CallTables, ACodeViewsLinesOutsideItAreEmptyAndAnUnchangedCaretStays) {
    const TCallGroup group = CodeViewCallGroup();
    EXPECT_EQ(group.Names.size(), 13);
    TTestCodeView code;
    Call(group, &code, "setCode", {TVariant(QStringLiteral("one\ntwo"))});
    // Index 2 is one past the last line and -1 lies before the first; both give an empty text
    // rather than an error. An empty index counts as 0 and gives "one".
    const struct {
        TVariant Index;
        const char* Line;
    } cases[] = {{TVariant(0), "one"},
                 {TVariant(1), "two"},
                 {TVariant(2), ""},
                 {TVariant(-1), ""},
                 {TVariant(), "one"}};
    for (const auto& row : cases)
        EXPECT_EQ(Call(group, &code, "getLines", {row.Index}).AsString(), QLatin1String(row.Line));
    // The first call moves the caret from 0 to 3. The second finds 3 already there, and CaretY is
    // 0 from the start, so neither calls its setter and Moves stays at 1.
    Call(group, &code, "setCaretX", {TVariant(3)});
    Call(group, &code, "setCaretX", {TVariant(3)});
    Call(group, &code, "setCaretY", {TVariant(0)});
    EXPECT_EQ(code.Moves, 1);
}

class TTestDesigner : public TNative<QWidget, false, false>, public IClassDesignerCalls {
public:
    TVariant Source() override { return {}; }
    void SetSource(const TVariant&) override {}
    bool Save() override { return true; }
    void AddField(const TClassDesignerField& AField) override { Fields.push_back(AField); }
    void Edit() override { ++Edits; }
    void AttachToStorage() override { ++Attaches; }
    std::vector<TClassDesignerField> Fields;
    int Edits = 0, Attaches = 0;
};

TEST_F(CallTables, AFieldWithoutTypeSizeScaleOrMandatoryIsAVariableTextOfSizeNought) {
    const TCallGroup group = ClassDesignerCallGroup();
    EXPECT_EQ(group.Names.size(), 6);
    TTestDesigner designer;
    // Arguments go by position: name first, label third, then type, size, scale and mandatory from
    // the fifth to the eighth. Possible values and lookup follow and may be left off, as here.
    Call(group, &designer, "addField",
         {TVariant(QStringLiteral("NAME")), TVariant(QStringLiteral("name")),
          TVariant(QStringLiteral("Name")), TVariant(), TVariant(), TVariant(), TVariant(), TVariant()});
    // Possible values may come as an array, which becomes a list of its elements as texts; the
    // single text "x" in the third field becomes a list of one.
    TVariant values = VarCreateVector(varVariant, 2);
    values.PutElement(0, TVariant(QStringLiteral("a")));
    values.PutElement(1, TVariant(QStringLiteral("b")));
    Call(group, &designer, "addField",
         {TVariant(QStringLiteral("KIND")), TVariant(), TVariant(), TVariant(), TVariant(3), TVariant(4),
          TVariant(2), TVariant(true), values, TVariant(QStringLiteral("lookup"))});
    Call(group, &designer, "addField",
         {TVariant(QStringLiteral("ONE")), TVariant(), TVariant(), TVariant(), TVariant(), TVariant(),
          TVariant(), TVariant(), TVariant(QStringLiteral("x"))});
    // Stops the test before the indexing below if a field is lacking. The references are taken
    // only after the last addField, since a growing vector may move its elements.
    ASSERT_EQ(designer.Fields.size(), 3U);
    const TClassDesignerField& plain = designer.Fields[0];
    EXPECT_EQ(plain.Name, QStringLiteral("NAME"));
    EXPECT_EQ(plain.Label, QStringLiteral("Name"));
    // An empty type gives 13, while an empty size and scale give 0.
    EXPECT_EQ(plain.DataType, 13);
    EXPECT_EQ(plain.Size, 0);
    EXPECT_EQ(plain.Scale, 0);
    EXPECT_FALSE(plain.Mandatory);
    EXPECT_TRUE(plain.PossibleValues.isEmpty());
    const TClassDesignerField& kind = designer.Fields[1];
    EXPECT_EQ(kind.DataType, 3);
    EXPECT_EQ(kind.Size, 4);
    EXPECT_EQ(kind.Scale, 2);
    EXPECT_TRUE(kind.Mandatory);
    EXPECT_EQ(kind.PossibleValues, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(kind.Lookup, QStringLiteral("lookup"));
    EXPECT_EQ(designer.Fields[2].PossibleValues, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(Call(group, &designer, "save").AsBoolean());
    Call(group, &designer, "edit", {});
    Call(group, &designer, "attachToStorage", {});
    EXPECT_EQ(designer.Edits, 1);
    EXPECT_EQ(designer.Attaches, 1);
}

// Keeps the commands in the order they arrive, which lets a test tell a queued command from one
// run within the call.
class TTestIDE : public TNative<QWidget, false, false>, public IIDEWindowCalls {
public:
    void SetSource(const TVariant&) override {}
    void Command(TIDECommand ACommand) override { Commands.push_back(ACommand); }
    bool State(TIDEState) override { return false; }
    TVariant ActiveApp() override { return {}; }
    std::vector<TIDECommand> Commands;
};

TEST_F(CallTables, TheIDEClosesItsActiveEditorBehindTheCallAndSetActiveStartsOrDetaches) {
    const TCallGroup group = IDEWindowCallGroup();
    EXPECT_EQ(group.Names.size(), 21);
    TTestIDE ide;
    Call(group, &ide, "closeActive");
    EXPECT_TRUE(ide.Commands.empty()) << "queued";
    // The queued command runs only when events are processed, which qWaitFor does until the
    // command arrives or two seconds pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ide.Commands.empty(); }, 2000));
    EXPECT_EQ(ide.Commands.back(), TIDECommand::CloseActiveEditor);
    // Both commands run within the call, so no wait is needed before the count: the queued close
    // comes first, then start for true and detach for false.
    Call(group, &ide, "setActive", {TVariant(true)});
    Call(group, &ide, "setActive", {TVariant(false)});
    ASSERT_EQ(ide.Commands.size(), 3U);
    EXPECT_EQ(ide.Commands[1], TIDECommand::DebugStart);
    EXPECT_EQ(ide.Commands[2], TIDECommand::DebugDetach);
    // A gone IDE's queued close does nothing.
    {
        // The block destroys the IDE before any event is processed, so its close is still pending
        // then. The wait after the block gives that close its chance to run, and the test passes
        // if nothing touches the destroyed window.
        TTestIDE gone;
        Call(group, &gone, "closeActive");
    }
    QTest::qWait(20);
}

TEST_F(CallTables, TheOtherTablesHaveTheirNames) {
    // Only the number of names is pinned for these groups, so adding or removing a name means
    // changing its count here as well.
    EXPECT_EQ(FilesViewCallGroup().Names.size(), 15);
    EXPECT_EQ(RemarksViewCallGroup().Names.size(), 3);
    EXPECT_EQ(PackageManagerCallGroup().Names.size(), 9);
    EXPECT_EQ(RichTextCallGroup().Names.size(), 18);
    EXPECT_EQ(AppsViewCallGroup().Names.size(), 9);
}

} // namespace
