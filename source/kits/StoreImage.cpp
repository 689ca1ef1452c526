/*
 * Decodes PNG and JPEG bytes, but only after reading the size from the header itself. readSize()
 * picks the format by its leading bytes and finds width and height without decoding; decode()
 * refuses sizes outside 1 to maxSide, calls the matching decoder and compares its result with the
 * size it checked. A decoder therefore never starts on an image whose header announces too large a
 * size.
 */
#include "StoreImage.h"

#include "StoreImageDecoders.h"

namespace
{
    uint32_t bigEndian32 (const uint8_t* p)
    {
        // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would
        // not fit a signed int. The bytes 00 00 01 5e give 350.
        return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
    }

    int bigEndian16 (const uint8_t* p)
    {
        return (int (p[0]) << 8) | int (p[1]);
    }

    bool isPng (const uint8_t* p, size_t n)
    {
        static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        // The length is tested first, so the comparison never reads past short input.
        return n >= sizeof (signature) && std::memcmp (p, signature, sizeof (signature)) == 0;
    }

    bool isJpeg (const uint8_t* p, size_t n)
    {
        return n >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
    }

    // The first chunk of a PNG must be IHDR: length, type, width, height.
    bool readPngSize (const uint8_t* p, size_t n, int& width, int& height)
    {
        // Eight signature bytes and a four-byte length put the type at 12, the width at 16 and the
        // height at 20, which ends at byte 24.
        if (n < 24 || std::memcmp (p + 12, "IHDR", 4) != 0)
            return false;

        const auto w = bigEndian32 (p + 16);
        const auto h = bigEndian32 (p + 20);
        // Larger values would not fit the int results.
        if (w > 0x7fffffffu || h > 0x7fffffffu)
            return false;

        width = (int) w;
        height = (int) h;
        return true;
    }

    bool isStartOfFrame (uint8_t marker)
    {
        // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
        return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    }

    bool hasNoLength (uint8_t marker)
    {
        // These markers stand alone, so reading a length after them would take the next marker for
        // one.
        return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
    }

    // Walks the marker segments the way the decoder does, up to the first
    // frame header, which holds the size the decoder will allocate for.
    bool readJpegSize (const uint8_t* p, size_t n, int& width, int& height)
    {
        // Starts behind the two bytes of the start-of-image marker.
        size_t pos = 2;
        while (pos < n)
        {
            if (p[pos] != 0xff)
                return false;

            // Any number of 0xff fill bytes may precede the marker byte.
            while (pos < n && p[pos] == 0xff)
                ++pos;
            if (pos >= n)
                return false;

            const auto marker = p[pos++];
            if (hasNoLength (marker))
                continue;
            if (marker == 0xd9 || marker == 0xda)
                return false; // end of image or scan data before any frame header

            if (pos + 2 > n)
                return false;
            // The length counts its own two bytes: 00 10 means 16, so 14 bytes of content follow
            // and the next marker is expected at pos + 16.
            const auto length = (size_t) bigEndian16 (p + pos);
            if (length < 2 || pos + length > n)
                return false;

            if (isStartOfFrame (marker))
            {
                // Length (2), precision (1), height (2) and width (2) make seven bytes, with the
                // height stored before the width.
                if (length < 7)
                    return false;
                height = bigEndian16 (p + pos + 3);
                width = bigEndian16 (p + pos + 5);
                return true;
            }
            pos += length;
        }
        return false;
    }
}

namespace StoreImage
{
    bool readSize (const void* data, size_t numBytes, int& width, int& height)
    {
        if (data == nullptr)
            return false;

        const auto* p = static_cast<const uint8_t*> (data);
        if (isPng (p, numBytes))
            return readPngSize (p, numBytes, width, height);
        if (isJpeg (p, numBytes))
            return readJpegSize (p, numBytes, width, height);
        return false;
    }

    juce::Image decode (const void* data, size_t numBytes)
    {
        int width = 0, height = 0;
        if (! readSize (data, numBytes, width, height))
            return {};
        // Also refuses a JPEG whose frame header gives a height of 0.
        if (width < 1 || height < 1 || width > maxSide || height > maxSide)
            return {};

        const auto image = isPng (static_cast<const uint8_t*> (data), numBytes)
                               ? StoreImageDecoders::decodePng (data, numBytes, width, height)
                               : StoreImageDecoders::decodeJpeg (data, numBytes, width, height);

        // The decoder must have produced the size that was checked.
        if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
            return {};
        return image;
    }
}
