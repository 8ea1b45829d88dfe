// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/userdialogs.h"

#include <QString>

namespace varnok::bench {

// Answers the file dialog with a fixed path and keeps the last message, so
// that the window's commands run without a person and without blocking.
class AnsweringDialogs final : public UserDialogs {
public:
    explicit AnsweringDialogs(QString fileName) : FileName(std::move(fileName)) { Install(this); }
    ~AnsweringDialogs() override { Install(nullptr); }
    AnsweringDialogs(const AnsweringDialogs &) = delete;
    AnsweringDialogs &operator=(const AnsweringDialogs &) = delete;

    void Message(QWidget *, const QString &text, const QString &) override { LastMessage = text; }
    QString OpenFileName(QWidget *, const QString &, const QString &) override { return FileName; }
    // No save is asked of the benchmarks: a save dialog is answered as cancelled.
    QString SaveFileName(QWidget *, const QString &, const QString &) override { return QString(); }
    bool AskRetry(QWidget *, const QString &, const QString &) override { return false; }
    ExitWrite AskExitWrite(QWidget *, const QString &, const QString &) override {
        return ExitWrite::Discard;
    }
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return false; }
    bool AskYesNoDefaultYes(QWidget *, const QString &, const QString &) override { return false; }

    QString FileName;
    QString LastMessage;
};

} // namespace varnok::bench
