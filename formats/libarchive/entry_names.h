#pragma once

#include "formats/archive.h"

#include <QString>

namespace formats::libarchive {

// A name from libarchive's UTF-8 accessor when it has one; else from the raw
// bytes: valid UTF-8 stays UTF-8; a ZIP name (stored without the UTF-8 flag
// in the zipper's code page) is read as CP437, the code page the ZIP format
// names, or as CP932 where a Shift-JIS trail byte would otherwise read as a
// backslash; any other name keeps its bytes (storage::fileNameText), as tar
// writes them. Null stays null.
QString decodeName(const char* utf8, const char* raw, Format format);

// What a gzip member without a stored name is called: the archive's file name
// without its last extension ("x.txt.gz" gives "x.txt"), with ".tgz" and ".taz"
// becoming ".tar", as gunzip names its output.
QString nameWithoutGzipExtension(const QString& archiveName);

} // namespace formats::libarchive
