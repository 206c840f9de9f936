// The image encoders: PNG through cairo, BMP as 32-bit rows written here,
// JPEG through libjpeg. A file is encoded in memory first, written under a
// name of its own and renamed into place; a failed write leaves nothing and
// its error code for GetLastError.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio> // before libjpeg, which names FILE
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "GdiplusState.h"

namespace Gdiplus {
namespace {

// The class and format ids the encoders are known by.
constexpr GUID MakeId(uint32_t first, uint16_t second) {
    // The ids differ only in their first two fields; the rest is common to all of them.
    return GUID{first, second, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

enum class Kind { Bmp, Jpeg, Png };

// One row per encoder. Save finds a row by clsid and picks the writer by kind; the other fields
// are what GetImageEncoders reports. The strings are literals and are never freed.
struct Encoder {
    Kind kind;
    CLSID clsid;
    GUID format;
    const WCHAR* name;
    const WCHAR* description;
    const WCHAR* extensions;
    const WCHAR* mime;
};

// Counts and sizes are worked out from this table, so a new row is reported without further
// change. Save treats any kind other than Bmp and Jpeg as PNG, so a new kind needs a branch there
// too.
const Encoder kEncoders[] = {
    {Kind::Bmp, MakeId(0x557CF400, 0x1A04), MakeId(0xB96B3CAB, 0x0728), u"Built-in BMP Codec", u"BMP",
     u"*.BMP;*.DIB;*.RLE", u"image/bmp"},
    {Kind::Jpeg, MakeId(0x557CF401, 0x1A04), MakeId(0xB96B3CAE, 0x0728), u"Built-in JPEG Codec", u"JPEG",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
    {Kind::Png, MakeId(0x557CF406, 0x1A04), MakeId(0xB96B3CAF, 0x0728), u"Built-in PNG Codec", u"PNG", u"*.PNG",
     u"image/png"},
};

// Includes the terminator: u"BMP" takes (3 + 1) * 2 = 8 bytes.
size_t TextBytes(const WCHAR* text) { return (std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR); }

// Must count the same five strings that GetImageEncoders places, or its writes would overrun the
// size the caller was told.
size_t ListTextBytes(const Encoder& e) {
    return TextBytes(e.name) + TextBytes(u"") + TextBytes(e.description) + TextBytes(e.extensions) + TextBytes(e.mime);
}

// Straight (not premultiplied) blue, green, red, alpha rows, top first.
std::vector<uint8_t> StraightPixels(ImageState* state, int* width, int* height) {
    cairo_surface_flush(state->surface);
    *width = cairo_image_surface_get_width(state->surface);
    *height = cairo_image_surface_get_height(state->surface);
    const int pitch = cairo_image_surface_get_stride(state->surface);
    const uint8_t* data = cairo_image_surface_get_data(state->surface);
    // Packed rows without cairo's row padding, so callers step by width * 4.
    std::vector<uint8_t> out(size_t(*width) * size_t(*height) * 4);
    for (int y = 0; y < *height; ++y)
        ToFormat(data + size_t(y) * pitch, out.data() + size_t(y) * *width * 4, size_t(*width),
                 state->format == PixelFormat32bppRGB ? PixelFormat32bppRGB : PixelFormat32bppARGB);
    return out;
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. Put32 builds on this,
// low half first.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<uint8_t> EncodeBmp(ImageState* state) {
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = StraightPixels(state, &width, &height);
    const uint32_t imageBytes = uint32_t(pixels.size());
    std::vector<uint8_t> out;
    // 54 is the 14-byte file header plus the 40-byte info header, and also the offset at which the
    // pixels start. A 2 by 2 picture has 16 bytes of pixels and makes a file of 70.
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height)); // bottom row first
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 3780); // 96 dots an inch
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    // A positive height in the header means the last row comes first. Rows of four-byte pixels
    // already end on the four-byte boundary BMP asks for, so no padding is added.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = pixels.data() + size_t(y) * width * 4;
        out.insert(out.end(), row, row + size_t(width) * 4);
    }
    return out;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> EncodePng(ImageState* state) {
    std::vector<uint8_t> out;
    // Cairo undoes the premultiplication itself when writing PNG, so StraightPixels isn't needed.
    // Pieces appended before a failure are thrown away: an empty result is how Save learns of it.
    if (cairo_surface_write_to_png_stream(state->surface, AppendPng, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

// JPEG has no alpha, so it is dropped: a half transparent pixel is saved in its full straight
// colour, not blended with a background.
std::vector<uint8_t> EncodeJpeg(ImageState* state) {
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = StraightPixels(state, &width, &height);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and zero size, libjpeg allocates the output with malloc and enlarges it
    // as needed. It stays ours after jpeg_destroy_compress, hence the free below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also reset the
    // quality, so that is set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = pixels.data() + size_t(info.next_scanline) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red, alpha; libjpeg was promised red, green, blue.
            row[size_t(x) * 3] = in[x * 4 + 2];
            row[size_t(x) * 3 + 1] = in[x * 4 + 1];
            row[size_t(x) * 3 + 2] = in[x * 4];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Writes out the remaining data and settles buffer and size, so it has to come before they are
    // read.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A name of the system as a host path: UTF-8, backslashes as slashes.
std::string HostPath(const WCHAR* name) {
    std::string out;
    for (const WCHAR* p = name; *p; ++p) {
        uint32_t c = *p;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
        // ++p skips the second half. Looking at p[1] stays within the string, as at worst it is
        // the terminator. A half without its partner goes through the three-byte branch below.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        if (c == '\\') c = '/';
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // For example 0xE9 becomes C3 A9: the top bits 0xE9 >> 6 = 3, then the low six bits
            // 0x29.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

DWORD SystemErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
    }
}

// The whole file under a name of its own, then renamed into place, so a
// reader never sees half a picture; false with the system's error code set
// and nothing left behind.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The process id keeps processes apart and the counter keeps threads and repeated saves apart.
    // The temporary file sits beside its target, since rename can't cross file systems.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(SystemErrorOf(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from done; an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is read before close and unlink, which could overwrite it.
            SetLastError(n == 0 ? ERROR_DISK_FULL : SystemErrorOf(errno));
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += size_t(n);
    }
    // Some write errors surface only at close, and then the rename isn't tried. The rename
    // replaces an existing file in one step, so until then the old picture stays whole.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        SetLastError(SystemErrorOf(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

Status WINAPI GetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) return InvalidParameter;
    // One block is asked for: the array of ImageCodecInfo, then the text its entries point to.
    size_t bytes = sizeof(kEncoders) / sizeof(kEncoders[0]) * sizeof(ImageCodecInfo);
    for (const Encoder& e : kEncoders) bytes += ListTextBytes(e);
    *numEncoders = UINT(sizeof(kEncoders) / sizeof(kEncoders[0]));
    *size = UINT(bytes);
    return Ok;
}

Status WINAPI GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    UINT count = 0, needed = 0;
    GetImageEncodersSize(&count, &needed);
    // The count must match exactly, while a larger buffer than needed is accepted.
    if (!encoders || numEncoders != count || size < needed) return InvalidParameter;
    // The strings go right behind the last entry. The pointers in the entries lead into the
    // caller's own block, so they hold as long as it does and need no separate freeing.
    auto* text = reinterpret_cast<uint8_t*>(encoders + count);
    const auto place = [&text](const WCHAR* value) {
        const size_t bytes = TextBytes(value);
        std::memcpy(text, value, bytes);
        const WCHAR* placed = reinterpret_cast<const WCHAR*>(text);
        text += bytes;
        return placed;
    };
    for (UINT i = 0; i < count; ++i) {
        const Encoder& e = kEncoders[i];
        ImageCodecInfo& info = encoders[i];
        info = ImageCodecInfo{};
        info.Clsid = e.clsid;
        info.FormatID = e.format;
        info.CodecName = place(e.name);
        info.DllName = place(u"");
        info.FormatDescription = place(e.description);
        info.FilenameExtension = place(e.extensions);
        info.MimeType = place(e.mime);
        info.Flags = 0x10007; // encoder, decoder, supports bitmaps, built in
        info.Version = 1;
    }
    return Ok;
}

// The encoder parameters are ignored, so a quality passed in has no effect on the fixed JPEG
// setting.
Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters*) {
    if (!Started()) return Keep(GdiplusNotInitialized);
    if (!state_ || !filename || !clsidEncoder) return Keep(InvalidParameter);
    const Encoder* encoder = nullptr;
    for (const Encoder& e : kEncoders)
        if (std::memcmp(&e.clsid, clsidEncoder, sizeof(CLSID)) == 0) encoder = &e;
    if (!encoder) return Keep(UnknownImageFormat);
    // While locked, the caller's edits may still be in the lock buffer and not on the surface.
    if (state_->locked) return Keep(ObjectBusy);
    const std::vector<uint8_t> bytes = encoder->kind == Kind::Bmp    ? EncodeBmp(state_)
                                       : encoder->kind == Kind::Jpeg ? EncodeJpeg(state_)
                                                                     : EncodePng(state_);
    if (bytes.empty()) return Keep(GenericError);
    if (!*filename) return Keep(InvalidParameter);
    // WriteWhole has already set the system error, which the caller can fetch after Win32Error.
    return WriteWhole(HostPath(filename), bytes) ? Ok : Keep(Win32Error);
}

} // namespace Gdiplus
