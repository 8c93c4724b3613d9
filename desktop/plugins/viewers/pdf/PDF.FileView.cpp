// The PDF viewer of quorvane.viewer.pdf: PDF files shown by its page over pdf.js, with the text
// search of the page (TTextFinder).
#include "desktop/plugins/viewers/pdf/PDF.FileView.h"

#include <QPointer>

// ---------------------------------------------------------------------------------------------
// TTextFinder

TTextFinder::TTextFinder(TSend ASend) : fSend(std::move(ASend)) {
    FindClose();
}

void TTextFinder::SetEdgeBrowser(TSend ASend) {
    fSend = std::move(ASend);
    FindClose();
}

bool TTextFinder::Find(const QString& AText, const QString& ARepeat) {
    if (AText.isEmpty()) {
        fTextToFind.clear();
        return true;
    }
    QString script = ARepeat;
    if (AText != fTextToFind) {
        fTextToFind = AText;
        script = QStringLiteral("window.find(%1, %2, %3)")
                     .arg(ScriptString(AText), fMatchCase ? QStringLiteral("true") : QStringLiteral("false"),
                          fWholeWord ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (fSend) fSend(script);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPDFView

TPDFView::TPDFView(QWidget* AParent) : TPageFileViewer(AParent, QStringLiteral("pdf"), QStringLiteral("fit-window")) {
    setObjectName(QStringLiteral("TPDFView"));
}

TPDFView::~TPDFView() {
    // A finder the host still holds sends nothing to a viewer that is gone.
    if (fTextFinder) fTextFinder->SetEdgeBrowser({});
}

void TPDFView::SourceChanging() {
    if (fTextFinder) fTextFinder->SetEdgeBrowser({});
    fTextFinder = nullptr;
}

TRef<ITextFinder> TPDFView::TextFinder() noexcept {
    try {
        if (!fTextFinder) {
            const QPointer<TPDFView> self(this);
            fTextFinder = TRef<TTextFinder>(new TTextFinder([self](const QString& AScript) {
                if (self) self->Send(AScript);
            }));
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): no finder without memory
    }
    return TRef<ITextFinder>(fTextFinder.get());
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TPDFView>(AViewer, AParent);
}
