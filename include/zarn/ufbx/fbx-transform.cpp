// Node transform composition. The FBX node matrix is
//   T * Roff * Rp * Rpre * R * Rpost^-1 * Rp^-1 * Soff * Sp * S * Sp^-1
// which we keep as a rotation, a scale and the one translation that moves
// the origin where the pivots and offsets put it.
// Depends on fbx-transform.h.
#include "fbx-transform.h"

#include <cmath>

namespace zarn
{
namespace fbx
{
namespace
{

const double kDegToRad = 3.14159265358979323846 / 180.0;

ufbx_quat AxisQuat(int axis, double degrees)
{
    double half = degrees * kDegToRad * 0.5;
    ufbx_quat q{};
    q.v[axis] = std::sin(half);
    q.w = std::cos(half);
    return q;
}

ufbx_vec3 V(Vec3d v)
{
    ufbx_vec3 r;
    r.x = v.x;
    r.y = v.y;
    r.z = v.z;
    return r;
}

ufbx_vec3 Add(ufbx_vec3 a, ufbx_vec3 b)
{
    ufbx_vec3 r;
    r.x = a.x + b.x;
    r.y = a.y + b.y;
    r.z = a.z + b.z;
    return r;
}

ufbx_vec3 Sub(ufbx_vec3 a, ufbx_vec3 b)
{
    ufbx_vec3 r;
    r.x = a.x - b.x;
    r.y = a.y - b.y;
    r.z = a.z - b.z;
    return r;
}

ufbx_vec3 Mul(ufbx_vec3 a, ufbx_vec3 b)
{
    ufbx_vec3 r;
    r.x = a.x * b.x;
    r.y = a.y * b.y;
    r.z = a.z * b.z;
    return r;
}

bool IsZero(Vec3d v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
bool IsOne(Vec3d v) { return v.x == 1.0 && v.y == 1.0 && v.z == 1.0; }

} // namespace

ufbx_quat QuatMultiply(ufbx_quat a, ufbx_quat b)
{
    ufbx_quat r;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    return r;
}

ufbx_vec3 QuatRotate(ufbx_quat q, ufbx_vec3 v)
{
    // v + 2w(q x v) + 2 q x (q x v)
    double tx = 2.0 * (q.y * v.z - q.z * v.y);
    double ty = 2.0 * (q.z * v.x - q.x * v.z);
    double tz = 2.0 * (q.x * v.y - q.y * v.x);
    ufbx_vec3 r;
    r.x = v.x + q.w * tx + (q.y * tz - q.z * ty);
    r.y = v.y + q.w * ty + (q.z * tx - q.x * tz);
    r.z = v.z + q.w * tz + (q.x * ty - q.y * tx);
    return r;
}

ufbx_quat QuatFromEuler(Vec3d degrees, ufbx_rotation_order order)
{
    ufbx_quat x = AxisQuat(0, degrees.x);
    ufbx_quat y = AxisQuat(1, degrees.y);
    ufbx_quat z = AxisQuat(2, degrees.z);
    // The first axis of the order applies first, so it sits rightmost.
    switch (order)
    {
    case UFBX_ROTATION_ORDER_XZY: return QuatMultiply(QuatMultiply(y, z), x);
    case UFBX_ROTATION_ORDER_YZX: return QuatMultiply(QuatMultiply(x, z), y);
    case UFBX_ROTATION_ORDER_YXZ: return QuatMultiply(QuatMultiply(z, x), y);
    case UFBX_ROTATION_ORDER_ZXY: return QuatMultiply(QuatMultiply(y, x), z);
    case UFBX_ROTATION_ORDER_ZYX: return QuatMultiply(QuatMultiply(x, y), z);
    case UFBX_ROTATION_ORDER_XYZ:
    default: return QuatMultiply(QuatMultiply(z, y), x);
    }
}

NodeTransform ComputeNodeTransform(const Properties& props)
{
    const Vec3d zero{0, 0, 0};
    const Vec3d one{1, 1, 1};
    NodeTransform t{};
    Vec3d translation = props.Vector("Lcl Translation", zero);
    Vec3d rotation = props.Vector("Lcl Rotation", zero);
    Vec3d scaling = props.Vector("Lcl Scaling", one);
    Vec3d rotationOffset = props.Vector("RotationOffset", zero);
    Vec3d rotationPivot = props.Vector("RotationPivot", zero);
    Vec3d scalingOffset = props.Vector("ScalingOffset", zero);
    Vec3d scalingPivot = props.Vector("ScalingPivot", zero);
    int64_t order = props.Int("RotationOrder", 0);
    if (order < 0 || order > 6)
        order = 0;
    t.rotationOrder = (ufbx_rotation_order)order;
    // Spheric order has no Euler meaning; it reads as XYZ.
    ufbx_rotation_order eulerOrder = order == 6 ? UFBX_ROTATION_ORDER_XYZ : t.rotationOrder;

    ufbx_quat r = QuatFromEuler(rotation, eulerOrder);
    if (props.Int("RotationActive", 0) != 0)
    {
        Vec3d pre = props.Vector("PreRotation", zero);
        Vec3d post = props.Vector("PostRotation", zero);
        if (!IsZero(pre))
            r = QuatMultiply(QuatFromEuler(pre, UFBX_ROTATION_ORDER_XYZ), r);
        if (!IsZero(post))
        {
            ufbx_quat p = QuatFromEuler(post, UFBX_ROTATION_ORDER_XYZ);
            p.x = -p.x;
            p.y = -p.y;
            p.z = -p.z;
            r = QuatMultiply(r, p);
        }
    }

    ufbx_vec3 s = V(scaling);
    ufbx_vec3 rp = V(rotationPivot);
    ufbx_vec3 sp = V(scalingPivot);
    // T + Roff + Rp - R*Rp + R*(Soff + Sp - S*Sp)
    ufbx_vec3 scaled = Add(V(scalingOffset), Sub(sp, Mul(s, sp)));
    ufbx_vec3 pos = Add(V(translation), V(rotationOffset));
    pos = Add(pos, Sub(rp, QuatRotate(r, rp)));
    pos = Add(pos, QuatRotate(r, scaled));

    t.local.translation = pos;
    t.local.rotation = r;
    t.local.scale = s;
    t.eulerRotation = V(rotation);
    t.hasGeometryTransform = !IsZero(props.Vector("GeometricTranslation", zero))
        || !IsZero(props.Vector("GeometricRotation", zero)) || !IsOne(props.Vector("GeometricScaling", one));
    return t;
}

} // namespace fbx
} // namespace zarn
