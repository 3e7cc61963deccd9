#include "formats/zip/zip_reader.h"

#include "formats/error.h"
#include "formats/libarchive/entry_names.h"
#include "formats/libarchive/zip_overlap.h"
#include "formats/zip/decompressors.h"
#include "formats/zip/entry_reader.h"
#include "formats/zip/zip_archive.h"
#include "formats/zip/zip_directory.h"
#include "formats/zip/zip_records.h"
#include "platform/storage/file_names.h"

#include <algorithm>

namespace formats::zip {

namespace {

constexpr std::uint8_t kHostDos = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeDirectory = 0040000;
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kTypeSymlink = 0120000;
constexpr std::uint32_t kTypeFifo = 0010000;
// A link target longer than this is not a link target.
constexpr std::uint64_t kMaxLinkData = 64 * 1024;

QString entryName(const QByteArray& bytes, bool utf8)
{
    return libarchive::decodeName(utf8 ? bytes.constData() : nullptr, bytes.constData(), Format::Zip);
}

// Windows zippers may separate folders with backslashes; in a name without a
// slash, from a DOS host, they become slashes. Where the name is not ASCII,
// whether that happens depends on the locale: nullopt, read elsewhere.
std::optional<QByteArray> withSlashes(QByteArray name, std::uint8_t host)
{
    if (host != kHostDos || name.contains('/') || !name.contains('\\')) {
        return name;
    }
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;
    }
    return name.replace('\\', '/');
}

// What the entry is, as the host that wrote it records it; nullopt for the
// kinds read elsewhere (devices, sockets).
std::optional<ZipArchive::Kind> kindOf(const DirectoryRecord& record, const QString& key)
{
    std::optional<ZipArchive::Kind> kind = ZipArchive::Kind::Regular;
    if (record.host == kHostUnix) {
        const std::uint32_t type = (record.externalAttributes >> 16) & kTypeMask;
        if (type == kTypeDirectory) {
            kind = ZipArchive::Kind::Directory;
        } else if (type == kTypeSymlink) {
            kind = ZipArchive::Kind::Symlink;
        } else if (type != kTypeRegular && type != 0 && type != kTypeFifo) {
            // A FIFO is what Info-ZIP records for data it read from a pipe: a file.
            kind = std::nullopt;
        }
    } else if (record.host == kHostDos && (record.externalAttributes & kDosDirectory) != 0) {
        kind = ZipArchive::Kind::Directory;
    }
    // The name decides over the attributes.
    if (key.endsWith(QLatin1Char('/'))) {
        kind = ZipArchive::Kind::Directory;
    }
    return kind;
}

bool readable(const DirectoryRecord& record)
{
    if ((record.flags & (kFlagStrongEncryption | kFlagMaskedDirectory)) != 0) {
        return false;
    }
    const bool encrypted = (record.flags & kFlagEncrypted) != 0;
    if (record.method == kMethodAes ? !encrypted || !record.aes : record.aes.has_value()) {
        return false;
    }
    const std::uint16_t method = record.method == kMethodAes ? record.aes->method : record.method;
    return isSupportedMethod(method);
}

// A link's target is its data; read now, it is known before it is written.
std::optional<QByteArray> linkTarget(storage::InputStream& stream, const DirectoryRecord& record)
{
    if ((record.flags & kFlagEncrypted) != 0 || record.compressedSize > kMaxLinkData
        || record.uncompressedSize > kMaxLinkData
        || (record.method != kMethodStored && record.method != kMethodDeflate)) {
        return std::nullopt;
    }
    // A byte to spare: the read that finds the end needs room to look.
    QByteArray text(static_cast<qsizetype>(record.uncompressedSize) + 1, '\0');
    try {
        EntryReader reader(stream, record, {});
        auto* out = reinterpret_cast<unsigned char*>(text.data());
        std::size_t got = 0;
        while (const std::size_t n = reader.read(out + got, static_cast<std::size_t>(text.size()) - got)) {
            got += n;
        }
        text.truncate(static_cast<qsizetype>(got));
    } catch (const Error&) {
        return std::nullopt;
    }
    return storage::fileNameBytes(entryName(text, (record.flags & kFlagUtf8) != 0));
}

} // namespace

std::unique_ptr<Archive> openZip(storage::InputStream& stream, const OpenOptions& options)
{
    // The same refusal, with the same message, as on the other path.
    libarchive::checkZipEntriesApart(stream, 0);
    std::optional<std::vector<DirectoryRecord>> records = readDirectory(stream);
    if (!records) {
        return nullptr;
    }
    std::vector<Entry> entries;
    std::vector<ZipArchive::Item> items;
    entries.reserve(records->size());
    items.reserve(records->size());
    for (DirectoryRecord& record : *records) {
        Entry entry;
        entry.index = entries.size();
        // The host here is the local header's "version needed" one, as the other reader takes it.
        const bool fromExtra = !record.unicodeName.isNull();
        const std::optional<QByteArray> name =
            withSlashes(fromExtra ? record.unicodeName : record.name, record.localHost);
        if (!name) {
            return nullptr;
        }
        entry.key = entryName(*name, fromExtra || (record.flags & kFlagUtf8) != 0);
        const std::optional<ZipArchive::Kind> kind = kindOf(record, entry.key);
        if (!kind || !readable(record)) {
            return nullptr;
        }
        entry.isDirectory = *kind == ZipArchive::Kind::Directory;
        // A folder by its attributes alone is named as one.
        if (entry.isDirectory && !entry.key.endsWith(QLatin1Char('/'))) {
            entry.key += QLatin1Char('/');
        }
        entry.isEncrypted = (record.flags & kFlagEncrypted) != 0;
        entry.size = static_cast<std::int64_t>(record.uncompressedSize);
        ZipArchive::Item item;
        item.kind = *kind;
        if (item.kind == ZipArchive::Kind::Symlink) {
            std::optional<QByteArray> target = linkTarget(stream, record);
            if (!target) {
                return nullptr;
            }
            item.linkText = *target;
            entry.size = item.linkText.size();
        }
        item.record = std::move(record);
        entries.push_back(std::move(entry));
        items.push_back(std::move(item));
    }
    return std::make_unique<ZipArchive>(stream, options, std::move(entries), std::move(items));
}

} // namespace formats::zip
