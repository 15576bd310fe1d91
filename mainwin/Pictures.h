#pragma once

#include <QPixmap>
#include <QSize>

// The program's pictures, drawn by the program itself.
namespace Pictures {

// The splash window's background; its lower band is kept dark and plain for
// the two labels.
QPixmap Splash(const QSize& size);
// The heartbeat of the main window: lit (Beat) and dark (Image2, beneath it).
QPixmap Heartbeat(const QSize& size, bool lit);
// The small picture at the left end of the button bar.
QPixmap Emblem(const QSize& size);
// The About box's tall picture, scrolled upward inside its frame.
QPixmap AboutStrip(int width);

} // namespace Pictures
