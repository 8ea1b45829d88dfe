#pragma once

#include "userdialogs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class QDialog;
class QImage;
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
    bool AskRetry(QWidget *parent, const QString &text, const QString &title) override;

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
};

// A program directory of its own for one test, removed afterwards.
class TempAppDir {
public:
    TempAppDir();
    bool IsValid() const { return m_dir.isValid(); }
    // Without a trailing separator, as QCoreApplication::applicationDirPath gives it.
    QString Path() const { return m_dir.path(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }
    bool Write(const QString &name, const QByteArray &bytes) const;
    // The file's bytes; a null array when it cannot be read.
    QByteArray Read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

// Stash file fixtures. The item is the rune record 10 00 A0 00 05 xx yy 7C EF 03
// with its cell encoded in bytes +5 and +6.
QByteArray RuneRecord(int x, int y);
QString RuneItemText(int x, int y);
// "JM", the count little-endian, then the records back to back.
QByteArray StashFile(int count, const QList<QByteArray> &records);
// The 14-byte file with one rune at (0, 0).
QByteArray OneRuneStash();
QByteArray EmptyStash();

// The UTF-8 byte-order mark and the text in UTF-8, as the database file holds it.
QByteArray DatabaseBytes(const QString &text);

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

// Runs this test executable's test function as the unprivileged user "nobody",
// so that file permissions bite although the tests run as root. Returns false
// and sets *why when the child cannot be started here; otherwise sets *output
// and *exitCode.
bool RunTestAsNobody(const QString &testFunction, int *exitCode, QString *output, QString *why);
bool IsRoot();

} // namespace varnok::test
