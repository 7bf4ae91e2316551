/* The part of libpng's writing interface that the clip library's PNG encoder calls, for the web
 * build, where libpng itself cannot be had: written through zlib alone, to the very bytes libpng 1.6
 * writes for the encoder's settings (no interlace, one filter for every row, no chunk but IHDR,
 * PLTE, IDAT and IEND). */
#ifndef ARTEXPORT_WEB_PNG_H
#define ARTEXPORT_WEB_PNG_H

#include <setjmp.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PNG_LIBPNG_VER_STRING "1.6.39"

#define PNG_COLOR_TYPE_GRAY 0
#define PNG_COLOR_TYPE_PALETTE 3
#define PNG_INTERLACE_NONE 0
#define PNG_COMPRESSION_TYPE_DEFAULT 0
#define PNG_FILTER_TYPE_BASE 0
#define PNG_FILTER_TYPE_DEFAULT 0
/* A bit in the mask given to png_set_filter, not the filter byte itself: the byte written before
   each row is 0. */
#define PNG_FILTER_NONE 0x08

typedef unsigned char png_byte;
typedef unsigned int png_uint_32;
typedef size_t png_size_t;
typedef size_t png_alloc_size_t;
typedef png_byte* png_bytep;
typedef const png_byte* png_const_bytep;
typedef const char* png_const_charp;
typedef void* png_voidp;

typedef struct png_color_struct {
    png_byte red;
    png_byte green;
    png_byte blue;
} png_color;
typedef const png_color* png_const_colorp;

/* Both structs are defined only in png_writer.c, so callers hold them by pointer and go through
   the functions below. */
typedef struct png_struct_def png_struct;
typedef png_struct* png_structp;
typedef png_struct** png_structpp;
typedef struct png_info_def png_info;
typedef png_info* png_infop;
typedef png_info** png_infopp;

/* Called by png_error with its message. It may leave by png_longjmp; if it returns, png_error
   makes the jump itself. */
typedef void (*png_error_ptr)(png_structp, png_const_charp);
typedef png_voidp (*png_malloc_ptr)(png_structp, png_alloc_size_t);
typedef void (*png_free_ptr)(png_structp, png_voidp);
/* Takes the next bytes of the file, in order. It returns nothing, so a failed write has to be
   reported from inside it, through png_error. */
typedef void (*png_rw_ptr)(png_structp, png_bytep, png_size_t);
typedef void (*png_flush_ptr)(png_structp);

png_structp png_create_write_struct_2(png_const_charp version, png_voidp error_ptr, png_error_ptr error_fn,
                                      png_error_ptr warn_fn, png_voidp mem_ptr, png_malloc_ptr malloc_fn,
                                      png_free_ptr free_fn);
png_infop png_create_info_struct(png_structp png);
void png_destroy_write_struct(png_structpp png, png_infopp info);

png_voidp png_get_error_ptr(png_structp png);
png_voidp png_get_mem_ptr(png_structp png);
png_voidp png_get_io_ptr(png_structp png);
jmp_buf* png_jump_buffer(png_structp png);
/* Dereferences the pointer so that the result can be handed to setjmp. The caller sets the jump
   before any call that can reach png_error, and the function that set it must not have returned
   when the error comes. */
#define png_jmpbuf(png) (*png_jump_buffer(png))
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void png_longjmp(png_structp png, int value);
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void png_error(png_structp png, png_const_charp message);

/* The flush function is not kept, so any flushing after png_write_end is the caller's. */
void png_set_write_fn(png_structp png, png_voidp io_ptr, png_rw_ptr write_fn, png_flush_ptr flush_fn);
void png_set_user_limits(png_structp png, png_uint_32 width, png_uint_32 height);
void png_set_IHDR(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int colour_type, int interlace, int compression, int filter);
void png_set_PLTE(png_structp png, png_infop info, png_const_colorp palette, int entries);
void png_set_filter(png_structp png, int method, int filters);
void png_set_compression_mem_level(png_structp png, int level);

/* Comes after png_set_IHDR, png_set_filter and, for a paletted picture, png_set_PLTE: it writes
   their values out and starts the compressor. */
void png_write_info(png_structp png, png_infop info);
void png_write_row(png_structp png, png_const_bytep row);
void png_write_end(png_structp png, png_infop info);

#ifdef __cplusplus
}
#endif

#endif
