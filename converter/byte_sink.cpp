// A little-endian byte sink: the writers put their files together in memory, field by field.
#include "byte_sink.h"

int ByteSink::put_byte(std::uint8_t value)
{
    if (bytes_.size() >= capacity_) {
        failed_ = true;
        return -1;
    }
    bytes_.push_back(value);
    return value;
}

void ByteSink::put_u8(std::uint8_t value)
{
    put_byte(value);
}

void ByteSink::put_u16le(std::uint16_t value)
{
    put_byte(static_cast<std::uint8_t>(value & 0xFF));
    put_byte(static_cast<std::uint8_t>(value >> 8));
}

void ByteSink::put_bytes(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        put_byte(data[i]);
    }
}
