#include "editors/ListWindow.h"
#include "editors/frmEntity.h"

// The editor of each list window. The personnel and notification-list editors
// are not built yet: their windows list the records and open nothing.
EditorFactory DefaultEditor(ListKind kind) {
    switch (kind) {
    case ListKind::Entity:
        return MakeEditor<frmEntity>;
    case ListKind::Personnel:
    case ListKind::Notify:
        break;
    }
    return {};
}
