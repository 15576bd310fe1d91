#pragma once

#include <QByteArray>

class TableCursor;

// Notes the record a shared cursor stands on and puts the cursor back there
// when it goes out of scope, also when a walk ended in an error: an editor
// window may be working on that record while the hourly work walks the table.
// A cursor found without a current record is left at its end.
class CursorPlace final {
public:
    explicit CursorPlace(TableCursor& rs);
    ~CursorPlace();
    CursorPlace(const CursorPlace&) = delete;
    CursorPlace& operator=(const CursorPlace&) = delete;

private:
    TableCursor& m_rs;
    QByteArray m_bookmark;
    bool m_hadCurrent = false;
};
