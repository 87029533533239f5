# Workloads of the side-by-side comparison (see ../run.sh), the same as ../morvek/Peer.as. The workload and
# its parameters come as name=value words after "--"; the figure goes to the file named by "out".
extends SceneTree

const WARMUP_FRAMES = 20
const TURN = 0.17453292

var workload = ""
var out_name = ""
var scene_path = ""
var count = 10000
var frames = 200

var plain_nodes = []
var frame_number = 0
var start_usec = 0

func _initialize():
	for argument in OS.get_cmdline_args():
		var parts = argument.split("=")
		if parts.size() != 2:
			continue
		if parts[0] == "workload":
			workload = parts[1]
		elif parts[0] == "out":
			out_name = parts[1]
		elif parts[0] == "scene":
			scene_path = parts[1]
		elif parts[0] == "n":
			count = int(parts[1])
		elif parts[0] == "frames":
			frames = int(parts[1])

	OS.vsync_enabled = false
	Engine.target_fps = 0

	if workload == "scripted" or workload == "empty" or workload == "central":
		start_frame_workload()
	elif workload == "emptyframe":
		pass
	elif workload == "cubes" or workload == "litcubes":
		build_cubes(0)
	elif workload == "shadowcubes1" or workload == "shadowcubes4":
		build_cubes(1 if workload == "shadowcubes1" else 4)
	elif workload == "makescene":
		make_scene()
	elif workload == "loadbin" or workload == "loadxml":
		load_scene()
	elif workload == "savexml":
		save_scene()
	elif workload == "build":
		build_only()
	elif workload == "start":
		report("ok")
	else:
		report("error unknown workload " + workload)

func report(line):
	var file = File.new()
	file.open(out_name, File.WRITE)
	file.store_line(line)
	file.close()
	quit()

func start_frame_workload():
	var script = null
	if workload == "scripted":
		script = load("res://Mover.gd")
	elif workload == "empty":
		script = load("res://Idler.gd")
	for i in range(count):
		var child = Spatial.new()
		child.name = "N" + str(i)
		child.translation = Vector3(i % 100, 0.0, i / 100)
		if script:
			child.set_script(script)
		else:
			plain_nodes.append(child)
		root.add_child(child)

func _idle(delta):
	if workload == "central":
		for moved in plain_nodes:
			moved.translate(Vector3(0.0, 0.0, delta))
			moved.rotate_y(delta * TURN)

	if workload == "scripted" or workload == "empty" or workload == "central":
		frame_number += 1
		if frame_number == WARMUP_FRAMES:
			start_usec = OS.get_ticks_usec()
		elif frame_number == WARMUP_FRAMES + frames:
			var elapsed = OS.get_ticks_usec() - start_usec
			report("ns_per_node " + str(elapsed * 1000.0 / (frames * count)))
	elif workload in ["cubes", "litcubes", "shadowcubes1", "shadowcubes4"]:
		frame_number += 1
		if frame_number == 30:
			start_usec = OS.get_ticks_usec()
		elif frame_number == 30 + frames:
			var elapsed = OS.get_ticks_usec() - start_usec
			report("us_per_frame " + str(elapsed / float(frames)))
	elif workload == "emptyframe":
		# The window's empty viewport: cleared and shown each frame.
		frame_number += 1
		if frame_number == WARMUP_FRAMES:
			start_usec = OS.get_ticks_usec()
		elif frame_number == WARMUP_FRAMES + frames:
			var elapsed = OS.get_ticks_usec() - start_usec
			report("us_per_frame " + str(elapsed / float(frames)))
	return false

# 1,000 cubes of size 0.5 in a 10 x 10 x 10 grid at spacing 1 with one material, one directional light, the
# camera at (11, 9, 13) looking at the origin. With shadow splits the light casts shadows over 100 units,
# orthogonal (1) or in four parallel splits (4), into the default 4096 x 4096 directional shadow map.
func build_cubes(shadow_splits):
	var scene_root = Spatial.new()
	var mesh = CubeMesh.new()
	mesh.size = Vector3(0.5, 0.5, 0.5)
	mesh.material = SpatialMaterial.new()
	for x in range(10):
		for y in range(10):
			for z in range(10):
				var cube = MeshInstance.new()
				cube.mesh = mesh
				cube.translation = Vector3(x - 4.5, y - 4.5, z - 4.5)
				scene_root.add_child(cube)
	var light = DirectionalLight.new()
	light.rotation_degrees = Vector3(-50.0, 30.0, 0.0)
	if shadow_splits > 0:
		light.shadow_enabled = true
		light.directional_shadow_max_distance = 100.0
		light.directional_shadow_split_1 = 0.1
		light.directional_shadow_split_2 = 0.2
		light.directional_shadow_split_3 = 0.5
		if shadow_splits == 1:
			light.directional_shadow_mode = DirectionalLight.SHADOW_ORTHOGONAL
		else:
			light.directional_shadow_mode = DirectionalLight.SHADOW_PARALLEL_4_SPLITS
	scene_root.add_child(light)
	var camera = Camera.new()
	scene_root.add_child(camera)
	get_root().add_child(scene_root)
	camera.look_at_from_position(Vector3(11.0, 9.0, 13.0), Vector3(0.0, 0.0, 0.0), Vector3(0.0, 1.0, 0.0))
	camera.current = true

# 1 root, 1,000 children with 100 children each; every node owned by the root so that it is packed.
func build_big_scene():
	var scene_root = Spatial.new()
	scene_root.name = "Scene"
	for i in range(1000):
		var group = Spatial.new()
		group.name = "G" + str(i)
		group.translation = Vector3(i, 0.0, 0.0)
		scene_root.add_child(group)
		group.owner = scene_root
		for j in range(100):
			var leaf = Spatial.new()
			leaf.name = "L" + str(j)
			leaf.translation = Vector3(0.0, j, 1.0)
			group.add_child(leaf)
			leaf.owner = scene_root
	return scene_root

func make_scene():
	var scene_root = build_big_scene()
	var packed = PackedScene.new()
	var ok = packed.pack(scene_root) == OK
	ok = ok and ResourceSaver.save(scene_path + ".scn", packed) == OK
	ok = ok and ResourceSaver.save(scene_path + ".tscn", packed) == OK
	scene_root.free()
	report("ok" if ok else "error save")

func count_nodes(node):
	var total = 1
	for child in node.get_children():
		total += count_nodes(child)
	return total

func load_scene():
	var path = scene_path + (".scn" if workload == "loadbin" else ".tscn")
	var start = OS.get_ticks_usec()
	var packed = ResourceLoader.load(path)
	var instance = packed.instance() if packed else null
	var elapsed = OS.get_ticks_usec() - start
	if not instance or count_nodes(instance) != 101001:
		report("error load")
	else:
		report("ms " + str(elapsed / 1000.0))
		instance.free()

# What the save does besides saving: the run its count is taken against.
func build_only():
	var scene_root = build_big_scene()
	scene_root.free()
	report("ok")

# The text save of a live tree: packing it and writing the text scene.
func save_scene():
	var scene_root = build_big_scene()
	var start = OS.get_ticks_usec()
	var packed = PackedScene.new()
	var ok = packed.pack(scene_root) == OK
	ok = ok and ResourceSaver.save(scene_path + ".saved.tscn", packed) == OK
	var elapsed = OS.get_ticks_usec() - start
	scene_root.free()
	report(("ms " + str(elapsed / 1000.0)) if ok else "error save")
