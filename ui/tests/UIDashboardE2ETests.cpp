// The system's own apps on a fresh set-up with no package, against the real server program: the
// desktop starts on the dashboard, whose tiles open the data-class manager and the package manager.
// The manager's New Class opens the designer on a new class whose boxes take typing; the class
// INVOICE saved there lists on the server with its table, which keeps a record added over HTTP.
// The package manager opens the example folder from the dashboard and installs it. The real
// program under Xvfb maps its main window on the dashboard and Enter on the first tile opens the
// data-class manager, Ctrl+N a new class in its designer (xdotool's keys). The test writes the
// gallery's desktop-dashboard, desktop-data-classes and desktop-new-class pictures of the main
// window in both styles.
#include "ui/tests/UIDesktopWalkE2ESupport.h"

#include "ui/tests/UIClassDesignerTestSupport.h"
#include "ui/designer/UI.ClassDesigner.h"
#include "ui/packages/UI.PackageManager.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

using namespace DesktopWalkTests;

const QString SNotInstalled = QStringLiteral("This tool is not installed on this system.");

// A system as the set-up leaves it: the fixture's start app goes, the apps it held are without a
// parent again.
class DashboardE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        TApplication* start = nullptr;
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (apps->Get(i)->GetName() == u"Desk.Start") start = apps->Get(i);
        ASSERT_NE(start, nullptr);
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (const TRef<IApplication> parent = apps->Get(i)->GetParentApp(); parent && parent->GetName() == u"Desk.Start") {
                apps->Get(i)->SetParentApp(nullptr);
                apps->Get(i)->Save();
            }
        start->Delete();
        ASSERT_FALSE(AppNames().contains(QStringLiteral("Desk.Start")));
    }
    void TearDown() override {
        ViewHostE2ETest::TearDown();
        UITests::UseGalleryStyle(false);
    }
    QStringList AppNames() const {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        QStringList names;
        for (int32_t i = 0; i < apps->Count(); ++i)
            names << apps->Get(i)->GetName();
        return names;
    }
    QString PageCaption() const {
        TUIView* page = fWindow && fWindow->MainViewHost() ? fWindow->MainViewHost()->ActivePageView() : nullptr;
        return page ? page->GetCaption() : QString();
    }
    bool WaitForPage(const QString& ACaption) {
        return QTest::qWaitFor([&] { return PageCaption() == ACaption; }, 30000);
    }
    QAbstractButton* Button(const QString& AText) const {
        for (QAbstractButton* button : fWindow->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text().remove(u'&') == AText) return button;
        return nullptr;
    }
    QToolButton* Command(const QString& AText) const {
        for (QToolButton* button : fWindow->ToolbarButtons())
            if (button->text().remove(u'&') == AText) return button;
        return nullptr;
    }
    QStringList Labels() const {
        QStringList texts;
        for (const QLabel* label : fWindow->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    }
    // The main window at the gallery's size on the dashboard, in the dark style (the real program
    // under Xvfb gives the light pictures).
    void OpenDashboard() {
        UITests::UseGalleryStyle(true);
        ASSERT_NE(OpenAs(false), nullptr);
        fWindow->showNormal();
        fWindow->resize(1400, 860);
        ASSERT_TRUE(WaitForPage(QStringLiteral("Dashboard"))) << PageCaption().toStdString() << " | "
                                                              << Rows().join(u'|').toStdString();
    }
};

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
    EXPECT_EQ(Labels().count(SNotInstalled), 4) << Labels().join(u'|').toStdString();
    // A tile of a missing tool tells so when it is clicked, and opens nothing.
    QTest::mouseClick(Button(QStringLiteral("Signers")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("Signers: ") + SNotInstalled); }, 5000))
        << Rows().join(u'|').toStdString();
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
    QTest::keyClicks(designer->edClassName, QStringLiteral("INVOICE"));
    designer->edJSName->clear();
    QTest::keyClicks(designer->edJSName, QStringLiteral("Invoice"));
    QTest::keyClicks(designer->edLabel, QStringLiteral("Invoices"));
    designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("Finance")));
    designer->AddField(QStringLiteral("NUM"), QStringLiteral("num"), QStringLiteral("Number"), {}, dtInteger, 0, 0,
                       false, {}, {}, {}, nullptr);
    designer->AddField(QStringLiteral("ISSUED"), QStringLiteral("issued"), QStringLiteral("Issued"), {}, dtDate, 0, 0,
                       false, {}, {}, {}, nullptr);
    designer->AddField(QStringLiteral("CUSTOMER"), QStringLiteral("customer"), QStringLiteral("Customer"), {},
                       dtVarString, 80, 0, false, {}, {}, {}, nullptr);
    SaveShot(QStringLiteral("new-class"), true, fWindow);
    // The manager and the dashboard run, and saving asks nobody to close them; the storage prompt
    // attaches the class to the system's storage, whose table the schema update makes.
    const QStringList asked = ClassDesignerTests::AnswerEach(
        [&] { designer->ToolButton_Save->trigger(); },
        {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"), QStringLiteral("Save"),
         QStringLiteral("Continue"), QStringLiteral("Yes")});
    EXPECT_TRUE(asked.filter(QStringLiteral("close all running")).isEmpty()) << asked.join(u'|').toStdString();
    ASSERT_FALSE(designer->DataClass()->IsNew()) << asked.join(u'|').toStdString() << " | "
                                                 << Rows().join(u'|').toStdString();

    // Refresh lists it.
    Command(QStringLiteral("Refresh"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains(u"INVOICE"); }, 5000)) << listed().toStdString();

    std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
    TDataClass* invoice = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("INVOICE"));
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(invoice->GetLabel(), QStringLiteral("Invoices"));
    const auto http = Http(RootCredentials());
    const THttpAnswer added = http->Post(
        "/record/add", Form({{"CLS", QStringLiteral("INVOICE")},
                             {"ID", QStringLiteral("INV1")},
                             {"fields", QStringLiteral(R"([{"name":"NUM","value":1001},)"
                                                       R"({"name":"ISSUED","value":"2026-12-30"},)"
                                                       R"({"name":"CUSTOMER","value":"Nora"}])")}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString() << '\n' << asked.join(u'|').toStdString();
    const THttpAnswer read = http->Post("/record/read", Form({{"CLS", QStringLiteral("INVOICE")}}));
    ASSERT_EQ(read.Status, 200) << read.Body.toStdString();
    QJsonObject row;
    for (const auto& value : Records(read))
        if (value.toObject().value(QStringLiteral("ID")).toString().trimmed() == u"INV1") row = value.toObject();
    EXPECT_EQ(row.value(QStringLiteral("CUSTOMER")).toString(), QStringLiteral("Nora")) << read.Body.toStdString();
    EXPECT_EQ(row.value(QStringLiteral("NUM")).toInt(), 1001) << read.Body.toStdString();
    EXPECT_TRUE(row.value(QStringLiteral("ISSUED")).toString().startsWith(QStringLiteral("2026-12-30")))
        << read.Body.toStdString();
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

// ----- the real program under Xvfb -----

// The screen of an X server started with "-fbdir": its XWD file (Xvfb_screen0) read as a picture of
// 32 bits per pixel; a null picture for another format.
QImage ScreenOf(const QString& AFolder) {
    const QByteArray file = ReadFile(AFolder + QStringLiteral("/Xvfb_screen0"));
    const auto card = [&](int AIndex) {
        const auto* at = reinterpret_cast<const uchar*>(file.constData()) + qsizetype(AIndex) * 4;
        return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
    };
    if (file.size() < 100) return {};
    const uint32_t header = card(0), width = card(4), height = card(5), order = card(7), bits = card(11),
                   line = card(12), colours = card(19);
    const qsizetype start = qsizetype(header) + qsizetype(colours) * 12;
    if (bits != 32 || order != 0 || file.size() < start + qsizetype(line) * height) return {};
    return QImage(reinterpret_cast<const uchar*>(file.constData()) + start, int(width), int(height), int(line),
                  QImage::Format_RGB32)
        .copy();
}

class DashboardDesktopE2ETest : public DashboardE2ETest {
protected:
    void SetUp() override {
        DashboardE2ETest::SetUp();
        fScreen = fDesk + QStringLiteral("/screen");
        QDir().mkpath(fScreen);
        fXvfbServer = QStringLiteral("-screen 0 1280x1024x24 -fbdir ") + fScreen;
    }
    // xdotool on the desktop's display; its output, empty when it fails.
    QByteArray XDoTool(pid_t ADesktop, const QStringList& AArguments) const {
        TToolOptions options;
        options.Environment = {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
                               {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
        const TToolResult done = RunTool(QStringLiteral("xdotool"), AArguments, options);
        return done.Succeeded() ? done.Output.trimmed() : QByteArray();
    }
    // The visible main window whose title is "Quorvane - " and the page's caption; empty when none.
    QByteArray WindowOn(pid_t ADesktop, const QString& ACaption) const {
        return XDoTool(ADesktop, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^Quorvane - %1$").arg(ACaption)})
            .split('\n')
            .value(0);
    }
    // The main window's part of the screen, as the gallery's picture.
    void SaveScreenShot(pid_t ADesktop, const QByteArray& AWindow, const QString& AName) {
        QTest::qWait(500);
        const QByteArray geometry =
            XDoTool(ADesktop, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(AWindow)});
        QMap<QByteArray, int> values;
        for (const QByteArray& line : geometry.split('\n'))
            if (const qsizetype at = line.indexOf('='); at > 0) values.insert(line.left(at), line.mid(at + 1).toInt());
        const QImage screen = ScreenOf(fScreen);
        ASSERT_FALSE(screen.isNull()) << "no screen in " << fScreen.toStdString();
        const QRect window(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
        ASSERT_TRUE(window.isValid()) << geometry.toStdString();
        const QString file = QStringLiteral(QUORVANE_SOURCE_DIR "/docs/screenshots/desktop-%1-light.png").arg(AName);
        EXPECT_TRUE(screen.copy(window.intersected(screen.rect())).save(file)) << file.toStdString();
    }
    QString fScreen;
};

// ./run.sh desktop on a fresh set-up: the program maps its main window on the dashboard, whose
// first tile has the focus; Enter opens the data-class manager and its Ctrl+N a new class in the
// designer, whose name box takes a click and the name typed (the gallery's light pictures).
TEST_F(DashboardDesktopE2ETest, TheRealProgramStartsOnTheDashboardAndItsKeysOpenTheDesigner) {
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

    XDoTool(desktop, {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Data classes"))).isEmpty(); }, 30000))
        << Outputs();
    SaveScreenShot(desktop, window, QStringLiteral("data-classes"));

    // The class designer's Class tab on the new class: a click into its name box, and the name typed.
    XDoTool(desktop, {QStringLiteral("key"), QStringLiteral("ctrl+n")});
    QTest::qWait(1500);
    XDoTool(desktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                      QStringLiteral("1018"), QStringLiteral("214"), QStringLiteral("click"), QStringLiteral("1")});
    XDoTool(desktop, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("INVOICE")});
    SaveScreenShot(desktop, window, QStringLiteral("new-class"));
    EXPECT_FALSE(WindowOn(desktop, QStringLiteral("Data classes")).isEmpty()) << Outputs();
}

} // namespace
