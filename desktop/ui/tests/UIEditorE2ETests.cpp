// The default record editor in the real program under Xvfb against the real server program, walked
// with xdotool's keys as a user does: the class INVOICE (a number, a date and a customer of at most
// twelve letters that must be given) made over HTTP, the test's start app opening a new record of
// it in "System.Internals.DataEditorApp"; three invoices typed in and saved with Ctrl+S, Ctrl+N
// giving the next; a fourth without its customer is refused with the text the save gives and the
// form keeps what was typed, its customer row focused; Ctrl+F4 on that edit asks, and Cancel
// keeps the page and the edit; put right and saved, the server holds exactly the four invoices
// typed, read over HTTP.
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

namespace {

using namespace CalvenorE2E;

// A start app whose page is the desk, which opens the editor on a new record of the class its
// "editclass" switch names, and reports the editor's state in the server setting "desk.editor" as
// JSON (caption, status line, the field the editor focused last, modified) twice a second.
const QByteArray SEditorStartApp =
    "export class Start extends App {\n"
    "  async run() {\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Desk';\n"
    "    page.show();\n"
    "    const found = App.where('NAME', WhereOperator.Equal, 'System.Internals.DataEditorApp').select();\n"
    "    const args = new AppArguments();\n"
    "    args.dataClass = this.args.editclass;\n"
    "    const editor = await found[0].newInstanceAsync(args);\n"
    "    await editor.run();\n"
    "    const report = () => {\n"
    "      if (editor.view.disposed) return;\n"
    "      const focused = editor.form.focused;\n"
    "      serverStorage.setItem('desk.editor', JSON.stringify({ caption: editor.view.caption,\n"
    "        status: editor.status.visible ? editor.status.text : '',\n"
    "        focused: typeof focused === 'string' ? focused : (focused?.name ?? ''),\n"
    "        modified: editor.modified }));\n"
    "    };\n"
    "    this.timer = new Timer(500, report);\n"
    "    this.timer.start();\n"
    "  }\n"
    "}\n";

// INVOICE on the test's server: a number, the date it was issued and its customer, a text of at
// most twelve letters that every invoice must have.
void MakeInvoiceClass(THttpClient& AHttp) {
    MakeClass(AHttp, QStringLiteral("1A000000000000000000000000000160"), "INVOICE", "Invoices", "Invoice",
              e2e::Field(0, QStringLiteral("NUM"), "Int", 0, ShownAs("Number")) +
                  e2e::Field(1, QStringLiteral("ISSUED"), "Date", 0, ShownAs("Issued")) +
                  e2e::Field(2, QStringLiteral("CUSTOMER"), "VarString", 12,
                             QStringLiteral("<must>True</must>") + ShownAs("Customer")));
}

class EditorDesktopE2ETest : public TXvfbDesktop<CalvenorE2ETest> {
protected:
    QByteArray StartAppSource() const override { return SEditorStartApp; }
    void SetUp() override {
        TXvfbDesktop<CalvenorE2ETest>::SetUp();
        if (HasFatalFailure()) return;
        fShots = QString::fromLocal8Bit(qgetenv("QUORVANE_EDITOR_SHOTS"));
        if (!fShots.isEmpty()) QDir().mkpath(fShots);
        MakeInvoiceClass(*Http(RootCredentials()));
    }
    // The editor's state as its start app last reported it.
    QJsonObject EditorState() const {
        return QJsonDocument::fromJson(Setting("desk.editor").toUtf8()).object();
    }
    // With QUORVANE_EDITOR_SHOTS set, the screen as a picture in that folder.
    void Shot(const QString& AName) const {
        if (fShots.isEmpty()) return;
        QTest::qWait(400);
        ScreenOf(fScreen).save(fShots + u'/' + AName + QStringLiteral(".png"));
    }
    // One invoice typed into the form from its first row: each value taken with Return, Down to
    // the next row.
    void TypeInvoice(pid_t ADesktop, const QString& ANumber, const QString& ADate, const QString& ACustomer) {
        Type(ADesktop, ANumber);
        Keys(ADesktop, {QStringLiteral("Return"), QStringLiteral("Down")});
        Type(ADesktop, ADate);
        Keys(ADesktop, {QStringLiteral("Return"), QStringLiteral("Down")});
        if (!ACustomer.isEmpty()) Type(ADesktop, ACustomer);
    }

    QString fShots;
};

TEST_F(EditorDesktopE2ETest, TheDefaultEditorSavesTypedInvoicesKeepsARefusedOneAndAsksBeforeItsPageCloses) {
    StartDesktop({QStringLiteral("-editclass"), QStringLiteral("INVOICE")});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    // The window is titled by the active app or its page; the editor's page by its record.
    const QString editor = QStringLiteral("Record editor");
    const QString fresh = QStringLiteral("Invoices: New record");
    QByteArray window;
    const auto titles = [&] {
        QStringList names;
        for (const QByteArray& id : Dialogs(desktop, {}))
            names << QString::fromUtf8(XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(id)}));
        return names.join(u'|').toStdString();
    };
    const bool shown = WaitFor(
        [&] { return !(window = WindowOn(desktop, editor)).isEmpty() || !(window = WindowOn(desktop, fresh)).isEmpty(); },
        60000);
    if (!shown) Shot(QStringLiteral("0-failed"));
    ASSERT_TRUE(shown) << titles() << Outputs();
    XDoTool(desktop, {QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1200"),
                      QStringLiteral("760")});
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    ASSERT_TRUE(WaitFor([&] { return EditorState().value(QStringLiteral("caption")).toString() == fresh; }, 20000))
        << Setting("desk.editor").toStdString() << Outputs();
    Shot(QStringLiteral("0-new"));

    // Three invoices, each saved with Ctrl+S; Ctrl+N starts the next on a new record.
    const struct {
        const char* Number;
        const char* Date;
        const char* Customer;
    } typed[] = {{"1001", "2026-12-28", "Nora"}, {"1002", "2026-12-29", "Olaf"}, {"1003", "2026-12-30", "Pia"}};
    for (const auto& invoice : typed) {
        SCOPED_TRACE(invoice.Number);
        TypeInvoice(desktop, QLatin1String(invoice.Number), QLatin1String(invoice.Date), QLatin1String(invoice.Customer));
        Shot(QStringLiteral("1-typed-%1").arg(QLatin1String(invoice.Number)));
        Keys(desktop, {QStringLiteral("ctrl+s")});
        const QString saved = QStringLiteral("%1|%2|%3").arg(QLatin1String(invoice.Number), QLatin1String(invoice.Date),
                                                            QLatin1String(invoice.Customer));
        ASSERT_TRUE(WaitFor([&] { return Invoices().contains(saved); }, 20000))
            << Invoices().join(u',').toStdString() << " | " << Setting("desk.editor").toStdString() << Outputs();
        Keys(desktop, {QStringLiteral("ctrl+n")});
        ASSERT_TRUE(WaitFor([&] { return EditorState().value(QStringLiteral("caption")).toString() == fresh; }, 20000))
            << Setting("desk.editor").toStdString();
    }

    // The fourth without its customer: the save is refused, with the text it gives and the
    // customer's row focused, and what was typed stays.
    TypeInvoice(desktop, QStringLiteral("1004"), QStringLiteral("2026-12-31"), {});
    Keys(desktop, {QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return !EditorState().value(QStringLiteral("status")).toString().isEmpty(); }, 20000))
        << Setting("desk.editor").toStdString() << Outputs();
    Shot(QStringLiteral("2-refused"));
    QJsonObject state = EditorState();
    EXPECT_TRUE(state.value(QStringLiteral("status")).toString().contains(QStringLiteral("CUSTOMER")))
        << Setting("desk.editor").toStdString();
    EXPECT_EQ(state.value(QStringLiteral("focused")).toString(), QStringLiteral("CUSTOMER"));
    EXPECT_TRUE(state.value(QStringLiteral("modified")).toBool());
    EXPECT_EQ(Invoices().size(), 3) << Invoices().join(u',').toStdString();

    // Ctrl+F4 asks about the edit; Cancel (Escape) keeps the page with it.
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    QList<QByteArray> asked;
    ASSERT_TRUE(WaitFor([&] { return !(asked = Dialogs(desktop, window)).isEmpty(); }, 20000)) << Outputs();
    EXPECT_EQ(QString::fromUtf8(XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(asked.back())})),
              QStringLiteral("Unsaved changes"));
    Shot(QStringLiteral("3-asked"));
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(asked.back())});
    Keys(desktop, {QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return Dialogs(desktop, window).isEmpty(); }, 20000)) << Outputs();
    QTest::qWait(1500);
    EXPECT_EQ(QString::fromUtf8(XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(window)})),
              QStringLiteral("Quorvane - ") + fresh + QStringLiteral(" *"))
        << "the page stays with its edit";
    state = EditorState();
    EXPECT_EQ(state.value(QStringLiteral("caption")).toString(), fresh + QStringLiteral(" *"));
    EXPECT_TRUE(state.value(QStringLiteral("modified")).toBool()) << Setting("desk.editor").toStdString();

    // Put right in the focused customer row and saved: the server holds what the screen showed.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Type(desktop, QStringLiteral("Quentin"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return Invoices().size() == 4; }, 20000))
        << Invoices().join(u',').toStdString() << " | " << Setting("desk.editor").toStdString() << Outputs();
    Shot(QStringLiteral("4-saved"));
    EXPECT_EQ(Invoices(), (QStringList{QStringLiteral("1001|2026-12-28|Nora"), QStringLiteral("1002|2026-12-29|Olaf"),
                                       QStringLiteral("1003|2026-12-30|Pia"), QStringLiteral("1004|2026-12-31|Quentin")}));
    EXPECT_TRUE(WaitFor([&] { return !EditorState().value(QStringLiteral("modified")).toBool(); }, 10000));
    // Saved, the page closes without a question.
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    EXPECT_TRUE(WaitFor([&] { return !WindowOn(desktop, QStringLiteral("Desk")).isEmpty(); }, 20000)) << Outputs();
    EXPECT_TRUE(Dialogs(desktop, window).isEmpty());
}

// DEVICE (a name, its caption) with the devices Alpha, Bravo and Charlie, and LENDING, whose
// Device is a lookup of kind List of DEVICE showing its name.
// Where the arrow of the form's first row lies in the editor's window of 1200 by 800.
const QPoint SArrow(1100, 102);

class ListLookupDesktopE2ETest : public EditorDesktopE2ETest {
protected:
    void SetUp() override {
        EditorDesktopE2ETest::SetUp();
        if (HasFatalFailure()) return;
        const std::unique_ptr<THttpClient> http = Http(RootCredentials());
        MakeClass(*http, QStringLiteral("1A000000000000000000000000000161"), "DEVICE", "Devices", "Device",
                  e2e::Field(0, QStringLiteral("NAME"), "VarString", 40, ShownAs("Name")));
        ASSERT_FALSE(HasFatalFailure());
        MakeClass(*http, QStringLiteral("1A000000000000000000000000000162"), "LENDING", "Lendings", "Lending",
                  e2e::Field(0, QStringLiteral("DEVICE"), "FixString", 32,
                             ShownAs("Device") +
                                 QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>DEVICE</dataClass><type>list</type>"
                                                "<byRef>true</byRef><keyField>ID</keyField><fields>") +
                                 e2e::Field(0, QStringLiteral("NAME"), "VarString", 40, ShownAs("Name")) +
                                 QStringLiteral("</fields></lookUp>")) +
                      e2e::Field(1, QStringLiteral("NOTE"), "VarString", 40, ShownAs("Note")));
        ASSERT_FALSE(HasFatalFailure());
        for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
            const THttpAnswer added = http->Post(
                "/record/add", Form({{"CLS", QStringLiteral("DEVICE")},
                                     {"ID", QStringLiteral("DEV-%1").arg(QLatin1String(name))},
                                     {"fields", QStringLiteral(R"([{"name":"NAME","value":"%1"}])").arg(QLatin1String(name))}}));
            ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        }
    }
    // The devices of the lendings the server holds, sorted.
    QStringList LentDevices() const {
        const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("LENDING")}}));
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        QStringList devices;
        for (const auto& value : Records(read))
            devices << value.toObject().value(QStringLiteral("DEVICE")).toString().trimmed();
        devices.sort();
        return devices;
    }
    // The program's visible windows without a title: its open popups.
    QList<QByteArray> Popups(pid_t ADesktop) const {
        const QList<QByteArray> titled = Dialogs(ADesktop, {});
        QList<QByteArray> found;
        for (const QByteArray& id :
             XDoTool(ADesktop, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(ADesktop)})
                 .split('\n'))
            if (!id.isEmpty() && !titled.contains(id)) found << id;
        return found;
    }
    // The geometry of a window on the screen.
    QRect Geometry(pid_t ADesktop, const QByteArray& AWindow) const {
        QMap<QByteArray, int> values;
        for (const QByteArray& line :
             XDoTool(ADesktop, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(AWindow)})
                 .split('\n'))
            if (const qsizetype at = line.indexOf('='); at > 0) values.insert(line.left(at), line.mid(at + 1).toInt());
        return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
    }
};

// A click on the arrow of a List lookup opens its list, which stays open and takes a device by a
// click; the list opened by F4 takes each of several quick Down presses. The server holds the
// devices so chosen.
TEST_F(ListLookupDesktopE2ETest, AListLookupOpensByAClickStaysOpenAndTakesQuickDownPresses) {
    StartDesktop({QStringLiteral("-editclass"), QStringLiteral("LENDING")});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    const QString fresh = QStringLiteral("Lendings: New record");
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Record editor"))).isEmpty() ||
                                     !(window = WindowOn(desktop, fresh)).isEmpty(); },
                        60000))
        << Outputs();
    Arrange(desktop, window);
    ASSERT_TRUE(WaitFor([&] { return EditorState().value(QStringLiteral("caption")).toString() == fresh; }, 20000))
        << Setting("desk.editor").toStdString() << Outputs();
    Shot(QStringLiteral("0-new"));

    // The arrow at the right end of the Device row, the form's first.
    ASSERT_TRUE(Popups(desktop).isEmpty());
    Click(desktop, window, SArrow.x(), SArrow.y());
    QList<QByteArray> popups;
    ASSERT_TRUE(WaitFor([&] { return !(popups = Popups(desktop)).isEmpty(); }, 5000)) << Outputs();
    QTest::qWait(1500);
    Shot(QStringLiteral("1-list"));
    ASSERT_EQ(Popups(desktop), popups) << "the list stays open after the click";
    // Bravo, the middle of the three, clicked in the list.
    const QRect list = Geometry(desktop, popups.value(0));
    ASSERT_TRUE(list.isValid());
    Click(desktop, window, list.center().x() - Geometry(desktop, window).x(), list.center().y() - Geometry(desktop, window).y());
    EXPECT_TRUE(WaitFor([&] { return Popups(desktop).isEmpty(); }, 5000));
    Shot(QStringLiteral("2-chosen"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return LentDevices() == QStringList{QStringLiteral("DEV-Bravo")}; }, 20000))
        << LentDevices().join(u',').toStdString() << " | " << Setting("desk.editor").toStdString() << Outputs();

    // The next lending: three quick Down presses on the closed list step to Charlie and stay on the
    // row. The pointer is out of the list's way, where its hover would pick a row of its own.
    XDoTool(desktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                      QStringLiteral("600"), QStringLiteral("500")});
    const auto next = [&] {
        Keys(desktop, {QStringLiteral("ctrl+n")});
        ASSERT_TRUE(WaitFor([&] { return EditorState().value(QStringLiteral("caption")).toString() == fresh; }, 20000))
            << Setting("desk.editor").toStdString();
        EXPECT_EQ(EditorState().value(QStringLiteral("focused")).toString(), QStringLiteral("DEVICE"));
    };
    const auto quickly = [&](const QStringList& AKeys) {
        XDoTool(desktop, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")} + AKeys);
        QTest::qWait(800);
    };
    next();
    quickly({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});
    Shot(QStringLiteral("3-stepped"));
    EXPECT_EQ(EditorState().value(QStringLiteral("focused")).toString(), QStringLiteral("DEVICE"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return LentDevices() == QStringList({QStringLiteral("DEV-Bravo"), QStringLiteral("DEV-Charlie")}); }, 20000))
        << LentDevices().join(u',').toStdString() << " | " << Setting("desk.editor").toStdString() << Outputs();

    // And the last: F4 opens the list on its first device, two quick Down presses reach Charlie,
    // Return takes it.
    next();
    Keys(desktop, {QStringLiteral("F4")});
    ASSERT_TRUE(WaitFor([&] { return !Popups(desktop).isEmpty(); }, 5000)) << Outputs();
    quickly({QStringLiteral("Down"), QStringLiteral("Down")});
    Shot(QStringLiteral("4-down"));
    Keys(desktop, {QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return Popups(desktop).isEmpty(); }, 5000));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    EXPECT_TRUE(WaitFor([&] {
        return LentDevices() ==
               QStringList({QStringLiteral("DEV-Bravo"), QStringLiteral("DEV-Charlie"), QStringLiteral("DEV-Charlie")});
    }, 20000)) << LentDevices().join(u',').toStdString() << " | " << Setting("desk.editor").toStdString() << Outputs();
}

// The editor in a main window of this process (offscreen) on the real server: its members reached
// through the script, its dialogs answered as they come.
class EditorWindowE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        MakeInvoiceClass(*Http(RootCredentials()));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(OpenAs(true), nullptr);
    }
    // The editor started on INVOICE with the arguments (the record's id, "dialog"), as "editor".
    void OpenEditor(const QString& AArguments) {
        Script(QStringLiteral("const args = new AppArguments(); args.dataClass = 'INVOICE'; %1;"
                              "globalThis.editor = undefined;"
                              "App.where('NAME', WhereOperator.Equal, 'System.Internals.DataEditorApp').select()[0]"
                              ".newInstanceAsync(args).then((i) => { globalThis.editor = i; return i.run(); }); return ''")
                   .arg(AArguments));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return typeof editor?.form")) == u"object"; }, 30000))
            << Rows().join(u'|').toStdString();
    }
    // The next modal window's texts kept, and its button of that caption clicked.
    void Answer(const QString& AButton, QStringList& ATexts) {
        OnModal([AButton, &ATexts](QWidget* AModal) {
            for (const QLabel* label : AModal->findChildren<QLabel*>())
                ATexts << label->text();
            for (QAbstractButton* button : AModal->findChildren<QAbstractButton*>())
                if (button->text().remove(u'&') == AButton) button->click();
        });
    }
    // The invoice INV1 on the server, held by another session of root.
    std::unique_ptr<TYRClient> HeldInvoice() {
        const THttpAnswer added = Http(RootCredentials())->Post(
            "/record/add", Form({{"CLS", QStringLiteral("INVOICE")},
                                 {"ID", QStringLiteral("INV1")},
                                 {"fields", QStringLiteral(R"([{"name":"NUM","value":7},{"name":"CUSTOMER","value":"Nora"}])")}}));
        EXPECT_EQ(added.Status, 200) << added.Body.toStdString();
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* invoice = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("INVOICE"));
        EXPECT_NE(invoice, nullptr);
        if (!invoice) return other;
        fHeld = TRef<TDataRecords>(new TDataRecords(other->Session(), invoice));
        fHeld->Open();
        EXPECT_EQ(fHeld->Count(), 1);
        if (fHeld->Count() == 1) {
            EXPECT_TRUE(fHeld->Get<TDataRecord>(0)->ExclusiveLock(true));
        }
        return other;
    }
    void TearDown() override {
        fHeld = nullptr;
        ViewHostE2ETest::TearDown();
    }
    TRef<TDataRecords> fHeld;
};

// A stored record that another session holds opens read-only and says who holds it; its commands
// that change it are off. A new record's edit: the window's close asks about the editor's changes
// once, and so does opening another record in the editor; Cancel keeps the window and the edit,
// Save stores the record, and the window then closes.
TEST_F(EditorWindowE2ETest, AHeldRecordOpensReadOnlyAndTheWindowsCloseAsksOnceAboutAnEdit) {
    std::unique_ptr<TYRClient> other = HeldInvoice();
    ASSERT_FALSE(HasFatalFailure());
    OpenEditor(QStringLiteral("args.id = 'INV1'"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return editor.view.caption")) == u"Invoices: INV1"; }, 10000))
        << Script(QStringLiteral("return editor.view.caption")).toStdString();
    EXPECT_EQ(Script(QStringLiteral("return editor.readOnly")), QStringLiteral("true"));
    EXPECT_TRUE(Script(QStringLiteral("return editor.status.text")).contains(QStringLiteral("locked")))
        << Script(QStringLiteral("return editor.status.text")).toStdString();
    EXPECT_EQ(Script(QStringLiteral("return editor.form.options.readOnly")), QStringLiteral("true"));
    EXPECT_EQ(Script(QStringLiteral("return editor.commands.filter((c) => c.enabled()).map((c) => c.label).join(',')")),
              QStringLiteral("New,Properties"));

    OpenEditor({});
    Script(QStringLiteral("const r = editor.record; r.getField('NUM').value = 9; r.getField('CUSTOMER').value = 'Ann'; return ''"));
    ASSERT_EQ(Script(QStringLiteral("return editor.modified")), QStringLiteral("true"));
    QStringList asked;
    Answer(QStringLiteral("Cancel"), asked);
    fWindow->close();
    ASSERT_TRUE(fWindow) << "Cancel keeps the window";
    EXPECT_EQ(asked.filter(QStringLiteral("unsaved changes")).size(), 1) << asked.join(u'|').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return editor.modified")), QStringLiteral("true"));
    // Another record in the editor asks too; Cancel keeps this one.
    QStringList switching;
    Answer(QStringLiteral("Cancel"), switching);
    Script(QStringLiteral("globalThis.opened = undefined; editor.open('INV1').then((r) => { globalThis.opened = r; }); return ''"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return opened")) == u"false"; }, 10000))
        << Script(QStringLiteral("return opened")).toStdString();
    EXPECT_FALSE(switching.filter(QStringLiteral("holds unsaved changes. Save them?")).isEmpty())
        << switching.join(u'|').toStdString();
    EXPECT_EQ(Script(QStringLiteral("return editor.record.isNew + ' ' + editor.modified")), QStringLiteral("true true"));

    asked.clear();
    Answer(QStringLiteral("Save"), asked);
    fWindow->close();
    EXPECT_EQ(asked.filter(QStringLiteral("unsaved changes")).size(), 1) << asked.join(u'|').toStdString();
    const auto customers = [&] {
        QStringList names;
        const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("INVOICE")}}));
        for (const auto& value : Records(read))
            names << value.toObject().value(QStringLiteral("CUSTOMER")).toString();
        names.sort();
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return customers() == QStringList({QStringLiteral("Ann"), QStringLiteral("Nora")}); }, 10000))
        << customers().join(u',').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 20000)) << "the window closes once saved";
}

// A new record whose save is refused is still a new record to the page: its title says so and the
// typed value stays; once stored, a class without a caption field titles it by its ID.
TEST_F(EditorWindowE2ETest, ARefusedNewRecordKeepsItsTitleUntilTheServerHoldsIt) {
    OpenEditor(QString());
    const auto caption = [&] { return Script(QStringLiteral("return editor.view.caption")); };
    EXPECT_EQ(caption(), QStringLiteral("Invoices: New record"));
    EXPECT_EQ(Script(QStringLiteral("editor.record.getField('NUM').value = 5; return String(editor.save())")),
              QStringLiteral("false"));
    EXPECT_EQ(caption(), QStringLiteral("Invoices: New record"));
    EXPECT_EQ(Script(QStringLiteral("return String(editor.record.getField('NUM').value)")), QStringLiteral("5"));
    EXPECT_EQ(Script(QStringLiteral("editor.record.getField('CUSTOMER').value = 'Lea'; return String(editor.save())")),
              QStringLiteral("true"));
    const QString id = Script(QStringLiteral("return String(editor.record.getField('ID').value).trim()"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(caption(), QStringLiteral("Invoices: ") + id);
    const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("INVOICE")}}));
    const QJsonArray stored = Records(read);
    ASSERT_EQ(stored.size(), 1) << read.Body.toStdString();
    EXPECT_EQ(stored[0].toObject().value(QStringLiteral("CUSTOMER")).toString(), QStringLiteral("Lea"));
}

// In a dialog, Save and Close shows the dialog again while the save is refused, the refusal in its
// line, and closes it once the save goes through; the record is on the server then.
TEST_F(EditorWindowE2ETest, InADialogSaveAndCloseKeepsItOpenWhileTheSaveIsRefused) {
    QStringList seen;
    int step = 0;
    QTimer answering;
    answering.setInterval(20);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        QAbstractButton* save = nullptr;
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text().remove(u'&') == u"Save and Close") save = button;
        if (!save) return;
        if (step == 0) {
            // A number without its customer: refused.
            step = 1;
            Script(QStringLiteral("editor.record.getField('NUM').value = 5; return ''"));
            save->click();
        } else if (step == 1) {
            const QString status = Script(QStringLiteral("return editor.status.text"));
            if (status.isEmpty()) return;
            step = 2;
            seen << status;
            Script(QStringLiteral("editor.record.getField('CUSTOMER').value = 'Lea'; return ''"));
            save->click();
            answering.stop();
        }
    });
    answering.start();
    OpenEditor(QStringLiteral("args.dialog = 'true'"));
    const auto customers = [&] {
        QStringList names;
        const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("INVOICE")}}));
        for (const auto& value : Records(read))
            names << value.toObject().value(QStringLiteral("CUSTOMER")).toString();
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return customers() == QStringList{QStringLiteral("Lea")}; }, 10000))
        << customers().join(u',').toStdString() << " | " << seen.join(u'|').toStdString();
    ASSERT_EQ(seen.size(), 1) << "the dialog came again after the refusal";
    EXPECT_TRUE(seen[0].contains(QStringLiteral("CUSTOMER"))) << seen[0].toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 5000)) << "and then closes";
}

} // namespace
