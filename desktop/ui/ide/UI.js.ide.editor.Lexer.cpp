// The script editor's lexer: JavaScript read byte by byte from the editor's own buffer (UTF-8;
// bytes above 0x7F count as letters), one row at a time, its styles handed to the editor in one
// call for the whole range.
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

// What a row leaves open at its end.
enum TRowState : uint8_t { rsNone = 0, rsBlockComment, rsTemplate, rsSingleQuoted, rsDoubleQuoted };

// Declaring is a reserved word that also has the name right after it styled as a declaration; Name
// is whatever the table does not hold.
enum class TWordKind : uint8_t { Name, Reserved, Declaring, Literal };

// Text points at a string literal, which lives as long as the program, so entries can be copied
// freely into the index.
struct TWord {
    std::string_view Text;
    TWordKind Kind;
};

// The reserved words (those whose next name is declared marked so) and the literal words, shown
// like numbers.
constexpr TWord SWords[] = {
    {"as", TWordKind::Reserved},         {"async", TWordKind::Reserved},    {"await", TWordKind::Reserved},
    {"break", TWordKind::Reserved},      {"case", TWordKind::Reserved},     {"catch", TWordKind::Reserved},
    {"class", TWordKind::Declaring},     {"const", TWordKind::Declaring},   {"continue", TWordKind::Reserved},
    {"debugger", TWordKind::Reserved},   {"default", TWordKind::Reserved},  {"delete", TWordKind::Reserved},
    {"do", TWordKind::Reserved},         {"else", TWordKind::Reserved},     {"enum", TWordKind::Reserved},
    {"export", TWordKind::Reserved},     {"extends", TWordKind::Reserved},  {"finally", TWordKind::Reserved},
    {"for", TWordKind::Reserved},        {"from", TWordKind::Reserved},     {"function", TWordKind::Declaring},
    {"get", TWordKind::Reserved},        {"if", TWordKind::Reserved},       {"implements", TWordKind::Reserved},
    {"import", TWordKind::Reserved},     {"in", TWordKind::Reserved},       {"instanceof", TWordKind::Reserved},
    {"interface", TWordKind::Reserved},  {"let", TWordKind::Declaring},     {"new", TWordKind::Reserved},
    {"of", TWordKind::Reserved},         {"package", TWordKind::Reserved},  {"return", TWordKind::Reserved},
    {"set", TWordKind::Reserved},        {"static", TWordKind::Reserved},   {"super", TWordKind::Reserved},
    {"switch", TWordKind::Reserved},     {"this", TWordKind::Reserved},     {"throw", TWordKind::Reserved},
    {"try", TWordKind::Reserved},        {"typeof", TWordKind::Reserved},   {"var", TWordKind::Declaring},
    {"void", TWordKind::Reserved},       {"while", TWordKind::Reserved},    {"with", TWordKind::Reserved},
    {"yield", TWordKind::Reserved},      {"true", TWordKind::Literal},      {"false", TWordKind::Literal},
    {"null", TWordKind::Literal},        {"undefined", TWordKind::Literal}, {"NaN", TWordKind::Literal},
    {"Infinity", TWordKind::Literal},
};

// The words by their first letter, so that a name is compared with a few of them at most.
class TWordIndex {
public:
    TWordIndex() {
        for (const TWord& word : SWords)
            fByFirst[static_cast<unsigned char>(word.Text[0])].push_back(word);
    }
    // AWord must not be empty, since its first byte picks the list. The comparison is exact and
    // case-sensitive. A private name such as #get is looked up with its #, under which no word is
    // listed, so it stays a Name.
    TWordKind Kind(std::string_view AWord) const {
        for (const TWord& word : fByFirst[static_cast<unsigned char>(AWord[0])])
            if (word.Text == AWord) return word.Kind;
        return TWordKind::Name;
    }

private:
    std::array<std::vector<TWord>, 256> fByFirst;
};

const TWordIndex& Words() {
    // Built at the first call and shared by all rows after that.
    static const TWordIndex index;
    return index;
}

// The parameter is unsigned so that UTF-8 bytes compare as 0x80 and up; where plain char is signed
// they would be negative and fail the last test.
bool IsWordStart(unsigned char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || C == '$' || C >= 0x80;
}

bool IsWordChar(unsigned char C) {
    return IsWordStart(C) || (C >= '0' && C <= '9');
}

bool IsDigit(unsigned char C) {
    return C >= '0' && C <= '9';
}

bool IsLineBreak(char C) {
    return C == '\r' || C == '\n';
}

// One row's bytes (its line break included) styled into AOut; answers the state at its end.
class TRowLexer {
public:
    // The object serves one row and owns neither buffer; AOut must have room for AEnd bytes, one
    // style for each byte of text.
    TRowLexer(const char* AText, int AEnd, char* AOut) : fText(AText), fEnd(AEnd), fOut(AOut) {}

    // First finishes what the previous row left open, then reads tokens from where that ended.
    // Both BlockComment and Quoted set fState, so a construct still open at the row's end passes
    // its state on.
    TRowState Run(TRowState AState, bool AFirstRow) {
        int i = 0;
        switch (AState) {
        case rsBlockComment:
            i = BlockComment(0);
            break;
        case rsTemplate:
            i = Quoted(0, '`');
            break;
        case rsSingleQuoted:
            i = Quoted(0, '\'');
            break;
        case rsDoubleQuoted:
            i = Quoted(0, '"');
            break;
        case rsNone:
            break;
        }
        // A #! line counts only at the very start of the script. Setting i to the end keeps its
        // text from being read as tokens.
        if (AFirstRow && fEnd >= 2 && fText[0] == '#' && fText[1] == '!') {
            Fill(0, RowLength(), TJavaScriptLexer::Preprocessor);
            i = fEnd;
        }
        // Each branch of Token answers an index beyond the one it was given, which is what ends
        // this loop.
        while (i < fEnd)
            i = Token(i);
        return fState;
    }

private:
    // The row's length without its break: 2 for "ab" followed by CR LF, 0 for an empty row.
    int RowLength() const {
        int n = fEnd;
        while (n > 0 && IsLineBreak(fText[n - 1]))
            --n;
        return n;
    }
    // An empty or reversed range fills nothing.
    void Fill(int AFrom, int ATo, uint8_t AStyle) {
        if (ATo > AFrom) std::fill(fOut + AFrom, fOut + ATo, char(AStyle));
    }
    // Past the row's end this gives 0, which is no letter, digit or sign, so the look-ahead tests
    // and the loops over word characters stop there without a bound of their own.
    unsigned char At(int I) const {
        return I < fEnd ? static_cast<unsigned char>(fText[I]) : 0;
    }

    int Token(int I) {
        const unsigned char c = At(I);
        if (c == ' ' || c == '\t' || IsLineBreak(char(c))) {
            Fill(I, I + 1, TJavaScriptLexer::PlainText);
            return I + 1;
        }
        if (c == '/' && At(I + 1) == '/') {
            Fill(I, fEnd, TJavaScriptLexer::Comment);
            return fEnd;
        }
        if (c == '/' && At(I + 1) == '*') return BlockComment(I + 2, I);
        if (c == '\'' || c == '"' || c == '`') return Quoted(I + 1, char(c), I);
        if (IsDigit(c) || (c == '.' && IsDigit(At(I + 1)))) return NumberAt(I);
        if (IsWordStart(c) || (c == '#' && IsWordStart(At(I + 1)))) return Word(I);
        if (c == '@' && IsWordStart(At(I + 1))) {
            int j = I + 1;
            while (IsWordChar(At(j)))
                ++j;
            Fill(I, j, TJavaScriptLexer::Preprocessor);
            fRegexAllowed = false;
            return j;
        }
        if (c == '/' && fRegexAllowed) {
            // A slash is a division after a value and may open a literal elsewhere. Without a
            // closing slash in the row RegexEnd answers 0 and the slash falls through to be a
            // plain symbol.
            if (const int end = RegexEnd(I + 1); end > 0) {
                Fill(I, end, TJavaScriptLexer::String);
                fRegexAllowed = false;
                fDeclareNext = false;
                return end;
            }
        }
        Fill(I, I + 1, TJavaScriptLexer::Symbol);
        // After a closing bracket a following slash is taken as a division, as in (a + b) / 2;
        // after other symbols, such as = or a comma, it may start a regular expression.
        fRegexAllowed = c != ')' && c != ']' && c != '}';
        // A star keeps the mark so that in "function* gen" the name gen is still styled as a
        // declaration.
        if (c != '*') fDeclareNext = false;
        return I + 1;
    }

    // From AFrom inside a block comment (which began at AStyledFrom).
    int BlockComment(int AFrom, int AStyledFrom = -1) {
        const int from = AStyledFrom < 0 ? AFrom : AStyledFrom;
        // Both closing bytes must lie in the same row; a star at the end of one row and a slash at
        // the start of the next do not close the comment.
        for (int j = AFrom; j + 1 < fEnd; ++j)
            if (fText[j] == '*' && fText[j + 1] == '/') {
                Fill(from, j + 2, TJavaScriptLexer::Comment);
                fState = rsNone;
                return j + 2;
            }
        Fill(from, fEnd, TJavaScriptLexer::Comment);
        fState = rsBlockComment;
        return fEnd;
    }

    // From AFrom inside a string or template closed by AQuote. A string ends at its row's end
    // unless a backslash continues it; a template goes on.
    int Quoted(int AFrom, char AQuote, int AStyledFrom = -1) {
        const int from = AStyledFrom < 0 ? AFrom : AStyledFrom;
        // A string is a value, so a slash after it is a division.
        fRegexAllowed = false;
        fDeclareNext = false;
        int j = AFrom;
        while (j < fEnd) {
            const char c = fText[j];
            if (c == '\\') {
                // The escaped byte is skipped with its backslash, so an escaped quote does not
                // close the string. This can carry j past the row's text, which the test for a
                // continued row relies on.
                j += 2;
                continue;
            }
            if (c == AQuote) {
                Fill(from, j + 1, TJavaScriptLexer::String);
                fState = rsNone;
                return j + 1;
            }
            if (IsLineBreak(c) && AQuote != '`') break;
            ++j;
        }
        const int rowEnd = RowLength();
        Fill(from, fEnd, TJavaScriptLexer::String);
        if (AQuote == '`')
            fState = rsTemplate;
        else if (rowEnd > 0 && fText[rowEnd - 1] == '\\' && j > rowEnd)
            fState = AQuote == '\'' ? rsSingleQuoted : rsDoubleQuoted;
        else
            fState = rsNone;
        return fEnd;
    }

    int NumberAt(int I) {
        int j = I;
        while (j < fEnd) {
            const unsigned char c = At(j);
            // A sign belongs to the number only after an exponent's e: 1e-5 is one number, while
            // 0xE+1 is the number 0xE, a symbol and the number 1, because E is a digit in
            // hexadecimal. Letters, underscores and dots are taken without checking, which covers
            // 10n and 1_000.
            const bool exponentSign = (c == '+' || c == '-') && (At(j - 1) == 'e' || At(j - 1) == 'E') &&
                                      !(At(I) == '0' && (At(I + 1) == 'x' || At(I + 1) == 'X'));
            if (!IsWordChar(c) && c != '.' && !exponentSign) break;
            ++j;
        }
        Fill(I, j, TJavaScriptLexer::Number);
        fRegexAllowed = false;
        fDeclareNext = false;
        return j;
    }

    // The caller has checked the first byte, so reading goes on from the second; this also lets
    // the # of a private name through.
    int Word(int I) {
        int j = I + 1;
        while (IsWordChar(At(j)))
            ++j;
        const std::string_view word(fText + I, size_t(j - I));
        uint8_t style = TJavaScriptLexer::Identifier;
        // Taken before the flag is cleared: it holds for one word only, and a declaring word sets
        // it anew below.
        const bool declared = fDeclareNext;
        fDeclareNext = false;
        fRegexAllowed = false;
        const TWordKind kind = Words().Kind(word);
        if (kind == TWordKind::Reserved || kind == TWordKind::Declaring) {
            style = TJavaScriptLexer::ReservedWord;
            fDeclareNext = kind == TWordKind::Declaring;
            // After a word such as return or typeof a slash starts a regular expression; this and
            // super are values, so there it divides.
            fRegexAllowed = word != "this" && word != "super";
        } else if (kind == TWordKind::Literal) {
            style = TJavaScriptLexer::Statement;
        } else if (declared) {
            // Tested before the look-ahead for a parenthesis, so in "function foo(" the name is a
            // declaration and not a call.
            style = TJavaScriptLexer::Declaration;
        } else {
            int k = j;
            // Blanks before the parenthesis are allowed, as in "foo (1)", but only within the row.
            while (At(k) == ' ' || At(k) == '\t')
                ++k;
            if (At(k) == '(') style = TJavaScriptLexer::FunctionCall;
        }
        Fill(I, j, style);
        return j;
    }

    // The end of a regular expression literal whose body starts at AFrom (its flags included), or
    // 0 when the row holds no closing slash.
    int RegexEnd(int AFrom) const {
        // Inside square brackets a slash is an ordinary character. In /[/]/g the slash at byte 2
        // is passed over, the one at byte 4 closes the body, and with the flag the answer is 6.
        bool inClass = false;
        for (int j = AFrom; j < fEnd; ++j) {
            const char c = fText[j];
            if (IsLineBreak(c)) return 0;
            if (c == '\\') {
                // Steps over the escaped character too, so neither \/ nor \[ counts as a closing
                // slash or an opening bracket.
                ++j;
                continue;
            }
            if (c == '[') inClass = true;
            if (c == ']') inClass = false;
            if (c == '/' && !inClass) {
                int k = j + 1;
                while (IsWordChar(At(k)))
                    ++k;
                return k;
            }
        }
        return 0;
    }

    const char* fText;
    int fEnd;
    char* fOut;
    TRowState fState = rsNone;
    // This flag and fDeclareNext start afresh in each row, as a new TRowLexer is made for it; only
    // fState reaches the next one.
    bool fRegexAllowed = true;
    bool fDeclareNext = false;
};

} // namespace

TJavaScriptLexer::TJavaScriptLexer(TJavaScriptEditor* AOwner) : QsciLexerCustom(AOwner), fOwner(AOwner) {}

QString TJavaScriptLexer::description(int AStyle) const {
    // Indexed by style number, so the names must stay in the order of the style constants; a
    // number outside the range gives an empty text.
    static const char* const names[StyleCount] = {
        "Plain text",  "Comment",       "Number",      "String",      "Symbol",     "Reserved word", "Identifier",
        "Preprocessor", "Function call", "Declaration", "Statement", "Paused row", "Layout marker", "Layout block"};
    return AStyle >= 0 && AStyle < StyleCount ? QString::fromLatin1(names[AStyle]) : QString();
}

// Styles whole rows, starting from the line state kept for the row before the first one, and
// stores each row's own end state for later calls.
void TJavaScriptLexer::styleText(int AStart, int AEnd) {
    QsciScintilla* ed = editor();
    if (!ed) return;
    const int rows = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    const int length = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    int first = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, AStart));
    // AEnd is exclusive: without the -1 a range ending just after a line break would take in the
    // next row. The max covers an empty range.
    int last = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, std::max(AStart, AEnd - 1)));

    // Rows whose row style changed with the marker rows are styled again too.
    const int blockStart = fOwner->LayoutBlockPositionStart();
    const int blockEnd = fOwner->LayoutBlockPositionEnd();
    if (blockStart != fStyledBlockStart || blockEnd != fStyledBlockEnd) {
        // The old and new marker rows both widen the range, so that rows leaving the block lose
        // its style and rows entering it gain it. Negative rows, and old ones now past the end,
        // are skipped.
        for (const int row : {blockStart, blockEnd, fStyledBlockStart, fStyledBlockEnd}) {
            if (row < 0 || row >= rows) continue;
            first = std::min(first, row);
            last = std::max(last, row);
        }
        fStyledBlockStart = blockStart;
        fStyledBlockEnd = blockEnd;
    }
    const int paused = fOwner->GetPausedLineNumber();

    const auto rowStart = [&](int ARow) {
        // The row after the last one has no start of its own; the text's length stands in, so that
        // the last row gets an end.
        return ARow >= rows ? length : int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, ARow));
    };
    // This points into Scintilla's own buffer and holds only while the text is unchanged; the loop
    // below writes nothing but line states.
    const auto* text = static_cast<const char*>(ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const int from = rowStart(first);
    std::vector<char> styles;
    styles.reserve(size_t(rowStart(last + 1) - from));
    auto state = TRowState(first > 0 ? ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, first - 1) : 0);
    int end = from;
    for (int row = first; row < rows; ++row) {
        const int start = end;
        end = rowStart(row + 1);
        const size_t at = styles.size();
        styles.resize(at + size_t(end - start));
        state = TRowLexer(text + start, end - start, styles.data() + at).Run(state, row == 0);
        // StyleCount means no row style. The paused row goes before the markers and these before
        // the block: with markers in rows 4 and 8 and a pause in 6, rows 5 and 7 get BlockRow and
        // row 6 PausedRow.
        uint8_t rowStyle = StyleCount;
        if (row == paused)
            rowStyle = PausedRow;
        else if (row == blockStart || row == blockEnd)
            rowStyle = MarkerRow;
        else if (blockStart >= 0 && blockEnd > blockStart && row > blockStart && row < blockEnd)
            rowStyle = BlockRow;
        // Replaces the token styles of the whole row, but only after the lexer has run, so the
        // state passed on to the next row is still right.
        if (rowStyle != StyleCount) std::fill(styles.begin() + qsizetype(at), styles.end(), char(rowStyle));
        // Read before it is overwritten, because the end of the loop compares the old state with
        // the new one.
        const auto stored = TRowState(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, row));
        if (stored != state) ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, row, long(state));
        // Past the asked rows only as long as a row's end state differs from what it was.
        if (row >= last && stored == state) break;
    }
    startStyling(from);
    // The rows were gathered without gaps from the first one on, so the styles match the text byte
    // for byte from the position set just before.
    ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, styles.size(), styles.data());
}
