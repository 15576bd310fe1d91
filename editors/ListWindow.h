#pragma once

#include "editors/RecordEditor.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TableCursor;
class TableGrid;
struct GlobalVars;

// The three record list windows.
enum class ListKind { Entity, Personnel, Notify };

// What differs between the three list windows.
struct ListInstance {
    struct Column {
        const char* header;
        int width; // twips
        int alignment;
        QString (*text)(const TableCursor& rs);
    };
    const char* objectName;
    const char* captionSuffix;
    const char* heading;
    const char* addCaption;
    const char* instructions;
    std::unique_ptr<TableCursor> GlobalVars::*cursor;
    std::vector<Column> columns;
    // Writes the new-record values, in their order, into a record being added.
    void (*writeNew)(TableCursor& rs, const QDateTime& now);
    // Layout, twips: client area, grid height and the tops of the text below
    // it, of the buttons and of the warning.
    int clientWidth, clientHeight, gridHeight, instructionsTop, buttonsTop, warningTop;
};
const ListInstance& ListInstanceOf(ListKind kind);

// The editor each list window opens; empty while the kind has none.
EditorFactory DefaultEditor(ListKind kind);

// One record list window: every record of its table as a grid row in key
// order, Add, double-click to edit, OK. It exists once per kind and keeps
// CurrentRow and RowCount between openings.
class ListWindow final : public QDialog {
    Q_OBJECT
public:
    // onUnload is the main window's callback (Modify_Close, Personnel_Close,
    // Notify_Close), run once whenever the window closes.
    ListWindow(GlobalVars& g, ListKind kind, std::function<void()> onUnload, QWidget* owner = nullptr);
    ~ListWindow() override;

    ListKind kind() const { return m_kind; }
    // Replaces the kind's editor (tests, or an editor built later).
    void setEditor(EditorFactory editor) { m_editor = std::move(editor); }

    // Runs Form_Load, centres the window over its owner and shows it modally;
    // returns when it has unloaded.
    void Show();
    void Form_Load();

    // Called by the editor after it has deleted the cursor's current record:
    // the grid shrinks to the remaining records and CurrentRow moves up.
    void DeleteRecord();
    void DeleteEntity() { DeleteRecord(); }
    void DeletePerson() { DeleteRecord(); }
    void DeleteEntry() { DeleteRecord(); }
    // Called by the editor's unload: refills the grid.
    void EditClose();

    int CurrentRow() const { return m_currentRow; }
    int RowCount() const { return m_rowCount; }
    TableGrid& grdInfo() const { return *m_grdInfo; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void cmdNew_Click();
    void cmdExit_Click();
    void grdInfo_DblClick();

private:
    void Form_Unload();
    void InitGrid();
    void FillGrid();
    void SelectCurrentRow();
    void OpenEditor();
    TableCursor* cursor() const;

    GlobalVars& g;
    ListKind m_kind;
    const ListInstance& m_inst;
    std::function<void()> m_onUnload;
    EditorFactory m_editor;
    bool m_unloaded = true;
    qint16 m_currentRow = 1;
    qint16 m_rowCount = 0;

    QLabel* m_label2 = nullptr;
    TableGrid* m_grdInfo = nullptr;
    QLabel* m_label1 = nullptr;
    QPushButton* m_cmdNew = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QLabel* m_label3 = nullptr;
};
