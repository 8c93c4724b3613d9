// A panel that shows one text of JavaScript code in the syntax-highlighting editor, from a string
// (Code) or from a file (File). Loads raise no OnChanging and leave the text unmodified; edits
// raise OnChanging, each loss of the editor's focus OnChange, each caret move OnCaretChange. The
// view host forwards a "CodeView" script view's calls ("getCode", "setCode", "getFile", ...) to the
// operations below one for one. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.VisualPanel.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

class QsciScintilla;

class TCodeView : public TVisualPanel {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject*)>;
    using TCodeView_OnCaretChangeEvent = std::function<void(QObject* Sender, int32_t CaretX, int32_t CaretY)>;

    explicit TCodeView(QWidget* AOwner = nullptr);
    ~TCodeView() override;

    // The lines, each (the last one too) followed by CR LF; empty without lines.
    QString GetCode() const;
    // Splits at CR LF, lone CR and lone LF; a final line break adds no empty line.
    void SetCode(const QString& AValue);
    QString File() const { return fFile; }
    // Stores the path first, then loads the file as UTF-8 (a UTF-8 byte-order mark skipped, no other
    // recognised). A file that cannot be read raises EFOpenError with the editor left empty and
    // the modified flag as it was.
    void SetFile(const QString& APath);
    // Empty outside 0 .. LineCount - 1.
    QString GetLines(int32_t AIndex) const;
    QString Lines(int32_t AIndex) const { return GetLines(AIndex); }
    int32_t GetLineCount() const;
    int32_t LineCount() const { return GetLineCount(); }
    int32_t GetCaretX() const;
    int32_t GetCaretY() const;
    // A new value moves the caret in its row (column) or column (row); the current value does nothing.
    void SetCaretX(int32_t AValue);
    void SetCaretY(int32_t AValue);
    bool Modified() const;
    // Without an event.
    void Modified(bool AValue);
    bool ReadOnly() const;
    void ReadOnly(bool AValue);

    QsciScintilla* Editor() const { return fEditor; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;
    TCodeView_OnCaretChangeEvent OnCaretChange;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void Load(const QString& AText);
    void ApplyColors();
    // The tab stops of the lines from AFirst on, ACount of them.
    void SetTabStops(int32_t AFirst, int32_t ACount);
    void MoveCaret(int32_t ALine, int32_t AColumn);
    // OnCaretChange when the caret is not where it was last reported: the editor reports its own
    // moves only when it next updates its window, the setters theirs at once.
    void ReportCaret();

    QsciScintilla* fEditor;
    QString fFile;
    // Set while a load replaces the text: its changes are not edits.
    bool fLoading = false;
    // The editor itself only clears its flag; a caller may set it.
    bool fModified = false;
    QPoint fLastCaret;
};
