// The query editor driven by keys and the mouse (QTest, offscreen): focus movement, the operator
// list, adding and removing, the must warnings, in-place editing with its keys and validation,
// scrolling, painting against images drawn from the painting rules, the row menus, the
// additional properties, the value editors and the search-query dialog.
#include "desktop/ui/tests/UIQueryEditorTestSupport.h"

#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/records/UI.QueryEditorDlg.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Settings.h"
#include "Common/tests/TestHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

using namespace QueryEditorTests;
using namespace UITests;

// The "Search" icon of the tests: a 16 × 16 square.
class TSearchIcon : public IIconSource {
public:
    TSearchIcon() : fPixmap(16, 16) { fPixmap.fill(QColor(0x30, 0x60, 0xC0)); }
    // Only "Search" has an index, 0, and Pixmap gives a null pixmap for every other index, so the
    // two methods agree on what is missing.
    int GetIndexByName(const QString& AName) override { return AName == QLatin1String("Search") ? 0 : -1; }
    QPixmap Pixmap(int AIndex) const override { return AIndex == 0 ? fPixmap : QPixmap(); }

private:
    QPixmap fPixmap;
};

// A source in which every name is missing, used to make painting fail for want of the icon.
class TNoIcons : public IIconSource {
public:
    int GetIndexByName(const QString&) override { return -1; }
    QPixmap Pixmap(int) const override { return {}; }
};

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    int Count = 0;
    // Returning false lets the event go on to the widget, so counting does not change what is
    // painted. The caller resets Count when a new measurement starts.
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// The text of the message box the call shows, answered with its first button.
QString MessageOf(const std::function<void()>& ACall) {
    QString text;
    // WithModal runs the first function and hands the dialog it opens to the second; the 0 only
    // satisfies its result type. If no message box appears the returned text stays empty.
    WithModal<int>(
        [&] {
            ACall();
            return 0;
        },
        [&](QDialog& ADialog) {
            if (auto* box = qobject_cast<TMessageDialog*>(&ADialog)) {
                // The text is read before the click, because the click ends the box.
                text = box->MessageLabel()->text();
                box->Buttons().first()->click();
            } else {
                // Another kind of dialog is rejected, so that the call returns and the test fails
                // on the empty text instead of hanging.
                ADialog.reject();
            }
        });
    return text;
}

// Runs the editor of the base fixture active and focused, with helpers that send keys to the
// editor itself and mouse clicks to its viewport.
class QueryEditorInteractionTest : public QueryEditorTest {
protected:
    void SetUp() override {
        QueryEditorTest::SetUp();
        // The pointer is parked far from the window, so no row is under the mouse until a test
        // moves it there.
        QCursor::setPos(5000, 5000);
        fEditor->SetIcons(&fIcons);
        fEditor->activateWindow();
        fEditor->setFocus();
        // The activation and focus events are delivered now, so they cannot arrive in the middle
        // of a test's own steps.
        QApplication::processEvents();
    }
    // CODE = "A", AMOUNT In (1, 2), BORN = no value.
    TRef<TCondition> Three(bool ADesigner = true) {
        // The rows are numbered from 0 under the root: ItemRow(0) is CODE, ItemRow(1) is AMOUNT
        // with its two values and ItemRow(2) is BORN.
        return Load(
            [&](TCondition& ACondition) {
                ACondition.Where(FullName("CODE"), coEqual, TVariant(QStringLiteral("A")));
                ACondition.And()->Where(FullName("AMOUNT"), coIn, TVariant(1));
                ACondition.Item(1)->AddParam(TVariant(2));
                ACondition.And()->Where(FullName("BORN"), coEqual, TVariant());
            },
            ADesigner);
    }
    // The key goes to the query editor, not to an open value editor; tests that finish an edit
    // send their keys to LineEditor() instead.
    void Key(int AKey, Qt::KeyboardModifiers AShift = Qt::NoModifier) {
        QTest::keyClick(fEditor.get(), Qt::Key(AKey), AShift);
    }
    // The layout is brought up to date after the focus moves, so that rectangles and editors read
    // next belong to the new state. AIndex picks the value within the row and matters only for the
    // value area.
    void Focus(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea, int32_t AIndex = -1) {
        fEditor->SetFocusedRow(ARow, AArea, AIndex);
        fEditor->LayoutChanged();
    }
    TQueryEditor_HitTest Area() { return fEditor->FocusedInfo().HitTest; }
    QPoint Centre(const QRect& ARect) { return ARect.center(); }
    void Click(const QRect& ARect, Qt::MouseButton AButton = Qt::LeftButton) {
        QTest::mouseClick(fEditor->viewport(), AButton, Qt::NoModifier, ARect.center());
    }
    // The result is null both when no value editor is open and when the open one is not a line
    // edit, so tests assert it before use.
    QLineEdit* LineEditor() { return qobject_cast<QLineEdit*>(fEditor->ValueEditor()); }

    TSearchIcon fIcons;
};

// ---------------------------------------------------------------------------------------------
// Keys and focus

TEST_F(QueryEditorInteractionTest, ArrowsMoveWithinAndBetweenRowsAndStopWhereTheRulesSay) {
    Three();
    TQueryEditor_ConditionItemViewInfo* in = ItemRow(1);
    // Index 1 is the second and last value of AMOUNT In (1, 2), the place from which Right leaves
    // the values.
    Focus(in, fhtValue, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(Area(), fhtAddValue) << "right on the last In value reaches the plus";
    Key(Qt::Key_Left);
    EXPECT_EQ(Area(), fhtValue);
    // CODE has a single value under Equal, so there is no further value and no plus for Right to
    // reach.
    Focus(ItemRow(0), fhtValue, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(Area(), fhtValue) << "on an equal condition it stays";
    Focus(fEditor->Root(), fhtButton);
    Key(Qt::Key_Up);
    EXPECT_EQ(fEditor->GetFocusedRow(), fEditor->Root()) << "up on the first row does nothing";
    for (bool designer : {true, false}) {
        SCOPED_TRACE(designer ? "designer" : "value form");
        Three(designer);
        // The last of all rows is BORN's. The designer starts from the row's button and the value
        // form from its value.
        Focus(fEditor->GetAllRows(fEditor->GetRowCount() - 1), designer ? fhtButton : fhtValue, 0);
        Key(Qt::Key_Down);
        // One comparison covers both modes: Down has to reach the add-condition button in the
        // designer and must not reach it in the value form.
        EXPECT_EQ(Area() == fhtAddCondition, designer) << "down on the last row";
    }
}

TEST_F(QueryEditorInteractionTest, SpaceOnTheOperatorOpensTheOperatorListAndAPickReplacesTheOperator) {
    Three(false);
    Focus(ItemRow(0), fhtConditionOperator);
    Key(Qt::Key_Space);
    ASSERT_EQ(fEditor->State(), fcsSelectingCondition);
    QComboBox* combo = fEditor->ComboBox();
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(fEditor->ValueEditor(), nullptr) << "not the value editor";
    // The entry is found by its caption, so the test does not depend on the order of the operators
    // in the list.
    const int like = combo->findText(TQueryEditor::OperatorCaption(coLike));
    ASSERT_GE(like, 0);
    // Setting the current index only highlights Like; the Space sent to the list's view is what
    // picks it.
    combo->view()->setCurrentIndex(combo->model()->index(like, 0));
    QTest::keyClick(combo->view(), Qt::Key_Space);
    EXPECT_EQ(ItemRow(0)->ConditionOperator(), coLike) << "Space in the list is Enter";
    EXPECT_EQ(fEditor->State(), fcsNormal);
    EXPECT_FALSE(combo->isVisible());
    // After the pick the focus is on the value, ready for typing what the new operator compares
    // with.
    EXPECT_EQ(Area(), fhtValue);
    EXPECT_TRUE(fEditor->IsModified());
}

TEST_F(QueryEditorInteractionTest, DeleteRemovesValuesRowsEmptyGroupsAndAfterConfirmationEverything) {
    // The root gets two rows: AMOUNT In (1, 2) and a bracket group that holds only NAME = "B".
    Load([&](TCondition& ACondition) {
        ACondition.Where(FullName("AMOUNT"), coIn, TVariant(1));
        ACondition.Item(0)->AddParam(TVariant(2));
        ACondition.And()->OpenBracket()->Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("B")));
    });
    TQueryEditor_ConditionItemViewInfo* in = ItemRow(0);
    Focus(in, fhtValue, 1);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Values(in), QStringList({QStringLiteral("1")})) << "one of two In values goes";
    Focus(in, fhtValue, 0);
    Key(Qt::Key_Delete);
    // A condition row keeps at least one value, so deleting the only one leaves an empty value in
    // its place.
    ASSERT_EQ(in->Values()->GetCount(), 1);
    EXPECT_TRUE(in->Values()->GetValue(0)->Value().IsEmpty()) << "the last one is cleared";
    TQueryEditor_CustomRowViewInfo* group = fEditor->Root()->GetRow(1);
    // The focus is on the condition inside the group, not on the group, so the group's own removal
    // is a consequence and not the request.
    Focus(group->GetRow(0), fhtButton);
    // Removing a whole row asks first, unlike removing a value. MessageOf answers with the first
    // button, which here confirms.
    EXPECT_EQ(MessageOf([&] { Key(Qt::Key_Delete); }), UIResources::Text(UIResources::TUIText::ConfirmDeleteQuestion));
    EXPECT_EQ(fEditor->Root()->GetRowCount(), 1) << "the group goes with its only condition";
    EXPECT_EQ(fEditor->GetFocusedRow(), in) << "the focus goes to the row before";
    Focus(fEditor->Root(), fhtButton);
    // The root asks as well; without MessageOf the box would stay open and block the test.
    MessageOf([&] { Key(Qt::Key_Delete); });
    EXPECT_EQ(fEditor->Root()->GetRowCount(), 0) << "the root clears all";
}

TEST_F(QueryEditorInteractionTest, RightClicksOpenTheFocusedRowsMenuButNotOnTheAddConditionButton) {
    Three();
    QMenu* menu = fEditor->ButtonMenu();
    int shown = 0;
    // aboutToShow comes before the menu is visible, so the closing is left to a zero timer that
    // fires once the menu is up.
    QObject::connect(menu, &QMenu::aboutToShow, [&] {
        ++shown;
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    Focus(ItemRow(0), fhtButton);
    Click(fEditor->ViewInfo()->AddConditionRect(), Qt::RightButton);
    EXPECT_EQ(shown, 0) << "no menu on the add-condition button";
    // One row height below the add-condition button there is no row, so this click tests the empty
    // part of the editor.
    const QRect below = fEditor->ViewInfo()->AddConditionRect().translated(0, fEditor->ViewInfo()->RowHeight());
    Click(below, Qt::RightButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(fEditor->GetFocusedRow(), ItemRow(0)) << "beside the rows the focused row stays";
    EXPECT_EQ(Area(), fhtNone);
    EXPECT_EQ(fEditor->State(), fcsNormal);
}

TEST_F(QueryEditorInteractionTest, MovingBetweenFieldAndOperatorRepaintsNothing) {
    Three();
    QApplication::processEvents();
    TPaintCounter counter;
    // The rows are painted on the viewport, so the filter has to sit there and not on the editor.
    fEditor->viewport()->installEventFilter(&counter);
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    // The pointer first settles on the field and the resulting events are used up. The count
    // starts from zero after that, so it covers only the step from field to operator.
    QTest::mouseMove(fEditor->viewport(), Centre(row->ConditionFieldRect()));
    QApplication::processEvents();
    counter.Count = 0;
    QTest::mouseMove(fEditor->viewport(), Centre(row->ConditionOperatorRect()));
    QApplication::processEvents();
    // The tracked area has changed although nothing was painted, so the zero below does not come
    // from a mouse move that was missed.
    EXPECT_EQ(fEditor->HotTrack().HitTest, fhtConditionOperator);
    EXPECT_EQ(counter.Count, 0);
    QTest::mouseMove(fEditor->viewport(), Centre(row->Values()->GetValue(0)->ValueRect()));
    QApplication::processEvents();
    EXPECT_GT(counter.Count, 0) << "a value under the mouse is highlighted";
    fEditor->viewport()->removeEventFilter(&counter);
}

TEST_F(QueryEditorInteractionTest, MustWarningsAreTwoLinesAndTheFlagStays) {
    Three();
    // BORN is the condition without a value, which is what makes a must on it worth a warning.
    TQueryEditor_ConditionItemViewInfo* born = ItemRow(2);
    // A read-only but visible condition gets one warning, and one that can be edited but is hidden
    // gets the other.
    struct TCase {
        bool ReadOnly, Visible;
        UIResources::TUIText Warning;
    } cases[] = {{true, true, UIResources::TUIText::AMustConditionFieldWithoutA},
                 {false, false, UIResources::TUIText::AMustConditionFieldWithoutA2}};
    for (const TCase& c : cases) {
        // The must is cleared in each pass because the pass before left it on, and ChangeMust has
        // to turn it on for the warning to appear.
        born->SetIsMust(false);
        born->SetReadOnly(c.ReadOnly);
        born->SetVisible(c.Visible);
        Focus(born, fhtButton);
        const QString shown = MessageOf([&] { fEditor->ChangeMust(); });
        EXPECT_EQ(shown, UIResources::Text(c.Warning));
        EXPECT_EQ(shown.split(QStringLiteral("\r\n")).size(), 2) << shown.toStdString();
        // The box only informs: the must is set although the value is still empty.
        EXPECT_TRUE(born->IsMust());
    }
}

// ---------------------------------------------------------------------------------------------
// Editing in place

TEST_F(QueryEditorInteractionTest, DateTimesAreEditedInLocalTimeAndStoredLessTheOffset) {
    // The zone belongs to the whole process, and the C library takes up a changed TZ only at
    // tzset. The guard puts the old value back even when an assertion leaves the test early.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Ljubljana");
    tzset();
    const TScopeGuard restore([zone] {
        qputenv("TZ", zone);
        tzset();
    });
    // The stored value is 10:00 UTC. Ljubljana is one hour ahead in January, so the editor shows
    // 11:00; typing 12:00 there stores 11:00 UTC.
    const TDateTime tenUtc = QDateTimeToDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 0), Qt::UTC));
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("SEEN"), coEqual, TVariant::FromDate(tenUtc)); },
         false);
    TQueryEditor_ConditionItemViewInfo* row = ItemRow(0);
    Focus(row, fhtValue, 0);
    // aveEnter with a null character opens the editor as Enter does, without a typed character to
    // start the text.
    fEditor->SelectValue(aveEnter, QChar());
    ASSERT_NE(LineEditor(), nullptr);
    auto* dates = dynamic_cast<TDateEditEx*>(LineEditor());
    ASSERT_NE(dates, nullptr);
    // The texts are built with the editor's own format, so the test does not depend on the
    // locale's way of writing dates.
    const QString format = dates->Format();
    EXPECT_EQ(LineEditor()->text(), QDateTime(QDate(2024, 1, 15), QTime(11, 0)).toString(format)) << "UTC+1 in January";
    LineEditor()->setText(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).toString(format));
    QTest::keyClick(LineEditor(), Qt::Key_Return);
    EXPECT_EQ(fEditor->ValueEditor(), nullptr);
    EXPECT_EQ(DateTimeToQDateTime(row->Values()->GetValue(0)->Value().AsDateTime(), Qt::UTC),
              QDateTime(QDate(2024, 1, 15), QTime(11, 0), Qt::UTC));
    // Both numbers stand for no date and have to appear as an empty text instead of a date from
    // the distant past.
    for (double blank : {-700000.0, 0.0}) {
        row->Values()->GetValue(0)->SetValue(TVariant::FromDate(blank));
        fEditor->SelectValue(aveEnter, QChar());
        ASSERT_NE(LineEditor(), nullptr);
        EXPECT_EQ(LineEditor()->text(), QString()) << blank << " shows the no-date value";
        fEditor->ValueEditorHide(false);
    }
}

TEST_F(QueryEditorInteractionTest, PercentGoesIntoANumberOnlyUnderTheTextOperators) {
    struct TCase {
        TConditionOperator Operator;
        bool Accepted;
    } cases[] = {{coEqual, false}, {coLike, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(TQueryEditor::OperatorCaption(c.Operator).toStdString());
        Load([&](TCondition& ACondition) { ACondition.Where(FullName("AMOUNT"), c.Operator, TVariant()); }, false);
        Focus(ItemRow(0), fhtValue, 0);
        // The character is sent to the query editor with no value editor open, so the same key
        // press has to open one and pass the character on to it.
        QTest::keyClick(fEditor.get(), '%');
        QWidget* editor = fEditor->ValueEditor();
        ASSERT_NE(editor, nullptr) << "typing on a value opens its editor";
        QString text;
        // The operator decides which widget opens. A line edit and a spin box are unrelated
        // classes, so at most one of the two casts succeeds and fills the text.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) text = spin->text();
        EXPECT_EQ(text.contains(u'%'), c.Accepted) << text.toStdString() << " " << editor->metaObject()->className();
        fEditor->ValueEditorHide(false);
    }
}

TEST_F(QueryEditorInteractionTest, InvalidValueIsAWarningOfTheEditorUnderNonTextOperatorsOnly) {
    // The same text "abc" is wrong for a number under Equal but allowed under Like. "12" is a
    // number, and an empty text counts as no value.
    struct TCase {
        TVariant Value;
        TConditionOperator Operator;
        bool Raises;
    } cases[] = {{TVariant(QStringLiteral("abc")), coEqual, true},
                 {TVariant(QStringLiteral("abc")), coLike, false},
                 {TVariant(QStringLiteral("12")), coEqual, false},
                 {TVariant(QString()), coEqual, false}};
    // The cases are not const because ValidateConditionValue takes the value by reference and may
    // change it, as the end of the test shows.
    for (TCase& c : cases) {
        SCOPED_TRACE(V2Str(c.Value).toStdString());
        try {
            fEditor->ValidateConditionValue(nullptr, c.Value, c.Operator, TEditValueType::Integer);
            // This line is reached only when nothing was raised; the catch block below is its
            // counterpart for the cases that have to raise.
            EXPECT_FALSE(c.Raises);
        } catch (const EClientError& error) {
            EXPECT_TRUE(c.Raises);
            EXPECT_EQ(error.Message(), QStringLiteral("Invalid Value"));
            EXPECT_EQ(error.Severity(), esWarning);
            EXPECT_EQ(error.ErrorCode(), QStringLiteral("-1"));
            EXPECT_EQ(error.Class_(), QStringLiteral("TQueryEditor"));
            EXPECT_EQ(error.Method(), QStringLiteral("ValidateConditionValue"));
        }
    }
    // The braces matter: with round brackets the line would declare a function that returns a
    // TVariant instead of a variable.
    TVariant empty{QString()};
    fEditor->ValidateConditionValue(nullptr, empty, coEqual, TEditValueType::Integer);
    EXPECT_TRUE(empty.IsEmpty()) << "an empty text of a number is unassigned";
}

// Every way of finishing runs on a freshly loaded condition, and its Saved flag predicts both the
// value, "new" or "old", and the modified flag.
TEST_F(QueryEditorInteractionTest, EscapeDiscardsAndEnterTabUpDownAndLeavingSave) {
    struct TCase {
        const char* Name;
        std::function<void(QWidget*)> Finish;
        bool Saved;
    } cases[] = {
        {"Escape", [](QWidget* AEditor) { QTest::keyClick(AEditor, Qt::Key_Escape); }, false},
        {"Enter", [](QWidget* AEditor) { QTest::keyClick(AEditor, Qt::Key_Return); }, true},
        {"Tab", [](QWidget* AEditor) { QTest::keyClick(AEditor, Qt::Key_Tab); }, true},
        {"Up", [](QWidget* AEditor) { QTest::keyClick(AEditor, Qt::Key_Up); }, true},
        {"Down", [](QWidget* AEditor) { QTest::keyClick(AEditor, Qt::Key_Down); }, true},
        {"leaving", [this](QWidget*) { fEditor->setFocus(); }, true},
    };
    // Tab is one of the finishing keys, so the editor has to take it itself rather than leave it
    // to Qt's focus chain.
    fEditor->SetWantTabs(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The second condition gives Down and Tab a row to move to. Loading again in each pass
        // puts the value back to "old".
        Load([&](TCondition& ACondition) {
            ACondition.Where(FullName("NAME"), coEqual, TVariant(QStringLiteral("old")));
            ACondition.And()->Where(FullName("CODE"), coEqual, TVariant(QStringLiteral("x")));
        }, false);
        Focus(ItemRow(0), fhtValue, 0);
        fEditor->SelectValue(aveEnter, QChar());
        ASSERT_NE(LineEditor(), nullptr);
        LineEditor()->setText(QStringLiteral("new"));
        c.Finish(LineEditor());
        // Closing may depend on focus changes and deferred events, so these are processed before
        // the value editor is expected to be gone.
        QApplication::processEvents();
        EXPECT_EQ(fEditor->ValueEditor(), nullptr);
        EXPECT_EQ(V2Str(ItemRow(0)->Values()->GetValue(0)->Value()), QLatin1String(c.Saved ? "new" : "old"));
        EXPECT_EQ(fEditor->IsModified(), c.Saved);
    }
}

TEST_F(QueryEditorInteractionTest, AChangedParameterValueIsReportedOnceWithItsParameters) {
    TRef<TQueryParameter> name = MakeRef<TQueryParameter>(QStringLiteral("Name"), coEqual, TVariant(QStringLiteral("a")),
                                                          fContact, Field("NAME"));
    // The bounds are inclusive, so 0 to 0 is an array of one element.
    TVariant source = TVariant::CreateArray(varVariant, 0, 0);
    // The step through IQueryParameter settles which base the IUnknown pointer is taken from.
    source.PutElement(0, TVariant(static_cast<IUnknown*>(static_cast<IQueryParameter*>(name.get()))));
    fEditor->Options().SetShowDesigner(false);
    fEditor->SetSource(source);
    std::vector<std::pair<IQueryParameters*, IQueryParameter*>> reported;
    // The handler keeps the plain pointers, so the checks can compare identity with the editor's
    // list and with the parameter made above.
    fEditor->OnValueChanged = [&](TQueryEditor*, IQueryParameters* AList, IQueryParameter* AParameter) {
        reported.emplace_back(AList, AParameter);
    };
    // The parameter starts as "a". The first "b" is a change and is reported; the second finds "b"
    // already there and must add no second report.
    for (const char* typed : {"b", "b"}) {
        // Row 0 of all rows is the root, so row 1 belongs to the only parameter.
        Focus(fEditor->GetAllRows(1), fhtValue, 0);
        fEditor->SelectValue(aveEnter, QChar());
        ASSERT_NE(LineEditor(), nullptr);
        LineEditor()->setText(QString::fromLatin1(typed));
        QTest::keyClick(LineEditor(), Qt::Key_Return);
        if (reported.size() == 1) fEditor->SetModified(false);
    }
    ASSERT_EQ(reported.size(), 1u) << "the same value again reports nothing";
    EXPECT_EQ(reported[0].first, fEditor->QueryParameters());
    EXPECT_EQ(reported[0].second, static_cast<IQueryParameter*>(name.get()));
    // The new value is in the caller's own parameter object, not only in the editor's row.
    EXPECT_EQ(V2Str(name->Value()), QStringLiteral("b"));
    EXPECT_FALSE(fEditor->IsModified()) << "nor sets the flag";
}

// ---------------------------------------------------------------------------------------------
// Layout and scrolling

TEST_F(QueryEditorInteractionTest, RowsAreThreeHalvesOfTheTallestFontOrEdit) {
    QFont big = fEditor->font();
    // A 30 pixel font makes a row taller than the default font would, so the height has to follow
    // the condition font or the edit.
    big.setPixelSize(30);
    fEditor->SetFont(fcfCondition, big);
    const int32_t tallest = std::max(QFontMetrics(big).height(), fEditor->ViewInfo()->GetEditHeight());
    // Adding 1 before the halving rounds an odd product up: a tallest part of 35 gives 106 / 2 =
    // 53, and one of 36 gives 109 / 2 = 54.
    EXPECT_EQ(fEditor->ViewInfo()->RowHeight(), (tallest * 3 + 1) / 2);
}

TEST_F(QueryEditorInteractionTest, TheTopRowStopsWhereTheLastRowsFitAndFreedSpaceScrollsUp) {
    // Only vertical scrolling is allowed, which is why the left offset set further down has to
    // stay 0.
    fEditor->Options().SetScrollBars(Qt::Vertical);
    Load([&](TCondition& ACondition) {
        for (int i = 0; i < 9; ++i)
            ACondition.And()->Where(FullName("AMOUNT"), coEqual, TVariant(i));
    });
    // The root counts as a row, so nine conditions make ten.
    ASSERT_EQ(fEditor->GetRowCount(), 10);
    const int32_t height = fEditor->ViewInfo()->RowHeight();
    // The height outside the viewport is kept and the viewport is made four and a half rows high.
    // With rows of 20 pixels that is 90, which holds four whole rows.
    fEditor->resize(fEditor->width(), fEditor->height() - fEditor->viewport()->height() + 4 * height + height / 2);
    QApplication::processEvents();
    ASSERT_EQ(fEditor->GetInnerClientBounds().height() / height, 4);
    fEditor->SetTopVisibleRow(9);
    // Row 9 is asked for, but with ten rows and room for four the top stops at 7: rows 7, 8 and 9
    // show, with one row's height left below them.
    EXPECT_EQ(fEditor->TopVisibleRow(), 7);
    fEditor->SetLeftOffset(50);
    EXPECT_EQ(fEditor->LeftOffset(), 0) << "no horizontal scrolling";
    for (int i = 0; i < 6; ++i) {
        // RemoveRow takes out the focused row, so the first remaining condition is focused anew in
        // each pass. Six removals leave the root and three conditions, which fill the four places.
        Focus(fEditor->Root()->GetRow(0), fhtButton);
        fEditor->RemoveRow();
    }
    EXPECT_EQ(fEditor->TopVisibleRow(), 0) << "the rows left fit from the top";
}

TEST_F(QueryEditorInteractionTest, AFocusedValuePastTheRightEdgeScrollsInWithTwoPixelsToSpare) {
    Three();
    // At 260 pixels the second value of the In condition does not fit, so showing it needs a
    // horizontal offset.
    fEditor->resize(260, fEditor->height());
    QApplication::processEvents();
    TQueryEditor_ConditionItemViewInfo* in = ItemRow(1);
    Focus(in, fhtValue, 1);
    fEditor->EnsureRowVisible();
    const QRect inner = fEditor->GetInnerClientBounds();
    // The rectangle is read after EnsureRowVisible, because it moves with the left offset.
    const QRect value = in->Values()->GetValue(1)->ValueRect();
    EXPECT_GT(fEditor->LeftOffset(), 0);
    // The sums give the edge just past the last pixel, where QRect::right() would be one less.
    // With an inner area that ends at 258 the value has to end at 256.
    EXPECT_EQ(value.x() + value.width(), inner.x() + inner.width() - 2);
}

TEST_F(QueryEditorInteractionTest, TheValueFormShowsTheSearchIconAndStillAnswersOnTheUnpaintedButton) {
    Three(false);
    const QRect add = fEditor->ViewInfo()->AddConditionRect();
    TQueryEditor_HitTestInfo hit;
    // The value form does not draw the add-condition button, but hit testing at its centre still
    // reports it.
    fEditor->ViewInfo()->GetHitTestInfo(Qt::NoModifier, add.center(), hit);
    EXPECT_EQ(hit.HitTest, fhtAddCondition);
    TNoIcons none;
    fEditor->SetIcons(&none);
    QImage image(fEditor->viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    try {
        // The view is painted straight into an image, not through a paint event, so the exception
        // reaches this test without passing through Qt's event handling.
        fEditor->ViewInfo()->Paint(painter);
        // This is reached only when Paint returns normally, which is the failure the test looks
        // for.
        ADD_FAILURE() << "painting without the icon raised nothing";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("\"Search\" icon is missing in the Icons data class"));
    }
}

// The value form as the painting rules draw it: the control's colour, the icon in the root's
// square, the class label, the field and operator in their fonts and colours, the value on the
// control's colour; a disabled control embossed (highlight one pixel down-right, then shadow).
QImage ExpectedValueForm(TQueryEditor& AEditor, const QPixmap& AIcon) {
    // The rectangles and texts come from the editor's own view, so comparing the two images checks
    // the drawing and not the layout.
    QImage image(AEditor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QColor base = AEditor.palette().base().color();
    p.fillRect(image.rect(), base);
    const auto text = [&](const QFont& AFont, const QColor& AColor, QPoint AAt, const QString& AText) {
        p.setFont(AFont);
        // drawText places the baseline, while the rectangles give the top of the text, so the
        // font's ascent is added to y.
        const int ascent = QFontMetrics(AFont).ascent();
        if (!AEditor.isEnabled()) {
            // The highlight copy is drawn first and the shadow pen is left set for the common
            // drawText below, so the shadow lies over the highlight.
            p.setPen(TStyleColors::ToQColor(TStyleColors::BtnHighlight));
            p.drawText(AAt.x() + 1, AAt.y() + 1 + ascent, AText);
            p.setPen(TStyleColors::ToQColor(TStyleColors::BtnShadow));
        } else {
            p.setPen(AColor);
        }
        p.drawText(AAt.x(), AAt.y() + ascent, AText);
    };
    TQueryEditor_RootViewInfo* root = AEditor.Root();
    p.drawPixmap(root->ButtonRect(), AIcon);
    // Caption, field and operator texts start one pixel in from the top left corner of their
    // rectangles.
    text(AEditor.GetFont(fcfCaption), TStyleColors::ToQColor(AEditor.FontColor(fcfCaption)),
         root->DataClassRect().topLeft() + QPoint(1, 1), root->DataClassLabel());
    auto* row = root->GetRow(0)->AsConditionItemViewInfo();
    text(AEditor.GetFont(fcfConditionField), TStyleColors::ToQColor(AEditor.FontColor(fcfConditionField)),
         row->ConditionFieldRect().topLeft() + QPoint(1, 1), row->ConditionFieldFullText());
    text(AEditor.GetFont(fcfCondition), TStyleColors::ToQColor(AEditor.FontColor(fcfCondition)),
         row->ConditionOperatorRect().topLeft() + QPoint(1, 1), row->ConditionOperatorText());
    const QRect value = row->Values()->GetValue(0)->ValueRect();
    p.fillRect(value, base);
    // From here on the drawing is clipped to the value, so a long text cannot run out of it.
    // Nothing outside the value may be drawn after this line.
    p.setClipRect(value);
    const QFont font = AEditor.GetFont(fcfValue);
    // The text starts 3 pixels in and is centred in height: a value 24 high with a font of 17
    // starts (24 - 17) / 2 = 3 pixels down.
    text(font, TStyleColors::ToQColor(AEditor.FontColor(fcfValue)),
         QPoint(value.x() + 3, value.y() + (value.height() - QFontMetrics(font).height()) / 2), QStringLiteral("A"));
    return image;
}

// Each of the four combinations builds its own client, class and editor, so nothing of one style
// is carried over to the next picture.
TEST(QueryEditorPainting, TheValueFormPaintsAsTheRulesDrawItLightDarkAndDisabled) {
    for (const bool dark : {false, true}) {
        // The style is set before the editor is made, so that the editor takes its fonts and
        // colours from it.
        UseGalleryStyle(dark);
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (enabled ? "" : " disabled"));
            QTemporaryDir home;
            TRef<TRecordingSession> server{new TRecordingSession()};
            // The client gets a recording session in place of a server, so the class and the user
            // are set by hand below instead of coming from a login.
            TYRClient client([&] { return TRef<ISession>(server.get()); }, TErrorCallback());
            // The class files go to a temporary folder. It is declared before the client, so it is
            // removed only after the client has gone.
            client.Session()->fClassRootDir = home.path() + QStringLiteral("/Classes/");
            client.Session()->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, false));
            TDataClasses* classes = client.Session()->GetDataClasses();
            auto* contact = static_cast<TDataClass*>(classes->Add());
            TDataClass* meta = client.Session()->GetChickenEggDataClass();
            // The key is filled with zeros to 32 characters: "contact" has 7, so 25 zeros follow.
            contact->SetValueQuietly(meta->fidx_ID, QStringLiteral("contact").leftJustified(32, u'0'));
            contact->SetValueQuietly(meta->fidx_Name, QStringLiteral("CONTACT"));
            contact->SetValueQuietly(meta->fidx_Label, QStringLiteral("Contacts"));
            auto definition = std::make_unique<TClassDefinition>();
            definition->FromString(QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT"
                                                  "</name><fields>%1</fields></object>")
                                       .arg(FieldXml(0, "CODE", "FixString", "<size>8</size>")));
            // The contact takes over the definition; the local pointer is empty after the move.
            contact->SetBootstrapDefinition(std::move(definition));
            TSearchIcon icons;
            TQueryEditor editor;
            editor.SetClient(&client);
            editor.SetDataClasses(classes);
            editor.SetIcons(&icons);
            // Together with clearFocus below this keeps hover and focus marks out of the picture,
            // as the expected image has none.
            editor.SetHotTrackOnUnfocused(false);
            editor.Options().SetShowDesigner(false);
            editor.resize(400, 120);
            editor.show();
            // The class is set before the condition, whose field has to be found in it.
            editor.SetDataClass(contact);
            TRef<TCondition> condition = MakeRef<TCondition>();
            condition->Where(contact->GetNormalizedFields()->ByName(QStringLiteral("CODE"))->FullName(), coEqual,
                             TVariant(QStringLiteral("A")));
            editor.SetCondition(condition.get());
            editor.setEnabled(enabled);
            editor.clearFocus();
            QApplication::processEvents();
            EXPECT_TRUE(SameImage(editor.viewport()->grab().toImage(), ExpectedValueForm(editor, icons.Pixmap(0)),
                                  QStringLiteral("value-form")));
        }
    }
    // The style and the light flag are global, so they are put back for the tests that run
    // afterwards.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

// ---------------------------------------------------------------------------------------------
// Menus

QStringList VisibleEntries(TQueryEditor& AEditor) {
    // The handler that runs before the menu opens decides which entries apply to the focused row.
    // Calling it directly gives the entries without showing a menu.
    AEditor.OnButtonMenuPopup();
    QStringList entries;
    for (QAction* action : AEditor.ButtonMenu()->actions())
        if (action->isVisible()) entries << action->text();
    return entries;
}

TEST_F(QueryEditorInteractionTest, MenusOfferWhatTheRowAndTheModeAllow) {
    Three(false);
    Focus(fEditor->Root(), fhtDataClass);
    EXPECT_EQ(VisibleEntries(*fEditor), QStringList()) << "the value form's root";
    Focus(ItemRow(0), fhtValue, 0);
    // The "-" is the text of the separator entry, so the value form offers just one command here.
    EXPECT_EQ(VisibleEntries(*fEditor), QStringList({QStringLiteral("-"), QStringLiteral("Clear Value(s)")}));
    Three();
    Focus(ItemRow(0), fhtButton);
    const QStringList first = VisibleEntries(*fEditor);
    EXPECT_FALSE(first.contains(QStringLiteral("Or"))) << "a first condition has no where-binds";
    EXPECT_FALSE(first.contains(QStringLiteral("Reference"))) << "no reference fields";
    fEditor->SetReferenceFields({QStringLiteral("N=V")});
    // The second condition is joined to the one before it, so here a choice between the binds
    // makes sense and "Or" is offered.
    Focus(ItemRow(1), fhtButton);
    const QStringList second = VisibleEntries(*fEditor);
    EXPECT_TRUE(second.contains(QStringLiteral("Or")));
    EXPECT_TRUE(second.contains(QStringLiteral("Reference"))) << "with reference fields";
    // The entries are worked out anew at each popup, so emptying the list is enough to hide
    // "Reference" again.
    fEditor->SetReferenceFields({});
    EXPECT_FALSE(VisibleEntries(*fEditor).contains(QStringLiteral("Reference")));
    TQueryEditor_CustomRowViewInfo* added = ItemRow(1);
    // The action is triggered on the menu as the last call of VisibleEntries left it, for the row
    // that still has the focus.
    for (QAction* action : fEditor->ButtonMenu()->actions())
        if (action->text() == QLatin1String("Or")) action->trigger();
    EXPECT_EQ(added->ButtonText(), QStringLiteral("Or")) << "after the next layout";
}

// ---------------------------------------------------------------------------------------------
// Additional properties and value editors

TEST_F(QueryEditorInteractionTest, AdditionalPropertiesChooseTheirEditorAndShareTheWidestLabel) {
    TSearchQuery search(static_cast<IDataClass*>(fContact));
    fEditor->SetSearchQuery(&search);
    TQueryEditor_AdditionalPropsViewInfo* props = fEditor->AdditionalPropsRoot();
    // The bounds 0 to 1 give two elements each. The arrays run in parallel: the label at an index
    // belongs to the value at the same index.
    TVariant lookups = TVariant::CreateArray(varVariant, 0, 1), labels = TVariant::CreateArray(varVariant, 0, 1);
    lookups.PutElement(0, TVariant(1));
    lookups.PutElement(1, TVariant(2));
    labels.PutElement(0, TVariant(QStringLiteral("one")));
    labels.PutElement(1, TVariant(QStringLiteral("two")));
    // The three properties are made with props as their parent and are not deleted here.
    auto* plain = new TQueryEditor_AdditionalPropViewInfo(fEditor.get(), props, QStringLiteral("A"),
                                                          QStringLiteral("Short"), varInteger, TVariant());
    auto* listed = new TQueryEditor_AdditionalPropViewInfo(fEditor.get(), props, QStringLiteral("B"),
                                                           QStringLiteral("Twelve chars"), varInteger, TVariant(1),
                                                           lookups, labels);
    auto* text = new TQueryEditor_AdditionalPropViewInfo(fEditor.get(), props, QStringLiteral("C"),
                                                         QStringLiteral("twelve chars"), varUString, TVariant());
    // An integer without a list gets a spin edit without its buttons, one with lookup values gets
    // a fixed list of them, and a text gets a plain text edit.
    EXPECT_EQ(plain->EditorProperties()->Kind, TEditorKind::SpinEdit);
    EXPECT_TRUE(plain->EditorProperties()->IntegerValues);
    EXPECT_FALSE(plain->EditorProperties()->SpinButtonsVisible);
    EXPECT_EQ(listed->EditorProperties()->Kind, TEditorKind::ImageComboBox);
    EXPECT_TRUE(listed->EditorProperties()->FixedList);
    EXPECT_EQ(listed->EditorProperties()->ImageItems.size(), 2);
    EXPECT_EQ(text->EditorProperties()->Kind, TEditorKind::TextEdit);
    const QRect row(0, 0, 800, fEditor->ViewInfo()->RowHeight());
    // Calc lays out each property in the same row rectangle, so the widths compared below depend
    // only on the labels.
    for (TQueryEditor_AdditionalPropViewInfo* prop : {plain, listed, text})
        prop->Calc(row);
    // "Twelve chars" and "twelve chars" are equally long and differ only in case, so the result
    // shows which one wins a tie.
    EXPECT_EQ(plain->MaxLengthPropName(), QStringLiteral("Twelve chars")) << "the first of the longest";
    EXPECT_EQ(plain->PropRect().width(), text->PropRect().width());
    EXPECT_EQ(plain->ValueViewInfo()->Text, fEditor->NullString()) << "an empty value shows the null text";
    // The value 1 is found in the lookups at index 0 and shown by the label there.
    EXPECT_EQ(listed->ValueViewInfo()->Text, QStringLiteral("one"));
}

TEST_F(QueryEditorInteractionTest, ConditionEditorsFollowTheOperatorTheReferenceAndTheLookup) {
    // ITEM has a field with an edit mask and a search lookup to PERSON, the two cases that
    // CONTACT's fields in this test do not cover.
    Define("ITEM", "Items",
           FieldXml(0, "MASKED", "VarString", "<size>10</size><formatEdit>[0-9]+</formatEdit>") +
               FieldXml(1, "MAKER", "FixString",
                        "<size>32</size><kind>LookUp</kind><lookUp><dataClass>PERSON</dataClass><type>search</type>"
                        "<keyField>ID</keyField></lookUp>"));
    Load([&](TCondition& ACondition) { ACondition.Where(FullName("BORN"), coEqual, TVariant()); });
    TQueryEditor_ConditionItemViewInfo* born = ItemRow(0);
    EXPECT_EQ(born->EditorProperties()->Kind, TEditorKind::DateEdit);
    // Last N Days compares with a number of days, so the editor changes from a date to an integer
    // although the field is still a date.
    born->SetConditionOperator(coLastNDays);
    EXPECT_EQ(born->EditorProperties()->Kind, TEditorKind::SpinEdit);
    EXPECT_TRUE(born->EditorProperties()->IntegerValues);

    IDataClass* item = fClasses->ClassByName(QStringLiteral("ITEM"));
    fEditor->SetDataClass(item);
    TRef<TCondition> condition = MakeRef<TCondition>();
    const auto full = [item](const char* AName) {
        return item->GetNormalizedFields()->ByName(QLatin1String(AName))->FullName();
    };
    condition->Where(full("MASKED"), coStartsWith, TVariant())->And()->Where(full("MAKER"), coEqual, TVariant());
    // The read-only flag is set on the condition before the editor loads it, so the row is built
    // with it.
    condition->Item(1)->SetReadOnly(true);
    fEditor->SetCondition(condition.get());
    fEditor->LayoutChanged();
    TQueryEditor_ConditionItemViewInfo* masked = ItemRow(0);
    // A prefix need not match the whole mask, so the mask is left out under this operator.
    EXPECT_TRUE(masked->EditorProperties()->EditMask.isEmpty()) << "no mask under Starts With";
    EXPECT_FALSE(masked->EditorProperties()->RegExprMask);
    TQueryEditor_ConditionItemViewInfo* maker = ItemRow(1);
    EXPECT_TRUE(maker->GetValueEditorIsReadOnly()) << "a search lookup is chosen, not typed";
    EXPECT_FALSE(maker->Values()->GetValue(0)->SearchButtonVisible()) << "read-only: no search button";

    fEditor->SetReferenceFields({QStringLiteral("N=V")});
    TSearchQuery search(static_cast<IDataClass*>(fContact));
    fEditor->SetSearchQuery(&search);
    fEditor->AddCondition(nullptr);
    // AddCondition leaves the focus on the row it made, which is how the test gets hold of it.
    auto* added = fEditor->GetFocusedRow()->AsConditionItemViewInfo();
    added->SetIsReference(true);
    ASSERT_EQ(added->EditorProperties()->ImageItems.size(), 1);
    // The reference field "N=V" is split at the equals sign: V is stored as the value, and the
    // list describes it as "V - N".
    EXPECT_EQ(V2Str(added->EditorProperties()->ImageItems[0].Value), QStringLiteral("V"));
    EXPECT_EQ(added->EditorProperties()->ImageItems[0].Description, QStringLiteral("V - N"));
}

// ---------------------------------------------------------------------------------------------
// The search-query dialog

class SearchQueryDialogTest : public QueryEditorTest {
protected:
    void SetUp() override {
        QueryEditorTest::SetUp();
        fDialog = std::make_unique<TSearchQueryEditorDialog>();
        fDialog->SetClient(fClient.get());
        fDialog->QueryEditor()->SetDataClasses(fClasses);
        fDialog->QueryEditor()->SetIcons(&fIcons);
        fDialog->SetDataClass(fContact);
        fCondition = MakeRef<TCondition>();
        fCondition->Where(FullName("CODE"), coEqual, TVariant(QStringLiteral("A")));
        fCondition->And()->Where(FullName("NAME"), coEqual, TVariant());
        // A must condition without a value is what keeps Execute from closing the dialog; tests
        // that need it to close take the must off.
        fCondition->Item(1)->SetMust(true);
    }
    void TearDown() override {
        // The dialog goes before the base fixture's client, to which it holds a raw pointer.
        fDialog.reset();
        QueryEditorTest::TearDown();
    }
    // Runs the dialog; the step runs once it shows; the result and whether it was still open after
    // the step.
    std::pair<int, bool> Run(const std::function<void()>& AStep) {
        bool open = false;
        // exec() blocks, so the step is queued first and runs inside the dialog's own event loop.
        QTimer::singleShot(0, fDialog.get(), [&] {
            AStep();
            QApplication::processEvents();
            // Whether the dialog is still open is noted before it is rejected to end exec(). A
            // result of Rejected with open true therefore means that the step did not close it.
            open = fDialog->isVisible();
            if (open) fDialog->reject();
        });
        const int result = fDialog->exec();
        return {result, open};
    }

    TSearchIcon fIcons;
    std::unique_ptr<TSearchQueryEditorDialog> fDialog;
    TRef<TCondition> fCondition;
};

TEST_F(SearchQueryDialogTest, HasItsDesignedGeometryAndTexts) {
    EXPECT_EQ(fDialog->windowTitle(), QStringLiteral("New query..."));
    // The size is fixed in pixels, so this has to be checked before any test step moves or resizes
    // the dialog.
    EXPECT_EQ(fDialog->size(), QSize(545, 477));
    EXPECT_EQ(fDialog->ExecuteButton()->text(), QStringLiteral("&Execute"));
    EXPECT_TRUE(fDialog->ExecuteButton()->isDefault());
    EXPECT_EQ(fDialog->CancelButton()->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(fDialog->ExecuteButton()->size(), QSize(76, 24));
    EXPECT_EQ(fDialog->BottomPanel()->height(), 30);
    EXPECT_EQ(fDialog->font().pixelSize(), 13);
    EXPECT_TRUE(fDialog->Options().ShowDesigner());
}

TEST_F(SearchQueryDialogTest, AMustConditionWithoutValueKeepsItOpenAndCancelWritesNothing) {
    fDialog->SetCondition(fCondition.get());
    const auto [result, open] = Run([&] { fDialog->ExecuteButton()->click(); });
    EXPECT_TRUE(open);
    // The rejection comes from Run's own clean-up, as Execute left the dialog open.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(fDialog->QueryEditor()->FocusedInfo().HitTest, fhtValue);
    // The row at index 1 is NAME, the must condition whose value is missing, and the focus is
    // placed on that value.
    EXPECT_EQ(fDialog->QueryEditor()->GetFocusedRow(), fDialog->QueryEditor()->Root()->GetRow(1));
    // The value is changed in the dialog's row only; the caller's condition still has "A" and must
    // keep it after Cancel.
    fDialog->QueryEditor()->Root()->GetRow(0)->AsConditionItemViewInfo()->Values()->GetValue(0)->SetValue(
        TVariant(QStringLiteral("changed")));
    fDialog->QueryEditor()->SetModified(true);
    Run([&] { fDialog->CancelButton()->click(); });
    EXPECT_EQ(ParamText(fCondition->Item(0)), QStringLiteral("A")) << "Cancel writes nothing";
}

TEST_F(SearchQueryDialogTest, EnterAndEscapeExecuteAndCancelOnlyOutsideTheDesigner) {
    // Without the must the empty NAME no longer stops Execute, so the keys alone decide the
    // result.
    fCondition->Item(1)->SetMust(false);
    struct TCase {
        bool Designer;
        int Key;
        int Result;
        bool Open;
    } cases[] = {{false, Qt::Key_Return, QDialog::Accepted, false},
                 {false, Qt::Key_Escape, QDialog::Rejected, false},
                 {true, Qt::Key_Return, QDialog::Rejected, true},
                 {true, Qt::Key_Escape, QDialog::Rejected, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Designer << " " << c.Key);
        fDialog->Options().SetShowDesigner(c.Designer);
        fDialog->SetCondition(fCondition.get());
        const auto [result, open] = Run([&] {
            TQueryEditor* editor = fDialog->QueryEditor();
            // The focus is on the root's class label, so neither key is used up by a value or an
            // open value editor.
            editor->SetFocusedRow(editor->Root(), fhtDataClass);
            QTest::keyClick(editor, Qt::Key(c.Key));
        });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(open, c.Open);
    }
}

TEST_F(SearchQueryDialogTest, ReopensWhereItWasClosed) {
    // The step does not close the dialog, so Run rejects it, and the geometry at that moment is
    // the one to come back.
    Run([&] {
        // The position is taken relative to the screen's corner, so the test also holds on a
        // screen that does not start at 0, 0.
        fDialog->setGeometry(QRect(fDialog->screen()->geometry().topLeft() + QPoint(120, 90), QSize(600, 500)));
        QApplication::processEvents();
    });
    TSearchQueryEditorDialog again;
    again.setModal(true);
    QTimer::singleShot(0, &again, [&] { again.reject(); });
    QRect shown;
    // The geometry is read when the second dialog finishes, so it is the one it had while it was
    // shown.
    QObject::connect(&again, &QDialog::finished, [&] { shown = again.geometry(); });
    again.exec();
    EXPECT_EQ(shown.size(), QSize(600, 500));
    EXPECT_EQ(shown.topLeft() - again.screen()->geometry().topLeft(), QPoint(120, 90));
}

// ---------------------------------------------------------------------------------------------
// Gallery

TEST(Gallery, QueryEditor) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        QTemporaryDir home;
        TRef<TRecordingSession> server{new TRecordingSession()};
        TYRClient client([&] { return TRef<ISession>(server.get()); }, TErrorCallback());
        client.Session()->fClassRootDir = home.path() + QStringLiteral("/Classes/");
        client.Session()->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, false));
        auto* contact = static_cast<TDataClass*>(client.Session()->GetDataClasses()->Add());
        TDataClass* meta = client.Session()->GetChickenEggDataClass();
        contact->SetValueQuietly(meta->fidx_ID, QStringLiteral("contact").leftJustified(32, u'0'));
        contact->SetValueQuietly(meta->fidx_Name, QStringLiteral("CONTACT"));
        contact->SetValueQuietly(meta->fidx_Label, QStringLiteral("Contacts"));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(
            QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><fields>%1"
                           "</fields></object>")
                .arg(FieldXml(0, "NAME", "VarString", "<size>40</size>") + FieldXml(1, "AMOUNT", "Int") +
                     FieldXml(2, "BORN", "Date")));
        contact->SetBootstrapDefinition(std::move(definition));
        const auto full = [contact](const char* AName) {
            return contact->GetNormalizedFields()->ByName(QLatin1String(AName))->FullName();
        };
        TSearchIcon icons;
        TQueryEditor editor;
        editor.SetClient(&client);
        editor.SetDataClasses(client.Session()->GetDataClasses());
        editor.SetIcons(&icons);
        editor.SetHotTrackOnUnfocused(false);
        editor.resize(560, 200);
        editor.show();
        editor.SetDataClass(contact);
        TRef<TCondition> condition = MakeRef<TCondition>();
        condition->Where(full("NAME"), coContaining, TVariant(QStringLiteral("Ann")));
        // The picture shows NAME containing "Ann" And a group: AMOUNT in (10, 20) Or BORN between
        // 1 and 31 March 2024. Item(1) is the group, and its conditions are reached through
        // SubCondition().
        condition->And()->OpenBracket()->Where(full("AMOUNT"), coIn, TVariant(10));
        // Where takes only one value, so the second value of In, and below that of Between, is
        // added to the finished condition.
        condition->Item(1)->SubCondition()->Item(0)->AddParam(TVariant(20));
        condition->Item(1)->SubCondition()->Or()->Where(full("BORN"), coBetween,
                                                        TVariant::FromDate(EncodeDateTime(2024, 3, 1)));
        condition->Item(1)->SubCondition()->Item(1)->AddParam(TVariant::FromDate(EncodeDateTime(2024, 3, 31)));
        editor.SetCondition(condition.get());
        // The pending layout and paint events are processed first, so the saved picture shows the
        // loaded condition.
        QApplication::processEvents();
        SaveGallery(QStringLiteral("query-editor"), dark, editor);
    }
    // The last pass leaves the dark style on, so the light default is restored for later tests.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
