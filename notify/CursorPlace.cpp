#include "notify/CursorPlace.h"

#include "store/DbError.h"
#include "store/TableCursor.h"

CursorPlace::CursorPlace(TableCursor& rs) : m_rs(rs) {
    if (m_rs.hasCurrent()) {
        m_bookmark = m_rs.bookmark();
        m_hadCurrent = true;
    }
}

CursorPlace::~CursorPlace() {
    try {
        if (m_rs.editing()) m_rs.cancelUpdate();
        if (m_hadCurrent) {
            m_rs.setBookmark(m_bookmark);
        } else if (m_rs.hasCurrent()) {
            m_rs.moveLast();
            m_rs.moveNext();
        }
    } catch (const DbError&) {
        // The record is gone or the cursor is closed: nothing to return to.
    }
}
