/* PNG files written through zlib as libpng 1.6 writes them for the clip library's settings: the
 * same chunks, the same compressor settings (with the window narrowed to a small picture's size),
 * IDAT chunks of libpng's 8 KiB output buffer, and the zlib header's window field made as small as
 * the picture's bytes allow. */
#include "png.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

enum {
    output_buffer_size = 8192, /* libpng's PNG_ZBUF_SIZE: one IDAT chunk a full buffer */
    default_mem_level = 8,
    default_window_bits = 15,
    small_data_size = 16384, /* up to this many bytes libpng narrows the compressor's window */
    deflate_lookahead = 262, /* the bytes zlib needs in its window beyond the data it can see */
    filter_value_none = 0,
};

static const png_byte png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

struct png_info_def {
    int unused;
};

/* zstream.next_out runs through output and zstream.opaque is the struct itself, so it must stay at
   one address while the compressor is in use. */
struct png_struct_def {
    jmp_buf jump;
    png_voidp error_ptr;
    png_error_ptr error_fn;
    png_voidp mem_ptr;
    png_malloc_ptr malloc_fn;
    png_free_ptr free_fn;
    png_voidp io_ptr;
    png_rw_ptr write_fn;

    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int colour_type;
    png_color palette[256];
    int palette_entries;
    int filters;
    int mem_level;

    size_t row_bytes;
    png_bytep row; /* the filter byte, then the row */
    png_uint_32 rows_written;
    z_stream zstream;
    int zstream_started;
    int idat_written;
    png_byte output[output_buffer_size];
};

static png_voidp allocate(png_structp png, size_t size)
{
    return png->malloc_fn != NULL ? png->malloc_fn(png, size) : malloc(size);
}

static void release(png_structp png, png_voidp block)
{
    if (png->free_fn != NULL) {
        png->free_fn(png, block);
    } else {
        free(block);
    }
}

/* zlib's own memory comes from the caller's allocator too: opaque is the png struct, set in
   start_compressor. */
static voidpf zlib_allocate(voidpf opaque, uInt items, uInt size)
{
    return allocate((png_structp)opaque, (size_t)items * size);
}

static void zlib_release(voidpf opaque, voidpf block)
{
    release((png_structp)opaque, block);
}

png_structp png_create_write_struct_2(png_const_charp version, png_voidp error_ptr, png_error_ptr error_fn,
                                      png_error_ptr warn_fn, png_voidp mem_ptr, png_malloc_ptr malloc_fn,
                                      png_free_ptr free_fn)
{
    (void)version;
    (void)warn_fn;
    png_structp png = malloc_fn != NULL ? (png_structp)malloc_fn(NULL, sizeof *png) : malloc(sizeof *png);
    if (png == NULL) {
        return NULL;
    }
    memset(png, 0, sizeof *png);
    png->error_ptr = error_ptr;
    png->error_fn = error_fn;
    png->mem_ptr = mem_ptr;
    png->malloc_fn = malloc_fn;
    png->free_fn = free_fn;
    png->mem_level = default_mem_level;
    png->bit_depth = 8;
    return png;
}

png_infop png_create_info_struct(png_structp png)
{
    png_infop info = allocate(png, sizeof *info);
    if (info != NULL) {
        memset(info, 0, sizeof *info);
    }
    return info;
}

/* Can run after an error at any stage, so each part is released only if it was made. The handles
   are set to null, and a second call returns at once. */
void png_destroy_write_struct(png_structpp png_pointer, png_infopp info_pointer)
{
    if (png_pointer == NULL || *png_pointer == NULL) {
        return;
    }
    png_structp png = *png_pointer;
    if (info_pointer != NULL && *info_pointer != NULL) {
        release(png, *info_pointer);
        *info_pointer = NULL;
    }
    if (png->zstream_started) {
        /* Must come before the struct is freed: zlib gives its blocks back through zlib_release,
           which reads free_fn from it. */
        deflateEnd(&png->zstream);
    }
    if (png->row != NULL) {
        release(png, png->row);
    }
    png_free_ptr free_fn = png->free_fn;
    if (free_fn != NULL) {
        free_fn(png, png);
    } else {
        free(png);
    }
    *png_pointer = NULL;
}

png_voidp png_get_error_ptr(png_structp png)
{
    return png->error_ptr;
}

png_voidp png_get_mem_ptr(png_structp png)
{
    return png->mem_ptr;
}

png_voidp png_get_io_ptr(png_structp png)
{
    return png->io_ptr;
}

jmp_buf* png_jump_buffer(png_structp png)
{
    return &png->jump;
}

void png_longjmp(png_structp png, int value)
{
    longjmp(png->jump, value);
}

/* Control does not come back from here: if there is no handler or it returns, the jump goes to the
   caller's setjmp with 1. The checks in this file rely on that and have no return of their own. */
void png_error(png_structp png, png_const_charp message)
{
    if (png->error_fn != NULL) {
        png->error_fn(png, message);
    }
    png_longjmp(png, 1);
}

void png_set_write_fn(png_structp png, png_voidp io_ptr, png_rw_ptr write_fn, png_flush_ptr flush_fn)
{
    (void)flush_fn;
    png->io_ptr = io_ptr;
    png->write_fn = write_fn;
}

void png_set_user_limits(png_structp png, png_uint_32 width, png_uint_32 height)
{
    (void)png;
    (void)width;
    (void)height;
}

void png_set_IHDR(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int colour_type, int interlace, int compression, int filter)
{
    (void)info;
    if (interlace != PNG_INTERLACE_NONE || compression != 0 || filter != 0 || width == 0 || height == 0) {
        png_error(png, "unsupported IHDR");
    }
    png->width = width;
    png->height = height;
    png->bit_depth = bit_depth;
    png->colour_type = colour_type;
}

void png_set_PLTE(png_structp png, png_infop info, png_const_colorp palette, int entries)
{
    (void)info;
    /* palette has room for 256 entries, so the count is checked before the copy. The caller's
       array is not needed after this returns. */
    if (entries < 0 || entries > 256) {
        png_error(png, "invalid palette");
    }
    memcpy(png->palette, palette, (size_t)entries * sizeof *palette);
    png->palette_entries = entries;
}

void png_set_filter(png_structp png, int method, int filters)
{
    (void)method;
    png->filters = filters;
}

void png_set_compression_mem_level(png_structp png, int level)
{
    png->mem_level = level;
}

/* Most significant byte first, as PNG stores its numbers, whatever the machine's order: 624
   (0x270) becomes 0, 0, 2, 0x70. */
static void put_u32be(png_byte* at, png_uint_32 value)
{
    at[0] = (png_byte)(value >> 24);
    at[1] = (png_byte)(value >> 16);
    at[2] = (png_byte)(value >> 8);
    at[3] = (png_byte)value;
}

static void write_bytes(png_structp png, const png_byte* data, size_t size)
{
    png->write_fn(png, (png_bytep)data, size);
}

/* A chunk: its length, its type, its data and the CRC of type and data. */
static void write_chunk(png_structp png, const char* type, const png_byte* data, size_t size)
{
    png_byte head[8];
    put_u32be(head, (png_uint_32)size);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, head + 4, 4);
    /* With no data, as for IEND, this step must be skipped: given a null pointer, crc32 returns
       its starting value and the CRC of the type would be lost. */
    if (size > 0) {
        crc = crc32(crc, data, (uInt)size);
    }
    png_byte tail[4];
    put_u32be(tail, (png_uint_32)crc);
    write_bytes(png, head, sizeof head);
    if (size > 0) {
        write_bytes(png, data, size);
    }
    write_bytes(png, tail, sizeof tail);
}

/* The bytes of the picture before compression: each row with its filter byte. */
static size_t image_size(png_structp png)
{
    /* Below these limits the product stays under 2^30 and fits a 32-bit size_t: 11 row bytes and
       52 rows give 12 x 52 = 624. Anything larger gets a value far above small_data_size, which
       makes both callers leave the window alone. */
    if (png->row_bytes < 32768 && png->height < 32768) {
        return (png->row_bytes + 1) * png->height;
    }
    return 0xffffffffU;
}

/* The zlib header's window field made as small as the data allows; the stream is unchanged. */
static void narrow_header_window(png_byte* data, size_t data_size)
{
    if (data_size > small_data_size) {
        return;
    }
    /* The low four bits are the method, 8 for deflate; the high four give the window as a power of
       two, less 8, so 7 is 32 KiB. Any other header is left alone. */
    unsigned int cmf = data[0];
    if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) {
        return;
    }
    unsigned int info = cmf >> 4;
    /* Half the window that the header declares: field 3 means 2048 bytes, so 1024 here. With 1000
       bytes of data the loop goes to 512 and field 2, then stops as 1000 is over 512; the
       1024-byte window still spans the data. */
    unsigned int half_window = 1U << (info + 7);
    if (data_size > half_window) {
        return;
    }
    do {
        half_window >>= 1;
        --info;
    } while (info > 0 && data_size <= half_window);
    cmf = (cmf & 0x0f) | (info << 4);
    data[0] = (png_byte)cmf;
    unsigned int flags = data[1] & 0xe0;
    /* The two header bytes, read as one big-endian number, must divide by 31, so a new first byte
       needs new check bits in the second. For 0x28 and flags 0x80, 10368 leaves 14, so 17 is
       added: 0x2891 is 10385, or 335 x 31. */
    flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
    data[1] = (png_byte)flags;
}

static void write_idat(png_structp png, size_t size)
{
    /* Only the first buffer starts with the zlib header, and it must be patched before write_chunk
       takes the CRC. */
    if (!png->idat_written) {
        narrow_header_window(png->output, image_size(png));
    }
    /* When the stream ends exactly at a full buffer, that buffer has already gone out; the last
       call then has 0 bytes and writes no empty chunk. */
    if (size > 0) {
        write_chunk(png, "IDAT", png->output, size);
    }
    png->idat_written = 1;
}

static void start_compressor(png_structp png)
{
    int window_bits = default_window_bits;
    const size_t data_size = image_size(png);
    if (data_size <= small_data_size) {
        unsigned int half_window = 1U << (window_bits - 1);
        /* Halves the window while data and lookahead fit in half of it. For 1000 bytes, 1262 fits
           in 16384, 8192, 4096 and 2048 but not in 1024, so window_bits ends at 11. Even 2 bytes
           stop at 9, since 264 is over 256. */
        while (data_size + deflate_lookahead <= half_window) {
            half_window >>= 1;
            --window_bits;
        }
    }
    png->zstream.zalloc = zlib_allocate;
    png->zstream.zfree = zlib_release;
    png->zstream.opaque = png;
    /* Unfiltered rows: zlib's default strategy, as libpng chooses for them. */
    if (deflateInit2(&png->zstream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, png->mem_level,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        png_error(png, "zlib failed to initialize compressor");
    }
    png->zstream_started = 1;
    png->zstream.next_out = png->output;
    png->zstream.avail_out = output_buffer_size;
}

/* Compresses size bytes; every full output buffer goes out as an IDAT chunk, and with Z_FINISH
 * the rest of the stream too. */
static void compress_rows(png_structp png, const png_byte* data, size_t size, int flush)
{
    png->zstream.next_in = (Bytef*)data;
    png->zstream.avail_in = (uInt)size;
    for (;;) {
        const int result = deflate(&png->zstream, flush);
        /* Z_BUF_ERROR only means that deflate could make no progress, as when a full buffer has
           just gone out and no input is left. */
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            png_error(png, "zlib error");
        }
        /* Tested before the input: deflate may hold more output than fitted, so the buffer is
           emptied and deflate called again even when avail_in is 0. */
        if (png->zstream.avail_out == 0) {
            write_idat(png, output_buffer_size);
            png->zstream.next_out = png->output;
            png->zstream.avail_out = output_buffer_size;
            continue;
        }
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) {
                write_idat(png, output_buffer_size - png->zstream.avail_out);
                return;
            }
            continue;
        }
        if (png->zstream.avail_in == 0) {
            return;
        }
    }
}

void png_write_info(png_structp png, png_infop info)
{
    (void)info;
    /* filters starts at 0, so the caller has to choose PNG_FILTER_NONE through png_set_filter
       first. The test stands before the signature, so a refused picture writes nothing. */
    if (png->filters != PNG_FILTER_NONE ||
        (png->colour_type != PNG_COLOR_TYPE_GRAY && png->colour_type != PNG_COLOR_TYPE_PALETTE)) {
        png_error(png, "only unfiltered grey and paletted pictures are written");
    }
    write_bytes(png, png_signature, sizeof png_signature);
    png_byte header[13];
    put_u32be(header, png->width);
    put_u32be(header + 4, png->height);
    header[8] = (png_byte)png->bit_depth;
    header[9] = (png_byte)png->colour_type;
    header[10] = 0; /* compression */
    header[11] = 0; /* filter method */
    header[12] = 0; /* interlace */
    write_chunk(png, "IHDR", header, sizeof header);
    if (png->colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_byte entries[3 * 256];
        for (int i = 0; i < png->palette_entries; ++i) {
            entries[3 * i] = png->palette[i].red;
            entries[3 * i + 1] = png->palette[i].green;
            entries[3 * i + 2] = png->palette[i].blue;
        }
        write_chunk(png, "PLTE", entries, (size_t)png->palette_entries * 3);
    }
    /* Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. start_compressor needs
       the value through image_size, so it is set first. */
    png->row_bytes = ((size_t)png->width * (size_t)png->bit_depth + 7) / 8;
    png->row = allocate(png, png->row_bytes + 1);
    if (png->row == NULL) {
        png_error(png, "out of memory");
    }
    start_compressor(png);
}

void png_write_row(png_structp png, png_const_bytep row)
{
    /* row stays null until png_write_info has run, and a row past the height would follow a
       finished stream. */
    if (png->row == NULL || png->rows_written >= png->height) {
        png_error(png, "row written out of turn");
    }
    png->row[0] = filter_value_none;
    memcpy(png->row + 1, row, png->row_bytes);
    compress_rows(png, png->row, png->row_bytes + 1, Z_NO_FLUSH);
    /* The last row also finishes the stream, so every IDAT chunk is out before png_write_end adds
       IEND. */
    if (++png->rows_written == png->height) {
        compress_rows(png, NULL, 0, Z_FINISH);
    }
}

void png_write_end(png_structp png, png_infop info)
{
    (void)info;
    if (png->rows_written != png->height) {
        png_error(png, "No IDATs written into file");
    }
    write_chunk(png, "IEND", NULL, 0);
}
