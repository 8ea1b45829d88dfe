// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/formtestsupport.h"

#include "core/fileat.h"
#include "document/databasedocument.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cerrno>

namespace varnok::test {

// Implements the helpers that GUI tests share. RecordingUserDialogs stands in for the program's
// dialogs: it logs each message and question, and answers from the queue, flags or callbacks the
// test sets beforehand. TempAppDir gives each test its own program and data folders, and
// StartMainWindow loads a Form1 there and shows it. The remaining functions read tree view models,
// check dialog layout and focus order, close modal dialogs while a test waits in exec(), and
// sample a rendered grid for ink.
RecordingUserDialogs::RecordingUserDialogs() {
    UserDialogs::Install(this);
}

RecordingUserDialogs::~RecordingUserDialogs() {
    UserDialogs::Install(nullptr);
}

void RecordingUserDialogs::Message(QWidget *, const QString &text, const QString &title) {
    Messages.append({text, title});
}

QString RecordingUserDialogs::OpenFileName(QWidget *, const QString &directory, const QString &filter) {
    // Before answering, it counts the dialog and keeps its folder and filter, so a test can check
    // how the dialog was set up.
    ++FileDialogCount;
    LastDirectory = directory;
    LastFilter = filter;
    return NextFileNames.isEmpty() ? QString() : NextFileNames.takeFirst();
}

// Save dialogs take names from the same NextFileNames queue and raise the same FileDialogCount.
QString RecordingUserDialogs::SaveFileName(QWidget *parent, const QString &directory, const QString &filter) {
    return OpenFileName(parent, directory, filter);
}

bool RecordingUserDialogs::AskRetry(QWidget *, const QString &text, const QString &title) {
    Questions.append({text, title});
    // Without AnswerRetry the answer is false, so a failed write is given up rather than retried.
    return AnswerRetry ? AnswerRetry(text) : false;
}

UserDialogs::ExitWrite RecordingUserDialogs::AskExitWrite(QWidget *, const QString &text,
                                                          const QString &title) {
    ExitWriteQuestions.append({text, title});
    // Without AnswerExitWrite the answer is Discard.
    return AnswerExitWrite ? AnswerExitWrite(text) : ExitWrite::Discard;
}

bool RecordingUserDialogs::AskYesNo(QWidget *, const QString &text, const QString &title) {
    YesNoQuestions.append({text, title});
    return AnswerYes;
}

bool RecordingUserDialogs::AskYesNoDefaultYes(QWidget *, const QString &text, const QString &title) {
    YesDefaultQuestions.append({text, title});
    // The callback runs before the answer is returned, so a test can change files while the
    // program is still waiting on the question.
    if (WhileAskedYesDefault)
        WhileAskedYesDefault(text);
    return AnswerYesDefault;
}

QStringList Said(const QList<RecordingUserDialogs::Shown> &shown) {
    QStringList said;
    for (const auto &s : shown)
        said << s.Title + u'|' + s.Text;
    return said;
}

// The window remembers folders in the user's configuration; a test keeps to
// a configuration of its own.
TempAppDir::TempAppDir() {
    // Test mode sends QStandardPaths locations to test folders, so the folders the window
    // remembers never reach the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
}

bool TempAppDir::Write(const QString &name, const QByteArray &bytes) const {
    return WriteBytes(File(name), bytes);
}

QByteArray TempAppDir::Read(const QString &name) const {
    return ReadAll(File(name));
}

std::unique_ptr<Form1> StartMainWindow(const TempAppDir &dir) {
    auto form = std::make_unique<Form1>(dir.Path());
    // The version root is set before Form_Load, so it is already in place while the window loads.
    form->SetVersionRoot(dir.VersionRoot());
    if (!form->Form_Load())
        return nullptr;
    form->show();
    // Null also results when the window is not exposed within QTest's default wait.
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

bool AddUnwrittenRecord(Form1 &form, const DatabaseRecord &record) {
    // Both the replace step and the in-place write fail with EIO, so the record cannot reach the
    // file either way. The hook is cleared right after, so later writes behave normally.
    SetFileStepHook([](FileStep step, const QString &) {
        return step == FileStep::BeforeReplace || step == FileStep::InPlaceWrite ? EIO : 0;
    });
    const Outcome added = form.Database()->AddRecord(record);
    SetFileStepHook({});
    return !added.ok() && form.Database()->HasUnwrittenChanges();
}

void OpenThroughFileDialog(Form1 &form, RecordingUserDialogs &dialogs, const QString &path) {
    dialogs.NextFileNames << path;
    // The click runs the open command, which takes the queued path as the user's choice.
    form.Cmd_open->click();
}

QList<QStringList> Rows(const QTreeView *list) {
    QList<QStringList> rows;
    for (int row = 0; row < RowCount(list); ++row) {
        QStringList cells;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            cells << CellText(list, row, c);
        rows << cells;
    }
    return rows;
}

int RowCount(const QTreeView *list) {
    return list->model()->rowCount();
}

QString CellText(const QTreeView *list, int row, int column) {
    return list->model()->index(row, column).data().toString();
}

QRect RowRect(const QTreeView *list, int row) {
    const QAbstractItemModel *model = list->model();
    // Joining the first and last column rectangles gives the whole row, whichever columns lie
    // between them.
    return list->visualRect(model->index(row, 0))
        .united(list->visualRect(model->index(row, model->columnCount() - 1)));
}

QList<QStringList> StashRows(const QList<QPoint> &cells) {
    QList<QStringList> rows;
    for (const QPoint &c : cells)
        rows << QStringList{QString::number(c.x()), QString::number(c.y()), RuneItemText(c.x(), c.y())};
    return rows;
}

QStringList TabOrder(QWidget *dialog, const QStringList &names) {
    QWidget *first = nullptr;
    for (const QString &name : names)
        if (auto *w = dialog->findChild<QWidget *>(name); w && !first)
            first = w;
    QStringList order;
    QWidget *w = first;
    // The loop walks the focus ring from the first named control it finds and stops once it comes
    // back round to it, so each control is listed at most once.
    do {
        if (names.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first);
    return order;
}

void CheckPlaced(const QWidget &dialog, const QString &name, const QString &caption, const QRect &place) {
    auto *control = dialog.findChild<QWidget *>(name);
    // On failure QVERIFY2 returns from this function, so no later check reads a null control.
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget(), &dialog);
    QCOMPARE(control->geometry(), place);
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), caption);
}

void CheckFixedSizeDialog(const QDialog &dialog, const QString &title, const QSize &size,
                          const QList<const QPushButton *> &buttons) {
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.minimumSize(), size);
    QCOMPARE(dialog.maximumSize(), size);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    for (const QPushButton *button : buttons)
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
}

ModalDialogCloser::ModalDialogCloser(std::function<void(QDialog *)> handler) : m_handler(std::move(handler)) {
    connect(&m_timer, &QTimer::timeout, this, &ModalDialogCloser::Poll);
    m_timer.start(5);
}

void ModalDialogCloser::Poll() {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // Message boxes and hidden dialogs are skipped; only a visible modal QDialog is handled.
    if (!dialog || qobject_cast<QMessageBox *>(dialog) || !dialog->isVisible())
        return;
    SeenClasses.append(QString::fromLatin1(dialog->metaObject()->className()));
    if (m_handler)
        m_handler(dialog);
    // The dialog is rejected even if the handler did nothing, so the exec() that opened it
    // returns.
    dialog->reject();
}

bool CellHasInk(const QImage &picture, const QPoint &drawingOrigin, int x, int y) {
    // The cell's centre lies on both of its cross's lines: (750 + 500x) twips, 15 twips to the pixel.
    const QPoint centre =
        drawingOrigin + QPoint(qRound((750 + 500 * x) / 15.0), qRound((750 + 500 * y) / 15.0));
    // The check scans a 5×5 pixel window around the centre and treats a gray value below 128 as
    // ink. For cell (1, 2) the centre is origin + (round(1250/15), round(1750/15)) = origin + (83,
    // 117).
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint p = centre + QPoint(dx, dy);
            if (picture.valid(p) && qGray(picture.pixel(p)) < 128)
                return true;
        }
    return false;
}

} // namespace varnok::test
