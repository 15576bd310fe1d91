/*
 * Shows a MsgBox request as a modal QMessageBox and turns the button pressed back into a MsgBox
 * answer. Icons, button sets and the default answer are translated one to one; a box closed
 * without any button pressed gets the answer that stores nothing for its button set.
 */
#include "platform/qt/QtMsgBox.h"

#include <QMessageBox>

MsgBox::Answer QtMsgBox::show(const MsgBox::Shown& box, MsgBox::Answer defaultAnswer) {
    QMessageBox mb(m_owner);
    mb.setWindowTitle(box.title);
    mb.setText(box.text);
    // Exclamation is the only icon whose Qt name differs: it shows as Warning.
    switch (box.icon) {
    case MsgBox::Critical:
        mb.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::Question:
        mb.setIcon(QMessageBox::Question);
        break;
    case MsgBox::Exclamation:
        mb.setIcon(QMessageBox::Warning);
        break;
    case MsgBox::Information:
        mb.setIcon(QMessageBox::Information);
        break;
    case MsgBox::NoIcon:
        mb.setIcon(QMessageBox::NoIcon);
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (box.buttons) {
    case MsgBox::OkOnly:
        buttons = QMessageBox::Ok;
        break;
    case MsgBox::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgBox::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgBox::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    mb.setStandardButtons(buttons);
    auto toQt = [](MsgBox::Answer a) {
        switch (a) {
        case MsgBox::Ok:
            return QMessageBox::Ok;
        case MsgBox::Cancel:
            return QMessageBox::Cancel;
        case MsgBox::Yes:
            return QMessageBox::Yes;
        case MsgBox::No:
            return QMessageBox::No;
        }
        // Reached only for an answer value outside the four cases.
        return QMessageBox::Ok;
    };
    mb.setDefaultButton(toQt(defaultAnswer));
    // exec returns the StandardButton of the button clicked, which the last switch maps back.
    const int answer = mb.exec();
    // Closed without a button (the program closing): the answer that stores nothing.
    if (!mb.clickedButton()) {
        // OkOnly has no declining answer, so it gives Ok; YesNo has no Cancel, so it gives No.
        switch (box.buttons) {
        case MsgBox::OkOnly:
            return MsgBox::Ok;
        case MsgBox::YesNo:
            return MsgBox::No;
        case MsgBox::OkCancel:
        case MsgBox::YesNoCancel:
            return MsgBox::Cancel;
        }
    }
    switch (answer) {
    case QMessageBox::Yes:
        return MsgBox::Yes;
    case QMessageBox::No:
        return MsgBox::No;
    case QMessageBox::Cancel:
        return MsgBox::Cancel;
    // What remains is Ok, the only other button these sets hold.
    default:
        return MsgBox::Ok;
    }
}
