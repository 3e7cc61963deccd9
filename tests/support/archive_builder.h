#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

struct ArchiveEntrySpec {
    ArchiveEntrySpec(QString n, QString d = {}, QString t = QStringLiteral("file"), QString link = {})
        : name(std::move(n)), data(std::move(d)), type(std::move(t)), target(std::move(link)) {}
    QString name;
    QString data;
    QString type; // file, dir, symlink, hardlink, fifo
    QString target;
};

// Writes a ZIP, TAR or TAR.GZ ("zip", "tar", "tar.gz") exactly as described,
// through python3's zipfile and tarfile, so hostile names survive.
QString makeArchive(const QString& format, const QString& path, const std::vector<ArchiveEntrySpec>& entries);

// Writes a ZIP whose entries' data overlap (overlapping_zip.py): "shared" (ten
// entries over one local header) or "partial" (the first reaches into the second).
QString makeOverlappingZip(const QString& kind, const QString& path);

} // namespace testsupport
