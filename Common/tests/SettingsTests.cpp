// Tests of the per-user settings: typed values in any locale, texts and defaults, long texts
// encrypted in local storage, nodes and removal.
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <thread>

namespace {

// Stores values through TSettings and checks both what comes back and the text that the settings
// file holds. Each fixture test works on a file named after the test, removed in SetUp, with fRoot
// as the settings and fNode as one node inside them. Stored reads the file past TSettings;
// StoreRaw writes it the same way and then makes fRoot and fNode anew, so a node pointer taken
// before that call must not be used after it. The last test covers TSessionSettings, which is made
// without a file name.
class SettingsTest : public ::testing::Test {
protected:
    TRef<TSettings> fRoot;
    TSettings* fNode = nullptr;

    void SetUp() override {
        const QString name =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QFile::remove(TSettings::SettingsFileName(name));
        fRoot = MakeRef<TSettings>(name, nullptr);
        fNode = fRoot->GetSettings(QStringLiteral("Node"));
    }
    // The text as the settings file holds it.
    QString Stored(const QString& ident) {
        QSettings file(TSettings::SettingsFileName(fRoot->Name()), QSettings::IniFormat);
        return file.value(QStringLiteral("Node/") + ident).toString();
    }
    void StoreRaw(const QString& ident, const QString& text) {
        QSettings file(TSettings::SettingsFileName(fRoot->Name()), QSettings::IniFormat);
        file.setValue(QStringLiteral("Node/") + ident, text);
        // Puts the text into the file before the new root is made, so the reads that follow start
        // from the file and not from anything the old objects hold.
        file.sync();
        fRoot = MakeRef<TSettings>(fRoot->Name(), nullptr);
        fNode = fRoot->GetSettings(QStringLiteral("Node"));
    }
};

// The user's locale writes numbers with a decimal comma; the stored texts must not follow it.
class GermanLocale {
public:
    GermanLocale() : fOld(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // On a system without this locale setlocale returns null and changes nothing; then only
        // Qt's default locale is German and the test still runs.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    ~GermanLocale() {
        QLocale::setDefault(fOld);
        std::setlocale(LC_NUMERIC, "C");
    }

private:
    QLocale fOld;
};

} // namespace

TEST_F(SettingsTest, ValuesAreStoredWithTheirTypePrefixesInAnyLocale) {
    const GermanLocale german;
    struct {
        TVariant value;
        const char* stored;
        TVarType readType;
    } const cases[] = {
        {TVariant(int32_t(42)), "#N:42", varInteger},
        {TVariant(int64_t(-5000000000)), "#N:-5000000000", varInt64},
        {TVariant::FromByte(7), "#N:7", varInteger},
        {TVariant(0.5), "#F:0.5", varDouble},
        {TVariant(-2.25), "#F:-2.25", varDouble},
        {TVariant(1e20), "#F:1E20", varDouble},
        {TVariant(1.5e-7), "#F:1.5E-7", varDouble},
        {TVariant(0.00001), "#F:0.00001", varDouble},
        {TVariant(123456789012345678.0), "#F:1.23456789012346E17", varDouble},
        {TVariant(100.0), "#F:100", varDouble},
        {TVariant(TCurrency{12345}), "#F:1.2345", varDouble},
        {TVariant(true), "#B:True", varBoolean},
        {TVariant(false), "#B:False", varBoolean},
        {TVariant::FromDate(EncodeDateTime(2024, 3, 7)), "#D:7.3.2024", varDate},
        {TVariant::FromDate(EncodeDateTime(2024, 3, 7, 14, 5, 9, 45)), "#D:7.3.2024 14:05:09.45", varDate},
        {TVariant(QStringLiteral("True")), "True", varUString},
        {TVariant(QStringLiteral("12")), "12", varUString},
    };
    // The type read comes from the prefix and the size of the number, not from the type stored: a
    // byte 7 comes back as an integer, the currency 1.2345 as a double, and -5000000000 as int64
    // because 32 bits cannot hold it.
    for (const auto& c : cases) {
        fNode->SetValue(QStringLiteral("v"), c.value);
        EXPECT_EQ(Stored(QStringLiteral("v")), QString::fromLatin1(c.stored));
        const TVariant read = fNode->GetValue(QStringLiteral("v"));
        EXPECT_EQ(read.VType(), c.readType) << c.stored;
        // The text keeps 15 significant digits, so 123456789012345678 is stored as
        // 1.23456789012346E17. That is off by about 320, within the tolerance of about 1235 that
        // the factor 1e-14 gives here.
        if (c.readType == varDouble)
            EXPECT_NEAR(read.AsDouble(), c.value.AsDouble(), std::abs(c.value.AsDouble()) * 1e-14)
                << c.stored;
        else
            EXPECT_TRUE(read.SameValue(c.value)) << c.stored;
    }
    // The .45 in the stored 14:05:09.45 counts milliseconds: it must come back as 45, not as 450
    // from a fraction of a second.
    fNode->SetValue(QStringLiteral("d"), TVariant::FromDate(EncodeDateTime(2024, 3, 7, 14, 5, 9, 45)));
    EXPECT_EQ(DateTimeToQDateTime(fNode->GetValue(QStringLiteral("d")).AsDateTime()).time().msec(), 45);
}

TEST_F(SettingsTest, TextsComeBackAsTheTextsTheyWere) {
    // These texts look like stored typed values or begin like them. The #S: prefix, seen at the
    // end of the test, marks such a text as plain; without it "#N:5" would come back as the number
    // 5.
    for (const char* text : {"#B:True", "#N:5", "##LONGTEXT", "#S:x", "#", "#D:7.3.2024"}) {
        fNode->SetValue(QStringLiteral("t"), TVariant(QString::fromLatin1(text)));
        const TVariant read = fNode->GetValue(QStringLiteral("t"));
        EXPECT_EQ(read.VType(), varUString) << text;
        EXPECT_EQ(V2Str(read), QString::fromLatin1(text));
    }
    EXPECT_EQ(Stored(QStringLiteral("t")), u"#S:#D:7.3.2024");
}

TEST_F(SettingsTest, StoredTypedTextsAndTheirDefaults) {
    StoreRaw(QStringLiteral("n"), QStringLiteral("#N:5"));
    EXPECT_TRUE(fNode->GetValue(QStringLiteral("n")).SameValue(TVariant(int32_t(5))));
    StoreRaw(QStringLiteral("n"), QStringLiteral("#N:five"));
    // The stored text is no number, so the default steps in, brought to the type of the prefix:
    // 7.9 is cut to the integer 7, not rounded to 8. For #F: below, the default text 2.5 becomes a
    // double in the same way.
    EXPECT_TRUE(fNode->ValueDefault(QStringLiteral("n"), TVariant(7.9)).SameValue(TVariant(int32_t(7))));
    StoreRaw(QStringLiteral("f"), QStringLiteral("#F:x"));
    EXPECT_TRUE(
        fNode->ValueDefault(QStringLiteral("f"), TVariant(QStringLiteral("2.5"))).SameValue(TVariant(2.5)));
    StoreRaw(QStringLiteral("b"), QStringLiteral("#B:0"));
    EXPECT_TRUE(fNode->ValueDefault(QStringLiteral("b"), TVariant(true)).SameValue(TVariant(false)));
    // February has no 31st day. Even with an empty default the result is still a date, and it
    // holds NoDate.
    StoreRaw(QStringLiteral("d"), QStringLiteral("#D:31.2.2024"));
    const TVariant noDate = fNode->ValueDefault(QStringLiteral("d"), TVariant());
    EXPECT_EQ(noDate.VType(), varDate);
    EXPECT_EQ(noDate.RawDouble(), NoDate);
    StoreRaw(QStringLiteral("x"), QStringLiteral("#n:5"));
    EXPECT_EQ(V2Str(fNode->GetValue(QStringLiteral("x"))), u"#n:5");

    // A missing value gives the default as it is, or nothing.
    EXPECT_EQ(fNode->ValueDefault(QStringLiteral("missing"), TVariant(int64_t(3))).VType(), varInt64);
    EXPECT_TRUE(fNode->GetValue(QStringLiteral("missing")).IsEmpty());
}

TEST_F(SettingsTest, LongTextsLiveEncryptedInLocalStorage) {
    // 16383 characters still fit into the settings file itself; with one more, as in longText
    // below, that file holds only the marker ##LONGTEXT.
    const QString inline16383(16383, u'a');
    fNode->SetValue(QStringLiteral("s"), TVariant(inline16383));
    EXPECT_EQ(Stored(QStringLiteral("s")), inline16383);

    const QString longText = QStringLiteral("geheim ").repeated(3000).left(16384);
    fNode->SetValue(QStringLiteral("Long"), TVariant(longText));
    EXPECT_EQ(Stored(QStringLiteral("Long")), u"##LONGTEXT");
    const QString file = fNode->LongTextFileName(QStringLiteral("Long"));
    EXPECT_EQ(file, Environment().fAppDataDir + QStringLiteral("LocalStorage/") + fRoot->Name() +
                        QStringLiteral("/Node/Long"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    f.close();
    EXPECT_TRUE(content.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(content.contains("geheim"));
    EXPECT_EQ(DecryptGCM(QString::fromUtf8(content.mid(3)), InstallationSecrets().LocalStoragePassPhrase),
              longText);
    EXPECT_EQ(V2Str(fNode->GetValue(QStringLiteral("long"))), longText);

    // Deleting leaves the file; a later short value is read from the settings.
    fNode->DeleteValue(QStringLiteral("Long"));
    EXPECT_FALSE(fNode->ValueExists(QStringLiteral("Long")));
    EXPECT_TRUE(QFile::exists(file));
    // The old long text file is still there, so the read must go by the stored text, which is no
    // longer the marker.
    fNode->SetValue(QStringLiteral("Long"), TVariant(QStringLiteral("short")));
    EXPECT_EQ(V2Str(fNode->GetValue(QStringLiteral("Long"))), u"short");

    // A damaged file raises; a marker without a file reads as an empty text.
    fNode->SetValue(QStringLiteral("Long"), TVariant(longText));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split because A is a hex digit: in one piece the escape \xBF would run on
    // into the letters. The byte order mark is kept, so it is the content behind it that fails to
    // decrypt.
    f.write("\xEF\xBB\xBF"
            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    f.close();
    EXPECT_THROW(fNode->GetValue(QStringLiteral("Long")), ECryptoError);
    QFile::remove(file);
    EXPECT_EQ(V2Str(fNode->GetValue(QStringLiteral("Long"))), u"");
}

TEST_F(SettingsTest, IdentifiersFromScriptsStayInsideLocalStorage) {
    const QString root = Environment().fAppDataDir + QStringLiteral("LocalStorage/");
    // Long enough to leave the settings file, so each name below has to become a file name.
    const QString longText(20000, u'z');
    for (const char* ident : {"../../escape", "/etc/passwd", "..", ".hidden", "a\\b", "50%"}) {
        const QString name = QString::fromLatin1(ident);
        fNode->SetValue(name, TVariant(longText));
        const QString file = fNode->LongTextFileName(name);
        EXPECT_TRUE(file.startsWith(root + fRoot->Name() + QStringLiteral("/Node/"))) << file.toStdString();
        // The check above is not enough alone, since a path such as Node/../../x also begins with
        // the node's folder.
        EXPECT_FALSE(file.mid(root.size()).split(u'/').contains(QStringLiteral(".."))) << ident;
        EXPECT_TRUE(QFile::exists(file)) << ident;
        EXPECT_EQ(V2Str(fNode->GetValue(name)), longText) << ident;
    }
    EXPECT_EQ(fNode->Identifiers(),
              (QStringList{QStringLiteral(".."), QStringLiteral("../../escape"), QStringLiteral(".hidden"),
                           QStringLiteral("/etc/passwd"), QStringLiteral("50%"), QStringLiteral("a\\b")}));
}

TEST_F(SettingsTest, NodesNamesAndRemoval) {
    EXPECT_TRUE(fNode->Identifiers().isEmpty());
    EXPECT_FALSE(fNode->Exists());
    EXPECT_EQ(fRoot->GetSettings(QStringLiteral("Node")), fNode);
    EXPECT_EQ(fNode->SectionName(), fRoot->Name() + QStringLiteral("\\Node"));

    fNode->SetValue(QStringLiteral("beta"), TVariant(int32_t(1)));
    fNode->SetValue(QStringLiteral("Alpha"), TVariant(int32_t(2)));
    // Names ignore case, so this overwrites the 2 stored under Alpha; the first spelling stays in
    // the list.
    fNode->SetValue(QStringLiteral("ALPHA"), TVariant(int32_t(3)));
    EXPECT_EQ(fNode->Identifiers(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    EXPECT_TRUE(fNode->Exists());
    // Another spelling of the node's name addresses the same values.
    TSettings* other = fRoot->GetSettings(QStringLiteral("NODE"));
    EXPECT_NE(other, fNode);
    EXPECT_EQ(V2Int(other->GetValue(QStringLiteral("alpha"))), 3);

    // Storing Null, or an empty variant as below, removes the value.
    fNode->SetValue(QStringLiteral("beta"), TVariant::Null());
    EXPECT_FALSE(fNode->ValueExists(QStringLiteral("beta")));
    fNode->SetValue(QStringLiteral("Alpha"), TVariant());
    EXPECT_TRUE(fNode->Identifiers().isEmpty());

    fNode->GetSettings(QStringLiteral("Child"))->SetValue(QStringLiteral("c"), TVariant(true));
    fNode->SetValue(QStringLiteral("x"), TVariant(true));
    // Deleting a node takes its child nodes along, and the node object can still be asked
    // afterwards.
    fNode->Delete();
    EXPECT_FALSE(fNode->Exists());
    EXPECT_FALSE(fNode->GetSettings(QStringLiteral("Child"))->ValueExists(QStringLiteral("c")));
}

TEST_F(SettingsTest, StreamAndDateValuesAreBinary) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: three bytes and the six of "binary" make 9. The literal is split since the b would
    // otherwise count as a hex digit of \xFF.
    TMemoryStream data(QByteArray("\x00\x01\xFF"
                                  "binary",
                                  9));
    fNode->SetStreamValue(QStringLiteral("s"), data);
    // The node hands out a reference to a stream it keeps, rewound to the start. The next
    // GetStreamValue on the node works on the same stream, as the check with a missing name shows.
    TMemoryStream& read = fNode->GetStreamValue(QStringLiteral("s"));
    EXPECT_EQ(read.Position(), 0);
    EXPECT_EQ(read.Bytes(), data.Bytes());
    // A missing value leaves the stream as it was.
    EXPECT_EQ(fNode->GetStreamValue(QStringLiteral("none")).Bytes(), data.Bytes());

    const TDateTime when = EncodeDateTime(2026, 12, 17, 3, 45, 12, 345);
    fNode->SetDateValue(QStringLiteral("d"), 0, when);
    // Compared without a tolerance: the stored form has to give back the very same double.
    EXPECT_EQ(fNode->GetDateValue(QStringLiteral("d"), 1.0), when);
    EXPECT_EQ(fNode->GetDateValue(QStringLiteral("none"), 1.0), 1.0);
}

// Nodes of one file made, used and released by two threads at once, as the cache cleaner and its
// callers do: no thread loses a value to the other, and the thread checker finds nothing between
// them.
TEST_F(SettingsTest, NodesOfOneFileInTwoThreadsAtOnce) {
    const QString name = fRoot->Name();
    // Each thread has its own prefix, its own flag and its own root at every step, so what the two
    // share is the settings file and whatever the nodes keep in common for it.
    const auto work = [&name](const QString& prefix, bool& seen) {
        for (int32_t i = 0; i < 100; ++i) {
            const TRef<TSettings> root = MakeRef<TSettings>(name, nullptr);
            TSettings* node = root->GetSettings(QStringLiteral("Node"));
            node->SetValue(prefix + QString::number(i), TVariant(i));
            seen = seen && node->ValueExists(prefix + QString::number(i));
            // The even values go again, each at the next step.
            if (i % 2 != 0) node->DeleteValue(prefix + QString::number(i - 1));
        }
    };
    bool firstSeen = true;
    bool secondSeen = true;
    std::thread second([&] { work(QStringLiteral("second"), secondSeen); });
    work(QStringLiteral("first"), firstSeen);
    second.join();
    EXPECT_TRUE(firstSeen);
    EXPECT_TRUE(secondSeen);
    const QStringList identifiers = fNode->Identifiers();
    // Each thread writes 0 to 99 and every odd step removes the even value before it, so 50 odd
    // ones stay for each thread and 100 in all.
    EXPECT_EQ(identifiers.size(), 100);
    EXPECT_TRUE(identifiers.contains(QStringLiteral("first99")));
    EXPECT_TRUE(identifiers.contains(QStringLiteral("second1")));
    EXPECT_FALSE(identifiers.contains(QStringLiteral("second98")));
}

TEST(SessionSettings, KeepsEverythingInMemoryExactly) {
    TRef<TSessionSettings> session = MakeRef<TSessionSettings>();
    // Unlike TSettings, where Null removes a value, the session keeps it as a value. The two
    // spellings are separate names here, so the list has two entries.
    session->SetValue(QStringLiteral("a"), TVariant::Null());
    session->SetValue(QStringLiteral("A"), TVariant(int32_t(1)));
    EXPECT_TRUE(session->ValueExists(QStringLiteral("a")));
    EXPECT_TRUE(session->GetValue(QStringLiteral("a")).IsNull());
    EXPECT_EQ(session->Identifiers().size(), 2);
    EXPECT_EQ(V2Int(session->ValueDefault(QStringLiteral("b"), TVariant(int32_t(9)))), 9);
    session->DeleteValue(QStringLiteral("a"));
    EXPECT_FALSE(session->ValueExists(QStringLiteral("a")));
    session->Clear();
    EXPECT_TRUE(session->Identifiers().isEmpty());
}
