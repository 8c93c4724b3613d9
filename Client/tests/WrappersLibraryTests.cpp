// Native libraries from scripts: the test library's exports called through getMethod with every
// argument shape, the refusals, the load probes and the unloading at the context's end.
#include "Client/tests/WrappersHostSupport.h"

#include <dlfcn.h>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // Runs once during static initialization, before any test. The copies matter for the template
    // code they instantiate, not for their values; nothing reads the result.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    // Uses the weak pointer, so that its construction stays part of the code. The count is 2, for
    // a and b; a weak pointer does not add to it.
    return w.use_count();
}();

using WrappersTests::WrappersTest;

// Gives each test a fresh context whose global lib holds the test library. The base class's
// TearDown releases the contexts before it unloads the libraries, so no test has to unload its
// own.
class LibraryTest : public WrappersTest {
protected:
    // The script statement needs the context that Start creates, so it comes last. The build
    // supplies the library's path, which is quoted for use inside script text.
    void SetUp() override {
        WrappersTest::SetUp();
        Start();
        Eval(QStringLiteral("globalThis.lib = new Library(%1); 'ok'")
                 .arg(QuotedJsString(QStringLiteral(QUORVANE_WRAPPERS_TEST_LIBRARY))));
    }
};

TEST_F(LibraryTest, ExportsAreCalledWithTheDeclaredTypes) {
    // getMethod takes the export's name, the calling convention, the return type and then one type
    // per argument, and returns a function that scripts call like any other.
    EXPECT_EQ(Eval("String(lib.getMethod('add', 'cdecl', 'int', 'int', 'int')(2, 3))"), QStringLiteral("5"));
    // Carries a text both ways through char*. The characters outside ASCII would be damaged if the
    // two directions used different encodings.
    EXPECT_EQ(Eval("lib.getMethod('echo', 'stdcall', 'const char*', 'const char*')('grüße')"),
              QStringLiteral("grüße"));
    EXPECT_EQ(Eval("String(lib.getMethod('half', '', 'double', 'double')(5))"), QStringLiteral("2.5"));
    EXPECT_EQ(Eval("String(lib.getMethod('halfl', 'PASCAL', 'long double', 'long double')(3))"),
              QStringLiteral("1.5"));
    EXPECT_EQ(Eval("String(lib.getMethod('nothing', 'register', 'void')())"), QStringLiteral("undefined"));
    // Unknown and upper-case convention texts call the one platform convention too.
    EXPECT_EQ(Eval("String(lib.getMethod('add', 'fastcall', 'int', 'int', 'int')(1, 2))"),
              QStringLiteral("3"));
    EXPECT_EQ(Eval("String(lib.getMethod('add', 'STDCALL', 'int', 'int', 'int')(2, 2))"),
              QStringLiteral("4"));
    // An untyped pointer to a text points at its UTF-16 characters.
    EXPECT_EQ(Eval("String(lib.getMethod('length16', 'cdecl', 'int', 'void*')('abcd'))"),
              QStringLiteral("4"));
    // "long" is 64-bit.
    EXPECT_EQ(
        Eval("const id = lib.getMethod('identity', 'cdecl', 'long', 'long'); [id(-1), id(2**40)].join(',')"),
        QStringLiteral("-1,%1").arg(qint64(1) << 40));
    // A C array carries no length, so the script passes the count as an argument of its own: 1 + 2
    // + 39 = 42.
    EXPECT_EQ(Eval("String(lib.getMethod('sum', 'cdecl', 'int', 'int[]', 'int')([1, 2, 39], 3))"),
              QStringLiteral("42"));
    EXPECT_EQ(Eval("String(lib.getMethod('length16', 'cdecl', 'int', 'const char16_t*')('abc'))"),
              QStringLiteral("3"));
    // The emoji is one 32-bit character but two UTF-16 units, so 3 shows a real conversion; units
    // merely widened one by one would give 4.
    EXPECT_EQ(Eval("String(lib.getMethod('length32', 'cdecl', 'int', 'const wchar_t*')('a😀b'))"),
              QStringLiteral("3"));
    // Each element becomes a C text of its own and the lengths add up: 2 + 3 = 5.
    EXPECT_EQ(Eval("String(lib.getMethod('joined', 'cdecl', 'int', 'char*[]', 'int')(['ab', 'cde'], 2))"),
              QStringLiteral("5"));
}

TEST_F(LibraryTest, AValueWrittenThroughAPointerStaysInTheCall) {
    // A script number is passed by value, so the callee gets the address of a temporary copy. What
    // it writes there is dropped after the call, and v still reads 7.
    EXPECT_EQ(
        Eval("let v = 7; const before = lib.getMethod('setp', 'cdecl', 'int', 'int*')(v); before + ',' + v"),
        QStringLiteral("7,7"));
}

TEST_F(LibraryTest, WrongCallsAreRefusedWithTheirTexts) {
    const QString args = QStringLiteral("Library.getMethod(, ...args) and returned "
                                        "LibraryMethod.call(...args) 'args' parameters are miss-matched.");
    const QString arrays =
        QStringLiteral("Library.getMethod(, ...args) and returned LibraryMethod.call(...args) "
                       "'args' contains array parameters that are miss-matched.");
    // The first two rows fail on the number of arguments, the next two on an array given for a
    // single value or the reverse. The rows about types fail in getMethod itself, before any call.
    // Type names are not trimmed, so "int " with a blank is unknown, and a return type left out is
    // reported like an empty one.
    const struct {
        const char* Code;
        QString Expected;
    } cases[] = {
        {"lib.getMethod('add', 'cdecl', 'int', 'int', 'int')(1)", args},
        {"lib.getMethod('add', 'cdecl', 'int', 'int', 'int')(1, 2, 3)", args},
        {"lib.getMethod('add', 'cdecl', 'int', 'int', 'int')([1], 2)", arrays},
        {"lib.getMethod('sum', 'cdecl', 'int', 'int[]', 'int')(1, 2)", arrays},
        {"lib.getMethod('add', 'cdecl', '', 'int', 'int')",
         QStringLiteral("Not supported Library.getMethod() argument type ")},
        {"lib.getMethod('add', 'cdecl', 'int', 'int ', 'int')",
         QStringLiteral("Not supported Library.getMethod() argument type int ")},
        {"lib.getMethod('add', 'cdecl', 'int', 'variant', 'int')",
         QStringLiteral("Not supported Library.getMethod() argument type variant")},
        {"lib.getMethod('add', 'cdecl', 'IUnknown*', 'int', 'int')",
         QStringLiteral("Not supported Library.getMethod() argument type IUnknown*")},
        {"lib.getMethod('add')", QStringLiteral("Not supported Library.getMethod() argument type ")},
        {"new LibraryMethod()",
         QStringLiteral(
             "Cannot create LibraryFunction on its own. Use Library.getFuntion(\"name\") instead.")},
        {"lib.getMethod('add', 'cdecl', 'int', 'int', 'int')('x', 1)", QString()},
    };
    for (const auto& c : cases) {
        const QString thrown = Thrown(QLatin1String(c.Code));
        // An empty expectation marks a row where some error must come but its wording is not
        // fixed. The others compare the beginning, so the text may go on.
        if (c.Expected.isEmpty())
            EXPECT_NE(thrown, QStringLiteral("nothing thrown")) << c.Code;
        else
            EXPECT_TRUE(thrown.startsWith(c.Expected)) << c.Code << " -> " << thrown.toStdString();
    }
    // An export that does not exist is no error: getMethod returns undefined, and a script can
    // test for it before calling.
    EXPECT_EQ(Eval("String(lib.getMethod('missing', 'cdecl', 'int'))"), QStringLiteral("undefined"));
}

TEST_F(LibraryTest, ConstFormsAndCaseAreAccepted) {
    // "const" may stand before or after the type, and the type itself may be in upper case. The
    // word const is matched exactly, so "Const char*" is refused although "CHAR*" passes.
    for (const char* text : {"const char*", "char const*", "CHAR*", "Const char*"}) {
        const QString code =
            QStringLiteral("lib.getMethod('echo', 'cdecl', 'char*', '%1')('x')").arg(QLatin1String(text));
        if (QLatin1String(text) == QLatin1String("Const char*"))
            EXPECT_TRUE(Thrown(code).startsWith(QStringLiteral("Not supported")))
                << "only exact \"const \" goes";
        else
            EXPECT_EQ(Eval(code), QStringLiteral("x")) << text;
    }
}

TEST_F(LibraryTest, LoadingProbesAndFailsWithTheLibraryText) {
    // The copies carry names that match just one probe each, so every successful load below shows
    // which form of the name was found.
    const QFileInfo built(QStringLiteral(QUORVANE_WRAPPERS_TEST_LIBRARY));
    // Copies named for the probes: "<name>.so" and "lib<name>.so" in the script's folder.
    ASSERT_TRUE(QFile::copy(built.filePath(), Path(QStringLiteral("plain.so"))));
    ASSERT_TRUE(QFile::copy(built.filePath(), Path(QStringLiteral("libprefixed.so"))));
    EXPECT_EQ(EvalInFolder("String(new Library('plain').getMethod('add', '', 'int', 'int', 'int')(1, 1))"),
              QStringLiteral("2"));
    // No "prefixed.so" exists, so this succeeds only through the name with "lib" in front.
    EXPECT_EQ(EvalInFolder("String(new Library('prefixed').getMethod('add', '', 'int', 'int', 'int')(2, 2))"),
              QStringLiteral("4"));
    const QString missing = Path(QStringLiteral("missing"));
    // The message names the full path in the script's folder, not the short name the script gave;
    // arg() fills both places of %1 with it.
    EXPECT_EQ(
        EvalInFolder(QStringLiteral("try { new Library('missing'); 'loaded' } catch (e) { e.message }")),
        QStringLiteral("Library %1.dll or %1.x64.dll) does not exists!").arg(missing));
    // Code that no script file runs has no folder to start from.
    const QString thrown = Thrown("new Library('relative')", QString());
    EXPECT_TRUE(
        thrown.startsWith(QStringLiteral("Cannot evaluate the relative path at this location!\r\nPlease use "
                                         "`import.meta.dirname + \"relative\"`")))
        << thrown.toStdString();
}

TEST_F(LibraryTest, UnloadAllUnloadsLibrariesStillHeld) {
    // Keeps a method on globalThis besides lib, so that script objects still refer to the library
    // when it is unloaded.
    Eval("globalThis.add = lib.getMethod('add', 'cdecl', 'int', 'int', 'int'); 'ok'");
    const QByteArray path = QByteArrayLiteral(QUORVANE_WRAPPERS_TEST_LIBRARY);
    // RTLD_NOLOAD loads nothing: it returns a handle if the library is already in the process and
    // null if not.
    void* probe = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr) << "loaded by the script";
    // A successful probe also raises the library's reference count. Without this call the library
    // would stay mapped after UnloadAll, and the check for null below would fail.
    dlclose(probe);
    TLibraryJS::UnloadAll();
    EXPECT_EQ(dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The method of an unloaded library refuses rather than jumping into unmapped code.
    EXPECT_TRUE(Thrown("add(1, 2)").contains(QStringLiteral("unloaded")))
        << Thrown("add(1, 2)").toStdString();
    // The library object refuses in the same way as the method taken from it earlier, so neither
    // path reaches the unloaded code.
    EXPECT_TRUE(Thrown("lib.getMethod('add', 'cdecl', 'int')").contains(QStringLiteral("unloaded")));
}

} // namespace
