/*
 * Sets the environment and Qt's global thread pool so that the window's small repaints on every
 * tick stay cheap.
 */
#include "platform/qt/PaintSetup.h"

#include <QThreadPool>
#include <QtGlobal>

void SendRepaintsOverTheConnection() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

void KeepPaintingOnOneWorker() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1); // never ended and started again between checks
}
