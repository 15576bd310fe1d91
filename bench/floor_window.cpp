// The floor for the rest-cost script: a bare Qt window holding a grid of as
// many rows as asked (default 1000), six columns of short texts, and nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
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
    w.setCentralWidget(grid);
    w.resize(580, 470);
    w.show();
    return app.exec();
}
