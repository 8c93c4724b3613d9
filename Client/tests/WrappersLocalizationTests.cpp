// The script class ObjectLocalization on the real engine: translations of the session's list for
// its language, shared per object name, and text ids that come back unchanged.
#include "Client/tests/WrappersPart2TestSupport.h"

#include "Client/model/Client.Localizations.h"

using namespace WrappersTests;

namespace {

class LocalizationTest : public WrappersPart2Test {};

TEST_F(LocalizationTest, WithoutALanguageEveryTextIdComesBack) {
    EXPECT_EQ(Eval("const o = new ObjectLocalization('CONTACT'); o.__('Street') + '|' + o.__('')"),
              QStringLiteral("Street|"));
    EXPECT_EQ(fSession->LocalizationsIfCreated(), nullptr);
}

TEST_F(LocalizationTest, ObjectsOfOneNameShareTheSessionsLocalization) {
    fSession->fLanguage = QStringLiteral("de-AT");
    fServer->RecordsAnswers.push_back({ClientDataTests::Table(
        {"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT", "VALID"},
        {{QStringLiteral("l1"), QStringLiteral("de-AT"), QStringLiteral("CONTACT"), QStringLiteral("Street"),
          QStringLiteral("Strasse"), QStringLiteral("T")}})});
    Eval("globalThis.a = new ObjectLocalization('CONTACT'); globalThis.b = new ObjectLocalization('CONTACT');"
         "globalThis.other = new ObjectLocalization('LETTER'); ''");
    EXPECT_EQ(Eval("[a.__('Street'), b.__('Street'), other.__('Street'), a.__('Unknown')].join()"),
              QStringLiteral("Strasse,Strasse,Street,Unknown"));
    // A translation added later to the one localization is seen through both objects.
    ASSERT_NE(fSession->GetLocalizations(), nullptr);
    fSession->GetLocalizations()->ForObject(QStringLiteral("CONTACT"))->Set(QStringLiteral("City"), QStringLiteral("Ort"));
    EXPECT_EQ(Eval("a.__('City') + ' ' + b.__('City')"), QStringLiteral("Ort Ort"));
    EXPECT_EQ(fServer->Calls.filter(QStringLiteral("RecordsRead")).size(), 1) << "the list is read once";
}

} // namespace

namespace {

// The declaration texts that code editors get for the three topics' classes.
TEST_F(LocalizationTest, TheDeclarationsOfThePublishedClasses) {
    const auto declaration = [&](const char* name) {
        return fEngine->GetClass(QLatin1String(name))->GenerateTypeDeclaration(false, true);
    };
    EXPECT_EQ(declaration("ObjectLocalization"),
              QStringLiteral("declare class ObjectLocalization {\r\n  constructor( obj: string ) ;\r\n"
                             "  __( textId: string ): string;\r\n}\r\n"));
    EXPECT_EQ(declaration("LocalStorage"),
              QStringLiteral("declare class LocalStorage {\r\n  constructor(name: string);\r\n"
                             "  [x: string | number | symbol]: any;\r\n"
                             "  setItem(key: string, value: any): void;\r\n"
                             "  getItem(key: string, defaultValue?: any): any;\r\n"
                             "  removeItem(key: string): void;\r\n  clear(): void;\r\n}\r\n"));
    EXPECT_FALSE(declaration("ServerStorage").contains(QStringLiteral("clear")));
    const QString env = declaration("Environment");
    for (const char* line : {"  static readonly sessionId: string;\r\n", "  static readonly user: Grantee;\r\n",
                             "  static readonly languages: { code: string, name: string }[];\r\n",
                             "  static readonly serverStorage: ServerStorage;\r\n",
                             "  static getTmpFile( ext?: string | \".~tmp\" ): string;\r\n",
                             "  static getTempFile( ext?: string | \".~tmp\" ): string;\r\n"})
        EXPECT_TRUE(env.contains(QLatin1String(line))) << line << env.toStdString();
    EXPECT_FALSE(env.contains(QStringLiteral("unlockRecord"))) << "published without a declaration";
}

} // namespace
