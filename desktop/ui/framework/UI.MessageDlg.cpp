// The desktop's message box.
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "desktop/ui/framework/UI.Resources.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Builds and runs a modal message box laid out by hand from font measurements and the screen size.
// The free ShowMessage first looks for a remembered answer, and otherwise creates a dialog whose
// Prepare stores the arguments and whose FormShow derives every size and position from them. A
// button click records its index in ResultButton and ends the modal loop, so the caller gets that
// index, or -1 for any other ending. Clicking with the check box ticked writes the answer to the
// store that the next call with that name reads.
constexpr int8_t NoStoredResult = -100;

// a × b / c rounded half away from zero, as the dialog units of the layout are computed.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so it cannot overflow; adding half the divisor before the
    // truncating division does the rounding. With 10, 7 and 4 the product 70 plus 2 gives 72 / 4 =
    // 18 for 17.5. The divisor must be positive, and the layout passes 4 or 8.
    const long long product = (long long)a * b;
    const long long half = c / 2;
    return int(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The answers' own store holds the answer of the empty setting name.
TSettings* AnswerStore(const QString& ASettingName) {
    TSettings* answers = Settings()->GetSettings(QStringLiteral("DontShowMessages"));
    return ASettingName.isEmpty() ? answers : answers->GetSettings(ASettingName);
}

// Reports through AKnown whether the identifier has a picture; the value returned for an unknown
// one, 0 included, is a filler that must not be looked up.
QStyle::StandardPixmap StandardIcon(int32_t AIcon, bool& AKnown) {
    AKnown = true;
    switch (AIcon) {
    case IDI_ERROR:
        return QStyle::SP_MessageBoxCritical;
    case IDI_QUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case IDI_WARNING:
        return QStyle::SP_MessageBoxWarning;
    case IDI_INFORMATION:
        return QStyle::SP_MessageBoxInformation;
    default:
        AKnown = false;
        return QStyle::SP_CustomBase;
    }
}

// A function-local static, constructed at its first use, so a source can be set at any time, even
// before other globals are ready.
std::function<QString()>& TitleSource() {
    static std::function<QString()> source;
    return source;
}

// Measured with mnemonics interpreted, so the "&" of a caption such as "&Details" adds no width.
int SingleLineWidth(const QFontMetrics& AMetrics, const QString& AText) {
    return AMetrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, AText).width();
}

} // namespace

// An empty function is allowed and brings the display name back, as MessageTitle tests the source
// before calling it.
void SetMessageTitleSource(std::function<QString()> ASource) {
    TitleSource() = std::move(ASource);
}

// The source is asked on each call, so a title that changes shows in the next box; an empty answer
// falls back to the display name as well.
QString MessageTitle() {
    const QString title = TitleSource() ? TitleSource()() : QString();
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

// Copies the message line by line and stops at the first bound that is passed. The marks and the
// last line break come on top of the bounds, so the result can be slightly longer than
// MessageMaxLength.
QString ShortenedMessage(const QString& AMessage) {
    static const QString ellipsis = QStringLiteral("\u2026");
    QString shown;
    qsizetype lines = 0;
    // The condition includes the end position so that an empty line after a final line break still
    // counts. A text of exactly 20 lines leaves the loop here uncut; a 21st line reaches the
    // return below and becomes a lone ellipsis.
    for (qsizetype start = 0; start <= AMessage.size(); ++lines) {
        if (lines == MessageMaxLines) return shown + u'\n' + ellipsis;
        qsizetype end = AMessage.indexOf(u'\n', start);
        if (end < 0) end = AMessage.size();
        QStringView line = QStringView(AMessage).mid(start, end - start);
        if (lines > 0) shown += u'\n';
        // Counts what the line would really add, at most 500 characters. After a first line of 500
        // and its line break, 501 are used, so a second line of 500 would make 1001 and is cut to
        // 499. The lower limit of 0 covers a line break that already passed the bound.
        if (shown.size() + std::min(line.size(), MessageMaxLineLength) > MessageMaxLength) {
            shown += line.left(std::max<qsizetype>(0, MessageMaxLength - shown.size()));
            return shown + ellipsis;
        }
        shown += line.left(MessageMaxLineLength);
        if (line.size() > MessageMaxLineLength) shown += ellipsis;
        start = end + 1;
    }
    return shown;
}

// The width is a whole number, rounded down by the integer division.
QPoint GetAveCharSize(const QFontMetrics& AMetrics) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QPoint(AMetrics.horizontalAdvance(letters) / 52, AMetrics.height());
}

int8_t ShowMessage(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                   int8_t ADefaultButton, const QString& ASettingName) {
    // Only a question with a name of its own can have a remembered answer: one without (a revert,
    // a discard) is always asked.
    if (!ASettingName.isEmpty()) {
        const int stored =
            V2Int(AnswerStore(ASettingName)->ValueDefault(QStringLiteral("Result"), int32_t(NoStoredResult)),
                  NoStoredResult);
        // Both sides are compared as one byte, so an answer stored signed or unsigned reads the
        // same: 255 comes back as -1, and both -100 and 156 mean that nothing is stored.
        if (uint8_t(stored) != uint8_t(NoStoredResult)) return int8_t(uint8_t(stored));
    }
    // The box is a child of the active window, which may go while the box shows (a script closes its
    // dialog): then the box goes with it, and the answer is none.
    const QPointer<TMessageDialog> dialog(new TMessageDialog(QApplication::activeWindow()));
    const int8_t answer = dialog->ShowMessage(AMessage, AButtonNames, AIcon, ADefaultButton, ASettingName);
    // The pointer is null when the parent has already destroyed the box, and deleting null does
    // nothing.
    delete dialog.data();
    return answer;
}

// The geometry and the label text set here are placeholders that FormShow replaces or hides for
// each message. The details parts start hidden and come up only for a shortened text.
TMessageDialog::TMessageDialog(QWidget* AParent)
    : TYRForm(AParent), fImage(new QLabel(this)), fMessageLabel(new QLabel(this)),
      fDontShowAgain(new QCheckBox(QStringLiteral("Don't show this message again "), this)),
      fDetailsButton(new QPushButton(QStringLiteral("&Details"), this)), fDetails(new QPlainTextEdit(this)) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("MessageDialog"));
    resize(407, 121);
    fImage->setGeometry(8, 24, 32, 32);
    fMessageLabel->setGeometry(64, 16, 329, 49);
    fMessageLabel->setText(QStringLiteral("Label"));
    fMessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fDontShowAgain->setGeometry(8, 88, 217, 26);
    fDetailsButton->setObjectName(QStringLiteral("DetailsButton"));
    fDetailsButton->setCheckable(true);
    // Without this the toggle could become the default button on getting the focus, and Enter
    // would open the details instead of answering.
    fDetailsButton->setAutoDefault(false);
    fDetailsButton->hide();
    fDetails->setObjectName(QStringLiteral("Details"));
    fDetails->setReadOnly(true);
    fDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    fDetails->hide();
    connect(fDetailsButton, &QPushButton::toggled, this, &TMessageDialog::ShowDetails);
}

// Runs the modal loop and turns its ending into an answer; only accept, which OnButtonClick calls,
// yields a button index.
int8_t TMessageDialog::ShowMessage(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                                   int8_t ADefaultButton, const QString& ASettingName) {
    Prepare(AMessage, AButtonNames, AIcon, ADefaultButton, ASettingName);
    raise();
    const QPointer<TMessageDialog> self(this);
    const int code = exec();
    // The loop can end because the dialog was destroyed, so no member may be read before this
    // test.
    if (!self) return int8_t(-1);
    return code == QDialog::Accepted ? ResultButton : int8_t(-1);
}

// Resets all state of an earlier message, so one dialog can be prepared repeatedly. The zero
// widths tell FormShow to measure the captions anew.
void TMessageDialog::Prepare(const QString& AMessage, const QStringList& AButtonNames, int32_t AIcon,
                             int8_t ADefaultButton, const QString& ASettingName) {
    ID = ASettingName;
    Msg = AMessage;
    IconID = AIcon;
    ButtonNames = AButtonNames;
    ButtonWidths = QVector<int32_t>(AButtonNames.size(), 0);
    DefaultButton = ADefaultButton;
    ResultButton = -1;
    FormShow();
}

// Computes the layout in dependent steps: margins, text, icon, button row, check box, then the
// window size and the placing of the widgets. The members set by Prepare must be in place before
// it runs.
void TMessageDialog::FormShow() {
    setLayoutDirection(QApplication::layoutDirection());
    const QFontMetrics metrics(font());
    const QPoint ave = GetAveCharSize(metrics);
    // Margins, gaps and buttons are in dialog units, a quarter of the average character width and
    // an eighth of the line height. With characters of 6 by 16 pixels the margins are 12 and 16,
    // the gaps 15 and 20, and the smallest button 75 by 28.
    const int horzMargin = MulDiv(8, ave.x(), 4);
    const int vertMargin = MulDiv(8, ave.y(), 8);
    const int horzSpacing = MulDiv(10, ave.x(), 4);
    const int vertSpacing = MulDiv(10, ave.y(), 8);
    int buttonWidth = MulDiv(50, ave.x(), 4);
    // All buttons get the width of the widest caption, with two letters and 8 pixels added as
    // padding.
    for (qsizetype i = 0; i < ButtonNames.size(); ++i) {
        if (ButtonWidths[i] == 0)
            ButtonWidths[i] = SingleLineWidth(metrics, ButtonNames[i] + QStringLiteral("AA")) + 8;
        buttonWidth = std::max(buttonWidth, ButtonWidths[i]);
    }
    const int buttonHeight = MulDiv(14, ave.y(), 8);
    const int buttonSpacing = MulDiv(4, ave.x(), 4);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = screen->geometry();
    const QString shown = ShortenedMessage(Msg);
    // The text is wrapped at half the screen's width to find its natural size, which the next step
    // widens by a tenth: 300 becomes 330.
    QRect textRect = metrics.boundingRect(QRect(0, 0, screenRect.width() / 2, 0),
                                          Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    textRect.setWidth(int(std::trunc(textRect.width() * 1.1)));
    // The text keeps to the room a box of half the screen's height leaves it (a line with no place
    // to wrap, many lines in a large font); what it cuts off is under "Details".
    const int roomWidth = screenRect.width() - 2 * horzMargin - (IconID != 0 ? 32 + horzSpacing : 0);
    const int roomHeight = screenRect.height() / 2 - buttonHeight - vertSpacing - 2 * vertMargin -
                           (ID.isEmpty() ? 0 : metrics.height() + vertSpacing);
    const bool cut = textRect.width() > roomWidth || textRect.height() > roomHeight;
    // The lower limits keep the label at least one pixel wide and one line high, even for an empty
    // message or a very small screen.
    textRect.setWidth(std::max(std::min(textRect.width(), roomWidth), 1));
    textRect.setHeight(std::max(std::min(textRect.height(), roomHeight), metrics.height()));
    const bool shortened = shown != Msg || cut;
    if (shortened) Log()->Log(QStringLiteral("The whole text of a shortened message box: ") + Msg);
    int textIconWidth = textRect.width();
    int textIconHeight = textRect.height();

    bool known = false;
    const QStyle::StandardPixmap standard = StandardIcon(IconID, known);
    if (IconID != 0) {
        // An identifier the style has no icon for leaves the picture empty and still takes its room.
        fImage->setPixmap(known ? style()->standardIcon(standard).pixmap(32, 32) : QPixmap());
        fImage->setGeometry(horzMargin, vertMargin, 32, 32);
        textIconWidth += fImage->width() + horzSpacing;
        textIconHeight = std::max(textIconHeight, fImage->height());
    }

    const int buttonCount = int(ButtonNames.size());
    const int buttonGroupWidth =
        buttonCount == 0 ? 0 : buttonWidth * buttonCount + buttonSpacing * (buttonCount - 1);
    // The details toggle sits left of the centred buttons, with as much room kept on the right.
    const int detailsWidth =
        shortened ? std::max(buttonWidth, SingleLineWidth(metrics, fDetailsButton->text() + QStringLiteral("AA")) + 8)
                  : 0;
    // Room for the toggle is counted on both sides so the answer buttons stay centred. Three
    // buttons of 75 with gaps of 6 take 237; a toggle of 75 makes the row 237 + 2 × 81 = 399.
    const int rowWidth = shortened ? buttonGroupWidth + 2 * (detailsWidth + buttonSpacing) : buttonGroupWidth;
    setWindowTitle(MessageTitle());

    fDontShowAgain->setVisible(!ID.isEmpty());
    QSize checkSize;
    if (!ID.isEmpty()) {
        fDontShowAgain->setText(UIResources::Text(UIResources::TUIText::DontShowThisMessageAgain));
        checkSize =
            QSize(SingleLineWidth(metrics, fDontShowAgain->text() + QStringLiteral("AA")), metrics.height());
        textIconWidth = std::max(textIconWidth, checkSize.width());
    }

    fMessageLabel->setWordWrap(true);
    // Plain text keeps anything in the message that looks like markup from being interpreted.
    fMessageLabel->setTextFormat(Qt::PlainText);
    fMessageLabel->setText(shown);
    // Taken before the button row widens textIconWidth, or the text would move away from the icon.
    // With a margin of 12, an icon of 32, a gap of 15 and a text of 330 it is 12 + 377 - 330 = 59.
    int labelLeft = horzMargin + textIconWidth - textRect.width();
    const int labelTop = textRect.height() < fImage->height()
                             ? vertMargin + (fImage->height() - textRect.height()) / 2
                             : vertMargin;

    int checkHeight = 0;
    if (!ID.isEmpty()) checkHeight = checkSize.height() + vertSpacing;
    textIconWidth = std::max(textIconWidth, rowWidth);
    const int clientWidth = textIconWidth + 2 * horzMargin;
    const int clientHeight = textIconHeight + checkHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    // Stored before the toggle is reset further down, because ShowDetails sizes the window from
    // it.
    fCompactSize = QSize(clientWidth, clientHeight);
    setFixedSize(fCompactSize);
    // Mirrors the label for right-to-left layouts: in a box 423 wide, 59 becomes 423 - 59 - 330 =
    // 34. The check box uses the same left edge and so follows.
    if (isRightToLeft()) labelLeft = clientWidth - labelLeft - textRect.width();
    fMessageLabel->setGeometry(labelLeft, labelTop, textRect.width(), textRect.height());
    if (!ID.isEmpty()) {
        const int top =
            std::max(fImage->geometry().bottom(), fMessageLabel->geometry().bottom()) + 1 + vertSpacing;
        fDontShowAgain->setGeometry(labelLeft, top, checkSize.width(), checkSize.height());
    }
    move(screenRect.x() + screenRect.width() / 2 - clientWidth / 2,
         screenRect.y() + screenRect.height() / 2 - clientHeight / 2);

    // Buttons of an earlier Prepare are destroyed before new ones are made.
    qDeleteAll(fButtons);
    fButtons.clear();
    int left = (clientWidth - buttonGroupWidth) / 2;
    // Puts the bottom of the buttons exactly one margin above clientHeight, which sums the same
    // parts.
    const int top = textIconHeight + vertMargin + vertSpacing + checkHeight;
    for (int i = 0; i < buttonCount; ++i) {
        auto* button = new QPushButton(ButtonNames[i], this);
        button->setAutoDefault(false);
        button->setGeometry(left, top, buttonWidth, buttonHeight);
        // An index outside the list, such as -1, leaves the box without a default button.
        if (i == DefaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        connect(button, &QPushButton::clicked, this, [this, button] { OnButtonClick(button); });
        fButtons.append(button);
        left += buttonWidth + buttonSpacing;
    }

    // If the details were open, this runs ShowDetails(false) and shrinks the window to the new
    // compact size. Clearing the text afterwards makes the next opening load the current message.
    fDetailsButton->setChecked(false);
    fDetailsButton->setVisible(shortened);
    fDetails->clear();
    fDetails->hide();
    if (!shortened) return;
    fDetailsButton->setGeometry(horzMargin, top, detailsWidth, buttonHeight);
    // The whole text below the buttons, at most a third of the screen high.
    const int detailsHeight = std::min(12 * metrics.lineSpacing(), screenRect.height() / 3);
    // The buttons end one margin above the compact height, so this starts one gap below them, in
    // the area that only the expanded height shows.
    fDetails->setGeometry(horzMargin, clientHeight - vertMargin + vertSpacing, clientWidth - 2 * horzMargin,
                          detailsHeight);
    fExpandedHeight = fDetails->y() + detailsHeight + vertMargin;
}

// The whole text is loaded at the first opening only. The window has a fixed size, so the height
// must be set again in both directions.
void TMessageDialog::ShowDetails(bool AShow) {
    if (AShow && fDetails->document()->isEmpty()) fDetails->setPlainText(Msg);
    fDetails->setVisible(AShow);
    setFixedSize(fCompactSize.width(), AShow ? fExpandedHeight : fCompactSize.height());
}

// The answer is the position of the caption in ButtonNames, so captions must differ: of two equal
// ones the first index is returned. The answer is stored before accept ends the modal loop.
void TMessageDialog::OnButtonClick(QPushButton* AButton) {
    ResultButton = int8_t(ButtonNames.indexOf(AButton->text()));
    if (!ID.isEmpty() && fDontShowAgain->isChecked()) {
        TSettings* store = AnswerStore(ID);
        store->SetValue(QStringLiteral("Result"), TVariant::FromShortInt(ResultButton));
        store->SetValue(QStringLiteral("Message"), Msg);
    }
    accept();
}

// Escape counts as closing without an answer, and nothing is remembered. Copy takes the whole
// message, even when the label shows a shortened one.
void TMessageDialog::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) {
        ResultButton = -1;
        reject();
        return;
    }
    if (AEvent->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(Msg);
        return;
    }
    TYRForm::keyPressEvent(AEvent);
}

// An abort returns before anything is logged. Other errors are logged as errors even when the box
// shows a warning icon, and the empty setting name means the box is always shown.
void ShowException(const std::exception& AError) {
    if (dynamic_cast<const EAbort*>(&AError)) return;
    const auto* known = dynamic_cast<const Exception*>(&AError);
    const QString text = known ? known->Message() : QString::fromUtf8(AError.what());
    const auto* base = dynamic_cast<const EBaseError*>(&AError);
    const bool warning = base && base->Severity() == esWarning;
    Log()->LogError(text);
    ShowMessage(text, {UIResources::Text(UIResources::TUIText::OK)}, warning ? IDI_WARNING : IDI_ERROR, 0, QString());
}
