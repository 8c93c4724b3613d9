// The server configuration file: where it is found, how values read with their defaults and
// limits, the start-up dump with its secrets masked, and what the "configure" switch writes.
#include "server/tests/ServerTestSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.IniFile.h"
#include "server/tests/DriverTestSupport.h"
#include "server/object/Server.h"

#include <QRegularExpression>

namespace {

// What QFile reports for mode 0600.
constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Holds one server and the log it writes to. Members are built in the order declared and destroyed
// in reverse, so the folders and the log are there before the server is constructed on them and
// are still there when it goes. Tests place a file first and then call ReadConfig themselves.
class ConfigurationTest : public ::testing::Test {
protected:
    TProgramFolders Folders;
    TRef<TCapturingLog> Lines{new TCapturingLog()};
    TYRServer Server{QString(), Lines.get()};
    TLogLevelScope Levels{TLogLevels{llError, llOperation, llInfo}};

    // Replaces server.qvc in the configuration folder and reads it into the shared server. The
    // result is a reference into that server, not a copy, so a value needed after the next Read
    // must be taken out first.
    TYRServer::TConfiguration& Read(const QByteArray& serverSection) {
        TServerConfig config;
        config.Lines = QString::fromUtf8(serverSection);
        WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"), config.Text());
        Server.ReadConfig();
        return Server.Configuration();
    }
};

// One line of the file with the text expected back. Value turns whatever a getter returns into a
// string, so numbers, flags and lists can share one table.
struct TValueCase {
    const char* Line;
    std::function<QString(TYRServer::TConfiguration&)> Value;
    const char* Expected;
};

} // namespace

TEST_F(ConfigurationTest, ValuesReadWithTheirLimitsAndDefaults) {
    // Wraps a getter so that its number comes back as text. It is generic because the getters
    // differ in type, and it captures the getter by value because the returned lambda outlives
    // this call.
    const auto number = [](auto get) {
        return [get](TYRServer::TConfiguration& c) { return QString::number(get(c)); };
    };
    const auto sessionTimeout = number([](auto& c) { return c.SessionTimeout(); });
    // A port keeps the low 16 bits of the number read: 70000 - 65536 = 4464. Hexadecimal is taken
    // with either prefix: 1F90 is 4096 + 3840 + 144 = 8080. An empty value gives the default 8090.
    const auto port = number([](auto& c) { return c.Port(); });
    const auto loginGrace = number([](auto& c) { return c.LoginGrace(); });
    // The word false reads as 1 and the digit 0 as 0, so the flag is switched off by number and
    // not by word.
    const auto utc = number([](auto& c) { return int(c.DataStorageUTC()); });
    // The file holds a backslash and an n as two characters between headers. The value is split
    // there and a space after the separator is dropped, so both spellings in the table give the
    // same two entries.
    const auto headers = [](TYRServer::TConfiguration& c) { return c.WebResponseHeaders().join(u'|'); };
    // A number below the limit is raised to it, while text that is no number gives the default.
    // For SessionTimeout, 1 and -5 become 2 but x becomes 15; for LoginGrace, 0 becomes 1 but x
    // becomes 30.
    const TValueCase cases[] = {
        {"SessionTimeout=1", sessionTimeout, "2"},
        {"SessionTimeout=-5", sessionTimeout, "2"},
        {"SessionTimeout=x", sessionTimeout, "15"},
        {"SessionTimeout=30", sessionTimeout, "30"},
        {"LoginGrace=0", loginGrace, "1"},
        {"LoginGrace=x", loginGrace, "30"},
        {"LoginGrace=5", loginGrace, "5"},
        {"Port=70000", port, "4464"},
        {"Port=0x1F90", port, "8080"},
        {"Port=$1F90", port, "8080"},
        {"Port=", port, "8090"},
        {"DataStorageUTC=false", utc, "1"},
        {"DataStorageUTC=0", utc, "0"},
        {"WebResponseHeaders=A: 1\\n B: 2", headers, "A: 1|B: 2"},
        {"WebResponseHeaders=A: 1\\nB: 2", headers, "A: 1|B: 2"},
        {"WebResponseHeaders=", headers, ""},
        {"MaxLogAge=7", number([](auto& c) { return c.MaxLogAgeInDays(); }), "7"},
        {"name=Other", [](auto& c) { return c.Name(); }, "Other"},
    };
    // The rows share one server, so a value left over from the row before would show up here as a
    // wrong result.
    for (const TValueCase& row : cases) {
        SCOPED_TRACE(row.Line);
        TYRServer::TConfiguration& c = Read(QByteArray(row.Line) + '\n');
        EXPECT_EQ(row.Value(c), QString::fromUtf8(row.Expected));
    }
    // The file of the last row is still the one in force, so the row that sets the name has to
    // stay last. Its key is written in lower case and is found all the same.
    EXPECT_EQ(Server.GetSystemName(), QStringLiteral("Other"));
}

TEST_F(ConfigurationTest, AMissingKeyTakesItsDefaultEvenAfterAnotherValue) {
    // Puts values that differ from the defaults into the server first. The password is enciphered
    // in the file and comes back in the clear.
    Read("Port=1234\nDataStoragePassword=" + CryptPassword(QStringLiteral("pw")).toUtf8() + "\n");
    EXPECT_EQ(Server.Configuration().Port(), 1234);
    EXPECT_EQ(Server.Configuration().DataStoragePassword(), QStringLiteral("pw"));
    // The new file has neither Port nor DataStoragePassword. Getting the defaults instead of 1234
    // and pw shows that a read assigns absent keys too and does not leave the old value standing.
    TYRServer::TConfiguration& c = Read("Type=T\n");
    EXPECT_EQ(c.Port(), 8090);
    EXPECT_EQ(c.Name(), QStringLiteral("Quorvane"));
    EXPECT_EQ(c.Type(), QStringLiteral("T"));
    EXPECT_EQ(c.DataStorageDriver(), QStringLiteral("quorvane.firebird"));
    EXPECT_EQ(c.DataStoragePassword(), QStringLiteral("quillspar"));
    EXPECT_EQ(c.FileStoragePassword(), QString());
    EXPECT_EQ(c.FileStorageDriver(), QStringLiteral("builtin"));
    EXPECT_EQ(c.AuthTokenTimeout(), 60);
    EXPECT_EQ(c.AIDriver(), QStringLiteral("quorvane.openai"));
}

TEST_F(ConfigurationTest, TheConfigurationFolderWinsOverTheProgramFolder) {
    TServerConfig config;
    config.Port = 1;
    // With no file in the configuration folder yet, the one beside the program is used.
    WriteFile(Folders.AppDir + QStringLiteral("server.qvc"), config.Text());
    Server.ReadConfig();
    EXPECT_EQ(Server.Configuration().Port(), 1);
    config.Port = 2;
    // The file with port 1 stays where it is, so reading 2 can only come from the order in which
    // the folders are tried.
    WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"), config.Text());
    Server.ReadConfig();
    EXPECT_EQ(Server.Configuration().Port(), 2);

    // A named instance reads the file called after it, although server.qvc lies in both folders.
    // The section and key are in lower case here and still match.
    TYRServer instance(QStringLiteral("second"), Lines.get());
    WriteFile(Folders.ConfigDir + QStringLiteral("second.qvc"), "[server]\nport=3\n");
    instance.ReadConfig();
    EXPECT_EQ(instance.Configuration().Port(), 3);
}

TEST_F(ConfigurationTest, NoFileLogsTheErrorAndKeepsWhatWasHeld) {
    Server.ReadConfig();
    // The whole log is compared, so no dump may follow the error. The path named is the one in the
    // program folder, the fallback place.
    EXPECT_EQ(Lines->Lines, QStringList(QStringLiteral("Server configuration file ") + Folders.AppDir +
                                        QStringLiteral("server.qvc does not exist.\r\n")));
    // The default 8090 is not applied: defaults come with reading a file, and without one the
    // server keeps the 0 and the empty text it started with.
    EXPECT_EQ(Server.Configuration().Port(), 0);
    EXPECT_EQ(Server.Configuration().DataStorageDriver(), QString());
}

TEST_F(ConfigurationTest, AnInstanceNameCannotLeadOutOfTheFolders) {
    // Building the server with such a name is accepted; the refusal comes when a path is made from
    // it, for reading and for writing alike.
    TYRServer instance(QStringLiteral("../elsewhere"), Lines.get());
    EXPECT_THROW(instance.ReadConfig(), EPathOutsideRoot);
    EXPECT_THROW(instance.WriteConfig({}, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}),
                 EPathOutsideRoot);
    EXPECT_FALSE(QFileInfo::exists(Folders.Path(QStringLiteral("elsewhere.qvc"))));
}

TEST_F(ConfigurationTest, TheStartUpDumpMasksTheFiveSecretsInAnyCase) {
    // Mixes upper and lower case keys, spaces around an equals sign and enciphered and clear
    // values, so that masking cannot depend on one way of writing them.
    const QByteArray text =
        "[Server]\r\nName=N\r\nDataStoragePassword=" + CryptPassword(QStringLiteral("db-secret")).toUtf8() +
        "\r\nfilestoragepassword=" + CryptPassword(QStringLiteral("fs")).toUtf8() +
        "\r\nCERTPASSWORD = cert\r\nLicenseServerPassword=ls\r\n"
        "AIApiKey=key-123\r\nDataStorageUserName=SYSDBA\r\n";
    WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"), text);
    Server.ReadConfig();
    // The dump is a single log entry, line breaks included.
    ASSERT_EQ(Lines->Lines.size(), 1);
    // Everything after the equals sign is replaced, leading space included, so "CERTPASSWORD =
    // cert" becomes "CERTPASSWORD =***". Key spelling, line order and the user name stay as they
    // are.
    EXPECT_EQ(Lines->Lines[0], QStringLiteral("Server configuration:\r\n[Server]\r\nName=N\r\n"
                                              "DataStoragePassword=***\r\nfilestoragepassword=***\r\n"
                                              "CERTPASSWORD =***\r\nLicenseServerPassword=***\r\n"
                                              "AIApiKey=***\r\nDataStorageUserName=SYSDBA\r\n"));
    // Masking touches the logged text alone: the server still holds the real values.
    EXPECT_EQ(Server.Configuration().CertPassword(), QStringLiteral("cert"));
    EXPECT_EQ(Server.Configuration().AIApiKey(), QStringLiteral("key-123"));
    EXPECT_EQ(Server.Configuration().FileStoragePassword(), QStringLiteral("fs"));
}

TEST_F(ConfigurationTest, TheCertificatePasswordIsReadEncipheredOrAsAnOlderFileWroteIt) {
    // Unlike FileStoragePassword, which must be enciphered, this key falls back to the text as it
    // stands.
    const std::pair<QByteArray, const char*> rows[] = {
        {CryptPassword(QStringLiteral("c-secret")).toUtf8(), "c-secret"},
        {"written-in-the-clear", "written-in-the-clear"},
        {"", ""},
    };
    for (const auto& [stored, clear] : rows) {
        SCOPED_TRACE(clear);
        EXPECT_EQ(Read("CertPassword=" + stored + '\n').CertPassword(), QString::fromUtf8(clear));
    }
}

TEST_F(ConfigurationTest, APasswordThatIsNotEncipheredIsAClearErrorThatHidesIt) {
    Read("Port=1\n");
    try {
        Read("Port=2\nFileStoragePassword=plain-secret\n");
        // Reached when the second Read does not throw. It records the failure without leaving the
        // test, so the log is still searched below.
        ADD_FAILURE() << "no error";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The value of FileStoragePassword in ") + Folders.ConfigDir +
                                   QStringLiteral("server.qvc is not an enciphered password."));
    }
    for (const QString& line : Lines->Lines)
        EXPECT_FALSE(line.contains(QStringLiteral("plain-secret")));
}

TEST_F(ConfigurationTest, WriteConfigKeepsWhatItDoesNotSetAndIsReadableByItsOwnerOnly) {
    const QString path = Folders.ConfigDir + QStringLiteral("server.qvc");
    // The file mixes keys that WriteConfig must leave alone, keys it resets, a comment and a
    // second section.
    WriteFile(path,
              "# kept\n[Server]\nID=abc\nSessionTimeout=30\nAuthTokenTimeout=5\nAIDriver=quorvane.other\n"
              "AIApiKey=k\nCert=old.pem\nCertPassword=old\nDefaultLanguage=de\nCustom=1\n[Other]\nX=y\n");
    // Others may read the file beforehand, so the check below shows that writing narrows the
    // rights of an existing file too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    Server.WriteConfig(QStringLiteral("Sys"), 9000, 9001, 9002, QStringLiteral("MySQL"), QStringLiteral("db"),
                       QStringLiteral("YR"), QStringLiteral("u"), QStringLiteral("pw"),
                       QStringLiteral("arch"), QStringLiteral("n1;n2"), QStringLiteral("/r"),
                       QStringLiteral("/w"), QStringLiteral("main"), QStringLiteral("lu"),
                       QStringLiteral("lp"));
    EXPECT_EQ(QFile::permissions(path), OwnerOnly);
    const TIniFile ini(path);
    // The fallback text tells an absent key from an empty one: CertPassword and DefaultLanguage
    // must be there with no value.
    const auto value = [&](const char* key, const char* section = "Server") {
        return ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<none>"));
    };
    // ID to Custom keep their old values. The certificate entries are reset, so old.pem gives way
    // to cert.pem, and the short driver name MySQL is stored as quorvane.mysql.
    const std::pair<const char*, const char*> expected[] = {
        {"ID", "abc"},
        {"SessionTimeout", "30"},
        {"AuthTokenTimeout", "5"},
        {"AIDriver", "quorvane.other"},
        {"AIApiKey", "k"},
        {"Custom", "1"},
        {"Cert", "cert.pem"},
        {"CertKey", "key.pem"},
        {"CertPassword", ""},
        {"DefaultLanguage", ""},
        {"Name", "Sys"},
        {"Port", "9000"},
        {"HttpsPort", "9002"},
        {"DataStorageDriver", "quorvane.mysql"},
        {"FileStorageDriver", "builtin"},
        {"FileStorageHost", "arch"},
        {"LicenseServerPassword", "lp"},
    };
    for (const auto& [key, text] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(value(key), QString::fromUtf8(text));
    }
    EXPECT_EQ(value("X", "Other"), QStringLiteral("y"));
    // The raw bytes are checked because reading keys through the ini class would not show a lost
    // comment.
    EXPECT_TRUE(ReadFile(path).startsWith("# kept\n"));
    EXPECT_NE(value("DataStoragePassword"), QStringLiteral("pw"));

    // Read back, the password is the one given.
    Server.ReadConfig();
    EXPECT_EQ(Server.Configuration().DataStoragePassword(), QStringLiteral("pw"));
    EXPECT_EQ(Server.Configuration().SessionTimeout(), 30u);
}

TEST_F(ConfigurationTest, WriteConfigOnANewFileMakesAnIDAndTheDefaults) {
    // Neither level of this path is created by the test; WriteConfig has to make the folder
    // itself.
    const QString archive = Folders.Path(QStringLiteral("archive/root"));
    Server.WriteConfig(QStringLiteral("Sys"), 1, 0, 0, QStringLiteral("Firebird"), {}, {}, {}, {}, archive,
                       {}, {}, {}, {}, {}, {});
    const TIniFile ini(Folders.ConfigDir + QStringLiteral("server.qvc"));
    // The identifier is not known beforehand, so its form is checked: 32 lower-case hexadecimal
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(ini.ReadString(QStringLiteral("Server"), QStringLiteral("ID"), {}))
                    .hasMatch());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("SessionTimeout"), {}),
              QStringLiteral("15"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("AIDriver"), {}),
              QStringLiteral("quorvane.openai"));
    EXPECT_TRUE(QFileInfo(archive).isDir());
    EXPECT_EQ(QFile::permissions(ini.FileName()), OwnerOnly);
}
