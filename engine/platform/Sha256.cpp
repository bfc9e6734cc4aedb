/*
 * Computes SHA-256 over input that may arrive in pieces. Update gathers bytes in a 64-byte block
 * and hands each full block to Compress, which folds it into the running state. Finish sends the
 * padding through the same path and then writes out the state, so it changes the hasher and must
 * come last.
 */
#include "engine/platform/Sha256.h"

#include <algorithm>

namespace engine {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined.
constexpr uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32u - n)); }

}  // namespace

void Sha256::Compress(const uint8_t* block) {
    uint32_t w[64];
    // Bytes are joined most significant first, so the result does not depend on the host's byte
    // order. Widening before the shift keeps the top byte out of a signed int's sign bit.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
               (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
    // Each new word draws on words up to 16 places back, so they are filled in ascending order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from h down to a so that no value is overwritten before it is copied; e
        // must take d before d takes c.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state, not assigned, which chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void Sha256::Update(std::string_view bytes) {
    m_totalBytes += bytes.size();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        // Takes what fits in the open block. 100 bytes fed to an empty hasher compress one block
        // and leave 36 waiting, so how the input is split does not affect the digest.
        const size_t take = std::min(left, m_block.size() - m_blockSize);
        std::copy_n(p, take, m_block.begin() + static_cast<std::ptrdiff_t>(m_blockSize));
        m_blockSize += take;
        p += take;
        left -= take;
        if (m_blockSize == m_block.size()) {
            Compress(m_block.data());
            m_blockSize = 0;
        }
    }
}

Sha256::Digest Sha256::Finish() {
    // Read before the padding goes through Update, which raises m_totalBytes too.
    const uint64_t bits = m_totalBytes * 8u;
    // Padding: a one bit, zeros up to 56 bytes into a block, then the message length in bits.
    const size_t padding = (m_blockSize < 56 ? 56 : 120) - m_blockSize;
    // With 3 bytes waiting, padding is 53 and the tail 61, ending one block. With 60 waiting, the
    // length no longer fits: padding is 60 and the tail 68, ending a second block.
    std::string tail(padding + 8, '\0');
    tail[0] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i) tail[padding + static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    Update(tail);
    Digest digest{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(m_state[i] >> (24 - 8 * j));
    return digest;
}

std::string Sha256::ToHex(const Digest& digest, size_t byteCount) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // A byteCount above 32 is cut to the digest's size.
    for (size_t i = 0; i < std::min(byteCount, digest.size()); ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string Sha256::Hex(std::string_view bytes) {
    Sha256 hasher;
    hasher.Update(bytes);
    return ToHex(hasher.Finish());
}

}  // namespace engine
