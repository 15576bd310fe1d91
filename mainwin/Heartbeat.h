#pragma once

#include <QPixmap>
#include <QWidget>

// The heartbeat picture: lit or dark, swapped in place on each tick. It covers
// its whole rectangle, so a swap repaints this one widget and nothing beneath
// it, and never goes through showing or hiding a widget.
class Heartbeat final : public QWidget {
    Q_OBJECT
public:
    Heartbeat(const QPixmap& lit, const QPixmap& dark, QWidget* parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_litPicture, m_darkPicture;
    bool m_lit = true;
};
