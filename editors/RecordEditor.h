#pragma once

#include <QDialog>
#include <functional>

class ListWindow;
struct GlobalVars;

// The base of the editors a list window opens. An editor edits the current
// record of its list window's cursor (the list window has positioned it) and
// is shown modally over the list window. However it closes (OK, Delete,
// Cancel, Escape, the title-bar button), its Form_Unload runs once and then
// the list window's EditClose, which refills the grid. After deleting its
// record and before closing, an editor calls the list window's delete
// operation (ListWindow::DeleteRecord).
class RecordEditor : public QDialog {
    Q_OBJECT
public:
    RecordEditor(GlobalVars& g, ListWindow& list);
    ~RecordEditor() override;

    // Fills the controls from the current record; called once, before the
    // dialog is shown. A DbError thrown here ends the opening quietly.
    virtual void Form_Load() = 0;

    ListWindow& listWindow() const { return m_list; }

protected:
    // The editor's own work on closing; EditClose of the list window follows.
    virtual void Form_Unload() {}
    void done(int result) override;

    GlobalVars& g;

private:
    ListWindow& m_list;
    bool m_unloaded = false;
};

// Makes the editor for the cursor's current record, owned by the list window
// (not yet loaded or shown). The list window loads it, runs it modally and
// deletes it.
using EditorFactory = std::function<RecordEditor*(GlobalVars& g, ListWindow& list)>;

template <class Editor> RecordEditor* MakeEditor(GlobalVars& g, ListWindow& list) {
    return new Editor(g, list);
}
