// Data-class operations over a recording session and the test script binding: the dependency rows
// and the unloading of class modules with their dependants, the guards of system classes, the
// folder moves of a new label, the data-class add, edit and delete requests with the class lists
// and the cache kept in step, the search-mask script and the package metadata.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestIconClass.h"
#include "Client/tests/ClientTestScriptBinding.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.Dependencies.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace ClientModelTests;

namespace {

// The order of these columns is the order in which Dependant() lists its values. The table is
// filled by position, so a column added or moved here needs the same change there.
const QStringList SDependencyColumns{QStringLiteral("CLASS_NAME"), QStringLiteral("FIELD_NAME"),
                                     QStringLiteral("REF_CLASS_NAME"), QStringLiteral("REF_FIELD_NAME"),
                                     QStringLiteral("LABEL"), QStringLiteral("JS"),
                                     QStringLiteral("REF_TYPE"), QStringLiteral("POS")};

// The recording session with the data-class requests journalled and dependency rows answered per
// "<class name> <relation>".
class TClassSession : public TRecordingSession {
public:
    // The number in the key is the relation cast to int: "A 1" holds the classes that depend on A,
    // "A 0" those A depends on. A test fills the rows before the list is first asked for, since
    // the class keeps the list it has read.
    std::map<QString, QList<TVariantArray>> DependencyRows;
    // The texts of the definition and script streams of the last add or edit.
    QString SentDefinition, SentScript;

    // The key closes the journal line, so a test can tell the two relations apart by its ending, "
    // A 0" or " A 1".
    TRef<IData> DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override {
        const QString key = QStringLiteral("%1 %2").arg(ADataClass->GetName()).arg(int(ARelation));
        Calls << QStringLiteral("DataClassDependencysRead tr=%1 %2").arg(ATransaction ? ATransaction->Name() : "-", key);
        // A key without rows is created empty by operator[], so a relation that the test did not
        // prepare is answered with an empty table instead of an error.
        return ClientDataTests::Table(SDependencyColumns, DependencyRows[key]);
    }
    void DataClassDependencyEdit(ITransaction*, const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
                                 const QString& AFieldName, IDataClass* ARefDataClass, const QString& ARefFieldName,
                                 TDataClassTypes::DependencyType AType, TDataClassTypes::DependencyRelation ARelation,
                                 int32_t APosition) override {
        // The six texts fill %1 to %6 in one call, and each following arg() takes the lowest
        // marker left, so type, relation and position must stay in this order.
        Calls << QStringLiteral("DataClassDependencyEdit %1 %2 %3 %4 %5 %6 type=%7 rel=%8 pos=%9")
                     .arg(ALabel, AJSName, Name(ADataClass), AFieldName, Name(ARefDataClass), ARefFieldName)
                     .arg(int(AType))
                     .arg(int(ARelation))
                     .arg(APosition);
    }
    void DataClassAdd(ITransaction*, const QString& AID, IParameters* AAttributes, TStream* ADefinition,
                      TStream* ALayout, TStream* AScript, IFileTransfer*, ILogAttributes*) override {
        // The stream texts go into SentDefinition and SentScript and not into the journal line,
        // which keeps that line short enough to compare. The layout stream is not looked at.
        Sent(ADefinition, AScript);
        (void)ALayout;
        Calls << QStringLiteral("DataClassAdd %1 %2").arg(AID, Parameters(AAttributes));
    }
    void DataClassEdit(ITransaction*, const QString& AID, const QString& AVersionID, IParameters* AAttributes,
                       TStream* ADefinition, TStream*, TStream* AScript, IFileTransfer*, bool AUnlockRecord,
                       ILogAttributes*) override {
        Sent(ADefinition, AScript);
        Calls << QStringLiteral("DataClassEdit %1 ver=%2 unlock=%3 %4")
                     .arg(AID, AVersionID, AUnlockRecord ? "true" : "false", Parameters(AAttributes));
    }
    void DataClassDelete(ITransaction*, const QString& AID, const QString& AName, ILogAttributes*) override {
        Calls << QStringLiteral("DataClassDelete %1 %2").arg(AID, AName);
    }
    void DataClassSaveScript(ITransaction*, IDataClass* ADataClass, TStream* AScript) override {
        // Unlike add and edit, this request carries the script text in its journal line, so one
        // comparison covers both the class and what was sent for it.
        Calls << QStringLiteral("DataClassSaveScript %1 %2").arg(Name(ADataClass), Text(AScript));
    }

private:
    // The dash stands in for a null class, so the journal line keeps its number of columns.
    static QString Name(IDataClass* AClass) { return AClass ? AClass->GetName() : QStringLiteral("-"); }
    // Reads the whole stream whatever its position was on entry and leaves it at the end. A null
    // stream gives a null string, which compares equal to an empty one.
    static QString Text(TStream* AStream) {
        if (!AStream) return QString();
        QByteArray bytes(qsizetype(AStream->Size()), '\0');
        AStream->SetPosition(0);
        AStream->ReadBuffer(bytes.data(), bytes.size());
        return QString::fromUtf8(bytes);
    }
    // Both texts are overwritten on each request. A request without a script therefore empties
    // SentScript, and no text of an earlier request is left to be mistaken for this one's.
    void Sent(TStream* ADefinition, TStream* AScript) {
        SentDefinition = Text(ADefinition);
        SentScript = Text(AScript);
    }
};

const TDateTime SMdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);

// One row of the class list as Load() hands it to the session. A null Base becomes a null variant,
// meaning no base class, and not an empty name. Flags is a combination of DataClassFlags bits.
struct ClassRow {
    const char* ID;
    const char* Name;
    const char* JSName;
    const char* Label;
    const char* Base;
    int32_t Flags;
};

// Members are destroyed from the last to the first, so the server outlives the session and the
// script binding. That matters because the binding holds a plain pointer to the server's Calls. A
// test that replaces the server has to call TearDown() before and SetUp() after, or the binding
// would write into the journal of a released server.
struct ClassOperationsFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TClassSession> server{new TClassSession()};
    std::unique_ptr<TSession> session;
    std::unique_ptr<TTestScriptBinding> script;

    // Runs before each test and is also called by hand in the tests that loop over cases. The
    // temporary directory is not renewed by such a call, so files of one case are still there in
    // the next.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = std::make_unique<TSession>(server.get());
        // The closing slash is needed: Folder() appends a label directly to this path.
        session->fClassRootDir = home.path() + QStringLiteral("/Classes/");
        session->fIsDeveloperMode = true;
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("root"), {}, true));
        script = std::make_unique<TTestScriptBinding>(&server->Calls);
    }
    // The binding goes before the session. Both pointers are null afterwards, so a second call
    // does no harm.
    void TearDown() override {
        script.reset();
        session.reset();
    }

    // The session's class list loaded with the rows.
    TDataClasses* Load(std::initializer_list<ClassRow> ARows) {
        // Each array follows the column order of the table built below: ID, NAME, JSNAME, LABEL,
        // BASE, FLAGS, MDAT. The time is the same fixed value for every row.
        QList<TVariantArray> rows;
        for (const ClassRow& r : ARows)
            rows << TVariantArray{QString::fromLatin1(r.ID), QString::fromLatin1(r.Name), QString::fromLatin1(r.JSName),
                                  QString::fromLatin1(r.Label), r.Base ? TVariant(QString::fromLatin1(r.Base)) : TVariant(),
                                  r.Flags, SMdat};
        TRef<TData> table = ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME"),
                                                    QStringLiteral("JSNAME"), QStringLiteral("LABEL"),
                                                    QStringLiteral("BASE"), QStringLiteral("FLAGS"),
                                                    QStringLiteral("MDAT")},
                                                   rows);
        // The answer has to be queued before GetDataClasses(), because that call makes the session
        // read its class list.
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(table.get())});
        TDataClasses* classes = session->GetDataClasses();
        // Drops the calls made by the loading, so a test that counts or compares Calls starts from
        // an empty journal.
        server->Calls.clear();
        return classes;
    }
    TDataClasses* LoadABC() {
        return Load({{"a0000000000000000000000000000001", "A", "A", "Class A", nullptr, 0},
                     {"a0000000000000000000000000000002", "B", "B", "Class B", nullptr, 0},
                     {"a0000000000000000000000000000003", "C", "C", "Class C", nullptr, 0}});
    }
    // Gives null for a name that is not in the list, which the delete test uses to see that a
    // class has left it.
    TDataClass* Class(const char* AName) { return session->GetDataClasses()->ClassByName(QLatin1String(AName)); }
    // A row of the list of classes that depend on AOn: ADependant refers to it.
    void Dependant(const char* AOn, const char* ADependant) {
        // Dependant("A", "B") adds to the key "A 1" a row with CLASS_NAME A, FIELD_NAME ID,
        // REF_CLASS_NAME B, REF_FIELD_NAME A, LABEL "by B", JS B, the lookup type and position 0.
        // Rows are appended, so a second call with the same AOn gives that class two dependants.
        server->DependencyRows[QStringLiteral("%1 1").arg(QLatin1String(AOn))]
            << TVariantArray{QString::fromLatin1(AOn), QStringLiteral("ID"), QString::fromLatin1(ADependant),
                             QString::fromLatin1(AOn), QStringLiteral("by ") + QLatin1String(ADependant),
                             QString::fromLatin1(ADependant), int32_t(TDataClassTypes::LookupDependency), int32_t(0)};
    }
    // Every row of the class's list of dependants resolved, as the relations do on use.
    void Resolve(const char* AName) {
        // Reading the list alone leaves its rows without a class object; asking each row for it
        // makes the link. Unloading with dependants follows just the rows linked this way, as the
        // case "B's row never resolved" shows.
        TRef<IDataClassDependencies> rows = Class(AName)->GetClassesDependOnMe();
        for (int32_t i = 0; i < rows->Count(); ++i)
            rows->Get(i)->GetRefDataClassObject();
    }
    QString Folder(const QString& ALabel) { return session->fClassRootDir + ALabel; }
    // The folder must exist already, since opening a file for writing creates no directories. A
    // failed ASSERT leaves only this helper and the calling test goes on, though it is marked as
    // failed.
    static void Touch(const QString& APath) {
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
        file.write("x");
    }
};

// The exact script text expected for one unloaded module: Unrequire("A") gives
// unrequire("class:A").
QString Unrequire(const char* AJSName) {
    return QStringLiteral("unrequire(\"class:%1\")").arg(QLatin1String(AJSName));
}

// Turns the outcome of a call into a text, so one EXPECT_EQ checks both that it threw and with
// which message. A call that does not throw gives "(no error)". Exceptions of other types pass
// through and fail the test.
template <class F> QString ErrorText(F&& ACall) {
    try {
        ACall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// ---------------------------------------------------------------------------------------------
// Dependencies

TEST_F(ClassOperationsFixture, TheListOfDependantsHoldsTheOtherClassAsReferencedAndFindsRowsInAnyCase) {
    LoadABC();
    Dependant("A", "B");
    TRef<IDataClassDependencies> rows = Class("A")->GetClassesDependOnMe();
    // In a transaction of its own.
    ASSERT_EQ(server->Calls.size(), 2) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("AcquireTransaction ")));
    // "AcquireTransaction " is 19 characters long, so mid(19) is the name of the transaction just
    // acquired. Finding it again behind tr= proves that the read ran in that transaction.
    EXPECT_EQ(server->Calls[1], QStringLiteral("DataClassDependencysRead tr=%1 A 1").arg(server->Calls[0].mid(19)));
    ASSERT_EQ(rows->Count(), 1);
    TRef<IDataClassDependency> row = rows->Get(0);
    EXPECT_EQ(row->GetSrcDataClass(), QStringLiteral("A"));
    EXPECT_EQ(row->GetRefDataClass(), QStringLiteral("B"));
    EXPECT_EQ(row->GetName(), QStringLiteral("B-A"));
    EXPECT_EQ(row->GetType(), TDataClassTypes::LookupDependency);
    // The row is named "B-A" but asked for as "b-a": the lookup ignores letter case and gives the
    // same object, not a copy.
    EXPECT_EQ(rows->GetByName(QStringLiteral("b-a")).get(), row.get());
    EXPECT_FALSE(rows->GetByName(QStringLiteral("B-X")));
    EXPECT_EQ(row->GetRefDataClassObject().get(), static_cast<IDataClass*>(Class("B")));
    // Kept: the same list on the next call, no second read.
    EXPECT_EQ(Class("A")->GetClassesDependOnMe().get(), rows.get());
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DataClassDependencysRead")).size(), 1);
    // The other relation is a list of its own.
    EXPECT_EQ(Class("A")->GetIDependOnClasses()->Count(), 0);
    // The relation number at the end changes from 1 to 0, so this was a read of its own and not
    // the kept list of dependants.
    EXPECT_TRUE(server->Calls.last().endsWith(QStringLiteral(" A 0"))) << server->Calls.last().toStdString();
}

TEST_F(ClassOperationsFixture, ARowNamingAClassOutsideTheListHasNoClassAndANewClassReadsNothing) {
    LoadABC();
    // GONE is not among the classes A, B and C. The row itself is still listed; it just has no
    // class object to give.
    Dependant("A", "GONE");
    TRef<IDataClassDependency> row = Class("A")->GetClassesDependOnMe()->Get(0);
    EXPECT_FALSE(row->GetRefDataClassObject());
    // A changed referenced name is looked up again.
    row->SetRefDataClass(QStringLiteral("C"));
    EXPECT_EQ(row->GetRefDataClassObject().get(), static_cast<IDataClass*>(Class("C")));

    server->Calls.clear();
    // The new record has not been saved, so the server can hold no dependencies for it. Its list
    // counts as opened although nothing was read, which keeps a later access from asking the
    // server.
    auto* made = static_cast<TDataClass*>(session->GetDataClasses()->Add());
    EXPECT_EQ(made->GetClassesDependOnMe()->Count(), 0);
    EXPECT_TRUE(made->DependantsList()->IsOpened());
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DataClassDependencysRead")).isEmpty());
}

TEST_F(ClassOperationsFixture, OnlyAChangedRowSendsTheDependencyEditInItsOrder) {
    LoadABC();
    Dependant("A", "B");
    TRef<IDataClassDependency> row = Class("A")->GetClassesDependOnMe()->Get(0);
    server->Calls.clear();
    // An unchanged row returns before a transaction is acquired, hence the completely empty
    // journal.
    row->Save();
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();

    row->SetLabel(QStringLiteral("Bs"));
    row->SetPosition(3);
    row->SetType(TDataClassTypes::MasterDetailDependency);
    row->Save();
    // In the order of the request: label Bs, script name B, class A with field ID, referenced
    // class B with field A, then the changed type and position. The values not touched by the
    // setters are those of the row made by Dependant().
    EXPECT_EQ(server->Calls,
              (QStringList{QStringLiteral("AcquireTransaction 3"),
                           QStringLiteral("DataClassDependencyEdit Bs B A ID B A type=1 rel=1 pos=3")}));
    server->Calls.clear();
    row->Save();
    EXPECT_TRUE(server->Calls.isEmpty()) << "saved: unchanged again";
}

TEST_F(ClassOperationsFixture, AListTakesOnlyAnotherDependencyList) {
    LoadABC();
    TDataClassDependencys* list = Class("A")->DependantsList();
    // A list of another type, built only to be refused. The message names the source's type first
    // and the target's second.
    TRef<TDataClasses> classes(new TDataClasses(session.get(), true, false));
    EXPECT_EQ(ErrorText([&] { list->Assign(classes.get()); }),
              QStringLiteral("TDataClasses cannot be assigned to TDataClassDependencys"));
}

// ---------------------------------------------------------------------------------------------
// Unloading

TEST_F(ClassOperationsFixture, UnloadingWithDependantsGoesFromTheLastFoundToTheClassItself) {
    // arrange sets up the dependencies on freshly loaded classes A, B and C; texts are the scripts
    // expected from unloading A, in the order of their evaluation.
    struct Case {
        const char* name;
        std::function<void(ClassOperationsFixture&)> arrange;
        QStringList texts;
    };
    const Case cases[] = {
        {"B on A, C on B, all resolved",
         [](ClassOperationsFixture& f) {
             // The search starts at A, finds B through A's list and then C through B's. The
             // scripts run in the reverse of that order, C, B, A, so a module is dropped before
             // the one it depends on.
             f.Dependant("A", "B");
             f.Dependant("B", "C");
             f.Resolve("A");
             f.Resolve("B");
         },
         {Unrequire("C"), Unrequire("B"), Unrequire("A")}},
        {"B's row never resolved",
         [](ClassOperationsFixture& f) {
             f.Dependant("A", "B");
             f.Dependant("B", "C");
             // A's list is read, but its row has no class object yet. B is therefore not reached,
             // and neither is C behind it.
             f.Class("A")->GetClassesDependOnMe();
         },
         {Unrequire("A")}},
        {"a cycle back to A ends",
         [](ClassOperationsFixture& f) {
             // A leads to B and B leads back to A. As A has been found already it is not taken
             // again; without that check the search would not end.
             f.Dependant("A", "B");
             f.Dependant("B", "A");
             f.Resolve("A");
             f.Resolve("B");
         },
         {Unrequire("B"), Unrequire("A")}},
        {"a class without a script name, and one whose name is no identifier",
         [](ClassOperationsFixture& f) {
             // Both classes are resolved first and lose their usable script names afterwards, so
             // it is the name and not a missing link that keeps them out.
             f.Dependant("A", "B");
             f.Dependant("A", "C");
             f.Resolve("A");
             f.Class("B")->SetValueQuietly(f.Class("B")->DataClass()->fidx_JSName, TVariant());
             // The name is placed between quotes in the unrequire script, and the quote in this
             // one would end the string early. A name that is no identifier therefore gets no
             // script at all.
             f.Class("C")->SetValueQuietly(f.Class("C")->DataClass()->fidx_JSName,
                                           QStringLiteral("C\");evil(\""));
         },
         {Unrequire("A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the session and the binding made for the old server go first, then
        // the server is replaced, then SetUp() builds both on the new one. The journal and the
        // class list of one case thus do not reach the next.
        TearDown();
        server = TRef<TClassSession>(new TClassSession());
        SetUp();
        LoadABC();
        c.arrange(*this);
        script->Texts.clear();
        server->Calls.clear();
        Class("A")->UnloadClass(true);
        EXPECT_EQ(script->Texts, c.texts);
        // The evaluations for the dependants carry this name too: it lies in the cache folder of
        // A, the class on which UnloadClass was called.
        const QString name = Class("A")->CacheDir() + QStringLiteral("_unloadDataClass.js");
        for (const QString& line : server->Calls.filter(QStringLiteral("Eval ")))
            EXPECT_EQ(line, QStringLiteral("Eval ") + name);
    }
}

// B is linked to A before the first call, so its absence from the scripts comes from the false
// argument and not from an unresolved row.
TEST_F(ClassOperationsFixture, UnloadingWithoutDependantsTouchesOnlyTheClassAndAFailureStaysInside) {
    LoadABC();
    Dependant("A", "B");
    Resolve("A");
    Class("A")->UnloadClass(false);
    EXPECT_EQ(script->Texts, QStringList{Unrequire("A")});
    script->EvalRefusal = QStringLiteral("no engine");
    EXPECT_NO_THROW(Class("A")->UnloadClass(true));
    // One evaluation comes from the first call and one from the refused attempt on B, which is
    // tried before A. Had the unloading gone on to A, the count would be 3.
    EXPECT_EQ(script->Evaluations(), 2) << "the first failure ends the unloading";
}

// ---------------------------------------------------------------------------------------------
// Effective apps, names and labels

TEST_F(ClassOperationsFixture, TheRootOfTheBaseChainNamesTheEffectiveAppsButSysAppKeepsItsOwn) {
    // The bases form the chain A, B, C, and SYS$APP also derives from C. C has no base, so it is
    // the root whose apps count for A and B.
    Load({{"a0000000000000000000000000000001", "A", "A", "A", "B", 0},
          {"a0000000000000000000000000000002", "B", "B", "B", "C", 0},
          {"a0000000000000000000000000000003", "C", "C", "C", nullptr, 0},
          {"a0000000000000000000000000000004", "SYS$APP", "App", "Apps", "C", 0}});
    const auto apps = [this](const char* AName, const char* AEditor, const char* ASearch) {
        Class(AName)->GetDefinition()->SetEditorApp(QLatin1String(AEditor));
        Class(AName)->GetDefinition()->SetSearchApp(QLatin1String(ASearch));
    };
    apps("A", "editA", "searchA");
    apps("B", "editB", "searchB");
    apps("C", "", "searchC");
    apps("SYS$APP", "editApp", "searchApp");
    // The root decides even when it has nothing to offer: A's own "editA" and B's "editB" are not
    // used as a fallback for C's empty editor app.
    EXPECT_EQ(Class("A")->EffectiveEditorApp(), QString()) << "C's, empty as it is";
    EXPECT_EQ(Class("A")->EffectiveSearchApp(), QStringLiteral("searchC"));
    EXPECT_EQ(Class("B")->EffectiveSearchApp(), QStringLiteral("searchC"));
    EXPECT_EQ(Class("SYS$APP")->EffectiveEditorApp(), QStringLiteral("editApp"));
    EXPECT_EQ(Class("SYS$APP")->EffectiveSearchApp(), QStringLiteral("searchApp"));
    // Its flags are 0 and its ID has the same form as those of A, B and C, so the name is what
    // makes it a system class.
    EXPECT_TRUE(Class("SYS$APP")->IsSystemClass()) << "by name";
    // A chain that comes back ends at the class it came back from.
    Class("C")->SetBase(QStringLiteral("A"));
    EXPECT_EQ(Class("A")->EffectiveSearchApp(), QStringLiteral("searchC"));
    EXPECT_FALSE(Class("A")->IsSystemClass());
}

TEST_F(ClassOperationsFixture, AStoredSystemClassKeepsItsNameAndCannotBeDeleted) {
    Load({{"00000000000000000000000000000123", "SYS$ICON", "Icon", "Icons", nullptr, 0},
          {"a0000000000000000000000000000001", "ORDERS", "", "Orders", nullptr, 0}});
    TDataClass* icon = Class("SYS$ICON");
    // Setting the name it already has is allowed; the refusal is meant for a different name.
    EXPECT_NO_THROW(icon->SetName(QStringLiteral("SYS$ICON")));
    EXPECT_EQ(ErrorText([&] { icon->SetName(QStringLiteral("ICONS")); }),
              QStringLiteral("You cannot rename system data class SYS$ICON because it is necessary for the proper "
                             "functioning of the system."));
    // The refusal comes before the field is written, so the old name is still in place after the
    // exception.
    EXPECT_EQ(icon->GetName(), QStringLiteral("SYS$ICON"));
    EXPECT_EQ(ErrorText([&] { icon->Delete(); }),
              QStringLiteral("You cannot delete system data class SYS$ICON because it is necessary for the proper "
                             "functioning of the system."));
    EXPECT_FALSE(icon->IsDeleted());
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DataClassDelete")).isEmpty());

    // Another class takes a new name, its definition follows and an empty script name is made.
    TDataClass* orders = Class("ORDERS");
    // Makes the class hold its definition before the rename, so that the lines below show an
    // existing definition being updated.
    orders->GetDefinition();
    orders->SetName(QStringLiteral("SALES"));
    EXPECT_EQ(orders->GetDefinition()->GetName(), QStringLiteral("SALES"));
    // The row was loaded with an empty script name. The rename derives one from the new name with
    // its first letter in lower case: SALES becomes sALES. The definition receives the same value.
    EXPECT_EQ(orders->GetJSName(), QStringLiteral("sALES"));
    EXPECT_EQ(orders->GetDefinition()->GetJavaScriptName(), QStringLiteral("sALES"));
}

TEST_F(ClassOperationsFixture, SettersWriteTheirFieldsAndTheDefinitionFollowsCategoryAndScriptName) {
    Load({{"a0000000000000000000000000000001", "A", "A", "A", "B", 0},
          {"a0000000000000000000000000000002", "B", "B", "B", nullptr, 0}});
    TDataClass* a = Class("A");
    // The definition has to be there before the setters run, as the test checks that category and
    // script name are passed on to it.
    a->GetDefinition();
    // Both setters get the value the field already holds. The status must stay unmodified, or
    // merely confirming a value would make the class look changed.
    a->SetIconName(a->GetIconName());
    a->SetBase(QStringLiteral("B"));
    EXPECT_EQ(a->Status(), usUnmodified) << "unchanged values change nothing";
    a->SetCategory(QStringLiteral("Sales"));
    a->SetJSName(QStringLiteral("aa"));
    a->SetDescription(QStringLiteral("about A"));
    a->SetIconName(QStringLiteral("box"));
    a->SetFlags(DataClassFlags::HasDetails);
    EXPECT_EQ(a->GetCategory(), QStringLiteral("Sales"));
    EXPECT_EQ(a->GetDefinition()->GetCategory(), QStringLiteral("Sales"));
    EXPECT_EQ(a->GetDefinition()->GetJavaScriptName(), QStringLiteral("aa"));
    EXPECT_EQ(a->GetDescription(), QStringLiteral("about A"));
    EXPECT_EQ(a->GetIconName(), QStringLiteral("box"));
    EXPECT_TRUE(a->HasDetails());
    EXPECT_EQ(a->GetBaseClass().get(), static_cast<IDataClass*>(Class("B")));
    a->SetBaseClass(nullptr);
    // Taking the base class away writes a null into BASE, not an empty text.
    EXPECT_TRUE(a->GetValueByName(QStringLiteral("BASE")).IsNull());
    EXPECT_FALSE(a->GetBaseClass());
    a->SetBaseClass(Class("B"));
    EXPECT_EQ(a->GetBase(), QStringLiteral("B"));
    EXPECT_TRUE(a->IsModified());
}

// In each case the class folder Orders holds mine.txt and a second folder Sales holds stale.txt.
// otherFolderGoes tells whether Sales is the target of the move and so loses its old content.
TEST_F(ClassOperationsFixture, ANewLabelMovesTheFolderAndReplacesOnlyAnotherLabelsFolder) {
    struct Case {
        const char* name;
        const char* label;
        bool otherFolderGoes;
    };
    const Case cases[] = {
        {"letter case only", "orders", false},
        {"another label", "Sales", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        server = TRef<TClassSession>(new TClassSession());
        SetUp();
        Load({{"a0000000000000000000000000000001", "ORDERS", "Orders", "Orders", nullptr, 0}});
        TDataClass* orders = Class("ORDERS");
        ASSERT_TRUE(QDir().mkpath(Folder("Orders")));
        Touch(Folder("Orders") + QStringLiteral("/mine.txt"));
        ASSERT_TRUE(QDir().mkpath(Folder("Sales")));
        Touch(Folder("Sales") + QStringLiteral("/stale.txt"));
        // The folder moves as soon as the label is set; no Save() is called in this test.
        orders->SetLabel(QLatin1String(c.label));
        const QString moved = Folder(QLatin1String(c.label));
        EXPECT_TRUE(QFile::exists(moved + QStringLiteral("/mine.txt")));
        // stale.txt must be gone exactly when the class moved into Sales. Otherwise files of
        // another label would mix with the moved ones.
        EXPECT_EQ(QFile::exists(Folder("Sales") + QStringLiteral("/stale.txt")), !c.otherFolderGoes);
        EXPECT_FALSE(QFile::exists(Folder("Orders"))) << "the old folder is gone";
        EXPECT_EQ(orders->CacheDir(), moved + u'/');
    }
}

TEST_F(ClassOperationsFixture, ALabelThatLeavesTheClassRootStaysInsideIt) {
    Load({{"a0000000000000000000000000000001", "ORDERS", "Orders", "Orders", nullptr, 0}});
    ASSERT_TRUE(QDir().mkpath(Folder("Orders")));
    Touch(home.path() + QStringLiteral("/beside.txt"));
    // Appended to the class root, ".." would lead to the home directory, where beside.txt lies.
    // Moving or replacing a folder there would take that file along, so its survival shows that
    // the label was not used as a path.
    Class("ORDERS")->SetLabel(QStringLiteral(".."));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/beside.txt")));
    EXPECT_TRUE(Class("ORDERS")->CacheDir().startsWith(session->fClassRootDir));
    EXPECT_TRUE(QDir(Class("ORDERS")->CacheDir()).exists());
}

// ---------------------------------------------------------------------------------------------
// Add, edit, delete

TEST_F(ClassOperationsFixture, ACustomClassIsAddedWithoutSecurityAndMonitoringAndListedOnce) {
    TDataClasses* classes = LoadABC();
    // Add() already puts the new record into the list, which is why the test counts further down
    // that saving does not list it a second time.
    auto* made = static_cast<TDataClass*>(classes->Add());
    made->SetName(QStringLiteral("PARTS"));
    made->SetLabel(QStringLiteral("Parts"));
    made->GetDefinition()->SetName(QStringLiteral("PARTS"));
    made->SetFlags(DataClassFlags::CustomClass | DataClassFlags::HasSecurity | DataClassFlags::MonitoredUserAccess |
                   DataClassFlags::HasRecordIntegrity);
    made->Save();
    const QStringList adds = server->Calls.filter(QStringLiteral("DataClassAdd"));
    ASSERT_EQ(adds.size(), 1) << server->Calls.join(u'\n').toStdString();
    // HasSecurity and MonitoredUserAccess are missing here: they are removed from a class that
    // carries CustomClass, while HasRecordIntegrity passes unchanged.
    const int32_t flags = DataClassFlags::CustomClass | DataClassFlags::HasRecordIntegrity;
    // The spaces around the number make it match as a whole, so a longer number that merely begins
    // with these digits is not accepted.
    EXPECT_TRUE(adds[0].contains(QStringLiteral(" FLAGS=%1 ").arg(flags))) << adds[0].toStdString();
    // The flags are reduced in the record itself as well, so client and server agree after the
    // save.
    EXPECT_EQ(made->GetFlags(), flags);
    EXPECT_TRUE(server->SentDefinition.contains(QStringLiteral("<name>PARTS</name>")))
        << server->SentDefinition.toStdString();
    EXPECT_FALSE(made->GetDefinition()->IsModified());
    // The class cache is written first.
    EXPECT_TRUE(QFile::exists(made->CacheDir() + QStringLiteral("class.xml")));
    // Compares addresses, not names; each match adds 1. A result of 2 would mean that Save()
    // appended the record again.
    int32_t listed = 0;
    for (TDataClass* c : classes->ToArray<TDataClass>())
        listed += c == made;
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(made->Status(), usUnmodified);
}

TEST_F(ClassOperationsFixture, AnEditSendsTheClassRereadsWhatItDependsOnAndUnloadsItsDependants) {
    LoadABC();
    Dependant("A", "B");
    Resolve("A");
    TDataClass* a = Class("A");
    // Reads the list of what A depends on before the edit, so there is a kept list that the save
    // has to renew.
    a->GetIDependOnClasses();
    a->SetScript(QStringLiteral("export class A {}"));
    server->Calls.clear();
    script->Texts.clear();
    a->SetDescription(QStringLiteral("changed"));
    a->Save();
    const QStringList edits = server->Calls.filter(QStringLiteral("DataClassEdit"));
    ASSERT_EQ(edits.size(), 1) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(edits[0].startsWith(QStringLiteral("DataClassEdit a0000000000000000000000000000001 ver=")));
    EXPECT_TRUE(edits[0].contains(QStringLiteral("DESCRIPTION=changed"))) << edits[0].toStdString();
    EXPECT_EQ(server->SentScript, QStringLiteral("export class A {}"));
    // After the edit the list of what A depends on is read again, and only that list.
    const QStringList reads = server->Calls.mid(server->Calls.indexOf(edits[0]) + 1)
                                  .filter(QRegularExpression(QStringLiteral("^DataClassDependencysRead .* A 0$")));
    ASSERT_EQ(reads.size(), 1) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(reads[0].endsWith(QStringLiteral(" A 0"))) << reads[0].toStdString();
    // The same order as in the unloading test: the dependant B first, then A itself.
    EXPECT_EQ(script->Texts, (QStringList{Unrequire("B"), Unrequire("A")}));
}

// The definition has not been read when the script is set, so the save must fetch it, and that
// answer brings a script of its own. The script set by the caller has to win, while the definition
// is taken from the server.
TEST_F(ClassOperationsFixture, AScriptSetBeforeTheDefinitionIsReadIsWhatTheEditSendsAndCaches) {
    LoadABC();
    TDataClass* a = Class("A");
    // The server's metadata that the save's fetch of the definition brings.
    TRef<IClassMetadatas> metas(new TClassMetadatas());
    TClassMetadata* meta = metas->Add();
    meta->_id = a->GetID();
    meta->_definition = QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>A</name></object>");
    meta->_script = QStringLiteral("the server's");
    // Queued before Save(), which is the call that asks for the metadata.
    server->MetadataAnswers.push_back(metas);
    a->SetScript(QStringLiteral("mine"));
    a->Save();
    EXPECT_EQ(server->SentScript, QStringLiteral("mine"));
    QFile cached(a->CacheDir() + QStringLiteral("script.js"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // The cache file must hold the same text as the request. With "the server's" in it, the next
    // read from the cache would bring back the old script.
    EXPECT_EQ(QString::fromUtf8(cached.readAll()), QStringLiteral("mine"));
    EXPECT_TRUE(server->SentDefinition.contains(QStringLiteral("<name>A</name>"))) << server->SentDefinition.toStdString();
}

TEST_F(ClassOperationsFixture, ADeleteSendsTheNameLeavesTheListsUnloadsOnlyTheClassAndRemovesItsFolder) {
    LoadABC();
    Dependant("A", "B");
    Resolve("A");
    // Holds a reference of its own, because the delete takes the record out of the list and its
    // cache folder is still asked for afterwards.
    TRef<TDataClass> a(Class("A"));
    ASSERT_TRUE(QDir().mkpath(a->CacheDir()));
    Touch(a->CacheDir() + QStringLiteral("script.js"));
    // Leaves the file without write permission. On Windows such a file cannot simply be removed,
    // so the folder disappears only if the deletion copes with that.
    QFile::setPermissions(a->CacheDir() + QStringLiteral("script.js"), QFileDevice::ReadOwner);
    server->Calls.clear();
    script->Texts.clear();
    session->GetDataClasses()->Delete(session->GetDataClasses()->IndexOf(a.get()));
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DataClassDelete")),
              QStringList{QStringLiteral("DataClassDelete a0000000000000000000000000000001 A")});
    EXPECT_FALSE(Class("A"));
    // B is linked as a dependant and still gets no script: a delete unloads the class alone,
    // whereas an edit unloads the dependants too.
    EXPECT_EQ(script->Texts, QStringList{Unrequire("A")});
    EXPECT_FALSE(QFileInfo::exists(a->CacheDir()));
}

TEST_F(ClassOperationsFixture, TheScriptIsSavedOnlyForAStoredClass) {
    TDataClasses* classes = LoadABC();
    Class("A")->SetScript(QStringLiteral("let x = 1;"));
    Class("A")->SaveScript();
    // This class was added but not saved, so the server has no record to store the script in, and
    // SaveScript() sends no request for it.
    auto* made = static_cast<TDataClass*>(classes->Add());
    made->SetScript(QStringLiteral("let y = 2;"));
    made->SaveScript();
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DataClassSaveScript")),
              QStringList{QStringLiteral("DataClassSaveScript A let x = 1;")});
}

TEST_F(ClassOperationsFixture, AClassShowsTheIconOfItsNameOrElseTheClassIcon) {
    Load({{"a0000000000000000000000000000001", "ORDERS", "Orders", "Orders", nullptr, 0}});
    TDataClass* orders = Class("ORDERS");
    EXPECT_FALSE(orders->GetIcon()) << "a class list without SYS$ICON has no icons";

    TRef<TDataClass> iconClass = NewIconClass(session.get());
    // With the icon class in the list, the class can look for icons; the check above showed that
    // it has none without it.
    session->GetDataClasses()->Append(iconClass.get(), false, true, false);
    // The icon records are queued before the first icon is asked for. This one answer serves both
    // lookups below.
    server->RecordsAnswers.push_back({ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                                             {TVariantArray{QStringLiteral("i1"), QStringLiteral("Box")},
                                                              TVariantArray{QStringLiteral("i2"), QStringLiteral("class")}})
                                          .get()});
    // "box" finds the icon named "Box", so letter case does not count. A name without a match
    // falls back to the icon called "class", which is why that row is part of the answer.
    orders->SetIconName(QStringLiteral("box"));
    ASSERT_TRUE(orders->GetIcon());
    EXPECT_EQ(orders->GetIcon()->Name(), QStringLiteral("Box"));
    orders->SetIconName(QStringLiteral("none such"));
    ASSERT_TRUE(orders->GetIcon());
    EXPECT_EQ(orders->GetIcon()->Name(), QStringLiteral("class"));
}

// ---------------------------------------------------------------------------------------------
// Search mask and metadata

TEST_F(ClassOperationsFixture, TheSearchMaskIsAFourLineScriptOfTheClassModuleCalledWithTheQuery) {
    LoadABC();
    TDataClass* a = Class("A");
    // The evaluation gives a script object; the test binding answers its call with nothing.
    TRef<Tv8Object> function(new Tv8Object());
    // Without this the evaluation would give no object to call. The lambda refers to the local
    // function by reference, so that object has to live through the call to ShowSearchMask().
    script->OnEval = [&](const QString&, const QString&) { return TVariant(static_cast<IUnknown*>(function.get())); };
    bool called = false;
    a->ShowSearchMask(TVariant(QStringLiteral("q")), [&](TDataRecord*) { called = true; }, {});
    ASSERT_EQ(script->Texts.size(), 1);
    // The script name appears three times: as the imported binding, in the module name and as the
    // object whose search is called. This is why a name that is no identifier is refused further
    // down.
    EXPECT_EQ(script->Texts[0], QStringLiteral("async (qry) => {\n"
                                               "    const { A } = await import(\"class:A\");\n"
                                               "    return await A.search(qry);\n"
                                               "}"));
    EXPECT_EQ(script->Texts[0].count(u'\n'), 3);
    // The script is evaluated first and gives a function; the query is then passed by calling that
    // function, not by writing it into the script text.
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("Eval ") + a->CacheDir() + QStringLiteral("_showSearchMask.js"),
                                          QStringLiteral("Call call")}));
    EXPECT_FALSE(called) << "the test binding calls no callback";

    // Written past the setter, as in the unloading test, to give the class a name that would break
    // out of the quotes in the import.
    a->SetValueQuietly(a->DataClass()->fidx_JSName, QStringLiteral("A\").x; (\""));
    script->Texts.clear();
    EXPECT_EQ(ErrorText([&] { a->ShowSearchMask(TVariant(), {}, {}); }),
              QStringLiteral("'A\").x; (\"' is not a valid script name"));
    // The name is checked before the script is built, so nothing reaches the engine. Unlike
    // unloading, which skips such a class silently, this call throws.
    EXPECT_TRUE(script->Texts.isEmpty());
}

TEST_F(ClassOperationsFixture, MetadataGoesOutWithOneFlagPerBitAndComesBackWithTheSameFlags) {
    // Four bits are set. Three of them map directly to their fields, while NotValid is exported
    // reversed, as fIsValid = false. HasSecurity is left out to show that an absent bit gives
    // false.
    Load({{"a0000000000000000000000000000001", "ORDERS", "Orders", "Orders", "BASE1",
           DataClassFlags::HasFiles | DataClassFlags::CustomClass | DataClassFlags::UseRecycleBin |
               DataClassFlags::NotValid}});
    TDataClass* orders = Class("ORDERS");
    orders->GetDefinition()->SetCategory(QStringLiteral("Sales"));
    const std::unique_ptr<TDataClassPersistence> out = orders->ExportMetadata();
    EXPECT_EQ(out->fName, QStringLiteral("ORDERS"));
    EXPECT_EQ(out->fBase, QStringLiteral("BASE1"));
    EXPECT_TRUE(out->fHasFiles);
    EXPECT_TRUE(out->fIsCustomClass);
    EXPECT_TRUE(out->fIsUseRecycleBin);
    EXPECT_FALSE(out->fHasSecurity);
    EXPECT_FALSE(out->fIsValid);

    auto* made = static_cast<TDataClass*>(session->GetDataClasses()->Add());
    made->ImportMetadata(out.get());
    // The comparison covers the whole flag value, so it also proves that the reversed fIsValid is
    // turned back into NotValid.
    EXPECT_EQ(made->GetFlags(), orders->GetFlags());
    EXPECT_EQ(made->GetName(), QStringLiteral("ORDERS"));
    EXPECT_EQ(made->GetLabel(), QStringLiteral("Orders"));
    EXPECT_EQ(made->GetCategory(), QStringLiteral("Sales"));
    EXPECT_EQ(made->GetDefinition()->GetCategory(), QStringLiteral("Sales"));

    // A definition without a category: the class file's own category, "System" without both.
    out->fDefinition->SetCategory(QString());
    out->fCategory = QStringLiteral("Tests");
    made->ImportMetadata(out.get());
    EXPECT_EQ(made->GetCategory(), QStringLiteral("Tests"));
    out->fCategory.clear();
    made->ImportMetadata(out.get());
    EXPECT_EQ(made->GetCategory(), QStringLiteral("System"));
}

TEST_F(ClassOperationsFixture, AssignTakesOnlyAClassAndCopiesItsScriptAndDependencies) {
    LoadABC();
    Dependant("A", "B");
    // Reads the dependants into A first, so there is a filled list for Assign() to copy.
    Class("A")->GetClassesDependOnMe();
    Class("A")->SetScript(QStringLiteral("let a;"));
    // CreateRecord() makes a record of the same type that is not looked up through the class list.
    // The outer TRef takes its reference before the temporary one ends with this statement.
    TRef<TDataClass> copy(static_cast<TDataClass*>(Class("A")->CreateRecord().get()));
    copy->Assign(Class("A"));
    EXPECT_EQ(copy->GetScript(), QStringLiteral("let a;"));
    EXPECT_EQ(copy->DependantsList()->Count(), 1);
    // The copy has a list object of its own, so changing its rows' list does not alter that of A.
    EXPECT_NE(copy->DependantsList(), Class("A")->DependantsList());
    TRef<ClientDataTests::TTestRecords> set = ClientDataTests::NewSet();
    TRecord* record = set->Add();
    // A plain record is not a data class and is refused. The expected text takes the type name
    // from the record itself instead of spelling it out.
    EXPECT_EQ(ErrorText([&] { copy->Assign(record); }),
              record->ClassName() + QStringLiteral(" cannot be assigned to TDataClass"));
}

} // namespace
