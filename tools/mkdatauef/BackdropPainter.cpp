// The about panel's picture: a kestrel hovering in a sunset over rolling hills.
#include "tools/mkdatauef/BackdropPainter.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kestrove {

namespace {

// Colour numbers. Black and the sixteen sky colours form one ramp from the top of the picture to
// the horizon, so the sky's level is its colour number.
enum Colour : std::uint8_t {
    kBlack = 0,
    kSkyFirst = 1,
    kSkyLast = 16,
    kSunGold = 17,
    kSunYellow = 18,
    kSunPale = 19,
    kStarBright = 20,
    kStarDim = 21,
    kFarHill = 22,
    kFarHillShade = 23,
    kMidHill = 24,
    kMidHillShade = 25,
    kNearHill = 26,
    kNearHillShade = 27,
    kBird = 28,
    kBirdRim = 29,
    kFarHillRim = 30,
    kMidHillRim = 31,
};

constexpr std::array<Rgb, kBackdropColours> kColours = {{
    {0, 0, 0},
    // The sky, from night to the glow at the horizon.
    {7, 5, 20}, {13, 8, 34}, {21, 11, 50}, {31, 14, 66}, {43, 17, 80}, {57, 20, 92}, {74, 24, 101},
    {94, 28, 106}, {116, 34, 107}, {140, 42, 104}, {164, 52, 98}, {188, 66, 88}, {211, 84, 76},
    {229, 107, 64}, {242, 135, 58}, {251, 166, 64},
    // The sun, gold to pale.
    {254, 196, 84}, {255, 222, 122}, {255, 244, 196},
    // Stars.
    {255, 255, 255}, {138, 146, 200},
    // Hills, far to near: each a body colour, a darker one for its lower slopes.
    {96, 40, 98}, {80, 33, 88}, {52, 22, 64}, {41, 17, 54}, {23, 11, 32}, {15, 7, 22},
    // The kestrel and the sunlight on its edge.
    {9, 5, 13}, {150, 58, 74},
    // Sunlight along the hill tops.
    {176, 72, 104}, {120, 44, 90},
}};


// 4x4 ordered dither: whether the pixel takes the next colour up for a fraction 0-1.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
bool DitherUp(int x, int y, double fraction) { return fraction * 16.0 > kBayer[y & 3][x & 3] + 0.5; }

// The sun sits on the far hills to the right of the middle.
constexpr double kSunX = 436.0;
constexpr double kSunY = 184.0;
constexpr double kSunRadius = 44.0;
constexpr double kHorizonY = 196.0;

struct Wave {
    double amplitude;
    double frequency;  // radians per pixel
    double phase;
};

struct Hills {
    double baseline;
    std::array<Wave, 3> waves;
    Colour body;
    Colour shade;
    Colour rim;  // kBlack: no sunlit rim
    double shadeDepth;  // rows below the ridge over which the body darkens to its shade
};

constexpr std::array<Hills, 3> kHills = {{
    {180.0, {{{9.0, 0.011, 0.7}, {5.0, 0.027, 2.1}, {2.0, 0.067, 0.3}}}, kFarHill, kFarHillShade, kFarHillRim, 26.0},
    {201.0, {{{11.0, 0.008, 2.5}, {6.0, 0.021, 0.4}, {2.5, 0.053, 1.3}}}, kMidHill, kMidHillShade, kMidHillRim, 24.0},
    {222.0, {{{8.0, 0.006, 4.0}, {5.0, 0.017, 1.1}, {2.0, 0.045, 2.2}}}, kNearHill, kNearHillShade, kBlack, 14.0},
}};

double Ridge(const Hills& hills, int x) {
    double y = hills.baseline;
    for (const Wave& wave : hills.waves) y += wave.amplitude * std::sin(x * wave.frequency + wave.phase);
    return y;
}

class Canvas {
public:
    explicit Canvas(BackdropPicture& picture) : picture_(picture) {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < picture_.width && y < picture_.height; }
    void Set(int x, int y, std::uint8_t colour) {
        if (Inside(x, y)) picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] = colour;
    }
    std::uint8_t Get(int x, int y) const { return picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x]; }
    int width() const { return picture_.width; }
    int height() const { return picture_.height; }

private:
    BackdropPicture& picture_;
};

// Night at the top, the glow of the sunset at the horizon, brighter around the sun.
void PaintSky(Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        const double depth = std::clamp(y / kHorizonY, 0.0, 1.0);
        for (int x = 0; x < canvas.width(); ++x) {
            const double dx = (x - kSunX) / 2.2;
            const double dy = y - kSunY;
            const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / 150.0);
            const double level =
                std::clamp(double{kSkyLast} * std::pow(depth, 1.7) + 5.0 * glow * glow, 0.0, double{kSkyLast});
            const int base = static_cast<int>(level);
            const int colour = std::min<int>(kSkyLast, base + (DitherUp(x, y, level - base) ? 1 : 0));
            canvas.Set(x, y, static_cast<std::uint8_t>(colour));
        }
    }
}

// A fixed scatter of stars where the sky is still dark, a few of them bright with short rays.
void PaintStars(Canvas& canvas) {
    std::uint32_t seed = 0x4B657374;  // a fixed seed: the same sky every build
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    constexpr int kStars = 70;
    for (int i = 0; i < kStars; ++i) {
        const int x = static_cast<int>(next(static_cast<std::uint32_t>(canvas.width())));
        const int y = 3 + static_cast<int>(next(110));
        const bool bright = next(7) == 0;
        if (canvas.Get(x, y) > 6) continue;  // the glow has drowned it
        canvas.Set(x, y, bright ? kStarBright : kStarDim);
        if (!bright) continue;
        for (const auto& [ox, oy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
            canvas.Set(x + ox, y + oy, kStarDim);
    }
}

// The sun: pale at the top, gold at the bottom, cut by bands that widen downwards.
void PaintSun(Canvas& canvas) {
    const int top = static_cast<int>(kSunY - kSunRadius);
    const int bottom = static_cast<int>(kSunY + kSunRadius);
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - kSunY;
        const double half = std::sqrt(std::max(0.0, kSunRadius * kSunRadius - dy * dy));
        // Bands over the part above the hills: every 7 rows, each gap a row taller than the last.
        const int fromBands = y - static_cast<int>(kSunY - 24);
        if (fromBands >= 0 && fromBands % 7 < 1 + fromBands / 7) continue;
        const double down = (y - top) / (2.0 * kSunRadius) * 3.0;  // 0 at the top, 3 at the bottom
        const int step = std::min(2, static_cast<int>(down));
        for (int x = static_cast<int>(std::ceil(kSunX - half)); x < kSunX + half; ++x) {
            int colour = kSunPale - step;
            if (step < 2 && DitherUp(x, y, down - step)) --colour;
            canvas.Set(x, y, static_cast<std::uint8_t>(colour));
        }
    }
}

void PaintHills(Canvas& canvas, const Hills& hills) {
    for (int x = 0; x < canvas.width(); ++x) {
        const double ridge = Ridge(hills, x);
        // The sunlit rim fades with the distance from the sun.
        const double light = std::max(0.0, 1.0 - std::abs(x - kSunX) / 260.0);
        for (int y = std::max(0, static_cast<int>(std::ceil(ridge))); y < canvas.height(); ++y) {
            const double below = y - ridge;
            std::uint8_t colour = DitherUp(x, y, std::min(1.0, below / hills.shadeDepth)) ? hills.shade : hills.body;
            if (below < 1.0 && hills.rim != kBlack && DitherUp(x, y, light)) colour = hills.rim;
            canvas.Set(x, y, colour);
        }
    }
}

struct Point2 {
    double x;
    double y;
};

bool InsidePolygon(std::span<const Point2> polygon, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// A hovering kestrel seen from below: outstretched wings with fingered tips, the tail fanned
// downwards, the head bowed. Coordinates in pixels from the middle of the body; the right wing
// is mirrored to make the left.
constexpr Point2 kWing[] = {
    {4, -8},   {18, -14}, {34, -18}, {49, -19}, {61, -17}, {72, -12}, {82, -6},  {74, -3},
    {77, 0},   {68, -1},  {70, 3},   {61, 1},   {61, 5},   {53, 4},   {43, 7},   {31, 9},
    {19, 10},  {9, 11},   {4, 9},
};
constexpr Point2 kTail[] = {{-6, 12}, {6, 12}, {9, 30}, {13, 46}, {11, 49.5}, {5, 51.5}, {0, 52},
                            {-5, 51.5}, {-11, 49.5}, {-13, 46}, {-9, 30}};

bool InsideKestrel(double x, double y) {
    const double bodyX = x / 8.0;
    const double bodyY = (y - 4.0) / 14.0;
    if (bodyX * bodyX + bodyY * bodyY <= 1.0) return true;
    const double headX = x;
    const double headY = y + 11.0;
    if (headX * headX + headY * headY <= 6.0 * 6.0) return true;
    if (InsidePolygon(kTail, x, y)) return true;
    return InsidePolygon(kWing, std::abs(x), y);
}

// Which pixels of a square around the bird it covers.
class Silhouette {
public:
    Silhouette(int left, int top, int size) : left_(left), top_(top), size_(size), covered_(size * size, 0) {}
    bool At(int x, int y) const {
        const int mx = x - left_;
        const int my = y - top_;
        return mx >= 0 && my >= 0 && mx < size_ && my < size_ && covered_[static_cast<std::size_t>(my) * size_ + mx];
    }
    void Set(int x, int y) { covered_[static_cast<std::size_t>(y - top_) * size_ + (x - left_)] = 1; }
    int left() const { return left_; }
    int top() const { return top_; }
    int size() const { return size_; }

private:
    int left_;
    int top_;
    int size_;
    std::vector<std::uint8_t> covered_;
};

void PaintKestrel(Canvas& canvas, double centreX, double centreY, double scale) {
    constexpr int kSamples = 4;  // per axis: a pixel is bird when at least half of it is
    const int reach = static_cast<int>(std::ceil(84 * scale));
    Silhouette bird(static_cast<int>(centreX) - reach, static_cast<int>(centreY) - reach, 2 * reach + 1);
    for (int y = bird.top(); y < bird.top() + bird.size(); ++y)
        for (int x = bird.left(); x < bird.left() + bird.size(); ++x) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = (x + (sx + 0.5) / kSamples - centreX) / scale;
                    const double py = (y + (sy + 0.5) / kSamples - centreY) / scale;
                    if (InsideKestrel(px, py)) ++covered;
                }
            if (covered * 2 >= kSamples * kSamples) bird.Set(x, y);
        }
    // The sun is low on the right: the edges that face it catch its light.
    for (int y = bird.top(); y < bird.top() + bird.size(); ++y)
        for (int x = bird.left(); x < bird.left() + bird.size(); ++x) {
            if (!bird.At(x, y)) continue;
            const bool lit = !bird.At(x + 1, y) || !bird.At(x, y + 1);
            canvas.Set(x, y, lit ? kBirdRim : kBird);
        }
}

}  // namespace

BackdropPicture PaintBackdrop() {
    BackdropPicture picture;
    picture.width = kBackdropPictureWidth;
    picture.height = kBackdropPictureHeight;
    picture.colours = kColours;
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, kBlack);

    Canvas canvas(picture);
    PaintSky(canvas);
    PaintStars(canvas);
    PaintSun(canvas);
    for (const Hills& hills : kHills) PaintHills(canvas, hills);
    PaintKestrel(canvas, 196.0, 104.0, 0.9);
    return picture;
}

}  // namespace kestrove
