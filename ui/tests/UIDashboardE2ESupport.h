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

class DashboardDesktopE2ETest : public TXvfbDesktop<DashboardE2ETest> {
protected:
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
};

} // namespace DashboardTests
