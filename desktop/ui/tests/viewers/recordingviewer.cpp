// A viewer library of the tests on the shared plug-in header: each viewer it makes logs every
// call it receives, in order, into the library's log (RecordingViewerLog), with its serial
// number. Built three times under three names, so that a file view can hold three libraries'
// viewers at once. Two calls act on the host: "content" asks for a path and logs the answer,
// "error" reports an error.
#include "desktop/ui/UI.PluginInterface.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Utils.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace {

// Turns the calls a host makes on a viewer into lines of text that a test can compare.
// CreateViewer makes a viewer on a widget of its own, and the viewer's methods append to one list
// shared by all viewers of the library. Call can also reach back into the host through the
// callback set before it; for content it hands over a deferral, whose completion lands in the same
// list.
QStringList Log;
// Counts up only, so a serial number is not used again after its viewer is destroyed.
int Made = 0;

class TDeferral : public TInterfacedObject, public virtual IFileViewerContentCallbackDeferral {
public:
    void* QueryInterface(const QUuid& AIID) noexcept override {
        return PluginQueryInterface<IFileViewerContentCallbackDeferral>(this, AIID);
    }
    // Logs without a serial number, as the deferral does not know its viewer. A path "/a" with a
    // stream holding "hi" gives "Complete /a hi"; a null path and a null stream give "Complete
    // null null", while an empty path stays empty.
    void Complete(const QString& APath, TStream* AContent) noexcept override {
        QByteArray bytes;
        if (AContent) {
            bytes.resize(qsizetype(AContent->Size()));
            // Size covers the whole stream, so reading has to start at the beginning wherever the
            // position was left.
            AContent->Seek(0, TSeekOrigin::soBeginning);
            AContent->Read(bytes.data(), bytes.size());
        }
        Log << QStringLiteral("Complete %1 %2")
                   .arg(APath.isNull() ? QStringLiteral("null") : APath,
                        AContent ? QString::fromUtf8(bytes) : QStringLiteral("null"));
    }
};

class TRecordingViewer : public TInterfacedObject,
                         public virtual IFileViewer,
                         public virtual IFileViewerTheme,
                         public virtual IFileViewerContent,
                         public virtual IFileViewerControl {
public:
    TRecordingViewer(const QString& AType, QWidget* AParent) : fSerial(++Made), fWidget(new QWidget(AParent)) {
        fWidget->setObjectName(QStringLiteral("RecordingViewer"));
        Note(QStringLiteral("CreateViewer %1 %2").arg(AType, AParent ? QStringLiteral("parent") : QStringLiteral("none")));
    }
    // The parent may have deleted the widget already; the QPointer is then null and the delete
    // does nothing.
    ~TRecordingViewer() override { delete fWidget.data(); }

    void* QueryInterface(const QUuid& AIID) noexcept override {
        return PluginQueryInterface<IFileViewer, IFileViewerTheme, IFileViewerContent, IFileViewerControl>(this, AIID);
    }
    QString FilePath() noexcept override { return fPath; }
    void Open(const QString& APath) noexcept override {
        fPath = APath;
        Note(QStringLiteral("Open ") + APath);
    }
    void Show() noexcept override {
        if (fWidget) fWidget->show();
        Note(QStringLiteral("Show"));
    }
    void Hide() noexcept override {
        if (fWidget) fWidget->hide();
        Note(QStringLiteral("Hide"));
    }
    bool SetFocus() noexcept override {
        Note(QStringLiteral("SetFocus"));
        return true;
    }
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override {
        if (fWidget) fWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
        Note(QStringLiteral("SetBounds %1 %2 %3 %4").arg(ALeft).arg(ATop).arg(AWidth).arg(AHeight));
    }
    // Logs first and acts afterwards, so whatever the host does in response appears below the
    // call. Arguments "a" and "b" to "x" on viewer 1 give "1 Call x args 2 (a,b)"; a null array
    // with count 2 gives "1 Call x null 2 ()". Only "refuse" returns false.
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override {
        QStringList arguments;
        for (int32_t i = 0; AArguments && i < ACount; ++i)
            arguments << (AArguments[i].IsArray() ? QStringLiteral("[array]") : V2Str(AArguments[i]));
        Note(QStringLiteral("Call %1 %2 %3 (%4)")
                 .arg(AMethod, AArguments ? QStringLiteral("args") : QStringLiteral("null"))
                 .arg(ACount)
                 .arg(arguments.join(u',')));
        if (AMethod == u"refuse") {
            AError = QStringLiteral("refused by the viewer");
            return false;
        }
        if (AMethod == u"content" && fCallback && ACount == 1) {
            // The local reference ends with this block, so a host that completes later must hold
            // one of its own.
            const TRef<TDeferral> deferral = MakeRef<TDeferral>();
            fCallback->GetContent(V2Str(AArguments[0]), deferral.get());
        }
        if (AMethod == u"error" && fCallback && ACount == 2)
            fCallback->OnError(V2Int(AArguments[0], 0), V2Str(AArguments[1]));
        // Also reached by "content" and "error", with or without a callback.
        AResult = TVariant(AMethod + QStringLiteral(" answered"));
        return true;
    }
    void SetTheme(const QString& AName) noexcept override { Note(QStringLiteral("SetTheme ") + AName); }
    void SetContentCallback(IFileViewerContentCallback* ACallback) noexcept override {
        fCallback = ACallback;
        Note(QStringLiteral("SetContentCallback"));
    }
    // No operations are offered; the zoom, rotate and fit methods below do nothing and leave no
    // line in the log, except SetZoomMode.
    uint32_t Operations() noexcept override { return 0; }
    void SetZoom(double) noexcept override {}
    double Zoom() noexcept override { return 1; }
    void Rotate(double) noexcept override {}
    void FitToWindow() noexcept override {}
    void FitToHeight() noexcept override {}
    void FitToWidth() noexcept override {}
    void ZoomIn() noexcept override {}
    void ZoomOut() noexcept override {}
    uint8_t ZoomMode() noexcept override { return fZoomMode; }
    void SetZoomMode(uint8_t AMode) noexcept override {
        fZoomMode = AMode;
        Note(QStringLiteral("SetZoomMode %1").arg(AMode));
    }

private:
    // The text is inserted last, so a percent sign in a path or argument is not taken for a
    // placeholder.
    void Note(const QString& AText) { Log << QStringLiteral("%1 %2").arg(fSerial).arg(AText); }

    int fSerial;
    QPointer<QWidget> fWidget;
    QString fPath;
    // Held without a reference, so it must stay valid until another is set.
    IFileViewerContentCallback* fCallback = nullptr;
    uint8_t fZoomMode = 0;
};

} // namespace

// Exported under its plain C name so that it can be looked up by name. A null file type is logged
// as empty text. Detach passes the reference on to the caller, who has to release the viewer.
extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t* AFileType,
                                                                    QWidget* AParent) {
    const QString type = AFileType ? QString::fromUtf16(AFileType) : QString();
    *AViewer = TRef<IFileViewer>(new TRecordingViewer(type, AParent)).Detach();
}

// Hands out the live list, not a copy: the caller sees later lines and can clear it, but only
// while the library stays loaded.
extern "C" __attribute__((visibility("default"))) QStringList* RecordingViewerLog() {
    return &Log;
}
