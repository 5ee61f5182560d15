#include "Sounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundSampleRate;

using Signal = std::vector<double>;

// xorshift64*: small, fast and the same on every platform.
class Noise {
public:
    explicit Noise(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    double Uniform() { return double(Next() >> 11) / double(1ull << 53); }  // 0…1
    double White() { return Uniform() * 2.0 - 1.0; }                         // −1…1
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t state;
};

size_t Samples(double seconds) { return size_t(std::lround(seconds * kRate)); }
double TimeOf(size_t i) { return double(i) / kRate; }

// One-pole low-pass with a cutoff that may change per sample.
class Lowpass {
public:
    double Run(double x, double cutoff)
    {
        const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
        y += a * (x - y);
        return y;
    }

private:
    double y = 0.0;
};

// Band-pass biquad (constant 0 dB peak gain), retuned per sample.
class Bandpass {
public:
    double Run(double x, double centre, double q)
    {
        const double w = 2.0 * kPi * centre / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Raised-cosine ramp from 0 at t = 0 to 1 at t = length.
double Ramp(double t, double length)
{
    if (t <= 0.0) return 0.0;
    if (t >= length) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * t / length);
}

// A sine whose frequency may change per sample without a jump in phase.
class Tone {
public:
    double Run(double frequency)
    {
        phase += 2.0 * kPi * frequency / kRate;
        return std::sin(phase);
    }

private:
    double phase = 0.0;
};

// A sine whose frequency glides exponentially from `from` to `to` with time constant `tau`.
class Glide {
public:
    Glide(double from, double to, double tau) : from(from), to(to), tau(tau) {}
    double Run(double t) { return tone.Run(to + (from - to) * std::exp(-t / tau)); }

private:
    double from, to, tau;
    Tone tone;
};

void Mix(Signal& into, const Signal& add, double gain, size_t offset = 0)
{
    for (size_t i = 0; i < add.size() && i + offset < into.size(); ++i)
        into[i + offset] += gain * add[i];
}

// Makes the signal safe to play: blocks DC, fades both ends to exact silence, takes out the
// remaining mean without touching the ends, and scales the peak to `peak` of full scale.
std::vector<int16_t> Finish(Signal x, double fadeIn, double fadeOut, double peak)
{
    const size_t n = x.size();
    Lowpass drift;
    for (size_t i = 0; i < n; ++i) x[i] -= drift.Run(x[i], 15.0);
    for (size_t i = 0; i < n; ++i)
        x[i] *= Ramp(TimeOf(i), fadeIn) * Ramp(TimeOf(n - 1 - i), fadeOut);

    double mean = 0.0, windowSum = 0.0;
    Signal window(n);
    for (size_t i = 0; i < n; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n - 1));
        mean += x[i];
        windowSum += window[i];
    }
    for (size_t i = 0; i < n; ++i) x[i] -= mean / windowSum * window[i];

    double top = 0.0;
    for (double v : x) top = std::max(top, std::fabs(v));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = int16_t(std::lround(std::clamp(x[i] * peak / top, -1.0, 1.0) * 32767.0));
    return out;
}

// A rocket leaving its tube: a falling low thump and a short puff of hiss.
Signal LaunchThump()
{
    Noise noise(11);
    Glide thump(190.0, 55.0, 0.07);
    Lowpass puff;
    Signal x(Samples(0.7));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double body = thump.Run(t) * Ramp(t, 0.004) * std::exp(-t / 0.11);
        const double hiss = puff.Run(noise.White(), 300.0 + 2200.0 * std::exp(-t / 0.06));
        const double envelope = std::exp(-t / 0.045) + 0.12 * std::exp(-t / 0.25);
        x[i] = body + 1.6 * hiss * envelope * Ramp(t, 0.002);
    }
    return x;
}

// A rocket climbing: band-passed noise rising in pitch, with a faint whistle that follows it.
Signal RisingWhoosh()
{
    Noise noise(23);
    Bandpass air, air2, shimmer;
    Tone whistle;
    const double length = 1.25;
    Signal x(Samples(length));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double progress = t / length;
        const double centre = 650.0 * std::pow(4800.0 / 650.0, std::pow(progress, 1.2));
        const double envelope = std::pow(std::sin(kPi * std::pow(progress, 0.6)), 2.0);
        const double white = noise.White();
        const double band = air2.Run(air.Run(white, centre, 2.2), centre, 2.2);  // steep enough to hear rise
        x[i] = envelope * (band + 0.3 * shimmer.Run(white, centre * 2.1, 4.0) + 0.035 * whistle.Run(centre * 0.5));
    }
    return x;
}

// One spark: band-passed noise that rises in 0.3 ms and dies away with `decay` (s), added to x
// from sample `first` on. A low q makes it broadband.
void Tick(Signal& x, size_t first, double gain, double decay, double centre, double q, Noise& noise)
{
    Bandpass tick;
    const size_t count = Samples(decay * 8.0);
    for (size_t i = 0; i < count && first + i < x.size(); ++i) {
        const double t = TimeOf(i);
        x[first + i] += gain * Ramp(t, 0.0003) * std::exp(-t / decay) * tick.Run(noise.White(), centre, q);
    }
}

struct SparkShape {
    int count;
    double start, end;          // s
    double band, q;             // Hz around which each tick's centre is drawn, and its width
    double decayMin, decayMax;  // s
};

// Sparks: many ticks of random loudness and colour, thinning out and fading over time.
Signal Crackle(const SparkShape& shape, Noise& noise, size_t length)
{
    Signal x(length, 0.0);
    for (int k = 0; k < shape.count; ++k) {
        const double spread = std::pow(noise.Uniform(), 1.7);  // denser early on
        const double start = shape.start + spread * (shape.end - shape.start);
        const double gain = noise.Range(0.25, 1.0) * (1.0 - 0.6 * spread);
        const double decay = noise.Range(shape.decayMin, shape.decayMax);
        const double centre = shape.band * noise.Range(0.7, 1.4);
        Tick(x, Samples(start), gain, decay, centre, shape.q, noise);
    }
    return x;
}

struct BurstShape {
    uint64_t seed;
    double boomFrom, boomTo, boomDecay;  // Hz, Hz, s
    double rumbleCutoff, rumbleDecay;    // Hz, s
    SparkShape crackle;                  // heard after the boom
    double echoDelay, echoGain;          // s, share of the boom
    double length;                       // s
};

// A shell bursting: a falling boom over low rumble, a rolling echo and a tail of crackle.
Signal Burst(const BurstShape& shape)
{
    Noise noise(shape.seed);
    Glide boomTone(shape.boomFrom, shape.boomTo, 0.12);
    Lowpass rumble, rumble2, crack;
    const size_t length = Samples(shape.length);
    Signal boom(length);
    for (size_t i = 0; i < length; ++i) {
        const double t = TimeOf(i);
        const double attack = Ramp(t, 0.005);
        const double tone = boomTone.Run(t) * std::exp(-t / shape.boomDecay);
        const double cutoff = shape.rumbleCutoff * (0.25 + 0.75 * std::exp(-t / 0.15));
        const double body = rumble2.Run(rumble.Run(noise.White(), cutoff), cutoff) * 3.0 *
                            std::exp(-t / shape.rumbleDecay);
        const double white = noise.White();
        const double snap = (white - crack.Run(white, 1500.0)) * std::exp(-t / 0.012) * 0.5;
        boom[i] = attack * (tone + body + snap);
    }
    Signal x = boom;
    Lowpass muffle;
    Signal echo(length);
    for (size_t i = 0; i < length; ++i) echo[i] = muffle.Run(boom[i], 500.0);
    Mix(x, echo, shape.echoGain, Samples(shape.echoDelay));
    Mix(x, Crackle(shape.crackle, noise, length), 0.55);
    return x;
}

// A button press, heard at its own pitch: a short rounded tone with a faint tick on top.
Signal SoftClick()
{
    Noise noise(5);
    Bandpass tick;
    Signal x(Samples(0.09));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double tone = std::sin(2.0 * kPi * 1250.0 * t) + 0.25 * std::sin(2.0 * kPi * 2500.0 * t);
        x[i] = Ramp(t, 0.0015) * (tone * std::exp(-t / 0.011) +
                                   0.6 * tick.Run(noise.White(), 3200.0, 1.5) * std::exp(-t / 0.002));
    }
    return x;
}

// A real shell's report high up, heard at its own pitch: a hard broadband crack, then low
// thunder rolling away for a couple of seconds with a faint echo, and no crackle.
Signal ShellBoom()
{
    const BurstShape report{6106, 120.0, 46.0, 0.35, 420.0, 0.5, {}, 0.42, 0.2, 2.4};
    Signal x = Burst(report);
    Noise noise(67);
    Tick(x, 0, 4.0, 0.002, 2500.0, 0.5, noise);
    return x;
}

// Crackle stars (dragon eggs), heard at their own pitch: a shower of sharp broadband snaps of
// random loudness, dense at first and thinning out.
Signal DragonEggs()
{
    const SparkShape pops{340, 0.01, 1.75, 3500.0, 0.6, 0.00025, 0.0007};
    Noise noise(71);
    return Crackle(pops, noise, Samples(1.9));
}

// A whistling shell climbing, heard at its own pitch: a narrow, slightly breathy tone sliding up
// from 900 to 2200 Hz with a little vibrato and a random flutter.
Signal Whistle()
{
    Noise noise(73);
    Tone tone;
    Bandpass breath;
    Lowpass flutter;
    const double slide = 2.2, length = 2.3;
    Signal x(Samples(length));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double wobble = 0.01 * std::sin(2.0 * kPi * 6.5 * t) + 0.6 * flutter.Run(noise.White(), 9.0);
        const double pitch = 900.0 * std::pow(2200.0 / 900.0, std::min(t / slide, 1.0)) * (1.0 + wobble);
        const double envelope = Ramp(t, 0.06) * Ramp(length - t, 0.3);
        x[i] = envelope * (tone.Run(pitch) + 2.5 * breath.Run(noise.White(), pitch, 12.0));
    }
    return x;
}

// The calm mode's sounds: nothing in them starts faster than a few hundredths of a second,
// and they are written well under full scale, so none of them startles.

// A burst far off and muffled, heard at its own pitch (lower for a classic burst): a low
// tone and low-passed rumble that swell in over 50 ms and die away, with no crack.
Signal SoftThump()
{
    Noise noise(81);
    Glide body(170.0, 95.0, 0.15);
    Lowpass rumble, rumble2;
    Signal x(Samples(0.9));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double swell = Ramp(t, 0.05) * std::exp(-t / 0.16);
        const double noiseBody = rumble2.Run(rumble.Run(noise.White(), 500.0), 500.0) * 4.0;
        x[i] = swell * (body.Run(t) + noiseBody);
    }
    return x;
}

// Crackle stars heard from far away: soft rounded ticks (6 ms rise) around 1.5 kHz,
// sparse and fading, instead of sharp snaps.
Signal SoftCrackle()
{
    Noise noise(83);
    Signal x(Samples(1.6), 0.0);
    for (int k = 0; k < 90; ++k) {
        const double spread = std::pow(noise.Uniform(), 1.5);
        const size_t first = Samples(0.02 + 1.4 * spread);
        const double gain = noise.Range(0.3, 1.0) * (1.0 - 0.6 * spread);
        const double decay = noise.Range(0.006, 0.012);
        const double centre = 1500.0 * noise.Range(0.7, 1.3);
        Bandpass tick;
        for (size_t i = 0; i < Samples(decay * 8.0) && first + i < x.size(); ++i) {
            const double t = TimeOf(i);
            x[first + i] += gain * Ramp(t, 0.006) * std::exp(-t / decay) * tick.Run(noise.White(), centre, 1.2);
        }
    }
    return x;
}

// A rocket's climb, softened: a band of noise that swells in and out while it rises a
// little in pitch, no whistle.
Signal SoftWhoosh()
{
    Noise noise(89);
    Bandpass air, air2;
    const double length = 1.2;
    Signal x(Samples(length));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = TimeOf(i);
        const double progress = t / length;
        const double centre = 500.0 * std::pow(3.0, progress);
        const double envelope = std::pow(std::sin(kPi * progress), 2.0);
        x[i] = envelope * air2.Run(air.Run(noise.White(), centre, 0.5), centre, 0.5);
    }
    return x;
}

} // namespace

std::vector<Sound> SynthesizeSounds()
{
    const BurstShape deep{4104, 150.0, 58.0, 0.32, 700.0, 0.28, {70, 0.12, 0.95, 3200.0, 2.5, 0.0008, 0.0025},
                          0.23, 0.22, 1.4};
    const BurstShape sharp{5105, 230.0, 72.0, 0.22, 1100.0, 0.22, {130, 0.08, 1.3, 4200.0, 2.5, 0.0008, 0.0025},
                           0.31, 0.3, 1.45};
    std::vector<Sound> sounds;
    sounds.push_back({"my_launch", Finish(LaunchThump(), 0.002, 0.06, 0.89)});
    sounds.push_back({"arrow_fly_by_10", Finish(RisingWhoosh(), 0.02, 0.08, 0.89)});
    sounds.push_back({"tank_fire04", Finish(Burst(deep), 0.002, 0.1, 0.89)});
    sounds.push_back({"tank_fire05", Finish(Burst(sharp), 0.002, 0.1, 0.89)});
    sounds.push_back({"smoothbutton1", Finish(SoftClick(), 0.0015, 0.02, 0.5)});
    sounds.push_back({"shell_boom", Finish(ShellBoom(), 0.0005, 0.3, 0.89)});
    sounds.push_back({"crackle", Finish(DragonEggs(), 0.001, 0.1, 0.89)});
    sounds.push_back({"whistle", Finish(Whistle(), 0.002, 0.05, 0.7)});
    sounds.push_back({"soft_thump", Finish(SoftThump(), 0.05, 0.2, 0.3)});
    sounds.push_back({"soft_crackle", Finish(SoftCrackle(), 0.01, 0.1, 0.3)});
    sounds.push_back({"soft_whoosh", Finish(SoftWhoosh(), 0.05, 0.1, 0.3)});
    return sounds;
}
