/*
 * Keeps the compressed assets as key and byte-span pairs and decodes one only when it is asked
 * for. get scans the entries for an exact key and runs brotli_decode on that stream. digests joins
 * the global digest list with the page's own.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

namespace oh::shell {

AssetTable::AssetTable(std::vector<StoredAsset> entries, std::vector<std::string> global_digests,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_digests)
    : entries_(std::move(entries)),
      global_digests_(std::move(global_digests)),
      page_digests_(std::move(page_digests)) {}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    // A linear scan; with duplicate keys the first entry answers, even when its stream fails to
    // decode.
    for (const StoredAsset& entry : entries_)
        if (entry.key == key) return brotli_decode(entry.stored);
    return std::nullopt;
}

std::vector<std::string> AssetTable::digests(std::string_view html_key) const {
    std::vector<std::string> result = global_digests_;
    if (auto own = page_digests_.find(html_key); own != page_digests_.end())
        result.insert(result.end(), own->second.begin(), own->second.end());
    return result;
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> stored) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr) return std::nullopt;
    std::string out;
    const uint8_t* next_in = stored.data();
    size_t available_in = stored.size();
    BrotliDecoderResult result;
    // Output comes in 16 KiB pieces; the decoder reports NEEDS_MORE_OUTPUT while a piece fills,
    // and sizeof chunk minus available_out is how much it wrote.
    do {
        uint8_t chunk[16384];
        uint8_t* next_out = chunk;
        size_t available_out = sizeof chunk;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // The loop also ends on NEEDS_MORE_INPUT. All input was supplied at once, so that result means
    // a truncated or empty stream, which the check below rejects.
    BrotliDecoderDestroyInstance(decoder);
    // Trailing bytes after the end of the stream are as wrong as a truncated one.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

}  // namespace oh::shell
