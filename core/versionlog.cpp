// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/versionlog.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>
#include <xxhash.h>

namespace varnok {

namespace {

// A step is stored as one letter whose index here is the HistoryStep value, so "W" is Write and
// "T" is TakenOver; strchr also finds the closing zero, which ParseStateLine refuses.
constexpr char StepLetters[] = "WURST"; // in the order of HistoryStep

// An unknown time is written as "-", a known one as milliseconds since the epoch; ParseTime reads
// both forms back.
QByteArray TimeField(const QDateTime &time) {
    return time.isValid() ? QByteArray::number(time.toMSecsSinceEpoch()) : QByteArray("-");
}

// "-" succeeds with an invalid time; a field that is not a number fails and leaves *time as it
// was.
bool ParseTime(QByteArrayView field, QDateTime *time) {
    if (field == "-") {
        *time = QDateTime();
        return true;
    }
    bool ok = false;
    const qint64 ms = field.toLongLong(&ok);
    if (ok)
        *time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return ok;
}

// A line's fields, split at single spaces, viewed in place: the log is read
// at every write.
constexpr qsizetype MaxFields = 8;
// The views point into the line given to SplitLine and are valid only while that text is.
struct Fields {
    QByteArrayView At[MaxFields];
    qsizetype Count = 0; // MaxFields + 1 when there are more
};

// Example: "D 12" gives the fields "D" and "12". Two spaces in a row give an empty field, and a
// ninth field sets Count to MaxFields + 1 without being stored, so no line matches any expected
// count by accident.
Fields SplitLine(QByteArrayView line) {
    Fields fields;
    for (qsizetype start = 0;;) {
        const qsizetype space = line.indexOf(' ', start);
        if (fields.Count == MaxFields) {
            fields.Count = MaxFields + 1;
            return fields;
        }
        fields.At[fields.Count++] = line.sliced(start, (space < 0 ? line.size() : space) - start);
        if (space < 0)
            return fields;
        start = space + 1;
    }
}

// Field order: "S", sequence, step letter, stood, replaced, size, hash, content. Sequence must be
// positive, size not negative, and the replaced time known; stood may be "-".
bool ParseStateLine(const Fields &line, LoggedState *state) {
    const QByteArrayView *fields = line.At;
    if (line.Count != 8 || fields[0] != "S" || fields[2].size() != 1)
        return false;
    bool seqOk = false;
    bool sizeOk = false;
    state->Sequence = fields[1].toLongLong(&seqOk);
    const char *step = std::strchr(StepLetters, fields[2][0]);
    state->Size = fields[5].toLongLong(&sizeOk);
    if (!seqOk || !sizeOk || !step || *step == '\0' || state->Sequence <= 0 || state->Size < 0)
        return false;
    state->Step = HistoryStep(step - StepLetters);
    if (!ParseTime(fields[3], &state->Stood) || !ParseTime(fields[4], &state->Replaced) ||
        !state->Replaced.isValid())
        return false;
    // "-" means the hash is unknown; otherwise the field must be 32 characters that decode to 16
    // bytes, so a non-hex character (which decodes to fewer bytes) fails the line.
    state->Hash = fields[6] == "-" ? QByteArray() : QByteArray::fromHex(fields[6].toByteArray());
    if (fields[6] != "-" && (fields[6].size() != 32 || state->Hash.size() != 16))
        return false;
    // Decoded only when a "%" is there, which saves the work for most names; the result must be a
    // single plain name inside the folder, never empty, ".", ".." or a path.
    state->Content = fields[7].contains('%') ? QByteArray::fromPercentEncoding(fields[7].toByteArray())
                                             : fields[7].toByteArray();
    return !state->Content.isEmpty() && !state->Content.contains('/') && state->Content != "." &&
           state->Content != "..";
}

// The state that stood at the moment: begun at or before it, replaced after it.
qsizetype StateAt(const QList<LoggedState> &newestFirst, const QDateTime &moment) {
    // Newest first, so the first match is the state written latest; an unknown Stood counts as
    // begun before any moment. Returns -1 when no state spans the moment.
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const LoggedState &state = newestFirst[i];
        if ((!state.Stood.isValid() || state.Stood <= moment) && state.Replaced > moment)
            return i;
    }
    return -1;
}

} // namespace

ParsedLog ParseLog(const QByteArray &text) {
    ParsedLog log;
    QSet<qint64> dropped;
    QHash<QByteArray, QByteArray> learned; // content, hash
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = text.indexOf('\n', at);
        // Without a closing newline the last line may be torn, so it is left out.
        if (end < 0)
            break; // a last line without its end was cut short
        const Fields fields = SplitLine(QByteArrayView(text).sliced(at, end - at));
        at = end + 1;
        LoggedState state;
        bool ok = false;
        // An "H" line with a malformed hash or an empty name is skipped; a later "H" for the same
        // content replaces an earlier one.
        if (fields.Count == 3 && fields.At[0] == "H") {
            const QByteArray hash = QByteArray::fromHex(fields.At[1].toByteArray());
            const QByteArray content = QByteArray::fromPercentEncoding(fields.At[2].toByteArray());
            if (fields.At[1].size() == 32 && hash.size() == 16 && !content.isEmpty())
                learned.insert(content, hash);
        } else if (fields.Count == 2 && fields.At[0] == "D") {
            // A dropped number still counts towards LastSequence, so a new state never reuses it.
            const qint64 sequence = fields.At[1].toLongLong(&ok);
            if (ok) {
                dropped.insert(sequence);
                ++log.Drops;
                log.LastSequence = qMax(log.LastSequence, sequence);
            }
        } else if (ParseStateLine(fields, &state)) {
            log.LastSequence = qMax(log.LastSequence, state.Sequence);
            // Mentioned is filled before drops are removed, so a dropped state's content is still
            // known as named.
            log.Mentioned.insert(state.Content);
            log.States.append(state);
        }
    }
    // Drops are applied after all lines are read, so a "D" line removes its state wherever it
    // appears in the log.
    log.States.removeIf([&](const LoggedState &state) { return dropped.contains(state.Sequence); });
    if (!learned.isEmpty())
        for (LoggedState &state : log.States)
            if (state.Hash.isEmpty())
                state.Hash = learned.value(state.Content);
    // Stable, so states sharing a sequence keep their order in the file.
    std::stable_sort(log.States.begin(), log.States.end(),
                     [](const LoggedState &a, const LoggedState &b) { return a.Sequence < b.Sequence; });
    return log;
}

// The inverse of ParseStateLine; percent-encoding the content escapes spaces and "%", so the line
// always splits into exactly eight fields.
QByteArray LogLine(const LoggedState &state) {
    return "S " + QByteArray::number(state.Sequence) + ' ' + StepLetters[int(state.Step)] + ' ' +
           TimeField(state.Stood) + ' ' + TimeField(state.Replaced) + ' ' + QByteArray::number(state.Size) +
           ' ' + (state.Hash.isEmpty() ? QByteArray("-") : state.Hash.toHex()) + ' ' +
           state.Content.toPercentEncoding() + '\n';
}

QByteArray DropLine(qint64 sequence) {
    return "D " + QByteArray::number(sequence) + '\n';
}

QByteArray HashLine(const QByteArray &content, const QByteArray &hash) {
    return "H " + hash.toHex() + ' ' + content.toPercentEncoding() + '\n';
}

QList<bool> ThinnedStates(const QList<LoggedState> &newestFirst, const QDateTime &now, int maxStates,
                          int keptDays, int keptMonths) {
    QList<bool> keep(newestFirst.size(), false);
    // A negative maxStates keeps nothing by count.
    for (qsizetype i = 0; i < qMin<qsizetype>(maxStates, keep.size()); ++i)
        keep[i] = true;
    const QDate today = now.toUTC().date();
    const auto keepAt = [&](const QDate &day) {
        const qsizetype i = StateAt(newestFirst, QDateTime(day, QTime(0, 0), Qt::UTC));
        if (i >= 0)
            keep[i] = true;
    };
    // Today's midnight ended yesterday; the first of a month ended the month before.
    for (int day = 0; day < keptDays; ++day)
        keepAt(today.addDays(-day));
    // With keptMonths 2, the states standing at the first of this month and of the month before
    // are kept.
    const QDate firstOfMonth(today.year(), today.month(), 1);
    for (int month = 0; month < keptMonths; ++month)
        keepAt(firstOfMonth.addMonths(-month));
    return keep;
}

QByteArray ContentHash(int fd) {
    XXH3_state_t *state = XXH3_createState();
    if (!state || XXH3_128bits_reset(state) != XXH_OK) {
        XXH3_freeState(state);
        return QByteArray();
    }
    // Small enough to come from the heap again at every call, not from pages
    // newly mapped (and faulted in) for each one.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    // pread from offset 0 hashes the whole file whatever its current position; EINTR retries, and
    // any other read error makes the result empty.
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        XXH3_128bits_update(state, buffer.constData(), size_t(got));
        at += got;
    }
    XXH128_canonical_t canonical;
    // The canonical form is big-endian, so the 16 bytes, and their hex in the log, do not depend
    // on the machine.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state));
    XXH3_freeState(state);
    return ok ? QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof(canonical.digest))
              : QByteArray();
}

// Gives the same 16 bytes as the descriptor version for the same content, so hashes from either
// compare equal.
QByteArray ContentHash(const QByteArray &bytes) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.constData(), size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof(canonical.digest));
}

} // namespace varnok
