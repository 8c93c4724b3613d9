// The records view's cells as its grid paints them: each text as the style would draw it (left,
// right-aligned numbers, elided, selected), texts of every length elided as the style elides
// them, a changed value painted anew, and scrolling and repainting many records that lays each
// text out once.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

namespace RecordsViewTests {
namespace {

class RecordsViewPaintTest : public ShownRecordsViewTest {
protected:

    TcxGridTableViewEx* Grid() const { return fView->GetFocusedDataView()->GridView(); }

    // The cell as the grid paints it, and as the style paints the same option without the grid's
    // delegate.
    std::pair<QImage, QImage> Paint(const QModelIndex& AIndex) const {
        TcxGridTableViewEx* grid = Grid();
        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.widget = grid;
        option.rect = QRect(QPoint(0, 0), grid->visualRect(AIndex).size());
        option.state |= QStyle::State_Active | QStyle::State_Enabled;
        if (grid->selectionModel()->isSelected(AIndex)) option.state |= QStyle::State_Selected;
        const auto paint = [&](const QAbstractItemDelegate& ADelegate) {
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            ADelegate.paint(&painter, option, AIndex);
            return image;
        };
        const QStyledItemDelegate plain;
        return {paint(*grid->itemDelegate()), paint(plain)};
    }

};

TEST_F(RecordsViewPaintTest, CellsLookAsTheStyleDrawsThem) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}, {"AGE", dtInteger}}, 3);
    set->Get(1)->SetValueByIndex(1, TVariant(QStringLiteral("A name far too long to fit into its column, elided")));
    fView->SetSource(Of(set.get()));
    TcxGridTableViewEx* grid = Grid();
    grid->header()->resizeSection(1, 90);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const struct {
        int Row, Column;
        const char* What;
    } cases[] = {{0, 1, "a text"}, {0, 2, "a number, right-aligned"}, {1, 1, "an elided text"},
                 {2, 1, "a selected row's text"}, {2, 2, "a selected row's number"}};
    for (const auto& c : cases) {
        const auto [shown, styled] = Paint(grid->model()->index(c.Row, c.Column));
        EXPECT_TRUE(UITests::SameImage(shown, styled, QStringLiteral("records-view-cell"))) << c.What;
    }
}

TEST_F(RecordsViewPaintTest, TextsOfEveryLengthAreElidedAsTheStyleElidesThem) {
    // Every length of one text, from one that surely fits through those about as wide as the
    // column to one far too long, then texts whose blanks or characters beyond ASCII its own
    // measure of a text's width does not know as the font does.
    const QString text = QStringLiteral("Wavy fjord: Tax AV iiii WWWW 1234567890 and more");
    QStringList texts;
    for (qsizetype length = 1; length <= text.size(); ++length)
        texts << text.left(length);
    texts << QStringLiteral("Name of it   ") << QStringLiteral("Name of a record       ")
          << QStringLiteral("Grüße aus Zürich") << QStringLiteral("Ωμέγα και άλφα, αρκετά μακρύ")
          << QStringLiteral("ﬁne ﬂow ǅ");
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, int32_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        set->Get(int32_t(i))->SetValueByIndex(1, TVariant(texts[i]));
    fView->SetSource(Of(set.get()));
    TcxGridTableViewEx* grid = Grid();
    grid->header()->resizeSection(1, 90);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto [shown, styled] = Paint(grid->model()->index(int(i), 1));
        EXPECT_TRUE(UITests::SameImage(shown, styled, QStringLiteral("records-view-elided-cell"))) << texts[i].toStdString();
    }
}

TEST_F(RecordsViewPaintTest, AChangedValueIsPaintedAnew) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    const QModelIndex cell = Grid()->model()->index(1, 1);
    const QImage before = Paint(cell).first;
    set->Get(1)->SetValueByIndex(1, TVariant(QStringLiteral("changed")));
    const auto [after, styled] = Paint(cell);
    EXPECT_NE(after, before);
    EXPECT_TRUE(UITests::SameImage(after, styled, QStringLiteral("records-view-changed-cell")));
    // The old text back: the first picture again.
    set->Get(1)->SetValueByIndex(1, TVariant(QStringLiteral("NAME 1")));
    EXPECT_EQ(Paint(cell).first, before);
}

TEST_F(RecordsViewPaintTest, ScrollingManyRecordsPaintsEveryPage) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}, {"AGE", dtInteger}}, 3000);
    fView->SetSource(Of(set.get()));
    TcxGridTableViewEx* grid = Grid();
    QScrollBar* bar = grid->verticalScrollBar();
    int pages = 0;
    for (; pages < 1000; ++pages) {
        grid->viewport()->repaint();
        QApplication::processEvents();
        if (bar->value() >= bar->maximum() && !grid->model()->canFetchMore(QModelIndex())) break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    EXPECT_EQ(grid->model()->rowCount(), 3000);
    EXPECT_GT(pages, 10);
    // The last row is in sight and shows its own values.
    const QModelIndex last = grid->model()->index(2999, 1);
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(last)));
    const auto [shown, styled] = Paint(last);
    EXPECT_TRUE(UITests::SameImage(shown, styled, QStringLiteral("records-view-last-cell")));
}

} // namespace
} // namespace RecordsViewTests
