// A little-endian byte sink: the encoders put their files together in memory, field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class ByteSink {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // A sink that takes at most capacity bytes; every byte put after that fails, as on a full disk.
    explicit ByteSink(std::size_t capacity = unlimited) : capacity_(capacity) {}

    // The stream's put-byte: gives back the byte written (0 to 255), or -1 when the sink is full.
    // Here, so that a writer putting thousands of bytes one by one pays no call for each.
    int put_byte(std::uint8_t value)
    {
        if (bytes_.size() >= capacity_) {
            failed_ = true;
            return -1;
        }
        bytes_.push_back(value);
        return value;
    }

    void put_u8(std::uint8_t value) { put_byte(value); }
    void put_u16le(std::uint16_t value);  // low byte first
    void put_bytes(const std::uint8_t* data, std::size_t size);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // True once any byte could not be put.
    bool failed() const { return failed_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t capacity_;
    bool failed_ = false;
};
