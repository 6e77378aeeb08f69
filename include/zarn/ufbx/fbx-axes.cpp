// Axis and unit conversion, applied to the root node only so that every
// other node and all mesh data stay in the file's own space.
// Depends on fbx-axes.h.
#include "fbx-axes.h"

#include <cmath>

// Turns the axes and unit stored in a file into one transform that the caller can put on the root.
// ReadSettings replaces unusable axes or units with defaults, so its result can go straight to
// ConversionTransform, which builds a rotation matrix from the two sets of axes and hands it to
// QuatFromMatrix. The helpers share one coding of axes: index / 2 selects X, Y or Z, and an odd
// index means the negative direction. This constant is the fallback for unusable file axes.
extern "C" const ufbx_coordinate_axes ufbx_axes_right_handed_y_up = {
    UFBX_COORDINATE_AXIS_POSITIVE_X, UFBX_COORDINATE_AXIS_POSITIVE_Y, UFBX_COORDINATE_AXIS_POSITIVE_Z};

namespace zarn
{
namespace fbx
{
namespace
{

ufbx_coordinate_axis AxisFrom(int64_t axis, int64_t sign)
{
    if (axis < 0 || axis > 2)
        return UFBX_COORDINATE_AXIS_UNKNOWN;
    // Axis 1 with sign -1 gives 1 * 2 + 1 = 3, negative Y. A sign of 0 counts as positive.
    return (ufbx_coordinate_axis)(axis * 2 + (sign < 0 ? 1 : 0));
}

void AxisVector(ufbx_coordinate_axis axis, double v[3])
{
    v[0] = v[1] = v[2] = 0.0;
    // Needs an axis in 0..5, because axis / 2 is the array index: 3 sets v[1] to -1.
    v[(int)axis / 2] = ((int)axis & 1) ? -1.0 : 1.0;
}

ufbx_quat QuatFromMatrix(const double m[3][3])
{
    ufbx_quat q{};
    double trace = m[0][0] + m[1][1] + m[2][2];
    // Each branch divides by a term built from the trace or the largest diagonal entry, so s stays
    // well above zero. A half turn about X, diagonal (1, -1, -1), has trace -1 and takes the next
    // branch, where s = 4 and x = 1.
    if (trace > 0)
    {
        double s = std::sqrt(trace + 1.0) * 2;
        q.w = 0.25 * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25 * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    }
    else if (m[1][1] > m[2][2])
    {
        double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25 * s;
        q.z = (m[1][2] + m[2][1]) / s;
    }
    else
    {
        double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25 * s;
    }
    return q;
}

} // namespace

bool AxesValid(const ufbx_coordinate_axes& axes)
{
    int r = (int)axes.right, u = (int)axes.up, f = (int)axes.front;
    if (r < 0 || r > 5 || u < 0 || u > 5 || f < 0 || f > 5)
        return false;
    // Opposite directions share a line: 0 and 1 both halve to 0, so +X with -X is refused.
    return r / 2 != u / 2 && r / 2 != f / 2 && u / 2 != f / 2;
}

ufbx_scene_settings ReadSettings(const Properties& global)
{
    ufbx_scene_settings s{};
    s.axes.right = AxisFrom(global.Int("CoordAxis", 0), global.Int("CoordAxisSign", 1));
    s.axes.up = AxisFrom(global.Int("UpAxis", 1), global.Int("UpAxisSign", 1));
    s.axes.front = AxisFrom(global.Int("FrontAxis", 2), global.Int("FrontAxisSign", 1));
    if (!AxesValid(s.axes))
        s.axes = ufbx_axes_right_handed_y_up;
    double unit = global.Real("UnitScaleFactor", 1.0);
    // The negated comparison also catches NaN.
    if (!(unit > 0.0) || !std::isfinite(unit))
        unit = 1.0;
    double original = global.Real("OriginalUnitScaleFactor", unit);
    if (!(original > 0.0) || !std::isfinite(original))
        original = unit;
    // The factor counts centimetres: 2.54 becomes 0.0254 metres.
    s.unit_meters = unit * 0.01;
    s.original_unit_meters = original * 0.01;
    s.original_axis_up = AxisFrom(global.Int("OriginalUpAxis", -1), global.Int("OriginalUpAxisSign", 1));
    return s;
}

ufbx_transform ConversionTransform(const ufbx_scene_settings& settings, const ufbx_load_opts& opts)
{
    ufbx_transform t{};
    t.rotation.w = 1.0;
    double scale = 1.0;
    if (opts.target_unit_meters > 0.0 && std::isfinite(opts.target_unit_meters))
        scale = settings.unit_meters / opts.target_unit_meters;
    t.scale.x = t.scale.y = t.scale.z = scale;
    // All-zero target axes name one axis three times and fail here, so only the scale applies.
    if (!AxesValid(opts.target_axes))
        return t;
    // M maps each file axis onto the matching target axis: M = T * F^T.
    double f[3][3], g[3][3];
    AxisVector(settings.axes.right, f[0]);
    AxisVector(settings.axes.up, f[1]);
    AxisVector(settings.axes.front, f[2]);
    AxisVector(opts.target_axes.right, g[0]);
    AxisVector(opts.target_axes.up, g[1]);
    AxisVector(opts.target_axes.front, g[2]);
    double m[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = g[0][i] * f[0][j] + g[1][i] * f[1][j] + g[2][i] * f[2][j];
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Negating column 2 here and scale.z below cancel out, because scale is applied before
    // rotation. A quaternion cannot hold the mirror itself.
    if (det < 0)
    {
        // A change of handedness: mirror along the front axis, rotate the rest.
        for (int i = 0; i < 3; i++)
            m[i][2] = -m[i][2];
        t.scale.z = -scale;
    }
    t.rotation = QuatFromMatrix(m);
    return t;
}

} // namespace fbx
} // namespace zarn
