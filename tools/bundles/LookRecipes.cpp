#include "LookRecipes.h"

#include "BundleFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float luma(const Rgb &c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}
float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
float smooth(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Tone curve: lift the blacks, press the whites, add contrast around the middle grey.
float tone(float x, float blacks, float whites, float contrast) {
    x = clamp01(x);
    const float s = x + contrast * x * (1 - x) * (2 * x - 1) * 2.0f; // S-curve, 0 keeps x
    return blacks + (whites - blacks) * clamp01(s);
}

Rgb toneAll(Rgb c, float blacks, float whites, float contrast) {
    return {tone(c.r, blacks, whites, contrast), tone(c.g, blacks, whites, contrast),
            tone(c.b, blacks, whites, contrast)};
}

Rgb saturate(Rgb c, float amount) {
    const float y = luma(c);
    return {y + (c.r - y) * amount, y + (c.g - y) * amount, y + (c.b - y) * amount};
}

// More saturation for dull colours than for colours that are already strong.
Rgb vibrance(Rgb c, float amount) {
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    const float sat = hi - lo;
    return saturate(c, 1.0f + amount * (1.0f - sat));
}

Rgb gain(Rgb c, float r, float g, float b) {
    return {c.r * r, c.g * g, c.b * b};
}

// Tints the shadows and the highlights towards two colours.
Rgb splitTone(Rgb c, Rgb shadow, float shadowAmount, Rgb light, float lightAmount) {
    const float y = luma(c);
    const float ws = shadowAmount * (1.0f - smooth(0.0f, 0.55f, y));
    const float wl = lightAmount * smooth(0.45f, 1.0f, y);
    auto blend = [&](float v, float s, float l) {
        // Soft-light style: move towards the tint without flattening the tone.
        v += ws * (s - 0.5f) * 0.5f;
        v += wl * (l - 0.5f) * 0.5f;
        return v;
    };
    return {blend(c.r, shadow.r, light.r), blend(c.g, shadow.g, light.g),
            blend(c.b, shadow.b, light.b)};
}

// Rotates hue in the luma-preserving YIQ plane.
Rgb hueShift(Rgb c, float radians) {
    const float y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    const float i = 0.596f * c.r - 0.274f * c.g - 0.322f * c.b;
    const float q = 0.211f * c.r - 0.523f * c.g + 0.312f * c.b;
    const float cs = std::cos(radians), sn = std::sin(radians);
    const float i2 = i * cs - q * sn, q2 = i * sn + q * cs;
    return {y + 0.956f * i2 + 0.621f * q2, y - 0.272f * i2 - 0.647f * q2,
            y - 1.106f * i2 + 1.703f * q2};
}

Rgb clampAll(Rgb c) {
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

Rgb slowlived(Rgb c) { // faded film: lifted blacks, soft contrast, cool-green shadows
    c = toneAll(c, 0.09f, 0.97f, -0.15f);
    c = saturate(c, 0.8f);
    c = splitTone(c, {0.4f, 0.55f, 0.62f}, 0.5f, {1.0f, 0.92f, 0.82f}, 0.35f);
    return gain(c, 0.99f, 1.0f, 1.0f);
}

Rgb dry(Rgb c) { // sunshine: warm golden light, bright mid-tones
    c = gain(c, 1.08f, 1.03f, 0.86f);
    c = {tone(c.r, 0.02f, 1.0f, 0.1f), tone(c.g, 0.02f, 1.0f, 0.1f), tone(c.b, 0.0f, 0.95f, 0.1f)};
    c = splitTone(c, {0.6f, 0.45f, 0.3f}, 0.3f, {1.0f, 0.85f, 0.45f}, 0.6f);
    return vibrance(c, 0.25f);
}

Rgb hdr(Rgb c) { // deep shadows opened, highlights held, strong colour and bite
    const float y = luma(c);
    const float lift = 0.22f * (1.0f - smooth(0.0f, 0.5f, y));
    const float press = 0.12f * smooth(0.6f, 1.0f, y);
    c = {c.r + lift - press * c.r, c.g + lift - press * c.g, c.b + lift - press * c.b};
    c = toneAll(c, 0.0f, 1.0f, 0.5f);
    return vibrance(saturate(c, 1.08f), 0.3f);
}

Rgb pink(Rgb c) { // rose: magenta lights, pink cast overall
    c = gain(c, 1.06f, 0.95f, 1.04f);
    c = splitTone(c, {0.55f, 0.35f, 0.5f}, 0.4f, {1.0f, 0.7f, 0.85f}, 0.8f);
    return toneAll(c, 0.03f, 1.0f, 0.05f);
}

Rgb nature(Rgb c) { // natural: a touch of clarity and life, nothing more
    c = toneAll(c, 0.0f, 1.0f, 0.12f);
    return vibrance(c, 0.2f);
}

Rgb delta(Rgb c) { // warm: orange cast, gentle contrast
    c = gain(c, 1.12f, 1.02f, 0.8f);
    c = toneAll(c, 0.02f, 1.0f, 0.1f);
    c = splitTone(c, {0.6f, 0.4f, 0.3f}, 0.4f, {1.0f, 0.78f, 0.55f}, 0.45f);
    return vibrance(c, 0.15f);
}

Rgb girly(Rgb c) { // goddess: high key, soft, peach glow
    c = toneAll(c, 0.05f, 1.0f, -0.1f);
    c = {std::pow(clamp01(c.r), 0.75f), std::pow(clamp01(c.g), 0.8f),
         std::pow(clamp01(c.b), 0.82f)};
    c = splitTone(c, {0.6f, 0.5f, 0.55f}, 0.3f, {1.0f, 0.8f, 0.75f}, 0.5f);
    return vibrance(c, 0.1f);
}

Rgb redTea(Rgb c) { // black tea: amber-brown, blues tamed, a film-like fade
    const float y = luma(c);
    const Rgb tea{y * 1.15f, y * 0.9f, y * 0.6f};
    c = {mix(c.r, tea.r, 0.7f), mix(c.g, tea.g, 0.7f), mix(c.b, tea.b, 0.7f)};
    return toneAll(c, 0.05f, 0.93f, 0.25f);
}

Rgb refreshing(Rgb c) { // fresh: cool cyan air, bright and crisp
    c = gain(c, 0.92f, 1.02f, 1.1f);
    c = toneAll(c, 0.04f, 1.0f, 0.12f);
    c = splitTone(c, {0.3f, 0.5f, 0.6f}, 0.5f, {0.8f, 0.95f, 1.0f}, 0.5f);
    return vibrance(c, 0.15f);
}

Rgb sakura(Rgb c) { // cherry blossom: pastel lavender-pink, milky whites
    c = hueShift(c, -0.12f);
    c = toneAll(c, 0.1f, 1.0f, -0.1f);
    c = splitTone(c, {0.6f, 0.5f, 0.7f}, 0.5f, {1.0f, 0.82f, 0.95f}, 0.7f);
    return saturate(c, 0.85f);
}

Rgb abao(Rgb c) { // influencer: teal shadows, orange skin, punchy
    c = splitTone(c, {0.2f, 0.55f, 0.6f}, 0.9f, {1.0f, 0.7f, 0.45f}, 0.7f);
    c = toneAll(c, 0.0f, 1.0f, 0.35f);
    return vibrance(saturate(c, 1.2f), 0.3f);
}

Rgb blackWhite(Rgb c) { // monochrome with a slight red-filter response and firm contrast
    const float y = 0.4f * c.r + 0.45f * c.g + 0.15f * c.b;
    const float v = tone(y, 0.02f, 0.98f, 0.3f);
    return {v, v, v};
}

struct Recipe {
    const char *name;
    Rgb (*fn)(Rgb);
};

const Recipe kRecipes[] = {
    {"slowlived", slowlived},   {"dry", dry},       {"HDR", hdr},     {"pink", pink},
    {"nature", nature},         {"delta", delta},   {"girly", girly}, {"red tea", redTea},
    {"refreshing", refreshing}, {"sakura", sakura}, {"abao", abao},   {"blackwhite", blackWhite},
};

// The look's colour for one input colour, channels red, green, blue in 0..1.
bool lookColour(const std::string &name, const float *in, float *out) {
    for (const Recipe &r : kRecipes) {
        if (name == r.name) {
            const Rgb c = clampAll(r.fn({in[0], in[1], in[2]}));
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            return true;
        }
    }
    return false;
}

} // namespace

int writeLooksBundle(const std::string &outPath) {
    constexpr std::uint32_t G = 33;
    nama::BundleWriter writer;
    writer.add("manifest", std::string("kind looks\ndefault name=nature\n"));
    for (const Recipe &r : kRecipes) {
        std::vector<unsigned char> table(4 + G * G * G * 3);
        for (int i = 0; i < 4; ++i)
            table[i] = static_cast<unsigned char>(G >> (8 * i));
        std::size_t at = 4;
        for (std::uint32_t ri = 0; ri < G; ++ri) {
            for (std::uint32_t gi = 0; gi < G; ++gi) {
                for (std::uint32_t bi = 0; bi < G; ++bi) {
                    const float in[3] = {ri / float(G - 1), gi / float(G - 1), bi / float(G - 1)};
                    float out[3] = {in[0], in[1], in[2]};
                    lookColour(r.name, in, out);
                    // Stored blue, green, red like the frames.
                    table[at++] = static_cast<unsigned char>(std::lround(out[2] * 255.0f));
                    table[at++] = static_cast<unsigned char>(std::lround(out[1] * 255.0f));
                    table[at++] = static_cast<unsigned char>(std::lround(out[0] * 255.0f));
                }
            }
        }
        writer.add(std::string("look:") + r.name, table.data(), table.size());
    }
    return writeBundleFile(writer, outPath);
}
