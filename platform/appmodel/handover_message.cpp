/*
 * Builds and parses the framed message one process sends another. encode puts the magic, the
 * length and the JSON into one buffer. On the receiving side payloadLength needs only the first
 * eight bytes, so a reader can learn how much to wait for before it calls decode. decode repeats
 * that header check and stops at the first broken rule, so the caller gets a fully checked message
 * or nothing.
 */
#include "handover_message.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace appmodel {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'M', '1'};

} // namespace

QByteArray HandoverMessage::encode() const
{
    QJsonArray args;
    for (const QString& argument : arguments) {
        args.append(argument);
    }
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("cwd"), workDir}, {QStringLiteral("args"), args}})
            .toJson(QJsonDocument::Compact);
    QByteArray message(kMagic, sizeof kMagic);
    char length[4];
    // Counts the payload only, not the header: 300 bytes of JSON give 00 00 01 2C and a message of
    // 308 bytes.
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    message.append(length, sizeof length);
    message.append(payload);
    return message;
}

std::optional<quint32> HandoverMessage::payloadLength(const QByteArray& header)
{
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kMagic, sizeof kMagic))) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(header.constData() + sizeof kMagic);
    // The upper bound is inclusive: 1048576 passes, 1048577 does not.
    if (length == 0 || length > kMaxPayload) {
        return std::nullopt;
    }
    return length;
}

std::optional<HandoverMessage> HandoverMessage::decode(const QByteArray& message)
{
    const auto length = payloadLength(message);
    // An exact match: an announced length of 20 needs 28 bytes here, and 27 or 29 are both
    // refused.
    if (!length || message.size() != kHeaderSize + static_cast<qsizetype>(*length)) {
        return std::nullopt;
    }
    const QByteArray payload = message.mid(kHeaderSize);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing key reads as an undefined value, neither string nor array. With both keys present,
    // a size of 2 rules out extra ones.
    if (object.size() != 2 || !object.value(QStringLiteral("cwd")).isString() ||
        !object.value(QStringLiteral("args")).isArray()) {
        return std::nullopt;
    }
    HandoverMessage decoded;
    decoded.workDir = object.value(QStringLiteral("cwd")).toString();
    if (!QDir::isAbsolutePath(decoded.workDir) || decoded.workDir.contains(QChar(0))) {
        return std::nullopt;
    }
    const QJsonArray args = object.value(QStringLiteral("args")).toArray();
    if (args.size() > kMaxArguments) {
        return std::nullopt;
    }
    for (const QJsonValue& value : args) {
        if (!value.isString() || value.toString().contains(QChar(0))) {
            return std::nullopt;
        }
        decoded.arguments << value.toString();
    }
    return decoded;
}

} // namespace appmodel
