// Compiling the umbrella header on its own keeps every public header self-contained.
#include <Morvek/Morvek.h>
