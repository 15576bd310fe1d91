#include "editors/ListWindow.h"

// The editor of each list window. The personnel and notification-list editors
// are not built yet: their windows list the records and open nothing.
EditorFactory DefaultEditor(ListKind kind) {
    switch (kind) {
    case ListKind::Entity:
    case ListKind::Personnel:
    case ListKind::Notify:
        break;
    }
    return {};
}
