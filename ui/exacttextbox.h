#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace varnok {

// A multi-line box that gives back exactly the text it was given as long as
// the user leaves it unchanged. A plain text box turns a no-break space into a
// space and U+2028/U+2029 into line breaks on the way out, which would change a
// record that is only opened and saved again.
class ExactTextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ExactTextBox(QWidget *parent = nullptr);

    void SetExactText(const QString &text);
    // The text given, while the box shows it unchanged; otherwise the box's
    // text with no-break spaces and line separators kept and every paragraph
    // break as a line feed.
    QString ExactText() const;

private:
    QString Given;
    QString ShownWhenGiven;
};

} // namespace varnok
