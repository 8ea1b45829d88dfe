// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/clireply.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QMetaEnum>

namespace varnok {

// Writes only the compact one-line object with JSON, else only the lines, and flushes. It always
// returns ExitDone, so a command can return it directly.
int CliReply::Done(const QJsonObject &object, const QStringList &lines) {
    if (m_json) {
        m_out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const QString &line : lines)
            m_out << line << '\n';
    }
    m_out.flush();
    return ExitDone;
}

int CliReply::DoneBytes(const QByteArray &utf8) {
    // Text buffered in the stream is flushed first, so the raw bytes written to the device come
    // after it. A stream without a device gets the bytes decoded back to text.
    m_out.flush();
    if (QIODevice *device = m_out.device())
        device->write(utf8);
    else
        m_out << QString::fromUtf8(utf8);
    m_out.flush();
    return ExitDone;
}

void CliReply::AppendJsonString(QByteArray &out, const QString &text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The message goes to standard error in both modes. With --json, an object
// {"error":{code,message,file}} also goes to standard output; file is empty for wrong use.
int CliReply::Fail(const QString &code, const QString &message, const QString &file) {
    m_err << QStringLiteral("varnok-cli: ") << message << '\n';
    m_err.flush();
    if (m_json) {
        const QJsonObject error{{QStringLiteral("code"), code},
                                {QStringLiteral("message"), message},
                                {QStringLiteral("file"), file}};
        m_out << QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)
              << '\n';
        m_out.flush();
    }
    return ExitFailed;
}

int CliReply::Fail(const Outcome &outcome, const QString &file) {
    return Fail(CodeOf(outcome.Result), outcome.Reason, file);
}

void CliReply::Notice(const QString &text) {
    m_err << QStringLiteral("varnok-cli: ") << text << '\n';
    m_err.flush();
}

// Produces the same output as any failure, but returns ExitUsage, 2, instead of 1.
int CliReply::Usage(const QString &problem) {
    Fail(CliCode::Usage, problem + QStringLiteral("（用法见 varnok-cli --help）"), QString());
    return ExitUsage;
}

// The code is the enumerator's own name through Qt's meta-enum, so renaming a WriteResult value
// changes the code scripts see.
QString CliReply::CodeOf(WriteResult result) {
    return QString::fromLatin1(QMetaEnum::fromType<WriteResult>().valueToKey(int(result)));
}

} // namespace varnok
