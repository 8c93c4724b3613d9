// What the script editor's tests share: an editor on a tab sheet of its own page control, shown,
// the styles of its rows once it is styled to its end, and a recorder that answers each message
// box the editor opens with the next of the given captions.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace UITests {

// An editor filling the tab "main.mjs" of a page control, 640 x 400, shown.
struct TEditorOnSheet {
    explicit TEditorOnSheet(bool AIsOnlyLayoutDesigner = false) {
        Control.resize(640, 400);
        Sheet = new TTabSheetEx(&Control);
        Sheet->SetCaption(QStringLiteral("main.mjs"));
        auto* layout = new QVBoxLayout(Sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        Editor = new TJavaScriptEditor(Sheet, AIsOnlyLayoutDesigner);
        layout->addWidget(Editor);
        Control.show();
    }
    TPageControlEx Control;
    TTabSheetEx* Sheet;
    TJavaScriptEditor* Editor;
};

// The style of the row's first non-blank character, the script styled to its end first.
inline int RowStyle(TJavaScriptEditor& AEditor, int ARow) {
    QsciScintilla* editor = AEditor.Editor();
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    const QString row = AEditor.GetScriptLines(ARow);
    int column = 0;
    while (column < row.size() && row[column].isSpace())
        ++column;
    return int(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, editor->positionFromLineIndex(ARow, column)));
}

// The script in an editor without a file, writable as the designer's tests want it.
inline void LoadWritable(TJavaScriptEditor& AEditor, const QString& AScript) {
    AEditor.SetScript(AScript);
    AEditor.SetReadOnly(false);
}

// Each message box shown while it lives is recorded as "<text>|<caption>,<caption>" and answered
// by clicking the button of the next caption (Escape when none is left).
class TMessageAnswers {
public:
    explicit TMessageAnswers(QStringList ACaptions = {}) : fCaptions(std::move(ACaptions)) {
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
        fTimer.start(5);
    }
    QStringList Asked;

private:
    void Poll() {
        auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        QStringList shown;
        QPushButton* chosen = nullptr;
        const QString wanted = fCaptions.isEmpty() ? QString() : fCaptions.takeFirst();
        for (QPushButton* button : box->Buttons()) {
            shown << button->text();
            if (button->text() == wanted) chosen = button;
        }
        Asked << box->MessageLabel()->text() + u'|' + shown.join(u',');
        if (chosen)
            chosen->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    }
    QStringList fCaptions;
    QTimer fTimer;
};

// The file's bytes.
inline QByteArray FileBytes(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& APath, const QByteArray& ABytes) {
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << APath.toStdString();
    file.write(ABytes);
}

// The bytes written over the file's own in one write, the file neither truncated nor grown (one
// change for the watcher, one write time).
inline void WriteInPlace(const QString& APath, const QByteArray& ABytes) {
    QFile file(APath);
    ASSERT_EQ(file.size(), ABytes.size());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << APath.toStdString();
    ASSERT_EQ(file.write(ABytes), ABytes.size());
}

const QString SReadOnlyQuestion =
    QStringLiteral("App file is read only. After choosing to modify the app, you have to deploy it to make changes "
                   "available to others.\r\rDo you want to change the app?|&Yes,&No");

} // namespace UITests
