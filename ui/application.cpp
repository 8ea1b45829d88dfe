// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/application.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <new>

namespace varnok {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    // A std::bad_alloc thrown while any event is delivered stops here. The event counts as not
    // handled, and the event loop goes on after the message.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        QMessageBox::critical(activeWindow(), QStringLiteral("Varnok"),
                              QStringLiteral("内存不足，操作没有完成。"));
        return false;
    }
}

bool Application::LoadQtChineseTexts() {
    // The translator is a child of the application object, so it lives as long as the application.
    // A failed load deletes it at once rather than leaving it unused.
    auto *texts = new QTranslator(QCoreApplication::instance());
    if (!texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}

} // namespace varnok
