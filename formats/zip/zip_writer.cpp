/*
 * Collects named streams for a new ZIP archive and hands them all to one ZipSaver run. Adding an
 * entry only checks and records it; no stream is read until save(). The state moves from open to
 * saved or closed and never back, and adding or saving is refused once it has left open.
 */
#include "formats/zip/zip_writer.h"

#include "formats/error.h"
#include "formats/zip/zip_saver.h"
#include "platform/storage/file_names.h"

#include <QStringView>

namespace formats {

namespace {

// Each failed test throws out of the refuse lambda, so a later test can rely on the earlier ones.
void checkKey(const QString& key)
{
    const auto refuse = [&key](const char* why) {
        throw Error("cannot add \"" + key.toStdString() + "\" to the archive: " + why);
    };
    if (key.isEmpty()) {
        refuse("the name is empty");
    }
    // Bytes of a name that is not UTF-8 are kept as escapes, which are text here.
    if (!storage::holdsRawBytes(key) && !QStringView(key).isValidUtf16()) {
        refuse("the name is not valid text");
    }
    if (key.contains(QChar(u'\0'))) {
        refuse("the name holds a NUL character");
    }
    if (key.startsWith(u'/') || key.endsWith(u'/')) {
        refuse("the name starts or ends with \"/\"");
    }
    for (const QStringView level : QStringView(key).split(u'/')) {
        // "a//b" splits into "a", "" and "b" and is refused for the middle level; "..." passes,
        // being an ordinary name.
        if (level.isEmpty() || level == u"." || level == u"..") {
            refuse("the name has an empty, \".\" or \"..\" level");
        }
    }
}

} // namespace

ZipWriter::ZipWriter(ZipWriterOptions options) : options_(std::move(options))
{
    // Reads options_, as the parameter has been moved from.
    if (options_.level < 1 || options_.level > 9) {
        throw Error("the compression level must be between 1 and 9");
    }
}

ZipWriter::~ZipWriter()
{
    close();
}

std::size_t ZipWriter::entryCount() const
{
    return entries_.size();
}

void ZipWriter::checkOpen(const char* operation) const
{
    if (state_ == State::Saved) {
        throw Error(std::string("cannot ") + operation + ": the archive was already saved");
    }
    if (state_ == State::Closed) {
        throw Error(std::string("cannot ") + operation + ": the archive is closed");
    }
}

void ZipWriter::addEntry(const QString& key, storage::InputStream* stream)
{
    checkOpen("add an entry");
    if (stream == nullptr) {
        throw Error("cannot add \"" + key.toStdString() + "\" to the archive: no stream to read it from");
    }
    checkKey(key);
    zip::ZipSource source;
    source.key = key;
    const QByteArray utf8 = storage::fileNameBytes(key);
    // The limit counts stored bytes, not characters: 30000 euro signs take 90000 bytes in UTF-8
    // and are refused.
    if (utf8.size() > 0xFFFF) {
        throw Error("cannot add \"" + key.toStdString() + "\" to the archive: the name is too long");
    }
    source.name = utf8.toStdString();
    source.utf8 = !storage::holdsRawBytes(key);
    source.stream = stream;
    // Only an exact duplicate: Index.html and index.html are two files on a
    // case-sensitive file system, and both belong in the archive.
    if (keys_.contains(key)) {
        throw Error("cannot add \"" + key.toStdString() + "\" to the archive: an entry of that name is already in it");
    }
    // Nothing is recorded until every check has passed, so a refused key leaves the list and the
    // set unchanged.
    entries_.push_back(std::move(source));
    keys_.insert(key);
}

void ZipWriter::save(storage::OutputStream& out)
{
    checkOpen("save the archive");
    // A failed save cannot be repeated: the streams have been read.
    state_ = State::Saved;
    // The saver keeps references to options_ and out, so it lives only within this call.
    zip::ZipSaver saver(options_, out);
    saver.save(entries_);
}

void ZipWriter::close()
{
    state_ = State::Closed;
    entries_.clear();
    // clear() alone keeps the vector's capacity.
    entries_.shrink_to_fit();
    keys_.clear();
}

} // namespace formats
