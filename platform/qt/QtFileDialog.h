#pragma once

#include "platform/FileDialog.h"

#include <QStringList>

class QWidget;

// Shows FileDialog requests as a QFileDialog for opening an existing file,
// owned by the given window.
class QtFileDialog final : public FileDialog::Backend {
public:
    explicit QtFileDialog(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    QString openFile(const FileDialog::Request& request) override;

    // The "description|pattern" pairs as QFileDialog name filters: each shows
    // its description and lists by its pattern.
    static QStringList nameFilters(const QString& filter);

private:
    QWidget* m_owner;
};
