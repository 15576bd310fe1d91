// The floor for the rest-cost script: a bare Qt window holding a grid of as
// many rows as asked (default 1000), six columns of short texts, and nothing
// else. With --beat it also shows a picture and a clock text that change every
// 900 ms, as a monitor's heartbeat does: the floor of any window that shows a tick.
#include <QApplication>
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
    const bool beat = args.contains(QStringLiteral("--beat"));
    QMainWindow w;
    auto* grid = new QTableWidget(rows, 6, &w);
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
    if (beat) {
        picture = new QLabel(client);
        picture->setFixedSize(180, 35);
        clock = new QLabel(client);
        box->addWidget(picture);
        box->addWidget(clock);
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
            shown = !shown;
            picture->setPixmap(shown ? on : off);
            clock->setText(QTime::currentTime().toString(QStringLiteral("h:mm:ss AP")));
        });
        timer.start(900);
    }
    w.resize(580, 470);
    w.show();
    return app.exec();
}
