// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tests/support/stashfixtures.h"
#include "tests/support/unprivileged.h"
#include "ui/form1.h"
#include "ui/userdialogs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QDialog;
class QImage;
class QPushButton;
class QTreeView;
class QWidget;

namespace varnok::test {

// Answers the program's messages and file dialogs instead of the user and
// records what was asked. Installed for its lifetime.
class RecordingUserDialogs final : public UserDialogs {
public:
    struct Shown {
        QString Text;
        QString Title;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    RecordingUserDialogs();
    ~RecordingUserDialogs() override;
    RecordingUserDialogs(const RecordingUserDialogs &) = delete;
    RecordingUserDialogs &operator=(const RecordingUserDialogs &) = delete;

    void Message(QWidget *parent, const QString &text, const QString &title) override;
    QString OpenFileName(QWidget *parent, const QString &directory, const QString &filter) override;
    // Answered from NextFileNames as well.
    QString SaveFileName(QWidget *parent, const QString &directory, const QString &filter) override;
    bool AskRetry(QWidget *parent, const QString &text, const QString &title) override;
    ExitWrite AskExitWrite(QWidget *parent, const QString &text, const QString &title) override;
    bool AskYesNo(QWidget *parent, const QString &text, const QString &title) override;
    bool AskYesNoDefaultYes(QWidget *parent, const QString &text, const QString &title) override;

    // Messages shown so far (Message only), oldest first.
    QList<Shown> Messages;
    // Questions asked through AskRetry, oldest first.
    QList<Shown> Questions;
    // The file names the next file dialogs answer; an empty queue answers "cancelled".
    QStringList NextFileNames;
    // How the file dialogs were set up.
    int FileDialogCount = 0;
    QString LastDirectory;
    QString LastFilter;
    // Answers each AskRetry; by default the user gives up.
    std::function<bool(const QString &text)> AnswerRetry;
    // Questions asked through AskExitWrite, and the answer to each (by default the user gives up).
    QList<Shown> ExitWriteQuestions;
    std::function<ExitWrite(const QString &text)> AnswerExitWrite;
    // Questions asked through AskYesNo, oldest first, and the answer to each
    // (No unless the test says Yes).
    QList<Shown> YesNoQuestions;
    bool AnswerYes = false;
    // Questions asked through AskYesNoDefaultYes, and the answer to each (Yes
    // unless the test says No, as Enter would answer).
    QList<Shown> YesDefaultQuestions;
    bool AnswerYesDefault = true;
    // Runs while such a question is open, before it is answered: another
    // program acting in the meantime.
    std::function<void(const QString &text)> WhileAskedYesDefault;
};

// "title|text" for each message or question, so that a failure prints what the user saw.
QStringList Said(const QList<RecordingUserDialogs::Shown> &shown);

// A program directory of its own for one test, removed afterwards.
class TempAppDir {
public:
    TempAppDir();
    bool IsValid() const { return m_dir.isValid() && m_data.isValid(); }
    // Without a trailing separator, as QCoreApplication::applicationDirPath gives it.
    QString Path() const { return m_dir.path(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }
    bool Write(const QString &name, const QByteArray &bytes) const;
    // The file's bytes; a null array when it cannot be read.
    QByteArray Read(const QString &name) const;
    // The root of the versions kept by a window started here, outside Path().
    QString VersionRoot() const { return m_data.filePath(QStringLiteral("versions")); }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_data;
};

// A main window started in dir as the program starts it, and shown; null when
// it does not load or show.
std::unique_ptr<Form1> StartMainWindow(const TempAppDir &dir);

// A record that the list shows and database.txt has not got yet, as a write
// that failed leaves it: it is written with the next change or at exit.
// False when the record could not be added so.
bool AddUnwrittenRecord(Form1 &form, const DatabaseRecord &record);

// Opens path through the open command, answering the file dialog with it.
void OpenThroughFileDialog(Form1 &form, RecordingUserDialogs &dialogs, const QString &path);

// Every row of a list as its cell texts, to compare a list before and after.
QList<QStringList> Rows(const QTreeView *list);
int RowCount(const QTreeView *list);
QString CellText(const QTreeView *list, int row, int column);
// The whole row as the list shows it, all columns.
QRect RowRect(const QTreeView *list, int row);

// The rows the stash list shows for runes at the given cells, in that order.
QList<QStringList> StashRows(const QList<QPoint> &cells);

// The named controls of a dialog that take the focus by Tab, in the order Tab visits them.
QStringList TabOrder(QWidget *dialog, const QStringList &names);

// Checks that the control called name is a direct child of dialog at place and,
// when it is a label or push button, that it shows caption.
void CheckPlaced(const QWidget &dialog, const QString &name, const QString &caption, const QRect &place);

// Checks that dialog has the title and one fixed size, only a close button in
// its title bar, is modal for the whole program, and that none of buttons is a
// default one, so that Enter in a box presses nothing.
void CheckFixedSizeDialog(const QDialog &dialog, const QString &title, const QSize &size,
                          const QList<const QPushButton *> &buttons);

// Watches for a modal dialog (not a message box) while it lives; each one is
// passed to the handler, then rejected, so that exec() returns.
class ModalDialogCloser : public QObject {
public:
    explicit ModalDialogCloser(std::function<void(QDialog *)> handler = {});
    QList<QString> SeenClasses;

private:
    void Poll();
    std::function<void(QDialog *)> m_handler;
    QTimer m_timer;
};

// True when the grid picture shows ink near the centre of cell (x, y); the
// drawing area starts inside the picture's border.
bool CellHasInk(const QImage &picture, const QPoint &drawingOrigin, int x, int y);

} // namespace varnok::test
