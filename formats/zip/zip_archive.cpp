/*
 * Writes single entries of an opened ZIP to an output stream. writeEntry() checks that the entry
 * belongs to this archive, has refuseUnwritable() reject folders and encrypted files without a
 * usable password, announces the entry, and then writes a link's text itself or leaves the file to
 * copyData(). That copies unencrypted stored data straight across and decodes everything else
 * through an EntryReader. Progress goes out through reportBytes(), and an Error during the copying
 * is thrown again with the entry's key in its message.
 */
#include "formats/zip/zip_archive.h"

#include "formats/decode_ahead.h"
#include "formats/error.h"
#include "formats/zip/decompressors.h"
#include "formats/zip/entry_reader.h"
#include "formats/zip/zip_records.h"
#include "platform/storage/copy_range.h"

#include <memory>

namespace formats::zip {

namespace {

std::string quoted(const QString& key)
{
    return "\"" + key.toStdString() + "\"";
}

} // namespace

// `stream` is held by reference, so it must outlive the archive.
ZipArchive::ZipArchive(storage::InputStream& stream, const OpenOptions& options, std::vector<Entry> entries,
                       std::vector<Item> items)
    : stream_(stream), entries_(std::move(entries)), items_(std::move(items))
{
    if (options.password) {
        // Kept apart from password_, so that a missing password and an empty one get different
        // messages.
        hasPassword_ = true;
        password_ = options.password->toUtf8();
    }
}

void ZipArchive::refuseUnwritable(std::size_t index) const
{
    const Entry& entry = entries_[index];
    if (items_[index].kind == Kind::Directory) {
        throw Error(quoted(entry.key) + " is a folder, not a file");
    }
    // A link passes even when marked encrypted: its text is already in linkText and needs no
    // password here.
    if (items_[index].kind != Kind::Regular || !entry.isEncrypted) {
        return;
    }
    if (!hasPassword_) {
        throw Error(quoted(entry.key) + " is encrypted and no password was given");
    }
    // No zipper encrypts with an empty password.
    if (password_.isEmpty()) {
        throw Error("the password does not open " + quoted(entry.key));
    }
}

void ZipArchive::writeEntry(const Entry& entry, storage::OutputStream& out)
{
    // The range test must come first, as it guards the lookup; the key then catches an entry whose
    // index fits but which came from another archive.
    if (entry.index >= entries_.size() || entries_[entry.index].key != entry.key) {
        throw Error("the entry " + quoted(entry.key) + " is not part of this archive");
    }
    const std::size_t index = entry.index;
    refuseUnwritable(index);
    // Announced only after the refusals, so a refused entry is not reported as begun.
    if (onEntryBegins) {
        onEntryBegins(entries_[index]);
    }
    const Item& item = items_[index];
    if (item.kind == Kind::Symlink) {
        if (!item.linkText.isEmpty()) {
            out.write(item.linkText.constData(), static_cast<std::size_t>(item.linkText.size()));
            reportBytes(item.linkText.size());
        }
        return;
    }
    copyData(index, out);
}

void ZipArchive::copyData(std::size_t index, storage::OutputStream& out)
{
    const Entry& entry = entries_[index];
    const DirectoryRecord& record = items_[index].record;
    std::int64_t written = 0;
    try {
        if (record.method == kMethodStored && !entry.isEncrypted) {
            std::uint32_t crc = 0;
            storage::copyRange(
                stream_, record.dataOffset, record.compressedSize, out,
                [&](std::uint64_t copied) {
                    written = static_cast<std::int64_t>(copied);
                    reportBytes(written);
                },
                &crc);
            EntryReader::check(record, record.compressedSize, crc);
            return;
        }
        std::unique_ptr<EntryReader> reader;
        try {
            reader = std::make_unique<EntryReader>(stream_, record, password_);
        } catch (const Error& error) {
            // A decoder that cannot start on an encrypted entry is put down to the password. The
            // outer handler catches this Error too and puts its own "cannot write" in front.
            if (entry.isEncrypted) {
                throw Error("the password does not open " + quoted(entry.key) + ": " + error.what());
            }
            throw;
        }
        copyDecoded([&](unsigned char* data, std::size_t size) { return reader->read(data, size); },
                    record.uncompressedSize, record.compressedSize, out, [&](std::int64_t count) {
                        written = count;
                        reportBytes(written);
                    });
    } catch (const Error& error) {
        // An entry recorded as empty whose decoder cannot even start (an
        // empty LZMA stream with its end marker): its content is what the
        // directory records, nothing, as unzip and 7-Zip read it.
        if (written == 0 && entry.size == 0 && !entry.isEncrypted) {
            // Encrypted entries do not get here, so a wrong password is still reported for an
            // empty one.
            return;
        }
        throw Error("cannot write " + quoted(entry.key) + ": " + error.what());
    }
}

void ZipArchive::reportBytes(std::int64_t written)
{
    if (onBytesRead) {
        onBytesRead(written);
    }
}

} // namespace formats::zip
