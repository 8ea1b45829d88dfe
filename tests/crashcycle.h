// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The writes that the crash-consistency test interrupts: a stash file going
// round empty list -> A -> B -> empty list, a database file going round
// A -> B, and a database file that the item database document keeps, going
// round A -> A with one record added -> A as a record is saved and its row
// deleted. Each content is several megabytes so that a kill often lands
// inside a write. Shared by the test and by the child process it kills, so
// that both agree on every legal content.
#include "core/itemdatabase.h"
#include "core/stashwriter.h"
#include "core/versionstore.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace varnok::crashcycle {

enum class Target { Stash, Database, Document };

inline std::optional<Target> TargetNamed(const char *name) {
    const QByteArray n(name);
    if (n == "stash")
        return Target::Stash;
    if (n == "database")
        return Target::Database;
    if (n == "document")
        return Target::Document;
    return std::nullopt;
}

inline int StepCount(Target target) {
    return target == Target::Stash ? 3 : 2;
}

inline QString FileName(Target target) {
    return target == Target::Stash ? QStringLiteral("stash.vlk") : QStringLiteral("database.txt");
}

// An origin-form item of the given size whose filler bytes never look like a record start.
inline QString BigItem(int size, char filler) {
    QByteArray item(size, filler);
    const QByteArray head = QByteArray::fromHex("1000A000050008");
    item.replace(0, head.size(), head);
    return QString::fromLatin1(item.toHex().toUpper());
}

// Built from repeated blocks so that the child spends its time writing, not building text.
inline QString DatabaseTextA() {
    QString block;
    for (int i = 0; i < 100; ++i)
        block += QStringLiteral("物品%1|1X1|说明 %1|1000A0000500F87CEF03\r\n").arg(i);
    return block.repeated(600); // about 2.6 MB
}

inline QList<DatabaseRecord> DatabaseRecordsB() {
    const DatabaseRecord record{QStringLiteral("盾"), QStringLiteral("2X2"),
                                QStringLiteral("第二件 ").repeated(4),
                                QStringLiteral("0000300000000A110203")};
    return QList<DatabaseRecord>(60000, record); // about 4 MB
}

inline bool StashStep(const QString &path, int step, ReplaceObserver *observer) {
    switch (step) {
    case 0:
        return ResetStash(path, nullptr, observer) == WriteResult::Done;
    // Copies are records only within rows 0-11 and an item text holds at most
    // 16383 bytes, so the files grow by long items rather than by many.
    case 1: // about 1.6 MB
        return AppendCopies(path, BigItem(16000, '\x5A'), 100, 1, 1, 0, 0, nullptr, observer) ==
               WriteResult::Done;
    default: // about 1.9 MB more
        return AppendCopies(path, BigItem(16000, '\x3C'), 120, 1, 1, 0, 0, nullptr, observer) ==
               WriteResult::Done;
    }
}

inline bool DatabaseStep(const QString &path, int step, ReplaceObserver *observer) {
    if (step == 0)
        return WriteDatabaseFile(path, DatabaseTextA(), nullptr, observer);
    return SaveDatabaseFile(path, DatabaseRecordsB(), nullptr, observer);
}

// The record that the document's cycle saves and then deletes again.
inline DatabaseRecord AddedRecord() {
    return DatabaseRecord{QStringLiteral("新护符"), QStringLiteral("1X1"), QStringLiteral("存了又删"),
                          QStringLiteral("1000A0000500F87CEF03")};
}

// Brings the file to the content after step 0, from which the cycle starts.
inline bool Prepare(Target target, const QString &path) {
    switch (target) {
    case Target::Stash: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("JM\0\0", 4) != 4)
            return false;
        return StashStep(path, 0, nullptr);
    }
    case Target::Database:
        return DatabaseStep(path, 0, nullptr);
    case Target::Document:
        return WriteDatabaseFile(path, DatabaseTextA(), nullptr);
    }
    return false;
}

// Runs the steps of one target on one file, keeping each replaced content in
// the version store. The document target works as the program does: the
// document reads the file once, and each step changes its list, which writes
// the whole file at once (step 1 saves AddedRecord, step 0 deletes the last row).
class Writer {
public:
    Writer(Target target, const QString &path, VersionStore *store)
        : m_target(target), m_path(path), m_store(store) {}

    // Reads the file into the document; the other targets need nothing.
    bool Start() {
        if (m_target != Target::Document)
            return true;
        m_document = std::make_unique<DatabaseDocument>(m_path, m_store);
        return m_document->Load().ok();
    }

    // Runs one step; afterwards the file holds the content numbered step.
    bool Run(int step) {
        switch (m_target) {
        case Target::Stash:
            return StashStep(m_path, step, m_store);
        case Target::Database:
            return DatabaseStep(m_path, step, m_store);
        case Target::Document:
            return step == 1 ? m_document->AddRecord(AddedRecord()).ok()
                             : m_document->DeleteRow(m_document->Rows()->rowCount() - 1).ok();
        }
        return false;
    }

private:
    Target m_target;
    QString m_path;
    VersionStore *m_store;
    std::unique_ptr<DatabaseDocument> m_document;
};

} // namespace varnok::crashcycle
