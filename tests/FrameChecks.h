#pragma once

#include <QGroupBox>
#include <QWidget>
#include <gtest/gtest.h>

// Every frame of a dialog: each control inside lies below the caption and
// within the frame's lines.
inline void ExpectControlsInsideFrames(const QWidget& dialog, int wantFrames) {
    const QList<QGroupBox*> frames = dialog.findChildren<QGroupBox*>();
    EXPECT_EQ(frames.size(), wantFrames);
    for (const QGroupBox* f : frames) {
        SCOPED_TRACE(f->title().toStdString());
        for (const QWidget* w : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(f->contentsRect().contains(w->geometry()))
                << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
}
