/*
 * Turns "description|pattern" filter text into QFileDialog name filters and shows a modal dialog
 * for opening one existing file, returning its path, or empty text when the dialog is cancelled.
 */
#include "platform/qt/QtFileDialog.h"

#include <QFileDialog>

QStringList QtFileDialog::nameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps over the parts in pairs, so an unpaired trailing description is dropped:
    // "Text|*.txt|All" gives only "Text (*.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // QFileDialog separates the patterns of one filter by spaces, so "*.a;*.b" becomes "*.a
        // *.b".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // QFileDialog lists by the last parenthesised group and, with the
        // details hidden, shows what stands before it: the description itself.
        out << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return out;
}

QString QtFileDialog::openFile(const FileDialog::Request& request) {
    QFileDialog dlg(m_owner, request.title, request.initDir);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFilters(request.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (dlg.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dlg.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
