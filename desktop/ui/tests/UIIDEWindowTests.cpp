// The IDE window's tabs without a server: no tab, tabs by path reused ignoring case, temporary
// scripts and their captions, Ctrl+Tab and Ctrl+Shift+Tab once per press, and the layout switch.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"
#include "desktop/ui/ide/UI.js.ide.window.h"

#include "desktop/ui/framework/UI.PageControl.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Creates the missing folders and replaces a file that is already there. The path comes back so
// that a call can stand inside GetEditor's arguments; QFile's destructor has closed the file by
// then, so the editor reads the full text.
QString WriteFile(const QString& APath, const QByteArray& AText) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
    return APath;
}

// The cast is unchecked: AIndex must name an existing page, and that page must be a TTabSheetEx.
QString Caption(TIDEWindow& AIde, int AIndex) {
    return static_cast<TTabSheetEx*>(AIde.MainPageControl()->Pages(AIndex))->Caption();
}

} // namespace

TEST(IDEWindow, WithoutATabNothingIsModifiedAndNothingIsOpen) {
    TIDEWindow ide(nullptr, false);
    EXPECT_FALSE(ide.IsModified());
    EXPECT_EQ(ide.ActiveEditor(), nullptr);
    EXPECT_EQ(ide.ActiveApplication(), nullptr);
    EXPECT_EQ(ide.ActiveFile(), nullptr);
    // With id -1 and neither path nor URL there is nothing to name a tab by, so the result is
    // null.
    EXPECT_EQ(ide.GetEditor(-1, QString(), QString(), QString()), nullptr);
    EXPECT_EQ(ide.EditorByIndex(0), nullptr);
    EXPECT_FALSE(ide.IsDebugging());
    EXPECT_FALSE(ide.IsBusy());
    EXPECT_TRUE(ide.PanelBottom()->isHidden());
    // Debugger commands given without a session must leave the window idle.
    ide.DebugPause();
    ide.DebugStepOver();
    EXPECT_FALSE(ide.IsBusy());
}

TEST(IDEWindow, TabsOpenByPathOnceAndTemporaryScriptsGoWithTheSession) {
    // The folder's path is joined to the names without a separator. The files go below it because
    // captions are relative to it: "Sales/main.mjs", not the full path.
    const QString root = Environment().fAppsRootDir;
    ASSERT_FALSE(root.isEmpty());
    const QString main = WriteFile(root + QStringLiteral("Sales/main.mjs"), "export {};\n");
    const QString lib = WriteFile(root + QStringLiteral("Sales/lib.mjs"), "export const u = 1;\n");
    TIDEWindow ide(nullptr, false);
    TJavaScriptEditor* first = ide.GetEditor(-1, main, QString(), QString());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetScript(), QStringLiteral("export {};\n"));
    EXPECT_EQ(Caption(ide, 0), QStringLiteral("Sales/main.mjs"));
    // The same path in another case: the same tab, its text kept.
    first->SetScript(QStringLiteral("changed();\n"));
    // On a case-sensitive file system the upper-case path names no file, so only a comparison with
    // the open tabs can find this one. The text "other" is ignored.
    EXPECT_EQ(ide.GetEditor(-1, main.toUpper(), QString(), QStringLiteral("other")), first);
    EXPECT_EQ(first->GetScript(), QStringLiteral("changed();\n"));
    EXPECT_EQ(first->GetScriptPath(), main) << "the file's own spelling";
    EXPECT_EQ(ide.EditorCount(), 1);
    // By URL: the caption is the URL's path under the apps folder.
    TJavaScriptEditor* second = ide.GetEditor(-1, QString(), FileNameToUriWideStr(lib), QString());
    ASSERT_TRUE(second);
    EXPECT_EQ(Caption(ide, 1), QStringLiteral("Sales/lib.mjs"));
    EXPECT_EQ(second->GetScript(), QStringLiteral("export const u = 1;\n"));
    EXPECT_EQ(ide.EditorByUrl(FileNameToUriWideStr(lib)), second);
    // A script the debugger shows without path or URL.
    TJavaScriptEditor* temporary = ide.GetEditor(7, QString(), QString(), QStringLiteral("run();\n"));
    ASSERT_TRUE(temporary);
    EXPECT_TRUE(Caption(ide, 2).startsWith(QLatin1String("~tmp7.js")));
    EXPECT_EQ(ide.EditorById(7), temporary);
    // The id alone finds the tab again; no fourth one opens.
    EXPECT_EQ(ide.GetEditor(7, QString(), QString(), QString()), temporary);
    // Of the three tabs only the one known by id 7 goes; the two with files stay.
    ide.CloseTemporaryEditors();
    EXPECT_EQ(ide.EditorCount(), 2);
    EXPECT_EQ(ide.EditorById(7), nullptr);

    // Outside the apps folder the last folder and the file name remain.
    EXPECT_EQ(TIDEWindow::GetRelativePath(QStringLiteral("/x/b/main.js")), QStringLiteral("b/main.js"));
    EXPECT_EQ(ide.GetCaption(QString(), QString(), 12), QStringLiteral("~tmp12.js"));
    // With id -1 the path itself is the caption, its backslashes turned into slashes.
    EXPECT_EQ(ide.GetCaption(QStringLiteral("C:\\a\\b.js"), QString(), -1), QStringLiteral("C:/a/b.js"));
}

TEST(IDEWindow, CtrlTabSwitchesOncePerPressAndWraps) {
    // Declared before the window, so the folder outlives the tabs that show its files.
    QTemporaryDir dir;
    TIDEWindow ide(nullptr, false);
    ide.resize(800, 500);
    for (const char* name : {"a.js", "b.js", "c.js"})
        ide.GetEditor(-1, WriteFile(dir.path() + u'/' + QLatin1String(name), "x;\n"), QString(), QString());
    // The indices expected below count from the first tab, whichever one the opening left active.
    ide.MainPageControl()->SetActivePageIndex(0);
    ide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ide));
    // The active editor is fetched anew for each press, since the press before changed it. A key
    // handled twice would show in the returned index: from tab 0 it would give 2 instead of 1.
    const auto press = [&](Qt::KeyboardModifiers AModifiers) {
        TJavaScriptEditor* editor = ide.ActiveEditor();
        editor->Editor()->setFocus();
        QTest::keyClick(editor->Editor(), Qt::Key_Tab, AModifiers);
        return ide.MainPageControl()->ActivePageIndex();
    };
    EXPECT_EQ(press(Qt::ControlModifier), 1);
    EXPECT_EQ(press(Qt::ControlModifier), 2);
    EXPECT_EQ(press(Qt::ControlModifier), 0) << "wraps";
    EXPECT_EQ(press(Qt::ControlModifier | Qt::ShiftModifier), 2) << "wraps back";
    EXPECT_EQ(press(Qt::ControlModifier | Qt::ShiftModifier), 1);
    // The key went to no editor.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ide.EditorByIndex(i)->GetScript(), QStringLiteral("x;\n"));
}

TEST(IDEWindow, TheLayoutSwitchHidesTheTabs) {
    TIDEWindow plain(nullptr, false);
    EXPECT_FALSE(plain.MainPageControl()->HideTabs());
    TIDEWindow layout(nullptr, true);
    EXPECT_TRUE(layout.IsOnlyLayoutDesigner());
    EXPECT_TRUE(layout.MainPageControl()->HideTabs());
    // Both sizes are scaled and then rounded, halves upwards: at a factor of 1.25 the height is
    // 187.5, so 188, and the width 625.
    EXPECT_EQ(layout.DefaultBottomHeight(), int(std::lround(150 * layout.ScaleFactor())));
    EXPECT_EQ(layout.DefaultCallStackWidth(), int(std::lround(500 * layout.ScaleFactor())));
}
