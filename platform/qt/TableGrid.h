#pragma once

#include "platform/Grid.h"

#include <QTableWidget>
#include <vector>

// The grid over QTableWidget: grid row 0 is the horizontal header, grid row r
// the table row r - 1. The current cell and the selection are kept here, and
// the widget's selection only shows them while HighLight is 1. Tab passes the
// focus on to the window's next control; the arrow keys move within the grid.
class TableGrid final : public QTableWidget, public Grid {
    Q_OBJECT
public:
    explicit TableGrid(QWidget* parent = nullptr);

    int Rows() const override { return rowCount() + 1; }
    void setRows(int rows) override;
    int Cols() const override { return columnCount(); }
    void setCols(int cols) override;
    void setFixedRows(int) override {}
    void setFixedCols(int) override {}

    int Row() const override { return m_row; }
    void setRow(int row) override;
    int Col() const override { return m_col; }
    void setCol(int col) override;
    QString Text() const override { return TextMatrix(m_row, m_col); }
    void setText(const QString& text) override;
    QString TextMatrix(int row, int col) const override;

    int RowSel() const override { return m_rowSel; }
    void setRowSel(int row) override;
    int ColSel() const override { return m_colSel; }
    void setColSel(int col) override;

    int TopRow() const override;
    void setTopRow(int row) override;
    bool RowIsVisible(int row) const override;
    int HighLight() const override { return m_highlight; }
    void setHighLight(int mode) override;
    void setSelectionMode(int mode) override;
    void setRedraw(bool on) override { setUpdatesEnabled(on); }

    int ColWidth(int col) const override;
    void setColWidth(int col, int twips) override;
    int ColAlignment(int col) const override;
    void setColAlignment(int col, int alignment) override;
    int FixedAlignment(int col) const override;
    void setFixedAlignment(int col, int alignment) override;
    int RowHeight(int row) const override;

    int Top() const override;
    void setTop(int twips) override;
    int Width() const override;
    void setWidth(int twips) override;
    int Height() const override;
    void setHeight(int twips) override;

    // Puts the keyboard's place (Qt's current cell) on the current row, so
    // that the arrow keys go on from the row that code selected. Does not
    // scroll. The status grid does not call it: its highlight follows the
    // checks, and the operator's place in it is left alone.
    void keyboardToCurrentRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    QTableWidgetItem* cell(int row, int col);
    void showSelection();
    void userPicked(int tableRow, int col);

    int m_row = 0, m_col = 0, m_rowSel = 0, m_colSel = 0;
    int m_highlight = 1;
    std::vector<int> m_alignment;
    std::vector<int> m_fixedAlignment;
};
