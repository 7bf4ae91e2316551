// The displays of the programs built for the web page: the page's canvas, and headless for a run
// without a page (under Node, for one).
#include "displays.h"

#include "backend_web.h"

namespace {

const BackendEntry displays[] = {
    {"web", start_web_backend, nullptr},
    {"headless", start_headless_backend, nullptr},
};

}  // namespace

std::span<const BackendEntry> standard_displays()
{
    return displays;
}
