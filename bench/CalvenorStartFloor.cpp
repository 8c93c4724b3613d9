// The start bench's floor: a plain Qt Widgets program whose one window holds a table of 1,000 rows.
// When the window shows it writes one byte to descriptor 3 (when open), then goes on running until
// it is ended.
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableWidget>

#include <unistd.h>

namespace {

class TFloorWindow : public QMainWindow {
protected:
    void showEvent(QShowEvent* AEvent) override {
        QMainWindow::showEvent(AEvent);
        const char shown = '1';
        [[maybe_unused]] const ssize_t written = ::write(3, &shown, 1);
        ::close(3);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    const QApplication application(argc, argv);
    TFloorWindow window;
    auto* table = new QTableWidget(1000, 5, &window);
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Row %1, column %2").arg(r).arg(c)));
    table->horizontalHeader()->setStretchLastSection(true);
    window.setCentralWidget(table);
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
