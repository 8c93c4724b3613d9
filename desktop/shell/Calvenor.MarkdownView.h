// The Markdown viewer of script apps and its panel blocks. Markdown (GitHub's dialect, parsed by
// md4c) becomes a QTextDocument shown by a text browser: find, zoom, highlights, selection as
// Markdown, headings with GitHub-style anchors. A fenced code block whose info string begins with
// the word "panel" is no code: its content is Markdown laid out inside a rounded, filled and
// outlined rectangle, its colours, margins and corner radius read from the info string's
// attributes, for example
//
//     ```panel background=#fff3cd border=orange foreground=navy margin=(0, 6, 0, 6) radius=8
//     **Note:** the records are *read only*.
//     ```
//
// A panel is a text object of its own type holding its content and its tag (the parsed
// attributes); the type and the tag's property are registered once per process under
// "quorvane.markdown.panel" and "quorvane.markdown.panel.tag".
//
// Images come from the icons ("quorvane://icons/<name>"), from files (absolute, or relative to the
// document's base) and over http and https through the desktop's fetcher (TUrlFetcher: the peer
// verified, bounded in size and time), each at most ImageLimits.MaxBytes; a fetched image is
// drawn once it has arrived. Numbered lists start at their first number. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.UrlFetch.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QTextBrowser>
#include <QTextObjectInterface>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QTextDocument;

// Left, top, right, bottom, in layout units of the viewer.
struct TPanelMargins {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    static TPanelMargins Create(float ALeft, float ATop, float ARight, float ABottom) {
        return {ALeft, ATop, ARight, ABottom};
    }
    bool operator==(const TPanelMargins&) const = default;
};

// A panel's attributes; colours are ARGB, alpha in the top byte.
struct TMarkdownPanelTag {
    uint32_t BackgroundColor = 0xFFE8F2FF;
    uint32_t ForegroundColor = 0xFF000000;
    uint32_t BorderColor = 0xFFE8F2FF;
    TPanelMargins Margins;
    float Radius = 25;
    bool HasForeground = false;
};

// The colour a text names: "#rrggbb", "#aarrggbb", "rgb(r, g, b)" (each limited to 0..255) or one
// of the names of the table; false for anything else.
bool TryParseColor(const QString& AText, uint32_t& AColor);
// A number read with "." as decimal separator; false for anything else, infinities among them.
bool TryParseFloat(const QString& AText, float& AValue);
// The attributes of a panel's info string; the first word (the keyword) is skipped.
TMarkdownPanelTag ParsePanelAttributes(const QString& AInfo);
// Whether a code block's info string makes it a panel: the word "panel" (any case) alone or
// followed by a space or a tab.
bool IsPanelInfo(const QString& AInfo);

// Where a panel's pieces go, in the coordinates of the block (its top at ATop, its width the
// available width).
struct TPanelGeometry {
    // Twenty points, five per corner, clockwise from the top-right corner; none when too narrow.
    QList<QPointF> Points;
    QPointF NestedOrigin;
    float NestedWidth = 0;
    float PanelHeight = 0;
    // Top margin, panel and bottom margin; 0 when too narrow.
    float Height = 0;
};

// The panels' text objects: their size and their painting, the content laid out as a nested
// document.
class TMarkdownPanelOverride : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static QString GetName() { return QStringLiteral("quorvane.markdown.panel"); }
    // The process's text object type of panels and the character property of their tag.
    static int ObjectType();
    static int TagProperty();
    static int ContentProperty();
    // Makes the document draw its panels; the text colour is the one of text without a colour
    // of its own.
    static TMarkdownPanelOverride* RegisterOverride(QTextDocument* ADocument);
    // The layout of a panel of that tag at ATop in a width; ANestedHeight lays the content out in
    // the width it is given and answers its height.
    static TPanelGeometry LayoutBlock(const TMarkdownPanelTag& ATag, float ATop, float AWidth,
                                      const std::function<float(float)>& ANestedHeight);
    // Whether the character format is a panel's; its tag then.
    static bool Handles(const QTextFormat& AFormat, TMarkdownPanelTag* ATag = nullptr);

    QColor TextColor = Qt::black;

    QSizeF intrinsicSize(QTextDocument* ADocument, int APosition, const QTextFormat& AFormat) override;
    void drawObject(QPainter* APainter, const QRectF& ARect, QTextDocument* ADocument, int APosition,
                    const QTextFormat& AFormat) override;

private:
    explicit TMarkdownPanelOverride(QObject* AParent) : QObject(AParent) {}
    float AvailableWidth(QTextDocument* ADocument, int APosition) const;
    QTextDocument& Nested(QTextDocument* AParent, const QString& AContent, float AWidth,
                          const TMarkdownPanelTag& ATag);

    QHash<QString, std::shared_ptr<QTextDocument>> fNested;
};

// The Markdown source into the document, which it replaces; panels drawn.
void MarkdownToDocument(const QString& AText, QTextDocument& ADocument);
// GitHub's anchor of a heading: lower case, spaces as "-", other marks but "-" and "_" dropped.
QString HeadingAnchor(const QString& AHeading);

struct TMarkdownFindOptions {
    bool MatchCase = false;
    bool WholeWord = false;
    static TMarkdownFindOptions Create(bool AMatchCase, bool AWholeWord) { return {AMatchCase, AWholeWord}; }
};

// The viewer: the source it shows and the operations of the Markdown view's calls.
class TMarkdownViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMarkdownViewer(QWidget* AParent = nullptr);
    ~TMarkdownViewer() override;

    QString GetText() const { return fText; }
    void SetText(const QString& AText);
    void AppendMarkdown(const QString& AText);
    bool GetAutoScroll() const { return fAutoScroll; }
    void SetAutoScroll(bool AValue) { fAutoScroll = AValue; }
    double GetScrollOffset() const;
    void SetScrollPosition(double AValue);
    int32_t GetContentHeight() const;
    // In percent of the base font; 100 at first.
    int32_t GetZoom() const { return fZoom; }
    void SetZoom(int32_t AValue);
    // From the selection's end (start backwards); the match becomes the selection.
    bool FindText(const QString& AText, const TMarkdownFindOptions& AOptions);
    bool FindPrevious(const QString& AText, const TMarkdownFindOptions& AOptions);
    void HighlightMatches(const QString& AText);
    void ClearHighlights();
    int HighlightCount() const { return int(extraSelections().size()); }
    void CopySelectionToClipboard();
    void CopySelectionAsMarkdown();
    bool ScrollToAnchor(const QString& AAnchor);
    void SelectAll();
    void ClearSelection();
    // Images under "quorvane://icons/<name>" come from this resolver; none: not shown.
    std::function<QImage(const QString& AName)> ResolveIcon;
    // Where the document is: relative image names are read from this folder (a file URL) or
    // fetched from this address; without one they are not shown.
    QUrl GetBaseUrl() const { return fBaseUrl; }
    void SetBaseUrl(const QUrl& AUrl);
    // The bounds of an image read from a file or fetched (16 MiB, 10 s to connect, 30 s in all).
    TUrlFetchLimits ImageLimits;
    // The fetches under way.
    int PendingImages() const;
    // A link that is no anchor of the document.
    std::function<void(const QString& AHref)> OnLinkClick;
    TMarkdownPanelOverride* Panels() const { return fPanels; }

protected:
    QVariant loadResource(int AType, const QUrl& AName) override;

private:
    void Render();
    bool Find(const QString& AText, const TMarkdownFindOptions& AOptions, bool ABackward);
    QImage LoadImage(const QUrl& AUrl);
    void Fetched(const QString& AUrl, const QByteArray& ABody);

    QString fText;
    QUrl fBaseUrl;
    std::unique_ptr<TUrlFetcher> fFetcher;
    // The images read or fetched, by their address, kept across renderings; a null one failed.
    QHash<QString, QImage> fImages;
    QSet<QString> fFetching;
    bool fAutoScroll = false;
    int32_t fZoom = 100;
    double fBaseFontSize = 0;
    TMarkdownPanelOverride* fPanels = nullptr;
};
