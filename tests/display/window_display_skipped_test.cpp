// Stands in for the window's tests when the window display was not built, so that they show as
// skipped, with the reason, rather than vanish.
#include <gtest/gtest.h>

TEST(WindowDisplay, Skipped)
{
#ifdef PCDISPLAY_WINDOW_MODULE_BUILT
    GTEST_SKIP() << "the window's tests need X11's development files (libx11-dev), which were not found";
#else
    GTEST_SKIP() << "the window module was not built: SDL2 (libsdl2-dev) was not found";
#endif
}
