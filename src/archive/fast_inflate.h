// SPDX-License-Identifier: MIT
// Whole-buffer inflating through libdeflate, taken only where its result is
// the one zlib gives. libdeflate accepts some streams that zlib refuses
// (length codes 286 and 287 and distance codes 30 and 31 in fixed-code
// blocks, more than 286 length or 30 distance codes in a block header,
// matches through an empty or one-code distance code), and no result it
// returns shows whether a stream used them. So its result stands only for
// streams whose shape rules them out, and only when it inflated cleanly:
// every input byte used, exactly the expected length out. For anything
// else these functions return false and the caller runs zlib as it always
// did, so every diagnostic stays zlib's. A build without libdeflate always
// returns false.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nolt::archive::fast_inflate {

// True when the build has libdeflate; without it the functions below always
// return false.
#ifdef NOLTSV_HAVE_LIBDEFLATE
inline constexpr bool kAvailable = true;
#else
inline constexpr bool kAvailable = false;
#endif

// Raw deflate data that fill in exactly and inflate to exactly outSize
// bytes. True: out holds them. False: zlib has to decide, and out may hold
// anything.
bool inflateRaw(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

// A whole gzip file: one member with nothing after it, inflating to exactly
// outSize bytes that match its trailer. True: out holds them. False: zlib
// has to decide, and out may hold anything.
bool inflateGzip(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

// The shape test on raw deflate data: true for streams on which zlib and
// libdeflate agree. Block headers are read as zlib reads them. A stored
// block passes when its length matches its complement. A fixed-code block
// is decoded (without output) and passes without length codes 286 and 287
// and distance codes 30 and 31. A block with its own codes passes as the
// last block, when zlib accepts its header and its codes are complete and
// hold no length code above 285 and no distance code above 29; before the
// last it does not pass (finding the next header would mean decoding it).
bool shapeAgrees(const std::uint8_t* in, std::size_t inSize);

// Where the deflate data of a gzip member start, when its header is one
// zlib and libdeflate read alike (no header CRC, no reserved flags); 0 when
// it is not.
std::size_t gzipDataStart(const std::uint8_t* in, std::size_t inSize);

}  // namespace nolt::archive::fast_inflate
