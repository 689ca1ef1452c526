// Cover images (PNG, JPEG) from the store or its cache.
#include "FuzzSupport.h"

#include "kits/StoreImage.h"

// Decodes the bytes as an image and, if that succeeds, requires readSize to report the same width
// and height, each from 1 to maxSide; input that does not decode is passed over.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto image = StoreImage::decode (data, size);
    if (! image.isValid())
        return 0;

    int width = 0, height = 0;
    FUZZ_CHECK (StoreImage::readSize (data, size, width, height));
    FUZZ_CHECK (width >= 1 && height >= 1 && width <= StoreImage::maxSide && height <= StoreImage::maxSide);
    FUZZ_CHECK (image.getWidth() == width && image.getHeight() == height);
    return 0;
}
