#pragma once
// What changes from one picture of a clip to another. The tour's clips are recordings of a desktop: most
// pictures differ from the one before only where the pointer or a window moved, and some only by the
// encoder's noise. A picture that shows nothing new is no reason to wake and paint, and a new one needs
// painting only where it differs.

#include <vector>

#include "onboarding/video_media.h"
#include "platform/geometry.h"

namespace qv {

// The most a channel of a pixel drifts between two decodes of an unchanged scene (measured on the tour's
// clips: up to 6 of 255); a real change of the picture moves some channel further.
inline constexpr int kPictureNoise = 8;
// The side of the squares, in picture pixels, by which changed areas are told.
inline constexpr int kChangeTile = 16;

// Whether two pictures show the same: of one size, and every channel of every pixel within `noise`.
bool samePicture(const VideoFrame& a, const VideoFrame& b, int noise = kPictureNoise);

// Where `b` differs from `a` beyond `noise`, in picture pixels: rectangles made of `tile` × `tile` squares
// (the last ones cut at the picture's edges), none overlapping; empty when they show the same, the whole
// of `b` when their sizes differ.
std::vector<Rect> changedAreas(const VideoFrame& a, const VideoFrame& b, int noise = kPictureNoise,
                               int tile = kChangeTile);

// The smallest rectangle within `within` (picture pixels, of pictures of one size) that holds every pixel
// where `b` differs from `a` beyond `noise`; the null rectangle when none does. A changed square of
// `changedAreas` told down to what changed in it, so that a change near the picture's edge is not taken
// for one at the edge.
Rect changedBounds(const VideoFrame& a, const VideoFrame& b, const Rect& within, int noise = kPictureNoise);

// A clip's pictures in time order with the times they come on screen: a picture that shows the same as the
// one before it is left out, so that the one before stays on screen until the next that shows something
// new. The first picture always stays.
void dropRepeatedPictures(std::vector<double>& times, std::vector<VideoFrame>& frames, int noise = kPictureNoise);

}  // namespace qv
