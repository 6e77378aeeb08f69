// Scene construction from the object graph.
// Depends on fbx-scene.h, fbx-objects.h, fbx-properties.h, fbx-transform.h,
// fbx-axes.h.
#include "fbx-scene.h"

#include <memory>

#include "fbx-axes.h"
#include "fbx-objects.h"
#include "fbx-properties.h"
#include "fbx-transform.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Builds the scene that the caller receives from the object graph, the templates and the mesh
// arrays. Builder first gives each object a kind and a slot in that kind's store, then fills the
// stores, links nodes through the connections and finally publishes pointer lists over the stores.
// The parallel vectors kinds, slots and attributeSlots, indexed like graph.objects, carry the
// classification between steps. Pointers into the stores are handed out along the way, so the
// stores are sized once and must not be resized later. Files before version 7000 take a separate
// path, where a Model record also holds its own attribute.
enum class Kind : uint8_t
{
    // The values index counts in Classify, whose seven entries must grow with this list.
    Other,
    Node,
    Mesh,
    Light,
    Camera,
    Bone,
    Material,
};

bool IsBoneType(std::string_view t) { return t == "LimbNode" || t == "Limb" || t == "Root"; }

// Serves both a 7.x NodeAttribute and a 6.x Model, whose sub-type tells which attribute it
// carries. Other means nothing is stored for it, so such a 6.x model becomes a plain node.
Kind AttributeKind(std::string_view subType)
{
    if (subType == "Mesh")
        return Kind::Mesh;
    if (subType == "Light")
        return Kind::Light;
    if (subType == "Camera")
        return Kind::Camera;
    if (IsBoneType(subType))
        return Kind::Bone;
    return Kind::Other;
}

// Shared by the empty strings, so their data is a valid terminated pointer rather than null.
const char kEmpty[] = "";

struct Builder
{
    const Document& doc;
    const ufbx_load_opts& opts;
    LoadError& error;
    ObjectGraph graph;
    Templates templates;
    // Constructed from doc and error, so it must stay declared after those two references.
    ArrayReader arrays;
    std::unique_ptr<SceneStorage> s;
    bool legacy = false;  // 6.x: a Model carries its own attribute
    // The stored "Size" that stands for a radius of 1; ReadMetadata replaces it for some
    // exporters.
    double boneUnit = 100.0 / 3.0;
    bool blenderAscii = false;

    std::vector<Kind> kinds;     // per object
    // Stays -1 for objects of kind Other, so check the kind before using a slot.
    std::vector<int32_t> slots;  // per object: index in its kind's store
    std::vector<int32_t> attributeSlots;  // per object (6.x models): the attribute's index

    Builder(const Document& doc, const ufbx_load_opts& opts, LoadError& error)
        : doc(doc), opts(opts), error(error), arrays(doc, error)
    {
    }

    // Moves the text into the scene and returns a view of the stored copy. The view stays good
    // only while that element of strings is neither moved nor changed.
    ufbx_string Store(std::string text)
    {
        if (text.empty())
            return ufbx_string{kEmpty, 0};
        s->strings.push_back(std::move(text));
        const std::string& stored = s->strings.back();
        return ufbx_string{stored.c_str(), stored.size()};
    }

    // Object name without its class; ASCII names keep quotes as "&quot;".
    ufbx_string Name(std::string_view raw)
    {
        std::string_view name = StripClass(raw, doc.ascii);
        std::string text;
        if (doc.ascii && name.find("&quot;") != std::string_view::npos)
        {
            for (size_t i = 0; i < name.size();)
            {
                // Replaces six characters with one, so a&quot;b becomes a"b. Near the end compare
                // looks at the shorter remainder, which cannot match.
                if (name.compare(i, 6, "&quot;") == 0)
                {
                    text += '"';
                    i += 6;
                }
                else
                    text += name[i++];
            }
        }
        else
            text.assign(name.data(), name.size());
        // Names are NUL-terminated for the caller; an embedded NUL ends them.
        size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        return Store(std::move(text));
    }

    void ReadMetadata()
    {
        const Record* header = doc.Child(doc.Top(), "FBXHeaderExtension");
        std::string_view creator = header ? doc.ChildString(*header, "Creator") : std::string_view();
        std::string_view topCreator = doc.ChildString(doc.Top(), "Creator");
        // A top-level creator starting with "Blender" overrides the header's, which may name
        // something else; otherwise it only fills in for an empty one.
        if (creator.empty() || topCreator.substr(0, 7) == "Blender")
            creator = topCreator;
        s->metadata.ascii = doc.ascii;
        s->metadata.version = doc.version;
        s->metadata.creator = Store(std::string(creator.data(), creator.size()));
        // Tested before the plain "Blender" prefix, which this longer text also starts with.
        if (creator.substr(0, 23) == "Blender (stable FBX IO)")
            s->metadata.exporter = UFBX_EXPORTER_BLENDER_BINARY;
        else if (creator.substr(0, 7) == "Blender" && doc.ascii)
            s->metadata.exporter = UFBX_EXPORTER_BLENDER_ASCII;
        else if (creator.find("MotionBuilder") != std::string_view::npos)
            s->metadata.exporter = UFBX_EXPORTER_MOTION_BUILDER;
        else if (creator.substr(0, 7) == "FBX SDK")
            s->metadata.exporter = UFBX_EXPORTER_FBX_SDK;
        // Bone sizes are stored in exporter-specific units.
        if (s->metadata.exporter == UFBX_EXPORTER_BLENDER_BINARY)
            boneUnit = 33.0;
        else if (s->metadata.exporter == UFBX_EXPORTER_BLENDER_ASCII || doc.version < 6000)
            boneUnit = 1.0;
        blenderAscii = s->metadata.exporter == UFBX_EXPORTER_BLENDER_ASCII;
    }

    void ReadGlobalSettings()
    {
        // The settings record is looked for at the top level first, then under "Objects". With
        // neither, global stays null and ReadSettings sees only its own fallbacks, as no template
        // is passed.
        const Record* global = doc.Child(doc.Top(), "GlobalSettings");
        if (!global)
        {
            if (const Record* objects = doc.Child(doc.Top(), "Objects"))
                global = doc.Child(*objects, "GlobalSettings");
        }
        Properties props(doc, global, nullptr);
        s->settings = ReadSettings(props);
    }

    // Assigns slots by counting per kind, then sizes the stores from the same counts. In a 7.x
    // file with the objects Model, Geometry "Mesh", Model, the slots are 0, 0, 1, giving one mesh
    // and three nodes including the root.
    void Classify()
    {
        size_t n = graph.objects.size();
        kinds.assign(n, Kind::Other);
        slots.assign(n, -1);
        attributeSlots.assign(n, -1);
        size_t counts[7] = {0, 0, 0, 0, 0, 0, 0};  // node slot i lives at nodeStore[i + 1]
        for (size_t i = 0; i < n; i++)
        {
            const Object& o = graph.objects[i];
            Kind k = Kind::Other;
            if (o.kind == "Model")
                k = Kind::Node;
            else if (o.kind == "Material")
                k = Kind::Material;
            else if (!legacy && o.kind == "Geometry" && o.subType == "Mesh")
                k = Kind::Mesh;
            else if (!legacy && o.kind == "NodeAttribute")
                k = AttributeKind(o.subType);
            kinds[i] = k;
            if (k != Kind::Other)
                slots[i] = (int32_t)counts[(int)k]++;
            // A 6.x model takes two slots, one as a node and one in its attribute's store.
            // Geometry and NodeAttribute records are left as Other in these files, so the model is
            // the sole source of attributes.
            if (legacy && k == Kind::Node)
            {
                Kind a = AttributeKind(o.subType);
                if (a != Kind::Other)
                    attributeSlots[i] = (int32_t)counts[(int)a]++;
            }
        }
        // The extra entry at index 0 is the scene root, which has no object in the graph.
        s->nodeStore.assign(counts[(int)Kind::Node] + 1, ufbx_node());
        s->meshStore.assign(counts[(int)Kind::Mesh], ufbx_mesh());
        // Runs parallel to meshStore: entry i holds the arrays that mesh i will point into.
        s->meshData.resize(counts[(int)Kind::Mesh]);
        s->lightStore.assign(counts[(int)Kind::Light], ufbx_light());
        s->cameraStore.assign(counts[(int)Kind::Camera], ufbx_camera());
        s->boneStore.assign(counts[(int)Kind::Bone], ufbx_bone());
        s->materialStore.assign(counts[(int)Kind::Material], ufbx_material());
    }

    // Element ids in definition order, shared by every element kind.
    void AssignIds()
    {
        uint32_t next = 0;
        ufbx_node& root = s->nodeStore[0];
        // The root comes first and so gets id 0.
        root.element_id = next++;
        for (size_t i = 0; i < graph.objects.size(); i++)
        {
            int32_t slot = slots[i];
            switch (kinds[i])
            {
            case Kind::Node: s->nodeStore[slot + 1].element_id = next++; break;
            case Kind::Mesh: s->meshStore[slot].element_id = next++; break;
            case Kind::Light: s->lightStore[slot].element_id = next++; break;
            case Kind::Camera: s->cameraStore[slot].element_id = next++; break;
            case Kind::Bone: s->boneStore[slot].element_id = next++; break;
            case Kind::Material: s->materialStore[slot].element_id = next++; break;
            default: break;
            }
            // The attribute's id directly follows its model's: a 6.x file with one mesh model
            // gives root 0, node 1, mesh 2.
            if (attributeSlots[i] >= 0)
            {
                int32_t a = attributeSlots[i];
                switch (AttributeKind(graph.objects[i].subType))
                {
                case Kind::Mesh: s->meshStore[a].element_id = next++; break;
                case Kind::Light: s->lightStore[a].element_id = next++; break;
                case Kind::Camera: s->cameraStore[a].element_id = next++; break;
                case Kind::Bone: s->boneStore[a].element_id = next++; break;
                default: break;
                }
            }
        }
    }

    // Only for objects of kind Node; a slot of -1 would silently yield the root.
    ufbx_node* NodeOf(size_t object) { return &s->nodeStore[slots[object] + 1]; }

    // Looked up once: files may list many templates and many objects.
    const PropertyIndex* nodeTemplate = nullptr;
    const PropertyIndex* materialTemplate = nullptr;
    const PropertyIndex* lightTemplate = nullptr;
    const PropertyIndex* cameraTemplate = nullptr;
    const PropertyIndex* boneTemplate = nullptr;
    const PropertyIndex* meshTemplate = nullptr;

    void FindTemplates()
    {
        nodeTemplate = templates.Find("Model", "FbxNode");
        // The empty class name accepts the first Material template, whatever shading class it is
        // for.
        materialTemplate = templates.Find("Material", "");
        lightTemplate = templates.Find("NodeAttribute", "FbxLight");
        cameraTemplate = templates.Find("NodeAttribute", "FbxCamera");
        boneTemplate = templates.Find("NodeAttribute", "FbxSkeleton");
        meshTemplate = templates.Find("Geometry", "FbxMesh");
    }

    // Chooses by the object's own kind and sub-type. A 6.x model therefore gets the node template
    // even when its properties describe a light or a bone.
    const PropertyIndex* TemplateFor(const Object& o)
    {
        if (o.kind == "Model")
            return nodeTemplate;
        if (o.kind == "Material")
            return materialTemplate;
        if (o.kind == "NodeAttribute")
        {
            if (o.subType == "Light")
                return lightTemplate;
            if (o.subType == "Camera")
                return cameraTemplate;
            if (IsBoneType(o.subType))
                return boneTemplate;
        }
        if (o.kind == "Geometry")
            return meshTemplate;
        return nullptr;
    }

    // Also fills the attributes of 6.x models, since those share the record and the properties
    // already at hand. The root is not in the graph and is completed at the end of Build.
    bool FillNodes()
    {
        for (size_t i = 0; i < graph.objects.size(); i++)
        {
            if (kinds[i] != Kind::Node)
                continue;
            const Object& o = graph.objects[i];
            ufbx_node* node = NodeOf(i);
            // Set before the attribute is filled, because LegacyAttributeName may fall back to it.
            node->name = Name(o.name);
            Properties props(doc, o.record, TemplateFor(o));
            NodeTransform t = ComputeNodeTransform(props);
            node->local_transform = t.local;
            node->euler_rotation = t.eulerRotation;
            node->rotation_order = t.rotationOrder;
            node->has_geometry_transform = t.hasGeometryTransform;
            if (legacy && attributeSlots[i] >= 0 && !FillLegacyAttribute(i, node, props))
                return false;
        }
        return true;
    }

    // 6.x: the attribute's name is NodeAttributeName, else the node's.
    ufbx_string LegacyAttributeName(const Object& o, const ufbx_node* node)
    {
        std::string_view attributeName = doc.ChildString(*o.record, "NodeAttributeName");
        if (!attributeName.empty())
            return Name(attributeName);
        return node->name;
    }

    // Links the attribute to its node directly, as both come from one record and no connection is
    // needed. A failed mesh read aborts the whole build.
    bool FillLegacyAttribute(size_t i, ufbx_node* node, const Properties& props)
    {
        const Object& o = graph.objects[i];
        int32_t a = attributeSlots[i];
        ufbx_string name = LegacyAttributeName(o, node);
        switch (AttributeKind(o.subType))
        {
        case Kind::Mesh:
            s->meshStore[a].name = name;
            if (!ReadMesh(doc, arrays, *o.record, s->meshData[a], error))
                return false;
            node->mesh = &s->meshStore[a];
            break;
        case Kind::Light:
            FillLight(s->lightStore[a], props);
            s->lightStore[a].name = name;
            node->light = &s->lightStore[a];
            break;
        case Kind::Camera:
            s->cameraStore[a].name = name;
            node->camera = &s->cameraStore[a];
            break;
        case Kind::Bone:
            FillBone(s->boneStore[a], props);
            s->boneStore[a].name = name;
            node->bone = &s->boneStore[a];
            break;
        default: break;
        }
        return true;
    }

    // Gets a NodeAttribute's properties in 7.x and the Model's own in 6.x, so older spellings of
    // the angle names are tried as well.
    void FillLight(ufbx_light& light, const Properties& props)
    {
        Vec3d color = props.Vector("Color", Vec3d{1, 1, 1});
        light.color.x = color.x;
        light.color.y = color.y;
        light.color.z = color.z;
        // Stored as a percentage: 50 becomes 0.5, and a missing value becomes 1.0.
        light.intensity = props.Real("Intensity", 100.0) / 100.0;
        int64_t type = props.Int("LightType", 0);
        // The range is checked before the cast, so a number outside 0 to 4 becomes a point light
        // instead of an invalid enum value. Decay below is treated the same way.
        light.type = type >= 0 && type <= 4 ? (ufbx_light_type)type : UFBX_LIGHT_POINT;
        int64_t decay = props.Int("DecayType", 0);
        light.decay = decay >= 0 && decay <= 3 ? (ufbx_light_decay)decay : UFBX_LIGHT_DECAY_NONE;
        // Has also looks in the template, so an "OuterAngle" given there is used before the
        // object's "ConeAngle" is considered.
        if (props.Has("OuterAngle"))
            light.outer_angle = props.Real("OuterAngle", 0.0);
        else if (props.Has("ConeAngle"))
            light.outer_angle = props.Real("ConeAngle", 0.0);
        else
            light.outer_angle = props.Real("Cone angle", 0.0);
        if (props.Has("InnerAngle"))
            light.inner_angle = props.Real("InnerAngle", 0.0);
        else
            light.inner_angle = props.Real("HotSpot", 0.0);
    }

    void FillBone(ufbx_bone& bone, const Properties& props)
    {
        // With the Blender binary unit of 33, a "Size" of 66 gives radius 2. Without the property
        // the radius is 1 whatever the unit.
        bone.radius = props.Has("Size") ? props.Real("Size", boneUnit) / boneUnit : 1.0;
        // The stored limb length is ignored for ASCII Blender files, whose bones all get 1.
        bone.relative_length = blenderAscii ? 1.0 : props.Real("LimbLength", 1.0);
    }

    // Handles objects that are elements in their own right. In 6.x files only materials match
    // here, because FillNodes has already done the attributes.
    bool FillAttributes()
    {
        for (size_t i = 0; i < graph.objects.size(); i++)
        {
            const Object& o = graph.objects[i];
            int32_t slot = slots[i];
            switch (kinds[i])
            {
            case Kind::Mesh:
                s->meshStore[slot].name = Name(o.name);
                if (!ReadMesh(doc, arrays, *o.record, s->meshData[slot], error))
                    return false;
                break;
            case Kind::Light:
                s->lightStore[slot].name = Name(o.name);
                FillLight(s->lightStore[slot], Properties(doc, o.record, TemplateFor(o)));
                break;
            case Kind::Camera:
                s->cameraStore[slot].name = Name(o.name);
                break;
            case Kind::Bone:
                s->boneStore[slot].name = Name(o.name);
                FillBone(s->boneStore[slot], Properties(doc, o.record, TemplateFor(o)));
                break;
            case Kind::Material:
                s->materialStore[slot].name = Name(o.name);
                break;
            default: break;
            }
        }
        return true;
    }

    // Parents, attributes and materials from the connections.
    bool Connect(std::vector<int32_t>& parentOf, std::vector<std::pair<uint32_t, uint32_t>>& materialLinks)
    {
        // Bad or irrelevant connections are skipped rather than failing the load, so a dangling id
        // costs only its own link.
        for (const Connection& c : graph.connections)
        {
            if (c.toProperty)
                continue;
            auto childIt = graph.byId.find(c.child);
            if (childIt == graph.byId.end())
                continue;
            uint32_t child = childIt->second;
            int32_t parentNode = -1;  // index in nodeStore
            if (c.parent == kRootId)
                parentNode = 0;
            else
            {
                auto parentIt = graph.byId.find(c.parent);
                // Only nodes can be parents here; a link whose parent is a geometry or a material,
                // for example, is dropped.
                if (parentIt == graph.byId.end() || kinds[parentIt->second] != Kind::Node)
                    continue;
                parentNode = slots[parentIt->second] + 1;
            }
            ufbx_node* parent = &s->nodeStore[parentNode];
            int32_t slot = slots[child];
            switch (kinds[child])
            {
            case Kind::Node:
                // The first parent wins; a later connection cannot move the node.
                if (parentOf[slot + 1] < 0)
                    parentOf[slot + 1] = parentNode;
                break;
            case Kind::Mesh:
                // The root, index 0, takes no attributes. A node keeps the first mesh connected to
                // it, while one mesh may be shared by several nodes; lights, cameras and bones
                // work alike.
                if (parentNode > 0 && !parent->mesh)
                    parent->mesh = &s->meshStore[slot];
                break;
            case Kind::Light:
                if (parentNode > 0 && !parent->light)
                    parent->light = &s->lightStore[slot];
                break;
            case Kind::Camera:
                if (parentNode > 0 && !parent->camera)
                    parent->camera = &s->cameraStore[slot];
                break;
            case Kind::Bone:
                if (parentNode > 0 && !parent->bone)
                    parent->bone = &s->boneStore[slot];
                break;
            case Kind::Material:
                // Unlike attributes, materials add up: each connection appends one, repeats
                // included.
                if (parentNode > 0)
                    materialLinks.emplace_back((uint32_t)parentNode, (uint32_t)slot);
                break;
            default: break;
            }
        }
        return true;
    }

    // Walks up from every node; meeting a node still on the current path
    // means the parents form a loop.
    bool CheckCycles(std::vector<int32_t>& parentOf)
    {
        size_t n = parentOf.size();
        std::vector<uint8_t> state(n, 0);  // 0 unseen, 1 on the path, 2 reaches the root
        // The root ends every walk, so its own parent entry of -1 is never used as an index.
        state[0] = 2;
        for (size_t i = 1; i < n; i++)
        {
            if (parentOf[i] < 0)
                parentOf[i] = 0;  // unparented nodes hang from the root
        }
        for (size_t i = 1; i < n; i++)
        {
            size_t j = i;
            // Follows the parents until it meets a node seen before. Each node is marked once, so
            // the total work stays linear even for deep chains.
            while (state[j] == 0)
            {
                state[j] = 1;
                j = (size_t)parentOf[j];
            }
            // With parentOf[1] = 2 and parentOf[2] = 1, the walk from 1 marks both and arrives
            // back at 1 still in state 1. A node that is its own parent is caught the same way.
            if (state[j] == 1)
                return error.Fail("Cyclic node hierarchy");
            // The walk ended at a node known to reach the root, so everything on the path does
            // too; marking it 2 lets later walks stop there.
            for (j = i; state[j] == 1; j = (size_t)parentOf[j])
                state[j] = 2;
        }
        return true;
    }

    // Packs the child pointers of all nodes into one array, each node owning a consecutive run.
    // With parents 0, 0, 1 for nodes 1, 2, 3, the counts are 2, 1, 0, 0, the offsets 0, 2, 3, 3,
    // and the array holds 1, 2, 3. Needs CheckCycles first, which replaces the -1 entries that
    // would otherwise be used as indices.
    void LinkChildren(const std::vector<int32_t>& parentOf)
    {
        size_t n = parentOf.size();
        std::vector<size_t> count(n, 0);
        for (size_t i = 1; i < n; i++)
            count[parentOf[i]]++;
        std::vector<size_t> offset(n, 0);
        size_t total = 0;
        for (size_t i = 0; i < n; i++)
        {
            offset[i] = total;
            total += count[i];
        }
        // Sized in full before any pointer into it is stored, as growing it would leave those
        // pointers dangling.
        s->childLists.assign(total, nullptr);
        // A moving copy, so that offset still marks the start of each run when the lists are set
        // below.
        std::vector<size_t> fill = offset;
        // Definition order gives the children's order.
        for (size_t i = 1; i < n; i++)
        {
            size_t p = (size_t)parentOf[i];
            s->childLists[fill[p]++] = &s->nodeStore[i];
            s->nodeStore[i].parent = &s->nodeStore[p];
        }
        for (size_t i = 0; i < n; i++)
        {
            // Childless nodes get null; for the last of them offset may equal total, which is past
            // the end.
            s->nodeStore[i].children.data = count[i] ? &s->childLists[offset[i]] : nullptr;
            s->nodeStore[i].children.count = count[i];
        }
    }

    // Uses the same packing as LinkChildren, with the links as input. Each node's materials keep
    // the order of their connections, because the links are placed in sequence.
    void LinkMaterials(const std::vector<std::pair<uint32_t, uint32_t>>& links)
    {
        size_t n = s->nodeStore.size();
        std::vector<size_t> count(n, 0), offset(n, 0);
        for (auto& l : links)
            count[l.first]++;
        size_t total = 0;
        for (size_t i = 0; i < n; i++)
        {
            offset[i] = total;
            total += count[i];
        }
        s->nodeMaterialLists.assign(total, nullptr);
        std::vector<size_t> fill = offset;
        for (auto& l : links)
            s->nodeMaterialLists[fill[l.first]++] = &s->materialStore[l.second];
        for (size_t i = 0; i < n; i++)
        {
            s->nodeStore[i].materials.data = count[i] ? &s->nodeMaterialLists[offset[i]] : nullptr;
            s->nodeStore[i].materials.count = count[i];
        }
    }

    // Exposes the arrays without copying them, so it must run after every ReadMesh, and meshData
    // must stay unchanged for as long as the scene is used.
    void PublishMeshes()
    {
        for (size_t i = 0; i < s->meshStore.size(); i++)
        {
            ufbx_mesh& m = s->meshStore[i];
            MeshData& d = s->meshData[i];
            m.num_vertices = d.numVertices;
            m.num_indices = d.numIndices;
            m.num_faces = d.faces.size();
            m.num_triangles = d.numTriangles;
            m.faces = ufbx_face_list{d.faces.data(), d.faces.size()};
            m.vertex_position.exists = d.hasPositions;
            m.vertex_position.values = ufbx_vec3_list{d.positions.data(), d.positions.size()};
            m.vertex_position.indices = ufbx_uint32_list{d.positionIndices.data(), d.positionIndices.size()};
            m.vertex_normal.exists = d.hasNormals;
            m.vertex_normal.values = ufbx_vec3_list{d.normals.data(), d.normals.size()};
            m.vertex_normal.indices = ufbx_uint32_list{d.normalIndices.data(), d.normalIndices.size()};
            m.vertex_uv.exists = d.hasUVs;
            m.vertex_uv.values = ufbx_vec2_list{d.uvs.data(), d.uvs.size()};
            m.vertex_uv.indices = ufbx_uint32_list{d.uvIndices.data(), d.uvIndices.size()};
        }
    }

    // Builds the public pointer list for one store and numbers its elements from 0 within their
    // type, unlike element_id, which counts across types. The root, first in nodeStore, thus has
    // typed_id 0.
    template <typename T> void List(std::vector<T>& store, std::vector<T*>& list, T**& data, size_t& count)
    {
        list.resize(store.size());
        for (size_t i = 0; i < store.size(); i++)
        {
            list[i] = &store[i];
            store[i].typed_id = (uint32_t)i;
        }
        data = list.empty() ? nullptr : list.data();
        count = list.size();
    }

    void PublishLists()
    {
        List(s->nodeStore, s->nodeList, s->nodes.data, s->nodes.count);
        List(s->meshStore, s->meshList, s->meshes.data, s->meshes.count);
        List(s->materialStore, s->materialList, s->materials.data, s->materials.count);
        List(s->lightStore, s->lightList, s->lights.data, s->lights.count);
        List(s->cameraStore, s->cameraList, s->cameras.data, s->cameras.count);
        List(s->boneStore, s->boneList, s->bones.data, s->bones.count);
    }

    SceneStorage* Build()
    {
        // Held by s until the end, so every early return of null also frees the half-built scene.
        s.reset(new SceneStorage());
        legacy = doc.version < 7000;
        if (!graph.Build(doc, error))
            return nullptr;
        templates.Build(doc);
        // Must follow templates.Build, since the cached pointers go into its entries and would be
        // invalid if more were added.
        FindTemplates();
        // Has to come before the fill steps, because FillBone depends on boneUnit and
        // blenderAscii.
        ReadMetadata();
        ReadGlobalSettings();
        Classify();
        AssignIds();
        if (!FillNodes() || !FillAttributes())
            return nullptr;
        // Indexed like nodeStore, root included, with -1 for a node that has no parent yet.
        std::vector<int32_t> parentOf(s->nodeStore.size(), -1);
        std::vector<std::pair<uint32_t, uint32_t>> materialLinks;
        if (!Connect(parentOf, materialLinks) || !CheckCycles(parentOf))
            return nullptr;
        LinkChildren(parentOf);
        LinkMaterials(materialLinks);
        PublishMeshes();
        PublishLists();

        ufbx_node& root = s->nodeStore[0];
        root.name = ufbx_string{kEmpty, 0};
        root.is_root = true;
        // The root's transform carries the conversion from the file's settings to the requested
        // options, so ReadGlobalSettings must have run.
        root.local_transform = ConversionTransform(s->settings, opts);
        s->root_node = &root;
        // Ownership passes to the caller here.
        return s.release();
    }
};

} // namespace

// Returns a scene the caller must free, or null on failure. The builder's graph and templates are
// dropped on return.
SceneStorage* BuildScene(const Document& doc, const ufbx_load_opts& opts, LoadError& error)
{
    Builder builder(doc, opts, error);
    return builder.Build();
}

} // namespace fbx
} // namespace zarn
