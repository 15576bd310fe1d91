#pragma once

#include <QString>
#include <functional>
#include <unordered_map>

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

    // The first data row whose column 0 reads as that number (blanks around it
    // allowed), -1 when none. Found through an index kept as column 0 is
    // written, so a lookup costs no walk over the grid.
    int RowOfNumber(int number) const;
    // The number a cell of column 0 reads as; 0 when it holds none.
    static int CellNumber(const QString& text);

    // Double-click; the clicked row is then RowSel.
    void setDblClickHandler(std::function<void()> handler) { m_dblClick = std::move(handler); }

protected:
    void DblClick() {
        if (m_dblClick) m_dblClick();
    }
    // Implementations call this whenever a data cell of column 0 is written.
    void noteColumn0(int row, const QString& text);

private:
    void rebuildNumberIndex() const;

    std::function<void()> m_dblClick;
    mutable std::unordered_map<int, int> m_rowOfNumber;
    mutable bool m_numberIndexComplete = false;
};
