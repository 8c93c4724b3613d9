// The external editor's hand-off of the layout-only program: the script is saved and its editor
// extension is asked, through the desktop's URL opener, to open the handler's line.
#include "desktop/ui/ide/UI.js.ide.designer.h"

#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Common/Common.Environment.h"
#include "Common/Common.SysUtils.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace {

const QString SEditorLink = QStringLiteral("vscode://Quorvane.quorvane/open?file=%1&line=%2&column=%3");
const QString SEditorMissing = QStringLiteral("Microsoft VS Code is not installed on this PC!");
// The page the main window's "Start VS Code" offers as well.
const QString SEditorDownloadPage = QStringLiteral("https://code.visualstudio.com/Download");

} // namespace

void TPageDesignerControl::OpenUrlWithCreateProcess(const QString& AUrl) {
    // One argument, never through a shell.
    errno = 0;
    if (UILauncher::StartProgram(QStringLiteral("xdg-open"), {AUrl})) return;
    const int error = errno;
    throw Exception(error ? QString::fromLocal8Bit(std::strerror(error))
                          : QStringLiteral("The desktop's URL opener could not be started."));
}

void TPageDesignerControl::EventHandlerShowInVSCode(const QString& AHandlerName) {
    const QString editor = Environment().GetVSCodePath();
    if (editor.isEmpty() || !QFileInfo(editor).isExecutable()) {
        if (ShowMessage(SEditorMissing, {QStringLiteral("Download"), QStringLiteral("Cancel")}, IDI_INFORMATION, 0,
                        QString()) == 0)
            UILauncher::StartProgram(QStringLiteral("xdg-open"), {SEditorDownloadPage});
        return;
    }
    if (!_jsEditor) return;
    _jsEditor->Save();
    const QString needle = AHandlerName + u'(';
    const int32_t count = _jsEditor->GetScriptLineCount();
    for (int32_t index = 0; index < count; ++index) {
        const QString line = _jsEditor->GetScriptLines(index);
        if (!line.contains(needle)) continue;
        const QString path = QString::fromUtf8(QUrl::toPercentEncoding(_jsEditor->GetScriptPath(), "/"));
        // One pass: a chained arg() would read the path's escapes ("%26", "%2B") as place markers.
        OpenUrlWithCreateProcess(
            SEditorLink.arg(path, QString::number(index + 1), QString::number(line.size() + 1)));
        return;
    }
}
