# The clip library's sources, for its native target and for the web builds, which compile the same
# files: cliplib_sources, and cliplib_png_sources, the PNG encoder, where libpng (or the web's
# stand-in for its writer) is there.
set(cliplib_sources
  bsave_header.cpp bsv_encoder.cpp byte_sink.cpp clip.cpp clip_error.cpp clip_picture.cpp clip_reader.cpp
  library_encoder.cpp pcx_encoder.cpp pic_encoder.cpp svg_encoder.cpp)
set(cliplib_png_sources png_encoder.cpp)
list(TRANSFORM cliplib_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM cliplib_png_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
