// The "Input Mask Editor..." with which a developer writes the input mask of a data-class field.
#include "desktop/ui/framework/UI.RegularExpressionEditorDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString SIllegalFileFormat = QStringLiteral("Illegal file format");
const QString SEmptyCollection = QStringLiteral("The mask collection file is empty");

// Joins the pieces with CR LF, not a bare LF: Lines({"a", "", "b"}) gives "a\r\n\r\nb", the empty
// piece becoming a blank line. ChooseRegExprSample turns the pairs back into "\n" before the text
// reaches the memo.
QString Lines(std::initializer_list<const char*> ALines) {
    QStringList lines;
    for (const char* line : ALines)
        lines << QString::fromUtf8(line);
    return lines.join(QStringLiteral("\r\n"));
}

// The ".dxm" sections in file order, each with its keys in order.
struct TIniSection {
    QString Name;
    QVector<QPair<QString, QString>> Keys;
    // Key names compare without regard to case and the first match wins, so with "Mask=a" followed
    // by "mask=b" the value is "a". A missing key and a key with nothing after "=" both give an
    // empty string; callers can't tell them apart.
    QString Value(const char* AKey) const {
        for (const auto& [key, value] : Keys)
            if (key.compare(QLatin1String(AKey), Qt::CaseInsensitive) == 0) return value;
        return QString();
    }
};

// Splits the text into sections in one pass. Two sections with the same name stay two entries,
// which lets a collection repeat a name for several samples.
QVector<TIniSection> ReadIniSections(const QString& AText) {
    QVector<TIniSection> sections;
    for (QString line : AText.split(u'\n')) {
        // Trimming also removes the CR that a CR LF file leaves at the end of the line, so the "]"
        // test below works for both kinds of line ending.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line that is no header, comment or blank must be "key=value" and must follow a header.
        // The check on sections also guards the back() call below, which needs a non-empty vector.
        if (equals < 0 || sections.isEmpty()) throw LoadMaskException(SIllegalFileFormat);
        // The first "=" splits the line, so a value may hold more of them: "Mask=a=b" gives the
        // key "Mask" and the value "a=b". Blanks before the "=" go, while those right after it
        // stay part of the value.
        sections.back().Keys.append({line.left(equals).trimmed(), line.mid(equals + 1)});
    }
    return sections;
}

// Reads the whole file as UTF-8 without translating line ends, so both parsers deal with CR
// themselves. A file that can't be opened raises EFOpenError, while an empty one gives an empty
// string and is turned down later as an empty collection.
QString ReadFileText(const QString& AFileName) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(AFileName));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Each entry is short description, long description, mask. The list box shows the first, the memo
// the second, and the third goes to the mask box. Blanks around the parts of a mask are there for
// reading, as the sample "15:25" shows against " : "; a blank the user must type is quoted, as in
// ' ' before (AM | PM).
const TRegularExpressionSamples& TRegularExpressionEditor::BuiltInRegExprSamples() {
    static const TRegularExpressionSamples samples = {
        {QStringLiteral("Time of day"), Lines({"The 24 hour day time:", "", "15:25", "2:05", "03:57"}),
         QStringLiteral("(0?\\d | 1\\d | 2[0-3]) : [0-5]\\d")},
        {QStringLiteral("Time of day with seconds"),
         Lines({"The 24 hour day time with seconds:", "", "12:45:10", "3:00:01"}),
         QStringLiteral("(0?\\d | 1\\d | 2[0-3]) : [0-5]\\d : [0-5]\\d")},
        {QStringLiteral("Time of day (AM/PM)"), Lines({"The 12 hour day time:", "", "1:35 PM", "12:45 AM"}),
         QStringLiteral("(0?[1-9] | 1[012]) : [0-5]\\d ' ' (AM | PM)")},
        {QStringLiteral("Time of day with seconds (AM/PM)"),
         Lines({"The 12 hour day time with seconds:", "", "10:03:10 AM", "03:00:01 PM"}),
         QStringLiteral("(0?[1-9] | 1[012]) : [0-5]\\d : [0-5]\\d ' ' (AM | PM)")},
        {QStringLiteral("Date"),
         Lines({"The mm/dd/yy or mm/dd/yyyy date with year from 1000 to 3999:", "", "3/12/99", "06/25/1800"}),
         QStringLiteral("(0?[1-9] | 1[012]) / ([012]?[1-9] | [123]0 |31) / ([123][0-9])? [0-9][0-9]")},
        {QStringLiteral("Telephone number"),
         Lines({"The telephone number with or without city code:", "", "(345)234-12-07", "(210)7-17-81",
                "26-32-22"}),
         QStringLiteral("(\\(\\d\\d\\d\\))? \\d(\\d\\d?)? - \\d\\d - \\d\\d")},
        {QStringLiteral("Extension"), QStringLiteral("For example 15450"), QStringLiteral("\\d\\d\\d\\d\\d")},
        {QStringLiteral("Social security"), QStringLiteral("For example 555-55-5555"),
         QStringLiteral("\\d\\d\\d - \\d\\d - \\d\\d\\d\\d")},
        {QStringLiteral("Short zip code"), QStringLiteral("For example 11200"),
         QStringLiteral("\\d\\d\\d\\d\\d")},
        {QStringLiteral("Long zip code"), QStringLiteral("For example 11200-0000"),
         QStringLiteral("\\d\\d\\d\\d\\d - \\d\\d\\d\\d")},
        {QStringLiteral("Decimal number"), QStringLiteral("Any decimal number"), QStringLiteral("\\d+")},
        {QStringLiteral("Hexadecimal number"), QStringLiteral("Any Hexadecimal number"),
         QStringLiteral("(\\d | [A-F] | [a-f])+")},
        {QStringLiteral("Octal number"), QStringLiteral("Any Octal number"), QStringLiteral("[0-7]+")},
        {QStringLiteral("Binary number"), QStringLiteral("Any Binary number"), QStringLiteral("[01]+")},
        {QStringLiteral("Yes/No"), QStringLiteral("Yes, No, yes, no, Y, N, y or n"),
         QStringLiteral("(Y | y)(es)? | (N | n)o?")},
        {QStringLiteral("True/False"), QStringLiteral("True, False, true or false"),
         QStringLiteral("(T | t)rue | (F | f)alse")},
        {QStringLiteral("Any symbols"), QStringLiteral("Any symbols"), QStringLiteral(".+")},
        {QStringLiteral("Letters only"), QStringLiteral("The any letters of the latin alphabet"),
         QStringLiteral("[a-zA-Z]+")},
        {QStringLiteral("Uppercase letters"), QStringLiteral("Any uppercase letters of the latin alphabet"),
         QStringLiteral("[A-Z]+")},
        {QStringLiteral("Lowercase letters"), QStringLiteral("Any lowercase letters of the latin alphabet"),
         QStringLiteral("[a-z]+")},
    };
    return samples;
}

// Here the description field holds a sample entry, not an explanation, since FillStandardList puts
// it in the "Sample" column of the tree. The backslashes are doubled for C++: "000\\-00" is the
// mask 000\-00.
const TRegularExpressionSamples& TRegularExpressionEditor::BuiltInStandardSamples() {
    static const TRegularExpressionSamples samples = {
        {QStringLiteral("Phone"), QStringLiteral("(213)144-1756"), QStringLiteral("!\\(999\\)000-0000;1;_")},
        {QStringLiteral("Extension"), QStringLiteral("15023"), QStringLiteral("!99999;1;_")},
        {QStringLiteral("Social security"), QStringLiteral("555-55-5555"),
         QStringLiteral("000\\-00\\-0000;1;_")},
        {QStringLiteral("Short zip code"), QStringLiteral("90628"), QStringLiteral("00000;1;_")},
        {QStringLiteral("Long zip code"), QStringLiteral("90628-0000"), QStringLiteral("00000\\-9999;1;_")},
        {QStringLiteral("Date"), QStringLiteral("03/24/99"), QStringLiteral("!99/99/00;1;_")},
        {QStringLiteral("Long Time"), QStringLiteral("04:15:34 PM"), QStringLiteral("!90:00:00> LL;1;_")},
        {QStringLiteral("Short Time"), QStringLiteral("21:45"), QStringLiteral("!90:00;1;_")},
    };
    return samples;
}

// The unit's loaded samples live as long as the program.
TRegularExpressionSamples& TRegularExpressionEditor::RegExprSamples() {
    static TRegularExpressionSamples samples;
    return samples;
}

TRegularExpressionSamples& TRegularExpressionEditor::StandardSamples() {
    static TRegularExpressionSamples samples;
    return samples;
}

// The loaded samples, or the built-in ones while none are loaded.
const TRegularExpressionSamples& TRegularExpressionEditor::ShownRegExprSamples() {
    return RegExprSamples().isEmpty() ? BuiltInRegExprSamples() : RegExprSamples();
}

// The choice is made for this list alone: after a ".dxm" with nothing but "RegExpr" sections, the
// loaded regular expressions show beside the built-in standard masks.
const TRegularExpressionSamples& TRegularExpressionEditor::ShownStandardSamples() {
    return StandardSamples().isEmpty() ? BuiltInStandardSamples() : StandardSamples();
}

// Builds both mask panels once; Prepare later shows the one that fits the mask kind. The widgets
// get this form or one of its panels as parent, which frees them.
TRegularExpressionEditor::TRegularExpressionEditor(QWidget* AParent) : TYRForm(AParent) {
    setWindowTitle(QStringLiteral("Input Mask Editor..."));
    setFixedSize(539, 321);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The kind box and its label stay hidden and no signal of theirs is connected: Prepare sets
    // the box from FMaskKind, and changing the box would not change the kind.
    cxMaskKindPickEdit1 = new QComboBox(this);
    cxMaskKindPickEdit1->addItems({QStringLiteral("Standard"), QStringLiteral("Regular expression")});
    cxMaskKindPickEdit1->hide();
    auto* kindLabel = new QLabel(QStringLiteral("Mask kind"), this);
    kindLabel->hide();
    // Takes up the height left above the panel. With one mask panel shown, 321 - 239 - 41 leaves
    // 41 pixels, so the panel and the buttons sit at the bottom.
    outer->addStretch();

    RegExprMaskPanel = new TVisualPanel(this);
    RegExprMaskPanel->setFixedHeight(239);
    auto* regex = new QGridLayout(RegExprMaskPanel);
    cxEditMaskEdit = new QLineEdit(RegExprMaskPanel);
    cxMaskEdit1 = new TRegExprMaskEdit(RegExprMaskPanel);
    ListBox1 = new QListWidget(RegExprMaskPanel);
    Memo1 = new QPlainTextEdit(RegExprMaskPanel);
    Memo1->setReadOnly(true);
    regex->addWidget(new QLabel(QStringLiteral("Input mask:"), RegExprMaskPanel), 0, 0);
    regex->addWidget(cxEditMaskEdit, 1, 0);
    regex->addWidget(new QLabel(QStringLiteral("Test input:"), RegExprMaskPanel), 0, 1);
    regex->addWidget(cxMaskEdit1, 1, 1);
    regex->addWidget(new QLabel(QStringLiteral("Sample:"), RegExprMaskPanel), 2, 0);
    regex->addWidget(ListBox1, 3, 0);
    regex->addWidget(new QLabel(QStringLiteral("Description:"), RegExprMaskPanel), 2, 1);
    regex->addWidget(Memo1, 3, 1);
    outer->addWidget(RegExprMaskPanel);

    StandardMaskPanel = new TVisualPanel(this);
    StandardMaskPanel->setFixedHeight(239);
    auto* standard = new QGridLayout(StandardMaskPanel);
    cxTextEdit1 = new QLineEdit(StandardMaskPanel);
    cxTextEdit2 = new QLineEdit(StandardMaskPanel);
    // One character at most, because the handlers read just text()[0] as the blank.
    cxTextEdit2->setMaxLength(1);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Save literal characters"), StandardMaskPanel);
    ListView1 = new QTreeWidget(StandardMaskPanel);
    ListView1->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Sample")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxMaskEdit2 = new TStandardMaskEdit(StandardMaskPanel);
    standard->addWidget(new QLabel(QStringLiteral("Input mask:"), StandardMaskPanel), 0, 0);
    standard->addWidget(cxTextEdit1, 1, 0);
    standard->addWidget(new QLabel(QStringLiteral("Character for blanks:"), StandardMaskPanel), 2, 0);
    standard->addWidget(cxTextEdit2, 3, 0);
    standard->addWidget(cxCheckBox1, 4, 0);
    // Spans rows 0 to 3 of the second column, beside the mask and blank boxes; the test input's
    // label and box follow in rows 4 and 5.
    standard->addWidget(ListView1, 0, 1, 4, 1);
    standard->addWidget(new QLabel(QStringLiteral("Test Input:"), StandardMaskPanel), 4, 1);
    standard->addWidget(cxMaskEdit2, 5, 1);
    outer->addWidget(StandardMaskPanel);

    ButtonsPanel = new TVisualPanel(this);
    ButtonsPanel->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(ButtonsPanel);
    MasksButton = new QPushButton(QStringLiteral("Masks..."), ButtonsPanel);
    OKButton = new QPushButton(QStringLiteral("OK"), ButtonsPanel);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), ButtonsPanel);
    // Buttons in a dialog are auto-default unless told otherwise, and Return in a line edit would
    // then press one. With this off for the three buttons, Return in a mask box applies the mask
    // and leaves the dialog open.
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    MasksButton->setAutoDefault(false);
    buttons->addWidget(MasksButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    outer->addWidget(ButtonsPanel);

    // Reacts to clicks, so moving through this list with the arrow keys fills in nothing. The
    // standard tree below listens to the selection instead and follows the keyboard too.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ChooseRegExprSample(); });
    connect(cxEditMaskEdit, &QLineEdit::returnPressed, this, [this] { ApplyRegExprMask(false); });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ChooseStandardSample(); });
    connect(cxTextEdit1, &QLineEdit::returnPressed, this, [this] { ApplyStandardMask(); });
    // textChanged also fires when the code itself sets the text, which is why FUpdatingBlank or a
    // signal blocker guards the places that must not start BlankChanged.
    connect(cxTextEdit2, &QLineEdit::textChanged, this, [this] { BlankChanged(); });
    // clicked comes from the user and not from setChecked, so the handlers can bring the check box
    // in line with the mask without running SaveLiteralsClicked.
    connect(cxCheckBox1, &QCheckBox::clicked, this, [this] { SaveLiteralsClicked(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(MasksButton, &QPushButton::clicked, this, [this] { MasksClick(); });
    // These four boxes have work to do when focus enters or leaves them; eventFilter tells them
    // apart by pointer.
    for (QObject* watched : {static_cast<QObject*>(cxMaskEdit1), static_cast<QObject*>(ListBox1),
                             static_cast<QObject*>(cxTextEdit1), static_cast<QObject*>(cxTextEdit2)})
        watched->installEventFilter(this);
}

// Loads the widgets from FMaskKind and FMask, so both must be set before exec. The edits stay in
// the widgets until OKClick writes the result back.
void TRegularExpressionEditor::Prepare() {
    const bool standard = FMaskKind == TDataClassField::StandardExpressions;
    cxMaskKindPickEdit1->setCurrentIndex(standard ? 0 : 1);
    RegExprMaskPanel->setVisible(!standard);
    StandardMaskPanel->setVisible(standard);
    FillSampleLists();
    FLastItemIndex = -1;
    if (!standard) {
        cxTextEdit2->setText(QStringLiteral("_"));
        cxEditMaskEdit->setText(FMask);
        cxMaskEdit1->SetEditMask(FMask);
        return;
    }
    // The mask box still holds its previous text here. Without the flag, setting the blank would
    // run BlankChanged, which would rewrite that old mask and hand it to the test box.
    FUpdatingBlank = true;
    cxTextEdit2->setText(QString(TStandardMask::GetBlank(FMask)));
    FUpdatingBlank = false;
    cxTextEdit1->setText(FMask);
    cxMaskEdit2->SetEditMask(FMask);
    cxCheckBox1->setChecked(TStandardMask::GetSaveLiterals(FMask));
}

// Prepares on each run, so a dialog object that is run again starts from the current mask and the
// current samples.
int TRegularExpressionEditor::exec() {
    Prepare();
    return TYRForm::exec();
}

void TRegularExpressionEditor::FillSampleLists() {
    FillRegExprList();
    FillStandardList();
}

// Rows go in the order of the sample list, with none skipped, because ChooseRegExprSample uses the
// row number as the index. Refill after every change of the samples.
void TRegularExpressionEditor::FillRegExprList() {
    ListBox1->clear();
    const TRegularExpressionSamples& samples = ShownRegExprSamples();
    for (const TRegularExpressionSample& sample : samples)
        ListBox1->addItem(sample.ShortDescription);
}

void TRegularExpressionEditor::FillStandardList() {
    // Clearing the tree can drop a selection and emit itemSelectionChanged in the middle of the
    // refill; the blocker keeps ChooseStandardSample out until the rows match the samples again.
    // It is lifted when the method returns.
    const QSignalBlocker blocker(ListView1);
    ListView1->clear();
    const TRegularExpressionSamples& samples = ShownStandardSamples();
    for (const TRegularExpressionSample& sample : samples)
        ListView1->addTopLevelItem(new QTreeWidgetItem({sample.ShortDescription, sample.Description}));
}

void TRegularExpressionEditor::ChooseRegExprSample() {
    const int row = ListBox1->currentRow();
    // No current row gives -1, which must not reach the index below.
    if (row < 0) return;
    const TRegularExpressionSamples& samples = ShownRegExprSamples();
    const TRegularExpressionSample& sample = samples[row];
    Memo1->clear();
    // Works on a copy, since the sample is a const reference into the shared list.
    Memo1->setPlainText(QString(sample.Description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    cxEditMaskEdit->setText(sample.Mask);
    ApplyRegExprMask(false);
}

// Hands the typed mask to the test box and reports whether it was accepted. AFromTestBox says that
// the user was entering the test box, in which case a bad mask sends the focus back to the mask
// box. OKClick passes false and moves the focus itself.
bool TRegularExpressionEditor::ApplyRegExprMask(bool AFromTestBox) {
    try {
        cxMaskEdit1->SetEditMask(cxEditMaskEdit->text());
        // Undoes the disabling done by an earlier bad mask. A disabled test box can't take the
        // focus, so a Return in the mask box, a click on a sample or OK is what brings it back.
        cxMaskEdit1->setEnabled(true);
        return true;
    } catch (const EMaskError& e) {
        // The test box is left without mask and text and is disabled before the message appears,
        // so nothing can be typed against a mask that was refused.
        cxMaskEdit1->SetEditMask(QString());
        cxMaskEdit1->clear();
        cxMaskEdit1->setEnabled(false);
        ShowError(e.Message());
        if (AFromTestBox) cxEditMaskEdit->setFocus();
        return false;
    }
}

void TRegularExpressionEditor::ChooseStandardSample() {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // The signal also comes when the selection is cleared, and then there is no row to take.
    if (selected.isEmpty()) return;
    const int row = ListView1->indexOfTopLevelItem(selected.first());
    const TRegularExpressionSamples& samples = ShownStandardSamples();
    cxTextEdit1->setText(samples[row].Mask);
    ApplyStandardMask();
}

// CorrectBlank must run first because it may rewrite the mask text that the lines below read. The
// check box comes last and follows the mask as it then stands.
void TRegularExpressionEditor::ApplyStandardMask() {
    CorrectBlank();
    cxMaskEdit2->SetEditMask(QString());
    cxMaskEdit2->SetEditMask(cxTextEdit1->text());
    cxCheckBox1->setChecked(TStandardMask::GetSaveLiterals(cxTextEdit1->text()));
}

// The mask wins over the blank box: its blank character is copied into the box and then written
// back into the mask, so the two agree. BlankChanged goes the other way, from the box to the mask.
void TRegularExpressionEditor::CorrectBlank() {
    const QString mask = cxTextEdit1->text();
    const QChar blank = TStandardMask::GetBlank(mask);
    // Setting the box would otherwise run BlankChanged, which rewrites the mask and resets the
    // test box while this method is still at work on both.
    FUpdatingBlank = true;
    cxTextEdit2->setText(QString(blank));
    FUpdatingBlank = false;
    cxTextEdit1->setText(TStandardMask::RewriteBlank(mask, blank));
}

void TRegularExpressionEditor::BlankChanged() {
    if (FUpdatingBlank) return;
    const QString text = cxTextEdit2->text();
    // An empty box or a control character, such as a tab (9), becomes "_"; a space (32) is
    // accepted. The blocker stops the replacement from calling this method again, and the
    // text()[0] below then has a character to read.
    if (text.isEmpty() || text[0].unicode() < 32) {
        const QSignalBlocker blocker(cxTextEdit2);
        cxTextEdit2->setText(QStringLiteral("_"));
    }
    const QString mask = TStandardMask::RewriteBlank(cxTextEdit1->text(), cxTextEdit2->text()[0]);
    cxTextEdit1->setText(mask);
    cxMaskEdit2->SetEditMask(mask);
    cxCheckBox1->setChecked(TStandardMask::GetSaveLiterals(mask));
}

void TRegularExpressionEditor::SaveLiteralsClicked() {
    QString mask = cxTextEdit1->text();
    // With an empty blank box there is no character to read, so the mask keeps the blank it has.
    if (!cxTextEdit2->text().isEmpty()) mask = TStandardMask::RewriteBlank(mask, cxTextEdit2->text()[0]);
    mask = TStandardMask::RewriteSaveLiterals(mask, cxCheckBox1->isChecked());
    cxTextEdit1->setText(mask);
    cxMaskEdit2->SetEditMask(mask);
}

// FMask and FMaskKind change here and not while the user edits, so Cancel leaves the values the
// dialog was given.
void TRegularExpressionEditor::OKClick() {
    if (FMaskKind == TDataClassField::RegularExpressions) {
        // A refused mask keeps the dialog open: the message has been shown, and the focus returns
        // to the mask box for correction.
        if (!ApplyRegExprMask(false)) {
            cxEditMaskEdit->setFocus();
            return;
        }
        FMaskKind = TDataClassField::RegularExpressions;
        // Taken from the test box, which ApplyRegExprMask has just given the text of the mask box.
        FMask = cxMaskEdit1->EditMask();
    } else {
        // The user may have pressed OK without leaving the mask box by way of its focus handler,
        // so the blank and the test box are brought up to date again before the mask is read back.
        CorrectBlank();
        cxMaskEdit2->SetEditMask(QString());
        cxMaskEdit2->SetEditMask(cxTextEdit1->text());
        FMaskKind = TDataClassField::StandardExpressions;
        FMask = cxMaskEdit2->EditMask();
    }
    accept();
}

// Runs before the widget handles its own event. The result comes from the base class, so these
// branches add work to a focus change without swallowing it.
bool TRegularExpressionEditor::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::FocusIn && AWatched == cxMaskEdit1) {
        ApplyRegExprMask(true);
    } else if (AEvent->type() == QEvent::FocusOut && AWatched == ListBox1) {
        // Test input typed for one sample means nothing for another, so it is dropped when the
        // list loses focus on a different row than last time. Leaving on the same row keeps it.
        if (ListBox1->currentRow() != FLeftItemIndex) {
            cxMaskEdit1->clear();
            FLeftItemIndex = ListBox1->currentRow();
        }
    } else if (AEvent->type() == QEvent::FocusOut && AWatched == cxTextEdit1) {
        ApplyStandardMask();
    } else if (AEvent->type() == QEvent::FocusOut && AWatched == cxTextEdit2) {
        // BlankChanged puts "_" in place of an unusable blank while the user types, but it does
        // nothing while FUpdatingBlank is set. This catches a control character that CorrectBlank
        // copied from the mask.
        if (cxTextEdit2->text().isEmpty() || cxTextEdit2->text()[0].unicode() < 32) BlankChanged();
    }
    return TYRForm::eventFilter(AWatched, AEvent);
}

void TRegularExpressionEditor::ShowError(const QString& AMessage) {
    ShowMessage(AMessage, {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
}

void TRegularExpressionEditor::MasksClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("Mask collection files (*.dem, *.dxm ) (*.dem *.dxm)"));
    // Cancelling the file dialog gives an empty name.
    if (file.isEmpty()) return;
    try {
        // Both loaders parse the whole file before they replace a list, so an error reported below
        // leaves the samples and the boxes as they were.
        LoadMaskCollection(file);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TRegularExpressionEditor::LoadMaskCollection(const QString& AFileName) {
    // Lower-cased first, so "MASKS.DXM" loads like "masks.dxm". A file with another extension is
    // ignored without a message.
    const QString extension = QFileInfo(AFileName).suffix().toLower();
    if (extension == QLatin1String("dem"))
        LoadLineFormat(AFileName);
    else if (extension == QLatin1String("dxm"))
        LoadSectionFormat(AFileName);
}

// Stores the new list before refilling the tree, which reads it back through ShownStandardSamples.
// The mask and test boxes are emptied, since the mask in them may come from the list that was just
// replaced.
void TRegularExpressionEditor::ReplaceStandardSamples(const TRegularExpressionSamples& ASamples) {
    StandardSamples() = ASamples;
    FillStandardList();
    cxTextEdit1->clear();
    cxMaskEdit2->SetEditMask(QString());
    cxCheckBox1->setChecked(true);
}

// Description | sample text | mask, one sample a line. Blanks at the start of a part are dropped;
// a complete line's sample text is laid out through its mask with the blank box's character.
void TRegularExpressionEditor::LoadLineFormat(const QString& AFileName) {
    const QString text = ReadFileText(AFileName);
    const QChar blank = cxTextEdit2->text().isEmpty() ? QChar(u'_') : cxTextEdit2->text()[0];
    TRegularExpressionSamples samples;
    QString parts[3];
    int part = 0;
    for (const QChar c : text) {
        if (c == u'\r') continue;
        if (c == u'\n') {
            // Two bars make a complete line, even with empty text between them. A line with no bar
            // and no text is skipped as blank; one bar, or text without a bar, is an error.
            if (part == 2) {
                // The blank box's character serves the sample's layout alone: the stored mask is
                // parts[2] as read, with its own blank.
                const TStandardMask mask(TStandardMask::RewriteBlank(parts[2], blank));
                samples.append({parts[0], mask.FormatText(parts[1]), parts[2]});
            } else if (part != 0 || !parts[0].isEmpty()) {
                throw LoadMaskException(SIllegalFileFormat);
            }
            for (QString& p : parts)
                p.clear();
            part = 0;
            continue;
        }
        if (c == u'|') {
            // A third bar on a line is an error, so a mask in this format can't contain "|".
            // Regular expressions with alternatives need the ".dxm" format.
            if (part == 2) throw LoadMaskException(SIllegalFileFormat);
            ++part;
            continue;
        }
        if ((c == u' ' || c == u'\t') && parts[part].isEmpty()) continue;
        parts[part] += c;
    }
    if (!parts[0].isEmpty() || !parts[1].isEmpty() || !parts[2].isEmpty())
        samples.append({parts[0], parts[1], parts[2]});
    if (samples.isEmpty()) throw LoadMaskException(SEmptyCollection);
    ReplaceStandardSamples(samples);
}

// Sorts the sections into two local lists and touches the shared ones after the last section has
// passed, so an exception halfway changes nothing.
void TRegularExpressionEditor::LoadSectionFormat(const QString& AFileName) {
    TRegularExpressionSamples standard;
    TRegularExpressionSamples regex;
    for (const TIniSection& section : ReadIniSections(ReadFileText(AFileName))) {
        // Counts the keys whatever their names, repeats included. Fewer than three is allowed, and
        // the missing ones read as empty.
        if (section.Keys.size() > 3) throw LoadMaskException(SIllegalFileFormat);
        const TRegularExpressionSample sample{section.Value("ShortDescription"), section.Value("Description"),
                                              section.Value("Mask")};
        // Comes before the check of the name, so a section without values is skipped even under a
        // name that would otherwise be refused.
        if (sample.ShortDescription.isEmpty() && sample.Description.isEmpty() && sample.Mask.isEmpty())
            continue;
        // The name need only contain the word, with matching case: "Standard12" and "MyStandard"
        // both count, "standard" doesn't. "Standard" is tested first and wins if a name holds both
        // words.
        if (section.Name.contains(QLatin1String("Standard")))
            standard.append(sample);
        else if (section.Name.contains(QLatin1String("RegExpr")))
            regex.append(sample);
        else
            throw LoadMaskException(SIllegalFileFormat);
    }
    // One filled list is enough. The empty one is stored as well, replacing what an earlier file
    // loaded, and its built-in samples show again.
    if (standard.isEmpty() && regex.isEmpty()) throw LoadMaskException(SEmptyCollection);
    ReplaceStandardSamples(standard);
    RegExprSamples() = regex;
    FillRegExprList();
    // The old mask goes from both the mask box and the test box, as ReplaceStandardSamples does
    // for the standard panel.
    cxEditMaskEdit->clear();
    cxMaskEdit1->SetEditMask(QString());
}
