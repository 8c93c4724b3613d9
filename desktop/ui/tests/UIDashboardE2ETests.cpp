// The system's own apps on a fresh set-up with no package, against the real server program: the
// desktop starts on the dashboard, whose tiles open the data-class manager and the package manager.
// The manager's New Class opens the designer on a new class whose boxes take typing; the class
// INVOICE saved there lists on the server with its table and its storage, which keeps a record
// added over HTTP. A designer hosted by another app saves once the running apps have closed. The
// package manager opens the example folder from the dashboard and installs it. The real program
// under Xvfb does the same by xdotool's keys and clicks: the dashboard, the manager, the new class
// with its three fields saved, and the example installed from the Packages tile's folder chooser.
// The New package tile opens the package manager in create mode on the folder chosen, where Save
// writes the package. The real program's class designer, beside the manager, is walked on classes
// the test made: the attach question, Has Files unticked, a reserved field name named by the save's
// verification, Build from schema's further column and a detached class's empty storage grids, with
// the texts a user sees read back by Ctrl+C from the display's clipboard. The test writes the
// gallery's desktop-dashboard, desktop-data-classes and desktop-new-class pictures of the main
// window in both styles.
#include "desktop/ui/tests/UIDashboardE2ESupport.h"

#include "desktop/ui/tests/UIClassDesignerTestSupport.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/packages/UI.PackageManager.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolButton>

namespace {

using namespace DesktopWalkTests;
using namespace DashboardTests;

// The dashboard is the root of a system without packages; each tool has a tile, those whose app
// this system lacks say so in their line, and a click on "Data classes" opens the data-class
// manager, whose New Class gives the designer a new class that takes typing. INVOICE with a
// number, a date and a text saved there is a class of the server with its table: a record added
// over HTTP reads back.
TEST_F(DashboardE2ETest, TheDashboardOpensTheDataClassManagerWhoseNewClassTheServerKeeps) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    // The first tile takes the keys: Tab goes on to the next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("Data classes")) != nullptr; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Button(QStringLiteral("Data classes")); },
                                5000));
    for (const char* tile : {"Data classes", "Users and groups", "Packages", "Locked records", "Signers",
                             "Converters", "IDE", "Server logs"})
        EXPECT_NE(Button(QString::fromLatin1(tile)), nullptr) << tile;
    // The tiles of the tools whose app this system lacks say so.
    QStringList missing;
    const QStringList installed = AppNames();
    for (const auto& [tile, app] :
         {std::pair{"Users and groups", "System.Internals.GranteeSearchApp"},
          std::pair{"Locked records", "System.Management.LockedRecords"}, std::pair{"Signers", "System.Management.Signers"},
          std::pair{"Converters", "System.Management.Converters"}})
        if (!installed.contains(QLatin1String(app))) missing << QLatin1String(tile);
    EXPECT_EQ(Labels().count(SNotInstalled), missing.size()) << Labels().join(u'|').toStdString();
    // A tile of a missing tool tells so when it is clicked, and opens nothing.
    if (!missing.isEmpty()) {
        QTest::mouseClick(Button(missing[0]), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(missing[0] + QStringLiteral(": ") + SNotInstalled); }, 5000))
            << Rows().join(u'|').toStdString();
    }
    EXPECT_EQ(PageCaption(), QStringLiteral("Dashboard"));
    // The dashboard has no close button: nothing to close it with.
    EXPECT_EQ(Command(QStringLiteral("Close App")), nullptr);
    SaveShot(QStringLiteral("dashboard"), true, fWindow);

    QTest::keyClick(Button(QStringLiteral("Data classes")), Qt::Key_Return);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Data classes"))) << Rows().join(u'|').toStdString();
    const QString manager = QStringLiteral("App.instances.find((a) => a.name === 'System.Management.DataClassManager')");
    // The built-in classes by category; the filter keeps those whose name or label holds its text.
    const auto listed = [&] {
        return Script(QStringLiteral("return [...%1.list.source].map((c) => c.getField('NAME').value).join(',')")
                          .arg(manager));
    };
    EXPECT_TRUE(listed().contains(QStringLiteral("SYS$GRANTEE"))) << listed().toStdString();
    auto* filter = qobject_cast<QLineEdit*>(Widget(manager + QStringLiteral(".filter")));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("users and"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == u"SYS$GRANTEE"; }, 5000)) << listed().toStdString();
    filter->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains(u"SYS$APP"); }, 5000)) << listed().toStdString();
    auto* designer = fWindow->findChild<TClassDesigner*>();
    ASSERT_NE(designer, nullptr);
    SaveShot(QStringLiteral("data-classes"), true, fWindow);

    QToolButton* create = Command(QStringLiteral("New Class"));
    ASSERT_NE(create, nullptr);
    create->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->DataClass() && designer->DataClass()->IsNew(); }, 10000))
        << Rows().join(u'|').toStdString();
    // The designer's own Edit on a new class leaves its boxes open.
    designer->ToolButton_Edit->trigger();
    for (QLineEdit* box : {designer->edClassName, designer->edJSName, designer->edLabel})
        EXPECT_FALSE(box->isReadOnly()) << box->objectName().toStdString();
    TypeClassNames(designer, QStringLiteral("INVOICE"), QStringLiteral("Invoice"), QStringLiteral("Invoices"));
    designer->AddField(QStringLiteral("NUM"), QStringLiteral("num"), QStringLiteral("Number"), {}, dtInteger, 0, 0,
                       false, {}, {}, {}, nullptr);
    designer->AddField(QStringLiteral("ISSUED"), QStringLiteral("issued"), QStringLiteral("Issued"), {}, dtDate, 0, 0,
                       false, {}, {}, {}, nullptr);
    designer->AddField(QStringLiteral("CUSTOMER"), QStringLiteral("customer"), QStringLiteral("Customer"), {},
                       dtVarString, 80, 0, false, {}, {}, {}, nullptr);
    SaveShot(QStringLiteral("new-class"), true, fWindow);
    // The manager and the dashboard run, and saving asks nobody to close them; the class goes
    // without editor and search apps of its own (Continue, the question's default, as in the real
    // program's walk); the storage prompt attaches the class to the system's storage, whose table
    // the schema update makes.
    const QStringList asked = ClassDesignerTests::AnswerEach(
        [&] { designer->ToolButton_Save->trigger(); },
        {QStringLiteral("Continue"), QStringLiteral("OK"), QStringLiteral("Save"), QStringLiteral("Yes")});
    EXPECT_TRUE(asked.filter(QStringLiteral("close all running")).isEmpty()) << asked.join(u'|').toStdString();
    ASSERT_FALSE(designer->DataClass()->IsNew()) << asked.join(u'|').toStdString() << " | "
                                                 << Rows().join(u'|').toStdString();

    // The save lists it at once, its row focused, the designer staying on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains(u"INVOICE"); }, 5000)) << listed().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Script(QStringLiteral("return %1.list.focused?.getField('NAME').value").arg(manager)) == u"INVOICE"; },
        5000));
    EXPECT_EQ(designer->DataClass()->GetName(), QStringLiteral("INVOICE"));
    EXPECT_EQ(designer->edLabel->text(), QStringLiteral("Invoices"));

    ExpectInvoiceKeepsARecord();
    // Each row names the storages its class is attached to: the built-in classes the system's one,
    // and so does the class saved and attached in this session.
    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
    TDataClass* country = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    const TRef<IStorages> storages = country->GetWorkingStorages();
    ASSERT_TRUE(storages && storages->Count() == 1);
    const auto storagesCell = [&](const char* AClass) {
        return Script(QStringLiteral("const list = %1.list;"
                                     "const row = [...list.source].find((c) => c.getField('NAME').value === '%2');"
                                     "return list.fields.find((f) => f.name === 'STORAGES').getValue(row)")
                          .arg(manager, QLatin1String(AClass)));
    };
    EXPECT_EQ(storagesCell("COUNTRY"), storages->Get(0)->GetName());
    EXPECT_EQ(storagesCell("INVOICE"), storages->Get(0)->GetName());
}

// The dashboard's package manager reads the folder it is given: a folder that is not there is
// refused with its name; the example folder, chosen in the folder dialog of the Packages tile,
// lists its classes and apps, and Install puts them on the server.
TEST_F(DashboardE2ETest, TheDashboardsPackageManagerInstallsTheExampleFolder) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    const QString dashboard = QStringLiteral("App.instances.find((a) => a.name === 'System.Dashboard')");
    EXPECT_EQ(Script(QStringLiteral("return %1.openPackages('/nowhere/at/all').folder").arg(dashboard)),
              QStringLiteral("failed: The package folder /nowhere/at/all does not exist."));
    // The page it had opened for that folder goes again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow->findChildren<TPackageManager*>().isEmpty(); }, 5000));
    EXPECT_EQ(PageCaption(), QStringLiteral("Dashboard"));
    // The Packages tile asks for the folder.
    OnModal([](QWidget* AModal) {
        auto* dialog = qobject_cast<QFileDialog*>(AModal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(SExample);
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Button(QStringLiteral("Packages")), Qt::LeftButton);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Package ") + SExample)) << PageCaption().toStdString() << " | "
                                                                      << Rows().join(u'|').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return %1.packages.folder").arg(dashboard)), SExample);
    const QPointer<TPackageManager> manager = fWindow->findChild<TPackageManager*>();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->Reading() && !manager->Changes().empty(); }, 60000));
    QStringList entries;
    for (const auto& entry : manager->Changes())
        entries << entry->Name;
    EXPECT_TRUE(entries.contains(QStringLiteral("FA_CONTACT")) && entries.contains(QStringLiteral("FirstApp.Board")))
        << entries.join(u',').toStdString();
    ASSERT_NE(manager->Action(QStringLiteral("ToolButton_OpenFolder")), nullptr);
    EXPECT_TRUE(manager->Action(QStringLiteral("ToolButton_OpenFolder"))->isVisible());

    const QStringList told = ClassDesignerTests::AnswerEach(
        [&] {
            manager->Action(QStringLiteral("ToolButton_Install"))->trigger();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->GetIsInstalling() && !manager->Reading(); }, 120000));
        },
        {QStringLiteral("Yes"), QStringLiteral("OK"), QStringLiteral("Continue"), QStringLiteral("Install")});
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back(), QStringLiteral("Installation completed."))
        << told.join(u'|').toStdString() << '\n' << manager->InstallErrors().join(u'|').toStdString();
    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
    EXPECT_NE(other->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT")), nullptr);
    EXPECT_TRUE(AppNames().contains(QStringLiteral("FirstApp.Board"))) << AppNames().join(u',').toStdString();
}

// The New package tile asks for a folder too and opens the package manager on it in create mode:
// an empty folder starts a package of its name, and the manager's Save writes it there.
TEST_F(DashboardE2ETest, TheNewPackageTileBuildsAPackageInTheChosenFolder) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = fHomes.path() + QStringLiteral("/made");
    ASSERT_TRUE(QDir().mkpath(folder));
    OnModal([&](QWidget* AModal) {
        auto* dialog = qobject_cast<QFileDialog*>(AModal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(folder);
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("New package")) != nullptr; }, 10000));
    QTest::mouseClick(Button(QStringLiteral("New package")), Qt::LeftButton);
    ASSERT_TRUE(WaitForPage(QStringLiteral("New package ") + folder)) << PageCaption().toStdString() << " | "
                                                                       << Rows().join(u'|').toStdString();
    const QPointer<TPackageManager> manager = fWindow->findChild<TPackageManager*>();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->Reading(); }, 60000));
    EXPECT_EQ(manager->GetMode(), PackageModes::Create);
    ASSERT_NE(manager->Package(), nullptr);
    EXPECT_EQ(manager->Package()->GetName(), QStringLiteral("made"));
    TDataClass* country = fWindow->yrClient()->Session()->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    manager->Package()->AddClass()->SetDataClass(country);
    QAction* save = manager->Action(QStringLiteral("ToolButton_Save"));
    ASSERT_TRUE(save && save->isVisible());
    ClassDesignerTests::AnswerEach([&] { save->trigger(); }, {QStringLiteral("Yes"), QStringLiteral("OK")});
    EXPECT_EQ(TPackage::ReadPackageInfo(folder).Name, QStringLiteral("made"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/classes/COUNTRY/class.xml")).isFile());
    // Plain JSON, and the manager says what it wrote.
    QFile written(folder + QStringLiteral("/package.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().startsWith("\xEF\xBB\xBF"));
    const auto told = manager->Messages();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back().first, QStringLiteral("info"));
    EXPECT_EQ(told.back().second,
              QStringLiteral("Saved the package made into %1: package.json, the classes COUNTRY and the apps none.").arg(folder));
}

// An app that hosts the designer and another app run; saving the designer's new class asks them to
// close. While the other app's close handler keeps it open, nothing is saved and the designer keeps
// its edits; once it lets go, "Close All Apps" closes both, the hosting app last, and the save goes
// on: the server keeps the class and neither app runs any more.
TEST_F(DashboardE2ETest, SavingFromAnotherAppClosesTheRunningAppsAndThenSaves) {
    SaveScriptApp(QStringLiteral("Desk.Other"), "export class Other extends App {\n"
                                          "  run() {\n"
                                          "    this.close((e) => { e.cancel = globalThis.keepOther === true; });\n"
                                          "    const page = new PageView(this);\n"
                                          "    page.caption = 'Other desk';\n"
                                          "    page.show();\n"
                                          "  }\n"
                                          "}\n");
    QPointer<TClassDesigner> designer;
    DesignerBesides(QStringLiteral("Desk.Other"), designer);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList& goOn = SCloseAndGoOn;
    const auto running = [&] { return RunningApps(); };
    const auto saved = [&] { return ServerHasClass(QStringLiteral("RECEIPT")); };
    Script(QStringLiteral("globalThis.keepOther = true; return ''"));
    QStringList asked = ClassDesignerTests::AnswerEach([&] { designer->ToolButton_Save->trigger(); }, goOn);
    EXPECT_FALSE(asked.filter(QStringLiteral("close all running")).isEmpty()) << asked.join(u'|').toStdString();
    QTest::qWait(200);
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->DataClass()->IsNew());
    EXPECT_EQ(designer->edClassName->text(), QStringLiteral("RECEIPT"));
    EXPECT_TRUE(running().contains(QStringLiteral("Desk.Other")) && running().contains(QStringLiteral("Desk.Classes")))
        << running().join(u',').toStdString();
    EXPECT_FALSE(saved());

    Script(QStringLiteral("globalThis.keepOther = false; return ''"));
    asked = ClassDesignerTests::AnswerEach([&] { designer->ToolButton_Save->trigger(); }, goOn);
    EXPECT_FALSE(asked.filter(QStringLiteral("close all running")).isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_TRUE(saved()) << asked.join(u'|').toStdString() << " | " << Rows().join(u'|').toStdString();
    // The hosting app's page, and the designer with it, go once the save is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return designer.isNull(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !running().contains(QStringLiteral("Desk.Other")) && !running().contains(QStringLiteral("Desk.Classes")); },
        10000))
        << running().join(u',').toStdString();
}

// The designer's "Close All Apps" closes an editor holding typed values only as the editor's own
// close does: it asks "Unsaved changes"; Cancel keeps the editor with its edit and nothing is
// saved, Discard lets the editor go and the class is saved.
TEST_F(DashboardE2ETest, CloseAllAppsAsksAboutAnEditorsUnsavedChanges) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    Script(QStringLiteral("const args = new AppArguments(); args.dataClass = 'COUNTRY';"
                          "App.where('NAME', WhereOperator.Equal, 'System.Internals.DataEditorApp').select()[0]"
                          ".newInstanceAsync(args).then((i) => { globalThis.editor = i; return i.run(); }); return ''"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return typeof editor?.form")) == u"object"; }, 30000))
        << Rows().join(u'|').toStdString();
    Script(QStringLiteral("editor.record.getField('CODE').value = 'QV'; return ''"));
    ASSERT_EQ(Script(QStringLiteral("return editor.modified")), QStringLiteral("true"));
    QPointer<TClassDesigner> designer;
    DesignerBesides(QStringLiteral("System.Internals.DataEditorApp"), designer);
    ASSERT_FALSE(HasFatalFailure());
    // The designer's questions by their buttons; the editor's by its title, answered with AEditor.
    const auto save = [&](const QString& AEditor) {
        QStringList asked;
        ClassDesignerTests::ForEachModal([&] { designer->ToolButton_Save->trigger(); }, [&](QDialog& ADialog) {
            if (auto* message = qobject_cast<TMessageDialog*>(&ADialog)) {
                asked << message->MessageLabel()->text();
                for (const QString& answer : SCloseAndGoOn)
                    for (QPushButton* button : message->Buttons())
                        if (button->isVisible() && button->text().remove(u'&') == answer) return button->click();
                return ADialog.reject();
            }
            asked << ADialog.windowTitle();
            for (QAbstractButton* button : ADialog.findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text().remove(u'&') == AEditor) return button->click();
            ADialog.reject();
        });
        return asked;
    };
    QStringList asked = save(QStringLiteral("Cancel"));
    EXPECT_TRUE(asked.contains(QStringLiteral("Unsaved changes"))) << asked.join(u'|').toStdString();
    QTest::qWait(200);
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(RunningApps().contains(QStringLiteral("System.Internals.DataEditorApp")))
        << RunningApps().join(u',').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return editor.modified + ' ' + editor.record.getField('CODE').value")),
              QStringLiteral("true QV"));
    EXPECT_FALSE(ServerHasClass(QStringLiteral("RECEIPT")));

    asked = save(QStringLiteral("Discard"));
    EXPECT_TRUE(asked.contains(QStringLiteral("Unsaved changes"))) << asked.join(u'|').toStdString();
    EXPECT_TRUE(ServerHasClass(QStringLiteral("RECEIPT"))) << asked.join(u'|').toStdString() << " | "
                                                            << Rows().join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RunningApps().contains(QStringLiteral("System.Internals.DataEditorApp")); },
                                10000))
        << RunningApps().join(u',').toStdString();
}

// A plain user, no developer and no administrator, sees on the dashboard a tile for each class
// whose records the user may read and none of the developers' or administrators' tools; a class
// whose records the user may not read has no tile. Without tools, the first class's tile takes the
// keys.
TEST_F(DashboardE2ETest, APlainUserSeesTheClassesTheyMayRead) {
    OpenAsPlainUser();
    ASSERT_FALSE(HasFatalFailure());
    const QString dashboard = QStringLiteral("App.instances.find((a) => a.name === 'System.Dashboard')");
    const auto tiles = [&] {
        return Script(QStringLiteral("return Object.keys(%1.classTiles).join(',')").arg(dashboard));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles().contains(u"COUNTRY"); }, 20000))
        << tiles().toStdString() << " | " << Rows().join(u'|').toStdString();
    const QStringList shown = tiles().split(u',');
    for (const char* cls : {"COUNTRY", "CURRENCY", "DEPART", "PARTNR"})
        EXPECT_TRUE(shown.contains(QLatin1String(cls))) << cls << " | " << tiles().toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("HOLIDAY"))) << tiles().toStdString();
    EXPECT_TRUE(shown.filter(QStringLiteral("SYS$")).isEmpty()) << tiles().toStdString();
    for (const char* tool : {"Data classes", "Users and groups", "Packages", "IDE", "Locked records"})
        EXPECT_EQ(Button(QString::fromLatin1(tool)), nullptr) << tool;
    EXPECT_FALSE(Labels().contains(QStringLiteral("Tools"))) << "no heading over no tools";
    // The first class's tile takes the keys.
    EXPECT_NE(Button(QStringLiteral("Countries")), nullptr) << Labels().join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return focused && focused->text().remove(u'&') == Script(QStringLiteral("return %1.classTiles[Object.keys(%1.classTiles)[0]].caption").arg(dashboard));
        },
        5000));
}

// The same plain user finds no app in the navigation but a "Records" node there with the classes
// the user may read, the unreadable one left out; Enter on a class opens its search, as its tile
// does.
TEST_F(DashboardE2ETest, APlainUserFindsTheClassesTheyMayReadInTheNavigation) {
    OpenAsPlainUser();
    ASSERT_FALSE(HasFatalFailure());
    auto* navigation = fWindow->findChild<TAppsView*>(QStringLiteral("NavigationView"));
    ASSERT_NE(navigation, nullptr);
    TAppsViewModel* model = navigation->Tree()->Model();
    const auto texts = [&](const QModelIndex& AParent) {
        QStringList found;
        for (int r = 0; r < model->rowCount(AParent); ++r) found << model->index(r, 0, AParent).data().toString();
        return found;
    };
    const auto recordsRow = [&] { return texts({}).indexOf(QStringLiteral("Records")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordsRow() >= 0; }, 20000)) << texts({}).join(u'|').toStdString();
    EXPECT_EQ(texts({}), QStringList{QStringLiteral("Records")}) << "a plain user runs no app of the navigation";
    const QModelIndex records = model->index(recordsRow(), 0);
    const QStringList classes = texts(records);
    for (const char* label : {"Countries", "Currencies"})
        EXPECT_TRUE(classes.contains(QLatin1String(label))) << label << " | " << classes.join(u'|').toStdString();
    EXPECT_TRUE(classes.filter(QStringLiteral("oliday")).isEmpty()) << classes.join(u'|').toStdString();
    EXPECT_TRUE(navigation->Tree()->isExpanded(records));
    // Enter on Countries: its search, as the tile opens it.
    const QModelIndex countries = model->index(classes.indexOf(QStringLiteral("Countries")), 0, records);
    ASSERT_TRUE(countries.isValid());
    navigation->Tree()->setCurrentIndex(countries);
    navigation->Tree()->setFocus();
    QTest::keyClick(navigation->Tree(), Qt::Key_Return);
    EXPECT_TRUE(WaitForPage(QStringLiteral("Countries"))) << PageCaption().toStdString() << " | "
                                                          << Rows().join(u'|').toStdString();
    EXPECT_TRUE(RunningApps().contains(QStringLiteral("System.Internals.DataSearchApp"))) << RunningApps().join(u',').toStdString();
}

// A class's tile opens the class's search: its own search app, else the system's default; Ctrl+F4
// closes it again.
TEST_F(DashboardE2ETest, AClassTileOpensTheClassesSearch) {
    OpenDashboard();
    ASSERT_FALSE(HasFatalFailure());
    QAbstractButton* countries = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (countries = Button(QStringLiteral("Countries"))) != nullptr; }, 20000))
        << Labels().join(u'|').toStdString();
    QTest::mouseClick(countries, Qt::LeftButton);
    EXPECT_TRUE(WaitForPage(QStringLiteral("Countries"))) << PageCaption().toStdString() << " | "
                                                          << Rows().join(u'|').toStdString();
    EXPECT_TRUE(RunningApps().contains(QStringLiteral("System.Internals.DataSearchApp")))
        << RunningApps().join(u',').toStdString();
    QTest::keyClick(fWindow, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(WaitForPage(QStringLiteral("Dashboard"))) << PageCaption().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RunningApps().contains(QStringLiteral("System.Internals.DataSearchApp")); }, 10000))
        << RunningApps().join(u',').toStdString();
}

// A developer's session on a fresh set-up reports no text of the system's own as untranslated: the
// set-up ships the en-US texts of the desktop's text tables, of the built-in apps and of the
// built-in classes, also as the dashboard, the data-class manager and a class's search open. A
// user's own app is still reported: its label, and the text its script asks its localization for.
TEST_F(DashboardE2ETest, ADevelopersFreshSessionReportsOnlyTheUntranslatedTextsOfTheUsersOwnApps) {
    SaveScriptApp(QStringLiteral("Desk.Lending"),
                  "export class Lending extends App {\n"
                  "  run() { serverStorage.setItem('desk.lending', new ObjectLocalization('LENDING').__('Overdue loans')); }\n"
                  "}\n");
    ASSERT_NE(OpenAs(true), nullptr);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Dashboard"))) << Rows().join(u'|').toStdString();
    const auto untranslated = [&] { return Rows().filter(QStringLiteral(" does not have translation.")); };
    const auto row = [](const char* AObject, const char* AText) {
        return QStringLiteral("%1 resource string '%2' does not have translation. Double-click to add localization. "
                              "Use Localization app to translate it.")
            .arg(QLatin1String(AObject), QLatin1String(AText));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(QStringLiteral("Data classes")) != nullptr; }, 10000));
    QTest::keyClick(Button(QStringLiteral("Data classes")), Qt::Key_Return);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Data classes"))) << Rows().join(u'|').toStdString();
    QTest::keyClick(fWindow, Qt::Key_F4, Qt::ControlModifier);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Dashboard")));
    QAbstractButton* countries = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (countries = Button(QStringLiteral("Countries"))) != nullptr; }, 20000));
    QTest::mouseClick(countries, Qt::LeftButton);
    ASSERT_TRUE(WaitForPage(QStringLiteral("Countries"))) << Rows().join(u'|').toStdString();
    EXPECT_EQ(untranslated(), QStringList{row("SYS$APP", "Desk.Lending")});

    Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, 'Desk.Lending').select()[0]"
                          ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return untranslated().size() == 2; }, 20000)) << Rows().join(u'|').toStdString();
    EXPECT_EQ(untranslated(), (QStringList{row("SYS$APP", "Desk.Lending"), row("LENDING", "Overdue loans")}));
    EXPECT_EQ(Script(QStringLiteral("return serverStorage.getItem('desk.lending')")), QStringLiteral("Overdue loans"));
}

// ----- the real program under Xvfb -----

// ./run.sh desktop on a fresh set-up, walked with the keys and the mouse as a user does: the
// program maps its main window on the dashboard, whose first tile has the focus; Enter opens the
// data-class manager and its Ctrl+N a new class in the designer. A click into each of its name
// boxes with the names typed, the category picked by its first letters, Ctrl+Tab to the Fields tab,
// Ctrl+Insert for each field (its name typed, its type picked likewise) and Ctrl+S with each question answered by its default button save
// INVOICE: the server keeps the class, and a record added over HTTP reads back. Ctrl+F4 closes
// the manager; a click on the dashboard's Packages tile asks for the folder, whose path typed
// there opens the package manager on the example, and Ctrl+I installs it: the server then holds
// the example's class and apps (the gallery's light pictures on the way).
TEST_F(DashboardDesktopE2ETest, TheRealProgramMakesAClassByKeysAndClicksAndInstallsTheExampleFromItsPackagesTile) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Dashboard"))).isEmpty(); }, 60000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1200"),
                      QStringLiteral("760")});
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    SaveScreenShot(desktop, window, QStringLiteral("dashboard"));

    Keys(desktop, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Data classes"))).isEmpty(); }, 30000))
        << Outputs();
    SaveScreenShot(desktop, window, QStringLiteral("data-classes"));

    TypeInvoiceClass(desktop, window);
    SaveScreenShot(desktop, window, QStringLiteral("new-class"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList asked = AnswerDialogs(desktop, window);
    const auto has = [&](const char* AClass) {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        return other->Session()->GetDataClasses()->ClassByName(QLatin1String(AClass)) != nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return has("INVOICE"); }, 20000)) << asked.join(u'|').toStdString() << '\n' << Outputs();
    ExpectInvoiceKeepsARecord();

    // Ctrl+F4 closes the manager: the dashboard again, whose Packages tile asks for the folder.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Dashboard"))).isEmpty(); }, 30000))
        << Outputs();
    const QStringList told = InstallExampleFromPackagesTile(desktop, window);
    const auto installed = [&] {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        return other->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT")) != nullptr &&
               AppNames().contains(QStringLiteral("FirstApp.Board"));
    };
    EXPECT_FALSE(told.isEmpty()) << XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(window)}).toStdString()
                                 << '\n' << Outputs();
    EXPECT_TRUE(WaitFor(installed, 60000)) << told.join(u'|').toStdString() << '\n' << Outputs();
}

// The real program on a fresh set-up, as root (a developer) by the launcher file: the dashboard and
// the data-class manager opened by keys write no line about an untranslated text of the system's
// own into the desktop's log, and the label of the user's own app is still reported there.
TEST_F(DashboardDesktopE2ETest, TheRealProgramLogsOnlyTheUntranslatedTextsOfTheUsersOwnApps) {
    SaveScriptApp(QStringLiteral("Desk.Lending"), "export class Lending extends App { run() {} }\n");
    pid_t desktop = 0;
    ASSERT_FALSE(StartOnDashboard(desktop).isEmpty()) << Outputs();
    ASSERT_FALSE(PageByKeys(desktop, {QStringLiteral("Return")}, QStringLiteral("Data classes")).isEmpty()) << Outputs();
    ASSERT_FALSE(PageByKeys(desktop, {QStringLiteral("ctrl+F4")}, QStringLiteral("Dashboard")).isEmpty()) << Outputs();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(ReadFile(DesktopLog())).split(u'\n'))
        if (line.contains(QStringLiteral(" does not have translation."))) lines << line;
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("SYS$APP resource string 'Desk.Lending' does not have translation.")))
        << lines[0].toStdString();
}

// The real program as a plain user: a click into the navigation, Home on its "Records" node and
// Down to the third class (Countries, Currencies, Departments), Enter: the departments' search.
TEST_F(DashboardDesktopE2ETest, ThePlainUserOpensAClassesSearchFromTheNavigation) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    pid_t desktop = 0;
    QByteArray window = StartAsPlainUser(desktop, QStringLiteral("00000000000000000000000000B1A1A3"), QStringLiteral("Plain-pw-7741"));
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2500);
    Shot(QStringLiteral("plain-navigation"));
    Click(desktop, window, 60, 400);
    Keys(desktop, {QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Departments"))).isEmpty(); }, 30000))
        << XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(WindowTitled(desktop, QStringLiteral("Quorvane")))}).toStdString()
        << '\n' << Outputs();
    Shot(QStringLiteral("plain-navigation-departments"));
}

// A new class of the names with one text field TITLE (its caption), saved by a designer in this
// process over the client, attached to no storage; AShape changes it before the save.
void SaveClassOfATitle(TYRClient* AClient, const QString& AName, const QString& AJSName, const QString& ALabel,
                       const std::function<void(TClassDesigner&)>& AShape) {
    const std::unique_ptr<TClassDesigner> designer = ClassDesignerTests::ShownDesigner();
    designer->SetClient(AClient);
    const TRef<TDataClass> made(static_cast<TDataClass*>(AClient->Session()->GetDataClasses()->Add()));
    ClassDesignerTests::FillNewClass(*designer, made.get(), AName, AJSName, ALabel);
    designer->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString, 50, 0,
                       true, {}, {}, {}, nullptr);
    designer->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    if (AShape) AShape(*designer);
    bool saved = false;
    const QStringList asked = ClassDesignerTests::AnswerEach(
        [&] { saved = designer->InternalSave(); },
        {QStringLiteral("Continue"), QStringLiteral("OK"), QStringLiteral("Save"), QStringLiteral("No")});
    ASSERT_TRUE(saved) << asked.join(u'|').toStdString();
}

// A class the server keeps attached to no working storage, loaded into the real program's class
// designer beside the data-class manager (Enter on the dashboard, a click on its row): a second later the designer asks to attach it, and the question's default,
// Yes, attaches it to the system's storage, which the server then holds.
TEST_F(DashboardDesktopE2ETest, TheDesignerAsksASecondAfterLoadingAClassWithoutAStorageAndAttachesIt) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveClassOfATitle(fRoot.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"), {});
    ASSERT_FALSE(HasFatalFailure());
    const auto workingStorages = [&] {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* parts = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("PARTS"));
        if (!parts) return -1;
        const TRef<IStorages> working = parts->GetWorkingStorages();
        return working ? int(working->Count()) : 0;
    };
    ASSERT_EQ(workingStorages(), 0);
    pid_t desktop = 0;
    QByteArray window = StartOnDataClasses(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2000);
    ASSERT_TRUE(Dialogs(desktop, window).isEmpty()) << "the built-in classes have their storage";
    Shot(QStringLiteral("designer-manager"));
    // A click on its row, the last of the list, below its category "Other".
    QElapsedTimer typed;
    typed.start();
    Click(desktop, window, 330, 518);
    QList<QByteArray> shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty(); }, 20000)) << Outputs();
    EXPECT_GE(typed.elapsed(), 900) << "asked a second after the class loads";
    Shot(QStringLiteral("designer-attach-question"));
    const QStringList asked = AnswerDialogs(desktop, window);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return workingStorages() > 0; }, 20000)) << asked.join(u'|').toStdString() << '\n' << Outputs();
}

// The class attached to the system's storage, its table made there and the storage active.
THttpAnswer AttachToSystemStorage(THttpClient& AHttp, const QString& AClass) {
    return AHttp.Post("/classstorage/attach", Form({{"CLS", AClass},
                                                    {"STORAGE", QStringLiteral("SYSTEM")},
                                                    {"CREATESCH", QStringLiteral("true")},
                                                    {"ACTV", QStringLiteral("true")}}));
}

// SaveClassOfATitle, and the class attached to the system's storage with its table.
void SaveAttachedClassOfATitle(TYRClient* AClient, THttpClient& AHttp, const QString& AName,
                               const QString& AJSName, const QString& ALabel,
                               const std::function<void(TClassDesigner&)>& AShape = {}) {
    SaveClassOfATitle(AClient, AName, AJSName, ALabel, AShape);
    if (testing::Test::HasFatalFailure()) return;
    const THttpAnswer attached = AttachToSystemStorage(AHttp, AName);
    ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
}

// The names of the class's own fields as the server keeps them ("-" without the class), and in
// AFlags its flags when one is given.
QStringList HeldFields(const e2e::TServerProcess& AServer, const QString& AName, int32_t* AFlags = nullptr) {
    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(AServer);
    TDataClass* held = other->Session()->GetDataClasses()->ClassByName(AName);
    if (!held) return {QStringLiteral("-")};
    if (AFlags) *AFlags = held->GetFlags();
    QStringList names;
    for (TClassField* field : *held->GetFields())
        names << field->GetName();
    return names;
}

// A class with files and its versioning fields, attached to the system's storage, opened in the
// real program's class designer from the data-class manager: a click on Has Files unticks it, Return
// answers "Remove versioning fields", the program lives on with only the title row in the field
// tree, and Ctrl+S saves the class, which the server then holds without the versioning fields.
TEST_F(DashboardDesktopE2ETest, UntickingHasFilesRemovesTheVersioningFieldsAndTheServerKeepsTheRest) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveAttachedClassOfATitle(
        fRoot.get(), *Http(RootCredentials()), QStringLiteral("PAPERS"), QStringLiteral("papers"),
        QStringLiteral("Papers"), [](TClassDesigner& ADesigner) {
            ClassDesignerTests::AnswerEach([&] { ADesigner.chkFlagHasFiles->setChecked(true); },
                                           {QStringLiteral("Add versioning fields")});
        });
    ASSERT_FALSE(HasFatalFailure());
    const auto held = [&](int32_t& AFlags) { return HeldFields(*Server, QStringLiteral("PAPERS"), &AFlags); };
    int32_t flags = 0;
    ASSERT_EQ(held(flags), (QStringList{"ID", "TITLE"} + TClassDesigner::VersioningFieldNames()));
    ASSERT_TRUE(flags & DataClassFlags::HasFiles);

    pid_t desktop = 0;
    const QByteArray window = StartOnTheMadeClass(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2500);
    ASSERT_TRUE(Dialogs(desktop, window).isEmpty()) << "a class with its storage is not asked about";
    Shot(QStringLiteral("hasfiles-loaded"));
    // The designer's Edit, then the Has Files box on its Class tab.
    Click(desktop, window, 795, 137);
    QTest::qWait(1500);
    Shot(QStringLiteral("hasfiles-editing"));
    Click(desktop, window, 786, 346);
    QList<QByteArray> shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty(); }, 20000)) << Outputs();
    Shot(QStringLiteral("hasfiles-question"));
    const QStringList removed = AnswerDialogs(desktop, window);
    ASSERT_EQ(kill(desktop, 0), 0) << "the desktop lives on\n" << Outputs();
    // The Fields tab's tree.
    Click(desktop, window, 833, 164);
    Shot(QStringLiteral("hasfiles-fields"));
    // Two rows drawn (ID and TITLE), and below them the tree's empty background where VER stood.
    const auto colours = [&](const QRect& AArea) {
        const QImage screen = ScreenOf(fScreen);
        QSet<QRgb> seen;
        for (int y = AArea.top(); y <= AArea.bottom(); ++y)
            for (int x = AArea.left(); x <= AArea.right(); ++x)
                seen.insert(screen.pixel(x, y));
        return seen.size();
    };
    EXPECT_GT(colours(QRect(775, 196, 200, 30)), 2) << "the rows of ID and TITLE";
    EXPECT_EQ(colours(QRect(775, 230, 200, 270)), 1) << "nothing below them";
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList saved = AnswerDialogs(desktop, window);
    EXPECT_TRUE(WaitFor([&] { return held(flags) == QStringList{"ID", "TITLE"}; }, 20000))
        << held(flags).join(u'|').toStdString() << " | " << removed.join(u'|').toStdString() << " | "
        << saved.join(u'|').toStdString() << '\n' << Outputs();
    EXPECT_FALSE(flags & DataClassFlags::HasFiles);
}

// A class with its title, attached to the system's storage, opened in the real program's class
// designer from the data-class manager: on its Fields tab Ctrl+Insert adds a field, SELECT typed as
// its name, and Ctrl+S asks whether to save although the verification failed, naming the reserved
// word (the box's Ctrl+C copies its text); Escape declines, the server keeps the class as it was and
// the designer still shows the new field.
TEST_F(DashboardDesktopE2ETest, AFieldNamedAfterAReservedWordIsNamedByTheSavesVerificationAndNothingIsSaved) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveAttachedClassOfATitle(fRoot.get(), *Http(RootCredentials()), QStringLiteral("BOOKS"),
                              QStringLiteral("books"), QStringLiteral("Books"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(HeldFields(*Server, QStringLiteral("BOOKS")), (QStringList{"ID", "TITLE"}));

    pid_t desktop = 0;
    const QByteArray window = StartOnTheMadeClass(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2500);
    ASSERT_TRUE(Dialogs(desktop, window).isEmpty()) << "a class with its storage is not asked about";
    // The Fields tab; Ctrl+Insert edits the class and adds a field whose name row takes the typing.
    Click(desktop, window, 833, 164);
    Keys(desktop, {QStringLiteral("ctrl+Insert")});
    Type(desktop, QStringLiteral("SELECT"));
    Keys(desktop, {QStringLiteral("Return")});
    Shot(QStringLiteral("reserved-typed"));
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("ctrl+s")});
    // Each question as it comes, read by its Ctrl+C: the verification's is declined, any other
    // takes its default.
    QString verification;
    QStringList asked;
    QElapsedTimer waited;
    waited.start();
    while (verification.isEmpty() && waited.elapsed() < 30000) {
        const QList<QByteArray> dialogs = Dialogs(desktop, window);
        if (dialogs.isEmpty()) {
            QTest::qWait(250);
            continue;
        }
        const QString text = DialogText(desktop, dialogs.back());
        asked << text;
        if (text.startsWith(QStringLiteral("Class verification failed!"))) {
            verification = text;
            Shot(QStringLiteral("reserved-verification"));
            Keys(desktop, {QStringLiteral("Escape")});
        } else {
            Keys(desktop, {QStringLiteral("Return")});
        }
        QTest::qWait(700);
    }
    ASSERT_FALSE(verification.isEmpty()) << asked.join(u'|').toStdString() << '\n' << Outputs();
    EXPECT_TRUE(verification.contains(QStringLiteral("Field SELECT: name this is reserved SQL keyword!")))
        << verification.toStdString();
    const QStringList after = AnswerDialogs(desktop, window, 3000);
    EXPECT_TRUE(after.isEmpty()) << "nothing follows the declined save: " << after.join(u'|').toStdString();
    ASSERT_EQ(kill(desktop, 0), 0) << "the desktop lives on\n" << Outputs();
    EXPECT_EQ(HeldFields(*Server, QStringLiteral("BOOKS")), (QStringList{"ID", "TITLE"}));
    // The new field's row, the third, keeps its name.
    Shot(QStringLiteral("reserved-declined"));
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Click(desktop, window, 800, 234);
    EXPECT_EQ(CopiedText(desktop), QStringLiteral("SELECT"));
}

// A class with its title whose table in the system's storage has a further column ORDER_DATE (a
// date the class does not know), opened in the real program's class designer from the data-class
// manager: Edit, the Fields tab, and Build from schema from the tool bar's overflow menu, answered
// Yes; the field tree shows the column's field at once below the others (its cells read by Ctrl+C:
// the name, the JavaScript name made of it, the type), and Ctrl+S saves it (the verification's
// question about its empty label answered by its default, Save): the server holds the field.
TEST_F(DashboardDesktopE2ETest, BuildFromSchemaShowsTheTablesFurtherColumnInTheTreeAndSaveKeepsIt) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveAttachedClassOfATitle(fRoot.get(), *Http(RootCredentials()), QStringLiteral("ORDERS"),
                              QStringLiteral("orders"), QStringLiteral("Orders"));
    ASSERT_FALSE(HasFatalFailure());
    const THttpAnswer altered =
        Http(RootCredentials())
            ->Post("/record/query/runsql",
                   Form({{"sql", QStringLiteral("alter table ORDERS add ORDER_DATE date")}}));
    ASSERT_EQ(altered.Status, 200) << altered.Body.toStdString();
    ASSERT_EQ(HeldFields(*Server, QStringLiteral("ORDERS")), (QStringList{"ID", "TITLE"}));

    pid_t desktop = 0;
    const QByteArray window = StartOnTheMadeClass(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(2500);
    Shot(QStringLiteral("build-loaded"));
    ASSERT_TRUE(Dialogs(desktop, window).isEmpty()) << "a class with its storage is not asked about";
    // Edit and the Fields tab, then the overflow menu at the tool bar's end, its Build.
    Click(desktop, window, 795, 137);
    QTest::qWait(1000);
    Click(desktop, window, 833, 164);
    Click(desktop, window, 1188, 137);
    Shot(QStringLiteral("build-overflow"));
    Click(desktop, window, 1121, 183);
    QList<QByteArray> shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty(); }, 10000)) << Outputs();
    EXPECT_EQ(DialogText(desktop, shown.back()),
              QStringLiteral("Build data class definition from storage Schema?"));
    Keys(desktop, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return Dialogs(desktop, window).isEmpty(); }, 10000)) << Outputs();
    // A third row below ID and TITLE, each of its cells read by a click and Ctrl+C.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Shot(QStringLiteral("build-fields"));
    const auto cell = [&](int AX) {
        Click(desktop, window, AX, 234);
        return CopiedText(desktop);
    };
    EXPECT_EQ(cell(800), QStringLiteral("ORDER_DATE"));
    EXPECT_EQ(cell(843), QStringLiteral("oRDER_DATE"));
    EXPECT_EQ(cell(930), QStringLiteral("Date"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList saved = AnswerDialogs(desktop, window);
    EXPECT_TRUE(WaitFor(
        [&] {
            return HeldFields(*Server, QStringLiteral("ORDERS")) == QStringList{"ID", "TITLE", "ORDER_DATE"};
        },
        20000))
        << HeldFields(*Server, QStringLiteral("ORDERS")).join(u'|').toStdString() << " | "
        << saved.join(u'|').toStdString() << '\n'
        << Outputs();
    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
    TDataClass* orders = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("ORDERS"));
    ASSERT_NE(orders, nullptr);
    TClassField* date = orders->GetFields()->ByName(QStringLiteral("ORDER_DATE"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->DataType(), dtDate);
    EXPECT_EQ(date->GetJavaScriptName(), QStringLiteral("oRDER_DATE"));
}

// A class the server keeps attached to no storage, opened in the real program's class designer
// from the data-class manager: the question to attach it, a second later, is closed by Escape, and
// the Storages tab, the last, shows its two empty grids, each with its one short line in the
// middle, "no storages" and "no warnings/errors"; the class stays without a storage.
TEST_F(DashboardDesktopE2ETest, TheStoragesTabOfADetachedClassSaysItsGridsAreEmpty) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveClassOfATitle(fRoot.get(), QStringLiteral("PLACES"), QStringLiteral("places"),
                      QStringLiteral("Places"), {});
    ASSERT_FALSE(HasFatalFailure());
    pid_t desktop = 0;
    const QByteArray window = StartOnTheMadeClass(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QList<QByteArray> shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = Dialogs(desktop, window)).isEmpty(); }, 20000)) << Outputs();
    EXPECT_TRUE(DialogText(desktop, shown.back())
                    .startsWith(QStringLiteral("If you have finished designing your data class")));
    Keys(desktop, {QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return Dialogs(desktop, window).isEmpty(); }, 10000)) << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    // The Class tab, and Ctrl+Shift+Tab from there to the last, Storages.
    Click(desktop, window, 791, 164);
    Keys(desktop, {QStringLiteral("ctrl+shift+Tab")});
    QTest::qWait(1000);
    Shot(QStringLiteral("storages-none"));
    // Inside each grid below its header (the storages above, the warnings and errors below): the
    // extent of what differs from its background is one line of the text's width in the middle.
    const QImage screen = ScreenOf(fScreen);
    const struct {
        QRect Inside;
        const char* Text;
    } grids[] = {{QRect(786, 210, 396, 158), "no storages"},
                 {QRect(786, 416, 396, 242), "no warnings/errors"}};
    for (const auto& grid : grids) {
        const QRgb background = screen.pixel(grid.Inside.bottomLeft());
        QRect inked;
        for (int y = grid.Inside.top(); y <= grid.Inside.bottom(); ++y)
            for (int x = grid.Inside.left(); x <= grid.Inside.right(); ++x)
                if (screen.pixel(x, y) != background) inked |= QRect(x, y, 1, 1);
        const int wide = QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1String(grid.Text));
        EXPECT_NEAR(inked.width(), wide, wide / 3.0) << grid.Text;
        EXPECT_LT(inked.height(), 25) << grid.Text;
        EXPECT_NEAR(inked.center().x(), grid.Inside.center().x(), 6) << grid.Text;
        EXPECT_NEAR(inked.center().y(), grid.Inside.center().y(), 12) << grid.Text;
    }
    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
    TDataClass* places = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("PLACES"));
    ASSERT_NE(places, nullptr);
    const TRef<IStorages> working = places->GetWorkingStorages();
    EXPECT_TRUE(!working || working->Count() == 0) << "closing the question attaches nothing";
}

// A class with a saved layout of its TITLE, attached to the system's storage, opened in the real
// program's class designer from the data-class manager: the splitter dragged for the designer's
// room, Edit, the Layout tab, its Designer page; a click on the TITLE element shows its rows in the
// property grid, where the keys go to "margins", expand it with +, and type 7 into its "left"; Ctrl+S
// saves the class, whose layout the server then holds with that margin (the layout itself was not
// touched otherwise).
TEST_F(DashboardDesktopE2ETest, AMarginTypedIntoTheLayoutDesignersGridIsSavedWithTheClass) {
    ShotsInto("QUORVANE_WALK_SHOTS");
    SaveClassOfATitle(fRoot.get(), QStringLiteral("PLATES"), QStringLiteral("plates"),
                      QStringLiteral("Plates"), [](TClassDesigner& ADesigner) {
                          ADesigner.DataClass()->SetAttributesLayoutCode(
                              QStringLiteral("[ new Attribute( { name: plates.title } ) ]"));
                      });
    ASSERT_FALSE(HasFatalFailure());
    const THttpAnswer attached = AttachToSystemStorage(*Http(RootCredentials()), QStringLiteral("PLATES"));
    ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    const auto layout = [&] {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* plates = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("PLATES"));
        return plates ? plates->GetAttributesLayoutCode() : QStringLiteral("-");
    };

    pid_t desktop = 0;
    QByteArray window = StartOnTheMadeClass(desktop);
    QTest::qWait(2500);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    ASSERT_TRUE(Dialogs(desktop, window).isEmpty()) << "a class with its storage is not asked about";
    // The splitter between the list and the designer dragged to the left, for the designer's room.
    const auto mouse = [&](int AX, const char* AButton) {
        QStringList steps{QStringLiteral("mousemove"), QStringLiteral("--window"),
                          QString::fromLatin1(window), QString::number(AX), QStringLiteral("400")};
        if (AButton) steps << QLatin1String(AButton) << QStringLiteral("1");
        XDoTool(desktop, steps);
        QTest::qWait(200);
    };
    mouse(768, "mousedown");
    mouse(500, nullptr);
    mouse(215, "mouseup");
    QTest::qWait(600);
    // Edit, then the Layout tab; the layout is still the saved one.
    Click(desktop, window, 242, 137);
    QTest::qWait(1500);
    Click(desktop, window, 476, 164);
    QTest::qWait(1500);
    AnswerDialogs(desktop, window, 1500);
    ASSERT_EQ(layout(), QStringLiteral("[ new Attribute( { name: plates.title } ) ]"));
    // Its Designer page shows the saved layout, whose TITLE element a click chooses.
    Click(desktop, window, 289, 185);
    QTest::qWait(1000);
    AnswerDialogs(desktop, window, 1500);
    Click(desktop, window, 235, 209);
    QTest::qWait(1000);
    Shot(QStringLiteral("grid-chosen"));
    // Into the grid on its label row, whose editor the click opens and Escape closes; End to its
    // last row, font, Up to margins, + expands it, Down to its left, whose editor opens there;
    // Ctrl+A, 7 typed and Return write it.
    Click(desktop, window, 794, 513);
    Keys(desktop,
         {QStringLiteral("Escape"), QStringLiteral("End"), QStringLiteral("Up"), QStringLiteral("plus")});
    QTest::qWait(500);
    Shot(QStringLiteral("grid-expanded"));
    Keys(desktop, {QStringLiteral("Down"), QStringLiteral("ctrl+a")});
    Type(desktop, QStringLiteral("7"));
    Keys(desktop, {QStringLiteral("Return")});
    QTest::qWait(800);
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList saved = AnswerDialogs(desktop, window);
    Shot(QStringLiteral("grid-saved"));
    EXPECT_TRUE(WaitFor([&] { return layout().contains(QStringLiteral("margins: { left: 7")); }, 20000))
        << layout().toStdString() << " | " << saved.join(u'|').toStdString() << '\n'
        << Outputs();
}

} // namespace
