// Tests of the ini files: changes keep comments, order and unknown keys; numbers, booleans and
// deletion.
#include "Common/Common.IniFile.h"
#include "Common/tests/TestHome.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a temporary directory with one ini file, which Write fills and Read returns as
// raw bytes, so the tests see line ends and spacing exactly. Between the two, a TIniFile changes
// the file, and its changes must be on disk at once because Read runs while that object still
// exists. Section and key names are looked up without regard to case.
class IniFileTest : public ::testing::Test {
protected:
    // QTemporaryDir replaces the XXXXXX with a unique ending and removes the directory together
    // with the fixture.
    QTemporaryDir fDir{TestHome().Path(QStringLiteral("ini-XXXXXX"))};
    QString File() const { return fDir.path() + QStringLiteral("/test.ini"); }

    void Write(const QByteArray& text) const {
        QFile file(File());
        // A failed ASSERT leaves only this helper, not the test that called it. The file is closed
        // on return, so the text is complete before a TIniFile opens it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read() const {
        QFile file(File());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(IniFileTest, ChangesKeepCommentsOrderAndUnknownKeys) {
    Write("; the server's file\r\n"
          "[Server]\r\n"
          "Port = 211\r\n"
          "# kept\r\n"
          "Unknown=\"quoted value\"\r\n"
          "\r\n"
          "[Other]\r\n"
          "A=1\r\n");
    TIniFile ini(File());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("server"), QStringLiteral("PORT"), 0), 211);
    // The quotes are dropped on reading but stay in the file, as the comparison below shows.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("Unknown"), QString()),
              u"quoted value");
    // The existing line is replaced: it keeps the spelling "Port" of the file, not "port" of the
    // call, and loses the spaces around the equals sign.
    ini.WriteInteger(QStringLiteral("Server"), QStringLiteral("port"), 212);
    // A new key goes after the last entry of its section and before the blank line, which stays in
    // front of [Other].
    ini.WriteString(QStringLiteral("Server"), QStringLiteral("New"), QStringLiteral("x"));
    // A key that begins with a semicolon is written as a comment line, so ReadSection does not
    // list it.
    ini.WriteString(QStringLiteral("Server"), QStringLiteral(";Comment"), QStringLiteral("about New"));
    ini.WriteString(QStringLiteral("Third"), QStringLiteral("B"), QStringLiteral("2"));
    EXPECT_EQ(Read(), "; the server's file\r\n"
                      "[Server]\r\n"
                      "Port=212\r\n"
                      "# kept\r\n"
                      "Unknown=\"quoted value\"\r\n"
                      "New=x\r\n"
                      ";Comment=about New\r\n"
                      "\r\n"
                      "[Other]\r\n"
                      "A=1\r\n"
                      "[Third]\r\n"
                      "B=2\r\n");
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Server")),
              (QStringList{QStringLiteral("Port"), QStringLiteral("Unknown"), QStringLiteral("New")}));
    // A second object reads the file afresh, so the value cannot come from the memory of the
    // first.
    EXPECT_EQ(TIniFile(File()).ReadString(QStringLiteral("Server"), QStringLiteral("New"), QString()), u"x");
}

TEST_F(IniFileTest, NumbersBooleansAndDeletion) {
    Write("[S]\nHex=0x1F\nDollar=$10\nBad=abc\nOn=1\nOff=0\n");
    TIniFile ini(File());
    // Both hexadecimal forms are read: 0x1F is 16 + 15 = 31, and $10 is 16.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Dollar"), 0), 16);
    // A value that is not a number gives the caller's default, here -1; ReadBool below does the
    // same with true.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Bad"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("On"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Off"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Bad"), true));
    ini.DeleteKey(QStringLiteral("S"), QStringLiteral("bad"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("Bad")));
    ini.EraseSection(QStringLiteral("s"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("S")));
    // With its only section erased the file is empty, without a header left behind.
    EXPECT_EQ(Read(), "");
}
