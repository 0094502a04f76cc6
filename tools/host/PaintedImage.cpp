/*
 * Judges images by their pixels: one check looks for a second colour, the other compares two
 * images. Both answer false for an invalid image, and both stop at the first difference.
 */
#include "PaintedImage.h"

#include <cstring>

namespace qshost
{

bool showsMoreThanOneColour (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return true;
    return false;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Equal bounds are required before the loop below, which uses a's width and height for both
    // images.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    // Compare as the same format: a read from the screen and one kept from before may differ in it.
    const auto first = a.convertedToFormat (juce::Image::ARGB);
    const auto second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pa (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (second, juce::Image::BitmapData::readOnly);
    // Rows are compared one at a time, over the visible pixels only, because a line may end in
    // padding bytes.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;
    return true;
}

} // namespace qshost
