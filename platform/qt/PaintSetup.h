#pragma once

// How the window's repaints reach the display; the window repaints a few
// small places every tick, and these choices keep that cheap.

// Repaints go to the X server over the connection, not through shared
// memory: after a shared-memory image Qt waits for the server's answer
// before it paints again, a round trip on every tick, while a tick's
// repaints are a few kilobytes. A whole-window repaint (shown, resized)
// sends the window's pixels once. An operator's own QT_XCB_NO_MITSHM
// setting is kept. Call before the application is made.
void SendRepaintsOverTheConnection();

// Qt's raster painter hands every fill taller than a few dozen rows (a grid
// scrolled, the progress bar) to the global thread pool, split over one
// thread per core. For this program's small window, waking those threads
// costs more than the fill and starts a thread per core at the first scroll:
// one kept worker serves them instead. Call once, after the application exists.
void KeepPaintingOnOneWorker();
