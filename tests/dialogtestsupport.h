#pragma once

#include "form1.h"
#include "userdialogs.h"

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

// What the tests of the details and the import dialog share: a real main window
// whose lists the test fills itself, and message boxes that only take notes.
namespace varnok::test {

struct ShownMessage {
    QString Text;
    QString Title;
};

// Records every message instead of showing it, for as long as it lives.
class RecordingDialogs final : public UserDialogs {
public:
    RecordingDialogs() { UserDialogs::Install(this); }
    ~RecordingDialogs() override { UserDialogs::Install(nullptr); }
    RecordingDialogs(const RecordingDialogs &) = delete;
    RecordingDialogs &operator=(const RecordingDialogs &) = delete;

    void Message(QWidget *, const QString &text, const QString &title) override {
        Messages.append({text, title});
    }
    // Answers with the next queued name; an empty queue answers "cancelled".
    QString OpenFileName(QWidget *, const QString &, const QString &) override {
        return NextFileNames.isEmpty() ? QString() : NextFileNames.takeFirst();
    }
    bool AskRetry(QWidget *, const QString &, const QString &) override { return false; }

    QList<ShownMessage> Messages;
    QStringList NextFileNames;
};

// A main window in a temporary program directory, with empty lists.
class MainWindowFixture {
public:
    MainWindowFixture() : Main(Dir.path()) {
        Main.LV_stash->clear();
        Main.LV_database->clear();
    }

    QTreeWidgetItem *AddStashRow(const QString &x, const QString &y, const QString &itemText) {
        return new QTreeWidgetItem(Main.LV_stash, {x, y, itemText});
    }

    QTreeWidgetItem *AddDatabaseRow(const QString &name, const QString &size, const QString &description,
                                    const QString &itemText) {
        return new QTreeWidgetItem(Main.LV_database, {name, size, description, itemText});
    }

    // Shows the page of the list that holds row and makes row the selected one.
    void SelectStashRow(QTreeWidgetItem *row) {
        Main.SSTab1->setCurrentIndex(0);
        Main.LV_stash->setCurrentItem(row);
    }

    void SelectDatabaseRow(QTreeWidgetItem *row) {
        Main.SSTab1->setCurrentIndex(1);
        Main.LV_database->setCurrentItem(row);
    }

    // Writes a stash file into the program directory and names it in TXT_fn.
    QString PutStashFile(const QByteArray &bytes, const QString &name = QStringLiteral("stash.vlk")) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        Main.TXT_fn->setText(path);
        return path;
    }

    QTemporaryDir Dir;
    Form1 Main;
};

inline QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of a list as its cell texts, to compare a list before and after.
inline QList<QStringList> Rows(const QTreeWidget *list) {
    QList<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < row->columnCount(); ++c)
            cells << row->text(c);
        rows << cells;
    }
    return rows;
}

// A design rectangle in twips as logical pixels.
inline QRect TwipsToPixels(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The named controls of a dialog that take the focus by Tab, in the order Tab visits them.
inline QStringList TabOrder(QWidget *dialog, const QStringList &names) {
    QWidget *first = nullptr;
    for (const QString &name : names)
        if (auto *w = dialog->findChild<QWidget *>(name); w && !first)
            first = w;
    QStringList order;
    QWidget *w = first;
    do {
        if (names.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first);
    return order;
}

} // namespace varnok::test
