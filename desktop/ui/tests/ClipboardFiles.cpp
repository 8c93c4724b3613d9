// The clipboard of the display it is given, as a process of its own there. With file paths on its
// command line it is a file manager's Copy: puts the files on the clipboard as their URLs, prints
// "ready" and keeps the clipboard until it is ended (the desktop's Paste reads them from there).
// With "-text" it is the paste of a user's text editor: prints the clipboard's text, as the program
// that owns it gives it, and ends.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("-text")}) {
        std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
        return 0;
    }
    QList<QUrl> urls;
    for (const QString& path : arguments)
        urls << QUrl::fromLocalFile(path);
    auto* data = new QMimeData();
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
    std::printf("ready\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
