// Script paths and OS services: the path functions as tables, temporary names, folder listings,
// attributes, times, and xdg-open and lp as recording stubs on PATH with a temporary HOME.
#include "Client/tests/WrappersHostSupport.h"

#include <QStandardPaths>

#include <optional>

namespace {

using WrappersTests::ReadFile;
using WrappersTests::WriteFile;

using WrappersTests::TScopedEnv;

class PathTest : public WrappersTests::WrappersTest {
protected:
    void SetUp() override {
        WrappersTest::SetUp();
        fHost.emplace();
        Start();
    }
    void TearDown() override {
        WrappersTest::TearDown();
        fHost.reset();
    }
    QString Calls() const { return fHost->Calls(); }
    QString HomePath() const { return fHost->Home.path(); }

    std::optional<WrappersTests::THostEnvironment> fHost;
};

TEST_F(PathTest, PathFunctions) {
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"__path.join('/data/app', 'file.txt')", "/data/app/file.txt"},
        {"__path.join('/data/app/', 'file.txt')", "/data/app/file.txt"},
        {"__path.join('/data/app', '/etc/other.txt')", "/etc/other.txt"},
        {"__path.join('a', 'b', 'c.txt')", "a/b/c.txt"},
        {"__path.join('a', '../b')", "a/../b"},
        {"__path.join()", ""},
        {"__path.ext('/x/a.tar.gz')", ".gz"},
        {"__path.ext('/x.d/name')", ""},
        {"__path.fileName('/x/a.tar.gz')", "a.tar.gz"},
        {"__path.fileName('/x/a.tar.gz', true)", "a.tar"},
        {"__path.dir('/x/y/a.txt')", "/x/y"},
        {"__path.dir('a.txt')", ""},
        {"__path.root('/x/y')", "/"},
        {"__path.root('x/y')", ""},
        {"__path.changeext('/x/a.txt', 'md')", "/x/a.md"},
        {"__path.changeext('/x/a', '.md')", "/x/a.md"},
        {"String(__path.isAbsolute('/x'))", "true"},
        {"String(__path.isRelative('x/y'))", "true"},
        {"String(__path.isRelative('x'))", "false"},
        {"String(__path.isRelative('/x'))", "false"},
        {"__path.separator + __path.delimiter", "/:"},
        {"String(__path.isDir('/no/such/path')) + __path.isFile('/no/such/path')", "falsefalse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QLatin1String(c.Code)), QString::fromUtf8(c.Expected)) << c.Code;
    EXPECT_EQ(Thrown("new __path()"),
              QStringLiteral("Cannot create Path object. Use Path's static members instead."));
    EXPECT_EQ(Thrown("new OS()"),
              QStringLiteral("Cannot create \"os\" object on its own. os has only static members."));
    EXPECT_EQ(EvalInFolder("__path.resolve('sub/../y.txt')"), Path(QStringLiteral("y.txt")));
    EXPECT_EQ(Eval("__path.resolve('/a/./b/../c')"), QStringLiteral("/a/c"));
}

TEST_F(PathTest, TemporaryNamesEndInTheirExtension) {
    const QString folder = Eval("__path.tmpdir");
    EXPECT_EQ(folder, Eval("__path.tempDirectory"));
    const QString plain = Eval("__path.getTmpFile()");
    EXPECT_TRUE(plain.startsWith(folder) && plain.endsWith(QStringLiteral(".~tmp"))) << plain.toStdString();
    const QString a = Eval("__path.getTmpFile('txt')"), b = Eval("__path.getTempFile('.txt')");
    EXPECT_TRUE(a.endsWith(QStringLiteral(".txt")) && !a.endsWith(QStringLiteral("..txt")))
        << a.toStdString();
    EXPECT_TRUE(b.endsWith(QStringLiteral(".txt")) && !b.endsWith(QStringLiteral("..txt")))
        << b.toStdString();
    EXPECT_NE(a, Eval("__path.tmpfile('txt')"));
    EXPECT_FALSE(QFile::exists(a));
}

TEST_F(PathTest, ReadDirListsOnlyTheFilesWithFullPaths) {
    WriteFile(Path(QStringLiteral("list/b.txt")), "b");
    WriteFile(Path(QStringLiteral("list/a.md")), "a");
    WriteFile(Path(QStringLiteral("list/sub/c.txt")), "c");
    const QString list = Quoted(QStringLiteral("list"));
    EXPECT_EQ(Eval(QStringLiteral("__path.readdir(%1).join('|')").arg(list)),
              Path(QStringLiteral("list/a.md")) + u'|' + Path(QStringLiteral("list/b.txt")));
    EXPECT_EQ(Eval(QStringLiteral("__path.readDir(%1, '*.txt').join('|')").arg(list)),
              Path(QStringLiteral("list/b.txt")));
    EXPECT_NE(Thrown(QStringLiteral("__path.readdir(%1)").arg(Quoted(QStringLiteral("none")))),
              QStringLiteral("nothing thrown"));
    EXPECT_EQ(
        Eval(QStringLiteral("String(__path.isDir(%1)) + __path.isFile(%1) + __path.exists(%1)").arg(list)),
        QStringLiteral("truefalsetrue"));
}

TEST_F(PathTest, AttributesAndTimes) {
    const QString file = Path(QStringLiteral("attr.txt"));
    WriteFile(file, "x");
    Eval(QStringLiteral("__path.chmod(%1, [0, 1, 20]); 'ok'").arg(QuotedJsString(file)));
    // The bits, not isWritable: the tests may run as root.
    EXPECT_FALSE(QFile::permissions(file) &
                 (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(TPathJS::attributes(file), (QList<int32_t>{0, 1}));
    Eval(QStringLiteral("__path.chmod(%1, [7]); 'ok'").arg(QuotedJsString(file)));
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);
    EXPECT_EQ(TPathJS::attributes(file), (QList<int32_t>{7}));
    Eval(QStringLiteral("__path.chmod(%1, []); 'ok'").arg(QuotedJsString(file)));
    EXPECT_TRUE(TPathJS::attributes(file).isEmpty());
    for (const char* time : {"atime", "mtime", "ctime"})
        EXPECT_EQ(Eval(QStringLiteral("{ const t = __path.%1(%2); String(t instanceof Date && "
                                      "Math.abs(Date.now() - t) < 3600000) }")
                           .arg(QLatin1String(time), QuotedJsString(file))),
                  QStringLiteral("true"))
            << time;
    EXPECT_NE(Thrown(QStringLiteral("__path.mtime(%1)").arg(Quoted(QStringLiteral("none")))),
              QStringLiteral("nothing thrown"));
}

TEST_F(PathTest, OpenAndPrintGoThroughXdgOpenAndLp) {
    EXPECT_EQ(Eval("String(OS.exec('/docs/a b.pdf', '--x', 'y z'))"), QStringLiteral("42"));
    EXPECT_EQ(Eval("String(OS.print('/docs/report.pdf'))"), QStringLiteral("true"));
    EXPECT_EQ(Settled("OS.execAsync('https://example.org/')"), QStringLiteral("ok:42"));
    EXPECT_EQ(Calls(), QStringLiteral("xdg-open\n[/docs/a b.pdf]\n[--x]\n[y "
                                      "z]\nlp\n[/docs/report.pdf]\nxdg-open\n[https://example.org/]\n"));
    const TScopedEnv nothing("PATH", QFile::encodeName(HomePath()));
    EXPECT_EQ(Eval("String(OS.exec('/docs/a.pdf'))"), QStringLiteral("2"));
    EXPECT_EQ(Eval("String(OS.print('/docs/a.pdf'))"), QStringLiteral("false"));
}

TEST_F(PathTest, ADesktopShortcutLandsOnTheDesktop) {
    EXPECT_EQ(Eval("String(OS.createShortcut('', 'My Tool.lnk', '/opt/tool/run', '--fast'))"),
              QStringLiteral("true"));
    const QString link = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                         QStringLiteral("/My Tool.desktop");
    ASSERT_TRUE(link.startsWith(HomePath())) << link.toStdString();
    const QString text = QString::fromUtf8(ReadFile(link));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/tool/run\" --fast\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=/opt/tool\n"))) << text.toStdString();
    EXPECT_EQ(Eval(QStringLiteral("String(OS.createShortcut(%1, 'x', '/bin/true', ''))")
                       .arg(Quoted(QStringLiteral("links")))),
              QStringLiteral("true"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("links/x.desktop"))));
}

TEST_F(PathTest, WithoutAUIObjectThePrintersAreEmpty) {
    EXPECT_EQ(Eval("JSON.stringify([OS.printers, OS.defaultPrinter, OS.selectPrinter()])"),
              QStringLiteral("[[],\"\",\"\"]"));
    EXPECT_EQ(Eval("OS.defaultPrinter = 'office'; OS.defaultPrinter"), QString());
    EXPECT_EQ(Eval("OS.errorMessage(2)"), QStringLiteral("No such file or directory"));
    EXPECT_EQ(Eval("typeof OS.lastError + typeof OS.lastErrorMessage"), QStringLiteral("numberstring"));
}

} // namespace
