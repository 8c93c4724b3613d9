// Sizes in pixels, characters and percent as scripts write them, and commands built from script
// objects through a binding of the tests' own.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.ClassDefinition.h"

#include <QLocale>
#include <QTemporaryDir>

#include <clocale>

#include <gtest/gtest.h>

using namespace ClientUITests;

namespace {

// The program's locale switched to one with a decimal comma for the length of a test.
class TDecimalCommaLocale {
public:
    // Two locales are switched because Qt and the C library each keep their own. Qt's default is
    // copied into fQt before it is replaced.
    TDecimalCommaLocale() : fQt(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A null second argument asks for the current locale without changing it. The answer is
        // copied into a string because the next setlocale call may overwrite the buffer it points
        // to.
        if (const char* c = std::setlocale(LC_NUMERIC, nullptr)) fC = c;
        // If the system does not have this locale, the call returns null and leaves the C
        // library's setting alone; Qt's default has the comma in either case.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // Both settings belong to the whole process, so leaving them switched would change how later
    // tests read and print numbers.
    ~TDecimalCommaLocale() {
        QLocale::setDefault(fQt);
        std::setlocale(LC_NUMERIC, fC.c_str());
    }

private:
    QLocale fQt;
    // Kept as the value to restore when the query in the constructor gives no name.
    std::string fC = "C";
};

// Shows the kind of a value as well as its content, so that a string and a number cannot compare
// equal: the string 7 prints in quotes, the integer 7 prints as 7 with its type number.
QString Text(const TVariant& AValue) {
    if (AValue.IsNull()) return QStringLiteral("Null");
    if (AValue.IsString()) return u'"' + AValue.AsString() + u'"';
    return QStringLiteral("%1 (type %2)").arg(AValue.AsString()).arg(AValue.VType());
}

TEST(UISize, ValuesReadBackAsTheyWereWrittenAlsoUnderADecimalCommaLocale) {
    // A named object, so that the switch lasts to the end of the test; an unnamed temporary would
    // restore the locale at once.
    const TDecimalCommaLocale locale;
    // Without the comma the cases below would prove nothing about locales, so the test stops here.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    struct TCase {
        TVariant Value;
        QString Expected;
    };
    // Text with a unit comes back as text with a decimal point, even under the comma locale, and
    // an exponent gets its normal form: 1e20ch becomes 1e+20ch. Values without a unit come back as
    // integers, also when given as text. Halves go to the even neighbour: 12.5 gives 12 and 13.5
    // gives 14.
    const TCase cases[] = {
        {TVariant(10), QStringLiteral("10 (type %1)").arg(varInteger)},
        {TVariant(QStringLiteral("10px")), QStringLiteral("\"10px\"")},
        {TVariant(QStringLiteral("2.5ch")), QStringLiteral("\"2.5ch\"")},
        {TVariant(QStringLiteral("12.5%")), QStringLiteral("\"12.5%\"")},
        {TVariant(QStringLiteral("0.123456789012345%")), QStringLiteral("\"0.123456789012345%\"")},
        {TVariant(QStringLiteral("1e20ch")), QStringLiteral("\"1e+20ch\"")},
        {TVariant(QStringLiteral("7")), QStringLiteral("7 (type %1)").arg(varInteger)},
        {TVariant(12.5), QStringLiteral("12 (type %1)").arg(varInteger)},
        {TVariant(13.5), QStringLiteral("14 (type %1)").arg(varInteger)},
    };
    for (const TCase& c : cases) {
        TUISize size;
        size.Set(c.Value);
        EXPECT_EQ(Text(size.Get()), c.Expected) << Text(c.Value).toStdString();
        // The text form is read back unchanged.
        TUISize again;
        // Feeds the first size's output into a second size, which must give the same result; a
        // form that Get writes but Set reads differently would show here.
        again.Set(size.Get());
        EXPECT_EQ(Text(again.Get()), c.Expected) << Text(c.Value).toStdString();
    }
    EXPECT_TRUE(TUISize().Get().IsNull()) << "a new size is unset";
}

// The arguments of Get are the reference size for percentages, the width of one character and an
// extra amount added to character sizes, in that order.
TEST(UISize, RelativeSizesBecomePixelsAgainstTheReferenceAndCharacterSize) {
    TUISize half;
    half.Set(QStringLiteral("50%"));
    // Half of 300 is 150. The call also stores the result in Pixels, yet the size stays a
    // percentage, so a later call with another reference computes anew.
    EXPECT_EQ(half.Get(300, 7, 0), 150);
    EXPECT_EQ(half.Pixels, 150.0) << "the computed pixels are kept";
    EXPECT_EQ(Text(half.Get()), QStringLiteral("\"50%\"")) << "and the size stays relative";
    EXPECT_EQ(half.Get(301, 7, 0), 150) << "a percentage is truncated";
    // GetF gives the value before it is cut to an integer: 301 * 0.5 is 150.5, where Get gives
    // 150.
    EXPECT_DOUBLE_EQ(half.GetF(301, 7, 0), 150.5);

    TUISize chars;
    chars.Set(QStringLiteral("3ch"));
    // Three characters of width 7 make 21, and the extra 2 gives 23; the reference of 300 plays no
    // part.
    EXPECT_EQ(chars.Get(300, 7, 2), 23);
    // The static form takes the value directly, with no size object to keep. 2.5 * 7 is 17.5 and
    // goes up to 18, while 1.5 * 7 in the next line is 10.5 and goes down to 10.
    EXPECT_EQ(TUISize::Get(TVariant(QStringLiteral("2.5ch")), 0, 7, 0), 18) << "17.5 rounds to even";
    EXPECT_EQ(TUISize::Get(TVariant(QStringLiteral("1.5ch")), 0, 7, 0), 10) << "10.5 rounds to even";
    EXPECT_EQ(TUISize::Get(TVariant(QStringLiteral("10px")), 300, 7, 2), 10)
        << "pixels ignore the references";
    // An unset size has no pixel value, so callers must check for INT32_MIN before they calculate
    // with the result.
    EXPECT_EQ(TUISize().Get(300, 7, 2), INT32_MIN) << "nothing set";
    // The tie between -3 and -2 goes to the even -2. A value beyond the 32-bit range, such as
    // 1e12, is held at the largest integer instead of wrapping round.
    EXPECT_EQ(TUISize::RoundHalfEven(-2.5), -2);
    EXPECT_EQ(TUISize::RoundHalfEven(1e12), INT32_MAX);
}

TEST(UISize, InvalidValuesRaiseAndKeepTheSize) {
    const QString message =
        QStringLiteral("Warning: ViewSize value is invalid! Value must be like: 10 or 10px ot 10ch or 10%.");
    // The text is compared letter for letter, so a change to the constant needs the same change
    // here.
    EXPECT_EQ(TUISize::SInvalidValue, message);
    // Covers text that is no number, a decimal comma, a boolean, and null and unset variants. The
    // comma is refused because sizes take a point whatever the locale.
    for (const TVariant& value :
         {TVariant(QStringLiteral("abc")), TVariant(QString()), TVariant(QStringLiteral("10,5")),
          TVariant(true), TVariant::Null(), TVariant()}) {
        // The check and Set must agree: what IsValidValue rejects is what Set raises on.
        EXPECT_FALSE(TUISize::IsValidValue(value)) << Text(value).toStdString();
        TUISize size;
        // Starts from a percentage so that a Set which cleared the old unit or number before
        // raising would be noticed below.
        size.Set(QStringLiteral("25%"));
        try {
            size.Set(value);
            ADD_FAILURE() << "no error for " << Text(value).toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_EQ(Text(size.Get()), QStringLiteral("\"25%\"")) << Text(value).toStdString();
    }
    // Every unit sign goes before the number test: 1%0 is the number 10, a pixel value.
    TUISize odd;
    odd.Set(QStringLiteral("1%0"));
    EXPECT_FALSE(odd.HasProcentage());
    EXPECT_EQ(odd.Pixels, 10.0);
    // With the sign gone no unit is left, so the value reads back as an integer and not as text.
    EXPECT_EQ(Text(odd.Get()), QStringLiteral("10 (type %1)").arg(varInteger));
    EXPECT_TRUE(TUISize::IsValidValue(TVariant(QStringLiteral("10%"))));
}

TEST(UISize, ANewValueReplacesEveryPartOfTheOldOne) {
    TUISize size;
    // The size now holds pixels and remembers that they were written as text. The next Set must
    // clear both, or 3ch would still count as a pixel size.
    size.Set(QStringLiteral("10px"));
    size.Set(QStringLiteral("3ch"));
    EXPECT_FALSE(size.HasPixels());
    EXPECT_FALSE(size.PixelsAsString);
    // A bare number is a pixel value, so the character count of 3ch has to go.
    size.Set(TVariant(8));
    EXPECT_FALSE(size.HasCharacters());
    EXPECT_EQ(size.Pixels, 8.0);
    size.Set(QStringLiteral("5px"));
    // Unlike Set, SetPixels changes just the number: the size was written as 5px, so 40 reads back
    // as 40px and not as the integer 40.
    size.SetPixels(40);
    EXPECT_EQ(Text(size.Get()), QStringLiteral("\"40px\"")) << "pixels from the host keep their written form";
}

// ----- commands -----

class CommandTest : public ::testing::Test {
protected:
    // Stands in for the script engine. It must be declared before owner, because members are
    // initialised in order and owner is made by it.
    TFakeScriptBinding binding;
    TVariant owner = binding.Object();
    Tv8Object* Owner() { return UIScript::ObjectOf(owner); }
    // Builds without a session, which is enough for all but icons; the test that needs one makes
    // its commands itself.
    TRef<TCommand> Build(const std::map<QString, TVariant>& AMembers) {
        return TRef<TCommand>(new TCommand(nullptr, Owner(), binding.Object(AMembers)));
    }
    // The message that building from those members raises; empty when it builds.
    QString Refusal(const std::map<QString, TVariant>& AMembers) {
        try {
            // The command is not kept, so whatever it held is let go before the function returns.
            // The balance check in the label test counts on that.
            Build(AMembers);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
};

TEST_F(CommandTest, ALabelNeedsAFunctionOrSubCommands) {
    // A function that does nothing and returns an unset value; it serves wherever a valid command
    // function is needed.
    const TVariant run = binding.Returning(TVariant());
    EXPECT_EQ(Refusal({{QStringLiteral("label"), QStringLiteral("Open")}}),
              QStringLiteral("Command.command property must be a function!"));
    EXPECT_EQ(Refusal({{QStringLiteral("label"), QStringLiteral("Open")},
                       {QStringLiteral("command"), QStringLiteral("x")}}),
              QStringLiteral("Command.command property must be a function!"));
    EXPECT_EQ(Refusal({}), QString()) << "an empty label and nothing else is a separator";
    EXPECT_EQ(Refusal({{QStringLiteral("label"), QStringLiteral("Open")}, {QStringLiteral("command"), run}}),
              QString());
    // The child is complete in itself, so a refusal below can only come from the parent's own
    // members.
    const TVariant sub = binding.Object(
        {{QStringLiteral("label"), QStringLiteral("Child")}, {QStringLiteral("command"), run}});
    // A non-empty list of sub-commands takes the place of the command function, so this label is
    // accepted without one.
    EXPECT_EQ(Refusal({{QStringLiteral("label"), QStringLiteral("Menu")},
                       {QStringLiteral("commands"), Array({sub})}}),
              QString());
    // Refused although calling the function would give a valid array: the list has to be there as
    // a value.
    EXPECT_EQ(Refusal({{QStringLiteral("commands"), binding.Returning(Array({sub}))}}),
              QStringLiteral("Command.commands property cannot be a function!"));
    EXPECT_EQ(Refusal({{QStringLiteral("commands"), QStringLiteral("x")}}),
              QStringLiteral(
                  "commans handler must return array of { Label: <text>, Icon: <icon>, Command: <function> } "
                  "objects."));
    // run and sub are still in scope here, so the balance counts what commands hold and not the
    // test's own variants. It covers the accepted commands above as well as the refused ones.
    EXPECT_EQ(binding.StrongBalance(), 0) << "a refused command lets its functions go";
}

TEST_F(CommandTest, ALabelFunctionRunsAtEveryReadOtherFunctionsOnce) {
    int32_t labels = 0;
    TFakeFunction* group = nullptr;
    // The number in the label is the count of calls so far, which lets each read below show
    // whether the function ran again.
    const TVariant labelFunction = binding.Function([&](Tv8Object* AThis, const TVariantArray& AArguments) {
        EXPECT_EQ(AThis, Owner()) << "this is the owner";
        EXPECT_EQ(AArguments.size(), 1);
        EXPECT_EQ(UIScript::ObjectOf(AArguments.value(0)), Owner()) << "and so is the argument";
        return TVariant(QStringLiteral("Label %1").arg(++labels));
    });
    TRef<TCommand> command =
        Build({{QStringLiteral("label"), labelFunction},
               {QStringLiteral("group"), binding.Returning(QStringLiteral("files"), &group)},
               {QStringLiteral("shortcut"), QStringLiteral("Ctrl+O")},
               {QStringLiteral("icon"), QStringLiteral("open")},
               {QStringLiteral("command"), binding.Returning(TVariant())}});
    // The first call is made by the constructor; the two reads below therefore give Label 2 and
    // Label 3, not 1 and 2.
    EXPECT_EQ(labels, 1) << "asked at construction";
    EXPECT_EQ(command->Label(), QStringLiteral("Label 2"));
    EXPECT_EQ(command->Label(), QStringLiteral("Label 3"));
    EXPECT_EQ(command->Group(), QStringLiteral("files"));
    EXPECT_EQ(command->Group(), QStringLiteral("files"));
    // Two reads of the group, one call: the answer is kept after the first time.
    EXPECT_EQ(group->Calls, 1);
    EXPECT_EQ(command->Shortcut(), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(command->IconName(), QStringLiteral("open"));
    EXPECT_FALSE(command->Icon()) << "no session, no icons";
    // Three of the members are functions, but the group function is no longer held because its
    // answer is already known. That leaves label and command.
    EXPECT_EQ(binding.StrongBalance(), 2) << "the label and command functions are held";
    command = nullptr;
    EXPECT_EQ(binding.StrongBalance(), 0) << "and let go with the command";
}

TEST_F(CommandTest, FlagsAreFixedOrAskedAtEveryCall) {
    // Captured by reference, so changing it between two reads changes what the function answers.
    bool answer = false;
    const TVariant visible =
        binding.Function([&](Tv8Object*, const TVariantArray&) { return TVariant(answer); });
    const TVariant run = binding.Returning(TVariant());
    TRef<TCommand> computed = Build({{QStringLiteral("visible"), visible}, {QStringLiteral("command"), run}});
    EXPECT_FALSE(computed->IsVisible());
    answer = true;
    EXPECT_TRUE(computed->IsVisible());
    // The defaults differ: a command is enabled unless told otherwise, and unchecked unless told
    // otherwise.
    EXPECT_TRUE(computed->IsEnabled()) << "enabled left out";
    EXPECT_FALSE(computed->IsChecked()) << "checked left out";

    struct TCase {
        const char* Key;
        TVariant Value;
        bool Expected;
    };
    // Fixed values are turned into booleans. Text counts as true when it spells true in either
    // case, so perhaps is false. A null given for visible hides the command, which is not the same
    // as leaving the member out.
    const TCase cases[] = {
        {"visible", TVariant(false), false},
        {"visible", TVariant(QStringLiteral("false")), false},
        {"visible", TVariant(0), false},
        {"visible", TVariant::Null(), false},
        {"visible", TVariant(QStringLiteral("perhaps")), false},
        {"enabled", TVariant(false), false},
        {"enabled", TVariant(1), true},
        {"checked", TVariant(true), true},
        {"checked", TVariant(QStringLiteral("True")), true},
        {"checked", TVariant(), false},
    };
    for (const TCase& c : cases) {
        TRef<TCommand> command = Build({{QLatin1String(c.Key), c.Value}, {QStringLiteral("command"), run}});
        // The key picks the getter to ask; whatever is neither visible nor enabled is read as
        // checked.
        const bool actual = QLatin1String(c.Key) == u"visible"   ? command->IsVisible()
                            : QLatin1String(c.Key) == u"enabled" ? command->IsEnabled()
                                                                 : command->IsChecked();
        EXPECT_EQ(actual, c.Expected) << c.Key << " = " << Text(c.Value).toStdString();
    }
}

TEST_F(CommandTest, ExecuteRunsTheFunctionWaitingOrWithCallbacks) {
    int32_t runs = 0;
    bool fail = false;
    const TVariant run = binding.Function([&](Tv8Object* AThis, const TVariantArray&) {
        EXPECT_EQ(AThis, Owner());
        // Counted before the possible throw, so runs tells that the function was entered, whether
        // or not it failed.
        ++runs;
        if (fail) throw Exception(QStringLiteral("script failed"));
        return TVariant();
    });
    TRef<TCommand> command =
        Build({{QStringLiteral("label"), QStringLiteral("Run")}, {QStringLiteral("command"), run}});
    command->Execute();
    EXPECT_EQ(runs, 1);
    QStringList outcome;
    // The function returns no promise, so the outcome is there as soon as Execute returns and no
    // loop is needed to wait for it.
    command->Execute([&] { outcome << QStringLiteral("done"); },
                     [&](TErrorData* AError) { outcome << QString::fromUtf16(AError->_error); });
    fail = true;
    command->Execute([&] { outcome << QStringLiteral("done"); },
                     [&](TErrorData* AError) { outcome << QString::fromUtf16(AError->_error); });
    // One entry per call, in call order: the success adds done, the failure adds the text of the
    // C++ exception, and neither call reaches both callbacks.
    EXPECT_EQ(outcome, (QStringList{QStringLiteral("done"), QStringLiteral("script failed")}));
    EXPECT_THROW(command->Execute(), Exception) << "waiting, the failure is raised";

    // Without a function nothing runs and no callback is called.
    TRef<TCommand> separator = Build({});
    separator->Execute([&] { outcome << QStringLiteral("separator"); },
                       [&](TErrorData*) { outcome << QStringLiteral("x"); });
    // The size is still 2 from the runs above, so neither callback of the separator added an
    // entry.
    EXPECT_EQ(outcome.size(), 2);
}

TEST_F(CommandTest, FromKeepsACommandAndFromArrayMakesOneEntryPerElement) {
    const TVariant run = binding.Returning(TVariant());
    TRef<TCommand> command =
        Build({{QStringLiteral("label"), QStringLiteral("Run")}, {QStringLiteral("command"), run}});
    const TVariant other = binding.Object();
    // AsVariant wraps the existing command, and From recognises it. Instead of building a new one
    // it returns that object and moves it to the owner it was given.
    TRef<ICommand> same = TCommand::From(nullptr, UIScript::ObjectOf(other), command->AsVariant());
    EXPECT_EQ(same.get(), static_cast<ICommand*>(command.get())) << "the same object, not a copy";
    EXPECT_EQ(command->Owner(), UIScript::ObjectOf(other)) << "now owned by the new owner";
    // Text is neither a command nor a script object, so the result is an empty reference and no
    // error is raised.
    EXPECT_FALSE(TCommand::From(nullptr, Owner(), TVariant(QStringLiteral("text"))));

    for (const TVariant& empty : {TVariant(), TVariant::Null()})
        EXPECT_TRUE(TCommand::FromArray(nullptr, Owner(), empty).empty());
    const TVariant description =
        binding.Object({{QStringLiteral("label"), QStringLiteral("New")}, {QStringLiteral("command"), run}});
    // The three elements take the three paths: an existing command is passed through, a number
    // gives an empty entry, and a description is built into a new command.
    const TCommandArray commands =
        TCommand::FromArray(nullptr, Owner(), Array({command->AsVariant(), TVariant(5), description}));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].get(), static_cast<ICommand*>(command.get()));
    EXPECT_FALSE(commands[1]) << "neither a command nor a script object";
    ASSERT_TRUE(commands[2]);
    EXPECT_EQ(commands[2]->Label(), QStringLiteral("New"));
    // The command belonged to other since the call to From; passing through the array has moved it
    // back.
    EXPECT_EQ(command->Owner(), Owner());
    try {
        // The description would be valid as an element, but alone it is not a list and is not
        // taken as a list of one.
        TCommand::FromArray(nullptr, Owner(), description);
        ADD_FAILURE() << "an object is no array";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), TCommand::SNotAnArray);
    }
}

TEST_F(CommandTest, SubCommandsShareTheOwner) {
    // Stays null until the child's function runs, so the last expectation also proves that it was
    // called.
    Tv8Object* seen = nullptr;
    const TVariant run = binding.Function([&](Tv8Object* AThis, const TVariantArray&) {
        seen = AThis;
        return TVariant();
    });
    const TVariant child = binding.Object(
        {{QStringLiteral("label"), QStringLiteral("Child")}, {QStringLiteral("command"), run}});
    // The menu has no function of its own and passes its owner on to the commands it builds from
    // the list.
    TRef<TCommand> menu = Build(
        {{QStringLiteral("label"), QStringLiteral("Menu")}, {QStringLiteral("commands"), Array({child})}});
    ASSERT_EQ(menu->Commands().size(), 1u);
    // Run through the child directly, so the owner seen is the one stored in the child when the
    // menu was built.
    menu->Commands()[0]->Execute();
    EXPECT_EQ(seen, Owner());
}

TEST_F(CommandTest, AnIconIsTheSessionsIconOfItsName) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Held here for the whole test because the session gets a raw pointer; being declared first,
    // it is also destroyed after the session.
    TRef<ClientModelTests::TRecordingSession> server(new ClientModelTests::TRecordingSession());
    server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(QByteArray(32, '\x21').toBase64()),
                      QString());
    TSession session(server.get());
    session.fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
    // Both directories lie inside the temporary one, so files written there disappear with it at
    // the end of the test.
    session.fClassRootDir = home.path() + QStringLiteral("/Classes/");
    session.fCacheRootDir = home.path() + QStringLiteral("/Cache/");
    // This class describes other classes, so its field indexes say where the ID and the name go in
    // the record of the icon class filled in below.
    TDataClass* meta = session.GetChickenEggDataClass();
    TRef<TDataClass> iconClass(new TDataClass(&session, meta, nullptr));
    iconClass->SetValueQuietly(meta->fidx_ID, QStringLiteral("00000000000000000000000000000017"));
    iconClass->SetValueQuietly(meta->fidx_Name, QStringLiteral("SYS$ICON"));
    auto definition = std::make_unique<TClassDefinition>();
    definition->FromString(QStringLiteral(
        "<object version=\"4.0\" className=\"TClassDefinition\"><name>SYS$ICON</name><fields>"
        "<field0><name>NAME</name><type>VarString</type><size>64</size></field0></fields></object>"));
    // Gives the icon class its fields directly, here the single text field NAME. Ownership moves
    // to the class, and definition is empty afterwards.
    iconClass->SetBootstrapDefinition(std::move(definition));
    // Enters the class in the session's list, so that it is known there before the commands below
    // ask for an icon.
    session.GetDataClasses()->Append(iconClass.get(), false, true, false);
    // Queues one answer for a request for records: a single row with ID i1 and NAME open. It has
    // to be queued before the first command is built.
    server->RecordsAnswers.push_back({ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                                             {TVariantArray{QStringLiteral("i1"), QStringLiteral("open")}})
                                          .get()});
    const TVariant run = binding.Returning(TVariant());
    // The icon name comes from a function here, so the test shows that the returned text is used
    // for the lookup. The second command gives its name as plain text.
    TRef<TCommand> found(new TCommand(&session, Owner(),
                                      binding.Object({{QStringLiteral("icon"), binding.Returning(QStringLiteral("open"))},
                                                      {QStringLiteral("command"), run}})));
    ASSERT_TRUE(found->Icon());
    EXPECT_EQ(found->Icon()->Name(), QStringLiteral("open"));
    TRef<TCommand> missing(new TCommand(
        &session, Owner(), binding.Object({{QStringLiteral("icon"), QStringLiteral("close")}, {QStringLiteral("command"), run}})));
    // No record is called close, so there is no icon; the name itself is kept and can still be
    // read.
    EXPECT_FALSE(missing->Icon());
    EXPECT_EQ(missing->IconName(), QStringLiteral("close"));
}

} // namespace
