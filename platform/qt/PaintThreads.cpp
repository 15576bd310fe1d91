#include "platform/qt/PaintThreads.h"

#include <QThreadPool>

void KeepPaintingOnOneWorker() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1); // never ended and started again between checks
}
