// What the desktop walk's programs share: the real server program with the example package
// installed by the repository's install script and its twelve contacts added over HTTP, a main
// window of this process logged in to it that runs the example's board, and a letter of the
// example with checked-in files shown in its files view, its versions view and a file view.
#pragma once

#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "runner/tests/AppsE2ESupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.FileViewers.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include <QGridLayout>

#include <tuple>
#include <utility>

namespace DesktopWalkTests {

using namespace CalvenorE2E;

inline constexpr int SContacts = 12;
// The example's contacts: person, city, amount.
using TPerson = std::tuple<const char*, const char*, int>;
inline const TPerson SPeople[SContacts] = {
    {"Anna", "Graz", 42}, {"Bert", "Linz", 7},   {"Cleo", "Wels", 19},  {"Dora", "Graz", 33},
    {"Emil", "Linz", 12}, {"Fritz", "Wels", 27}, {"Gina", "Graz", 5},   {"Hans", "Linz", 51},
    {"Ida", "Wels", 8},   {"Jan", "Graz", 64},   {"Kurt", "Linz", 3},   {"Lena", "Wels", 22},
};

class DesktopWalkE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        // The README's step: the example package installed by the install script.
        const TToolResult installed =
            InstallPackage({QStringLiteral("-host"), Host(), QStringLiteral("-passwordstdin"), SExample},
                           Server->RootPassword, fHomes.path() + QStringLiteral("/install"));
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        QMap<QString, TApplication*> byName;
        for (int32_t i = 0; i < apps->Count(); ++i)
            byName.insert(apps->Get(i)->GetName(), apps->Get(i));
        ASSERT_TRUE(byName.contains(QStringLiteral("FirstApp"))) << byName.keys().join(u',').toStdString();
        TApplication* first = byName.value(QStringLiteral("FirstApp"));
        if (fAsInstalled) {
            // The apps the test's start app hid below it are without a parent again, as the
            // server's set-up made them; the test's start app goes below the example's.
            for (TApplication* app : byName)
                if (const TRef<IApplication> parent = app->GetParentApp(); parent && parent->GetName() == u"Desk.Start") {
                    app->SetParentApp(nullptr);
                    app->Save();
                }
            byName.value(QStringLiteral("Desk.Start"))->SetParentApp(first);
            byName.value(QStringLiteral("Desk.Start"))->Save();
            return;
        }
        // The example's start app is the navigation's root: the test's start app and the
        // command-line app below it.
        for (const char* below : {"Desk.Start", "FirstApp.Contacts"}) {
            TApplication* app = byName.value(QString::fromLatin1(below));
            ASSERT_NE(app, nullptr) << below;
            app->SetParentApp(first);
            app->Save();
        }
        const auto http = Http(RootCredentials());
        const QList<TPerson> people = People();
        for (int i = 0; i < people.size(); ++i) {
            const auto& [person, city, amount] = people[i];
            const THttpAnswer added = http->Post(
                "/record/add",
                Form({{"CLS", QStringLiteral("FA_CONTACT")},
                      {"ID", QStringLiteral("W%1").arg(i, 2, 10, QChar(u'0'))},
                      {"fields", QStringLiteral(R"([{"name":"PERSON","value":"%1"},{"name":"CITY","value":"%2"},)"
                                                R"({"name":"AMOUNT","value":%3}])")
                                     .arg(QLatin1String(person), QLatin1String(city))
                                     .arg(amount)}}));
            ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        }
    }
    void TearDown() override {
        if (fRecords && fContacts) fRecords->SetSource(TVariant());
        fContacts = nullptr;
        ViewHostE2ETest::TearDown();
        UITests::UseGalleryStyle(false);
    }

    // The contacts the set-up adds.
    virtual QList<TPerson> People() const { return QList<TPerson>(std::begin(SPeople), std::end(SPeople)); }
    // The navigation's nodes by label, depth first.
    QMap<QString, TUINavigationNode*> NavigationNodes() const {
        QMap<QString, TUINavigationNode*> nodes;
        TAppsViewModel* model = fWindow->NavigationView()->Tree()->Model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
            for (int row = 0; row < model->rowCount(AParent); ++row) {
                const QModelIndex index = model->index(row, 0, AParent);
                nodes.insert(index.data().toString(), TAppsViewModel::NodeOf(index));
                walk(index);
            }
        };
        walk({});
        return nodes;
    }
    // The walk put the test's start app below the example's: for the real program it is the root
    // again, with the example and the dashboard (the root of a system that has it without a
    // parent) below it.
    void StartAppAsRoot() {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        TApplication* start = nullptr;
        TApplication* first = nullptr;
        TApplication* dashboard = nullptr;
        for (int32_t i = 0; i < apps->Count(); ++i) {
            if (apps->Get(i)->GetName() == u"Desk.Start") start = apps->Get(i);
            if (apps->Get(i)->GetName() == u"FirstApp") first = apps->Get(i);
            if (apps->Get(i)->GetName() == u"System.Dashboard") dashboard = apps->Get(i);
        }
        ASSERT_TRUE(start && first && dashboard);
        start->SetParentApp(nullptr);
        start->Save();
        for (TApplication* below : {first, dashboard}) {
            below->SetParentApp(start);
            below->Save();
        }
    }
    // The socket of the desktop's instance, where its start app takes messages.
    static QString SocketOf(pid_t ADesktop) {
        for (const TAppInstance& window : Windows())
            if (window.Pid == ADesktop) return window.Socket;
        return {};
    }
    // The main window at the gallery's size with the board run from the navigation.
    void OpenBoard() {
        ASSERT_NE(OpenAs(false), nullptr);
        fWindow->showNormal();
        fWindow->resize(1400, 860);
        TUINavigationNode* board = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (board = NavigationNodes().value(QStringLiteral("Contacts board"))) != nullptr; }, 20000))
            << NavigationNodes().keys().join(u',').toStdString();
        fWindow->NavigationView()->ActivateNode(board);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return typeof firstAppBoard")) == u"object"; },
                                    30000))
            << Rows().join(u'\n').toStdString();
        fRecords = qobject_cast<::TDataRecordsView*>(Widget(QStringLiteral("firstAppBoard.records")));
        fForm = qobject_cast<TAttributesMask*>(Widget(QStringLiteral("firstAppBoard.form")));
        ASSERT_NE(fRecords, nullptr);
        ASSERT_NE(fForm, nullptr);
        // The records view has no script calls yet, so the board's "source" does not reach it: the
        // view gets the contacts of the window's session as the board's query would give them.
        if (fRecords->RootLevel()->SubLevels().Count() == 0) {
            TSession* session = fWindow->yrClient()->Session();
            fContacts = TRef<TDataRecords>(
                new TDataRecords(session, session->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"))));
            fContacts->Open();
            fRecords->SetSource(UIScript::VariantOf(fContacts.get()));
            fRecords->SetSorting(TVariant("PERSON"));
            fRecords->GotoFirst();
        }
        ASSERT_EQ(fRecords->RootLevel()->SubLevels().Count(), 1);
        // The board focuses its first contact itself, as the real program shows it; the form follows
        // the records view, which hands its focused contact over after its focus delay, and the form
        // lays its rows out then. Pictures taken before show no rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fForm->Record() != nullptr && fForm->Root()->ViewCount() > 0; }, 5000))
            << "the form follows the contact the board focused";
        QApplication::processEvents();
    }
    TRecordsViewModel* Model() const { return fRecords->RootLevel()->SubLevels().Get(0)->DataView()->Model(); }
    // The column of the records view's field.
    int Column(const QString& AName) const {
        TRecordsViewStructure* structure = fRecords->RootLevel()->SubLevels().Get(0)->Structure();
        QStringList names;
        for (size_t i = 0; i < structure->Columns.size(); ++i) {
            const TRecordsView_Column& column = *structure->Columns[i];
            if (column.Name().compare(AName, Qt::CaseInsensitive) == 0 ||
                column.jsName().compare(AName, Qt::CaseInsensitive) == 0)
                return int(i);
            names << column.Name();
        }
        ADD_FAILURE() << "no column " << AName.toStdString() << " among " << names.join(u',').toStdString();
        return 0;
    }
    // The texts of the field's column in the order the view shows its records.
    QStringList Shown(const QString& AName) const {
        QStringList texts;
        for (const int32_t record : Model()->VisibleRecords())
            texts << Model()->IndexOfRecord(record, Column(AName)).data().toString();
        return texts;
    }
    // The walk's pictures of the window, the records view with the form, the chart and the report.
    void SaveShots(bool ADark) {
        SaveShot(QStringLiteral("main-window"), ADark, fWindow);
        SaveShot(QStringLiteral("records-view"), ADark, fRecords);
        SaveShot(QStringLiteral("record-form"), ADark, fForm);
        SaveShot(QStringLiteral("chart"), ADark, dynamic_cast<THostView*>(Native(QStringLiteral("firstAppBoard.chart"))));
        SaveShot(QStringLiteral("report"), ADark,
                 dynamic_cast<THostView*>(Native(QStringLiteral("firstAppBoard.report"))));
    }

    // The server's apps as the install left them, with no contacts.
    bool fAsInstalled = false;
    QPointer<::TDataRecordsView> fRecords;
    QPointer<TAttributesMask> fForm;
    TRef<TDataRecords> fContacts;
};

// The walks that read the X server's screen and drive the program with xdotool.
template <class TBase> using TOnScreen = TXvfbDesktop<TBase>;

// A viewer record of SYS$VIEWER saved on the server: the file type and the library's base name.
// The set-up ships a viewer for most types: that record is changed then.
inline void AddViewer(TYRClient* AClient, const QString& AType, const QString& ALibrary) {
    TFileViewRecord* viewer = AClient->GetFileViewers()->GetByFileType(AType);
    if (viewer && viewer->GetFileType().compare(AType, Qt::CaseInsensitive) == 0)
        viewer->Edit();
    else
        viewer = static_cast<TFileViewRecord*>(AClient->GetFileViewers()->Add());
    viewer->SetFileType(AType);
    viewer->SetLibrary_(ALibrary);
    viewer->Save();
}

// A letter of the example; its set keeps it.
struct TLetter {
    TRef<TDataRecords> Set;
    TDataRecord* Record = nullptr;
    // "major.minor" of its current version.
    QString Version() const { return QStringLiteral("%1.%2").arg(Record->VersionMajor()).arg(Record->VersionMinor()); }
};

// One file checked into a letter: its name in the letter, the file on disk, the version's comment.
struct TCheckIn {
    QString Name;
    QString Path;
    QString Comment;
};

// A new letter with the title, each file checked in as a version of its own, in that order.
inline TLetter CheckedInLetter(TYRClient* AClient, const QString& ATitle, const QList<TCheckIn>& AFiles) {
    TLetter letter;
    TDataClass* letters = AClient->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_LETTER"));
    if (!letters) {
        ADD_FAILURE() << "the example's letters are missing";
        return letter;
    }
    letter.Set = TRef<TDataRecords>(new TDataRecords(AClient->Session(), letters));
    letter.Record = static_cast<TDataRecord*>(letter.Set->Add());
    letter.Record->SetValueByName(QStringLiteral("TITLE"), ATitle);
    for (qsizetype i = 0; i < AFiles.size(); ++i) {
        if (i > 0) letter.Record->CheckOut();
        letter.Record->Files()->Add(AFiles[i].Name, AFiles[i].Path);
        letter.Record->CheckIn(-1, -1, AFiles[i].Comment);
        letter.Record->Save();
    }
    return letter;
}

// A letter's files view above its versions view, and beside them the file view that shows the
// file picked in the files view.
class TLetterPane : public QWidget {
public:
    TLetterPane(TYRClient* AClient, TDataRecord* ALetter)
        : Files(new TFilesView()), Versions(new TFilesView()), FileView(new TFileView()) {
        auto* grid = new QGridLayout(this);
        for (TFilesView* view : {Files, Versions}) {
            view->SetClient(AClient);
            view->setFixedWidth(380);
        }
        FileView->SetClient(AClient);
        grid->addWidget(Files, 0, 0);
        grid->addWidget(Versions, 1, 0);
        grid->addWidget(FileView, 0, 1, 2, 1);
        grid->setColumnStretch(1, 1);
        resize(980, 520);
        show();
        Files->SetEnableSelectionDelay(false);
        Files->RegisterTarget(FileView);
        Files->SetRecord(ALetter);
        Versions->SetShowVersions(true);
        Versions->SetRecord(ALetter);
    }
    ~TLetterPane() override { Files->UnregisterTarget(FileView); }
    TLetterPane(const TLetterPane&) = delete;
    TLetterPane& operator=(const TLetterPane&) = delete;

    // The names the files view lists, in its order.
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < Files->Model->rowCount(); ++r)
            names << Files->Model->index(r, Tree_Name).data().toString();
        return names;
    }
    // The versions view's first row: the newest version's "major.minor · user · time".
    QString NewestVersion() const {
        return Versions->Model->rowCount() > 0 ? Versions->Model->index(0, 0).data().toString() : QString();
    }
    // Picks the file of that name in the files view, which hands it to the file view.
    void Pick(const QString& AName) {
        for (int r = 0; r < Files->Model->rowCount(); ++r)
            if (Files->Model->index(r, Tree_Name).data().toString() == AName)
                Files->Tree->setCurrentIndex(Files->Model->index(r, Tree_Name));
    }

    TFilesView* Files;
    TFilesView* Versions;
    TFileView* FileView;
};

} // namespace DesktopWalkTests
