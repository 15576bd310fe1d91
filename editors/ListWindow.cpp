/*
 * A modal dialog that lists the records of one GlobalVars cursor in a grid, laid out from its
 * kind's ListInstance. Show runs Form_Load, which sizes the grid from the record count and fills
 * it, then centres the dialog on its owner and runs it modally. Adding a record and
 * double-clicking a row both end in OpenEditor, which builds the kind's RecordEditor on the
 * cursor's current record and runs it. EditClose refills the grid, and DeleteRecord resizes it
 * after a record goes. Every close passes through done, so the unload callback runs once for each
 * showing.
 */
#include "editors/ListWindow.h"

#include "editors/EditorForm.h"
#include "mainwin/StatusGrid.h"
#include "notify/CursorPlace.h"
#include "platform/qt/TableGrid.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>

using EditorForm::placed;

ListWindow::ListWindow(GlobalVars& g, ListKind kind, std::function<void()> onUnload, QWidget* owner)
    : QDialog(owner), g(g), m_kind(kind), m_inst(ListInstanceOf(kind)), m_onUnload(std::move(onUnload)),
      m_editor(DefaultEditor(kind)) {
    setObjectName(QString::fromLatin1(m_inst.objectName));
    EditorForm::setUpDialog(*this, m_inst.clientWidth, m_inst.clientHeight);
    // This is the base face kept before the instructions label may shrink its own font.
    const QFont font = this->font();

    m_label2 = placed(new QLabel(QString::fromLatin1(m_inst.heading), this), "Label2", 120, 120, 6495, 255);
    m_label2->setAlignment(Qt::AlignCenter);
    m_label2->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgb(0, 64, 0); color: white; font-weight: bold; }"));

    m_grdInfo = placed(new TableGrid(this), "grdInfo", 120, 480, 6495, m_inst.gridHeight);
    // The row height follows the dialog's font, with 6 pixels to spare.
    m_grdInfo->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    m_grdInfo->setDblClickHandler([this] { grdInfo_DblClick(); });

    m_label1 = placed(new QLabel(QString::fromLatin1(m_inst.instructions), this), "Label1", 120,
                      m_inst.instructionsTop, 6495, 615);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text was laid out for a narrower face: shrink it until it fits its box.
    for (QFont f = font;
         m_label1->heightForWidth(m_label1->width()) > m_label1->height() && f.pointSizeF() > 6;) {
        // Steps down half a point at a time and stops once the text fits or the size reaches 6
        // points. An 8-point font takes at most 4 steps and stays at 6 if the text still
        // overflows.
        f.setPointSizeF(f.pointSizeF() - 0.5);
        m_label1->setFont(f);
    }

    m_cmdNew = placed(new QPushButton(QString::fromLatin1(m_inst.addCaption), this), "cmdNew", 120,
                      m_inst.buttonsTop, 1215, 375);

    m_cmdExit =
        placed(new QPushButton(QStringLiteral("&OK"), this), "cmdExit", 5400, m_inst.buttonsTop, 1215, 375);

    m_label3 = placed(new QLabel(QStringLiteral("WARNING: Monitoring has been paused."), this), "Label3",
                      1440, m_inst.warningTop, 3855, 255);
    m_label3->setAlignment(Qt::AlignCenter);
    m_label3->setStyleSheet(QStringLiteral("QLabel { color: rgb(192, 0, 0); }"));

    // No default button: Enter in the grid presses nothing, and a button
    // presses on Enter only while it has the focus (keyPressEvent).
    for (QPushButton* b : {m_cmdNew, m_cmdExit})
        b->setAutoDefault(false);

    // Tab goes from the grid to Add and then to OK.
    setTabOrder(m_grdInfo, m_cmdNew);
    setTabOrder(m_cmdNew, m_cmdExit);

    connect(m_cmdNew, &QPushButton::clicked, this, &ListWindow::cmdNew_Click);
    connect(m_cmdExit, &QPushButton::clicked, this, &ListWindow::cmdExit_Click);
}

ListWindow::~ListWindow() = default;

// A pointer to member of GlobalVars picks this kind's cursor; the result may be null, and every
// caller checks for that.
TableCursor* ListWindow::cursor() const {
    return (g.*m_inst.cursor).get();
}

void ListWindow::Show() {
    Form_Load();
    // The dialog is centred on the owner's frame, not on its client area.
    if (QWidget* owner = parentWidget()) {
        const QRect f = owner->frameGeometry();
        move(f.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void ListWindow::Form_Load() {
    // Reset so that the unload callback runs once again for this showing.
    m_unloaded = false;
    setWindowTitle(ProgramTitle() + QString::fromLatin1(m_inst.captionSuffix));
    // Each showing starts on the first data row; row 0 is the header.
    m_currentRow = 1;
    InitGrid();
}

void ListWindow::InitGrid() {
    Grid& grid = *m_grdInfo;
    const int cols = int(m_inst.columns.size());
    // Two rows, the header plus one data row, are the least the grid keeps, even with no records.
    grid.setRows(2);
    grid.setCols(cols);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    grid.setSelectionMode(1);
    for (int c = 0; c < cols; ++c) {
        const ListInstance::Column& col = m_inst.columns[size_t(c)];
        SetColumnHeader(grid, c, QString::fromLatin1(col.header), col.width, col.alignment);
    }
    grid.setRow(1);
    grid.setCol(0);
    grid.setRowSel(1);
    grid.setColSel(cols - 1);
    // One data row per record, at least one.
    try {
        if (TableCursor* rs = cursor()) {
            const qint64 n = rs->recordCount();
            // With 0 or 1 records the two-row grid stays as it is, while 5 records make 6 rows. A
            // failing count also leaves 2 rows, and FillGrid still runs.
            if (n > 1) grid.setRows(int(1 + n));
        }
    } catch (const DbError&) {
    }
    FillGrid();
}

void ListWindow::FillGrid() {
    Grid& grid = *m_grdInfo;
    const int cols = int(m_inst.columns.size());
    m_rowCount = 0;
    int row = 1;
    // The catch stays inside this function, so redraw comes back on even after a failed read.
    grid.setRedraw(false);
    auto emptyRow1 = [&] {
        grid.setRow(1);
        for (int c = 0; c < cols; ++c) {
            grid.setCol(c);
            grid.setText(QString());
        }
    };
    TableCursor* rs = cursor();
    if (!rs) {
        emptyRow1();
    } else {
        // An editor may stand on a record of this cursor (the hourly work
        // does the same): the walk puts it back.
        CursorPlace keep(*rs);
        try {
            if (rs->recordCount() == 0) {
                emptyRow1();
            } else {
                rs->moveFirst();
                // The fill also stops at the grid's last row, so records beyond InitGrid's count
                // are not shown.
                while (!rs->eof() && row < grid.Rows()) {
                    grid.setRow(row);
                    // m_rowCount counts the filled data rows; cmdNew_Click uses it to tell the
                    // lone blank row from a filled one.
                    ++m_rowCount;
                    for (int c = 0; c < cols; ++c) {
                        grid.setCol(c);
                        grid.setText(m_inst.columns[size_t(c)].text(*rs));
                    }
                    rs->moveNext();
                    ++row;
                }
            }
        } catch (const DbError&) {
            // A failing read ends the fill; what was written stays.
        }
    }
    SelectCurrentRow();
    grid.setRedraw(true);
}

void ListWindow::SelectCurrentRow() {
    Grid& grid = *m_grdInfo;
    const int row = m_currentRow;
    // The grid scrolls only when the row is hidden, and then puts it at the top.
    if (!grid.RowIsVisible(row)) grid.setTopRow(row);
    grid.setRow(row);
    grid.setCol(0);
    grid.setRowSel(row);
    grid.setColSel(grid.Cols() - 1);
    // The arrow keys go on from the selected row, not from where they were
    // before the grid was filled.
    m_grdInfo->keyboardToCurrentRow();
}

void ListWindow::cmdNew_Click() {
    TableCursor* rs = cursor();
    // Without an editor a new record could be neither edited nor deleted.
    if (!rs || !m_editor) return;
    try {
        // The steps run in order: add, write the defaults, save, then moveLast. The editor opens
        // on whatever record moveLast stands on.
        rs->addNew();
        m_inst.writeNew(*rs, g.Now());
        rs->update();
        rs->moveLast();
    } catch (const DbError& e) {
        // Cancelling drops the half-written record if the failure came before update finished.
        if (rs->editing()) rs->cancelUpdate();
        EditorForm::showError(QStringLiteral("Unable to add a record: ") + e.message());
        return;
    }
    Grid& grid = *m_grdInfo;
    // An empty list reuses its blank row for the new record; otherwise a row is added. For
    // example, 3 records in 4 rows become 5 rows, with current row 4.
    if (m_rowCount > 0) grid.setRows(grid.Rows() + 1);
    m_currentRow = qint16(grid.Rows() - 1);
    OpenEditor();
}

void ListWindow::grdInfo_DblClick() {
    Grid& grid = *m_grdInfo;
    // The row comes from the selection, not the clicked cell, and the key comes from that row's
    // column 0.
    const int rowSel = grid.RowSel();
    grid.setRow(rowSel);
    grid.setCol(0);
    const QString keyText = grid.Text();
    if (keyText.isEmpty()) return;
    bool ok = false;
    const int key = keyText.toInt(&ok);
    // Keys outside the qint16 range are ignored, just like empty or non-numeric text.
    if (!ok || key < -32768 || key > 32767) return;
    // Stored before the seek, so a later refill reselects this row.
    m_currentRow = qint16(rowSel);
    TableCursor* rs = cursor();
    if (!rs) return;
    try {
        rs->seek(QStringLiteral("="), key);
        if (rs->noMatch()) return;
    } catch (const DbError&) {
        return;
    }
    OpenEditor();
}

void ListWindow::OpenEditor() {
    if (!m_editor) return;
    std::unique_ptr<RecordEditor> editor;
    try {
        // The factory may return null or throw DbError; in either case no editor runs. The
        // unique_ptr deletes the editor once exec returns.
        editor.reset(m_editor(g, *this));
        if (!editor) return;
        editor->Form_Load();
    } catch (const DbError&) {
        return;
    }
    editor->exec();
}

void ListWindow::DeleteRecord() {
    Grid& grid = *m_grdInfo;
    // Shrinks the grid to its minimum first, so a zero or failing count leaves one blank data row.
    grid.setRows(2);
    TableCursor* rs = cursor();
    if (!rs) return;
    try {
        const qint64 n = rs->recordCount();
        if (n == 0) return;
        // The rows follow the remaining count: 4 records left give 5 rows.
        grid.setRows(int(1 + n));
    } catch (const DbError&) {
        return;
    }
    // Deleting the first row would leave the header selected: keep row 1.
    if (m_currentRow > 1) --m_currentRow;
}

void ListWindow::EditClose() {
    // SelectCurrentRow inside FillGrid puts the selection back on m_currentRow.
    FillGrid();
}

void ListWindow::cmdExit_Click() {
    accept();
}

void ListWindow::keyPressEvent(QKeyEvent* event) {
    // Enter clicks only the focused button. With the focus anywhere else it does nothing, and it
    // never reaches QDialog's default-button handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A button that is not an auto-default passes Enter on to its window.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget())) b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ListWindow::done(int result) {
    // OK, Escape and the close button all pass through done, so the callback runs before the
    // dialog finishes.
    Form_Unload();
    QDialog::done(result);
}

void ListWindow::Form_Unload() {
    // done can run more than once in a showing; this flag keeps the callback to one call.
    if (m_unloaded) return;
    m_unloaded = true;
    if (m_onUnload) m_onUnload();
}
