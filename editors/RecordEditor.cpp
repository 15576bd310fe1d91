/*
 * done ties an editor's closing to its list window: Form_Unload and then EditClose run on the
 * first call only.
 */
#include "editors/RecordEditor.h"

#include "editors/ListWindow.h"

RecordEditor::RecordEditor(GlobalVars& g, ListWindow& list) : QDialog(&list), g(g), m_list(list) {}

RecordEditor::~RecordEditor() = default;

void RecordEditor::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
        m_list.EditClose();
    }
    QDialog::done(result);
}
