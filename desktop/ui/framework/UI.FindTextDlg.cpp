// The find dialog: a small window, always on top and not modal, in which the user types a text and
// steps to its next or previous occurrence in the view whose text finder it was given.
#include "desktop/ui/framework/UI.FindTextDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace {

// The QPointer turns null by itself when the dialog is destroyed, for instance along with its
// owner, so callers see either a live dialog or null and the next show can build a new one.
QPointer<TFindTextDialog>& SharedInstance() {
    static QPointer<TFindTextDialog> instance;
    return instance;
}

} // namespace

TFindTextDialog::TFindTextDialog(QWidget* AOwner) : TYRForm(AOwner) {
    setWindowTitle(QStringLiteral("Find..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    setFixedSize(372, 81);

    Label1 = new QLabel(QStringLiteral("Find:"), this);
    Label1->setGeometry(8, 11, 30, 16);
    edTextToFind = new QComboBox(this);
    edTextToFind->setEditable(true);
    // Stops the combo from adding text on Enter by itself; Find alone fills the list, and only
    // with texts that were found.
    edTextToFind->setInsertPolicy(QComboBox::NoInsert);
    edTextToFind->setGeometry(44, 8, 320, 23);
    Label1->setBuddy(edTextToFind);
    btnNext = new QPushButton(QStringLiteral("&Next >>"), this);
    btnNext->setDefault(true);
    btnNext->setGeometry(289, 46, 75, 25);
    btnPrev = new QPushButton(QStringLiteral("<< &Prev"), this);
    // Keeps Enter on Next even while this button has the focus.
    btnPrev->setAutoDefault(false);
    btnPrev->setGeometry(208, 46, 75, 25);
    chkMatchCase = new QCheckBox(QStringLiteral("Case Sensitive"), this);
    chkMatchCase->setGeometry(8, 38, 120, 17);
    chkMatchWholeWord = new QCheckBox(QStringLiteral("Whole Word"), this);
    chkMatchWholeWord->setGeometry(8, 57, 120, 17);

    connect(btnNext, &QPushButton::clicked, this, &TFindTextDialog::btnNextClick);
    connect(btnPrev, &QPushButton::clicked, this, &TFindTextDialog::btnPrevClick);
    // The window's own keys, also while the text box has the focus.
    const auto shortcut = [this](const QKeySequence& AKey, auto AAction) {
        auto* key = new QShortcut(AKey, this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, AAction);
    };
    // F3 and Shift+F3 repeat the finder's last text, which may differ from what is typed in the
    // box.
    shortcut(QKeySequence(Qt::Key_F3), [this] { Repeat(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Repeat(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { edTextToFind->setFocus(); });
}

TFindTextDialog::~TFindTextDialog() {
    fTextFinder = nullptr;
}

// Copies both check boxes into the finder on each call, so a changed option takes effect at the
// next search without a handler of its own. Null when no finder is set.
ITextFinder* TFindTextDialog::TextFinder() {
    if (fTextFinder) {
        fTextFinder->SetMatchCase(chkMatchCase->isChecked());
        fTextFinder->SetWholeWord(chkMatchWholeWord->isChecked());
    }
    return fTextFinder.get();
}

// Newest first, because Find puts each found text at the top.
QStringList TFindTextDialog::History() const {
    QStringList items;
    for (int i = 0; i < edTextToFind->count(); ++i)
        items << edTextToFind->itemText(i);
    return items;
}

void TFindTextDialog::Find(bool ANext) {
    if (!fTextFinder) return;
    const QString text = edTextToFind->currentText();
    if (text.isEmpty()) {
        edTextToFind->setFocus();
        return;
    }
    ITextFinder* finder = TextFinder();
    // A text that is not found leaves the history as it was.
    if (!(ANext ? finder->FindNext(text) : finder->FindPrev(text))) return;
    // Moves a repeated text to the top instead of listing it twice: with a, b, c in the list,
    // finding b gives b, a, c. Case counts, so "Foo" and "foo" are separate entries.
    const int existing = edTextToFind->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Removing the current item can change the edit text, which is why the text was copied
    // beforehand and index 0 is selected afterwards.
    if (existing >= 0) edTextToFind->removeItem(existing);
    edTextToFind->insertItem(0, text);
    edTextToFind->setCurrentIndex(0);
}

// Searches again with the finder's own text but the current check boxes; the history stays
// untouched.
void TFindTextDialog::Repeat(bool ANext) {
    if (!fTextFinder) return;
    ITextFinder* finder = TextFinder();
    const QString text = finder->FindText();
    if (text.isEmpty()) return;
    if (ANext)
        finder->FindNext(text);
    else
        finder->FindPrev(text);
}

void TFindTextDialog::showEvent(QShowEvent* AEvent) {
    TYRForm::showEvent(AEvent);
    edTextToFind->lineEdit()->selectAll();
}

void TFindTextDialog::closeEvent(QCloseEvent* AEvent) {
    // Until ShowFindTextDialog sets a finder again, Find and Repeat return at once.
    fTextFinder = nullptr;
    TYRForm::closeEvent(AEvent);
}

TFindTextDialog* FindTextDialog() {
    return SharedInstance().data();
}

// AOwner counts only when the dialog is created; later calls reuse it and just switch the finder.
void ShowFindTextDialog(QWidget* AOwner, ITextFinder* ATextFinder) {
    QPointer<TFindTextDialog>& instance = SharedInstance();
    if (!instance) {
        instance = new TFindTextDialog(AOwner);
        // A shared instance without an owner lives until the program ends.
        if (!AOwner)
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance.data(),
                             &QObject::deleteLater);
    }
    instance->SetTextFinder(ATextFinder);
    instance->show();
    instance->raise();
}

void HideFindTextDialog() {
    TFindTextDialog* instance = SharedInstance().data();
    if (!instance) return;
    // Hiding sends no close event, so the finder has to be dropped here as well.
    instance->hide();
    instance->SetTextFinder(nullptr);
}
