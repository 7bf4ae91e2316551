// Tests of the browse loop when the image buffer cannot be had.
#include "browse_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "clip_image.h"

namespace {
bool refuse_blocks = false;
}  // namespace

// The image buffer is obtained with the nothrow form of new[]; this one can be made to refuse.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (refuse_blocks) {
        return nullptr;
    }
    try {
        return ::operator new[](size);  // released by the ordinary delete[]
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

TEST(BrowseLoop, ImageBufferThatCannotBeHadEndsTheLoopWithItsOwnResult)
{
    refuse_blocks = true;
    errno = 0;
    const std::int16_t result = browse_library("NOWHERE.DAT");
    refuse_blocks = false;
    EXPECT_EQ(result, browse_no_image_buffer);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(image_buffer, nullptr);
}

}  // namespace
