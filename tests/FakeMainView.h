#pragma once

#include "mainwin/MainView.h"
#include "platform/qt/TableGrid.h"

#include <QList>
#include <algorithm>
#include <functional>

// The main window as the core logic sees it, over a real grid; records what
// it is asked to do.
class FakeMainView final : public MainView {
public:
    TableGrid grid;
    double min = -1, max = -1, value = -1, highestValue = 0; // -1: never set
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
};
