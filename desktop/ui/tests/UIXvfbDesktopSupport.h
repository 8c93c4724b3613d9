// The real desktop program under xvfb-run, driven as a user drives it: xdotool's keys, typing and
// clicks on the program's display, its windows found by title, the dialogs answered with their
// default button, and the main window's part of the X server's screen saved as a gallery picture
// ("desktop-<name>-light.png", or of another style).
#pragma once

#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/ui/tests/GalleryFolder.h"
#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace CalvenorE2E {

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

// The label and the rows a field shows in.
inline QString ShownAs(const char* ALabel) {
    return QStringLiteral("<label>%1</label><visibility>[result,attribute]</visibility>").arg(QLatin1String(ALabel));
}

// A class below SYS$DATA on the test's server, attached to the system's storage with its table.
inline void MakeClass(THttpClient& AHttp, const QString& AId, const char* AName, const char* ALabel, const char* AJSName,
               const QString& AFields) {
    TParameters attributes;
    for (const auto& [name, value] : {std::pair("NAME", AName), std::pair("BASE", "SYS$DATA"), std::pair("LABEL", ALabel),
                                      std::pair("JSNAME", AJSName), std::pair("DESCRIPTION", "")})
        attributes.Add(QLatin1String(name), TVariant(QLatin1String(value)));
    attributes.Add(QStringLiteral("FLAGS"), TVariant(0));
    const THttpAnswer added = AHttp.Post(
        "/dataclass/add", Form({{"ID", AId},
                                {"fields", attributes.ToString()},
                                {"definition", e2e::ClassDefinition(QLatin1String(AName), AFields)}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    const THttpAnswer attached =
        AHttp.Post("/classstorage/attach", Form({{"CLS", QLatin1String(AName)},
                                                 {"STORAGE", QStringLiteral("SYSTEM")},
                                                 {"CREATESCH", QStringLiteral("true")},
                                                 {"ACTV", QStringLiteral("true")}}));
    ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
}

// A fixture of the desktop walks with the program's X server writing its screen into a folder.
template <class Base> class TXvfbDesktop : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        fScreen = this->fDesk + QStringLiteral("/screen");
        QDir().mkpath(fScreen);
        this->fXvfbServer = QStringLiteral("-screen 0 1280x1024x24 -fbdir ") + fScreen;
    }
    // The system named as `./run.sh desktop` names it, so the window shows the menus a user sees.
    void Prepare(e2e::TServerProcess& AServer) override {
        AServer.SetSystemName(QStringLiteral("Quorvane"));
        Base::Prepare(AServer);
    }
    // An app of kind "A" of the one module "index.mjs", saved below the start app (or the app
    // AParent names), the root of the navigation, where the desktop finds it.
    void SaveAppBelowStart(const QString& AName, const QString& ALabel, const QByteArray& AModule,
                           const QString& AParent = QStringLiteral("Desk.Start")) {
        const TRef<TApplications> apps(new TApplications(this->fRoot->Session()));
        apps->Open();
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(AName);
        app->SetLabel(ALabel);
        app->SetKind(QStringLiteral("A"));
        app->SetParentApp(apps->GetByName(AParent));
        const QString source = this->fHomes.path() + u'/' + AName + QStringLiteral("/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, AModule);
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
    // The pictures of Shot go into the folder that the environment variable names, when it is set.
    void ShotsInto(const char* AVariable) {
        fShots = QString::fromLocal8Bit(qgetenv(AVariable));
        if (!fShots.isEmpty()) QDir().mkpath(fShots);
    }
    // The screen as a picture of the name in the folder of ShotsInto; nothing without one.
    void Shot(const QString& AName) const {
        if (fShots.isEmpty()) return;
        QTest::qWait(400);
        ScreenOf(fScreen).save(fShots + u'/' + AName + QStringLiteral(".png"));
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
                                  QStringLiteral("^Quorvane - %1$").arg(QRegularExpression::escape(ACaption))})
            .split('\n')
            .value(0);
    }
    // The visible window whose title begins with the text; empty when none.
    QByteArray WindowTitled(pid_t ADesktop, const QString& AStart) const {
        return XDoTool(ADesktop, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^") + QRegularExpression::escape(AStart)})
            .split('\n')
            .value(0);
    }
    // The invoices the server holds (the walks' class INVOICE): "number|date|customer" of each,
    // sorted.
    QStringList Invoices() const {
        const THttpAnswer read = this->Http(this->RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("INVOICE")}}));
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        QStringList rows;
        for (const auto& value : Records(read)) {
            const QJsonObject row = value.toObject();
            rows << QStringLiteral("%1|%2|%3")
                        .arg(row.value(QStringLiteral("NUM")).toInt())
                        .arg(row.value(QStringLiteral("ISSUED")).toString().left(10),
                             row.value(QStringLiteral("CUSTOMER")).toString());
        }
        rows.sort();
        return rows;
    }
    // The main window's part of the screen, as the gallery's picture in the style named.
    void SaveScreenShot(pid_t ADesktop, const QByteArray& AWindow, const QString& AName,
                        const QString& AStyle = QStringLiteral("light")) {
        // The gallery shows the default set-up; a walk on a MariaDB system database, which may run
        // beside that one, leaves its pictures alone.
        if (qgetenv("QUORVANE_E2E_MARIADB") == "1") return;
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
        SaveGalleryPicture(screen.copy(window.intersected(screen.rect())), QStringLiteral("desktop-") + AName,
                           AStyle == QLatin1String("dark"));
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
    // The window at the screen's top left, 1200 by 800, with the input focus (there is no window
    // manager to give it).
    void Arrange(pid_t ADesktop, const QByteArray& AWindow) const {
        const QString window = QString::fromLatin1(AWindow);
        XDoTool(ADesktop, {QStringLiteral("windowsize"), window, QStringLiteral("1200"), QStringLiteral("800")});
        XDoTool(ADesktop, {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")});
        XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }
    // A click of the button (1 left, 3 right) at the point of the window.
    void Click(pid_t ADesktop, const QByteArray& AWindow, int AX, int AY, int AButton = 1) const {
        XDoTool(ADesktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(AWindow),
                           QString::number(AX), QString::number(AY), QStringLiteral("click"), QString::number(AButton)});
        QTest::qWait(500);
    }
    // A user's steps, taken again (three times at most) while what they should do has not come
    // within AMilliseconds: a loaded machine's window can take keys before it can act on them.
    template <class Steps, class Done> bool StepsUntil(Steps ASteps, Done ADone, int AMilliseconds) const {
        for (int attempt = 0; attempt < 3 && !ADone(); ++attempt) {
            ASteps();
            WaitFor(ADone, AMilliseconds);
        }
        return ADone();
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
    QString fShots;
};

} // namespace CalvenorE2E
