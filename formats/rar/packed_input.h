#pragma once

// An entry's packed bytes as the decoders see them: its parts read in turn
// from their volumes, each inner part checked against its CRC, then
// decrypted as one stream across the parts.

#include "formats/rar/crc32.h"
#include "formats/rar/decoder.h"
#include "formats/rar/entry_decryptor.h"
#include "formats/rar/volume_set.h"

#include "platform/storage/streams.h"

#include <memory>
#include <string>
#include <vector>

namespace formats::rar {

struct VolumeStream {
    storage::InputStream* stream = nullptr;
    std::uint64_t size = 0;
};

class JoinedPackedInput final : public PackedInput {
public:
    // decryptor may be null (entry not encrypted). entryName is for messages.
    JoinedPackedInput(const std::vector<VolumeStream>& volumes, const ArchiveEntry& entry,
                      std::unique_ptr<EntryDecryptor> decryptor, std::string entryName);

    std::size_t read(std::uint8_t* buffer, std::size_t size) override;

private:
    std::size_t readRaw(std::uint8_t* buffer, std::size_t size);
    void fillPlain();

    const std::vector<VolumeStream>& volumes_;
    std::vector<PartRef> parts_;
    std::unique_ptr<EntryDecryptor> decryptor_;
    std::string name_;

    std::size_t part_ = 0;
    std::uint64_t partPos_ = 0;
    Crc32 partCrc_; // of the current part's raw bytes, checked for inner parts

    std::vector<std::uint8_t> plain_; // decrypted bytes not yet handed out
    std::size_t plainPos_ = 0;
    std::size_t plainEnd_ = 0;
    bool rawEnded_ = false;
};

} // namespace formats::rar
