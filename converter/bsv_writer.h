// The text screen file writer: the clip on show as half-block characters on an 80 x 25 text screen
// (bsv_encoder.h), written by write_bsv_file (writers.h).
#pragma once

#include "bsv_encoder.h"
