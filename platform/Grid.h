#pragma once

#include <QString>
#include <functional>

// The grid operations the windows and the scan engine use: a header row 0
// (fixed) and data rows 1 onward; rows and columns counted from 0; sizes in
// twips. Row/Col choose the current cell that Text reads and writes, and start
// the selection there; RowSel/ColSel are its far corner.
class Grid {
public:
    enum Alignment { AlignLeftTop = 0, AlignCenter = 4 };

    virtual ~Grid() = default;

    virtual int Rows() const = 0;
    virtual void setRows(int rows) = 0;
    virtual int Cols() const = 0;
    virtual void setCols(int cols) = 0;
    virtual void setFixedRows(int rows) = 0; // this program uses 1
    virtual void setFixedCols(int cols) = 0; // this program uses 0

    virtual int Row() const = 0;
    virtual void setRow(int row) = 0;
    virtual int Col() const = 0;
    virtual void setCol(int col) = 0;
    virtual QString Text() const = 0;
    virtual void setText(const QString& text) = 0;
    // Any cell, without moving the current cell.
    virtual QString TextMatrix(int row, int col) const = 0;

    virtual int RowSel() const = 0;
    virtual void setRowSel(int row) = 0;
    virtual int ColSel() const = 0;
    virtual void setColSel(int col) = 0;

    virtual int TopRow() const = 0;
    virtual void setTopRow(int row) = 0;
    virtual bool RowIsVisible(int row) const = 0;
    // 0: the selection is never shown; 1: always shown.
    virtual int HighLight() const = 0;
    virtual void setHighLight(int mode) = 0;
    // 1: clicks and selections take whole rows.
    virtual void setSelectionMode(int mode) = 0;
    virtual void setRedraw(bool on) = 0;

    virtual int ColWidth(int col) const = 0;
    virtual void setColWidth(int col, int twips) = 0;
    virtual int ColAlignment(int col) const = 0;
    virtual void setColAlignment(int col, int alignment) = 0;
    virtual int FixedAlignment(int col) const = 0;
    virtual void setFixedAlignment(int col, int alignment) = 0;
    virtual int RowHeight(int row) const = 0;

    // Position and size of the control in its window, in twips.
    virtual int Top() const = 0;
    virtual void setTop(int twips) = 0;
    virtual int Width() const = 0;
    virtual void setWidth(int twips) = 0;
    virtual int Height() const = 0;
    virtual void setHeight(int twips) = 0;

    // Double-click; the clicked row is then RowSel.
    void setDblClickHandler(std::function<void()> handler) { m_dblClick = std::move(handler); }

protected:
    void DblClick() {
        if (m_dblClick) m_dblClick();
    }

private:
    std::function<void()> m_dblClick;
};
