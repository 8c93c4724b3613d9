// The editor project folder of developer mode in the cache root (debug configurations that attach
// to the script debugger, tasks of the launcher, the JavaScript project, the shipped declarations
// and the editor extension), and the start of the editor on it.
#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <initializer_list>

namespace {

// Builds the editor's three settings files as text, writes them with the shipped folders below the
// cache root, and starts the editor there. LaunchJson, JsConfigJson and TasksJson only return
// text; InitVSCodeProject does the writing and turns failures into rows of the messages panel.
// StartVSCode writes nothing itself: it picks the script to show and passes the same root folder
// to the editor.
const QString SPrefix = QStringLiteral("Init VS Code Project: ");
const QString SDownloadPage = QStringLiteral("https://code.visualstudio.com/Download");

QString Message(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

// A text as the contents of a JSON string.
QString JsonText(const QString& AText) {
    QString out;
    for (const QChar c : AText) {
        if (c == u'\\' || c == u'"')
            out += u'\\' + QString(c);
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString WithoutTrailingSlash(QString APath) {
    // "/opt/app/" becomes "/opt/app"; the root "/" keeps its slash, as an empty path would mean
    // something else.
    while (APath.size() > 1 && APath.endsWith(u'/'))
        APath.chop(1);
    return APath;
}

// Lines padded with blanks to the width, each ended by CR LF; the last line as it is.
class TLines {
public:
    void Add(std::initializer_list<const char*> ALines, int AWidth) {
        // At width 32 the line "{" gets 31 blanks before its CR LF. A line longer than the width
        // is not cut.
        for (const char* line : ALines)
            fText += QString::fromLatin1(line).leftJustified(AWidth, u' ') + QStringLiteral("\r\n");
    }
    // For a line that holds a path: it may be of any length and need not be Latin-1, unlike the
    // fixed lines of Add.
    void Raw(const QString& ALine) { fText += ALine + QStringLiteral("\r\n"); }
    QString Last(const QString& ALine) { return fText + ALine; }

private:
    QString fText;
};

QString ReadText(const QString& AFile) {
    // A missing file reads as empty text instead of raising an error.
    return QFileInfo::exists(AFile) ? TFileHelper::ReadAllTextEx(AFile, std::nullopt, true) : QString();
}

// Writes the text unless the file holds it already; true when written.
bool WriteWhenChanged(const QString& AFile, const QString& AText) {
    // Existence is tested apart from the text, because a missing file and an empty one read the
    // same. A file that already matches is not touched and keeps its time stamp.
    if (QFileInfo::exists(AFile) && ReadText(AFile) == AText) return false;
    TFileHelper::WriteAllTextEx(AFile, AText, true, false);
    return true;
}

// Copies the folder's files and subfolders into the target, replacing what is there.
void CopyFolder(const QString& ASource, const QString& ATarget) {
    const QDir source(ASource);
    if (!QDir().mkpath(ATarget)) throw Exception(QStringLiteral("Cannot create folder ") + ATarget);
    // Hidden entries are included, so files whose names start with a dot are copied too. Files
    // found only in the target stay there.
    QDirIterator it(ASource, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Links are not followed out of the shipped folder.
        if (info.isSymLink()) continue;
        // The path below the source is kept: "a/b.d.ts" in the source becomes "a/b.d.ts" in the
        // target.
        const QString target = ATarget + u'/' + source.relativeFilePath(path);
        if (info.isDir()) {
            if (!QDir().mkpath(target)) throw Exception(QStringLiteral("Cannot create folder ") + target);
            continue;
        }
        // QFile::copy does not overwrite. The result is ignored because a missing target is
        // normal; a target that cannot be removed makes the copy fail and throw.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            throw Exception(QStringLiteral("Cannot copy ") + path + QStringLiteral(" to ") + target);
    }
}

} // namespace

QString TMainWindow::LaunchJson(const QString& ARoot) {
    TLines lines;
    lines.Add({"{", "  \"version\": \"0.2.0\",", "  \"configurations\": ["}, 32);
    // Two configurations: the first starts the app before attaching and stops it afterwards, the
    // second attaches to an app that already runs.
    for (const bool start : {true, false}) {
        lines.Add({"  {"}, 56);
        // These names must equal the labels in TasksJson, or the editor finds no task to run.
        if (start) lines.Add({"      \"preLaunchTask\": \"LaunchApp\",", "      \"postDebugTask\": \"StopApp\","}, 56);
        // ${workspaceFolder} is left for the editor to fill in; it is not one of the placeholders
        // that TasksJson replaces.
        lines.Add({"      \"type\": \"node\",", "      \"request\": \"attach\",",
                   start ? "      \"name\": \"start Quorvane:9222\"," : "      \"name\": \"attach Quorvane:9222\",",
                   "      \"address\": \"127.0.0.1\",", "      \"port\": 9222,",
                   "      \"localRoot\": \"${workspaceFolder}\","},
                  56);
        // The root is put in as an escaped JSON text, through Raw because its length and
        // characters are not known beforehand.
        lines.Raw(QStringLiteral("      \"cwd\": \"") + JsonText(ARoot) + QStringLiteral("\",") + QString(25, u' '));
        lines.Add({"      \"timeout\": 15000,", "      \"smartStep\": true,", "      \"sourceMaps\": true", "  },"}, 56);
    }
    lines.Add({"  ]"}, 32);
    return lines.Last(QStringLiteral("}"));
}

QString TMainWindow::JsConfigJson() {
    TLines lines;
    // The "*" path maps a bare import to the project root, so "app/main.mjs" is found as
    // "./app/main.mjs". The text depends on nothing, so the file is written again only after it
    // was changed or removed.
    lines.Add({"{", "  \"compilerOptions\":", "  {", "    \"module\": \"nodenext\",",
               "    \"moduleResolution\": \"nodenext\",", "    \"target\": \"ES2024\",", "    \"allowJs\": true,",
               "    \"checkJs\": true,", "    \"strict\": false,", "    \"paths\": {", "      \"*\": [\"./*\"]", "    }",
               "  },", "  \"exclude\": [\"./node_modules\"],", "  \"include\": [\"./**/*\"]"},
              37);
    return lines.Last(QStringLiteral("}"));
}

QString TMainWindow::TasksJson(const QString& ARoot, const QString& AProgramFolder, const QString& AHostAndPort) {
    TLines lines;
    lines.Add({"{", "  \"version\": \"2.0.0\",", "  \"tasks\": ["}, 65);
    // The launch task comes first and ends with a comma; the stop task ends the list without one.
    for (const bool launch : {true, false})
        lines.Add({"    {", launch ? "      \"label\": \"LaunchApp\"," : "      \"label\": \"StopApp\",",
                   "      \"type\": \"process\",", "      \"command\": \"${APPDIR}/quorvane.calvenor.launcher\",",
                   launch ? "      \"args\": [\"-start\", \"-host\", \"${HOSTANDPORT}\"]," : "      \"args\": [\"-stop\"],",
                   "      \"options\": {", "        \"cwd\": \"${ROOTDIR}\"", "      }", launch ? "    }," : "    }"},
                  65);
    // Each placeholder once, so a value that reads like another placeholder stays as it is.
    const QString text = lines.Last(QStringLiteral("]}"));
    // Names and values are paired by position, so both lists must keep the same order.
    static const QStringList names{QStringLiteral("${ROOTDIR}"), QStringLiteral("${APPDIR}"),
                                   QStringLiteral("${HOSTANDPORT}")};
    // The slash is taken off the program folder because the template adds its own: "/opt/app/"
    // gives "/opt/app/quorvane.calvenor.launcher".
    const QStringList values{JsonText(ARoot), JsonText(WithoutTrailingSlash(AProgramFolder)),
                             JsonText(AHostAndPort)};
    QString out;
    qsizetype at = 0;
    // Goes through the template once from left to right: a placeholder is replaced and skipped,
    // any other character is copied. Inserted text is not read again, so a root folder named
    // "${APPDIR}" comes out unchanged.
    while (at < text.size()) {
        qsizetype found = -1;
        for (qsizetype n = 0; n < names.size() && found < 0; ++n)
            if (QStringView(text).mid(at).startsWith(names[n])) found = n;
        if (found < 0) {
            out += text[at++];
            continue;
        }
        out += values[found];
        at += names[found].size();
    }
    return out;
}

void TMainWindow::InitVSCodeProject() {
    const QString root = WithoutTrailingSlash(Environment().fCacheRootDir);
    const QString program = WithoutTrailingSlash(Environment().fAppDir);
    const QString vscode = root + QStringLiteral("/.vscode");
    // A failure in creating the folder or copying the declarations ends the whole setup with one
    // warning. The three files below have their own try blocks, so one that cannot be written does
    // not hold up the rest.
    try {
        // Hidden by their names, as Linux has no hidden attribute: ".vscode"; "@types" is the
        // script context's own folder and stays as it is named.
        if (!QDir().mkpath(vscode)) throw Exception(QStringLiteral("Cannot create folder ") + vscode);
        if (QFileInfo(program + QStringLiteral("/@types")).isDir())
            CopyFolder(program + QStringLiteral("/@types"), root + QStringLiteral("/@types"));
        try {
            // A failure here is reported as an error and not as a warning, unlike the other two
            // files.
            WriteWhenChanged(vscode + QStringLiteral("/launch.json"), LaunchJson(root));
        } catch (const std::exception& e) {
            fMessagesView->AddError(SPrefix + Message(e));
        }
        try {
            WriteWhenChanged(root + QStringLiteral("/jsconfig.json"), JsConfigJson());
        } catch (const std::exception& e) {
            fMessagesView->AddWarning(SPrefix + Message(e));
        }
        try {
            WriteWhenChanged(vscode + QStringLiteral("/tasks.json"),
                             TasksJson(root, program, fClient->LoginHost()));
        } catch (const std::exception& e) {
            fMessagesView->AddWarning(SPrefix + Message(e));
        }
        const QString extension = program + QStringLiteral("/quorvane.vs.code.extension");
        // A program folder without the extension is no failure; the step is left out.
        if (QFileInfo(extension).isDir())
            CopyFolder(extension, vscode + QStringLiteral("/extensions/quorvane.vs.code.extension"));
    } catch (const std::exception& e) {
        fMessagesView->AddWarning(SPrefix + Message(e));
    }
}

void TMainWindow::StartVSCode(bool) {
    const QString editor = Environment().GetVSCodePath();
    if (editor.isEmpty() || !QFileInfo(editor).isExecutable()) {
        // ShowMessage returns the position of the pressed button, so 0 is Download. Any other
        // answer just leaves.
        if (ShowMessage(QStringLiteral("Microsoft VS Code is not installed on this PC!"),
                        {QStringLiteral("Download"), QStringLiteral("Cancel")}, IDI_INFORMATION, 0, QString()) == 0)
            UILauncher::StartProgram(QStringLiteral("xdg-open"), {SDownloadPage});
        return;
    }
    // Gives an empty path for a missing app or an app without a main script, so the choices below
    // can be tried one after another.
    const auto mainScript = [](TApplication* AApp) {
        TDocumentFile* main = AApp ? AApp->Main() : nullptr;
        return main ? main->Path() : QString();
    };
    QString file;
    // An active dialog comes first, then the app active in the main view, then the one focused in
    // the navigation panel. The dialog's app counts only if it has a main script and its cache
    // folder holds an index.mjs, which is then opened instead of the main script.
    if (auto* dialog = dynamic_cast<CalvenorView::TDialogView*>(QApplication::activeWindow()))
        if (TUIView* view = dialog->View())
            if (TApplication* app = view->App(); app && !mainScript(app).isEmpty()) {
                const QString index = QDir(app->FilesCacheDir()).filePath(QStringLiteral("index.mjs"));
                if (QFileInfo::exists(index)) file = index;
            }
    if (file.isEmpty()) file = mainScript(fMainViewHost->ActiveApplication());
    if (file.isEmpty()) file = mainScript(fNavigationView->FocusedApplication());
    // The folder goes first, so the editor opens the project set up there; without a script to
    // show it opens the folder alone.
    QStringList arguments{WithoutTrailingSlash(Environment().fCacheRootDir)};
    if (!file.isEmpty()) arguments << QStringLiteral("-g") << file;
    UILauncher::StartProgram(editor, arguments);
}
