#include "platform/qt/TableGrid.h"

#include "platform/Twips.h"
#include "platform/qt/TextCellDelegate.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace {
Qt::Alignment toQt(int a) {
    return a == Grid::AlignCenter ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop);
}
} // namespace

TableGrid::TableGrid(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A grid is one stop of its window's tab order, not a chain of cells.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    QTableWidget::setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setItemDelegate(new TextCellDelegate(this));
    setRowCount(1);
    setColumnCount(2);
    // The header shows neither cell texts nor the selection (its sections are
    // not highlighted): it need not repaint itself whenever a cell or the
    // selection changes, as every item view does by default.
    disconnect(model(), SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)), horizontalHeader(),
               SLOT(dataChanged(QModelIndex, QModelIndex, QList<int>)));
    disconnect(selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), horizontalHeader(),
               SLOT(selectionChanged(QItemSelection, QItemSelection)));
    connect(this, &QTableWidget::cellClicked, this, &TableGrid::userPicked);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        userPicked(r, c);
        DblClick();
    });
}

void TableGrid::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab pass the focus on as Tab and Shift+Tab do;
    // Qt hands them to the widget rather than to the focus chain.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        if (focusNextPrevChild(!back)) return;
    }
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now != before) userPicked(now.row(), now.column());
}

QModelIndex TableGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // With whole rows selected, Home and End within the row would change
    // nothing to be seen: they go to the first and last row, as Ctrl+Home and
    // Ctrl+End do, but keep the column, so the view does not scroll sideways.
    if ((action == MoveHome || action == MoveEnd) && !(modifiers & Qt::ControlModifier) &&
        selectionBehavior() == SelectRows && rowCount() > 0 && columnCount() > 0)
        return model()->index(action == MoveHome ? 0 : rowCount() - 1, std::max(currentColumn(), 0));
    return QTableWidget::moveCursor(action, modifiers);
}

void TableGrid::keyboardToCurrentRow() {
    if (m_row < 1 || m_row > rowCount() || columnCount() == 0) return;
    const QModelIndex at = model()->index(m_row - 1, std::clamp(m_col, 0, columnCount() - 1));
    if (at == currentIndex()) return;
    // The callers scroll through TopRow; Qt's own scrolling to the current
    // cell would move the view differently.
    const bool scroll = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    setAutoScroll(scroll);
}

void TableGrid::userPicked(int tableRow, int col) {
    m_row = m_rowSel = tableRow + 1;
    m_col = 0;
    m_colSel = col < 0 ? 0 : columnCount() - 1;
}

void TableGrid::setRows(int rows) {
    setRowCount(rows < 1 ? 0 : rows - 1);
}

void TableGrid::setCols(int cols) {
    setColumnCount(cols);
    m_alignment.resize(size_t(cols), AlignLeftTop);
    m_fixedAlignment.resize(size_t(cols), AlignCenter);
}

void TableGrid::setRow(int row) {
    m_row = m_rowSel = row;
    showSelection();
}

void TableGrid::setCol(int col) {
    m_col = m_colSel = col;
}

QTableWidgetItem* TableGrid::cell(int row, int col) {
    if (row == 0) {
        QTableWidgetItem* h = horizontalHeaderItem(col);
        if (!h) {
            h = new QTableWidgetItem;
            h->setTextAlignment(toQt(FixedAlignment(col)));
            setHorizontalHeaderItem(col, h);
        }
        return h;
    }
    QTableWidgetItem* it = item(row - 1, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(toQt(ColAlignment(col)));
        setItem(row - 1, col, it);
    }
    return it;
}

void TableGrid::setText(const QString& text) {
    if (m_row < 0 || m_row >= Rows() || m_col < 0 || m_col >= Cols()) return;
    cell(m_row, m_col)->setText(text);
    if (m_col == 0) noteColumn0(m_row, text);
}

QString TableGrid::TextMatrix(int row, int col) const {
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* it = item(row - 1, col);
    return it ? it->text() : QString();
}

void TableGrid::setRowSel(int row) {
    m_rowSel = row;
    showSelection();
}

void TableGrid::setColSel(int col) {
    m_colSel = col;
    showSelection();
}

void TableGrid::showSelection() {
    QItemSelection want;
    const int top = std::min(m_row, m_rowSel), bottom = std::max(m_row, m_rowSel);
    if (m_highlight != 0 && m_row >= 1 && top >= 1 && bottom <= rowCount() && columnCount() > 0)
        want.select(model()->index(top - 1, 0), model()->index(bottom - 1, columnCount() - 1));
    // Moving the current cell within the rows already shown changes nothing
    // on the screen: no new selection, no repaint.
    if (selectionModel()->selection() == want) return;
    clearSelection();
    if (!want.isEmpty())
        setRangeSelected(QTableWidgetSelectionRange(top - 1, 0, bottom - 1, columnCount() - 1), true);
}

int TableGrid::TopRow() const {
    return verticalScrollBar()->value() + 1;
}

void TableGrid::setTopRow(int row) {
    if (row >= 1) verticalScrollBar()->setValue(row - 1);
}

bool TableGrid::RowIsVisible(int row) const {
    if (row == 0) return true;
    if (row < 1 || row > rowCount()) return false;
    const int y = rowViewportPosition(row - 1);
    return y >= 0 && y + rowHeight(row - 1) <= viewport()->height();
}

void TableGrid::setHighLight(int mode) {
    m_highlight = mode;
    // Without highlighting a click still moves the current row but must not
    // select it on the screen.
    QTableWidget::setSelectionMode(mode == 0 ? QAbstractItemView::NoSelection
                                             : QAbstractItemView::SingleSelection);
    showSelection();
}

void TableGrid::setSelectionMode(int mode) {
    setSelectionBehavior(mode == 1 ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int TableGrid::ColWidth(int col) const {
    return int(PixelsToTwips(columnWidth(col)));
}
void TableGrid::setColWidth(int col, int twips) {
    setColumnWidth(col, TwipsToPixels(twips));
}

int TableGrid::ColAlignment(int col) const {
    return col >= 0 && size_t(col) < m_alignment.size() ? m_alignment[size_t(col)] : AlignLeftTop;
}

void TableGrid::setColAlignment(int col, int alignment) {
    if (col < 0) return;
    if (size_t(col) >= m_alignment.size()) m_alignment.resize(size_t(col) + 1, AlignLeftTop);
    m_alignment[size_t(col)] = alignment;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col)) it->setTextAlignment(toQt(alignment));
}

int TableGrid::FixedAlignment(int col) const {
    return col >= 0 && size_t(col) < m_fixedAlignment.size() ? m_fixedAlignment[size_t(col)] : AlignCenter;
}

void TableGrid::setFixedAlignment(int col, int alignment) {
    if (col < 0) return;
    if (size_t(col) >= m_fixedAlignment.size()) m_fixedAlignment.resize(size_t(col) + 1, AlignCenter);
    m_fixedAlignment[size_t(col)] = alignment;
    if (QTableWidgetItem* h = horizontalHeaderItem(col)) h->setTextAlignment(toQt(alignment));
}

int TableGrid::RowHeight(int row) const {
    if (row == 0) return int(PixelsToTwips(horizontalHeader()->sizeHint().height()));
    return int(PixelsToTwips(rowHeight(row - 1)));
}

int TableGrid::Top() const {
    return int(PixelsToTwips(y()));
}
void TableGrid::setTop(int twips) {
    move(x(), TwipsToPixels(twips));
}
int TableGrid::Width() const {
    return int(PixelsToTwips(width()));
}
void TableGrid::setWidth(int twips) {
    resize(TwipsToPixels(twips), height());
}
int TableGrid::Height() const {
    return int(PixelsToTwips(height()));
}
void TableGrid::setHeight(int twips) {
    resize(width(), TwipsToPixels(twips));
}
