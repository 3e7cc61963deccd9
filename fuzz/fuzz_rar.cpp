// Any bytes as a RAR archive: the format test, opening with and without a
// password, as one archive and as a set of two volumes, listing, and writing
// every entry into a sink that stops after a few megabytes.

#include "formats/error.h"
#include "formats/memory_stream.h"
#include "formats/rar/rar_archive.h"
#include "fuzz/capped_sink.h"
#include "platform/storage/error.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr std::uint64_t kOutputCap = 8 * 1024 * 1024;

void exercise(const std::vector<storage::InputStream*>& volumes, const std::optional<QString>& password)
{
    formats::OpenOptions options;
    options.password = password;
    std::unique_ptr<formats::Archive> archive;
    try {
        archive = formats::rar::open(volumes, options);
    } catch (const formats::Error&) {
        return;
    }
    (void)archive->isVolume();
    std::int64_t last = 0;
    archive->onBytesRead = [&last](std::int64_t bytes) { last = bytes; };
    for (const formats::Entry& entry : archive->entries()) {
        fuzzing::CappedSink sink(kOutputCap);
        try {
            archive->writeEntry(entry, sink);
        } catch (const formats::Error&) {
        } catch (const storage::Error&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("velmor.formats.rar.warning=false"));
        return true;
    }();
    (void)quiet;

    formats::MemoryInputStream stream(data, size);
    (void)formats::rar::isRar(stream);
    exercise({&stream}, std::nullopt);
    exercise({&stream}, QStringLiteral("test"));

    // The same bytes twice as a volume set: split entries meet a continuation.
    formats::MemoryInputStream again(data, size);
    exercise({&stream, &again}, std::nullopt);
    return 0;
}
