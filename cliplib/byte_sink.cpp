// A little-endian byte sink: the encoders put their files together in memory, field by field.
#include "byte_sink.h"

#include <algorithm>

void ByteSink::put_u16le(std::uint16_t value)
{
    put_byte(static_cast<std::uint8_t>(value & 0xFF));
    put_byte(static_cast<std::uint8_t>(value >> 8));
}

void ByteSink::put_bytes(const std::uint8_t* data, std::size_t size)
{
    // As many as there is room for, in one piece; the sink is full after that when some did not fit.
    const std::size_t room = capacity_ - std::min(capacity_, bytes_.size());
    const std::size_t fitting = std::min(size, room);
    bytes_.insert(bytes_.end(), data, data + fitting);
    if (fitting < size) {
        failed_ = true;
    }
}
