// The fixtures of the system apps' walks on a fresh set-up with no package, against the real
// server program: the dashboard is the navigation's root (DashboardE2ETest, a main window of this
// process), and the real program under Xvfb is driven by xdotool's keys and clicks with its screen
// read back from the X server's frame buffer (DashboardDesktopE2ETest).
#pragma once

#include "desktop/ui/tests/UIDesktopWalkE2ESupport.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <array>
#include <functional>
#include <initializer_list>

namespace DashboardTests {

using namespace DesktopWalkTests;

inline const QString SNotInstalled = QStringLiteral("This tool is not installed on this system.");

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
    // The script app AName with the module source ASource, saved on the server.
    void SaveScriptApp(const QString& AName, const QByteArray& ASource) {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(AName);
        app->SetLabel(AName);
        app->SetKind(QStringLiteral("A"));
        const QString source = fHomes.path() + u'/' + AName + QStringLiteral("/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, ASource);
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
    // The names of the window's running app instances.
    QStringList RunningApps() const {
        QStringList names;
        for (const TRef<IApplication>& app : fWindow->yrClient()->ApplicationInstances())
            names << app->GetName();
        return names;
    }
    bool ServerHasClass(const QString& AName) const {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        return other->Session()->GetDataClasses()->ClassByName(AName) != nullptr;
    }
    // On the dashboard, the app AOther runs (started when it is not running yet), and then the app
    // Desk.Classes, whose page hosts a class designer on a new class: RECEIPT typed in with the
    // whole field TOTAL, not yet saved. The designer in ADesigner.
    void DesignerBesides(const QString& AOther, QPointer<TClassDesigner>& ADesigner) {
        SaveScriptApp(QStringLiteral("Desk.Classes"), "import { sysClass } from 'class:sysClass';\n"
                                                      "export class Classes extends App {\n"
                                                      "  run() {\n"
                                                      "    const page = new PageView(this);\n"
                                                      "    page.caption = 'Class desk';\n"
                                                      "    const designer = new DataClassView(page);\n"
                                                      "    designer.align = Align.Client;\n"
                                                      "    designer.source = new sysClass();\n"
                                                      "    page.show();\n"
                                                      "  }\n"
                                                      "}\n");
        if (!fWindow) OpenDashboard();
        ASSERT_FALSE(HasFatalFailure());
        for (const QString& app : {AOther, QStringLiteral("Desk.Classes")}) {
            if (RunningApps().contains(app)) continue;
            Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, '%1').select()[0]"
                                  ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''")
                       .arg(app));
            ASSERT_TRUE(QTest::qWaitFor([&] { return RunningApps().contains(app); }, 30000))
                << app.toStdString() << " | " << Rows().join(u'|').toStdString();
        }
        ADesigner = fWindow->findChild<TClassDesigner*>();
        ASSERT_NE(ADesigner, nullptr);
        TClassDesigner* designer = ADesigner.data();
        ASSERT_TRUE(QTest::qWaitFor([&] { return designer->DataClass() && designer->DataClass()->IsNew(); }, 10000));
        designer->ToolButton_Edit->trigger();
        TypeClassNames(designer, QStringLiteral("RECEIPT"), QStringLiteral("Receipt"), QStringLiteral("Receipts"));
        designer->AddField(QStringLiteral("TOTAL"), QStringLiteral("total"), QStringLiteral("Total"), {}, dtInteger, 0, 0,
                           false, {}, {}, {}, nullptr);
    }
    // The designer's boxes typed into as a user does: the internal name, the script name (in place of
    // the one the designer offers), the label; the category Finance.
    static void TypeClassNames(TClassDesigner* ADesigner, const QString& AName, const QString& AJSName,
                               const QString& ALabel) {
        QTest::keyClicks(ADesigner->edClassName, AName);
        ADesigner->edJSName->clear();
        QTest::keyClicks(ADesigner->edJSName, AJSName);
        QTest::keyClicks(ADesigner->edLabel, ALabel);
        ADesigner->cbCategory->setCurrentIndex(ADesigner->cbCategory->findText(QStringLiteral("Finance")));
    }
    // The answers that let the designer's save of a new class go through, closing the running apps.
    static inline const QStringList SCloseAndGoOn{
        QStringLiteral("Close All Apps"), QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"),
        QStringLiteral("Save"), QStringLiteral("Continue"), QStringLiteral("Yes")};
    QString PageCaption() const {
        TUIView* page = fWindow && fWindow->MainViewHost() ? fWindow->MainViewHost()->ActivePageView() : nullptr;
        return page ? page->GetCaption() : QString();
    }
    bool WaitForPage(const QString& ACaption) {
        return QTest::qWaitFor([&] { return PageCaption() == ACaption; }, 30000);
    }
    // A plain user, "plain", no developer and no administrator, whom the holidays are no more given
    // to read, logged in to a window of this process that shows the dashboard.
    void OpenAsPlainUser() {
        const QString password = QStringLiteral("Plain-pw-5521");
        const auto http = Http(RootCredentials());
        const THttpAnswer added = AddUserOverHttp(*http, QStringLiteral("00000000000000000000000000B1A1A1"),
                                                  QStringLiteral("plain"), QStringLiteral("Plain"), password);
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        const THttpAnswer denied = http->Post(
            "/right/revoke", Form({{"CLASS", QStringLiteral("HOLIDAY")}, {"ID", QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")},
                                   {"GRANTEE", QStringLiteral("0000000000000000000000000000000E")}, {"ACL", QString()}}));
        ASSERT_EQ(denied.Status, 200) << denied.Body.toStdString();
        ASSERT_TRUE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("plain"),
                          QStringLiteral("-password"), password}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow && fWindow->isVisible(); }, 20000));
        fWindow->resize(1400, 860);
        ASSERT_TRUE(WaitForPage(QStringLiteral("Dashboard"))) << PageCaption().toStdString() << " | "
                                                              << Rows().join(u'|').toStdString();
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
    // INVOICE is a class of the server, labelled "Invoices", with the number, date and text fields:
    // a record added over HTTP reads back with their values.
    void ExpectInvoiceKeepsARecord() {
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
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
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

// ----- the real program under Xvfb -----

class DashboardDesktopE2ETest : public TXvfbDesktop<DashboardE2ETest> {
protected:
    // The real program started on a fresh set-up (with the arguments; without them as root by the
    // launcher file), its main window on the dashboard at 1200 by 760 with the input focus; the
    // window's id (empty when it did not come), the desktop in ADesktop.
    QByteArray StartOnDashboard(pid_t& ADesktop, const QStringList& AArguments = {}) {
        StartDesktop(AArguments, false, AArguments.isEmpty());
        ADesktop = WaitForWindow();
        if (ADesktop == 0) return {};
        QByteArray window;
        if (!WaitFor([&] { return !(window = WindowOn(ADesktop, QStringLiteral("Dashboard"))).isEmpty(); }, 60000))
            return {};
        XDoTool(ADesktop, {QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1200"),
                           QStringLiteral("760")});
        XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
        return window;
    }
    // The keys pressed, then the main window on the page of the caption; empty when it did not come.
    QByteArray PageByKeys(pid_t ADesktop, const QStringList& AKeys, const QString& ACaption) {
        Keys(ADesktop, AKeys);
        QByteArray window;
        WaitFor([&] { return !(window = WindowOn(ADesktop, ACaption)).isEmpty(); }, 30000);
        return window;
    }
    // StartOnDashboard as root, and Enter on the first tile: the data-class manager's window (empty
    // when it did not come).
    QByteArray StartOnDataClasses(pid_t& ADesktop) {
        QByteArray window = StartOnDashboard(ADesktop);
        if (window.isEmpty()) return {};
        Keys(ADesktop, {QStringLiteral("Return")});
        WaitFor([&] { return !(window = WindowOn(ADesktop, QStringLiteral("Data classes"))).isEmpty(); }, 30000);
        return window;
    }
    // StartOnDataClasses, and a click on the row of the class the test made, the last of the list
    // below its category "Other": the designer beside the list loads it. The window's id (empty
    // when the manager did not come).
    QByteArray StartOnTheMadeClass(pid_t& ADesktop) {
        QByteArray window = StartOnDataClasses(ADesktop);
        if (window.isEmpty()) return {};
        QTest::qWait(2000);
        Click(ADesktop, window, 330, 518);
        return window;
    }
    // StartOnDashboard as a new plain user "plain" (no developer, no administrator) of the id and
    // password; empty when the user or the window did not come.
    QByteArray StartAsPlainUser(pid_t& ADesktop, const QString& AID, const QString& APassword) {
        const THttpAnswer added =
            AddUserOverHttp(*Http(RootCredentials()), AID, QStringLiteral("plain"), QStringLiteral("Plain"), APassword);
        EXPECT_EQ(added.Status, 200) << added.Body.toStdString();
        if (added.Status != 200) return {};
        return StartOnDashboard(ADesktop, {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("plain"),
                                           QStringLiteral("-password"), APassword});
    }
    // Ctrl+C in the window with the input focus, and the text that the clipboard of the program's
    // display then holds, as a paste into another program reads it (empty when none came). A
    // loaded machine's program can take the key late: while the clipboard is empty or still holds
    // what the last copy gave, it is read again a few times.
    QString CopiedText(pid_t ADesktop) {
        Keys(ADesktop, {QStringLiteral("ctrl+c")});
        TToolOptions options = OnDisplayOf(ADesktop);
        options.Environment.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        options.TimeoutMs = 20000;
        QString text;
        for (int attempt = 0; attempt < 4 && (attempt == 0 || text.isEmpty() || text == fLastCopied);
             ++attempt) {
            if (attempt > 0) QTest::qWait(400);
            text = QString::fromUtf8(
                RunTool(QStringLiteral(QUORVANE_CLIPBOARD_FILES), {QStringLiteral("-text")}, options).Output);
        }
        fLastCopied = text;
        return text;
    }
    // The text of the dialog, as its Ctrl+C copies it.
    QString DialogText(pid_t ADesktop, const QByteArray& ADialog) {
        XDoTool(ADesktop,
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(ADialog)});
        return CopiedText(ADesktop);
    }
    // A field typed into the designer: its name, the letters that pick its type (none for a text,
    // as a new field is), and whether it is the class's caption field.
    struct TTypedField {
        const char* Name;
        const char* Type;
        bool Caption = false;
    };
    // On the data-class manager: Ctrl+N opens the designer on a new class, typed in with its
    // internal name, script name and label (ANames), category Finance and the fields, not yet
    // saved. AOnClassTab runs first on the new class's Class tab.
    void TypeNewClass(pid_t ADesktop, const QByteArray& AWindow, const std::array<const char*, 3>& ANames,
                      std::initializer_list<TTypedField> AFields, const std::function<void()>& AOnClassTab = {}) {
        // The class designer's Class tab on the new class: a click into its name box, the names typed.
        // The boxes stand where a window without the messages panel has them (a fresh session
        // reports nothing there); the panel's rows would press them closer together.
        Keys(ADesktop, {QStringLiteral("ctrl+n")});
        QTest::qWait(1500);
        if (AOnClassTab) AOnClassTab();
        // Each box takes a click and its text; the category list picks the entry its letters begin.
        for (const auto& [at, text] : {std::pair{229, ANames[0]}, std::pair{249, ANames[1]}, std::pair{268, ANames[2]}}) {
            Click(ADesktop, AWindow, 1060, at);
            Keys(ADesktop, {QStringLiteral("ctrl+a")});
            Type(ADesktop, QString::fromLatin1(text));
        }
        Click(ADesktop, AWindow, 1060, 287);
        Type(ADesktop, QStringLiteral("Finance"));
        Keys(ADesktop, {QStringLiteral("Return")});
        // Ctrl+Tab to the Fields tab; Ctrl+Insert adds a field with its name row focused, Return
        // posts the name typed.
        Keys(ADesktop, {QStringLiteral("ctrl+Tab")});
        for (const TTypedField& field : AFields) {
            Keys(ADesktop, {QStringLiteral("ctrl+Insert")});
            Type(ADesktop, QString::fromLatin1(field.Name));
            Keys(ADesktop, {QStringLiteral("Return")});
            // The caption row, the fourth below the full name, is a check that Space ticks.
            if (field.Caption) {
                Keys(ADesktop, {QStringLiteral("Home")});
                for (int row = 0; row < 4; ++row)
                    Keys(ADesktop, {QStringLiteral("Down")});
                Keys(ADesktop, {QStringLiteral("space")});
            }
            if (*field.Type == 0) continue;
            // A row's editor opens as the row is reached, and a list takes Down as its next entry: Down
            // from the first row (the full name) reaches the kind, Tab leaves it as it was for the
            // type, where the letters typed pick the entry and Return takes it.
            Keys(ADesktop, {QStringLiteral("Home")});
            for (int row = 0; row < 5; ++row)
                Keys(ADesktop, {QStringLiteral("Down")});
            Keys(ADesktop, {QStringLiteral("Tab")});
            Type(ADesktop, QString::fromLatin1(field.Type));
            Keys(ADesktop, {QStringLiteral("Return")});
        }
    }
    // The class INVOICE (labelled "Invoices") with the fields NUM (whole), ISSUED (date) and
    // CUSTOMER (text), typed as TypeNewClass does.
    void TypeInvoiceClass(pid_t ADesktop, const QByteArray& AWindow, const std::function<void()>& AOnClassTab = {}) {
        TypeNewClass(ADesktop, AWindow, {"INVOICE", "Invoice", "Invoices"},
                     {TTypedField{"NUM", "Whole"}, TTypedField{"ISSUED", "Date"}, TTypedField{"CUSTOMER", ""}}, AOnClassTab);
    }
    // On the dashboard: a click on the Packages tile asks for the folder, the example's path typed
    // there opens the package manager on it, and Ctrl+I installs it; the titles of the questions
    // answered on the way, the last telling how the installation ended.
    QStringList InstallExampleFromPackagesTile(pid_t ADesktop, const QByteArray& AWindow) {
        QList<QByteArray> chooser;
        for (const int y : {259, 275, 287, 299, 307}) {
            Click(ADesktop, AWindow, 962, y);
            if (WaitFor([&] { return !(chooser = Dialogs(ADesktop, AWindow)).isEmpty(); }, 4000)) break;
        }
        EXPECT_FALSE(chooser.isEmpty()) << Outputs();
        if (chooser.isEmpty()) return {};
        // The example folder's path typed into the chooser's name box, Return takes it: the package
        // manager's page on it.
        XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(chooser.back())});
        Type(ADesktop, SExample);
        Keys(ADesktop, {QStringLiteral("Return")});
        // A Return that only closed the name box's completion list is given again.
        if (!WaitFor([&] { return Dialogs(ADesktop, AWindow).isEmpty(); }, 3000)) Keys(ADesktop, {QStringLiteral("Return")});
        EXPECT_TRUE(WaitFor([&] { return Dialogs(ADesktop, AWindow).isEmpty(); }, 10000)) << Outputs();
        // A click into its tree, once the folder is read, and Ctrl+I installs; each question is
        // answered by its default button, the last telling that the installation completed.
        QTest::qWait(5000);
        QStringList told;
        for (int attempt = 0; attempt < 3 && told.isEmpty(); ++attempt) {
            XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(AWindow)});
            Click(ADesktop, AWindow, 300, 250);
            Keys(ADesktop, {QStringLiteral("ctrl+i")});
            told = AnswerDialogs(ADesktop, AWindow, 8000);
        }
        return told;
    }
    // What CopiedText read last.
    QString fLastCopied;
};

} // namespace DashboardTests
