# The animation workload of the side-by-side comparison (see ../../run.sh): 1,000 skeletons of 20 chained bones,
# each skinning its own tube mesh instance and played by its own AnimationPlayer, one looping 1 s animation of 3
# transform keys per bone from a random start time. Meant for --disable-render-loop --fixed-fps 60: a frame is
# the players' update and the skeletons' bone poses. The words after "--" are name=value: out names the file the
# figure goes to, frames the number of timed frames after the warm-up.
extends SceneTree

const MODELS = 1000
const BONES = 20
const KEYS = 3
const LENGTH = 1.0
const BONE_LENGTH = 0.1
const RINGS = 201
const SIDES = 12
const RINGS_PER_BONE = 10
const RADIUS = 0.05
const WARMUP_FRAMES = 30

var out_name = ""
var frames = 300
var frame_number = 0
var start_usec = 0

func _initialize():
	for argument in OS.get_cmdline_args():
		var parts = argument.split("=")
		if parts.size() != 2:
			continue
		if parts[0] == "out":
			out_name = parts[1]
		elif parts[0] == "frames":
			frames = int(parts[1])
	OS.vsync_enabled = false
	Engine.target_fps = 0
	build_crowd()

func report(line):
	var file = File.new()
	file.open(out_name, File.WRITE)
	file.store_line(line)
	file.close()
	quit()

# A tube of RINGS rings of SIDES vertices along +y, RINGS_PER_BONE rings on each bone, every vertex on one bone.
func tube_mesh():
	var positions = PoolVector3Array()
	var normals = PoolVector3Array()
	var bones = PoolIntArray()
	var weights = PoolRealArray()
	var indices = PoolIntArray()
	for r in range(RINGS):
		var bone = min(r / RINGS_PER_BONE, BONES - 1)
		for k in range(SIDES):
			var angle = TAU * k / SIDES
			var normal = Vector3(cos(angle), 0.0, sin(angle))
			positions.append(normal * RADIUS + Vector3(0.0, BONE_LENGTH / RINGS_PER_BONE * r, 0.0))
			normals.append(normal)
			for slot in range(4):
				bones.append(bone if slot == 0 else 0)
				weights.append(1.0 if slot == 0 else 0.0)
	for r in range(RINGS - 1):
		for k in range(SIDES):
			var a = r * SIDES + k
			var b = r * SIDES + (k + 1) % SIDES
			for index in [a, b, a + SIDES, b, b + SIDES, a + SIDES]:
				indices.append(index)
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = positions
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_BONES] = bones
	arrays[Mesh.ARRAY_WEIGHTS] = weights
	arrays[Mesh.ARRAY_INDEX] = indices
	var mesh = ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	return mesh

# Key k of bone b: a small sideways shift and a turn growing with the key and the bone, on top of the rest pose.
func chain_animation():
	var animation = Animation.new()
	animation.length = LENGTH
	animation.loop = true
	var axis = Vector3(0.3, 1.0, 0.1).normalized()
	for b in range(BONES):
		var track = animation.add_track(Animation.TYPE_TRANSFORM)
		animation.track_set_path(track, "Skeleton:Bone" + str(b))
		for k in range(KEYS):
			animation.transform_track_insert_key(track, LENGTH * k / KEYS, Vector3(0.01 * k, 0.0, 0.0),
					Quat(axis, deg2rad(5.0 * k + b)), Vector3(1.0, 1.0, 1.0))
	return animation

func build_crowd():
	var mesh = tube_mesh()
	var animation = chain_animation()
	# The bind poses: bone b rests BONE_LENGTH * b above the model's origin.
	var skin = Skin.new()
	for b in range(BONES):
		skin.add_bind(b, Transform(Basis(), Vector3(0.0, -BONE_LENGTH * b, 0.0)))
	var random = RandomNumberGenerator.new()
	random.seed = 7919
	for m in range(MODELS):
		var model = Spatial.new()
		model.translation = Vector3((m % 32) * 2.0, 0.0, (m / 32) * 2.0)
		var skeleton = Skeleton.new()
		skeleton.name = "Skeleton"
		for b in range(BONES):
			skeleton.add_bone("Bone" + str(b))
			if b > 0:
				skeleton.set_bone_parent(b, b - 1)
				skeleton.set_bone_rest(b, Transform(Basis(), Vector3(0.0, BONE_LENGTH, 0.0)))
		model.add_child(skeleton)
		var tube = MeshInstance.new()
		tube.mesh = mesh
		tube.skin = skin
		skeleton.add_child(tube)
		var player = AnimationPlayer.new()
		model.add_child(player)
		player.add_animation("chain", animation)
		root.add_child(model)
		player.play("chain")
		player.seek(random.randf_range(0.0, LENGTH), true)

func _idle(delta):
	frame_number += 1
	if frame_number == WARMUP_FRAMES:
		start_usec = OS.get_ticks_usec()
	elif frame_number == WARMUP_FRAMES + frames:
		var elapsed = OS.get_ticks_usec() - start_usec
		report("ms_per_frame " + str(elapsed / 1000.0 / frames))
	return false
