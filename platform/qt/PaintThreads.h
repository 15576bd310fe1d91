#pragma once

// Qt's raster painter hands every fill taller than a few dozen rows (a grid
// scrolled, the progress bar) to the global thread pool, split over one
// thread per core. For this program's small window, waking those threads
// costs more than the fill and starts a thread per core at the first scroll:
// one kept worker serves them instead. Call once, after the application exists.
void KeepPaintingOnOneWorker();
