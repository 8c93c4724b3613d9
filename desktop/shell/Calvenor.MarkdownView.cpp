// The Markdown viewer of script apps and its panel blocks.
#include "desktop/shell/Calvenor.MarkdownView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>

#include <md4c.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

// Turns Markdown into a rich-text document and shows it in a scrolling, searchable viewer. Each
// render clears the document and lets md4c call TBuilder, which writes blocks, lists, tables and
// headings through one text cursor. A fenced block whose info begins with the word panel becomes a
// single object character carrying its parsed attributes and raw content; TMarkdownPanelOverride
// later measures and paints that character by running the same conversion on a nested document.
// The panel handler has to be registered on a document's layout before its content is built.
// Pictures come from LoadImage, and web pictures arrive later and trigger a new layout.
Q_DECLARE_METATYPE(TMarkdownPanelTag)

namespace {

// Blanks are the space and the tab only, so the attribute parser splits words on nothing else.
bool IsBlank(QChar AChar) {
    return AChar == u' ' || AChar == u'\t';
}

// The process's registered names of text object types and character properties.
int Registered(const QString& AName, int ABase) {
    static QMap<QString, int> names;
    const auto found = names.constFind(AName);
    if (found != names.cend()) return *found;
    int next = ABase;
    // The map is ordered by name, not by number, so every value has to be looked at to get past
    // the highest.
    for (const int used : names)
        if (used >= next) next = used + 1;
    names.insert(AName, next);
    return next;
}

QColor ArgbColor(uint32_t AValue) {
    return QColor::fromRgba(AValue);
}

// Expects lower-case digits, which TryParseColor provides. The check of each character comes first
// because toUInt would also take a sign or a "0x" prefix.
bool ParseHex(const QString& ADigits, uint32_t& AValue) {
    bool ok = false;
    for (const QChar c : ADigits)
        if (!c.isDigit() && (c < u'a' || c > u'f')) return false;
    AValue = ADigits.toUInt(&ok, 16);
    return ok;
}

// Four numbers in parentheses: left, top, right, bottom; all 0 otherwise.
TPanelMargins ParsePanelMargins(const QString& AText) {
    const QString text = AText.trimmed();
    if (text.size() < 2 || !text.startsWith(u'(') || !text.endsWith(u')')) return {};
    const QStringList parts = text.mid(1, text.size() - 2).split(u',');
    if (parts.size() != 4) return {};
    float values[4];
    for (int i = 0; i < 4; ++i) {
        if (!TryParseFloat(parts[i], values[i])) return {};
        values[i] = std::max(values[i], 0.0F);
    }
    return TPanelMargins::Create(values[0], values[1], values[2], values[3]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

bool TryParseColor(const QString& AText, uint32_t& AColor) {
    const QString text = AText.trimmed().toLower();
    uint32_t value = 0;
    if (text.size() == 7 && text.startsWith(u'#') && ParseHex(text.mid(1), value)) {
        AColor = 0xFF000000U | value;
        return true;
    }
    if (text.size() == 9 && text.startsWith(u'#') && ParseHex(text.mid(1), value)) {
        AColor = value;
        return true;
    }
    if (text.startsWith(QStringLiteral("rgb(")) && text.endsWith(u')')) {
        const QStringList parts = text.mid(4, text.size() - 5).split(u',');
        if (parts.size() != 3) return false;
        uint32_t rgb = 0;
        for (const QString& part : parts) {
            bool ok = false;
            const int component = part.trimmed().toInt(&ok);
            if (!ok) return false;
            // Components are clamped rather than refused, then shifted in from the left: rgb(300,
            // -5, 16) becomes FF, 00, 10 and, with the alpha added, 0xFFFF0010.
            rgb = (rgb << 8) | uint32_t(std::clamp(component, 0, 255));
        }
        AColor = 0xFF000000U | rgb;
        return true;
    }
    static const QHash<QString, uint32_t> names{
        {QStringLiteral("lightblue"), 0xFFADD8E6}, {QStringLiteral("lightskyblue"), 0xFF87CEFA},
        {QStringLiteral("skyblue"), 0xFF87CEEB},   {QStringLiteral("aliceblue"), 0xFFF0F8FF},
        {QStringLiteral("lightcyan"), 0xFFE0FFFF}, {QStringLiteral("lightgray"), 0xFFD3D3D3},
        {QStringLiteral("lightgrey"), 0xFFD3D3D3}, {QStringLiteral("silver"), 0xFFC0C0C0},
        {QStringLiteral("white"), 0xFFFFFFFF},     {QStringLiteral("black"), 0xFF000000},
        {QStringLiteral("red"), 0xFFFF0000},       {QStringLiteral("green"), 0xFF008000},
        {QStringLiteral("blue"), 0xFF0000FF},      {QStringLiteral("navy"), 0xFF000080},
        {QStringLiteral("yellow"), 0xFFFFFF00},    {QStringLiteral("orange"), 0xFFFFA500},
        {QStringLiteral("purple"), 0xFF800080},    {QStringLiteral("transparent"), 0x00000000},
    };
    const auto found = names.constFind(text);
    if (found == names.cend()) return false;
    AColor = *found;
    return true;
}

// Parses as double first, so that a number too large for a float is refused instead of turning
// into infinity; "nan" and "inf" are refused too. AValue is written only on success.
bool TryParseFloat(const QString& AText, float& AValue) {
    bool ok = false;
    const double value = AText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > double(std::numeric_limits<float>::max()))
        return false;
    AValue = float(value);
    return true;
}

// The word must stand alone: "panel", "Panel radius=5" and "panel" followed by a tab match,
// "panels" and "panel=1" don't.
bool IsPanelInfo(const QString& AInfo) {
    const QString info = AInfo.trimmed();
    if (info.size() < 5 || info.left(5).compare(QStringLiteral("panel"), Qt::CaseInsensitive) != 0)
        return false;
    return info.size() == 5 || IsBlank(info[5]);
}

// Reads key=value pairs after the first word, with blanks allowed around the "=". Keys are
// compared in lower case, unknown keys are skipped, and a repeated key is applied again, so its
// last usable value counts. A colour that can't be read leaves the tag's default. Every turn of
// the loop moves the index forward or leaves, so any input ends.
TMarkdownPanelTag ParsePanelAttributes(const QString& AInfo) {
    TMarkdownPanelTag tag;
    const QString text = AInfo.trimmed();
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i]))
            ++i;
    };
    const auto skipWord = [&] {
        while (i < n && !IsBlank(text[i]))
            ++i;
    };
    // Steps over the word "panel" itself.
    skipWord();
    while (true) {
        skipBlanks();
        if (i >= n) break;
        const qsizetype keyStart = i;
        while (i < n && !IsBlank(text[i]) && text[i] != u'=')
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).toLower();
        skipBlanks();
        if (i >= n) break;
        if (text[i] != u'=') {
            skipWord();
            continue;
        }
        ++i;
        skipBlanks();
        if (i >= n) break;
        const qsizetype valueStart = i;
        // A value in parentheses may hold blanks, so "margin=(5, 10, 5, 10)" and "rgb(1, 2, 3)"
        // run to the closing parenthesis instead of the next blank. Without a closing one, the
        // value takes the rest of the line.
        if (text[i] == u'(' || text.mid(i, 4).compare(QStringLiteral("rgb("), Qt::CaseInsensitive) == 0) {
            const qsizetype close = text.indexOf(u')', i);
            i = close < 0 ? n : close + 1;
        } else {
            skipWord();
        }
        const QString value = text.mid(valueStart, i - valueStart);
        uint32_t color = 0;
        if (key == u"background") {
            if (TryParseColor(value, color)) tag.BackgroundColor = color;
        } else if (key == u"foreground") {
            if (TryParseColor(value, color)) {
                tag.ForegroundColor = color;
                tag.HasForeground = true;
            }
        } else if (key == u"border") {
            if (TryParseColor(value, color)) tag.BorderColor = color;
        } else if (key == u"margin") {
            tag.Margins = ParsePanelMargins(value);
        } else if (key == u"radius") {
            float radius = 0;
            // A radius that isn't a number becomes 25, while a negative one becomes 0, which gives
            // square corners.
            tag.Radius = TryParseFloat(value, radius) ? std::max(radius, 0.0F) : 25;
        }
    }
    return tag;
}

// ---------------------------------------------------------------------------------------------
// Panel layout

int TMarkdownPanelOverride::ObjectType() {
    static const int type = Registered(GetName(), QTextFormat::UserObject + 1);
    return type;
}

int TMarkdownPanelOverride::TagProperty() {
    static const int property =
        Registered(QStringLiteral("quorvane.markdown.panel.tag"), QTextFormat::UserProperty + 1);
    return property;
}

int TMarkdownPanelOverride::ContentProperty() {
    static const int property =
        Registered(QStringLiteral("quorvane.markdown.panel.content"), QTextFormat::UserProperty + 1);
    return property;
}

// Connects a new handler to the document's current layout. A caller that replaces the handler must
// unregister the object type before deleting the old one, as Render does.
TMarkdownPanelOverride* TMarkdownPanelOverride::RegisterOverride(QTextDocument* ADocument) {
    auto* panels = new TMarkdownPanelOverride(ADocument);
    ADocument->documentLayout()->registerHandler(ObjectType(), panels);
    return panels;
}

// Tells whether a character format is a panel's: the object type and the tag property must both be
// there. ATag may be null when only the answer is wanted.
bool TMarkdownPanelOverride::Handles(const QTextFormat& AFormat, TMarkdownPanelTag* ATag) {
    if (AFormat.objectType() != ObjectType() || !AFormat.hasProperty(TagProperty())) return false;
    if (ATag) *ATag = AFormat.property(TagProperty()).value<TMarkdownPanelTag>();
    return true;
}

// Computes a panel's outline and size, with x counted from 0 and y from ATop. The nested height is
// asked through the callback because it depends on the width found here. With no margins, width
// 210, radius 25 and nested height 40, the content is 200 wide at (5, 5), the panel is 50 high,
// and the outline starts at (185, 0) for ATop 0.
TPanelGeometry TMarkdownPanelOverride::LayoutBlock(const TMarkdownPanelTag& ATag, float ATop, float AWidth,
                                                   const std::function<float(float)>& ANestedHeight) {
    TPanelGeometry geometry;
    const float left = ATag.Margins.Left, right = AWidth - ATag.Margins.Right, top = ATop + ATag.Margins.Top;
    const float width = right - left;
    // Five units of padding on each side would leave no room for content. The callback isn't
    // called then and the outline stays empty, which drawObject takes as nothing to paint.
    if (width <= 10) return geometry;
    geometry.NestedWidth = width - 10;
    const float height = ANestedHeight(geometry.NestedWidth) + 10;
    geometry.PanelHeight = height;
    // The radius is limited to half of the shorter side, so that opposite corner arcs never cross.
    const float r = std::min({ATag.Radius, height / 2, width / 2});
    const QPointF centres[4] = {{right - r, top + r},
                                {right - r, top + height - r},
                                {left + r, top + height - r},
                                {left + r, top + r}};
    // Walks the corners clockwise from the top right, since y grows downwards: corner 0 covers -90
    // to 0 degrees, corner 1 covers 0 to 90, and so on. Five points 22.5 degrees apart approximate
    // each arc, and the polygon's straight edges join the arcs. The order of the centres must
    // match these angles.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            const double a = (i * 90.0 - 90.0 + j * 22.5) * std::numbers::pi / 180.0;
            geometry.Points << centres[i] + QPointF(r * std::cos(a), r * std::sin(a));
        }
    geometry.NestedOrigin = QPointF(left + 5, top + 5);
    geometry.Height = ATag.Margins.Top + height + ATag.Margins.Bottom;
    return geometry;
}

// The width left for a panel at this position: the text width, or the page width when no text
// width is set, less document margins, block margins and indents. With text width 600, margin 4,
// one indent of 40 and no list it gives 600 - 8 - 40 - 1 = 551. Both measuring and painting use
// it, so their geometry agrees.
float TMarkdownPanelOverride::AvailableWidth(QTextDocument* ADocument, int APosition) const {
    const QTextBlock block = ADocument->findBlock(APosition);
    const QTextBlockFormat format = block.blockFormat();
    qreal width = ADocument->textWidth() > 0 ? ADocument->textWidth() : ADocument->pageSize().width();
    width -= 2 * ADocument->documentMargin() + format.leftMargin() + format.rightMargin() +
             format.indent() * ADocument->indentWidth();
    // A list's indent is kept in the list's format, not in the block's, so it has to be taken off
    // separately.
    if (const QTextList* list = block.textList()) width -= list->format().indent() * ADocument->indentWidth();
    return float(std::max<qreal>(width - 1, 0));
}

// Returns the laid-out document for a panel's content, built on first use and kept under width and
// content. Measuring and painting therefore share one document, and repaints don't parse again.
// The cache goes with this handler. The returned reference points into a document the cache owns,
// so it stays valid while the handler lives.
QTextDocument& TMarkdownPanelOverride::Nested(QTextDocument* AParent, const QString& AContent, float AWidth,
                                              const TMarkdownPanelTag& ATag) {
    const QString key = QString::number(double(AWidth)) + u'|' + AContent;
    std::shared_ptr<QTextDocument>& nested = fNested[key];
    if (!nested) {
        nested = std::make_shared<QTextDocument>();
        // The font must be set before the conversion, because heading sizes are computed from the
        // default font while the document is built.
        nested->setDefaultFont(AParent->defaultFont());
        nested->setDocumentMargin(0);
        // The nested document gets a handler of its own, so a panel inside a panel works the same
        // way. The recursion ends because the inner content is always shorter than the fence block
        // it came from.
        TMarkdownPanelOverride* panels = RegisterOverride(nested.get());
        panels->TextColor = ATag.HasForeground ? ArgbColor(ATag.ForegroundColor) : TextColor;
        MarkdownToDocument(AContent, *nested);
        nested->setTextWidth(AWidth);
    }
    return *nested;
}

// Gives the layout the space to reserve for the panel character. The geometry is computed at top 0
// here; its height includes the panel's upper and lower margins.
QSizeF TMarkdownPanelOverride::intrinsicSize(QTextDocument* ADocument, int APosition,
                                             const QTextFormat& AFormat) {
    TMarkdownPanelTag tag;
    if (!Handles(AFormat, &tag)) return {};
    const float width = AvailableWidth(ADocument, APosition);
    const QString content = AFormat.property(ContentProperty()).toString();
    const TPanelGeometry geometry = LayoutBlock(tag, 0, width, [&](float ANestedWidth) {
        return float(Nested(ADocument, content, ANestedWidth, tag).size().height());
    });
    return {width, geometry.Height};
}

// Repeats the layout at the real position and paints the outline, then the nested document over
// it.
void TMarkdownPanelOverride::drawObject(QPainter* APainter, const QRectF& ARect, QTextDocument* ADocument,
                                        int APosition, const QTextFormat& AFormat) {
    TMarkdownPanelTag tag;
    if (!Handles(AFormat, &tag)) return;
    const QString content = AFormat.property(ContentProperty()).toString();
    QTextDocument* nested = nullptr;
    const TPanelGeometry geometry =
        LayoutBlock(tag, float(ARect.top()), AvailableWidth(ADocument, APosition), [&](float ANestedWidth) {
            nested = &Nested(ADocument, content, ANestedWidth, tag);
            return float(nested->size().height());
        });
    // Leaving before save() keeps the painter's save and restore calls paired.
    if (geometry.Points.isEmpty() || !nested) return;
    APainter->save();
    // Only x is moved here, because the outline's y values already contain the top of the
    // rectangle.
    APainter->translate(ARect.left(), 0);
    APainter->setRenderHint(QPainter::Antialiasing, false);
    APainter->setBrush(ArgbColor(tag.BackgroundColor));
    APainter->setPen(QPen(ArgbColor(tag.BorderColor), 1));
    APainter->drawPolygon(QPolygonF(geometry.Points));
    APainter->translate(geometry.NestedOrigin);
    QAbstractTextDocumentLayout::PaintContext context;
    // The palette's text colour applies to nested text without a colour of its own; links and
    // quotes keep theirs.
    context.palette.setColor(QPalette::Text, tag.HasForeground ? ArgbColor(tag.ForegroundColor) : TextColor);
    nested->documentLayout()->draw(APainter, context);
    APainter->restore();
}

// ---------------------------------------------------------------------------------------------
// md4c into the document

namespace {

// md4c's strings aren't closed by a zero, so the size has to go along.
QString Attribute(const MD_ATTRIBUTE& AAttribute) {
    return QString::fromUtf8(AAttribute.text, AAttribute.size);
}

// Turns one entity into its character. Beyond the few named ones, decimal and hexadecimal numbers
// are read: "&#65;" and "&#x41;" both give "A". What isn't recognised, or has a number of 0 or
// above 0x10FFFF, is returned as written.
QString Entity(const QString& AEntity) {
    static const QHash<QString, QString> named{
        {QStringLiteral("&amp;"), QStringLiteral("&")},  {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},   {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")}, {QStringLiteral("&nbsp;"), QString(QChar(0xA0))}};
    if (const auto found = named.constFind(AEntity); found != named.cend()) return *found;
    if (AEntity.startsWith(QStringLiteral("&#"))) {
        bool ok = false;
        const bool hex = AEntity.size() > 2 && (AEntity[2] == u'x' || AEntity[2] == u'X');
        const uint code = AEntity.mid(hex ? 3 : 2, AEntity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10FFFF)
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    return AEntity;
}

// Receives md4c's callbacks in document order and writes at one cursor. Formats and lists are
// stacks that follow the nesting, so what an enter call pushes the matching leave call must pop.
// The callbacks return 0 because any other value makes md4c stop parsing.
class TBuilder {
public:
    explicit TBuilder(QTextDocument& ADocument) : fDocument(ADocument), fCursor(&ADocument) {
        // The plain format at the bottom of the stack is never popped, so back() is always valid.
        fFormats.push_back(QTextCharFormat());
    }

    int EnterBlock(MD_BLOCKTYPE AType, void* ADetail) {
        switch (AType) {
        case MD_BLOCK_QUOTE:
            ++fQuotes;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL: {
            QTextListFormat format;
            // Depth counts from 1 and quotes add to it: a list inside another list, both within
            // one quote, gets 1 + 1 + 1 = 3.
            format.setIndent(int(fLists.size()) + 1 + fQuotes);
            TList list{format, nullptr};
            if (AType == MD_BLOCK_UL) {
                // Bullets alternate with the depth: disc, circle, disc.
                list.Format.setStyle(fLists.size() % 2 ? QTextListFormat::ListCircle : QTextListFormat::ListDisc);
            } else {
                const auto* detail = static_cast<MD_BLOCK_OL_DETAIL*>(ADetail);
                list.Format.setStyle(QTextListFormat::ListDecimal);
                list.Delimiter = QChar::fromLatin1(detail->mark_delimiter == ')' ? ')' : '.');
                list.Format.setNumberSuffix(list.Delimiter);
                list.Start = int(detail->start);
            }
            fLists.push_back(list);
            break;
        }
        case MD_BLOCK_LI: {
            // The item's block must exist before it can be added to a list. The list itself is
            // created with its first item, since Qt makes a list out of the cursor's current
            // block.
            NewBlock();
            TList& list = fLists.back();
            if (list.Start != 1) {
                // The document's lists count from 1: a list that starts at another number is
                // written out, each item's number before its text, the item indented as a list's.
                QTextBlockFormat format = fCursor.blockFormat();
                format.setIndent(list.Format.indent());
                fCursor.setBlockFormat(format);
                // A list starting at 3 gets "3. ", "4. ", "5. " as ordinary text, the third from 3
                // + 2. The sum is done in 64 bits so that a very large first number doesn't
                // overflow.
                fCursor.insertText(QString::number(qint64(list.Start) + list.Items) + list.Delimiter + u' ',
                                   fFormats.back());
                ++list.Items;
            } else if (list.List) {
                list.List->add(fCursor.block());
            } else {
                list.List = fCursor.createList(list.Format);
            }
            auto* item = static_cast<MD_BLOCK_LI_DETAIL*>(ADetail);
            if (item->is_task) {
                QTextBlockFormat format = fCursor.blockFormat();
                format.setMarker(item->task_mark == ' ' ? QTextBlockFormat::MarkerType::Unchecked
                                                        : QTextBlockFormat::MarkerType::Checked);
                fCursor.setBlockFormat(format);
            }
            // The item's block is still open for its content, so a paragraph that follows directly
            // goes into it rather than into a new block below the bullet.
            fFresh = true;
            fInItem = true;
            break;
        }
        case MD_BLOCK_HR: {
            NewBlock();
            QTextBlockFormat format = fCursor.blockFormat();
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            fCursor.setBlockFormat(format);
            // The rule takes up its block; whatever follows has to start another.
            fFresh = false;
            break;
        }
        case MD_BLOCK_H: {
            NewBlock();
            const int level = int(static_cast<MD_BLOCK_H_DETAIL*>(ADetail)->level);
            QTextBlockFormat block = fCursor.blockFormat();
            block.setHeadingLevel(level);
            block.setTopMargin(level <= 2 ? 12 : 8);
            block.setBottomMargin(4);
            fCursor.setBlockFormat(block);
            QTextCharFormat format = fFormats.back();
            format.setFontWeight(QFont::Bold);
            static const qreal scale[] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
            // pointSizeF() is -1 for a font sized in pixels, so 9 points stand in then. With a
            // base of 10, a level 2 heading gets 15 points.
            const qreal base =
                fDocument.defaultFont().pointSizeF() > 0 ? fDocument.defaultFont().pointSizeF() : 9;
            format.setFontPointSize(base * scale[std::clamp(level, 1, 6) - 1]);
            fFormats.push_back(format);
            // The start position is kept so that LeaveBlock can select the finished heading and
            // attach its anchor.
            fHeading = fCursor.block().position();
            fHeadingText.clear();
            break;
        }
        case MD_BLOCK_CODE: {
            auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(ADetail);
            const QString info = Attribute(code->info);
            // Only a fenced block can be a panel, never an indented one. Nothing is written to the
            // document yet: the text is gathered and InsertPanel writes it when the block ends. No
            // format is pushed on this path, and LeaveBlock pops none for it.
            if (code->fence_char && IsPanelInfo(info)) {
                fPanel = true;
                fPanelInfo = info;
                fPanelText.clear();
                break;
            }
            NewBlock();
            QTextBlockFormat block = fCursor.blockFormat();
            block.setNonBreakableLines(true);
            block.setProperty(QTextFormat::BlockCodeFence,
                              QString(QChar(code->fence_char ? code->fence_char : '`')));
            block.setProperty(QTextFormat::BlockCodeLanguage, Attribute(code->lang));
            block.setBackground(QColor(0x80, 0x80, 0x80, 0x20));
            fCursor.setBlockFormat(block);
            QTextCharFormat format = fFormats.back();
            format.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
            format.setFontFixedPitch(true);
            fFormats.push_back(format);
            fCode = true;
            fCodeStart = true;
            break;
        }
        case MD_BLOCK_P:
        case MD_BLOCK_HTML:
            NewBlock();
            break;
        case MD_BLOCK_TABLE: {
            auto* detail = static_cast<MD_BLOCK_TABLE_DETAIL*>(ADetail);
            NewBlock();
            QTextTableFormat format;
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setBorderCollapse(true);
            // The table is created at full size from the counts md4c gives in advance; cells are
            // then filled by moving the cursor. Row and column start at -1 because entering a row
            // or a cell increments first.
            fTable = fCursor.insertTable(int(detail->head_row_count + detail->body_row_count),
                                         int(std::max(detail->col_count, 1U)), format);
            fRow = -1;
            break;
        }
        case MD_BLOCK_TR:
            ++fRow;
            fColumn = -1;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            ++fColumn;
            // Checks the indexes against the table, because cellAt gives an invalid cell outside
            // it. The header format is pushed inside this check, and fHeader records that it has
            // to be popped.
            if (fTable && fRow < fTable->rows() && fColumn < fTable->columns()) {
                fCursor = fTable->cellAt(fRow, fColumn).firstCursorPosition();
                // A cell already owns an empty block, so its content must not open another.
                fFresh = true;
                const auto align = static_cast<MD_BLOCK_TD_DETAIL*>(ADetail)->align;
                QTextBlockFormat block = fCursor.blockFormat();
                block.setAlignment(align == MD_ALIGN_CENTER  ? Qt::AlignHCenter
                                   : align == MD_ALIGN_RIGHT ? Qt::AlignRight
                                                             : Qt::AlignLeft);
                fCursor.setBlockFormat(block);
                if (AType == MD_BLOCK_TH) {
                    QTextCharFormat format = fFormats.back();
                    format.setFontWeight(QFont::Bold);
                    fFormats.push_back(format);
                    fHeader = true;
                }
            }
            break;
        default:
            break;
        }
        return 0;
    }

    int LeaveBlock(MD_BLOCKTYPE AType, void*) {
        switch (AType) {
        case MD_BLOCK_QUOTE:
            --fQuotes;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            fLists.pop_back();
            break;
        case MD_BLOCK_LI:
            fInItem = false;
            break;
        case MD_BLOCK_H: {
            fFormats.pop_back();
            QTextCursor heading(&fDocument);
            heading.setPosition(fHeading);
            heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // Repeated headings get a counter so that each anchor is unique: two headings "Setup"
            // become "setup" and "setup-1". The loop tries on until a name is free, which also
            // covers a heading whose own text already gave "setup-1".
            QString anchor = HeadingAnchor(fHeadingText);
            for (int n = 1; fAnchors.contains(anchor); ++n)
                anchor = HeadingAnchor(fHeadingText) + u'-' + QString::number(n);
            fAnchors << anchor;
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorNames({anchor});
            // Merging adds the anchor only and leaves the heading's size and weight as they are.
            heading.mergeCharFormat(format);
            fHeading = -1;
            break;
        }
        case MD_BLOCK_CODE:
            if (fPanel) {
                InsertPanel();
                fPanel = false;
            } else {
                fFormats.pop_back();
                fCode = false;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (fHeader) fFormats.pop_back();
            fHeader = false;
            break;
        case MD_BLOCK_TABLE:
            fTable = nullptr;
            // Takes the cursor out of the last cell. Qt keeps a block after a table, and marking
            // it fresh lets the next content use it instead of leaving an empty line.
            fCursor.movePosition(QTextCursor::End);
            fFresh = true;
            break;
        default:
            break;
        }
        return 0;
    }

    int EnterSpan(MD_SPANTYPE AType, void* ADetail) {
        // Starts from a copy of the current format, so nested spans add up: emphasis inside a link
        // stays underlined and coloured.
        QTextCharFormat format = fFormats.back();
        switch (AType) {
        case MD_SPAN_EM:
            format.setFontItalic(true);
            break;
        case MD_SPAN_STRONG:
            format.setFontWeight(QFont::Bold);
            break;
        case MD_SPAN_U:
            format.setFontUnderline(true);
            break;
        case MD_SPAN_DEL:
            format.setFontStrikeOut(true);
            break;
        case MD_SPAN_CODE:
            format.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
            format.setFontFixedPitch(true);
            break;
        case MD_SPAN_A:
            format.setAnchor(true);
            format.setAnchorHref(Attribute(static_cast<MD_SPAN_A_DETAIL*>(ADetail)->href));
            format.setFontUnderline(true);
            format.setForeground(QColor(0x09, 0x69, 0xDA));
            break;
        case MD_SPAN_IMG:
            fImage = Attribute(static_cast<MD_SPAN_IMG_DETAIL*>(ADetail)->src);
            fImageAlt.clear();
            ++fInImage;
            break;
        default:
            break;
        }
        // Pushed for every span, even one that changes nothing, because LeaveSpan pops without
        // looking at the type.
        fFormats.push_back(format);
        return 0;
    }

    int LeaveSpan(MD_SPANTYPE AType, void*) {
        fFormats.pop_back();
        // The picture is inserted when its span ends, since only then is the alternative text
        // complete; it becomes the tool tip. The counter keeps a picture within another's
        // alternative text from being inserted by itself.
        if (AType == MD_SPAN_IMG && --fInImage == 0) {
            QTextImageFormat image;
            image.setName(fImage);
            image.setToolTip(fImageAlt);
            fCursor.insertImage(image);
            fFresh = false;
        }
        return 0;
    }

    // Text goes to one of three places: a panel's buffer, a picture's alternative text or the
    // document. The panel check comes first so that its content stays raw Markdown for the nested
    // conversion.
    int Text(MD_TEXTTYPE AType, const MD_CHAR* AText, MD_SIZE ASize) {
        QString text = QString::fromUtf8(AText, ASize);
        if (fPanel) {
            fPanelText += text;
            return 0;
        }
        switch (AType) {
        case MD_TEXT_NULLCHAR:
            // The replacement character stands for a zero character in the source, as CommonMark
            // demands.
            text = QString(QChar(0xFFFD));
            break;
        case MD_TEXT_BR:
            // A line separator breaks the line without starting a new block, so margins and list
            // membership stay those of the paragraph.
            text = QString(QChar::LineSeparator);
            break;
        case MD_TEXT_SOFTBR:
            text = QStringLiteral(" ");
            break;
        case MD_TEXT_ENTITY:
            text = Entity(text);
            break;
        // Raw HTML comes through here as well and is inserted as plain text, so tags are shown and
        // not interpreted.
        default:
            break;
        }
        if (fInImage) {
            fImageAlt += text;
            return 0;
        }
        if (fCode) {
            // The code's lines as lines of one block; the final line break ends it.
            if (text.endsWith(u'\n')) text.chop(1);
            if (!fCodeStart) text.prepend(QChar::LineSeparator);
            fCodeStart = false;
            text.replace(u'\n', QChar::LineSeparator);
        }
        // Tested against 0 and not above it, because a heading at the very start of the document
        // has position 0.
        if (fHeading >= 0) fHeadingText += text;
        fCursor.insertText(text, fFormats.back());
        fFresh = false;
        fFirst = false;
        return 0;
    }

private:
    struct TList {
        QTextListFormat Format;
        // Null until the first item creates the list, and also for a list whose numbers are
        // written out as text.
        QTextList* List;
        // Numbered lists: the first number, the mark after the numbers and the items so far.
        int Start = 1;
        QChar Delimiter = u'.';
        int Items = 0;
    };

    // A block for what comes: the one an item or a cell has just started, else a new one.
    void NewBlock() {
        QTextBlockFormat block;
        const int indent = fQuotes + (fInItem && !fFresh ? int(fLists.size()) : 0);
        block.setIndent(indent);
        if (fQuotes > 0) block.setForeground(QColor(0x59, 0x63, 0x6E));
        block.setBottomMargin(6);
        if (fFresh || fFirst) {
            // A new document already has one empty block. The first content takes it over and only
            // sets its format; inserting a block would leave an empty line at the top.
            if (fFirst && !fFresh) fCursor.setBlockFormat(block);
            fFresh = false;
            fFirst = false;
            return;
        }
        // The empty character format keeps the previous block's font, such as a heading's, from
        // carrying over.
        fCursor.insertBlock(block, QTextCharFormat());
    }

    // Writes the gathered panel as one replacement character whose format holds the parsed tag and
    // the raw content. The type and both properties come from TMarkdownPanelOverride, whose
    // Handles and drawing methods read them back.
    void InsertPanel() {
        NewBlock();
        QTextCharFormat format;
        format.setObjectType(TMarkdownPanelOverride::ObjectType());
        format.setProperty(TMarkdownPanelOverride::TagProperty(),
                           QVariant::fromValue(ParsePanelAttributes(fPanelInfo)));
        QString content = fPanelText;
        if (content.endsWith(u'\n')) content.chop(1);
        format.setProperty(TMarkdownPanelOverride::ContentProperty(), content);
        fCursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }

    QTextDocument& fDocument;
    QTextCursor fCursor;
    // The last entry is the format for new text.
    std::vector<QTextCharFormat> fFormats;
    std::vector<TList> fLists;
    int fQuotes = 0;
    // True while the cursor stands in an empty block opened by a list item, a table cell or the
    // end of a table; text, pictures and NewBlock clear it.
    bool fFresh = false;
    // True until the document's own initial block has been used.
    bool fFirst = true;
    bool fInItem = false;
    bool fCode = false;
    bool fCodeStart = false;
    bool fPanel = false;
    bool fHeader = false;
    QString fPanelInfo;
    QString fPanelText;
    // Start of the heading being read, or -1 outside a heading.
    int fHeading = -1;
    QString fHeadingText;
    // Anchors given out so far in this document; each conversion starts with none.
    QStringList fAnchors;
    QString fImage;
    QString fImageAlt;
    int fInImage = 0;
    QTextTable* fTable = nullptr;
    int fRow = -1;
    int fColumn = -1;
};

} // namespace

// Replaces the document's content. The parser runs to its end within this call, so the builder and
// the UTF-8 copy can live on the stack. Font, layout handler and text width are the caller's to
// set; the default font must be set before this call because heading sizes are taken from it.
void MarkdownToDocument(const QString& AText, QTextDocument& ADocument) {
    ADocument.clear();
    TBuilder builder(ADocument);
    // Zeroed because md4c reads its other fields too, among them the interface version, which has
    // to be 0, and an optional log callback.
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = [](MD_BLOCKTYPE AType, void* ADetail, void* AData) {
        return static_cast<TBuilder*>(AData)->EnterBlock(AType, ADetail);
    };
    parser.leave_block = [](MD_BLOCKTYPE AType, void* ADetail, void* AData) {
        return static_cast<TBuilder*>(AData)->LeaveBlock(AType, ADetail);
    };
    parser.enter_span = [](MD_SPANTYPE AType, void* ADetail, void* AData) {
        return static_cast<TBuilder*>(AData)->EnterSpan(AType, ADetail);
    };
    parser.leave_span = [](MD_SPANTYPE AType, void* ADetail, void* AData) {
        return static_cast<TBuilder*>(AData)->LeaveSpan(AType, ADetail);
    };
    parser.text = [](MD_TEXTTYPE AType, const MD_CHAR* AText, MD_SIZE ASize, void* AData) {
        return static_cast<TBuilder*>(AData)->Text(AType, AText, ASize);
    };
    const QByteArray source = AText.toUtf8();
    md_parse(source.constData(), MD_SIZE(source.size()), &parser, &builder);
}

// Makes a link name from a heading: lower case, each space a hyphen, letters, digits, "-" and "_"
// kept, the rest dropped. "C++ & Qt: Setup 1" gives "c--qt-setup-1", with two hyphens where the
// "&" fell out between its spaces.
QString HeadingAnchor(const QString& AHeading) {
    QString anchor;
    for (const QChar c : AHeading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            anchor += c;
        else if (c.isSpace())
            anchor += u'-';
    }
    return anchor;
}

// ---------------------------------------------------------------------------------------------
// The viewer

TMarkdownViewer::TMarkdownViewer(QWidget* AParent) : QTextBrowser(AParent) {
    // 16 shifted by 20 bits is 16777216 bytes. LoadImage applies this limit to local files as well
    // as passing it to the fetcher.
    ImageLimits.MaxBytes = qint64(16) << 20;
    ImageLimits.TimeoutMs = 30000;
    // With links not opened, the browser still reports a click but doesn't replace the document,
    // so the handler below alone decides what happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    fPanels = TMarkdownPanelOverride::RegisterOverride(document());
    // The unscaled size is kept because SetZoom computes every zoom step from it.
    fBaseFontSize = document()->defaultFont().pointSizeF();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& AUrl) {
        const QString href = AUrl.toString();
        // A "#name" link scrolls within the document when the anchor exists. Otherwise it goes to
        // OnLinkClick like any other link, with its "#".
        if (href.startsWith(u'#') && ScrollToAnchor(href.mid(1))) return;
        if (OnLinkClick) OnLinkClick(href);
    });
}

TMarkdownViewer::~TMarkdownViewer() = default;

void TMarkdownViewer::SetBaseUrl(const QUrl& AUrl) {
    fBaseUrl = AUrl;
    // A folder's URL ends with "/", so that names resolve inside it.
    if (fBaseUrl.isLocalFile() && !fBaseUrl.path().endsWith(u'/') && QFileInfo(fBaseUrl.toLocalFile()).isDir())
        fBaseUrl.setPath(fBaseUrl.path() + u'/');
    Render();
}

// The fetcher is created with the first web picture, so before that nothing is pending.
int TMarkdownViewer::PendingImages() const {
    return fFetcher ? fFetcher->Pending() : 0;
}

// Builds the whole document anew from fText; changes of text, base or zoom end here. The cursor
// goes back to the top, so a caller that wants to keep the scroll position must save it first.
void TMarkdownViewer::Render() {
    fPanels->TextColor = palette().color(QPalette::Text);
    // The panels' nested documents are laid out again with the new content.
    QTextDocument* document = this->document();
    // Unregistering comes before the delete so that the layout never holds a pointer to a deleted
    // handler. The new one is registered before the content is built, so that panels can be
    // measured as soon as the layout asks.
    document->documentLayout()->unregisterHandler(TMarkdownPanelOverride::ObjectType());
    delete fPanels;
    fPanels = TMarkdownPanelOverride::RegisterOverride(document);
    fPanels->TextColor = palette().color(QPalette::Text);
    MarkdownToDocument(fText, *document);
    document->setBaseUrl(fBaseUrl);
    // Searches start at the top of the new document.
    setTextCursor(QTextCursor(document));
}

void TMarkdownViewer::SetText(const QString& AText) {
    fText = AText;
    Render();
}

// Renders the full text again, because the added part may continue an open paragraph, list or
// fence. The offset is read before Render, which moves to the top, and is put back unless
// automatic scrolling is on.
void TMarkdownViewer::AppendMarkdown(const QString& AText) {
    const double offset = GetScrollOffset();
    fText += AText;
    Render();
    if (fAutoScroll)
        SetScrollPosition(GetContentHeight());
    else
        SetScrollPosition(offset);
}

double TMarkdownViewer::GetScrollOffset() const {
    return verticalScrollBar()->value();
}

void TMarkdownViewer::SetScrollPosition(double AValue) {
    // NaN and infinity have no meaningful rounding and count as 0; setValue keeps other values
    // within the bar's range.
    verticalScrollBar()->setValue(int(std::lround(std::isfinite(AValue) ? AValue : 0)));
}

int32_t TMarkdownViewer::GetContentHeight() const {
    return int32_t(std::ceil(document()->size().height()));
}

// Takes a percentage; 0, negative values and the current zoom change nothing. The size is always
// computed from the base, so steps don't add up: with a base of 10, 150 gives 15 points and a
// later 100 gives 10 again.
void TMarkdownViewer::SetZoom(int32_t AValue) {
    if (AValue <= 0 || AValue == fZoom) return;
    fZoom = AValue;
    QFont font = document()->defaultFont();
    font.setPointSizeF(fBaseFontSize * AValue / 100.0);
    document()->setDefaultFont(font);
    // Headings and nested panels took their sizes from the old font when they were built, so
    // setting the default font alone isn't enough.
    Render();
}

// Searches from the current selection and selects the match, so repeated calls step through the
// matches. There is no wrap at either end: the result is false then and the selection stays. A
// panel is a single character in this document, so its inner text isn't found.
bool TMarkdownViewer::Find(const QString& AText, const TMarkdownFindOptions& AOptions, bool ABackward) {
    if (AText.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (AOptions.MatchCase) flags |= QTextDocument::FindCaseSensitively;
    if (AOptions.WholeWord) flags |= QTextDocument::FindWholeWords;
    if (ABackward) flags |= QTextDocument::FindBackward;
    const QTextCursor found = document()->find(AText, textCursor(), flags);
    if (found.isNull()) return false;
    setTextCursor(found);
    ensureCursorVisible();
    return true;
}

bool TMarkdownViewer::FindText(const QString& AText, const TMarkdownFindOptions& AOptions) {
    return Find(AText, AOptions, false);
}

bool TMarkdownViewer::FindPrevious(const QString& AText, const TMarkdownFindOptions& AOptions) {
    return Find(AText, AOptions, true);
}

// Marks every match, ignoring case, and replaces the earlier marks; an empty text just removes
// them. The marks are an overlay of the view, so neither the document nor the selection changes.
// Each search starts from the last match, which moves the loop on to the end.
void TMarkdownViewer::HighlightMatches(const QString& AText) {
    QList<QTextEdit::ExtraSelection> selections;
    if (!AText.isEmpty())
        for (QTextCursor found = document()->find(AText); !found.isNull();
             found = document()->find(AText, found)) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = found;
            selection.format.setBackground(QColor(0xFF, 0xE0, 0x66));
            selections << selection;
        }
    setExtraSelections(selections);
}

void TMarkdownViewer::ClearHighlights() {
    setExtraSelections({});
}

void TMarkdownViewer::CopySelectionToClipboard() {
    QApplication::clipboard()->setText(textCursor().selection().toPlainText());
}

void TMarkdownViewer::CopySelectionAsMarkdown() {
    // The Markdown is written anew from the selected formatting, not cut out of fText, so its
    // notation can differ from the source.
    QApplication::clipboard()->setText(
        textCursor().selection().toMarkdown(QTextDocument::MarkdownDialectGitHub));
}

// Looks for the name in the text fragments first, because Qt's scrollToAnchor doesn't say whether
// it found anything. The comparison is exact, so the name must have the form HeadingAnchor gives,
// with its counter if there is one.
bool TMarkdownViewer::ScrollToAnchor(const QString& AAnchor) {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(AAnchor)) {
                scrollToAnchor(AAnchor);
                return true;
            }
    return false;
}

void TMarkdownViewer::SelectAll() {
    selectAll();
}

void TMarkdownViewer::ClearSelection() {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    // textCursor() returns a copy, so the change takes effect only when it is set back.
    setTextCursor(cursor);
}

QVariant TMarkdownViewer::loadResource(int AType, const QUrl& AName) {
    // Only images are read, and only here: an empty answer that is not null keeps the document
    // from reading anything itself.
    if (AType != QTextDocument::ImageResource) return QVariant(QByteArray());
    return QVariant(LoadImage(AName));
}

// Finds a picture by its resolved address. Icon names go to ResolveIcon each time and aren't kept
// here; local files are read at once; web pictures are requested and give an empty image until
// Fetched has stored them.
QImage TMarkdownViewer::LoadImage(const QUrl& AUrl) {
    const QString name = AUrl.toString();
    static const QString icons = QStringLiteral("quorvane://icons/");
    if (name.startsWith(icons)) return ResolveIcon ? ResolveIcon(name.mid(icons.size())) : QImage();
    // The document hands over names resolved against its base; a name without one stays relative.
    const QUrl url = AUrl.isRelative() && QFileInfo(name).isAbsolute() ? QUrl::fromLocalFile(name) : AUrl;
    const QString key = url.toString();
    // Failures are kept as empty images too, so a missing file or a failed download isn't tried
    // again at each layout. The store outlives Render, so appending text doesn't load the pictures
    // again.
    if (const auto known = fImages.constFind(key); known != fImages.constEnd()) return *known;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (!fFetching.contains(key)) {
            // Marked before the request goes out, so that further layouts during the download
            // don't ask again. Fetched removes the mark.
            fFetching.insert(key);
            if (!fFetcher) fFetcher = std::make_unique<TUrlFetcher>();
            fFetcher->Fetch(key, ImageLimits, [this, key](const QByteArray& ABody, const QString& AError) {
                // An error is passed on as an empty body, which Fetched records as a failed
                // picture.
                Fetched(key, AError.isEmpty() ? ABody : QByteArray());
            });
        }
        return QImage();
    }
    QImage image;
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        // A missing, oversized or unreadable file leaves the image empty, as does any other
        // scheme, and that result is stored below.
        if (file.isFile() && file.size() <= ImageLimits.MaxBytes) {
            QImageReader reader(file.filePath());
            image = reader.read();
        }
    }
    fImages.insert(key, image);
    return image;
}

// Ends one request: the mark goes, and the decoded image or an empty one is stored for LoadImage.
// Without a picture nothing on the page changes, so the new layout is skipped.
void TMarkdownViewer::Fetched(const QString& AUrl, const QByteArray& ABody) {
    fFetching.remove(AUrl);
    QImage image;
    if (!ABody.isEmpty()) {
        QBuffer buffer;
        buffer.setData(ABody);
        QImageReader reader(&buffer);
        image = reader.read();
    }
    fImages.insert(AUrl, image);
    if (image.isNull()) return;
    // The document lays its text out again around the picture.
    QTextDocument* document = this->document();
    // The document may have kept the empty image from its first request; adding the picture under
    // the same address makes it use this one.
    document->addResource(QTextDocument::ImageResource, QUrl(AUrl), image);
    document->markContentsDirty(0, document->characterCount());
    viewport()->update();
}
