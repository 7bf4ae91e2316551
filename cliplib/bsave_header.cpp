// The head and tail of BASIC's BSAVE memory image, which the BASIC picture and text screen files share.
#include "bsave_header.h"

void put_bsave_header(ByteSink& out, std::uint16_t length)
{
    out.put_u8(bsave_marker);       // BSAVE marker
    out.put_u16le(video_segment);   // segment of the saved block
    out.put_u16le(bsave_offset);    // offset of the saved block
    out.put_u16le(length);          // length of the saved block
}
