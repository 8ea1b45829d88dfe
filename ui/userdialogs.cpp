// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/userdialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace varnok {

namespace {

// An empty title is replaced by the application's display name; any other title is used as given.
QString TitleOrAppName(const QString &title) {
    return title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
}

class RealDialogs final : public UserDialogs {
public:
    void Message(QWidget *parent, const QString &text, const QString &title) override {
        // The plain kind: a text, a title and OK, no icon.
        QMessageBox box(QMessageBox::NoIcon, TitleOrAppName(title), text, QMessageBox::Ok, parent);
        box.exec();
    }

    QString OpenFileName(QWidget *parent, const QString &directory, const QString &filter) override {
        // Qt's own dialog, so that it speaks the program's language on every desktop.
        return QFileDialog::getOpenFileName(parent, QString(), directory, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }

    // Same as the open dialog; the caller gets the path, or the empty text when the user cancels.
    QString SaveFileName(QWidget *parent, const QString &directory, const QString &filter) override {
        return QFileDialog::getSaveFileName(parent, QString(), directory, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }

    // Retry is the default button; any other answer, Discard included, gives false.
    bool AskRetry(QWidget *parent, const QString &text, const QString &title) override {
        return QMessageBox::warning(parent, TitleOrAppName(title), text,
                                    QMessageBox::Retry | QMessageBox::Discard,
                                    QMessageBox::Retry) == QMessageBox::Retry;
    }

    // The middle choice carries its own caption, so the buttons are added one by one and told
    // apart afterwards by which one was clicked.
    ExitWrite AskExitWrite(QWidget *parent, const QString &text, const QString &title) override {
        QMessageBox box(QMessageBox::Warning, TitleOrAppName(title), text, QMessageBox::NoButton, parent);
        QPushButton *retry = box.addButton(QMessageBox::Retry);
        QPushButton *without =
            box.addButton(QStringLiteral("不保留旧版本，直接写入"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Discard);
        // Enter gives Retry, matching the declared default.
        box.setDefaultButton(retry);
        box.exec();
        if (box.clickedButton() == retry)
            return ExitWrite::Retry;
        // Discard, or closing the box without picking either of the other two, gives Discard.
        return box.clickedButton() == without ? ExitWrite::WithoutVersion : ExitWrite::Discard;
    }

    bool AskYesNo(QWidget *parent, const QString &text, const QString &title) override {
        return QMessageBox::question(parent, TitleOrAppName(title), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }

    // Differs from AskYesNo only in the default button.
    bool AskYesNoDefaultYes(QWidget *parent, const QString &text, const QString &title) override {
        return QMessageBox::question(parent, TitleOrAppName(title), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    }
};

// Set by Install; null means the real dialogs answer.
UserDialogs *installed = nullptr;

} // namespace

UserDialogs &UserDialogs::Current() {
    // Built on first use and kept for the program's life, so Current can fall back to it whenever
    // Install is given nullptr.
    static RealDialogs real;
    return installed ? *installed : real;
}

void UserDialogs::Install(UserDialogs *dialogs) {
    installed = dialogs;
}

} // namespace varnok
