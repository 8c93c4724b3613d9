// The desktop's message box: a text with an optional standard icon and buttons named by the caller,
// answering the index of the clicked button; with a setting name the user can have the answer
// remembered ("DontShowMessages" of the settings) so that the question is not asked again. A long
// text is shown shortened, the whole of it under "Details" and in the log, so that the box always
// fits the screen. The box is titled by the title source (the program's name unless set).
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include <QStringList>
#include <QVector>

#include <exception>
#include <functional>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The standard icons callers name.
inline constexpr int32_t IDI_ERROR = 32513;
inline constexpr int32_t IDI_QUESTION = 32514;
inline constexpr int32_t IDI_WARNING = 32515;
inline constexpr int32_t IDI_INFORMATION = 32516;

// The index of the clicked button, or -1 when the dialog was closed without one. A remembered
// answer of the setting name is returned without showing anything. AIcon 0 shows none.
int8_t ShowMessage(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                   int8_t ADefaultButton, const QString& ASettingName);

// The application's display of an error that reached the event loop: its message with OK, a
// warning's with the warning icon; a silent abort shows nothing.
void ShowException(const std::exception& AError);

// What titles every message box from now on (the desktop: the label of the app its main window
// shows); none gives the application's display name again.
void SetMessageTitleSource(std::function<QString()> ASource);
// The title a message box gets now.
QString MessageTitle();

// The text a message box shows of the message: the message itself when it has at most
// MessageMaxLines lines of at most MessageMaxLineLength characters and MessageMaxLength
// characters in all; else its beginning within those bounds, each cut marked by "…".
inline constexpr qsizetype MessageMaxLines = 20;
inline constexpr qsizetype MessageMaxLineLength = 500;
inline constexpr qsizetype MessageMaxLength = 1000;
QString ShortenedMessage(const QString& AMessage);

// The average character width and the line height of the font: the extent of "A" to "Z" and "a"
// to "z" on one line, divided by 52.
QPoint GetAveCharSize(const QFontMetrics& AMetrics);

class TMessageDialog : public TYRForm {
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget* AParent = nullptr);

    int8_t ShowMessage(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                       int8_t ADefaultButton, const QString& ASettingName);

    // Lays the dialog out for the arguments without showing it (ShowMessage does this on showing).
    void Prepare(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                 int8_t ADefaultButton, const QString& ASettingName);

    QLabel* Image() const { return fImage; }
    QLabel* MessageLabel() const { return fMessageLabel; }
    QCheckBox* DontShowAgain() const { return fDontShowAgain; }
    // The "Details" toggle and the whole text it shows; hidden unless the message is shortened.
    QPushButton* DetailsButton() const { return fDetailsButton; }
    QPlainTextEdit* Details() const { return fDetails; }
    const QVector<QPushButton*>& Buttons() const { return fButtons; }
    // The index of the clicked button; -1 for none.
    int8_t Result() const { return ResultButton; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void FormShow();
    void OnButtonClick(QPushButton* AButton);
    void ShowDetails(bool AShow);

    QLabel* fImage;
    QLabel* fMessageLabel;
    QCheckBox* fDontShowAgain;
    QPushButton* fDetailsButton;
    QPlainTextEdit* fDetails;
    QVector<QPushButton*> fButtons;
    // The fixed size without and the height with the details shown.
    QSize fCompactSize;
    int fExpandedHeight = 0;

    QVector<int32_t> ButtonWidths;
    QString ID;
    QString Msg;
    int32_t IconID = 0;
    int8_t DefaultButton = 0;
    int8_t ResultButton = -1;
    QStringList ButtonNames;
};
