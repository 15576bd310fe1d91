#pragma once

#include <QString>

// Whether the window system that Qt is about to use can be reached, asked
// before QApplication exists: Qt aborts when it reaches none. Empty when Qt
// may go ahead (a display answers, or a platform is chosen that this cannot
// judge, such as offscreen or Wayland); otherwise what stands in the way, in
// a few lines for the operator.
QString DisplayProblem();
