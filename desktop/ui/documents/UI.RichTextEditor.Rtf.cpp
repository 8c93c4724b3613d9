// The rich text format of the editor's Text and of rich-text field values: our own reader and
// writer over QTextDocument (Qt has neither). The writer puts out fonts, colours, bold, italic,
// underline, sizes, sub- and superscript, bullets, left indents, alignment, PNG pictures, and every
// character outside ASCII as \uN. The reader takes that and what other programs commonly write
// (code-page bytes as \'hh, JPEG pictures, list and paragraph-number bullets), skips what it does
// not know, and reads damaged input as far as it makes sense: unbalanced braces, cut-off text,
// bad numbers and bad picture data give a best reading, never a failure of the program; only
// nesting deeper than the reader follows is refused, with ERichTextError.
#include "desktop/ui/documents/UI.RichTextEditor.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace {

// Counts groups, not states: the check in Read compares against a stack that starts with one base
// state, so 1,024 nested groups pass and the 1,025th throws.
constexpr int SMaxDepth = 1024;
// 20 half points are 10 points: the size before any "\fs", after "\plain", and for a written run
// that has no point size of its own.
constexpr int SDefaultHalfPoints = 20;

// Windows-1252 at 0x80 .. 0x9F; the other bytes are Latin-1.
constexpr char16_t SCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Byte 0x80 gives U+20AC through the table, while 0xE9 lies outside it and gives U+00E9 unchanged.
QChar FromCodePage(uint8_t AByte) {
    return AByte >= 0x80 && AByte < 0xA0 ? QChar(SCp1252[AByte - 0x80]) : QChar(AByte);
}

// Where characters and words of the current group go. Being part of TState, it is inherited by
// inner groups and falls back to the outer one at the closing brace.
enum class TDestination : uint8_t { Text, Skip, FontTable, ColorTable, Picture, Bullet };

enum class TPicture : uint8_t { None, Png, Jpeg };

// Everything a group can change and its "}" must undo. Read copies it at "{" and EndGroup pops it,
// so a new property that should end with its group belongs here and not in TReader.
struct TState {
    TDestination Destination = TDestination::Text;
    bool Bold = false, Italic = false, Underline = false;
    int Font = -1;
    int HalfPoints = SDefaultHalfPoints;
    // 0 is the default text colour, for which CharFormat sets no foreground; real colours start at
    // 1.
    int Color = 0;
    QTextCharFormat::VerticalAlignment Vertical = QTextCharFormat::AlignNormal;
    int Uc = 1;
    // Paragraph properties.
    Qt::Alignment Alignment = Qt::AlignLeft;
    // A twip is a twentieth of a point, so 720 is 36 points.
    int LeftTwips = 0;
    bool Bulleted = false;
};

// A single-pass reader for one use: Read starts from the members' initial values and does not
// reset them. Text collects in fText and reaches the document in Flush, with the format of the
// state current at that moment, so Flush has to run before a format changes or a state is popped.
class TReader {
public:
    TReader(const QByteArray& ARtf, QTextDocument& ADocument)
        : fIn(ARtf), fDocument(ADocument), fCursor(&ADocument) {}

    void Read() {
        fDocument.clear();
        fCursor = QTextCursor(&fDocument);
        fStates.reserve(64);
        // The base state lies under all groups and EndGroup never pops it, so State() is valid
        // even with surplus closing braces.
        fStates.push_back(TState());
        const qsizetype size = fIn.size();
        while (fAt < size && !fEnded) {
            const char c = fIn[fAt++];
            if (c == '{') {
                Flush();
                if (fStates.size() > SMaxDepth)
                    throw ERichTextError(
                        QStringLiteral("The rich text is nested deeper than %1 groups").arg(SMaxDepth));
                // The new group starts with all its parent's properties. Growing the vector can
                // move the states, so no reference from State() may be held across this call.
                fStates.push_back(fStates.back());
                fSkip = 0;
            } else if (c == '}') {
                EndGroup();
            } else if (c == '\\') {
                ControlWord();
            } else if (c != '\r' && c != '\n') {
                // Bare line breaks are layout of the file and were left out above; a space is text
                // and arrives here.
                Character(FromCodePage(uint8_t(c)), uint8_t(c));
            }
        }
        // Cut-off text: the open groups end here.
        while (fStates.size() > 1)
            EndGroup();
        Flush();
        if (!fEnded) EndParagraph(false);
    }

private:
    TState& State() { return fStates.back(); }

    // The order matters: the text is flushed while the group's own format is still on the stack,
    // then the state is popped, and then the effect of a finished picture or bullet group is
    // applied to the group around it.
    void EndGroup() {
        Flush();
        fSkip = 0;
        // A "}" more than was opened is dropped.
        if (fStates.size() <= 1) return;
        // The document's group: its last paragraph ends in its own properties, and what follows
        // the group is not part of the document.
        if (fStates.size() == 2) {
            // Has to come before the pop, because alignment, indent and bullet of the last
            // paragraph live in the state about to go.
            EndParagraph(false);
            fEnded = true;
        }
        // A copy, since the state is destroyed by the pop and its destination is needed after it.
        const TState ended = fStates.back();
        fStates.pop_back();
        // Groups inside a picture inherit its destination, so their closing braces must not insert
        // anything; the picture is complete when the group around it is no longer a picture.
        if (ended.Destination == TDestination::Picture && State().Destination != TDestination::Picture)
            InsertPicture();
        if (ended.Destination == TDestination::Bullet && State().Destination != TDestination::Bullet)
            State().Bulleted = true;
    }

    // One character of the text: to the text, a font name or a picture's hex digits, by destination.
    void Character(QChar AChar, uint8_t AByte) {
        // Raw bytes, "\'hh" and symbols such as "\~" each use up one skipped character, whatever
        // the destination.
        if (fSkip > 0) {
            --fSkip;
            return;
        }
        switch (State().Destination) {
        case TDestination::Text:
            fText += AChar;
            break;
        case TDestination::FontTable:
            // A semicolon closes a font entry, which is stored under the last "\f" number read in
            // the table: "\f2\fnil Arial;" sets font 2.
            if (AChar == u';') {
                fFonts[fFontNumber] = fFontName.trimmed();
                fFontName.clear();
            } else {
                fFontName += AChar;
            }
            break;
        case TDestination::ColorTable:
            // An entry without any component becomes an invalid colour, meaning the default.
            // "\colortbl;\red255\green0\blue0;" thus gives a default entry at 0 and red at 1,
            // which "\cf1" selects.
            if (AChar == u';') {
                fColors.push_back(fColorSet ? QColor(fRed, fGreen, fBlue) : QColor());
                fRed = fGreen = fBlue = 0;
                fColorSet = false;
            }
            break;
        case TDestination::Picture:
            if (std::isxdigit(AByte)) fHex += char(AByte);
            break;
        case TDestination::Skip:
        case TDestination::Bullet:
            break;
        }
    }

    // The word's number: at most nine digits are read (the rest are dropped), so no value overflows.
    void ControlWord() {
        // A backslash as the very last byte is dropped.
        if (fAt >= fIn.size()) return;
        const char first = fIn[fAt];
        // The cast to uint8_t is needed: isalpha and isdigit are undefined for the negative values
        // a char above 0x7F can have.
        if (!std::isalpha(uint8_t(first))) {
            ++fAt;
            ControlSymbol(first);
            return;
        }
        const qsizetype start = fAt;
        while (fAt < fIn.size() && std::isalpha(uint8_t(fIn[fAt])))
            ++fAt;
        // No word this reader knows is longer; a longer one is unknown as a whole.
        const QByteArray word = fIn.mid(start, std::min<qsizetype>(fAt - start, 32));
        bool hasNumber = false;
        bool negative = false;
        int64_t number = 0;
        if (fAt < fIn.size() && fIn[fAt] == '-') {
            negative = true;
            ++fAt;
        }
        for (int digits = 0; fAt < fIn.size() && std::isdigit(uint8_t(fIn[fAt])); ++fAt, ++digits) {
            hasNumber = true;
            if (digits < 9) number = number * 10 + (fIn[fAt] - '0');
        }
        if (negative) number = -number;
        // One space after a word belongs to the word. A second one is text, and any other
        // character is left for the main loop.
        if (fAt < fIn.size() && fIn[fAt] == ' ') ++fAt;
        Word(word, hasNumber, int(number));
    }

    void ControlSymbol(char ASymbol) {
        switch (ASymbol) {
        case '\'': {
            const QByteArray hex = fIn.mid(fAt, 2);
            bool ok = false;
            const int byte = hex.size() == 2 ? hex.toInt(&ok, 16) : 0;
            // fAt has not moved yet, so after a bad or cut-off code the characters behind the
            // quote are read as ordinary input: "\'zz" gives "zz".
            if (!ok) return;
            fAt += 2;
            Character(FromCodePage(uint8_t(byte)), uint8_t(byte));
            return;
        }
        case '*':
            // Holds for the next control word, which takes and clears it in Word.
            fIgnorable = true;
            return;
        case '~':
            Character(QChar(0xA0), 0);
            return;
        case '_':
            Character(QChar(0x2011), 0);
            return;
        case '-':
            return;
        // A backslash before a line break means "\par". Of a CR LF pair this takes the CR, and
        // Read then drops the LF.
        case '\r':
        case '\n':
            Paragraph();
            return;
        default:
            // \\, \{, \} and any other symbol stand for themselves.
            Character(QChar(uint8_t(ASymbol)), uint8_t(ASymbol));
        }
    }

    // The destinations this reader leaves out with all they hold.
    static bool Skipped(const QByteArray& AWord) {
        // "pntext" and "listtext" hold a ready-made bullet or number for programs without list
        // support; reading them as text would show it beside the real list bullet. "fldinst" drops
        // a field's instruction, while the field's result is not listed and stays as text.
        static const char* const words[] = {"info",      "stylesheet", "header",  "footer",     "headerl",
                                            "headerr",   "footerl",    "footerr", "pntext",     "listtext",
                                            "listtable", "listoverridetable", "rsidtbl", "generator",
                                            "xmlnstbl",  "themedata",  "colorschememapping", "latentstyles",
                                            "datastore", "fldinst",    "object",  "footnote",   "annotation",
                                            "nonshppict", "filetbl",   "revtbl",  "pgdsctbl",   "mmathPr"};
        return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return AWord == w; });
    }

    void Word(const QByteArray& AWord, bool AHasNumber, int ANumber) {
        // Taken and cleared at once, so a "\*" cannot reach beyond the word directly after it.
        const bool ignorable = std::exchange(fIgnorable, false);
        TState& s = State();
        const bool inText = s.Destination == TDestination::Text;
        if (AWord == "u") {
            // Codes above 32767 are written as negative numbers: -10179 + 65536 = 55357, which is
            // 0xD83D. A character beyond 16 bits comes as two such words, whose halves meet again
            // in fText.
            Character(QChar(char16_t(ANumber < 0 ? ANumber + 65536 : ANumber)), 0);
            // Set after the call, as Character would otherwise count the new character itself as
            // fallback and drop it.
            fSkip = std::clamp(s.Uc, 0, 16);
            return;
        }
        fSkip = 0;
        if (AWord == "bin") {
            // Binary data of that many bytes follows; it is not text.
            fAt += std::clamp<qsizetype>(ANumber, 0, fIn.size() - fAt);
            return;
        }
        if (AWord == "fonttbl") return SetDestination(TDestination::FontTable);
        if (AWord == "colortbl") return SetDestination(TDestination::ColorTable);
        if (AWord == "pict") {
            // Cleared for each picture, so that format, digits and size of an earlier one do not
            // carry over.
            fPicture = TPicture::None;
            fHex.clear();
            fGoalWidth = fGoalHeight = 0;
            return SetDestination(TDestination::Picture);
        }
        if (AWord == "pn") return SetDestination(TDestination::Skip);
        // The picture of newer writers sits in this destination, their fallback in "nonshppict".
        if (AWord == "shppict") return;
        if (AWord == "pnlvlblt") {
            // A bulleted level: the paragraph this numbering belongs to is bulleted.
            if (s.Destination == TDestination::Skip) s.Destination = TDestination::Bullet;
            return;
        }
        // A word after "\*" that was not handled above is an unknown destination and its group is
        // skipped. In tables and pictures the mark has no effect.
        if (Skipped(AWord) || (ignorable && inText)) return SetDestination(TDestination::Skip);

        // Tables and pictures return from here, which keeps their words from formatting the text:
        // "\f0" in the font table names an entry, in the text it selects a font.
        switch (s.Destination) {
        case TDestination::FontTable:
            if (AWord == "f") fFontNumber = ANumber;
            return;
        case TDestination::ColorTable:
            // One component is enough to make a real colour, so "\red0\green0\blue0;" is black and
            // not the default.
            if (AWord == "red") fRed = std::clamp(ANumber, 0, 255), fColorSet = true;
            if (AWord == "green") fGreen = std::clamp(ANumber, 0, 255), fColorSet = true;
            if (AWord == "blue") fBlue = std::clamp(ANumber, 0, 255), fColorSet = true;
            return;
        case TDestination::Picture:
            // A picture of another kind leaves the format at None, and InsertPicture then puts in
            // nothing.
            if (AWord == "pngblip") fPicture = TPicture::Png;
            if (AWord == "jpegblip") fPicture = TPicture::Jpeg;
            if (AWord == "picwgoal") fGoalWidth = std::clamp(ANumber, 0, 1000000);
            if (AWord == "pichgoal") fGoalHeight = std::clamp(ANumber, 0, 1000000);
            return;
        case TDestination::Skip:
        case TDestination::Bullet:
            return;
        case TDestination::Text:
            break;
        }

        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !AHasNumber || ANumber != 0;
        if (AWord == "par") return Paragraph();
        // A break inside the paragraph: the text stays in one block and keeps its paragraph
        // properties, unlike "\par".
        if (AWord == "line") return Character(QChar(QChar::LineSeparator), 0);
        if (AWord == "tab") return Character(u'\t', 0);
        if (AWord == "uc") return void(s.Uc = std::clamp(ANumber, 0, 16));
        if (AWord == "emdash") return Character(QChar(0x2014), 0);
        if (AWord == "endash") return Character(QChar(0x2013), 0);
        if (AWord == "bullet") return Character(QChar(0x2022), 0);
        if (AWord == "lquote") return Character(QChar(0x2018), 0);
        if (AWord == "rquote") return Character(QChar(0x2019), 0);
        if (AWord == "ldblquote") return Character(QChar(0x201C), 0);
        if (AWord == "rdblquote") return Character(QChar(0x201D), 0);
        // Formatting: the text so far keeps the format it had.
        Flush();
        if (AWord == "pard") {
            // Character formatting is left alone; that is reset by "\plain". TWriter relies on
            // this when it carries a run's format over a paragraph end.
            s.Alignment = Qt::AlignLeft;
            s.LeftTwips = 0;
            s.Bulleted = false;
        } else if (AWord == "plain") {
            const TState plain;
            s.Bold = s.Italic = s.Underline = false;
            s.Font = -1;
            s.HalfPoints = plain.HalfPoints;
            s.Color = 0;
            s.Vertical = plain.Vertical;
        } else if (AWord == "b") {
            s.Bold = on;
        } else if (AWord == "i") {
            s.Italic = on;
        } else if (AWord == "ul") {
            s.Underline = on;
        } else if (AWord == "ulnone") {
            s.Underline = false;
        } else if (AWord == "f") {
            // Just the number is kept. CharFormat looks it up when text is flushed, and a number
            // missing from the table leaves the family unset.
            s.Font = ANumber;
        } else if (AWord == "fs") {
            // 1 to 1,638 points.
            s.HalfPoints = std::clamp(ANumber, 2, 3276);
        } else if (AWord == "cf") {
            s.Color = ANumber;
        } else if (AWord == "super") {
            s.Vertical = QTextCharFormat::AlignSuperScript;
        } else if (AWord == "sub") {
            s.Vertical = QTextCharFormat::AlignSubScript;
        } else if (AWord == "nosupersub") {
            s.Vertical = QTextCharFormat::AlignNormal;
        } else if (AWord == "ql") {
            s.Alignment = Qt::AlignLeft;
        } else if (AWord == "qc") {
            s.Alignment = Qt::AlignHCenter;
        } else if (AWord == "qr") {
            s.Alignment = Qt::AlignRight;
        } else if (AWord == "qj") {
            s.Alignment = Qt::AlignJustify;
        } else if (AWord == "li") {
            // 31,680 twips are 22 inches at 1,440 to the inch; negative indents become 0.
            s.LeftTwips = std::clamp(ANumber, 0, 31680);
        } else if (AWord == "ls") {
            // The list tables are skipped, so the kind of list is unknown here: any positive list
            // number gives a bullet, and "\ls0" takes it away.
            s.Bulleted = ANumber > 0;
        }
    }

    void SetDestination(TDestination ADestination) {
        Flush();
        State().Destination = ADestination;
    }

    QTextCharFormat CharFormat() const {
        const TState& s = fStates.back();
        QTextCharFormat format;
        format.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(s.Italic);
        format.setFontUnderline(s.Underline);
        format.setFontPointSize(s.HalfPoints / 2.0);
        format.setVerticalAlignment(s.Vertical);
        const auto font = fFonts.find(s.Font);
        if (font != fFonts.end() && !font->second.isEmpty()) format.setFontFamilies({font->second});
        // With two entries in the table just index 1 passes: 0 is the default, and a number past
        // the end or an empty entry leaves the foreground unset.
        if (s.Color > 0 && s.Color < int(fColors.size()) && fColors[size_t(s.Color)].isValid())
            format.setForeground(fColors[size_t(s.Color)]);
        return format;
    }

    void Flush() {
        if (fText.isEmpty()) return;
        fCursor.insertText(fText, CharFormat());
        fText.clear();
    }

    void Paragraph() {
        // The waiting text must reach the block before the block is closed, or it would land in
        // the next paragraph.
        Flush();
        EndParagraph(true);
    }

    // The paragraph properties go to the block just ended; ANext starts the next one.
    void EndParagraph(bool ANext) {
        // Paragraph properties are read at the end of the paragraph, so the values in force at its
        // "\par" count, not those at its first character.
        const TState& s = State();
        QTextBlockFormat block;
        block.setAlignment(s.Alignment);
        block.setLeftMargin(s.LeftTwips / 20.0);
        fCursor.setBlockFormat(block);
        if (s.Bulleted) {
            // Bulleted paragraphs in a row share one list. A plain one between them clears fList,
            // so the next bullet starts a list of its own.
            if (fList && fCursor.block().previous().textList() == fList)
                fList->add(fCursor.block());
            else
                fList = fCursor.createList(QTextListFormat::ListDisc);
        } else {
            fList = nullptr;
        }
        // The new block starts with an empty format, so alignment and indent do not leak into it.
        // At the document's end no block is added: "a\par b" gives two paragraphs, not three.
        if (ANext) fCursor.insertBlock(QTextBlockFormat(), CharFormat());
    }

    void InsertPicture() {
        if (fPicture == TPicture::None) return;
        QImage image;
        // Data that does not decode is dropped before a number is used up or a resource is added.
        if (!image.loadFromData(QByteArray::fromHex(fHex), fPicture == TPicture::Png ? "PNG" : "JPEG")) return;
        const QUrl name(QStringLiteral("rtf-picture-%1").arg(++fPictures));
        // The text holds just the name; the pixels sit in the document's resources under it, where
        // TWriter::Picture finds them again.
        fDocument.addResource(QTextDocument::ImageResource, name, image);
        QTextImageFormat format;
        format.setName(name.toString());
        // The shown size in twips, else the picture's own.
        format.setWidth(fGoalWidth > 0 ? fGoalWidth / 15.0 : image.width());
        // 15 twips make a pixel at 96 to the inch, so a goal of 1,500 shows as 100. Width and
        // height fall back to the picture's own size separately.
        format.setHeight(fGoalHeight > 0 ? fGoalHeight / 15.0 : image.height());
        fCursor.insertImage(format);
    }

    // A reference, so the caller's bytes must live until Read returns.
    const QByteArray& fIn;
    QTextDocument& fDocument;
    QTextCursor fCursor;
    qsizetype fAt = 0;
    std::vector<TState> fStates;
    QString fText;
    // Characters still to drop after \uN.
    int fSkip = 0;
    bool fIgnorable = false;
    bool fEnded = false;
    // A map because font numbers are free to have gaps, whereas colours are numbered by their
    // place in the table.
    std::map<int, QString> fFonts;
    int fFontNumber = 0;
    QString fFontName;
    std::vector<QColor> fColors;
    int fRed = 0, fGreen = 0, fBlue = 0;
    bool fColorSet = false;
    TPicture fPicture = TPicture::None;
    QByteArray fHex;
    int fGoalWidth = 0, fGoalHeight = 0;
    int fPictures = 0;
    // The list of the paragraph last ended, or null if that had no bullet; owned by the document.
    QTextList* fList = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Writing

void Escaped(QByteArray& AOut, QStringView AText) {
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            AOut += '\\';
            AOut += char(u);
        } else if (u == u'\t') {
            // The space ends the word and is swallowed by the reader, so it does not show up as
            // text.
            AOut += "\\tab ";
        } else if (u == QChar::LineSeparator || u == u'\n') {
            AOut += "\\line ";
        } else if (u >= 0x20 && u < 0x7F) {
            AOut += char(u);
        } else {
            // A signed 16-bit number, and "?" for readers without Unicode.
            AOut += "\\u" + QByteArray::number(int16_t(u)) + '?';
        }
    }
}

// Collects fonts and colours while it writes the body, and works for one document and one Write.
class TWriter {
public:
    explicit TWriter(const QTextDocument& ADocument) : fDocument(ADocument) {}

    QByteArray Write() {
        // The body is built first, since the font and colour tables are filled by its runs yet
        // must stand before it in the output.
        QByteArray body;
        body.reserve(fDocument.characterCount() * 2 + 256);
        bool first = true;
        for (QTextBlock block = fDocument.begin(); block.isValid(); block = block.next()) {
            // "\par" separates paragraphs and does not follow the last, which would come back as
            // an extra empty one.
            if (!first) body += "\\par\n";
            first = false;
            Paragraph(body, block);
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (size_t i = 0; i < fFonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(qulonglong(i)) + "\\fnil ";
            Escaped(out, fFonts[i]);
            out += ";}";
        }
        // The lone semicolon is entry 0, the default colour, which is why Format writes the list
        // position plus one.
        out += "}{\\colortbl;";
        for (const QColor& color : fColors)
            out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green()) +
                   "\\blue" + QByteArray::number(color.blue()) + ';';
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    void Paragraph(QByteArray& AOut, const QTextBlock& ABlock) {
        const QTextBlockFormat format = ABlock.blockFormat();
        // No group surrounds a paragraph, so the one before would otherwise pass on its
        // properties. Left alignment, no indent and no bullet are expressed by writing nothing
        // after this reset.
        AOut += "\\pard";
        const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter) AOut += "\\qc";
        else if (align & Qt::AlignRight) AOut += "\\qr";
        else if (align & Qt::AlignJustify) AOut += "\\qj";
        if (format.leftMargin() > 0) AOut += "\\li" + QByteArray::number(qRound(format.leftMargin() * 20));
        // The first group is the bullet for programs without list support, the second the one
        // TReader turns into a list item.
        if (ABlock.textList()) AOut += "{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'B7}}";
        // A space ends the last control word; after a group it would be text.
        if (!AOut.endsWith('}')) AOut += ' ';
        for (auto it = ABlock.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat chars = fragment.charFormat();
            if (chars.isImageFormat()) {
                // Equal neighbouring pictures can share one fragment, so its length says how many
                // to write.
                Picture(AOut, chars.toImageFormat(), fragment.length());
                continue;
            }
            Format(AOut, chars);
            Escaped(AOut, fragment.text());
        }
    }

    void Format(QByteArray& AOut, const QTextCharFormat& AFormat) {
        // Each format starts from the defaults, so attributes that are off need not be written.
        QByteArray format = "\\plain";
        const QStringList families = AFormat.fontFamilies().toStringList();
        if (!families.isEmpty()) format += "\\f" + QByteArray::number(Index(fFonts, families.first()));
        const double points = AFormat.fontPointSize();
        // Half points keep sizes such as 10.5, written as "\fs21".
        format += "\\fs" + QByteArray::number(points > 0 ? qRound(points * 2) : SDefaultHalfPoints);
        if (AFormat.fontWeight() >= QFont::Bold) format += "\\b";
        if (AFormat.fontItalic()) format += "\\i";
        if (AFormat.fontUnderline()) format += "\\ul";
        // Without a brush the colour stays the default of "\plain". toRgb brings colours to one
        // representation, so equal ones share a table entry.
        if (AFormat.foreground().style() != Qt::NoBrush)
            format += "\\cf" + QByteArray::number(Index(fColors, AFormat.foreground().color().toRgb()) + 1);
        if (AFormat.verticalAlignment() == QTextCharFormat::AlignSuperScript) format += "\\super";
        if (AFormat.verticalAlignment() == QTextCharFormat::AlignSubScript) format += "\\sub";
        // A run in the format of the one before it needs none.
        if (format == fLastFormat) return;
        // Remembered across paragraphs and pictures: "\pard" leaves character formatting alone,
        // and a picture's group restores it at its end. Output that changes it in any other way
        // would have to clear this.
        fLastFormat = format;
        AOut += format + ' ';
    }

    void Picture(QByteArray& AOut, const QTextImageFormat& AFormat, int ACount) {
        const QVariant resource = fDocument.resource(QTextDocument::ImageResource, QUrl(AFormat.name()));
        const QImage image = resource.value<QImage>();
        if (image.isNull()) return;
        // Encoded as PNG whatever the picture was read from, so a JPEG comes back as PNG after a
        // round trip.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QByteArray hex = png.toHex();
        const double width = AFormat.width() > 0 ? AFormat.width() : image.width();
        const double height = AFormat.height() > 0 ? AFormat.height() : image.height();
        for (int n = 0; n < ACount; ++n) {
            AOut += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
                    QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qRound(width * 15)) +
                    "\\pichgoal" + QByteArray::number(qRound(height * 15)) + '\n';
            // 128 digits, or 64 bytes, to a line; the reader drops the line breaks.
            for (qsizetype at = 0; at < hex.size(); at += 128)
                AOut += hex.mid(at, 128) + '\n';
            AOut += '}';
        }
    }

    // Returns the entry's position, adding the value if it is new. Entries are never moved or
    // removed, as the numbers are already in the body.
    template <class T> static int Index(std::vector<T>& AList, const T& AValue) {
        const auto found = std::find(AList.begin(), AList.end(), AValue);
        if (found != AList.end()) return int(found - AList.begin());
        AList.push_back(AValue);
        return int(AList.size()) - 1;
    }

    const QTextDocument& fDocument;
    std::vector<QString> fFonts;
    std::vector<QColor> fColors;
    QByteArray fLastFormat;
};

} // namespace

bool IsRichText(const QByteArray& AText) {
    // The mark must be at the very first byte; with a blank line before it the text counts as
    // plain.
    return AText.startsWith("{\\rtf");
}

void RichTextToDocument(const QByteArray& AText, QTextDocument& ADocument) {
    if (!IsRichText(AText)) {
        // Plain text is taken as UTF-8 and replaces the whole content, as the reader does for rich
        // text.
        ADocument.setPlainText(QString::fromUtf8(AText));
        return;
    }
    // On ERichTextError the old content is already gone and the document holds what was read up to
    // then.
    TReader(AText, ADocument).Read();
}

QByteArray DocumentToRichText(const QTextDocument& ADocument) {
    return TWriter(ADocument).Write();
}
