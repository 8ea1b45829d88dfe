// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QWidget;

namespace varnok {

// The one way the windows ask the user something or tell them something.
// The program uses the real message boxes and file dialog; a test installs
// its own answers instead of poking at modal windows it does not own.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A modal message with a single OK button. An empty title means the
    // message has no title of its own: the application's name stands there.
    virtual void Message(QWidget *parent, const QString &text, const QString &title) = 0;

    // A modal open-file dialog; the empty text when the user cancels.
    virtual QString OpenFileName(QWidget *parent, const QString &directory, const QString &filter) = 0;
    // A modal save-file dialog; the empty text when the user cancels.
    virtual QString SaveFileName(QWidget *parent, const QString &directory, const QString &filter) = 0;

    // A modal question offering to try again; true when the user wants to.
    virtual bool AskRetry(QWidget *parent, const QString &text, const QString &title) = 0;

    // What the user chose when a write at exit could keep no version of the file.
    enum class ExitWrite { Retry, WithoutVersion, Discard };
    // A modal question offering to try again, to write without keeping a
    // version, or to give up; Retry is the default answer.
    virtual ExitWrite AskExitWrite(QWidget *parent, const QString &text, const QString &title) = 0;

    // A modal question answered Yes or No; true for Yes. No is the default answer.
    virtual bool AskYesNo(QWidget *parent, const QString &text, const QString &title) = 0;

    // The same question with Yes as the default answer, so that Enter gives it.
    virtual bool AskYesNoDefaultYes(QWidget *parent, const QString &text, const QString &title) = 0;

    static UserDialogs &Current();
    // Installs dialogs that answer instead of the user; nullptr brings back the real ones.
    static void Install(UserDialogs *dialogs);
};

} // namespace varnok
