// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What could not reach database.txt at the end goes to a rescue file, and the
// next start offers it back.

#include "ui/form1.h"

#include "document/databasedocument.h"
#include "document/rescuefile.h"
#include "ui/form1parts.h"
#include "ui/userdialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace varnok {

void Form1::EndBySignal() {
    EndingBySignal = true;
    SaveForSessionEnd();
    close();
}

void Form1::SaveForSessionEnd() {
    int refusedRow = -1;
    if (DatabaseDoc->Loaded() && !DatabaseDoc->Save(&refusedRow).ok())
        RescueUnwritten(false);
}

// Once per session: a signal that comes while the exit's own question is
// open ends that question as a Discard, and the records are rescued already.
void Form1::RescueUnwritten(bool tell) {
    const QList<DatabaseRecord> records = DatabaseDoc->UnwrittenRecords();
    if (records.isEmpty() || RescueDone)
        return;
    RescueDone = true;
    QString path;
    const Outcome written = WriteRescueFile(QFileInfo(DatabasePath()).absolutePath(), records,
                                            QDateTime::currentDateTimeUtc(), &path);
    const QString text = RescueWrittenText(DatabasePath(), records.size(), written, path);
    // No window is seen at a logout: the session's log gets it.
    std::fprintf(stderr, "varnok: %s\n", text.toLocal8Bit().constData());
    if (tell)
        Tell(this, text, DatabaseTitle);
}

// Each waiting rescue file is offered in turn; one that was added is
// removed, one that was declined or could not be added stays for the next start.
void Form1::OfferRescuedRecords() {
    if (DatabaseDoc->ReadOnlyReason())
        return; // the start has said that nothing may be added to it
    for (const QString &path : RescueFiles(QFileInfo(DatabasePath()).absolutePath())) {
        QString reason;
        const std::optional<QList<DatabaseRecord>> records = ReadRescueFile(path, &reason);
        if (!records) {
            Tell(this, reason, DatabaseTitle);
            continue;
        }
        if (records->isEmpty() ||
            !UserDialogs::Current().AskYesNoDefaultYes(
                this, RescueOfferText(DatabasePath(), records->size(), path), DatabaseTitle))
            continue;
        const Outcome added = WriteAskingWithoutVersion([&] { return DatabaseDoc->AddRecords(*records); });
        if (!added.ok()) {
            TellUnlessDeclined(added, DatabaseTitle);
            return;
        }
        QFile::remove(path);
    }
}

} // namespace varnok
