/*
 * Breaks off the n-th read-ahead query once: a statement trace counts SQL containing "WHERE rowid
 * > ?1" and arms on the n-th, and a progress handler run every VM instruction then interrupts that
 * statement at its next step.
 */
#include "ExtFilesSupport.h"

#include "store/Database.h"

#include <cstring>
#include <sqlite3.h>

FailNthWalkRead::FailNthWalkRead(Database& db, int n) : m_db(db), m_n(n) {
    sqlite3_trace_v2(m_db.handle(), SQLITE_TRACE_STMT, &FailNthWalkRead::onTrace, this);
    sqlite3_progress_handler(m_db.handle(), 1, &FailNthWalkRead::onProgress, this);
}

FailNthWalkRead::~FailNthWalkRead() {
    sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr);
    sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
}

int FailNthWalkRead::onTrace(unsigned type, void* self, void*, void* sql) {
    auto* me = static_cast<FailNthWalkRead*>(self);
    // m_fired keeps later matches from arming it again.
    if (type == SQLITE_TRACE_STMT && std::strstr(static_cast<const char*>(sql), "WHERE rowid > ?1") &&
        ++me->m_seen == me->m_n && !me->m_fired)
        me->m_armed = true;
    return 0;
}

int FailNthWalkRead::onProgress(void* self) {
    auto* me = static_cast<FailNthWalkRead*>(self);
    if (!me->m_armed) return 0;
    me->m_armed = false;
    me->m_fired = true;
    return 1; // interrupts the statement
}
