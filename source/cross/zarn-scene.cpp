// Scene: growing the node tree, finding things in it, working out node
// matrices with GLM, drawing it through glPushMatrix/glPopMatrix, printing
// it as a tree, and deleting everything it owns.
#include "zarn-scene.h"

#include <GL/gl.h>

#include <cstdio>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn-font.h"

namespace zarn
{

namespace
{
// pi / 180 as a float.
const float kDegreesToRadians = 0.0174532924f;

// T * Rx * Ry * Rz of one node, appended to the matrix of its parent.
glm::mat4 ComposeLocal(const glm::mat4& parentMatrix, const Transform& t)
{
    // Each GLM call multiplies on the right, so a point is turned about z, then y, then x, and
    // moved last. With position (1, 0, 0) and 90 degrees about z, the point (1, 0, 0) turns to (0,
    // 1, 0) and lands on (1, 1, 0).
    glm::mat4 m = glm::translate(parentMatrix, glm::vec3(t.position.x, t.position.y, t.position.z));
    m = glm::rotate(m, t.rotationDegrees.x * kDegreesToRadians, glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::rotate(m, t.rotationDegrees.y * kDegreesToRadians, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, t.rotationDegrees.z * kDegreesToRadians, glm::vec3(0.0f, 0.0f, 1.0f));
    return m;
}
} // namespace

Scene::Scene() : rootNode(nullptr), parent(nullptr)
{
}

// Walks the tree with an explicit stack, so a deep tree cannot exhaust the
// call stack, and frees every shared object once however often it is
// referenced.
Scene::~Scene()
{
    std::unordered_set<Node*> nodes;
    // A light may be registered, hang on a node, or both; the set joins the two sources so that it
    // is deleted once.
    std::unordered_set<Light*> ownedLights(lights.begin(), lights.end());
    std::vector<Node*> pending;
    if (rootNode != nullptr)
        pending.push_back(rootNode);
    while (!pending.empty())
    {
        Node* node = pending.back();
        pending.pop_back();
        // The insert fails for a node already seen, which also ends the walk if the links form a
        // loop.
        if (node == nullptr || !nodes.insert(node).second)
            continue;
        if (node->light != nullptr)
            ownedLights.insert(node->light);
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    // Deleting waits until the walk is over, since the walk reads children and light from the
    // nodes.
    for (Node* node : nodes)
        delete node;
    for (Light* light : ownedLights)
        delete light;
    // Meshes and materials are freed from the scene's lists, so one that is set on a node but
    // never added is not deleted here.
    for (Mesh* mesh : std::unordered_set<Mesh*>(meshes.begin(), meshes.end()))
        delete mesh;
    for (Material* material : std::unordered_set<Material*>(materials.begin(), materials.end()))
        delete material;
}

// Stays in force until the next call; pushing a node does not make it the parent. Null makes the
// next pushed node the root.
void Scene::SetActiveParentNode(Node* node)
{
    parent = node;
}

void Scene::PushChildNode(Node* node)
{
    if (node == nullptr)
        return;
    if (parent == nullptr)
    {
        // The root loses the name it came with, so GetNode finds it only as "ROOT".
        node->name = "ROOT";
        rootNode = node;
        return;
    }
    parent->children.push_back(node);
}

void Scene::AddMaterial(Material* material)
{
    materials.push_back(material);
}

// The scene's destructor deletes what is added, so the caller must not.
void Scene::AddMesh(Mesh* mesh)
{
    meshes.push_back(mesh);
}

void Scene::AddLight(Light* light)
{
    lights.push_back(light);
}

void Scene::SetMaterialTexture(const std::string& name, Image* image)
{
    Material* material = GetMaterial(name);
    if (material == nullptr)
    {
        printf("No material found with name %s\n", name.c_str());
        return;
    }
    // Only the pointer changes; the image it replaces is not deleted.
    material->texture = image;
}

Node* Scene::GetRootNode()
{
    return rootNode;
}

// Searches depth first, a node before its children, so with duplicate names the first in that
// order wins.
Node* Scene::GetNode(const std::string& name)
{
    return FindNode(rootNode, name);
}

// Numbers nodes as DebugDraw prints them: the root is 0, its first child 1, that child's own
// children follow, and then the next sibling.
Node* Scene::GetNodeByIndex(short index)
{
    short counter = 0;
    return FindNodeByIndex(rootNode, index, counter);
}

Mesh* Scene::GetMesh(const std::string& name)
{
    for (Mesh* mesh : meshes)
    {
        if (mesh != nullptr && mesh->name == name)
            return mesh;
    }
    return nullptr;
}

// A new mesh has id 0, so asking for 0 finds the first one whose id was never set.
Mesh* Scene::GetMeshByUniqueId(uint32_t id)
{
    for (Mesh* mesh : meshes)
    {
        if (mesh != nullptr && mesh->uniqueId == id)
            return mesh;
    }
    return nullptr;
}

Material* Scene::GetMaterial(const std::string& name)
{
    for (Material* material : materials)
    {
        if (material != nullptr && material->name == name)
            return material;
    }
    return nullptr;
}

Light* Scene::GetLight(const std::string& name)
{
    for (Light* light : lights)
    {
        if (light != nullptr && light->name == name)
            return light;
    }
    return nullptr;
}

Node* Scene::FindNode(Node* from, const std::string& name)
{
    if (from == nullptr)
        return nullptr;
    if (from->name == name)
        return from;
    for (Node* child : from->children)
    {
        Node* found = FindNode(child, name);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

Node* Scene::FindNodeByIndex(Node* from, short index, short& counter)
{
    if (from == nullptr)
        return nullptr;
    if (index == counter)
        return from;
    // The counter is shared by the whole search through the reference, so a finished branch has
    // moved it past all its nodes.
    counter++;
    for (Node* child : from->children)
    {
        Node* found = FindNodeByIndex(child, index, counter);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Without a root the result is the identity. For a node that is not in the tree it is the root's
// own matrix, which the walk writes before it searches.
glm::mat4 Scene::GetModelMatrix(Node* node)
{
    glm::mat4 matrix(1.0f);
    if (rootNode != nullptr)
        CalculateModelMatrix(rootNode, node, matrix);
    return matrix;
}

vec3 Scene::GetWorldPosition(Node* node)
{
    glm::mat4 matrix(1.0f);
    vec3 out(0.0f, 0.0f, 0.0f);
    if (rootNode != nullptr)
        CalculateWorldPosition(rootNode, node, matrix, out);
    return out;
}

// Every child starts from a fresh copy of this node's matrix, so a child off
// the path to the target leaves nothing behind for the next one.
bool Scene::CalculateModelMatrix(Node* node, Node* target, glm::mat4& matrix)
{
    matrix = ComposeLocal(matrix, node->transform);
    if (node == target)
        return true;
    for (Node* child : node->children)
    {
        if (child == nullptr)
            continue;
        glm::mat4 childMatrix = matrix;
        if (CalculateModelMatrix(child, target, childMatrix))
        {
            // Passes the finished matrix up one level at a time until it reaches the caller's
            // variable.
            matrix = childMatrix;
            return true;
        }
    }
    return false;
}

bool Scene::CalculateWorldPosition(Node* node, Node* target, glm::mat4& matrix, vec3& out)
{
    matrix = ComposeLocal(matrix, node->transform);
    if (node == target)
    {
        // The node's own origin carried into world space. With the root at (1, 0, 0) turned 90
        // degrees about z, a child at (2, 0, 0) comes out at (1, 2, 0).
        glm::vec4 origin = matrix * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        out = vec3(origin.x, origin.y, origin.z);
        return true;
    }
    for (Node* child : node->children)
    {
        if (child == nullptr)
            continue;
        glm::mat4 childMatrix = matrix;
        if (CalculateWorldPosition(child, target, childMatrix, out))
            return true;
    }
    return false;
}

// Builds on the current modelview matrix, so the camera must be set and GL_MODELVIEW selected
// beforehand. Texturing is switched off at the end because Material::Apply leaves it on.
void Scene::Draw()
{
    if (rootNode != nullptr)
        DrawNode(rootNode);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void Scene::DrawNode(Node* node)
{
#ifdef __EMSCRIPTEN__
    // The browser's emulated matrix stack has no depth query and no limit
    // short of memory, so every node can push.
    DrawSubtree(node, 1 << 20);
#else
    GLint depth = 0;
    GLint maxDepth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth);
    // The depth counts the matrix in use. A limit of 32 at depth 1 leaves 31 slots, enough for 31
    // nested nodes to push.
    DrawSubtree(node, maxDepth - depth);
#endif
}

// The modelview stack may hold as few as 32 matrices; below that depth a
// node keeps its parent's matrix in memory instead, so deep trees still
// draw every node in place.
void Scene::DrawSubtree(Node* node, int freeStackSlots)
{
    if (node == nullptr)
        return;
    const Transform& t = node->transform;
    // Decided once, so that the restore at the end matches the way the matrix was kept.
    bool onStack = freeStackSlots > 0;
    GLfloat saved[16];
    if (onStack)
        glPushMatrix();
    else
        glGetFloatv(GL_MODELVIEW_MATRIX, saved);
    // The same order as ComposeLocal, with scale added last; children are drawn under this node's
    // scale too.
    glTranslatef(t.position.x, t.position.y, t.position.z);
    glRotatef(t.rotationDegrees.x, 1.0f, 0.0f, 0.0f);
    glRotatef(t.rotationDegrees.y, 0.0f, 1.0f, 0.0f);
    glRotatef(t.rotationDegrees.z, 0.0f, 0.0f, 1.0f);
    glScalef(t.scale.x, t.scale.y, t.scale.z);
    if (node->mesh != nullptr)
    {
        // A mesh without a material is drawn with whatever texture state the last Apply left.
        if (node->material != nullptr)
            node->material->Apply();
        node->mesh->DrawElements();
    }
    // Siblings all get the same count, as each gives its slot back. Below zero it still just means
    // no room.
    for (Node* child : node->children)
        DrawSubtree(child, freeStackSlots - 1);
    if (onStack)
        glPopMatrix();
    else
        glLoadMatrixf(saved);
}

void Scene::DebugDraw(Font* font, short x, short y, u32 flags)
{
    if (rootNode == nullptr || font == nullptr)
        return;
    // A copy for the recursion to move down through its reference, so that each line starts below
    // the one before.
    short lineY = y;
    short index = 0;
    DebugDrawNode(rootNode, font, x, lineY, 0, index, flags);
}

void Scene::DebugDrawNode(Node* node, Font* font, short x, short& y, short depth, short& index, u32 flags)
{
    if (node == nullptr)
        return;
    // Each level is indented by 16: x = 10 at depth 2 gives 42.
    float lineX = (float)(short)(x + 16 * depth);
    font->Printf(White, lineX, (float)y, 16.0f, LJustify, LJustify, "%d: %s", (int)index, node->name.c_str());
    index++;
    // Subtracting moves down the screen, since InitOrthoProjection puts y = 0 at the bottom.
    y -= 18;
    // The bit with value 4 adds a second line with the node's position, relative to its parent.
    if (flags & 4u)
    {
        const vec3& p = node->transform.position;
        font->Printf(White, lineX, (float)y, 16.0f, LJustify, LJustify, "P(%.1f,%.1f,%.1f)", p.x, p.y, p.z);
        y -= 18;
    }
    for (Node* child : node->children)
        DebugDrawNode(child, font, x, y, depth + 1, index, flags);
}

} // namespace zarn
