// The standard input boxes: the prompts and their boxes in one column, OK and Cancel at the foot.
#include "desktop/ui/framework/UI.InputQuery.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Both InputQuery functions end in one modal run of this dialog: the single-value one wraps its
// prompt and value in lists and calls the other, which copies the texts back only after OK.
// Prompts and Edits grow together in the constructor, so an index means the same prompt in both
// and in the list that Values builds.
TInputQueryDialog::TInputQueryDialog(const QString& ACaption, const QStringList& APrompts,
                                     const QStringList& AValues, QWidget* AParent)
    : QDialog(AParent ? AParent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("InputQuery"));
    setWindowTitle(ACaption);
    auto* layout = new QVBoxLayout(this);
    int widest = 0;
    for (int i = 0; i < APrompts.size(); ++i) {
        auto* prompt = new QLabel(APrompts[i], this);
        prompt->setObjectName(QStringLiteral("Prompt%1").arg(i));
        // Values beyond the last prompt are never read.
        auto* edit = new QLineEdit(i < AValues.size() ? AValues[i] : QString(), this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i));
        prompt->setBuddy(edit);
        layout->addWidget(prompt);
        layout->addWidget(edit);
        if (i + 1 < APrompts.size()) layout->addSpacing(4);
        widest = std::max(widest, prompt->fontMetrics().horizontalAdvance(APrompts[i]));
        Prompts << prompt;
        Edits << edit;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Wide enough for the longest prompt, and never narrower than a comfortable box.
    const int minimum = fontMetrics().averageCharWidth() * 40;
    // With an average character of 7 pixels the floor is 280; a prompt 300 wide between margins of
    // 9 raises it to 318.
    setMinimumWidth(std::max(minimum, widest + layout->contentsMargins().left() + layout->contentsMargins().right()));
    // Without prompts there is no first box to focus. Selecting its text lets typing replace the
    // starting value at once.
    if (!Edits.isEmpty()) {
        Edits.front()->setFocus();
        Edits.front()->selectAll();
    }
}

QStringList TInputQueryDialog::Values() const {
    QStringList values;
    for (const QLineEdit* edit : Edits)
        values << edit->text();
    return values;
}

bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue, QWidget* AParent) {
    QStringList values{AValue};
    if (!InputQuery(ACaption, QStringList{APrompt}, values, AParent)) return false;
    // One prompt makes one box, so after OK the list holds exactly one value and front() is valid.
    AValue = values.front();
    return true;
}

bool InputQuery(const QString& ACaption, const QStringList& APrompts, QStringList& AValues, QWidget* AParent) {
    TInputQueryDialog dialog(ACaption, APrompts, AValues, AParent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The whole list is replaced, so its length may change: three prompts given one value come
    // back as three values.
    AValues = dialog.Values();
    return true;
}
