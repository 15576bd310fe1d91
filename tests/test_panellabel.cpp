#include "TestSupport.h"

#include "mainwin/PanelLabel.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QTime>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Look {
    Qt::Alignment align;
    int indent;
    bool bold;
};

// The label draws its text from kept layouts and in pieces; what it shows must
// be what Qt's own label shows, pixel for pixel: first sight, second sight
// (kept whole), pieces, and text that is drawn directly.
TEST(PanelLabel, PaintsAsQtsOwnLabel) {
    const Look looks[] = {{Qt::AlignCenter, -1, true}, {Qt::AlignLeft | Qt::AlignVCenter, 3, false}};
    const QString texts[] = {QStringLiteral("11:17:09 PM"),
                             QStringLiteral("1:05:00 AM"),
                             QStringLiteral("ScanIdle"),
                             QStringLiteral("12/14/2026"),
                             QStringLiteral("Version 1.2.1"),
                             QStringLiteral("Zürich 9:00"),
                             QStringLiteral("")};
    for (const Look& look : looks) {
        QWidget host;
        host.resize(200, 60);
        auto* ours = new PanelLabel(&host);
        auto* theirs = new QLabel(&host);
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(9);
        f.setBold(look.bold);
        for (QLabel* l : {static_cast<QLabel*>(ours), theirs}) {
            l->setFont(f);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setAlignment(look.align);
            l->setIndent(look.indent);
            l->resize(77, 25);
            l->setTextFormat(Qt::PlainText);
        }
        ours->move(0, 0);
        theirs->move(100, 0);
        host.show();
        // A day's worth of clock texts fills the kept pieces more than once.
        QStringList all(std::begin(texts), std::end(texts));
        for (int s = 0; s < 86400; s += 97)
            all << QTime(0, 0).addSecs(s).toString(QStringLiteral("h:mm:ss AP"));
        for (int sight = 0; sight < 2; ++sight) {
            for (const QString& t : all) {
                ours->setText(t);
                theirs->setText(t);
                const QImage a = ours->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QImage b = theirs->grab().toImage().convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(a, b) << qPrintable(t) << " sight " << sight << " align " << int(look.align);
            }
        }
    }
}

} // namespace
