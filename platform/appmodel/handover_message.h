#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace appmodel {

// What a second process hands to the running one: its working folder and its
// command line. On the wire: "VLM1", the payload's length (4 bytes, big
// endian), then the payload, a UTF-8 JSON object {"cwd": "...", "args": [...]}.
struct HandoverMessage {
    QString workDir;
    QStringList arguments;

    static constexpr qsizetype kHeaderSize = 8;
    static constexpr quint32 kMaxPayload = 1 << 20;
    static constexpr qsizetype kMaxArguments = 4096;

    QByteArray encode() const;

    // The payload length a header announces; none when the header is not ours
    // or announces more than kMaxPayload.
    static std::optional<quint32> payloadLength(const QByteArray& header);
    // A whole message (header and payload); none unless every rule holds.
    static std::optional<HandoverMessage> decode(const QByteArray& message);
};

} // namespace appmodel
