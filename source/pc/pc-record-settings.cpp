// Reading and checking the ZARN_RECORD_* settings of a recording.
#include "pc-record-settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn
{

namespace
{

// Constant-rate factors, where a lower number means better pictures and larger files. The two
// codecs use different scales, so each has its own default and upper limit.
const int kDefaultQualityH264 = 20;
const int kDefaultQualityVP9 = 31;
const int kMaxQualityH264 = 51;
const int kMaxQualityVP9 = 63;
// A day of content is far more than any demo; it keeps the frame count
// and the sample count well inside 64 bits.
const double kMaxSeconds = 86400.0;

// At most nine digits, so the largest value, 999999999, fits an int and the atoi calls that follow
// cannot overflow. Signs, spaces and empty text are refused.
bool IsDigits(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit((unsigned char)c))
            return false;
    return true;
}

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // hold.
    for (char& c : text)
        c = (char)std::tolower((unsigned char)c);
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is compared first, since the subtraction would wrap around for a text shorter
    // than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A trailing slash decides before any extension, so "clip.mp4/" is a folder of frames. Case is
// ignored for matching only, and kind is left alone when nothing matches.
bool KindFromName(const std::string& output, RecordKindPC& kind)
{
    if (EndsWith(output, "/"))
    {
        kind = RecordFrames;
        return true;
    }
    const std::string lower = Lower(output);
    struct Extension
    {
        const char* text;
        RecordKindPC kind;
    };
    const Extension extensions[] = {
        {".mp4", RecordMP4}, {".mkv", RecordMKV}, {".webm", RecordWebM}, {".wav", RecordWav}};
    // The length test comes before the index, which would otherwise wrap. For "a.mp4" the index is
    // 5 - 4 - 1 = 0, the 'a'; "out/.mp4" finds '/' there and is refused.
    for (const Extension& e : extensions)
    {
        // A bare ".mp4" names no file.
        if (EndsWith(lower, e.text) && lower.size() > std::string(e.text).size() &&
            lower[lower.size() - std::string(e.text).size() - 1] != '/')
        {
            kind = e.kind;
            return true;
        }
    }
    return false;
}

// Splits at the first x: "1280x720" gives 1280 and 720, while "1x2x3" leaves "2x3" as the height
// and fails. Zero passes here; the caller checks the range.
bool ParseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    const std::string w = text.substr(0, x);
    const std::string h = text.substr(x + 1);
    if (!IsDigits(w) || !IsDigits(h))
        return false;
    width = std::atoi(w.c_str());
    height = std::atoi(h.c_str());
    return true;
}

bool ParseSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    // Letting through digits and dots alone keeps strtod from accepting signs, exponents,
    // hexadecimal, "inf" or "nan".
    for (char c : text)
        if (!std::isdigit((unsigned char)c) && c != '.')
            return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value must be
    // wiped first.
    errno = 0;
    seconds = std::strtod(text.c_str(), &end);
    // The end check catches extra dots: "1.2.3" stops at the second dot, and a lone "." converts
    // nothing.
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(seconds);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A folder that cannot be opened counts as not empty, so the caller refuses it rather than
// replacing contents it could not see.
bool IsEmptyFolder(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    bool empty = true;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            empty = false;
    }
    closedir(folder);
    return empty;
}

} // namespace

// -1 means no length was set, and the recorder then runs until the song ends. Otherwise the
// nearest whole frame is taken, but at least one: 2.5 s at 60 fps is 150 frames, and 0.01 s at 24
// fps rounds to 0 and becomes 1.
long long RecordSettingsPC::TotalFrames() const
{
    if (seconds < 0.0)
        return -1;
    const long long frames = std::llround(seconds * fps);
    return frames < 1 ? 1 : frames;
}

// A negative quality means none was chosen. Every kind except RecordMP4 gets the VP9 default.
int RecordSettingsPC::EffectiveQuality() const
{
    if (quality >= 0)
        return quality;
    return kind == RecordMP4 ? kDefaultQualityH264 : kDefaultQualityVP9;
}

// Without its trailing slashes "frames/" becomes "frames", so the temporary name is "frames.part"
// beside it, not ".part" inside it. The size test keeps "/" itself from becoming empty.
std::string RecordSettingsPC::FinalPath() const
{
    std::string path = output;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string RecordSettingsPC::PartialPath() const { return FinalPath() + ".part"; }

// Gives the running total, not one frame's share; the recorder subtracts neighbouring totals, so
// rounding never adds up. At 144 fps the totals are 333, 667 and 1000, making shares of 333, 334
// and 333 samples. Adding fps before dividing by twice fps is the rounding to nearest, done in
// integers.
long long RecordSamplesAfter(long long frames, int fps)
{
    // Rounded to the nearest sample, so whole seconds give whole seconds of
    // sound at any frame rate.
    return (frames * RecordSettingsPC::kSampleRate * 2 + fps) / (2LL * fps);
}

// Stops at the first bad value with its message in error, and settings may then be partly filled.
// The output name is read first because the size and quality checks depend on its kind. A variable
// that is not set keeps its default.
bool ParseRecordSettings(const std::function<const char*(const char*)>& lookup, RecordSettingsPC& settings,
                         std::string& error)
{
    settings = RecordSettingsPC();
    const char* output = lookup("ZARN_RECORD");
    if (output == nullptr || *output == '\0')
    {
        error = "ZARN_RECORD names no output file";
        return false;
    }
    settings.output = output;
    if (!KindFromName(settings.output, settings.kind))
    {
        error = "ZARN_RECORD " + Quoted(settings.output) +
                " has an unknown extension; use .mp4, .mkv, .webm, .wav or a folder name ending in /";
        return false;
    }

    if (const char* size = lookup("ZARN_RECORD_SIZE"))
    {
        if (!ParseSize(size, settings.width, settings.height) || settings.width < 1 || settings.height < 1 ||
            settings.width > RecordSettingsPC::kMaxWidth || settings.height > RecordSettingsPC::kMaxHeight)
        {
            error = "ZARN_RECORD_SIZE " + Quoted(size) + " is not a size WIDTHxHEIGHT from 1x1 to 7680x4320";
            return false;
        }
        // 4:2:0 pictures halve both sides for colour.
        if ((settings.kind == RecordMP4 || settings.kind == RecordMKV || settings.kind == RecordWebM) &&
            (settings.width % 2 != 0 || settings.height % 2 != 0))
        {
            error = "ZARN_RECORD_SIZE " + Quoted(size) + " must have an even width and height for video";
            return false;
        }
    }

    if (const char* fps = lookup("ZARN_RECORD_FPS"))
    {
        const std::string text = fps;
        // -1 lies below the allowed range, so text that is no number fails the same test as a
        // number out of range.
        settings.fps = IsDigits(text) ? std::atoi(fps) : -1;
        if (settings.fps < RecordSettingsPC::kMinFps || settings.fps > RecordSettingsPC::kMaxFps)
        {
            error = "ZARN_RECORD_FPS " + Quoted(text) + " is not a whole number of frames per second from 24 to 240";
            return false;
        }
    }

    if (const char* seconds = lookup("ZARN_RECORD_SECONDS"))
    {
        // Zero and below are refused, which keeps negative seconds free to mean that no length was
        // given.
        if (!ParseSeconds(seconds, settings.seconds) || settings.seconds <= 0.0 || settings.seconds > kMaxSeconds)
        {
            error = "ZARN_RECORD_SECONDS " + Quoted(seconds) + " is not a number of seconds above 0 and up to 86400";
            return false;
        }
    }

    if (const char* quality = lookup("ZARN_RECORD_QUALITY"))
    {
        // The limit follows the codec's scale: 55 is accepted for .mkv but refused for .mp4.
        const int most = settings.kind == RecordMP4 ? kMaxQualityH264 : kMaxQualityVP9;
        settings.quality = IsDigits(quality) ? std::atoi(quality) : -1;
        if (settings.quality < 0 || settings.quality > most)
        {
            error = "ZARN_RECORD_QUALITY " + Quoted(quality) + " is not a constant-rate factor from 0 to " +
                    std::to_string(most);
            return false;
        }
    }

    if (const char* audio = lookup("ZARN_RECORD_AUDIO"))
    {
        const std::string text = audio;
        if (text != "0" && text != "1")
        {
            error = "ZARN_RECORD_AUDIO " + Quoted(text) + " must be 0 (picture only) or 1";
            return false;
        }
        settings.audio = text == "1";
    }
    // Checked after ZARN_RECORD_AUDIO is read, as a sound file without sound would hold nothing.
    if (!settings.audio && settings.kind == RecordWav)
    {
        error = "ZARN_RECORD " + Quoted(settings.output) + " records only sound, but ZARN_RECORD_AUDIO is 0";
        return false;
    }
    return true;
}

// Only looks and creates nothing, so a bad place is reported before any device is opened.
bool CheckRecordOutputPlace(const RecordSettingsPC& settings, std::string& error)
{
    const std::string final = settings.FinalPath();
    const size_t slash = final.find_last_of('/');
    // "clip.mp4" gives ".", "/clip.mp4" gives "/", and "out/clip.mp4" gives "out".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : final.substr(0, slash));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        error = "the output folder " + Quoted(folder) + " does not exist";
        return false;
    }
    // Making or renaming an entry in a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
    {
        error = "the output folder " + Quoted(folder) + " is not writable";
        return false;
    }
    // The temporary name may only be one this recording makes: whatever
    // sits there (a user's file or folder, a symlink, what a killed
    // recording left) is not ours to replace or remove.
    const std::string partial = settings.PartialPath();
    // lstat does not follow links, so even a symlink that points nowhere counts as something in
    // the way.
    if (lstat(partial.c_str(), &info) == 0)
    {
        error = "the temporary output " + Quoted(partial) +
                " already exists (perhaps left by an earlier recording); remove it or record under another name";
        return false;
    }
    // stat follows links, so a link to a folder is judged as that folder. Nothing at the final
    // name is the ordinary case and passes.
    if (stat(final.c_str(), &info) == 0)
    {
        // A finished folder of frames may be replaced only when empty; a
        // file of the same name is replaced at the end.
        const bool folderOutput = settings.kind == RecordFrames;
        if (folderOutput && (!S_ISDIR(info.st_mode) || !IsEmptyFolder(final)))
        {
            error = "the output " + Quoted(final) + " already exists and is not an empty folder";
            return false;
        }
        if (!folderOutput && S_ISDIR(info.st_mode))
        {
            error = "the output " + Quoted(final) + " is a folder";
            return false;
        }
    }
    return true;
}

} // namespace zarn
