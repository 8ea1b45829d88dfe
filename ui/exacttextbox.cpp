#include "ui/exacttextbox.h"

#include <QTextDocument>

namespace varnok {

ExactTextBox::ExactTextBox(QWidget *parent) : QPlainTextEdit(parent) {
    // Tab moves on to the next control, as in every other box of the dialogs.
    setTabChangesFocus(true);
}

void ExactTextBox::SetExactText(const QString &text) {
    setPlainText(text);
    Given = text;
    ShownWhenGiven = document()->toRawText();
}

QString ExactTextBox::ExactText() const {
    QString shown = document()->toRawText();
    if (shown == ShownWhenGiven)
        return Given;
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return shown;
}

} // namespace varnok
