/*
 * Exercises StoreImage's header reader and decoder on bytes built in memory, with no files or
 * network. readSize reports what a header declares, however large, while decode returns a null
 * image for anything it refuses: sides over 4096 pixels, other formats, empty input and cut files.
 * The later tests change intact files, by patching a frame header, cutting the end or flipping
 * bytes, and then compare decode with readSize or with JUCE's own loaders.
 */
#include "StoreTestSupport.h"

#include "kits/StoreImage.h"

using namespace StoreTest;

TEST (StoreImage, ReadsTheSizeFromPngAndJpegHeaders)
{
    // The sides differ so that a swapped width and height would show.
    for (const auto& bytes : { pngBytes (37, 23), jpegBytes (37, 23) })
    {
        int width = 0, height = 0;
        ASSERT_TRUE (StoreImage::readSize (bytes.getData(), bytes.getSize(), width, height));
        EXPECT_EQ (width, 37);
        EXPECT_EQ (height, 23);

        const auto image = StoreImage::decode (bytes.getData(), bytes.getSize());
        EXPECT_EQ (image.getWidth(), 37);
        EXPECT_EQ (image.getHeight(), 23);

        // Cut inside the header: no size, no image.
        int w = 0, h = 0;
        // In a PNG, 20 bytes end right after the width: 8 of signature, 4 of length, 4 of chunk
        // type and 4 of width, so the height is missing.
        EXPECT_FALSE (StoreImage::readSize (bytes.getData(), 20, w, h));
        EXPECT_FALSE (StoreImage::decode (bytes.getData(), 20).isValid());
    }
}

TEST (StoreImage, AcceptsUpTo4096PixelsASide)
{
    // The limit holds for each side on its own. The other side stays at 1 pixel, so even the
    // refused pictures are tiny and the area cannot be the reason.
    struct Case { int width, height; bool accepted; };
    const Case cases[] = { { 4096, 1, true }, { 1, 4096, true }, { 4097, 1, false }, { 1, 4097, false } };
    for (const auto& c : cases)
    {
        const auto bytes = pngBytes (c.width, c.height);
        EXPECT_EQ (StoreImage::decode (bytes.getData(), bytes.getSize()).isValid(), c.accepted)
            << c.width << " x " << c.height;
    }
}

TEST (StoreImage, RefusesHugeDeclaredSizesBeforeDecoding)
{
    // Without the header check JUCE's decoders would try to allocate terabytes here.
    const auto png = pngDeclaring (1000000, 1000000);
    int width = 0, height = 0;
    // readSize still succeeds and reports the huge size; refusing it is the work of decode.
    ASSERT_TRUE (StoreImage::readSize (png.getData(), png.getSize(), width, height));
    EXPECT_EQ (width, 1000000);
    EXPECT_FALSE (StoreImage::decode (png.getData(), png.getSize()).isValid());

    // The same JPEG with its frame header rewritten to 65000 x 65000.
    auto jpeg = jpegBytes (37, 23);
    auto* p = static_cast<juce::uint8*> (jpeg.getData());
    bool patched = false;
    // Starts after the two-byte start marker, and i + 9 < size keeps p[i + 8] in range. After the
    // marker ff c0 come two length bytes and one precision byte, hence height at i + 5 and width
    // at i + 7, high byte first: 0xfde8 is 65000.
    for (size_t i = 2; i + 9 < jpeg.getSize() && ! patched; ++i)
        if (p[i] == 0xff && p[i + 1] == 0xc0)
        {
            p[i + 5] = 0xfd; p[i + 6] = 0xe8; // height
            p[i + 7] = 0xfd; p[i + 8] = 0xe8; // width
            patched = true;
        }
    ASSERT_TRUE (patched);
    ASSERT_TRUE (StoreImage::readSize (jpeg.getData(), jpeg.getSize(), width, height));
    EXPECT_EQ (width, 65000);
    EXPECT_EQ (height, 65000);
    EXPECT_FALSE (StoreImage::decode (jpeg.getData(), jpeg.getSize()).isValid());
}

TEST (StoreImage, RefusesWhatIsNotAPngOrJpeg)
{
    juce::MemoryOutputStream gif;
    // The length is passed because the bytes contain zeros, which would end a C string early: 6 +
    // 4 + 3 + 1 = 14.
    gif.write ("GIF89a\x04\x00\x04\x00\x00\x00\x00;", 14);
    const auto text = bytesOf ("<html>not an image</html>");
    const auto zeroSize = pngDeclaring (0, 10);

    for (const auto& bytes : { gif.getMemoryBlock(), text, zeroSize, juce::MemoryBlock() })
        EXPECT_FALSE (StoreImage::decode (bytes.getData(), bytes.getSize()).isValid());
}

// Covers come from the network and from the disk, so damaged bytes are normal
// input: cut short, bit-flipped in the header, the data or the checksums. Each
// must give a null image or one of the declared size, never a crash.
TEST (StoreImage, DamagedCoversGiveANullImageWithoutCrashing)
{
    const juce::MemoryBlock originals[] = { pngBytes (64, 48), jpegBytes (64, 48) };
    for (const auto& original : originals)
    {
        const auto size = (int) original.getSize();
        std::vector<juce::MemoryBlock> damaged;
        // In the PNG, 8 leaves just the signature, 24 ends after the height, 33 ends after the
        // whole IHDR chunk, and size - 12 drops the IEND chunk. These six cuts are the minimum of
        // refusals expected below.
        for (int cut : { 8, 24, 33, size / 2, size - 12, size - 1 })
            damaged.emplace_back (original.getData(), (size_t) cut);

        // A fixed seed gives the same damage on each run, so a failure can be repeated.
        juce::Random random (20261231);
        for (int i = 0; i < 400; ++i)
        {
            auto bytes = original;
            auto* p = static_cast<juce::uint8*> (bytes.getData());
            // Changes one to four bytes per copy. Offsets start at 24, past the PNG's signature,
            // width and height, and the XOR value is 1 to 255, so a single hit does change its
            // byte.
            for (int k = 0; k <= i % 4; ++k)
                p[24 + random.nextInt (size - 24)] ^= (juce::uint8) (1 + random.nextInt (255));
            damaged.push_back (std::move (bytes));
        }

        int refused = 0;
        for (const auto& bytes : damaged)
        {
            const auto image = StoreImage::decode (bytes.getData(), bytes.getSize());
            if (! image.isValid())
                ++refused;
            else
            {
                // The size is read again from the damaged bytes, because in a JPEG a hit may land
                // in the frame header and declare something other than 64 x 48.
                int width = 0, height = 0;
                ASSERT_TRUE (StoreImage::readSize (bytes.getData(), bytes.getSize(), width, height));
                EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (width, height));
            }
        }
        EXPECT_GE (refused, 6) << "the cut copies must all be refused";
    }

    // Intact files decode to the same pixels as JUCE's own loaders give them.
    juce::Image translucent (juce::Image::ARGB, 40, 30, true);
    {
        // Alpha runs from 0.2 to opaque, so the comparison below also covers how translucent
        // pixels are converted, which the flat opaque pictures cannot show. The inner scope ends
        // the Graphics before the image is written out.
        juce::Graphics g (translucent);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.2f), 0, 0, juce::Colours::blue, 40, 30, false));
        g.fillAll();
    }
    juce::MemoryOutputStream translucentPng;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (translucent, translucentPng));

    for (const auto& bytes : { translucentPng.getMemoryBlock(), pngBytes (64, 48), jpegBytes (64, 48) })
    {
        const auto ours = StoreImage::decode (bytes.getData(), bytes.getSize());
        // The stream does not copy the bytes (false), so they must outlive it.
        juce::MemoryInputStream in (bytes, false);
        const auto juces = juce::ImageFileFormat::loadFrom (in);
        ASSERT_TRUE (ours.isValid());
        ASSERT_EQ (ours.getBounds(), juces.getBounds());
        EXPECT_EQ (ours.getFormat(), juces.getFormat());
        // Counting first gives one failure with a total instead of one per pixel. The bounds were
        // asserted equal, so each position exists in both images.
        int different = 0;
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
                different += ours.getPixelAt (x, y) != juces.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (different, 0);
    }
}
