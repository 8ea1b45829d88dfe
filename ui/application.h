// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

namespace varnok {

// The program's application object. A click, a key or a timer whose work
// finds no memory to be had says so in a message and the program goes on:
// the documents catch this for their files already, and this catches what is
// left (a list drawing a huge record, say). Files are whole either way,
// since every write replaces a file in one step.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Qt's own texts (the open dialog, the buttons of a question) in
    // Chinese, as the window's own, whatever the locale: a player in the C
    // locale or an English session still reads one language. False when
    // Qt's translation is not installed.
    static bool LoadQtChineseTexts();
};

} // namespace varnok
