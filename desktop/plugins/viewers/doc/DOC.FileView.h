// The document viewer of quorvane.viewer.doc: documents its page renders (PDFs two pages side by
// side through pdf.js, other files as the engine shows them), with the page's script modules
// resolved inside its folder. No text search. GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.PageViewer.h"

class TDOCView final : public TPageFileViewer {
    Q_OBJECT
public:
    explicit TDOCView(QWidget* AParent);

protected:
    // A file of the page folder; a folder's "index.js"; "y" for "y.js"; and the three annotation
    // modules under "@docmentis/dist/src/ui/viewer/annotation/". Scripts as "text/javascript",
    // ".wasm" as "application/wasm".
    QString Resolve(const QString& APath, QString& AType) const override;
};
