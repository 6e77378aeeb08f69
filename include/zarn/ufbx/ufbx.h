/*
 * ufbx.h - the FBX loading layer's public interface.
 *
 * Loads binary (6.1, 7.1 - 7.7) and ASCII (6.1, 7.x) FBX files and hands
 * back one plain record of the scene: the node hierarchy and each node's
 * local transform, meshes whose attributes are read per face corner, and
 * the materials, lights, cameras and bones the nodes refer to. One call
 * loads, one call frees. Depends on the C runtime only (the implementation uses libdeflate);
 * nothing here knows of the rest of zarn.
 *
 * All strings are NUL-terminated UTF-8 (`length` excludes the NUL). Lists are
 * `data` + `count`; element lists hold pointers. Every pointer in a loaded
 * scene stays valid until ufbx_free_scene().
 */
#ifndef ZARN_UFBX_H
#define ZARN_UFBX_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double ufbx_real;

typedef struct ufbx_string {
	const char *data;
	size_t length;
} ufbx_string;

typedef struct ufbx_vec2 {
	union {
		struct { ufbx_real x, y; };
		ufbx_real v[2];
	};
} ufbx_vec2;

typedef struct ufbx_vec3 {
	union {
		struct { ufbx_real x, y, z; };
		ufbx_real v[3];
	};
} ufbx_vec3;

typedef struct ufbx_quat {
	union {
		struct { ufbx_real x, y, z, w; };
		ufbx_real v[4];
	};
} ufbx_quat;

typedef struct ufbx_transform {
	ufbx_vec3 translation;
	ufbx_quat rotation;
	ufbx_vec3 scale;
} ufbx_transform;

typedef struct ufbx_real_list { ufbx_real *data; size_t count; } ufbx_real_list;
typedef struct ufbx_vec2_list { ufbx_vec2 *data; size_t count; } ufbx_vec2_list;
typedef struct ufbx_vec3_list { ufbx_vec3 *data; size_t count; } ufbx_vec3_list;
typedef struct ufbx_uint32_list { uint32_t *data; size_t count; } ufbx_uint32_list;

typedef struct ufbx_node ufbx_node;
typedef struct ufbx_mesh ufbx_mesh;
typedef struct ufbx_material ufbx_material;
typedef struct ufbx_light ufbx_light;
typedef struct ufbx_camera ufbx_camera;
typedef struct ufbx_bone ufbx_bone;

typedef struct ufbx_node_list { ufbx_node **data; size_t count; } ufbx_node_list;
typedef struct ufbx_mesh_list { ufbx_mesh **data; size_t count; } ufbx_mesh_list;
typedef struct ufbx_material_list { ufbx_material **data; size_t count; } ufbx_material_list;
typedef struct ufbx_light_list { ufbx_light **data; size_t count; } ufbx_light_list;
typedef struct ufbx_camera_list { ufbx_camera **data; size_t count; } ufbx_camera_list;
typedef struct ufbx_bone_list { ufbx_bone **data; size_t count; } ufbx_bone_list;

typedef enum ufbx_coordinate_axis {
	UFBX_COORDINATE_AXIS_POSITIVE_X = 0,
	UFBX_COORDINATE_AXIS_NEGATIVE_X = 1,
	UFBX_COORDINATE_AXIS_POSITIVE_Y = 2,
	UFBX_COORDINATE_AXIS_NEGATIVE_Y = 3,
	UFBX_COORDINATE_AXIS_POSITIVE_Z = 4,
	UFBX_COORDINATE_AXIS_NEGATIVE_Z = 5,
	UFBX_COORDINATE_AXIS_UNKNOWN = 6,
} ufbx_coordinate_axis;

typedef struct ufbx_coordinate_axes {
	ufbx_coordinate_axis right;
	ufbx_coordinate_axis up;
	ufbx_coordinate_axis front;
} ufbx_coordinate_axes;

/* +X right, +Y up, +Z front. */
extern const ufbx_coordinate_axes ufbx_axes_right_handed_y_up;

typedef enum ufbx_rotation_order {
	UFBX_ROTATION_ORDER_XYZ = 0,
	UFBX_ROTATION_ORDER_XZY = 1,
	UFBX_ROTATION_ORDER_YZX = 2,
	UFBX_ROTATION_ORDER_YXZ = 3,
	UFBX_ROTATION_ORDER_ZXY = 4,
	UFBX_ROTATION_ORDER_ZYX = 5,
	UFBX_ROTATION_ORDER_SPHERIC = 6,
} ufbx_rotation_order;

typedef enum ufbx_light_type {
	UFBX_LIGHT_POINT = 0,
	UFBX_LIGHT_DIRECTIONAL = 1,
	UFBX_LIGHT_SPOT = 2,
	UFBX_LIGHT_AREA = 3,
	UFBX_LIGHT_VOLUME = 4,
} ufbx_light_type;

typedef enum ufbx_light_decay {
	UFBX_LIGHT_DECAY_NONE = 0,
	UFBX_LIGHT_DECAY_LINEAR = 1,
	UFBX_LIGHT_DECAY_QUADRATIC = 2,
	UFBX_LIGHT_DECAY_CUBIC = 3,
} ufbx_light_decay;

/* A per-corner attribute: the value of corner i is values.data[indices.data[i]]. */
typedef struct ufbx_vertex_vec2 {
	bool exists;
	ufbx_vec2_list values;
	ufbx_uint32_list indices;
#ifdef __cplusplus
	const ufbx_vec2 &operator[](size_t corner) const { return values.data[indices.data[corner]]; }
#endif
} ufbx_vertex_vec2;

typedef struct ufbx_vertex_vec3 {
	bool exists;
	ufbx_vec3_list values;
	ufbx_uint32_list indices;
#ifdef __cplusplus
	const ufbx_vec3 &operator[](size_t corner) const { return values.data[indices.data[corner]]; }
#endif
} ufbx_vertex_vec3;

static inline ufbx_vec2 ufbx_get_vertex_vec2(const ufbx_vertex_vec2 *v, size_t corner) {
	return v->values.data[v->indices.data[corner]];
}
static inline ufbx_vec3 ufbx_get_vertex_vec3(const ufbx_vertex_vec3 *v, size_t corner) {
	return v->values.data[v->indices.data[corner]];
}

typedef struct ufbx_face {
	uint32_t index_begin;
	uint32_t num_indices;
} ufbx_face;

typedef struct ufbx_face_list { ufbx_face *data; size_t count; } ufbx_face_list;

struct ufbx_node {
	ufbx_string name;
	uint32_t element_id;
	uint32_t typed_id;

	ufbx_node *parent;
	ufbx_node_list children;

	/* The node's attribute by kind; null when absent. */
	ufbx_mesh *mesh;
	ufbx_light *light;
	ufbx_camera *camera;
	ufbx_bone *bone;

	/* In the order the file connects them to this node. */
	ufbx_material_list materials;

	/* Relative to the parent, with pivots, offsets and pre/post rotation folded in. */
	ufbx_transform local_transform;
	/* The stored Lcl Rotation in degrees, as written (order not applied). */
	ufbx_vec3 euler_rotation;
	ufbx_rotation_order rotation_order;
	bool has_geometry_transform;

	/* True only for the scene's synthetic root. */
	bool is_root;
};

struct ufbx_mesh {
	ufbx_string name;
	/* Shared by every node instancing this mesh; unique among the scene's elements. */
	uint32_t element_id;
	uint32_t typed_id;

	size_t num_vertices;
	size_t num_indices;
	size_t num_faces;
	/* Sum over faces of max(corners - 2, 0). */
	size_t num_triangles;

	/* Contiguous: faces[i].index_begin is the sum of earlier num_indices. */
	ufbx_face_list faces;

	ufbx_vertex_vec3 vertex_position;
	ufbx_vertex_vec3 vertex_normal;
	/* The first UV set. */
	ufbx_vertex_vec2 vertex_uv;
};

struct ufbx_material {
	ufbx_string name;
	uint32_t element_id;
	uint32_t typed_id;
};

struct ufbx_light {
	ufbx_string name;
	uint32_t element_id;
	uint32_t typed_id;

	ufbx_vec3 color;
	/* Intensity property / 100. */
	ufbx_real intensity;
	ufbx_light_type type;
	ufbx_light_decay decay;
	/* Degrees, as stored. */
	ufbx_real inner_angle;
	ufbx_real outer_angle;
};

struct ufbx_camera {
	ufbx_string name;
	uint32_t element_id;
	uint32_t typed_id;
};

struct ufbx_bone {
	ufbx_string name;
	uint32_t element_id;
	uint32_t typed_id;

	ufbx_real radius;
	ufbx_real relative_length;
};

typedef enum ufbx_exporter {
	UFBX_EXPORTER_UNKNOWN = 0,
	UFBX_EXPORTER_FBX_SDK = 1,
	UFBX_EXPORTER_BLENDER_BINARY = 2,
	UFBX_EXPORTER_BLENDER_ASCII = 3,
	UFBX_EXPORTER_MOTION_BUILDER = 4,
} ufbx_exporter;

typedef struct ufbx_metadata {
	bool ascii;
	uint32_t version;
	ufbx_string creator;
	ufbx_exporter exporter;
	uint32_t exporter_version;
} ufbx_metadata;

typedef struct ufbx_scene_settings {
	/* The file's own axes and unit, before any conversion. */
	ufbx_coordinate_axes axes;
	ufbx_real unit_meters;
	ufbx_real original_unit_meters;
	ufbx_coordinate_axis original_axis_up;
} ufbx_scene_settings;

typedef struct ufbx_scene {
	ufbx_metadata metadata;
	ufbx_scene_settings settings;

	/* Never null for a loaded scene; carries the axis and unit conversion. */
	ufbx_node *root_node;

	/* Every element of each kind (nodes include the root, first). */
	ufbx_node_list nodes;
	ufbx_mesh_list meshes;
	ufbx_material_list materials;
	ufbx_light_list lights;
	ufbx_camera_list cameras;
	ufbx_bone_list bones;
} ufbx_scene;

/* A zero-filled record means every option at its default (no conversion). */
typedef struct ufbx_load_opts {
	/* Axes to convert to; all zero (or invalid) leaves the file's axes. */
	ufbx_coordinate_axes target_axes;
	/* Metres per unit to convert to; 0 leaves the file's unit. */
	ufbx_real target_unit_meters;
} ufbx_load_opts;

typedef enum ufbx_error_type {
	UFBX_ERROR_NONE = 0,
	UFBX_ERROR_UNKNOWN = 1,
	UFBX_ERROR_FILE_NOT_FOUND = 2,
	UFBX_ERROR_EMPTY_FILE = 3,
	UFBX_ERROR_OUT_OF_MEMORY = 5,
	UFBX_ERROR_TRUNCATED_FILE = 6,
	UFBX_ERROR_IO = 7,
	UFBX_ERROR_UNSUPPORTED_VERSION = 23,
} ufbx_error_type;

typedef struct ufbx_error {
	ufbx_error_type type;
	/* NUL-terminated reason; static text, valid whatever happens to the scene. */
	ufbx_string description;
	/* Optional detail (e.g. the version number), NUL-terminated. */
	size_t info_length;
	char info[256];
} ufbx_error;

/* Loads `filename`. Returns the scene, or null with `error` filled (when
 * given); a failed load leaves nothing allocated. `opts` may be null. */
ufbx_scene *ufbx_load_file(const char *filename, const ufbx_load_opts *opts, ufbx_error *error);

/* Loads from memory; the data is not referenced after the call. */
ufbx_scene *ufbx_load_memory(const void *data, size_t size, const ufbx_load_opts *opts, ufbx_error *error);

/* Frees everything the load allocated. Null is allowed. */
void ufbx_free_scene(ufbx_scene *scene);

#ifdef __cplusplus
}
#endif

#endif
