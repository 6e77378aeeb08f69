// make_present: builds the card's 3D present, a gift-wrapped box with a
// ribbon crossing it and a bow on top, and writes it as binary FBX 7.4.
// Three mesh models under the root, "Box", "Ribbon" and "Bow", all with the
// material "standardSurface1.001", whose texture the card replaces with the
// wrapping made by make_texture: the box's UVs stay in the paper part of
// that picture, the ribbon's and bow's in its ribbon band, so one texture
// dresses the whole present. Every face is a quad wound counter-clockwise
// seen from outside, with flat per-corner normals. The box is 0.02 units
// wide and deep, centred on the origin, so the card's scale of 100 makes it
// two units across; the file is Y-up with one unit per metre.
// Usage: make_present OUTPUT.fbx
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fbx_writer.h"

using namespace zarn_tools;

namespace
{

struct Vec3
{
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalised(Vec3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

struct Uv
{
    double u, v;
};

// A rectangle of the wrapping texture; At(0..1, 0..1) runs across it.
struct UvRect
{
    Uv lo, hi;
    Uv At(double s, double t) const { return {lo.u + (hi.u - lo.u) * s, lo.v + (hi.v - lo.v) * t}; }
};

// The wrapping texture is 256 texels square, its ribbon band in the bottom
// 64 rows (v below 0.25, v growing upwards). Half a texel of margin keeps
// nearest filtering from picking a row of the other part.
const double kHalfTexel = 0.5 / 256.0;
const double kBandTop = 0.25;
// Paper: 0.75 of the texture's width per 0.02 units, so its stars stay round.
const double kPaperPerUnit = 0.75 / 0.02;
const UvRect kRibbonBand{{0, kHalfTexel}, {1, kBandTop - kHalfTexel}};

// A corner of ribbon: `along` the ribbon's length, `across` its width (0 at
// one edge, 1 at the other); the band does not change along its rows.
Uv Ribbon(double along, double across) { return kRibbonBand.At(along, across); }

// A mesh of quads as FBX stores it: shared positions and UVs, per-corner
// normals, one material slot.
class QuadMesh
{
public:
    // Adds the quad a, b, c, d (with UVs) facing `outward`; reverses the
    // corners when they wind the other way.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Uv ta, Uv tb, Uv tc, Uv td, Vec3 outward)
    {
        Vec3 normal = Normalised(Cross(c - a, d - b));
        if (Dot(normal, outward) < 0)
        {
            std::swap(b, d);
            std::swap(tb, td);
            normal = normal * -1.0;
        }
        const Vec3 corners[4] = {a, b, c, d};
        const Uv uvs[4] = {ta, tb, tc, td};
        for (int i = 0; i < 4; ++i)
        {
            int position = Index(positionIndex, positions, {corners[i].x, corners[i].y, corners[i].z});
            polygonVertexIndex.push_back(i == 3 ? -position - 1 : position); // negated: last corner
            normals.insert(normals.end(), {normal.x + 0.0, normal.y + 0.0, normal.z + 0.0}); // no -0
            uvIndex.push_back(Index(uvIndexOf, uvValues, {uvs[i].u, uvs[i].v}));
        }
    }

    // An axis-aligned box from lo to hi; the top and bottom faces take the UV
    // rectangle `caps`, the four sides `sides` (u across, v up the side).
    void Box(Vec3 lo, Vec3 hi, UvRect caps, UvRect sides)
    {
        Vec3 p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        Uv a = sides.At(0, 0), b = sides.At(1, 0), c = sides.At(1, 1), d = sides.At(0, 1);
        Quad(p[4], p[5], p[7], p[6], a, b, c, d, {0, 0, 1});  // front  (+z)
        Quad(p[1], p[0], p[2], p[3], a, b, c, d, {0, 0, -1}); // back   (-z)
        Quad(p[5], p[1], p[3], p[7], a, b, c, d, {1, 0, 0});  // right  (+x)
        Quad(p[0], p[4], p[6], p[2], a, b, c, d, {-1, 0, 0}); // left   (-x)
        a = caps.At(0, 0), b = caps.At(1, 0), c = caps.At(1, 1), d = caps.At(0, 1);
        Quad(p[6], p[7], p[3], p[2], a, b, c, d, {0, 1, 0});  // top    (+y)
        Quad(p[0], p[1], p[5], p[4], a, b, c, d, {0, -1, 0}); // bottom (-y)
    }

    size_t QuadCount() const { return polygonVertexIndex.size() / 4; }

    void Write(FbxRecord& geometry) const
    {
        std::vector<double> flatPositions, flatUvs;
        for (const auto& p : positions)
            flatPositions.insert(flatPositions.end(), p.begin(), p.end());
        for (const auto& t : uvValues)
            flatUvs.insert(flatUvs.end(), t.begin(), t.end());
        geometry.Add("Properties70");
        geometry.Add("GeometryVersion").Int(124);
        geometry.Add("Vertices").Doubles(flatPositions);
        geometry.Add("PolygonVertexIndex").Ints(polygonVertexIndex);

        FbxRecord& normalLayer = geometry.Add("LayerElementNormal").Int(0);
        normalLayer.Add("Version").Int(101);
        normalLayer.Add("Name").String("");
        normalLayer.Add("MappingInformationType").String("ByPolygonVertex");
        normalLayer.Add("ReferenceInformationType").String("Direct");
        normalLayer.Add("Normals").Doubles(normals);

        FbxRecord& uvLayer = geometry.Add("LayerElementUV").Int(0);
        uvLayer.Add("Version").Int(101);
        uvLayer.Add("Name").String("UVMap");
        uvLayer.Add("MappingInformationType").String("ByPolygonVertex");
        uvLayer.Add("ReferenceInformationType").String("IndexToDirect");
        uvLayer.Add("UV").Doubles(flatUvs);
        uvLayer.Add("UVIndex").Ints(uvIndex);

        FbxRecord& materialLayer = geometry.Add("LayerElementMaterial").Int(0);
        materialLayer.Add("Version").Int(101);
        materialLayer.Add("Name").String("");
        materialLayer.Add("MappingInformationType").String("ByPolygon");
        materialLayer.Add("ReferenceInformationType").String("IndexToDirect");
        materialLayer.Add("Materials").Ints(std::vector<int32_t>(QuadCount(), 0));

        FbxRecord& layer = geometry.Add("Layer").Int(0);
        layer.Add("Version").Int(100);
        for (const char* type : {"LayerElementNormal", "LayerElementUV", "LayerElementMaterial"})
        {
            FbxRecord& element = layer.Add("LayerElement");
            element.Add("Type").String(type);
            element.Add("TypedIndex").Int(0);
        }
    }

private:
    template <size_t N>
    static int Index(std::map<std::vector<double>, int>& seen, std::vector<std::vector<double>>& list,
                     const double (&value)[N])
    {
        std::vector<double> key(value, value + N);
        auto found = seen.find(key);
        if (found != seen.end())
            return found->second;
        int index = static_cast<int>(list.size());
        seen.emplace(key, index);
        list.push_back(key);
        return index;
    }

    std::vector<std::vector<double>> positions, uvValues;
    std::map<std::vector<double>, int> positionIndex, uvIndexOf;
    std::vector<int32_t> polygonVertexIndex, uvIndex;
    std::vector<double> normals;
};

// Sizes in file units (metres).
const double kHalfWidth = 0.010; // x and z
const double kHalfHeight = 0.008;
const double kRibbonHalfWidth = 0.0018;
const double kLift1 = 0.00012; // the ribbon around x sits just off the paper
const double kLift2 = 0.00024; // the one around z just off the first
const double kPi = 3.14159265358979323846;

// A band of ribbon around the box: the four faces of a slab enclosing it,
// running around the x axis or the z axis. Its width lies along z or x.
void Band(QuadMesh& mesh, bool aroundX, double lift)
{
    double hx = kHalfWidth + lift, hy = kHalfHeight + lift, hz = kHalfWidth + lift;
    Vec3 lo = aroundX ? Vec3{-hx, -hy, -kRibbonHalfWidth} : Vec3{-kRibbonHalfWidth, -hy, -hz};
    Vec3 hi = aroundX ? Vec3{hx, hy, kRibbonHalfWidth} : Vec3{kRibbonHalfWidth, hy, hz};
    Vec3 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    auto quad = [&](int a, int b, int c, int d, Vec3 outward) {
        auto uv = [&](const Vec3& q) {
            double across = aroundX ? (q.z - lo.z) / (hi.z - lo.z) : (q.x - lo.x) / (hi.x - lo.x);
            double along = aroundX ? (q.x - lo.x) / (hi.x - lo.x) + (q.y - lo.y) / (hi.y - lo.y)
                                   : (q.z - lo.z) / (hi.z - lo.z) + (q.y - lo.y) / (hi.y - lo.y);
            return Ribbon(along * 0.5, across);
        };
        mesh.Quad(p[a], p[b], p[c], p[d], uv(p[a]), uv(p[b]), uv(p[c]), uv(p[d]), outward);
    };
    quad(6, 7, 3, 2, {0, 1, 0});
    quad(0, 1, 5, 4, {0, -1, 0});
    if (aroundX)
    {
        quad(5, 1, 3, 7, {1, 0, 0});
        quad(0, 4, 6, 2, {-1, 0, 0});
    }
    else
    {
        quad(4, 5, 7, 6, {0, 0, 1});
        quad(1, 0, 2, 3, {0, 0, -1});
    }
}

// One loop of the bow: a flat ribbon swept around a tilted ellipse that
// starts and ends at the knot and reaches out along `side` (+1 or -1 on x).
void BowLoop(QuadMesh& mesh, Vec3 knot, double side)
{
    const int kSegments = 16;
    const double a = 0.0055, b = 0.0027, tilt = 35.0 * kPi / 180.0;
    const double halfWidth = 0.0013, halfThickness = 0.00015;
    Vec3 major = Normalised({side * std::cos(tilt), std::sin(tilt), 0});
    Vec3 minor = Normalised({-side * std::sin(tilt), std::cos(tilt), 0});
    Vec3 centre = knot + major * a;
    Vec3 across{0, 0, 1};
    auto ring = [&](int i, Vec3 out[4]) {
        double t = 2 * kPi * i / kSegments;
        Vec3 point = centre - major * (a * std::cos(t)) + minor * (b * std::sin(t));
        // Outward normal of the ellipse at t, in the loop's plane.
        Vec3 normal = Normalised(major * (-b * std::cos(t)) + minor * (a * std::sin(t)));
        out[0] = point + normal * halfThickness - across * halfWidth;
        out[1] = point + normal * halfThickness + across * halfWidth;
        out[2] = point - normal * halfThickness + across * halfWidth;
        out[3] = point - normal * halfThickness - across * halfWidth;
        return normal;
    };
    for (int i = 0; i < kSegments; ++i)
    {
        Vec3 r0[4], r1[4];
        Vec3 n0 = ring(i, r0), n1 = ring(i + 1, r1);
        Vec3 out = Normalised(n0 + n1);
        double u0 = double(i) / kSegments, u1 = double(i + 1) / kSegments;
        mesh.Quad(r0[0], r1[0], r1[1], r0[1], Ribbon(u0, 0), Ribbon(u1, 0), Ribbon(u1, 1), Ribbon(u0, 1), out);
        mesh.Quad(r0[3], r0[2], r1[2], r1[3], Ribbon(u0, 0), Ribbon(u0, 1), Ribbon(u1, 1), Ribbon(u1, 0),
                  out * -1.0);
        // The thin sides show the band's edge rows.
        mesh.Quad(r0[1], r1[1], r1[2], r0[2], Ribbon(u0, 1), Ribbon(u1, 1), Ribbon(u1, 1), Ribbon(u0, 1), across);
        mesh.Quad(r0[0], r0[3], r1[3], r1[0], Ribbon(u0, 0), Ribbon(u0, 0), Ribbon(u1, 0), Ribbon(u1, 0),
                  across * -1.0);
    }
}

// A tail of ribbon lying on the lid, from the knot out along `direction`.
void Tail(QuadMesh& mesh, double top, Vec3 direction)
{
    const double length = 0.0075, halfWidth = 0.0011, thickness = 0.0002;
    Vec3 along = Normalised(direction);
    Vec3 side = Cross(along, {0, 1, 0});
    Vec3 start{0, top, 0}, end = along * length + Vec3{0, top, 0};
    Vec3 up{0, thickness, 0};
    Vec3 c[8] = {start - side * halfWidth, start + side * halfWidth, end + side * halfWidth,
                 end - side * (halfWidth * 0.3), // a slanted cut at the end
                 start - side * halfWidth + up, start + side * halfWidth + up, end + side * halfWidth + up,
                 end - side * (halfWidth * 0.3) + up};
    // Across the tail from one edge (0) to the other (1), along it from the knot.
    auto uv = [&](const Vec3& q) {
        Vec3 from = q - start;
        double across = std::min(1.0, std::max(0.0, (Dot(from, side) / halfWidth + 1.0) * 0.5));
        return Ribbon(std::min(1.0, Dot(from, along) / length), across);
    };
    auto quad = [&](int a, int b, int cc, int d, Vec3 outward) {
        mesh.Quad(c[a], c[b], c[cc], c[d], uv(c[a]), uv(c[b]), uv(c[cc]), uv(c[d]), outward);
    };
    quad(4, 5, 6, 7, {0, 1, 0});
    quad(0, 1, 2, 3, {0, -1, 0});
    for (int i = 0; i < 4; ++i)
    {
        int j = (i + 1) % 4;
        Vec3 mid = (c[i] + c[j]) * 0.5 - (start + end) * 0.5;
        quad(i, j, j + 4, i + 4, {mid.x, 0, mid.z});
    }
}

void AddModel(FbxRecord& objects, int64_t id, const std::string& name)
{
    FbxRecord& model = objects.Add("Model").Long(id).String(ObjectName(name, "Model")).String("Mesh");
    model.Add("Version").Int(232);
    FbxRecord& properties = model.Add("Properties70");
    properties.Property("Lcl Translation", "Lcl Translation", "", "A").Double(0).Double(0).Double(0);
    properties.Property("Lcl Rotation", "Lcl Rotation", "", "A").Double(0).Double(0).Double(0);
    properties.Property("Lcl Scaling", "Lcl Scaling", "", "A").Double(1).Double(1).Double(1);
    properties.Property("DefaultAttributeIndex", "int", "Integer", "").Int(0);
    properties.Property("InheritType", "enum", "", "").Int(1);
    model.Add("MultiLayer").Int(0);
    model.Add("MultiTake").Int(0);
    model.Add("Shading").Bool(true);
    model.Add("Culling").String("CullingOff");
}

void AddMaterial(FbxRecord& objects, int64_t id, const std::string& name, Vec3 colour)
{
    FbxRecord& material = objects.Add("Material").Long(id).String(ObjectName(name, "Material")).String("");
    material.Add("Version").Int(102);
    material.Add("ShadingModel").String("phong");
    material.Add("MultiLayer").Int(0);
    FbxRecord& properties = material.Add("Properties70");
    properties.Property("DiffuseColor", "Color", "", "A").Double(colour.x).Double(colour.y).Double(colour.z);
    properties.Property("DiffuseFactor", "Number", "", "A").Double(1);
    properties.Property("SpecularColor", "Color", "", "A").Double(0.2).Double(0.2).Double(0.2);
    properties.Property("Shininess", "Number", "", "A").Double(20);
}

void Connect(FbxRecord& connections, int64_t child, int64_t parent)
{
    connections.Add("C").String("OO").Long(child).Long(parent);
}

std::deque<FbxRecord> BuildPresent()
{
    QuadMesh box, ribbon, bow;
    // The paper from the top of the texture down to the band; the sides are
    // lower than the caps are deep, so they take less of it.
    const double paperU = 2 * kHalfWidth * kPaperPerUnit, sidesV = 2 * kHalfHeight * kPaperPerUnit;
    box.Box({-kHalfWidth, -kHalfHeight, -kHalfWidth}, {kHalfWidth, kHalfHeight, kHalfWidth},
            UvRect{{0, kBandTop + kHalfTexel}, {paperU, 1}}, UvRect{{0, 1 - sidesV}, {paperU, 1}});
    Band(ribbon, true, kLift1);
    Band(ribbon, false, kLift2);
    double top = kHalfHeight + kLift2;
    Vec3 knot{0, top + 0.0013, 0};
    bow.Box({-0.0016, top, -0.0016}, {0.0016, top + 0.0026, 0.0016}, kRibbonBand, kRibbonBand);
    BowLoop(bow, knot, 1.0);
    BowLoop(bow, knot, -1.0);
    Tail(bow, top, {0.35, 0, 1});
    Tail(bow, top, {-0.35, 0, -1});

    const int64_t kBoxGeometry = 1001, kRibbonGeometry = 1002, kBowGeometry = 1003;
    const int64_t kBoxModel = 2001, kRibbonModel = 2002, kBowModel = 2003;
    const int64_t kWrapping = 3001, kPaper = 4001;

    std::deque<FbxRecord> file;
    FbxRecord& header = file.emplace_back("FBXHeaderExtension");
    header.Add("FBXHeaderVersion").Int(1003);
    header.Add("FBXVersion").Int(7400);
    header.Add("EncryptionType").Int(0);
    FbxRecord& stamp = header.Add("CreationTimeStamp");
    stamp.Add("Version").Int(1000);
    for (auto [field, value] : {std::pair<const char*, int>{"Year", 2026}, {"Month", 1}, {"Day", 1},
                                {"Hour", 0}, {"Minute", 0}, {"Second", 0}, {"Millisecond", 0}})
        stamp.Add(field).Int(value);
    header.Add("Creator").String("zarn make_present");

    file.emplace_back("FileId").Raw(std::string("zarn-present-v01", 16));
    file.emplace_back("CreationTime").String("2026-01-01 00:00:00:000");
    file.emplace_back("Creator").String("zarn make_present");

    FbxRecord& global = file.emplace_back("GlobalSettings");
    global.Add("Version").Int(1000);
    FbxRecord& settings = global.Add("Properties70");
    for (auto [axis, value] : {std::pair<const char*, int>{"UpAxis", 1}, {"UpAxisSign", 1}, {"FrontAxis", 2},
                               {"FrontAxisSign", 1}, {"CoordAxis", 0}, {"CoordAxisSign", 1}, {"OriginalUpAxis", 1},
                               {"OriginalUpAxisSign", 1}})
        settings.Property(axis, "int", "Integer", "").Int(value);
    // One unit is one metre (the factor counts centimetres), so a reader
    // that converts to metres leaves the sizes as they are.
    settings.Property("UnitScaleFactor", "double", "Number", "").Double(100);
    settings.Property("OriginalUnitScaleFactor", "double", "Number", "").Double(100);

    FbxRecord& documents = file.emplace_back("Documents");
    documents.Add("Count").Int(1);
    FbxRecord& document = documents.Add("Document").Long(9001).String("").String("Scene");
    document.Add("Properties70").Property("SourceObject", "object", "", "");
    document.Add("RootNode").Long(0);

    file.emplace_back("References");

    FbxRecord& definitions = file.emplace_back("Definitions");
    definitions.Add("Version").Int(100);
    definitions.Add("Count").Int(9);
    for (auto [type, count] : {std::pair<const char*, int>{"GlobalSettings", 1}, {"Geometry", 3}, {"Model", 3},
                               {"Material", 1}, {"Texture", 1}})
        definitions.Add("ObjectType").String(type).Add("Count").Int(count);

    FbxRecord& objects = file.emplace_back("Objects");
    box.Write(objects.Add("Geometry").Long(kBoxGeometry).String(ObjectName("Box", "Geometry")).String("Mesh"));
    ribbon.Write(
        objects.Add("Geometry").Long(kRibbonGeometry).String(ObjectName("Ribbon", "Geometry")).String("Mesh"));
    bow.Write(objects.Add("Geometry").Long(kBowGeometry).String(ObjectName("Bow", "Geometry")).String("Mesh"));
    AddModel(objects, kBoxModel, "Box");
    AddModel(objects, kRibbonModel, "Ribbon");
    AddModel(objects, kBowModel, "Bow");
    AddMaterial(objects, kWrapping, "standardSurface1.001", {0.8, 0.12, 0.18});
    FbxRecord& paper = objects.Add("Texture").Long(kPaper).String(ObjectName("paper", "Texture")).String("");
    paper.Add("Type").String("TextureVideoClip");
    paper.Add("Version").Int(202);
    paper.Add("TextureName").String(ObjectName("paper", "Texture"));
    paper.Add("FileName").String("texture.png");
    paper.Add("RelativeFilename").String("texture.png");

    FbxRecord& connections = file.emplace_back("Connections");
    Connect(connections, kBoxModel, 0);
    Connect(connections, kRibbonModel, 0);
    Connect(connections, kBowModel, 0);
    Connect(connections, kBoxGeometry, kBoxModel);
    Connect(connections, kRibbonGeometry, kRibbonModel);
    Connect(connections, kBowGeometry, kBowModel);
    Connect(connections, kWrapping, kBoxModel);
    Connect(connections, kWrapping, kRibbonModel);
    Connect(connections, kWrapping, kBowModel);
    connections.Add("C").String("OP").Long(kPaper).Long(kWrapping).String("DiffuseColor");

    std::printf("Box %zu quads, ribbon %zu quads, bow %zu quads\n", box.QuadCount(), ribbon.QuadCount(),
                bow.QuadCount());
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "assets/wrapped_present.fbx";
    std::vector<uint8_t> bytes;
    try
    {
        bytes = EncodeFbx(BuildPresent());
    }
    catch (const std::exception& e)
    {
        std::printf("Cannot encode the present: %s\n", e.what());
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
    {
        std::printf("Cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("Wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return 0;
}
