/*
 * Compares each embedded resource with a hand-kept table of its name, original filename and
 * format. The main test walks the table and the generated lists in step, fetches the bytes by name
 * and passes them to the check for their kind. Pictures and impulse responses are examined twice,
 * once in the raw bytes for how they are stored and once through JUCE's decoders for what they
 * contain. Two further tests look at particular resources: a pair of identical knob strips and a
 * Python script.
 */
#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum class Kind
{
    wav,
    png,
    font,
    text
};

enum class PngColour
{
    rgba,
    paletteWithTransparency,
    opaquePalette
};

// One row of the table. The kind decides which fields are read; the helpers below fill the others
// with zeros and an unused colour type.
struct Expected
{
    const char* name;
    const char* file;
    Kind kind;
    // pictures: pixel size, frames stacked top to bottom and their height, colour type
    int width, height, frames, frameHeight;
    PngColour colour;
    // impulse responses
    int bits, channels;
    double rate;
    // Sample frames, so a stereo file counts each left and right pair once: 1024 at 96000 Hz is
    // about 10.7 ms.
    juce::int64 length;
    bool extensible;
};

// Builds a row for an impulse response; rate is in Hz and bits is the stored sample width.
Expected wav (const char* name, const char* file, int bits, int channels, double rate, juce::int64 length,
              bool extensible = false)
{
    return {name, file, Kind::wav, 0, 0, 0, 0, PngColour::rgba, bits, channels, rate, length, extensible};
}

Expected png (const char* name, const char* file, PngColour colour, int width, int height, int frames, int frameHeight)
{
    return {name, file, Kind::png, width, height, frames, frameHeight, colour, 0, 0, 0.0, 0, false};
}

// Fonts and text have only a name, a filename and a kind to compare.
Expected other (const char* name, const char* file, Kind kind)
{
    return {name, file, kind, 0, 0, 0, 0, PngColour::rgba, 0, 0, 0.0, 0, false};
}

constexpr auto rgba = PngColour::rgba;
constexpr auto palette = PngColour::paletteWithTransparency;
constexpr auto opaque = PngColour::opaquePalette;

// Every resource in the order of the generated lists.
const std::vector<Expected> expectedResources = {
    wav ("analysis_wav", "analysis.wav", 24, 2, 44100, 16396),
    wav ("B77_3_75_96_wav", "B77 3_75_96.wav", 24, 2, 96000, 35692),
    wav ("B77_7_5__96_wav", "B77 7_5 _96.wav", 24, 2, 96000, 31795),
    other ("hysteresis_py", "hysteresis.py", Kind::text),
    wav ("STUDER_A80_7_5_ips_1_wav", "STUDER_A80_7.5 ips_1.wav", 24, 2, 44100, 26460),
    wav ("STUDER_A80_30_ips_1_wav", "STUDER_A80_30 ips_1.wav", 24, 2, 44100, 26460),
    wav ("Studer_A80_IR_7_5_wav", "Studer_A80_IR_7_5.wav", 24, 1, 44100, 15165),
    wav ("Studer_A80_IR_15a_wav", "Studer_A80_IR_15a.wav", 24, 1, 44100, 14314),
    wav ("studerA812_gain1_2_wav", "studerA812_gain1_2.wav", 24, 2, 44100, 689),
    wav ("studerA812_gain4_2_wav", "studerA812_gain4_2.wav", 24, 2, 44100, 736),
    wav ("Teac_3_34_ips_2_wav", "Teac_3_34_ips_2.wav", 24, 2, 44100, 173),
    wav ("Teac_7_12_ips_2_wav", "Teac_7_12_ips_2.wav", 24, 2, 44100, 178),
    wav ("telefunken_m10_0_dc_wav", "telefunken_m10 0_dc.wav", 24, 2, 44100, 21736),
    wav ("telefunken_m10_7_dc_wav", "telefunken_m10 7_dc.wav", 24, 2, 44100, 20606),
    wav ("telefunken_m20_6_dc_96_30ips_wav", "telefunken_m20 6_dc_96 30ips.wav", 24, 2, 44100, 21784),
    wav ("telefunken_m20_6_dc_96_wav", "telefunken_m20 6_dc_96.wav", 24, 2, 44100, 21736),
    wav ("typeA_15_ir_wav", "typeA_15_ir.wav", 16, 1, 96000, 1024, true),
    wav ("typeA_75_ir_wav", "typeA_75_ir.wav", 16, 1, 96000, 1024, true),
    png ("BACK_21x21png", "BACK_21x21png", rgba, 28, 56, 2, 28),
    png ("DEL_21x21_png", "DEL_21x21.png", rgba, 28, 56, 2, 28),
    png ("FWD_21x21_png", "FWD_21x21.png", rgba, 28, 56, 2, 28),
    png ("SAVE_21x21_png", "SAVE_21x21.png", rgba, 28, 56, 2, 28),
    png ("Tapemachine_delete_38x38px_png", "Tapemachine_delete_38x38px.png", rgba, 36, 71, 1, 71),
    png ("Tapemachine_left_38x38px_png", "Tapemachine_left_38x38px.png", rgba, 22, 65, 1, 65),
    png ("Tapemachine_right_38x38px_png", "Tapemachine_right_38x38px.png", rgba, 23, 65, 1, 65),
    png ("Tapemachine_save_38x38px_png", "Tapemachine_save_38x38px.png", rgba, 37, 71, 1, 71),
    png ("Bias_x129_png", "Bias_x129.png", palette, 156, 19995, 129, 155),
    png ("Comp_x129_png", "Comp_x129.png", palette, 156, 19995, 129, 155),
    png ("Crosswalk_x129_png", "Crosswalk_x129.png", palette, 101, 14706, 129, 114),
    png ("HighPass_x129_png", "HighPass_x129.png", palette, 156, 19995, 129, 155),
    png ("Input_129_png", "Input_129.png", palette, 167, 21414, 129, 166),
    png ("LowPass_x129_png", "LowPass_x129.png", palette, 156, 19995, 129, 155),
    png ("Output_129_png", "Output_129.png", palette, 167, 21414, 129, 166),
    png ("Power_png", "Power.png", palette, 206, 412, 2, 206),
    png ("Speed_png", "Speed.png", palette, 103, 104, 2, 52),
    png ("Switch_png", "Switch.png", palette, 73, 78, 2, 39),
    png ("Tape_Machine_BG_png", "Tape_Machine_BG.png", opaque, 1934, 880, 1, 880),
    png ("TypeA_png", "TypeA.png", palette, 165, 156, 2, 78),
    png ("TypeB_png", "TypeB.png", palette, 165, 156, 2, 78),
    png ("TypeC_png", "TypeC.png", palette, 165, 156, 2, 78),
    png ("TypeD_png", "TypeD.png", palette, 165, 156, 2, 78),
    png ("TypeE_png", "TypeE.png", palette, 165, 156, 2, 78),
    png ("TypeF_png", "TypeF.png", palette, 165, 156, 2, 78),
    other ("VogieSemiBoldExpanded_ttf", "Vogie-SemiBoldExpanded.ttf", Kind::font),
    png ("VU1_x76_png", "VU1_x76.png", palette, 355, 14440, 76, 190),
    png ("VU2_x76_png", "VU2_x76.png", palette, 355, 14440, 76, 190),
};

// PNG and font files store numbers with the high byte first, WAV files with the low byte first.
// Assembling them from single bytes gives the same result on any machine and needs no alignment.
std::uint32_t bigEndian32 (const unsigned char* p)
{
    return ((std::uint32_t)p[0] << 24) | ((std::uint32_t)p[1] << 16) | ((std::uint32_t)p[2] << 8) | p[3];
}

std::uint16_t littleEndian16 (const unsigned char* p)
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

std::uint32_t littleEndian32 (const unsigned char* p)
{
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) | ((std::uint32_t)p[3] << 24);
}

struct PngHeader
{
    // -1 is not a valid value for either, so a file without an IHDR chunk fails the checks.
    int bitDepth = -1, colourType = -1;
    bool hasPalette = false, hasTransparency = false;
};

// Read straight from the bytes: the image decoder hides how the pixels were stored.
PngHeader readPngHeader (const unsigned char* data, int size)
{
    PngHeader header;

    // Chunks begin after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte checksum, so 12 bytes surround the data.
    for (int pos = 8; pos + 12 <= size;)
    {
        const auto length = (int)bigEndian32 (data + pos);
        const std::string type ((const char*)data + pos + 4, 4);

        if (type == "IHDR")
        {
            // The data starts at pos + 8 with width and height, four bytes each, which puts the
            // bit depth at pos + 16 and the colour type right after it.
            header.bitDepth = data[pos + 16];
            header.colourType = data[pos + 17];
        }

        // Collected with |= because a later chunk of another type must not clear what an earlier
        // one set.
        header.hasPalette |= type == "PLTE";
        header.hasTransparency |= type == "tRNS";
        // The length covers the data alone. IHDR has 13 bytes, so from 8 the walk goes on to 8 +
        // 12 + 13 = 33.
        pos += 12 + length;
    }

    return header;
}

// The format tag of the "fmt " chunk: 1 for plain PCM, 0xfffe for the extensible format.
int wavFormatTag (const unsigned char* data, int size)
{
    // The chunks follow the 12-byte RIFF header, each with a 4-byte name and a 4-byte length
    // before its data.
    for (int pos = 12; pos + 8 <= size;)
    {
        const auto length = (int)littleEndian32 (data + pos + 4);

        if (std::memcmp (data + pos, "fmt ", 4) == 0)
            return littleEndian16 (data + pos + 8);

        // Chunks are padded to an even length that the length field leaves out: a length of 3
        // advances by 8 + 3 + 1 = 12, a length of 16 by 24.
        pos += 8 + length + (length & 1);
    }

    // No "fmt " chunk was found; -1 matches neither expected tag.
    return -1;
}

// Checks the stored format first and then the decoded picture. A failed ASSERT leaves just this
// function, so the main loop still goes on to the next resource.
void expectPicture (const Expected& e, const unsigned char* data, int size)
{
    ASSERT_GT (size, 8);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);

    const auto header = readPngHeader (data, size);
    EXPECT_EQ (header.bitDepth, 8);

    // PNG colour type 6 is RGB with alpha and 3 is a palette. A palette picture gets its
    // transparency from a separate tRNS chunk, so the presence of that chunk tells the two palette
    // cases apart.
    switch (e.colour)
    {
    case PngColour::rgba:
        EXPECT_EQ (header.colourType, 6);
        break;
    case PngColour::paletteWithTransparency:
        EXPECT_EQ (header.colourType, 3);
        EXPECT_TRUE (header.hasPalette);
        EXPECT_TRUE (header.hasTransparency);
        break;
    case PngColour::opaquePalette:
        EXPECT_EQ (header.colourType, 3);
        EXPECT_TRUE (header.hasPalette);
        EXPECT_FALSE (header.hasTransparency);
        break;
    }

    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t)size);
    ASSERT_TRUE (image.isValid ());
    EXPECT_EQ (image.getWidth (), e.width);
    EXPECT_EQ (image.getHeight (), e.height);

    // Film strips and two-state images stack whole frames, frame k from row k * frameHeight.
    EXPECT_EQ (e.frames * e.frameHeight, e.height);
    // The division alone would let a few extra rows through: 20000 rows / 129 frames is still 155,
    // but leaves 5. For Bias_x129 the figures are 129 x 155 = 19995 with nothing left over.
    EXPECT_EQ (image.getHeight () / e.frames, e.frameHeight);
    EXPECT_EQ (image.getHeight () % e.frames, 0);
}

// Reads the format tag from the raw bytes, then opens the file with JUCE and compares its
// properties with the row. The samples themselves are not compared.
void expectImpulseResponse (const Expected& e, const unsigned char* data, int size)
{
    EXPECT_EQ (wavFormatTag (data, size), e.extensible ? 0xfffe : 1);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats ();
    // The false makes the stream read the embedded bytes in place instead of copying them.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t)size, false)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName (), "WAV file");
    EXPECT_EQ ((int)reader->numChannels, e.channels);
    // Compared exactly, which works because the rates are whole numbers that a double holds
    // without rounding.
    EXPECT_EQ (reader->sampleRate, e.rate);
    EXPECT_EQ ((int)reader->bitsPerSample, e.bits);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, e.length);
}

// Looks for outlines in the font's table directory, then asks JUCE to build a typeface from the
// same bytes.
void expectFont (const unsigned char* data, int size)
{
    ASSERT_GT (size, 12);
    EXPECT_EQ (bigEndian32 (data), 0x00010000u); // TrueType outlines, sfnt version 1.0

    // The number of tables is a big-endian 16-bit value at byte 4 of the 12-byte header.
    const int numTables = (data[4] << 8) | data[5];
    bool hasGlyphs = false;

    // Each directory entry takes 16 bytes and begins with its 4-byte tag, so entry 0 is at 12 and
    // entry 1 at 28. The second condition stops the loop before an entry that would run past the
    // end.
    for (int i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
        hasGlyphs |= std::memcmp (data + 12 + 16 * i, "glyf", 4) == 0;

    EXPECT_TRUE (hasGlyphs);
    EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, (size_t)size), nullptr);
}

void expectText (const unsigned char* data, int size)
{
    // A zero byte would end the UTF-8 check below early and leave the rest of the text unexamined,
    // so the whole range is searched for one.
    EXPECT_EQ (std::memchr (data, 0, (size_t)size), nullptr);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString ((const char*)data, size));
}
} // namespace

TEST (EmbeddedResources, EveryResourceDecodesToItsListedFormat)
{
    // The loop indexes the generated lists and the table with the same i, so unequal lengths must
    // end the test here.
    ASSERT_EQ ((size_t)BinaryData::namedResourceListSize, expectedResources.size ());

    for (size_t i = 0; i < expectedResources.size (); ++i)
    {
        const auto& e = expectedResources[i];
        SCOPED_TRACE (e.name);

        // Position matters as well as content: a resource added in the middle of the lists needs
        // its row at the same place in the table.
        EXPECT_STREQ (BinaryData::namedResourceList[i], e.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], e.file);

        int size = 0;
        const auto* data = (const unsigned char*)BinaryData::getNamedResource (e.name, size);
        // Unlike a failure inside the helpers, this one ends the whole test.
        ASSERT_NE (data, nullptr);

        switch (e.kind)
        {
        case Kind::png:
            expectPicture (e, data, size);
            break;
        case Kind::wav:
            expectImpulseResponse (e, data, size);
            break;
        case Kind::font:
            expectFont (data, size);
            break;
        case Kind::text:
            expectText (data, size);
            break;
        }
    }
}

// Compares the two strips byte for byte, so replacing one picture without the other fails here.
TEST (EmbeddedResources, InputAndOutputKnobStripsAreTheSameBytes)
{
    int inputSize = 0, outputSize = 0;
    const auto* input = BinaryData::getNamedResource ("Input_129_png", inputSize);
    const auto* output = BinaryData::getNamedResource ("Output_129_png", outputSize);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    // The comparison below reads inputSize bytes from both, so the sizes have to match first.
    ASSERT_EQ (inputSize, outputSize);
    EXPECT_EQ (std::memcmp (input, output, (size_t)inputSize), 0);
}

// Searches the script's text for the two class definitions; the script is not run.
TEST (EmbeddedResources, HysteresisReferenceDefinesItsTwoClasses)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("hysteresis_py", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 0);

    // The size is in bytes but serves as a limit in characters. A UTF-8 character takes at least
    // one byte, so the limit cannot cut the script short.
    const juce::String script (juce::CharPointer_UTF8 (data), (size_t)size);
    EXPECT_TRUE (script.contains ("class Differentiator"));
    EXPECT_TRUE (script.contains ("class Hysteresis"));
}
