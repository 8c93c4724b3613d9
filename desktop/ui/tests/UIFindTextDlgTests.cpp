// The find dialog over a finder that records what it is asked: the history, the options passed at
// each search, F3 with the finder's own text, and the shared instance after it is hidden.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.FindTextDlg.h"

#include "Common/Common.Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace UITests;

// Finds every text that occurs in fText; remembers the last text asked and the options it saw.
class TRecordingFinder : public TInterfacedObject, public ITextFinder {
public:
    // Decides which searches succeed: "alpha" and "beta" are found as typed, "gamma" matches
    // "Gamma" while case is ignored, and "delta" is not found.
    QString fText = QStringLiteral("alpha beta Gamma");
    // One entry per search in call order, the direction before the text, as in "next:alpha". An
    // empty list proves that the dialog never reached the finder.
    QStringList fCalls;
    QString fLast;
    bool fMatchCase = false;
    bool fWholeWord = false;
    // Copied from fMatchCase inside Search, so a test can tell an option set before the search
    // from one that arrived after it.
    bool fCaseAtLastSearch = false;

    bool MatchCase() override { return fMatchCase; }
    void SetMatchCase(bool AValue) override { fMatchCase = AValue; }
    bool WholeWord() override { return fWholeWord; }
    void SetWholeWord(bool AValue) override { fWholeWord = AValue; }
    // Gives the last text asked for, even if that search failed, and an empty string before the
    // first search. F3 repeats with this text.
    QString FindText() override { return fLast; }
    bool FindNext(const QString& AText) override { return Search(QStringLiteral("next:") + AText, AText); }
    bool FindPrev(const QString& AText) override { return Search(QStringLiteral("prev:") + AText, AText); }
    void FindClose() override {}

private:
    // Both directions end here. The call is recorded before the match is tried, so failed searches
    // are logged too. Whole word is stored by its setter but plays no part in the match.
    bool Search(const QString& ACall, const QString& AText) {
        fCalls << ACall;
        fLast = AText;
        fCaseAtLastSearch = fMatchCase;
        return fText.contains(AText, fMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
};

class FindTextDialog : public ::testing::Test {
protected:
    void SetUp() override {
        fFinder = MakeRef<TRecordingFinder>();
        ShowFindTextDialog(&fOwner, fFinder.get());
        // The leading :: is needed because inside the fixture the plain name means the fixture
        // class, not the function that returns the shared dialog.
        fDialog = ::FindTextDialog();
        ASSERT_NE(fDialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fDialog));
    }
    // Goes through the box and the Next button as a user would, so the dialog's own handling runs
    // before the finder is called.
    void Search(const QString& AText) {
        fDialog->edTextToFind->setEditText(AText);
        QTest::mouseClick(fDialog->btnNext, Qt::LeftButton);
    }

    // Declared first and so destroyed last: the fixture drops its finder reference, then the owner
    // takes the shared dialog with it. The next test therefore starts with a new dialog and an
    // empty history.
    QWidget fOwner;
    TRef<TRecordingFinder> fFinder;
    // Not owned here; the dialog lives as long as fOwner.
    TFindTextDialog* fDialog = nullptr;
};

TEST_F(FindTextDialog, NextWithAnEmptyBoxOnlyFocusesIt) {
    // Puts the focus away from the box first, so that the check at the end shows the dialog moved
    // it there.
    fDialog->btnNext->setFocus();
    QTest::mouseClick(fDialog->btnNext, Qt::LeftButton);
    QTest::mouseClick(fDialog->btnPrev, Qt::LeftButton);
    EXPECT_TRUE(fFinder->fCalls.isEmpty());
    EXPECT_TRUE(fDialog->edTextToFind->hasFocus());
}

TEST_F(FindTextDialog, AFoundTextMovesToTheTopOnceAndAFailedOneChangesNothing) {
    Search(QStringLiteral("alpha"));
    Search(QStringLiteral("beta"));
    // The history goes from alpha to beta, alpha and then to alpha, beta: the repeated text is
    // moved up, not added a second time.
    Search(QStringLiteral("alpha"));
    EXPECT_EQ(fDialog->History(), QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));
    // Not in fText, so FindNext returns false. The history stays as it was, though the call still
    // appears in fCalls below.
    Search(QStringLiteral("delta"));
    EXPECT_EQ(fDialog->History(), QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));
    // Prev searches backwards and keeps the history the same way.
    fDialog->edTextToFind->setEditText(QStringLiteral("beta"));
    QTest::mouseClick(fDialog->btnPrev, Qt::LeftButton);
    EXPECT_EQ(fDialog->History(), QStringList({QStringLiteral("beta"), QStringLiteral("alpha")}));
    EXPECT_EQ(fFinder->fCalls, QStringList({QStringLiteral("next:alpha"), QStringLiteral("next:beta"),
                                            QStringLiteral("next:alpha"), QStringLiteral("next:delta"),
                                            QStringLiteral("prev:beta")}));
}

TEST_F(FindTextDialog, EnterSearchesAndTheOptionsReachTheFinderAtTheNextSearch) {
    fDialog->edTextToFind->setFocus();
    fDialog->edTextToFind->setEditText(QStringLiteral("gamma"));
    QTest::keyClick(fDialog->edTextToFind->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(fFinder->fCalls, QStringList(QStringLiteral("next:gamma")));
    EXPECT_FALSE(fFinder->fCaseAtLastSearch);
    EXPECT_EQ(fDialog->History(), QStringList(QStringLiteral("gamma")));

    fDialog->chkMatchCase->setChecked(true);
    fDialog->chkMatchWholeWord->setChecked(true);
    EXPECT_FALSE(fFinder->fMatchCase) << "not before the next search";
    // With the case now respected, "gamma" no longer matches "Gamma", so this search returns
    // false.
    QTest::keyClick(fDialog->edTextToFind->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(fFinder->fCaseAtLastSearch);
    EXPECT_TRUE(fFinder->fWholeWord);
    EXPECT_EQ(fDialog->History(), QStringList(QStringLiteral("gamma"))) << "not found with the case";
    EXPECT_TRUE(fDialog->isVisible());
}

TEST_F(FindTextDialog, F3RepeatsWithTheFindersOwnTextOncePerPress) {
    QTest::keyClick(fDialog, Qt::Key_F3);
    EXPECT_TRUE(fFinder->fCalls.isEmpty()) << "the finder has searched nothing yet";
    Search(QStringLiteral("beta"));
    fDialog->edTextToFind->setFocus();
    // Makes the box differ from the finder's last text. Had F3 read the box, the calls below would
    // hold "edited since" instead of "beta".
    fDialog->edTextToFind->setEditText(QStringLiteral("edited since"));
    // Sent to the inner line edit, where a key could be handled both there and by the dialog; a
    // single entry per press rules that out.
    QTest::keyClick(fDialog->edTextToFind->lineEdit(), Qt::Key_F3);
    QTest::keyClick(fDialog->edTextToFind->lineEdit(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(fFinder->fCalls, QStringList({QStringLiteral("next:beta"), QStringLiteral("next:beta"),
                                            QStringLiteral("prev:beta")}));
    EXPECT_EQ(fDialog->History(), QStringList(QStringLiteral("beta")));
    QTest::keyClick(fDialog, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(fDialog->edTextToFind->hasFocus());
}

TEST_F(FindTextDialog, HiddenOrClosedTheButtonsDoNothingUntilShownWithAFinder) {
    HideFindTextDialog();
    EXPECT_FALSE(fDialog->isVisible());
    EXPECT_EQ(fDialog->TextFinder(), nullptr);
    // The one reference left is the fixture's fFinder.
    EXPECT_EQ(fFinder->RefCount(), 1) << "the dialog released the finder";
    Search(QStringLiteral("alpha"));
    QTest::keyClick(fDialog, Qt::Key_F3);
    EXPECT_TRUE(fFinder->fCalls.isEmpty());

    // Shown again with another finder; Escape hides and keeps it, the close button releases it.
    const TRef<TRecordingFinder> second = MakeRef<TRecordingFinder>();
    ShowFindTextDialog(&fOwner, second.get());
    EXPECT_EQ(::FindTextDialog(), fDialog) << "the shared instance serves again";
    Search(QStringLiteral("alpha"));
    EXPECT_EQ(second->fCalls, QStringList(QStringLiteral("next:alpha")));
    QTest::keyClick(fDialog, Qt::Key_Escape);
    EXPECT_FALSE(fDialog->isVisible());
    EXPECT_EQ(fDialog->TextFinder(), second.get());
    // Shown once more because Escape has hidden the dialog, so that close() acts on a visible
    // window.
    ShowFindTextDialog(&fOwner, second.get());
    fDialog->close();
    EXPECT_EQ(fDialog->TextFinder(), nullptr);
}

// Uses no fixture, since the owner has to be destroyed in the middle of the test.
TEST(FindTextDialogOwner, DestroyingTheOwnerFreesTheSharedInstanceAndItsFinder) {
    const TRef<TRecordingFinder> finder = MakeRef<TRecordingFinder>();
    {
        QWidget owner;
        ShowFindTextDialog(&owner, finder.get());
        ASSERT_NE(::FindTextDialog(), nullptr);
    }
    // The accessor must return null here, not a pointer to the dialog that was destroyed with its
    // owner.
    EXPECT_EQ(::FindTextDialog(), nullptr);
    EXPECT_EQ(finder->RefCount(), 1);
    QWidget next;
    ShowFindTextDialog(&next, finder.get());
    EXPECT_NE(::FindTextDialog(), nullptr) << "a new instance";
}

} // namespace
