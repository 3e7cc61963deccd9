#pragma once

#include <QString>

namespace formats::libarchive {

// A name from libarchive's UTF-8 accessor when it has one; else the raw bytes
// read as UTF-8 when they are valid UTF-8, and as Latin-1 when not (old tar
// and ZIP writers stored the local 8-bit code page). Null stays null.
QString decodeName(const char* utf8, const char* raw);

// What a gzip member without a stored name is called: the archive's file name
// without its last extension ("x.txt.gz" gives "x.txt"), with ".tgz" and ".taz"
// becoming ".tar", as gunzip names its output.
QString nameWithoutGzipExtension(const QString& archiveName);

} // namespace formats::libarchive
