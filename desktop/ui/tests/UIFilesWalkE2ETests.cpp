// The files views of two letters in the real program under Xvfb against the real server program,
// walked with xdotool's keys and clicks as a user does: a file copied in one letter's files view
// with Ctrl+C and pasted into the other's through its context menu's "Paste as Link" becomes a link
// the server holds; the same paste again adds nothing and is answered by a message.
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

namespace {

using namespace CalvenorE2E;

class FilesWalkE2ETest : public TXvfbDesktop<CalvenorE2ETest> {
protected:
    FilesWalkE2ETest() { SetUpKind = e2e::TSetUp::Classes; }
    QString SourceFile() const { return fHomes.path() + QStringLiteral("/road.txt"); }
    // Two letters made by the start app, the first with the file; their files views side by side
    // on its page, the source on the left. Their ids go to the server setting "desk.letters".
    QByteArray StartAppSource() const override {
        return QByteArray("export class Start extends App {\n"
                          "  async run() {\n"
                          "    const { letter } = await import('class:letter');\n"
                          "    const make = (title, path) => {\n"
                          "      const d = new letter(); d.getField('TITLE').value = title; d.save();\n"
                          "      if (path) { d.checkOut(); d.files.add(path); d.checkIn('first'); d.save(); }\n"
                          "      return d;\n"
                          "    };\n"
                          "    this.source = make('Source', '") +
               SourceFile().toUtf8() +
               QByteArray("');\n"
                          "    this.target = make('Target');\n"
                          "    const page = new PageView(this);\n"
                          "    page.caption = 'Links';\n"
                          "    const from = new FilesView(page); from.align = 3; from.width = 500;\n"
                          "    from.source = this.source;\n"
                          "    const to = new FilesView(page); to.align = 5; to.source = this.target;\n"
                          "    page.show();\n"
                          "    serverStorage.setItem('desk.letters', this.source.getField('ID').value + ' ' +\n"
                          "      this.target.getField('ID').value);\n"
                          "  }\n"
                          "}\n");
    }
    // "name|LINKD" of each file the server holds for the letter's current version.
    QStringList StoredFiles(const QString& AId) const {
        TDataClass* letter = fRoot->Session()->GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
        if (!letter) return {QStringLiteral("no class")};
        const TRef<IData> row = fRoot->Session()->Server()->RecordRead(nullptr, letter, false, AId);
        if (!row || row->GetRecordsCount() != 1) return {QStringLiteral("no letter")};
        const QString version = V2Str(row->GetValueByName(0, QStringLiteral("VER"))).trimmed();
        const TRef<IData> files = fRoot->Session()->Server()->FilesRead(nullptr, letter, nullptr, version);
        QStringList names;
        for (int32_t r = 0; files && r < files->GetRecordsCount(); ++r)
            names << V2Str(files->GetValueByName(r, QStringLiteral("NAME"))).trimmed() + u'|' +
                         V2Str(files->GetValueByName(r, QStringLiteral("LINKD"))).trimmed();
        return names;
    }
};

TEST_F(FilesWalkE2ETest, PasteAsLinkFromTheMenuLinksTheCopiedFileOnceAndSaysSoTheSecondTime) {
    WriteFile(SourceFile(), QByteArray("a file of the road\n"));
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Links"))).isEmpty(); }, 60000))
        << Outputs();
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.letters").isEmpty(); }, 30000)) << Outputs();
    const QStringList ids = Setting("desk.letters").split(u' ');
    ASSERT_EQ(ids.size(), 2);
    Arrange(desktop, window);
    QTest::qWait(1500);

    // The source's file: a click into its tree below the rows, Down to the file, Ctrl+C.
    Click(desktop, window, 250, 650);
    Keys(desktop, {QStringLiteral("Down"), QStringLiteral("ctrl+c")});
    // The target's tree: its context menu below its (no) rows. Without a selection it offers Check
    // Out, New Folder, Refresh, Paste and Paste as Link.
    const auto pasteAsLink = [&] {
        Click(desktop, window, 850, 650);
        Click(desktop, window, 850, 650, 3);
        QTest::qWait(700);
        for (int item = 0; item < 5; ++item)
            Keys(desktop, {QStringLiteral("Down")});
        Keys(desktop, {QStringLiteral("Return")});
    };
    pasteAsLink();
    const QStringList linked{QStringLiteral("road.txt|") + ids[0]};
    EXPECT_TRUE(WaitFor([&] { return StoredFiles(ids[1]) == linked; }, 20000))
        << StoredFiles(ids[1]).join(u',').toStdString() << Outputs();
    Shot(QStringLiteral("1-linked"));

    // Again: nothing is added, a message names the file.
    pasteAsLink();
    const QStringList asked = AnswerDialogs(desktop, window, 3000);
    EXPECT_EQ(asked.size(), 1) << asked.join(u',').toStdString();
    EXPECT_EQ(StoredFiles(ids[1]), linked);
    EXPECT_EQ(StoredFiles(ids[0]), QStringList{QStringLiteral("road.txt|")}) << "the source keeps its file";
}

} // namespace
