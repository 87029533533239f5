extends Spatial

func _process(delta):
	pass
