#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

class FrameBox;
class QDialog;
class QLabel;
class QLineEdit;
class QRadioButton;
class TableCursor;

// What the editor dialogs share: their look, the placing of controls in twips
// (the main window places its own with it too), and their message boxes.
namespace EditorForm {

// Fixed client size in twips, light grey, Arial 8, no minimise or maximise.
void setUpDialog(QDialog& d, int width, int height);
void place(QWidget* w, int left, int top, int width, int height);
// Gives a new control its form name and places it; returns it.
template <class W> W* placed(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    place(w, left, top, width, height);
    return w;
}
// A frame with its caption on its top edge; its controls are placed inside it.
FrameBox* frame(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                int height);
QLineEdit* textBox(QWidget* parent, const char* name, int left, int top, int width, int max);
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// Dark green text and captions (RGB 0, 64, 0).
void greenText(QWidget* w);
// Text longer than the box's maximum (stored by an older program) loads whole.
void setBoxText(QLineEdit* box, const QString& text);
// Tab enters a group of option buttons (one parent) at its selected button;
// the arrow keys move within the group. With none selected, each is a stop.
void tabStopAtSelected(const QList<QRadioButton*>& group);

// "<title> Error", exclamation icon, OK.
void showError(const QString& text);
// "<title> Confirmation", Yes and No, no icon; true for Yes.
bool confirm(const QString& text);

// Puts rs back on the record with the key, or throws DbError naming the record.
void standOn(TableCursor& rs, const QString& keyField, qint16 key, const QString& what);

} // namespace EditorForm
