// The writers' tests' image buffer: ARTSPLIT's program-wide image buffer pointed at the test's own.
#include "writer_test_clips.h"

#include <algorithm>

#include "clip_image.h"

namespace writer_tests {

void ImageBufferTest::SetUp()
{
    test_image.fill(beyond_clip_byte);
    image_buffer = test_image.data();
}

void ImageBufferTest::TearDown()
{
    image_buffer = nullptr;
}

void ImageBufferTest::lay(const TestClip& clip)
{
    const test_support::Bytes image = image_of(clip);
    for (std::size_t i = 0; i < image.size(); ++i) {
        test_image.at(i) = image[i];
    }
}

void ImageBufferTest::lay_bytes(const test_support::Bytes& bytes)
{
    std::copy(bytes.begin(), bytes.end(), test_image.begin());
}

}  // namespace writer_tests
