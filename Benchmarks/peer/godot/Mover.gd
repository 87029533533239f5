extends Spatial

# 10 degrees per second, as the Morvek workload turns its nodes.
const TURN = 0.17453292

func _process(delta):
	translate(Vector3(0.0, 0.0, delta))
	rotate_y(delta * TURN)
