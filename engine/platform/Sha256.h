#pragma once
// SHA-256 (FIPS 180-4), for identifiers derived from machine facts that must not reveal them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    /// Feeds bytes; may be called any number of times before Finish().
    void Update(std::string_view bytes);
    /// The digest of everything fed. The hasher is spent afterwards: construct a new one.
    Digest Finish();

    /// Lowercase hex digest of `bytes` (64 characters).
    static std::string Hex(std::string_view bytes);
    /// Lowercase hex of a digest's first `byteCount` bytes (at most 32).
    static std::string ToHex(const Digest& digest, size_t byteCount = 32);

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> m_state{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<uint8_t, 64> m_block{};
    size_t m_blockSize = 0;
    uint64_t m_totalBytes = 0;
};

}  // namespace engine
