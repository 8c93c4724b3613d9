// The document viewer of quorvane.viewer.doc.
#include "desktop/plugins/viewers/doc/DOC.FileView.h"

#include <QFileInfo>

namespace {

// Ending is compared with the tail of the requested path, which carries no ".js"; File is the
// module that answers it, relative to the page folder.
struct TModuleRule {
    const char* Ending;
    const char* File;
};

// Modules the page's library imports by paths that lie elsewhere in its package.
constexpr TModuleRule SModuleRules[] = {
    {"dist/src/ui/viewer/utils", "@docmentis/dist/src/ui/viewer/annotation/utils.js"},
    {"dist/src/ui/viewer/render", "@docmentis/dist/src/ui/viewer/annotation/render.js"},
    {"dist/src/ui/viewer/propertyUtils", "@docmentis/dist/src/ui/viewer/annotation/propertyUtils.js"},
};

// Given to scripts found under another name than the requested one; browsers refuse module scripts
// served without a script type.
const QString SJavaScript = QStringLiteral("text/javascript");

} // namespace

TDOCView::TDOCView(QWidget* AParent) : TPageFileViewer(AParent, QStringLiteral("doc"), QStringLiteral("fit-spread")) {
    setObjectName(QStringLiteral("TDOCView"));
}

// Tries the exact file, a folder's index.js, the name plus ".js" and then the rules; the first hit
// wins. AType is written only on a hit, and an empty result means nothing was found.
QString TDOCView::Resolve(const QString& APath, QString& AType) const {
    QString path = UnderPageFolder(APath);
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (info.isFile()) {
        AType = RegisteredMimeType(path);
        return path;
    }
    if (info.isDir() && QFileInfo(path + QStringLiteral("/index.js")).isFile()) {
        AType = SJavaScript;
        return path + QStringLiteral("/index.js");
    }
    // The longer name goes through UnderPageFolder too, because the first check covered only the
    // name without the ending.
    if (QFileInfo(path + QStringLiteral(".js")).isFile() && !UnderPageFolder(APath + QStringLiteral(".js")).isEmpty()) {
        AType = SJavaScript;
        return path + QStringLiteral(".js");
    }
    // Reached only when no file matched above: a path ending in "dist/src/ui/viewer/utils" gives
    // the "annotation/utils.js" module.
    for (const TModuleRule& rule : SModuleRules) {
        if (!APath.endsWith(QLatin1String(rule.Ending))) continue;
        QString file = PageFolder() + u'/' + QLatin1String(rule.File);
        if (!QFileInfo(file).isFile()) return QString();
        AType = SJavaScript;
        return file;
    }
    return QString();
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TDOCView>(AViewer, AParent);
}
