#pragma once

#include <QByteArray>
#include <QString>

namespace storage {

// File names are bytes; most are UTF-8, some are not (Latin-1 names from old
// systems and archives). A name's text keeps every byte: valid UTF-8 is
// decoded, and each byte of an invalid sequence becomes the lone surrogate
// U+DC80 + (byte - 0x80), as Python's "surrogateescape" does, so the name
// can be opened again, packed and shown. fileNameBytes() gives back the
// exact bytes.
QString fileNameText(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& text);

// True when the text holds such an escaped byte, so its bytes are not UTF-8.
bool holdsRawBytes(const QString& text);

} // namespace storage
