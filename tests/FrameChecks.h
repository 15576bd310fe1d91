#pragma once

#include "editors/FrameBox.h"

#include <QWidget>
#include <gtest/gtest.h>

// Every frame of a dialog: its caption stands on its top line, and each
// control inside lies below the caption and clear of the frame's lines.
inline void ExpectControlsInsideFrames(const QWidget& dialog, int wantFrames) {
    const QList<QGroupBox*> frames = dialog.findChildren<QGroupBox*>();
    EXPECT_EQ(frames.size(), wantFrames);
    for (const QGroupBox* g : frames) {
        SCOPED_TRACE(g->title().toStdString());
        const auto* f = qobject_cast<const FrameBox*>(g);
        ASSERT_NE(f, nullptr);
        const QRect caption = f->captionRect();
        EXPECT_LE(caption.top(), f->lineTop());
        EXPECT_GE(caption.bottom(), f->lineTop());
        EXPECT_EQ(f->contentsRect().top(), caption.bottom() + 1);
        // The lines are two pixels wide on each side.
        EXPECT_EQ(f->contentsRect(),
                  QRect(2, caption.bottom() + 1, f->width() - 4, f->height() - caption.bottom() - 3));
        for (const QWidget* w : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(f->contentsRect().contains(w->geometry()))
                << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
}
