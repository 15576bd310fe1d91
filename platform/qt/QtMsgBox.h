#pragma once

#include "platform/MsgBox.h"

class QWidget;

// Shows MsgBox boxes as QMessageBox, owned by the given window.
class QtMsgBox final : public MsgBox::Backend {
public:
    explicit QtMsgBox(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    MsgBox::Answer show(const MsgBox::Shown& box, MsgBox::Answer defaultAnswer) override;

private:
    QWidget* m_owner;
};
