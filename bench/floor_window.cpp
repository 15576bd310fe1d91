// The floor for the rest-cost script: a bare Qt window holding a grid of as
// many rows as asked (default 1000), six columns of short texts, and nothing
// else. With --beat it also shows a picture and a clock text that change every
// 900 ms, as a monitor's heartbeat does: the floor of any window that shows a
// tick. With --check it also shows what a monitor shows of a check, one check
// per two ticks: the row is selected (scrolled into view) and an activity
// caption set; at the next tick the row gets new state and time texts, the
// selection goes and the caption returns. Nothing is checked: this is the
// floor of showing a check.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rows = args.isEmpty() ? 1000 : args[0].toInt();
    const bool check = args.contains(QStringLiteral("--check"));
    const bool beat = check || args.contains(QStringLiteral("--beat"));
    QMainWindow w;
    auto* grid = new QTableWidget(rows, 6, &w);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    for (int r = 0; r < rows; ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        grid->setItem(r, 1, new QTableWidgetItem(QStringLiteral("System %1").arg(r + 1)));
        grid->setItem(r, 2, new QTableWidgetItem(QStringLiteral("PING")));
        grid->setItem(r, 3, new QTableWidgetItem(QStringLiteral("Up")));
        grid->setItem(r, 4, new QTableWidgetItem(QStringLiteral("12/14/2026 6:00 PM")));
        grid->setItem(r, 5, new QTableWidgetItem(QStringLiteral("Up")));
    }
    auto* client = new QWidget(&w);
    auto* box = new QVBoxLayout(client);
    QLabel* picture = nullptr;
    QLabel* clock = nullptr;
    QLabel* caption = nullptr;
    if (beat) {
        picture = new QLabel(client);
        picture->setFixedSize(180, 35);
        clock = new QLabel(client);
        box->addWidget(picture);
        box->addWidget(clock);
    }
    if (check) {
        caption = new QLabel(QStringLiteral("Scan"), client);
        box->addWidget(caption);
    }
    box->addWidget(grid);
    w.setCentralWidget(client);
    QTimer timer;
    if (beat) {
        QPixmap on(180, 35), off(180, 35);
        on.fill(Qt::darkGreen);
        off.fill(Qt::black);
        QObject::connect(&timer, &QTimer::timeout, [=] {
            static bool shown = false;
            static int row = 0;
            static bool checking = false;
            shown = !shown;
            picture->setPixmap(shown ? on : off);
            clock->setText(QTime::currentTime().toString(QStringLiteral("h:mm:ss AP")));
            if (!check) return;
            checking = !checking;
            if (checking) {
                grid->selectRow(row);
                grid->scrollToItem(grid->item(row, 0));
                caption->setText(QStringLiteral("Ping"));
                return;
            }
            const QString when = QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy h:mm AP"));
            grid->item(row, 3)->setText(QStringLiteral("Up"));
            grid->item(row, 4)->setText(when);
            grid->item(row, 5)->setText(QStringLiteral("Up"));
            grid->clearSelection();
            caption->setText(QStringLiteral("Scan"));
            row = (row + 1) % rows;
        });
        timer.start(900);
    }
    w.resize(580, 470);
    w.show();
    return app.exec();
}
