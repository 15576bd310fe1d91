#include "platform/Grid.h"

int Grid::CellNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

void Grid::noteColumn0(int row, const QString& text) {
    if (row < 1) return;
    const int n = CellNumber(text);
    auto [it, added] = m_rowOfNumber.try_emplace(n, row);
    // The first row holding a number wins, as a walk from the top would find.
    if (!added && it->second != row && (row < it->second || CellNumber(TextMatrix(it->second, 0)) != n))
        it->second = row;
}

void Grid::rebuildNumberIndex() const {
    m_rowOfNumber.clear();
    const int rows = Rows();
    for (int r = rows - 1; r >= 1; --r)
        m_rowOfNumber[CellNumber(TextMatrix(r, 0))] = r;
    m_numberIndexComplete = true;
}

int Grid::RowOfNumber(int number) const {
    if (!m_numberIndexComplete) rebuildNumberIndex();
    for (int pass = 0; pass < 2; ++pass) {
        const auto it = m_rowOfNumber.find(number);
        if (it == m_rowOfNumber.end()) return -1;
        const int r = it->second;
        if (r < Rows() && CellNumber(TextMatrix(r, 0)) == number) return r;
        // The row was overwritten or removed since: look again once.
        rebuildNumberIndex();
    }
    return -1;
}
