// The standard input boxes: a caption, one prompt or several, each prompt above its text box, and
// OK and Cancel. The boxes start with the given values; OK hands back what they hold. GUI thread
// only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;

class TInputQueryDialog : public QDialog {
    Q_OBJECT
public:
    // One box per prompt; a missing value is empty.
    TInputQueryDialog(const QString& ACaption, const QStringList& APrompts, const QStringList& AValues,
                      QWidget* AParent = nullptr);

    QStringList Values() const;
    QVector<QLabel*> Prompts;
    QVector<QLineEdit*> Edits;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// False when cancelled (the value stays as it was).
bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue, QWidget* AParent = nullptr);
// The multi-value box: as many values come back as there are prompts.
bool InputQuery(const QString& ACaption, const QStringList& APrompts, QStringList& AValues,
                QWidget* AParent = nullptr);
