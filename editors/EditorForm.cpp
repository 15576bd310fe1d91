/*
 * Helpers shared by the editor dialogs. Every position and size is given in twips and converted by
 * TwipsToPixels inside place, which frame, textBox and label all go through, so a whole form can
 * be laid out from twips coordinates. setUpDialog sets the dialog's fixed size, grey background
 * and font. tabStopAtSelected keeps a radio group's tab stop in step with its checked button by
 * reacting to each toggle. showError and confirm wrap MsgBox with the program title, and standOn
 * puts a TableCursor back on a keyed record or throws DbError.
 */
#include "editors/EditorForm.h"

#include "editors/FrameBox.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/TableCursor.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

namespace EditorForm {

void setUpDialog(QDialog& d, int width, int height) {
    d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d.setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
    d.setAutoFillBackground(true);
    QPalette pal = d.palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    d.setPalette(pal);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    d.setFont(font);
}

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

FrameBox* frame(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                int height) {
    return placed(new FrameBox(caption, parent), name, left, top, width, height);
}

QLineEdit* textBox(QWidget* parent, const char* name, int left, int top, int width, int max) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setMaxLength(max);
    // Text boxes and labels share one height of 285 twips, so a row of them lines up.
    place(t, left, top, width, 285);
    greenText(t);
    return t;
}

QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(align);
    place(l, left, top, width, 285);
    return l;
}

void greenText(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor(0, 64, 0));
    p.setColor(QPalette::WindowText, QColor(0, 64, 0));
    p.setColor(QPalette::ButtonText, QColor(0, 64, 0));
    w->setPalette(p);
}

void setBoxText(QLineEdit* box, const QString& text) {
    // The limit only grows: a shorter text leaves maxLength as set, while a longer one would
    // otherwise be cut to maxLength by setText.
    if (text.size() > box->maxLength()) box->setMaxLength(int(text.size()));
    box->setText(text);
}

void tabStopAtSelected(const QList<QRadioButton*>& group) {
    // Qt moves a group's tab stop only when one of its buttons gains the
    // focus; a selection by the record or the mouse has to move it too.
    auto follow = [group] {
        // any is worked out before the loop, so each button's policy depends on the whole group's
        // current state and not on the order in which the toggled signals arrive.
        const bool any = std::any_of(group.begin(), group.end(), [](auto* b) { return b->isChecked(); });
        for (QRadioButton* b : group) {
            const int policy = b->focusPolicy();
            // With none checked every button keeps TabFocus; otherwise only the checked one does.
            // Only the TabFocus bit is cleared, so the other focus bits, such as click focus, stay
            // as they were.
            b->setFocusPolicy(
                Qt::FocusPolicy(!any || b->isChecked() ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
        }
    };
    for (QRadioButton* b : group)
        QObject::connect(b, &QAbstractButton::toggled, b, follow);
    // Run once now so the tab stops match whatever the buttons are already set to.
    follow();
}

void showError(const QString& text) {
    MsgBox::show(text, ProgramTitle() + QStringLiteral(" Error"), MsgBox::OkOnly, MsgBox::Exclamation);
}

bool confirm(const QString& text) {
    return MsgBox::show(text, ProgramTitle() + QStringLiteral(" Confirmation"), MsgBox::YesNo, MsgBox::NoIcon,
                        MsgBox::No) == MsgBox::Yes;
}

void standOn(TableCursor& rs, const QString& keyField, qint16 key, const QString& what) {
    // The seek is skipped only when the cursor already stands on the key with no edit pending; an
    // editing cursor is always sought again.
    if (rs.hasCurrent() && !rs.editing() && FieldRead::int16(rs.field(keyField)) == key) return;
    rs.seek(QStringLiteral("="), key);
    // For example, what "system" and key 7 give "The system 7 no longer exists."
    if (rs.noMatch()) throw DbError(QStringLiteral("The %1 %2 no longer exists.").arg(what).arg(key));
}

} // namespace EditorForm
