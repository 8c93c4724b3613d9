// The two kinds of input masks of the desktop's edits, both our own.
#include "desktop/ui/framework/UI.MaskEdit.h"

#include <QKeyEvent>

namespace {

// 1-based, as the tail rules count; a null character outside the text.
QChar At(const QString& AText, int APosition) {
    return APosition >= 1 && APosition <= AText.size() ? AText[APosition - 1] : QChar();
}

bool IsFlag(QChar AChar) {
    return AChar == u'0' || AChar == u'1';
}

// The mask ends with ";", a flag, ";" and one character.
bool HasBlankPart(const QString& AMask) {
    const int n = int(AMask.size());
    return n > 3 && At(AMask, n - 3) == u';' && IsFlag(At(AMask, n - 2)) && At(AMask, n - 1) == u';';
}

// The mask ends with ";" and a flag.
bool HasFlagPart(const QString& AMask) {
    const int n = int(AMask.size());
    return n >= 2 && At(AMask, n - 1) == u';' && IsFlag(At(AMask, n));
}

QChar FlagSymbol(bool AValue) {
    return AValue ? u'1' : u'0';
}

} // namespace

TStandardMask::TStandardMask(const QString& AMask)
    : fSaveLiterals(GetSaveLiterals(AMask)), fBlank(GetBlank(AMask)) {
    QString text = AMask;
    if (HasBlankPart(AMask))
        text.chop(4);
    else if (HasFlagPart(AMask))
        text.chop(2);
    TCase caseMode = TCase::Keep;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        auto input = [&](TKind AKind, bool ARequired) {
            fPositions.append({AKind, ARequired, caseMode, QChar()});
        };
        switch (c.unicode()) {
        case u'\\':
            if (++i < text.size()) fPositions.append({TKind::Literal, false, caseMode, text[i]});
            break;
        case u'!':
            break;
        case u'>':
            if (i + 1 < text.size() && text[i + 1] == u'<') {
                caseMode = TCase::Keep;
                ++i;
            } else {
                caseMode = TCase::Upper;
            }
            break;
        case u'<':
            caseMode = TCase::Lower;
            break;
        case u'0':
            input(TKind::Digit, true);
            break;
        case u'9':
            input(TKind::Digit, false);
            break;
        case u'#':
            input(TKind::DigitOrSign, false);
            break;
        case u'L':
            input(TKind::Letter, true);
            break;
        case u'l':
            input(TKind::Letter, false);
            break;
        case u'A':
            input(TKind::AlphaNumeric, true);
            break;
        case u'a':
            input(TKind::AlphaNumeric, false);
            break;
        case u'C':
            input(TKind::Any, true);
            break;
        case u'c':
            input(TKind::Any, false);
            break;
        case u'_':
            fPositions.append({TKind::Literal, false, caseMode, u' '});
            break;
        default:
            fPositions.append({TKind::Literal, false, caseMode, c});
            break;
        }
    }
}

QChar TStandardMask::Accept(const TPosition& APosition, QChar AChar) {
    bool fits = false;
    switch (APosition.Kind) {
    case TKind::Literal:
        return QChar();
    case TKind::Digit:
        fits = AChar.isDigit();
        break;
    case TKind::DigitOrSign:
        fits = AChar.isDigit() || AChar == u'+' || AChar == u'-';
        break;
    case TKind::Letter:
        fits = AChar.isLetter();
        break;
    case TKind::AlphaNumeric:
        fits = AChar.isLetterOrNumber();
        break;
    case TKind::Any:
        fits = AChar.isPrint();
        break;
    }
    if (!fits) return QChar();
    if (APosition.Case == TCase::Upper) return AChar.toUpper();
    if (APosition.Case == TCase::Lower) return AChar.toLower();
    return AChar;
}

QString TStandardMask::FormatText(const QString& AValue) const {
    QString result;
    result.reserve(fPositions.size());
    int next = 0;
    for (const TPosition& position : fPositions) {
        if (position.Kind == TKind::Literal) {
            result += position.Literal;
            if (fSaveLiterals && next < AValue.size()) ++next;
            continue;
        }
        const QChar accepted = next < AValue.size() ? Accept(position, AValue[next++]) : QChar();
        result += accepted.isNull() ? fBlank : accepted;
    }
    return result;
}

bool TStandardMask::GetSaveLiterals(const QString& AMask) {
    const int n = int(AMask.size());
    if (n <= 1) return true;
    if (n > 3 && At(AMask, n - 3) == u';') return !(At(AMask, n - 1) == u';' && At(AMask, n - 2) == u'0');
    return !(At(AMask, n - 1) == u';' && At(AMask, n) == u'0');
}

QChar TStandardMask::GetBlank(const QString& AMask) {
    return HasBlankPart(AMask) ? AMask.back() : QChar(u'_');
}

QString TStandardMask::RewriteBlank(const QString& AMask, QChar ABlank) {
    if (ABlank == GetBlank(AMask)) return AMask;
    const int n = int(AMask.size());
    if (HasBlankPart(AMask)) return AMask.left(n - 1) + ABlank;
    if ((n > 3 || n == 2) && HasFlagPart(AMask)) return AMask + u';' + ABlank;
    return AMask + u';' + FlagSymbol(GetSaveLiterals(AMask)) + u';' + ABlank;
}

QString TStandardMask::RewriteSaveLiterals(const QString& AMask, bool AValue) {
    if (AValue == GetSaveLiterals(AMask)) return AMask;
    const int n = int(AMask.size());
    QString result = AMask;
    if (HasBlankPart(AMask)) {
        result[n - 3] = FlagSymbol(AValue);
        return result;
    }
    if ((n > 3 || n == 2) && HasFlagPart(AMask)) {
        result[n - 1] = FlagSymbol(AValue);
        return result;
    }
    return AMask + u';' + FlagSymbol(AValue) + u';' + GetBlank(AMask);
}

// ---------------------------------------------------------------------------------------------

TStandardMaskEdit::TStandardMaskEdit(QWidget* AParent) : QLineEdit(AParent) {}

void TStandardMaskEdit::SetEditMask(const QString& AMask) {
    fMaskText = AMask;
    fMask = TStandardMask(AMask);
    ClearValue();
}

void TStandardMaskEdit::ClearValue() {
    fChars.clear();
    for (const TStandardMask::TPosition& position : fMask.Positions())
        fChars.append(position.Kind == TStandardMask::TKind::Literal ? position.Literal : fMask.Blank());
    if (fMask.IsEmpty())
        clear();
    else
        Show(0);
}

QString TStandardMaskEdit::EditValue() const {
    if (fMask.IsEmpty()) return text();
    QString value;
    for (int i = 0; i < fChars.size(); ++i) {
        const bool literal = fMask.Positions()[i].Kind == TStandardMask::TKind::Literal;
        const bool blank = !literal && fChars[i] == fMask.Blank();
        if (fMask.SaveLiterals())
            value += blank ? QChar(u' ') : fChars[i];
        else if (!literal && !blank)
            value += fChars[i];
    }
    return value;
}

int TStandardMaskEdit::NextInput(int AFrom) const {
    for (int i = qMax(AFrom, 0); i < fChars.size(); ++i)
        if (fMask.Positions()[i].Kind != TStandardMask::TKind::Literal) return i;
    return -1;
}

void TStandardMaskEdit::Show(int ACursor) {
    setText(QString(fChars.constData(), fChars.size()));
    setCursorPosition(ACursor);
}

void TStandardMaskEdit::keyPressEvent(QKeyEvent* AEvent) {
    if (fMask.IsEmpty()) {
        QLineEdit::keyPressEvent(AEvent);
        return;
    }
    const int cursor = cursorPosition();
    switch (AEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        QLineEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Backspace:
        for (int i = cursor - 1; i >= 0; --i)
            if (fMask.Positions()[i].Kind != TStandardMask::TKind::Literal) {
                fChars[i] = fMask.Blank();
                Show(i);
                break;
            }
        return;
    case Qt::Key_Delete:
        if (const int i = NextInput(cursor); i >= 0) {
            fChars[i] = fMask.Blank();
            Show(cursor);
        }
        return;
    default:
        break;
    }
    const QString typed = AEvent->text();
    if (typed.size() != 1 || !typed[0].isPrint() ||
        (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        AEvent->ignore();
        return;
    }
    if (cursor < fChars.size() && fMask.Positions()[cursor].Kind == TStandardMask::TKind::Literal &&
        fMask.Positions()[cursor].Literal == typed[0]) {
        Show(cursor + 1);
        return;
    }
    const int place = NextInput(cursor);
    if (place < 0) return;
    const QChar accepted = TStandardMask::Accept(fMask.Positions()[place], typed[0]);
    if (accepted.isNull()) return;
    fChars[place] = accepted;
    const int next = NextInput(place + 1);
    Show(next < 0 ? int(fChars.size()) : next);
}

// ---------------------------------------------------------------------------------------------

QRegularExpression TranslateRegExprMask(const QString& AMask) {
    QString pattern;
    pattern.reserve(AMask.size() + 8);
    for (int i = 0; i < AMask.size(); ++i) {
        const QChar c = AMask[i];
        if (c == u'\\') {
            pattern += c;
            if (++i < AMask.size()) pattern += AMask[i];
        } else if (c == u'\'') {
            QString literal;
            while (++i < AMask.size() && AMask[i] != u'\'')
                literal += AMask[i];
            pattern += QRegularExpression::escape(literal);
        } else if (c == u'[') {
            pattern += c;
            while (++i < AMask.size() && AMask[i] != u']') {
                pattern += AMask[i];
                if (AMask[i] == u'\\' && i + 1 < AMask.size()) pattern += AMask[++i];
            }
            if (i < AMask.size()) pattern += u']';
        } else if (c != u' ' && c != u'\t') {
            pattern += c;
        }
    }
    QRegularExpression expression(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"));
    if (!expression.isValid())
        throw EMaskError(
            QStringLiteral("The mask \"%1\" is invalid: %2").arg(AMask, expression.errorString()));
    return expression;
}

QValidator::State TRegExprMaskValidator::validate(QString& AInput, int&) const {
    if (AInput.isEmpty()) return Intermediate;
    const QRegularExpressionMatch match =
        fExpression.match(AInput, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (match.hasMatch()) return Acceptable;
    return match.hasPartialMatch() ? Intermediate : Invalid;
}

void TRegExprMaskEdit::SetEditMask(const QString& AMask) {
    if (AMask.isEmpty()) {
        delete validator();
        setValidator(nullptr);
        fMaskText.clear();
        return;
    }
    const QRegularExpression expression = TranslateRegExprMask(AMask);
    delete validator();
    setValidator(new TRegExprMaskValidator(expression, this));
    fMaskText = AMask;
}
