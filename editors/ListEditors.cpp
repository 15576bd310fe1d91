/*
 * Maps each list kind to the MakeEditor instance for its record form. A kind outside the switch
 * yields an empty factory, which ListWindow treats as having no editor.
 */
#include "editors/ListWindow.h"
#include "editors/frmEntity.h"
#include "editors/frmNotify.h"
#include "editors/frmPerson.h"

// The editor of each list window.
EditorFactory DefaultEditor(ListKind kind) {
    switch (kind) {
    case ListKind::Entity:
        return MakeEditor<frmEntity>;
    case ListKind::Personnel:
        return MakeEditor<frmPerson>;
    case ListKind::Notify:
        return MakeEditor<frmNotify>;
    }
    return {};
}
