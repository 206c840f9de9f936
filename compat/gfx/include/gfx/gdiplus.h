#pragma once
// GDI+ as the recording host's overlays draw with it, over cairo and pango:
// start-up; bitmaps of 32 bits a pixel made empty, from pixels (copied) or
// from a PNG stream; graphics with source-over or source-copy compositing,
// interpolation, translate, rotate and scale transforms, image drawing,
// rectangle fills, clearing and text in a layout rectangle with alignment;
// solid brushes, font families, fonts and string formats; locking a
// bitmap's bits. A font family the machine lacks is reported missing; a
// font made from its name falls back to the generic sans-serif family, a
// free font, which also stands in for "Segoe UI". Every object keeps the
// status of its last failed call (GetLastStatus reads and clears it).
// Images are saved through the BMP, JPEG and PNG encoders; a file that
// cannot be written answers Win32Error with the system's error code left
// for GetLastError.
#include <windows.h>

#include <cstdint>

#include "gfx/stream.h"

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2 };
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};
enum SmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags { StringFormatFlagsNoWrap = 0x1000, StringFormatFlagsNoClip = 0x4000 };
enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

class Color {
public:
    Color() : argb_(0xFF000000u) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(Make(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(Make(a, r, g, b)) {}
    explicit Color(ARGB argb) : argb_(argb) {}
    BYTE GetA() const { return BYTE(argb_ >> 24); }
    BYTE GetR() const { return BYTE(argb_ >> 16); }
    BYTE GetG() const { return BYTE(argb_ >> 8); }
    BYTE GetB() const { return BYTE(argb_); }
    ARGB GetValue() const { return argb_; }
    static ARGB Make(BYTE a, BYTE r, BYTE g, BYTE b) { return ARGB(a) << 24 | ARGB(r) << 16 | ARGB(g) << 8 | b; }

private:
    ARGB argb_;
};

struct PointF {
    PointF() : X(0), Y(0) {}
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    REAL X, Y;
};

struct Rect {
    Rect() : X(0), Y(0), Width(0), Height(0) {}
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
    INT X, Y, Width, Height;
};

struct RectF {
    RectF() : X(0), Y(0), Width(0), Height(0) {}
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
    REAL X, Y, Width, Height;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    Gdiplus::PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};

// Version 1 only. Objects made while no start-up is in force carry
// GdiplusNotInitialized and draw nothing.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);

// An image encoder as the encoder list describes it.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};

struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

// The encoder list is copied whole, its texts behind the records, into a
// buffer of the size GetImageEncodersSize gives.
Status WINAPI GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status WINAPI GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

struct ImageState;
struct GraphicsState;
struct FontState;

class Image {
public:
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    UINT GetWidth();
    UINT GetHeight();
    PixelFormat GetPixelFormat();
    Status GetLastStatus();
    // Written whole through the encoder of the class id; an unknown class
    // id is UnknownImageFormat. Encoder parameters are accepted and unused.
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);

protected:
    Image() = default;
    Status Keep(Status status);
    ImageState* state_ = nullptr;
    Status lastStatus_ = Ok;
    friend class Graphics;
};

class Bitmap : public Image {
public:
    // A bitmap of the format, its pixels transparent black (opaque black for
    // 32bppRGB). Formats other than the three 32-bit ones are refused.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // A copy of the pixels: `stride` bytes a row from scan0.
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
    // The PNG the stream holds from its present position.
    explicit Bitmap(IStream* stream, BOOL useIcm = FALSE);
    static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);

    // rect null for the whole bitmap; one lock at a time. The bits are in
    // `format` (a 32-bit one); written bits reach the bitmap at UnlockBits.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);
    Status GetPixel(INT x, INT y, Color* color);
};

class Brush {
public:
    virtual ~Brush() = default;
    Status GetLastStatus() {
        const Status s = lastStatus_;
        lastStatus_ = Ok;
        return s;
    }

protected:
    Status lastStatus_ = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Status GetColor(Color* color) const {
        if (!color) return InvalidParameter;
        *color = color_;
        return Ok;
    }
    Status SetColor(const Color& color) {
        color_ = color;
        return Ok;
    }

private:
    Color color_;
};

class FontFamily {
public:
    FontFamily();
    // FontFamilyNotFound when the machine has no such family.
    explicit FontFamily(const WCHAR* name, void* collection = nullptr);
    ~FontFamily();
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;
    static const FontFamily* GenericSansSerif();
    // The family's name, at most 32 characters with the terminator.
    Status GetFamilyName(WCHAR name[32], WORD language = 0) const;
    BOOL IsAvailable() const { return name_ != nullptr; }
    Status GetLastStatus() {
        const Status s = lastStatus_;
        lastStatus_ = Ok;
        return s;
    }

private:
    friend class Font;
    char* name_ = nullptr; // the family that draws, UTF-8
    Status lastStatus_ = Ok;
};

class Font {
public:
    // A missing family falls back to the generic sans-serif one.
    Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         void* collection = nullptr);
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    REAL GetSize() const;
    INT GetStyle() const;
    Unit GetUnit() const;
    BOOL IsAvailable() const { return state_ != nullptr; }
    Status GetLastStatus() {
        const Status s = lastStatus_;
        lastStatus_ = Ok;
        return s;
    }

private:
    friend class Graphics;
    FontState* state_ = nullptr;
    Status lastStatus_ = Ok;
};

class StringFormat {
public:
    explicit StringFormat(INT flags = 0) : flags_(flags) {}
    Status SetAlignment(StringAlignment a) {
        alignment_ = a;
        return Ok;
    }
    Status SetLineAlignment(StringAlignment a) {
        lineAlignment_ = a;
        return Ok;
    }
    Status SetFormatFlags(INT flags) {
        flags_ = flags;
        return Ok;
    }
    Status SetTrimming(StringTrimming trimming) {
        trimming_ = trimming;
        return Ok;
    }
    StringAlignment GetAlignment() const { return alignment_; }
    StringAlignment GetLineAlignment() const { return lineAlignment_; }
    INT GetFormatFlags() const { return flags_; }
    StringTrimming GetTrimming() const { return trimming_; }

private:
    INT flags_;
    StringAlignment alignment_ = StringAlignmentNear;
    StringAlignment lineAlignment_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
};

class Graphics {
public:
    explicit Graphics(Image* image);
    static Graphics* FromImage(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetSmoothingMode(SmoothingMode mode);
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;

    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    // At its own size, or scaled into the rectangle.
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, const RectF& rect);
    // The source rectangle (pixels only) scaled into the destination; what
    // of it lies outside the picture draws nothing.
    Status DrawImage(Image* image, const Rect& destination, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                     Unit srcUnit);
    // length -1 for a terminated text. In the layout rectangle (wrapped at
    // its width unless the format says no wrap, clipped to it unless the
    // format says no clip) or from a point.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                      const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
    // The box the text takes when drawn in the layout rectangle (a layout
    // of width 0 does not wrap).
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                         const StringFormat* format, RectF* box);
    Status Flush();
    Status GetLastStatus() {
        const Status s = lastStatus_;
        lastStatus_ = Ok;
        return s;
    }

private:
    Status Keep(Status status);
    Status Paint(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status DrawPart(Image* image, const RectF& to, const RectF& from, bool padEdges);
    GraphicsState* state_ = nullptr;
    Status lastStatus_ = Ok;
};

} // namespace Gdiplus
