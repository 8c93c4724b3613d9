// The files a file manager copies, as a process of its own on the display it is given: puts the
// files named on its command line on the clipboard as their URLs (as a file manager's Copy does),
// prints "ready" and keeps the clipboard until it is ended. The desktop's Paste reads them from
// there.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QGuiApplication::arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    auto* data = new QMimeData();
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
    std::printf("ready\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
