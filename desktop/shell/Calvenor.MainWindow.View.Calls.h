// What the call tables share: one call (its host, view, arguments read by position and result),
// the deferred close, and the builder of a control group's names.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QHash>

#include <functional>
#include <memory>

namespace CalvenorView {

// What the deferred actions of one call read after it has returned: the view (held by the UI
// reference the call took) and the stored result.
struct TCallRecord {
    TUIView* View = nullptr;
    TVariant Result;
};

struct TCall {
    TMainViewHost& Host;
    TUIView* View;
    const TVariantArray& Args;
    TVariant Result;

    TVariant Arg(int AIndex) const { return AIndex < Args.size() ? Args[AIndex] : TVariant(); }
    QString Str(int AIndex) const { return V2Str(Arg(AIndex)); }
    int32_t Int(int AIndex) const { return V2Int(Arg(AIndex)); }
    bool Bool(int AIndex) const { return V2Bool(Arg(AIndex)); }
    TDateTime Date(int AIndex) const { return V2DateTime(Arg(AIndex)); }
    // The colour the text names; the current one when it names none.
    TColor Color(int AIndex, TColor ACurrent) const { return StringToColor(Str(AIndex), ACurrent); }
    void Warn(const QString& AText) const {
        if (Host.Owner() && Host.Owner()->Messages()) Host.Owner()->Messages()->AddWarning(AText);
    }

    // Closes the view behind the current script step with the record's result, then drops the UI
    // reference taken here.
    void QueueClose(const TVariant& AResult) const {
        auto record = std::make_shared<TCallRecord>(TCallRecord{View, AResult});
        View->AddRefUI();
        TMainThread::Queue([record] {
            const TScopeGuard release([view = record->View] { view->ReleaseUI(); });
            record->View->Close(record->Result, {}, {});
        });
    }
};

// A method of a group, on the control (the class or interface the group tests for).
using TMethod = std::function<void(TCall&, void*)>;

// One control group: its class test and its names.
struct TCallGroup {
    std::function<void*(TObject*)> Match;
    QHash<QString, TMethod> Methods;
    QStringList Names;
};

template <class T> class TGroupBuilder {
public:
    explicit TGroupBuilder(TCallGroup& AGroup) : fGroup(AGroup) {
        fGroup.Match = [](TObject* ANative) -> void* { return dynamic_cast<T*>(ANative); };
    }
    TGroupBuilder& On(const char* AName, std::function<void(TCall&, T&)> AMethod) {
        const QString name = QLatin1String(AName);
        fGroup.Names << name;
        fGroup.Methods.insert(name, [AMethod = std::move(AMethod)](TCall& ACall, void* AControl) {
            AMethod(ACall, *static_cast<T*>(AControl));
        });
        return *this;
    }
    // A getter and a setter of one value.
    template <class G, class S>
    TGroupBuilder& Property(const char* AGet, const char* ASet, G AGetter, S ASetter) {
        On(AGet, [AGetter](TCall& ACall, T& AControl) { ACall.Result = TVariant(AGetter(AControl)); });
        return On(ASet, ASetter);
    }

private:
    TCallGroup& fGroup;
};

template <class T> TCallGroup Group(void (*AFill)(TGroupBuilder<T>&)) {
    TCallGroup group;
    TGroupBuilder<T> builder(group);
    if (AFill) AFill(builder);
    return group;
}

// The groups of the record form, the document views, the Markdown view, the developer tools and
// the apps view.
TCallGroup RecordFormCallGroup();
TCallGroup FilesViewCallGroup();
TCallGroup FileViewCallGroup();
TCallGroup CodeViewCallGroup();
TCallGroup RemarksViewCallGroup();
TCallGroup MarkdownViewCallGroup();
TCallGroup ClassDesignerCallGroup();
TCallGroup PackageManagerCallGroup();
TCallGroup IDEWindowCallGroup();
TCallGroup RichTextCallGroup();
TCallGroup AppsViewCallGroup();
// A name the group of a file view does not have goes to its viewer: true with the viewer's answer.
bool ForwardUnknownCall(TObject* ANative, const QString& AMethod, const TVariantArray& AArgs,
                        TVariant& AResult);

} // namespace CalvenorView
