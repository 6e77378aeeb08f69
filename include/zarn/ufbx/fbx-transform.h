// Node transforms: Euler angles in FBX rotation orders to quaternions, and
// the local transform with rotation/scaling pivots and offsets and pre/post
// rotation folded into one translation, rotation and scale.
// Depends on ufbx.h (vector types) and fbx-properties.h.
#pragma once

#include "fbx-properties.h"
#include "ufbx.h"

namespace zarn
{
namespace fbx
{

ufbx_quat QuatFromEuler(Vec3d degrees, ufbx_rotation_order order);
ufbx_quat QuatMultiply(ufbx_quat a, ufbx_quat b);
ufbx_vec3 QuatRotate(ufbx_quat q, ufbx_vec3 v);

struct NodeTransform
{
    ufbx_transform local;
    ufbx_vec3 eulerRotation;
    ufbx_rotation_order rotationOrder;
    bool hasGeometryTransform;
};

// Reads the node's transform properties and composes its local transform.
NodeTransform ComputeNodeTransform(const Properties& props);

} // namespace fbx
} // namespace zarn
