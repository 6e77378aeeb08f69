// song_synth: the instruments, the mixer and the arrangement of the song.
// Times in the arrangement are in beats (a quarter note); a row of the
// card's tracks is a quarter of a beat.
#include "song_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zarn_tools
{

namespace
{

const double kPi = 3.14159265358979323846;
const double kRate = kSongSampleRate;
const double kBeat = 60.0 / kSongBeatsPerMinute;

using Mono = std::vector<float>;

double Frequency(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }
size_t Samples(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * kRate); }

// xorshift32: noise that is the same on every run.
class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state;
};

// Band-limited step correction, so saws and pulses do not alias.
double PolyBlep(double phase, double increment)
{
    if (phase < increment)
    {
        double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment)
    {
        double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class Oscillator
{
public:
    explicit Oscillator(double startPhase = 0) : phase(startPhase) {}
    // One sample of a saw (shape 0) or a pulse of the given duty (shape 1).
    double Next(double hz, int shape, double duty = 0.5)
    {
        double inc = hz / kRate;
        double value;
        if (shape == 0)
            value = 2.0 * phase - 1.0 - PolyBlep(phase, inc);
        else
        {
            value = phase < duty ? 1.0 : -1.0;
            value += PolyBlep(phase, inc);
            value -= PolyBlep(std::fmod(phase + 1.0 - duty, 1.0), inc);
            value -= 2.0 * duty - 1.0; // centre it: a narrow pulse is mostly negative
        }
        phase += inc;
        if (phase >= 1.0)
            phase -= 1.0;
        return value;
    }

private:
    double phase;
};

class LowPass
{
public:
    double Next(double x, double cutoffHz)
    {
        double a = 1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate);
        state += a * (x - state);
        return state;
    }

private:
    double state = 0;
};

class HighPass
{
public:
    double Next(double x, double cutoffHz)
    {
        return x - low.Next(x, cutoffHz);
    }

private:
    LowPass low;
};

// Attack, decay to sustain, release after `held` seconds; every edge is a
// ramp so notes start and stop without clicks.
double Adsr(double t, double held, double attack, double decay, double sustain, double release)
{
    auto level = [&](double u) {
        if (u < attack)
            return u / attack;
        if (u < attack + decay)
            return 1.0 - (1.0 - sustain) * (u - attack) / decay;
        return sustain;
    };
    if (t < held)
        return level(t);
    double r = (t - held) / release;
    return r >= 1.0 ? 0.0 : level(held) * (1.0 - r) * (1.0 - r);
}

// Fades the last few milliseconds of a percussive sound to zero.
void FadeTail(Mono& sound, double seconds = 0.005)
{
    size_t n = std::min(sound.size(), Samples(seconds));
    for (size_t i = 0; i < n; ++i)
        sound[sound.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// ---- Instruments: each returns a mono sound starting at its note-on.

Mono Lead(double note, double held)
{
    const double release = 0.08;
    Mono out(Samples(held + release));
    Oscillator pulse, saw(0.37);
    LowPass tone;
    double hz = Frequency(note);
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double vibrato = std::min(1.0, std::max(0.0, (t - 0.18) / 0.25)) * 0.0065 * std::sin(2 * kPi * 5.5 * t);
        double f = hz * (1.0 + vibrato);
        double x = 0.6 * pulse.Next(f, 1, 0.3) + 0.4 * saw.Next(f * 1.004, 0);
        x = tone.Next(x, 3200.0);
        out[i] = static_cast<float>(x * Adsr(t, held, 0.006, 0.25, 0.7, release));
    }
    return out;
}

// A music-box tine: a sine with two quickly fading overtones.
Mono Bell(double note, double decaySeconds)
{
    Mono out(Samples(decaySeconds * 4.5));
    double hz = Frequency(note);
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double body = std::sin(2 * kPi * hz * t) * std::exp(-t / decaySeconds);
        double shine = 0.35 * std::sin(2 * kPi * hz * 3.0 * t) * std::exp(-t / (decaySeconds * 0.25)) +
                       0.12 * std::sin(2 * kPi * hz * 5.4 * t) * std::exp(-t / (decaySeconds * 0.08));
        double attack = std::min(1.0, t / 0.002);
        out[i] = static_cast<float>((body + shine) * attack);
    }
    FadeTail(out, 0.02);
    return out;
}

// Three slightly detuned saws, softened; `spread` shifts the detune so the
// two channels differ.
Mono Pad(double note, double held, double spread)
{
    const double release = 0.9;
    Mono out(Samples(held + release));
    Oscillator a(0.1 + spread), b(0.5), c(0.8 - spread);
    LowPass one, two;
    double hz = Frequency(note);
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double x = a.Next(hz * (0.996 - spread * 0.002), 0) + b.Next(hz, 0) + c.Next(hz * (1.004 + spread * 0.002), 0);
        x = two.Next(one.Next(x / 3.0, 1400.0), 1800.0);
        out[i] = static_cast<float>(x * Adsr(t, held, 0.35, 0.4, 0.8, release));
    }
    return out;
}

// A short plucked chord tone: saw with a closing filter.
Mono Pluck(double note, double held)
{
    const double release = 0.05;
    Mono out(Samples(held + release));
    Oscillator saw;
    LowPass tone;
    double hz = Frequency(note);
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double cutoff = 600.0 + 4200.0 * std::exp(-t / 0.06);
        double x = tone.Next(saw.Next(hz, 0), cutoff);
        out[i] = static_cast<float>(x * Adsr(t, held, 0.003, 0.12, 0.5, release));
    }
    return out;
}

Mono Bass(double note, double held)
{
    const double release = 0.04;
    Mono out(Samples(held + release));
    Oscillator saw, square(0.25);
    LowPass tone;
    double hz = Frequency(note);
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double cutoff = 420.0 + 900.0 * std::exp(-t / 0.08);
        double x = 0.55 * saw.Next(hz, 0) + 0.45 * square.Next(hz, 1) + 0.5 * std::sin(2 * kPi * hz * t);
        x = tone.Next(x, cutoff);
        out[i] = static_cast<float>(x * Adsr(t, held, 0.004, 0.2, 0.75, release));
    }
    return out;
}

Mono Kick()
{
    Mono out(Samples(0.45));
    Noise noise(11);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double hz = 48.0 + 110.0 * std::exp(-t / 0.035);
        phase += hz / kRate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.28);
        double click = t < 0.004 ? 0.3 * noise.Next() * (1.0 - t / 0.004) : 0.0;
        out[i] = static_cast<float>((body + click) * std::min(1.0, t / 0.0008));
    }
    FadeTail(out);
    return out;
}

Mono Snare(uint32_t seed)
{
    Mono out(Samples(0.3));
    Noise noise(seed);
    HighPass crisp;
    LowPass soft;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double rattle = soft.Next(crisp.Next(noise.Next(), 1200.0), 8000.0) * std::exp(-t / 0.09);
        double body = 0.6 * std::sin(2 * kPi * 185.0 * t) * std::exp(-t / 0.06);
        out[i] = static_cast<float>((rattle + body) * std::min(1.0, t / 0.001));
    }
    FadeTail(out);
    return out;
}

Mono HiHat(bool open, uint32_t seed)
{
    Mono out(Samples(open ? 0.35 : 0.08));
    Noise noise(seed);
    HighPass one, two;
    double decay = open ? 0.12 : 0.022;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double x = two.Next(one.Next(noise.Next(), 6000.0), 7000.0);
        out[i] = static_cast<float>(x * std::exp(-t / decay) * std::min(1.0, t / 0.0008));
    }
    FadeTail(out);
    return out;
}

Mono Crash(uint32_t seed)
{
    Mono out(Samples(2.6));
    Noise noise(seed);
    HighPass one;
    LowPass soft;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        double x = soft.Next(one.Next(noise.Next(), 3500.0), 11000.0);
        out[i] = static_cast<float>(x * std::exp(-t / 0.8) * std::min(1.0, t / 0.002));
    }
    FadeTail(out, 0.05);
    return out;
}

Mono Tom(double hz)
{
    Mono out(Samples(0.4));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double t = i / kRate;
        phase += hz * (1.0 + 0.5 * std::exp(-t / 0.05)) / kRate;
        out[i] = static_cast<float>(std::sin(2 * kPi * phase) * std::exp(-t / 0.18) * std::min(1.0, t / 0.001));
    }
    FadeTail(out);
    return out;
}

// Filtered noise that rises in pitch and loudness towards its end.
Mono Riser(double seconds, uint32_t seed)
{
    Mono out(Samples(seconds));
    Noise noise(seed);
    LowPass tone;
    HighPass thin;
    for (size_t i = 0; i < out.size(); ++i)
    {
        double u = static_cast<double>(i) / out.size();
        double x = thin.Next(tone.Next(noise.Next(), 400.0 + 7000.0 * u * u), 250.0);
        out[i] = static_cast<float>(x * u * u);
    }
    FadeTail(out, 0.01);
    return out;
}

// ---- Mixing

class Mixer
{
public:
    explicit Mixer(size_t length) : left(length), right(length), sendLeft(length), sendRight(length) {}

    // Adds a mono sound at `beat`, panned (-1 left .. 1 right), with part of
    // it also sent to the reverb.
    void Add(double beat, const Mono& sound, double gain, double pan = 0.0, double send = 0.15)
    {
        size_t start = Samples(beat * kBeat);
        double angle = (pan + 1.0) * kPi / 4.0;
        float gl = static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0));
        float gr = static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0));
        for (size_t i = 0; i < sound.size() && start + i < left.size(); ++i)
        {
            left[start + i] += sound[i] * gl;
            right[start + i] += sound[i] * gr;
            sendLeft[start + i] += sound[i] * gl * static_cast<float>(send);
            sendRight[start + i] += sound[i] * gr * static_cast<float>(send);
        }
    }

    std::vector<float> left, right, sendLeft, sendRight;
};

// A small Schroeder reverb: parallel damped combs into series all-passes.
class Reverb
{
public:
    explicit Reverb(int offset)
    {
        for (int length : {1116, 1188, 1277, 1356, 1422, 1491})
            combs.push_back(Line{std::vector<float>(length + offset), 0, 0});
        for (int length : {556, 441, 341})
            passes.push_back(Line{std::vector<float>(length + offset), 0, 0});
    }

    float Next(float x)
    {
        float sum = 0;
        for (Line& c : combs)
        {
            float out = c.buffer[c.at];
            c.filter = out * 0.75f + c.filter * 0.25f;
            c.buffer[c.at] = x + c.filter * 0.82f;
            c.at = (c.at + 1) % c.buffer.size();
            sum += out;
        }
        float y = sum / static_cast<float>(combs.size());
        for (Line& p : passes)
        {
            float delayed = p.buffer[p.at];
            float out = delayed - 0.5f * y;
            p.buffer[p.at] = y + 0.5f * delayed;
            p.at = (p.at + 1) % p.buffer.size();
            y = out;
        }
        return y;
    }

private:
    struct Line
    {
        std::vector<float> buffer;
        size_t at;
        float filter;
    };
    std::vector<Line> combs, passes;
};

// ---- Harmony

struct Chord
{
    double beat;
    int root;               // pitch class plus octave offset, 0 = C
    std::vector<int> tones; // intervals above the root
};

Chord MakeChord(double beat, const std::string& name, int transpose)
{
    static const int kLetters[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int root = kLetters[name[0] - 'A'] + transpose;
    std::string quality = name.substr(1);
    std::vector<int> tones = {0, 4, 7};
    if (quality == "m")
        tones = {0, 3, 7};
    else if (quality == "7")
        tones = {0, 4, 7, 10};
    return Chord{beat, ((root % 12) + 12) % 12, tones};
}

// Close voicing with every tone between G3 and F#4.
std::vector<int> Voicing(const Chord& chord)
{
    std::vector<int> notes;
    for (int interval : chord.tones)
    {
        int note = 55 + ((chord.root + interval - 55) % 12 + 12) % 12;
        notes.push_back(note);
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Roots between A1 and G#2.
int BassNote(const Chord& chord) { return 33 + (chord.root - 9 + 12) % 12; }

// The diatonic third below a melody note in the major key starting at `key`.
int ThirdBelow(int note, int key)
{
    static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    int relative = ((note - key) % 12 + 12) % 12;
    int octaveBase = note - relative;
    for (int degree = 0; degree < 7; ++degree)
        if (kScale[degree] == relative)
        {
            int lower = degree - 2;
            int shift = 0;
            if (lower < 0)
            {
                lower += 7;
                shift = -12;
            }
            return octaveBase + kScale[lower] + shift;
        }
    return note - 4;
}

// ---- The tune: four phrases of eight beats; each starts on its downbeat
// and has a two-note pickup on the beat before.

struct Note
{
    double beat, length;
    int pitch;
};

std::vector<Note> Phrase(int index)
{
    switch (index)
    {
    case 0: return {{-1, 0.75, 67}, {-0.25, 0.25, 67}, {0, 1, 69}, {1, 1, 67}, {2, 2, 72}, {4, 3, 71}};
    case 1: return {{-1, 0.75, 67}, {-0.25, 0.25, 67}, {0, 1, 69}, {1, 1, 67}, {2, 2, 74}, {4, 3, 72}};
    case 2: return {{-1, 0.75, 67}, {-0.25, 0.25, 67}, {0, 1, 79}, {1, 1, 76}, {2, 2, 72}, {4, 1, 71}, {5, 2, 69}};
    default: return {{-1, 0.75, 77}, {-0.25, 0.25, 77}, {0, 1, 76}, {1, 1, 72}, {2, 2, 74}, {4, 3, 72}};
    }
}

std::vector<Chord> ChorusChords(double start, int key)
{
    std::vector<Chord> chords;
    const std::pair<double, const char*> kChanges[] = {{0, "C"},  {4, "G"},  {8, "G"},  {12, "C"}, {16, "C"},
                                                       {20, "F"}, {24, "C"}, {26, "G"}, {28, "C"}};
    for (auto [beat, name] : kChanges)
        chords.push_back(MakeChord(start + beat, name, key));
    return chords;
}

class Arrangement
{
public:
    Arrangement() : mix(Samples(kSongSeconds)) {}

    Mixer mix;
    std::vector<Chord> chords;

    void Melody(double start, int firstPhrase, int lastPhrase, int key, int voice, double gain)
    {
        for (int p = firstPhrase; p <= lastPhrase; ++p)
            for (const Note& n : Phrase(p))
                PlayNote(start + (p - firstPhrase) * 8 + n.beat, n.length, n.pitch + key, key, voice, gain);
    }

    // voice 0: lead; 1: lead with a third below and a music box an octave
    // up; 2: music box alone.
    void PlayNote(double beat, double length, int pitch, int key, int voice, double gain)
    {
        double held = length * kBeat * (length < 0.5 ? 0.8 : 0.9);
        if (voice <= 1)
            mix.Add(beat, Lead(pitch, held), gain, -0.08, 0.22);
        if (voice == 1)
        {
            mix.Add(beat, Lead(ThirdBelow(pitch, key), held), gain * 0.5, 0.35, 0.25);
            mix.Add(beat, Bell(pitch + 12, 0.5), gain * 0.35, -0.4, 0.3);
        }
        if (voice == 2)
            mix.Add(beat, Bell(pitch + 12, 0.7), gain, 0.15, 0.35);
    }

    // Sustained pads for every chord between two beats.
    void Pads(double from, double to, double gain)
    {
        ForChords(from, to, [&](const Chord& c, double start, double end) {
            int voice = 0;
            for (int note : Voicing(c))
            {
                double pan = (voice++ - 1) * 0.45;
                mix.Add(start, Pad(note, (end - start) * kBeat, voice * 0.003), gain, pan, 0.4);
                mix.Add(start, Pad(note + 12, (end - start) * kBeat, -voice * 0.003), gain * 0.5, -pan, 0.4);
            }
        });
    }

    // Off-beat chord stabs, the festive bounce.
    void Stabs(double from, double to, double gain)
    {
        ForChords(from, to, [&](const Chord& c, double start, double end) {
            for (double b = start + 0.5; b < end; b += 1.0)
            {
                int voice = 0;
                for (int note : Voicing(c))
                    mix.Add(b, Pluck(note + 12, 0.2 * kBeat), gain, (voice++ - 1) * 0.3, 0.15);
            }
        });
    }

    // Bouncing bass: root on the beat, octave on the off-beat; `sustained`
    // holds the root for the whole chord instead.
    void BassLine(double from, double to, double gain, bool sustained)
    {
        ForChords(from, to, [&](const Chord& c, double start, double end) {
            int root = BassNote(c);
            if (sustained)
            {
                mix.Add(start, Bass(root, (end - start) * kBeat * 0.95), gain, 0.0, 0.05);
                return;
            }
            for (double b = start; b < end - 0.01; b += 1.0)
            {
                mix.Add(b, Bass(root, 0.42 * kBeat), gain, 0.0, 0.03);
                mix.Add(b + 0.5, Bass(root + 12, 0.36 * kBeat), gain * 0.8, 0.0, 0.03);
            }
        });
    }

    // Music-box arpeggio of the chord tones, up and down in eighths.
    void Arpeggio(double from, double to, double gain)
    {
        ForChords(from, to, [&](const Chord& c, double start, double end) {
            std::vector<int> notes = Voicing(c);
            std::vector<int> cycle = {notes[0] + 12, notes[1] + 12, notes[2] + 12, notes[0] + 24,
                                      notes[2] + 12, notes[1] + 12};
            int step = 0;
            for (double b = start; b < end - 0.01; b += 0.5, ++step)
                mix.Add(b, Bell(cycle[step % cycle.size()], 0.45), gain, step % 2 ? 0.5 : -0.5, 0.35);
        });
    }

    void Drums(double from, double to, int style)
    {
        for (double b = from; b < to - 0.01; b += 0.25)
        {
            double inBar = std::fmod(b, 4.0);
            bool onBeat = std::fmod(b, 1.0) == 0.0;
            bool offBeat = std::fmod(b, 1.0) == 0.5;
            int bar = static_cast<int>(b / 4.0);
            uint32_t seed = static_cast<uint32_t>(b * 4.0) + 7;
            if (style == 0) // verse: kick on 1 and 3, snare on 2 and 4
            {
                if (inBar == 0 || inBar == 2 || (inBar == 2.5 && bar % 2 == 1))
                    mix.Add(b, Kick(), 0.85, 0.0, 0.02);
                if (inBar == 1 || inBar == 3)
                    mix.Add(b, Snare(seed), 0.42, 0.05, 0.12);
                if (onBeat || offBeat)
                    mix.Add(b, HiHat(false, seed), onBeat ? 0.16 : 0.11, 0.3, 0.03);
            }
            else if (style == 1) // lift: four on the floor, open hats off the beat
            {
                if (onBeat)
                    mix.Add(b, Kick(), 0.85, 0.0, 0.02);
                if (inBar == 1 || inBar == 3)
                {
                    mix.Add(b, Snare(seed), 0.45, 0.05, 0.15);
                    mix.Add(b + 0.02, Snare(seed + 99), 0.2, -0.25, 0.2);
                }
                if (offBeat)
                    mix.Add(b, HiHat(true, seed), 0.1, 0.3, 0.05);
                else
                    mix.Add(b, HiHat(false, seed), onBeat ? 0.09 : 0.06, 0.35, 0.02);
            }
            else if (style == 2) // breakdown: a soft kick each bar, quiet ticks
            {
                if (inBar == 0)
                    mix.Add(b, Kick(), 0.6, 0.0, 0.05);
                if (onBeat)
                    mix.Add(b, HiHat(false, seed), 0.06, 0.4, 0.05);
            }
        }
    }

    // A snare roll that grows louder and faster towards `to`.
    void Roll(double from, double to, double quiet, double loud)
    {
        double length = to - from;
        for (double b = from; b < to - 0.001;)
        {
            double u = (b - from) / length;
            mix.Add(b, Snare(static_cast<uint32_t>(b * 16.0) + 3), quiet + (loud - quiet) * u * u, 0.05, 0.18);
            b += u < 0.5 ? 0.5 : (u < 0.75 ? 0.25 : 0.125);
        }
    }

    void AddCrash(double beat, double gain) { mix.Add(beat, Crash(static_cast<uint32_t>(beat) + 5), gain, -0.3, 0.2); }
    void AddKick(double beat, double gain) { mix.Add(beat, Kick(), gain, 0.0, 0.05); }

private:
    template <typename F> void ForChords(double from, double to, F&& each)
    {
        for (size_t i = 0; i < chords.size(); ++i)
        {
            double start = std::max(from, chords[i].beat);
            double end = std::min(to, i + 1 < chords.size() ? chords[i + 1].beat : 1e9);
            if (end > start + 0.01)
                each(chords[i], start, end);
        }
    }
};

// The beats of the sections (4 rows per beat).
const double kBeatStarts = 24;  // row 96
const double kLift = 72;        // row 288: the present appears
const double kKeyChange = 104;
const double kBreakdown = 136;
const double kBuild = 152;
const double kClimax = 160;     // row 640
const double kOutro = 166;      // row 664
const double kEnd = 203;        // the last chord's pads let go
const int kKeyD = 2;

void LayOutChords(Arrangement& song)
{
    auto add = [&](double beat, const char* name, int key) { song.chords.push_back(MakeChord(beat, name, key)); };
    add(0, "C", 0);
    add(8, "G", 0);
    add(16, "C", 0);
    add(20, "G", 0);
    for (const Chord& c : ChorusChords(kBeatStarts, 0))
        song.chords.push_back(c);
    add(56, "F", 0);
    add(60, "C", 0);
    add(64, "Dm", 0);
    add(68, "G", 0);
    for (const Chord& c : ChorusChords(kLift, 0))
        song.chords.push_back(c);
    add(kKeyChange - 1, "A7", 0); // turns towards the new key
    for (const Chord& c : ChorusChords(kKeyChange, kKeyD))
        song.chords.push_back(c);
    add(kBreakdown, "D", 0);
    add(kBreakdown + 4, "Bm", 0);
    add(kBreakdown + 8, "G", 0);
    add(kBreakdown + 12, "A", 0);
    add(kBuild, "D", 0);
    add(kBuild + 2, "Bm", 0);
    add(kBuild + 4, "A", 0);
    add(kClimax, "D", 0);
    for (const Chord& c : ChorusChords(kOutro + 2, kKeyD))
        song.chords.push_back(c);
    add(kEnd, "D", 0);
}

void LayOutMelody(Arrangement& song)
{
    // Intro: the music box plays the first two lines over the pads.
    song.Melody(4, 0, 1, 0, 2, 0.2);
    song.Melody(kBeatStarts, 0, 3, 0, 0, 0.26);
    song.Melody(kLift, 0, 3, 0, 1, 0.26);
    song.Melody(kKeyChange, 0, 3, kKeyD, 1, 0.27);
    // The last line, broadened, lands on the climax.
    song.PlayNote(kBuild - 1, 0.75, 79, kKeyD, 1, 0.27);
    song.PlayNote(kBuild - 0.25, 0.25, 79, kKeyD, 1, 0.27);
    song.PlayNote(kBuild, 2, 78, kKeyD, 1, 0.27);
    song.PlayNote(kBuild + 2, 2, 74, kKeyD, 1, 0.27);
    song.PlayNote(kBuild + 4, 4, 76, kKeyD, 1, 0.28);
    song.PlayNote(kClimax, kOutro - kClimax, 74, kKeyD, 1, 0.3);
    song.PlayNote(kClimax, kOutro - kClimax, 86, kKeyD, 0, 0.1);
    // Outro: the music box plays the whole tune again in the new key and
    // ends on a rising chord.
    song.Melody(kOutro + 2, 0, 3, kKeyD, 2, 0.22);
    const int kFinal[] = {74, 78, 81, 86};
    for (int i = 0; i < 4; ++i)
        song.PlayNote(kOutro + 31 + i * 0.25, 2.0, kFinal[i], kKeyD, 2, 0.12);
}

void LayOutBand(Arrangement& song)
{
    // Intro
    song.Pads(0, kBeatStarts, 0.04);
    song.Arpeggio(0, 4, 0.1);
    song.BassLine(12, kBeatStarts, 0.22, true);
    song.Roll(20, kBeatStarts, 0.05, 0.4);
    song.mix.Add(16, Riser(8 * kBeat, 21), 0.15, 0.0, 0.3);
    // The beat
    song.AddCrash(kBeatStarts, 0.32);
    song.Stabs(kBeatStarts, kLift, 0.055);
    song.BassLine(kBeatStarts, kLift, 0.3, false);
    song.Drums(kBeatStarts, kLift - 4, 0);
    song.Arpeggio(56, kLift - 4, 0.09);
    song.Drums(kLift - 4, kLift - 2, 0);
    song.Roll(kLift - 2, kLift, 0.2, 0.5);
    song.mix.Add(kLift - 8, Riser(8 * kBeat, 22), 0.17, 0.0, 0.3);
    // The lift: fuller drums, pads under the stabs, then up a tone.
    song.AddCrash(kLift, 0.36);
    song.AddCrash(kKeyChange, 0.36);
    song.Pads(kLift, kBreakdown, 0.03);
    song.Stabs(kLift, kBreakdown, 0.05);
    song.BassLine(kLift, kBreakdown, 0.3, false);
    song.Drums(kLift, kKeyChange - 1, 1);
    song.Roll(kKeyChange - 1, kKeyChange, 0.2, 0.4);
    song.Drums(kKeyChange, kBreakdown, 1);
    // Breakdown and build
    song.Pads(kBreakdown, kClimax, 0.05);
    song.Arpeggio(kBreakdown, kClimax, 0.11);
    song.BassLine(kBreakdown, kBuild, 0.26, true);
    song.Drums(kBreakdown, kBuild, 2);
    song.BassLine(kBuild, kClimax, 0.3, false);
    for (double b = kBuild; b < kClimax; b += 1.0)
        song.AddKick(b, 0.7);
    song.Roll(kBuild, kClimax, 0.08, 0.55);
    song.mix.Add(kBuild, Riser(8 * kBeat, 23), 0.2, 0.0, 0.3);
    // Climax: the held chord with cymbals and a tom run into the outro.
    song.AddCrash(kClimax, 0.45);
    song.AddKick(kClimax, 0.95);
    song.Pads(kClimax, kOutro, 0.08);
    song.Stabs(kClimax, kOutro, 0.05);
    song.Drums(kClimax, kClimax + 4, 1);
    song.BassLine(kClimax, kOutro, 0.32, true);
    song.AddCrash(kClimax + 4, 0.2);
    const double kTomHz[] = {220, 196, 175, 156, 139, 123, 110, 98};
    for (int i = 0; i < 8; ++i)
        song.mix.Add(kClimax + 4 + i * 0.25, Tom(kTomHz[i]), 0.35 + i * 0.03, i % 2 ? 0.3 : -0.3, 0.15);
    song.AddKick(kOutro, 0.8);
    song.AddCrash(kOutro, 0.3);
    // Outro: the music box over soft pads.
    song.Pads(kOutro, kEnd, 0.035);
    song.BassLine(kOutro + 2, kEnd, 0.12, true);
}

// The reverb return, a fade at each end, and the level set just under full
// scale.
StereoSamples Master(Mixer& mix)
{
    Reverb left(0), right(23);
    HighPass blockLeft, blockRight; // keeps the mix centred on zero
    StereoSamples out;
    size_t n = mix.left.size();
    out.left.resize(n);
    out.right.resize(n);
    double fadeStart = 86.5, fadeEnd = kSongSeconds - 0.2;
    for (size_t i = 0; i < n; ++i)
    {
        double t = i / kRate;
        double gain = std::min(1.0, t / 0.01);
        if (t > fadeStart)
            gain *= std::max(0.0, 1.0 - (t - fadeStart) / (fadeEnd - fadeStart));
        float wetL = left.Next(mix.sendLeft[i]), wetR = right.Next(mix.sendRight[i]);
        out.left[i] = static_cast<float>(blockLeft.Next(mix.left[i] + 0.9f * wetL, 15.0) * gain);
        out.right[i] = static_cast<float>(blockRight.Next(mix.right[i] + 0.9f * wetR, 15.0) * gain);
    }
    float peak = 0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    // -1.5 dB leaves room for the encoder's ripple.
    float scale = peak > 0 ? 0.84f / peak : 1.0f;
    for (size_t i = 0; i < n; ++i)
    {
        out.left[i] *= scale;
        out.right[i] *= scale;
    }
    return out;
}

} // namespace

StereoSamples RenderBirthdaySong()
{
    Arrangement song;
    LayOutChords(song);
    LayOutMelody(song);
    LayOutBand(song);
    return Master(song.mix);
}

} // namespace zarn_tools
