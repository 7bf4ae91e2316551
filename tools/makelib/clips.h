// The clips of our three sample libraries, each a picture with its name.
#pragma once

#include <string>
#include <vector>

#include "shapes.h"

namespace makelib {

struct Clip {
    std::string name;  // at most 15 characters
    Canvas picture;
};

std::vector<Clip> animal_clips();  // 88 x 52 each, for the DAT library
std::vector<Clip> party_clips();   // 88 x 52 each, for the POG library
std::vector<Clip> border_clips();  // several sizes, for the SHP library

}  // namespace makelib
