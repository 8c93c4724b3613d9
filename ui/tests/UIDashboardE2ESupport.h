// The fixtures of the system apps' walks on a fresh set-up with no package, against the real
// server program: the dashboard is the navigation's root (DashboardE2ETest, a main window of this
// process), and the real program under Xvfb is driven by xdotool's keys and clicks with its screen
// read back from the X server's frame buffer (DashboardDesktopE2ETest).
#pragma once

#include "ui/tests/UIDesktopWalkE2ESupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>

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

// The screen of an X server started with "-fbdir": its XWD file (Xvfb_screen0) read as a picture of
// 32 bits per pixel; a null picture for another format.
inline QImage ScreenOf(const QString& AFolder) {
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
    // The real program started on a fresh set-up, its main window on the dashboard at 1200 by 760
    // with the input focus; the window's id (empty when it did not come), the desktop in ADesktop.
    QByteArray StartOnDashboard(pid_t& ADesktop) {
        StartDesktop({});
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
    // Keys pressed one after the other, each given time to take effect.
    void Keys(pid_t ADesktop, const QStringList& AKeys) const {
        for (const QString& key : AKeys) {
            XDoTool(ADesktop, {QStringLiteral("key"), key});
            QTest::qWait(150);
        }
    }
    void Type(pid_t ADesktop, const QString& AText) const {
        XDoTool(ADesktop, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), AText});
        QTest::qWait(300);
    }
    void Click(pid_t ADesktop, const QByteArray& AWindow, int AX, int AY) const {
        XDoTool(ADesktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(AWindow),
                           QString::number(AX), QString::number(AY), QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
    }
    // The visible windows of the display other than AMain that have a title: the dialogs.
    QList<QByteArray> Dialogs(pid_t ADesktop, const QByteArray& AMain) const {
        QList<QByteArray> found;
        for (const QByteArray& id :
             XDoTool(ADesktop, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")})
                 .split('\n'))
            if (!id.isEmpty() && id != AMain) found << id;
        return found;
    }
    // Each dialog that shows is answered with Return, its default button, as it comes, until none
    // has come for a few seconds; their titles.
    QStringList AnswerDialogs(pid_t ADesktop, const QByteArray& AMain, int AQuietMs = 4000) const {
        QStringList titles;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < AQuietMs) {
            const QList<QByteArray> dialogs = Dialogs(ADesktop, AMain);
            if (dialogs.isEmpty()) {
                QTest::qWait(250);
                continue;
            }
            const QString id = QString::fromLatin1(dialogs.back());
            titles << QString::fromUtf8(XDoTool(ADesktop, {QStringLiteral("getwindowname"), id}));
            XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
            Keys(ADesktop, {QStringLiteral("Return")});
            QTest::qWait(700);
            quiet.restart();
        }
        return titles;
    }
    QString fScreen;
};

} // namespace DashboardTests
