// A library that the broken window module needs and that is never where the loader looks, as
// libSDL2 is not on a machine without it.
extern "C" int pcdisplay_test_absent_library() { return 1; }
