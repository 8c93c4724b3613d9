// The class designer's edit mode on classes of the real server program: the refused system
// class, the lock it takes and gives back, and a class another client holds locked (without the
// locked-records app the user is only told; an administrator with it may break the lock through
// the session's script engine, after which the designer holds it against other sessions).
#include "ui/tests/UIClassDesignerTestSupport.h"

#include "ui/tests/UIE2EClient.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTemporaryDir>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

class ClassDesignerE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fRoot = LoggedInClient(*Server);
        fOther = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the logins";
        fRoot->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        fRoot->JSEngineCreate();
        fRoot->JSContextCreate(false);
        fDesigner = ShownDesigner();
        fDesigner->SetClient(fRoot.get());
    }
    void TearDown() override {
        fDesigner.reset();
        fApps = nullptr;
        fOther.reset();
        fRoot.reset();
        TServerTest::TearDown();
    }
    static TDataClass* ClassOf(TYRClient& AClient, const char* AName) {
        return AClient.Session()->GetDataClasses()->ClassByName(QLatin1String(AName));
    }
    // Enters edit mode, answering its questions; their texts and buttons come back.
    QStringList Edit(const QStringList& AAnswers, QStringList* ACaptions) {
        return AnswerModals([this] { fDesigner->EditMode(); }, AAnswers, ACaptions);
    }

    std::unique_ptr<TYRClient> fRoot, fOther;
    std::unique_ptr<TClassDesigner> fDesigner;
    TRef<TApplications> fApps;
};

TEST_F(ClassDesignerE2ETest, TheClassOfClassesIsNeverEdited) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    fDesigner->edClassName->setText(QStringLiteral("SYS$CLASS"));
    try {
        fDesigner->EditMode();
        ADD_FAILURE() << "SYS$CLASS went into edit mode";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SYS$CLASS is a system class and cannot be modified!"));
    }
    EXPECT_FALSE(fDesigner->IsEditing());
    EXPECT_FALSE(contact->IsExclusivelyLocked());
}

TEST_F(ClassDesignerE2ETest, EditModeLocksTheClassAndClearingGivesTheLockBack) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    QStringList captions;
    EXPECT_TRUE(Edit({}, &captions).isEmpty());
    EXPECT_TRUE(fDesigner->IsEditing());
    EXPECT_TRUE(contact->IsExclusivelyLocked());
    EXPECT_TRUE(fDesigner->ToolButton_Save->isEnabled());
    TDataClass* theirs = ClassOf(*fOther, "CONTACT");
    // Loading another class releases the lock and the edit state.
    fDesigner->SetDataClass(ClassOf(*fRoot, "COUNTRY"), false);
    EXPECT_FALSE(contact->IsExclusivelyLocked());
    EXPECT_FALSE(contact->IsEditing());
    EXPECT_TRUE(theirs->ExclusiveLock(true));
    theirs->ExclusiveUnlock();
}

TEST_F(ClassDesignerE2ETest, AClassLockedByAnotherClientIsUnlockedOnlyThroughTheLockedRecordsApp) {
    TDataClass* theirs = ClassOf(*fOther, "CONTACT");
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(theirs->ExclusiveLock(true));
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    fDesigner->SetDataClass(contact, false);

    // Without the locked-records app even an administrator is only told.
    QStringList captions;
    QStringList texts = Edit({QStringLiteral("OK")}, &captions);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(captions, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(fDesigner->IsEditing());

    // With it, "OK" leaves the class as it was and "Unlock" breaks the other client's lock.
    QTemporaryDir sources;
    fApps = new TApplications(fRoot->Session());
    SaveAppOfThreeFiles(*fApps, QStringLiteral("System.Management.LockedRecords"), sources.path());
    captions.clear();
    texts = Edit({QStringLiteral("OK")}, &captions);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Unlock|OK")});
    EXPECT_FALSE(fDesigner->IsEditing());
    captions.clear();
    texts = Edit({QStringLiteral("Unlock")}, &captions);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Unlock|OK")});
    EXPECT_TRUE(fDesigner->IsEditing());
    EXPECT_TRUE(contact->IsExclusivelyLocked()) << "the designer holds the lock it broke";
    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    EXPECT_THROW(ClassOf(*third, "CONTACT")->ExclusiveLock(true), EExclusivelyLockError);
}

TEST_F(ClassDesignerE2ETest, DetachingIsRefusedOnlyForTheSystemStorageOfASystemClass) {
    // (class, internal name in its box, storage row, detach enabled)
    QStringList seen;
    for (const char* name : {"SYS$APP", "CONTACT"}) {
        TDataClass* cls = ClassOf(*fRoot, name);
        ASSERT_TRUE(cls) << name;
        fDesigner->SetDataClass(cls, false);
        ASSERT_GT(fDesigner->grdStorages->topLevelItemCount(), 0) << name;
        EXPECT_EQ(fDesigner->grdStorages->topLevelItem(0)->text(3), QStringLiteral("P")) << name;
        for (const QString& box : {QString::fromLatin1(name), QStringLiteral("SYS$X")}) {
            fDesigner->edClassName->setText(box);
            for (int i = 0; i < fDesigner->grdStorages->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = fDesigner->grdStorages->topLevelItem(i);
                fDesigner->grdStorages->setCurrentItem(row);
                fDesigner->UpdateUI();
                const bool refused = box.startsWith(QLatin1String("SYS$")) && row->text(1) == QLatin1String("SYSTEM");
                EXPECT_EQ(fDesigner->StoragesPopup_Detach->isEnabled(), !refused)
                    << name << " as " << box.toStdString() << " on " << row->text(1).toStdString();
                seen << box + u'/' + row->text(1);
                EXPECT_EQ(fDesigner->GetFocusedStorage()->GetName(), row->text(1));
            }
        }
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("SYS$APP/SYSTEM"))) << seen.join(u' ').toStdString();
    // No focused row: nothing to detach.
    fDesigner->grdStorages->setCurrentItem(nullptr);
    fDesigner->UpdateUI();
    EXPECT_FALSE(fDesigner->StoragesPopup_Detach->isEnabled());
    EXPECT_FALSE(fDesigner->GetFocusedStorage());
}

} // namespace
} // namespace ClassDesignerTests
