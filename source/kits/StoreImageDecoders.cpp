/*
 * Turns PNG or JPEG bytes into a JUCE image, in one of two builds chosen by platform. On Linux and
 * BSD an image of the caller's width and height is made, for a PNG once its header has matched
 * them, and the system library writes its rows straight into that image's memory. A size mismatch
 * or a library error gives a null image, and whatever was written is dropped. Elsewhere JUCE's own
 * formats decode the bytes and the given size is not used.
 */
#include "StoreImageDecoders.h"

#if JUCE_LINUX || JUCE_BSD

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// On Linux JUCE decodes with the system libpng and libjpeg (its own copies are
// switched off), so the same libraries are linked here already.
namespace
{
    // The pixels start uncleared, so the image may be handed out only after a decoder has written
    // its rows.
    juce::Image blankImage (bool withAlpha, int width, int height)
    {
        // A software image, so that its pixels are laid out as PixelARGB/PixelRGB.
        return juce::Image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    }

    struct JpegErrors
    {
        // Must stay the first member: info->err points here, and leaveOnError casts that pointer
        // back to JpegErrors to reach jump.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    [[noreturn]] void leaveOnError (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
    }

    // Replaces libjpeg's default, which prints its messages to stderr.
    void ignoreMessage (j_common_ptr) {}

    // Every object that must survive a longjmp is made by the caller before
    // setjmp and only written through pointers afterwards.
    bool readJpeg (const void* data, size_t numBytes, juce::Image::BitmapData& pixels)
    {
        jpeg_decompress_struct info;
        JpegErrors errors;
        // Fills in the default handlers, so the overrides come after it; err must be set before
        // jpeg_create_decompress, which can already report an error.
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveOnError;
        errors.manager.output_message = ignoreMessage;

        if (setjmp (errors.jump) != 0)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_create_decompress (&info);
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) numBytes);
        jpeg_read_header (&info, TRUE);
       #if JUCE_LITTLE_ENDIAN
        // PixelRGB lies in memory as blue, green, red on little-endian machines, so the rows need
        // no swapping afterwards.
        info.out_color_space = JCS_EXT_BGR;
       #else
        info.out_color_space = JCS_RGB;
       #endif
        jpeg_start_decompress (&info);

        // The rows go into memory sized for pixels, so a larger output or more components would
        // run past it.
        if ((int) info.output_width != pixels.width || (int) info.output_height != pixels.height || info.output_components != 3)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.getLinePointer ((int) info.output_scanline);
            jpeg_read_scanlines (&info, &row, 1);
        }

        jpeg_finish_decompress (&info);
        jpeg_destroy_decompress (&info);
        return true;
    }
}

namespace StoreImageDecoders
{
    juce::Image decodePng (const void* data, size_t numBytes, int width, int height)
    {
        // libpng's simplified interface catches its own errors and returns 0.
        png_image png;
        std::memset (&png, 0, sizeof (png));
        png.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory (&png, data, numBytes) == 0)
            return {};

        const bool withAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        if ((int) png.width != width || (int) png.height != height)
        {
            // This path does not reach png_image_finish_read, which would otherwise release
            // libpng's state.
            png_image_free (&png);
            return {};
        }

       #if JUCE_LITTLE_ENDIAN
        png.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
       #else
        png.format = withAlpha ? PNG_FORMAT_ARGB : PNG_FORMAT_RGB;
       #endif

        auto image = blankImage (withAlpha, width, height);
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            // The pixel stride is tested first, since libpng will write 4 or 3 bytes per pixel
            // regardless. Its row stride counts components, one byte each in these formats, so
            // lineStride passes unchanged.
            if (pixels.pixelStride != (withAlpha ? 4 : 3)
                || png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
            {
                png_image_free (&png);
                return {};
            }

            // JUCE keeps ARGB premultiplied; PNG stores straight alpha.
            if (withAlpha)
                for (int y = 0; y < height; ++y)
                {
                    auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                    for (int x = 0; x < width; ++x)
                        pixel[x].premultiply();
                }
        }
        return image;
    }

    juce::Image decodeJpeg (const void* data, size_t numBytes, int width, int height)
    {
        auto image = blankImage (false, width, height);
        bool ok = false;
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            ok = pixels.pixelStride == 3 && readJpeg (data, numBytes, pixels);
        }
        return ok ? image : juce::Image();
    }
}

#else

namespace StoreImageDecoders
{
    juce::Image decodePng (const void* data, size_t numBytes, int, int)
    {
        // With false the stream reads the caller's bytes in place instead of copying them.
        juce::MemoryInputStream in (data, numBytes, false);
        return juce::PNGImageFormat().decodeImage (in);
    }

    juce::Image decodeJpeg (const void* data, size_t numBytes, int, int)
    {
        juce::MemoryInputStream in (data, numBytes, false);
        return juce::JPEGImageFormat().decodeImage (in);
    }
}

#endif
