// The web display: the emulated screen drawn into a canvas of the page that runs the program, the
// keys from the page's keyboard and buttons. Built only for the web page (Emscripten).
#pragma once

#include "backend.h"

StartedDisplay start_web_backend(const DisplaySettings& settings);
