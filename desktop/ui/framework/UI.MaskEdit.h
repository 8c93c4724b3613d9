// The two kinds of input masks of the desktop's edits, both our own: the standard mask (mask text,
// ";", save-literals flag, ";", blank character, with the classic mask characters, which
// QLineEdit's input mask does not share) and the extended regular expression (blanks
// insignificant, quoted literals), translated to QRegularExpression and accepted keystroke by
// keystroke through partial matching. GUI thread only.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QChar>
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QValidator>
#include <QVector>

// A mask that does not compile.
QV_EXCEPTION(EMaskError, Exception)

// A standard mask taken apart: its positions (literals and input places) and the two tail parts.
class TStandardMask {
public:
    enum class TKind : uint8_t { Literal, Digit, DigitOrSign, Letter, AlphaNumeric, Any };
    enum class TCase : uint8_t { Keep, Upper, Lower };
    struct TPosition {
        TKind Kind;
        bool Required;
        TCase Case;
        QChar Literal;
    };

    TStandardMask() = default;
    explicit TStandardMask(const QString& AMask);

    const QVector<TPosition>& Positions() const { return fPositions; }
    bool SaveLiterals() const { return fSaveLiterals; }
    QChar Blank() const { return fBlank; }
    bool IsEmpty() const { return fPositions.isEmpty(); }
    // The character as the place keeps it (case converted), or a null character when the place
    // does not take it.
    static QChar Accept(const TPosition& APosition, QChar AChar);
    // The value laid out through the mask with blanks where it gives nothing: with save-literals
    // the value holds the literals at their places, otherwise only the input characters.
    QString FormatText(const QString& AValue) const;

    // The tail parts of a standard mask text, by the positions of its last characters.
    static bool GetSaveLiterals(const QString& AMask);
    // The blank character of the mask; "_" when it names none.
    static QChar GetBlank(const QString& AMask);
    // The mask with its blank part rewritten to the character (appended when it has none).
    static QString RewriteBlank(const QString& AMask, QChar ABlank);
    // The mask with its save-literals flag rewritten (appended with the blank when it has none).
    static QString RewriteSaveLiterals(const QString& AMask, bool AValue);

private:
    QVector<TPosition> fPositions;
    bool fSaveLiterals = true;
    QChar fBlank = u'_';
};

// A line edit under a standard mask: the literals and the blanks always show, a typed character
// goes to the next input place that takes it, Backspace and Delete blank a place.
class TStandardMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TStandardMaskEdit(QWidget* AParent = nullptr);

    QString EditMask() const { return fMaskText; }
    // An empty mask leaves a plain edit.
    void SetEditMask(const QString& AMask);
    // With save-literals the shown text (blanks as spaces), else the input characters alone.
    QString EditValue() const;
    // Empties every input place.
    void ClearValue();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void Show(int ACursor);
    int NextInput(int AFrom) const;

    QString fMaskText;
    TStandardMask fMask;
    QVector<QChar> fChars;
};

// An extended regular expression made into an anchored QRegularExpression: blanks outside
// brackets and quotes dropped, quoted text literal. Raises EMaskError when it does not compile.
QRegularExpression TranslateRegExprMask(const QString& AMask);

// Acceptable for a whole match, Intermediate while the text can still become one, else Invalid.
class TRegExprMaskValidator : public QValidator {
    Q_OBJECT
public:
    explicit TRegExprMaskValidator(const QRegularExpression& AExpression, QObject* AParent = nullptr)
        : QValidator(AParent), fExpression(AExpression) {}
    State validate(QString& AInput, int& APos) const override;

private:
    QRegularExpression fExpression;
};

// A line edit under an extended regular expression; an empty mask takes any text.
class TRegExprMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRegExprMaskEdit(QWidget* AParent = nullptr) : QLineEdit(AParent) {}
    QString EditMask() const { return fMaskText; }
    // Raises EMaskError for a mask that does not compile and leaves the mask as it was.
    void SetEditMask(const QString& AMask);

private:
    QString fMaskText;
};
