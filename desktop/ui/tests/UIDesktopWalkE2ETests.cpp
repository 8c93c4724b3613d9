// The desktop as a user meets it, against the real server program: the launcher token file that
// ./run.sh desktop writes logs the real program in under Xvfb; the example package is installed by
// the repository's install script, and a main window of this process (offscreen, the fixed font)
// shows its apps in the navigation and runs its board: the contacts in a records view (sorted,
// grouped, filtered), the focused contact in a record form whose save a second session reads, the
// ten largest amounts as a chart exported as PNG and the contacts grouped by city as a report
// printed to PDF; a letter's files view with its versions and the image viewer; a condition of the
// query editor that the records view applies; the class designer adds a field whose column a
// second session reads, the package manager shows what a changed copy of the example folder
// changes on the server and installs the example onto a second server program, the IDE stops the
// example's command-line app at a breakpoint, and the control panel reads the running server's
// state. The walk writes the gallery's desktop-*.png in both styles and measures the contrast of
// the dark style's texts on its grabs; a records view of 10,000 contacts gives the resident memory
// and the time to its first paint. The board opened in the real program under Xvfb shows its first
// contact in the record form without a click.
#include "desktop/ui/tests/UIDesktopWalkE2ESupport.h"

#include "desktop/controlpanel/tests/ControlPanelTestSupport.h"
#include "desktop/plugins/charts/view/tests/ChartTestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Host.h"
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"
#include "desktop/ui/tests/UIIDEDebuggerTestSupport.h"
#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/packages/UI.PackageManager.h"
#include "desktop/ui/records/UI.QueryEditor.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.FileViewers.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"

#include "Client/session/Session.LoginTokens.h"
#include "Client/session/Session.Socket.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Filtering.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestHome.h"

#include <QAbstractButton>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

#include <iostream>
#include <map>
#include <thread>

namespace {

using namespace DesktopWalkTests;

// ----- the launcher token file under Xvfb -----

using DesktopLauncherE2ETest = CalvenorE2ETest;

// The file ./run.sh desktop writes: the password from standard input logs in to have the server
// issue a token, and only the token goes into it, with the launching process (here this test),
// readable by its owner only; the real program logs in with it. Another user who decodes a copy
// with the built-in key finds no password; revoked, the token logs nobody in.
TEST_F(DesktopLauncherE2ETest, TheLauncherFileLogsTheProgramInWithNoPasswordInSight) {
    const QString file = fDesk + QStringLiteral("/launcher.token");
    TToolOptions options;
    options.Input = Server->RootPassword.toUtf8() + '\n';
    options.MergeErrors = true;
    const TToolResult written = RunTool(QStringLiteral(QUORVANE_LAUNCHERTOKEN_PROGRAM),
                                        {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                                         QStringLiteral("-launcher"), QString::number(getpid()), file},
                                        options);
    ASSERT_TRUE(written.Succeeded()) << written.Output.toStdString();
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser),
              QFile::Permissions());
    EXPECT_FALSE(ReadFile(file).contains(Server->RootPassword.toUtf8())) << "the file is scrambled";
    const QString token = ReadLauncherTokenData(file, QStringLiteral("Password"), QString());
    QString tokenUser;
    EXPECT_TRUE(IsIssuedLoginToken(token, &tokenUser)) << token.toStdString();
    EXPECT_EQ(tokenUser, QStringLiteral("root"));

    // A copy that another user decodes with the built-in key, as the desktop does: the token, and
    // no password.
    // Beside the test's home, which only its owner may enter.
    QTemporaryDir shared(QStringLiteral("/tmp/quorvane-copy-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    const QString copy = shared.filePath(QStringLiteral("copy.token"));
    ASSERT_TRUE(QFile::copy(file, copy));
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                             QFile::ExeOther);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadOther);
    const TInstallationSecrets& secrets = InstallationSecrets();
    // The Base64 text in lines, joined; then the scrambling undone with the built-in key.
    const QString decode = QStringLiteral("tr -d '\\r\\n' < '%1' | openssl enc -d -aes-256-cbc -a -A -K %2 -iv %3")
                               .arg(copy, QString::fromLatin1(secrets.ScramblingKey.left(32).toHex()),
                                    QString::fromLatin1(secrets.ScramblingIV.left(16).toHex()));
    const TToolResult decoded = RunTool(QStringLiteral("setpriv"),
                                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                         QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                                         decode},
                                        TToolOptions());
    ASSERT_TRUE(decoded.Succeeded()) << decoded.Errors.toStdString();
    EXPECT_TRUE(decoded.Output.contains("Password=" + token.toUtf8())) << decoded.Output.toStdString();
    EXPECT_FALSE(decoded.Output.contains(Server->RootPassword.toUtf8()));

    // A launcher that does not run, no password or a missing switch write nothing.
    const QString other = fDesk + QStringLiteral("/other.token");
    const QStringList refused[] = {
        {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"), QStringLiteral("-launcher"),
         QStringLiteral("999999999"), other},
        {QStringLiteral("-host"), Host(), QStringLiteral("-launcher"), QString::number(getpid()), other},
    };
    for (const QStringList& arguments : refused)
        EXPECT_EQ(RunTool(QStringLiteral(QUORVANE_LAUNCHERTOKEN_PROGRAM), arguments, options).ExitCode, 1)
            << arguments.join(u' ').toStdString();
    options.Input = "\n";
    EXPECT_EQ(RunTool(QStringLiteral(QUORVANE_LAUNCHERTOKEN_PROGRAM),
                      {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                       QStringLiteral("-launcher"), QString::number(getpid()), other},
                      options)
                  .ExitCode,
              1);
    EXPECT_FALSE(QFile::exists(other));

    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    EXPECT_TRUE(WaitFor([&] { return Mapped(desktop); }, 20000)) << Outputs();
    EXPECT_FALSE(ProcFile(desktop, "cmdline").contains(Server->RootPassword.toUtf8()));
    EXPECT_FALSE(ProcFile(desktop, "environ").contains(Server->RootPassword.toUtf8()));

    // A file left behind is worth nothing once its token is revoked (or has ended).
    TYRClient probe([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    EXPECT_TRUE(probe.Login(Host(), QStringLiteral("root"), token, QStringLiteral("quor.vane.cv"), false));
    EXPECT_TRUE(RevokeLoginToken(probe.Session()->Server(), token));
    TYRClient late([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    EXPECT_FALSE(late.Login(Host(), QStringLiteral("root"), token, QStringLiteral("quor.vane.cv"), false));
}

// ----- the walk in a main window of this process -----

// The WCAG contrast ratio of two colours.
double Contrast(const QColor& A, const QColor& B) {
    const auto luminance = [](const QColor& AColor) {
        const auto channel = [](double AValue) {
            AValue /= 255.0;
            return AValue <= 0.03928 ? AValue / 12.92 : std::pow((AValue + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(AColor.red()) + 0.7152 * channel(AColor.green()) + 0.0722 * channel(AColor.blue());
    };
    const double a = luminance(A), b = luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The contrast of the text in an area of a grab: the commonest colour is the background, the
// colour of at least two pixels that stands out most from it is the text's (glyph cores carry
// the full text colour). An area of one colour gives 1.
double TextContrast(const QImage& AGrab, const QRect& AArea) {
    std::map<QRgb, int> counts;
    const QRect area = AArea.intersected(AGrab.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[AGrab.pixel(x, y) | 0xFF000000u];
    if (counts.empty()) return 1;
    QRgb background = counts.begin()->first;
    for (const auto& [colour, count] : counts)
        if (count > counts[background]) background = colour;
    double best = 1;
    for (const auto& [colour, count] : counts)
        if (count >= 2) best = std::max(best, Contrast(QColor(colour), QColor(background)));
    return best;
}


TEST_F(DesktopWalkE2ETest, TheNavigationShowsTheExampleAndItsBoardOpensOnAPage) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    const QMap<QString, TUINavigationNode*> nodes = NavigationNodes();
    EXPECT_TRUE(nodes.contains(QStringLiteral("Contacts"))) << nodes.keys().join(u',').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return firstAppBoard.page.caption")), QStringLiteral("Contacts board"));
    EXPECT_TRUE(fRecords->isVisible());
    EXPECT_TRUE(fForm->isVisible());
    EXPECT_TRUE(Rows().filter(QStringLiteral("rror")).isEmpty()) << Rows().join(u'\n').toStdString();
    // The form's own picture shows its rows: its viewport is not one colour.
    const QImage form = fForm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside(fForm->viewport()->mapTo(fForm, QPoint(0, 0)), fForm->viewport()->size());
    const QRgb background = form.pixel(inside.bottomRight() - QPoint(2, 2));
    int drawn = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            drawn += form.pixel(x, y) != background;
    EXPECT_GT(drawn, 100) << "the record form's picture shows its rows";
    // Its rows hold the contact the board focused when it opened: the first by person.
    const std::pair<const char*, const char*> shown[] = {{"PERSON", "Anna"}, {"CITY", "Graz"}, {"AMOUNT", "42"}};
    for (const auto& [field, value] : shown) {
        TAttributesMask_BaseView* view = fForm->Root()->Find(QString::fromLatin1(field));
        TAttributesMask_FieldView* row = view ? view->AsFieldView() : nullptr;
        ASSERT_NE(row, nullptr) << field;
        EXPECT_EQ(row->ValueText(), QString::fromLatin1(value)) << field;
    }
    EXPECT_EQ(Script(QStringLiteral("return firstAppBoard.records.focused.person")), QStringLiteral("Anna"));
    // A script reads the focused row's value through the form's focused attribute, and the next
    // contact's once the records view moves on.
    const QString focused = QStringLiteral("const f = firstAppBoard.form.focused; return f.name + '/' + f.value");
    EXPECT_EQ(Script(focused), QStringLiteral("PERSON/Anna"));
    fRecords->GotoNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(focused) == u"PERSON/Bert"; }, 5000)) << Script(focused).toStdString();
    fRecords->GotoFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(focused) == u"PERSON/Anna"; }, 5000)) << Script(focused).toStdString();
    SaveShots(false);
}

TEST_F(DesktopWalkE2ETest, TheContactsSortGroupAndFilterInTheRecordsView) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    ASSERT_EQ(Model()->VisibleRecords().size(), size_t(SContacts));
    // The board sorts by person.
    EXPECT_EQ(Shown(QStringLiteral("PERSON")).mid(0, 3),
              (QStringList{QStringLiteral("Anna"), QStringLiteral("Bert"), QStringLiteral("Cleo")}));

    TRef<TSortingItem> last = MakeRef<TSortingItem>();
    last->SetField(QStringLiteral("PERSON"));
    last->SetSort(QStringLiteral("DESC"));
    fRecords->SetSorting(UIScript::VariantOf(last.get()));
    EXPECT_EQ(Shown(QStringLiteral("PERSON")).mid(0, 3),
              (QStringList{QStringLiteral("Lena"), QStringLiteral("Kurt"), QStringLiteral("Jan")}));

    fRecords->SetGrouping(TVariant("CITY"));
    ASSERT_EQ(Model()->rowCount(), 3) << "Graz, Linz and Wels";
    EXPECT_TRUE(Model()->index(0, 0).data().toString().endsWith(u"Graz")) << Model()->index(0, 0).data().toString().toStdString();
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 4);
    fRecords->SetGrouping(TVariant());

    TRef<TFiltering> atLeast = MakeRef<TFiltering>();
    atLeast->SetField(QStringLiteral("AMOUNT"));
    atLeast->SetOperator(coGreaterThan);
    atLeast->SetValue(30);
    fRecords->SetFilter(UIScript::VariantOf(atLeast.get()));
    EXPECT_EQ(Shown(QStringLiteral("PERSON")),
              (QStringList{QStringLiteral("Jan"), QStringLiteral("Hans"), QStringLiteral("Dora"), QStringLiteral("Anna")}));
    fRecords->SetFilter(TVariant());
    EXPECT_EQ(Model()->VisibleRecords().size(), size_t(SContacts));
}

TEST_F(DesktopWalkE2ETest, TheRecordFormSavesAContactThatASecondSessionReads) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    fRecords->GotoNext();
    fRecords->GotoFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fForm->Record() != nullptr; }, 5000)) << "the form follows the focused contact";
    const QString id = V2Str(fForm->Record()->GetID()).trimmed();
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow));
    fForm->setFocus();
    ASSERT_NE(fForm->Root()->Find(QStringLiteral("CITY")), nullptr) << "the form shows the city";
    fForm->FocusField(QStringLiteral("CITY"));
    auto* editor = qobject_cast<QLineEdit*>(fForm->ActiveValueEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Salzburg"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(V2Str(fForm->Record()->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Salzburg"));
    // The board's save() asks the records view for its focused contact, which it does not answer
    // yet: the contact the form edits is saved as save() saves it.
    fForm->Record()->Save();

    // A second session, over HTTP, reads the saved city.
    const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}));
    ASSERT_EQ(read.Status, 200) << read.Body.toStdString();
    QString city;
    for (const auto& value : Records(read))
        if (value.toObject().value(QStringLiteral("ID")).toString().trimmed() == id)
            city = value.toObject().value(QStringLiteral("CITY")).toString();
    EXPECT_EQ(city, QStringLiteral("Salzburg"));
}

// The board's commands write through its form: Ctrl+S saves the city typed (still in the open
// editor) and a second session reads it; the window's close asks about an unsaved edit and Cancel
// keeps it; Ctrl+N gives the form a new contact that Ctrl+S saves; Delete asks and deletes it.
TEST_F(DesktopWalkE2ETest, TheBoardsSaveNewAndDeleteCommandsWriteThroughItsForm) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    // The next modal window's texts kept, and its button of that caption clicked.
    const auto answer = [this](const QString& AButton, QStringList& ATexts) {
        OnModal([AButton, &ATexts](QWidget* AModal) {
            for (const QLabel* label : AModal->findChildren<QLabel*>())
                ATexts << label->text();
            for (QAbstractButton* button : AModal->findChildren<QAbstractButton*>())
                if (button->text().remove(u'&') == AButton) button->click();
        });
    };
    const auto contacts = [&] {
        QMap<QString, QString> cities;
        const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}));
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        for (const auto& value : Records(read))
            cities.insert(value.toObject().value(QStringLiteral("PERSON")).toString(),
                          value.toObject().value(QStringLiteral("CITY")).toString());
        return cities;
    };
    const QString person = V2Str(fForm->Record()->GetValueByName(QStringLiteral("PERSON")));
    // A value typed into the form's row, the window active again after a dialog.
    const auto type = [&](const char* AField, const QString& AText) {
        fWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow));
        fForm->setFocus();
        fForm->FocusField(QLatin1String(AField));
        auto* editor = qobject_cast<QLineEdit*>(fForm->ActiveValueEditor());
        ASSERT_NE(editor, nullptr) << AField;
        editor->selectAll();
        QTest::keyClicks(editor, AText);
    };
    type("CITY", QStringLiteral("Villach"));
    EXPECT_EQ(Script(QStringLiteral("return App.instances.find((a) => a.name === 'FirstApp.Board').modified")),
              QStringLiteral("true"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts().value(person) == u"Villach"; }, 10000))
        << Rows().join(u'|').toStdString();

    // An unsaved edit: the window's close asks, and Cancel keeps the window and the edit.
    type("CITY", QStringLiteral("Steyr"));
    QStringList asked;
    answer(QStringLiteral("Cancel"), asked);
    fWindow->close();
    EXPECT_FALSE(asked.filter(QStringLiteral("unsaved changes")).isEmpty()) << asked.join(u'|').toStdString();
    ASSERT_TRUE(fWindow) << "Cancel keeps the window";
    EXPECT_TRUE(fWindow->isVisible());
    EXPECT_TRUE(fForm->HasUnsavedChanges());

    // New: an empty contact in the form, saved with Ctrl+S; Delete asks and deletes it.
    fForm->DiscardChanges();
    QTest::keyClick(fWindow, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fForm->Record() && fForm->Record()->IsNew(); }, 5000));
    type("PERSON", QStringLiteral("Zora"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(fWindow, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts().contains(QStringLiteral("Zora")); }, 10000))
        << Rows().join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return firstAppBoard.records.focused?.person")) == u"Zora"; }, 5000));
    QStringList confirmed;
    answer(QStringLiteral("Yes"), confirmed);
    QToolButton* remove = nullptr;
    for (QToolButton* button : fWindow->ToolbarButtons())
        if (button->text().remove(u'&') == u"Delete") remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_FALSE(confirmed.filter(QStringLiteral("Zora")).isEmpty()) << confirmed.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !contacts().contains(QStringLiteral("Zora")); }, 10000));
}

TEST_F(DesktopWalkE2ETest, TheBoardsChartExportsAsPngAndItsReportPrintsToPdf) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    EXPECT_EQ(Script(QStringLiteral("return firstAppBoard.points")), QStringLiteral("10"));
    auto* chart = dynamic_cast<THostView*>(Native(QStringLiteral("firstAppBoard.chart")));
    ASSERT_NE(chart, nullptr);
    auto* view = qobject_cast<QChartView*>(chart->HostWidget());
    ASSERT_NE(view, nullptr) << "the chart library serves the view";
    ASSERT_EQ(view->chart()->series().size(), 1);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    EXPECT_EQ(Script(QStringLiteral("return firstAppBoard.exportChart('%1')").arg(png)), QStringLiteral("undefined"));
    EXPECT_EQ(QImageReader(png).format(), QByteArray("png"));
    EXPECT_FALSE(QImage(png).isNull());

    const QString pdf = dir.filePath(QStringLiteral("contacts.pdf"));
    EXPECT_EQ(Script(QStringLiteral("return firstAppBoard.exportReport('%1')").arg(pdf)), QStringLiteral("undefined"));
    const QByteArray bytes = ReadFile(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).toStdString();
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") + bytes.count("/Type /Page "), 1)
        << "the PDF has its pages";
}

// The class designer adds a field to the example's contact class and saves it with the update of
// the table; a second session over HTTP writes and reads the new column.
TEST_F(DesktopWalkE2ETest, TheClassDesignerAddsAFieldWhoseColumnASecondSessionReads) {
    ASSERT_NE(OpenAs(false), nullptr);
    TYRClient* client = fWindow->yrClient();
    const auto designerOf = [&] {
        std::unique_ptr<TClassDesigner> designer = ClassDesignerTests::ShownDesigner();
        designer->SetClient(client);
        designer->SetDataClass(client->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT")),
                               false);
        return designer;
    };
    std::unique_ptr<TClassDesigner> designer = designerOf();
    ClassDesignerTests::AnswerModals([&] { designer->EditMode(); }, {});
    ASSERT_TRUE(designer->IsEditing());
    if (designer->cbCategory->currentText().isEmpty())
        designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("Other")));
    designer->AddField(QStringLiteral("NOTE"), QStringLiteral("note"), QStringLiteral("Note"), {},
                       dtVarString, 80, 0, false, {}, {}, {}, nullptr);
    bool saved = false;
    // Missing apps completed, a failed verification saved anyway, the table brought up to date.
    const QStringList asked = ClassDesignerTests::AnswerEach(
        [&] { saved = designer->InternalSave(); },
        {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"), QStringLiteral("Save"),
         QStringLiteral("Continue"), QStringLiteral("Yes")});
    ASSERT_TRUE(saved) << asked.join(u'|').toStdString();
    if (!designer->SchemaVerifies().empty())
        ClassDesignerTests::AnswerEach([&] { designer->AskToAddOrUpdateSchema(); }, {QStringLiteral("Yes")});
    SaveShot(QStringLiteral("class-designer"), false, designer.get());

    const auto http = Http(RootCredentials());
    const THttpAnswer added = http->Post(
        "/record/add", Form({{"CLS", QStringLiteral("FA_CONTACT")},
                             {"ID", QStringLiteral("WNOTE")},
                             {"fields", QStringLiteral(R"([{"name":"PERSON","value":"Nora"},)"
                                                       R"({"name":"NOTE","value":"met at the fair"}])")}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    const THttpAnswer read = http->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}));
    ASSERT_EQ(read.Status, 200) << read.Body.toStdString();
    QString note;
    for (const auto& value : Records(read))
        if (value.toObject().value(QStringLiteral("ID")).toString().trimmed() == u"WNOTE")
            note = value.toObject().value(QStringLiteral("NOTE")).toString();
    EXPECT_EQ(note, QStringLiteral("met at the fair")) << read.Body.left(600).toStdString();

    UITests::UseGalleryStyle(true);
    designer = designerOf();
    SaveShot(QStringLiteral("class-designer"), true, designer.get());
}

// The package manager reads a copy of the example folder whose contact class was relabelled after
// the install: the class shows as modified with the label's difference, the apps as the server's.
TEST_F(DesktopWalkE2ETest, ThePackageManagerShowsWhatTheExampleFolderChangesOnTheServer) {
    ASSERT_NE(OpenAs(false), nullptr);
    TYRClient* client = fWindow->yrClient();
    QTemporaryDir copy;
    const QString folder = copy.filePath(QStringLiteral("first-app"));
    ASSERT_EQ(RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), SExample, folder}).ExitCode, 0);
    const QString contact = folder + QStringLiteral("/classes/FA_CONTACT/class.xml");
    QByteArray xml = ReadFile(contact);
    ASSERT_TRUE(xml.contains("<label>First app contacts</label>"));
    QFile file(contact);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.replace("<label>First app contacts</label>", "<label>Customers</label>"));
    file.close();

    const auto shoot = [&](bool ADark) {
        UITests::UseGalleryStyle(ADark);
        TIconsImageList icons;
        icons.InitForClient(client);
        TPackageManager manager;
        manager.resize(1000, 620);
        manager.show();
        manager.SetClient(client);
        manager.SetIcons(&icons);
        manager.SetMode(PackageModes::Install);
        TRef<IPackage> package = client->NewPackage();
        package->Load(folder, PackageModes::Install);
        manager.SetPackage(package.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Reading(); }, 60000))
            << "the read did not complete";
        QMap<QString, TPackageChangeInfo*> entries;
        for (const auto& entry : manager.Changes())
            entries.insert(entry->Name, entry.get());
        ASSERT_TRUE(entries.contains(QStringLiteral("FA_CONTACT")))
            << entries.keys().join(u',').toStdString();
        EXPECT_EQ(entries.value(QStringLiteral("FA_CONTACT"))->Kind, QStringLiteral("modified"));
        EXPECT_TRUE(entries.value(QStringLiteral("FA_CONTACT"))
                        ->DiffsMessages.contains(QStringLiteral("Label: First app contacts => Customers")))
            << entries.value(QStringLiteral("FA_CONTACT"))->DiffsMessages.toStdString();
        ASSERT_TRUE(entries.contains(QStringLiteral("FirstApp.Board")))
            << entries.keys().join(u',').toStdString();
        EXPECT_TRUE(entries.value(QStringLiteral("FirstApp.Board"))->DiffsMessages.isEmpty())
            << entries.value(QStringLiteral("FirstApp.Board"))->DiffsMessages.toStdString();
        manager.Tree()->setCurrentIndex(
            manager.Model()->IndexOf(entries.value(QStringLiteral("FA_CONTACT"))));
        SaveShot(QStringLiteral("package-manager"), ADark, &manager);
    };
    shoot(false);
    shoot(true);
}

// The IDE opens the example's command-line app, sets a breakpoint on its first add, and the console
// runner started with "-debug" stops there through the debugger client: a watch reads the
// contacts' count, a step goes one line on, and "continue" lets the run end with exit code 0.
TEST_F(DesktopWalkE2ETest, TheIDEStopsTheExampleAppAtABreakpointWatchesStepsAndContinues) {
    constexpr int SBreakRow = 45; // "const added = addContacts(batch, people);"
    const QByteArray source = ReadFile(SExample + QStringLiteral("/apps/FirstApp.Contacts/index.mjs"));
    ASSERT_TRUE(source.split('\n').value(SBreakRow).trimmed().startsWith("const added = addContacts("));
    const auto debug = [&](bool ADark) {
        UITests::UseGalleryStyle(ADark);
        int exitCode = -1;
        QByteArray output;
        std::thread runner([&] {
            TToolOptions options;
            options.MergeErrors = true;
            options.TimeoutMs = 180000;
            options.Environment = {
                {QStringLiteral("LSAN_OPTIONS"),
                 QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/jsbridge/tests/lsan.supp")}};
            const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM),
                                            {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"),
                                             EncodeLoginToken(QStringLiteral("root"), Server->RootPassword),
                                             QStringLiteral("-app"), QStringLiteral("FirstApp.Contacts"),
                                             QStringLiteral("-debug")},
                                            options);
            exitCode = run.TimedOut ? -2 : run.ExitCode;
            output = run.Output;
        });
        // A failed step leaves the runner to end on its own; what it said then goes with the failure.
        const TScopeGuard join([&] {
            if (!runner.joinable()) return;
            runner.join();
            if (HasFailure()) std::cout << "--- the runner's output:\n" << output.left(3000).toStdString() << '\n';
        });
        // The runner fetches the module into its user's cache once the debugger has come.
        const QString module =
            TestHome().Path(QStringLiteral("cache/Quorvane/E2E/root/Apps/FirstApp/Contacts/index.mjs"));
        const QString url = FileNameToUriWideStr(module);
        // The desktop's folders are those of its login, the runner's own for the same system and
        // user: the tab names the module under the apps folder, as it does for the user.
        const QString systemRoot = Environment().fSystemRootDir;
        Environment().SetSystemRootDir(TestHome().Path(QStringLiteral("cache/Quorvane/E2E/root/")));
        const TScopeGuard restoreRoot([&] { Environment().SetSystemRootDir(systemRoot); });
        {
            IDEDebuggerTest::TWindow ide(9222);
            TIDEWindow& window = *ide.Window;
            window.resize(1100, 700);
            TJavaScriptEditor* editor = window.GetEditor(-1, module, QString(), QString::fromUtf8(source));
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(static_cast<TTabSheetEx*>(window.MainPageControl()->Pages(0))->Caption(),
                      QStringLiteral("FirstApp/Contacts/index.mjs(read-only)"));
            editor->SetCaretRow(SBreakRow);
            editor->SetCaretCol(0);
            window.ToggleBreakpoint();
            ASSERT_EQ(window.Breakpoints()->Count(), 1);
            window.Watches()->AddSelf(new TWatchExpression(QStringLiteral("people.length")))->readOnly =
                false;
            window.DebugStart();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsDebugging(); }, 30000));
            // A pause elsewhere (the runner's first statement) goes on to the breakpoint.
            bool paused = false;
            for (int tries = 0; tries < 5 && !paused; ++tries) {
                if (!QTest::qWaitFor([&] { return window.IsPaused(); }, 60000)) break;
                paused = window.PausedUrl().compare(url, Qt::CaseInsensitive) == 0 &&
                         window.PausedLineNumber() == SBreakRow;
                if (!paused) {
                    window.DebugResume();
                    std::ignore = QTest::qWaitFor([&] { return !window.IsPaused(); }, 5000);
                }
            }
            if (!paused) window.DebugStop(true);
            ASSERT_TRUE(paused) << window.PausedUrl().toStdString() << ':' << window.PausedLineNumber()
                                << " for " << url.toStdString();
            EXPECT_EQ(editor->GetPausedLineNumber(), SBreakRow);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return window.Watches()->FindByExpression(QStringLiteral("people.length"))->value == u"3";
                },
                10000))
                << window.Watches()->FindByExpression(QStringLiteral("people.length"))->value.toStdString();
            SaveShot(QStringLiteral("ide"), ADark, &window);

            window.DebugStepOver();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return window.IsPaused() && window.PausedLineNumber() == SBreakRow + 1; }, 10000))
                << window.PausedLineNumber();
            window.DebugResume();
            EXPECT_TRUE(QTest::qWaitFor([&] { return ide.Stopped > 0 || !window.IsDebugging(); }, 60000));
        }
        runner.join();
        EXPECT_EQ(exitCode, 0) << output.left(3000).toStdString();
    };
    debug(false);
    if (!HasFatalFailure()) debug(true);
}

// The query editor builds "CITY = Graz" on the board's contacts: the value typed into the row's
// in-place editor; the records view applies the accepted condition and shows Graz's four.
TEST_F(DesktopWalkE2ETest, TheQueryEditorBuildsAConditionThatTheRecordsViewApplies) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    TYRClient* client = fWindow->yrClient();
    TDataClass* contact = client->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"));
    // The set the records view reads under the condition: the board's own, handed over here.
    if (!fContacts) fContacts = TRef<TDataRecords>(new TDataRecords(client->Session(), contact));
    // The editor in the style on CITY with the value, then the step.
    const auto edit = [&](bool ADark, const TVariant& AValue, const std::function<void(TQueryEditor&)>& AStep) {
        UITests::UseGalleryStyle(ADark);
        TQueryEditor editor;
        editor.resize(520, 160);
        editor.SetClient(client);
        editor.SetDataClasses(client->Session()->GetDataClasses());
        editor.Options().SetShowDesigner(true);
        editor.SetDataClass(contact);
        TRef<TCondition> condition = MakeRef<TCondition>();
        condition->Where(contact->GetNormalizedFields()->ByName(QStringLiteral("CITY"))->FullName(), coEqual, AValue);
        editor.SetCondition(condition.get());
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QApplication::processEvents();
        ASSERT_EQ(editor.Root()->GetRowCount(), 1);
        AStep(editor);
    };
    edit(false, TVariant(), [&](TQueryEditor& AEditor) {
        AEditor.SetFocusedRow(AEditor.Root()->GetRow(0), fhtValue, 0);
        AEditor.LayoutChanged();
        AEditor.SelectValue(aveEnter, QChar());
        auto* value = qobject_cast<QLineEdit*>(AEditor.ValueEditor());
        ASSERT_NE(value, nullptr) << "the value's in-place editor";
        QTest::keyClicks(value, QStringLiteral("Graz"));
        QTest::keyClick(value, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(AEditor.IsModified());
        AEditor.AcceptChanges();
        ASSERT_EQ(AEditor.Condition()->Count(), 1);
        EXPECT_EQ(V2Str(AEditor.Condition()->Get(0)->GetParams()->Value(0)), QStringLiteral("Graz"));
        SaveShot(QStringLiteral("query-editor"), false, &AEditor);

        // The records view reads its contacts again under the editor's condition.
        fContacts->Condition()->Assign(AEditor.Condition());
        fContacts->Open();
        fRecords->SetSource(UIScript::VariantOf(fContacts.get()));
        fRecords->SetSorting(TVariant("PERSON"));
        QApplication::processEvents();
    });
    EXPECT_EQ(Shown(QStringLiteral("PERSON")),
              (QStringList{QStringLiteral("Anna"), QStringLiteral("Dora"), QStringLiteral("Gina"), QStringLiteral("Jan")}));
    SaveShot(QStringLiteral("records-view-condition"), false, fRecords);
    edit(true, TVariant(QStringLiteral("Graz")), [&](TQueryEditor& AEditor) {
        SaveShot(QStringLiteral("query-editor"), true, &AEditor);
    });
}

// A letter of the example with a picture, checked in, then a second file checked in as the next
// version: its files view lists both, its versions view the two versions newest first, and the
// picture picked in the files view shows in the image viewer of the file view beside it.
TEST_F(DesktopWalkE2ETest, TheLettersFilesViewShowsItsVersionsAndThePictureInTheImageViewer) {
    ASSERT_NE(OpenAs(false), nullptr);
    TYRClient* client = fWindow->yrClient();
    AddViewer(client, QStringLiteral("png"), QStringLiteral("quorvane.viewer.image"));

    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("board.png"));
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(0x30, 0x80, 0xC0));
        QPainter painter(&image);
        for (int bar = 0; bar < 6; ++bar)
            painter.fillRect(30 + bar * 45, 170 - bar * 22, 30, 10 + bar * 22, QColor(0xF0, 0xB0, 0x30));
        ASSERT_TRUE(image.save(picture));
    }
    const QString notes = files.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("The board's notes.\n");
    }
    const TLetter letter = CheckedInLetter(client, QStringLiteral("Board letter"),
                                           {{QStringLiteral("board.png"), picture, QStringLiteral("the picture")},
                                            {QStringLiteral("notes.txt"), notes, QStringLiteral("the notes")}});
    ASSERT_NE(letter.Record, nullptr);

    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        TLetterPane pane(client, letter.Record);
        EXPECT_EQ(pane.Names(), (QStringList{QStringLiteral("board"), QStringLiteral("notes")}));
        ASSERT_GE(pane.Versions->Model->rowCount(), 2);
        EXPECT_TRUE(pane.NewestVersion().startsWith(letter.Version() + QStringLiteral(" \u00B7 root")))
            << pane.NewestVersion().toStdString();

        pane.Pick(QStringLiteral("board"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.FileView->ViewerInstance() != nullptr; }, 10000))
            << "the image viewer shows the picture";
        EXPECT_EQ(pane.FileView->File(), letter.Record->Files()->GetByName(QStringLiteral("board.png")));
        QTest::qWait(50);
        SaveShot(QStringLiteral("files-view"), dark, &pane);
    }
}

// The example's converter, opened from the navigation, says what it is and starts nothing. The
// default search of the letters (a document class whose one field has neither a label nor a mark)
// offers that field in its query editor and as the list's column, shows the letter the server
// holds, and Open is enabled once it is focused and starts the letters' editor on it.
TEST_F(DesktopWalkE2ETest, TheConverterSaysWhatItIsAndTheLettersSearchShowsAndOpensThem) {
    ASSERT_NE(OpenAs(false), nullptr);
    // The navigation of every app, as the dashboard lists them.
    Script(QStringLiteral("UI.navigation.source = App.select(); return ''"));
    TUINavigationNode* converter = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (converter = NavigationNodes().value(QStringLiteral("Text to PDF"))) != nullptr; }, 20000))
        << NavigationNodes().keys().join(u',').toStdString();
    const QStringList asked = ClassDesignerTests::AnswerEach(
        [&] { fWindow->NavigationView()->ActivateNode(converter); }, {QStringLiteral("OK")});
    EXPECT_EQ(asked.filter(QStringLiteral("'Text to PDF' is a converter of document files: it is used by Convert in a "
                                          "file's menu and is not run as an app."))
                  .size(),
              1)
        << asked.join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(Rows().filter(QStringLiteral("constructor")).isEmpty()) << Rows().join(u'\n').toStdString();

    QTemporaryDir files;
    const QString notes = files.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("The letter's notes.\n");
    }
    const TLetter letter = CheckedInLetter(fWindow->yrClient(), QStringLiteral("Search letter"),
                                           {{QStringLiteral("notes.txt"), notes, QStringLiteral("the notes")}});
    ASSERT_NE(letter.Record, nullptr);
    Script(QStringLiteral("const app = App.where('NAME', WhereOperator.Equal, 'System.Internals.DataSearchApp').select()[0];"
                          "const args = new AppArguments(); args.dataClass = 'FA_LETTER';"
                          "app.newInstanceAsync(args).then((i) => i.run()); return ''"));
    const QString search = QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.DataSearchApp' && "
                                          "a.className === 'FA_LETTER' && a.page && !a.page.disposed)");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Script(QStringLiteral("return %1?.count?.text").arg(search)) == u"1 record found"; }, 20000))
        << Rows().join(u'\n').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return %1.fields.map((f) => f.fieldDatabaseName).join(',')").arg(search)),
              QStringLiteral("TITLE"));
    auto* editor = dynamic_cast<::TQueryEditor*>(Native(search + QStringLiteral(".editor")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Root()->GetRowCount(), 1);
    auto* view = qobject_cast<::TDataRecordsView*>(Widget(search + QStringLiteral(".list")));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->RootLevel()->SubLevels().Count() == 1; }, 10000));
    TRecordsViewStructure* structure = view->RootLevel()->SubLevels().Get(0)->Structure();
    int title = -1;
    for (size_t i = 0; i < structure->Columns.size(); ++i)
        if (structure->Columns[i]->Name().compare(QStringLiteral("TITLE"), Qt::CaseInsensitive) == 0) title = int(i);
    ASSERT_GE(title, 0);
    TRecordsViewModel* model = view->RootLevel()->SubLevels().Get(0)->DataView()->Model();
    QStringList shown;
    for (const int32_t record : model->VisibleRecords())
        shown << model->IndexOfRecord(record, title).data().toString().trimmed();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Search letter")});

    const QString open = QStringLiteral("return %1.commands.find((c) => c.label === 'Open').enabled()").arg(search);
    Script(QStringLiteral("const s = %1; s.list.focused = [...s.records][0]; return ''").arg(search));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(open) == u"true"; }, 5000)) << Script(open).toStdString();
    Script(QStringLiteral("%1.open(); return ''").arg(search));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Script(QStringLiteral("return App.instances.some((a) => a.name === 'System.Internals.DataEditorApp')")) ==
                   u"true";
        },
        20000))
        << Rows().join(u'\n').toStdString();
}

// The walk's server under a state block name of its own, which the control panel of this process
// reads.
class DesktopPanelE2ETest : public DesktopWalkE2ETest {
protected:
    void SetUp() override {
        qputenv("QUORVANE_STATE_BLOCK", QByteArrayLiteral("Quorvane.walk.") + QByteArray::number(getpid()));
        DesktopWalkE2ETest::SetUp();
    }
    void TearDown() override {
        DesktopWalkE2ETest::TearDown();
        qunsetenv("QUORVANE_STATE_BLOCK");
    }
};

// The control panel reads the running server's start from its state block and shows it running;
// stop and start go to the service manager (its test double here) under the service's name. The
// server stopped by Ctrl-C in its console writes its stop, which the panel shows.
TEST_F(DesktopPanelE2ETest, TheControlPanelReadsTheRunningServerAndStartsAndStopsItsService) {
    ControlPanelTests::TTestServices services;
    ControlPanelTests::WriteConfig(QStringLiteral("walk"), "[Server]\nName=Walk\n");
    services.States[GetServiceName(QStringLiteral("walk"))] = TServiceState::Running;
    const auto shoot = [&](bool ADark, const std::function<void(TQuorvaneConfigForm&)>& AStep) {
        UITests::UseGalleryStyle(ADark);
        TQuorvaneConfigForm form(services, true);
        form.show();
        AStep(form);
        QApplication::processEvents();
        SaveShot(QStringLiteral("control-panel"), ADark, &form);
    };
    shoot(false, [&](TQuorvaneConfigForm& AForm) {
        QSignalSpy balloons(&AForm, &TQuorvaneConfigForm::BaloonShown);
        AForm.CheckForInterprocessMessage();
        ASSERT_EQ(balloons.size(), 1) << "the server's start in its state block";
        EXPECT_TRUE(balloons[0][1].toString().endsWith(QStringLiteral("started!"))) << balloons[0][1].toString().toStdString();
        EXPECT_TRUE(AForm.IsServiceRunning);
        EXPECT_TRUE(AForm.btnStop->isEnabled());

        AForm.btnStopClick();
        EXPECT_EQ(services.Calls.last(), QStringLiteral("stop Quorvane_Server_walk"));
        EXPECT_FALSE(AForm.IsServiceRunning);
        AForm.btnStartClick();
        EXPECT_EQ(services.Calls.last(), QStringLiteral("start Quorvane_Server_walk"));
        EXPECT_TRUE(AForm.IsServiceRunning);
    });
    shoot(true, [&](TQuorvaneConfigForm& AForm) { AForm.CheckForInterprocessMessage(); });

    // Ctrl-C of the server running in the foreground: the panel that watched it start shows its
    // stop message, and the server's output says it was stopping.
    {
        TQuorvaneConfigForm form(services, true);
        form.show();
        form.CheckForInterprocessMessage();
        EXPECT_TRUE(form.IsServiceRunning);
        QSignalSpy balloons(&form, &TQuorvaneConfigForm::BaloonShown);
        EXPECT_EQ(Server->Stop(SIGINT), 0);
        form.CheckForInterprocessMessage();
        ASSERT_EQ(balloons.size(), 1) << Server->OutputTail();
        EXPECT_EQ(balloons[0][1].toString(), QStringLiteral("Quorvane Server stopped!"));
        EXPECT_TRUE(Server->Output().contains(QStringLiteral("Shutting down..."))) << Server->OutputTail();
    }
    // The rest of the test's ending logs out of it.
    Server->Start();
}

// The package manager installs the example folder onto a second server program, which then has
// the example's classes and apps.
TEST_F(DesktopWalkE2ETest, ThePackageManagerInstallsTheExampleOntoASecondServer) {
    e2e::TServerProcess other(e2e::TSetUp::System);
    // A system of its own name, so that its client's cache is its own.
    {
        QFile config(other.ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        QByteArray text = config.readAll().replace("Name=E2E", "Name=E2EB");
        config.close();
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(text);
    }
    other.Start();
    std::unique_ptr<TYRClient> b = UITests::LoggedInClient(other);
    ASSERT_TRUE(b && b->Session());
    ASSERT_EQ(b->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT")), nullptr);
    std::vector<TRef<IStorage>> storages;
    b->GetStorages()->Open();
    for (int32_t i = 0; i < b->GetStorages()->Count() && storages.empty(); ++i)
        if (b->GetStorages()->Get(i)->GetName() != QLatin1String("DS")) storages.push_back(b->GetStorages()->Get(i));
    ASSERT_FALSE(storages.empty());

    TIconsImageList icons;
    icons.InitForClient(b.get());
    TPackageManager installer;
    installer.resize(1000, 620);
    installer.show();
    installer.SetClient(b.get());
    installer.SetIcons(&icons);
    installer.SetMode(PackageModes::Install);
    TRef<IPackage> package = b->NewPackage();
    package->Load(SExample, PackageModes::Install);
    installer.SetPackage(package.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.Reading(); }, 60000)) << "the read did not complete";
    installer.SetStorages(storages);
    const QStringList told = ClassDesignerTests::AnswerEach(
        [&] {
            installer.Install();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !installer.GetIsInstalling() && !installer.Reading(); }, 120000));
        },
        {QStringLiteral("Yes"), QStringLiteral("OK"), QStringLiteral("Continue"), QStringLiteral("Install")});
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back(), QStringLiteral("Installation completed."))
        << told.join(u'|').toStdString() << '\n' << installer.InstallErrors().join(u'|').toStdString();

    std::unique_ptr<TYRClient> again = UITests::LoggedInClient(other);
    TDataClass* installed = again->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"));
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(again->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_LETTER")), nullptr);
    const TRef<TApplications> apps(new TApplications(again->Session()));
    apps->Open();
    QStringList names;
    for (int32_t i = 0; i < apps->Count(); ++i)
        names << apps->Get(i)->GetName();
    EXPECT_TRUE(names.contains(QStringLiteral("FirstApp.Board"))) << names.join(u',').toStdString();
    again.reset();
    b.reset();
    other.Stop();
}

// The same walk in the dark style: every text of the main window stands out from its background
// by at least 4.5:1 on the window's grab.
TEST_F(DesktopWalkE2ETest, TheDarkWalkShowsNoUnreadableText) {
    UITests::UseGalleryStyle(true);
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    QApplication::processEvents();
    const QImage grab = fWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList unreadable;
    const auto check = [&](const QString& AWhat, QWidget* AWidget, const QRect& AArea) {
        if (AArea.width() < 4 || AArea.height() < 4) return;
        const QRect area(AWidget->mapTo(fWindow, AArea.topLeft()), AArea.size());
        const double contrast = TextContrast(grab, area);
        if (contrast < 4.5) unreadable << QStringLiteral("%1 %2:1 at %3,%4").arg(AWhat).arg(contrast, 0, 'f', 3).arg(area.x()).arg(area.y());
    };
    int texts = 0;
    for (QWidget* widget : fWindow->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(fWindow) || widget->visibleRegion().isEmpty()) continue;
        const QString name = QString::fromLatin1(widget->metaObject()->className());
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().trimmed().isEmpty()) {
            check(name + u' ' + label->text(), label, label->contentsRect());
            ++texts;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            check(name + u' ' + button->text(), button, button->rect());
            ++texts;
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i, ++texts)
                check(name + u' ' + tabs->tabText(i), tabs, tabs->tabRect(i));
        } else if (auto* items = qobject_cast<QAbstractItemView*>(widget); items && items->model()) {
            // The rows the view shows, each cell on its own.
            QAbstractItemModel* model = items->model();
            for (int row = 0; row < std::min(model->rowCount(items->rootIndex()), 8); ++row)
                for (int column = 0; column < model->columnCount(items->rootIndex()); ++column) {
                    const QModelIndex index = model->index(row, column, items->rootIndex());
                    if (index.data().toString().trimmed().isEmpty()) continue;
                    const QRect cell = items->visualRect(index).intersected(items->viewport()->rect());
                    if (cell.isEmpty()) continue;
                    check(name + u' ' + index.data().toString(), items->viewport(), cell);
                    ++texts;
                }
        }
    }
    // The record form's rows, their labels and values.
    for (int32_t i = 0; i < fForm->Root()->ViewCount(); ++i)
        if (auto* row = fForm->Root()->GetView(i)->AsFieldView(); row && row->GetVisible()) {
            check(QStringLiteral("form label ") + row->FieldName(), fForm->viewport(), row->FieldBounds().ToQRect());
            if (!row->ValueText().isEmpty())
                check(QStringLiteral("form value ") + row->ValueText(), fForm->viewport(),
                      row->ValueBounds().ToQRect());
            texts += 2;
        }
    EXPECT_GT(texts, 20) << "the walk's window shows its texts";
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(u'\n').toStdString();
    SaveShots(true);
}

// 10,000 contacts in a records view of the main window: the view shows them all; the resident
// memory and the time to the first paint of its rows are printed for the closing notes.
TEST_F(DesktopWalkE2ETest, TenThousandContactsOpenInARecordsViewAndPaint) {
    constexpr int SMany = 10000;
    {
        // A session that knows the installed classes.
        const std::unique_ptr<TYRClient> client = UITests::LoggedInClient(*Server);
        TSession* session = client->Session();
        TDataClass* contact = session->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"));
        ASSERT_NE(contact, nullptr);
        TRef<TDataRecords> added;
        const auto started = std::chrono::steady_clock::now();
        for (int i = SContacts; i < SMany; ++i) {
            // A small set at a time, each in a transaction of its own: a set that keeps every added
            // record grows slower to add to, and a commit per record is most of an add's time.
            if ((i - SContacts) % 100 == 0) {
                if (added) added->CommitTransaction();
                added = TRef<TDataRecords>(new TDataRecords(session, contact));
                added->StartTransaction();
            }
            TRecord* record = added->Add();
            record->SetValueByName(QStringLiteral("PERSON"), QStringLiteral("Person %1").arg(i, 5, 10, QChar(u'0')));
            record->SetValueByName(QStringLiteral("CITY"), QString::fromLatin1(std::get<1>(SPeople[i % SContacts])));
            record->SetValueByName(QStringLiteral("AMOUNT"), i % 100);
            record->Save();
        }
        added->CommitTransaction();
        std::printf("[ walk ] %d contacts added in %lld ms\n", SMany - SContacts,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
    }
    ASSERT_NE(OpenAs(false), nullptr);
    fWindow->showNormal();
    fWindow->resize(1400, 860);
    QTest::qWait(50);
    const auto resident = [] {
        for (const QByteArray& line : ReadFile(QStringLiteral("/proc/self/status")).split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
        return 0LL;
    };
    const long long before = resident();
    Eval(QStringLiteral("globalThis.big = new RecordsView(new PageView(UI.navigation.root.app)); big.align = Align.Client; 0"));
    auto* view = qobject_cast<::TDataRecordsView*>(Widget(QStringLiteral("big")));
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    TSession* session = fWindow->yrClient()->Session();
    TRef<TDataRecords> contacts(
        new TDataRecords(session, session->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"))));

    // The first paint of the rows' viewport after the source is set.
    struct TPaintWatch : QObject {
        bool Painted = false;
        bool eventFilter(QObject* AObject, QEvent* AEvent) override {
            if (AEvent->type() == QEvent::Paint) Painted = true;
            return QObject::eventFilter(AObject, AEvent);
        }
    } watch;
    const auto started = std::chrono::steady_clock::now();
    contacts->Open();
    view->SetSource(UIScript::VariantOf(contacts.get()));
    QWidget* rows = view->FocusedGridView()->viewport();
    rows->installEventFilter(&watch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Painted; }, 60000));
    const auto painted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    rows->removeEventFilter(&watch);
    EXPECT_EQ(view->GetFocusedDataView()->Model()->VisibleRecords().size(), size_t(SMany));
    const long long after = resident();
    std::printf("[ walk ] records view of %d contacts: first paint after %lld ms; resident memory %lld MiB "
                "(%lld MiB before the view)\n",
                SMany, static_cast<long long>(painted.count()), after, before);
    EXPECT_LT(painted.count(), 60000);
}

// The server as the README leaves a newcomer's: the system's internal apps are apps without a
// parent too (the other desktop cases hide them below the test's start app), and the desktop
// starts the dashboard, whose navigation lists the example's board below it, not the first of the
// system's own (System.Internals.EntryApp).
class DesktopNewcomerE2ETest : public DesktopWalkE2ETest {
protected:
    DesktopNewcomerE2ETest() { fAsInstalled = true; }
};

TEST_F(DesktopNewcomerE2ETest, TheNavigationOfAFreshServerStartsTheExampleAndListsItsBoard) {
    ASSERT_NE(OpenAs(false), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return NavigationNodes().contains(QStringLiteral("Contacts board")); }, 20000))
        << NavigationNodes().keys().join(u',').toStdString() << " | " << Rows().join(u'|').toStdString();
}

// ----- the board in the real program -----

// The test's start app as the navigation's root with the example below it: a message "board" opens
// the example's board from the navigation, any other message writes what the board shows into the
// server setting "desk.board": the person of the records view's focused contact and the field the
// record form focused ("none" before the board runs, "failed: …" on an error); the message "chart"
// writes into "desk.chart" the chart's bars, its place and width, the splitter's width, the
// report's place and width, and the report's zoom.
const QByteArray SBoardStartApp =
    "export class Start extends App {\n"
    "  run() { serverStorage.setItem('desk.started', 'yes'); }\n"
    "  onMessage(text) {\n"
    "    try {\n"
    "      if (text === 'board') {\n"
    "        UI.navigation.source = this.children.find((app) => app.name === 'FirstApp').children;\n"
    "        UI.navigation.find((node) => node.app && node.app.name === 'FirstApp.Board').dblClick();\n"
    "        return;\n"
    "      }\n"
    "      const board = globalThis.firstAppBoard;\n"
    "      if (!board) return serverStorage.setItem('desk.board', 'none');\n"

    "      if (text === 'chart') {\n"
    "        const { chart, splitter, report } = board;\n"
    "        return serverStorage.setItem('desk.chart', [board.points, chart.left, chart.width, splitter.width,\n"
    "                                                   report.left, report.width, report.call('getZoomStyle')]\n"
    "                                                   .join('/'));\n"
    "      }\n"
    "      const contact = board.records.focused;\n"
    "      const field = board.form.focused;\n"
    "      serverStorage.setItem('desk.board', [contact ? contact.person : '', field ? field.name : '', field ? field.value : '']\n"
    "                                           .join('/'));\n"
    "    } catch (e) {\n"
    "      serverStorage.setItem('desk.board', 'failed: ' + e.message);\n"
    "    }\n"
    "  }\n"
    "}\n";

class DesktopBoardE2ETest : public DesktopWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SBoardStartApp; }
    void SetUp() override {
        DesktopWalkE2ETest::SetUp();
        if (HasFatalFailure()) return;
        StartAppAsRoot();
    }
    void TearDown() override {
        // xvfb-run leaves its X server running when it is ended: the servers go after it.
        QList<pid_t> servers;
        for (const pid_t run : fXvfbRuns)
            for (const QByteArray& child : ProcFile(run, QStringLiteral("task/%1/children").arg(run).toUtf8().constData())
                                               .split(' '))
                if (const pid_t pid = child.toInt(); pid > 0 && ProcFile(pid, "comm").startsWith("Xvfb")) servers << pid;
        DesktopWalkE2ETest::TearDown();
        for (const pid_t pid : servers)
            kill(pid, SIGTERM);
    }
    // The desktop program under Xvfb with the board opened from the navigation: its process and
    // its window's message socket.
    void StartBoard(pid_t& ADesktop, QString& ASocket) {
        StartDesktop({});
        const pid_t desktop = ADesktop = WaitForWindow();
        ASSERT_NE(desktop, 0);
        ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == u"yes"; }, 30000)) << Outputs();
        for (const TAppInstance& window : Windows())
            if (window.Pid == desktop) ASocket = window.Socket;
        ASSERT_TRUE(TAppInstances::SendString(ASocket, SMessageText, QStringLiteral("board")));
        ASSERT_TRUE(WaitFor([&] { return !QStringList{QString(), QStringLiteral("none")}.contains(Board(ASocket)); }, 30000))
            << Outputs();
    }
    // What the board shows, as the start app writes it on the desktop's message.
    QString Board(const QString& ASocket) {
        if (!TAppInstances::SendString(ASocket, SMessageText, QStringLiteral("state"))) return {};
        return Setting("desk.board");
    }
};

// The desktop program under Xvfb opens the example's board: without a click its records view
// focuses the first contact by person and the record form beside it lays out that contact's rows,
// focusing the first of them, whose value the form's focused attribute gives the app's script.
TEST_F(DesktopBoardE2ETest, TheRealProgramsBoardFormShowsTheFirstContact) {
    pid_t desktop = 0;
    QString socket;
    ASSERT_NO_FATAL_FAILURE(StartBoard(desktop, socket));
    // The form takes the contact over after the records view's focus delay.
    EXPECT_TRUE(WaitFor([&] { return Board(socket) == u"Anna/PERSON/Anna"; }, 10000))
        << Setting("desk.board").toStdString() << Outputs();
}

// The board's chart and report in the real program under Xvfb, on nine contacts of whom two share
// a name: the chart shows a bar for each, the report its page at the width of its column beside
// the splitter; a right click on each opens its menu, whose commands, picked by keys, ask for a
// file in the file dialog and write the chart as a PNG and the report as a PDF there, and print
// each through lp.
class DesktopBoardScreenE2ETest : public TOnScreen<DesktopBoardE2ETest> {
protected:
    QList<TPerson> People() const override {
        return {{"Anna", "Graz", 42}, {"Bert", "Linz", 7}, {"Cleo", "Wels", 19}, {"Dora", "Graz", 33}, {"Emil", "Linz", 12},
                {"Fritz", "Wels", 27}, {"Anna", "Linz", 5}, {"Hans", "Linz", 51}, {"Ida", "Wels", 8}};
    }
    // The most runs of the colour along one row of the area: the bars side by side.
    static int MostRuns(const QImage& AImage, const QRect& AArea, const QColor& AColor) {
        int most = 0;
        for (int y = AArea.top(); y <= AArea.bottom(); ++y) {
            int runs = 0;
            bool inside = false;
            for (int x = AArea.left(); x <= AArea.right(); ++x) {
                const bool now = AImage.pixelColor(x, y) == AColor;
                runs += now && !inside;
                inside = now;
            }
            most = qMax(most, runs);
        }
        return most;
    }
    // Where the colour is in the picture; empty where it is not.
    static QRect Bounds(const QImage& AImage, const QColor& AColor) {
        QRect found;
        for (int y = 0; y < AImage.height(); ++y)
            for (int x = 0; x < AImage.width(); ++x)
                if (AImage.pixelColor(x, y) == AColor) found |= QRect(x, y, 1, 1);
        return found;
    }
    // Picks the command of the view's menu (by its place, with Down) after a right click at the
    // point.
    void Pick(pid_t ADesktop, const QByteArray& AWindow, QPoint AAt, int ADowns) const {
        Click(ADesktop, AWindow, AAt.x(), AAt.y(), 3);
        QStringList keys;
        for (int i = 0; i < ADowns; ++i)
            keys << QStringLiteral("Down");
        Keys(ADesktop, keys << QStringLiteral("Return"));
    }
    // Picks an export command of the view's menu and saves under the path in the file dialog it
    // opens.
    void ExportBy(pid_t ADesktop, const QByteArray& AWindow, QPoint AAt, int ADowns, const QString& APath) {
        Pick(ADesktop, AWindow, AAt, ADowns);
        QList<QByteArray> dialogs;
        ASSERT_TRUE(WaitFor([&] { return !(dialogs = Dialogs(ADesktop, AWindow)).isEmpty(); }, 8000)) << Outputs();
        XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(dialogs.back())});
        Keys(ADesktop, {QStringLiteral("ctrl+a")});
        Type(ADesktop, APath);
        Keys(ADesktop, {QStringLiteral("Return")});
        EXPECT_TRUE(WaitFor([&] { return QFileInfo(APath).size() > 0; }, 15000)) << APath.toStdString() << Outputs();
    }
};

TEST_F(DesktopBoardScreenE2ETest, TheRealProgramsBoardChartsEveryContactAndExportsByItsMenus) {
    // The desktop prints through this lp.
    ChartTests::TFakeLp lp;
    pid_t desktop = 0;
    QString socket;
    ASSERT_NO_FATAL_FAILURE(StartBoard(desktop, socket));
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageText, QStringLiteral("chart")));
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.chart").isEmpty(); }, 10000)) << Outputs();
    const QStringList facts = Setting("desk.chart").split(u'/');
    ASSERT_EQ(facts.size(), 7) << facts.join(u'/').toStdString();
    EXPECT_EQ(facts[0], QStringLiteral("9")) << "a bar for every contact";
    const int chartLeft = facts[1].toInt(), chartWidth = facts[2].toInt(), splitterWidth = facts[3].toInt(),
              reportLeft = facts[4].toInt(), reportWidth = facts[5].toInt();
    EXPECT_EQ(facts[6], QStringLiteral("PageWidth"));
    EXPECT_EQ(reportLeft, chartLeft + chartWidth + splitterWidth) << "the splitter between the chart and the report: "
                                                                  << facts.join(u'/').toStdString();
    EXPECT_GT(splitterWidth, 0);
    EXPECT_GE(reportWidth, chartWidth) << "the report's column has the larger share";

    const QByteArray window = WindowOn(desktop, QStringLiteral("Contacts board"));
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(1500);
    // The bars on the screen: nine of the series' colour along a row near their foot.
    const QImage screen = ScreenOf(fScreen);
    ASSERT_FALSE(screen.isNull());
    const QColor bar(0x44, 0x72, 0xC4);
    const QRect bars = Bounds(screen, bar);
    ASSERT_FALSE(bars.isEmpty()) << "the chart's bars are on the screen" << Outputs();
    EXPECT_EQ(MostRuns(screen, bars, bar), 9);

    // The window's own coordinates of the chart and of the report beside it.
    const QByteArray geometry =
        XDoTool(desktop, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)});
    QMap<QByteArray, int> values;
    for (const QByteArray& line : geometry.split('\n'))
        if (const qsizetype at = line.indexOf('='); at > 0) values.insert(line.left(at), line.mid(at + 1).toInt());
    const QPoint origin(values.value("X"), values.value("Y"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("board-chart.png"));
    ASSERT_NO_FATAL_FAILURE(ExportBy(desktop, window, bars.center() - origin, 2, png));
    const QImage exported(png);
    ASSERT_FALSE(exported.isNull()) << "a PNG picture";
    const QImage picture = exported.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(MostRuns(picture, Bounds(picture, bar), bar), 9);

    const QString pdf = dir.filePath(QStringLiteral("board-report.pdf"));
    // The report's middle, as far right of the chart's as the page has it.
    const QPoint report(bars.center().x() + (reportLeft + reportWidth / 2) - (chartLeft + chartWidth / 2) + 20,
                        bars.center().y());
    ASSERT_NO_FATAL_FAILURE(ExportBy(desktop, window, report - origin, 1, pdf));
    EXPECT_TRUE(ReadFile(pdf).startsWith("%PDF"));

    // Print, the third command of each, hands a PDF to the printer; the report's asks first in its
    // print dialog, whose Print (the default button) takes the default printer.
    for (const auto& [at, name] : {std::pair{bars.center() - origin, "quorvane-chart-"}, std::pair{report - origin, "quorvane-report-"}}) {
        const char* file = name;
        Pick(desktop, window, at, 3);
        if (QLatin1String(file) == QLatin1String("quorvane-report-")) {
            QList<QByteArray> dialogs;
            ASSERT_TRUE(WaitFor([&] { return !(dialogs = Dialogs(desktop, window)).isEmpty(); }, 8000)) << Outputs();
            XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(dialogs.back())});
            Keys(desktop, {QStringLiteral("Return")});
        }
        EXPECT_TRUE(WaitFor([&] { return lp.Arguments().value(lp.Arguments().size() - 1).contains(QLatin1String(file)); }, 15000))
            << lp.Arguments().join(u' ').toStdString() << Outputs();
        EXPECT_TRUE(lp.Job().startsWith("%PDF")) << file;
    }
}

// The board's report designed anew in the real program under Xvfb: the server keeps an empty
// design for the board, a right click on the report picks "Design report" from its menu, and the
// designer takes the report's place. Its page's menu adds a page header and a master data band,
// the field Person is dragged from the data tree onto the data band, the Text tool places a text on
// the header whose Text the property list takes by keys, and the menu the designer leaves to the
// board (a right click below the data tree) saves the design and shows the report again: the
// server then holds the designed template, and the pages print the header's text and every
// contact by person.
// The height of a band's title on the designer's page.
constexpr int SDesignTitleHeight = 18;

const QByteArray SDesignStartApp =
    QByteArray(SBoardStartApp)
        .replace("  run() { serverStorage.setItem('desk.started', 'yes'); }\n",
                 "  run() {\n"
                 "    serverStorage.setItem('FirstApp.Board.report.1', '{}');\n"
                 "    serverStorage.setItem('FirstApp.Board.report', '1');\n"
                 "    serverStorage.setItem('desk.started', 'yes');\n"
                 "  }\n")
        .replace("      if (text === 'chart') {\n",
                 "      if (text.startsWith('pages ')) {\n"
                 "        board.report.call('export', text.slice(6));\n"
                 "        return serverStorage.setItem('desk.design', String(board.report.call('getDesignMode')));\n"
                 "      }\n"
                 "      if (text === 'chart') {\n");

class DesktopBoardDesignE2ETest : public DesktopBoardScreenE2ETest {
protected:
    QByteArray StartAppSource() const override { return SDesignStartApp; }
    // The mouse at a point of the screen.
    void MoveTo(pid_t ADesktop, QPoint AAt) const {
        XDoTool(ADesktop, {QStringLiteral("mousemove"), QString::number(AAt.x()), QString::number(AAt.y())});
        QTest::qWait(120);
    }
    // A drag by the mouse from one point of the screen to another, in steps.
    void DragFromTo(pid_t ADesktop, QPoint AFrom, QPoint ATo) const {
        MoveTo(ADesktop, AFrom);
        XDoTool(ADesktop, {QStringLiteral("mousedown"), QStringLiteral("1")});
        QTest::qWait(200);
        for (int step = 1; step <= 8; ++step)
            MoveTo(ADesktop, AFrom + (ATo - AFrom) * step / 8);
        MoveTo(ADesktop, ATo + QPoint(1, 0));
        XDoTool(ADesktop, {QStringLiteral("mouseup"), QStringLiteral("1")});
        QTest::qWait(800);
    }
    // A right click at the screen's point, then the menu's keys.
    void MenuAt(pid_t ADesktop, QPoint AAt, const QStringList& AKeys) const {
        MoveTo(ADesktop, AAt);
        XDoTool(ADesktop, {QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(500);
        Keys(ADesktop, AKeys);
        QTest::qWait(500);
    }
    // The rows (top and bottom) in which the area holds dark pixels, as a text's lines do.
    static QList<std::pair<int, int>> TextRows(const QImage& AImage, const QRect& AArea) {
        QList<std::pair<int, int>> rows;
        int start = -1;
        for (int y = AArea.top(); y <= AArea.bottom() + 1; ++y) {
            bool dark = false;
            for (int x = AArea.left(); y <= AArea.bottom() && x <= AArea.right() && !dark; ++x)
                dark = qGray(AImage.pixel(x, y)) < 110;
            if (dark && start < 0) start = y;
            if (!dark && start >= 0) {
                rows.append({start, y - 1});
                start = -1;
            }
        }
        return rows;
    }
    // The first column from the left in which the area's rows hold a dark pixel.
    static int TextLeft(const QImage& AImage, const QRect& AArea) {
        for (int x = AArea.left(); x <= AArea.right(); ++x)
            for (int y = AArea.top(); y <= AArea.bottom(); ++y)
                if (qGray(AImage.pixel(x, y)) < 110) return x;
        return AArea.left();
    }
    // The design the server keeps for the board, from its chunks.
    QString KeptDesign() const {
        QString text;
        const int count = Setting("FirstApp.Board.report").toInt();
        for (int chunk = 1; chunk <= count; ++chunk)
            text += Setting(QStringLiteral("FirstApp.Board.report.%1").arg(chunk).toUtf8().constData());
        return text;
    }
    // The pages' texts of the report as the board's preview shows them.
    QString PagesText(const QString& ASocket, const QString& APdf, const char* AMode) {
        QFile::remove(APdf);
        EXPECT_TRUE(TAppInstances::SendString(ASocket, SMessageText, QStringLiteral("pages ") + APdf));
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.design") == QLatin1String(AMode) && QFileInfo(APdf).size() > 0; }, 15000))
            << Setting("desk.design").toStdString() << Outputs();
        const TToolResult text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), APdf, QStringLiteral("-")});
        return QString::fromUtf8(text.Output);
    }
};

TEST_F(DesktopBoardDesignE2ETest, TheRealProgramsBoardDesignsItsReportFromAnEmptyTemplateAndPrintsIt) {
    pid_t desktop = 0;
    QString socket;
    ASSERT_NO_FATAL_FAILURE(StartBoard(desktop, socket));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("designed.pdf"));
    EXPECT_FALSE(PagesText(socket, pdf, "false").contains(QStringLiteral("Anna"))) << "the empty design prints no contact";
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageText, QStringLiteral("chart")));
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.chart").isEmpty(); }, 10000)) << Outputs();
    const QStringList facts = Setting("desk.chart").split(u'/');
    ASSERT_EQ(facts.size(), 7) << facts.join(u'/').toStdString();
    const int chartLeft = facts[1].toInt(), chartWidth = facts[2].toInt(), reportLeft = facts[4].toInt(),
              reportWidth = facts[5].toInt();
    const QByteArray window = WindowOn(desktop, QStringLiteral("Contacts board"));
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    QTest::qWait(1500);
    // The page's places on the screen, by the chart's bars.
    QImage screen = ScreenOf(fScreen);
    ASSERT_FALSE(screen.isNull());
    const QRect bars = Bounds(screen, QColor(0x44, 0x72, 0xC4));
    ASSERT_FALSE(bars.isEmpty()) << Outputs();
    const int pageX = bars.center().x() - (chartLeft + chartWidth / 2);
    MenuAt(desktop, QPoint(pageX + reportLeft + reportWidth / 2, bars.center().y()),
           {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QTest::qWait(1500);
    // The designer has the chart's room as well.
    const QString before = Setting("desk.chart");
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageText, QStringLiteral("chart")));
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.chart") != before; }, 10000)) << Outputs();
    const QStringList designing = Setting("desk.chart").split(u'/');
    ASSERT_EQ(designing.size(), 7);
    EXPECT_GT(designing[5].toInt(), reportWidth) << designing.join(u'/').toStdString();
    const QRect column(pageX + designing[4].toInt(), bars.top() - 40, designing[5].toInt(), 1);
    const QPoint middle(column.center().x(), bars.center().y());
    // The designer's page: the strip above the area's background at the column's middle.
    screen = ScreenOf(fScreen);
    const QRgb background = screen.pixel(middle);
    int pageBottom = middle.y();
    while (pageBottom > 0 && screen.pixel(middle.x(), pageBottom) == background)
        --pageBottom;
    const int pageTop = pageBottom - SDesignTitleHeight + 1;
    ASSERT_GT(pageTop, 0);
    int areaLeft = middle.x();
    while (areaLeft > column.left() && screen.pixel(areaLeft - 1, middle.y()) == background)
        --areaLeft;
    ASSERT_GT(areaLeft - column.left(), 20) << "the data tree left of the page";
    int areaRight = middle.x();
    while (areaRight < column.right() && screen.pixel(areaRight + 1, middle.y()) == background)
        ++areaRight;
    // The page's menu adds a page header (Cut, Copy, Paste and Delete wait for a selection), then,
    // the header selected and so Delete on, a master data band below it.
    MenuAt(desktop, QPoint(middle.x(), pageTop + 6),
           {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
    MenuAt(desktop, QPoint(middle.x(), pageTop + 6),
           {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Down"), QStringLiteral("Return")});
    // The bands' areas at 100 %: the header 10 mm high, the data band 6 mm, each below its title.
    const int headerArea = pageTop + SDesignTitleHeight;
    const int dataArea = headerArea + int(std::lround(10 * 96 / 25.4)) + SDesignTitleHeight;
    // The field Person, the third row of the data tree (under "Data sources" and "Contacts"), onto
    // the data band.
    screen = ScreenOf(fScreen);
    const QRect tree(column.left() + 2, pageTop, areaLeft - column.left() - 10, 200);
    const QList<std::pair<int, int>> rows = TextRows(screen, tree);
    ASSERT_GE(rows.size(), 3) << "the data tree's rows";
    const QRect person(tree.left(), rows[2].first, tree.width(), rows[2].second - rows[2].first + 1);
    DragFromTo(desktop, QPoint(TextLeft(screen, person) + 4, person.center().y()), QPoint(middle.x() - 20, dataArea + 6));
    // The tool bar's first tool, Text, then a click on the header places a text there; the
    // property list's sixth row (below its title, Name, Left, Top, Width and Height) is its Text,
    // edited by keys.
    const QRect tools(column.left() + 2, pageTop - 40, 60, 36);
    const QList<std::pair<int, int>> toolRows = TextRows(screen, tools);
    ASSERT_FALSE(toolRows.isEmpty()) << "the designer's tool bar";
    const QRect textTool(tools.left(), toolRows.back().first, tools.width(), toolRows.back().second - toolRows.back().first + 1);
    MoveTo(desktop, QPoint(TextLeft(screen, textTool) + 6, textTool.center().y()));
    XDoTool(desktop, {QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
    MoveTo(desktop, QPoint(areaLeft + 10, headerArea + 6));
    XDoTool(desktop, {QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(800);
    screen = ScreenOf(fScreen);
    const QRect properties(areaRight + 8, pageTop, column.right() - areaRight - 30, 260);
    const QList<std::pair<int, int>> propertyRows = TextRows(screen, properties);
    ASSERT_GE(propertyRows.size(), 7) << "the property list's rows";
    MoveTo(desktop, QPoint(properties.left() + 10, (propertyRows[6].first + propertyRows[6].second) / 2));
    XDoTool(desktop, {QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
    Keys(desktop, {QStringLiteral("Right"), QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    Type(desktop, QStringLiteral("Our contacts"));
    Keys(desktop, {QStringLiteral("Return")});
    // Below the tree's rows the designer leaves the menu to the board: save, then the report.
    const QPoint belowTree(tree.left() + 10, rows.back().second + 40);
    MenuAt(desktop, belowTree, {QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return KeptDesign().contains(QStringLiteral("[Contacts.Person]")); }, 10000))
        << KeptDesign().toStdString() << Outputs();
    const QJsonObject kept = QJsonDocument::fromJson(KeptDesign().toUtf8()).object();
    const QJsonArray data = kept.value(QStringLiteral("data")).toArray();
    ASSERT_EQ(data.size(), 1) << KeptDesign().toStdString();
    EXPECT_EQ(data[0].toObject().value(QStringLiteral("dataSource")).toString(), QStringLiteral("Contacts"));
    const QJsonArray objects = data[0].toObject().value(QStringLiteral("objects")).toArray();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("[Contacts.Person]"));
    const QJsonArray header = kept.value(QStringLiteral("pageHeader")).toObject().value(QStringLiteral("objects")).toArray();
    ASSERT_EQ(header.size(), 1) << KeptDesign().toStdString();
    EXPECT_EQ(header[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Our contacts"));

    MenuAt(desktop, belowTree, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString pages = PagesText(socket, pdf, "false");
    // The header's text, then the board's contacts by city and then by person, one line each.
    QStringList printed;
    for (const QString& line : pages.split(u'\n'))
        if (!line.trimmed().isEmpty()) printed << line.trimmed();
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Our contacts"), QStringLiteral("Anna"), QStringLiteral("Dora"), QStringLiteral("Anna"), QStringLiteral("Bert"),
                                    QStringLiteral("Emil"), QStringLiteral("Hans"), QStringLiteral("Cleo"), QStringLiteral("Fritz"),
                                    QStringLiteral("Ida")}))
        << pages.toStdString();
}

} // namespace
