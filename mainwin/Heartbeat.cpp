/*
 * Paints one of two pictures, lit or dark, and fills whatever the picture leaves uncovered, so
 * this opaque widget never shows stale pixels.
 */
#include "mainwin/Heartbeat.h"

#include <QPaintEvent>
#include <QPainter>

Heartbeat::Heartbeat(const QPixmap& lit, const QPixmap& dark, QWidget* parent)
    : QWidget(parent), m_litPicture(lit), m_darkPicture(dark) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Heartbeat::setLit(bool lit) {
    if (lit == m_lit) return;
    m_lit = lit;
    update();
}

void Heartbeat::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Opaque: whatever the pictures leave uncovered is the window's own colour.
    const QPixmap& pm = m_lit ? m_litPicture : m_darkPicture;
    const QRect picture(QPoint(0, 0), pm.deviceIndependentSize().toSize());
    // A 40 by 20 widget with a 32 by 16 picture fills only the L-shaped strip to the right of and
    // below the picture.
    const QRegion rest = QRegion(e->rect()) - picture;
    for (const QRect& r : rest)
        p.fillRect(r, palette().window());
    p.drawPixmap(0, 0, pm);
}
