#pragma once

#include "mainwin/MainView.h"
#include "platform/RegionalText.h"
#include "platform/qt/TableGrid.h"
#include "store/TableCursor.h"
#include "store/dbCode.h"

#include <QList>
#include <algorithm>
#include <functional>

// The main window as the engine sees it, over a real grid; records what the
// engine asks of it.
class FakeMainView final : public MainView {
public:
    TableGrid grid;
    double min = 0, max = 1, value = 0, highestValue = 0;
    int beats = 0;
    QString clockText;
    int optionsClicks = 0;
    QList<qint16> shownAgents, unloadedAgents;
    std::function<void(qint16)> onShowAgent; // runs "inside the modal display"
    std::function<void(qint16)> onUnloadAgent;

    Grid& grdInfo() override { return grid; }
    void setProgressRange(double lo, double hi) override { min = lo, max = hi; }
    void setProgressValue(double v) override {
        value = v;
        highestValue = std::max(highestValue, v);
    }
    double progressValue() const override { return value; }
    double progressMax() const override { return max; }
    void toggleBeat() override { ++beats; }
    void setClockText(const QString& text) override { clockText = text; }
    void itemOptions_Click() override { ++optionsClicks; }
    void showAgent(qint16 type) override {
        shownAgents << type;
        if (onShowAgent) onShowAgent(type);
    }
    void unloadAgent(qint16 type) override {
        unloadedAgents << type;
        if (onUnloadAgent) onUnloadAgent(type);
    }

    // A plain refill: one row per system, key in column 0.
    void fill(TableCursor& rs) {
        grid.setCols(6);
        grid.setRows(2);
        int row = 1;
        try {
            rs.moveFirst();
        } catch (...) {
            return;
        }
        while (!rs.eof()) {
            grid.setRows(row + 1);
            grid.setRow(row);
            const QVariant next = rs.field(QStringLiteral("NextCheck"));
            const QString cells[6] = {rs.field(QStringLiteral("EntityID")).toString(),
                                      rs.field(QStringLiteral("EntityName")).toString(),
                                      CheckTypeName(rs.field(QStringLiteral("CheckType")).toInt()),
                                      rs.field(QStringLiteral("CurrentState")).toString(),
                                      next.isNull() ? QString() : Regional::FormatGridDate(next.toDateTime()),
                                      rs.field(QStringLiteral("LastState")).toString()};
            for (int c = 0; c < 6; ++c) {
                grid.setCol(c);
                grid.setText(cells[c]);
            }
            ++row;
            rs.moveNext();
        }
        max = row - 1;
    }
};
