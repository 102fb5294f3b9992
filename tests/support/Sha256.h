#pragma once

// SHA-256 of a byte string as lower-case hex, for comparing outputs with the
// corpus manifest: OpenSSL's libcrypto on POSIX, the system's BCrypt on
// Windows. An empty result means the library failed.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

inline std::string Sha256Hex(std::string_view data) {
    std::array<unsigned char, 32> digest{};
#ifdef _WIN32
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // BCryptHashData takes at most 4 GiB at a time.
    for (std::size_t at = 0; ok && at < data.size(); at += 0x40000000) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 0x40000000);
        ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)),
                            static_cast<ULONG>(n), 0) >= 0;
    }
    ok = ok && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok)
        return {};
#else
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        return {};
#endif
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char value : digest) {
        out += kHex[value >> 4];
        out += kHex[value & 15];
    }
    return out;
}
