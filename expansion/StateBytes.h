/*
 * Encodes and decodes the fixed-order fields of a snapshot chunk. StateWriter appends
 * little-endian integers, booleans as one byte, length-prefixed text and raw bytes to a buffer
 * that the caller takes through bytes(). StateReader walks a chunk's vector with the same calls in
 * the same order. Any read that runs past the end turns ok() false, so a caller can check once
 * after all its reads.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrove {

// A device's state as snapshot bytes: little-endian fields in a fixed order.
class StateWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    // Text is a 32-bit byte count followed by the characters, with no terminator.
    void Text(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Bytes(const std::uint8_t* data, std::size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
    // Returning a reference lets callers move the buffer into a chunk rather than copy it.
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void Le(std::uint64_t v, int count) {
        // Least significant byte first: U16(0x1234) appends &34 then &12.
        for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

// Reads them back; a read past the end gives zeros and makes ok() false, so a short chunk is
// refused after one pass.
class StateReader {
public:
    // Only a reference is kept, so the vector must outlive the reader.
    explicit StateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
    bool Bool() { return U8() != 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
    std::uint64_t U64() { return Le(8); }
    std::string Text(std::size_t maxLength) {
        const std::uint32_t length = U32();
        // The length is checked against the bytes left as well as against maxLength, so a damaged
        // length fails here without reading anything.
        if (length > maxLength || length > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return text;
    }
    bool Bytes(std::uint8_t* data, std::size_t count) {
        // On failure nothing is copied, the position stays where it was, and ok_ turns false,
        // which ok() then reports.
        if (count > bytes_.size() - at_) return ok_ = false;
        for (std::size_t i = 0; i < count; ++i) data[i] = bytes_[at_ + i];
        at_ += count;
        return true;
    }
    bool Skip(std::size_t count) {
        if (count > bytes_.size() - at_) return ok_ = false;
        at_ += count;
        return true;
    }
    // Every field was there, and nothing is left over.
    bool ok() const { return ok_ && at_ == bytes_.size(); }

private:
    std::uint64_t Le(int count) {
        // A short read moves to the end, so every later read also fails and returns zero.
        if (static_cast<std::size_t>(count) > bytes_.size() - at_) {
            ok_ = false;
            at_ = bytes_.size();
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) v |= static_cast<std::uint64_t>(bytes_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += static_cast<std::size_t>(count);
        return v;
    }
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace kestrove
