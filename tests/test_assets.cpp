// The card's committed assets: the song's format, length and sections, the
// face's transparency, the wrapping paper, and the present's FBX structure
// (read with our own record reader, independent of the writer).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <png.h>
#include <set>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "support/fixtures.h"
#include "support/process.h"
#include "tools/fbx_records.h"
#include "ufbx.h"

using zarn_tools::FbxDocument;
using zarn_tools::FbxNode;

namespace
{

std::string AssetPath(const std::string& name) { return std::string(ZARN_SOURCE_DIR) + "/assets/" + name; }

// ---- Song

struct DecodedSong
{
    int channels = 0;
    long rate = 0;
    double seconds = 0;
    float peak = 0;
    double sum = 0;
    std::vector<double> squares; // per 1/10 s, both channels
    size_t frames = 0;
};

// Returns false only when the file cannot be opened. A read error ends the loop just as the end of
// the file does, so a decode that stops early shows up as too few frames against the stated
// length.
bool DecodeSong(const std::string& path, DecodedSong& song)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return false;
    vorbis_info* info = ov_info(&file, -1);
    song.channels = info->channels;
    song.rate = info->rate;
    song.seconds = ov_time_total(&file, -1);
    // One bucket for each tenth of a second, rounded down, plus two so that the last partial tenth
    // has a place: 90.05 s gives 900 + 2 buckets, and its final frames land in bucket 900.
    song.squares.assign(static_cast<size_t>(song.seconds * 10) + 2, 0.0);
    int section = 0;
    for (;;)
    {
        float** pcm = nullptr;
        long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i, ++song.frames)
            for (int c = 0; c < song.channels; ++c)
            {
                // The decoder hands out one array per channel, not interleaved samples, so the
                // channel index comes first.
                float x = pcm[c][i];
                song.peak = std::max(song.peak, std::fabs(x));
                song.sum += x;
                // Multiplying before dividing keeps the bucket exact in integers: at 44100 Hz
                // frame 4409 goes to bucket 0 and frame 4410 to bucket 1.
                song.squares[song.frames * 10 / song.rate] += static_cast<double>(x) * x;
            }
    }
    ov_clear(&file);
    return true;
}

// The song is decoded on the first call and shared by the tests after that. The expectation runs
// on each call, so every test that needs the song reports a failed open, not just the first.
const DecodedSong& Song()
{
    static DecodedSong song;
    static bool decoded = DecodeSong(AssetPath("BDAY.ogg"), song);
    EXPECT_TRUE(decoded) << "cannot open assets/BDAY.ogg as Ogg Vorbis";
    return song;
}

// Root mean square level between two times in seconds, both rounded down to tenths. From 0.5 to
// 1.0 reads buckets 5 to 9 and divides by 5 * 4410 * 2 = 44100 samples. Buckets past the end are
// left out, and a window that holds none gives 0.
double Rms(const DecodedSong& song, double from, double to)
{
    double total = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(from * 10); i < static_cast<size_t>(to * 10) && i < song.squares.size(); ++i)
    {
        total += song.squares[i];
        n += static_cast<size_t>(song.rate / 10) * song.channels;
    }
    return n ? std::sqrt(total / n) : 0.0;
}

// 140 beats a minute with 4 rows to a beat is 560 rows a minute, so row 96 falls at 10.29 s, row
// 288 at 30.86 s and row 664 at 71.14 s.
double RowSeconds(int row) { return row * 60.0 / (140.0 * 4.0); }

TEST(Song, IsStereo44100OfAboutNinetySecondsWithoutClipping)
{
    const DecodedSong& song = Song();
    EXPECT_EQ(2, song.channels);
    EXPECT_EQ(44100, song.rate);
    EXPECT_NEAR(90.0, song.seconds, 2.0);
    // The frames counted while decoding must agree with the length the file states to within one
    // frame, which shows that the loop reached the end.
    EXPECT_NEAR(song.seconds * 44100, static_cast<double>(song.frames), 1.0);
    EXPECT_LT(song.peak, 0.99f) << "the decoded song clips";
    EXPECT_GT(song.peak, 0.5f) << "the song is not normalised";
    // The sum runs over both channels, hence twice the frame count.
    EXPECT_NEAR(0.0, song.sum / (song.frames * 2.0), 0.002) << "the song carries a DC offset";
}

TEST(Song, SectionsFollowTheTracks)
{
    const DecodedSong& song = Song();
    // Starts half a second in and stops at about 8.8 s, 1.5 s short of row 96.
    double intro = Rms(song, 0.5, RowSeconds(96) - 1.5);          // before the riser
    double beat = Rms(song, RowSeconds(96), RowSeconds(288) - 1);  // drums in
    double lift = Rms(song, RowSeconds(288), RowSeconds(288) + 13); // the present appears
    double climax = Rms(song, RowSeconds(640), RowSeconds(664));
    double outro = Rms(song, RowSeconds(664) + 3, 85);
    double end = Rms(song, song.seconds - 0.5, song.seconds);
    // The sections are compared as ratios of each other, so a change of overall volume alone does
    // not fail them; only the two near-silence limits below are absolute.
    EXPECT_GT(beat, intro * 1.4) << "the beat does not come in at row 96";
    EXPECT_GT(lift, beat * 1.1) << "no lift at row 288";
    EXPECT_GT(climax, beat) << "no climax at row 640";
    EXPECT_LT(outro, climax * 0.6) << "the outro after row 664 is not quieter";
    EXPECT_GT(outro, 0.005) << "the outro is silent";
    EXPECT_LT(end, 0.002) << "the song does not fade out";
    // The beat lands on row 96 itself: the 0.3 s after it hold more than
    // the 0.3 s before.
    EXPECT_GT(Rms(song, RowSeconds(96), RowSeconds(96) + 0.3), Rms(song, RowSeconds(96) - 0.3, RowSeconds(96)));
}

// ---- Pictures

struct Picture
{
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> rgba;
    // Rows run from the top, and the pointer leads to four bytes: red, green, blue, alpha.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadPicture(const std::string& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must be read before format is overwritten below, since afterwards it would describe the
    // requested layout and not the file.
    picture.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Asking for RGBA makes libpng convert whatever the file holds, so At can count on four bytes
    // a pixel. The buffer size on the next lines is computed from this format and has to come
    // after it.
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

TEST(Face, IsASquareRgbaPictureOnATransparentBackground)
{
    Picture face;
    ASSERT_TRUE(ReadPicture(AssetPath("pelko.png"), face)) << "cannot read assets/pelko.png";
    EXPECT_TRUE(face.hasAlpha);
    EXPECT_EQ(face.width, face.height);
    EXPECT_GE(face.width, 100);
    EXPECT_LE(face.width, 128);
    int w = face.width, h = face.height;
    for (auto [x, y] : {std::pair<int, int>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(0, face.At(x, y)[3]) << "corner " << x << "," << y << " is not transparent";
    EXPECT_EQ(255, face.At(w / 2, h / 2)[3]) << "the middle of the face is not opaque";
    // Smooth edges: some pixels are partly covered.
    int partial = 0, opaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t a = face.At(x, y)[3];
            partial += a > 0 && a < 255;
            opaque += a == 255;
        }
    // Needs more partly covered pixels than one row is wide; a hard-edged cut-out would have none.
    EXPECT_GT(partial, w) << "edges are not anti-aliased";
    EXPECT_GT(opaque, w * h / 3) << "the face is too small in its picture";
}

TEST(WrappingPaper, IsAPatternOfPowerOfTwoSize)
{
    Picture paper;
    ASSERT_TRUE(ReadPicture(AssetPath("texture.png"), paper)) << "cannot read assets/texture.png";
    // A power of two has a single bit set, so clearing its lowest set bit leaves nothing: 256 &
    // 255 is 0, while 96 & 95 is 64. Sizes below 64 are refused as well.
    auto powerOfTwo = [](int n) { return n >= 64 && (n & (n - 1)) == 0; };
    EXPECT_TRUE(powerOfTwo(paper.width)) << paper.width;
    EXPECT_TRUE(powerOfTwo(paper.height)) << paper.height;
    std::set<uint32_t> colours;
    for (int y = 0; y < paper.height; ++y)
        for (int x = 0; x < paper.width; ++x)
        {
            const uint8_t* p = paper.At(x, y);
            EXPECT_EQ(255, p[3]);
            // Alpha is left out of the key, as it is required to be 255 just above.
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_GE(colours.size(), 4u) << "no pattern";
}

// The bottom quarter is a ribbon seen across its width: every row one
// colour, none of them a colour of the paper above.
TEST(WrappingPaper, EndsInARibbonBandOfItsOwnColours)
{
    Picture paper;
    ASSERT_TRUE(ReadPicture(AssetPath("texture.png"), paper)) << "cannot read assets/texture.png";
    auto colour = [&](int x, int y) {
        const uint8_t* p = paper.At(x, y);
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    // In a picture of 256 rows the band starts at row 192 and runs to row 255.
    const int bandTop = paper.height * 3 / 4;
    std::set<uint32_t> paperColours, bandColours;
    for (int y = 0; y < paper.height; ++y)
        for (int x = 0; x < paper.width; ++x)
            (y < bandTop ? paperColours : bandColours).insert(colour(x, y));
    // Each pixel is compared with the first one of its row. The first mismatch ends the test,
    // which avoids a message for every pixel of a bad band.
    for (int y = bandTop; y < paper.height; ++y)
        for (int x = 1; x < paper.width; ++x)
            ASSERT_EQ(colour(0, y), colour(x, y)) << "band row " << y << " changes along its length at " << x;
    // Since each row has one colour, three colours or more mean that the band is shaded across its
    // width.
    EXPECT_GE(bandColours.size(), 3u) << "a flat band";
    for (uint32_t c : bandColours)
        EXPECT_EQ(0u, paperColours.count(c)) << std::hex << c << " is also a paper colour";
}

// ---- Present

struct Vec
{
    double x, y, z;
};

// Looks at top-level records only and returns the first match, or null. The pointer leads into the
// document, so it lasts no longer than the document's records do.
const FbxNode* Find(const FbxDocument& document, const std::string& name)
{
    for (const FbxNode& node : document.records)
        if (node.name == name)
            return &node;
    return nullptr;
}

// Object name without its "\0\1Class" suffix.
std::string ShortName(const std::string& name) { return name.substr(0, name.find('\0')); }

// Finds the P record whose first value is the given name. A null list gives null, so the result of
// looking up Properties70 can be passed straight in.
const FbxNode* Property(const FbxNode* properties, const std::string& name)
{
    if (!properties)
        return nullptr;
    for (const FbxNode* p : properties->All("P"))
        if (!p->values.empty() && p->values[0].text == name)
            return p;
    return nullptr;
}

// The file is read once for the whole suite and its result kept in statics, because GoogleTest
// builds a new fixture object for each test. The tests only read the document, so their order does
// not matter.
class Present : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string bytes = zarn_test::ReadFileBytes(AssetPath("wrapped_present.fbx"));
        size = bytes.size();
        zarn_tools::FbxRecordReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // The outcome is stored here and asserted in SetUp, so that each test fails with the
        // reader's message instead of running on a half-read document.
        readOk = reader.Read(document);
        readError = reader.Error();
    }

    void SetUp() override { ASSERT_TRUE(readOk) << "assets/wrapped_present.fbx: " << readError; }

    static FbxDocument document;
    static bool readOk;
    static std::string readError;
    static size_t size;
};

FbxDocument Present::document;
bool Present::readOk = false;
std::string Present::readError;
size_t Present::size = 0;

TEST_F(Present, IsASmallBinary7400FileWithHeaderSettingsAndFooter)
{
    EXPECT_EQ(7400u, document.version);
    EXPECT_EQ(7400u, document.footerVersion);
    EXPECT_TRUE(document.footerMagic);
    EXPECT_LT(size, 100u * 1024u);
    for (const char* name : {"FBXHeaderExtension", "GlobalSettings", "Documents", "Definitions", "Objects",
                             "Connections"})
        EXPECT_NE(nullptr, Find(document, name)) << name;
    const FbxNode* global = Find(document, "GlobalSettings");
    ASSERT_NE(nullptr, global);
    const FbxNode* up = Property(global->Child("Properties70"), "UpAxis");
    ASSERT_NE(nullptr, up);
    // A P record starts with its name and type strings and holds the value last. Axis 1 is Y.
    EXPECT_EQ(1, up->values.back().integer);
    EXPECT_NE(nullptr, Property(global->Child("Properties70"), "UnitScaleFactor"));
}

TEST_F(Present, DefinitionsCountTheObjects)
{
    const FbxNode* objects = Find(document, "Objects");
    const FbxNode* definitions = Find(document, "Definitions");
    ASSERT_TRUE(objects && definitions);
    std::map<std::string, int> counted;
    // Counts objects by record name, such as Model or Geometry.
    for (const FbxNode& object : objects->children)
        ++counted[object.name];
    int total = 0;
    for (const FbxNode* type : definitions->All("ObjectType"))
    {
        const std::string& name = type->values.at(0).text;
        int count = static_cast<int>(type->Child("Count")->values.at(0).integer);
        total += count;
        // The settings are a top-level record and not a child of Objects, so there is nothing to
        // compare here, yet they do count towards the total.
        if (name != "GlobalSettings")
        {
            // A type that is declared but has no objects reads as 0 from the map, and so fails
            // unless its declared count is 0 too.
            EXPECT_EQ(counted[name], count) << name;
        }
    }
    EXPECT_EQ(total, definitions->Child("Count")->values.at(0).integer);
    // Fixed numbers are needed as well: the loop above sees only declared types, and would miss a
    // kind absent from the definitions.
    EXPECT_EQ(3, counted["Model"]);
    EXPECT_EQ(3, counted["Geometry"]);
    EXPECT_EQ(1, counted["Material"]);
}

TEST_F(Present, EveryModelWearsTheWrappingMaterial)
{
    const FbxNode* objects = Find(document, "Objects");
    const FbxNode* connections = Find(document, "Connections");
    ASSERT_TRUE(objects && connections);
    std::map<int64_t, std::string> names; // object id -> "Class:name"
    // The first value of an object is its id and the second its name with the class suffix, which
    // is cut off. The key becomes, for example, "Model:Box".
    for (const FbxNode& object : objects->children)
        names[object.values.at(0).integer] = object.name + ":" + ShortName(object.values.at(1).text);
    std::map<std::string, std::set<std::string>> materialsOf, parentsOf;
    for (const FbxNode* c : connections->All("C"))
    {
        // Value 0 is the kind of connection; the child's id comes next, then the parent's. Parent
        // 0 is the scene root, which has no object record.
        int64_t child = c->values.at(1).integer, parent = c->values.at(2).integer;
        // Both ids are checked before names is indexed, because indexing an unknown id would
        // quietly add an empty name.
        ASSERT_TRUE(names.count(child)) << "connection from unknown object " << child;
        ASSERT_TRUE(parent == 0 || names.count(parent)) << "connection to unknown object " << parent;
        std::string parentName = parent == 0 ? "root" : names[parent];
        parentsOf[names[child]].insert(parentName);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (names[child].rfind("Material:", 0) == 0)
            materialsOf[parentName].insert(names[child]);
    }
    std::set<std::string> materials;
    for (const FbxNode* m : objects->All("Material"))
        materials.insert(ShortName(m->values.at(1).text));
    // One material dresses the whole present: the card swaps its texture
    // for the wrapping, whose ribbon band the ribbon and bow map into.
    EXPECT_EQ((std::set<std::string>{"standardSurface1.001"}), materials);
    for (const char* model : {"Model:Box", "Model:Ribbon", "Model:Bow"})
        EXPECT_EQ((std::set<std::string>{"Material:standardSurface1.001"}), materialsOf[model]) << model;
    // The sets hold distinct parents: each model must hang from the root and from nothing else.
    for (const char* model : {"Model:Box", "Model:Ribbon", "Model:Bow"})
        EXPECT_EQ((std::set<std::string>{"root"}), parentsOf[model]) << model;
    // A geometry with two parents would be one mesh shared between models.
    for (const char* geometry : {"Geometry:Box", "Geometry:Ribbon", "Geometry:Bow"})
        EXPECT_EQ(1u, parentsOf[geometry].size()) << geometry;
}

struct MeshCheck
{
    size_t polygons = 0, triangles = 0;
    // The bounds start inside out, so the first vertex replaces both. A mesh with no vertices
    // keeps the inverted box.
    Vec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    double volume = 0; // signed, positive when faces wind outwards
};

// Walks one geometry's arrays, checking their sizes and ranges, and that each
// polygon's stored normal agrees with its winding.
MeshCheck CheckGeometry(const FbxNode& geometry)
{
    // The checks here are EXPECT and not ASSERT, because GoogleTest's fatal assertions work only
    // in functions returning void. Where going on would mean reading through a null layer or past
    // the positions, the function returns what it has so far.
    MeshCheck out;
    const std::string name = ShortName(geometry.values.at(1).text);
    const auto& positions = geometry.Child("Vertices")->values.at(0).reals;
    const auto& indices = geometry.Child("PolygonVertexIndex")->values.at(0).ints;
    const FbxNode* normalLayer = geometry.Child("LayerElementNormal");
    const FbxNode* uvLayer = geometry.Child("LayerElementUV");
    const FbxNode* materialLayer = geometry.Child("LayerElementMaterial");
    EXPECT_TRUE(normalLayer && uvLayer && materialLayer && geometry.Child("Layer")) << name;
    if (!normalLayer || !uvLayer || !materialLayer)
        return out;
    // Normals are stored one per polygon corner in the order of the index list, so normal k
    // belongs to indices[k]. Texture coordinates also go by corner, but through the extra UVIndex
    // list. Materials have one entry per polygon.
    EXPECT_EQ("ByPolygonVertex", normalLayer->Child("MappingInformationType")->values.at(0).text);
    EXPECT_EQ("Direct", normalLayer->Child("ReferenceInformationType")->values.at(0).text);
    EXPECT_EQ("ByPolygonVertex", uvLayer->Child("MappingInformationType")->values.at(0).text);
    EXPECT_EQ("IndexToDirect", uvLayer->Child("ReferenceInformationType")->values.at(0).text);
    EXPECT_EQ("ByPolygon", materialLayer->Child("MappingInformationType")->values.at(0).text);
    const auto& normals = normalLayer->Child("Normals")->values.at(0).reals;
    const auto& uvs = uvLayer->Child("UV")->values.at(0).reals;
    const auto& uvIndex = uvLayer->Child("UVIndex")->values.at(0).ints;
    const auto& materials = materialLayer->Child("Materials")->values.at(0).ints;

    EXPECT_EQ(0u, positions.size() % 3) << name;
    // Three reals for each corner, not for each vertex, as a vertex shared by several faces has a
    // normal in each.
    EXPECT_EQ(indices.size() * 3, normals.size()) << name;
    EXPECT_EQ(indices.size(), uvIndex.size()) << name;
    EXPECT_FALSE(indices.empty()) << name;
    // A negative index marks the last corner of a polygon, so the list has to end with one.
    EXPECT_TRUE(!indices.empty() && indices.back() < 0) << name << ": the last polygon is not closed";
    size_t vertexCount = positions.size() / 3;
    std::vector<Vec> corners;
    std::vector<size_t> cornerSlots;
    // Corners pile up until a negative index closes the polygon; then its winding, volume and
    // triangles are worked out and the two lists are emptied.
    for (size_t k = 0; k < indices.size(); ++k)
    {
        // The closing corner is stored as -index - 1, which keeps vertex 0 distinguishable. For 0,
        // 1, 3, -3 the last corner is vertex 2.
        int64_t index = indices[k] < 0 ? -indices[k] - 1 : indices[k];
        EXPECT_LT(static_cast<size_t>(index), vertexCount) << name;
        // Coordinate pair i takes reals 2i and 2i + 1. A negative index becomes huge in the cast
        // and fails as well.
        EXPECT_LT(static_cast<size_t>(uvIndex[k]) * 2 + 1, uvs.size()) << name;
        if (static_cast<size_t>(index) >= vertexCount)
            return out;
        Vec p{positions[index * 3], positions[index * 3 + 1], positions[index * 3 + 2]};
        out.lo = {std::min(out.lo.x, p.x), std::min(out.lo.y, p.y), std::min(out.lo.z, p.z)};
        out.hi = {std::max(out.hi.x, p.x), std::max(out.hi.y, p.y), std::max(out.hi.z, p.z)};
        corners.push_back(p);
        // Normals are looked up by place in the index list and not by vertex, so the places are
        // kept beside the points.
        cornerSlots.push_back(k);
        if (indices[k] >= 0)
            continue;
        // Newell's normal of the polygon, against each stored corner normal.
        Vec newell{0, 0, 0};
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const Vec& a = corners[i];
            // The remainder joins the last corner back to the first; without that edge the sum
            // would be wrong.
            const Vec& b = corners[(i + 1) % corners.size()];
            newell.x += (a.y - b.y) * (a.z + b.z);
            newell.y += (a.z - b.z) * (a.x + b.x);
            // For the unit square (0,0), (1,0), (1,1), (0,1) in the z = 0 plane only the third
            // edge adds anything, (1 - 0) * (1 + 1) = 2. That is twice the area, pointing to +z
            // for a counterclockwise winding.
            newell.z += (a.x - b.x) * (a.y + b.y);
        }
        for (size_t slot : cornerSlots)
        {
            Vec n{normals[slot * 3], normals[slot * 3 + 1], normals[slot * 3 + 2]};
            EXPECT_NEAR(1.0, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-6) << name;
            // The sum is not scaled to unit length, so only the sign of the dot product matters:
            // positive means that both point to the same side.
            EXPECT_GT(n.x * newell.x + n.y * newell.y + n.z * newell.z, 0.0)
                << name << ": polygon " << out.polygons << " winds against its normal";
        }
        // Splits the polygon into a fan from its first corner: a quad gives corners 0, 1, 2 and 0,
        // 2, 3.
        for (size_t i = 1; i + 1 < corners.size(); ++i)
        {
            const Vec &a = corners[0], &b = corners[i], &c = corners[i + 1];
            // Signed volume of the tetrahedron between the triangle and the origin. Over a closed
            // mesh the parts outside cancel, so the sum is the enclosed volume wherever the origin
            // lies, and it turns negative if the faces wind inwards.
            out.volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                           a.z * (b.x * c.y - b.y * c.x)) / 6.0;
        }
        EXPECT_GE(corners.size(), 3u) << name;
        // A polygon of n corners makes n - 2 triangles, so the six quads of the box make 12.
        out.triangles += corners.size() - 2;
        ++out.polygons;
        corners.clear();
        cornerSlots.clear();
    }
    EXPECT_EQ(out.polygons, materials.size()) << name;
    // Material numbers count within the model's own list, which holds one material, so 0 is the
    // only valid entry.
    for (int64_t m : materials)
        EXPECT_EQ(0, m) << name;
    return out;
}

TEST_F(Present, MeshesAreConsistentWoundOutwardsAndSizedForTheCard)
{
    const FbxNode* objects = Find(document, "Objects");
    ASSERT_NE(nullptr, objects);
    std::map<std::string, MeshCheck> meshes;
    for (const FbxNode* geometry : objects->All("Geometry"))
        meshes[ShortName(geometry->values.at(1).text)] = CheckGeometry(*geometry);
    // The map is keyed by name, so three entries also mean that no two geometries share one. It
    // comes before the lookups below, which would add an empty mesh for a missing name.
    ASSERT_EQ(3u, meshes.size());
    const MeshCheck& box = meshes["Box"];
    EXPECT_EQ(6u, box.polygons);
    EXPECT_EQ(12u, box.triangles);
    // About 0.02 units across, centred on the origin the card spins it about.
    double width = box.hi.x - box.lo.x, height = box.hi.y - box.lo.y, depth = box.hi.z - box.lo.z;
    EXPECT_NEAR(0.02, width, 0.004);
    EXPECT_NEAR(0.02, depth, 0.004);
    EXPECT_GT(height, 0.01);
    // Top and bottom lie equally far from y = 0, so the box turns about its middle.
    EXPECT_NEAR(0.0, box.lo.y + box.hi.y, 1e-9);
    // A closed box wound outwards encloses its own volume.
    EXPECT_NEAR(width * height * depth, box.volume, 1e-12);
    // The bow stands on the lid and is made of closed, outward pieces.
    const MeshCheck& bow = meshes["Bow"];
    // The tolerance lets the bow touch the lid despite rounding.
    EXPECT_GE(bow.lo.y, box.hi.y - 1e-9);
    EXPECT_LT(bow.hi.y - box.hi.y, 0.012);
    EXPECT_GT(bow.volume, 0.0);
    const MeshCheck& ribbon = meshes["Ribbon"];
    // The ribbon reaches a little past the top and the bottom of the box, so it is not hidden in
    // the same plane as the paper.
    EXPECT_GT(ribbon.hi.y, box.hi.y);
    EXPECT_LT(ribbon.lo.y, box.lo.y);
    // Within the importer's 16-bit indices.
    size_t triangles = box.triangles + bow.triangles + ribbon.triangles;
    // Each triangle is counted with three indices of its own and no sharing, which allows at most
    // 21845 triangles, or 65535 indices.
    EXPECT_LT(triangles * 3, 65536u);
}

// Nearest filtering picks texel row floor((1 - v) * 256): the box's corners
// must land on the paper, the ribbon's and bow's on the band below it, so
// each part shows its own colours from the one texture.
TEST_F(Present, BoxMapsIntoThePaperAndRibbonAndBowIntoTheBand)
{
    const int kRows = 256, kBandTop = kRows * 3 / 4;
    std::map<std::string, std::pair<int, int>> rows; // lowest and highest row per mesh
    for (const FbxNode* geometry : Find(document, "Objects")->All("Geometry"))
    {
        const std::string name = ShortName(geometry->values.at(1).text);
        const FbxNode* uvLayer = geometry->Child("LayerElementUV");
        ASSERT_NE(nullptr, uvLayer) << name;
        const auto& uvs = uvLayer->Child("UV")->values.at(0).reals;
        // Starts inside out, so the first corner sets both ends.
        std::pair<int, int> range{kRows, -1};
        for (int64_t index : uvLayer->Child("UVIndex")->values.at(0).ints)
        {
            ASSERT_LT(static_cast<size_t>(index) * 2 + 1, uvs.size()) << name;
            double u = uvs[index * 2], v = uvs[index * 2 + 1];
            EXPECT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << name << ": (" << u << ", " << v << ")";
            // With 256 rows, v = 1 gives row 0 and v = 0.25 gives row 192, the first of the band.
            // v = 0 gives 256, one past the end, and is held at 255.
            int row = std::min(kRows - 1, static_cast<int>(std::floor((1.0 - v) * kRows)));
            range = {std::min(range.first, row), std::max(range.second, row)};
        }
        rows[name] = range;
    }
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(0, rows["Box"].first);
    // Coordinates inside a face lie between those of its corners, so checking the corners is
    // enough to keep the whole face on the paper.
    EXPECT_LT(rows["Box"].second, kBandTop);
    for (const char* part : {"Ribbon", "Bow"})
    {
        // The part must use the full band, from row 192 to row 255, and not merely stay inside it.
        EXPECT_EQ(kBandTop, rows[part].first) << part;
        EXPECT_EQ(kRows - 1, rows[part].second) << part;
    }
}

// The card loads the present through our FBX layer exactly like this.
TEST_F(Present, LoadsThroughTheFbxLayerWithItsMaterialsAndTriangles)
{
    std::map<std::string, size_t> recordTriangles;
    // Triangle counts from our own reader, to be held against those of ufbx below.
    for (const FbxNode* geometry : Find(document, "Objects")->All("Geometry"))
        recordTriangles[ShortName(geometry->values.at(1).text)] = CheckGeometry(*geometry).triangles;

    ufbx_load_opts opts{};
    // Asks ufbx for Y-up axes and metres. The file already uses both, so any scaling or rotation
    // found below would come from wrong settings in the file.
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    ufbx_error error{};
    ufbx_scene* scene = ufbx_load_file(AssetPath("wrapped_present.fbx").c_str(), &opts, &error);
    ASSERT_NE(nullptr, scene) << error.description.data;
    // Written in metres and Y-up, so no conversion lands on the root.
    EXPECT_DOUBLE_EQ(1.0, scene->settings.unit_meters);
    const ufbx_node* root = scene->root_node;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(1.0, root->local_transform.scale.v[axis], 1e-12);
    ASSERT_EQ(3u, root->children.count);
    const std::pair<const char*, const char*> kExpected[] = {
        {"Box", "standardSurface1.001"}, {"Ribbon", "standardSurface1.001"}, {"Bow", "standardSurface1.001"}};
    // The order of the children is checked too, not only their names.
    for (size_t i = 0; i < 3; ++i)
    {
        const ufbx_node* node = root->children.data[i];
        SCOPED_TRACE(kExpected[i].first);
        EXPECT_STREQ(kExpected[i].first, node->name.data);
        ASSERT_NE(nullptr, node->mesh);
        ASSERT_EQ(1u, node->materials.count);
        EXPECT_STREQ(kExpected[i].second, node->materials.data[0]->name.data);
        const ufbx_mesh* mesh = node->mesh;
        EXPECT_EQ(recordTriangles[kExpected[i].first], mesh->num_triangles);
        // Corners per face must average four, which fits the two triangles counted for each box
        // side.
        EXPECT_EQ(mesh->num_faces * 4, mesh->num_indices) << "every face is a quad";
        EXPECT_TRUE(mesh->vertex_normal.exists);
        EXPECT_TRUE(mesh->vertex_uv.exists);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(0.0, node->local_transform.translation.v[axis]);
            EXPECT_EQ(0.0, node->euler_rotation.v[axis]);
        }
        // Sizes come through as written: the box spans 0.02 across x.
        if (i == 0)
        {
            double lo = 1e9, hi = -1e9;
            // The position is looked up by corner and goes through the index list, so the loop
            // runs over indices and not over vertices.
            for (size_t c = 0; c < mesh->num_indices; ++c)
            {
                lo = std::min(lo, mesh->vertex_position[c].x);
                hi = std::max(hi, mesh->vertex_position[c].x);
            }
            // Far tighter than the size check on the raw records: a mix-up of metres and
            // centimetres would be off by a factor of 100.
            EXPECT_NEAR(0.02, hi - lo, 1e-9);
        }
    }
    // The nodes, meshes and names used above belong to the scene, so it is freed last.
    ufbx_free_scene(scene);
}

// The committed pictures and present are what their programs make today
// (the song takes seconds to synthesise, so it is left to `make assets`).
TEST(Assets, MatchWhatTheirProgramsMake)
{
    // The programs write into a temporary folder, which leaves the committed files alone to
    // compare with.
    std::string dir = zarn_test::MakeTempDir();
    const std::pair<const char*, const char*> kMade[] = {
        {"make_face", "pelko.png"}, {"make_texture", "texture.png"}, {"make_present", "wrapped_present.fbx"}};
    for (auto [program, file] : kMade)
    {
        std::string tool = std::string(ZARN_BINARY_DIR) + "/" + program;
        zarn_test::ProcessResult run = zarn_test::RunProcess({tool, dir + "/" + file});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << tool << " failed: " << run.out << run.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the bytes of
        // two binary files.
        EXPECT_TRUE(zarn_test::ReadFileBytes(dir + "/" + file) == zarn_test::ReadFileBytes(AssetPath(file)))
            << "assets/" << file << " differs from what " << program << " makes; rerun the assets target";
    }
}

} // namespace
